// Scenario regions: the region line, bounties, entry limits and the packet form.
#include "companies/ScenarioRegion.h"

#include "app/shell/VaspApp.h"
#include "companies/Scenario.h"
#include "companies/ScenarioLineScanner.h"
#include "engine/Game.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"

#include <algorithm>

// Turns a scenario's region lines into bounties, domination prestige and entry limits, answers the
// game's questions about them, and carries the region between machines in a packet.
// ParseRegionLine fills the fields from the ini file, while ReadFrom fills them from a record laid
// out by write, so those two must change together. The bounty and entry queries compare the stored
// years with the game's year. The effect queries go through liveEffects, which may delete the list
// they ask about.
CScenarioRegion::CScenarioRegion()
{
    // Three decades share each default: entries 0 to 2 allow 1 company, 3 to 5 allow 2, and the
    // last, 20, allows 7.
    for (int i = 0; i < kRegionEntryLimitCount; ++i)
        m_aiEntryLimits[i] = (uint16_t)(i / 3 + 1);
}

CScenarioRegion::~CScenarioRegion()
{
    delete m_pEffects;
}

// Everything is scanned into locals first and copied to the members only when all nine fields were
// read, so a short line leaves the region as it was.
int CScenarioRegion::ParseRegionLine(const CVaspIniFile& ini, int regionsSection, int resourcesSection,
                                     int index)
{
    std::string key, value;
    if (ini.GetKeyName(regionsSection, index, key) != INI_OK ||
        ini.GetString(regionsSection, index, value) != INI_OK)
        return REGION_LINE_SHORT;

    // "%*c%[^\"]%*c %*c%[^\"]%*c %d %d %d %d %s %d %s"
    ScenarioLineScanner scan(value);
    std::string display, second, bountyCountry, accessCountry;
    int32_t shortlineStart = 0, shortlineRate = 0, bountyEnd = 0, bountyPercent = 0, domBonus = 0;
    // The comma operator drops SkipSpace's answer, so blanks between the two quoted names are
    // optional. The chain stops at the first field that fails.
    const bool whole = scan.SkipChar() && scan.UpToQuote(display, true) && scan.SkipChar() &&
                       (scan.SkipSpace(), scan.SkipChar()) && scan.UpToQuote(second, true) &&
                       scan.SkipChar() && scan.Integer(shortlineStart) && scan.Integer(shortlineRate) &&
                       scan.Integer(bountyEnd) && scan.Integer(bountyPercent) && scan.Word(bountyCountry) &&
                       scan.Integer(domBonus) && scan.Word(accessCountry);
    if (!whole) return REGION_LINE_SHORT;

    m_strKey = key;
    m_strDisplayName = display;
    m_strSecondName = second;
    m_iShortlineStart = shortlineStart;
    m_iShortlineRate = shortlineRate;
    m_iBountyEnd = bountyEnd;
    m_iBountyPercent = bountyPercent;
    m_strBountyCountryName = bountyCountry;
    m_iDomBonus = domBonus;
    m_strAccessCountryName = accessCountry;

    // Limits are optional: scanning stops at the first number that cannot be read, and later
    // decades keep the values they had. The clamp keeps a negative or very large number from
    // wrapping in 16 bits.
    if (resourcesSection != -1)
    {
        std::string limits;
        ini.GetString(resourcesSection, index, limits);
        ScenarioLineScanner numbers(limits);
        int32_t limit = 0;
        for (int i = 0; i < kRegionEntryLimitCount && numbers.Integer(limit); ++i)
            m_aiEntryLimits[i] = (uint16_t)std::clamp<int32_t>(limit, 0, 0xFFFF);
    }
    return 0;
}

// The end year itself pays nothing: with an end of 1850, 1849 still pays and 1850 gives 0. An
// unset country on either side matches, so a bounty bound to no country goes to every company.
int32_t CScenarioRegion::GetBountyPercent(uint16_t countryId) const
{
    if (GetGame().GetYear() >= m_iBountyEnd) return 0;
    if (countryId == kNoScenarioCountry || m_iBountyCountry == kNoScenarioCountry ||
        countryId == m_iBountyCountry)
        return m_iBountyPercent;
    return 0;
}

int32_t CScenarioRegion::GetDominationBonus() const
{
    const CScenario* scenario = GetGame().GetScenario();
    return scenario && scenario->GetPrestigeForRegionalDominance() ? m_iDomBonus : 0;
}

bool CScenarioRegion::CheckBountyEnd(int32_t year, bool suppress) const
{
    // Only the announcement happens here; no field changes, because GetBountyPercent stops paying
    // by comparing years itself. The test is for equality, so the call must be made for the end
    // year itself.
    if (!suppress && year == m_iBountyEnd)
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_REMOVE_REGION_BOUNTY, (uint32_t)m_iMapRegionId,
                                                        kPlayerLocal, 0);
    return false;
}

// Interpolates between the limits of two decades. With 2 for 1830 and 7 for 1840, the year 1834
// gives d = 0 and f = 4, so 2 + (5 * 4) / 10 = 4. Falling limits work too, since the subtraction
// is done in int.
int32_t CScenarioRegion::GetEntryLimit(int32_t year) const
{
    if (year < kRegionEntryFirstYear) year = kRegionEntryFirstYear;
    int32_t d = (year - kRegionEntryFirstYear) / 10;
    if (d > kRegionEntryLimitCount - 1) d = kRegionEntryLimitCount - 1;
    int32_t f = year - kRegionEntryFirstYear - 10 * d;
    if (f < 0 || f > 9) f = 0;
    // The last decade has no successor to interpolate towards. Returning here keeps d + 1 inside
    // the array and holds the limit level from 2030 on.
    if (d == kRegionEntryLimitCount - 1) return m_aiEntryLimits[d];
    return m_aiEntryLimits[d] + ((m_aiEntryLimits[d + 1] - m_aiEntryLimits[d]) * f) / 10;
}

bool CScenarioRegion::IsEntryAllowedInYear(int32_t year) const
{
    // The comparison is strict: with a limit of 2, a region already entered twice is closed.
    return m_iEntryCount < GetEntryLimit(year);
}

bool CScenarioRegion::IsEntryAllowed() const
{
    return IsEntryAllowedInYear(GetGame().GetYear());
}

// Counts without checking the limit, so IsEntryAllowed has to be asked beforehand. A country
// outside 0 to 7 still raises the total that the limit is compared with.
bool CScenarioRegion::CountEntry(int countryId)
{
    ++m_iEntryCount;
    if (countryId >= 0 && countryId < kRegionCountedCountries) ++m_aiEntriesPerCountry[countryId];
    return true;
}

uint16_t CScenarioRegion::GetCountryEntryCount(int countryId) const
{
    return countryId >= 0 && countryId < kRegionCountedCountries ? m_aiEntriesPerCountry[countryId] : 0;
}

// Emptiness is noticed only when an effect query runs, which is why those queries are not const. A
// pointer taken from GetEffects must not be kept across them.
const CRegionEffectList* CScenarioRegion::liveEffects()
{
    if (m_pEffects && m_pEffects->GetCount() == 0)
    {
        delete m_pEffects;
        m_pEffects = nullptr;
    }
    return m_pEffects;
}

bool CScenarioRegion::IsServiceUnblocked()
{
    const CRegionEffectList* effects = liveEffects();
    return !effects || !effects->IsBlocking();
}

bool CScenarioRegion::IsUpgradeUnblocked()
{
    const CRegionEffectList* effects = liveEffects();
    return !effects || !effects->IsBlocking();
}

float CScenarioRegion::GetEffectMultiplier()
{
    const CRegionEffectList* effects = liveEffects();
    return effects ? effects->GetFactor() : 1.0f;
}

void CScenarioRegion::dump()
{
    if (!theLogger) return;
    theLogger->log(
        LOG_INFO,
        "\tCScenarioRegion %s (%d,%s): bountyEnd=%d, bountyPercent=%d, bountyCountry=%d, domBonus=%d, "
        "shortlineStart=%d, accessCountry=%d",
        m_strDisplayName.c_str(), m_iMapRegionId, m_strKey.c_str(), m_iBountyEnd, m_iBountyPercent,
        m_iBountyCountry, m_iDomBonus, m_iShortlineStart, m_iAccessCountry);
}

void CScenarioRegion::write(Packet& packet)
{
    packet.putString(m_strDisplayName);
    packet.putString(m_strSecondName);
    packet.putString(m_strKey);
    packet.putLong(m_iBountyEnd);
    packet.putByte((uint8_t)m_iBountyPercent);
    packet.putLong(m_iDomBonus);
    packet.putLong(m_iShortlineStart);
    // Country ids travel whole, so a client binds the same countries as the host.
    packet.putWord((int16_t)m_iBountyCountry);
    packet.putWord((int16_t)m_iAccessCountry);
    // The count goes ahead of the limits so that ReadFrom can check it before filling its array.
    packet.putLong(kRegionEntryLimitCount);
    for (uint16_t limit : m_aiEntryLimits)
        packet.putWord((int16_t)limit);
    // This flag tells the reader whether an effect list follows; without it the marker could not
    // be found.
    packet.putBool(m_pEffects != nullptr);
    if (m_pEffects) m_pEffects->write(packet);
    packet.putMarker();
}

void CScenarioRegion::read(Packet& packet, uint32_t version)
{
    ReadFrom(packet, version);
}

bool CScenarioRegion::ReadFrom(Packet& packet, uint32_t version)
{
    bool whole = true;
    packet.getCString(m_strDisplayName);
    packet.getCString(m_strSecondName);
    packet.getCString(m_strKey);
    m_iBountyEnd = packet.getLong();
    m_iBountyPercent = (uint8_t)packet.getByte();
    m_iDomBonus = packet.getLong();
    m_iShortlineStart = packet.getLong();
    // kNoScenarioCountry goes out as the word -1, and the cast turns it back into 0xFFFF.
    m_iBountyCountry = (uint16_t)packet.getWord();
    m_iAccessCountry = (uint16_t)packet.getWord();
    // Records from before this version carry no limits, so the region keeps those it has.
    if (version >= CVersionedArchive::MakeVersion(0, 0, 5, 39))
    {
        const int32_t count = packet.getLong();
        if (count >= 1 && count <= kRegionEntryLimitCount)
        {
            for (int i = 0; i < count; ++i)
                m_aiEntryLimits[i] = (uint16_t)packet.getWord();
        }
        else
        {
            if (theLogger)
                theLogger->log(LOG_ERROR,
                               "Scenario packet had bad number of resouce items, got %d expected %d", count,
                               kRegionEntryLimitCount);
            whole = false;
        }
    }
    // After a bad count the position of the remaining fields is unknown, so reading stops before
    // the old effect list is touched.
    if (!whole) return false;
    delete m_pEffects;
    m_pEffects = nullptr;
    if (packet.getBool())
    {
        // The map region id is not part of the record; the new list gets the one this region
        // already holds.
        m_pEffects = new CRegionEffectList(m_iMapRegionId);
        m_pEffects->read(packet, version);
        if (packet.hasError()) return false;
    }
    return ReadScenarioMarker(packet);
}
