// Fuzz target: arbitrary text as the scenario file of a game. The game's scenario reads it and is
// bound to the small map; then companies start from its slots as a new game starts them (starting
// cash and prestige, loans, financial panic, headquarters with their credit and free countries)
// and run their weekly, monthly and yearly work at the game's start and again when their loans
// fall due. Nothing may crash, overrun, overflow or leak, and a company out of the game holds
// neither cash nor loans.
#include "companies/Economy.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/TickerList.h"
#include "lib/VaspIniFile.h"
#include "tests/fuzz/ScenarioFuzzWorld.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

constexpr int kCompanies = 4;
constexpr int32_t kStart = (1850 - 1800) * 1440;
constexpr int32_t kWeek = 30;
constexpr int32_t kYear = 1440;

// Every company's week, the credit ratings, and the month's and year's work when the week ends
// one.
uint64_t week(CPlayerArray& players, int32_t time)
{
    GetGame().m_iGameTime = (uint32_t)time;
    uint64_t total = 0;
    for (int id = 0; id < players.GetCount(); ++id)
        if (CPlayer* p = players.GetPlayer(id)) p->DoPeriodicWork(time);
    players.UpdateCreditRatings();
    for (int id = 0; id < players.GetCount(); ++id)
    {
        CPlayer* p = players.GetPlayer(id);
        if (!p) continue;
        if (time % 120 == 0) p->DoMonthlyWork(time);
        if (time % kYear == 0)
        {
            p->DoAnnualWork(time);
            p->RecordYearlyPoints();
        }
        if (p->IsOutOfGame() && (p->GetCash() != 0 || p->GetLoanCount() != 0)) std::abort();
        total += (uint64_t)p->GetCash() + (uint64_t)p->GetTotalLiabilities() + (uint64_t)p->GetCreditRating();
        total += (uint64_t)p->GetNetWorth() + p->GetMonthlyInterest();
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static scenario_fuzz::World world;
    CGame& game = GetGame();
    const std::string path = world.dir.file("game.scn");
    WriteWholeFile(path, std::string((const char*)data, size));
    CScenario& scenario = *game.GetScenario();
    const int code = scenario.ReadFromIni(path.c_str());
    if (code != 0 && code != INI_OUT_OF_MEMORY && (code < INI_CANT_OPEN || code > INI_BAD_VALUE))
        std::abort();
    scenario.BindToMap();

    game.m_iGameTime = (uint32_t)kStart;
    game.m_iStartTime = kStart;
    GetEconomy().Reset();
    CPlayerArray& players = game.GetPlayerArray();
    players.RemoveAll();
    players.Initialize(kMaxPlayers + 1, 16, 16);
    const int cities = game.GetCityArray().GetCount();
    for (int id = 0; id < kCompanies; ++id)
    {
        CPlayer* p = players.AddNewPlayer();
        if (!p) std::abort();
        p->SetType(id == 0 ? PLAYER_KIND_HUMAN : PLAYER_KIND_COMPUTER);
        scenario.SetDescriptionIndex(id, id);
        p->SetHQCity(id % cities);
        p->SetCash(scenario.GetStartingCash(id));
        p->SetPoints(scenario.GetBankruptcyValue(id));
        p->ApplyScenarioStart(scenario);
    }

    // The first weeks, then each year in which a loan of the bank's terms may fall due.
    uint64_t total = 0;
    for (int32_t t = kStart + kWeek; t <= kStart + 5 * kWeek; t += kWeek)
        total += week(players, t);
    for (int years = 5; years <= 16; ++years)
        for (int w = 0; w < 2; ++w)
            total += week(players, kStart + years * kYear + w * kWeek);

    players.RemoveAll();
    GetTickerList().Clear();
    scenario_fuzz::drain(GetApp().GetRequestQueue());
    scenario_fuzz::drain(GetApp().GetUIUpdateQueue());
    scenario_fuzz::drain(GetApp().GetAIQueue());
    return total == (uint64_t)-1;
}
