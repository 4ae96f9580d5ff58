// Loggers: levels, categories, formatting limits, file line formats with the engine's tick,
// the crash log header, the event log and the hex dump.
#include "lib/Logger.h"

#include "lib/TimeSource.h"
#include "platform/Path.h"
#include "platform/Threads.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// A clock that stands still: the tests set tick and game time directly, so the expected log text
// can be written out in full.
class FixedTime : public TimeSource
{
public:
    int32_t GetTicksExecuted() override { return ticks; }
    uint32_t GetGameTime() override { return gameTime; }
    int32_t ticks = 0;
    uint32_t gameTime = 0;
};

// Installs the time source for a scope. It must be declared after the source it points to, so that
// the global pointer is cleared before that object goes away.
struct ScopedTime
{
    explicit ScopedTime(TimeSource* t) { SetTimeSource(t); }
    ~ScopedTime() { SetTimeSource(nullptr); }
};

// Makes the calling thread the engine thread for the scope.
struct ScopedEngineThread
{
    ScopedEngineThread() { platform::setThreadSlotToCurrent(1); }
    // Without this, later lines from the same thread would still be taken for the engine's and
    // carry a tick.
    ~ScopedEngineThread() { platform::clearThreadSlot(1); }
};

TEST(Logger, LevelZeroWritesNothingAndLongLinesAreCut)
{
    CaptureLogger log;
    log.log(0, "never %d", 1);
    EXPECT_TRUE(log.lines().empty());
    // 1023 characters are what a buffer of 1024 holds beside its terminator; the rest of the 3000
    // is dropped.
    log.log(2, "%s", std::string(3000, 'x').c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, 2);
    EXPECT_EQ(log.lines()[0].text.size(), 1023u);
}

TEST(Logger, CategoryLevelsFromTheIniText)
{
    struct Case
    {
        const char* text;
        // The empty text ends up at level 3, and so does the null pointer tested below.
        int level;
    } cases[] = {{"E", 1}, {"error", 1}, {"Warning", 2}, {"w", 2}, {"Info", 3}, {"3", 3}, {"", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(LogLevelFromText(c.text), c.level) << c.text;
    EXPECT_EQ(LogLevelFromText(nullptr), 3);
    EXPECT_STREQ(g_LogCategoryNames[LOGCAT_Personality], "Personality");
    EXPECT_STREQ(g_LogCategoryNames[LOGCAT_Network], "Network");
    EXPECT_STREQ(g_LogCategoryNames[41], "Playback");
}

TEST(Logger, CategoriesGateByLevelAndPrefixTheirName)
{
    CaptureLogger log;
    log.setCategoryCount(42);
    log.setCategoryCount(3); // only the first call allocates
    EXPECT_EQ(log.getCategoryCount(), 42);
    log.defineCategory(LOGCAT_Auction, "Auction", LogLevelFromText("Warning"));
    EXPECT_FALSE(log.isEnabled(LOGCAT_Auction, 3));
    // A successful isEnabled() also remembers its category and level for the logCategory() call
    // that names neither. That is why "bid 500" comes out under Auction at level 2.
    EXPECT_TRUE(log.isEnabled(LOGCAT_Auction, 2));
    log.logCategory("bid %d", 500);
    EXPECT_FALSE(log.isEnabled(LOGCAT_Loans, 1)); // undefined category
    EXPECT_FALSE(log.isEnabled(99, 1));
    // Level 3 is more detailed than the category's 2, so this line is dropped and only two remain.
    log.logCategory(LOGCAT_Auction, 3, "too detailed");
    log.logCategory(LOGCAT_Auction, 1, "closed at %d", 7);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "Auction: bid 500");
    EXPECT_EQ(log.lines()[0].level, 2);
    EXPECT_EQ(log.lines()[1].text, "Auction: closed at 7");
}

TEST(Logger, OverlongCategoryFormatIsLoggedRaw)
{
    CaptureLogger log;
    log.setCategoryCount(42);
    log.defineCategory(LOGCAT_AI, "AI", 3);
    std::string format(1020, 'f'); // "AI: " makes it 1024
    ASSERT_TRUE(log.isEnabled(LOGCAT_AI, 3));
    log.logCategory("%s", format.c_str()); // the caller's format is the %s; not overlong
    // The format itself is now 1022 characters, and "AI: " makes it 1026, too long to be prefixed
    // in the buffer. The call logs a notice and then the raw format, with its %d unfilled and
    // nothing cut off, so three lines result in all.
    format += "%d";
    log.logCategory(format.c_str(), 1);
    auto lines = log.texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "<Logger unable to format string, overflows buffer, logging raw format string>");
    EXPECT_EQ(lines[2], "AI: " + format);
}

TEST(Logger, PresetBelongsToTheCallingThread)
{
    CaptureLogger log;
    log.setCategoryCount(42);
    log.defineCategory(LOGCAT_Clock, "Clock", 3);
    log.defineCategory(LOGCAT_Sound, "Sound", 3);
    ASSERT_TRUE(log.isEnabled(LOGCAT_Clock, 1));
    // The other thread makes its own preset after this one did. With a shared preset, "from here"
    // would come out as Sound at level 3.
    std::thread other(
        [&]
        {
            log.isEnabled(LOGCAT_Sound, 3);
            log.logCategory("from other");
        });
    other.join();
    log.logCategory("from here");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Sound: from other");
    EXPECT_EQ(lines[1].text, "Clock: from here");
    EXPECT_EQ(lines[1].level, 1);
}

TEST(FileLogger, LineFormatsOnAndOffTheEngineThread)
{
    TempDir dir;
    std::string path = dir.file("main.txt");
    FixedTime time;
    time.ticks = 42;
    ScopedTime useTime(&time);
    {
        FileLogger log(path.c_str(), "");
        log.log(1, "e%d", 1);
        log.log(2, "w");
        log.log(3, "i");
        {
            // Only lines written on the engine thread carry the tick, 42 here; the ones before
            // this scope have the level word alone. Level 3 has no word in either form.
            ScopedEngineThread engine;
            log.log(2, "x");
            log.log(1, "y");
            log.log(3, "z");
        }
        log.log(4, "ignored");
    }
    // Read only after the logger is gone. The leading newline belongs to the empty header, and
    // level 4 left no line.
    EXPECT_EQ(ReadWholeFile(path), "\n"
                                   "ERROR: e1\n"
                                   "WARNING: w\n"
                                   "i\n"
                                   "WARNING       42: x\n"
                                   "ERROR       42: y\n"
                                   "     42: z\n");
}

TEST(FileLogger, CrashLogHeaderAndAppending)
{
    TempDir dir;
    std::string path = dir.file("crashlog.txt");
    // The old content must survive, since a crash log collects several runs.
    WriteWholeFile(path, "old\n");
    {
        FileLogger log(path.c_str(), "\n------- Loggers Initialized: now");
        log.log(1, "first failure");
    }
    EXPECT_EQ(ReadWholeFile(path), "old\n\n------- Loggers Initialized: now\nERROR: first failure\n");
}

TEST(FileLogger, UnopenableFileIsTriedOnce)
{
    TempDir dir;
    std::string path = dir.file("missing/dir/log.txt");
    FileLogger log(path.c_str(), "h");
    // This line makes the one attempt to open the file, and the attempt fails because the folders
    // do not exist yet.
    log.log(1, "a");
    platform::createDirectory(dir.file("missing"));
    platform::createDirectory(dir.file("missing/dir"));
    log.log(1, "b"); // not retried, even though it could open now
    EXPECT_FALSE(platform::fileExists(path));
}

TEST(FileLogger, BackslashNamesAndCaseInsensitiveFolders)
{
    TempDir dir;
    platform::createDirectory(dir.file("Log"));
    // Both the separators and the case of "log" differ from the folder on disk; the line must
    // still land in the existing Log folder.
    std::string name = dir.path() + "\\log\\game3.txt";
    {
        FileLogger log(name.c_str(), "");
        log.log(3, "found");
    }
    EXPECT_EQ(ReadWholeFile(dir.file("Log/game3.txt")), "\nfound\n");
}

TEST(EventLogger, DatedLines)
{
    TempDir dir;
    std::string path = dir.file("events.txt");
    FixedTime time;
    // A month is 120 units and a year twelve of them, 1440. Fifty years count from 1800, month 3
    // counts from zero, and the remaining 7 units do not show in the line.
    time.gameTime = 50 * 1440 + 3 * 120 + 7; // 1850, April
    ScopedTime useTime(&time);
    EventLogger::SetMonthNameSource([](int m) { return m == 3 ? "Apr" : "?"; });
    {
        EventLogger log(path.c_str());
        log.log(1, "Strike in %s", "Erie");
    }
    EventLogger::SetMonthNameSource(nullptr);
    EXPECT_EQ(ReadWholeFile(path), "1850        Apr Strike in Erie\n");
}

TEST(HexDump, EightBytesALineOnTheCrashLogger)
{
    ScopedCaptureLogger log;
    // Nine bytes force a second row. Its missing seven are shown as zeros and dots, the same as
    // real zero bytes, and the number in front counts rows, not bytes.
    const uint8_t bytes[9] = {'H', 'e', 'l', 'l', 'o', 0x00, 0x7F, 0xFF, 0x41};
    HexDump(bytes, 9);
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"       0  4865 6C6C 6F00 7FFF  Hello...",
                                                      "       1  4100 0000 0000 0000  A......."}));
    // The pointer is global, so it is put back before the capture is checked; still two lines
    // means the second dump wrote nothing.
    Logger* saved = theCrashLogger;
    theCrashLogger = nullptr;
    HexDump(bytes, 9); // no crash logger: nothing, no crash
    theCrashLogger = saved;
    EXPECT_EQ(log->lines().size(), 2u);
}

} // namespace
