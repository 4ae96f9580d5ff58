// The ticker list shared between threads: the engine adds news while the interface adds chat
// lines, switches filters and reads each announced message back by its index, as the panel does.
#include "engine/TickerList.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/Options.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/PacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Companies P0 to P7 of the game's player array.
void AddEightPlayers()
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    for (int id = 0; id < 8; ++id)
        players.AddNewPlayer()->SetName(("P" + std::to_string(id)).c_str());
}

TEST(TickerListThreads, EngineAndInterfaceAddWhileTheInterfaceReads)
{
    constexpr int kPerThread = 300;
    CPacketQueue ai, ui;
    CUpdateBroadcaster updates(ai, ui);
    updates.SetOpponentsStandIn(true); // the interface's side drains the opponents' copies too
    GetTickerList().Clear();
    GetTickerList().SetUpdateBroadcaster(&updates);
    AddEightPlayers();
    GetGame().m_iEngineState = ENGINE_RUNNING;

    std::atomic<int> addersLeft{2};
    std::thread engine(
        [&]
        {
            for (int i = 0; i < kPerThread; ++i)
            {
                // Every other message may be filtered out while the interface toggles its filter.
                int32_t category = i % 2 ? TickerCategory::Flavor : TickerCategory::Unfilterable;
                GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage("news", 0, i), category);
            }
            --addersLeft;
        });
    std::thread chat(
        [&]
        {
            const int32_t to[2] = {1, 2};
            for (int i = 0; i < kPerThread; ++i)
                GetTickerList().AddMessage(CTickerMessage::CreateChatMessage(0, to, 2, "hi"),
                                           TickerCategory::Unfilterable);
            --addersLeft;
        });
    std::thread filters(
        [&]
        {
            for (int i = 0; addersLeft > 0; ++i)
            {
                platform::CriticalSectionLock hold(GetOptionSetsLock());
                GetUserOptions().m_abTickerFilters[TickerCategory::Flavor] = i % 2 != 0;
            }
        });

    std::set<int32_t> announced;
    int unfilterableSeen = 0;
    std::string line;
    for (;;)
    {
        // Once both adders are done, every update they posted is already queued.
        bool addersDone = addersLeft == 0;
        CPacket* update = ui.Pop();
        if (!update)
        {
            if (addersDone) break;
            std::this_thread::yield();
            continue;
        }
        const uint8_t* b = update->GetPayload();
        int32_t index = (int32_t)(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24);
        EXPECT_TRUE(announced.insert(index).second) << index;
        CTickerMessage* message = GetTickerList().GetMessage(index);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetListIndex(), index);
        if (message->GetFilterCategory() == TickerCategory::Unfilterable) ++unfilterableSeen;
        message->FormatText(line);
        EXPECT_FALSE(line.empty());
        delete update;
        delete ai.Pop();
    }
    engine.join();
    chat.join();
    filters.join();

    ASSERT_EQ(GetTickerList().GetCount(), 2 * kPerThread);
    for (int i = 0; i < 2 * kPerThread; ++i)
        EXPECT_EQ(GetTickerList().GetMessage(i)->GetListIndex(), i);
    EXPECT_EQ(unfilterableSeen, kPerThread + kPerThread / 2); // every unfilterable one arrived
    EXPECT_EQ(ai.Pop(), nullptr);

    GetUserOptions().m_abTickerFilters[TickerCategory::Flavor] = false;
    GetGame().m_iEngineState = ENGINE_NO_SESSION;
    GetGame().GetPlayerArray().RemoveAll();
    GetTickerList().SetUpdateBroadcaster(nullptr);
    GetTickerList().Clear();
}

} // namespace
