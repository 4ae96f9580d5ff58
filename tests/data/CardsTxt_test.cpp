// The default influence deck, Scenario/cards.txt of the game folder the build makes, read by the
// game's reader without a word in any log category: every card type at every value, the influence
// actions the engine gives effects to under their target kinds (no more than the influence screen
// shows, keys the computer companies can name), costs the cards can pay, and a deck that deals full
// hands to eight companies and stays whole.
#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/CardHand.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> problems(const CaptureLogger& log)
{
    std::vector<std::string> out;
    for (const CapturedLine& line : log.lines())
        if (line.level == LOG_ERROR || line.level == LOG_WARNING) out.push_back(line.text);
    return out;
}

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

class CardsTxt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string game = VELMARCH_GAME_DIR;
        path = game + "/Scenario/cards.txt";
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        {
            // The shipped texts alone, and none left for the tests after this one.
            ScopedCaptureLogger quiet;
            theStringTable.Clear();
            theStringTable.LoadStringTable((game + "/GameData/strings.tbl").c_str());
        }
        log->setCategoryCount(LOGCAT_COUNT);
        for (int i = 0; i < LOGCAT_COUNT; ++i)
            log->defineCategory(i, g_LogCategoryNames[i], LOG_INFO);
        ASSERT_EQ(deck().ReadFromIni(path.c_str()), 0);
    }
    void TearDown() override
    {
        deck().Empty();
        GetGame().GetPlayerArray().RemoveAll();
        drain(GetApp().GetUIUpdateQueue());
        drain(GetApp().GetAIQueue());
        theStringTable.Clear();
    }
    static CCardDeck& deck() { return *GetGame().GetCardDeck(); }

    std::string path;
    ScopedCaptureLogger log;
};

TEST_F(CardsTxt, LoadsWithoutAWord)
{
    EXPECT_EQ(problems(*log), std::vector<std::string>{});
    EXPECT_EQ(deck().GetCashInValue(), 500000);
}

TEST_F(CardsTxt, EveryTypeAtEveryValue)
{
    std::map<std::pair<int, int>, int> copies;
    std::set<std::string> names;
    int total = 0;
    for (int i = 0; i < deck().GetCardCount(); ++i)
    {
        const InfluenceCard* card = deck().GetCard(i);
        SCOPED_TRACE(card->GetName());
        EXPECT_TRUE(names.insert(card->GetName()).second) << "a second card of that name";
        EXPECT_GE(card->GetType(), 0);
        EXPECT_LT(card->GetType(), kCardTypeCount);
        EXPECT_LE(card->GetFaceValue(), 5);
        EXPECT_GT(card->GetCopies(), 0);
        EXPECT_FALSE(card->GetText().empty());
        // The card shows its type's initial, which is the letter the file gives.
        EXPECT_EQ(CardTypeFromLetter(card->GetTypeInitial()), card->GetType()) << card->GetTypeName();
        copies[{card->GetType(), card->GetFaceValue()}] += card->GetCopies();
        total += card->GetCopies();
    }
    // Bought cards of any type at any level, and wild cards, can always be found.
    for (int type = 0; type < kCardTypeCount; ++type)
        for (int value = 0; value <= 5; ++value)
            EXPECT_GT((copies[{type, value}]), 0) << type << " " << value;
    // Eight full hands leave plenty to deal.
    EXPECT_GE(total, 8 * kMaxHandSize * 2);
    EXPECT_LE(total, kDeckRefillThreshold);
}

TEST_F(CardsTxt, TheEnginesActionsUnderTheirTargets)
{
    const std::map<int, std::set<int>> expected = {{INF_TARGET_PLAYER, {64, 65, 66, 67}},
                                                   {INF_TARGET_CITY, {50, 51, 52, 53}},
                                                   {INF_TARGET_AUCTION, {}},
                                                   {INF_TARGET_GENERAL, {}},
                                                   {INF_TARGET_TRACK_OWN, {34}},
                                                   {INF_TARGET_TRACK_OPP, {22, 23}},
                                                   {INF_TARGET_TRACK_SL, {47, 48, 49}}};
    // The strongest face values of each type, for what ten cards can pay.
    std::vector<std::vector<int>> values(kCardTypeCount);
    for (int i = 0; i < deck().GetCardCount(); ++i)
    {
        const InfluenceCard* card = deck().GetCard(i);
        for (int c = 0; c < card->GetCopies(); ++c)
            values[(size_t)card->GetType()].push_back(card->GetFaceValue());
    }
    std::set<std::string> keys;
    for (const auto& [kind, ids] : expected)
    {
        SCOPED_TRACE(InfluenceTargetSection(kind));
        std::set<int> found;
        // The influence screen shows five rows.
        EXPECT_LE(deck().GetActionCount(kind), 5);
        for (int i = 0; i < deck().GetActionCount(kind); ++i)
        {
            const InfluenceAction* action = deck().GetAction(kind, i);
            SCOPED_TRACE(action->GetKey());
            found.insert(action->GetId());
            EXPECT_TRUE(keys.insert(action->GetKey()).second) << "a second action of that key";
            // The computer companies name an action by its key, up to the first blank.
            EXPECT_EQ(action->GetKey().find(' '), std::string::npos);
            EXPECT_EQ(deck().FindActionByName(kind, action->GetKey().c_str()), action);
            EXPECT_FALSE(action->GetTitle().empty());
            EXPECT_FALSE(action->GetDescription().empty());
            EXPECT_FALSE(action->GetSecondDescription().empty());
            EXPECT_NE(action->GetDescription(), action->GetSecondDescription());
            EXPECT_NE(action->GetCardTypeMask(), 0);
            EXPECT_EQ(action->GetCardTypeMask() & ~0x1F, 0);
            EXPECT_GE(action->GetValue(), 1);
            // Ten cards of the accepted types pay for it.
            std::vector<int> usable;
            for (int type = 0; type < kCardTypeCount; ++type)
                if (action->AcceptsCardType(type))
                    usable.insert(usable.end(), values[(size_t)type].begin(), values[(size_t)type].end());
            std::sort(usable.begin(), usable.end(), std::greater<int>());
            int best = 0;
            for (size_t c = 0; c < usable.size() && c < (size_t)kMaxHandSize; ++c)
                best += usable[c];
            EXPECT_GE(best, action->GetValue());
        }
        EXPECT_EQ(found, ids);
    }
}

TEST_F(CardsTxt, DealsFullHandsToEightCompaniesAndStaysWhole)
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(9, 16, 16);
    for (int i = 0; i < 8; ++i)
    {
        CPlayer* player = players.AddNewPlayer();
        ASSERT_NE(player, nullptr);
        player->SetName(("P" + std::to_string(i)).c_str());
        player->SetType(i == 7 ? PLAYER_KIND_SHORTLINE : PLAYER_KIND_COMPUTER);
    }
    CRandomGenerator& engine = GetGame().GetEngineRandom();
    const int owner = engine.getOwnerThread();
    engine.setOwnerThread(-1);
    engine.Seed(1830);
    deck().Rebuild();
    log->clear();
    // Fifteen rounds: the hands fill, and later cards replace weaker ones or are cashed in.
    for (int round = 0; round < 15; ++round)
        for (int i = 0; i < 8; ++i)
        {
            CPlayer* player = players.GetPlayer(i);
            const int preferred = i % 6 - 1;
            ASSERT_NE(player->GetCardHand().NewCard(i, -1, preferred, -1, "test", true), nullptr);
            ASSERT_NE(player->GetCardHand().NewCard(i, i % 5, preferred, round % 6, "Buy Influence", true),
                      nullptr);
        }
    engine.setOwnerThread(owner);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(players.GetPlayer(i)->GetCardHand().getUsedSize(), kMaxHandSize);
    EXPECT_TRUE(deck().Verify("dealt"));
    EXPECT_EQ(problems(*log), std::vector<std::string>{});
}

} // namespace
