// The log lines of the stage catch, kept out of the template.
#include "lib/StageGuard.h"

#include "lib/Logger.h"
#include "platform/MessageBox.h"

static const char* nameOr(const char* stageName)
{
    return stageName ? stageName : "";
}

void ReportStageCException(unsigned int code, const char* stageName)
{
    if (theCrashLogger)
        theCrashLogger->log(LOG_ERROR, "Caught C Exception (%X) in %s", code, nameOr(stageName));
}

void ReportStageFrameworkException(const std::exception& e, const char* stageName)
{
    const char* what = e.what() ? e.what() : "";
    if (theCrashLogger)
        theCrashLogger->log(LOG_ERROR, "Caught MFC exception \"%.1023s\" in %s", what, nameOr(stageName));
    // The exception reports itself to the user, as the framework's own would.
    platform::showMessageBox(nullptr, what, platform::kMessageBoxError);
}

void ReportStageException(const char* stageName)
{
    if (theCrashLogger) theCrashLogger->log(LOG_ERROR, "Caught Exception in %s", nameOr(stageName));
}
