// Start-up loading and saving of the option sets, and the profile helpers they share.
#include "engine/Options.h"

#include "engine/DisplayOptions.h"
#include "engine/EngineOptions.h"
#include "engine/GameOptions.h"
#include "engine/UserOptions.h"
#include "platform/Profile.h"

#include <cstdio>
#include <mutex>

platform::CriticalSection theOptionsLock;

std::string ReadOptionText(const char* section, const char* key, const char* def, size_t maxChars,
                           const char* path)
{
    std::string text = platform::getPrivateProfileString(section, key, def, path);
    if (text.size() > maxChars) text.resize(maxChars);
    return text;
}

int32_t ReadOptionInt(const char* section, const char* key, int32_t current, const char* path)
{
    return platform::getPrivateProfileInt(section, key, current, path);
}

bool ReadOptionBool(const char* section, const char* key, bool current, const char* path)
{
    return platform::getPrivateProfileInt(section, key, current ? 1 : 0, path) != 0;
}

void WriteOptionInt(const char* section, const char* key, int32_t value, const char* path)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    platform::writePrivateProfileString(section, key, text, path);
}

void WriteOptionBool(const char* section, const char* key, bool value, const char* path)
{
    platform::writePrivateProfileString(section, key, value ? "1" : "0", path);
}

void WriteOptionText(const char* section, const char* key, const std::string& value, const char* path)
{
    platform::writePrivateProfileString(section, key, value.c_str(), path);
}

int LoadAllOptions(const char* mainIniPath, const char* userIniPath)
{
    {
        platform::CriticalSectionLock hold(theOptionsLock);
        theUserOptions.ReadFromIni(userIniPath);
        theGameOptions.ReadFromIni(userIniPath);
        theOpponentSettings.ReadFromIni(userIniPath);
    }
    theDisplayOptions.ReadFromIni(mainIniPath);
    return theEngineOptions.ReadFromIni(mainIniPath);
}

void SaveAllOptions(const char* userIniPath)
{
    platform::CriticalSectionLock hold(theOptionsLock);
    theUserOptions.WriteToIni(userIniPath);
    theGameOptions.WriteToIni(userIniPath);
    theOpponentSettings.WriteToIni(userIniPath);
}
