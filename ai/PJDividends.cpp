// The dividends project: the yearly choice of the company's dividend level.
#include "ai/PJDividends.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"

namespace
{

constexpr int32_t kDividendLevels = 4;
constexpr int kDecember = 11;
constexpr int32_t kUrgency = 75;

} // namespace

PJDividends::PJDividends()
{
    setName("Dividends");
}

PJDividends::~PJDividends() = default;

CPlayer* PJDividends::GetCompany() const
{
    return GetGame().GetPlayerArray().GetPlayer(GetPlayerId());
}

int32_t PJDividends::ChooseLevel(const CPlayer& company)
{
    // Both sides in 64 bits: a large railroad's revenue passes what 32 bits hold.
    const int64_t income = company.GetOperatingIncome(-1, true, false);
    for (int32_t level = kDividendLevels - 1; level >= 1; --level)
        if (company.GetDividendAmount(level) <= income) return level;
    return 0;
}

void PJDividends::doit()
{
    CAIProject::doit();
    int year = 0, month = 0;
    GetGame().GetDate(&year, &month);
    if (year <= m_iLastYear || month != kDecember) return;
    // The year's decision is taken even without the company, so it is not retried.
    m_iLastYear = year;
    const CPlayer* company = GetCompany();
    if (!company) return;
    const int32_t level = ChooseLevel(*company);
    if (level != company->GetDividendLevel())
        GetApp().GetRequestQueue().PostValueRequest(COMMAND_SET_DIVIDEND_RATE, level, company->GetPlayerId());
}

void PJDividends::UpdateUrgency()
{
    const CPlayer* company = GetCompany();
    if (!company) return;
    m_iUrgency = company->GetYearlyRevenue(-1) > 0 ? kUrgency : 0;
}

void PJDividends::UpdateNeeds()
{
    const CPlayer* company = GetCompany();
    if (!company) return;
    m_Needs[AI_RES_CASH] = m_Target[AI_RES_CASH] = company->GetDividendAmount(kDividendLevels - 1);
}

void PJDividends::UpdateValue()
{
    const CPlayer* company = GetCompany();
    if (!company) return;
    m_iValue = company->GetDividendAdvice();
    if (m_iValue < 1) m_bDone = true;
}
