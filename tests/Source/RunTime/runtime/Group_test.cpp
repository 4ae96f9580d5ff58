// The container and its child list in a scene built in code: the list's walks (order, which
// children are asked, where they stop, what they answer) and their failure lines, the container's
// mouse routing with absorb and modal, depth order, placement with the background child, its
// rectangle, turning on and off, cloning, replacing a child, and handlers that destroy children
// while a walk is under way.
#include "tests/support/ToolkitScene.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace
{

// Gives the edges as left, top, right, bottom. The text must stay free of colons: Probe::Noted and
// WexelListForwardingTest::Asked cut journal entries at colons, and this text follows one in
// "a:Draw:(0,0,800,600)".
std::string RectText(const H_CRect& r)
{
    // Four 32-bit numbers take at most 11 characters each, so with two brackets, three commas and
    // the terminator the longest text is 50 bytes.
    char text[64];
    std::snprintf(text, sizeof(text), "(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom);
    return text;
}

// Joins the position fields and the screen rectangle into one text, so a single comparison catches
// an object whose rectangle did not follow its position, or the other way round.
std::string PositionText(H_CRunTimeWexel* w)
{
    return std::to_string(w->m_iX) + "," + std::to_string(w->m_iY) + " " + RectText(w->m_rcScreen);
}

// Puts the level in front of each line, so the expected texts below that begin with "1 " check the
// level together with the wording.
std::vector<std::string> LevelledLines(const CaptureLogger& log)
{
    std::vector<std::string> out;
    for (const CapturedLine& l : log.lines())
        out.push_back(std::to_string(l.level) + " " + l.text);
    return out;
}

// A type of its own, so that EXPECT_THROW can tell that the child's own exception got through a
// walk and was not replaced by another one on the way.
struct ProbeFailure
{
};

// A child that notes every operation a list hands it and answers m_iAnswer; its hit test answers
// itself for 3. It fails inside the operation named by m_strFailIn.
class Probe : public TestWexel
{
public:
    using TestWexel::TestWexel;

    int PreloadImages() override { return Noted("PreloadImages"); }
    int LoadImages() override { return Noted("LoadImages"); }
    int UnloadImages() override { return Noted("UnloadImages"); }
    // The clip goes into the entry, which lets the container's draw test see the rectangle that
    // reached the child. The forwarding tests cut it off again.
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override
    {
        return Noted("Draw:" + RectText(clip));
    }
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override
    {
        return Noted("DrawOffset");
    }
    int Pulse() override { return Noted("Pulse"); }
    int Refresh() override { return Noted("Refresh"); }
    // The click and command overrides fail before the base class is reached, so a failing child
    // leaves no journal entry. Otherwise the base class's noting and answer stay in force.
    int LButtonDown(uint32_t flags, H_CPoint p) override
    {
        Fail("LButtonDown");
        return TestWexel::LButtonDown(flags, p);
    }
    int LButtonUp(uint32_t flags, H_CPoint p) override
    {
        Fail("LButtonUp");
        return TestWexel::LButtonUp(flags, p);
    }
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        Fail("OnCommand");
        return TestWexel::OnCommand(id, parameter);
    }
    // The list's ProcessUpdate reaches its children through this method, which is why the tables
    // pair that walk with the operation "Command".
    int Command(CPacket* update) override { return Noted("Command"); }
    // Turns the numeric answer into a pointer. An answer other than RT_HANDLED gives null, which
    // lets the list go on to the next child.
    H_CRunTimeWexel* FindMouseHit(H_CPoint point) override
    {
        return Noted("FindMouseHit") == RT_HANDLED ? this : nullptr;
    }
    // The void operations give a walk no answer to stop on, so these overrides only write to the
    // journal. They do not call the base class: a walk of TurnOn or TurnOff leaves m_bOn as the
    // test set it.
    void Invalidate() override { Journal("Invalidate"); }
    void TurnOn() override { Journal("TurnOn"); }
    void TurnOff() override { Journal("TurnOff"); }
    void SetParent(H_CRunTimeWexel* parent) override { Journal("SetParent"); }
    void SetOwner(H_CRunTimeWexel* owner) override { Journal("SetOwner"); }
    void SetAlpha(int alpha, int combine) override { Journal("SetAlpha"); }
    void Dump(const char* prefix, int level, bool recursive) override { Journal("Dump"); }
    // Leaves emptyFlag untouched and answers the plain rectangle, so the union that the list works
    // out depends on the rectangles alone.
    H_CRect GetUpdateRect(int* emptyFlag) override
    {
        Journal("GetUpdateRect");
        return m_rcScreen;
    }
    H_CRect GetRect() override
    {
        Journal("GetRect");
        return m_rcScreen;
    }

    // Holds the operation without its details, such as "Draw" for an entry "Draw:(0,0,800,600)".
    // While it is empty the probe does not fail.
    std::string m_strFailIn;
    // Chooses what is thrown: the unsigned number 0x2A when set, a ProbeFailure otherwise. The
    // container words its log line differently for the two.
    bool m_bFailWithCode = false;

private:
    void Fail(const std::string& operation)
    {
        if (m_strFailIn.empty() || operation != m_strFailIn) return;
        // The suffix matters, because handlers match the exact arithmetic type: a plain 0x2A would
        // be an int and would pass by a handler for unsigned int.
        if (m_bFailWithCode) throw 0x2Au;
        throw ProbeFailure{};
    }
    int Noted(const std::string& what)
    {
        // Cuts "Draw:(0,0,800,600)" down to "Draw" before comparing. Without a colon, find gives
        // npos and substr keeps the whole text. Failing comes before noting, so a call that throws
        // is missing from the journal.
        Fail(what.substr(0, what.find(':')));
        return Note(what);
    }
};

// A test widget whose destruction goes into the journal.
class Mortal : public TestWexel
{
public:
    using TestWexel::TestWexel;
    // The entry lands between those of the walk, so the journal also shows when a child was
    // destroyed. The journal must outlive the child, which holds here because the fixture owns it.
    ~Mortal() override { Journal("Destroyed"); }
};

// One walk of the list's forwarding table. Children a (on), b (off), c (on, start-hidden) and
// d (on, in the scene's pulse list) sit at indexes 0 to 3 and answer goOn; a second list of four
// children that are all on has c answer stop. The journal is read as "label:Operation".
struct ForwardRow
{
    // Also becomes the suffix of the test's name, so it has to be unique in the table and made of
    // characters that GoogleTest accepts there.
    const char* name;
    // What the child journals, which can differ from the list's method: ProcessUpdate arrives as
    // "Command" and SetChildrenOwner as "SetOwner".
    const char* operation;
    // Runs the walk and turns its result into text, so numbers, hit children, rectangles and void
    // walks fit one table. A void walk gives an empty string.
    std::function<std::string(H_CRTWexelList&)> walk;
    int goOn;
    // What c answers in the second list. A walk that pays no heed to answers, such as TurnOff,
    // still names all four children in stoppedAsked.
    int stop;
    // Labels in the order they are asked. Pulse has "a c": b is off and d is pulsed by the scene
    // instead. TurnOn has "d b a": it reaches the child that is off and passes over the
    // start-hidden c.
    const char* mixedAsked;
    std::string mixedAnswer;
    const char* stoppedAsked;
    // Need not be the child's own answer: Draw gives "0" once c answers RT_HANDLED, while the
    // mouse walks hand c's answer on.
    std::string stoppedAnswer;
    // Differs between walks that otherwise look alike, such as "0" for Pulse but "1" for
    // LButtonDown, so an empty list is not the same as one whose children all let the walk go on.
    std::string emptyAnswer;
};

std::string Hit(H_CRunTimeWexel* w)
{
    return w ? w->m_strLabel : "null";
}

// Serves wherever a test needs some key press; the journal shows it as "Char:0".
const H_CKeyRecord kKey{};
// Covers the rectangles of all the table's children, the farthest of which ends at (50,50), so
// none of them is left out for lying outside the clip.
constexpr H_CRect kClip{0, 0, 800, 600};
// Top child first, that is from index 3 down to 0. Rows whose walk goes upward spell their order
// out themselves.
constexpr const char* kAll = "d c b a";
// The downward order without b, the child that is off. The start-hidden c stays in, because it is
// on at the time of the walk.
constexpr const char* kOn = "d c a";
// Union of the four rectangles: a starts it at (0,0) and d ends it at (50,50). It would be the
// same without b, so it takes the journal to show that b is asked although it is off.
constexpr const char* kUnion = "(0,0,50,50)";
constexpr const char* kEmpty = "(0,0,0,0)";

// clang-format off
const ForwardRow kForwardRows[] = {
    {"PreloadImages", "PreloadImages", [](H_CRTWexelList& l) { return std::to_string(l.PreloadImages()); },
     0, RT_IGNORED, kAll, "0", "d c", "1", "0"},
    {"LoadImages", "LoadImages", [](H_CRTWexelList& l) { return std::to_string(l.LoadImages()); },
     0, RT_IGNORED, kAll, "0", "d c", "1", "0"},
    {"UnloadImages", "UnloadImages", [](H_CRTWexelList& l) { return std::to_string(l.UnloadImages()); },
     0, RT_DEFAULT, kAll, "0", "d c", "1", "0"},
    {"Draw", "Draw", [](H_CRTWexelList& l) { return std::to_string(l.Draw(nullptr, kClip, 0, 0)); },
     RT_IGNORED, RT_HANDLED, "a b c d", "1", "a b c", "0", "1"},
    {"DrawOffset", "DrawOffset",
     [](H_CRTWexelList& l) { return std::to_string(l.DrawOffset(nullptr, kClip, {1, 1}, 0, 0, 0)); },
     RT_IGNORED, RT_HANDLED, "a c d", "1", "a b c", "0", "1"},
    {"Pulse", "Pulse", [](H_CRTWexelList& l) { return std::to_string(l.Pulse()); },
     RT_DEFAULT, RT_HANDLED, "a c", "2", "a b c", "3", "0"},
    {"Refresh", "Refresh", [](H_CRTWexelList& l) { return std::to_string(l.Refresh()); },
     RT_DEFAULT, RT_HANDLED, "a c d", "2", "a b c", "3", "0"},
    {"LButtonDown", "LButtonDown", [](H_CRTWexelList& l) { return std::to_string(l.LButtonDown(0, {5, 5})); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"LButtonUp", "LButtonUp", [](H_CRTWexelList& l) { return std::to_string(l.LButtonUp(0, {5, 5})); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"MouseMove", "MouseMove", [](H_CRTWexelList& l) { return std::to_string(l.MouseMove(0, {5, 5})); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"LButtonDblClk", "LButtonDblClk",
     [](H_CRTWexelList& l) { return std::to_string(l.LButtonDblClk(0, {5, 5})); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"MouseWheel", "MouseWheel", [](H_CRTWexelList& l) { return std::to_string(l.MouseWheel(0, 120, 5, 5)); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"Char", "Char", [](H_CRTWexelList& l) { return std::to_string(l.Char(kKey)); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"OnCommand", "OnCommand", [](H_CRTWexelList& l) { return std::to_string(l.OnCommand(7, 8, false)); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"OnCommandForced", "OnCommand", [](H_CRTWexelList& l) { return std::to_string(l.OnCommand(7, 8, true)); },
     RT_DEFAULT, RT_HANDLED, kAll, "2", "d c", "3", "1"},
    {"ProcessUpdate", "Command", [](H_CRTWexelList& l) { return std::to_string(l.ProcessUpdate(nullptr, false)); },
     RT_DEFAULT, RT_HANDLED, kOn, "2", "d c", "3", "1"},
    {"ProcessUpdateForced", "Command",
     [](H_CRTWexelList& l) { return std::to_string(l.ProcessUpdate(nullptr, true)); },
     RT_DEFAULT, RT_HANDLED, kAll, "2", "d c", "3", "1"},
    {"FindMouseHit", "FindMouseHit", [](H_CRTWexelList& l) { return Hit(l.FindMouseHit({5, 5})); },
     RT_DEFAULT, RT_HANDLED, kOn, "null", "d c", "c", "null"},
    {"Invalidate", "Invalidate", [](H_CRTWexelList& l) { l.Invalidate(); return std::string(); },
     RT_DEFAULT, RT_HANDLED, kOn, "", kAll, "", ""},
    {"TurnOn", "TurnOn", [](H_CRTWexelList& l) { l.TurnOn(); return std::string(); },
     RT_DEFAULT, RT_HANDLED, "d b a", "", kAll, "", ""},
    {"TurnOff", "TurnOff", [](H_CRTWexelList& l) { l.TurnOff(); return std::string(); },
     RT_DEFAULT, RT_HANDLED, kAll, "", kAll, "", ""},
    {"SetParent", "SetParent", [](H_CRTWexelList& l) { l.SetParent(nullptr); return std::string(); },
     RT_DEFAULT, RT_HANDLED, kAll, "", kAll, "", ""},
    {"SetChildrenOwner", "SetOwner", [](H_CRTWexelList& l) { l.SetChildrenOwner(nullptr); return std::string(); },
     RT_DEFAULT, RT_HANDLED, kAll, "", kAll, "", ""},
    {"SetAlpha", "SetAlpha", [](H_CRTWexelList& l) { l.SetAlpha(128, 0); return std::string(); },
     RT_DEFAULT, RT_HANDLED, kAll, "", kAll, "", ""},
    {"Dump", "Dump", [](H_CRTWexelList& l) { l.Dump("", 0, true); return std::string(); },
     RT_DEFAULT, RT_HANDLED, "a b c d", "", "a b c d", "", ""},
    {"GetUpdateRect", "GetUpdateRect", [](H_CRTWexelList& l) { int flag = 0; return RectText(l.GetUpdateRect(&flag)); },
     RT_DEFAULT, RT_HANDLED, kAll, kUnion, kAll, kUnion, kEmpty},
    {"GetRect", "GetRect", [](H_CRTWexelList& l) { return RectText(l.GetRect()); },
     RT_DEFAULT, RT_HANDLED, kAll, kUnion, kAll, kUnion, kEmpty},
};
// clang-format on

void PrintTo(const ForwardRow& row, std::ostream* out)
{
    *out << row.name;
}

// Each row of kForwardRows runs as its own test with a fresh fixture, so journal entries do not
// carry over from one walk to another.
class WexelListForwardingTest : public ToolkitSceneTest, public testing::WithParamInterface<ForwardRow>
{
protected:
    // Returns the child so that a caller can change one setting in the same statement, such as
    // ->m_bOn = 0 for b. The depths are left equal, and equal depths stack in order of insertion,
    // which makes the first child added index 0.
    Probe* Add(H_CRTWexelList& list, const char* label, H_CRect rect, int answer)
    {
        auto* child = new Probe(&m_journal, label, rect, answer);
        child->m_bOn = 1;
        list.InsertChild(child);
        return child;
    }

    // "label:Operation" for each label, in the order given.
    static ToolkitJournal Expected(const char* labels, const char* operation)
    {
        // Splits at spaces: "d c a" with "Char" gives "d:Char", "c:Char", "a:Char".
        ToolkitJournal out;
        std::istringstream words(labels);
        for (std::string label; words >> label;)
            out.push_back(label + ":" + operation);
        return out;
    }

    // The journal with each entry's details after the operation cut off.
    ToolkitJournal Asked() const
    {
        ToolkitJournal out;
        // Looks for the second colon: "d:LButtonDown:5,5" becomes "d:LButtonDown". An entry such
        // as "a:Pulse" has no second colon, so find gives npos and the entry stays whole.
        for (const std::string& entry : m_journal)
            out.push_back(entry.substr(0, entry.find(':', entry.find(':') + 1)));
        return out;
    }
};

// Runs the same walk over three lists. The first shows which children are asked, the second where
// an answer ends the walk, and the third what comes back when there is nobody to ask.
TEST_P(WexelListForwardingTest, WalksInItsOrderAsksItsChildrenAndStopsWhereItShould)
{
    const ForwardRow& row = GetParam();
    {
        SCOPED_TRACE("a on, b off, c start-hidden, d pulsing");
        H_CRTWexelList list;
        Add(list, "a", {0, 0, 10, 10}, row.goOn);
        Add(list, "b", {20, 0, 30, 10}, row.goOn)->m_bOn = 0;
        // Stays on as well as start-hidden, so only a walk that looks at the start-hidden flag
        // passes it over; of the table's walks that is TurnOn.
        Add(list, "c", {0, 20, 10, 30}, row.goOn)->m_bStartHidden = 1;
        // Puts d in the scene's pulse list. The list's own Pulse then leaves it out, or it would
        // be pulsed twice, while Refresh still asks it.
        Add(list, "d", {40, 40, 50, 50}, row.goOn)->StartPulse(1);
        // Drops whatever building the list has journaled, such as a SetParent, so that the
        // comparison sees the walk alone.
        m_journal.clear();
        EXPECT_EQ(row.walk(list), row.mixedAnswer);
        EXPECT_EQ(Asked(), Expected(row.mixedAsked, row.operation));
    }
    {
        SCOPED_TRACE("all on, c answers stop");
        H_CRTWexelList list;
        Add(list, "a", {0, 0, 10, 10}, row.goOn);
        Add(list, "b", {20, 0, 30, 10}, row.goOn);
        // At index 2 the stopping child tells both directions apart: a downward walk asks d and c
        // and leaves b and a, an upward one asks a, b and c and leaves d.
        Add(list, "c", {0, 20, 10, 30}, row.stop);
        Add(list, "d", {40, 40, 50, 50}, row.goOn);
        m_journal.clear();
        EXPECT_EQ(row.walk(list), row.stoppedAnswer);
        EXPECT_EQ(Asked(), Expected(row.stoppedAsked, row.operation));
    }
    {
        SCOPED_TRACE("no children");
        H_CRTWexelList list;
        EXPECT_EQ(row.walk(list), row.emptyAnswer);
    }
}

// Names the tests after the rows, so a failing walk can be picked out or run alone by its name.
INSTANTIATE_TEST_SUITE_P(WexelListWalks, WexelListForwardingTest, testing::ValuesIn(kForwardRows),
                         [](const testing::TestParamInfo<ForwardRow>& row) { return row.param.name; });

// A walk whose child fails: the lines written and whether the failure goes on.
struct FailureRow
{
    // Besides naming the test, this is the key into the expected lines and is printed into them as
    // the list's method, so it must match the method's spelling in the log.
    const char* name;
    const char* failIn;
    // Gives no result back, because a walk that throws has none. Pulse, which swallows the
    // failure, checks its own answer inside the row.
    std::function<void(H_CRTWexelList&)> walk;
    // False for Pulse alone, where the list catches the failure, logs it and answers RT_DEFAULT.
    bool passesOn;
};

const FailureRow kFailureRows[] = {
    {"Draw", "Draw",
     [](H_CRTWexelList& l) {
         // Four different edges, so that "t 2 b 400 l 1 r 300" in the log would show up any two of
         // them being swapped.
         l.Draw(nullptr, {1, 2, 300, 400}, 0, 0);
     },
     true},
    {"DrawOffset", "DrawOffset",
     [](H_CRTWexelList& l) {
         // The offset differs in x and y too. The logged view rectangle is the clip moved by it:
         // left 1 + 10 = 11, top 2 + 20 = 22, right 310, bottom 420.
         l.DrawOffset(nullptr, {1, 2, 300, 400}, {10, 20}, 0, 0, 0);
     },
     true},
    {"LButtonDown", "LButtonDown",
     [](H_CRTWexelList& l) {
         // The point lies just above the failing child, whose top is 6, and still reaches it: the
         // list hands a click to its children without testing their rectangles. That test belongs
         // to the container.
         l.LButtonDown(0, {5, 5});
     },
     true},
    {"LButtonUp", "LButtonUp",
     [](H_CRTWexelList& l) {
         l.LButtonUp(0, {5, 5});
     },
     true},
    {"OnCommand", "OnCommand", [](H_CRTWexelList& l) { l.OnCommand(7, 8, false); }, true},
    {"FindMouseHit", "FindMouseHit",
     [](H_CRTWexelList& l) {
         l.FindMouseHit({5, 5});
     },
     true},
    {"ProcessUpdate", "Command", [](H_CRTWexelList& l) { l.ProcessUpdate(nullptr, false); }, true},
    {"Pulse", "Pulse", [](H_CRTWexelList& l) { EXPECT_EQ(l.Pulse(), RT_DEFAULT); }, false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it a failing test would print the row as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

// Kept apart from the forwarding fixture because a parameterised fixture takes one parameter type,
// and these rows have another.
class WexelListFailureTest : public ToolkitSceneTest, public testing::WithParamInterface<FailureRow>
{
};

// Puts a failing child between two sound ones, then checks whether the exception leaves the walk
// and that the log holds exactly the expected lines. An extra line fails the test as much as a
// missing one.
TEST_P(WexelListFailureTest, ALogsTheFailingChildAndPassesTheFailureOnExceptInPulse)
{
    const FailureRow& row = GetParam();
    H_CRTWexelList list;
    auto* below = new Probe(&m_journal, "below", {0, 0, 10, 10});
    auto* bad = new Probe(&m_journal, "bad", {5, 6, 50, 60});
    auto* above = new Probe(&m_journal, "above", {0, 0, 10, 10});
    for (Probe* child : {below, bad, above})
    {
        child->m_bOn = 1;
        list.InsertChild(child);
    }
    // Chosen so that the child can be recognised in the log, where it turns up as "type 42",
    // "ResID:42" or "Resource ID 42", depending on the walk.
    bad->ResID = 42;
    bad->m_strFailIn = row.failIn;

    if (row.passesOn)
        EXPECT_THROW(row.walk(list), ProbeFailure);
    else
        EXPECT_NO_THROW(row.walk(list));

    // The addresses change from run to run, so these two lines can only be built once the list and
    // the child exist. The casts are there because %p takes a void pointer.
    char weAre[128], weCalled[160];
    std::snprintf(weAre, sizeof(weAre), "1 H_CRTWexelList::%s we are %p", row.name,
                  static_cast<void*>(&list));
    std::snprintf(weCalled, sizeof(weCalled), "1 H_CRTWexelList::%s we called %p type 42 label bad", row.name,
                  static_cast<void*>(bad));
    // Shared by two rows, since DrawOffset logs its failure under the name Draw as well. What
    // tells them apart is the extra ViewRect line.
    const std::string drawn =
        "1 Caught Exception in WexelList::Draw : Error Drawing Wexel Object - bad WexID:100, "
        "ResID:42";
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Draw", {drawn, "1 PaintRect t 2 b 400 l 1 r 300", "1 ObjectRect t 6 b 60 l 5 r 50"}},
        {"DrawOffset",
         {drawn, "1 PaintRect t 2 b 400 l 1 r 300", "1 ViewRect t 22 b 420 l 11 r 310",
          "1 ObjectRect t 6 b 60 l 5 r 50"}},
        {"LButtonDown", {weAre, weCalled}},
        {"LButtonUp", {weAre, weCalled}},
        {"OnCommand", {"1 Caught Exception while processing command 7 (8) in bad"}},
        {"FindMouseHit", {"1 Caught Exception while calling FindMouseHit in bad"}},
        {"ProcessUpdate", {"1 Caught Exception while calling ProcessUpdate in bad"}},
        // The walk ends at the failing child: the one above it waits for the next pulse.
        {"Pulse", {"1 H_CRTWexelList::Pulse last list item 1 Resource ID 42"}},
    };
    // Looked up with at(), which throws for an unknown key: a row added to the table without its
    // lines here fails instead of comparing with an empty list.
    EXPECT_EQ(LevelledLines(*m_log), expected.at(row.name));
    if (!row.passesOn)
    {
        // The failing child threw before it could note its pulse, so the one below it, at index 0,
        // is the only entry. In the log line, "item 1" is the failing child's index.
        EXPECT_EQ(m_journal, ToolkitJournal{"below:Pulse"});
    }
}

INSTANTIATE_TEST_SUITE_P(WexelListGuardedWalks, WexelListFailureTest, testing::ValuesIn(kFailureRows),
                         [](const testing::TestParamInfo<FailureRow>& row) { return row.param.name; });

// The container tests build their panels on the stack and hand them children made with new. No
// test deletes a child itself; removing or replacing one is what destroys it early.
class GroupTest : public ToolkitSceneTest
{
protected:
    // A container with its own size, placed at (x, y).
    static void Size(H_CRTGroup& group, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        // Writes the fields directly instead of calling SetPosition, which would place the
        // children again from their loaded offsets. This way they keep the rectangles given to
        // AddChild.
        group.m_iX = x;
        group.m_iY = y;
        group.SetSize(width, height);
    }

    // The rectangle is in screen coordinates, not relative to the container. The default answer
    // RT_DEFAULT lets a walk go on to the next child.
    template <class Child = TestWexel>
    Child* AddChild(H_CRTGroup& group, const char* label, H_CRect rect, int answer = RT_DEFAULT)
    {
        auto* child = new Child(&m_journal, label, rect, answer);
        child->m_bOn = 1;
        group.GetChildren().InsertChild(child);
        return child;
    }
};

// Sends the same point through five mouse methods per case and expects one answer from all of
// them, so a method that treats absorb, modal or the point differently stands out.
TEST_F(GroupTest, MouseInputReachesTheChildrenInsideAndAbsorbAndModalEndIt)
{
    struct Case
    {
        const char* name;
        bool on;
        bool modal;
        bool absorb;
        // Gives the container a parent whose origin is 50 down, which shifts the point used for
        // the container's own hit test.
        bool scrolled;
        H_CPoint point;
        int childAnswer;
        int answer;
        bool childAsked;
    };
    // Read by pairs: absorb turns the child's RT_DEFAULT into RT_HANDLED only inside the
    // rectangle, modal does so anywhere, and being off gives RT_IGNORED whatever the other flags
    // say. Outside the rectangle the child is not asked, even when the container is modal.
    const Case cases[] = {
        {"inside", true, false, false, false, {150, 150}, RT_DEFAULT, RT_DEFAULT, true},
        {"inside, the child takes it", true, false, false, false, {150, 150}, RT_HANDLED, RT_HANDLED, true},
        {"outside", true, false, false, false, {250, 150}, RT_HANDLED, RT_IGNORED, false},
        {"absorbing, inside", true, false, true, false, {150, 150}, RT_DEFAULT, RT_HANDLED, true},
        {"absorbing, outside", true, false, true, false, {250, 150}, RT_DEFAULT, RT_IGNORED, false},
        {"modal, far outside", true, true, false, false, {700, 550}, RT_DEFAULT, RT_HANDLED, false},
        {"modal, inside", true, true, false, false, {150, 150}, RT_DEFAULT, RT_HANDLED, true},
        {"off, modal", false, true, true, false, {150, 150}, RT_HANDLED, RT_IGNORED, false},
        // Tested as (150, 110); the child is handed the point as it came.
        {"under a parent scrolled by 50", true, false, false, true, {150, 60}, RT_DEFAULT, RT_DEFAULT, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the panel so that it is destroyed after it: the panel and its child keep
        // a pointer to this object in the scrolled case.
        TestWexel parent(&m_journal, "parent");
        parent.m_ptOrigin = {0, 50};
        TestGroup panel(&m_journal, "panel");
        Size(panel, 100, 100, 100, 100);
        TestWexel* child = AddChild(panel, "child", {100, 100, 200, 200}, c.childAnswer);
        panel.m_bOn = c.on;
        panel.m_bModal = c.modal;
        panel.m_bAbsorbInput = c.absorb;
        if (c.scrolled) panel.SetParent(&parent);
        // The container hands its parent down: its children scroll with it.
        EXPECT_EQ(child->GetParent(), c.scrolled ? &parent : nullptr);
        m_journal.clear();

        const H_CPoint p = c.point;
        EXPECT_EQ(panel.LButtonDown(0, p), c.answer);
        EXPECT_EQ(panel.LButtonUp(0, p), c.answer);
        EXPECT_EQ(panel.MouseMove(0, p), c.answer);
        EXPECT_EQ(panel.LButtonDblClk(0, p), c.answer);
        EXPECT_EQ(panel.MouseWheel(0, 120, p.x, p.y), c.answer);
        // Built from the original point, so in the scrolled case it proves that the shift of 50
        // stays inside the container's hit test and is not passed on.
        const std::string at = ":" + std::to_string(p.x) + "," + std::to_string(p.y);
        ToolkitJournal asked;
        if (c.childAsked)
            for (const char* op : {"LButtonDown", "LButtonUp", "MouseMove", "LButtonDblClk", "MouseWheel"})
                asked.push_back(std::string("child:") + op + at);
        EXPECT_EQ(m_journal, asked);
    }
}

// Goes through three states of one panel: on, on and modal, then off while still modal. The last
// shows that being off outranks modal, both for keys and for hits.
TEST_F(GroupTest, AModalContainerEndsKeysAndIsHitWhereNoChildIs)
{
    TestGroup panel(&m_journal, "panel");
    Size(panel, 100, 100, 100, 100);
    TestWexel* child = AddChild(panel, "child", {100, 100, 150, 150});
    child->m_strToolTip = "tip";
    panel.m_bOn = 1;

    EXPECT_EQ(panel.FindMouseHit({120, 120}), child);
    EXPECT_EQ(panel.FindMouseHit({700, 550}), nullptr);
    EXPECT_EQ(panel.Char(kKey), RT_DEFAULT);

    panel.m_bModal = 1;
    EXPECT_EQ(panel.FindMouseHit({120, 120}), child);
    EXPECT_EQ(panel.FindMouseHit({700, 550}), &panel);
    EXPECT_EQ(panel.Char(kKey), RT_HANDLED);

    panel.m_bOn = 0;
    EXPECT_EQ(panel.FindMouseHit({700, 550}), nullptr);
    EXPECT_EQ(panel.Char(kKey), RT_IGNORED);
}

// Inserts in the order 5a, 3, 5b and expects 3, 5a, 5b: a new child goes above those of equal
// depth, and a click then visits them from the top down.
TEST_F(GroupTest, ChildrenKeepDepthOrderAndTheUpperOfEqualDepthsHearsFirst)
{
    TestGroup panel(&m_journal, "panel");
    Size(panel, 0, 0, 100, 100);
    // Depth is read when the child goes in, so it is set first.
    const std::pair<const char*, int> order[] = {{"5a", 5}, {"3", 3}, {"5b", 5}};
    for (auto [label, depth] : order)
    {
        auto* child = new TestWexel(&m_journal, label, {0, 0, 100, 100});
        child->m_bOn = 1;
        child->m_sDepth = static_cast<int16_t>(depth);
        panel.GetChildren().InsertChild(child);
    }
    H_CRTWexelList& children = panel.GetChildren();
    ASSERT_EQ(children.GetCount(), 3);
    EXPECT_EQ(children.ChildAt(0)->m_strLabel, "3");
    EXPECT_EQ(children.ChildAt(1)->m_strLabel, "5a");
    EXPECT_EQ(children.ChildAt(2)->m_strLabel, "5b");

    panel.m_bOn = 1;
    m_journal.clear();
    EXPECT_EQ(panel.LButtonDown(0, {50, 50}), RT_DEFAULT);
    EXPECT_EQ(m_journal,
              (ToolkitJournal{"5b:LButtonDown:50,50", "5a:LButtonDown:50,50", "3:LButtonDown:50,50"}));
}

// Ids need not be unique. The search starts from the top, so of two children with id 7 the one at
// index 1 is found, and an id that nobody has gives null.
TEST_F(GroupTest, FindChildAnswersTheUpperOfTwoEqualIds)
{
    TestGroup panel(&m_journal, "panel");
    TestWexel* lower = AddChild(panel, "lower", {0, 0, 10, 10});
    TestWexel* upper = AddChild(panel, "upper", {0, 0, 10, 10});
    lower->ResID = upper->ResID = 7;

    EXPECT_EQ(panel.GetChildren().FindChild(7), upper);
    EXPECT_EQ(panel.GetChildren().FindChild(8), nullptr);
    EXPECT_EQ(panel.GetChildren().IndexOfChild(upper), 1);
}

TEST_F(GroupTest, PlacingTheContainerPlacesItsChildrenAndTheBackgroundUnderIt)
{
    TestGroup panel(&m_journal, "panel");
    // No size is set, so that the panel has to take its rectangle from the background. Children
    // land at this position plus their loaded offset: 100 + 10 and 50 + 10 make the child's
    // 110,60.
    panel.m_iX = 100;
    panel.m_iY = 50;
    TestWexel* child = AddChild(panel, "child", {0, 0, 20, 20});
    child->m_ptLoaded = {10, 10};
    TestWexel* background = AddChild(panel, "background", {0, 0, 300, 200});
    // This id is how SetRTData finds the background. The offset (5,5) set below is there to be
    // disregarded: the background goes to 100,50 and not to 105,55.
    background->ResID = kBackgroundResID;
    background->m_ptLoaded = {5, 5};
    // A nested container passes the move on to its own children.
    auto* inner = new H_CRTGroup;
    inner->m_ptLoaded = {20, 30};
    inner->SetSize(40, 40);
    auto* innerChild = new TestWexel(&m_journal, "inner child", {0, 0, 5, 5});
    innerChild->m_ptLoaded = {1, 2};
    inner->GetChildren().InsertChild(innerChild);
    panel.GetChildren().InsertChild(inner);

    // Does three things that the lines below depend on: picks the background out of the children,
    // places every child, and settles the panel's own rectangle. The inner child adds both levels:
    // 100 + 20 + 1 = 121 and 50 + 30 + 2 = 82.
    EXPECT_EQ(panel.SetRTData(), 0);
    EXPECT_EQ(panel.m_pBackground, background);
    EXPECT_EQ(PositionText(child), "110,60 (110,60,130,80)");
    EXPECT_EQ(PositionText(background), "100,50 (100,50,400,250)");
    EXPECT_EQ(PositionText(inner), "120,80 (120,80,160,120)");
    EXPECT_EQ(PositionText(innerChild), "121,82 (121,82,126,87)");
    // Without a size of its own, the container takes the background's rectangle.
    EXPECT_EQ(PositionText(&panel), "100,50 (100,50,400,250)");

    // A move starts again from the loaded offsets instead of adding to the present position: the
    // child comes to 0 + 10 = 10, so repeated moves do not add up.
    panel.SetPosition(0, 0);
    EXPECT_EQ(PositionText(child), "10,10 (10,10,30,30)");
    EXPECT_EQ(PositionText(background), "0,0 (0,0,300,200)");
    EXPECT_EQ(PositionText(innerChild), "21,32 (21,32,26,37)");
    EXPECT_EQ(PositionText(&panel), "0,0 (0,0,300,200)");
}

// Each case takes away the source that won before, so the order of precedence shows. With its own
// size the panel spans 10 + 30 = 40 by 20 + 40 = 60. From the children it is their union, (0,0) to
// (240,230), and the panel's position plays no part.
TEST_F(GroupTest, TheRectangleIsTheOwnSizeElseTheBackgroundElseTheChildren)
{
    struct Case
    {
        const char* name;
        int32_t width;
        int32_t height;
        bool background;
        bool children;
        const char* rect;
    };
    const Case cases[] = {
        {"own size", 30, 40, true, true, "(10,20,40,60)"},
        {"background", 0, 0, true, true, "(5,5,105,55)"},
        {"children", 0, 0, false, true, "(0,0,240,230)"},
        {"nothing", 0, 0, false, false, "(0,0,0,0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGroup panel(&m_journal, "panel");
        panel.m_iX = 10;
        panel.m_iY = 20;
        if (c.background)
        {
            // Set by hand, because SetRTData, which would pick the background out by its id, is
            // not called here.
            panel.m_pBackground = AddChild(panel, "background", {5, 5, 105, 55});
            panel.m_pBackground->ResID = kBackgroundResID;
        }
        if (c.children)
        {
            AddChild(panel, "one", {0, 0, 10, 10});
            AddChild(panel, "two", {200, 200, 240, 230});
        }
        // Comes after the children are in, so that the rectangle can be worked out from them. A
        // size of 0 by 0 means that the container has none of its own.
        panel.SetSize(c.width, c.height);
        EXPECT_EQ(RectText(panel.GetRect()), c.rect);
    }
}

TEST_F(GroupTest, DrawClipsTheChildrenToTheContainerAndLogsAnEmptyRectangle)
{
    TestGroup panel(&m_journal, "panel");
    Size(panel, 100, 100, 100, 100);
    AddChild<Probe>(panel, "child", {100, 100, 200, 200});
    panel.m_bOn = 1;
    // Both flags are raised beforehand, so that finding them down afterwards shows that drawing
    // cleared them.
    panel.m_bDirty = 1;
    panel.m_bChildInvalidated = 1;

    // The panel covers (100,100) to (200,200). Cut with the clip this leaves (150,100,200,200),
    // which is what the child has to receive.
    EXPECT_EQ(panel.Draw(nullptr, {150, 0, 800, 600}, 0, 0), 0);
    EXPECT_EQ(m_journal, ToolkitJournal{"child:Draw:(150,100,200,200)"});
    EXPECT_FALSE(panel.IsDirty());
    EXPECT_EQ(panel.m_bChildInvalidated, 0u);

    m_journal.clear();
    // This clip misses the panel altogether. That is an ordinary case: no child is asked and
    // nothing is logged, unlike a container whose own rectangle is empty.
    EXPECT_EQ(panel.Draw(nullptr, {0, 0, 50, 50}, 0, 0), 0);
    panel.m_bOn = 0;
    EXPECT_EQ(panel.Draw(nullptr, {0, 0, 800, 600}, 0, 0), 0);
    EXPECT_TRUE(m_journal.empty());
    EXPECT_TRUE(m_log->texts().empty());

    // Has no size, background or children, so its rectangle comes to (0,0,0,0). Drawing it still
    // answers 0 and merely leaves a line in the log.
    TestGroup empty(&m_journal, "empty");
    empty.m_bOn = 1;
    empty.RecalcRect();
    EXPECT_EQ(empty.Draw(nullptr, {0, 0, 800, 600}, 0, 0), 0);
    EXPECT_EQ(LevelledLines(*m_log), std::vector<std::string>{"1 empty has an empty rect!"});
}

// The exception passes two handlers on its way out, so the log holds the list's lines about the
// child first and the container's line last. The exception must arrive with its type unchanged.
TEST_F(GroupTest, ADrawFailureIsLoggedByTheListAndTheContainerAndPassedOn)
{
    for (bool code : {true, false})
    {
        SCOPED_TRACE(code ? "an error number" : "anything else");
        // The log belongs to the fixture and lasts through both rounds; without this the second
        // round would also see the first one's lines.
        m_log->clear();
        TestGroup panel(&m_journal, "panel");
        Size(panel, 0, 0, 100, 100);
        Probe* bad = AddChild<Probe>(panel, "bad", {5, 6, 50, 60});
        bad->ResID = 42;
        bad->m_strFailIn = "Draw";
        bad->m_bFailWithCode = code;
        panel.m_bOn = 1;

        if (code)
            EXPECT_THROW(panel.Draw(nullptr, {10, 20, 200, 300}, 0, 0), unsigned int);
        else
            EXPECT_THROW(panel.Draw(nullptr, {10, 20, 200, 300}, 0, 0), ProbeFailure);
        const std::string stage = "Error Drawing Wexel Object - panel WexID:106, ResID:300";
        // The paint rectangle in the log is already cut to the panel: (10,20,200,300) within
        // (0,0,100,100) gives right 100 and bottom 100. The number thrown is printed in
        // hexadecimal, as 2A.
        EXPECT_EQ(LevelledLines(*m_log),
                  (std::vector<std::string>{
                      "1 Caught Exception in WexelList::Draw : Error Drawing Wexel Object - bad WexID:100, "
                      "ResID:42",
                      "1 PaintRect t 20 b 100 l 10 r 100", "1 ObjectRect t 6 b 60 l 5 r 50",
                      code ? "1 Caught C Exception (2A) in " + stage : "1 Caught Exception in " + stage}));
    }
}

TEST_F(GroupTest, TurnOnLeavesStartHiddenChildrenOffAndTurnOffTurnsEveryChildOff)
{
    TestGroup panel(&m_journal, "panel");
    Size(panel, 0, 0, 100, 100);
    TestWexel* shown = AddChild(panel, "shown", {0, 0, 10, 10});
    TestWexel* hidden = AddChild(panel, "hidden", {0, 0, 10, 10});
    // AddChild leaves its children on, so both are turned off first; otherwise TurnOn would have
    // nothing to show.
    shown->m_bOn = hidden->m_bOn = 0;
    hidden->m_bStartHidden = 1;

    panel.TurnOn();
    EXPECT_TRUE(panel.m_bOn);
    EXPECT_TRUE(shown->m_bOn);
    EXPECT_FALSE(hidden->m_bOn);

    // Turned on directly, so that finding it off after the next line is the work of TurnOff, which
    // makes no exception for start-hidden children.
    hidden->TurnOn();
    panel.TurnOff();
    EXPECT_FALSE(panel.m_bOn);
    EXPECT_FALSE(shown->m_bOn);
    EXPECT_FALSE(hidden->m_bOn);

    // A modal container takes the keyboard and the pointer from whoever held them.
    m_scene->SetFocus(shown);
    m_scene->CaptureMouse(shown);
    // Has to be set before TurnOn, since it is turning on a modal container that takes focus and
    // capture away. They end up with nobody, not with the panel.
    panel.m_bModal = 1;
    panel.TurnOn();
    EXPECT_EQ(m_scene->GetFocus(), nullptr);
    EXPECT_FALSE(m_scene->IsMouseCaptured());
}

// Sets up the children so that each rule shows in one of them: one with the panel as its owner and
// one without, one with a loaded offset, and depths that reverse the order of insertion.
TEST_F(GroupTest, ACloneHasClonedChildrenAndTheModalFlagButDoesNotAbsorb)
{
    TestGroup panel(&m_journal, "panel");
    panel.ResID = 12;
    panel.m_bModal = 1;
    panel.m_bAbsorbInput = 1;
    panel.m_iX = 100;
    panel.m_iY = 50;
    panel.SetSize(200, 100);
    TestWexel* upper = AddChild(panel, "upper", {0, 0, 10, 10});
    // Changed after the child went in, so the list does not notice; the SortByDepth call below is
    // what moves this child above the other.
    upper->m_sDepth = 5;
    upper->ResID = 22;
    TestWexel* lower = AddChild(panel, "lower", {0, 0, 10, 10});
    lower->ResID = 21;
    lower->m_ptLoaded = {10, 10};
    lower->SetOwner(&panel);
    panel.GetChildren().SortByDepth();

    // The caller owns what Clone returns, hence the unique_ptr. The original must come through
    // unchanged, which the last two checks confirm.
    std::unique_ptr<H_CRunTimeWexel> copy(panel.Clone());
    auto* clone = dynamic_cast<H_CRTGroup*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_strLabel, "panel");
    EXPECT_EQ(clone->ResID, 12);
    EXPECT_EQ(clone->m_bModal, 1u);
    EXPECT_EQ(clone->m_bAbsorbInput, 0u);
    EXPECT_EQ(RectText(clone->GetRect()), "(100,50,300,150)");

    H_CRTWexelList& children = clone->GetChildren();
    ASSERT_EQ(children.GetCount(), 2);
    H_CRunTimeWexel* first = children.ChildAt(0);
    H_CRunTimeWexel* second = children.ChildAt(1);
    EXPECT_EQ(first->m_strLabel, "lower");
    EXPECT_NE(first, lower);
    // An owner that was the original container becomes the clone, so the copied child does not
    // point back at the original. A child without an owner stays without one.
    EXPECT_EQ(first->GetOwner(), clone);
    // The original child was never placed and still sits at (0,0,10,10), so this position is the
    // clone's own work: 100 + 10 and 50 + 10.
    EXPECT_EQ(PositionText(first), "110,60 (110,60,120,70)");
    EXPECT_EQ(second->m_strLabel, "upper");
    EXPECT_NE(second, upper);
    EXPECT_EQ(second->GetOwner(), nullptr);
    // The original keeps its own.
    EXPECT_EQ(panel.GetChildren().ChildAt(0), lower);
    EXPECT_EQ(panel.GetChildren().ChildAt(1), upper);
}

TEST_F(GroupTest, ReplaceChildPutsTheNewObjectInTheOldOnesPlaceWithItsSettings)
{
    TestGroup panel(&m_journal, "panel");
    panel.m_iX = 100;
    panel.m_iY = 50;
    AddChild(panel, "first", {0, 0, 10, 10})->ResID = 1;
    // Sits between two others, so that index 1 can only come out right if the new object takes its
    // very place and is not put in at either end.
    Mortal* old = AddChild<Mortal>(panel, "old", {110, 60, 130, 80});
    old->ResID = 9;
    old->m_ptLoaded = {10, 10};
    old->SetOwner(&panel);
    AddChild(panel, "last", {0, 0, 10, 10})->ResID = 3;
    // The old child holds the keyboard and the pointer; once destroyed, nothing may refer to it.
    old->TakeFocus();
    old->CaptureMouse();

    // Nowhere to go: the new object is destroyed.
    m_journal.clear();
    // ReplaceChild takes ownership even when it finds no child with the id: it destroys the object
    // it was given, so a caller must not use or delete it after a null answer.
    EXPECT_EQ(panel.ReplaceChild(new Mortal(&m_journal, "stray"), 77), nullptr);
    EXPECT_EQ(m_journal, ToolkitJournal{"stray:Destroyed"});
    // A null replacement leaves the existing child with id 9 alone, which the count of three
    // confirms.
    EXPECT_EQ(panel.ReplaceChild(nullptr, 9), nullptr);
    EXPECT_EQ(panel.GetChildren().GetCount(), 3);

    m_journal.clear();
    auto* fresh = new Mortal(&m_journal, "fresh");
    // From here on the old pointer dangles, as the journal entry below shows. The new object has
    // taken over id, label, owner, position and size, so what looks a child up by id 9 goes on
    // working.
    EXPECT_EQ(panel.ReplaceChild(fresh, 9), fresh);
    EXPECT_EQ(m_journal, ToolkitJournal{"old:Destroyed"});
    EXPECT_EQ(panel.GetChildren().GetCount(), 3);
    EXPECT_EQ(panel.GetChildren().IndexOfChild(fresh), 1);
    EXPECT_EQ(panel.GetChildren().FindChild(9), fresh);
    EXPECT_EQ(fresh->m_strLabel, "old");
    EXPECT_EQ(fresh->GetOwner(), &panel);
    EXPECT_EQ(PositionText(fresh), "110,60 (110,60,130,80)");
    EXPECT_EQ(m_scene->GetFocus(), nullptr);
    EXPECT_EQ(m_scene->GetMouseObject(), nullptr);
    EXPECT_FALSE(m_scene->IsMouseCaptured());
}

// Child c destroys b, d and finally itself in the middle of a walk. The walk must neither touch a
// destroyed child nor lose the survivor: a click goes on from c to a, and a pulse ends after c
// because d is gone.
TEST_F(GroupTest, AHandlerMayDestroyItsSiblingsAndItselfDuringAWalk)
{
    struct Case
    {
        const char* name;
        std::function<void(TestGroup&)> walk;
        // The text after the label exactly as the child journals it, with point or parameters.
        const char* operation;
        std::vector<const char*> visited; // in order; the destruction comes with c's turn
    };
    const Case cases[] = {
        {"LButtonDown",
         [](TestGroup& g) {
             EXPECT_EQ(g.LButtonDown(0, {5, 5}), RT_DEFAULT);
         },
         "LButtonDown:5,5",
         {"d", "c", "a"}},
        {"OnCommand",
         [](TestGroup& g) { EXPECT_EQ(g.GetChildren().OnCommand(7, 8, false), RT_DEFAULT); },
         "OnCommand:7:8",
         {"d", "c", "a"}},
        {"Char", [](TestGroup& g) { EXPECT_EQ(g.Char(kKey), RT_DEFAULT); }, "Char:0", {"d", "c", "a"}},
        {"Pulse",
         [](TestGroup& g) { EXPECT_EQ(g.GetChildren().Pulse(), RT_DEFAULT); },
         "Pulse",
         {"a", "b", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGroup panel(&m_journal, "panel");
        // Wide enough to hold the point (5,5), because the container tests a click against its own
        // rectangle before its children hear of it.
        Size(panel, 0, 0, 10, 10);
        panel.m_bOn = 1;
        Mortal* a = AddChild<Mortal>(panel, "a", {0, 0, 10, 10});
        Mortal* b = AddChild<Mortal>(panel, "b", {0, 0, 10, 10});
        Mortal* self = AddChild<Mortal>(panel, "c", {0, 0, 10, 10});
        Mortal* d = AddChild<Mortal>(panel, "d", {0, 0, 10, 10});
        // The child itself goes last: it holds this closure, so the captured pointers must not be
        // needed once it is destroyed. The order b, d, c is also the order of the entries expected
        // below.
        self->m_action = [&panel, b, self, d]
        {
            panel.GetChildren().RemoveChild(b, true);
            panel.GetChildren().RemoveChild(d, true);
            panel.GetChildren().RemoveChild(self, true);
        };
        m_journal.clear();

        c.walk(panel);

        ToolkitJournal expected;
        for (const char* label : c.visited)
        {
            // The child notes the event before it runs its action, so its own entry comes ahead of
            // the three destructions.
            expected.push_back(std::string(label) + ":" + c.operation);
            if (std::string(label) == "c")
                expected.insert(expected.end(), {"b:Destroyed", "d:Destroyed", "c:Destroyed"});
        }
        EXPECT_EQ(m_journal, expected);
        // Stops the test when the count is wrong, since the next line reads index 0.
        ASSERT_EQ(panel.GetChildren().GetCount(), 1);
        EXPECT_EQ(panel.GetChildren().ChildAt(0), a);
    }
}

// Removing or adding a child shifts the indexes of the others: a walk still offers each survivor
// the event once.
TEST_F(GroupTest, ASurvivorHearsAnEventOnceWhenAHandlerChangesTheList)
{
    struct Case
    {
        const char* name;
        bool downward;      // a click walks top first, a pulse bottom first
        const char* victim; // the child that c destroys, or null when c adds one at the bottom
        std::vector<const char*> visited;
    };
    // With a, b, c, d at 0 to 3, plain counting would go wrong. When a click on c removes b, c
    // slips to index 1 and would hear twice. When a child is added below, b moves to index 2 and
    // would be skipped. In a pulse, removing a moves d to index 2, and the walk would miss it. The
    // added child is heard by a click, which has yet to reach the bottom, but not by a pulse,
    // which has left it behind.
    const Case cases[] = {
        {"click, a child below removed", true, "b", {"d", "c", "a"}},
        {"click, a child above removed", true, "d", {"d", "c", "b", "a"}},
        {"click, a child added at the bottom", true, nullptr, {"d", "c", "b", "a", "new"}},
        {"pulse, a child below removed", false, "a", {"a", "b", "c", "d"}},
        {"pulse, a child above removed", false, "d", {"a", "b", "c"}},
        {"pulse, a child added at the bottom", false, nullptr, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestGroup panel(&m_journal, "panel");
        Size(panel, 0, 0, 10, 10);
        panel.m_bOn = 1;
        TestWexel* children[4];
        const char* labels[] = {"a", "b", "c", "d"};
        for (int k = 0; k < 4; ++k)
            children[k] = AddChild(panel, labels[k], {0, 0, 10, 10});
        // Stays null in the cases where c adds a child, and the action below tells the two kinds
        // of case apart by that.
        TestWexel* victim = nullptr;
        for (int k = 0; k < 4; ++k)
            if (c.victim && std::string(labels[k]) == c.victim) victim = children[k];
        children[2]->m_action = [this, &panel, victim]
        {
            if (victim)
                panel.GetChildren().RemoveChild(victim, true);
            else
            {
                auto* added = new TestWexel(&m_journal, "new", {0, 0, 10, 10});
                // Without this the walk would pass the new child over for being off, and the click
                // case could not show that it is reached.
                added->m_bOn = 1;
                // Lower than the depth of the others, so the child goes in at index 0 and shifts
                // all of them up by one. It is set before InsertChild, which reads it.
                added->m_sDepth = -1;
                panel.GetChildren().InsertChild(added);
            }
        };
        m_journal.clear();

        if (c.downward)
            panel.LButtonDown(0, {5, 5});
        else
            panel.GetChildren().Pulse();

        ToolkitJournal expected;
        for (const char* label : c.visited)
            expected.push_back(std::string(label) + (c.downward ? ":LButtonDown:5,5" : ":Pulse"));
        EXPECT_EQ(m_journal, expected);
    }
}

} // namespace
