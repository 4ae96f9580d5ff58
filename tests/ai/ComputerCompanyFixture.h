// A computer company, Dan, beside the shortline fixture's line: two locomotive types, his own
// finished line from AAA to BBB, headquarters in AAA, and his real AI player with a plain
// personality, started. The AI's clocks start at the game's time.
#pragma once

#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "engine/Game.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <memory>

class ComputerCompanyGame : public shortline_test::ShortlineGame
{
protected:
    void SetUp() override
    {
        ShortlineGame::SetUp();
        m_savedLocos = GetGame().GetLocoTable();
        ASSERT_TRUE(shortline_test::readTwoLocoTypes(dir.file("locos.ini")));
        dan = addPlayer("Dan");
        ASSERT_NE(dan, nullptr);
        dan->SetType(PLAYER_KIND_COMPUTER);
        dan->SetCash(shortline_test::kCash);
        dan->SetRailroadNames("Dan Rail", "DR");
        dan->SetHQCity(0);
        TrackCostTotals totals;
        own = segments().CreateSegment(dan->GetPlayerId(), 1, 1, 4, 1, totals, 3, kEast, "test",
                                       kSegmentPrebuilt, 0);
        ASSERT_NE(own, nullptr);
        gAIGameTime.Get() = (int32_t)GetGame().m_iGameTime.load();
        gLastAIChatTime.Get() = 0;
        ai = std::make_unique<CAIPlayer>(dan->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        ai->m_bActive = 1;
        TakeRequests();
        log->clear();
    }
    void TearDown() override
    {
        ai.reset();
        GetWorldState().m_pDefaultChat.reset();
        gAIGameTime.Get() = 0;
        gLastAIChatTime.Get() = 0;
        TakeRequests();
        GetGame().GetLocoTable() = m_savedLocos;
        ShortlineGame::TearDown();
    }

    // Dan's own line links the two cities, which rules out an offer for the shortline's.
    void dropOwnLine()
    {
        segments().DeleteSegment(own->GetId());
        own = nullptr;
    }

    CPlayer* dan = nullptr;
    CTrackSegment* own = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    HandClock clock{100000};

private:
    LocoTable m_savedLocos;
};
