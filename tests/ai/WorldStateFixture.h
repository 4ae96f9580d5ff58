// The computer opponents' view of the world on the path tests' small grass map: cities written by
// the city file writer, their neighbour lists set by hand where a case needs exact lists, and the
// view built by the real planner. The game's view and the options a case changes are put back.
#pragma once

#include "ai/WorldState.h"
#include "companies/Player.h"
#include "engine/EngineOptions.h"
#include "tests/world/PathFixture.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace worldstate_test
{

class WorldStateGame : public path_test::PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        const CEngineOptions& options = GetGame().GetEngineOptions();
        m_savedSingle = options.m_nOnTheWayThresholdSingleTile;
        m_savedMulti = options.m_nOnTheWayThresholdMultiTile;
        m_savedAIOwner = GetGame().GetAIRandom().getOwnerThread();
        // The view is the AI thread's; the test thread draws for it here.
        GetGame().GetAIRandom().setOwnerThread(-1);
    }
    void TearDown() override
    {
        GetGame().m_iShortlinePlayer = -1;
        view.Clear();
        GetWorldState().Clear();
        GetWorldState().m_iInitialised = 0;
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.m_nOnTheWayThresholdSingleTile = m_savedSingle;
        options.m_nOnTheWayThresholdMultiTile = m_savedMulti;
        GetGame().GetAIRandom().setOwnerThread(m_savedAIOwner);
        PathGame::TearDown();
    }

    // The shortline company, with money for any right of way.
    static CPlayer* addShortline()
    {
        CPlayer* p = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
        EXPECT_NE(p, nullptr);
        if (p) p->SetCash(10000000);
        return p;
    }
    // Cars a month of class 1 from one city to another.
    static void cargo(const char* from, const char* to, int amount)
    {
        ASSERT_NE(city(from)->AddCargoGenerator(id(to), amount, 1, nullptr), nullptr);
    }
    static int id(const char* key) { return GetGame().GetCityIdByName(key); }
    CCityState* state(const char* key) { return view.GetCityState(id(key)); }
    // The slot of a's state that names b's, null when none does.
    CityNeighbourSlot* slot(const char* a, const char* b)
    {
        CCityState* s = state(a);
        const int i = s ? s->FindNeighbourSlot(state(b)) : -1;
        return i < 0 ? nullptr : &s->m_aSlots[i];
    }
    // The via's city key, "" for none.
    std::string via(const char* a, const char* b)
    {
        const CityNeighbourSlot* s = slot(a, b);
        if (!s || !s->m_pVia) return "";
        return GetGame().GetCity(s->m_pVia->m_iCityId)->GetAbbreviation();
    }

    CWorldState view;

private:
    float m_savedSingle = 0.7f, m_savedMulti = 0.7f;
    int m_savedAIOwner = -1;
};

} // namespace worldstate_test
