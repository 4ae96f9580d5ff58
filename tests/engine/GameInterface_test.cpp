// The query front: the colour table and the game object's reading at initialisation, the missing
// main ini file's box; money across its bands and at the 64-bit ends; dates and months; signal
// types, electrification and construction days from the default data set's main ini file; data
// paths; file checksums worked out by hand; locomotive types and logos; the thin requests.
#include "engine/GameInterface.h"

#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/MainIniText.h"
#include "tests/support/SavedRandomOwners.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

// The texts the query front fetches, and only these (loading adds variants).
void LoadTexts()
{
    const char* const shortNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // May's short and long names are the same word, so a key MonthMay for the long one would clash
    // with the short one's key. MayLong keeps the two entries apart.
    const char* const longKeys[12] = {"January", "February", "March",     "April",   "MayLong",  "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    const char* const longNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
    std::string table = "Million = million\nMillionAbbrev = mil\nBillion = billion\nBillionAbbrev = bil\n"
                        "ThousandsDivider = .\nMBInitError = Start-up problem\n";
    // Each month gets three entries. For m = 8 they are MonthSep = Sep, Month4Sep = Sep and
    // MonthSeptember = September.
    for (int m = 0; m < 12; ++m)
    {
        table += std::string("Month") + shortNames[m] + " = " + shortNames[m] + "\n";
        // The same texts as the other engine tests give the four-letter names.
        table += std::string("Month4") + shortNames[m] + " = " + shortNames[m] + "\n";
        table += std::string("Month") + longKeys[m] + " = " + longNames[m] + "\n";
    }
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"), table);
    ScopedCaptureLogger quiet;
    // The string table is shared by the whole test program, so texts left by an earlier test are
    // dropped before the load. The directory holding the file has to outlive the load, which is
    // why both stay in this function.
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// FormatMoney hands its text back through a reference; this wrapper returns it, so that a case
// fits in one comparison.
std::string Money(int64_t amount, bool withSign, bool abbreviated)
{
    std::string out;
    CGameInterface::FormatMoney(out, amount, withSign, abbreviated);
    return out;
}

TEST(GameInterfaceMoney, EveryBandInSinglePrecisionWithTheStringTablesWords)
{
    LoadTexts();
    struct Case
    {
        int64_t amount;
        // Governs the dollar sign, not the minus. The minus is written either way and comes after
        // the dollar: $-999 with the flag, -250 mil without it.
        bool sign;
        // Chooses between the long and the short word for millions and billions. Below a million
        // no word is written, so 999999 gives 999.999 even with the flag set.
        bool abbreviated;
        const char* expected;
    };
    // The band follows from the amount, not from the rounded text: 9999999 still gets two decimals
    // and shows as 10.00, while 10000000 shows as 10.0. From 20 million on the millions are whole
    // and cut, so 999999999 gives 999, not 1000. From 20 billion on the figure is padded to five
    // places, which explains the blanks before 20 and -20. INT64_MIN has no positive counterpart
    // in 64 bits, so its case catches a formatter that simply negates the amount.
    const Case cases[] = {
        {0, true, false, "$0"},
        {999, true, false, "$999"},
        {-999, true, false, "$-999"},
        {999, false, false, "999"},
        {1000, true, false, "$1.000"},
        {12345, true, false, "$12.345"},
        {-12345, true, false, "$-12.345"},
        {999999, false, true, "999.999"},
        {1000000, true, false, "$1.00 million"},
        {1500000, true, false, "$1.50 million"},
        {-1500000, true, true, "$-1.50 mil"},
        // The product is rounded to single precision: 1.235 million shows as 1.24.
        {1235000, true, false, "$1.24 million"},
        {9999999, true, false, "$10.00 million"},
        {10000000, true, false, "$10.0 million"},
        {15000000, true, false, "$15.0 million"},
        {19950000, true, false, "$20.0 million"},
        {20000000, true, true, "$20 mil"},
        {999999999, true, false, "$999 million"},
        {-250000000, false, true, "-250 mil"},
        {1000000000, true, false, "$1.00 billion"},
        {1235000000, true, false, "$1.24 billion"},
        {2500000000LL, true, true, "$2.50 bil"},
        {9999999999LL, true, false, "$10.00 billion"},
        {10000000000LL, true, false, "$10.0 billion"},
        {19999999999LL, true, false, "$20.0 billion"},
        {20000000000LL, true, false, "$   20 billion"},
        {-20000000000LL, true, true, "$  -20 bil"},
        // Whole billions past 32 bits, at both ends of the range.
        {INT64_MAX, true, false, "$9223372036 billion"},
        {INT64_MIN, true, true, "$-9223372036 bil"},
        {INT64_MIN + 1, false, false, "-9223372036 billion"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money(c.amount, c.sign, c.abbreviated), c.expected) << c.amount;
}

TEST(GameInterfaceTexts, DatesAndMonthNames)
{
    LoadTexts();
    std::string out;
    // Tick 0 is the start of January 1800. A year has 1440 ticks and a month 120, and the same
    // string is reused below because each call replaces its contents.
    CGameInterface::FormatDate(0, out);
    EXPECT_EQ(out, "Jan, 1800");
    // The last tick of March 1850: 72359 / 1440 is 50 years with 359 ticks left, and 359 / 120 is
    // month 2, counted from 0. One tick more would be April.
    CGameInterface::FormatDate(50 * 1440 + 2 * 120 + 119, out);
    EXPECT_EQ(out, "Mar, 1850");
    CGameInterface::FormatDate(UINT32_MAX, out); // the last tick: 2982616 years and 255 ticks
    EXPECT_EQ(out, "Mar, 2984416");
    // Months count from 0, so 11 is December and 12 is the first index outside the table. It gives
    // a placeholder instead of reading past the end.
    EXPECT_STREQ(CGameInterface::GetMonthName(11), "Dec");
    EXPECT_STREQ(CGameInterface::GetMonthName(12), "????");

    struct Case
    {
        // A day or month of -1 means that part is left out. The month counts from 0, but the day
        // is printed as given.
        int day, month, year;
        bool shortNames;
        const char* expected;
    };
    // The comma belongs to the day: with one the text is "Jan 5, 1850", without one "January
    // 1850". FormatDate differs here, as it puts a comma straight after the month.
    const Case cases[] = {
        {5, 0, 1850, true, "Jan 5, 1850"},
        {-1, 0, 1850, false, "January 1850"},
        {31, 11, 1899, false, "December 31, 1899"},
        {-1, 4, 1901, false, "May 1901"},
        {7, -1, 1850, true, "1850"}, // without a month the day is left out too
        {-1, -1, 2030, false, "2030"},
        {1, 12, 1850, true, "???? 1, 1850"}, // no month 12: not the text after December
    };
    for (const Case& c : cases)
    {
        CGameInterface::FormatDayMonthYear(out, c.day, c.month, c.year, c.shortNames);
        EXPECT_EQ(out, c.expected);
    }
}

// The game's engine options from the default data set, put back afterwards.
class GameInterfaceData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copy takes its destination first. Saving comes before the load because TearDown runs
        // even when the assertion below fails, and it must then have real values to put back.
        CEngineOptions::Copy(m_savedOptions, GetGame().GetEngineOptions());
        m_savedTime = GetGame().m_iGameTime.load();
        std::string path = std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/zelto.ini";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with
        // half-read options.
        ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni(path.c_str()), 0);
    }
    void TearDown() override
    {
        // Tests of this fixture may change the live options and the game time directly; both are
        // put back here for the tests that follow.
        CEngineOptions::Copy(GetGame().GetEngineOptions(), m_savedOptions);
        GetGame().m_iGameTime = m_savedTime;
    }

    CEngineOptions m_savedOptions;
    uint32_t m_savedTime = 0;
};

TEST_F(GameInterfaceData, SignalTypesAndElectrificationByYear)
{
    // Timetable 1830-1875, Telegraph Orders 1851-1925, Manual Block 1865-1945, Automatic Block
    // 1890-1990, Centralized Traffic Control 1927-2100, Cab Signalling 1960-2100; electric 1895.
    struct Case
    {
        int year;
        // Both are positions in the signal list above, counted from 0. They are the same when a
        // single type is in service, and 0 also stands for having none.
        int newest, oldest;
        bool electric;
    };
    // A type's end year no longer counts as in service: in 1875 the oldest is already type 1, and
    // in 1990 it is type 4. The newest looks at start years alone, so in 2100, when all six have
    // ended, it stays 5 while the oldest falls back to 0.
    const Case cases[] = {
        {1829, 0, 0, false}, {1850, 0, 0, false}, {1851, 1, 0, false}, {1875, 2, 1, false},
        {1894, 3, 1, false}, {1895, 3, 1, true},  {1927, 4, 2, true},  {1960, 5, 3, true},
        {1990, 5, 4, true},  {2099, 5, 4, true},  {2100, 5, 0, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CGameInterface::GetNewestSignalType(c.year), c.newest) << c.year;
        EXPECT_EQ(CGameInterface::GetOldestSignalType(c.year), c.oldest) << c.year;
        EXPECT_EQ(CGameInterface::IsElectrificationAvailable(c.year), c.electric) << c.year;
    }
    // Year 0 is the game's year.
    GetGame().m_iGameTime = (1927 - 1800) * 1440 + 700;
    // The tick set above is 700 into 1927, and the division by 1440 drops that part. The answers
    // must equal those of the 1927 row.
    EXPECT_EQ(CGameInterface::GetNewestSignalType(0), 4);
    EXPECT_EQ(CGameInterface::GetOldestSignalType(0), 2);
    EXPECT_TRUE(CGameInterface::IsElectrificationAvailable(0));
    // The last tick of 1894. A single tick more would be 1895, the first year with
    // electrification, so rounding the year up would fail here.
    GetGame().m_iGameTime = (1894 - 1800) * 1440 + 1439;
    EXPECT_FALSE(CGameInterface::IsElectrificationAvailable(0));
}

TEST_F(GameInterfaceData, BuildDaysAtTheBaseWorkRate)
{
    // BASE_WORK_RATE 3000: a day builds 180 units; the cheapest terrain takes 100 units a square.
    EXPECT_EQ(CGameInterface::GetBuildDays(0), 0);
    // Part days are dropped: 179 units are just short of one day's 180, and 1799 units make 9
    // days, not 10.
    EXPECT_EQ(CGameInterface::GetBuildDays(179), 0);
    EXPECT_EQ(CGameInterface::GetBuildDays(1799), 9);
    EXPECT_EQ(CGameInterface::GetBuildDays(1800), 10);
    EXPECT_EQ(CGameInterface::GetBuildDays(2000000000), 11111111); // past 32 bits on the way
    EXPECT_EQ(CGameInterface::GetBuildDaysForLength(1), 0);
    // A length is first turned into units at 100 a square: 17 squares are 1700 units, 9.4 days cut
    // to 9, and 18 squares are 1800 units, exactly 10 days.
    EXPECT_EQ(CGameInterface::GetBuildDaysForLength(17), 9);
    EXPECT_EQ(CGameInterface::GetBuildDaysForLength(18), 10);
    // The largest length gives 214748364700 units, far beyond 32 bits, yet the number of days fits
    // again after dividing by 180. The product therefore needs a 64-bit type.
    EXPECT_EQ(CGameInterface::GetBuildDaysForLength(INT32_MAX), 1193046470);

    // A work rate of 0 counts as 1 rather than dividing by zero.
    GetGame().GetEngineOptions().nBaseWorkRate = 0;
    // At a rate of 1 a day builds 180 / 3000 = 0.06 units, so 6 units take 100 days.
    EXPECT_EQ(CGameInterface::GetBuildDays(6), 100);
}

TEST_F(GameInterfaceData, BuildDaysFollowTheScenariosConstructionSpeed)
{
    // 1800 units are 60 tenths of a day's work at the base rate; 179 units are 5.
    const struct
    {
        // A percentage of the base speed. At 50 a day builds 90 units, so 179 units take 1 day
        // (1.99 cut); at 300 it builds 540, so 1800 units take 3 days (3.33 cut).
        int percent;
        int days1800, days179, daysLength18;
    } cases[] = {
        {100, 10, 0, 10}, {200, 5, 0, 5}, {50, 20, 1, 20},
        {300, 3, 0, 3},   {0, 10, 0, 10}, {-20, 10, 0, 10}, // below 1 builds at the base rate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        // Declared inside the loop so that each case has its own scenario, which must stay alive
        // while the days are asked for.
        ScopedGameScenario scenario("[General]\nConstructionSpeedMultiple=" + std::to_string(c.percent) +
                                    "\n");
        ASSERT_EQ(scenario.code(), 0);
        EXPECT_EQ(CGameInterface::GetBuildDays(1800), c.days1800);
        EXPECT_EQ(CGameInterface::GetBuildDays(179), c.days179);
        EXPECT_EQ(CGameInterface::GetBuildDaysForLength(18), c.daysLength18);
        EXPECT_EQ(CGameInterface::GetBuildDays(0), 0);
    }
}

TEST_F(GameInterfaceData, LocomotiveTypesByNameWithoutRegardToCase)
{
    const LocoTable& table = GetGame().GetLocoTable();
    // Checked with a fatal assertion because the next line follows the pointer for index 2, which
    // needs at least three entries.
    ASSERT_GE(table.GetCount(), 3);
    const std::string second = table.GetLocoType(2)->m_strName;
    std::string upper = second;
    for (char& ch : upper)
        ch = (char)std::toupper((unsigned char)ch);
    EXPECT_EQ(CGameInterface::FindLocoTypeIndex(second.c_str()), 2);
    EXPECT_EQ(CGameInterface::FindLocoTypeIndex(upper.c_str()), 2);
    // An unknown name, an empty one and a null pointer all give -1, so a caller has one value to
    // test before using the index.
    EXPECT_EQ(CGameInterface::FindLocoTypeIndex("No Such Engine"), -1);
    EXPECT_EQ(CGameInterface::FindLocoTypeIndex(""), -1);
    EXPECT_EQ(CGameInterface::FindLocoTypeIndex(nullptr), -1);
}

TEST(GameInterfaceFiles, DataPathsJoinTheApplicationDirectory)
{
    // The directory belongs to the shared application object. A copy is kept because the tests
    // after this one rely on the old value.
    const std::string saved = GetApp().GetAppDirectory();
    std::string out;
    GetApp().SetAppDirectory("/opt/velmarch");
    CGameInterface::GetMapPath(out, "na_standard.gmp");
    // A directory without a backslash at its end gets one, whatever separators it uses itself. The
    // mixed result is the expected text.
    EXPECT_EQ(out, "/opt/velmarch\\maps\\na_standard.gmp");
    CGameInterface::GetScenarioPath(out, "na_standard.scn");
    EXPECT_EQ(out, "/opt/velmarch\\Scenario\\na_standard.scn");
    GetApp().SetAppDirectory("C:\\Games\\Velmarch\\");
    // This directory already ends in a backslash, and no second one is added. The file name comes
    // before the folder in the arguments, but after it in the path.
    CGameInterface::GetDataPath(out, "vaspui24.WEX", "Bin");
    EXPECT_EQ(out, "C:\\Games\\Velmarch\\Bin\\vaspui24.WEX");
    GetApp().SetAppDirectory(saved);
}

uint32_t ChecksumOf(const TempDir& dir, const std::string& bytes, int64_t startAt = 0)
{
    WriteWholeFile(dir.file("f.bin"), bytes);
    platform::File file;
    EXPECT_TRUE(file.open(dir.file("f.bin"), platform::File::modeRead));
    // Places the file somewhere other than its start on request. The expected sums still cover all
    // the bytes, so ComputeFileChecksum has to go back to the start by itself.
    file.seek(startAt, platform::File::begin);
    uint32_t c = CGameInterface::ComputeFileChecksum(file);
    EXPECT_EQ(file.getPosition(), 0); // left at its start
    return c;
}

TEST(GameInterfaceFiles, ChecksumsWorkedOutByHand)
{
    TempDir dir;
    // Without any bytes there is no word to mix in and the sum stays at its starting value of 0.
    EXPECT_EQ(ChecksumOf(dir, ""), 0u);
    // One word 0x04030201 xor rotl(0, 5), then the fifth byte added.
    EXPECT_EQ(ChecksumOf(dir, "\x01\x02\x03\x04\x05"), 0x04030206u);
    // 0x44434241, then 0x48474645 ^ rotl(0x44434241, 5) = 0x48474645 ^ 0x88684828, plus 'I'.
    EXPECT_EQ(ChecksumOf(dir, "ABCDEFGHI", 6), 0xC02F0E6Du + 0x49u);
    // A full first block (the word 1, then 255 zero words: 1 rotated by 1275 = 27 bits) and a
    // second block of one byte.
    std::string twoBlocks(1025, '\0');
    twoBlocks[0] = 1;
    // Index 1024 is the first byte after a full block of 1024. The sum must carry over from the
    // first block, and the odd byte is added without another rotation: 0x08000000 + 5.
    twoBlocks[1024] = 5;
    EXPECT_EQ(ChecksumOf(dir, twoBlocks), 0x08000005u);
}

TEST(GameInterfaceQueries, LogosMapSizeAndColoursOfAnEmptyFront)
{
    // Needs the count to be unset, a state that -1 stands for. The count is kept outside any one
    // front object, so the test sets it back to -1 at the end.
    EXPECT_EQ(CGameInterface::GetLogoCount(), 16); // no UI data file yet
    CGameInterface::SetLogoCount(0);
    EXPECT_EQ(CGameInterface::GetLogoCount(), 0); // a loaded file's count holds, even none
    CGameInterface::SetLogoCount(24);
    EXPECT_EQ(CGameInterface::GetLogoCount(), 24);
    CGameInterface::SetLogoCount(-1);
    EXPECT_EQ(CGameInterface::GetLogoCount(), 16);

    // Starts with figures that are not the grid's own, so that a call writing nothing would be
    // noticed unless the grid happened to be 7 by 7.
    MapSize size{7, 7};
    CGameInterface::GetMapSize(size);
    EXPECT_EQ(size.width, GetGame().GetTileGrid().GetWidth());
    EXPECT_EQ(size.height, GetGame().GetTileGrid().GetHeight());

    CGameInterface front;
    EXPECT_EQ(front.m_pGame, &GetGame());
    // Without Initialize the colour table is empty, and any index then gives 0.
    EXPECT_EQ(front.GetColor(0), 0u);
}

class GameInterfaceInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadTexts();
        // Saved before the switch to the temporary directory. TearDown puts it back while m_dir
        // still exists, so the application never points at a deleted folder.
        m_saved = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(m_dir.path());
        std::filesystem::create_directories(m_dir.file("GameData"));
    }
    void TearDown() override { GetApp().SetAppDirectory(m_saved); }

    TempDir m_dir;
    std::string m_saved;
    SavedRandomOwners m_owners; // the main ini hands the streams to the game's threads
};

TEST_F(GameInterfaceInit, ColoursInFileOrderThenTheGameObjectsReading)
{
    // Colours are found by their position in the section, not by key. The unreadable third value
    // keeps its place as 0; if it were skipped, 4096 would move from index 3 to 2.
    WriteWholeFile(m_dir.file("GameData/zelto.ini"),
                   "[Colors]\nRed=8703\nWhite=16777215\nOdd=pink\nLast=4096\n" +
                       WithValue(MainIniText(), "NetworkTickTimeout", "21"));
    CGameInterface front;
    ASSERT_EQ(front.Initialize(), 0);
    EXPECT_EQ(front.GetColor(0), 8703u);
    EXPECT_EQ(front.GetColor(1), 16777215u);
    EXPECT_EQ(front.GetColor(2), 0u); // not a number
    EXPECT_EQ(front.GetColor(3), 4096u);
    // Indexes on either side of the table give 0, the same answer as a black or unreadable entry,
    // so a caller cannot tell these apart.
    EXPECT_EQ(front.GetColor(-1), 0u);
    EXPECT_EQ(front.GetColor(4), 0u);
    // Shows that one Initialize call reads both parts of the file: the colours for the front and
    // this setting for the game object.
    EXPECT_EQ(GetGame().m_iNetworkTickTimeout, 21);

    // Read again from a file without colours: the table is empty.
    WriteWholeFile(m_dir.file("GameData/zelto.ini"), MainIniText());
    ASSERT_EQ(front.Initialize(), 0);
    EXPECT_EQ(front.GetColor(0), 0u);
}

TEST_F(GameInterfaceInit, TheGameObjectsFailureIsTheResult)
{
    WriteWholeFile(m_dir.file("GameData/zelto.ini"),
                   "[Colors]\nRed=8703\n" + WithoutKey(MainIniText(), "DEBUG_ROUTING"));
    CGameInterface front;
    // The game object's error code comes back unchanged. The colours are read before it, so they
    // are in place even though the call failed.
    EXPECT_EQ(front.Initialize(), 144);
    EXPECT_EQ(front.GetColor(0), 8703u);
}

// RecordBox has no argument for a context, so what it collects goes into a global, one line per
// box.
std::string g_boxes;
void RecordBox(const char* title, const char* text)
{
    g_boxes += std::string(title) + ": " + text + "\n";
}

TEST_F(GameInterfaceInit, AMissingMainIniIsShownWithTheInitErrorCaption)
{
    CGameInterface front;
    g_boxes.clear();
    platform::setMessageBoxLogHook(RecordBox);
    // A non-fatal check, so the hook is removed on the next line even when the code is wrong. The
    // caption compared below is the MBInitError text from LoadTexts.
    EXPECT_EQ(front.Initialize(), 140);
    platform::setMessageBoxLogHook(nullptr);
    EXPECT_EQ(g_boxes, "Start-up problem: Unable to find required file ZELTO.INI\n");
}

// Pops every message of the queue, keeping the first one's header.
PacketHeader DrainQueue(CPacketQueue& queue, int& count)
{
    PacketHeader first;
    count = 0;
    while (CPacket* packet = queue.Pop())
    {
        // The header is copied out before the packet is deleted. With an empty queue the caller
        // gets a default header and a count of 0.
        if (count++ == 0) first = PacketHeader::Read(packet->GetBlock());
        // Pop hands the packet over to the caller, who has to free it.
        delete packet;
    }
    return first;
}

TEST(GameInterfaceRequests, TrainsGoToTheRequestQueueAndAClientExitsOnItsOwn)
{
    CRequestQueue& requests = GetApp().GetRequestQueue();
    CActionQueue& actions = GetApp().GetActionQueue();
    int n = 0;
    // Both queues belong to the application and may hold messages from earlier tests, which would
    // spoil the counts below.
    DrainQueue(requests, n);
    DrainQueue(actions, n);

    const struct
    {
        // A lambda without captures converts to a plain function pointer, which lets calls with
        // different argument lists share one table.
        int (*post)();
        int id;
    } posted[] = {
        {[] { return CGameInterface::BuyTrains(3, 2, 1); }, COMMAND_BUY_TRAINS},
        {[] { return CGameInterface::AssignTrains(40, 3, 2, 1, 1); }, COMMAND_ASSIGN_TRAINS},
        {[] { return CGameInterface::PoolTrains(40, 3, 2, 1, 1); }, COMMAND_POOL_TRAINS},
    };
    for (const auto& p : posted)
    {
        EXPECT_EQ(p.post(), 1);
        PacketHeader h = DrainQueue(requests, n);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(h.id, p.id);
        EXPECT_EQ(h.player, 1);
    }

    // Outside a client session the exit travels through the request queue as a bare header, with
    // no data after it.
    EXPECT_EQ(CGameInterface::ExitGame(), 1);
    PacketHeader h = DrainQueue(requests, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(h.id, COMMAND_EXIT_GAME);
    EXPECT_EQ(h.size, kPacketHeaderSize);
    EXPECT_EQ(h.player, GetGame().GetLocalPlayer());

    const int savedKind = GetGame().m_iSessionKind;
    GetGame().m_iSessionKind = SESSION_CLIENT;
    EXPECT_EQ(CGameInterface::ExitGame(), 1);
    GetGame().m_iSessionKind = savedKind;
    // A client's exit must leave the request queue empty and appear in the action queue instead,
    // so both are drained and counted.
    DrainQueue(requests, n);
    EXPECT_EQ(n, 0);
    h = DrainQueue(actions, n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(h.id, COMMAND_EXIT_GAME);
}

} // namespace
