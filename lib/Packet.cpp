// Packet field buffer: writers, bounded readers, checksum, archive and file forms, dump.
#include "lib/Packet.h"

#include "lib/Logger.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

// A zero or negative size becomes an empty block. Even then data comes from new[], so the
// destructor's delete[] is valid, and the trailing () zero-fills the bytes.
ByteBuffer::ByteBuffer(int cap) : data(new uint8_t[cap > 0 ? cap : 0]()), capacity(cap > 0 ? cap : 0) {}

ByteBuffer::ByteBuffer(const void* bytes, int length) : ByteBuffer(length)
{
    if (bytes && capacity > 0) std::memcpy(data, bytes, (size_t)capacity);
}

ByteBuffer::~ByteBuffer()
{
    delete[] data;
}

// The storage is swapped inside the shared block, so packets sharing it see the new bytes at once,
// while a pointer taken earlier from getBytes or getWritableBytes no longer holds. The new array
// is allocated before the old one is freed: if new throws, the block is unchanged.
void ByteBuffer::grow(int newCapacity)
{
    if (newCapacity <= capacity) return;
    uint8_t* bigger = new uint8_t[newCapacity]();
    if (capacity > 0) std::memcpy(bigger, data, (size_t)capacity);
    delete[] data;
    data = bigger;
    capacity = newCapacity;
}

void ByteBuffer::release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes other owners' earlier writes visible before the delete. The
    // caller must not touch the block afterwards.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Packet::Packet(int capacity) : m_buffer(new ByteBuffer(capacity)) {}

Packet::Packet(const void* bytes, int length) : m_buffer(new ByteBuffer(bytes, length))
{
    // Only the used size is set. The put index stays 0, so the packet is ready to be read, and a
    // put would start again at byte 0.
    m_usedSize = m_buffer->capacity;
}

Packet::Packet(platform::Archive& archive) : Packet(1024)
{
    readFromArchive(archive);
}

Packet::~Packet()
{
    m_buffer->release();
}

void Packet::share(Packet& other)
{
    // Sharing with itself returns early, so the read position and error flags stay as they were.
    if (&other == this) return;
    other.m_buffer->addRef();
    m_buffer->release();
    m_buffer = other.m_buffer;
    m_usedSize = other.m_usedSize;
    // A later put appends after the other packet's bytes, in the block both hold. Each packet
    // keeps its own indices and used size, so the other does not count what is added here. The
    // typed setting is not copied: the first tagged get takes it from byte 0.
    m_putIndex = other.m_usedSize;
    m_getIndex = 0;
    m_readError = false;
    m_tagError = false;
}

// An index outside the block is ignored. The used size does not change here, but the next put sets
// it to the end of what it wrote, so going back to overwrite a field also drops what followed it.
void Packet::setPutIndex(int index)
{
    if (index >= 0 && index <= m_buffer->capacity) m_putIndex = index;
}

// The limit is the written bytes, not the capacity. Going back to 0 makes the next tagged get read
// the flag byte again.
void Packet::setGetIndex(int index)
{
    if (index >= 0 && index <= m_usedSize) m_getIndex = index;
}

// ---- writing ----

void Packet::ensureRoom(int count)
{
    // The sum is made in 64 bits because an index near INT_MAX plus count would overflow an int.
    if (count <= 0 || (int64_t)m_putIndex + count <= m_buffer->capacity) return;
    // Growing by at least 1024 bytes keeps small puts from reallocating each time. With capacity
    // 1024 and put index 1020, 8 more bytes give 2048, while 5000 more give 6024.
    int64_t step = count > 1024 ? count : 1024;
    int64_t wanted = (int64_t)m_buffer->capacity + step;
    // A block's size is an int: past that nothing can be written, as when memory runs out.
    if ((int64_t)m_putIndex + count > INT_MAX) throw std::bad_alloc();
    m_buffer->grow((int)std::min<int64_t>(wanted, INT_MAX));
}

// The tagged and raw puts end here. Null bytes with a positive count write zeros. The source must
// not lie in this packet's own block, since ensureRoom may free that storage before the copy.
void Packet::putBytes(const void* bytes, int count)
{
    if (count <= 0)
    {
        // An empty write still cuts the used size back to the put index, as a longer one does.
        m_usedSize = m_putIndex;
        return;
    }
    ensureRoom(count);
    if (bytes)
        std::memcpy(m_buffer->data + m_putIndex, bytes, (size_t)count);
    else
        std::memset(m_buffer->data + m_putIndex, 0, (size_t)count);
    m_putIndex += count;
    m_usedSize = m_putIndex;
}

// The flag byte goes in only when the put index is 0, so a raw put made first leaves the packet
// without one. For putWord(258) on a fresh packet, the untyped bytes are 00 01 02 and the typed
// ones 01 64 01 02, where 64 is the tag 'd'.
void Packet::beginField(uint8_t tag)
{
    if (m_putIndex == 0)
    {
        uint8_t flag = m_typed ? 1 : 0;
        putBytes(&flag, 1);
    }
    if (m_typed) putBytes(&tag, 1);
}

static void bigEndian(uint8_t* out, uint64_t value, int count)
{
    // The highest byte goes first: for 0x1234 and count 2 the shifts are 8 and 0, giving 12 34.
    for (int i = 0; i < count; ++i)
        out[i] = (uint8_t)(value >> (8 * (count - 1 - i)));
}

void Packet::putBool(bool value)
{
    beginField(PACKET_TAG_BOOL);
    putRawBool(value);
}

void Packet::putByte(uint8_t value)
{
    beginField(PACKET_TAG_BYTE);
    putRawByte(value);
}

void Packet::putChar(char value)
{
    beginField(PACKET_TAG_CHAR);
    putRawByte((uint8_t)value);
}

void Packet::putWord(int16_t value)
{
    beginField(PACKET_TAG_WORD);
    putRawWord(value);
}

void Packet::putLong(int32_t value)
{
    beginField(PACKET_TAG_LONG);
    putRawLong(value);
}

void Packet::putFloat(float value)
{
    beginField(PACKET_TAG_FLOAT);
    uint32_t bits;
    // memcpy takes the float's bits without breaking aliasing rules. The shifts then fix the byte
    // order whatever the machine: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    uint8_t b[4] = {(uint8_t)bits, (uint8_t)(bits >> 8), (uint8_t)(bits >> 16), (uint8_t)(bits >> 24)};
    putBytes(b, 4);
}

void Packet::putData(const void* bytes, int count)
{
    beginField(PACKET_TAG_DATA);
    // The length is written only in a typed packet, so in an untyped one the reader must already
    // know the count. getData skips these four bytes under the same condition, and the two must
    // stay in step.
    if (m_typed) putRawLong(count);
    putRawData(bytes, count);
}

void Packet::putString(const char* text)
{
    beginField(PACKET_TAG_STRING);
    size_t len = text ? std::strlen(text) : 0;
    // The length field has 16 bits, so a longer text is cut to 65535 bytes. Without the limit, the
    // stored length would wrap and the reader would take text bytes for later fields.
    if (len > 0xFFFF) len = 0xFFFF;
    // Room for the length and the text is made in one step, so the two puts below need no growth
    // of their own.
    ensureRoom((int)len + 2);
    putRawWord((int16_t)(uint16_t)len);
    putRawData(text, (int)len);
}

void Packet::putMarker()
{
    beginField(PACKET_TAG_MARKER);
    putRawWord((int16_t)kPacketMarker);
}

void Packet::putRawBool(bool value)
{
    putRawByte(value ? 1 : 0);
}

void Packet::putRawByte(uint8_t value)
{
    putBytes(&value, 1);
}

void Packet::putRawWord(int16_t value)
{
    uint8_t b[2];
    bigEndian(b, (uint16_t)value, 2);
    putBytes(b, 2);
}

void Packet::putRawLong(int32_t value)
{
    uint8_t b[4];
    bigEndian(b, (uint32_t)value, 4);
    putBytes(b, 4);
}

void Packet::putRawData(const void* bytes, int count)
{
    putBytes(bytes, count);
}

// Counts bytes as used without writing them or moving the put index. The caller fills them through
// getWritableBytes, and until then they hold whatever the block had there. A following put starts
// at the same index and resets the used size.
void Packet::reserve(int count)
{
    if (count < 0) return;
    ensureRoom(count);
    m_usedSize = m_putIndex + count;
}

// ---- reading: every read stays inside the written bytes ----

bool Packet::take(int count)
{
    // Subtracting avoids the overflow that index plus count could have. The difference is negative
    // when a rewound put left fewer used bytes than were already read, and then even a count of 0
    // fails.
    if (count < 0 || count > m_usedSize - m_getIndex)
    {
        // Only the first failure is logged. The error flag stays set until share clears it, so a
        // reader can get a whole message and check hasError once at the end.
        if (!m_readError && theLogger)
            theLogger->log(LOG_ERROR, "Packet read past end at getIndex=%d (%d bytes wanted, %d used)",
                           m_getIndex, count, m_usedSize);
        m_readError = true;
        // Moving to the end makes later reads of one or more bytes fail too, instead of picking up
        // leftover bytes as if they were fields.
        m_getIndex = m_usedSize;
        return false;
    }
    m_getIndex += count;
    return true;
}

uint64_t Packet::takeBigEndian(int count)
{
    if (!take(count)) return 0;
    // take has already moved the index, so the bytes just taken lie count before it.
    const uint8_t* p = m_buffer->data + m_getIndex - count;
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | p[i];
    return v;
}

uint64_t Packet::peekBigEndian(int count) const
{
    // A peek past the end gives 0 without setting the error flag or logging, so the caller cannot
    // tell it from a stored zero.
    if (count > m_usedSize - m_getIndex) return 0;
    const uint8_t* p = m_buffer->data + m_getIndex;
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool Packet::beginRead(uint8_t tag)
{
    // At index 0 the sender's flag byte replaces this packet's own typed setting, so the reader
    // need not know which form was sent.
    if (m_getIndex == 0)
    {
        if (!take(1)) return false;
        m_typed = m_buffer->data[0] != 0;
    }
    if (m_typed)
    {
        if (!take(1)) return false;
        uint8_t found = m_buffer->data[m_getIndex - 1];
        // A wrong tag is recorded but still returns true: the value is then read at the width the
        // caller asked for. False means only that the bytes ran out.
        if (found != tag) onParseError(tag, found);
    }
    return true;
}

void Packet::onParseError(uint8_t expected, uint8_t found)
{
    m_tagError = true;
    if (theLogger)
        theLogger->log(LOG_ERROR, "Parse error reading packet at getIndex=%d (Expected %x, got %x)",
                       m_getIndex, expected, found);
    dumpOnce();
}

// One dump per packet: after one field is misread the following ones often fail too, and each
// would log the whole packet again.
void Packet::dumpOnce()
{
    if (m_errorDumped) return;
    m_errorDumped = true;
    dump();
}

bool Packet::getBool()
{
    if (!beginRead(PACKET_TAG_BOOL)) return false;
    return takeBigEndian(1) != 0;
}

int8_t Packet::getByte()
{
    if (!beginRead(PACKET_TAG_BYTE)) return 0;
    // The result is signed although putByte takes an unsigned value: 200 comes back as -56, and a
    // caller who wants 200 must cast to uint8_t.
    return (int8_t)takeBigEndian(1);
}

char Packet::getChar()
{
    if (!beginRead(PACKET_TAG_CHAR)) return 0;
    return (char)takeBigEndian(1);
}

int16_t Packet::getWord()
{
    if (!beginRead(PACKET_TAG_WORD)) return 0;
    return (int16_t)takeBigEndian(2);
}

int32_t Packet::getLong()
{
    if (!beginRead(PACKET_TAG_LONG)) return 0;
    return (int32_t)takeBigEndian(4);
}

float Packet::getFloat()
{
    if (!beginRead(PACKET_TAG_FLOAT) || !take(4)) return 0.0f;
    const uint8_t* p = m_buffer->data + m_getIndex - 4;
    uint32_t bits = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void Packet::getData(void* bytes, int count)
{
    // The stored length of a typed field is stepped over, not compared, so count must match what
    // was written for the next field to line up. If the bytes run out, the caller's buffer is
    // zeroed.
    if (!beginRead(PACKET_TAG_DATA) || (m_typed && !take(4)))
    {
        if (bytes && count > 0) std::memset(bytes, 0, (size_t)count);
        return;
    }
    getRawData(bytes, count);
}

// Null bytes skip count bytes. When fewer remain, none are copied: the whole output is zeroed and
// the index goes to the end.
void Packet::getRawData(void* bytes, int count)
{
    if (count <= 0) return;
    if (!take(count))
    {
        if (bytes) std::memset(bytes, 0, (size_t)count);
        return;
    }
    if (bytes) std::memcpy(bytes, m_buffer->data + m_getIndex - count, (size_t)count);
}

void Packet::getString(char* buffer, int bufferSize)
{
    // Terminating first means that each early return below leaves an empty string, not old
    // contents.
    if (buffer && bufferSize > 0) buffer[0] = 0;
    if (!beginRead(PACKET_TAG_STRING)) return;
    int len = (int)takeBigEndian(2);
    // The error flag is tested as well because a failed length read gives 0, and take(0) would
    // succeed. Taking the full length before the copy puts the index on the next field even when
    // the text is cut or there is no buffer.
    if (m_readError || !take(len)) return;
    if (!buffer || bufferSize <= 0) return;
    const char* src = (const char*)m_buffer->data + m_getIndex - len;
    int copy = len;
    // Equal lengths are cut too, since the terminator needs a byte: "hello" into a buffer of 5
    // gives "hell".
    if (len >= bufferSize)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "getString called with buffer size %d to get string length %d, truncating",
                           bufferSize, len);
        copy = bufferSize - 1;
    }
    std::memcpy(buffer, src, (size_t)copy);
    buffer[copy] = 0;
}

void Packet::getCString(std::string& text)
{
    text.clear();
    if (!beginRead(PACKET_TAG_STRING)) return;
    int len = (int)takeBigEndian(2);
    if (m_readError || !take(len)) return;
    // The length decides, not a terminator, so zero bytes inside the text are kept.
    text.assign((const char*)m_buffer->data + m_getIndex - len, (size_t)len);
}

void Packet::getMarker()
{
    if (!beginRead(PACKET_TAG_MARKER)) return;
    uint16_t value = (uint16_t)takeBigEndian(2);
    // A read that ran out was already logged by take and is not reported as a wrong marker. A
    // wrong value is logged and dumped but sets neither error flag.
    if (m_readError || value == kPacketMarker) return;
    if (theLogger) theLogger->log(LOG_ERROR, "Magic error reading packet at getIndex=%d", m_getIndex);
    dumpOnce();
}

char* Packet::getStringCopy()
{
    int len = (int)takeBigEndian(2);
    // A failed read gives an empty string from new[], not null, so the caller can use and delete[]
    // it in the same way.
    if (m_readError || !take(len)) return new char[1]();
    char* copy = new char[len + 1];
    std::memcpy(copy, m_buffer->data + m_getIndex - len, (size_t)len);
    copy[len] = 0;
    return copy;
}

// The peeks look at the raw bytes at the get index. At index 0 that is the flag byte, and in a
// typed packet the next byte is a tag, not a value.
bool Packet::peekBool() const
{
    return peekBigEndian(1) != 0;
}
int8_t Packet::peekByte() const
{
    return (int8_t)peekBigEndian(1);
}
char Packet::peekChar() const
{
    return (char)peekBigEndian(1);
}
int16_t Packet::peekWord() const
{
    return (int16_t)peekBigEndian(2);
}
int32_t Packet::peekLong() const
{
    return (int32_t)peekBigEndian(4);
}

// ---- whole packet ----

uint32_t Packet::checksum() const
{
    const uint8_t* p = m_buffer->data;
    uint32_t h = 0;
    int words = m_usedSize / 4;
    for (int i = 0; i < words; ++i)
    {
        uint32_t w = (uint32_t)p[4 * i] | ((uint32_t)p[4 * i + 1] << 8) | ((uint32_t)p[4 * i + 2] << 16) |
                     ((uint32_t)p[4 * i + 3] << 24);
        h = w ^ ((h >> 27) | (h << 5));
    }
    for (int i = words * 4; i < m_usedSize; ++i)
        h += p[i];
    return h;
}

void Packet::writeToArchive(platform::Archive& archive) const
{
    archive << (uint32_t)m_usedSize;
    archive.write(m_buffer->data, (size_t)m_usedSize);
}

// Reads up to count bytes into the buffer at offset. A source that knows what it holds (known >= 0
// bytes left) gets room for that at once; one that does not grows the buffer by doubling as the
// bytes arrive, so a corrupt length never allocates more than came and a long block is copied
// only a few times. Returns the count read.
template <class Source>
static int64_t readGrowing(ByteBuffer& buffer, int offset, int64_t count, int64_t known, Source&& source)
{
    const int64_t end = std::min<int64_t>((int64_t)offset + count, INT_MAX);
    // The room is the smaller of what was asked and what the source holds, so a known source is
    // normally read in one chunk.
    if (known >= 0) buffer.grow((int)std::min<int64_t>(end, (int64_t)offset + known));
    int64_t at = offset;
    while (at < end)
    {
        // With 1024 bytes of room and 10000 wanted from a source of unknown length, the capacity
        // goes 1024, 5120, 10000. The 4096 minimum gives a small or empty block a useful first
        // step.
        if (at >= buffer.capacity)
            buffer.grow(
                (int)std::min<int64_t>(end, std::max<int64_t>(2 * (int64_t)buffer.capacity, at + 4096)));
        int64_t chunk = std::min<int64_t>(end, buffer.capacity) - at;
        // buffer.data is fetched anew on each pass because grow replaces the array.
        size_t got = source(buffer.data + at, (size_t)chunk);
        at += (int64_t)got;
        // A short read is taken as the end of the source, not retried.
        if (got < (size_t)chunk) break;
    }
    return at - offset;
}

bool Packet::readFromArchive(platform::Archive& archive)
{
    uint32_t n = 0;
    archive >> n;
    if (archive.failed()) return false;
    int64_t left = archive.bytesLeft();
    // The length is checked against the bytes left before any memory is taken for it. A negative
    // left means the archive cannot tell, and then only the size limits apply.
    if (n > 0x7FFFFFF0u || (left >= 0 && (int64_t)n > left) || (int64_t)m_putIndex + n > INT_MAX)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Packet block of %u bytes is longer than its archive (%lld left)", n,
                           (long long)left);
        archive.setFailed();
        m_readError = true;
        return false;
    }
    // Room as a write of n bytes would make it, but only where the archive shows it holds them.
    if (left >= 0) ensureRoom((int)n);
    int64_t got =
        readGrowing(*m_buffer, 0, n, left, [&](uint8_t* dst, size_t k) { return archive.read(dst, k); });
    if (got < (int64_t)n)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Packet block cut short: %d of %u bytes", (int)got, n);
        archive.setFailed();
        m_readError = true;
        // No part of a block that was cut short stays readable.
        m_usedSize = 0;
        return false;
    }
    m_usedSize = m_putIndex + (int)n;
    if (m_usedSize > m_buffer->capacity) m_buffer->grow(m_usedSize);
    return true;
}

// Replaces the contents from byte 0 with a block that follows a four-byte little-endian length.
// The bytes go into the current block, so packets sharing it see them change.
bool Packet::readFromFile(platform::File& file)
{
    uint8_t len[4];
    if (file.read(len, 4) != 4) return false;
    int64_t n = (int64_t)((uint32_t)len[0] | ((uint32_t)len[1] << 8) | ((uint32_t)len[2] << 16) |
                          ((uint32_t)len[3] << 24));
    if (n > 0x7FFFFFF0) n = 0x7FFFFFF0;
    m_putIndex = 0;
    m_getIndex = 0;
    // The position is taken after the length was read, so the difference counts only what follows
    // it. If either value is negative the rest is unknown and readGrowing grows step by step.
    int64_t length = file.getLength(), position = file.getPosition();
    int64_t left = length >= 0 && position >= 0 ? std::max<int64_t>(length - position, 0) : -1;
    // Cleared so that the number logged after a short read is not left from an earlier call.
    errno = 0;
    int got =
        (int)readGrowing(*m_buffer, 0, n, left, [&](uint8_t* dst, size_t k) { return file.read(dst, k); });
    m_putIndex = got;
    // Only bytes that arrived count as written, so a short file reads as a short packet.
    m_usedSize = got;
    if (got < n && theLogger) theLogger->log(LOG_ERROR, "Error putting from file: %d", errno);
    return true;
}

void Packet::dump()
{
    if (theLogger)
        theLogger->log(LOG_INFO, "Packet(%s) - %d bytes avail; %d bytes used; getFrom %d; putTo %d",
                       getName(), m_buffer->capacity, m_usedSize, m_getIndex, m_putIndex);
    // The flag in the bytes decides, since m_typed may not yet match a packet that was received
    // but not read.
    bool typed = m_usedSize > 0 ? m_buffer->data[0] != 0 : m_typed;
    if (!typed)
    {
        HexDump(m_buffer->data, m_usedSize);
        return;
    }
    // The get index serves as the dump's cursor and is put back afterwards, because a dump can
    // happen in the middle of a read. It starts at 1 to pass the flag byte, and dumpField must
    // leave it on the next tag.
    int saved = m_getIndex;
    m_getIndex = 1;
    while (m_getIndex < m_usedSize)
    {
        uint8_t tag = m_buffer->data[m_getIndex++];
        dumpField(tag);
    }
    m_getIndex = saved;
}

void Packet::dumpField(uint8_t tag)
{
    const uint8_t* p = m_buffer->data;
    auto have = [&](int k) { return k <= m_usedSize - m_getIndex; };
    // Reads k bytes and moves the cursor without a check of its own, so have(k) must have been
    // true first.
    auto be = [&](int k)
    {
        uint64_t v = 0;
        for (int i = 0; i < k; ++i)
            v = (v << 8) | p[m_getIndex + i];
        m_getIndex += k;
        return v;
    };
    static const int widths[] = {1, 1, 1, 2, 4, 4, 4, 2, 2}; // 'a' to 'i'; data and string lengths
    // The size of an unknown field cannot be known, so nothing is skipped and the caller's loop
    // tries the next byte as a tag.
    if (tag < 'a' || tag > 'i')
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "%5d (Unknown: %d): Packet is probably corrupt", m_getIndex, tag);
        return;
    }
    // For data and strings this covers only the length field; their cases check the contents. A
    // field cut off here ends the dump, since the cursor goes to the end.
    if (!have(widths[tag - 'a']))
    {
        m_getIndex = m_usedSize;
        return;
    }
    Logger* out = theLogger;
    switch (tag)
    {
    case 'a':
    {
        // The value is read before the logger is tested, here and in the other cases, so the
        // cursor moves on without a logger. The logged index is therefore the one after the field.
        bool v = be(1) != 0;
        if (out) out->log(LOG_INFO, "%5d (bool): %s", m_getIndex, v ? "true" : "false");
        break;
    }
    case 'b':
    {
        int v = (int8_t)be(1);
        if (out) out->log(LOG_INFO, "%5d (byte): %d", m_getIndex, v);
        break;
    }
    case 'c':
    {
        int v = (int8_t)be(1);
        if (out) out->log(LOG_INFO, "%5d (char): %d (%c)", m_getIndex, v, (char)v);
        break;
    }
    case 'd':
    {
        int v = (int16_t)be(2);
        if (out) out->log(LOG_INFO, "%5d (word): %d", m_getIndex, v);
        break;
    }
    case 'e':
    {
        int v = (int32_t)be(4);
        if (out) out->log(LOG_INFO, "%5d (long): %d", m_getIndex, v);
        break;
    }
    case 'f':
    {
        uint32_t bits = (uint32_t)p[m_getIndex] | ((uint32_t)p[m_getIndex + 1] << 8) |
                        ((uint32_t)p[m_getIndex + 2] << 16) | ((uint32_t)p[m_getIndex + 3] << 24);
        m_getIndex += 4;
        float v;
        std::memcpy(&v, &bits, 4);
        if (out) out->log(LOG_INFO, "%5d (float): %f", m_getIndex, (double)v);
        break;
    }
    case 'g':
    {
        int n = (int)(uint32_t)be(4);
        // A length of 2^31 or more turns negative as an int. That, or one longer than the rest, is
        // cut to the bytes that remain.
        if (n < 0 || !have(n)) n = m_usedSize - m_getIndex;
        int start = m_getIndex;
        m_getIndex += n;
        if (out) out->log(LOG_INFO, "%5d (data): %d bytes", m_getIndex, n);
        HexDump(p + start, n);
        break;
    }
    case 'h':
    {
        int n = (int)be(2);
        if (!have(n)) n = m_usedSize - m_getIndex;
        // The stored text has no terminator, so it is copied into a string before %s prints it.
        std::string text((const char*)p + m_getIndex, (size_t)n);
        m_getIndex += n;
        if (out) out->log(LOG_INFO, "%5d (string): %s", m_getIndex, text.c_str());
        break;
    }
    case 'i':
    {
        unsigned v = (unsigned)be(2);
        if (out) out->log(LOG_INFO, "%5d (magic): %x (%x expected)", m_getIndex, v, kPacketMarker);
        break;
    }
    }
}
