// Private-profile reads and writes: the option sections of user.ini and the main ini file, with
// the rules the game's files were written for. Sections and keys match without regard to case,
// a missing file, section or key gives the caller's default, and a write changes only the line of
// its key; the rest of the file stays byte for byte. A write replaces the file with one rename,
// so a crash never leaves half a settings file behind.
#pragma once

#include <string>
#include <vector>

namespace platform
{

// The leading integer of the key's value: blanks skipped, an optional sign, decimal digits up to
// the first other character, wrapping within 32 bits; 0 when no digit follows. The default when
// the file, section or key is missing or the value is empty.
int getPrivateProfileInt(const char* section, const char* key, int def, const char* path);

// The key's value trimmed of surrounding blanks and of one pair of matching quotes (" or ').
// The default (its trailing blanks removed, empty when null) when the file, section or key is
// missing, or when the key line has no '='. Only the first section of a name is searched.
// A null section or key gives the default: lists of names are not offered.
std::string getPrivateProfileString(const char* section, const char* key, const char* def, const char* path);

// Sets the key, creating the file, the section and the key as needed. A null value deletes the
// key, a null key deletes the section (deleting what is not there succeeds). False when nothing
// could be written, or when a name or value would not be read back as written (a line break, an
// empty name, an '=' in the key, a key that starts with ';' or is a bracketed name).
bool writePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Writes to one file made as one: commit applies them in order to the file as it then stands and
// replaces it once, so a reader sees all of them or none, and a file that already holds them is
// not touched. Each write follows the rules of writePrivateProfileString.
class ProfileWriter
{
public:
    explicit ProfileWriter(const char* path) : m_path(path ? path : ""), m_hasPath(path != nullptr) {}

    // False, and nothing kept, when a name or the value would not be read back as written.
    bool writeString(const char* section, const char* key, const char* value);
    // False when the file could not be read or replaced; it then keeps what it had. The writes are
    // spent either way.
    bool commit();

private:
    struct Edit
    {
        std::string section;
        bool hasKey;
        std::string key;
        bool hasValue;
        std::string value;
    };
    static void apply(std::string& text, const Edit& edit);

    std::string m_path;
    bool m_hasPath;
    std::vector<Edit> m_edits;
};

} // namespace platform
