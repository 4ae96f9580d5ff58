// The wexgen command: the UI data file from its description, or a file dumped back.
#include "tools/datakit/WexGenCommand.h"

#include "tools/datakit/WexDescription.h"
#include "tools/datakit/WexDump.h"
#include "tools/datakit/WexWriter.h"

#include <filesystem>

namespace
{

const char kUsage[] = "usage: wexgen <description> <out.WEX> [--sounds DIR]\n"
                      "       wexgen --dump <file.WEX>\n";

// The sound files go first, so that a UI data file that is there had its sounds written.
int generate(const std::string& descriptionPath, const std::string& outPath, const std::string& soundFolder,
             std::string& out, std::string& err)
{
    // This function creates no folder or file before the description has loaded, so an error in
    // the description ends the run with 1 ahead of both output steps.
    WexWriter writer;
    Diagnostic error;
    if (!loadWexDescription(descriptionPath, writer, error))
    {
        err += error.format() + "\n";
        return 1;
    }
    std::string reason;
    if (!soundFolder.empty())
    {
        std::error_code ec;
        std::filesystem::create_directories(soundFolder, ec);
        // The error from creating the folder is tested first, so the sounds are not attempted
        // after it; the message then takes its text from ec, and otherwise from reason.
        if (ec || !writer.writeSoundFiles(soundFolder, &reason))
        {
            err += soundFolder + ": error: " + (ec ? ec.message() : reason) + "\n";
            return 1;
        }
        out += "wexgen: wrote " + std::to_string(writer.soundFiles().size()) + " sound files into " +
               soundFolder + "\n";
    }
    if (!writer.write(outPath, &reason))
    {
        err += outPath + ": error: " + reason + "\n";
        return 1;
    }
    out += "wexgen: wrote " + outPath + ": " + std::to_string(writer.bytes().size()) + " bytes\n";
    return 0;
}

} // namespace

int runWexgen(int argc, const char* const* argv, std::string& out, std::string& err)
{
    if (argc == 3 && std::string(argv[1]) == "--dump") return dumpWexFile(argv[2], out) ? 0 : 1;
    // The test for a leading dash keeps a mistyped option from being read as a path: "--dmp a.WEX"
    // also makes argc 3, but ends in the usage text and exit code 2.
    if ((argc == 3 || (argc == 5 && std::string(argv[3]) == "--sounds")) && argv[1][0] != '-')
        return generate(argv[1], argv[2], argc == 5 ? argv[4] : "", out, err);
    err += kUsage;
    return 2;
}
