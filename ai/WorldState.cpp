// Building the computer opponents' view of the world from the engine's regions, cities and
// segments, and the questions the AIs ask of it.
#include "ai/WorldState.h"

#include "ai/AIChat.h"
#include "ai/CityPair.h"
#include "ai/TrackFillState.h"
#include "ai/TransconState.h"
#include "app/shell/VaspApp.h"

#include "companies/Award.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/TransconBonus.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/RandomGenerator.h"
#include "lib/StageGuard.h"
#include "platform/Clock.h"
#include "world/CargoGenerator.h"
#include "world/GhostSegment.h"
#include "world/TileGrid.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>

namespace
{
// The table below is built with this object's address, so the state needs static storage and must
// stay in place.
CWorldState s_firstWorldState;
MachineInstances<CWorldState> s_worldStateInstances{&s_firstWorldState};
} // namespace

CWorldState& GetWorldState()
{
    return s_worldStateInstances.Get();
}

MachineInstances<CWorldState>& GetWorldStateInstances()
{
    return s_worldStateInstances;
}

CRegionState::CRegionState(int regionId) : m_iRegionId(regionId) {}

// Recounts from scratch, for each counted company, the cities of the region where it is present
// and those it is in or could build to. With five cities, presence in two and permission to build
// to a third, the company ends with presence 2 and reach 3. A region without cities returns at
// once and keeps its numbers.
void CRegionState::doit()
{
    if (m_Cities.getCount() == 0) return;
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    const int companies = std::min(players.GetCount(), kMaxPlayers);
    for (int p = 0; p < kMaxPlayers; ++p)
    {
        try
        {
            // The first empty player place ends the reset, so entries behind it keep their old
            // values, as do those of companies that are not counted.
            if (!players.GetPlayer(p)) break;
            if (IsCountedCompany(p)) m_aiPresence[p] = m_aiReach[p] = 0;
        }
        catch (...)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR,
                                    "Caught exception getting player can build in country flags: %d", p);
            // The handler only records which player index was being read; the exception still goes
            // on to the caller.
            throw;
        }
    }
    for (LinkedListNode* node = m_Cities.getHead(); node; node = node->next)
    {
        const CCity* city = game.GetCity(static_cast<CCityState*>(node->object)->m_iCityId);
        if (!city) continue;
        for (int p = 0; p < companies; ++p)
        {
            if (!IsCountedCompany(p)) continue;
            // Presence is asked first and raises both counts, so reach is never below presence;
            // the build permission matters only for cities the company is not in yet.
            if (city->HasPlayerPresence(p, false, -1))
            {
                ++m_aiPresence[p];
                ++m_aiReach[p];
            }
            else if (city->PlayerCanBuildToHere(p))
                ++m_aiReach[p];
        }
    }
    // The totals change only when a pair is evaluated, so the list is nearly always in order
    // already; the quicksort is quadratic on such a list and would only swap its ties.
    if (!CargoInOrder()) RunGuardedStage("m_Cargo.sort", [this] { m_Cargo.sort(kCityPairByCargo); });
}

// Compares neighbouring entries only, which is enough for a whole ordered list. Equal totals count
// as in order, so ties do not cause a sort; a null entry reports disorder. Lists of zero or one
// entry pass.
bool CRegionState::CargoInOrder() const
{
    for (int i = 0; i + 1 < m_Cargo.getUsedSize(); ++i)
    {
        const LibObject* a = m_Cargo.getUnlocked(i);
        const LibObject* b = m_Cargo.getUnlocked(i + 1);
        if (!a || !b || a->compare(b, kCityPairByCargo) > 0) return false;
    }
    return true;
}

CCityState::CCityState(int cityId) : m_iCityId((int16_t)cityId) {}

// Adds one to the owner's count in this city. At city level m_aiPresence counts segments, seeded
// from GetSegmentCount in buildCities, while the region's array of the same name counts cities.
// The free room is worked out again even when the owner is not a counted company; an unknown
// segment changes nothing.
void CCityState::AddTrack(int32_t segmentId)
{
    const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(segmentId);
    if (!segment) return;
    const int owner = segment->GetOwner();
    if (IsCountedCompany(owner)) ++m_aiPresence[owner];
    UpdateFreeRoom();
}

int CCityState::FindNeighbourSlot(const CCityState* state) const
{
    // Unused slots hold a null neighbour, so without this test a null argument would match the
    // first of them and return a valid index.
    if (!state) return -1;
    for (int i = 0; i < kCityNeighbourCount; ++i)
        if (m_aSlots[i].m_pNeighbour == state) return i;
    return -1;
}

void CCityState::UpdateFreeRoom()
{
    const CCity* city = GetGame().GetCity(m_iCityId);
    if (!city) return;
    // Access level minus the companies already present: level 3 with two companies leaves 1. The
    // type is signed, so more companies than the level allows gives a negative number.
    m_iFreeRoom = (int8_t)(city->GetAccessLevel() - city->CountPlayersPresent());
}

CWorldState::CWorldState() = default;

CWorldState::~CWorldState()
{
    Clear();
}

void CWorldState::Clear()
{
    // The index points at the same pairs that m_CityPairs deletes on the next line, so it is
    // emptied without deleting, and before they go.
    m_PairIndex.removeAll();
    m_CityPairs.deleteAll();
    m_Regions.deleteAll();
    m_CityStates.deleteAll();
    m_TransconStates.deleteAll();
    m_TrackFillStates.deleteAll();
    m_pDefaultChat.reset();
}

CCityState* CWorldState::GetCityState(int cityId)
{
    return static_cast<CCityState*>(m_CityStates.get(cityId));
}

CRegionState* CWorldState::GetRegion(int regionId)
{
    return static_cast<CRegionState*>(m_Regions.get(regionId));
}

// Looks in one direction only: that c lists the neighbour does not mean the neighbour lists c. The
// result points into c's own slot array, so it lasts as long as that state; null when either state
// is null or not listed.
CityNeighbourSlot* CWorldState::slotFor(CCityState* c, const CCityState* neighbour)
{
    const int i = c ? c->FindNeighbourSlot(neighbour) : -1;
    return i < 0 ? nullptr : &c->m_aSlots[i];
}

int32_t CWorldState::GetRouteLength(int cityA, int cityB)
{
    CCityState* a = GetCityState(cityA);
    if (!a) return -1;
    // Only A's slots are asked. When A lists B but B does not list A, the planned length comes
    // back for (A, B) and the plain distance for (B, A).
    if (const CityNeighbourSlot* slot = slotFor(a, GetCityState(cityB))) return slot->m_iRouteLength;
    return (int32_t)GetCityDistance(cityA, cityB);
}

int32_t CWorldState::GetBuildDays(int cityA, int cityB)
{
    CCityState* a = GetCityState(cityA);
    if (!a) return -1;
    if (const CityNeighbourSlot* slot = slotFor(a, GetCityState(cityB))) return slot->m_iBuildDays;
    // Pairs that are not neighbours were never planned, so their days are estimated from the
    // distance between the cities.
    return CGameInterface::GetBuildDaysForLength((int32_t)GetCityDistance(cityA, cityB));
}

void CWorldState::Initialize()
{
    // Must come first: the overload begins with Clear, which would delete the award states and the
    // default chat set up below.
    Initialize(&GetGame().GetAIRandom());
    buildAwardStates();
    m_pDefaultChat = std::make_unique<CAIChatStringSet>();
    m_pDefaultChat->Read("Default_Chat", GetApp().GetAIChatIniPath().c_str());
}

// Null until Initialize() has loaded the default chat, and again after Clear.
const char* CWorldState::PickDefaultChat(int event)
{
    return m_pDefaultChat ? m_pDefaultChat->Pick(event, GetGame().GetAIRandom()) : nullptr;
}

// Rebuilds the map part in a fixed order. Cities attach themselves to regions, distances link the
// city states to each other, the on-the-way search divides the build days found there, and the
// duplicate removal works on its results. Cargo pairs come last because they are filed under the
// regions. The generator may be null; it is used only when a duplicate is removed.
void CWorldState::Initialize(CRandomGenerator* duplicateDraws)
{
    Clear();
    buildRegions();
    buildCities();
    computeDistances();
    computeCentres();
    findCitiesOnTheWay();
    removeDuplicatesOnTheWay(duplicateDraws);
    addCargoPairs();
}

void CWorldState::buildRegions()
{
    CGame& game = GetGame();
    CScenario* scenario = game.GetScenario();
    const int count = game.GetTileGrid().GetRegionCount();
    for (int id = 0; id < count; ++id)
    {
        auto* region = new CRegionState(id);
        if (const CScenarioRegion* record = scenario ? scenario->GetRegion(id) : nullptr)
            region->setName(record->GetDisplayName().c_str());
        // Added in id order, one for each id, so the position in the list is the region id that
        // GetRegion looks up.
        m_Regions.add(region);
    }
}

void CWorldState::buildCities()
{
    CGame& game = GetGame();
    const int companies = std::min(game.GetPlayerArray().GetCount(), kMaxPlayers);
    const int count = game.GetCityArray().GetCount();
    for (int id = 0; id < count; ++id)
    {
        auto* state = new CCityState(id);
        // Added before the city is checked: an id without a city still takes its place, or every
        // later state would sit at the wrong index for GetCityState.
        m_CityStates.add(state);
        const CCity* city = game.GetCity(id);
        if (!city) continue;
        if (CRegionState* region = GetRegion(city->GetRegion()))
        {
            state->m_pRegion = region;
            region->m_Cities.append(state);
            // The first city with a state in the region decides its country; later cities do not
            // change it.
            if (region->m_iCountry == -1) region->m_iCountry = (int16_t)city->GetCountry();
        }
        for (int p = 0; p < companies; ++p)
            if (IsCountedCompany(p)) state->m_aiPresence[p] = (int8_t)city->GetSegmentCount(p);
        // One bit per company: headquarters of company 3 set bit 3, value 8.
        for (int p = 0; p < kMaxPlayers; ++p)
            if (IsCountedCompany(p) && city->IsHQOf(p)) state->m_iHQMask |= (uint16_t)(1u << p);
        state->UpdateFreeRoom();
    }
}

void CWorldState::computeDistances()
{
    CGame& game = GetGame();
    const uint64_t started = platform::monotonicMs64();
    for (int c = 0; c < m_CityStates.getUsedSize(); ++c)
    {
        CCityState* state = GetCityState(c);
        const CCity* city = game.GetCity(c);
        if (!state || !city) continue;
        for (int i = 0; i < kCityNeighbourCount; ++i)
        {
            const uint16_t n = city->GetNeighbour(i);
            CCityState* neighbour = n == kNoCity ? nullptr : GetCityState(n);
            const CCity* other = neighbour ? game.GetCity(n) : nullptr;
            if (!other || n == c) continue;
            CityNeighbourSlot& slot = state->m_aSlots[i];
            // Set before the skip below, because the city with the larger id finds this slot by
            // its pointer. If cities 4 and 9 list each other, city 4 only links its slot; city 9
            // then plans the route and writes days and length into both slots.
            slot.m_pNeighbour = neighbour;
            // Each pair is planned once, by its city with the larger id; a neighbour that does not
            // list this city back never plans it, so this city plans it itself.
            const bool listedBack = other->HasNeighbour((uint16_t)c);
            if (n > c && listedBack) continue;
            CGhostSegment route;
            // Zero means the route could be planned. Otherwise the slot keeps its initial days and
            // length, and those are what the neighbour's slot receives.
            if (route.BuildBetweenCities(c, n, -1) == 0)
            {
                slot.m_iBuildDays = route.GetBuildDays();
                slot.m_iRouteLength = route.GetLength();
            }
            if (CityNeighbourSlot* back = slotFor(neighbour, state))
            {
                back->m_iBuildDays = slot.m_iBuildDays;
                back->m_iRouteLength = slot.m_iRouteLength;
            }
        }
    }
    if (theLogger)
        theLogger->log(LOG_INFO, "Calculate city distances took %d seconds",
                       (int)((platform::monotonicMs64() - started) / 1000));
}

// The centre is the mean of the tile coordinates at index 0 of the region's cities. The sums are
// 64-bit and the division drops the fraction: x values 10 and 11 give 10.
void CWorldState::computeCentres()
{
    CGame& game = GetGame();
    for (int r = 0; r < m_Regions.getUsedSize(); ++r)
    {
        CRegionState* region = GetRegion(r);
        if (!region || region->m_Cities.getCount() == 0) continue;
        int64_t x = 0, y = 0, n = 0;
        for (LinkedListNode* node = region->m_Cities.getHead(); node; node = node->next)
        {
            const CCity* city = game.GetCity(static_cast<CCityState*>(node->object)->m_iCityId);
            if (!city) continue;
            x += city->GetTileX(0);
            y += city->GetTileY(0);
            ++n;
        }
        // Cities may be listed yet have no record; the centre then stays unset instead of dividing
        // by zero.
        if (n == 0) continue;
        region->m_iCentreX = (int32_t)(x / n);
        region->m_iCentreY = (int32_t)(y / n);
    }
}

// For each city and each pair of its slots j < k, tests whether neighbour A in slot j lies on the
// way to neighbour B in slot k. A is always from an earlier slot than B, so slot order decides
// which neighbours can be candidates. The best A is kept in B's slot with its ratio.
void CWorldState::findCitiesOnTheWay()
{
    CGame& game = GetGame();
    const CEngineOptions& options = game.GetEngineOptions();
    for (int c = 0; c < m_CityStates.getUsedSize(); ++c)
    {
        CCityState* state = GetCityState(c);
        const CCity* city = game.GetCity(c);
        if (!state || !city) continue;
        for (int j = 0; j < kCityNeighbourCount; ++j)
        {
            CCityState* a = state->m_aSlots[j].m_pNeighbour;
            if (!a) continue;
            const CCity* cityA = game.GetCity(a->m_iCityId);
            for (int k = j + 1; k < kCityNeighbourCount; ++k)
            {
                CityNeighbourSlot& toB = state->m_aSlots[k];
                CCityState* b = toB.m_pNeighbour;
                if (!b) continue;
                const CCity* cityB = game.GetCity(b->m_iCityId);
                if (!cityA || !cityB) continue;
                // Drops A when its country is neither this city's nor B's, so a link within one
                // country is not led through another. For a link between two countries, A may lie
                // in either.
                if (cityA->GetCountry() != city->GetCountry() && cityA->GetCountry() != cityB->GetCountry())
                    continue;
                if (!cityA->HasNeighbour((uint16_t)b->m_iCityId) || !cityB->HasNeighbour((uint16_t)c))
                    continue;

                // B already knows a city on its way here that is also this city's earlier
                // neighbour: the same city lies on the way back.
                const CityNeighbourSlot* fromB = slotFor(b, state);
                // Cities are handled in id order, so B's slot has a city on the way only if B has
                // the smaller id.
                if (fromB && fromB->m_pVia)
                {
                    const int v = state->FindNeighbourSlot(fromB->m_pVia);
                    // The city must also be in an earlier slot here, the same rule as for a
                    // measured candidate; otherwise the pair is measured below.
                    if (v >= 0 && v < k)
                    {
                        toB.m_pVia = fromB->m_pVia;
                        toB.m_fViaRatio = fromB->m_fViaRatio;
                        continue;
                    }
                }

                const CityNeighbourSlot* aToB = slotFor(a, b);
                if (!aToB) continue;
                const int64_t detour = (int64_t)state->m_aSlots[j].m_iBuildDays + aToB->m_iBuildDays;
                // Keeps the division below away from a zero or negative sum of days.
                if (detour <= 0) continue;
                // Direct days over days through A: 20 direct against 12 + 10 gives 20 / 22, about
                // 0.91. The closer to 1, the less the detour costs; above 1 it is quicker than the
                // direct way.
                const float ratio = (float)toB.m_iBuildDays / (float)detour;
                const bool multiTile = city->IsTileUsed(1) && cityB->IsTileUsed(1);
                const float threshold = multiTile ? options.m_nOnTheWayThresholdMultiTile
                                                  : options.m_nOnTheWayThresholdSingleTile;
                // The strict comparison with the stored ratio leaves the best candidate, and on a
                // tie the one from the earlier slot.
                if (ratio >= threshold && ratio > toB.m_fViaRatio)
                {
                    toB.m_pVia = a;
                    toB.m_fViaRatio = ratio;
                }
            }
        }
    }
}

// Breaks pairs of cities that each name the other as on the way to the same B. The city with the
// smaller id loses its entry, and since that is cleared at once, the other no longer finds a
// conflict and keeps its own. With 3 going through 8 to 12 and 8 through 3 to 12, only 8 through 3
// remains.
void CWorldState::removeDuplicatesOnTheWay(CRandomGenerator* draws)
{
    CGame& game = GetGame();
    auto name = [&game](const CCityState* s)
    {
        const CCity* city = game.GetCity(s->m_iCityId);
        return city ? city->GetName().c_str() : "";
    };
    for (int c = 0; c < m_CityStates.getUsedSize(); ++c)
    {
        CCityState* state = GetCityState(c);
        if (!state) continue;
        for (CityNeighbourSlot& slot : state->m_aSlots)
        {
            CCityState* via = slot.m_pVia;
            CCityState* b = slot.m_pNeighbour;
            if (!via || !b) continue;
            const CityNeighbourSlot* viaToB = slotFor(via, b);
            if (!viaToB || viaToB->m_pVia != state) continue;
            // Each lies on the other's way to B: one of them must go, or the AIs would send the
            // track round in a circle.
            if (theLogger)
                theLogger->log(LOG_WARNING, "Dup on the way: %s->%s->%s and %s->%s->%s", name(state),
                               name(via), name(b), name(via), name(state), name(b));
            // The number drawn is not used; the call only moves the generator on. With null the
            // generator's sequence stays untouched.
            if (draws) draws->Random(1, 100, "Removing dup on the way city");
            // Only the pointer is cleared; the slot's ratio keeps its value, so test m_pVia to see
            // whether a city lies on the way.
            slot.m_pVia = nullptr;
        }
    }
}

void CWorldState::addCargoPairs()
{
    CGame& game = GetGame();
    for (int c = 0; c < game.GetCityArray().GetCount(); ++c)
    {
        const CCity* city = game.GetCity(c);
        if (!city) continue;
        for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
            for (int i = 0; i < city->GetCargoGeneratorCount(cargoClass); ++i)
            {
                const CCargoGenerator* entry = city->GetCargoGenerator(cargoClass, i);
                // A negative destination means the entry has none. Several entries may name the
                // same destination; AddCityPair then returns the existing pair.
                if (entry && entry->GetDestination() >= 0) AddCityPair(c, entry->GetDestination());
            }
    }
}

// Creates one state per route of each transcontinental award and one per fill award. The states
// keep the award's index in the scenario, which FindTransconState and FindTrackFillState later
// match.
void CWorldState::buildAwardStates()
{
    CScenario* scenario = GetGame().GetScenario();
    if (!scenario) return;
    for (int i = 0; i < scenario->GetAwardCount(); ++i)
    {
        CAward* award = scenario->GetAwardAt(i);
        if (!award) continue;
        switch (award->GetKind())
        {
        case AWARD_TRANSCON:
        {
            const auto* transcon = dynamic_cast<const CTransconBonus*>(award);
            // An award of this kind that is not a CTransconBonus counts as having no routes and
            // gets no state.
            const int routes = transcon ? transcon->GetRouteCount() : 0;
            for (int route = 0; route < routes; ++route)
                m_TransconStates.append(new CTransconState(i, route));
            break;
        }
        case AWARD_FILL:
            m_TrackFillStates.append(new CTrackFillState(i, *this));
            break;
        case AWARD_CARGO_MILES_CARRIED:
        case AWARD_PASSENGER_MILES_CARRIED:
        case AWARD_FREIGHT_MILES_CARRIED:
        case AWARD_CARGO_UNITS_DELIVERED:
        case AWARD_PASSENGER_UNITS_DELIVERED:
        case AWARD_FREIGHT_UNITS_DELIVERED:
            // Won by carrying, not by track: nothing for the opponents to race for here.
            break;
        default:
            if (theLogger) theLogger->log(LOG_ERROR, "Unknown track build bonus type in CWorldState");
            break;
        }
    }
}

CTransconState* CWorldState::FindTransconState(int award, int route) const
{
    for (LinkedListNode* node = m_TransconStates.getHead(); node; node = node->next)
    {
        auto* state = static_cast<CTransconState*>(node->object);
        if (state && state->m_iAward == award && state->m_iRoute == route) return state;
    }
    return nullptr;
}

CTrackFillState* CWorldState::FindTrackFillState(int award) const
{
    for (LinkedListNode* node = m_TrackFillStates.getHead(); node; node = node->next)
    {
        auto* state = static_cast<CTrackFillState*>(node->object);
        if (state && state->m_iAward == award) return state;
    }
    return nullptr;
}

CCityPair* CWorldState::FindCityPair(int cityA, int cityB) const
{
    // A temporary pair serves only as the search key; the tree compares it with the stored pairs.
    const CCityPair key(cityA, cityB);
    return static_cast<CCityPair*>(m_PairIndex.find(&key));
}

// Returns the one pair object for the two cities, creating it if needed. The object stays with the
// world state, which deletes it in Clear, so callers must not delete it or keep it beyond that.
CCityPair* CWorldState::AddCityPair(int cityA, int cityB)
{
    if (CCityPair* known = FindCityPair(cityA, cityB))
    {
        // A known pair is not filed again; only its last evaluation goes back to 0.
        known->m_iLastEvaluation = 0;
        return known;
    }
    auto* pair = new CCityPair(cityA, cityB);
    m_PairIndex.add(pair);
    m_CityPairs.append(pair);
    CGame& game = GetGame();
    const CCity* a = game.GetCity(cityA);
    const CCity* b = game.GetCity(cityB);
    CRegionState* regionA = a ? GetRegion(a->GetRegion()) : nullptr;
    CRegionState* regionB = b ? GetRegion(b->GetRegion()) : nullptr;
    // A city without a record or region simply leaves the pair out of that cargo list. Adding may
    // break the list's order, which the region's next doit checks and restores.
    if (regionA) regionA->m_Cargo.add(pair);
    // A pair inside one region is listed once; without the second test it would appear there
    // twice.
    if (regionB && regionB != regionA) regionB->m_Cargo.add(pair);
    return pair;
}
