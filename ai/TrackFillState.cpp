// The fill award's standing as the opponents see it, counted again on every pass from the world
// state's city records and the game's cities.
#include "ai/TrackFillState.h"

#include "ai/WorldState.h"
#include "companies/FillBonus.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "world/City.h"
#include "world/CityArray.h"

#include <algorithm>
#include <memory>
#include <vector>

// The higher count sorts to the front: a key of 5 against 3 gives -1, 3 against 5 gives 1, and
// equal keys give 0. The mode plays no part, and the cast requires the other object to be a
// CTrackFillRank as well.
int CTrackFillRank::compare(const LibObject* other, int mode) const
{
    const int32_t theirs = static_cast<const CTrackFillRank*>(other)->m_iKey;
    return m_iKey > theirs ? -1 : m_iKey < theirs ? 1 : 0;
}

CTrackFillState::CTrackFillState(int32_t award) : CTrackFillState(award, GetWorldState()) {}

CTrackFillState::CTrackFillState(int32_t award, CWorldState& view) : m_iAward(award)
{
    // The class gives m_aiRanking no initial value, so without this a query before the first
    // doit() would read undefined numbers instead of empty places.
    std::fill(std::begin(m_aiRanking), std::end(m_aiRanking), kNoRankedCompany);
    if (const CFillBonus* fill = FindAward(award)) setName(fill->GetName().c_str());
    collectCities(view);
}

CTrackFillState::~CTrackFillState() = default;

CFillBonus* CTrackFillState::FindAward(int32_t award)
{
    CScenario* scenario = GetGame().GetScenario();
    CAward* found = scenario ? scenario->GetAwardAt(award) : nullptr;
    if (!found || found->GetKind() != AWARD_FILL) return nullptr;
    return dynamic_cast<CFillBonus*>(found);
}

// Runs once, from the constructor. Later passes read the same state pointers, so the view has to
// keep those records alive as long as this object uses them. A city without a record in the view
// is left out and is missing from GetCityCount() too.
void CTrackFillState::collectCities(CWorldState& view)
{
    const CFillBonus* fill = FindAward(m_iAward);
    if (!fill) return;
    const CCityArray& cities = GetGame().GetCityArray();
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (!city || !fill->GetCitySet().Contains(city)) continue;
        if (CCityState* state = view.GetCityState(city->GetId())) m_Cities.append(state);
    }
}

int CTrackFillState::GetRankOf(int player) const
{
    // Testing for the empty mark first keeps a caller that passes 0xFFFF from being matched with
    // an unused place.
    for (int place = 0; place < kPlayerSlotCount; ++place)
        if (m_aiRanking[place] != kNoRankedCompany && m_aiRanking[place] == player) return place;
    return -1;
}

uint16_t CTrackFillState::GetRanked(int place) const
{
    return place >= 0 && place < kPlayerSlotCount ? m_aiRanking[place] : kNoRankedCompany;
}

int CTrackFillState::GetPresent(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_aiPresent[player] : 0;
}

int CTrackFillState::GetReachable(int player) const
{
    return player >= 0 && player < kPlayerSlotCount ? m_aiReachable[player] : 0;
}

void CTrackFillState::doit()
{
    if (m_bDone) return;
    const CFillBonus* fill = FindAward(m_iAward);
    if (!fill) return;
    // The pass that finds the award worthless still finishes its counts; the next call returns at
    // the top.
    if (fill->GetCurrentPoints() < 1) m_bDone = true;

    std::fill(std::begin(m_aiPresent), std::end(m_aiPresent), 0);
    std::fill(std::begin(m_aiReachable), std::end(m_aiReachable), 0);
    CGame& game = GetGame();
    LinkedListNode* head = m_Cities.getHead();
    if (!head || !game.GetCity(static_cast<CCityState*>(head->object)->m_iCityId)) return;

    CPlayerArray& players = game.GetPlayerArray();
    auto counted = [&players](int p) { return IsCountedCompany(p) && players.GetPlayer(p) != nullptr; };
    for (LinkedListNode* node = head; node; node = node->next)
    {
        const auto* state = static_cast<const CCityState*>(node->object);
        const CCity* city = game.GetCity(state->m_iCityId);
        if (!city) continue;
        for (int p = 0; p < kMaxPlayers; ++p)
        {
            if (!counted(p)) continue;
            if ((state->m_iHQMask & (1u << p)) != 0 || state->m_aiPresence[p] != 0)
            {
                // A city where the company is present counts as reachable too, so the reachable
                // count is never below the present count.
                ++m_aiPresent[p];
                ++m_aiReachable[p];
            }
            else if (city->PlayerCanBuildToHere(p))
                ++m_aiReachable[p];
        }
    }

    int most = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
        if (counted(p)) most = std::max<int>(most, m_aiPresent[p]);
    std::vector<std::unique_ptr<CTrackFillRank>> competitors;
    // A company stays in while its reachable count is at least the leader's present count. With
    // present/reachable 4/6, 2/5 and 1/3, most is 4: the first two compete and the third drops
    // out. The leader itself passes this test, since its reachable count includes its present one.
    for (int p = 0; p < kMaxPlayers; ++p)
        if (counted(p) && m_aiReachable[p] >= most)
            competitors.push_back(std::make_unique<CTrackFillRank>(m_aiPresent[p], (uint16_t)p));
    m_iCompetitors = (int32_t)competitors.size();
    // Ties keep the order of the company ids.
    std::stable_sort(competitors.begin(), competitors.end(),
                     [](const auto& a, const auto& b) { return a->compare(b.get(), 0) < 0; });
    // Places behind the last competitor are overwritten as well, so nobody from an earlier, longer
    // ranking remains.
    for (int place = 0; place < kPlayerSlotCount; ++place)
        m_aiRanking[place] =
            place < (int)competitors.size() ? competitors[(size_t)place]->m_iPlayer : kNoRankedCompany;
}
