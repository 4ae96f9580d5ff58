// User options and opponent settings against real user.ini files: defaults of a missing file,
// a written file read back, foreign lines kept and booleans written as 1 or 0, keys with blanks
// and bad figures, the recent-address list, the AIC guard, the opponent slots' rules and the
// default player name.
#include "engine/UserOptions.h"

#include "lib/StringTable.h"
#include "platform/SystemInfo.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{

// Nothing is put at this path before the read, so the values below are what a fresh object holds
// after reading an absent file.
TEST(UserOptions, MissingFileGivesDefaults)
{
    TempDir dir;
    CUserOptions o;
    o.ReadFromIni(dir.file("user.ini").c_str());
    EXPECT_EQ(o.m_sPlayerName, "");
    EXPECT_EQ(o.m_iPreferredColor, -1);
    EXPECT_EQ(o.m_iPreferredLogo, -1);
    EXPECT_TRUE(o.m_bEnterTrackDetailsAfterLayTrack);
    EXPECT_TRUE(o.m_bEnterTrackDetailsAfterPurchase);
    EXPECT_FALSE(o.m_bScrapOldLocosDuringUpgrade);
    EXPECT_EQ(o.m_sPlayerCapital, "Chicago");
    EXPECT_EQ(o.m_sLastScenario, "");
    EXPECT_EQ(o.m_iAIC, 0);
    EXPECT_EQ(o.m_iSplashIndex, 0);
    // Numbering starts at 1 when the key is absent. A key that is present but has no digits gives
    // 0 instead, as the test of bad figures shows.
    EXPECT_EQ(o.m_iNextLogNumber, 1);
    EXPECT_TRUE(o.GetConnectList().empty());
    for (bool filter : o.m_abTickerFilters)
        EXPECT_FALSE(filter);
    EXPECT_TRUE(o.m_abControlOptions[0]);
    EXPECT_TRUE(o.m_abControlOptions[1]);
    EXPECT_EQ(o.m_aiAudioVolumes[0].load(), 100);
    EXPECT_EQ(o.m_aiAudioVolumes[3].load(), 40);
    EXPECT_TRUE(o.m_bShowInfluenceAnim);
}

// Nearly every value set here differs from its default, so a key lost on the way would come back
// as the default and fail. A few are left unset, such as m_bEnterTrackDetailsAfterPurchase and
// volume 0, to show that writing their neighbours does not disturb them.
TEST(UserOptions, WrittenFileReadsBack)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    CUserOptions out;
    out.m_sPlayerName = "Ada Lovelace";
    out.m_iPreferredColor = 3;
    out.m_iPreferredLogo = 11;
    out.m_bEnterTrackDetailsAfterLayTrack = false;
    out.m_bScrapOldLocosDuringUpgrade = true;
    out.m_sPlayerCapital = "Saint Louis";
    out.m_sLastScenario = "Prairie.scn";
    // The extra bit 0x200 (512) matters: AIChatGuard below shows that a small value such as 64
    // reads back as 0, while 576 survives.
    out.m_iAIC = kAIChatStarredLines | 0x200;
    out.m_iSplashIndex = 3;
    out.m_iNextLogNumber = 42;
    out.AddConnectListEntry("10.0.0.1");
    out.AddConnectListEntry("host.example");
    out.m_abTickerFilters[0] = true;
    out.m_abTickerFilters[8] = true;
    out.m_abControlOptions[1] = false;
    // Zero is a real setting here and must come back as 0, not be mistaken for an absent key.
    out.m_aiAudioVolumes[1] = 0;
    out.m_aiAudioVolumes[3] = 75;
    out.m_bShowInfluenceAnim = false;
    out.WriteToIni(path.c_str());

    // Reading into a second object means the values can only have come through the file.
    CUserOptions in;
    in.ReadFromIni(path.c_str());
    EXPECT_EQ(in.m_sPlayerName, "Ada Lovelace");
    EXPECT_EQ(in.m_iPreferredColor, 3);
    EXPECT_EQ(in.m_iPreferredLogo, 11);
    EXPECT_FALSE(in.m_bEnterTrackDetailsAfterLayTrack);
    EXPECT_TRUE(in.m_bEnterTrackDetailsAfterPurchase);
    EXPECT_TRUE(in.m_bScrapOldLocosDuringUpgrade);
    EXPECT_EQ(in.m_sPlayerCapital, "Saint Louis");
    EXPECT_EQ(in.m_sLastScenario, "Prairie.scn");
    EXPECT_EQ(in.m_iAIC, kAIChatStarredLines | 0x200);
    EXPECT_TRUE(in.AllowsStarredChatLines());
    EXPECT_EQ(in.m_iSplashIndex, 3);
    EXPECT_EQ(in.m_iNextLogNumber, 42);
    // ASSERT stops the test here on a wrong size, because the next line indexes entry 1.
    ASSERT_EQ(in.GetConnectList().size(), 2u);
    EXPECT_EQ(in.GetConnectList()[1], "host.example");
    // All filters are checked, not just the two that were set, so a value stored under a
    // neighbour's key shows up as well.
    for (int i = 0; i < kTickerFilterCount; ++i)
        EXPECT_EQ(in.m_abTickerFilters[i], i == 0 || i == 8) << i;
    EXPECT_TRUE(in.m_abControlOptions[0]);
    EXPECT_FALSE(in.m_abControlOptions[1]);
    EXPECT_EQ(in.m_aiAudioVolumes[0].load(), 100);
    EXPECT_EQ(in.m_aiAudioVolumes[1].load(), 0);
    EXPECT_EQ(in.m_aiAudioVolumes[3].load(), 75);
    EXPECT_FALSE(in.m_bShowInfluenceAnim);
}

TEST(UserOptions, WritingKeepsForeignLinesAndWritesBooleansAsDigits)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    // The section header is spelled [UI], and the WindowMode line has blanks around its equals
    // sign. That line must survive byte for byte, while PlayerName in the same section is
    // replaced.
    const std::string foreign = "; written by hand\r\n"
                                "[UI]\r\n"
                                "WindowMode = 1\r\n"
                                "PlayerName=Old Name\r\n"
                                "[Elsewhere]\r\n"
                                "Keep=this\r\n";
    WriteWholeFile(path, foreign);
    CUserOptions out;
    out.m_sPlayerName = "New Name";
    // Filter 2 is the one written as BlockCompetitor, hence BlockCompetitor=1 but BlockFlavor=0 in
    // the list below.
    out.m_abTickerFilters[2] = true;
    out.WriteToIni(path.c_str());

    std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("; written by hand\r\n"), std::string::npos);
    EXPECT_NE(text.find("WindowMode = 1\r\n"), std::string::npos);
    // Searching for the header and its key as one string also proves that no new key was slipped
    // in between them.
    EXPECT_NE(text.find("[Elsewhere]\r\nKeep=this\r\n"), std::string::npos);
    // The old value must be gone: the write replaces the existing line rather than adding a second
    // PlayerName.
    EXPECT_EQ(text.find("Old Name"), std::string::npos);
    EXPECT_NE(text.find("PlayerName=New Name"), std::string::npos);
    // Ui and UI are one section.
    EXPECT_EQ(text.find("[Ui]"), std::string::npos);
    // Apart from BlockCompetitor these were never set, so the write puts out defaults too,
    // including -1 for no colour and a count of 0 for an empty list.
    for (const char* line :
         {"EnterTrackDetailsAfterLayTrack=1", "ScrapOldLocosDuringUpgrade=0", "BlockCompetitor=1",
          "BlockFlavor=0", "CPOptionsShowHeadlines=1", "CPOptionsSLOfferPopup=1", "MusicVolume=40",
          "ShowInfluenceAnim=1", "ConnectListCount=0", "PreferredColor=-1", "NextLogNumber=1"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("AIC="), std::string::npos); // written only when set
}

TEST(UserOptions, KeysWithBlanksAndBadFigures)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    // Both section names are in lower case and the lines end in a bare line feed, unlike the file
    // in the previous test; the reader must accept both.
    WriteWholeFile(path, "[ui]\n"
                         "   SplashIndex   =   4   \n"
                         "NextLogNumber = abc\n"
                         "PreferredColor =\n"
                         "PreferredLogo = 7up\n"
                         "ScrapOldLocosDuringUpgrade = yes\n"
                         "EnterTrackDetailsAfterPurchase = -3\n"
                         "PlayerName =   Grace   \n"
                         "LastScenario=" +
                             std::string(300, 's') +
                             "\n"
                             "[audiovolume]\n"
                             "ControlVolume = 70000\n");
    CUserOptions o;
    o.m_iPreferredColor = 5; // the read's default is always -1
    o.ReadFromIni(path.c_str());
    EXPECT_EQ(o.m_iSplashIndex, 4);
    EXPECT_EQ(o.m_iNextLogNumber, 0); // no digit: 0, not the default
    // An empty value counts as absent and gives the default -1, whereas text without digits, like
    // abc above, gives 0.
    EXPECT_EQ(o.m_iPreferredColor, -1);
    // Digits are taken up to the first other character, so 7up reads as 7.
    EXPECT_EQ(o.m_iPreferredLogo, 7);
    // Booleans are read as numbers: yes has no digits and gives 0, so false, while -3 is non-zero
    // and so true.
    EXPECT_FALSE(o.m_bScrapOldLocosDuringUpgrade);
    EXPECT_TRUE(o.m_bEnterTrackDetailsAfterPurchase);
    EXPECT_EQ(o.m_sPlayerName, "Grace");
    // The 300 characters in the file are cut to the first 127.
    EXPECT_EQ(o.m_sLastScenario, std::string(127, 's'));
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(o.m_aiAudioVolumes[1].load(), (uint16_t)70000);
}

TEST(UserOptions, ConnectList)
{
    CUserOptions o;
    for (int i = 1; i <= 8; ++i)
        o.AddConnectListEntry(("host" + std::to_string(i)).c_str());
    ASSERT_EQ(o.GetConnectList().size(), 8u);
    // Entries are compared without regard to case. A repeat changes nothing: host3 keeps its place
    // at index 2 and its first spelling.
    o.AddConnectListEntry("HOST3");
    EXPECT_EQ(o.GetConnectList().size(), 8u);
    EXPECT_EQ(o.GetConnectList()[2], "host3");
    // A ninth distinct entry pushes out the oldest, host1, so the list now runs from host2 to
    // host9.
    o.AddConnectListEntry("host9");
    ASSERT_EQ(o.GetConnectList().size(), 8u);
    EXPECT_EQ(o.GetConnectList().front(), "host2");
    EXPECT_EQ(o.GetConnectList().back(), "host9");

    // Reading skips empty entries, drops repeats and keeps the newest eight; a count far beyond
    // any list is cut short rather than scanned to the end.
    TempDir dir;
    std::string path = dir.file("user.ini");
    std::string text = "[UI]\nConnectListCount=2000000000\nConnectList0=a\nConnectList1=\nConnectList2=A\n";
    for (int i = 3; i < 12; ++i)
        text += "ConnectList" + std::to_string(i) + "=h" + std::to_string(i) + "\n";
    WriteWholeFile(path, text);
    // The capture has to be in place before the read, since the message about the count is logged
    // during it.
    ScopedCaptureLogger log;
    CUserOptions in;
    in.ReadFromIni(path.c_str());
    ASSERT_EQ(in.GetConnectList().size(), 8u);
    // Entry 1 is empty and A repeats a, which leaves a and h3 to h11, ten in all. Keeping the
    // newest eight drops a and h3, so h4 comes first.
    EXPECT_EQ(in.GetConnectList().front(), "h4");
    EXPECT_EQ(in.GetConnectList().back(), "h11");
    EXPECT_TRUE(log->contains("ConnectListCount 2000000000"));
}

TEST(UserOptions, AIChatGuard)
{
    struct Case
    {
        const char* value;
        int32_t read;
        bool starred;
    };
    // 576 is 512 + 64 and 1088 is 1024 + 64: both are kept and allow starred lines. 512 alone is
    // kept but does not allow them, and 64 or 3 without a higher bit reads as 0.
    const Case cases[] = {
        {"64", 0, false},     {"576", 576, true}, {"512", 512, false},
        {"1088", 1088, true}, {"3", 0, false},    {"0", 0, false},
    };
    TempDir dir;
    std::string path = dir.file("user.ini");
    for (const Case& c : cases)
    {
        WriteWholeFile(path, std::string("[Ui]\nAIC=") + c.value + "\n");
        CUserOptions o;
        o.m_iAIC = 99; // the read's default is always 0
        o.ReadFromIni(path.c_str());
        EXPECT_EQ(o.m_iAIC, c.read) << c.value;
        EXPECT_EQ(o.AllowsStarredChatLines(), c.starred) << c.value;
    }
}

// These names appear in the file behind the prefix CPOptions, as in CPOptionsShowHeadlines=1. An
// index outside the two options, on either side, gives an empty string rather than null.
TEST(UserOptions, ControlOptionNames)
{
    EXPECT_STREQ(GetControlOptionName(0), "ShowHeadlines");
    EXPECT_STREQ(GetControlOptionName(1), "SLOfferPopup");
    EXPECT_STREQ(GetControlOptionName(2), "");
    EXPECT_STREQ(GetControlOptionName(-1), "");
}

TEST(OpponentSettings, WriteAndReadBack)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    COpponentSettings out;
    // The initialiser order is colour, logo, personality, start site, but the file line runs
    // personality, start site, logo, colour. {4, 9, "Baron", "Boston"} therefore becomes
    // Baron,Boston,9,4, and slot 0 is written as AI1.
    out.m_entries[0] = {4, 9, "Baron", "Boston"};
    out.m_entries[1] = {5, 2, "Tycoon", ""};
    out.WriteToIni(path.c_str());
    std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("[OpponentSettings]"), std::string::npos);
    EXPECT_NE(text.find("AI1=Baron,Boston,9,4"), std::string::npos);
    // An empty start site still gets its comma, so the logo and colour after it keep their
    // positions.
    EXPECT_NE(text.find("AI2=Tycoon,,2,5"), std::string::npos);
    // An unused slot is written as a key with nothing after the equals sign, and the loop below
    // checks that it reads back with no personality and colour -1.
    EXPECT_NE(text.find("AI3=\r\n"), std::string::npos);

    COpponentSettings in;
    in.ReadFromIni(path.c_str());
    EXPECT_EQ(in.m_entries[0].m_sPersonalityName, "Baron");
    EXPECT_EQ(in.m_entries[0].m_sStartSiteName, "Boston");
    EXPECT_EQ(in.m_entries[0].m_iLogo, 9);
    EXPECT_EQ(in.m_entries[0].m_iColor, 4);
    EXPECT_EQ(in.m_entries[1].m_sPersonalityName, "Tycoon");
    EXPECT_EQ(in.m_entries[1].m_sStartSiteName, "");
    EXPECT_EQ(in.m_entries[1].m_iLogo, 2);
    EXPECT_EQ(in.m_entries[1].m_iColor, 5);
    for (int i = 2; i < kOpponentSettingCount; ++i)
    {
        EXPECT_EQ(in.m_entries[i].m_sPersonalityName, "");
        EXPECT_EQ(in.m_entries[i].m_iColor, -1);
    }

    COpponentSettings copy;
    // The target is the first argument and the source the second.
    COpponentSettings::Copy(copy, in);
    EXPECT_EQ(copy.m_entries[0].m_sStartSiteName, "Boston");
}

TEST(OpponentSettings, MissingPiecesAndRepeats)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    WriteWholeFile(path, "[OpponentSettings]\n"
                         "AI1=Baron,Boston,9,4\n"
                         "AI2=Baron,Denver,9,6\n"
                         "AI3=Solo\n"
                         "AI4=Other,Reno,3,4\n"
                         "AI5=,,9,4\n");
    COpponentSettings in;
    // These are set before the read because AI3 names only a personality: pieces missing from the
    // line must leave the slot's earlier values in place.
    in.m_entries[2].m_sStartSiteName = "Kept";
    in.m_entries[2].m_iLogo = 8;
    in.ReadFromIni(path.c_str());

    // The later of two equal personalities becomes the random choice, a repeated logo or colour
    // is freed; an entry without a personality is left alone.
    EXPECT_EQ(in.m_entries[1].m_sPersonalityName, theStringTable.GetFirstString(SID_Random));
    // Logo 9 is already held by slot 0, so it is freed to -1. Colour 6 is not taken and stays, as
    // does the start site.
    EXPECT_EQ(in.m_entries[1].m_iLogo, -1);
    EXPECT_EQ(in.m_entries[1].m_iColor, 6);
    EXPECT_EQ(in.m_entries[1].m_sStartSiteName, "Denver");
    EXPECT_EQ(in.m_entries[2].m_sPersonalityName, "Solo");
    EXPECT_EQ(in.m_entries[2].m_sStartSiteName, "Kept");
    EXPECT_EQ(in.m_entries[2].m_iLogo, 8);
    // Colour 4 belongs to slot 0 and is freed, while logo 3 is unique and kept.
    EXPECT_EQ(in.m_entries[3].m_iColor, -1);
    EXPECT_EQ(in.m_entries[3].m_iLogo, 3);
    // Logo 9 and colour 4 both repeat slot 0, yet they stay because this entry has no personality.
    EXPECT_EQ(in.m_entries[4].m_iLogo, 9);
    EXPECT_EQ(in.m_entries[4].m_iColor, 4);
}

TEST(UserOptions, DefaultPlayerName)
{
    // GetUserOptions returns shared state, so it is copied here and put back on the last line. The
    // checks are EXPECT, which carry on after a failure, so that line is still reached.
    CUserOptions saved = GetUserOptions();
    std::string name;

    GetUserOptions().m_sPlayerName = "Stored";
    EXPECT_EQ(GetDefaultPlayerName(name), "Stored");

    // An empty stored name is what makes the next call fall back to the login name, or to XXX when
    // none can be had.
    GetUserOptions().m_sPlayerName.clear();
    std::string login;
    std::string expected = "XXX";
    if (platform::getLoginName(login))
    {
        expected = login;
        // Only the first letter is raised, so ada becomes Ada. The cast is needed because toupper
        // is undefined for negative char values.
        expected[0] = (char)std::toupper((unsigned char)expected[0]);
    }
    EXPECT_EQ(GetDefaultPlayerName(name), expected);
    EXPECT_EQ(name, expected);
    // The fallback is also stored in the options, so later calls find it as the player's name.
    EXPECT_EQ(GetUserOptions().m_sPlayerName, expected);

    SetDefaultPlayerName("Someone Else");
    EXPECT_EQ(GetDefaultPlayerName(name), "Someone Else");
    GetUserOptions() = saved;
}

} // namespace
