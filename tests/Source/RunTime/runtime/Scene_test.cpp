// The scene: the pulse list's periods and changes during its walk, the dirty-rectangle registry
// (its cut, its log lines, the one union rectangle, the user-interface thread only), the screen
// history, the mouse object with its capture, focus and keys, posted commands, sounds without a
// sound manager, and an object destroyed while the scene still pointed at it.
#include "tests/support/ToolkitScene.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using LogLines = std::vector<std::pair<int, std::string>>;

// Gives rectangles a text form, so that expected lists stay readable and a failed comparison
// prints coordinates. The order is left, top, right, bottom.
std::string RectText(const H_CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A screen that writes its turning on and off into the journal.
class JournalScreen : public TestGroup
{
public:
    using TestGroup::TestGroup;
    // The line is written before the base class acts, so anything the base class journals comes
    // after it.
    void TurnOn() override
    {
        m_pJournal->push_back(m_strLabel + ":TurnOn");
        TestGroup::TurnOn();
    }
    void TurnOff() override
    {
        m_pJournal->push_back(m_strLabel + ":TurnOff");
        TestGroup::TurnOff();
    }
};

// Shared ground for the scene tests. Most of them drive m_scene directly and compare m_journal,
// which the test widgets write to, with an exact list, so both the calls and their order are
// checked.
class SceneTest : public ToolkitSceneTest
{
protected:
    // A full-screen screen, on, holding the given children (owned by it, told of by it).
    TestGroup* AddScreenWith(const char* label, std::vector<TestWexel*> children)
    {
        TestGroup* screen = AddScreen(label);
        // Insertion order matters to the tests: where two children overlap or both hear a command,
        // their order here shows in the journal.
        for (TestWexel* child : children)
            screen->GetChildren().InsertChild(child);
        screen->SetOwner(nullptr);
        screen->SetSize(kScreenWidth, kScreenHeight);
        screen->TurnOn();
        // Setting up may leave dirty rectangles and journal lines behind. Both are emptied last,
        // so a test sees just what it causes itself.
        m_scene->GetDirtyRectList()->clear();
        m_journal.clear();
        return screen;
    }

    // The caller gets a bare pointer and must hand it to something that destroys it, such as a
    // screen's children or the scene's object list. The tooltip is more than text here: the mouse
    // tests rely on a widget with one becoming the mouse object under the pointer.
    TestWexel* Widget(const char* label, H_CRect rect, const char* toolTip = "")
    {
        auto* widget = new TestWexel(&m_journal, label, rect);
        widget->m_strToolTip = toolTip;
        return widget;
    }

    // The scene's own pulses, each journal line marked with the frame counter it ran at.
    ToolkitJournal PulseScene(int times, const std::function<void(uint32_t)>& before = {})
    {
        ToolkitJournal seen;
        for (int i = 0; i < times; ++i)
        {
            // Read before the pulse, because Pulse advances the counter. The first call on a fresh
            // scene therefore marks its lines with 0.
            uint32_t counter = m_scene->GetFrameCounter();
            if (before) before(counter);
            // Cleared after the callback, so what the callback itself causes is not taken for part
            // of the pulse.
            m_journal.clear();
            EXPECT_EQ(m_scene->Pulse(), 1);
            for (const std::string& line : m_journal)
                seen.push_back(line + "@" + std::to_string(counter));
        }
        m_journal.clear();
        return seen;
    }

    // The dirty list as text, in the list's own order, each entry being the rectangle and then its
    // stored area, as in "(9,9,20,20) 121".
    std::vector<std::string> Registered()
    {
        std::vector<std::string> out;
        for (const H_CDirtyRect& d : *m_scene->GetDirtyRectList())
            out.push_back(RectText(d.m_rect) + " " + std::to_string(d.m_uArea));
        return out;
    }

    // Copies level and text of each captured line into pairs, which can be compared in one step
    // with a table of expected lines.
    LogLines Logged()
    {
        LogLines out;
        for (const CapturedLine& line : m_log->lines())
            out.emplace_back(line.level, line.text);
        return out;
    }
};

// An object is pulsed in frames whose counter is a multiple of its period, whatever frame it
// registered in. Periods of zero and below behave like a period of 1.
TEST_F(SceneTest, ObjectsPulseOnceEveryPeriodCountedFromTheFrameCounter)
{
    std::unique_ptr<TestWexel> a(new TestWexel(&m_journal, "A"));
    std::unique_ptr<TestWexel> b(new TestWexel(&m_journal, "B"));
    std::unique_ptr<TestWexel> zero(new TestWexel(&m_journal, "zero"));
    std::unique_ptr<TestWexel> negative(new TestWexel(&m_journal, "negative"));
    a->StartPulse(3);
    zero->StartPulse(0);
    negative->StartPulse(-4);

    ToolkitJournal seen = PulseScene(7,
                                     [&](uint32_t counter)
                                     {
                                         // B joins at counter 4 with period 3 and is first pulsed
                                         // at 6, not at once and not at 7: the phase comes from
                                         // the counter, not from the moment of joining. It comes
                                         // last in frame 6 because it registered last.
                                         if (counter == 4) b->StartPulse(3);
                                     });
    EXPECT_EQ(seen, (ToolkitJournal{
                        "A:Pulse@0",
                        "zero:Pulse@0",
                        "negative:Pulse@0",
                        "zero:Pulse@1",
                        "negative:Pulse@1",
                        "zero:Pulse@2",
                        "negative:Pulse@2",
                        "A:Pulse@3",
                        "zero:Pulse@3",
                        "negative:Pulse@3",
                        "zero:Pulse@4",
                        "negative:Pulse@4",
                        "zero:Pulse@5",
                        "negative:Pulse@5",
                        "A:Pulse@6",
                        "zero:Pulse@6",
                        "negative:Pulse@6",
                        "B:Pulse@6",
                    }));
    EXPECT_EQ(m_scene->GetFrameCounter(), 7u);
}

TEST_F(SceneTest, RegistrationsChangedDuringTheWalkTakeEffectAtOnce)
{
    std::unique_ptr<TestWexel> a(new TestWexel(&m_journal, "A"));
    std::unique_ptr<TestWexel> b(new TestWexel(&m_journal, "B"));
    std::unique_ptr<TestWexel> c(new TestWexel(&m_journal, "C"));
    auto* d = new TestWexel(&m_journal, "D");
    a->StartPulse(1);
    b->StartPulse(1);
    c->StartPulse(1);
    // Runs while the scene is walking its pulse list. B stands after A and has not been reached
    // yet, and D is not in the list at all when the walk begins.
    a->m_action = [&]
    {
        b->StopPulse();
        d->StartPulse(1);
    };
    // B is skipped although it was registered when the frame began, and D is pulsed in the very
    // frame it was added. A walk over a copy of the list would fail on both counts.
    EXPECT_EQ(PulseScene(1), (ToolkitJournal{"A:Pulse@0", "C:Pulse@0", "D:Pulse@0"}));
    EXPECT_FALSE(b->m_bPulsing);

    // The last item destroys itself while it is pulsed.
    d->m_action = [d] { delete d; };
    // D still has its line for frame 1, since the journal entry is written before the action
    // destroys it.
    EXPECT_EQ(PulseScene(1), (ToolkitJournal{"A:Pulse@1", "C:Pulse@1", "D:Pulse@1"}));
    EXPECT_EQ(m_scene->GetPulseCount(), 2);
    EXPECT_EQ(PulseScene(1), (ToolkitJournal{"A:Pulse@2", "C:Pulse@2"}));
}

// Each case starts with an empty list and an empty log, and pins the result of registering: which
// lines are logged, and which single rectangle, if any, remains.
TEST_F(SceneTest, DirtyRectanglesAreCutLoggedAndMergedIntoOne)
{
    struct Registration
    {
        H_CRect rect;
        int16_t resId;
    };
    // Logged when a coordinate lies more than 50 pixels outside the 800 x 600 screen. It is a
    // notice only: the rectangle is still cut and, if something remains, registered.
    const char* unexpected = "H_CRTScene::RegisterDirtyRect got unexpected rect ";
    // Logged when nothing is left after the cut, so nothing is registered. Ids 2899 to 2918 are
    // exempt from this line, and the cases test both ends of that range and the ids next to them.
    const char* trimmed = "H_CRTScene::RegisterDirtyRect trimmed ";
    const struct
    {
        const char* name;
        // Registered in this order, all under the label "panel", which the log lines repeat.
        std::vector<Registration> given;
        LogLines logged;
        // Traced for the first case: (790,590,900,700) is cut to (790,590,800,600), then widened
        // by one to the left and the top, giving (789,589,800,600), which is 11 x 11 = 121. An
        // edge already at 0 is not widened, so two rectangles at (0,0) and (500,500) merge to
        // (0,0,510,510) with area 260100.
        std::vector<std::string> registered; // rectangle and area, largest first
    } cases[] = {
        {"beyond the bottom right",
         {{{790, 590, 900, 700}, 300}},
         {{2, std::string(unexpected) + "(790,590),(900,700) label panel"}},
         {"(789,589,800,600) 121"}},
        {"no width",
         {{{100, 100, 100, 200}, 300}},
         {{2, std::string(trimmed) + "(100,100),(100,200) to an empty rect, label panel"}},
         {}},
        {"no width, a map label", {{{100, 100, 100, 200}, 2905}}, {}, {}},
        {"no width, first quiet id", {{{100, 100, 100, 200}, 2899}}, {}, {}},
        {"no width, last quiet id", {{{100, 100, 100, 200}, 2918}}, {}, {}},
        {"no width, below the quiet ids",
         {{{100, 100, 100, 200}, 2898}},
         {{2, std::string(trimmed) + "(100,100),(100,200) to an empty rect, label panel"}},
         {}},
        {"no width, above the quiet ids",
         {{{100, 100, 100, 200}, 2919}},
         {{2, std::string(trimmed) + "(100,100),(100,200) to an empty rect, label panel"}},
         {}},
        {"wholly off the screen",
         {{{900, 100, 950, 200}, 300}},
         {{2, std::string(unexpected) + "(900,100),(950,200) label panel"},
          {2, std::string(trimmed) + "(900,100),(950,200) to an empty rect, label panel"}},
         {}},
        {"just beside the right edge",
         {{{800, 100, 820, 200}, 300}},
         {{2, std::string(trimmed) + "(800,100),(820,200) to an empty rect, label panel"}},
         {}},
        {"two apart", {{{0, 0, 10, 10}, 300}, {{500, 500, 510, 510}, 300}}, {}, {"(0,0,510,510) 260100"}},
        {"50 pixels out on every side", {{{-50, -50, 850, 650}, 300}}, {}, {"(0,0,800,600) 480000"}},
        {"51 pixels out on the left",
         {{{-51, 10, 20, 20}, 300}},
         {{2, std::string(unexpected) + "(-51,10),(20,20) label panel"}},
         {"(0,9,20,20) 220"}},
        {"51 pixels out at the bottom",
         {{{10, 10, 20, 651}, 300}},
         {{2, std::string(unexpected) + "(10,10),(20,651) label panel"}},
         {"(9,9,20,600) 6501"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_scene->GetDirtyRectList()->clear();
        m_log->clear();
        for (const Registration& r : c.given)
            m_scene->RegisterDirtyRect(r.rect, "panel", r.resId);
        // The order of lines counts too: a rectangle both far out and empty after the cut, such as
        // (900,100,950,200), logs the unexpected line first and the trimmed line second.
        EXPECT_EQ(Logged(), c.logged);
        EXPECT_EQ(Registered(), c.registered);
    }
}

// Recomputes cut, widening and union independently and compares after each registration, so a
// mismatch is reported at the first step where the two part.
TEST_F(SceneTest, ARandomSequenceAlwaysLeavesOneUnionRectangle)
{
    // The fixed seed repeats the same sequence on each run with the same library, so the
    // registration number in a failure message can be found again.
    std::mt19937 random(1000);
    // The ranges reach past all four edges, and a size of 0 is possible, so rectangles that are
    // partly cut, wholly outside or empty from the start can all occur.
    std::uniform_int_distribution<int> left(-120, 900), top(-120, 700), size(0, 120);
    bool any = false;
    H_CRect expected{0, 0, 0, 0};
    int registeredSome = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // The frame redraws and empties the list now and then; each frame's union starts afresh.
        if (i % 8 == 0)
        {
            // The list and the flag must be reset together. Otherwise the expected union would
            // still hold rectangles the scene has dropped.
            m_scene->GetDirtyRectList()->clear();
            any = false;
        }
        H_CRect given{left(random), top(random), 0, 0};
        given.right = given.left + size(random);
        given.bottom = given.top + size(random);
        m_scene->RegisterDirtyRect(given, "random", 300);

        // Cut to the 800 x 600 screen; what remains is widened by one to the left and the top.
        H_CRect cut{std::max(given.left, 0), std::max(given.top, 0), std::min(given.right, 800),
                    std::min(given.bottom, 600)};
        // Emptiness is tested before the widening. In the other order a rectangle of no width at x
        // = 100 would become 99 to 100 and count as one to redraw.
        if (cut.right > cut.left && cut.bottom > cut.top)
        {
            if (cut.left > 0) --cut.left;
            if (cut.top > 0) --cut.top;
            // The first rectangle after a reset is taken as it is. Joining it with the initial
            // (0,0,0,0) would wrongly pull the union to the top left corner.
            expected =
                any ? H_CRect{std::min(expected.left, cut.left), std::min(expected.top, cut.top),
                              std::max(expected.right, cut.right), std::max(expected.bottom, cut.bottom)}
                    : cut;
            any = true;
            ++registeredSome;
        }
        const std::vector<H_CDirtyRect>& list = *m_scene->GetDirtyRectList();
        // Checked with ASSERT because list[0] is read below. An empty rectangle must leave the
        // list as it was, whether that is empty or holding one union.
        ASSERT_EQ(list.size(), any ? 1u : 0u) << "after " << RectText(given) << ", registration " << i;
        if (!any) continue;
        ASSERT_EQ(RectText(list[0].m_rect), RectText(expected))
            << "after " << RectText(given) << ", registration " << i;
        // The area must belong to the merged rectangle, gaps included, and not be the sum of the
        // areas registered.
        ASSERT_EQ(list[0].m_uArea,
                  static_cast<uint32_t>((expected.right - expected.left) * (expected.bottom - expected.top)));
    }
    // The sequence holds both kinds: rectangles that register and rectangles cut to nothing.
    EXPECT_GT(registeredSome, 300);
    // Together with the line above, this guards the test itself: of 1000 rectangles, more than 300
    // but fewer than 900 must register, or one of the two paths would hardly be exercised.
    EXPECT_LT(registeredSome, 900);
}

TEST_F(SceneTest, OnlyTheUserInterfaceThreadRegistersDirtyRectangles)
{
    std::thread other(
        [this]
        {
            m_scene->RegisterDirtyRect(H_CRect{10, 10, 20, 20}, "other", 300);
            // From the owning thread this one would be logged, since it lies more than 50 pixels
            // out. It shows that the thread check comes before the logging as well as before the
            // list.
            m_scene->RegisterDirtyRect(H_CRect{900, 900, 1000, 1000}, "other", 300);
        });
    // The join must come before the checks: it ensures that both calls have finished and that list
    // and log are not read while the other thread is running.
    other.join();
    EXPECT_TRUE(Registered().empty());
    EXPECT_TRUE(Logged().empty());

    // The counterpart: the same rectangle from this thread does register, so the empty list above
    // is due to the thread and not to the rectangle.
    m_scene->RegisterDirtyRect(H_CRect{10, 10, 20, 20}, "ours", 300);
    EXPECT_EQ(Registered(), (std::vector<std::string>{"(9,9,20,20) 121"}));
}

// Going back takes one step into the history and drops the rest, so a second GoBack leads to the
// home screen.
TEST_F(SceneTest, TheHistoryKeepsFiveScreensAndGoBackEmptiesIt)
{
    std::vector<JournalScreen*> screens;
    for (const char* label : {"home", "s1", "s2", "s3", "s4", "s5", "s6", "s7"})
    {
        screens.push_back(new JournalScreen(&m_journal, label));
        m_scene->GetScreenList().InsertChild(screens.back());
    }
    JournalScreen* home = screens[0];
    m_scene->SetHomeScreen(home);
    // Nothing is current yet, so the first push adds nothing; s1 to s6 are pushed after it.
    for (int i = 1; i <= 7; ++i)
        m_scene->SetScreen(screens[i], true, false);
    EXPECT_EQ(m_scene->GetHistoryCount(), 5);
    EXPECT_EQ(m_scene->GetCurrentScreen(), screens[7]);

    m_journal.clear();
    m_scene->GoBack();
    // The screen shown just before s7 was s6, yet the way back leads to s5: six screens were
    // pushed and there is room for five.
    EXPECT_EQ(m_scene->GetCurrentScreen(), screens[5]);
    EXPECT_EQ(m_scene->GetHistoryCount(), 0);
    // The old screen is turned off before the new one is turned on, so the two are not on
    // together.
    EXPECT_EQ(m_journal, (ToolkitJournal{"s7:TurnOff", "s5:TurnOn"}));

    m_journal.clear();
    m_scene->GoBack();
    EXPECT_EQ(m_scene->GetCurrentScreen(), home);
    EXPECT_EQ(m_journal, (ToolkitJournal{"s5:TurnOff", "home:TurnOn"}));
    EXPECT_TRUE(home->m_bOn);
    EXPECT_FALSE(screens[5]->m_bOn);

    // Without a current screen there is nothing to go back from.
    m_scene->SetScreen(nullptr, false, false);
    m_journal.clear();
    m_scene->GoBack();
    // The home screen is still set at this point, but it is not used as a fallback when no screen
    // is current.
    EXPECT_EQ(m_scene->GetCurrentScreen(), nullptr);
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(SceneTest, SetScreenKeepsOrClearsTheHistoryAndIgnoresTheCurrentScreen)
{
    std::vector<JournalScreen*> screens;
    for (const char* label : {"s1", "s2", "s3", "s4", "s5"})
    {
        screens.push_back(new JournalScreen(&m_journal, label));
        m_scene->GetScreenList().InsertChild(screens.back());
    }
    m_scene->SetScreen(screens[0], true, false);
    m_scene->SetScreen(screens[1], true, false);
    m_scene->SetScreen(screens[2], true, false);
    ASSERT_EQ(m_scene->GetHistoryCount(), 2);

    m_journal.clear();
    // Asks for both a push and a clear, yet the current screen given again changes nothing: it is
    // not turned off and on, and the history keeps its two entries.
    m_scene->SetScreen(screens[2], true, true);
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(m_scene->GetHistoryCount(), 2);
    EXPECT_TRUE(screens[2]->m_bOn);

    // With neither flag the screen changes but the history stays, so s3 is not recorded as a place
    // to return to.
    m_scene->SetScreen(screens[3], false, false);
    EXPECT_EQ(m_scene->GetHistoryCount(), 2);
    EXPECT_EQ(m_journal, (ToolkitJournal{"s3:TurnOff", "s4:TurnOn"}));
    m_scene->SetScreen(screens[4], false, true);
    EXPECT_EQ(m_scene->GetHistoryCount(), 0);
}

// Covers who hears a move: the mouse object while it is under the pointer or holds the capture.
// The widgets differ in place and in that just one has a tooltip.
TEST_F(SceneTest, TheMouseObjectFollowsThePointerUnlessItHoldsTheCapture)
{
    TestWexel* tip = Widget("tip", {100, 100, 200, 200}, "a tip");
    TestWexel* plain = Widget("plain", {300, 300, 600, 600});
    AddScreenWith("screen", {tip, plain});

    // The answer is 0 even though the widget hears the move, so the return value does not tell
    // whether a move reached anything.
    EXPECT_EQ(m_scene->MouseMove(0, 150, 150), 0);
    EXPECT_EQ(m_journal, (ToolkitJournal{"tip:MouseEnter", "tip:MouseMove:150,150"}));
    EXPECT_EQ(m_scene->GetMouseObject(), tip);

    // Moves are never offered down the screen list: the plain widget hears nothing.
    m_journal.clear();
    m_scene->MouseMove(0, 500, 500);
    EXPECT_EQ(m_journal, (ToolkitJournal{"tip:MouseLeave"}));
    // The plain widget covers this point but has no tooltip, so the scene is left with no mouse
    // object at all.
    EXPECT_EQ(m_scene->GetMouseObject(), nullptr);

    m_scene->MouseMove(0, 150, 150);
    tip->CaptureMouse();
    EXPECT_TRUE(m_scene->IsMouseCaptured());
    m_journal.clear();
    m_scene->MouseMove(0, 500, 500);
    m_scene->MouseMove(0, 10, 10);
    // Both points lie outside the holder's rectangle, and still it gets the moves, with their
    // coordinates unchanged and no MouseLeave.
    EXPECT_EQ(m_journal, (ToolkitJournal{"tip:MouseMove:500,500", "tip:MouseMove:10,10"}));
    EXPECT_EQ(m_scene->GetMouseObject(), tip);

    // Released, it stays the mouse object until the next move.
    m_journal.clear();
    tip->ReleaseMouse();
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    EXPECT_EQ(m_scene->GetMouseObject(), tip);
    // The leaving that the capture held back is reported here, by the first move after the
    // release.
    m_scene->MouseMove(0, 500, 500);
    EXPECT_EQ(m_journal, (ToolkitJournal{"tip:MouseLeave"}));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(SceneTest, UnexpectedReleasesAreLoggedAndStillClearTheCapture)
{
    std::unique_ptr<TestWexel> holder(new TestWexel(&m_journal, "holder"));
    std::unique_ptr<TestWexel> other(new TestWexel(&m_journal, "other"));
    // The text that %p gives differs between platforms, so the expected log lines are built with
    // the same format instead of being written out.
    auto pointer = [](const void* p)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%p", p);
        return std::string(text);
    };

    // The answer is 1 even when nothing was captured. The log line is the only sign that the call
    // was out of place.
    EXPECT_EQ(m_scene->ReleaseMouse(other.get()), 1);
    EXPECT_EQ(Logged(), (LogLines{{2, "H_CRTScene::ReleaseMouse (" + pointer(other.get()) +
                                          " (other)) but mouse focus is not captured."}}));

    m_log->clear();
    EXPECT_EQ(m_scene->CaptureMouse(holder.get()), 1);
    // A release by an object that is not the holder still ends the holder's capture, so code that
    // captures cannot count on keeping it until its own release.
    EXPECT_EQ(m_scene->ReleaseMouse(other.get()), 1);
    EXPECT_EQ(Logged(),
              (LogLines{{2, "H_CRTScene::ReleaseMouse (" + pointer(other.get()) +
                                " (other)) but focus is held by " + pointer(holder.get()) + " (holder)."}}));
    EXPECT_FALSE(m_scene->IsMouseCaptured());
}

// Also shows that killing the focus works only for the object that has it.
TEST_F(SceneTest, TheOldFocusIsToldEvenWhenItTakesTheFocusAgain)
{
    std::unique_ptr<TestWexel> a(new TestWexel(&m_journal, "a"));
    std::unique_ptr<TestWexel> b(new TestWexel(&m_journal, "b"));
    EXPECT_EQ(m_scene->SetFocus(a.get()), 1);
    EXPECT_TRUE(m_journal.empty());
    // LoseFocus goes to the previous holder without a check whether the new one is the same. An
    // object must therefore not take LoseFocus as proof that the focus is gone.
    EXPECT_EQ(m_scene->SetFocus(a.get()), 1);
    EXPECT_EQ(m_journal, (ToolkitJournal{"a:LoseFocus"}));
    EXPECT_EQ(m_scene->GetFocus(), a.get());

    m_journal.clear();
    m_scene->SetFocus(b.get());
    EXPECT_EQ(m_journal, (ToolkitJournal{"a:LoseFocus"}));
    // Answers 0 and leaves b in place: an object that has already lost the focus cannot take it
    // from its successor.
    EXPECT_EQ(m_scene->KillFocus(a.get()), 0);
    EXPECT_EQ(m_scene->GetFocus(), b.get());
    EXPECT_EQ(m_scene->KillFocus(b.get()), 1);
    EXPECT_EQ(m_scene->GetFocus(), nullptr);
}

TEST_F(SceneTest, KeysGoToTheFocusBeforeTheScreens)
{
    TestWexel* onScreen = Widget("onscreen", {0, 0, 800, 600});
    AddScreenWith("screen", {onScreen});
    std::unique_ptr<TestWexel> focus(new TestWexel(&m_journal, "focus"));
    H_CKeyRecord key;
    // The journal shows the key as a number: 'K' is 75, hence the "Char:75" lines.
    key.m_uKey = 'K';

    const struct
    {
        const char* name;
        bool focused;
        // The last case sets this to handled although the object has no focus, which shows that
        // its answer is not asked for.
        int focusAnswer;
        int screenAnswer;
        ToolkitJournal reached;
        // What the scene returns: 1 when somebody took the key, 0 when it went past everyone.
        int answer;
    } cases[] = {
        {"the focus takes it", true, RT_HANDLED, RT_DEFAULT, {"focus:Char:75"}, 1},
        {"the focus passes it on", true, RT_DEFAULT, RT_DEFAULT, {"focus:Char:75", "onscreen:Char:75"}, 0},
        {"a screen's widget takes it",
         true,
         RT_DEFAULT,
         RT_HANDLED,
         {"focus:Char:75", "onscreen:Char:75"},
         1},
        {"no focus", false, RT_HANDLED, RT_DEFAULT, {"onscreen:Char:75"}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Changing the focus writes LoseFocus into the journal, so this must come before the
        // journal is cleared.
        m_scene->SetFocus(c.focused ? focus.get() : nullptr);
        focus->m_iAnswer = c.focusAnswer;
        onScreen->m_iAnswer = c.screenAnswer;
        m_journal.clear();
        EXPECT_EQ(m_scene->Char(key), c.answer);
        EXPECT_EQ(m_journal, c.reached);
    }
}

// A command goes to the screen, then its children, then the object list, and stops at the first
// that handles it.
TEST_F(SceneTest, ACommandNoScreenTakesReachesTheObjectListEvenWhenOff)
{
    TestWexel* onScreen = Widget("onscreen", {0, 0, 800, 600});
    AddScreenWith("screen", {onScreen});
    // A screen that is off is not offered commands; a registered object is, on or off.
    m_scene->GetScreenList().InsertChild(Widget("offscreen", {0, 0, 800, 600}));
    TestWexel* object = Widget("object", {0, 0, 0, 0});
    // Joins the object list without ever being turned on. The ASSERT below secures this, since the
    // test would prove little with an object that is on.
    object->AddToScene();
    ASSERT_FALSE(object->m_bOn);

    const struct
    {
        const char* name;
        int screenAnswer;
        int objectAnswer;
        ToolkitJournal reached;
        int answer;
    } cases[] = {
        {"nobody takes it",
         RT_DEFAULT,
         RT_DEFAULT,
         {"screen:OnCommand:9:4", "onscreen:OnCommand:9:4", "object:OnCommand:9:4"},
         0},
        {"the object takes it",
         RT_DEFAULT,
         RT_HANDLED,
         {"screen:OnCommand:9:4", "onscreen:OnCommand:9:4", "object:OnCommand:9:4"},
         1},
        {"a screen's widget takes it",
         RT_HANDLED,
         RT_DEFAULT,
         {"screen:OnCommand:9:4", "onscreen:OnCommand:9:4"},
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        onScreen->m_iAnswer = c.screenAnswer;
        object->m_iAnswer = c.objectAnswer;
        m_journal.clear();
        EXPECT_EQ(m_scene->Command(9, 4), c.answer);
        // The "offscreen" widget is missing from each expected list, even in the case where nobody
        // takes the command.
        EXPECT_EQ(m_journal, c.reached);
    }
}

// The requester is told of the change within the call itself, with a null argument, so code
// waiting for a sound to finish does not hang when there is no sound.
TEST_F(SceneTest, WithoutASoundManagerTheRequesterHearsAtOnce)
{
    std::unique_ptr<TestWexel> requester(new TestWexel(&m_journal, "requester"));
    m_scene->PlaySound(5, requester.get());
    EXPECT_EQ(m_journal, (ToolkitJournal{"requester:HasChangedState:null"}));

    m_journal.clear();
    m_scene->PlaySound(5, nullptr);
    // Neither a request without a requester nor a widget's own ActivateAudio leads to a
    // notification here.
    requester->ActivateAudio(5);
    EXPECT_TRUE(m_journal.empty());
}

// The victim is held as child, pulse entry, focus, mouse object and capture holder at once. All of
// these must be dropped when it is destroyed, or the later input would reach a dead object.
TEST_F(SceneTest, AnObjectDestroyedWhileTheSceneHoldsItIsForgottenEverywhere)
{
    TestWexel* victim = Widget("victim", {100, 100, 200, 200}, "a tip");
    TestWexel* other = Widget("other", {0, 0, 800, 600});
    TestGroup* screen = AddScreenWith("screen", {victim, other});
    victim->StartPulse(1);
    other->StartPulse(1);
    victim->TakeFocus();
    victim->CaptureMouse();
    // The pulse's move reaches it first, and it destroys itself there: the queued click, key,
    // click and command and the scene's own pulse all come after it.
    victim->m_action = [screen, victim] { screen->GetChildren().RemoveChild(victim, true); };
    m_journal.clear();

    // Input is only stored or queued here. It is delivered inside the application's Pulse below,
    // the move ahead of the queue.
    ASSERT_EQ(m_app->SetMouseMove(0, 150, 150), 1);
    H_CKeyRecord key;
    key.m_uKey = 'K';
    ASSERT_EQ(H_CRTWexel::PostLButtonDown(1, 150, 150), 1);
    ASSERT_EQ(H_CRTWexel::PostKeyEvent(key), 1);
    ASSERT_EQ(H_CRTWexel::PostLButtonDown(1, 160, 160), 1);
    ASSERT_EQ(H_CRTWexel::PostCommand(3, 0), 1);
    ASSERT_EQ(m_app->Pulse(true), 1);
    // With focus and capture gone, the key and both clicks find the other widget through the
    // screen. Its own pulse comes last, after the queue has been emptied.
    EXPECT_EQ(m_journal, (ToolkitJournal{
                             "victim:MouseMove:150,150",
                             "other:LButtonDown:150,150",
                             "other:Char:75",
                             "other:LButtonDown:160,160",
                             "screen:OnCommand:3:0",
                             "other:OnCommand:3:0",
                             "other:Pulse",
                         }));
    EXPECT_EQ(m_scene->GetFocus(), nullptr);
    EXPECT_EQ(m_scene->GetMouseObject(), nullptr);
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    EXPECT_EQ(m_scene->GetPulseCount(), 1);

    // The pointer is delivered again where the victim was.
    m_journal.clear();
    ASSERT_EQ(m_app->Pulse(true), 1);
    // The other widget covers (150,150) but has no tooltip, so it does not become the mouse object
    // and records nothing but its pulse.
    EXPECT_EQ(m_journal, (ToolkitJournal{"other:Pulse"}));
    EXPECT_TRUE(Logged().empty());
}

// A widget that a screen holds may also join the object list, to hear commands while it is off:
// destroying the scene destroys it once.
TEST_F(SceneTest, AWidgetHeldByAScreenAndInTheObjectListIsDestroyedOnce)
{
    TestWexel* listener = Widget("listener", {0, 0, 10, 10});
    AddScreenWith("screen", {listener});
    listener->AddToScene();
    auto* loose = new TestWexel(&m_journal, "loose");
    loose->AddToScene();
    // The listener and the loose object. The listener is thus reachable both from its screen and
    // from this list when the scene is destroyed.
    ASSERT_EQ(m_scene->GetObjectList().GetCount(), 2);
    ASSERT_EQ(H_CRTWexel::PostCommand(9, 1), 1);
    ASSERT_EQ(m_app->Pulse(true), 1);

    // Taken after all objects exist and just before the scene goes, so the difference counts what
    // this destruction frees.
    size_t before = H_CRunTimeWexel::GetHeapObjects();
    ASSERT_EQ(m_app->SetScene(nullptr, true), 1);
    // The scene has been destroyed by the call above, so the fixture's pointer must not be left
    // pointing at it.
    m_scene = nullptr;
    // The screen, the listener and the loose object.
    EXPECT_EQ(before - H_CRunTimeWexel::GetHeapObjects(), 3u);
}

} // namespace
