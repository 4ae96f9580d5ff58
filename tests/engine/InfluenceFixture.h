// Fixture for the influence tests: the small grass map with three cities in a row, two companies
// and the shortline company, the shipped influence deck rebuilt, the engine stream seeded, a
// single-player game running (so the ticker keeps its news), and helpers that put cards of a type
// and value into a hand and read the updates posted.
#pragma once

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/CardHand.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "engine/Game.h"
#include "engine/InfluenceOutcome.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace influence_test
{

using namespace track_test;
using city_test::drainQueue;

// The shipped deck's card ids: six values (0 wild to 5) of each type in the order M, P, L, G, D.
inline uint16_t cardId(int type, int value)
{
    return (uint16_t)(type * 6 + value);
}

struct Update
{
    int id;
    int16_t player;
    std::vector<uint8_t> payload;
    uint32_t u32(int offset) const { return GetLE32(payload.data() + offset); }
    uint16_t u16(int offset) const { return GetLE16(payload.data() + offset); }
};

class InfluenceGame : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(
            city_test::cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 4, 1), simpleCity("CCC", 7, 1)}));
        CGame& game = GetGame();
        game.m_iSessionKind = SESSION_SINGLE;
        game.m_iEngineState = ENGINE_RUNNING;
        game.m_iLocalPlayer = 0;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        shortline = addPlayer("Short");
        ASSERT_TRUE(ann && bob && shortline);
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        m_savedShortline = game.m_iShortlinePlayer;
        game.m_iShortlinePlayer = shortline->GetPlayerId();
        ann->SetRailroadNames("Ann Line", "AL");
        bob->SetRailroadNames("Bob Line", "BL");
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(deck().ReadFromIni(cards.c_str()), 0);
        deck().Rebuild();
        // The shipped texts alone, so that every refusal reads as the player would see it.
        theStringTable.Clear();
        theStringTable.LoadStringTable(
            (std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/strings.tbl").c_str());
        game.GetEngineRandom().Seed(1234);
        GetTickerList().Clear();
        drainQueues();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_InfluenceCards, "InfluenceCards", LOG_INFO);
        log->defineCategory(LOGCAT_AIInfluence, "AIInfluence", LOG_INFO);
        log->clear();
    }
    void TearDown() override
    {
        deck().Empty();
        GetTickerList().Clear();
        GetGame().GetGameEffectList().deleteAll();
        GetGame().GetGameEffectList().ResetModifiers();
        GetGame().m_iShortlinePlayer = m_savedShortline;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iSessionKind = SESSION_NONE;
        drainQueue(GetApp().GetRequestQueue());
        theStringTable.Clear();
        TrackGame::TearDown();
    }

    static CCardDeck& deck() { return *GetGame().GetCardDeck(); }

    // A card of the type and value from the draw pile into the player's hand; its id.
    static uint16_t give(CPlayer* player, int type, int value)
    {
        InfluenceCard* card =
            player->GetCardHand().NewCard(player->GetPlayerId(), type, type, value, "test", true);
        EXPECT_NE(card, nullptr);
        EXPECT_EQ(card ? card->GetFaceValue() : -1, value);
        return card ? card->GetId() : 0xFFFF;
    }
    // The ids of the hand, in hand order sorted ascending.
    static std::vector<uint16_t> hand(const CPlayer* player)
    {
        std::vector<uint16_t> out;
        for (int i = 0; i < player->GetCardCount(); ++i)
            out.push_back(player->GetCard(i)->GetId());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<Update> updates()
    {
        std::vector<Update> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                           std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        drainQueue(GetApp().GetAIQueue());
        return out;
    }
    static std::vector<Update> updatesOf(int id)
    {
        std::vector<Update> out;
        for (Update& u : updates())
            if (u.id == id) out.push_back(std::move(u));
        return out;
    }
    static std::vector<std::string> tickerTexts()
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
            out.push_back(GetTickerList().GetMessage(i)->GetText());
        return out;
    }
    static int32_t now() { return (int32_t)GetGame().m_iGameTime.load(); }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* shortline = nullptr;

private:
    int16_t m_savedShortline = -1;
};

} // namespace influence_test
