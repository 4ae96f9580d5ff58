// Fuzz target for the ini reader: any bytes parse without a crash or an overrun, and every query
// family answers on every section and pair, including the indices just past the ends.
#include "lib/Logger.h"
#include "lib/VaspIniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

// Takes the GetBool warnings, so the logging path runs too, and drops them.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

void queryKey(const CVaspIniFile& ini, int section, const char* key)
{
    int32_t i = 0;
    int64_t l = 0;
    bool b = false;
    std::string s;
    ini.FindKey(section, key);
    ini.CountKeys(section, key);
    ini.GetIntByKey(section, key, i);
    ini.GetInt64ByKey(section, key, l);
    ini.GetBoolByKey(section, key, b);
    ini.GetStringByKey(section, key, s);
    ini.GetIntWithDefault(section, key, i, 1);
    ini.GetBoolWithDefault(section, key, b, true);
    ini.GetStringWithDefault(section, key, s, "d");
    ini.GetIntValue(section, key, 2);
    ini.GetBoolValue(section, key, false);
    ini.GetStringValue(section, key, "d");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;

    CVaspIniFile ini;
    if (ini.OpenFromBuffer(data, size) != INI_OK) return 0;

    std::string name;
    // The interface has no section count: a section index is valid while it is not "bad section".
    int sections = 0;
    while (sections < 100000 && ini.GetKeyName(sections, 0, name) != INI_BAD_SECTION)
        ++sections;
    for (int s = -1; s <= sections; ++s)
    {
        int pairs = ini.GetKeyCount(s);
        for (int p = -1; p <= pairs; ++p)
        {
            int32_t i = 0;
            int64_t l = 0;
            bool b = false;
            std::string value;
            int code = ini.GetKeyName(s, p, name);
            ini.GetInt(s, p, i);
            ini.GetInt64(s, p, l);
            ini.GetBool(s, p, b);
            ini.GetString(s, p, value);
            ini.GetStringValueAt(s, p, "d");
            if (code == INI_OK)
            {
                queryKey(ini, s, name.c_str());
                ini.FindSection(name.c_str());
                ini.FindSection(value.c_str());
            }
        }
        queryKey(ini, s, "Key");
        queryKey(ini, s, nullptr);
    }
    ini.FindSection("Debug");
    ini.FindSection(nullptr);
    ini.Close();
    ini.FindSection("Debug");
    queryKey(ini, 0, "Key");
    theLogger = nullptr;
    return 0;
}
