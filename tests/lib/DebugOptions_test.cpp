// Reading the Debug section from real main-ini files: every key by its name, the order in which a
// missing required key is found, optional keys and flags that fall back, bad values and a missing
// section.
#include "lib/DebugOptions.h"

#include "lib/VaspIniFile.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

// The keys in the order they are read.
const char* const kKeys[] = {
    "GAME_TICK_CODE_SLEEPS_NICELY",
    "VERIFY_CARGO_OBJECTS",
    "VERIFY_ROUTING_TABLES",
    "SHOW_SEARCH_PATHS",
    "TRACE_PACKETS_IN_QUEUES",
    "TRACE_PACKETS_IN_ENGINE",
    "TRACE_PACKETS_IN_ENGINE_TICKS",
    "TRACE_PACKETS_IN_AI",
    "TRACE_PACKETS_IN_UI",
    "TRACE_PACKETS_IN_NETWORK",
    "TRACE_UNKNOWN_PACKETS",
    "TRACE_ENGINE_TICKS",
    "TRACE_CHAR_MESSAGES",
    "TRACE_MOUSE_MESSAGES",
    "TRACE_DIRTY_RECT_SCENE",
    "TRACE_DIRTY_RECT_ALL",
    "TRACE_WEXEL_ALL",
    "TRACE_WEXEL_FONT",
    "TRACE_WEXEL_TEXT",
    "TRACE_PRESTIGE",
    "TRACE_RR_NAMING",
    "TRACE_TRACKING_TRAIN",
    "TRACE_TRACKING_TRAIN_LOTS",
    "TRACE_REMOVE_FRAME_WARNINGS",
    "TRACE_LOGO_STUFF",
    "TRACE_HQ_STUFF",
    "TRACE_LOCOMOTIVE_STATS",
    "TRACE_BANKRUPTCY",
    "TRACE_LOANS",
    "TRACE_LOAN_DETAILS",
    "TRACE_RESOURCES",
    "FORBID_AI_BUILD",
    "FORBID_AI_ASSIGN",
    "FORBID_AI_BUY_TRAIN",
    "FORBID_AI_IMPROVE",
    "FORBID_AI_INFLUENCE",
    "FORBID_AI_BUYSL",
    "FORBID_AI_PJ_TRANSCON",
    "FORBID_AI_PJ_TRACKFILL",
    "FORBID_AI_PJ_REGION",
    "FORBID_AI_PJ_SUBVERT",
    "FORBID_AI_PJ_BANKRUPT",
    "FORBID_AI_PJ_UTILIZATION",
    "FORBID_AI_PJ_DIVIDENDS",
    "TRACE_MAINTENANCE_OF_SEGMENTS",
    "TRACE_EVENT_STUFF",
    "NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN",
    "SHOW_RECT_LABELS",
    "SHOW_RECT_OUTLINES",
    "SHOW_DIB_STATS",
    "USE_DEBUG_SAVE_GAME_FORMAT",
};
constexpr int kKeyCount = (int)(sizeof(kKeys) / sizeof(kKeys[0]));
static_assert(kKeyCount == 51);

class DebugOptionsTest : public ::testing::Test
{
protected:
    // A main ini file with every key but the left-out ones; key i gets the value 100 + i, the
    // flags alternate between 0 and 2. Other sections around it must not matter.
    void writeIni(const std::set<std::string>& leftOut, const std::string& extra = "")
    {
        std::string text = "[Logging]\nTRACE_LOANS=77\n[Debug]\n" + extra;
        for (int i = 0; i < kKeyCount; ++i)
        {
            if (leftOut.count(kKeys[i])) continue;
            bool flag = std::string(kKeys[i]).rfind("FORBID_AI_", 0) == 0;
            text += std::string(kKeys[i]) + "=" + std::to_string(flag ? (i % 2) * 2 : 100 + i) + "\n";
        }
        text += "[Network]\nSHOW_DIB_STATS=5\n";
        WriteWholeFile(dir.file("main.ini"), text);
        ASSERT_EQ(ini.Open(dir.file("main.ini").c_str()), INI_OK);
    }
    static int index(const char* key)
    {
        for (int i = 0; i < kKeyCount; ++i)
            if (std::string(kKeys[i]) == key) return i;
        return -1;
    }

    TempDir dir;
    CVaspIniFile ini;
    ScopedCaptureLogger log;
};

TEST_F(DebugOptionsTest, ReadsEveryKeyByItsName)
{
    writeIni({});
    DebugOptions options;
    ASSERT_EQ(ReadDebugOptions(ini, options), INI_OK);
    EXPECT_EQ(options.GAME_TICK_CODE_SLEEPS_NICELY, 100);
    EXPECT_EQ(options.TRACE_PACKETS_IN_ENGINE_TICKS, 100 + index("TRACE_PACKETS_IN_ENGINE_TICKS"));
    EXPECT_EQ(options.TRACE_RR_NAMING, 120);
    EXPECT_EQ(options.TRACE_TRACKING_TRAIN, 121);
    EXPECT_EQ(options.TRACE_LOANS, 128);
    EXPECT_EQ(options.TRACE_RESOURCES, 130);
    EXPECT_TRUE(options.FORBID_AI_BUILD);   // index 31: 2
    EXPECT_FALSE(options.FORBID_AI_ASSIGN); // index 32: 0
    EXPECT_TRUE(options.FORBID_AI_PJ_UTILIZATION == (index("FORBID_AI_PJ_UTILIZATION") % 2 != 0));
    EXPECT_TRUE(options.FORBID_AI_PJ_DIVIDENDS); // index 43
    EXPECT_EQ(options.TRACE_MAINTENANCE_OF_SEGMENTS, 144);
    EXPECT_EQ(options.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN, 146);
    EXPECT_EQ(options.SHOW_DIB_STATS, 149);
    EXPECT_EQ(options.USE_DEBUG_SAVE_GAME_FORMAT, 150);
    EXPECT_TRUE(log->lines().empty());

    // The one-argument form fills the options the game runs with.
    DebugOptions saved = theDebugOptions;
    EXPECT_EQ(ReadDebugOptions(ini), INI_OK);
    EXPECT_EQ(theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN, 146);
    theDebugOptions = saved;
}

TEST_F(DebugOptionsTest, TheFirstMissingRequiredKeyEndsTheReading)
{
    writeIni({"TRACE_RR_NAMING", "SHOW_DIB_STATS"});
    DebugOptions options;
    EXPECT_EQ(ReadDebugOptions(ini, options), INI_BAD_PAIR);
    EXPECT_EQ(options.TRACE_PRESTIGE, 119); // read before the gap
    EXPECT_EQ(options.TRACE_LOANS, 0);      // after it: untouched
    EXPECT_EQ(options.USE_DEBUG_SAVE_GAME_FORMAT, 1);
    EXPECT_TRUE(log->contains("TRACE_RR_NAMING"));
    EXPECT_FALSE(log->contains("SHOW_DIB_STATS"));

    // Further on, past the optional keys and the flags.
    DebugOptions later;
    writeIni({"SHOW_DIB_STATS"});
    EXPECT_EQ(ReadDebugOptions(ini, later), INI_BAD_PAIR);
    EXPECT_EQ(later.TRACE_LOANS, 128);
    EXPECT_EQ(later.SHOW_RECT_OUTLINES, 148);
    EXPECT_EQ(later.USE_DEBUG_SAVE_GAME_FORMAT, 1);
}

TEST_F(DebugOptionsTest, OptionalKeysAndFlagsFallBack)
{
    writeIni({"TRACE_LOANS", "TRACE_HQ_STUFF", "FORBID_AI_ASSIGN", "FORBID_AI_BUILD"},
             "TRACE_RESOURCES=x1\n");
    DebugOptions options;
    options.TRACE_LOANS = 9;         // a missing optional key takes its default
    options.FORBID_AI_ASSIGN = true; // the flags are cleared before they are read
    ASSERT_EQ(ReadDebugOptions(ini, options), INI_OK);
    EXPECT_EQ(options.TRACE_LOANS, 0);
    EXPECT_EQ(options.TRACE_HQ_STUFF, 0);
    EXPECT_FALSE(options.FORBID_AI_ASSIGN);
    EXPECT_FALSE(options.FORBID_AI_BUILD);
    // The first of two TRACE_RESOURCES lines counts, and it does not parse: the default.
    EXPECT_EQ(options.TRACE_RESOURCES, 0);
    EXPECT_EQ(options.TRACE_LOAN_DETAILS, 129);
}

TEST_F(DebugOptionsTest, BadRequiredValueOrNoSection)
{
    writeIni({}, "VERIFY_CARGO_OBJECTS=yes\n");
    DebugOptions options;
    EXPECT_EQ(ReadDebugOptions(ini, options), INI_BAD_VALUE);
    EXPECT_EQ(options.GAME_TICK_CODE_SLEEPS_NICELY, 100);
    EXPECT_EQ(options.VERIFY_CARGO_OBJECTS, 1);

    WriteWholeFile(dir.file("other.ini"), "[Logging]\nGAME_TICK_CODE_SLEEPS_NICELY=0\n");
    CVaspIniFile other;
    ASSERT_EQ(other.Open(dir.file("other.ini").c_str()), INI_OK);
    DebugOptions fresh;
    EXPECT_EQ(ReadDebugOptions(other, fresh), INI_BAD_SECTION);
    EXPECT_EQ(fresh.GAME_TICK_CODE_SLEEPS_NICELY, 1);

    CVaspIniFile closed;
    EXPECT_NE(ReadDebugOptions(closed, fresh), INI_OK);
}

} // namespace
