// The command line as argument vectors: flag words and letters, the plain arguments they ask
// for, and what is ignored.
#include "app/shell/VaspCommandLineInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace
{

using Info = H_CVaspCommandLineInfo;

// One table row. The lambda edits an Info that already holds the defaults, so a row names only the
// fields its arguments should change; an empty lambda claims that parsing leaves every compared
// field alone.
struct Case
{
    const char* name;
    // Points at string literals, so the pointers stay valid for the whole test. The loop puts the
    // program name in front.
    std::vector<const char*> args;     // without the program name
    std::function<void(Info&)> expect; // changes from the defaults
};

// Compares with EXPECT, not ASSERT, so a failing row reports every differing field at once. A
// field that is missing from this list can change unnoticed, so a new member of Info needs a line
// here.
void ExpectSame(const Info& got, const Info& want, const char* name)
{
    // All rows share these comparison lines; only the trace tells which row failed.
    SCOPED_TRACE(name);
    EXPECT_EQ(got.m_strUIDataFile, want.m_strUIDataFile);
    EXPECT_EQ(got.m_strFrameName, want.m_strFrameName);
    EXPECT_EQ(got.m_strFirstName, want.m_strFirstName);
    EXPECT_EQ(got.m_strHostAddress, want.m_strHostAddress);
    EXPECT_EQ(got.m_bHost, want.m_bHost);
    EXPECT_EQ(got.m_strScenarioName, want.m_strScenarioName);
    EXPECT_EQ(got.m_bJoin, want.m_bJoin);
    EXPECT_EQ(got.m_bQuickStart, want.m_bQuickStart);
    EXPECT_EQ(got.m_bQuickStart2, want.m_bQuickStart2);
    EXPECT_EQ(got.m_iGameSpeed, want.m_iGameSpeed);
    EXPECT_EQ(got.m_iAutoHost, want.m_iAutoHost);
    EXPECT_EQ(got.m_iHumansToWaitFor, want.m_iHumansToWaitFor);
    EXPECT_EQ(got.m_iAutoJoin, want.m_iAutoJoin);
    EXPECT_EQ(got.m_iPauseYear, want.m_iPauseYear);
    EXPECT_EQ(got.m_iPauseTick, want.m_iPauseTick);
    EXPECT_EQ(got.m_iSkipIntro, want.m_iSkipIntro);
    // Shows whether a flag's value was taken: after "-H 3" nothing may be pending, while a lone
    // "-h" must still be waiting.
    EXPECT_EQ(got.m_iPendingParam, want.m_iPendingParam);
}

TEST(VaspCommandLineInfo, ArgumentVectors)
{
    // Rows are independent of each other and may stand in any order. Several come in pairs that
    // differ only in case, because "-host" and "-Host", or "-t" and "-T", are different flags.
    const Case cases[] = {
        {"nothing", {}, [](Info&) {}},
        {"D: both quick-start flags", {"-D"}, [](Info& i) { i.m_bQuickStart = i.m_bQuickStart2 = 1; }},
        {"d", {"-d"}, [](Info& i) { i.m_bQuickStart = i.m_bQuickStart2 = 1; }},
        {"Q: quick start only", {"-Q"}, [](Info& i) { i.m_bQuickStart = 1; }},
        {"q", {"-quick"}, [](Info& i) { i.m_bQuickStart = 1; }},
        {"H with humans",
         {"-H", "3"},
         [](Info& i)
         {
             i.m_iAutoHost = 1;
             i.m_iSkipIntro = 1;
             i.m_iHumansToWaitFor = 3;
         }},
        {"H without its parameter",
         {"-h"},
         [](Info& i)
         {
             i.m_iAutoHost = 1;
             i.m_iSkipIntro = 1;
             // The flag's own effects apply at once; only the number is still awaited when the
             // arguments run out.
             i.m_iPendingParam = Info::PENDING_HUMANS_TO_WAIT_FOR;
         }},
        {"Host is the letter H, not the word",
         {"-Host", "X"},
         [](Info& i)
         {
             i.m_iAutoHost = 1;
             i.m_iSkipIntro = 1;
             // "X" is taken as the number of humans and, not being a number, gives 0. It does not
             // become a session name, as it would after "-host".
             i.m_iHumansToWaitFor = 0;
         }},
        {"J",
         {"-J"},
         [](Info& i)
         {
             i.m_iAutoJoin = 1;
             i.m_iSkipIntro = 1;
         }},
        {"Join is the letter J: its names are ignored",
         {"-Join", "Bob", "10.0.0.1"},
         [](Info& i)
         {
             // Unlike "-join", the letter leaves nothing pending, so "Bob" and the address have
             // nowhere to go.
             i.m_iAutoJoin = 1;
             i.m_iSkipIntro = 1;
         }},
        {"P year", {"-p", "1850"}, [](Info& i) { i.m_iPauseYear = 1850; }},
        {"t tick", {"-t", "9000"}, [](Info& i) { i.m_iPauseTick = 9000; }},
        {"T is not t", {"-T", "9000"}, [](Info&) {}},
        {"P and t together",
         {"-P", "1850", "-t", "9000"},
         [](Info& i)
         {
             i.m_iPauseYear = 1850;
             i.m_iPauseTick = 9000;
         }},
        {"Speed counts by its S", {"-Speed", "3"}, [](Info& i) { i.m_iGameSpeed = 3; }},
        {"S with a word gives 0", {"-s", "fast"}, [](Info& i) { i.m_iGameSpeed = 0; }},
        {"S with a number beyond 32 bits is held at the largest",
         {"-S", "99999999999"},
         [](Info& i) { i.m_iGameSpeed = INT_MAX; }},
        {"V", {"-V"}, [](Info& i) { i.m_iSkipIntro = 1; }},
        {"v", {"-video"}, [](Info& i) { i.m_iSkipIntro = 1; }},
        {"G with an absolute path",
         {"-G", "/home/x/vaspui24.WEX"},
         [](Info& i) { i.m_strUIDataFile = "/home/x/vaspui24.WEX"; }},
        {"M takes the frame name", {"-m", "Velmarch"}, [](Info& i) { i.m_strFrameName = "Velmarch"; }},
        {"join: name then address",
         {"-join", "Bob", "10.0.0.1"},
         [](Info& i)
         {
             // Two values are chained: "Bob" fills the name and moves the wait on to the address,
             // which the next plain argument fills.
             i.m_bJoin = 1;
             i.m_iSkipIntro = 1;
             i.m_strFirstName = "Bob";
             i.m_strHostAddress = "10.0.0.1";
         }},
        {"join with only the name waits for the address",
         {"-join", "Bob"},
         [](Info& i)
         {
             i.m_bJoin = 1;
             i.m_iSkipIntro = 1;
             i.m_strFirstName = "Bob";
             i.m_iPendingParam = Info::PENDING_HOST_ADDRESS;
         }},
        {"the address may come after other flags",
         {"-join", "Bob", "-V", "-q", "10.0.0.2"},
         [](Info& i)
         {
             // "-V" and "-q" ask for no value, so they leave the wait for the address in place.
             i.m_bJoin = 1;
             i.m_iSkipIntro = 1;
             i.m_bQuickStart = 1;
             i.m_strFirstName = "Bob";
             i.m_strHostAddress = "10.0.0.2";
         }},
        {"host: the session name, a second plain argument ignored",
         {"-host", "Game", "extra"},
         [](Info& i)
         {
             // "-host" asks for one value only. Once "Game" is stored nothing is pending, and
             // "extra" is dropped.
             i.m_bHost = 1;
             i.m_iSkipIntro = 1;
             i.m_strFirstName = "Game";
         }},
        {"scenario",
         {"-scenario", "Tutorial"},
         [](Info& i)
         {
             i.m_iSkipIntro = 1;
             i.m_strScenarioName = "Tutorial";
         }},
        {"a later flag replaces the pending value",
         {"-scenario", "-G", "ui.wex"},
         [](Info& i)
         {
             // "-G" asks for a value of its own and so overwrites the wait for the scenario name;
             // "ui.wex" goes to the data file and the scenario stays at its default.
             i.m_iSkipIntro = 1;
             i.m_strUIDataFile = "ui.wex";
         }},
        {"an absolute path is a value, and with nothing pending ignored", {"/home/x", "/V"}, [](Info&) {}},
        {"unknown flags change nothing and keep the pending value",
         {"-S", "-x", "-", "--help", "2"},
         [](Info& i) { i.m_iGameSpeed = 2; }},
        {"a negative number is a flag",
         {"-S", "-3"},
         [](Info& i) { i.m_iPendingParam = Info::PENDING_GAME_SPEED; }},
        {"plain arguments with nothing pending", {"alpha", "42"}, [](Info&) {}},
    };

    for (const Case& c : cases)
    {
        // Index 0 is the program name, as in main, so the count passed is one more than the row's
        // arguments: 3 for "-H 3".
        std::vector<const char*> argv{"velmarch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // A fresh object for each row, since a value left pending by one row would swallow the
        // next row's first plain argument.
        Info got;
        got.ParseCommandLine((int)argv.size(), argv.data());
        Info want;
        c.expect(want);
        ExpectSame(got, want, c.name);
    }
}

TEST(VaspCommandLineInfo, ParseParamTakesFlagsWithoutTheirPrefix)
{
    // The walk strips the prefix; ParseParam sees the word and the flag indicator.
    Info info;
    info.ParseParam("host", true, false);
    info.ParseParam("Session", false, true);
    EXPECT_EQ(info.m_bHost, 1);
    EXPECT_EQ(info.m_strFirstName, "Session");
    // The indicator decides, not the text. Had this counted as a flag, a session name would be
    // pending again at the end.
    info.ParseParam("host", false, true); // the same text as a plain argument: nothing pending
    EXPECT_EQ(info.m_strFirstName, "Session");
    EXPECT_EQ(info.m_iPendingParam, Info::PENDING_NONE);
}

} // namespace
