// The cities' yearly cargo work: the populations for the year, the pairing of cities into links in
// ten passes on the "engine" stream (near partners first, within a country in the first two
// passes), the refresh of the links already made, and the ports' one-way freight links with the
// trade and strike effects; then the city's cargo summary and the user interface's view of it.
#include "tests/world/CargoGenerationFixture.h"

#include "engine/GameInterface.h"
#include "lib/StringTable.h"
#include "world/CityCargoView.h"
#include "world/RouteTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace cargo_test;
using city_test::CityText;

namespace
{

CityText place(const std::string& key, int x, int y, int population, const char* country = "USA")
{
    CityText c = city_test::simpleCity(key, x, y);
    c.country = country;
    c.decades = {population};
    return c;
}

CityText port(const std::string& key, int x, int y, int population)
{
    CityText c = place(key, x, y, population);
    c.letters = "------P-";
    return c;
}

class Allocation : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        m_settings = std::make_unique<GenerationSettings>();
        m_savedEngine = GetGame().GetEngineRandom().getState();
        // Passengers: tiers at 10, 50 and 100 thousand; freight at 10 and 100.
        CEngineOptions& options = GetGame().GetEngineOptions();
        const int32_t passengers[10] = {10, 50, 100, 100000, 100000, 100000, 100000, 100000, 100000, 100000};
        const int32_t freight[10] = {10, 100, 100000, 100000, 100000, 100000, 100000, 100000, 100000, 100000};
        std::memcpy(options.nCG_PopulationThresholds[0], passengers, sizeof passengers);
        std::memcpy(options.nCG_PopulationThresholds[1], freight, sizeof freight);
    }
    void TearDown() override
    {
        GetGame().GetEngineRandom().Seed(m_savedEngine);
        GetGame().GetEngineRandom().setLogAll(false);
        m_settings.reset();
        TrackGame::TearDown();
    }

    TestCargoWorld& world() { return m_settings->world; }

    // The cities read afresh from the text.
    void load(const std::vector<CityText>& list)
    {
        cities().DeleteAll();
        readCities(city_test::cityFile(list));
        drainQueues();
    }
    // Every city's links of the class, in list order: "AAA>BBB 39" per generator.
    static std::vector<std::string> links(int cargoClass)
    {
        std::vector<std::string> out;
        for (int i = 0; i < cities().GetCount(); ++i)
        {
            const CCity* from = GetGame().GetCity(i);
            for (int k = 0; k < from->GetCargoGeneratorCount(cargoClass); ++k)
            {
                const CCargoGenerator* g = from->GetCargoGenerator(cargoClass, k);
                out.push_back(from->GetShortName() + std::string(">") +
                              GetGame().GetCity(g->GetDestination())->GetShortName() + " " +
                              std::to_string(g->GetBaseQuantity()));
            }
        }
        return out;
    }

private:
    std::unique_ptr<GenerationSettings> m_settings;
    uint32_t m_savedEngine = 0;
};

// Seven cities: four along the top row, a Canadian one beside the last of them, a port and one
// more inland on the lower rows.
std::vector<CityText> sevenCities()
{
    return {place("AAA", 1, 1, 120),  place("BBB", 3, 1, 40),         place("CCC", 5, 1, 40),
            place("DDD", 10, 1, 150), place("EEE", 10, 3, 60, "CAN"), port("FFF", 1, 8, 60),
            place("GGG", 6, 8, 20)};
}

TEST_F(Allocation, SeededPairingIsTheSameOnEveryRun)
{
    std::vector<std::string> runs[2][2];
    for (auto& run : runs)
    {
        load(sevenCities());
        GetGame().GetEngineRandom().Seed(1234);
        GetGame().GetEngineRandom().setLogAll(true);
        log->clear();
        cities().CalculateNewPopulation(1850);
        run[0] = links(0);
        run[1] = links(1);
        int draws = 0;
        for (const CapturedLine& line : log->lines())
            if (line.text.find("engine (0 to 6)") != std::string::npos &&
                line.text.find(": SelectRandomItemNotChosen - Allocate cargo") != std::string::npos)
                ++draws;
        EXPECT_EQ(draws, 17);
    }
    EXPECT_EQ(runs[0][0], runs[1][0]);
    EXPECT_EQ(runs[0][1], runs[1][1]);

    // Passenger tiers 3, 1, 1, 3, 2, 2, 1. Pass 0 pairs BBB-AAA, CCC-DDD and GGG-FFF and finds no
    // Canadian partner for EEE; pass 1 AAA-CCC, GGG-BBB and FFF-DDD (the nearest without a link
    // to the first already); pass 2, across the border, EEE-DDD, then FFF-AAA; pass 3 DDD with a
    // random AAA.
    const std::vector<std::string> passengers = {
        "AAA>BBB 62", "AAA>CCC 62", "AAA>FFF 63", "AAA>DDD 68", "BBB>AAA 62", "BBB>GGG 53",
        "CCC>DDD 63", "CCC>AAA 62", "DDD>CCC 63", "DDD>FFF 65", "DDD>EEE 65", "DDD>AAA 68",
        "EEE>DDD 65", "FFF>GGG 55", "FFF>DDD 65", "FFF>AAA 63", "GGG>FFF 55", "GGG>BBB 53"};
    // Freight tiers 2, 1, 1, 2, 1, 1, 1: CCC-BBB, FFF-GGG, AAA-DDD; GGG-CCC, BBB-AAA, FFF-DDD; in
    // pass 2 AAA's only candidate, DDD, has a link to it already. The port has its tier's links
    // and one more.
    const std::vector<std::string> freight = {"AAA>DDD 82", "AAA>BBB 74", "BBB>CCC 68", "BBB>AAA 74",
                                              "CCC>BBB 68", "CCC>GGG 64", "DDD>AAA 82", "DDD>FFF 78",
                                              "FFF>GGG 67", "FFF>DDD 78", "GGG>FFF 67", "GGG>CCC 64"};
    EXPECT_EQ(runs[0][0], passengers);
    EXPECT_EQ(runs[0][1], freight);
}

TEST_F(Allocation, TheFirstTwoPassesKeepWithinACountry)
{
    load({place("UUU", 1, 1, 60), place("VVV", 2, 1, 60, "CAN")});
    cities().SetPopulationsForYear(1850);
    cities().AllocateCargo(0);
    EXPECT_EQ(links(0), (std::vector<std::string>{"UUU>VVV 60", "VVV>UUU 60"}));
    // Freight tier 1: no third pass, no link.
    cities().AllocateCargo(1);
    EXPECT_TRUE(links(1).empty());
    // Another year: the link is refreshed, and pass 2 finds no partner without a link to the
    // first city already.
    GenerationSettings::SetEconomy(ECONOMY_DEPRESSION);
    cities().AllocateCargo(0);
    EXPECT_EQ(links(0), (std::vector<std::string>{"UUU>VVV 60", "VVV>UUU 60"}));
    EXPECT_EQ(GetGame().GetCity(0)->GetCargoGenerator(0, 0)->GetQuantity(), 30);
}

TEST_F(Allocation, EachYearRefreshesTheLinksAndAddsForTheNewTiers)
{
    CityText u = place("UUU", 1, 1, 20), v = place("VVV", 3, 1, 20);
    u.decades = v.decades = {20, 20, 20, 200};
    load({u, v, place("ZZZ", 9, 8, 0)});
    CCity* zzz = GetGame().FindCityByName("ZZZ");
    cities().SetPopulationsForYear(1855);
    EXPECT_EQ(GetGame().FindCityByName("UUU")->GetPopulation(), 110);
    EXPECT_EQ(zzz->GetPopulation(), 1);

    load({u, v});
    cities().CalculateNewPopulation(1850);
    // Tier 1: pass 1 finds only the partner it has.
    EXPECT_EQ(links(0), (std::vector<std::string>{"UUU>VVV 50", "VVV>UUU 50"}));
    EXPECT_EQ(links(1), (std::vector<std::string>{"UUU>VVV 61", "VVV>UUU 61"}));

    GenerationSettings::SetEconomy(ECONOMY_BOOM);
    cities().CalculateNewPopulation(1860);
    EXPECT_EQ(GetGame().FindCityByName("VVV")->GetPopulation(), 200);
    // Tier 3 for passengers: the random pass pairs them again.
    EXPECT_EQ(links(0), (std::vector<std::string>{"UUU>VVV 72", "UUU>VVV 72", "VVV>UUU 72", "VVV>UUU 72"}));
    EXPECT_EQ(links(1), (std::vector<std::string>{"UUU>VVV 87", "VVV>UUU 87"}));
    const CCargoGenerator* refreshed = GetGame().FindCityByName("UUU")->GetCargoGenerator(1, 0);
    EXPECT_EQ(refreshed->GetQuantity(), 121); // 87 x 140 / 100
}

TEST_F(Allocation, AGamesStartSetsThePopulationsLinksAndRoutes)
{
    CityText u = place("UUU", 1, 1, 20), v = place("VVV", 3, 1, 20);
    u.decades = v.decades = {20, 20, 20, 200};
    load({u, v});
    cities().StartGame(1860);
    EXPECT_EQ(GetGame().GetCity(0)->GetPopulation(), 200);
    EXPECT_EQ(links(0).size(), 4u);
    EXPECT_EQ(links(1).size(), 2u);
    EXPECT_TRUE(GetGame().GetRouteTable().IsAllocated(kShortlineSlot));
    GetGame().GetRouteTable().Free();
}

TEST_F(Allocation, PortsGetOneWayLinksToMiddlingInlandCities)
{
    // Every freight tier 0, so the passes make one pair of near neighbours each; the port may have
    // three links more than its tier.
    int32_t* thresholds = GetGame().GetEngineOptions().nCG_PopulationThresholds[1];
    for (int k = 0; k < 10; ++k)
        thresholds[k] = 100000;
    const std::vector<CityText> list = {port("PPP", 1, 1, 100), place("QQQ", 2, 1, 50), place("RRR", 8, 8, 5),
                                        place("SSS", 9, 8, 2000)};
    const auto setPorts = []
    {
        CCity* p = GetGame().FindCityByName("PPP");
        p->SetFlags((p->GetFlags() & ~CITY_FLAG_PORT_COUNT_MASK) | (3u << CITY_FLAG_PORT_COUNT_SHIFT));
    };
    load(list);
    setPorts();
    world().tradeMinor = 0.5f;
    cities().SetPopulationsForYear(1850);
    cities().AllocateCargo(1);
    // The port's own links are sized from the port to the destination: 0.5 x 75 (from QQQ to
    // itself it would be 71).
    EXPECT_EQ(links(1), (std::vector<std::string>{"PPP>QQQ 75", "PPP>QQQ 37", "PPP>QQQ 37", "QQQ>PPP 75",
                                                  "RRR>SSS 86", "SSS>RRR 86"}));

    // Longshoremen on strike: the new links carry the least.
    load(list);
    setPorts();
    world().strikes = 1;
    cities().SetPopulationsForYear(1850);
    cities().AllocateCargo(1);
    EXPECT_EQ(links(1), (std::vector<std::string>{"PPP>QQQ 75", "PPP>QQQ 0", "PPP>QQQ 0", "QQQ>PPP 75",
                                                  "RRR>SSS 86", "SSS>RRR 86"}));
    EXPECT_EQ(GetGame().FindCityByName("PPP")->GetCargoGenerator(1, 1)->GetQuantity(), 1);
}

TEST_F(Generation, TheCitysSummaryByDestinationAndCompany)
{
    CCity* city = GetGame().GetCity(a);
    CCargoGenerator* freightToB = add(b, 40, 1);
    CCargoGenerator* passengersToB = add(b, 30, 0);
    CCargoGenerator* freightToC = add(c, 15, 1);
    ASSERT_NE(GetGame().GetCity(b)->AddCargoGenerator(a, 20, 1, nullptr), nullptr);
    const int annId = ann->GetPlayerId(), bobId = bob->GetPlayerId(), cyId = cy->GetPlayerId();
    city->SetHQ(annId, true);
    city->SetHQ(bobId, true);
    CLedger& ledger = freightToB->GetLedger();
    // Ann's deliveries of earlier months count too, back to the oldest month the ledger keeps.
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    ledger.AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::Units, (int32_t)3, now - 5 * 120);
    ledger.AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::Revenue, (int32_t)400,
                    now - 2 * 120);
    ledger.AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::LateUnits, (int32_t)2, now - 120);
    ledger.AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::Units, (int32_t)5);
    ledger.AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::Revenue, (int32_t)1000);
    ledger.AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::LateUnits, (int32_t)1);
    ledger.AddEntry(bobId * GeneratorLedger::PerCarrier + GeneratorLedger::Units, (int32_t)2);
    ledger.AddEntry(bobId * GeneratorLedger::PerCarrier + GeneratorLedger::Revenue, (int32_t)3000);
    // Cy is not present here: what its ledger says is left out.
    ledger.AddEntry(cyId * GeneratorLedger::PerCarrier + GeneratorLedger::Revenue, (int32_t)700);
    passengersToB->GetLedger().AddEntry(annId * GeneratorLedger::PerCarrier + GeneratorLedger::Revenue,
                                        (int32_t)250);

    CCityCargoSummary summary;
    city->GetCargoSummary(summary, true);
    EXPECT_EQ(summary.m_iCity, a);
    EXPECT_EQ(summary.m_iRateState, 100);
    ASSERT_EQ(summary.m_iRouteCount, 2);
    const CityCargoRoute& toB = summary.m_routes[0];
    const CityCargoRoute& toC = summary.m_routes[1];
    EXPECT_EQ(toB.m_iDestination, b);
    EXPECT_EQ(toC.m_iDestination, c);
    EXPECT_EQ(toB.m_totals.m_class[0].m_iUnits, 30);
    EXPECT_EQ(toB.m_totals.m_class[0].m_iValue, 30 * passengersToB->GetRate(0));
    EXPECT_EQ(toB.m_totals.m_class[1].m_iUnits, 40);
    EXPECT_EQ(toB.m_totals.m_class[1].m_iFigure, freightToB->GetRate(0));
    EXPECT_EQ(toB.m_totals.m_class[1].m_iValue, 40 * freightToB->GetRate(0));
    EXPECT_EQ(toC.m_totals.m_class[1].m_iValue, 15 * freightToC->GetRate(0));

    const CityCargoFigures& annFreight = toB.m_companies[annId].m_class[1];
    EXPECT_EQ(annFreight.m_iUnits, 3 + 5);
    EXPECT_EQ(annFreight.m_iValue, 400 + 1000);
    EXPECT_EQ(annFreight.m_iLateUnits, 2 + 1);
    EXPECT_EQ(annFreight.m_iFigure, -1); // no routing tables: no route
    EXPECT_EQ(toB.m_companies[bobId].m_class[1].m_iValue, 3000);
    EXPECT_EQ(toB.m_companies[cyId].GetValue(), 0);

    // What BBB sends here.
    EXPECT_EQ(toB.m_incoming.m_class[1].m_iUnits, 20);
    EXPECT_EQ(toB.m_incoming.m_class[0].m_iValue,
              20 * GetGame().GetCity(b)->GetCargoGenerator(1, 0)->GetTariff());
    EXPECT_EQ(toC.m_incoming.GetUnits(), 0);

    EXPECT_EQ(summary.GetPotentialRevenue(),
              30 * passengersToB->GetRate(0) + 40 * freightToB->GetRate(0) + 15 * freightToC->GetRate(0));
    EXPECT_EQ(summary.GetCompanyRevenue(annId), 1650);
    EXPECT_EQ(summary.GetCompanyRevenue(bobId), 3000);
    EXPECT_EQ(summary.GetCompanyRevenue(cyId), 0);
    EXPECT_EQ(summary.GetCompanyRevenue(-1), 0);
    ASSERT_EQ(summary.m_iCompanyCount, 2);
    EXPECT_EQ(summary.m_aiCompanies[0], bobId);
    EXPECT_EQ(summary.m_aiCompanies[1], annId);

    // Without the incoming side.
    city->GetCargoSummary(summary, false);
    EXPECT_EQ(summary.m_routes[0].m_incoming.GetUnits(), 0);
    EXPECT_EQ(summary.m_iRouteCount, 2);
}

TEST_F(Generation, TheCargoViewOfACity)
{
    add(b, 40, 1);
    add(c, 15, 1);
    add(d, 30, 0);
    CCityCargoView view;
    EXPECT_EQ(view.GetDestinationCount(1), 0);
    ASSERT_TRUE(CGameInterface::GetCityCargoView(a, view));
    EXPECT_EQ(view.GetCity(), GetGame().GetCity(a));
    EXPECT_EQ(view.GetDestinationCount(1), 2);
    EXPECT_EQ(view.GetDestinationCount(0), 1);
    EXPECT_EQ(view.GetDestinationCount(2), 0);
    CargoGeneratorSummary out[kMaxCargoGenerators];
    EXPECT_EQ(view.GetDestinations(1, out, 1), 1);
    EXPECT_EQ(out[0].m_iDestination, b);
    EXPECT_EQ(view.GetDestinations(1, out, kMaxCargoGenerators), 2);
    EXPECT_EQ(out[1].m_iDestination, c);
    EXPECT_EQ(out[1].m_iQuantity, 15);
    EXPECT_EQ(view.GetSpriteState(), 0);
    EXPECT_STREQ(view.GetModeText(), theStringTable.GetString(SID_CityRateNormal));
    EXPECT_STREQ(CCityCargoView::GetModeText(150), theStringTable.GetString(SID_CityRateMonopoly));
    EXPECT_STREQ(CCityCargoView::GetModeText(60), theStringTable.GetString(SID_CityRateWar));
    EXPECT_STREQ(CCityCargoView::GetModeText(99), theStringTable.GetString(SID_CityRateNormal));

    for (int id : {-1, cities().GetCount(), 40000})
    {
        EXPECT_FALSE(CGameInterface::GetCityCargoView(id, view)) << id;
        EXPECT_EQ(view.GetCity(), nullptr);
        EXPECT_EQ(view.GetDestinationCount(1), 0);
    }
}

} // namespace
