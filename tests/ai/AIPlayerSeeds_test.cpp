// The AI player's fuzz seeds are written from their builders, never by hand: the committed texts
// must be the built ones, and each must read as its reader takes it. With
// VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the seeds are written instead.
#include "tests/ai/AIPlayerSeeds.h"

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
