// The root of every on-screen object of the toolkit: position, size, texts, type and resource
// ids, flags, rectangles, owner and coordinate parent, the virtual operations through which the
// scene and the containers drive every object, and the small services that every widget uses
// (commands, pulses, dirty rectangles, tool-tips, focus, capture, sounds, coordinates).
//
// The virtual operations keep one slot order in every class: subclasses add theirs behind them.
// Every object lives on the user-interface thread; the current scene is reached through the
// application object, and each service that needs it does nothing when there is none.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "Source/RunTime/runtime/KeyRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CPacket;
class H_CDisplay;
class H_CRTFont;

namespace platform
{
class File;
}

// What the input handlers, Draw, Pulse and the loading steps answer.
enum H_CWexelResult : int
{
    RT_SUCCESS = 0,        // a loading step succeeded
    RT_IGNORED = 1,        // the object was off or the point missed it; a short header read
    RT_DEFAULT = 2,        // seen and not consumed: a walk over children goes on
    RT_HANDLED = 3,        // a walk over children stops here
    RT_RECORD_LOADED = 4,  // a record was loaded and the next record header waits
    RT_END_OF_GROUP = 5,   // the end of a group of records
    RT_UNKNOWN_RECORD = 6, // an unknown record type, or an object failed to load
    RT_SHORT_PAYLOAD = 7,  // the payload was shorter than expected
};

// The record header that opens every record of the UI data file.
constexpr int kRecordHeaderSize = 44;

// The screen that everything is drawn on.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// Windows mouse-key flags carried by the pointer events.
constexpr uint32_t kMouseFlagShift = 0x4;
constexpr uint32_t kMouseFlagCtrl = 0x8;

class H_CRunTimeWexel
{
public:
    H_CRunTimeWexel();
    H_CRunTimeWexel(const H_CRunTimeWexel&) = delete;
    H_CRunTimeWexel& operator=(const H_CRunTimeWexel&) = delete;

    // Toolkit objects come from the C run-time heap through these, which count the bytes for the
    // heap report.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);
    static std::size_t GetHeapBytes() { return s_heapBytes.load(std::memory_order_relaxed); }
    static std::size_t GetHeapObjects() { return s_heapObjects.load(std::memory_order_relaxed); }

    // 1. Leaves nothing of the object in the scene: pulse list, object list, mouse object,
    // capture and focus.
    virtual ~H_CRunTimeWexel();
    // 2. The caller has read this object's record header into the buffer; on return the buffer
    // holds the next record's header. 0, or the first failing step's answer.
    virtual int Load(platform::File* file, uint8_t* header);
    // 3. The type payload behind the record header.
    virtual int LoadData(platform::File* file);
    virtual int LoadImages();    // 4
    virtual int UnloadImages();  // 5
    virtual int PreloadImages(); // 6
    // 7.
    virtual int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                           intptr_t value2, intptr_t value3);
    // 8. Draws within the clip rectangle; mode and flag belong to the display and the images.
    virtual int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag);
    virtual int Pulse(); // 9
    // 10 to 13: flags are the Windows mouse-key flags.
    virtual int LButtonDown(uint32_t flags, H_CPoint point);
    virtual int LButtonUp(uint32_t flags, H_CPoint point);
    virtual int MouseMove(uint32_t flags, H_CPoint point);
    virtual int LButtonDblClk(uint32_t flags, H_CPoint point);
    virtual int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y); // 14
    virtual int OnCommand(uint32_t id, intptr_t parameter);                      // 15
    virtual int Char(H_CKeyRecord key);                                          // 16
    // 17. An engine update handed down by the scene.
    virtual int Command(CPacket* update);
    // 18. The object under the point, or null.
    virtual H_CRunTimeWexel* FindMouseHit(H_CPoint point);
    virtual int Refresh(); // 19
    // 20. The rectangle to redraw; the flag is 0 with a rectangle, 1 when it is empty.
    virtual H_CRect GetUpdateRect(int* emptyFlag);
    virtual H_CRect GetRect();                       // 21
    virtual H_CRect GetDirtyRect();                  // 22
    virtual bool IsDirty();                          // 23
    virtual void Invalidate();                       // 24
    virtual void ClearDirty();                       // 25
    virtual void TurnOn();                           // 26
    virtual void TurnOff();                          // 27
    virtual void SetPulsePeriod(int16_t period);     // 28
    virtual void SetParent(H_CRunTimeWexel* parent); // 29
    virtual H_CRunTimeWexel* GetParent();            // 30
    // 31. The scroll origin of the whole chain of parents.
    virtual H_CPoint GetOrigin();
    // 32 and 33 convert in place through the parent's origin.
    virtual void ScreenToClient(H_CPoint& point);
    virtual void ClientToScreen(H_CRect& rect);
    virtual H_CPoint GetPosition();                 // 34
    virtual void SetPosition(int32_t x, int32_t y); // 35
    virtual std::string GetName();                  // 36
    virtual std::string GetToolTip();               // 37
    // 38. -1 plays the object's own sound.
    virtual void ActivateAudio(int16_t soundId);
    virtual bool HasOwner();                                                // 39
    virtual void ChildNotification_HasInvalidated(H_CRunTimeWexel* child);  // 40
    virtual void ChildNotification_HasChangedState(H_CRunTimeWexel* child); // 41
    virtual int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                                      intptr_t parameter); // 42
    virtual int ChildNotification_HasScrolled(H_CRunTimeWexel* child);     // 43
    virtual void SetOwner(H_CRunTimeWexel* owner);                         // 44
    virtual H_CRunTimeWexel* GetOwner();                                   // 45
    virtual int MouseEnter();                                              // 46
    virtual int MouseLeave();                                              // 47
    virtual void LoseFocus();                                              // 48
    virtual void Dump(const char* prefix, int level, bool recursive);      // 49
    virtual void SetAlpha(int alpha, int combine);                         // 50
    virtual int SetSelected(int value);                                    // 51
    virtual bool HasHotKey();                                              // 52
    // 53. 0, or 1 for a null target.
    virtual int CopyTo(H_CRunTimeWexel* target);
    // 54. Finishes loading once the record and its payload are read.
    virtual int SetRTData();
    virtual H_CRunTimeWexel* Clone(); // 55
    virtual void RecalcRect();        // 56

    // Climbs the owners until one answers 3; posted once to the input queue when none does.
    void SubmitCommand(uint32_t id, intptr_t parameter);
    // -1 keeps the stored period. An object is registered at most once.
    void StartPulse(int16_t period);
    void StopPulse();
    void AddToScene();
    void RemoveFromScene();
    void RegisterDirtyRect(const H_CRect& rect);
    // count (pattern, value) text pairs, each pattern replaced by its value in the tool-tip.
    void SetToolTipParams(int count, ...);
    void CancelToolTip();
    int ReadRecordHeader(const uint8_t* header);
    // 0, or 1 when fewer than kRecordHeaderSize bytes remained. Needs no object: the scene and the
    // factory read headers too.
    static int ReadNextHeader(platform::File* file, uint8_t* header);
    void SetSize(int32_t width, int32_t height);
    void TakeFocus();
    void KillFocus();
    bool HasFocus();
    static void ClearFocusAndCapture();
    void CaptureMouse();
    void ReleaseMouse();
    bool HasMouseCapture();
    static void HandsOff();
    static void HandsOn();
    // The font at m_sFontIndex in the font array; null for an index outside it.
    H_CRTFont* GetFont();
    std::string GetLabel() { return m_strLabel; }
    H_CRunTimeWexel* Duplicate() { return Clone(); }

    int32_t m_iX = 0;
    int32_t m_iY = 0;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    std::string m_strLabel;
    std::string m_strToolTip;
    std::string m_strAltToolTip;
    std::string* m_pToolTipText = nullptr; // owned; the tool-tip with its parameters filled in
    uint32_t WexID = 100;
    int16_t ResID = 300;
    int16_t m_sDepth = 0;
    int16_t m_sFontIndex = 0;
    int16_t m_sSoundID = 0;
    int16_t m_sPulsePeriod = 0;
    uint8_t m_bStartHidden = 0;
    uint8_t m_bOn = 0;
    uint8_t m_bDirty = 0;
    uint8_t m_bPulsing = 0;
    uint8_t m_bInScene = 0;
    uint8_t m_bOwnDirtyRect = 1;
    uint8_t m_bSpare = 0;
    uint8_t m_bMouseOver = 0;
    uint32_t m_uItemData = 0;
    H_CRect m_rcScreen{0, 0, 0, 0};
    H_CRect m_rcUpdate{0, 0, 0, 0};
    H_CPoint m_ptLoaded{0, 0};
    H_CPoint m_ptOrigin{0, 0};
    H_CRunTimeWexel* m_pOwner = nullptr;
    H_CRunTimeWexel* m_pParent = nullptr;

private:
    static std::atomic<std::size_t> s_heapBytes;
    static std::atomic<std::size_t> s_heapObjects;
};
