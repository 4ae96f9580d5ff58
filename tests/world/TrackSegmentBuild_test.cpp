// Track construction, upgrades, running costs and values on the small grass map: construction from
// both ends and from the back end alone, closed ends, the construction notice, rate levels, the
// upgrade prices and their charging, halted upkeep, the monthly cost dump, book, market and sale
// rules, disposal tests and the change of owner with the railroad name it may request.
#include "tests/world/TrackFixture.h"

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/RailroadNaming.h"
#include "engine/GameOptions.h"
#include "engine/UserOptions.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace track_test;

namespace
{

// A day of work at each open end: the work rate of 1000 turns six units into 60.
constexpr int32_t kDayUnits = 6;
constexpr int64_t kCash = 1000000;

class SegmentBuild : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nBaseWorkRate = 1000;
        options.nBaseWageRate = 100;
        m_savedDebug = theDebugOptions;
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 6, 2),
                                        simpleCity("CCC", 3, 2), simpleCity("DDD", 2, 6)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_NE(bob, nullptr);
        ann->SetCash(kCash);
        bob->SetCash(kCash);
        GetEconomy().Reset(nullptr);
        drainQueues();
    }
    void TearDown() override
    {
        theDebugOptions = m_savedDebug;
        TrackGame::TearDown();
    }

    // Ann's five atoms from AAA to BBB: end pieces of 50 work and 5 miles, three straights of 100
    // work and 10 miles; 400 work and 40 miles in all.
    CTrackSegment* layLong(uint32_t flags = 0)
    {
        return lay(ann->GetPlayerId(), 2, 2,
                   {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
                   flags);
    }
    // Ann's two end pieces from AAA to CCC: 10 miles.
    CTrackSegment* layShort(uint32_t flags = kSegmentPrebuilt)
    {
        return lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, flags);
    }
    static void openEnd(CTrackSegment* s, int end) { s->ClearEndFlag(s->GetEndCity(end)); }
    static std::vector<int32_t> remaining(const CTrackSegment* s)
    {
        std::vector<int32_t> out;
        for (const CTrackAtom* a = s->GetFirstAtom(); a; a = a->m_pNext)
            out.push_back(a->m_iRemainingWork);
        return out;
    }
    static int countUpdates(int id)
    {
        int n = 0;
        for (const auto& update : popUpdates())
            n += update.first == id;
        return n;
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;

private:
    DebugOptions m_savedDebug;
};

TEST_F(SegmentBuild, BothEndsBuildTowardsEachOtherUntilComplete)
{
    CTrackSegment* s = layLong();
    ASSERT_NE(s, nullptr);
    openEnd(s, 0);
    openEnd(s, 1);
    EXPECT_TRUE(s->IsAnchored());
    EXPECT_EQ(s->GetLength(), 40);
    EXPECT_EQ(s->SumRemainingWork(), 400);
    EXPECT_EQ(s->GetTimeToComplete(), 400 * 100 / 1000 / 6);
    EXPECT_EQ(s->GetCostToComplete(), 400);
    EXPECT_EQ(s->GetPercentBuilt(), 0);
    EXPECT_FALSE(s->IsSubstantiallyBuilt());
    drainQueues();

    s->BuildTrack(kDayUnits);
    EXPECT_EQ(remaining(s), (std::vector<int32_t>{0, 90, 100, 90, 0}));
    EXPECT_EQ(ann->GetCash(), kCash - 120);
    // Built: 5 + 1 + 0 + 1 + 5 miles of 40.
    EXPECT_EQ(s->GetPercentBuilt(), 30);
    EXPECT_TRUE(s->IsSubstantiallyBuilt());
    // Each end finished one atom and started the next.
    EXPECT_EQ(countUpdates(UPDATE_TRACK_WORK_PROGRESS), 4);
    EXPECT_TRUE(s->IsUnderConstruction());

    s->BuildTrack(0); // no units, no work
    EXPECT_EQ(ann->GetCash(), kCash - 120);
    int days = 1;
    while (s->IsUnderConstruction() && days < 20)
    {
        GetGame().m_iGameTime = kYear1850 + 6 * days;
        s->BuildTrack(kDayUnits);
        ++days;
    }
    EXPECT_EQ(days, 4);
    EXPECT_EQ(s->m_tCompletion, kYear1850 + 6 * 3);
    EXPECT_EQ(s->GetBuildFront(), nullptr);
    EXPECT_EQ(s->GetBuildBack(), nullptr);
    EXPECT_EQ(ann->GetCash(), kCash - 400);
    EXPECT_EQ(ann->GetMonthlyLedger().GetValue(0, LedgerCategory::ConstructionSpending), 400);
    EXPECT_EQ(s->GetPercentBuilt(), 100);
    EXPECT_EQ(s->GetCostToComplete(), 0);
    EXPECT_TRUE(log->contains("Track AAA_city to BBB_city complete"));
}

TEST_F(SegmentBuild, ASegmentOpenOnlyAtItsSecondEndCompletesWithItsLastAtom)
{
    CTrackSegment* s = layLong();
    openEnd(s, 1);
    int days = 0;
    // 400 units at 60 a day: the seventh day finishes the first atom.
    while (s->IsUnderConstruction() && days < 20)
    {
        s->BuildTrack(kDayUnits);
        ++days;
        if (days == 6)
        {
            EXPECT_EQ(remaining(s), (std::vector<int32_t>{40, 0, 0, 0, 0}));
            EXPECT_TRUE(s->IsUnderConstruction());
        }
    }
    EXPECT_EQ(days, 7);
    EXPECT_TRUE(s->IsComplete());
    EXPECT_EQ(ann->GetCash(), kCash - 400);
    EXPECT_EQ(s->GetBuildFront(), nullptr);
}

TEST_F(SegmentBuild, AFatalBankruptcyForcedByTheWagesEndsTheDaysWork)
{
    // Ann has no cash and nothing to borrow on, in a game where bankruptcy ends a company, and her
    // crews cost 20,000 a unit. Her short line would be finished today: the first end lays its 50
    // units and 10 more (1,200,000), the second its last 40.
    CGameOptions& options = GetGame().GetGameOptions();
    const int32_t savedFatal = options.BankruptcyIsFatal;
    options.BankruptcyIsFatal = 1;
    GetGame().m_iShortlinePlayer = -1;
    CTrackSegment* s = layShort(0);
    ASSERT_NE(s, nullptr);
    openEnd(s, 0);
    openEnd(s, 1);
    s->m_params.m_iWageRate = 2000000;
    ann->SetCash(0);
    drainQueues();
    log->clear();

    s->BuildTrack(kDayUnits);
    options.BankruptcyIsFatal = savedFatal;
    // The first end's wages take the cash below what the company may owe and force the bankruptcy,
    // which takes the track and the company out of the game. The second end lays nothing more, nobody pays
    // for it, and the deleted track is never completed.
    EXPECT_TRUE(ann->IsOutOfGame());
    EXPECT_EQ(ann->GetCash(), 0);
    EXPECT_TRUE(s->IsDeleted());
    EXPECT_FALSE(s->IsComplete());
    EXPECT_EQ(remaining(s), (std::vector<int32_t>{0, 40}));
    EXPECT_FALSE(log->contains("to CCC_city complete"));
    EXPECT_EQ(countUpdates(UPDATE_TRACK_COMPLETE), 0);

    // A company out of the game pays nothing, whatever is booked for it.
    ann->AddExpense(1000, ExpenseKind::LayTrack, false);
    EXPECT_EQ(ann->GetCash(), 0);
}

TEST_F(SegmentBuild, ClosedEndsHaltedServiceAndTheConstructionNotice)
{
    CTrackSegment* s = layLong();
    ASSERT_TRUE(s->IsEndClosed(0) && s->IsEndClosed(1));
    EXPECT_FALSE(s->IsAnchored());
    for (int day = 0; day < 10; ++day)
        s->BuildTrack(kDayUnits);
    EXPECT_EQ(remaining(s), (std::vector<int32_t>{50, 100, 100, 100, 50}));
    EXPECT_EQ(ann->GetCash(), kCash);

    // Only the first end open: the front alone builds.
    openEnd(s, 0);
    s->BuildTrack(kDayUnits);
    EXPECT_EQ(remaining(s), (std::vector<int32_t>{0, 90, 100, 100, 50}));

    // Halted by its owner: nothing.
    s->SetHalted(true);
    EXPECT_TRUE(s->IsServiceHalted());
    s->BuildTrack(kDayUnits);
    EXPECT_EQ(remaining(s)[1], 90);
    s->SetHalted(false);

    // An owner beyond its credit raises its notice and waits.
    ann->SetCash(-300000);
    s->BuildTrack(kDayUnits);
    EXPECT_TRUE(ann->GetConstructionNotice());
    EXPECT_TRUE(s->IsServiceHalted());
    EXPECT_EQ(remaining(s)[1], 90);
    s->BuildTrack(kDayUnits); // still no cash: nothing, the notice stays
    EXPECT_TRUE(ann->GetConstructionNotice());
    // Money again: the notice clears and the work goes on.
    ann->SetCash(kCash);
    s->BuildTrack(kDayUnits);
    EXPECT_FALSE(ann->GetConstructionNotice());
    EXPECT_EQ(remaining(s)[1], 30);
}

TEST_F(SegmentBuild, RateLevelsSpeedUpAndCostMore)
{
    CTrackSegment* s = layLong();
    openEnd(s, 0);
    ann->RecomputeCommittedExpense();
    EXPECT_EQ(ann->GetCommittedExpense(), 400);

    // Level 2 works twice as fast and pays three times the wage.
    s->SetConstructionRate(2);
    EXPECT_EQ(s->GetConstructionRate(), 2);
    EXPECT_EQ(s->m_params.m_iWorkRate, 2000);
    EXPECT_EQ(s->m_params.m_iWageRate, 300);
    EXPECT_EQ(ann->GetCommittedExpense(), 1200);
    EXPECT_EQ(s->GetTimeToComplete(), 400 * 100 / 2000 / 6);
    s->BuildTrack(kDayUnits);
    EXPECT_EQ(remaining(s), (std::vector<int32_t>{0, 30, 100, 100, 50}));
    EXPECT_EQ(ann->GetCash(), kCash - 120 * 3);
    // A level outside 0 to 2 changes nothing.
    s->SetConstructionRate(7);
    EXPECT_EQ(s->m_params.m_iWorkRate, 2000);

    struct Case
    {
        int32_t time;
        int level;
        int32_t scaled;
    } cases[] = {{90, 0, 90}, {90, 1, 60}, {90, 2, 45}, {90, 3, 90}, {90, -1, 90}};
    for (const Case& c : cases)
        EXPECT_EQ(CTrackSegment::ScaleTimeByConstructionRate(c.time, c.level), c.scaled) << c.level;
    EXPECT_EQ(CTrackSegment::GetWageRateForLevel(1), 200);
}

TEST_F(SegmentBuild, UpgradePricesAndTheirCharges)
{
    // 1925: Block Signals are the oldest in use (the segment starts with them), CTC the newest.
    GetGame().m_iGameTime = (1925 - 1800) * 1440;
    CTrackSegment* s = layShort();
    ASSERT_EQ(s->GetLength(), 10);
    ASSERT_EQ(s->GetSignalType(), 1);
    s->SetTrackCount(2);
    // Two tracks, ten miles: four cost ((4 - 1) x 2000 - 1000) x 10, one costs 1000 a mile.
    struct Case
    {
        int tracks;
        int64_t cost;
    } cases[] = {{1, 10000}, {2, 0}, {3, 30000}, {4, 50000}};
    for (const Case& c : cases)
        EXPECT_EQ(s->GetTrackUpgradeCost(c.tracks), c.cost) << c.tracks;

    s->UpgradeNumberOfTracks(4, false);
    EXPECT_EQ(s->GetTrackCount(), 4);
    EXPECT_EQ(ann->GetCash(), kCash - 50000);
    EXPECT_EQ(ann->GetMonthlyLedger().GetValue(0, CPlayer::ExpenseLedgerCategory(ExpenseKind::UpgradeTrack)),
              50000);
    s->UpgradeNumberOfTracks(1, false);
    EXPECT_EQ(s->GetTrackCount(), 1);
    EXPECT_EQ(ann->GetCash(), kCash - 60000);
    s->UpgradeNumberOfTracks(5, false); // not a track count: silently nothing
    s->UpgradeNumberOfTracks(1, false); // no change: logged
    EXPECT_TRUE(log->contains("CTrackSegment::UpgradeNumberOfTracks segment 0 owner 0 tracks 1 cost 0"));
    s->UpgradeNumberOfTracks(2, true); // free
    EXPECT_EQ(s->GetTrackCount(), 2);
    EXPECT_EQ(ann->GetCash(), kCash - 60000);

    // Electrification: 1200 a mile x 1.25 for the second track; a fifteenth to take it off.
    GetGame().GetEngineOptions().cElectrificationCostPerMile = 1200;
    EXPECT_EQ(s->GetElectrificationCost(true), 15000);
    EXPECT_EQ(s->GetElectrificationCost(false), 0);
    s->UpgradeElectrification(true, false);
    EXPECT_TRUE(s->IsElectrified());
    EXPECT_EQ(s->GetElectrificationCost(false), 1000);
    EXPECT_EQ(s->GetElectrificationCost(true), 0);
    s->UpgradeElectrification(false, false);
    EXPECT_FALSE(s->IsElectrified());
    EXPECT_EQ(ann->GetCash(), kCash - 60000 - 16000);

    // Signals: CTC at 20000 a mile x 1.25; only the types in use this year are taken.
    EXPECT_EQ(s->GetSignalUpgradeCost(1), 0);
    EXPECT_EQ(s->GetSignalUpgradeCost(2), 250000);
    s->UpgradeSignal(2, false);
    EXPECT_EQ(s->GetSignalType(), 2);
    EXPECT_EQ(ann->GetCash(), kCash - 76000 - 250000);
    s->UpgradeSignal(0, false); // Timetable ended in 1880
    EXPECT_EQ(s->GetSignalType(), 2);
    s->UpgradeSignal(2, false);
    EXPECT_TRUE(log->contains("CTrackSegment::UpgradeSignal segment 0 owner 0 signaltype 2 cost 0"));

    // An owner who cannot pay, even on credit, gets nothing and is charged nothing.
    ann->SetCash(-300000);
    s->UpgradeNumberOfTracks(4, false);
    EXPECT_EQ(s->GetTrackCount(), 2);
    EXPECT_TRUE(log->contains("CTrackSegment::UpgradeNumberOfTracks segment 0 owner 0 tracks 4 cost 50000"));
    s->UpgradeElectrification(true, false);
    EXPECT_FALSE(s->IsElectrified());
    EXPECT_EQ(ann->GetCash(), -300000);
    s->UpgradeElectrification(true, true);
    EXPECT_TRUE(s->IsElectrified());

    // Before electrification exists nothing changes it.
    GetGame().m_iGameTime = kYear1850;
    s->UpgradeElectrification(false, true);
    EXPECT_TRUE(s->IsElectrified());
}

TEST_F(SegmentBuild, UpkeepIsATenthWhileHaltedAndTheMonthlyDumpSumsIt)
{
    CTrackSegment* s = layShort();
    GetGame().GetEngineOptions().cElectrificationMaintPerMile = 300;
    // 100 a mile for one track; 1.5 more per extra track.
    EXPECT_EQ(s->GetTrackMaintenance(1, true), 1000);
    EXPECT_EQ(s->GetTrackMaintenance(2, true), 2500);
    EXPECT_EQ(s->GetTrackMaintenance(1, false), 100);
    EXPECT_EQ(s->GetTrackMaintenance(2, false), 250);
    // Timetable signals cost 100 a mile; electrification 300 a mile, half while halted.
    EXPECT_EQ(s->GetSignalMaintenance(0, true), 1000);
    EXPECT_EQ(s->GetSignalMaintenance(0, false), 100);
    EXPECT_EQ(s->GetElectrificationMaintenance(true, true), 3000);
    EXPECT_EQ(s->GetElectrificationMaintenance(true, false), 1500);
    EXPECT_EQ(s->GetElectrificationMaintenance(false, true), 0);
    EXPECT_EQ(s->GetSignalMaintenance(0, true, 3), 1500);

    // Without traffic the segment counts as not running: a tenth of track and signals, and the
    // terrain's own upkeep (3 a mile).
    theDebugOptions.TRACE_MAINTENANCE_OF_SEGMENTS = 1;
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    EXPECT_EQ(s->DumpCosts(now), 100 + 100 + 30);
    EXPECT_EQ(s->GetYearlyRunningTotal(), 230 * 12);
    // 50 units moved over 10 miles: 500 traffic-miles at 7 per 100.
    s->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved, (int32_t)30, now);
    s->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 3, (int32_t)20, now);
    EXPECT_EQ(s->DumpCosts(now), 35 + 1000 + 1000 + 30);
    EXPECT_TRUE(log->contains("Segment  0 ( 10 miles  AAA-CCC )  track   1000, improv   1000 ROW     30, "
                              "traffic     35, tot   2065, c/ton/mile  413"));
    // Under construction there is no running cost.
    CTrackSegment* building = layLong(0);
    EXPECT_EQ(building->DumpCosts(now), 0);
}

TEST_F(SegmentBuild, BookAndMarketValues)
{
    CTrackSegment* s = layShort();
    s->m_iTrackValueBase = 1000;
    // Timetable signals at 1000 a mile x 90 / 100.
    EXPECT_EQ(s->GetTrackValue(), 1000 + 9000);
    s->SetTrackCount(3);
    EXPECT_EQ(s->GetTrackValue(), 1000 + 9000 + 2 * 10 * 450);
    s->SetElectrified(true);
    EXPECT_EQ(s->GetTrackValue(), 1000 + 9000 + 9000 + 30000 * 10 * 90 / 100);
    s->SetElectrified(false);
    s->m_iRightOfWayPaid = 700;
    EXPECT_EQ(s->GetMoneySpent(), 700);

    // A company's segment between cities that no other company serves: x 1.2, then three quarters.
    EXPECT_EQ(s->GetMarketValue(), 22800 * 3 / 4);

    // Under construction only the built share counts: 30% after a day from both ends.
    CTrackSegment* building = layLong(0);
    building->m_iTrackValueBase = 1000;
    openEnd(building, 0);
    openEnd(building, 1);
    building->BuildTrack(kDayUnits);
    EXPECT_EQ(building->GetTrackValue(), (1000 + 36000) * 30 / 100);
}

TEST_F(SegmentBuild, ShortlineTrackIsOfferedOnlyWhenFinishedAndAfterTheDelay)
{
    CPlayer* shortline = addPlayer("Shortline");
    shortline->SetType(PLAYER_KIND_SHORTLINE);
    CTrackSegment* s = lay(shortline->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, 0);
    EXPECT_FALSE(s->CanOfferToBuy(ann->GetPlayerId()));
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    // Ten units still to do at 1000 a day: 1 day, plus the delay of 48 months as 20 days each.
    EXPECT_EQ(s->GetPurchaseAllowedDate(ann->GetPlayerId()), now + (100 * 100 / 1000 / 6 + 48 * 20) * 6);

    s->MarkAllBuilt();
    s->m_tCompletion = now;
    // Not present at either end: the delay for strangers, 48 months.
    EXPECT_EQ(s->GetPurchaseAllowedDate(ann->GetPlayerId()), now + 48 * 120);
    EXPECT_EQ(s->GetPurchaseAllowedDate(65532), now + 12 * 120);
    ASSERT_TRUE(GetGame().GetCity(s->GetEndCity(0))->SetHQ(ann->GetPlayerId(), true));
    EXPECT_EQ(s->GetPurchaseAllowedDate(ann->GetPlayerId()), now + 12 * 120);
    EXPECT_FALSE(s->CanOfferToBuy(ann->GetPlayerId()));
    GetGame().m_iGameTime = (uint32_t)(now + 12 * 120);
    EXPECT_TRUE(s->CanOfferToBuy(ann->GetPlayerId()));
    // Only the shortline company's track is offered.
    CTrackSegment* own = layShort();
    EXPECT_FALSE(own->CanOfferToBuy(bob->GetPlayerId()));
}

TEST_F(SegmentBuild, DisposalCriteria)
{
    CTrackSegment* building = layLong(0);
    CTrackSegment* done = layShort();
    EXPECT_TRUE(building->MeetsDisposalCriterion(0, 0));
    EXPECT_FALSE(done->MeetsDisposalCriterion(0, 0));
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    done->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 1, (int32_t)40, now);
    done->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 2, (int32_t)10, now);
    EXPECT_TRUE(done->MeetsDisposalCriterion(3, 50));
    EXPECT_FALSE(done->MeetsDisposalCriterion(3, 49));
    EXPECT_FALSE(done->MeetsDisposalCriterion(9, 1000));
}

TEST_F(SegmentBuild, AChangeOfOwnerMovesTrainsMoneyAndLists)
{
    CTrackSegment* s = layLong();
    openEnd(s, 0);
    s->SetConstructionRate(1);
    s->SetHalted(true);
    ASSERT_EQ(ann->BuyOrScrapTrains(true, 0, 2, true), PLAYER_OK);
    ASSERT_EQ(ann->AssignOrPoolTrains(true, s->GetId(), 0, 2, 1, false, false), PLAYER_OK);
    ann->RecomputeCommittedExpense();
    EXPECT_EQ(ann->GetCommittedExpense(), 800);
    TrackOfferFacts offer;
    offer.present = true;
    offer.offerAmount = 5000;
    s->RememberOfferInfo(bob->GetPlayerId(), offer, 3);
    drainQueues();

    s->TransferOwnership(bob->GetPlayerId(), true);
    EXPECT_EQ(s->GetOwner(), bob->GetPlayerId());
    EXPECT_FALSE(s->HasOfferRecords());
    EXPECT_EQ(ann->GetPoolCount(0), 2);
    EXPECT_EQ(s->GetSlot(1).m_iCount, 0);
    EXPECT_EQ(ann->GetSegmentCount(), 0);
    EXPECT_EQ(bob->GetSegmentCount(), 1);
    EXPECT_FALSE(ann->IsOutOfGame());
    for (const char* key : {"AAA", "BBB"})
    {
        EXPECT_EQ(city(key)->GetSegmentCount(ann->GetPlayerId()), 0) << key;
        EXPECT_EQ(city(key)->GetSegmentCount(bob->GetPlayerId()), 1) << key;
    }
    // The work left moves to the new owner at the base rates; the halt is lifted.
    EXPECT_EQ(ann->GetCommittedExpense(), 0);
    EXPECT_EQ(bob->GetCommittedExpense(), 400);
    EXPECT_EQ(s->GetConstructionRate(), 0);
    EXPECT_EQ(s->m_params.m_iWageRate, 100);
    EXPECT_FALSE(s->IsHalted());
    EXPECT_EQ(countUpdates(610), 1);

    // Without notice no update.
    s->TransferOwnership(ann->GetPlayerId(), false);
    EXPECT_EQ(countUpdates(610), 0);
    EXPECT_EQ(s->GetOwner(), ann->GetPlayerId());
}

TEST_F(SegmentBuild, ANewOwnerRunByTheComputerRequestsARailroadName)
{
    CTrackSegment* s = layShort();
    bob->SetType(PLAYER_KIND_COMPUTER);
    ASSERT_TRUE(bob->GetRailroadName().empty());
    CPacketQueue& requests = GetApp().GetRequestQueue();
    CPacketQueue& actions = GetApp().GetActionQueue();
    city_test::drainQueue(requests);
    city_test::drainQueue(actions);
    std::string name, abbreviation;
    GetGame().GetUIRandom().Seed(99);
    GenerateRailroadName(bob->GetPlayerId(), city("AAA"), city("CCC"), name, abbreviation);
    GetGame().GetUIRandom().Seed(99);

    // A request, which every machine of a network game executes, not an action of this one.
    s->TransferOwnership(bob->GetPlayerId(), false);
    EXPECT_EQ(actions.Pop(), nullptr);
    std::unique_ptr<CPacket> naming(requests.Pop());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(requests.Pop(), nullptr);
    EXPECT_EQ(naming->GetType(), COMMAND_NAME_RAILROAD);
    EXPECT_EQ(naming->GetPlayer(), bob->GetPlayerId());
    EXPECT_EQ(std::string((const char*)naming->GetPayload() + 32), name);
    EXPECT_EQ(std::string((const char*)naming->GetPayload() + 96), abbreviation);
    drainQueues();
}

TEST_F(SegmentBuild, AtomQuestions)
{
    CTrackSegment* s = layLong();
    EXPECT_FALSE(s->VerifyAtoms(0));
    s->GetAtom(0)->m_iRemainingWork = 0;
    EXPECT_TRUE(s->VerifyAtoms(0));
    EXPECT_TRUE(s->VerifyAtoms(9));
    EXPECT_TRUE(log->contains(") had a NULL atom"));
    EXPECT_EQ(s->GetAdjacentAtom(s->GetAtom(2), false), s->GetAtom(3));
    EXPECT_EQ(s->GetAdjacentAtom(s->GetAtom(2), true), s->GetAtom(1));
    EXPECT_EQ(s->GetAdjacentAtom(s->GetAtom(0), true), nullptr);
    // Near an end: the first two atoms and the last; a tunnel next door counts too.
    EXPECT_TRUE(s->IsNearTunnelOrEnd(1, true));
    EXPECT_TRUE(s->IsNearTunnelOrEnd(4, true));
    EXPECT_FALSE(s->IsNearTunnelOrEnd(2, true));
    s->GetAtom(3)->m_bTunnel = 1;
    EXPECT_TRUE(s->IsNearTunnelOrEnd(2, true));
    EXPECT_FALSE(s->IsNearTunnelOrEnd(2, false));
}

} // namespace

namespace
{

// The same map with the cities' access levels and room for track set, as a game sets them.
class SegmentBuildAtCities : public SegmentBuild
{
protected:
    void SetUp() override
    {
        SegmentBuild::SetUp();
        cities().ComputeTrackCapacities();
        cities().ResetAccessLevels();
    }
};

TEST_F(SegmentBuildAtCities, IsolatedTrackAndBranchesToOneTileCities)
{
    CTrackSegment* s = layShort();
    // Ann's only track at AAA and at CCC.
    EXPECT_TRUE(s->MeetsDisposalCriterion(1, 0));
    EXPECT_FALSE(s->MeetsDisposalCriterion(2, 0));
    city("CCC")->SetPopulation(5); // a one-tile town
    EXPECT_TRUE(s->MeetsDisposalCriterion(2, 0));

    // More of Ann's track at CCC: no longer isolated, and CCC no longer a branch's end.
    lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
        kSegmentPrebuilt);
    EXPECT_FALSE(s->MeetsDisposalCriterion(1, 0));
    EXPECT_FALSE(s->MeetsDisposalCriterion(2, 0));
    city("AAA")->SetPopulation(5);
    EXPECT_TRUE(s->MeetsDisposalCriterion(2, 0));
}

TEST_F(SegmentBuildAtCities, BuildingAlongsideAndTheValueOfAParallelLine)
{
    CTrackSegment* s = layShort();
    s->m_iTrackValueBase = 1000;
    // Bob is nowhere yet.
    EXPECT_FALSE(s->CanPlayerBuildAlongside(bob->GetPlayerId()));
    ASSERT_TRUE(city("AAA")->SetHQ(bob->GetPlayerId(), true));
    EXPECT_TRUE(s->CanPlayerBuildAlongside(bob->GetPlayerId()));
    EXPECT_FALSE(s->CanPlayerBuildAlongside(ann->GetPlayerId())); // her own is there

    // Worth 10000; with two companies at AAA and no other line to CCC, x 1.4, then three
    // quarters. Bob's own line beside it, finished and running, leaves no room beside it for him
    // and takes away the premium of the only line.
    EXPECT_EQ(s->GetMarketValue(), 14000 * 3 / 4);
    CTrackSegment* parallel = lay(bob->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_EQ(bob->BuyOrScrapTrains(true, 0, 1, true), PLAYER_OK);
    ASSERT_EQ(bob->AssignOrPoolTrains(true, parallel->GetId(), 0, 1, 1, false, false), PLAYER_OK);
    EXPECT_FALSE(s->CanPlayerBuildAlongside(bob->GetPlayerId()));
    EXPECT_EQ(s->GetMarketValue(), 10000 * 3 / 4);
}

} // namespace
