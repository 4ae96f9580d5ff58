// Private-profile files as line lists. Each call reads the file afresh (the files are small and
// read at start-up and on saves), finds the first section of the name and the first key of the
// name in it, and for a write changes that one line and writes the whole file to a temporary file
// in the same folder that then replaces the old one.
#include "platform/Profile.h"

#include "platform/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform
{

namespace
{

// A settings file larger than this is not one: it is treated as unreadable.
constexpr size_t kMaxProfileBytes = 16u << 20;

// Writers of the same file in this process must not lose each other's keys.
std::mutex s_writeLock;

bool isBlank(char c)
{
    // ^Z is the DOS end-of-file mark that old files carry.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1a;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

enum class LineKind
{
    Blank,
    Comment,
    Section,
    Key,   // has an '='
    Other, // text without '=': kept, never matched
};

struct Line
{
    size_t begin = 0; // offset of the line in the file text
    size_t end = 0;   // end of its content, before the line break
    size_t next = 0;  // start of the next line (after the break)
    LineKind kind = LineKind::Blank;
    std::string_view name;  // section or key name
    std::string_view value; // key value, trimmed
    size_t valueStart = 0;  // offset in the file text where the value's part of the line begins
};

void classify(const std::string& text, Line& line)
{
    std::string_view content(text.data() + line.begin, line.end - line.begin);
    std::string_view t = trim(content);
    if (t.empty())
    {
        line.kind = LineKind::Blank;
        return;
    }
    if (t.front() == ';')
    {
        line.kind = LineKind::Comment;
        return;
    }
    if (t.front() == '[')
    {
        size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > 0)
        {
            line.kind = LineKind::Section;
            // Trimmed like the names asked for, or "[ UI ]" could never be found.
            line.name = trim(t.substr(1, close - 1));
            return;
        }
        // A '[' without ']' is an ordinary line.
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
    {
        line.kind = LineKind::Other;
        line.name = t;
        return;
    }
    line.kind = LineKind::Key;
    line.name = trim(t.substr(0, eq));
    std::string_view rest = t.substr(eq + 1);
    size_t lead = 0;
    while (lead < rest.size() && isBlank(rest[lead]))
        ++lead;
    line.value = trim(rest);
    // Where the value begins in the file, so a rewrite keeps the "Key = " spelling before it.
    line.valueStart = (size_t)(rest.data() - text.data()) + lead;
}

std::vector<Line> splitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size())
    {
        Line line;
        line.begin = pos;
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
        {
            line.end = line.next = text.size();
        }
        else
        {
            line.end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
            line.next = nl + 1;
        }
        classify(text, line);
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// The line break the file already uses; a new file gets the one the game's files have.
std::string lineBreakOf(const std::string& text)
{
    size_t nl = text.find('\n');
    if (nl == std::string::npos) return "\r\n";
    return (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

// The first section of the name: [first, last) are its header and the lines that follow it up to
// the next header. False when there is none.
bool findSection(const std::vector<Line>& lines, std::string_view name, size_t& first, size_t& last)
{
    if (name.empty()) return false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].kind != LineKind::Section || lines[i].name.empty()) continue;
        if (!equalNoCase(lines[i].name, name)) continue;
        first = i;
        last = i + 1;
        while (last < lines.size() && lines[last].kind != LineKind::Section)
            ++last;
        return true;
    }
    return false;
}

// The index of the first key line of the name in [first, last), or -1.
long findKey(const std::vector<Line>& lines, size_t first, size_t last, std::string_view key)
{
    if (key.empty()) return -1;
    for (size_t i = first; i < last; ++i)
        if (lines[i].kind == LineKind::Key && equalNoCase(lines[i].name, key)) return (long)i;
    return -1;
}

enum class ReadResult
{
    Ok,
    Missing,
    Failed,
};

ReadResult readProfileFile(const std::string& path, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kMaxProfileBytes)
    {
        ::close(fd);
        return ReadResult::Failed;
    }
    out.resize((size_t)st.st_size);
    size_t got = 0;
    while (got < out.size())
    {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    ::close(fd);
    out.resize(got); // a file that shrank while we read it
    return ReadResult::Ok;
}

// Reads the key's value as stored (trimmed). False when the file, section or key is missing.
bool lookUp(const char* section, const char* key, const char* path, std::string& value)
{
    if (!section || !key || !path) return false;
    std::string text;
    if (readProfileFile(resolvePath(path), text) != ReadResult::Ok) return false;
    std::vector<Line> lines = splitLines(text);
    size_t first = 0, last = 0;
    if (!findSection(lines, trim(section), first, last)) return false;
    long at = findKey(lines, first + 1, last, trim(key));
    if (at < 0) return false;
    value.assign(lines[(size_t)at].value);
    return true;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Writes the bytes to a new file beside the target and renames it over the target, so readers
// see the old file or the new one and never a part of either.
bool replaceFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::path target(path);
    if (std::filesystem::is_symlink(target, ec))
    {
        // Replace the file the link names, not the link.
        std::filesystem::path real = std::filesystem::canonical(target, ec);
        if (!ec) target = real;
    }
    std::string dir = target.parent_path().string();
    if (dir.empty()) dir = ".";
    std::string base = target.filename().string();

    struct stat old;
    bool existed = ::stat(target.c_str(), &old) == 0;

    static std::atomic<unsigned> s_counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = dir + "/." + base + ".tmp" + std::to_string((long)::getpid()) + "_" +
               std::to_string(s_counter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = writeAll(fd, bytes);
    if (ok && existed) ::fchmod(fd, old.st_mode & 07777);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd); // the rename itself survives a power cut
        ::close(dirFd);
    }
    return true;
}

// A name that would not be found again once written (an empty one, a key with an '=' or one
// that starts a comment or a header) is refused rather than written into the file.
bool readsBack(LineKind kind, const std::string& lineText, std::string_view name)
{
    Line line;
    line.end = line.next = lineText.size();
    classify(lineText, line);
    return line.kind == kind && !line.name.empty() && line.name == name;
}

bool hasLineBreak(const char* s)
{
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

} // namespace

int getPrivateProfileInt(const char* section, const char* key, int def, const char* path)
{
    std::string value = getPrivateProfileString(section, key, "", path);
    if (value.empty()) return def;

    const char* p = value.c_str();
    while (*p && (unsigned char)*p <= ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    uint32_t result = 0; // unsigned, so that long digit runs wrap instead of overflowing
    while (*p >= '0' && *p <= '9')
    {
        result = result * 10u + (uint32_t)(*p - '0');
        ++p;
    }
    if (negative) result = 0u - result;
    return (int)result;
}

std::string getPrivateProfileString(const char* section, const char* key, const char* def, const char* path)
{
    std::string value;
    if (lookUp(section, key, path, value))
    {
        value.resize(std::strlen(value.c_str())); // a stored NUL ends the text, as in a C buffer
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    std::string fallback = def ? def : "";
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.pop_back();
    return fallback;
}

bool ProfileWriter::writeString(const char* section, const char* key, const char* value)
{
    if (!section || !m_hasPath) return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    std::string_view sectionName = trim(section);
    std::string_view keyName = key ? trim(key) : std::string_view();
    if (!readsBack(LineKind::Section, "[" + std::string(sectionName) + "]", sectionName)) return false;
    if (key && !readsBack(LineKind::Key, std::string(keyName) + "=", keyName)) return false;
    std::string_view newValue = value ? std::string_view(value) : std::string_view();
    while (!newValue.empty() && isBlank(newValue.front()))
        newValue.remove_prefix(1);
    m_edits.push_back({std::string(sectionName), key != nullptr, std::string(keyName), value != nullptr,
                       std::string(newValue)});
    return true;
}

// One write applied to the file's text; the text stays as it is when nothing changes.
void ProfileWriter::apply(std::string& text, const Edit& edit)
{
    std::vector<Line> lines = splitLines(text);
    const std::string lineBreak = lineBreakOf(text);
    size_t first = 0, last = 0;
    bool haveSection = findSection(lines, edit.section, first, last);

    if (!edit.hasKey)
    {
        if (!haveSection) return;
        std::string out = text.substr(0, lines[first].begin);
        if (last < lines.size()) out += text.substr(lines[last].begin);
        text = std::move(out);
        return;
    }

    long at = haveSection ? findKey(lines, first + 1, last, edit.key) : -1;
    if (!edit.hasValue)
    {
        if (at < 0) return;
        const Line& line = lines[(size_t)at];
        text = text.substr(0, line.begin) + text.substr(line.next);
        return;
    }

    std::string entry = edit.key + "=" + edit.value;
    std::string out;
    if (at >= 0)
    {
        const Line& line = lines[(size_t)at];
        if (line.value == edit.value) return;
        out = text.substr(0, line.valueStart) + edit.value + text.substr(line.end);
    }
    else if (haveSection)
    {
        // After the section's last non-blank line, so blank lines before the next section stay.
        size_t after = first;
        for (size_t i = first + 1; i < last; ++i)
            if (lines[i].kind != LineKind::Blank) after = i;
        const Line& line = lines[after];
        out = text.substr(0, line.next);
        if (line.next == line.end) out += lineBreak; // the file's last line had no break
        out += entry + lineBreak;
        out += text.substr(line.next);
    }
    else
    {
        out = text;
        if (!out.empty() && out.back() != '\n') out += lineBreak;
        if (!lines.empty() && lines.back().kind != LineKind::Blank) out += lineBreak;
        out += "[" + edit.section + "]" + lineBreak + entry + lineBreak;
    }
    text = std::move(out);
}

bool ProfileWriter::commit()
{
    std::vector<Edit> edits;
    edits.swap(m_edits);
    if (!m_hasPath) return false;
    if (edits.empty()) return true;

    std::lock_guard<std::mutex> hold(s_writeLock);
    std::string file = resolvePath(m_path);
    std::string text;
    if (readProfileFile(file, text) == ReadResult::Failed)
        return false; // never replace a file we could not read
    std::string out = text;
    for (const Edit& edit : edits)
        apply(out, edit);
    if (out == text) return true; // nothing changes: the file is left alone (or not made)
    return replaceFile(file, out);
}

bool writePrivateProfileString(const char* section, const char* key, const char* value, const char* path)
{
    ProfileWriter writer(path);
    return writer.writeString(section, key, value) && writer.commit();
}

} // namespace platform
