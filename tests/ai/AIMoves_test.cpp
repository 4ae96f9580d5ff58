// The locomotive, upgrade, shortline-purchase and influence moves of a computer company, with the
// real AI player, the real request queue and, where the engine answers, its own handlers: the
// price of the locomotives still missing and the congestion that stops an assignment; identities
// and the order of pooling before assigning; an upgrade whose target is already there; the cards
// an influence play collects and the checks of its target; the commitment of a shortline offer's
// cash, given back once however the offer ends, and the line said when a rival bids; every kind's
// stream and text.
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIMoveUpgradeTrack.h"

#include "ai/AIChat.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"
#include "tests/ai/ComputerCompanyFixture.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/engine/InfluenceFixture.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// The update id of the refusal row in the influence cases, where it turns a waiting play into a
// failed one.
constexpr int kInfluenceRefused = 3323;

// Returns the bits unsigned, so the callers cast to int32_t to compare ids and counts. The four
// bytes from the offset must lie within the payload, as nothing is checked here.
uint32_t le32(const std::vector<uint8_t>& bytes, int offset)
{
    return GetLE32(bytes.data() + offset);
}

// The small map of the shortline tests (AAA, BBB, the shortline company's line between them) with
// two locomotive types and Dan, a computer company made after the table, with his own segment
// between the same cities and an AI player.
class MovesGame : public ComputerCompanyGame
{
protected:
    // The base has to be set up first, as the log configured here comes from it. Both AI
    // categories are opened at the info level so that the cases can count the lines the moves
    // write.
    void SetUp() override
    {
        ComputerCompanyGame::SetUp();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
    }

    // Goes through the AI player, so the move returned may be an equal one that was registered
    // earlier and not one made from these arguments. The arguments are deduced as they are passed,
    // which is why the callers cast counts and types to int16_t themselves.
    template <class Kind, class... Args> Kind* admit(int type, Args... args)
    {
        return static_cast<Kind*>(ai->NewMove<Kind>(nullptr, type, args...));
    }
    // A move owned by the AI but not registered, for the cases that look at one operation.
    template <class Kind, class... Args> std::unique_ptr<Kind> loose(Args... args)
    {
        // Nothing here calls Init, so a case that needs the price or the checked state calls it
        // first. The pointer owns the move, and letting go of it ends the move without the AI
        // player taking part.
        auto move = std::make_unique<Kind>(args...);
        move->m_pOwner = ai.get();
        return move;
    }
    static int64_t price(int type) { return GetGame().GetLocoType(type)->GetPurchasePrice(); }

    // An acquire-result update with the list of one offer for the segment by the player. Every
    // request waiting in the queue is taken.
    static std::unique_ptr<CPacket> acquireResult(int32_t segment, const CPlayer* last, int32_t result)
    {
        // The bytes come from a real offer list written by its own Write, so the moves read the
        // layout the game produces. The update itself is addressed to kPlayerNone; whose offer it
        // was can be told only from the player inside the list.
        auto* offer = new CShortlineOffer;
        offer->Setup(segment, last->GetPlayerId(), 50, false, false);
        CShortlineOfferList list(offer);
        list.SetResult(result);
        EXPECT_EQ(list.GetLastOfferPlayer(), last->GetPlayerId());
        Packet packet(1024);
        list.Write(packet);
        // Made here, the list answers itself as the shortline company's response: not the AI's.
        EXPECT_GE(TakeRequests(COMMAND_ACQUIRE_SEGMENT_RESPONSE).size(), 1u);
        return MakeUpdate(UPDATE_ACQUIRE_RESULT, kPlayerNone,
                          std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize()));
    }
};

TEST_F(MovesGame, AnAssignmentPaysOnlyForTheLocomotivesTheCompanyLacks)
{
    constexpr int kAlpha = 0;
    ASSERT_EQ(dan->BuyOrScrapTrains(true, kAlpha, 1, true), 0);
    ASSERT_GT(price(kAlpha), 0);
    // The price covers only what is missing: 3 wanted with 1 owned costs two locomotives, 3 wanted
    // with 5 owned costs nothing. Pooling costs nothing and has the higher key, 100 against 50. An
    // unknown type makes Init report a missing target, yet key and state are already set.
    const struct
    {
        int16_t type;
        int16_t count;
        int owned; // of the type, in all
        int init;
        int64_t cash;
        float key;
    } cases[] = {
        {kAlpha, 3, 1, 0, 2 * price(kAlpha), 50.0f},
        {kAlpha, 3, 5, 0, 0, 50.0f},
        {kAlpha, 1, 5, 0, 0, 50.0f},
        {kAlpha, -2, 5, 0, 0, 100.0f},
        {kAlpha, 0, 1, 0, 0, 100.0f},
        {7, 3, 1, kAIMoveTargetGone, 0, 50.0f},
        {-1, 3, 1, kAIMoveTargetGone, 0, 50.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " x " + std::to_string(c.count) + ", owned " +
                     std::to_string(c.owned));
        // Locomotives are only ever added, so the owned column is a lower bound and the order of
        // the rows matters. The row that needs exactly 1 must come before those that need 5; later
        // rows run with 5 whatever they say.
        const int have = dan->GetOwnedCount(kAlpha);
        if (have < c.owned) ASSERT_EQ(dan->BuyOrScrapTrains(true, kAlpha, c.owned - have, true), 0);
        auto move = loose<CAIMoveAssignTrain>(c.type, c.count, (uint16_t)1, own->GetId());
        EXPECT_EQ(move->Init(), c.init);
        EXPECT_EQ(move->m_Resources[AI_RES_CASH], c.cash);
        EXPECT_EQ(move->GetKey(), c.key);
        EXPECT_EQ(move->GetState(), MOVE_READY);
    }
    // Without an owner there is no company to count for.
    CAIMoveAssignTrain ownerless(kAlpha, 3, 1, own->GetId());
    EXPECT_EQ(ownerless.Init(), kAIMoveTargetGone);
}

TEST_F(MovesGame, AssignOrPoolMovesAreOnePerSegmentServiceAndDirection)
{
    const int32_t seg = own->GetId(), other = line->GetId();
    const struct
    {
        const char* what;
        CAIMoveAssignTrain a, b;
        bool same;
    } cases[] = {
        {"two types, one segment and service", {0, 3, 1, seg}, {1, 5, 1, seg}, true},
        {"assign against pool", {0, 3, 1, seg}, {0, -3, 1, seg}, false},
        {"pool of 0 and pool of 2", {0, 0, 1, seg}, {1, -2, 1, seg}, true},
        {"services", {0, 3, 0, seg}, {0, 3, 1, seg}, false},
        {"segments", {0, 3, 1, seg}, {0, 3, 1, other}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.compare(&c.b, kAIMoveOrderKind) == 0, c.same);
        // Swapping the sides must flip the sign, or a sorted index could find a move from one side
        // and miss it from the other.
        EXPECT_EQ(c.a.compare(&c.b, kAIMoveOrderKind), -c.b.compare(&c.a, kAIMoveOrderKind));
    }
    // Pooling orders before assigning on the same segment and service.
    EXPECT_LT(cases[1].b.compare(&cases[1].a, kAIMoveOrderKind), 0);

    // Through the AI player: an equal assignment is the registered one; buy moves never merge.
    auto* first = admit<CAIMoveAssignTrain>(AI_MOVE_ASSIGN_TRAIN, (int16_t)0, (int16_t)1, (uint16_t)1, seg);
    ASSERT_NE(first, nullptr);
    // Type and count differ from the first move, but segment, service and direction agree, so the
    // AI player hands back the one it has.
    EXPECT_EQ(admit<CAIMoveAssignTrain>(AI_MOVE_ASSIGN_TRAIN, (int16_t)1, (int16_t)4, (uint16_t)1, seg),
              first);
    auto* buy = admit<CAIMoveBuyTrain>(AI_MOVE_BUY_TRAIN, (int16_t)0, (int16_t)2);
    auto* again = admit<CAIMoveBuyTrain>(AI_MOVE_BUY_TRAIN, (int16_t)0, (int16_t)2);
    ASSERT_TRUE(buy && again);
    EXPECT_NE(buy, again);
    EXPECT_NE(buy->compare(again, kAIMoveOrderKind), 0);
}

TEST_F(MovesGame, APoolingMoveGoesFirstAndPostsThePoolOfItsNegatedCount)
{
    auto* assign =
        admit<CAIMoveAssignTrain>(AI_MOVE_ASSIGN_TRAIN, (int16_t)0, (int16_t)2, (uint16_t)1, own->GetId());
    auto* pool =
        admit<CAIMoveAssignTrain>(AI_MOVE_ASSIGN_TRAIN, (int16_t)1, (int16_t)-2, (uint16_t)1, own->GetId());
    ASSERT_TRUE(assign && pool);
    ASSERT_NE(assign, pool);
    // Equal states leave the decision to the keys, and the higher key of pooling puts it in front.
    ASSERT_EQ(assign->GetState(), pool->GetState());
    EXPECT_LT(pool->compare(assign, kAIMoveOrderPriority), 0);
    EXPECT_GT(assign->compare(pool, kAIMoveOrderPriority), 0);

    ASSERT_TRUE(pool->Submit());
    const std::vector<PostedRequest> posted = TakeRequests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, COMMAND_POOL_TRAINS);
    EXPECT_EQ(posted[0].player, dan->GetPlayerId());
    // Segment, type and count take four bytes each, the service two and a last byte one: 4 + 4 + 4
    // + 2 + 1 = 15. The count is sent as a positive number, 2 for the move's -2, since the command
    // already gives the direction.
    ASSERT_EQ(posted[0].payload.size(), 15u);
    EXPECT_EQ((int32_t)le32(posted[0].payload, 0), own->GetId());
    EXPECT_EQ((int32_t)le32(posted[0].payload, 4), 1);
    EXPECT_EQ((int32_t)le32(posted[0].payload, 8), 2);
    EXPECT_EQ(GetLE16(posted[0].payload.data() + 12), 1);

    ASSERT_TRUE(assign->Submit());
    const std::vector<PostedRequest> assigned = TakeRequests();
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned[0].id, COMMAND_ASSIGN_TRAINS);
    EXPECT_EQ((int32_t)le32(assigned[0].payload, 8), 2);
    EXPECT_EQ(assigned[0].payload[14], 1);

    // Only the train updates end it, whatever their segment.
    EXPECT_EQ(assign->HandleResult(MakeUpdate(UPDATE_TRAIN_PURCHASED, dan->GetPlayerId()).get()), MOVE_READY);
    // The update is not matched to the direction of the move either: a pooled update ends the
    // assignment and an assigned update ends the pooling. A purchase leaves it as it was.
    EXPECT_EQ(assign->HandleResult(MakeUpdate(UPDATE_TRAIN_POOLED, dan->GetPlayerId()).get()), MOVE_DONE);
    EXPECT_EQ(pool->HandleResult(MakeUpdate(UPDATE_TRAIN_ASSIGNED, dan->GetPlayerId()).get()), MOVE_DONE);
}

TEST_F(MovesGame, AnAssignmentFailsOnACongestedOrMissingSegmentAndAPoolOnlyOnAMissingOne)
{
    constexpr int kAlpha = 0;
    // Enough locomotives on the one track for the congestion to pass 150 percent.
    int added = 0;
    CSegmentInfo info;
    // The info is read once before the first test and again after each added locomotive. The limit
    // of 200 ends the loop if the congestion never gets there, and the assertion below then
    // reports it.
    for (own->GetInfo(info); info.m_iCongestion < 150 && added < 200; own->GetInfo(info))
    {
        ASSERT_EQ(own->AddLocomotivesByType(kAlpha, 1, 1), 0);
        ++added;
    }
    ASSERT_GE(info.m_iCongestion, 150);

    auto assign = loose<CAIMoveAssignTrain>((int16_t)kAlpha, (int16_t)1, (uint16_t)1, own->GetId());
    EXPECT_FALSE(assign->Submit());
    EXPECT_EQ(assign->GetState(), MOVE_FAILED);
    // The same crowded segment does not hold back a pooling move, which takes locomotives away and
    // so can only be stopped by a missing segment.
    auto pool = loose<CAIMoveAssignTrain>((int16_t)kAlpha, (int16_t)-1, (uint16_t)1, own->GetId());
    EXPECT_TRUE(pool->Submit());
    EXPECT_EQ(TakeRequests(COMMAND_POOL_TRAINS).size(), 1u);

    // With no segment behind the id both directions fail and post nothing.
    for (int16_t count : {1, -1})
    {
        auto gone = loose<CAIMoveAssignTrain>((int16_t)kAlpha, count, (uint16_t)1, 9999);
        EXPECT_FALSE(gone->Submit());
        EXPECT_EQ(gone->GetState(), MOVE_FAILED);
    }
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(MovesGame, ABuyMovePricesItsLocomotivesAndPostsABuyOrAScrap)
{
    // A positive count buys with key 1000, and anything else scraps with key 0 at no cost, so a
    // count of 0 posts a scrap of 0. Type 9 has no price, but unlike an assignment the move still
    // succeeds in Init and posts its request.
    const struct
    {
        int16_t type, count;
        int64_t cash;
        float key;
        int request;
        int32_t sent;
    } cases[] = {
        {1, 3, 3 * price(1), 1000.0f, COMMAND_BUY_TRAINS, 3},
        {1, -2, 0, 0.0f, COMMAND_SCRAP_TRAINS, 2},
        {1, 0, 0, 0.0f, COMMAND_SCRAP_TRAINS, 0},
        {9, 3, 0, 1000.0f, COMMAND_BUY_TRAINS, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " x " + std::to_string(c.count));
        auto move = loose<CAIMoveBuyTrain>(c.type, c.count);
        EXPECT_EQ(move->GetState(), MOVE_READY);
        EXPECT_EQ(move->Init(), 0);
        EXPECT_EQ(move->m_Resources[AI_RES_CASH], c.cash);
        EXPECT_EQ(move->GetKey(), c.key);
        EXPECT_TRUE(move->Submit());
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, c.request);
        EXPECT_EQ((int32_t)le32(posted[0].payload, 0), c.type);
        EXPECT_EQ((int32_t)le32(posted[0].payload, 4), c.sent);
        // An assigned update is not enough for this kind, while a scrapped one ends it even when
        // the move was a purchase.
        EXPECT_EQ(move->HandleResult(MakeUpdate(UPDATE_TRAIN_ASSIGNED).get()), MOVE_READY);
        EXPECT_EQ(move->HandleResult(MakeUpdate(UPDATE_TRAIN_SCRAPPED).get()), MOVE_DONE);
    }
}

TEST_F(MovesGame, AnUpgradeWhoseTargetIsThereEndsWithoutARequest)
{
    // Sets the state that the rows compare with: two tracks, signal type 1 and electrified. A row
    // counts as reached when its value equals the current one, which is why electric 0 is still a
    // change and is posted. The rate is read from the segment, as it is not set here.
    own->SetTrackCount(2);
    own->SetSignalType(1);
    own->SetElectrified(true);
    const int rate = own->GetConstructionRate();
    const struct
    {
        int32_t command, value;
        bool reached;
        int update; // the one that ends it
    } cases[] = {
        {COMMAND_UPGRADE_TRACK, 2, true, UPDATE_UPGRADE_TRACK},
        {COMMAND_UPGRADE_TRACK, 3, false, UPDATE_UPGRADE_TRACK},
        {COMMAND_UPGRADE_SIGNALS, 1, true, UPDATE_UPGRADE_SIGNALS},
        {COMMAND_UPGRADE_ELECTRIC, 1, true, UPDATE_UPGRADE_ELECTRIC},
        {COMMAND_UPGRADE_ELECTRIC, 0, false, UPDATE_UPGRADE_ELECTRIC},
        {COMMAND_TRACK_SET_RATE, rate, true, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(GetPacketTypeName(c.command)) + " " + std::to_string(c.value));
        auto move = loose<CAIMoveUpgradeTrack>(c.command, own->GetId(), c.value);
        ASSERT_EQ(move->Init(), 0);
        EXPECT_EQ(move->GetKey(), 10000.0f);
        // False has two meanings that only the state tells apart. Here the target is reached and
        // the move is done; for a missing segment the move has failed.
        EXPECT_EQ(move->Submit(), !c.reached);
        EXPECT_EQ(move->GetState(), c.reached ? MOVE_DONE : MOVE_READY);
        const std::vector<PostedRequest> posted = TakeRequests();
        EXPECT_EQ(posted.size(), c.reached ? 0u : 1u);
        // Leaves before posted[0] is read, as a reached target posts nothing. It also keeps the -1
        // of the rate row from being used as an update id.
        if (c.reached) continue;
        EXPECT_EQ(posted[0].id, c.command);
        // Another upgrade's update leaves it; its own ends it.
        const int otherUpdate =
            c.update == UPDATE_UPGRADE_TRACK ? UPDATE_UPGRADE_SIGNALS : UPDATE_UPGRADE_TRACK;
        EXPECT_EQ(move->HandleResult(MakeUpdate(otherUpdate).get()), MOVE_READY);
        EXPECT_EQ(move->HandleResult(MakeUpdate(c.update).get()), MOVE_DONE);
    }
}

TEST_F(MovesGame, AnUpgradeCostsWhatItsSegmentAsksForTheCommand)
{
    // Track, signal and electric prices are asked from the segment itself, so the rows follow its
    // own figures. The rate change is expected at a plain 50, and a command without a price costs
    // 0.
    const struct
    {
        int32_t command, value;
        int64_t cash;
    } cases[] = {
        {COMMAND_UPGRADE_TRACK, 2, own->GetTrackUpgradeCost(2)},
        {COMMAND_UPGRADE_SIGNALS, 2, own->GetSignalUpgradeCost(2)},
        {COMMAND_UPGRADE_ELECTRIC, 1, own->GetElectrificationCost(true)},
        {COMMAND_TRACK_SET_RATE, 2, 50},
        {COMMAND_UPGRADE_MANAGER, 1, 0},
    };
    ASSERT_GT(cases[0].cash, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(GetPacketTypeName(c.command));
        auto move = loose<CAIMoveUpgradeTrack>(c.command, own->GetId(), c.value);
        EXPECT_EQ(move->Init(), 0);
        EXPECT_EQ(move->m_Resources[AI_RES_CASH], c.cash);
    }
    // The missing segment is reported twice, by the return value of Init and again by Submit,
    // which looks the segment up anew and sets the state to failed.
    auto gone = loose<CAIMoveUpgradeTrack>(COMMAND_UPGRADE_TRACK, 9999, 2);
    EXPECT_EQ(gone->Init(), kAIMoveTargetGone);
    EXPECT_FALSE(gone->Submit());
    EXPECT_EQ(gone->GetState(), MOVE_FAILED);

    // Identity: segment, command, value.
    const CAIMoveUpgradeTrack a(COMMAND_UPGRADE_TRACK, own->GetId(), 2),
        same(COMMAND_UPGRADE_TRACK, own->GetId(), 2);
    const CAIMoveUpgradeTrack value(COMMAND_UPGRADE_TRACK, own->GetId(), 3);
    const CAIMoveUpgradeTrack command(COMMAND_UPGRADE_SIGNALS, own->GetId(), 2);
    EXPECT_EQ(a.compare(&same, kAIMoveOrderKind), 0);
    EXPECT_NE(a.compare(&value, kAIMoveOrderKind), 0);
    EXPECT_NE(a.compare(&command, kAIMoveOrderKind), 0);
}

// ---- shortline purchase ----

TEST_F(MovesGame, AShortlineOfferIsReadyWhenItCanBeMadeNowOrLater)
{
    // Already linked by Dan, and his own segment no shortline: neither offer is valid.
    for (int32_t segment : {line->GetId(), own->GetId()})
    {
        auto invalid = loose<CAIMoveBuyShortline>(segment, 50, false, false);
        // An offer that is not valid still gives 0 here, and the failure shows only in the state.
        // The return value is kept for a segment that does not exist, so a caller has to look at
        // both.
        EXPECT_EQ(invalid->Init(), 0);
        EXPECT_EQ(invalid->GetState(), MOVE_FAILED);
    }
    // Takes away the segment of Dan's own that linked the two cities, after which an offer for the
    // shortline becomes valid. The cases below begin the same way.
    dropOwnLine();
    auto move = loose<CAIMoveBuyShortline>(line->GetId(), 50, true, false);
    EXPECT_EQ(move->GetState(), MOVE_NEW);
    EXPECT_EQ(move->Init(), 0);
    EXPECT_EQ(move->GetState(), MOVE_READY);
    EXPECT_EQ(move->GetKey(), 1000.0f);
    CShortlineOffer offer;
    // Setup takes the two flags in the other order than the move: the move's first flag is the
    // bribe, and here it is the last argument. Swapping them would leave the bribe cost at 0,
    // which the next line would catch.
    offer.Setup(line->GetId(), dan->GetPlayerId(), 50, false, true);
    ASSERT_GT(offer.GetBribeCost(), 0);
    // The bribe comes on top of the offer amount, and the cast makes the sum a 64-bit one.
    EXPECT_EQ(move->m_Resources[AI_RES_CASH], (int64_t)offer.GetOfferAmount() + offer.GetBribeCost());

    // Not affordable yet: still ready.
    dan->SetCash(0);
    auto poor = loose<CAIMoveBuyShortline>(line->GetId(), 50, false, false);
    EXPECT_EQ(poor->Init(), 0);
    EXPECT_EQ(poor->GetState(), MOVE_READY);
    // Gives Dan his money back, so that the last check fails for the missing segment and for no
    // other reason.
    dan->SetCash(shortline_test::kCash);

    EXPECT_EQ(loose<CAIMoveBuyShortline>(9999, 50, false, false)->Init(), kAIMoveTargetGone);
}

TEST_F(MovesGame, AnAnswerThatDecidesTheOfferAtOnceLeavesNothingCommitted)
{
    dropOwnLine();
    // The first three results decide the offer in the answer itself. Waiting only says that it
    // stands, so the move goes on to the running list and keeps its cash committed until a
    // decision arrives.
    const struct
    {
        int32_t result;
        int state;
    } cases[] = {
        {SOLTrustbust, MOVE_DONE}, {SOLVoid, MOVE_DONE}, {SOLNoSale, MOVE_DONE}, {SOLWaiting, MOVE_RUNNING}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CShortlineOfferList::GetResultName(c.result));
        auto* move = admit<CAIMoveBuyShortline>(AI_MOVE_BUY_SHORTLINE, line->GetId(), 50, false, false);
        ASSERT_NE(move, nullptr);
        ASSERT_TRUE(ai->QueueMove(move));
        // Starting makes the queued move the current one and submits it, and the submission
        // commits the offer's cash.
        ai->StartMove();
        ASSERT_EQ(ai->m_pCurrentMove, move);
        const int64_t cash = move->m_Resources[AI_RES_CASH];
        ASSERT_GT(cash, 0);
        EXPECT_EQ(ai->m_iCommittedCash, cash);
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, COMMAND_ACQUIRE_SEGMENT);

        // An answer for another company's offer is not the move's.
        EXPECT_EQ(move->HandleResult(acquireResult(line->GetId(), cal, c.result).get()), MOVE_WAITING);
        ai->ProcessUpdate(acquireResult(line->GetId(), dan, c.result).get());
        EXPECT_EQ(ai->m_pCurrentMove, nullptr);
        // The move is looked at again only in this branch, where it is still on the running list.
        // In the other rows it has ended with the answer, and the pointer is not used any more.
        if (c.state == MOVE_RUNNING)
        {
            ASSERT_EQ(ai->m_RunningMoves.getCount(), 1);
            EXPECT_EQ(move->GetState(), MOVE_RUNNING);
            EXPECT_EQ(ai->m_iCommittedCash, cash);
            // The decision ends the running purchase and gives the cash back.
            ai->ProcessUpdate(acquireResult(line->GetId(), cal, SOLSold).get());
            EXPECT_EQ(ai->m_RunningMoves.getCount(), 0);
        }
        EXPECT_EQ(ai->m_iCommittedCash, 0);
        EXPECT_TRUE(TakeRequests().empty());
    }
}

TEST_F(MovesGame, AResubmittedOfferCommitsItsCashOnceAndAnEndedOneReleasesIt)
{
    dropOwnLine();
    auto move = loose<CAIMoveBuyShortline>(line->GetId(), 50, false, false);
    ASSERT_EQ(move->Init(), 0);
    const int64_t cash = move->m_Resources[AI_RES_CASH];
    // Another commitment of the company stays as it is.
    ai->AddCommittedCash(1000);
    ASSERT_TRUE(move->Submit());
    // The time-out puts it back on the waiting list; it goes out again.
    move->SetState(MOVE_WAITING);
    ASSERT_TRUE(move->Submit());
    EXPECT_EQ(TakeRequests(COMMAND_ACQUIRE_SEGMENT).size(), 2u);
    EXPECT_EQ(ai->m_iCommittedCash, 1000 + cash);
    EXPECT_EQ(move->HandleResult(acquireResult(line->GetId(), dan, SOLWaiting).get()), MOVE_RUNNING);
    EXPECT_EQ(ai->m_iCommittedCash, 1000 + cash);
    // A rival's waiting offer changes nothing of it.
    EXPECT_FALSE(move->HandleUpdate(acquireResult(line->GetId(), cal, SOLWaiting).get()));
    EXPECT_EQ(move->GetState(), MOVE_RUNNING);
    // An update for another segment is not its.
    EXPECT_FALSE(move->HandleUpdate(acquireResult(line->GetId() + 1, cal, SOLSold).get()));
    EXPECT_EQ(move->GetState(), MOVE_RUNNING);
    EXPECT_FALSE(move->HandleUpdate(acquireResult(line->GetId(), cal, SOLSold).get()));
    EXPECT_EQ(move->GetState(), MOVE_DONE);
    EXPECT_EQ(ai->m_iCommittedCash, 1000);
    // Ended, it has nothing more to give back.
    move.reset();
    EXPECT_EQ(ai->m_iCommittedCash, 1000);

    // Removed while running, a move gives back what it holds.
    auto running = loose<CAIMoveBuyShortline>(line->GetId(), 50, false, false);
    ASSERT_EQ(running->Init(), 0);
    ASSERT_TRUE(running->Submit());
    ASSERT_EQ(running->HandleResult(acquireResult(line->GetId(), dan, SOLWaiting).get()), MOVE_RUNNING);
    EXPECT_EQ(ai->m_iCommittedCash, 1000 + cash);
    // Here the destructor is what does the release, as no decision came: the total drops from 1000
    // + cash to 1000.
    running.reset();
    EXPECT_EQ(ai->m_iCommittedCash, 1000);
}

TEST_F(MovesGame, AWaitingPurchaseFailsOnTheNextPassOnceItsSegmentIsSold)
{
    dropOwnLine();
    auto* move = admit<CAIMoveBuyShortline>(AI_MOVE_BUY_SHORTLINE, line->GetId(), 50, false, false);
    ASSERT_NE(move, nullptr);
    ASSERT_TRUE(ai->QueueMove(move));
    ai->StartMove();
    ASSERT_EQ(ai->m_pCurrentMove, move);
    // A pass over a waiting purchase looks at the segment again. While it can still be bought the
    // move goes on waiting.
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_WAITING);
    line->TransferOwnership(cal->GetPlayerId(), false);
    // The sale sent no update to the move, so only this pass can notice it. The move fails and its
    // committed cash goes back in the same step.
    move->doit();
    EXPECT_EQ(move->GetState(), MOVE_FAILED);
    EXPECT_EQ(ai->m_iCommittedCash, 0);

    // Ready, it is repriced while its segment exists; the sold segment is no longer offered for.
    auto ready = loose<CAIMoveBuyShortline>(line->GetId(), 50, false, false);
    ready->SetState(MOVE_READY);
    // For a ready move the pass asks only whether the segment exists, so the sold one leaves it
    // ready and Submit turns it down. With an id that has no segment the pass itself fails the
    // move.
    ready->doit();
    EXPECT_EQ(ready->GetState(), MOVE_READY);
    EXPECT_FALSE(ready->Submit());
    EXPECT_EQ(ready->GetState(), MOVE_FAILED);
    auto gone = loose<CAIMoveBuyShortline>(9999, 50, false, false);
    gone->SetState(MOVE_READY);
    gone->doit();
    EXPECT_EQ(gone->GetState(), MOVE_FAILED);
}

TEST_F(MovesGame, ARivalsWaitingOfferGetsAtMostOneLineWhenTheComposerHasOne)
{
    dropOwnLine();
    const std::string path = dir.file("ai_chat.ini");
    // A single line for the event leaves the composer no choice, so the text can be compared word
    // for word. TRACK stands in it twice to show that each occurrence is replaced.
    WriteWholeFile(path,
                   "[Default_Chat]\nPlayerBidsOnDesiredShortline=PLAYER wants TRACK too; TRACK is mine.\n");
    GetWorldState().m_pDefaultChat = std::make_unique<CAIChatStringSet>();
    GetWorldState().m_pDefaultChat->Read("Default_Chat", path.c_str());
    SeedAIRandomForChat();
    auto move = loose<CAIMoveBuyShortline>(line->GetId(), 50, false, false);
    ASSERT_EQ(move->Init(), 0);
    ASSERT_TRUE(move->Submit());
    // The move must be running before rivals' offers count, and the requests posted on the way are
    // then taken off, so that the next look at the queue sees only chat.
    ASSERT_EQ(move->HandleResult(acquireResult(line->GetId(), dan, SOLWaiting).get()), MOVE_RUNNING);
    TakeRequests();

    // Its own waiting offer says nothing.
    EXPECT_FALSE(move->HandleUpdate(acquireResult(line->GetId(), dan, SOLWaiting).get()));
    EXPECT_TRUE(TakeRequests().empty());

    EXPECT_FALSE(move->HandleUpdate(acquireResult(line->GetId(), cal, SOLWaiting).get()));
    const std::vector<PostedRequest> said = TakeRequests();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].id, COMMAND_AI_CHAT);
    EXPECT_EQ(said[0].player, dan->GetPlayerId());
    const std::string expected = "Cal wants AAA to BBB too; AAA to BBB is mine.";
    // The payload carries the text with its closing zero, hence one byte more than the string.
    // That zero is also what ends the string built from the raw bytes on the next line.
    ASSERT_EQ(said[0].payload.size(), expected.size() + 1);
    EXPECT_EQ(std::string((const char*)said[0].payload.data()), expected);
    // The line is only talk: the rival's offer is not decided yet, so the purchase goes on.
    EXPECT_EQ(move->GetState(), MOVE_RUNNING);

    // Right after, the composer keeps quiet: nothing is posted.
    EXPECT_FALSE(move->HandleUpdate(acquireResult(line->GetId(), cal, SOLWaiting).get()));
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(MovesGame, AShortOrForeignAcquireUpdateIsLoggedAndChangesNothing)
{
    dropOwnLine();
    auto move = loose<CAIMoveBuyShortline>(line->GetId(), 50, false, false);
    ASSERT_EQ(move->Init(), 0);
    ASSERT_TRUE(move->Submit());
    // Set by hand, as Submit posts the request and leaves it to the AI player to mark the move as
    // waiting.
    move->SetState(MOVE_WAITING);
    // Whole, this update would end the move, so any cut that was still acted on would show in the
    // state.
    const std::unique_ptr<CPacket> whole = acquireResult(line->GetId(), dan, SOLSold);
    const std::vector<uint8_t> bytes(whole->GetPayload(), whole->GetPayload() + whole->GetPayloadSize());
    // Nothing, less than one number, half, and all but the last byte. The last cut matters most,
    // as nearly all the fields are there and still none may be used.
    for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        log->clear();
        const auto update =
            MakeUpdate(UPDATE_ACQUIRE_RESULT, kPlayerNone, {bytes.begin(), bytes.begin() + cut});
        EXPECT_EQ(move->HandleResult(update.get()), MOVE_WAITING);
        EXPECT_FALSE(move->HandleUpdate(update.get()));
        EXPECT_EQ(move->GetState(), MOVE_WAITING);
        // One line from HandleResult and one from HandleUpdate, with the log emptied before each
        // cut.
        EXPECT_EQ(log->count("cannot be read"), 2);
    }
    // An unreadable answer decides nothing, so the cash has to stay committed for the offer that
    // is still open.
    EXPECT_GT(ai->m_iCommittedCash, 0);
}

// ---- streams and texts ----

TEST_F(MovesGame, EveryKindTravelsInItsStreamWithMinusOneKept)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<CAIMove> move;
        std::string fields; // of the move read back
    };
    // Puts the kind's own fields in one string so that a single table can cover all kinds. A kind
    // without a branch here leaves the zeroed buffer and gives an empty string, so a new kind
    // needs both a branch and its rows.
    auto fields = [](const CAIMove& m) -> std::string
    {
        char text[160] = {};
        if (auto* a = dynamic_cast<const CAIMoveAssignTrain*>(&m))
            std::snprintf(text, sizeof text, "%d %d %d %d", a->m_iLocoType, a->m_iCount, a->m_iService,
                          a->m_iSegment);
        else if (auto* b = dynamic_cast<const CAIMoveBuyTrain*>(&m))
            std::snprintf(text, sizeof text, "%d %d", b->m_iLocoType, b->m_iCount);
        else if (auto* u = dynamic_cast<const CAIMoveUpgradeTrack*>(&m))
            std::snprintf(text, sizeof text, "%d %d %d", u->m_iCommand, u->m_iSegment, u->m_iValue);
        else if (auto* i = dynamic_cast<const CAIMoveInfluence*>(&m))
            std::snprintf(text, sizeof text, "%d %d %d", i->m_iTargetKind, i->m_iTarget, (int)i->m_cAction);
        else if (auto* s = dynamic_cast<const CAIMoveBuyShortline*>(&m))
            std::snprintf(text, sizeof text, "%d %d %d %d", s->m_iSegment, s->m_iOfferPercent, s->m_bBribe,
                          s->m_bThreaten);
        return text;
    };
    // The defaults are mostly -1 and must not come back as some large positive number. The service
    // is an unsigned 16-bit value, so its -1 reads 65535. Segments such as 70000 and 123456 need
    // more than 16 bits, and the action '1' prints as its code 49.
    Case cases[] = {
        {"assign", std::make_unique<CAIMoveAssignTrain>(3, -2, 0, 70000), "3 -2 0 70000"},
        {"assign defaults", std::make_unique<CAIMoveAssignTrain>(), "-1 0 65535 -1"},
        {"buy", std::make_unique<CAIMoveBuyTrain>(2, -5), "2 -5"},
        {"buy defaults", std::make_unique<CAIMoveBuyTrain>(), "-1 0"},
        {"upgrade", std::make_unique<CAIMoveUpgradeTrack>(COMMAND_UPGRADE_SIGNALS, 123456, 2),
         std::to_string(COMMAND_UPGRADE_SIGNALS) + " 123456 2"},
        {"upgrade defaults", std::make_unique<CAIMoveUpgradeTrack>(), "-1 -1 -1"},
        {"influence", std::make_unique<CAIMoveInfluence>(6, 90000, '1'), "6 90000 49"},
        {"influence defaults", std::make_unique<CAIMoveInfluence>(), "-1 0 0"},
        {"shortline", std::make_unique<CAIMoveBuyShortline>(80000, -20, true, false), "80000 -20 1 0"},
        {"shortline defaults", std::make_unique<CAIMoveBuyShortline>(), "-1 0 0 0"},
    };
    for (bool typed : {true, false})
        for (Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (typed ? " typed" : " untyped"));
            c.move->m_fKey = 2.5f;
            // Larger than 32 bits can hold, so a cut in the common part would show here for each
            // kind.
            c.move->m_Resources[AI_RES_CASH] = 6000000000LL;
            Packet out;
            out.setTyped(typed);
            c.move->write(out);
            // Emptied after writing, so that the count of parse errors below belongs to the
            // reading alone.
            log->clear();
            Packet in(out.getBytes(), out.getUsedSize());
            std::unique_ptr<CAIMove> back(
                CAIMove::CreateFromPacket(in, CVersionedArchive::GetCurrentVersion()));
            ASSERT_NE(back, nullptr);
            EXPECT_FALSE(in.hasError());
            // Each kind has to take exactly the bytes it wrote. One left over or one too many
            // would put whatever follows a move in the same packet out of step.
            EXPECT_EQ(in.getGetIndex(), in.getUsedSize());
            EXPECT_EQ(log->count("Parse error"), 0);
            EXPECT_EQ(back->GetType(), c.move->GetType());
            EXPECT_EQ(back->GetState(), c.move->GetState());
            EXPECT_EQ(back->m_Resources[AI_RES_CASH], 6000000000LL);
            EXPECT_EQ(fields(*back), c.fields);
            EXPECT_TRUE(back->IsDisplayCopy());
        }
}

TEST_F(MovesGame, EachKindWritesItsOneLineText)
{
    const int32_t seg = own->GetId();
    // These moves have no owner and never saw Init, so the text is built from their own values and
    // the world's segments alone. The bribing one therefore still shows the mark of a new move.
    CAIMoveBuyShortline bribing(line->GetId(), 60, true, false), threatening(9999, 40, false, true);
    threatening.SetState(MOVE_RUNNING);
    CAIMoveAssignTrain passengers(1, 4, 0, seg), freight(0, -2, 3, seg), gone(0, 1, 1, 9999);
    freight.SetState(MOVE_WAITING);
    CAIMoveBuyTrain buy(1, 3);
    buy.SetState(MOVE_FAILED);
    CAIMoveUpgradeTrack track(COMMAND_UPGRADE_TRACK, seg, 2), electric(COMMAND_UPGRADE_ELECTRIC, seg, 1),
        crew(COMMAND_TRACK_SET_RATE, seg, 2), manager(COMMAND_UPGRADE_MANAGER, seg, 1),
        upgradeGone(COMMAND_UPGRADE_TRACK, 9999, 2);
    // Service 0 prints as P and service 3 as F, followed by the signed count and the type.
    // Assignments and upgrades on a missing segment give an empty text, while a purchase says
    // <deleted>. The bribe and threat marks keep a column each, so "B " and " T" have the same
    // width.
    const struct
    {
        const CAIMove& move;
        const char* text;
    } cases[] = {
        {passengers, "+AsnTrn|AAA to BBB|P4 1"},
        {freight, ".AsnTrn|AAA to BBB|F-2 0"},
        {gone, ""},
        {buy, " BuyTrn|1|3"},
        {track, "+UpgTrk|AAA to BBB|Trk 2"},
        {electric, "+UpgTrk|AAA to BBB|Sig 1"},
        {crew, "+UpgTrk|AAA to BBB|Crew 2"},
        {manager, "+UpgTrk|AAA to BBB|??? 1"},
        {upgradeGone, ""},
        {bribing, "!BuySL|AAA to BBB|60% B "},
        {threatening, "&BuySL|<deleted>|40%  T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.move.GetText('|'), c.text) << c.text;
    EXPECT_STREQ(passengers.GetTypeName(), "AssignTrain");
    EXPECT_STREQ(buy.GetTypeName(), "BuyTrain");
    EXPECT_STREQ(track.GetTypeName(), "UpgradeTrack");
    EXPECT_STREQ(bribing.GetTypeName(), "BuyShortline");
}

TEST(AIMoveKinds, TheFactoryMakesEveryKindWithItsDefaultsAndFirstState)
{
    // Train and upgrade moves are ready as soon as they are made. Influence and shortline moves
    // start as new, because only their Init can tell whether the play or the offer is possible.
    const struct
    {
        int type;
        int state;
        const char* name;
    } cases[] = {
        {AI_MOVE_ASSIGN_TRAIN, MOVE_READY, "AssignTrain"},   {AI_MOVE_BUY_TRAIN, MOVE_READY, "BuyTrain"},
        {AI_MOVE_UPGRADE_TRACK, MOVE_READY, "UpgradeTrack"}, {AI_MOVE_INFLUENCE, MOVE_NEW, "Influence"},
        {AI_MOVE_BUY_SHORTLINE, MOVE_NEW, "BuyShortline"},
    };
    for (const auto& c : cases)
    {
        // The factory returns a plain pointer that the caller owns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<CAIMove> move(CAIMove::Create(c.type));
        ASSERT_NE(move, nullptr) << c.type;
        EXPECT_EQ(move->GetType(), c.type);
        EXPECT_EQ(move->GetState(), c.state) << c.name;
        EXPECT_STREQ(move->GetTypeName(), c.name);
    }
}

// ---- influence ----

// The influence tests' map and deck, with an AI player for Bob.
class InfluenceMoves : public influence_test::InfluenceGame
{
protected:
    void SetUp() override
    {
        InfluenceGame::SetUp();
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        ai = std::make_unique<CAIPlayer>(bob->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        // Empties the queue of whatever the set-up posted, so that each case counts only its own
        // requests.
        TakeRequests();
    }
    void TearDown() override
    {
        // The AI player goes before the game it works on is taken down. Requests left by the case
        // or by its end are dropped next, so the following test finds an empty queue.
        ai.reset();
        TakeRequests();
        InfluenceGame::TearDown();
    }
    std::unique_ptr<CAIMoveInfluence> move(int32_t kind, int32_t target, char action)
    {
        auto made = std::make_unique<CAIMoveInfluence>(kind, target, action);
        made->m_pOwner = ai.get();
        return made;
    }
    // Removes the cards type by type, over the five types 0 to 4, and checks that nothing is left,
    // so the rows that follow can count on the cards they give.
    static void clearHand(CPlayer* player)
    {
        for (int type = 0; type < 5; ++type)
            player->GetCardHand().RemoveAllOf(type, true);
        ASSERT_EQ(player->GetCardCount(), 0);
    }
    // Lays out an answer as the moves read it: target at 0, kind at 4, both low byte first, and
    // the action at 8. HandleResult needs those nine bytes; the three zeros behind them are not
    // looked at.
    static std::vector<uint8_t> answer(int32_t target, int32_t kind, uint8_t action)
    {
        std::vector<uint8_t> bytes(12, 0);
        PutLE32(bytes.data(), (uint32_t)target);
        PutLE32(bytes.data() + 4, (uint32_t)kind);
        bytes[8] = action;
        return bytes;
    }

    std::unique_ptr<CAIPlayer> ai;
};

// Card types: 0 money, 1 publicity, 2 labour, 3 government, 4 dirty tricks.
constexpr int kMoney = 0, kPublicity = 1, kLabour = 2, kGovernment = 3;
// Against a player: "Call for an Investigation", publicity or government, 5.
constexpr char kInvestigation = 64;
// Against a city: "Win the City's Favor", money, government or publicity, 5.
constexpr char kIncreaseAccess = '4';

TEST_F(InfluenceMoves, InitLearnsTheValueNeededAndWhichCardsPayIt)
{
    auto m = move(AI_INF_TARGET_PLAYER, ann->GetPlayerId(), kInvestigation);
    EXPECT_EQ(m->GetState(), MOVE_NEW);
    EXPECT_EQ(m->Init(), 0);
    EXPECT_EQ(m->GetState(), MOVE_READY);
    EXPECT_EQ(m->m_iValueNeeded, 5);
    EXPECT_EQ(m->m_Resources[AI_RES_CASH], 0);
    // Publicity and government can each pay, so each shows the full 5. The amounts are
    // alternatives and not parts of a sum: 5 in the two together is enough.
    EXPECT_EQ(m->m_Resources[AI_RES_CARD_P], 5);
    EXPECT_EQ(m->m_Resources[AI_RES_CARD_G], 5);
    EXPECT_EQ(m->m_Resources[AI_RES_CARD_M], 0);
    EXPECT_EQ(m->m_Resources[AI_RES_CARD_L], 0);
    EXPECT_EQ(m->m_Resources[AI_RES_CARD_D], 0);

    // An action the target kind does not have.
    auto unknown = move(AI_INF_TARGET_CITY, 0, kInvestigation);
    // As with the shortline offer, Init returns 0 although the move has failed, and only the state
    // and the text's question mark say so.
    EXPECT_EQ(unknown->Init(), 0);
    EXPECT_EQ(unknown->GetState(), MOVE_FAILED);
    EXPECT_EQ(unknown->GetText(' ').substr(0, 4), "?Inf");
}

TEST_F(InfluenceMoves, TheHandsAcceptedCardsArePlayedWhenTheyReachTheValueNeeded)
{
    // Labour is not accepted and a card of value 0 adds nothing, so the first hand pays 3 + 2 = 5
    // with two cards. The second reaches 3 + 1 = 4 and sends nothing. The last has ten cards of 1,
    // and all ten go although five would do.
    const struct
    {
        const char* what;
        std::vector<std::pair<int, int>> hand; // type, value
        bool sent;
        int played;
    } cases[] = {
        {"exactly the value", {{kPublicity, 3}, {kLabour, 4}, {kPublicity, 0}, {kGovernment, 2}}, true, 2},
        {"one short", {{kPublicity, 3}, {kLabour, 4}, {kPublicity, 0}, {kGovernment, 1}}, false, 0},
        {"a full hand", std::vector<std::pair<int, int>>(10, {kPublicity, 1}), true, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearHand(bob);
        std::set<uint16_t> acceptable;
        for (const auto& [type, value] : c.hand)
        {
            const uint16_t id = give(bob, type, value);
            // Mirrors the rule for usable cards: any value but 0, and of these types all but
            // labour. The ids are then put in hand order below, since the set sorts them by
            // number.
            if (value != 0 && type != kLabour) acceptable.insert(id);
        }
        // The cards go in hand order.
        std::vector<uint16_t> accepted;
        for (int i = 0; i < bob->GetCardCount(); ++i)
            if (acceptable.count(bob->GetCard(i)->GetId())) accepted.push_back(bob->GetCard(i)->GetId());
        auto m = move(AI_INF_TARGET_PLAYER, ann->GetPlayerId(), kInvestigation);
        ASSERT_EQ(m->Init(), 0);
        EXPECT_EQ(m->Submit(), c.sent);
        // Too few cards do not fail the move. It stays ready and can be submitted again once the
        // hand has grown.
        EXPECT_EQ(m->GetState(), MOVE_READY);
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        const std::vector<uint8_t>& p = posted[0].payload;
        EXPECT_EQ(posted[0].id, COMMAND_PLAYER_INF_ACTION);
        EXPECT_EQ(posted[0].player, bob->GetPlayerId());
        EXPECT_EQ((int32_t)le32(p, 0), ann->GetPlayerId());
        EXPECT_EQ((int32_t)le32(p, 4), AI_INF_TARGET_PLAYER);
        EXPECT_EQ(p[8], (uint8_t)kInvestigation);
        ASSERT_EQ(p[9], c.played);
        // Ten bytes of head, with the number of cards in the last of them, and then two bytes for
        // each card id: two cards make 14 bytes and ten make 30.
        ASSERT_EQ(p.size(), 10u + 2 * (size_t)c.played);
        for (int i = 0; i < c.played; ++i)
            EXPECT_EQ(GetLE16(p.data() + 10 + 2 * i), accepted[(size_t)i]) << i;
    }
}

TEST_F(InfluenceMoves, ATargetThatDoesNotFitTheActionFailsAtSubmit)
{
    // One strong card of each type that these actions take, so no row fails for lack of cards.
    // Submit only posts the ids and the engine does not play them here, so the same hand serves
    // all the rows.
    give(bob, kMoney, 5);
    give(bob, kGovernment, 5);
    give(bob, kPublicity, 5);
    TrackCostTotals totals;
    const uint16_t east[3] = {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST};
    CTrackSegment* annLine = segments().CreateSegment(ann->GetPlayerId(), 1, 1, 4, 1, totals, 3, east, "test",
                                                      kSegmentPrebuilt, 0);
    CTrackSegment* shortLine = segments().CreateSegment(shortline->GetPlayerId(), 4, 1, 7, 1, totals, 3, east,
                                                        "test", kSegmentPrebuilt, 0);
    ASSERT_TRUE(annLine && shortLine);
    // Makes city 2 the one where Bob gains nothing from better access, which the row for his
    // headquarters needs.
    bob->SetHQCity(2);
    const struct
    {
        const char* what;
        int32_t kind, target;
        char action;
        bool valid;
    } cases[] = {
        {"its own railroad", AI_INF_TARGET_PLAYER, bob->GetPlayerId(), kInvestigation, false},
        {"a rival", AI_INF_TARGET_PLAYER, ann->GetPlayerId(), kInvestigation, true},
        {"a missing city", AI_INF_TARGET_CITY, 40, '2', false},
        {"a city", AI_INF_TARGET_CITY, 0, '2', true},
        {"access where it has its headquarters", AI_INF_TARGET_CITY, 2, kIncreaseAccess, false},
        {"a rival's line", AI_INF_TARGET_TRACK_OPP, annLine->GetId(), 23, true},
        {"the shortline as a rival's", AI_INF_TARGET_TRACK_OPP, shortLine->GetId(), 23, false},
        {"a missing line", AI_INF_TARGET_TRACK_OPP, 9999, 23, false},
        {"the shortline", AI_INF_TARGET_TRACK_SL, shortLine->GetId(), 47, true},
        {"a rival's line as the shortline", AI_INF_TARGET_TRACK_SL, annLine->GetId(), 47, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log->clear();
        auto m = move(c.kind, c.target, c.action);
        ASSERT_EQ(m->Init(), 0);
        // Init looks at the action alone, so even a missing city or line leaves the move ready.
        // The target is checked only in Submit.
        ASSERT_EQ(m->GetState(), MOVE_READY);
        // Shows up at the end of the logged line for the headquarters row, which names the reasons
        // along with the city.
        m->m_sReasons = "Region";
        EXPECT_EQ(m->Submit(), c.valid);
        EXPECT_EQ(m->GetState(), c.valid ? MOVE_READY : MOVE_FAILED);
        EXPECT_EQ(TakeRequests(COMMAND_PLAYER_INF_ACTION).size(), c.valid ? 1u : 0u);
        if (c.action == kIncreaseAccess)
        {
            EXPECT_EQ(log->count("CAIMoveInfluence: IncreaseAccess when city is invalid (for 1): CCC_city "
                                 "reason=Region"),
                      1);
        }
    }
}

TEST_F(InfluenceMoves, APlayTheEngineRefusesEndsAsDone)
{
    give(bob, kPublicity, 5);
    auto m = move(AI_INF_TARGET_PLAYER, ann->GetPlayerId(), kInvestigation);
    ASSERT_EQ(m->Init(), 0);
    m->SetState(MOVE_WAITING);
    ASSERT_TRUE(m->Submit());
    std::vector<PostedRequest> posted = TakeRequests();
    ASSERT_EQ(posted.size(), 1u);
    // The card is gone from the hand before the engine plays it: the engine refuses the play and
    // answers as it answers every play.
    clearHand(bob);
    // Runs the engine's handler directly on the request the move posted. release() hands the
    // packet over, since the handler takes a plain pointer that this test must not free as well.
    Engine_GetHandler(COMMAND_PLAYER_INF_ACTION)(
        MakeUpdate(posted[0].id, posted[0].player, posted[0].payload).release());
    std::vector<influence_test::Update> answers = updatesOf(UPDATE_PLAYER_INF_ACTION);
    ASSERT_EQ(answers.size(), 1u);
    const auto engineAnswer = MakeUpdate(answers[0].id, answers[0].player, answers[0].payload);

    // The first three rows each differ from the play in one field, so each of target, kind and
    // action has to match. The short row has eight bytes and ends just before the action.
    const struct
    {
        const char* what;
        int id;
        std::vector<uint8_t> payload;
        int state;
    } cases[] = {
        {"another target", UPDATE_PLAYER_INF_ACTION, answer(2, AI_INF_TARGET_PLAYER, kInvestigation),
         MOVE_WAITING},
        {"another kind", UPDATE_PLAYER_INF_ACTION, answer(0, AI_INF_TARGET_CITY, kInvestigation),
         MOVE_WAITING},
        {"another action", UPDATE_PLAYER_INF_ACTION, answer(0, AI_INF_TARGET_PLAYER, 65), MOVE_WAITING},
        {"short", UPDATE_PLAYER_INF_ACTION, {0, 0, 0, 0, 0, 0, 0, 0}, MOVE_WAITING},
        {"refusal", kInfluenceRefused, answer(0, AI_INF_TARGET_PLAYER, kInvestigation), MOVE_FAILED},
        {"the engine's answer", engineAnswer->GetType(), answers[0].payload, MOVE_DONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Put back for each row, as the last two end the play and a finished move would say
        // nothing about the next row.
        m->SetState(MOVE_WAITING);
        log->clear();
        EXPECT_EQ(m->HandleResult(MakeUpdate(c.id, kPlayerNone, c.payload).get()), c.state);
        EXPECT_EQ(log->count("too short"), c.payload.size() < 9 ? 1 : 0);
    }
}

TEST_F(InfluenceMoves, IdentityStreamAndTextFollowTheTarget)
{
    const CAIMoveInfluence a(AI_INF_TARGET_CITY, 1, '2'), same(AI_INF_TARGET_CITY, 1, '2');
    const CAIMoveInfluence kind(AI_INF_TARGET_PLAYER, 1, '2'), target(AI_INF_TARGET_CITY, 2, '2'),
        action(AI_INF_TARGET_CITY, 1, '3');
    EXPECT_EQ(a.compare(&same, kAIMoveOrderKind), 0);
    for (const CAIMoveInfluence* other : {&kind, &target, &action})
        EXPECT_NE(a.compare(other, kAIMoveOrderKind), 0);
    // Targets and actions compare unsigned.
    const CAIMoveInfluence negative(AI_INF_TARGET_CITY, -1, '2'), high(AI_INF_TARGET_CITY, 1, (char)0xC0);
    EXPECT_GT(negative.compare(&a, kAIMoveOrderKind), 0);
    EXPECT_GT(high.compare(&a, kAIMoveOrderKind), 0);

    TrackCostTotals totals;
    const uint16_t east[3] = {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST};
    CTrackSegment* shortLine = segments().CreateSegment(shortline->GetPlayerId(), 4, 1, 7, 1, totals, 3, east,
                                                        "test", kSegmentPrebuilt, 0);
    ASSERT_NE(shortLine, nullptr);
    CPlayer* unnamed = addPlayer("Nameless");
    ASSERT_NE(unnamed, nullptr);
    const struct
    {
        int32_t kind, target;
        char action;
        const char* text;
    } cases[] = {
        {AI_INF_TARGET_PLAYER, ann->GetPlayerId(), kInvestigation, "!Inf|Investigation|AL"},
        {AI_INF_TARGET_PLAYER, unnamed->GetPlayerId(), kInvestigation, "!Inf|Investigation|????"},
        {AI_INF_TARGET_PLAYER, 40, kInvestigation, "!Inf|Investigation|????"},
        {AI_INF_TARGET_CITY, 1, '2', "!Inf|NewIndustry|BBB"},
        {AI_INF_TARGET_TRACK_SL, shortLine->GetId(), 47, "!Inf|ProtectShortline|BBB -  CCC"},
        {AI_INF_TARGET_TRACK_SL, 9999, 47, "!Inf|ProtectShortline|<deleted>"},
        {AI_INF_TARGET_GENERAL, 0, 1, "!Inf||<unknown>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAIMoveInfluence(c.kind, c.target, c.action).GetText('|'), c.text);
}

} // namespace
