// The light model a recorded history is replayed into: one entry per company with its figures at
// the replayed date, one per track segment with its atoms, and the atoms themselves, which the
// replay grid's cells own and the history screen draws.
#pragma once

#include "lib/LibObject.h"
#include "lib/LinkedList.h"

#include <cstdint>
#include <string>

class CPlaybackSegment;

// One company as the replay sees it.
class CPlaybackRecord : public LibObject
{
public:
    CPlaybackRecord() : m_list(true) {}

    int16_t m_iPlayerIndex = 0;
    std::string m_sName;
    std::string m_sRailroadName;
    std::string m_sRailroadAbbrev;
    int32_t m_iLogo = 0;
    int32_t m_iColor = 0;
    uint8_t m_bInBankruptcy = 0;
    int32_t m_bIsShortline = 0;
    int32_t m_iPoints = 0;
    // Since the previous month's record.
    int32_t m_iPointsChange = 0;
    int64_t m_iCash = 0;
    int64_t m_iTotalLiabilities = 0;
    int32_t m_iNetCashFlow = 0;
    LinkedList m_list;
};

// One piece of track on one map cell.
class CPlaybackAtom : public LibObject
{
public:
    int32_t m_iX = 0;
    int32_t m_iY = 0;
    uint8_t m_bComplete = 0;
    // The track atom's in- and out-direction.
    uint8_t m_cKind1 = 0;
    uint8_t m_cKind2 = 0;
    CPlaybackSegment* m_pSegment = nullptr;
    LinkedListNode* m_pCellNode = nullptr;
};

// One track segment: its atoms in the order they were recorded (the cells own them).
class CPlaybackSegment : public LibObject
{
public:
    CPlaybackSegment() : m_atoms(false) {}

    std::string m_sName;
    int32_t m_iSegmentId = -1;
    CPlaybackRecord* m_pOwner = nullptr;
    LinkedList m_atoms;
    uint8_t m_bComplete = 0;
    uint8_t m_bRemoved = 0;
};
