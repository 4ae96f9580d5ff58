// The session command handlers in the engine states where they run and where they are refused:
// each request is made by its real builder and handed to the handler the engine dispatches it to;
// what reaches the user interface, and what changed, is checked.
#include "engine/SessionCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/StartSite.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Pop hands over ownership, so each packet is deleted here. The loop ends when Pop returns null,
// which is how an empty queue answers.
void drain(CPacketQueue& q)
{
    while (CPacket* p = q.Pop())
        delete p;
}

// Fixture for handlers that run directly on the test's thread, with no engine loop behind them. A
// test starts with the human "Local" as player 0, the computer company "Rival" as player 1 and a
// single-player session; it then sets the engine state it needs, passes a request to execute and
// reads the queues. The game, the application and the network interface are shared by the whole
// process, so what one test leaves in them would reach the next.
class SessionCommands : public ::testing::Test
{
protected:
    // Tests also call this by hand, after TearDown, to get a fresh session in the middle of a
    // test.
    void SetUp() override
    {
        // execute looks handlers up by message id, so they must be installed before the first
        // lookup.
        Engine_InstallSessionHandlers();
        // Nothing empties the queues after this point of SetUp, so an update posted by the steps
        // below would show up among the answers a test compares.
        clearQueues();
        GetGame().Reset(false);
        GetGame().GetPlayerArray().Initialize(10, 16, 16);
        GetGame().m_iSessionKind = SESSION_SINGLE;
        CPlayer* local = GetGame().AddPlayer("Local", "", "", PLAYER_KIND_HUMAN, 1);
        ASSERT_NE(local, nullptr);
        // The first player added has index 0. The requests in the tests count on this order: 0 is
        // the local player and 1 the rival.
        GetGame().SetLocalPlayer(0);
        CPlayer* computer = GetGame().AddPlayer("Rival", "", "", PLAYER_KIND_COMPUTER, -1);
        ASSERT_NE(computer, nullptr);
        // One city: the options' map counts as loaded.
        const int32_t tiles[2] = {-1, -1};
        GetGame().AddCity(tiles, 1);
        // And no start site, whatever map an earlier test played: no claim of one succeeds.
        GetStartSiteList().RemoveAll();
    }
    // Leaves no session, no network and no packets behind. The table test calls it before each
    // case, so it must also work on a session that a handler has already shut down.
    void TearDown() override
    {
        GetGame().Reset(false);
        GetGame().SetEngineState(ENGINE_NO_SESSION);
        NetworkIFace::Instance()->SetState(NETWORK_NONE);
        // Comes last so that packets posted by the reset or the state changes above are dropped as
        // well.
        clearQueues();
    }
    // A packet left in one of these queues would be taken for the answer to a later request,
    // because the tests pop whatever comes first.
    static void clearQueues()
    {
        drain(GetApp().GetRequestQueue());
        drain(GetApp().GetActionQueue());
        drain(GetApp().GetUIUpdateQueue());
        drain(GetApp().GetAIQueue());
        drain(NetworkIFace::Instance()->GetCommandQueue());
    }
    // The ids that reached the user interface, in order.
    static std::vector<int> updates()
    {
        std::vector<int> ids;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            ids.push_back(p->GetType());
            delete p;
        }
        // The computer opponents have a queue of their own. Its content is thrown away unchecked,
        // so the tests judge the user interface's side alone.
        drain(GetApp().GetAIQueue());
        return ids;
    }
    // Lists and consumes the requests a handler posted for later. They are not executed: after "ui
    // ready initialised" a COMMAND_SIM_LAUNCH is found here, but the simulation has not been
    // launched.
    static std::vector<int> requests()
    {
        std::vector<int> ids;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            ids.push_back(p->GetType());
            delete p;
        }
        return ids;
    }
    // Hands the one request the builder posted to the handler of its id.
    static void execute(const std::function<void(CActionQueue&)>& build)
    {
        // The request is built in a queue of its own, so that it can't mix with the requests the
        // handler posts to the application's queue, which requests() reads afterwards.
        CActionQueue made;
        build(made);
        CPacket* message = made.Pop();
        // A failed ASSERT leaves execute but not the test that called it; the caller goes on to
        // its own checks.
        ASSERT_NE(message, nullptr);
        EngineHandler handler = Engine_GetHandler(message->GetType());
        ASSERT_NE(handler, nullptr) << message->GetType();
        // The message goes to the handler as a bare pointer and is not touched here again.
        handler(message);
        // Shows that the builder posted exactly one request; a second one would otherwise go
        // unnoticed, since only the first is handled.
        EXPECT_EQ(made.Pop(), nullptr);
    }
};

// One row of the table below: a request, the state and session kind it arrives in, and what must
// follow. A refused request is a row with both lists empty and a check that nothing changed.
struct HandlerCase
{
    const char* name;
    int state;
    std::function<void(CActionQueue&)> build;
    // Compared as a whole with what updates() returns, so the order and the number of updates
    // count, not just their presence.
    std::vector<int> answers; // updates to the user interface
    std::vector<int> posted;  // requests posted by the handler
    // Runs after both lists have been compared. By then the interface, opponent and request queues
    // are empty, but the network's command queue is untouched, so a check can still read what was
    // sent.
    std::function<void()> check;
    // Last and with a default, so that a row names the kind only when it is not a single-player
    // session.
    int kind = SESSION_SINGLE;
};

TEST_F(SessionCommands, EachHandlerRunsInItsStatesAndIsRefusedInTheOthers)
{
    // Taken once and captured by the checks, although the game is reset before each case. The
    // table therefore relies on the game keeping the same array object through a reset.
    CPlayerArray& players = GetGame().GetPlayerArray();
    // The two players SetUp adds. An accepted addition is expected to leave 3, an accepted removal
    // 1.
    const int count = 2;
    // The returned check runs long after countIs has returned, so it holds n by value; the array
    // outlives it and is held by reference.
    auto countIs = [&players](int n) { return [&players, n] { EXPECT_EQ(players.GetCount(), n); }; };
    auto nothing = [] {};
    // Carries the rival's name and kind for the two client player rows. Their builders capture it
    // by reference, so it must live until the loop below has finished.
    PlayerData rivalData;
    rivalData.SetName("Rival");
    rivalData.kind = PLAYER_KIND_COMPUTER;

    const std::vector<HandlerCase> cases = {
        {"add computer",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.AddAIPlayer(-1); },
         {UPDATE_ADD_PLAYER, kUpdatePlayersChanged},
         {},
         countIs(count + 1)},
        {"add computer joining",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.AddAIPlayer(-1); },
         {},
         {},
         countIs(count)},
        {"add computer running",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.AddAIPlayer(-1); },
         {},
         {},
         countIs(count)},
        {"boot",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.BootPlayer(1); },
         {kUpdatePlayersChanged},
         {},
         countIs(count - 1)},
        {"boot running",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.BootPlayer(1); },
         {},
         {},
         countIs(count)},
        {"logo",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.SetPlayerLogo(0, 5); },
         {UPDATE_SET_PLAYER_LOGO},
         {},
         [&players] { EXPECT_EQ(players.GetPlayer(0)->GetLogo(), 5); }},
        {"logo running",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.SetPlayerLogo(0, 5); },
         {},
         {},
         [&players] { EXPECT_NE(players.GetPlayer(0)->GetLogo(), 5); }},
        {"colour",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.SetPlayerColor(0, 7); },
         {UPDATE_SET_PLAYER_COLOR},
         {},
         [&players] { EXPECT_EQ(players.GetPlayer(0)->GetColor(), 7); }},
        {"colour joining",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.SetPlayerColor(0, 7); },
         {},
         {},
         nothing},
        {"start site",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.SetPlayerStartSite(0, 0); },
         {UPDATE_SET_PLAYER_START_SITE},
         {},
         nothing},
        {"start site running",
         ENGINE_RUNNING,
         [](CActionQueue& q) { q.SetPlayerStartSite(0, 0); },
         {},
         {},
         nothing},
        {"personality",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.SetPlayerPersonality(1, -1); },
         {kUpdatePersonality},
         {},
         nothing},
        {"personality running",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.SetPlayerPersonality(1, -1); },
         {},
         {},
         nothing},
        {"ping",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.PlayerPingTime(0, 77); },
         {UPDATE_PLAYER_PING_TIME},
         {},
         [&players] { EXPECT_EQ(players.GetPlayer(0)->GetPingTime(), 77u); }},
        {"ping joining",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.PlayerPingTime(0, 77); },
         {},
         {},
         [&players] { EXPECT_EQ(players.GetPlayer(0)->GetPingTime(), 0u); }},
        {"closed count",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.PostValueRequest(kRequestSetClosedCount, 2, 0); },
         {},
         {},
         [] { EXPECT_EQ(GetGame().GetGameOptions().ClosedCount, 2); }},
        {"closed count running",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.PostValueRequest(kRequestSetClosedCount, 2, 0); },
         {},
         {},
         [] { EXPECT_EQ(GetGame().GetGameOptions().ClosedCount, 0); }},
        {"ui ready set-up",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.UIReady(); },
         {kUpdateReadyFlag},
         {},
         [&players] { EXPECT_TRUE(players.GetPlayer(0)->IsReady()); }},
        {"ui ready joining",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.UIReady(); },
         {},
         {},
         [&players] { EXPECT_FALSE(players.GetPlayer(0)->IsReady()); }},
        // The last player to become ready launches the simulation.
        {"ui ready initialised",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.UIReady(); },
         {},
         {COMMAND_SIM_LAUNCH},
         nothing},
        // A client waits for the host's launch.
        {"ui ready initialised, client",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.UIReady(); },
         {},
         {},
         nothing,
         SESSION_CLIENT},
        {"ready to start",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.ReadyToStart(true, 0, COMMAND_READY_TO_START); },
         {kUpdateReadyFlag},
         {},
         [&players] { EXPECT_TRUE(players.GetPlayer(0)->IsReady()); }},
        {"ready to start initialised",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.ReadyToStart(true, 0, COMMAND_READY_TO_START); },
         {},
         {},
         [&players] { EXPECT_TRUE(players.GetPlayer(0)->IsReady()); }},
        {"ready to start joining",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.ReadyToStart(true, 0, COMMAND_READY_TO_START); },
         {},
         {},
         [&players] { EXPECT_FALSE(players.GetPlayer(0)->IsReady()); }},
        {"options",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.SetOptions(GetGame().GetGameOptions()); },
         {kUpdatePlayersChanged, UPDATE_GAMEOPTIONS},
         {},
         [] { EXPECT_TRUE(GetGame().m_bOptionsApplied); }},
        {"options joining",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.SetOptions(GetGame().GetGameOptions()); },
         {},
         {},
         [] { EXPECT_TRUE(GetGame().m_bOptionsApplied); }},
        {"options running",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.SetOptions(GetGame().GetGameOptions()); },
         {},
         {},
         [] { EXPECT_FALSE(GetGame().m_bOptionsApplied); }},
        {"client player",
         ENGINE_SESSION_SET_UP,
         [&](CActionQueue& q) { q.AddClientPlayer(1, rivalData); },
         {UPDATE_ADD_PLAYER},
         {},
         nothing},
        {"client player joining",
         ENGINE_CLIENT_JOINING,
         [&](CActionQueue& q) { q.AddClientPlayer(1, rivalData); },
         {},
         {},
         nothing},
        {"create player, not the host",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.CreatePlayer("Joiner", "", 7); },
         {},
         {},
         countIs(count)},
        // The host adds the newcomer everywhere and sends it the options and the players.
        {"create player, the host",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.CreatePlayer("Joiner", "", 7); },
         {},
         {COMMAND_ADD_CLIENT_PLAYER},
         [&players]
         {
             // Two from SetUp and the newcomer. The check stops here on another count, because
             // player 2 is read next.
             ASSERT_EQ(players.GetCount(), 3);
             EXPECT_EQ(players.GetPlayer(2)->GetName(), "Joiner");
             EXPECT_EQ(players.GetPlayer(2)->GetNetworkId(), 7);
             // Two packets are expected, in this order: the options at i = 0 and the player list
             // at i = 1. The order matters to the receiver, since a joining client that gets a
             // player list before its options are applied shuts down.
             for (int i = 0; i < 2; ++i)
             {
                 std::unique_ptr<CPacket> sent(NetworkIFace::Instance()->GetCommandQueue().Pop());
                 ASSERT_NE(sent, nullptr);
                 EXPECT_EQ(sent->GetType(), NETWORK_CMD_SEND);
                 CPacketMessage& m = static_cast<CPacketMessage&>(*sent);
                 // The network id given in the CreatePlayer request, so the packets are meant for
                 // the newcomer and not for the other machines.
                 EXPECT_EQ(m.GetExtra(), 7u);
                 // getWord moves on through the packet, so these two checks must stay in this
                 // order: the first word is the kind of network message, the second the command it
                 // carries.
                 EXPECT_EQ(m.GetPacket().getWord(), NETMSG_ACTION);
                 EXPECT_EQ(m.GetPacket().getWord(), i == 0 ? COMMAND_SETOPTIONS : COMMAND_PLAYERLIST);
             }
         },
         SESSION_HOST},
        {"destroy in set-up",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_DESTROYPLAYER, 1); },
         {UPDATE_BOOT_PLAYER},
         {},
         countIs(count - 1)},
        // In the aftermath only the ticker hears of it.
        {"destroy in aftermath",
         ENGINE_AFTERMATH,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_DESTROYPLAYER, 1); },
         {UPDATE_TICKER_NEW},
         {},
         countIs(count)},
        {"sim ready",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.SimReady(); },
         {UPDATE_SIM_READY},
         {},
         nothing},
        {"launch",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.SimLaunch(); },
         {UPDATE_RESTORE_TRACKSEGMENTS, UPDATE_SIM_LAUNCHED},
         {},
         [] { EXPECT_EQ(GetGame().GetEngineState(), ENGINE_RUNNING); }},
        {"scenario start-up",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { q.PostSimpleRequest(kRequestScenarioStartup, 1); },
         {UPDATE_AI_READY},
         {},
         nothing},
        {"resumed initialise",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.TriggerSimInitialize(1); },
         {},
         {COMMAND_SIM_INITIALIZE},
         nothing},
        // A resumed game reaches the initialised state without a new game.
        {"initialise resumed",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q)
         { q.SimInitialize(1, GetGame().GetEngineRandom(), GetGame().GetCargoRandom(), nullptr, 0); },
         {UPDATE_SIMINIT_ACK, UPDATE_AI_INITIALIZE},
         {COMMAND_SIMREADY},
         []
         {
             EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SIM_INITIALISED);
             EXPECT_EQ(GetGame().m_iGameStage, 0);
         }},
        {"closed count, client",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.PostValueRequest(kRequestSetClosedCount, 2, 0); },
         {kUpdateClosedCount},
         {},
         [] { EXPECT_EQ(GetGame().GetGameOptions().ClosedCount, 0); },
         SESSION_CLIENT},
        {"boot, client",
         ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { q.BootPlayer(1); },
         {kUpdatePlayersChanged, UPDATE_BOOT_PLAYER},
         {},
         countIs(count - 1),
         SESSION_CLIENT},
        {"join failed",
         ENGINE_CLIENT_JOINING,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_JOIN_FAILED, 0); },
         {UPDATE_JOIN_FAILED},
         {},
         nothing,
         SESSION_CLIENT},
        // A starting track whose two ends are the same city (no route between them) builds and books nothing.
        {"starting track without a route",
         ENGINE_SIM_INITIALISED,
         [](CActionQueue& q)
         {
             StartingTrackRequest track;
             track.name = "Starting Track";
             q.BuildStartingTrack(track, 0);
         },
         {},
         {},
         [&players]
         {
             EXPECT_EQ(GetGame().GetTrackSegmentArray().GetCount(), 0);
             // The fixture gives the company no money, so a cost booked for the track would show
             // as a balance other than 0.
             EXPECT_EQ(players.GetPlayer(0)->GetCash(), 0);
         }},
        {"ai status",
         ENGINE_RUNNING,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_AI_STATUS, 1); },
         {UPDATE_AI_STATUS},
         {},
         nothing},
        {"ai status asked",
         ENGINE_RUNNING,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_AI_REQUEST_STATUS, 1); },
         {UPDATE_AI_REQUEST_STATUS},
         {},
         nothing},
        {"ai chat",
         ENGINE_RUNNING,
         [](CActionQueue& q)
         {
             // sizeof counts the closing zero too: 14 characters make a payload of 15 bytes, and
             // the receiver gets a terminated string.
             const char line[] = "Nice railroad.";
             q.PostNew(line, sizeof line, COMMAND_AI_CHAT, 1, 0);
         },
         {UPDATE_TICKER_NEW},
         {},
         nothing},
        {"exit",
         ENGINE_AFTERMATH,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_EXIT_GAME, 0); },
         {UPDATE_AI_END_GAME},
         {},
         [] { EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SHUTTING_DOWN); }},
        {"exit from another",
         ENGINE_AFTERMATH,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_EXIT_GAME, 1); },
         {},
         {},
         [] { EXPECT_EQ(GetGame().GetEngineState(), ENGINE_AFTERMATH); }},
        {"network ended outside shut-down",
         ENGINE_AFTERMATH,
         [](CActionQueue& q) { q.PostSimpleRequest(COMMAND_NETWORK_ENDED, 0); },
         {},
         {},
         [] { EXPECT_EQ(GetGame().GetEngineState(), ENGINE_AFTERMATH); }},
    };

    for (const HandlerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh session, so a player added or booted by one row does not change
        // the counts of the next. The first pass also undoes the SetUp that the test framework
        // ran.
        TearDown();
        SetUp();
        // The kind and the state are set after SetUp, which itself makes the session
        // single-player; set earlier, the row's values would be lost.
        GetGame().m_iSessionKind = c.kind;
        GetGame().SetEngineState(c.state);
        // Cleared so that the options rows can tell acceptance from refusal: the flag must come
        // back true in set-up and while joining, and stay false once the simulation is
        // initialised.
        GetGame().m_bOptionsApplied = false;
        execute(c.build);
        EXPECT_EQ(updates(), c.answers);
        EXPECT_EQ(requests(), c.posted);
        c.check();
    }
}

// A joining client receives the host's players.
TEST_F(SessionCommands, AJoiningClientTakesTheHostsPlayerList)
{
    // Builds a player list whose stated count and real number of records can differ. With (5, 2,
    // 1) the header says 5 but the payload ends after two records.
    auto playerList = [](int count, int records, int player)
    {
        // The layout is a 4-byte little-endian count followed by records of kPlayerDataSize bytes
        // each, so record i starts at 4 + kPlayerDataSize * i.
        std::vector<uint8_t> payload(4 + kPlayerDataSize * (size_t)records);
        PutLE32(payload.data(), (uint32_t)count);
        for (int i = 0; i < records; ++i)
        {
            PlayerData data;
            data.SetName(i == 0 ? "Host" : "Guest");
            data.networkId = i + 1;
            data.Write(payload.data() + 4 + kPlayerDataSize * i);
        }
        // The payload is captured by copy because the vector is gone when the returned builder
        // runs.
        return [payload, player](CActionQueue& q)
        { q.PostNew(payload.data(), (int)payload.size(), COMMAND_PLAYERLIST, player, 0); };
    };

    // Options that were not applied end the session.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().SetEngineState(ENGINE_CLIENT_JOINING);
    GetGame().m_bOptionsApplied = false;
    execute(playerList(2, 2, 1));
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SHUTTING_DOWN);
    updates();

    // The refused list left the engine shutting down, so the accepted one needs a new session.
    TearDown();
    SetUp();
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().SetEngineState(ENGINE_CLIENT_JOINING);
    // Takes the place of the host's options, whose handler sets this flag on a joining client.
    GetGame().m_bOptionsApplied = true;
    execute(playerList(2, 2, 1));
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SESSION_SET_UP);
    // The player index sent with the list tells the client which record is its own: 1 is the
    // second one, "Guest".
    EXPECT_EQ(GetGame().GetLocalPlayer(), 1);
    // The count was 2 before the list as well, so it is the name checked next that shows "Rival"
    // was replaced.
    ASSERT_EQ(GetGame().GetPlayerArray().GetCount(), 2);
    EXPECT_EQ(GetGame().GetPlayerArray().GetPlayer(1)->GetName(), "Guest");
    EXPECT_EQ(updates(), std::vector<int>{UPDATE_SESSIONREADY});

    // A list that claims more records than it carries is refused and the session ends.
    execute(playerList(5, 2, 1));
    // The set-options result (715) carries the error.
    EXPECT_EQ(updates(), std::vector<int>{715});
    // This list arrived in the set-up state that the good one led to, and the session is over at
    // once, without the shutting-down state seen above.
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
}

TEST_F(SessionCommands, APlayerListLeavesExactlyItsPlayersWithTheirClaims)
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    CPlayer* third = GetGame().AddPlayer("Third", "", "", PLAYER_KIND_HUMAN, 3);
    ASSERT_NE(third, nullptr);
    const int32_t logo = third->GetLogo();
    ASSERT_GE(logo, 1);
    // The first record takes the logo of the third player, whom the list leaves out.
    PlayerData records[2];
    // The records start as copies of the two players who stay, so the logo changed below is the
    // one difference the list brings.
    players.GetPlayer(0)->GetPlayerData(records[0]);
    players.GetPlayer(1)->GetPlayerData(records[1]);
    records[0].logo = logo;
    EXPECT_EQ(GetGame().SetAllPlayerData(2, records), 0);
    ASSERT_EQ(players.GetCount(), 2);
    EXPECT_EQ(players.GetPlayer(0)->GetLogo(), logo);
    // The claim passes from the third player to the first in the same call that removes the third.
    // If the removal released the logo after the first had taken it, the logo would count as free
    // while still in use.
    EXPECT_TRUE(players.IsLogoClaimed(logo));
    EXPECT_TRUE(players.IsLogoClaimed(players.GetPlayer(1)->GetLogo()));
}

// Every machine starts the new game from the same initial data: the streams are seeded from it,
// so the machines draw alike from then on.
TEST_F(SessionCommands, ANewGameSeedsTheEngineAndCargoStreamsFromItsInitialData)
{
    // Starts a new game from a message made with the two seeds and returns the first draw of each
    // stream afterwards.
    auto startWith = [](uint32_t engineSeed, uint32_t cargoSeed)
    {
        GetGame().GetEngineRandom().Seed(engineSeed);
        GetGame().GetCargoRandom().Seed(cargoSeed);
        PlayerData records[2];
        GetGame().GetAllPlayerData(2, records);
        CActionQueue made;
        // A new game passes 0 first and carries the players' records; the resumed case in the
        // table passes 1 and no records. The streams are read here, so they must be seeded before
        // this call.
        made.SimInitialize(0, GetGame().GetEngineRandom(), GetGame().GetCargoRandom(), records, 2);
        std::unique_ptr<CPacket> message(made.Pop());
        // Whatever the streams drew before, the game starts from the data.
        GetGame().GetEngineRandom().Seed(99);
        GetGame().GetCargoRandom().Seed(98);
        EXPECT_EQ(GetGame().NewGame(message->GetPayload(), message->GetPayloadSize()), 1);
        // The draws come from separate streams, so the order in which the pair's arguments are
        // evaluated does not matter. The wide range makes equal draws from different seeds
        // unlikely.
        return std::make_pair(GetGame().GetEngineRandom().RandomQuiet(0, 1 << 30),
                              GetGame().GetCargoRandom().RandomQuiet(0, 1 << 30));
    };
    const auto first = startWith(1234, 5678);
    TearDown();
    SetUp();
    const auto again = startWith(1234, 5678);
    EXPECT_EQ(first, again);
    TearDown();
    SetUp();
    const auto other = startWith(4321, 8765);
    // The equality above would hold even if NewGame ignored the message, since each run would then
    // draw from 99 and 98. These two checks rule that out.
    EXPECT_NE(first.first, other.first);
    EXPECT_NE(first.second, other.second);
}

TEST_F(SessionCommands, TheShutDownEndsWhenTheComputerOpponentsHaveEndedToo)
{
    GetGame().SetEngineState(ENGINE_AFTERMATH);
    // The 0 is the local player. The same request from player 1 changes nothing, as the table
    // shows.
    execute([](CActionQueue& q) { q.PostSimpleRequest(COMMAND_EXIT_GAME, 0); });
    EXPECT_EQ(updates(), std::vector<int>{UPDATE_AI_END_GAME});
    // Exiting only asks the opponents to end. The session, its kind and its players are cleared
    // when this answer comes back, not before.
    execute([](CActionQueue& q) { q.PostSimpleRequest(COMMAND_AI_ENDED, 0); });
    EXPECT_EQ(updates(), std::vector<int>{UPDATE_GAME_EXITED});
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_NONE);
    EXPECT_EQ(GetGame().GetPlayerArray().GetCount(), 0);
}

TEST_F(SessionCommands, ARefusedClaimAnswersWithTheValueInForce)
{
    GetGame().SetEngineState(ENGINE_SESSION_SET_UP);
    // The rival holds logo 4; the local player asks for it.
    ASSERT_TRUE(GetGame().GetPlayerArray().GetPlayer(1)->SetLogo(4, false));
    // Read before the request, because the refusal must report this value and not the 4 that was
    // asked for.
    const int32_t own = GetGame().GetPlayerArray().GetPlayer(0)->GetLogo();
    execute([](CActionQueue& q) { q.SetPlayerLogo(0, 4); });
    // Popped directly rather than through updates(), which keeps the ids and deletes the payloads.
    std::unique_ptr<CPacket> answer(GetApp().GetUIUpdateQueue().Pop());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetType(), UPDATE_SET_PLAYER_LOGO);
    // The answer holds the value in force as 4 little-endian bytes, and then one byte that is 0
    // when the claim was refused.
    EXPECT_EQ((int32_t)GetLE32(answer->GetPayload()), own);
    EXPECT_EQ(answer->GetPayload()[4], 0);

    // A personality another computer company holds is refused the same way, flag 0.
    GetGame().GetPlayerArray().GetPlayer(1)->SetPersonality(3, false);
    CPlayer* second = GetGame().AddPlayer("Second", "", "", PLAYER_KIND_COMPUTER, -1);
    ASSERT_NE(second, nullptr);
    // Adding the second company may itself have posted updates; without this the next Pop could
    // return one of those instead of the answer.
    drain(GetApp().GetUIUpdateQueue());
    execute([&](CActionQueue& q) { q.SetPlayerPersonality(second->GetPlayerId(), 3); });
    answer.reset(GetApp().GetUIUpdateQueue().Pop());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetType(), kUpdatePersonality);
    // The second company had no personality yet, so the value in force is -1, and the refusal must
    // not leave it with 3.
    EXPECT_EQ((int32_t)GetLE32(answer->GetPayload()), -1);
    EXPECT_EQ(answer->GetPayload()[4], 0);
    EXPECT_EQ(second->GetPersonality(), -1);
}

TEST_F(SessionCommands, TheHostOffersThePlacesLeftBesideClosedOnesAndComputerCompanies)
{
    GetGame().m_iSessionKind = SESSION_HOST;
    GetGame().SetEngineState(ENGINE_SESSION_SET_UP);
    // Setting up the host session may have queued network commands, and the first one popped below
    // must be the answer to the closed count.
    drain(NetworkIFace::Instance()->GetCommandQueue());
    // Seven places beside the host's: two closed and one computer company leave four.
    execute([](CActionQueue& q) { q.PostValueRequest(kRequestSetClosedCount, 2, 0); });
    std::unique_ptr<CPacket> command(NetworkIFace::Instance()->GetCommandQueue().Pop());
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetType(), NETWORK_CMD_SET_MAXPLAYERS);
    EXPECT_EQ(static_cast<CPacketMessage&>(*command).GetPacket().getLong(), 4);
    EXPECT_EQ(GetGame().GetGameOptions().ClosedCount, 2);

    // A second computer company takes one more.
    execute([](CActionQueue& q) { q.AddAIPlayer(-1); });
    command.reset(NetworkIFace::Instance()->GetCommandQueue().Pop());
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetType(), NETWORK_CMD_SET_MAXPLAYERS);
    // The closed count set above still applies: 7 - 2 closed - 2 computer companies = 3.
    EXPECT_EQ(static_cast<CPacketMessage&>(*command).GetPacket().getLong(), 3);
}

} // namespace
