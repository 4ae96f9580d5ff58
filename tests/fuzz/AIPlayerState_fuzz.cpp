// Fuzz target: arbitrary bytes as an AI player's record of the AI state stream, which comes back
// to every machine as an update, read at the current version and at one before the rival times
// were kept. Nothing may crash, overrun or leak; the projects hear AfterLoad exactly when the
// record was taken; a record read whole at the current version must save and load again to the
// same bytes. Seed texts of the corpus (annotated hex) are decoded first.
#include "ai/AIPlayer.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/fuzz/FuzzPackets.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    const uint32_t current = CVersionedArchive::GetCurrentVersion();
    const uint32_t versions[] = {current, CVersionedArchive::MakeVersion(1, 0, 0, 22)};
    for (uint32_t version : versions)
    {
        Packet packet(bytes.data(), (int)bytes.size());
        CAIPlayer ai(0);
        CTestAIProject* project = new CTestAIProject;
        ai.m_Projects.add(project);
        ai.LoadState(packet, version);
        if (project->m_iAfterLoadCalls != (packet.hasError() ? 0 : 1)) std::abort();
        if (version != current || packet.hasError()) continue;
        const std::vector<uint8_t> saved = savedStateOf(ai);
        Packet copy(saved.data(), (int)saved.size());
        CAIPlayer back(0);
        back.LoadState(copy, current);
        if (copy.hasError() || savedStateOf(back) != saved) std::abort();
    }
    return 0;
}
