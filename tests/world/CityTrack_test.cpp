// A city's track: segments joining and leaving the city's list with each company's count and
// presence, the access level as companies come and go, who may build from and to a city at its
// limits, a change of owner, companies meeting, and the rate the companies present make. Five
// cities of a small city file on the track fixture's grass map:
//
//   EEE (0,0) corner          AAA (2,2)      BBB (5,2)      CCC (8,2) West, Canada
//                                            DDD (5,5)-(6,6), four tiles
#include "companies/Player.h"
#include "companies/Scenario.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "tests/companies/ScenarioFixture.h"
#include "tests/world/TrackFixture.h"
#include "world/City.h"
#include "world/CityArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace track_test;

namespace
{

constexpr int E = DIRECTION_EAST, W = DIRECTION_WEST, N = DIRECTION_NORTH, S = DIRECTION_SOUTH;
constexpr int NE = DIRECTION_NORTH_EAST, SE = DIRECTION_SOUTH_EAST, NW = DIRECTION_NORTH_WEST;

// Only these texts, since every load adds variants. Keys without a text read as their own names.
void LoadCityTrackStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "CityCantBuildConstructionCount = At most COUNT tracks under construction\n"
                   "TickerPlayerTracksMeet = PLAYER1 (RRNAME1) meets PLAYER2 (RRNAME2) at CITY\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

class CityTrack : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        scenario_test::DefineAllCategories(*log);
        LoadCityTrackStrings();
        using city_test::simpleCity;
        city_test::CityText a = simpleCity("AAA", 2, 2), b = simpleCity("BBB", 5, 2),
                            c = simpleCity("CCC", 8, 2), d = simpleCity("DDD", 5, 5),
                            e = simpleCity("EEE", 0, 0);
        d.tiles = {5, 5, 6, 5, 5, 6, 6, 6};
        c.region = "West";
        c.country = "CAN";
        c.state = "ON";
        readCities(city_test::cityFile({a, b, c, d, e}));
        cities().ComputeTrackCapacities();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        cid = addPlayer("Cid");
        // The other companies fill the slots up to the shortline company's.
        while (players().GetPlayer(kShortlineSlot) == nullptr)
            addPlayer("Extra");
        // Both countries open to every company, as their headquarters would make them.
        for (int p = 0; p < kMaxPlayers; ++p)
            for (int country = 0; country < 2; ++country)
                players().GetPlayer(p)->SetCountryAccess(country, true);
        shortline = players().GetPlayer(kShortlineSlot);
        shortline->SetName("Short");
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        GetGame().m_iShortlinePlayer = kShortlineSlot;
        A = city("AAA");
        B = city("BBB");
        C = city("CCC");
        D = city("DDD");
        Ecity = city("EEE");
        drainQueues();
        log->clear();
    }
    void TearDown() override
    {
        GetGame().m_iShortlinePlayer = -1;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetTickerList().Clear();
        TrackGame::TearDown();
    }

    // A route of the given directions; complete at once when built.
    static CTrackSegment* track(const CPlayer* owner, const CCity* from, std::vector<int> steps,
                                bool built = false)
    {
        std::vector<uint16_t> cells;
        for (int d : steps)
            cells.push_back(cell(d));
        return lay(owner->GetPlayerId(), from->GetTileX(0), from->GetTileY(0), cells,
                   built ? kSegmentPrebuilt : 0);
    }
    // Complete, and carrying trains of one class.
    static CTrackSegment* operating(const CPlayer* owner, const CCity* from, std::vector<int> steps)
    {
        CTrackSegment* s = track(owner, from, std::move(steps), true);
        if (s) s->m_abHasTrains[0] = 1;
        return s;
    }
    static std::vector<CTrackSegment*> listAt(const CCity* c)
    {
        std::vector<CTrackSegment*> out;
        for (CTrackSegment* s = c->GetFirstSegment(); s; s = s->GetNextAtCity(c->GetId()))
            out.push_back(s);
        return out;
    }
    static std::vector<int> presentAt(const CCity* c, bool all)
    {
        bool flags[kPlayerSlotCount];
        const int n = c->GetPlayersPresent(flags, all);
        std::vector<int> out;
        for (int p = 0; p < kPlayerSlotCount; ++p)
            if (flags[p]) out.push_back(p);
        EXPECT_EQ(n, (int)out.size());
        return out;
    }
    static std::string refusal(const CCity* c, const CPlayer* p, bool overrideShortline = false)
    {
        std::string text = "(allowed)";
        if (!c->CheckPlayerAccess(p->GetPlayerId(), &text, overrideShortline) && text == "(allowed)")
            text = "(refused without a reason)";
        return text;
    }
    // Reads the scenario file into the running game's scenario and binds it to the map.
    void useScenario(const std::string& text)
    {
        const std::string path = dir.file("test.scn");
        WriteWholeFile(path, text);
        ASSERT_EQ(GetGame().GetScenario()->ReadFromIni(path.c_str()), 0);
        GetGame().GetScenario()->BindToMap();
    }
    static int id(const CPlayer* p) { return p->GetPlayerId(); }
    // The ticker's texts since the last call.
    static std::vector<std::string> tickerTexts()
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
            out.push_back(GetTickerList().GetMessage(i)->GetText());
        GetTickerList().Clear();
        return out;
    }

    scenario_test::SavedGame savedGame;
    CPlayer *ann = nullptr, *bob = nullptr, *cid = nullptr, *shortline = nullptr;
    CCity *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *Ecity = nullptr;
};

TEST_F(CityTrack, SegmentsJoinAndLeaveTheCitysList)
{
    CTrackSegment* ab = track(ann, A, {E, E, E}, true);
    CTrackSegment* bobAB = track(bob, A, {E, E, E});
    CTrackSegment* ad = track(ann, A, {SE, SE, SE});
    ASSERT_TRUE(ab && bobAB && ad);

    // The newest first.
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{ad, bobAB, ab}));
    EXPECT_EQ(listAt(B), (std::vector<CTrackSegment*>{bobAB, ab}));
    EXPECT_EQ(A->CountSegments(), 3);
    EXPECT_EQ(A->GetSegmentCount(id(ann)), 2);
    EXPECT_EQ(A->GetSegmentCount(id(bob)), 1);
    EXPECT_EQ(D->GetSegmentCount(id(ann)), 1);
    EXPECT_EQ(A->CountPlayersPresent(), 2);
    EXPECT_EQ(presentAt(A, true), (std::vector<int>{0, 1}));
    EXPECT_EQ(ann->GetCitiesInRegion(0), 3); // AAA, BBB and DDD in the East
    EXPECT_EQ(bob->GetCitiesInRegion(0), 2);

    EXPECT_EQ(A->FindSegmentTo(B->GetId(), kNoCity), bobAB);
    EXPECT_EQ(A->FindSegmentTo(B->GetId(), id(ann)), ab);
    EXPECT_EQ(A->FindSegmentTo(C->GetId(), kNoCity), nullptr);
    EXPECT_TRUE(A->HasSegmentTo(D->GetId(), id(ann)));
    EXPECT_FALSE(A->HasSegmentTo(D->GetId(), id(bob)));
    EXPECT_EQ(A->FindSegmentIndexTo(B->GetId(), -1, true), bobAB->GetId());
    EXPECT_EQ(A->FindSegmentIndexTo(B->GetId(), bobAB->GetId(), true), ab->GetId());
    // Without all, only finished segments with trains.
    EXPECT_EQ(A->FindSegmentIndexTo(B->GetId(), -1, false), -1);
    ab->m_abHasTrains[1] = 1;
    EXPECT_EQ(A->FindSegmentIndexTo(B->GetId(), -1, false), ab->GetId());
    EXPECT_EQ(A->FindSegmentIndexTo(B->GetId(), ab->GetId(), false), -1);

    EXPECT_TRUE(A->HasPlayerPresence(id(bob), false, -1));
    EXPECT_FALSE(A->HasPlayerPresence(id(bob), true, -1)); // bob's track is not finished
    EXPECT_TRUE(A->HasPlayerPresence(id(ann), true, -1));
    EXPECT_FALSE(A->HasPlayerPresence(id(ann), true, ab->GetId()));
    EXPECT_FALSE(A->HasPlayerPresence(id(cid), false, -1));
    A->SetHQ(id(cid), true);
    EXPECT_TRUE(A->HasPlayerPresence(id(cid), true, -1));
    EXPECT_FALSE(A->HasPlayerPresence(kPlayerSlotCount, false, -1));

    // Out of the middle of the list, then off its head.
    segments().DeleteSegment(bobAB->GetId());
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{ad, ab}));
    EXPECT_EQ(listAt(B), (std::vector<CTrackSegment*>{ab}));
    EXPECT_EQ(A->GetSegmentCount(id(bob)), 0);
    EXPECT_FALSE(A->HasPlayerPresence(id(bob), false, -1));
    segments().DeleteSegment(ad->GetId());
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{ab}));
    EXPECT_EQ(listAt(D), (std::vector<CTrackSegment*>{}));
    EXPECT_EQ(A->GetSegmentCount(id(ann)), 1);

    // Track out of the city and back into it is listed and counted once.
    CTrackSegment* loop = track(bob, A, {S, N});
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{loop, ab}));
    EXPECT_EQ(A->GetSegmentCount(id(bob)), 1);
    segments().DeleteSegment(loop->GetId());
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{ab}));
    EXPECT_EQ(A->GetSegmentCount(id(bob)), 0);
    EXPECT_EQ(A->CountSegments(), 1);
}

TEST_F(CityTrack, ClearingTheArrayEmptiesTheCitiesLists)
{
    ASSERT_NE(track(ann, A, {E, E, E}, true), nullptr);
    ASSERT_NE(track(bob, A, {SE, SE, SE}), nullptr);
    segments().DeleteAll();
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{}));
    EXPECT_EQ(listAt(B), (std::vector<CTrackSegment*>{}));
    EXPECT_EQ(A->CountSegments(), 0);
    EXPECT_EQ(A->GetSegmentCount(id(ann)), 0);
    // New track at the same cities walks lists that hold no freed segment.
    CTrackSegment* again = track(ann, A, {E, E, E});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(listAt(A), (std::vector<CTrackSegment*>{again}));
    EXPECT_EQ(A->FindSegmentTo(B->GetId(), kNoCity), again);
}

TEST_F(CityTrack, TheAccessLevelFollowsTheCompaniesPresent)
{
    ASSERT_EQ(B->GetAccessLevel(), 2);
    ASSERT_EQ(D->GetAccessLevel(), 4);
    CTrackSegment* ab = track(ann, A, {E, E, E});
    CTrackSegment* cb = track(bob, C, {W, W, W});
    EXPECT_EQ(B->GetAccessLevel(), 2);
    EXPECT_EQ(log->count("forced"), 0);

    // A third company forces the level up to the companies present.
    CTrackSegment* db = track(cid, D, {N, N, N});
    EXPECT_EQ(B->GetAccessLevel(), 3);
    EXPECT_EQ(log->count("Track forced increase in access to 3 at BBB_city."), 1);
    EXPECT_EQ(D->GetAccessLevel(), 4);

    // The shortline company coming in makes its own room.
    log->clear();
    CTrackSegment* shortAB = track(shortline, A, {E, E, E});
    EXPECT_EQ(B->GetAccessLevel(), 4);
    EXPECT_EQ(log->count("CCity::IncreaseAccess BBB going from 3 to 4"), 1);
    EXPECT_EQ(log->count("forced"), 0);
    EXPECT_EQ(A->GetAccessLevel(), 2); // ann and the shortline company: still room
    EXPECT_EQ(B->CountPlayersPresent(), 4);

    // A second track changes nothing; losing the last one gives the place back.
    CTrackSegment* db2 = track(cid, D, {NW, N, NE});
    ASSERT_TRUE(ab && cb && db && shortAB && db2);
    EXPECT_EQ(B->GetAccessLevel(), 4);
    segments().DeleteSegment(db->GetId());
    EXPECT_EQ(B->GetAccessLevel(), 4);
    segments().DeleteSegment(db2->GetId());
    EXPECT_EQ(B->GetAccessLevel(), 3);
    // Headquarters keep a company present without track.
    B->SetHQ(id(bob), true);
    segments().DeleteSegment(cb->GetId());
    EXPECT_EQ(B->GetAccessLevel(), 3);
    segments().DeleteSegment(shortAB->GetId());
    EXPECT_EQ(B->GetAccessLevel(), 2);
    // Never below the base level.
    segments().DeleteSegment(ab->GetId());
    EXPECT_EQ(B->GetAccessLevel(), 2);
    EXPECT_EQ(B->CountPlayersPresent(), 1);

    // Eight companies present at a full city of level 9: the shortline company still comes in
    // and the level stays at 9.
    for (int p = 0; p < kMaxPlayers; ++p)
        B->SetHQ(p, true);
    B->SetAccessLevel(kCityAccessMax);
    log->clear();
    ASSERT_NE(track(shortline, A, {E, E, E}), nullptr);
    EXPECT_EQ(B->GetAccessLevel(), kCityAccessMax);
    EXPECT_EQ(B->CountPlayersPresent(), kPlayerSlotCount);
    EXPECT_EQ(log->count("IncreaseAccess"), 0);
}

TEST_F(CityTrack, WhoMayBuildFromACity)
{
    // No foothold yet.
    EXPECT_EQ(refusal(B, ann), "CityCantBuildPresence");
    // A survey from a city she is not connected at gives none at either end.
    CTrackSegment* cb = track(ann, C, {W, W, W});
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(refusal(B, ann), "CityCantBuildPresence");
    EXPECT_EQ(refusal(C, ann), "CityCantBuildPresence");
    // Headquarters at one end open the survey's end there, and make it a foothold at the other.
    A->SetHQ(id(ann), true);
    EXPECT_EQ(refusal(A, ann), "(allowed)");
    ASSERT_NE(track(ann, A, {E, E, E}), nullptr);
    EXPECT_EQ(refusal(B, ann), "(allowed)");
    // Finished track is a foothold at both ends.
    ASSERT_NE(track(bob, C, {W, W, W}, true), nullptr);
    EXPECT_EQ(refusal(C, bob), "(allowed)");
    EXPECT_EQ(refusal(B, bob), "(allowed)");

    // Nobody in particular may build anywhere; a company that does not exist nowhere.
    std::string text;
    EXPECT_TRUE(Ecity->CheckPlayerAccess(0xFFFF, &text, false));
    EXPECT_TRUE(Ecity->CheckPlayerAccess(-1, nullptr, false));
    EXPECT_FALSE(B->CheckPlayerAccess(kPlayerSlotCount + 3, &text, false));
    EXPECT_EQ(text, "Internal error - cannot find player pointer.");

    // The company itself: bankruptcy, then too many constructions (cb and the other survey from
    // AAA, three more make five).
    ann->m_bInBankruptcy = true;
    EXPECT_EQ(refusal(A, ann), "CityCantBuildBankrupt");
    ann->m_bInBankruptcy = false;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(track(ann, A, {SE, SE, SE}), nullptr);
    EXPECT_EQ(refusal(A, ann), "At most 5 tracks under construction");
    segments().DeleteSegment(cb->GetId());
    EXPECT_EQ(refusal(A, ann), "(allowed)");

    // Room: the corner city takes three tracks.
    Ecity->SetHQ(id(cid), true);
    ASSERT_EQ(Ecity->GetTrackCapacity(), 3);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(track(bob, Ecity, {SE, SE}, true), nullptr);
    EXPECT_EQ(refusal(Ecity, cid), "(allowed)");
    ASSERT_NE(track(bob, Ecity, {SE, SE}, true), nullptr);
    EXPECT_EQ(refusal(Ecity, cid), "CityCantBuildNoSpace");

    // Borders, when they are strict (as they are by default): Cid loses her access to Canada.
    C->SetHQ(id(cid), true);
    EXPECT_EQ(refusal(C, cid), "(allowed)");
    cid->SetCountryAccess(1, false);
    EXPECT_EQ(refusal(C, cid), "CityCantBuildCountry");
    CGameOptions& options = GetGame().GetGameOptions();
    const bool strict = options.StrictNationalBorders;
    options.StrictNationalBorders = false;
    EXPECT_EQ(refusal(C, cid), "(allowed)");
    options.StrictNationalBorders = strict;
    cid->SetCountryAccess(1, true);

    // The scenario's rules come first.
    useScenario("[Player_Default]\nCannotEnterAtAll=West\n");
    EXPECT_EQ(refusal(C, cid), "CityCantBuildScenarioRegion");
    EXPECT_EQ(refusal(A, ann), "(allowed)");
    useScenario("[Player_Default]\nCannotEnterFully=West\n");
    EXPECT_EQ(refusal(C, cid), "CityCantBuildScenarioRegionFully");
    useScenario("[Player_Default]\nCanBuildNewTrack=0\n");
    EXPECT_EQ(refusal(A, ann), "CityCantBuildScenario");
    EXPECT_FALSE(A->CheckPlayerAccess(0xFFFF, &text, false));
}

TEST_F(CityTrack, TheShortlineCompanyBuildsWhereItIsNotYet)
{
    EXPECT_EQ(refusal(B, shortline), "(allowed)");
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(shortline)));
    // Even into a city whose places are all taken.
    ASSERT_NE(track(ann, A, {E, E, E}), nullptr);
    ASSERT_NE(track(bob, C, {W, W, W}), nullptr);
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(shortline)));
    ASSERT_NE(track(shortline, D, {N, N, N}), nullptr);
    EXPECT_EQ(refusal(B, shortline), "");
    EXPECT_FALSE(B->PlayerCanBuildToHere(id(shortline)));
    EXPECT_EQ(refusal(B, shortline, true), "(allowed)");
    // Its headquarters count as being there.
    A->SetHQ(id(shortline), true);
    EXPECT_EQ(refusal(A, shortline), "");
    // Not before the year the scenario lets shortlines into the region.
    useScenario("[Regions]\nEast=\"Eastern lands\" \"East\" 1851 30 1860 25 none 12 none\n");
    EXPECT_EQ(refusal(Ecity, shortline), "");
    EXPECT_FALSE(Ecity->PlayerCanBuildToHere(id(shortline)));
    EXPECT_EQ(refusal(Ecity, shortline, true), "(allowed)");
    EXPECT_EQ(refusal(C, shortline), "(allowed)"); // West has no record
    scenario_test::SetYear(1851);
    EXPECT_EQ(refusal(Ecity, shortline), "(allowed)");
    EXPECT_TRUE(Ecity->PlayerCanBuildToHere(id(shortline)));
}

TEST_F(CityTrack, WhoMayBuildIntoACity)
{
    ASSERT_NE(track(ann, A, {E, E, E}), nullptr);
    ASSERT_NE(track(bob, C, {W, W, W}), nullptr);
    // Two companies at a city of level 2: the ones there may come again, nobody else.
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(ann)));
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(bob)));
    EXPECT_FALSE(B->PlayerCanBuildToHere(id(cid)));
    EXPECT_TRUE(B->PlayerCanBuildToHere(-1));
    EXPECT_TRUE(B->PlayerCanBuildToHere(0xFFFF));
    EXPECT_FALSE(B->PlayerCanBuildToHere(kPlayerSlotCount + 3));
    EXPECT_TRUE(D->PlayerCanBuildToHere(id(cid))); // room left at the four-tile city
    B->IncreaseAccess();
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(cid)));

    // A level below the companies present is reported.
    B->SetAccessLevel(1);
    log->clear();
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(ann)));
    EXPECT_EQ(errorLines(),
              (std::vector<std::string>{"CCity::PlayerCanBuildToHere (nID=0) in BBB allowed=1 max=2"}));
    B->SetAccessLevel(2);

    // A region open to the companies of a country lets them into its full cities.
    useScenario("[Regions]\nEast=\"Eastern lands\" \"East\" 1840 30 1860 25 none 12 USA\n");
    EXPECT_FALSE(B->PlayerCanBuildToHere(id(cid)));
    ASSERT_EQ(cid->SetHQCity(Ecity->GetId()), 0);
    EXPECT_TRUE(B->PlayerCanBuildToHere(id(cid)));
    ASSERT_EQ(cid->SetHQCity(C->GetId()), 0);
    EXPECT_FALSE(B->PlayerCanBuildToHere(id(cid)));

    // A company present still needs room for the track.
    Ecity->SetHQ(id(ann), true);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(track(bob, Ecity, {SE, SE}), nullptr);
    EXPECT_TRUE(Ecity->PlayerCanBuildToHere(id(ann)));
    ASSERT_NE(track(bob, Ecity, {SE, SE}), nullptr);
    EXPECT_FALSE(Ecity->PlayerCanBuildToHere(id(ann)));
}

TEST_F(CityTrack, AChangeOfOwnerMovesPresenceAccessAndOpenEnds)
{
    // Sold to a company already there: the seller leaves BBB and the level falls toward the base.
    CTrackSegment* ab = track(ann, A, {E, E, E}, true);
    CTrackSegment* cb = track(bob, C, {W, W, W}, true);
    ASSERT_TRUE(ab && cb);
    B->SetAccessLevel(3);
    ab->m_iOwner = (int16_t)id(bob);
    A->ChangeTrackOwner(ab->GetId(), id(ann), id(bob));
    B->ChangeTrackOwner(ab->GetId(), id(ann), id(bob));
    EXPECT_EQ(B->GetSegmentCount(id(ann)), 0);
    EXPECT_EQ(B->GetSegmentCount(id(bob)), 2);
    EXPECT_EQ(B->GetAccessLevel(), 2);
    EXPECT_EQ(A->GetAccessLevel(), 2);
    EXPECT_EQ(A->CountPlayersPresent(), 1);
    EXPECT_EQ(ann->GetCitiesInRegion(0), 0);
    EXPECT_EQ(bob->GetCitiesInRegion(0), 2);
    EXPECT_EQ(log->count("CCity::ChangeTrackOwner(0,0,1) city BBB old=1 new=1"), 1);
    EXPECT_EQ(log->count("CCity::ChangeTrackOwner(0,0,1) city AAA old=1 new=0"), 1);
    EXPECT_EQ(log->count("   Player 1 gained presence"), 1); // at AAA
    EXPECT_EQ(log->count("   Player 0 lost presence"), 2);

    // Sold to a company not there: the companies and the level stay as they were.
    cb->m_iOwner = (int16_t)id(cid);
    C->ChangeTrackOwner(cb->GetId(), id(bob), id(cid));
    B->ChangeTrackOwner(cb->GetId(), id(bob), id(cid));
    EXPECT_EQ(B->CountPlayersPresent(), 2);
    EXPECT_EQ(B->GetAccessLevel(), 2);
    EXPECT_EQ(C->GetSegmentCount(id(cid)), 1);
    EXPECT_EQ(cid->GetCitiesInRegion(0), 1);
    EXPECT_EQ(cid->GetCitiesInRegion(1), 1);
    EXPECT_EQ(bob->GetCitiesInRegion(1), 0);

    // Half of a seller's track to a newcomer at a full city makes room for both.
    CTrackSegment* ad1 = track(ann, A, {SE, SE, SE}, true);
    CTrackSegment* ad2 = track(ann, A, {SE, SE, SE}, true);
    ASSERT_TRUE(ad1 && ad2);
    D->SetAccessLevel(1);
    ad2->m_iOwner = (int16_t)id(cid);
    log->clear();
    D->ChangeTrackOwner(ad2->GetId(), id(ann), id(cid));
    EXPECT_EQ(D->GetAccessLevel(), 2);
    EXPECT_EQ(log->count("CCity::IncreaseAccess DDD going from 1 to 2"), 1);

    // Companies outside the tables change nothing.
    log->clear();
    B->ChangeTrackOwner(ab->GetId(), id(bob), kPlayerSlotCount);
    EXPECT_EQ(B->GetSegmentCount(id(bob)), 1);
    EXPECT_EQ(errorLines().size(), 1u);
}

TEST_F(CityTrack, BoughtTrackOpensWhereTheBuyerMayBuild)
{
    CPlayer* dan = players().GetPlayer(7);
    CPlayer* eve = players().GetPlayer(6);
    CPlayer* fay = players().GetPlayer(5);
    auto sell = [](CTrackSegment* s, const CPlayer* from, const CPlayer* to)
    {
        s->m_iOwner = (int16_t)to->GetPlayerId();
        for (int end = 0; end < 2; ++end)
            s->GetEndCityObject(end)->ChangeTrackOwner(s->GetId(), from->GetPlayerId(), to->GetPlayerId());
    };

    // At the buyer's headquarters, whichever end.
    CTrackSegment* ea = track(dan, Ecity, {SE, SE});
    ASSERT_NE(ea, nullptr);
    ASSERT_TRUE(ea->IsEndClosed(0) && ea->IsEndClosed(1));
    A->SetHQ(id(eve), true);
    sell(ea, dan, eve);
    EXPECT_TRUE(ea->IsEndClosed(0));
    EXPECT_FALSE(ea->IsEndClosed(1));

    // Where the buyer has finished track besides it.
    CTrackSegment* bobCB = track(bob, C, {W, W, W}, true);
    CTrackSegment* ab = track(dan, A, {E, E, E});
    ASSERT_TRUE(bobCB && ab);
    sell(ab, dan, bob);
    EXPECT_FALSE(ab->IsEndClosed(1));
    EXPECT_TRUE(ab->IsEndClosed(0));

    // Not where it has only surveys.
    CTrackSegment* cidCB = track(cid, C, {W, W, W});
    CTrackSegment* db = track(dan, D, {N, N, N});
    ASSERT_TRUE(cidCB && db);
    sell(db, dan, cid);
    EXPECT_TRUE(db->IsEndClosed(1));
    EXPECT_TRUE(cidCB->IsEndClosed(1));

    // Finished track opens at its first end.
    CTrackSegment* bc = track(dan, B, {E, E, E}, true);
    ASSERT_NE(bc, nullptr);
    ASSERT_TRUE(bc->IsEndClosed(0) && bc->IsEndClosed(1));
    sell(bc, dan, fay);
    EXPECT_FALSE(bc->IsEndClosed(0));
    EXPECT_TRUE(bc->IsEndClosed(1));
}

TEST_F(CityTrack, CompaniesMeetOnceWhereTheirFinishedTrackEnds)
{
    CPlayer* dan = players().GetPlayer(7);
    dan->SetName("Dan");
    ASSERT_NE(track(ann, A, {E, E, E}, true), nullptr);
    ASSERT_NE(track(bob, C, {W, W, W}, true), nullptr);
    ASSERT_NE(track(cid, D, {N, N, N}), nullptr);
    ASSERT_NE(track(dan, D, {NW, N, NE}, true), nullptr);
    ASSERT_NE(track(shortline, A, {E, E, E}, true), nullptr);
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetTickerList().Clear();

    // The shortline company meets nobody by its own track.
    B->MeetOtherCompanies(id(shortline));
    EXPECT_FALSE(shortline->HasMet(id(dan)));
    EXPECT_FALSE(dan->HasMet(id(shortline)));

    dan->SetRailroadNames("Dan Line", "DL");
    B->MeetOtherCompanies(id(ann));
    EXPECT_EQ(tickerTexts(),
              (std::vector<std::string>{"Ann (new company) meets Dan (Dan Line) at BBB_city",
                                        "Ann (new company) meets Bob (new company) at BBB_city"}));
    EXPECT_TRUE(ann->HasMet(id(bob)));
    EXPECT_TRUE(bob->HasMet(id(ann)));
    EXPECT_TRUE(dan->HasMet(id(ann)));
    EXPECT_TRUE(ann->HasMet(kShortlineSlot)); // met without news
    EXPECT_TRUE(shortline->HasMet(id(ann)));
    EXPECT_FALSE(ann->HasMet(id(cid))); // her track is not finished
    B->MeetOtherCompanies(id(ann));
    B->MeetOtherCompanies(id(bob));
    EXPECT_EQ(tickerTexts(),
              (std::vector<std::string>{"Bob (new company) meets Dan (Dan Line) at BBB_city"}));
    B->MeetOtherCompanies(id(dan));
    A->MeetOtherCompanies(id(ann));
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{}));
}

TEST_F(CityTrack, TheRateOfTheCompaniesPresent)
{
    auto relate = [](CPlayer* a, CPlayer* b, int relation)
    {
        a->m_aiRelations[b->GetPlayerId()] = relation;
        b->m_aiRelations[a->GetPlayerId()] = relation;
    };
    auto updates = [this]()
    {
        int n = 0;
        for (const auto& u : popUpdates())
            if (u.first == UPDATE_CITY_CHANGED && u.second == B->GetId()) ++n;
        return n;
    };
    B->UpdateRateState();
    EXPECT_EQ(B->GetRateState(), kCityRateNormal); // nobody
    EXPECT_EQ(updates(), 0);

    // Ann alone operates here; Bob's survey does not count.
    CTrackSegment* annAB = operating(ann, A, {E, E, E});
    ASSERT_NE(track(bob, C, {W, W, W}), nullptr);
    drainQueues();
    B->UpdateRateState();
    EXPECT_EQ(B->GetRateState(), kCityRateMonopoly);
    EXPECT_EQ(updates(), 1);
    B->UpdateRateState();
    EXPECT_EQ(updates(), 0); // no change, no news
    EXPECT_EQ(presentAt(B, false), (std::vector<int>{0}));
    EXPECT_EQ(presentAt(B, true), (std::vector<int>{0, 1}));

    CTrackSegment* bobCB = operating(bob, C, {W, W, W});
    CTrackSegment* cidDB = operating(cid, D, {N, N, N});
    ASSERT_TRUE(annAB && bobCB && cidDB);
    struct Case
    {
        const char* what;
        int annBob, annCid, bobCid;
        int32_t rate;
    } cases[] = {
        {"all at peace", 1, 1, 1, kCityRateNormal},
        {"all allied", 2, 2, 2, kCityRateMonopoly},
        {"one pair at peace", 2, 1, 2, kCityRateNormal},
        {"one pair at war, the others allied", 0, 2, 2, kCityRateWar},
        {"at war and at peace", 1, 1, 0, kCityRateWar},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        relate(ann, bob, c.annBob);
        relate(ann, cid, c.annCid);
        relate(bob, cid, c.bobCid);
        B->UpdateRateState();
        EXPECT_EQ(B->GetRateState(), c.rate);
    }
    // A relation no company can have is reported and breaks no agreement.
    relate(ann, bob, 2);
    relate(ann, cid, 2);
    relate(bob, cid, 7);
    log->clear();
    B->UpdateRateState();
    EXPECT_EQ(B->GetRateState(), kCityRateMonopoly);
    EXPECT_EQ(log->count("player->GetDiplomaticState(2) returned invalid value 7"), 1);

    // The shortline company alone keeps the normal rate; beside a company it holds no agreement.
    for (CTrackSegment* s : {annAB, bobCB, cidDB})
        s->m_abHasTrains[0] = 0;
    CTrackSegment* shortDB = operating(shortline, D, {N, N, N});
    ASSERT_NE(shortDB, nullptr);
    B->UpdateRateState();
    EXPECT_EQ(presentAt(B, false), (std::vector<int>{kShortlineSlot}));
    EXPECT_EQ(B->GetRateState(), kCityRateNormal);
    annAB->m_abHasTrains[0] = 1;
    B->UpdateRateState();
    EXPECT_EQ(B->GetRateState(), kCityRateNormal);
    annAB->m_abHasTrains[0] = 0;
    shortDB->m_abHasTrains[0] = 0;

    // Headquarters make a company present without trains.
    B->SetHQ(id(cid), true);
    drainQueues();
    B->UpdateRateState();
    EXPECT_EQ(B->GetRateState(), kCityRateMonopoly);

    // The array asks the cities where the company is, or all of them.
    A->SetHQ(id(bob), true);
    A->UpdateRateState();
    ASSERT_EQ(A->GetRateState(), kCityRateMonopoly);
    A->SetHQ(id(bob), false);
    D->SetHQ(id(bob), true);
    cities().UpdateRateStates(id(bob)); // BBB and DDD, not AAA
    EXPECT_EQ(A->GetRateState(), kCityRateMonopoly);
    EXPECT_EQ(D->GetRateState(), kCityRateMonopoly);
    cities().UpdateRateStates(-1);
    EXPECT_EQ(A->GetRateState(), kCityRateNormal);
}

TEST_F(CityTrack, ConnectionsOpenEndsAndNeighbours)
{
    EXPECT_FALSE(B->IsConnectedForPlayer(id(ann)));
    EXPECT_TRUE(B->IsConnectedForPlayer(id(shortline)));
    CTrackSegment* ab = track(ann, A, {E, E, E});
    CTrackSegment* ab2 = track(ann, A, {E, E, E});
    CTrackSegment* bobAB = track(bob, A, {E, E, E});
    ASSERT_TRUE(ab && ab2 && bobAB);
    EXPECT_FALSE(B->IsConnectedForPlayer(id(ann)));
    B->ClearPlayerEndFlags(id(ann));
    EXPECT_FALSE(ab->IsEndClosed(1));
    EXPECT_FALSE(ab2->IsEndClosed(1));
    EXPECT_TRUE(ab->IsEndClosed(0)); // only this city's end
    EXPECT_TRUE(bobAB->IsEndClosed(1));
    EXPECT_TRUE(B->IsConnectedForPlayer(id(ann)));
    EXPECT_FALSE(A->IsConnectedForPlayer(id(ann)));
    // Finished track connects whatever its ends.
    CTrackSegment* cb = track(cid, C, {W, W, W}, true);
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(C->IsConnectedForPlayer(id(cid)));
    EXPECT_TRUE(B->IsConnectedForPlayer(id(cid)));

    // Track joins cities forty miles apart at most: CCC's one neighbour is BBB, EEE's is AAA,
    // AAA's are EEE and BBB.
    EXPECT_TRUE(C->HasNeighbourWithPlayer(id(ann), false));
    EXPECT_FALSE(C->HasNeighbourWithPlayer(id(ann), true)); // her track there is not finished
    EXPECT_FALSE(Ecity->HasNeighbourWithPlayer(id(cid), false));
    EXPECT_TRUE(A->HasNeighbourWithPlayer(id(cid), true)); // finished track at BBB
    segments().DeleteSegment(cb->GetId());
    EXPECT_FALSE(A->HasNeighbourWithPlayer(id(cid), false));
    EXPECT_FALSE(B->IsConnectedForPlayer(id(cid)));
    B->SetHQ(id(cid), true);
    EXPECT_TRUE(B->IsConnectedForPlayer(id(cid)));
    EXPECT_TRUE(A->HasNeighbourWithPlayer(id(cid), true));
    EXPECT_FALSE(Ecity->HasNeighbourWithPlayer(id(cid), true));
}

} // namespace
