// BitArray: a packed set of bits in 32-bit words (country access, region and slot sets, visited
// cities, used segments). Bit i lives in word i / 32 under the mask 1 << (i % 32). Bits at or
// above bitCount are always kept clear, so whole-word tests and the written words see no
// leftovers of a larger size.
#pragma once

#include <cstdint>

class Packet;

class BitArray
{
public:
    explicit BitArray(int bitCount = 0);
    virtual ~BitArray();
    BitArray(const BitArray&) = delete;
    BitArray& operator=(const BitArray&) = delete;

    // Drops the old bits and allocates n clear bits (none for n < 1).
    void setSize(int n);
    // Keeps the existing bits; new bits are clear.
    void resize(int n);
    void clearAll();
    void copyFrom(const BitArray& other);

    // The index of the n-th set bit counting from 0, or -1.
    int findNthSet(int n) const;
    // How many of the bitCount bits equal value.
    int countBits(bool value) const;
    // False outside [0, bitCount).
    bool IsSet(int index) const;

    // Long wordCount, long bitCount, then (when there are words) a data field of the words,
    // each little-endian.
    void write(Packet& packet) const;
    // Replaces the bits with a record written by write. A record whose counts disagree with each
    // other or with the bytes left in the packet leaves the array empty, is logged and returns
    // false; one that claims more bytes than remain also marks the packet short.
    bool read(Packet& packet, uint32_t version);

    int getBitCount() const { return m_bitCount; }
    int getWordCount() const { return m_wordCount; }
    // The words, for callers that test and set bits with the word and mask rule.
    uint32_t* getWords() { return m_words; }
    const uint32_t* getWords() const { return m_words; }

private:
    void freeAll();
    // Clears the bits from bitCount to the end of the allocated words.
    void clearUnusedBits();

    uint32_t* m_words = nullptr;
    int m_bitCount = 0;
    int m_wordCount = 0;
    // Words allocated; more than wordCount after shrinking, which keeps the storage.
    int m_allocatedWords = 0;
};
