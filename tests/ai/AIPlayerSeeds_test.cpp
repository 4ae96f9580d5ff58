// The AI player's fuzz seeds are written from their builders, never by hand: the committed texts
// must be the built ones, and each must read as its reader takes it. With
// VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the seeds are written instead.
#include "tests/ai/AIPlayerSeeds.h"

#include "ai/PJTrackFill.h"
#include "ai/PJTranscon.h"
#include "ai/PJTransconPrevent.h"
#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace aiplayer_seeds;

namespace
{

std::filesystem::path corpusDir(const char* target)
{
    return std::filesystem::path(VELMARCH_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / target;
}

std::vector<uint8_t> decoded(const Seed& seed)
{
    const std::string& text = seed.text.text();
    return tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size());
}

void checkCommitted(const char* target, const std::vector<Seed>& seeds)
{
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) std::filesystem::create_directories(corpusDir(target));
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.fileName);
        const std::string path = (corpusDir(target) / seed.fileName).string();
        if (write)
            WriteWholeFile(path, seed.text.text());
        else
            EXPECT_EQ(ReadWholeFile(path), seed.text.text())
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

TEST(AIPlayerSeeds, CommittedStatusSeedsAreTheBuiltOnesAndTheReaderTakesThem)
{
    ScopedCaptureLogger log;
    // The award projects' records name the awards of this scenario.
    ScopedGameScenario awards(kAwardSeedScenario);
    const std::vector<Seed> seeds = statusSeeds();
    checkCommitted("AIStatusRecord", seeds);
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.fileName);
        const std::vector<uint8_t> bytes = decoded(seed);
        Packet packet(bytes.data(), (int)bytes.size());
        CAIPlayer ai(0);
        ai.read(packet, CVersionedArchive::GetCurrentVersion());
        // The tests' own kinds are no kinds of the factories, so a record that holds them is refused
        // whole.
        const bool holdsKinds = seed.fileName == "busy.hex";
        EXPECT_EQ(ai.IsDisplayCopy(), !holdsKinds);
        if (ai.IsDisplayCopy())
        {
            EXPECT_EQ(statusRecord(ai), bytes);
        }
        if (seed.fileName == "awards.hex")
        {
            // Each award project comes back with the award and route the scenario holds.
            ASSERT_EQ(ai.m_Projects.getUsedSize(), 3);
            auto* racing = dynamic_cast<PJTranscon*>(static_cast<CAIProject*>(ai.m_Projects.get(0)));
            auto* filling = dynamic_cast<PJTrackFill*>(static_cast<CAIProject*>(ai.m_Projects.get(1)));
            auto* slowing = dynamic_cast<PJTransconPrevent*>(static_cast<CAIProject*>(ai.m_Projects.get(2)));
            ASSERT_TRUE(racing && filling && slowing);
            EXPECT_EQ(racing->m_iAward, 0);
            EXPECT_EQ(racing->m_iRoute, 1);
            EXPECT_EQ(racing->GetMoveCount(), 1);
            EXPECT_STREQ(filling->getName(), "TF: Coast");
            EXPECT_EQ(slowing->m_iAward, 0);
            EXPECT_EQ(slowing->m_iRoute, 0);
        }
    }
}

TEST(AIPlayerSeeds, CommittedStateSeedsAreTheBuiltOnesAndLoadAtTheirVersions)
{
    ScopedCaptureLogger log;
    const std::vector<Seed> seeds = stateSeeds();
    checkCommitted("AIPlayerState", seeds);
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.fileName);
        const std::vector<uint8_t> bytes = decoded(seed);
        Packet packet(bytes.data(), (int)bytes.size());
        CAIPlayer ai(0);
        const bool old = seed.fileName == "old.hex";
        ai.LoadState(packet, old ? CVersionedArchive::MakeVersion(1, 0, 0, 22)
                                 : CVersionedArchive::GetCurrentVersion());
        EXPECT_FALSE(packet.hasError());
        EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
        EXPECT_EQ(ai.m_cAttitude[1], old ? -20 : -40);
    }
}

} // namespace
