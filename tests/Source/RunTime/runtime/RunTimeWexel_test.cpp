// The root object in a scene built in code: who hears of an invalidation, the hit test's edges and
// the parent's scroll origin, a command climbing its owners and posted once, the settings that
// CopyTo carries, the object's sound, TurnOff releasing a capture, tool-tip parameters, one pulse
// registration per object, and that a destroyed object leaves nothing of itself in the scene.
#include "tests/support/ToolkitScene.h"

#include <cstdio>

namespace
{

using RunTimeWexelTest = ToolkitSceneTest;

// Gives a rectangle a printable form, so lists of rectangles compare as strings and a failing
// check shows the coordinates.
std::string RectText(const H_CRect& r)
{
    // Four 32-bit values take at most 11 characters each, and with five punctuation marks and the
    // terminator that makes 50, so 64 is never cut.
    char text[64];
    std::snprintf(text, sizeof(text), "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return text;
}

// Reads the scene's registry in list order, so the expected strings must stand in the order of
// registration. The scene is dereferenced, so it must not be null.
std::vector<std::string> DirtyRects(H_CRTScene* scene)
{
    std::vector<std::string> out;
    for (const H_CDirtyRect& d : *scene->GetDirtyRectList())
        out.push_back(RectText(d.m_rect));
    return out;
}

// Each case watches one Invalidate through two channels: the rectangles registered with the scene,
// and the journal of who was told. An object with a parent tells only the parent, even when it has
// an owner as well, and then registers no rectangle itself.
TEST_F(RunTimeWexelTest, InvalidateTellsTheSceneTheParentOrTheOwner)
{
    struct Case
    {
        const char* name;
        bool on;
        bool parent;
        // When false, the object registers no rectangle but its owner is still told.
        bool ownDirtyRect;
        H_CRect rect;
        std::vector<std::string> dirty;
        ToolkitJournal heard;
    };
    // The registry widens the left and top edges by one.
    const Case cases[] = {
        {"off", false, false, true, {10, 20, 50, 60}, {}, {}},
        {"off under a parent", false, true, true, {10, 20, 50, 60}, {}, {}},
        {"on", true, false, true, {10, 20, 50, 60}, {"(9,19,50,60)"}, {"owner:HasInvalidated:item"}},
        {"on under a parent", true, true, true, {10, 20, 50, 60}, {}, {"parent:HasInvalidated:item"}},
        {"empty rectangle", true, false, true, {10, 20, 10, 60}, {}, {}},
        {"no own rectangle", true, false, false, {10, 20, 50, 60}, {}, {"owner:HasInvalidated:item"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The scene and the journal outlive a case, so both are emptied here; otherwise the
        // rectangle of "on" would still be listed in the cases after it.
        m_scene->GetDirtyRectList()->clear();
        m_journal.clear();
        // The owner and the parent are declared before the item, so they are destroyed after it
        // and its links stay valid for its whole life.
        TestWexel owner(&m_journal, "owner");
        TestWexel parent(&m_journal, "parent");
        TestWexel item(&m_journal, "item", c.rect);
        item.SetOwner(&owner);
        if (c.parent) item.SetParent(&parent);
        item.m_bOn = c.on;
        item.m_bOwnDirtyRect = c.ownDirtyRect;

        item.Invalidate();

        // The dirty flag is set in every case, even when the object is off or its rectangle is
        // empty and nobody is told.
        EXPECT_TRUE(item.IsDirty());
        EXPECT_EQ(DirtyRects(m_scene), c.dirty);
        EXPECT_EQ(m_journal, c.heard);
    }
}

// The dirty flag remembers an invalidation that could not be registered while the object was off,
// and TurnOn then makes up for it.
TEST_F(RunTimeWexelTest, AnObjectInvalidatedWhileOffRegistersWhenTurnedOn)
{
    TestWexel owner(&m_journal, "owner");
    TestWexel item(&m_journal, "item", {10, 20, 50, 60});
    item.SetOwner(&owner);

    item.Invalidate();
    EXPECT_TRUE(item.IsDirty());
    EXPECT_TRUE(DirtyRects(m_scene).empty());

    item.TurnOn();
    EXPECT_TRUE(item.m_bOn);
    EXPECT_EQ(DirtyRects(m_scene), std::vector<std::string>{"(9,19,50,60)"});
    // The journal is not cleared between the two steps, so a single entry also shows that the
    // Invalidate made while off told nobody.
    EXPECT_EQ(m_journal, ToolkitJournal{"owner:HasInvalidated:item"});
}

// A test widget that may name a hot key.
class HotKeyWexel : public TestWexel
{
public:
    using TestWexel::TestWexel;
    bool HasHotKey() override { return m_bHotKey; }
    bool m_bHotKey = false;
};

TEST_F(RunTimeWexelTest, HitTestTakesTheLeftAndTopEdgesAndNeedsATipOrAHotKey)
{
    struct Case
    {
        const char* name;
        H_CPoint point;
        bool on;
        bool tip;
        bool hotKey;
        bool hit;
    };
    // The rectangle (10,20,50,60) takes x from 10 to 49 and y from 20 to 59: the left and top
    // edges belong to it, the right and bottom ones do not. Inside it, the object must also be on
    // and have a tool-tip or a hot key.
    const Case cases[] = {
        {"top left corner", {10, 20}, true, true, false, true},
        {"last pixel inside", {49, 59}, true, true, false, true},
        {"right edge", {50, 30}, true, true, false, false},
        {"bottom edge", {30, 60}, true, true, false, false},
        {"left of the left edge", {9, 30}, true, true, false, false},
        {"above the top edge", {30, 19}, true, true, false, false},
        {"no tip, no hot key", {30, 30}, true, false, false, false},
        {"hot key only", {30, 30}, true, false, true, true},
        {"off", {30, 30}, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HotKeyWexel item(&m_journal, "item", {10, 20, 50, 60});
        item.m_bOn = c.on;
        if (c.tip) item.m_strToolTip = "tip";
        item.m_bHotKey = c.hotKey;
        EXPECT_EQ(item.FindMouseHit(c.point), c.hit ? &item : nullptr);
    }
}

TEST_F(RunTimeWexelTest, HitTestShiftsThePointByTheParentsScrollOrigin)
{
    TestWexel parent(&m_journal, "parent");
    // The parent's origin is added to the point before the test against the item's rectangle,
    // which begins at y = 60.
    parent.m_ptOrigin = {0, 50};
    TestWexel item(&m_journal, "item", {0, 60, 20, 80});
    item.m_strToolTip = "tip";
    item.m_bOn = 1;

    // Without a parent nothing is added, and y = 10 lies above the top edge at 60.
    EXPECT_EQ(item.FindMouseHit({10, 10}), nullptr);
    item.SetParent(&parent);
    EXPECT_EQ(item.FindMouseHit({10, 10}), &item); // tested as (10, 60)
    // Tested as (10, 110), below the bottom edge at 80.
    EXPECT_EQ(item.FindMouseHit({10, 60}), nullptr);

    // The origins of the whole chain of parents add up.
    TestWexel grandparent(&m_journal, "grandparent");
    grandparent.m_ptOrigin = {5, 0};
    parent.SetParent(&grandparent);
    // The two origins add up to (5, 50), so this is tested as (21, 60), past the right edge at 20.
    EXPECT_EQ(item.FindMouseHit({16, 10}), nullptr);
    // Tested as (0, 60), exactly the top left corner, which still counts as inside.
    EXPECT_EQ(item.FindMouseHit({-5, 10}), &item);
}

// An owner whose answer to a command is fixed: it does not pass the command further up.
class AnsweringOwner : public TestWexel
{
public:
    AnsweringOwner(ToolkitJournal* journal, const char* label, int answer)
        : TestWexel(journal, label), m_iFixed(answer)
    {
    }
    // Returns the fixed answer without calling the base class, so the climb ends here. The journal
    // takes the id only; the parameter is checked on delivery to the screen.
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override
    {
        Journal("HasSubmittedCommand:" + std::to_string(id));
        return m_iFixed;
    }
    int m_iFixed;
};

TEST_F(RunTimeWexelTest, ACommandClimbsTheOwnersAndIsPostedOnceWhenNoneTakesIt)
{
    // Wide enough that a parameter cut to 32 bits shows.
    const intptr_t parameter = (static_cast<intptr_t>(1) << 40) + 5;
    // The parameter is 1099511627781; cut to 32 bits it would read 5 and this text would not
    // match.
    const std::string delivered = "screen:OnCommand:700:" + std::to_string(parameter);
    // The screen is the receiver of the posted command. It is added and turned on before the loop,
    // and each case clears the journal first, so nothing journalled here reaches the comparisons.
    TestGroup* screen = AddScreen("screen");
    screen->TurnOn();

    struct Case
    {
        const char* name;
        bool owners;
        int middleAnswer; // RT_DEFAULT: passes the command on to the top owner
        int topAnswer;
        ToolkitJournal heard;
        bool posted;
    };
    const Case cases[] = {
        {"no owner", false, RT_DEFAULT, RT_DEFAULT, {}, true},
        {"every owner answers 2",
         true,
         RT_DEFAULT,
         RT_DEFAULT,
         {"middle:HasSubmittedCommand:700", "top:HasSubmittedCommand:700"},
         true},
        {"the top owner takes it",
         true,
         RT_DEFAULT,
         RT_HANDLED,
         {"middle:HasSubmittedCommand:700", "top:HasSubmittedCommand:700"},
         false},
        {"the first owner takes it", true, RT_HANDLED, RT_DEFAULT, {"middle:HasSubmittedCommand:700"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_journal.clear();
        // Declared from the top down, so each object is destroyed before the owner it points to.
        AnsweringOwner top(&m_journal, "top", c.topAnswer);
        TestWexel middle(&m_journal, "middle");
        middle.SetOwner(&top);
        middle.m_iCommandAnswer = c.middleAnswer;
        TestWexel item(&m_journal, "item");
        if (c.owners) item.SetOwner(&middle);

        item.SubmitCommand(700, parameter);
        EXPECT_EQ(m_journal, c.heard);
        // Checked before any pulse: SubmitCommand only queues the command, and the screen has not
        // heard it yet.
        EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), c.posted ? 1 : 0);

        m_journal.clear();
        // The first pulse delivers the queued command; the second shows that it is not delivered
        // again, since the journal must hold one entry after both.
        EXPECT_EQ(m_app->Pulse(true), 1);
        EXPECT_EQ(m_app->Pulse(true), 1);
        EXPECT_EQ(m_journal, c.posted ? ToolkitJournal{delivered} : ToolkitJournal{});
        EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
    }
}

TEST_F(RunTimeWexelTest, CopyToCarriesTheSettingsAndLeavesTheStateAndLinks)
{
    H_CRunTimeWexel owner, parent;
    // The numbers given to the source differ from one another, so a field copied into the wrong
    // place shows in the checks below.
    H_CRunTimeWexel source;
    source.m_iX = 11;
    source.m_iY = 12;
    source.m_iWidth = 13;
    source.m_iHeight = 14;
    source.m_ptLoaded = {15, 16};
    source.m_bStartHidden = 1;
    source.m_strLabel = "label";
    source.m_strToolTip = "tip %1";
    source.m_strAltToolTip = "alt";
    source.WexID = 777;
    source.ResID = 42;
    source.m_sSoundID = 5;
    source.m_sDepth = 6;
    source.m_sFontIndex = 7;
    // Set directly and not through StartPulse: the test is about the flag being carried, not about
    // a registration with the scene.
    source.m_bPulsing = 1;
    source.m_sPulsePeriod = 8;
    source.m_bOwnDirtyRect = 0;
    source.m_uItemData = 9;
    source.SetOwner(&owner);
    // None of these travel.
    source.m_bOn = 1;
    source.m_bDirty = 1;
    source.m_rcScreen = {1, 2, 3, 4};
    source.m_rcUpdate = {1, 2, 3, 4};
    source.m_ptOrigin = {3, 3};
    source.SetParent(&parent);
    source.m_bInScene = 1;
    source.m_bMouseOver = 1;
    source.SetToolTipParams(1, "%1", "filled");

    H_CRunTimeWexel target;
    // The target gets rectangles of its own, so that one left alone can be told from one copied or
    // reset.
    target.m_rcScreen = {5, 5, 6, 6};
    target.m_rcUpdate = {7, 7, 8, 8};
    EXPECT_EQ(source.CopyTo(&target), 0);

    EXPECT_EQ(target.m_iX, 11);
    EXPECT_EQ(target.m_iY, 12);
    EXPECT_EQ(target.m_iWidth, 13);
    EXPECT_EQ(target.m_iHeight, 14);
    EXPECT_EQ(target.m_ptLoaded.x, 15);
    EXPECT_EQ(target.m_ptLoaded.y, 16);
    EXPECT_EQ(target.m_bStartHidden, 1);
    EXPECT_EQ(target.m_strLabel, "label");
    EXPECT_EQ(target.m_strToolTip, "tip %1");
    EXPECT_EQ(target.m_strAltToolTip, "alt");
    EXPECT_EQ(target.WexID, 777u);
    EXPECT_EQ(target.ResID, 42);
    EXPECT_EQ(target.m_sSoundID, 5);
    EXPECT_EQ(target.m_sDepth, 6);
    EXPECT_EQ(target.m_sFontIndex, 7);
    EXPECT_EQ(target.m_bPulsing, 1);
    EXPECT_EQ(target.m_sPulsePeriod, 8);
    EXPECT_EQ(target.m_bOwnDirtyRect, 0);
    EXPECT_EQ(target.m_uItemData, 9u);
    // The owner travels with the settings, while the parent, checked below, does not.
    EXPECT_EQ(target.GetOwner(), &owner);

    EXPECT_EQ(target.m_bOn, 0);
    EXPECT_EQ(target.m_bDirty, 0);
    EXPECT_EQ(RectText(target.m_rcScreen), "(5,5,6,6)");
    EXPECT_EQ(RectText(target.m_rcUpdate), "(7,7,8,8)");
    EXPECT_EQ(target.m_ptOrigin.x, 0);
    EXPECT_EQ(target.m_ptOrigin.y, 0);
    EXPECT_EQ(target.GetParent(), nullptr);
    EXPECT_EQ(target.m_bInScene, 0);
    EXPECT_EQ(target.m_bMouseOver, 0);
    EXPECT_EQ(target.m_pToolTipText, nullptr);
    // The source's filled text stays behind, so the copy falls back to the tool-tip with its
    // pattern still in it.
    EXPECT_EQ(target.GetToolTip(), "tip %1");

    // A null target is refused with 1, where a finished copy answers 0.
    EXPECT_EQ(source.CopyTo(nullptr), 1);
}

// A scene that hears which sounds are asked for.
class SoundScene : public H_CRTScene
{
public:
    // Notes the request before it may throw, so a failing call is recorded too.
    void PlaySound(int16_t soundId, H_CRunTimeWexel* requester) override
    {
        m_played.push_back(soundId);
        m_requesters.push_back(requester);
        if (m_bFail) throw 0x5Du;
    }
    std::vector<int> m_played;
    std::vector<H_CRunTimeWexel*> m_requesters;
    bool m_bFail = false;
};

TEST_F(RunTimeWexelTest, ActivateAudioPlaysTheSoundAskedForOrTheObjectsOwn)
{
    // Replaces the fixture's scene as the current one; m_scene must follow, since the fixture's
    // pointer would otherwise still name the scene replaced.
    auto* scene = new SoundScene;
    ASSERT_EQ(m_app->SetScene(scene, true), 1);
    m_scene = scene;

    struct Case
    {
        int16_t own;
        int16_t asked;
        std::vector<int> played;
    };
    // -1 stands for no sound. The sound asked for wins over the object's own, which is used only
    // when -1 is asked, and with -1 for both the scene is not called at all.
    const Case cases[] = {
        {-1, -1, {}},
        {7, -1, {7}},
        {-1, 5, {5}},
        {7, 5, {5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("own " + std::to_string(c.own) + ", asked " + std::to_string(c.asked));
        scene->m_played.clear();
        scene->m_requesters.clear();
        H_CRunTimeWexel item;
        item.m_sSoundID = c.own;
        item.ActivateAudio(c.asked);
        EXPECT_EQ(scene->m_played, c.played);
        // The scene gets a null requester for each sound played, not the item.
        EXPECT_EQ(scene->m_requesters, std::vector<H_CRunTimeWexel*>(c.played.size(), nullptr));
    }
    // Must come before the failure below, whose check expects its message to be the only one in
    // the log.
    EXPECT_TRUE(m_log->texts().empty());

    // A failure is named with the stage and passed on.
    scene->m_bFail = true;
    H_CRunTimeWexel item;
    // The exception leaves ActivateAudio with its type kept, so a caller has to expect an unsigned
    // int. The log shows its value in hexadecimal.
    EXPECT_THROW(item.ActivateAudio(5), unsigned int);
    EXPECT_EQ(m_log->texts(),
              std::vector<std::string>{"Caught C Exception (5D) in H_CRunTimeWexel::ActivateAudio"});
}

TEST_F(RunTimeWexelTest, TurnOffOfAnObjectAlreadyOffStillReleasesTheCapture)
{
    TestWexel item(&m_journal, "item", {10, 20, 50, 60});
    // The item was never turned on, yet the scene lets it take the capture.
    ASSERT_EQ(m_scene->CaptureMouse(&item), 1);
    ASSERT_TRUE(item.HasMouseCapture());
    // Emptied so that the later checks speak for TurnOff alone.
    m_log->clear();

    // Releasing the capture does not count as a change of the picture: the item is not marked
    // dirty and no rectangle is registered.
    item.TurnOff();
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    EXPECT_FALSE(item.IsDirty());
    EXPECT_TRUE(DirtyRects(m_scene).empty());
    EXPECT_TRUE(m_log->texts().empty());

    // Under the pointer without a capture there is nothing to release, and nothing to warn of.
    item.TurnOff();
    EXPECT_TRUE(m_log->texts().empty());
}

TEST_F(RunTimeWexelTest, SetToolTipParamsFillsACopyOfTheToolTip)
{
    using Fill = void (*)(H_CRunTimeWexel&);
    struct Case
    {
        const char* name;
        Fill fill;
        const char* filled;
    };
    // Static, because a lambda without captures may not use an ordinary local here, and only such
    // a lambda converts to the function pointer Fill. The type matches the other arguments; a
    // plain 0 in a C variable argument list would go as an int.
    static const char* const kNone = nullptr;
    // The count is the number of pattern and value pairs. Each pair replaces every occurrence of
    // its pattern, and a null in either place ends the filling with the earlier pairs kept. A
    // value is not searched again, so "[%1]" goes in once for each occurrence.
    const Case cases[] = {
        {"count 0", [](H_CRunTimeWexel& w) { w.SetToolTipParams(0); }, "%1 + %1 = %2"},
        {"two pairs", [](H_CRunTimeWexel& w) { w.SetToolTipParams(2, "%1", "10", "%2", "20"); },
         "10 + 10 = 20"},
        {"a null pattern stops",
         [](H_CRunTimeWexel& w) { w.SetToolTipParams(3, "%1", "10", kNone, "x", "%2", "20"); },
         "10 + 10 = %2"},
        {"a null value stops", [](H_CRunTimeWexel& w) { w.SetToolTipParams(2, "%1", kNone, "%2", "20"); },
         "%1 + %1 = %2"},
        {"a value holding its pattern", [](H_CRunTimeWexel& w) { w.SetToolTipParams(1, "%1", "[%1]"); },
         "[%1] + [%1] = %2"},
        {"a second call starts from the tool-tip",
         [](H_CRunTimeWexel& w)
         {
             w.SetToolTipParams(1, "%1", "a");
             // Had this call worked on the text already filled, "a + a = %2", it would have found
             // no "%1" and left the letters a.
             w.SetToolTipParams(1, "%1", "b");
         },
         "b + b = %2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CRunTimeWexel item;
        item.m_strToolTip = "%1 + %1 = %2";
        c.fill(item);
        // Even a count of 0 makes the copy. The check is fatal because the next line dereferences
        // the pointer.
        ASSERT_NE(item.m_pToolTipText, nullptr);
        EXPECT_EQ(*item.m_pToolTipText, c.filled);
        EXPECT_EQ(item.GetToolTip(), c.filled);
        EXPECT_EQ(item.m_strToolTip, "%1 + %1 = %2");
    }
}

TEST_F(RunTimeWexelTest, StartPulseKeepsOneRegistrationAndTakesTheNewPeriod)
{
    TestWexel item(&m_journal, "item");
    item.StartPulse(3);
    item.StartPulse(2);
    EXPECT_TRUE(item.m_bPulsing);
    EXPECT_EQ(item.m_sPulsePeriod, 2);
    EXPECT_EQ(m_scene->GetPulseCount(), 1);

    // Six scene pulses from counter 0: a period of 2 pulses at 0, 2 and 4.
    for (int i = 0; i < 6; ++i)
        m_scene->Pulse();
    // The parentheses pick the constructor that repeats an entry three times. The old period of 3
    // would pulse at 0 and 3 only, and a second registration would add entries.
    EXPECT_EQ(m_journal, ToolkitJournal(3, "item:Pulse"));

    // -1 keeps the stored period.
    item.StartPulse(-1);
    EXPECT_EQ(item.m_sPulsePeriod, 2);
    EXPECT_EQ(m_scene->GetPulseCount(), 1);

    item.StopPulse();
    EXPECT_FALSE(item.m_bPulsing);
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
    // Stopping an object that is not pulsing changes nothing, so the count stays at 0.
    item.StopPulse();
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
}

TEST_F(RunTimeWexelTest, ADestroyedObjectLeavesNothingOfItselfInTheScene)
{
    // Allocated with new so the test can choose the moment of destruction. The rectangle covers
    // the point (50, 50) clicked at the end.
    auto* item = new TestWexel(&m_journal, "item", {0, 0, 100, 100}, RT_HANDLED);
    item->m_bOn = 1;
    item->StartPulse(1);
    item->AddToScene();
    item->TakeFocus();
    item->CaptureMouse();
    // These checks are fatal because the ones after the delete would prove nothing if the item had
    // never been registered, listed, focused or given the capture.
    ASSERT_EQ(m_scene->GetPulseCount(), 1);
    ASSERT_EQ(m_scene->GetObjectList().IndexOfChild(item), 0);
    ASSERT_TRUE(item->HasFocus());
    ASSERT_TRUE(item->HasMouseCapture());

    delete item;
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
    EXPECT_EQ(m_scene->GetObjectList().GetCount(), 0);
    EXPECT_EQ(m_scene->GetMouseObject(), nullptr);
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    EXPECT_EQ(m_scene->GetFocus(), nullptr);

    // Nothing of the scene's still reaches for it.
    m_journal.clear();
    // The click falls where the item was, the key would have gone to its focus, and the command
    // goes through the same queue. One pulse takes them all, and a link left in the scene would
    // reach a destroyed object.
    H_CRTWexel::PostLButtonDown(0, 50, 50);
    H_CRTWexel::PostKeyEvent(H_CKeyRecord{});
    H_CRTWexel::PostCommand(700, 1);
    EXPECT_EQ(m_app->Pulse(true), 1);
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(RunTimeWexelTest, WithoutASceneTheServicesDoNothing)
{
    ASSERT_EQ(m_app->SetScene(nullptr, true), 1);
    // The fixture's pointer must not go on naming the scene just replaced. From here on DirtyRects
    // cannot be used, as it needs a scene.
    m_scene = nullptr;

    TestWexel owner(&m_journal, "owner");
    TestWexel item(&m_journal, "item", {10, 20, 50, 60});
    item.SetOwner(&owner);
    item.StartPulse(1);
    EXPECT_FALSE(item.m_bPulsing);
    item.AddToScene();
    EXPECT_FALSE(item.m_bInScene);
    // The owner is still asked, as the journal below shows; only the posting is dropped, so the
    // queue stays empty.
    item.SubmitCommand(700, 1);
    EXPECT_EQ(H_CRTWexel::GetQueuedEventCount(), 0);
    item.TakeFocus();
    EXPECT_FALSE(item.HasFocus());
    item.CaptureMouse();
    item.MouseEnter();
    EXPECT_FALSE(item.HasMouseCapture());
    item.ActivateAudio(5);
    item.TurnOn();
    item.TurnOff();
    // Calls between objects go on without a scene: TurnOn and TurnOff account for the two
    // invalidations the owner hears. The outer parentheses keep the macro from splitting its
    // argument at the commas in the braces.
    EXPECT_EQ(m_journal, (ToolkitJournal{"owner:HasSubmittedCommand:700", "item:MouseEnter",
                                         "owner:HasInvalidated:item", "owner:HasInvalidated:item"}));
}

} // namespace
