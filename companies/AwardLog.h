// Small helpers shared by the award judging and the transcontinental searches: information lines
// of an award category (formatted only when the category is on) and single bits of the
// awards' segment and city sets.
#pragma once

#include "lib/BitArray.h"
#include "lib/Logger.h"

#include <cstdarg>
#include <cstdio>

inline void AwardLog(int category, const char* format, ...) VM_PRINTF(2, 3);
inline void AwardLog(int category, const char* format, ...)
{
    if (!theLogger || !theLogger->isEnabled(category, LOG_INFO)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    theLogger->logCategory("%s", text);
}

inline void SetAwardBit(BitArray& bits, int index, bool value = true)
{
    if (index < 0 || index >= bits.getBitCount()) return;
    uint32_t& word = bits.getWords()[index / 32];
    const uint32_t mask = 1u << (index % 32);
    word = value ? word | mask : word & ~mask;
}
