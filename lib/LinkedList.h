// LinkedList: a doubly linked list of LibObject pointers, one heap node per element, that may
// own its objects. It has no lock: one owner thread at a time.
#pragma once

#include "lib/LibObject.h"

struct LinkedListNode
{
    LinkedListNode* next = nullptr;
    LinkedListNode* prev = nullptr;
    LibObject* object = nullptr;
};

class LinkedList : public LibObject
{
public:
    explicit LinkedList(bool ownsObjects = false);
    ~LinkedList() override;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    void doit() override;
    void dump() override;

    LinkedListNode* append(LibObject* object);
    // A null node appends at the tail.
    LinkedListNode* insertBefore(LibObject* object, LinkedListNode* node);
    void appendAll(const LinkedList& other);
    LibObject* popFront();
    void remove(LibObject* object);
    void removeNode(LinkedListNode* node);
    LibObject* get(int index) const;
    LinkedListNode* nodeAt(int index) const;
    int indexOf(const LibObject* object) const;
    LinkedListNode* findNode(const LibObject* object) const;
    void removeAll();
    void deleteAll();

    int getCount() const { return m_count; }
    LinkedListNode* getHead() const { return m_head; }
    LinkedListNode* getTail() const { return m_tail; }
    bool ownsObjects() const { return m_ownsObjects; }

private:
    bool m_ownsObjects;
    LinkedListNode* m_head = nullptr;
    LinkedListNode* m_tail = nullptr;
    int m_count = 0;
};
