// Fuzz target: arbitrary bytes as a client's state report arriving at the host. The first byte
// picks the header's company, the rest is the payload; the message goes through the host's binding
// of requests from other machines and, when it passes, the state check's handler compares it with
// the host's own snapshot of a small game of three companies holding cards. Nothing may crash or
// overrun; a report of the wrong size is refused; the host's own snapshot compared with itself
// finds no difference. Seed texts of the corpus (annotated hex) are decoded first.
#include "app/shell/VaspApp.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameRequestCommands.h"
#include "engine/HostBinding.h"
#include "engine/TickerList.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "net/NetworkIFace.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

constexpr int32_t kClientNet = 7;

void drain(CPacketQueue& q)
{
    while (CPacket* p = q.Pop())
        delete p;
}

// The game the reports are compared with, made once.
void makeGame()
{
    static bool made = false;
    if (made) return;
    made = true;
    CGame& game = GetGame();
    game.GetPlayerArray().Initialize(kPlayerSlotCount, 16, 16);
    static std::vector<std::unique_ptr<InfluenceCard>> cards;
    const char* names[] = {"Host", "Client", "Other"};
    for (int i = 0; i < 3; ++i)
    {
        CPlayer* p = game.GetPlayerArray().AddNewPlayer();
        p->SetName(names[i]);
        p->SetCash(1000000 * (i + 1));
        p->SetNetworkId(i == 1 ? kClientNet : 100 + i);
        for (int c = 0; c <= i; ++c)
        {
            cards.push_back(std::make_unique<InfluenceCard>((uint16_t)(10 * i + c), "Card", "Text", 2, 0, 1));
            p->GetCardHand().add(cards.back().get());
        }
    }
    game.m_iSessionKind = SESSION_HOST;
    game.m_iEngineState = ENGINE_RUNNING;
    game.m_iLocalPlayer = 0;
    game.m_iHostPlayer = 0;
    NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
    game.m_hostSnapshot.assign(kGameStateSnapshotSize, 0);
    game.CopyGameState(game.m_hostSnapshot.data());
}

CPacket* report(int player, const uint8_t* payload, size_t length)
{
    const size_t size = kPacketHeaderSize + length;
    auto* block = new uint8_t[size];
    InitPacketHeader(block, (int)size, kRequestGameStateReport, player, 0);
    if (length) std::memcpy(block + kPacketHeaderSize, payload, length);
    auto* message = new CPacket(block);
    message->SetSender(kClientNet);
    return message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = theCrashLogger = &logger;
    makeGame();
    CGame& game = GetGame();
    game.m_bPlayerPause = false;

    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    if (bytes.empty() || bytes.size() > 0xFFFF - kPacketHeaderSize) return 0;
    const int player = (int8_t)bytes[0];
    CPacket* message = report(player, bytes.data() + 1, bytes.size() - 1);
    const bool rightSize = bytes.size() - 1 == (size_t)kGameStateSnapshotSize;
    const bool passed = Engine_BindRequest(message);
    if (passed && (!rightSize || (player >= 0 && player != 1))) std::abort();
    if (passed)
    {
        if (message->GetPlayer() != 1) std::abort();
        Engine_DoCmd_GameStateCheck(message);
    }

    // The host's own state never differs from itself.
    if (game.CompareGameState(game.m_hostSnapshot.data(), 1)) std::abort();
    std::vector<uint8_t> now(kGameStateSnapshotSize);
    game.CopyGameState(now.data());
    if (now != game.m_hostSnapshot) std::abort();

    drain(GetApp().GetRequestQueue());
    drain(GetApp().GetUIUpdateQueue());
    drain(GetApp().GetAIQueue());
    GetTickerList().Clear();
    return 0;
}
