// CTrackSegment: one stretch of track owned by one company between two cities - the unit players
// build, upgrade, staff with trains, sell and lose, and the edge of the network cargo travels over.
// It holds its chain of atoms (one per tile, also linked onto the tiles), its links into both end
// cities' lists, the state word (signals, tracks, electrification, closed ends, deleted and
// unregistered), its cost bases, two locomotive slots, the terrain it runs over, its construction
// rates, the cargo statistics its trains give, the offers made for it and the other segments it
// crosses. The track segment array owns every segment and gives each its id.
//
// The engine thread owns segments. The crossing list has its own lock because the map view reads
// it while the engine changes it; other threads read the rest under the simulation lock.
#pragma once

#include "companies/Ledger.h"
#include "engine/EngineOptions.h"
#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "world/CargoQueue.h"
#include "world/ConstructionParams.h"
#include "world/TrackAtom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCity;
class CPlayer;
class CSegmentEffectList;
class CTimedEffect;
class CSegmentInfo;
class CVersionedArchive;

// The state word.
constexpr int kSegmentSignalShift = 8;
constexpr uint32_t kSegmentSignalMask = 0x0000FF00u; // signed byte: index of the signal table
constexpr int kSegmentTracksShift = 16;
constexpr uint32_t kSegmentTracksMask = 0x00FF0000u; // signed byte: track count - 1
constexpr uint32_t SEGMENT_ELECTRIFIED = 1u << 24;
constexpr uint32_t SEGMENT_FIRST_END_CLOSED = 1u << 25;
constexpr uint32_t SEGMENT_SECOND_END_CLOSED = 1u << 26;
constexpr uint32_t SEGMENT_DELETED = 1u << 27;
constexpr uint32_t SEGMENT_UNREGISTERED = 1u << 28;
constexpr int kSegmentMaxTracks = 4;
// The purchase questions' player for any buyer, counted as present at an end city.
constexpr int kAnyBuyer = 65532;

// Results of the saved record besides 0 and the ledger's.
constexpr int SEGMENT_BAD_RECORD = 122; // short, or values no segment can have
constexpr int SEGMENT_EXCEPTION = 123;
constexpr int SEGMENT_BAD_SLOTS = 128; // the slot block's size word is not 16
constexpr uint32_t kSegmentSlotBlockSize = 16;

// Results of the locomotive slot operations.
constexpr int SEGMENT_NO_LOCO_TYPE = 251;
constexpr int SEGMENT_NOTHING_TO_DO = 252; // no count, or fewer locomotives than asked
constexpr int SEGMENT_BAD_SLOT = 253;      // no such cargo class, or its slot holds another type

// Cargo classes, which also index the locomotive slots.
constexpr int kSegmentCargoClasses = 2;
// A class without locomotives takes this long to cross the segment (quarter ticks).
constexpr int32_t kSegmentNoTransit = 1073741823; // 2^30 - 1

// Categories of the cargo ledger.
namespace SegmentCargoCategory
{
enum : int
{
    CapacityOffered = 0, // + class
    UnitsMoved = 2,      // + class + 2 x direction (0 from the first end city to the second)
    UnitsQueued = 6,     // + class
    Count = 8,
};
}
constexpr int kSegmentTrafficPeriods = 24;
constexpr int kSegmentCargoPeriods = 5;

// The offer records: one per player slot, 32 bytes each in the saved form.
constexpr int kSegmentOfferRecordSize = 32;

// A locomotive slot: the type (-1 empty), how many, and their average speed over this segment
// (0 until computed).
struct TrackLocoSlot
{
    int16_t m_iType = -1;
    int16_t m_iCount = 0;
    float m_fAverageSpeed = 0.0f;
};

// What a company offered for a shortline segment, kept per player slot.
struct TrackOfferRecord
{
    int64_t m_iTotal = 0; // offer amount plus bribe
    uint32_t m_tTime = 0;
    uint32_t m_iListId = 0; // the offer list that carried it
    int32_t m_iAmount = 0;  // the offer's amount field as the offer gives it
    int32_t m_iOdds = 0;
    uint8_t m_bThreatened = 0; // stays set once set
    uint8_t m_bSettled = 0;
    uint8_t m_bBribing = 0;

    // The 32-byte form, little-endian; the last five bytes are 0.
    void Write(uint8_t* out32) const;
    void Read(const uint8_t* in32);
};

// One offer as an offer list gives it.
struct TrackOfferFacts
{
    bool present = false; // the slot carries an offer
    bool threatens = false;
    bool bribing = false;
    int32_t amountField = 0;
    int64_t offerAmount = 0;
    int64_t bribeCost = 0;
    int32_t effectiveOdds = 0;
};

// Another segment this one crosses, and at how many places.
class CTrackCrossing : public LibObject
{
public:
    CTrackCrossing() = default;
    CTrackCrossing(int32_t segment, uint8_t count) : m_iSegment(segment), m_cCount(count) {}

    int32_t m_iSegment = -1;
    uint8_t m_cCount = 0;
};

struct TrackCrossingInfo
{
    int32_t segment = -1;
    int32_t count = 0;
};

class CTrackSegment : public LibObject
{
public:
    // Unregistered, both ends closed, the oldest signal type of the year, one track, empty slots,
    // the base construction rates, the statistics of no locomotives.
    CTrackSegment();
    // Deletes the atoms (taking them off their tiles first) and the crossings.
    ~CTrackSegment() override;
    CTrackSegment(const CTrackSegment&) = delete;
    CTrackSegment& operator=(const CTrackSegment&) = delete;

    int32_t GetId() const { return m_iId; }
    int16_t GetOwner() const { return m_iOwner; }
    // Null when the owner is not a company of the game.
    CPlayer* GetOwnerPlayer() const;
    const std::string& GetNote() const { return m_strNote; }
    void SetNote(const std::string& note) { m_strNote = note; }

    // The state word.
    uint32_t GetStateWord() const { return m_iState; }
    int GetSignalType() const { return (int8_t)((m_iState & kSegmentSignalMask) >> kSegmentSignalShift); }
    void SetSignalType(int type);
    int GetTrackCount() const { return (int8_t)((m_iState & kSegmentTracksMask) >> kSegmentTracksShift) + 1; }
    void SetTrackCount(int count);
    bool IsElectrified() const { return (m_iState & SEGMENT_ELECTRIFIED) != 0; }
    void SetElectrified(bool on);
    // End 0 or 1 closed to construction.
    bool IsEndClosed(int end) const;
    void SetEndClosed(int end, bool closed);
    bool IsDeleted() const { return (m_iState & SEGMENT_DELETED) != 0; }
    bool IsUnregistered() const { return (m_iState & SEGMENT_UNREGISTERED) != 0; }
    bool IsLive() const { return (m_iState & (SEGMENT_DELETED | SEGMENT_UNREGISTERED)) == 0; }
    void SetStateBits(uint32_t bits, bool set);

    // Construction finished: the completion time is set.
    bool IsComplete() const { return m_tCompletion != -1; }
    bool IsUnderConstruction() const { return !IsComplete(); }

    // End cities by id (-1 until set).
    int GetEndCity(int end) const;
    CCity* GetEndCityObject(int end) const;
    // The end that is not cityId: the second when cityId is the first end city, else the first.
    int GetOtherEnd(int cityId) const;
    bool IsEndCity(int cityId) const;
    // 0 when cityId is the first end city, else 1.
    int GetEndIndex(int cityId) const;
    // The next segment of that end city's list, skipping unregistered ones; the link that cityId
    // names (the first end's when it is the first end city, else the second's).
    CTrackSegment* GetNextAtCity(int cityId) const;
    void SetNextAtCity(int cityId, CTrackSegment* segment);
    // Links the segment into both end cities' lists and every atom onto its tile, when the first
    // end's tile exists and its city is set.
    void AddToCityLists();
    // Takes every atom off its tile.
    void RemoveAtomsFromTiles();

    // The atom chain from the first end.
    CTrackAtom* GetFirstAtom() const { return m_pFirstAtom; }
    int32_t GetAtomCount() const { return m_iAtomCount; }
    // Null outside the chain.
    CTrackAtom* GetAtom(int index) const;
    // The atom's index in the chain, -1 when it is not in it.
    int GetAtomIndex(const CTrackAtom* atom) const;
    // Takes the chain (owned from now on) and its count; an old chain is deleted.
    void SetAtoms(CTrackAtom* first, int32_t count);
    CTrackAtom* GetBuildFront() const { return m_pBuildFront; }
    CTrackAtom* GetBuildBack() const { return m_pBuildBack; }
    // The first atom still to be built (untouched or with work left) and the last of the stretch
    // that follows it.
    void FindBuildFront();
    // The finished state of every atom: no work left, no front or back.
    void MarkAllBuilt();
    // Opens the end that cityId names to construction; the segment is anchored from then on.
    void ClearEndFlag(int cityId);
    bool IsAnchoredFlagSet() const { return m_bAnchored != 0; }

    // Miles: the sum of the atoms' lengths.
    int32_t GetLength() const { return m_iLength; }
    void ComputeLength();
    // Miles per terrain run type, and the terrain maintenance base, from the atoms.
    void ComputeTerrainMix();
    const int32_t* GetTerrainMix() const { return m_aiTerrainMix; }

    // Work still to do from the front forwards, up to the first atom without any; 0 when complete.
    int64_t SumRemainingWork() const;
    int64_t SumRemainingTunnelWork() const;
    // The wages the remaining work costs at the segment's wage rate.
    int64_t GetCostToComplete() const;

    // Offers.
    void RememberOfferInfo(int player, const TrackOfferFacts& offer, uint32_t listId);
    // An acquisition command: its offer list id becomes the pending-offer mark, and every player
    // slot it carries an offer for (count slots) is remembered with that id.
    void SetOfferFromCommand(uint32_t listId, const TrackOfferFacts* slots, int count);
    // Null without records, or for a player outside the table.
    const TrackOfferRecord* GetOfferRecord(int player) const;
    bool HasPlayerOffered(int player) const;
    int32_t GetOfferAmount(int player) const;
    // The player's offer was settled and its shortline no-money months have not run out.
    bool GetOfferState(int player) const;
    void MarkOfferSettled(int player);
    bool HasOfferRecords() const { return m_pOffers != nullptr; }
    // The offer list last stored for the segment, 0 when none is pending.
    uint32_t GetPendingOffer() const { return m_iPendingOffer; }
    void ClearPendingOffer() { m_iPendingOffer = 0; }

    // Crossings: the other segments and their counts, under the list's lock.
    int GetCrossings(std::vector<TrackCrossingInfo>& out) const;
    void AddCrossing(int32_t otherId);
    // Finds the segments this one crosses on its tiles and at the diagonal corners; with recurse
    // the segments found update theirs too, with clearAfter the list ends empty (a deleted segment).
    void UpdateCrossings(bool recurse, bool clearAfter);
    static bool DirectionsCross(int a, int b, int c, int d);

    // Timed effects: the segment's list is made on the first effect; without one every question
    // answers as for a segment without effects.
    CSegmentEffectList* GetEffectList() const { return m_pEffects; }
    // Takes the effect; false when the list refused it.
    bool AddEffect(CTimedEffect* effect);
    // The control of the segment by the player (-1: any), which a shortline's segment reports, and
    // the player's control effect.
    bool HasEffect(int player) const;
    CTimedEffect* GetEffect(int player) const;
    // The player's control effect ends and is deleted.
    void RemoveEffect(int player);
    // Every effect ends (the segment is going away); then the list itself is deleted.
    void EndEffects();
    void DeleteEffects();
    // Sabotage or a safety inspection disrupts the service.
    bool HasStrikeEffect() const;
    bool CanOperate() const { return !HasStrikeEffect(); }

    void SetAwardMark(int32_t mark, bool notify);
    int32_t GetAwardMark() const { return m_iAwardMark; }
    // The owner's chosen division of the segment's service, as its request set it.
    void SetDivision(int32_t division) { m_iDivision = division; }
    int32_t GetDivision() const { return m_iDivision; }
    void SetHalted(bool halted) { m_bHalted = halted ? 1 : 0; }
    bool IsHalted() const { return m_bHalted != 0; }
    // The manager flag, and its monthly cost for the owner's kind (0 without an owner).
    void SetManager(bool on);
    bool HasManager() const { return m_bManager != 0; }
    int32_t GetManagerCost() const { return m_iManagerCost; }

    // Locomotives.
    const TrackLocoSlot& GetSlot(int cargoClass) const { return m_slots[cargoClass & 1]; }
    TrackLocoSlot* GetSlots() { return m_slots; }
    bool HasTrains(int cargoClass) const { return m_abHasTrains[cargoClass & 1] != 0; }
    // The class's service value: its has-trains flag, 0 while the class has no trains.
    int32_t IsEndActive(int cargoClass) const { return m_abHasTrains[cargoClass & 1]; }
    // Takes count locomotives of the type out of the class's slot: 0, or SEGMENT_NOTHING_TO_DO when
    // the slot holds fewer of them. The slot empties at 0; the statistics follow.
    int RemoveLocomotivesByType(int type, int count, int cargoClass);
    // The class's locomotives back into the owner's idle pool (not for an owner out of the game).
    void ReturnLocosToPool(int cargoClass);
    // The average speed of a locomotive type of the class over this segment with the signal type
    // (-1: the segment's own), the end regions' effects applied to the signal's speed cap.
    float ComputeLocoSpeed(int type, int cargoClass, int signalType) const;

    // The cargo statistics of a set of slots at a signal type (-1: the segment's own) and track
    // count. Every output is optional; the per-class ones are pairs. Slot speeds still 0 are
    // computed and kept in the slots given.
    void ComputeCargoValues(int signalType, int trackCount, TrackLocoSlot* locos, int32_t* oCongestion,
                            int32_t* oLocosRated, int32_t* oEfficiency, int32_t* oAverageSpeed,
                            int32_t* oAverageEfficiency, int32_t* oAverageTransit,
                            int32_t* oAverageTransitAdj, int32_t* oAverageTransitTicks,
                            int32_t* oWeeklyCapacity, int32_t* oAverageCapacityPerLoco,
                            int32_t* oAverageDelay, int32_t* oAverageDelayTicks, int32_t* oPickupsPerWeek,
                            int32_t* oPickupsPerTick, int32_t* oPickupsRemainder,
                            int32_t* oPickupsAccumulator, int32_t* oCargoRemainder,
                            int32_t* oCargoAccumulator, int32_t* oLocos);
    // The segment's own statistics from its own slots, signals and tracks.
    void UpdateCargoValues();

    // Cargo (TrackSegmentCargo.cpp). The queues by end (0 the first end city) and class: what
    // waits at that end to travel to the other, and what travels toward that end.
    CCargoQueue& GetOutboundQueue(int end, int cargoClass) { return m_outbound[queueIndex(end, cargoClass)]; }
    CCargoQueue& GetInboundQueue(int end, int cargoClass) { return m_inbound[queueIndex(end, cargoClass)]; }
    const CCargoQueue& GetOutboundQueue(int end, int cargoClass) const
    {
        return m_outbound[queueIndex(end, cargoClass)];
    }
    // The cargo waits at the end that cityId names for a train; the owner carries it from now on.
    void AddCargoToOutboundQueue(int cityId, CCargo* cargo);
    // Every tick: trains take cargo from each end toward the other within the segment's capacity,
    // and cargo whose trip is over is handed to the city it reached. Nothing moves while the line
    // is being built, has no trains, or its owner or the line is stopped.
    void MoveCargo();
    // The route search's weight of leaving cityId on the segment: the wait there, the trip and
    // the delay between trains, in quarter ticks.
    int32_t GetQueueLoad(int cityId, int cargoClass) const;
    // The daily expiry of the cargo waiting in the outbound queues.
    void PurgeExpiredCargo();
    // Every queue forgets its cargo without deleting it (the game's end discards the arenas).
    void ForgetCargo();

    // Construction (TrackSegmentBuild.cpp). One day's work units spent from each open end on the
    // atoms, the wages charged, the completion announced.
    void BuildTrack(int32_t units);
    // 100 when complete, else the built share of the length in percent.
    int32_t GetPercentBuilt() const;
    bool IsSubstantiallyBuilt() const;
    // Days still needed at the segment's work rate.
    int32_t GetTimeToComplete() const;
    // Level 0 to 2: the work rate (base x (level + 2) / 2) and wage rate (base x (level + 1)), with
    // the owner's committed money following them.
    void SetConstructionRate(int level);
    void ApplyConstructionParams(const CConstructionParams& params);
    int32_t GetConstructionRate() const { return m_iRateLevel; }
    static int32_t ScaleTimeByConstructionRate(int32_t time, int level);
    static int32_t GetWageRateForLevel(int level);
    // Whether the atom at the index is finished; a chain too short to have it is logged and
    // answers true.
    bool VerifyAtoms(int index) const;
    CTrackAtom* GetAdjacentAtom(const CTrackAtom* atom, bool previous) const;
    bool IsNearTunnelOrEnd(int index, bool forward) const;
    // Complete, or open at an end, or (deep) next to the owner's anchored track at an end city.
    bool IsAnchored() const { return IsAnchoredFrom(true); }
    bool IsAnchoredFrom(bool deep) const;
    // No service: a region blocks it, sabotage or an inspection, the owner's bankruptcy or
    // construction notice, or the owner halted it.
    bool IsServiceHalted() const;

    // Upgrades. A cost of 0 means no change. Unless free, the owner pays as an upgrade; an owner
    // who cannot afford it gets no upgrade.
    int64_t GetSignalUpgradeCost(int type) const;
    void UpgradeSignal(int type, bool free);
    int64_t GetTrackUpgradeCost(int count) const;
    void UpgradeNumberOfTracks(int count, bool free);
    int64_t GetElectrificationCost(bool on) const;
    void UpgradeElectrification(bool on, bool free);

    // Running costs per month (the main ini's "annual" figures are monthly amounts); a segment
    // that does not operate normally pays a tenth (electrification half).
    // The signal and electrification figures grow with the track count (0: the segment's own).
    int64_t GetTrackMaintenance(int count, bool operating) const;
    int64_t GetSignalMaintenance(int type, bool operating, int trackCount = 0) const;
    int64_t GetElectrificationMaintenance(bool on, bool operating, int trackCount = 0) const;
    // The month's total running cost of a complete segment (0 under construction); the yearly
    // running total becomes twelve times it.
    int32_t DumpCosts(int32_t time);
    int32_t GetYearlyRunningTotal() const { return m_iYearlyRunningTotal; }

    // Values and ownership.
    int64_t GetTrackValue() const;
    int64_t GetMoneySpent() const { return m_iRightOfWayPaid; }
    int64_t GetMarketValue() const;
    bool CanOfferToBuy(int player) const;
    int32_t GetPurchaseAllowedDate(int player) const;
    bool CanPlayerBuildAlongside(int player) const;
    // 0 under construction, 1 isolated, 2 a branch to a one-tile city, 3 traffic at most limit.
    bool MeetsDisposalCriterion(int kind, int64_t limit) const;
    void TransferOwnership(int newOwner, bool notify);

    // Trains (TrackSegmentTrains.cpp). 0, or SEGMENT_NO_LOCO_TYPE, SEGMENT_NOTHING_TO_DO or
    // SEGMENT_BAD_SLOT.
    int AddLocomotivesByType(int type, int count, int cargoClass);
    // The slot's count; its type and average speed come back.
    int GetLocoSlot(int cargoClass, int slot, int& outType, float& outSpeed) const;
    int GetSlotLocoType(int cargoClass) const;
    int CountLocosOfType(int type, int cargoClass) const;
    int GetLocoCount(int cargoClass) const;
    // Every slot with locomotives gets its average speed for the signal type (-1: the segment's).
    void RecomputeLocoSpeeds(TrackLocoSlot* slots, int signalType);
    // One locomotive of the owner's default type per class.
    void AssignStartingTrains();
    // How well the class is served (8 best, 9 no service or no data), with locos locomotives (0:
    // the slot's); the ratio comes back.
    int GetServiceRating(int cargoClass, double& outRatio, int& outRating, int locos) const;
    void GetInfo(CSegmentInfo& info);
    // What the record's slots, tracks, signals, electrification, manager and rate level would give.
    void ComputeUpgradeCosts(CSegmentInfo& info);
    // The new locomotives of newType that would replace oldType in the class (-1 both) to reach
    // the target rating; 0 when refused.
    int ComputeUpgradeTrainRecommendations(CSegmentInfo& info, int target, int cargoClass, int oldType,
                                           int newType);
    // The owner's locomotives of oldType replaced by the recommended number of newType in the
    // class (65535 both): the old ones replaced.
    int UpgradeTrainsOnSegment(int player, int oldType, int newType, int cargoClass);
    // A computer company's monthly purchase within its budget; spent grows by what it paid.
    bool AutoUpgradeTrains(int64_t& spent, int64_t budget);

    // The segment's name from its end cities ("Alton to Byford"); the shortline form names them
    // for the shortline company.
    std::string GetName(bool abbreviated, bool splitLines) const;
    std::string GetShortlineName() const;
    // Texts (TrackSegmentText.cpp). The name kept for callers on the user-interface thread and on
    // the engine thread; each thread has its own copy, valid until its next call.
    const std::string& GetNameForUI(bool abbreviated, bool splitLines) const;
    const std::string& GetNameForEngine(bool abbreviated, bool splitLines) const;
    // The owner's railroad name ("new company" while it has none), or the shortline form; kept
    // per thread like the names.
    const std::string& GetOwnerName() const;
    // The map's tooltip; empty without the owner or an end city.
    std::string GetInfoText(bool details) const;
    // Whole weeks and tenths of a week.
    static std::string FormatTimeTenths(int32_t days);
    void Dump(bool details);

    // The saved record (virtual slot 7): 0, a ledger's code, SEGMENT_BAD_RECORD, SEGMENT_EXCEPTION
    // or SEGMENT_BAD_SLOTS. The record is outside input: counts are bounded by the bytes that
    // remain, every atom of the chain must stand on the map, and a refused record changes no
    // company.
    virtual int ReadWriteGameData(CVersionedArchive& archive);

private:
    int readRecord(CVersionedArchive& archive);
    int writeRecord(CVersionedArchive& archive);
    int readOffers(CVersionedArchive& archive);
    int readAtoms(CVersionedArchive& archive, int32_t count);
    int readWriteCargoQueues(CVersionedArchive& archive);
    void rebuildAfterLoad();
    static int queueIndex(int end, int cargoClass)
    {
        return 2 * (end == 0 ? 0 : 1) + (cargoClass == 0 ? 0 : 1);
    }
    void deleteAtoms();
    void ensureOfferRecords();
    TrackOfferRecord* offerRecord(int player) const;

public:
    CLedger m_trafficLedger;
    CLedger m_cargoLedger;
    int32_t m_iId = -1;
    int16_t m_iOwner = -1;
    // 1 when created; saved and shown in the summary record, changed by nothing.
    uint32_t m_iMark = 1;
    int32_t m_tSurvey = -1;
    int32_t m_tCompletion = -1;
    int32_t m_iFirstX = 0, m_iFirstY = 0;
    int32_t m_iSecondX = 0, m_iSecondY = 0;
    uint8_t m_bManager = 0;
    int32_t m_iManagerCost = 0;
    std::string m_strNote;
    // Null until the first offer; one record per player slot.
    std::unique_ptr<TrackOfferRecord[]> m_pOffers;
    uint32_t m_iPendingOffer = 0;
    int32_t m_iAwardMark = -1;
    uint32_t m_iState = 0;
    int16_t m_aiEndCity[2] = {-1, -1};
    CTrackSegment* m_apNextAtCity[2] = {nullptr, nullptr};
    CTrackAtom* m_pFirstAtom = nullptr;
    int32_t m_iAtomCount = 0;
    CTrackAtom* m_pBuildFront = nullptr;
    CTrackAtom* m_pBuildBack = nullptr;
    int32_t m_iRunningCostBase = 0;
    int32_t m_iTrackValueBase = 0;
    int32_t m_iRightOfWayPaid = 0;
    int32_t m_iYearlyRunningTotal = 0;
    uint8_t m_bAnchored = 0;
    TrackLocoSlot m_slots[kSegmentCargoClasses];
    int32_t m_aiTerrainMix[TERRAIN_RUN_TYPE_COUNT] = {};
    CConstructionParams m_params;
    // Index 2 x end + class.
    CCargoQueue m_outbound[4];
    CCargoQueue m_inbound[4];
    CCity* m_apEndCity[2] = {nullptr, nullptr};
    // Cargo statistics by class.
    int32_t m_aiAverageDelay[2] = {};
    int32_t m_aiAverageTransit[2] = {};
    int32_t m_aiAverageTransitTicks[2] = {};
    int32_t m_aiPickupsPerWeek[2] = {};
    int32_t m_aiPickupsPerTick[2] = {};
    int32_t m_aiPickupsRemainder[2] = {}; // thirtieths of a pickup
    int32_t m_aiPickupsAccumulator[2] = {};
    int32_t m_aiWeeklyCapacity[2] = {};
    int32_t m_aiAverageCapacityPerLoco[2] = {};
    int32_t m_aiCargoRemainder[2] = {};
    int32_t m_aiCargoAccumulator[2] = {};
    int32_t m_aiLocos[2] = {};
    int32_t m_iLocosRated = 1;
    int32_t m_iEfficiency = 100;
    int32_t m_iCongestion = 0;
    int32_t m_iLength = 0;
    int32_t m_iTerrainMaintenanceBase = 0;
    uint8_t m_bHalted = 0;
    int32_t m_iDivision = 1;
    int32_t m_iRateLevel = 0;
    int32_t m_abHasTrains[2] = {};
    ArrayList m_crossings{true, true, 128, 32};
    CSegmentEffectList* m_pEffects = nullptr;
};
