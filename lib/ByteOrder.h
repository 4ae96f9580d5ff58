// Little-endian fields in byte blocks: message records and file records are written and read
// field by field, never by copying structs, so their layout never depends on the compiler.
#pragma once

#include <cstdint>

inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}
// 64-bit values (money) go low word first, as two little-endian words.
inline void PutLE64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}
inline uint16_t GetLE16(const uint8_t* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}
inline uint32_t GetLE32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t GetLE64(const uint8_t* p)
{
    return (uint64_t)GetLE32(p) | (uint64_t)GetLE32(p + 4) << 32;
}
