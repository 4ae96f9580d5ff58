// wexgen: writes the UI data file from its description. See README.md beside this file for the
// description's format.
#include "tools/datakit/ToolMain.h"
#include "tools/datakit/WexGenCommand.h"

int main(int argc, char** argv)
{
    return RunToolMain(&runWexgen, argc, argv);
}
