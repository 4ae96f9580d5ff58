// The option group loaded from records that the data kit's writer made, and the slider made at run
// time the way the screens make theirs: a loaded container with a scroll-bar child replaced by a
// slider. Both in a data-kit scene under the dummy video driver. Covered: the row rectangles and
// the held row count, opening and closing, the pointer's highlight, choosing a row, short
// payloads, copies; the slider's value under a click either way up, its scroll bar's moves as
// values, what it swallows, sliders with nothing to choose, and its tool-tip.
#include "Source/RunTime/runtime/OptionGroup.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tests/Source/RunTime/runtime/ScrollBarRecords.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

constexpr int16_t kGroup = 400;
// Row i's highlight is the child numbered kBase + i, so a group of three rows has highlights 330,
// 331 and 332.
constexpr int32_t kBase = 330;
constexpr int16_t kScreen = 500;
constexpr int16_t kSliderBox = 600;
constexpr int16_t kFlatBox = 601;
constexpr int16_t kOtherChild = 610;

using Commands = std::vector<std::pair<uint32_t, intptr_t>>;

// A group at (10, 10) of 100 x 20 whose rows start at (10, 30): rows (10, 30) to (110, 50),
// (10, 51) to (110, 71), (10, 72) to (110, 92). With the pop-up child 319 beneath them, 100 x 90.
void AddRadioGroup(WexWriter& writer, int16_t resId, int32_t rowCount, int highlights, bool popup)
{
    WexHeaderFields fields;
    fields.resId = resId;
    fields.x = 10;
    fields.y = 10;
    fields.width = 100;
    fields.height = 20;
    fields.label = "group";
    // The frames added between here and endGroup become the group's children. The row count goes
    // into the record as given and need not match the number of highlights.
    writer.beginRadioGroup(fields, rowCount, kBase);
    // The pop-up reaches from y 30 to 10 + 20 + 90 = 120 in the scene, and that takes the group's
    // rectangle down to 120 as well.
    if (popup) writer.addFrame(FrameHeader(kRadioExtraResID, 0, 20, 100, 90), WexFrameFields());
    for (int i = 0; i < highlights; ++i)
    {
        // A step of 21 for rows 20 high leaves one pixel between neighbours: row 1 starts at 10 +
        // 20 + 21 = 51, while row 0 ends at 50.
        WexHeaderFields row = FrameHeader(static_cast<int16_t>(kBase + i), 0, 20 + 21 * i, 100, 20);
        row.depth = 1;
        writer.addFrame(row, WexFrameFields());
    }
    writer.endGroup();
}

class RadioGroupTest : public FrameSceneTest
{
protected:
    H_CRTRadioGroup* Group(int16_t resId = kGroup)
    {
        return dynamic_cast<H_CRTRadioGroup*>(m_scene->GetScreenList().FindChild(resId));
    }
    // Builds the complete case: three rows, three highlights and the pop-up. The owner must be set
    // for the chosen command to land in m_owner, and the group must be on, because one that is off
    // ignores the open command.
    H_CRTRadioGroup* LoadGroup()
    {
        WexWriter writer;
        AddRadioGroup(writer, kGroup, 3, 3, true);
        Load(writer);
        H_CRTRadioGroup* group = Group();
        // A fatal gtest assertion cannot be used in a function that returns a value, so a missing
        // group goes back as null for the caller's ASSERT_NE.
        if (!group) return nullptr;
        group->SetOwner(&m_owner);
        group->TurnOn();
        return group;
    }
    // Which rows show their highlight, as a string of 0 and 1.
    static std::string Lit(H_CRTRadioGroup* group)
    {
        std::string lit;
        // The found child is used without a check, so the group must hold all three highlights, as
        // LoadGroup's does.
        for (int i = 0; i < 3; ++i)
            lit += group->GetChildren().FindChild(static_cast<int16_t>(kBase + i))->m_bOn ? '1' : '0';
        return lit;
    }

    CommandTaker m_owner;
};

// The count field is held to 0 to 10: 12 reads back as 10 and -5 as 0. Every row's rectangle is
// worked out from the first highlight, so one highlight is enough for ten rows. Row 9 starts at 30
// + 9 x 21 = 219 and ends at 239.
TEST_F(RadioGroupTest, RowsLieUnderTheFirstHighlightAndTheRowCountIsHeld)
{
    const struct
    {
        int16_t resId;
        // The count as written in the record; rows below is the count the loaded group has to
        // report.
        int32_t field;
        int highlights;
        int32_t rows;
        // Null marks a group without row rectangles, for which row 0 must come back empty.
        const char* lastRow;
    } cases[] = {
        {400, 3, 3, 3, "(10,72,110,92)"}, {401, 12, 1, 10, "(10,219,110,239)"},
        {402, -5, 1, 0, nullptr},         {403, 10, 1, 10, "(10,219,110,239)"},
        {404, 3, 0, 3, nullptr}, // no first highlight: no rows to hit
    };
    // All five groups go into one file under the ids 400 to 404, so a single load serves every
    // case.
    WexWriter writer;
    for (const auto& c : cases)
        AddRadioGroup(writer, c.resId, c.field, c.highlights, false);
    Load(writer);
    for (const auto& c : cases)
    {
        H_CRTRadioGroup* group = Group(c.resId);
        ASSERT_NE(group, nullptr) << c.resId;
        EXPECT_EQ(group->GetRowCount(), c.rows) << c.resId;
        EXPECT_EQ(group->GetChildIdBase(), kBase) << c.resId;
        if (c.lastRow)
        {
            EXPECT_EQ(RectText(group->GetRowRect(0)), "(10,30,110,50)") << c.resId;
            EXPECT_EQ(RectText(group->GetRowRect(c.rows - 1)), c.lastRow) << c.resId;
        }
        else
            EXPECT_EQ(RectText(group->GetRowRect(0)), "(0,0,0,0)") << c.resId;
    }
    // Without the pop-up child the open group's rectangle takes in the selected row's highlight.
    H_CRTRadioGroup* group = Group(400);
    group->TurnOn();
    EXPECT_EQ(RectText(group->GetRect()), "(10,10,110,30)");
    // Opening lights row 0's highlight at (10, 30) to (110, 50), which moves the bottom of the
    // rectangle from 30 to 50.
    group->OnCommand(kRadioOpenCommand, 0);
    EXPECT_EQ(RectText(group->GetRect()), "(10,10,110,50)");
}

// The same command opens a closed group and closes an open one. While open, the selected row's
// highlight is on; closing puts it out but keeps the selection.
TEST_F(RadioGroupTest, TheOpenCommandOpensAndClosesLeavingTheSelection)
{
    H_CRTRadioGroup* group = LoadGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsOpen());
    EXPECT_EQ(Lit(group), "000");
    // The pop-up counts towards the rectangle even while the group is closed, hence the bottom at
    // 120 instead of 30.
    EXPECT_EQ(RectText(group->GetRect()), "(10,10,110,120)");
    EXPECT_EQ(group->OnCommand(kRadioOpenCommand, 0), RT_HANDLED);
    EXPECT_TRUE(group->IsOpen());
    EXPECT_EQ(Lit(group), "100");
    EXPECT_EQ(group->OnCommand(kRadioOpenCommand, 0), RT_HANDLED);
    EXPECT_FALSE(group->IsOpen());
    EXPECT_EQ(Lit(group), "000");
    EXPECT_EQ(group->GetSelected(), 0);
    // The group sends this command to its owner but does not take it itself, even while it is on.
    EXPECT_EQ(group->OnCommand(kRadioChosenCommand, 0), RT_IGNORED);
    group->TurnOff();
    EXPECT_EQ(group->OnCommand(kRadioOpenCommand, 0), RT_IGNORED);
    EXPECT_FALSE(group->IsOpen());
}

TEST_F(RadioGroupTest, ThePointerHighlightsARowAndAReleaseOnOneChoosesIt)
{
    H_CRTRadioGroup* group = LoadGroup();
    ASSERT_NE(group, nullptr);
    // Closed, the rows take nothing.
    EXPECT_EQ(group->MouseMove(0, H_CPoint{50, 80}), RT_HANDLED);
    // The point is inside the group's rectangle, so the release is taken, yet the selection stays
    // at 0 because the group is closed.
    EXPECT_EQ(group->LButtonUp(0, H_CPoint{50, 80}), RT_HANDLED);
    EXPECT_EQ(group->GetSelected(), 0);
    group->OnCommand(kRadioOpenCommand, 0);
    // y 80 falls into row 2, which covers 72 to 92, and moving there is enough to select it.
    EXPECT_EQ(group->MouseMove(0, H_CPoint{50, 80}), RT_HANDLED);
    EXPECT_EQ(group->GetSelected(), 2);
    EXPECT_EQ(Lit(group), "001");
    // The pixel between two rows is in neither.
    group->MouseMove(0, H_CPoint{50, 50});
    // Row 0 ends before y 50 and row 1 starts at 51. A move that hits no row leaves the last
    // selection as it was.
    EXPECT_EQ(group->GetSelected(), 2);
    // Below the third row: inside the group, on no row.
    EXPECT_EQ(group->LButtonUp(0, H_CPoint{50, 100}), RT_HANDLED);
    // y 100 is past row 2's end at 92 but above the rectangle's bottom at 120, so the release is
    // taken without closing the group.
    EXPECT_TRUE(group->IsOpen());
    EXPECT_EQ(group->GetSelected(), 2);
    // y 130 and x 200 are both outside (10, 10) to (110, 120), so the events are left for others.
    EXPECT_EQ(group->LButtonUp(0, H_CPoint{50, 130}), RT_IGNORED);
    EXPECT_EQ(group->MouseMove(0, H_CPoint{200, 60}), RT_IGNORED);
    EXPECT_TRUE(m_owner.m_commands.empty());
    // No move over row 1 came before this. The release selects the row itself, closes the group
    // and then tells the owner.
    EXPECT_EQ(group->LButtonUp(0, H_CPoint{50, 60}), RT_HANDLED);
    EXPECT_EQ(group->GetSelected(), 1);
    EXPECT_FALSE(group->IsOpen());
    EXPECT_EQ(Lit(group), "000");
    // The command carries 0 and not the chosen row, so an owner has to ask GetSelected for it.
    EXPECT_EQ(m_owner.m_commands, (Commands{{kRadioChosenCommand, 0}}));
}

TEST_F(RadioGroupTest, AShortPayloadAnswersSevenAndACopyKeepsTheRows)
{
    std::vector<uint8_t> full(kRadioGroupPayloadSize, 0);
    full[8] = 3;
    // Any length below the full payload has to answer RT_SHORT_PAYLOAD, whether one byte is
    // missing or just five are left.
    for (size_t size : {full.size(), full.size() - 1, full.size() - 4, size_t{8}, size_t{5}})
    {
        platform::MemFile file(
            std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)));
        // A new group for each length, so nothing read in an earlier round can hide a short one.
        H_CRTRadioGroup group;
        EXPECT_EQ(group.LoadData(&file), size == full.size() ? RT_SUCCESS : RT_SHORT_PAYLOAD) << size;
    }

    H_CRTRadioGroup* group = LoadGroup();
    ASSERT_NE(group, nullptr);
    // The original is open when it is copied, which shows that the copy starts closed and does not
    // take over the open state.
    group->OnCommand(kRadioOpenCommand, 0);
    // Clone hands back a new object that belongs to the caller, so the unique_ptr deletes it.
    std::unique_ptr<H_CRunTimeWexel> copy(group->Clone());
    auto* clone = dynamic_cast<H_CRTRadioGroup*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetRowCount(), 3);
    EXPECT_EQ(clone->GetChildIdBase(), kBase);
    EXPECT_EQ(RectText(clone->GetRowRect(2)), "(10,72,110,92)");
    EXPECT_FALSE(clone->IsOpen());
    EXPECT_EQ(clone->GetSelected(), 0);
}

// ---------------------------------------------------------------------------------------------
// The slider

class SliderTest : public FrameSceneTest
{
protected:
    // A screen holding two containers with a scroll bar each: 600 of 20 x 80 with another child,
    // and 601 that sets no size of its own.
    void SetUp() override
    {
        // The base's SetUp comes first, since Load below needs what it prepares.
        FrameSceneTest::SetUp();
        WexWriter writer;
        WexHeaderFields screen;
        screen.resId = kScreen;
        writer.beginGroup(screen);
        WexHeaderFields box;
        box.resId = kSliderBox;
        // The slider reads a click against the height of its own record, so these 80 pixels are
        // what makes y a value.
        box.width = 20;
        box.height = 80;
        box.toolTip = "Pick a value";
        writer.beginGroup(box);
        AddScrollBar(writer, true, kSliderScrollBarResID, 80);
        WexButtonFields button;
        // Command 999 is not one of the slider's; a test submits it to see that it goes no
        // further.
        button.commandId = 999;
        WexHeaderFields other = FrameHeader(kOtherChild, 30, 0, 10, 10);
        other.type = kButtonWexID;
        writer.addButton(other, WexFrameFields(), button);
        writer.endGroup();
        // Width and height are left unset here, so a slider made from this box has no height to
        // divide into values.
        WexHeaderFields flat;
        flat.resId = kFlatBox;
        writer.beginGroup(flat);
        AddScrollBar(writer, true, kSliderScrollBarResID, 80);
        writer.endGroup();
        writer.endGroup();
        Load(writer);
    }

    // The container made a slider, owned by m_owner and on.
    H_CRTSlider* MakeSlider(int16_t resId = kSliderBox)
    {
        // ReplaceChild puts the new slider where the loaded container was. The slider then has the
        // container's scroll bar, its other child and its tool-tip.
        auto* screen = dynamic_cast<H_CRTGroup*>(m_scene->GetScreenList().FindChild(kScreen));
        if (!screen) return nullptr;
        auto* slider = dynamic_cast<H_CRTSlider*>(screen->ReplaceChild(new H_CRTSlider, resId));
        if (!slider) return nullptr;
        // The owner is set on the new slider and not on the loaded container, which is no longer
        // in the screen.
        slider->SetOwner(&m_owner);
        slider->TurnOn();
        return slider;
    }

    CommandTaker m_owner;
};

// The pointer's height is turned into a value, the scroll bar is moved to match and the owner gets
// the value as the command's parameter. At y 40 this is (80 - 10 - 40) x 4 / 80 + 0.5 = 2, and at
// y 79 it is 0.05, cut to 0.
TEST_F(SliderTest, AReleaseChoosesTheValueUnderThePointerWithTheMinimumAtTheBottom)
{
    H_CRTSlider* slider = MakeSlider();
    ASSERT_NE(slider, nullptr);
    H_CRTScrollBar* bar = slider->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(RectText(slider->GetRect()), "(0,0,20,80)");
    const struct
    {
        int32_t minimum, maximum;
        // Reversing leaves the value under the pointer alone and turns the scroll bar round: value
        // 1 of 0 to 3 then sits at position 3 - 1 = 2.
        bool reversed;
        int32_t y;
        int32_t position; // the scroll bar's
        intptr_t value;
    } cases[] = {
        {0, 3, false, 55, 1, 1}, // (80 - 10 - 55) x 4 / 80 + 0.5 = 1.25
        {0, 3, true, 55, 2, 1},
        {0, 3, false, 79, 0, 0},
        {0, 3, false, 40, 2, 2},
        {0, 3, false, 1, 3, 3},
        // The top edge works out at 4, past the last value.
        {0, 3, false, 0, 3, 3},
        {0, 3, true, 0, 0, 3},
        {5, 8, false, 55, 1, 6},
    };
    for (const auto& c : cases)
    {
        slider->SetRange(c.minimum, c.maximum, c.reversed);
        // The bar's range is its last position, one less than the number of values: 3 for the four
        // values 0 to 3.
        EXPECT_EQ(bar->GetRange(), c.maximum - c.minimum);
        EXPECT_EQ(slider->LButtonUp(0, H_CPoint{10, c.y}), RT_HANDLED) << c.y;
        EXPECT_EQ(bar->GetScrollPos(), c.position) << c.y << " " << c.reversed;
        EXPECT_EQ(slider->GetSliderPosition(), c.position) << c.y << " " << c.reversed;
        EXPECT_EQ(m_owner.m_commands, (Commands{{kSliderCommand, c.value}})) << c.y << " " << c.reversed;
        // Emptied after each case, so that the comparison above also proves exactly one command
        // per click.
        m_owner.m_commands.clear();
    }
    // Outside, disabled or off: nothing.
    EXPECT_EQ(slider->LButtonUp(0, H_CPoint{10, 85}), 0);
    slider->SetDisabled(true);
    EXPECT_EQ(slider->LButtonUp(0, H_CPoint{10, 55}), 0);
    // Enabled again before it is turned off, so the last click is refused for being off alone.
    slider->SetDisabled(false);
    slider->TurnOff();
    EXPECT_EQ(slider->LButtonUp(0, H_CPoint{10, 55}), 0);
    EXPECT_TRUE(m_owner.m_commands.empty());
}

TEST_F(SliderTest, NoValuesOrNoHeightChooseNothing)
{
    H_CRTSlider* slider = MakeSlider();
    ASSERT_NE(slider, nullptr);
    // The value count is maximum - minimum + 1, held at 0: 0 to -1 gives 0, and 3 to 1 would give
    // -1.
    for (auto [minimum, maximum] : {std::pair{0, -1}, std::pair{3, 1}})
    {
        slider->SetRange(minimum, maximum, false);
        EXPECT_EQ(slider->GetValueCount(), 0);
        EXPECT_EQ(slider->GetScrollBar()->GetRange(), 0);
        EXPECT_EQ(slider->LButtonUp(0, H_CPoint{10, 55}), 0);
    }
    // Its rectangle comes from its scroll bar, but it has no height of its own.
    H_CRTSlider* flat = MakeSlider(kFlatBox);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(RectText(flat->GetRect()), "(0,0,20,80)");
    flat->SetRange(0, 3, false);
    // The range 0 to 3 is a good one, but without a height the bar is still given no room to move.
    EXPECT_EQ(flat->GetScrollBar()->GetRange(), 0);
    EXPECT_EQ(flat->LButtonUp(0, H_CPoint{10, 55}), 0);
    EXPECT_TRUE(m_owner.m_commands.empty());
}

// SetValue moves the bar without telling the owner; a move of the bar itself is turned into a
// value and sent on. The two commands checked below both come from ScrollTo.
TEST_F(SliderTest, ItsScrollBarsMovesBecomeValuesAndOtherCommandsAreSwallowed)
{
    H_CRTSlider* slider = MakeSlider();
    ASSERT_NE(slider, nullptr);
    H_CRTScrollBar* bar = slider->GetScrollBar();
    slider->SetRange(10, 13, false);
    slider->SetValue(12);
    EXPECT_EQ(bar->GetScrollPos(), 2);
    bar->ScrollTo(1);
    EXPECT_EQ(slider->GetSliderPosition(), 1);
    slider->SetRange(10, 13, true);
    // Reversed, value 11 is one step above the minimum and so sits at position 3 - 1 = 2.
    slider->SetValue(11);
    EXPECT_EQ(bar->GetScrollPos(), 2);
    bar->ScrollTo(3);
    // Position 3 is the minimum's end when reversed, so the value sent is 10.
    EXPECT_EQ(slider->GetSliderPosition(), 0);
    EXPECT_EQ(m_owner.m_commands, (Commands{{kSliderCommand, 11}, {kSliderCommand, 10}}));
    m_owner.m_commands.clear();

    const int queued = H_CRTWexel::GetQueuedEventCount();
    H_CRunTimeWexel* other = slider->GetChildren().FindChild(kOtherChild);
    ASSERT_NE(other, nullptr);
    other->SubmitCommand(999, 4);
    // Called directly as well, to see the answer: the slider claims the command as handled, though
    // it passes nothing on.
    EXPECT_EQ(slider->ChildNotification_HasSubmittedCommand(other, 999, 4), RT_HANDLED);
    EXPECT_TRUE(m_owner.m_commands.empty());
    // Neither way of submitting leaves an event waiting in the queue.
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), queued);
}

TEST_F(SliderTest, TheToolTipIsTheDisabledReasonWhileDisabled)
{
    H_CRTSlider* slider = MakeSlider();
    ASSERT_NE(slider, nullptr);
    const struct
    {
        bool disabled;
        const char* reason;
        const char* shown;
    } cases[] = {
        {false, "", "Pick a value"},
        {true, "Not while paused", "Not while paused"},
        {true, "", "Pick a value"},
        {false, "Not while paused", "Pick a value"},
    };
    for (const auto& c : cases)
    {
        // The reason replaces the container's own tip only while the slider is disabled; one given
        // along with false is not shown.
        slider->SetDisabled(c.disabled, c.reason);
        EXPECT_EQ(slider->GetToolTip(), c.shown) << c.disabled << " " << c.reason;
    }
}

} // namespace
