// The options of one game as the host sets it up: years, companies, start money, the map, how
// cities are chosen, difficulty, influence-attack frequency and the rule switches. The local
// player's last choices live in user.ini (section NewGame); the host sends its options to every
// machine in the set-options command. Also the two scaling rules that difficulty and attack
// frequency drive.
#pragma once

#include "lib/Machine.h"

#include <cstdint>
#include <string>

class Packet;
class CScenario;
namespace platform
{
class ProfileWriter;
}

enum CitySelectMode
{
    CITY_SELECT_RANDOM = 0,
    CITY_SELECT_HOST = 1,
    CITY_SELECT_CHOOSE = 2,
    CITY_SELECT_SCENARIO = 3,
};

// Longest file name the network form keeps.
constexpr int kGameOptionsFileNameSize = 260;

class CGameOptions
{
public:
    void ReadFromIni(const char* path);
    // Replaces the file once; the writer form adds the keys to a larger save.
    void WriteToIni(const char* path) const;
    void WriteToIni(platform::ProfileWriter& out) const;

    // The network form. Read skips the leading marker byte, honours the fields each sender
    // version carries, and keeps only the base names of the two files (they name files in the
    // maps folder, never a path elsewhere). False when the packet ran short or a name reduces to
    // "." or "..".
    void Write(Packet& packet) const;
    bool Read(Packet& packet, uint32_t version);

    static void Copy(CGameOptions& dest, const CGameOptions& src);

    // The scenario's default years, company count, bankruptcy rule, map files, borders and
    // starting money over these options; nothing without a scenario.
    void ApplyScenarioDefaults(const CScenario* scenario);
    // An end year not after the start year becomes the start year + 5 (logged), so every game
    // reaches its end. Every reader of the options applies it.
    void CorrectEndYear();

    // Bits of the flags byte of the network form; bit 5 is never set.
    uint8_t GetFlagsByte() const;

    int32_t StartYear = 1870;
    int32_t EndYear = 1885;
    int32_t StartPlayers = 6; // companies, the shortline company not counted
    int32_t ClosedCount = 0;  // player slots closed on the setup screen
    int32_t StartMoney = 7500000;
    uint32_t MapChecksum = 0; // archive plus city file checksums, set by the map loader
    uint32_t Reserved = 0;
    std::string MapFileName = "na_standard.gmp";
    std::string CityFileName = "na_standard.pmp";
    bool UseShortlines = true;
    bool AnyPlayerCanPause = true;
    bool AnyPlayerCanResume = true;
    bool AnyPlayerCanSetGameSpeed = true;
    bool CheatCodesEnabled = false;
    bool StrictNationalBorders = true;
    bool BankruptcyIsFatal = false;
    int32_t CitySelect = CITY_SELECT_CHOOSE;
    int32_t Difficulty = 2;         // 0 very easy ... 4 very hard
    int32_t InfluenceFrequency = 2; // 0 never, 1 rare, 2 common
};

// The calling thread's machine's game options, as the user set them, and the instances of every machine.
CGameOptions& GetLocalGameOptions();
MachineInstances<CGameOptions>& GetLocalGameOptionsInstances();

// The words of user.ini and the log: "unknown" or "Unknown" for values out of range.
const char* GetCitySelectWord(int i);
const char* GetDifficultyWord(int i);
const char* GetInfluenceFrequencyWord(int i);

// The string-table texts the screens show.
const char* GetCitySelectName(int i);
const char* GetDifficultyName(int i);
const char* GetInfluenceFrequencyName(int i);

// value x percent / 100, truncated toward 0. Table 0 scales cargo generation, table 1 the
// manager cost; a table or difficulty out of range returns the value.
int ScaleByDifficulty(int value, bool forComputer, int table, int difficulty);
// value x {0, 50, 100}[frequency] / 100; a frequency out of range returns the value.
int ScaleByInfluenceFrequency(int value, int frequency);
