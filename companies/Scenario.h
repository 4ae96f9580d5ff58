// CScenario: the rules under which a game is played on a map - its name and texts, the two map
// files, the ranges of start and end years, how many companies may play, the company slots and
// what each may do, the regions with their bounties and entry limits, the prestige for standings
// and dividends, the cost multiples, the shortline rules and the track-build awards. It is read
// from a scenario file, sent to the other machines of a session in its packet form, bound to the
// loaded map and then queried by the rest of the game. The game object owns the running game's
// scenario; the set-up screens make their own to show a file's summary.
#pragma once

#include "companies/ScenarioPlayerDescription.h"
#include "lib/ArrayList.h"
#include "lib/BitArray.h"
#include "lib/LibObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CAward;
class CScenarioRegion;
class CTrackSegment;
class CVaspIniFile;
class Packet;

// Points for standings: seven categories, three places each.
enum ScenarioPointsCategory
{
    POINTS_MOST_TRACK = 0,
    POINTS_MOST_CARGO = 1,
    POINTS_MOST_PASSENGERS = 2,
    POINTS_MOST_FREIGHT = 3,
    POINTS_BEST_ROI = 4,
    POINTS_BEST_OPERATING_RATIO = 5,
    POINTS_LOWEST_COST_PER_CAR_MILE = 6,
};
constexpr int kScenarioPointsCategories = 7;
constexpr int kScenarioPointsPlaces = 3;

// The cost multiples, in percent, in storage order.
enum ScenarioCostMultiple
{
    COST_TRACK_CONSTRUCTION = 0,
    COST_TRACK_MAINT,
    COST_ROW_PURCHASE,
    COST_ROW_MAINT,
    COST_TUNNEL_CONSTRUCTION,
    COST_ELECTRIFICATION,
    COST_SIGNALS,
    COST_ELECTRIFICATION_MAINT,
    COST_SIGNALS_MAINT,
    COST_LOCO_PURCHASE,
    COST_LOCO_MAINT,
    COST_CONSTRUCTION_SPEED,
    COST_MULTIPLE_COUNT // 12
};

constexpr int kScenarioVictoryPrestige = 0;

// Empty for 100 percent; else the label and how the cost compares with the usual, and a line
// break.
void FormatPercentText(const char* label, int32_t percent, std::string& out);
// Two blanks, the label, a colon, two blanks and the places with points above 0 ("1st - 5 pts")
// of the first count places (at most 10), and a line break; false and empty when no place has
// points.
bool FormatPlacePointsLine(const char* label, const int32_t* points, int count, std::string& out);
// Lists travel with byte counts.
constexpr int kScenarioMaxListCount = 127;

class CScenario : public LibObject
{
public:
    CScenario();
    ~CScenario() override;
    CScenario(const CScenario&) = delete;
    CScenario& operator=(const CScenario&) = delete;

    // A whole scenario file: 0, the ini reader's code when the file cannot be opened or is empty
    // (nothing changed), 142 for an award that fails, or the code of a company slot that failed.
    int ReadFromIni(const char* fileName);
    // Resolves the file's names against the loaded map: region ids and countries, the awards'
    // countries and city sets, the slots' region lists.
    void BindToMap();

    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override { ParsePacket(packet, version); }
    // Replaces the scenario with a packet's. The packet comes from the host: false when it is short,
    // a count or record is out of bounds or a marker is missing (what was read so far stays). File
    // names keep only their base names.
    bool ParsePacket(Packet& packet, uint32_t version);
    // A copy through the packet form at the current data version.
    void Assign(CScenario& other);
    // Mode 0: the other's RecommendedSortOrder minus this one's.
    int compare(const LibObject* other, int mode) const override;

    // The slot a player takes; the default description for a player without one.
    CScenarioPlayerDescription& GetPlayerDescription(int playerId);
    const CScenarioPlayerDescription& GetPlayerDescription(int playerId) const;
    int32_t GetDescriptionIndex(int playerId) const;
    CScenarioPlayerDescription* GetDescriptionAt(int index);
    int GetDescriptionCount() const { return m_playerDescriptions.getUsedSize(); }
    bool SetDescriptionIndex(int playerId, int index);
    bool HasNoPlayerDescriptions() const { return m_playerDescriptions.getUsedSize() == 0; }
    bool AllowRandomStartSite() const { return m_bAllowRandomStartSite; }
    CScenarioPlayerDescription& GetDefaultDescription() { return m_defaultDescription; }
    const CScenarioPlayerDescription& GetDefaultDescription() const { return m_defaultDescription; }
    // The AIPlayer text of the player's slot; empty without one.
    std::string GetAIPlayerName(int playerId) const;
    int64_t GetStartingCash(int playerId) const;
    int32_t GetBankruptcyValue(int playerId) const;
    bool CanBuildNewTrack(int playerId) const { return GetPlayerDescription(playerId).CanBuildNewTrack(); }
    bool CanSellTrack(int playerId) const { return GetPlayerDescription(playerId).CanSellTrack(); }
    bool CanOfferToBuyShortline(int playerId) const
    {
        return GetPlayerDescription(playerId).CanOfferToBuyShortline();
    }
    bool CanAbandonTrack(int playerId) const { return GetPlayerDescription(playerId).CanAbandonTrack(); }

    // The first region bound to the map region, null when none.
    CScenarioRegion* GetRegion(int mapRegionId);
    int GetRegionCount() const { return m_regions.getUsedSize(); }
    CScenarioRegion* GetRegionAt(int index);

    int GetAwardCount() const { return m_awards.getUsedSize(); }
    CAward* GetAwardAt(int index);
    bool IsTransconRouteOpen(int awardIndex, int routeIndex, int playerId);
    int CountAwardsForPlayer(int playerId);
    CAward* FindAwardForPlayer(int playerId);
    void NotifyAwardsOfTrackChange(CTrackSegment* segment);
    // The monthly pass over the awards, in list order: each one's medal pass, then its periodic
    // check with the argument. Nothing under the prestige victory type.
    virtual void RunAwardPass(int argument);

    // Once when a game's simulation is set up (not on a network client): posts the starting
    // tracks of the shortline company and of every company, then the initial shortline track of
    // each region whose shortlines have begun.
    void DoStartupWork();

    ArrayList& GetShortlineStartingTracks() { return m_shortlineTracks; }

    // The scenario described for the set-up screens and the log: instructions, victory, years,
    // options, bankruptcy and influence rules, awards, prestige, costs and access. With the game
    // options the years, difficulty, influence frequency and bankruptcy rule are the game's.
    void GetSummaryText(std::string& out, bool withGameOptions);
    // The name, files and delays, the awards and regions when their categories log, and the
    // summary without the game options.
    void dump() override;

    // Map region names into a set of region indexes, and slot labels into slot indexes; tokens
    // are separated by ";,. ".
    void ParseSiteListString(const char* text, BitArray& slots) const;

    const std::string& GetName() const { return m_strName; }
    const std::string& GetFileName() const { return m_strFileName; }
    const std::string& GetHistoryFileName() const { return m_strHistoryFile; }
    const std::string& GetDescription() const { return m_strDescription; }
    const std::string& GetBackground() const { return m_strBackground; }
    bool GetShowInList() const { return m_bShowInList; }
    bool GetShowInMultiplayer() const { return m_bShowInMultiplayer; }
    int32_t GetRecommendedSortOrder() const { return m_iRecommendedSortOrder; }
    int32_t GetVictoryType() const { return m_iVictoryType; }
    const std::string& GetGeographyFileName() const { return m_strGeographyFile; }
    const std::string& GetPoliticalFileName() const { return m_strPoliticalFile; }
    bool GetUseGameOptionsCash() const { return m_bUseGameOptionsCash; }
    int32_t GetStartYearEarliest() const { return m_iStartYearEarliest; }
    int32_t GetStartYearLatest() const { return m_iStartYearLatest; }
    int32_t GetEndYearEarliest() const { return m_iEndYearEarliest; }
    int32_t GetEndYearLatest() const { return m_iEndYearLatest; }
    int32_t GetStartYearDefault() const { return m_iStartYearDefault; }
    int32_t GetEndYearDefault() const { return m_iEndYearDefault; }
    int32_t GetPlayerCountMinimum() const { return m_iPlayerCountMinimum; }
    int32_t GetPlayerCountMaximum() const { return m_iPlayerCountMaximum; }
    int32_t GetPlayerCountDefault() const { return m_iPlayerCountDefault; }
    const std::vector<int32_t>& GetDescriptionMap() const { return m_descriptionMap; }
    int32_t GetPoints(int category, int place) const;
    bool GetPrestigeForDividends() const { return m_bPrestigeForDividends; }
    bool GetPrestigeForRegionalDominance() const { return m_bPrestigeForRegionalDominance; }
    bool IsInfluenceAllowed() const { return m_fInfluenceAllowed; }
    bool IsScandalAllowed() const { return m_fScandalAllowed; }
    bool GetUseDefaultNationalCreditModifiers() const { return m_bUseDefaultNationalCreditModifiers; }
    int32_t GetInitialEconomicState() const { return m_iInitialEconomicState; }
    int32_t GetMonthsEconomicStateFrozen() const { return m_iMonthsEconomicStateFrozen; }
    int32_t GetInitialPrimeRate() const { return m_iInitialPrimeRate; }
    int32_t GetMonthsInterestRateFrozen() const { return m_iMonthsInterestRateFrozen; }
    const BitArray& GetAllowedRandomEvents() const { return m_allowedRandomEvents; }
    const std::string& GetRandomEventsAllowed() const { return m_strRandomEventsAllowed; }
    bool GetReducedAccess() const { return m_bReducedAccess; }
    int32_t GetAdjacentPurchaseDelay() const { return m_iAdjacentPurchaseDelay; }
    int32_t GetNonadjacentPurchaseDelay() const { return m_iNonadjacentPurchaseDelay; }
    int32_t GetShortlinePurchasePriceMultiple() const { return m_iShortlinePurchasePriceMultiple; }
    int32_t GetBankruptcyDebtForgiven() const { return m_iBankruptcyDebtForgiven; }
    // The Type text; the string-table text for a historical scenario until a file or packet names
    // another.
    const char* GetTypeText() const;
    int32_t GetCostMultiple(int which) const;
    int32_t GetBankruptcyIsFatal() const { return m_iBankruptcyIsFatal; }

private:
    void readGeneral(const CVaspIniFile& ini, int general, int32_t optionsPlayers);
    void readRegions(const CVaspIniFile& ini);
    int readPlayerDescriptions(const CVaspIniFile& ini);
    void checkPlayerCounts(int descriptions, int required, bool hadKeys);
    int readAwards(const CVaspIniFile& ini);
    // Influence is needed for scandals.
    void applyInfluenceRule(const char* format, bool withFileName);
    // What the reader does not know from the packet.
    void readOldStreamDefaults(uint32_t version);

    std::string m_strName = "generic";
    std::string m_strFileName;
    std::string m_strHistoryFile;
    std::string m_strDescription;
    std::string m_strBackground;
    bool m_bShowInList = true;
    bool m_bShowInMultiplayer = false;
    int32_t m_iRecommendedSortOrder = 9999;
    int32_t m_iVictoryType = 0;
    std::string m_strGeographyFile = "na_standard.gmp";
    std::string m_strPoliticalFile = "na_standard.pmp";
    bool m_bUseGameOptionsCash = false;
    int32_t m_iStartYearEarliest = 0;
    int32_t m_iStartYearLatest = 0;
    int32_t m_iEndYearEarliest = 0;
    int32_t m_iEndYearLatest = 0;
    int32_t m_iStartYearDefault = 0;
    int32_t m_iEndYearDefault = 0;
    int32_t m_iPlayerCountMinimum = -1;
    int32_t m_iPlayerCountMaximum = -1;
    int32_t m_iPlayerCountDefault = -1;
    ArrayList m_regions{true};
    ArrayList m_playerDescriptions{true};
    ArrayList m_shortlineTracks{true};
    std::vector<int32_t> m_descriptionMap; // empty: no map
    int32_t m_aiPoints[kScenarioPointsCategories][kScenarioPointsPlaces] = {};
    bool m_bPrestigeForDividends = true;
    bool m_bPrestigeForRegionalDominance = true;
    bool m_fInfluenceAllowed = true;
    bool m_fScandalAllowed = true;
    bool m_bUseDefaultNationalCreditModifiers = true;
    int32_t m_iInitialEconomicState = -1;
    int32_t m_iMonthsEconomicStateFrozen = 0;
    int32_t m_iInitialPrimeRate = 0;
    int32_t m_iMonthsInterestRateFrozen = 0;
    BitArray m_allowedRandomEvents;
    std::string m_strRandomEventsAllowed;
    bool m_bReducedAccess = false;
    CScenarioPlayerDescription m_defaultDescription;
    int32_t m_iAdjacentPurchaseDelay = 12;
    int32_t m_iNonadjacentPurchaseDelay = 48;
    int32_t m_iShortlinePurchasePriceMultiple = 100;
    int32_t m_iBankruptcyDebtForgiven = 100;
    std::string m_strType;
    bool m_bTypeIsHistorical = true; // the string table's text, looked up when asked
    int32_t m_aiCostMultiples[COST_MULTIPLE_COUNT];
    bool m_bAllowRandomStartSite = true;
    ArrayList m_awards{true};
    int32_t m_iBankruptcyIsFatal = -1;
};

// The date of a slot's start times and of award medals: "month/year" (first tick of that month),
// or "+months/years" relative to the game's start. An empty text gives -1, not relative.
void ParseScenarioDate(const char* text, int32_t& time, bool& relative);
// Map region names into a set of map region indexes.
void ParseRegionListString(const char* text, BitArray& regions);
// Reads a record's closing marker: false when the packet ran short or the marker is wrong.
bool ReadScenarioMarker(Packet& packet);
