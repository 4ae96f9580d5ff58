#include "net/NetworkThread.h"

#include "app/shell/VaspApp.h"
#include "lib/SEHException.h"
#include "lib/StageGuard.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"

unsigned int NetworkThreadProc(void* param)
{
    H_CVaspApp& app = param ? *static_cast<H_CVaspApp*>(param) : GetApp();
    app.SetThreadRunning(H_CVaspApp::APP_THREAD_NETWORK);
    NetworkIFace* network = NetworkIFace::Instance();
    TranslateSEH();
    RunGuardedStage("network thread",
                    [&]
                    {
                        while (!app.GetQuitFlag())
                        {
                            network->Pump();
                            platform::sleepMs(network->GetSettings().pumpPeriodMs);
                        }
                    });
    app.SetThreadStopped(H_CVaspApp::APP_THREAD_NETWORK);
    NetworkIFace::DestroyInstance();
    return 0;
}
