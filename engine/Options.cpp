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

void WriteOptionInt(const char* section, const char* key, int32_t value, platform::ProfileWriter& out)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    out.writeString(section, key, text);
}

void WriteOptionBool(const char* section, const char* key, bool value, platform::ProfileWriter& out)
{
    out.writeString(section, key, value ? "1" : "0");
}

void WriteOptionText(const char* section, const char* key, const std::string& value,
                     platform::ProfileWriter& out)
{
    out.writeString(section, key, value.c_str());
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
    // One replacement of the file for all three sets.
    platform::ProfileWriter out(userIniPath);
    theUserOptions.WriteToIni(out);
    theGameOptions.WriteToIni(out);
    theOpponentSettings.WriteToIni(out);
    out.commit();
}
