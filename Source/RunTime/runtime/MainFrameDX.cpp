// The display-device frame: the colour depth, the full-screen set-up, the dirty-rectangle walk and
// the once-a-second drawing rate.
#include "Source/RunTime/runtime/MainFrameDX.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/addraw/DDraw.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/TimeSource.h"

#include <vector>

namespace
{
// A paint error is logged again only this many game ticks after the last one.
constexpr uint32_t kPaintErrorTicks = 25;
} // namespace

H_CMainFrameDX::H_CMainFrameDX()
{
    // The first report comes once the calendar second has changed, with the frames since now.
    m_iLastReportSecond = CurrentTime();
    m_uLastReportTick = GetTimeSource().GetGameTime();
}

H_CMainFrameDX::~H_CMainFrameDX() = default;

int H_CMainFrameDX::PreCreateWindow(H_CCreateParams& params)
{
    return H_CMainFrame::PreCreateWindow(params);
}

int H_CMainFrameDX::OnCreate()
{
    // This InitDisplay answers 0 for success, where the base's answers TRUE.
    if (m_bSetupFailed || InitDisplay() != 0) return -1;
    return StartTimer() ? 0 : -1;
}

int H_CMainFrameDX::InitDisplay()
{
    m_bUsesDirectDraw = m_wexel.GetDirectDrawFlag() ? 1 : 0;
    if (!m_bUsesDirectDraw) return InitDebugDraw() ? 0 : 1;

    int32_t depth = GetGame().m_iVideoDepth;
    // The other depth is taken without asking again.
    if (!m_display.IsBitDepthAvailable(&m_window, static_cast<uint32_t>(depth)))
        depth = depth == 24 ? 32 : 24;
    if (depth < 8) return -1;
    int result =
        m_display.InitDDraw(H_CPoint{kFrameWidth, kFrameHeight}, &m_window, static_cast<uint32_t>(depth));
    if (result == 0 && m_display.GetDDraw())
        m_iDisplayDepth = static_cast<int32_t>(m_display.GetDDraw()->GetBitDepth());
    return result;
}

int H_CMainFrameDX::Paint(H_CRect rect)
{
    if (!m_bUsesDirectDraw) return H_CMainFrame::Paint(rect);
    if (IsRectEmpty(rect)) return 0;
    try
    {
        return m_display.Blt(&m_wexel, rect) ? 1 : 0;
    }
    catch (...)
    {
        if (theCrashLogger)
            theCrashLogger->log(
                LOG_ERROR,
                "H_CMainFrameDX::Paint threw an exception while calling Blt\t Paint Rect (%d, %d) "
                "(%d, %d)\t",
                rect.left, rect.top, rect.right, rect.bottom);
        return 0;
    }
}

int H_CMainFrameDX::DrawWexel()
{
    if (m_bInWalk)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Recursed into H_CMainFrameDX::DrawWexel");
        return 0;
    }
    m_bInWalk = true;
    struct GuardClear
    {
        bool& guard;
        ~GuardClear() { guard = false; }
    } clear{m_bInWalk};

    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    if (!m_bRunWexel || !scene) return 0;

    std::vector<H_CDirtyRect>* list = scene->GetDirtyRectList();
    const size_t count = list->size();
    size_t walked = 0;
    int result = 0;
    // By index and by copy: a paint may register rectangles, which moves the entries.
    for (; walked < list->size(); ++walked)
    {
        H_CRect rect = (*list)[walked].m_rect;
        result = Paint(rect);
        if (result) continue;
        uint32_t tick = GetTimeSource().GetGameTime();
        if (!m_bPaintErrorLogged || tick - m_uLastPaintErrorTick > kPaintErrorTicks)
        {
            m_bPaintErrorLogged = true;
            m_uLastPaintErrorTick = tick;
            if (theLogger)
                theLogger->log(LOG_ERROR,
                               "H_CMainFrameDX::DrawWexel got error from Paint drawing rect (%d,%d),(%d,%d)",
                               rect.left, rect.top, rect.right, rect.bottom);
        }
    }
    if (walked != count || list->size() != count)
        if (theLogger)
            theLogger->log(LOG_ERROR, "Dirty rect list modified during H_CMainFrameDX::DrawWexel!!!");
    list->clear();

    ++m_iFramesSinceReport;
    int32_t second = CurrentTime();
    if (second != m_iLastReportSecond)
    {
        uint32_t tick = GetTimeSource().GetGameTime();
        scene->SetFrameRate(static_cast<uint32_t>(m_iFramesSinceReport), tick - m_uLastReportTick);
        m_uLastReportTick = tick;
        m_iFramesSinceReport = 0;
        m_iLastReportSecond = second;
    }
    return result;
}

int H_CMainFrameDX::InitSound(H_CRTScene* scene)
{
    if (scene) scene->CreateSoundManager();
    return 1;
}
