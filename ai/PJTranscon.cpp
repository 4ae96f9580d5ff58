// The transcon project. Everything it decides comes from the route's transcon state: the company's
// route days, total days and legs, the ranking, the shortline probes and the auction probe. A
// missing state ends the project in every operation.
#include "ai/PJTranscon.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/TransconState.h"
#include "ai/WorldState.h"
#include "companies/AwardStatus.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ShortlineOffer.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/IntArray.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

// An award was won; the update carries the award's result record.
constexpr int kUpdateAwardWon = 3310;
// Ticks between two rounds of construction-rate requests.
constexpr int32_t kRateRequestTicks = 30;
// The construction level is weighed only for routes at most this many days long.
constexpr int32_t kLevelRouteDays = 240;
// Below this level the project weighs no construction level and gives up a route the game's end
// would cut off.
constexpr int kNormalDifficulty = 2;
// An offer of this project is made with at most this chance.
constexpr int kMaxOfferChance = 79;
// Used only for the trial offer that is validated; the move itself carries the chance drawn from
// the personality.
constexpr int kOfferBaseChance = 50;
// What another leader's days are granted at the highest level.
constexpr int32_t kHighestLevelMargin = 15;
// The company attacks the leader only when it is at most this many days behind.
constexpr int32_t kAttackDays = 30;
// Turns route days into weeks for the comparison with the personality's limit in IsCloseToGoal.
constexpr int kWeekDays = 5;
constexpr int kRivalPlaces = 4;
constexpr int kBeatenDegrees = -30;
constexpr int kRivalDegrees = -4;
// Interests in an auctioned segment.
constexpr int kOwnInterest = 10;
// A leader rates a rival's gain twice as high as a company that is itself behind.
constexpr int kRivalInterestWhenLeading = 10;
constexpr int kRivalInterest = 5;
// Probe days up to this share above the leader's still interest the company.
constexpr int64_t kCloseToLeaderPercent = 5;

constexpr char kActionAddAccess = 52;
constexpr char kActionAttackTrackA = 22;
constexpr char kActionAttackTrackB = 23;

bool InSlots(int player)
{
    return player >= 0 && player < kPlayerSlotCount;
}

// Rankings hold a player id or kTransconNone, so a ranked value must pass this test before it is
// used as a player.
bool IsSet(uint16_t ranked)
{
    return ranked != kTransconNone;
}

int32_t Scaled(int32_t days, int level)
{
    return CTrackSegment::ScaleTimeByConstructionRate(days, level);
}

// The cost of building at the level against that of level 0.
int64_t ScaleByLevelCost(int64_t amount, int level)
{
    // Multiplies before dividing, to keep the fraction: with rates of 10 at level 0 and 15 at the
    // level, 1000 becomes 1500. Without a positive base rate the cost grows by one full amount per
    // level, so level 2 gives 3000.
    const int64_t base = CTrackSegment::GetWageRateForLevel(0);
    if (base <= 0) return amount * (level + 1);
    return amount * CTrackSegment::GetWageRateForLevel(level) / base;
}

// The company's cards the action takes.
int CountCardsFor(const CPlayer& company, const InfluenceAction& action)
{
    int count = 0;
    for (int i = 0; i < company.GetCardCount(); ++i)
        if (const InfluenceCard* card = company.GetCard(i); card && action.AcceptsCardType(card->GetType()))
            ++count;
    return count;
}

} // namespace

// With both arguments at -1 the target check is skipped, since read fills in the pair later. Any
// other pair that the scenario does not have is reset to -1, after which GetState returns null and
// the next doit ends the project.
PJTranscon::PJTranscon(int32_t award, int32_t route) : m_iRoute(route), m_iAward(award)
{
    const CTransconBonus* transcon = GetAward();
    char name[160];
    std::snprintf(name, sizeof name, "TC: %s %d", transcon ? transcon->GetName().c_str() : "", (int)route);
    setName(name);
    // The factory's project for a status record gets its pair from the stream.
    if ((award != -1 || route != -1) && !HasTarget(name))
    {
        m_iAward = -1;
        m_iRoute = -1;
    }
}

PJTranscon::~PJTranscon() = default;

// The kind is checked as well as the index, so an index that belongs to another sort of award
// gives null.
CTransconBonus* PJTranscon::GetAward() const
{
    CScenario* scenario = GetGame().GetScenario();
    CAward* award = scenario ? scenario->GetAwardAt(m_iAward) : nullptr;
    if (!award || award->GetKind() != AWARD_TRANSCON) return nullptr;
    return dynamic_cast<CTransconBonus*>(award);
}

// Checks the award and the range of the route together and logs a miss under the given name. The
// constructor and read both use it, and both clear the pair when it fails.
bool PJTranscon::HasTarget(const char* where) const
{
    const CTransconBonus* award = GetAward();
    if (award && m_iRoute >= 0 && m_iRoute < award->GetRouteCount()) return true;
    if (theLogger)
        theLogger->logCategory(LOGCAT_AI, LOG_ERROR, "%s: award %d route %d is not in the scenario", where,
                               (int)m_iAward, (int)m_iRoute);
    return false;
}

// The pair is tested first, so a project without a target never asks the world state.
CTransconState* PJTranscon::GetState() const
{
    if (m_iAward < 0 || m_iRoute < 0) return nullptr;
    return GetWorldState().FindTransconState(m_iAward, m_iRoute);
}

CPlayer* PJTranscon::GetCompany() const
{
    return FindCompany(GetPlayerId());
}

// ---- the stream ----

void PJTranscon::write(Packet& packet)
{
    CAIProject::write(packet);
    // The pair follows the base's data as two 16-bit words, award first; read has to take them in
    // the same order.
    packet.putWord((int16_t)m_iAward);
    packet.putWord((int16_t)m_iRoute);
}

void PJTranscon::read(Packet& packet, uint32_t version)
{
    CAIProject::read(packet, version);
    // When the base refused the record, nothing more is taken from the packet.
    if (m_bReadRefused) return;
    m_iAward = packet.getWord();
    m_iRoute = packet.getWord();
    if (packet.hasError()) return;
    // The pair comes from outside the running scenario, so it is checked again here before
    // anything looks up a state with it.
    if (!HasTarget(getName()))
    {
        m_iAward = -1;
        m_iRoute = -1;
    }
}

// ---- the re-plan ----

void PJTranscon::doit()
{
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    // The plan is rebuilt only when the state has been evaluated anew. A failed re-plan also skips
    // the base's work for this call.
    if (state->m_tEvaluated != m_tStateStamp && !Replan(*state)) return;
    CAIProject::doit();

    const int32_t now = Now();
    // Replan sets the last request time to 0, so a fresh plan sends its rates without waiting out
    // the interval.
    if (m_tLastRateRequest + kRateRequestTicks <= now)
    {
        m_tLastRateRequest = now;
        RequestConstructionRates(*state, GetPlayerId());
    }
}

bool PJTranscon::Replan(CTransconState& state)
{
    // Taken before the tests below, so a re-plan that gives up is not tried again until the next
    // evaluation of the state.
    m_tStateStamp = state.m_tEvaluated;
    // The old moves rest on the previous legs; they go first, so that the new plan does not stand
    // beside them.
    RemoveAllMoves();
    CPlayer* company = GetCompany();
    const int player = company ? company->GetPlayerId() : -1;
    // The company is tested first, because without one the player is -1 and must not be used to
    // look up days. No ranked route, no route of its own or a bankruptcy leaves the project
    // without moves and with urgency 0.
    if (!company || !m_pAI || !IsSet(state.GetLastRankedWithDays()) || state.GetPlayerDays(player) == -1 ||
        company->IsInBankruptcy())
    {
        m_iUrgency = 0;
        return false;
    }
    // The order counts: PlanBuildLevel settles m_iBuildLevel before the cash figures below are
    // scaled by it.
    PlanLegs(state, player);
    PlanBuildLevel(state, *company);
    PlanShortlinePurchase(state, *company);
    if (m_iBuildLevel != 0)
    {
        m_Needs[AI_RES_CASH] = ScaleByLevelCost(m_Needs[AI_RES_CASH], m_iBuildLevel);
        m_Target[AI_RES_CASH] = ScaleByLevelCost(m_Target[AI_RES_CASH], m_iBuildLevel);
    }
    m_tLastRateRequest = 0;
    return true;
}

// Turns the legs of the company's route that have no segment yet into moves: track for an ordinary
// leg, an influence move for an entry leg. Legs that already have a segment are left alone.
void PJTranscon::PlanLegs(CTransconState& state, int player)
{
    const LinkedList* legs = state.GetLegs(player);
    if (!legs) return;
    CGame& game = GetGame();
    const bool leads = state.GetRanked(0) == player;
    for (LinkedListNode* n = legs->getHead(); n; n = n->next)
    {
        const auto* leg = static_cast<const CTransconLeg*>(n->object);
        if (!leg || leg->m_iSegment != -1) continue;
        const CCity* destination = game.GetCity(leg->m_iToCity);
        if (!leg->m_bEntry)
        {
            CAIMove* move = m_pAI->NewMove<CAIMoveBuildTrack>(this, AI_MOVE_BUILD_TRACK, leg->m_iFromCity,
                                                              leg->m_iToCity);
            // The cast gives null both for a missing move and for one of another type, so the
            // bonus is set only on a real build move.
            auto* build = dynamic_cast<CAIMoveBuildTrack*>(move);
            // The bounty goes to the first to reach the city: only the leader counts on it.
            if (build && leg->m_iBounty > 0 && destination && !destination->GetFirstSegment() && leads)
                build->m_iBonus = leg->m_iBounty;
            continue;
        }
        // A full city: the company asks for room there once its network is next door.
        if (!destination || !destination->HasNeighbourWithPlayer(player, false)) continue;
        CAIMove* move = m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, (int32_t)AI_INF_TARGET_CITY,
                                                         (int32_t)leg->m_iToCity, kActionAddAccess);
        if (auto* access = dynamic_cast<CAIMoveInfluence*>(move)) access->m_bKeep = 1;
    }
}

// Picks a level for one of three situations, tested in this order: the game ends before the route
// is done, the company leads, or it is chasing. Several paths return the level it came with,
// meaning no better choice was found.
int PJTranscon::ChooseBuildLevel(const CTransconPace& pace)
{
    const int32_t d = pace.routeDays;
    const int32_t end = pace.daysToEnd;
    int level = pace.level;
    if (pace.totalDays > end)
    {
        // Searches upward from the present level for the first one that finishes in time. With 100
        // days left and scaled days of 120, 90 and 70, level 0 moves to 1. When no level is fast
        // enough the present one stays.
        for (int l = std::max(level, 0); l <= pace.highest; ++l)
            if (Scaled(d, l) < end) return l;
        return level;
    }
    if (pace.leads)
    {
        // At level 0 there is nothing to slow down, and without a runner-up there is nothing to
        // measure the lead against.
        if (level <= 0 || pace.runnerUpTotal == -1) return level;
        // The slowest level that still keeps ahead of the runner-up and of the end.
        for (int l = level; l >= 0; --l)
            if (Scaled(d, l) > pace.runnerUpTotal || Scaled(d, l) > end) return std::min(l + 1, pace.highest);
        return level;
    }
    if (pace.leaderTotal == -1) return level;
    // The cheapest level that beats the leader. With the leader at 100 and scaled days of 130, 115
    // and 110, levels 0 and 1 fail, but level 2 is compared with 115 and is taken.
    for (int l = 0; l <= pace.highest; ++l)
    {
        const int32_t leader = l == pace.highest ? pace.leaderTotal + kHighestLevelMargin : pace.leaderTotal;
        if (Scaled(d, l) < leader) return l;
    }
    // No level catches the leader, so no extra money goes into speed.
    return 0;
}

void PJTranscon::PlanBuildLevel(CTransconState& state, CPlayer& company)
{
    CGame& game = GetGame();
    const int player = company.GetPlayerId();
    const int32_t d = state.GetPlayerDays(player);
    // The level is weighed only from Normal difficulty on, with more than one segment and a route
    // of at most 240 days. Returning here leaves m_iBuildLevel as it was.
    if (game.GetGameOptions().Difficulty < kNormalDifficulty || m_pAI->m_bBankruptcyFatal ||
        company.GetSegments().getUsedSize() <= 1 || d > kLevelRouteDays)
        return;
    CTransconPace pace;
    pace.level = state.GetLevelReached(player);
    pace.routeDays = d;
    pace.totalDays = state.GetTotalDays(player);
    pace.daysToEnd = game.GetDaysToEnd();
    // Where bankruptcy is fatal in the game, the most expensive level is out of reach.
    pace.highest = game.IsBankruptcyFatal() ? 1 : 2;
    const uint16_t leader = state.GetRanked(0);
    pace.leads = leader == player;
    // The pace compares the company's own route days, scaled by level, with the total days of one
    // opponent: the runner-up for a leader, the leader for everyone else.
    if (pace.leads)
    {
        const uint16_t second = state.GetRanked(1);
        pace.runnerUpTotal = IsSet(second) ? state.GetTotalDays(second) : -1;
    }
    else if (IsSet(leader))
    {
        pace.leaderTotal = state.GetTotalDays(leader);
    }
    m_iBuildLevel = ChooseBuildLevel(pace);
}

// Looks for the shortline whose purchase would shorten the company's route most, and adds an offer
// for it. The state's probe records hold the route days the company would have with each segment.
void PJTranscon::PlanShortlinePurchase(CTransconState& state, CPlayer& company)
{
    CPersonality* personality = m_pAI->m_pPersonality;
    if (!personality) return;
    const int player = company.GetPlayerId();
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    int32_t best = -1;
    int32_t bestDays = INT32_MAX;
    for (LinkedListNode* n = state.GetProbeList().getHead(); n; n = n->next)
    {
        const auto* record = static_cast<const CTransconRecord*>(n->object);
        if (!record) continue;
        const CTrackSegment* segment = segments.GetSegment(record->m_iSegment);
        const int32_t days = record->m_aiRouteDays[player];
        if (!segment || !segment->CanOfferToBuy(player) || days == -1) continue;
        // The strict comparison keeps the first record when two give the same days.
        if (days < bestDays)
        {
            best = record->m_iSegment;
            bestDays = days;
        }
    }
    // The purchase has to beat the present route, not just equal it, and a segment that already
    // has a buy move gets no second one.
    if (best == -1 || bestDays >= state.GetPlayerDays(player) || m_pAI->HasShortlineBuy(best)) return;

    // All draws come from the game's AI generator, and each one moves it on; adding or reordering
    // draws changes the results that follow.
    CRandomGenerator& draws = GetGame().GetAIRandom();
    int chance = draws.Random(personality->m_iAcquisitionMinChance, personality->m_iAcquisitionMaxChance,
                              "SL offer chance");
    // A draw of 90 is offered as 79; lower draws stay as they are.
    chance = std::min(chance, kMaxOfferChance);
    CShortlineOffer offer;
    // Set up without bribe or threat, only to learn what is possible and whether the offer would
    // be valid.
    offer.Setup(best, player, kOfferBaseChance, false, false);
    const bool bribe =
        offer.CanBribe() && draws.Random(1, 100, nullptr) <= personality->m_iAcquisitionBribeChance;
    const bool threaten =
        offer.CanThreaten() && draws.Random(1, 100, nullptr) <= personality->m_iAcquisitionThreatenChance;
    // An offer the company cannot yet afford is still planned; any other objection drops it.
    const int verdict = offer.Validate();
    if (verdict == OFFER_VALID || verdict == OFFER_CANNOT_AFFORD)
        m_pAI->NewMove<CAIMoveBuyShortline>(this, AI_MOVE_BUY_SHORTLINE, best, (int32_t)chance, bribe,
                                            threaten);
}

void PJTranscon::RequestConstructionRates(CTransconState& state, int player)
{
    const LinkedList* legs = state.GetLegs(player);
    if (!legs || !m_pAI) return;
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (LinkedListNode* n = legs->getHead(); n; n = n->next)
    {
        const auto* leg = static_cast<const CTransconLeg*>(n->object);
        const CTrackSegment* segment = leg ? segments.GetSegment(leg->m_iSegment) : nullptr;
        // Only the company's own segments that are being built take a rate. A leg without a
        // segment and a halted segment are passed over.
        if (!segment || !segment->IsUnderConstruction() || segment->GetOwner() != player ||
            segment->IsServiceHalted())
            continue;
        m_pAI->SetConstructionRate(segment->GetId(), m_iBuildLevel, RateRequesterKey());
    }
}

// ---- urgency, needs and value ----

void PJTranscon::UpdateUrgency()
{
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    const uint16_t last = state->GetLastRankedWithDays();
    if (!IsSet(last))
    {
        m_iUrgency = 0;
        return;
    }
    CGame& game = GetGame();
    const int player = GetPlayerId();
    const int32_t d = state->GetPlayerDays(player);
    int64_t urgency = 0;
    // Without a route of its own the company keeps the urgency of 0 set above.
    if (d != -1)
    {
        // In a small race the share of the summed days counts: with 60 days against a rival's 140,
        // the urgency is 100 - 6000 / 200 = 70, and the rival's would be 30.
        if (state->GetCompetitorCount() <= 2)
        {
            int64_t sum = 0;
            for (int k = 0; k < kPlayerSlotCount; ++k)
                if (IsCountedCompany(k) && state->GetPlayerDays(k) != -1) sum += state->GetPlayerDays(k);
            // A sum equal to its own days means nobody else has a route, which gives full urgency;
            // testing for 0 also guards the division.
            urgency = sum == 0 || sum == d ? 100 : 100 - (int64_t)d * 100 / sum;
        }
        else
        {
            const int32_t w = state->GetPlayerDays(last);
            // The last ranked company's days are the divisor below, so 0 has to leave here.
            if (w == 0 || d > w)
            {
                m_iUrgency = 0;
                return;
            }
            // In a larger field the days are measured against the last ranked company: 50 days
            // against 200 give 75, and the last one itself gets 0, unless it is the only one
            // ranked.
            urgency = state->GetRanked(0) == last && last == player ? 100 : 100 - (int64_t)d * 100 / w;
        }
    }
    // A route the game's end would cut off is given up below Normal, or when even the fastest
    // construction would not make it.
    const int32_t daysToEnd = game.GetDaysToEnd();
    // With 90 days left and a route of 100 that level 2 cuts to 70, the urgency stands from Normal
    // on and is 0 below it.
    if (daysToEnd <= d && (game.GetGameOptions().Difficulty < kNormalDifficulty || daysToEnd < Scaled(d, 2)))
        urgency = 0;
    // The company's only award project keeps a floor of 25 instead of falling idle. The early
    // returns above do not reach this line.
    if (m_pAI && m_pAI->m_iAwardProjects == 1 && urgency == 0) urgency = 25;
    m_iUrgency = (int32_t)urgency;
}

void PJTranscon::UpdateNeeds()
{
    SumMoveNeeds();
    SetTargetFromMoves(2);
}

void PJTranscon::UpdateValue()
{
    CTransconState* state = GetState();
    CTransconBonus* award = GetAward();
    if (!state || !award)
    {
        m_bDone = true;
        return;
    }
    const int player = GetPlayerId();
    // Ends the project once the route can no longer be won.
    if (!award->IsStillAvailable(player, m_iRoute))
    {
        m_iValue = 0;
        // Counted once, when the project ends.
        if (!m_bDone && m_pAI && !award->CanPlayerCompete(player)) --m_pAI->m_iAwardProjects;
        m_bDone = true;
        return;
    }
    // The prestige is asked for with the company's present route days, so the value follows each
    // new evaluation.
    m_iValue = award->GetPrestigeForRoute(m_iRoute, state->GetPlayerDays(player), true);
}

// ---- the other operations ----

void PJTranscon::RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount])
{
    // Cleared first, so that each early return below leaves no interest behind.
    for (int k = 0; k < kPlayerSlotCount; ++k)
        interests[k] = 0;
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    const int player = GetPlayerId();
    const uint16_t leader = state->GetRanked(0);
    // The player is used as an index into interests, so it must be a real slot.
    if (!InSlots(player) || !IsSet(leader)) return;
    const int32_t l = state->GetPlayerDays(leader);
    const int32_t d = state->GetPlayerDays(player);
    // The leader's days are the divisor in the share below.
    if (l == 0) return;
    auto probe = [state](int k) { return state->GetProbeDays(k); };
    if (leader == player)
    {
        // A leader has no interest of its own here; it only marks the rivals whose probe days
        // would undercut its route.
        for (int k = 0; k < kPlayerSlotCount; ++k)
            if (k != player && IsCountedCompany(k) && probe(k) != -1 && probe(k) < d)
                interests[k] = kRivalInterestWhenLeading;
        return;
    }
    const int32_t own = probe(player);
    // With the leader at 200 days, 210 gives 5 percent and still interests the company, while 212
    // gives 6 and does not. The division drops the fraction, so 211 passes as well.
    if (own != -1 && (own < l || (int64_t)(own - l) * 100 / l <= kCloseToLeaderPercent))
        interests[player] = kOwnInterest;
    // Rivals are measured against the company's own days, not the leader's.
    for (int k = 0; k < kPlayerSlotCount; ++k)
        if (k != player && IsCountedCompany(k) && probe(k) != -1 && probe(k) < d)
            interests[k] = kRivalInterest;
}

bool PJTranscon::HandleUpdate(CPacket* update)
{
    // Each path returns false, so the update stays available to others.
    if (!update || update->GetType() != kUpdateAwardWon) return false;
    CAwardStatus status;
    bool whole = false;
    if (update->GetPayload())
    {
        Packet packet(update->GetPayload(), update->GetPayloadSize());
        // A record counts only if it was read completely; a damaged one must not end the project.
        whole = status.Read(packet, CVersionedArchive::GetCurrentVersion()) && !packet.hasError();
    }
    if (!whole)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR, "%s: award record of %d bytes ignored", getName(),
                                   update->GetPayloadSize());
        return false;
    }
    if (status.GetKind() != AWARD_TRANSCON || status.GetAwardIndex() != m_iAward ||
        status.GetRouteIndex() != m_iRoute)
        return false;
    // The route is decided, whether this company or another one won it.
    m_bDone = true;
    const int player = GetPlayerId();
    // A company with miles of its own in the award bears no grudge, and only the leading project
    // reacts, so one award does not sour relations several times.
    if (!m_pAI || status.GetPlayerMiles(player) >= 1 || !m_pAI->IsLeadingProject(this)) return false;
    // The first in id order on ties; nobody when no other company has miles.
    int winner = -1;
    int32_t most = 0;
    for (int k = 0; k < kPlayerSlotCount; ++k)
    {
        // Slots without a counted, existing company are passed over.
        if (k == player || !IsCountedCompany(k) || !FindCompany(k)) continue;
        if (status.GetPlayerMiles(k) > most)
        {
            most = status.GetPlayerMiles(k);
            winner = k;
        }
    }
    if (winner == -1) return false;
    const std::string reason = "He beat us to " + status.GetAwardName();
    m_pAI->AdjustDiplomacy(winner, kBeatenDegrees, false, reason.c_str());
    return false;
}

bool PJTranscon::IsCloseToGoal()
{
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return false;
    }
    const int player = GetPlayerId();
    const int32_t days = state->GetPlayerDays(player);
    const CPersonality* personality = m_pAI ? m_pAI->m_pPersonality : nullptr;
    // A leader without a route (nobody has one) is not close to anything.
    return personality && player >= 0 && state->GetRanked(0) == player && days >= 0 &&
           days / kWeekDays <= personality->m_iDelayBankruptcyWeeks;
}

// Takes out of the list the segments that the company's own route runs over, so that what remains
// is not needed for this project.
void PJTranscon::FilterSegments(IntArray& segmentIds)
{
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    const LinkedList* legs = state->GetLegs(GetPlayerId());
    if (!legs) return;
    // Runs backwards because removeAt shifts the later entries down; the ones still to be visited
    // keep their index.
    for (int i = segmentIds.getUsedSize() - 1; i >= 0; --i)
    {
        const int32_t id = segmentIds.get(i);
        for (LinkedListNode* n = legs->getHead(); n; n = n->next)
        {
            const auto* leg = static_cast<const CTransconLeg*>(n->object);
            if (leg && leg->m_iSegment != -1 && leg->m_iSegment == id)
            {
                segmentIds.removeAt(i);
                // The entry at i is gone, so the search through the legs has to stop here.
                break;
            }
        }
    }
}

void PJTranscon::UpdateRivals()
{
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    const int player = GetPlayerId();
    const int place = state->GetRankOf(player);
    // Only a company in the first four places of a race with at least two competitors has a
    // closest rival.
    if (!m_pAI || place == -1 || place >= kRivalPlaces || state->GetCompetitorCount() < 2) return;
    const uint16_t leader = state->GetRanked(0);
    // The leader looks back at the runner-up; everyone else looks at the leader.
    const uint16_t rival = leader == player ? state->GetRanked(1) : leader;
    if (!IsSet(rival)) return;
    const std::string reason = std::string("Closest ") + getName() + " rival";
    m_pAI->AdjustDiplomacy(rival, kRivalDegrees, false, reason.c_str());
}

void PJTranscon::PeriodicWork()
{
    CTransconState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    CPlayer* company = GetCompany();
    if (!company || !m_pAI) return;
    const int player = company->GetPlayerId();
    const uint16_t leader = state->GetRanked(0);
    // Without a second ranked company there is no race to interfere in.
    if (!IsSet(leader) || !IsSet(state->GetRanked(1))) return;
    // A leading company does not attack; the others only a leader they are close behind.
    if (leader == player) return;
    // With the leader at 70 days, a company at 100 may still attack and one at 101 may not.
    if (state->GetPlayerDays(player) - kAttackDays > state->GetPlayerDays(leader)) return;
    CPlayer* target = FindCompany(leader);
    if (!target || target->IsInBankruptcy()) return;

    AttackTransconLeader(*this, *m_pAI, *company, *target, *state);
}

// Adds at most one influence move against a segment the leader is building for its route. It
// relies on the caller to have judged whether an attack is due; here only the target, the action
// and the chance are settled.
void AttackTransconLeader(CAIProject& project, CAIPlayer& ai, const CPlayer& company, const CPlayer& leader,
                          const CTransconState& state)
{
    CGame& game = GetGame();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    const int leaderId = leader.GetPlayerId();
    const CTrackSegment* building = nullptr;
    if (const LinkedList* legs = state.GetLegs(leaderId))
    {
        // Stops at the first leg that fits, in the order of the leader's route.
        for (LinkedListNode* n = legs->getHead(); n && !building; n = n->next)
        {
            const auto* leg = static_cast<const CTransconLeg*>(n->object);
            const CTrackSegment* segment = leg ? segments.GetSegment(leg->m_iSegment) : nullptr;
            if (segment && segment->IsUnderConstruction() && segment->m_iMark != 0 &&
                !segment->IsServiceHalted() && segment->GetOwner() == leaderId)
                building = segment;
        }
    }
    if (!building) return;
    const CCardDeck* deck = game.GetCardDeck();
    const InfluenceAction* first =
        deck ? deck->FindActionById(AI_INF_TARGET_TRACK_OPP, kActionAttackTrackA) : nullptr;
    const InfluenceAction* second =
        deck ? deck->FindActionById(AI_INF_TARGET_TRACK_OPP, kActionAttackTrackB) : nullptr;
    // Both actions must be in the deck, since the choice between them compares the cards held for
    // each.
    if (!first || !second) return;
    const int a = CountCardsFor(company, *first);
    const int b = CountCardsFor(company, *second);
    int chance = 100;
    // Against a computer leader the chance stays at 100, which the draw below cannot exceed; a
    // human leader is spared according to the game's influence option.
    if (!leader.IsComputer())
        chance = ScaleByInfluenceFrequency(chance, game.GetGameOptions().InfluenceFrequency);
    if (game.GetAIRandom().Random(1, 100, "attack transcon rival") > chance) return;
    // Takes the action the company holds more cards for: 3 against 1 picks A, while 2 against 2
    // picks B. The log line is written only when a move was really added.
    if (ai.NewMove<CAIMoveInfluence>(&project, AI_MOVE_INFLUENCE, (int32_t)AI_INF_TARGET_TRACK_OPP,
                                     building->GetId(), a <= b ? kActionAttackTrackB : kActionAttackTrackA) &&
        theLogger)
        theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s added move to attack %s for %s",
                               company.GetName().c_str(), leader.GetName().c_str(), project.getName());
}
