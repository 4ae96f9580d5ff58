// Saved ledger records written field by field from their layout (little-endian: categories,
// period kind, period count, has rows, then the ring index and the rows when there are rows, then
// the marker), for the ledger's tests and as the fuzz seeds of its reader. The seeds are kept in
// the corpus as annotated hex text like the map's seeds; Ledger_test checks that the committed
// ones are the ones built here and that the ledger reads and writes them unchanged.
#pragma once

#include "companies/Ledger.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ledger_seeds
{

using tilegrid_test::Bytes;
using tilegrid_test::Seed;
using tilegrid_test::SeedText;

struct SavedLedger
{
    int categories = 0;
    int periodKind = LEDGER_MONTH;
    int periodCount = 0;
    int hasRows = 1;
    int ringIndex = 0;
    // One entry per row: the start time, then the values.
    std::vector<std::vector<int32_t>> rows;
    uint32_t marker = kLedgerMarker;
};

inline std::vector<uint8_t> headerBytes(const SavedLedger& s)
{
    Bytes b;
    b.u16((uint16_t)s.categories).u16((uint16_t)s.periodKind).u16((uint16_t)s.periodCount);
    b.u16((uint16_t)s.hasRows);
    if (s.hasRows) b.u16((uint16_t)s.ringIndex);
    return b.b;
}

inline std::vector<uint8_t> rowBytes(const std::vector<int32_t>& row)
{
    Bytes b;
    for (int32_t w : row)
        b.u32((uint32_t)w);
    return b.b;
}

inline std::vector<uint8_t> recordBytes(const SavedLedger& s)
{
    Bytes b;
    b.raw(headerBytes(s));
    for (const auto& row : s.rows)
        b.raw(rowBytes(row));
    b.u32(s.marker);
    return b.b;
}

inline SeedText seedText(const std::string& title, const SavedLedger& s)
{
    SeedText text(title);
    text.part(s.hasRows ? "categories, period kind, period count, has rows, ring index"
                        : "categories, period kind, period count, has rows",
              headerBytes(s));
    for (size_t i = 0; i < s.rows.size(); ++i)
        text.part("row " + std::to_string(i) + ": start, values", rowBytes(s.rows[i]));
    text.part("marker", Bytes().u32(s.marker).b);
    return text;
}

// Rows of count periods of the kind, the newest at ring, starting at newestStart; values[i] are
// row i's values (missing ones 0), and rows older than `filled` periods are empty.
inline std::vector<std::vector<int32_t>> ringRows(int categories, int periodKind, int count, int ring,
                                                  int32_t newestStart, int filled,
                                                  const std::vector<std::vector<int32_t>>& values = {})
{
    const int32_t length = CLedger::GetPeriodLengthOfKind(periodKind);
    std::vector<std::vector<int32_t>> rows((size_t)count, std::vector<int32_t>((size_t)categories + 1, 0));
    for (int i = 0; i < count; ++i)
    {
        const int back = (ring - i + count) % count;
        rows[(size_t)i][0] = back < filled ? newestStart - back * length : -1;
        if ((size_t)i < values.size())
            for (size_t c = 0; c < values[(size_t)i].size() && (int)c < categories; ++c)
                rows[(size_t)i][c + 1] = values[(size_t)i][c];
    }
    return rows;
}

inline std::vector<Seed> ledgerSeeds()
{
    std::vector<Seed> seeds;

    SavedLedger monthly;
    monthly.categories = 3;
    monthly.periodKind = LEDGER_MONTH;
    monthly.periodCount = 4;
    monthly.ringIndex = 2;
    monthly.rows = ringRows(3, LEDGER_MONTH, 4, 2, 86520, 3, {{7, 0, -3}, {12, 5, 1}, {40, 9, 2}, {}});
    seeds.push_back({"monthly.hex",
                     seedText("a monthly ledger of three categories, three of four months kept", monthly)});

    SavedLedger weekly;
    weekly.categories = 2;
    weekly.periodKind = LEDGER_WEEK;
    weekly.periodCount = 5;
    weekly.ringIndex = 0;
    weekly.rows = ringRows(2, LEDGER_WEEK, 5, 0, 43230, 5, {{100, 90}, {5, 0}, {60, 70}, {1, 2}, {30, 31}});
    seeds.push_back({"weekly.hex", seedText("a weekly cash-flow ledger, its ring wrapped", weekly)});

    SavedLedger yearly;
    yearly.categories = 2;
    yearly.periodKind = LEDGER_YEAR;
    yearly.periodCount = 200;
    yearly.hasRows = 0;
    seeds.push_back({"norows.hex", seedText("a yearly ledger saved without rows", yearly)});

    SavedLedger wide;
    wide.categories = 9;
    wide.periodKind = LEDGER_QUARTER;
    wide.periodCount = 2;
    wide.ringIndex = 1;
    wide.rows = ringRows(9, LEDGER_QUARTER, 2, 1, 43200, 2,
                         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, -2, -3, -4, -5, -6, -7, -8, -9}});
    seeds.push_back(
        {"wide.hex", seedText("a quarterly ledger of nine categories, more than the reader's", wide)});

    return seeds;
}

} // namespace ledger_seeds
