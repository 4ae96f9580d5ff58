// Fuzz target: arbitrary bytes as the shortline company's record of the AI state stream, which
// comes back to every machine as an update, read at the current version and at one before the
// offer lists were kept. Nothing may crash, overrun or leak; the old version reads nothing; a
// record read whole at the current version must save and load again to the same bytes. Seed texts
// of the corpus (annotated hex) are decoded first.
#include "ai/ShortlineAI.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

std::vector<uint8_t> stateOf(CShortlineAI& ai)
{
    Packet packet;
    packet.setTyped(true);
    ai.SaveState(packet);
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    // Three companies, so the lists' offers find their slots and read on.
    static const bool companies = []
    {
        CPlayerArray& players = GetGame().GetPlayerArray();
        players.Initialize(kPlayerSlotCount, 16, 16);
        for (int i = 0; i < 3; ++i)
            players.AddNewPlayer();
        return true;
    }();
    (void)companies;
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    const uint32_t current = CVersionedArchive::GetCurrentVersion();
    const uint32_t versions[] = {current, CVersionedArchive::MakeVersion(0, 0, 5, 47)};
    for (uint32_t version : versions)
    {
        Packet packet(bytes.data(), (int)bytes.size());
        const int start = packet.getGetIndex();
        CShortlineAI ai(3);
        ai.LoadState(packet, version);
        if (version != current)
        {
            if (packet.getGetIndex() != start || ai.GetScript()->m_offerLists.getCount() != 0) std::abort();
            continue;
        }
        if (packet.hasError()) continue;
        const std::vector<uint8_t> saved = stateOf(ai);
        Packet copy(saved.data(), (int)saved.size());
        CShortlineAI back(3);
        back.LoadState(copy, current);
        if (copy.hasError() || stateOf(back) != saved) std::abort();
    }
    return 0;
}
