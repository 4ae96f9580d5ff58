// Track segments: construction day by day from both open ends, the construction rate, upgrades of
// signals, tracks and electrification, running costs, book and market values, the purchase and
// disposal rules, and the change of owner.
//
// Construction spends each day's work on the front (from the first end) and on the back (from the
// second end). A segment whose first end stays closed is built from the back alone; once the back
// has finished the front's atom the front moves on over finished atoms, so such a segment completes
// with its last atom instead of waiting for a front that never moves.
#include "world/TrackSegment.h"

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/RailroadNaming.h"
#include "companies/Scenario.h"
#include "companies/ScenarioPlayerDescription.h"
#include "companies/ScenarioRegion.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UICommandSink.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/RouteTable.h"
#include "world/TileGrid.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <climits>

namespace
{

// Saturates where a plain cast would wrap: 3,000,000,000 becomes 2,147,483,647. Prices, work and
// dates are computed in 64 bits and narrowed here at the end.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

int64_t truncateToInt64(double v)
{
    // NaN is the one value unequal to itself. It must be caught first, because clamp would pass it
    // on and casting it to an integer is undefined.
    if (!(v == v)) return 0;
    // The limits sit just inside the int64_t range, whose top is about 9.22e18, so the cast is
    // defined for infinities too. The fraction is cut off, not rounded.
    return (int64_t)std::clamp(v, -9.0e18, 9.0e18);
}

// The scenario's construction speed in percent, applied only when it is not 100 and at least 1.
int64_t applyConstructionSpeed(int64_t work)
{
    // At 150 percent, 80 units of work become 120. The division truncates, so small amounts can
    // lose a unit.
    const int32_t percent = GetScenarioCostPercent(COST_CONSTRUCTION_SPEED);
    return percent != 100 && percent >= 1 ? work * percent / 100 : work;
}

// The inverse of applyConstructionSpeed, for estimates of time: at 150 percent, 120 becomes 80. A
// percentage below 1 is ignored, which also keeps the division away from zero.
int64_t undoConstructionSpeed(int64_t time)
{
    const int32_t percent = GetScenarioCostPercent(COST_CONSTRUCTION_SPEED);
    return percent != 100 && percent >= 1 ? time * 100 / percent : time;
}

int32_t nowTicks()
{
    return (int32_t)GetGame().m_iGameTime.load();
}

// The ledgers' period for "this month": the game time, or the newest row at time 0.
int32_t currentPeriod()
{
    const int32_t now = nowTicks();
    return now > 0 ? now : 0;
}

// The extra-track factor of the upgrade and upkeep prices: a quarter more per extra track.
double extraTrackFactor(int trackCount)
{
    // One track gives 1.0, two give 1.25 and three give 1.5.
    return (double)(trackCount - 1) * 0.25 + 1.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

void CTrackSegment::BuildTrack(int32_t units)
{
    // Does one round of construction for the given units. Each open end builds on from its own
    // atom, the wages are booked to the owner, and once no unfinished atom is left the completion
    // steps run. A segment without an owner is not built.
    if (units <= 0 || IsComplete()) return;
    CPlayer* owner = GetOwnerPlayer();
    if (!owner) return;
    // The notice means that an earlier round stopped for lack of money. It is lifted only when the
    // owner has cash again and is not bankrupt. This has to come before the IsServiceHalted test,
    // which reports a halt while the notice is set and would otherwise block the segment for good.
    if (owner->GetConstructionNotice())
    {
        if (owner->GetCash() <= 0 || owner->IsInBankruptcy()) return;
        owner->SetConstructionNotice(false);
    }
    if (IsServiceHalted()) return;
    // Rioting crews lay no track.
    if (m_pEffects && m_pEffects->IsRioting()) return;

    // The work rate is a percentage of the units: a rate of 150 with 20 units gives 30, before the
    // scenario's speed is applied.
    int64_t work = (int64_t)m_params.m_iWorkRate * units / 100;
    if (work != 0) work = applyConstructionSpeed(work);
    const int32_t dayUnits = clampToInt32(std::max<int64_t>(work, 0));
    FindBuildFront();
    // Nothing has been built yet this round, so the test is made with a cost of 0. Setting the
    // notice also halts the owner's other segments through IsServiceHalted until it is lifted.
    if (!owner->CanAfford(0, ExpenseKind::LayTrack) || owner->IsInBankruptcy())
    {
        owner->SetConstructionNotice(true);
        return;
    }

    auto book = [&](int64_t money)
    {
        if (money == 0) return;
        // A non-union crew halves the wages.
        if (const CSegmentEffectList* effects = GetEffectList())
            money = (int64_t)((double)money * effects->GetNonUnionFactor());
        owner->AddExpenseChecked(money, ExpenseKind::LayTrack, true);
    };
    // From one end: builds atoms while they finish and units are left, moving the end's atom on.
    auto buildFrom = [&](CTrackAtom*& end, bool fromStart)
    {
        // The money is summed over the whole run and booked once after the loop, so a bankruptcy
        // caused by the wages cannot change the segment while its atoms are being walked.
        int64_t spent = 0;
        // Each end starts with the full day's units. A segment open at both ends can therefore use
        // twice the work of one open at a single end.
        int32_t left = dayUnits;
        while (end)
        {
            int32_t used = 0;
            int64_t money = 0;
            // An atom the other end finished is passed over; only this end's own are recorded, so
            // a replay finishes each atom once and in its order.
            const bool wasFinished = end->IsFinished();
            // Build reports the units used and the wages through used and money. A true result
            // means the atom is finished, whether just now or earlier.
            const bool finished = end->Build(left, m_params.m_iWageRate, used, money, owner);
            spent += money;
            left -= used;
            // An unfinished atom stays the end's atom, and the next round carries on with it.
            if (!finished) break;
            if (!wasFinished) GetPlaybackRecorder().RecordAtomComplete(m_iId, fromStart);
            // The front moves to the next atom and the back to the previous one. end is a
            // reference to the member, so the progress outlasts this call; running off the list
            // sets it to null and ends the loop.
            end = GetAdjacentAtom(end, !fromStart);
            if (left <= 0) break;
        }
        book(spent);
    };
    // The wages can force the owner into a bankruptcy that ends its part in the game and takes
    // this track from it: then the day's work stops there.
    const int ownerId = m_iOwner;
    // Checked after each end's wages are booked. The comparison uses the owner's id saved at the
    // start, since m_iOwner may have changed in the meantime.
    auto ownerLeft = [&] { return owner->IsOutOfGame() || IsDeleted() || m_iOwner != ownerId; };
    if (!IsEndClosed(0)) buildFrom(m_pBuildFront, true);
    if (ownerLeft()) return;
    if (!IsEndClosed(1) && m_pBuildBack) buildFrom(m_pBuildBack, false);
    if (ownerLeft()) return;
    // Atoms the back finished no longer hold the front.
    while (m_pBuildFront && m_pBuildFront->IsFinished())
        m_pBuildFront = m_pBuildFront->m_pNext;
    // A front that is still set points at an unfinished atom, so the segment is not complete.
    // Everything below runs only when the front has passed the last atom.
    if (m_pBuildFront) return;

    try
    {
        m_pBuildBack = nullptr;
        m_tCompletion = nowTicks();
        CGame& game = GetGame();
        game.TrackServiceChange(m_iId, m_iOwner, -1, 1);
        CCity* first = GetEndCityObject(0);
        CCity* second = GetEndCityObject(1);
        LogLine(LOG_INFO, "Track %s to %s complete", first ? first->GetName().c_str() : "?",
                second ? second->GetName().c_str() : "?");
        if (theEventLogger)
            theEventLogger->log(LOG_INFO, "%s completes %s.", owner->GetName().c_str(),
                                GetName(false, false).c_str());
        if (CScenario* scenario = game.GetScenario()) scenario->NotifyAwardsOfTrackChange(this);
        // The second city pays its bounty to whoever completes the track; the first city pays only
        // a shortline owner.
        if (second) second->PayBounty(m_iOwner);
        if (owner->IsShortline() && first) first->PayBounty(m_iOwner);
    }
    catch (...)
    {
        // The exception is logged with the segment's id and passed on, so the caller still sees
        // the failure.
        LogLine(LOG_ERROR, "Exception in CTrackSegment::BuildTrack where track just completed. %d", m_iId);
        throw;
    }
}

// Measures by length, not by number of atoms: 45 finished miles of 60 give 75. The result is
// rounded down, and a segment without length counts as 0 unless it is complete.
int32_t CTrackSegment::GetPercentBuilt() const
{
    if (IsComplete()) return 100;
    if (m_iLength <= 0) return 0;
    return clampToInt32((int64_t)CTrackAtom::SumLength(m_pFirstAtom, true) * 100 / m_iLength);
}

// Because GetPercentBuilt rounds down, 11 of 60 miles give 18 and fail, while 12 give 20 and pass.
bool CTrackSegment::IsSubstantiallyBuilt() const
{
    return IsComplete() || GetPercentBuilt() >= 20;
}

int32_t CTrackSegment::GetTimeToComplete() const
{
    // Turns BuildTrack's formula round: work is rate times units over 100, so units are work times
    // 100 over rate. With 600 left at a rate of 150 this gives 400, and the division by 6 below
    // makes 66. The rate is raised to at least 1 to avoid dividing by zero.
    int64_t time = SumRemainingWork() * 100 / std::max(1, m_params.m_iWorkRate);
    if (time != 0) time = undoConstructionSpeed(time);
    return clampToInt32(time / 6);
}

void CTrackSegment::SetConstructionRate(int level)
{
    // Levels 0, 1 and 2 work at 1, 1.5 and 2 times the base rate but pay 1, 2 and 3 times the base
    // wage, so speed costs more than it gains. Another level leaves the rates alone, though the
    // owner's commitment is still recomputed.
    if (level >= 0 && level <= 2)
    {
        const CEngineOptions& options = GetGame().GetEngineOptions();
        ApplyConstructionParams(
            CConstructionParams(clampToInt32((int64_t)options.nBaseWorkRate * (level + 2) / 2),
                                clampToInt32((int64_t)options.nBaseWageRate * (level + 1))));
        m_iRateLevel = level;
    }
    if (CPlayer* owner = GetOwnerPlayer()) owner->RecomputeCommittedExpense();
}

// Switches to new rates and moves the owner's committed expense by the difference. It charges the
// commitment of whoever is in m_iOwner at that moment, which matters during a change of owner.
void CTrackSegment::ApplyConstructionParams(const CConstructionParams& params)
{
    if (params == m_params) return;
    if (CPlayer* owner = GetOwnerPlayer())
    {
        FindBuildFront();
        const int64_t remaining = SumRemainingWork();
        // Both wage bills are taken over the same remaining work, and before m_params is
        // overwritten. With 500 left, going from a wage rate of 100 to 200 adds 1000 less 500,
        // that is 500.
        owner->AddCommittedExpense((int64_t)params.m_iWageRate * remaining / 100 -
                                   (int64_t)m_params.m_iWageRate * remaining / 100);
    }
    m_params = params;
}

// Converts a time at the base rate to the time at a level: with a base rate of 100, 30 at level 1
// becomes 30 * 100 / 150 = 20. An unknown level returns the time unchanged.
int32_t CTrackSegment::ScaleTimeByConstructionRate(int32_t time, int level)
{
    if (level < 0 || level > 2) return time;
    const int64_t rate = GetGame().GetEngineOptions().nBaseWorkRate;
    const int64_t base = 2 * rate / 2;
    const int64_t scaled = (int64_t)(level + 2) * rate / 2;
    // With a base work rate of 0 there is nothing to divide by, so the bare ratio of the levels is
    // used: 2/2, 2/3 or 2/4.
    if (base == 0 || scaled == 0) return clampToInt32((int64_t)time * 2 / (level + 2));
    return clampToInt32((int64_t)time * base / scaled);
}

// Uses the same wage formula as SetConstructionRate, so a quoted wage matches the one applied.
int32_t CTrackSegment::GetWageRateForLevel(int level)
{
    return clampToInt32((int64_t)GetGame().GetEngineOptions().nBaseWageRate * (level + 1));
}

// Tells whether the atom at the index is finished. A missing atom is logged and then counted as
// finished, so true alone does not prove that the atom exists.
bool CTrackSegment::VerifyAtoms(int index) const
{
    if (!m_pFirstAtom)
    {
        LogLine(LOG_ERROR, "Track Segment (%s) had a NULL head track atom", GetName(false, false).c_str());
        return true;
    }
    const CTrackAtom* atom = GetAtom(index);
    if (!atom)
    {
        LogLine(LOG_ERROR, "Track Segment (%s) had a NULL atom", GetName(false, false).c_str());
        return true;
    }
    return atom->IsFinished();
}

// The atoms are linked forwards only. The next one is read directly, but the previous one is found
// by walking from the first atom, so its cost grows with the index. The first atom has no
// previous, and an atom that is not in the list also gives null.
CTrackAtom* CTrackSegment::GetAdjacentAtom(const CTrackAtom* atom, bool previous) const
{
    if (!atom) return nullptr;
    if (!previous) return atom->m_pNext;
    for (CTrackAtom* a = m_pFirstAtom; a; a = a->m_pNext)
        if (a->m_pNext == atom) return a;
    return nullptr;
}

bool CTrackSegment::IsNearTunnelOrEnd(int index, bool forward) const
{
    // The first two atoms and the last one count as ends, as does any index outside the list. With
    // 10 atoms, only indexes 2 to 8 go on to the tunnel test.
    if (index < 2 || index >= m_iAtomCount - 1) return true;
    const CTrackAtom* atom = GetAtom(index);
    if (!atom) return true;
    // Only the neighbour in the direction asked for is looked at; a tunnel behind the atom does
    // not count.
    const CTrackAtom* neighbour = GetAdjacentAtom(atom, !forward);
    return atom->IsTunnel() || (neighbour && neighbour->IsTunnel());
}

// Complete or anchored track counts at once. With deep, one more step is taken: another live
// segment of the same owner that shares an end city and is itself complete or anchored will do.
bool CTrackSegment::IsAnchoredFrom(bool deep) const
{
    if (IsComplete() || m_bAnchored) return true;
    if (!deep) return false;
    CPlayer* owner = GetOwnerPlayer();
    if (!owner) return false;
    ArrayList& list = owner->GetSegments();
    // The lock is held for the whole walk because the elements are read with getUnlocked.
    platform::CriticalSectionLock hold(list.getLock());
    for (int i = 0; i < list.getUsedSize(); ++i)
    {
        const auto* other = static_cast<const CTrackSegment*>(list.getUnlocked(i));
        if (!other || other == this || !other->IsLive()) continue;
        // The neighbour is asked with deep false. The search thus ends after one step, cannot
        // circle between segments that share cities, and does not take the list's lock again.
        if ((other->IsEndCity(m_aiEndCity[0]) || other->IsEndCity(m_aiEndCity[1])) &&
            other->IsAnchoredFrom(false))
            return true;
    }
    return false;
}

// Any single reason is enough: a blocked region at either end, a strike effect, the owner's
// bankruptcy or construction notice, or a halt on the segment itself. A city whose region is not
// found does not block.
bool CTrackSegment::IsServiceHalted() const
{
    for (int end = 0; end < 2; ++end)
        if (const CCity* city = GetEndCityObject(end))
            if (CScenarioRegion* region = GetGame().GetScenarioRegion(city->GetRegion()))
                if (!region->IsServiceUnblocked()) return true;
    if (HasStrikeEffect()) return true;
    if (const CPlayer* owner = GetOwnerPlayer())
        if (owner->IsInBankruptcy() || owner->GetConstructionNotice()) return true;
    return IsHalted();
}

// ---------------------------------------------------------------------------------------------
// Upgrades

int64_t CTrackSegment::GetSignalUpgradeCost(int type) const
{
    // A cost of 0 means no change, and UpgradeSignal refuses it.
    if (type == GetSignalType()) return 0;
    const SignalTypeRecord* signal = GetGame().GetEngineOptions().GetSignalType(type);
    // At 500 a mile, 40 miles with three tracks cost 500 * 40 * 1.5 = 30,000; a scenario
    // percentage of 80 makes that 24,000. An unknown signal type is priced at 0 and so refused as
    // well.
    const int64_t cost = truncateToInt64((double)(signal ? signal->iInstallCostPerMile : 0) *
                                         (double)m_iLength * extraTrackFactor(GetTrackCount()));
    return cost * GetScenarioCostPercent(COST_SIGNALS) / 100;
}

void CTrackSegment::UpgradeSignal(int type, bool free)
{
    if (type < CGameInterface::GetOldestSignalType(0) || type > CGameInterface::GetNewestSignalType(0))
        return;
    // The cost has to be read before the type is set, since afterwards the types would match and
    // the cost would be 0. A free upgrade skips the payment but still needs a positive cost to go
    // through.
    const int64_t cost = GetSignalUpgradeCost(type);
    CPlayer* owner = GetOwnerPlayer();
    if (cost <= 0 || (!free && owner && !owner->CanAfford(cost, ExpenseKind::UpgradeTrack)))
    {
        LogLine(LOG_WARNING, "CTrackSegment::UpgradeSignal segment %d owner %d signaltype %d cost %lld",
                m_iId, m_iOwner, type, (long long)cost);
        return;
    }
    if (!free && owner) owner->AddExpenseChecked(cost, ExpenseKind::UpgradeTrack, false);
    SetSignalType(type);
    // Speeds are recomputed under the new signals before the cargo values are updated.
    RecomputeLocoSpeeds(m_slots, -1);
    UpdateCargoValues();
}

int64_t CTrackSegment::GetTrackUpgradeCost(int count) const
{
    const int current = GetTrackCount();
    if (count == current) return 0;
    // Taking tracks away costs a flat 1000 a mile, however many go.
    if (count < current) return (int64_t)m_iLength * 1000;
    // The first added track costs 3000 a mile and each further one 2000. From one track to three
    // this is (3 * 2000 - 1000) = 5000 a mile, or 200,000 over 40 miles.
    return ((int64_t)(count - (current - 1)) * 2000 - 1000) * m_iLength;
}

void CTrackSegment::UpgradeNumberOfTracks(int count, bool free)
{
    if (count < 1 || count > kSegmentMaxTracks) return;
    const int64_t cost = GetTrackUpgradeCost(count);
    CPlayer* owner = GetOwnerPlayer();
    // Removing tracks has a positive cost too, so it passes the same test and is charged like an
    // addition. A count equal to the present one costs 0 and is refused.
    if (cost <= 0 || (!free && owner && !owner->CanAfford(cost, ExpenseKind::UpgradeTrack)))
    {
        LogLine(LOG_WARNING, "CTrackSegment::UpgradeNumberOfTracks segment %d owner %d tracks %d cost %lld",
                m_iId, m_iOwner, count, (long long)cost);
        return;
    }
    if (!free && owner) owner->AddExpenseChecked(cost, ExpenseKind::UpgradeTrack, false);
    SetTrackCount(count);
    UpdateCargoValues();
}

int64_t CTrackSegment::GetElectrificationCost(bool on) const
{
    if (on == IsElectrified()) return 0;
    const int64_t whole = truncateToInt64((double)GetGame().GetEngineOptions().cElectrificationCostPerMile *
                                          (double)m_iLength * extraTrackFactor(GetTrackCount())) *
                          GetScenarioCostPercent(COST_ELECTRIFICATION) / 100;
    // Taking the wires down costs a fifteenth of putting them up: 10,000 where installing costs
    // 150,000.
    return on ? whole : whole / 15;
}

void CTrackSegment::UpgradeElectrification(bool on, bool free)
{
    if (!CGameInterface::IsElectrificationAvailable(0)) return;
    // Read before SetElectrified, since the cost depends on the present state. Unlike the signal
    // and track upgrades, a cost of 0 is not refused here.
    const int64_t cost = GetElectrificationCost(on);
    CPlayer* owner = GetOwnerPlayer();
    if (!free && owner)
    {
        if (!owner->CanAfford(cost, ExpenseKind::UpgradeTrack))
        {
            LogLine(LOG_WARNING,
                    "CTrackSegment::UpgradeElectrification segment %d owner %d electrify %d cost %lld", m_iId,
                    m_iOwner, on ? 1 : 0, (long long)cost);
            return;
        }
        owner->AddExpenseChecked(cost, ExpenseKind::UpgradeTrack, false);
    }
    SetElectrified(on);
    UpdateCargoValues();
}

// ---------------------------------------------------------------------------------------------
// Running costs

namespace
{

// The segment runs normally: the caller says it operates, the owner's operations are not halted
// and no sabotage or inspection stops it.
bool runsNormally(const CTrackSegment& segment, bool operating)
{
    // Decides between full and reduced upkeep in the three maintenance methods below. A segment
    // without an owner can still run normally.
    if (!operating || segment.HasStrikeEffect()) return false;
    const CPlayer* owner = segment.GetOwnerPlayer();
    return !owner || !owner->IsOperationHalted();
}

} // namespace

int64_t CTrackSegment::GetTrackMaintenance(int count, bool operating) const
{
    int64_t maintenance = (int64_t)GetGame().GetEngineOptions().nTrackAnnualMaintPerMile * m_iLength;
    // Each extra track adds one and a half times the first one's upkeep, so three tracks cost 4
    // times as much as one. At 100 a mile, 50 miles with three tracks come to 20,000, or 2,000
    // when the segment does not run normally.
    if (count > 1) maintenance = truncateToInt64(((double)(count - 1) * 1.5 + 1.0) * (double)maintenance);
    maintenance = maintenance * GetScenarioCostPercent(COST_TRACK_MAINT) / 100;
    return runsNormally(*this, operating) ? maintenance : maintenance / 10;
}

int64_t CTrackSegment::GetSignalMaintenance(int type, bool operating, int trackCount) const
{
    const SignalTypeRecord* signal = GetGame().GetEngineOptions().GetSignalType(type);
    // A positive trackCount prices the upkeep for that number of tracks, for instance before an
    // upgrade; 0 or less means the tracks now in place.
    const int tracks = trackCount > 0 ? trackCount : GetTrackCount();
    const int64_t maintenance = truncateToInt64((double)(signal ? signal->iYearlyCostPerMile : 0) *
                                                (double)m_iLength * extraTrackFactor(tracks)) *
                                GetScenarioCostPercent(COST_SIGNALS_MAINT) / 100;
    return runsNormally(*this, operating) ? maintenance : maintenance / 10;
}

int64_t CTrackSegment::GetElectrificationMaintenance(bool on, bool operating, int trackCount) const
{
    if (!on) return 0;
    const int tracks = trackCount > 0 ? trackCount : GetTrackCount();
    const int64_t maintenance =
        truncateToInt64((double)GetGame().GetEngineOptions().cElectrificationMaintPerMile *
                        (double)m_iLength * extraTrackFactor(tracks)) *
        GetScenarioCostPercent(COST_ELECTRIFICATION_MAINT) / 100;
    // Idle wires still cost half their upkeep, where idle track and signals fall to a tenth.
    return runsNormally(*this, operating) ? maintenance : maintenance / 2;
}

// Works out the running cost for the ledger period, stores twelve times that in
// m_iYearlyRunningTotal and returns it; the log line is only a trace. Under construction it
// returns 0 and leaves the stored total as it was.
int32_t CTrackSegment::DumpCosts(int32_t time)
{
    if (IsUnderConstruction()) return 0;
    const int32_t period = time > 0 ? time : 0;
    int64_t units = 0;
    for (int c = SegmentCargoCategory::UnitsMoved; c < SegmentCargoCategory::UnitsQueued; ++c)
        units += m_cargoLedger.GetValue(period, c);
    int64_t traffic = units * m_iLength;
    if (traffic < 1) traffic = 0;
    // Traffic decides whether the segment operates, so one that moved nothing in the period pays
    // the reduced upkeep.
    const bool operating = traffic > 0;
    const int64_t track = GetTrackMaintenance(GetTrackCount(), operating);
    const int64_t improvements = GetElectrificationMaintenance(IsElectrified(), operating) +
                                 GetSignalMaintenance(GetSignalType(), operating);
    // The rate is in hundredths: 20,000 unit-miles at a rate of 3 cost 600. The terrain share is
    // added whole, with no reduction for an idle segment.
    const int64_t trafficCost = traffic * GetGame().GetEngineOptions().nTrackCostPerTrafficMile100s / 100;
    const int64_t total = trafficCost + improvements + track + m_iTerrainMaintenanceBase;
    if (theDebugOptions.TRACE_MAINTENANCE_OF_SEGMENTS)
    {
        const CCity* first = GetEndCityObject(0);
        const CCity* second = GetEndCityObject(1);
        LogLine(LOG_INFO,
                "Segment %2d (%3d miles %4.4s-%-4.4s)  track %6lld, improv %6lld ROW %6d, traffic %6lld, tot "
                "%6lld, "
                "c/ton/mile %4lld",
                m_iId, m_iLength, first ? first->GetAbbreviation().c_str() : "",
                second ? second->GetAbbreviation().c_str() : "", (long long)track, (long long)improvements,
                m_iTerrainMaintenanceBase, (long long)trafficCost, (long long)total,
                (long long)(traffic > 0 ? total * 100 / traffic : 0));
    }
    m_iYearlyRunningTotal = clampToInt32(total * 12);
    return clampToInt32(total);
}

// ---------------------------------------------------------------------------------------------
// Values

int64_t CTrackSegment::GetTrackValue() const
{
    const CEngineOptions& options = GetGame().GetEngineOptions();
    const SignalTypeRecord* signal = options.GetSignalType(GetSignalType());
    const int64_t length = m_iLength;
    // The factor 5 * 18 / 100 values signals at 90 percent of the install price: 1000 a mile over
    // 40 miles counts as 36,000. Extra tracks do not raise this, unlike in GetSignalUpgradeCost.
    const int64_t signals = (int64_t)(signal ? signal->iInstallCostPerMile : 0) * length * 5 * 18 / 100 *
                            GetScenarioCostPercent(COST_SIGNALS) / 100;
    const int64_t electric = IsElectrified()
                                 ? (int64_t)options.cElectrificationCostPerMile * length * 5 * 18 / 100 *
                                       GetScenarioCostPercent(COST_ELECTRIFICATION) / 100
                                 : 0;
    // Each track beyond the first adds 450 a mile, so three tracks over 40 miles add 36,000.
    const int64_t tracks = (int64_t)(GetTrackCount() - 1) * length * 45000 / 100;
    int64_t value = (int64_t)m_iTrackValueBase + tracks + signals + electric;
    // Unfinished track is worth its finished share of the whole value, the base included: a
    // quarter built gives a quarter of the value.
    if (IsUnderConstruction())
    {
        const int64_t share =
            length > 0 ? (int64_t)CTrackAtom::SumLength(m_pFirstAtom, true) * 100 / length : 0;
        value = value * share / 100;
    }
    return value;
}

int64_t CTrackSegment::GetMarketValue() const
{
    const CCity* cities[2] = {GetEndCityObject(0), GetEndCityObject(1)};
    const int present[2] = {cities[0] ? cities[0]->CountPlayersPresent() : 0,
                            cities[1] ? cities[1]->CountPlayersPresent() : 0};
    // k counts the end cities where more than one player is present: 0, 1 or 2.
    int k = 0;
    if (present[0] > 1) k = 1;
    if (present[1] > 1 && present[0] > 1)
        k = 2;
    else if (present[1] > 1 && present[0] <= 1)
        k = 1;
    const bool parallel = cities[0] && cities[0]->FindSegmentIndexTo(m_aiEndCity[1], m_iId, false) != -1;
    // Another segment between the same two cities removes the premium altogether, whatever k is.
    // Otherwise the factor is 1.2, 1.4 or 1.6 for 0, 1 or 2 contested cities.
    const double factor = parallel ? 1.0 : k == 1 ? 1.4 : k == 2 ? 1.6 : 1.2;

    double cargo[2] = {};
    for (int end = 0; end < 2; ++end)
    {
        if (!cities[end]) continue;
        cargo[end] = (double)cities[end]->GetWaitingCargoValue() * 15.0;
        const int level = cities[end]->GetAccessLevel();
        // A city that already has as many players as its access level makes its cargo count for
        // more: 1.2 times up to level 2, above that 3 times, or 2 times when a parallel segment
        // exists.
        if (present[end] >= level) cargo[end] *= level <= 2 ? 1.2 : parallel ? 2.0 : 3.0;
    }
    const double percent = (double)GetEconomy().GetValuePercent() * 0.01;
    // Track worth 100,000 and cargo worth 20,000, at 100 percent and a factor of 1.4, give
    // 168,000. Unless a shortline owns the segment, the step below cuts this to 126,000.
    int64_t value = truncateToInt64(((double)GetTrackValue() + cargo[0] + cargo[1]) * percent * factor);
    const CPlayer* owner = GetOwnerPlayer();
    if (!owner || !owner->IsShortline()) value = value * 3 / 4;
    return value;
}

namespace
{

// The player's scenario description keeps it from buying track in a region of either end city.
bool mayNotBuyIn(const CTrackSegment& segment, int player)
{
    const CScenario* scenario = GetGame().GetScenario();
    if (!scenario) return false;
    const BitArray& regions = scenario->GetPlayerDescription(player).GetCannotBuyTrackInSet();
    for (int end = 0; end < 2; ++end)
        if (const CCity* city = segment.GetEndCityObject(end))
            if (regions.IsSet(city->GetRegion())) return true;
    return false;
}

} // namespace

bool CTrackSegment::CanOfferToBuy(int player) const
{
    if (IsUnderConstruction()) return false;
    const CPlayer* owner = GetOwnerPlayer();
    if (!owner || !owner->IsShortline()) return false;
    // Must be tested before the date: GetPurchaseAllowedDate returns 0 for a barred player, and
    // the comparison below would take that as allowed.
    if (mayNotBuyIn(*this, player)) return false;
    return nowTicks() >= GetPurchaseAllowedDate(player);
}

int32_t CTrackSegment::GetPurchaseAllowedDate(int player) const
{
    if (mayNotBuyIn(*this, player)) return 0;
    CGame& game = GetGame();
    // kAnyBuyer is treated as adjacent. A real player is adjacent when it has a presence in at
    // least one end city.
    bool adjacent = player == kAnyBuyer;
    if (!adjacent && game.GetPlayerArray().GetPlayer(player))
        for (int end = 0; end < 2 && !adjacent; ++end)
            if (const CCity* city = GetEndCityObject(end))
                adjacent = city->HasPlayerPresence(player, false, -1);
    const int64_t delay = adjacent ? game.GetAdjacentPurchaseDelay() : game.GetNonadjacentPurchaseDelay();
    // One unit of delay is 120 ticks, the same as the 20 * 6 used for unfinished track below, so a
    // delay of 3 adds 360 ticks to the completion time.
    if (IsComplete()) return clampToInt32((int64_t)m_tCompletion + delay * 120);
    int64_t days = SumRemainingWork() * 100 / std::max(1, m_params.m_iWorkRate);
    if (days != 0) days = undoConstructionSpeed(days);
    // Unfinished track counts from now and adds the expected building time. With 600 work left at
    // a rate of 100 and a delay of 3, this is (600 / 6 + 60) * 6 = 960 ticks from now.
    return clampToInt32((int64_t)nowTicks() + (days / 6 + delay * 20) * 6);
}

bool CTrackSegment::CanPlayerBuildAlongside(int player) const
{
    const CCity* first = GetEndCityObject(0);
    const CCity* second = GetEndCityObject(1);
    if (!first || !second) return false;
    auto present = [player](const CCity* city)
    { return city->GetSegmentCount(player) > 0 || city->IsHQOf(player); };
    // Having track or the headquarters in one of the two cities is enough, but both cities must
    // admit the player, and it must not already have a segment between them.
    if (!present(first) && !present(second)) return false;
    if (!first->PlayerCanBuildToHere(player) || !second->PlayerCanBuildToHere(player)) return false;
    return first->FindSegmentTo(m_aiEndCity[1], player) == nullptr;
}

// Tests the segment against one of four rules: 0 for unfinished track, 1 for track cut off at both
// ends, 2 for a dead end in a city of the lowest size class, 3 for traffic this month no higher
// than limit. The other kinds ignore limit, and an unknown kind is never met.
bool CTrackSegment::MeetsDisposalCriterion(int kind, int64_t limit) const
{
    const CCity* first = GetEndCityObject(0);
    const CCity* second = GetEndCityObject(1);
    // A count of exactly one means that this segment is the owner's only track in the city.
    auto alone = [this](const CCity* city) { return city && city->GetSegmentCount(m_iOwner) == 1; };
    switch (kind)
    {
    case 0:
        return IsUnderConstruction();
    case 1:
        return alone(first) && alone(second);
    case 2:
        if (alone(first) && first->GetSizeClass() == 0) return true;
        return alone(second) && second->GetSizeClass() == 0;
    case 3:
    {
        const int32_t period = currentPeriod();
        int64_t traffic = 0;
        for (int c = SegmentCargoCategory::UnitsMoved; c < SegmentCargoCategory::UnitsQueued; ++c)
            traffic += m_cargoLedger.GetValue(period, c);
        // Negative traffic counts as 0, so a limit of 0 matches idle track and a negative limit
        // matches none.
        return std::max<int64_t>(traffic, 0) <= limit;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Change of owner

void CTrackSegment::TransferOwnership(int newOwner, bool notify)
{
    // Hands the segment to newOwner; either player may be null. The old owner's trains, list entry
    // and commitments are settled while m_iOwner still names the old owner. Then the owner
    // changes, and the cities, routes, lists, trains and messages follow. Moving a step across
    // that point changes whose books it touches.
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    const int oldOwner = m_iOwner;
    CPlayer* from = players.GetPlayer(oldOwner);
    CPlayer* to = players.GetPlayer(newOwner);
    CCity* cities[2] = {GetEndCityObject(0), GetEndCityObject(1)};

    m_pOffers.reset();
    m_iPendingOffer = 0;
    if (from && to)
    {
        GetPlaybackRecorder().RecordTrackOwnerChange(m_iId, newOwner);
        if (theEventLogger)
            theEventLogger->log(LOG_INFO, "%s acquires %s from %s", to->GetName().c_str(),
                                GetName(false, false).c_str(), from->GetName().c_str());
    }
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        // A copy, because sending the trains away can change the slot. The check after that call
        // reads m_slots again to see what is left.
        const TrackLocoSlot slot = m_slots[c];
        if (slot.m_iType < 0 || slot.m_iCount <= 0) continue;
        if (from) from->AssignOrPoolTrains(false, m_iId, slot.m_iType, kPoolAllLocos, c, false, false);
        // Locomotives of an owner that has left the game are gone with it; they never pass to the
        // new owner.
        if (m_slots[c].m_iCount > 0) RemoveLocomotivesByType(m_slots[c].m_iType, m_slots[c].m_iCount, c);
    }
    if (from) from->RemoveSegment(this, false);
    if (IsUnderConstruction())
    {
        // The old owner no longer owes the rest; the new owner's share is counted at the base
        // rates once the segment is in its list.
        FindBuildFront();
        // The cost to complete must be taken at the old rates, before m_params is reset below, so
        // that what is subtracted matches what the old owner was carrying.
        if (from) from->AddCommittedExpense(-GetCostToComplete());
        m_bHalted = 0;
        m_iRateLevel = 0;
        const CEngineOptions& options = game.GetEngineOptions();
        // Set directly and not through ApplyConstructionParams, which would adjust the commitment
        // of the old owner, still in m_iOwner here.
        m_params = CConstructionParams(options.nBaseWorkRate, options.nBaseWageRate);
    }
    // Sabotage and inspections do not follow track into the shortline company's hands, and the
    // companies' control of a shortline ends when it is sold to one of them.
    if (m_pEffects)
    {
        if (to && to->IsShortline())
        {
            m_pEffects->RemoveEffects(TimedEffectKind::Sabotage, false);
            m_pEffects->RemoveEffects(TimedEffectKind::SafetyInspection, false);
        }
        else if (from && from->IsShortline())
            m_pEffects->RemoveEffects(TimedEffectKind::Control, false);
    }

    // Noted before the change, because afterwards this segment itself would give the new owner a
    // presence in both cities.
    bool wasPresent[2] = {};
    for (int end = 0; end < 2; ++end)
        wasPresent[end] = cities[end] && cities[end]->HasPlayerPresence(newOwner, false, -1);
    m_iOwner = (int16_t)newOwner;
    for (int end = 0; end < 2; ++end)
        if (cities[end]) cities[end]->ChangeTrackOwner(m_iId, oldOwner, newOwner);
    // Routes are cleared only from cities where the new owner had no presence before.
    for (int end = 0; end < 2; ++end)
        if (cities[end] && !wasPresent[end]) game.GetRouteTable().ClearFromCity(m_aiEndCity[end], newOwner);
    if (to)
    {
        to->AddSegment(this);
        // The recomputation comes after AddSegment, so that the unfinished segment is already in
        // the list it is worked out from.
        if (IsUnderConstruction()) to->RecomputeCommittedExpense();
    }

    // Track with both ends in one country opens that country to a new owner that had no access.
    // Track across a border opens neither side.
    if (to && cities[0] && cities[1] && cities[0]->GetCountry() == cities[1]->GetCountry() &&
        !to->HasCountryAccess(cities[0]->GetCountry()))
    {
        to->SetCountryAccess(cities[0]->GetCountry(), true);
        if (to->IsLocalPlayer())
        {
            const char* country = game.GetTileGrid().GetCountryNameOrUnknown(cities[0]->GetCountry());
            const std::string text =
                FillPlaceholders(theStringTable.GetString(SID_TickerForeignHoldingCompany),
                                 {{"DESTCITY", cities[1]->GetName()},
                                  {"CITY", cities[0]->GetName()},
                                  {"COUNTRY", country ? country : ""}});
            if (CTickerMessage* message = CTickerMessage::CreateFlavorMessage(text.c_str()))
            {
                message->SetLifetimeMonths(120);
                GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
            }
        }
    }

    // Runs after the new owner is in place, so the trains are not assigned under the old one.
    AssignStartingTrains();
    SetManager(to && to->GetDefaultManager());

    if (notify)
        GetApp().GetUpdateBroadcaster().UpdateTrackOwnerChanged((uint32_t)m_iId, (uint16_t)newOwner,
                                                                (uint16_t)oldOwner);
    // Track of the old owner that was anchored only through this segment may have lost its
    // support, so both end cities are checked. By now the segment is out of the old owner's list
    // and cannot count.
    for (int end = 0; end < 2; ++end)
        game.CheckForUnanchoredTracks(oldOwner, m_aiEndCity[end]);
    if (CScenario* scenario = game.GetScenario()) scenario->NotifyAwardsOfTrackChange(this);

    if (to && to->GetRailroadName().empty())
    {
        if (to->IsLocalPlayer())
        {
            // Packs both city ids into one value, the second in the high 16 bits and the first in
            // the low: cities 5 and 9 give 9 * 65536 + 5 = 589,829. The masks keep a negative id
            // from spilling into the other half.
            const uint32_t parameter =
                ((uint32_t)(uint16_t)m_aiEndCity[1] << 16) | ((uint32_t)m_aiEndCity[0] & 0xFFFFu);
            PostUICommand(kUICommandNameRailroad, (int64_t)parameter);
        }
        else if (!to->IsHuman() && !game.IsNetworkClient() && cities[0])
        {
            std::string name, abbreviation;
            GenerateRailroadName(newOwner, cities[0], cities[1], name, abbreviation);
            // A request, so that every machine of a network game learns the name.
            GetApp().GetRequestQueue().NameRailroad(name.c_str(), abbreviation.c_str(), newOwner);
        }
    }
    for (CCity* city : cities)
        if (city) city->UpdateRateState();
}
