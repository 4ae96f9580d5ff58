/*
 * Writes text to stderr only when a debugger traces the process. The first call decides this from
 * the TracerPid line of /proc/self/status, where 0 means no tracer, and that answer holds until
 * exit.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace platform
{

static bool tracerAttached()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), f))
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            long pid = 0;
            std::sscanf(line + 10, "%ld", &pid);
            attached = pid != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void debugOutput(const char* text)
{
    static const bool attached = tracerAttached();
    if (attached && text) std::fputs(text, stderr);
}

} // namespace platform
