// The map loader's fuzz seeds are written from their builders, never edited by hand: this checks
// that the committed seed texts are the ones the builders make and that each loads whole beside
// the seeds' city file. With VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment it writes them instead.
#include "tests/world/CityFixture.h"
#include "tests/world/MapArchiveSeeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace city_test;

namespace
{

std::filesystem::path corpusDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "MapArchive";
}

class MapArchiveSeeds : public CityGame
{
};

TEST_F(MapArchiveSeeds, CommittedSeedsAreTheBuiltOnesAndLoad)
{
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    const std::string cityPath = dir.file("seed.pmp");
    WriteWholeFile(cityPath, mapload_seeds::seedCityText());
    for (const tilegrid_test::Seed& seed : mapload_seeds::mapArchiveSeeds())
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        const std::vector<uint8_t>& bytes = seed.text.bytes();
        EXPECT_EQ(tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size()), bytes);

        const std::string mapPath = dir.file("seed.gmp");
        WriteWholeFile(mapPath, std::string(bytes.begin(), bytes.end()));
        log->clear();
        EXPECT_EQ(GetGame().LoadMap(mapPath.c_str(), cityPath.c_str(), true), 0);
        EXPECT_EQ(cities().GetCount(), 2);
        EXPECT_FALSE(log->contains("Failed to verify"));

        const std::string path = (corpusDir() / seed.fileName).string();
        if (write)
            WriteWholeFile(path, text);
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
    drainQueues();
}

} // namespace
