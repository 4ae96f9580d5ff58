// Fuzz target: arbitrary bytes as a message from another machine. The first byte picks the
// receiver (bit 7: the client, else the host), the running game (bit 6) and the sender's session
// id (bits 0 to 2); the rest is the message as it arrived. Two machines of this process meet once
// on the in-process simulator: machine 0 hosts, machine 1 has joined, and the host's game knows
// three client companies, so chat lines and pings meet real routing. Both are pumped after each
// input. Nothing may crash or overrun; whatever reaches a queue is thrown away.
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/Machine.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "net/NetworkIFace.h"
#include "platform/SimSession.h"
#include "tests/support/AppQueues.h"
#include "tests/support/ExtraMachine.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <vector>

namespace
{

constexpr int kHost = 0;
constexpr int kClient = 1;

void command(int machine, int id, Packet& packet)
{
    MachineScope scope(machine);
    NetworkIFace::Instance()->handleCommand(id, packet, 0);
}

void pumpBoth()
{
    for (int m : {kHost, kClient})
    {
        MachineScope scope(m);
        NetworkIFace::Instance()->Pump();
        DrainAppQueues();
    }
}

bool meet()
{
    static ExtraMachine client(kClient);
    for (int m : {kHost, kClient})
    {
        MachineScope scope(m);
        NetworkSettings settings;
        settings.simulator = true;
        settings.port = 45100;
        NetworkIFace::Instance()->Configure(settings);
        Packet connect(16);
        connect.putWord(NET_CONNECT_SIMULATOR);
        connect.putString("");
        NetworkIFace::Instance()->handleCommand(NETWORK_CMD_CONNECT, connect, 0);
    }
    Packet host(64);
    host.putString("Fuzz");
    host.putString("Host");
    host.putWord(8);
    command(kHost, NETWORK_CMD_HOSTSESSION, host);
    platform::SimHub& hub = *NetworkIFace::GetSimulatorHub();
    const platform::SessionGuid instance = []
    {
        MachineScope scope(kHost);
        return NetworkIFace::Instance()->GetSessionLayer()->GetDescription().instance;
    }();
    bool joined = false;
    for (int t = 0; t < 5000 && !joined; ++t)
    {
        hub.Advance(1);
        pumpBoth();
        MachineScope scope(kClient);
        NetworkIFace& network = *NetworkIFace::Instance();
        if (network.GetState() == NETWORK_CONNECTED && network.GetSessions().getCount() > 0)
        {
            Packet join(64);
            join.putData(instance.data(), (int)instance.size());
            join.putString("Client");
            network.handleCommand(NETWORK_CMD_JOINSESSION, join, 0);
        }
        joined = network.GetState() == NETWORK_IN_SESSION;
    }
    MachineScope scope(kHost);
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    for (int c = 0; c < 5; ++c)
        if (CPlayer* company = players.AddNewPlayer())
        {
            if (c >= 1 && c <= 3) company->SetNetworkId(c + 1);
            if (c == 4) company->SetType(PLAYER_KIND_COMPUTER);
        }
    return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool met = meet();
    if (!met) __builtin_trap();
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    if (bytes.empty()) return 0;
    const uint8_t how = bytes[0];
    {
        MachineScope scope((how & 0x80) ? kClient : kHost);
        NetworkIFace& network = *NetworkIFace::Instance();
        network.SetState((how & 0x40) ? NETWORK_GAME_RUNNING : NETWORK_IN_SESSION);
        network.HandleAppMessage(how & 7, bytes.data() + 1, (int)bytes.size() - 1);
    }
    NetworkIFace::GetSimulatorHub()->Advance(1);
    pumpBoth();
    return 0;
}
