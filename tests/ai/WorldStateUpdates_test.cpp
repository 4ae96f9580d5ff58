// The computer opponents' view of the world kept current from the engine's updates: built on the
// opponents' initialisation (and on the change to a single-player game) with the engine told,
// started by the launch, advanced by the pass, emptied at the end; presence and free room kept
// from the track updates; new cargo links; short payloads and ids out of range; and the shortline
// company left out of every per-company count whatever its id.
#include "tests/ai/WorldStateFixture.h"

#include "ai/CityPair.h"
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "tests/support/CaptureLogger.h"
#include "world/CargoGenerator.h"
#include "world/TrackSegment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using city_test::simpleCity;
using namespace worldstate_test;

namespace
{

constexpr int kConvertedToSinglePlayer = 728;
constexpr int kTrackOwnerChanged = 610;
constexpr int kTrackRemoved = 611;

using UpdatePtr = std::unique_ptr<CPacket>;

class WorldStateUpdates : public WorldStateGame
{
protected:
    void SetUp() override
    {
        WorldStateGame::SetUp();
        m_savedEngineState = GetGame().m_iEngineState.load();
    }
    void TearDown() override
    {
        GetGame().m_iEngineState = m_savedEngineState;
        drainQueues();
        drainRequestsAndActions();
        WorldStateGame::TearDown();
    }

    // The update as the engine posts it: made by the broadcaster, taken from the interface's queue.
    static UpdatePtr posted(const std::function<int(CUpdateBroadcaster&)>& post)
    {
        drainQueues();
        EXPECT_EQ(post(GetApp().GetUpdateBroadcaster()), 1);
        UpdatePtr last;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
            last.reset(p);
        drainQueues();
        EXPECT_NE(last, nullptr);
        return last;
    }
    static UpdatePtr simple(int id)
    {
        return posted([id](CUpdateBroadcaster& u) { return u.PostSimpleUpdate(id, kPlayerNone, 0); });
    }
    static UpdatePtr value(int id, int32_t v)
    {
        return posted([id, v](CUpdateBroadcaster& u)
                      { return u.PostValueUpdate(id, (uint32_t)v, kPlayerNone, 0); });
    }
    // An update with exactly these payload bytes.
    static UpdatePtr raw(int id, const std::vector<uint8_t>& payload)
    {
        const int size = kPacketHeaderSize + (int)payload.size();
        auto* block = new uint8_t[(size_t)size];
        InitPacketHeader(block, size, id, kPlayerNone, 0);
        if (!payload.empty()) std::memcpy(block + kPacketHeaderSize, payload.data(), payload.size());
        return std::make_unique<CPacket>(block);
    }
    void feed(const UpdatePtr& update)
    {
        ASSERT_NE(update, nullptr);
        view.ProcessUpdate(update.get());
    }

    // The requests 5308 waiting, each checked to come from the local player; the queue is emptied.
    static int startupRequests()
    {
        int count = 0;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            if (p->GetType() == kRequestScenarioStartup)
            {
                ++count;
                EXPECT_EQ(p->GetPlayer(), GetGame().GetLocalPlayer());
                EXPECT_EQ(p->GetPayloadSize(), 0);
            }
            delete p;
        }
        return count;
    }

    // AAA, BBB and CCC in a row; Ann and Bob; AAA sends cargo to CCC.
    void threeCities()
    {
        loadPlainMap(12, 6);
        placeCities({simpleCity("AAA", 2, 2), simpleCity("BBB", 5, 2), simpleCity("CCC", 8, 2)});
        cities().ComputeTrackCapacities();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        cargo("AAA", "CCC", 12);
    }
    // The owner's track from AAA to BBB.
    CTrackSegment* trackAToB(int owner)
    {
        const uint16_t east = track_test::cell(DIRECTION_EAST);
        CTrackSegment* s = lay(owner, 2, 2, {east, east, east});
        EXPECT_NE(s, nullptr);
        return s;
    }
    int presence(const char* key, const CPlayer* p) { return state(key)->m_aiPresence[p->GetPlayerId()]; }

    // Every count the updates may change, for comparing before and after.
    std::vector<int> counts()
    {
        std::vector<int> out;
        for (int c = 0; c < view.m_CityStates.getUsedSize(); ++c)
        {
            const CCityState* s = view.GetCityState(c);
            for (int p = 0; p < kMaxPlayers; ++p)
                out.push_back(s->m_aiPresence[p]);
            out.push_back(s->m_iFreeRoom);
        }
        out.push_back(view.m_CityPairs.getCount());
        return out;
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;

private:
    int32_t m_savedEngineState = ENGINE_NO_SESSION;
};

// The opponents' initialisation builds the view and tells the engine once, but only the launch
// starts it; the pass does nothing before. Once started the pass counts the regions and evaluates
// the pairs; the end of the game empties everything, and an end before any start leaves it be.
TEST_F(WorldStateUpdates, BuiltOnInitialisationStartedByTheLaunchEmptiedAtTheEnd)
{
    threeCities();
    drainRequestsAndActions();
    feed(simple(UPDATE_AI_INITIALIZE));
    EXPECT_TRUE(view.IsBuilt());
    EXPECT_EQ(view.m_iInitialised, 0);
    EXPECT_EQ(startupRequests(), 1);
    ASSERT_NE(view.FindCityPair(id("CCC"), id("AAA")), nullptr);

    // Not started: an end of the game keeps the records, the pass does nothing.
    feed(simple(UPDATE_AI_END_GAME));
    ASSERT_TRUE(view.IsBuilt());
    CRegionState* region = view.GetRegion(0);
    ASSERT_NE(region, nullptr);
    region->m_aiPresence[ann->GetPlayerId()] = 9;
    GetGame().m_iGameTime = 130;
    view.doit();
    EXPECT_EQ(region->m_aiPresence[ann->GetPlayerId()], 9);
    EXPECT_EQ(view.FindCityPair(id("AAA"), id("CCC"))->m_iLastEvaluation, 0);

    feed(simple(UPDATE_SIM_LAUNCHED));
    EXPECT_EQ(view.m_iInitialised, 1);
    EXPECT_EQ(startupRequests(), 0);
    view.doit();
    EXPECT_EQ(region->m_aiPresence[ann->GetPlayerId()], 0);
    EXPECT_EQ(region->m_aiReach[ann->GetPlayerId()], 3);
    const CCityPair* pair = view.FindCityPair(id("AAA"), id("CCC"));
    EXPECT_EQ(pair->m_iLastEvaluation, 130);
    EXPECT_EQ(pair->m_iCargoTotal, 12);

    feed(simple(UPDATE_AI_END_GAME));
    EXPECT_EQ(view.m_iInitialised, 0);
    EXPECT_FALSE(view.IsBuilt());
    EXPECT_EQ(view.m_Regions.getUsedSize(), 0);
    EXPECT_EQ(view.m_CityPairs.getCount(), 0);
    EXPECT_EQ(view.FindCityPair(id("AAA"), id("CCC")), nullptr);
    EXPECT_EQ(view.m_pDefaultChat, nullptr);
    view.doit();
    feed(simple(UPDATE_AI_END_GAME));
    EXPECT_EQ(startupRequests(), 0);
}

// The change to a single-player game builds the view only in a running engine and only when the
// view does not serve a game yet; it never starts the view.
struct ConversionCase
{
    const char* name;
    int engineState;
    bool started;
    bool builds;
};

class ConversionToSinglePlayer : public WorldStateUpdates,
                                 public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P(ConversionToSinglePlayer, BuildsTheViewOnlyInARunningGameNotYetServed)
{
    const ConversionCase& c = GetParam();
    threeCities();
    drainRequestsAndActions();
    GetGame().m_iEngineState = c.engineState;
    view.m_iInitialised = c.started ? 1 : 0;
    feed(raw(kConvertedToSinglePlayer, {}));
    EXPECT_EQ(view.IsBuilt(), c.builds);
    EXPECT_EQ(startupRequests(), c.builds ? 1 : 0);
    EXPECT_EQ(view.m_iInitialised, c.started ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(WorldStateUpdates, ConversionToSinglePlayer,
                         ::testing::Values(ConversionCase{"Running", ENGINE_RUNNING, false, true},
                                           ConversionCase{"Initialised", ENGINE_SIM_INITIALISED, false,
                                                          false},
                                           ConversionCase{"Aftermath", ENGINE_AFTERMATH, false, false},
                                           ConversionCase{"AlreadyServing", ENGINE_RUNNING, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// New track, bought right of way and restored segments count at both ends; a segment changing
// hands moves the count; removed track lowers it, below zero with a log line; the free room
// follows every change and an influenced city's is worked out again; a new cargo link makes a pair.
TEST_F(WorldStateUpdates, TrackAndCargoUpdatesKeepTheCountsCurrent)
{
    ScopedCaptureLogger log;
    threeCities();
    city("AAA")->SetAccessLevel(3);
    feed(simple(UPDATE_AI_INITIALIZE));
    CTrackSegment* s = trackAToB(ann->GetPlayerId());
    ASSERT_NE(s, nullptr);
    const int seg = s->GetId();

    // Before the launch new track is not counted.
    feed(value(UPDATE_TRACK_CREATED, seg));
    EXPECT_EQ(presence("AAA", ann), 0);
    feed(simple(UPDATE_SIM_LAUNCHED));
    feed(value(UPDATE_TRACK_CREATED, -1));
    EXPECT_EQ(presence("AAA", ann), 0);
    EXPECT_EQ(state("AAA")->m_iFreeRoom, 3);
    feed(value(UPDATE_TRACK_CREATED, seg));
    EXPECT_EQ(presence("AAA", ann), 1);
    EXPECT_EQ(presence("BBB", ann), 1);
    EXPECT_EQ(presence("CCC", ann), 0);
    EXPECT_EQ(state("AAA")->m_iFreeRoom, 2);

    // The bought right of way names the segment after sixteen bytes of its request.
    std::vector<uint8_t> bought(20, 0);
    PutLE32(bought.data() + 16, (uint32_t)seg);
    feed(raw(UPDATE_TRACK_ROW_PURCHASED, bought));
    EXPECT_EQ(presence("AAA", ann), 2);
    EXPECT_EQ(presence("BBB", ann), 2);

    // Bob takes the segment over, and the segment tells of the change.
    drainQueues();
    s->TransferOwnership(bob->GetPlayerId(), true);
    UpdatePtr changed;
    while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        if (p->GetType() == kTrackOwnerChanged && !changed)
            changed.reset(p);
        else
            delete p;
    drainQueues();
    feed(changed);
    for (const char* key : {"AAA", "BBB"})
    {
        SCOPED_TRACE(key);
        EXPECT_EQ(presence(key, ann), 1);
        EXPECT_EQ(presence(key, bob), 1);
    }
    // Unannounced, the engine's segment goes back to Ann, whose it is in what follows.
    s->TransferOwnership(ann->GetPlayerId(), false);
    drainQueues();

    const auto removed = [&](int owner)
    {
        return posted([&](CUpdateBroadcaster& u)
                      { return u.UpdateTrackRemoved((uint32_t)seg, id("AAA"), id("BBB"), (int16_t)owner); });
    };
    feed(removed(bob->GetPlayerId()));
    EXPECT_EQ(presence("AAA", bob), 0);
    EXPECT_EQ(presence("BBB", bob), 0);
    EXPECT_FALSE(log->contains("RemoveTrack"));
    feed(removed(bob->GetPlayerId()));
    EXPECT_EQ(presence("AAA", bob), -1);
    const std::string line = "CCityState::RemoveTrack(iSeg=" + std::to_string(seg) +
                             ", iPlayer=" + std::to_string(bob->GetPlayerId()) + ") leaves count of -1";
    EXPECT_EQ(log->count(line), 2);

    // The restored segments: every one counts once more for its owner, still Ann in the engine.
    feed(simple(UPDATE_RESTORE_TRACKSEGMENTS));
    EXPECT_EQ(presence("AAA", ann), 2);
    EXPECT_EQ(presence("BBB", ann), 2);
    EXPECT_EQ(presence("CCC", ann), 0);
    EXPECT_EQ(presence("BBB", bob), -1);

    // Influence changed how many companies AAA admits.
    city("AAA")->SetAccessLevel(5);
    feed(value(UPDATE_CITY_INFLUENCED, id("AAA")));
    EXPECT_EQ(state("AAA")->m_iFreeRoom, 5 - city("AAA")->CountPlayersPresent());
    EXPECT_EQ(state("AAA")->m_iFreeRoom, 4);

    ASSERT_EQ(view.FindCityPair(id("BBB"), id("CCC")), nullptr);
    feed(posted([&](CUpdateBroadcaster& u) { return u.UpdateNewCargoGenerator(id("CCC"), id("BBB")); }));
    CCityPair* pair = view.FindCityPair(id("BBB"), id("CCC"));
    ASSERT_NE(pair, nullptr);
    EXPECT_GE(view.GetRegion(0)->m_Cargo.indexOf(pair), 0);
    EXPECT_FALSE(log->contains("ignored"));
}

// A payload too short for what the update carries is logged and changes nothing; an owner or a
// city outside the map's and companies' ids, or an unknown segment, changes no count.
struct BadUpdate
{
    const char* name;
    int id;
    std::vector<uint8_t> payload;
    bool logged;
};

std::vector<uint8_t> bytes(std::initializer_list<std::pair<int, int32_t>> longs,
                           std::initializer_list<std::pair<int, int16_t>> words, int size)
{
    std::vector<uint8_t> out((size_t)size, 0);
    for (const auto& [at, v] : longs)
        PutLE32(out.data() + at, (uint32_t)v);
    for (const auto& [at, v] : words)
        PutLE16(out.data() + at, (uint16_t)v);
    return out;
}

class BadUpdates : public WorldStateUpdates, public ::testing::WithParamInterface<BadUpdate>
{
};

// The case's segment 0 is Ann's from AAA to BBB, cities 0 and 1; ids 0 and 1 are Ann and Bob.
TEST_P(BadUpdates, ChangeNoCount)
{
    const BadUpdate& c = GetParam();
    threeCities();
    ASSERT_EQ(trackAToB(ann->GetPlayerId())->GetId(), 0);
    feed(simple(UPDATE_AI_INITIALIZE));
    feed(simple(UPDATE_SIM_LAUNCHED));
    const std::vector<int> before = counts();
    ScopedCaptureLogger log;
    feed(raw(c.id, c.payload));
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(log->contains("CWorldState::ProcessUpdate: update " + std::to_string(c.id) + " has only " +
                            std::to_string(c.payload.size()) + " bytes, ignored"),
              c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    WorldStateUpdates, BadUpdates,
    ::testing::Values(
        BadUpdate{"CreatedEmpty", UPDATE_TRACK_CREATED, {}, true},
        BadUpdate{"CreatedShort", UPDATE_TRACK_CREATED, {0, 0, 0}, true},
        BadUpdate{"CreatedUnknownSegment", UPDATE_TRACK_CREATED, bytes({{0, 4711}}, {}, 4), false},
        BadUpdate{"BoughtShort", UPDATE_TRACK_ROW_PURCHASED, bytes({}, {}, 19), true},
        BadUpdate{"OwnerChangedShort", kTrackOwnerChanged, bytes({}, {{4, 0}}, 7), true},
        BadUpdate{"OwnersOutOfRange", kTrackOwnerChanged, bytes({}, {{4, -1}, {6, kMaxPlayers}}, 8), false},
        BadUpdate{"OwnersShortlineSlotAndFar", kTrackOwnerChanged,
                  bytes({}, {{4, kShortlineSlot}, {6, 300}}, 8), false},
        BadUpdate{"RemovedShort", kTrackRemoved, bytes({}, {{4, 0}, {6, 1}}, 9), true},
        BadUpdate{"RemovedOwnerOutOfRange", kTrackRemoved, bytes({}, {{4, 0}, {6, 1}, {8, 9}}, 10), false},
        BadUpdate{"RemovedShortlineSlot", kTrackRemoved, bytes({}, {{4, 0}, {6, 1}, {8, kShortlineSlot}}, 10),
                  false},
        BadUpdate{"RemovedCitiesOutOfRange", kTrackRemoved, bytes({}, {{4, 3}, {6, -1}, {8, 1}}, 10), false},
        BadUpdate{"InfluencedShort", UPDATE_CITY_INFLUENCED, {2, 0, 0}, true},
        BadUpdate{"CargoShort", UPDATE_NEW_CARGO_GENERATOR, {1, 0, 2}, true},
        BadUpdate{"CargoCityOutOfRange", UPDATE_NEW_CARGO_GENERATOR, bytes({}, {{0, 1}, {2, 40}}, 4), false}),
    [](const auto& param) { return std::string(param.param.name); });

// The shortline company, here id 2 after two companies, has track at AAA and BBB, its
// headquarters at AAA and most of the traffic between AAA and CCC: no presence, reach,
// headquarters bit, route cost, traffic or rank of the view counts it, and the companies' ranks
// are among themselves.
TEST_F(WorldStateUpdates, TheShortlineCompanyIsNeverCounted)
{
    threeCities();
    CPlayer* shortline = addShortline();
    ASSERT_NE(shortline, nullptr);
    const int sl = shortline->GetPlayerId();
    ASSERT_EQ(sl, 2);
    ASSERT_EQ(GetGame().m_iShortlinePlayer, sl);
    city("AAA")->SetHQ(sl, true);
    city("AAA")->SetAccessLevel(4);
    CTrackSegment* old = trackAToB(sl);
    ASSERT_NE(old, nullptr);
    CCargoGenerator* flow = nullptr;
    for (int i = 0; i < city("AAA")->GetCargoGeneratorCount(1) && !flow; ++i)
        if (city("AAA")->GetCargoGenerator(1, i)->GetDestination() == id("CCC"))
            flow = city("AAA")->GetCargoGenerator(1, i);
    ASSERT_NE(flow, nullptr);
    flow->GetLedger().AddEntry(0, 10, 10);      // Ann
    flow->GetLedger().AddEntry(3 * sl, 90, 10); // the shortline company
    flow->GetLedger().StartPeriod(130);

    feed(simple(UPDATE_AI_INITIALIZE));
    feed(simple(UPDATE_SIM_LAUNCHED));
    EXPECT_EQ(state("AAA")->m_aiPresence[sl], 0);
    EXPECT_EQ(state("BBB")->m_aiPresence[sl], 0);
    EXPECT_EQ(state("AAA")->m_iHQMask, 0u);

    feed(value(UPDATE_TRACK_CREATED, trackAToB(sl)->GetId()));
    feed(raw(kTrackRemoved,
             bytes({}, {{4, (int16_t)id("AAA")}, {6, (int16_t)id("BBB")}, {8, (int16_t)sl}}, 10)));
    EXPECT_EQ(state("AAA")->m_aiPresence[sl], 0);
    // As the segment's change of owner posts it: the new owner first.
    feed(posted(
        [&](CUpdateBroadcaster& u) {
            return u.UpdateTrackOwnerChanged((uint32_t)old->GetId(), (uint16_t)bob->GetPlayerId(),
                                             (uint16_t)sl);
        }));
    EXPECT_EQ(state("AAA")->m_aiPresence[sl], 0);
    EXPECT_EQ(presence("AAA", bob), 1);

    CRegionState* region = view.GetRegion(0);
    GetGame().m_iGameTime = 130;
    view.doit();
    EXPECT_EQ(region->m_aiPresence[sl], 0);
    EXPECT_EQ(region->m_aiReach[sl], 0);
    EXPECT_EQ(region->m_aiPresence[ann->GetPlayerId()], 0);
    EXPECT_GT(region->m_aiReach[ann->GetPlayerId()], 0);

    const CCityPair* pair = view.FindCityPair(id("AAA"), id("CCC"));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_iLastEvaluation, 130);
    EXPECT_EQ(pair->m_aiFirstTraffic[ann->GetPlayerId()], 10);
    EXPECT_EQ(pair->m_aiFirstTraffic[sl], 0);
    EXPECT_EQ(pair->m_aiRouteCost[sl], 0);
    EXPECT_EQ(pair->m_aiRank[sl], -1);
    EXPECT_EQ(pair->m_aiRank[ann->GetPlayerId()], 0);
    EXPECT_EQ(pair->m_aiRank[bob->GetPlayerId()], 1);
}

} // namespace
