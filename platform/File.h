// Files: a disk file and an in-memory file behind one interface, so that archives and image
// readers work the same over either. Paths go through resolvePath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

class File
{
public:
    enum OpenFlags : unsigned
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000, // create, truncating an existing file unless modeNoTruncate
        modeNoTruncate = 0x2000,
    };
    enum SeekFrom
    {
        begin = SEEK_SET,
        current = SEEK_CUR,
        end = SEEK_END,
    };

    File() = default;
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False when the file cannot be opened; errno tells why.
    virtual bool open(std::string_view path, unsigned flags);
    virtual void close();
    virtual bool isOpen() const { return m_file != nullptr; }

    // Returns the number of bytes read: fewer than asked at the end of the file or when the read
    // fails, which readFailed then tells apart.
    virtual size_t read(void* buffer, size_t count);
    // The last read stopped on an error, not at the end of the file (or the file is not open);
    // errno tells why.
    bool readFailed() const { return m_readFailed; }
    // False when not every byte could be written.
    virtual bool write(const void* buffer, size_t count);
    virtual bool flush();

    // Returns the new position, or -1.
    virtual int64_t seek(int64_t offset, SeekFrom from);
    virtual int64_t getPosition() const;
    virtual int64_t getLength() const;

    const std::string& getPath() const { return m_path; }

protected:
    bool m_readFailed = false;

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};

// A file held in memory: written bytes grow it, reads come from it.
class MemFile : public File
{
public:
    MemFile() = default;
    explicit MemFile(std::vector<uint8_t> bytes) : m_data(std::move(bytes)) {}

    bool open(std::string_view, unsigned) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    size_t read(void* buffer, size_t count) override;
    bool write(const void* buffer, size_t count) override;
    bool flush() override { return true; }
    int64_t seek(int64_t offset, SeekFrom from) override;
    int64_t getPosition() const override { return (int64_t)m_pos; }
    int64_t getLength() const override { return (int64_t)m_data.size(); }

    const std::vector<uint8_t>& data() const { return m_data; }
    std::vector<uint8_t>& data() { return m_data; }

private:
    std::vector<uint8_t> m_data;
    size_t m_pos = 0;
};

} // namespace platform
