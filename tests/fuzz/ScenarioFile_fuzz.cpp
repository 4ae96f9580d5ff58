// Fuzz target: arbitrary text as a scenario file, read by the scenario reader, bound to a small
// map of its own and exercised as the game uses a scenario. Nothing may crash, overrun or leak;
// the reader answers only with its own codes; whatever it read must travel in the packet form and
// come back byte for byte.
#include "lib/VaspIniFile.h"
#include "tests/fuzz/ScenarioFuzzWorld.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static scenario_fuzz::World world;
    const std::string path = world.dir.file("fuzz.scn");
    WriteWholeFile(path, std::string((const char*)data, size));
    CScenario scenario;
    const int code = scenario.ReadFromIni(path.c_str());
    if (code != 0 && code != INI_OUT_OF_MEMORY && (code < INI_CANT_OPEN || code > INI_BAD_VALUE))
        std::abort();
    return scenario_fuzz::exercise(scenario) == (uint64_t)-1;
}
