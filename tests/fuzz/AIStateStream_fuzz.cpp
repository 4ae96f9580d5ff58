// Fuzz target: arbitrary bytes as the AI state stream that an UPDATE_AI_LOADDATA brings back, read
// by the AI thread's reader for a game of three companies (computer-run at ids 0 and 2, human at
// 1). Nothing may crash, overrun or leak; both AIs are made whatever the bytes; and the stream is
// taken whole or not at all: a dropped stream leaves both AIs as Init made them, and a taken one
// leaves records that, written out and read again, are taken and come back the same. Seed texts of
// the corpus (annotated hex) are decoded first.
#include "ai/AIPlayer.h"
#include "ai/AIThread.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/fuzz/FuzzPackets.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

void setUpGame()
{
    static DiscardLogger logger;
    theLogger = &logger;
    theCrashLogger = &logger;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1;
    CGame& game = GetGame();
    game.GetAIRandom().setOwnerThread(-1);
    game.m_iStartTime = 0;
    game.m_iEndTime = 20 * 1440;
    game.m_iGameTime = 600;
    addCompanies(3);
    const uint8_t kinds[] = {PLAYER_KIND_COMPUTER, PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER};
    for (int id = 0; id < 3; ++id)
    {
        CPlayer* company = game.GetPlayerArray().GetPlayer(id);
        if (!company) std::abort();
        company->SetType(kinds[id]);
    }
}

Bytes stateOf(CAIPlayer* ai)
{
    if (!ai) std::abort();
    return savedStateOf(*ai);
}

struct Read
{
    std::vector<Bytes> states; // the two AIs' records, as SaveState writes them
    bool dropped = false;
    Bytes rewritten; // the stream the AIs write back
};

// The AIs after reading the bytes, from the same draws every time.
Read readStream(const Bytes& bytes)
{
    GetGame().GetAIRandom().Seed(11);
    Packet stream(bytes.data(), (int)bytes.size());
    Read read;
    read.dropped = !CreatePlayerAIsFromStream(stream);
    read.states = {stateOf(gAIPlayers.Get().m_apPlayers[0]), stateOf(gAIPlayers.Get().m_apPlayers[2])};
    if (gAIPlayers.Get().m_apPlayers[1]) std::abort();
    Packet out;
    WriteAIStateStream(out);
    read.rewritten = bytesOf(out);
    DeleteAllPlayerAIs();
    return read;
}

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUpGame(), true);
    (void)ready;
    const Bytes bytes = tilegrid_test::decodeSeed(data, size);
    static const Read initial = readStream(Bytes());
    const Read read = readStream(bytes);
    if (read.dropped)
    {
        if (read.states != initial.states) std::abort();
    }
    else
    {
        const Read again = readStream(read.rewritten);
        if (again.dropped || again.states != read.states) std::abort();
    }
    drain(GetApp().GetRequestQueue());
    return 0;
}
