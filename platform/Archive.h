// Binary archive over a file: values stored little-endian, field by field, never as struct
// copies. A read that runs past the end marks the archive failed and yields zero; the reader
// checks failed() where its format says what a short file means.
#pragma once

#include "platform/File.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

class Archive
{
public:
    enum Mode
    {
        store = 0,
        load = 1,
    };

    // The file stays the caller's; bufferSize is kept for callers that name one, the file
    // buffers itself.
    Archive(File* file, Mode mode, int bufferSize = 4096);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isStoring() const { return m_mode == store; }
    bool isLoading() const { return m_mode == load; }
    File* getFile() const { return m_file; }

    // Raw bytes. read returns the count read; a short count does not by itself mark failure.
    size_t read(void* buffer, size_t count);
    void write(const void* buffer, size_t count);
    void flush();
    void close();

    // A typed read ran short, or a write failed.
    bool failed() const { return m_failed; }
    void setFailed() { m_failed = true; }
    void clearFailed() { m_failed = false; }

    // Bytes that remain to be read, or -1 when the file cannot tell.
    int64_t bytesLeft() const;

    Archive& operator<<(uint8_t v) { return putLE(v, 1); }
    Archive& operator<<(int8_t v) { return putLE((uint8_t)v, 1); }
    Archive& operator<<(char v) { return putLE((uint8_t)v, 1); }
    Archive& operator<<(uint16_t v) { return putLE(v, 2); }
    Archive& operator<<(int16_t v) { return putLE((uint16_t)v, 2); }
    Archive& operator<<(uint32_t v) { return putLE(v, 4); }
    Archive& operator<<(int32_t v) { return putLE((uint32_t)v, 4); }
    Archive& operator<<(uint64_t v) { return putLE(v, 8); }
    Archive& operator<<(int64_t v) { return putLE((uint64_t)v, 8); }
    Archive& operator<<(float v);
    Archive& operator<<(double v);

    Archive& operator>>(uint8_t& v)
    {
        v = (uint8_t)getLE(1);
        return *this;
    }
    Archive& operator>>(int8_t& v)
    {
        v = (int8_t)getLE(1);
        return *this;
    }
    Archive& operator>>(char& v)
    {
        v = (char)getLE(1);
        return *this;
    }
    Archive& operator>>(uint16_t& v)
    {
        v = (uint16_t)getLE(2);
        return *this;
    }
    Archive& operator>>(int16_t& v)
    {
        v = (int16_t)getLE(2);
        return *this;
    }
    Archive& operator>>(uint32_t& v)
    {
        v = (uint32_t)getLE(4);
        return *this;
    }
    Archive& operator>>(int32_t& v)
    {
        v = (int32_t)getLE(4);
        return *this;
    }
    Archive& operator>>(uint64_t& v)
    {
        v = getLE(8);
        return *this;
    }
    Archive& operator>>(int64_t& v)
    {
        v = (int64_t)getLE(8);
        return *this;
    }
    Archive& operator>>(float& v);
    Archive& operator>>(double& v);

    // The archive's string form: a length byte below 0xFF; else 0xFF and a 16-bit length below
    // 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length; then the bytes, no terminator.
    void writeString(std::string_view text);
    // False (and failed) when the length runs past the end of the file or above maxLength.
    bool readString(std::string& text, size_t maxLength = 1u << 24);

private:
    Archive& putLE(uint64_t v, int bytes);
    uint64_t getLE(int bytes);

    File* m_file;
    Mode m_mode;
    bool m_failed = false;
};

} // namespace platform
