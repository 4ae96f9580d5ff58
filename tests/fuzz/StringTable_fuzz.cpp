// Fuzz target: arbitrary bytes loaded as strings.tbl, then every id looked up, and the same bytes
// read line by line as string-set lines. Nothing may crash, overrun or leak, and every lookup
// must give a text.
#include "lib/Logger.h"
#include "lib/StringTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

char s_path[] = "/tmp/velmarch_strings_fuzz_XXXXXX";

void removeInput()
{
    std::remove(s_path);
}

// One scratch file per process, made on the first run and removed at exit.
const char* inputPath()
{
    static const bool made = []
    {
        const int fd = mkstemp(s_path);
        if (fd < 0) return false;
        close(fd);
        std::atexit(removeInput);
        return true;
    }();
    return made ? s_path : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;

    const char* path = inputPath();
    if (!path) return 0;
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);

    H_CStringTable table;
    table.LoadStringTable(path);
    size_t total = 0;
    for (int id = -1; id <= SID_COUNT; ++id)
    {
        const char* any = table.GetString(id);
        const char* first = table.GetFirstString(id);
        if (!any || !first) std::abort();
        total += std::strlen(any) + std::strlen(first);
    }

    // Each call takes at least one byte of the file, so this ends.
    if (std::FILE* in = std::fopen(path, "rb"))
    {
        StringSet set;
        CRandomGenerator stream("UI");
        while (set.readFromFile(in) == 0)
        {
            for (int i = 0; i < set.getCount(); ++i)
                total += std::strlen(set.get(i));
            set.pick(stream);
            set.pickUnused(stream);
        }
        std::fclose(in);
    }
    return total == (size_t)-1; // keeps the reads from being optimised away
}
