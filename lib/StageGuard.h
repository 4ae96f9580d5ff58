// The catch that every thread stage wraps its work in. A failure is logged on the crash logger
// with the stage's name and thrown on, so that each enclosing stage adds its own line and a fatal
// failure leaves a trail of stage names. Four kinds are told apart: an unsigned error number, a
// framework exception (std::exception, also shown to the user), a hardware fault (SEH_Exception,
// reported with its registers) and anything else.
#pragma once

#include "lib/SEHException.h"
#include "platform/FaultSignals.h"

#include <exception>
#include <utility>

void ReportStageCException(unsigned int code, const char* stageName);
void ReportStageFrameworkException(const std::exception& e, const char* stageName);
void ReportStageException(const char* stageName);

// Runs the body as the named stage and returns what it returns. The name must outlive the call
// (a string literal, as a rule): a stack-overflow report reads it from the signal handler.
template <class F> decltype(auto) RunGuardedStage(const char* stageName, F&& body)
{
    UpdateFaultReportFile();
    platform::StageNameScope stage(stageName);
    try
    {
        return std::forward<F>(body)();
    }
    catch (unsigned int code)
    {
        ReportStageCException(code, stageName);
        throw;
    }
    catch (const SEH_Exception& e)
    {
        e.LogReport(stageName);
        throw;
    }
    catch (const std::exception& e)
    {
        ReportStageFrameworkException(e, stageName);
        throw;
    }
    catch (...)
    {
        ReportStageException(stageName);
        throw;
    }
}
