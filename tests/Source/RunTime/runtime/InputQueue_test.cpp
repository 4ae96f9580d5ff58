// The toolkit's queued input and its pulse: posting without a scene, the one kept pointer
// position with the keyboard's modifiers, arrival order across the event kinds and the commands
// that handlers submit, an event that could not be allocated, and the hot keys that post commands.
#include "tests/support/ToolkitScene.h"

#include <SDL.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// While set, the nothrow allocation that the queue makes its events with fails.
std::atomic<bool> g_failNothrowNew{false};

// A scope guard: the destructor clears the flag even when a failed ASSERT returns early. Guards
// must not be nested, because the inner one's end would switch allocation back on for the outer
// one.
struct FailingNothrowNew
{
    FailingNothrowNew() { g_failNothrowNew.store(true); }
    ~FailingNothrowNew() { g_failNothrowNew.store(false); }
};
} // namespace

// Otherwise the ordinary allocation, so that the sanitizer pairs it with the ordinary delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The replacement holds for the whole test program, so while the flag is set other callers of
    // this form get null too, not just the queue. The throwing form is untouched, so strings and
    // vectors still work inside the guarded scope.
    if (g_failNothrowNew.load(std::memory_order_relaxed)) return nullptr;
    try
    {
        return ::operator new(size);
    }
    catch (...)
    {
        // The function is noexcept, so an exception leaving it would end the program; running out
        // of memory becomes null instead.
        return nullptr;
    }
}

namespace
{

// The argument order is Ctrl, Alt, Shift, character, which differs from AddHotKey's. Fields not
// assigned here keep what the record starts with, so a test that needs a repeat count or flags
// sets them itself.
H_CKeyRecord Key(uint32_t code, uint32_t ctrl = 0, uint32_t alt = 0, uint32_t shift = 0, uint32_t isChar = 0)
{
    H_CKeyRecord key;
    key.m_uKey = code;
    key.m_uCtrl = ctrl;
    key.m_uAlt = alt;
    key.m_uShift = shift;
    key.m_uIsChar = isChar;
    return key;
}

// A full-screen screen, on, holding one full-screen button; both write to the journal.
class InputQueueTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ToolkitSceneTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so without this
        // check the set-up would carry on with a scene that may not exist.
        if (HasFatalFailure()) return;
        m_screen = AddScreen("screen");
        m_button = new TestWexel(&m_journal, "button", H_CRect{0, 0, 800, 600});
        m_screen->GetChildren().InsertChild(m_button);
        m_screen->SetOwner(nullptr);
        m_screen->SetSize(800, 600);
        m_screen->TurnOn();
        // Drops what building and turning on the screen wrote, so the tests can compare the whole
        // journal with an exact list.
        m_journal.clear();
        m_log->clear();
    }

    void TearDown() override
    {
        // SDL keeps the modifier state for the whole process, so a test that stops early with a
        // key held would otherwise pass it on to the next one.
        SDL_SetModState(KMOD_NONE);
        ToolkitSceneTest::TearDown();
    }

    TestGroup* m_screen = nullptr;
    TestWexel* m_button = nullptr;
};

TEST_F(InputQueueTest, WithoutASceneNothingIsPostedAndThePulseDoesNotRun)
{
    ASSERT_EQ(m_app->SetScene(nullptr, true), 1);
    // Cleared by hand to match the scene just taken from the application.
    m_scene = nullptr;
    ASSERT_EQ(H_CRTWexel::GetCurrentScene(), nullptr);

    const std::vector<std::pair<const char*, std::function<int()>>> posts = {
        {"down", [] { return H_CRTWexel::PostLButtonDown(1, 10, 10); }},
        {"up", [] { return H_CRTWexel::PostLButtonUp(0, 10, 10); }},
        {"double click", [] { return H_CRTWexel::PostLButtonDblClk(1, 10, 10); }},
        {"wheel", [] { return H_CRTWexel::PostMouseWheel(0, 120, 10, 10); }},
        {"key", [] { return H_CRTWexel::PostKeyEvent(Key('A')); }},
        {"command", [] { return H_CRTWexel::PostCommand(77, 5); }},
    };
    for (const auto& [name, post] : posts)
    {
        EXPECT_EQ(post(), 0) << name;
        // Checked after each post, so a failure names the function that left an event behind in
        // spite of returning 0.
        EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0) << name;
    }
    EXPECT_EQ(m_app->SetMouseMove(0, 40, 50), 0);
    EXPECT_EQ(m_app->Pulse(true), 0);
    EXPECT_EQ(m_app->Pulse(false), 0);
}

TEST_F(InputQueueTest, OnePointerPositionIsKeptAndDeliveredEveryPulse)
{
    // The tests that expect a MouseMove give the button a tooltip first. In those without one, the
    // same full pulse is expected to add no MouseMove to the journal.
    m_button->m_strToolTip = "tip";
    EXPECT_EQ(m_app->SetMouseMove(0, 100, 100), 1);
    EXPECT_EQ(m_app->SetMouseMove(0, 200, 150), 1);
    // The result tells whether the position changed: the repeated 200,150 gives 0.
    EXPECT_EQ(m_app->SetMouseMove(0, 200, 150), 0);
    ASSERT_EQ(m_app->Pulse(true), 1);
    // Two accepted moves make one delivery. The later position replaced 100,100, which never
    // reaches the button.
    EXPECT_EQ(m_journal, (ToolkitJournal{"button:MouseEnter", "button:MouseMove:200,150"}));

    // No move since: the same position again.
    m_journal.clear();
    ASSERT_EQ(m_app->Pulse(true), 1);
    EXPECT_EQ(m_journal, (ToolkitJournal{"button:MouseMove:200,150"}));
    // Delivery does not use the position up: it is still the one that new moves are compared with.
    EXPECT_EQ(m_app->SetMouseMove(0, 200, 150), 0);
}

TEST_F(InputQueueTest, HeldModifiersReachEveryPulsesMoveAndClearOnRelease)
{
    m_button->m_strToolTip = "tip";
    // Either Ctrl key gives 8 and either Shift key 4, so left Ctrl with right Shift gives 8 + 4 =
    // 12. Alt adds nothing.
    const struct
    {
        SDL_Keymod held;
        uint32_t flags;
    } cases[] = {
        {KMOD_LCTRL, 8},
        {KMOD_RCTRL, 8},
        {KMOD_LSHIFT, 4},
        {KMOD_RSHIFT, 4},
        {static_cast<SDL_Keymod>(KMOD_LCTRL | KMOD_RSHIFT), 12},
        {KMOD_LALT, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "held 0x" << std::hex << c.held);
        SDL_SetModState(c.held);
        for (int pulse = 0; pulse < 3; ++pulse)
        {
            // No case expects this value, so a pulse that delivers no move fails here instead of
            // passing on the flags left by the pulse before.
            m_button->m_uLastMoveFlags = 0xFFFF;
            ASSERT_EQ(m_app->Pulse(true), 1);
            EXPECT_EQ(m_button->m_uLastMoveFlags, c.flags) << "pulse " << pulse;
        }
        SDL_SetModState(KMOD_NONE);
        ASSERT_EQ(m_app->Pulse(true), 1);
        EXPECT_EQ(m_button->m_uLastMoveFlags, 0u);
    }
}

TEST_F(InputQueueTest, AMovesOwnFlagsGoOutOnceBeforeTheKeyboardIsReadAgain)
{
    m_button->m_strToolTip = "tip";
    SDL_SetModState(KMOD_LCTRL);
    // The left button's flag, without Ctrl: a pending move keeps the flags it came with.
    ASSERT_EQ(m_app->SetMouseMove(1, 10, 10), 1);
    ASSERT_EQ(m_app->Pulse(true), 1);
    EXPECT_EQ(m_button->m_uLastMoveFlags, 1u);
    ASSERT_EQ(m_app->Pulse(true), 1);
    // The keyboard's bit joins the kept button flag: 1 + 8 = 9.
    EXPECT_EQ(m_button->m_uLastMoveFlags, 9u);
    // A pulse that is not full leaves the flags as they are.
    SDL_SetModState(KMOD_NONE);
    ASSERT_EQ(m_app->Pulse(false), 1);
    // Ctrl is already released, but only a full pulse reads the keyboard, so the 8 is still there.
    EXPECT_EQ(m_button->m_uLastMoveFlags, 9u);
    ASSERT_EQ(m_app->Pulse(true), 1);
    // The full pulse replaces just the keyboard's bits: 9 loses the 8 and the button's 1 stays.
    EXPECT_EQ(m_button->m_uLastMoveFlags, 1u);
}

TEST_F(InputQueueTest, MixedEventsReachTheSceneInArrivalOrder)
{
    // Commands are posted first and last on purpose: if they were kept apart from the input
    // events, the two would arrive side by side.
    EXPECT_EQ(H_CRTWexel::PostCommand(11, 1), 1);
    EXPECT_EQ(H_CRTWexel::PostLButtonDown(1, 1, 2), 1);
    EXPECT_EQ(H_CRTWexel::PostLButtonUp(0, 3, 4), 1);
    EXPECT_EQ(H_CRTWexel::PostKeyEvent(Key('Q')), 1);
    EXPECT_EQ(H_CRTWexel::PostLButtonDblClk(1, 5, 6), 1);
    EXPECT_EQ(H_CRTWexel::PostMouseWheel(0, -120, 7, 8), 1);
    EXPECT_EQ(H_CRTWexel::PostCommand(12, -2), 1);
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 7);

    ASSERT_EQ(m_app->Pulse(true), 1);
    // Seven events make nine entries, since each command is written by the screen and then by its
    // button. The key arrives as Char with the code of 'Q', 81.
    EXPECT_EQ(m_journal, (ToolkitJournal{
                             "screen:OnCommand:11:1",
                             "button:OnCommand:11:1",
                             "button:LButtonDown:1,2",
                             "button:LButtonUp:3,4",
                             "button:Char:81",
                             "button:LButtonDblClk:5,6",
                             "button:MouseWheel:7,8",
                             "screen:OnCommand:12:-2",
                             "button:OnCommand:12:-2",
                         }));
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
    EXPECT_TRUE(m_log->lines().empty());
}

TEST_F(InputQueueTest, AClickAndTheCommandItsHandlerSubmitsArriveInOnePulse)
{
    // Without an owner nobody can take the command: it is posted behind the click.
    std::unique_ptr<TestWexel> loose(new TestWexel(&m_journal, "loose"));
    // The handler refers to a local object but stays on the button after the test body ends, so no
    // press may be delivered later than that.
    m_button->m_action = [&] { loose->SubmitCommand(42, 7); };
    ASSERT_EQ(H_CRTWexel::PostLButtonDown(1, 300, 200), 1);

    ASSERT_EQ(m_app->Pulse(true), 1);
    EXPECT_EQ(m_journal, (ToolkitJournal{
                             "button:LButtonDown:300,200",
                             "screen:OnCommand:42:7",
                             "button:OnCommand:42:7",
                         }));
    // The command joined the queue while the pulse was emptying it, so the drain must go on until
    // the queue is empty, not stop at the count it began with.
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
}

TEST_F(InputQueueTest, ANullEntryLeavesTheQueueAndEndsThatPulsesDrain)
{
    ASSERT_EQ(H_CRTWexel::PostLButtonDown(1, 1, 1), 1);
    {
        FailingNothrowNew failing;
        // The post still reports 1: the failed allocation goes into the queue as a null entry, and
        // the count below includes it.
        EXPECT_EQ(H_CRTWexel::PostLButtonUp(0, 2, 2), 1);
    }
    ASSERT_EQ(H_CRTWexel::PostLButtonDblClk(1, 3, 3), 1);
    ASSERT_EQ(H_CRTWexel::PostCommand(5, 6), 1);
    ASSERT_EQ(H_CRTWexel::GetQueuedEventCount(), 4);

    ASSERT_EQ(m_app->Pulse(true), 1);
    EXPECT_EQ(m_journal, (ToolkitJournal{"button:LButtonDown:1,1"}));
    // Of the four entries the pulse took the press and the null, then stopped, leaving 4 - 2 = 2.
    // If the null stayed at the front, later pulses would stop at it again.
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 2);

    m_journal.clear();
    ASSERT_EQ(m_app->Pulse(true), 1);
    EXPECT_EQ(m_journal,
              (ToolkitJournal{"button:LButtonDblClk:3,3", "screen:OnCommand:5:6", "button:OnCommand:5:6"}));
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
}

// Commands that the hot keys post reach an object of the scene's object list.
class HotKeyTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ToolkitSceneTest::SetUp();
        if (HasFatalFailure()) return;
        m_sink = new TestWexel(&m_journal, "sink");
        m_sink->AddToScene();
    }

    // What the posted commands did on the next pulse.
    ToolkitJournal Delivered()
    {
        // Clearing first limits the result to this one pulse. The pulse also empties the queue, so
        // each case of a table starts from a count of 0.
        m_journal.clear();
        m_app->Pulse(true);
        return m_journal;
    }

    TestWexel* m_sink = nullptr;
};

TEST_F(HotKeyTest, MatchPostsTheFirstEqualEntryOnly)
{
    H_CHotKeyList keys;
    // After the key the arguments are character, Shift, Ctrl, Alt, then the command and its
    // parameter. This entry is therefore Ctrl+A.
    keys.AddHotKey('A', 0, 0, 1, 0, 100, 1);
    keys.AddHotKey('A', 0, 0, 1, 0, 200, 2);
    keys.AddHotKey('A', 1, 0, 0, 0, 300, 3);
    keys.AddHotKey('A', 0, 1, 0, 0, 400, 4);
    keys.AddHotKey('B', 0, 0, 0, 1, 500, 5);

    // Differs from the plain Ctrl+A record only in fields that matching ignores. Key, modifiers
    // and character flag must all agree, which is why Ctrl+Shift+A finds neither the Ctrl nor the
    // Shift entry.
    H_CKeyRecord repeated = Key('A', 1);
    repeated.m_uRepeat = 7;
    repeated.m_uFlags = 0x401E;
    repeated.m_uFlags40 = 0x40;

    const struct
    {
        const char* name;
        H_CKeyRecord key;
        const char* delivered; // null: no entry matches
    } cases[] = {
        {"Ctrl+A, two entries", Key('A', 1), "sink:OnCommand:100:1"},
        {"another repeat count and flags", repeated, "sink:OnCommand:100:1"},
        {"character A", Key('A', 0, 0, 0, 1), "sink:OnCommand:300:3"},
        {"Shift+A", Key('A', 0, 0, 1), "sink:OnCommand:400:4"},
        {"Alt+B", Key('B', 0, 1), "sink:OnCommand:500:5"},
        {"plain A", Key('A'), nullptr},
        {"Ctrl+Shift+A", Key('A', 1, 0, 1), nullptr},
        {"plain B", Key('B'), nullptr},
        {"Ctrl+C", Key('C', 1), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool found = c.delivered != nullptr;
        // With false, Match only answers whether an entry fits; with true it also posts that
        // entry's command.
        EXPECT_EQ(keys.Match(c.key, false), found);
        EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
        EXPECT_EQ(keys.Match(c.key, true), found);
        EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), found ? 1 : 0);
        EXPECT_EQ(Delivered(), found ? ToolkitJournal{c.delivered} : ToolkitJournal{});
    }
}

TEST_F(HotKeyTest, EntriesKeepTheirRecordsAndAssignCopiesThem)
{
    H_CHotKeyList keys;
    // The modifiers as 0 or 1, the character flag's low byte.
    keys.AddHotKey(70, 0x101, 5, 0, 9, 600, 6);
    H_CKeyRecord given = Key(71, 1);
    given.m_uRepeat = 3;
    given.m_uFlags = 0x2000;
    keys.Add(given, 700, -7);

    H_CKeyRecord out;
    H_CHotKey* first = keys.GetAt(0, &out);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_uCommand, 600u);
    EXPECT_EQ(first->m_iParameter, 6);
    // Traced from the first entry: 5 and 9 become Shift 1 and Alt 1, Ctrl stays 0, and 0x101 has
    // the low byte 1. AddHotKey takes no repeat count or flags, so these are 0, whereas Add keeps
    // those of the given record.
    EXPECT_EQ((std::vector<uint32_t>{out.m_uKey, out.m_uRepeat, out.m_uFlags, out.m_uCtrl, out.m_uAlt,
                                     out.m_uShift, out.m_uFlags40, out.m_uIsChar}),
              (std::vector<uint32_t>{70, 0, 0, 0, 1, 1, 0, 1}));
    ASSERT_NE(keys.GetAt(1, &out), nullptr);
    EXPECT_EQ(out.m_uRepeat, 3u);
    EXPECT_EQ(out.m_uFlags, 0x2000u);

    out = Key(1);
    EXPECT_EQ(keys.GetAt(2, &out), nullptr);
    EXPECT_EQ(keys.GetAt(-1, &out), nullptr);
    // An index out of range, past the end or negative, leaves the caller's record alone, so the 1
    // set above survives.
    EXPECT_EQ(out.m_uKey, 1u);

    H_CHotKeyList copy;
    copy.AddHotKey('Z', 0, 0, 0, 0, 999, 9);
    copy.Assign(keys);
    ASSERT_EQ(copy.getCount(), 2);
    // Must come before the originals are deleted, as the pointer is compared with the copy's own
    // entry.
    EXPECT_NE(copy.GetAt(0, nullptr), first);
    // The copies outlive the originals.
    keys.deleteAll();
    // Assign replaced the list's earlier content, which the count of 2 instead of 3 also shows.
    EXPECT_FALSE(copy.Match(Key('Z'), false));
    EXPECT_TRUE(copy.Match(given, true));
    EXPECT_EQ(Delivered(), (ToolkitJournal{"sink:OnCommand:700:-7"}));
}

TEST_F(HotKeyTest, TheScenesHotKeysPostTheirCommands)
{
    constexpr uint32_t kF1 = 0x70;
    m_scene->AddHotKey(kF1, 0, 0, 0, 0, 800, 8);
    // Ctrl+F1 is not F1: an extra modifier prevents the match and nothing is posted.
    EXPECT_FALSE(m_scene->CheckHotKey(Key(kF1, 1)));
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
    EXPECT_TRUE(m_scene->CheckHotKey(Key(kF1)));
    EXPECT_EQ(Delivered(), (ToolkitJournal{"sink:OnCommand:800:8"}));
}

} // namespace
