// The transcon project: one computer company races for one route of a transcontinental award. It
// builds the legs of the company's quickest route as the route's transcon state reports it, asks
// for access to cities it cannot enter, chooses how fast its segments are built, offers for
// shortline segments that shorten the route, plays influence cards against the leading rival's
// track under construction and cools toward the closest rival. The AI player makes one for every
// route the company may compete for.
#pragma once

#include "ai/AIProject.h"

#include <cstdint>

class CAIPlayer;
class CPlayer;
class CTransconBonus;
class CTransconState;

// What the choice of the construction level weighs, in days.
struct CTransconPace
{
    // The level reached so far (the level the choice starts from).
    int level = 0;
    // The company's route days and its total days (scaled for the level reached).
    int32_t routeDays = 0;
    int32_t totalDays = 0;
    // Days left until the game ends.
    int32_t daysToEnd = 0;
    // 2, or 1 when bankruptcy ends a company's game.
    int highest = 2;
    // Whether the company leads the ranking; the runner-up's total days then (-1 for none).
    bool leads = false;
    int32_t runnerUpTotal = -1;
    // The total days of the other company that leads; -1 when none does.
    int32_t leaderTotal = -1;
};

// The attack on the leader of a route: on the first leg of the leader's route whose segment is
// under construction, changed since it was judged, not halted and the leader's own, an influence
// move with action 22 or 23 (the one whose cards the company holds fewer of takes 23), when the
// draw allows it. The prevention project attacks the same way.
void AttackTransconLeader(CAIProject& project, CAIPlayer& ai, const CPlayer& company, const CPlayer& leader,
                          const CTransconState& state);

class PJTranscon : public CAIProject
{
public:
    // The route of the award at the scenario's award index; a pair the scenario does not hold is
    // logged and leaves the project without a target (it ends at its next value check). Without
    // a pair the project waits for read to give it one.
    explicit PJTranscon(int32_t award = -1, int32_t route = -1);
    ~PJTranscon() override;

    // Re-plans on each base evaluation of the state, the base's work, then the rate requests.
    void doit() override;
    // The base record, then the award and the route as words.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;
    // From the state's days with the auctioned segment.
    void RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount]) override;
    // Answers nothing; an award won on this route ends the project.
    bool HandleUpdate(CPacket* update) override;
    int GetType() const override { return PJ_TRANSCON; }
    bool IsCloseToGoal() override;
    // Strikes the segments of the company's route.
    void FilterSegments(IntArray& segmentIds) override;
    void UpdateRivals() override;
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    void UpdateValue() override;
    // The attack on the leader's track under construction.
    void PeriodicWork() override;

    // The route's state in the AI's world state, or null.
    CTransconState* GetState() const;
    // The company of the AI, or null.
    CPlayer* GetCompany() const;
    // The award, when the index names a transcontinental award.
    CTransconBonus* GetAward() const;

    // The construction level for the pace: faster when the game would end first, slower while
    // the runner-up stays behind, as fast as needed to beat another leader.
    static int ChooseBuildLevel(const CTransconPace& pace);
    // The key of this project's construction-rate wishes.
    int32_t RateRequesterKey() const { return (m_iAward << 16) | (m_iRoute & 0xFFFF); }

    int32_t m_iRoute;
    int32_t m_iAward;
    int32_t m_iBuildLevel = 0;
    int32_t m_tLastRateRequest = 0;
    // The state's evaluation time last acted upon; none yet.
    int32_t m_tStateStamp = -1;

private:
    // The re-plan after a new base evaluation; false when the call ends there.
    bool Replan(CTransconState& state);
    void PlanLegs(CTransconState& state, int player);
    void PlanBuildLevel(CTransconState& state, CPlayer& company);
    void PlanShortlinePurchase(CTransconState& state, CPlayer& company);
    void RequestConstructionRates(CTransconState& state, int player);
    // Whether the scenario holds the award and the route; logs the pair when not.
    bool HasTarget(const char* where) const;
};
