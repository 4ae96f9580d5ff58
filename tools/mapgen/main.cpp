// mapgen: writes the map archive from a terrain description and a city file, or dumps one.
// See README.md beside this file for the description's format.
#include "tools/datakit/MapGenCommand.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string out, err;
    const int code = runMapgen(argc, argv, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return code;
}
