// The procedures of the application's worker threads, handed to the application object before
// it starts them: the engine, the network and the computer opponents.
// The start-up installs them; tests that drive the threads themselves may too.
#pragma once

class H_CVaspApp;

void InstallGameThreads(H_CVaspApp& app);
