// A ledger's every stored value as one list, for tests that compare the books of two games.
#pragma once

#include "companies/Ledger.h"

#include <cstdint>
#include <vector>

// Period by period from the newest, each period's categories in order; a missing value as the
// ledger marks it.
inline std::vector<int64_t> LedgerValues(const CLedger& ledger)
{
    std::vector<int64_t> out;
    for (int period = 0; period < ledger.GetPeriodCount(); ++period)
        for (int category = 0; category < ledger.GetCategoryCount(); ++category)
            out.push_back(ledger.GetValueOrMissing(-period, category));
    return out;
}
