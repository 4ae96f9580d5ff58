// Stand-ins for the work that the game clock calls in parts of the game that are not built yet:
// cargo generation, movement and counters, the companies' periodic work, cards and influence, the
// game's timed effects, the history recorder's period records and the pulse statistics. Each does
// what the missing operation does when there is nothing to do, and is named after it; as a part
// is built, its real call replaces the stand-in at the call site.
//
// A test may listen: every stand-in call is reported, in order, with its arguments.
#pragma once

#include <cstdint>
#include <string>

class CPlayer;
class CTrackSegment;

namespace StandIn
{

// The process-wide cargo counters and the histogram of handovers of deleted cargo.
struct CargoCounters
{
    int32_t live = 0, created = 0, deleted = 0, expired = 0, complete = 0, noRoute = 0, split = 0;
    int32_t handoffs[10] = {};
};

// Null stops listening. Engine thread only.
using Listener = void (*)(const std::string& call);
void SetListener(Listener listener);

// CountPulseStatistics (the engine's packet statistics window).
void CountPulseStatistics();

// CCityArray: daily generation of a cargo class, the routing of waiting cargo onto segments, the
// year's populations and generators, the quantities after the economy's state changed.
void GenerateNewCargo(int cargoClass);
void AssignCargoToSegments();
void CalculateNewPopulation(int year);
void RecomputeCargoQuantities();

// CTrackSegment: a completed segment's cargo moved by the elapsed ticks.
void MoveCargo(CTrackSegment& segment, int32_t ticks);

// CCargo: the counters, and their reset at the end of the month.
CargoCounters GetCargoCounters();
void ResetCargoCounters();

// CPlayer: the weekly, monthly, quarterly and yearly work, the year's points, a card dealt, the
// year's bankruptcy flag.
void DoPeriodicWork(CPlayer& player, uint32_t time);
void DoWeeklyTrainPurchase(CPlayer& player);
void DoMonthlyWork(CPlayer& player, uint32_t time);
void BuyInfluence(CPlayer& player, uint32_t time);
void DoAnnualWork(CPlayer& player, uint32_t time);
void RecordYearlyPoints(CPlayer& player, uint32_t time);
void DealNewCard(CPlayer& player, const char* reason);
bool WasBankruptInYear(const CPlayer& player, int year);

// CGameEffectList: the game-wide timed effects' monthly step.
void RunGameEffectsMonthly();

// CPlaybackRecorder: the week-end mark and the month's money record.
void RecordWeekEnd();
void RecordMonthlyInfo();

} // namespace StandIn
