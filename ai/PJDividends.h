// The dividends project: once a year, in December, the computer company sets the highest dividend
// level that last year's operating income can pay. It makes no moves; the one request goes
// straight to the request queue. It lives while the company's dividends can be paid.
#pragma once

#include "ai/AIProject.h"

#include <cstdint>

class CPlayer;

class PJDividends : public CAIProject
{
public:
    PJDividends();
    ~PJDividends() override;

    // The base's work, then the decision at the first pass in each December.
    void doit() override;
    int GetType() const override { return PJ_DIVIDENDS; }
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    // 0 ends the project.
    void UpdateValue() override;

    // The highest level whose payment last year's operating income covers; 0 when none does.
    static int32_t ChooseLevel(const CPlayer& company);
    // The company of the AI, or null.
    CPlayer* GetCompany() const;

    // The calendar year of the last decision.
    int32_t m_iLastYear = 0;
};
