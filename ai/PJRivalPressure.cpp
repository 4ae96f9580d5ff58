// The rival pressure project. Points are prestige; "monthly income" is the company's last four
// weeks' net cash flow; every request goes out as the company's own.
#include "ai/PJRivalPressure.h"

#include "ai/AIChat.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"
#include "lib/RandomGenerator.h"
#include "world/City.h"
#include "world/CityArray.h"

#include <algorithm>
#include <cstdint>

namespace
{

constexpr int32_t kWar = 0;
constexpr int32_t kPeace = 1;
constexpr int32_t kStanceCheckTicks = 120;
constexpr int32_t kMonthTicks = 120;
constexpr int kPrestigeVictory = 0;
constexpr int kNormalDifficulty = 2;
// War needs this many months since the last change, and lasts no longer.
constexpr int32_t kWarMonths = 12;
// A company out of the game or without income keeps a war only this long.
constexpr int32_t kPoorWarMonths = 6;
constexpr int64_t kMonthsToLast = 3;
// Above this share of shared cities the two have too much in common to fight.
constexpr int64_t kSharedPercent = 60;
// An attitude of -40 or lower is needed to declare, while an unanswered war goes on as long as it
// stays below -20. The gap keeps a small change of mood from reversing the stance.
constexpr int kWarAttitude = -40;
constexpr int kKeepWarAttitude = -20;
// The other wars that keep the company from opening one the rival does not answer.
constexpr int kOtherWars = 1;

constexpr char kActionInvestigation = 64;
constexpr char kActionStrike = 65;
constexpr char kActionFinancialPanic = 66;

bool IsPrestigeVictory()
{
    const CScenario* scenario = GetGame().GetScenario();
    return scenario && scenario->GetVictoryType() == kPrestigeVictory;
}

// The chance scaled by the influence frequency for a rival a person runs.
int ScaledForRival(int chance, const CPlayer& rival)
{
    if (rival.IsComputer()) return chance;
    return ScaleByInfluenceFrequency(chance, GetGame().GetGameOptions().InfluenceFrequency);
}

} // namespace

PJRivalPressure::PJRivalPressure(int rival) : m_sRival((int16_t)rival)
{
    const CPlayer* company = FindCompany(rival);
    if (company)
        setName(("SP: " + company->GetName()).c_str());
    else
        setName("SP: ERROR!");
}

PJRivalPressure::~PJRivalPressure() = default;

CPlayer* PJRivalPressure::GetCompany() const
{
    return FindCompany(GetPlayerId());
}

CPlayer* PJRivalPressure::GetRival() const
{
    return FindCompany(m_sRival);
}

// A missing rival or company returns before the base's work and leaves the done flag alone; a
// rival out of the game or at its goal marks the project done and also skips the base. The
// company's own goal marks it done too, but the rest of the call still runs.
void PJRivalPressure::doit()
{
    CPlayer* rival = GetRival();
    if (!rival) return;
    if (rival->IsOutOfGame() || rival->HasReachedGoal())
    {
        m_bDone = true;
        return;
    }
    CPlayer* company = GetCompany();
    if (!company) return;

    // A change of places shows only between two readings, so the old points are saved before the
    // fields are refreshed. Both fields start at 0, a tie, so a new project posts no chat on its
    // first run.
    const int32_t ownBefore = m_iOwnPoints;
    const int32_t rivalBefore = m_iRivalPoints;
    m_iOwnPoints = company->GetPoints();
    m_iRivalPoints = rival->GetPoints();
    if (company->HasReachedGoal()) m_bDone = true;

    if (IsPrestigeVictory() && m_pAI)
    {
        // Both comparisons are strict. Going from 52 against 50 to 49 against 51 posts the drop,
        // but a reading of 50 against 50 in between silences both steps, since a tie is neither
        // ahead nor behind.
        if (ownBefore > rivalBefore && m_iOwnPoints < m_iRivalPoints)
            m_pAI->PostChat(Chat(AICHAT_PrestigeDropsBelowPlayer, m_sRival, false));
        else if (ownBefore < rivalBefore && m_iOwnPoints > m_iRivalPoints &&
                 GetGame().GetGameOptions().Difficulty >= kNormalDifficulty)
            m_pAI->PostChat(Chat(AICHAT_PrestigeExceedsPlayer, m_sRival, false));
    }

    // UpdateValue gives 0 for a rival no stronger than the average. Peace is then asked for
    // without waiting for the stance timer or weighing anything, and the relation test stops the
    // requests once peace holds.
    if (m_iValue < 1)
    {
        if (company->GetRelation(m_sRival) == kWar) ChangeStance(*company, *rival, kPeace, true);
    }
    else if (Now() - m_tLastStanceCheck >= kStanceCheckTicks)
    {
        m_tLastStanceCheck = Now();
        WeighStance(*company, *rival);
    }

    CAIProject::doit();
}

void PJRivalPressure::WeighStance(CPlayer& company, CPlayer& rival)
{
    CGame& game = GetGame();
    const int player = company.GetPlayerId();

    int64_t own = 0;
    int64_t both = 0;
    const CCityArray& cities = game.GetCityArray();
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (!city || !city->HasPlayerPresence(player, true, -1)) continue;
        ++own;
        if (city->HasPlayerPresence(m_sRival, true, -1)) ++both;
    }
    // With 10 cities of its own and 6 of them shared the share is 60: too high to declare, which
    // needs less than 60, yet still allowed in a running war. Without cities it is 0, and the test
    // for at least one shared city blocks a declaration.
    const int64_t share = own == 0 ? 0 : both * 100 / own;

    int otherWars = 0;
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (id == player || id == m_sRival || id == game.m_iShortlinePlayer || !FindCompany(id)) continue;
        if (company.GetMutualRelation(id) == kWar) ++otherWars;
    }

    const int32_t months = (Now() - m_tLastStanceChange) / kMonthTicks;
    const int64_t income = company.GetNetCashFlow();
    const bool atWar = company.GetRelation(m_sRival) == kWar;
    const bool answered = rival.GetRelation(player) == kWar;
    const int attitude = m_pAI ? m_pAI->GetAttitude(m_sRival) : 0;

    const bool declare = !company.IsOutOfGame() && income > 0 && !atWar &&
                         !(otherWars > kOtherWars && !answered) && both >= 1 && share < kSharedPercent &&
                         !company.IsInBankruptcy() && attitude <= kWarAttitude && months >= kWarMonths;
    if (declare)
    {
        ChangeStance(company, rival, kWar, false);
        return;
    }
    if (!atWar) return;

    // ChangeStance restarts the month count, so a war is measured from its declaration. An income
    // of exactly 0 counts as poor and gets 6 months, not 12.
    const int32_t limit = company.IsOutOfGame() || income < 1 ? kPoorWarMonths : kWarMonths;
    bool lasts = true;
    if (income < 0)
    {
        int64_t loan = 0;
        int32_t rate = 0;
        company.GetLoanTerms(loan, rate, 0);
        // Cash and loan together must cover three months of losses. With 200 in cash, a loan of
        // 100 and an income of -100 the quotient is 3 and the war may last; with 1 less in cash it
        // is 2 and peace follows. The test for negative income also keeps the divisor from being
        // 0.
        lasts = (company.GetCash() + loan) / -income >= kMonthsToLast;
    }
    const bool keep = !company.IsInBankruptcy() && months < limit && lasts &&
                      (answered || attitude < kKeepWarAttitude) && share <= kSharedPercent;
    if (!keep) ChangeStance(company, rival, kPeace, false);
}

// The relation is requested through the queue, not set here, but the time is noted at once. It
// restarts the month count in WeighStance, and the copy given to the AI player is what AfterLoad
// reads back. The careless flag changes only the log text.
void PJRivalPressure::ChangeStance(CPlayer& company, CPlayer& rival, int32_t state, bool careless)
{
    if (theLogger)
        theLogger->logCategory(LOGCAT_AIDiplomacy, LOG_INFO,
                               careless ? "%s changes to %s with %s because he doesn't care anymore."
                                        : "%s changes to %s with %s",
                               company.GetName().c_str(), CPlayer::DiplomacyStateName(state),
                               rival.GetName().c_str());
    GetApp().GetRequestQueue().SetDiplomacy(m_sRival, state, company.GetPlayerId());
    m_tLastStanceChange = Now();
    if (m_pAI) m_pAI->SetPeaceOfferTime(m_sRival, m_tLastStanceChange);
}

void PJRivalPressure::AfterLoad()
{
    if (m_pAI) m_tLastStanceChange = m_pAI->GetPeaceOfferTime(m_sRival);
}

// Equal points give 60, and the gap lowers it relative to the larger score: 90 against 100 gives 3
// * -10 * 20 / 100 + 60 = 54, whichever side leads. Holding the divisor at 1 or more covers scores
// of 0, and negative results are raised to 0. If either company is missing, the former urgency
// stays.
void PJRivalPressure::UpdateUrgency()
{
    const CPlayer* company = GetCompany();
    const CPlayer* rival = GetRival();
    if (company && rival)
    {
        const int64_t own = company->GetPoints();
        const int64_t other = rival->GetPoints();
        const int64_t urgency = own <= other ? 3 * (own - other) * 20 / std::max<int64_t>(other, 1) + 60
                                             : 3 * (other - own) * 20 / std::max<int64_t>(own, 1) + 60;
        m_iUrgency = (int32_t)std::min<int64_t>(urgency, INT32_MAX);
    }
    if (m_iUrgency < 0) m_iUrgency = 0;
}

void PJRivalPressure::UpdateNeeds()
{
    SumMoveNeeds();
}

// The average includes this company and the rival itself. With 100, 50 and 30 points it is 60, so
// at 50 percent the rival with 100 is worth 50 * 40 / 100 = 20. Without a personality the
// percentage is 0, and so is the value, which makes doit seek peace.
void PJRivalPressure::UpdateValue()
{
    const CPlayer* rival = GetRival();
    if (!rival) return;
    CGame& game = GetGame();
    int64_t total = 0;
    int64_t count = 0;
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        const CPlayer* other = FindCompany(id);
        if (!other || id == game.m_iShortlinePlayer) continue;
        total += other->GetPoints();
        ++count;
    }
    const int64_t average = count == 0 ? 0 : total / count;
    const int64_t percent =
        m_pAI && m_pAI->m_pPersonality ? m_pAI->m_pPersonality->m_iSubvertRewardPercent : 0;
    const int64_t points = rival->GetPoints();
    m_iValue = points > average ? (int32_t)(percent * (points - average) / 100) : 0;
}

void PJRivalPressure::AddInfluence(char action)
{
    if (m_pAI)
        m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, (int32_t)AI_INF_TARGET_PLAYER,
                                         (int32_t)m_sRival, action);
}

void PJRivalPressure::PeriodicWork()
{
    CPlayer* company = GetCompany();
    CPlayer* rival = GetRival();
    if (!company || !rival || !m_pAI || !m_pAI->m_pPersonality) return;
    const CPersonality& personality = *m_pAI->m_pPersonality;
    CRandomGenerator& draws = GetGame().GetAIRandom();
    const int bias = m_pAI->GetRelationBias(m_sRival);

    const int investigation = ScaledForRival(bias + personality.m_iInvestigation, *rival);
    // The draw stands last in the condition, so the AI's random sequence advances only when the
    // victory type and the points already allow the card.
    if (IsPrestigeVictory() && rival->GetPoints() > company->GetPoints() &&
        draws.Random(1, 100, "iInvestigation") <= investigation)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s Adding Investigation move against %s",
                                   company->GetName().c_str(), rival->GetName().c_str());
        AddInfluence(kActionInvestigation);
        return;
    }

    if (!rival->IsInBankruptcy()) return;

    int strike = personality.m_iStrike;
    if (rival->IsInFinancialPanic()) strike += personality.m_iStrikeFPBonus;
    strike = ScaledForRival(strike + bias, *rival);
    if (!rival->IsOutOfGame() && rival->GetNetCashFlow() > 0 && draws.Random(1, 100, "iStrike") <= strike)
    {
        AddInfluence(kActionStrike);
        return;
    }

    // The influence frequency scales only the personality's base chance here. The bonuses and the
    // bias are added in full afterwards, whereas the strike chance is scaled with both already in
    // it.
    int panic = ScaledForRival(personality.m_iFinancialPanic, *rival);
    if (rival->IsOperationHalted()) panic += personality.m_iFinancialPanicStrikeBonus;
    if (rival->GetCash() < rival->GetCommittedExpense()) panic += personality.m_iFinancialPanicCommitBonus;
    panic += bias;
    if (draws.Random(1, 100, "iFinancialPanic") <= panic) AddInfluence(kActionFinancialPanic);
}
