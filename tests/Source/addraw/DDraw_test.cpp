// The device wrapper on a real presenter under SDL's dummy driver: the depth fallback, the mode
// list's cap and re-enumeration over mode sources of the test's, lost surfaces (a test device's
// answer, and a real render reset of the presenter), the busy path that only a test device can
// reach, and the foreground that exists only with hardware transparency.
#include "Source/addraw/DDraw.h"

#include "Source/addraw/DisplaySwitches.h"
#include "Source/addraw/SurfaceStruct.h"
#include "platform/Cursor.h"
#include "platform/Presenter.h"
#include "tests/Source/addraw/DisplayWindowTest.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = kWindowWidth;
constexpr int kHeight = kWindowHeight;

// Offers the given depths and takes only the accepted ones; remembers what was asked.
class ScriptedModes : public H_CDDrawModeSource
{
public:
    int32_t EnumModes(const std::function<bool(uint32_t bitCount)>& mode) override
    {
        ++m_enumerations;
        for (uint32_t depth : m_offered)
        {
            // Counted before the callback runs, so a depth at which the callback stops the
            // enumeration is included.
            ++m_handedOut;
            if (!mode(depth)) break;
        }
        return DD_OK;
    }
    int32_t SetMode(int32_t, int32_t, uint32_t bitCount) override
    {
        // Noted before the answer is chosen, so refused depths appear too, in the order in which
        // they were asked for. Width and height play no part in the answer.
        m_tried.push_back(bitCount);
        return m_accepted.count(bitCount) ? DD_OK : DDERR_UNSUPPORTEDMODE;
    }

    // Used by EnumModes alone, while SetMode looks only at m_accepted. The two need not agree: the
    // fallback test fills just the accepted set.
    std::vector<uint32_t> m_offered;
    std::set<uint32_t> m_accepted;
    std::vector<uint32_t> m_tried;
    int m_enumerations = 0;
    int m_handedOut = 0;
};

// Answers scripted results for one call on one surface, then lets every call run; journals all.
class ScriptedDevice : public H_CDDrawTestDevice
{
public:
    int32_t Answer(H_CDDrawCall call, const char* surfaceName) override
    {
        std::string what = DeviceCallText(call, surfaceName);
        m_journal.push_back(what);
        // Indexing the map makes an empty queue for a call without a script, and that falls
        // through to DD_OK.
        auto& queue = m_answers[what];
        if (queue.empty()) return DD_OK;
        // Each scripted result is used once, in order. With one entry the first call fails and a
        // repeat of it succeeds, which is what the lost-surface test needs for its second lock.
        int32_t answer = queue.front();
        queue.pop_front();
        return answer;
    }

    // Keyed by call and surface, such as "Lock:m_pDDSBackground", the same text that goes into the
    // journal.
    std::map<std::string, std::deque<int32_t>> m_answers;
    std::vector<std::string> m_journal;
};

class DDrawTest : public DisplayWindowTest
{
protected:
    // A wrapper at 32 bits with its surfaces, on the test's sources.
    void SetUpSurfaces(H_CDDraw& ddraw)
    {
        // The order matters: the surfaces need the DirectDraw object and an accepted cooperative
        // level. A failed assertion here ends only this helper; the calling test goes on.
        ASSERT_EQ(ddraw.CreateDirectDraw(), 0);
        ASSERT_TRUE(ddraw.SetCooperativeLevel(&m_window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
        ASSERT_TRUE(ddraw.SetDisplayMode(kWidth, kHeight, 32, true));
        ASSERT_TRUE(ddraw.CreateBltSurfaces(kWidth, kHeight, m_surface));
    }

    // CreateBltSurfaces fills in its format and clip, and locking and unlocking set and clear its
    // pixel pointers.
    H_CSurfaceStruct m_surface;
};

struct FallbackCase
{
    uint32_t start;
    bool fallback;
    std::set<uint32_t> accepted;
    std::vector<uint32_t> tried;
    bool result;
    // What GetBitDepth answers afterwards: the depth that was accepted, or 0 when all were
    // refused.
    uint32_t depthInForce;
};

TEST_F(DDrawTest, DisplayModeFallsBackOverTheDepths)
{
    // The fallback climbs from 8 over 16 and 24 to 32. A start at 32 goes down to 24 and then
    // tries 32 once more, while 15 has no next depth and stops at once. With the fallback off,
    // only the start is tried, even if another depth would be accepted.
    const FallbackCase cases[] = {
        {32, true, {}, {32, 24, 32}, false, 0},     {15, true, {}, {15}, false, 0},
        {8, true, {}, {8, 16, 24, 32}, false, 0},   {24, true, {}, {24, 32}, false, 0},
        {8, true, {24, 32}, {8, 16, 24}, true, 24}, {32, false, {24}, {32}, false, 0},
    };
    for (const FallbackCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " fallback " << c.fallback);
        m_log->clear();
        ScriptedModes modes;
        modes.m_accepted = c.accepted;
        H_CDDraw ddraw(&modes);
        ASSERT_EQ(ddraw.CreateDirectDraw(), 0);
        EXPECT_EQ(ddraw.SetDisplayMode(kWidth, kHeight, c.start, c.fallback), c.result);
        EXPECT_EQ(modes.m_tried, c.tried);
        EXPECT_EQ(ddraw.GetBitDepth(), c.depthInForce);
        // Every attempt except an accepted one leaves a line in the log. The start at 8 that lands
        // on 24 tried three depths, so two lines are expected.
        size_t refused = c.tried.size() - (c.result ? 1 : 0);
        // The text contains the window's size, so this line has to change along with kWindowWidth
        // or kWindowHeight.
        EXPECT_EQ(m_log->count("In H_CDDraw::SetDisplayMode - call failed for 64, 48, "), (int)refused);
    }

    // Ours takes 24 and 32 only, so a start at 16 lands on 24.
    H_CDDraw ours;
    ASSERT_EQ(ours.CreateDirectDraw(), 0);
    EXPECT_TRUE(ours.SetDisplayMode(kWidth, kHeight, 16, true));
    EXPECT_EQ(ours.GetBitDepth(), 24u);
    EXPECT_TRUE(ours.SetDisplayMode(kWidth, kHeight, 32, false));
    EXPECT_EQ(ours.GetBitDepth(), 32u);
}

TEST_F(DDrawTest, ModeListKeepsTheFirstHundredAndEnumeratesAgainWhileEmpty)
{
    ScriptedModes many;
    for (uint32_t i = 0; i < 150; ++i)
        many.m_offered.push_back(1000 + i);
    H_CDDraw ddraw(&many);
    ASSERT_EQ(ddraw.CreateDirectDraw(), 0);
    EXPECT_TRUE(ddraw.EnumDisplayModes(&m_window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
    EXPECT_EQ(many.m_handedOut, 150); // the enumeration went on past the cap
    ASSERT_EQ(ddraw.GetModeCount(), kDDrawMaxModes);
    // The depths offered are 1000 to 1149 and the list keeps the first hundred, so index 99 holds
    // 1099. 1100 was offered too but came after the cap, hence the two different answers below.
    EXPECT_EQ(ddraw.GetModes()[99], 1099u);
    EXPECT_TRUE(ddraw.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 1099));
    EXPECT_FALSE(ddraw.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 1100));
    // Both questions above were answered from the stored list, without a new enumeration.
    EXPECT_EQ(many.m_enumerations, 1);

    ScriptedModes none;
    H_CDDraw empty(&none);
    ASSERT_EQ(empty.CreateDirectDraw(), 0);
    EXPECT_FALSE(empty.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 24));
    EXPECT_FALSE(empty.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 24));
    // An empty list is not taken as a result to keep: each of the two questions enumerates again.
    EXPECT_EQ(none.m_enumerations, 2);

    H_CDDraw ours;
    ASSERT_EQ(ours.CreateDirectDraw(), 0);
    EXPECT_TRUE(ours.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 24));
    EXPECT_TRUE(ours.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 32));
    EXPECT_FALSE(ours.IsBitDepthAvailable(&m_window, DDSCL_FULLSCREEN, 16));

    // Without a window nothing is listed.
    H_CDDraw noWindow;
    ASSERT_EQ(noWindow.CreateDirectDraw(), 0);
    EXPECT_FALSE(noWindow.EnumDisplayModes(nullptr, DDSCL_FULLSCREEN));
    EXPECT_EQ(noWindow.GetModeCount(), 0);
}

TEST_F(DDrawTest, LostSurfaceWhoseRestoreSucceedsCountsAsDone)
{
    ScriptedDevice device;
    H_CDDraw ddraw(nullptr, &device);
    SetUpSurfaces(ddraw);

    // A lock that reports a lost surface is restored and locked again.
    device.m_answers["Lock:m_pDDSBackground"] = {DDERR_SURFACELOST};
    // The journal already holds the calls made while the surfaces were created; the comparison
    // below wants only those of the lock.
    device.m_journal.clear();
    ASSERT_TRUE(ddraw.LockOffScreen(m_surface));
    EXPECT_EQ(device.m_journal, (std::vector<std::string>{"Lock:m_pDDSBackground", "Restore:m_pDDSBackground",
                                                          "Lock:m_pDDSBackground"}));
    ASSERT_NE(m_surface.m_pBackground, nullptr);
    EXPECT_EQ(m_surface.m_pTarget, m_surface.m_pBackground);
    // Writes the whole picture as one run of 32-bit pixels, which is right only while a row takes
    // exactly kWidth * 4 bytes.
    for (int i = 0; i < kWidth * kHeight; ++i)
        reinterpret_cast<uint32_t*>(m_surface.m_pBackground)[i] = 0x00336699;
    ASSERT_TRUE(ddraw.UnlockOffScreenSurface(m_surface));
    EXPECT_EQ(m_surface.m_pBackground, nullptr);

    // A real device reset: the blit of one pixel reports the loss, the restore uploads the whole
    // background, and the frame counts as presented.
    m_window.forceDeviceReset();
    EXPECT_TRUE(ddraw.BltFast(H_CRect{0, 0, 1, 1}));
    EXPECT_EQ(m_window.resetCount(), 1);
    platform::PresentedPixels shown;
    ASSERT_TRUE(m_window.readPresented(&shown));
    EXPECT_EQ(shown.at(0, 0), 0x00336699u);
    // The far corner lies outside the one-pixel rectangle, so its colour shows that the restore
    // sent the whole background and not just the part asked for.
    EXPECT_EQ(shown.at(kWidth - 1, kHeight - 1), 0x00336699u);
}

TEST_F(DDrawTest, BlitResultsAfterLoss)
{
    struct Case
    {
        int32_t blit;
        int32_t restore;
        // Decides whether a failed restore matters: with 1 the blit fails and a line is logged,
        // with 0 the same failure counts as done and the log stays empty.
        uint32_t redrawAll;
        bool done;
        // The log line expected, or null when the log must stay empty.
        const char* line;
    };
    const Case cases[] = {
        {DD_OK, DD_OK, 1, true, nullptr},
        {DDERR_SURFACELOST, DD_OK, 1, true, nullptr},
        {DDERR_SURFACELOST, DDERR_GENERIC, 1, false,
         "In H_CDDraw::CheckBltErrors - m_pDDSPrimary->Restore call failed "},
        {DDERR_SURFACELOST, DDERR_GENERIC, 0, true, nullptr},
        {DDERR_INVALIDRECT, DD_OK, 1, false,
         "In H_CDDraw::CheckBltErrors - m_pDDSPrimary->Blt or BltFast call failed "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "blit " << c.blit << " restore " << c.restore << " redraw " << c.redrawAll);
        ScriptedDevice device;
        H_CDDraw ddraw(nullptr, &device);
        SetUpSurfaces(ddraw);
        m_scene->SetRedrawAll(c.redrawAll);
        device.m_answers["Blt:m_pDDSPrimary"] = {c.blit};
        // Taken only when the blit reports a lost surface; in the other cases the answer stays in
        // the queue unused.
        device.m_answers["Restore:m_pDDSPrimary"] = {c.restore};
        // Drops what creating the surfaces may have logged, because some cases require an empty
        // log.
        m_log->clear();
        EXPECT_EQ(ddraw.BltFast(H_CRect{0, 0, 8, 8}), c.done);
        if (c.line)
        {
            EXPECT_EQ(m_log->count(c.line), 1);
            EXPECT_TRUE(m_log->contains(", File ")); // the description line that follows
        }
        else
            EXPECT_TRUE(m_log->lines().empty());
    }
}

TEST_F(DDrawTest, BusySurfacePostsTheSkipCommandAndHidesTheCursor)
{
    ScriptedDevice device;
    H_CDDraw ddraw(nullptr, &device);
    SetUpSurfaces(ddraw);
    auto* listener = new TestWexel(&m_journal, "listener");
    m_scene->AddObject(listener);
    // Shown first, so that finding it hidden later is the work of the failed lock.
    platform::showSystemCursor(true);

    device.m_answers["Lock:m_pDDSBackground"] = {DDERR_SURFACEBUSY};
    device.m_journal.clear();
    EXPECT_FALSE(ddraw.LockOffScreen(m_surface));
    // A busy surface is unlocked and the frame given up: no restore and no second try at the lock,
    // unlike a lost surface.
    EXPECT_EQ(device.m_journal,
              (std::vector<std::string>{"Lock:m_pDDSBackground", "Unlock:m_pDDSBackground"}));
    EXPECT_EQ(m_surface.m_pBackground, nullptr);
    EXPECT_FALSE(platform::isSystemCursorShown());
    EXPECT_FALSE(m_log->contains("Lock call failed"));

    // The command is only queued by the lock. The listener receives it when Pulse runs the queue,
    // and the journal then shows command 16395 with the argument 0.
    ASSERT_EQ(H_CRTWexel::GetQueuedEventCount(), 1);
    m_app->Pulse(false);
    EXPECT_EQ(m_journal, (ToolkitJournal{"listener:OnCommand:16395:0"}));
    // Taken out of the scene before it is deleted, so that the scene keeps no pointer to a freed
    // object.
    m_scene->RemoveObject(listener);
    delete listener;

    // Any other failure is logged and gives up the frame.
    device.m_answers["Lock:m_pDDSBackground"] = {DDERR_GENERIC};
    EXPECT_FALSE(ddraw.LockOffScreen(m_surface));
    EXPECT_EQ(m_log->count("In H_CDDraw::LockOffScreenSurface - pDDSOffScreen->Lock call failed "), 1);
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
}

TEST_F(DDrawTest, ForegroundOnlyWithHardwareTransparency)
{
    for (int32_t transparent : {0, 1})
    {
        SCOPED_TRACE(transparent);
        // Has to be set before the surfaces are created, since it decides whether a foreground
        // exists at all.
        UseHardwareTransparentBlt = transparent;
        H_CDDraw ddraw;
        // The member is shared by both rounds, so what the first round left in it is cleared here.
        m_surface = H_CSurfaceStruct{};
        uint8_t marker = 0;
        // A known address to recognise later. Without transparency it must come through creation,
        // lock and unlock unchanged; with transparency the lock replaces it and the unlock sets it
        // to null.
        m_surface.m_pForeground = &marker;
        SetUpSurfaces(ddraw);
        EXPECT_EQ(ddraw.GetForeground() != nullptr, transparent != 0);
        EXPECT_EQ(m_surface.m_iBytesPerPixel, 4);
        EXPECT_EQ(m_surface.m_iPitch, kWidth * 4);
        EXPECT_EQ(m_surface.m_rcClip.right, kWidth);
        EXPECT_EQ(m_surface.m_rcClip.bottom, kHeight);

        ASSERT_TRUE(ddraw.LockOffScreen(m_surface));
        EXPECT_TRUE(ddraw.GetBackground()->IsLocked());
        if (transparent)
        {
            EXPECT_TRUE(ddraw.GetForeground()->IsLocked());
            EXPECT_NE(m_surface.m_pForeground, &marker);
            EXPECT_NE(m_surface.m_pForeground, m_surface.m_pBackground);
        }
        else
            EXPECT_EQ(m_surface.m_pForeground, &marker);
        ASSERT_TRUE(ddraw.UnlockOffScreenSurface(m_surface));
        EXPECT_EQ(m_surface.m_pForeground, transparent ? nullptr : &marker);
        // This blit takes its pixels from the foreground, so it can succeed only in the round that
        // has one.
        EXPECT_EQ(ddraw.TransOffscreenBltFast(H_CRect{0, 0, 4, 4}), transparent != 0);
    }
}

TEST_F(DDrawTest, CallsWithoutTheirObjectsAreRefused)
{
    H_CDDraw ddraw;
    EXPECT_FALSE(ddraw.SetDisplayMode(kWidth, kHeight, 32, true));
    EXPECT_FALSE(ddraw.EnumDisplayModes(&m_window, DDSCL_FULLSCREEN));
    EXPECT_FALSE(ddraw.CreateBltSurfaces(kWidth, kHeight, m_surface));
    EXPECT_FALSE(ddraw.LockOffScreen(m_surface));
    EXPECT_FALSE(ddraw.BltFast(H_CRect{0, 0, 1, 1}));
    // One line for each of the five calls above, in the same order. The last two are logged by the
    // validity checks that LockOffScreen and BltFast go through, not by those methods themselves.
    for (const char* line : {"In H_CDDraw::SetDisplayMode - m_pDirectDraw == NULL",
                             "In H_CDDraw::EnumDisplayModes - m_pDirectDraw == NULL",
                             "In H_CDDraw::CreateBltSurfaces - m_pDirectDraw == NULL",
                             "In H_CDDraw::IsOffScreenValid - pDDSOffScreen == NULL",
                             "In H_CDDraw::IsPrimaryValid - m_pDDSPrimary == NULL"})
        EXPECT_EQ(m_log->count(line), 1) << line;

    // A window that was never opened refuses the cooperative level, and the surfaces need one.
    platform::Presenter closed;
    ASSERT_EQ(ddraw.CreateDirectDraw(), 0);
    EXPECT_FALSE(ddraw.SetCooperativeLevel(&closed, DDSCL_NORMAL));
    // The DirectDraw object exists now, so the call gets further than the first time and fails at
    // the primary surface, with a different line in the log.
    EXPECT_FALSE(ddraw.CreateBltSurfaces(kWidth, kHeight, m_surface));
    EXPECT_EQ(m_log->count("In H_CDDraw::SetCooperativeLevel - call failed "), 1);
    EXPECT_EQ(m_log->count("In H_CDDraw::CreatePrimarySurface - CreateSurface call failed "), 1);
}

} // namespace
