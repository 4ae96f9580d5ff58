// Track-build awards judged over small networks laid with the segment array: the fill award's
// share of occupied cities and its successive bonuses, the transcontinental award's floods, route
// search and shares by miles, the destination chosen by the shorter way, and the result record
// with its packet form and the game's goal reports.
#include "companies/AwardStatus.h"
#include "companies/FillBonus.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioFixture.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using track_test::cell;

std::vector<uint16_t> steps(int direction, int count)
{
    return std::vector<uint16_t>((size_t)count, cell(direction));
}

class AwardGame : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        scenario_test::DefineAllCategories(*log);
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        // The ticker takes news only while a game runs.
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetTickerList().Clear();
        m_firstResult = GetGame().GetAwardResultCount();
    }
    void TearDown() override
    {
        GetTickerList().Clear();
        TrackGame::TearDown();
    }

    void cities(const std::vector<city_test::CityText>& list)
    {
        readCities(city_test::cityFile(list));
        GetGame().GetTileGrid().LinkCitiesToTiles(GetTileWorld());
    }
    static int id(const char* key) { return GetGame().GetCityIdByName(key); }
    static CCity* city(const char* key) { return GetGame().GetCity(id(key)); }

    // A finished segment of the owner from the city along the cells.
    static CTrackSegment* link(int owner, const char* from, const std::vector<uint16_t>& cells)
    {
        const CCity* c = city(from);
        CTrackSegment* s = lay(owner, c->GetTileX(0), c->GetTileY(0), cells, kSegmentPrebuilt);
        EXPECT_NE(s, nullptr);
        return s;
    }

    // Reads the awards and binds them to the map.
    CAward* award(const std::string& keys)
    {
        const std::string path = dir.file("awards.scn");
        WriteWholeFile(path, "[TrackBuildAwards]\nCount=1\n" + keys);
        EXPECT_EQ(m_scenario.ReadFromIni(path.c_str()), 0);
        CAward* a = m_scenario.GetAwardAt(0);
        if (a) a->Bind();
        return a;
    }

    // The results of this test.
    const CAwardStatus* result(int i) const { return GetGame().GetAwardResult(m_firstResult + i); }
    int results() const { return GetGame().GetAwardResultCount() - m_firstResult; }
    static std::string lastTicker()
    {
        const int n = GetTickerList().GetCount();
        return n > 0 ? GetTickerList().GetMessage(n - 1)->GetText() : std::string();
    }

    scenario_test::SavedGame saved;
    ScopedCaptureLogger log;
    CScenario m_scenario;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    int m_firstResult = 0;
};

// Five set cities in a row two squares apart, two outside the set below them.
class FillAwardTest : public AwardGame
{
protected:
    void SetUp() override
    {
        AwardGame::SetUp();
        using city_test::simpleCity;
        cities({simpleCity("F1", 1, 1), simpleCity("F2", 3, 1), simpleCity("F3", 5, 1),
                simpleCity("F4", 7, 1), simpleCity("F5", 9, 1), simpleCity("X1", 1, 5),
                simpleCity("X2", 3, 5)});
        fill =
            static_cast<CFillBonus*>(award("0_Type=Fill\n0_Name=Coast\n0_Set=@F1,F2,F3,F4,F5\n0_Percent=60\n"
                                           "0_BonusCount=2\n0_Bonus0=10 5 0\n0_Bonus1=6 3 1\n"
                                           "0_BonusMessage0=RRLIST holds PERCENT percent for PLAYER\n"));
        ASSERT_NE(fill, nullptr);
    }
    CFillBonus* fill = nullptr;
};

TEST_F(FillAwardTest, SixtyPercentOfFiveCitiesWinsTheBonusesInTurn)
{
    const auto east2 = steps(DIRECTION_EAST, 2);
    // Two of five cities: 40 %, nothing.
    CTrackSegment* s12 = link(0, "F1", east2);
    fill->CheckTrackChange(s12);
    EXPECT_EQ(results(), 0);
    EXPECT_EQ(fill->GetNextBonus(), 0);
    EXPECT_TRUE(log->contains("F1_city is occupied"));
    EXPECT_TRUE(log->contains("F3_city is empty"));

    // A third city: 60 % and the first bonus, medal 0 marking the owner's track in the set with 2.
    CTrackSegment* s23 = link(0, "F2", east2);
    fill->CheckTrackChange(s23);
    ASSERT_EQ(results(), 1);
    const CAwardStatus* first = result(0);
    EXPECT_EQ(first->GetKind(), AWARD_FILL);
    EXPECT_EQ(first->GetRouteIndex(), 0);
    EXPECT_EQ(first->GetMedal(), 0);
    EXPECT_EQ(first->GetMark(), 2);
    EXPECT_EQ(first->GetPlayerMiles(0), -1);
    EXPECT_EQ(first->GetPlayerPoints(0), 10);
    EXPECT_EQ(first->GetPlayerPoints(1), 0);
    EXPECT_EQ(first->GetText(), "new company holds 60 percent for Ann");
    EXPECT_EQ(lastTicker(), first->GetText());
    EXPECT_EQ(s12->GetAwardMark(), 2);
    EXPECT_EQ(s23->GetAwardMark(), 2);
    EXPECT_FALSE(first->IsGameComplete());

    // The second company fills F3 to F5: the second bonus's 6 points and medal 1 (mark 1).
    link(1, "F3", east2);
    CTrackSegment* s45 = link(1, "F4", east2);
    fill->CheckTrackChange(s45);
    ASSERT_EQ(results(), 2);
    EXPECT_EQ(result(1)->GetPlayerPoints(1), 6);
    EXPECT_EQ(result(1)->GetMark(), 1);
    EXPECT_EQ(s45->GetAwardMark(), 1);
    EXPECT_EQ(s12->GetAwardMark(), 2); // the first winner's marks stay

    // Every bonus given: nothing more.
    fill->CheckTrackChange(s23);
    EXPECT_EQ(results(), 2);
}

TEST_F(FillAwardTest, TrackOutsideTheSetCountsNothing)
{
    // Ann is present in three set cities by headquarters, but her new track joins X1 and X2.
    for (const char* key : {"F1", "F2", "F3"})
        city(key)->SetHQ(0, true);
    CTrackSegment* outside = link(0, "X1", steps(DIRECTION_EAST, 2));
    log->clear();
    fill->CheckTrackChange(outside);
    EXPECT_EQ(results(), 0);
    EXPECT_FALSE(log->contains("is occupied"));
    // Track touching the set judges it.
    fill->CheckTrackChange(link(0, "F3", steps(DIRECTION_EAST, 2)));
    EXPECT_EQ(results(), 1);
}

// Source S, middle M and N, destinations P (near M) and Q (far from M), goal tests over R.
class TransconAwardTest : public AwardGame
{
protected:
    void SetUp() override
    {
        AwardGame::SetUp();
        using city_test::simpleCity;
        cities({simpleCity("S", 1, 1), simpleCity("M", 5, 1), simpleCity("P", 7, 1), simpleCity("Q", 5, 7),
                simpleCity("N", 1, 5), simpleCity("O", 9, 5)});
    }
    CTransconBonus* trans(const std::string& more = "", const std::string& bonus = "20 0 0", int bonuses = 1)
    {
        auto* t = static_cast<CTransconBonus*>(
            award("0_Type=Trans\n0_Name=Westward\n0_BonusCount=" + std::to_string(bonuses) +
                  "\n0_Bonus1=10 0 1\n0_Bonus0=" + bonus +
                  "\n0_BonusMessage0=RRLIST HAS-VERB built LENGTH miles from SET1CITY to SET2CITY via "
                  "CONNECTIONCITY\n"
                  "0_SourceSet=@S\n0_MiddleSet=@M,N,O\n0_AwardCount=2\n0_Award0=0 0 @Q\n0_Award1=0 0 @P\n" +
                  more));
        EXPECT_NE(t, nullptr);
        return t;
    }
};

TEST_F(TransconAwardTest, CompaniesShareThePointsByMiles)
{
    struct Case
    {
        const char* bonus;
        int annShare, bobShare;
    } cases[] = {{"20 0 0", 13, 6}, {"1 0 0", 1, 1}}; // at least 1 point each
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bonus);
        CTransconBonus* t = trans("", c.bonus);
        CTrackSegment* sm = link(0, "S", steps(DIRECTION_EAST, 4)); // 40 miles, Ann
        CTrackSegment* mp = link(1, "M", steps(DIRECTION_EAST, 2)); // 20 miles, Bob, the new one
        ASSERT_EQ(sm->GetLength(), 40);
        ASSERT_EQ(mp->GetLength(), 20);
        const int before = results();
        t->CheckTrackChange(mp);
        ASSERT_EQ(results(), before + 1);
        const CAwardStatus* r = result(before);
        EXPECT_EQ(r->GetKind(), AWARD_TRANSCON);
        EXPECT_EQ(r->GetRouteIndex(), 1); // P
        EXPECT_EQ(r->GetPlayerMiles(0), 40);
        EXPECT_EQ(r->GetPlayerMiles(1), 20);
        EXPECT_EQ(r->GetPlayerPoints(0), c.annShare);
        EXPECT_EQ(r->GetPlayerPoints(1), c.bobShare);
        EXPECT_EQ(r->GetText(), std::string("new company and new company ") +
                                    theStringTable.GetString(SID_HasVerbMultiple) +
                                    " built 60 miles from S_city to P_city via P_city");
        EXPECT_TRUE(t->GetRoute(1)->IsCompleted());
        EXPECT_FALSE(t->GetRoute(0)->IsCompleted());
        EXPECT_TRUE(t->GetUsedSegments().IsSet(sm->GetId()));
        EXPECT_TRUE(t->GetUsedSegments().IsSet(mp->GetId()));
        EXPECT_EQ(sm->GetAwardMark(), 2);
        // The only bonus is given.
        EXPECT_FALSE(t->IsStillAvailable(-1, -1));
        segments().DeleteAll();
    }
}

TEST_F(TransconAwardTest, TheShorterDestinationWinsAndACompletedOneIsNotJudgedAgain)
{
    CTransconBonus* t = trans();
    link(0, "M", steps(DIRECTION_EAST, 2));  // M-P, 20 miles
    link(0, "M", steps(DIRECTION_SOUTH, 6)); // M-Q, 60 miles
    CTrackSegment* sm = link(0, "S", steps(DIRECTION_EAST, 4));
    t->CheckTrackChange(sm);
    ASSERT_EQ(results(), 1);
    EXPECT_EQ(result(0)->GetRouteIndex(), 1); // P, though Q comes first in the list
    EXPECT_EQ(result(0)->GetPlayerMiles(0), 60);
    EXPECT_EQ(result(0)->GetPlayerPoints(0), 20);
    EXPECT_TRUE(log->contains("Distance from segment to"));
}

TEST_F(TransconAwardTest, ASegmentOnlyTouchingACompletedDestinationIsNotJudged)
{
    CTransconBonus* t = trans("", "20 0 0", 2);
    link(0, "S", steps(DIRECTION_EAST, 4));
    t->CheckTrackChange(link(0, "M", steps(DIRECTION_EAST, 2)));
    ASSERT_EQ(results(), 1);
    ASSERT_TRUE(t->GetRoute(1)->IsCompleted());
    // P to O: P lies only in the completed destination, O in the middle set.
    log->clear();
    t->CheckTrackChange(link(1, "P",
                             {cell(DIRECTION_SOUTH_EAST), cell(DIRECTION_SOUTH_EAST), cell(DIRECTION_SOUTH),
                              cell(DIRECTION_SOUTH)}));
    EXPECT_EQ(results(), 1);
    EXPECT_FALSE(log->contains("Starting a"));
}

TEST_F(TransconAwardTest, FloodAnswers)
{
    CTransconBonus* t = trans("0_OnePlayer=1\n");
    std::vector<CTrackSegment*> list;
    CTransconRoute* route = nullptr;
    EXPECT_EQ(t->FloodFromCity(list, city("S"), 0, route), 1); // the source at once
    EXPECT_EQ(t->FloodFromCity(list, city("P"), 0, route), 2);
    EXPECT_EQ(route, t->GetRoute(1));
    // O lies in the middle set and has no track.
    EXPECT_EQ(t->FloodFromCity(list, city("O"), 0, route), 0);
    EXPECT_TRUE(list.empty());

    // With one player required, Bob's track does not carry Ann's flood from M to S.
    CTrackSegment* bobs = link(1, "S", steps(DIRECTION_EAST, 4));
    EXPECT_EQ(t->FloodFromCity(list, city("M"), 0, route), 0);
    CTransconBonus* shared = trans();
    list.clear();
    EXPECT_EQ(shared->FloodFromCity(list, city("M"), 0, route), 1);
    EXPECT_EQ(list, std::vector<CTrackSegment*>{bobs});
}

TEST_F(TransconAwardTest, RouteSearchPrefersOwnTrackAndSkipsUnfinishedAndUsedSegments)
{
    CTransconBonus* t = trans();
    std::vector<CTrackSegment*> out;
    // A start inside the goal: true with nothing; a goal with no city on the map: false.
    EXPECT_TRUE(t->FindRoute(city("S"), nullptr, t->GetSourceSet(), out));
    EXPECT_TRUE(out.empty());
    CTrackSegment* start = link(0, "O",
                                {cell(DIRECTION_NORTH_WEST), cell(DIRECTION_NORTH_WEST),
                                 cell(DIRECTION_NORTH), cell(DIRECTION_NORTH)}); // O to P
    CCitySet nowhere;
    nowhere.SetString("@ZZZ", nullptr);
    nowhere.ParseString();
    EXPECT_FALSE(t->FindRoute(city("P"), start, nowhere, out));

    // From M to S: Ann's way over N, longer than Bob's 40 miles, which change owner.
    CTrackSegment* mn = link(0, "M", steps(DIRECTION_SOUTH_WEST, 4));
    CTrackSegment* ns = link(0, "N", steps(DIRECTION_NORTH, 4));
    CTrackSegment* bobs = link(1, "M", steps(DIRECTION_WEST, 4));
    CTrackSegment* mp = link(0, "M", steps(DIRECTION_EAST, 2));
    ASSERT_EQ(mn->GetEndCity(1), id("N"));
    ASSERT_EQ(bobs->GetEndCity(1), id("S"));
    out.clear();
    ASSERT_TRUE(t->FindRoute(city("M"), mp, t->GetSourceSet(), out));
    EXPECT_EQ(out, (std::vector<CTrackSegment*>{ns, mn}));

    // Ann's way is used by the award: Bob's is taken after all.
    t->GetUsedSegments().getWords()[ns->GetId() / 32] |= 1u << (ns->GetId() % 32);
    out.clear();
    ASSERT_TRUE(t->FindRoute(city("M"), mp, t->GetSourceSet(), out));
    EXPECT_EQ(out, std::vector<CTrackSegment*>{bobs});

    // A segment under construction is never part of a chain.
    segments().DeleteAll();
    mp = link(0, "M", steps(DIRECTION_EAST, 2));
    const CCity* m = city("M");
    TrackCostTotals totals;
    const auto west = steps(DIRECTION_WEST, 4);
    ASSERT_NE(segments().CreateSegment(0, m->GetTileX(0), m->GetTileY(0), 1, 1, totals, 4, west.data(),
                                       "test", 0, 0),
              nullptr);
    out.clear();
    EXPECT_FALSE(t->FindRoute(city("M"), mp, t->GetSourceSet(), out));
}

TEST(AwardStatus, PerCompanyAnswers)
{
    CAwardStatus fill;
    int32_t values[kMaxPlayers] = {0, 0, -1};
    int32_t points[kMaxPlayers] = {0, 0, 7};
    fill.Set(AWARD_FILL, 3, 0, 2, 0, 1000, "Coast", "text", 0, nullptr, values, points, false);
    EXPECT_EQ(fill.GetPlayerPoints(2), 7);
    EXPECT_EQ(fill.GetPlayerMiles(2), -1);
    for (int p : {-1, 0, 1, 3, 7, kMaxPlayers})
    {
        EXPECT_EQ(fill.GetPlayerPoints(p), 0);
        EXPECT_EQ(fill.GetPlayerMiles(p), 0);
    }

    CAwardStatus trans;
    int32_t miles[kMaxPlayers] = {200, 0, 0, 100};
    trans.Set(AWARD_TRANSCON, 0, 1, 2, 0, 1000, "Westward", "", 0, nullptr, miles, points, true);
    const bool expected[] = {true, false, false, true, false};
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(trans.DidPlayerComplete(p), expected[p]) << p;
    trans.Set(AWARD_TRANSCON, 0, 1, 2, 0, 1000, "Westward", "", 0, nullptr, miles, points, false);
    EXPECT_FALSE(trans.DidPlayerComplete(0));
}

// The fields from the time to the extra count, as a writer of any version puts them.
void putMiddle(Packet& packet, int32_t time, const char* name, int16_t extraCount)
{
    packet.putLong(time);
    const uint8_t zeros[kMaxPlayers * 4] = {};
    packet.putData(zeros, sizeof zeros);
    packet.putData(zeros, sizeof zeros);
    packet.putString(name);
    packet.putString("");
    packet.putWord(extraCount);
}

TEST(AwardStatus, PacketFormRoundTripsAndOldFormsAndForgedCounts)
{
    ScopedCaptureLogger log;
    const uint32_t current = CVersionedArchive::GetCurrentVersion();
    const int32_t extras[] = {5, -6, 70000};
    int32_t values[kMaxPlayers] = {-1, 2, 3, 4, 5, 6, 7, 2000000000};
    int32_t points[kMaxPlayers] = {8, 7, 6, 5, 4, 3, 2, -1};
    struct Case
    {
        int32_t kind, index, route, mark, medal;
    } cases[] = {{-128, 127, -1, 0, -1}, {127, -128, 0, 127, 2}, {1, 0, 3, -128, 0}};
    for (const Case& c : cases)
    {
        CAwardStatus a;
        a.Set(c.kind, c.index, c.route, c.mark, c.medal, 123456, "Award", "The text", 3, extras, values,
              points, true);
        Packet packet;
        a.write(packet);
        CAwardStatus b;
        ASSERT_TRUE(b.Read(packet, current));
        EXPECT_EQ(b.GetKind(), c.kind);
        EXPECT_EQ(b.GetAwardIndex(), c.index);
        EXPECT_EQ(b.GetRouteIndex(), c.route);
        EXPECT_EQ(b.GetMark(), c.mark);
        EXPECT_EQ(b.GetMedal(), c.medal);
        EXPECT_EQ(b.GetTime(), 123456);
        EXPECT_EQ(b.GetAwardName(), "Award");
        EXPECT_EQ(b.GetText(), "The text");
        EXPECT_EQ(b.GetExtraValues(), std::vector<int32_t>(extras, extras + 3));
        EXPECT_TRUE(b.IsGameComplete());
        for (int p = 0; p < kMaxPlayers; ++p)
        {
            EXPECT_EQ(b.GetPlayerMiles(p), values[p]);
            EXPECT_EQ(b.GetPlayerPoints(p), points[p]);
        }
    }

    // Older writers: no indexes before 0.0.5.15, the mark 3 lower and no completion before
    // 0.0.5.29, no medal before 0.0.5.39.
    struct Old
    {
        uint32_t version;
        int32_t index, mark, medal;
        bool complete;
    } olds[] = {{CVersionedArchive::MakeVersion(0, 0, 5, 14), 0, 4, -1, false},
                {CVersionedArchive::MakeVersion(0, 0, 5, 28), 9, 4, -1, false},
                {CVersionedArchive::MakeVersion(0, 0, 5, 38), 9, 1, -1, true},
                {CVersionedArchive::MakeVersion(0, 0, 5, 39), 9, 1, 2, true}};
    for (const Old& o : olds)
    {
        SCOPED_TRACE(o.version);
        Packet packet;
        packet.putChar(2);
        if (o.version >= CVersionedArchive::MakeVersion(0, 0, 5, 15))
        {
            packet.putChar(9);
            packet.putChar(1);
        }
        packet.putChar(1);
        if (o.version >= CVersionedArchive::MakeVersion(0, 0, 5, 39)) packet.putChar(2);
        putMiddle(packet, 77, "Old", 0);
        if (o.version >= CVersionedArchive::MakeVersion(0, 0, 5, 29)) packet.putBool(true);
        CAwardStatus r;
        ASSERT_TRUE(r.Read(packet, o.version));
        EXPECT_EQ(r.GetAwardIndex(), o.index);
        EXPECT_EQ(r.GetMark(), o.mark);
        EXPECT_EQ(r.GetMedal(), o.medal);
        EXPECT_EQ(r.IsGameComplete(), o.complete);
        EXPECT_EQ(r.GetTime(), 77);
    }

    // An extra count larger than the message is refused before anything is allocated.
    Packet forged;
    for (int i = 0; i < 5; ++i)
        forged.putChar(0);
    putMiddle(forged, 0, "", -1); // 65535 values
    forged.putLong(1);
    CAwardStatus r;
    EXPECT_FALSE(r.Read(forged, current));
    EXPECT_TRUE(r.GetExtraValues().empty());
    EXPECT_TRUE(log->contains("extra values do not fit"));
}

TEST_F(FillAwardTest, GoalReportsMarkACompanyOnce)
{
    EXPECT_FALSE(GetGame().ReportPlayerReachedGoal(5, 0, true)); // no such company
    EXPECT_FALSE(GetGame().ReportPlayerReachedGoal(0, 1, false));
    EXPECT_FALSE(ann->HasReachedGoal());
    EXPECT_TRUE(GetGame().ReportPlayerReachedGoal(0, 1, true));
    EXPECT_TRUE(ann->HasReachedGoal());
    EXPECT_TRUE(GetGame().ReportPlayerReachedGoal(0, 2, true));
    EXPECT_TRUE(
        log->contains("CGame::ReportPlayerReachedGoal(0, 1) giving a rating of -1, player complete = 1"));
}

} // namespace
