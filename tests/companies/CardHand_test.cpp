// A company's hand of influence cards: new cards at the front while there is room, the full hand's
// replacement rule with its payment, the hand update the holder sees, the shortline company's
// refusal, and giving cards back.
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "tests/companies/CardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using card_test::cardFile;
using card_test::CardTest;
using card_test::problems;
using player_test::DrainUpdates;

// Twelve copies of every type (M P L G D) at every value 0 to 5, named by type and value.
std::string everyCard()
{
    std::string lines;
    for (char type : std::string("MPLGD"))
        for (int value = 0; value <= 5; ++value)
            lines += std::string(1, type) + std::to_string(value) + "=" + std::to_string(value) + " " + type +
                     " 12 \"card\"\n";
    return cardFile(lines, "", "CashInValue=1000\n");
}

int typeOf(char letter)
{
    return CardTypeFromLetter(letter);
}

struct HandUpdate
{
    std::string added, removed;
    int popup = -1, discardOnly = -1;
    bool operator==(const HandUpdate&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HandUpdate& u)
{
    return out << "{" << u.added << ", " << u.removed << ", " << u.popup << ", " << u.discardOnly << "}";
}

class Hand : public CardTest
{
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        loadAndRebuild(everyCard());
        ann = addPlayer(PLAYER_KIND_HUMAN, 0, "Ann");
    }

    // A card of that name ("L3") for the player, with the preferred type.
    InfluenceCard* give(CPlayer* player, const std::string& name, int preferred = -1)
    {
        return player->GetCardHand().NewCard(player->GetPlayerId(), typeOf(name[0]), preferred, name[1] - '0',
                                             "test", false);
    }
    void fill(const std::vector<std::string>& cards)
    {
        for (const std::string& name : cards)
            ASSERT_NE(give(ann, name), nullptr);
        ASSERT_EQ(ann->GetCardHand().getUsedSize(), (int)cards.size());
        DrainUpdates();
    }
    std::vector<std::string> hand() const { return names(ann->GetCardHand()); }

    // The hand updates posted since the last call.
    static std::vector<HandUpdate> handUpdates()
    {
        std::vector<HandUpdate> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_PLAYER_HAND && p->GetPayloadSize() == 10)
            {
                const uint8_t* b = p->GetPayload();
                uint32_t words[2];
                std::memcpy(words, b, 8);
                HandUpdate u;
                for (int i = 0; i < 2; ++i)
                {
                    const InfluenceCard* card = deck().GetCardFromWord(words[i]);
                    (i == 0 ? u.added : u.removed) = card ? card->GetName() : "-";
                }
                u.popup = b[8];
                u.discardOnly = b[9];
                out.push_back(u);
            }
            delete p;
        }
        DrainUpdates();
        return out;
    }

    CPlayer* ann = nullptr;
};

TEST_F(Hand, NewCardsGoToTheFrontWhileThereIsRoom)
{
    ScopedCaptureLogger log;
    card_test::traceCards(*log);
    EXPECT_EQ(give(ann, "M3")->GetName(), "M3");
    EXPECT_EQ(give(ann, "G0")->GetName(), "G0");
    // Type and value -1: a deal, checked under the reason.
    InfluenceCard* dealt = ann->GetCardHand().NewCard(0, -1, -1, -1, "Most prestige", false);
    ASSERT_NE(dealt, nullptr);
    EXPECT_EQ(hand(), (std::vector<std::string>{dealt->GetName(), "G0", "M3"}));
    EXPECT_EQ(handUpdates(),
              (std::vector<HandUpdate>{{"M3", "-", 1, 0}, {"G0", "-", 1, 0}, {dealt->GetName(), "-", 1, 0}}));
    EXPECT_TRUE(log->contains("InfluenceCards: Get specific card gave back M3"));
    EXPECT_TRUE(log->contains("InfluenceCards: NewCard called on Ann because test got card \"G0\""));
    EXPECT_TRUE(
        log->contains("NewCard called on Ann because Most prestige got card \"" + dealt->GetName() + "\""));
    EXPECT_EQ(log->count("Get specific card gave back"), 2);
    EXPECT_EQ(ann->GetCash(), 0);
    EXPECT_EQ(deck().GetDrawPile().getUsedSize(), 360 - 3);
    EXPECT_TRUE(problems(*log).empty());

    // Another company's hand changes show nothing here.
    CPlayer* bob = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    ASSERT_NE(give(bob, "P2"), nullptr);
    EXPECT_TRUE(handUpdates().empty());
    EXPECT_EQ(names(bob->GetCardHand()), std::vector<std::string>{"P2"});
}

TEST_F(Hand, AFullHandReplacesItsWeakestCardByTheRule)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> fill; // in the order received: the hand holds them newest first
        int preferred;
        const char* card;
        const char* replaced; // null: the new card goes straight to the discard pile
        int64_t paid;
    };
    const std::vector<std::string> mixed = {"L4", "L2", "G3", "G2", "M5", "M5", "M4", "D5", "D4", "P3"};
    const std::vector<std::string> labor = {"L1", "L2", "L5", "L4", "L1", "L3", "L5", "L2", "L4", "L5"};
    const std::vector<std::string> wildLabor = {"L0", "M1", "M2", "L0", "G1", "G2", "P1", "P2", "D1", "D2"};
    const std::vector<std::string> wilds = {"P0", "G0", "P0", "G0", "P0", "G0", "P0", "G0", "P0", "D0"};
    const Case cases[] = {
        // The preferred type gives up the weakest card of another type, the newest of equals.
        {"preferred", mixed, CARD_TYPE_MONEY, "M1", "G2", 2000},
        {"preferred, stronger card goes", mixed, CARD_TYPE_DIRTY_TRICKS, "D1", "G2", 2000},
        // Otherwise only a weaker card of the new card's own type goes.
        {"own type", mixed, -1, "L3", "L2", 2000},
        {"own type, preference elsewhere", mixed, CARD_TYPE_MONEY, "L5", "L2", 2000},
        {"nothing weaker", mixed, -1, "L1", nullptr, 1000},
        {"own type, the only one", mixed, -1, "P5", "P3", 3000},
        {"none of the type at all", labor, -1, "M3", nullptr, 3000},
        // A hand of the preferred type alone falls back to the own-type rule.
        {"preferred, hand all of it", labor, CARD_TYPE_LABOR, "L3", "L1", 1000},
        {"preferred, nothing weaker", labor, CARD_TYPE_LABOR, "L1", nullptr, 1000},
        // A wild card counts 6 against the hand and nothing when it is cashed in at once.
        {"wild, weaker own type", mixed, -1, "L0", "L2", 2000},
        {"wild against wilds", wildLabor, -1, "L0", nullptr, 0},
        {"wild goes for 6", wilds, CARD_TYPE_MONEY, "M2", "D0", 6000},
        {"wild against wild of the preferred", wilds, CARD_TYPE_DIRTY_TRICKS, "D0", "P0", 6000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        loadAndRebuild(everyCard());
        ann->SetCash(0);
        fill(c.fill);
        std::vector<std::string> before = hand();
        ScopedCaptureLogger log;
        InfluenceCard* card = give(ann, c.card, c.preferred);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->GetName(), c.card);
        EXPECT_EQ(ann->GetCash(), c.paid);
        std::vector<std::string> after = before;
        if (c.replaced)
        {
            // The newest of equals goes: the first in hand order.
            auto at = std::find(after.begin(), after.end(), std::string(c.replaced));
            ASSERT_NE(at, after.end());
            after.erase(at);
            after.insert(after.begin(), c.card);
            EXPECT_EQ(names(deck().GetDiscardPile()), std::vector<std::string>{c.replaced});
            EXPECT_EQ(handUpdates(), (std::vector<HandUpdate>{{c.card, c.replaced, 1, 0}}));
        }
        else
        {
            EXPECT_EQ(names(deck().GetDiscardPile()), std::vector<std::string>{c.card});
            EXPECT_EQ(handUpdates(), (std::vector<HandUpdate>{{c.card, c.card, 1, 1}}));
        }
        EXPECT_EQ(hand(), after);
        EXPECT_TRUE(problems(*log).empty());
        ann->GetCardHand().removeAll();
    }
}

TEST_F(Hand, NoCardForTheShortlineCompanyUnlessAllowed)
{
    CPlayer* lines = addPlayer(PLAYER_KIND_SHORTLINE, 0, "Lines");
    const int pile = deck().GetDrawPile().getUsedSize();
    EXPECT_EQ(lines->GetCardHand().NewCard(lines->GetPlayerId(), -1, -1, -1, "no", false), nullptr);
    EXPECT_EQ(deck().GetDrawPile().getUsedSize(), pile);
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), 0);
    EXPECT_NE(lines->GetCardHand().NewCard(lines->GetPlayerId(), -1, -1, -1, "Shortline defense.", true),
              nullptr);
    EXPECT_EQ(lines->GetCardHand().getUsedSize(), 1);
    // No such company, or no card of the kind: nothing.
    EXPECT_EQ(ann->GetCardHand().NewCard(9, -1, -1, -1, "nobody", true), nullptr);
    CCardHand loose;
    EXPECT_EQ(loose.NewCard(0, 7, -1, 3, "no such type", false), nullptr);
    EXPECT_EQ(ann->GetCardHand().getUsedSize(), 0);
}

TEST_F(Hand, GivingCardsBack)
{
    fill({"M3", "M0", "G2", "M1", "P5"});
    CCardHand& cards = ann->GetCardHand();
    EXPECT_EQ(cards.SumValues(), 11);
    EXPECT_EQ(cards.SumValueOfType(CARD_TYPE_MONEY), 4);
    EXPECT_EQ(cards.SumValueOfType(CARD_TYPE_LABOR), 0);
    EXPECT_EQ(cards.FindCard(card("G2")->GetId())->GetName(), "G2");
    int index = -1;
    EXPECT_NE(cards.FindCard(card("M0")->GetId(), &index), nullptr);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(cards.FindCard(card("D4")->GetId()), nullptr);

    ScopedCaptureLogger log;
    // Money without the wild card: M1, then M3; the value of the last one removed.
    EXPECT_EQ(cards.RemoveAllOf(CARD_TYPE_MONEY, false), 3);
    EXPECT_EQ(hand(), (std::vector<std::string>{"P5", "G2", "M0"}));
    EXPECT_EQ(names(deck().GetDiscardPile()), (std::vector<std::string>{"M1", "M3"}));
    EXPECT_EQ(cards.RemoveAllOf(CARD_TYPE_LABOR, true), 0);
    EXPECT_TRUE(cards.RemoveCard(card("G2")));
    EXPECT_FALSE(cards.RemoveCard(card("G2")));
    EXPECT_FALSE(cards.RemoveCard(nullptr));
    // Every type, the wild card too: M0 last.
    EXPECT_EQ(cards.RemoveAllOf(-1, true), 0);
    EXPECT_EQ(cards.getUsedSize(), 0);
    EXPECT_EQ(names(deck().GetDiscardPile()), (std::vector<std::string>{"M1", "M3", "G2", "P5", "M0"}));
    EXPECT_TRUE(problems(*log).empty());
    EXPECT_TRUE(deck().Verify("given back"));
}

TEST_F(Hand, AnEmptyDeckDealsNothing)
{
    deck().Empty();
    EXPECT_EQ(ann->GetCardHand().NewCard(0, -1, -1, -1, "empty", false), nullptr);
    EXPECT_EQ(give(ann, "M3"), nullptr);
    EXPECT_TRUE(handUpdates().empty());
}

} // namespace
