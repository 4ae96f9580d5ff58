// The game object's reading of the main ini file and its reset.
#include "engine/Game.h"

#include "Source/addraw/DisplaySwitches.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/RailroadNaming.h"
#include "engine/EngineThread.h"
#include "lib/TimeSource.h"
#include "lib/VaspIniFile.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/MainIniText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

class GameIni : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(dir.path());
        std::filesystem::create_directories(dir.file("GameData"));
    }
    void TearDown() override { GetApp().SetAppDirectory(saved); }

    int read(const std::string& text)
    {
        WriteWholeFile(dir.file("GameData/zelto.ini"), text);
        CVaspIniFile ini;
        EXPECT_EQ(ini.Open(dir.file("GameData/zelto.ini").c_str()), 0);
        return theGame.ReadMainIni(ini);
    }

    TempDir dir;
    std::string saved;
};

TEST_F(GameIni, ReadsSeedsNetworkDisplayAndPersonalities)
{
    WriteWholeFile(dir.file("GameData/ai.ini"), "[Personalities]\nCount=2\n"
                                                "[Personality0]\nName=Baron\n"
                                                "[Personality1]\nName=Tycoon\n");
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Personality, "Personality", 3);
    ASSERT_EQ(read(MainIniText()), 0);

    EXPECT_EQ(theGame.GetEngineRandom().getState(), 11u);
    EXPECT_EQ(theGame.GetCargoRandom().getState(), 44u);
    EXPECT_EQ(theGame.m_iNetworkTickTimeout, 12);
    EXPECT_EQ(theGame.m_iNetworkTickWarnDelay, 7);
    EXPECT_EQ(theGame.m_iVideoDepth, 32);
    EXPECT_EQ(theGame.m_iShortlineColor, 8421504);
    EXPECT_TRUE(log->contains("VideoDepth explicitly set to 32"));
    EXPECT_TRUE(log->contains("UseHardwareTransparentBlt using default of 0"));
    EXPECT_TRUE(log->contains("UseHardwareAcceleration using default of 1"));
    EXPECT_EQ(theGame.GetPersonalityCount(), 2);
    EXPECT_EQ(theGame.FindPersonalityByName("Tycoon"), 1);
    EXPECT_EQ(theGame.FindPersonalityByName("tycoon"), -1);
    EXPECT_TRUE(log->contains("Personality: Loaded Baron"));
    EXPECT_GE(GetPlayerNameCount(), 2);
    // The ini reading ends with a reset that keeps the world.
    EXPECT_EQ(theGame.m_iSessionKind, SESSION_NONE);
    EXPECT_EQ(theGame.GetLocalPlayer(), -1);
    EXPECT_EQ(theGame.m_iGameSpeed, 2);
}

TEST_F(GameIni, RequiredKeysEndTheReading)
{
    ScopedCaptureLogger log;
    int32_t timeoutBefore = theGame.m_iNetworkTickTimeout = 99;
    EXPECT_EQ(read(WithoutKey(MainIniText(), "CARGO_RANDOM_SEED")), 144);
    EXPECT_EQ(theGame.m_iNetworkTickTimeout, timeoutBefore); // later keys unread
    EXPECT_EQ(read(WithoutKey(MainIniText(), "TRACE_RR_NAMING")), 144);
    EXPECT_EQ(read(WithoutKey(MainIniText(), "NetworkTickWarnDelay")), 144);
    EXPECT_EQ(read(WithoutKey(MainIniText(), "DEBUG_ROUTING")), 144);
    // No AI ini: logged, and the reading goes on.
    EXPECT_EQ(read(MainIniText()), 0);
    EXPECT_TRUE(log->contains("for personality info"));
}

TEST_F(GameIni, SeedsZeroAndNegative)
{
    std::string text = WithValue(MainIniText(), "ENGINE_RANDOM_SEED", "0");
    text = WithValue(text, "AI_RANDOM_SEED", "-1");
    text = WithValue(text, "VideoDepth", "16"); // only 24 or 32
    theGame.m_iVideoDepth = 24;
    struct Clock : TimeSource
    {
        int32_t CurrentTime() override { return 123456; }
    } clock;
    SetTimeSource(&clock);
    ScopedCaptureLogger log;
    int code = read(text);
    SetTimeSource(nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(theGame.GetEngineRandom().getState(), 0xFEED4321u);
    EXPECT_EQ(theGame.GetAIRandom().getState(), 123456u); // seeded from the clock
    EXPECT_EQ(theGame.m_iVideoDepth, 24);
    EXPECT_TRUE(log->contains("VideoDepth using default of 24"));
}

} // namespace
