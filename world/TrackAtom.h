// One tile's piece of track: where it enters and leaves, whether it runs in a tunnel, the work it
// still needs and what it has cost. A track segment is a chain of atoms from its first end city to
// its second; a planned route is a chain of atoms that no segment owns yet. Every atom of a
// segment is also on its tile's list, so that crossings, exits and the map view see all track on
// a tile.
#pragma once

#include <cstdint>

class CPlayer;
class CTile;
class CVersionedArchive;
struct TrackCostTotals;

// Length factors in thousandths of a tile.
constexpr int kAtomEndStraight = 500;
constexpr int kAtomEndDiagonal = 707;
constexpr int kAtomStraight = 1000;
constexpr int kAtomBend = 1207;
constexpr int kAtomDiagonal = 1414;

// ComputeCost without the atom's tile.
constexpr int TRACKATOM_NO_TILE = 4;

// A scenario percent (CostMultipleFor...) of the running game, 100 without a scenario.
int32_t GetScenarioCostPercent(int which);
// The value times a scenario percent / 100; a percent of 100 leaves it as it is.
int64_t ApplyCostPercent(int64_t value, int32_t percent);
// An ini figure used as a divisor: values of 0 or less count as 100, the percent base, so a bad
// file cannot divide by zero.
int32_t GuardedIniDivisor(int32_t value);

class CTrackAtom
{
public:
    CTrackAtom() = default;
    virtual ~CTrackAtom() = default;
    CTrackAtom(const CTrackAtom&) = delete;
    CTrackAtom& operator=(const CTrackAtom&) = delete;

    // Thousandths of a tile: half a tile for an end piece (in = out), more on the diagonal.
    int GetLengthFactor() const;
    // Miles: the engine options' miles per square times the factor / 1000, truncated.
    int32_t GetLength() const;
    // Along the chain (next-of-chain links); built only: an atom with work left counts its built
    // share of its length.
    static int32_t SumLength(const CTrackAtom* chain, bool builtOnly);

    // The terrain of the atom's tile; TERRAIN_TYPE_NONE off the grid.
    int GetTerrain() const;
    CTile* GetTile() const;
    // The next atom on the tile whose segment is live, or null.
    CTrackAtom* GetNextOnTile() const;

    // Sets the work values from the tile; returns the tunnel work.
    int32_t ComputeWork();
    // The cost of laying this atom, component by component: 0, or TRACKATOM_NO_TILE.
    int ComputeCost(TrackCostTotals& totals, int player) const;
    // Spends up to units work units, tunnel work first, at the wage rate; the work used and the
    // money spent come back. Reports the start and the finish of the atom, and a finished atom's
    // money to its owner's construction spending. Returns whether the atom is finished.
    bool Build(int32_t units, int32_t wageRate, int32_t& outWorkUsed, int64_t& outMoney, CPlayer* owner);

    // The saved record: out-direction, keyframe and tunnel flags, remaining and total work, money
    // spent, and from 0.0.5.51 on the tunnel work pair. The reader gives the position, segment and
    // in-direction (255: the out-direction read); outNextIn receives the out-direction read.
    // Reading answers false when the archive ran short.
    bool ReadFromArchive(CVersionedArchive& archive, int32_t segmentId, int32_t x, int32_t y,
                         uint8_t inDirection, uint8_t& outNextIn);
    void WriteToArchive(CVersionedArchive& archive) const;

    bool IsFinished() const { return m_iRemainingWork < 1; }
    bool IsUntouched() const { return m_iRemainingWork == m_iTotalWork; }
    bool IsTunnel() const { return m_bTunnel != 0; }
    // An end piece enters and leaves by the same direction.
    bool IsEndPiece() const { return m_cInDirection == m_cOutDirection; }
    bool UsesDirection(int d) const { return m_cInDirection == d || m_cOutDirection == d; }

    int32_t m_iX = 0;
    int32_t m_iY = 0;
    uint8_t m_cInDirection = 255;
    uint8_t m_cOutDirection = 255;
    uint8_t m_bKeyframe = 0;
    uint8_t m_bTunnel = 0;
    CTrackAtom* m_pNextOnTile = nullptr;
    CTrackAtom* m_pNext = nullptr;
    int32_t m_iRemainingWork = 0;
    int32_t m_iRemainingTunnelWork = 0;
    int32_t m_iTotalWork = 0;
    int32_t m_iTotalTunnelWork = 0;
    int32_t m_iMoneySpent = 0;
    // -1 while the atom belongs to no registered segment.
    int32_t m_iSegmentId = -1;
};
