// The shortline company's candidate table, its searches over a small grass map with the opponents'
// view built by the real planner, and its build attempt drawing from the AI stream and posting on
// the real request queue.
#include "ai/ShortlineSearch.h"

#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "tests/ai/WorldStateFixture.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using city_test::simpleCity;
using namespace worldstate_test;

namespace
{

using Row = std::tuple<int, int, int>; // from, to, score

std::vector<Row> rowsOf(const CShortlineCandidates& table)
{
    std::vector<Row> out;
    for (int i = 0; i < table.m_iCount; ++i)
        out.emplace_back(table.m_aiFrom[i], table.m_aiTo[i], table.m_aiScore[i]);
    return out;
}

// Rows (i, 100 + i) scored by score(i).
template <typename Score> CShortlineCandidates fullTable(Score score)
{
    CShortlineCandidates table;
    for (int i = 0; i < kShortlineCandidateRows; ++i)
        table.InsertKeepingLowest((int16_t)i, (int16_t)(100 + i), score(i));
    return table;
}

TEST(ShortlineCandidates, KeepingTheHighestReplacesTheFirstLowestAndDropsAReversePair)
{
    // Scores 7, 3, 9, 3, ...: the first 3 (row 1) is the one replaced.
    auto score = [](int i) { return i % 2 ? 3 : 7 + i; };
    CShortlineCandidates table = fullTable(score);
    ASSERT_EQ(table.m_iCount, kShortlineCandidateRows);

    CShortlineCandidates same = table;
    same.InsertKeepingHighest(50, 60, 3);
    EXPECT_EQ(rowsOf(same), rowsOf(table)) << "a score equal to the lowest stays out";

    // The reverse of row 5 (5 -> 105) is dropped whatever its score.
    same.InsertKeepingHighest(105, 5, 1000);
    EXPECT_EQ(rowsOf(same), rowsOf(table));

    table.InsertKeepingHighest(50, 60, 4);
    EXPECT_EQ(rowsOf(table)[1], Row(50, 60, 4));
    EXPECT_EQ(rowsOf(table)[3], Row(3, 103, 3));
    EXPECT_EQ(table.m_iCount, kShortlineCandidateRows);

    // While the table fills, the same pair may stand twice and the reverse is not looked for.
    CShortlineCandidates filling;
    filling.InsertKeepingHighest(1, 2, 5);
    filling.InsertKeepingHighest(1, 2, 5);
    filling.InsertKeepingHighest(2, 1, 5);
    EXPECT_EQ(rowsOf(filling), (std::vector<Row>{{1, 2, 5}, {1, 2, 5}, {2, 1, 5}}));
}

TEST(ShortlineCandidates, KeepingTheLowestReplacesTheFirstHighest)
{
    // Bridges of 5 to 14 miles.
    const CShortlineCandidates full = fullTable([](int i) { return 5 + i; });
    for (int dropped : {14, 15})
    {
        CShortlineCandidates table = full;
        table.InsertKeepingLowest(50, 60, dropped);
        EXPECT_EQ(rowsOf(table), rowsOf(full)) << dropped;
    }
    CShortlineCandidates table = full;
    table.InsertKeepingLowest(109, 9, 9); // the reverse of a row is no reason to drop it
    EXPECT_EQ(rowsOf(table)[9], Row(109, 9, 9));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rowsOf(table)[i], rowsOf(full)[i]);
}

class ShortlineSearch : public WorldStateGame
{
protected:
    void SetUp() override
    {
        WorldStateGame::SetUp();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_ShortlineAI, "ShortlineAI", LOG_INFO);
        takeRequests();
    }
    void TearDown() override
    {
        takeRequests();
        WorldStateGame::TearDown();
    }

    // The opponents' view of the game, as the searches read it, with no city on the way anywhere.
    static void buildView()
    {
        GetWorldState().Initialize(nullptr);
        for (int c = 0; c < GetGame().GetCityArray().GetCount(); ++c)
            if (CCityState* s = GetWorldState().GetCityState(c))
                for (CityNeighbourSlot& slot : s->m_aSlots)
                    slot.m_pVia = nullptr;
    }
    static CityNeighbourSlot& liveSlot(const char* a, int k)
    {
        return GetWorldState().GetCityState(id(a))->m_aSlots[k];
    }

    struct Posted
    {
        int type;
        int player;
        std::string bytes;
    };
    static std::vector<Posted> takeRequests()
    {
        std::vector<Posted> out;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            std::unique_ptr<CPacket> owned(p);
            out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                           std::string((const char*)p->GetBlock(), p->GetSize())});
        }
        return out;
    }
    static int16_t sid(const char* key) { return (int16_t)id(key); }
};

// CCC (2,2) sends cargo to its neighbours AAA, BBB and DDD; the slots' route lengths are set by
// the case. AAA's cargo comes in both classes.
struct IsolatedCase
{
    const char* name;
    int amounts[3];
    int lengths[3];
    std::vector<Row> expected; // by city index: 0 CCC, 1 AAA, 2 BBB, 3 DDD
};

void PrintTo(const IsolatedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShortlineIsolated : public ShortlineSearch, public ::testing::WithParamInterface<IsolatedCase>
{
};

TEST_P(ShortlineIsolated, TheDestinationWithTheMostCargoPerMileIsTaken)
{
    const IsolatedCase& c = GetParam();
    loadPlainMap(10, 8);
    placeCities(
        {simpleCity("CCC", 2, 2), simpleCity("AAA", 4, 2), simpleCity("BBB", 2, 4), simpleCity("DDD", 4, 4)});
    cities().ComputeTrackCapacities();
    setNeighbours("CCC", {"AAA", "BBB", "DDD"});
    ASSERT_NE(city("CCC")->AddCargoGenerator(id("AAA"), c.amounts[0] / 3, 0, nullptr), nullptr);
    cargo("CCC", "AAA", c.amounts[0] - c.amounts[0] / 3);
    cargo("CCC", "BBB", c.amounts[1]);
    cargo("CCC", "DDD", c.amounts[2]);
    ASSERT_NE(addShortline(), nullptr);
    drainQueues();
    buildView();
    for (int k = 0; k < 3; ++k)
        liveSlot("CCC", k).m_iRouteLength = c.lengths[k];

    CShortlineSearchSettings settings;
    settings.m_iMaxPlayers = 3;
    CShortlineCandidates table;
    int16_t cursor = 0;
    SearchIsolatedPass(cursor, table, settings);
    EXPECT_EQ(rowsOf(table), c.expected);
    EXPECT_EQ(cursor, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortlineIsolated,
    ::testing::Values(IsolatedCase{"FivePerMileBeatsThree", {30, 10, 12}, {10, 2, 4}, {{0, 2, 10}}},
                      IsolatedCase{"FirstOfEqualQuotients", {20, 10, 1}, {10, 5, 1}, {{0, 1, 20}}},
                      IsolatedCase{"QuotientOfZeroNeverTaken", {9, 3, 12}, {10, 4, 13}, {}},
                      IsolatedCase{"ZeroMilesCountAsOne", {9, 3, 2}, {10, 4, 0}, {{0, 3, 2}}}),
    [](const ::testing::TestParamInfo<IsolatedCase>& param) { return std::string(param.param.name); });

// CCC sends most of its cargo to FFF, which is no neighbour and so cannot be built to: the next
// best by quotient, BBB, is taken.
TEST_F(ShortlineSearch, AnUnbuildableBestGivesWayToTheNext)
{
    loadPlainMap(10, 8);
    placeCities(
        {simpleCity("CCC", 2, 2), simpleCity("AAA", 4, 2), simpleCity("BBB", 2, 4), simpleCity("FFF", 8, 6)});
    cities().ComputeTrackCapacities();
    setNeighbours("CCC", {"AAA", "BBB"});
    cargo("CCC", "FFF", 5000);
    cargo("CCC", "AAA", 30);
    cargo("CCC", "BBB", 12);
    ASSERT_NE(addShortline(), nullptr);
    drainQueues();
    buildView();
    liveSlot("CCC", 0).m_iRouteLength = 10;
    liveSlot("CCC", 1).m_iRouteLength = 2;

    CShortlineSearchSettings settings;
    settings.m_iMaxPlayers = 3;
    CShortlineCandidates table;
    int16_t cursor = 0;
    SearchIsolatedPass(cursor, table, settings);
    EXPECT_EQ(rowsOf(table), (std::vector<Row>{{0, 2, 12}}));
}

// Twelve cities in a row, none sending cargo: a pass looks at ten, the next at the last two, and
// one at the end moves nothing.
TEST_F(ShortlineSearch, APassExaminesTenCitiesAndStopsAtTheEnd)
{
    loadPlainMap(28, 6);
    std::vector<city_test::CityText> list;
    for (int n = 0; n < 12; ++n)
        list.push_back(simpleCity("C" + std::to_string(n), 2 + 2 * n, 2));
    placeCities(list);
    ASSERT_NE(addShortline(), nullptr);
    drainQueues();
    buildView();

    CShortlineSearchSettings settings;
    CShortlineCandidates table;
    for (auto pass : {SearchIsolatedPass, SearchBranchPass, SearchBridgePass})
    {
        int16_t cursor = 0;
        pass(cursor, table, settings);
        EXPECT_EQ(cursor, 10);
        pass(cursor, table, settings);
        EXPECT_EQ(cursor, 12);
        pass(cursor, table, settings);
        EXPECT_EQ(cursor, 12);
    }
    // A city the view has no record of ends the pass where it stands.
    GetWorldState().Clear();
    int16_t cursor = 3;
    SearchIsolatedPass(cursor, table, settings);
    EXPECT_EQ(cursor, 3);
}

// AAA, BBB and DDD are full (no free room); Ann is at AAA and BBB. From AAA the bridge to BBB is
// passed over for Ann, the one to DDD taken at its length; BBB and DDD meet AAA only from AAA.
TEST_F(ShortlineSearch, ABridgeJoinsFullCitiesNoCompanyJoinsAlready)
{
    loadPlainMap(10, 8);
    placeCities({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("DDD", 2, 4)});
    cities().ComputeTrackCapacities();
    setNeighbours("AAA", {"BBB", "DDD"});
    setNeighbours("BBB", {"AAA"});
    setNeighbours("DDD", {"AAA"});
    CPlayer* ann = addPlayer("Ann");
    ASSERT_NE(addShortline(), nullptr);
    drainQueues();
    buildView();
    for (const char* key : {"AAA", "BBB", "DDD"})
        GetWorldState().GetCityState(id(key))->m_iFreeRoom = 0;
    GetWorldState().GetCityState(id("AAA"))->m_iHQMask = (uint16_t)(1u << ann->GetPlayerId());
    GetWorldState().GetCityState(id("BBB"))->m_aiPresence[ann->GetPlayerId()] = 1;
    liveSlot("AAA", 1).m_iRouteLength = 7;

    CShortlineSearchSettings settings;
    settings.m_iNeighborsToCheck = 4;
    CShortlineCandidates table;
    int16_t cursor = 0;
    SearchBridgePass(cursor, table, settings);
    EXPECT_EQ(rowsOf(table), (std::vector<Row>{{id("AAA"), id("DDD"), 7}}));

    // DDD with room for one more company is no bridge.
    GetWorldState().GetCityState(id("DDD"))->m_iFreeRoom = 1;
    table = {};
    cursor = 0;
    SearchBridgePass(cursor, table, settings);
    EXPECT_EQ(table.m_iCount, 0);
}

// CCC, where nobody is, lists EEE (one track of Ann's) and NNN (two), each a mile away: with
// at least two connections asked, the branch goes to NNN, valued at its two segments and Ann.
TEST_F(ShortlineSearch, ABranchGoesToTheBestConnectedNeighbour)
{
    loadPlainMap(12, 8);
    placeCities(
        {simpleCity("CCC", 2, 2), simpleCity("NNN", 4, 2), simpleCity("EEE", 2, 5), simpleCity("SSS", 4, 4)});
    cities().ComputeTrackCapacities();
    setNeighbours("CCC", {"EEE", "NNN"});
    CPlayer* ann = addPlayer("Ann");
    ASSERT_NE(addShortline(), nullptr);
    using track_test::cell;
    ASSERT_NE(lay(ann->GetPlayerId(), 4, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt),
              nullptr);
    ASSERT_NE(lay(ann->GetPlayerId(), 4, 2, {cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH)}, kSegmentPrebuilt),
              nullptr);
    ASSERT_NE(lay(ann->GetPlayerId(), 2, 5, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt),
              nullptr);
    ASSERT_EQ(city("NNN")->CountSegments(), 2);
    ASSERT_EQ(city("EEE")->CountSegments(), 1);
    drainQueues();
    buildView();
    liveSlot("CCC", 0).m_iRouteLength = 1;
    liveSlot("CCC", 1).m_iRouteLength = 1;

    struct Case
    {
        int neighbours, minConnections;
        std::vector<Row> expected;
    };
    const Case cases[] = {
        {2, 2, {{id("CCC"), id("NNN"), 3}}}, {1, 2, {}}, {1, 1, {{id("CCC"), id("EEE"), 2}}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.neighbours) + " " + std::to_string(c.minConnections));
        CShortlineSearchSettings settings;
        settings.m_iNeighborsToCheck = c.neighbours;
        settings.m_iMinConnectionsForBranch = c.minConnections;
        CShortlineCandidates table;
        int16_t cursor = 0;
        SearchBranchPass(cursor, table, settings);
        // Only CCC has no company at all.
        EXPECT_EQ(rowsOf(table), c.expected);
    }
}

// CCC (2,2) with the rows CCC -> AAA scored 3 and CCC -> BBB scored 1.
class ShortlineBuild : public ShortlineSearch
{
protected:
    void SetUp() override
    {
        ShortlineSearch::SetUp();
        loadPlainMap(10, 8);
        placeCities({simpleCity("CCC", 2, 2), simpleCity("AAA", 4, 2), simpleCity("BBB", 2, 4)});
        cities().ComputeTrackCapacities();
        shortline = addShortline();
        ASSERT_NE(shortline, nullptr);
        drainQueues();
        buildView();
        table.InsertKeepingHighest(sid("CCC"), sid("AAA"), 3);
        table.InsertKeepingHighest(sid("CCC"), sid("BBB"), 1);
        log->clear();
    }
    void TearDown() override
    {
        GetGame().GetAIRandom().Seed(0);
        ShortlineSearch::TearDown();
    }

    // A seed whose first draw from 0 to range - 1 is r, found with a stream of our own.
    static uint32_t seedDrawing(int r, int range)
    {
        for (uint32_t seed = 1; seed < 100000; ++seed)
        {
            CRandomGenerator twin;
            twin.Seed(seed);
            if (twin.Random(0, range - 1, nullptr) == r) return seed;
        }
        ADD_FAILURE() << "no seed draws " << r;
        return 1;
    }

    CPlayer* shortline = nullptr;
    CShortlineCandidates table;
};

TEST_F(ShortlineBuild, TheDrawPicksARowInProportionToItsScore)
{
    struct Case
    {
        int chance, range, r;
        const char* built; // the to city, null when the chance fails
    };
    // 75 percent: a range of 5 for a sum of 4. Above 100 counts as 100: a range of 4, never failing.
    const Case cases[] = {{75, 5, 0, "AAA"},  {75, 5, 2, "AAA"},  {75, 5, 3, "BBB"},  {75, 5, 4, nullptr},
                          {150, 4, 2, "AAA"}, {150, 4, 3, "BBB"}, {100, 4, 3, "BBB"}, {76, 5, 4, nullptr}};
    const CShortlineCandidates start = table;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.chance) + " r " + std::to_string(c.r));
        table = start;
        CRandomGenerator& ai = GetGame().GetAIRandom();
        ai.Seed(seedDrawing(c.r, c.range));
        log->clear();
        const ShortlineBuildResult result = AttemptShortlineBuild(table, c.chance, "SL: Isolated");
        EXPECT_EQ(ai.getDrawCount(), 1);
        EXPECT_TRUE(log->contains("  CCC_city to AAA_city"));
        EXPECT_TRUE(log->contains("  CCC_city to BBB_city"));
        const std::vector<Posted> posted = takeRequests();
        if (!c.built)
        {
            EXPECT_EQ(result, ShortlineBuildResult::ChanceFailed);
            EXPECT_EQ(table.m_iCount, 0);
            EXPECT_EQ(log->count("Failed chance to build"), 1);
            EXPECT_TRUE(posted.empty());
            continue;
        }
        EXPECT_EQ(result, ShortlineBuildResult::Posted);
        EXPECT_EQ(rowsOf(table), rowsOf(start));
        EXPECT_TRUE(
            log->contains(std::string("Build some track here between CCC_city and ") + c.built + "_city"));
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].type, COMMAND_BUILD_TRACK);
        EXPECT_EQ(posted[0].player, shortline->GetPlayerId());
        EXPECT_NE(posted[0].bytes.find("SL: Isolated"), std::string::npos);
    }
}

TEST_F(ShortlineBuild, AChanceBelowOneFailsWithoutADraw)
{
    for (int chance : {0, -5})
    {
        CShortlineCandidates t = table;
        const int draws = GetGame().GetAIRandom().getDrawCount();
        log->clear();
        EXPECT_EQ(AttemptShortlineBuild(t, chance, "SL: Branch"), ShortlineBuildResult::ChanceFailed);
        EXPECT_EQ(GetGame().GetAIRandom().getDrawCount(), draws);
        EXPECT_EQ(t.m_iCount, 0);
        EXPECT_TRUE(log->contains("Failed chance to build"));
    }
    EXPECT_TRUE(takeRequests().empty());
}

// Somebody's track already joins both pairs: the scores become 0, the range 1 and the draw 0 fails.
TEST_F(ShortlineBuild, RowsAlreadyJoinedScoreNothing)
{
    CPlayer* ann = addPlayer("Ann");
    ASSERT_NE(track_test::TrackGame::lay(ann->GetPlayerId(), 2, 2,
                                         {track_test::cell(DIRECTION_EAST), track_test::cell(DIRECTION_EAST)},
                                         kSegmentPrebuilt),
              nullptr);
    ASSERT_NE(track_test::TrackGame::lay(
                  ann->GetPlayerId(), 2, 2,
                  {track_test::cell(DIRECTION_SOUTH), track_test::cell(DIRECTION_SOUTH)}, kSegmentPrebuilt),
              nullptr);
    ASSERT_NE(city("AAA")->FindSegmentTo(id("CCC"), kNoCity), nullptr);
    drainQueues();
    log->clear();
    const int draws = GetGame().GetAIRandom().getDrawCount();

    EXPECT_EQ(AttemptShortlineBuild(table, 75, "SL: Bridge"), ShortlineBuildResult::ChanceFailed);
    EXPECT_EQ(GetGame().GetAIRandom().getDrawCount(), draws + 1);
    EXPECT_EQ(table.m_iCount, 0);
    EXPECT_EQ(table.m_aiScore[0], 0);
    EXPECT_EQ(table.m_aiScore[1], 0);
    EXPECT_TRUE(log->contains("Failed chance to build"));
    EXPECT_TRUE(takeRequests().empty());
}

} // namespace
