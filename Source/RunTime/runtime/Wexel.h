// The toolkit's application object: the frame window holds one, and through it the current scene
// is loaded, the window's input reaches the toolkit and the toolkit is pulsed.
//
// Buttons, the wheel, keys and posted commands are queued as small event objects and handed to
// the scene on the next pulse, in arrival order; the pointer is kept as one latest position and
// delivered once per pulse. Widgets' commands and the rest of the user interface's posts share the
// queue, so commands and input are handled in one order on the user-interface thread. The queue
// has a lock of its own: the engine thread posts into it too, through the poster that the
// application object installs.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "Source/RunTime/runtime/KeyRecord.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "platform/File.h"
#include "platform/Locks.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class H_CDibHeap;
class H_CDisplay;
class H_CMainFrameDX;
class H_CRTScene;
class H_CWexFileHeader;
class H_CRunTimeWexel;
struct H_CDirtyRect;

class H_CRTWexel
{
public:
    // Installs the engine's poster; there is one application object at a time.
    H_CRTWexel();
    H_CRTWexel(const H_CRTWexel&) = delete;
    H_CRTWexel& operator=(const H_CRTWexel&) = delete;
    // Removes the poster, destroys what is still queued and, when it owns it, the current scene.
    virtual ~H_CRTWexel();

    // Remembers the frame window and the data file's path: 1; 0 for a null window, or for an
    // empty path (there is no file dialog to ask with; the log says a path is needed).
    int Open(const std::string& path, H_CMainFrameDX* frame);
    // Opens the data file, checks its header, makes the scene current and has it read its
    // records: nonzero on success. The scene belongs to the caller. Without a scene the file is
    // searched for its first scene record, read into a plain scene of the application object's.
    // The current scene itself is refused (0, logged) and stays as it was.
    int Load(H_CRTScene* scene);

    // The file header's settings for the frame; the defaults before a header was read.
    void GetHeaderRect(H_CRect* rect) const;
    uint32_t GetDirectDrawFlag() const;
    void GetWindowSize(int32_t* width, int32_t* height) const;
    uint32_t GetWindowStyleFlag() const;

    // The open data file and the mutex that its readers hold: the scene while it reads, the image
    // loads while they read images.
    platform::File& GetDataFile() { return m_dataFile; }
    platform::TimedMutex& GetDataFileMutex() { return m_dataFileMutex; }
    const std::string& GetDataFilePath() const { return m_strDataFilePath; }
    static H_CMainFrameDX* GetFrame() { return s_pFrame; }
    // Ends the program's toolkit: the frame given to Open stops pulsing it and closes its window.
    static void StopWexel();

    // Makes the scene current: the step of loading that the file's own reading surrounds, for
    // scenes built in code. The scene that was current is destroyed first; the current scene
    // itself is refused (0, logged). owns makes the destructor destroy it.
    int SetScene(H_CRTScene* scene, bool owns);

    // The toolkit pulse: the pointer, the queued events in arrival order, then, when full, the
    // scene's own pulse. 1 when it ran; 0 without a scene or inside another pulse.
    int Pulse(bool full);
    // 0 without a scene.
    int Draw(H_CDisplay* surface, const H_CRect& rect, int mode);
    // Keeps the newest pointer position: 1 when it differs from the pending one, else 0.
    int SetMouseMove(uint32_t flags, int32_t x, int32_t y);
    void SetRedrawAll(uint32_t flag);
    // There is no registry: 1, and the text is left as it is.
    int GetRegistryString(const char* key, const char* valueName, std::string* text);

    static H_CRTScene* GetCurrentScene() { return m_pCurrScene.load(std::memory_order_acquire); }
    // A scene that is destroyed stops being current.
    static void SceneDestroyed(H_CRTScene* scene);

    // Writes what a bitmap heap holds: the bytes asked for and the allocator's extra.
    static void ReportHeapUse(const H_CDibHeap& heap);

    // Forwarders to the current scene; nothing, 0 or null without one.
    static bool AddPulse(H_CRunTimeWexel* object, int32_t period);
    static void RemovePulse(H_CRunTimeWexel* object);
    static void AddObject(H_CRunTimeWexel* object);
    static void RemoveObject(H_CRunTimeWexel* object);
    static std::vector<H_CDirtyRect>* GetDirtyRectList();

    // Queueing from any thread: 1, or 0 (nothing queued) without a current scene. An event that
    // cannot be allocated is queued as a null entry, which ends the pulse's drain that meets it.
    static int PostKeyEvent(const H_CKeyRecord& key);
    static int PostCommand(uint32_t id, intptr_t parameter);
    static int PostLButtonDown(uint32_t flags, int32_t x, int32_t y);
    static int PostLButtonUp(uint32_t flags, int32_t x, int32_t y);
    static int PostLButtonDblClk(uint32_t flags, int32_t x, int32_t y);
    static int PostMouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y);
    static int GetQueuedEventCount();

    // The engine's user-interface commands arrive here, on the engine's thread.
    static void PostEngineCommand(int command, int64_t parameter);

private:
    // Leaves the file at the first scene record's header; false when there is none.
    bool FindSceneRecord();

    std::string m_strDataFilePath;
    uint32_t m_uMouseFlags = 0;
    int32_t m_iMouseX = 0;
    int32_t m_iMouseY = 0;
    uint32_t m_uMousePending = 0;
    platform::File m_dataFile;
    platform::TimedMutex m_dataFileMutex;
    uint8_t m_aHeader[kRecordHeaderSize] = {};
    uint32_t m_bOwnsScene = 1;

    static std::atomic<H_CRTScene*> m_pCurrScene;
    static H_CMainFrameDX* s_pFrame;
    static H_CWexFileHeader* s_pFileHeader;
    static uint32_t s_uPulseGuard;
};
