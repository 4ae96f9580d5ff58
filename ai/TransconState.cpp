// The transcon state: per company the days to complete one route of a transcontinental award,
// found by a search over the route's cities that follows existing track (own, probed, or other
// companies' where the award allows) and new legs between neighbouring cities; the ranking; and
// the probes of shortline segments, one per step, so that one AI pass never runs more than one set
// of route searches per state.
#include "ai/TransconState.h"

#include "ai/WorldState.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/TimeSource.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Steps of the cycle are this many game ticks apart.
constexpr int kStepTicks = 30;
// Shortline probes in one pass before the base days are evaluated again.
constexpr int kProbesPerPass = 10;
// The rank key of a company without a route.
constexpr int32_t kNoRouteKey = 999999999;
// The length whose build days a leg over a vanished segment costs.
constexpr int32_t kVanishedSegmentLength = 500;
// The city flag that lets track cross a border.
constexpr uint32_t kBorderCrossingFlag = 1u << 15;
// Destination cities averaged into the target point when there are many.
constexpr int kTargetCities = 4;

int32_t now()
{
    return (int32_t)GetTimeSource().GetGameTime();
}

// Indexes outside the array are ignored. The bits lie in 32-bit words: index 37 is bit 5 of word
// 1.
void setBit(BitArray& bits, int index)
{
    if (index < 0 || index >= bits.getBitCount()) return;
    bits.getWords()[index / 32] |= 1u << (index % 32);
}

const char* cityName(int cityId)
{
    const CCity* city = cityId < 0 ? nullptr : GetGame().GetCity(cityId);
    return city ? city->GetName().c_str() : "<none>";
}

std::string segmentName(const CTrackSegment* segment)
{
    if (!segment) return "no segment";
    return std::string(cityName(segment->GetEndCity(0))) + " to " + cityName(segment->GetEndCity(1));
}

// Returns null for an id outside the player table, so callers can pass ids unchecked and test just
// the result.
CPlayer* company(int player)
{
    if (player < 0 || player >= kPlayerSlotCount) return nullptr;
    return GetGame().GetPlayerArray().GetPlayer(player);
}

std::string companyName(int player)
{
    const CPlayer* p = company(player);
    return p ? p->GetNameText(1) : std::string("<none>");
}

void logAt(int category, const char* format, auto... values)
{
    if (theLogger) theLogger->logCategory(category, LOG_INFO, format, values...);
}

// The company's headquarters or track at the city, as the world state counts it.
bool isPresent(int player, int cityId)
{
    // The range check comes first because the id is used both as an index into the presence table
    // and as a shift count for the headquarters mask.
    if (player < 0 || player >= kMaxPlayers) return false;
    const CCityState* state = GetWorldState().GetCityState(cityId);
    return state && (state->m_aiPresence[player] != 0 || (state->m_iHQMask & (1u << player)) != 0);
}

// Accepts a null segment and a negative city and answers false for both, which lets the search
// pass the probe segment along without asking whether there is one.
bool isEndOf(const CTrackSegment* segment, int cityId)
{
    return segment && cityId >= 0 && segment->IsEndCity(cityId);
}

} // namespace

// ---- legs and records ----

void CTransconLeg::dump()
{
    if (theLogger)
        theLogger->log(LOG_INFO, "TransconBuild: %s to %s (seg=%d)", cityName(m_iFromCity),
                       cityName(m_iToCity), m_iSegment);
}

// Days of -1 mean that the company has no route. The leg lists are created owning and are kept for
// the record's whole life: ClearPlayer() empties them but does not replace them, so a list pointer
// from GetLegs() outlasts a new evaluation while the legs in it do not.
CTransconRecord::CTransconRecord(int32_t segment) : m_iSegment(segment)
{
    for (int p = 0; p < kPlayerSlotCount; ++p)
    {
        m_aiRouteDays[p] = -1;
        m_aiTotalDays[p] = -1;
        m_aiLevel[p] = 0;
        m_apLegs[p] = new LinkedList(true);
    }
}

CTransconRecord::~CTransconRecord()
{
    for (LinkedList* legs : m_apLegs)
        delete legs;
}

// Mode 1 orders records by segment id; in other modes two records count as equal. Since the id is
// all that is compared, a temporary record carrying nothing else can serve as a lookup key.
int CTransconRecord::compare(const LibObject* other, int mode) const
{
    if (mode != 1) return 0;
    const int32_t theirs = static_cast<const CTransconRecord*>(other)->m_iSegment;
    return m_iSegment < theirs ? -1 : m_iSegment > theirs ? 1 : 0;
}

void CTransconRecord::ClearPlayer(int player)
{
    if (player < 0 || player >= kPlayerSlotCount) return;
    m_aiRouteDays[player] = -1;
    m_aiTotalDays[player] = -1;
    m_aiLevel[player] = 0;
    m_apLegs[player]->deleteAll();
}

LinkedList* CTransconRecord::GetLegs(int player)
{
    return player >= 0 && player < kPlayerSlotCount ? m_apLegs[player] : nullptr;
}

const LinkedList* CTransconRecord::GetLegs(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_apLegs[player] : nullptr;
}

// ---- the search nodes ----

CTransconNode::CTransconNode(CTransconNode* parentNode, int16_t city, int16_t fromCity, int32_t segment,
                             uint8_t entry)
    : AStarNode(parentNode), m_iCity(city), m_iFromCity(fromCity), m_iSegment(segment), m_bEntry(entry)
{
}

// The name contains the costs, so it has to be built again whenever c, h or f changes; makeNode()
// and copyCosts() both call this last.
void CTransconNode::UpdateName()
{
    char name[256];
    std::snprintf(name, sizeof name, "%s to %s (%d) (c=%d, h=%d, f=%d)",
                  m_iFromCity == (int16_t)kTransconNone ? "<none>" : cityName(m_iFromCity), cityName(m_iCity),
                  m_iSegment, c, h, f);
    setName(name);
}

void CTransconNode::dump()
{
    AStarNode::dump();
    if (theLogger)
        theLogger->log(LOG_INFO, "\t\tCostToLastPresence=%d, CostSinceLastPresence=%d", m_iCostToLastPresence,
                       m_iCostSinceLastPresence);
}

// In mode 1 two nodes are equal when they stand for the same city, whatever path led there. Other
// modes leave the order to the base class, with mode 0.
int CTransconNode::compare(const LibObject* other, int mode) const
{
    if (mode != 1) return AStarNode::compare(other, 0);
    const int16_t theirs = static_cast<const CTransconNode*>(other)->m_iCity;
    return m_iCity < theirs ? -1 : m_iCity > theirs ? 1 : 0;
}

void CTransconNode::copyCosts(const AStarNode& other)
{
    AStarNode::copyCosts(other);
    if (const auto* node = dynamic_cast<const CTransconNode*>(&other))
    {
        // The two presence costs must move together with c. makeNode() derives a child's cost from
        // them when a gap closes, and values left from the old parent would price that child for a
        // path no longer taken.
        m_iCostToLastPresence = node->m_iCostToLastPresence;
        m_iCostSinceLastPresence = node->m_iCostSinceLastPresence;
        // The leg from the new parent comes with it, or the route would name the old leg's
        // segment between the wrong cities.
        m_iFromCity = node->m_iFromCity;
        m_iSegment = node->m_iSegment;
        m_bEntry = node->m_bEntry;
    }
    UpdateName();
}

// Walks from this node up to the start, this node's own city included. expand() asks it before
// each new child, which keeps a route from passing through a city twice.
bool CTransconNode::IsOnPath(int city) const
{
    for (const CTransconNode* n = this; n; n = n->Parent())
        if (n->m_iCity == city) return true;
    return false;
}

// The target bits are set just for the duration of a search. Without them no node is a goal.
bool CTransconNode::isGoal(AStarSearch& search)
{
    const CTransconState* state = static_cast<CTransconSearch&>(search).m_pState;
    return state && state->m_pTargetBits && state->m_pTargetBits->IsSet(m_iCity);
}

namespace
{

// A node with its costs toward the state's target point.
CTransconNode* makeNode(const CTransconState& state, CTransconNode* parent, int16_t city, int16_t from,
                        int32_t segmentId, uint8_t entry)
{
    auto* node = new CTransconNode(parent, city, from, segmentId, entry);
    const CCity* c = GetGame().GetCity(city);
    const double distance =
        c ? GetPointDistance(c->GetTileX(0), c->GetTileY(0), state.m_iTargetX, state.m_iTargetY) : 0.0;
    // The estimate is the build time of a straight line from the city to the target point set by
    // targetPoint(). A city that cannot be found gets distance 0.
    node->h = CGameInterface::GetBuildDaysForLength((int32_t)distance);
    const int player = state.m_iSearchPlayer;
    if (!parent)
    {
        node->c = 0;
    }
    else if (segmentId != -1)
    {
        const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(segmentId);
        if (segment)
        {
            // Finished track costs nothing and unfinished track its remaining time. Another
            // company's segment costs one day more, so own track wins a tie: from a parent at 40,
            // a segment with 12 days left gives 52 if it is the company's own and 53 if not.
            node->c = parent->c + (segment->IsComplete() ? 0 : segment->GetTimeToComplete());
            if (segment->GetOwner() != player && segmentId != state.m_iProbeSegment) node->c += 1;
        }
        else
        {
            node->c = parent->c + CGameInterface::GetBuildDaysForLength(kVanishedSegmentLength);
        }
        // Using existing track ends any gap of new legs: a later gap is counted from this city,
        // and the cost so far is no longer halved.
        node->m_iCostSinceLastPresence = 0;
        node->m_iCostToLastPresence = node->c;
    }
    else
    {
        const int32_t d = GetWorldState().GetBuildDays(parent->m_iCity, city);
        const CTrackSegment* probe = GetGame().GetTrackSegmentArray().GetSegment(state.m_iProbeSegment);
        if (isPresent(player, city) || (c && c->IsConnectedForPlayer(player)) || isEndOf(probe, city))
        {
            // Both ends of a gap between two of the company's cities are built at once.
            node->c = parent->m_iCostSinceLastPresence / 2 + d / 2 + parent->m_iCostToLastPresence;
            node->m_iCostSinceLastPresence = 0;
            node->m_iCostToLastPresence = node->c;
        }
        else
        {
            // The gap is still open, so the leg is charged in full for now. The sum since the last
            // presence is kept apart so that it can be halved if the gap closes further on.
            node->c = parent->c + d;
            node->m_iCostSinceLastPresence = parent->m_iCostSinceLastPresence + d;
            node->m_iCostToLastPresence = parent->m_iCostToLastPresence;
        }
    }
    node->f = node->c + node->h;
    node->UpdateName();
    return node;
}

} // namespace

// Children come from two sources: first the track already at the city, then new legs to its
// neighbour slots. The first loop marks in covered the slots that need no new leg, so the order of
// the two loops matters.
void CTransconNode::expand(AStarSearch& search)
{
    CTransconState* state = static_cast<CTransconSearch&>(search).m_pState;
    if (!state) return;
    CGame& game = GetGame();
    CWorldState& world = GetWorldState();
    CCity* city = game.GetCity(m_iCity);
    CCityState* record = world.GetCityState(m_iCity);
    if (!city || !record) return;
    const int player = state->m_iSearchPlayer;
    const CTrackSegment* probe = game.GetTrackSegmentArray().GetSegment(state->m_iProbeSegment);
    bool covered[kCityNeighbourCount] = {};

    for (CTrackSegment* segment = city->GetFirstSegment(); segment; segment = segment->GetNextAtCity(m_iCity))
    {
        const int32_t id = segment->GetId();
        const int owner = segment->GetOwner();
        const bool mine = owner == player || id == state->m_iProbeSegment;
        // Other companies' track is passed over when the award must be won by one company alone,
        // when no segment set is given, or when the segment is in that set. search() receives the
        // set of the side it starts from, so finished track hanging together with that side is not
        // borrowed.
        if (!mine &&
            (state->m_bOnePlayer || !state->m_pSearchSegments || state->m_pSearchSegments->IsSet(id)))
            continue;
        const int other = segment->GetOtherEnd(m_iCity);
        const CCity* otherCity = game.GetCity(other);
        CCityState* otherRecord = world.GetCityState(other);
        // A segment to a city without its records, or to a city that is no neighbour, offers
        // nothing; the other segments at the city still do.
        if (!otherCity || !otherRecord) continue;
        const int slot = record->FindNeighbourSlot(otherRecord);
        if (slot < 0) continue;
        // m_Work holds the segments the award has already used. They cannot carry a route again.
        // The company's own one still blocks its slot for a new leg beside it, while another
        // company's leaves the slot open.
        if (state->m_Work.IsSet(id))
        {
            if (mine) covered[slot] = true;
            continue;
        }
        const bool ownerMayCompete = owner >= 0 && owner < kPlayerSlotCount && state->IsEligible(owner);
        // The company's own track and the probe may be followed at any stage of building; another
        // owner's must be substantially built. In both cases the owner must be eligible for the
        // award.
        if (state->IsRouteCity(other) && !IsOnPath(other) && ownerMayCompete &&
            (mine || segment->IsSubstantiallyBuilt()))
        {
            covered[slot] = true;
            search.testNode(makeNode(*state, this, (int16_t)other, m_iCity, id, 0));
        }
    }

    // The probed segment counts as the company's own: from its far end new legs go on, as from
    // any city where the company is present.
    const bool reachedByNewLeg = parent && m_iSegment == -1;
    if (!isPresent(player, m_iCity) && !isEndOf(probe, m_iCity) && !reachedByNewLeg) return;
    const CPlayer* p = company(player);
    if (!p) return;
    for (int k = 0; k < kCityNeighbourCount; ++k)
    {
        const CityNeighbourSlot& slot = record->m_aSlots[k];
        if (covered[k] || !slot.m_pNeighbour) continue;
        const int next = slot.m_pNeighbour->m_iCityId;
        const CCity* nextCity = game.GetCity(next);
        if (!nextCity || !state->IsRouteCity(next) || IsOnPath(next)) continue;
        // A city in a country closed to the company stays possible if it carries the border
        // crossing flag. The flag of the far city decides, not that of the city being expanded.
        if (!p->HasCountryAccess(nextCity->GetCountry()) && !(nextCity->GetFlags() & kBorderCrossingFlag))
            continue;
        const bool probeEnd = isEndOf(probe, next);
        if (!nextCity->PlayerCanBuildToHere(player) && !probeEnd)
        {
            // An access card could open the city; the leg needs two more connections here.
            if (city->CountSegments() <= city->GetTrackCapacity() - 2)
                search.testNode(makeNode(*state, this, (int16_t)next, m_iCity, -1, 1));
            continue;
        }
        // A slot without a city in between is offered directly. Otherwise the city in between
        // normally takes its place as the next step, and the test below finds the exception.
        bool offer = !slot.m_pVia;
        if (!offer)
        {
            // A city on the way is the better first step unless it is full and nothing of the
            // company's is there.
            const int via = slot.m_pVia->m_iCityId;
            offer = slot.m_pVia->m_iFreeRoom <= 0 && !isPresent(player, via) && !isEndOf(probe, via);
        }
        if (offer) search.testNode(makeNode(*state, this, (int16_t)next, m_iCity, -1, 0));
    }
}

// ---- the state ----

CTransconState::CTransconState(int32_t award, int32_t route) : m_iAward(award), m_iRoute(route)
{
    for (uint16_t& id : m_aiRanking)
        id = kTransconNone;
    CTransconBonus* bonus = GetAward();
    const CTransconRoute* destination = bonus ? bonus->GetRoute(route) : nullptr;
    char name[256];
    std::snprintf(name, sizeof name, "%s (%d)", bonus ? bonus->GetName().c_str() : "<none>", route);
    setName(name);
    if (!destination)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CTransconState: the scenario holds no transcon route %d of award %d",
                           route, award);
        return;
    }
    m_bOnePlayer = bonus->IsOnePlayer() ? 1 : 0;
    bonus->GetRouteCitySets(route, m_SourceSet, m_MiddleSet, m_AwardSet);
    CGame& game = GetGame();
    const int cities = game.GetCityArray().GetCount();
    m_SourceBits.setSize(cities);
    m_AwardBits.setSize(cities);
    m_MiddleBits.setSize(cities);
    // The sets may overlap, but each city gets at most one bit, tried in the order source, award,
    // middle. A city in both the source and the middle set thus counts as a source.
    for (int id = 0; id < cities; ++id)
    {
        const CCity* city = game.GetCity(id);
        if (!city) continue;
        if (m_SourceSet.Contains(city))
            setBit(m_SourceBits, id);
        else if (m_AwardSet.Contains(city))
            setBit(m_AwardBits, id);
        else if (m_MiddleSet.Contains(city))
            setBit(m_MiddleBits, id);
    }
    // Eligibility is read once here and kept. The searches ask this table, not the award.
    for (int p = 0; p < kPlayerSlotCount; ++p)
        m_abEligible[p] = bonus->CanPlayerCompete(p) ? 1 : 0;
}

CTransconState::~CTransconState()
{
    // The index and m_ProbeList hold the same record pointers. The index just lets go of them here
    // and deletes none, so that no record is deleted through both.
    m_ProbeIndex.removeAll();
}

// Looks the award up by index on every call instead of keeping a pointer. The kind is checked
// before the static_cast, which would not notice a wrong type itself.
CTransconBonus* CTransconState::GetAward() const
{
    CScenario* scenario = GetGame().GetScenario();
    if (!scenario || m_iAward < 0 || m_iAward >= scenario->GetAwardCount()) return nullptr;
    CAward* award = scenario->GetAwardAt(m_iAward);
    if (!award || award->GetKind() != AWARD_TRANSCON) return nullptr;
    return static_cast<CTransconBonus*>(award);
}

void CTransconState::doit()
{
    if (m_bDone) return;
    Script::doit();
}

const char* CTransconState::stateName(int someState)
{
    switch (someState)
    {
    case TSP_INIT:
        return "TSP_INIT";
    case TSP_BASE_DAYS:
        return "TSP_BASE_DAYS";
    case TSP_SHORTLINE:
        return "TSP_SHORTLINE";
    default:
        return "<unknown>";
    }
}

// Drives the cycle: base days first, then shortline steps 30 ticks apart, then base days again.
// The state is stored before the switch because a branch may change it again at once, as TSP_INIT
// does.
void CTransconState::enterState(int newState)
{
    state = newState;
    switch (newState)
    {
    case TSP_INIT:
        m_iProbeCursor = 0;
        m_iProbesDone = 0;
        gotoState(TSP_BASE_DAYS);
        break;
    case TSP_BASE_DAYS:
        m_pCurrent = &m_Base;
        EvaluateRecord(&m_Base);
        m_tEvaluated = now();
        // EvaluateRecord() may find the route closed or already joined and set m_bDone. The
        // ranking then stays as it was, and doit() no longer runs the script, so the change
        // scheduled below does not come about.
        if (!m_bDone) Rank();
        gotoStateAfterTicks(kStepTicks, TSP_SHORTLINE);
        break;
    case TSP_SHORTLINE:
        ShortlineStep();
        break;
    default:
        break;
    }
}

// Evaluates at once, outside the timed cycle, into a record of its own. The base days, the ranking
// and the shortline cursor are not touched; GetProbeDays() reads the result until the next call
// replaces it.
void CTransconState::ProbeAuction(int32_t segmentId)
{
    if (m_bDone) return;
    m_Probe.m_iSegment = segmentId;
    m_pCurrent = &m_Probe;
    EvaluateRecord(&m_Probe);
}

// Companies without a route are ranked too, behind the others, but do not count as competitors.
// Days of 120, -1 and 90 for companies 0, 1 and 2 give the order 2, 0, 1 and two competitors. The
// stable sort leaves ties in order of company id.
void CTransconState::Rank()
{
    std::vector<std::pair<int32_t, int>> entries;
    const int shortline = GetGame().m_iShortlinePlayer;
    m_iCompetitors = 0;
    for (int p = 0; p < kPlayerSlotCount; ++p)
    {
        if (p == shortline || !company(p)) continue;
        const int32_t days = m_Base.m_aiRouteDays[p];
        if (days != -1) ++m_iCompetitors;
        entries.push_back({days == -1 ? kNoRouteKey : days, p});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int place = 0; place < kMaxPlayers; ++place)
        m_aiRanking[place] =
            place < (int)entries.size() ? (uint16_t)entries[(size_t)place].second : kTransconNone;
}

// Looks from the cursor for the next segment that is on offer and touches a route city, evaluates
// that one and stops. Segments passed on the way that no longer qualify lose their records, so the
// probe list shrinks as offers disappear.
void CTransconState::ShortlineStep()
{
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    const int count = segments.GetCount();
    bool probed = false;
    int index = std::max(m_iProbeCursor, 0);
    for (; index < count && !probed; ++index)
    {
        CTrackSegment* segment = segments.GetSegment(index);
        const bool relevant = segment && segment->CanOfferToBuy(kAnyBuyer) &&
                              (IsRouteCity(segment->GetEndCity(0)) || IsRouteCity(segment->GetEndCity(1)));
        // This record exists just to carry the segment id into the lookup.
        CTransconRecord key(index);
        auto* record = static_cast<CTransconRecord*>(m_ProbeIndex.find(&key));
        if (!relevant)
        {
            if (record)
            {
                // The record has to leave both containers before it is deleted, or one of them
                // would keep a dangling pointer.
                m_ProbeIndex.remove(record);
                m_ProbeList.remove(record);
                delete record;
            }
            continue;
        }
        if (!record)
        {
            record = new CTransconRecord(index);
            m_ProbeIndex.add(record);
            m_ProbeList.append(record);
        }
        m_pCurrent = record;
        EvaluateRecord(record);
        m_iProbeCursor = index + 1;
        ++m_iProbesDone;
        probed = true;
    }
    // The scan reached the end without a probe, so the next round starts at the first segment
    // again.
    if (!probed) m_iProbeCursor = 0;
    // A round ends with its tenth probe or with a scan that finds nothing. With 13 suitable
    // segments the first round probes ten, the base days follow, and the second round takes the
    // remaining three from the kept cursor; its next scan finds nothing, resets the cursor and
    // returns to the base days.
    if (m_iProbesDone < kProbesPerPass && (probed || m_iProbeCursor != 0))
    {
        gotoStateAfterTicks(kStepTicks, TSP_SHORTLINE);
    }
    else
    {
        m_iProbesDone = 0;
        gotoStateAfterTicks(kStepTicks, TSP_BASE_DAYS);
    }
}

// Sorts finished track into connected groups of one owner each and notes which groups touch a
// source city and which an award city. EvaluateRecord() must call it before searching, because
// expand() reads m_Work and the two sides.
void CTransconState::MarkSegmentSets()
{
    CTransconBonus* award = GetAward();
    if (!award) return;
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    const int count = segments.GetCount();
    m_Work.copyFrom(award->GetUsedSegments());
    BitArray visited;
    // Segments the award has used start out as visited, so they neither begin a group nor connect
    // one.
    visited.copyFrom(m_Work);
    visited.resize(count);
    m_SourceSide.setSize(count);
    m_AwardSide.setSize(count);

    std::deque<CTrackSegment*> queue;
    std::vector<int32_t> component;
    for (int index = 0; index < count; ++index)
    {
        if (visited.IsSet(index)) continue;
        CTrackSegment* first = segments.GetSegment(index);
        if (!first)
        {
            setBit(visited, index);
            continue;
        }
        queue.assign(1, first);
        component.clear();
        bool touchesSource = false;
        bool touchesAward = false;
        while (!queue.empty())
        {
            CTrackSegment* segment = queue.front();
            queue.pop_front();
            // A segment queued twice is walked once.
            if (visited.IsSet(segment->GetId())) continue;
            // Marked before the tests below, so a segment that fails them is not looked at again
            // from another neighbour. The tests depend on the segment alone, not on the group that
            // reached it.
            setBit(visited, segment->GetId());
            const int a = segment->GetEndCity(0);
            const int b = segment->GetEndCity(1);
            // A group holds live, complete segments between two route cities, at least one of them
            // a middle city. Others are dropped here and the walk does not continue through them.
            if (!segment->IsLive() || !IsRouteCity(a) || !IsRouteCity(b) ||
                (!IsMiddleCity(a) && !IsMiddleCity(b)) || !segment->IsComplete())
                continue;
            component.push_back(segment->GetId());
            touchesSource = touchesSource || IsSourceCity(a) || IsSourceCity(b);
            touchesAward = touchesAward || IsAwardCity(a) || IsAwardCity(b);
            for (const int end : {a, b})
            {
                const CCity* city = GetGame().GetCity(end);
                if (!city) continue;
                for (CTrackSegment* next = city->GetFirstSegment(); next; next = next->GetNextAtCity(end))
                    if (next->GetOwner() == segment->GetOwner() && !visited.IsSet(next->GetId()))
                        queue.push_back(next);
            }
        }
        // One owner's finished track already links a source city with an award city, so the state
        // has nothing left to forecast.
        if (touchesSource && touchesAward)
        {
            m_bDone = true;
            return;
        }
        // A group touching neither kind of city goes into no set, and expand() may still use it
        // for other companies.
        BitArray* side = touchesSource ? &m_SourceSide : touchesAward ? &m_AwardSide : nullptr;
        if (side)
            for (const int32_t id : component)
                setBit(*side, id);
    }
}

// Sets the point that the estimates in makeNode() aim at: the average position of the destination
// cities. It becomes (-1, -1) when there are no destinations or one of them cannot be found.
void CTransconState::targetPoint(int player, const BitArray& destinations, const int16_t* present,
                                 int presentCount)
{
    (void)player;
    CGame& game = GetGame();
    struct Destination
    {
        const CCity* city;
        int64_t distance;
    };
    std::vector<Destination> list;
    for (int id = 0; id < destinations.getBitCount(); ++id)
    {
        if (!destinations.IsSet(id)) continue;
        const CCity* city = game.GetCity(id);
        if (!city)
        {
            m_iTargetX = -1;
            m_iTargetY = -1;
            return;
        }
        list.push_back({city, 0});
    }
    if (list.empty())
    {
        m_iTargetX = -1;
        m_iTargetY = -1;
        return;
    }
    // Up to four destinations are all averaged. From five on, just the four nearest to a city of
    // the company count, so that far destinations do not pull the point away from the likely end
    // of the route.
    if ((int)list.size() >= 5)
    {
        for (Destination& d : list)
        {
            int64_t nearest = INT64_MAX;
            for (int i = 0; i < presentCount; ++i)
            {
                const CCity* c = game.GetCity(present[i]);
                if (!c) continue;
                const int64_t dx = c->GetTileX(0) - d.city->GetTileX(0);
                const int64_t dy = c->GetTileY(0) - d.city->GetTileY(0);
                // Squared distances order the cities just as true distances would, without a root.
                // The 64-bit type keeps the squares from overflowing. If no present city is found,
                // the distance stays at the maximum and the id order decides.
                nearest = std::min(nearest, dx * dx + dy * dy);
            }
            d.distance = nearest;
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const Destination& a, const Destination& b) { return a.distance < b.distance; });
        list.resize(kTargetCities);
    }
    int64_t x = 0, y = 0;
    for (const Destination& d : list)
    {
        x += d.city->GetTileX(0);
        y += d.city->GetTileY(0);
    }
    m_iTargetX = (int32_t)(x / (int64_t)list.size());
    m_iTargetY = (int32_t)(y / (int64_t)list.size());
}

namespace
{

// The bounty the city offers a company of the country: worked out once per city and country, as
// the game's own figure is, but kept in the opponents' view of the world.
int32_t bountyEstimate(const CCity& city, uint16_t country)
{
    if (!city.HasBounty(country)) return 0;
    CCityState* state = GetWorldState().GetCityState(city.GetId());
    // Without a city record there is nowhere to keep the figure, so it is worked out on each call.
    if (!state) return city.EstimateBounty(country);
    const auto known = state->m_bountyEstimates.find(country);
    if (known != state->m_bountyEstimates.end()) return known->second;
    const int32_t bounty = city.EstimateBounty(country);
    // As with the game's figure, a city no track reaches yet is asked again next time.
    if (bounty != -1) state->m_bountyEstimates[country] = bounty;
    return bounty;
}

} // namespace

// Finds one route from the company's cities in one set to any city of another and adds its days
// and legs to the record. The caller must have set the company's days to 0 beforehand, because the
// result is added to them. Returns false when the company is ineligible, no route is found, or the
// route uses nothing of its own.
bool CTransconState::search(int player, const int16_t* starts, int startCount, const BitArray& from,
                            const BitArray& to, const BitArray& segments, CTransconRecord& record)
{
    CGame& game = GetGame();
    const CTrackSegment* probe = game.GetTrackSegmentArray().GetSegment(m_iProbeSegment);
    targetPoint(player, to, starts, startCount);
    // expand() and isGoal() read these members, so they must be set before findGoal(). They point
    // to arrays the caller lends and are cleared once the search is over.
    m_pTargetBits = &to;
    m_pSearchSegments = &segments;
    m_iSearchPlayer = player;
    logAt(LOGCAT_TransconState, "Searching for transcon %s for player %s with %s", getName(),
          companyName(player).c_str(), segmentName(probe).c_str());
    const std::string name = companyName(player);
    if (!IsEligible(player))
    {
        logAt(LOGCAT_TransconState, "%s is ineligible for transcon", name.c_str());
        return false;
    }

    CTransconSearch finder(this);
    // The starts are all of the company's route cities, of which just those in the starting set
    // open the search. The rest still helped targetPoint() to choose the nearest destinations.
    for (int i = 0; i < startCount; ++i)
        if (from.IsSet(starts[i]))
            finder.addToOpen(makeNode(*this, nullptr, starts[i], (int16_t)kTransconNone, -1, 0));
    auto* goal = static_cast<CTransconNode*>(finder.findGoal());
    m_pTargetBits = nullptr;
    m_pSearchSegments = nullptr;
    if (!goal)
    {
        logAt(LOGCAT_TransconState, "Did not find transcon route for %s: ", name.c_str());
        return false;
    }
    logAt(LOGCAT_TransconState, "Found transcon route for %s: (%d days)", name.c_str(), goal->c);
    // Added, not assigned, because a company with middle cities alone needs two searches: 60 days
    // to the award side and 45 to the source side make 105.
    record.m_aiRouteDays[player] += goal->c;

    LinkedList* legs = record.GetLegs(player);
    const CPlayer* p = company(player);
    const uint16_t country = p ? p->GetHQCountry() : (uint16_t)0xFFFF;
    bool ours = false;
    // The walk goes from the goal back to the start, so the legs are stored last one first, though
    // each runs from parent to child. The start node has no parent and gives no leg.
    for (CTransconNode* node = goal; node && node->Parent(); node = node->Parent())
    {
        const int16_t fromCity = node->Parent()->m_iCity;
        CCity* toCity = game.GetCity(node->m_iCity);
        const int32_t bounty = toCity ? bountyEstimate(*toCity, country) : 0;
        legs->append(new CTransconLeg(fromCity, node->m_iCity, node->m_iSegment, node->m_bEntry, bounty));
        if (node->m_iSegment == -1)
        {
            ours = true;
            logAt(LOGCAT_TransconState, "\t%s to %s", cityName(fromCity), cityName(node->m_iCity));
            continue;
        }
        const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(node->m_iSegment);
        if (!segment)
        {
            logAt(LOGCAT_TransconState, "\t%s to %s (Segment deleted!)", cityName(fromCity),
                  cityName(node->m_iCity));
            continue;
        }
        // One new leg, one own segment or the probe is enough to make the route the company's.
        if (segment->GetOwner() == player || node->m_iSegment == m_iProbeSegment) ours = true;
        const std::string text = segmentName(segment);
        if (segment->IsComplete())
            logAt(LOGCAT_TransconState, "\t%s (%d)(Complete)", text.c_str(), node->m_iSegment);
        else
            logAt(LOGCAT_TransconState, "\t%s (%d)(%d%% complete)", text.c_str(), node->m_iSegment,
                  segment->GetPercentBuilt());
    }
    if (!ours)
    {
        // Other companies' track alone is no route of this company's.
        legs->deleteAll();
        record.m_aiRouteDays[player] = -1;
        return false;
    }
    return true;
}

// Rebuilds the record for all companies as if each owned the record's segment. The order is fixed:
// note the probe, collect presence, mark the segment sets, then search company by company. A
// closed route sets m_bDone and leaves the record's old values in place.
void CTransconState::EvaluateRecord(CTransconRecord* record)
{
    if (m_bDone || !record) return;
    CTransconBonus* award = GetAward();
    if (!award || !award->IsRouteOpen(-1, m_iRoute))
    {
        m_bDone = true;
        return;
    }
    CGame& game = GetGame();
    m_iProbeSegment = record->m_iSegment;
    const CTrackSegment* probe = game.GetTrackSegmentArray().GetSegment(m_iProbeSegment);

    // Per company its route cities, and whether they hold a source, an award or a middle city.
    struct Presence
    {
        std::vector<int16_t> cities;
        bool source = false, award = false, middle = false;
    };
    std::vector<Presence> presence(kPlayerSlotCount);
    const int cityCount = game.GetCityArray().GetCount();
    for (int id = 0; id < cityCount; ++id)
    {
        if (!IsRouteCity(id)) continue;
        for (int p = 0; p < kPlayerSlotCount; ++p)
        {
            // The ends of the probe count as presence for every company, which is how its effect
            // on each of them is measured.
            if (!isPresent(p, id) && !isEndOf(probe, id)) continue;
            Presence& mine = presence[(size_t)p];
            mine.cities.push_back((int16_t)id);
            mine.source = mine.source || IsSourceCity(id);
            mine.award = mine.award || IsAwardCity(id);
            mine.middle = mine.middle || IsMiddleCity(id);
        }
    }

    MarkSegmentSets();
    logAt(LOGCAT_AI, "Searching for transcon status for %s", getName());

    const int shortline = game.m_iShortlinePlayer;
    const int32_t today = now();
    for (int p = 0; p < kPlayerSlotCount; ++p)
    {
        record->ClearPlayer(p);
        const CPlayer* who = company(p);
        // A company skipped here keeps the cleared values, so its days read -1.
        if (p == shortline || !who || !award->IsRouteOpen(p, m_iRoute)) continue;
        record->m_aiRouteDays[p] = 0;
        const Presence& mine = presence[(size_t)p];
        const int16_t* starts = mine.cities.data();
        const int n = (int)mine.cities.size();
        bool found = false;
        // The search starts at an end of the route where the company already has a city,
        // preferring the source. With middle cities alone it has to reach both ends, and the
        // second search runs just if the first succeeds.
        if (mine.source)
            found = search(p, starts, n, m_SourceBits, m_AwardBits, m_SourceSide, *record);
        else if (mine.award)
            found = search(p, starts, n, m_AwardBits, m_SourceBits, m_AwardSide, *record);
        else if (mine.middle)
            found = search(p, starts, n, m_MiddleBits, m_AwardBits, m_SourceSide, *record) &&
                    search(p, starts, n, m_MiddleBits, m_SourceBits, m_AwardSide, *record);
        if (!found)
        {
            // Puts the 0 set before the search back to -1, and removes legs a successful first
            // half may have left.
            record->ClearPlayer(p);
            continue;
        }
        if (who->IsInBankruptcy())
        {
            const int32_t allowed = who->GetBankruptcyAllowedDate();
            // A sixth of the time until the allowed date is added: 120 ahead gives 20 more days.
            // As this goes into the route days, it affects the ranking too.
            if (allowed > today) record->m_aiRouteDays[p] += (allowed - today) / 6;
        }
        int32_t remaining = 0;
        int32_t level = 0;
        const LinkedList* legs = record->GetLegs(p);
        for (LinkedListNode* n2 = legs->getHead(); n2; n2 = n2->next)
        {
            const auto* leg = static_cast<const CTransconLeg*>(n2->object);
            const CTrackSegment* segment =
                leg->m_iSegment == -1 ? nullptr : game.GetTrackSegmentArray().GetSegment(leg->m_iSegment);
            // New legs, vanished segments and finished track have no building time in progress and
            // are passed over.
            if (!segment || segment->IsComplete()) continue;
            remaining += segment->GetTimeToComplete();
            level = std::max(level, segment->GetConstructionRate());
        }
        // Building under way already has its time, so just the rest is scaled. With 100 route
        // days, 30 of them on unfinished segments, 70 are scaled at the highest construction rate
        // found among those segments, or at 0 without one, and the 30 are added back unchanged.
        record->m_aiTotalDays[p] =
            CTrackSegment::ScaleTimeByConstructionRate(record->m_aiRouteDays[p] - remaining, level) +
            remaining;
        record->m_aiLevel[p] = level;
    }
    // search() returns early for an ineligible company without clearing these, so they are reset
    // here once all companies are done.
    m_pTargetBits = nullptr;
    m_pSearchSegments = nullptr;
    m_iSearchPlayer = -1;
}

// ---- queries ----

int32_t CTransconState::GetPlayerDays(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_Base.m_aiRouteDays[player] : -1;
}

int32_t CTransconState::GetTotalDays(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_Base.m_aiTotalDays[player] : -1;
}

int32_t CTransconState::GetLevelReached(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_Base.m_aiLevel[player] : 0;
}

int32_t CTransconState::GetProbeDays(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_Probe.m_aiRouteDays[player] : -1;
}

uint16_t CTransconState::GetRanked(int place) const
{
    return place >= 0 && place < kMaxPlayers ? m_aiRanking[place] : kTransconNone;
}

int CTransconState::GetRankOf(int player) const
{
    // The empty mark is excluded so that a caller passing kTransconNone gets -1 and not the first
    // unused place.
    for (int place = 0; place < kMaxPlayers; ++place)
        if (m_aiRanking[place] != kTransconNone && m_aiRanking[place] == player) return place;
    return -1;
}

// The ranking runs from few days to many with the routeless companies last, so the last hit is the
// slowest company that still has a route. For the order 2, 0, 1 with days 90, 120 and -1 that is
// company 0.
uint16_t CTransconState::GetLastRankedWithDays() const
{
    uint16_t last = kTransconNone;
    for (const uint16_t id : m_aiRanking)
        if (id != kTransconNone && GetPlayerDays(id) != -1) last = id;
    return last;
}

// Appends copies without emptying the list first. The caller owns the new legs, which remain valid
// when the next evaluation deletes the originals.
void CTransconState::GetPlayerLegs(int player, LinkedList& out) const
{
    const LinkedList* legs = m_Base.GetLegs(player);
    if (!legs) return;
    for (LinkedListNode* n = legs->getHead(); n; n = n->next)
    {
        const auto* leg = static_cast<const CTransconLeg*>(n->object);
        out.append(new CTransconLeg(*leg));
    }
}

// Hands out the state's own records, not copies. A later shortline step may delete one, so the
// receiving list must neither own them nor be kept across passes.
void CTransconState::GetProbeRecords(LinkedList& out) const
{
    for (LinkedListNode* n = m_ProbeList.getHead(); n; n = n->next)
        out.append(n->object);
}
