// BitArray: word layout, counting, resizing, and the Packet form, including records from outside
// that lie about their sizes.
#include "lib/BitArray.h"

#include "lib/Packet.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

void setBit(BitArray& bits, int i)
{
    bits.getWords()[i / 32] |= 1u << (i % 32);
}

std::vector<int> setBits(const BitArray& bits)
{
    std::vector<int> out;
    for (int i = 0; i < bits.getBitCount(); ++i)
        if (bits.IsSet(i)) out.push_back(i);
    return out;
}

TEST(BitArray, WordsCountsAndSearch)
{
    BitArray bits(33);
    EXPECT_EQ(bits.getWordCount(), 2);
    EXPECT_EQ(bits.getBitCount(), 33);
    EXPECT_EQ(bits.countBits(false), 33);
    EXPECT_EQ(bits.countBits(true), 0);
    EXPECT_EQ(bits.findNthSet(0), -1);
    setBit(bits, 32);
    EXPECT_EQ(bits.getWords()[1], 1u);
    EXPECT_EQ(bits.findNthSet(0), 32);
    setBit(bits, 3);
    setBit(bits, 31);
    EXPECT_EQ(bits.findNthSet(0), 3);
    EXPECT_EQ(bits.findNthSet(1), 31);
    EXPECT_EQ(bits.findNthSet(2), 32);
    EXPECT_EQ(bits.findNthSet(3), -1);
    EXPECT_EQ(bits.findNthSet(-1), -1);
    EXPECT_EQ(bits.countBits(true), 3);
    EXPECT_EQ(bits.countBits(false), 30);
    EXPECT_FALSE(bits.IsSet(-1));
    EXPECT_FALSE(bits.IsSet(33));

    BitArray copy;
    copy.copyFrom(bits);
    EXPECT_EQ(setBits(copy), (std::vector<int>{3, 31, 32}));
    copy.clearAll();
    EXPECT_EQ(copy.countBits(true), 0);
    EXPECT_EQ(copy.getBitCount(), 33);

    for (int n : {0, -5})
    {
        BitArray none(n);
        EXPECT_EQ(none.getWords(), nullptr);
        EXPECT_EQ(none.getBitCount(), 0);
        EXPECT_EQ(none.countBits(false), 0);
    }
    bits.setSize(10);
    EXPECT_EQ(bits.getBitCount(), 10);
    EXPECT_EQ(bits.countBits(true), 0);
}

TEST(BitArray, ResizeKeepsBitsAndClearsNewOnes)
{
    struct Case
    {
        int from;
        std::vector<int> set;
        std::vector<int> sizes; // resized in turn
        std::vector<int> expected;
        int bitCount;
        int wordCount;
    };
    const Case cases[] = {
        {0, {}, {40}, {}, 40, 2},                // from empty: a fresh array
        {40, {1, 39}, {100}, {1, 39}, 100, 4},   // grows beyond the words
        {40, {1, 39}, {60}, {1, 39}, 60, 2},     // grows within the words
        {40, {1, 20, 39}, {10, 40}, {1}, 40, 2}, // a shrink does not bring bits back
        {64, {5, 63}, {33, 96}, {5}, 96, 3},     // shrink, then grow beyond the old words
        {40, {1, 39}, {0}, {}, 0, 0},            // below 1 frees everything
        {64, {5, 63}, {10}, {5}, 10, 1},         // the word count follows the bits down
    };
    for (const Case& c : cases)
    {
        BitArray bits(c.from);
        for (int i : c.set)
            setBit(bits, i);
        for (int n : c.sizes)
            bits.resize(n);
        EXPECT_EQ(setBits(bits), c.expected) << "from " << c.from;
        EXPECT_EQ(bits.getBitCount(), c.bitCount);
        EXPECT_EQ(bits.getWordCount(), c.wordCount);
        EXPECT_EQ(bits.countBits(true), (int)c.expected.size());
        // No leftover bit beyond the size shows in the words.
        for (int w = 0; w < bits.getWordCount(); ++w)
            for (int b = 0; b < 32; ++b)
            {
                if (w * 32 + b >= bits.getBitCount())
                {
                    EXPECT_EQ(bits.getWords()[w] & (1u << b), 0u);
                }
            }
        // The written form reads back: its two counts agree.
        Packet packet;
        bits.write(packet);
        Packet in(packet.getBytes(), packet.getUsedSize());
        BitArray back;
        EXPECT_TRUE(back.read(in, 0)) << "from " << c.from;
        EXPECT_EQ(setBits(back), c.expected);
        EXPECT_EQ(back.getBitCount(), c.bitCount);
    }
}

TEST(BitArray, WritesCountsThenLittleEndianWords)
{
    Packet empty;
    BitArray none;
    none.write(empty);
    // The untyped flag byte, then two zero longs and no data field.
    ASSERT_EQ(empty.getUsedSize(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(empty.getBytes()[i], 0);

    BitArray bits(40);
    bits.getWords()[0] = 0x04030201u;
    bits.getWords()[1] = 0x80u;
    Packet packet;
    bits.write(packet);
    const uint8_t expected[] = {0, 0, 0, 0, 2, 0, 0, 0, 40, 1, 2, 3, 4, 0x80, 0, 0, 0};
    ASSERT_EQ(packet.getUsedSize(), (int)sizeof(expected));
    EXPECT_EQ(std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize()),
              std::vector<uint8_t>(expected, expected + sizeof(expected)));

    // Read back, from the untyped form and from a typed one.
    for (bool typed : {false, true})
    {
        Packet out;
        out.setTyped(typed);
        bits.write(out);
        out.putLong(77); // a field after the bits still lines up
        Packet in(out.getBytes(), out.getUsedSize());
        BitArray back(3);
        ASSERT_TRUE(back.read(in, 0));
        EXPECT_EQ(back.getBitCount(), 40);
        EXPECT_EQ(setBits(back), setBits(bits));
        EXPECT_EQ(in.getLong(), 77);
        EXPECT_FALSE(in.hasError());
    }
}

// Records as a file or a peer could send them: the counts must agree with each other and fit in
// what the packet holds; anything else leaves an empty array, never an overrun.
TEST(BitArray, ReadRefusesRecordsThatLieAboutTheirSize)
{
    struct Case
    {
        const char* what;
        int32_t wordCount;
        int32_t bitCount;
        int dataBytes; // bytes of data actually present
        bool ok;
        bool packetShort;
    };
    const Case cases[] = {
        {"consistent", 2, 33, 8, true, false},
        {"empty", 0, 0, 0, true, false},
        {"more words than bytes", 1000, 32000, 8, false, true},
        {"huge word count", 0x7FFFFFFF, 0x7FFFFFFF, 8, false, true},
        {"negative words", -1, 5, 8, false, false},
        {"negative bits", 1, -5, 4, false, false},
        {"words without bits", 2, 0, 8, false, false},
        {"bits without words", 0, 5, 0, false, false},
        {"too few words for the bits", 1, 33, 4, false, false},
        {"too many words for the bits", 3, 33, 12, false, false},
        {"data cut short", 2, 40, 5, false, true},
    };
    for (const Case& c : cases)
    {
        ScopedCaptureLogger log;
        Packet raw;
        raw.putLong(c.wordCount);
        raw.putLong(c.bitCount);
        std::vector<uint8_t> data((size_t)c.dataBytes, 0xFF);
        if (c.dataBytes > 0) raw.putData(data.data(), c.dataBytes);
        raw.putLong(0x55);
        Packet in(raw.getBytes(), raw.getUsedSize() - (c.packetShort ? 4 : 0));

        BitArray bits(70);
        setBit(bits, 69);
        EXPECT_EQ(bits.read(in, 0), c.ok) << c.what;
        EXPECT_EQ(in.hasError(), c.packetShort) << c.what;
        if (!c.ok)
        {
            EXPECT_EQ(bits.getBitCount(), 0) << c.what;
            EXPECT_EQ(bits.getWords(), nullptr) << c.what;
            EXPECT_TRUE(log->contains("BitArray::read")) << c.what;
        }
        else
        {
            EXPECT_EQ(bits.getBitCount(), c.bitCount);
            // Set bits beyond the size in the last word are dropped.
            EXPECT_EQ(bits.countBits(true), c.bitCount) << c.what;
            EXPECT_EQ(in.getLong(), 0x55);
        }
    }

    // A packet that ends before the counts.
    Packet tiny;
    tiny.putLong(2);
    Packet in(tiny.getBytes(), tiny.getUsedSize());
    BitArray bits(5);
    EXPECT_FALSE(bits.read(in, 0));
    EXPECT_TRUE(in.hasError());
    EXPECT_EQ(bits.getBitCount(), 0);
}

} // namespace
