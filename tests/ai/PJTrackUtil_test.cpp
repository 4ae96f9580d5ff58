// The track utilisation project of a computer company on the track game's grass map: cities in
// three rows two tiles apart, Ann's finished two-tile segments between them, three locomotive
// types and line ratings per track count that the tests set so that a segment runs quiet or
// overloaded at a given count. The project posts through the real request queue; the tests take
// the requests and stand in for the engine by changing the segment as the request would.
#include "ai/PJTrackUtil.h"

#include "ai/AIMoveTrains.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "engine/ActionQueue.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "tests/support/AIRequests.h"
#include "tests/world/TrackFixture.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace track_test;
using city_test::simpleCity;

namespace
{

constexpr int64_t kCash = 50000000;
// What a company may overdraw its cash by for an ordinary expense.
constexpr int64_t kCreditLine = 200000;
// Hauler: the best freight type. Flyer: the best passenger type and the fastest of both classes.
// Old: a plain type to be replaced.
constexpr int kHauler = 0;
constexpr int kFlyer = 1;
constexpr int kOld = 2;
constexpr int kPassengers = 0;
constexpr int kFreight = 1;
// Line ratings: one locomotive of efficiency 55 fills a line rated 1 by 55 %; a line rated a
// million runs empty.
constexpr int32_t kBusyRating = 1;
// Rated for the two locomotives of a segment at 55 % on these short lines.
constexpr int32_t kInUseRating = 50;
constexpr int32_t kQuietRating = 1000000;
constexpr int kTimetable = 0;
constexpr int kBlockSignals = 1;

class TrackUtilGame : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        CEngineOptions& options = GetGame().GetEngineOptions();
        {
            // Block signals are already the newest of 1850.
            std::string text = EngineIniText();
            replace(text, "Block Signals=1870", "Block Signals=1840");
            replace(text, "Planet=\"Planet class\" F 25 30 3 6 55 7 1830 1850 S M 110 95 3 21 \"none\"\n",
                    "Hauler=\"Hauler class\" F 20 30 3 8 55 7 1830 1900 S M 110 95 3 21 \"none\"\n"
                    "Flyer=\"Flyer class\" P 40 40 4 4 55 7 1830 1900 S M 110 95 3 21 \"none\"\n"
                    "Old=\"Old class\" G 10 10 2 2 55 7 1830 1900 S M 110 95 3 21 \"none\"\n");
            readEngineOptionsKeepingTerrain(text, "trackutil.ini");
        }
        ASSERT_EQ(GetGame().GetLocoTypeCount(), 3);
        options.nLocoCostMultiplier = 1000;
        GetGame().GetLocoType(kHauler)->m_iPricePercent = 10000; // $100,000
        GetGame().GetLocoType(kFlyer)->m_iPricePercent = 20000;
        GetGame().GetLocoType(kOld)->m_iPricePercent = 5000;
        rateTracks({kQuietRating, kQuietRating, kQuietRating, kQuietRating});

        std::vector<city_test::CityText> list;
        for (int y : {1, 4, 7})
            for (int x : {1, 3, 5, 7, 9})
                list.push_back(simpleCity(std::string(1, (char)('A' + list.size())) + "AA", x, y));
        readCities(city_test::cityFile(list));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        ann->SetType(PLAYER_KIND_COMPUTER);
        ann->SetCash(kCash);
        // New track comes without a manager, so that each examined segment asks for one.
        ann->SetDefaultManager(false);
        ann->SetDefaultLoco(kPassengers, kFlyer);
        ann->SetDefaultLoco(kFreight, kHauler);
        gAIGameTime.Get() = (int32_t)GetGame().m_iGameTime.load();
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        project = new PJTrackUtil();
        project->m_pAI = ai.get();
        ai->m_Projects.add(project);
        TakeRequests();
    }
    void TearDown() override
    {
        ai.reset();
        gAIGameTime.Get() = 0;
        TakeRequests();
        TrackTearDown();
    }
    void TrackTearDown() { TrackGame::TearDown(); }

    static void replace(std::string& text, const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    // The line rating of one to four tracks.
    static void rateTracks(const std::vector<int32_t>& ratings)
    {
        for (size_t k = 0; k < ratings.size(); ++k)
            GetGame().GetEngineOptions().nExtraTracks[k] = ratings[k];
    }
    // The owner's finished segment two tiles east from the tile, with one Flyer for passengers and
    // one Hauler for freight unless told otherwise: the best type of each class.
    CTrackSegment* line(CPlayer* owner, int x, int y, int passengers = kFlyer, int freight = kHauler)
    {
        CTrackSegment* s =
            lay(owner->GetPlayerId(), x, y, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        EXPECT_TRUE(s->IsComplete());
        if (passengers >= 0) assign(owner, s, passengers, 1, kPassengers);
        if (freight >= 0) assign(owner, s, freight, 1, kFreight);
        return s;
    }
    static void assign(CPlayer* owner, CTrackSegment* s, int type, int count, int cargoClass)
    {
        ASSERT_EQ(owner->BuyOrScrapTrains(true, type, count, true), PLAYER_OK);
        ASSERT_EQ(owner->AssignOrPoolTrains(true, s->GetId(), type, count, cargoClass, false, false),
                  PLAYER_OK);
    }
    static int32_t use(CTrackSegment* s)
    {
        CSegmentInfo info;
        s->GetInfo(info);
        return info.m_iCongestion;
    }
    // A new pass from the first segment.
    void pass()
    {
        TakeRequests();
        project->ExaminationPass();
    }
    // The segment and value of each posted segment request of the id.
    static std::vector<std::pair<int32_t, int32_t>> segmentRequests(const std::vector<PostedRequest>& all,
                                                                    int id)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const PostedRequest& r : all)
            if (r.id == id)
            {
                EXPECT_EQ(r.payload.size(), 8u);
                out.push_back({(int32_t)GetLE32(r.payload.data()), (int32_t)GetLE32(r.payload.data() + 4)});
            }
        return out;
    }
    struct Trains
    {
        int id;
        int32_t segment, type, count;
        int slot, flag;
        bool operator==(const Trains&) const = default;
    };
    static std::vector<Trains> trainRequests(const std::vector<PostedRequest>& all)
    {
        std::vector<Trains> out;
        for (const PostedRequest& r : all)
            if (r.id == COMMAND_POOL_TRAINS || r.id == COMMAND_ASSIGN_TRAINS)
            {
                EXPECT_EQ(r.payload.size(), 15u);
                const uint8_t* p = r.payload.data();
                out.push_back({r.id, (int32_t)GetLE32(p), (int32_t)GetLE32(p + 4), (int32_t)GetLE32(p + 8),
                               GetLE16(p + 12), p[14]});
            }
        return out;
    }
    std::vector<CAIMoveBuyTrain*> sales()
    {
        std::vector<CAIMoveBuyTrain*> out;
        for (int i = 0; i < project->GetMoveCount(); ++i)
            if (auto* m = dynamic_cast<CAIMoveBuyTrain*>(project->GetMove(i))) out.push_back(m);
        return out;
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    PJTrackUtil* project = nullptr;
};

TEST_F(TrackUtilGame, TheProjectKeepsTheDefaultManagerAndTheBestLocomotivesAsDefaults)
{
    EXPECT_STREQ(project->getName(), "Trk Util");
    EXPECT_EQ(project->GetType(), PJ_TRACK_UTIL);
    EXPECT_TRUE(project->m_bSubmitAll);
    EXPECT_FALSE(project->m_bAnyOrder);
    const struct
    {
        const char* what;
        bool manager;
        int passengers, freight;
        bool managerPosted;
        std::vector<std::pair<int16_t, int32_t>> defaults; // class, type
    } cases[] = {
        {"nothing set", false, -1, -1, true, {{kPassengers, kFlyer}, {kFreight, kHauler}}},
        {"an old freight default", true, kFlyer, kOld, false, {{kFreight, kHauler}}},
        {"everything set", true, kFlyer, kHauler, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ann->SetDefaultManager(c.manager);
        ann->SetDefaultLoco(kPassengers, c.passengers);
        ann->SetDefaultLoco(kFreight, c.freight);
        TakeRequests();
        project->doit();
        const std::vector<PostedRequest> posted = TakeRequests();
        int managers = 0;
        std::vector<std::pair<int16_t, int32_t>> defaults;
        for (const PostedRequest& r : posted)
        {
            EXPECT_EQ(r.player, ann->GetPlayerId());
            if (r.id == COMMAND_DEFAULT_MANAGER)
            {
                ++managers;
                ASSERT_EQ(r.payload.size(), 4u);
                EXPECT_EQ(GetLE32(r.payload.data()), 1u);
            }
            if (r.id == COMMAND_SET_DEFAULT_LOCO)
            {
                ASSERT_EQ(r.payload.size(), 6u);
                defaults.push_back(
                    {(int16_t)GetLE16(r.payload.data()), (int32_t)GetLE32(r.payload.data() + 2)});
            }
        }
        EXPECT_EQ(managers, c.managerPosted ? 1 : 0);
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(project->m_iUrgency, 100);
        EXPECT_EQ(project->m_iValue, 2000);
    }
}

TEST_F(TrackUtilGame, AQuietLineLosesTracksByTheUseOfTheCountAboveEachStep)
{
    CTrackSegment* s = line(ann, 1, 1);
    ASSERT_NE(s, nullptr);
    const struct
    {
        const char* what;
        int tracks;
        std::vector<int32_t> ratings; // one to four tracks
        int expected;                 // 0: no request
    } cases[] = {
        {"two quiet tracks", 2, {kQuietRating, kQuietRating, kQuietRating, kQuietRating}, 1},
        {"three quiet tracks", 3, {kQuietRating, kQuietRating, kQuietRating, kQuietRating}, 1},
        {"four, busy on three", 4, {kQuietRating, kQuietRating, kBusyRating, kQuietRating}, 2},
        // The use on two tracks is never tested: the count goes below two once three runs quiet.
        {"four, quiet on three", 4, {kBusyRating, kBusyRating, kQuietRating, kQuietRating}, 1},
        {"one track", 1, {kQuietRating, kQuietRating, kQuietRating, kQuietRating}, 0},
        {"two tracks in use", 2, {kInUseRating, kInUseRating, kQuietRating, kQuietRating}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rateTracks(c.ratings);
        s->SetTrackCount(c.tracks);
        ASSERT_LE(use(s), 100);
        pass();
        const std::vector<PostedRequest> posted = TakeRequests();
        const auto tracks = segmentRequests(posted, COMMAND_UPGRADE_TRACK);
        if (c.expected == 0)
            EXPECT_TRUE(tracks.empty());
        else
            EXPECT_EQ(tracks, (std::vector<std::pair<int32_t, int32_t>>{{s->GetId(), c.expected}}));
        EXPECT_TRUE(segmentRequests(posted, COMMAND_UPGRADE_SIGNALS).empty());
        // The best types run in both slots: nothing to change.
        EXPECT_TRUE(trainRequests(posted).empty());
    }
}

TEST_F(TrackUtilGame, AnOverloadedLineGetsTheNewestSignalsThenOneMoreTrackAPassUpToFour)
{
    rateTracks({kBusyRating, kBusyRating, kBusyRating, kBusyRating});
    CTrackSegment* s = line(ann, 1, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetSignalType(), kTimetable);
    ASSERT_EQ(use(s), 110);
    const struct
    {
        int signals; // 0: none
        int tracks;
    } passes[] = {{kBlockSignals, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 0}};
    for (size_t i = 0; i < std::size(passes); ++i)
    {
        SCOPED_TRACE(i);
        pass();
        const std::vector<PostedRequest> posted = TakeRequests();
        const auto signals = segmentRequests(posted, COMMAND_UPGRADE_SIGNALS);
        const auto tracks = segmentRequests(posted, COMMAND_UPGRADE_TRACK);
        auto expected = [&](int value)
        {
            std::vector<std::pair<int32_t, int32_t>> out;
            if (value) out.push_back({s->GetId(), value});
            return out;
        };
        EXPECT_EQ(signals, expected(passes[i].signals));
        EXPECT_EQ(tracks, expected(passes[i].tracks));
        for (const PostedRequest& r : posted)
            EXPECT_EQ(r.player, ann->GetPlayerId());
        // The engine carries the request out.
        if (passes[i].signals) s->SetSignalType(passes[i].signals);
        if (passes[i].tracks) s->SetTrackCount(passes[i].tracks);
    }
    EXPECT_EQ(s->GetTrackCount(), 4);
}

TEST_F(TrackUtilGame, AnUpgradeTheCompanyCannotPayForEndsThePassOnItsSegment)
{
    CTrackSegment* first = line(ann, 1, 1);
    CTrackSegment* busy = line(ann, 3, 1);
    CTrackSegment* last = line(ann, 5, 1);
    ASSERT_TRUE(first && busy && last);
    first->SetTrackCount(2);
    last->SetTrackCount(2);
    // One rating for all three: the middle line carries forty more of each type.
    assign(ann, busy, kFlyer, 40, kPassengers);
    assign(ann, busy, kHauler, 40, kFreight);
    rateTracks({500, 500, 500, 500});
    ASSERT_LT(use(first), 30);
    ASSERT_LT(use(last), 30);
    ASSERT_GT(use(busy), 100);
    const int64_t reduction = first->GetTrackUpgradeCost(1);
    const int64_t signals = busy->GetSignalUpgradeCost(kBlockSignals);
    ASSERT_GT(reduction, 0);
    ASSERT_GT(signals, 0);
    // Enough for the first reduction, not for the signals after it.
    ann->SetCash(reduction + signals - 1 - kCreditLine);

    using Requests = std::vector<std::pair<int32_t, int32_t>>;
    pass();
    std::vector<PostedRequest> posted = TakeRequests();
    EXPECT_EQ(segmentRequests(posted, COMMAND_UPGRADE_TRACK), (Requests{{first->GetId(), 1}}));
    EXPECT_TRUE(segmentRequests(posted, COMMAND_UPGRADE_SIGNALS).empty());
    EXPECT_EQ(segmentRequests(posted, COMMAND_UPGRADE_MANAGER),
              (Requests{{first->GetId(), 1}, {busy->GetId(), 1}}));
    EXPECT_EQ(project->m_iSegmentCursor, busy->GetId());

    // The next pass starts at the busy line with nothing spent; what the signals take leaves too
    // little for the last reduction, which is passed over without ending the pass.
    first->SetTrackCount(1);
    pass();
    posted = TakeRequests();
    EXPECT_EQ(segmentRequests(posted, COMMAND_UPGRADE_SIGNALS), (Requests{{busy->GetId(), kBlockSignals}}));
    EXPECT_TRUE(segmentRequests(posted, COMMAND_UPGRADE_TRACK).empty());
    EXPECT_EQ(segmentRequests(posted, COMMAND_UPGRADE_MANAGER),
              (Requests{{busy->GetId(), 1}, {last->GetId(), 1}}));
    EXPECT_EQ(project->m_iSegmentCursor, 0);

    // With the signals in place the busy line wants a second track, which it cannot pay for either.
    busy->SetSignalType(kBlockSignals);
    ann->SetCash(busy->GetTrackUpgradeCost(2) - 1 - kCreditLine);
    pass();
    posted = TakeRequests();
    EXPECT_TRUE(segmentRequests(posted, COMMAND_UPGRADE_TRACK).empty());
    EXPECT_EQ(project->m_iSegmentCursor, busy->GetId());
}

TEST_F(TrackUtilGame, APassExaminesTenOfTheCompanysFinishedSegmentsAndASweepSellsIdleTypes)
{
    // Twelve segments of Ann's along the rows, with Bob's and an unfinished one of Ann's among them.
    std::vector<CTrackSegment*> own;
    for (int y : {1, 4, 7})
        for (int x : {1, 3, 5, 7})
        {
            own.push_back(line(ann, x, y));
            if (x == 3 && y == 1)
            {
                const std::vector<uint16_t> south = {cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH),
                                                     cell(DIRECTION_SOUTH)};
                ASSERT_NE(lay(bob->GetPlayerId(), 1, 1, south, kSegmentPrebuilt), nullptr);
                ASSERT_NE(lay(ann->GetPlayerId(), 3, 1, south), nullptr);
            }
        }
    ASSERT_EQ(segments().GetCount(), 14);
    // Three Old stand idle; one of two Flyers bought more is idle too, but the others run.
    ASSERT_EQ(ann->BuyOrScrapTrains(true, kOld, 3, true), PLAYER_OK);
    ASSERT_EQ(ann->BuyOrScrapTrains(true, kFlyer, 1, true), PLAYER_OK);
    ASSERT_EQ(ann->GetPoolCount(kOld), 3);

    const int32_t now = gAIGameTime.Get();
    auto managers = [&]()
    {
        int n = 0;
        for (const PostedRequest& r : TakeRequests(COMMAND_UPGRADE_MANAGER))
        {
            EXPECT_EQ(r.player, ann->GetPlayerId());
            ++n;
        }
        return n;
    };
    project->doit();
    EXPECT_EQ(managers(), 10);
    EXPECT_EQ(project->m_iSegmentCursor, own[9]->GetId() + 1);
    EXPECT_TRUE(sales().empty());

    project->doit();
    EXPECT_EQ(managers(), 2);
    EXPECT_EQ(project->m_iSegmentCursor, 0);
    const std::vector<CAIMoveBuyTrain*> sold = sales();
    ASSERT_EQ(sold.size(), 1u);
    EXPECT_EQ(sold[0]->m_iLocoType, kOld);
    EXPECT_EQ(sold[0]->m_iCount, -3);
    EXPECT_EQ(project->m_tNextPass, now + 1);

    // The next sweep waits for the next tick.
    project->doit();
    EXPECT_EQ(managers(), 0);
    gAIGameTime.Get() = now + 1;
    project->doit();
    EXPECT_EQ(managers(), 10);
}

TEST_F(TrackUtilGame, TheLocomotiveStepReplacesTypesByTheBestOrOnASharedLineTheFastest)
{
    const struct
    {
        const char* what;
        int passengers, freight; // the types on Ann's line
        bool phasedOut;          // Old is being phased out
        bool shared;             // Bob's line joins the same cities
        bool overloadedBefore;   // an overloaded line at four tracks comes first in the pass
        std::vector<Trains> expected;
    } cases[] = {
        {"the best types", kFlyer, kHauler, false, false, false, {}},
        {"an empty passenger slot",
         -1,
         kHauler,
         false,
         false,
         false,
         {{COMMAND_ASSIGN_TRAINS, -1, kFlyer, 1, kPassengers, 1}}},
        {"an old type in service", kFlyer, kOld, false, false, false, {}},
        {"an old type phased out",
         kFlyer,
         kOld,
         true,
         false,
         false,
         {{COMMAND_POOL_TRAINS, -1, kOld, 1, kFreight, 0},
          {COMMAND_ASSIGN_TRAINS, -1, kHauler, 1, kFreight, 1}}},
        {"an old type after an upgrade mark",
         kFlyer,
         kOld,
         false,
         false,
         true,
         {{COMMAND_POOL_TRAINS, -1, kOld, 1, kFreight, 0},
          {COMMAND_ASSIGN_TRAINS, -1, kHauler, 1, kFreight, 1}}},
        {"a shared line",
         kFlyer,
         kHauler,
         false,
         true,
         false,
         {{COMMAND_POOL_TRAINS, -1, kHauler, 1, kFreight, 0},
          {COMMAND_ASSIGN_TRAINS, -1, kFlyer, 1, kFreight, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < segments().GetCount(); ++i)
            if (segments().GetSegment(i)) segments().DeleteSegment(i);
        rateTracks({kQuietRating, kQuietRating, kQuietRating, kBusyRating});
        GetGame().GetLocoType(kOld)->m_iState = c.phasedOut ? LOCO_STATE_PHASING_OUT : LOCO_STATE_AVAILABLE;
        CTrackSegment* overloaded = nullptr;
        if (c.overloadedBefore)
        {
            // At four tracks with the newest signals: only the mark is left to give.
            overloaded = line(ann, 1, 4);
            ASSERT_NE(overloaded, nullptr);
            overloaded->SetTrackCount(4);
            overloaded->SetSignalType(kBlockSignals);
            ASSERT_GT(use(overloaded), 100);
        }
        CTrackSegment* s = line(ann, 1, 1, c.passengers, c.freight);
        ASSERT_NE(s, nullptr);
        ASSERT_LE(use(s), 100);
        // Newer signals would come first on a shared line.
        s->SetSignalType(kBlockSignals);
        if (c.shared)
        {
            // Bob's line dips south between the same two cities.
            ASSERT_NE(lay(bob->GetPlayerId(), 1, 1, {cell(DIRECTION_SOUTH_EAST), cell(DIRECTION_NORTH_EAST)},
                          kSegmentPrebuilt),
                      nullptr);
        }
        pass();
        std::vector<Trains> expected = c.expected;
        for (Trains& t : expected)
            t.segment = s->GetId();
        std::vector<Trains> got;
        for (const Trains& t : trainRequests(TakeRequests()))
            if (t.segment == s->GetId()) got.push_back(t);
        EXPECT_EQ(got, expected);
    }
}

} // namespace
