// The transcon prevention project: one route of a transcontinental award that the company may not
// compete for, pursued only to slow down the company that leads the race for it. It plays
// influence cards against the leader's track under construction and cools the company's
// diplomacy toward the leader. It reads the route's transcon state and lives until the state
// ends, the award is won on the route or the company reaches the scenario's goal.
#pragma once

#include "ai/AIProject.h"

#include <cstdint>

class CPlayer;
class CTransconState;

class PJTransconPrevent : public CAIProject
{
public:
    // The award and route; a pair the scenario does not hold is logged and leaves the project
    // without a target.
    explicit PJTransconPrevent(int award = -1, int route = -1);
    ~PJTransconPrevent() override;

    void doit() override;
    // The base record, then the award and the route as words.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;
    // A won award that names this award and route ends the project; never consumed.
    bool HandleUpdate(CPacket* update) override;
    int GetType() const override { return PJ_TRANSCON_PREVENT; }
    void UpdateRivals() override;
    // Pressing while some company still needs a while to complete the route.
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    void UpdateValue() override;
    // The attack on the leader's segment under construction.
    void PeriodicWork() override;

    // The route's transcon state; without one the project is done.
    CTransconState* GetState();
    // The company of the AI, or null.
    CPlayer* GetCompany() const;

    int32_t m_iRoute = -1;
    int32_t m_iAward = -1;

private:
    // Keeps the pair when the scenario holds it, else logs and keeps none.
    void SetTarget(int award, int route);
};
