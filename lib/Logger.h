// Loggers: the main logger for traces, the crash logger for failures and the event logger for
// one dated line per game event. Lines have a level (1 error, 2 warning, 3 information, 0 none)
// and may belong to one of the 42 categories, each with its own level from the ini file.
#pragma once

#include "platform/Locks.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#define VM_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

enum LogLevel
{
    LOG_NONE = 0,
    LOG_ERROR = 1,
    LOG_WARNING = 2,
    LOG_INFO = 3,
};

// Category indices; the names are the keys of the Logging section.
enum LogCategoryIndex
{
    LOGCAT_Personality = 0,
    LOGCAT_Bounty,
    LOGCAT_Transcon,
    LOGCAT_TransconDetail,
    LOGCAT_TrackDibStruct,
    LOGCAT_TunnelDibStruct,
    LOGCAT_Loans,
    LOGCAT_TickLatency,
    LOGCAT_CreditModifiers,
    LOGCAT_FillBonus,
    LOGCAT_AStar,
    LOGCAT_AStarDetail,
    LOGCAT_InfluenceCards,
    LOGCAT_InfluenceUI,
    LOGCAT_ShortlineAI,
    LOGCAT_AI,
    LOGCAT_AIPacket,
    LOGCAT_AIDetail,
    LOGCAT_AIBankrupt,
    LOGCAT_AIInfluence,
    LOGCAT_AIDiplomacy,
    LOGCAT_AIProjectMoveList,
    LOGCAT_TransconState,
    LOGCAT_Auction,
    LOGCAT_TrackClearance,
    LOGCAT_CheatCode,
    LOGCAT_OptionsScreen,
    LOGCAT_Expense,
    LOGCAT_Income,
    LOGCAT_Scenario,
    LOGCAT_StartSite,
    LOGCAT_DebugTooltip,
    LOGCAT_Scandal,
    LOGCAT_CCargoStats,
    LOGCAT_Network,
    LOGCAT_CityAccessRights,
    LOGCAT_Sound,
    LOGCAT_Random,
    LOGCAT_ShortlineOffer,
    LOGCAT_Clock,
    LOGCAT_FinancialUI,
    LOGCAT_Playback,
    LOGCAT_COUNT // 42
};

// The category names by index.
extern const char* const g_LogCategoryNames[LOGCAT_COUNT];

// A Logging-section value as a level: E or e errors, W or w warnings, anything else information.
int LogLevelFromText(const char* text);

constexpr int kLogBufferSize = 1024;

class LogCategory
{
public:
    LogCategory(const char* name, int level) : m_name(name ? name : ""), m_level(level) {}
    virtual ~LogCategory() = default;
    const char* getName() const { return m_name.c_str(); }
    int getLevel() const { return m_level; }

private:
    std::string m_name;
    int m_level;
};

class Logger
{
public:
    Logger();
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Allocates the category table the first time only.
    void setCategoryCount(int count);
    int getCategoryCount() const { return m_categoryCount; }
    void defineCategory(int index, const char* name, int level);
    const LogCategory* getCategory(int index) const;

    void log(int level, const char* format, ...) VM_PRINTF(3, 4);

    // True when the category is defined with a level of at least the asked one; then presets the
    // category and level for this thread's next logCategory(format, ...).
    bool isEnabled(int category, int level);
    void logCategory(const char* format, ...) VM_PRINTF(2, 3);
    // The same without the preset: writes only when the category's level admits the line's.
    void logCategory(int category, int level, const char* format, ...) VM_PRINTF(4, 5);

    virtual void write(int level, const char* text);

    // Formatting and writing hold this lock; exposed so a caller can keep lines together.
    platform::CriticalSection& getLock() { return m_lock; }

    virtual void flush() {}

protected:
    void logCategoryV(int category, int level, const char* format, va_list args);

    platform::CriticalSection m_lock;
    LogCategory** m_categories = nullptr;
    int m_categoryCount = 0;
};

// Writes each line to its file (opened on the first line, flushed at once) and to the debugger.
class FileLogger : public Logger
{
public:
    FileLogger(const char* fileName, const char* header);
    ~FileLogger() override;

    void write(int level, const char* text) override;
    void flush() override;
    const char* getFileName() const { return m_fileName; }

protected:
    // Opens the file once; later calls after a failed open do nothing.
    bool openOnce();

    std::FILE* m_file = nullptr;
    char m_fileName[128];
    bool m_openTried = false;
    std::string m_header;
};

// One line per game event: the game year, the month's name and the text.
class EventLogger : public FileLogger
{
public:
    explicit EventLogger(const char* fileName);
    void write(int level, const char* text) override;

    // The month's name for the event lines; the string table provides it once it has loaded.
    using MonthNameFn = const char* (*)(int month);
    static void SetMonthNameSource(MonthNameFn fn);
};

// A line on the main logger when there is one.
void LogLine(int level, const char* format, ...) VM_PRINTF(2, 3);

// Hex dump of bytes at level 3 on the crash logger, eight bytes a line.
void HexDump(const void* bytes, int length);

// The process-wide loggers. Set at start-up and cleared at exit, while no other thread logs.
extern Logger* theLogger;       // main logger; null when no log file is configured
extern Logger* theCrashLogger;  // failures; the main logger, or a crashlog.txt logger
extern Logger* theTraceLogger;  // dumps of lists and scripts
extern Logger* theMemoryLogger; // memory reports
extern EventLogger* theEventLogger;
