// The toolkit's top-level object. One scene is current at a time and everything on the screen
// belongs to it: the screens and panels, the string list of their texts, the objects that take
// posted commands, the hot keys, the pulse list, the mouse object with its capture, the keyboard
// focus, the current screen with a five-deep history, and the dirty rectangles that the frame
// redraws. Every input event and posted command arrives here from the application object's pulse
// and is routed on.
//
// The cursor object, the tool-tip manager, the sound manager and the message box are loaded with
// the scene's file; while one is missing every call to it is skipped. The tool-tip manager sees
// presses, wheel turns, moves and keys before anyone else, and sleeps while the scene is busy.
#pragma once

#include "Source/RunTime/runtime/HotKeyList.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/StringList.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/RunTime/runtime/WexelList.h"

#include <cstdint>
#include <memory>
#include <vector>

class H_CDibList;
class H_CRTColorFrame;
class H_CRTCursor;
class H_CRTToolTips;
class JukeBox;

// Cursor ids that the scene shows.
constexpr int kCursorNormal = 314;
constexpr int kCursorBusy = 2905;
// Screens kept for GoBack.
constexpr int kScreenHistorySize = 5;
// Room the colour-frame pool starts with.
constexpr int kColorFramePoolRoom = 500;

struct H_CPulseItem
{
    int32_t m_iPeriod; // at least 1
    H_CRunTimeWexel* m_pObject;
};

struct H_CDirtyRect
{
    H_CRect m_rect;
    uint32_t m_uArea;
};

class H_CRTScene
{
public:
    H_CRTScene();
    H_CRTScene(const H_CRTScene&) = delete;
    H_CRTScene& operator=(const H_CRTScene&) = delete;

    virtual ~H_CRTScene();
    // Keeps a copy of the scene record's header.
    virtual void Init(const uint8_t* header);
    // Reads the scene record's body and the scene's top-level records; true when they ended with
    // an end record.
    virtual bool Load(platform::File* file, uint8_t* header);
    // Load's two halves, for scenes that read the game scene's blocks between them: the scene
    // record's body, then the top-level records from the next header on.
    bool ReadSceneRecord(platform::File* file);
    bool LoadRecords(platform::File* file, uint8_t* header);
    virtual int Char(H_CKeyRecord key);
    virtual int Hook5() { return 0; }
    virtual int Pulse();
    virtual int Draw(H_CDisplay* surface, const H_CRect& clip, int mode);
    virtual int LButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual int LButtonUp(uint32_t flags, int32_t x, int32_t y);
    virtual int MouseMove(uint32_t flags, int32_t x, int32_t y);
    virtual int LButtonDblClk(uint32_t flags, int32_t x, int32_t y);
    virtual int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y);
    // A posted command: the screens that are on, then every registered object. 1 when taken.
    virtual int Command(uint32_t id, intptr_t parameter);
    // The frame's drawing rate; the toolkit's scene ignores both.
    virtual void SetFrameRate(uint32_t frames, uint32_t elapsed) {}
    virtual void ShowFrameRate(bool on) {}
    virtual void Dump(const char* prefix, int level, bool recursive);
    virtual int CaptureMouse(H_CRunTimeWexel* object);
    virtual int ReleaseMouse(H_CRunTimeWexel* object);
    virtual H_CRunTimeWexel* GetMouseObject() { return m_pMouseObject; }
    virtual void ForgetMouseObject(H_CRunTimeWexel* object);
    virtual bool IsMouseCaptured() { return m_bCaptured != 0; }
    virtual int SetFocus(H_CRunTimeWexel* object);
    virtual int KillFocus(H_CRunTimeWexel* object);
    virtual H_CRunTimeWexel* GetFocus() { return m_pFocus; }
    // True; an object already registered keeps its one item and takes the new period.
    virtual bool AddPulse(H_CRunTimeWexel* object, int32_t period);
    virtual void RemovePulse(H_CRunTimeWexel* object);
    virtual void AddObject(H_CRunTimeWexel* object);
    virtual void RemoveObject(H_CRunTimeWexel* object);
    // Largest first; the frame redraws each and empties the list.
    virtual std::vector<H_CDirtyRect>* GetDirtyRectList() { return &m_dirtyRects; }
    virtual void RegisterDirtyRect(const H_CRect& rect, const char* label, int16_t resId);
    virtual void SetRedrawAll(uint32_t flag);
    virtual void PlaySound(int16_t soundId, H_CRunTimeWexel* requester);
    virtual int Hook33(intptr_t value1, intptr_t value2, intptr_t value3) { return 0; }
    virtual void Hook34(intptr_t value1, intptr_t value2, intptr_t value3) {}
    virtual bool LoadImages();
    // One top-level record: 4 when it was read and the next header waits, 5 at the end, 6 when it
    // failed.
    virtual int CreateChild(platform::File* file, uint8_t* header);

    // push adds the current screen to the history; clearHistory empties it.
    void SetScreen(H_CRunTimeWexel* screen, bool push, bool clearHistory);
    void GoBack();
    void SetHomeScreen(H_CRunTimeWexel* screen);
    H_CRunTimeWexel* GetCurrentScreen() const { return m_pCurrentScreen; }
    H_CRunTimeWexel* GetHomeScreen() const { return m_pHomeScreen; }
    int GetHistoryCount() const { return m_iHistoryCount; }
    void HandsOff();
    void HandsOn();
    bool IsHandsOff() const { return m_bHandsOff != 0; }
    void SetCursor(int cursorId);
    H_CRect GetCursorRect();
    // The tool-tip manager drops its tip and waits again.
    void CancelToolTip();
    // Null until its record is loaded.
    H_CRTToolTips* GetToolTips() const { return m_pToolTips; }
    // The manager being destroyed stops being the scene's.
    void ForgetToolTips(H_CRTToolTips* toolTips);
    static bool IsSystemCursorHidden() { return s_bSystemCursorHidden; }
    // 0 while no message box was loaded.
    static int ShowMessageBoxText(const char* text, intptr_t value2, intptr_t value3, intptr_t value4,
                                  intptr_t value5, intptr_t value6);
    static int ShowMessageBoxFormat(const char* format, ...);
    bool CheckHotKey(H_CKeyRecord key);
    void AddHotKey(uint32_t key, uint32_t isChar, uint32_t shift, uint32_t ctrl, uint32_t alt, uint32_t id,
                   intptr_t parameter);

    H_CRTWexelList& GetScreenList() { return m_screens; }
    H_CRTWexelList& GetObjectList() { return m_objects; }
    StringList& GetStringList() { return m_strings; }
    H_CHotKeyList* GetHotKeyList() { return m_pHotKeys; }
    H_CSceneRecord* GetSceneRecord() { return m_pSceneRecord; }
    H_CRTCursor* GetCursor() { return m_pCursor; }
    uint32_t GetFrameCounter() const { return m_uFrameCounter; }
    int GetPulseCount() const { return static_cast<int>(m_pulses.size()); }
    bool IsButtonDown() const { return m_bButtonDown != 0; }
    uint32_t GetRedrawAll() const { return m_uRedrawAll; }
    // Null only while the scene is being destroyed.
    H_CDibList* GetDibList() { return m_pDibList.get(); }
    // Set by a scene that has read its image-list record.
    bool IsImageListLoaded() const { return m_bImageListLoaded != 0; }
    void SetImageListLoaded(bool loaded) { m_bImageListLoaded = loaded ? 1 : 0; }

    // The frame creates the sound manager before the scene's file is read.
    void CreateSoundManager();
    void DeleteSoundManager();
    JukeBox* GetSoundManager() const { return m_pSoundManager.get(); }

    // Spare colour frames for the text widgets' glyphs and carets. With pooling on a frame handed
    // out comes reset from the pool when one waits, and a returned one goes back; with pooling off
    // frames are made new and returned ones destroyed.
    H_CRTColorFrame* GetPooledColorFrame();
    void ReturnColorFrame(H_CRTColorFrame* frame);
    void SetFramePooling(bool on) { m_bFramePooling = on ? 1 : 0; }
    bool IsFramePooling() const { return m_bFramePooling != 0; }

protected:
    // Destroys the cursor object, if any, and gives the pointer back to the system.
    void DropCursor();
    // The rectangles' area as the registry keeps it, width x height.
    static uint32_t Area(const H_CRect& rect);

    H_CRTWexelList m_screens;
    StringList m_strings;
    H_CRTWexelList m_objects;
    H_CHotKeyList* m_pHotKeys;
    std::vector<H_CPulseItem> m_pulses;
    uint32_t m_uFrameCounter = 0;
    H_CRTToolTips* m_pToolTips = nullptr; // in the screen list
    H_CSceneRecord* m_pSceneRecord = nullptr;
    uint8_t m_bHandsOff = 0;
    uint8_t m_bButtonDown = 0;
    H_CRunTimeWexel* m_pMouseObject = nullptr;
    uint8_t m_bCaptured = 0;
    H_CRunTimeWexel* m_pFocus = nullptr;
    H_CRTCursor* m_pCursor = nullptr;
    H_CRunTimeWexel* m_pCurrentScreen = nullptr;
    H_CRunTimeWexel* m_apHistory[kScreenHistorySize] = {};
    int32_t m_iHistoryCount = 0;
    H_CRunTimeWexel* m_pHomeScreen = nullptr;
    std::vector<H_CDirtyRect> m_dirtyRects;
    std::unique_ptr<H_CDibList> m_pDibList;
    std::unique_ptr<JukeBox> m_pSoundManager;
    uint32_t m_bShuttingDown = 0;
    uint8_t m_bImageListLoaded = 0;
    uint32_t m_uRedrawAll = 1;
    std::vector<H_CRTColorFrame*> m_framePool; // owned while pooled
    uint8_t m_bFramePooling = 0;

    static bool s_bSystemCursorHidden;
};

// The dirty-rectangle merge factor: at 0 every registered rectangle merges, so the registry holds
// one rectangle, the union of everything registered since the last redraw.
extern float g_fDirtyRectMergeFactor;
