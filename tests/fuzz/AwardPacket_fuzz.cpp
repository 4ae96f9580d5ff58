// Fuzz target: arbitrary bytes as a track-build award's packet form and as an award result record,
// both of which arrive from the host. Nothing may crash, overrun or leak; whatever reads whole
// must write back and read again to the same bytes. Seed texts of the corpus (annotated hex) are
// decoded first.
#include "companies/Award.h"
#include "companies/AwardStatus.h"
#include "companies/Scenario.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/fuzz/FuzzPackets.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    const uint32_t current = CVersionedArchive::GetCurrentVersion();
    const uint32_t versions[] = {current, CVersionedArchive::MakeVersion(0, 0, 5, 28),
                                 CVersionedArchive::MakeVersion(0, 0, 5, 14)};
    uint64_t total = 0;
    for (uint32_t version : versions)
    {
        CScenario scenario;
        Packet packet(bytes.data(), (int)bytes.size());
        if (CAward* award = CAward::ReadFromPacket(packet, version, &scenario))
        {
            total += award->GetKind() + award->GetBonusCount() + award->GetCurrentPoints();
            Packet again;
            award->write(again);
            Packet copy(again.getBytes(), again.getUsedSize());
            CAward* back = CAward::ReadFromPacket(copy, current, &scenario);
            if (!back) std::abort();
            Packet twice;
            back->write(twice);
            if (bytesOf(twice) != bytesOf(again)) std::abort();
            delete back;
            delete award;
        }

        Packet record(bytes.data(), (int)bytes.size());
        CAwardStatus status;
        if (status.Read(record, version))
        {
            Packet again;
            status.write(again);
            Packet copy(again.getBytes(), again.getUsedSize());
            CAwardStatus back;
            if (!back.Read(copy, current)) std::abort();
            Packet twice;
            back.write(twice);
            if (bytesOf(twice) != bytesOf(again)) std::abort();
            for (int p = -1; p <= kMaxPlayers; ++p)
                total += (uint64_t)back.GetPlayerPoints(p) + back.DidPlayerComplete(p);
        }
    }
    return total == (uint64_t)-1;
}
