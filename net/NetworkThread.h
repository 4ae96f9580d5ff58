// The network thread's procedure: it makes sure the machine's interface exists, then pumps it
// with the settings' period until the application's quit flag. The application object destroys
// the interface once all its workers have stopped.
#pragma once

unsigned int NetworkThreadProc(void* param);
