// The toolkit's frame window: it owns the toolkit's application object and the display, opens the
// window, turns the window's input into toolkit events and paints. The window is the presenter's:
// full screen over the desktop with a logical size, or a plain window when asked; its messages
// come from the event pump and the frame timer, and Run dispatches them to the handlers below, so
// that a frame derived from this one replaces handlers as it would replace message-map entries.
//
// This base draws in the window drawing mode (a bottom-up buffer, the area centred in the window);
// H_CMainFrameDX draws through the display device. Only H_CMainFrameDX is made: the application
// object knows its frame as one.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "Source/RunTime/runtime/KeyRecord.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/Display.h"
#include "platform/EventPump.h"
#include "platform/FrameTimer.h"
#include "platform/Presenter.h"

#include <cstdint>
#include <string>

class H_CRTScene;

// The frame timer's id and period.
constexpr uint32_t kFrameTimerId = 1;
constexpr uint32_t kFrameTimerMs = 50;
// The picture's size unless the data file's header asks for another.
constexpr int32_t kFrameWidth = 800;
constexpr int32_t kFrameHeight = 600;

// What PreCreateWindow prepares for the window: its picture size.
struct H_CCreateParams
{
    int32_t m_iWidth = kFrameWidth;
    int32_t m_iHeight = kFrameHeight;
};

class H_CMainFrame
{
public:
    virtual ~H_CMainFrame();
    H_CMainFrame(const H_CMainFrame&) = delete;
    H_CMainFrame& operator=(const H_CMainFrame&) = delete;

    // Stores the path, prepares the creation (PreCreateWindow), opens the window and runs
    // OnCreate: TRUE, or FALSE when the window could not be made or OnCreate refused it (the
    // window is then closed again). windowed opens a window instead of the full screen.
    virtual int Create(const std::string& path, const std::string& title, int32_t windowed = 0);
    virtual int UsesDirectDraw() { return 0; }
    // The window drawing mode: TRUE when its buffer exists.
    virtual int InitDisplay();
    virtual int DrawWexel() { return 0; }
    // Paints one rectangle of the area: TRUE, or FALSE for an empty rectangle.
    virtual int Paint(H_CRect rect);
    // Opens the toolkit on the stored path and loads the data file; the set-up failed flag tells
    // whether that failed. The picture takes the header's window size when both values are
    // positive.
    virtual int PreCreateWindow(H_CCreateParams& params);
    // Centres the header's area in the window and makes the display's window-mode buffer.
    int InitDebugDraw();

    // Dispatches the window's messages until it is destroyed: 0.
    int Run();
    // One message, as Run dispatches it.
    void Dispatch(const platform::InputEvent& event);
    // Stops the timer and ends Run; the window itself goes with the frame.
    void DestroyWindow();
    bool IsWindowDestroyed() const { return m_bDestroyed; }

    // The key record of a key-down: key, repeat, flags, Ctrl, Alt, Shift, the 0x40 bit, 0.
    static H_CKeyRecord MakeKeyInfo(const platform::KeyInput& key);

    H_CRTWexel& GetWexel() { return m_wexel; }
    H_CDisplay& GetDisplay() { return m_display; }
    platform::Presenter& GetWindow() { return m_window; }
    platform::EventPump& GetEventPump() { return m_pump; }
    H_CPoint GetAreaOffset() const { return H_CPoint{m_iOffsetX, m_iOffsetY}; }
    int32_t IsRunning() const { return m_bRunWexel; }
    int32_t HasSetupFailed() const { return m_bSetupFailed; }
    // The frame that Create was called on last.
    static H_CMainFrame* GetMainFrame() { return s_pMainFrame; }

protected:
    H_CMainFrame();

    // The scene the data file is loaded into; null lets the application object make a plain one.
    virtual H_CRTScene* GetSceneToLoad() { return nullptr; }

    // Message handlers. Coordinates arrive in picture pixels; the handlers take off the area
    // offsets.
    // -1 refuses the window: the set-up failed or the display did not start. Otherwise the timer.
    virtual int OnCreate();
    virtual void OnTimer(uint32_t id);
    virtual void OnKeyDown(const platform::KeyInput& key);
    // The toolkit's frame posts no character events.
    virtual void OnChar(uint8_t character) {}
    virtual void OnLButtonDown(uint32_t flags, int32_t x, int32_t y);
    virtual void OnLButtonUp(uint32_t flags, int32_t x, int32_t y);
    virtual void OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y);
    virtual void OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    virtual void OnMouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y);
    // The rectangle in picture pixels.
    virtual void OnPaint(H_CRect rect);
    virtual void OnActivateApp(bool active);
    // The user closed the window.
    virtual void OnClose() { DestroyWindow(); }
    virtual void OnPointer(bool inWindow);

    // The timer of OnCreate: false when it did not start.
    bool StartTimer();

    std::string m_strDataFilePath;
    // The window before the display, so that the display's surfaces go first.
    platform::Presenter m_window;
    platform::EventPump m_pump;
    platform::FrameTimer m_timer;
    H_CRTWexel m_wexel;
    H_CDisplay m_display;
    int32_t m_iOffsetX = 0;
    int32_t m_iOffsetY = 0;
    uint32_t m_uTimerId = 0;
    // The toolkit clears it to end the program.
    int32_t m_bRunWexel = 1;
    int32_t m_bSetupFailed = 0;
    int32_t m_bWindowed = 0;
    bool m_bDestroyed = false;

private:
    friend class H_CRTWexel;
    static H_CMainFrame* s_pMainFrame;
};
