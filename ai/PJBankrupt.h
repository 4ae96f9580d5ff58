// The bankruptcy project: keeps the company solvent. Every half month it weighs the months of cash
// left and borrows, turns desperate (borrows all it can, sells its trains, auctions its track,
// raids a rich rival's stock) or, when the position is hopeless, goes into bankruptcy willingly;
// while in bankruptcy it decides when to leave it. On the side it sets which influence cards the
// company buys and at which level, and now and then raids the stock of a rich rival.
#pragma once

#include "ai/AIProject.h"

#include <cstdint>

class CPlayer;

class PJBankrupt : public CAIProject
{
public:
    PJBankrupt();
    ~PJBankrupt() override;

    // The leaving rule while in bankruptcy, the base's work, then the test every 60 ticks.
    void doit() override;
    int GetType() const override { return PJ_BANKRUPT; }
    bool WantsSegment(CTrackSegment* segment) override { return false; }
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    void UpdateValue() override;
    // The stock raid on a rich rival while the company loses money; at most one per period.
    void PeriodicWork() override;

    void DoWilling();
    // Borrows when the rate and the need call for it, then sets the graft.
    void ConsiderLoan();
    void DoDesperate();

    // Whole months of cash left against the monthly loss; 9999 without a loss.
    int64_t GetMonthsOfCash() const;
    // The company of the AI, or null.
    CPlayer* GetCompany() const;

    int32_t m_tLastTest = 0;
    int32_t m_tLastLoan = 0;
    int32_t m_tLastSale = 0;
    uint32_t m_tLastSaleClock = 0;

private:
    // The card type of the most wanted card resource, posted as the type to buy, and the level.
    void SetGraft(CPlayer* company, int64_t income, int64_t cash);
    // The influence move of the stock raid on the rival.
    void MakeStockRaid(int rival);
};
