// List boxes loaded from records that the data kit's writer made, in a data-kit scene under the
// dummy video driver: filling from a text template and from an item template, removing, sorting,
// scrolling by its commands and calls, lines of no height, the selection and the highlight by
// press, pointer and calls, the highlight bar, the children's invalidations moved out of the
// scroll offset, the items drawn clipped to the viewport, and the set-up warning.
#include "Source/RunTime/runtime/ListBox.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/ListTestScene.h"
#include "tests/Source/RunTime/runtime/ScrollBarRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int16_t kList = 600;
// The list lies at (10, 20), 100 wide; lines 16 high.
constexpr int32_t kListX = 10, kListY = 20, kListWidth = 100;

const char* const kTexts[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                              "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};

class ListBoxTest : public ListSceneTest
{
protected:
    // A text list of the visible lines, loaded, owned by m_owner, on, with the first count texts.
    H_CRTListBox* TextList(int32_t visibleLines, int32_t count)
    {
        const int16_t font = AddFont(kListLineHeight);
        AddTextList(kList, font, kListX, kListY, kListWidth, visibleLines * kListLineHeight);
        LoadScene();
        H_CRTListBox* list = Top<H_CRTListBox>(kList);
        if (!list) return nullptr;
        list->SetOwner(&m_owner);
        list->TurnOn();
        for (int32_t i = 0; i < count; ++i)
            list->AddString(kTexts[i], 0, static_cast<uint32_t>(i));
        return list;
    }

    // A bare scroll bar child, bound by setting the list up again: it has no arrows and no page.
    static void AddScrollBar(H_CRTListBox* list)
    {
        auto* bar = new H_CRTScrollBar;
        bar->ResID = kListScrollBarResID;
        list->GetChildren().InsertChild(bar);
        list->SetRTData();
    }

    ListOwner m_owner;
};

TEST_F(ListBoxTest, StringsTakeTheTemplatesSlotsOneLineApart)
{
    H_CRTListBox* list = TextList(3, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemHeight(), kListLineHeight);
    EXPECT_EQ(list->GetScrollStep(), kListLineHeight);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetContentHeight(), 48);
    EXPECT_EQ(RectText(list->GetViewport()), "(10,20,110,68)");
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        H_CRunTimeWexel* item = list->GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_iX, kListX);
        EXPECT_EQ(item->m_iY - kListY, 16 * i);
        EXPECT_EQ(ItemText(list, i), kTexts[i]);
        EXPECT_EQ(item->m_strLabel, kTexts[i]);
        EXPECT_EQ(item->m_uItemData, static_cast<uint32_t>(i));
        EXPECT_TRUE(item->m_bOn);
        EXPECT_EQ(item->GetParent(), list);
        EXPECT_EQ(item->GetOwner(), list);
    }
    // The template itself stays hidden, and no string comes from an item template.
    EXPECT_FALSE(list->GetTextTemplate()->m_bOn);
    EXPECT_EQ(list->NewItem(), nullptr);
    EXPECT_EQ(list->GetItem(3), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);

    // A colour other than 0 is the line's; wrapping cuts at the last space that fits 100 pixels.
    list->AddString("z", 4, 99);
    EXPECT_EQ(dynamic_cast<H_CRTTextOut*>(list->GetItem(3))->GetColor(), 4);
    list->AddWrappedString("aaaa bbbb cccc dddd");
    ASSERT_EQ(list->GetItemCount(), 6);
    EXPECT_EQ(ItemText(list, 4), "aaaa bbbb cccc");
    EXPECT_EQ(ItemText(list, 5), "dddd");
    EXPECT_EQ(list->GetItem(5)->m_iY - kListY, 80);

    // A list of the template's height per item grows with what it holds.
    list->SetAutoSize(true);
    list->AddString("y", 0, 0);
    EXPECT_EQ(list->m_iHeight, 7 * kListLineHeight);
    EXPECT_EQ(RectText(list->GetViewport()), "(10,20,110,132)");

    // An item given to a list without an item template is not kept.
    const size_t objects = H_CRunTimeWexel::GetHeapObjects();
    list->AppendItem(new H_CRTListItem);
    EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), objects);
    EXPECT_EQ(list->GetItemCount(), 7);
}

TEST_F(ListBoxTest, RemovingAnItemMovesTheLinesAfterItAndTheSelection)
{
    const struct
    {
        int32_t selected, remove;
        bool notify;
        int32_t selectedAfter, notices;
        std::vector<std::string> texts;
    } cases[] = {
        {1, 1, true, -1, 1, {"a", "c"}},
        {1, 1, false, -1, 0, {"a", "c"}},
        {2, 0, true, 1, 1, {"b", "c"}},
        {0, 2, true, 0, 0, {"a", "b"}},
        {-1, 1, true, -1, 0, {"a", "c"}},
        // Out of range: nothing happens.
        {1, -1, true, 1, 0, {"a", "b", "c"}},
        {1, 3, true, 1, 0, {"a", "b", "c"}},
    };
    H_CRTListBox* list = TextList(3, 0);
    ASSERT_NE(list, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.selected) + " " + std::to_string(c.remove));
        list->ClearItems();
        for (int32_t i = 0; i < 3; ++i)
            list->AddString(kTexts[i], 0, 0);
        list->SetSelection(c.selected, false);
        m_owner.m_changes = 0;
        list->RemoveItem(c.remove, c.notify, true);
        EXPECT_EQ(list->GetSelectedIndex(), c.selectedAfter);
        EXPECT_EQ(list->GetHighlightedIndex(), c.selectedAfter);
        EXPECT_EQ(m_owner.m_changes, c.notices);
        ASSERT_EQ(list->GetItemCount(), static_cast<int32_t>(c.texts.size()));
        EXPECT_EQ(list->GetContentHeight(), 16 * list->GetItemCount());
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
        {
            EXPECT_EQ(ItemText(list, i), c.texts[static_cast<size_t>(i)]);
            EXPECT_EQ(list->GetItem(i)->m_iY - kListY, 16 * i);
            // Only the selected line shows the highlight colour.
            EXPECT_EQ(dynamic_cast<H_CRTTextOut*>(list->GetItem(i))->GetColor(),
                      i == c.selectedAfter ? 1 : 0);
        }
    }

    // Scrolled to the end, a shorter list pulls the view up by the overhang.
    list->ClearItems();
    for (int32_t i = 0; i < 10; ++i)
        list->AddString(kTexts[i], 0, 0);
    list->ScrollToItem(7, false, false);
    ASSERT_EQ(list->GetViewRect().top, 112);
    list->RemoveItem(9, false, true);
    EXPECT_EQ(list->GetViewRect().top, 96);
    EXPECT_EQ(list->GetViewRect().bottom, 144);
    EXPECT_EQ(list->GetOrigin().y, 96);

    // Emptying tells the owner of the lost selection and goes back to the top.
    list->SetSelection(4, false);
    m_owner.m_changes = 0;
    list->ClearItems();
    EXPECT_EQ(m_owner.m_changes, 1);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetContentHeight(), 0);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetHighlightedIndex(), -1);
    EXPECT_EQ(RectText(list->GetViewRect()), "(0,0,100,48)");
    EXPECT_EQ(list->GetOrigin().y, 0);
}

TEST_F(ListBoxTest, ScrollingKeepsTheViewWithinTheContent)
{
    // Three lines show ten: the content is 160 high, the view 48.
    H_CRTListBox* list = TextList(3, 10);
    ASSERT_NE(list, nullptr);
    enum Action
    {
        kBy,
        kToItem,
        kUpCommand,
        kDownCommand
    };
    const struct
    {
        Action action;
        int32_t value;
        int32_t top;
        int scrolled; // owner notices
    } steps[] = {
        {kBy, 16, 16, 1},       {kBy, 100, 112, 1},    {kBy, 16, 112, 1},   {kUpCommand, 0, 96, 1},
        {kToItem, 20, 112, 1},  {kToItem, -1, 112, 0}, {kToItem, 2, 32, 1}, {kDownCommand, 0, 48, 1},
        {kUpCommand, 0, 32, 1}, {kToItem, 0, 0, 1},    {kBy, 4, 4, 1},      {kUpCommand, 0, 0, 1},
        {kUpCommand, 0, 0, 0},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(std::to_string(s.action) + " " + std::to_string(s.value));
        m_owner.m_scrolls = 0;
        m_recording->m_registered.clear();
        switch (s.action)
        {
        case kBy:
            list->ScrollBy(s.value, false, false);
            break;
        case kToItem:
            list->ScrollToItem(s.value, false, false);
            break;
        case kUpCommand:
            EXPECT_EQ(list->ChildNotification_HasSubmittedCommand(nullptr, kListUpCommand, 0), RT_HANDLED);
            break;
        case kDownCommand:
            EXPECT_EQ(list->ChildNotification_HasSubmittedCommand(nullptr, kListDownCommand, 0), RT_HANDLED);
            break;
        }
        EXPECT_EQ(list->GetViewRect().top, s.top);
        EXPECT_EQ(list->GetViewRect().bottom, s.top + 48);
        EXPECT_EQ(list->GetOrigin().y, s.top);
        EXPECT_EQ(m_owner.m_scrolls, s.scrolled);
        // A move redraws the viewport; the items keep their content places.
        const bool moved = s.scrolled && !(s.action == kBy && s.top == 112 && s.value == 16);
        if (moved)
        {
            ASSERT_FALSE(m_recording->m_registered.empty());
            EXPECT_EQ(RectText(m_recording->m_registered.back()), "(10,20,110,68)");
        }
        EXPECT_EQ(list->GetItem(9)->m_iY - kListY, 144);
    }

    // With three items and ten lines the view never leaves the top.
    m_owner.m_scrolls = 0;
    list->ClearItems();
    for (int32_t i = 0; i < 3; ++i)
        list->AddString(kTexts[i], 0, 0);
    list->ScrollToItem(2, false, false);
    EXPECT_EQ(list->GetViewRect().top, 0);

    // Other commands go on to the owner.
    CommandTaker taker;
    list->SetOwner(&taker);
    EXPECT_EQ(list->ChildNotification_HasSubmittedCommand(nullptr, 4242, 7), RT_HANDLED);
    ASSERT_EQ(taker.m_commands.size(), 1u);
    EXPECT_EQ(taker.m_commands[0], std::make_pair(4242u, intptr_t{7}));
    list->SetOwner(&m_owner);
}

TEST_F(ListBoxTest, SortingOrdersByItemDataAndReversesOnlyAfterAMove)
{
    const struct
    {
        const char* name;
        std::vector<uint32_t> data;
        bool reverse;
        std::vector<uint32_t> sorted;
        std::vector<int> fromIndex; // where each item came from, when it matters
    } cases[] = {
        {"duplicates", {3, 1, 3, 2, 1, 2, 3}, false, {1, 1, 2, 2, 3, 3, 3}, {}},
        {"duplicates reversed", {3, 1, 3, 2, 1}, true, {3, 3, 2, 1, 1}, {}},
        {"all equal", {5, 5, 5, 5}, false, {5, 5, 5, 5}, {0, 1, 2, 3}},
        {"all equal reversed", {5, 5, 5, 5}, true, {5, 5, 5, 5}, {0, 1, 2, 3}},
        {"ascending reversed", {1, 2, 3, 4, 5}, true, {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},
        {"ascending with duplicates reversed", {1, 2, 2, 2, 3}, true, {1, 2, 2, 2, 3}, {0, 1, 2, 3, 4}},
        {"descending reversed", {4, 3, 2, 1}, true, {4, 3, 2, 1}, {}},
        {"unsigned", {0xFFFFFFFFu, 0, 0x80000000u, 7}, false, {0, 7, 0x80000000u, 0xFFFFFFFFu}, {}},
        {"one item", {9}, true, {9}, {0}},
    };
    H_CRTListBox* list = TextList(3, 0);
    ASSERT_NE(list, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->ClearItems();
        for (size_t i = 0; i < c.data.size(); ++i)
            list->AddString(kTexts[i], 0, c.data[i]);
        list->SortItems(c.reverse);
        ASSERT_EQ(list->GetItemCount(), static_cast<int32_t>(c.sorted.size()));
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
        {
            EXPECT_EQ(list->GetItem(i)->m_uItemData, c.sorted[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(list->GetItem(i)->m_iY - kListY, 16 * i);
            if (!c.fromIndex.empty())
            {
                EXPECT_EQ(ItemText(list, i), kTexts[c.fromIndex[static_cast<size_t>(i)]]);
            }
        }
    }

    // The selected line stays selected wherever the sort puts it.
    list->ClearItems();
    for (uint32_t data : {30u, 10u, 20u})
        list->AddString(std::to_string(data), 0, data);
    list->SetSelection(0, false);
    m_owner.m_changes = 0;
    list->SortItems(false);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    EXPECT_EQ(ItemText(list, list->GetSelectedIndex()), "30");
    EXPECT_EQ(dynamic_cast<H_CRTTextOut*>(list->GetItem(2))->GetColor(), 1);
    EXPECT_EQ(m_owner.m_changes, 0);
}

TEST_F(ListBoxTest, LinesOfNoHeightScrollNowhereAndRemoveSafely)
{
    // A font without line spacing, and a scroll bar whose page is not set: the warning.
    const int16_t font = AddFont(0);
    AddTextList(kList, font, kListX, kListY, kListWidth, 48);
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(m_log->count("m_iListItemHeight is 0"), 0);
    AddScrollBar(list);
    EXPECT_EQ(m_log->count("H_CRTListBox::SetRTData has scroll control but m_iListItemHeight is 0"), 1);
    bool warned = false;
    for (const CapturedLine& line : m_log->lines())
        if (line.text.find("m_iListItemHeight is 0") != std::string::npos) warned = line.level == LOG_WARNING;
    EXPECT_TRUE(warned);
    ASSERT_NE(list->GetScrollBar(), nullptr);
    EXPECT_EQ(list->GetScrollBar()->GetListBox(), list);
    EXPECT_EQ(list->GetItemHeight(), 0);
    list->SetOwner(&m_owner);
    list->TurnOn();
    for (int32_t i = 0; i < 4; ++i)
        list->AddString(kTexts[i], 0, 0);
    EXPECT_EQ(list->GetContentHeight(), 0);
    EXPECT_EQ(list->GetItem(3)->m_iY, kListY);

    list->ScrollBy(30, false, true);
    EXPECT_EQ(list->GetViewRect().top, 0);
    EXPECT_EQ(m_owner.m_scrolls, 1);
    list->ScrollToItem(3, false, true);
    EXPECT_EQ(list->GetViewRect().top, 0);
    EXPECT_EQ(list->GetScrollBar()->GetScrollPos(), 0);
    list->RemoveItem(-1, true, true);
    list->RemoveItem(-100, true, true);
    EXPECT_EQ(list->GetItemCount(), 4);
    list->RemoveItem(0, true, true);
    EXPECT_EQ(list->GetItemCount(), 3);
    list->SortItems(true);
}

TEST_F(ListBoxTest, AScrollBarGetsThePageTheCountAndTheKeys)
{
    AddTextList(kList, AddFont(kListLineHeight), kListX, kListY, kListWidth, 50, kListLineHeight, 17010);
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    AddScrollBar(list);
    EXPECT_EQ(m_log->count("m_iListItemHeight is 0"), 0);
    H_CRTScrollBar* bar = list->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(list->GetScrollSound(), 17010);
    // 50 pixels hold three whole lines; the arrows are missing, so their commands are 500.
    EXPECT_EQ(bar->GetPage(), 3);
    EXPECT_EQ(bar->GetCount(), 0);
    EXPECT_TRUE(bar->HasKeyboard());
    EXPECT_EQ(list->GetUpCommand(), kNoChildCommand);
    EXPECT_EQ(list->GetDownCommand(), kNoChildCommand);
    EXPECT_EQ(bar->GetOwner(), list);
    list->TurnOn();
    for (int32_t i = 0; i < 5; ++i)
        list->AddString(kTexts[i], 0, 0);
    EXPECT_EQ(bar->GetCount(), 5);
    list->SetScrollOption(0);
    EXPECT_FALSE(bar->HasKeyboard());
}

TEST_F(ListBoxTest, TheWheelAndTheArrowsScrollThroughARealScrollBar)
{
    // Three lines of 16 show; the bar beside them has its arrows at 0 and 80.
    const int16_t font = AddFont(kListLineHeight);
    m_writer.beginListBox(ListHeader(kList, 0, 0, 100, 48));
    AddText(kListTextTemplateResID, font, 0, 0, 100, kListLineHeight, true);
    ::AddScrollBar(m_writer, true, kListScrollBarResID, 100, 100, 0);
    m_writer.endGroup();
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    H_CRTScrollBar* bar = list->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetListBox(), list);
    list->TurnOn();
    for (int32_t i = 0; i < 10; ++i)
        list->AddString("line", 0, (uint32_t)i);
    EXPECT_EQ(bar->GetPage(), 3);
    EXPECT_EQ(bar->GetRange(), 7);
    list->ScrollToItem(5, false, false);
    EXPECT_EQ(bar->GetScrollPos(), 5);

    // Whole notches of 120 only: 100 moves nothing, 240 two lines up, -360 three down.
    struct Turn
    {
        int16_t delta;
        int32_t position;
    };
    for (const Turn& turn : {Turn{100, 5}, Turn{240, 3}, Turn{-360, 6}})
    {
        SCOPED_TRACE(turn.delta);
        EXPECT_EQ(list->MouseWheel(0, turn.delta, 50, 20), RT_HANDLED);
        EXPECT_EQ(bar->GetScrollPos(), turn.position);
        EXPECT_EQ(list->GetViewRect().top, turn.position * kListLineHeight);
    }
    // Outside the list the wheel does nothing.
    list->MouseWheel(0, 240, 300, 300);
    EXPECT_EQ(bar->GetScrollPos(), 6);

    // A press on the lower arrow steps a line on; the list follows its bar.
    H_CRunTimeWexel* on = bar->GetChildren().FindChild(kScrollOnResID);
    ASSERT_NE(on, nullptr);
    const H_CRect r = on->GetRect();
    const H_CPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    list->LButtonDown(0, at);
    list->LButtonUp(0, at);
    EXPECT_EQ(bar->GetScrollPos(), 7);
    EXPECT_EQ(list->GetViewRect().top, 7 * kListLineHeight);
}

TEST_F(ListBoxTest, PressesSelectAndThePointerMovesTheHighlight)
{
    // Three lines of room, two items: the third line is empty.
    H_CRTListBox* list = TextList(3, 2);
    ASSERT_NE(list, nullptr);
    auto colour = [&](int32_t i) { return dynamic_cast<H_CRTTextOut*>(list->GetItem(i))->GetColor(); };
    const H_CPoint line0{15, 24}, line1{15, 40}, emptyLine{15, 56}, outside{200, 200};

    EXPECT_EQ(list->LButtonDown(0, line1), RT_HANDLED);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(m_owner.m_changes, 1);
    EXPECT_EQ(m_owner.m_lastChanged, list);
    EXPECT_EQ(colour(1), 1);
    // The same line again, or no line, changes nothing; outside the viewport the list takes nothing.
    EXPECT_EQ(list->LButtonDown(0, line1), RT_HANDLED);
    EXPECT_EQ(list->LButtonDown(0, emptyLine), RT_HANDLED);
    EXPECT_EQ(list->LButtonDown(0, outside), RT_IGNORED);
    EXPECT_EQ(list->LButtonUp(0, outside), RT_IGNORED);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(m_owner.m_changes, 1);

    // Without hover tracking the pointer moves nothing.
    list->MouseMove(0, line0);
    EXPECT_EQ(list->GetHighlightedIndex(), 1);

    list->SetHoverTracking(true);
    EXPECT_EQ(list->MouseMove(0, line0), RT_HANDLED);
    EXPECT_EQ(list->GetHighlightedIndex(), 0);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(colour(0), 1);
    EXPECT_EQ(colour(1), 0);
    list->MouseMove(0, emptyLine);
    EXPECT_EQ(list->GetHighlightedIndex(), 1);
    list->MouseMove(0, line0);
    list->MouseMove(0, outside);
    EXPECT_EQ(list->GetHighlightedIndex(), 1);
    EXPECT_EQ(colour(0), 0);
    // The release commits the line under the pointer.
    list->MouseMove(0, line0);
    EXPECT_EQ(list->LButtonUp(0, line0), RT_HANDLED);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_EQ(m_owner.m_changes, 2);

    // Off, the list takes nothing.
    list->TurnOff();
    EXPECT_EQ(list->LButtonDown(0, line1), RT_IGNORED);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_EQ(list->FindMouseHit(line1), nullptr);
}

TEST_F(ListBoxTest, TheHighlightBarMarksTheHighlightedLineWhereItShows)
{
    const int16_t font = AddFont(kListLineHeight);
    m_writer.beginListBox(ListHeader(kList, kListX, kListY, kListWidth, 48));
    AddText(kListTextTemplateResID, font, 0, 0, kListWidth, kListLineHeight, true);
    AddPlainFrame(kListHighlightResID, 0, 0, kListWidth, kListLineHeight, true);
    m_writer.endGroup();
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    H_CRunTimeWexel* bar = list->GetChildren().FindChild(kListHighlightResID);
    ASSERT_NE(bar, nullptr);
    list->TurnOn();
    EXPECT_FALSE(bar->m_bOn);
    for (int32_t i = 0; i < 10; ++i)
        list->AddString(kTexts[i], 0, 0);

    list->SetSelection(1, true);
    EXPECT_TRUE(bar->m_bOn);
    EXPECT_EQ(bar->m_iX, kListX);
    EXPECT_EQ(bar->m_iY, kListY + 16);
    // With a bar the lines keep their colours.
    EXPECT_EQ(dynamic_cast<H_CRTTextOut*>(list->GetItem(1))->GetColor(), 0);
    // The bar stays on its line as the view scrolls, and goes when the line leaves the viewport.
    list->ScrollBy(16, false, false);
    EXPECT_EQ(bar->m_iY, kListY);
    EXPECT_TRUE(bar->m_bOn);
    list->ScrollToItem(5, false, false);
    EXPECT_FALSE(bar->m_bOn);
    list->ScrollToItem(0, false, false);
    EXPECT_TRUE(bar->m_bOn);
    EXPECT_EQ(bar->m_iY, kListY + 16);
    list->SetSelection(-1, true);
    EXPECT_FALSE(bar->m_bOn);
    EXPECT_EQ(list->GetHighlightedIndex(), -1);
}

TEST_F(ListBoxTest, AChildsInvalidationIsMovedOutOfTheScrollOffset)
{
    // Twenty lines in a list of 100 at (0, 0), scrolled to (0, 50).
    const int16_t font = AddFont(kListLineHeight);
    AddTextList(kList, font, 0, 0, 100, 100);
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    list->TurnOn();
    for (int32_t i = 0; i < 20; ++i)
        list->AddString(kTexts[i], 0, 0);
    list->ScrollBy(50, false, false);
    ASSERT_EQ(list->GetOrigin().y, 50);

    const struct
    {
        H_CRect child;
        std::vector<std::string> registered;
    } cases[] = {
        {{0, 60, 20, 80}, {"(0,10,20,30)"}},
        // Cut to the list's rectangle.
        {{0, 40, 20, 200}, {"(0,0,20,100)"}},
        {{0, 0, 20, 40}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(RectText(c.child));
        TestWexel child(&m_journal, "child", c.child);
        TestWexel owner(&m_journal, "owner");
        child.SetParent(list);
        child.SetOwner(&owner);
        child.m_bOn = 1;
        m_recording->m_registered.clear();
        child.Invalidate();
        std::vector<std::string> registered;
        for (const H_CRect& r : m_recording->m_registered)
            registered.push_back(RectText(r));
        EXPECT_EQ(registered, c.registered);
    }
    // The root registers nothing itself for an object with a coordinate parent, nor tells its owner.
    EXPECT_TRUE(m_journal.empty()) << m_journal[0];

    // An item's own change arrives the same way: line 5 (content y 80) shows at y 30.
    m_recording->m_registered.clear();
    dynamic_cast<H_CRTTextOut*>(list->GetItem(5))->SetText("changed");
    ASSERT_FALSE(m_recording->m_registered.empty());
    for (const H_CRect& r : m_recording->m_registered)
    {
        EXPECT_EQ(r.top, 30) << RectText(r);
        EXPECT_EQ(r.bottom, 46) << RectText(r);
    }
}

TEST_F(ListBoxTest, ItemTemplatesMakeListItemsThatShowTheirSelection)
{
    const int16_t font = AddFont(kListLineHeight);
    m_writer.beginListBox(ListHeader(kList, kListX, kListY, kListWidth, 60));
    WexHeaderFields templ = ListHeader(kListItemTemplateResID, 0, 0, kListWidth, 20);
    templ.startHidden = 1;
    m_writer.beginGroup(templ);
    AddText(kListItemTextResID, font, 2, 2, 90, kListLineHeight, false);
    AddPlainFrame(kBackgroundResID, 0, 0, kListWidth, 20, true);
    m_writer.endGroup();
    m_writer.endGroup();
    // A second list whose template has no text child.
    m_writer.beginListBox(ListHeader(kList + 1, 200, 0, kListWidth, 60));
    m_writer.beginGroup(templ);
    AddPlainFrame(kBackgroundResID, 0, 0, kListWidth, 20, true);
    m_writer.endGroup();
    m_writer.endGroup();
    LoadScene();

    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetItemTemplate(), nullptr);
    EXPECT_EQ(list->GetTextTemplate(), nullptr);
    EXPECT_EQ(list->GetItemHeight(), 20);
    EXPECT_EQ(list->GetItemFont(), H_CRTFont::GetFontAt(font));
    EXPECT_EQ(list->GetItemWidth(), 90);

    // The screens hand their own list item over as the template.
    list->SetTemplate(new H_CRTListItem);
    auto* templateItem = dynamic_cast<H_CRTListItem*>(list->GetItemTemplate());
    ASSERT_NE(templateItem, nullptr);
    ASSERT_NE(templateItem->GetText(), nullptr);
    EXPECT_EQ(list->GetChildren().FindChild(kListItemTemplateResID), templateItem);

    list->SetOwner(&m_owner);
    list->TurnOn();
    list->AddString("one", 5, 11);
    list->AddString("two", 0, 12);
    H_CRunTimeWexel* made = list->NewItem();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItem(2), made);
    EXPECT_EQ(list->GetContentHeight(), 60);
    auto* one = dynamic_cast<H_CRTListItem*>(list->GetItem(0));
    auto* two = dynamic_cast<H_CRTListItem*>(list->GetItem(1));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(one->GetText(), nullptr);
    EXPECT_EQ(one->GetText()->GetText(), "one");
    EXPECT_EQ(one->m_strLabel, "one");
    EXPECT_EQ(one->GetText()->GetColor(), 5);
    EXPECT_EQ(one->m_uItemData, 11u);
    EXPECT_EQ(two->GetText()->GetColor(), 0);
    EXPECT_EQ(two->m_iY, kListY + 20);
    EXPECT_EQ(two->GetText()->m_iY, kListY + 22);
    EXPECT_EQ(two->GetText()->GetParent(), list);
    ASSERT_NE(one->m_pBackground, nullptr);
    EXPECT_FALSE(one->m_pBackground->m_bOn);

    list->SetSelection(0, true);
    EXPECT_EQ(one->GetText()->GetColor(), 1);
    EXPECT_TRUE(one->m_pBackground->m_bOn);
    EXPECT_EQ(one->GetSavedColor(), 5);
    list->SetSelection(1, true);
    EXPECT_EQ(one->GetText()->GetColor(), 5);
    EXPECT_FALSE(one->m_pBackground->m_bOn);
    EXPECT_EQ(two->GetText()->GetColor(), 1);
    EXPECT_TRUE(two->m_pBackground->m_bOn);
    EXPECT_EQ(m_owner.m_changes, 2);
    // Selecting again keeps the colour it remembered, not the highlight's.
    EXPECT_EQ(two->SetSelected(1), 0);
    EXPECT_EQ(two->SetSelected(0), 0);
    EXPECT_EQ(two->GetText()->GetColor(), 0);

    // List items sort through their own comparison, and the selection goes with its item.
    list->SortItems(false);
    EXPECT_EQ(list->GetItem(0), made);
    EXPECT_EQ(list->GetItem(1), one);
    EXPECT_EQ(list->GetItem(2), two);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    EXPECT_EQ(made->m_iY, kListY);
    EXPECT_EQ(two->m_iY, kListY + 40);

    // Without a text child in the template no string is added; items can still be made.
    H_CRTListBox* bare = Top<H_CRTListBox>(kList + 1);
    ASSERT_NE(bare, nullptr);
    bare->TurnOn();
    bare->AddString("lost", 0, 0);
    EXPECT_EQ(bare->GetItemCount(), 0);
    EXPECT_EQ(bare->GetItemFont(), nullptr);
    EXPECT_EQ(bare->GetItemWidth(), 0);
    ASSERT_NE(bare->NewItem(), nullptr);
    EXPECT_EQ(bare->GetItemCount(), 1);
}

TEST_F(ListBoxTest, DrawingClipsTheItemsToTheViewport)
{
    // Lines 8 high of solid glyphs 6 wide; two lines show, scrolled by half a line.
    const int16_t font = AddFont(8, 8, 30, 60, 90);
    AddTextList(kList, font, 4, 4, 20, 16, 8);
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    list->TurnOn();
    for (int32_t i = 0; i < 4; ++i)
        list->AddString("a", 0, 0);
    list->ScrollBy(4, false, false);

    H_CDisplay display;
    ASSERT_EQ(display.InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
    H_CSurfaceStruct& s = display.GetSurface();
    ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
    std::memset(s.m_pBackground, 0, static_cast<size_t>(s.m_iPitch) * kWindowHeight);
    EXPECT_EQ(list->Draw(&display, H_CRect{0, 0, kWindowWidth, kWindowHeight}, DIB_DRAW_COPY, 0), RT_SUCCESS);
    auto glyphAt = [&](int x, int y)
    {
        const uint8_t* p = s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
        return p[0] == 30 && p[1] == 60 && p[2] == 90;
    };
    // The glyph 'a' covers columns 4 to 9 of each line; the viewport rows 4 to 19.
    for (int y = 0; y < 24; ++y)
    {
        EXPECT_EQ(glyphAt(5, y), y >= 4 && y < 20) << y;
        EXPECT_FALSE(glyphAt(10, y)) << y;
    }
    // Far down a long list, a clip over the second visible line alone draws that line there.
    for (int32_t i = 0; i < 36; ++i)
        list->AddString("a", 0, 0);
    list->ScrollToItem(30, false, false);
    std::memset(s.m_pBackground, 0, static_cast<size_t>(s.m_iPitch) * kWindowHeight);
    list->Draw(&display, H_CRect{0, 12, kWindowWidth, 20}, DIB_DRAW_COPY, 0);
    for (int y = 0; y < 24; ++y)
        EXPECT_EQ(glyphAt(5, y), y >= 12 && y < 20) << y;
    ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
    EXPECT_FALSE(list->IsDirty());
}

TEST_F(ListBoxTest, LoadsItsScrollSoundAndCopiesIt)
{
    std::vector<uint8_t> payload(kListBoxPayloadSize, 0);
    payload[8] = 0x34;
    payload[9] = 0x12;
    {
        platform::MemFile file(payload);
        H_CRTListBox loaded;
        EXPECT_EQ(loaded.LoadData(&file), RT_SUCCESS);
        EXPECT_EQ(loaded.GetScrollSound(), 0x1234);
    }
    for (size_t cut : {size_t(kListBoxPayloadSize - 1), size_t(4)})
    {
        platform::MemFile file(std::vector<uint8_t>(payload.begin(), payload.begin() + cut));
        H_CRTListBox loaded;
        EXPECT_EQ(loaded.LoadData(&file), RT_SHORT_PAYLOAD) << cut;
    }

    AddTextList(kList, AddFont(kListLineHeight), kListX, kListY, kListWidth, 48, kListLineHeight, 17001);
    LoadScene();
    H_CRTListBox* list = Top<H_CRTListBox>(kList);
    ASSERT_NE(list, nullptr);
    list->AddString("kept out", 0, 0);
    H_CRunTimeWexel* copy = list->Clone();
    auto* clone = dynamic_cast<H_CRTListBox*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetScrollSound(), 17001);
    ASSERT_NE(clone->GetTextTemplate(), nullptr);
    EXPECT_NE(clone->GetTextTemplate(), list->GetTextTemplate());
    EXPECT_EQ(clone->GetItemHeight(), kListLineHeight);
    EXPECT_EQ(clone->GetItemCount(), 0);
    delete copy;
}

} // namespace
