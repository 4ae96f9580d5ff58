// Fixtures for the company tests: the game's player array sized for eight companies with sixteen
// colours and logos, two locomotive types at round prices, the texts the companies put on the
// ticker, a world of session start-site names that a test fills in, start sites added to the
// game's list by hand and segments in the game's segment array. Everything the tests change is put
// back afterwards.
#pragma once

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/StartSite.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "engine/UserOptions.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "tests/engine/EngineIniText.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace player_test
{

constexpr int kColors = 16;
constexpr int kLogos = 16;
// Locomotive 0 costs 100,000 and trades in at 40,000; locomotive 1 costs 250,000.
constexpr int64_t kLoco0Price = 100000;
constexpr int64_t kLoco0TradeIn = 40000;
constexpr int64_t kLoco1Price = 250000;

// Only these texts: the table is emptied first, since every load adds variants.
inline void LoadCompanyStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "Million = million\nMillionAbbrev = mil\nBillion = billion\nBillionAbbrev = bil\n"
                   "ThousandsDivider = ,\n"
                   "PlayerDiplomacyWar = Human\n"
                   "PlayerDiplomacyNormal = Computer\n"
                   "PlayerDiplomacyAlliance = Shortline\n"
                   "CreditRatingX = X\n"
                   "CreditRatingD = D\n"
                   "CreditRatingB = B\n"
                   "CreditRatingA = A\n"
                   "CreditRatingAA = AA\n"
                   "CreditRatingAAA = AAA\n"
                   "CRModExpires = (until TIME)\n"
                   "CRCalculated = Rating: RATING\n"
                   "TickerLoanDue = Loan of COST due in COUNT months\n"
                   "TickerLoanDueCantAfford = Cannot pay COST due in COUNT months\n"
                   "TickerLoanRepay = Repaid COST\n"
                   "TickerPlayerTracksMeet = PLAYER1 (RRNAME1) meets PLAYER2 (RRNAME2) at CITY\n"
                   "TickerPlayerEmergencyLoan = Emergency loan for TIME years at RATE%\n"
                   "TickerConstructionHalted = Construction halted\n"
                   "TickerManagerComplaint = Could not buy COST of trains in COUNT\n"
                   "Month4Jan = Jan\nMonth4Feb = Feb\nMonth4Mar = Mar\nMonth4Apr = Apr\n"
                   "Month4May = May\nMonth4Jun = Jun\nMonth4Jul = Jul\nMonth4Aug = Aug\n"
                   "Month4Sep = Sep\nMonth4Oct = Oct\nMonth4Nov = Nov\nMonth4Dec = Dec\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// What the companies ask of the session's start-site names, answered from the test's table.
class TestWorld : public CPlayerWorld
{
public:
    std::map<int, std::string> sessionSites;

    std::string GetSessionStartSiteName(int player) override
    {
        auto it = sessionSites.find(player);
        return it == sessionSites.end() ? std::string() : it->second;
    }
};

// A site of the game's start-site list, as the list builds them.
inline CStartSite* AddStartSite(const char* name, int kind, int index, const char* key = nullptr)
{
    auto* site = new CStartSite;
    site->m_sName = name;
    site->m_sKey = key ? key : name;
    site->m_iKind = kind;
    site->m_iIndex = index;
    GetStartSiteList().add(site);
    return site;
}

inline void DrainUpdates()
{
    for (CPacketQueue* queue : {&GetApp().GetUIUpdateQueue(), &GetApp().GetAIQueue()})
        while (CPacket* p = queue->Pop())
            delete p;
}

class CompanyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadCompanyStrings();
        ASSERT_EQ(loadLocomotives(), 0);
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
        // An empty list built from the map, whatever an earlier test left.
        {
            ScopedCaptureLogger quiet;
            GetStartSiteList().CreateFromCityList(1850, nullptr);
        }
        GetStartSiteList().RemoveAll();
        GetGame().GetLoanList().RemoveAll();
        SetPlayerWorld(&world);
        GetEconomy().Reset(nullptr);
        m_savedDebug = theDebugOptions;
        m_savedGameOptions = GetGame().GetGameOptions().Difficulty;
        GetGame().m_iGameTime = 0;
        GetGame().m_iLocalPlayer = 0;
        // The tests draw on their own thread.
        m_savedOwner = GetGame().GetEngineRandom().getOwnerThread();
        GetGame().GetEngineRandom().setOwnerThread(-1);
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = false;
        GetTickerList().Clear();
        DrainUpdates();
    }
    void TearDown() override
    {
        players().RemoveAll();
        GetGame().GetTrackSegmentArray().DeleteAll();
        GetStartSiteList().RemoveAll();
        GetGame().GetLoanList().RemoveAll();
        SetPlayerWorld(nullptr);
        GetGame().GetEngineRandom().setOwnerThread(m_savedOwner);
        theDebugOptions = m_savedDebug;
        GetGame().GetGameOptions().Difficulty = m_savedGameOptions;
        GetGame().m_iGameTime = 0;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().GetCityArray().DeleteAll();
        GetTickerList().Clear();
        DrainUpdates();
    }

    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }

    // A company in the game's array, of the kind, with the cash.
    CPlayer* addPlayer(uint8_t kind = PLAYER_KIND_HUMAN, int64_t cash = 0, const char* name = "Ann")
    {
        CPlayer* p = players().AddNewPlayer();
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->SetType(kind);
        p->SetCash(cash);
        p->SetName(name);
        return p;
    }

    // A segment of the owner in the game's segment array, off the map: its length, its value base,
    // and unless complete one atom with the work still to do (paid 100 per 100 units).
    static CTrackSegment* addSegment(int owner, int32_t miles, bool complete, int32_t valueBase = 0,
                                     int32_t remainingWork = 0)
    {
        auto* segment = new CTrackSegment;
        segment->m_iOwner = (int16_t)owner;
        segment->m_iLength = miles;
        segment->m_iTrackValueBase = valueBase;
        auto* atom = new CTrackAtom;
        atom->m_iTotalWork = remainingWork > 0 ? remainingWork : 1;
        atom->m_iRemainingWork = complete ? 0 : remainingWork;
        segment->SetAtoms(atom, 1);
        segment->m_params.m_iWageRate = 100;
        if (complete)
            segment->m_tCompletion = 0;
        else
            segment->FindBuildFront();
        GetGame().GetTrackSegmentArray().AddSegment(segment);
        return segment;
    }

    // A city of the region and country, without tiles.
    static CCity* addCity(const char* name, int region, int country)
    {
        CCity* city = GetGame().AddCity(nullptr, 0);
        city->SetNames(name, name, name);
        city->SetRegion((uint16_t)region);
        city->SetCountry(country);
        return city;
    }

    // The ticker texts added since the last call.
    static std::vector<std::string> tickerTexts()
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
            out.push_back(GetTickerList().GetMessage(i)->GetText());
        GetTickerList().Clear();
        return out;
    }

    // The ids of the updates posted since the last call.
    static std::vector<int> updateIds()
    {
        std::vector<int> ids;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            ids.push_back(p->GetType());
            delete p;
        }
        DrainUpdates();
        return ids;
    }

    TestWorld world;

private:
    int loadLocomotives()
    {
        TempDir dir;
        std::string text = EngineIniText();
        const std::string planet =
            "Planet=\"Planet class\" F 25 30 3 6 55 7 1830 1850 S M 110 95 3 21 \"none\"\n";
        text.insert(text.find(planet) + planet.size(),
                    "Rocket=\"Rocket class\" G 30 30 3 6 55 7 1830 1850 S M 110 95 3 21 \"none\"\n");
        WriteWholeFile(dir.file("zelto.ini"), text);
        CEngineOptions& options = GetGame().GetEngineOptions();
        ScopedCaptureLogger quiet;
        const int code = options.ReadFromIni(dir.file("zelto.ini").c_str());
        if (code != 0) return code;
        options.nLocoCostMultiplier = 1000;
        options.nLocoScrapValue = 40;
        if (GetGame().GetLocoTypeCount() != 2) return -1;
        GetGame().GetLocoType(0)->m_iPricePercent = (int32_t)(kLoco0Price / 1000 * 100);
        GetGame().GetLocoType(1)->m_iPricePercent = (int32_t)(kLoco1Price / 1000 * 100);
        return 0;
    }

    DebugOptions m_savedDebug;
    int m_savedOwner = -1;
    int32_t m_savedGameOptions = 2;
};

} // namespace player_test
