// Key records matched to commands: the scene's hot keys and a push button's. The first entry
// equal in key code, Ctrl, Alt, Shift and character flag wins; repeat count and key flags do not
// take part.
#pragma once

#include "Source/RunTime/runtime/KeyRecord.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"

#include <cstdint>

class H_CHotKey : public LibObject
{
public:
    H_CHotKey(const H_CKeyRecord& key, uint32_t id, intptr_t parameter)
        : m_key(key), m_uCommand(id), m_iParameter(parameter)
    {
    }

    H_CKeyRecord m_key;
    uint32_t m_uCommand;
    intptr_t m_iParameter;
};

class H_CHotKeyList : public LinkedList
{
public:
    H_CHotKeyList() : LinkedList(true) {}

    // An entry of the key code, repeat 0, flags 0, the modifiers as 0 or 1 and the character
    // flag's low byte.
    void AddHotKey(uint32_t key, uint32_t isChar, uint32_t shift, uint32_t ctrl, uint32_t alt, uint32_t id,
                   intptr_t parameter);
    void Add(const H_CKeyRecord& key, uint32_t id, intptr_t parameter);
    // Destroys every entry, then copies each of the other list's.
    void Assign(const H_CHotKeyList& other);
    // Whether an entry matches; with post, its command is posted to the input queue.
    bool Match(const H_CKeyRecord& key, bool post);
    // The entry, or null outside the list; its key record is copied out when asked.
    H_CHotKey* GetAt(int index, H_CKeyRecord* key);
};
