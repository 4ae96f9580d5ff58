// CNodeHeap: the arena behind the search nodes and the key-ordered sift rules. The arena hands
// out blocks from large chunks; a returned block goes on a free list of its size for reuse, and
// nothing is given back to the system before the heap itself is destroyed.
#include "lib/NodeHeap.h"

#include "lib/Logger.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr size_t kAlign = 16;
constexpr size_t kMinChunk = 4096;
constexpr size_t kMaxChunk = 16u << 20;
} // namespace

CNodeHeap::CNodeHeap(size_t nodeSize) : m_nodeSize(std::max(nodeSize, sizeof(CHeapNode))) {}

CNodeHeap::~CNodeHeap()
{
    // Nodes and index tables lie inside the chunks, so their pointers die here.
    for (void* chunk : m_chunks)
        std::free(chunk);
    delete[] m_array;
    delete[] m_keys;
}

// Header plus the bytes rounded up to 16: a 20-byte route node takes 16 + 32 = 48.
size_t CNodeHeap::blockFootprint(size_t bytes)
{
    bytes = std::max(bytes, sizeof(void*)); // room for the free-list link
    return kHeader + (bytes + kAlign - 1) / kAlign * kAlign;
}

bool CNodeHeap::addChunk(size_t minBytes)
{
    size_t size = std::max({minBytes, m_nextChunkBytes, kMinChunk});
    // malloc's blocks are aligned for any type, which keeps every carved block 16-aligned.
    void* chunk = std::malloc(size);
    if (!chunk) return false;
    m_chunks.push_back(chunk);
    m_free = static_cast<uint8_t*>(chunk);
    m_freeBytes = size;
    // Chunks double up to 16 MiB; a larger one sets the next to its own size, so 20 MiB is
    // followed by at least 20 MiB.
    m_nextChunkBytes = std::min(size * 2, std::max(kMaxChunk, size));
    return true;
}

void* CNodeHeap::allocBlock(size_t bytes)
{
    size_t footprint = blockFootprint(bytes);
    for (FreeList& list : m_freeLists)
    {
        if (list.size == footprint && list.head)
        {
            void* block = list.head;
            std::memcpy(&list.head, block, sizeof(void*));
            return block;
        }
    }
    if (footprint > m_freeBytes && !addChunk(footprint)) return nullptr;
    uint8_t* start = m_free;
    m_free += footprint;
    m_freeBytes -= footprint;
    // Written once, at carving: the header lies before the caller's bytes and so survives release
    // and reuse.
    std::memcpy(start, &footprint, sizeof(footprint));
    return start + kHeader;
}

void CNodeHeap::releaseBlock(void* block)
{
    size_t footprint;
    std::memcpy(&footprint, static_cast<uint8_t*>(block) - kHeader, sizeof(footprint));
    for (FreeList& list : m_freeLists)
    {
        if (list.size == footprint)
        {
            std::memcpy(block, &list.head, sizeof(void*));
            list.head = block;
            return;
        }
    }
    void* none = nullptr;
    std::memcpy(block, &none, sizeof(void*));
    m_freeLists.push_back({footprint, block});
}

// Both new arrays exist before the old ones are touched, so a failure leaves the heap as it was.
// The extra entry is slot 0, which is copied along with the m_count live ones.
bool CNodeHeap::growArray(int capacity)
{
    CHeapNode** bigger = new (std::nothrow) CHeapNode*[(size_t)capacity + 1]();
    int32_t* keys = bigger ? new (std::nothrow) int32_t[(size_t)capacity + 1]() : nullptr;
    if (!keys)
    {
        delete[] bigger;
        return false;
    }
    if (m_array) std::memcpy(bigger, m_array, sizeof(CHeapNode*) * ((size_t)m_count + 1));
    if (m_keys) std::memcpy(keys, m_keys, sizeof(int32_t) * ((size_t)m_count + 1));
    delete[] m_array;
    delete[] m_keys;
    m_array = bigger;
    m_keys = keys;
    m_capacity = capacity;
    return true;
}

bool CNodeHeap::Init(int n)
{
    if (m_initialised)
    {
        std::memset(m_array, 0, sizeof(CHeapNode*) * ((size_t)m_capacity + 1));
        m_count = 0;
        return true;
    }
    if (n < 0) n = 0;
    bool reserved = addChunk((size_t)n * blockFootprint(m_nodeSize) + 4);
    // Must precede growArray, which copies m_count + 1 entries into arrays that may be smaller
    // than the present ones.
    m_count = 0;
    if (!growArray(n)) return false;
    m_initialised = true;
    // A failed reservation still leaves a working heap: AllocNode asks for a chunk again when it
    // needs one.
    if (!reserved && theLogger)
        theLogger->log(LOG_ERROR, "CNodeHeap::Init: cannot reserve room for %d nodes", n);
    return reserved;
}

CHeapNode* CNodeHeap::AllocNode()
{
    void* node = nullptr;
    if (m_array && m_array[0])
    {
        node = m_array[0];
        m_array[0] = nullptr;
    }
    else
    {
        node = allocBlock(m_nodeSize);
        if (!node) return nullptr;
    }
    // A reused node still carries old fields or a free-list link.
    std::memset(node, 0, m_nodeSize);
    return static_cast<CHeapNode*>(node);
}

// The node must already be out of the heap; the array is not searched for it.
void CNodeHeap::FreeNode(CHeapNode* node)
{
    if (!node) return;
    if (m_array && !m_array[0])
        m_array[0] = node;
    else
        releaseBlock(node);
}

int32_t* CNodeHeap::AllocIndexTable(int n)
{
    if (n < 1) return nullptr;
    int32_t* table = static_cast<int32_t*>(allocBlock(sizeof(int32_t) * (size_t)n));
    if (table) std::fill(table, table + n, -1);
    return table;
}

void CNodeHeap::FreeBlock(void* block)
{
    if (block) releaseBlock(block);
}

int CNodeHeap::Push(CHeapNode* node)
{
    if (!node) return 0;
    // The bound keeps the doubled capacity within int; on failure the heap is unchanged and the
    // node is not stored.
    if (m_count == m_capacity)
    {
        // Doubling an empty array would stay empty: start with one entry.
        if (m_capacity > INT_MAX / 2 - 1 || !growArray(m_capacity > 0 ? m_capacity * 2 : 1))
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "CNodeHeap::Push: cannot grow beyond %d nodes", m_capacity);
            return 0;
        }
    }
    ++m_count;
    m_array[m_count] = node;
    // The sifts compare these copies, so changing node->key has no effect on the order until
    // DecreaseKey copies it again.
    m_keys[m_count] = node->key;
    siftUp(m_count);
    return 1;
}

CHeapNode* CNodeHeap::Pop()
{
    if (m_count == 0) return nullptr;
    CHeapNode* top = m_array[1];
    // The last entry fills the root. With a single node this copies it onto itself, and the
    // clearing below empties the slot.
    m_array[1] = m_array[m_count];
    m_keys[1] = m_keys[m_count];
    m_array[1]->index = 1;
    m_array[m_count] = nullptr;
    --m_count;
    if (m_count > 1) siftDown(1);
    return top;
}

// The node can only rise, so its key must not have been raised. A popped node keeps index 1, which
// the slot comparison below catches.
void CNodeHeap::DecreaseKey(CHeapNode* node)
{
    if (!node) return;
    int index = node->index;
    // A node that is not (or no longer) in the heap is refused rather than trusted.
    if (index < 1 || index > m_count || m_array[index] != node)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CNodeHeap::DecreaseKey: node with index %d is not in the heap", index);
        return;
    }
    m_keys[index] = node->key;
    siftUp(index);
}

// Parents slide down into the gap until one is not larger. Pushing 1 onto keys 2, 5, 4 starts at
// slot 4: 5 moves there from slot 2, 2 moves to slot 2, and 1 lands in slot 1.
void CNodeHeap::siftUp(int index)
{
    CHeapNode* moving = m_array[index];
    const int32_t key = m_keys[index];
    while (index > 1)
    {
        const int up = index / 2;
        if (m_keys[up] <= key) break;
        CHeapNode* parent = m_array[up];
        m_array[index] = parent;
        m_keys[index] = m_keys[up];
        parent->index = index;
        index = up;
    }
    m_array[index] = moving;
    m_keys[index] = key;
    moving->index = index;
}

void CNodeHeap::siftDown(int index)
{
    // The moving node is written once, where it stops; the children it passes move up one each.
    CHeapNode* moving = m_array[index];
    const int32_t key = m_keys[index];
    // Popping 1 from keys 1, 2, 4, 5 puts 5 in the root with three left: 2 rises to slot 1, and 5
    // stops in slot 2 because slot 4 is past the end.
    for (;;)
    {
        const int left = 2 * index;
        if (left > m_count) break;
        int child = left;
        // The last parent may have no right child; on equal keys the left one is taken.
        if (left + 1 <= m_count && m_keys[left + 1] < m_keys[left]) child = left + 1;
        if (!(m_keys[child] < key)) break;
        m_array[index] = m_array[child];
        m_keys[index] = m_keys[child];
        m_array[index]->index = index;
        index = child;
    }
    m_array[index] = moving;
    m_keys[index] = key;
    moving->index = index;
}
