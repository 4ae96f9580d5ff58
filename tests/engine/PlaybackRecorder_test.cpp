// The history recorder on the small grass map: each record's bytes as the engine writes them, the
// replay of hand-made streams (week ends, atoms finished from either end, owners, removals, the
// kinds nothing here writes), damaged streams, and the replay of track laid, built, sold and
// removed by the real segment code matching the segments themselves.
#include "tests/world/TrackFixture.h"

#include "engine/PlaybackRecorder.h"
#include "lib/IntArray.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/TileGridSeeds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

using Bytes = std::vector<uint8_t>;

// Cell numbers in these tests are y * width + x, so on this 12-wide map (2, 2) is cell 26 and (11,
// 9) is 119, the last one.
constexpr int kMapWidth = 12; // the fixture's map
constexpr int kMapHeight = 10;

// A stream made by hand, for the replay's cases: records as untyped packet fields.
class Stream
{
public:
    // Each writer returns the stream, so that a record reads as one chain: its kind byte, then its
    // fields in order. Nothing checks that the fields suit the kind, which lets the tests write
    // damaged records.
    Stream& kind(int k)
    {
        p.putChar((char)k);
        return *this;
    }
    Stream& c(int v)
    {
        p.putChar((char)v);
        return *this;
    }
    Stream& w(int v)
    {
        // The cast keeps the low 16 bits, so 40000 goes out as 0x9C40 and 60000 as 0xEA60, which
        // the damaged cases use for sizes and counts no game makes.
        p.putWord((int16_t)v);
        return *this;
    }
    Stream& l(int32_t v)
    {
        p.putLong(v);
        return *this;
    }
    Stream& b(bool v)
    {
        p.putBool(v);
        return *this;
    }
    Stream& s(const char* text)
    {
        p.putString(text);
        return *this;
    }
    Stream& money(int64_t v)
    {
        // Money is raw data with the lowest byte first, unlike the recorder's ids and words, whose
        // high byte leads: 1000 (0x3E8) becomes E8 03 and six zeros. The unsigned cast spreads a
        // negative amount's sign bits into the upper bytes.
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = (uint8_t)((uint64_t)v >> (8 * i));
        p.putData(bytes, 8);
        return *this;
    }
    // The version and a header of the named companies on a map of the size, at the time.
    Stream& header(const std::vector<const char*>& names, int width = kMapWidth, int height = kMapHeight,
                   int32_t time = kYear1850)
    {
        kind(PTVersion).l(0x0100001D);
        kind(PTPlayerInfo).c((int)names.size());
        // For each company: name, cash, liabilities, points, logo, colour, in bankruptcy,
        // shortline. The order must stay that of the recorder's own header, whose bytes are
        // spelled out in the header test below.
        for (const char* name : names)
            s(name).money(1000).money(0).l(0).c(1).c(2).b(false).b(false);
        return w(width).w(height).l(time);
    }
    // A new-track record whose atom count is taken from the cells given, so it agrees with the
    // bytes that follow. Each atom carries the kinds 2 and 6, which the replay tests look for, and
    // no tunnel. The id and cells are written unchecked.
    Stream& track(int32_t id, const char* name, int owner, bool complete,
                  const std::vector<std::pair<int, int>>& cells)
    {
        kind(PTNewTrack).l(id).s(name).c(owner).b(complete).w((int)cells.size());
        for (const auto& xy : cells)
            w(xy.first).w(xy.second).c(2).c(6).b(false);
        return *this;
    }
    // A copy, since several cases call this on a temporary stream. The first byte is the packet's
    // flag byte, 0 for untyped, and the records start after it.
    Bytes bytes() const { return Bytes(p.getBytes(), p.getBytes() + p.getUsedSize()); }

private:
    Packet p;
};

// Keeps the order of the array, so a comparison also pins the order in which the replay reported
// its dirty cells.
std::vector<int> cellsOf(const IntArray& a)
{
    std::vector<int> out;
    for (int i = 0; i < a.getUsedSize(); ++i)
        out.push_back(a.get(i));
    return out;
}

// The atoms of a replayed segment as complete flags, in order.
std::vector<int> completeFlags(CPlaybackSegment* s)
{
    // A null segment gives an empty list, so a missing segment fails the comparison instead of
    // crashing the test.
    std::vector<int> out;
    for (LinkedListNode* n = s ? s->m_atoms.getHead() : nullptr; n; n = n->next)
        out.push_back(static_cast<CPlaybackAtom*>(n->object)->m_bComplete);
    return out;
}

// Counts the atoms chained in one cell. The cell number uses the replay's own width, as a stream's
// header may give a different map than the fixture's. An empty cell returns a null node and counts
// 0.
int atomsInCell(CPlaybackRecorder& r, int x, int y)
{
    PlaybackCellXY xy;
    int n = 0;
    for (LinkedListNode* node = r.GetReplayCell(y * r.GetReplayWidth() + x, xy); node; node = node->next)
        ++n;
    return n;
}

// A record's bytes before and after a string field.
Bytes withName(Bytes before, const std::string& name, const Bytes& after)
{
    // A string is its length in two bytes, high byte first, then its characters without a
    // terminator: "Ann" is 0, 3, 'A', 'n', 'n'. The segment's name comes from the string table, so
    // its record can't be written as fixed bytes.
    before.push_back((uint8_t)(name.size() >> 8));
    before.push_back((uint8_t)name.size());
    before.insert(before.end(), name.begin(), name.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// Returns how many calls to PlayWeek left something to play; the call that reaches the end is not
// counted. Three week ends with records after the last give 3. The limit turns a replay that never
// ends into a count of 100000, which fails the callers' checks.
int playToEnd(CPlaybackRecorder& r, IntArray& dirty, int limit = 100000)
{
    int weeks = 0;
    while (!r.PlayWeek(dirty) && weeks < limit)
        ++weeks;
    return weeks;
}

// Two recorders are at work here: the global one, to which the game code and the tests write
// records, and the fixture's own, which replays streams. Keeping them apart lets a test replay one
// history without disturbing the one being recorded.
class PlaybackRecorderTest : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        // The cities sit where the lines of the small history end: four steps east of AAA at (2,
        // 2) is BBB at (6, 2), one step east is CCC at (3, 2), and four steps south is DDD at (2,
        // 6).
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 6, 2),
                                        simpleCity("CCC", 3, 2), simpleCity("DDD", 2, 6)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_NE(bob, nullptr);
        // These amounts appear byte by byte in the monthly and header records below; changing one
        // means changing those bytes too.
        ann->SetCash(1000000);
        bob->SetCash(250000);
        // Starts each test from an empty history, whatever the set-up above may have appended.
        GetPlaybackRecorder().Clear();
    }
    void TearDown() override
    {
        // The recorder outlives the test. Beginning playback after the clear makes it replay an
        // empty history, not the companies the header test left in it.
        GetPlaybackRecorder().Clear();
        GetPlaybackRecorder().BeginPlayback();
        TrackGame::TearDown();
    }
    // What one call appended, without the stream's flag byte.
    template <class Call> Bytes recorded(Call call)
    {
        // Clearing first means the bytes returned are those of this call alone. Any history
        // recorded before it is lost.
        GetPlaybackRecorder().Clear();
        call();
        Bytes b = GetPlaybackRecorder().GetRecordedBytes();
        EXPECT_FALSE(b.empty());
        // EXPECT_FALSE does not stop the test, so the flag byte is read and erased only when there
        // is one.
        if (!b.empty())
        {
            EXPECT_EQ(b[0], 0) << "the stream is untyped";
            b.erase(b.begin());
        }
        return b;
    }
    void replay(const Bytes& b) { recorder.BeginPlaybackOf(b.data(), (int)b.size()); }

    // A fresh history: Ann names her railroad and lays a long line east, Bob a spur south, Ann a
    // finished short one; a day's work on the two open ones, Ann's line passes to Bob, Bob's spur
    // goes half built, and Ann's line is finished; a week's end after each step but the last.
    void recordSmallHistory()
    {
        // Both rates are set here so that the progress of each day's work does not hang on option
        // values from elsewhere. The committed track seed holds the resulting records, so changing
        // a rate changes its bytes.
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nBaseWorkRate = 1000;
        options.nBaseWageRate = 100;
        // The old segments go before the history is cleared, so that no removal of theirs can land
        // in it. The three lines laid next take the ids 0, 1 and 2, and the replay test looks up
        // the spur by its id 1.
        segments().DeleteAll();
        GetPlaybackRecorder().Clear();
        // The header comes before the naming, so that Ann's railroad name is a record of its own
        // to replay; a name set earlier would be written along with the header.
        GetPlaybackRecorder().RecordHeader();
        ann->SetRailroadNames("Ann Lines", "AL");
        // Four steps make five atoms, from x = 2 to x = 6, since the starting cell has an atom
        // too.
        longLine =
            lay(ann->GetPlayerId(), 2, 2,
                {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)});
        spur =
            lay(bob->GetPlayerId(), 2, 2,
                {cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH)});
        built = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
        ASSERT_TRUE(longLine && spur && built);
        for (CTrackSegment* s : {longLine, spur})
            for (int end = 0; end < 2; ++end)
                s->ClearEndFlag(s->GetEndCity(end));
        // The first of three week ends. The last stretch of building has none after it, so the
        // replay needs three calls and then a final one that reaches the end.
        GetPlaybackRecorder().RecordWeekEnd();
        longLine->BuildTrack(6);
        spur->BuildTrack(6);
        GetPlaybackRecorder().RecordWeekEnd();
        longLine->BuildTrack(6);
        longLine->TransferOwnership(bob->GetPlayerId(), false);
        // The spur is deleted while half built, so the replay must remove a segment with both
        // finished and open atoms. The pointer is cleared because the segment is gone; later
        // checks go by its id.
        segments().DeleteSegment(spur->GetId());
        spur = nullptr;
        GetPlaybackRecorder().RecordWeekEnd();
        // The limit of 20 days keeps a line that never finishes from hanging the test; the
        // assertion below then reports it.
        for (int day = 0; day < 20 && longLine->IsUnderConstruction(); ++day)
            longLine->BuildTrack(6);
        ASSERT_TRUE(longLine->IsComplete());
    }

    // Replays streams only; nothing in these tests records into it.
    CPlaybackRecorder recorder;
    // Passed to every PlayWeek. A call that plays something empties it first, so afterwards it
    // holds that week's cells alone.
    IntArray dirty;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    // Segments of the game, not owned by the fixture; set by recordSmallHistory, after which the
    // spur is null.
    CTrackSegment* longLine = nullptr;
    CTrackSegment* spur = nullptr;
    CTrackSegment* built = nullptr;
};

TEST_F(PlaybackRecorderTest, EachRecordHasItsByteForm)
{
    CTrackSegment* s = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)});
    ASSERT_NE(s, nullptr);
    // The id is part of the expected new-track bytes below, which spell it as four zeros.
    ASSERT_EQ(s->GetId(), 0);
    // One positive and one negative value, to show the sign in the record: -3 is written as FF FF
    // FF FD.
    ann->SetPoints(7);
    bob->SetPoints(-3);

    // The bytes are those expected after the stream's flag byte, so each list begins with the
    // record's kind.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Bytes bytes;
    };
    // Segment ids take four bytes, high byte first, and companies one: 70000 is 0x00011170, hence
    // 0, 1, 0x11, 0x70, and 40000 ends in 0x9C, 0x40. The ids need not exist, as these calls write
    // just the numbers they are given.
    const Case cases[] = {
        {"week end", [] { GetPlaybackRecorder().RecordWeekEnd(); }, {5}},
        {"atom from the start",
         [] { GetPlaybackRecorder().RecordAtomComplete(0x01020304, true); },
         {7, 1, 2, 3, 4}},
        {"atom from the end",
         [] { GetPlaybackRecorder().RecordAtomComplete(70000, false); },
         {8, 0, 1, 0x11, 0x70}},
        {"owner change", [] { GetPlaybackRecorder().RecordTrackOwnerChange(5, 2); }, {9, 0, 0, 0, 5, 2}},
        {"removed", [] { GetPlaybackRecorder().RecordTrackRemoved(40000); }, {10, 0, 0, 0x9C, 0x40}},
        {"bankruptcy start", [] { GetPlaybackRecorder().RecordBankruptcy(3, true); }, {12, 3}},
        {"bankruptcy end", [] { GetPlaybackRecorder().RecordBankruptcy(3, false); }, {13, 3}},
        {"railroad names",
         [] { GetPlaybackRecorder().RecordSetRRName(1, "B&O", "BO"); },
         {3, 1, 0, 3, 'B', '&', 'O', 0, 2, 'B', 'O'}},
        // Ann's two end pieces from (2, 2) east, not finished: each an end piece (in and out the
        // same), not a tunnel.
        {"new track", [s] { GetPlaybackRecorder().RecordNewTrack(s); },
         withName({6, 0, 0, 0, 0}, s->GetNameForEngine(false, false),
                  {0, 0, 0, 2, 0, 2, 0, 2, 2, 2, 0, 0, 3, 0, 2, 6, 6, 0})},
        // Cash 1000000 and 250000 as eight little-endian bytes, no liabilities, points, flow 0.
        {"monthly",
         [] { GetPlaybackRecorder().RecordMonthlyInfo(); },
         {2,    0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,   7,
          0x90, 0xD0, 0x03, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFD}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recorded(c.call), c.bytes);
    }
}

TEST_F(PlaybackRecorderTest, TheHeaderHoldsTheVersionTheCompaniesTheMapAndTheTime)
{
    ann->SetPoints(7);
    // The missing logo and colour are written as one byte each, 0xFF, and must come back from the
    // replay as -1, not 255.
    ASSERT_EQ(ann->GetLogo(), -1) << "the fixture's companies have no logo or colour";
    ASSERT_EQ(ann->GetColor(), -1);
    // Naming Bob's railroad before the header makes the header call append a name record after its
    // own fields; Ann, without a name, gets none.
    bob->SetRailroadNames("Bob Lines", "BL");
    const Bytes b = recorded([] { GetPlaybackRecorder().RecordHeader(); });
    // The time is four bytes, high byte first: 0x00011940 is 72000, the value of kYear1850.
    const Bytes expected = {0, 1, 0, 0, 0x1D, // the version, 1.0.0.29
                            1, 2,             // two companies
                            // Ann: name, cash 1000000, no liabilities, 7 points, no logo, no colour, not
                            // bankrupt, not the shortline company
                            0, 3, 'A', 'n', 'n', 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 7, 0xFF, 0xFF, 0, 0,
                            // Bob, with 250000
                            0, 3, 'B', 'o', 'b', 0x90, 0xD0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0xFF, 0xFF, 0, 0,
                            // 12 x 10 tiles at 1850
                            0, 12, 0, 10, 0, 1, 0x19, 0x40,
                            // Bob's railroad was named before the game began
                            3, 1, 0, 9, 'B', 'o', 'b', ' ', 'L', 'i', 'n', 'e', 's', 0, 2, 'B', 'L'};
    EXPECT_EQ(b, expected);

    // The replay reads the same companies back.
    GetPlaybackRecorder().BeginPlayback();
    // Beginning playback already reads the header, so the companies, the map and the time can be
    // checked before any week is played.
    CPlaybackRecorder& r = GetPlaybackRecorder();
    EXPECT_EQ(r.GetRecordedVersion(), 0x0100001Du);
    ASSERT_EQ(r.GetReplayPlayerCount(), 2);
    const CPlaybackRecord* a = r.GetReplayPlayer(0);
    EXPECT_EQ(a->m_iPlayerIndex, 0);
    EXPECT_EQ(a->m_sName, "Ann");
    EXPECT_EQ(a->m_iCash, 1000000);
    EXPECT_EQ(a->m_iTotalLiabilities, 0);
    EXPECT_EQ(a->m_iPoints, 7);
    EXPECT_EQ(a->m_iLogo, -1);
    EXPECT_EQ(a->m_iColor, -1);
    EXPECT_FALSE(a->m_bIsShortline);
    EXPECT_EQ(r.GetReplayPlayer(1)->m_iPlayerIndex, 1);
    EXPECT_EQ(r.GetReplayPlayer(1)->m_iCash, 250000);
    EXPECT_EQ(r.GetReplayPlayer(2), nullptr);
    EXPECT_EQ(r.GetReplayWidth(), kMapWidth);
    EXPECT_EQ(r.GetReplayHeight(), kMapHeight);
    EXPECT_EQ(r.GetReplayTime(), kYear1850);
    // The name record after the header is played only now. With no week end in the stream, this
    // one call reaches the end and returns true.
    EXPECT_TRUE(r.PlayWeek(dirty));
    EXPECT_EQ(r.GetReplayPlayer(1)->m_sRailroadName, "Bob Lines");
    EXPECT_EQ(r.GetReplayPlayer(1)->m_sRailroadAbbrev, "BL");
    EXPECT_EQ(r.GetReplayPlayer(0)->m_sRailroadName, "");
}

// Kinds 0 to 14 are named; 15 and -1 are the first values outside on either side and must not
// index past the names.
TEST_F(PlaybackRecorderTest, KindNames)
{
    EXPECT_STREQ(CPlaybackRecorder::GetRecordKindName(0), "PTVersion");
    EXPECT_STREQ(CPlaybackRecorder::GetRecordKindName(8), "PTAtomCompleteFromEnd");
    EXPECT_STREQ(CPlaybackRecorder::GetRecordKindName(14), "PTRegionalDominance");
    EXPECT_STREQ(CPlaybackRecorder::GetRecordKindName(15), "Unknown");
    EXPECT_STREQ(CPlaybackRecorder::GetRecordKindName(-1), "Unknown");
}

TEST_F(PlaybackRecorderTest, AnEmptyStreamIsAtItsEndAtOnce)
{
    replay({});
    // A marker: had PlayWeek emptied the array before noticing the end, the 99 would be gone.
    dirty.add(99);
    EXPECT_TRUE(recorder.PlayWeek(dirty));
    EXPECT_EQ(cellsOf(dirty), std::vector<int>{99}) << "nothing played, nothing emptied";
    EXPECT_EQ(recorder.GetReplayPlayerCount(), 0);
    EXPECT_EQ(recorder.GetReplayTime(), 0);
}

TEST_F(PlaybackRecorderTest, WeeksPlayOneAtATimeAndTheLastNeedsNoWeekEnd)
{
    Stream s;
    s.header({"Ann", "Bob"});
    // A monthly record names no company: it holds cash, liabilities, cash flow and points for each
    // one in header order. Here Ann gets 500, 20, -4 and 10, and Bob 9, 0, 3 and 1. An entry too
    // few or too many would shift every record after it.
    s.kind(PTMonthlyInfo).money(500).money(20).l(-4).l(10).money(9).money(0).l(3).l(1);
    s.kind(PTSetRRName).c(1).s("Bob Lines").s("BL");
    s.kind(PTWeekEnd);
    s.kind(PTMonthlyInfo).money(600).money(0).l(4).l(25).money(8).money(0).l(0).l(1);
    s.kind(PTSetName).c(0).s("Anne");
    s.kind(PTBankruptcyStart).c(1);
    replay(s.bytes());
    ASSERT_EQ(recorder.GetReplayPlayerCount(), 2);
    // Captured only after the header has been read, so that the list below holds the lines of a
    // single PlayWeek.
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Playback, "Playback", LOG_INFO);

    // False means that records remain. The week end stops the call and moves the time on by 30,
    // from 72000 to 72030.
    EXPECT_FALSE(recorder.PlayWeek(dirty));
    EXPECT_EQ(recorder.GetReplayTime(), kYear1850 + 30);
    CPlaybackRecord* ann = recorder.GetReplayPlayer(0);
    CPlaybackRecord* bob = recorder.GetReplayPlayer(1);
    EXPECT_EQ(ann->m_iCash, 500);
    EXPECT_EQ(ann->m_iTotalLiabilities, 20);
    EXPECT_EQ(ann->m_iNetCashFlow, -4);
    EXPECT_EQ(ann->m_iPoints, 10);
    // The change is the new points less those of the month before: 10 - 0 here, then 25 - 10 = 15
    // in the next week.
    EXPECT_EQ(ann->m_iPointsChange, 10);
    EXPECT_EQ(bob->m_sRailroadName, "Bob Lines");
    EXPECT_EQ(bob->m_sRailroadAbbrev, "BL");
    EXPECT_EQ(log->texts(),
              (std::vector<std::string>{"Playback: PlayWeek - Start", "Playback: \tPTMonthlyInfo: 1",
                                        "Playback: \tPTSetRRName: 2", "Playback: \tPTWeekEnd: 3",
                                        "Playback: PlayWeek - End"}));

    EXPECT_TRUE(recorder.PlayWeek(dirty));
    EXPECT_EQ(ann->m_iPoints, 25);
    EXPECT_EQ(ann->m_iPointsChange, 15);
    EXPECT_EQ(ann->m_sName, "Anne");
    EXPECT_TRUE(bob->m_bInBankruptcy);
    EXPECT_EQ(recorder.GetReplayTime(), kYear1850 + 30) << "no week's end, no week";
    // Calling again past the end is allowed and still returns true.
    EXPECT_TRUE(recorder.PlayWeek(dirty));

    // A second replay starts from the header again.
    replay(s.bytes());
    // The company is fetched anew, not through the earlier pointer, since starting a replay reads
    // the companies from the header again.
    EXPECT_EQ(recorder.GetReplayPlayer(0)->m_sName, "Ann");
    EXPECT_EQ(recorder.GetReplayTime(), kYear1850);
}

TEST_F(PlaybackRecorderTest, AtomsFinishFromEitherEndAndTheirCellsAreDirty)
{
    Stream s;
    s.header({"Ann", "Bob"});
    // On the 12-wide map these are cells 26, 27 and 28. Laying the track marks them dirty in atom
    // order.
    s.track(0, "AAA - BBB", 0, false, {{2, 2}, {3, 2}, {4, 2}});
    s.kind(PTWeekEnd);
    s.kind(PTAtomCompleteFromEnd).l(0).kind(PTAtomCompleteFromEnd).l(0);
    s.kind(PTWeekEnd);
    // One atom is still open by now, the first. The first of these records finishes it, and the
    // other two find nothing to do.
    s.kind(PTAtomCompleteFromStart).l(0).kind(PTAtomCompleteFromStart).l(0).kind(PTAtomCompleteFromEnd).l(0);
    s.kind(PTAtomCompleteFromStart).l(7); // no such segment
    s.kind(PTWeekEnd);
    s.kind(PTTrackOwnerChange).l(0).c(1);
    s.kind(PTTrackOwnerChange).l(0).c(9); // no such company: the owner stays
    s.kind(PTWeekEnd);
    s.kind(PTTrackRemoved).l(0);
    replay(s.bytes());

    EXPECT_FALSE(recorder.PlayWeek(dirty));
    EXPECT_EQ(cellsOf(dirty), (std::vector<int>{26, 27, 28}));
    // This pointer is used through all the weeks below, even after the removal: a removed segment
    // keeps its place under its id, is marked as removed and loses its atoms.
    CPlaybackSegment* seg = recorder.GetReplaySegment(0);
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(seg->m_sName, "AAA - BBB");
    EXPECT_EQ(seg->m_pOwner, recorder.GetReplayPlayer(0));
    EXPECT_EQ(completeFlags(seg), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(atomsInCell(recorder, 3, 2), 1);
    PlaybackCellXY xy;
    // The call also turns the cell number back into coordinates: 26 is 2 * 12 + 2, so column 2 of
    // row 2.
    LinkedListNode* node = recorder.GetReplayCell(26, xy);
    ASSERT_NE(node, nullptr);
    const auto* atom = static_cast<const CPlaybackAtom*>(node->object);
    EXPECT_EQ(xy.x, 2);
    EXPECT_EQ(xy.y, 2);
    EXPECT_EQ(atom->m_iX, 2);
    EXPECT_EQ(atom->m_cKind1, 2);
    EXPECT_EQ(atom->m_cKind2, 6);
    EXPECT_EQ(atom->m_pSegment, seg);

    // From the end: the last atom, then the one before it.
    EXPECT_FALSE(recorder.PlayWeek(dirty));
    // The order shows the direction: the last atom's cell comes first. Only the cells of atoms
    // that changed are listed.
    EXPECT_EQ(cellsOf(dirty), (std::vector<int>{28, 27}));
    EXPECT_EQ(completeFlags(seg), (std::vector<int>{0, 1, 1}));

    // The start finishes the first; past it every atom is complete and nothing changes.
    EXPECT_FALSE(recorder.PlayWeek(dirty));
    EXPECT_EQ(cellsOf(dirty), (std::vector<int>{26}));
    EXPECT_EQ(completeFlags(seg), (std::vector<int>{1, 1, 1}));

    EXPECT_FALSE(recorder.PlayWeek(dirty));
    EXPECT_EQ(seg->m_pOwner, recorder.GetReplayPlayer(1));
    // A new owner dirties the whole segment, as every piece of it now belongs to another company.
    // The change to company 9 adds no cells.
    EXPECT_EQ(cellsOf(dirty), (std::vector<int>{26, 27, 28}));

    EXPECT_TRUE(recorder.PlayWeek(dirty));
    EXPECT_TRUE(seg->m_bRemoved);
    EXPECT_EQ(seg->m_atoms.getCount(), 0);
    EXPECT_EQ(cellsOf(dirty), (std::vector<int>{26, 27, 28}));
    for (int x = 2; x <= 4; ++x)
        EXPECT_EQ(atomsInCell(recorder, x, 2), 0);
}

TEST_F(PlaybackRecorderTest, CellsAreNumberedRowByRow)
{
    Stream s;
    // The first cell of the second row and the last cell of the map, (0, 1) and (11, 9), are
    // numbers 12 and 119. Mixing up rows and columns would put them elsewhere.
    s.header({"Ann"}).track(0, "x", 0, true, {{0, 1}, {11, 9}});
    replay(s.bytes());
    recorder.PlayWeek(dirty);
    PlaybackCellXY xy;
    EXPECT_NE(recorder.GetReplayCell(kMapWidth, xy), nullptr);
    EXPECT_EQ(xy.x, 0);
    EXPECT_EQ(xy.y, 1);
    EXPECT_NE(recorder.GetReplayCell(kMapWidth * kMapHeight - 1, xy), nullptr);
    EXPECT_EQ(xy.x, 11);
    EXPECT_EQ(xy.y, 9);
    EXPECT_EQ(recorder.GetReplayCell(kMapWidth + 1, xy), nullptr) << "an empty cell";
    // The numbers just outside the grid, -1 and 120, give null instead of reaching past it.
    EXPECT_EQ(recorder.GetReplayCell(-1, xy), nullptr);
    EXPECT_EQ(recorder.GetReplayCell(kMapWidth * kMapHeight, xy), nullptr);
    EXPECT_EQ(completeFlags(recorder.GetReplaySegment(0)), (std::vector<int>{1, 1}));
}

TEST_F(PlaybackRecorderTest, KindsWithoutEffectAndUnknownKindsAreReadPast)
{
    Stream s;
    s.header({"Ann"});
    // The replay does nothing with these two kinds but must still skip exactly their two bytes, or
    // it would take a field for the next record's kind.
    s.kind(PTTrackBuildAward).c(1).c(2);
    s.kind(PTRegionalDominance).c(0).c(3);
    // An unknown kind has no known length, so the replay skips only the kind byte and goes on with
    // the next one. That works here because no fields follow the 99.
    s.kind(99);
    s.kind(PTBankruptcyStart).c(0).kind(PTBankruptcyEnd).c(0).kind(PTBankruptcyStart).c(5);
    s.kind(PTSetName).c(0).s("Ann B");
    s.kind(PTWeekEnd);
    replay(s.bytes());
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Playback, "Playback", LOG_INFO);
    // The week end is the stream's last record, so the call returns true although the week did
    // pass, as the time below shows.
    EXPECT_TRUE(recorder.PlayWeek(dirty));
    EXPECT_TRUE(log->contains("Playback: Unhandled playback type in PlayWeek: Unknown (99)"));
    EXPECT_EQ(recorder.GetReplayPlayer(0)->m_sName, "Ann B") << "records after the unknown kind still play";
    EXPECT_FALSE(recorder.GetReplayPlayer(0)->m_bInBankruptcy);
    EXPECT_EQ(recorder.GetReplayTime(), kYear1850 + 30);
}

// A stream cut short anywhere, or with a count, size or id that no game makes, replays what it
// can and ends: no overrun (the sanitizers watch), no endless loop, no atom outside the grid.
TEST_F(PlaybackRecorderTest, DamagedStreamsReplayWhatTheyCanAndEnd)
{
    Stream good;
    good.header({"Ann", "Bob"});
    good.track(0, "AAA - BBB", 0, false, {{2, 2}, {3, 2}, {4, 2}});
    good.kind(PTAtomCompleteFromStart).l(0).kind(PTWeekEnd);
    good.kind(PTMonthlyInfo).money(1).money(2).l(3).l(4).money(5).money(6).l(7).l(8);
    good.kind(PTTrackOwnerChange).l(0).c(1).kind(PTTrackRemoved).l(0).kind(PTWeekEnd);
    const Bytes whole = good.bytes();
    // Cuts at every length, from nothing at all to the whole stream, so that each field of each
    // record is broken off once at every byte.
    for (size_t length = 0; length <= whole.size(); ++length)
    {
        SCOPED_TRACE(length);
        ScopedCaptureLogger quiet;
        Bytes cut(whole.begin(), whole.begin() + (long)length);
        replay(cut);
        // The stream has two week ends, so few calls can leave anything to play; an endless replay
        // would return 100000.
        EXPECT_LE(playToEnd(recorder, dirty), 3);
    }

    struct Case
    {
        const char* name;
        Bytes bytes;
        // What must remain after the replay: the companies, the segments that exist and the width
        // of the grid.
        int players, segments, width;
    };
    // A second company list claims 200 entries but holds one short name. The list is refused as a
    // whole, and the company of the first header is gone too, while the grid stays.
    auto hugeCount = Stream().header({"Ann"}).kind(PTPlayerInfo).c(200).s("x").bytes();
    auto hugeMap = Stream().header({"Ann"}, 40000, 2).track(0, "x", 0, true, {{1, 1}}).bytes();
    // On a 12 x 10 map, x = 12 and y = 10 are each one past the edge, so only (1, 1) is kept.
    auto atomsOutside = Stream().header({"Ann"}).track(0, "x", 0, true, {{12, 0}, {0, 10}, {1, 1}}).bytes();
    // Claims 60000 atoms with four bytes left. No segment is made at all, unlike the case of atoms
    // outside the grid, which keeps its segment.
    auto manyAtoms =
        Stream().header({"Ann"}).kind(PTNewTrack).l(0).s("x").c(0).b(true).w(60000).w(1).w(1).bytes();
    auto farId = Stream().header({"Ann"}).track(2000000000, "x", 0, true, {{1, 1}}).bytes();
    auto negativeId = Stream().header({"Ann"}).track(-5, "x", 0, true, {{1, 1}}).bytes();
    auto twice =
        Stream().header({"Ann"}).track(0, "x", 0, true, {{1, 1}}).track(0, "y", 0, true, {{1, 1}}).bytes();
    // Setting the flag byte to 1 marks the stream as typed. Nothing of it is replayed, not even
    // the header.
    auto typed = Stream().header({"Ann"}).bytes();
    typed[0] = 1;
    // A second header rebuilds the companies and the grid; the segments of the first go with them.
    auto again =
        Stream().header({"Ann"}).track(0, "x", 0, true, {{1, 1}}).header({"Ann", "Bob"}, 5, 5).bytes();
    const Case cases[] = {
        {"a company count past the bytes", hugeCount, 0, 0, kMapWidth},
        {"a map larger than any: no grid, no atoms", hugeMap, 1, 1, 0},
        {"atoms outside the grid are left out", atomsOutside, 1, 1, kMapWidth},
        {"an atom count past the bytes", manyAtoms, 1, 0, kMapWidth},
        {"a segment id far past the others", farId, 1, 0, kMapWidth},
        {"a negative segment id", negativeId, 1, 0, kMapWidth},
        {"a segment id made twice keeps the first", twice, 1, 1, kMapWidth},
        {"a typed stream", typed, 0, 0, 0},
        {"a second header", again, 2, 0, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedCaptureLogger quiet;
        replay(c.bytes);
        EXPECT_LE(playToEnd(recorder, dirty), 1);
        EXPECT_EQ(recorder.GetReplayPlayerCount(), c.players);
        int segments = 0;
        // The segment count bounds the ids and does not say how many exist, so the ids without a
        // segment are left out here.
        for (int id = 0; id < recorder.GetReplaySegmentCount(); ++id)
            segments += recorder.GetReplaySegment(id) != nullptr;
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(recorder.GetReplayWidth(), c.width);
        for (int id = 0; id < recorder.GetReplaySegmentCount(); ++id)
            if (CPlaybackSegment* seg = recorder.GetReplaySegment(id))
                for (LinkedListNode* n = seg->m_atoms.getHead(); n; n = n->next)
                {
                    const auto* atom = static_cast<const CPlaybackAtom*>(n->object);
                    EXPECT_LT(atom->m_iX, recorder.GetReplayWidth());
                    EXPECT_LT(atom->m_iY, recorder.GetReplayHeight());
                }
    }
    // The second track with id 0 must leave no atom behind: cell (1, 1) holds one atom, not two,
    // and the name is still the first.
    replay(twice);
    playToEnd(recorder, dirty);
    EXPECT_EQ(recorder.GetReplaySegment(0)->m_sName, "x");
    EXPECT_EQ(atomsInCell(recorder, 1, 1), 1);
}

// Track laid, built day by day from both ends, sold and removed by the segment code itself: the
// replay's segments end as the game's do, atom by atom.
TEST_F(PlaybackRecorderTest, TheReplayFollowsTheSegmentCode)
{
    recordSmallHistory();
    replay(GetPlaybackRecorder().GetRecordedBytes());
    // One for each of the three week ends; the call that plays the final building days reaches the
    // end and isn't counted.
    EXPECT_EQ(playToEnd(recorder, dirty), 3);
    EXPECT_EQ(recorder.GetReplayPlayer(0)->m_sRailroadName, "Ann Lines");
    // The spur is missing here because it no longer exists in the game; its replayed counterpart
    // is checked by id below.
    for (const CTrackSegment* s : {longLine, built})
    {
        SCOPED_TRACE(s->GetId());
        CPlaybackSegment* replayed = recorder.GetReplaySegment(s->GetId());
        ASSERT_NE(replayed, nullptr);
        EXPECT_EQ(replayed->m_sName, s->GetNameForEngine(false, false));
        EXPECT_EQ(replayed->m_pOwner, recorder.GetReplayPlayer(s->GetOwner()));
        // The game's atoms are walked from the first on, so a replay that finished the right
        // number of atoms from the wrong end would still fail.
        std::vector<int> game;
        for (const CTrackAtom* a = s->GetFirstAtom(); a; a = a->m_pNext)
            game.push_back(a->IsFinished() ? 1 : 0);
        EXPECT_EQ(completeFlags(replayed), game);
        EXPECT_FALSE(replayed->m_bRemoved);
    }
    EXPECT_EQ(recorder.GetReplaySegment(longLine->GetId())->m_pOwner, recorder.GetReplayPlayer(1));
    CPlaybackSegment* gone = recorder.GetReplaySegment(1);
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->m_bRemoved);
    // The removed spur's cells below the city hold nothing; the city's cell holds the two others'.
    for (int y = 3; y <= 6; ++y)
        EXPECT_EQ(atomsInCell(recorder, 2, y), 0);
    // The long line and the prebuilt one both start at the city, so two atoms remain there once
    // the spur's is gone.
    EXPECT_EQ(atomsInCell(recorder, 2, 2), 2);
}

std::filesystem::path corpusDir()
{
    // Two steps up from this source file lead to the tests folder, so the source tree must be
    // present where the test runs.
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "PlaybackStream";
}

// The fuzz seeds are histories this recorder wrote, kept as annotated hex text: the committed
// texts must be the ones recorded here. With VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the
// seeds are written instead.
TEST_F(PlaybackRecorderTest, CommittedFuzzSeedsAreRecordedHistories)
{
    // The segments' names come from the string table: the seeds hold those of a table without them.
    if (std::string(theStringTable.GetFirstString(SID_SegName)) != "SegName")
        GTEST_SKIP() << "an earlier test loaded segment names into the string table";
    std::vector<tilegrid_test::Seed> seeds;
    {
        // This seed is recorded before the small history, which names Ann's railroad and would
        // thereby add a record to the header.
        GetPlaybackRecorder().Clear();
        GetPlaybackRecorder().RecordHeader();
        GetPlaybackRecorder().RecordMonthlyInfo();
        GetPlaybackRecorder().RecordWeekEnd();
        tilegrid_test::SeedText text("a header, a month and a week of two companies on a 12 x 10 map");
        text.part("the stream", GetPlaybackRecorder().GetRecordedBytes());
        seeds.push_back({"header.hex", text});
    }
    {
        recordSmallHistory();
        tilegrid_test::SeedText text("track laid, built from both ends, sold and removed over three weeks");
        text.part("the stream", GetPlaybackRecorder().GetRecordedBytes());
        seeds.push_back({"track.hex", text});
    }
    // Only the presence of the variable counts, so setting it to 0 writes the seeds as well.
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    for (const tilegrid_test::Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        // Checked in both modes, so a text that does not decode to the recorded bytes fails even
        // while the seeds are being written.
        EXPECT_EQ(tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size()), seed.text.bytes());
        const std::string path = (corpusDir() / seed.fileName).string();
        if (write)
            WriteWholeFile(path, text);
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its recording; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

} // namespace
