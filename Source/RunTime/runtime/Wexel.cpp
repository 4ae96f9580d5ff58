// The toolkit's application object: the input-event queue, the toolkit pulse and the forwarders
// through which every object reaches the current scene.
#include "Source/RunTime/runtime/Wexel.h"

#include "Source/RunTime/runtime/InputEvents.h"
#include "Source/RunTime/runtime/MainFrameDX.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/audio/JukeBox.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibStruct.h"
#include "engine/UICommandSink.h"
#include "lib/Logger.h"
#include "lib/StageGuard.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

namespace
{
// First in, first out, with a lock of its own: the engine thread posts too. A null entry stands
// for an event that could not be allocated.
class InputEventQueue
{
public:
    ~InputEventQueue() { Clear(); }

    // The queue owns the event from here on: either Pulse takes it out and deletes it, or Clear
    // does.
    void Push(H_CInputEvent* event)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
    }

    // False when the queue is empty; otherwise the first entry, which may be null.
    bool Take(H_CInputEvent*& event)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_events.empty()) return false;
        event = m_events.front();
        m_events.pop_front();
        return true;
    }

    // Swaps the entries out under the lock and deletes them once it is released, so event
    // destructors run without the lock, and one that posted again would not block on this
    // non-recursive mutex. What is pushed after the swap stays queued.
    void Clear()
    {
        std::deque<H_CInputEvent*> events;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            events.swap(m_events);
        }
        for (H_CInputEvent* event : events)
            delete event;
    }

    int Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return static_cast<int>(m_events.size());
    }

private:
    std::mutex m_lock;
    std::deque<H_CInputEvent*> m_events;
};

InputEventQueue s_inputQueue;

// Queues the event, or a null entry when it could not be made. 0 without a current scene.
template <class Event, class... Args> int Post(Args... args)
{
    if (!H_CRTWexel::GetCurrentScene()) return 0;
    // The event is built before Push takes the lock. A failed allocation still answers 1, so 1
    // means that an entry was queued, not that an event was made.
    s_inputQueue.Push(new (std::nothrow) Event(args...));
    return 1;
}
} // namespace

// Atomic because posting threads read it through GetCurrentScene while the user-interface thread
// may be replacing it.
std::atomic<H_CRTScene*> H_CRTWexel::m_pCurrScene{nullptr};
H_CMainFrameDX* H_CRTWexel::s_pFrame = nullptr;
H_CWexFileHeader* H_CRTWexel::s_pFileHeader = nullptr;
uint32_t H_CRTWexel::s_uPulseGuard = 0;

H_CRTWexel::H_CRTWexel()
{
    g_pfnPostUICommand.store(&H_CRTWexel::PostEngineCommand, std::memory_order_release);
}

H_CRTWexel::~H_CRTWexel()
{
    // The exchange needs a variable to compare with. It clears the poster only while that is still
    // this class's own, so one installed by other code since then stays in place.
    PostUICommandFn ours = &H_CRTWexel::PostEngineCommand;
    g_pfnPostUICommand.compare_exchange_strong(ours, nullptr);
    // Images of a list that outlives this object then fail to load instead of reading a file
    // that is gone.
    if (H_CDibStruct::GetDataFile() == &m_dataFile) H_CDibStruct::SetDataFile(nullptr, nullptr);
    m_dataFile.close();
    // The frame is remembered for this object's life only: StopWexel after it must reach no
    // window that is gone.
    s_pFrame = nullptr;
    s_inputQueue.Clear();
    delete s_pFileHeader;
    s_pFileHeader = nullptr;
    if (m_bOwnsScene)
    {
        delete GetCurrentScene();
        m_pCurrScene.store(nullptr);
    }
}

// Destroys the current scene whatever m_bOwnsScene says, so a caller must not use or delete a
// scene after another has replaced it. The flag matters to the destructor alone. A null scene is
// accepted: with scene A current, it deletes A, leaves no current scene and answers 1.
int H_CRTWexel::SetScene(H_CRTScene* scene, bool owns)
{
    H_CRTScene* current = GetCurrentScene();
    if (scene && scene == current)
    {
        // Destroying the current scene to take it again would leave nothing to take.
        if (theLogger) theLogger->log(LOG_ERROR, "H_CRTWexel: the scene given is the current scene");
        return 0;
    }
    if (current)
    {
        delete current;
        m_pCurrScene.store(nullptr);
    }
    // Pairs with the acquire load in GetCurrentScene: a thread that sees the new pointer also sees
    // the scene as it was built.
    m_pCurrScene.store(scene, std::memory_order_release);
    m_bOwnsScene = owns ? 1 : 0;
    return 1;
}

int H_CRTWexel::Open(const std::string& path, H_CMainFrameDX* frame)
{
    if (!frame) return 0;
    // Stored before the path is checked, so StopWexel can reach the frame even when an empty path
    // makes this call answer 0.
    s_pFrame = frame;
    if (path.empty())
    {
        if (theLogger) theLogger->log(LOG_ERROR, "H_CRTWexel::Open: a path to the UI data file is needed");
        return 0;
    }
    m_strDataFilePath = path;
    return 1;
}

// The steps that may fail on the file or its header come before SetScene, so such a failure leaves
// the old scene current. From SetScene on, the old scene is gone, and a failure while reading
// records leaves the new one current though the answer is 0.
int H_CRTWexel::Load(H_CRTScene* scene)
{
    if (!s_pFrame || m_strDataFilePath.empty()) return 0;
    if (scene && scene == GetCurrentScene())
    {
        // Taking it again would destroy the scene in use.
        if (theLogger) theLogger->log(LOG_ERROR, "H_CRTWexel::Load: the scene given is the current scene");
        return 0;
    }
    m_dataFile.close();
    if (!m_dataFile.open(m_strDataFilePath, platform::File::modeRead))
    {
        std::string text = "Unable to load data file " + m_strDataFilePath;
        platform::showMessageBox("File Not Found", text.c_str(), platform::kMessageBoxError);
        return 0;
    }
    // One header object serves repeated loads and lives until the destructor; the getters below
    // read from it. Read answers 0 for success.
    if (!s_pFileHeader) s_pFileHeader = new H_CWexFileHeader;
    if (s_pFileHeader->Read(&m_dataFile, m_strDataFilePath) != 0) return 0;

    bool owned = false;
    if (!scene)
    {
        if (!FindSceneRecord()) return 0;
        scene = new H_CRTScene;
        owned = true;
    }
    SetScene(scene, owned);

    if (H_CRunTimeWexel::ReadNextHeader(&m_dataFile, m_aHeader) != RT_SUCCESS) return 0;
    // Init gets a copy, so nothing it writes there can change m_aHeader, which the scene's Load
    // goes on with.
    uint8_t copy[kRecordHeaderSize];
    std::memcpy(copy, m_aHeader, sizeof(copy));
    scene->Init(copy);
    return scene->Load(&m_dataFile, m_aHeader) ? 1 : 0;
}

// Steps from record to record by reading a header and skipping its payload. With a header at
// position 100 and a payload of 40, the next header is read at 140 plus kRecordHeaderSize. On a
// match it seeks back to where that header began, because Load reads it again with ReadNextHeader.
// A short read, such as at the end of the file, or an end-of-group record ends the search.
bool H_CRTWexel::FindSceneRecord()
{
    uint8_t header[kRecordHeaderSize];
    for (;;)
    {
        int64_t at = m_dataFile.getPosition();
        if (m_dataFile.read(header, kRecordHeaderSize) != static_cast<size_t>(kRecordHeaderSize))
            return false;
        uint32_t type = WexReadU32(header);
        if (type == kWexTypeScene) return m_dataFile.seek(at, platform::File::begin) == at;
        if (type == kWexTypeEndGroup) return false;
        uint16_t payload = WexReadU16(header + 12);
        // The payload length is unsigned, so the position moves forward on every pass and the loop
        // cannot circle.
        if (m_dataFile.seek(payload, platform::File::current) < 0) return false;
    }
}

void H_CRTWexel::GetHeaderRect(H_CRect* rect) const
{
    // Without a header the rectangle keeps what the caller put into it.
    if (s_pFileHeader && rect) *rect = s_pFileHeader->m_rcDebug;
}

uint32_t H_CRTWexel::GetDirectDrawFlag() const
{
    return s_pFileHeader ? s_pFileHeader->m_uDirectDrawFlag : 0;
}

void H_CRTWexel::GetWindowSize(int32_t* width, int32_t* height) const
{
    if (width) *width = s_pFileHeader ? s_pFileHeader->m_iWindowWidth : -1;
    if (height) *height = s_pFileHeader ? s_pFileHeader->m_iWindowHeight : -1;
}

uint32_t H_CRTWexel::GetWindowStyleFlag() const
{
    return s_pFileHeader ? s_pFileHeader->m_uWindowStyle : 0;
}

void H_CRTWexel::StopWexel()
{
    if (s_pFrame) s_pFrame->m_bRunWexel = 0;
}

void H_CRTWexel::SceneDestroyed(H_CRTScene* scene)
{
    // Clears the pointer only when it still names this scene, so the end of a scene that has
    // already been replaced does not drop its successor.
    m_pCurrScene.compare_exchange_strong(scene, nullptr);
}

int H_CRTWexel::Pulse(bool full)
{
    // The guard turns away a pulse started from inside a handler that this pulse is running. It is
    // a plain integer, so pulses belong on one thread.
    if (!GetCurrentScene() || s_uPulseGuard) return 0;
    s_uPulseGuard = 1;
    // A failure passes on; the next pulse must still run.
    struct GuardClear
    {
        ~GuardClear() { s_uPulseGuard = 0; }
    } clear;

    // With no new move waiting, the stored flags may be out of date for Ctrl and Shift, so those
    // two bits are read afresh and the others stay. If Ctrl was down at the last move and has been
    // released since, its bit is gone from the call below. A waiting move keeps the flags it came
    // with.
    if (!m_uMousePending && full)
    {
        platform::KeyModifiers keys = platform::getKeyModifiers();
        m_uMouseFlags &= ~(kMouseFlagCtrl | kMouseFlagShift);
        if (keys.ctrl) m_uMouseFlags |= kMouseFlagCtrl;
        if (keys.shift) m_uMouseFlags |= kMouseFlagShift;
    }
    // Runs on each pulse, moved or not, with the last known position.
    RunGuardedStage("H_CRTWexel::Pulse(TRUE) - MouseMove",
                    [&] { GetCurrentScene()->MouseMove(m_uMouseFlags, m_iMouseX, m_iMouseY); });
    m_uMousePending = 0;

    RunGuardedStage("H_CRTWexel::Pulse(TRUE) - pLoopStruct->Pulse(m_pCurrScene)",
                    [&]
                    {
                        H_CInputEvent* taken = nullptr;
                        // Take gives up the lock before the event runs, so a handler may post.
                        // What it posts joins the end and is taken in this same drain, unless a
                        // null entry stops it first.
                        while (s_inputQueue.Take(taken))
                        {
                            // A null entry has left the queue; what waits behind it goes next pulse.
                            if (!taken) break;
                            // Deletes the event even when its Pulse throws.
                            std::unique_ptr<H_CInputEvent> event(taken);
                            event->Pulse(GetCurrentScene());
                        }
                    });

    // Samples that ended on the audio thread tell their requesters here, on this thread.
    RunGuardedStage("H_CRTWexel::Pulse - sample ends",
                    [&]
                    {
                        if (JukeBox* sounds = GetCurrentScene()->GetSoundManager())
                            if (H_CMilesSound* miles = sounds->GetMiles()) miles->DeliverSampleEnds();
                    });

    if (full)
        RunGuardedStage("H_CRTWexel::Pulse(TRUE) - m_pCurrScene->Pulse()",
                        [&]
                        {
                            if (H_CRTScene* scene = GetCurrentScene()) scene->Pulse();
                        });
    return 1;
}

int H_CRTWexel::Draw(H_CDisplay* surface, const H_CRect& rect, int mode)
{
    H_CRTScene* scene = GetCurrentScene();
    if (!scene) return 0;
    try
    {
        return scene->Draw(surface, rect, mode);
    }
    catch (...)
    {
        if (theCrashLogger) theCrashLogger->log(LOG_ERROR, "H_CRTWexel::Draw threw an exception");
        throw;
    }
}

int H_CRTWexel::SetMouseMove(uint32_t flags, int32_t x, int32_t y)
{
    if (!GetCurrentScene()) return 0;
    // The position alone decides: new flags at an unchanged position are dropped. The stored
    // position starts at 0, 0, so a first move to exactly there answers 0 as well.
    if (x == m_iMouseX && y == m_iMouseY) return 0;
    m_uMouseFlags = flags;
    m_iMouseX = x;
    m_iMouseY = y;
    m_uMousePending = 1;
    return 1;
}

void H_CRTWexel::SetRedrawAll(uint32_t flag)
{
    if (H_CRTScene* scene = GetCurrentScene()) scene->SetRedrawAll(flag);
}

int H_CRTWexel::GetRegistryString(const char* key, const char* valueName, std::string* text)
{
    return 1;
}

void H_CRTWexel::ReportHeapUse(const H_CDibHeap& heap)
{
    if (theLogger)
        theLogger->log(LOG_INFO, "holds %d data and %d overhead", static_cast<int>(heap.GetDataBytes()),
                       static_cast<int>(heap.GetOverheadBytes()));
}

bool H_CRTWexel::AddPulse(H_CRunTimeWexel* object, int32_t period)
{
    H_CRTScene* scene = GetCurrentScene();
    // A period of 0 or below is raised to 1.
    return scene ? scene->AddPulse(object, period < 1 ? 1 : period) : false;
}

void H_CRTWexel::RemovePulse(H_CRunTimeWexel* object)
{
    if (H_CRTScene* scene = GetCurrentScene()) scene->RemovePulse(object);
}

void H_CRTWexel::AddObject(H_CRunTimeWexel* object)
{
    if (H_CRTScene* scene = GetCurrentScene()) scene->AddObject(object);
}

void H_CRTWexel::RemoveObject(H_CRunTimeWexel* object)
{
    if (H_CRTScene* scene = GetCurrentScene()) scene->RemoveObject(object);
}

std::vector<H_CDirtyRect>* H_CRTWexel::GetDirtyRectList()
{
    H_CRTScene* scene = GetCurrentScene();
    return scene ? scene->GetDirtyRectList() : nullptr;
}

int H_CRTWexel::PostKeyEvent(const H_CKeyRecord& key)
{
    return Post<H_CKeyStruct>(key);
}

int H_CRTWexel::PostCommand(uint32_t id, intptr_t parameter)
{
    return Post<H_CCommandStruct>(id, parameter);
}

int H_CRTWexel::PostLButtonDown(uint32_t flags, int32_t x, int32_t y)
{
    return Post<H_CLBDownStruct>(flags, x, y);
}

int H_CRTWexel::PostLButtonUp(uint32_t flags, int32_t x, int32_t y)
{
    return Post<H_CLBUpStruct>(flags, x, y);
}

int H_CRTWexel::PostLButtonDblClk(uint32_t flags, int32_t x, int32_t y)
{
    return Post<H_CDblClkStruct>(flags, x, y);
}

int H_CRTWexel::PostMouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    return Post<H_CMouseWheelStruct>(flags, delta, x, y);
}

int H_CRTWexel::GetQueuedEventCount()
{
    return s_inputQueue.Count();
}

void H_CRTWexel::PostEngineCommand(int command, int64_t parameter)
{
    // Post's answer is dropped, so the engine does not learn that a command sent without a current
    // scene was not queued.
    PostCommand(static_cast<uint32_t>(command), static_cast<intptr_t>(parameter));
}
