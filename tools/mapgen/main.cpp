// mapgen: writes the map archive from a terrain description and a city file, or dumps one.
// See README.md beside this file for the description's format.
#include "tools/datakit/MapGenCommand.h"
#include "tools/datakit/ToolMain.h"

int main(int argc, char** argv)
{
    return RunToolMain(&runMapgen, argc, argv);
}
