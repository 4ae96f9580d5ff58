// The game object's reading of the main ini file and its reset.
#include "engine/Game.h"

#include "Source/addraw/DisplaySwitches.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/RailroadNaming.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "lib/MessageIds.h"
#include "lib/TimeSource.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/MainIniText.h"
#include "tests/support/SavedRandomOwners.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Runs the main ini reading against a temporary folder that stands in for the application's
// directory. The game object and the application object are shared by the tests in this program,
// so a test sets any member whose earlier value matters to it, and the fixture puts the directory
// back afterwards.
class GameIni : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(dir.path());
        // The folder has to be there before a test writes zelto.ini or ai.ini into it.
        std::filesystem::create_directories(dir.file("GameData"));
    }
    void TearDown() override { GetApp().SetAppDirectory(saved); }

    // Writes the text as the main ini, opens it and returns the code of ReadMainIni: 0 when the
    // reading reached its end, 144 in the tests below when a required key is missing. It can be
    // called repeatedly in one test, each call replacing the file.
    int read(const std::string& text)
    {
        WriteWholeFile(dir.file("GameData/zelto.ini"), text);
        CVaspIniFile ini;
        EXPECT_EQ(ini.Open(dir.file("GameData/zelto.ini").c_str()), 0);
        return GetGame().ReadMainIni(ini);
    }

    TempDir dir;
    std::string saved;
    SavedRandomOwners owners; // the main ini hands the streams to the game's threads
};

TEST_F(GameIni, ReadsSeedsNetworkDisplayAndPersonalities)
{
    // Written before the read, because the main ini reading also loads the personalities from this
    // file in the same folder.
    WriteWholeFile(dir.file("GameData/ai.ini"), "[Personalities]\nCount=2\n"
                                                "[Personality0]\nName=Baron\n"
                                                "[Personality1]\nName=Tycoon\n");
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Personality, "Personality", 3);
    ASSERT_EQ(read(MainIniText()), 0);

    EXPECT_EQ(GetGame().GetEngineRandom().getState(), 11u);
    EXPECT_EQ(GetGame().GetCargoRandom().getState(), 44u);
    EXPECT_EQ(GetGame().m_iNetworkTickTimeout, 12);
    EXPECT_EQ(GetGame().m_iNetworkTickWarnDelay, 7);
    EXPECT_EQ(GetGame().m_iVideoDepth, 32);
    EXPECT_EQ(GetGame().m_iShortlineColor, 8421504);
    EXPECT_TRUE(log->contains("VideoDepth explicitly set to 32"));
    EXPECT_TRUE(log->contains("UseHardwareTransparentBlt using default of 0"));
    EXPECT_TRUE(log->contains("UseHardwareAcceleration using default of 1"));
    EXPECT_EQ(GetGame().GetPersonalityCount(), 2);
    // The index follows the section number, so Tycoon from Personality1 is 1. The lookup is
    // case-sensitive, and an unknown name gives -1.
    EXPECT_EQ(GetGame().FindPersonalityByName("Tycoon"), 1);
    EXPECT_EQ(GetGame().FindPersonalityByName("tycoon"), -1);
    EXPECT_TRUE(log->contains("Personality: Loaded Baron"));
    EXPECT_GE(GetPlayerNameCount(), 2);
    // The ini reading ends with a reset that keeps the world.
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_NONE);
    EXPECT_EQ(GetGame().GetLocalPlayer(), -1);
    EXPECT_EQ(GetGame().m_iGameSpeed, 2);
}

TEST_F(GameIni, RequiredKeysEndTheReading)
{
    ScopedCaptureLogger log;
    // 99 differs from the 12 that the full text sets, so it survives only if the reading stopped
    // at the missing seed, before it came to the timeout.
    int32_t timeoutBefore = GetGame().m_iNetworkTickTimeout = 99;
    EXPECT_EQ(read(WithoutKey(MainIniText(), "CARGO_RANDOM_SEED")), 144);
    EXPECT_EQ(GetGame().m_iNetworkTickTimeout, timeoutBefore); // later keys unread
    // Each text lacks just one key, taken from an otherwise full ini, so the 144 can only come
    // from that key.
    EXPECT_EQ(read(WithoutKey(MainIniText(), "TRACE_RR_NAMING")), 144);
    EXPECT_EQ(read(WithoutKey(MainIniText(), "NetworkTickWarnDelay")), 144);
    EXPECT_EQ(read(WithoutKey(MainIniText(), "DEBUG_ROUTING")), 144);
    // No AI ini: logged, and the reading goes on.
    EXPECT_EQ(read(MainIniText()), 0);
    EXPECT_TRUE(log->contains("for personality info"));
}

TEST_F(GameIni, SeedsZeroAndNegative)
{
    // The two seeds take special paths: 0 gives the fixed state 0xFEED4321, and -1 takes the
    // current time, here 123456, instead of being used as a seed itself.
    std::string text = WithValue(MainIniText(), "ENGINE_RANDOM_SEED", "0");
    text = WithValue(text, "AI_RANDOM_SEED", "-1");
    text = WithValue(text, "VideoDepth", "16"); // only 24 or 32
    // Set beforehand because reading the unchanged text leaves 32 in the shared game object. The
    // 16 is not accepted, and the depth is 24 after the read.
    GetGame().m_iVideoDepth = 24;
    struct Clock : TimeSource
    {
        int32_t CurrentTime() override { return 123456; }
    } clock;
    SetTimeSource(&clock);
    ScopedCaptureLogger log;
    int code = read(text);
    // The clock is a local object, so it must be uninstalled before the test returns. The code is
    // kept in a variable and checked only afterwards, since a failing ASSERT_EQ leaves the
    // function at once and would leave a dangling time source behind.
    SetTimeSource(nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(GetGame().GetEngineRandom().getState(), 0xFEED4321u);
    EXPECT_EQ(GetGame().GetAIRandom().getState(), 123456u); // seeded from the clock
    EXPECT_EQ(GetGame().m_iVideoDepth, 24);
    EXPECT_TRUE(log->contains("VideoDepth using default of 24"));
}

} // namespace

namespace
{

// Pop hands the packet over to the caller, who deletes it. The cast gives the braced list a single
// element type, which the loop needs.
void drainQueues()
{
    for (CPacketQueue* q : {(CPacketQueue*)&GetApp().GetUIUpdateQueue(), &GetApp().GetAIQueue(),
                            &NetworkIFace::Instance()->GetCommandQueue()})
        while (CPacket* p = q->Pop())
            delete p;
}

// Takes the waiting updates off the queue and returns their ids in order. Since this empties the
// queue, each call shows just what was posted since the one before.
std::vector<int> uiUpdates()
{
    std::vector<int> ids;
    while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
    {
        ids.push_back(p->GetType());
        delete p;
    }
    return ids;
}

// The session kind and engine state are set directly, without creating a session. BeginShutdown
// only asks the opponents to end and stays in ENGINE_SHUTTING_DOWN; OnAIEnded then completes the
// exit and posts UPDATE_GAME_EXITED.
TEST(GameShutdown, SinglePlayerWaitsForTheComputerOpponents)
{
    drainQueues();
    GetGame().m_iSessionKind = SESSION_SINGLE;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetGame().BeginShutdown();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SHUTTING_DOWN);
    EXPECT_EQ(uiUpdates(), (std::vector<int>{UPDATE_AI_END_GAME}));
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().Pop(), nullptr); // no session to leave
    GetGame().OnAIEnded();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_NONE);
    EXPECT_EQ(uiUpdates(), (std::vector<int>{UPDATE_GAME_EXITED}));
    drainQueues();
}

TEST(GameShutdown, AClientLeavesTheSessionAndWaitsForTheNetwork)
{
    drainQueues();
    NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    // A pause is in force when the shut-down begins, so that lifting it can be seen both in the
    // flag and in the update.
    GetGame().m_bPlayerPause = true;
    GetGame().m_iPausingPlayer = 1;
    GetGame().BeginShutdown();
    EXPECT_FALSE(GetGame().m_bPlayerPause);
    EXPECT_EQ(uiUpdates(), (std::vector<int>{735})); // the pause ends; no AI runs on a client
    auto* leave = static_cast<CPacketMessage*>(NetworkIFace::Instance()->GetCommandQueue().Pop());
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->GetType(), NETWORK_CMD_LEAVESESSION);
    EXPECT_TRUE(leave->GetPacket().getBool());
    delete leave;
    // The network's answer alone completes the exit here; OnAIEnded is not needed on a client.
    GetGame().OnNetworkEnded();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_EQ(uiUpdates(), (std::vector<int>{UPDATE_GAME_EXITED}));
    // Outside the shut-down a network end changes nothing.
    GetGame().OnNetworkEnded();
    EXPECT_TRUE(uiUpdates().empty());
    // The network interface is a single shared instance, so its state is put back for later tests.
    NetworkIFace::Instance()->SetState(NETWORK_NONE);
    drainQueues();
}

TEST(GameShutdown, AStrayAIEndDoesNotEndALaterGame)
{
    drainQueues();
    // One game ends the single-player way: the network counts as ended at once.
    GetGame().m_iSessionKind = SESSION_SINGLE;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetGame().BeginShutdown();
    GetGame().OnAIEnded();
    ASSERT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    drainQueues();

    // The next game runs; a late second end from the computer opponents leaves it running.
    GetGame().m_iSessionKind = SESSION_SINGLE;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    // This end arrives while the engine is running, not shutting down, so it must neither change
    // the state nor be remembered.
    GetGame().OnAIEnded();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_RUNNING);
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_SINGLE);
    EXPECT_TRUE(uiUpdates().empty());

    // Its own shut-down still waits for its own answer.
    GetGame().BeginShutdown();
    // Had the stray end been remembered, the shut-down would have finished at once and
    // UPDATE_GAME_EXITED would appear here too.
    EXPECT_EQ(uiUpdates(), (std::vector<int>{UPDATE_AI_END_GAME}));
    GetGame().OnAIEnded();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_EQ(uiUpdates(), (std::vector<int>{UPDATE_GAME_EXITED}));
    drainQueues();
}

// Terrain 9 uses row 0 and terrain 10 row 1. A row holds the first year, the cost, the work and
// the run type, and the run type in turn indexes terrainRunCosts. The wage rate of 150 scales the
// cost by 150/100, so 400000 becomes 600000.
TEST(GameTunnels, CostsByTerrainAndYear)
{
    CEngineOptions& e = GetGame().GetEngineOptions();
    e.tunnelData[0] = {1850, 400000, 900, 2};
    e.tunnelData[1] = {1900, 800000, 1800, 3};
    e.nBaseWageRate = 150;
    e.terrainRunCosts[2] = 77;
    // Game time counts 1440 units a year from 1800, so 1860 is 86400. That lies after row 0's 1850
    // but before row 1's 1900, which makes terrain 10 unavailable: 9999999 for cost and work, -1
    // for the scaled and run costs.
    GetGame().m_iGameTime = (1860 - 1800) * 1440;
    struct Case
    {
        int terrain;
        int32_t cost, scaled, work, runCost, runType;
    } cases[] = {
        {9, 400000, 600000, 900, 77, 2},
        {25, 400000, 600000, 900, 77, 2},   // uses the row of kind 9
        {10, 9999999, -1, 9999999, -1, 3},  // not yet available; the run type regardless
        {12, 9999999, -1, 9999999, -1, -1}, // no tunnel
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetGame().GetTunnelCost(c.terrain), c.cost) << c.terrain;
        EXPECT_EQ(GetGame().GetScaledTunnelCost(c.terrain), c.scaled) << c.terrain;
        EXPECT_EQ(GetGame().GetTunnelWork(c.terrain), c.work) << c.terrain;
        EXPECT_EQ(GetGame().GetTunnelRunCost(c.terrain), c.runCost) << c.terrain;
        EXPECT_EQ(GetGame().GetTunnelRunType(c.terrain), c.runType) << c.terrain;
    }
    // The run type is used as an index, so a value past the table must give -1 and not a read
    // beyond its end.
    e.tunnelData[0].iRunType = 999; // from a peer: outside the table
    EXPECT_EQ(GetGame().GetTunnelRunCost(9), -1);
    GetGame().m_iGameTime = 0;
}

} // namespace

namespace
{

// Compares pointers and addresses, not contents, so a separate copy of the tables inside the game
// would fail even with equal values.
TEST(GameLocomotives, ForwardToTheEngineOptionsTables)
{
    // The game's tables are those of its own engine options, read from the default main ini.
    std::string path = std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/zelto.ini";
    ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni(path.c_str()), 0);
    EXPECT_EQ(GetGame().GetLocoTypeCount(), GetGame().GetEngineOptions().GetLocoTable().GetCount());
    // Without at least one type, the comparison of entry 0 below would say nothing about the
    // table.
    EXPECT_GT(GetGame().GetLocoTypeCount(), 0);
    EXPECT_EQ(GetGame().GetLocoType(0), GetGame().GetEngineOptions().GetLocoTable().GetLocoType(0));
    EXPECT_EQ(&GetGame().GetCarTable(), &GetGame().GetEngineOptions().GetCarTable());
    EXPECT_GT(GetGame().GetSignalTypeCount(), 0);
    EXPECT_EQ(GetGame().GetLocoType(-1), nullptr);
}

} // namespace
