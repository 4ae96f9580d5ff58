// The hot-key list: matching key records to commands.
#include "Source/RunTime/runtime/HotKeyList.h"

#include "Source/RunTime/runtime/Wexel.h"

// Builds, copies and searches an ordered list of key records, each tied to a command id and a
// parameter. Both ways of adding append at the tail and Match walks from the head, so an earlier
// entry hides a later one with the same key. The list is constructed to own its entries, which is
// why Assign makes new ones and does not share the other list's.
void H_CHotKeyList::AddHotKey(uint32_t key, uint32_t isChar, uint32_t shift, uint32_t ctrl, uint32_t alt,
                              uint32_t id, intptr_t parameter)
{
    H_CKeyRecord record;
    record.m_uKey = key;
    record.m_uShift = shift ? 1 : 0;
    record.m_uCtrl = ctrl ? 1 : 0;
    record.m_uAlt = alt ? 1 : 0;
    record.m_uIsChar = isChar & 0xFF;
    append(new H_CHotKey(record, id, parameter));
}

void H_CHotKeyList::Add(const H_CKeyRecord& key, uint32_t id, intptr_t parameter)
{
    append(new H_CHotKey(key, id, parameter));
}

void H_CHotKeyList::Assign(const H_CHotKeyList& other)
{
    // The entries go before the walk starts, so the other list must be a different object.
    deleteAll();
    for (LinkedListNode* node = other.getHead(); node; node = node->next)
    {
        auto* entry = static_cast<H_CHotKey*>(node->object);
        if (entry) append(new H_CHotKey(entry->m_key, entry->m_uCommand, entry->m_iParameter));
    }
}

bool H_CHotKeyList::Match(const H_CKeyRecord& key, bool post)
{
    for (LinkedListNode* node = getHead(); node; node = node->next)
    {
        auto* entry = static_cast<H_CHotKey*>(node->object);
        if (!entry) continue;
        const H_CKeyRecord& k = entry->m_key;
        if (k.m_uKey != key.m_uKey || k.m_uCtrl != key.m_uCtrl || k.m_uAlt != key.m_uAlt ||
            k.m_uShift != key.m_uShift || k.m_uIsChar != key.m_uIsChar)
            continue;
        if (post) H_CRTWexel::PostCommand(entry->m_uCommand, entry->m_iParameter);
        return true;
    }
    return false;
}

H_CHotKey* H_CHotKeyList::GetAt(int index, H_CKeyRecord* key)
{
    auto* entry = static_cast<H_CHotKey*>(get(index));
    if (entry && key) *key = entry->m_key;
    return entry;
}
