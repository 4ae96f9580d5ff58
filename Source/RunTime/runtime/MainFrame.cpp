// The toolkit's frame window: creation, the message dispatch, input into the toolkit's queue, the
// window drawing mode and activation.
#include "Source/RunTime/runtime/MainFrame.h"

#include "Source/RunTime/runtime/MainFrameDX.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/addraw/DibSection.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/audio/JukeBox.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "platform/Cursor.h"

// Creates the frame, then turns each event from the window into a call on a virtual handler.
// Create loads the data file before it opens the window, because the loaded header can set the
// window's size, and OnCreate then starts the display and the frame timer. From there Run feeds
// Dispatch until m_bDestroyed is set. Timer ticks pulse the toolkit and draw, while input is
// shifted by m_iOffsetX and m_iOffsetY into area coordinates before the toolkit gets it.
H_CMainFrame* H_CMainFrame::s_pMainFrame = nullptr;

H_CMainFrame::H_CMainFrame() = default;

H_CMainFrame::~H_CMainFrame()
{
    // The timer stops before any member is destroyed. The static pointer is cleared only when it
    // still names this frame, so a frame created later keeps its registration.
    m_timer.stop();
    if (s_pMainFrame == this) s_pMainFrame = nullptr;
}

int H_CMainFrame::Create(const std::string& path, const std::string& title, int32_t windowed)
{
    s_pMainFrame = this;
    m_strDataFilePath = path;
    m_bWindowed = windowed ? 1 : 0;

    H_CCreateParams params;
    // The result is not read: a failed load leaves m_bSetupFailed set, and OnCreate turns that
    // into a refusal once the window is open.
    PreCreateWindow(params);

    platform::PresenterOptions options;
    options.title = title.c_str();
    options.windowed = m_bWindowed != 0;
    options.width = params.m_iWidth;
    options.height = params.m_iHeight;
    options.accelerated = UseHardwareAcceleration != 0;
    options.log = [](int level, const std::string& line)
    {
        // The line goes through "%s" so that a percent sign in it is not taken as a format.
        if (theLogger) theLogger->log(level, "%s", line.c_str());
    };
    if (!m_window.create(options))
    {
        if (theLogger) theLogger->log(LOG_ERROR, "H_CMainFrame::Create: %s", m_window.error().c_str());
        // With the flag set, a Run after this failure returns at once.
        m_bDestroyed = true;
        return 0;
    }
    m_pump.attach(&m_window);
    m_bDestroyed = false;
    if (OnCreate() == -1)
    {
        // The window goes with the frame, after the display that presents into it.
        DestroyWindow();
        return 0;
    }
    return 1;
}

int H_CMainFrame::PreCreateWindow(H_CCreateParams& params)
{
    // Only the display-device frame is ever made, and the application object knows it as one.
    if (!m_wexel.Open(m_strDataFilePath, static_cast<H_CMainFrameDX*>(this)) ||
        !m_wexel.Load(GetSceneToLoad()))
    {
        m_bSetupFailed = 1;
        return 1;
    }
    int32_t width = 0, height = 0;
    m_wexel.GetWindowSize(&width, &height);
    // Unless both values are positive, params keeps its 800 by 600 default; a width alone is not
    // taken.
    if (width > 0 && height > 0)
    {
        params.m_iWidth = width;
        params.m_iHeight = height;
    }
    return 1;
}

int H_CMainFrame::InitDisplay()
{
    return InitDebugDraw();
}

int H_CMainFrame::InitDebugDraw()
{
    H_CRect area{0, 0, 0, 0};
    m_wexel.GetHeaderRect(&area);
    H_CBitmapHeader header;
    header.m_iWidth = area.right - area.left;
    header.m_iHeight = area.bottom - area.top;
    // The header names no depth; the data file's images are 24-bit.
    header.m_wBitCount = 24;
    // Half the spare space on each side: a 640 by 480 area in an 800 by 600 window gives offsets
    // 80 and 60. An area larger than the window gives negative offsets. The input handlers and
    // OnPaint subtract the same values.
    m_iOffsetX = (m_window.width() - header.m_iWidth) / 2;
    m_iOffsetY = (m_window.height() - header.m_iHeight) / 2;
    return m_display.CreateDebugDibSection(&header, &m_window, H_CPoint{m_iOffsetX, m_iOffsetY}) ? 1 : 0;
}

int H_CMainFrame::Paint(H_CRect rect)
{
    if (IsRectEmpty(rect)) return 0;
    m_display.PaintDebugDib(rect, &m_wexel, &m_window);
    return 1;
}

int H_CMainFrame::OnCreate()
{
    // InitDisplay is virtual, and this test reads nonzero as success; an override with another
    // convention needs its own OnCreate.
    if (m_bSetupFailed || !InitDisplay()) return -1;
    return StartTimer() ? 0 : -1;
}

bool H_CMainFrame::StartTimer()
{
    if (!m_timer.start(kFrameTimerMs))
    {
        if (theLogger) theLogger->log(LOG_ERROR, "H_CMainFrame: the frame timer did not start");
        return false;
    }
    // Set only after a successful start, since OnTimer ignores ticks whose id differs from it.
    m_uTimerId = kFrameTimerId;
    return true;
}

void H_CMainFrame::OnTimer(uint32_t id)
{
    // DestroyWindow zeroes m_uTimerId, so a tick still waiting in the queue after it is dropped
    // here.
    if (id != m_uTimerId) return;
    if (m_bRunWexel) m_wexel.Pulse(true);
    // Tested again because Pulse may have cleared it; the frame then closes on this same tick
    // instead of drawing once more.
    if (m_bRunWexel)
        DrawWexel();
    else
        DestroyWindow();
}

void H_CMainFrame::DestroyWindow()
{
    m_timer.stop();
    m_uTimerId = 0;
    m_bDestroyed = true;
}

int H_CMainFrame::Run()
{
    platform::InputEvent event;
    // A wait that brings no event just goes round again and rereads m_bDestroyed.
    while (!m_bDestroyed)
        if (m_pump.wait(&event, 100)) Dispatch(event);
    return 0;
}

void H_CMainFrame::Dispatch(const platform::InputEvent& event)
{
    using platform::InputKind;
    // The toolkit's frame takes the left button only.
    const bool left = event.button == platform::MouseButton::Left;
    switch (event.kind)
    {
    case InputKind::MouseMove:
        OnMouseMove(event.mouseFlags, event.x, event.y);
        break;
    case InputKind::ButtonDown:
        if (left) OnLButtonDown(event.mouseFlags, event.x, event.y);
        break;
    case InputKind::ButtonUp:
        if (left) OnLButtonUp(event.mouseFlags, event.x, event.y);
        break;
    case InputKind::DoubleClick:
        if (left) OnLButtonDblClk(event.mouseFlags, event.x, event.y);
        break;
    case InputKind::Wheel:
        OnMouseWheel(event.mouseFlags, static_cast<int16_t>(event.wheelDelta), event.x, event.y);
        break;
    case InputKind::KeyDown:
        OnKeyDown(event.key);
        break;
    case InputKind::Char:
        OnChar(event.character);
        break;
    case InputKind::Activate:
        OnActivateApp(event.active);
        break;
    case InputKind::Paint:
        // The whole window is repainted, in window coordinates; OnPaint moves the rectangle to the
        // area's.
        OnPaint(H_CRect{0, 0, m_window.width(), m_window.height()});
        break;
    case InputKind::PointerEnter:
        OnPointer(true);
        break;
    case InputKind::PointerLeave:
        OnPointer(false);
        break;
    case InputKind::Timer:
        OnTimer(kFrameTimerId);
        break;
    case InputKind::Quit:
        OnClose();
        break;
    case InputKind::None:
        break;
    }
}

H_CKeyRecord H_CMainFrame::MakeKeyInfo(const platform::KeyInput& key)
{
    H_CKeyRecord record;
    record.m_uKey = key.code;
    record.m_uRepeat = key.repeat;
    record.m_uFlags = key.flags;
    record.m_uCtrl = key.ctrl ? 1 : 0;
    record.m_uAlt = key.alt ? 1 : 0;
    record.m_uShift = key.shift ? 1 : 0;
    // Holds the masked bit itself, so a set bit reads as 0x40 and not as 1.
    record.m_uFlags40 = key.flags & platform::kKeyNavigationBit;
    record.m_uIsChar = 0;
    return record;
}

void H_CMainFrame::OnKeyDown(const platform::KeyInput& key)
{
    H_CRTWexel::PostKeyEvent(MakeKeyInfo(key));
}

void H_CMainFrame::OnLButtonDown(uint32_t flags, int32_t x, int32_t y)
{
    // Nothing is clipped: with an offset of 80, a click at x 10 in the border is posted as -70.
    H_CRTWexel::PostLButtonDown(flags, x - m_iOffsetX, y - m_iOffsetY);
}

void H_CMainFrame::OnLButtonUp(uint32_t flags, int32_t x, int32_t y)
{
    H_CRTWexel::PostLButtonUp(flags, x - m_iOffsetX, y - m_iOffsetY);
}

void H_CMainFrame::OnLButtonDblClk(uint32_t flags, int32_t x, int32_t y)
{
    H_CRTWexel::PostLButtonDblClk(flags, x - m_iOffsetX, y - m_iOffsetY);
}

void H_CMainFrame::OnMouseMove(uint32_t flags, int32_t x, int32_t y)
{
    // Moves go to the application object directly, unlike the button, wheel and key events, which
    // are posted.
    m_wexel.SetMouseMove(flags, x - m_iOffsetX, y - m_iOffsetY);
}

void H_CMainFrame::OnMouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    H_CRTWexel::PostMouseWheel(flags, delta, x - m_iOffsetX, y - m_iOffsetY);
}

void H_CMainFrame::OnPaint(H_CRect rect)
{
    OffsetRect(rect, -m_iOffsetX, -m_iOffsetY);
    Paint(rect);
}

void H_CMainFrame::OnActivateApp(bool active)
{
    // Becoming active redraws every object and brings the sound back, unless the user muted it.
    m_wexel.SetRedrawAll(active ? 1 : 0);
    if (active) DrawWexel();
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    JukeBox* sounds = scene ? scene->GetSoundManager() : nullptr;
    // Without a scene, a sound manager or its sound driver there is nothing to mute, but the
    // redraw above has already been done.
    if (!sounds || !sounds->GetMiles()) return;
    if (!active)
        sounds->GetMiles()->MuteMaster();
    else if (!GetUserOptions().m_bMuteSound)
        sounds->GetMiles()->UnmuteMaster();
}

void H_CMainFrame::OnPointer(bool inWindow)
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // The second argument is false when there is no scene or the scene has no cursor of its own.
    platform::updateSystemCursor(inWindow, scene && scene->GetCursor());
}
