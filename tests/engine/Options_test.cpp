// Loading every option set at start-up and saving the user's three: real main and user ini
// files, the globals filled in order, the engine code passed on, and a save that keeps the
// file's other lines and reads back as it was written.
#include "engine/Options.h"

#include "engine/DisplayOptions.h"
#include "engine/EngineOptions.h"
#include "engine/GameOptions.h"
#include "engine/UserOptions.h"
#include "tests/engine/EngineIniText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace
{

// The globals are the program's own: each test leaves them as it found them.
class AllOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_user = GetUserOptions();
        m_game = GetLocalGameOptions();
        m_opponents = GetOpponentSettings();
        m_display = GetDisplayOptions();
        CEngineOptions::Copy(m_engine, GetLocalEngineOptions());
        GetUserOptions() = CUserOptions();
        GetLocalGameOptions() = CGameOptions();
        GetOpponentSettings() = COpponentSettings();
        GetDisplayOptions() = CDisplayOptions();
        CEngineOptions::Copy(GetLocalEngineOptions(), CEngineOptions());
        m_mainIni = m_dir.file("zelto.ini");
        m_userIni = m_dir.file("user.ini");
    }

    void TearDown() override
    {
        GetUserOptions() = m_user;
        GetLocalGameOptions() = m_game;
        GetOpponentSettings() = m_opponents;
        GetDisplayOptions() = m_display;
        CEngineOptions::Copy(GetLocalEngineOptions(), m_engine);
    }

    TempDir m_dir;
    std::string m_mainIni, m_userIni;
    CUserOptions m_user;
    CGameOptions m_game;
    COpponentSettings m_opponents;
    CDisplayOptions m_display;
    CEngineOptions m_engine;
};

TEST_F(AllOptionsTest, LoadFillsEverySet)
{
    WriteWholeFile(m_mainIni, EngineIniText() + "[UI]\nSCROLL_RATE_FAST=33\n");
    WriteWholeFile(m_userIni, "[UI]\nPlayerName=Nellie\nNextLogNumber=7\n"
                              "[NewGame]\nStartYear=1901\n"
                              "[OpponentSettings]\nAI1=Baron,Boston,1,2\n");
    EXPECT_EQ(LoadAllOptions(m_mainIni.c_str(), m_userIni.c_str()), 0);
    EXPECT_EQ(GetUserOptions().m_sPlayerName, "Nellie");
    EXPECT_EQ(GetUserOptions().m_iNextLogNumber, 7);
    EXPECT_EQ(GetLocalGameOptions().StartYear, 1901);
    EXPECT_EQ(GetLocalGameOptions().EndYear, 1906); // the default 1885 is not after the start
    EXPECT_EQ(GetOpponentSettings().m_entries[0].m_sStartSiteName, "Boston");
    EXPECT_EQ(GetDisplayOptions().m_iScrollRateFast, 33);
    EXPECT_EQ(GetLocalEngineOptions().nStationCostNew, 50000);
    EXPECT_EQ(GetLocalEngineOptions().GetSignalTypeCount(), 3);
}

TEST_F(AllOptionsTest, LoadPassesTheEngineCodeOnAndStillFillsTheRest)
{
    WriteWholeFile(m_mainIni, ReplaceIniLine(EngineIniText(), "[SignalData]", "[Nothing]") +
                                  "[UI]\nSCROLL_RATE_FAST=33\n");
    EXPECT_EQ(LoadAllOptions(m_mainIni.c_str(), m_dir.file("absent.ini").c_str()), ENGINE_OPTIONS_NO_SIGNALS);
    EXPECT_EQ(GetDisplayOptions().m_iScrollRateFast, 33);
    EXPECT_EQ(GetUserOptions().m_sPlayerCapital, "Chicago");
    EXPECT_EQ(GetLocalGameOptions().EndYear, 1885);
    EXPECT_EQ(GetLocalEngineOptions().nStationCostNew, 50000);
}

TEST_F(AllOptionsTest, SaveWritesTheUsersSetsAndReadsBack)
{
    WriteWholeFile(m_userIni, "; mine\n[Keep]\nA=1\n");
    GetUserOptions().m_iNextLogNumber = 12; // the logger set-up raises it and saves
    GetUserOptions().m_sPlayerName = "Casey";
    GetUserOptions().AddConnectListEntry("192.168.1.9");
    GetLocalGameOptions().Difficulty = 3;
    GetLocalGameOptions().StartMoney = 500000;
    GetOpponentSettings().m_entries[6] = {1, 2, "Baron", "Omaha"};
    SaveAllOptions(m_userIni.c_str());

    std::string text = ReadWholeFile(m_userIni);
    EXPECT_EQ(text.rfind("; mine\n[Keep]\nA=1\n", 0), 0u);
    EXPECT_NE(text.find("NextLogNumber=12"), std::string::npos);
    EXPECT_NE(text.find("Difficulty=Hard"), std::string::npos);
    EXPECT_NE(text.find("AI7=Baron,Omaha,2,1"), std::string::npos);

    GetUserOptions() = CUserOptions();
    GetLocalGameOptions() = CGameOptions();
    GetOpponentSettings() = COpponentSettings();
    WriteWholeFile(m_mainIni, EngineIniText());
    EXPECT_EQ(LoadAllOptions(m_mainIni.c_str(), m_userIni.c_str()), 0);
    EXPECT_EQ(GetUserOptions().m_iNextLogNumber, 12);
    EXPECT_EQ(GetUserOptions().m_sPlayerName, "Casey");
    ASSERT_EQ(GetUserOptions().GetConnectList().size(), 1u);
    EXPECT_EQ(GetLocalGameOptions().Difficulty, 3);
    EXPECT_EQ(GetLocalGameOptions().StartMoney, 500000);
    EXPECT_EQ(GetOpponentSettings().m_entries[6].m_sPersonalityName, "Baron");
    EXPECT_EQ(GetOpponentSettings().m_entries[6].m_iColor, 1);
}

// How many times a file of the folder was put in place by a rename, since construction.
class RenameCounter
{
public:
    explicit RenameCounter(const std::string& folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~RenameCounter()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ready() const { return m_fd >= 0; }
    // Renames onto the name, and writes that went to the name directly.
    int count(const std::string& name)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;)
            {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && name == e->name) ++m_count;
                p += sizeof(inotify_event) + e->len;
            }
        return m_count;
    }

private:
    int m_fd = -1;
    int m_count = 0;
};

TEST_F(AllOptionsTest, SaveReplacesTheFileOnce)
{
    WriteWholeFile(m_userIni, "; mine\n[Keep]\nA=1\n");
    GetUserOptions().AddConnectListEntry("10.0.0.1");
    GetOpponentSettings().m_entries[0] = {1, 2, "Baron", "Omaha"};
    RenameCounter renames(m_dir.path());
    ASSERT_TRUE(renames.ready());
    SaveAllOptions(m_userIni.c_str());
    // Every key of the three sets, in one replacement: a reader sees the old file or the new.
    EXPECT_EQ(renames.count("user.ini"), 1);
    std::string text = ReadWholeFile(m_userIni);
    EXPECT_NE(text.find("ConnectList0=10.0.0.1"), std::string::npos);
    EXPECT_NE(text.find("StartYear="), std::string::npos);
    EXPECT_NE(text.find("AI1=Baron,Omaha,2,1"), std::string::npos);

    // Saving what the file already holds changes nothing.
    SaveAllOptions(m_userIni.c_str());
    EXPECT_EQ(renames.count("user.ini"), 1);
    EXPECT_EQ(ReadWholeFile(m_userIni), text);

    // One set's own save is one replacement too.
    GetUserOptions().m_sPlayerName = "Casey";
    GetUserOptions().m_iSplashIndex = 3;
    GetUserOptions().WriteToIni(m_userIni.c_str());
    EXPECT_EQ(renames.count("user.ini"), 2);
}

} // namespace
