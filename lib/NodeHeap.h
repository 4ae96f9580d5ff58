// CNodeHeap: a binary min-heap of raw search nodes ordered by a plain integer key, for the grid
// and route searches that make and drop thousands of nodes per run. Nodes and index tables come
// from an arena owned by the heap: memory is reserved up front for the expected node count, one
// freed node waits in slot 0 for immediate reuse, and the destructor releases everything at
// once instead of node by node. The kinds of search derive from it with their own node size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The first fields of every node record; a search's record starts with this header.
struct CHeapNode
{
    int32_t key;   // ordering key, smallest first
    int32_t index; // current place in the heap array, kept by the heap
};

class CNodeHeap
{
public:
    // nodeSize: the bytes of one node record of this kind, header included.
    explicit CNodeHeap(size_t nodeSize = sizeof(CHeapNode));
    virtual ~CNodeHeap();
    CNodeHeap(const CNodeHeap&) = delete;
    CNodeHeap& operator=(const CNodeHeap&) = delete;

    // First call: reserves room for n nodes and makes the array; returns whether the memory
    // exists. Later calls only empty the heap; its nodes stay allocated until destruction.
    virtual bool Init(int n);
    // A zeroed node of this kind: the one kept in slot 0 when there is one, else a new one.
    // Null when memory runs out.
    virtual CHeapNode* AllocNode();
    // Keeps the node in slot 0 when that is empty, else returns it to the arena.
    void FreeNode(CHeapNode* node);

    // n signed 32-bit entries, every one -1, from the arena.
    int32_t* AllocIndexTable(int n);
    // Returns a block from AllocIndexTable (or a node) to the arena.
    void FreeBlock(void* block);

    // 1, or 0 when the array cannot grow.
    int Push(CHeapNode* node);
    // The node with the smallest key, or null when empty.
    CHeapNode* Pop();
    // After the caller lowered the node's key: lets it rise from its current place.
    void DecreaseKey(CHeapNode* node);

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    size_t GetNodeSize() const { return m_nodeSize; }

private:
    // Arena blocks: a 16-byte header that records the block's size, then the caller's bytes.
    static constexpr size_t kHeader = 16;
    static size_t blockFootprint(size_t bytes);
    void* allocBlock(size_t bytes);
    void releaseBlock(void* block);
    bool addChunk(size_t minBytes);
    bool growArray(int capacity);
    void siftUp(int index);
    void siftDown(int index);

    size_t m_nodeSize;
    CHeapNode** m_array = nullptr; // capacity + 1 entries; slot 0 holds at most one freed node
    int m_capacity = 0;
    int m_count = 0;
    bool m_initialised = false;

    std::vector<void*> m_chunks;
    uint8_t* m_free = nullptr; // next unused byte of the newest chunk
    size_t m_freeBytes = 0;
    size_t m_nextChunkBytes = 0;
    // Returned blocks, one singly linked list per block size.
    struct FreeList
    {
        size_t size;
        void* head;
    };
    std::vector<FreeList> m_freeLists;
};

// The route search's node: one city reached, the first segment of the best way there found so
// far (or one of the search's marks) and that way's time in quarter ticks. Segment ids and times
// keep 32 bits: ids grow through a game and times pass 16 bits on long routes.
struct CRouteNode : CHeapNode
{
    int32_t city;
    int32_t firstSegment;
    int32_t time;
};

class CRouteNodeHeap : public CNodeHeap
{
public:
    CRouteNodeHeap() : CNodeHeap(sizeof(CRouteNode)) {}

    CRouteNode* AllocRouteNode() { return static_cast<CRouteNode*>(AllocNode()); }
};
