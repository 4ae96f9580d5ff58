// The scenario packet reader's fuzz seeds are written from their builders, never by hand: the
// committed texts must be the built ones, decode to the built bytes, read back whole and write
// back byte for byte. With VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the seeds are written
// instead.
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioSeeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{

TEST(ScenarioSeeds, CommittedFuzzSeedsAreTheBuiltOnes)
{
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    const std::filesystem::path corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "ScenarioPacket";
    for (const scenario_seeds::Seed& seed : scenario_seeds::scenarioPacketSeeds())
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        const std::vector<uint8_t>& bytes = seed.text.bytes();
        EXPECT_EQ(tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size()), bytes);
        Packet packet(bytes.data(), (int)bytes.size());
        CScenario scenario;
        ASSERT_TRUE(scenario.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
        Packet again;
        scenario.write(again);
        EXPECT_EQ(std::vector<uint8_t>(again.getBytes(), again.getBytes() + again.getUsedSize()), bytes);

        const std::string path = (corpus / seed.fileName).string();
        if (write)
        {
            std::filesystem::create_directories(corpus);
            WriteWholeFile(path, text);
        }
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

} // namespace
