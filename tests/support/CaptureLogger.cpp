/*
 * Keeps log lines in memory behind a mutex, so threads may write while a test reads. The searches
 * work on the copy from lines() and take no lock themselves, since the mutex is not recursive. The
 * scoped class points the four global loggers at one capture and later puts them back.
 */
#include "tests/support/CaptureLogger.h"

void CaptureLogger::write(int level, const char* text)
{
    std::lock_guard<std::mutex> hold(m_linesLock);
    // A null text is kept as an empty line.
    m_lines.push_back({level, text ? text : ""});
}

std::vector<CapturedLine> CaptureLogger::lines() const
{
    std::lock_guard<std::mutex> hold(m_linesLock);
    return m_lines;
}

std::vector<std::string> CaptureLogger::texts() const
{
    std::vector<std::string> out;
    for (const CapturedLine& l : lines())
        out.push_back(l.text);
    return out;
}

int CaptureLogger::count(const std::string& fragment) const
{
    int n = 0;
    for (const CapturedLine& l : lines())
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

void CaptureLogger::clear()
{
    std::lock_guard<std::mutex> hold(m_linesLock);
    m_lines.clear();
}

ScopedCaptureLogger::ScopedCaptureLogger()
{
    m_saved[0] = theLogger;
    m_saved[1] = theCrashLogger;
    m_saved[2] = theTraceLogger;
    m_saved[3] = theMemoryLogger;
    theLogger = theCrashLogger = theTraceLogger = theMemoryLogger = &m_logger;
}

ScopedCaptureLogger::~ScopedCaptureLogger()
{
    theLogger = m_saved[0];
    theCrashLogger = m_saved[1];
    theTraceLogger = m_saved[2];
    theMemoryLogger = m_saved[3];
}
