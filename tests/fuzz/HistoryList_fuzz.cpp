// Fuzz target: arbitrary bytes as a scenario's history file, read into the history list and walked
// month by month as the clock walks it. Nothing may crash, overrun or leak, and every entry the
// reader keeps must carry a month and a year inside the reader's own bounds.
#include "engine/HistoryList.h"
#include "lib/Logger.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    static TempDir dir;
    static const std::string path = dir.file("history.txt");

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    CHistoryList list;
    list.ReadFromFile(path.c_str(), true);
    for (int i = 0; i < list.getUsedSize(); ++i)
    {
        CHistoryEntry* e = list.GetEntry(i);
        if (!e) continue;
        if (e->GetMonth() < 1 || e->GetMonth() > 12 || e->GetYear() < kHistoryFirstYear ||
            e->GetYear() > kHistoryLastYear)
            std::abort();
    }
    // The clock's walk: every month from the first year to the last, each item reported once.
    int reported = 0;
    for (int year = kHistoryFirstYear; year <= kHistoryLastYear; ++year)
        for (int month = 1; month <= 12; ++month)
            while (list.GetEntryFor(month, year))
                if (++reported > list.getUsedSize()) std::abort();
    return 0;
}
