// The track utilisation project. Every figure comes from the segment's own summary record and its
// what-if recomputation, so the project judges a change by what the engine would make of it.
#include "ai/PJTrackUtil.h"

#include "ai/AIMoveTrains.h"
#include "ai/AIPlayer.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/MessageIds.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>

namespace
{

constexpr int32_t kTrackUtilUrgency = 100;
constexpr int32_t kTrackUtilValue = 2000;
// Capacity use in percent: below the first a line has tracks to spare, above the second it is
// overloaded.
constexpr int32_t kQuietUse = 30;
constexpr int32_t kFullUse = 100;
// Lines get extra tracks up to this count.
constexpr int kMostTracksAdded = 3;

// A null locomotive becomes -1, the same value that marks an empty slot, so "nothing found" and
// "nothing assigned" can be tested alike.
int TypeIndex(const LocoType* type)
{
    return type ? type->m_iIndex : -1;
}

// Judged by the icon the locomotive carries now. An empty slot's -1 and an index without a
// locomotive both count as not phased out, so the caller has to test for an empty slot itself.
bool IsPhasedOut(int type)
{
    const LocoType* loco = type < 0 ? nullptr : GetGame().GetLocoType(type);
    return loco && loco->GetIconIndex() == kLocoIconPhasingOut;
}

} // namespace

PJTrackUtil::PJTrackUtil()
{
    setName("Trk Util");
    m_bSubmitAll = true;
    m_bAnyOrder = false;
    // Already due, so the first doit with a company runs a pass.
    m_tNextPass = Now();
}

PJTrackUtil::~PJTrackUtil() = default;

// Null while the project has no valid player id; doit then does only the base's work.
CPlayer* PJTrackUtil::GetCompany() const
{
    const int player = GetPlayerId();
    return player < 0 ? nullptr : GetGame().GetPlayerArray().GetPlayer(player);
}

void PJTrackUtil::doit()
{
    CPlayer* company = GetCompany();
    if (company)
    {
        CRequestQueue& queue = GetApp().GetRequestQueue();
        const int player = company->GetPlayerId();
        // Posted on each call for as long as the company has no default manager.
        if (!company->GetDefaultManager()) queue.PostValueRequest(COMMAND_DEFAULT_MANAGER, 1, player);
        for (int cargoClass = 0; cargoClass < kSegmentCargoClasses; ++cargoClass)
        {
            // When no locomotive is found for the class the index is -1 and the present default
            // stays.
            const int best = TypeIndex(GetGame().FindBestLoco(cargoClass));
            if (best >= 0 && company->GetDefaultLoco(cargoClass) != best)
                queue.SetDefaultLoco((int16_t)cargoClass, best, player);
        }
        // The time is not moved within a sweep, so each call takes the next batch of segments;
        // only a finished sweep pushes it ahead.
        if (Now() >= m_tNextPass) ExaminationPass();
    }
    CAIProject::doit();
}

void PJTrackUtil::ExaminationPass()
{
    CPlayer* company = GetCompany();
    if (!company) return;
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    // The cost of what this pass has requested so far. It is added to each new cost before
    // CanAfford is asked, so two upgrades cannot both count on the same cash.
    int64_t spent = 0;
    // Shared by the segments of one pass: once Examine sets it, it stays set for the segments that
    // follow, and LocomotiveStep then also replaces types that are not phased out but differ from
    // the best.
    bool upgradeMark = false;
    int examined = 0;
    if (m_iSegmentCursor < 0) m_iSegmentCursor = 0;
    while (examined < kTrackUtilSegmentsPerPass && m_iSegmentCursor < segments.GetCount())
    {
        CTrackSegment* segment = segments.GetAt(m_iSegmentCursor);
        if (segment && !segment->IsDeleted() && segment->GetOwner() == company->GetPlayerId() &&
            segment->IsComplete())
        {
            ++examined;
            // Returning before the cursor moves makes the next pass start on this same segment,
            // with spent back at zero.
            if (Examine(*company, *segment, spent, upgradeMark) == Outcome::EndPass) return;
        }
        // Foreign, deleted and unfinished segments move the cursor too, but do not count toward
        // the pass's limit.
        ++m_iSegmentCursor;
    }
    if (m_iSegmentCursor < segments.GetCount()) return;

    // The sweep is over.
    m_iSegmentCursor = 0;
    SellIdleTypes(*company);
    if (segments.GetCount() > 0) m_tNextPass = Now() + 1;
}

PJTrackUtil::Outcome PJTrackUtil::Examine(CPlayer& company, CTrackSegment& segment, int64_t& spent,
                                          bool& upgradeMark)
{
    CRequestQueue& queue = GetApp().GetRequestQueue();
    const int player = company.GetPlayerId();
    const int32_t id = segment.GetId();
    if (!segment.HasManager()) queue.SegmentRequest(COMMAND_UPGRADE_MANAGER, id, 1, player);

    CSegmentInfo info;
    segment.GetInfo(info);
    const int32_t use = info.m_iCongestion;
    const int tracks = info.m_iTrackCount;
    const CCity* first = segment.GetEndCityObject(0);
    const bool parallel = first && first->FindSegmentIndexTo(segment.GetEndCity(1), id, true) >= 0;
    const int newest = CGameInterface::GetNewestSignalType(0);

    // Only lines without pressure come in here. A parallel line goes on to the upgrades below even
    // at 10 percent use, and so does not lose tracks.
    if (use <= kFullUse && !parallel)
    {
        if (use < kQuietUse && tracks > 1)
        {
            // Each count is tried while the one above it still leaves the line quiet.
            CSegmentInfo trial = info;
            int count = tracks - 1;
            trial.m_iTrackCount = count;
            while (count > 1 && trial.m_iCongestion < kQuietUse)
            {
                segment.ComputeUpgradeCosts(trial);
                --count;
                trial.m_iTrackCount = count;
            }
            const int64_t cost = segment.GetTrackUpgradeCost(count);
            // Unlike an upgrade further down, a removal the company cannot pay for does not end
            // the pass; the locomotives are still looked at.
            if (count != tracks && company.CanAfford(spent + cost, ExpenseKind::UpgradeTrack))
            {
                spent += cost;
                queue.SegmentRequest(COMMAND_UPGRADE_TRACK, id, count, player);
            }
        }
        LocomotiveStep(company, segment, info, parallel, upgradeMark, spent);
        return Outcome::Next;
    }

    // Signals come before tracks, and the return allows one of them per visit: an overloaded line
    // with old signals gets the signals now and an extra track in a later sweep at the earliest.
    if (newest > info.m_iSignalType)
    {
        const int64_t cost = segment.GetSignalUpgradeCost(newest);
        if (!company.CanAfford(spent + cost, ExpenseKind::UpgradeTrack)) return Outcome::EndPass;
        spent += cost;
        queue.SegmentRequest(COMMAND_UPGRADE_SIGNALS, id, newest, player);
        return Outcome::Next;
    }
    upgradeMark = true;
    // The bound is on the tracks already there: a line with 3 still asks for a fourth, a line with
    // 4 goes on to its locomotives.
    if (tracks <= kMostTracksAdded && use > kFullUse)
    {
        const int64_t cost = segment.GetTrackUpgradeCost(tracks + 1);
        if (!company.CanAfford(spent + cost, ExpenseKind::UpgradeTrack)) return Outcome::EndPass;
        spent += cost;
        queue.SegmentRequest(COMMAND_UPGRADE_TRACK, id, tracks + 1, player);
        return Outcome::Next;
    }
    LocomotiveStep(company, segment, info, parallel, upgradeMark, spent);
    return Outcome::Next;
}

void PJTrackUtil::LocomotiveStep(CPlayer& company, CTrackSegment& segment, const CSegmentInfo& info,
                                 bool parallel, bool upgradeMark, int64_t& spent)
{
    CRequestQueue& queue = GetApp().GetRequestQueue();
    CGame& game = GetGame();
    const int player = company.GetPlayerId();
    for (int cargoClass = 0; cargoClass < kSegmentCargoClasses; ++cargoClass)
    {
        const TrackLocoSlot& slot = info.m_slots[cargoClass];
        const int current = slot.m_iType;
        int best;
        if (parallel)
        {
            // A line shared with another company competes on speed.
            best = TypeIndex(game.FindFastestLoco(cargoClass));
            if (best < 0 || best == current) continue;
        }
        else
        {
            best = TypeIndex(game.FindBestLoco(cargoClass));
            // An empty slot or a phased-out type falls through and is filled with the best. Any
            // other type is kept, unless the mark is set and it is not the best.
            if (current >= 0 && !IsPhasedOut(current) && !(upgradeMark && current != best)) continue;
            if (best < 0) continue;
        }
        const LocoType* type = game.GetLocoType(best);
        const int64_t price = type ? type->GetPurchasePrice() : 0;
        // Cash is tested only for a type the company owns none of. For a type it already has the
        // change goes ahead, but the price still enters spent and narrows what later segments may
        // cost.
        if (company.GetOwnedCount(best) == 0 && !company.CanAfford(spent + price, ExpenseKind::BuyTrain))
            continue;
        spent += price;
        if (current >= 0)
            queue.PoolTrains(segment.GetId(), current, slot.m_iCount, (uint16_t)cargoClass, player);
        queue.AssignTrains(segment.GetId(), best, 1, (uint16_t)cargoClass, player, 1);
    }
}

void PJTrackUtil::SellIdleTypes(CPlayer& company)
{
    if (!m_pAI) return;
    const int types = GetGame().GetLocoTypeCount();
    for (int type = 0; type < types; ++type)
    {
        const int idle = company.GetPoolCount(type);
        // Only a type that lies wholly in the pool is sold. With 6 owned and 4 in the pool, two
        // are in use and all six are kept.
        if (idle <= 0 || idle != company.GetOwnedCount(type)) continue;
        // The move's count is 16 bits; a larger fleet is sold over several sweeps.
        const int16_t sold = (int16_t)std::min(idle, 32767);
        // A negative count turns the buy move into a sale.
        m_pAI->NewMove<CAIMoveBuyTrain>(this, AI_MOVE_BUY_TRAIN, (int16_t)type, (int16_t)-sold);
    }
}

void PJTrackUtil::UpdateUrgency()
{
    m_iUrgency = kTrackUtilUrgency;
}

void PJTrackUtil::UpdateNeeds()
{
    SumMoveNeeds();
    m_Target = m_Needs;
}

void PJTrackUtil::UpdateValue()
{
    m_iValue = kTrackUtilValue;
}
