// User options and opponent settings: their user.ini sections, the recent-address list and the
// default player name.
#include "engine/UserOptions.h"

#include "engine/Options.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "platform/SystemInfo.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace
{
// Defined ahead of the registry that takes its address; within one source file objects are
// constructed in order and destroyed in reverse, so this one outlives the registry pointing to it.
CUserOptions s_firstUserOptions;
MachineInstances<CUserOptions> s_userOptionsInstances{&s_firstUserOptions};
} // namespace

CUserOptions& GetUserOptions()
{
    return s_userOptionsInstances.Get();
}

MachineInstances<CUserOptions>& GetUserOptionsInstances()
{
    return s_userOptionsInstances;
}
namespace
{
COpponentSettings s_firstOpponentSettings;
MachineInstances<COpponentSettings> s_opponentSettingsInstances{&s_firstOpponentSettings};
} // namespace

COpponentSettings& GetOpponentSettings()
{
    return s_opponentSettingsInstances.Get();
}

MachineInstances<COpponentSettings>& GetOpponentSettingsInstances()
{
    return s_opponentSettingsInstances;
}

namespace
{

constexpr size_t kMaxUserText = 127;
constexpr size_t kMaxOpponentLine = 255;
// A hand-edited count far beyond the eight kept entries would otherwise mean a scan of the file
// for each number up to it.
constexpr int kMaxConnectListRead = 64;

// Position is the filter index and the text becomes part of the file key: index 2 gives
// "BlockCompetitor". Reordering moves saved filters to other categories, and a count larger than
// the list would leave a null pointer for std::string to read.
const char* const kTickerCategoryNames[kTickerFilterCount] = {
    "Flavor",  "Shortline", "Competitor", "EconomyMajor", "EconomyMinor",
    "Warning", "MapAction", "OwnTrack",   "AIChat",
};
// Same order as the ControlOption values. With the prefix added, entry 0 is stored under
// "CPOptionsShowHeadlines".
const char* const kControlOptionNames[kControlOptionCount] = {"ShowHeadlines", "SLOfferPopup"};
// Each name gets the suffix "Volume" to form its key, such as "MusicVolume", and its position is
// the index into m_aiAudioVolumes.
const char* const kAudioVolumeNames[kAudioVolumeCount] = {"Background", "Control", "Alert", "Music"};

// The leading decimal number of a text, as the C library's atoi reads it, without its undefined
// overflow: digits beyond 32 bits wrap.
int32_t LeadingInt(const std::string& text)
{
    size_t i = 0;
    // The cast matters: isspace is undefined for a negative char other than EOF, which bytes above
    // 127 can be where char is signed.
    while (i < text.size() && std::isspace((unsigned char)text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned arithmetic makes the wrap well defined: "4294967295" ends as -1. Text without
    // leading digits leaves the value at 0.
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + (uint32_t)(text[i] - '0');
    // Negation also happens in unsigned form, so "-5" becomes 4294967291 and converts back to -5,
    // with no signed overflow even for "-2147483648".
    return (int32_t)(negative ? 0u - value : value);
}

} // namespace

const char* GetControlOptionName(int i)
{
    return (i >= 0 && i < kControlOptionCount) ? kControlOptionNames[i] : "";
}

void CUserOptions::AddConnectListEntry(const char* address)
{
    if (!address) return;
    // A match leaves the list untouched, so the known address keeps its old position and spelling
    // instead of moving to the newest end.
    for (const std::string& entry : m_connectList)
        if (strcasecmp(entry.c_str(), address) == 0) return;
    m_connectList.emplace_back(address);
    while ((int)m_connectList.size() > kMaxConnectListEntries)
        m_connectList.erase(m_connectList.begin());
}

// Most keys are read with the current member as fallback, while colour, logo, last scenario and
// AIC fall back to fixed values. Addresses are added to the list already in memory, which is not
// cleared first.
void CUserOptions::ReadFromIni(const char* path)
{
    m_bEnterTrackDetailsAfterLayTrack =
        ReadOptionBool("Ui", "EnterTrackDetailsAfterLayTrack", m_bEnterTrackDetailsAfterLayTrack, path);
    m_bEnterTrackDetailsAfterPurchase =
        ReadOptionBool("Ui", "EnterTrackDetailsAfterPurchase", m_bEnterTrackDetailsAfterPurchase, path);
    m_bScrapOldLocosDuringUpgrade =
        ReadOptionBool("Ui", "ScrapOldLocosDuringUpgrade", m_bScrapOldLocosDuringUpgrade, path);
    m_iPreferredColor = ReadOptionInt("Ui", "PreferredColor", -1, path);
    m_iPreferredLogo = ReadOptionInt("Ui", "PreferredLogo", -1, path);
    m_sLastScenario = ReadOptionText("Ui", "LastScenario", "", kMaxUserText, path);
    m_sPlayerCapital = ReadOptionText("UI", "PlayerCapital", m_sPlayerCapital.c_str(), kMaxUserText, path);
    m_sPlayerName = ReadOptionText("UI", "PlayerName", m_sPlayerName.c_str(), kMaxUserText, path);

    m_iAIC = ReadOptionInt("Ui", "AIC", 0, path);
    // A value without a guard bit is dropped whole: 0x40 alone becomes 0, whereas 0x240 is kept
    // because 0x200 lies in the mask.
    if (m_iAIC != 0 && (m_iAIC & kAIChatGuardMask) == 0) m_iAIC = 0;

    int count = ReadOptionInt("Ui", "ConnectListCount", 0, path);
    // Only the upper end needs a limit; a zero or negative count simply skips the loop below.
    if (count > kMaxConnectListRead)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "ConnectListCount %d in %s, reading the first %d", count, path,
                           kMaxConnectListRead);
        count = kMaxConnectListRead;
    }
    for (int i = 0; i < count; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof key, "ConnectList%d", i);
        std::string address = ReadOptionText("UI", key, "", kMaxUserText, path);
        // Gaps are passed over and duplicates are refused by the add. Starting from an empty list,
        // ten different addresses leave ConnectList2 to ConnectList9, since each addition past
        // eight pushes out the oldest.
        if (!address.empty()) AddConnectListEntry(address.c_str());
    }

    m_iSplashIndex = ReadOptionInt("Ui", "SplashIndex", m_iSplashIndex, path);
    m_iNextLogNumber = ReadOptionInt("Ui", "NextLogNumber", m_iNextLogNumber, path);
    for (int i = 0; i < kTickerFilterCount; ++i)
    {
        std::string key = std::string("Block") + kTickerCategoryNames[i];
        m_abTickerFilters[i] = ReadOptionBool("TickerFilters", key.c_str(), m_abTickerFilters[i], path);
    }
    for (int i = 0; i < kControlOptionCount; ++i)
    {
        std::string key = std::string("CPOptions") + kControlOptionNames[i];
        m_abControlOptions[i] = ReadOptionBool("ControlOptions", key.c_str(), m_abControlOptions[i], path);
    }
    for (int i = 0; i < kAudioVolumeCount; ++i)
    {
        std::string key = std::string(kAudioVolumeNames[i]) + "Volume";
        // The cast keeps the low 16 bits, so 65636 would become 100. The assignment is an atomic
        // store, so the audio thread sees either the old volume or the new one.
        m_aiAudioVolumes[i] =
            (uint16_t)ReadOptionInt("AudioVolume", key.c_str(), m_aiAudioVolumes[i].load(), path);
    }
    m_bShowInfluenceAnim = ReadOptionBool("Ui", "ShowInfluenceAnim", m_bShowInfluenceAnim, path);
}

void CUserOptions::WriteToIni(const char* path) const
{
    platform::ProfileWriter out(path);
    WriteToIni(out);
    out.commit();
}

// Adds keys without committing, so a caller that brings its own writer must commit it.
void CUserOptions::WriteToIni(platform::ProfileWriter& out) const
{
    WriteOptionBool("Ui", "EnterTrackDetailsAfterLayTrack", m_bEnterTrackDetailsAfterLayTrack, out);
    WriteOptionBool("Ui", "EnterTrackDetailsAfterPurchase", m_bEnterTrackDetailsAfterPurchase, out);
    WriteOptionBool("Ui", "ScrapOldLocosDuringUpgrade", m_bScrapOldLocosDuringUpgrade, out);
    WriteOptionText("UI", "PlayerCapital", m_sPlayerCapital, out);
    WriteOptionText("UI", "PlayerName", m_sPlayerName, out);
    WriteOptionText("Ui", "LastScenario", m_sLastScenario, out);
    // Zero is left out; an absent key reads back as 0 through the reader's fallback.
    if (m_iAIC != 0) WriteOptionInt("Ui", "AIC", m_iAIC, out);
    // Must agree with the numbered keys written below, because the reader looks no further than
    // this count. Entries go out oldest first, so adding them back in order restores the same
    // order.
    WriteOptionInt("Ui", "ConnectListCount", (int32_t)m_connectList.size(), out);
    WriteOptionInt("Ui", "PreferredColor", m_iPreferredColor, out);
    WriteOptionInt("Ui", "PreferredLogo", m_iPreferredLogo, out);
    WriteOptionInt("Ui", "SplashIndex", m_iSplashIndex, out);
    WriteOptionInt("Ui", "NextLogNumber", m_iNextLogNumber, out);
    for (size_t i = 0; i < m_connectList.size(); ++i)
    {
        char key[32];
        std::snprintf(key, sizeof key, "ConnectList%d", (int)i);
        WriteOptionText("UI", key, m_connectList[i], out);
    }
    for (int i = 0; i < kTickerFilterCount; ++i)
    {
        std::string key = std::string("Block") + kTickerCategoryNames[i];
        WriteOptionBool("TickerFilters", key.c_str(), m_abTickerFilters[i], out);
    }
    for (int i = 0; i < kControlOptionCount; ++i)
    {
        std::string key = std::string("CPOptions") + kControlOptionNames[i];
        WriteOptionBool("ControlOptions", key.c_str(), m_abControlOptions[i], out);
    }
    for (int i = 0; i < kAudioVolumeCount; ++i)
    {
        std::string key = std::string(kAudioVolumeNames[i]) + "Volume";
        WriteOptionInt("AudioVolume", key.c_str(), m_aiAudioVolumes[i].load(), out);
    }
    WriteOptionInt("Ui", "ShowInfluenceAnim", m_bShowInfluenceAnim ? 1 : 0, out);
}

// Works in two passes: the first splits each line into personality, start site, logo and colour,
// the second clears clashes between slots.
void COpponentSettings::ReadFromIni(const char* path)
{
    for (int i = 0; i < kOpponentSettingCount; ++i)
    {
        char key[16];
        // File keys count from 1 while the array counts from 0, so m_entries[0] is AI1. The writer
        // uses the same shift.
        std::snprintf(key, sizeof key, "AI%d", i + 1);
        std::string line = ReadOptionText("OpponentSettings", key, "", kMaxOpponentLine, path);
        OpponentSetting& entry = m_entries[i];
        // Positional pieces between commas; an empty piece is an empty text, a missing one leaves
        // its field alone.
        size_t start = 0;
        // For "P,Chicago,3" the loop sets name, site and logo 3, then stops with the colour
        // unchanged. An empty line still runs piece 0, which clears the name and so marks the slot
        // as not set. Anything after a fourth piece is ignored.
        for (int piece = 0; piece < 4; ++piece)
        {
            size_t comma = line.find(',', start);
            std::string text =
                line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (piece == 0)
                entry.m_sPersonalityName = text;
            else if (piece == 1)
                entry.m_sStartSiteName = text;
            else if (piece == 2)
                entry.m_iLogo = LeadingInt(text);
            else
                entry.m_iColor = LeadingInt(text);
            if (comma == std::string::npos) break;
            // At most the length of the line, which substr accepts, so a trailing comma yields one
            // more empty piece.
            start = comma + 1;
        }
    }

    // Two slots may not ask for the same colour, logo or personality: the later one gives way.
    for (int i = 1; i < kOpponentSettingCount; ++i)
    {
        OpponentSetting& entry = m_entries[i];
        if (entry.m_sPersonalityName.empty()) continue;
        for (int j = 0; j < i; ++j)
        {
            const OpponentSetting& earlier = m_entries[j];
            // -1 leaves the choice open, so several slots may share it. With colours 3, 3, 3 the
            // result is 3, -1, -1: the third slot still clashes with the first.
            if (entry.m_iColor == earlier.m_iColor) entry.m_iColor = -1;
            if (entry.m_iLogo == earlier.m_iLogo) entry.m_iLogo = -1;
            if (entry.m_sPersonalityName == earlier.m_sPersonalityName)
                entry.m_sPersonalityName = theStringTable.GetString(SID_Random);
        }
    }
}

void COpponentSettings::WriteToIni(const char* path) const
{
    platform::ProfileWriter out(path);
    WriteToIni(out);
    out.commit();
}

void COpponentSettings::WriteToIni(platform::ProfileWriter& out) const
{
    for (int i = 0; i < kOpponentSettingCount; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof key, "AI%d", i + 1);
        const OpponentSetting& entry = m_entries[i];
        std::string value;
        // An unset slot is written as an empty value, dropping its site, logo and colour; reading
        // it back gives an empty name again.
        if (!entry.m_sPersonalityName.empty())
        {
            char numbers[32];
            // Logo comes before colour, as the reader expects, although the struct declares them
            // the other way round. Two commas and two numbers of up to 11 characters need 25 bytes
            // with the terminator.
            std::snprintf(numbers, sizeof numbers, ",%d,%d", entry.m_iLogo, entry.m_iColor);
            value = entry.m_sPersonalityName + "," + entry.m_sStartSiteName + numbers;
        }
        WriteOptionText("OpponentSettings", key, value, out);
    }
}

// Copies the entries one by one, strings included, so later edits to one object do not show in the
// other.
void COpponentSettings::Copy(COpponentSettings& dest, const COpponentSettings& src)
{
    if (&dest == &src) return;
    for (int i = 0; i < kOpponentSettingCount; ++i)
        dest.m_entries[i] = src.m_entries[i];
}

// Fills the caller's string and returns a reference to that same string, not to the stored option,
// so the result lives only as long as the argument.
const std::string& GetDefaultPlayerName(std::string& name)
{
    if (GetUserOptions().m_sPlayerName.empty())
    {
        std::string login;
        if (platform::getLoginName(login, 127))
            login[0] = (char)std::toupper((unsigned char)login[0]);
        else
            login = "XXX";
        // Storing the fallback, even "XXX", means later calls skip the login lookup, and the next
        // save of the options writes it as the player name.
        GetUserOptions().m_sPlayerName = login;
    }
    name = GetUserOptions().m_sPlayerName;
    return name;
}

void SetDefaultPlayerName(const char* name)
{
    // Null or empty text clears the stored name, which makes the next GetDefaultPlayerName call
    // fall back to the login name.
    GetUserOptions().m_sPlayerName = name ? name : "";
}
