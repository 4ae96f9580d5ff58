// Fuzz target: arbitrary bytes as an AI player's status record, which reaches a client's status
// screen as an action from the host. The player's reader makes the moves and projects through
// their factories; nothing may crash, overrun or leak, a refused record leaves the player empty,
// and a record read whole must write back and read again to the same bytes. Seed texts of the
// corpus (annotated hex) are decoded first. The game holds the awards that the award projects' seeds
// name.
#include "ai/AIPlayer.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/ai/AwardSeedScenario.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> statusOf(CAIPlayer& ai, bool typed)
{
    Packet packet;
    packet.setTyped(typed);
    ai.write(packet);
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

// The game holds the awards that the award projects' seeds name, as a client's game would.
bool readAwardScenario()
{
    TempDir dir;
    const std::string path = dir.file("awards.scn");
    WriteWholeFile(path, aiplayer_seeds::kAwardSeedScenario);
    return GetGame().GetScenario()->ReadFromIni(path.c_str()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    static const bool awards = readAwardScenario();
    if (!awards) std::abort();
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    const uint32_t current = CVersionedArchive::GetCurrentVersion();
    const uint32_t versions[] = {current, CVersionedArchive::MakeVersion(1, 0, 0, 22)};
    for (uint32_t version : versions)
    {
        Packet packet(bytes.data(), (int)bytes.size());
        CAIPlayer ai(0);
        ai.read(packet, version);
        if (!ai.IsDisplayCopy())
        {
            // Refused: nothing of the record stays.
            if (ai.m_Projects.getUsedSize() != 0 || ai.m_AllMoves.getCount() != 0 || ai.m_pCurrentMove)
                std::abort();
            continue;
        }
        const std::vector<uint8_t> again = statusOf(ai, packet.isTyped());
        Packet copy(again.data(), (int)again.size());
        CAIPlayer back(0);
        back.read(copy, current);
        if (!back.IsDisplayCopy() || copy.hasError()) std::abort();
        if (statusOf(back, copy.isTyped()) != again) std::abort();
    }
    return 0;
}
