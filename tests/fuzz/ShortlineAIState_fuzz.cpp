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
#include "tests/fuzz/FuzzPackets.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    static const bool companies = (addCompanies(3), true);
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
        const std::vector<uint8_t> saved = savedStateOf(ai);
        Packet copy(saved.data(), (int)saved.size());
        CShortlineAI back(3);
        back.LoadState(copy, current);
        if (copy.hasError() || savedStateOf(back) != saved) std::abort();
    }
    return 0;
}
