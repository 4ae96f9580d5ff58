// A company's cards and scandals: what a card cashes in for, the quarter's purchase at the buy
// level, the scandal odds, risk and level, the monthly decay with its dip below zero, and a scandal
// check carried through to the game's outcome: prestige lost, the scandal update, the ticker line
// and the headline split at its marker.
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "tests/companies/CardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using card_test::cardFile;
using card_test::CardTest;
using player_test::DrainUpdates;

// Added to the company texts that the company fixture has just loaded afresh.
void LoadScandalStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("scandal.tbl"),
                   "ScandalInvestigationOne = Probe of RRLIST|-NAMELIST of RRABBREVLIST is questioned.\n"
                   "ScandalInvestigationTwo = Probe of RRLIST|-Two are questioned.\n"
                   "ScandalInvestigationMany = Probe of RRLIST|-Many are questioned.\n"
                   "ScandalBriberyOne = Bribes on SLNAME|-RRABBREVLIST paid.\n"
                   "ScandalPrestigeYou = You lose POINTS prestige.\n"
                   "ScandalPrestigeThey = They lose POINTS prestige.\n"
                   "ScandalHeadlineMarker = |\n"
                   "TickerGraftCantAfford = No money for influence\n");
    ScopedCaptureLogger quiet;
    theStringTable.LoadStringTable(dir.file("scandal.tbl").c_str());
}

// Four copies of every type (M P L G D) at every value 0 to 4, named by type and value.
std::string everyCard(int cashInValue)
{
    std::string lines;
    for (char type : std::string("MPLGD"))
        for (int value = 0; value <= 4; ++value)
            lines += std::string(1, type) + std::to_string(value) + "=" + std::to_string(value) + " " + type +
                     " 4 \"card\"\n";
    return cardFile(lines, "", "CashInValue=" + std::to_string(cashInValue) + "\n");
}

std::string text(Packet& packet)
{
    std::string out;
    packet.getCString(out);
    return out;
}

class Cards : public CardTest
{
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        LoadScandalStrings();
        // The ticker takes messages only while a game runs.
        GetGame().m_iEngineState = ENGINE_RUNNING;
        ann = addPlayer(PLAYER_KIND_HUMAN, 0, "Ann");
        ann->SetRailroadNames("Ann Rail", "AR");
    }
    void use(int cashInValue) { loadAndRebuild(everyCard(cashInValue)); }
    void give(CPlayer* player, const char* name)
    {
        ASSERT_NE(player->GetCardHand().NewCard(player->GetPlayerId(), CardTypeFromLetter(name[0]), -1,
                                                name[1] - '0', "test", true),
                  nullptr);
    }
    // The ids of the updates posted since the last call, with the scandal and headline payloads.
    std::vector<int> updates(std::vector<CPacket*>* keep = nullptr)
    {
        std::vector<int> ids;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            ids.push_back(p->GetType());
            if (keep && (p->GetType() == UPDATE_SCANDAL || p->GetType() == 3315))
                keep->push_back(p);
            else
                delete p;
        }
        DrainUpdates();
        return ids;
    }

    CPlayer* ann = nullptr;
};

TEST_F(Cards, ACardCashesInForItsValueAWildCardForSix)
{
    use(1000);
    give(ann, "M3");
    give(ann, "G0");
    give(ann, "P1");
    EXPECT_EQ(CPlayer::GetCashInValue(card("M3")), 3000);
    EXPECT_EQ(CPlayer::GetCashInValue(card("G0")), 6000);
    EXPECT_EQ(CPlayer::GetCashInValue(nullptr), 0);

    ScopedCaptureLogger log;
    // The hand holds P1, G0, M3 (new cards go to the front).
    EXPECT_EQ(ann->CashInCard(1), card("G0"));
    EXPECT_EQ(ann->GetCash(), 6000);
    EXPECT_EQ(ann->CashInCard(5), nullptr);
    EXPECT_EQ(ann->GetCardCount(), 2);
    ann->DiscardAllCards(true);
    EXPECT_EQ(ann->GetCash(), 10000);
    EXPECT_EQ(ann->GetCardCount(), 0);
    EXPECT_EQ(names(deck().GetDiscardPile()), (std::vector<std::string>{"G0", "P1", "M3"}));
    EXPECT_TRUE(deck().Verify("cashed in"));
    EXPECT_TRUE(card_test::problems(*log).empty());

    // The shortline company gives its cards back for nothing.
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "Short");
    give(shortline, "D4");
    give(shortline, "D2");
    EXPECT_EQ(shortline->CashInCard(0), card("D2"));
    shortline->DiscardAllCards(true);
    EXPECT_EQ(shortline->GetCash(), 0);
    EXPECT_EQ(shortline->GetCardCount(), 0);
}

TEST_F(Cards, RemovingCardsStopsAtOneNotHeld)
{
    use(1000);
    give(ann, "M3");
    give(ann, "G2");
    give(ann, "P1");
    const uint16_t ids[] = {card("G2")->GetId(), card("D4")->GetId(), card("P1")->GetId()};
    ScopedCaptureLogger log;
    ann->RemoveCards(ids, 3);
    EXPECT_EQ(names(ann->GetCardHand()), (std::vector<std::string>{"P1", "M3"}));
    EXPECT_TRUE(log->contains("Tried to remove a card that isn't in the players hand"));
}

TEST_F(Cards, BuyingInfluenceWithinCashAndCredit)
{
    use(500000);
    struct Case
    {
        int64_t cash;
        int16_t level;
        int64_t cashAfter;
        int16_t levelAfter;
        int cards;
    };
    const Case cases[] = {
        {2800000, 3, -200000, 3, 1}, // 2,800,000 + 200,000 reaches the 3,000,000
        {2700000, 3, 2700000, 0, 0}, // short: the level goes to 0
        {5000000, 0, 5000000, 0, 0}, // no level, no purchase
        {1000000, 1, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cash);
        ann->DiscardAllCards(false);
        ann->SetCash(c.cash);
        ann->SetBuyLevel(c.level);
        updates();
        ScopedCaptureLogger log;
        ann->BuyInfluence();
        EXPECT_EQ(ann->GetCash(), c.cashAfter);
        EXPECT_EQ(ann->GetBuyLevel(), c.levelAfter);
        ASSERT_EQ(ann->GetCardCount(), c.cards);
        if (c.cards)
        {
            EXPECT_EQ(ann->GetCard(0)->GetValue(), c.level);
        }
        const std::vector<int> ids = updates();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kUpdateBuyLevel), c.level != c.levelAfter ? 1 : 0);
        if (c.level != c.levelAfter)
        {
            EXPECT_TRUE(log->contains("Setting buy level to zero (can't afford 3000000) for player Ann"));
            EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"No money for influence"}));
        }
    }

    // An empty deck charges nothing.
    deck().Empty();
    ann->SetCash(1000000);
    ann->SetBuyLevel(1);
    ann->BuyInfluence();
    EXPECT_EQ(ann->GetCash(), 1000000);
    EXPECT_EQ(ann->GetBuyLevel(), 1);
}

TEST_F(Cards, ScandalOddsRiskAndLevel)
{
    use(1000);
    ann->AddScandalPoints(40);
    for (const char* name : {"M1", "P2", "L3"})
        give(ann, name);
    EXPECT_EQ(ann->GetScandalPoints(), 40);
    EXPECT_EQ(ann->GetScandalOdds(), 42);
    EXPECT_EQ(ann->GetScandalRisk(), 12);
    EXPECT_EQ(ann->GetScandalLevel(), 4);

    // Capped at 120: odds at 100, level at 6.
    ann->AddScandalPoints(78);
    ann->AddScandalPoints(5);
    EXPECT_EQ(ann->GetScandalPoints(), 120);
    EXPECT_EQ(ann->GetScandalOdds(), 100);
    EXPECT_EQ(ann->GetScandalRisk(), 70);
    EXPECT_EQ(ann->GetScandalLevel(), 6);

    // None for the shortline company, nor once a company is out of the game.
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "Short");
    shortline->AddScandalPoints(50);
    EXPECT_EQ(shortline->GetScandalPoints(), 0);
    EXPECT_EQ(shortline->GetScandalOdds(), 0);
    ann->m_bOutOfGame = true;
    EXPECT_EQ(ann->GetScandalOdds(), 0);
    EXPECT_EQ(ann->GetScandalLevel(), 0);
}

TEST_F(Cards, ScandalPointsDecay)
{
    struct Case
    {
        int32_t points, after;
    };
    // A tenth is truncated; the minimum of 2 takes a single point to -1, and -1 is cleared.
    const Case cases[] = {{50, 47}, {10, 8}, {2, 0}, {1, -1}, {-1, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.points);
        ann->m_iScandalPoints = c.points;
        updates();
        ann->DecayScandalPoints(0.06, 2);
        EXPECT_EQ(ann->GetScandalPoints(), c.after);
        EXPECT_EQ(updates(), (std::vector<int>{kUpdateScandalPoints}));
    }
    ScopedCaptureLogger log;
    ann->m_iScandalPoints = 1;
    ann->DecayScandalPoints(0.06, 2);
    EXPECT_TRUE(log->contains("Player 0 scandal points going from 1 to -1"));
    ann->DecayScandalPoints(0.06, 2);
    EXPECT_EQ(ann->GetScandalPoints(), 0);
}

TEST_F(Cards, AForcedScandalCostsPrestigeAndMakesTheNews)
{
    use(1000);
    CPlayer* bob = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    bob->SetRailroadNames("Bob Rail", "BR");
    ann->SetPoints(100);
    bob->SetPoints(100);
    ann->AddScandalPoints(40);
    for (const char* name : {"M1", "P2", "L3"})
        give(ann, name);
    updates();

    ScopedCaptureLogger log;
    // Bob has no risk and is not involved: the group scandal passes him by.
    EXPECT_TRUE(ann->HandleScandal(nullptr, 0, 0, nullptr, true));
    EXPECT_TRUE(log->contains("Forced scandal check"));
    EXPECT_TRUE(
        log->contains("Scandal was forced by investigation (risk=12) penalizing player 0 with 26 prestige"));
    EXPECT_EQ(ann->GetPoints(), 74);
    EXPECT_EQ(bob->GetPoints(), 100);
    EXPECT_EQ(ann->GetScandalPoints(), 0);
    EXPECT_EQ(ann->GetCardCount(), 3);

    const std::string cause = "Probe of Ann Rail|-Ann of AR is questioned.";
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{cause + " You lose 26 prestige."}));
    std::vector<CPacket*> kept;
    const std::vector<int> ids = updates(&kept);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kUpdateScandalPoints), 1);
    ASSERT_EQ(kept.size(), 2u);
    {
        Packet scandal(kept[0]->GetPayload(), kept[0]->GetPayloadSize());
        EXPECT_EQ(kept[0]->GetType(), UPDATE_SCANDAL);
        EXPECT_EQ(scandal.getLong(), 1);
        ScandalRecord record;
        scandal.getData(&record, 8);
        EXPECT_EQ(record.player, 0);
        EXPECT_EQ(record.points, 26);
    }
    {
        Packet headline(kept[1]->GetPayload(), kept[1]->GetPayloadSize());
        EXPECT_EQ(text(headline), "Probe of Ann Rail");
        EXPECT_EQ(text(headline), "Ann of AR is questioned.");
    }
    for (CPacket* p : kept)
        delete p;
}

TEST_F(Cards, TheHeadlineWithoutItsMarkerIsTheWholeCause)
{
    CPlayer* bob = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    bob->SetPoints(50);
    const ScandalRecord records[] = {{1, 0, 7}};
    updates();
    GetGame().HandleScandal(1, records, "No marker here", false, -1, false);
    EXPECT_EQ(bob->GetPoints(), 43);
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"No marker here They lose 7 prestige."}));
    std::vector<CPacket*> kept;
    updates(&kept);
    ASSERT_EQ(kept.size(), 2u);
    Packet headline(kept[1]->GetPayload(), kept[1]->GetPayloadSize());
    EXPECT_EQ(text(headline), "No marker here");
    EXPECT_EQ(text(headline), "");
    for (CPacket* p : kept)
        delete p;

    // Bad calls change nothing.
    ScopedCaptureLogger log;
    GetGame().HandleScandal(0, records, "cause", false, -1, false);
    GetGame().HandleScandal(1, nullptr, "cause", false, -1, false);
    GetGame().HandleScandal(1, records, nullptr, false, -1, false);
    EXPECT_TRUE(log->contains("CGame::HandleScandal cPlayers bad value of 0"));
    EXPECT_TRUE(log->contains("CGame::HandleScandal pPoints is null"));
    EXPECT_TRUE(log->contains("CGame::HandleScandal szCause is null"));
    EXPECT_EQ(bob->GetPoints(), 43);
    EXPECT_TRUE(updates().empty());
}

} // namespace
