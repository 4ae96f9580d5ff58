// The small grass map with a finished shortline segment from AAA to BBB for sale. Ann (0, human,
// the local player) has her headquarters in AAA, so she shares that end with the shortline company
// and may build alongside; Bob (1, computer) and Cal (2, computer) have no presence; the shortline
// company is 3. The segment's price is made so that its asking price comes to 2,000,000, and the
// texts the offers and their news use are loaded.
#pragma once

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/ShortlineOffer.h"
#include "engine/EngineThread.h"
#include "engine/TimedEffect.h"
#include "lib/StringTable.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shortline_test
{

constexpr int64_t kCash = 10000000;
constexpr int32_t kAskingPrice = 2000000;
// The default scenario's longer purchase delay (48 months), and a month.
constexpr uint32_t kPastPurchaseDelay = 49 * 120;

// Only these texts, whatever an earlier test of the process loaded.
// The game's locomotive table read from a file at the path holding two types: Alpha for freight and
// Beta for passengers, both from 1830 on. True when read.
inline bool readTwoLocoTypes(const std::string& path)
{
    WriteWholeFile(path, "[LocomotiveData]\n"
                         "Alpha=0 \"The Alpha\" F 40 30 3 5 60 6 1830 1900 S T 100 100 1 12 \"none\"\n"
                         "Beta=0 \"The Beta\" P 50 20 4 2 60 6 1830 1900 S T 100 100 1 12 \"none\"\n");
    return GetGame().GetLocoTable().ReadFromIni(path.c_str()) == 0;
}

inline void loadShortlineStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "And = and\n"
                   "SegName = CITYFROM to CITYTO\n"
                   "SegShortlineName = CITYFROM-CITYTO Line\n"
                   "AcquireRumorSingle = RRLIST also bid for RRNAME.\n"
                   "AcquireRumorMultiple = RRLIST all bid for RRNAME.\n"
                   "TickerOfferShort = PLAYER of RRNAME bids for TARGET.\n"
                   "TickerOfferLong = PLAYER of RRNAME makes an offer for TARGET.\n"
                   "TickerAcquireShort = PLAYER of RRNAME buys TARGET.\n"
                   "TickerAcquireLong = PLAYER of RRNAME takes over TARGET.\n"
                   "TickerAcquireFlavor = The deal is done.\n"
                   "TickerAcquireFailed = PLAYER could not pay for TARGET.\n"
                   "TickerAcquireRejected = TARGET turns down offers up to COST.\n"
                   "TickerAcquireTrustbust = Trust-busters stop the sale of TARGET.\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

class ShortlineGame : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        loadShortlineStrings();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 4, 1)}));
        CGame& game = GetGame();
        game.m_iSessionKind = SESSION_SINGLE;
        game.m_iEngineState = ENGINE_RUNNING;
        game.m_iLocalPlayer = 0;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        cal = addPlayer("Cal");
        shortline = addPlayer("Short");
        bob->SetType(PLAYER_KIND_COMPUTER);
        cal->SetType(PLAYER_KIND_COMPUTER);
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        game.m_iShortlinePlayer = shortline->GetPlayerId();
        for (CPlayer* p : {ann, bob, cal})
        {
            p->SetCash(kCash);
            p->SetRailroadNames((p->GetName() + " Rail").c_str(), "R");
        }
        ann->SetHQCity(0);
        // Room for more companies at both ends, so Ann may build alongside.
        for (int city = 0; city < 2; ++city)
        {
            game.GetCity(city)->SetAccessLevel(4);
            game.GetCity(city)->ComputeTrackCapacity();
        }
        GetEconomy().Reset(nullptr);
        game.GetLoanList().RemoveAll();
        m_savedAIOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        m_savedEngineOwner = game.GetEngineRandom().getOwnerThread();
        game.GetEngineRandom().setOwnerThread(-1);

        // Two companies at AAA (the market value's factor 1.4), one at BBB.
        TrackCostTotals totals;
        totals.totalToPay = 1401572;
        line = segments().CreateSegment(shortline->GetPlayerId(), 1, 1, 4, 1, totals, 3, kEast, "test",
                                        kSegmentPrebuilt, 0);
        // Past the purchase delays of a line finished just now.
        game.m_iGameTime = game.m_iGameTime.load() + kPastPurchaseDelay;
        drainAll();
        log->clear();
    }
    void TearDown() override
    {
        CGame& game = GetGame();
        game.GetAIRandom().setOwnerThread(m_savedAIOwner);
        game.GetEngineRandom().setOwnerThread(m_savedEngineOwner);
        game.GetGameEffectList().ExpireEffects(true);
        game.Reset(true);
        game.GetLoanList().RemoveAll();
        game.m_iEngineState = ENGINE_NO_SESSION;
        drainAll();
        theStringTable.Clear();
        TrackGame::TearDown();
    }

    static void drainAll() { DrainAppQueues(); }

    // An offer of the player for the line, set up as a screen sets one up.
    CShortlineOffer* offer(CPlayer* player, int chance, bool threaten = false, bool bribe = false) const
    {
        auto* o = new CShortlineOffer;
        o->Setup(line->GetId(), player->GetPlayerId(), chance, threaten, bribe);
        return o;
    }

    // Trust-busting across the game for a year.
    static void trustbust()
    {
        GetGame().GetGameEffectList().AddEffect(new CTimedEffect(
            1.0f, TimedEffectKind::Trustbust, 0, (int32_t)GetGame().m_iGameTime.load() + 1440, false));
    }
    // The player's control of the line, which protects it.
    void protect(CPlayer* player) const
    {
        line->AddEffect(new CTimedEffect(1.0f, TimedEffectKind::Control, player->GetPlayerId(),
                                         (int32_t)GetGame().m_iGameTime.load() + 1440, true));
    }

    static inline const uint16_t kEast[3] = {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST};

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cal = nullptr;
    CPlayer* shortline = nullptr;
    CTrackSegment* line = nullptr;

private:
    int m_savedAIOwner = -1;
    int m_savedEngineOwner = -1;
};

} // namespace shortline_test
