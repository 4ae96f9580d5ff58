// The start sites and the game's one list of them.
#include "companies/StartSite.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "world/City.h"

#include <atomic>
#include <strings.h>

namespace
{
CStartSiteList s_firstStartSiteList;
// GetStartSiteList asks this holder for the list instead of naming the static one, so which list a
// caller gets is decided here.
MachineInstances<CStartSiteList> s_startSiteListInstances{&s_firstStartSiteList};
} // namespace

CStartSiteList& GetStartSiteList()
{
    return s_startSiteListInstances.Get();
}

MachineInstances<CStartSiteList>& GetStartSiteListInstances()
{
    return s_startSiteListInstances;
}

namespace
{

// A city needs this size in this year to be offered as a start site.
constexpr int kLargeCityYear = 1910;
// The test is a strict less-than, so a city of size 30 is offered and one of 29 is left out.
constexpr int32_t kLargeCitySize = 30;
// The width the city's name is shown in.
constexpr int kSiteNameWidth = 15;

// The do/while makes the macro a single statement, so it can stand under an unbraced if. Its
// arguments are not evaluated while there is no logger, so they must have no side effects.
#define SITE_LOG(level, ...)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (theLogger) theLogger->logCategory(LOGCAT_StartSite, level, __VA_ARGS__);                         \
    } while (0)

// Ignores case. The second argument must not be null, which FindSiteByName checks before it calls.
bool SameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

// Comparator in the qsort form, largest first: for 3 and 7 it returns 1, which puts the 7 ahead,
// and equal values give 0.
int CompareIntsDescending(const void* a, const void* b)
{
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    // b - a by its sign, without the overflow of the subtraction.
    return (y > x) - (y < x);
}

// ---------------------------------------------------------------------------------------------
// CStartSite

int CStartSite::compare(const LibObject* other, int) const
{
    // The cast is unchecked, so the list may hold nothing but CStartSite objects.
    const auto* site = static_cast<const CStartSite*>(other);
    // The kind decides first and the name, ignoring case, orders sites within one kind.
    if (m_iKind != site->m_iKind) return m_iKind < site->m_iKind ? -1 : 1;
    return strcasecmp(m_sName.c_str(), site->m_sName.c_str());
}

// What m_iIndex means depends on the kind. For a city it is the city id itself; for a scenario
// site it is the description's position, so the city is looked up from the key on every call.
// Random, region and country sites have no single city and give 0xFFFF.
uint16_t CStartSite::GetCity() const
{
    if (m_iKind == START_SITE_CITY) return (uint16_t)m_iIndex;
    if (m_iKind == START_SITE_SCENARIO) return (uint16_t)GetGame().GetCityIdByName(m_sKey.c_str());
    return 0xFFFF;
}

// The company kind is tested on this site but the player array is asked about siteIndex, so
// siteIndex must be this site's own position in the list. A missing player can use no site.
bool CStartSite::IsSiteAvailable(int siteIndex, int player) const
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    const CPlayer* p = players.GetPlayerLocked(player);
    if (!p) return false;
    if (m_iAllowedKind != kStartSiteAnyCompany && m_iAllowedKind != p->GetType()) return false;
    return players.CanUseSite(siteIndex, player);
}

// ---------------------------------------------------------------------------------------------
// CStartSiteList

CStartSiteList::CStartSiteList() : ArrayList(true, true, 128, 32) {}

CStartSiteList::~CStartSiteList()
{
    RemoveAll();
}

void CStartSiteList::RemoveAll()
{
    // The rebuilding methods call this with the lock already held, up to three deep through Create
    // and CreateFromCityList, so the lock must allow the same thread to enter again.
    platform::CriticalSectionLock hold(m_ownLock);
    deleteAll();
}

void CStartSiteList::Create(int year)
{
    platform::CriticalSectionLock hold(m_ownLock);
    CScenario* scenario = GetGame().GetScenario();
    // A missing scenario counts as zero descriptions, so the early return below also protects the
    // later uses of the pointer.
    const int descriptions = scenario ? scenario->GetDescriptionCount() : 0;
    if (descriptions <= 0)
    {
        SITE_LOG(LOG_INFO, "CStartSiteList::Create null scenario, going to use cities");
        CreateFromCityList(year, nullptr);
        return;
    }
    const int32_t maximum = scenario->GetPlayerCountMaximum();
    // With a maximum of 4 players, 3 descriptions send the list to the cities, while 4 or more
    // keep the scenario's own sites.
    if (descriptions < maximum)
    {
        SITE_LOG(LOG_WARNING,
                 "CStartSiteList::Create scenario has max %d players but only %d positions defined", maximum,
                 descriptions);
        SITE_LOG(LOG_INFO,
                 "CStartSiteList::Create zero or insufficient player positions, going to use cities");
        CreateFromCityList(year, nullptr);
        return;
    }
    CreateFromScenario(scenario);
}

void CStartSiteList::addRandomSite()
{
    auto* site = new CStartSite;
    site->m_sName = site->m_sKey = "Random";
    site->m_iKind = START_SITE_RANDOM;
    // Random refers to no city, description, region or country, hence -1.
    site->m_iIndex = -1;
    add(site);
}

void CStartSiteList::CreateFromScenario(CScenario* scenario)
{
    platform::CriticalSectionLock hold(m_ownLock);
    RemoveAll();
    // Set before the null check, so a null scenario leaves an empty list that still counts as
    // coming from a scenario.
    m_iFromScenario = 1;
    if (!scenario)
    {
        SITE_LOG(LOG_ERROR, "CStartSiteList::CreateFromScenario got null scenario pointer");
        return;
    }
    // Random has to go in first, and the list must stay unsorted, because AssignScenarioSites
    // turns a list position into a description index by subtracting one.
    if (scenario->AllowRandomStartSite()) addRandomSite();
    const int count = scenario->GetDescriptionCount();
    for (int i = 0; i < count; ++i)
    {
        const CScenarioPlayerDescription* description = scenario->GetDescriptionAt(i);
        if (!description) continue;
        auto* site = new CStartSite;
        site->m_sName = description->GetLabel();
        site->m_sKey = description->GetStartLocation();
        site->m_iKind = START_SITE_SCENARIO;
        // Keeps the position in the scenario, which differs from the list position once Random
        // leads.
        site->m_iIndex = i;
        site->m_iAllowedKind = description->GetPlayerType();
        site->m_bRequired = description->IsRequired();
        add(site);
        SITE_LOG(LOG_INFO, "CStartSiteList::CreateFromScenario adding site %s position %d",
                 site->m_sName.c_str(), i);
    }
}

void CStartSiteList::CreateFromCityList(int year, const BitArray* regionFilter)
{
    platform::CriticalSectionLock hold(m_ownLock);
    RemoveAll();
    m_iFromScenario = 0;
    SITE_LOG(LOG_INFO, "CStartSiteList::CreateFromCityList year %d", year);
    addRandomSite();

    CGame& game = GetGame();
    const CCityArray& cities = game.GetCityArray();
    for (int id = 0; id < cities.GetCount(); ++id)
    {
        const CCity* city = cities.GetCity(id);
        if (!city || city->GetSizeForYear(kLargeCityYear) < kLargeCitySize) continue;
        // A null filter lets every region through.
        if (regionFilter && !regionFilter->IsSet(city->GetRegion())) continue;
        auto* site = new CStartSite;
        site->m_sName = city->GetDisplayName(kSiteNameWidth);
        site->m_sKey = city->GetAbbreviation();
        site->m_iKind = START_SITE_CITY;
        site->m_iIndex = city->GetId();
        add(site);
    }
    // Sorted before the regions and countries are added, so they stay behind the cities in the
    // order of the loops below, highest id first.
    sort(0);

    const CTileGrid& grid = game.GetTileGrid();
    for (int region = grid.GetRegionCount() - 1; region >= 0; --region)
    {
        if (regionFilter && !regionFilter->IsSet(region)) continue;
        auto* site = new CStartSite;
        // The name can be null, and a std::string must not be built from a null pointer.
        const char* name = grid.GetRegionName(region, 0);
        site->m_sName = name ? name : "";
        site->m_sKey = grid.GetRegionNameOrUnknown(region);
        site->m_iKind = START_SITE_REGION;
        site->m_iIndex = region;
        add(site);
    }
    // The region filter does not apply to countries.
    for (int country = grid.GetCountryCount() - 1; country >= 0; --country)
    {
        auto* site = new CStartSite;
        const char* name = grid.GetCountryName(country, 0);
        site->m_sName = name ? name : "";
        site->m_sKey = grid.GetCountryNameOrUnknown(country);
        site->m_iKind = START_SITE_COUNTRY;
        site->m_iIndex = country;
        add(site);
        SITE_LOG(LOG_INFO, "CStartSiteList::CreateFromCityList - Added country %s", site->m_sName.c_str());
    }
}

// A scenario's search starts from site 0, which is then no candidate and comes back only if
// nothing else fits. A city list starts from none, so index 0 is tried first and Random is not
// passed over.
int CStartSiteList::GetDefaultSite(int player)
{
    const bool scenario = IsFromScenario();
    const int site = GetNextSite(scenario ? 0 : -1, player, true, scenario);
    SITE_LOG(LOG_INFO, "CStartSiteList::GetDefaultSite(%d) got %d", player, site);
    return site;
}

// Finds the next site the player may use, going round the list in either direction. An empty list
// or a missing player gives -1, and an out-of-range current is clamped first.
int CStartSiteList::GetNextSite(int current, int player, bool up, bool skipRandomFirst)
{
    // The player array asks the list in turn, so each site is read on its own rather than
    // under one hold of the list's lock.
    const int count = getUsedSize();
    CPlayerArray& players = GetGame().GetPlayerArray();
    const CPlayer* p = players.GetPlayerLocked(player);
    if (count == 0 || !p) return -1;
    const int kind = p->GetType();
    if (current < -1) current = -1;
    if (current >= count) current = count - 1;

    const int step = up ? 1 : -1;
    // The first pass leaves Random out and runs only on request; the second accepts it, so Random
    // is then a last resort.
    for (bool skipRandom : {true, false})
    {
        if (skipRandom && !skipRandomFirst) continue;
        // From none every site is a candidate; otherwise every site but current, from the next.
        const int first = current < 0 ? (up ? 0 : count - 1) : (current + step + count) % count;
        const int candidates = current < 0 ? count : count - 1;
        // Adding count before the remainder keeps the index from going negative: with 5 sites,
        // down from 0 is (0 - 1 + 5) % 5 = 4, and up from 4 is 0.
        for (int k = 0, index = first; k < candidates; ++k, index = (index + step + count) % count)
        {
            const auto* site = static_cast<const CStartSite*>(get(index));
            if (!site || (skipRandom && site->m_iKind == START_SITE_RANDOM)) continue;
            if (site->m_iAllowedKind != kStartSiteAnyCompany && site->m_iAllowedKind != kind) continue;
            if (!players.CanUseSite(index, player)) continue;
            SITE_LOG(LOG_INFO, "CStartSiteList::GetNextSite(cur=%d,player=%d,up=%d) returning %d", current,
                     kind, up ? 1 : 0, index);
            return index;
        }
    }
    SITE_LOG(LOG_INFO, "CStartSiteList::GetNextSite(%d,%d,%d) returning old value %d", current, kind,
             up ? 1 : 0, current);
    // Nothing else fitted, so the caller keeps its old site, which has not been checked here, or
    // -1 if it had none.
    return current;
}

// With Random in the list, site 3 is description 2 and Random itself becomes -1; without it the
// two numbers agree. A list built from cities leaves the scenario untouched.
void CStartSiteList::AssignScenarioSites(int player, int siteIndex)
{
    if (!IsFromScenario()) return;
    CScenario* scenario = GetGame().GetScenario();
    if (!scenario) return;
    // The "Random" site leads the list when the scenario offers it.
    scenario->SetDescriptionIndex(player, scenario->AllowRandomStartSite() ? siteIndex - 1 : siteIndex);
}

int CStartSiteList::GetPlayerSite(int player)
{
    const CPlayer* p = GetGame().GetPlayerArray().GetPlayerLocked(player);
    return p ? p->GetCurrentStartSite() : -1;
}

int CStartSiteList::FindSiteByName(const char* key)
{
    if (!key || !*key) return -1;
    // Held over both passes, since the unlocked reads rely on it and the count must stay true. The
    // index returned holds until the list is next rebuilt.
    platform::CriticalSectionLock hold(getLock());
    const int count = getUsedSize();
    // All keys are tried before any name, so a key match late in the list beats an earlier name
    // match. Among duplicates the first wins.
    for (int i = 0; i < count; ++i)
    {
        const auto* site = static_cast<const CStartSite*>(getUnlocked(i));
        if (site && SameText(site->m_sKey, key)) return i;
    }
    // The user's setting and a player's choice keep the site's name, which for a city is not
    // its key.
    for (int i = 0; i < count; ++i)
    {
        const auto* site = static_cast<const CStartSite*>(getUnlocked(i));
        if (site && SameText(site->m_sName, key)) return i;
    }
    return -1;
}
