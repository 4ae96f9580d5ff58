// Track-build awards: goals that a scenario's companies race for, each paying prestige in up to
// five successive bonuses whose points fall from a full to a floor value between two years. An
// award may end its winner's game and may be open only to some company slots or to companies of
// one country. CAward holds what every kind shares: the common keys of the TrackBuildAwards
// section, the common packet form, eligibility and the current bonus's points. CRouteAward adds
// the track segments already used for the award; the kinds live in their own files.
#pragma once

#include "lib/BitArray.h"
#include "lib/LibObject.h"

#include <cstdint>
#include <string>

class CScenario;
class CTrackSegment;
class CVaspIniFile;
class Packet;

enum AwardKind
{
    AWARD_NONE = 0,
    AWARD_TRANSCON = 1,
    AWARD_FILL = 2,
    AWARD_CARGO_MILES_CARRIED = 3,
    AWARD_PASSENGER_MILES_CARRIED = 4,
    AWARD_FREIGHT_MILES_CARRIED = 5,
    AWARD_CARGO_UNITS_DELIVERED = 6,
    AWARD_PASSENGER_UNITS_DELIVERED = 7,
    AWARD_FREIGHT_UNITS_DELIVERED = 8,
};

constexpr int kAwardMaxBonuses = 5;
constexpr int kAwardMedalCount = 3;

// The kind a "%d_Type" value names, without regard to case; AWARD_NONE when none.
int AwardKindFromName(const char* name);

class CAward : public LibObject
{
public:
    ~CAward() override;

    // A new award of the kind's class owned by the scenario; null for a kind outside 1 to 8.
    static CAward* Create(int kind, CScenario* scenario);
    // The kind byte, then the award's own form; null (the rest left unread) when the kind has no
    // class or the award did not read whole.
    static CAward* ReadFromPacket(Packet& packet, uint32_t version, CScenario* scenario);

    // The common keys of award `index` of the TrackBuildAwards section, then the kind's keys.
    // False fails the scenario's reading.
    virtual bool ReadFromIni(int index, const CVaspIniFile& ini);

    // The common form, the kind byte first; the kinds append their fields.
    void write(Packet& packet) override;
    // Everything after the kind byte.
    void read(Packet& packet, uint32_t version) override { ReadFrom(packet, version); }
    // The same as read, answering whether the award read whole.
    virtual bool ReadFrom(Packet& packet, uint32_t version);
    void dump() override;

    // The periodic check of the scenario's award pass and the check after a track segment was
    // completed or changed owner; each kind judges in one of them.
    virtual void PeriodicCheck(int argument) {}
    virtual void CheckTrackChange(CTrackSegment* segment) {}
    // Binds the names to the loaded map: the required country (the kinds add their city sets).
    virtual void Bind();
    // The medal pass acts only under victory types a scenario cannot select.
    virtual void MedalPass() {}
    // Whether the player (-1: anyone) can still win the award.
    virtual bool IsStillAvailable(int playerId, int route) const;
    virtual int GetKind() const { return m_iKind; }
    // The medal value of the next bonus, -1 when every bonus is given.
    virtual int GetMedal() const;
    // What the next bonus is worth now.
    virtual int GetCurrentPoints() const;

    // True for the player -1, an award without owner or one open to every slot; otherwise
    // whether the player's slot is allowed.
    bool CanPlayerCompete(int playerId) const;
    bool IsDescriptionAllowed(int descriptionIndex) const;

    const std::string& GetName() const { return m_strName; }
    const std::string& GetExplanation() const { return m_strExplanation; }
    int32_t GetIndex() const { return m_iIndex; }
    int32_t GetNextBonus() const { return m_iNextBonus; }
    int32_t GetBonusCount() const { return m_iBonusCount; }
    int32_t GetFullPoints(int bonus) const { return inBonus(bonus) ? m_aiFullPoints[bonus] : 0; }
    int32_t GetFloorPoints(int bonus) const { return inBonus(bonus) ? m_aiFloorPoints[bonus] : 0; }
    int32_t GetMedalValue(int bonus) const { return inBonus(bonus) ? m_aiMedalValue[bonus] : 0; }
    const std::string& GetBonusMessage(int bonus) const
    {
        return m_astrBonusMessage[inBonus(bonus) ? bonus : 0];
    }
    bool GetGameEnds() const { return m_bGameEnds; }
    int32_t Get100PercentYear() const { return m_i100PercentYear; }
    int32_t Get0PercentYear() const { return m_i0PercentYear; }
    const std::string& GetRequiredCountry() const { return m_strRequiredCountry; }
    int32_t GetRequiredCountryId() const { return m_iRequiredCountryId; }
    bool IsOnePlayer() const { return m_bOnePlayer; }
    bool AreAllSlotsAllowed() const { return m_bAllSlotsAllowed; }
    const BitArray& GetAllowedSlots() const { return m_allowedSlots; }
    int32_t GetMedalDate(int medal) const { return inMedal(medal) ? m_aiMedalDates[medal] : -1; }
    bool IsMedalAnnounced(int medal) const { return inMedal(medal) && m_abMedalAnnounced[medal]; }
    CScenario* GetOwner() const { return m_pOwner; }

protected:
    CAward(int kind, CScenario* owner);
    // The dump's lines after the kind's heading.
    void dumpCommon() const;
    // The next bonus's points in that year between full and floor, by whole weeks of the
    // current year.
    int PointsInYear(int32_t full, int32_t floor, int32_t year) const;
    // The medal of the next bonus and the mark it gives the track: 2 - medal for a medal of 0 to
    // 2, else the medal value itself (and no medal, -1).
    void GetMarkAndMedal(int32_t& mark, int32_t& medal) const;
    // Sends the result with the track-build award update and keeps it in the game's list.
    void PublishResult(int32_t routeIndex, int32_t mark, int32_t medal, const std::string& text,
                       const int32_t* values, const int32_t* points, bool gameComplete);
    static bool inBonus(int b) { return b >= 0 && b < kAwardMaxBonuses; }
    static bool inMedal(int m) { return m >= 0 && m < kAwardMedalCount; }

    int32_t m_aiMedalDates[kAwardMedalCount] = {-1, -1, -1};
    bool m_abMedalAnnounced[kAwardMedalCount] = {};
    int32_t m_iNextBonus = 0;
    int32_t m_iBonusCount = 0;
    int32_t m_aiFullPoints[kAwardMaxBonuses] = {};
    int32_t m_aiFloorPoints[kAwardMaxBonuses] = {};
    int32_t m_aiMedalValue[kAwardMaxBonuses] = {};
    std::string m_astrBonusMessage[kAwardMaxBonuses];
    bool m_bGameEnds = false;
    int32_t m_i100PercentYear = 1900;
    int32_t m_i0PercentYear = 1910;
    std::string m_strName;
    int32_t m_iKind;
    std::string m_strExplanation;
    std::string m_strRequiredCountry;
    int32_t m_iRequiredCountryId = -1;
    int32_t m_iIndex = 0;
    bool m_bOnePlayer = false;
    bool m_bAllSlotsAllowed = true;
    CScenario* m_pOwner;
    BitArray m_allowedSlots;
};

// An award won by track: it keeps the segments already counted for it.
class CRouteAward : public CAward
{
public:
    // By track segment id.
    BitArray& GetUsedSegments() { return m_usedSegments; }

protected:
    CRouteAward(int kind, CScenario* owner) : CAward(kind, owner) {}

    BitArray m_usedSegments;
};

// "%d" keys of an award: the format filled with the index (and a second number).
std::string AwardKey(const char* format, int index);
std::string AwardKey(const char* format, int index, int second);
