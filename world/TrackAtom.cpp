// Track atoms: length, work and cost from the tile, construction progress and the saved record.
#include "world/TrackAtom.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "world/TileGrid.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <climits>

namespace
{

// The first archive version whose atoms carry their tunnel work.
constexpr uint32_t kTunnelWorkVersion = CVersionedArchive::MakeVersion(0, 0, 5, 51);

// Pins a 64-bit result to the ends of the 32-bit range, so that an overflow cannot change its
// sign.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

} // namespace

int32_t GetScenarioCostPercent(int which)
{
    const CScenario* scenario = GetGame().GetScenario();
    return scenario ? scenario->GetCostMultiple(which) : 100;
}

// Multiplies first and drops the fraction: 33 at 150 percent is 49.
int64_t ApplyCostPercent(int64_t value, int32_t percent)
{
    return percent == 100 ? value : value * percent / 100;
}

int32_t GuardedIniDivisor(int32_t value)
{
    return value > 0 ? value : 100;
}

int CTrackAtom::GetLengthFactor() const
{
    // Diagonal directions are the odd ones, so the lowest bit tells them apart.
    const bool inDiagonal = (m_cInDirection & 1) != 0;
    const bool outDiagonal = (m_cOutDirection & 1) != 0;
    // End pieces must be caught first, or a diagonal one would count as a full diagonal of 1414
    // instead of 707.
    if (m_cInDirection == m_cOutDirection) return inDiagonal ? kAtomEndDiagonal : kAtomEndStraight;
    if (inDiagonal && outDiagonal) return kAtomDiagonal;
    // A bend is half a straight tile and half a diagonal one: 500 + 707 = 1207.
    return inDiagonal || outDiagonal ? kAtomBend : kAtomStraight;
}

int32_t CTrackAtom::GetLength() const
{
    return clampToInt32((int64_t)GetGame().GetEngineOptions().nMilesPerGameSquare * GetLengthFactor() / 1000);
}

int32_t CTrackAtom::SumLength(const CTrackAtom* chain, bool builtOnly)
{
    int64_t miles = 0;
    for (const CTrackAtom* atom = chain; atom; atom = atom->m_pNext)
    {
        const int64_t length = atom->GetLength();
        if (!builtOnly || atom->IsFinished())
            miles += length;
        else if (atom->m_iTotalWork > 0)
            miles += length * ((int64_t)atom->m_iTotalWork - atom->m_iRemainingWork) / atom->m_iTotalWork;
    }
    return clampToInt32(miles);
}

CTile* CTrackAtom::GetTile() const
{
    return GetGame().GetTileGrid().GetTileAt(m_iX, m_iY);
}

int CTrackAtom::GetTerrain() const
{
    const CTile* tile = GetTile();
    return tile ? (int)tile->GetTerrain() : (int)TERRAIN_TYPE_NONE;
}

CTrackAtom* CTrackAtom::GetNextOnTile() const
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    // Atoms whose segment id finds no segment are stepped over but stay on the list.
    for (CTrackAtom* atom = m_pNextOnTile; atom; atom = atom->m_pNextOnTile)
        if (segments.GetSegment(atom->m_iSegmentId)) return atom;
    return nullptr;
}

int32_t CTrackAtom::ComputeWork()
{
    const CTile* tile = GetGame().GetTileGrid().GetTileAtConst(m_iX, m_iY);
    if (!tile)
    {
        // Off the grid the atom gets one unit of work, so it counts as unfinished and its total
        // can still be a divisor.
        m_iRemainingWork = m_iTotalWork = 1;
        m_iRemainingTunnelWork = m_iTotalTunnelWork = 0;
        return 0;
    }
    const int64_t work = (int64_t)tile->GetConstructionWork() * GetLengthFactor() / 1000;
    int64_t tunnel = 0;
    // Tunnel work is not scaled by the atom's length, unlike the laying work above.
    if (IsTunnel())
        tunnel = (int64_t)GetGame().GetTunnelCost(tile->GetTerrain()) *
                 GetGame().GetEngineOptions().nTunnelCostMultiplier / 100;
    m_iRemainingTunnelWork = m_iTotalTunnelWork = clampToInt32(tunnel);
    // The totals include the tunnel work, and Build relies on that. Laying work of 100 on a bend
    // is 120; a tunnel cost of 400 at a multiplier of 200 adds 800, making 920.
    m_iRemainingWork = m_iTotalWork = clampToInt32(work + tunnel);
    return m_iTotalTunnelWork;
}

// The totals are cleared before the tile is looked up, so they are zero when TRACKATOM_NO_TILE
// comes back.
int CTrackAtom::ComputeCost(TrackCostTotals& totals, int player) const
{
    totals.Clear();
    CTile* tile = GetTile();
    if (!tile) return TRACKATOM_NO_TILE;
    CGame& game = GetGame();
    const CEngineOptions& options = game.GetEngineOptions();
    const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(m_iSegmentId);
    // An atom of a live segment is priced at that segment's wage, a planned one at the base wage.
    const int64_t wage = segment ? segment->m_params.m_iWageRate : options.nBaseWageRate;
    const int64_t miles = GetLength();
    const int64_t factor = GetLengthFactor();

    const SignalTypeRecord* signal = options.GetSignalType(CGameInterface::GetOldestSignalType(0));
    const int64_t signals =
        (int64_t)((double)(signal ? signal->iInstallCostPerMile : 0) * (double)miles * 0.25);
    totals.signals = clampToInt32(ApplyCostPercent(signals, GetScenarioCostPercent(COST_SIGNALS)));
    // The wage is applied per 100 and then the length: 100 work units at 150 make 150, and on a
    // bend 181.
    totals.layingLabour = clampToInt32(factor * ((int64_t)tile->GetConstructionWork() * wage / 100) / 1000);
    totals.rightOfWay = clampToInt32(factor * tile->GetRightOfWayCost() / 1000);
    totals.runningCost = clampToInt32(factor * tile->GetTerrainRunCost() / 1000);
    if (IsTunnel())
    {
        const int64_t tunnel = (int64_t)game.GetTunnelCost(tile->GetTerrain()) * options.nBaseWageRate / 100;
        totals.tunnels =
            clampToInt32(ApplyCostPercent(tunnel, GetScenarioCostPercent(COST_TUNNEL_CONSTRUCTION)));
    }
    // An end piece does not run across its tile, so it pays no crossing fees.
    if (m_cInDirection != m_cOutDirection)
        totals.crossingFees = tile->GetCrossingCost(m_cInDirection, m_cOutDirection, player, nullptr);
    // Running cost is left out, as it is not part of the price of building.
    totals.totalToPay = clampToInt32((int64_t)totals.crossingFees + totals.tunnels + totals.signals +
                                     totals.layingLabour + totals.rightOfWay);
    return 0;
}

bool CTrackAtom::Build(int32_t units, int32_t wageRate, int32_t& outWorkUsed, int64_t& outMoney,
                       CPlayer* owner)
{
    outWorkUsed = 0;
    outMoney = 0;
    // A finished atom takes no more work or money, which also keeps its completion from being
    // reported twice.
    if (IsFinished()) return true;
    // Must be read before any work is deducted, or the first work on the atom would go unnoticed.
    const bool untouched = IsUntouched();
    const CEngineOptions& options = GetGame().GetEngineOptions();
    int64_t left = std::max(0, units);

    const int64_t tunnelUnits = std::clamp<int64_t>(m_iRemainingTunnelWork, 0, left);
    m_iRemainingTunnelWork = clampToInt32(m_iRemainingTunnelWork - tunnelUnits);
    // Tunnel units come off both counters, because the remaining work contains the tunnel work.
    m_iRemainingWork = clampToInt32(m_iRemainingWork - tunnelUnits);
    left -= tunnelUnits;
    // Dividing by the multiplier undoes the scaling from ComputeWork: 800 units at a wage of 150
    // with a multiplier of 200 cost 600, the same as 400 at 150 per 100.
    const int64_t tunnelMoney = tunnelUnits * wageRate / GuardedIniDivisor(options.nTunnelCostMultiplier);
    int64_t money = ApplyCostPercent(tunnelMoney, GetScenarioCostPercent(COST_TUNNEL_CONSTRUCTION));

    // With the tunnel share already deducted, units go to plain laying only once the tunnel is dug
    // or the units have run out.
    const int64_t plainUnits = std::clamp<int64_t>(m_iRemainingWork, 0, left);
    m_iRemainingWork = clampToInt32(m_iRemainingWork - plainUnits);
    money += plainUnits * wageRate / 100;

    outWorkUsed = clampToInt32(tunnelUnits + plainUnits);
    outMoney = money;
    m_iMoneySpent = clampToInt32((int64_t)m_iMoneySpent + money);

    const bool finished = IsFinished();
    // Only the first work on an atom and its completion are news; the map view draws from them.
    if (finished || (untouched && outWorkUsed > 0))
    {
        const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(m_iSegmentId);
        // Without a live segment the index is -1, which goes out as 65535 in 16 bits.
        const int index = segment ? segment->GetAtomIndex(this) : -1;
        GetApp().GetUpdateBroadcaster().UpdateTrackWorkProgress(
            (uint32_t)m_iSegmentId, owner ? owner->GetPlayerId() : kPlayerNone, (uint16_t)index,
            finished ? (uint32_t)m_iMoneySpent : 0u);
    }
    // Records the money of all calls to Build on this atom, not just this one; it happens once, on
    // the call that finishes it.
    if (finished && owner) owner->RecordConstructionSpending(m_iMoneySpent);
    return finished;
}

bool CTrackAtom::ReadFromArchive(CVersionedArchive& archive, int32_t segmentId, int32_t x, int32_t y,
                                 uint8_t inDirection, uint8_t& outNextIn)
{
    // The flags are stored as 32-bit words, so they are read into such words and then reduced to 0
    // or 1.
    uint32_t keyframe = 0, tunnel = 0;
    archive >> m_cOutDirection >> keyframe >> tunnel >> m_iRemainingWork >> m_iTotalWork >> m_iMoneySpent;
    m_iRemainingTunnelWork = m_iTotalTunnelWork = 0;
    // Older archives hold no tunnel pair; reading one there would swallow the start of the next
    // record, so the values stay 0.
    if (archive.GetVersion() >= kTunnelWorkVersion) archive >> m_iRemainingTunnelWork >> m_iTotalTunnelWork;
    m_bKeyframe = keyframe != 0;
    m_bTunnel = tunnel != 0;
    m_iX = x;
    m_iY = y;
    m_iSegmentId = segmentId;
    // With 255 the atom becomes an end piece, entering and leaving by the same direction.
    m_cInDirection = inDirection < 255 ? inDirection : m_cOutDirection;
    outNextIn = m_cOutDirection;
    return !archive.failed();
}

// The order and widths must match ReadFromArchive. The tunnel pair is written in every case, so
// the archive's version must be one for which the reader expects it.
void CTrackAtom::WriteToArchive(CVersionedArchive& archive) const
{
    archive << m_cOutDirection << (uint32_t)(m_bKeyframe ? 1 : 0) << (uint32_t)(m_bTunnel ? 1 : 0)
            << m_iRemainingWork << m_iTotalWork << m_iMoneySpent << m_iRemainingTunnelWork
            << m_iTotalTunnelWork;
}
