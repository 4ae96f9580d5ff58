// The mapgen command: generation from a description and a city file, or the dump of an archive.
#include "tools/datakit/MapGenCommand.h"

#include "tools/datakit/CityFile.h"
#include "tools/datakit/MapDump.h"
#include "tools/datakit/MapGenerator.h"
#include "tools/datakit/TerrainDescription.h"

#include <cstring>

namespace
{

// A map of 1000 x 1000 tiles is below 7 MB; anything far larger is not a map archive.
constexpr size_t kMaxArchiveBytes = 64u << 20;

// Added to the error text when the arguments match neither form.
const char kUsage[] = "usage: mapgen <description> <city file> <out.gmp>\n"
                      "       mapgen --dump <file.gmp>\n";

// Returns the exit code: 0 for a complete archive, 1 when the file can't be read or isn't one.
int dump(const std::string& path, std::string& out, std::string& err)
{
    std::string bytes, reason;
    if (!readTextFile(path, kMaxArchiveBytes, bytes, reason))
    {
        err += path + ": error: " + reason + "\n";
        return 1;
    }
    out += path + "\n";
    // The dump goes to the normal output even when it fails, so the error line can refer the user
    // to it.
    const bool ok = dumpMapArchive((const uint8_t*)bytes.data(), bytes.size(), out);
    if (!ok) err += path + ": error: not a complete map archive (see the dump)\n";
    return ok ? 0 : 1;
}

// Returns 0 once the map is written and 1 on failure. Both inputs are read before anything is
// generated, so a bad input leaves the output path untouched.
int generate(const std::string& descriptionPath, const std::string& cityPath, const std::string& outPath,
             std::string& out, std::string& err)
{
    TerrainDescription description;
    Diagnostic error;
    if (!loadTerrainDescription(descriptionPath, description, error))
    {
        err += error.format() + "\n";
        return 1;
    }
    CityFile cities;
    Diagnostics cityMessages;
    const bool citiesRead = readCityFile(cityPath, cities, cityMessages);
    // Messages are passed on before the result is tested, so they appear whether or not the city
    // file could be used.
    for (const Diagnostic& message : cityMessages)
        err += message.format() + "\n";
    if (!citiesRead) return 1;

    MapGeneration map;
    // The city path is handed over only to name the file in the messages. These messages don't
    // stop the map from being written.
    generateMap(description, cities, cityPath, map);
    for (const Diagnostic& message : map.messages)
        err += message.format() + "\n";

    std::string reason;
    // Only the grid is saved; the region bytes the generator also fills have no place in the
    // archive.
    if (!saveMapArchive(map.grid, outPath, &reason))
    {
        err += outPath + ": error: " + reason + "\n";
        return 1;
    }
    out += "mapgen: wrote " + outPath + ": " + std::to_string(map.grid.width()) + " x " +
           std::to_string(map.grid.height()) + " tiles, " + std::to_string(cities.cities.size()) +
           " cities, " + std::to_string(map.cityTilesRetyped) + " city tiles made fit for a city, " +
           std::to_string(cityMessages.size() + map.messages.size()) + " warnings\n";
    return 0;
}

} // namespace

int runMapgen(int argc, const char* const* argv, std::string& out, std::string& err)
{
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2], out, err);
    // A leading dash is refused here so that a mistyped option, such as --dump with two files,
    // gets the usage text instead of being opened as a description.
    if (argc == 4 && argv[1][0] != '-') return generate(argv[1], argv[2], argv[3], out, err);
    err += kUsage;
    // Exit code 2 keeps wrong usage apart from a failed run, which gives 1.
    return 2;
}
