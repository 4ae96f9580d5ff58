// The demonstration set's list screen in the viewer's frame on SDL's dummy drivers, driven through
// SDL's event queue as a person would: the viewer's screen code fills the lists and the combo box
// and makes the slider; the wheel, the arrow and page keys and a drag of the thumb scroll a list; a
// press on the combo box, a drag down its list and a release on a line choose that line; the option
// group and the slider report their choices to the screen.
#include "tests/tools/ViewerPulse.h"

#include "Source/RunTime/runtime/ComboBox.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/OptionGroup.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/addraw/DisplaySwitches.h"
#include "app/shell/VaspApp.h"
#include "lib/StringTable.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "tests/support/SdlEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

constexpr int16_t kListScreen = 1400;
constexpr int16_t kLines = 1410, kItems = 1420, kCombo = 1430, kOptions = 1440, kOptionsButton = 1445,
                  kChosenRow = 1446, kSliderPlace = 1450, kSliderValue = 1455, kSortButton = 1415;
// The list screen's place among the set's screens, counted from 0.
constexpr int kListScreenIndex = 4;

H_CPoint Centre(const H_CRect& r)
{
    return H_CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class ListScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame.SetFirstScreen(kListScreenIndex);
        ASSERT_EQ(m_frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "lists", 1), 1);
        m_screen = dynamic_cast<H_CRTGroup*>(m_frame.GetScene().GetCurrentScreen());
        ASSERT_NE(m_screen, nullptr);
        ASSERT_EQ(m_screen->ResID, kListScreen);
        m_lines = dynamic_cast<H_CRTListBox*>(Child(kLines));
        m_combo = dynamic_cast<H_CRTComboBox*>(Child(kCombo));
        ASSERT_NE(m_lines, nullptr);
        ASSERT_NE(m_combo, nullptr);
        ASSERT_NE(m_lines->GetScrollBar(), nullptr);
    }
    H_CRunTimeWexel* Child(int16_t resId) { return m_screen->GetChildren().FindChild(resId); }
    uint32_t Window() { return m_frame.GetWindow().windowId(); }
    void Mouse(uint32_t type, H_CPoint at)
    {
        std::string why;
        ASSERT_TRUE(sdlevents::PushMouse(Window(), type, at.x, at.y, &why)) << why;
        m_frame.PumpAndPulse();
    }
    void Click(H_CPoint at)
    {
        Mouse(SDL_MOUSEMOTION, at);
        Mouse(SDL_MOUSEBUTTONDOWN, at);
        Mouse(SDL_MOUSEBUTTONUP, at);
    }
    std::string TextOf(int16_t resId)
    {
        auto* text = dynamic_cast<H_CRTTextOut*>(Child(resId));
        return text ? text->GetText() : "(no text " + std::to_string(resId) + ")";
    }

    ViewerTestSetting m_setting{"dummy"};
    PulsedViewerFrame m_frame;
    H_CRTGroup* m_screen = nullptr;
    H_CRTListBox* m_lines = nullptr;
    H_CRTComboBox* m_combo = nullptr;
};

TEST_F(ListScreenTest, TheScreensCodeFillsTheListsAndTheComboBoxAndPutsASliderInItsPlace)
{
    EXPECT_EQ(m_lines->GetItemCount(), 40);
    EXPECT_EQ(m_lines->GetContentHeight(), 40 * m_lines->GetItemHeight());
    auto* items = dynamic_cast<H_CRTListBox*>(Child(kItems));
    ASSERT_NE(items, nullptr);
    EXPECT_NE(dynamic_cast<H_CRTListItem*>(items->GetItemTemplate()), nullptr);
    EXPECT_EQ(items->GetItemCount(), 16);
    EXPECT_EQ(m_combo->GetListBox()->GetItemCount(), 6);
    EXPECT_EQ(m_combo->GetSelectedId(), 0);
    EXPECT_EQ(m_combo->GetText(), "Ashford");
    auto* slider = dynamic_cast<H_CRTSlider*>(Child(kSliderPlace));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValueCount(), 11);
    ASSERT_NE(slider->GetScrollBar(), nullptr);
    EXPECT_EQ(slider->GetScrollBar()->GetScrollPos(), 5);
    EXPECT_EQ(TextOf(kSliderValue), "5");

    // The sort button orders the lines by their data.
    auto* sort = Child(kSortButton);
    ASSERT_NE(sort, nullptr);
    Click(Centre(sort->GetRect()));
    m_frame.PumpAndPulse();
    for (int i = 1; i < m_lines->GetItemCount(); ++i)
        ASSERT_LE(m_lines->GetItem(i - 1)->m_uItemData, m_lines->GetItem(i)->m_uItemData) << i;
}

TEST_F(ListScreenTest, TheWheelTheKeysAndADragOfTheThumbScrollAList)
{
    H_CRTScrollBar* bar = m_lines->GetScrollBar();
    const int32_t height = m_lines->GetItemHeight();
    ASSERT_GT(height, 0);
    ASSERT_GT(bar->GetRange(), 0);
    const H_CPoint inside = Centre(m_lines->GetViewport());
    Mouse(SDL_MOUSEMOTION, inside);

    // Two notches towards the user scroll two lines down, one away one line back.
    std::string why;
    ASSERT_TRUE(sdlevents::PushWheel(Window(), -2, inside.x, inside.y, &why)) << why;
    m_frame.PumpAndPulse();
    EXPECT_EQ(bar->GetScrollPos(), 2);
    EXPECT_EQ(m_lines->GetViewRect().top, 2 * height);
    ASSERT_TRUE(sdlevents::PushWheel(Window(), 1, inside.x, inside.y, &why)) << why;
    m_frame.PumpAndPulse();
    EXPECT_EQ(bar->GetScrollPos(), 1);

    // The navigation keys, through the platform's key flags, reach the item list: the screen
    // offers keys to its children from the last, and that is the last list with a scroll bar.
    auto* items = dynamic_cast<H_CRTListBox*>(Child(kItems));
    ASSERT_NE(items, nullptr);
    H_CRTScrollBar* itemBar = items->GetScrollBar();
    ASSERT_NE(itemBar, nullptr);
    const int32_t page = itemBar->GetPage(), range = itemBar->GetRange();
    ASSERT_EQ(page, 5);
    ASSERT_EQ(range, 11);
    struct KeyCase
    {
        SDL_Keycode sym;
        SDL_Scancode code;
        int32_t position;
    };
    const KeyCase keys[] = {{SDLK_DOWN, SDL_SCANCODE_DOWN, 1},     {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 6},
                            {SDLK_UP, SDL_SCANCODE_UP, 5},         {SDLK_END, SDL_SCANCODE_END, 11},
                            {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 6}, {SDLK_HOME, SDL_SCANCODE_HOME, 0}};
    for (const KeyCase& key : keys)
    {
        SCOPED_TRACE(SDL_GetKeyName(key.sym));
        ASSERT_TRUE(sdlevents::PushKey(Window(), key.sym, key.code, 0, &why)) << why;
        m_frame.PumpAndPulse();
        EXPECT_EQ(itemBar->GetScrollPos(), key.position);
        EXPECT_EQ(items->GetViewRect().top, key.position * items->GetItemHeight());
    }
    EXPECT_EQ(bar->GetScrollPos(), 1);

    // A press on the thumb, a move down half the travel and a release inside the track.
    H_CRunTimeWexel* thumb = bar->GetChildren().FindChild(kScrollThumbResID);
    ASSERT_NE(thumb, nullptr);
    const H_CPoint grab = Centre(thumb->GetRect());
    Mouse(SDL_MOUSEMOTION, grab);
    Mouse(SDL_MOUSEBUTTONDOWN, grab);
    EXPECT_TRUE(bar->IsDragging());
    const int32_t travel = bar->GetTravel();
    ASSERT_GT(travel, 0);
    const H_CPoint to{grab.x, grab.y + travel / 2};
    Mouse(SDL_MOUSEMOTION, to);
    // The position follows the pointer's distance down the track: (range + 1) x delta / travel.
    const int32_t dragged = (bar->GetRange() + 1) * (to.y - bar->GetTrackRect().top) / travel;
    ASSERT_GT(dragged, 1);
    EXPECT_EQ(bar->GetScrollPos(), dragged);
    Mouse(SDL_MOUSEBUTTONUP, to);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(bar->GetScrollPos(), dragged);
    EXPECT_EQ(m_lines->GetViewRect().top, dragged * height);
}

TEST_F(ListScreenTest, APressOnTheComboBoxADragDownItsListAndAReleaseOnALineChooseThatLine)
{
    H_CRTListBox* list = m_combo->GetListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(m_combo->GetState(), kComboClosed);
    const H_CPoint field = Centre(m_combo->GetTextChild()->GetRect());
    Mouse(SDL_MOUSEMOTION, field);
    Mouse(SDL_MOUSEBUTTONDOWN, field);
    EXPECT_EQ(m_combo->GetState(), kComboOpenFollowing);
    EXPECT_TRUE(list->m_bOn);

    // Down the list to its third line, then the release there.
    const H_CRect viewport = list->GetViewport();
    const H_CPoint third{(viewport.left + viewport.right) / 2, viewport.top + 2 * list->GetItemHeight() + 3};
    Mouse(SDL_MOUSEMOTION, H_CPoint{third.x, viewport.top + 3});
    Mouse(SDL_MOUSEMOTION, third);
    EXPECT_EQ(list->GetHighlightedIndex(), 2);
    Mouse(SDL_MOUSEBUTTONUP, third);
    EXPECT_EQ(m_combo->GetState(), kComboClosed);
    EXPECT_FALSE(list->m_bOn);
    EXPECT_EQ(m_combo->GetSelectedId(), 2);
    EXPECT_EQ(m_combo->GetText(), "Calder");
}

TEST_F(ListScreenTest, TheOptionGroupAndTheSliderTellTheScreenWhatWasChosen)
{
    auto* options = dynamic_cast<H_CRTRadioGroup*>(Child(kOptions));
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->GetRowCount(), 5);
    auto* open = Child(kOptionsButton);
    ASSERT_NE(open, nullptr);
    Click(Centre(open->GetRect()));
    m_frame.PumpAndPulse();
    ASSERT_TRUE(options->IsOpen());
    const H_CPoint row = Centre(options->GetRowRect(2));
    Mouse(SDL_MOUSEMOTION, row);
    EXPECT_EQ(options->GetSelected(), 2);
    Mouse(SDL_MOUSEBUTTONDOWN, row);
    Mouse(SDL_MOUSEBUTTONUP, row);
    m_frame.PumpAndPulse();
    EXPECT_FALSE(options->IsOpen());
    EXPECT_EQ(TextOf(kChosenRow), "Monthly");

    // A click on the slider's track 25 pixels above its bottom: of 11 values over 170 pixels,
    // ((25 - 170 / 22) x 11 / 170) + 0.5 = 1.66, value 1.
    auto* slider = dynamic_cast<H_CRTSlider*>(Child(kSliderPlace));
    ASSERT_NE(slider, nullptr);
    const H_CRect r = slider->GetRect();
    ASSERT_EQ(r.bottom - r.top, 170);
    Click(H_CPoint{(r.left + r.right) / 2, r.bottom - 25});
    m_frame.PumpAndPulse();
    EXPECT_EQ(TextOf(kSliderValue), "1");
    EXPECT_EQ(slider->GetSliderPosition(), 1);
}

} // namespace
