// The track path search: a best-first search over tiles and arrival directions whose step costs
// are the prices of laying track (CTileGrid::GetStepCost), blended by the planner's preference
// between cheap building and cheap running, bounded by the longest line that may be laid.
//
// Each tile the search reaches gets eight slots, one per arrival direction. A slot is -1 until
// reached, then holds the pool index of its open node (low two bits 00), and once its node has
// been expanded a closed mark (low bits 01) from which the path is walked back: bit 2 the tunnel
// flag of the step into the tile, bits 4 to 11 the arrival direction, bits 12 to 15 the arrival
// direction of the tile before (15 for none).
//
// The per-tile table spans the whole map. It is kept per thread and stamped with a generation, so
// a search neither allocates nor zeroes it: a tile whose stamp is old has not been reached.
#pragma once

#include "lib/NodeHeap.h"
#include "world/TrackCostTotals.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCity;
class CPathCellBuffer;
class CTrackAtom;

// Results of the search besides 0.
constexpr int PATH_OUT_OF_MEMORY = 1;
constexpr int PATH_OFF_GRID = 4;
constexpr int PATH_NO_TUNNEL = 6;
constexpr int PATH_NOT_FOUND = 50;

// The previous-direction value of a node that has none.
constexpr uint8_t kSearchNoPrevious = 15;

// One search node: a tile reached with an arrival direction, its costs so far and its estimate.
struct GridSearchNode : CHeapNode // key: f = g + h
{
    uint8_t m_cArrival;    // 255 for the start
    int32_t m_iH;
    int32_t m_iG;
    TrackCostTotals m_totals;
    int32_t m_iX;
    int32_t m_iY;
    uint8_t m_cPrevious;   // the previous tile's arrival direction, kSearchNoPrevious for none
    uint8_t m_bTunnel;     // the step into this tile digs a tunnel
    uint8_t m_bStartCity;  // every tile from the start has been a tile of the start city
    int32_t m_iPoolIndex;  // what the slots hold while the node is open
};

// Whether two nodes stand for the same step: the same tile, arrival direction and cost.
bool PathNodeEquals(const GridSearchNode& a, const GridSearchNode& b);

// The node heap of the grid search. Nodes come from the heap's arena and are named by pool index:
// an index belongs to one live node at a time and is handed out again once its node is freed.
class CGridNodeHeap : public CNodeHeap
{
public:
    CGridNodeHeap();

    // A zeroed node with its pool index set; null when memory runs out.
    CHeapNode* AllocNode() override;
    GridSearchNode* AllocGridNode() { return static_cast<GridSearchNode*>(AllocNode()); }
    // Returns the node and its index to the pool.
    void FreeGridNode(GridSearchNode* node);
    // The live node holding the index; null for an index not handed out.
    GridSearchNode* GetNode(int32_t poolIndex) const;
    int GetLiveCount() const { return m_iLive; }

private:
    std::vector<GridSearchNode*> m_byIndex;
    std::vector<int32_t> m_freeIndexes;
    int m_iLive = 0;
};

class SearchGrid
{
public:
    SearchGrid();
    ~SearchGrid();
    SearchGrid(const SearchGrid&) = delete;
    SearchGrid& operator=(const SearchGrid&) = delete;

    // Clears a window left by an earlier search, takes the route's planned atoms (one list head
    // per tile, may be null) and prepares the node pool for the rectangle's tiles. False when the
    // memory is not there.
    bool SetWindow(int x1, int y1, int x2, int y2, CTrackAtom* const* atomMap);
    // Forgets every tile reached; with freeNodes the open nodes go back to the pool.
    void Clear(bool freeNodes);

    // The cheapest path from start to end under preferences A and B with the cost bounds; cells
    // from the start, the path's totals. When the start is a city tile the path begins where it
    // leaves the start city and start becomes that tile; when the search reaches the end city
    // elsewhere than at end, end becomes the tile reached. 0, or PATH_OUT_OF_MEMORY,
    // PATH_OFF_GRID or PATH_NOT_FOUND.
    int FindPath(CPathCellBuffer& outCells, int32_t& startX, int32_t& startY, int32_t& endX, int32_t& endY,
                 int player, bool tunnelsAllowed, bool crossBorders, int A, int B, int32_t cMin, int32_t rMin,
                 int32_t cMax, int32_t rMax, uint8_t startDirection, TrackCostTotals& outTotals);

    // The nodes the last search expanded, for the planner's statistics.
    int GetExpandedCount() const { return m_iExpanded; }
    bool IsWindowEmpty() const { return m_bWindowEmpty; }

    // Two blended costs ordered as the search orders them, for a pair of preferences.
    struct Weights
    {
        int A = 1, B = 0;
        double w1 = 1, w2 = 0;
        int32_t cMin = 0, rMin = 0;
        int64_t Score(int64_t cost, int64_t running) const;
    };
    static Weights MakeWeights(int A, int B, int32_t cMin, int32_t rMin, int32_t cMax, int32_t rMax);

    class CellTable;

private:
    int32_t* slotsAt(int x, int y, bool create);
    void growWindow(int x, int y);
    int walkBack(CPathCellBuffer& outCells, int x, int y, uint8_t arrival, int32_t& startX, int32_t& startY,
                 uint8_t startDirection, const CCity* startCity);

    CGridNodeHeap m_nodes;
    bool m_bWindowEmpty = true;
    int32_t m_iWinX1 = 0, m_iWinY1 = 0, m_iWinX2 = 0, m_iWinY2 = 0;
    CellTable* m_pTable = nullptr;
    std::unique_ptr<CellTable> m_ownTable;
    CTrackAtom* const* m_ppAtomMap = nullptr;
    int m_iExpanded = 0;
    int m_iClosed = 0;
};
