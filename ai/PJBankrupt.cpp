// The bankruptcy project. The company's cash, its monthly income figure (negative while it loses
// money), its loan terms and its segments decide; every request goes out as the company's own.
#include "ai/PJBankrupt.h"

#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/IntArray.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{

// Stands for "not losing money"; it is large so that such a company passes an ordinary months
// standard in doit.
constexpr int64_t kNoLossMonths = 9999;
constexpr int32_t kTestTicks = 60;
// ConsiderLoan waives this spacing once cash is zero or below.
constexpr int32_t kLoanSpacingTicks = 270;
constexpr int32_t kLoanTermYears = 10;
constexpr int32_t kLoanWord = -1;
constexpr int64_t kMinimumLoan = 200000;
constexpr int64_t kFatalClearIncome = 100000;
constexpr int64_t kGraftCash = 10000000;
constexpr int32_t kGraftLevel = 3;
constexpr int64_t kRaidRivalCash = 2000000;
constexpr uint32_t kAuctionSpacingSeconds = 90;
constexpr int64_t kDisposalTrafficLimit = 200;
constexpr int kDisposalKinds = 4;
constexpr int kWillingSegments = 4;
constexpr int kWillingChance = 5;
constexpr char kActionStockRaid = 67;
constexpr int kLedgerLoanInterest = 8;
constexpr int kLedgerPoints = 40;
constexpr int kDecember = 11;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Sums and products of outside amounts saturate instead of wrapping.
int64_t Clamp128(__int128 value)
{
    if (value > kMax) return kMax;
    if (value < kMin) return kMin;
    return (int64_t)value;
}

int64_t SatAdd(int64_t a, int64_t b)
{
    return Clamp128((__int128)a + b);
}

// value x 150 / (cash x 100), the pressure of a need on positive cash.
int64_t Pressure(int64_t value, int64_t cash)
{
    // Cash must be above zero, or this divides by zero; callers use a fixed 5 otherwise. A value
    // of 3,000,000 on cash of 1,000,000 gives 4, the half being cut off.
    return Clamp128((__int128)value * 150 / ((__int128)cash * 100));
}

bool LogsAt(int category)
{
    return theLogger && theLogger->isEnabled(category, LOG_INFO);
}

const char* YesNo(bool value)
{
    return value ? "true" : "false";
}

// The company's monthly income figure; 0 out of the game.
int64_t IncomeOf(const CPlayer* company)
{
    return company->IsOutOfGame() ? 0 : company->GetNetCashFlow();
}

} // namespace

PJBankrupt::PJBankrupt()
{
    setName("Avd Bankrupt");
    m_tCheckInterval = GetCheckInterval(PJ_BANKRUPT);
}

PJBankrupt::~PJBankrupt() = default;

CPlayer* PJBankrupt::GetCompany() const
{
    const int player = GetPlayerId();
    if (player < 0) return nullptr;
    return GetGame().GetPlayerArray().GetPlayer(player);
}

int64_t PJBankrupt::GetMonthsOfCash() const
{
    const CPlayer* company = GetCompany();
    if (!company || company->IsOutOfGame() || company->GetNetCashFlow() >= 0) return kNoLossMonths;
    // Cash of 900,000 with a flow of -200,000 gives 4 months. Cash of -500,000 gives -2, so an
    // overdrawn company can fall below even a standard of 0. The division is done in 128 bits
    // because the lowest 64-bit value divided by -1 does not fit.
    return Clamp128(-((__int128)company->GetCash() / company->GetNetCashFlow()));
}

// Works in three steps: ask to leave bankruptcy when the moment suits, run the base project, then,
// at most once in kTestTicks and outside bankruptcy, choose one way to treat the company's cash
// position.
void PJBankrupt::doit()
{
    CPlayer* company = GetCompany();
    if (!company) return;
    CGame& game = GetGame();
    const int player = company->GetPlayerId();

    if (company->IsInBankruptcy() && company->CanDeclareBankruptcy())
    {
        // A company whose AI reports HasTranscon leaves at once; another waits for a December in
        // which the economy is in neither depression nor recession.
        bool leave = m_pAI && m_pAI->HasTranscon();
        if (!leave)
        {
            int year = 0, month = 0;
            game.GetDate(&year, &month);
            const int state = GetEconomy().GetState();
            leave = state != ECONOMY_DEPRESSION && state != ECONOMY_RECESSION && month == kDecember;
        }
        if (leave) GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_LEAVE_BANKRUPTCY, player);
    }

    CAIProject::doit();

    const int32_t now = Now();
    // This comes after the base class's work, so a bankrupt company's project still gets that part
    // of its turn.
    if (company->IsInBankruptcy() || now < m_tLastTest + kTestTicks) return;
    m_tLastTest = now;
    const int64_t months = GetMonthsOfCash();
    // Without a personality the standard is 0, and then only a debt of at least one full month's
    // loss fails it.
    const int standard =
        m_pAI && m_pAI->m_pPersonality ? m_pAI->m_pPersonality->m_iStandardBankrupcyMonths : 0;
    // The order matters: a goal close by, fewer than 12 whole months to the end, or fatal
    // bankruptcy each rule out going bankrupt on purpose. With a standard of 6 and none of these,
    // 4 months of cash leads to ConsiderLoan and 2 months to DoWilling.
    if (months >= standard)
        ConsiderLoan();
    else if (m_pAI && m_pAI->HasProjectCloseToGoal())
        DoDesperate();
    else if ((game.m_iEndTime - now) / kAIProjectMonthTicks < 12)
        DoDesperate();
    else if (game.IsBankruptcyFatal())
        DoDesperate();
    else if (months > 2)
        ConsiderLoan();
    else
        DoWilling();
}

void PJBankrupt::DoWilling()
{
    CPlayer* company = GetCompany();
    if (!company) return;
    CGame& game = GetGame();
    // A roll of 1 to 5 passes, a 5% chance per call. The roll is drawn before the segment count is
    // looked at, so swapping the two tests would change the sequence the shared AI generator hands
    // out.
    if (game.GetAIRandom().Random(1, 100, "Bankruptcy method") > kWillingChance ||
        company->GetSegmentCount() < kWillingSegments)
        return;
    const CScenario* scenario = game.GetScenario();
    if (scenario && scenario->GetVictoryType() != 0) return;
    const int player = company->GetPlayerId();
    if (LogsAt(LOGCAT_AIBankrupt))
        theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO,
                               "PJBankrupt::DoWilling player %d willingly going into bankruptcy.", player);
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_ENTER_BANKRUPTCY, player);
}

// Borrows when the rate is low enough for either a losing company or one with a use for the money,
// then sets the influence purchases. The requests carry the decision out; here just the AI's notes
// and the loan time change.
void PJBankrupt::ConsiderLoan()
{
    CPlayer* company = GetCompany();
    if (!company) return;
    CGame& game = GetGame();
    const int32_t now = Now();
    const int64_t cash = company->GetCash();
    const int64_t income = IncomeOf(company);

    // Returning here also skips SetGraft, so the influence settings stay as they were until the
    // spacing has passed.
    if (now < m_tLastLoan + kLoanSpacingTicks && cash > 0) return;
    // Must come before slowStart is read below, so that a good income ends the slow start in this
    // same call.
    if (m_pAI && income > kFatalClearIncome) m_pAI->m_bBankruptcyFatal = false;

    int64_t limit = 0;
    int32_t rate = 0;
    company->GetLoanTerms(limit, rate, 0);
    if (limit > 0 && company->GetNextLoanTime() <= now)
    {
        // Need is a year of losses plus any debt. Cash of 600,000 losing 100,000 a month gives 6
        // months and a need of 1,200,000; cash of -200,000 with that loss gives 0 months and
        // 1,400,000.
        int64_t need = 0;
        int64_t months = 12;
        if (cash < 0)
        {
            months = 0;
            need = Clamp128(-(__int128)cash);
            if (income < 0) need = SatAdd(need, Clamp128((__int128)-12 * income));
        }
        else if (income < 0)
        {
            months = Clamp128((__int128)cash / -(__int128)income);
            need = Clamp128((__int128)-12 * income);
        }
        // The shorter the cash lasts, the higher the rate accepted below: 6 months left gives 6.
        // It turns negative beyond a year, so 20 months gives -8 and makes a loan harder to
        // justify.
        const int64_t boost = 12 - months;

        const bool slowStart = m_pAI && m_pAI->m_bBankruptcyFatal;
        bool useIt = false;
        int64_t pressure = 0;
        if (slowStart)
        {
            const int64_t committed = company->GetCommittedExpense();
            useIt = cash < committed;
            pressure = cash > 0 ? Pressure(committed, cash) : 5;
            // Cash above the committed expense lowers the need and can make it negative, which
            // leaves the amount at 0 and so stops the loan.
            need = SatAdd(need, Clamp128((__int128)committed - cash));
        }
        else
        {
            int64_t wanted = m_pAI ? m_pAI->GetOutstandingNeed(AI_RES_CASH) : 0;
            // Three months of income are taken off first, as the company can earn that part
            // itself.
            if (income > 0) wanted = Clamp128((__int128)wanted - (__int128)3 * income);
            if (wanted > cash)
            {
                useIt = true;
                pressure = cash > 0 ? Pressure(wanted, cash) : 5;
                // A small company accepts a rate two points higher for the same need.
                if (company->GetSegmentCount() < 20) pressure += 2;
                need = SatAdd(need, Clamp128((__int128)wanted - cash));
            }
        }

        int64_t amount = 0;
        // Rounds down to whole thousands but not below the minimum: 1,234,567 becomes 1,234,000,
        // and a need of 0 becomes 200,000.
        if (need >= 0) amount = std::max(need / 1000 * 1000, kMinimumLoan);
        const bool fatal = game.IsBankruptcyFatal();
        // Where bankruptcy is fatal both limits drop by one, so a loan needs a better rate.
        const int64_t t1 = fatal ? 4 : 5;
        const int64_t t2 = fatal ? 2 : 3;

        if (LogsAt(LOGCAT_AIBankrupt))
        {
            theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO,
                                   "%s considering loan of %lld at %d%%:", company->GetName().c_str(),
                                   (long long)limit, rate);
            theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO,
                                   " income=%lld, cash=%lld, months=%lld, rateBoost=%lld,", (long long)income,
                                   (long long)cash, (long long)months, (long long)boost);
            theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO, " couldUseIt=%s, need=%lld", YesNo(useIt),
                                   (long long)pressure);
            theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO, "  iAmountToBorrow = %lld, slowStart=%s",
                                   (long long)amount, YesNo(slowStart));
        }

        // With the limit at 5, a rate of 9 and a boost of 6 give 3 and pass, while a boost of 4
        // gives 5 and fails. A company that is not losing money can borrow by use alone.
        const bool byRate = rate - boost < t1 && income < 0;
        const bool byUse = rate - pressure < t2 && useIt;
        if ((byRate || byUse) && amount > 0)
        {
            // The cap comes last, so a lender's limit under kMinimumLoan still yields a loan, of
            // that smaller size.
            amount = std::min(amount, limit);
            GetApp().GetRequestQueue().LoanAdd(amount, rate, kLoanTermYears, kLoanWord,
                                               company->GetPlayerId());
            if (m_pAI) m_pAI->m_iLastLoanAmount = amount;
            m_tLastLoan = now;
        }
    }

    // Runs whether or not a loan was asked for.
    SetGraft(company, income, cash);
}

// Picks the card resource the AI is shortest of and buys at kGraftLevel when rich and earning,
// else at level 0.
void PJBankrupt::SetGraft(CPlayer* company, int64_t income, int64_t cash)
{
    int best = AI_RES_CARD_D;
    // Starting from the lowest value lets the first resource win even with a need of 0 or less;
    // equal needs keep the earlier one.
    int64_t most = kMin;
    for (int k = AI_RES_CARD_D; k < AI_RES_COUNT; ++k)
    {
        const int64_t need = m_pAI ? m_pAI->GetOutstandingNeed(k) : 0;
        if (need > most)
        {
            most = need;
            best = k;
        }
    }
    const int type = kAIResourceCardTypes[best - AI_RES_CARD_D];
    const int player = company->GetPlayerId();
    CRequestQueue& requests = GetApp().GetRequestQueue();
    // The type is sent even when the level below becomes 0.
    requests.SetBuyInfluenceType(type, player);
    const CScenario* scenario = GetGame().GetScenario();
    if (income > 0 && cash >= kGraftCash && scenario && scenario->IsInfluenceAllowed())
    {
        if (LogsAt(LOGCAT_AIDetail))
            theLogger->logCategory(LOGCAT_AIDetail, LOG_INFO, "%s sets graft to %s",
                                   company->GetName().c_str(), CardTypeName(type));
        requests.SetBuyInfluenceLevel(kGraftLevel, player);
    }
    else
    {
        requests.SetBuyInfluenceLevel(0, player);
    }
}

// Tries its remedies in a fixed order and stops at the first that applies: the largest loan on
// offer, selling trains, auctioning one segment, and last a stock raid on the richest rival.
// Influence buying is turned off before any of them.
void PJBankrupt::DoDesperate()
{
    CPlayer* company = GetCompany();
    if (!company) return;
    CGame& game = GetGame();
    const int player = company->GetPlayerId();
    const int32_t now = Now();
    CRequestQueue& requests = GetApp().GetRequestQueue();
    const bool logs = LogsAt(LOGCAT_AIBankrupt);
    if (logs)
        theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO, "%s is desperate", company->GetName().c_str());
    requests.SetBuyInfluenceLevel(0, player);

    int64_t limit = 0;
    int32_t rate = 0;
    company->GetLoanTerms(limit, rate, 0);
    if (limit > 0 && company->GetNextLoanTime() <= now)
    {
        if (logs)
            theLogger->logCategory(LOGCAT_AIBankrupt, LOG_INFO, "%s desperately adding loan of %lld at %d%%",
                                   company->GetName().c_str(), (long long)limit, rate);
        // Takes the full limit at whatever rate is offered, without the tests ConsiderLoan makes.
        requests.LoanAdd(limit, rate, kLoanTermYears, kLoanWord, player);
        if (m_pAI) m_pAI->m_iLastLoanAmount = limit;
        return;
    }

    if (m_pAI)
    {
        bool sold = false;
        const int types = game.GetLocoTypeCount();
        for (int type = 0; type < types; ++type)
        {
            const int owned = company->GetOwnedCount(type);
            if (owned <= 0) continue;
            // A negative count makes the buying move a sale. The cap keeps the number within 16
            // bits: 40,000 owned becomes -32,767.
            const int16_t count = (int16_t)-std::min(owned, (int)std::numeric_limits<int16_t>::max());
            m_pAI->NewMove<CAIMoveBuyTrain>(this, AI_MOVE_BUY_TRAIN, (int16_t)type, count);
            sold = true;
        }
        // Track is not put up for auction in a call that found trains to sell.
        if (sold) return;
    }

    const CPersonality* personality = m_pAI ? m_pAI->m_pPersonality : nullptr;
    const int32_t period = personality ? personality->m_iAuctionPeriod : 0;
    const int64_t clock = (uint32_t)CurrentTime();
    // Two clocks must both have run: game time for the personality's period and CurrentTime for
    // the fixed spacing, so a fast game cannot flood the players with auctions. The sums are
    // 64-bit so they do not wrap.
    if ((int64_t)now >= (int64_t)m_tLastSale + (int64_t)period * kAIProjectMonthTicks &&
        clock >= (int64_t)m_tLastSaleClock + kAuctionSpacingSeconds)
    {
        CTrackSegmentArray& world = game.GetTrackSegmentArray();
        ArrayList& owned = company->GetSegments();
        std::vector<int32_t> ids;
        for (int i = 0; i < owned.getUsedSize(); ++i)
        {
            const auto* segment = static_cast<const CTrackSegment*>(owned.get(i));
            if (segment && segment->IsSubstantiallyBuilt()) ids.push_back(segment->GetId());
        }
        // Ascending ids make the choice independent of the order in which the company's list holds
        // its segments.
        std::sort(ids.begin(), ids.end());
        IntArray candidates;
        for (int32_t id : ids)
            candidates.add(id);
        if (m_pAI) m_pAI->FilterSegments(candidates);
        // The criterion is the outer loop, so a segment meeting kind 0 goes before one with a
        // lower id that meets just kind 1.
        for (int kind = 0; kind < kDisposalKinds; ++kind)
        {
            for (int i = 0; i < candidates.getUsedSize(); ++i)
            {
                const CTrackSegment* segment = world.GetSegment(candidates.get(i));
                if (!segment || !segment->MeetsDisposalCriterion(kind, kDisposalTrafficLimit)) continue;
                requests.AuctionTrigger(0, segment->GetId(), segment->GetMarketValue(),
                                        segment->GetTrackValue(), 1, 1, player);
                // Both stamps are set together, as the next sale is measured against each. When no
                // segment qualifies they stay put and the raid below is considered.
                m_tLastSale = now;
                m_tLastSaleClock = (uint32_t)clock;
                return;
            }
        }
    }

    int richest = -1;
    int64_t richestCash = 0;
    CPlayerArray& players = game.GetPlayerArray();
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (id == player || id == game.m_iShortlinePlayer) continue;
        const CPlayer* other = players.GetPlayer(id);
        if (!other || other->IsShortline()) continue;
        // The first rival is taken whatever its cash, even if negative; after that only a strictly
        // richer one replaces it, so equals keep the lower id.
        if (richest < 0 || other->GetCash() > richestCash)
        {
            richest = id;
            richestCash = other->GetCash();
        }
    }
    const int64_t minimum = personality ? personality->m_iDesperateStockRaidMinimum : 0;
    // The roll comes last, so the generator is not drawn from when no rival has enough cash.
    if (richest >= 0 && richestCash >= minimum &&
        game.GetAIRandom().Random(1, 100, "desperate stock raid") <=
            ScaleByInfluenceFrequency(100, game.GetGameOptions().InfluenceFrequency))
        MakeStockRaid(richest);
}

void PJBankrupt::MakeStockRaid(int rival)
{
    if (m_pAI)
        m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, (int32_t)AI_INF_TARGET_PLAYER,
                                         (int32_t)rival, kActionStockRaid);
}

// While the company loses money, looks through the rivals in id order and raids the first that is
// rich enough and whose roll succeeds, at most one a call.
void PJBankrupt::PeriodicWork()
{
    CPlayer* company = GetCompany();
    if (!company || company->IsOutOfGame() || !m_pAI || !m_pAI->m_pPersonality) return;
    const int64_t income = company->GetNetCashFlow();
    if (income >= 0) return;
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    const int player = company->GetPlayerId();
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (id == player || id == game.m_iShortlinePlayer) continue;
        const CPlayer* rival = players.GetPlayer(id);
        if (!rival) break;
        if (rival->IsShortline()) continue;
        const int64_t cash = rival->GetCash();
        // A ninth of the rival's cash must exceed the monthly loss: 4,500,000 gives 500,000, which
        // qualifies against a loss of 400,000 but not against one of 500,000.
        if (cash <= kRaidRivalCash || cash / 9 <= -income) continue;
        int chance = m_pAI->m_pPersonality->m_iStockRaid;
        // The game's influence frequency option changes the chance against human rivals; computer
        // rivals face the personality's own figure.
        if (!rival->IsComputer())
            chance = ScaleByInfluenceFrequency(chance, game.GetGameOptions().InfluenceFrequency);
        // Each qualifying rival gets a roll of its own, so several rich rivals make a raid more
        // likely.
        if (game.GetAIRandom().Random(1, 100, "iStockRaid") <= chance)
        {
            MakeStockRaid(id);
            return;
        }
    }
}

void PJBankrupt::UpdateUrgency()
{
    if (GetCompany()) m_iUrgency = 75;
}

void PJBankrupt::UpdateNeeds()
{
    const CPlayer* company = GetCompany();
    if (!company) return;
    // The cash need is the loan interest summed from the ledger, so it follows what the company's
    // borrowing costs it.
    m_Needs[AI_RES_CASH] = company->SumMonthlyLedger(kLedgerLoanInterest, -1, 12);
    m_Target[AI_RES_CASH] = 0;
}

void PJBankrupt::UpdateValue()
{
    const CPlayer* company = GetCompany();
    if (!company) return;
    const int64_t value =
        (int64_t)company->GetBankruptcyOdds() + company->SumMonthlyLedger(kLedgerPoints, -1, 12);
    // The sum is made in 64 bits and held to the 32-bit range, so a huge ledger figure cannot flip
    // the sign of the value.
    m_iValue = (int32_t)std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max());
}
