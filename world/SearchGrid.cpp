// The track path search over the grid: the node pool named by index, the per-thread tile table
// stamped per search, the search itself and the walk back along the closed marks.
//
// Open nodes with an equal cost keep their path unless the node's x is odd, in which case the newer
// path replaces it: an arbitrary rule, but the one every machine applies, so that every machine
// plans the same track.
#include "world/SearchGrid.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "world/Directions.h"
#include "world/PathCellBuffer.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

namespace
{

// Pool indexes are kept in the slots shifted past the two mark bits.
constexpr int32_t kMaxPoolIndex = (1 << 29) - 1;
constexpr int32_t kSlotUnreached = -1;
// Large windows are not reserved up front: the pool grows as the search needs.
constexpr int kMaxReservedNodes = 1 << 16;

int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

int slotOf(uint8_t arrival)
{
    return IsValidDirection(arrival) ? arrival : 0;
}

bool isClosed(int32_t slot)
{
    return slot != kSlotUnreached && (slot & 3) == 1;
}

bool isOpen(int32_t slot)
{
    return slot != kSlotUnreached && (slot & 3) == 0;
}

int32_t openSlot(const GridSearchNode* node)
{
    return node->m_iPoolIndex << 2;
}

// The running sum of a path's costs, component by component, wrapping as the record's own sum.
void addTotals(TrackCostTotals& sum, const TrackCostTotals& step)
{
    sum.totalToPay = (int32_t)((uint32_t)sum.totalToPay + (uint32_t)step.totalToPay);
    sum.runningCost = (int32_t)((uint32_t)sum.runningCost + (uint32_t)step.runningCost);
    sum.rightOfWay = (int32_t)((uint32_t)sum.rightOfWay + (uint32_t)step.rightOfWay);
    sum.layingLabour = (int32_t)((uint32_t)sum.layingLabour + (uint32_t)step.layingLabour);
    sum.tunnels = (int32_t)((uint32_t)sum.tunnels + (uint32_t)step.tunnels);
    sum.crossingFees = (int32_t)((uint32_t)sum.crossingFees + (uint32_t)step.crossingFees);
    sum.signals = (int32_t)((uint32_t)sum.signals + (uint32_t)step.signals);
    sum.unused = (int32_t)((uint32_t)sum.unused + (uint32_t)step.unused);
}

int32_t closedMark(const GridSearchNode* node)
{
    return 1 | (node->m_bTunnel ? 4 : 0) | (int32_t)node->m_cArrival << 4 | (int32_t)(node->m_cPrevious & 15) << 12;
}

} // namespace

// The tiles a search has touched: a stamp per tile of the map, and for each tile touched in this
// search a block with its eight slots and what the step prices read of it. A tile whose stamp is
// not the table's current one has not been touched.
class SearchGrid::CellTable
{
public:
    struct Entry
    {
        uint32_t stamp = 0;
        int32_t block = -1;
    };
    struct Block
    {
        int32_t slots[DIRECTION_COUNT];
        // The cost of each open slot's node, beside the slot: most steps onto an open node are no
        // better, and the node itself need not be visited to see it.
        int32_t costs[DIRECTION_COUNT];
        CTileGrid::StepTile facts;
    };

    bool Prepare(int width, int height)
    {
        if (width == m_iWidth && height == m_iHeight && !m_entries.empty()) return true;
        try
        {
            m_entries.assign((size_t)width * (size_t)height, Entry{});
        }
        catch (const std::bad_alloc&)
        {
            m_entries.clear();
            m_iWidth = m_iHeight = 0;
            return false;
        }
        m_iWidth = width;
        m_iHeight = height;
        m_iStamp = 1;
        m_blocks.clear();
        return true;
    }

    // Every tile untouched again, in constant time.
    void NextGeneration()
    {
        m_blocks.clear();
        if (++m_iStamp == 0)
        {
            for (Entry& e : m_entries)
                e.stamp = 0;
            m_iStamp = 1;
        }
    }

    // The tile's block, made on first touch when asked; null when not made. A block stays where
    // it is only until the next one is made.
    Block* Get(const CTileGrid& grid, int x, int y, bool create)
    {
        Entry& e = m_entries[(size_t)y * (size_t)m_iWidth + (size_t)x];
        if (e.stamp != m_iStamp)
        {
            if (!create) return nullptr;
            try
            {
                m_blocks.emplace_back();
            }
            catch (const std::bad_alloc&)
            {
                return nullptr;
            }
            Block& block = m_blocks.back();
            std::fill(std::begin(block.slots), std::end(block.slots), kSlotUnreached);
            grid.GetStepTile(grid.GetTileAt(x, y), block.facts);
            e.stamp = m_iStamp;
            e.block = (int32_t)(m_blocks.size() - 1);
        }
        return &m_blocks[(size_t)e.block];
    }

    bool m_bInUse = false;

private:
    std::vector<Entry> m_entries;
    std::vector<Block> m_blocks;
    int m_iWidth = 0;
    int m_iHeight = 0;
    uint32_t m_iStamp = 1;
};

namespace
{
thread_local SearchGrid::CellTable t_cellTable;
}

bool PathNodeEquals(const GridSearchNode& a, const GridSearchNode& b)
{
    return a.key == b.key && a.m_iX == b.m_iX && a.m_iY == b.m_iY && a.m_cArrival == b.m_cArrival;
}

// ---- the node pool ----

CGridNodeHeap::CGridNodeHeap() : CNodeHeap(sizeof(GridSearchNode)) {}

CHeapNode* CGridNodeHeap::AllocNode()
{
    auto* node = static_cast<GridSearchNode*>(CNodeHeap::AllocNode());
    if (!node) return nullptr;
    int32_t index;
    if (!m_freeIndexes.empty())
    {
        index = m_freeIndexes.back();
        m_freeIndexes.pop_back();
        m_byIndex[(size_t)index] = node;
    }
    else
    {
        index = (int32_t)m_byIndex.size();
        bool stored = index <= kMaxPoolIndex;
        if (stored)
        {
            try
            {
                m_byIndex.push_back(node);
            }
            catch (const std::bad_alloc&)
            {
                stored = false;
            }
        }
        if (!stored)
        {
            FreeNode(node);
            return nullptr;
        }
    }
    node->m_iPoolIndex = index;
    ++m_iLive;
    return node;
}

void CGridNodeHeap::FreeGridNode(GridSearchNode* node)
{
    if (!node) return;
    const int32_t index = node->m_iPoolIndex;
    if (index >= 0 && (size_t)index < m_byIndex.size() && m_byIndex[(size_t)index] == node)
    {
        m_byIndex[(size_t)index] = nullptr;
        try
        {
            m_freeIndexes.push_back(index);
        }
        catch (const std::bad_alloc&)
        {
            // The index is simply not handed out again.
        }
        --m_iLive;
    }
    FreeNode(node);
}

GridSearchNode* CGridNodeHeap::GetNode(int32_t poolIndex) const
{
    if (poolIndex < 0 || (size_t)poolIndex >= m_byIndex.size()) return nullptr;
    return m_byIndex[(size_t)poolIndex];
}

// ---- weights ----

SearchGrid::Weights SearchGrid::MakeWeights(int A, int B, int32_t cMin, int32_t rMin, int32_t cMax, int32_t rMax)
{
    Weights w;
    w.A = A;
    w.B = B;
    w.cMin = cMin;
    w.rMin = rMin;
    if (A == 0 && B == 0)
        w.w1 = w.w2 = 1;
    else if (B == 0)
    {
        w.w1 = 1;
        w.w2 = 0;
    }
    else if (A == 0)
    {
        w.w1 = 0;
        w.w2 = 1;
    }
    else
    {
        // The planner never blends bounds that do not span a range; a zero range counts as one.
        const int64_t costRange = (int64_t)cMax - cMin;
        const int64_t runRange = (int64_t)rMax - rMin;
        w.w1 = (double)A / (double)(costRange != 0 ? costRange : 1);
        w.w2 = (double)B / (double)(runRange != 0 ? runRange : 1);
    }
    return w;
}

int64_t SearchGrid::Weights::Score(int64_t cost, int64_t running) const
{
    if (B == 0) return A == 0 ? cost + running : cost;
    if (A == 0) return running;
    double blended = ((double)(running - rMin) * w2 + (double)(cost - cMin) * w1) * 1000.0;
    blended = std::clamp(blended, (double)INT32_MIN, (double)INT32_MAX);
    return (int64_t)blended;
}

// ---- the search ----

SearchGrid::SearchGrid()
{
    if (!t_cellTable.m_bInUse)
    {
        m_pTable = &t_cellTable;
        m_pTable->m_bInUse = true;
    }
    else
    {
        // A search inside a search on one thread gets a table of its own.
        m_ownTable = std::make_unique<CellTable>();
        m_pTable = m_ownTable.get();
    }
}

SearchGrid::~SearchGrid()
{
    // The nodes die with the pool; the shared table only has to forget this search's tiles.
    m_pTable->NextGeneration();
    if (m_pTable == &t_cellTable) m_pTable->m_bInUse = false;
}

bool SearchGrid::SetWindow(int x1, int y1, int x2, int y2, CTrackAtom* const* atomMap)
{
    if (!m_bWindowEmpty) Clear(true);
    m_ppAtomMap = atomMap;
    const int64_t tiles = ((int64_t)std::abs(x2 - x1) + 1) * ((int64_t)std::abs(y2 - y1) + 1);
    return m_nodes.Init((int)std::min<int64_t>(tiles, kMaxReservedNodes));
}

void SearchGrid::Clear(bool freeNodes)
{
    if (!m_bWindowEmpty && freeNodes)
    {
        for (int y = m_iWinY1; y <= m_iWinY2; ++y)
            for (int x = m_iWinX1; x <= m_iWinX2; ++x)
            {
                int32_t* slots = slotsAt(x, y, false);
                if (!slots) continue;
                for (int k = 0; k < DIRECTION_COUNT; ++k)
                    if (isOpen(slots[k])) m_nodes.FreeGridNode(m_nodes.GetNode(slots[k] >> 2));
            }
    }
    // The heap may still name freed nodes: the next search empties it before it pushes.
    m_pTable->NextGeneration();
    m_bWindowEmpty = true;
    m_iClosed = 0;
}

int32_t* SearchGrid::slotsAt(int x, int y, bool create)
{
    CellTable::Block* block = m_pTable->Get(GetGame().GetTileGrid(), x, y, create);
    return block ? block->slots : nullptr;
}

void SearchGrid::growWindow(int x, int y)
{
    if (m_bWindowEmpty)
    {
        m_iWinX1 = m_iWinX2 = x;
        m_iWinY1 = m_iWinY2 = y;
        m_bWindowEmpty = false;
        return;
    }
    m_iWinX1 = std::min(m_iWinX1, x);
    m_iWinX2 = std::max(m_iWinX2, x);
    m_iWinY1 = std::min(m_iWinY1, y);
    m_iWinY2 = std::max(m_iWinY2, y);
}

int SearchGrid::FindPath(CPathCellBuffer& outCells, int32_t& startX, int32_t& startY, int32_t& endX,
                         int32_t& endY, int player, bool tunnelsAllowed, bool crossBorders, int A, int B,
                         int32_t cMin, int32_t rMin, int32_t cMax, int32_t rMax, uint8_t startDirection,
                         TrackCostTotals& outTotals)
{
    outTotals.Clear();
    m_iExpanded = 0;
    CGame& game = GetGame();
    const CTileGrid& grid = game.GetTileGrid();
    const CEngineOptions& options = game.GetEngineOptions();
    const int64_t miles = std::max(1, options.nMilesPerGameSquare);
    const int64_t reach = std::max(0, options.nLayTrackMaximumDistance);
    const int64_t limit = reach * reach / (miles * miles);

    const CTile* startTile = grid.GetTileAtConst(startX, startY);
    const CTile* endTile = grid.GetTileAtConst(endX, endY);
    if (!startTile || !endTile) return PATH_OFF_GRID;
    if (!m_pTable->Prepare(grid.GetWidth(), grid.GetHeight())) return PATH_OUT_OF_MEMORY;
    if (!m_bWindowEmpty) Clear(true);
    m_nodes.Init(0);

    // Cities are told apart by the tiles' city pointers: asking for ids on every step is dear.
    const CCity* startCity = startTile->GetCity();
    const CCity* endCity = endTile->GetCity();
    const bool startIsCity = startTile->HasCity();
    if (!IsValidDirection(startDirection)) startDirection = kNoDirection;
    const Weights weights = MakeWeights(A, B, cMin, rMin, cMax, rMax);
    const int32_t originX = startX, originY = startY;

    GridSearchNode* first = m_nodes.AllocGridNode();
    int32_t* startSlots = first ? slotsAt(originX, originY, true) : nullptr;
    if (!startSlots)
    {
        m_nodes.FreeGridNode(first);
        return PATH_OUT_OF_MEMORY;
    }
    int32_t estimateCost = 0, estimateRun = 0;
    grid.EstimatePathCost(originX, originY, endX, endY, estimateCost, estimateRun);
    first->m_cArrival = startDirection;
    first->m_iG = 0;
    first->m_iH = clampToInt32(weights.Score(estimateCost, estimateRun));
    first->key = first->m_iH;
    first->m_iX = originX;
    first->m_iY = originY;
    first->m_cPrevious = kSearchNoPrevious;
    first->m_bStartCity = startIsCity ? 1 : 0;
    startSlots[slotOf(startDirection)] = openSlot(first);
    growWindow(originX, originY);
    if (!m_nodes.Push(first)) return PATH_OUT_OF_MEMORY;

    // Set while every tile taken from the heap so far has been a city tile.
    bool inStartCity = startIsCity;
    for (;;)
    {
        auto* node = static_cast<GridSearchNode*>(m_nodes.Pop());
        if (!node) return PATH_NOT_FOUND;
        ++m_iExpanded;
        const int x = node->m_iX, y = node->m_iY;
        const uint8_t arrival = node->m_cArrival;
        CellTable::Block* here = m_pTable->Get(grid, x, y, false);
        here->slots[slotOf(arrival)] = closedMark(node);
        ++m_iClosed;
        // Copied: the block may move as neighbours are touched.
        const CTileGrid::StepTile fromFacts = here->facts;

        const CTile* tile = grid.GetTileAt(x, y);
        bool found = false, expand = false;
        if (x == endX && y == endY)
            found = true;
        else if (x == originX && y == originY)
            expand = true;
        else if (tile->HasCity())
        {
            const CCity* city = tile->GetCity();
            if (node->m_bStartCity && city == startCity)
                expand = true;
            else if (!node->m_bStartCity && city == endCity)
            {
                found = true;
                endX = x;
                endY = y;
            }
            // Any other city is a dead end: track may not pass through a third city.
        }
        else
            expand = true;
        if (!tile->HasCity()) inStartCity = false;

        if (found)
        {
            const int result = walkBack(outCells, x, y, arrival, startX, startY, startDirection, startCity);
            if (result == 0) outTotals = node->m_totals;
            m_nodes.FreeGridNode(node);
            return result;
        }

        const uint8_t previous = IsValidDirection(arrival) ? arrival : kSearchNoPrevious;
        for (int d = 0; expand && d < DIRECTION_COUNT; ++d)
        {
            if (IsValidDirection(arrival) && d == OppositeDirection(arrival)) continue;
            const int nx = x + kDirectionDx[d], ny = y + kDirectionDy[d];
            if (!grid.IsInBounds(nx, ny)) continue;
            const int64_t dx = nx - originX, dy = ny - originY;
            if (dx * dx + dy * dy > limit) continue;
            CellTable::Block* there = m_pTable->Get(grid, nx, ny, true);
            if (!there)
            {
                m_nodes.FreeGridNode(node);
                return PATH_OUT_OF_MEMORY;
            }
            int32_t* reached = there->slots;
            if (isClosed(reached[d])) continue;

            TrackCostTotals step;
            bool tunnel = false;
            if (!grid.GetStepCost(fromFacts, x, y, there->facts, nx, ny, d, arrival, player, weights.w1,
                                  weights.w2, cMin, rMin, tunnelsAllowed, crossBorders, nx == endX && ny == endY,
                                  m_ppAtomMap, step, tunnel))
                continue;
            TrackCostTotals totals = node->m_totals;
            addTotals(totals, step);
            const int32_t g = clampToInt32(weights.Score(totals.totalToPay, totals.runningCost));

            if (reached[d] == kSlotUnreached)
            {
                GridSearchNode* next = m_nodes.AllocGridNode();
                if (!next)
                {
                    m_nodes.FreeGridNode(node);
                    return PATH_OUT_OF_MEMORY;
                }
                int32_t h = 0;
                if (!endCity || there->facts.tile->GetCity() != endCity)
                {
                    grid.EstimatePathCost(nx, ny, endX, endY, estimateCost, estimateRun);
                    h = clampToInt32(weights.Score(estimateCost, estimateRun));
                }
                next->m_cArrival = (uint8_t)d;
                next->m_cPrevious = previous;
                next->m_iG = g;
                next->m_iH = h;
                next->key = clampToInt32((int64_t)g + h);
                next->m_totals = totals;
                next->m_iX = nx;
                next->m_iY = ny;
                next->m_bTunnel = tunnel ? 1 : 0;
                next->m_bStartCity = inStartCity ? 1 : 0;
                reached[d] = openSlot(next);
                there->costs[d] = g;
                growWindow(nx, ny);
                if (!m_nodes.Push(next))
                {
                    m_nodes.FreeGridNode(node);
                    return PATH_OUT_OF_MEMORY;
                }
                continue;
            }

            if (there->costs[d] < g || (there->costs[d] == g && ((nx & 1) == 0))) continue;
            GridSearchNode* open = m_nodes.GetNode(reached[d] >> 2);
            if (!open) continue;
            if (open->m_iG > g)
            {
                there->costs[d] = g;
                open->m_iG = g;
                open->key = clampToInt32((int64_t)g + open->m_iH);
                open->m_totals = totals;
                open->m_cArrival = (uint8_t)d;
                open->m_cPrevious = previous;
                open->m_bTunnel = tunnel ? 1 : 0;
                open->m_bStartCity = inStartCity ? 1 : 0;
                m_nodes.DecreaseKey(open);
            }
            else if (open->m_iG == g && (open->m_iX & 1) != 0)
            {
                open->m_cPrevious = previous;
                open->m_bTunnel = tunnel ? 1 : 0;
                open->m_bStartCity = inStartCity ? 1 : 0;
                open->m_totals = totals;
            }
        }
        m_nodes.FreeGridNode(node);
    }
}

int SearchGrid::walkBack(CPathCellBuffer& outCells, int x, int y, uint8_t arrival, int32_t& startX,
                         int32_t& startY, uint8_t startDirection, const CCity* startCity)
{
    const CTileGrid& grid = GetGame().GetTileGrid();
    std::vector<uint16_t> cells;
    int slot = slotOf(arrival);
    int cx = x, cy = y;
    for (int guard = 0;; ++guard)
    {
        const int32_t* slots = grid.IsInBounds(cx, cy) ? slotsAt(cx, cy, false) : nullptr;
        if (guard > m_iClosed || !slots || !isClosed(slots[slot]))
        {
            LogLine(LOG_ERROR, "SearchGrid::FindPath lost the path at (%d,%d)", cx, cy);
            return PATH_NOT_FOUND;
        }
        const int32_t mark = slots[slot];
        const int into = (mark >> 4) & 0xFF;
        const int tunnel = (mark >> 2) & 1;
        const int previous = (mark >> 12) & 15;
        if (cx == startX && cy == startY && into == startDirection) break;
        if (startCity && grid.GetTileAt(cx, cy)->GetCity() == startCity)
        {
            startX = cx;
            startY = cy;
            break;
        }
        if (!IsValidDirection(into))
        {
            LogLine(LOG_ERROR, "SearchGrid::FindPath lost the path at (%d,%d)", cx, cy);
            return PATH_NOT_FOUND;
        }
        try
        {
            cells.push_back(CPathCellBuffer::MakeCell(into, tunnel));
        }
        catch (const std::bad_alloc&)
        {
            return PATH_OUT_OF_MEMORY;
        }
        cx -= kDirectionDx[into];
        cy -= kDirectionDy[into];
        slot = previous == kSearchNoPrevious ? 0 : previous;
    }
    // A path that never leaves the start's own tiles lays no track.
    if (cells.empty()) return PATH_NOT_FOUND;
    std::reverse(cells.begin(), cells.end());
    outCells.Clear();
    if (!outCells.Append(cells.data(), (int)cells.size())) return PATH_OUT_OF_MEMORY;
    return 0;
}
