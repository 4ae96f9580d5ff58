// The procedures of the application's worker threads, handed to the application object before
// it starts them: the engine now; the network and the computer opponents join as they exist.
#pragma once

class H_CVaspApp;

void InstallGameThreads(H_CVaspApp& app);
