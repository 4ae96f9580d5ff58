// The regional project and its city route search. Everything reads the AI's world state for
// presence, reach, free room and neighbours, and the game's cities for what a company may build.
#include "ai/PJRegionalDominance.h"

#include "ai/AIChat.h"
#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/CityPair.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ScenarioRegion.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Ticks between two weighings of the shortline offers: two months.
constexpr int32_t kOfferCheckTicks = 240;
// The most chance an offer is made with.
constexpr int kMaxOfferChance = 75;
// Destinations are drawn among this many of the most populous candidates.
constexpr int kDestinationChoices = 3;
// City pairs the optimising pass looks at.
constexpr int kOptimizedPairs = 3;
// The city flag that lets track cross a border where the borders are strict.
constexpr uint32_t kBorderCrossingFlag = 1u << 15;

// Influence targets and actions the project names.
constexpr int32_t kTargetCity = 1;
constexpr int32_t kTargetShortline = 6;
constexpr char kActionCreateShortline = 53;
constexpr char kActionControlShortline = 47;
constexpr char kActionAddAccess = 52;
constexpr char kActionCollapseShortline = 49;
constexpr char kActionLimitAccess = 51;

constexpr int kRivalBuiltDegrees = -10;
constexpr int kChatSegmentsOwned = 4;

// Gives an empty text for a negative or unknown city, so log lines, node names and the build
// orders can use the result without a null test.
const char* CityName(int cityId)
{
    const CCity* city = cityId < 0 ? nullptr : GetGame().GetCity(cityId);
    return city ? city->GetName().c_str() : "";
}

// A missing city counts as having no shortline, and so does every city when the game has no
// shortline player, that is when its number is negative.
bool ShortlinePresent(const CCity* city)
{
    const int shortline = GetGame().m_iShortlinePlayer;
    return city && shortline >= 0 && city->HasPlayerPresence(shortline, false, -1);
}

bool HasAccessTo(const CPlayer* company, int country)
{
    return company && company->HasCountryAccess(country);
}

// Callers test this before they build a log line, so the names are fetched only when someone reads
// them, and theLogger is known to exist once it returns true.
bool LogsAt(int category)
{
    return theLogger && theLogger->isEnabled(category, LOG_INFO);
}

} // namespace

// ---- the route nodes ----

CAICityNode::CAICityNode(CAICityNode* parentNode, int16_t city, int32_t segment, CAICitySearch& search)
    : AStarNode(parentNode), m_iCity(city), m_iSegment(segment)
{
    CWorldState& world = GetWorldState();
    PJRegionalDominance* project = search.m_pProject;
    // The estimate is measured against the project's goal city as it stands now, so FindRoute must
    // set m_sGoalCity before it creates the first node.
    const int goal = project ? project->m_sGoalCity : -1;
    h = world.GetRouteLength(city, goal);
    // The cost of a start node is 0; any other adds its leg to the parent's cost, and a negative
    // sum is raised to 0. With a parent at 120, a leg of 80 and 200 left to the goal, c is 200, h
    // is 200 and f is 400. Whether the company already owns the leg makes no difference to the
    // cost.
    c = parentNode ? std::max(0, parentNode->c + world.GetRouteLength(parentNode->m_iCity, city)) : 0;
    f = c + h;
    char name[160];
    std::snprintf(name, sizeof name, "%s (c=%d, h=%d, f=%d)", CityName(city), c, h, f);
    setName(name);
}

// Mode 1 compares by city alone, the higher id first, so two nodes for the same city are equal
// whatever they cost. The other object must then be a CAICityNode, as the cast is unchecked. Any
// other mode goes to the base with mode 0.
int CAICityNode::compare(const LibObject* other, int mode) const
{
    if (mode != 1) return AStarNode::compare(other, 0);
    const int16_t theirs = static_cast<const CAICityNode*>(other)->m_iCity;
    return m_iCity > theirs ? -1 : m_iCity < theirs ? 1 : 0;
}

// MakeBuildMoves reads m_iSegment to tell an owned leg from one to be built. If the costs and
// parent changed while the old segment stayed, a leg could be left out of the route or ordered a
// second time.
void CAICityNode::copyCosts(const AStarNode& other)
{
    AStarNode::copyCosts(other);
    // The segment belongs to the leg from the parent: it must follow the parent.
    if (const auto* node = dynamic_cast<const CAICityNode*>(&other)) m_iSegment = node->m_iSegment;
}

// The goal is read from the project at the moment of the test, not stored in the node, so
// m_sGoalCity must stay unchanged while the search runs.
bool CAICityNode::isGoal(AStarSearch& search)
{
    const PJRegionalDominance* project = static_cast<CAICitySearch&>(search).m_pProject;
    return project && GetGame().GetCity(m_iCity) && m_iCity == project->m_sGoalCity;
}

void CAICityNode::expand(AStarSearch& search)
{
    auto& citySearch = static_cast<CAICitySearch&>(search);
    PJRegionalDominance* project = citySearch.m_pProject;
    CGame& game = GetGame();
    CCityState* state = GetWorldState().GetCityState(m_iCity);
    const CCity* city = game.GetCity(m_iCity);
    CPlayer* company = project ? project->GetCompany() : nullptr;
    // A city in a country closed to the company is a dead end: a route may arrive there but cannot
    // go on. That is enough for a goal across the border, since the goal node need not be
    // expanded.
    if (!state || !city || !company || !HasAccessTo(company, city->GetCountry())) return;
    const int player = company->GetPlayerId();
    const bool strict = game.IsStrictNationalBorders();
    for (const CityNeighbourSlot& slot : state->m_aSlots)
    {
        if (!slot.m_pNeighbour) continue;
        // With cities A, B and C in a row, where B is the via city of the slot, C is tried
        // straight from A only when the company cannot build to B. If it can, B's own slot brings
        // it in and C follows from there.
        if (slot.m_pVia)
        {
            // A neighbour on the way that the company may build into is the better first step.
            const CCity* via = game.GetCity(slot.m_pVia->m_iCityId);
            if (!via || via->PlayerCanBuildToHere(player)) continue;
        }
        const int16_t next = slot.m_pNeighbour->m_iCityId;
        const CCity* neighbour = game.GetCity(next);
        if (!neighbour || !neighbour->PlayerCanBuildToHere(player)) continue;
        // Under strict borders a leg between two countries needs the crossing flag on both cities;
        // one flagged end is not enough. Legs inside one country pass without any flag.
        if (strict && neighbour->GetCountry() != city->GetCountry() &&
            !((city->GetFlags() & kBorderCrossingFlag) && (neighbour->GetFlags() & kBorderCrossingFlag)))
            continue;
        // The company's own track to the neighbour is remembered by its id, and -1 marks a leg
        // that still has to be built. The new node is handed over to the search.
        const CTrackSegment* existing = city->FindSegmentTo(next, player);
        search.testNode(new CAICityNode(this, next, existing ? existing->GetId() : -1, citySearch));
    }
}

// ---- the project ----

PJRegionalDominance::PJRegionalDominance(int32_t region) : m_iRegion(region)
{
    // A negative or unknown region still gives a constructed project, recognisable by its error
    // name. Its methods then find no region and return early, so it makes no moves of its own.
    const CScenarioRegion* scenarioRegion = region < 0 ? nullptr : GetGame().GetScenarioRegion(region);
    if (scenarioRegion)
        setName(("RD: " + scenarioRegion->GetDisplayName()).c_str());
    else
        setName("RD: ERROR!");
}

PJRegionalDominance::~PJRegionalDominance() = default;

CPlayer* PJRegionalDominance::GetCompany() const
{
    return FindCompany(GetPlayerId());
}

CRegionState* PJRegionalDominance::GetRegionState() const
{
    return m_iRegion < 0 ? nullptr : GetWorldState().GetRegion(m_iRegion);
}

// A headquarters counts as presence even where the presence count is 0. The range test comes first
// because the player number is used both as a shift and as an array index.
bool PJRegionalDominance::IsPresent(const CCityState* state) const
{
    const int player = GetPlayerId();
    if (!state || player < 0 || player >= kMaxPlayers) return false;
    return (state->m_iHQMask & (1u << player)) != 0 || state->m_aiPresence[player] != 0;
}

void PJRegionalDominance::doit()
{
    // The comparison is strict: after a weighing at tick 1000 the next one comes at tick 1241 at
    // the earliest.
    if (m_tLastOfferCheck + kOfferCheckTicks < Now()) EvaluateShortlineOffers();
    // The project has two phases. It expands until PickDestination finds no city left to build to,
    // then optimises, and Optimize switches it back once the region has more to reach. The base's
    // work comes last, when the moves of this pass have already been made.
    if (m_bExpansionDone)
        Optimize();
    else
        PickDestination();
    CAIProject::doit();
}

void PJRegionalDominance::EvaluateShortlineOffers()
{
    CRegionState* region = GetRegionState();
    if (!region || !m_pAI) return;
    // The clock restarts before the personality and the company are looked up, so a pass that
    // fails on either waits the full period before it tries again.
    m_tLastOfferCheck = Now();
    CPersonality* personality = m_pAI->m_pPersonality;
    CPlayer* company = GetCompany();
    if (!personality || !company) return;
    CGame& game = GetGame();
    CWorldState& world = GetWorldState();
    const int player = company->GetPlayerId();
    const bool access = HasAccessTo(company, region->m_iCountry);
    CRandomGenerator& draws = game.GetAIRandom();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    for (int32_t id = 0; id < segments.GetCount(); ++id)
    {
        // Only shortline track that the company may bid for is weighed, and a segment with a
        // purchase already under way is passed over, so repeated weighings do not pile up moves
        // for the same one.
        CTrackSegment* segment = segments.GetSegment(id);
        if (!segment || segment->GetOwner() != game.m_iShortlinePlayer || !segment->CanOfferToBuy(player) ||
            m_pAI->HasShortlineBuy(id))
            continue;
        CCityState* ends[2] = {world.GetCityState(segment->GetEndCity(0)),
                               world.GetCityState(segment->GetEndCity(1))};
        if (!ends[0] || !ends[1]) return;
        if (ends[0]->m_pRegion != region && ends[1]->m_pRegion != region) continue;
        // Without access to the country the company cannot build its way in, so both ends count as
        // closed. With access, an end counts only if it lies in this region, the company is absent
        // and no room is free. When no end is closed, the company can build there or is there
        // already, and the shortline is not worth a bid.
        int closed = 2;
        if (access)
        {
            closed = 0;
            for (const CCityState* end : ends)
                if (end->m_pRegion == region && !IsPresent(end) && end->m_iFreeRoom <= 0) ++closed;
            if (closed == 0) continue;
        }
        // The personality's range sets the chance, two closed ends add 10, and the cap comes last:
        // a draw of 70 becomes 80 and is cut to 75.
        int chance = draws.Random(personality->m_iAcquisitionMinChance, personality->m_iAcquisitionMaxChance,
                                  "SL offer chance");
        if (closed > 1) chance += 10;
        chance = std::min(chance, kMaxOfferChance);

        // This offer is only a probe for what is possible; the move receives the chance and the
        // two choices separately. The bribe and threat draws are made only if the offer allows
        // them, because the test on the left is evaluated first.
        CShortlineOffer offer;
        offer.Setup(id, player, 50, false, false);
        const bool bribe =
            offer.CanBribe() && draws.Random(1, 100, nullptr) <= personality->m_iAcquisitionBribeChance;
        const bool threaten =
            offer.CanThreaten() && draws.Random(1, 100, nullptr) <= personality->m_iAcquisitionThreatenChance;
        const int verdict = offer.Validate();
        // An offer the company cannot pay for yet still becomes a move. It adds to the needs of
        // the project, and PeriodicWork looks for such moves when it considers taking control of a
        // shortline.
        if (verdict == OFFER_VALID || verdict == OFFER_CANNOT_AFFORD)
            m_pAI->NewMove<CAIMoveBuyShortline>(this, AI_MOVE_BUY_SHORTLINE, id, (int32_t)chance, bribe,
                                                threaten);
    }
}

// Follows the parents from the goal back to the start and makes a move for each leg without track,
// so the leg nearest the goal comes first. On a route A-B new, B-C owned, C-D new, stopAtTrack
// gives one move, C to D; without it A to B is added and the result is 2. A null goal gives 0.
int PJRegionalDominance::MakeBuildMoves(CAICityNode* goal, bool stopAtTrack)
{
    int made = 0;
    for (CAICityNode* node = goal; node && node->Parent(); node = node->Parent())
    {
        CAICityNode* from = node->Parent();
        if (node->m_iSegment != -1)
        {
            if (stopAtTrack) break;
            continue;
        }
        if (LogsAt(LOGCAT_AIDetail))
        {
            // The expanding walk stops at the network; the optimising one fills every gap.
            if (stopAtTrack)
                theLogger->logCategory("\t%s to %s", CityName(from->m_iCity), CityName(node->m_iCity));
            else
                theLogger->logCategory("\tOptimizing build from %s to %s", CityName(from->m_iCity),
                                       CityName(node->m_iCity));
        }
        if (m_pAI) m_pAI->NewMove<CAIMoveBuildTrack>(this, AI_MOVE_BUILD_TRACK, from->m_iCity, node->m_iCity);
        ++made;
    }
    return made;
}

void PJRegionalDominance::PickDestination()
{
    if (!m_pAI || !m_pAI->CanStartConstruction(this)) return;
    CRegionState* region = GetRegionState();
    CPlayer* company = GetCompany();
    if (!region || !GetGame().GetScenarioRegion(m_iRegion) || !company) return;
    CWorldState& world = GetWorldState();
    const int player = company->GetPlayerId();

    // With no moves left the old destination has been dealt with, whether it was reached or no
    // route to it was found, so a new one may be drawn.
    if (GetMoveCount() == 0) m_sDestination = -1;
    if (m_sDestination != -1)
    {
        const CCityState* destination = world.GetCityState(m_sDestination);
        if (!destination) return;
        // Once the company has arrived or the city has filled up, the remaining moves serve no
        // purpose. The reset also lets this same pass go on to choose the next destination; a
        // destination still being worked on ends the pass below.
        if (IsPresent(destination) || destination->m_iFreeRoom <= 0) ResetDestination();
    }
    if (m_sDestination != -1) return;

    std::vector<const CCity*> candidates;
    for (LinkedListNode* n = region->m_Cities.getHead(); n; n = n->next)
    {
        const auto* state = static_cast<const CCityState*>(n->object);
        const CCity* city = GetGame().GetCity(state->m_iCityId);
        if (city && city->PlayerCanBuildToHere(player) && !IsPresent(state)) candidates.push_back(city);
    }
    // Nothing is left that the company may build to and is not in already. From the next pass on,
    // doit calls Optimize instead.
    if (candidates.empty())
    {
        if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
            theLogger->logCategory("We can't find a best city for: %s", getName());
        m_bExpansionDone = true;
        return;
    }
    // The largest cities come first, and cities of equal population keep the region's order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CCity* a, const CCity* b) { return a->GetPopulation() > b->GetPopulation(); });
    // A short list narrows the draw: with two candidates the pick is 1 or 2, which becomes index 0
    // or 1. The list is not empty here, so the clamp has a valid range.
    const int choices = std::min((int)candidates.size(), kDestinationChoices);
    const int pick = GetGame().GetAIRandom().Random(1, choices, "pick RD dest city");
    m_sDestination = (int16_t)candidates[(size_t)std::clamp(pick, 1, choices) - 1]->GetId();
    // Building starts where the route leaves the existing network. If no route is found no moves
    // are made, and a project without other moves draws again at the next pass.
    MakeBuildMoves(FindRoute(m_sDestination, -1), true);
}

// Searches for the way to the goal from the given city, or from the whole network when start is
// -1. The returned node and its parents belong to m_Search, so they must be used before the next
// call, which throws them away. Null means no route, or an unknown city or company.
CAICityNode* PJRegionalDominance::FindRoute(int goal, int start)
{
    CGame& game = GetGame();
    const CCity* goalCity = goal < 0 ? nullptr : game.GetCity(goal);
    CPlayer* company = GetCompany();
    if (!goalCity || !company) return nullptr;
    // Set ahead of any node, because the nodes take their estimate and their goal test from it.
    m_sGoalCity = (int16_t)goal;
    // A goal in a closed country is still allowed if the city itself lets track cross the border,
    // since the route only has to end there.
    if (!HasAccessTo(company, goalCity->GetCountry()) && !(goalCity->GetFlags() & kBorderCrossingFlag))
        return nullptr;

    // A fresh search: the nodes of the last one go with it.
    m_Search = std::make_unique<CAICitySearch>(this);
    const int player = company->GetPlayerId();
    const bool detail = LogsAt(LOGCAT_AIDetail);
    if (start == -1)
    {
        // Every city that passes the access check becomes a start at cost 0. One search thus
        // weighs them all together and settles by itself from which city to build.
        int starts = 0;
        const CCityArray& cities = game.GetCityArray();
        for (int i = 0; i < cities.GetCount(); ++i)
        {
            const CCity* city = cities.GetCity(i);
            if (!city || !city->CheckPlayerAccess(player, nullptr, false)) continue;
            m_Search->addToOpen(new CAICityNode(nullptr, (int16_t)city->GetId(), -1, *m_Search));
            ++starts;
        }
        if (detail)
            theLogger->logCategory("%s: Starting A* search to get to %s (city %s) (from %d cities)",
                                   getName(), goalCity->GetName().c_str(),
                                   goalCity->GetAbbreviation().c_str(), starts);
    }
    else
    {
        const CCity* from = game.GetCity(start);
        if (!from) return nullptr;
        m_Search->addToOpen(new CAICityNode(nullptr, (int16_t)start, -1, *m_Search));
        if (detail)
            theLogger->logCategory("%s: Starting A* search to get to %s (city %s) (from %s)", getName(),
                                   goalCity->GetName().c_str(), goalCity->GetAbbreviation().c_str(),
                                   from->GetName().c_str());
    }
    auto* found = static_cast<CAICityNode*>(m_Search->findGoal());
    if (detail) theLogger->logCategory(found ? "\tFound a path:" : "\tSearch failed.  No route found.");
    return found;
}

void PJRegionalDominance::Optimize()
{
    CRegionState* region = GetRegionState();
    CPlayer* company = GetCompany();
    CGame& game = GetGame();
    if (!region || !game.GetScenarioRegion(m_iRegion) || !company) return;
    const int player = company->GetPlayerId();
    if (player >= kMaxPlayers) return;
    // There is again more to reach than the company holds, for instance 7 against 5, so the
    // project returns to expanding.
    if (region->m_aiReach[player] > region->m_aiPresence[player])
    {
        m_bExpansionDone = false;
        return;
    }
    // New work is looked for only when the last has been finished or dropped.
    if (GetMoveCount() != 0) return;

    // The deliveries of the year the AI's clock is in.
    PlayerRank ranks[kMaxPlayers];
    game.RankPlayersByStatistic(m_iRegion, Now(), ranks);
    // A lead of one half is enough to rest on. It is tested without fractions: 150 against 100
    // gives 300 on both sides and stops here, while 140 gives 280 against 300 and goes on.
    if (ranks[0].player == player && 2 * ranks[0].value >= 3 * ranks[1].value) return;

    const int pairs = std::min(region->m_Cargo.getUsedSize(), kOptimizedPairs);
    for (int i = 0; i < pairs; ++i)
    {
        auto* pair = static_cast<CCityPair*>(region->m_Cargo.get(i));
        if (!pair) return;
        const CCity* first = game.GetCity(pair->m_iFirstCity);
        const CCity* second = game.GetCity(pair->m_iSecondCity);
        if (!first || !second) return;
        // A mark means this pair was tried before and gave nothing to build. Pairs where the
        // company has rank -1 are left alone, as are those where it has rank 0 and no second
        // traffic is recorded.
        if (pair->m_abMark[player] != 0 || pair->m_aiRank[player] == -1) continue;
        if (pair->m_aiRank[player] == 0 && pair->m_aiSecondTraffic[player] == 0) continue;
        if (LogsAt(LOGCAT_AIDetail))
            theLogger->logCategory("Trying to optimize route from %s to %s for %s(%d)",
                                   first->GetName().c_str(), second->GetName().c_str(),
                                   company->GetName().c_str(), player);
        // At most one pair gets moves in a pass. When there is no route, or all of it is owned
        // already, the pair is marked so that later passes do not repeat the search, and the next
        // pair is tried.
        CAICityNode* route = FindRoute(pair->m_iSecondCity, pair->m_iFirstCity);
        if (MakeBuildMoves(route, false) > 0) return;
        pair->SetMark((int16_t)player, 1);
    }
}

// Tries five uses of influence in a fixed order and ends at the first that adds a move. Each is
// gated by a draw from 1 to 100 against a personality value, which thus works as a percentage: 0
// rules the idea out and 100 lets it through every time.
void PJRegionalDominance::PeriodicWork()
{
    CPlayer* company = GetCompany();
    CPersonality* personality = m_pAI ? m_pAI->m_pPersonality : nullptr;
    CRegionState* region = GetRegionState();
    if (!company || !personality || !region) return;
    const int player = company->GetPlayerId();
    if (player >= kMaxPlayers) return;
    CGame& game = GetGame();
    CRandomGenerator& draws = game.GetAIRandom();
    const char* companyName = company->GetName().c_str();
    const bool logs = LogsAt(LOGCAT_AIInfluence);
    auto cityOf = [&game](LinkedListNode* n)
    {
        return std::make_pair(static_cast<CCityState*>(n->object),
                              game.GetCity(static_cast<CCityState*>(n->object)->m_iCityId));
    };

    // 1. A shortline in a region where the company is far behind the leader.
    int most = 0;
    for (int k = 0; k < kMaxPlayers; ++k)
        if (IsCountedCompany(k)) most = std::max<int>(most, region->m_aiPresence[k]);
    if (most > 0)
    {
        // A company in 3 cities against the leader's 10 has a share of 30 and qualifies. The share
        // is rounded down, and 0 does not qualify, so a company absent from the region gets
        // nothing from this idea.
        const int share = region->m_aiPresence[player] * 100 / most;
        if (share >= 1 && share <= 35 &&
            draws.Random(1, 100, "iAddShortline") <= personality->m_iAddShortline)
        {
            const int count = region->m_Cities.getCount();
            // The drawn number is a position in the city list. The last city without a shortline
            // up to that position is taken, or else the first one after it. With five cities, a
            // draw of 2 and only cities 0 and 4 without a shortline, city 0 is chosen; if only
            // city 4 lacks one, the walk goes on to it.
            int countdown = draws.Random(0, count - 1, "Selecting random dest city for TrackFill award");
            const CCity* remembered = nullptr;
            const CCity* chosen = nullptr;
            for (LinkedListNode* n = region->m_Cities.getHead(); n; n = n->next, --countdown)
            {
                const CCity* city = cityOf(n).second;
                if (city && !ShortlinePresent(city)) remembered = city;
                if (countdown <= 0 && remembered)
                {
                    chosen = remembered;
                    break;
                }
            }
            // Reached without a choice when no city in the list lacks a shortline; the later ideas
            // are then not tried in this pass.
            if (!chosen) return;
            m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetCity, (int32_t)chosen->GetId(),
                                             kActionCreateShortline);
            if (logs)
                theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO,
                                       "%s added move to create shortline in %s", companyName,
                                       chosen->GetName().c_str());
            return;
        }
    }

    // 2. Control of a shortline the company cannot yet pay for.
    for (int i = 0; i < GetMoveCount(); ++i)
    {
        CAIMove* move = GetMove(i);
        if (!move || move->GetType() != AI_MOVE_BUY_SHORTLINE) continue;
        // These are the purchases EvaluateShortlineOffers made although the cash was short, or
        // those the cash no longer covers. Each gets its own draw, and a failed one moves on to
        // the next purchase.
        if (move->GetResources()[AI_RES_CASH] <= company->GetCash()) continue;
        if (draws.Random(1, 100, "iControlShortline") > personality->m_iControlShortline) continue;
        const int32_t segmentId = move->GetSegmentId();
        const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
        m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetShortline, segmentId,
                                         kActionControlShortline);
        if (logs)
            theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s added move control shortline %s",
                                   companyName, segment ? segment->GetName(false, false).c_str() : "");
        return;
    }

    // 3. Access to a city the company is shut out of, next to its own network.
    if (m_bExpansionDone && !company->IsInBankruptcy() &&
        draws.Random(1, 100, "iRDAccess") <= personality->m_iRDAccess)
    {
        for (LinkedListNode* n = region->m_Cities.getHead(); n; n = n->next)
        {
            auto [state, city] = cityOf(n);
            // All of these must hold: the company is absent, no room is free, it may not build
            // here, and it stands in a neighbouring city from which new access could be used. The
            // first such city in the region's order is taken.
            if (!city || IsPresent(state) || state->m_iFreeRoom > 0 || city->PlayerCanBuildToHere(player) ||
                !city->HasNeighbourWithPlayer(player, false))
                continue;
            m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetCity, (int32_t)city->GetId(),
                                             kActionAddAccess);
            if (logs)
                theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s added move to add access to %s",
                                       companyName, city->GetName().c_str());
            return;
        }
    }

    // 4. Collapse a shortline that fills a city.
    if (draws.Random(1, 100, "iForceCollapse") <= personality->m_iForceCollapse)
    {
        for (LinkedListNode* n = region->m_Cities.getHead(); n; n = n->next)
        {
            auto [state, city] = cityOf(n);
            if (!city || !ShortlinePresent(city) || state->m_iFreeRoom > 0) continue;
            // The city's segments are walked to find one owned by the shortline player, since the
            // move names a segment and not a city. Only the first full city with a shortline is
            // examined; if none of its segments fits, the limit on access is tried next.
            for (CTrackSegment* s = city->GetFirstSegment(); s; s = s->GetNextAtCity(city->GetId()))
            {
                if (s->GetOwner() != game.m_iShortlinePlayer) continue;
                m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetShortline, s->GetId(),
                                                 kActionCollapseShortline);
                if (logs)
                    theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO,
                                           "%s added move to collapse shortline %s", companyName,
                                           s->GetName(false, false).c_str());
                return;
            }
            break;
        }
    }

    // 5. Keep the last free place of a city the company holds alone.
    if (draws.Random(1, 100, "iRDLimitAccess") <= personality->m_iRDLimitAccess)
    {
        for (LinkedListNode* n = region->m_Cities.getHead(); n; n = n->next)
        {
            // The free room must be exactly 1, as a city with 0 is already full.
            auto [state, city] = cityOf(n);
            if (!city || !IsPresent(state) || state->m_iFreeRoom != 1 || city->CountPlayersPresent() != 1)
                continue;
            m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetCity, (int32_t)city->GetId(),
                                             kActionLimitAccess);
            if (logs)
                theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s added move to limit access in %s",
                                       companyName, city->GetName().c_str());
            return;
        }
    }
}

void PJRegionalDominance::UpdateUrgency()
{
    CRegionState* region = GetRegionState();
    CPlayer* company = GetCompany();
    if (!region || !company) return;
    const int player = company->GetPlayerId();
    if (player >= kMaxPlayers) return;
    CPlayerArray& players = GetGame().GetPlayerArray();
    int most = 0;
    int withAccess = 0;
    // The largest presence is the mark to beat. A company whose reach lies below it cannot catch
    // the leader and is left out of the total further down.
    for (int k = 0; k < kMaxPlayers; ++k)
        if (IsCountedCompany(k)) most = std::max<int>(most, region->m_aiPresence[k]);
    for (int k = 0; k < kMaxPlayers; ++k)
    {
        if (!IsCountedCompany(k)) continue;
        const CPlayer* other = players.GetPlayer(k);
        if (!other) break;
        if (HasAccessTo(other, region->m_iCountry)) ++withAccess;
    }

    if (HasAccessTo(company, region->m_iCountry))
    {
        int64_t total = 0;
        for (int k = 0; k < kMaxPlayers; ++k)
            if (IsCountedCompany(k) && region->m_aiReach[k] >= most)
                total += region->m_aiPresence[k] + region->m_aiReach[k];
        // Guards the division below; with nobody in the running there is nothing to hurry for.
        if (total == 0)
        {
            m_iUrgency = 0;
            return;
        }
        // The urgency is the company's part of presence plus reach among those still in the
        // running. With presence 4 and reach 10 against a rival's 6 and 8, both count 14, the
        // total is 28 and the urgency 50. A company not yet in the region loses 5 points, but not
        // below 0.
        int urgency = (int)((region->m_aiReach[player] + region->m_aiPresence[player]) * 100 / total);
        if (region->m_aiPresence[player] == 0) urgency = std::max(urgency - 5, 0);
        m_iUrgency = urgency;
        return;
    }
    // Shut out while two or more companies have access, the project gives up its urgency.
    if (withAccess >= 2)
    {
        m_iUrgency = 0;
        return;
    }
    // Shut out of the region's country: what the shortlines into it offer.
    CGame& game = GetGame();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    int ends = 0;
    for (int32_t id = 0; id < segments.GetCount(); ++id)
    {
        const CTrackSegment* segment = segments.GetSegment(id);
        if (!segment || segment->GetOwner() != game.m_iShortlinePlayer || !segment->CanOfferToBuy(player))
            continue;
        for (int end = 0; end < 2; ++end)
        {
            const CCity* city = game.GetCity(segment->GetEndCity(end));
            if (city && city->GetRegion() == m_iRegion) ++ends;
        }
    }
    // Each shortline end in the region is worth 5, so a shortline with both ends inside counts 10.
    // Fifteen ends reach the cap of 75.
    m_iUrgency = std::min(5 * ends, 75);
}

void PJRegionalDominance::UpdateNeeds()
{
    // The order matters: the sums and the target come from the moves alone, and the cost of cities
    // without a move is added to the needs afterwards.
    SumMoveNeeds();
    SetTargetFromMoves(2);
    CRegionState* region = GetRegionState();
    const int player = GetPlayerId();
    if (!region || player < 0 || player >= kMaxPlayers) return;
    // Estimates the cities still to come. With reach 9, presence 4 and two moves, 3 are left, each
    // at the average build cost. Moves are subtracted only once the company is present in the
    // region. The product is taken in 64 bits.
    int remaining = region->m_aiReach[player] - region->m_aiPresence[player];
    if (region->m_aiPresence[player] > 0) remaining -= GetMoveCount();
    remaining = std::max(remaining, 0);
    m_Needs[AI_RES_CASH] += (int64_t)remaining * AverageBuildCost();
}

void PJRegionalDominance::UpdateValue()
{
    const CScenarioRegion* region = m_iRegion < 0 ? nullptr : GetGame().GetScenarioRegion(m_iRegion);
    const CPersonality* personality = m_pAI ? m_pAI->m_pPersonality : nullptr;
    if (!region || !personality) return;
    // The value is the region's bonus scaled by the personality; if either factor is 0 the project
    // ends. With the region or personality missing, the old value stays.
    m_iValue = region->GetDominationBonus() * personality->m_iRDMultiplier;
    if (m_iValue == 0) m_bDone = true;
}

// Fills in how much the segment matters to each company in this region. The array is cleared
// first, so every early return leaves a valid answer of no interest. The scoring differs between
// expanding and optimising.
void PJRegionalDominance::RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount])
{
    for (int k = 0; k < kPlayerSlotCount; ++k)
        interests[k] = 0;
    CGame& game = GetGame();
    CWorldState& world = GetWorldState();
    const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
    CRegionState* region = GetRegionState();
    CPlayer* company = GetCompany();
    if (!segment || !region || !company || !game.GetScenarioRegion(m_iRegion)) return;
    const int player = company->GetPlayerId();
    if (player >= kMaxPlayers) return;
    CCityState* ends[2] = {world.GetCityState(segment->GetEndCity(0)),
                           world.GetCityState(segment->GetEndCity(1))};
    if (!ends[0] || !ends[1]) return;
    if (ends[0]->m_pRegion != region && ends[1]->m_pRegion != region) return;

    // Counts, from 0 to 2, the ends inside the region where company k is absent. It applies the
    // test of IsPresent to any company, so k must be within the player range.
    auto absentEnds = [&](int k)
    {
        int absent = 0;
        for (const CCityState* end : ends)
            if (end->m_pRegion == region && !((end->m_iHQMask & (1u << k)) != 0 || end->m_aiPresence[k] != 0))
                ++absent;
        return absent;
    };
    int most = 0;
    for (int k = 0; k < kMaxPlayers; ++k)
        if (IsCountedCompany(k)) most = std::max<int>(most, region->m_aiPresence[k]);
    const int own = region->m_aiPresence[player] + region->m_aiReach[player];
    int64_t total = 0;
    // The company's own place, starting at 1 and moved down by each company with a higher sum.
    // Rivals that cannot catch the leader count as 0 and so cannot push it down.
    int ahead = 1;
    for (int k = 0; k < kMaxPlayers; ++k)
    {
        if (!IsCountedCompany(k)) continue;
        const int x = region->m_aiReach[k] >= most ? region->m_aiPresence[k] + region->m_aiReach[k] : 0;
        total += x;
        if (x > own) ++ahead;
    }
    // The total is a divisor further down.
    if (total == 0) return;

    CPlayerArray& players = game.GetPlayerArray();
    if (!m_bExpansionDone)
    {
        const CCity* a = game.GetCity(segment->GetEndCity(0));
        const CCity* b = game.GetCity(segment->GetEndCity(1));
        // Track inside a closed country would be a way in, so it gets a fixed interest whatever
        // the presence at its ends.
        if (a && b && a->GetCountry() == b->GetCountry() && !HasAccessTo(company, a->GetCountry()))
        {
            interests[player] = 10;
            return;
        }
        // While expanding, each end in a new city is worth 3, so the result is 0, 3 or 6.
        interests[player] = absentEnds(player) * 3;
        // While the company holds some cities but less than half, rounded down, companies not yet
        // in the region are given an interest too. In a region of 7 cities this applies at a
        // presence of 1 or 2.
        const int present = region->m_aiPresence[player];
        if (present > 0 && present < region->m_Cities.getCount() / 2)
            for (int k = 0; k < kMaxPlayers; ++k)
                if (k != player && IsCountedCompany(k) && players.GetPlayer(k) &&
                    region->m_aiPresence[k] == 0)
                    interests[k] = 10;
        return;
    }
    // From fourth place down the segment interests nobody here.
    if (ahead > 3) return;
    if (absentEnds(player) > 0) interests[player] = 10;
    for (int k = 0; k < kMaxPlayers; ++k)
    {
        if (k == player || !IsCountedCompany(k) || !players.GetPlayer(k)) continue;
        // The distance to the rival in percent of the total. With 12 of its own, 15 for the rival
        // and a total of 40 the gap is 7, close enough to count, and each end where the rival is
        // absent adds 5 to its interest.
        const int64_t gap = (int64_t)(region->m_aiPresence[k] + region->m_aiReach[k] - own) * 100 / total;
        if (gap >= -20 && gap <= 20) interests[k] += absentEnds(k) * 5;
    }
}

// The result says whether the packet was of this kind, not whether anything was built: an order
// that is too short, names an unknown city or is already fulfilled still returns true.
bool PJRegionalDominance::HandleUpdate(CPacket* update)
{
    if (!update || update->GetType() != UPDATE_AI_BUILD_TO_CITY) return false;
    const uint8_t* payload = update->GetPayload();
    if (!payload || update->GetPayloadSize() < 4)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR, "%s: build-to-city order of %d bytes ignored",
                                   getName(), update->GetPayloadSize());
        return true;
    }
    const int cityId = (int32_t)GetLE32(payload);
    CGame& game = GetGame();
    CWorldState& world = GetWorldState();
    // City ids are kept in 16 signed bits in the route nodes, so a larger id is refused before it
    // could be cut down to another city.
    const CCity* city = cityId < 0 || cityId > 0x7FFF ? nullptr : game.GetCity(cityId);
    CPlayer* company = GetCompany();
    if (!city || !company) return true;
    const CCityState* state = world.GetCityState(cityId);
    const bool present =
        state ? IsPresent(state) : city->HasPlayerPresence(company->GetPlayerId(), false, -1);
    if (present) return true;
    const bool detail = LogsAt(LOGCAT_AIDetail);
    if (detail)
        theLogger->logCategory("Building to %s for %s", city->GetName().c_str(), company->GetName().c_str());
    // The order bypasses the project's moves: each gap on the route is posted as a request at
    // once, from the goal backwards. Owned legs are skipped without ending the walk.
    // m_sDestination is not touched, though the search and its goal city are replaced.
    for (CAICityNode* node = FindRoute(cityId, -1); node && node->Parent(); node = node->Parent())
    {
        if (node->m_iSegment != -1) continue;
        const int from = node->Parent()->m_iCity;
        if (detail)
            theLogger->logCategory("\t%d days\t\t%s to %s", world.GetBuildDays(from, node->m_iCity),
                                   CityName(from), CityName(node->m_iCity));
        const std::string text = std::string("build=") + CityName(from) + " " + CityName(node->m_iCity);
        GetApp().GetRequestQueue().CheatCommand(text.c_str(), company->GetPlayerId());
    }
    return true;
}

// A change in a city matters only if a move is due to build there. Then the whole plan is dropped,
// and the next expanding pass chooses and routes afresh under the new conditions.
void PJRegionalDominance::CityChanged(int cityId)
{
    if (!GetWorldState().GetCityState(cityId) || !GetGame().GetCity(cityId)) return;
    if (HasPendingBuildTo(cityId)) ResetDestination();
}

// One end in the region is enough. An end whose city cannot be found also counts as wanted.
bool PJRegionalDominance::WantsSegment(CTrackSegment* segment)
{
    if (!segment) return false;
    for (int end = 0; end < 2; ++end)
    {
        const CCity* city = GetGame().GetCity(segment->GetEndCity(end));
        if (!city || city->GetRegion() == m_iRegion) return true;
    }
    return false;
}

void PJRegionalDominance::OnTrackPurchased(CTrackSegment* segment)
{
    CRegionState* region = GetRegionState();
    CPlayer* company = GetCompany();
    if (!segment || !region || !company || !m_pAI) return;
    bool inRegion = false;
    for (int end = 0; end < 2; ++end)
    {
        const CCity* city = GetGame().GetCity(segment->GetEndCity(end));
        if (city && city->GetRegion() == m_iRegion) inRegion = true;
    }
    if (!inRegion) return;
    const int player = company->GetPlayerId();
    const int buyer = segment->GetOwner();
    if (!IsCountedCompany(buyer) || player >= kMaxPlayers) return;
    // A buyer whose reach is below the company's presence cannot overtake it here, so the purchase
    // is no cause for a grudge.
    if (region->m_aiReach[buyer] < region->m_aiPresence[player]) return;
    m_pAI->AdjustDiplomacy(buyer, kRivalBuiltDegrees, false, "RD Rival built track");

    // The relation has already been lowered; what follows decides only on the chat line. Both
    // companies need at least 4 segments, and no rival may hold more of the region than this
    // company, though a tie is allowed.
    CPlayer* rival = FindCompany(buyer);
    if (!rival || company->GetSegments().getUsedSize() < kChatSegmentsOwned ||
        rival->GetSegments().getUsedSize() < kChatSegmentsOwned)
        return;
    for (int k = 0; k < kMaxPlayers; ++k)
        if (k != player && IsCountedCompany(k) && region->m_aiPresence[k] > region->m_aiPresence[player])
            return;
    const CScenarioRegion* scenarioRegion = GetGame().GetScenarioRegion(m_iRegion);
    const std::string regionName = scenarioRegion ? scenarioRegion->GetDisplayName() : std::string();
    const std::string line = Chat(AICHAT_BuildIntoTryForRegion, buyer, false,
                                  {{"REGION", regionName}, {"TRACK", segment->GetName(false, false)}});
    m_pAI->PostChat(line);
}

// Moves and destination go together: if only the destination were cleared, moves towards the old
// city would stay and keep the project busy with it. The value -1 means that none is chosen.
void PJRegionalDominance::ResetDestination()
{
    RemoveAllMoves();
    m_sDestination = -1;
}
