// The scroll bar loaded from records that the data kit's writer made (two auto-repeating arrow
// push buttons and a frame thumb), in a data-kit scene under the dummy video driver, driven
// through the scene's mouse handlers. Covered: range and activity from count and page, the track's
// layout and the thumb's place either way up, thumb drags with and without a grab offset, releases
// inside and outside, paging in the track, the arrows with their repeat, the key table, the calls
// and their notices, short payloads and copies.
#include "Source/RunTime/runtime/ScrollBar.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Scene.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tests/Source/RunTime/runtime/ScrollBarRecords.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <climits>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// The id the tests give their bar; MissingChildrenAreSkipped loads a second one under kBar + 1.
constexpr int16_t kBar = 310;

// Each test loads a bar from a record and looks it up by id. In the usual vertical layout the
// track runs from 20 to 120 and the thumb is 20 long, so its top travels 80, from 20 to 100.
// Position p of range r puts the thumb at 20 + 80 x p / r, with the fraction dropped.
class ScrollBarTest : public FrameSceneTest
{
protected:
    // A loaded bar, owned by m_owner; range 12 with count 20 and page 8 unless asked otherwise.
    H_CRTScrollBar* LoadBar(bool vertical = true, bool scrolling = true)
    {
        WexWriter writer;
        AddScrollBar(writer, vertical, kBar);
        Load(writer);
        auto* bar = dynamic_cast<H_CRTScrollBar*>(m_scene->GetScreenList().FindChild(kBar));
        // Null lets the calling test stop at its ASSERT_NE.
        if (!bar) return nullptr;
        // From here on the bar's commands land in m_owner, where Notices reads them.
        bar->SetOwner(&m_owner);
        if (scrolling)
        {
            bar->SetPage(8);
            bar->SetCount(20);
        }
        bar->TurnOn();
        return bar;
    }

    // Gives null when the child is missing or is not a push button.
    static H_CRTPushButton* Arrow(H_CRTScrollBar* bar, int16_t resId)
    {
        return dynamic_cast<H_CRTPushButton*>(bar->GetChildren().FindChild(resId));
    }
    static H_CRunTimeWexel* Thumb(H_CRTScrollBar* bar)
    {
        return bar->GetChildren().FindChild(kScrollThumbResID);
    }
    // Reads the child unchecked, so it needs a bar that has a thumb.
    static int32_t ThumbY(H_CRTScrollBar* bar) { return Thumb(bar)->GetPosition().y; }

    // The positions submitted with the bar's command since the last look.
    std::vector<intptr_t> Notices()
    {
        std::vector<intptr_t> out;
        for (const auto& [id, parameter] : m_owner.m_commands)
        {
            EXPECT_EQ(id, kScrollBarCommand);
            out.push_back(parameter);
        }
        // Emptying the list makes each look cover just the moves since the previous one.
        m_owner.m_commands.clear();
        return out;
    }

    CommandTaker m_owner;
};

// The range is the count less the page, held at 0 or more. Range 0 makes the bar inactive, which
// disables both arrows and turns the thumb off.
TEST_F(ScrollBarTest, CountAndPageSetTheRangeAndWhetherItCanScroll)
{
    H_CRTScrollBar* bar = LoadBar(true, false);
    ASSERT_NE(bar, nullptr);
    // Nothing to scroll yet: the arrows come up disabled and the thumb hidden.
    EXPECT_FALSE(bar->IsActive());
    EXPECT_FALSE(Arrow(bar, kScrollBackResID)->IsEnabled());
    EXPECT_FALSE(Arrow(bar, kScrollOnResID)->IsEnabled());
    EXPECT_FALSE(Thumb(bar)->m_bOn);
    bar->SetPage(8);
    // With a page of 8: 20 - 8 = 12, 8 - 8 = 0, 21 - 8 = 13, 3 - 8 held at 0, 9 - 8 = 1.
    // Scrollable and not scrollable alternate, so each SetCount has to switch the arrows and the
    // thumb over.
    const struct
    {
        int32_t count;
        int32_t range;
    } cases[] = {{20, 12}, {8, 0}, {21, 13}, {3, 0}, {9, 1}};
    for (const auto& c : cases)
    {
        bar->SetCount(c.count);
        const bool active = c.range != 0;
        EXPECT_EQ(bar->GetRange(), c.range) << c.count;
        EXPECT_EQ(bar->IsActive(), active) << c.count;
        EXPECT_EQ(Arrow(bar, kScrollBackResID)->IsEnabled(), active) << c.count;
        EXPECT_EQ(Arrow(bar, kScrollOnResID)->IsEnabled(), active) << c.count;
        EXPECT_EQ(Thumb(bar)->m_bOn != 0, active) << c.count;
        EXPECT_EQ(Arrow(bar, kScrollBackResID)->GetDisabledReason(), "");
    }
    // A page as large as the count leaves nothing to scroll.
    bar->SetCount(20);
    bar->SetPage(20);
    EXPECT_EQ(bar->GetRange(), 0);
    EXPECT_FALSE(bar->IsActive());
    // A range set directly replaces the one from count and page, and activates the bar although
    // the page still equals the count.
    bar->SetRange(5);
    EXPECT_EQ(bar->GetRange(), 5);
    EXPECT_TRUE(bar->IsActive());
    EXPECT_TRUE(Thumb(bar)->m_bOn);
}

// The horizontal layout is the vertical one with x and y exchanged, so both share the numbers. The
// limit is the track's end less the thumb, 120 - 20, and the travel is that limit less the track's
// start at 20.
TEST_F(ScrollBarTest, LaysItsTrackOutBetweenTheArrowsAndPutsTheThumbOnThePosition)
{
    for (bool vertical : {true, false})
    {
        H_CRTScrollBar* bar = LoadBar(vertical);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->IsVertical(), vertical);
        EXPECT_EQ(RectText(bar->GetTrackRect()), vertical ? "(0,20,20,120)" : "(20,0,120,20)");
        EXPECT_EQ(bar->GetThumbLimit(), 100);
        EXPECT_EQ(bar->GetTravel(), 80);
        EXPECT_EQ(RectText(bar->GetRect()), vertical ? "(0,0,20,140)" : "(0,0,140,20)");
        // Position 6 of 12 is half the travel, 20 + 40 = 60, and 3 is a quarter, 40. Requests of
        // 50 and -4 are clamped to 12 and 0 before the thumb is placed.
        const struct
        {
            int32_t asked, position, at;
        } cases[] = {{6, 6, 60}, {12, 12, 100}, {0, 0, 20}, {3, 3, 40}, {50, 12, 100}, {-4, 0, 20}};
        for (const auto& c : cases)
        {
            bar->SetScrollPos(c.asked);
            EXPECT_EQ(bar->GetScrollPos(), c.position) << c.asked;
            const H_CPoint thumb = Thumb(bar)->GetPosition();
            EXPECT_EQ(vertical ? thumb.y : thumb.x, c.at) << c.asked;
            EXPECT_EQ(vertical ? thumb.x : thumb.y, 0) << c.asked;
        }
        // SetScrollPos moves the bar without telling the owner, unlike ScrollTo.
        EXPECT_TRUE(Notices().empty());
        // The next pass loads a scene of its own, so this one goes first; bar is not usable after
        // this line.
        delete H_CRTWexel::GetCurrentScene();
    }
}

// The track's top is now 50 + 20 = 70. The thumb limit is a coordinate and shifts with the bar to
// 150, while the travel is a length and stays 80.
TEST_F(ScrollBarTest, MovingTheBarMovesItsTrackAndKeepsTheThumbOnThePosition)
{
    H_CRTScrollBar* bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    bar->SetScrollPos(6);
    bar->SetPosition(100, 50);
    EXPECT_EQ(RectText(bar->GetTrackRect()), "(100,70,120,170)");
    EXPECT_EQ(bar->GetThumbLimit(), 150);
    EXPECT_EQ(bar->GetTravel(), 80);
    EXPECT_EQ(Thumb(bar)->GetPosition().x, 100);
    EXPECT_EQ(ThumbY(bar), 110);
}

// During a drag the thumb follows the pointer pixel by pixel while the position takes whole steps;
// the release then puts the thumb exactly where its position belongs.
TEST_F(ScrollBarTest, DraggingTheThumbMovesThePositionAndReleaseInsideSnapsTheThumb)
{
    H_CRTScrollBar* bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    // The thumb's top, so the grab offset is 0.
    EXPECT_EQ(m_scene->LButtonDown(0, 10, 20), 1);
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_TRUE(m_scene->IsMouseCaptured());
    EXPECT_EQ(m_scene->GetMouseObject(), bar);
    // The position is (range + 1) x the distance from the track's start / travel, cut to a whole
    // number and capped at the range. At 70 that is 13 x 50 / 80 = 8.125, so 8; at 119 the result
    // would pass 12 and the cap applies.
    const struct
    {
        int32_t y, position, thumbY;
    } moves[] = {
        {60, 6, 60},    // (12 + 1) x 40 / 80
        {30, 1, 30},    // 13 x 10 / 80
        {119, 12, 100}, // past the limit: the whole travel
        {20, 0, 20},    {70, 8, 70},
    };
    std::vector<intptr_t> expected;
    for (const auto& m : moves)
    {
        EXPECT_EQ(m_scene->MouseMove(0, 10, m.y), 1) << m.y;
        EXPECT_EQ(bar->GetScrollPos(), m.position) << m.y;
        EXPECT_EQ(ThumbY(bar), m.thumbY) << m.y;
        expected.push_back(m.position);
    }
    EXPECT_EQ(Notices(), expected);
    EXPECT_EQ(m_scene->LButtonUp(0, 10, 70), 1);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    EXPECT_EQ(bar->GetScrollPos(), 8);
    // 20 + 80 x 8 / 12.
    EXPECT_EQ(ThumbY(bar), 73);
    // The release shifted the thumb from 70 to 73 but left the position alone, so there is no
    // notice.
    EXPECT_TRUE(Notices().empty());

    // Grabbed 10 pixels below its top, the thumb keeps that distance from the pointer.
    EXPECT_EQ(m_scene->LButtonDown(0, 10, 83), 1);
    EXPECT_EQ(m_scene->MouseMove(0, 10, 60), 1);
    // The thumb's top is the pointer's 60 less the grab offset of 10. The position fits the
    // pointer itself, 13 x 40 / 80 = 6; the thumb's top would give 13 x 30 / 80, which is 4.
    EXPECT_EQ(ThumbY(bar), 50);
    EXPECT_EQ(bar->GetScrollPos(), 6);
    m_scene->LButtonUp(0, 10, 60);
    EXPECT_EQ(ThumbY(bar), 60);
}

// A drag remembers the position it began with. Leaving the track goes back to it without ending
// the drag, so returning to the track resumes scrolling; a release off the track restores it and
// ends the drag.
TEST_F(ScrollBarTest, LeavingTheTrackDuringADragRestoresThePositionItStartedFrom)
{
    H_CRTScrollBar* bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    bar->SetScrollPos(3);
    ASSERT_EQ(ThumbY(bar), 40);
    ASSERT_EQ(m_scene->LButtonDown(0, 10, 40), 1);
    // 13 x 60 / 80 is 9.75, cut to 9.
    m_scene->MouseMove(0, 10, 80);
    EXPECT_EQ(bar->GetScrollPos(), 9);
    m_scene->MouseMove(0, 50, 80);
    EXPECT_EQ(bar->GetScrollPos(), 3);
    EXPECT_EQ(ThumbY(bar), 40);
    EXPECT_TRUE(bar->IsDragging());
    m_scene->MouseMove(0, 10, 60);
    EXPECT_EQ(bar->GetScrollPos(), 6);
    EXPECT_EQ(m_scene->LButtonUp(0, 50, 60), 1);
    EXPECT_EQ(bar->GetScrollPos(), 3);
    EXPECT_EQ(ThumbY(bar), 40);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    // Both returns to 3 change the position, so they are notified like the other moves.
    EXPECT_EQ(Notices(), (std::vector<intptr_t>{9, 3, 6, 3}));
}

// A press in the track moves one page towards the pressed side. A press on an arrow goes to the
// child button, whose command the bar turns into a single step.
TEST_F(ScrollBarTest, PressesInTheTrackPageAndTheArrowsStepWithAnAcceleratingRepeat)
{
    H_CRTScrollBar* bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    bar->SetScrollPos(3);
    // Below the thumb (at 40), then above it (now at 93).
    EXPECT_EQ(m_scene->LButtonDown(0, 10, 100), 1);
    // One page on is 3 + 8 = 11, which puts the thumb at 20 + 80 x 11 / 12 = 93. The press at 30
    // then lies above it and takes the page back.
    EXPECT_EQ(bar->GetScrollPos(), 11);
    EXPECT_EQ(ThumbY(bar), 93);
    EXPECT_EQ(m_scene->LButtonDown(0, 10, 30), 1);
    EXPECT_EQ(bar->GetScrollPos(), 3);
    EXPECT_EQ(Notices(), (std::vector<intptr_t>{11, 3}));
    // Outside the bar.
    EXPECT_EQ(bar->LButtonDown(0, H_CPoint{30, 60}), RT_IGNORED);

    H_CRTPushButton* on = Arrow(bar, kScrollOnResID);
    H_CRTPushButton* back = Arrow(bar, kScrollBackResID);
    for (H_CRTPushButton* arrow : {on, back})
    {
        EXPECT_EQ(arrow->GetRepeatDelay(), 5);
        EXPECT_EQ(arrow->GetRepeatCountdown(), 5);
    }
    // The arrow is pressed once the pointer is over it; the press steps once, and the repeats
    // come after waits of 5, 4, 3 and 2 pulses.
    m_scene->MouseMove(0, 10, 130);
    EXPECT_EQ(m_scene->LButtonDown(0, 10, 130), 1);
    EXPECT_EQ(bar->GetScrollPos(), 4);
    // The button is pulsed by hand. Its four waits fit into the 18 pulses, and the four repeats
    // take the position from 4 to 8.
    for (int pulse = 0; pulse < 18; ++pulse)
        on->Pulse();
    EXPECT_EQ(bar->GetScrollPos(), 8);
    m_scene->LButtonUp(0, 10, 130);
    m_scene->MouseMove(0, 10, 10);
    EXPECT_EQ(m_scene->LButtonDown(0, 10, 10), 1);
    m_scene->LButtonUp(0, 10, 10);
    EXPECT_EQ(bar->GetScrollPos(), 7);
    // One notice for the first press, four for the repeats and one for the step back; the releases
    // add none.
    EXPECT_EQ(Notices(), (std::vector<intptr_t>{4, 5, 6, 7, 8, 7}));
    // The arrows' commands do not climb further; another child's are left to go on.
    EXPECT_EQ(bar->ChildNotification_HasSubmittedCommand(on, kArrowOnCommand, 0), RT_HANDLED);
    EXPECT_EQ(bar->ChildNotification_HasSubmittedCommand(Thumb(bar), kArrowOnCommand, 0), 0);
    EXPECT_EQ(bar->ChildNotification_HasSubmittedCommand(nullptr, kArrowOnCommand, 0), 0);
    // Of the three direct calls, the arrow's alone moved the bar, from 7 to 8.
    EXPECT_EQ(bar->GetScrollPos(), 8);
}

TEST_F(ScrollBarTest, NavigationKeysMoveThePositionOnlyWithTheKeyboardFlagAndTheKeyFlags)
{
    H_CRTScrollBar* bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    // 33 and 34 move by the page of 8, 35 and 36 go to the ends, 38 and 40 move by one. Results
    // are clamped: 3 - 8 gives 0, 10 + 8 gives 12. At an end 38 and 40 are still taken though
    // nothing moves, and this vertical bar does not take 37 or 39.
    const struct
    {
        uint32_t key;
        uint32_t flags40;
        bool keyboard;
        int32_t from, to;
        bool taken;
    } cases[] = {
        {33, 0x40, true, 3, 0, true},  {34, 0x40, true, 3, 11, true},  {34, 0x40, true, 10, 12, true},
        {35, 0x40, true, 3, 12, true}, {36, 0x40, true, 7, 0, true},   {38, 0x40, true, 3, 2, true},
        {38, 0x40, true, 0, 0, true},  {40, 0x40, true, 3, 4, true},   {40, 0x40, true, 12, 12, true},
        {37, 0x40, true, 3, 3, false}, {39, 0x40, true, 3, 3, false},  {41, 0x40, true, 3, 3, false},
        {33, 0, true, 3, 3, false},    {40, 0x40, false, 3, 3, false},
    };
    for (const auto& c : cases)
    {
        bar->SetKeyboard(c.keyboard);
        // Sets the start without a notice, so the list checked below holds the key's move alone.
        bar->SetScrollPos(c.from);
        H_CKeyRecord key;
        key.m_uKey = c.key;
        key.m_uRepeat = 1;
        key.m_uFlags40 = c.flags40;
        EXPECT_EQ(bar->Char(key) == RT_HANDLED, c.taken) << c.key << " from " << c.from;
        EXPECT_EQ(bar->GetScrollPos(), c.to) << c.key << " from " << c.from;
        EXPECT_EQ(Notices(), c.to != c.from ? std::vector<intptr_t>{c.to} : std::vector<intptr_t>{}) << c.key;
    }
}

TEST_F(ScrollBarTest, OnlyScrollToAndTheUserMovesGiveNotice)
{
    H_CRTScrollBar* bar = LoadBar();
    ASSERT_NE(bar, nullptr);
    // ScrollTo gives one notice for each change: the second 5 is silent, and 40 is clamped to 12.
    bar->ScrollTo(5);
    bar->ScrollTo(5);
    bar->ScrollTo(40);
    EXPECT_EQ(Notices(), (std::vector<intptr_t>{5, 12}));
    // Called directly, StepBack moves the position without a notice, as the empty list further
    // down confirms.
    bar->StepBack();
    EXPECT_EQ(bar->GetScrollPos(), 11);
    // The quiet call stores 20 although the range is 12; the thumb is still held at its limit.
    bar->SetScrollPosQuiet(20);
    EXPECT_EQ(bar->GetScrollPos(), 20);
    EXPECT_EQ(ThumbY(bar), 100);
    bar->SetScrollPosQuiet(0);
    bar->StepBack();
    EXPECT_EQ(bar->GetScrollPos(), 0);
    EXPECT_TRUE(Notices().empty());
    // With nothing to scroll nothing moves.
    bar->SetCount(4);
    bar->ScrollTo(3);
    EXPECT_EQ(bar->GetScrollPos(), 0);
    EXPECT_TRUE(Notices().empty());
    // Nobody takes the notice: it is posted.
    bar->SetCount(20);
    bar->SetOwner(nullptr);
    // Other events may be waiting already, so the check compares with the length before the move.
    const int queued = H_CRTWexel::GetQueuedEventCount();
    bar->ScrollTo(2);
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), queued + 1);
    EXPECT_TRUE(Notices().empty());
}

// The thumb limit is the track's end less the thumb's 20, which from INT32_MIN + 5 would leave the
// range of int32_t. The travel takes off the track's start as well. Both have to stop at INT32_MIN
// instead of overflowing.
TEST_F(ScrollBarTest, ATrackAtTheEndsOfTheCoordinatesStopsThere)
{
    // The lower arrow near the smallest coordinate: its thumb limit and travel would pass it.
    WexWriter writer;
    WexHeaderFields fields;
    fields.resId = kBar;
    writer.beginScrollBar(fields, 1);
    AddArrow(writer, kScrollBackResID, 0, 0, kArrowBackCommand);
    AddArrow(writer, kScrollOnResID, 0, INT32_MIN + 5, kArrowOnCommand);
    writer.addFrame(BarChildHeader(kFrameWexID, kScrollThumbResID, 0, 20), WexFrameFields());
    writer.endGroup();
    Load(writer);
    auto* bar = dynamic_cast<H_CRTScrollBar*>(m_scene->GetScreenList().FindChild(kBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetThumbLimit(), INT32_MIN);
    EXPECT_EQ(bar->GetTravel(), INT32_MIN);
}

// Position and notices do not depend on the children, so both incomplete bars scroll to 5 and then
// 12 alike. What differs is the geometry, and with it the answer to a press.
TEST_F(ScrollBarTest, MissingChildrenAreSkipped)
{
    WexWriter writer;
    WexHeaderFields fields;
    fields.resId = kBar;
    // Only the first arrow and the thumb.
    writer.beginScrollBar(fields, 1);
    AddArrow(writer, kScrollBackResID, 0, 0, kArrowBackCommand);
    writer.addFrame(BarChildHeader(kFrameWexID, kScrollThumbResID, 0, 30), WexFrameFields());
    writer.endGroup();
    // No thumb: it counts as size 0.
    fields.resId = kBar + 1;
    writer.beginScrollBar(fields, 1);
    AddArrow(writer, kScrollBackResID, 0, 0, kArrowBackCommand);
    AddArrow(writer, kScrollOnResID, 0, 120, kArrowOnCommand);
    writer.endGroup();
    Load(writer);
    for (int16_t resId : {kBar, static_cast<int16_t>(kBar + 1)})
    {
        auto* bar = dynamic_cast<H_CRTScrollBar*>(m_scene->GetScreenList().FindChild(resId));
        ASSERT_NE(bar, nullptr) << resId;
        bar->SetOwner(&m_owner);
        bar->SetKeyboard(true);
        bar->SetPage(8);
        bar->SetCount(20);
        bar->TurnOn();
        bar->ScrollTo(5);
        H_CKeyRecord end;
        end.m_uKey = 35;
        end.m_uFlags40 = 0x40;
        EXPECT_EQ(bar->Char(end), RT_HANDLED);
        // The lone arrow is the whole bar; without a thumb a press in the track pages.
        EXPECT_EQ(bar->LButtonDown(0, H_CPoint{10, 35}), resId == kBar ? RT_IGNORED : RT_HANDLED) << resId;
        EXPECT_FALSE(bar->IsDragging());
        // No drag was begun, so the move and the release change nothing.
        bar->MouseMove(0, H_CPoint{10, 60});
        bar->LButtonUp(0, H_CPoint{10, 60});
        EXPECT_EQ(Notices(), (std::vector<intptr_t>{5, 12})) << resId;
    }
    auto* lame = dynamic_cast<H_CRTScrollBar*>(m_scene->GetScreenList().FindChild(kBar));
    // With no second arrow the thumb is not placed along a track and keeps the 30 from its record.
    EXPECT_EQ(ThumbY(lame), 30);
    auto* bare = dynamic_cast<H_CRTScrollBar*>(m_scene->GetScreenList().FindChild(kBar + 1));
    // A thumb of size 0 can go to the track's very end, 120, so the travel is the full 120 - 20.
    EXPECT_EQ(bare->GetTravel(), 100);
    EXPECT_EQ(bare->GetThumbLimit(), 120);
}

// The direction sits in the last four of 12 bytes. With 7 bytes the answer is RT_SHORT_PAYLOAD;
// with 8 or 11 just the direction is incomplete and the answer is RT_IGNORED. A bar whose
// direction was not read stays vertical, its default.
TEST_F(ScrollBarTest, AShortPayloadAnswersOne)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        int answer;
        bool vertical;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RT_SUCCESS, false},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, RT_SUCCESS, true},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RT_IGNORED, true},
        {{0, 0, 0, 0, 0, 0, 0, 0}, RT_IGNORED, true},
        {{0, 0, 0, 0, 0, 0, 0}, RT_SHORT_PAYLOAD, true},
    };
    for (const auto& c : cases)
    {
        platform::MemFile file(c.bytes);
        H_CRTScrollBar bar;
        EXPECT_EQ(bar.LoadData(&file), c.answer) << c.bytes.size();
        EXPECT_EQ(bar.IsVertical(), c.vertical) << c.bytes.size();
    }
}

// The clone takes over direction, keyboard flag, arrows and layout, but not the range: it is
// inactive until it gets its own. The bar is horizontal because a new one is vertical, which would
// hide a lost direction.
TEST_F(ScrollBarTest, ACopyKeepsItsDirectionAndItsArrowsAndMutingSilencesOnlyTheRepeat)
{
    H_CRTScrollBar* bar = LoadBar(false);
    ASSERT_NE(bar, nullptr);
    bar->SetKeyboard(true);
    // The clone is owned by the test, not by the scene, and is freed when the test body ends.
    std::unique_ptr<H_CRunTimeWexel> copy(bar->Clone());
    auto* clone = dynamic_cast<H_CRTScrollBar*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->IsVertical());
    EXPECT_TRUE(clone->HasKeyboard());
    EXPECT_EQ(RectText(clone->GetTrackRect()), "(20,0,120,20)");
    EXPECT_EQ(clone->GetTravel(), 80);
    EXPECT_EQ(clone->GetRange(), 0);
    EXPECT_FALSE(clone->IsActive());
    ASSERT_NE(Arrow(clone, kScrollOnResID), nullptr);
    EXPECT_EQ(Arrow(clone, kScrollOnResID)->GetRepeatDelay(), 5);

    for (int16_t resId : {kScrollBackResID, kScrollOnResID})
        EXPECT_EQ(Arrow(bar, resId)->GetSound(kButtonSoundRepeat), kArrowRepeatSound);
    // Muting puts -1 in the repeat slot of both arrows and leaves the click slot as loaded.
    bar->MuteArrowSounds();
    for (int16_t resId : {kScrollBackResID, kScrollOnResID})
    {
        EXPECT_EQ(Arrow(bar, resId)->GetSound(kButtonSoundRepeat), -1);
        EXPECT_EQ(Arrow(bar, resId)->GetSound(kButtonSoundClick), kArrowClickSound);
    }
}

} // namespace
