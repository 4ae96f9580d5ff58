#include "companies/RailroadNaming.h"

#include "lib/VaspIniFile.h"

#include <mutex>
#include <vector>

namespace
{
std::mutex s_namesLock;
std::vector<std::string> s_playerNames;
} // namespace

int ReadPlayerNames(const CVaspIniFile& ini)
{
    int section = ini.FindSection("PlayerNames");
    int count = ini.GetKeyCount(section);
    if (section < 0 || count <= 0) return 6;
    std::lock_guard<std::mutex> hold(s_namesLock);
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        int code = ini.GetKeyName(section, i, name);
        if (code != 0) return code;
        if ((int)s_playerNames.size() < kMaxPlayerNames) s_playerNames.push_back(name);
    }
    return 0;
}

int GetPlayerNameCount()
{
    std::lock_guard<std::mutex> hold(s_namesLock);
    return (int)s_playerNames.size();
}

std::string GetPlayerName(int index)
{
    std::lock_guard<std::mutex> hold(s_namesLock);
    return index >= 0 && index < (int)s_playerNames.size() ? s_playerNames[index] : std::string();
}
