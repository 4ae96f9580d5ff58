// A company builds track on the default map through the engine thread: the route between
// Baltimore and Harrisburg, neighbours, is planned and posted from the test's thread as the lay-
// track tool would, the engine thread checks it, books it and lays the segment with the
// company's default trains, and the clock builds it to the end.
#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "platform/Clock.h"
#include "tests/support/CaptureLogger.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace
{

class NaStandardTrackBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string game = VELMARCH_GAME_DIR;
        const std::string mapPath = game + "/maps/na_standard.gmp";
        const std::string cityPath = game + "/maps/na_standard.pmp";
        if (!std::filesystem::exists(mapPath) || !std::filesystem::exists(cityPath))
            GTEST_SKIP() << "the default map is not in the game folder (" << mapPath << ")";
        CEngineOptions::Copy(m_savedOptions, GetGame().GetEngineOptions());
        ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni((game + "/GameData/zelto.ini").c_str()), 0);
        ASSERT_EQ(GetGame().LoadMap(mapPath.c_str(), cityPath.c_str(), true), 0);
        m_loaded = true;
        GetGame().m_iGameTime = (1850 - 1800) * 1440;
        GetGame().GetPlayerArray().Initialize(kMaxPlayers + 1, 16, 16);
    }
    void TearDown() override
    {
        app.StopThreads();
        app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, nullptr);
        for (CPacketQueue* queue :
             {(CPacketQueue*)&app.GetRequestQueue(), (CPacketQueue*)&app.GetActionQueue(),
              &app.GetUIUpdateQueue(), &app.GetAIQueue()})
            while (CPacket* p = queue->Pop())
                delete p;
        if (!m_loaded) return;
        GetGame().GetTrackSegmentArray().DeleteAll();
        GetGame().GetPlayerArray().RemoveAll();
        GetGame().GetCityArray().DeleteAll();
        GetGame().GetTileGrid().Clear();
        CEngineOptions::Copy(GetGame().GetEngineOptions(), m_savedOptions);
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iTicksExecuted = GetGame().m_iTicksGranted = GetGame().m_iRunUntilTick = 0;
        GetGame().m_iGameTime = 0;
    }

    H_CVaspApp& app = GetApp();
    ScopedCaptureLogger log;

private:
    CEngineOptions m_savedOptions;
    bool m_loaded = false;
};

TEST_F(NaStandardTrackBuild, ARequestFromAnotherThreadLaysTheSegment)
{
    const int baltimore = GetGame().GetCityIdByName("BAL");
    const int harrisburg = GetGame().GetCityIdByName("HBG");
    ASSERT_GE(baltimore, 0);
    ASSERT_GE(harrisburg, 0);
    ASSERT_TRUE(GetGame().GetCity(baltimore)->HasNeighbour((uint16_t)harrisburg));

    CPlayer* ann = GetGame().GetPlayerArray().AddNewPlayer();
    ASSERT_NE(ann, nullptr);
    ann->SetName("Ann");
    ann->SetRailroadNames("Chesapeake Lines", "CL");
    ann->SetCash(10000000);
    for (int country = 0; country < 4; ++country)
        ann->SetCountryAccess(country, true);
    GetGame().GetCity(baltimore)->SetHQ(ann->GetPlayerId(), true);
    const int who = ann->GetPlayerId();
    // The locomotives of 1850, and Ann's choice of the best for each class: new track takes them.
    GetGame().GetLocoTable().UpdateAvailability(false);
    int defaults[2];
    for (int c = 0; c < 2; ++c)
    {
        const LocoType* best = GetGame().FindBestLoco(c);
        ASSERT_NE(best, nullptr);
        ASSERT_TRUE(best->IsInService());
        defaults[c] = best->m_iIndex;
        ann->SetDefaultLoco(c, defaults[c]);
    }
    // Their populations of 1850 in the city file, for the stations' prices.
    GetGame().GetCity(baltimore)->SetPopulation(169);
    GetGame().GetCity(harrisburg)->SetPopulation(8);
    const int64_t stations = (int64_t)GetGame().GetCity(baltimore)->GetStationCost(who) +
                             GetGame().GetCity(harrisburg)->GetStationCost(who);
    ASSERT_GT(stations, 0);

    GetGame().m_iSessionKind = SESSION_SINGLE;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    InstallGameThreads(app);
    // The engine alone: no computer opponents' thread takes the AI queue.
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    app.StartThreads();

    // The lay-track tool's work, on this thread while the engine runs: the route, the check the
    // tool makes, and the request.
    int32_t land = 0;
    {
        std::shared_lock reading(GetGame().GetSimulationLock());
        constexpr int kLayTrackTool = GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckRoute |
                                      GETI_FCheckDuplicate | GETI_FCheckCost | GETI_FCheckScenario;
        ASSERT_EQ(CGameInterface::CanBuildTrack(baltimore, harrisburg, (uint16_t)who, kLayTrackTool, &land),
                  0);
        CGhostSegment route;
        ASSERT_EQ(route.BuildBetweenCities(baltimore, harrisburg, who), 0);
        ASSERT_EQ(CGameInterface::BuildTrack(route, who, "Susquehanna Line"), 1);
    }
    EXPECT_GT(land, 0);

    // The engine executes actions at its tick boundaries; the test grants ticks as the interface's
    // pulse would until the purchase comes back.
    std::unique_ptr<CPacket> purchase;
    for (int i = 0; i < 2000 && !purchase; ++i)
    {
        while (CPacket* p = app.GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_TRACK_ROW_PURCHASED && !purchase)
                purchase.reset(p);
            else
                delete p;
        }
        if (GetGame().m_iTicksGranted - GetGame().m_iTicksExecuted < 10) GetGame().m_iTicksGranted += 1;
        platform::sleepMs(5);
    }
    ASSERT_NE(purchase, nullptr) << "no track was laid";

    // The clock builds it day by day: ticks go on until the segment is finished (within three
    // years of the game).
    const int32_t id = (int32_t)GetLE32(purchase->GetPayload() + 16);
    const int32_t laidAt = GetGame().m_iTicksExecuted;
    bool finished = false;
    int32_t underConstruction = -1;
    for (int i = 0; i < 20000 && !finished && GetGame().m_iTicksExecuted - laidAt < 3 * 1440; ++i)
    {
        while (CPacket* p = app.GetUIUpdateQueue().Pop())
            delete p;
        if (GetGame().m_iTicksGranted - GetGame().m_iTicksExecuted < 10) GetGame().m_iTicksGranted += 10;
        platform::sleepMs(1);
        std::shared_lock reading(GetGame().GetSimulationLock());
        const CTrackSegment* laid = GetGame().GetTrackSegmentArray().GetSegment(id, false);
        ASSERT_NE(laid, nullptr);
        if (underConstruction < 0) underConstruction = ann->GetSegmentsUnderConstruction();
        finished = laid->IsComplete();
    }
    app.StopThreads();
    EXPECT_TRUE(finished) << "the segment was not finished in three years";
    EXPECT_EQ(underConstruction, 1);
    EXPECT_EQ(ann->GetSegmentsUnderConstruction(), 0);
    EXPECT_TRUE(log->contains("Track Baltimore to Harrisburg complete"));

    const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(id, false);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetOwner(), who);
    EXPECT_EQ(segment->GetEndCity(0), baltimore);
    EXPECT_EQ(segment->GetEndCity(1), harrisburg);
    EXPECT_EQ(segment->m_iRightOfWayPaid, land);
    EXPECT_EQ(segment->m_strNote, "Susquehanna Line");
    EXPECT_GT(segment->GetLength(), 0);
    // One train of each default type was bought and assigned to the new track.
    int64_t trains = 0;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(segment->GetSlot(c).m_iType, defaults[c]) << c;
        EXPECT_EQ(segment->GetSlot(c).m_iCount, 1) << c;
        trains += GetGame().GetLocoType(defaults[c])->GetPurchasePrice();
    }
    // No track to cross between the two: land, stations and trains were paid when it was laid,
    // the labour as it was built.
    EXPECT_LT(ann->GetCash(), 10000000 - land - stations - trains);
}

} // namespace
