// The A* framework: the open, closed and seen-before bookkeeping around a subclass's expand and
// goal test. An open node that a cheaper path improves is moved up in the open queue at once;
// left where it was, the heap would pop it too late and the search could settle on a longer path.
#include "lib/AStar.h"

#include "lib/Logger.h"

void AStarNode::dump()
{
    if (theLogger) theLogger->log(LOG_INFO, "\tNode(%s): c=%d, h=%d, f=%d", getName(), c, h, f);
}

int AStarNode::compare(const LibObject* other, int mode) const
{
    if (mode != 0) return LibObject::compare(other, mode);
    int32_t of = static_cast<const AStarNode*>(other)->f;
    return f > of ? 1 : f < of ? -1 : 0;
}

void AStarNode::copyCosts(const AStarNode& other)
{
    h = other.h;
    c = other.c;
    f = other.f;
    parent = other.parent;
}

AStarSearch::AStarSearch(int32_t parameter)
    : m_open(true), m_closed(true), m_index(false, 1), m_parameter(parameter)
{
    m_open.setCapacity(100);
}

AStarSearch::~AStarSearch()
{
    // The index only points at nodes; the lists own them.
    m_index.removeAll();
    m_closed.deleteAll();
    m_open.deleteAll();
}

void AStarSearch::pushOpen(AStarNode* node)
{
    node->openHandle = m_open.push(node);
    if (node->openHandle)
    {
        node->listState = AStarNode::kOpen;
        return;
    }
    // The queue could not grow: park the node on the closed list so that it stays owned and
    // indexed; the search goes on without it.
    if (theLogger)
        theLogger->log(LOG_ERROR, "AStarSearch: open queue full, closing %s unexpanded", node->getName());
    node->closedEntry = m_closed.append(node);
    node->listState = AStarNode::kClosed;
}

void AStarSearch::addToOpen(AStarNode* node)
{
    if (!node) return;
    switch (node->listState)
    {
    case AStarNode::kNew:
        m_index.add(node);
        break;
    case AStarNode::kOpen:
        // Already queued: a second entry would be popped and deleted twice.
        return;
    case AStarNode::kClosed:
        m_closed.removeNode(node->closedEntry);
        node->closedEntry = nullptr;
        break;
    default:
        break;
    }
    pushOpen(node);
}

AStarNode* AStarSearch::findGoal()
{
    for (;;)
    {
        AStarNode* node = static_cast<AStarNode*>(m_open.pop());
        if (!node) return nullptr;
        if (theLogger && theLogger->isEnabled(LOGCAT_AStar, LOG_INFO))
            theLogger->logCategory("pulling %s off the open list for processing", node->getName());

        if (node->listState == AStarNode::kNew) m_index.add(node);
        node->openHandle = nullptr; // pop freed it
        node->closedEntry = m_closed.append(node);
        node->listState = AStarNode::kClosed;

        if (node->isGoal(*this)) return node;
        node->expand(*this);
    }
}

void AStarSearch::testNode(AStarNode* candidate)
{
    if (!candidate) return;
    bool detail = theLogger && theLogger->isEnabled(LOGCAT_AStarDetail, LOG_INFO);
    if (detail)
    {
        theLogger->logCategory("Testing new node: %s", candidate->getName());
        candidate->dump();
    }

    AStarNode* known = static_cast<AStarNode*>(m_index.find(candidate));
    if (!known)
    {
        if (detail) theLogger->logCategory(LOGCAT_AStarDetail, LOG_INFO, "\t\tAdding it to open");
        addToOpen(candidate);
        return;
    }
    if (known->f > candidate->f)
    {
        if (detail)
            theLogger->logCategory(LOGCAT_AStarDetail, LOG_INFO,
                                   "\t\treplacing because new f (%d) is less than old f (%d)", candidate->f,
                                   known->f);
        known->copyCosts(*candidate);
        delete candidate;
        if (known->listState == AStarNode::kOpen)
        {
            // Its f only fell, so moving it up restores the heap order.
            m_open.resiftUp(known->openHandle);
        }
        else if (known->listState == AStarNode::kClosed)
        {
            m_closed.removeNode(known->closedEntry);
            known->closedEntry = nullptr;
            pushOpen(known);
        }
        return;
    }
    if (detail)
        theLogger->logCategory(LOGCAT_AStarDetail, LOG_INFO, "\t\tRejecting it because we're already there");
    delete candidate;
}
