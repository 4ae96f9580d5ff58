// Logger, categories, the file and event loggers, and the hex dump.
#include "lib/Logger.h"

#include "lib/MoneyText.h"
#include "lib/TimeSource.h"
#include "platform/DebugOutput.h"
#include "platform/Path.h"
#include "platform/Threads.h"

#include <atomic>
#include <cstring>

// The order must match LogCategoryIndex, since both are used by position: entry 10, "AStar", is
// LOGCAT_AStar. A new category needs its name at the same place in both.
const char* const g_LogCategoryNames[LOGCAT_COUNT] = {
    "Personality",     "Bounty",
    "Transcon",        "TransconDetail",
    "TrackDibStruct",  "TunnelDibStruct",
    "Loans",           "TickLatency",
    "CreditModifiers", "FillBonus",
    "AStar",           "AStarDetail",
    "InfluenceCards",  "InfluenceUI",
    "ShortlineAI",     "AI",
    "AIPacket",        "AIDetail",
    "AIBankrupt",      "AIInfluence",
    "AIDiplomacy",     "AIProjectMoveList",
    "TransconState",   "Auction",
    "TrackClearance",  "CheatCode",
    "OptionsScreen",   "Expense",
    "Income",          "Scenario",
    "StartSite",       "DebugTooltip",
    "Scandal",         "CCargoStats",
    "Network",         "CityAccessRights",
    "Sound",           "Random",
    "ShortlineOffer",  "Clock",
    "FinancialUI",     "Playback",
};

Logger* theLogger = nullptr;
Logger* theCrashLogger = nullptr;
Logger* theTraceLogger = nullptr;
Logger* theMemoryLogger = nullptr;
EventLogger* theEventLogger = nullptr;

// Only the first letter counts; null and empty text give LOG_INFO.
int LogLevelFromText(const char* text)
{
    if (text && (text[0] == 'E' || text[0] == 'e')) return LOG_ERROR;
    if (text && (text[0] == 'W' || text[0] == 'w')) return LOG_WARNING;
    return LOG_INFO;
}

// The preset of isEnabled belongs to the calling thread, so two threads' pairs never mix.
namespace
{
struct CategoryPreset
{
    // A null logger matches no real one, so logCategory writes nothing on a thread that has not
    // yet passed isEnabled.
    const Logger* logger = nullptr;
    int category = -1;
    int level = 0;
};
thread_local CategoryPreset t_preset;
} // namespace

Logger::Logger() = default;

Logger::~Logger()
{
    for (int i = 0; i < m_categoryCount; ++i)
        delete m_categories[i];
    delete[] m_categories;
}

void Logger::setCategoryCount(int count)
{
    // Later calls are ignored, which keeps indices already in use valid. The table starts with
    // null slots, and a null slot reads as an undefined category.
    if (m_categories || count <= 0) return;
    m_categories = new LogCategory*[count]();
    m_categoryCount = count;
}

void Logger::defineCategory(int index, const char* name, int level)
{
    if (index < 0 || index >= m_categoryCount) return;
    // Redefining a category frees the old one, so pointers from an earlier getCategory must not be
    // kept across this call.
    delete m_categories[index];
    m_categories[index] = new LogCategory(name, level);
}

const LogCategory* Logger::getCategory(int index) const
{
    if (index < 0 || index >= m_categoryCount) return nullptr;
    return m_categories[index];
}

void Logger::log(int level, const char* format, ...)
{
    if (level == LOG_NONE || !format) return;
    // FileLogger::write enters the same lock again on this thread, so m_lock has to allow nested
    // entry.
    platform::CriticalSectionLock hold(m_lock);
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    write(level, buffer);
}

bool Logger::isEnabled(int category, int level)
{
    const LogCategory* cat = getCategory(category);
    // Higher levels admit more: a category at 2 lets errors (1) and warnings (2) through and
    // refuses information (3).
    if (!cat || cat->getLevel() < level) return false;
    // Set only on success. After a refusal the thread's earlier preset remains, so logCategory
    // without a category may be called only when this returned true.
    t_preset.logger = this;
    t_preset.category = category;
    t_preset.level = level;
    return true;
}

void Logger::logCategory(const char* format, ...)
{
    // A preset made through another logger does not count here. The preset is not used up, so
    // several lines may follow one isEnabled.
    if (t_preset.logger != this) return;
    va_list args;
    va_start(args, format);
    logCategoryV(t_preset.category, t_preset.level, format, args);
    va_end(args);
}

void Logger::logCategory(int category, int level, const char* format, ...)
{
    const LogCategory* cat = getCategory(category);
    if (!cat || cat->getLevel() < level) return;
    va_list args;
    va_start(args, format);
    logCategoryV(category, level, format, args);
    va_end(args);
}

void Logger::logCategoryV(int category, int level, const char* format, va_list args)
{
    const LogCategory* cat = getCategory(category);
    if (level == LOG_NONE || !cat || !format) return;
    platform::CriticalSectionLock hold(m_lock);
    // The category name becomes part of the format string, so it must not contain a percent sign.
    std::string combined = std::string(cat->getName()) + ": " + format;
    // This measures the format before its arguments are filled in; a long result is cut by
    // vsnprintf instead. A format that is too long is written raw, without its arguments.
    if (combined.size() < (size_t)kLogBufferSize)
    {
        char buffer[kLogBufferSize];
        std::vsnprintf(buffer, sizeof(buffer), combined.c_str(), args);
        write(level, buffer);
    }
    else
    {
        write(level, "<Logger unable to format string, overflows buffer, logging raw format string>");
        write(level, combined.c_str());
    }
}

void Logger::write(int level, const char* text)
{
    // LOG_NONE and unknown levels print nothing.
    switch (level)
    {
    case LOG_ERROR:
        std::printf("E: %s\n", text);
        break;
    case LOG_WARNING:
        std::printf("W: %s\n", text);
        break;
    case LOG_INFO:
        std::printf("I: %s\n", text);
        break;
    default:
        break;
    }
}

FileLogger::FileLogger(const char* fileName, const char* header) : m_header(header ? header : "")
{
    std::snprintf(m_fileName, sizeof(m_fileName), "%s", fileName ? fileName : "");
}

FileLogger::~FileLogger()
{
    if (m_file) std::fclose(m_file);
}

bool FileLogger::openOnce()
{
    // True only on the call that opens the file, which tells FileLogger::write to put the header
    // first. False covers both an open file and a failed open, so callers test m_file before
    // writing.
    if (!m_openTried)
    {
        m_openTried = true;
        m_file = std::fopen(platform::resolvePath(m_fileName).c_str(), "a");
        if (m_file) return true; // just opened
    }
    return false;
}

void FileLogger::write(int level, const char* text)
{
    platform::CriticalSectionLock hold(m_lock);
    if (openOnce())
    {
        // The file is opened for appending, so a file kept from an earlier run gets another header
        // in its middle.
        std::fputs(m_header.c_str(), m_file);
        std::fputs("\n", m_file);
    }

    std::string line;
    char prefix[64];
    // Only the thread in slot 1 stamps its lines with the tick count; lines from other threads
    // carry just the level.
    if (platform::isCurrentThreadSlot(1))
    {
        int t = GetTimeSource().GetTicksExecuted();
        switch (level)
        {
        case LOG_ERROR:
            std::snprintf(prefix, sizeof(prefix), "ERROR  %7d: ", t);
            break;
        case LOG_WARNING:
            std::snprintf(prefix, sizeof(prefix), "WARNING  %7d: ", t);
            break;
        case LOG_INFO:
            std::snprintf(prefix, sizeof(prefix), "%7d: ", t);
            break;
        default:
            prefix[0] = 0;
            break;
        }
    }
    else
    {
        switch (level)
        {
        case LOG_ERROR:
            std::snprintf(prefix, sizeof(prefix), "ERROR: ");
            break;
        case LOG_WARNING:
            std::snprintf(prefix, sizeof(prefix), "WARNING: ");
            break;
        case LOG_INFO:
            prefix[0] = 0;
            break;
        default:
            prefix[0] = 0;
            break;
        }
    }
    // Other levels leave the line empty, so no text reaches the file or the debugger.
    if (level >= LOG_ERROR && level <= LOG_INFO) line = std::string(prefix) + text + "\n";

    if (m_file)
    {
        std::fputs(line.c_str(), m_file);
        // Flushed after every line, so the lines already written survive if the process dies.
        std::fflush(m_file);
    }
    // The debugger gets the line even when the file could not be opened.
    platform::debugOutput(line.c_str());
}

void FileLogger::flush()
{
    platform::CriticalSectionLock hold(m_lock);
    if (m_file) std::fflush(m_file);
}

// The string table's month names unless a test installs its own; null returns to them.
static std::atomic<EventLogger::MonthNameFn> s_monthName{GetMonthName};

void EventLogger::SetMonthNameSource(MonthNameFn fn)
{
    s_monthName.store(fn ? fn : GetMonthName);
}

EventLogger::EventLogger(const char* fileName) : FileLogger(fileName, "") {}

void EventLogger::write(int, const char* text)
{
    platform::CriticalSectionLock hold(m_lock);
    // The result is not needed, because event files have no header; m_file shows whether the file
    // is open.
    openOnce();
    if (!m_file) return;
    uint32_t t = GetTimeSource().GetGameTime();
    // A game year is 1440 time units from 1800 on, and a month is 120, counted from 0. Time 3000
    // gives year 1802 and, from the remaining 120, month 1.
    int year = 1800 + (int)(t / 1440);
    int month = (int)((t % 1440) / 120);
    const char* name = s_monthName.load()(month);
    std::fprintf(m_file, "%d %10s %s\n", year, name ? name : "", text);
    std::fflush(m_file);
}

void LogLine(int level, const char* format, ...)
{
    Logger* out = theLogger;
    if (!out || level == LOG_NONE || !format) return;
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The finished text is passed as an argument, so percent signs in it are not read as a format
    // a second time.
    out->log(level, "%s", buffer);
}

void HexDump(const void* bytes, int length)
{
    Logger* out = theCrashLogger;
    if (!out || length <= 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Rounded up to whole rows: 20 bytes make 3 rows, and the last 4 places show as 00 and a dot.
    // The first column is the row number, not the byte offset, so row 2 starts at byte 16.
    int lines = (length + 7) / 8;
    for (int i = 0; i < lines; ++i)
    {
        uint8_t b[8];
        char c[8];
        for (int k = 0; k < 8; ++k)
        {
            int at = 8 * i + k;
            b[k] = at < length ? p[at] : 0;
            // Bytes outside printable ASCII become dots, so control characters cannot break up the
            // row.
            c[k] = (b[k] >= 0x20 && b[k] < 0x7F) ? (char)b[k] : '.';
        }
        out->log(LOG_INFO, "%8d  %02X%02X %02X%02X %02X%02X %02X%02X  %c%c%c%c%c%c%c%c", i, b[0], b[1], b[2],
                 b[3], b[4], b[5], b[6], b[7], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
}
