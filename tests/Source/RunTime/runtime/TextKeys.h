// What the editable texts' tests share: key records as the input queue hands them over, and an
// owner that counts the edits its children report.
#pragma once

#include "Source/RunTime/runtime/KeyRecord.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"

#include <cstdint>

// A key-down event; the navigation keys carry the 0x40 flag.
inline H_CKeyRecord KeyDown(uint32_t key, bool shift = false, uint32_t flags40 = 0x40)
{
    H_CKeyRecord record;
    record.m_uKey = key;
    record.m_uRepeat = 1;
    record.m_uShift = shift ? 1 : 0;
    record.m_uFlags40 = flags40;
    return record;
}

inline H_CKeyRecord CharKey(uint32_t ch, bool shift = false)
{
    H_CKeyRecord record;
    record.m_uKey = ch;
    record.m_uRepeat = 1;
    record.m_uShift = shift ? 1 : 0;
    record.m_uIsChar = 1;
    return record;
}

// Counts the state changes its children report.
class ChangeCounter : public H_CRunTimeWexel
{
public:
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override { ++m_changes; }
    int m_changes = 0;
};
