// Packet: byte layouts of every field kind, typed reading and its errors, growth, checksum,
// sharing, and the archive and file forms. Reads past the end are errors the caller sees.
#include "lib/Packet.h"

#include "platform/Archive.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const Packet& p)
{
    // Takes the used bytes only; the capacity behind them may be larger.
    return Bytes(p.getBytes(), p.getBytes() + p.getUsedSize());
}

TEST(Packet, UntypedFieldLayouts)
{
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // The first ordinary put writes a leading flag byte, 0 for untyped. Words, longs and string
    // lengths go high byte first, but a float goes low byte first: 1.0f is 0x3F800000 and ends in
    // 0x80, 0x3F. Untyped data has no length, so the reader must know it. The raw calls write
    // neither flag nor tag, which is why that row starts directly with its value.
    struct Case
    {
        const char* name;
        std::function<void(Packet&)> write;
        Bytes expect;
    } cases[] = {
        {"word", [](Packet& p) { p.putWord(0x1234); }, {0x00, 0x12, 0x34}},
        {"string", [](Packet& p) { p.putString("abc"); }, {0x00, 0x00, 0x03, 'a', 'b', 'c'}},
        {"empty string", [](Packet& p) { p.putString(""); }, {0x00, 0x00, 0x00}},
        {"data", [&](Packet& p) { p.putData(five, 5); }, {0x00, 1, 2, 3, 4, 5}},
        {"float", [](Packet& p) { p.putFloat(1.0f); }, {0x00, 0x00, 0x00, 0x80, 0x3F}},
        {"long", [](Packet& p) { p.putLong(-2); }, {0x00, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"bool byte char",
         [](Packet& p)
         {
             p.putBool(true);
             p.putByte(0xF0);
             p.putChar('x');
         },
         {0x00, 0x01, 0xF0, 'x'}},
        {"marker", [](Packet& p) { p.putMarker(); }, {0x00, 0x3C, 0x02}},
        {"raw",
         [](Packet& p)
         {
             p.putRawLong(0x01020304);
             p.putRawWord(-1);
             p.putRawBool(true);
         },
         {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases)
    {
        Packet p(1024);
        c.write(p);
        EXPECT_EQ(bytesOf(p), c.expect) << c.name;
        EXPECT_EQ(p.getPutIndex(), (int)c.expect.size()) << c.name;
    }
}

TEST(Packet, TypedFieldLayoutsAndReadBack)
{
    Packet p(16);
    // Must come before the first put, which writes the flag byte, now 1. After it each field
    // starts with a tag letter, and data also gets a four-byte length. The result is 21 bytes, so
    // the 16-byte buffer has to grow on the way.
    p.setTyped(true);
    const uint8_t two[2] = {9, 8};
    p.putWord(7);
    p.putData(two, 2);
    p.putString("hi");
    p.putMarker();
    p.putBool(false);
    EXPECT_EQ(bytesOf(p),
              (Bytes{1, 'd', 0, 7, 'g', 0, 0, 0, 2, 9, 8, 'h', 0, 2, 'h', 'i', 'i', 0x3C, 0x02, 'a', 0}));

    // The reader is not told that the fields are typed; it learns this from the first byte.
    Packet r(p.getBytes(), p.getUsedSize());
    ScopedCaptureLogger log;
    EXPECT_EQ(r.getWord(), 7);
    uint8_t back[2] = {};
    r.getData(back, 2);
    EXPECT_EQ(back[1], 8);
    std::string s;
    r.getCString(s);
    EXPECT_EQ(s, "hi");
    r.getMarker();
    EXPECT_FALSE(r.getBool());
    EXPECT_FALSE(r.hasError());
    EXPECT_TRUE(log->lines().empty());
}

TEST(Packet, RoundTripOfEveryKind)
{
    Packet p(8);
    p.putBool(true);
    p.putByte(0x80);
    p.putChar('z');
    p.putWord(-12345);
    p.putLong(-123456789);
    p.putFloat(-2.5f);
    p.putString("Omaha");
    p.putMarker();
    Packet r(p.getBytes(), p.getUsedSize());
    EXPECT_TRUE(r.getBool());
    EXPECT_EQ(r.getByte(), -128); // bytes read back signed
    EXPECT_EQ(r.getChar(), 'z');
    EXPECT_EQ(r.getWord(), -12345);
    EXPECT_EQ(r.getLong(), -123456789);
    EXPECT_EQ(r.getFloat(), -2.5f);
    char name[16];
    r.getString(name, sizeof(name));
    EXPECT_STREQ(name, "Omaha");
    r.getMarker();
    EXPECT_FALSE(r.hasError());
    // The reads together used up exactly the bytes that the writes made, flag byte included.
    EXPECT_EQ(r.getGetIndex(), r.getUsedSize());
}

TEST(Packet, WrongTagLogsEveryTimeButDumpsOnce)
{
    // Tag 'e' (0x65) marks a long where getWord expects 'd' (0x64); the log prints both in hex.
    // getWord still takes 00 05 and returns 5. The dump reads the same field by its real tag: 00
    // 05 AA BB is 371387.
    const Bytes typed = {1, 'e', 0x00, 0x05, 0xAA, 0xBB, 'e', 0, 0, 0, 1};
    Packet r(typed.data(), (int)typed.size());
    ScopedCaptureLogger log;
    EXPECT_EQ(r.getWord(), 5); // reads on as if the tag matched
    EXPECT_EQ(log->count("Parse error reading packet at getIndex=2 (Expected 64, got 65)"), 1);
    EXPECT_EQ(log->count("Packet("), 1);
    EXPECT_TRUE(log->contains("    6 (long): 371387"));
    // The first read stopped after two of the long's four bytes, so this one meets 0xAA where a
    // tag should be and fails again.
    r.getWord();
    EXPECT_EQ(log->count("Parse error reading packet"), 2);
    EXPECT_EQ(log->count("Packet("), 1); // no second dump
}

TEST(Packet, WrongMarkerIsAMagicError)
{
    // The second marker byte should be 0x02. Both bytes are consumed before the check, so the log
    // reports index 3.
    const Bytes bytes = {0, 0x3C, 0x03};
    Packet r(bytes.data(), (int)bytes.size());
    ScopedCaptureLogger log;
    r.getMarker();
    EXPECT_TRUE(log->contains("Magic error reading packet at getIndex=3"));
    EXPECT_EQ(log->count("bytes avail"), 1);
}

TEST(Packet, LongStringIsCutToTheBuffer)
{
    Packet p(1024);
    p.putString("abcdef");
    p.putWord(99);
    Packet r(p.getBytes(), p.getUsedSize());
    ScopedCaptureLogger log;
    char buf[4];
    // Three characters and the terminator fit. The read position still moves past all six
    // characters, otherwise the next getWord would start inside the string.
    r.getString(buf, 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(log->contains("getString called with buffer size 4 to get string length 6, truncating"));
    EXPECT_EQ(r.getWord(), 99); // the next read starts after "f"
}

TEST(Packet, ReadingPastTheEndIsAnErrorNotACrash)
{
    Packet p(1024);
    p.putWord(3);
    p.putString("xy");
    Packet r(p.getBytes(), p.getUsedSize());
    ScopedCaptureLogger log;
    EXPECT_EQ(r.getWord(), 3);
    std::string s;
    r.getCString(s);
    EXPECT_EQ(s, "xy");
    EXPECT_FALSE(r.hasError());

    // Nothing is left, so this read and those below return zero or empty results and overwrite
    // what the caller's buffers held. The error flag stays set, and a caller may check it once
    // after a series of reads.
    EXPECT_EQ(r.getLong(), 0);
    EXPECT_TRUE(r.hasError());
    EXPECT_EQ(r.getFloat(), 0.0f);
    char buf[8] = "junk";
    r.getString(buf, sizeof(buf));
    EXPECT_STREQ(buf, "");
    uint8_t data[4] = {1, 1, 1, 1};
    r.getData(data, 4);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(r.peekLong(), 0);
    EXPECT_EQ(log->count("Packet read past end"), 1); // logged once per packet

    // A string length that runs past the end.
    const Bytes lying = {0, 0x7F, 0xFF, 'a'};
    Packet l(lying.data(), (int)lying.size());
    l.getCString(s);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(l.hasError());
    // Even a failed read returns an allocated empty string and not null, so the caller always has
    // something to delete[].
    char* copy = Packet(lying.data() + 1, 3).getStringCopy();
    EXPECT_STREQ(copy, "");
    delete[] copy;

    Packet empty(1024);
    EXPECT_FALSE(empty.getBool());
    EXPECT_TRUE(empty.hasError());
}

TEST(Packet, GrowthSteps)
{
    Packet p(1024);
    std::vector<uint8_t> big(2000, 7);
    p.putData(big.data(), 2000);
    // One flag byte and 2000 of data do not fit in 1024. The buffer grows by the larger of 1024
    // and the field's size, here 2000, giving 3024.
    EXPECT_EQ(p.getCapacity(), 3024);
    EXPECT_EQ(p.getUsedSize(), 2001);

    Packet q(8);
    q.putLong(1); // 5 bytes
    q.putLong(2); // needs 9: grows by exactly 1024
    EXPECT_EQ(q.getCapacity(), 8 + 1024);

    Packet s(4);
    s.putString(std::string(3000, 'q')); // more than 1024 at once: grows by the field size
    // The field is 3002 bytes, a two-byte length and 3000 characters. The flag byte adds one more
    // to the used size below.
    EXPECT_EQ(s.getCapacity(), 4 + 3002);
    EXPECT_EQ(s.getUsedSize(), 3003);

    // Writing again at an earlier position shortens the packet.
    s.setPutIndex(1);
    s.putRawByte(5);
    EXPECT_EQ(s.getUsedSize(), 2);
}

TEST(Packet, Checksum)
{
    const Bytes five = {1, 0, 0, 0, 5};
    // The first four bytes form one low-byte-first word, 1. The byte left over is added to it,
    // giving 6; an XOR would have given 4.
    EXPECT_EQ(Packet(five.data(), 5).checksum(), 6u);
    const Bytes eight = {1, 0, 0, 0, 2, 0, 0, 0};
    // h = 1, then 2 XOR (1 rotated right by 27) = 2 ^ 32
    EXPECT_EQ(Packet(eight.data(), 8).checksum(), 34u);
    EXPECT_EQ(Packet(1024).checksum(), 0u);
}

TEST(Packet, ShareKeepsBytesAliveForTheOther)
{
    auto* a = new Packet(1024);
    a->putLong(42);
    Packet b(16);
    // Sharing replaces the 16-byte buffer with the other packet's and takes over its size and put
    // position. Reading still starts at the front, so getLong finds the 42.
    b.share(*a);
    EXPECT_EQ(b.getUsedSize(), 5);
    EXPECT_EQ(b.getPutIndex(), 5);
    EXPECT_EQ(b.getBytes(), a->getBytes());
    delete a;
    EXPECT_EQ(b.getLong(), 42);
}

TEST(Packet, ArchiveBlockRoundTripAndTruncation)
{
    Packet p(1024);
    p.putString("Chicago");
    p.putLong(1850);
    platform::MemFile file;
    {
        platform::Archive out(&file, platform::Archive::store);
        p.writeToArchive(out);
    }
    // The archive form is a four-byte length, low byte first, and then the packet's bytes. Here
    // these are 1 + 2 + 7 + 4 = 14, so the length fits in its first byte.
    EXPECT_EQ(file.data().size(), 4u + p.getUsedSize());
    EXPECT_EQ(file.data()[0], p.getUsedSize());

    // Writing left the position at the end of the file, so loading has to go back to the start.
    file.seek(0, platform::File::begin);
    platform::Archive in(&file, platform::Archive::load);
    Packet r(in);
    EXPECT_EQ(r.getUsedSize(), p.getUsedSize());
    std::string s;
    r.getCString(s);
    EXPECT_EQ(s, "Chicago");
    EXPECT_EQ(r.getLong(), 1850);

    ScopedCaptureLogger log;
    // The cuts fall inside the length, right after it, and one byte before the end of the body. In
    // each case the packet must end up empty and not partly filled.
    for (size_t keep : {size_t(2), size_t(4), file.data().size() - 1})
    {
        platform::MemFile cut(Bytes(file.data().begin(), file.data().begin() + keep));
        platform::Archive inCut(&cut, platform::Archive::load);
        Packet t(1024);
        EXPECT_FALSE(t.readFromArchive(inCut)) << keep;
        EXPECT_TRUE(inCut.failed());
        EXPECT_EQ(t.getUsedSize(), 0);
    }
    // A length of 4 GB is refused without allocating it.
    platform::MemFile huge(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
    platform::Archive inHuge(&huge, platform::Archive::load);
    Packet h(1024);
    EXPECT_FALSE(h.readFromArchive(inHuge));
}

TEST(Packet, ReadFromFile)
{
    TempDir dir;
    // The size is passed because the text contains zero bytes. It is a length of 3, then the flag
    // byte and the word 9.
    WriteWholeFile(dir.file("p.bin"), std::string("\x03\x00\x00\x00\x00\x00\x09", 7));
    platform::File f;
    ASSERT_TRUE(f.open(dir.file("p.bin"), platform::File::modeRead));
    Packet p(1024);
    EXPECT_TRUE(p.readFromFile(f));
    EXPECT_EQ(p.getUsedSize(), 3);
    EXPECT_EQ(p.getWord(), 9);

    // Shorter than its length: true, logged, and only the bytes that came count.
    WriteWholeFile(dir.file("short.bin"), std::string("\x10\x00\x00\x00\x00\x01", 6));
    platform::File g;
    ASSERT_TRUE(g.open(dir.file("short.bin"), platform::File::modeRead));
    ScopedCaptureLogger log;
    Packet q(1024);
    // The length claims 16 bytes and two follow. Unlike the archive form, this one keeps what came
    // and returns true, so a caller notices the shortage only through hasError once a read runs
    // out.
    EXPECT_TRUE(q.readFromFile(g));
    EXPECT_TRUE(log->contains("Error putting from file:"));
    EXPECT_EQ(q.getUsedSize(), 2);
    EXPECT_EQ(q.getLong(), 0);
    EXPECT_TRUE(q.hasError());

    // No length at all.
    WriteWholeFile(dir.file("none.bin"), std::string("\x01\x00", 2));
    platform::File h;
    ASSERT_TRUE(h.open(dir.file("none.bin"), platform::File::modeRead));
    // Two bytes cannot hold the four-byte length, and this is the case where the file form returns
    // false.
    EXPECT_FALSE(Packet(1024).readFromFile(h));
}

// A pipe opened by name: a source that cannot tell its length, holding the given bytes.
class PipeSource
{
public:
    explicit PipeSource(const Bytes& bytes)
    {
        int fds[2];
        // m_opened stays false on this path, and the tests assert opened() before they use the
        // file.
        if (::pipe(fds) != 0) return;
        // Within the pipe's buffer, so the bytes can wait there for the reader.
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
        // Opening by this name gives the file a descriptor of its own, so both ends from pipe()
        // can be closed below while the waiting bytes stay readable.
        m_opened = file.open("/proc/self/fd/" + std::to_string(fds[0]), platform::File::modeRead);
        ::close(fds[0]);
        ::close(fds[1]); // the reader then meets the end after the bytes
    }
    bool opened() const { return m_opened; }
    platform::File file;

private:
    bool m_opened = false;
};

Bytes lengthThen(uint32_t claimed, const Bytes& body)
{
    // Low byte first, the order in which the archive and file forms read their length.
    Bytes out = {(uint8_t)claimed, (uint8_t)(claimed >> 8), (uint8_t)(claimed >> 16),
                 (uint8_t)(claimed >> 24)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(Packet, ClaimedLengthsFromASourceOfUnknownLengthAreNotAllocated)
{
    const Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ScopedCaptureLogger log;
    // 64 MB, and a length that only just fits a signed 32-bit int, each with ten bytes behind it.
    for (uint32_t claimed : {64u << 20, 0x7FFFFFF0u})
    {
        SCOPED_TRACE(claimed);
        {
            PipeSource pipe(lengthThen(claimed, ten));
            ASSERT_TRUE(pipe.opened());
            // Without a known length the claim cannot be compared with what remains, so the reader
            // finds out only by reading.
            ASSERT_EQ(pipe.file.getLength(), -1);
            platform::Archive in(&pipe.file, platform::Archive::load);
            Packet p(1024);
            EXPECT_FALSE(p.readFromArchive(in));
            EXPECT_TRUE(in.failed());
            EXPECT_EQ(p.getUsedSize(), 0);
            // The buffer may grow only as bytes arrive; a capacity near the claimed length would
            // mean that it was allocated on the claim alone.
            EXPECT_LE(p.getCapacity(), 1 << 20);
        }
        {
            PipeSource pipe(lengthThen(claimed, ten));
            ASSERT_TRUE(pipe.opened());
            Packet p(1024);
            EXPECT_TRUE(p.readFromFile(pipe.file));
            EXPECT_EQ(bytesOf(p), ten);
            EXPECT_LE(p.getCapacity(), 1 << 20);
        }
    }
    // A true length still reads whole, however many growth steps it takes.
    Bytes body(60000);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = (uint8_t)(i * 7);
    // 60004 bytes with the length, which still fits in Linux's default 64 KB pipe buffer. That
    // matters because the constructor writes everything before anyone reads. The packet below
    // starts at 16 bytes, so it has to grow to hold the body.
    PipeSource pipe(lengthThen((uint32_t)body.size(), body));
    ASSERT_TRUE(pipe.opened());
    platform::Archive in(&pipe.file, platform::Archive::load);
    Packet p(16);
    ASSERT_TRUE(p.readFromArchive(in));
    EXPECT_EQ(bytesOf(p), body);
}

TEST(Packet, ReadFromFileOfALargeBlockTakesOneGrowth)
{
    // 48 MB: growing by a fixed step copied the buffer hundreds of times.
    const uint32_t size = 48u << 20;
    TempDir dir;
    std::string bytes(4 + size, '\0');
    std::memcpy(bytes.data(), lengthThen(size, {}).data(), 4);
    // Marks the start of each 4096-byte stretch with its number, so byte 4096 * 5 of the packet
    // must be 5. The offset of 4 skips the length, which is not part of the packet's bytes.
    for (uint32_t i = 0; i < size; i += 4096)
        bytes[4 + i] = (char)(i >> 12);
    bytes.back() = 'z';
    WriteWholeFile(dir.file("big.bin"), bytes);
    platform::File f;
    ASSERT_TRUE(f.open(dir.file("big.bin"), platform::File::modeRead));
    Packet p(1024);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.readFromFile(f));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    ASSERT_EQ(p.getUsedSize(), (int)size);
    // Exactly the block's size, so the buffer went from 1024 to the full length without
    // overshooting in fixed steps.
    EXPECT_EQ(p.getCapacity(), (int)size);
    EXPECT_EQ(p.getBytes()[4096 * 5], 5);
    EXPECT_EQ(p.getBytes()[size - 1], 'z');
}

TEST(Packet, DumpOfATypedPacketWalksTheFields)
{
    Packet p(64);
    p.setTyped(true);
    p.setName("opts");
    p.putLong(-3);
    p.putString("Erie");
    p.putFloat(0.5f);
    const uint8_t d[3] = {'A', 'B', 'C'};
    p.putData(d, 3);
    Packet r(p.getBytes(), p.getUsedSize());
    // The name is not part of the bytes, so the reading packet has to be given it again for the
    // dump's first line.
    r.setName("opts");
    ScopedCaptureLogger log;
    r.dump();
    // The number before each kind is the index just after that field: flag and long end at 6, the
    // string adds 1 + 2 + 4, the float 1 + 4, and the data 1 + 4 + 3, which reaches 26. A packet
    // built from bytes starts with its put position at 0.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{
                                "Packet(opts) - 26 bytes avail; 26 bytes used; getFrom 0; putTo 0",
                                "    6 (long): -3",
                                "   13 (string): Erie",
                                "   18 (float): 0.500000",
                                "   26 (data): 3 bytes",
                                "       0  4142 4300 0000 0000  ABC.....",
                            }));
}

} // namespace
