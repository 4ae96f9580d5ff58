/*
 * Serves the same byte calls from two stores: a C stdio stream, or a byte vector with its own
 * position. On disk, open resolves the path and sets the stream the other calls work on; while
 * there is none, they return their failure values. Both reads refresh the flag that tells an error
 * from the end of the data.
 */
#include "platform/File.h"

#include "platform/Path.h"

#include <cstring>

namespace platform
{

File::~File()
{
    File::close();
}

bool File::open(std::string_view path, unsigned flags)
{
    close();
    m_readFailed = false;
    m_path = resolvePath(path);
    const char* mode = "rb";
    if (flags & (modeWrite | modeReadWrite))
    {
        bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate);
        if (truncate)
            mode = (flags & modeReadWrite) ? "w+b" : "wb";
        else
        {
            // This mode neither creates nor empties, so without modeCreate a missing file makes
            // the open fail.
            mode = "r+b";
            if (flags & modeCreate)
            {
                // Create without truncating: open for update, creating it first when missing.
                std::FILE* probe = std::fopen(m_path.c_str(), "ab");
                if (probe) std::fclose(probe);
            }
        }
    }
    m_file = std::fopen(m_path.c_str(), mode);
    return m_file != nullptr;
}

void File::close()
{
    if (m_file)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

size_t File::read(void* buffer, size_t count)
{
    m_readFailed = !m_file;
    if (!m_file || count == 0) return 0;
    // The stream's end and error marks are sticky; cleared here, ferror below speaks for this read
    // alone.
    std::clearerr(m_file);
    size_t n = std::fread(buffer, 1, count, m_file);
    m_readFailed = std::ferror(m_file) != 0;
    return n;
}

bool File::write(const void* buffer, size_t count)
{
    if (!m_file) return false;
    return count == 0 || std::fwrite(buffer, 1, count, m_file) == count;
}

bool File::flush()
{
    return m_file && std::fflush(m_file) == 0;
}

int64_t File::seek(int64_t offset, SeekFrom from)
{
    if (!m_file || std::fseek(m_file, (long)offset, from) != 0) return -1;
    return getPosition();
}

int64_t File::getPosition() const
{
    return m_file ? (int64_t)std::ftell(m_file) : -1;
}

int64_t File::getLength() const
{
    if (!m_file) return -1;
    // The length is found by moving to the end, so the caller's position is kept and put back.
    long here = std::ftell(m_file);
    if (std::fseek(m_file, 0, SEEK_END) != 0) return -1;
    long len = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return len;
}

size_t MemFile::read(void* buffer, size_t count)
{
    m_readFailed = false;
    // A seek may leave the position past the end; testing first keeps the unsigned subtraction
    // from wrapping. With 10 bytes, position 8 and count 5, 2 are read.
    size_t n = m_pos < m_data.size() ? std::min(count, m_data.size() - m_pos) : 0;
    if (n) std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

bool MemFile::write(const void* buffer, size_t count)
{
    // Writing past the end fills the gap with zeros: size 4, position 6, count 2 gives size 8.
    if (m_pos + count > m_data.size()) m_data.resize(m_pos + count);
    if (count) std::memcpy(m_data.data() + m_pos, buffer, count);
    m_pos += count;
    return true;
}

int64_t MemFile::seek(int64_t offset, SeekFrom from)
{
    int64_t base = from == begin ? 0 : from == current ? (int64_t)m_pos : (int64_t)m_data.size();
    int64_t target = base + offset;
    if (target < 0) return -1;
    m_pos = (size_t)target;
    return target;
}

} // namespace platform
