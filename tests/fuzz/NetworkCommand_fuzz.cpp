// Fuzz target: arbitrary bytes as a command to the network thread. The first byte picks the
// command (6000 + byte % 11, one past the last id included), the rest is its payload, typed or not
// as its first byte says. Each input meets a fresh interface on the in-process simulator, already
// connected, so no command reaches a real network. Nothing may crash or overrun. Seed texts of
// the corpus (annotated hex) are decoded first.
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "net/NetworkIFace.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    if (bytes.empty()) return 0;
    NetworkIFace& network = *NetworkIFace::Instance();
    NetworkSettings settings;
    settings.simulator = true;
    settings.port = 45000;
    settings.leaveFlushMs = 50;
    settings.joinTimeoutMs = 50;
    network.Configure(settings);
    Packet connect(16);
    connect.putWord(NET_CONNECT_SIMULATOR);
    connect.putString("");
    network.handleCommand(NETWORK_CMD_CONNECT, connect, 0);

    const int id = NETWORK_CMD_CONNECT + bytes[0] % 11;
    Packet payload(bytes.data() + 1, (int)bytes.size() - 1);
    network.handleCommand(id, payload, bytes.size() > 1 ? bytes[1] : 0);
    network.Pump();
    // A disconnect leaves state 0, where a CONNECT would make a real session: the next input
    // starts from a new interface.
    NetworkIFace::DestroyInstance();
    DrainAppQueues();
    return 0;
}
