// A logger for fuzz targets: every category logs, so the log paths run too, and no line is kept.
#pragma once

#include "lib/Logger.h"

class DiscardLogger : public Logger
{
public:
    DiscardLogger()
    {
        setCategoryCount(LOGCAT_COUNT);
        for (int i = 0; i < LOGCAT_COUNT; ++i)
            defineCategory(i, g_LogCategoryNames[i], LOG_INFO);
    }
    void write(int, const char*) override {}
};
