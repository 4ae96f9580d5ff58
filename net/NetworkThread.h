// The network thread's procedure: it makes sure the machine's interface exists, then pumps it
// with the settings' period until the application's quit flag, and destroys it at the end.
#pragma once

unsigned int NetworkThreadProc(void* param);
