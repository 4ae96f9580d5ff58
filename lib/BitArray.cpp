// BitArray: sizing, counting and the Packet form. The Packet form is outside input when it comes
// from a file or a peer, so read checks both counts against each other and against the bytes
// that remain before it allocates anything.
#include "lib/BitArray.h"

#include "lib/Logger.h"
#include "lib/Packet.h"

#include <bit>
#include <cstring>
#include <vector>

namespace
{
int wordsFor(int bits)
{
    return bits > 0 ? (int)(((int64_t)bits + 31) / 32) : 0;
}
} // namespace

BitArray::BitArray(int bitCount)
{
    setSize(bitCount);
}

BitArray::~BitArray()
{
    delete[] m_words;
}

void BitArray::freeAll()
{
    delete[] m_words;
    m_words = nullptr;
    m_bitCount = 0;
    m_wordCount = 0;
    m_allocatedWords = 0;
}

void BitArray::clearUnusedBits()
{
    if (!m_words) return;
    int word = m_bitCount / 32;
    int bit = m_bitCount % 32;
    if (bit != 0)
    {
        m_words[word] &= (1u << bit) - 1u;
        ++word;
    }
    for (int i = word; i < m_allocatedWords; ++i)
        m_words[i] = 0;
}

void BitArray::setSize(int n)
{
    freeAll();
    if (n < 1) return;
    m_wordCount = wordsFor(n);
    m_words = new uint32_t[m_wordCount]();
    m_allocatedWords = m_wordCount;
    m_bitCount = n;
}

void BitArray::resize(int n)
{
    if (!m_words)
    {
        setSize(n);
        return;
    }
    if (n < 1)
    {
        freeAll();
        return;
    }
    int words = wordsFor(n);
    if (n < m_bitCount || words <= m_allocatedWords)
    {
        // Within the storage we have: bits past the old size are already clear.
        m_bitCount = n;
        m_wordCount = words;
        clearUnusedBits();
        return;
    }
    uint32_t* bigger = new uint32_t[words]();
    std::memcpy(bigger, m_words, sizeof(uint32_t) * (size_t)m_wordCount);
    delete[] m_words;
    m_words = bigger;
    m_allocatedWords = words;
    m_wordCount = words;
    m_bitCount = n;
}

void BitArray::clearAll()
{
    if (m_words) std::memset(m_words, 0, sizeof(uint32_t) * (size_t)m_allocatedWords);
}

void BitArray::copyFrom(const BitArray& other)
{
    if (&other == this) return;
    setSize(other.m_bitCount);
    if (m_words) std::memcpy(m_words, other.m_words, sizeof(uint32_t) * (size_t)m_wordCount);
}

bool BitArray::IsSet(int index) const
{
    if (index < 0 || index >= m_bitCount) return false;
    return (m_words[index / 32] & (1u << (index % 32))) != 0;
}

int BitArray::findNthSet(int n) const
{
    if (n < 0) return -1;
    for (int w = 0; w < m_wordCount; ++w)
    {
        uint32_t word = m_words[w];
        int inWord = std::popcount(word);
        if (n >= inWord)
        {
            n -= inWord;
            continue;
        }
        for (int b = 0; b < 32; ++b)
        {
            if (word & (1u << b))
            {
                if (n == 0) return w * 32 + b;
                --n;
            }
        }
    }
    return -1;
}

int BitArray::countBits(bool value) const
{
    int set = 0;
    for (int w = 0; w < m_wordCount; ++w)
        set += std::popcount(m_words[w]);
    return value ? set : m_bitCount - set;
}

void BitArray::write(Packet& packet) const
{
    packet.putLong(m_wordCount);
    packet.putLong(m_bitCount);
    if (m_wordCount == 0) return;
    std::vector<uint8_t> bytes((size_t)m_wordCount * 4);
    for (int w = 0; w < m_wordCount; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[(size_t)w * 4 + b] = (uint8_t)(m_words[w] >> (8 * b));
    packet.putData(bytes.data(), (int)bytes.size());
}

bool BitArray::read(Packet& packet, uint32_t version)
{
    freeAll();
    int32_t wordCount = packet.getLong();
    int32_t bitCount = packet.getLong();
    if (packet.hasError()) return false;
    if (wordCount == 0 && bitCount == 0) return true;

    if (wordCount < 0 || bitCount < 0)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "BitArray::read: bad counts (%d words, %d bits)", wordCount, bitCount);
        return false;
    }
    int64_t left = (int64_t)packet.getUsedSize() - packet.getGetIndex();
    int64_t bytes = (int64_t)wordCount * 4;
    if (bytes > left)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "BitArray::read: %d words do not fit in the %d bytes left", wordCount,
                           (int)left);
        // The words cannot be there: the packet is short, and says so to its reader.
        packet.getRawData(nullptr, (int)left + 1);
        return false;
    }
    if (wordCount != wordsFor(bitCount))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "BitArray::read: %d words do not hold %d bits", wordCount, bitCount);
        // Step over the words so the fields after them still line up.
        if (wordCount > 0) packet.getData(nullptr, (int)bytes);
        return false;
    }

    std::vector<uint8_t> data((size_t)bytes);
    packet.getData(data.data(), (int)bytes);
    if (packet.hasError()) return false;
    m_words = new uint32_t[wordCount]();
    m_wordCount = wordCount;
    m_allocatedWords = wordCount;
    m_bitCount = bitCount;
    for (int w = 0; w < wordCount; ++w)
        for (int b = 0; b < 4; ++b)
            m_words[w] |= (uint32_t)data[(size_t)w * 4 + b] << (8 * b);
    // Bits past bitCount in the last word are leftovers of the writer: drop them.
    clearUnusedBits();
    return true;
}
