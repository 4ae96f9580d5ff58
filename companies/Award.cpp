// Awards: the kinds, the common keys, the common packet form, eligibility and points.
#include "companies/Award.h"

#include "companies/FillBonus.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/QuantityAward.h"
#include "companies/Scenario.h"
#include "companies/ScenarioLineScanner.h"
#include "companies/ScenarioWorld.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"

#include <cstdio>
#include <strings.h>

namespace
{

// Builds awards from a scenario's settings or from a packet and answers who may still win them and
// for how many points. An award starts in Create, called directly or through ReadFromPacket, and
// is then filled by ReadFromIni or ReadFrom. The ini path leaves the required country as a name,
// so Bind has to run on the loaded map before the country test can apply. After that m_iNextBonus
// is the shared cursor: availability, medal and points look at the bonus it selects. The writing
// and reading methods must keep one field order, with version tests around the fields that older
// streams lack.
const char* const kAwardKindNames[] = {
    nullptr,
    "Trans",
    "Fill",
    "CargoMilesCarried",
    "PassengerMilesCarried",
    "FreightMilesCarried",
    "CargoUnitsDelivered",
    "PassengerUnitsDelivered",
    "FreightUnitsDelivered",
};

constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

// The calendar constants depend on one another: 48 weeks of 30 ticks make the 1440 ticks of a
// year, so changing one means changing the others.
constexpr int kWeeksPerYear = 48;
constexpr int kTicksPerWeek = 30;
constexpr int kTicksPerYear = 1440;

} // namespace

int AwardKindFromName(const char* name)
{
    if (!name) return AWARD_NONE;
    // Starts at 1 because entry 0 of the table is null and strcasecmp needs a real string. The
    // table is indexed by kind, so its order must follow the AwardKind enum.
    for (int kind = AWARD_TRANSCON; kind <= AWARD_FREIGHT_UNITS_DELIVERED; ++kind)
        if (strcasecmp(name, kAwardKindNames[kind]) == 0) return kind;
    return AWARD_NONE;
}

std::string AwardKey(const char* format, int index)
{
    char key[64];
    // A key longer than 63 characters is cut to fit the buffer and returned in that shortened
    // form. The format "%d_Name" with index 3 gives "3_Name".
    std::snprintf(key, sizeof key, format, index);
    return key;
}

// The second number fills the second placeholder: "%d_Bonus%d" with 2 and 0 gives "2_Bonus0", the
// first bonus of award 2.
std::string AwardKey(const char* format, int index, int second)
{
    char key[64];
    std::snprintf(key, sizeof key, format, index, second);
    return key;
}

CAward::CAward(int kind, CScenario* owner) : m_iKind(kind), m_pOwner(owner) {}

CAward::~CAward() = default;

// Returns a raw pointer that the caller has to delete. The six quantity kinds share one class,
// which is told its kind; the other two have a class of their own.
CAward* CAward::Create(int kind, CScenario* scenario)
{
    switch (kind)
    {
    case AWARD_TRANSCON:
        return new CTransconBonus(scenario);
    case AWARD_FILL:
        return new CFillBonus(scenario);
    case AWARD_CARGO_MILES_CARRIED:
    case AWARD_PASSENGER_MILES_CARRIED:
    case AWARD_FREIGHT_MILES_CARRIED:
    case AWARD_CARGO_UNITS_DELIVERED:
    case AWARD_PASSENGER_UNITS_DELIVERED:
    case AWARD_FREIGHT_UNITS_DELIVERED:
        return new CQuantityAward(kind, scenario);
    default:
        return nullptr;
    }
}

CAward* CAward::ReadFromPacket(Packet& packet, uint32_t version, CScenario* scenario)
{
    const int kind = (uint8_t)packet.getByte();
    // The error test comes first so that a kind byte from a failed read does not choose a class.
    CAward* award = packet.hasError() ? nullptr : Create(kind, scenario);
    if (!award) return nullptr;
    if (!award->ReadFrom(packet, version))
    {
        // ReadFrom can stop halfway, so the partly filled award is deleted here and the caller
        // gets a complete award or null.
        delete award;
        return nullptr;
    }
    return award;
}

bool CAward::ReadFromIni(int index, const CVaspIniFile& ini)
{
    const int s = ini.FindSection("TrackBuildAwards");
    m_strName = ini.GetStringValue(s, AwardKey("%d_Name", index).c_str(), "");
    m_iIndex = index;
    m_strExplanation = ini.GetStringValue(s, AwardKey("%d_Explanation", index).c_str(), "");
    m_bGameEnds = ini.GetBoolValue(s, AwardKey("%d_GameEnds", index).c_str(), false);
    m_iBonusCount = ini.GetIntValue(s, AwardKey("%d_BonusCount", index).c_str(), 0);
    // Held to 0 to 5 because the count bounds the loops over the five-entry bonus arrays. A
    // setting of 9 reads bonuses 0 to 4 and ignores the rest.
    if (m_iBonusCount < 0) m_iBonusCount = 0;
    if (m_iBonusCount > kAwardMaxBonuses) m_iBonusCount = kAwardMaxBonuses;
    m_iNextBonus = 0;
    for (int b = 0; b < m_iBonusCount; ++b)
    {
        const std::string line = ini.GetStringValue(s, AwardKey("%d_Bonus%d", index, b).c_str(), "");
        ScenarioLineScanner scan(line);
        int32_t values[3] = {0, 0, 0};
        int got = 0;
        // Stops at the first number that cannot be read, with got telling how many were stored.
        // The numbers 500, 100 and 1 become full points, floor points and medal value.
        while (got < 3 && scan.Integer(values[got]))
            ++got;
        m_aiFullPoints[b] = values[0];
        m_aiFloorPoints[b] = values[1];
        m_aiMedalValue[b] = values[2];
        if (got < 3)
        {
            if (theLogger)
                theLogger->logCategory(LOGCAT_Transcon, LOG_ERROR,
                                       "Read %d args trying to read %s bonus #%d.  Setting to 0.", got,
                                       m_strName.c_str(), b);
            // A short line also loses the points it did hold: a lone 500 ends as full 0 and floor
            // -1, not as 500 and 0.
            m_aiFullPoints[b] = 0;
            m_aiFloorPoints[b] = -1;
        }
        m_astrBonusMessage[b] = ini.GetStringValue(s, AwardKey("%d_BonusMessage%d", index, b).c_str(), "");
    }
    m_bOnePlayer = ini.GetBoolValue(s, AwardKey("%d_OnePlayer", index).c_str(), false);
    if (theLogger)
        theLogger->logCategory(LOGCAT_Transcon, LOG_INFO, "%s %s a single player route", m_strName.c_str(),
                               m_bOnePlayer ? "requires" : "does not require");
    // Without these keys the points fall from 1900 to 1910. A value of 0 here turns the fall off,
    // because PointsInYear then returns the full points in any year.
    m_i100PercentYear = ini.GetIntValue(s, AwardKey("%d_100PercentYear", index).c_str(), 1900);
    m_i0PercentYear = ini.GetIntValue(s, AwardKey("%d_0PercentYear", index).c_str(), 1910);
    m_strRequiredCountry = ini.GetStringValue(s, AwardKey("%d_CountryRequired", index).c_str(), "");
    // Stays true when the list is missing or empty. A given list moves the decision over to
    // m_allowedSlots, which the owning scenario has to parse.
    m_bAllSlotsAllowed = true;
    const std::string allowed = ini.GetStringValue(s, AwardKey("%d_PlayersAllowed", index).c_str(), "");
    if (!allowed.empty())
    {
        m_bAllSlotsAllowed = false;
        if (m_pOwner)
            m_pOwner->ParseSiteListString(allowed.c_str(), m_allowedSlots);
        else
            m_allowedSlots.setSize(0);
    }
    for (int m = 0; m < kAwardMedalCount; ++m)
    {
        const std::string date = ini.GetStringValue(s, AwardKey("%d_Medal_%d_Date", index, m).c_str(), "");
        // Set before parsing, so a medal without a date keeps -1.
        m_aiMedalDates[m] = -1;
        if (!date.empty())
        {
            bool relative = false; // a relative date counts from the calendar's origin
            ParseScenarioDate(date.c_str(), m_aiMedalDates[m], relative);
        }
        m_abMedalAnnounced[m] = false;
    }
    return true;
}

void CAward::write(Packet& packet)
{
    // ReadFromPacket takes this byte off to choose the class, so ReadFrom starts at the name.
    packet.putByte((uint8_t)m_iKind);
    packet.putString(m_strName);
    packet.putByte((uint8_t)m_iIndex);
    packet.putByte((uint8_t)m_iNextBonus);
    // The reader expects exactly this many entries to follow. Count and loop agree because both
    // ways of filling an award keep the count at five or less.
    packet.putByte((uint8_t)m_iBonusCount);
    for (int b = 0; b < m_iBonusCount && b < kAwardMaxBonuses; ++b)
    {
        // Points travel as 16 bits and arrive unchanged only between -32768 and 32767.
        packet.putWord((int16_t)m_aiFullPoints[b]);
        packet.putWord((int16_t)m_aiFloorPoints[b]);
        packet.putChar((char)m_aiMedalValue[b]);
        packet.putString(m_astrBonusMessage[b]);
    }
    packet.putByte(m_bOnePlayer ? 1 : 0);
    packet.putWord((int16_t)m_i100PercentYear);
    packet.putWord((int16_t)m_i0PercentYear);
    // The country id travels whole, as the regions' do.
    packet.putWord((int16_t)m_iRequiredCountryId);
    packet.putString(m_strExplanation);
    packet.putBool(m_bGameEnds);
    packet.putBool(m_bAllSlotsAllowed);
    m_allowedSlots.write(packet);
    // The medal count goes ahead of its entries so that ReadFrom can check it against its own
    // array before storing anything.
    packet.putLong(kAwardMedalCount);
    for (int m = 0; m < kAwardMedalCount; ++m)
    {
        packet.putLong(m_aiMedalDates[m]);
        packet.putBool(m_abMedalAnnounced[m]);
    }
}

bool CAward::ReadFrom(Packet& packet, uint32_t version)
{
    packet.getCString(m_strName);
    m_iIndex = (uint8_t)packet.getByte();
    m_iNextBonus = (uint8_t)packet.getByte();
    m_iBonusCount = (uint8_t)packet.getByte();
    // The bytes were read as unsigned, so an upper limit is enough. A next bonus of 5 is valid and
    // means that all five are given.
    if (m_iBonusCount > kAwardMaxBonuses || m_iNextBonus > kAwardMaxBonuses)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Scenario packet had bad bonus counts for award %s: %d of %d",
                           m_strName.c_str(), m_iNextBonus, m_iBonusCount);
        m_iBonusCount = m_iNextBonus = 0;
        return false;
    }
    for (int b = 0; b < m_iBonusCount; ++b)
    {
        m_aiFullPoints[b] = packet.getWord();
        m_aiFloorPoints[b] = packet.getWord();
        m_aiMedalValue[b] = packet.getChar();
        packet.getCString(m_astrBonusMessage[b]);
    }
    m_bOnePlayer = packet.getByte() != 0;
    m_i100PercentYear = packet.getWord();
    m_i0PercentYear = packet.getWord();
    m_iRequiredCountryId = packet.getWord();
    if (version >= V(0, 0, 5, 23)) packet.getCString(m_strExplanation);
    m_bGameEnds = version >= V(0, 0, 5, 42) ? packet.getBool() : false;
    if (version >= V(0, 0, 5, 29))
    {
        m_bAllSlotsAllowed = packet.getBool();
        if (!m_allowedSlots.read(packet, version)) return false;
        const int32_t medals = packet.getLong();
        if (medals < 0 || medals > kAwardMedalCount)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "Scenario packet had bad number of medals for award %s: %d",
                               m_strName.c_str(), medals);
            return false;
        }
        // A stream with fewer than three medals leaves the remaining entries as they were.
        for (int m = 0; m < medals; ++m)
        {
            m_aiMedalDates[m] = packet.getLong();
            m_abMedalAnnounced[m] = packet.getBool();
        }
    }
    else
    {
        m_bAllSlotsAllowed = false;
        m_allowedSlots.setSize(0);
        // These streams hold no medal data, so each medal gets no date and counts as announced.
        for (int m = 0; m < kAwardMedalCount; ++m)
        {
            m_aiMedalDates[m] = -1;
            m_abMedalAnnounced[m] = true;
        }
    }
    return !packet.hasError();
}

void CAward::dumpCommon() const
{
    if (!theLogger) return;
    for (int b = 0; b < m_iBonusCount && b < kAwardMaxBonuses; ++b)
        theLogger->log(LOG_INFO, "\t\tBonus #%d: %d to %d points", b + 1, m_aiFloorPoints[b],
                       m_aiFullPoints[b]);
    theLogger->log(LOG_INFO, m_bOnePlayer ? "\t\tOne player must build entire route"
                                          : "\t\tMultiple player can share award");
    theLogger->log(LOG_INFO, "\t\tAward decreases from %d to %d", m_i100PercentYear, m_i0PercentYear);
}

void CAward::dump()
{
    dumpCommon();
}

void CAward::Bind()
{
    // An empty name leaves the id alone. That keeps an id received by ReadFrom, since packets
    // carry the id and not the name.
    if (!m_strRequiredCountry.empty())
        m_iRequiredCountryId = GetGame().GetTileGrid().FindCountry(m_strRequiredCountry.c_str());
}

bool CAward::CanPlayerCompete(int playerId) const
{
    if (playerId == -1 || !m_pOwner || m_bAllSlotsAllowed) return true;
    // The allowed set is indexed by company slot, not by player id, so the id is translated first.
    // A player without a slot cannot compete.
    const int slot = m_pOwner->GetDescriptionIndex(playerId);
    return slot != -1 && m_allowedSlots.IsSet(slot);
}

bool CAward::IsDescriptionAllowed(int descriptionIndex) const
{
    return m_bAllSlotsAllowed || m_allowedSlots.IsSet(descriptionIndex);
}

bool CAward::IsStillAvailable(int playerId, int route) const
{
    if (m_iNextBonus >= m_iBonusCount || !inBonus(m_iNextBonus)) return false;
    const int n = m_iNextBonus;
    // A bonus expires when its points have fallen to nothing: full 500, floor 0 and a last year of
    // 1910 close it from 1911. With a floor of 100 it stays open, as does a bonus whose full
    // points are 0.
    if (m_i0PercentYear != 0 && m_aiFloorPoints[n] == 0 && m_aiFullPoints[n] != 0 &&
        GetGame().GetYear() > m_i0PercentYear)
        return false;
    if (playerId == -1) return true;
    if (m_iRequiredCountryId != -1)
    {
        const CPlayer* player = GetGame().GetPlayerArray().GetPlayerLocked(playerId);
        if (!player || player->GetHQCountry() != m_iRequiredCountryId) return false;
    }
    return CanPlayerCompete(playerId);
}

int CAward::GetMedal() const
{
    return m_iNextBonus < m_iBonusCount && inBonus(m_iNextBonus) ? m_aiMedalValue[m_iNextBonus] : -1;
}

int CAward::GetCurrentPoints() const
{
    if (!inBonus(m_iNextBonus)) return 0;
    return PointsInYear(m_aiFullPoints[m_iNextBonus], m_aiFloorPoints[m_iNextBonus], GetGame().GetYear());
}

int CAward::PointsInYear(int32_t fullPoints, int32_t floorPoints, int32_t year) const
{
    const int64_t full = fullPoints, floor = floorPoints, y = year;
    const int64_t y100 = m_i100PercentYear, y0 = m_i0PercentYear;
    // Together with the next test this leaves y100 < y <= y0 for the division, so the divisor is
    // at least 48.
    if (y100 == 0 || y <= y100) return (int)full;
    if (y > y0) return (int)floor;
    // Falls by whole weeks from the year after y100 to the end of y0.
    const int64_t w = (int64_t)(GetGame().m_iGameTime.load() % kTicksPerYear) / kTicksPerWeek;
    // Falling from 100 to 20 between 1900 and 1910, the award has 5 * 48 - 24 = 216 of 480 weeks
    // left after 24 weeks of 1905. That gives 216 * 80 / 480 = 36, plus the floor 56. Multiplying
    // first keeps the whole-number division from dropping the fraction too early.
    return (int)(((y0 * kWeeksPerYear - y * kWeeksPerYear - w) * (full - floor)) /
                     ((y0 - y100) * kWeeksPerYear) +
                 floor);
}
