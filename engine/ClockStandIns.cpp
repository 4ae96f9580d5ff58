// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/ClockStandIns.h"

#include "companies/Player.h"
#include "world/TrackSegment.h"

#include <atomic>

namespace StandIn
{
namespace
{
std::atomic<Listener> s_listener{nullptr};

void note(const std::string& call)
{
    if (Listener listener = s_listener.load()) listener(call);
}

std::string args(const char* name, std::initializer_list<int64_t> values)
{
    std::string text = name;
    text += '(';
    bool first = true;
    for (int64_t v : values)
    {
        if (!first) text += ',';
        text += std::to_string(v);
        first = false;
    }
    return text + ')';
}
} // namespace

void SetListener(Listener listener)
{
    s_listener.store(listener);
}

void CountPulseStatistics()
{
    // Runs on the user-interface thread: not reported, the listeners are the engine's.
}

void GenerateNewCargo(int cargoClass)
{
    note(args("GenerateNewCargo", {cargoClass}));
}

void AssignCargoToSegments()
{
    note("AssignCargoToSegments");
}

void CalculateNewPopulation(int year)
{
    note(args("CalculateNewPopulation", {year}));
}

void RecomputeCargoQuantities()
{
    note("RecomputeCargoQuantities");
}

void MoveCargo(CTrackSegment& segment, int32_t ticks)
{
    note(args("MoveCargo", {segment.GetId(), ticks}));
}

CargoCounters GetCargoCounters()
{
    return CargoCounters();
}

void ResetCargoCounters()
{
    note("ResetCargoCounters");
}

void DoPeriodicWork(CPlayer& player, uint32_t time)
{
    note(args("DoPeriodicWork", {player.GetPlayerId(), time}));
}

void DoWeeklyTrainPurchase(CPlayer& player)
{
    note(args("DoWeeklyTrainPurchase", {player.GetPlayerId()}));
}

void DoMonthlyWork(CPlayer& player, uint32_t time)
{
    note(args("DoMonthlyWork", {player.GetPlayerId(), time}));
}

void BuyInfluence(CPlayer& player, uint32_t time)
{
    note(args("BuyInfluence", {player.GetPlayerId(), time}));
}

void DoAnnualWork(CPlayer& player, uint32_t time)
{
    note(args("DoAnnualWork", {player.GetPlayerId(), time}));
}

void RecordYearlyPoints(CPlayer& player, uint32_t time)
{
    note(args("RecordYearlyPoints", {player.GetPlayerId(), time}));
}

void DealNewCard(CPlayer& player, const char* reason)
{
    note(args("DealNewCard", {player.GetPlayerId()}) + " " + (reason ? reason : ""));
}

bool WasBankruptInYear(const CPlayer&, int)
{
    return false;
}

void RunGameEffectsMonthly()
{
    note("RunGameEffectsMonthly");
}

void RecordWeekEnd()
{
    note("RecordWeekEnd");
}

void RecordMonthlyInfo()
{
    note("RecordMonthlyInfo");
}

} // namespace StandIn
