// A short single-player game on the default map with influence enabled, played by the headless
// driver and the real engine thread. The companies are dealt cards as the months go by; at each
// month's stop the local company plays a financial panic or a strike against the rival that can
// defend it least, through the same request the screens post, until one gets through. The effect
// must run to its end within the game, and the same seeds must give the same hands, effects,
// books and news a second time.
#include "tests/support/HeadlessDriver.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/CardHand.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Ledger.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/SessionCommands.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t kTicksPerMonth = 120;

struct PlayedGame
{
    HeadlessResult run;
    int plays = 0;
    int mostCardsHeld = 0;
    // The first effect seen on a rival: its target, kind, the game time it was seen and its end;
    // and whether it was seen gone.
    int target = -1, kind = 0;
    int32_t seenAt = -1, endsAt = -1;
    bool ended = false;
    std::vector<std::string> stops; // per stop: every company's hand, scandal points and effects
    std::vector<int64_t> cash;
    std::vector<std::string> tickers;
};

// The hand's cards that the action admits, strongest first, as many as it takes to reach its cost;
// empty when the hand cannot pay.
std::vector<uint16_t> cardsFor(const CPlayer& player, const InfluenceAction& action)
{
    std::vector<const InfluenceCard*> admitted;
    for (int i = 0; i < player.GetCardCount(); ++i)
        if (const InfluenceCard* card = player.GetCard(i); card && action.AcceptsCardType(card->GetType()))
            admitted.push_back(card);
    // Play them all: more cards beat more defence.
    int total = 0;
    std::vector<uint16_t> ids;
    for (const InfluenceCard* card : admitted)
    {
        total += card->GetFaceValue();
        ids.push_back(card->GetId());
    }
    if (total < action.GetValue()) ids.clear();
    return ids;
}

int defenceAgainst(const CPlayer& target, const InfluenceAction& action)
{
    int n = 0;
    for (int i = 0; i < target.GetCardCount(); ++i)
        if (const InfluenceCard* card = target.GetCard(i); card && action.AcceptsCardType(card->GetType()))
            ++n;
    return n;
}

class InfluenceGame : public DefaultGameTest
{
protected:
    InfluenceGame() : DefaultGameTest(1853) {}

    void play(PlayedGame& out);
};

void InfluenceGame::play(PlayedGame& out)
{
    HeadlessSettings settings;
    settings.playerName = "Ann";
    settings.companies = 4;
    settings.engineSeed = 1853;
    settings.cargoSeed = 77;
    settings.uiSeed = 5;
    settings.aiSeed = 9;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(100);
    settings.deadline = std::chrono::seconds(600);
    settings.stopEvery = kTicksPerMonth;

    settings.onLaunched = [] { HeadlessDriver::RequestLocalTrack("Ann's First Line"); };
    settings.onStop = [&out](int32_t tick)
    {
        CGame& game = GetGame();
        CPlayerArray& players = game.GetPlayerArray();
        const int local = game.GetLocalPlayer();
        std::string line = std::to_string(tick) + ":";
        for (int id = 0; id < players.GetCount(); ++id)
        {
            const CPlayer* p = players.GetPlayer(id);
            if (!p) continue;
            out.mostCardsHeld = std::max(out.mostCardsHeld, p->GetCardCount());
            line += " [" + std::to_string(id) + " s" + std::to_string(p->GetScandalPoints());
            for (int i = 0; i < p->GetCardCount(); ++i)
                line += " " + std::to_string(p->GetCard(i)->GetId());
            if (const CPlayerEffectList* effects = p->GetEffectList())
            {
                line += " strikes " + std::to_string(effects->GetStrikeCount()) + " panics " +
                        std::to_string(effects->GetPanicCount());
                if (id != local && out.seenAt < 0 && (effects->GetStrikeCount() || effects->GetPanicCount()))
                {
                    CPlayerEffectList* list = p->GetEffectList();
                    const int kind =
                        effects->GetPanicCount() ? TimedEffectKind::FinancialPanic : TimedEffectKind::Strike;
                    const CTimedEffect* effect = list->FindEffectByTag(kind);
                    out.target = id;
                    out.kind = kind;
                    out.seenAt = (int32_t)game.m_iGameTime.load();
                    out.endsAt = effect ? effect->GetExpiry() : -1;
                }
            }
            line += "]";
        }
        out.stops.push_back(line);

        if (out.target >= 0)
        {
            const CPlayerEffectList* effects = players.GetPlayer(out.target)->GetEffectList();
            if ((int32_t)game.m_iGameTime.load() >= out.endsAt && effects && effects->GetStrikeCount() == 0 &&
                effects->GetPanicCount() == 0)
                out.ended = true;
            return;
        }
        // The local company's play, against the rival least able to defend it.
        const CPlayer* ann = players.GetPlayer(local);
        const CCardDeck* deck = game.GetCardDeck();
        if (!ann || !deck) return;
        for (int action : {66, 65})
        {
            const InfluenceAction* definition = deck->FindActionById(INF_TARGET_PLAYER, action);
            if (!definition) continue;
            const std::vector<uint16_t> cards = cardsFor(*ann, *definition);
            if (cards.empty()) continue;
            for (int id = 0; id < players.GetCount(); ++id)
            {
                const CPlayer* rival = players.GetPlayer(id);
                if (!rival || id == local || rival->IsShortline() || rival->IsOutOfGame()) continue;
                if (action == 65 && rival->IsProtected()) continue;
                if (defenceAgainst(*rival, *definition) >= (int)cards.size()) continue;
                GetApp().GetRequestQueue().PlayerInfAction(INF_TARGET_PLAYER, id, (uint8_t)action,
                                                           (int)cards.size(), cards.data(), local);
                ++out.plays;
                return;
            }
        }
    };
    settings.onAftermath = [&out]
    {
        CPlayerArray& players = GetGame().GetPlayerArray();
        for (int id = 0; id < players.GetCount(); ++id)
            if (const CPlayer* p = players.GetPlayer(id)) out.cash.push_back(p->GetCash());
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
            if (const CTickerMessage* m = GetTickerList().GetMessage(i))
                out.tickers.push_back(std::to_string(m->GetTime()) + " " + m->GetText());
    };

    HeadlessDriver driver(GetApp());
    out.run = driver.Run(settings);
    GetGame().ResetTickCounters();
    DefaultGameTest::ClearQueues();
}

TEST_F(InfluenceGame, CardsAreDealtAnEffectRunsToItsEndAndTheSameSeedsPlayItAgain)
{
    ScopedCaptureLogger log;
    PlayedGame first;
    play(first);
    ASSERT_TRUE(first.run.finished) << "the game did not reach its exit";
    EXPECT_GT(first.mostCardsHeld, 0) << "no company was dealt a card";
    ASSERT_GE(first.plays, 1) << "the local company never held the cards for a play";
    ASSERT_GE(first.target, 0) << "no play got through";
    EXPECT_GT(first.endsAt, first.seenAt);
    EXPECT_TRUE(first.ended) << "the effect on company " << first.target << " did not end: seen at "
                             << first.seenAt << ", ends at " << first.endsAt << ", last stop "
                             << first.stops.back();
    EXPECT_GT(first.stops.size(), 24u);

    PlayedGame again;
    play(again);
    ASSERT_TRUE(again.run.finished);
    EXPECT_EQ(again.plays, first.plays);
    EXPECT_EQ(again.target, first.target);
    EXPECT_EQ(again.endsAt, first.endsAt);
    ASSERT_EQ(again.stops.size(), first.stops.size());
    for (size_t i = 0; i < first.stops.size(); ++i)
        EXPECT_EQ(again.stops[i], first.stops[i]);
    EXPECT_EQ(again.cash, first.cash);
    EXPECT_EQ(again.tickers, first.tickers);
}

} // namespace
