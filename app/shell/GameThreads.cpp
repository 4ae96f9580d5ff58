/*
 * Registers the engine, AI and network procedures, each with the application as its parameter;
 * StartThreads skips slots without a procedure.
 */
#include "app/shell/GameThreads.h"

#include "ai/AIThread.h"
#include "app/shell/VaspApp.h"
#include "engine/EngineThread.h"
#include "net/NetworkThread.h"

void InstallGameThreads(H_CVaspApp& app)
{
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, EngineThreadProc, &app);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, AIThreadProc, &app);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, NetworkThreadProc, &app);
}
