// The simulation's economic and physical constants: costs of stations, track, land, tunnels and
// electrification, work and wage rates, cargo generation and expiry, the yearly modifier tables,
// terrain costs and properties, signal types, track-count capacities and the locomotive and car
// tables. The designers tune them in the engine sections of the main ini file. One block is loaded
// at start-up; the game object keeps a second one per game, a copy of the local block or the
// host's block received over the network, so every machine simulates with the host's numbers. A
// dump with a checksum lets the logs of two machines be compared.
#pragma once

#include "lib/Machine.h"
#include "world/LocoTable.h"

#include <cstdint>
#include <vector>

class CGameOptions;
class Packet;

// Terrain types, by the keys of the TerrainCosts section.
enum TerrainType
{
    TERRAIN_TYPE_NONE = 0,
    TERRAIN_TYPE_CITY,
    TERRAIN_TYPE_SUBURB,
    TERRAIN_TYPE_DESERT,
    TERRAIN_TYPE_GRASS,
    TERRAIN_TYPE_FARM,
    TERRAIN_TYPE_WOODS,
    TERRAIN_TYPE_HILLS_1,
    TERRAIN_TYPE_HILLS_2,
    TERRAIN_TYPE_MOUNTAIN_1,
    TERRAIN_TYPE_MOUNTAIN_2,
    TERRAIN_TYPE_MOUNTAIN_3,
    TERRAIN_TYPE_SWAMP,
    TERRAIN_TYPE_SHALLOW,
    TERRAIN_TYPE_OCEAN,
    TERRAIN_TYPE_GRASS_DESERT,
    TERRAIN_TYPE_GRASS_OCEAN_A,
    TERRAIN_TYPE_DESERT_OCEAN,
    TERRAIN_TYPE_RIVER_ON_DESERT_WIDE,
    TERRAIN_TYPE_RIVER_ON_DESERT_NARROW,
    TERRAIN_TYPE_RIVER_ON_GRASS_WIDE,
    TERRAIN_TYPE_RIVER_ON_GRASS_NARRROW,
    TERRAIN_TYPE_RIVER_CUSTOM_A,
    TERRAIN_TYPE_GRASS_OCEAN_B,
    TERRAIN_TYPE_GRASS_OCEAN_C,
    TERRAIN_TYPE_MTN_TRANS,
    TERRAIN_TYPE_COUNT // 26 read from the file
};

// The engine-option key of a terrain type ("TERRAIN_TYPE_GRASS"), null outside the table.
const char* GetTerrainTypeKey(int type);

enum TerrainRunType
{
    TERRAIN_RUN_TYPE_FLAT = 0,
    TERRAIN_RUN_TYPE_HILLS_1,
    TERRAIN_RUN_TYPE_HILLS_2,
    TERRAIN_RUN_TYPE_MOUNTAIN_1,
    TERRAIN_RUN_TYPE_MOUNTAIN_2,
    TERRAIN_RUN_TYPE_MOUNTAIN_3,
    TERRAIN_RUN_TYPE_IMPASSIBLE,
    TERRAIN_RUN_TYPE_COUNT // 7
};

constexpr int kTerrainRecordCount = 28;  // the last two are never filled
constexpr int kModifierDecadeCount = 21; // 1830, 1840 ... 2030
constexpr int kModifierFirstYear = 1830;
constexpr int kTunnelRowCount = 3; // terrain kinds 9, 10 and 11
constexpr int kExtraTrackCount = 4;
constexpr int kSignalNameSize = 32;

// Result codes of the reader besides the ini reader's.
constexpr int ENGINE_OPTIONS_BAD_THRESHOLDS = 145;
constexpr int ENGINE_OPTIONS_BAD_TERRAIN = 149;
constexpr int ENGINE_OPTIONS_NO_SIGNALS = 150;

// The properties of one terrain type.
struct TerrainTypeRecord
{
    int32_t dwType = 0;           // the record's index
    int32_t iCostToBuyROWRaw = 0; // per unit of track, as read
    int32_t iWUToBuildTrackRaw = 0;
    int32_t iCostToBuyROWPerTile = 0; // the raw figures times the miles per square
    int32_t iWUToBuildTrackPerTile = 0;
    int32_t iTerrainRunType = 0; // index into the run costs
    int32_t iCostTrackMaintenance = 0;
    int32_t iExitTable = 0; // map-view tables
    int32_t iMetaTable = 0;
    int32_t fSignpostAllowed = 0;
    int32_t fCityAllowed = 0;
    int32_t cRandomSubtypes = 0; // tile variation of the map view
    int32_t cRandomSeries = 0;
    // Byte k (1-7) for the letters C, G, T, O, M, F, P: 2 upper case, 1 lower case, 0 absent;
    // byte 0 is 1 when the word held any other character.
    uint8_t cResources[8] = {};
};

// One kind of signalling; offered from its first year until before its last.
struct SignalTypeRecord
{
    char szName[kSignalNameSize] = {};
    int32_t iFirstYear = 0;
    int32_t iLastYear = 0;
    int32_t iInstallCostPerMile = 0;
    int32_t iYearlyCostPerMile = 0;
    int32_t iSpeedFactor = 0;
    int32_t iSpeedCap = 0;
};

// When tunnels through one mountain kind can be built, and at what price.
struct TunnelDataRow
{
    int32_t iYear = 9999;
    int32_t iCost = 9999999;
    int32_t iWork = 0;
    int32_t iRunType = -1;
};

class CEngineOptions
{
public:
    CEngineOptions();
    virtual ~CEngineOptions();
    CEngineOptions(const CEngineOptions&) = delete;

    // Every key of the engine sections of the main ini file; 0, or the code of the first failure
    // (fields read so far keep their new values).
    int ReadFromIni(const char* path);

    // The network form. Read skips the leading marker byte and honours the fields each sender
    // version carries; false when the packet ran short or a count could not fit it.
    void Write(Packet& packet) const;
    bool Read(Packet& packet, uint32_t version);

    // Deep copy; the per-tile terrain values are recomputed with the copied miles per square.
    static void Copy(CEngineOptions& dest, const CEngineOptions& src);

    // Stores the figure and recomputes the per-tile costs and work units of the terrain records.
    void SetMilesPerGameSquare(int32_t miles);

    // The monthly manager cost scaled by the game's difficulty (the computer players' scale or
    // the humans'); unscaled without game options or with a difficulty out of range.
    int GetManagerCostPerMonth(bool isComputerPlayer, const CGameOptions* gameOptions) const;

    // Logs every field at level 3 when the main logger exists; returns the checksum of the
    // network form, which is also logged.
    uint32_t DumpAndChecksum() const;
    // The checksum alone: over the bytes of the network form, c = rotl(c, 3) ^ b.
    uint32_t ComputeChecksum() const;

    // The locomotive and car tables, read with the block and sent inside its network form.
    LocoTable& GetLocoTable() { return m_locoTable; }
    const LocoTable& GetLocoTable() const { return m_locoTable; }
    CCarTable& GetCarTable() { return m_carTable; }
    const CCarTable& GetCarTable() const { return m_carTable; }

    int32_t GetSignalTypeCount() const { return cNumSignalTypes; }
    // Null outside 0 to the count - 1.
    const SignalTypeRecord* GetSignalType(int i) const;

    int32_t nStationCostNew = 0;
    int32_t nStationCostAddl = 0;
    int32_t nStationAnnualMaint = 0;
    int32_t nTrackAnnualMaintPerMile = 0;
    int32_t nTrackCostPerTrafficMile100s = 0;
    int32_t nMilesPerGameSquare = 0;
    int32_t nBaseWorkRate = 0;
    int32_t nBaseWageRate = 0;
    int32_t nLocoSpeedMultiplier = 0;
    int32_t nLocoCostMultiplier = 0;
    int32_t nLocoMaintMultiplier = 0;
    int32_t nLandCostMultiplier = 0;
    int32_t nLocoScrapValue = 0;
    int32_t nTunnelCostMultiplier = 50;
    int32_t nTrainMaintenanceMultiplier_InService = 0;
    int32_t nTrainMaintenanceMultiplier_InPool = 0;
    // Pairs by cargo class: 0 passengers, 1 freight.
    int32_t nCG_PopulationDivisor[2] = {};
    int32_t nCG_BaseCargoRate[2] = {};
    int32_t nCG_PopulationThresholds[2][10] = {};
    int32_t nCG_RateMultiplier = 0;
    int32_t nCargoExpirationBase[2] = {};
    int32_t nCargoExpirationPerDist[2] = {};
    int32_t nCargoExpirationMinimum[2] = {};
    int32_t nCargoValueBase[2] = {};
    int32_t nCargoValuePerDist[2] = {};
    int32_t nCargoLateValuePercentage[2] = {};
    int32_t nCargoExpireOnDockPercentage[2] = {};
    int32_t nCargoExpireInRoutePercentage[2] = {};
    // Percent per decade, index (year - 1830) / 10.
    int16_t nTrafficModifiers[kModifierDecadeCount];
    int16_t nPassengerModifiers[kModifierDecadeCount];
    int16_t nFreightModifiers[kModifierDecadeCount];
    int16_t nTariffModifiers[kModifierDecadeCount];
    int32_t nLayTrackMaximumDistance = 0;
    int32_t nTrackCrossingCost_Owner = 0;
    int32_t nTrackCrossingCost_Other = 0;
    int32_t nTrackCrossingCost_IntlBorder = 0;
    int32_t cElectrificationCostPerMile = 0;
    int32_t cElectrificationMaintPerMile = 0;
    int32_t nElectrificationDateAvailable = 0; // a year
    int32_t nManagerCostPerMonth = 25000;
    int32_t nManagerMinimumHireMonths = 2;
    int32_t terrainRunCostsPct[TERRAIN_RUN_TYPE_COUNT] = {};
    int32_t terrainRunCosts[TERRAIN_RUN_TYPE_COUNT] = {}; // percent x miles per square / 100
    TerrainTypeRecord terrainPieces[kTerrainRecordCount];
    float m_nOnTheWayThresholdSingleTile = 0.7f;
    float m_nOnTheWayThresholdMultiTile = 0.7f;
    int32_t m_iShortlineNoMoneyMonths = 60;
    TunnelDataRow tunnelData[kTunnelRowCount];
    int32_t nExtraTracks[kExtraTrackCount] = {}; // capacity figure of a segment with k + 1 tracks
    int32_t nBuildShortlineCost = 2000000;
    int32_t nConstructionHaltedPenalty = 1;

private:
    CEngineOptions& operator=(const CEngineOptions&) = default; // through Copy only
    int ReadSignalTypes(const char* path);
    void DumpFields() const;

    // Copied by their own assignments, which keep each table's owner.
    LocoTable m_locoTable{this};
    CCarTable m_carTable;
    std::vector<SignalTypeRecord> m_signalTypes;
    int32_t cNumSignalTypes = 0;
};

// The calling thread's machine's engine options, as the main ini gave them, and the instances of every
// machine.
CEngineOptions& GetLocalEngineOptions();
MachineInstances<CEngineOptions>& GetLocalEngineOptionsInstances();

// Copies the local block into the game's.
void CopyLocalEngineOptions(CEngineOptions& dest);
