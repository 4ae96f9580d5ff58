// Timed effects: the temporary conditions that influence actions, events and scenario rules put on
// the world - a strike on a company, sabotage or an inspection on a track segment, a war or a trade
// agreement for the whole game, a favour in a city. Each is a CTimedEffect with a kind and an expiry
// time, kept in the list of its owner (a segment, a city, a company, a scenario region or the game),
// sorted by expiry. A list applies an effect's consequences when it arrives and undoes them when it
// ends, so its counters always describe the effects it holds; the rest of the game asks the lists
// those simple questions.
//
// Effects are added and expired on the engine thread. The lists are thread-safe, so the user
// interface and the computer opponents may read them (under the simulation lock's shared hold).
#pragma once

#include "companies/PlayerData.h"
#include "lib/ArrayList.h"

#include <cstdint>

class CVersionedArchive;
class CTrackSegment;
class CCity;
class CPlayer;
class Packet;

// Effect kinds, by owner.
namespace TimedEffectKind
{
enum : uint8_t
{
    // The game.
    War = 1,
    Trustbust = 2,
    FreeTrade = 3,
    Tariffs = 4,
    PullmanStrike = 8,
    LongshoreStrike = 9,
    MiningStrike = 10,
    FarmStrike = 11,
    GlobalStrike = 65,
    // A track segment.
    Sabotage = 22,
    SafetyInspection = 23,
    Riot = 33,
    NonUnionWorkers = 34,
    Control = 47, // by the player of the effect's id
                  // A city.
    CityUpdate = 51,
    IncreaseAccess = 52, // the favour of the player of the effect's id
                         // A company ('A' and 'B').
    Strike = 65,
    FinancialPanic = 66,
};
}

// A riot stops the work on its segment this long; a non-union crew that keeps working is kept on
// this much longer.
constexpr int32_t kRiotTicks = 60;
constexpr int32_t kNonUnionExtensionTicks = 120;
// The access holder of a city whose list holds no favour.
constexpr uint16_t kNoEffectOwner = 0xFFFF;

class CTimedEffect : public LibObject
{
public:
    // Empty (all zero), to be read.
    CTimedEffect() = default;
    CTimedEffect(float magnitude, int kind, int32_t id, int32_t expiry, bool keyed);

    float GetMagnitude() const { return m_fMagnitude; }
    int32_t GetId() const { return m_iId; }
    uint8_t GetKind() const { return m_cKind; }
    int32_t GetExpiry() const { return m_tExpiry; }
    void SetExpiry(int32_t expiry) { m_tExpiry = expiry; }
    // Effects of one kind with different ids coexist when set; without it one effect per kind.
    bool IsKeyed() const { return m_bKeyed; }
    bool IsExpired(int32_t now) const { return now >= m_tExpiry; }

    // The earlier expiry first (positive when this one expires before the other).
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return new CTimedEffect; }
    // char kind; long expiry; float magnitude; long id; bool keyed.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

private:
    float m_fMagnitude = 0.0f;
    int32_t m_iId = 0;
    uint8_t m_cKind = 0;
    int32_t m_tExpiry = 0;
    bool m_bKeyed = false;
};

class CTimedEffectList : public ArrayList
{
public:
    // Owning and thread-safe, room for 128 effects growing by 32.
    CTimedEffectList();
    ~CTimedEffectList() override = default;

    // Takes the effect. An effect of the same kind (and, for a keyed effect, the same id) is
    // replaced: it ends silently and the new one arrives with the extend text. False when the
    // owner refuses the effect, which is then deleted.
    virtual bool AddEffect(CTimedEffect* effect);
    // Ends the expired effects, earliest first, or with all every effect (the owner goes away,
    // nothing is announced).
    virtual void ExpireEffects(bool all);
    // The list as one block of the archive; 0, or 1 when the block does not load whole.
    virtual int ReadWriteGameData(CVersionedArchive& archive);
    // Applies every effect again, in order, as if it had just arrived.
    virtual void ReapplyAll();
    // What an owner does when an effect arrives (replacing one of its kind, or read from a saved
    // list: then only the counters and factors are restored) and when one ends (silently: no news).
    virtual void OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading) {}
    virtual void OnEffectRemoved(CTimedEffect* effect, bool silent) {}

    // A word count, then each effect.
    void write(Packet& packet) override;
    // Replaces the list with the effects read, each restored without news. A count the packet
    // cannot hold is refused: the list stays empty and the packet failed.
    void read(Packet& packet, uint32_t version) override;

    // The first effect of the kind with the id, or of the kind; null when none.
    CTimedEffect* FindEffect(int kind, int32_t id);
    CTimedEffect* FindEffectByTag(int kind);
    CTimedEffect* GetEffect(int index) { return static_cast<CTimedEffect*>(get(index)); }
    int GetCount() { return getUsedSize(); }
    // Ends one effect of the list (counters undone, news unless silent) and deletes it; false when
    // it is not in the list.
    bool RemoveEffect(CTimedEffect* effect, bool silent);
    // The same for every effect of the kind; the number removed.
    int RemoveEffects(int kind, bool silent);

protected:
    // The owner's state as in an empty list; a list read from a packet starts from it.
    virtual void ResetState() {}
    void InsertEffect(CTimedEffect* effect) { insertSorted(effect, 0); }
    static int32_t Now();
};

// One track segment's effects: sabotage, safety inspections, non-union workers, the companies'
// control of a shortline, riots.
class CSegmentEffectList : public CTimedEffectList
{
public:
    explicit CSegmentEffectList(int32_t segmentId);

    // Control effects exist for companies only: one naming no company is refused.
    bool AddEffect(CTimedEffect* effect) override;
    // Adds the riot rule: a non-union crew whose time is up on a segment still under construction
    // either keeps working another month or riots ("Chance for a riot.", on the engine stream).
    void ExpireEffects(bool all) override;
    void OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading) override;
    void OnEffectRemoved(CTimedEffect* effect, bool silent) override;

    // Whether the player (-1: any) controls the segment; only a shortline company's segment
    // reports its control.
    bool HasActiveEffect(int player);
    // The set of controlling companies (bit per player) and their number; 0 unless the segment is
    // the shortline company's.
    int GetActiveEffectKinds(uint32_t& set);
    // 100 without sabotage and inspection, else how far the disruption has run, rounded.
    int GetEffectProgressPercent();

    int32_t GetSegmentId() const { return m_iSegmentId; }
    int GetSabotageCount() const { return m_iSabotageCount; }
    int GetSafetyInspectionCount() const { return m_iSafetyCount; }
    // Sabotage or a safety inspection stops the service.
    bool IsDisrupted() const { return m_iSabotageCount != 0 || m_iSafetyCount != 0; }
    // 0.5 while non-union workers are hired, else 1.0: the factor on construction wages.
    float GetNonUnionFactor() const { return m_fNonUnionFactor; }
    // No track is laid while a riot lasts.
    bool IsRioting() const { return m_iRiotCount != 0; }
    int GetControlCount(int player) const;
    int32_t GetDisruptionStart() const { return m_tDisruptionStart; }
    int32_t GetLatestDisruptionExpiry() const { return m_tLatestDisruptionExpiry; }

protected:
    void ResetState() override;

private:
    CTrackSegment* Segment() const;
    bool IsOwnerShortline() const;
    void News(CTimedEffect* effect, int textId, int category, bool ending);

    float m_fFactorA = 1.0f;
    float m_fFactorB = 1.0f;
    int16_t m_iWord = 0;
    float m_fNonUnionFactor = 1.0f;
    int32_t m_iSabotageCount = 0;
    int32_t m_iSafetyCount = 0;
    int32_t m_aiControlCounts[kMaxPlayers] = {};
    int32_t m_iSegmentId;
    int32_t m_tDisruptionStart = -1;
    int32_t m_tLatestDisruptionExpiry = -1;
    // The factor follows the number of crews held, so that it is 1.0 again once the last one goes.
    int32_t m_iNonUnionCount = 0;
    int32_t m_iRiotCount = 0;
};

// One city's effects: a company's favour (the right to build in beyond the access level) and the
// effects that only refresh the city's display.
class CCityEffectList : public CTimedEffectList
{
public:
    explicit CCityEffectList(int32_t cityId);

    void OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading) override;
    void OnEffectRemoved(CTimedEffect* effect, bool silent) override;

    // The company holding the city's favour, kNoEffectOwner for none.
    uint16_t GetAccessHolder() const { return m_iAccessHolder; }
    int32_t GetCityId() const { return m_iCityId; }

protected:
    void ResetState() override;

private:
    int16_t m_aiWords[5] = {-1, -1, -1, -1, -1};
    int16_t m_iWord = 0;
    uint16_t m_iAccessHolder = kNoEffectOwner;
    int32_t m_iCityId;
};

// One company's effects: strikes, which stop all its trains, and financial panics, which stop its
// borrowing.
class CPlayerEffectList : public CTimedEffectList
{
public:
    explicit CPlayerEffectList(int32_t player);

    void OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading) override;
    void OnEffectRemoved(CTimedEffect* effect, bool silent) override;

    // 100 without a strike or when it has no length, else how far the strike has run (whole
    // percent).
    int GetEffectProgressPercent();
    int GetStrikeCount() const { return m_iStrikeCount; }
    int GetPanicCount() const { return m_iPanicCount; }
    int32_t GetStrikeStart() const { return m_tStrikeStart; }
    int32_t GetStrikeEnd() const { return m_tStrikeEnd; }
    int32_t GetPlayer() const { return m_iPlayer; }

protected:
    void ResetState() override;

private:
    void News(int textId, bool ending);

    int16_t m_iStrikeCount = 0;
    int32_t m_tStrikeStart = 0;
    int32_t m_tStrikeEnd = 0;
    int16_t m_iPanicCount = 0;
    int32_t m_iPlayer;
};

// A scenario region's effects. The list keeps and expires them; its factor and blocking flag are
// what the region answers, and nothing the list does changes them.
class CRegionEffectList : public CTimedEffectList
{
public:
    explicit CRegionEffectList(int32_t regionId);

    float GetFactor() const { return m_fFactor; }
    bool IsBlocking() const { return m_bBlocking != 0; }
    int32_t GetRegionId() const { return m_iRegionId; }

private:
    float m_fFactor = 1.0f;
    int16_t m_iWord = 0;
    uint8_t m_bBlocking = 0;
    int32_t m_iRegionId;
};

// The game's own effects: wars, trade agreements and tariffs, trust-busting, the industries'
// strikes. Their counters and factors are read by track building, cargo generation, routing and
// the locomotive tables.
class CGameEffectList : public CTimedEffectList
{
public:
    CGameEffectList();

    // Tariffs end any free trade first, and free trade any tariffs.
    bool AddEffect(CTimedEffect* effect) override;
    void OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading) override;
    void OnEffectRemoved(CTimedEffect* effect, bool silent) override;

    // Every factor 1.0 and every count 0; the effects themselves stay.
    void ResetModifiers();

    float GetWarFactorLow() const { return m_fWarFactorLow; }
    float GetWarFactorHigh() const { return m_fWarFactorHigh; }
    float GetTradeFactorMinor() const { return m_fTradeFactorMinor; }
    float GetTradeFactorMajor() const { return m_fTradeFactorMajor; }
    int GetTrustbustCount() const { return m_iTrustbustCount; }
    int GetLongshoreStrikeCount() const { return m_iLongshoreCount; }
    int GetPullmanStrikeCount() const { return m_iPullmanCount; }
    int GetMiningStrikeCount() const { return m_iMiningCount; }
    int GetFarmStrikeCount() const { return m_iFarmCount; }
    int GetWarCount() const { return m_iWarCount; }
    // While it is not 0 no track may be built.
    int GetWarBuildFreezeCount() const { return m_iWarBuildFreezeCount; }

protected:
    void ResetState() override { ResetModifiers(); }

private:
    // The factors as the effects in force make them, each from 1.0 by the same steps on every
    // machine: undoing a step by its inverse would leave rounding behind.
    void ComputeFactors();

    float m_fWarFactorLow = 1.0f;
    float m_fWarFactorHigh = 1.0f;
    float m_fTradeFactorMinor = 1.0f;
    float m_fTradeFactorMajor = 1.0f;
    int16_t m_iTrustbustCount = 0;
    int16_t m_iLongshoreCount = 0;
    int16_t m_iPullmanCount = 0;
    int16_t m_iWordA = 0;
    int16_t m_iMiningCount = 0;
    int16_t m_iFarmCount = 0;
    int16_t m_iWordB = 0;
    int16_t m_iWarCount = 0;
    int16_t m_iWarBuildFreezeCount = 0;
    // The trade agreements and tariffs in force, from which the trade factors are computed.
    int16_t m_iFreeTradeCount = 0;
    int16_t m_iTariffCount = 0;
};
