// Starting tracks: the line format with its ten fields (an empty locomotive name is "none"), the
// build request's 119-byte payload for each kind of start year and locomotive name, the checks
// that stop a build, the railroad name of a computer company and the game's request of it, the used
// cities, and the list's packet form with its bound.
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/RailroadNaming.h"
#include "companies/ScenarioStartingTrack.h"
#include "companies/ScenarioWorld.h"
#include "engine/ActionQueue.h"
#include "lib/ArrayList.h"
#include "lib/BitArray.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "net/NetworkIFace.h"
#include "tests/companies/ScenarioFixture.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The expected fields in the order of the line, where the key gives the first city. Locomotive
// slot 1 comes before slot 0: in CHI 2 3 1 "A" 4 "B" 0 1875, A with count 4 is slot 1 and B with
// count 0 is slot 0.
struct Line
{
    std::string from, to;
    int tracks, signal;
    // The line holds a number here: in the cases below 1 reads as true, but 0 and 2 both read as
    // false.
    bool electrified;
    std::string loco1;
    int count1;
    std::string loco0;
    int count0, year;
};

// Runs each key and value through ParseLine on a fresh record. The ten fields are the key plus
// nine in the value, so the value that ends before the year has nine in all and is refused.
TEST(StartingTrackLine, TenFieldsMakeARecord)
{
    struct Case
    {
        std::string key, value;
        bool valid;
        // Left empty for refused lines, whose checks don't look at it.
        Line line;
    } cases[] = {
        {"NYC", "CHI 2 3 1 \"A\" 4 \"B\" 0 1875", true, {"NYC", "CHI", 2, 3, true, "A", 4, "B", 0, 1875}},
        {"NYC",
         "CHI 1 -1 2 \"Big Boy\" 3 \"*\" 1 -1",
         true,
         {"NYC", "CHI", 1, -1, false, "Big Boy", 3, "*", 1, -1}},
        {"BOS", "PHL 1 0 0 \"\" 0 \"\" 0 0", true, {"BOS", "PHL", 1, 0, false, "", 0, "", 0, 0}},
        {"NYC", "CHI 2 3 1 \"A\" 4 \"B\" 0", false, {}},  // nine fields
        {"NYC", "CHI 2 3 1 A 4 \"B\" 0 1875", false, {}}, // an unquoted name
        {"NYC", "CHI two 3 1 \"A\" 4 \"B\" 0 1875", false, {}},
        {"NYC", "", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        CScenarioStartingTrack track;
        ASSERT_EQ(track.ParseLine(c.key, c.value), c.valid);
        if (!c.valid)
        {
            // A refused line must leave the record as constructed, even where its key and first
            // fields were good. The track count is the telling one: the nine-field line says 2,
            // yet the record still has its default of 1.
            EXPECT_EQ(track.GetFromCity(), "");
            EXPECT_EQ(track.GetTrackCount(), 1);
            continue;
        }
        EXPECT_EQ(track.GetFromCity(), c.line.from);
        EXPECT_EQ(track.GetToCity(), c.line.to);
        EXPECT_EQ(track.GetTrackCount(), c.line.tracks);
        EXPECT_EQ(track.GetSignalType(), c.line.signal);
        EXPECT_EQ(track.IsElectrified(), c.line.electrified);
        EXPECT_EQ(track.GetLocoName(1), c.line.loco1);
        EXPECT_EQ(track.GetLocoCount(1), c.line.count1);
        EXPECT_EQ(track.GetLocoName(0), c.line.loco0);
        EXPECT_EQ(track.GetLocoCount(0), c.line.count0);
        EXPECT_EQ(track.GetStartYear(), c.line.year);
    }
}

// One bad line between two good ones with the same key as the first: the parse still returns 0,
// keeps two records and logs the bad line put together again as key=value.
TEST(StartingTrackLine, MalformedLinesAreLoggedAndSkipped)
{
    const std::string text = "[T]\nNYC=CHI 2 3 1 \"A\" 4 \"B\" 0 1875\nNYC=CHI 2 3 1 \"A\" 4 \"B\" 0\n"
                             "PHL=BOS 1 0 0 \"\" 0 \"\" 0 0\n";
    CVaspIniFile ini;
    ASSERT_EQ(ini.OpenFromBuffer(text.data(), text.size()), 0);
    ScopedCaptureLogger log;
    ArrayList list(true);
    EXPECT_EQ(ParseStartingTracks(ini, ini.FindSection("T"), &list), 0);
    EXPECT_EQ(list.getUsedSize(), 2);
    EXPECT_EQ(log->texts(), std::vector<std::string>{
                                "Error parsing scenario track description: NYC=CHI 2 3 1 \"A\" 4 \"B\" 0"});
    // A null list is answered with its own code.
    EXPECT_EQ(ParseStartingTracks(ini, 0, nullptr), STARTING_TRACK_NO_LIST);
}

// The query front's check and the railroad name pick.
class TrackWorld : public CScenarioWorld
{
public:
    // The answer given to the build check: 0 lets the track through, any other value stops it and
    // appears at the end of the error line.
    int refuse = 0;
    // The players a name was asked for, in order of the calls, so that a repeated pick shows as a
    // second entry.
    std::vector<int> picked;

    int CanBuildTrack(int, int, int, int flags) override
    {
        // Kept so that a test can see which flags Build asked with, which are not the flags of its
        // payload.
        lastFlags = flags;
        return refuse;
    }
    // Records the call and posts no request. That keeps naming requests out of the queue, where
    // popRequests accepts nothing but starting tracks, and leaves the company without a name.
    void PickRailroadName(int player) override { picked.push_back(player); }
    // Starts at -1, so a check that was never made cannot pass for one with the expected flags.
    int lastFlags = -1;
};

// A small map with two locomotives, a recording world in place of the game's and a start in 1850.
// The tests call Build or BuildStartingTracks and read what was posted from the request queue;
// nothing executes the requests.
class StartingTrackBuild : public scenario_test::ScenarioMapTest
{
protected:
    void SetUp() override
    {
        ScenarioMapTest::SetUp();
        const std::string path = dir.file("locos.ini");
        // The order matters: the payload test expects Alpha at index 0 and Beta at index 1.
        WriteWholeFile(path, "[LocomotiveData]\n"
                             "Alpha=0 \"The Alpha\" F 40 30 3 5 60 6 1830 1900 S T 100 100 1 12 \"none\"\n"
                             "Beta=0 \"The Beta\" P 50 20 4 2 60 6 1830 1900 S T 100 100 1 12 \"none\"\n");
        ASSERT_EQ(GetGame().GetLocoTable().ReadFromIni(path.c_str()), 0);
        SetScenarioWorld(&world);
        drainRequests();
        // Game time counts 1440 units to a year from 1800, so 1850 is 50 * 1440 = 72000.
        GetGame().m_iStartTime = (1850 - 1800) * 1440;
    }
    void TearDown() override
    {
        // The world is a member of the fixture, so the global pointer to it has to go before the
        // fixture does.
        SetScenarioWorld(nullptr);
        GetGame().GetPlayerArray().RemoveAll();
        GetGame().GetLocoTable().Destroy();
        drainRequests();
        // A client's requests went to the network, where no thread takes them.
        while (CPacket* p = NetworkIFace::Instance()->GetCommandQueue().Pop())
            delete p;
        // Restored here because a test that switches to a client session may stop at a failed
        // assertion before it switches back.
        GetGame().m_iSessionKind = SESSION_SINGLE;
        ScenarioMapTest::TearDown();
    }
    static void drainRequests() { popRequests(); }
    struct Request
    {
        int player;
        std::vector<uint8_t> payload;
    };
    // Empties the queue, so a second call sees just what was posted since the first. A popped
    // packet belongs to the caller, hence the payload is copied before the delete. A request of
    // another type fails the test, also when the queue is merely being drained.
    static std::vector<Request> popRequests()
    {
        std::vector<Request> out;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            EXPECT_EQ(p->GetType(), COMMAND_BUILD_STARTING_TRACK);
            out.push_back({p->GetPlayer(),
                           std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        return out;
    }
    static CScenarioStartingTrack track(const std::string& key, const std::string& value)
    {
        CScenarioStartingTrack t;
        // EXPECT and not ASSERT, since an ASSERT returns without a value and this function has to
        // return the track.
        EXPECT_TRUE(t.ParseLine(key, value));
        return t;
    }

    TrackWorld world;
};

// The last field of the line decides flags and time. A year gives flags 3 and its own start, 1875
// being 75 * 1440 = 108000. The value -1 gives flags 2, time 0 and no locomotives, whatever the
// line names. 0 and -7 give flags 3 and a quarter of a year before the game's start: 72000 - 360 =
// 71640.
TEST_F(StartingTrackBuild, PayloadsForEachStartYearAndLocomotive)
{
    const int alpha = 0, beta = 1;
    // Asked of the game for each slot, since "*" and "Default" stand for the best locomotive of
    // their slot.
    const int best0 = GetGame().FindBestLoco(0)->m_iIndex, best1 = GetGame().FindBestLoco(1)->m_iIndex;
    struct Case
    {
        std::string value;
        uint32_t flags, time;
        // Index and count for slot 0 and then slot 1, the reverse of the line's order. Names match
        // in any case. A slot without a locomotive has index -1 and count 0 even if the line gives
        // a count, as "none" 4 and "" 9 do.
        int type0, count0, type1, count1;
    } cases[] = {
        {"CHI 2 3 1 \"alpha\" 4 \"BETA\" 0 1875", 3, 75 * 1440, beta, 0, alpha, 4},
        {"CHI 2 3 1 \"A\" 4 \"B\" 0 -1", 2, 0, -1, 0, -1, 0},
        {"CHI 1 0 0 \"none\" 4 \"*\" 2 0", 3, 50 * 1440 - 360, best0, 2, -1, 0},
        {"CHI 1 0 0 \"Default\" 5 \"\" 9 -7", 3, 50 * 1440 - 360, -1, 0, best1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        log->clear();
        track("NYC", c.value).Build(2);
        const std::vector<Request> requests = popRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].player, 2);
        const std::vector<uint8_t>& b = requests[0].payload;
        ASSERT_EQ(b.size(), (size_t)kStartingTrackPayloadSize);
        EXPECT_EQ(GetLE16(&b[0]), cityId("NYC"));
        EXPECT_EQ(GetLE16(&b[2]), cityId("CHI"));
        // The player is in the payload as well as in the packet's own field.
        EXPECT_EQ(GetLE16(&b[4]), 2);
        EXPECT_EQ(GetLE32(&b[6]), c.flags);
        EXPECT_EQ(GetLE32(&b[10]), c.time);
        EXPECT_EQ(std::string((const char*)&b[14]), "Starting Track");
        // The text field runs from 14 to 93, 80 bytes, and its last byte must be the terminator.
        EXPECT_EQ(b[93], 0);
        const CScenarioStartingTrack t = track("NYC", c.value);
        EXPECT_EQ((int32_t)GetLE32(&b[94]), t.GetSignalType());
        EXPECT_EQ((int32_t)GetLE32(&b[98]), t.GetTrackCount());
        EXPECT_EQ(b[102], t.IsElectrified() ? 1 : 0);
        // Each slot takes 8 bytes, slot 0 at 103 and slot 1 at 111, which ends the payload at 119.
        // The cast to a signed 16-bit value turns 0xFFFF back into -1.
        EXPECT_EQ((int16_t)GetLE16(&b[103]), c.type0);
        EXPECT_EQ((int16_t)GetLE16(&b[105]), c.count0);
        EXPECT_EQ((int16_t)GetLE16(&b[111]), c.type1);
        EXPECT_EQ((int16_t)GetLE16(&b[113]), c.count1);
        // The build check is asked with the same flags in every case, even when the payload's
        // flags are 2.
        EXPECT_EQ(world.lastFlags, 6);
    }
    // An unknown locomotive name is a warning; the track is still requested, without it.
    log->clear();
    // Gamma stands in slot 1, so that slot becomes -1 while Beta in slot 0 is kept.
    track("NYC", "CHI 1 0 0 \"Gamma\" 4 \"Beta\" 1 0").Build(1);
    const std::vector<Request> requests = popRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ((int16_t)GetLE16(&requests[0].payload[111]), -1);
    EXPECT_EQ((int16_t)GetLE16(&requests[0].payload[103]), beta);
    EXPECT_EQ(warnings(),
              std::vector<std::string>{"Error parsing locomotive name Gamma in scenario initial tracks."});
}

// An unknown second city, an unknown first city and a refusal by the world each log one error. The
// refusal is set after the first two builds, so those can have been stopped by nothing but the
// city lookup.
TEST_F(StartingTrackBuild, UnknownCitiesAndRefusedTracksPostNothing)
{
    track("NYC", "XYZ 1 0 0 \"\" 0 \"\" 0 0").Build(1);
    track("QQQ", "CHI 1 0 0 \"\" 0 \"\" 0 0").Build(1);
    world.refuse = 4;
    track("NYC", "CHI 1 0 0 \"\" 0 \"\" 0 0").Build(1);
    EXPECT_TRUE(popRequests().empty());
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"Starting track: XYZ is not a valid city abbreviation",
                                                      "Starting track: QQQ is not a valid city abbreviation",
                                                      "Starting track cannot be built (NYC to CHI): 4"}));
}

// Ids start at 0, so 1 is an unnamed computer company, 2 a named one, 3 the human and 4 no company
// at all. All four get their track requested, but a name is picked for 1 alone.
TEST_F(StartingTrackBuild, AComputerCompanyWithoutANamePicksOne)
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    for (int id = 0; id < 4; ++id)
        players.AddNewPlayer()->SetType(id == 3 ? PLAYER_KIND_HUMAN : PLAYER_KIND_COMPUTER);
    players.GetPlayer(2)->m_sRailroadName = "Named Line"; // 1 is a computer company without a name
    for (int player : {1, 2, 3, 4})
        track("NYC", "CHI 1 0 0 \"\" 0 \"\" 0 0").Build(player);
    EXPECT_EQ(world.picked, std::vector<int>{1});
    GetGame().m_iSessionKind = SESSION_CLIENT;
    track("NYC", "CHI 1 0 0 \"\" 0 \"\" 0 0").Build(1);
    // Company 1 still has no name, as the recording world gives it none; what prevents a second
    // pick is the client session.
    EXPECT_EQ(world.picked, std::vector<int>{1});
    EXPECT_EQ(popRequests().size(), 4u); // a client's request goes to the host, not into its queue

    // Of a company's list, the first track built picks the name: it is a request that no track
    // after it sees executed.
    GetGame().m_iSessionKind = SESSION_SINGLE;
    world.picked.clear();
    ArrayList list(true);
    // XYZ is unknown, so the first track that can be built is the one to CHI. It picks the name,
    // and the one to TOR must not ask again although the company is still unnamed.
    for (const char* value :
         {"XYZ 1 0 0 \"\" 0 \"\" 0 0", "CHI 1 0 0 \"\" 0 \"\" 0 0", "TOR 1 0 0 \"\" 0 \"\" 0 0"})
    {
        auto* t = new CScenarioStartingTrack;
        ASSERT_TRUE(t->ParseLine("NYC", value));
        list.add(t);
    }
    BuildStartingTracks(1, &list, nullptr);
    EXPECT_EQ(world.picked, std::vector<int>{1});
    EXPECT_EQ(popRequests().size(), 2u);
}

// Uses the real CScenarioWorld. The expected name is generated first from a fixed seed, then the
// generator is seeded alike so that the pick makes the same draws.
TEST_F(StartingTrackBuild, TheGamesNamePickIsARequestFromTheHeadquarters)
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    CPlayer* computer = players.AddNewPlayer();
    CPlayer* homeless = players.AddNewPlayer();
    ASSERT_TRUE(computer && homeless);
    computer->SetType(PLAYER_KIND_COMPUTER);
    homeless->SetType(PLAYER_KIND_COMPUTER);
    computer->SetHQCity(cityId("PHL"));
    std::string name, abbreviation;
    GetGame().GetUIRandom().Seed(4321);
    GenerateRailroadName(computer->GetPlayerId(), GetGame().GetCity(cityId("PHL")), nullptr, name,
                         abbreviation);
    // Without this second seeding the pick would continue from where the expected name's draws
    // ended and could give another name.
    GetGame().GetUIRandom().Seed(4321);

    // The name travels as a request for every machine to execute; the company keeps none yet.
    CScenarioWorld game;
    game.PickRailroadName(computer->GetPlayerId());
    std::unique_ptr<CPacket> naming(GetApp().GetRequestQueue().Pop());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->GetType(), COMMAND_NAME_RAILROAD);
    EXPECT_EQ(naming->GetPlayer(), computer->GetPlayerId());
    // The name starts at byte 32 of the payload and the abbreviation at 96, each ended by a NUL.
    EXPECT_EQ(std::string((const char*)naming->GetPayload() + 32), name);
    EXPECT_EQ(std::string((const char*)naming->GetPayload() + 96), abbreviation);
    EXPECT_TRUE(computer->GetRailroadName().empty());

    // Without headquarters there is nothing to name it after, and without a company nobody to name.
    log->clear();
    game.PickRailroadName(homeless->GetPlayerId());
    game.PickRailroadName(7);
    EXPECT_EQ(GetApp().GetRequestQueue().Pop(), nullptr);
    // One warning for two calls: a company without headquarters is reported, a player id without a
    // company is passed over silently.
    EXPECT_EQ(warnings(), std::vector<std::string>{"CScenarioWorld::PickRailroadName player 1 has no "
                                                   "headquarters city"});
}

// Marking goes by the cities a line names, not by the tracks requested: PHL is marked though its
// line's other city is unknown and posts nothing.
TEST_F(StartingTrackBuild, BuildingAListMarksItsCities)
{
    ArrayList list(true);
    for (const char* value : {"CHI 1 0 0 \"\" 0 \"\" 0 0", "TOR 1 0 0 \"\" 0 \"\" 0 0"})
    {
        auto* t = new CScenarioStartingTrack;
        ASSERT_TRUE(t->ParseLine("NYC", value));
        list.add(t);
    }
    auto* unknown = new CScenarioStartingTrack;
    ASSERT_TRUE(unknown->ParseLine("PHL", "XYZ 1 0 0 \"\" 0 \"\" 0 0"));
    list.add(unknown);
    // One bit for each city of the map, indexed by city id.
    BitArray used(GetGame().GetCityArray().GetCount());
    BuildStartingTracks(0, &list, &used);
    EXPECT_EQ(popRequests().size(), 2u);
    for (const char* key : {"NYC", "CHI", "TOR", "PHL"})
        EXPECT_TRUE(used.IsSet(cityId(key))) << key;
    EXPECT_FALSE(used.IsSet(cityId("BOS")));
    // A negative player and a null list are both accepted and do nothing.
    BuildStartingTracks(-1, &list, &used);
    BuildStartingTracks(0, nullptr, &used);
    EXPECT_TRUE(popRequests().empty());
}

TEST(StartingTrackList, PacketFormAndItsBound)
{
    ArrayList list(true);
    for (const char* value : {"CHI 2 3 1 \"A\" 4 \"B\" 0 1875", "BOS 1 -1 0 \"\" 0 \"*\" 2 -1"})
    {
        auto* t = new CScenarioStartingTrack;
        ASSERT_TRUE(t->ParseLine("NYC", value));
        list.add(t);
    }
    Packet packet;
    WriteStartingTrackList(packet, &list);
    ArrayList copy(true);
    // A record already in the list shows whether reading replaces or appends: the size must be 2
    // afterwards, not 3.
    copy.add(new CScenarioStartingTrack); // replaced by the packet's
    ASSERT_TRUE(ReadStartingTrackList(packet, CVersionedArchive::GetCurrentVersion(), &copy));
    ASSERT_EQ(copy.getUsedSize(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto* a = static_cast<CScenarioStartingTrack*>(list.get(i));
        auto* b = static_cast<CScenarioStartingTrack*>(copy.get(i));
        EXPECT_EQ(b->GetFromCity(), a->GetFromCity());
        EXPECT_EQ(b->GetToCity(), a->GetToCity());
        EXPECT_EQ(b->GetTrackCount(), a->GetTrackCount());
        EXPECT_EQ(b->GetSignalType(), a->GetSignalType());
        EXPECT_EQ(b->IsElectrified(), a->IsElectrified());
        EXPECT_EQ(b->GetStartYear(), a->GetStartYear());
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ(b->GetLocoName(slot), a->GetLocoName(slot));
            EXPECT_EQ(b->GetLocoCount(slot), a->GetLocoCount(slot));
        }
    }

    // A count of 300 or a negative one leaves the list empty and reads no record.
    for (int32_t count : {300, -1})
    {
        SCOPED_TRACE(count);
        Packet bad;
        bad.putLong(count);
        // Valid records follow the bad count, so the refusal must come from the count itself and
        // not from a packet that ends too early.
        WriteStartingTrackList(bad, &list);
        ScopedCaptureLogger quiet;
        EXPECT_FALSE(ReadStartingTrackList(bad, CVersionedArchive::GetCurrentVersion(), &copy));
        EXPECT_EQ(copy.getUsedSize(), 0);
        // The read position stands right after the count's 5 bytes.
        EXPECT_EQ(bad.getGetIndex(), 1 + 4);
    }
    // Streams older than the list read nothing and keep what the list held.
    Packet old;
    old.putLong(1);
    // The loop above left the list empty, so this record is what shows that an old stream keeps
    // the contents. Reading still succeeds, and the count of 1 in the packet stays unread.
    copy.add(new CScenarioStartingTrack);
    EXPECT_TRUE(ReadStartingTrackList(old, CVersionedArchive::MakeVersion(0, 0, 5, 31), &copy));
    EXPECT_EQ(copy.getUsedSize(), 1);
    EXPECT_EQ(old.getGetIndex(), 0);
}

} // namespace
