// Path resolution: backslashes and case-insensitive components.
#include "platform/Path.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform
{

std::string toSlashes(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

static bool exists(const std::string& p)
{
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as existing.
    return ::lstat(p.c_str(), &st) == 0;
}

static std::string matchInDirectory(const std::string& dir, const std::string& name)
{
    std::error_code ec;
    // An empty name means the current directory. With the error code, a directory that cannot be
    // opened gives no match instead of an exception.
    std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec);
    if (ec) return {};
    for (const auto& entry : it)
    {
        std::string candidate = entry.path().filename().string();
        // The spelling on disk is returned; if several entries differ only in case, the first one
        // listed wins.
        if (::strcasecmp(candidate.c_str(), name.c_str()) == 0) return candidate;
    }
    return {};
}

// Rebuilds the path from left to right, each lookup using the directory already corrected. If only
// data/maps exists, "Data\MAPS\New.bin" becomes "data/maps/New.bin".
std::string resolvePath(std::string_view path)
{
    std::string p = toSlashes(path);
    if (p.empty() || exists(p)) return p;

    std::string out;
    size_t pos = 0;
    if (p[0] == '/')
    {
        out = "/";
        pos = 1;
    }
    bool lost = false; // once a component is missing, nothing below it can be looked up
    while (pos <= p.size())
    {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        std::string comp = p.substr(pos, slash - pos);
        pos = slash + 1;
        // Doubled and trailing slashes give empty components, which are dropped: "a//b" is rebuilt
        // as "a/b".
        if (comp.empty()) continue;
        std::string dir = out;
        std::string candidate = (out.empty() || out.back() == '/') ? out + comp : out + "/" + comp;
        // A directory listing leaves out "." and "..", so these are kept without a search.
        if (!lost && !exists(candidate) && comp != "." && comp != "..")
        {
            std::string found = matchInDirectory(dir, comp);
            if (!found.empty())
                candidate = (out.empty() || out.back() == '/') ? out + found : out + "/" + found;
            else
                lost = true;
        }
        out = candidate;
    }
    // The loop dropped a trailing slash, so it is put back.
    if (!p.empty() && p.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

bool fileExists(std::string_view path)
{
    struct stat st;
    // stat follows links, so a link is judged by its target.
    return ::stat(resolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(std::string_view path)
{
    struct stat st;
    return ::stat(resolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createDirectory(std::string_view path)
{
    std::string p = resolvePath(path);
    if (::mkdir(p.c_str(), 0777) == 0) return true;
    // mkdir also fails when the directory is already there, which counts as success.
    return directoryExists(p);
}

std::string executableDirectory()
{
    char buf[4096];
    // readlink writes no terminator; one byte is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string s(buf);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : s.substr(0, slash));
}

} // namespace platform
