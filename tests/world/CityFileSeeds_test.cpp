// The city file reader's fuzz seeds are plain city files: each must read to its end without a
// refusal, so that the mutations start from files that reach every section of the reader.
#include "tests/world/CityFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace city_test;

namespace
{

class CityFileSeeds : public CityGame
{
};

TEST_F(CityFileSeeds, EachSeedReadsWhole)
{
    loadGrid(16, 12);
    const auto corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "CityFile";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        SCOPED_TRACE(entry.path().filename().string());
        log->clear();
        readCities(ReadWholeFile(entry.path().string()));
        EXPECT_GT(cities().GetCount(), 2);
        EXPECT_FALSE(log->contains("OOPS")) << (errorLines().empty() ? "" : errorLines()[0]);
        EXPECT_TRUE(log->contains("Verifying City Array"));
        ++seeds;
    }
    EXPECT_GE(seeds, 4);
}

} // namespace
