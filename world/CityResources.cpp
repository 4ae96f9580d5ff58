// The resources of a city and its bounty. A counted resource is limited by the scenario region's
// yearly entries and by the city's room for freight links; it gets a site on a tile near the city
// and a freight link toward a city that takes it. An uncounted one only raises its count. A bounty
// is the average cost of planning track to the city's three nearest neighbours, scaled by the
// region's percent, worked out once and paid to the first company to connect the city.
#include "world/City.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/CargoGenerator.h"
#include "world/CityArray.h"
#include "world/GhostSegment.h"
#include "world/ResourceSite.h"
#include "world/Tile.h"
#include "world/TileGrid.h"
#include "world/TrackCostTotals.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Each nibble of the flags word holds at most this.
constexpr uint32_t kNibbleMax = 15;
// The type sits in bits 16 to 19 of the flags, the counted resources in bits 20 to 23 and the
// uncounted ones in bits 24 to 27.
constexpr int kTypeShift = 16;
constexpr int kCountedShift = 20;
constexpr int kUncountedShift = 24;
// Resources ship freight.
constexpr int kCargoClassFreight = 1;
// The neighbours whose planned track prices the bounty.
constexpr int kBountyNeighbours = 3;
// Half the side of the square of tiles a site may stand on.
constexpr int kSiteReach = 2;

// A null text is allowed, so callers can ask a plain yes or no.
void setText(std::string* text, int id)
{
    if (text) *text = theStringTable.GetString(id);
}

void setMaxText(std::string* text, int id, int max)
{
    if (text) *text = FillPlaceholders(theStringTable.GetString(id), {{"MAX", std::to_string(max)}});
}

uint32_t nibble(uint32_t flags, int shift)
{
    return (flags >> shift) & 0xF;
}

// Replaces four bits and leaves the rest: 0x00230000 with shift 20 and value 3 becomes 0x00330000.
// The mask keeps a larger value from spilling into the next field, but would turn 16 into 0, so
// counts are capped before they come here.
uint32_t withNibble(uint32_t flags, int shift, uint32_t value)
{
    return (flags & ~(0xFu << shift)) | ((value & 0xF) << shift);
}

// All random draws in this file come from this one stream, so adding, dropping or reordering a
// draw changes the results of those that follow.
CRandomGenerator& engineStream()
{
    return GetGame().GetEngineRandom();
}

int64_t squaredDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

} // namespace

// Tests the region, then the freight links, then the resource count, and the text names only the
// first limit that was hit.
bool CCity::CanAddResource(bool uncounted, std::string* text) const
{
    // The region's yearly entries limit counted resources only.
    if (!uncounted)
    {
        const CScenarioRegion* region = GetGame().GetScenarioRegion(m_iRegion);
        if (!region || !region->IsEntryAllowed())
        {
            setText(text, SID_CityNoResourceRegionFull);
            return false;
        }
    }
    if (GetCargoGeneratorCount(kCargoClassFreight) >= kMaxCargoGenerators)
    {
        setMaxText(text, SID_CityNoResourceCityFullCargoGen, kMaxCargoGenerators);
        return false;
    }
    // An uncounted resource may be added at one count higher than a counted one.
    const int limit = uncounted ? kCityMaxCountedResources + 1 : kCityMaxCountedResources;
    if (GetResourceCount() >= limit)
    {
        setMaxText(text, SID_CityNoResourceCityFullResources, limit);
        return false;
    }
    return true;
}

// A city that already has a type takes only more of the same. A city without one goes by its
// eligibility bits, one per type.
bool CCity::CanProduceResource(int type, bool uncounted, std::string* text) const
{
    if (!CanAddResource(uncounted, text)) return false;
    const int current = GetResourceType();
    if (current != RESOURCE_NONE)
    {
        if (current == type) return true;
        if (text) *text = "City is already producing another type of resource.";
        return false;
    }
    // The range test comes before the shift, so a type outside it is refused without reading a
    // bit. Type 3 looks at the letters shift plus 2.
    if (type >= RESOURCE_CATTLE && type <= RESOURCE_FACTORY &&
        (m_iFlags & (1u << (CITY_FLAG_LETTERS_SHIFT + type - 1))) != 0)
        return true;
    if (text) *text = "City is not eligible for a resource of this type.";
    return false;
}

// Passes no text to the single checks, since the caller gets one general reason instead of the
// last type's.
bool CCity::CanTakeAnyResource(bool uncounted, std::string* text) const
{
    for (int type = RESOURCE_CATTLE; type <= RESOURCE_PORT; ++type)
        if (CanProduceResource(type, uncounted, nullptr)) return true;
    setText(text, SID_CityNoResourceAtAll);
    return false;
}

void CCity::PickResource(int range, bool quiet)
{
    // Counted and uncounted resources are added together here, unlike in CanAddResource.
    if (GetResourceCount() + GetUncountedResourceCount() >= kCityMaxCountedResources) return;
    const std::string reason = "Add resource or not?  to: " + m_strName;
    // A range of 4 lets one call in four through. A range of 1 or less leaves 0 as the only
    // outcome, so the call goes on.
    if (engineStream().Random(0, std::max(range, 1) - 1, reason.c_str()) != 0) return;

    std::vector<int> types;
    for (int type = RESOURCE_CATTLE; type <= RESOURCE_PORT; ++type)
        if (CanProduceResource(type, false, nullptr)) types.push_back(type);
    if (types.empty()) return;
    int type = types[0];
    // With a single candidate no draw is made, so the stream stays where it was.
    if (types.size() > 1)
        type = types[(size_t)engineStream().Random(0, (int32_t)types.size() - 1,
                                                   "Picking a resource type for a city")];
    if (theDebugOptions.TRACE_RESOURCES && theLogger)
        theLogger->log(LOG_INFO, "City %s adding resource type %d", m_strName.c_str(), type);
    PlaceNewResource(type, quiet, true);
}

// An uncounted resource raises its count and the region's, and its site is freed on return. A
// counted one also needs a destination, a freight link and a tile near the city, and returns false
// if the destination or the tile is not found.
bool CCity::PlaceNewResource(int type, bool quiet, bool counted)
{
    // The first resource fixes the city's type; later ones leave it alone.
    if (GetResourceType() == RESOURCE_NONE) m_iFlags = withNibble(m_iFlags, kTypeShift, (uint32_t)type);
    // Until a generator or a tile takes it the site is ours; one that neither takes goes again.
    auto site = std::make_unique<CResourceSite>(m_iId, type);
    CResourceSite* const raw = site.get();
    if (!counted)
    {
        // Held at 15, because a sixteenth would wrap the four bits to 0.
        m_iFlags = withNibble(m_iFlags, kUncountedShift,
                              std::min(nibble(m_iFlags, kUncountedShift) + 1, kNibbleMax));
    }
    else
    {
        m_iFlags =
            withNibble(m_iFlags, kCountedShift, std::min(nibble(m_iFlags, kCountedShift) + 1, kNibbleMax));
        const CCity* destination = GetGame().GetCityArray().FindCityAcceptingResource(type, m_iId);
        if (!destination)
        {
            if (theLogger) theLogger->log(LOG_ERROR, "Cannot find a destination for resource type %d", type);
            return false;
        }
        raw->m_iDestination = destination->GetId();
        // The raw pointer stays usable after the release. If no link was made, the smart pointer
        // keeps the site until a tile takes it.
        if (AddCargoGenerator(destination->GetId(),
                              CalculateCargoAmount(*this, *destination, kCargoClassFreight, type),
                              kCargoClassFreight, raw))
            site.release(); // the generator's, placed or not
        // Terrain rated 2 or more for the type is tried first, and a rating of 1 only if no tile
        // there qualifies.
        if (!PickResourceLocation(raw, 2))
        {
            if (!PickResourceLocation(raw, 1))
            {
                if (theLogger)
                    theLogger->log(
                        LOG_ERROR,
                        "CCity::PlaceNewResource failed to find a place for a resource of type %d near %s",
                        type, m_strName.c_str());
                return false;
            }
            if (theLogger)
                theLogger->log(
                    LOG_WARNING,
                    "CCity::PlaceNewResource used a second-best terrain type for resource %d near %s", type,
                    m_strName.c_str());
        }
        // Does nothing if the generator already took the site; otherwise it leaves it to the tile
        // set by PickResourceLocation.
        site.release(); // the generator's, or else the tile's
        if (!quiet)
        {
            GetApp().GetUpdateBroadcaster().UpdateCityNewResource(raw->m_iCity, raw->m_iDestination,
                                                                  raw->m_iType, raw->m_iX, raw->m_iY);
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerNewResource),
                                                      {{"DESTCITY", destination->GetName()},
                                                       {"CITY", m_strName},
                                                       {"TYPE", GetResourceTypeName(type)}});
            if (CTickerMessage* message = CTickerMessage::CreateFlavorMessage(text.c_str(), 1, m_iId))
                GetTickerList().AddMessage(message, TickerCategory::MapAction);
        }
    }
    if (CScenarioRegion* region = GetGame().GetScenarioRegion(m_iRegion)) region->CountEntry(type);
    return true;
}

// Gathers the free tiles in the five by five square around the city that suit the type and lie
// nearer to this city than to its neighbours, then draws one of them. On false neither the site
// nor the grid has changed.
bool CCity::PickResourceLocation(CResourceSite* site, int minimum)
{
    if (!site) return false;
    CTileGrid& grid = GetGame().GetTileGrid();
    const int32_t cx = m_tileX[0], cy = m_tileY[0];
    std::vector<std::pair<int32_t, int32_t>> candidates;
    for (int32_t y = cy - kSiteReach; y <= cy + kSiteReach; ++y)
        for (int32_t x = cx - kSiteReach; x <= cx + kSiteReach; ++x)
        {
            const CTile* tile = grid.GetTileAt(x, y);
            if (!tile || tile->GetFirstAtom() || tile->GetResource() || tile->HasCity() || tile->HasBorder())
                continue;
            const TerrainTypeRecord* record = tile->GetTerrainRecord();
            // The type is checked against the table's size before it is used as an index.
            if (!record || site->m_iType < 0 || site->m_iType >= (int)sizeof record->cResources ||
                record->cResources[site->m_iType] < minimum)
                continue;
            const int64_t own = squaredDistance(x, y, cx, cy);
            bool nearest = true;
            for (int k = 0; k < kCityNeighbourCount && nearest; ++k)
            {
                const CCity* neighbour = GetGame().GetCity(m_neighbours[k]);
                // A tie also rules the tile out. With the city at (10,10) and a neighbour at
                // (14,10), tile (12,10) is 4 from both and is dropped, while (11,10) has 1 against
                // 9 and stays.
                if (m_neighbours[k] != kNoCity && neighbour &&
                    own >= squaredDistance(x, y, neighbour->GetTileX(0), neighbour->GetTileY(0)))
                    nearest = false;
            }
            if (nearest) candidates.push_back({x, y});
        }
    // Leaves before the draw, so a failed search at the higher rating does not move the random
    // stream.
    if (candidates.empty()) return false;
    const auto [x, y] = candidates[(size_t)engineStream().Random(0, (int32_t)candidates.size() - 1,
                                                                 "Picking resource location")];
    site->m_iX = x;
    site->m_iY = y;
    grid.GetTileAt(x, y)->SetResource(site);
    return true;
}

// Makes the same tests that open WorkOutBounty, without planning any track.
bool CCity::HasBounty(uint16_t country) const
{
    if (m_bBountyPaid) return false;
    const CScenarioRegion* region = GetGame().GetScenarioRegion(m_iRegion);
    return region && region->GetBountyPercent(country) > 0;
}

// Offered tells two kinds of nothing apart: false with 0 means no bounty applies, and true with -1
// means that one applies but no track could be planned.
int32_t CCity::WorkOutBounty(uint16_t country, bool& offered) const
{
    offered = false;
    if (m_bBountyPaid) return 0;
    const CScenarioRegion* region = GetGame().GetScenarioRegion(m_iRegion);
    if (!region) return 0;
    const int32_t percent = region->GetBountyPercent(country);
    if (percent <= 0) return 0;
    offered = true;
    // -1 marks a bounty not yet stored. Once stored, the amount is returned as it is, whatever
    // percent the asking country has.
    if (m_iCachedBounty != -1) return m_iCachedBounty;

    int64_t sum = 0;
    int64_t routes = 0;
    for (int k = 0; k < kBountyNeighbours; ++k)
    {
        if (m_neighbours[k] == kNoCity) continue;
        CGhostSegment route;
        // A neighbour whose track cannot be planned is left out of both the sum and the count, so
        // the average covers only the planned ones.
        if (route.BuildBetweenCities(m_iId, m_neighbours[k], -1) != 0) continue;
        TrackCostTotals totals;
        route.GetTotals(totals);
        sum += totals.totalToPay;
        ++routes;
    }
    // Also keeps the division below from dividing by 0.
    if (routes == 0) return -1;
    // Whole-number steps from left to right: costs of 1000, 1100 and 1300 average 1133, and 50
    // percent of that is 566.
    const int64_t bounty = sum / routes * percent / 100;
    // The lower bound also keeps a worked-out amount from being mistaken for the -1 marker.
    return (int32_t)std::clamp<int64_t>(bounty, 0, INT32_MAX);
}

int32_t CCity::AssignBounty(uint16_t country)
{
    bool offered = false;
    const int32_t bounty = WorkOutBounty(country, offered);
    // A result of -1 is not stored, so a later call plans the track again.
    if (!offered || m_iCachedBounty != -1 || bounty == -1) return bounty;
    m_iCachedBounty = bounty;
    if (theLogger)
        theLogger->logCategory(LOGCAT_Bounty, LOG_INFO, "%s assigned a bounty of %d", m_strName.c_str(),
                               m_iCachedBounty);
    return m_iCachedBounty;
}

// Stores nothing, so until AssignBounty has fixed the amount each call plans the track anew.
int32_t CCity::EstimateBounty(uint16_t country) const
{
    bool offered = false;
    return WorkOutBounty(country, offered);
}

void CCity::PayBounty(int player)
{
    if (m_bBountyPaid) return;
    // Without a company to pay, the bounty is closed: it is marked paid and its removal announced,
    // but no money moves.
    if (player < 0 || player == kNoCity)
    {
        m_bBountyPaid = 1;
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_REMOVE_BOUNTY, m_iId, kPlayerLocal, 0);
        return;
    }
    CPlayer* company = GetGame().GetPlayerArray().GetPlayer(player);
    if (!company) return;
    // Uses the amount already stored, if there is one, or works it out and stores it now. The
    // early returns around this leave the bounty open for a later company.
    const int32_t bounty = AssignBounty(company->GetHQCountry());
    // -1: no track to the neighbours could be planned, so there is no bounty to pay.
    if (bounty <= 0) return;
    company->AddIncomeChecked(bounty, IncomeKind::Bounty);
    // Set after the income is booked; from here on the test at the top ends every further call.
    m_bBountyPaid = 1;
    GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_REMOVE_BOUNTY, m_iId, kPlayerLocal, 0);
    if (theLogger)
        theLogger->log(LOG_INFO, "Giving bounty of %d to %s for %s", bounty, company->GetName().c_str(),
                       m_strName.c_str());
}

// Visits the cities in random order, since each placement uses up region entries and tiles that
// later cities might want.
void CCityArray::PlaceStartupResources()
{
    std::vector<uint32_t> order;
    for (int i = 0; i < GetCount(); ++i)
        if (GetCity(i))
        {
            const uint32_t r =
                (uint32_t)engineStream().Random(0, 32767, "Making city list for startup resources");
            // The draw fills the high half and the index the low half, so a draw of 5 for city 3
            // gives 0x00050003. Sorting these numbers shuffles the cities, equal draws put the
            // higher index first, and the low 16 bits give the index back.
            order.push_back(r << 16 | (uint32_t)i);
        }
    std::sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) { return a > b; });

    CTileGrid& grid = GetGame().GetTileGrid();
    for (uint32_t key : order)
    {
        CCity* city = GetCity((int)(key & 0xFFFF));
        if (!city) continue;
        const int ports = city->GetPortCount();
        // The same test for a seaport as in FindCityAcceptingResource.
        if (ports >= 1 && ports <= 7)
        {
            const int32_t x = city->GetTileX(0) + city->GetPortIconOffsetX();
            const int32_t y = city->GetTileY(0) + city->GetPortIconOffsetY();
            CTile* tile = grid.GetTileAt(x, y);
            // A tile already holding a city or a site keeps it; the port's site then has no tile.
            if (tile && !tile->HasCity() && !tile->GetResource())
            {
                auto* site = new CResourceSite(city->GetId(), RESOURCE_PORT);
                site->m_iX = x;
                site->m_iY = y;
                tile->SetResource(site);
            }
        }
        // A range of 1 makes the opening draw succeed, and quiet suppresses the broadcast and the
        // ticker message for each new site.
        city->PickResource(1, true);
    }
}

// Collects every city that takes the type, apart from the excluded one, and draws one of them;
// null if there is none.
CCity* CCityArray::FindCityAcceptingResource(int type, int excluded)
{
    std::vector<CCity*> candidates;
    for (int i = 0; i < GetCount(); ++i)
    {
        CCity* city = GetCity(i);
        if (!city || city->GetId() == excluded) continue;
        const bool large = city->GetSizeClass() >= 3;
        const int ports = city->GetPortCount();
        const bool seaport = ports >= 1 && ports <= 7;
        bool takes = false;
        // A city of size class 2 with eight ports takes grain and oil, where any port will do, but
        // not timber or mining, which want a large city or one to seven ports.
        switch (type)
        {
        case RESOURCE_CATTLE:
            takes = large;
            break;
        case RESOURCE_GRAIN:
        case RESOURCE_OIL:
            takes = large || ports != 0;
            break;
        case RESOURCE_TIMBER:
        case RESOURCE_MINING:
            takes = large || seaport;
            break;
        case RESOURCE_FACTORY:
            takes = seaport;
            break;
        // Other types, RESOURCE_PORT among them, are taken nowhere, so the result is null.
        default:
            break;
        }
        if (takes) candidates.push_back(city);
    }
    if (candidates.empty()) return nullptr;
    // The draw counts from 1, hence the minus one: with three candidates a draw of 3 picks index
    // 2.
    const int k = engineStream().Random(1, (int32_t)candidates.size(), "FindCityAcceptingResource");
    return candidates[(size_t)std::clamp(k, 1, (int)candidates.size()) - 1];
}

// An amount stored here is the one PayBounty later pays, without planning the track again.
void CCityArray::AssignAllBounties()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CCity* city = GetCity(i)) city->AssignBounty(0xFFFF);
}
