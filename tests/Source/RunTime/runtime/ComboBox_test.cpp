// Combo boxes loaded from records that the data kit's writer made, in a data-kit scene under the
// dummy video driver: the states with their arrow frames, the list and the capture through
// presses, releases and moves; filling and choosing by id; the choice's text and colour taken
// from a text-template list and from an item-template list; and boxes missing children.
#include "Source/RunTime/runtime/ComboBox.h"

#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "tests/Source/RunTime/runtime/ListTestScene.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr int16_t kCombo = 700;
// The box lies at (20, 10): its text to (100, 26), its arrow to (116, 26), and the list below,
// lines at y 26, 42 and 58.
constexpr int32_t kComboX = 20, kComboY = 10;
constexpr H_CPoint kOnText{30, 15}, kOnArrow{105, 15}, kLine0{30, 30}, kLine1{30, 46}, kLine2{30, 62},
    kOutside{300, 300};

// Chooses which children LoadCombo writes for the list, so the same box can be tested with either
// way of making list lines, or with none.
enum ListKind
{
    kTextLines,    // a text template
    kTextLinesBar, // a text template and a highlight bar
    kItemTemplate, // a container template with its text child
    kNoList,       // no list at all
};

class ComboBoxTest : public ListSceneTest
{
protected:
    // Writes one combo box record with its children, loads it as a scene and hands back the box
    // switched on, with m_owner as its owner. Returns null if the scene has no combo box under
    // kCombo, so callers assert on the result before using it. Items are left to the caller.
    H_CRTComboBox* LoadCombo(ListKind kind)
    {
        const int16_t font = AddFont(kListLineHeight);
        WexHeaderFields box = ListHeader(kCombo, kComboX, kComboY, 0, 0);
        box.label = "combo";
        m_writer.beginComboBox(box);
        AddText(kComboTextResID, font, 0, 0, 80, kListLineHeight, false);
        WexFrameFields arrow;
        // Four frames, numbered 0 to 3. The tests expect 0 while the box is closed, 1 while it is
        // open and 3 while it is disabled.
        arrow.frameCount = 4;
        arrow.lastFrame = 3;
        m_writer.addFrame(FrameHeader(kComboArrowResID, 80, 0, 16, 16), arrow);
        if (kind != kNoList)
        {
            // The position is relative to the box: (0, 16) puts the list at (20, 26), directly
            // under the text and arrow, and 96 by 48 leaves room for three lines of 16.
            m_writer.beginListBox(ListHeader(kComboListResID, 0, 16, 96, 48));
            if (kind == kItemTemplate)
            {
                WexHeaderFields templ = ListHeader(kListItemTemplateResID, 0, 0, 96, kListLineHeight);
                templ.startHidden = 1;
                m_writer.beginGroup(templ);
                AddText(kListItemTextResID, font, 0, 0, 96, kListLineHeight, false);
                AddPlainFrame(kBackgroundResID, 0, 0, 96, kListLineHeight, true);
                m_writer.endGroup();
            }
            else
                AddText(kListTextTemplateResID, font, 0, 0, 96, kListLineHeight, true);
            if (kind == kTextLinesBar) AddPlainFrame(kListHighlightResID, 0, 0, 96, kListLineHeight, true);
            // Children belong to whichever record is still open, so the list is closed here, after
            // its templates, and the combo box by the next endGroup. The same call ends groups,
            // list boxes and combo boxes.
            m_writer.endGroup();
        }
        m_writer.endGroup();
        LoadScene();
        H_CRTComboBox* combo = Top<H_CRTComboBox>(kCombo);
        if (!combo) return nullptr;
        // The item template has to be in place before the first AddItem, which is why it is set
        // here and not in the tests. This kind is always written with a list, so GetListBox is not
        // checked again.
        if (kind == kItemTemplate) combo->GetListBox()->SetTemplate(new H_CRTListItem);
        combo->SetOwner(&m_owner);
        combo->TurnOn();
        return combo;
    }

    // The arguments are text, colour and id. Ids 10 to 12 differ from positions 0 to 2, and the
    // colours differ from both, so a mix-up of index, id and colour shows up in the expectations.
    void Fill(H_CRTComboBox* combo)
    {
        combo->AddItem("zero", 0, 10);
        combo->AddItem("one", 3, 11);
        combo->AddItem("two", 4, 12);
    }

    // Both halves matter: the mouse may be captured by some other object, which must not count as
    // this box holding it.
    bool Captured(H_CRTComboBox* combo)
    {
        return m_scene->IsMouseCaptured() && m_scene->GetMouseObject() == combo;
    }

    // Counts the change notices and remembers who sent the last one. The fixture is built anew for
    // each test, so the count does not carry over from one test to the next.
    ListOwner m_owner;
};

TEST_F(ComboBoxTest, PressesReleasesAndMovesOpenChooseAndClose)
{
    H_CRTComboBox* combo = LoadCombo(kTextLines);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->GetListBox(), nullptr);
    ASSERT_NE(combo->GetArrow(), nullptr);
    ASSERT_NE(combo->GetTextChild(), nullptr);
    EXPECT_EQ(combo->GetListBox()->GetOwner(), combo);
    Fill(combo);
    H_CRTListBox* list = combo->GetListBox();

    enum Event
    {
        kDown,
        kUp,
        kMove
    };
    // The rows are one continuous session on a single box: each starts from the state, capture and
    // text the row before it left, so a row cannot be moved or removed alone. An empty name marks
    // a row that carries on the gesture of the row above.
    const struct
    {
        const char* name;
        Event event;
        H_CPoint point;
        int answer;
        int32_t state;
        int16_t arrowFrame;
        bool listOn, hover, captured;
        std::string text;
    } steps[] = {
        {"a press outside the closed box", kDown, kOutside, RT_IGNORED, kComboClosed, 0, false, false, false,
         ""},
        {"a press on the text opens it", kDown, kOnText, RT_HANDLED, kComboOpenFollowing, 1, true, true, true,
         ""},
        {"dragged down the list", kMove, kLine2, RT_HANDLED, kComboOpenFollowing, 1, true, true, true, ""},
        {"", kMove, kLine1, RT_HANDLED, kComboOpenFollowing, 1, true, true, true, ""},
        {"the release on a line chooses it", kUp, kLine1, RT_HANDLED, kComboClosed, 0, false, false, false,
         "one"},
        {"a press on the arrow", kDown, kOnArrow, RT_HANDLED, kComboOpenFollowing, 1, true, true, true,
         "one"},
        {"released on the arrow stays open", kUp, kOnArrow, RT_HANDLED, kComboOpenForClick, 1, true, false,
         true, "one"},
        {"moves hold the captured box", kMove, kOutside, RT_HANDLED, kComboOpenForClick, 1, true, false, true,
         "one"},
        {"the next press chooses", kDown, kLine2, RT_HANDLED, kComboClosed, 0, false, false, false, "two"},
        {"open for a click again", kDown, kOnText, RT_HANDLED, kComboOpenFollowing, 1, true, true, true,
         "two"},
        {"", kUp, kOnText, RT_HANDLED, kComboOpenForClick, 1, true, false, true, "two"},
        {"a press outside closes", kDown, kOutside, RT_IGNORED, kComboClosed, 0, false, false, false, "two"},
        {"dragged off the list", kDown, kOnText, RT_HANDLED, kComboOpenFollowing, 1, true, true, true, "two"},
        {"", kMove, kLine0, RT_HANDLED, kComboOpenFollowing, 1, true, true, true, "two"},
        {"", kMove, kOutside, RT_HANDLED, kComboOpenFollowing, 1, true, true, true, "two"},
        {"released elsewhere closes and keeps the choice", kUp, kOutside, RT_HANDLED, kComboClosed, 0, false,
         false, false, "two"},
    };
    // Running total of the notices the owner should have received. It reaches 1 with "one" and 2
    // with the first "two", and then stays there, as the later closings choose nothing new.
    int changes = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        // Read before the event is sent, since the comparison with the row's expected text below
        // decides whether this step owes the owner a notice.
        const std::string before = combo->GetText();
        int answer = 0;
        switch (s.event)
        {
        case kDown:
            answer = combo->LButtonDown(0, s.point);
            break;
        case kUp:
            answer = combo->LButtonUp(0, s.point);
            break;
        case kMove:
            answer = combo->MouseMove(0, s.point);
            break;
        }
        EXPECT_EQ(answer, s.answer);
        EXPECT_EQ(combo->GetState(), s.state);
        EXPECT_EQ(combo->GetArrow()->GetCurrentFrame(), s.arrowFrame);
        EXPECT_EQ(list->m_bOn != 0, s.listOn);
        // Hover tracking is compared only while the list is on; the false in the closed rows is a
        // filler and is not tested.
        if (s.listOn)
        {
            EXPECT_EQ(list->IsHoverTracking(), s.hover);
        }
        EXPECT_EQ(Captured(combo), s.captured);
        EXPECT_EQ(combo->GetText(), s.text);
        if (s.text != before) ++changes;
        EXPECT_EQ(m_owner.m_changes, changes);
        // Open, the box's rectangle takes the list in; closed, the text and the arrow only.
        EXPECT_EQ(RectText(combo->GetRect()), s.listOn ? "(20,10,116,74)" : "(20,10,116,26)");
    }
    // Fill gave "two" the id 12, so the id is checked to follow the line picked with the mouse,
    // not its index 2.
    EXPECT_EQ(combo->GetSelectedId(), 12);
    EXPECT_EQ(m_owner.m_lastChanged, combo);

    // Off, it takes nothing.
    combo->TurnOff();
    EXPECT_EQ(combo->LButtonDown(0, kOnText), RT_IGNORED);
    EXPECT_EQ(combo->LButtonUp(0, kOnText), RT_IGNORED);
    EXPECT_EQ(combo->GetState(), kComboClosed);
}

TEST_F(ComboBoxTest, ItemsAreKeyedByIdAndChosenById)
{
    H_CRTComboBox* combo = LoadCombo(kTextLines);
    ASSERT_NE(combo, nullptr);
    H_CRTListBox* list = combo->GetListBox();
    combo->AddItem("first", 0, 5);
    combo->AddItem("other", 0, 6);
    // Id 5 is already taken by "first". The old item goes and the new one joins at the end, so the
    // list reads "other", "second" and still has two items.
    combo->AddItem("second", 0, 5);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(ItemText(list, 0), "other");
    EXPECT_EQ(ItemText(list, 1), "second");
    EXPECT_EQ(list->GetItem(1)->m_uItemData, 5u);
    // Id -1 is the count; the list stays closed.
    combo->AddItem("next", 0, -1);
    EXPECT_EQ(list->GetItem(2)->m_uItemData, 2u);
    EXPECT_FALSE(list->m_bOn);
    EXPECT_EQ(m_owner.m_changes, 0);

    // An unknown id and -1 are both refused and leave the selection alone. As GetSelectedId
    // answers -1 for no choice, -1 cannot also name an item.
    EXPECT_FALSE(combo->SelectById(99, true));
    EXPECT_FALSE(combo->SelectById(-1, true));
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(combo->GetSelectedId(), -1);
    EXPECT_EQ(m_owner.m_changes, 0);

    // Without the notice the text still follows.
    EXPECT_TRUE(combo->SelectById(6, false));
    EXPECT_EQ(combo->GetText(), "other");
    EXPECT_EQ(m_owner.m_changes, 0);
    // A quiet selection must leave the notify setting switched on afterwards, or the SelectById
    // that follows would not reach the owner.
    EXPECT_TRUE(combo->GetNotifyOwner());
    EXPECT_TRUE(combo->SelectById(5, true));
    EXPECT_EQ(combo->GetText(), "second");
    EXPECT_EQ(combo->GetSelectedId(), 5);
    EXPECT_EQ(m_owner.m_changes, 1);

    // Replacing the chosen id drops the choice without a word; deleting it tells.
    combo->AddItem("again", 0, 5);
    EXPECT_EQ(combo->GetSelectedId(), -1);
    EXPECT_EQ(m_owner.m_changes, 1);
    EXPECT_TRUE(combo->SelectById(6, true));
    EXPECT_EQ(m_owner.m_changes, 2);
    EXPECT_FALSE(combo->DeleteById(42, true));
    // Id 6 is the chosen item, so deleting it empties the text and sends the third notice. "next"
    // and "again" remain.
    EXPECT_TRUE(combo->DeleteById(6, true));
    EXPECT_EQ(combo->GetText(), "");
    EXPECT_EQ(m_owner.m_changes, 3);
    EXPECT_EQ(list->GetItemCount(), 2);

    // "next" was stored under 2, the count when it was added. It keeps that id although deletions
    // have since moved it to the front of the list.
    EXPECT_TRUE(combo->SelectById(2, true));
    EXPECT_EQ(m_owner.m_changes, 4);
    // The quiet form empties the list and the shown text, yet the count of notices stays at 4.
    combo->Clear(false);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(combo->GetText(), "");
    EXPECT_EQ(m_owner.m_changes, 4);
    EXPECT_FALSE(list->m_bOn);
}

TEST_F(ComboBoxTest, TheDisabledStateOutlastsTurningOffAndOn)
{
    H_CRTComboBox* combo = LoadCombo(kTextLines);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetState(), kComboClosed);
    combo->SetState4();
    EXPECT_EQ(combo->GetState(), kComboDisabled);
    EXPECT_EQ(combo->GetArrow()->GetCurrentFrame(), 3);
    combo->TurnOff();
    EXPECT_EQ(combo->GetState(), kComboDisabled);
    combo->TurnOn();
    EXPECT_EQ(combo->GetState(), kComboDisabled);
    EXPECT_EQ(combo->GetArrow()->GetCurrentFrame(), 3);
    EXPECT_FALSE(combo->GetListBox()->m_bOn);
    // A press leaves it shut; Close makes it usable, and any other state is entered as closed.
    combo->LButtonDown(0, kOnText);
    EXPECT_EQ(combo->GetState(), kComboDisabled);
    combo->Close();
    EXPECT_EQ(combo->GetState(), kComboClosed);
    EXPECT_EQ(combo->GetArrow()->GetCurrentFrame(), 0);
    // Entering an open state directly takes the mouse capture, just as a press does; the unknown
    // state 9 then has to release it as well as close the box.
    combo->SetState(kComboOpenForClick, false);
    EXPECT_TRUE(Captured(combo));
    combo->SetState(9, false);
    EXPECT_EQ(combo->GetState(), kComboClosed);
    EXPECT_FALSE(Captured(combo));
}

TEST_F(ComboBoxTest, TheChoiceBringsItsTextAndColour)
{
    const struct
    {
        const char* name;
        ListKind kind;
    } cases[] = {
        {"text template with a highlight bar", kTextLinesBar},
        {"item template of list items", kItemTemplate},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The writer still holds the records of the previous round. Without a fresh one the second
        // file would contain two boxes with the id 700; the font count starts over along with it.
        m_writer = WexWriter();
        m_fontCount = 0;
        H_CRTComboBox* combo = LoadCombo(c.kind);
        ASSERT_NE(combo, nullptr);
        Fill(combo);
        ASSERT_EQ(combo->GetListBox()->GetItemCount(), 3);
        EXPECT_TRUE(combo->SelectById(12, true));
        EXPECT_EQ(combo->GetText(), "two");
        EXPECT_EQ(combo->GetTextChild()->GetColor(), 4);
        EXPECT_TRUE(combo->SelectById(11, true));
        EXPECT_EQ(combo->GetText(), "one");
        EXPECT_EQ(combo->GetTextChild()->GetColor(), 3);
        // No selection: the text goes, the colour stays.
        combo->GetListBox()->SetSelection(-1, true);
        EXPECT_EQ(combo->GetText(), "");
        EXPECT_EQ(combo->GetSelectedId(), -1);
        EXPECT_EQ(combo->GetTextChild()->GetColor(), 3);
        m_owner.m_changes = 0;
    }

    // The text and its colour can be set directly; a copy is a box of its own.
    H_CRTComboBox* combo = Top<H_CRTComboBox>(kCombo);
    combo->SetText("shown");
    combo->SetTextColor(2);
    EXPECT_EQ(combo->GetText(), "shown");
    EXPECT_EQ(combo->GetTextChild()->GetColor(), 2);
    combo->SetListFlag(true);
    EXPECT_TRUE(combo->GetListBox()->IsAutoSize());
    H_CRunTimeWexel* copy = combo->Duplicate();
    auto* twin = dynamic_cast<H_CRTComboBox*>(copy);
    ASSERT_NE(twin, nullptr);
    // The copy takes over the text but not the state: it starts as constructed, although the
    // original has been turned on.
    EXPECT_EQ(twin->GetState(), kComboConstructed);
    ASSERT_NE(twin->GetListBox(), nullptr);
    EXPECT_NE(twin->GetListBox(), combo->GetListBox());
    // The copied list must report to the copy. If it kept the old owner, choices made in the twin
    // would change the original box.
    EXPECT_EQ(twin->GetListBox()->GetOwner(), twin);
    EXPECT_EQ(twin->GetText(), "shown");
    delete copy;
}

TEST_F(ComboBoxTest, ABoxWithoutItsListStaysInert)
{
    H_CRTComboBox* combo = LoadCombo(kNoList);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetListBox(), nullptr);
    combo->AddItem("nowhere", 0, 1);
    EXPECT_FALSE(combo->SelectById(1, true));
    EXPECT_FALSE(combo->DeleteById(1, true));
    combo->Clear(true);
    combo->SetListFlag(true);
    EXPECT_EQ(combo->GetSelectedId(), -1);
    // The box still opens and closes with no list: the press opens it, the release on the text
    // leaves it open, and the second press closes it and frees the mouse. No line can be chosen,
    // so the owner hears nothing.
    EXPECT_EQ(combo->LButtonDown(0, kOnText), RT_HANDLED);
    EXPECT_EQ(combo->GetState(), kComboOpenFollowing);
    EXPECT_EQ(combo->LButtonUp(0, kOnText), RT_HANDLED);
    EXPECT_EQ(combo->LButtonDown(0, kOnText), RT_HANDLED);
    EXPECT_EQ(combo->GetState(), kComboClosed);
    EXPECT_FALSE(Captured(combo));
    EXPECT_EQ(m_owner.m_changes, 0);

    // Without a text child the shown text is empty.
    H_CRTComboBox bare;
    EXPECT_EQ(bare.GetText(), "");
    bare.SetText("ignored");
    bare.SetTextColor(1);
    EXPECT_EQ(bare.GetText(), "");
}

} // namespace
