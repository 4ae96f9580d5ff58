// Trains on segments: the slot results, the service rating's thresholds, the summary record and its
// what-if costs, recommendations stopped by the target or by congestion, the bulk upgrade through
// the company, the starting trains and a computer company's monthly purchase. Two locomotive types
// at round prices; the scenario's region East lets upgrades through.
#include "tests/world/TrackFixture.h"

#include "companies/Scenario.h"
#include "engine/GameOptions.h"
#include "engine/TimedEffect.h"
#include "lib/MessageIds.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace track_test;

namespace
{

constexpr int64_t kCash = 5000000;
constexpr int64_t kPlanetPrice = 100000;
constexpr int64_t kRocketPrice = 250000;
constexpr int kPlanet = 0;
constexpr int kRocket = 1;
constexpr int kFreight = 1;
constexpr int kPassengers = 0;

class SegmentTrains : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        CEngineOptions& options = GetGame().GetEngineOptions();
        {
            // A second locomotive type.
            std::string text = EngineIniText();
            const std::string planet =
                "Planet=\"Planet class\" F 25 30 3 6 55 7 1830 1850 S M 110 95 3 21 \"none\"\n";
            text.insert(text.find(planet) + planet.size(),
                        "Rocket=\"Rocket class\" G 30 30 3 6 55 7 1830 1850 S M 110 95 3 21 \"none\"\n");
            readEngineOptionsKeepingTerrain(text, "trains.ini");
        }
        ASSERT_EQ(GetGame().GetLocoTypeCount(), 2);
        options.nLandCostMultiplier = 100;
        options.nBaseWorkRate = 1000;
        options.nBaseWageRate = 100;
        options.nLocoCostMultiplier = 1000;
        options.nLocoScrapValue = 40;
        options.nLocoMaintMultiplier = 100;
        // Lines rated far above any load, unless a test says otherwise.
        for (int32_t& capacity : options.nExtraTracks)
            capacity = 1000000;
        GetGame().GetLocoType(kPlanet)->m_iPricePercent = (int32_t)(kPlanetPrice / 10);
        GetGame().GetLocoType(kRocket)->m_iPricePercent = (int32_t)(kRocketPrice / 10);
        GetGame().GetLocoType(kPlanet)->m_iMaintenancePercent = 1200;

        using city_test::simpleCity;
        readCities(
            city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 3, 2), simpleCity("CCC", 6, 2)}));
        m_savedScenario.Assign(*GetGame().GetScenario());
        useRegions("[Regions]\nEast=\"East\" \"East\" 1830 10 1840 5 none 1 none\n");
        ann = addPlayer("Ann");
        ann->SetCash(kCash);
        drainQueues();
    }
    void TearDown() override
    {
        segments().DeleteAll();
        GetGame().GetScenario()->Assign(m_savedScenario);
        TrackGame::TearDown();
    }

    void useRegions(const std::string& text)
    {
        const std::string path = dir.file("regions.scn");
        WriteWholeFile(path, text);
        ScopedCaptureLogger quiet;
        GetGame().GetScenario()->ReadFromIni(path.c_str());
        GetGame().GetScenario()->BindToMap();
    }
    // Ann's finished ten miles from AAA to BBB.
    CTrackSegment* layShort(uint32_t flags = kSegmentPrebuilt)
    {
        return lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, flags);
    }
    // Units of the class queued at the segment this month.
    static void queue(CTrackSegment* s, int cargoClass, int32_t units)
    {
        s->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsQueued + cargoClass, units,
                                  (int32_t)GetGame().m_iGameTime.load());
    }
    void assign(CTrackSegment* s, int type, int count, int cargoClass)
    {
        ASSERT_EQ(ann->BuyOrScrapTrains(true, type, count, true), PLAYER_OK);
        ASSERT_EQ(ann->AssignOrPoolTrains(true, s->GetId(), type, count, cargoClass, false, false),
                  PLAYER_OK);
    }

    CPlayer* ann = nullptr;

private:
    CScenario m_savedScenario;
};

TEST_F(SegmentTrains, SlotResults)
{
    CTrackSegment* s = layShort();
    struct Case
    {
        const char* name;
        int type, count, cargoClass;
        int result;
        const char* logged;
        int inSlot;
    } cases[] = {
        {"no count", kPlanet, 0, kFreight, SEGMENT_NOTHING_TO_DO, nullptr, 0},
        {"no such class", kPlanet, 2, 2, SEGMENT_BAD_SLOT,
         "CTrackSegment::AddLocomotivesByType(0,2,2) this = 0x", 0},
        {"no such type", 7, 1, kFreight, SEGMENT_NO_LOCO_TYPE, ", iSlot=1, locotype was NULL", 0},
        {"into the empty slot", kPlanet, 3, kFreight, 0, nullptr, 3},
        {"another type", kRocket, 3, kFreight, SEGMENT_BAD_SLOT, "iSlot=1 (all slots full)", 3},
        {"more of the same", kPlanet, 2, kFreight, 0, nullptr, 5},
        {"past the slot's room", kPlanet, 32767, kFreight, SEGMENT_BAD_SLOT, "(all slots full)", 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        EXPECT_EQ(s->AddLocomotivesByType(c.type, c.count, c.cargoClass), c.result);
        if (c.logged)
        {
            EXPECT_TRUE(log->contains(c.logged));
        }
        EXPECT_EQ(s->GetSlot(kFreight).m_iCount, c.inSlot);
    }
    EXPECT_TRUE(s->HasTrains(kFreight));
    EXPECT_FALSE(s->HasTrains(kPassengers));
    EXPECT_EQ(s->GetLocoCount(kFreight), 5);
    EXPECT_EQ(s->GetSlotLocoType(kFreight), kPlanet);
    EXPECT_EQ(s->GetSlotLocoType(kPassengers), -1);
    EXPECT_EQ(s->CountLocosOfType(kPlanet, -1), 5);
    EXPECT_EQ(s->CountLocosOfType(kPlanet, kPassengers), 0);
    int type = -1;
    float speed = 0.0f;
    EXPECT_EQ(s->GetLocoSlot(kFreight, 0, type, speed), 5);
    EXPECT_EQ(type, kPlanet);
    EXPECT_GT(speed, 0.0f);

    EXPECT_EQ(s->RemoveLocomotivesByType(kRocket, 1, kFreight), SEGMENT_NOTHING_TO_DO);
    EXPECT_EQ(s->RemoveLocomotivesByType(kPlanet, 6, kFreight), SEGMENT_NOTHING_TO_DO);
    EXPECT_EQ(s->RemoveLocomotivesByType(kPlanet, 5, kFreight), 0);
    EXPECT_EQ(s->GetSlot(kFreight).m_iType, -1);
    EXPECT_FALSE(s->HasTrains(kFreight));
    EXPECT_EQ(s->GetLocoCount(kFreight), 0);
}

TEST_F(SegmentTrains, ServiceRatingThresholds)
{
    CTrackSegment* s = layShort();
    // With 40 units queued the ratio is 4n / 40.
    struct Case
    {
        int locos;
        int rating;
    } cases[] = {{101, 8}, {100, 7}, {31, 7}, {30, 6}, {21, 6}, {20, 5}, {17, 5}, {16, 4},
                 {15, 4},  {14, 3},  {13, 3}, {12, 2}, {10, 2}, {9, 1},  {8, 1},  {7, 0}};
    queue(s, kFreight, 40);
    for (const Case& c : cases)
    {
        double ratio = -1.0;
        int rating = -1;
        EXPECT_EQ(s->GetServiceRating(kFreight, ratio, rating, c.locos), c.rating) << c.locos;
        EXPECT_EQ(rating, c.rating);
        EXPECT_DOUBLE_EQ(ratio, 4.0 * c.locos / 40.0);
    }
    double ratio = -1.0;
    int rating = -1;
    // Queued cargo and no locomotives: no service at all.
    EXPECT_EQ(s->GetServiceRating(kFreight, ratio, rating, 0), 0);
    // Nothing queued this month and two locomotives: the best rating.
    queue(s, kPassengers, 0);
    EXPECT_EQ(s->GetServiceRating(kPassengers, ratio, rating, 2), 8);
    EXPECT_EQ(ratio, 999999999.0);
    EXPECT_EQ(s->GetServiceRating(kPassengers, ratio, rating, 0), 9);
    // No record of this month: no data.
    CTrackSegment* other = lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    EXPECT_EQ(other->GetServiceRating(kFreight, ratio, rating, 3), 9);
    EXPECT_EQ(ratio, 0.0);
}

TEST_F(SegmentTrains, TheSummaryRecordAndItsWhatIfCosts)
{
    CTrackSegment* s = layShort();
    assign(s, kPlanet, 2, kFreight);
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    s->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 1, (int32_t)30, now); // freight out
    s->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 2, (int32_t)20, now); // passengers back
    s->m_trafficLedger.AddEntry(0, (int32_t)70, now);

    CSegmentInfo info;
    s->GetInfo(info);
    EXPECT_EQ(info.m_iSegment, s->GetId());
    EXPECT_EQ(info.m_iFirstCity, s->GetEndCity(0));
    EXPECT_EQ(info.m_iFreightMoved, 30);
    EXPECT_EQ(info.m_iPassengersMoved, 20);
    EXPECT_EQ(info.m_iStoredTraffic, 70);
    EXPECT_EQ(info.m_iTwo, 2);
    EXPECT_EQ(info.m_iLength, 10);
    EXPECT_EQ(info.m_slots[kFreight].m_iCount, 2);
    EXPECT_EQ((std::vector<int32_t>(info.m_aiMovedThisMonth, info.m_aiMovedThisMonth + 4)),
              (std::vector<int32_t>{0, 20, 30, 0}));
    // Running: 100 a mile of track and of Timetable signals, 3 a mile of grass upkeep.
    EXPECT_EQ(info.m_iTrackMaintenance, 1000 + 30);
    EXPECT_EQ(info.m_iSignalMaintenance, 1000);
    EXPECT_EQ(info.m_iElectrificationMaintenance, 0);
    EXPECT_EQ(info.m_iLocoMaintenance, 1200 * 2 / 12);
    EXPECT_EQ(info.m_iTotalMonthlyCost, 200 + 1000 + 1030);
    EXPECT_EQ(info.m_iCostPerUnitMile, 2230 * 100 / (10 * 50));
    EXPECT_EQ(info.m_iCongestionClass, kCongestionClassFree);
    EXPECT_EQ(info.m_iPercentBuilt, 100);
    // This month's row holds no queued cargo: two locomotives serve it fully, none not at all.
    EXPECT_EQ(info.m_iFreightRating, 8);
    EXPECT_EQ(info.m_iPassengerRating, 9);

    // A second track on trial: dearer track upkeep and signals, the segment itself unchanged.
    info.m_iTrackCount = 2;
    s->ComputeUpgradeCosts(info);
    EXPECT_EQ(info.m_iTrackMaintenance, 2500 + 30);
    EXPECT_EQ(info.m_iSignalMaintenance, 1250);
    EXPECT_EQ(s->GetTrackCount(), 1);

    // A segment being built: time and cost at the record's rate level.
    CTrackSegment* building =
        lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, 0);
    CSegmentInfo plan;
    building->GetInfo(plan);
    EXPECT_EQ(plan.m_iPercentBuilt, 0);
    EXPECT_EQ(plan.m_iCostToComplete, 300);
    EXPECT_EQ(plan.m_iTimeToComplete, 300 * 100 / 1000 / 6);
    EXPECT_EQ(plan.m_iTotalMonthlyCost, 0);
    plan.m_iRateLevel = 2;
    building->ComputeUpgradeCosts(plan);
    EXPECT_EQ(plan.m_iCostToComplete, 900);
    EXPECT_EQ(plan.m_iTimeToComplete, 300 * 100 / 2000 / 6);
    EXPECT_EQ(plan.m_params.m_iWorkRate, 2000);
}

TEST_F(SegmentTrains, RecommendationsStopAtTheTargetOrAtCongestion)
{
    CTrackSegment* s = layShort();
    assign(s, kPlanet, 2, kFreight);
    queue(s, kFreight, 10);
    CSegmentInfo info;
    s->GetInfo(info);
    // 4n / 10 passes 1.4 (rating 4, the target) at four locomotives: 1.6.
    EXPECT_EQ(s->ComputeUpgradeTrainRecommendations(info, 4, kFreight, kPlanet, kRocket), 4);
    EXPECT_EQ(info.m_iRecommendation, 4);
    EXPECT_EQ(info.m_slots[kFreight].m_iType, kRocket);
    EXPECT_EQ(info.m_iFreightRating, 4);
    // Nothing of that type in the class: nothing to recommend.
    s->GetInfo(info);
    EXPECT_EQ(s->ComputeUpgradeTrainRecommendations(info, 4, kPassengers, kPlanet, kRocket), 0);

    // A line rated for one locomotive: each Planet is 55% of it. Two make 110% - still allowed -
    // the third passes it and is taken back.
    for (int32_t& capacity : GetGame().GetEngineOptions().nExtraTracks)
        capacity = 1;
    queue(s, kFreight, 1000);
    s->GetInfo(info);
    EXPECT_EQ(s->ComputeUpgradeTrainRecommendations(info, 4, kFreight, kPlanet, kPlanet), 2);
    EXPECT_EQ(info.m_iCongestion, 110);

    // Without a scenario region for the end cities nothing is recommended.
    useRegions("[General]\n");
    s->GetInfo(info);
    info.m_iRecommendation = 7;
    EXPECT_EQ(s->ComputeUpgradeTrainRecommendations(info, 4, kFreight, kPlanet, kRocket), 0);
    EXPECT_EQ(info.m_iRecommendation, 0);
    EXPECT_TRUE(log->contains("ComputeUpgradeTrainRecommendations got NULL scenario region from: 0"));
}

TEST_F(SegmentTrains, APullmanStrikeKeepsPassengersHome)
{
    CTrackSegment* s = layShort();
    assign(s, kPlanet, 2, kPassengers);
    assign(s, kPlanet, 2, kFreight);
    queue(s, kPassengers, 10);
    queue(s, kFreight, 10);
    const int32_t passengerCapacity = s->m_aiWeeklyCapacity[kPassengers];
    ASSERT_GT(passengerCapacity, 0);
    CGameEffectList& effects = GetGame().GetGameEffectList();
    effects.AddEffect(new CTimedEffect(0.0f, TimedEffectKind::PullmanStrike, 0,
                                       (int32_t)GetGame().m_iGameTime + 120, false));
    // The passenger trains carry nothing and none are recommended; freight runs on.
    s->UpdateCargoValues();
    EXPECT_EQ(s->m_aiWeeklyCapacity[kPassengers], 0);
    EXPECT_GT(s->m_aiWeeklyCapacity[kFreight], 0);
    CSegmentInfo info;
    s->GetInfo(info);
    info.m_iRecommendation = 7;
    EXPECT_EQ(s->ComputeUpgradeTrainRecommendations(info, 4, kPassengers, kPlanet, kRocket), 0);
    EXPECT_EQ(info.m_iRecommendation, 0);
    s->GetInfo(info);
    EXPECT_EQ(s->ComputeUpgradeTrainRecommendations(info, 4, kFreight, kPlanet, kRocket), 4);

    effects.ExpireEffects(true);
    s->UpdateCargoValues();
    EXPECT_EQ(s->m_aiWeeklyCapacity[kPassengers], passengerCapacity);
}

TEST_F(SegmentTrains, TheCompanyUpgradesItsTrainsOnASegment)
{
    CTrackSegment* s = layShort();
    assign(s, kPlanet, 2, kFreight);
    queue(s, kFreight, 10);
    drainQueues();
    // Two Planets out, four Rockets bought and in, the Planets scrapped at 40%.
    EXPECT_EQ(ann->UpgradeTrains(s->GetId(), kPlanet, kRocket, kFreight, true), PLAYER_OK);
    EXPECT_EQ(s->GetSlot(kFreight).m_iType, kRocket);
    EXPECT_EQ(s->GetSlot(kFreight).m_iCount, 4);
    EXPECT_EQ(ann->GetOwnedCount(kPlanet), 0);
    EXPECT_EQ(ann->GetOwnedCount(kRocket), 4);
    EXPECT_EQ(ann->GetCash(), kCash - 4 * kRocketPrice + 2 * kPlanetPrice * 40 / 100);
    bool refreshed = false;
    for (const auto& update : popUpdates())
        refreshed = refreshed || (update.first == UPDATE_VUIM && update.second == 16015);
    EXPECT_TRUE(refreshed);

    // Another company's segment is not upgraded for it.
    CPlayer* bob = addPlayer("Bob");
    bob->SetCash(kCash);
    EXPECT_EQ(segments().UpgradeSegment(bob->GetPlayerId(), s->GetId(), kRocket, kPlanet, kFreight), 0);
    EXPECT_EQ(s->GetSlot(kFreight).m_iType, kRocket);

    // When the new ones cannot be had, the old ones go back.
    ann->SetCash(-10000000);
    EXPECT_EQ(segments().UpgradeSegment(ann->GetPlayerId(), -1, kRocket, kPlanet, 65535), 0);
    EXPECT_EQ(s->GetSlot(kFreight).m_iType, kRocket);
    EXPECT_EQ(s->GetSlot(kFreight).m_iCount, 4);
    EXPECT_EQ(ann->GetPoolCount(kRocket), 0);
}

TEST_F(SegmentTrains, StartingTrainsAndTheManagerComeFromTheDefaults)
{
    ann->SetDefaultLoco(kFreight, kPlanet);
    ann->SetDefaultManager(true);
    CTrackSegment* s = layShort(kSegmentPrebuilt | kSegmentStartingTrains);
    EXPECT_EQ(s->GetSlot(kFreight).m_iCount, 1);
    EXPECT_EQ(s->GetSlot(kPassengers).m_iCount, 0);
    EXPECT_EQ(ann->GetCash(), kCash - kPlanetPrice);
    EXPECT_TRUE(s->HasManager());
    EXPECT_EQ(s->GetManagerCost(),
              GetGame().GetEngineOptions().GetManagerCostPerMonth(false, &GetGame().GetGameOptions()));
    ann->SetDefaultManager(false);
    EXPECT_FALSE(layShort()->HasManager());

    // A company that cannot pay for one and owns none gets none.
    ann->SetCash(-500000);
    ann->SetDefaultLoco(kPassengers, kRocket);
    CTrackSegment* other =
        lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt | kSegmentStartingTrains);
    EXPECT_EQ(other->GetSlot(kPassengers).m_iCount, 0);
    EXPECT_EQ(ann->GetOwnedCount(kRocket), 0);
}

TEST_F(SegmentTrains, AComputerCompanyBuysWithinItsBudgetAndPoolsTheSurplus)
{
    CTrackSegment* s = layShort();
    assign(s, kPlanet, 1, kFreight);
    queue(s, kFreight, 10);
    // Rated 0 with one; four wanted; the budget pays for two more.
    int64_t spent = 50000;
    EXPECT_TRUE(s->AutoUpgradeTrains(spent, 50000 + 2 * kPlanetPrice + 90000));
    EXPECT_EQ(s->GetSlot(kFreight).m_iCount, 3);
    EXPECT_EQ(spent, 50000 + 2 * kPlanetPrice);

    // A class served well enough (4) is left alone.
    queue(s, kFreight, -2); // 8 queued: 4 x 3 / 8 = 1.5
    spent = 0;
    EXPECT_TRUE(s->AutoUpgradeTrains(spent, 10 * kPlanetPrice));
    EXPECT_EQ(s->GetSlot(kFreight).m_iCount, 3);
    EXPECT_EQ(spent, 0);

    // Little queued: one is enough, the rest go back to the pool.
    queue(s, kFreight, -7); // 1 queued
    EXPECT_TRUE(s->AutoUpgradeTrains(spent, 0));
    EXPECT_EQ(s->GetSlot(kFreight).m_iCount, 1);
    EXPECT_EQ(ann->GetPoolCount(kPlanet), 2);
    EXPECT_EQ(spent, 0);
}

} // namespace
