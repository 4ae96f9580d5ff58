// The influence requests posted through the request builders (or as raw bytes where a message is
// forged or cut short) and run by the real engine step: a play is defended, resolved, reported
// and forwarded; a refused or short one changes nothing; non-union workers only on the player's
// own segment; diplomacy only by the company that sends it; cashing in, resending the hand and
// the buying level and type.
#include "engine/InfluenceCommands.h"

#include "companies/Player.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "tests/engine/InfluenceFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace influence_test;

namespace
{

class InfluenceCommands : public InfluenceGame
{
protected:
    void SetUp() override
    {
        InfluenceGame::SetUp();
        Engine_InstallInfluenceCommands();
        drainQueue(GetApp().GetRequestQueue());
        drainQueue(GetApp().GetActionQueue());
    }
    void TearDown() override
    {
        drainQueue(GetApp().GetActionQueue());
        InfluenceGame::TearDown();
    }
    static void pump()
    {
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    static CActionQueue& requests() { return GetApp().GetRequestQueue(); }
    static void postRaw(int id, int player, const std::vector<uint8_t>& payload)
    {
        ASSERT_TRUE(requests().PostNew(payload.data(), (int)payload.size(), id, player, 0));
    }
    static std::vector<int> ids(const std::vector<Update>& all)
    {
        std::vector<int> out;
        for (const Update& u : all)
            out.push_back(u.id);
        return out;
    }
    static int count(const std::vector<Update>& all, int id)
    {
        return (int)std::count_if(all.begin(), all.end(), [id](const Update& u) { return u.id == id; });
    }
};

TEST_F(InfluenceCommands, APlayIsDefendedResolvedReportedAndForwarded)
{
    CTrackSegment* line =
        lay(shortline->GetPlayerId(), 4, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
    ASSERT_NE(line, nullptr);
    const std::vector<uint16_t> cards = {give(ann, CARD_TYPE_GOVERNMENT, 5), give(ann, CARD_TYPE_MONEY, 4),
                                         give(ann, CARD_TYPE_GOVERNMENT, 3)};
    updates();
    ASSERT_TRUE(requests().PlayerInfAction(INF_TARGET_TRACK_SL, line->GetId(), 47, 3, cards.data(), 0));
    pump();
    const std::vector<Update> all = updates();
    const std::vector<int> order = ids(all);
    ASSERT_EQ(count(all, kUpdateInfluenceOutcome), 1);
    ASSERT_EQ(order.back(), UPDATE_PLAYER_INF_ACTION);
    const Update& outcome = *std::find_if(all.begin(), all.end(),
                                          [](const Update& u) { return u.id == kUpdateInfluenceOutcome; });
    EXPECT_EQ(outcome.player, -1);
    EXPECT_EQ(outcome.u32(0), (uint32_t)INF_TARGET_TRACK_SL);
    EXPECT_EQ(outcome.u32(4), (uint32_t)line->GetId());
    EXPECT_EQ(outcome.payload[8], 47);
    EXPECT_EQ(outcome.u16(9), 0);
    EXPECT_EQ(outcome.u16(11), (uint16_t)shortline->GetPlayerId());
    EXPECT_EQ(outcome.payload[16], 3);
    // The shortline company was dealt its defence and gave it all back afterwards.
    EXPECT_EQ(shortline->GetCardCount(), 0);
    EXPECT_TRUE(deck().Verify("test"));
    const int reported = outcome.u16(13) == 0 ? outcome.payload[15] : outcome.payload[16];
    EXPECT_EQ(outcome.payload.size(), (size_t)(39 + 5 * reported));
    EXPECT_EQ(line->HasEffect(0), outcome.u16(13) != 0);
    EXPECT_TRUE(log->contains("Influence Action Engine:"));
    EXPECT_TRUE(log->contains("Attack( "));
    // The request itself reaches the screens and the opponents.
    const Update& forwarded = all.back();
    EXPECT_EQ(forwarded.u32(0), (uint32_t)line->GetId());
    EXPECT_EQ(forwarded.u32(4), (uint32_t)INF_TARGET_TRACK_SL);
    EXPECT_EQ(forwarded.payload[9], 3);
}

TEST_F(InfluenceCommands, ARefusedOrShortPlayChangesNothing)
{
    const uint16_t m5 = give(ann, CARD_TYPE_MONEY, 5);
    const uint16_t notHeld = cardId(CARD_TYPE_MONEY, 2);
    const uint16_t cards[] = {m5, notHeld};
    updates();
    ASSERT_TRUE(requests().PlayerInfAction(INF_TARGET_PLAYER, 1, 66, 2, cards, 0));
    pump();
    EXPECT_EQ(ids(updates()), (std::vector<int>{UPDATE_POST_MESSAGEBOX, UPDATE_PLAYER_INF_ACTION}));
    EXPECT_EQ(hand(ann), std::vector<uint16_t>{m5});
    EXPECT_FALSE(bob->IsInFinancialPanic());

    // A count beyond the ids sent, and a company that does not exist: dropped unanswered.
    std::vector<uint8_t> cut(14, 0);
    PutLE32(cut.data(), 1);
    cut[8] = 66;
    cut[9] = 5;
    PutLE16(cut.data() + 10, m5);
    postRaw(COMMAND_PLAYER_INF_ACTION, 0, cut);
    postRaw(COMMAND_PLAYER_INF_ACTION, 6, std::vector<uint8_t>(10, 0));
    pump();
    EXPECT_TRUE(updates().empty());
    EXPECT_TRUE(log->contains("Engine_DoCmd_PlayerInfAction: payload of 14 bytes is too short"));
    EXPECT_TRUE(log->contains("Engine_DoCmd_PlayerInfAction: player=6"));
    EXPECT_EQ(hand(ann), std::vector<uint16_t>{m5});
}

TEST_F(InfluenceCommands, NonUnionWorkersOnlyOnTheCompanysOwnSegment)
{
    CTrackSegment* annLine = lay(0, 1, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)));
    CTrackSegment* bobLine = lay(1, 4, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)));
    ASSERT_TRUE(annLine && bobLine);
    const uint16_t labor = give(ann, CARD_TYPE_LABOR, 4);
    ASSERT_TRUE(requests().PlayerInfAction(INF_TARGET_TRACK_OWN, bobLine->GetId(), 34, 1, &labor, 0));
    pump();
    EXPECT_EQ(bobLine->GetEffectList(), nullptr);
    EXPECT_EQ(hand(ann), std::vector<uint16_t>{labor});
    // Too little for the action.
    const uint16_t small = give(ann, CARD_TYPE_MONEY, 1);
    ASSERT_TRUE(requests().PlayerInfAction(INF_TARGET_TRACK_OWN, annLine->GetId(), 34, 1, &small, 0));
    pump();
    EXPECT_EQ(annLine->GetEffectList(), nullptr);

    ASSERT_TRUE(requests().PlayerInfAction(INF_TARGET_TRACK_OWN, annLine->GetId(), 34, 1, &labor, 0));
    pump();
    ASSERT_NE(annLine->GetEffectList(), nullptr);
    EXPECT_FLOAT_EQ(annLine->GetEffectList()->GetNonUnionFactor(), 0.5f);
    EXPECT_EQ(hand(ann), std::vector<uint16_t>{small});
    const std::vector<Update> all = updates();
    EXPECT_EQ(count(all, UPDATE_PLAYER_INF_ACTION), 3);
    EXPECT_EQ(count(all, kUpdateInfluenceOutcome), 0);
}

TEST_F(InfluenceCommands, DiplomacyIsTheSendersOwn)
{
    // Bob's machine asks to make Ann declare war on him: refused, nothing changes.
    std::vector<uint8_t> forged(8, 0);
    PutLE16(forged.data(), 0);
    PutLE16(forged.data() + 2, 1);
    PutLE32(forged.data() + 4, 0);
    postRaw(kRequestSetDiplomacy, 1, forged);
    pump();
    EXPECT_EQ(ann->GetRelation(1), 1);
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(GetTickerList().GetCount(), 0);
    EXPECT_TRUE(log->contains("Engine_DoCmd_SetDiplomacy: player 1 may not set the relations of player 0"));

    // Ann offers Bob an alliance: no news for her own move.
    ASSERT_TRUE(requests().SetDiplomacy(1, 2, kPlayerNone));
    pump();
    EXPECT_EQ(ann->GetRelation(1), 2);
    std::vector<Update> all = updatesOf(kUpdateDiplomacy);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].player, -1);
    EXPECT_EQ(all[0].u16(0), 0);
    EXPECT_EQ(all[0].u16(2), 1);
    EXPECT_EQ(all[0].u32(4), 2u);
    EXPECT_EQ(GetTickerList().GetCount(), 0);

    // Bob accepts, from his own machine: the local company hears of it.
    postRaw(kRequestSetDiplomacy, 1, {1, 0, 0, 0, 2, 0, 0, 0});
    pump();
    EXPECT_EQ(bob->GetRelation(0), 2);
    EXPECT_EQ(ann->GetMutualRelation(1), 2);
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    // One of the acceptance's variants, with both names.
    const std::string news = GetTickerList().GetMessage(0)->GetText();
    EXPECT_NE(news.find("Bob"), std::string::npos) << news;
    EXPECT_NE(news.find("Ann"), std::string::npos) << news;
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetFilterCategory(), TickerCategory::Unfilterable);
    EXPECT_EQ(updatesOf(kUpdateDiplomacy).size(), 1u);
    // The same relation again is still reported; one out of range, or towards oneself, is not.
    postRaw(kRequestSetDiplomacy, 1, {1, 0, 0, 0, 2, 0, 0, 0});
    postRaw(kRequestSetDiplomacy, 1, {1, 0, 0, 0, 7, 0, 0, 0});
    postRaw(kRequestSetDiplomacy, 1, {1, 0, 1, 0, 0, 0, 0, 0});
    pump();
    EXPECT_EQ(updatesOf(kUpdateDiplomacy).size(), 1u);
    EXPECT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(bob->GetRelation(0), 2);
}

TEST_F(InfluenceCommands, CardsAreCashedInResentAndBoughtAsAsked)
{
    const uint16_t m3 = give(ann, CARD_TYPE_MONEY, 3);
    const uint16_t wild = give(ann, CARD_TYPE_LABOR, 0);
    const int64_t cash = ann->GetCash();
    updates();
    ASSERT_TRUE(requests().CashInCard(wild));
    ASSERT_TRUE(requests().CashInCard(cardId(CARD_TYPE_DIRTY_TRICKS, 5))); // not held
    pump();
    EXPECT_EQ(ann->GetCash(), cash + 6 * 500000);
    EXPECT_EQ(hand(ann), std::vector<uint16_t>{m3});
    std::vector<Update> all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{UPDATE_PLAYER_HAND}));
    EXPECT_EQ(all[0].u32(0), 0u);
    EXPECT_EQ(all[0].u32(4), (uint32_t)wild + 1);

    // The hand is resent only to its holder's own machine.
    ASSERT_TRUE(requests().RequestPlayerHand(1));
    ASSERT_TRUE(requests().RequestPlayerHand(0));
    pump();
    all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{UPDATE_INFLUENCE_CLEAR_HAND, UPDATE_PLAYER_HAND}));
    EXPECT_EQ(all[0].payload.size(), 0u);
    EXPECT_EQ(all[1].u32(0), (uint32_t)m3 + 1);

    ASSERT_TRUE(requests().SetBuyInfluenceLevel(3, 0));
    ASSERT_TRUE(requests().SetBuyInfluenceType(CARD_TYPE_GOVERNMENT, 0));
    pump();
    EXPECT_EQ(ann->GetBuyLevel(), 3);
    EXPECT_EQ(ann->GetCardPreference(), CARD_TYPE_GOVERNMENT);
    EXPECT_TRUE(log->contains("Set buy influence level to 3 for player Ann"));
    ASSERT_TRUE(requests().SetBuyInfluenceLevel(9, 0));
    ASSERT_TRUE(requests().SetBuyInfluenceType(7, 0));
    ASSERT_TRUE(requests().SetBuyInfluenceLevel(-1, 0));
    pump();
    EXPECT_EQ(ann->GetBuyLevel(), 3);
    EXPECT_EQ(ann->GetCardPreference(), CARD_TYPE_GOVERNMENT);
    ASSERT_TRUE(requests().SetBuyInfluenceType(CARD_TYPE_ALL, 0));
    pump();
    EXPECT_EQ(ann->GetCardPreference(), CARD_TYPE_ALL);
    EXPECT_TRUE(updates().empty());
}

} // namespace
