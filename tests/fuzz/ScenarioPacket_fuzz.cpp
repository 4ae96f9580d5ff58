// Fuzz target: arbitrary bytes as the scenario packet a host sends, read at the current data
// version and at two older ones. Nothing may crash, overrun or leak; a packet the reader takes
// whole must be bound, exercised and sent on unchanged. Seed texts of the corpus (annotated hex,
// see tests/companies/ScenarioSeeds.h) are decoded first.
#include "tests/fuzz/ScenarioFuzzWorld.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static scenario_fuzz::World world;
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    uint64_t total = 0;
    const uint32_t versions[] = {CVersionedArchive::GetCurrentVersion(),
                                 CVersionedArchive::MakeVersion(0, 0, 5, 39),
                                 CVersionedArchive::MakeVersion(0, 0, 5, 28)};
    for (uint32_t version : versions)
    {
        Packet packet(bytes.data(), (int)bytes.size());
        CScenario scenario;
        if (scenario.ParsePacket(packet, version)) total += scenario_fuzz::exercise(scenario);
        total += scenario.GetAwardCount() + scenario.GetRegionCount() + scenario.GetDescriptionCount();
    }
    return total == (uint64_t)-1;
}
