// CPlayer: one railroad company, run by a human, by the computer, or the shortline company that
// owns the track nobody runs. It holds the company's identity (names, colour and logo, personality,
// headquarters and start site), its standing (prestige, relations), its property (track segments,
// locomotives) and its money: cash, the ledgers, loans and credit rating. Every dollar a company
// spends or earns is booked here (PlayerMoney.cpp). The engine thread is the only writer; the user
// interface and the computer opponents read through the query front.
#pragma once

#include "companies/CardHand.h"
#include "companies/CreditRating.h"
#include "companies/Ledger.h"
#include "companies/LoanList.h"
#include "companies/PlayerData.h"
#include "lib/ArrayList.h"
#include "lib/BitArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum PlayerKind : uint8_t
{
    PLAYER_KIND_HUMAN = 0,
    PLAYER_KIND_COMPUTER = 1,
    PLAYER_KIND_SHORTLINE = 2,
};

// Result codes of the locomotive and loan operations.
constexpr int PLAYER_OK = 0;
constexpr int PLAYER_NO_SEGMENT = 7;
constexpr int PLAYER_BAD_COUNT = 8;
constexpr int PLAYER_CANT_AFFORD = 11;
constexpr int PLAYER_OUT_OF_GAME = 21;
constexpr int PLAYER_NOT_ENOUGH_IDLE = 250;
constexpr int PLAYER_NO_LOCO_TYPE = 251;

// AssignOrPoolTrains: pool every locomotive of the type in the slot.
constexpr int kPoolAllLocos = 99999;
constexpr uint16_t kNoHQCity = 0xFFFF;
// RecordCargoDelivery: a delivery between two regions.
constexpr int kNoDeliveryRegion = 0xFFFF;
// A start-site index that means: the site named in the session's setting for this player.
constexpr int32_t kStartSiteFromSession = -2;
// Segments a company may have under construction at once.
constexpr int kMaxSegmentsUnderConstruction = 5;

// What a company is charged for, each booked under a ledger category.
namespace ExpenseKind
{
enum : int32_t
{
    Misc = 0,
    BuyTrain = 1,
    MaintainTrain = 2,
    BuildStation = 3,
    BuyLand = 4,
    LayTrack = 5,
    UpgradeTrack = 6,
    PayCrossingFees = 7,
    MaintainTrack = 8,
    MaintainManager = 9,
    MaintainStation = 10,
    BuyTrack = 11,
    LoanInterest = 12,
    LoanPrincipal = 13,
    LoanMade = 14,
    Dividend = 15,
    Lien = 16,
    CheatCode = 17,
};
}

namespace IncomeKind
{
enum : int32_t
{
    Misc = 0,
    Interest = 1,
    Loan = 2,
    Principal = 3,
    DeliverCargo = 4, // held as pending revenue until the weekly work pays it out
    SellTrack = 5,
    SellTrain = 6,
    Lien = 7,
    Bounty = 8,
    CheatCode = 9,
};
}

// Ledger categories of the monthly and yearly ledgers that other code names.
namespace LedgerCategory
{
enum : int
{
    CargoRevenuePaid = 13,
    OtherIncome = 17,
    CargoMiles = 22,   // + cargo class
    CargoUnits = 24,   // + cargo class
    LateUnits = 26,    // + cargo class
    CargoRevenue = 28, // + cargo class, at delivery
    CitiesServed = 32,
    PopulationServed = 33,
    SegmentCount = 34,
    FinishedTrackLength = 35,
    ConstructionSpending = 36,
    TrackWorth = 37,
    LocoCount = 38,
    TrainWorth = 39,
    PointsEarned = 40,
    PointTotal = 41,
    CreditRatingIndex = 42,
    CashThousands = 43,
    NetWorthThousands = 44,
    Bankruptcies = 53,
    MaintenancePerCargoMile = 61,
    Flags = 62,
};
}
constexpr int kPlayerLedgerCategories = 63;
// Values of the flags category.
constexpr int32_t kLedgerFlagBankrupt = 1;
constexpr int32_t kLedgerFlagCompanyEffect = 2;

// The company updates the periodic work and bankruptcy post (the player's id in the header).
constexpr int kUpdateDividendLevel = 1300;       // value: the new level
constexpr int kUpdateEnterBankruptcy = 1301;     // no value
constexpr int kUpdateLeaveBankruptcy = 1302;     // no value
constexpr int kUpdateVoluntaryBankruptcy = 1304; // value: the prestige lost (1303 when forced)
constexpr int kUpdatePlayerOutOfGame = 1310;     // no value
constexpr int kUpdateBuyLevel = 3325;            // no value
constexpr int kUpdateScandalPoints = 3341;       // no value
constexpr int kCargoClasses = 2;

// What a company asks of parts of the game that answer through this seam until they are wired
// in: the session's start-site settings, which the set-up screens will hold. The default says
// "none": no site name, so a company told to take the session's site is given one at random.
// The user's own settings are no answer: every machine picks the headquarters, and each machine
// has its own.
class CPlayerWorld
{
public:
    virtual ~CPlayerWorld() = default;

    // The start-site name the session holds for the player's slot.
    virtual std::string GetSessionStartSiteName(int player) { return std::string(); }
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetPlayerWorld(CPlayerWorld* world);
CPlayerWorld& GetPlayerWorld();

class CScenario;
class InfluenceCard;
class Logger;
struct ScandalRecord;
class CTrackSegment;
class CTimedEffect;
class CPlayerEffectList;

class CPlayer : public LibObject
{
public:
    CPlayer();
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Every member back to a new company's values; ledgers, locomotive arrays and region counts
    // sized for the running game.
    void Init();

    // Identity.
    int16_t GetPlayerId() const { return m_iPlayerId; }
    void SetPlayerId(int16_t id) { m_iPlayerId = id; }
    uint8_t GetType() const { return m_cType; }
    void SetType(uint8_t kind) { m_cType = kind; }
    bool IsShortline() const { return m_cType == PLAYER_KIND_SHORTLINE; }
    bool IsComputer() const { return m_cType == PLAYER_KIND_COMPUTER; }
    bool IsHuman() const { return m_cType == PLAYER_KIND_HUMAN; }
    bool IsLocalPlayer() const;
    // Computer and shortline companies are always ready.
    bool IsReady() const;
    void SetReady(bool ready) { m_bReady = ready; }

    const std::string& GetName() const { return m_sName; }
    const std::string& GetRailroadName() const { return m_sRailroadName; }
    const std::string& GetRailroadAbbrev() const { return m_sRailroadAbbrev; }
    // Cut to the first 16 characters.
    void SetName(const char* name);
    void SetRailroadNames(const char* name, const char* abbreviation);
    void PickRailroadName();
    // 0 the player name, 1 the railroad name, 2 the abbreviation, with the texts of a company that
    // has no railroad name yet.
    std::string GetNameText(int kind) const;
    static const char* PlayerTypeName(int kind);
    // The relation's name (0 war, 1 peace, 2 alliance), "unknown" for any other value.
    static const char* DiplomacyStateName(int32_t relation);

    int32_t GetColor() const { return m_iColor; }
    int32_t GetLogo() const { return m_iLogo; }
    // Claims the entry of the player array's table: false outside the table, or when another
    // company holds it and force is false.
    bool SetColor(int32_t index, bool force);
    bool SetLogo(int32_t index, bool force);

    void GetPlayerData(PlayerData& out) const;
    int SetPlayerData(const PlayerData& in);

    int32_t GetPersonality() const { return m_iPersonality; }
    void SetPersonality(int32_t index, bool rename);
    // A human company handed to the computer takes a personality no computer company holds.
    void PickPersonality();

    int32_t GetNetworkId() const { return m_iNetworkId; }
    void SetNetworkId(int32_t id) { m_iNetworkId = id; }
    void StartPing();
    void RecordPingReply();
    uint32_t GetLastPing() const { return m_iPingLast; }
    uint32_t GetSmallestPing() const { return m_iPingSmallest; }
    uint32_t GetLargestPing() const { return m_iPingLargest; }
    // How often this player's answer was the last one a network tick waited for.
    int32_t GetSlowCount() const { return m_iSlowCount; }
    void CountSlowAnswer() { ++m_iSlowCount; }
    // The round trip the player's machine last reported, in milliseconds.
    uint32_t GetPingTime() const { return m_iPingTime; }
    void SetPingTime(uint32_t ms) { m_iPingTime = ms; }

    void NoteFirstContact(int otherId, int cityId, bool announce);
    bool HasMet(int otherId) const;
    int32_t GetRelation(int otherId) const;
    int32_t GetMutualRelation(int otherId) const;
    // 0 war, 1 peace, 2 alliance towards the other company; ignored outside the table.
    void SetRelation(int otherId, int32_t relation);

    // Headquarters, start site and countries.
    void SetCurrentStartSite(int32_t site);
    // The site found again by its name after the list was rebuilt; the name is cleared when it is
    // gone.
    void RefreshCurrentStartSite();
    int32_t GetCurrentStartSite() const { return m_iStartSite; }
    const std::string& GetStartSiteName() const { return m_sStartSiteName; }
    int PickHQCityNow();
    int SetHQCity(int city);
    uint16_t GetHQCity() const { return m_iHQCity; }
    uint16_t GetHQCountry() const;
    // -1 without headquarters.
    int GetHQRegion() const;
    bool HasCountryAccess(int country) const;
    void SetCountryAccess(int country, bool allow);
    void ChangeCitiesInRegion(int region, int delta);
    int GetCitiesInRegion(int region) const;
    bool CanSellTrack() const;
    bool CanOfferToBuyShortline() const;
    bool CanAbandonTrack() const;

    // Track and locomotives. The segments belong to the track segment array.
    void AddSegment(CTrackSegment* segment);
    void RemoveSegment(CTrackSegment* segment, bool mayEnd);
    int GetSegmentCount();
    ArrayList& GetSegments() { return m_segments; }
    int32_t GetCompletedTrackLength();
    // The company's live segments still being built.
    int GetSegmentsUnderConstruction();
    int GetPoolCount(int type) const;
    int GetOwnedCount(int type) const;
    // Throws on a bad type or a pool that would go below zero.
    void AdjustPool(int32_t segment, int type, int count);
    int BuyOrScrapTrains(bool buy, int type, int count, bool free);
    int AssignOrPoolTrains(bool assign, int32_t segment, int type, int count, int slot, bool buyMissing,
                           bool free);
    int UpgradeTrains(int32_t segment, int type, int newType, int slot, bool scrapOld);
    // Whether new track gets a station manager.
    bool GetDefaultManager() const { return m_bDefaultManager; }
    void SetDefaultManager(bool on) { m_bDefaultManager = on; }

    // The default locomotive type of a cargo class (0 passengers, 1 freight); -1 for none and for
    // any other class.
    int32_t GetDefaultLoco(int cargoClass) const
    {
        return cargoClass >= 0 && cargoClass < kCargoClasses ? m_aiDefaultLoco[cargoClass] : -1;
    }
    void SetDefaultLoco(int cargoClass, int32_t type)
    {
        if (cargoClass >= 0 && cargoClass < kCargoClasses) m_aiDefaultLoco[cargoClass] = type;
    }

    void SetReachedGoal() { m_bReachedGoal = true; }
    bool HasReachedGoal() const { return m_bReachedGoal; }
    bool IsOutOfGame() const { return m_bOutOfGame; }
    bool IsInBankruptcy() const { return m_bInBankruptcy; }

    // Prestige: the change of the total actually made.
    int AwardPoints(int points, const char* reason, int kind, int32_t time);
    int32_t GetPoints() const { return m_iPoints; }
    void SetPoints(int32_t points) { m_iPoints = points; }
    int64_t GetCash() const { return m_iCash; }
    void SetCash(int64_t cash) { m_iCash = cash; }

    // The company's start: its founding time is now, and it takes the scenario's starting loans
    // and starting financial panic.
    void ApplyScenarioStart(const CScenario& scenario);

    // The periodic work (PlayerPeriodic.cpp). The game clock calls, at each boundary it crosses
    // and for every company in id order: weekly DoPeriodicWork(t), then the player array's
    // UpdateCreditRatings, then DoWeeklyTrainPurchase, then the array's BroadcastCash; monthly
    // DoMonthlyWork(t); yearly DoAnnualWork(t), then RecordYearlyPoints. t is the game time of
    // the tick that crosses the boundary, the last tick of the period that closes (a period's
    // first tick closes the one before it); -1 means now (for the monthly work it also clears the
    // weekly upkeep).
    void DoPeriodicWork(int32_t time);
    void DoMonthlyWork(int32_t time);
    void DoAnnualWork(int32_t time);
    void DoWeeklyTrainPurchase();
    void RecordYearlyPoints();
    // Writes the balance-sheet categories into the ledger at the time.
    void UpdateBalanceSheet(int32_t time, CLedger& ledger);

    // The upkeep passes: compute sets the weekly amount, pay books it.
    void PayTrainMaintenance(int32_t time, bool pay, bool compute);
    void ComputeStationCosts(int32_t time, int citiesServed, bool pay, bool compute);
    void PayTrackMaintenance(int32_t time, bool pay, bool compute);
    // The week's interest, then the loans that have fallen due: repaid, refinanced at a higher
    // rate, or the company is forced into bankruptcy. Only with pay.
    void PayDueLoans(int32_t time, bool pay);
    int64_t GetWeeklyLocoMaintenance() const { return m_iLocoMaintenance; }
    int64_t GetWeeklyStationMaintenance() const { return m_iStationMaintenance; }
    int64_t GetWeeklyTrackMaintenance() const { return m_iTrackMaintenance; }
    int64_t GetWeeklyManagerCost() const { return m_iManagerCost; }
    // Cities where the company is present, counted only while it owns track; their total
    // population (thousands) comes back in outSize.
    int CountCitiesServed(int64_t* outSize = nullptr);

    // Dividends: level 0 to 3 pays 0, 5, 10 or 20 percent of the year's cargo revenue.
    int32_t GetDividendLevel() const { return m_bOutOfGame ? 0 : m_iDividendLevel; }
    int32_t GetDividendStreak() const { return m_iDividendStreak; }
    // Levels outside 0 to 3 are refused; the streak is carried over to the new level.
    void SetDividendLevel(int32_t level);
    // Last year's cargo revenue times the level's percent; level -1 the company's own.
    int64_t GetDividendAmount(int32_t level) const;
    // The points ten more years of the highest dividends would bring.
    int32_t GetTenYearDividendPoints() const;
    static int32_t GetDividendPercent(int32_t level);
    // Prestige of a year's dividend at the level after streak years paid in a row.
    static int32_t GetDividendPoints(int32_t level, int32_t streak);
    // The streak at the new level that earns at least what the last payment at the old level did.
    static int32_t ConvertDividendStreak(int32_t oldLevel, int32_t streak, int32_t newLevel);
    // 1 while the company's dividends can be paid (the scenario's switch on, in the game, not the
    // shortline company), else 0.
    int32_t GetDividendAdvice() const;
    // The chance of bankruptcy in percent: 100 with no cash left against a monthly loss, falling
    // to 0 with a year of cash or more; 0 without a loss, out of the game or for the shortline.
    int32_t GetBankruptcyOdds() const;

    // Bankruptcy and leaving the game.
    bool CanDeclareBankruptcy() const;
    // The first month start a year after the company's founding.
    int32_t GetBankruptcyAllowedDate() const;
    bool WasBankruptInYear(int year) const;
    bool WasCompanyEffectInYear(int year) const;
    // Whether the company may go bankrupt; otherwise the reason text (may be null).
    bool CanGoBankrupt(std::string* outReason);
    void EnterBankruptcy(bool forced);
    // The prestige bankruptcy costs; with apply it is taken and the actual loss returned.
    int32_t GetBankruptcyPenalty(bool forced, bool apply);
    // The next auction of a foreclosure, after the last one sold (to a player) for the proceeds
    // (-1: it did not). Every machine keeps the foreclosure's state alike; only the host and a
    // single-player game post the auction.
    void TriggerForeclosureAuction(bool continueSale, int64_t proceeds);
    void LeaveBankruptcy(bool voluntary);
    // Whether the company may leave bankruptcy: in it, bankruptcy not fatal, 37 profitable months
    // in a row and cash above 0. The monthly work and a request to leave apply the same test.
    bool CanLeaveBankruptcy() const;
    // Once: the company's money, loans, locomotives, headquarters and cards go.
    void RemoveFromGame(bool notify);
    int64_t GetForeclosureAmount() const { return m_iForeclosureAmount; }
    int32_t GetForeclosureAuctions() const { return m_iForeclosureAuctions; }
    int32_t GetForeclosureStage() const { return m_iForeclosureStage; }
    int32_t GetProfitableMonths() const { return m_iProfitableMonths; }
    int32_t GetFoundingTime() const { return m_tFounded; }

    // 0 when the company may bid in the current auction, else why not: 280 no auction or its
    // segment is gone, 286 the shortline company, 284 out of the game or in bankruptcy, 283 the
    // seller, 285 its own track already links the segment's cities. Takes the event lock: the user
    // interface and the computer opponents ask from their threads (Auction.cpp).
    int CanBidInAuction();
    // The influence cards the company holds.
    CCardHand& GetCardHand() { return m_cardHand; }
    const CCardHand& GetCardHand() const { return m_cardHand; }

    // Company effects. The list is made on the first effect; a strike ('A') also protects the
    // company against the next one until 720 ticks after it ends.
    void ApplyTimedEffect(CTimedEffect* effect);
    CPlayerEffectList* GetEffectList() const { return m_pEffects; }
    bool IsProtected() const;
    // A strike stops every train of the company.
    bool IsOperationHalted() const;
    // 100 without a strike, else how far it has run.
    int GetEffectRecoveryPercent() const;
    // No new loans during a panic.
    bool IsInFinancialPanic() const;

    // Cards (PlayerCards.cpp). A card comes from the game's deck: for a company in the game when
    // the scenario allows influence, never for the shortline company unless allowed, never for a
    // company without track unless asked. Null when none was dealt.
    InfluenceCard* DealNewCard(const char* reason, bool evenWithoutTrack = false, int cardType = -1,
                               bool allowShortline = false);
    int GetCardCount() const { return m_cardHand.getUsedSize(); }
    InfluenceCard* GetCard(int index) const { return m_cardHand.GetCard(index); }
    bool FindCard(uint16_t cardId, int* outIndex) const
    {
        return m_cardHand.FindCard(cardId, outIndex) != nullptr;
    }
    // Back to the deck; the holder sees the card go (flag: the hand's pop-up flag).
    void RemoveCard(InfluenceCard* card, bool flag);
    // By id in turn; stops at the first card the hand does not hold.
    void RemoveCards(const uint16_t* cardIds, int count);
    // Every card back to the deck; with cashIn each is paid for at its cash-in value.
    void DiscardAllCards(bool cashIn);
    // The card at the index paid for and given back; null when there is none.
    InfluenceCard* CashInCard(int index);
    // The deck's cash-in value times the card's value, a wild card counting as 6.
    static int64_t GetCashInValue(const InfluenceCard* card);
    // The quarter's purchase at the buy level.
    void BuyInfluence();
    int16_t GetBuyLevel() const { return m_iBuyLevel; }
    void SetBuyLevel(int16_t level) { m_iBuyLevel = level; }
    int32_t GetCardPreference() const { return m_iCardPreference; }
    void SetCardPreference(int32_t type) { m_iCardPreference = type; }

    // Scandals (PlayerCards.cpp). Points run from 0 to 120.
    void AddScandalPoints(int32_t points);
    // The monthly decay: a fraction of the points, at least minimum while that is less than all.
    void DecayScandalPoints(double fraction, int32_t minimum);
    int32_t GetScandalPoints() const { return m_iScandalPoints; }
    // 0 to 100: points plus half the cards held plus one.
    int GetScandalOdds() const;
    // 0 to 100: the odds less 30.
    int GetScandalRisk() const;
    // 0 to 6: a step per ten points.
    int GetScandalLevel() const;
    // Whether a scandal broke out (always checked when forced). The kind is 0 investigation, 1
    // bribery, 2 any other action; the segment names the bribed track.
    bool HandleScandal(const int16_t* involvedIds, int involvedCount, int kind, CTrackSegment* segment,
                       bool forced);
    void PenalizeForScandal(const char* reason, int32_t points, bool removeCards, int cardType,
                            bool withWild);
    // The news of a scandal on the players the records name.
    static std::string FormatScandalText(const ScandalRecord* entries, int count, int kind,
                                         const CTrackSegment* segment);

    // Money (PlayerMoney.cpp).
    static const char* ExpenseCategoryName(int kind);
    static const char* IncomeCategoryName(int kind);
    // The ledger category a kind is booked under, -1 for none.
    static int ExpenseLedgerCategory(int kind);
    static int IncomeLedgerCategory(int kind);

    void AddExpense(int64_t amount, int kind, bool committed);
    void AddIncome(int64_t amount, int kind);
    void PayCashExpense(int64_t amount, int kind);
    void ReceiveCashIncome(int64_t amount, int kind);
    void AddExpenseChecked(int64_t amount, int kind, bool committed);
    void AddIncomeChecked(int64_t amount, int kind);
    void AddCommittedExpense(int64_t amount);
    void RecomputeCommittedExpense();
    void RecordConstructionSpending(int64_t amount);
    bool CanAfford(int64_t amount, int kind) const;
    int64_t GetPendingRevenue() const { return m_iPendingRevenue; }
    int64_t GetCommittedExpense() const { return m_iCommitted; }
    int64_t GetNetCashFlow() const { return m_iNetCashFlow; }

    // Loans. AddLoan stores the new id in outId, or announces the loan when outId is null.
    int AddLoan(int64_t amount, int32_t rate, int32_t term, int16_t lender, int32_t* outId, bool bookIncome);
    CLoan* RefinanceLoan(int32_t oldId, int64_t amount, int32_t rate, int32_t term, int64_t fee);
    int RepayLoan(int32_t id, bool silent);
    bool GetLoanInfo(LoanInfo& out, int32_t id);
    bool GetNextDueLoanInfo(LoanInfo& out);
    int GetLoanInfos(LoanInfo* array, int max);
    int GetLoanCount();
    int64_t GetMonthlyInterest() const;
    int32_t GetNextLoanTime() const { return m_tNextLoan; }
    bool GetLoanTerms(int64_t& outAmount, int32_t& outRate, int64_t repaying);
    // The rate of a new loan now: the prime rate and the credit rating's premium.
    int32_t GetBorrowingRate();
    bool GetEmergencyLoanTerms(int64_t& outAmount, int32_t& outRate, int32_t term, int64_t minimum);
    // The borrowing limit's rounding: nothing below 200,000, steps by size, at most 100,000,000.
    static int64_t RoundLoanLimit(int64_t limit);
    CLoanList& GetLoanList() { return m_loans; }

    // Summaries; period 0 the current, -n n periods back, or a game time. 0 for the shortline
    // company.
    int64_t GetOperatingIncome(int32_t period, bool withInterest, bool withDividends) const;
    int64_t GetOperatingCosts(int32_t period, bool withInterest, bool withDividends) const;
    int64_t GetCapitalOutflow(int32_t period) const;
    int64_t GetTotalExpenses(int32_t period) const;
    int64_t GetTotalIncome(int32_t period) const;
    int64_t GetYearlyRevenue(int32_t period) const;
    int64_t GetYearlyLedgerEntry(int category, int32_t period) const;
    int64_t SumMonthlyLedger(int category, int32_t fromPeriod, int count) const;
    int64_t GetRegionDeliveries(int region, int32_t period) const;
    int32_t GetOperatingRatio(int32_t period) const;
    int64_t GetCostPerCargoMile(int32_t period) const;
    int32_t GetReturnOnInvestment(int32_t period) const;
    int64_t GetTrackWorth();
    int64_t GetTrainWorth(int32_t* outCount);
    int64_t GetTangibleAssets();
    int64_t GetTotalAssets();
    int64_t GetTotalLiabilities();
    int64_t GetNetWorth();
    int GetCreditRating(std::string* outText = nullptr);
    CCreditRating& GetCreditRatingObject() { return m_creditRating; }

    // Cargo statistics.
    void RecordCargoDelivery(int64_t revenue, int32_t units, int cargoClass, bool late, int region);
    // Counter 0 and 1: this month's cargo-miles by class; 2 and 3 lifetime units; 4 and 5 lifetime
    // cargo-miles.
    void AddCargoCounter(int64_t amount, int index);
    void CloseCargoMonth(int32_t time);
    int32_t GetMonthUnitsDelivered(int cargoClass) const;
    int64_t GetPassengerUnitsDelivered() const { return m_aiCargoCounters[2]; }
    int64_t GetFreightUnitsDelivered() const { return m_aiCargoCounters[3]; }
    int64_t GetCargoUnitsDelivered() const { return m_aiCargoCounters[2] + m_aiCargoCounters[3]; }
    int64_t GetPassengerMilesCarried() const { return m_aiCargoCounters[4]; }
    int64_t GetFreightMilesCarried() const { return m_aiCargoCounters[5]; }
    int64_t GetCargoMilesCarried() const { return m_aiCargoCounters[4] + m_aiCargoCounters[5]; }
    int64_t GetCargoCounter(int index) const;

    // Notices to the local player on the ticker.
    void SetConstructionNotice(bool flag);
    bool GetConstructionNotice() const { return m_bConstructionNotice; }
    void ShowPurchaseNotice(bool flag, int64_t amount);
    bool GetPurchaseNotice() const { return m_bPurchaseNotice; }

    void DumpFinancialReport();

    CLedger& GetMonthlyLedger() { return m_monthlyLedger; }
    CLedger& GetYearlyLedger() { return m_yearlyLedger; }
    CLedger& GetRegionLedger() { return m_regionLedger; }
    CLedger& GetWeeklyLedger() { return m_weeklyLedger; }
    const CLedger& GetYearlyLedger() const { return m_yearlyLedger; }

private:
    // The claim log lines of the trace option.
    void TraceClaim(const char* action, const char* what, int32_t index, bool wasClaimed) const;
    void ReleaseClaims();
    // Another company holds the site as its start site.
    bool IsSiteHeldByOther(int32_t site) const;
    void FormatMoneyText(char* out, size_t size, int64_t amount) const;
    void LogDetails(Logger* logger, const PlayerData& in) const;

public:
    // Weekly upkeep, computed by the monthly work and paid by the weekly work.
    // In 64 bits, like every company cash flow.
    int64_t m_iLocoMaintenance = 0;
    int64_t m_iStationMaintenance = 0;
    int64_t m_iTrackMaintenance = 0;
    int64_t m_iManagerCost = 0;
    bool m_bConstructionNotice = false;
    bool m_bPurchaseNotice = false;
    int32_t m_iPersonality = -1;
    bool m_bSkipRepayment = false;
    bool m_bOutOfGame = false;
    bool m_bReachedGoal = false;
    bool m_bInBankruptcy = false;
    int32_t m_tFounded = 0;
    int32_t m_iProfitableMonths = 0;
    int32_t m_iDividendLevel = 0;
    int32_t m_iDividendStreak = 0;
    uint32_t m_iPingLast = 0;
    uint32_t m_iPingSmallest = 99999;
    uint32_t m_iPingLargest = 0;
    uint32_t m_iPingStart = 0;
    int32_t m_iSlowCount = 0;
    uint32_t m_iPingTime = 0;
    int32_t m_tNextLoan = 0;
    // 64-bit: auction proceeds above 2^31 are counted exactly.
    int64_t m_iForeclosureAmount = 0;
    int32_t m_iForeclosureAuctions = 0;
    int32_t m_iForeclosureStage = 0;
    BitArray m_countryAccess;
    std::string m_sName;
    std::string m_sRailroadName;
    std::string m_sRailroadAbbrev;
    int64_t m_iCash = 0;
    int64_t m_iPendingRevenue = 0;
    // Both held in 64 bits: the money still to be spent on unfinished track and four weeks' flow
    // can pass 32 bits on large companies.
    int64_t m_iCommitted = 0;
    int64_t m_iNetCashFlow = 0;
    int16_t m_iPlayerId = -1;
    uint8_t m_cType = PLAYER_KIND_HUMAN;
    int32_t m_iColor = -1;
    int32_t m_iLogo = -1;
    bool m_bReady = false;
    int32_t m_iNetworkId = -1;
    uint16_t m_iHQCity = kNoHQCity;
    int32_t m_aiDefaultLoco[kCargoClasses] = {-1, -1};
    std::vector<int32_t> m_idleLocos;
    std::vector<int32_t> m_ownedLocos;
    bool m_bDefaultManager = false;
    CLedger m_monthlyLedger;
    CLedger m_yearlyLedger;
    CLedger m_regionLedger;
    CLedger m_weeklyLedger;
    int32_t m_aiMonthUnits[kCargoClasses] = {};
    // This month's cargo-miles by class, lifetime units by class, lifetime cargo-miles by class.
    int64_t m_aiCargoCounters[6] = {};
    // Towards every player id, the shortline company's slot after the companies included.
    int32_t m_aiRelations[kPlayerSlotCount] = {};
    bool m_abMet[kPlayerSlotCount] = {};
    std::string m_sStartSiteName = "Unknown";
    int32_t m_iStartSite = -1;
    int32_t m_iPoints = 0;
    ArrayList m_segments{false, true};
    CCreditRating m_creditRating;
    CLoanList m_loans;
    int32_t m_iRegionCount = 0;
    std::vector<int16_t> m_regionCities;
    CCardHand m_cardHand;
    int32_t m_iScandalPoints = 0;
    int32_t m_iCardPreference = -1;
    int16_t m_iBuyLevel = 0;
    int32_t m_tLastCard = 0;
    int32_t m_tProtectionEnd = 0;
    CPlayerEffectList* m_pEffects = nullptr;
};
