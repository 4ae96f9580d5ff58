// CNodeHeap: key order, tie rules, DecreaseKey, the slot-0 reuse, Init's second call, and that
// nodes of a kind's own size never overlap in the arena.
#include "lib/NodeHeap.h"

#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{

// A search's node record as the later kinds make them: the header, then its own fields.
struct TagNode : CHeapNode
{
    int32_t tag;
    uint8_t payload[45];
};

TagNode* makeNode(CNodeHeap& heap, int key, int tag)
{
    TagNode* node = static_cast<TagNode*>(heap.AllocNode());
    node->key = key;
    node->tag = tag;
    return node;
}

// Every node in the heap sits at a distinct index in [1, count] under a parent with no larger key.
void checkHeap(const CNodeHeap& heap, const std::vector<TagNode*>& inHeap)
{
    std::map<int, TagNode*> byIndex;
    for (TagNode* node : inHeap)
    {
        ASSERT_GE(node->index, 1);
        ASSERT_LE(node->index, heap.GetCount());
        ASSERT_TRUE(byIndex.emplace(node->index, node).second);
    }
    ASSERT_EQ((int)byIndex.size(), heap.GetCount());
    for (auto& [index, node] : byIndex)
    {
        if (index > 1)
        {
            ASSERT_LE(byIndex[index / 2]->key, node->key);
        }
    }
}

TEST(NodeHeap, PopsInAscendingKeyOrderAndDecreaseKeyRestoresPlace)
{
    CNodeHeap heap(sizeof(TagNode));
    ASSERT_TRUE(heap.Init(8));
    std::mt19937 random(3);
    std::vector<TagNode*> inHeap;
    for (int i = 0; i < 200; ++i)
    {
        inHeap.push_back(makeNode(heap, (int)(random() % 1000) - 500, i));
        ASSERT_EQ(heap.Push(inHeap.back()), 1);
    }
    EXPECT_GE(heap.GetCapacity(), 200);
    checkHeap(heap, inHeap);

    // Lower some keys below everything: each must come out first, in its new order.
    TagNode* a = inHeap[150];
    TagNode* b = inHeap[77];
    b->key = -2000;
    heap.DecreaseKey(b);
    a->key = -1000;
    heap.DecreaseKey(a);
    checkHeap(heap, inHeap);

    int last = -1 << 30;
    std::vector<TagNode*> order;
    while (CHeapNode* node = heap.Pop())
    {
        EXPECT_GE(node->key, last);
        last = node->key;
        order.push_back(static_cast<TagNode*>(node));
        inHeap.erase(std::find(inHeap.begin(), inHeap.end(), node));
        checkHeap(heap, inHeap);
    }
    ASSERT_EQ(order.size(), 200u);
    EXPECT_EQ(order[0], b);
    EXPECT_EQ(order[1], a);
    EXPECT_EQ(heap.Pop(), nullptr);

    // A node that has left the heap is not trusted by DecreaseKey.
    ScopedCaptureLogger log;
    TagNode* c = makeNode(heap, 5, 1);
    heap.Push(c);
    a->key = -5;
    heap.DecreaseKey(a);
    EXPECT_TRUE(log->contains("CNodeHeap::DecreaseKey"));
    EXPECT_EQ(heap.GetCount(), 1);
    EXPECT_EQ(heap.Pop(), c);
}

TEST(NodeHeap, EqualKeysNeverPassEachOther)
{
    struct Case
    {
        std::vector<std::pair<int, int>> pushes; // (key, tag)
        std::vector<int> expectedTags;
    };
    const Case cases[] = {
        {{{3, 0}, {5, 1}, {3, 2}}, {0, 2, 1}},
        {{{5, 0}, {5, 1}, {5, 2}, {5, 3}}, {0, 3, 2, 1}},
        {{{5, 0}, {5, 1}, {5, 2}, {1, 3}}, {3, 1, 2, 0}},
    };
    for (const Case& c : cases)
    {
        CNodeHeap heap(sizeof(TagNode));
        heap.Init(4);
        for (auto [key, tag] : c.pushes)
            heap.Push(makeNode(heap, key, tag));
        std::vector<int> tags;
        while (CHeapNode* node = heap.Pop())
            tags.push_back(static_cast<TagNode*>(node)->tag);
        EXPECT_EQ(tags, c.expectedTags);
    }
}

TEST(NodeHeap, SecondInitEmptiesWithoutFreeingNodes)
{
    CNodeHeap heap(sizeof(TagNode));
    ASSERT_TRUE(heap.Init(4));
    std::vector<TagNode*> nodes;
    for (int i = 0; i < 6; ++i)
    {
        nodes.push_back(makeNode(heap, 10 - i, i));
        heap.Push(nodes.back());
    }
    int capacity = heap.GetCapacity();
    ASSERT_TRUE(heap.Init(100));
    EXPECT_EQ(heap.GetCount(), 0);
    EXPECT_EQ(heap.GetCapacity(), capacity);
    EXPECT_EQ(heap.Pop(), nullptr);
    // The nodes are still the caller's to use (the sanitizer would see freed memory).
    for (TagNode* node : nodes)
    {
        EXPECT_EQ(node->key, 10 - node->tag);
        heap.Push(node);
    }
    EXPECT_EQ(heap.Pop(), nodes[5]);
}

TEST(NodeHeap, FreedNodesAreReusedZeroed)
{
    CNodeHeap heap(sizeof(TagNode));
    heap.Init(2);
    TagNode* a = makeNode(heap, 1, 1);
    TagNode* b = makeNode(heap, 2, 2);
    std::memset(a->payload, 0xAB, sizeof(a->payload));
    std::memset(b->payload, 0xCD, sizeof(b->payload));
    heap.FreeNode(a); // waits in slot 0
    heap.FreeNode(b); // slot 0 taken: back to the arena
    CHeapNode* first = heap.AllocNode();
    EXPECT_EQ(first, a);
    CHeapNode* second = heap.AllocNode();
    EXPECT_EQ(second, b);
    for (CHeapNode* node : {first, second})
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(node);
        for (size_t i = 0; i < sizeof(TagNode); ++i)
            ASSERT_EQ(bytes[i], 0) << i;
    }
}

TEST(NodeHeap, NodesAndIndexTablesDoNotOverlap)
{
    // More nodes than reserved, of an odd size, with index tables in between.
    const size_t nodeSize = 57;
    CNodeHeap heap(nodeSize);
    ASSERT_TRUE(heap.Init(16));
    EXPECT_EQ(heap.GetNodeSize(), nodeSize);
    std::vector<CHeapNode*> nodes;
    std::vector<int32_t*> tables;
    for (int i = 0; i < 3000; ++i)
    {
        CHeapNode* node = heap.AllocNode();
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(std::max_align_t), 0u);
        std::memset(node, i & 0xFF, nodeSize);
        nodes.push_back(node);
        if (i % 10 == 0)
        {
            int32_t* table = heap.AllocIndexTable(8);
            ASSERT_NE(table, nullptr);
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(table[k], -1);
            table[0] = i;
            tables.push_back(table);
        }
    }
    for (int i = 0; i < 3000; ++i)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(nodes[i]);
        for (size_t k = 0; k < nodeSize; ++k)
            ASSERT_EQ(bytes[k], i & 0xFF) << "node " << i;
    }
    for (size_t t = 0; t < tables.size(); ++t)
        EXPECT_EQ(tables[t][0], (int)t * 10);

    // A freed table comes back filled with -1 again.
    heap.FreeBlock(tables[0]);
    int32_t* again = heap.AllocIndexTable(8);
    EXPECT_EQ(again, tables[0]);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(again[k], -1);
    EXPECT_EQ(heap.AllocIndexTable(0), nullptr);
}

TEST(NodeHeap, PushWorksBeforeInitAndGrows)
{
    CNodeHeap heap;
    EXPECT_EQ(heap.Pop(), nullptr);
    CHeapNode* node = heap.AllocNode();
    ASSERT_NE(node, nullptr);
    node->key = 4;
    EXPECT_EQ(heap.Push(node), 1);
    EXPECT_EQ(heap.Push(nullptr), 0);
    EXPECT_EQ(heap.GetCount(), 1);
    EXPECT_EQ(heap.Pop(), node);
}

} // namespace
