// The locomotive table and the car table. LocoTable holds every locomotive type of the game, read
// from the main ini file's LocomotiveData and LocomotiveTerrainData sections: performance per
// cargo class, years of service, price and upkeep, terrain behaviour and upgrade path. A yearly
// pass brings types into service, phases them out and retires them, with news on the ticker.
// CCarTable holds the cars the map view draws behind locomotives (CarData), sorted into lists by
// year. Both live inside the engine options, are copied with them and travel to the other
// machines of a network game inside the options' packet form, so every machine runs the host's
// tables.
#pragma once

#include "companies/PlayerData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEngineOptions;
class LocoTable;
class Packet;

// Result codes of the readers besides the ini reader's.
constexpr int LOCO_TABLE_NO_TYPES = 146;
constexpr int CAR_TABLE_NO_ROWS = 153;

constexpr int kLocoTerrainRunTypes = 7; // the engine options' terrain run types
constexpr int kLocoMaxInService = 10;   // types entering service while fewer are in service

enum LocoState
{
    LOCO_STATE_NOT_YET = 0,
    LOCO_STATE_AVAILABLE = 1,
    LOCO_STATE_PHASING_OUT = 2,
    LOCO_STATE_RETIRED = 3,
};

// Also the card colour of the type in the user interface; 4 is the colour of a type being phased
// out (LocoType::GetIconIndex).
enum LocoCategory
{
    LOCO_CATEGORY_FREIGHT = 0,
    LOCO_CATEGORY_PASSENGER = 1,
    LOCO_CATEGORY_GENERAL = 2,
    LOCO_CATEGORY_ELECTRIC = 3,
};
constexpr int kLocoIconPhasingOut = 4;

enum LocoKind
{
    LOCO_KIND_STEAM = 0,
    LOCO_KIND_DIESEL = 1,
    LOCO_KIND_ELECTRIC = 2,
};

// What the tables ask of the track segments; the default knows no segment. The companies, the
// scenario and the game's wars are asked directly.
class CLocoWorld
{
public:
    virtual ~CLocoWorld() = default;

    // Every segment's locomotives of the type, in both class slots, back to their owners' pools.
    virtual void PoolLocosOnSegments(int type) {}
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetLocoWorld(CLocoWorld* world);
CLocoWorld& GetLocoWorld();

// One locomotive type. Pairs by cargo class: 0 passengers, 1 freight.
class LocoType
{
public:
    LocoType() = default;
    // Copies every field.
    LocoType(const LocoType& other) = default;
    LocoType& operator=(const LocoType& other) = default;

    // The packet form. Read logs the type at level 3 and sets the state to 0.
    void Write(Packet& packet) const;
    void Read(Packet& packet);

    // 4 while the type is being phased out, else its category.
    int GetIconIndex() const;
    // Dollars, from the engine options' multipliers and the scenario's multiples.
    int64_t GetPurchasePrice() const;
    int64_t GetTradeInValue() const;
    int64_t GetMaintenanceCost() const;
    bool RequiresElectrification() const { return m_bElectric != 0; }
    // Runs only on electrified track.
    bool IsElectric() const { return m_iKind == LOCO_KIND_ELECTRIC; }
    bool IsInService() const
    {
        return m_iState == LOCO_STATE_AVAILABLE || m_iState == LOCO_STATE_PHASING_OUT;
    }

    // Speed of a cargo class over a terrain mix (seven weights by terrain run type), capped.
    double GetAverageSpeed(const int32_t* terrainMix, int32_t cap, int cargoClass) const;

    // The type to upgrade to, or -1; best tells whether the answer is the best kind of upgrade
    // for the slot (mode). The upgrade path is followed no further than a type met before, so a
    // circular path in the data ends.
    int FindUpgrade(bool allowElectric, int mode, bool* best) const;

    LocoTable* GetTable() const { return m_pTable; }
    void SetTable(LocoTable* table) { m_pTable = table; }

    int32_t m_iIndex = 0;
    std::string m_strName; // the ini key
    std::string m_strText; // the quoted display text
    int32_t m_iNotFreight = 1;
    int32_t m_iSpeed[2] = {};
    int32_t m_iCapacity[2] = {};
    int32_t m_iEfficiency[2] = {};
    int32_t m_iFigure6 = 0;
    int32_t m_iFirstYear = 0;
    int32_t m_iLastYear = 0;
    int32_t m_iKind = LOCO_KIND_STEAM;
    int32_t m_iPricePercent = 0;
    int32_t m_iMaintenancePercent = 0;
    int32_t m_iCategory = LOCO_CATEGORY_GENERAL;
    int32_t m_iTerrainPercent[kLocoTerrainRunTypes] = {};
    int32_t m_iPicture = 0;
    int32_t m_iFigure12 = 0;
    uint8_t m_bElectric = 0;
    int32_t m_iState = LOCO_STATE_NOT_YET;
    int32_t m_iUpgrade = -1;
    int32_t m_iTenderSlot = 1;

private:
    LocoTable* m_pTable = nullptr;
};

class LocoTable
{
public:
    explicit LocoTable(CEngineOptions* owner = nullptr) : m_pOwner(owner) {}
    LocoTable(const LocoTable&) = delete;
    // Deep copy of the types; this table keeps its owner.
    LocoTable& operator=(const LocoTable& other);
    ~LocoTable() = default;

    // LocomotiveData and LocomotiveTerrainData of the ini file; 0, LOCO_TABLE_NO_TYPES, 1 out of
    // memory, or the ini reader's code. Types read before a failure stay.
    int ReadFromIni(const char* path);
    // The table checksum, then the availability pass without news.
    void Verify();
    // The yearly pass over the states, with its ticker news when asked.
    void UpdateAvailability(bool announce);
    // Retires every locomotive of the type: off the segments, then scrapped by their owners.
    void ScrapAllLocos(LocoType* type);

    // Null outside the table.
    LocoType* GetLocoType(int index) const;
    int GetCount() const { return (int)m_types.size(); }
    int32_t GetChangeCount() const { return m_iChangeCount; }
    uint32_t GetChecksum() const { return m_iChecksum; }
    CEngineOptions* GetOwner() const { return m_pOwner; }

    // Criterion 0 passengers, 1 freight, any other both. Among types in service whose electric
    // flag equals the given one (and not electric unless allowed); the first type when none
    // qualifies, null for an empty table.
    LocoType* FindBestLoco(int criterion, bool allowElectric, bool electricFlag) const;
    // Cargo class 0 or 1, or -1 for both; the same filter and fallbacks.
    LocoType* FindFastestLoco(int cargoClass, bool allowElectric, bool electricFlag) const;
    // 0 the best upgrade to 3 not an upgrade.
    int ValueUpgrade(int from, int to, int mode) const;

    // The packet form: the count, then each type. Read replaces the whole table and leaves it as
    // it was when the packet is short or its count cannot fit it (logged, the packet failed).
    void Write(Packet& packet) const;
    bool Read(Packet& packet);

    // Frees every type.
    void Destroy();

private:
    void changed() { ++m_iChangeCount; }
    void announceNewType(const LocoType& type);
    void warnObsolete(const LocoType& type);
    // Logs each upgrade path of the table that returns to a type met before.
    void reportUpgradeCycles() const;

    std::vector<std::unique_ptr<LocoType>> m_types;
    int32_t m_iChangeCount = 0;
    uint32_t m_iChecksum = 0;
    CEngineOptions* m_pOwner;
};

// Car kinds, by the letter of their CarData line.
enum CarKind
{
    CAR_KIND_OTHER = 0,
    CAR_KIND_P = 1,
    CAR_KIND_D = 2,
    CAR_KIND_TENDER = 3,
    CAR_KIND_C = 4,
    CAR_KIND_O = 5,
    CAR_KIND_L = 6,
    CAR_KIND_G = 7,
    CAR_KIND_M = 8,
    CAR_KIND_W = 9,
    CAR_KIND_B = 10,
    CAR_KIND_Z = 11,
    CAR_KIND_S = 12,
};

// List 0 is the general list, list k the cars of kind k (none for the tenders).
constexpr int kCarListCount = 13;
constexpr int kCarTenderSlots = 8; // slot 0 unused

struct CarRow
{
    int32_t iIndex = 0;
    std::string strKey;
    int32_t iFirstYear = 0;
    int32_t iEndYear = 0; // the first year in which the car is no longer used
    int32_t iFigure3 = 0;
    int32_t iKind = CAR_KIND_OTHER;
};

class CCarTable
{
public:
    CCarTable();
    CCarTable(const CCarTable&) = default;
    CCarTable& operator=(const CCarTable&) = default;

    // CarData of the ini file; 0, CAR_TABLE_NO_ROWS, 1 out of memory, or the ini reader's code.
    int ReadFromIni(const char* path);
    // Rebuilds the lists for the current game year.
    void UpdateForYear();
    void UpdateForYear(int year);
    // A row index drawn from the list on the cosmetic stream; 0 for an empty or unknown list.
    int PickRandomCar(int list);
    // The tender row of slot 1 to 7; null for slot 0, an empty slot or one out of range.
    const CarRow* GetCarForSlot(int slot) const;
    void Destroy();

    // The packet form: the count, the rows, then the eight tender slots. Read replaces the table
    // and leaves it as it was when the packet is short or does not fit.
    void Write(Packet& packet) const;
    bool Read(Packet& packet);

    int GetCount() const { return (int)m_rows.size(); }
    const CarRow* GetRow(int index) const;
    int GetYear() const { return m_iYear; }
    const std::vector<int32_t>& GetList(int list) const;
    int32_t GetTenderSlot(int slot) const;

private:
    std::vector<CarRow> m_rows;
    int32_t m_iYear = -1;
    std::vector<int32_t> m_lists[kCarListCount];
    int32_t m_aiTenderSlots[kCarTenderSlots];
};
