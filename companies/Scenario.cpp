// The scenario: the scenario file, the binding to the map, the packet form and the queries.
//
// The packet comes from the host and is read as outside input: every count is checked before it
// sizes anything and every record must end where its writer ended it. The data files a scenario
// names keep only their base names, in the file's reader as in the packet's, so a host and its
// clients name the same files and a peer cannot point the game at a file outside its folders.
#include "companies/Scenario.h"

#include "companies/Award.h"
#include "companies/CardDeck.h"
#include "companies/Economy.h"
#include "companies/ScenarioRegion.h"
#include "companies/ScenarioStartingTrack.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MoneyText.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

namespace
{

// Packs the four parts of a stream version so that the gates in the packet reader compare it as
// one number, as in version >= V(0, 0, 5, 42).
constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

// Streams older than 0.0.5.24 name no city file.
const char kOldDefaultPoliticalFile[] = "na_standard.pmp";
// A space and a full stop end a token as a comma or semicolon does, so a label or region key that
// contains either cannot be matched as one name: "New York" is looked up as "New" and then "York".
const char kListSeparators[] = ";,. ";
// Twelve months make 1440 ticks a year; ParseScenarioDate turns months and years into ticks with
// this.
constexpr int kTicksPerMonth = 120;

// The point keys' category words, in storage order.
const char* const kPointsKeys[kScenarioPointsCategories] = {
    "MostTrack", "MostCargo",          "MostPassengers",       "MostFreight",
    "BestROI",   "BestOperatingRatio", "LowestCostPerCarMile",
};

// The position is the index into m_aiCostMultiples, and write and ParsePacket send the multiples
// in that same order, so a key moved here changes which multiple it sets.
const char* const kCostMultipleKeys[COST_MULTIPLE_COUNT] = {
    "CostMultipleForTrackConstruction",
    "CostMultipleForTrackMaint",
    "CostMultipleForROWPurchase",
    "CostMultipleForROWMaint",
    "CostMultipleForTunnelConstruction",
    "CostMultipleForElectrification",
    "CostMultipleForSignals",
    "CostMultipleForElectrificationMaint",
    "CostMultipleForSignalsMaint",
    "CostMultipleForLocoPurchase",
    "CostMultipleForLocoMaint",
    "ConstructionSpeedMultiple",
};

// The name after the last folder separator of either kind.
std::string baseName(const std::string& name)
{
    // Both separators count whatever the platform, since a value may have been written on another
    // one. With no separator the whole name is kept; a name that ends in a separator gives an
    // empty string.
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// A data file named in a scenario is found in the game's own data folders: a value with a folder
// part keeps only its base name, with a warning naming the reader.
std::string dataFileName(const std::string& value, const char* key, const char* reader)
{
    // Base and value differ exactly when a separator was cut away, so the comparison doubles as
    // the test for a folder part.
    std::string base = baseName(value);
    if (base != value && theLogger)
        theLogger->log(LOG_WARNING, "%s: %s=%s names a folder, using %s", reader, key, value.c_str(),
                       base.c_str());
    return base;
}

// Grows the array as needed, so callers need not size it first; a negative index is ignored. Index
// 35 on an empty array resizes it to 36 bits and sets bit 3 of word 1.
void setBit(BitArray& bits, int index)
{
    if (index < 0) return;
    if (index >= bits.getBitCount()) bits.resize(index + 1);
    bits.getWords()[index / 32] |= 1u << (index % 32);
}

// Each token of a list text, in order.
template <class Visit> void forEachToken(const char* text, Visit visit)
{
    if (!text) return;
    const char* p = text;
    while (*p)
    {
        // Skipping all leading separators first means that runs of them yield no empty tokens:
        // ";NY, PA" visits "NY" and then "PA". A length of zero after the skip can only mean that
        // the text ended in separators.
        p += std::strspn(p, kListSeparators);
        const size_t length = std::strcspn(p, kListSeparators);
        if (length == 0) break;
        visit(std::string(p, length));
        p += length;
    }
}

// The packet carries at most kScenarioMaxListCount of a list: the host keeps no more than it can
// send, so every machine plays with the same lists.
int cappedCount(int count, const char* what, const std::string& file)
{
    // The cut is logged with the file name because entries past the limit are dropped without
    // failing the load.
    if (count <= kScenarioMaxListCount) return count;
    if (theLogger)
        theLogger->log(LOG_WARNING, "CScenario::ReadFromIni(%s) has %d %s, reading the first %d",
                       file.c_str(), count, what, kScenarioMaxListCount);
    return kScenarioMaxListCount;
}

// The writer's own cap. It serves both as the count byte and as the loop bound, so the number of
// records sent agrees with the count announced before them.
int countOf(const ArrayList& list)
{
    return list.getUsedSize() < kScenarioMaxListCount ? list.getUsedSize() : kScenarioMaxListCount;
}

// A byte count of a list; false (logged) for a negative one.
bool readCount(Packet& packet, const char* what, int& count)
{
    // The byte is not cast to uint8_t as the other byte fields are, so a negative result can be
    // refused before it sizes a list. A packet already in error is refused without a message,
    // since the count is then not the cause.
    count = packet.getByte();
    if (!packet.hasError() && count >= 0) return true;
    if (theLogger && !packet.hasError())
        theLogger->log(LOG_ERROR, "Scenario packet had bad number of %s: %d", what, count);
    return false;
}

} // namespace

// Reads "month/year" with any non-digit between the numbers; a leading plus makes it an offset
// instead of a date. "7/1869" gives (6 + 69 * 12) * 120 = 100080 ticks counted from January 1800,
// and "+6/2" gives (6 + 24) * 120 = 3600 ticks. Null or empty text leaves time at -1 and relative
// false.
void ParseScenarioDate(const char* text, int32_t& time, bool& relative)
{
    relative = false;
    time = -1;
    if (!text || !*text) return;
    const char* p = text;
    if (*p == '+')
    {
        relative = true;
        ++p;
    }
    // The numbers are 64 bits wide and stop growing once past INT32_MAX, so neither a long run of
    // digits nor the multiplication by 12 and 120 below can overflow.
    int64_t numbers[2] = {0, 0};
    int current = 0;
    // Each non-digit closes the current number, and the loop ends when the second one is closed,
    // so text after the year is ignored.
    for (; *p && current < 2; ++p)
    {
        if (*p >= '0' && *p <= '9')
        {
            if (numbers[current] < INT32_MAX) numbers[current] = numbers[current] * 10 + (*p - '0');
        }
        else
            ++current;
    }
    // An absolute month counts from 1 and is reduced by one, while a relative month is a plain
    // number of months and is not.
    const int64_t month = numbers[0], year = numbers[1];
    const int64_t ticks =
        relative ? (month + year * 12) * kTicksPerMonth : ((month - 1) + (year - 1800) * 12) * kTicksPerMonth;
    // Clamped while still 64 bits wide; narrowing first would wrap a huge date to an unrelated
    // one.
    time = (int32_t)std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX);
}

// Replaces the set with the ids of the named regions on the current map, so the map must be loaded
// first. Null or empty text leaves the set empty. An unknown name is logged and skipped, and the
// names after it still count.
void ParseRegionListString(const char* text, BitArray& regions)
{
    regions.clearAll();
    const CTileGrid& grid = GetGame().GetTileGrid();
    forEachToken(text,
                 [&](const std::string& token)
                 {
                     const int id = grid.FindRegion(token.c_str());
                     if (id >= 0)
                         setBit(regions, id);
                     else if (theLogger)
                         theLogger->log(
                             LOG_ERROR,
                             "CScenario::ParseRegionListString(%s) didn't get a region ID for region %s",
                             text, token.c_str());
                 });
}

// Steps over the marker and then compares the two bytes just passed with it, high byte first. A
// mismatch shows that reader and writer fell out of step somewhere earlier, even if no read ran
// off the end.
bool ReadScenarioMarker(Packet& packet)
{
    packet.getMarker();
    if (packet.hasError()) return false;
    const int at = packet.getGetIndex();
    const uint8_t* bytes = packet.getBytes();
    // The index test comes first, so the two bytes before the read position are looked at only
    // when they exist.
    return at >= 2 && bytes[at - 2] == (uint8_t)(kPacketMarker >> 8) &&
           bytes[at - 1] == (uint8_t)(kPacketMarker & 0xFF);
}

// The file reader and the older packet streams use 100 as their default too, so a scenario that
// was never loaded answers like one that names no multiples.
CScenario::CScenario()
{
    for (int32_t& multiple : m_aiCostMultiples)
        multiple = 100;
}

CScenario::~CScenario() = default;

// A set bit is a position in m_playerDescriptions, not a player id, so the descriptions must be
// read before this is called. Labels match without regard to case, and when two descriptions share
// a label the first one takes the bit.
void CScenario::ParseSiteListString(const char* text, BitArray& slots) const
{
    slots.clearAll();
    forEachToken(text,
                 [&](const std::string& token)
                 {
                     for (int i = 0; i < m_playerDescriptions.getUsedSize(); ++i)
                     {
                         auto* description = static_cast<const CScenarioPlayerDescription*>(
                             m_playerDescriptions.getUnlocked(i));
                         if (description && strcasecmp(description->GetLabel().c_str(), token.c_str()) == 0)
                         {
                             setBit(slots, i);
                             return;
                         }
                     }
                     if (theLogger)
                         theLogger->log(LOG_ERROR,
                                        "CScenario::ParseSiteListString(%s) didn't get a site ID for site %s",
                                        text, token.c_str());
                 });
}

// ---- the scenario file ----

int CScenario::ReadFromIni(const char* fileName)
{
    // The steps depend on each other: the general section comes first, the default description
    // before the players that copy it, and the players before the default for random start sites.
    // An open error or a default description error returns at once, while a player description
    // error is held back until the rest has been read.
    CVaspIniFile ini;
    const int opened = ini.Open(fileName);
    if (opened != INI_OK) return opened;

    // The options supply the default player count for a scenario that names none.
    CGameOptions options;
    GetGame().CopyGameOptions(options);
    // Stored before any section is read, because the warnings of the readers below quote it.
    m_strFileName = fileName ? fileName : "";

    const int general = ini.FindSection("General");
    readGeneral(ini, general, options.StartPlayers);
    readRegions(ini);

    // The default description starts afresh from a new one, then takes its own keys.
    {
        // Passing a new object through the packet form resets the fields that the form carries, so
        // a second load into the same scenario does not inherit the previous file's defaults.
        CScenarioPlayerDescription fresh;
        Packet copy(1024);
        fresh.write(copy);
        m_defaultDescription.ReadFrom(copy, CVersionedArchive::GetCurrentVersion());
    }
    // In thousands: GetStartingCash multiplies by 1000, so this stands for 5,000,000. The three
    // defaults are set before the ini is read so that its keys can replace them.
    m_defaultDescription.SetStartingCashInThousands(5000);
    m_defaultDescription.SetStartingPrestige(100);
    m_defaultDescription.SetMonthsToGetCard(2);
    // Index -1 asks for the section's own keys as the default, where readPlayerDescriptions passes
    // the position of one player's entry.
    const int defaultCode = m_defaultDescription.ReadFromIni(ini, ini.FindSection("Players"), -1);
    if (defaultCode != 0) return defaultCode;

    // Kept rather than returned at once, so the awards and shortline tracks are still read when a
    // player entry fails.
    const int descriptionCode = readPlayerDescriptions(ini);

    if (readAwards(ini) != 0) return INI_EMPTY;

    // The default depends on how many descriptions were read: exactly one turns random start sites
    // off, none or several turn them on. The file's own key is asked afterwards so that it has the
    // last word.
    m_bAllowRandomStartSite = m_playerDescriptions.getUsedSize() != 1;
    ini.GetBoolByKey(general, "AllowRandomStartSite", m_bAllowRandomStartSite);

    // Cleared even when the section is missing, so no tracks stay behind from an earlier load.
    m_shortlineTracks.deleteAll();
    const int shortlines = ini.FindSection("Shortline_Track");
    if (shortlines >= 0) ParseStartingTracks(ini, shortlines, &m_shortlineTracks);
    return descriptionCode;
}

// Fills the scenario's plain settings, giving each missing key its default. The player counts are
// stored here as the file states them; checkPlayerCounts corrects them once the descriptions are
// known.
void CScenario::readGeneral(const CVaspIniFile& ini, int g, int32_t optionsPlayers)
{
    m_strName = ini.GetStringValue(g, "Name", "none");
    m_strDescription = ini.GetStringValue(g, "Description", "no description");
    m_strBackground = ini.GetStringValue(g, "Background", "no background");
    const std::string reader = "CScenario::ReadFromIni(" + m_strFileName + ")";
    m_strGeographyFile =
        dataFileName(ini.GetStringValue(g, "Geography", "na_standard.gmp"), "Geography", reader.c_str());
    m_strPoliticalFile =
        dataFileName(ini.GetStringValue(g, "Political", "na_standard.pmp"), "Political", reader.c_str());
    m_strHistoryFile =
        dataFileName(ini.GetStringValue(g, "History", "na_standard.txt"), "History", reader.c_str());
    m_bShowInList = ini.GetBoolValue(g, "ShowInList", true);
    m_bShowInMultiplayer = ini.GetBoolValue(g, "ShowInMultiplayer", false);
    m_bUseGameOptionsCash = ini.GetBoolValue(g, "UseGameOptionsCash", false);
    m_iRecommendedSortOrder = ini.GetIntValue(g, "RecommendedSortOrder", 9999);
    // The text from the file, or the string table's historical wording, is stored as it is; the
    // flag stays false so that GetTypeText returns this text. The flag is set only for packet
    // streams too old to carry a type.
    m_strType = ini.GetStringValue(g, "Type", theStringTable.GetFirstString(SID_ScenarioHistorical));
    m_bTypeIsHistorical = false;
    m_iStartYearEarliest = ini.GetIntValue(g, "StartYearEarliest", 1870);
    m_iStartYearLatest = ini.GetIntValue(g, "StartYearLatest", 1870);
    m_iEndYearEarliest = ini.GetIntValue(g, "EndYearEarliest", 1885);
    m_iEndYearLatest = ini.GetIntValue(g, "EndYearLatest", 1885);
    m_iStartYearDefault = ini.GetIntValue(g, "StartYearDefault", 1870);
    m_iEndYearDefault = ini.GetIntValue(g, "EndYearDefault", 1885);

    for (int c = 0; c < kScenarioPointsCategories; ++c)
        for (int place = 0; place < kScenarioPointsPlaces; ++place)
        {
            // Places count from 0, so the first place for track is the key "PointsForMostTrack_0".
            const std::string key = std::string("PointsFor") + kPointsKeys[c] + "_" + std::to_string(place);
            m_aiPoints[c][place] = ini.GetIntValue(g, key.c_str(), 0);
        }
    // Read, but these two categories never carry points.
    for (int place = 0; place < kScenarioPointsPlaces; ++place)
        m_aiPoints[POINTS_MOST_PASSENGERS][place] = m_aiPoints[POINTS_MOST_FREIGHT][place] = 0;

    m_bPrestigeForDividends = ini.GetBoolValue(g, "PrestigeForDividends", true);
    m_fInfluenceAllowed = ini.GetBoolValue(g, "Influence", true);
    m_fScandalAllowed = ini.GetBoolValue(g, "Scandal", true);
    applyInfluenceRule("CScenario::ReadFromIni(%s) m_fInfluenceAllowed(%d) overriding m_fScandalAllowed(%d)",
                       true);

    m_bUseDefaultNationalCreditModifiers = ini.GetBoolValue(g, "UseDefaultNationalCreditModifiers", true);
    // Set before the key is looked up, so a scenario that names no state keeps ECONOMY_NONE and
    // the parser is not run on an empty text.
    m_iInitialEconomicState = ECONOMY_NONE;
    std::string state;
    if (ini.GetStringByKey(g, "InitialEconomicState", state) == INI_OK)
        m_iInitialEconomicState = CEconomy::ParseEconomyState(state.c_str());
    m_iMonthsEconomicStateFrozen = ini.GetIntValue(g, "MonthsEconomicStateFrozen", 0);
    m_iMonthsInterestRateFrozen = ini.GetIntValue(g, "MonthsInterestRateFrozen", 0);
    m_iInitialPrimeRate = ini.GetIntValue(g, "InitialPrimeRate", 0);
    m_strRandomEventsAllowed = ini.GetStringValue(g, "RandomEventsAllowed", "");
    m_bPrestigeForRegionalDominance = ini.GetBoolValue(g, "PrestigeForRegionalDominance", true);

    m_iPlayerCountMinimum = ini.GetIntValue(g, "PlayerCountMinimum", 1);
    m_iPlayerCountMaximum = ini.GetIntValue(g, "PlayerCountMaximum", 8);
    m_iPlayerCountDefault = ini.GetIntValue(g, "PlayerCountDefault", optionsPlayers);
    // The default of -1 lies outside the 0 and 1 that older streams give, so a scenario that
    // leaves the key out can be told from one that answers it.
    m_iBankruptcyIsFatal = ini.GetIntValue(g, "BankruptcyIsFatal", -1);
    m_iBankruptcyDebtForgiven = ini.GetIntValue(g, "BankruptcyDebtForgiven", 100);
    for (int m = 0; m < COST_MULTIPLE_COUNT; ++m)
        m_aiCostMultiples[m] = ini.GetIntValue(g, kCostMultipleKeys[m], 100);
    m_bReducedAccess = ini.GetBoolValue(g, "ReducedAccess", false);

    // The purchase terms have a section of their own, apart from "Shortline_Track", which holds
    // the tracks.
    const int shortlines = ini.FindSection("Shortlines");
    m_iAdjacentPurchaseDelay = ini.GetIntValue(shortlines, "AdjacentPurchaseDelay", 12);
    m_iNonadjacentPurchaseDelay = ini.GetIntValue(shortlines, "NonadjacentPurchaseDelay", 48);
    m_iShortlinePurchasePriceMultiple = ini.GetIntValue(shortlines, "ShortlinePurchasePriceMultiple", 100);

    // The text is read only to warn about an unexpected value; whatever it says, the type stored
    // below is the same.
    std::string victory = ini.GetStringValue(g, "VictoryType", "prestige");
    if (strcasecmp(victory.c_str(), "prestige") != 0 && theLogger)
        theLogger->log(LOG_WARNING,
                       "Parsing scenario found unexpected VictoryType=%s, assuming VictoryType=prestige",
                       victory.c_str());
    m_iVictoryType = kScenarioVictoryPrestige; // the only victory type a scenario has
}

// Scandal cannot be allowed without influence. Both the file reader and the packet reader call
// this once the two flags are set, so the rule holds whichever way the scenario arrived.
void CScenario::applyInfluenceRule(const char* format, bool withFileName)
{
    if (m_fInfluenceAllowed || !m_fScandalAllowed) return;
    if (theLogger)
    {
        // Only influence 0 with scandal 1 gets this far, so those values are passed as constants.
        // The flag must match the format: one with a %s needs the file name as its first argument,
        // or the arguments would not fit the placeholders.
        if (withFileName)
            theLogger->log(LOG_WARNING, format, m_strFileName.c_str(), 0, 1);
        else
            theLogger->log(LOG_WARNING, format, 0, 1);
    }
    m_fScandalAllowed = false;
}

// Rebuilds the list from the two region sections. The first line that fails to parse ends the
// reading, and the regions before it are kept: if the fourth of ten lines fails, three remain.
void CScenario::readRegions(const CVaspIniFile& ini)
{
    m_regions.deleteAll();
    const int regions = ini.FindSection("Regions");
    const int resources = ini.FindSection("Region_Resources");
    const int count = cappedCount(ini.GetKeyCount(regions), "regions", m_strFileName);
    for (int i = 0; i < count; ++i)
    {
        auto* region = new CScenarioRegion;
        if (region->ParseRegionLine(ini, regions, resources, i) != 0)
        {
            delete region;
            break;
        }
        // From here the list owns the region; until then a failed one has to be deleted by hand.
        m_regions.add(region);
    }
}

// Each player starts as a copy of the default description and then applies its own entry, so the
// default must be complete before this runs. The first entry that fails stops the loop and its
// code is returned, with the earlier descriptions kept.
int CScenario::readPlayerDescriptions(const CVaspIniFile& ini)
{
    m_playerDescriptions.deleteAll();
    m_descriptionMap.clear();
    const int players = ini.FindSection("Players");
    const int keys = cappedCount(ini.GetKeyCount(players), "player descriptions", m_strFileName);
    int code = 0, required = 0;
    if (keys > 0)
    {
        // One entry for each key, all -1: no player has a description until SetDescriptionIndex
        // assigns one. Until then GetPlayerDescription answers with the default.
        m_descriptionMap.assign((size_t)keys, -1);
        for (int i = 0; i < keys; ++i)
        {
            auto* description = new CScenarioPlayerDescription;
            Packet copy(1024);
            // The packet form serves as the copy operation here, written and read back at the
            // current version.
            m_defaultDescription.write(copy);
            description->ReadFrom(copy, CVersionedArchive::GetCurrentVersion());
            code = description->ReadFromIni(ini, players, i);
            if (code != 0)
            {
                delete description;
                break;
            }
            m_playerDescriptions.add(description);
            if (description->IsRequired()) ++required;
        }
    }
    // Called even with no keys, since the counts are still checked against the required number;
    // the last argument tells it that a list length of zero is then not a limit.
    checkPlayerCounts(m_playerDescriptions.getUsedSize(), required, keys > 0);
    return code;
}

// Brings the counts into line with the descriptions. With 3 descriptions, 2 of them required, and
// counts of minimum 1, maximum 8 and default 6, the minimum becomes 2, the maximum 3 and the
// default 3.
void CScenario::checkPlayerCounts(int descriptions, int required, bool hadKeys)
{
    const char* file = m_strFileName.c_str();
    // Takes the count by reference and logs before it overwrites, so the message shows the number
    // from the file next to the bound that replaces it.
    auto warn = [&](const char* format, int32_t& value, int bound)
    {
        if (theLogger) theLogger->log(LOG_WARNING, format, file, value, bound);
        value = bound;
    };
    if (m_iPlayerCountMinimum < required)
        warn("CScenario::ReadFromIni %s minimum specified (%d) less than count of required players (%d)",
             m_iPlayerCountMinimum, required);
    // Without player keys there are no descriptions, and applying this bound would bring the
    // maximum down to 0, so it holds only when the file listed players.
    if (hadKeys && m_iPlayerCountMaximum > descriptions)
        warn("CScenario::ReadFromIni %s maximum specified (%d) more than count of players (%d)",
             m_iPlayerCountMaximum, descriptions);
    if (m_iPlayerCountDefault < required)
        warn("CScenario::ReadFromIni %s default specified (%d) less than count of required players (%d)",
             m_iPlayerCountDefault, required);
    if (hadKeys && m_iPlayerCountDefault > descriptions)
        warn("CScenario::ReadFromIni %s default specified (%d) more than count of players (%d)",
             m_iPlayerCountDefault, descriptions);
}

// The "Count" key, not the number of keys in the section, decides how many awards are read; they
// are numbered from 0. One award that cannot be made or read fails the whole load with INI_EMPTY,
// though the awards before it stay in the list.
int CScenario::readAwards(const CVaspIniFile& ini)
{
    m_awards.deleteAll();
    const int section = ini.FindSection("TrackBuildAwards");
    const int count = cappedCount(ini.GetIntValue(section, "Count", 0), "awards", m_strFileName);
    for (int i = 0; i < count; ++i)
    {
        const std::string type = ini.GetStringValue(section, AwardKey("%d_Type", i).c_str(), "Trans");
        CAward* award = CAward::Create(AwardKindFromName(type.c_str()), this);
        if (!award) return INI_EMPTY;
        if (!award->ReadFromIni(i, ini))
        {
            // The award has not been added to the list yet, so nothing else would free it.
            delete award;
            return INI_EMPTY;
        }
        m_awards.add(award);
    }
    return 0;
}

// ---- the map ----

void CScenario::BindToMap()
{
    // Turns the names held by the scenario into ids of the loaded map, so it must run after the
    // map is loaded and again if the map or the scenario is replaced.
    CGame& game = GetGame();
    const CTileGrid& grid = game.GetTileGrid();
    const bool client = game.IsNetworkClient();
    // An empty name or "none" keeps the id the region already has, while a name the map does not
    // know becomes kNoScenarioCountry.
    auto country = [&](const std::string& name, uint16_t current) -> uint16_t
    {
        if (name.empty() || strcasecmp(name.c_str(), "none") == 0) return current;
        const int id = grid.FindCountry(name.c_str());
        return id < 0 ? kNoScenarioCountry : (uint16_t)id;
    };
    for (int i = 0; i < m_regions.getUsedSize(); ++i)
    {
        auto* region = static_cast<CScenarioRegion*>(m_regions.getUnlocked(i));
        // Looked up on clients as well as on the host, from the region's key; GetRegion finds
        // regions by this id.
        region->SetMapRegionId(grid.FindRegion(region->GetKey().c_str()));
        // A client keeps the host's ids, which came with the packet.
        if (client) continue;
        region->SetBountyCountry(country(region->GetBountyCountryName(), region->GetBountyCountry()));
        region->SetAccessCountry(country(region->GetAccessCountryName(), region->GetAccessCountry()));
    }
    for (int i = 0; i < m_awards.getUsedSize(); ++i)
        static_cast<CAward*>(m_awards.getUnlocked(i))->Bind();
    // Refills three region sets of a description from its stored texts. ParseRegionListString
    // clears each set first, so binding again leaves no ids from a previous map.
    auto bindLists = [](CScenarioPlayerDescription& d)
    {
        ParseRegionListString(d.GetCannotEnterFully().c_str(), d.GetCannotEnterFullySet());
        ParseRegionListString(d.GetCannotEnterAtAll().c_str(), d.GetCannotEnterAtAllSet());
        ParseRegionListString(d.GetCannotBuyTrackIn().c_str(), d.GetCannotBuyTrackInSet());
    };
    for (int i = 0; i < m_playerDescriptions.getUsedSize(); ++i)
        bindLists(*static_cast<CScenarioPlayerDescription*>(m_playerDescriptions.getUnlocked(i)));
    // Players without a slot follow the default description's lists.
    bindLists(m_defaultDescription);
}

// ---- the packet form ----

void CScenario::write(Packet& packet)
{
    // The fields carry no tags, so their order and widths must match what ParsePacket reads at the
    // current version. Assign copies through this form too, so a field left out here is lost in
    // copies as well as on the network.
    packet.putString(m_strName);
    packet.putString(m_strDescription);
    packet.putString(m_strBackground);
    packet.putString(m_strGeographyFile);
    packet.putString(m_strPoliticalFile);
    packet.putString(m_strHistoryFile);
    // Sends the displayed text rather than m_strType, because a scenario from an old stream may
    // have only the historical flag. The receiver stores the text and clears the flag, and shows
    // the same wording.
    packet.putString(GetTypeText());
    packet.putWord((int16_t)m_iBankruptcyDebtForgiven);
    packet.putChar((char)m_iBankruptcyIsFatal);
    packet.putBool(m_bShowInList);
    packet.putBool(m_bShowInMultiplayer);
    packet.putBool(m_bUseGameOptionsCash);
    packet.putLong(m_iRecommendedSortOrder);
    packet.putByte((uint8_t)m_iVictoryType);
    // The number of places goes ahead of the table so that the reader can check it. The table is
    // sent place by place, with the categories inside, although the array is indexed by category
    // first.
    packet.putByte(kScenarioPointsPlaces);
    for (int place = 0; place < kScenarioPointsPlaces; ++place)
        for (int c = 0; c < kScenarioPointsCategories; ++c)
            packet.putLong(m_aiPoints[c][place]);
    packet.putBool(m_bPrestigeForDividends);
    packet.putBool(m_bPrestigeForRegionalDominance);
    packet.putBool(m_bAllowRandomStartSite);
    packet.putBool(m_fInfluenceAllowed);
    packet.putBool(m_fScandalAllowed);
    m_allowedRandomEvents.write(packet);
    packet.putBool(m_bUseDefaultNationalCreditModifiers);
    // These travel as 16-bit words, so a value must lie between -32768 and 32767 to arrive
    // unchanged. The order of the list is the order in which ParsePacket reads them.
    for (int32_t value : {m_iInitialEconomicState, m_iMonthsEconomicStateFrozen, m_iInitialPrimeRate,
                          m_iMonthsInterestRateFrozen, m_iStartYearEarliest, m_iStartYearLatest,
                          m_iEndYearEarliest, m_iEndYearLatest, m_iStartYearDefault, m_iEndYearDefault})
        packet.putWord((int16_t)value);
    for (int32_t multiple : m_aiCostMultiples)
        packet.putWord((int16_t)multiple);
    packet.putWord((int16_t)m_iShortlinePurchasePriceMultiple);
    packet.putBool(m_bReducedAccess);
    packet.putWord((int16_t)m_iPlayerCountDefault);
    packet.putWord((int16_t)m_iPlayerCountMinimum);
    packet.putWord((int16_t)m_iPlayerCountMaximum);
    // One unsigned byte each, so a delay has to lie between 0 and 255; the file's defaults of 12
    // and 48 do.
    packet.putByte((uint8_t)m_iAdjacentPurchaseDelay);
    packet.putByte((uint8_t)m_iNonadjacentPurchaseDelay);

    const int awards = countOf(m_awards);
    packet.putByte((uint8_t)awards);
    for (int i = 0; i < awards; ++i)
        static_cast<CAward*>(m_awards.getUnlocked(i))->write(packet);

    m_defaultDescription.write(packet);

    const int descriptions = countOf(m_playerDescriptions);
    packet.putByte((uint8_t)descriptions);
    if (descriptions > 0)
    {
        // The player-to-description map goes out as one block of little-endian 32-bit numbers, 12
        // bytes for 3 descriptions. The block is left out when there are none, and the reader
        // skips it on the same condition. A player without a map entry is sent as -1.
        std::vector<uint8_t> map((size_t)descriptions * 4);
        for (int i = 0; i < descriptions; ++i)
            PutLE32(map.data() + 4 * i,
                    (uint32_t)((size_t)i < m_descriptionMap.size() ? m_descriptionMap[(size_t)i] : -1));
        packet.putData(map.data(), (int)map.size());
        for (int i = 0; i < descriptions; ++i)
            static_cast<CScenarioPlayerDescription*>(m_playerDescriptions.getUnlocked(i))->write(packet);
    }

    const int regions = countOf(m_regions);
    packet.putByte((uint8_t)regions);
    for (int i = 0; i < regions; ++i)
        static_cast<CScenarioRegion*>(m_regions.getUnlocked(i))->write(packet);

    WriteStartingTrackList(packet, &m_shortlineTracks);
    // Must stay last: ReadScenarioMarker checks it to prove that everything before it was read in
    // step.
    packet.putMarker();
}

void CScenario::readOldStreamDefaults(uint32_t version)
{
    if (version < V(0, 0, 5, 42)) m_bTypeIsHistorical = true;
    if (version < V(0, 0, 5, 24)) m_strPoliticalFile = kOldDefaultPoliticalFile;
}

// Reads what write sends, with a version gate for each field that came later or changed its form.
// False means that the scenario is already partly overwritten, its old awards, descriptions and
// regions gone, so the caller must not go on using it.
bool CScenario::ParsePacket(Packet& packet, uint32_t version)
{
    m_awards.deleteAll();
    m_playerDescriptions.deleteAll();
    m_regions.deleteAll();
    m_descriptionMap.clear();

    std::string text;
    packet.getCString(m_strName);
    packet.getCString(m_strDescription);
    if (version >= V(0, 0, 5, 42)) packet.getCString(m_strBackground);
    const char reader[] = "CScenario::ParsePacket";
    // Read into a scratch string first, so that only the base name ever reaches the member.
    packet.getCString(text);
    m_strGeographyFile = dataFileName(text, "Geography", reader);
    if (version >= V(0, 0, 5, 24))
    {
        packet.getCString(text);
        m_strPoliticalFile = dataFileName(text, "Political", reader);
    }
    packet.getCString(text);
    m_strHistoryFile = dataFileName(text, "History", reader);
    if (version >= V(0, 0, 5, 42))
    {
        packet.getCString(m_strType);
        m_bTypeIsHistorical = false;
    }
    readOldStreamDefaults(version);

    m_iBankruptcyDebtForgiven = packet.getWord();
    // Older streams carry a bool here, which can give only 1 or 0 and never the -1 of an
    // unanswered key.
    m_iBankruptcyIsFatal = version >= V(0, 0, 5, 29) ? packet.getChar() : (packet.getBool() ? 1 : 0);
    m_bShowInList = packet.getBool();
    if (version >= V(1, 0, 0, 18)) m_bShowInMultiplayer = packet.getBool();
    m_bUseGameOptionsCash = packet.getBool();
    if (version >= V(0, 0, 5, 38)) m_iRecommendedSortOrder = packet.getLong();
    m_iVictoryType = (uint8_t)packet.getByte();

    // Cleared first because the stream may fill only part of the table, with fewer places or, in
    // older streams, fewer categories.
    for (auto& category : m_aiPoints)
        for (int32_t& points : category)
            points = 0;
    if (version >= V(0, 0, 5, 23))
    {
        const int places = (uint8_t)packet.getByte();
        // The number indexes m_aiPoints in the loop below, so it is refused before the first
        // write. Fewer places than the table holds are accepted, and the remaining ones stay zero.
        if (places > kScenarioPointsPlaces)
        {
            if (theLogger) theLogger->log(LOG_ERROR, "Scenario packet had bad number of places: %d", places);
            return false;
        }
        const int categories = version >= V(0, 0, 5, 47) ? kScenarioPointsCategories : 5;
        for (int place = 0; place < places; ++place)
            for (int c = 0; c < categories; ++c)
                m_aiPoints[c][place] = packet.getLong();
        m_bPrestigeForDividends = packet.getBool();
    }
    else
    {
        m_aiPoints[POINTS_MOST_TRACK][0] = 15;
        m_aiPoints[POINTS_MOST_TRACK][1] = 10;
        m_aiPoints[POINTS_MOST_TRACK][2] = 5;
        m_bPrestigeForDividends = true;
    }
    // The same rule as in readGeneral, applied again because a stream may hold points for these
    // two categories.
    for (int place = 0; place < kScenarioPointsPlaces; ++place)
        m_aiPoints[POINTS_MOST_PASSENGERS][place] = m_aiPoints[POINTS_MOST_FREIGHT][place] = 0;

    m_bPrestigeForRegionalDominance = version >= V(0, 0, 5, 29) ? packet.getBool() : true;
    m_bAllowRandomStartSite = version >= V(0, 0, 5, 33) ? packet.getBool() : true;
    m_fInfluenceAllowed = version >= V(0, 0, 5, 34) ? packet.getBool() : true;
    m_fScandalAllowed = version >= V(0, 0, 5, 38) ? packet.getBool() : true;
    if (version >= V(0, 0, 5, 34))
    {
        if (!m_allowedRandomEvents.read(packet, version)) return false;
    }
    else
        m_allowedRandomEvents.setSize(0);

    // Several fields share this gate. When the stream lacks one, the default is set without
    // reading, since reading a field that was not sent would shift all the fields after it.
    const bool v39 = version >= V(0, 0, 5, 39);
    m_bUseDefaultNationalCreditModifiers = v39 ? packet.getBool() : true;
    m_iInitialEconomicState = v39 ? (int32_t)packet.getWord() : (int32_t)ECONOMY_NONE;
    m_iMonthsEconomicStateFrozen = v39 ? packet.getWord() : 0;
    m_iInitialPrimeRate = packet.getWord();
    m_iMonthsInterestRateFrozen = version >= V(0, 0, 5, 42) ? packet.getWord() : 0;
    for (int32_t* year : {&m_iStartYearEarliest, &m_iStartYearLatest, &m_iEndYearEarliest, &m_iEndYearLatest,
                          &m_iStartYearDefault, &m_iEndYearDefault})
        *year = packet.getWord();
    // Older streams lay their multiples out differently; they are not taken from them.
    for (int32_t& multiple : m_aiCostMultiples)
        multiple = v39 ? packet.getWord() : 100;
    m_iShortlinePurchasePriceMultiple = packet.getWord();
    m_bReducedAccess = v39 ? packet.getBool() : false;
    m_iPlayerCountDefault = packet.getWord();
    m_iPlayerCountMinimum = packet.getWord();
    m_iPlayerCountMaximum = packet.getWord();
    const bool before29 = version < V(0, 0, 5, 29);
    if (before29) packet.getCString(text); // a text the game no longer uses
    m_iAdjacentPurchaseDelay = (uint8_t)packet.getByte();
    m_iNonadjacentPurchaseDelay = (uint8_t)packet.getByte();
    applyInfluenceRule("CScenario::ParsePacket m_fInfluenceAllowed(%d) overriding m_fScandalAllowed(%d)",
                       false);
    // The reads above are not checked one by one; this single test catches a short packet before
    // its contents are used to build lists.
    if (packet.hasError()) return false;

    int count = 0;
    if (!readCount(packet, "awards", count)) return false;
    for (int i = 0; i < count; ++i)
    {
        // The award's reader is given the scenario, as the file reader's CAward::Create is. A null
        // result ends the whole parse, because the start of the next record is then unknown.
        CAward* award = CAward::ReadFromPacket(packet, version, this);
        if (!award)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "Scenario packet award %d of %d could not be read", i, count);
            return false;
        }
        m_awards.add(award);
    }

    if (!m_defaultDescription.ReadFrom(packet, version)) return false;

    if (!readCount(packet, "player descriptions", count)) return false;
    if (count > 0)
    {
        std::vector<uint8_t> map((size_t)count * 4);
        // Makes sure the whole block is present before it is copied: a count of 5 needs 20 unread
        // bytes.
        if (packet.getUsedSize() - packet.getGetIndex() < (int)map.size()) return false;
        packet.getData(map.data(), (int)map.size());
        m_descriptionMap.resize((size_t)count);
        // The indices are stored as they came, without a range check; GetPlayerDescription and
        // GetAIPlayerName check them against the list when they use them.
        for (int i = 0; i < count; ++i)
            m_descriptionMap[(size_t)i] = (int32_t)GetLE32(map.data() + 4 * i);
        for (int i = 0; i < count; ++i)
        {
            auto* description = new CScenarioPlayerDescription;
            if (!description->ReadFrom(packet, version))
            {
                delete description;
                return false;
            }
            // Added only after a full read, so the list never holds a half-read description and a
            // failed one is freed above.
            m_playerDescriptions.add(description);
        }
    }

    if (!readCount(packet, "regions", count)) return false;
    for (int i = 0; i < count; ++i)
    {
        auto* region = new CScenarioRegion;
        if (!region->ReadFrom(packet, version))
        {
            delete region;
            return false;
        }
        m_regions.add(region);
    }

    // The oldest streams carry the influence deck here; nothing after it is needed.
    if (before29)
    {
        // Such streams end here for this reader: it takes neither the starting tracks nor the
        // closing marker from them, so only the packet's error state decides the result.
        CCardDeck* deck = GetGame().GetCardDeck();
        if (deck && !deck->ReadActionsFromPacket(packet, version)) return false;
        return !packet.hasError();
    }

    if (!ReadStartingTrackList(packet, version, &m_shortlineTracks)) return false;
    return ReadScenarioMarker(packet);
}

// Copies through the packet form, so only what write sends is carried over; m_strFileName, for
// one, keeps its own value. The other scenario is not const because write is not.
void CScenario::Assign(CScenario& other)
{
    if (&other == this) return;
    Packet copy(1024);
    other.write(copy);
    ParsePacket(copy, CVersionedArchive::GetCurrentVersion());
}

// Subtracts this scenario's sort order from the other's, the reverse of the usual comparison: with
// 10 here and 30 there the result is 20. The difference is taken in 64 bits and clamped, so
// extreme orders keep the right sign. Other modes, or no other object, compare as equal.
int CScenario::compare(const LibObject* other, int mode) const
{
    if (mode != 0 || !other) return 0;
    const auto* scenario = static_cast<const CScenario*>(other);
    const int64_t difference = (int64_t)scenario->m_iRecommendedSortOrder - m_iRecommendedSortOrder;
    return (int)std::clamp<int64_t>(difference, INT_MIN, INT_MAX);
}

// ---- queries ----

const char* CScenario::GetTypeText() const
{
    // The pointer refers to the string table or to m_strType, so it should not be kept across a
    // reload of the scenario.
    return m_bTypeIsHistorical ? theStringTable.GetFirstString(SID_ScenarioHistorical) : m_strType.c_str();
}

// An unknown index answers 100, the same value as a multiple that the scenario does not set.
int32_t CScenario::GetCostMultiple(int which) const
{
    return which >= 0 && which < COST_MULTIPLE_COUNT ? m_aiCostMultiples[which] : 100;
}

int32_t CScenario::GetPoints(int category, int place) const
{
    if (category < 0 || category >= kScenarioPointsCategories || place < 0 || place >= kScenarioPointsPlaces)
        return 0;
    return m_aiPoints[category][place];
}

// Translates a player id into a position in the description list. -1 stands both for an id outside
// the map and for a player without a slot. The result has no upper check here, so callers compare
// it with the list's size.
int32_t CScenario::GetDescriptionIndex(int playerId) const
{
    if (playerId < 0 || (size_t)playerId >= m_descriptionMap.size()) return -1;
    return m_descriptionMap[(size_t)playerId];
}

CScenarioPlayerDescription* CScenario::GetDescriptionAt(int index)
{
    if (index < 0 || index >= m_playerDescriptions.getUsedSize()) return nullptr;
    return static_cast<CScenarioPlayerDescription*>(m_playerDescriptions.getUnlocked(index));
}

// Always gives a description: the default stands in when the player has no slot, the slot lies
// outside the list or the entry is null. The reference lasts only until the descriptions are read
// again.
const CScenarioPlayerDescription& CScenario::GetPlayerDescription(int playerId) const
{
    const int index = GetDescriptionIndex(playerId);
    if (index < 0 || index >= m_playerDescriptions.getUsedSize()) return m_defaultDescription;
    const auto* description =
        static_cast<const CScenarioPlayerDescription*>(m_playerDescriptions.getUnlocked(index));
    return description ? *description : m_defaultDescription;
}

// For a player without a slot this is the shared default description, so a change made through it
// reaches all the other players without one.
CScenarioPlayerDescription& CScenario::GetPlayerDescription(int playerId)
{
    return const_cast<CScenarioPlayerDescription&>(
        static_cast<const CScenario*>(this)->GetPlayerDescription(playerId));
}

// Both the player id and the index must be below the number of descriptions, and a scenario
// without a map refuses every call. Two players may be given the same description; that is not
// checked here.
bool CScenario::SetDescriptionIndex(int playerId, int index)
{
    const int count = m_playerDescriptions.getUsedSize();
    if (m_descriptionMap.empty() || playerId < 0 || playerId >= count ||
        (size_t)playerId >= m_descriptionMap.size() || index < 0 || index >= count)
        return false;
    m_descriptionMap[(size_t)playerId] = index;
    return true;
}

// Unlike GetPlayerDescription, this does not fall back on the default description: a player
// without a slot gets an empty name.
std::string CScenario::GetAIPlayerName(int playerId) const
{
    const int index = GetDescriptionIndex(playerId);
    if (index < 0 || index >= m_playerDescriptions.getUsedSize()) return "";
    return static_cast<const CScenarioPlayerDescription*>(m_playerDescriptions.getUnlocked(index))
        ->GetAIPlayer();
}

int64_t CScenario::GetStartingCash(int playerId) const
{
    int64_t cash;
    if (m_bUseGameOptionsCash)
    {
        CGameOptions options;
        GetGame().CopyGameOptions(options);
        cash = options.StartMoney;
    }
    else
        cash = (int64_t)GetPlayerDescription(playerId).GetStartingCashInThousands() * 1000;
    // The category is tested first so that the amount is formatted only when the line will be
    // logged.
    if (theLogger && theLogger->isEnabled(LOGCAT_Scenario, LOG_INFO))
    {
        char amount[64];
        FormatMoney(amount, cash, true, false);
        theLogger->logCategory("CScenario::GetStartingCash(%d) using %s value %s", playerId,
                               m_bUseGameOptionsCash ? "GameOptions" : "Scenario", amount);
    }
    return cash;
}

// Follows the same switch as GetStartingCash: when the cash comes from the game options, the
// description's prestige is passed over too and a flat 100 is used.
int32_t CScenario::GetBankruptcyValue(int playerId) const
{
    return m_bUseGameOptionsCash ? 100 : GetPlayerDescription(playerId).GetStartingPrestige();
}

// Searches by the id that BindToMap stored, so it finds regions by map id only after binding.
// GetRegionAt takes the position in the scenario's own list instead.
CScenarioRegion* CScenario::GetRegion(int mapRegionId)
{
    for (int i = 0; i < m_regions.getUsedSize(); ++i)
    {
        auto* region = static_cast<CScenarioRegion*>(m_regions.getUnlocked(i));
        if (region && region->GetMapRegionId() == mapRegionId) return region;
    }
    return nullptr;
}

CScenarioRegion* CScenario::GetRegionAt(int index)
{
    if (index < 0 || index >= m_regions.getUsedSize()) return nullptr;
    return static_cast<CScenarioRegion*>(m_regions.getUnlocked(index));
}

CAward* CScenario::GetAwardAt(int index)
{
    if (index < 0 || index >= m_awards.getUsedSize()) return nullptr;
    return static_cast<CAward*>(m_awards.getUnlocked(index));
}

// The kind is checked before the cast, since only an award of the transcon kind may be treated as
// a CTransconBonus. A bad award index answers false, the same as a closed route.
bool CScenario::IsTransconRouteOpen(int awardIndex, int routeIndex, int playerId)
{
    CAward* award = GetAwardAt(awardIndex);
    if (!award || award->GetKind() != AWARD_TRANSCON) return false;
    return static_cast<CTransconBonus*>(award)->IsRouteOpen(playerId, routeIndex);
}

int CScenario::CountAwardsForPlayer(int playerId)
{
    int count = 0;
    for (int i = 0; i < m_awards.getUsedSize(); ++i)
        if (static_cast<CAward*>(m_awards.getUnlocked(i))->CanPlayerCompete(playerId)) ++count;
    return count;
}

// Returns the first match in list order, which is the order of the file or the packet, so a player
// who can compete for several awards gets the earliest one.
CAward* CScenario::FindAwardForPlayer(int playerId)
{
    for (int i = 0; i < m_awards.getUsedSize(); ++i)
    {
        auto* award = static_cast<CAward*>(m_awards.getUnlocked(i));
        if (award->CanPlayerCompete(playerId)) return award;
    }
    return nullptr;
}

// Passes the segment to each award whatever its kind or state; whether the change matters is left
// to the award.
void CScenario::NotifyAwardsOfTrackChange(CTrackSegment* segment)
{
    for (int i = 0; i < m_awards.getUsedSize(); ++i)
        static_cast<CAward*>(m_awards.getUnlocked(i))->CheckTrackChange(segment);
}

// Does nothing under the prestige victory type, the one readGeneral stores, so a scenario loaded
// from a file returns at the first line. Under another type each award finishes its MedalPass
// before its PeriodicCheck, and only then does the next award start.
void CScenario::RunAwardPass(int argument)
{
    if (m_iVictoryType == kScenarioVictoryPrestige) return;
    for (int i = 0; i < m_awards.getUsedSize(); ++i)
    {
        auto* award = static_cast<CAward*>(m_awards.getUnlocked(i));
        award->MedalPass();
        award->PeriodicCheck(argument);
    }
}
