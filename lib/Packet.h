// Packet: the serialisation buffer in which objects travel between threads, machines and
// archives. Fields are appended in order and read back in the same order; integers are
// big-endian, a float keeps its little-endian bytes. Byte 0 says whether each field carries a
// one-byte type tag. Reading past the end marks the packet failed and yields zeros, so a short
// message or file is an error its reader can see.
#pragma once

#include "lib/LibObject.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace platform
{
class Archive;
class File;
} // namespace platform

// A reference-counted byte block that packets share; the count is atomic because a shared block
// may be released on another thread than the one that made it.
class ByteBuffer
{
public:
    explicit ByteBuffer(int capacity);
    ByteBuffer(const void* bytes, int length);
    virtual ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Never shrinks.
    void grow(int newCapacity);
    void addRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release();

    uint8_t* data = nullptr;
    int capacity = 0;

private:
    std::atomic<int> m_refCount{1};
};

enum PacketTag : uint8_t
{
    PACKET_TAG_BOOL = 'a',
    PACKET_TAG_BYTE = 'b',
    PACKET_TAG_CHAR = 'c',
    PACKET_TAG_WORD = 'd',
    PACKET_TAG_LONG = 'e',
    PACKET_TAG_FLOAT = 'f',
    PACKET_TAG_DATA = 'g',
    PACKET_TAG_STRING = 'h',
    PACKET_TAG_MARKER = 'i',
};

constexpr uint16_t kPacketMarker = 0x3C02;

class Packet : public LibObject
{
public:
    explicit Packet(int capacity = 1024);
    Packet(const void* bytes, int length);
    explicit Packet(platform::Archive& archive);
    ~Packet() override;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // Both packets then see the same bytes; this one reads them from the start.
    void share(Packet& other);

    void putBool(bool value);
    void putByte(uint8_t value);
    void putChar(char value);
    void putWord(int16_t value);
    void putLong(int32_t value);
    void putFloat(float value);
    void putData(const void* bytes, int count);
    void putString(const char* text);
    void putString(const std::string& text) { putString(text.c_str()); }
    void putMarker();

    // Value bytes alone: no flag byte, no tag.
    void putRawBool(bool value);
    void putRawByte(uint8_t value);
    void putRawWord(int16_t value);
    void putRawLong(int32_t value);
    void putRawData(const void* bytes, int count);
    void reserve(int count);

    bool getBool();
    int8_t getByte();
    char getChar();
    int16_t getWord();
    int32_t getLong();
    float getFloat();
    void getData(void* bytes, int count);
    // Copies a string shorter than bufferSize and terminates it; a longer one is cut (logged).
    void getString(char* buffer, int bufferSize);
    void getCString(std::string& text);
    void getMarker();

    // No flag or tag handling.
    void getRawData(void* bytes, int count);
    // A 16-bit length and that many bytes, as a new terminated copy for delete[].
    char* getStringCopy();
    bool peekBool() const;
    int8_t peekByte() const;
    char peekChar() const;
    int16_t peekWord() const;
    int32_t peekLong() const;

    uint32_t checksum() const;
    void writeToArchive(platform::Archive& archive) const;
    // False, and the archive failed, when the block is cut short.
    bool readFromArchive(platform::Archive& archive);
    // False only when the length cannot be read.
    bool readFromFile(platform::File& file);

    void dump() override;
    virtual void dumpField(uint8_t tag);

    int getUsedSize() const { return m_usedSize; }
    int getPutIndex() const { return m_putIndex; }
    int getGetIndex() const { return m_getIndex; }
    void setPutIndex(int index);
    void setGetIndex(int index);
    int getCapacity() const { return m_buffer->capacity; }
    const uint8_t* getBytes() const { return m_buffer->data; }
    uint8_t* getWritableBytes() { return m_buffer->data; }
    bool isTyped() const { return m_typed; }
    // Only before the first write: packets this game builds are untyped.
    void setTyped(bool typed) { m_typed = typed; }
    // A read ran past the end of the written bytes.
    bool hasError() const { return m_readError; }
    // A field of a typed packet carried another tag than its reader expected (reading went on).
    bool hasTagError() const { return m_tagError; }

private:
    void ensureRoom(int count);
    void putBytes(const void* bytes, int count);
    void beginField(uint8_t tag);
    bool beginRead(uint8_t tag);
    bool take(int count);
    uint64_t takeBigEndian(int count);
    uint64_t peekBigEndian(int count) const;
    void onParseError(uint8_t expected, uint8_t found);
    void dumpOnce();

    ByteBuffer* m_buffer;
    int m_putIndex = 0;
    int m_getIndex = 0;
    int m_usedSize = 0;
    bool m_typed = false;
    bool m_errorDumped = false;
    bool m_readError = false;
    bool m_tagError = false;
};
