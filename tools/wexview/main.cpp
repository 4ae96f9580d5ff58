// wexview: shows a UI data file in the frame window as the game would show it. See README.md
// beside this file.
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/dib/DibStruct.h"
#include "app/shell/VaspApp.h"
#include "engine/DisplayOptions.h"
#include "engine/Game.h"
#include "engine/Options.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "platform/Threads.h"
#include "tools/wexview/ViewerFrame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const char* const kUsage =
    "usage: wexview [--windowed] [--ini MAIN_INI] [--screen N] [--shot PULSES FILE] <file.WEX>\n";

// Errors and warnings go to standard error, where a person running the viewer sees them.
class StderrLogger : public Logger
{
public:
    void write(int level, const char* text) override
    {
        if (level != LOG_ERROR && level != LOG_WARNING) return;
        size_t length = std::strlen(text);
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
            --length;
        std::fprintf(stderr, "wexview: %.*s\n", static_cast<int>(length), text);
    }
};

struct ViewerOptions
{
    std::string file;
    std::string ini; // empty: GameData/zelto.ini beside the data file
    bool windowed = false;
    int firstScreen = 0; // from 0
    int shotPulses = 0;  // 0: no shot
    std::string shotPath;
};

bool ParseArguments(int argc, char** argv, ViewerOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string word = argv[i];
        if (word == "--windowed")
            options.windowed = true;
        else if (word == "--ini" && i + 1 < argc)
            options.ini = argv[++i];
        else if (word == "--screen" && i + 1 < argc)
        {
            char* end = nullptr;
            long screen = std::strtol(argv[++i], &end, 10);
            if (!end || *end || screen < 1 || screen > 11) return false;
            options.firstScreen = static_cast<int>(screen - 1);
        }
        else if (word == "--shot" && i + 2 < argc)
        {
            char* end = nullptr;
            long pulses = std::strtol(argv[++i], &end, 10);
            if (!end || *end || pulses < 1 || pulses > 100000) return false;
            options.shotPulses = static_cast<int>(pulses);
            options.shotPath = argv[++i];
        }
        else if (!word.empty() && word[0] != '-' && options.file.empty())
            options.file = word;
        else
            return false;
    }
    return !options.file.empty();
}

// The folder of the data file, with its slash; empty for a bare name.
std::string FolderOf(const std::string& dataFile)
{
    size_t slash = dataFile.find_last_of('/');
    return slash == std::string::npos ? std::string() : dataFile.substr(0, slash + 1);
}

std::string DefaultIniPath(const std::string& dataFile)
{
    return FolderOf(dataFile) + "GameData/zelto.ini";
}

} // namespace

int main(int argc, char** argv)
{
    ViewerOptions options;
    if (!ParseArguments(argc, argv, options))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }

    StderrLogger logger;
    theLogger = &logger;
    // The sound folder is the game folder's Bin, as the data file lies in the game folder.
    GetApp().SetAppDirectory(FolderOf(options.file).empty() ? "." : FolderOf(options.file));
    theCrashLogger = &logger;
    // The game's texts, as the game loads them: money amounts and other formatted texts read them.
    theStringTable.LoadStringTable(GetApp().GetStringTablePath().c_str());
    // The toolkit's dirty rectangles are registered from the user-interface thread only.
    platform::setThreadSlotToCurrent(0);

    // The main ini's Display section as the game reads it, and the image budget from its UI
    // section and the memory the system has free.
    std::string ini = options.ini.empty() ? DefaultIniPath(options.file) : options.ini;
    int32_t depth = ReadOptionInt("Display", "VideoDepth", GetGame().m_iVideoDepth, ini.c_str());
    if (depth == 24 || depth == 32) GetGame().m_iVideoDepth = depth;
    UseHardwareTransparentBlt = ReadOptionInt("Display", "UseHardwareTransparentBlt", 0, ini.c_str()) ? 1 : 0;
    UseHardwareAcceleration = ReadOptionInt("Display", "UseHardwareAcceleration", 1, ini.c_str()) ? 1 : 0;
    bool windowed = options.windowed || ReadOptionInt("Display", "Windowed", 0, ini.c_str()) != 0;
    GetDisplayOptions().ReadFromIni(ini.c_str());
    H_CDibStruct::SetImageBudget(static_cast<uint32_t>(GetDisplayOptions().m_iMemoryFootprint));

    int code = 0;
    {
        ViewerFrame frame;
        frame.SetShot(options.shotPulses, options.shotPath);
        frame.SetFirstScreen(options.firstScreen);
        std::string title = "wexview: " + options.file.substr(options.file.find_last_of('/') + 1);
        if (frame.Create(options.file, title, windowed ? 1 : 0))
        {
            frame.Run();
            code = frame.IsShotFailed() ? 1 : 0;
        }
        else if (frame.HasSetupFailed())
        {
            std::fprintf(stderr, "%s: error: the UI data file does not load\n", options.file.c_str());
            code = 1;
        }
        else
        {
            std::fprintf(stderr, "wexview: the window or the display did not start\n");
            code = 1;
        }
    }
    platform::clearThreadSlot(0);
    theLogger = nullptr;
    theCrashLogger = nullptr;
    return code;
}
