#include "app/shell/GameThreads.h"

#include "app/shell/VaspApp.h"
#include "engine/EngineThread.h"

void InstallGameThreads(H_CVaspApp& app)
{
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, EngineThreadProc, &app);
    // The network thread (APP_THREAD_NETWORK) and the computer opponents' thread (APP_THREAD_AI)
    // are set here once their procedures exist; a slot without one starts no thread.
}
