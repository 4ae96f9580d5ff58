// The track-building move of a computer company on a small grass map, with the real AI player, the
// real request queue and the engine's own handlers: the ends swapped toward the city the company
// can enter, the pre-check's waiting and giving up, the key from the route's price and the order
// it gives among ready moves, the build posted and answered (accepted for its ends only; refused
// and resubmitted, the third refusal in a row ending it), the end of the running segment, the
// construction-rate wishes of several projects, the stream and the texts.
#include "ai/AIMoveBuildTrack.h"

#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/GameInterface.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "tests/support/ScopedStringTable.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/PathFixture.h"
#include "world/City.h"
#include "world/GhostSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace path_test;
using namespace track_test;
using city_test::simpleCity;

namespace
{

constexpr int kTrackBuildRefused = 154;
constexpr int64_t kCash = 5000000;
// Land per grass tile that makes a straight step cost 124,880 + 120 of labour: two steps to
// 250,000, four to 500,000.
constexpr int32_t kDearLand = 124880;

struct Request
{
    int id;
    int player;
    std::vector<uint8_t> bytes; // the whole message
};

// A (2,4), B (4,4) and D (2,6) are neighbours two steps apart, C (8,4) is four steps east of B;
// F (14,4) lies beyond the sea. Ann is a computer company with her headquarters in A.
class BuildTrackMove : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        std::vector<std::string> rows(10, std::string(20, '.'));
        for (std::string& row : rows)
            row[11] = row[12] = '~';
        loadMap(rows);
        placeCities({simpleCity("AAA", 2, 4), simpleCity("BBB", 4, 4), simpleCity("CCC", 8, 4),
                     simpleCity("DDD", 2, 6), simpleCity("FFF", 14, 4)});
        cities().ComputeTrackCapacities();
        ann = addPlayer("Ann");
        ASSERT_NE(ann, nullptr);
        ann->SetType(PLAYER_KIND_COMPUTER);
        ann->SetCountryAccess(0, true);
        ann->SetCash(kCash);
        ann->SetRailroadNames("Ann Lines", "AL");
        city("AAA")->SetHQ(ann->GetPlayerId(), true);
        for (const char* key : {"AAA", "BBB", "CCC", "DDD"})
            city(key)->SetPopulation(50);
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        ai->m_pPersonality->m_iBuildMult = 1;
        ai->m_pPersonality->m_iRunMult = 0;
        takeRequests();
        drainQueues();
        log->clear();
    }
    void TearDown() override
    {
        ai.reset();
        takeRequests();
        PathGame::TearDown();
    }

    static int16_t id(const char* key) { return (int16_t)GetGame().GetCityIdByName(key); }
    static CCity* city(const char* key) { return GetGame().FindCityByName(key); }

    // A move of Ann's AI registered as its projects make them; null when Init already ended it.
    CAIMoveBuildTrack* admit(const char* from, const char* to)
    {
        return static_cast<CAIMoveBuildTrack*>(
            ai->NewMove<CAIMoveBuildTrack>(nullptr, AI_MOVE_BUILD_TRACK, id(from), id(to)));
    }
    // A move owned by the AI but not registered: the cases that look at one operation.
    std::unique_ptr<CAIMoveBuildTrack> loose(const char* from, const char* to)
    {
        auto move = std::make_unique<CAIMoveBuildTrack>(id(from), id(to));
        move->m_pOwner = ai.get();
        return move;
    }
    // Queues and submits the move as the AI player does; the request it posted.
    Request submit(CAIMoveBuildTrack* move)
    {
        EXPECT_TRUE(ai->QueueMove(move));
        ai->StartMove();
        EXPECT_EQ(ai->m_pCurrentMove, move);
        std::vector<Request> posted = takeRequests();
        EXPECT_EQ(posted.size(), 1u);
        return posted.empty() ? Request{} : posted[0];
    }

    static std::vector<Request> takeRequests()
    {
        std::vector<Request> out;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            std::unique_ptr<CPacket> owned(p);
            out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                           std::vector<uint8_t>(p->GetBlock(), p->GetBlock() + p->GetSize())});
        }
        return out;
    }
    // Runs the request through the engine's handler, as the game step does; the updates it posted.
    static std::vector<std::unique_ptr<CPacket>> execute(const Request& request)
    {
        auto* block = new uint8_t[request.bytes.size()];
        std::memcpy(block, request.bytes.data(), request.bytes.size());
        EngineHandler handler = Engine_GetHandler(request.id);
        EXPECT_NE(handler, nullptr);
        if (handler)
            handler(new CPacket(block));
        else
            delete[] block;
        return updates();
    }
    static std::vector<std::unique_ptr<CPacket>> updates()
    {
        std::vector<std::unique_ptr<CPacket>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
            out.emplace_back(p);
        drainQueues();
        return out;
    }
    // The one update of the type that the engine's own builder posts.
    static std::unique_ptr<CPacket> posted(int type)
    {
        std::vector<std::unique_ptr<CPacket>> all = updates();
        for (auto& p : all)
            if (p->GetType() == type) return std::move(p);
        ADD_FAILURE() << "no update " << type;
        return nullptr;
    }
    // Ann's build between the cities as the query front posts it, executed: the 151 that answers.
    std::unique_ptr<CPacket> buildByHand(const char* from, const char* to)
    {
        CGhostSegment route;
        EXPECT_EQ(route.BuildBetweenCities(id(from), id(to), ann->GetPlayerId()), 0);
        EXPECT_EQ(CGameInterface::BuildTrack(route, ann->GetPlayerId(), "by hand"), 1);
        std::vector<Request> requests = takeRequests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty()) return nullptr;
        for (auto& p : execute(requests[0]))
            if (p->GetType() == UPDATE_TRACK_ROW_PURCHASED) return std::move(p);
        ADD_FAILURE() << "not built";
        return nullptr;
    }
    int linesWith(const std::string& fragment) { return log->count(fragment); }

    CPlayer* ann = nullptr;
    std::unique_ptr<CAIPlayer> ai;
};

// ---- readiness ----

TEST_F(BuildTrackMove, BuildingStartsFromTheEndTheCompanyCanEnter)
{
    const struct
    {
        const char* headquarters; // besides none
        int state;
        const char* text;
    } cases[] = {
        {"AAA", MOVE_READY, "+BldTrk AAA BBB"},
        {"BBB", MOVE_READY, "+BldTrk BBB AAA"},
        {nullptr, MOVE_NEW, "!BldTrk AAA BBB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        city("AAA")->SetHQ(ann->GetPlayerId(), false);
        city("BBB")->SetHQ(ann->GetPlayerId(), false);
        if (c.headquarters) city(c.headquarters)->SetHQ(ann->GetPlayerId(), true);
        std::unique_ptr<CAIMoveBuildTrack> move = loose("AAA", "BBB");
        move->doit();
        EXPECT_EQ(move->GetState(), c.state);
        EXPECT_EQ(move->GetText(' '), c.text);
    }
}

TEST_F(BuildTrackMove, TooManySegmentsUnderConstructionWaitsOtherRefusalsEndTheMove)
{
    CAIMoveBuildTrack* move = admit("AAA", "BBB");
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(move->GetState(), MOVE_READY);

    // Surveys from A that have not got anywhere yet fill the company's quota.
    for (int i = 0; i < kMaxSegmentsUnderConstruction; ++i)
        ASSERT_NE(lay(ann->GetPlayerId(), 2, 4, {cell(DIRECTION_SOUTH)}), nullptr);
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_NEW);
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_NEW);
    for (int i = 0; i < kMaxSegmentsUnderConstruction; ++i)
        segments().DeleteSegment(i);
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_READY);

    // A segment of the company between the two already, and cities that are not neighbours.
    ASSERT_NE(lay(ann->GetPlayerId(), 2, 4, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}), nullptr);
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_DONE);
    std::unique_ptr<CAIMoveBuildTrack> far = loose("AAA", "CCC");
    far->doit();
    EXPECT_EQ(far->GetState(), MOVE_DONE);
}

// ---- pricing and order ----

TEST_F(BuildTrackMove, TheKeyIsAThousandOverTheRoutesPrice)
{
    terrain[TERRAIN_TYPE_GRASS].iCostToBuyROWPerTile = kDearLand;
    CAIMoveBuildTrack* cheap = admit("AAA", "DDD");
    ASSERT_NE(cheap, nullptr);
    EXPECT_EQ(cheap->m_Resources[AI_RES_CASH], 250000);
    EXPECT_FLOAT_EQ(cheap->GetKey(), 0.004f);
    // What the move needs now is the land; the labour is paid as the track is laid.
    EXPECT_EQ(cheap->GetResources()[AI_RES_CASH], 2 * kDearLand);
    EXPECT_EQ(cheap->m_Outlay[AI_RES_CASH], 2 * kDearLand);
    EXPECT_STREQ(cheap->getName(), "!BldTrk AAA DDD");
    EXPECT_EQ(cheap->GetState(), MOVE_READY);

    city("BBB")->SetHQ(ann->GetPlayerId(), true);
    CAIMoveBuildTrack* dear = admit("BBB", "CCC");
    ASSERT_NE(dear, nullptr);
    EXPECT_EQ(dear->m_Resources[AI_RES_CASH], 500000);
    EXPECT_FLOAT_EQ(dear->GetKey(), 0.002f);
    ASSERT_EQ(dear->GetState(), MOVE_READY);

    // Both start where the company is connected: the cheaper first.
    EXPECT_EQ(cheap->compare(dear, kAIMoveOrderPriority), -1);
    EXPECT_EQ(dear->compare(cheap, kAIMoveOrderPriority), 1);

    // B held only by a survey from A that has not arrived: the dear move reaches out and goes first.
    city("BBB")->SetHQ(ann->GetPlayerId(), false);
    ASSERT_NE(lay(ann->GetPlayerId(), 2, 4, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}), nullptr);
    ASSERT_FALSE(city("BBB")->IsConnectedForPlayer(ann->GetPlayerId()));
    ASSERT_TRUE(city("BBB")->CheckPlayerAccess(ann->GetPlayerId(), nullptr, false));
    EXPECT_EQ(cheap->compare(dear, kAIMoveOrderPriority), 1);
    EXPECT_EQ(dear->compare(cheap, kAIMoveOrderPriority), -1);

    // Not both ready: the base order (state first).
    dear->SetState(MOVE_NEW);
    EXPECT_EQ(cheap->compare(dear, kAIMoveOrderPriority), -1);
    dear->SetState(MOVE_READY);
    // A from-city that no longer exists.
    dear->m_iFromCity = 99;
    EXPECT_EQ(cheap->compare(dear, kAIMoveOrderPriority), 0);
}

TEST_F(BuildTrackMove, AFreeRouteGetsTheLargestKey)
{
    for (int t = 0; t < kTerrainRecordCount; ++t)
    {
        terrain[t].iCostToBuyROWPerTile = 0;
        terrain[t].iWUToBuildTrackPerTile = 0;
    }
    std::unique_ptr<CAIMoveBuildTrack> move = loose("AAA", "BBB");
    EXPECT_EQ(move->Init(), 0);
    EXPECT_EQ(move->m_Resources[AI_RES_CASH], 0);
    EXPECT_EQ(move->GetKey(), 1000.0f);
}

TEST_F(BuildTrackMove, InitGivesUpOrEndsWithoutARoute)
{
    // No owner, an end missing, a city that does not exist: nothing changes.
    std::unique_ptr<CAIMoveBuildTrack> cases[] = {
        std::make_unique<CAIMoveBuildTrack>(id("AAA"), id("BBB")),
        loose("AAA", "BBB"),
        loose("AAA", "BBB"),
    };
    cases[1]->m_iToCity = -1;
    cases[2]->m_iFromCity = 99;
    for (auto& move : cases)
    {
        EXPECT_EQ(move->Init(), 0);
        EXPECT_EQ(move->GetState(), MOVE_NEW);
        EXPECT_EQ(move->GetKey(), 0.0f);
        EXPECT_EQ(move->m_Resources[AI_RES_CASH], 0);
        EXPECT_FALSE(move->hasName());
    }

    // Beyond the sea: done at once, and the AI player lets it go.
    std::unique_ptr<CAIMoveBuildTrack> sea = loose("BBB", "FFF");
    EXPECT_EQ(sea->Init(), 0);
    EXPECT_EQ(sea->GetState(), MOVE_DONE);
    EXPECT_EQ(admit("BBB", "FFF"), nullptr);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 0);
}

TEST_F(BuildTrackMove, TheFactoryMakesAnEmptyNewMove)
{
    std::unique_ptr<CAIMove> made(CAIMove::Create(AI_MOVE_BUILD_TRACK));
    auto* move = dynamic_cast<CAIMoveBuildTrack*>(made.get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->m_iFromCity, -1);
    EXPECT_EQ(move->m_iToCity, -1);
    EXPECT_EQ(move->m_iSegment, -1);
    EXPECT_EQ(move->m_iBonus, 0);
    EXPECT_EQ(move->GetState(), MOVE_NEW);
    EXPECT_EQ(move->GetType(), AI_MOVE_BUILD_TRACK);
    EXPECT_STREQ(move->GetTypeName(), "BuildTrack");
    EXPECT_EQ(move->GetText(' '), "");
}

TEST_F(BuildTrackMove, BothDirectionsAreOneMove)
{
    CAIMoveBuildTrack* first = admit("AAA", "BBB");
    ASSERT_NE(first, nullptr);
    city("BBB")->SetHQ(ann->GetPlayerId(), true);
    EXPECT_EQ(admit("BBB", "AAA"), first);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 1);
    std::unique_ptr<CAIMoveBuildTrack> other = loose("AAA", "DDD");
    EXPECT_NE(first->compare(other.get(), kAIMoveOrderKind), 0);
    EXPECT_EQ(first->compare(other.get(), kAIMoveOrderKind), -other->compare(first, kAIMoveOrderKind));
}

// ---- the build and the engine's answer ----

TEST_F(BuildTrackMove, TheAcceptedBuildRunsOnlyWhenItsEndsAreInOrder)
{
    city("BBB")->SetHQ(ann->GetPlayerId(), true);
    auto* project = new CTestAIProject(PJ_TRACK_UTIL, "Regional dominance");
    project->m_pAI = ai.get();
    ai->m_Projects.add(project);
    auto* move = static_cast<CAIMoveBuildTrack*>(
        ai->NewMove<CAIMoveBuildTrack>(project, AI_MOVE_BUILD_TRACK, id("AAA"), id("BBB")));
    ASSERT_NE(move, nullptr);
    const Request request = submit(move);
    EXPECT_EQ(request.id, COMMAND_BUILD_TRACK);
    EXPECT_EQ(request.player, ann->GetPlayerId());
    EXPECT_EQ(move->GetState(), MOVE_WAITING);
    EXPECT_EQ(
        linesWith("Sending BuildTrack from AAA_city to BBB_city for " + std::to_string(ann->GetPlayerId())),
        1);

    // Ann's own build from B to A answers with ends (B, A): not this move's.
    std::unique_ptr<CPacket> reversed = buildByHand("BBB", "AAA");
    ASSERT_NE(reversed, nullptr);
    ai->ProcessUpdate(reversed.get());
    EXPECT_EQ(move->GetState(), MOVE_WAITING);
    EXPECT_EQ(move->m_iSegment, -1);
    EXPECT_EQ(ai->m_pCurrentMove, move);
    segments().DeleteAll();

    std::vector<std::unique_ptr<CPacket>> answers = execute(request);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0]->GetType(), UPDATE_TRACK_ROW_PURCHASED);
    const int32_t built = (int32_t)GetLE32(answers[0]->GetPayload() + 16);
    ASSERT_NE(segments().GetSegment(built), nullptr);
    EXPECT_EQ(segments().GetSegment(built)->m_strNote, "Regional dominance");
    ai->ProcessUpdate(answers[0].get());
    EXPECT_EQ(move->GetState(), MOVE_RUNNING);
    EXPECT_EQ(move->GetSegmentId(), built);
    EXPECT_EQ(ai->m_pCurrentMove, nullptr);
    EXPECT_NE(ai->m_RunningMoves.findNode(move), nullptr);
}

TEST_F(BuildTrackMove, RefusalsOfRouteOrCashResubmitUntilTheThirdInARow)
{
    // The errors the engine answers with, one after the other; the last one ends the move.
    const std::vector<int> cases[] = {
        {TRACK_BUILD_NOT_NEIGHBOURS},
        {TRACK_BUILD_DUPLICATE},
        {TRACK_BUILD_NO_ROUTE, TRACK_BUILD_NOT_NEIGHBOURS},
        {TRACK_BUILD_CANT_AFFORD, TRACK_BUILD_CANT_AFFORD, TRACK_BUILD_CANT_AFFORD},
        {TRACK_BUILD_NO_ROUTE, TRACK_BUILD_CANT_AFFORD, TRACK_BUILD_NO_ROUTE},
    };
    const std::string failed = "Engine Failed to confirm build for player " +
                               std::to_string(ann->GetPlayerId()) + " from AAA_city to BBB_city error:(";
    CUpdateBroadcaster& engine = GetApp().GetUpdateBroadcaster();
    for (const std::vector<int>& errors : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(errors));
        CAIMoveBuildTrack* move = admit("AAA", "BBB");
        ASSERT_NE(move, nullptr);
        submit(move);
        log->clear();
        for (size_t i = 0; i < errors.size(); ++i)
        {
            ASSERT_EQ(engine.UpdateTrackBuildFailed(ann->GetPlayerId(), (uint32_t)errors[i],
                                                    (uint16_t)id("AAA"), (uint16_t)id("BBB")),
                      1);
            std::unique_ptr<CPacket> refusal = posted(kTrackBuildRefused);
            ASSERT_NE(refusal, nullptr);
            ai->ProcessUpdate(refusal.get());
            const std::vector<Request> again = takeRequests();
            if (i + 1 < errors.size())
            {
                // Submitted again at once, and waiting for the answer.
                EXPECT_EQ(ai->m_pCurrentMove, move);
                EXPECT_EQ(move->GetState(), MOVE_WAITING);
                ASSERT_EQ(again.size(), 1u);
                EXPECT_EQ(again[0].id, COMMAND_BUILD_TRACK);
            }
            else
            {
                EXPECT_EQ(ai->m_pCurrentMove, nullptr);
                EXPECT_EQ(ai->m_AllMoves.getCount(), 0);
                EXPECT_TRUE(again.empty());
            }
        }
        EXPECT_EQ(linesWith(failed), (int)errors.size());
        for (int error : errors)
            EXPECT_EQ(linesWith(failed + std::to_string(error) + ")..."),
                      (int)std::count(errors.begin(), errors.end(), error));
        EXPECT_EQ(linesWith("resubmitting"), (int)errors.size() - 1);
        EXPECT_EQ(linesWith("abandoning"), 1);
    }
}

TEST_F(BuildTrackMove, ASubmitThatCannotBePostedFails)
{
    CAIMoveBuildTrack* move = admit("AAA", "BBB");
    ASSERT_NE(move, nullptr);
    move->SetState(MOVE_WAITING);

    // The pre-check refuses: a segment between the two exists already.
    CTrackSegment* existing = lay(ann->GetPlayerId(), 2, 4, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)});
    ASSERT_NE(existing, nullptr);
    EXPECT_FALSE(move->Submit());
    EXPECT_EQ(move->GetState(), MOVE_FAILED);
    segments().DeleteSegment(existing->GetId());

    // Reasons too long for one message: nothing is posted, so nothing will answer.
    move->SetState(MOVE_WAITING);
    move->m_sReasons.assign(70000, 'r');
    EXPECT_FALSE(move->Submit());
    EXPECT_EQ(move->GetState(), MOVE_FAILED);
    EXPECT_TRUE(takeRequests().empty());

    move->m_sReasons = "short";
    move->SetState(MOVE_WAITING);
    EXPECT_TRUE(move->Submit());
    EXPECT_EQ(move->GetState(), MOVE_WAITING);
    EXPECT_EQ(takeRequests().size(), 1u);
}

// ---- the running segment ----

class RunningBuild : public BuildTrackMove
{
protected:
    void SetUp() override
    {
        BuildTrackMove::SetUp();
        move = admit("AAA", "BBB");
        ASSERT_NE(move, nullptr);
        std::vector<std::unique_ptr<CPacket>> answers = execute(submit(move));
        ASSERT_EQ(answers.size(), 1u);
        ai->ProcessUpdate(answers[0].get());
        ASSERT_EQ(move->GetState(), MOVE_RUNNING);
        segment = segments().GetSegment(move->GetSegmentId());
        ASSERT_NE(segment, nullptr);
        ASSERT_TRUE(segment->IsUnderConstruction());
        log->clear();
    }

    CAIMoveBuildTrack* move = nullptr;
    CTrackSegment* segment = nullptr;
};

TEST_F(RunningBuild, ItsSegmentCompletedChangingOwnerOrRemovedEndsIt)
{
    CUpdateBroadcaster& engine = GetApp().GetUpdateBroadcaster();
    const uint32_t mine = (uint32_t)move->GetSegmentId(), other = mine + 1;
    const uint16_t a = (uint16_t)id("AAA"), b = (uint16_t)id("BBB");
    const int player = ann->GetPlayerId();
    const struct
    {
        const char* name;
        int type;
        std::function<int(uint32_t)> post;
    } cases[] = {
        {"complete", UPDATE_TRACK_COMPLETE,
         [&](uint32_t s) { return engine.UpdateTrackComplete(s, player); }},
        {"owner", 610, [&](uint32_t s) { return engine.UpdateTrackOwnerChanged(s, a, b); }},
        {"removed", 611, [&](uint32_t s) { return engine.UpdateTrackRemoved(s, a, b, (int16_t)player); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        move->SetState(MOVE_RUNNING);
        ASSERT_EQ(engine.UpdateTrackWorkProgress(mine, player, 0, 10), 1);
        std::unique_ptr<CPacket> progress = posted(UPDATE_TRACK_WORK_PROGRESS);
        EXPECT_FALSE(move->HandleUpdate(progress.get()));
        ASSERT_EQ(c.post(other), 1);
        std::unique_ptr<CPacket> elsewhere = posted(c.type);
        EXPECT_FALSE(move->HandleUpdate(elsewhere.get()));
        EXPECT_EQ(move->GetState(), MOVE_RUNNING);
        ASSERT_EQ(c.post(mine), 1);
        std::unique_ptr<CPacket> update = posted(c.type);
        EXPECT_FALSE(move->HandleUpdate(update.get()));
        EXPECT_EQ(move->GetState(), MOVE_DONE);
    }

    // Through the AI player the ended move leaves the running list.
    move->SetState(MOVE_RUNNING);
    ASSERT_EQ(engine.UpdateTrackComplete(mine, player), 1);
    std::unique_ptr<CPacket> complete = posted(UPDATE_TRACK_COMPLETE);
    ai->ProcessUpdate(complete.get());
    EXPECT_EQ(ai->m_RunningMoves.getCount(), 0);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 0);
}

TEST_F(RunningBuild, AShortPayloadChangesNothing)
{
    const int size = kPacketHeaderSize + 2;
    for (int type : {(int)UPDATE_TRACK_COMPLETE, 611})
    {
        auto* block = new uint8_t[size]();
        InitPacketHeader(block, size, type, ann->GetPlayerId(), 0);
        CPacket update(block);
        EXPECT_FALSE(move->HandleUpdate(&update));
        EXPECT_EQ(move->GetState(), MOVE_RUNNING);
    }
    EXPECT_EQ(linesWith("payload of 2 bytes is too short"), 2);
}

TEST_F(RunningBuild, ALostSegmentEndsItOnTheNextPass)
{
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_RUNNING);
    segments().DeleteSegment(move->GetSegmentId());
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_DONE);
    EXPECT_EQ(linesWith("Running move lost its segment: -BldTrk\nAAA BBB"), 0);
    EXPECT_EQ(linesWith("Running move lost its segment: &BldTrk\nAAA BBB"), 1);
}

TEST_F(RunningBuild, TheRateIsTheLargestWishOfItsProjects)
{
    const int32_t mine = move->GetSegmentId();
    auto wish = [&](int rate, int requester)
    {
        ai->SetConstructionRate(mine, rate, requester);
        std::vector<int32_t> rates;
        for (const Request& r : takeRequests())
        {
            EXPECT_EQ(r.id, COMMAND_TRACK_SET_RATE);
            EXPECT_EQ(r.player, ann->GetPlayerId());
            EXPECT_EQ((int32_t)GetLE32(r.bytes.data() + kPacketHeaderSize), mine);
            rates.push_back((int32_t)GetLE32(r.bytes.data() + kPacketHeaderSize + 4));
            execute(r);
        }
        return rates;
    };
    segment->SetConstructionRate(0);
    EXPECT_EQ(wish(1, 11), std::vector<int32_t>{1});
    EXPECT_EQ(segment->GetConstructionRate(), 1);
    EXPECT_EQ(wish(2, 22), std::vector<int32_t>{2});
    // The second project lowers its wish: the first one's still holds.
    EXPECT_EQ(wish(0, 22), std::vector<int32_t>{1});
    EXPECT_EQ(segment->GetConstructionRate(), 1);
    // Nothing to change, nothing asked.
    EXPECT_TRUE(wish(1, 11).empty());
    EXPECT_EQ(move->m_RateRequests.getCount(), 2);
    // The builder keeps the rate within what the engine takes.
    EXPECT_EQ(wish(9, 33), std::vector<int32_t>{2});
}

// ---- stream and texts ----

TEST_F(BuildTrackMove, TheStreamKeepsCitiesSegmentAndBonus)
{
    for (bool typed : {true, false})
        for (int32_t segmentId : {-1, 70000})
        {
            SCOPED_TRACE(std::to_string(segmentId) + (typed ? " typed" : " untyped"));
            CAIMoveBuildTrack move(id("BBB"), id("CCC"));
            move.m_iSegment = segmentId;
            move.m_iBonus = 1234567;
            move.m_Outlay[AI_RES_CASH] = 999;
            move.m_fKey = 0.5f;
            move.SetState(MOVE_READY);
            Packet out;
            out.setTyped(typed);
            move.write(out);
            // After the common fields: from and to as words, segment and bonus as longs.
            Packet base;
            base.setTyped(typed);
            move.CAIMove::write(base);
            const int common = base.getUsedSize();
            ASSERT_EQ(out.getUsedSize(), common + (typed ? 3 + 3 + 5 + 5 : 2 + 2 + 4 + 4));
            if (typed)
            {
                const uint8_t* bytes = out.getBytes() + common;
                EXPECT_EQ(std::string({(char)bytes[0], (char)bytes[3], (char)bytes[6], (char)bytes[11]}),
                          "ddee");
            }

            Packet in(out.getBytes(), out.getUsedSize());
            std::unique_ptr<CAIMove> back(CAIMove::CreateFromPacket(in, 0));
            ASSERT_NE(back, nullptr);
            EXPECT_FALSE(in.hasError());
            EXPECT_EQ(in.getGetIndex(), out.getUsedSize());
            auto* read = dynamic_cast<CAIMoveBuildTrack*>(back.get());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->m_iFromCity, id("BBB"));
            EXPECT_EQ(read->m_iToCity, id("CCC"));
            EXPECT_EQ(read->m_iSegment, segmentId);
            EXPECT_EQ(read->m_iBonus, 1234567);
            EXPECT_EQ(read->GetResources()[AI_RES_CASH], 0);
            EXPECT_EQ(read->GetState(), MOVE_READY);
            EXPECT_EQ(read->GetKey(), 0.5f);
            EXPECT_TRUE(read->IsDisplayCopy());
        }
}

TEST_F(BuildTrackMove, TextsNameTheCitiesAndTheBonus)
{
    ScopedStringTable texts(std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/strings.tbl");
    CAIMoveBuildTrack move(id("AAA"), id("BBB"));
    move.m_Resources[AI_RES_CASH] = 250000;
    move.m_iBonus = 5000;
    EXPECT_EQ(move.GetText('\n'), "!BldTrk\nAAA BBB");
    EXPECT_EQ(move.GetResourcesText(' '), "$250,000 D0M0P0G0L0 Bonus=$5,000");
    move.SetState(MOVE_FAILED);
    EXPECT_EQ(move.GetText(' '), "?BldTrk AAA BBB");

    move.dump();
    EXPECT_EQ(linesWith("Type: BuildTrack, Key: 0.000"), 1);
    EXPECT_EQ(linesWith("\t\tFrom AAA_city(" + std::to_string(id("AAA")) + ") to BBB_city(" +
                        std::to_string(id("BBB")) + ")"),
              1);

    move.m_iToCity = 99;
    EXPECT_EQ(move.GetText(' '), "");
    log->clear();
    move.dump();
    EXPECT_EQ(linesWith("From"), 0);
}

} // namespace
