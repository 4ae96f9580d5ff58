// A small best-first search framework. A subclass of AStarNode recognises the goal and produces
// its successors with their costs filled in; AStarSearch keeps the open queue ordered by f, the
// closed list and an index of every node seen, so that a place reached again more cheaply takes
// the cheaper costs. The search owns every node it has been given.
#pragma once

#include "lib/LibObject.h"
#include "lib/LinkedList.h"
#include "lib/ObjectTree.h"
#include "lib/PriorityQueue.h"

#include <cstdint>

class AStarSearch;

class AStarNode : public LibObject
{
public:
    enum ListState : int32_t
    {
        kNew = 0,
        kOpen = 1,
        kClosed = 2,
    };

    explicit AStarNode(AStarNode* parent = nullptr) : parent(parent) {}
    AStarNode(const AStarNode&) = delete;
    AStarNode& operator=(const AStarNode&) = delete;

    // Logs "\tNode(name): c=, h=, f=" at level 3 on the main logger.
    void dump() override;
    // Mode 0 orders by f. Subclasses add mode 1, the node's identity (its place in the search
    // space), which must give 0 exactly for the same place.
    int compare(const LibObject* other, int mode) const override;

    // Creates each successor with its costs and offers it with search.testNode.
    virtual void expand(AStarSearch& search) = 0;
    virtual bool isGoal(AStarSearch& search) = 0;
    // Takes h, c, f and parent from a cheaper arrival at the same place.
    virtual void copyCosts(const AStarNode& other);

    int32_t h = 0; // estimate of the remaining cost
    int32_t c = 0; // cost so far
    int32_t f = 0; // ordering key, normally c + h
    AStarNode* parent;

    // Bookkeeping of the search; subclasses leave these alone.
    LinkedListNode* closedEntry = nullptr;
    PriorityQueueHandle* openHandle = nullptr;
    int32_t listState = kNew;
};

class AStarSearch : public LibObject
{
public:
    explicit AStarSearch(int32_t parameter = 0);
    ~AStarSearch() override;
    AStarSearch(const AStarSearch&) = delete;
    AStarSearch& operator=(const AStarSearch&) = delete;

    // Seeds the search with a start node; the search takes ownership.
    void addToOpen(AStarNode* node);
    // Runs the search: the goal node, or null when the open queue runs empty. Follow parent from
    // the result for the path; the nodes stay owned by the search.
    AStarNode* findGoal();
    // Offers a successor; the search takes ownership and may delete it at once.
    void testNode(AStarNode* candidate);

    int32_t getParameter() const { return m_parameter; }
    int getOpenCount() const { return m_open.getCount(); }
    int getClosedCount() const { return m_closed.getCount(); }

private:
    void pushOpen(AStarNode* node);

    PriorityQueue m_open;
    LinkedList m_closed;
    ObjectTree m_index;
    int32_t m_parameter;
};
