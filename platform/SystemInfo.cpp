// Login name and available memory from the Linux system interfaces.
#include "platform/SystemInfo.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform
{

namespace
{

bool fromPasswordDatabase(std::string& name)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, so a missing size, or one above 1 MiB, is
    // replaced by 16384 bytes.
    if (size <= 0 || size > (1 << 20)) size = 16384;
    std::vector<char> buffer((size_t)size);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A user without an entry gives a return of 0 with found left null, so both are tested. The
    // strings of entry lie in buffer, which is why the name is copied out before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    if (!found->pw_name || !found->pw_name[0]) return false;
    name = found->pw_name;
    return true;
}

bool fromEnvironment(const char* variable, std::string& name)
{
    const char* value = std::getenv(variable);
    if (!value || !value[0]) return false;
    name = value;
    return true;
}

// The MemAvailable figure in bytes, or 0 when the file has none.
uint64_t fromMeminfo()
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return 0;
    char line[256];
    uint64_t bytes = 0;
    while (std::fgets(line, sizeof line, file))
    {
        if (std::strncmp(line, "MemAvailable:", 13) != 0) continue;
        char* end = nullptr;
        unsigned long long kb = std::strtoull(line + 13, &end, 10);
        // When end has not moved there were no digits, and bytes stays 0 so that the caller turns
        // to sysinfo. The figure is in units of 1024 bytes: 2048 gives 2097152.
        if (end != line + 13) bytes = (uint64_t)kb * 1024u;
        break;
    }
    std::fclose(file);
    return bytes;
}

} // namespace

bool getLoginName(std::string& name, size_t maxChars)
{
    name.clear();
    std::string found;
    if (!fromPasswordDatabase(found) && !fromEnvironment("USER", found) && !fromEnvironment("LOGNAME", found))
        return false;
    if (found.size() > maxChars) found.resize(maxChars);
    name = found;
    // A maxChars of 0 cuts the name to nothing, which counts as no name.
    return !name.empty();
}

uint64_t getAvailablePhysicalMemory()
{
    uint64_t bytes = fromMeminfo();
    if (bytes != 0) return bytes;
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    // sysinfo counts memory in blocks of mem_unit bytes; a unit of 0 is read as single bytes.
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    return ((uint64_t)info.freeram + (uint64_t)info.bufferram) * unit;
}

} // namespace platform
