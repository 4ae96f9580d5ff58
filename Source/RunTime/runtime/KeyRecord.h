// The key record that travels with every key event of the toolkit, passed by value: eight 32-bit
// words as the window's key message carried them.
#pragma once

#include <cstdint>

struct H_CKeyRecord
{
    uint32_t m_uKey = 0;     // the virtual-key code; for a character event, the character
    uint32_t m_uRepeat = 0;  // the repeat count
    uint32_t m_uFlags = 0;   // the key flags of the message (scan code, extended, Alt, repeat)
    uint32_t m_uCtrl = 0;    // 0 or 1
    uint32_t m_uAlt = 0;     // 0 or 1
    uint32_t m_uShift = 0;   // 0 or 1
    uint32_t m_uFlags40 = 0; // the key flags masked with 0x40: set for the navigation keys
    uint32_t m_uIsChar = 0;  // 0 a key-down event, 1 a character event
};
