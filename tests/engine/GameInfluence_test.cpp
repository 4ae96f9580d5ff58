// Influence contests resolved by the game on the small map with the shipped deck: how attack and
// defence cards meet and which leave their hands, blocked attacks, wild defences, allies who do not
// defend, the stock raid's share and scandal points, protected shortlines, a city contest without
// a shortline company, the checks that refuse a play, the general strike and the effects a
// departing company leaves behind.
#include "tests/engine/InfluenceFixture.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace influence_test;

namespace
{

// The action numbers as the deck knows them; the small deck written in a later test gives the
// panic the same 66.
constexpr int kPanic = 66;
constexpr int kStockRaid = 67;
constexpr int kStrike = 65;
constexpr int kInvestigation = 64;

// Adds short forms for playing a contest and for dealing several cards. The world, the deck and
// the companies come from the base class.
class GameInfluence : public InfluenceGame
{
protected:
    // The general form, for targets that are not a company as a whole: target is the company that
    // defends, or -1 for none, and targetId is the segment or city concerned.
    bool resolve(CPlayer* attacker, int target, int32_t targetId, int action, int kind,
                 const std::vector<uint16_t>& cards, InfluenceOutcome& outcome)
    {
        return GetGame().ResolveInfluenceAction(attacker->GetPlayerId(), target, targetId, action,
                                                (int)cards.size(), kind, cards.data(), outcome);
    }
    // For a contest against a company, whose id then serves both as the target and as the target's
    // id.
    bool resolve(CPlayer* attacker, CPlayer* target, int action, const std::vector<uint16_t>& cards,
                 InfluenceOutcome& outcome)
    {
        return resolve(attacker, target->GetPlayerId(), target->GetPlayerId(), action, INF_TARGET_PLAYER,
                       cards, outcome);
    }
    // Deals one card for each value and returns the ids in the order given, not sorted. An id
    // stands for a type and a value, so two cards alike have the same id and differ just in
    // number.
    static std::vector<uint16_t> giveAll(CPlayer* player, int type, const std::vector<int>& values)
    {
        std::vector<uint16_t> ids;
        for (int v : values)
            ids.push_back(give(player, type, v));
        return ids;
    }
};

TEST_F(GameInfluence, CardsMeetInOrderOfValueAndTheSurplusCarriesTheAttack)
{
    // Played out of order: the contest sorts them.
    const std::vector<uint16_t> attack = giveAll(ann, CARD_TYPE_MONEY, {5, 2, 3});
    // Two cards against three, so one attack card is bound to be left without an opponent.
    giveAll(bob, CARD_TYPE_MONEY, {4, 3});
    const uint16_t government = give(bob, CARD_TYPE_GOVERNMENT, 1); // not a card the panic admits
    InfluenceOutcome outcome;
    ASSERT_TRUE(resolve(ann, bob, kPanic, attack, outcome));

    // The counts after sorting: 2 meets 3, 3 meets 4, and the 5 finds nobody and is the surplus.
    EXPECT_EQ(outcome.attackCount, 3);
    EXPECT_EQ(outcome.defenceCount, 2);
    EXPECT_EQ(outcome.surplusCount, 1);
    EXPECT_FALSE(outcome.allied);
    // The surplus is the 5: (ln 5 + 3) x 120 ticks of panic.
    EXPECT_EQ(outcome.effectTicks, 553);
    ASSERT_EQ(outcome.pairings.size(), 3u);
    const uint16_t m = (uint16_t)CARD_TYPE_MONEY;
    // The pairs as they must come out, weakest attack card first; 0xFFFF stands for no defence
    // card.
    const struct
    {
        uint16_t attack, defence;
    } expected[] = {{cardId(m, 2), cardId(m, 3)}, {cardId(m, 3), cardId(m, 4)}, {cardId(m, 5), 0xFFFF}};
    // Starts with the government card, which takes no part. The defence cards that survive are
    // added in the loop, because chance decides which ones do.
    std::vector<uint16_t> bobLeft = {government};
    for (size_t i = 0; i < 3; ++i)
    {
        const InfluencePairing& p = outcome.pairings[i];
        ASSERT_NE(p.attack, nullptr);
        EXPECT_EQ(p.attack->GetId(), expected[i].attack) << i;
        EXPECT_EQ(p.defence ? p.defence->GetId() : 0xFFFF, expected[i].defence) << i;
        // The weaker attack card always goes; the defence card sometimes goes with it.
        EXPECT_TRUE(p.spent & kInfluenceAttackSpent) << i;
        // The expected hand is built from what the outcome reports, so the test holds whichever
        // way chance falls.
        if (p.defence && !(p.spent & kInfluenceDefenceSpent)) bobLeft.push_back(p.defence->GetId());
    }
    // The surplus card carried the attack and is used up as well.
    EXPECT_EQ(outcome.pairings[2].spent, kInfluenceAttackSpent);
    // hand() is compared as a sorted list, so the ids must be put in the same order first.
    std::sort(bobLeft.begin(), bobLeft.end());
    EXPECT_TRUE(hand(ann).empty());
    EXPECT_EQ(hand(bob), bobLeft);
    EXPECT_TRUE(bob->IsInFinancialPanic());
    EXPECT_FALSE(ann->IsInFinancialPanic());
    EXPECT_TRUE(deck().Verify("test"));

    // Scandal points: 5 for the contest and the attack cards' values; a quarter of each
    // defence card's, rounded.
    EXPECT_EQ(ann->GetScandalPoints(), 5 + 2 + 3 + 5);
    EXPECT_EQ(bob->GetScandalPoints(), 1 + 1);
    EXPECT_TRUE(log->contains("Influence Action :"));

    // The record is the outcome as bytes: 34 of fixed fields, 5 for each pairing and 5 at the end.
    // Three pairings give 54. The offsets below are a format that its readers depend on.
    const std::vector<uint8_t> r = outcome.GetRecord();
    ASSERT_EQ(r.size(), 34u + 3 * 5 + 5);
    EXPECT_EQ(GetLE32(r.data()), 0u);
    EXPECT_EQ(GetLE32(r.data() + 4), 1u);
    EXPECT_EQ(r[8], kPanic);
    EXPECT_EQ(GetLE16(r.data() + 9), 0);
    EXPECT_EQ(GetLE16(r.data() + 11), 1);
    EXPECT_EQ(GetLE16(r.data() + 13), 1);
    // The defence count is written before the attack count, the other way round from the order
    // used above.
    EXPECT_EQ(r[15], 2);
    EXPECT_EQ(r[16], 3);
    EXPECT_EQ(r[17], 0);
    EXPECT_EQ(GetLE32(r.data() + 18), 553u);
    // The money that changed hands, as 64 bits; a panic moves none.
    EXPECT_EQ(GetLE64(r.data() + 26), 0u);
    // The first pairing: attack card id, defence card id, and one byte telling which of them were
    // spent.
    EXPECT_EQ(GetLE16(r.data() + 34), cardId(m, 2));
    EXPECT_EQ(GetLE16(r.data() + 36), cardId(m, 3));
    EXPECT_EQ(r[38], outcome.pairings[0].spent);
    // The third pairing starts at 34 + 2 x 5 = 44.
    EXPECT_EQ(GetLE16(r.data() + 44), cardId(m, 5));
    // A missing defence card is written as 0 in the record, not as the 0xFFFF used in this test's
    // own table.
    EXPECT_EQ(GetLE16(r.data() + 46), 0);
    EXPECT_EQ(r[48], kInfluenceAttackSpent);
    EXPECT_EQ(std::vector<uint8_t>(r.end() - 5, r.end()), std::vector<uint8_t>(5, 0));
}

TEST_F(GameInfluence, AsManyDefenceCardsAsAttackCardsBlockTheAttack)
{
    struct Case
    {
        const char* name;
        std::vector<int> attack, defence;
        // Whether the attack is expected to take effect, that is, whether an attack card is left
        // over.
        bool through;
        // The larger of the two card counts, since leftovers on either side get a pairing of their
        // own.
        size_t pairings;
    };
    // The number of cards decides and not their strength: two 5s are stopped by two 1s. Strength
    // matters just for which cards are lost. A wild card, value 0, stops a single card like any
    // other, so of 1 and 5 one still comes through.
    const Case cases[] = {
        {"equal counts, every attack card stronger", {5, 5}, {1, 1}, false, 2},
        {"a defence card left over", {3, 3}, {1, 2, 1}, false, 3},
        {"equal values take both", {3, 3, 4}, {3}, true, 3},
        {"a wild defence stops one card only", {1, 5}, {0}, true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties both hands, so survivors of the case before cannot join in.
        ann->DiscardAllCards(false);
        bob->DiscardAllCards(false);
        const std::vector<uint16_t> attack = giveAll(ann, CARD_TYPE_MONEY, c.attack);
        giveAll(bob, CARD_TYPE_MONEY, c.defence);
        InfluenceOutcome outcome;
        ASSERT_TRUE(resolve(ann, bob, kPanic, attack, outcome));
        EXPECT_EQ(outcome.surplusCount != 0, c.through);
        EXPECT_EQ(bob->IsInFinancialPanic(), c.through);
        ASSERT_EQ(outcome.pairings.size(), c.pairings);
        // The 39 is the 34 fixed bytes and the 5 at the end.
        EXPECT_EQ(outcome.GetRecord().size(), 39 + 5 * c.pairings);
        // What the pairings say left the hands is exactly what left them.
        std::vector<uint16_t> annLeft, bobLeft;
        // Works out both hands from the pairings and checks the rules of loss on the way. The
        // rules fix which cards must go; the stronger card may go too, so nothing is asserted
        // about it.
        for (const InfluencePairing& p : outcome.pairings)
        {
            if (p.attack && !(p.spent & kInfluenceAttackSpent)) annLeft.push_back(p.attack->GetId());
            if (p.defence && !(p.spent & kInfluenceDefenceSpent)) bobLeft.push_back(p.defence->GetId());
            if (p.attack && p.defence)
            {
                const int va = p.attack->GetFaceValue(), vd = p.defence->GetFaceValue();
                // The attack card is lost to a wild card or to a higher value.
                if (vd == 0 || va < vd)
                {
                    EXPECT_TRUE(p.spent & kInfluenceAttackSpent);
                }
                // A weaker defence card is lost in turn, unless it is wild.
                if (vd != 0 && vd < va)
                {
                    EXPECT_TRUE(p.spent & kInfluenceDefenceSpent);
                }
                if (va == vd)
                {
                    EXPECT_EQ(p.spent, kInfluenceBothSpent);
                }
            }
            else if (!p.attack)
            {
                // A defence card with nothing to meet goes back to its hand unspent.
                EXPECT_EQ(p.spent, kInfluenceNoneSpent);
            }
        }
        std::sort(annLeft.begin(), annLeft.end());
        std::sort(bobLeft.begin(), bobLeft.end());
        EXPECT_EQ(hand(ann), annLeft);
        EXPECT_EQ(hand(bob), bobLeft);
        // Ends the panic at once, or the next case would find Bob already in one and could not
        // tell whether its own attack got through. A company without any effects may have no list.
        if (bob->GetEffectList()) bob->GetEffectList()->ExpireEffects(true);
    }
    EXPECT_TRUE(deck().Verify("test"));
}

TEST_F(GameInfluence, AWildDefenceAlwaysTakesTheAttackCardAndUsuallySurvives)
{
    const uint16_t wild = give(bob, CARD_TYPE_PUBLICITY, 0);
    int survived = 0;
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i)
    {
        // The wild card is sometimes lost, so a new one is dealt, and just then; otherwise a
        // second card would join the defence.
        if (bob->GetCardCount() == 0) give(bob, CARD_TYPE_PUBLICITY, 0);
        const uint16_t card = give(ann, CARD_TYPE_PUBLICITY, 5);
        InfluenceOutcome outcome;
        ASSERT_TRUE(resolve(ann, bob, kInvestigation, {card}, outcome));
        ASSERT_EQ(outcome.pairings.size(), 1u);
        // One card against one leaves no surplus, so the value of 5 does not help the attacker.
        EXPECT_EQ(outcome.surplusCount, 0);
        EXPECT_TRUE(outcome.pairings[0].spent & kInfluenceAttackSpent);
        if (!(outcome.pairings[0].spent & kInfluenceDefenceSpent))
        {
            ++survived;
            // Comparing with the first card's id also works after a replacement, because a wild
            // card of the same type has the same id.
            EXPECT_EQ(hand(bob), std::vector<uint16_t>{wild});
        }
        EXPECT_EQ(ann->GetCardCount(), 0);
    }
    // The loss is left to chance, so the bounds are wide: of 200 rounds more than 160 must end
    // with the wild card kept, and at least one must lose it.
    EXPECT_GT(survived, rounds * 8 / 10);
    EXPECT_LT(survived, rounds);
    // An investigation earns its attacker no points for the contest or its cards; a wild card
    // earns its defender none.
    EXPECT_EQ(ann->GetScandalPoints(), 0);
    EXPECT_EQ(bob->GetScandalPoints(), 0);
}

TEST_F(GameInfluence, AnAllyDoesNotDefendAndTheAllianceEndsOnBothSides)
{
    // Relation 2 is the alliance, and each side holds its own copy. After the contest both must
    // have fallen back to 1.
    ann->SetRelation(1, 2);
    bob->SetRelation(0, 2);
    // Two 5s would have blocked the two 3s, so the attack can get through just because an ally
    // does not defend.
    const std::vector<uint16_t> defence = giveAll(bob, CARD_TYPE_MONEY, {5, 5});
    const std::vector<uint16_t> attack = giveAll(ann, CARD_TYPE_MONEY, {3, 3});
    // Dropping what has been posted so far leaves only the contest's own updates to be counted.
    updates();
    InfluenceOutcome outcome;
    ASSERT_TRUE(resolve(ann, bob, kPanic, attack, outcome));
    EXPECT_TRUE(outcome.allied);
    EXPECT_EQ(outcome.defenceCount, 0);
    EXPECT_EQ(outcome.surplusCount, 2);
    EXPECT_EQ(outcome.GetRecord()[17], 1);
    EXPECT_TRUE(bob->IsInFinancialPanic());
    std::vector<uint16_t> sorted = defence;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(hand(bob), sorted);
    // A contest against a company spends every surplus card.
    EXPECT_TRUE(hand(ann).empty());
    EXPECT_EQ(ann->GetRelation(1), 1);
    EXPECT_EQ(bob->GetRelation(0), 1);
    // One update for each direction of the relation: first Ann towards Bob, then Bob towards Ann,
    // each with the new value.
    const std::vector<Update> peace = updatesOf(3300);
    ASSERT_EQ(peace.size(), 2u);
    EXPECT_EQ(peace[0].u16(0), 0);
    EXPECT_EQ(peace[0].u16(2), 1);
    EXPECT_EQ(peace[0].u32(4), 1u);
    EXPECT_EQ(peace[1].u16(0), 1);
    EXPECT_EQ(peace[1].u16(2), 0);
}

TEST_F(GameInfluence, AStockRaidOfTwentyFiveTakesAllTheCash)
{
    // An uneven amount, so a share worked out with a rounding loss would leave something behind.
    const int64_t cash = 1234567;
    bob->SetCash(cash);
    const int64_t annCash = ann->GetCash();
    give(bob, CARD_TYPE_LABOR, 5); // no defence against a raid
    // Three 5s and two more of another type make 25, the strength at which the raid takes the full
    // 100 percent.
    std::vector<uint16_t> attack = giveAll(ann, CARD_TYPE_MONEY, {5, 5, 5});
    for (uint16_t id : giveAll(ann, CARD_TYPE_DIRTY_TRICKS, {5, 5}))
        attack.push_back(id);
    InfluenceOutcome outcome;
    ASSERT_TRUE(resolve(ann, bob, kStockRaid, attack, outcome));
    EXPECT_EQ(outcome.raidPercent, 100);
    EXPECT_EQ(outcome.money, cash);
    EXPECT_EQ(bob->GetCash(), 0);
    EXPECT_EQ(ann->GetCash(), annCash + cash);
    EXPECT_EQ(GetLE64(outcome.GetRecord().data() + 26), (uint64_t)cash);
    // The share taken stands just before the 64-bit money field in the record.
    EXPECT_EQ(GetLE32(outcome.GetRecord().data() + 22), 100u);
    // 50 for a raid beyond half, then 5 and the cards' 25; unless the raid's points set off a
    // scandal at the contest's check, which clears them first.
    const int32_t expected = log->contains("Scandal occured") ? 5 + 25 : 50 + 5 + 25;
    EXPECT_EQ(ann->GetScandalPoints(), expected);
    EXPECT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetPlayer(), 1);

    // Against a company without money the raid is refused before a card moves.
    const uint16_t more = give(ann, CARD_TYPE_MONEY, 5);
    const uint16_t more2 = give(ann, CARD_TYPE_MONEY, 4);
    updates();
    ASSERT_FALSE(resolve(ann, bob, kStockRaid, {more, more2}, outcome));
    EXPECT_EQ(ann->GetCardCount(), 2);
    const std::vector<Update> box = updatesOf(UPDATE_POST_MESSAGEBOX);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(std::string((const char*)box[0].payload.data()),
              FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortNoMoney), {{"TARGET", "Bob"}}));
}

TEST_F(GameInfluence, AProtectedShortlineIsForcedOrRuinedOnlyByItsProtector)
{
    // A finished line from BBB to CCC that belongs to the shortline company, not to one of the
    // players.
    CTrackSegment* line =
        lay(shortline->GetPlayerId(), 4, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
    ASSERT_NE(line, nullptr);
    const int32_t id = line->GetId();
    const int sl = shortline->GetPlayerId();
    InfluenceOutcome outcome;
    // Action 47 puts the line under Bob's protection.
    ASSERT_TRUE(resolve(bob, sl, id, 47, INF_TARGET_TRACK_SL, {give(bob, CARD_TYPE_GOVERNMENT, 4)}, outcome));
    // A card of 4 gives 5 x 4 + 10 = 30, times 288 is 8640 ticks.
    EXPECT_EQ(outcome.effectTicks, (5 * 4 + 10) * 288);
    EXPECT_TRUE(line->HasEffect(1));

    // Ann may neither force a sale nor ruin it; the refusal names the protector.
    const std::string reason =
        FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortShortlineProtected),
                         {{"RRLIST", GetGame().GetPlayerArray().FormatPlayerList(1u << 1, 2)}});
    for (int action : {48, 49})
    {
        // Dealt anew for each action and discarded at its end, so the hand holds exactly these two
        // when it is counted.
        std::vector<uint16_t> cards = {give(ann, CARD_TYPE_MONEY, 5), give(ann, CARD_TYPE_MONEY, 2)};
        std::string why;
        // The check on its own gives the reason as text. The full contest is tried after it and
        // must refuse for the same play, leaving the cards in the hand.
        EXPECT_FALSE(
            GetGame().ValidateInfluenceAction(0, sl, id, action, 2, INF_TARGET_TRACK_SL, cards.data(), why));
        EXPECT_EQ(why, reason);
        EXPECT_NE(why.find("BL protects"), std::string::npos) << why;
        EXPECT_FALSE(resolve(ann, sl, id, action, INF_TARGET_TRACK_SL, cards, outcome));
        EXPECT_EQ(ann->GetCardCount(), 2);
        ann->DiscardAllCards(false);
    }
    EXPECT_NE(GetGame().GetTrackSegmentArray().GetSegment(id), nullptr);

    // Its protector forces the sale: an auction of the shortline company's segment at half its
    // worth.
    drainQueue(GetApp().GetRequestQueue());
    // Taken before the contest, for comparison with the opening price in the request.
    const int64_t half = line->GetMarketValue() / 2;
    ASSERT_TRUE(resolve(bob, sl, id, 48, INF_TARGET_TRACK_SL,
                        {give(bob, CARD_TYPE_GOVERNMENT, 5), give(bob, CARD_TYPE_MONEY, 1)}, outcome));
    // The sale is just asked for by a request and is not run here, so the line still belongs to
    // the shortline company for the steps below.
    CPacket* trigger = GetApp().GetRequestQueue().Pop();
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->GetType(), COMMAND_AUCTION_TRIGGER);
    EXPECT_EQ(trigger->GetPlayer(), sl);
    EXPECT_EQ((int32_t)GetLE32(trigger->GetPayload() + 5), id);
    EXPECT_EQ((int64_t)GetLE64(trigger->GetPayload() + 15), half);
    // Popping handed the packet over to the test, which has to free it.
    delete trigger;

    // Once the protector leaves the game its protection goes, and Ann may ruin the line.
    GetGame().RemovePlayerInfluenceEffects(1);
    EXPECT_FALSE(line->HasEffect(-1));
    // The same action that was refused above now succeeds, with nothing changed but the
    // protection.
    ASSERT_TRUE(resolve(ann, sl, id, 49, INF_TARGET_TRACK_SL,
                        {give(ann, CARD_TYPE_DIRTY_TRICKS, 5), give(ann, CARD_TYPE_MONEY, 2)}, outcome));
    EXPECT_EQ(GetGame().GetTrackSegmentArray().GetSegment(id), nullptr);
}

TEST_F(GameInfluence, ACityContestWithoutAShortlineCompanyMeetsNoDefence)
{
    // Both the game's reference to the shortline company and that company's type are changed, so
    // it cannot be found by either.
    GetGame().m_iShortlinePlayer = -1;
    shortline->SetType(PLAYER_KIND_COMPUTER);
    CCity* aaa = city("AAA");
    ASSERT_NE(aaa, nullptr);
    // Gives Ann a line at AAA, so she counts among the companies present there.
    ASSERT_NE(lay(0, 1, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt), nullptr);
    const int access = aaa->GetAccessLevel();
    // Action 51 takes away a free place, so there must be one to take.
    ASSERT_GT(access, aaa->CountPlayersPresent());
    InfluenceOutcome outcome;
    ASSERT_TRUE(resolve(ann, -1, aaa->GetId(), 51, INF_TARGET_CITY,
                        {give(ann, CARD_TYPE_GOVERNMENT, 5), give(ann, CARD_TYPE_DIRTY_TRICKS, 1)}, outcome));
    EXPECT_EQ(aaa->GetAccessLevel(), access - 1);
    EXPECT_EQ(outcome.defenceCount, 0);
    // The target of -1, written in 16 bits.
    EXPECT_EQ(GetLE16(outcome.GetRecord().data() + 11), 0xFFFF);

    // A favour for Ann where every place is taken; a second is refused while it lasts.
    for (int i = 0; i < kCityAccessMax && aaa->GetAccessLevel() > aaa->CountPlayersPresent(); ++i)
        aaa->DecreaseAccess();
    // The loop above has used up the free places; its fixed number of rounds ends it even if the
    // level stopped falling.
    ASSERT_LE(aaa->GetAccessLevel(), aaa->CountPlayersPresent());
    ASSERT_TRUE(
        resolve(ann, -1, aaa->GetId(), 52, INF_TARGET_CITY, {give(ann, CARD_TYPE_GOVERNMENT, 5)}, outcome));
    EXPECT_EQ(outcome.effectTicks, 720);
    // The city remembers who holds the favour, and this is what turns Bob's attempt down.
    EXPECT_EQ(aaa->GetEffectOwner(), 0);
    std::string why;
    const uint16_t card = give(bob, CARD_TYPE_GOVERNMENT, 5);
    EXPECT_FALSE(GetGame().ValidateInfluenceAction(1, -1, aaa->GetId(), 52, 1, INF_TARGET_CITY, &card, why));
    EXPECT_EQ(why, FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortIncreaseOtherAccess),
                                    {{"TARGET", aaa->GetName()}}));
    // The favour ends with its holder.
    GetGame().RemovePlayerInfluenceEffects(0);
    EXPECT_EQ(aaa->GetEffectOwner(), kNoEffectOwner);
}

TEST_F(GameInfluence, AShortlineIsCharteredFromTheCityToItsFirstFreeNeighbour)
{
    CCity* aaa = city("AAA");
    CCity* bbb = city("BBB");
    ASSERT_TRUE(aaa && bbb);
    const int64_t cost = GetGame().GetEngineOptions().nBuildShortlineCost;
    ASSERT_GT(cost, 0);
    // A new line needs a free track slot at each end, so the capacity is checked before the
    // charter is tried.
    for (CCity* c : {aaa, bbb, city("CCC")})
        ASSERT_GT(c->ComputeTrackCapacity(), 0);

    // Without the money the charter is refused before a card moves.
    ann->SetCash(cost - 1000000 - 200000);
    // The same cards are used again for the contest below, as the refused check does not take
    // them.
    std::vector<uint16_t> cards = {give(ann, CARD_TYPE_GOVERNMENT, 5), give(ann, CARD_TYPE_MONEY, 2)};
    std::string why;
    EXPECT_FALSE(GetGame().ValidateInfluenceAction(0, shortline->GetPlayerId(), aaa->GetId(), 53, 2,
                                                   INF_TARGET_CITY, cards.data(), why));
    EXPECT_EQ(why, theStringTable.GetString(SID_InfluenceAbortBuildCantAfford));

    ann->SetCash(10 * cost);
    updates();
    InfluenceOutcome outcome;
    // The shortline company is the target here and not an opponent: it will own the new line while
    // Ann pays for it.
    ASSERT_TRUE(resolve(ann, shortline->GetPlayerId(), aaa->GetId(), 53, INF_TARGET_CITY, cards, outcome));
    EXPECT_EQ(outcome.money, cost);
    EXPECT_EQ(ann->GetCash(), 10 * cost - cost);
    // Looked up by its owner as well, so a line that went to Ann instead would not be found.
    const CTrackSegment* built = aaa->FindSegmentTo(bbb->GetId(), shortline->GetPlayerId());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetNote(), "Build shortline influence");
    // The charter starts the building and does not hand over a finished line.
    EXPECT_TRUE(built->IsUnderConstruction());
    const std::vector<Update> created = updatesOf(UPDATE_TRACK_CREATED);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].u32(0), (uint32_t)built->GetId());
    EXPECT_EQ(created[0].player, shortline->GetPlayerId());
    // One of the news text's variants, naming the backer and both cities.
    const std::vector<std::string> news = tickerTexts();
    // The wording is picked from several variants, so the test looks for the three names and not
    // for a fixed sentence.
    EXPECT_TRUE(std::any_of(news.begin(), news.end(),
                            [&](const std::string& line)
                            {
                                return line.find("Ann") != std::string::npos &&
                                       line.find(aaa->GetName()) != std::string::npos &&
                                       line.find(bbb->GetName()) != std::string::npos;
                            }));

    // Its only neighbour is joined now: a second charter has nowhere to go.
    cards = {give(ann, CARD_TYPE_GOVERNMENT, 5), give(ann, CARD_TYPE_MONEY, 2)};
    log->clear();
    EXPECT_FALSE(resolve(ann, shortline->GetPlayerId(), aaa->GetId(), 53, INF_TARGET_CITY, cards, outcome));
    EXPECT_TRUE(log->contains("No track slots in destination cities")) << log->lines().back().text;
    // Still 9 x cost: the second charter has not been charged.
    EXPECT_EQ(ann->GetCash(), 10 * cost - cost);
}

TEST_F(GameInfluence, APanicOfOnlyWildCardsLastsAsIfOnePointWereLeft)
{
    // A deck whose panic costs nothing, so that wild cards alone may pay for it.
    const std::string path = dir.file("cards.txt");
    WriteWholeFile(path, "[InfluenceCardData]\nWild=0 M 4 \"w\"\nOne=1 M 4 \"o\"\n[ActionTarget_Player]\n"
                         "FinancialPanic=66 \"Panic\" \"M\" 0 \"d\" \"r\"\n");
    // Reading returns 0 on success. Rebuild() must follow before a card is dealt, so that the pile
    // is made from the new definitions.
    ASSERT_EQ(deck().ReadFromIni(path.c_str()), 0);
    deck().Rebuild();
    const uint16_t wild = give(ann, CARD_TYPE_MONEY, 0);
    InfluenceOutcome outcome;
    ASSERT_TRUE(resolve(ann, bob, kPanic, {wild}, outcome));
    EXPECT_EQ(outcome.surplusCount, 1);
    // The length is (ln of the value + 3) x 120. A wild card is worth 0, which has no logarithm,
    // so it counts as 1: ln 1 is 0 and 3 x 120 gives 360.
    EXPECT_EQ(outcome.effectTicks, 360);
    EXPECT_TRUE(bob->IsInFinancialPanic());
}

TEST_F(GameInfluence, PlaysThatTheChecksRefuse)
{
    // For the last case: a segment that exists but belongs to Bob and so is no shortline's.
    CTrackSegment* bobLine = lay(1, 1, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
    ASSERT_NE(bobLine, nullptr);
    // The five cards are chosen so that each case fails at one check and passes those before it; 5
    // and 3 of labor, for instance, are strong enough for a strike.
    const uint16_t m5 = give(ann, CARD_TYPE_MONEY, 5);
    const uint16_t m1 = give(ann, CARD_TYPE_MONEY, 1);
    const uint16_t l5 = give(ann, CARD_TYPE_LABOR, 5);
    const uint16_t l3 = give(ann, CARD_TYPE_LABOR, 3);
    const uint16_t d5 = give(ann, CARD_TYPE_DIRTY_TRICKS, 5);
    // An id of a card that was never dealt to Ann.
    const uint16_t notHeld = cardId(CARD_TYPE_GOVERNMENT, 3);
    // Bob is on strike, so protected against the next one.
    bob->ApplyTimedEffect(new CTimedEffect(0.0f, TimedEffectKind::Strike, 0, now() + 720, false));
    auto text = [](int id) { return std::string(theStringTable.GetString(id)); };
    struct Case
    {
        const char* name;
        int target;
        int32_t targetId;
        int action, kind;
        std::vector<uint16_t> cards;
        // The text for the player, and the log line that tells which check refused.
        std::string reason, line;
    };
    // The 5 of money sent twice is refused because Ann holds just one. The company with id 6 does
    // not exist, so its name in the text is empty.
    const Case cases[] = {
        {"no cards", 1, 1, kPanic, 0, {}, text(SID_InfluenceAbortNotEnough), "No cards were sent"},
        {"a card not held",
         1,
         1,
         kPanic,
         0,
         {m5, notHeld},
         text(SID_InfluenceAbortUnownedCard),
         "Card total and type check"},
        {"the same card twice",
         1,
         1,
         kPanic,
         0,
         {m5, m5},
         text(SID_InfluenceAbortUnownedCard),
         "Card total and type check"},
        {"a type the action refuses",
         1,
         1,
         kPanic,
         0,
         {m5, l5},
         text(SID_InfluenceAbortWrongType),
         "Card total and type check"},
        {"too little", 1, 1, kPanic, 0, {m5}, text(SID_InfluenceAbortNotEnough), "Total influence check"},
        {"a protected company",
         1,
         1,
         kStrike,
         0,
         {l5, l3},
         FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortStrikeImmune), {{"TARGET", "Bob"}}),
         "Immune date is greater than game time"},
        {"no such company",
         6,
         6,
         kPanic,
         0,
         {m5, m1},
         FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortOutOfGame), {{"TARGET", ""}}),
         "they are out of the game"},
        {"a segment that is gone",
         1,
         99,
         22,
         INF_TARGET_TRACK_OPP,
         {d5},
         text(SID_InfluenceAbortTrackAbandoned),
         "Player track abandoned"},
        {"a shortline segment that is not",
         1,
         bobLine->GetId(),
         47,
         INF_TARGET_TRACK_SL,
         {m5},
         FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortShortlinePurchased),
                          {{"TARGET", bobLine->GetName(false, false)}}),
         "Changed owner, no longer shortline"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        std::string why;
        EXPECT_FALSE(GetGame().ValidateInfluenceAction(0, c.target, c.targetId, c.action, (int)c.cards.size(),
                                                       c.kind, c.cards.data(), why));
        EXPECT_EQ(why, c.reason);
        EXPECT_FALSE(why.empty());
        // Shows that the placeholder was filled in and did not reach the player as it stands.
        EXPECT_EQ(why.find("TARGET"), std::string::npos) << why;
        EXPECT_TRUE(log->contains(c.line)) << c.line;
        InfluenceOutcome outcome;
        // The contest has to run the same checks itself, because it can be asked for without a
        // check beforehand.
        EXPECT_FALSE(resolve(ann, c.target, c.targetId, c.action, c.kind, c.cards, outcome));
        EXPECT_EQ(ann->GetCardCount(), 5);
    }
    // The local company is told each reason; no card moved and nobody gained points.
    EXPECT_EQ(updatesOf(UPDATE_POST_MESSAGEBOX).size(), std::size(cases));
    EXPECT_EQ(ann->GetScandalPoints(), 0);
    EXPECT_TRUE(deck().Verify("test"));

    // Nor may a company attack itself.
    InfluenceOutcome outcome;
    // These cards are enough for a panic, so the refusal can only be due to the target.
    EXPECT_FALSE(resolve(ann, ann, kPanic, {m5, m1}, outcome));
    EXPECT_TRUE(log->contains("Player 0, tried to attack themselves"));
}

TEST_F(GameInfluence, AGeneralStrikeStrikesEveryCompanyNotProtected)
{
    CPlayer* carl = addPlayer("Carl");
    ASSERT_NE(carl, nullptr);
    // Carl is protected by a strike of his own.
    carl->ApplyTimedEffect(new CTimedEffect(0.0f, TimedEffectKind::Strike, 0, now() + 100, false));
    // A panic is another kind of effect and does not protect Bob.
    bob->ApplyTimedEffect(new CTimedEffect(0.0f, TimedEffectKind::FinancialPanic, 0, now() + 100, false));
    updates();
    EXPECT_EQ(GetGame().StartGeneralStrike(1), 720);
    for (CPlayer* p : {ann, bob})
    {
        EXPECT_TRUE(p->IsOperationHalted()) << p->GetName();
        EXPECT_EQ(p->GetEffectList()->GetStrikeEnd(), now() + 720) << p->GetName();
    }
    // Unchanged: protection means that the running strike is neither replaced nor made longer.
    EXPECT_EQ(carl->GetEffectList()->GetStrikeEnd(), now() + 100);
    // The shortline company has no strike of its own and is still left out.
    EXPECT_FALSE(shortline->IsOperationHalted());
    EXPECT_NE(GetGame().GetGameEffectList().FindEffectByTag(TimedEffectKind::GlobalStrike), nullptr);
    EXPECT_EQ(updatesOf(3315).size(), 1u);
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetDisplayLevel(), 3);
    // Ann is the local company, among those struck.
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetFilterCategory(), TickerCategory::Unfilterable);

    // With every company protected nobody is struck.
    EXPECT_EQ(GetGame().StartGeneralStrike(-1), 0);
}

} // namespace
