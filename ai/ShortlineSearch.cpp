// The shortline company's searches for new track and its build attempt. The searches walk the
// map's cities a few at a time so that one AI pass stays short; each fills the candidate table,
// and the build attempt draws one of its pairs in proportion to the scores.
#include "ai/ShortlineSearch.h"

#include "ai/WorldState.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/RandomGenerator.h"
#include "world/CargoGenerator.h"
#include "world/City.h"
#include "world/GhostSegment.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace
{

constexpr int kCitiesPerPass = 10;

int shortlinePlayer()
{
    return GetGame().m_iShortlinePlayer;
}

// GetHQOwner answers kNoCity for a city that is nobody's headquarters, so a different value counts
// as an owner.
bool isSomebodysHQ(const CCity& city)
{
    return city.GetHQOwner() != kNoCity;
}

// A result of 0 from CanBuildTrack means the track can be built; a nonzero code rejects the pair.
bool isBuildable(int from, int to)
{
    return CGameInterface::CanBuildTrack(from, to, (uint16_t)shortlinePlayer(), 0xFFFF, nullptr) == 0;
}

// Two different cities are at least a mile apart; the quotients below divide by it.
int32_t distanceBetween(int from, int to)
{
    return std::max<int32_t>(GetWorldState().GetRouteLength(from, to), 1);
}

// The setting is clamped because the result bounds the loops over GetNeighbour and m_aSlots. A
// negative setting examines no neighbours at all.
int neighboursToCheck(const CShortlineSearchSettings& settings)
{
    return std::clamp(settings.m_iNeighborsToCheck, 0, kCityNeighbourCount);
}

// The best of several by value per mile: the first of equal quotients wins, and one whose quotient
// is 0 never does.
struct BestByQuotient
{
    // Starting at 0 over 1 gives the first candidate a quotient of 0 to beat and keeps the
    // division in Offer valid. id stays -1 until a candidate wins.
    int32_t total = 0;
    int32_t distance = 1;
    int id = -1;

    void Offer(int candidate, int32_t value, int32_t length)
    {
        // Both quotients are whole numbers, so near values tie: 10 over 3 miles and 7 over 2 miles
        // both give 3, and whichever was offered first stays.
        if (value / length > total / distance)
        {
            total = value;
            distance = length;
            id = candidate;
        }
    }
};

const char* nameOf(const CCity* city)
{
    return city ? city->GetName().c_str() : "?";
}

// Does nothing while there is no logger. The format must take exactly two strings.
void logLine(const char* format, const char* a, const char* b)
{
    if (theLogger) theLogger->logCategory(LOGCAT_ShortlineAI, LOG_INFO, format, a, b);
}

// Calls examine for one city after another, starting where the previous pass left the cursor. A
// return inside examine ends only that city's turn, because the cursor is advanced here
// afterwards.
template <typename Examine> void runPass(int16_t& cursor, Examine examine)
{
    CGame& game = GetGame();
    CWorldState& view = GetWorldState();
    const int cityCount = game.GetCityArray().GetCount();
    for (int n = 0; n < kCitiesPerPass; ++n)
    {
        if (cursor >= cityCount) return;
        const CCity* c = game.GetCity(cursor);
        CCityState* state = view.GetCityState(cursor);
        if (!c || !state) return;
        examine(*c, *state);
        ++cursor;
    }
}

} // namespace

bool CShortlineCandidates::append(int16_t from, int16_t to, int32_t score)
{
    if (m_iCount >= kShortlineCandidateRows) return false;
    // A negative count is treated as an empty table, so the row index cannot fall below 0.
    const int row = std::max(m_iCount, 0);
    m_aiFrom[row] = from;
    m_aiTo[row] = to;
    m_aiScore[row] = score;
    m_iCount = row + 1;
    return true;
}

// Only when the table is full must a new pair compete for a place. It then overwrites the row with
// the lowest score, the first such row if several tie, and the count stays as it is.
void CShortlineCandidates::InsertKeepingHighest(int16_t from, int16_t to, int32_t score)
{
    if (append(from, to, score)) return;
    int lowest = 0;
    for (int i = 0; i < kShortlineCandidateRows; ++i)
    {
        // The pair is already wanted the other way round.
        if (m_aiFrom[i] == to && m_aiTo[i] == from) return;
        if (m_aiScore[i] < m_aiScore[lowest]) lowest = i;
    }
    // A tie with the lowest row changes nothing: with a lowest score of 40, a new 40 is dropped
    // and a new 41 takes that row.
    if (score <= m_aiScore[lowest]) return;
    m_aiFrom[lowest] = from;
    m_aiTo[lowest] = to;
    m_aiScore[lowest] = score;
}

// The mirror of the rule above for scores where less is better. In a full table the first row with
// the highest score gives way, and only to a strictly lower score.
void CShortlineCandidates::InsertKeepingLowest(int16_t from, int16_t to, int32_t score)
{
    if (append(from, to, score)) return;
    int highest = 0;
    for (int i = 1; i < kShortlineCandidateRows; ++i)
        if (m_aiScore[i] > m_aiScore[highest]) highest = i;
    if (score >= m_aiScore[highest]) return;
    m_aiFrom[highest] = from;
    m_aiTo[highest] = to;
    m_aiScore[highest] = score;
}

// For each city the shortline may enter and that is no headquarters, this adds up the cargo bound
// for each acceptable destination and proposes at most one pair, the destination with the most
// cargo per mile.
void SearchIsolatedPass(int16_t& cursor, CShortlineCandidates& table,
                        const CShortlineSearchSettings& settings)
{
    CGame& game = GetGame();
    CWorldState& view = GetWorldState();
    const int shortline = shortlinePlayer();
    runPass(cursor,
            [&](const CCity& c, const CCityState& state)
            {
                if (!c.CheckPlayerAccess(shortline, nullptr, false) || isSomebodysHQ(c)) return;

                // The destinations that pass the cheap checks, in the order they first appear,
                // with every entry's quantity. The city takes the best by quotient of those that
                // pass the build check too (the ten places for them never run out: a city builds
                // only to its neighbours). That check is a route search, so it is asked best
                // quotient first, until one passes.
                struct Destination
                {
                    int id;
                    int32_t total;
                    int32_t distance;
                };
                std::vector<Destination> found;
                // Destinations already rejected, remembered so that further cargo entries for the
                // same city skip the checks.
                std::vector<int> passedOver;
                for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
                {
                    const int entries = c.GetCargoGeneratorCount(cargoClass);
                    for (int e = 0; e < entries; ++e)
                    {
                        CargoGeneratorSummary entry;
                        if (!c.GetDestination(cargoClass, e, entry)) continue;
                        const int d = entry.m_iDestination;
                        const CCity* dCity = game.GetCity(d);
                        const CCityState* dState = view.GetCityState(d);
                        // Ends only the current cargo class; the totals gathered so far still
                        // count.
                        if (!dCity || !dState) break;
                        auto it = std::find_if(found.begin(), found.end(),
                                               [d](const Destination& f) { return f.id == d; });
                        if (it == found.end())
                        {
                            if (std::find(passedOver.begin(), passedOver.end(), d) != passedOver.end())
                                continue;
                            // The slot is negative when the destination is not among this city's
                            // neighbours, hence the test before m_aSlots is indexed.
                            const int slot = state.FindNeighbourSlot(dState);
                            if (dCity->CountPlayersPresent() >= settings.m_iMaxPlayers ||
                                dCity->HasPlayerPresence(shortline, false, -1) ||
                                (slot >= 0 && state.m_aSlots[slot].m_pVia) || isSomebodysHQ(*dCity))
                            {
                                passedOver.push_back(d);
                                continue;
                            }
                            found.push_back({d, 0, distanceBetween(c.GetId(), d)});
                            it = found.end() - 1;
                        }
                        // The total runs over both cargo classes, so one destination has a single
                        // entry in found however many cargo entries name it.
                        it->total += entry.m_iQuantity;
                    }
                }

                // Best quotient first, the first of equal quotients before the others.
                std::stable_sort(found.begin(), found.end(),
                                 [](const Destination& x, const Destination& y)
                                 { return x.total / x.distance > y.total / y.distance; });
                for (const Destination& f : found)
                {
                    // The list is sorted, so once a quotient is 0 the rest are too. A total of 30
                    // over 40 miles already gives 0.
                    if (f.total / f.distance <= 0) return; // a quotient of 0 never wins
                    if (!isBuildable(c.GetId(), f.id)) continue;
                    // The quotient chooses the destination, but the score stored is the plain
                    // total: 90 over 30 miles beats 100 over 50 miles, and the row gets 90.
                    table.InsertKeepingHighest((int16_t)c.GetId(), (int16_t)f.id, f.total);
                    return;
                }
            });
}

// Looks at cities where no player is present and links each to the neighbour with the most
// segments and players per mile, provided that neighbour has enough segments.
void SearchBranchPass(int16_t& cursor, CShortlineCandidates& table, const CShortlineSearchSettings& settings)
{
    CGame& game = GetGame();
    const int shortline = shortlinePlayer();
    const int neighbours = neighboursToCheck(settings);
    runPass(cursor,
            [&](const CCity& c, const CCityState& state)
            {
                if (c.CountPlayersPresent() != 0 || !c.CheckPlayerAccess(shortline, nullptr, false)) return;
                BestByQuotient best;
                for (int i = 0; i < neighbours; ++i)
                {
                    const uint16_t n = c.GetNeighbour(i);
                    if (n == kNoCity) continue;
                    const CCity* nCity = game.GetCity(n);
                    const CityNeighbourSlot& slot = state.m_aSlots[i];
                    if (!nCity || !slot.m_pNeighbour) break;
                    if (slot.m_pVia) continue;
                    const int segments = nCity->CountSegments();
                    // The segment count is tested first so that the costly route check runs only
                    // for neighbours that qualify.
                    if (segments < settings.m_iMinConnectionsForBranch || !isBuildable(c.GetId(), n))
                        continue;
                    // With 4 segments, 2 players and 3 miles the quotient is 2. With 5 in all over
                    // 6 miles it is 0, and the neighbour is not chosen.
                    best.Offer(n, segments + nCity->CountPlayersPresent(), distanceBetween(c.GetId(), n));
                }
                if (best.id >= 0)
                    table.InsertKeepingHighest((int16_t)c.GetId(), (int16_t)best.id, best.total);
            });
}

// Pairs two neighbouring cities that both lack free room and have no counted company in common.
// Each city contributes at most one pair, its first suitable neighbour in slot order rather than
// its nearest.
void SearchBridgePass(int16_t& cursor, CShortlineCandidates& table, const CShortlineSearchSettings& settings)
{
    CGame& game = GetGame();
    const int shortline = shortlinePlayer();
    const int neighbours = neighboursToCheck(settings);
    // Capped at kMaxPlayers because the company number indexes m_aiPresence and the headquarters
    // mask.
    const int companies = std::min(game.GetPlayerArray().GetCount(), kMaxPlayers);
    // A company is at a city if its headquarters bit is set or its presence there is not 0.
    auto isAt = [](const CCityState& s, int p)
    { return ((s.m_iHQMask >> p) & 1) != 0 || s.m_aiPresence[p] != 0; };
    runPass(cursor,
            [&](const CCity& c, const CCityState& state)
            {
                if (state.m_iFreeRoom > 0 || !c.CheckPlayerAccess(shortline, nullptr, false)) return;
                for (int i = 0; i < neighbours; ++i)
                {
                    const uint16_t raw = c.GetNeighbour(i);
                    // An empty place counts as -1; each pair is met from its lower-numbered city.
                    const int n = raw == kNoCity ? -1 : raw;
                    if (n < c.GetId()) continue;
                    const CCity* nCity = game.GetCity(n);
                    const CityNeighbourSlot& slot = state.m_aSlots[i];
                    if (!nCity || !slot.m_pNeighbour) return;
                    const CCityState& nState = *slot.m_pNeighbour;
                    if (nState.m_iFreeRoom > 0 || slot.m_pVia || !isBuildable(c.GetId(), n)) continue;
                    bool shared = false;
                    for (int p = 0; p < companies && !shared; ++p)
                        shared = IsCountedCompany(p) && isAt(state, p) && isAt(nState, p);
                    if (shared) continue;
                    // Shorter bridges are kept.
                    table.InsertKeepingLowest((int16_t)c.GetId(), (int16_t)n, distanceBetween(c.GetId(), n));
                    return;
                }
            });
}

// One draw settles both whether to build and which row to build. Only a failed chance empties the
// table; the other results leave its rows in place, with the scores of unusable pairs set to 0.
ShortlineBuildResult AttemptShortlineBuild(CShortlineCandidates& table, int32_t chanceToBuild,
                                           const std::string& label)
{
    CGame& game = GetGame();
    const int rows = std::clamp(table.m_iCount, 0, kShortlineCandidateRows);
    int64_t sum = 0;
    for (int i = 0; i < rows; ++i)
    {
        const CCity* from = game.GetCity(table.m_aiFrom[i]);
        const CCity* to = game.GetCity(table.m_aiTo[i]);
        logLine("  %s to %s", nameOf(from), nameOf(to));
        // Already joined, by anybody: nothing to build.
        if (!from || !to || to->FindSegmentTo(from->GetId(), kNoCity)) table.m_aiScore[i] = 0;
        sum += std::max(table.m_aiScore[i], 0);
    }

    // Below 1 no draw is made: the chance fails.
    bool failed = chanceToBuild < 1;
    int32_t r = 0;
    if (!failed)
    {
        // The range is stretched beyond the sum so that a draw below the sum has the wanted
        // chance: a sum of 60 at 75 percent gives 80, and 60 of those 80 values succeed. A sum of
        // 0 gives a range of 1, and the draw of 0 then fails. The 64-bit product keeps the
        // multiplication by 100 from overflowing.
        const int64_t range = std::clamp<int64_t>(sum * 100 / std::min(chanceToBuild, 100), 1, INT32_MAX);
        r = game.GetAIRandom().Random(0, (int32_t)(range - 1), nullptr);
        failed = r >= sum;
    }
    if (failed)
    {
        if (theLogger) theLogger->logCategory(LOGCAT_ShortlineAI, LOG_INFO, "Failed chance to build");
        table.m_iCount = 0;
        return ShortlineBuildResult::ChanceFailed;
    }

    int picked = -1;
    // Takes the scores off the draw until it turns negative. With scores 10, 0, 30 and a draw of
    // 25, what is left goes 15, 15, -15, and the third row is picked. A row with score 0 can never
    // be the one.
    int64_t left = r;
    for (int i = 0; i < rows && picked < 0; ++i)
    {
        left -= std::max(table.m_aiScore[i], 0);
        if (left < 0) picked = i;
    }
    if (picked < 0) return ShortlineBuildResult::NonePicked;

    // Neither city can be null here, since rows with a missing city had their score set to 0 above
    // and cannot be picked.
    const CCity* from = game.GetCity(table.m_aiFrom[picked]);
    const CCity* to = game.GetCity(table.m_aiTo[picked]);
    logLine("Build some track here between %s and %s", nameOf(from), nameOf(to));
    const int shortline = shortlinePlayer();
    CGhostSegment route;
    route.SetPreferences(1, 1, true, false, false);
    if (route.BuildBetweenPoints(from->GetTileX(0), from->GetTileY(0), to->GetTileX(0), to->GetTileY(0),
                                 shortline) != 0)
        return ShortlineBuildResult::RouteFailed;
    // A route whose cells cannot be packed is not posted; no answer would come.
    if (CGameInterface::BuildTrack(route, shortline, label.c_str()) != 1)
        return ShortlineBuildResult::RouteFailed;
    return ShortlineBuildResult::Posted;
}
