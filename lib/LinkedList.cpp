/*
 * Keeps LibObject pointers in a chain of heap nodes linked both ways, with head, tail and count
 * changed together. Additions go through insertBefore and single removals through removeNode, so
 * those two hold the cases for the ends of the list. Searches walk from the head and compare
 * addresses. Objects are deleted by deleteAll, which the destructor calls for an owning list; the
 * other removals free nodes and leave the objects to the caller.
 */
#include "lib/LinkedList.h"

#include "lib/Logger.h"

LinkedList::LinkedList(bool ownsObjects) : m_ownsObjects(ownsObjects) {}

LinkedList::~LinkedList()
{
    if (m_ownsObjects)
        deleteAll();
    else
        removeAll();
}

void LinkedList::doit()
{
    // The next link is read after the object's doit returns, so an object must not remove its own
    // node from this list meanwhile.
    for (LinkedListNode* n = m_head; n; n = n->next)
        if (n->object) n->object->doit();
}

void LinkedList::dump()
{
    Logger* out = theTraceLogger;
    if (out)
    {
        out->log(LOG_INFO, "LinkedList(%s)", getName());
        out->log(LOG_INFO, "%d elements:", m_count);
    }
    // The objects are dumped even without a trace logger, because LibObject::dump writes to
    // theLogger instead.
    for (LinkedListNode* n = m_head; n; n = n->next)
        if (n->object) n->object->dump();
    if (out) out->log(LOG_INFO, "*** end of list ***");
}

LinkedListNode* LinkedList::append(LibObject* object)
{
    return insertBefore(object, nullptr);
}

LinkedListNode* LinkedList::insertBefore(LibObject* object, LinkedListNode* node)
{
    LinkedListNode* added = new LinkedListNode;
    added->object = object;
    if (!node)
    {
        added->prev = m_tail;
        if (m_tail)
            m_tail->next = added;
        else
            m_head = added;
        m_tail = added;
    }
    else
    {
        added->next = node;
        added->prev = node->prev;
        if (node->prev)
            node->prev->next = added;
        else
            m_head = added;
        // Changed last, because the steps above still need the old predecessor.
        node->prev = added;
    }
    ++m_count;
    return added;
}

void LinkedList::appendAll(const LinkedList& other)
{
    // Counted first, so appending a list to itself ends.
    int count = other.m_count;
    // Only the pointers are copied, so at most one of the two lists may own the objects.
    LinkedListNode* n = other.m_head;
    for (int i = 0; i < count && n; ++i, n = n->next)
        append(n->object);
}

LibObject* LinkedList::popFront()
{
    // Null can also mean that the first node held a null object. Even an owning list gives the
    // object up here.
    if (!m_head) return nullptr;
    LibObject* object = m_head->object;
    removeNode(m_head);
    return object;
}

void LinkedList::remove(LibObject* object)
{
    // Only the first node holding the object goes; later duplicates stay.
    LinkedListNode* node = findNode(object);
    if (node) removeNode(node);
}

void LinkedList::removeNode(LinkedListNode* node)
{
    // The node must belong to this list, since the ends and the count are changed without a check.
    if (!node) return;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    delete node;
    --m_count;
}

LinkedListNode* LinkedList::nodeAt(int index) const
{
    if (index < 0) return nullptr;
    LinkedListNode* n = m_head;
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    return n;
}

LibObject* LinkedList::get(int index) const
{
    LinkedListNode* n = nodeAt(index);
    return n ? n->object : nullptr;
}

int LinkedList::indexOf(const LibObject* object) const
{
    int i = 0;
    for (LinkedListNode* n = m_head; n; n = n->next, ++i)
        if (n->object == object) return i;
    return -1;
}

LinkedListNode* LinkedList::findNode(const LibObject* object) const
{
    for (LinkedListNode* n = m_head; n; n = n->next)
        if (n->object == object) return n;
    return nullptr;
}

void LinkedList::removeAll()
{
    LinkedListNode* n = m_head;
    while (n)
    {
        LinkedListNode* next = n->next;
        delete n;
        n = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

void LinkedList::deleteAll()
{
    for (LinkedListNode* n = m_head; n; n = n->next)
    {
        // An owning list must hold an object only once, or it would be deleted again at its second
        // node.
        delete n->object;
        n->object = nullptr;
    }
    removeAll();
}
