// Ini file reader: reads a whole ini-style text once, splits it in place into sections of key and
// value pairs, and answers typed queries by section index and key name. Unlike the private-profile
// calls it keeps every pair, repeated keys included, which several of the game's files use as
// lists. Queries answer with the small result codes below; most come as a code with an
// out-parameter, as the same with the out-parameter preset to a default, and as a value-or-default.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int INI_OK = 0;
constexpr int INI_OUT_OF_MEMORY = 1;
constexpr int INI_CANT_OPEN = 140;
constexpr int INI_NOT_OPEN = 141;
constexpr int INI_EMPTY = 142; // empty, or not read whole
constexpr int INI_BAD_SECTION = 143;
constexpr int INI_BAD_PAIR = 144; // bad pair index, or the key is missing
constexpr int INI_BAD_VALUE = 145;

class CVaspIniFile : public platform::File
{
public:
    CVaspIniFile() = default;
    ~CVaspIniFile() override;

    // Reads and parses the whole file, which is closed again once read; an open reader is closed
    // first.
    int Open(const char* path);
    // Parses bytes held in memory exactly as Open parses a file's.
    int OpenFromBuffer(const void* bytes, size_t length);
    void Close();
    bool IsOpen() const { return m_open; }

    // -1 when there is no such section (or key), or the reader is not open.
    int FindSection(const char* name) const;
    int FindKey(int section, const char* key) const;
    int GetKeyCount(int section) const;
    int CountKeys(int section, const char* key) const;
    int GetKeyName(int section, int pair, std::string& name) const;

    // By pair index; the out-parameter is left as it was on failure.
    int GetInt(int section, int pair, int32_t& value) const;
    int GetInt64(int section, int pair, int64_t& value) const;
    int GetBool(int section, int pair, bool& value) const;
    int GetString(int section, int pair, std::string& value) const;

    // By key: the first pair of the section with that key.
    int GetIntByKey(int section, const char* key, int32_t& value) const;
    int GetInt64ByKey(int section, const char* key, int64_t& value) const;
    int GetBoolByKey(int section, const char* key, bool& value) const;
    int GetStringByKey(int section, const char* key, std::string& value) const;

    // The out-parameter is set to the default first.
    int GetIntWithDefault(int section, const char* key, int32_t& value, int32_t def) const;
    int GetBoolWithDefault(int section, const char* key, bool& value, bool def) const;
    int GetStringWithDefault(int section, const char* key, std::string& value, const char* def) const;

    // The value, or the default on any failure.
    int32_t GetIntValue(int section, const char* key, int32_t def) const;
    bool GetBoolValue(int section, const char* key, bool def) const;
    std::string GetStringValue(int section, const char* key, const char* def) const;
    std::string GetStringValueAt(int section, int pair, const char* def) const;

private:
    struct Pair
    {
        const char* key;
        const char* value;
    };
    struct Section
    {
        const char* name;
        std::vector<Pair> pairs;
    };

    // Splits m_text (length bytes plus a terminator) into the tables.
    void parse(size_t length);
    // The pair, or null with the code that says why.
    const Pair* pairAt(int section, int pair, int& code) const;

    std::vector<char> m_text; // every name, key and value points into it
    std::vector<Section> m_sections;
    bool m_open = false;
};
