// Fuzz target: arbitrary bytes as a shortline offer and as an offer list, both of which arrive in
// requests from other machines. Nothing may crash, overrun or leak; a list that reads without error
// must write back and read again to the same bytes. Seed texts of the corpus (annotated hex) are
// decoded first.
#include "companies/PlayerArray.h"
#include "companies/ShortlineOffer.h"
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
    const uint32_t versions[] = {current, CVersionedArchive::MakeVersion(0, 0, 5, 37)};
    uint64_t total = 0;
    for (uint32_t version : versions)
    {
        Packet one(bytes.data(), (int)bytes.size());
        CShortlineOffer offer(one, version);
        total += (uint64_t)offer.GetOfferAmount() + offer.GetEffectiveOdds() + offer.Validate();

        Packet packet(bytes.data(), (int)bytes.size());
        CShortlineOfferList list(packet, version);
        total += (uint64_t)list.GetOfferCount() + list.GetHighestOfferAmount();
        if (packet.hasError()) continue;
        Packet again;
        list.Write(again);
        Packet copy(again.getBytes(), again.getUsedSize());
        CShortlineOfferList back(copy, current);
        if (copy.hasError()) std::abort();
        Packet twice;
        back.Write(twice);
        if (bytesOf(twice) != bytesOf(again)) std::abort();
    }
    return total == (uint64_t)-1;
}
