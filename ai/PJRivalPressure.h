// The rival pressure project: one rival company as one computer company sees it. It comments when
// the two swap places in prestige, declares war on the rival or makes peace with it, and now and
// then plays an influence card against it (an investigation, a strike, a financial panic). The AI
// player makes one for every other company but the shortline company; it lives until the rival
// leaves the game or either company reaches the scenario's goal.
#pragma once

#include "ai/AIProject.h"

#include <cstdint>

class CPlayer;

class PJRivalPressure : public CAIProject
{
public:
    // Named after the rival; a rival that is not there gives the error name.
    explicit PJRivalPressure(int rival = -1);
    ~PJRivalPressure() override;

    // The overtake chats and the stance toward the rival, then the base's work.
    void doit() override;
    int GetType() const override { return PJ_RIVAL_PRESSURE; }
    // The time of the last stance change is the AI player's, kept per company.
    void AfterLoad() override;
    // Rivals close in points are pressed hardest.
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    // A share of what the rival's points exceed the average company's.
    void UpdateValue() override;
    // At most one influence move on the rival.
    void PeriodicWork() override;

    // The company of the AI, or null.
    CPlayer* GetCompany() const;
    // The rival's record, or null.
    CPlayer* GetRival() const;

    int16_t m_sRival = -1;
    int32_t m_iRivalPoints = 0;
    int32_t m_iOwnPoints = 0;
    int32_t m_tLastStanceCheck = 0;
    int32_t m_tLastStanceChange = 0;

private:
    void WeighStance(CPlayer& company, CPlayer& rival);
    // Posts the relation toward the rival and keeps the time with the AI player.
    void ChangeStance(CPlayer& company, CPlayer& rival, int32_t state, bool careless);
    void AddInfluence(char action);
};
