// A city: a named place of one to four tiles on the map, with its population by decade, its flags
// (resources it may take, port), the ten cities track may join it to, the companies' headquarters
// and track counts that decide who is present, and how many companies its access level admits.
// The city array creates and owns the cities; the game finds them by id.
//
// The segments that end at a city are threaded through the segments themselves; the city keeps the
// head of that list and each company's count, from which presence, access and the city's rate
// follow. Cargo, ledgers, cargo generators and timed effects join the city with their own classes.
#pragma once

#include "companies/Ledger.h"
#include "companies/PlayerData.h"
#include "lib/LibObject.h"
#include "world/CargoQueue.h"

#include <cstdint>
#include <string>
#include <vector>

class CCityEffectList;
class CTimedEffect;
class CTrackSegment;
class CVersionedArchive;
class CCargoGenerator;
class CCityCargoSummary;
class CResourceSite;
struct CargoGeneratorSummary;

// The id that stands for no city.
constexpr uint16_t kNoCity = 0xFFFF;
constexpr int kCityTileCount = 4;
constexpr int kCityNeighbourCount = 10;
// Populations for 1830, 1840, ... 2030.
constexpr int kCityDecadeCount = 21;
constexpr int kCityFirstDecadeYear = 1830;
constexpr int kCityAccessMin = 1;
constexpr int kCityAccessMax = 9;

// The three rates of a city.
constexpr int32_t kCityRateWar = 60;
constexpr int32_t kCityRateNormal = 100;
constexpr int32_t kCityRateMonopoly = 150;

// The flags word.
constexpr uint32_t CITY_FLAG_SMALL_NUMBER_MASK = 0x0000000F; // from the city file, kept as read
constexpr int CITY_FLAG_PORT_COUNT_SHIFT = 4;
constexpr uint32_t CITY_FLAG_PORT_COUNT_MASK = 0x000000F0;
constexpr uint32_t CITY_FLAG_CATTLE = 1u << 8;
constexpr uint32_t CITY_FLAG_GRAIN = 1u << 9;
constexpr uint32_t CITY_FLAG_TIMBER = 1u << 10;
constexpr uint32_t CITY_FLAG_OIL = 1u << 11;
constexpr uint32_t CITY_FLAG_MINING = 1u << 12;
constexpr uint32_t CITY_FLAG_FACTORY = 1u << 13;
constexpr uint32_t CITY_FLAG_PORT = 1u << 14;
constexpr uint32_t CITY_FLAG_EIGHTH_LETTER = 1u << 15;
constexpr int CITY_FLAG_LETTERS_SHIFT = 8;
constexpr uint32_t CITY_FLAG_RESOURCE_TYPE_MASK = 0x000F0000;
constexpr uint32_t CITY_FLAG_RESOURCES_PLACED_MASK = 0x00F00000;
constexpr uint32_t CITY_FLAG_RESOURCES_UNCOUNTED_MASK = 0x0F000000;

// The update the monthly work posts once for a port city that has grown.
constexpr int kCityPortGrownUpdate = 1026;
// The population (thousands) at which a port city's notice is posted.
constexpr int32_t kCityPortNoticePopulation = 11;
// A new resource comes one month in this many; at start-up every city tries once.
constexpr int kMonthlyResourceRange = 500;
// A city takes at most this many counted resources, and one more uncounted.
constexpr int kCityMaxCountedResources = 2;

// The city effect of a company's favour: its first track here consumes it and raises the access
// level.
constexpr int kCityEffectSpecialRight = 52;

// Results of the old city block's record reader.
constexpr int CITY_RECORD_TRUNCATED = 112;

// Footprint images by the shape of the city's tiles.
constexpr int kCityFootprintOneTile = 2450;

// The statistics ledger: each category + cargo class (0 passengers, 1 freight).
namespace CityCargoStat
{
enum : int
{
    DeliveredRevenue = 1, // deliveries ending here
    OriginRevenue = 3,    // deliveries that started here
    OriginUnits = 5,
    DeliveredUnits = 7,
    ExpiredUnits = 9,
    Count = 11,
};
}
constexpr int kCityCargoPeriods = 5;

class CCity : public LibObject
{
public:
    // An empty city: no tiles, id 0, rate 100, tables -1.
    CCity();
    // A city on count tiles given as x, y pairs (count 1 to 4; more are ignored). Its access level
    // starts at the base level kept to 1..9.
    CCity(const int32_t* tiles, int count);
    ~CCity() override;
    CCity(const CCity&) = delete;
    CCity& operator=(const CCity&) = delete;

    uint16_t GetId() const { return m_iId; }
    void SetId(uint16_t id) { m_iId = id; }

    const std::string& GetName() const { return m_strName; }
    const std::string& GetShortName() const { return m_strShortName; }
    // The key that lists, pair sections and city sets name the city by.
    const std::string& GetAbbreviation() const { return m_strAbbreviation; }
    void SetNames(const std::string& name, const std::string& shortName, const std::string& abbreviation);
    // The full name when width < 0 or it fits in width characters, else the short name.
    const char* GetDisplayName(int width) const;

    // Tile k, (-1, -1) when unused; tile 0 is the city's position.
    int32_t GetTileX(int k) const;
    int32_t GetTileY(int k) const;
    // A tile the city stands on: neither coordinate is -1.
    bool IsTileUsed(int k) const;
    void SetTile(int k, int32_t x, int32_t y);

    int GetRegion() const { return m_iRegion; }
    int GetCountry() const { return m_iCountry; }
    int GetState() const { return m_iState; }
    // The state's key name in the map's state table, "<unknown>" outside it.
    const char* GetStateText() const;
    void SetRegion(uint16_t region) { m_iRegion = region; }
    void SetCountry(int32_t country) { m_iCountry = country; }
    void SetState(int32_t state) { m_iState = state; }

    uint32_t GetFlags() const { return m_iFlags; }
    void SetFlags(uint32_t flags) { m_iFlags = flags; }
    int GetPortCount() const
    {
        return (int)((m_iFlags & CITY_FLAG_PORT_COUNT_MASK) >> CITY_FLAG_PORT_COUNT_SHIFT);
    }
    // The port letter of the city file.
    bool IsPort() const { return (m_iFlags & CITY_FLAG_PORT) != 0; }
    int32_t GetPortIconOffsetX() const { return m_iPortIconDx; }
    int32_t GetPortIconOffsetY() const { return m_iPortIconDy; }
    void SetPortIconOffset(int32_t dx, int32_t dy);

    // Population in thousands; setting it updates the size class and tiers and tells the user
    // interface when the size class changed.
    void SetPopulation(int32_t population);
    int32_t GetPopulation() const { return m_iPopulation; }
    int GetSizeClass() const { return m_iSizeClass; }
    // Class 0 passengers, 1 freight: the cargo thresholds the population reaches.
    int GetPopulationTier(int cargoClass) const;
    static int SizeClassFor(int32_t population);

    // The decade table as the city file gives it (-1 where unknown); the year table is filled
    // from it.
    void SetDecadeTable(const int32_t table[kCityDecadeCount]);
    const int32_t* GetDecadeTable() const { return m_decadeTable; }
    const int32_t* GetYearTable() const { return m_yearTable; }
    // The population for a year, interpolated within its decade; at least 1.
    int32_t GetSizeForYear(int year) const;

    // The ten cities track may join this one to, nearest first; kNoCity in an empty slot.
    uint16_t GetNeighbour(int slot) const;
    void SetNeighbour(int slot, uint16_t id);
    bool HasNeighbour(uint16_t id) const;
    uint16_t* GetNeighbours() { return m_neighbours; }
    const uint16_t* GetNeighbours() const { return m_neighbours; }

    // The city file's pairs: cities that may not, and cities that must, be neighbours.
    const std::vector<uint16_t>& GetIllegalPartners() const { return m_illegalPartners; }
    const std::vector<uint16_t>& GetMandatoryPartners() const { return m_mandatoryPartners; }
    bool IsIllegalPartner(uint16_t id) const;
    // Appended unless already listed.
    void AddIllegalPartner(uint16_t id);
    // Appended every time.
    void AddMandatoryPartner(uint16_t id);
    int16_t m_iMandatoryFillCount = 0;

    // The distance to another city in whole miles, -1 when that city does not exist.
    int DistanceTo(int cityId) const;

    // Headquarters by player slot, the shortline company's included.
    bool IsHQOf(int player) const;
    // The first company whose headquarters this is (the shortline slot is not one), kNoCity when
    // none.
    uint16_t GetHQOwner() const;
    // False for a company without headquarters.
    bool IsInPlayersHomeRegion(int player) const;
    // Returns whether the flag changed.
    bool SetHQ(int player, bool set);

    // Track segments of each company that end here; kept by the segment bookkeeping.
    uint16_t GetSegmentCount(int player) const;

    // The segments that end here, linked through the segments themselves. A segment joins at the
    // head and raises its owner's count; a company's first track here counts the city in its
    // region and may raise the access level. Leaving lowers the count and may lower the level.
    void AddSegment(CTrackSegment* segment);
    void RemoveSegment(CTrackSegment* segment);
    // A segment changed hands: the counts, the access level, the routes and the open ends follow.
    void ChangeTrackOwner(int32_t segmentId, int oldOwner, int newOwner);
    // The first registered segment of the list; the rest follow through
    // CTrackSegment::GetNextAtCity.
    CTrackSegment* GetFirstSegment() const;
    int CountSegments() const;
    // The first segment to the other city, of the owner unless owner is kNoCity.
    CTrackSegment* FindSegmentTo(int otherCity, int owner) const;
    // The id of a segment to the other city other than the excluded one, -1 when none. Unless all,
    // only finished segments with trains count.
    int32_t FindSegmentIndexTo(int otherCity, int32_t excludedSegment, bool all) const;
    bool HasSegmentTo(int otherCity, int owner) const;

    // Headquarters, or without operatingOnly any segment of the company here, or with it a
    // finished segment other than the excluded one.
    bool HasPlayerPresence(int player, bool operatingOnly, int32_t excludedSegment) const;
    // The company may build on from here: headquarters, the shortline company, or a segment of the
    // company that is finished or open at this end.
    bool IsConnectedForPlayer(int player) const;
    // Flags (kPlayerSlotCount of them, may be null) of the companies present: headquarters, or
    // with all any segment, else a segment that is finished, has trains, may operate and whose
    // owner is not halted. The shortline company has its slot too. Returns how many.
    int GetPlayersPresent(bool* flags, bool all) const;
    int CountPlayersPresent() const { return GetPlayersPresent(nullptr, true); }
    // A neighbour is the company's headquarters or has its track (finished and registered, when
    // operatingOnly).
    bool HasNeighbourWithPlayer(int player, bool operatingOnly) const;
    // Opens this end of every segment of the company that is closed here.
    void ClearPlayerEndFlags(int player);
    // The company (not the shortline company) meets every other company whose finished track
    // ends here.
    void MeetOtherCompanies(int player);

    // Whether the company may lay track starting here; on refusal the reason goes to refusal (may
    // be null). With the override the shortline company is let in whatever its year and track here.
    bool CheckPlayerAccess(int player, std::string* refusal, bool shortlineOverride) const;
    // Whether the company may end a new segment here, within the access level and the room for
    // track.
    bool PlayerCanBuildToHere(int player) const;

    // Monopoly, normal or rate war from the operating companies present and their relations;
    // the user interface hears of a change.
    void UpdateRateState();

    // The city's timed effects: the list is made on the first effect. Its owner is the company
    // holding the city's favour, 0xFFFF without one or without a list.
    CCityEffectList* GetEffectList() const { return m_pEffects; }
    // Takes the effect; false when it was refused.
    bool AddEffect(CTimedEffect* effect);
    uint16_t GetEffectOwner() const;
    bool HasEffect(int kind) const;
    // The first effect of the kind ends (without news) and is deleted.
    void RemoveEffect(int kind);

    // Resources (CityResources.cpp). The checks leave the reason for a refusal in text (may be
    // null); an uncounted resource is not counted against the region or the city's first two.
    bool CanAddResource(bool uncounted, std::string* text) const;
    bool CanProduceResource(int type, bool uncounted, std::string* text) const;
    bool CanTakeAnyResource(bool uncounted, std::string* text) const;
    // One chance in range of a new counted resource; quiet keeps it from the players.
    void PickResource(int range, bool quiet);
    // A new resource of the type: a site toward a city that takes it, placed near the city.
    bool PlaceNewResource(int type, bool quiet, bool counted);
    // Puts the site on a tile near the city whose terrain's mark for its type is at least the
    // minimum; false when no tile qualifies.
    bool PickResourceLocation(CResourceSite* site, int minimum);
    // The type the city produces (0 none) and the resources placed, counted and uncounted.
    int GetResourceType() const { return (int)((m_iFlags & CITY_FLAG_RESOURCE_TYPE_MASK) >> 16); }
    int GetResourceCount() const { return (int)((m_iFlags & CITY_FLAG_RESOURCES_PLACED_MASK) >> 20); }
    int GetUncountedResourceCount() const
    {
        return (int)((m_iFlags & CITY_FLAG_RESOURCES_UNCOUNTED_MASK) >> 24);
    }

    // Bounties. The bounty for a company of the country (0xFFFF: any): 0 when none is offered,
    // -1 when no track could be planned to any of the first three neighbours (nothing is kept
    // then), else the value worked out once and kept.
    int32_t AssignBounty(uint16_t country);
    // The same figure without keeping it, for readers off the engine thread (the computer
    // companies, the interface): the kept value is part of the shared game, so it may only be
    // filled in the engine's steps, which every machine of a network game takes alike.
    int32_t EstimateBounty(uint16_t country) const;
    bool HasBounty(uint16_t country) const;
    // Pays the company its bounty once; 0xFFFF (or -1) withdraws the bounty.
    void PayBounty(int player);
    // What the cargo waiting here to be carried is worth, in dollars. The city's cargo queue comes
    // with the cargo; until then nothing waits.
    int64_t GetWaitingCargoValue() const { return 0; }

    // The price of a station here: the full price for a company already present by its
    // headquarters or its track, the additional price otherwise.
    int32_t GetStationCost(int player) const;

    // 2, plus 2 for a city of three or four tiles or 1 for one of two; one less under the
    // scenario's reduced access.
    int GetBaseAccessLevel() const;
    int GetAccessLevel() const { return m_iAccessLevel; }
    void SetAccessLevel(int level) { m_iAccessLevel = level; }
    // One step while within 1..9; false (and logged) at the limit.
    bool IncreaseAccess();
    bool DecreaseAccess();

    // The tile directions through which track can enter the city, from its first tile; stored.
    int32_t ComputeTrackCapacity();
    int32_t GetTrackCapacity() const { return m_iTrackCapacity; }

    // The image of the city's footprint, -1 for a shape without one.
    int GetFootprintImageId() const;

    int32_t GetRateState() const { return m_iRateState; }
    bool IsBountyPaid() const { return m_bBountyPaid != 0; }
    int32_t GetCachedBounty() const { return m_iCachedBounty; }
    bool IsPortNoticeSent() const { return m_bPortNoticeSent != 0; }

    // The monthly step's part of the city: a port that has grown is announced once, and a new
    // resource may appear.
    void DoMonthlyWork();

    // Cargo (CityCargo.cpp): what waits here for a segment, made here or handed on here.
    // Takes the cargo into the city's queue, free to leave after delay.
    void QueueCargo(CCargo* cargo, int32_t delay);
    // Every tick: each cargo that may leave is delivered when this is its destination, else put on
    // the segment its route takes from here, or dropped when there is none.
    void AssignCargoToSegmentQueues();
    CCargoQueue& GetCargoQueue() { return m_qCentralCargo; }
    // Revenue and cars of the deliveries starting and ending here and of the cargo expiring here.
    CLedger& GetStatisticsLedger() { return m_statistics; }
    // Cargo routed onto each company's segments here, by player slot.
    CLedger& GetCarrierLedger() { return m_carrierLedger; }
    // The generators of a class in the order their cargo names them; null outside the list.
    int GetCargoGeneratorCount(int cargoClass) const;
    CCargoGenerator* GetCargoGenerator(int cargoClass, int index) const;
    // Takes the generator (owned from then on) at the end of its class's list; false, and not
    // taken, for a class that is neither 0 nor 1 or a full list.
    bool AppendCargoGenerator(CCargoGenerator* generator);

    // Cargo generation (CityCargoGeneration.cpp). A new generator toward the destination with the
    // base amount, owning the resource site (may be null), appended to its class's list and
    // announced; null, and nothing made, toward this city itself, for a full list or a class that
    // is neither 0 nor 1 (the site then stays the caller's).
    CCargoGenerator* AddCargoGenerator(int destination, int amount, int cargoClass, CResourceSite* site);
    // The day's cargo of every generator of the class, into this city's queue.
    void GenerateNewCargo(int cargoClass);
    // The summary of generator index of the class; false outside the list.
    bool GetDestination(int cargoClass, int index, CargoGeneratorSummary& out) const;
    // Whether a generator of the class leads to the destination.
    bool HasCargoGeneratorTo(int destination, int cargoClass) const;
    // The base quantities of the generators toward the destination, of the class or of both (-1).
    int GetBaseQuantityTo(int destination, int cargoClass) const;
    // The cars a month of the generators toward the destination, of the class or of both (-1).
    int CountDestinationsOfClass(int destination, int cargoClass) const;
    // Cars a month of the class or of both (-1), over the first ten generators of a class up to
    // the first without a destination.
    int GetTotalQuantity(int cargoClass) const;
    // What the city's cargo would be worth a month at each class's base and per-mile values.
    int64_t GetPotentialValue() const;
    // Per class the cars a month toward the destination, and the sum of tariff x cars.
    void GetCargoTotals(int destination, int32_t quantities[2], int64_t& value) const;
    // The city's cargo by destination with each company's deliveries there (CityCargoView.cpp);
    // with incoming, also what the destinations send here.
    void GetCargoSummary(CCityCargoSummary& out, bool withIncoming) const;

    // One record of the old city block of early map archives: 0, or CITY_RECORD_TRUNCATED when
    // the archive ends inside it (or a count or length cannot be right).
    int ReadFromArchive(CVersionedArchive& archive);

private:
    // The bounty: 'offered' tells a figure worth keeping from a refusal (0).
    int32_t WorkOutBounty(uint16_t country, bool& offered) const;
    void fillYearTable();
    void setPopulationQuietly(int32_t population);
    int32_t countEntryFrom(int x, int y, int fromX, int fromY, bool recurse) const;
    // The list's links, unregistered segments included.
    CTrackSegment* nextInList(const CTrackSegment* segment) const;
    bool isListed(const CTrackSegment* segment) const;
    bool isEndClosedHere(const CTrackSegment* segment) const;
    bool shortlineMayBuildHere(int shortline) const;

    uint8_t m_bHQ[kPlayerSlotCount] = {};
    std::string m_strName;
    std::string m_strShortName;
    std::string m_strAbbreviation;
    int32_t m_tileX[kCityTileCount] = {-1, -1, -1, -1};
    int32_t m_tileY[kCityTileCount] = {-1, -1, -1, -1};
    uint16_t m_iId = 0;
    int32_t m_iPopulation = 0;
    int32_t m_iSizeClass = -1;
    int32_t m_iPopulationTier[2] = {};
    int32_t m_decadeTable[kCityDecadeCount];
    int32_t m_iState = -1;
    int32_t m_iCountry = -1;
    uint16_t m_iRegion = 0xFFFF;
    uint16_t m_neighbours[kCityNeighbourCount];
    uint32_t m_iFlags = 0;
    uint8_t m_bBountyPaid = 0;
    uint16_t m_segmentCounts[kPlayerSlotCount] = {};
    uint8_t m_bPortNoticeSent = 0;
    int32_t m_iPortIconDx = -1;
    int32_t m_iPortIconDy = -1;
    std::vector<uint16_t> m_illegalPartners;
    std::vector<uint16_t> m_mandatoryPartners;
    int32_t m_yearTable[kCityDecadeCount];
    // Head of the list of segments that end here.
    CTrackSegment* m_pFirstSegment = nullptr;
    int32_t m_iTrackCapacity = 0;
    int32_t m_iCachedBounty = -1;
    int32_t m_iRateState = kCityRateNormal;
    CCityEffectList* m_pEffects = nullptr;
    int32_t m_iAccessLevel = 0;

    CCargoQueue m_qCentralCargo;
    CLedger m_statistics;
    CLedger m_carrierLedger;
    std::vector<CCargoGenerator*> m_cargoGenerators[2];
};

// The distance of two cities' first tiles in miles; -1 x the miles per square when either does
// not exist.
double GetCityDistance(int cityA, int cityB);
// The same for two points of the map.
double GetPointDistance(int x1, int y1, int x2, int y2);
