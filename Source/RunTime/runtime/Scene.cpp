// The scene: routing of input and posted commands, the pulse list, capture and focus, the screen
// history and the dirty-rectangle registry.
#include "Source/RunTime/runtime/Scene.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Cursor.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ToolTips.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/audio/JukeBox.h"
#include "Source/dib/DibList.h"
#include "app/shell/VaspApp.h"
#include "lib/Logger.h"
#include "lib/StageGuard.h"
#include "platform/Cursor.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdarg>

float g_fDirtyRectMergeFactor = 0.0f;
bool H_CRTScene::s_bSystemCursorHidden = false;

H_CRTScene::H_CRTScene()
    : m_screens(true), m_objects(true), m_pHotKeys(new H_CHotKeyList),
      m_pDibList(std::make_unique<H_CDibList>())
{
    m_framePool.reserve(kColorFramePoolRoom);
}

H_CRTScene::~H_CRTScene()
{
    // The spare frames leave while the scene they were made in is whole.
    for (H_CRTColorFrame* frame : m_framePool)
        delete frame;
    m_framePool.clear();
    m_bShuttingDown = 1;
    // The sounds go while the scene is whole, and no sample's end can reach a screen that is gone.
    m_pSoundManager.reset();
    m_pDibList.reset();
    m_dirtyRects.clear();
    m_pulses.clear();
    // The manager lives in the screen list, which is about to go.
    m_pToolTips = nullptr;
    // The screens go first: an object that a container holds may be in the object list too, and
    // leaves it as it is destroyed, so that the list destroys only what nothing else holds.
    m_screens.RemoveAllChildren(true);
    m_objects.RemoveAllChildren(true);
    if (m_pCursor) DropCursor();
    delete m_pSceneRecord;
    m_pSceneRecord = nullptr;
    delete m_pHotKeys;
    m_pHotKeys = nullptr;
    m_pMouseObject = nullptr;
    m_pFocus = nullptr;
    H_CRTWexel::SceneDestroyed(this);
}

void H_CRTScene::Init(const uint8_t* header)
{
    if (!m_pSceneRecord) m_pSceneRecord = new H_CSceneRecord;
    m_pSceneRecord->LoadHeader(header);
}

bool H_CRTScene::Load(platform::File* file, uint8_t* header)
{
    // The game scene's blocks are not read here: the records follow at once.
    return ReadSceneRecord(file) && LoadRecords(file, header);
}

bool H_CRTScene::ReadSceneRecord(platform::File* file)
{
    if (!m_pSceneRecord) m_pSceneRecord = new H_CSceneRecord;
    return m_pSceneRecord->ReadBody(file) == 0;
}

bool H_CRTScene::LoadRecords(platform::File* file, uint8_t* header)
{
    if (H_CRunTimeWexel::ReadNextHeader(file, header) != RT_SUCCESS) return false;
    int answer;
    do
        answer = CreateChild(file, header);
    while (answer == RT_RECORD_LOADED);
    if (answer == RT_END_OF_GROUP) LoadImages();
    // With a sound manager its sounds decide, even after a record failed; without one the records do.
    if (m_pSoundManager) return !m_pSoundManager->LoadAll();
    return answer == RT_END_OF_GROUP;
}

int H_CRTScene::Char(H_CKeyRecord key)
{
    if (m_pToolTips && m_pToolTips->Char(key) == RT_HANDLED) return 1;
    if (m_pFocus && m_pFocus->Char(key) == RT_HANDLED) return 1;
    return m_screens.Char(key) == RT_HANDLED ? 1 : 0;
}

int H_CRTScene::Pulse()
{
    if (m_pCursor) m_pCursor->Pulse();
    // The length is read anew before each item: objects may register or leave during the walk.
    for (size_t i = 0; i < m_pulses.size(); ++i)
    {
        H_CPulseItem item = m_pulses[i];
        if (m_uFrameCounter % static_cast<uint32_t>(item.m_iPeriod) != 0) continue;
        try
        {
            item.m_pObject->Pulse();
        }
        catch (...)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR, "Caught exception in H_CRTScene::Pulse, pulsing item %s",
                                    item.m_pObject->m_strLabel.c_str());
            throw;
        }
    }
    ++m_uFrameCounter;
    return 1;
}

int H_CRTScene::Draw(H_CDisplay* surface, const H_CRect& clip, int mode)
{
    const char* drawing = "RTWexelList";
    try
    {
        int answer = m_screens.Draw(surface, clip, mode, 1);
        if (m_pCursor && answer != RT_HANDLED)
        {
            drawing = "m_pCursor";
            m_pCursor->Draw(surface, clip, mode, 1);
        }
        return answer == RT_IGNORED ? 0 : 1;
    }
    catch (...)
    {
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "%s Draw threw an exception, drawing : (%d,%d) (%d,%d)", drawing,
                                clip.left, clip.top, clip.right, clip.bottom);
        throw;
    }
}

// The mouse object's part of a press or a release: its failure names it and the point.
static int OfferToMouseObject(H_CRunTimeWexel* object, const char* format, int32_t x, int32_t y,
                              int (*offer)(H_CRunTimeWexel*, uint32_t, H_CPoint), uint32_t flags)
{
    try
    {
        return offer(object, flags, H_CPoint{x, y});
    }
    catch (...)
    {
        if (theCrashLogger) theCrashLogger->log(LOG_ERROR, format, object->m_strLabel.c_str(), x, y);
        throw;
    }
}

int H_CRTScene::LButtonDown(uint32_t flags, int32_t x, int32_t y)
{
    m_bButtonDown = 1;
    H_CPoint point{x, y};
    if (m_pCursor) m_pCursor->LButtonDown(flags, point);
    if (m_pToolTips) m_pToolTips->LButtonDown(flags, point);
    if (m_pMouseObject &&
        OfferToMouseObject(
            m_pMouseObject,
            "H_CRTScene::LButtonDown Caught exception in mouse capture object: %s   pt(%d,%d)", x, y,
            [](H_CRunTimeWexel* o, uint32_t f, H_CPoint p) { return o->LButtonDown(f, p); },
            flags) == RT_HANDLED)
        return 1;
    return m_screens.LButtonDown(flags, point) == RT_IGNORED ? 0 : 1;
}

int H_CRTScene::LButtonUp(uint32_t flags, int32_t x, int32_t y)
{
    m_bButtonDown = 0;
    H_CPoint point{x, y};
    if (m_pCursor) m_pCursor->LButtonUp(flags, point);
    if (m_pMouseObject &&
        OfferToMouseObject(
            m_pMouseObject, "H_CRTScene::LButtonUp Caught exception in mouse capture object: %s   pt(%d,%d)",
            x, y, [](H_CRunTimeWexel* o, uint32_t f, H_CPoint p) { return o->LButtonUp(f, p); },
            flags) == RT_HANDLED)
        return 1;
    return m_screens.LButtonUp(flags, point) == RT_IGNORED ? 0 : 1;
}

int H_CRTScene::LButtonDblClk(uint32_t flags, int32_t x, int32_t y)
{
    m_bButtonDown = 1;
    H_CPoint point{x, y};
    if (m_pCursor) m_pCursor->LButtonDblClk(flags, point);
    if (m_pMouseObject && m_pMouseObject->LButtonDblClk(flags, point) == RT_HANDLED) return 1;
    return m_screens.LButtonDblClk(flags, point) == RT_IGNORED ? 0 : 1;
}

int H_CRTScene::MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    if (m_pCursor) m_pCursor->MouseWheel(flags, delta, x, y);
    if (m_pToolTips) m_pToolTips->MouseWheel(flags, delta, x, y);
    if (m_pMouseObject && m_pMouseObject->MouseWheel(flags, delta, x, y) == RT_HANDLED) return 1;
    return m_screens.MouseWheel(flags, delta, x, y) == RT_IGNORED ? 0 : 1;
}

int H_CRTScene::MouseMove(uint32_t flags, int32_t x, int32_t y)
{
    H_CPoint point{x, y};
    // The cursor follows the pointer.
    if (m_pCursor) m_pCursor->MouseMove(flags, point);
    if (!m_bCaptured)
    {
        H_CRunTimeWexel* hit = m_screens.FindMouseHit(point);
        if (hit != m_pMouseObject)
        {
            H_CRunTimeWexel* old = m_pMouseObject;
            m_pMouseObject = hit;
            if (old) old->MouseLeave();
            if (hit) hit->MouseEnter();
        }
    }
    if (m_pToolTips) m_pToolTips->MouseMove(flags, point);
    // Moves go to the mouse object only, never down the screen list.
    return m_pMouseObject && m_pMouseObject->MouseMove(flags, point) == RT_HANDLED ? 1 : 0;
}

int H_CRTScene::Command(uint32_t id, intptr_t parameter)
{
    if (m_screens.OnCommand(id, parameter, false) == RT_HANDLED) return 1;
    return m_objects.OnCommand(id, parameter, true) == RT_HANDLED ? 1 : 0;
}

void H_CRTScene::Dump(const char* prefix, int level, bool recursive)
{
    const char* p = prefix ? prefix : "";
    if (theLogger)
        theLogger->log(LOG_INFO, "%sH_CRTScene  (0x%lX)", p,
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    std::string inner = std::string(p) + "\t";
    m_screens.Dump(inner.c_str(), level, recursive);
    if (theLogger) theLogger->log(LOG_INFO, "%sPulse List: ", p);
    for (size_t i = 0; i < m_pulses.size(); ++i)
    {
        char itemPrefix[256];
        std::snprintf(itemPrefix, sizeof(itemPrefix), "%s\t%5d ", p, m_pulses[i].m_iPeriod);
        m_pulses[i].m_pObject->Dump(itemPrefix, 0, false);
    }
}

int H_CRTScene::CaptureMouse(H_CRunTimeWexel* object)
{
    if (!object)
    {
        H_CRunTimeWexel* old = m_pMouseObject;
        m_pMouseObject = nullptr;
        m_bCaptured = 0;
        if (old) old->MouseLeave();
        return 1;
    }
    if (object != m_pMouseObject)
    {
        H_CRunTimeWexel* old = m_pMouseObject;
        m_pMouseObject = object;
        if (old) old->MouseLeave();
        object->MouseEnter();
    }
    m_bCaptured = 1;
    return 1;
}

int H_CRTScene::ReleaseMouse(H_CRunTimeWexel* object)
{
    if (theLogger)
    {
        const char* label = object ? object->m_strLabel.c_str() : "";
        if (!m_bCaptured)
            theLogger->log(LOG_WARNING, "H_CRTScene::ReleaseMouse (%p (%s)) but mouse focus is not captured.",
                           static_cast<void*>(object), label);
        else if (m_pMouseObject != object)
            theLogger->log(LOG_WARNING, "H_CRTScene::ReleaseMouse (%p (%s)) but focus is held by %p (%s).",
                           static_cast<void*>(object), label, static_cast<void*>(m_pMouseObject),
                           m_pMouseObject ? m_pMouseObject->m_strLabel.c_str() : "");
    }
    // The mouse object stays until the next move.
    m_bCaptured = 0;
    return 1;
}

void H_CRTScene::ForgetMouseObject(H_CRunTimeWexel* object)
{
    // Every object tells the scene as it goes; the tip must not belong to it any more either.
    if (m_pToolTips) m_pToolTips->ForgetObject(object);
    if (m_pMouseObject != object || !object) return;
    m_pMouseObject = nullptr;
    m_bCaptured = 0;
}

int H_CRTScene::SetFocus(H_CRunTimeWexel* object)
{
    // The old focus is told even when it takes the focus again.
    if (m_pFocus) m_pFocus->LoseFocus();
    m_pFocus = object;
    return 1;
}

int H_CRTScene::KillFocus(H_CRunTimeWexel* object)
{
    if (!object || m_pFocus != object) return 0;
    m_pFocus = nullptr;
    return 1;
}

bool H_CRTScene::AddPulse(H_CRunTimeWexel* object, int32_t period)
{
    if (!object) return false;
    int32_t kept = period < 1 ? 1 : period;
    for (H_CPulseItem& item : m_pulses)
        if (item.m_pObject == object)
        {
            item.m_iPeriod = kept;
            return true;
        }
    m_pulses.push_back(H_CPulseItem{kept, object});
    return true;
}

void H_CRTScene::RemovePulse(H_CRunTimeWexel* object)
{
    if (m_bShuttingDown) return;
    auto at = std::find_if(m_pulses.begin(), m_pulses.end(),
                           [&](const H_CPulseItem& item) { return item.m_pObject == object; });
    if (at != m_pulses.end()) m_pulses.erase(at);
}

void H_CRTScene::AddObject(H_CRunTimeWexel* object)
{
    if (object) m_objects.InsertChild(object);
}

void H_CRTScene::RemoveObject(H_CRunTimeWexel* object)
{
    m_objects.RemoveChild(object, false);
}

uint32_t H_CRTScene::Area(const H_CRect& rect)
{
    return static_cast<uint32_t>(rect.right - rect.left) * static_cast<uint32_t>(rect.bottom - rect.top);
}

void H_CRTScene::RegisterDirtyRect(const H_CRect& rect, const char* label, int16_t resId)
{
    if (!H_CVaspApp::IsCurrentAppThread(H_CVaspApp::APP_THREAD_UI)) return;
    const char* name = label ? label : "";
    if (rect.left < -50 || rect.top < -50 || rect.right > kScreenWidth + 50 ||
        rect.bottom > kScreenHeight + 50)
        if (theLogger)
            theLogger->log(LOG_WARNING,
                           "H_CRTScene::RegisterDirtyRect got unexpected rect (%d,%d),(%d,%d) label %s",
                           rect.left, rect.top, rect.right, rect.bottom, name);
    H_CRect cut{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, kScreenWidth),
                std::min(rect.bottom, kScreenHeight)};
    if (IsRectEmpty(cut))
    {
        // These ids are dropped silently.
        bool quiet = resId >= 2899 && resId <= 2918;
        if (!quiet && theLogger)
            theLogger->log(LOG_WARNING,
                           "H_CRTScene::RegisterDirtyRect trimmed (%d,%d),(%d,%d) to an empty rect, label %s",
                           rect.left, rect.top, rect.right, rect.bottom, name);
        return;
    }

    // Widened after the check, so that a rectangle cut to nothing never comes back as a strip.
    if (cut.left > 0) --cut.left;
    if (cut.top > 0) --cut.top;

    H_CRect candidate = cut;
    uint32_t area = Area(cut);
    size_t insertAt;
    bool merged;
    do
    {
        merged = false;
        insertAt = m_dirtyRects.size();
        bool placed = false;
        for (size_t i = 0; i < m_dirtyRects.size();)
        {
            const H_CDirtyRect& other = m_dirtyRects[i];
            H_CRect both = UnionRect(candidate, other.m_rect);
            H_CRect overlap;
            uint32_t overlapArea = IntersectRect(overlap, candidate, other.m_rect) ? Area(overlap) : 0;
            double unionArea = static_cast<double>(Area(both));
            if (unionArea * g_fDirtyRectMergeFactor <= static_cast<double>(area) +
                                                           static_cast<double>(other.m_uArea) -
                                                           static_cast<double>(overlapArea))
            {
                m_dirtyRects.erase(m_dirtyRects.begin() + static_cast<std::ptrdiff_t>(i));
                candidate = both;
                area = Area(both);
                merged = true;
                // A walk that merged its first rectangle ends there.
                if (i == 0) break;
                continue;
            }
            if (!placed && other.m_uArea <= area)
            {
                insertAt = i;
                placed = true;
            }
            ++i;
        }
    } while (merged);
    m_dirtyRects.insert(m_dirtyRects.begin() + static_cast<std::ptrdiff_t>(insertAt),
                        H_CDirtyRect{candidate, area});
}

void H_CRTScene::SetRedrawAll(uint32_t flag)
{
    m_uRedrawAll = flag;
    if (!flag) return;
    for (int i = m_screens.GetCount() - 1; i >= 0; i = std::min(i - 1, m_screens.GetCount() - 1))
        if (H_CRunTimeWexel* screen = m_screens.ChildAt(i); screen && screen->m_bOn) screen->Invalidate();
    if (m_pCursor) m_pCursor->Invalidate();
}

void H_CRTScene::PlaySound(int16_t soundId, H_CRunTimeWexel* requester)
{
    if (m_pSoundManager)
    {
        m_pSoundManager->PlaySound(soundId, requester);
        return;
    }
    // Without a sound manager nothing can play: the requester hears so at once.
    if (requester) requester->ChildNotification_HasChangedState(nullptr);
}

void H_CRTScene::CreateSoundManager()
{
    m_pSoundManager = std::make_unique<JukeBox>();
}

void H_CRTScene::DeleteSoundManager()
{
    m_pSoundManager.reset();
}

H_CRTColorFrame* H_CRTScene::GetPooledColorFrame()
{
    if (!m_bFramePooling || m_framePool.empty()) return new H_CRTColorFrame;
    H_CRTColorFrame* frame = m_framePool.back();
    m_framePool.pop_back();
    frame->Reset();
    return frame;
}

void H_CRTScene::ReturnColorFrame(H_CRTColorFrame* frame)
{
    if (!frame) return;
    // The pool's frames are destroyed first of all when the scene goes: one returned after would
    // be lost with the list.
    if (m_bFramePooling && !m_bShuttingDown)
        m_framePool.push_back(frame);
    else
        delete frame;
}

bool H_CRTScene::LoadImages()
{
    if (m_pCursor && m_pCursor->LoadImages() != 0) return false;
    return m_screens.LoadImages() == 0;
}

int H_CRTScene::CreateChild(platform::File* file, uint8_t* header)
{
    uint32_t type = WexReadU32(header);
    if (type == kWexTypeCursor)
    {
        auto* cursor = new H_CRTCursor;
        if (cursor->Load(file, header) != RT_SUCCESS)
        {
            delete cursor;
            DropCursor();
            return RT_UNKNOWN_RECORD;
        }
        delete m_pCursor;
        m_pCursor = cursor;
        // Turning on invalidates it; nothing else turns it on, and its image draws only while on.
        cursor->TurnOn();
        // The system's pointer gives way to ours while the pointer is over the window, which is
        // where SDL hides it; the frame shows it again when the pointer leaves.
        platform::showSystemCursor(false);
        s_bSystemCursorHidden = true;
        return RT_RECORD_LOADED;
    }
    if (type == kWexTypeImageList)
    {
        // Read by the game scene before the records: here it would be asked for again and again.
        if (theLogger)
            theLogger->log(LOG_ERROR, "H_CRTScene::CreateChild: an image list among the scene's records");
        return RT_UNKNOWN_RECORD;
    }
    if (type == kWexTypeSound)
    {
        if (m_pSoundManager) return m_pSoundManager->LoadSound(file, header);
        // No sound manager takes it: the payload is read and dropped.
        uint8_t payload[16];
        if (!file || file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_UNKNOWN_RECORD;
        return H_CRunTimeWexel::ReadNextHeader(file, header) == RT_SUCCESS ? RT_RECORD_LOADED
                                                                           : RT_UNKNOWN_RECORD;
    }
    const auto resId = static_cast<int16_t>(WexReadU16(header + 4));
    if ((type == kGroupWexID || type == kWexTypeListBox) && resId == kToolTipsResID)
    {
        m_pToolTips = new H_CRTToolTips;
        // A failed load destroys it.
        int answer = m_screens.LoadAndInsert(m_pToolTips, file, header);
        if (answer != RT_RECORD_LOADED) m_pToolTips = nullptr;
        return answer;
    }
    // The message box (340) loads as a container until it exists.
    return m_screens.CreateFromRecord(file, header);
}

void H_CRTScene::SetScreen(H_CRunTimeWexel* screen, bool push, bool clearHistory)
{
    RunGuardedStage(
        "H_CRTScene::SetScreen",
        [&]
        {
            if (screen == m_pCurrentScreen) return;
            if (H_CRunTimeWexel* current = m_pCurrentScreen)
            {
                if (push)
                {
                    if (m_iHistoryCount < kScreenHistorySize) m_apHistory[m_iHistoryCount++] = current;
                }
                else if (clearHistory)
                    m_iHistoryCount = 0;
                if (!m_bHandsOff) SetCursor(kCursorNormal);
                try
                {
                    current->TurnOff();
                }
                catch (...)
                {
                    if (theCrashLogger)
                        theCrashLogger->log(
                            LOG_ERROR, "Caught exception in H_CRTScene::SetScreen() while turning off %s",
                            current->m_strLabel.c_str());
                    throw;
                }
                m_pCurrentScreen = nullptr;
            }
            if (!screen) return;
            m_pCurrentScreen = screen;
            try
            {
                screen->TurnOn();
            }
            catch (...)
            {
                if (theCrashLogger)
                    theCrashLogger->log(LOG_ERROR,
                                        "Caught exception in H_CRTScene::SetScreen() while turning on %s",
                                        screen->m_strLabel.c_str());
                throw;
            }
        });
}

void H_CRTScene::GoBack()
{
    if (!m_pCurrentScreen) return;
    if (m_iHistoryCount > 0)
    {
        H_CRunTimeWexel* last = m_apHistory[--m_iHistoryCount];
        SetScreen(last, false, true);
    }
    else
        SetScreen(m_pHomeScreen, false, false);
}

void H_CRTScene::SetHomeScreen(H_CRunTimeWexel* screen)
{
    m_pHomeScreen = screen;
    m_iHistoryCount = 0;
}

void H_CRTScene::HandsOff()
{
    RunGuardedStage("H_CRTScene::HandsOff",
                    [&]
                    {
                        SetCursor(kCursorBusy);
                        m_bHandsOff = 1;
                        if (m_pToolTips) m_pToolTips->Disable();
                    });
}

void H_CRTScene::HandsOn()
{
    SetCursor(kCursorNormal);
    m_bHandsOff = 0;
    if (m_pToolTips) m_pToolTips->Enable();
}

void H_CRTScene::SetCursor(int cursorId)
{
    if (m_pCursor) m_pCursor->SetCursorId(cursorId);
}

void H_CRTScene::DropCursor()
{
    delete m_pCursor;
    m_pCursor = nullptr;
    // Without a cursor of ours the system's pointer is the only one.
    platform::showSystemCursor(true);
    s_bSystemCursorHidden = false;
}

H_CRect H_CRTScene::GetCursorRect()
{
    return m_pCursor ? m_pCursor->GetRect() : H_CRect{0, 0, 0, 0};
}

void H_CRTScene::CancelToolTip()
{
    if (m_pToolTips) m_pToolTips->Cancel();
}

void H_CRTScene::ForgetToolTips(H_CRTToolTips* toolTips)
{
    if (toolTips && toolTips == m_pToolTips) m_pToolTips = nullptr;
}

int H_CRTScene::ShowMessageBoxText(const char* text, intptr_t value2, intptr_t value3, intptr_t value4,
                                   intptr_t value5, intptr_t value6)
{
    // No message box was loaded.
    return 0;
}

int H_CRTScene::ShowMessageBoxFormat(const char* format, ...)
{
    return 0;
}

bool H_CRTScene::CheckHotKey(H_CKeyRecord key)
{
    return m_pHotKeys && m_pHotKeys->Match(key, true);
}

void H_CRTScene::AddHotKey(uint32_t key, uint32_t isChar, uint32_t shift, uint32_t ctrl, uint32_t alt,
                           uint32_t id, intptr_t parameter)
{
    if (m_pHotKeys) m_pHotKeys->AddHotKey(key, isChar, shift, ctrl, alt, id, parameter);
}
