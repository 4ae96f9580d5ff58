// Game options: the NewGame section of user.ini, the network form, and the difficulty and
// attack-frequency scaling.
#include "engine/GameOptions.h"

#include "companies/Scenario.h"
#include "engine/Options.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/VersionedArchive.h"

#include <climits>
#include <strings.h>

namespace
{
// Declared ahead of the table that takes its address: static objects in one source file are
// constructed in order of declaration and destroyed in reverse, so this one outlives the table.
CGameOptions s_firstGameOptions;
MachineInstances<CGameOptions> s_gameOptionsInstances{&s_firstGameOptions};
} // namespace

CGameOptions& GetLocalGameOptions()
{
    // Which object comes back depends on the machine the calling thread works for, so fetch it
    // where it is needed instead of passing the reference to another thread.
    return s_gameOptionsInstances.Get();
}

MachineInstances<CGameOptions>& GetLocalGameOptionsInstances()
{
    return s_gameOptionsInstances;
}

namespace
{

// The limit handed to ReadOptionText for one word; the longest entry in the tables below, "Very
// Easy" or "Very Hard", needs nine characters.
constexpr size_t kMaxWord = 127;

// Name packets from senders older than 0.0.5.24 do not carry the map archive's.
const char kOldDefaultMapFileName[] = "na_standard.gmp";

// A word's position is the value the options store and the network form sends, here in the order
// of CitySelectMode. Reordering changes the meaning of packets, and renaming a word makes existing
// user.ini files fall back to 2.
const char* const kCitySelectWords[] = {"random", "host", "choose", "scenario"};
const char* const kDifficultyWords[] = {"Very Easy", "Easy", "Normal", "Hard", "Very Hard"};
const char* const kInfluenceFrequencyWords[] = {"Never", "Rare", "Common"};

// The text tables run parallel to the word tables above and are read with the same index, so an
// entry added to one must be added to the other at the same place.
const int kCitySelectTexts[] = {SID_CitySelectRandom, SID_CitySelectHost, SID_CitySelectChoose,
                                SID_CitySelectScenario};
const int kDifficultyTexts[] = {SID_DifficultyVeryEasy, SID_DifficultyEasy, SID_DifficultyNormal,
                                SID_DifficultyHard, SID_DifficultyVeryHard};
const int kInfluenceFrequencyTexts[] = {SID_AttacksNever, SID_AttacksRarely, SID_AttacksNormal};

// Indexed by table, then human (0) or computer (1), then difficulty. On Very Hard, table 0 gives a
// human 92 percent and a computer 120; table 1 gives 100 and 0, so a computer's share there
// vanishes from Normal upward.
const int kDifficultyPercent[2][2][5] = {
    {{120, 110, 100, 96, 92}, {92, 96, 100, 110, 120}},
    {{10, 50, 100, 100, 100}, {50, 25, 0, 0, 0}},
};
const int kInfluenceFrequencyPercent[3] = {0, 50, 100};

// Gives the position of the user.ini word in the table, ignoring case, so "very hard" reads as 4.
// The fallback of 2 is a valid index in all three tables: "choose", "Normal" and "Common".
int ReadWord(const char* key, const char* def, const char* const* table, int count, const char* path)
{
    std::string word = ReadOptionText("NewGame", key, def, kMaxWord, path);
    for (int i = 0; i < count; ++i)
        if (strcasecmp(word.c_str(), table[i]) == 0) return i;
    return 2; // the middle setting
}

// The name after the last folder separator of either kind.
std::string BaseName(const char* name)
{
    std::string text(name);
    // Cuts at whichever separator comes last: "maps\eu/west.gmp" gives "west.gmp", and a name that
    // ends in a separator gives an empty string.
    size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// A peer's file name reduced to its base name; "." and ".." would still name a folder, the maps
// folder or the one above it, so they are refused (false, and the name left empty).
bool TakeFileName(const char* name, std::string& out)
{
    out = BaseName(name);
    if (out != "." && out != "..") return true;
    // The log shows the name as it was received, because out already holds only the part after the
    // last separator.
    if (theLogger) theLogger->log(LOG_ERROR, "Game options from a peer name a folder, not a file: %s", name);
    out.clear();
    return false;
}

// The product is formed in 64 bits: 50,000,000 at 120 percent passes through 6,000,000,000, too
// large for an int, before it comes back as 60,000,000.
int Percent(int value, int percent)
{
    return (int)((int64_t)value * percent / 100);
}

} // namespace

// Read takes a whole byte for this setting, so the range check keeps a value such as 7 from
// indexing past the table. Written to user.ini, "unknown" matches no word and reads back as 2.
const char* GetCitySelectWord(int i)
{
    return (i >= 0 && i < 4) ? kCitySelectWords[i] : "unknown";
}

const char* GetDifficultyWord(int i)
{
    return (i >= 0 && i < 5) ? kDifficultyWords[i] : "Unknown";
}

const char* GetInfluenceFrequencyWord(int i)
{
    return (i >= 0 && i < 3) ? kInfluenceFrequencyWords[i] : "Unknown";
}

// The table holds string ids, so the text is looked up at each call, while the word functions
// above return fixed words that files can rely on.
const char* GetCitySelectName(int i)
{
    return (i >= 0 && i < 4) ? theStringTable.GetString(kCitySelectTexts[i]) : "unknown";
}

const char* GetDifficultyName(int i)
{
    return (i >= 0 && i < 5) ? theStringTable.GetString(kDifficultyTexts[i]) : "Unknown";
}

const char* GetInfluenceFrequencyName(int i)
{
    return (i >= 0 && i < 3) ? theStringTable.GetString(kInfluenceFrequencyTexts[i]) : "Unknown";
}

// For a value of 1000 in table 0 on Easy, a human gets 1100 and a computer 960.
int ScaleByDifficulty(int value, bool forComputer, int table, int difficulty)
{
    if (table < 0 || table > 1 || difficulty < 0 || difficulty > 4) return value;
    return Percent(value, kDifficultyPercent[table][forComputer ? 1 : 0][difficulty]);
}

// With a value of 30, Never gives 0, Rare 15 and Common 30.
int ScaleByInfluenceFrequency(int value, int frequency)
{
    if (frequency < 0 || frequency > 2) return value;
    return Percent(value, kInfluenceFrequencyPercent[frequency]);
}

// Each number and switch passes its present value as the default, so a key missing from the file
// leaves that field as it was. The three word settings have fixed defaults instead, and the map
// names and checksum are not touched.
void CGameOptions::ReadFromIni(const char* path)
{
    StartYear = ReadOptionInt("NewGame", "StartYear", StartYear, path);
    EndYear = ReadOptionInt("NewGame", "EndYear", EndYear, path);
    StartPlayers = ReadOptionInt("NewGame", "StartPlayers", StartPlayers, path);
    StartMoney = ReadOptionInt("NewGame", "StartMoney", StartMoney, path);
    ClosedCount = ReadOptionInt("NewGame", "ClosedCount", ClosedCount, path);
    AnyPlayerCanPause = ReadOptionBool("NewGame", "AnyPlayerCanPause", AnyPlayerCanPause, path);
    AnyPlayerCanResume = ReadOptionBool("NewGame", "AnyPlayerCanResume", AnyPlayerCanResume, path);
    AnyPlayerCanSetGameSpeed =
        ReadOptionBool("NewGame", "AnyPlayerCanSetGameSpeed", AnyPlayerCanSetGameSpeed, path);
    CheatCodesEnabled = ReadOptionBool("NewGame", "CheatCodesEnabled", CheatCodesEnabled, path);
    StrictNationalBorders = ReadOptionBool("NewGame", "StrictNationalBorders", StrictNationalBorders, path);
    BankruptcyIsFatal = ReadOptionBool("NewGame", "BankruptcyIsFatal", BankruptcyIsFatal, path);
    UseShortlines = true; // stored, but never taken from the file
    CitySelect = ReadWord("CitySelect", "choose", kCitySelectWords, 4, path);
    Difficulty = ReadWord("Difficulty", "Normal", kDifficultyWords, 5, path);
    // "Often" matches no word, so a missing key gives the middle setting like an unknown one.
    InfluenceFrequency = ReadWord("InfluenceFrequency", "Often", kInfluenceFrequencyWords, 3, path);
    // The years are read independently, so they can be checked only once both are in: a file with
    // just StartYear=1900 over an EndYear of 1885 ends up with 1905.
    CorrectEndYear();
}

void CGameOptions::WriteToIni(const char* path) const
{
    platform::ProfileWriter out(path);
    WriteToIni(out);
    // The other overload only adds keys to the writer; they go to the file with this commit.
    out.commit();
}

// Leaves the commit to whoever owns the writer, so the options can be saved together with other
// sections.
void CGameOptions::WriteToIni(platform::ProfileWriter& out) const
{
    WriteOptionInt("NewGame", "StartYear", StartYear, out);
    WriteOptionInt("NewGame", "EndYear", EndYear, out);
    WriteOptionInt("NewGame", "StartPlayers", StartPlayers, out);
    WriteOptionInt("NewGame", "ClosedCount", ClosedCount, out);
    WriteOptionInt("NewGame", "StartMoney", StartMoney, out);
    WriteOptionBool("NewGame", "UseShortlines", UseShortlines, out);
    WriteOptionBool("NewGame", "AnyPlayerCanPause", AnyPlayerCanPause, out);
    WriteOptionBool("NewGame", "AnyPlayerCanResume", AnyPlayerCanResume, out);
    WriteOptionBool("NewGame", "AnyPlayerCanSetGameSpeed", AnyPlayerCanSetGameSpeed, out);
    WriteOptionBool("NewGame", "CheatCodesEnabled", CheatCodesEnabled, out);
    WriteOptionBool("NewGame", "StrictNationalBorders", StrictNationalBorders, out);
    WriteOptionBool("NewGame", "BankruptcyIsFatal", BankruptcyIsFatal, out);
    // These three are saved as the words ReadWord searches for, not as numbers.
    WriteOptionText("NewGame", "CitySelect", GetCitySelectWord(CitySelect), out);
    WriteOptionText("NewGame", "Difficulty", GetDifficultyWord(Difficulty), out);
    WriteOptionText("NewGame", "InfluenceFrequency", GetInfluenceFrequencyWord(InfluenceFrequency), out);
}

// The default options give 0x01 + 0x02 + 0x04 + 0x08 + 0x40 = 0x4F. Read takes the byte apart with
// the same masks, so a bit changed here must change there.
uint8_t CGameOptions::GetFlagsByte() const
{
    return (uint8_t)((UseShortlines ? 0x01 : 0) | (AnyPlayerCanPause ? 0x02 : 0) |
                     (AnyPlayerCanResume ? 0x04 : 0) | (AnyPlayerCanSetGameSpeed ? 0x08 : 0) |
                     (CheatCodesEnabled ? 0x10 : 0) | (StrictNationalBorders ? 0x40 : 0) |
                     (BankruptcyIsFatal ? 0x80 : 0));
}

// The order and width of these calls are the network form, and Read must take the fields back in
// the same sequence. There is no version parameter: the full form is sent each time.
void CGameOptions::Write(Packet& packet) const
{
    packet.putByte(127);
    // Years travel in 16 bits and the two counts in one byte, so a count above 255 would lose its
    // upper bits.
    packet.putWord((int16_t)StartYear);
    packet.putWord((int16_t)EndYear);
    packet.putByte((uint8_t)StartPlayers);
    packet.putByte((uint8_t)ClosedCount);
    packet.putLong(StartMoney);
    packet.putLong((int32_t)MapChecksum);
    packet.putLong((int32_t)Reserved);
    packet.putString(MapFileName);
    packet.putString(CityFileName);
    packet.putByte(GetFlagsByte());
    packet.putByte((uint8_t)CitySelect);
    packet.putByte((uint8_t)Difficulty);
    packet.putByte((uint8_t)InfluenceFrequency);
}

// Fields are stored as they are read, so after a false result the object may be partly
// overwritten. A refused name does not stop the reading; the fields behind it are still taken from
// their proper places.
bool CGameOptions::Read(Packet& packet, uint32_t version)
{
    char name[kGameOptionsFileNameSize];
    bool namesOk = true;
    packet.getByte(); // the form's marker
    StartYear = packet.getWord();
    EndYear = packet.getWord();
    StartPlayers = (uint8_t)packet.getByte();
    ClosedCount = (uint8_t)packet.getByte();
    StartMoney = packet.getLong();
    MapChecksum = (uint32_t)packet.getLong();
    Reserved = (uint32_t)packet.getLong();
    // For an older sender the next string is already the city file name, and reading a map name
    // here would shift every later field.
    if (version >= CVersionedArchive::MakeVersion(0, 0, 5, 24))
    {
        packet.getString(name, sizeof name);
        namesOk = TakeFileName(name, MapFileName);
    }
    else
    {
        MapFileName = kOldDefaultMapFileName;
    }
    packet.getString(name, sizeof name);
    // TakeFileName stands left of the &&, so the city name is reduced and stored even when the map
    // name was refused.
    namesOk = TakeFileName(name, CityFileName) && namesOk;
    uint8_t flags = (uint8_t)packet.getByte();
    UseShortlines = (flags & 0x01) != 0;
    AnyPlayerCanPause = (flags & 0x02) != 0;
    AnyPlayerCanResume = (flags & 0x04) != 0;
    AnyPlayerCanSetGameSpeed = (flags & 0x08) != 0;
    CheatCodesEnabled = (flags & 0x10) != 0;
    StrictNationalBorders = (flags & 0x40) != 0;
    BankruptcyIsFatal = (flags & 0x80) != 0;
    CitySelect = (uint8_t)packet.getByte();
    Difficulty = version >= CVersionedArchive::MakeVersion(0, 0, 5, 24) ? (uint8_t)packet.getByte() : 2;
    InfluenceFrequency =
        version >= CVersionedArchive::MakeVersion(0, 0, 5, 29) ? (uint8_t)packet.getByte() : 2;
    CorrectEndYear();
    return namesOk && !packet.hasError();
}

void CGameOptions::Copy(CGameOptions& dest, const CGameOptions& src)
{
    dest = src;
}

// Equal years count as wrong too: 1870 to 1870 becomes 1870 to 1875. The message is logged before
// the change so that it shows the rejected end year.
void CGameOptions::CorrectEndYear()
{
    if (EndYear > StartYear) return;
    if (theLogger)
        theLogger->log(LOG_WARNING, "ApplyScenarioDefaults resulting in end year %d before start %d", EndYear,
                       StartYear);
    EndYear = StartYear + 5;
}

// The scenario marks a year or bankruptcy rule it does not set with -1, and a company count with 0
// or less; those options keep their values.
void CGameOptions::ApplyScenarioDefaults(const CScenario* scenario)
{
    if (!scenario) return;
    if (scenario->GetStartYearDefault() != -1) StartYear = scenario->GetStartYearDefault();
    if (scenario->GetEndYearDefault() != -1) EndYear = scenario->GetEndYearDefault();
    // A scenario may set just one of the years: a start of 1900 over the default end of 1885 is
    // corrected to 1905.
    CorrectEndYear();
    if (scenario->GetPlayerCountDefault() > 0) StartPlayers = scenario->GetPlayerCountDefault();
    if (scenario->GetBankruptcyIsFatal() != -1) BankruptcyIsFatal = scenario->GetBankruptcyIsFatal() != 0;
    // Both file names are replaced unconditionally, while MapChecksum stays as it was until the
    // map loader sets it.
    MapFileName = scenario->GetGeographyFileName();
    CityFileName = scenario->GetPoliticalFileName();
    // This rule can only be switched on here; a scenario without player descriptions leaves the
    // present choice alone.
    if (!scenario->HasNoPlayerDescriptions()) StrictNationalBorders = true;
    // The default description's money; the options hold it in 32 bits.
    const int64_t cash = scenario->GetStartingCash(-1);
    // An amount of 3,000,000,000 is capped at 2,147,483,647, since a plain cast would not keep the
    // value. Zero or less leaves StartMoney unchanged.
    if (cash > 0) StartMoney = (int32_t)(cash < INT32_MAX ? cash : INT32_MAX);
}
