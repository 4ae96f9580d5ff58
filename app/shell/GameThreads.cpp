#include "app/shell/GameThreads.h"

#include "app/shell/VaspApp.h"
#include "engine/EngineThread.h"

void InstallGameThreads(H_CVaspApp& app)
{
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, EngineThreadProc);
}
