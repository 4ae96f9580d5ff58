// Start-up loading and saving of the option sets, and the profile helpers they share.
#include "engine/Options.h"

#include "engine/DisplayOptions.h"
#include "engine/EngineOptions.h"
#include "engine/GameOptions.h"
#include "engine/UserOptions.h"
#include "platform/Profile.h"

#include <cstdio>
#include <mutex>

namespace
{
// Declared ahead of the instances object, which takes its address: statics in one source file are
// constructed in order and destroyed in reverse, so the lock outlives its user.
platform::CriticalSection s_firstOptionsLock;
MachineInstances<platform::CriticalSection> s_optionsLockInstances{&s_firstOptionsLock};
} // namespace

platform::CriticalSection& GetOptionSetsLock()
{
    return s_optionsLockInstances.Get();
}

MachineInstances<platform::CriticalSection>& GetOptionSetsLockInstances()
{
    return s_optionsLockInstances;
}

std::string ReadOptionText(const char* section, const char* key, const char* def, size_t maxChars,
                           const char* path)
{
    std::string text = platform::getPrivateProfileString(section, key, def, path);
    // The cut counts bytes, so a multi-byte character at the limit can be split; with maxChars 3,
    // "abcd" becomes "abc".
    if (text.size() > maxChars) text.resize(maxChars);
    return text;
}

int32_t ReadOptionInt(const char* section, const char* key, int32_t current, const char* path)
{
    return platform::getPrivateProfileInt(section, key, current, path);
}

bool ReadOptionBool(const char* section, const char* key, bool current, const char* path)
{
    // The current value goes in as 1 or 0, so a missing key leaves it unchanged, while a stored 2
    // or -1 reads as true.
    return platform::getPrivateProfileInt(section, key, current ? 1 : 0, path) != 0;
}

void WriteOptionInt(const char* section, const char* key, int32_t value, platform::ProfileWriter& out)
{
    // The longest value, "-2147483648", needs 11 characters and a terminator, so 16 bytes hold any
    // int32_t.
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
        // Covers just the three sets that SaveAllOptions writes, so a save cannot catch them half
        // loaded; the block releases it before the main ini file is read.
        platform::CriticalSectionLock hold(GetOptionSetsLock());
        GetUserOptions().ReadFromIni(userIniPath);
        GetLocalGameOptions().ReadFromIni(userIniPath);
        GetOpponentSettings().ReadFromIni(userIniPath);
    }
    GetDisplayOptions().ReadFromIni(mainIniPath);
    return GetLocalEngineOptions().ReadFromIni(mainIniPath);
}

void SaveAllOptions(const char* userIniPath)
{
    // Held until after the commit, so the file gets one consistent state of all three sets.
    platform::CriticalSectionLock hold(GetOptionSetsLock());
    // One replacement of the file for all three sets.
    platform::ProfileWriter out(userIniPath);
    GetUserOptions().WriteToIni(out);
    GetLocalGameOptions().WriteToIni(out);
    GetOpponentSettings().WriteToIni(out);
    out.commit();
}
