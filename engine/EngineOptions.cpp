// Engine options: the engine sections of the main ini file, the network form, the copy for the
// game object and the dump whose checksum the logs of two machines compare.
#include "engine/EngineOptions.h"

#include "engine/GameOptions.h"
#include "engine/Options.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Defined ahead of s_engineOptionsInstances, which takes its address: objects in one source file
// are constructed in order of definition and destroyed in reverse, so the options exist before the
// holder and outlive it.
CEngineOptions s_firstEngineOptions;
MachineInstances<CEngineOptions> s_engineOptionsInstances{&s_firstEngineOptions};
} // namespace

CEngineOptions& GetLocalEngineOptions()
{
    return s_engineOptionsInstances.Get();
}

MachineInstances<CEngineOptions>& GetLocalEngineOptionsInstances()
{
    return s_engineOptionsInstances;
}

namespace
{

// Length limit handed to ReadOptionText for the lines parsed as lists of numbers: the population
// thresholds, the terrain costs and the tunnel rows. The signal lines come through CVaspIniFile
// and do not use it.
constexpr size_t kMaxListText = 1023;

// The position in this table is the terrain type: ReadFromIni stores it in dwType, and
// GetTerrainTypeKey looks names up by it. The strings are the ini keys exactly as spelled, the
// triple R included, so changing one makes a file that still has the old key fail with
// ENGINE_OPTIONS_BAD_TERRAIN. Leaving out an entry would still compile and leave a null pointer at
// the end.
const char* const kTerrainKeys[TERRAIN_TYPE_COUNT] = {
    "TERRAIN_TYPE_NONE",
    "TERRAIN_TYPE_CITY",
    "TERRAIN_TYPE_SUBURB",
    "TERRAIN_TYPE_DESERT",
    "TERRAIN_TYPE_GRASS",
    "TERRAIN_TYPE_FARM",
    "TERRAIN_TYPE_WOODS",
    "TERRAIN_TYPE_HILLS_1",
    "TERRAIN_TYPE_HILLS_2",
    "TERRAIN_TYPE_MOUNTAIN_1",
    "TERRAIN_TYPE_MOUNTAIN_2",
    "TERRAIN_TYPE_MOUNTAIN_3",
    "TERRAIN_TYPE_SWAMP",
    "TERRAIN_TYPE_SHALLOW",
    "TERRAIN_TYPE_OCEAN",
    "TERRAIN_TYPE_GRASS_DESERT",
    "TERRAIN_TYPE_GRASS_OCEAN_A",
    "TERRAIN_TYPE_DESERT_OCEAN",
    "TERRAIN_TYPE_RIVER_ON_DESERT_WIDE",
    "TERRAIN_TYPE_RIVER_ON_DESERT_NARROW",
    "TERRAIN_TYPE_RIVER_ON_GRASS_WIDE",
    "TERRAIN_TYPE_RIVER_ON_GRASS_NARRROW",
    "TERRAIN_TYPE_RIVER_CUSTOM_A",
    "TERRAIN_TYPE_GRASS_OCEAN_B",
    "TERRAIN_TYPE_GRASS_OCEAN_C",
    "TERRAIN_TYPE_MTN_TRANS",
};

// Indexed by run type, in step with terrainRunCostsPct and terrainRunCosts. Unlike a terrain key,
// a run type key that the ini file lacks is no error: the percentage already held is the fallback.
const char* const kRunTypeKeys[TERRAIN_RUN_TYPE_COUNT] = {
    "TERRAIN_RUN_TYPE_FLAT",       "TERRAIN_RUN_TYPE_HILLS_1",    "TERRAIN_RUN_TYPE_HILLS_2",
    "TERRAIN_RUN_TYPE_MOUNTAIN_1", "TERRAIN_RUN_TYPE_MOUNTAIN_2", "TERRAIN_RUN_TYPE_MOUNTAIN_3",
    "TERRAIN_RUN_TYPE_IMPASSIBLE",
};

// Resource letters by mark byte 1-7.
const char kResourceLetters[] = "CGTOMFP";

// Reads up to max decimal numbers, each after optional blanks, the way a run of "%d" conversions
// does: the count read before the first text that is not a number. Digits beyond 32 bits wrap
// rather than overflow. On return *end points just past the last number read.
int ScanInts(const char* text, int32_t* out, int max, const char** end = nullptr)
{
    const char* p = text;
    int count = 0;
    while (count < max)
    {
        // q scouts ahead while p stays after the last complete number, so blanks or a lone sign
        // that lead to no digit are not consumed. For "12 -x" the count is 1 and *end points at
        // the blank after 12.
        const char* q = p;
        // The cast matters for characters above 127: where char is signed they would reach isspace
        // as negative values, which it does not accept.
        while (std::isspace((unsigned char)*q))
            ++q;
        bool negative = false;
        // Compares the sign first and then steps over it, so a plus is accepted and ignored.
        if (*q == '+' || *q == '-') negative = *q++ == '-';
        if (*q < '0' || *q > '9') break;
        // Unsigned arithmetic makes the wrap well defined: 4294967297 comes out as 1.
        uint32_t value = 0;
        for (; *q >= '0' && *q <= '9'; ++q)
            value = value * 10u + (uint32_t)(*q - '0');
        // Negating while still unsigned lets -2147483648 through, whose positive counterpart does
        // not fit an int32_t.
        out[count++] = (int32_t)(negative ? 0u - value : value);
        p = q;
    }
    if (end) *end = p;
    return count;
}

// a x b / 100 in 64 bits, truncated toward 0, kept to 32 bits.
int32_t PercentOf(int32_t a, int32_t b)
{
    // Multiplying before dividing keeps the precision: 150 percent of 5 is 750 / 100 = 7, and -150
    // percent of 5 is -7.
    return (int32_t)((int64_t)a * b / 100);
}

// The 64-bit product avoids signed overflow, which is undefined; a result too large for 32 bits
// keeps its low 32 bits.
int32_t Times(int32_t a, int32_t b)
{
    return (int32_t)((int64_t)a * b);
}

// Rounds to the nearest whole percent, because a fraction such as 0.29 is held as slightly less
// than 0.29 and plain truncation would give 28. The result must fit 16 bits, so fractions need to
// stay within about -327 to 327.
int16_t WholePercent(float fraction)
{
    return (int16_t)std::lround((double)fraction * 100.0);
}

// The way back from WholePercent. The ini file and the packet both come through here, so the same
// whole percent yields the same float by either route.
float FractionOfPercent(int32_t percent)
{
    return (float)percent * 0.01f;
}

// Marks the packet failed, as a read past its end does, so a caller that checks the packet sees
// that the form did not fit.
void FailPacket(Packet& packet)
{
    // Asks for one byte more than is left: with 100 bytes used and 40 already read, that is 61
    // where 60 remain.
    packet.getRawData(nullptr, packet.getUsedSize() - packet.getGetIndex() + 1);
}

// Turns the resource word of a terrain line into marks: 2 for a capital letter, 1 for a small one,
// at the letter's place in kResourceLetters plus 1. A character outside that list sets mark 0. The
// word "Cgx" gives mark 1 = 2, mark 2 = 1 and mark 0 = 1. When a letter occurs twice the later one
// wins, and anything after the first blank is ignored.
void MarkResources(TerrainTypeRecord& record, const char* word)
{
    // Clears the marks of an earlier read, since the loop only sets those the word names.
    std::memset(record.cResources, 0, sizeof record.cResources);
    for (const char* p = word; *p && !std::isspace((unsigned char)*p); ++p)
    {
        const char* hit = std::strchr(kResourceLetters, std::toupper((unsigned char)*p));
        // strchr also matches the terminating null of the list, so *hit has to be tested before
        // the position counts as a letter.
        if (hit && *hit)
            record.cResources[1 + (hit - kResourceLetters)] = std::isupper((unsigned char)*p) ? 2 : 1;
        else
            record.cResources[0] = 1;
    }
}

} // namespace

// Gives null for a type outside the table, so callers must check before using the text. The string
// is a constant and need not be freed.
const char* GetTerrainTypeKey(int type)
{
    return type >= 0 && type < TERRAIN_TYPE_COUNT ? kTerrainKeys[type] : nullptr;
}

CEngineOptions::CEngineOptions()
{
    for (int i = 0; i < kModifierDecadeCount; ++i)
    {
        // 100 percent leaves a figure unchanged; ReadFromIni falls back to the same value for a
        // decade without a key.
        nTrafficModifiers[i] = 100;
        nPassengerModifiers[i] = 100;
        nFreightModifiers[i] = 100;
        nTariffModifiers[i] = 100;
    }
}

CEngineOptions::~CEngineOptions() = default;

// Gives null for an index outside the table. The pointer leads into m_signalTypes, so it must not
// be kept across ReadFromIni, Read or a Copy into this object, which replace the records. The
// check relies on cNumSignalTypes matching the size of the vector, which is why the two are
// changed together.
const SignalTypeRecord* CEngineOptions::GetSignalType(int i) const
{
    return (i >= 0 && i < cNumSignalTypes) ? &m_signalTypes[(size_t)i] : nullptr;
}

// Rebuilds the per-tile costs from the raw ones: a raw cost of 200 at 5 miles per square becomes
// 1000 per tile. It must run again whenever the raw terrain costs change. The run costs in
// terrainRunCosts also depend on the miles but are not touched here: ReadFromIni works them out
// and the packet carries them.
void CEngineOptions::SetMilesPerGameSquare(int32_t miles)
{
    nMilesPerGameSquare = miles;
    for (int i = 0; i < TERRAIN_TYPE_COUNT; ++i)
    {
        terrainPieces[i].iCostToBuyROWPerTile = Times(terrainPieces[i].iCostToBuyROWRaw, miles);
        terrainPieces[i].iWUToBuildTrackPerTile = Times(terrainPieces[i].iWUToBuildTrackRaw, miles);
    }
}

int CEngineOptions::GetManagerCostPerMonth(bool isComputerPlayer, const CGameOptions* gameOptions) const
{
    // Without game options there is no difficulty to scale by, so the base cost is returned as it
    // stands.
    if (!gameOptions) return nManagerCostPerMonth;
    return ScaleByDifficulty(nManagerCostPerMonth, isComputerPlayer, 1, gameOptions->Difficulty);
}

// Returns 0, or the code of the first part that could not be read. Fields are overwritten as the
// reading proceeds, so after an error the object holds a mix of new and earlier values, and the
// per-tile costs may not yet match the raw ones.
int CEngineOptions::ReadFromIni(const char* path)
{
    // The field's present value is handed over as the fallback, so a key missing from the file
    // leaves the field as it was.
    auto readInt = [path](const char* section, const char* key, int32_t& field)
    { field = ReadOptionInt(section, key, field, path); };
    // Index 0 holds the passenger figure and index 1 the freight figure. The loops over c in this
    // class depend on the same order.
    auto readPair = [&readInt](const char* passKey, const char* freightKey, int32_t(&pair)[2])
    {
        readInt("Cargo", passKey, pair[0]);
        readInt("Cargo", freightKey, pair[1]);
    };

    readInt("Costs", "STATION_COST_NEW", nStationCostNew);
    readInt("Costs", "STATION_COST_ADDL", nStationCostAddl);
    readInt("Costs", "STATION_ANNUAL_MAINT", nStationAnnualMaint);
    readInt("Costs", "TRACK_ANNUAL_MAINT_PER_MILE", nTrackAnnualMaintPerMile);
    readInt("Costs", "TRACK_COST_PER_TRAFFIC_MILE_100S", nTrackCostPerTrafficMile100s);
    readInt("Costs", "TRAIN_MAINT_MULTIPLIER_IN_SERVICE", nTrainMaintenanceMultiplier_InService);
    readInt("Costs", "TRAIN_MAINT_MULTIPLIER_IN_POOL", nTrainMaintenanceMultiplier_InPool);
    // Only stored at this point, because the terrain records it multiplies have not been read. The
    // run costs below need the number, and SetMilesPerGameSquare applies it to the terrain near
    // the end.
    readInt("Units", "MILES_PER_MAP_SQUARE", nMilesPerGameSquare);
    readInt("Units", "BASE_WORK_RATE", nBaseWorkRate);
    readInt("Units", "BASE_WAGE_RATE", nBaseWageRate);
    readInt("Units", "LOCOMOTIVE_SPEED_MULTIPLIER", nLocoSpeedMultiplier);
    readInt("Units", "LOCOMOTIVE_COST_MULTIPLIER", nLocoCostMultiplier);
    readInt("Units", "LOCOMOTIVE_MAINT_MULTIPLIER", nLocoMaintMultiplier);
    readInt("Units", "LAND_COST_MULTIPLIER", nLandCostMultiplier);
    readInt("Units", "LOCO_SCRAP_VALUE", nLocoScrapValue);
    readPair("PASS_EXPIRATION_BASE", "FRT_EXPIRATION_BASE", nCargoExpirationBase);
    readPair("PASS_EXPIRATION_PERDIST", "FRT_EXPIRATION_PERDIST", nCargoExpirationPerDist);
    readPair("PASS_EXPIRATION_MINIMUM", "FRT_EXPIRATION_MINIMUM", nCargoExpirationMinimum);
    readPair("PASS_VALUE_BASE", "FRT_VALUE_BASE", nCargoValueBase);
    readPair("PASS_VALUE_PERDIST", "FRT_VALUE_PERDIST", nCargoValuePerDist);
    readPair("PASS_LATE_VALUE", "FRT_LATE_VALUE", nCargoLateValuePercentage);
    readPair("PASS_EXPIRE_ON_DOCK", "FRT_EXPIRE_ON_DOCK", nCargoExpireOnDockPercentage);
    readPair("PASS_EXPIRE_IN_ROUTE", "FRT_EXPIRE_IN_ROUTE", nCargoExpireInRoutePercentage);
    readPair("CARGO_GENERATOR_POPULATION_DIVISOR_PASS", "CARGO_GENERATOR_POPULATION_DIVISOR_FRT",
             nCG_PopulationDivisor);
    readPair("CARGO_GENERATOR_BASE_RATE_PASS", "CARGO_GENERATOR_BASE_RATE_FRT", nCG_BaseCargoRate);
    readInt("Cargo", "CARGO_GENERATOR_RATE_MULTIPLIER", nCG_RateMultiplier);

    for (int i = 0; i < kModifierDecadeCount; ++i)
    {
        char key[16];
        // The key is the first year of the decade: index 3 looks for kModifierFirstYear + 30.
        std::snprintf(key, sizeof key, "%d", kModifierFirstYear + 10 * i);
        // The fallback here is a plain 100 and not the present value, so reading a second file
        // resets the decades it does not mention. Values are kept in 16 bits.
        nTrafficModifiers[i] = (int16_t)ReadOptionInt("TrafficModifiers", key, 100, path);
        nPassengerModifiers[i] = (int16_t)ReadOptionInt("PassengerModifiers", key, 100, path);
        nFreightModifiers[i] = (int16_t)ReadOptionInt("FreightModifiers", key, 100, path);
        nTariffModifiers[i] = (int16_t)ReadOptionInt("TariffModifiers", key, 100, path);
    }

    readInt("TunnelData", "CostMultiplier", nTunnelCostMultiplier);

    const char* const thresholdKeys[2] = {"CARGO_GENERATOR_POPULATION_THRESHOLD_PASS",
                                          "CARGO_GENERATOR_POPULATION_THRESHOLD_FRT"};
    for (int c = 0; c < 2; ++c)
    {
        std::string line = ReadOptionText("Cargo", thresholdKeys[c], "", kMaxListText, path);
        int32_t values[10];
        // Unlike the single numbers above, these lines are required: a missing key gives empty
        // text, which scans as 0 numbers and ends the read. Text after the tenth number is
        // ignored.
        if (ScanInts(line.c_str(), values, 10) != 10) return ENGINE_OPTIONS_BAD_THRESHOLDS;
        // Copied only once all ten numbers are known, so a short line does not leave a half-filled
        // row. The row must stay ten 32-bit integers to match values.
        std::memcpy(nCG_PopulationThresholds[c], values, sizeof values);
    }

    for (int t = 0; t < TERRAIN_TYPE_COUNT; ++t)
    {
        // A line is needed for each terrain type, the "no terrain" one included.
        std::string line = ReadOptionText("TerrainCosts", kTerrainKeys[t], "", kMaxListText, path);
        int32_t v[10];
        const char* rest = nullptr;
        if (ScanInts(line.c_str(), v, 10, &rest) != 10) return ENGINE_OPTIONS_BAD_TERRAIN;
        // ScanInts stops right behind the tenth number, so the blanks before the resource word are
        // still ahead. For a line ending in "3 Cg", rest moves from " Cg" to "Cg".
        while (std::isspace((unsigned char)*rest))
            ++rest;
        if (!*rest) return ENGINE_OPTIONS_BAD_TERRAIN; // the resource word is the eleventh field
        TerrainTypeRecord& record = terrainPieces[t];
        // The type comes from the position in kTerrainKeys, not from the line, so the ini file can
        // list the terrains in any order.
        record.dwType = t;
        // The columns v[0] to v[9] follow the ini line. Write sends the same fields in a different
        // order, with the two table fields ahead of the random ones, so the two sequences cannot
        // be matched by position.
        record.iCostToBuyROWRaw = v[0];
        record.iWUToBuildTrackRaw = v[1];
        record.iTerrainRunType = v[2];
        record.iCostTrackMaintenance = v[3];
        record.fSignpostAllowed = v[4];
        record.fCityAllowed = v[5];
        record.cRandomSubtypes = v[6];
        record.cRandomSeries = v[7];
        record.iExitTable = v[8];
        record.iMetaTable = v[9];
        MarkResources(record, rest);
    }

    // The "no terrain" record costs no more than the cheapest real terrain.
    for (int t = 1; t < TERRAIN_TYPE_COUNT; ++t)
    {
        // The cost is only ever lowered: 500 with a cheapest terrain of 200 becomes 200, while 50
        // stays 50. Cost and work are compared separately and may come from different terrains.
        // This has to precede SetMilesPerGameSquare so that the per-tile values of record 0
        // follow.
        if (terrainPieces[t].iCostToBuyROWRaw < terrainPieces[0].iCostToBuyROWRaw)
            terrainPieces[0].iCostToBuyROWRaw = terrainPieces[t].iCostToBuyROWRaw;
        if (terrainPieces[t].iWUToBuildTrackRaw < terrainPieces[0].iWUToBuildTrackRaw)
            terrainPieces[0].iWUToBuildTrackRaw = terrainPieces[t].iWUToBuildTrackRaw;
    }

    for (int r = 0; r < TERRAIN_RUN_TYPE_COUNT; ++r)
    {
        readInt("TerrainRunCosts", kRunTypeKeys[r], terrainRunCostsPct[r]);
        // The percentage is kept beside the derived cost: 250 percent at 4 miles per square gives
        // 10. It relies on the miles having been read from the Units section above.
        terrainRunCosts[r] = PercentOf(terrainRunCostsPct[r], nMilesPerGameSquare);
    }

    // The file holds whole percents and the field a fraction, so 25 becomes 0.25. The present
    // fraction is turned into a percent to serve as the fallback; even without a key the field
    // thus ends up at whole-percent precision, which is also what Write sends.
    m_nOnTheWayThresholdSingleTile = FractionOfPercent(ReadOptionInt(
        "Units", "OnTheWayThresholdSingleTile", WholePercent(m_nOnTheWayThresholdSingleTile), path));
    m_nOnTheWayThresholdMultiTile = FractionOfPercent(ReadOptionInt(
        "Units", "OnTheWayThresholdMultiTile", WholePercent(m_nOnTheWayThresholdMultiTile), path));
    readInt("Units", "NoMoneyMonths", m_iShortlineNoMoneyMonths);

    // The locomotive and car tables read their own parts of the same file; a nonzero code from
    // either is passed on unchanged and stops the read.
    int code = m_locoTable.ReadFromIni(path);
    if (code != 0) return code;
    code = m_carTable.ReadFromIni(path);
    if (code != 0) return code;

    code = ReadSignalTypes(path);
    if (code != 0) return code;

    for (int row = 0; row < kTunnelRowCount; ++row)
    {
        char key[16];
        // Tunnel keys count from 1, so row 0 is read from key "1". A missing or short line is no
        // error here, it just leaves the row zeroed.
        std::snprintf(key, sizeof key, "%d", row + 1);
        std::string line = ReadOptionText("TunnelData", key, "", kMaxListText, path);
        int32_t v[4];
        if (ScanInts(line.c_str(), v, 4) == 4)
            tunnelData[row] = TunnelDataRow{v[0], v[1], v[2], v[3]};
        else
            tunnelData[row] = TunnelDataRow{}; // never available
    }

    for (int k = 0; k < kExtraTrackCount; ++k)
    {
        char key[32];
        // These keys count from 0, unlike the tunnel rows.
        std::snprintf(key, sizeof key, "EXTRATRACKS_%d", k);
        readInt("Units", key, nExtraTracks[k]);
    }
    readInt("Units", "ELECTRIFICATION_COST_PER_MILE", cElectrificationCostPerMile);
    readInt("Units", "ELECTRIFICATION_MAINT_PER_YEAR_PER_MILE", cElectrificationMaintPerMile);
    readInt("Units", "ELECTRIFICATION_DATE_AVAILABLE", nElectrificationDateAvailable);
    readInt("Units", "MANAGER_COST_PER_MONTH", nManagerCostPerMonth);
    readInt("Units", "MANAGER_MINIMUM_HIRE_MONTHS", nManagerMinimumHireMonths);
    readInt("Units", "LAY_TRACK_MAXIMUM_DISTANCE", nLayTrackMaximumDistance);
    readInt("Units", "TRACK_CROSSING_COST_OWNER", nTrackCrossingCost_Owner);
    readInt("Units", "TRACK_CROSSING_COST_OTHER", nTrackCrossingCost_Other);
    readInt("Units", "TRACK_CROSSING_COST_INTL_BORDER", nTrackCrossingCost_IntlBorder);

    // By now the raw terrain costs are final, including the lowered ones of record 0, so the
    // per-tile values can be worked out.
    SetMilesPerGameSquare(nMilesPerGameSquare);

    readInt("Influence", "BUILD_SHORTLINE_COST", nBuildShortlineCost);
    readInt("Influence", "CONSTRUCTION_HALTED_PENALTY", nConstructionHaltedPenalty);
    return 0;
}

// The SignalData section keeps its keys in file order, one signal type each, so it is read with
// the ini reader rather than key by key.
int CEngineOptions::ReadSignalTypes(const char* path)
{
    CVaspIniFile ini;
    if (ini.Open(path) != INI_OK) return ENGINE_OPTIONS_NO_SIGNALS;
    int section = ini.FindSection("SignalData");
    int count = ini.GetKeyCount(section);
    if (section < 0 || count <= 0) return ENGINE_OPTIONS_NO_SIGNALS;

    std::vector<SignalTypeRecord> table;
    // All the records are allocated at once before the present table is touched, so running out of
    // memory here is reported as a code and leaves the earlier signal types in place.
    try
    {
        table.resize((size_t)count);
    }
    catch (const std::bad_alloc&)
    {
        return INI_OUT_OF_MEMORY;
    }
    // From here on a failure leaves no signal types at all, rather than the earlier ones. The
    // count is cleared with the vector so that GetSignalType does not index an empty table.
    m_signalTypes.clear();
    cNumSignalTypes = 0;
    for (int i = 0; i < count; ++i)
    {
        std::string name, value;
        // The key itself is the name of the signal type and its value holds the figures, so the
        // order of the lines in the section decides the index.
        int code = ini.GetKeyName(section, i, name);
        if (code == INI_OK) code = ini.GetString(section, i, value);
        if (code != INI_OK) return code;
        SignalTypeRecord& record = table[(size_t)i];
        // Cuts a name that is too long for the field and still ends it with a null.
        std::snprintf(record.szName, sizeof record.szName, "%s", name.c_str());
        // Figures the line does not give stay 0.
        int32_t v[6] = {};
        // The count is deliberately not checked: "1900 1950" fills the two years and leaves the
        // costs, speed factor and speed cap at 0.
        ScanInts(value.c_str(), v, 6);
        record.iFirstYear = v[0];
        record.iLastYear = v[1];
        record.iInstallCostPerMile = v[2];
        record.iYearlyCostPerMile = v[3];
        record.iSpeedFactor = v[4];
        record.iSpeedCap = v[5];
    }
    // Swapping hands over the finished records without copying them, and the count is set only now
    // that the table is complete.
    m_signalTypes.swap(table);
    cNumSignalTypes = count;
    return 0;
}

// Read takes the values back purely by position, so any change in order or width here needs the
// same change there, under a version test if older forms must still load. The per-tile terrain
// costs are left out because the receiver works them out again. ComputeChecksum uses these same
// bytes, so a change here also changes the checksum.
void CEngineOptions::Write(Packet& packet) const
{
    // Read takes this byte off the packet but does not look at its value.
    packet.putByte(12);
    // The order must match the pointer array in Read, where the sixth place, the miles per square,
    // is handled apart.
    const int32_t scalars[] = {nStationCostNew,
                               nStationCostAddl,
                               nStationAnnualMaint,
                               nTrackAnnualMaintPerMile,
                               nTrackCostPerTrafficMile100s,
                               nMilesPerGameSquare,
                               nBaseWorkRate,
                               nBaseWageRate,
                               nLocoSpeedMultiplier,
                               nLocoCostMultiplier,
                               nLocoMaintMultiplier,
                               nLandCostMultiplier,
                               nLocoScrapValue};
    for (int32_t value : scalars)
        packet.putLong(value);
    // Sent as a 16-bit word although the field has 32 bits, so the multiplier must lie within
    // -32768 to 32767 to arrive unchanged. The two dock and route percentages and the shortline
    // months below have the same limit.
    packet.putWord((int16_t)nTunnelCostMultiplier);
    packet.putLong(nTrainMaintenanceMultiplier_InService);
    packet.putLong(nTrainMaintenanceMultiplier_InPool);
    packet.putLong(nCG_RateMultiplier);

    // The whole passenger block goes first and then the whole freight block, not the two halves of
    // each pair side by side.
    for (int c = 0; c < 2; ++c)
    {
        packet.putLong(nCG_PopulationDivisor[c]);
        packet.putLong(nCG_BaseCargoRate[c]);
        for (int i = 0; i < 10; ++i)
            packet.putLong(nCG_PopulationThresholds[c][i]);
        packet.putLong(nCargoExpirationBase[c]);
        packet.putLong(nCargoExpirationPerDist[c]);
        packet.putLong(nCargoExpirationMinimum[c]);
        packet.putLong(nCargoValueBase[c]);
        packet.putLong(nCargoValuePerDist[c]);
        packet.putLong(nCargoLateValuePercentage[c]);
        packet.putWord((int16_t)nCargoExpireOnDockPercentage[c]);
        packet.putWord((int16_t)nCargoExpireInRoutePercentage[c]);
    }

    packet.putLong(nLayTrackMaximumDistance);
    packet.putLong(nTrackCrossingCost_Owner);
    packet.putLong(nTrackCrossingCost_Other);
    packet.putLong(nTrackCrossingCost_IntlBorder);
    packet.putLong(cElectrificationCostPerMile);
    packet.putLong(cElectrificationMaintPerMile);
    packet.putLong(nElectrificationDateAvailable);
    packet.putLong(nManagerCostPerMonth);
    packet.putLong(nManagerMinimumHireMonths);

    for (int r = 0; r < TERRAIN_RUN_TYPE_COUNT; ++r)
    {
        // Both the percentage and the derived cost are sent, so the receiver takes the cost as it
        // is and does not calculate it.
        packet.putLong(terrainRunCostsPct[r]);
        packet.putLong(terrainRunCosts[r]);
    }

    for (int t = 0; t < TERRAIN_TYPE_COUNT; ++t)
    {
        const TerrainTypeRecord& record = terrainPieces[t];
        packet.putLong(record.dwType);
        packet.putLong(record.iCostToBuyROWRaw);
        packet.putLong(record.iWUToBuildTrackRaw);
        // One byte without sign, so the run type must be 0 to 255. The four fields sent as chars
        // below are read back as signed and must fit -128 to 127, which lets a value such as -1
        // survive.
        packet.putByte((uint8_t)record.iTerrainRunType);
        packet.putLong(record.iCostTrackMaintenance);
        packet.putChar((char)record.iExitTable);
        packet.putChar((char)record.iMetaTable);
        packet.putChar((char)record.cRandomSubtypes);
        packet.putChar((char)record.cRandomSeries);
        // Bit 0 is the signpost flag and bit 1 the city flag, so both together send 3. Any nonzero
        // flag arrives as 1.
        packet.putByte((uint8_t)((record.fSignpostAllowed ? 1 : 0) + (record.fCityAllowed ? 2 : 0)));
        for (uint8_t mark : record.cResources)
            packet.putChar((char)mark);
    }

    packet.putWord(WholePercent(m_nOnTheWayThresholdSingleTile));
    packet.putWord(WholePercent(m_nOnTheWayThresholdMultiTile));
    packet.putWord((int16_t)m_iShortlineNoMoneyMonths);

    // Each table writes itself. The receiver must read the locomotives before the cars, as nothing
    // here marks where one ends and the other begins.
    m_locoTable.Write(packet);
    m_carTable.Write(packet);

    // The count comes from cNumSignalTypes but the records from the vector. If they ever
    // disagreed, the receiver would take the wrong number of records and misread all that follows.
    packet.putLong(cNumSignalTypes);
    for (const SignalTypeRecord& signal : m_signalTypes)
    {
        packet.putString(signal.szName);
        packet.putLong(signal.iFirstYear);
        packet.putLong(signal.iLastYear);
        packet.putLong(signal.iInstallCostPerMile);
        packet.putLong(signal.iYearlyCostPerMile);
        packet.putLong(signal.iSpeedFactor);
        packet.putLong(signal.iSpeedCap);
    }

    for (const TunnelDataRow& row : tunnelData)
    {
        packet.putLong(row.iYear);
        packet.putLong(row.iCost);
        packet.putLong(row.iWork);
        packet.putLong(row.iRunType);
    }

    for (int32_t tracks : nExtraTracks)
        packet.putLong(tracks);
    packet.putLong(nBuildShortlineCost);
    packet.putLong(nConstructionHaltedPenalty);

    // The number of decades goes ahead of the rows so that a reader with a table of another length
    // can still find the end of the form.
    packet.putWord(kModifierDecadeCount);
    for (int i = 0; i < kModifierDecadeCount; ++i)
    {
        packet.putWord(nTrafficModifiers[i]);
        packet.putWord(nPassengerModifiers[i]);
        packet.putWord(nFreightModifiers[i]);
        packet.putWord(nTariffModifiers[i]);
    }
}

// Fills the object from a packet written by Write, with the version deciding which later fields
// are present and how wide they are. Single reads are not checked, so after a false return the
// object may hold values from a damaged packet and should not be used as a full set of options.
bool CEngineOptions::Read(Packet& packet, uint32_t version)
{
    packet.getByte(); // the form's marker
    int32_t* scalars[] = {&nStationCostNew,
                          &nStationCostAddl,
                          &nStationAnnualMaint,
                          &nTrackAnnualMaintPerMile,
                          &nTrackCostPerTrafficMile100s,
                          nullptr, // the miles per square, held back
                          &nBaseWorkRate,
                          &nBaseWageRate,
                          &nLocoSpeedMultiplier,
                          &nLocoCostMultiplier,
                          &nLocoMaintMultiplier,
                          &nLandCostMultiplier,
                          &nLocoScrapValue};
    // The miles per square is applied last, through SetMilesPerGameSquare, so the per-tile
    // values (which do not travel) follow the terrain records read below.
    int32_t miles = 0;
    // The null entry sends its value to the local miles, the others to their fields. The
    // conditional can be assigned to because both choices are int32_t variables.
    for (int32_t* field : scalars)
        (field ? *field : miles) = packet.getLong();
    nTunnelCostMultiplier = packet.getWord();
    nTrainMaintenanceMultiplier_InService = packet.getLong();
    nTrainMaintenanceMultiplier_InPool = packet.getLong();
    nCG_RateMultiplier = packet.getLong();

    for (int c = 0; c < 2; ++c)
    {
        nCG_PopulationDivisor[c] = packet.getLong();
        nCG_BaseCargoRate[c] = packet.getLong();
        for (int i = 0; i < 10; ++i)
            nCG_PopulationThresholds[c][i] = packet.getLong();
        nCargoExpirationBase[c] = packet.getLong();
        nCargoExpirationPerDist[c] = packet.getLong();
        nCargoExpirationMinimum[c] = packet.getLong();
        nCargoValueBase[c] = packet.getLong();
        nCargoValuePerDist[c] = packet.getLong();
        nCargoLateValuePercentage[c] = packet.getLong();
        nCargoExpireOnDockPercentage[c] = packet.getWord();
        nCargoExpireInRoutePercentage[c] = packet.getWord();
    }

    nLayTrackMaximumDistance = packet.getLong();
    nTrackCrossingCost_Owner = packet.getLong();
    nTrackCrossingCost_Other = packet.getLong();
    nTrackCrossingCost_IntlBorder = packet.getLong();
    cElectrificationCostPerMile = packet.getLong();
    cElectrificationMaintPerMile = packet.getLong();
    nElectrificationDateAvailable = packet.getLong();
    nManagerCostPerMonth = packet.getLong();
    nManagerMinimumHireMonths = packet.getLong();

    for (int r = 0; r < TERRAIN_RUN_TYPE_COUNT; ++r)
    {
        terrainRunCostsPct[r] = packet.getLong();
        terrainRunCosts[r] = packet.getLong();
    }

    for (int t = 0; t < TERRAIN_TYPE_COUNT; ++t)
    {
        TerrainTypeRecord& record = terrainPieces[t];
        record.dwType = packet.getLong();
        record.iCostToBuyROWRaw = packet.getLong();
        record.iWUToBuildTrackRaw = packet.getLong();
        // The casts undo the narrowing in Write: the run type is taken as 0 to 255, while the
        // table and random fields below regain their sign, so a byte of 255 becomes -1.
        record.iTerrainRunType = (uint8_t)packet.getByte();
        record.iCostTrackMaintenance = packet.getLong();
        record.iExitTable = (int8_t)packet.getChar();
        record.iMetaTable = (int8_t)packet.getChar();
        record.cRandomSubtypes = (int8_t)packet.getChar();
        record.cRandomSeries = (int8_t)packet.getChar();
        uint8_t flags = (uint8_t)packet.getByte();
        // Takes the two flags apart again: 3 gives both, 2 gives the city flag alone.
        record.fSignpostAllowed = flags & 1;
        record.fCityAllowed = (flags >> 1) & 1;
        for (uint8_t& mark : record.cResources)
            mark = (uint8_t)packet.getChar();
    }

    m_nOnTheWayThresholdSingleTile = FractionOfPercent(packet.getWord());
    m_nOnTheWayThresholdMultiTile = FractionOfPercent(packet.getWord());
    m_iShortlineNoMoneyMonths = packet.getWord();

    // A table that cannot be read leaves the packet failed; the rest of the form is not read.
    if (!m_locoTable.Read(packet) || !m_carTable.Read(packet))
    {
        // The terrain records have already been replaced, so the miles are applied even on failure
        // to keep the per-tile costs in line with them. The signal types are still the earlier
        // ones at this point.
        SetMilesPerGameSquare(miles);
        return false;
    }

    // Each signal type takes at least a name length and six longs: a count that could not fit the
    // bytes left is a damaged or hostile packet, never an allocation of its size.
    int32_t count = packet.getLong();
    int remaining = packet.getUsedSize() - packet.getGetIndex();
    // Emptied before the count is judged, so a refused count leaves an empty table and not the
    // earlier one.
    m_signalTypes.clear();
    cNumSignalTypes = 0;
    // 26 bytes are 2 for the length of the name and 6 x 4 for the longs. With 100 bytes left, 3
    // types (78) are accepted and 4 (104) refused. The product is taken in 64 bits because a large
    // count times 26 would overflow 32.
    if (count < 0 || (int64_t)count * 26 > remaining)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Engine options packet: %d signal types cannot fit %d bytes", count,
                           remaining);
        // None of the reads so far need have failed, so without this a caller that checks only the
        // packet would carry on from the middle of the form.
        FailPacket(packet);
        SetMilesPerGameSquare(miles);
        return false;
    }
    m_signalTypes.resize((size_t)count);
    for (SignalTypeRecord& signal : m_signalTypes)
    {
        packet.getString(signal.szName, sizeof signal.szName);
        signal.iFirstYear = packet.getLong();
        signal.iLastYear = packet.getLong();
        signal.iInstallCostPerMile = packet.getLong();
        signal.iYearlyCostPerMile = packet.getLong();
        signal.iSpeedFactor = packet.getLong();
        signal.iSpeedCap = packet.getLong();
    }
    // Names longer than empty can still run past the end after the count was accepted; that shows
    // up in the final check of the packet.
    cNumSignalTypes = count;

    for (TunnelDataRow& row : tunnelData)
    {
        if (version >= CVersionedArchive::MakeVersion(0, 0, 6, 2))
        {
            row.iYear = packet.getLong();
            row.iCost = packet.getLong();
            row.iWork = packet.getLong();
            row.iRunType = packet.getLong();
        }
        else
        {
            row.iYear = packet.getWord();
            row.iCost = packet.getWord();
            row.iWork = packet.getWord();
            row.iRunType = (uint8_t)packet.getByte();
        }
    }

    for (int32_t& tracks : nExtraTracks)
        tracks = packet.getLong();
    nBuildShortlineCost = packet.getLong();
    // An older form does not carry the penalty, so the field keeps the value it had before the
    // call.
    if (version >= CVersionedArchive::MakeVersion(0, 0, 5, 29)) nConstructionHaltedPenalty = packet.getLong();

    if (version >= CVersionedArchive::MakeVersion(0, 0, 5, 34))
    {
        bool allFour = version >= CVersionedArchive::MakeVersion(0, 0, 5, 51);
        // A negative count reads nothing, and a count larger than the data ends at the first read
        // that fails. Decades beyond a short count keep their present values.
        int entries = packet.getWord();
        // Entries beyond the table are read and dropped so the fields after the form stay in step.
        for (int i = 0; i < entries && !packet.hasError(); ++i)
        {
            int16_t traffic = packet.getWord();
            int16_t passenger = allFour ? packet.getWord() : 100;
            int16_t freight = allFour ? packet.getWord() : 100;
            int16_t tariff = allFour ? packet.getWord() : 100;
            // The test comes after the reads, since the words have to leave the packet even when
            // there is no place for them.
            if (i >= kModifierDecadeCount) continue;
            nTrafficModifiers[i] = traffic;
            nPassengerModifiers[i] = passenger;
            nFreightModifiers[i] = freight;
            nTariffModifiers[i] = tariff;
        }
    }
    else
    {
        for (int16_t& modifier : nTrafficModifiers)
            modifier = 100;
    }

    SetMilesPerGameSquare(miles);
    // One check covers the whole form, as a failed read stays recorded in the packet.
    return !packet.hasError();
}

void CEngineOptions::Copy(CEngineOptions& dest, const CEngineOptions& src)
{
    // Copying an object onto itself would change nothing, so it returns at once.
    if (&dest == &src) return;
    dest = src;
    // The assignment has already copied the per-tile costs; working them out again makes them
    // agree with the raw costs even if src had not been brought up to date.
    dest.SetMilesPerGameSquare(dest.nMilesPerGameSquare);
}

void CopyLocalEngineOptions(CEngineOptions& dest)
{
    // The copy is separate from its source: later changes to the local options do not reach dest
    // until this is called again.
    CEngineOptions::Copy(dest, GetLocalEngineOptions());
}

uint32_t CEngineOptions::ComputeChecksum() const
{
    Packet packet;
    // The checksum covers the bytes of the network form and not the object in memory. Values that
    // do not travel, such as the per-tile costs, have no part in it, and neither have the upper
    // bits of fields sent in narrower form.
    Write(packet);
    const uint8_t* bytes = packet.getBytes();
    uint32_t c = 0;
    // Rotates the sum left by 3 bits and mixes in the next byte, so the order of the bytes counts
    // and the top bits come back at the bottom. The first byte is the marker 12, giving 12; a
    // following byte of 1 gives 96 ^ 1 = 97.
    for (int i = 0; i < packet.getUsedSize(); ++i)
        c = ((c << 3) | (c >> 29)) ^ bytes[i];
    return c;
}

uint32_t CEngineOptions::DumpAndChecksum() const
{
    DumpFields();
    uint32_t checksum = ComputeChecksum();
    // Logged as a signed number, so a checksum with its top bit set shows as negative: 4294967295
    // appears as -1. The checksum is worked out and returned even when there is no logger.
    if (theLogger) theLogger->log(LOG_INFO, "End of engine options, checksum: %d", (int)checksum);
    return checksum;
}

// Each line checks the logger again: the dump stops where the logger goes away.
#define DUMP_LINE(...)                                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (!theLogger) return;                                                                              \
        theLogger->log(LOG_INFO, __VA_ARGS__);                                                               \
    } while (0)

// Must return nothing, because DUMP_LINE leaves it with a bare return. It does not list the
// signal, tunnel, extra track or modifier values, the resource marks, or the locomotive and car
// tables; a difference in those shows only in the checksum.
void CEngineOptions::DumpFields() const
{
    DUMP_LINE("Dumping engine options:");
    DUMP_LINE("   nStationCostNew %d", nStationCostNew);
    DUMP_LINE("   nStationCostAddl %d", nStationCostAddl);
    DUMP_LINE("   nStationAnnualMaint %d", nStationAnnualMaint);
    DUMP_LINE("   nTrackAnnualMaintPerMile %d", nTrackAnnualMaintPerMile);
    DUMP_LINE("   nTrackCostPerTrafficMile100s %d", nTrackCostPerTrafficMile100s);
    DUMP_LINE("   nMilesPerGameSquare %d", nMilesPerGameSquare);
    DUMP_LINE("   nBaseWorkRate %d", nBaseWorkRate);
    DUMP_LINE("   nBaseWageRate %d", nBaseWageRate);
    DUMP_LINE("   nLocoSpeedMultiplier %d", nLocoSpeedMultiplier);
    DUMP_LINE("   nLocoCostMultiplier %d", nLocoCostMultiplier);
    DUMP_LINE("   nLocoMaintMultiplier %d", nLocoMaintMultiplier);
    DUMP_LINE("   nLandCostMultiplier %d", nLandCostMultiplier);
    DUMP_LINE("   nLocoScrapValue %d", nLocoScrapValue);
    DUMP_LINE("   nTunnelCostMultiplier %d", nTunnelCostMultiplier);
    DUMP_LINE("   nTrainMaintenanceMultiplier_InService %d", nTrainMaintenanceMultiplier_InService);
    DUMP_LINE("   nTrainMaintenanceMultiplier_InPool %d", nTrainMaintenanceMultiplier_InPool);
    DUMP_LINE("   nCG_PopulationDivisor[] %d %d", nCG_PopulationDivisor[0], nCG_PopulationDivisor[1]);
    DUMP_LINE("   nCG_BaseCargoRate[] %d %d", nCG_BaseCargoRate[0], nCG_BaseCargoRate[1]);
    for (int c = 0; c < 2; ++c)
    {
        // The ten thresholds are joined first so that they make one log line. Sixteen characters
        // are enough for a number: a blank, up to 11 characters and the null.
        std::string values;
        char one[16];
        for (int i = 0; i < 10; ++i)
        {
            std::snprintf(one, sizeof one, " %d", nCG_PopulationThresholds[c][i]);
            values += one;
        }
        DUMP_LINE("   nCG_PopulationThresholds[%d]%s", c, values.c_str());
    }
    DUMP_LINE("   nCG_RateMultiplier %d", nCG_RateMultiplier);
    DUMP_LINE("   nCargoExpirationBase[] %d %d", nCargoExpirationBase[0], nCargoExpirationBase[1]);
    DUMP_LINE("   nCargoExpirationPerDist[] %d %d", nCargoExpirationPerDist[0], nCargoExpirationPerDist[1]);
    DUMP_LINE("   nCargoExpirationMinimum[] %d %d", nCargoExpirationMinimum[0], nCargoExpirationMinimum[1]);
    DUMP_LINE("   nCargoValueBase[] %d %d", nCargoValueBase[0], nCargoValueBase[1]);
    DUMP_LINE("   nCargoValuePerDist[] %d %d", nCargoValuePerDist[0], nCargoValuePerDist[1]);
    DUMP_LINE("   nCargoLateValuePercentage[] %d %d", nCargoLateValuePercentage[0],
              nCargoLateValuePercentage[1]);
    DUMP_LINE("   nCargoExpireOnDockPercentage[] %d %d", nCargoExpireOnDockPercentage[0],
              nCargoExpireOnDockPercentage[1]);
    DUMP_LINE("   nCargoExpireInRoutePercentage[] %d %d", nCargoExpireInRoutePercentage[0],
              nCargoExpireInRoutePercentage[1]);
    DUMP_LINE("   nLayTrackMaximumDistance %d", nLayTrackMaximumDistance);
    DUMP_LINE("   nTrackCrossingCost_Owner %d", nTrackCrossingCost_Owner);
    DUMP_LINE("   nTrackCrossingCost_Other %d", nTrackCrossingCost_Other);
    DUMP_LINE("   nTrackCrossingCost_IntlBorder %d", nTrackCrossingCost_IntlBorder);
    DUMP_LINE("   cElectrificationCostPerMile %d", cElectrificationCostPerMile);
    DUMP_LINE("   cElectrificationMaintPerMile %d", cElectrificationMaintPerMile);
    DUMP_LINE("   nElectrificationDateAvailable %d", nElectrificationDateAvailable);
    DUMP_LINE("   nManagerCostPerMonth %d", nManagerCostPerMonth);
    DUMP_LINE("   nManagerMinimumHireMonths %d", nManagerMinimumHireMonths);
    std::string percents, costs;
    for (int r = 0; r < TERRAIN_RUN_TYPE_COUNT; ++r)
    {
        char one[16];
        std::snprintf(one, sizeof one, " %d", terrainRunCostsPct[r]);
        percents += one;
        std::snprintf(one, sizeof one, " %d", terrainRunCosts[r]);
        costs += one;
    }
    DUMP_LINE("   terrainRunCostsPct[] %s", percents.c_str());
    DUMP_LINE("   terrainRunCosts[] %s", costs.c_str());
    // Runs to kTerrainRecordCount, whereas reading, sending and the per-tile step run to
    // TERRAIN_TYPE_COUNT, so the number of records listed follows a different constant from the
    // number sent.
    for (int t = 0; t < kTerrainRecordCount; ++t)
    {
        const TerrainTypeRecord& record = terrainPieces[t];
        DUMP_LINE("   terrainPieces[%d]", t);
        DUMP_LINE("      dwType %d", record.dwType);
        DUMP_LINE("      iCostToBuyROWRaw %d", record.iCostToBuyROWRaw);
        DUMP_LINE("      iWUToBuildTrackRaw %d", record.iWUToBuildTrackRaw);
        // The two per-tile values are listed although they are not sent, so two logs can differ
        // here while their checksums agree.
        DUMP_LINE("      iCostToBuyROWPerTile %d", record.iCostToBuyROWPerTile);
        DUMP_LINE("      iWUToBuildTrackPerTile %d", record.iWUToBuildTrackPerTile);
        DUMP_LINE("      iTerrainRunType %d", record.iTerrainRunType);
        DUMP_LINE("      iCostTrackMaintenance %d", record.iCostTrackMaintenance);
        DUMP_LINE("      iExitTable %d", record.iExitTable);
        DUMP_LINE("      iMetaTable %d", record.iMetaTable);
        DUMP_LINE("      fSignpostAllowed %d", record.fSignpostAllowed);
        DUMP_LINE("      fCityAllowed %d", record.fCityAllowed);
        DUMP_LINE("      cRandomSubtypes %d", record.cRandomSubtypes);
        DUMP_LINE("      cRandomSeries %d", record.cRandomSeries);
    }
    DUMP_LINE("   m_nOnTheWayThresholdSingleTile %f", (double)m_nOnTheWayThresholdSingleTile);
    DUMP_LINE("   m_nOnTheWayThresholdMultiTile %f", (double)m_nOnTheWayThresholdMultiTile);
    DUMP_LINE("   m_iShortlineNoMoneyMonths %d", m_iShortlineNoMoneyMonths);
    // Only the number of signal types is listed, not their records.
    DUMP_LINE("   cNumSignalTypes %d", cNumSignalTypes);
    DUMP_LINE("   nBuildShortlineCost %d", nBuildShortlineCost);
    DUMP_LINE("   nConstructionHaltedPenalty %d", nConstructionHaltedPenalty);
}

#undef DUMP_LINE
