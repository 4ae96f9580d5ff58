// Fixtures for the cargo generation tests: the cargo game with the default data set's generation
// figures (divisors 6 and 5, base rates 8 and 10, multiplier 100, its expiration ages), the
// year's modifiers at 100, a steady economy and timed effects that a test sets; all put back
// afterwards.
#pragma once

#include "companies/Economy.h"
#include "engine/TickerList.h"
#include "tests/world/CargoFixture.h"
#include "world/CargoGenerator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace cargo_test
{

// The timed effects that cargo generation reads, as a test sets them.
class TestCargoWorld : public CCargoWorld
{
public:
    float GetWarFactorHigh() override { return war; }
    float GetTradeFactorMinor() override { return tradeMinor; }
    float GetTradeFactorMajor() override { return tradeMajor; }
    int GetLongshoreStrikeCount() override { return strikes; }
    void AttachResourceSite(CResourceSite* site, CCargoGenerator* generator) override
    {
        attached.push_back({site, generator});
    }
    int GetResourceType(const CResourceSite*) override { return 3; }
    void DeleteResourceSite(CResourceSite* site) override { deleted.push_back(site); }

    float war = 1.0f, tradeMinor = 1.0f, tradeMajor = 1.0f;
    int strikes = 0;
    std::vector<std::pair<CResourceSite*, CCargoGenerator*>> attached;
    std::vector<CResourceSite*> deleted;
};

// Sets the generation figures on the running game and puts the year's modifiers, the economy and
// the timed effects back when it goes.
class GenerationSettings
{
public:
    GenerationSettings()
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        const int32_t divisor[2] = {6, 5}, baseRate[2] = {8, 10};
        const int32_t expiryBase[2] = {120, 480}, expiryPerDist[2] = {48, 96}, expiryMin[2] = {96, 240};
        for (int k = 0; k < 2; ++k)
        {
            options.nCG_PopulationDivisor[k] = divisor[k];
            options.nCG_BaseCargoRate[k] = baseRate[k];
            options.nCargoExpirationBase[k] = expiryBase[k];
            options.nCargoExpirationPerDist[k] = expiryPerDist[k];
            options.nCargoExpirationMinimum[k] = expiryMin[k];
        }
        options.nCG_RateMultiplier = 100;
        CGame& game = GetGame();
        m_saved[0] = game.m_iCargoModifier;
        m_saved[1] = game.m_iPassengerModifier;
        m_saved[2] = game.m_iFreightModifier;
        SetModifiers(100, 100, 100);
        GetEconomy().Reset(nullptr);
        SetCargoWorld(&world);
    }
    ~GenerationSettings()
    {
        SetCargoWorld(nullptr);
        SetEconomy(ECONOMY_STEADY);
        GetEconomy().Reset(nullptr);
        SetModifiers(m_saved[0], m_saved[1], m_saved[2]);
    }
    GenerationSettings(const GenerationSettings&) = delete;
    GenerationSettings& operator=(const GenerationSettings&) = delete;

    static void SetModifiers(int cargo, int passenger, int freight)
    {
        GetGame().m_iCargoModifier = (int16_t)cargo;
        GetGame().m_iPassengerModifier = (int16_t)passenger;
        GetGame().m_iFreightModifier = (int16_t)freight;
    }
    // The economy forced into the state; its news is dropped.
    static void SetEconomy(int state)
    {
        bool stateChanged = false, rateChanged = false;
        GetEconomy().ChangeRates(stateChanged, rateChanged, state, 5);
        GetTickerList().Clear();
        city_test::drainQueue(GetApp().GetUIUpdateQueue());
        city_test::drainQueue(GetApp().GetAIQueue());
    }

    TestCargoWorld world;

private:
    int16_t m_saved[3] = {100, 100, 100};
};

// The cargo game's four cities in a row (10, 20 and 30 miles apart) with the settings.
class Generation : public CargoGame
{
protected:
    void SetUp() override
    {
        CargoGame::SetUp();
        m_settings = std::make_unique<GenerationSettings>();
    }
    void TearDown() override
    {
        m_settings.reset();
        CargoGame::TearDown();
    }

    TestCargoWorld& world() { return m_settings->world; }
    static void setModifiers(int cargo, int passenger, int freight)
    {
        GenerationSettings::SetModifiers(cargo, passenger, freight);
    }
    static void setEconomy(int state) { GenerationSettings::SetEconomy(state); }
    // A generator of the class from AAA to the destination, through the city's own operation.
    CCargoGenerator* add(int destination, int amount, int cargoClass)
    {
        return GetGame().GetCity(a)->AddCargoGenerator(destination, amount, cargoClass, nullptr);
    }

private:
    std::unique_ptr<GenerationSettings> m_settings;
};

} // namespace cargo_test
