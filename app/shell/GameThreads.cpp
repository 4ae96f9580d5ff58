#include "app/shell/GameThreads.h"

#include "ai/AIThread.h"
#include "app/shell/VaspApp.h"
#include "engine/EngineThread.h"

void InstallGameThreads(H_CVaspApp& app)
{
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, EngineThreadProc, &app);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, AIThreadProc, &app);
    // The network thread (APP_THREAD_NETWORK) is set here once its procedure exists; a slot
    // without one starts no thread.
}
