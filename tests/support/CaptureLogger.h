// A logger that keeps its lines, so tests can assert the log lines that matter, and a fixture
// helper that installs it as the process loggers for one test.
#pragma once

#include "lib/Logger.h"

#include <mutex>
#include <string>
#include <vector>

struct CapturedLine
{
    int level;
    std::string text;
};

class CaptureLogger : public Logger
{
public:
    void write(int level, const char* text) override;

    std::vector<CapturedLine> lines() const;
    std::vector<std::string> texts() const;
    // Lines that contain the fragment.
    int count(const std::string& fragment) const;
    bool contains(const std::string& fragment) const { return count(fragment) > 0; }
    void clear();

private:
    mutable std::mutex m_linesLock;
    std::vector<CapturedLine> m_lines;
};

// Installs a CaptureLogger as main, crash, trace and memory logger; restores the old ones.
class ScopedCaptureLogger
{
public:
    ScopedCaptureLogger();
    ~ScopedCaptureLogger();
    CaptureLogger& operator*() { return m_logger; }
    CaptureLogger* operator->() { return &m_logger; }

private:
    CaptureLogger m_logger;
    Logger* m_saved[4];
};
