// Each queued event hands itself to the scene; a failure names the event's class before it goes on.
#include "Source/RunTime/runtime/InputEvents.h"

#include "Source/RunTime/runtime/Scene.h"
#include "lib/MessageIds.h"
#include "lib/StageGuard.h"

#include <cstdio>

int H_CKeyStruct::Pulse(H_CRTScene* scene)
{
    if (!scene) return 0;
    RunGuardedStage("H_CKeyStruct::Pulse ", [&] { scene->Char(m_key); });
    return 1;
}

int H_CLBDownStruct::Pulse(H_CRTScene* scene)
{
    if (!scene) return 0;
    RunGuardedStage("H_CLBDownStruct::Pulse ", [&] { scene->LButtonDown(m_uFlags, m_iX, m_iY); });
    return 1;
}

int H_CLBUpStruct::Pulse(H_CRTScene* scene)
{
    if (!scene) return 0;
    RunGuardedStage("H_CLBUpStruct::Pulse ", [&] { scene->LButtonUp(m_uFlags, m_iX, m_iY); });
    return 1;
}

int H_CDblClkStruct::Pulse(H_CRTScene* scene)
{
    if (!scene) return 0;
    RunGuardedStage("H_CDblClkStruct::Pulse ", [&] { scene->LButtonDblClk(m_uFlags, m_iX, m_iY); });
    return 1;
}

int H_CMouseWheelStruct::Pulse(H_CRTScene* scene)
{
    if (!scene) return 0;
    RunGuardedStage("H_CMouseWheelStruct::Pulse ",
                    [&] { scene->MouseWheel(m_uFlags, m_sDelta, m_iX, m_iY); });
    return 1;
}

int H_CCommandStruct::Pulse(H_CRTScene* scene)
{
    if (!scene) return 0;
    // The stage's name lives in this frame for as long as the stage runs.
    char stage[160];
    std::snprintf(stage, sizeof(stage), "H_CCommandStruct::Pulse - Command %s, Param %d",
                  GetPacketTypeName(static_cast<int>(m_uCommand)), static_cast<int>(m_iParameter));
    RunGuardedStage(stage, [&] { scene->Command(m_uCommand, m_iParameter); });
    return 1;
}
