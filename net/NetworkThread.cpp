#include "net/NetworkThread.h"

#include "app/shell/VaspApp.h"
#include "lib/SEHException.h"
#include "lib/StageGuard.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"
#include "platform/SimSession.h"

#include <algorithm>

unsigned int NetworkThreadProc(void* param)
{
    H_CVaspApp& app = param ? *static_cast<H_CVaspApp*>(param) : GetApp();
    app.SetThreadRunning(H_CVaspApp::APP_THREAD_NETWORK);
    NetworkIFace* network = NetworkIFace::Instance();
    TranslateSEH();
    RunGuardedStage("network thread",
                    [&]
                    {
                        uint64_t last = platform::monotonicMs64();
                        while (!app.GetQuitFlag())
                        {
                            network->Pump();
                            platform::sleepMs(network->GetSettings().pumpPeriodMs);
                            // The simulator's clock follows this thread's, the only one to use it
                            // in the program.
                            const uint64_t now = platform::monotonicMs64();
                            if (network->UsesSimulator())
                                NetworkIFace::GetSimulatorHub()->Advance(
                                    (uint32_t)std::min<uint64_t>(now - last, 1000));
                            last = now;
                        }
                    });
    app.SetThreadStopped(H_CVaspApp::APP_THREAD_NETWORK);
    // The interface outlives this thread: the application object destroys it once every worker
    // that reads it has stopped.
    return 0;
}
