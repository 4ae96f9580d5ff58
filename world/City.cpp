// A city: names, tiles, population by decade, headquarters, access levels, track capacity and the
// old archive record.
#include "world/City.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/TimedEffect.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/VersionedArchive.h"
#include "world/CargoGenerator.h"
#include "world/CityArray.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// The fixed part of an old archive record.
constexpr size_t kRecordFixedBytes = 74;
// Names in old archives are short; a longer length is a damaged record.
constexpr size_t kMaxRecordName = 4096;

// Narrows a 64-bit result to 32 bits by pinning it at the nearest limit, so an oversized sum or
// product keeps its sign instead of wrapping.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// Builds the value from its low byte and then its high byte, so the result does not depend on the
// host's byte order. Bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF gives -1, the mark for an unused
// tile or an unknown decade.
int16_t readI16(const uint8_t* p)
{
    return (int16_t)(uint16_t)(p[0] | (p[1] << 8));
}

// Without a scenario nothing is reduced, so free play keeps the unreduced base level.
bool scenarioReducesAccess()
{
    const CScenario* scenario = GetGame().GetScenario();
    return scenario && scenario->GetReducedAccess();
}

double milesPerSquare()
{
    return (double)GetGame().GetEngineOptions().nMilesPerGameSquare;
}

} // namespace

// The tables and neighbour slots have no initializer in the class, so they are filled here. Zeros
// would read as real populations and as links to city 0.
CCity::CCity()
{
    std::fill(std::begin(m_decadeTable), std::end(m_decadeTable), -1);
    std::fill(std::begin(m_yearTable), std::end(m_yearTable), -1);
    std::fill(std::begin(m_neighbours), std::end(m_neighbours), kNoCity);
    m_statistics.AllocateMemory(CityCargoStat::Count, LEDGER_MONTH, kCityCargoPeriods);
    m_carrierLedger.AllocateMemory(kPlayerSlotCount, LEDGER_MONTH, kCityCargoPeriods);
}

// A null tile pointer or a count of zero leaves every tile unused.
CCity::CCity(const int32_t* tiles, int count) : CCity()
{
    for (int k = 0; tiles && k < count && k < kCityTileCount; ++k)
    {
        m_tileX[k] = tiles[2 * k];
        m_tileY[k] = tiles[2 * k + 1];
    }
    // The base level depends on which tiles are used, so it can only be worked out after the loop
    // above.
    m_iAccessLevel = std::clamp(GetBaseAccessLevel(), kCityAccessMin, kCityAccessMax);
}

// The city owns its generators and effect list through raw pointers. A copied city would delete
// them a second time, and copying is deleted in the class.
CCity::~CCity()
{
    // The queue deletes its own cargo.
    for (std::vector<CCargoGenerator*>& list : m_cargoGenerators)
        for (CCargoGenerator* generator : list)
            delete generator;
    // Freed with the city, nothing told: the game that held it is going.
    delete m_pEffects;
}

void CCity::SetNames(const std::string& name, const std::string& shortName, const std::string& abbreviation)
{
    m_strName = name;
    m_strShortName = shortName;
    m_strAbbreviation = abbreviation;
}

const char* CCity::GetDisplayName(int width) const
{
    // The comparison includes the limit: an 11-character name is returned at width 11 but not at
    // width 10. The short name is returned without being measured. Either pointer lasts only until
    // the names change.
    if (width < 0 || m_strName.size() <= (size_t)width) return m_strName.c_str();
    return m_strShortName.c_str();
}

int32_t CCity::GetTileX(int k) const
{
    return k >= 0 && k < kCityTileCount ? m_tileX[k] : -1;
}

int32_t CCity::GetTileY(int k) const
{
    return k >= 0 && k < kCityTileCount ? m_tileY[k] : -1;
}

bool CCity::IsTileUsed(int k) const
{
    // Only -1 marks an unused coordinate, so a tile in row or column 0 still counts as used.
    return k >= 0 && k < kCityTileCount && m_tileX[k] != -1 && m_tileY[k] != -1;
}

void CCity::SetTile(int k, int32_t x, int32_t y)
{
    if (k < 0 || k >= kCityTileCount) return;
    m_tileX[k] = x;
    m_tileY[k] = y;
}

const char* CCity::GetStateText() const
{
    return GetGame().GetTileGrid().GetStateTable().GetNameOrUnknown(m_iState);
}

void CCity::SetPortIconOffset(int32_t dx, int32_t dy)
{
    m_iPortIconDx = dx;
    m_iPortIconDy = dy;
}

// Each limit is the first population of the next class: 93 is class 1 and 94 is class 2. Class -1
// means no population, and it makes the station cost zero.
int CCity::SizeClassFor(int32_t p)
{
    if (p < 1) return -1;
    if (p < 11) return 0;
    if (p < 94) return 1;
    if (p < 188) return 2;
    if (p < 375) return 3;
    if (p < 750) return 4;
    return 5;
}

// Sets the population with everything derived from it but posts no update, so the archive reader
// can use it while loading. Code that assigned m_iPopulation directly would leave the size class
// and tiers stale.
void CCity::setPopulationQuietly(int32_t population)
{
    m_iPopulation = population;
    m_iSizeClass = SizeClassFor(population);
    const CEngineOptions& options = GetGame().GetEngineOptions();
    for (int c = 0; c < 2; ++c)
    {
        int tier = 0;
        // The tier is the number of leading thresholds reached, from 0 to 10. With thresholds 10,
        // 50, 100 and a population of 60 it is 2. Counting stops at the first threshold not met,
        // so this relies on thresholds that rise.
        while (tier < 10 && population >= options.nCG_PopulationThresholds[c][tier])
            ++tier;
        m_iPopulationTier[c] = tier;
    }
}

void CCity::SetPopulation(int32_t population)
{
    const int oldClass = m_iSizeClass;
    setPopulationQuietly(population);
    // Growth within a class is not announced: going from 100 to 150 stays in class 2 and posts
    // nothing, while going from 93 to 94 does post.
    if (m_iSizeClass != oldClass)
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_CITY_CHANGED, m_iId, kPlayerLocal, 0);
}

int CCity::GetPopulationTier(int cargoClass) const
{
    return cargoClass == 0 || cargoClass == 1 ? m_iPopulationTier[cargoClass] : 0;
}

void CCity::SetDecadeTable(const int32_t table[kCityDecadeCount])
{
    std::copy(table, table + kCityDecadeCount, m_decadeTable);
    fillYearTable();
}

// Copies the decade table and replaces each -1, leaving the original with its gaps. Gaps between
// two known decades are filled on a straight line, and those after the last known one repeat its
// value. A table of nothing but -1 becomes all 1.
void CCity::fillYearTable()
{
    std::copy(std::begin(m_decadeTable), std::end(m_decadeTable), m_yearTable);
    // The first entry must hold a value, because the loop below needs a left end for its first
    // gap.
    if (m_yearTable[0] == -1) m_yearTable[0] = 1;
    int last = 0;
    for (int i = 1; i < kCityDecadeCount; ++i)
    {
        if (m_yearTable[i] == -1) continue;
        const int span = i - last;
        const int64_t left = m_yearTable[last];
        const int64_t right = m_yearTable[i];
        // For 10, -1, -1, 40 the span is 3, so the gaps become 10 + 30 / 3 = 20 and 10 + 60 / 3 =
        // 30. Multiplying before dividing keeps the fraction until the end: from 10 to 15 the
        // steps are 11 and 13.
        for (int k = 1; k < span; ++k)
            m_yearTable[last + k] = clampToInt32(left + (k * (right - left)) / span);
        last = i;
    }
    for (int i = last + 1; i < kCityDecadeCount; ++i)
        m_yearTable[i] = m_yearTable[last];
}

int32_t CCity::GetSizeForYear(int year) const
{
    int decade = 0, inDecade = 0;
    SplitYearToDecade(year, decade, inDecade);
    int64_t value = m_yearTable[decade];
    // With 20 in this decade and 40 in the next, five years in gives 20 + 20 * 5 / 10 = 30. The
    // last decade has no successor, so its value holds for all its years.
    if (inDecade != 0 && decade + 1 < kCityDecadeCount)
        value += ((int64_t)m_yearTable[decade + 1] - m_yearTable[decade]) * inDecade / 10;
    return clampToInt32(std::max<int64_t>(value, 1));
}

uint16_t CCity::GetNeighbour(int slot) const
{
    return slot >= 0 && slot < kCityNeighbourCount ? m_neighbours[slot] : kNoCity;
}

void CCity::SetNeighbour(int slot, uint16_t id)
{
    if (slot >= 0 && slot < kCityNeighbourCount) m_neighbours[slot] = id;
}

bool CCity::HasNeighbour(uint16_t id) const
{
    // Empty slots hold kNoCity, so without this test asking for kNoCity would find a match in any
    // city with a free slot.
    return id != kNoCity &&
           std::find(std::begin(m_neighbours), std::end(m_neighbours), id) != std::end(m_neighbours);
}

bool CCity::IsIllegalPartner(uint16_t id) const
{
    return std::find(m_illegalPartners.begin(), m_illegalPartners.end(), id) != m_illegalPartners.end();
}

void CCity::AddIllegalPartner(uint16_t id)
{
    if (!IsIllegalPartner(id)) m_illegalPartners.push_back(id);
}

void CCity::AddMandatoryPartner(uint16_t id)
{
    m_mandatoryPartners.push_back(id);
}

// Measures between the first tiles and drops the fraction. At 10 miles a square, cities 3 columns
// and 4 rows apart are 50 miles apart. The clamp comes before the cast because converting an
// out-of-range double to int is undefined.
int CCity::DistanceTo(int cityId) const
{
    const CCity* other = GetGame().GetCity(cityId);
    if (!other) return -1;
    const double d = GetPointDistance(m_tileX[0], m_tileY[0], other->m_tileX[0], other->m_tileY[0]);
    return (int)std::clamp(d, (double)INT_MIN, (double)INT_MAX);
}

bool CCity::IsHQOf(int player) const
{
    return player >= 0 && player < kPlayerSlotCount && m_bHQ[player] != 0;
}

bool CCity::IsInPlayersHomeRegion(int player) const
{
    const CPlayer* company = player < 0 ? nullptr : GetGame().GetPlayerArray().GetPlayer(player);
    // A company without headquarters reports region -1, which must not count as a match with any
    // city.
    return company && company->GetHQRegion() != -1 && company->GetHQRegion() == m_iRegion;
}

uint16_t CCity::GetHQOwner() const
{
    // Stops before the shortline slot. If several companies have the flag here, the lowest slot
    // wins.
    for (int p = 0; p < kMaxPlayers; ++p)
        if (m_bHQ[p]) return (uint16_t)p;
    return kNoCity;
}

// Changes only this player's flag. Setting it does not clear another company's flag here or the
// same company's flag in another city, so a move needs a call for each city.
bool CCity::SetHQ(int player, bool set)
{
    if (player < 0 || player >= kPlayerSlotCount) return false;
    const bool was = m_bHQ[player] != 0;
    if (theDebugOptions.TRACE_HQ_STUFF && theLogger)
        theLogger->log(LOG_INFO, "%s HQ for %d in %s: was %s", set ? "Setting" : "Unsetting", player,
                       m_strName.c_str(), was ? "set" : "unset");
    m_bHQ[player] = set ? 1 : 0;
    return was != set;
}

uint16_t CCity::GetSegmentCount(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_segmentCounts[player] : 0;
}

int32_t CCity::GetStationCost(int player) const
{
    const CEngineOptions& options = GetGame().GetEngineOptions();
    const bool present = IsHQOf(player) || GetSegmentCount(player) > 0;
    const int64_t price = present ? options.nStationCostNew : options.nStationCostAddl;
    // The price is multiplied by the size class plus one: class 3 at a price of 50 costs 200. The
    // product is formed in 64 bits and then pinned to the 32-bit range.
    return clampToInt32((int64_t)(m_iSizeClass + 1) * price);
}

// Either of the last two tile slots is enough for the larger bonus. Results run from 1 (one tile,
// reduced access) to 4. The stored access level is separate and does not follow later tile
// changes.
int CCity::GetBaseAccessLevel() const
{
    int level = 2;
    if (IsTileUsed(2) || IsTileUsed(3))
        level += 2;
    else if (IsTileUsed(1))
        level += 1;
    if (scenarioReducesAccess()) --level;
    return level;
}

// The return value tells the caller whether a step was really taken; at the maximum the level
// stays as it is.
bool CCity::IncreaseAccess()
{
    if (m_iAccessLevel < kCityAccessMax)
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "CCity::IncreaseAccess %s going from %d to %d", m_strShortName.c_str(),
                           m_iAccessLevel, m_iAccessLevel + 1);
        ++m_iAccessLevel;
        return true;
    }
    if (theLogger)
        theLogger->log(LOG_INFO, "CCity::IncreaseAccess %s already at %d", m_strShortName.c_str(),
                       m_iAccessLevel);
    return false;
}

bool CCity::DecreaseAccess()
{
    if (m_iAccessLevel > kCityAccessMin)
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "CCity::DecreaseAccess %s going from %d to %d", m_strShortName.c_str(),
                           m_iAccessLevel, m_iAccessLevel - 1);
        --m_iAccessLevel;
        return true;
    }
    if (theLogger)
        theLogger->log(LOG_INFO, "CCity::DecreaseAccess %s already at %d", m_strShortName.c_str(),
                       m_iAccessLevel);
    return false;
}

// For a city tile with recurse set, adds up the neighbouring cells that track can enter from. For
// any other tile, answers 1 or 0: whether it has an exit toward the cell it was reached from. The
// inner calls pass recurse as false, so the search goes one cell deep and a neighbouring city tile
// adds nothing.
int32_t CCity::countEntryFrom(int x, int y, int fromX, int fromY, bool recurse) const
{
    const CTile* tile = GetGame().GetTileGrid().GetTileAt(x, y);
    if (!tile) return 0;
    if (!tile->HasCity())
    {
        // A resource site shows as a blocked running cost.
        if (tile->GetTerrainRunCost() == kTileBlockedCost) return 0;
        const uint8_t exits = tile->GetExitMask();
        if (exits == kAllExits) return 1;
        // Picks the exit bit that points from this tile back to the starting cell. From (5, 5) to
        // (6, 5), x is greater and y is equal, so bit 64 is tested. The eight bits cover the eight
        // directions, and a diagonal has its own bit.
        uint8_t bit = 0;
        if (x == fromX)
            bit = fromY > y ? 1 : fromY < y ? 16 : 0;
        else if (x > fromX)
            bit = fromY == y ? 64 : fromY < y ? 32 : 128;
        else
            bit = fromY == y ? 4 : fromY < y ? 8 : 2;
        return (exits & bit) ? 1 : 0;
    }
    if (!recurse) return 0;
    int32_t total = 0;
    for (int d = 0; d < DIRECTION_COUNT; ++d)
    {
        int nx = 0, ny = 0;
        GetNeighbourCell(x, y, nx, ny, d);
        if (nx == fromX && ny == fromY) continue;
        total += countEntryFrom(nx, ny, x, y, false);
    }
    return total;
}

int32_t CCity::ComputeTrackCapacity()
{
    // The starting cell (-1, -1) stands for no origin, so no neighbour on the map is left out of
    // the count.
    m_iTrackCapacity = countEntryFrom(m_tileX[0], m_tileY[0], -1, -1, true);
    return m_iTrackCapacity;
}

int CCity::GetFootprintImageId() const
{
    // Builds a shape code relative to the first tile: 8 for that tile, 4 for the one at x + 1, 2
    // for the one at y + 1 and 1 for the diagonal. Tiles (5, 5) and (6, 5) give 8 + 4 = 12. Codes
    // 9, 13 and 14 have no image.
    int code = 8;
    for (int k = 1; k < kCityTileCount; ++k)
    {
        if (!IsTileUsed(k)) continue;
        const int64_t dx = (int64_t)m_tileX[k] - m_tileX[0];
        const int64_t dy = (int64_t)m_tileY[k] - m_tileY[0];
        if (dx == 1 && dy == 0) code |= 4;
        if (dx == 0 && dy == 1) code |= 2;
        if (dx == 1 && dy == 1) code |= 1;
    }
    switch (code)
    {
    case 8:
        return kCityFootprintOneTile;
    case 10:
        return kCityFootprintOneTile + 1;
    case 12:
        return kCityFootprintOneTile + 2;
    case 15:
        return kCityFootprintOneTile + 3;
    case 11:
        return kCityFootprintOneTile + 4;
    default:
        return -1;
    }
}

void CCity::DoMonthlyWork()
{
    // The flag makes the notice a one-time event: a port that shrinks below the limit and grows
    // again is not announced twice.
    if ((m_iFlags & CITY_FLAG_PORT) && m_iPopulation >= kCityPortNoticePopulation && !m_bPortNoticeSent)
    {
        m_bPortNoticeSent = 1;
        GetApp().GetUpdateBroadcaster().PostValueUpdate(kCityPortGrownUpdate, m_iId, kPlayerLocal, 0);
    }
    PickResource(kMonthlyResourceRange, false);
    if (m_pEffects) m_pEffects->ExpireEffects(false);
}

// Reads a fixed block, two partner lists and three names, in that order. Fields are stored as they
// are read, so a failure can leave the city partly overwritten, with the year table, size class
// and access level not yet rebuilt.
int CCity::ReadFromArchive(CVersionedArchive& archive)
{
    uint8_t fixed[kRecordFixedBytes];
    if (archive.read(fixed, sizeof fixed) != sizeof fixed)
    {
        archive.setFailed();
        return CITY_RECORD_TRUNCATED;
    }
    // The cast back to unsigned restores ids above 32767, which pass through readI16 as negative
    // numbers.
    m_iId = (uint16_t)readI16(fixed);
    m_iRegion = fixed[2];
    m_iCountry = fixed[3];
    m_iState = fixed[4];
    // Byte 5 holds flags bits 0-3 and the port count in bits 4-7, as the flags word does.
    m_iFlags = (uint32_t)fixed[5] | ((uint32_t)fixed[6] << CITY_FLAG_LETTERS_SHIFT);
    for (int k = 0; k < kCityTileCount; ++k)
    {
        m_tileX[k] = readI16(fixed + 10 + 2 * k);
        m_tileY[k] = readI16(fixed + 18 + 2 * k);
    }
    const int32_t population = readI16(fixed + 26);
    for (int i = 0; i < kCityDecadeCount; ++i)
        m_decadeTable[i] = readI16(fixed + 28 + 2 * i);
    const int16_t illegalCount = readI16(fixed + 70);
    const int16_t mandatoryCount = readI16(fixed + 72);

    // Each partner takes two bytes, so the counts are checked against what remains before anything
    // is appended. Counts of 3 and 2 need 10 bytes. A negative size skips this comparison and
    // leaves the later failure check to catch a short archive.
    const int64_t left = archive.bytesLeft();
    if (illegalCount < 0 || mandatoryCount < 0 ||
        (left >= 0 && 2 * ((int64_t)illegalCount + mandatoryCount) > left))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CCity::ReadFromArchive: city %d claims %d and %d partners", m_iId,
                           illegalCount, mandatoryCount);
        archive.setFailed();
        return CITY_RECORD_TRUNCATED;
    }
    m_illegalPartners.clear();
    m_mandatoryPartners.clear();
    for (int i = 0; i < illegalCount; ++i)
    {
        uint16_t id = 0;
        archive >> id;
        m_illegalPartners.push_back(id);
    }
    for (int i = 0; i < mandatoryCount; ++i)
    {
        uint16_t id = 0;
        archive >> id;
        m_mandatoryPartners.push_back(id);
    }
    if (archive.failed() || !archive.readString(m_strName, kMaxRecordName) ||
        !archive.readString(m_strShortName, kMaxRecordName) ||
        !archive.readString(m_strAbbreviation, kMaxRecordName))
        return CITY_RECORD_TRUNCATED;

    // These steps come last because they derive from what was just read: the year table from the
    // decades, the access level from the tiles.
    fillYearTable();
    setPopulationQuietly(population);
    m_iAccessLevel = std::clamp(GetBaseAccessLevel(), kCityAccessMin, kCityAccessMax);
    return 0;
}

double GetPointDistance(int x1, int y1, int x2, int y2)
{
    // The subtraction is done in double, so coordinates far apart cannot overflow an int.
    const double dx = (double)x1 - x2;
    const double dy = (double)y1 - y2;
    return std::sqrt(dx * dx + dy * dy) * milesPerSquare();
}

double GetCityDistance(int cityA, int cityB)
{
    const CCity* a = GetGame().GetCity(cityA);
    const CCity* b = GetGame().GetCity(cityB);
    // The result for a missing city is scaled by the miles per square, so callers should test for
    // a negative value rather than for exactly -1, which is what DistanceTo returns.
    if (!a || !b) return -1.0 * milesPerSquare();
    return GetPointDistance(a->GetTileX(0), a->GetTileY(0), b->GetTileX(0), b->GetTileY(0));
}
