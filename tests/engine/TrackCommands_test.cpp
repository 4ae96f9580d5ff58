// The build-track command on a small map: an accepted request books the engine's price of its
// cells and creates the segment; every refusal, a forged price, cells beyond the message or off the
// map among them, answers with its code and books nothing.
#include "tests/world/PathFixture.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/GameInterface.h"
#include "engine/TrackCommands.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "world/City.h"
#include "world/GhostSegment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace path_test;
using city_test::simpleCity;

namespace
{

// The update that answers a refused build.
constexpr int kTrackBuildFailed = 154;
// A station where Ann is present, in a city of size class 1.
constexpr int32_t kStationPrice = 2 * 5000;
// Both companies start with this sum, so a refused request shows as a balance that is still
// exactly this.
constexpr int64_t kCash = 1000000;

// A (2,4) and B (5,4) are neighbours three grass steps apart, F (12,4) is too far from A; Ann has
// her headquarters in A and B.
class BuildTrackCommand : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        // Ten rows of twenty grass cells. The cities stand in row 4, so only four rows lie above
        // them, which the row of the table that walks north off the map relies on.
        loadMap(std::vector<std::string>(10, std::string(20, '.')));
        placeCities({simpleCity("AAA", 2, 4), simpleCity("BBB", 5, 4), simpleCity("FFF", 12, 4)});
        cities().ComputeTrackCapacities();
        // kStationPrice is twice this value, so the two have to be changed together.
        GetGame().GetEngineOptions().nStationCostNew = 5000;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        // Bob gets the same country access and cash as Ann, so what sets his request apart is that
        // he has no headquarters in either city.
        for (CPlayer* p : {ann, bob})
        {
            p->SetCountryAccess(0, true);
            p->SetCash(kCash);
            p->SetRailroadNames(p == ann ? "Ann Lines" : "Bob Lines", p == ann ? "AL" : "BL");
        }
        for (const char* key : {"AAA", "BBB"})
        {
            GetGame().FindCityByName(key)->SetHQ(ann->GetPlayerId(), true);
            GetGame().FindCityByName(key)->SetPopulation(50);
        }
        // The set-up may leave updates and log lines behind. They are cleared last, because the
        // tests count the posted updates exactly and search the log.
        drainQueues();
        log->clear();
    }

    static int id(const char* key) { return GetGame().GetCityIdByName(key); }

    // The request the query front posts for Ann's route between the two cities, as its bytes.
    std::vector<uint8_t> request(const char* a, const char* b, const char* text = "Eastern")
    {
        // The message comes from the real request path and is then taken off the queue, so a test
        // can alter its bytes before the engine sees them. If nothing was posted the result is
        // empty, which callers check before they index into it.
        CGhostSegment route;
        EXPECT_EQ(route.BuildBetweenCities(id(a), id(b), ann->GetPlayerId()), 0);
        EXPECT_EQ(CGameInterface::BuildTrack(route, ann->GetPlayerId(), text), 1);
        std::unique_ptr<CPacket> posted(GetApp().GetRequestQueue().Pop());
        if (!posted) return {};
        return std::vector<uint8_t>(posted->GetBlock(), posted->GetBlock() + posted->GetSize());
    }

    // Executes the bytes as the game step does (through the engine's handler table).
    static void execute(const std::vector<uint8_t>& bytes)
    {
        // The packet gets a heap copy of its own, so the caller's bytes stay readable after the
        // handler has had the message. The refusal test reads the end coordinates from them again.
        auto* block = new uint8_t[bytes.size()];
        std::memcpy(block, bytes.data(), bytes.size());
        EngineHandler handler = Engine_GetHandler(COMMAND_BUILD_TRACK);
        // A fatal assertion leaves only this helper. The calling test goes on and fails at its own
        // checks.
        ASSERT_NE(handler, nullptr);
        handler(new CPacket(block));
    }

    static std::vector<std::unique_ptr<CPacket>> updates()
    {
        std::vector<std::unique_ptr<CPacket>> out;
        // Each popped packet passes to a unique_ptr. The draining afterwards empties the other
        // queues too, so the next call returns only what was posted since this one.
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
            out.emplace_back(p);
        drainQueues();
        return out;
    }

    // Ann is added first and Bob second. The refusal table depends on that order, since it writes
    // their player numbers as plain 0 and 1.
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
};

TEST_F(BuildTrackCommand, BooksTheRoutesPriceAndCreatesTheSegment)
{
    const std::vector<uint8_t> bytes = request("AAA", "BBB");
    ASSERT_FALSE(bytes.empty());
    // Taken just before the command runs, so the difference below is what this one request
    // committed.
    const int64_t committed = ann->GetCommittedExpense();
    execute(bytes);

    // Two stations where Ann is present, three tiles of land; no crossings. The labour is
    // committed and paid as the track is built.
    EXPECT_EQ(ann->GetCash(), kCash - 2 * kStationPrice - 3 * kStraightLand);
    EXPECT_EQ(ann->GetCommittedExpense() - committed, 3 * kStraightLabour);

    CTrackSegment* segment = segments().GetSegment(0, false);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetOwner(), ann->GetPlayerId());
    EXPECT_EQ(segment->GetEndCity(0), id("AAA"));
    EXPECT_EQ(segment->GetEndCity(1), id("BBB"));
    // Three steps touch four cells: x = 2, 3, 4 and 5 in row 4.
    EXPECT_EQ(segment->GetAtomCount(), 4);
    EXPECT_TRUE(segment->IsUnderConstruction());
    EXPECT_EQ(segment->m_strNote, "Eastern");
    EXPECT_EQ(segment->m_iRightOfWayPaid, 3 * kStraightLand);

    std::vector<std::unique_ptr<CPacket>> posted = updates();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetType(), UPDATE_TRACK_ROW_PURCHASED);
    EXPECT_EQ(posted[0]->GetPlayer(), ann->GetPlayerId());
    // The four 32-bit end coordinates fill payload bytes 0 to 15, so the new segment's id stands
    // at 16. The update is as long as the request, with the id filled in by the engine.
    EXPECT_EQ((int32_t)GetLE32(posted[0]->GetPayload() + 16), segment->GetId());
    EXPECT_EQ(posted[0]->GetSize(), (int)bytes.size());

    // The same route again is a duplicate.
    execute(request("AAA", "BBB"));
    posted = updates();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetType(), kTrackBuildFailed);
    // A refusal carries its code in the first four payload bytes.
    EXPECT_EQ(GetLE32(posted[0]->GetPayload()), (uint32_t)TRACK_BUILD_DUPLICATE);
}

TEST_F(BuildTrackCommand, ARequestThatOffersMoreIsBookedAtTheEnginesPrice)
{
    std::vector<uint8_t> bytes = request("AAA", "BBB");
    ASSERT_FALSE(bytes.empty());
    TrackCostTotals totals;
    // 42 is the place of the totals in the whole message: 12 header bytes and 30 payload bytes,
    // the same as kTotals below.
    totals.Read(bytes.data() + 42);
    // The sum and its land part rise by the same 50000, so the offer lies above the engine's price
    // without contradicting itself. An offer below the price is refused instead, see ForgedCost.
    totals.totalToPay += 50000;
    totals.rightOfWay += 50000;
    totals.Write(bytes.data() + 42);
    execute(bytes);
    EXPECT_EQ(ann->GetCash(), kCash - 2 * kStationPrice - 3 * kStraightLand);
    ASSERT_NE(segments().GetSegment(0, false), nullptr);
    EXPECT_EQ(segments().GetSegment(0, false)->m_iRightOfWayPaid, 3 * kStraightLand);
}

struct Refusal
{
    // Becomes part of the generated test's name, so it must be unique and made of letters and
    // digits only.
    const char* name;
    // Changes a valid request in place. It may also resize the message or replace it altogether.
    std::function<void(std::vector<uint8_t>&)> forge;
    int code;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// SetUp runs again for every row, so no row sees the map, cash or queues another row left behind.
class BuildTrackRefusals : public BuildTrackCommand, public ::testing::WithParamInterface<Refusal>
{
};

// Payload offsets in the whole message (after the 12-byte header).
constexpr int kCount = 12 + 28;
constexpr int kTotals = 12 + 30;
// The cells follow the 32 bytes of totals and take two bytes each, so kCells + 2 is the second
// step of the route.
constexpr int kCells = 12 + 62;

// Keeps header and length in agreement, so a shortened message is refused for what it lacks and
// not for a wrong size field. TooShort leaves 52 bytes, which end inside the totals (42 to 73),
// before the first cell.
void setSize(std::vector<uint8_t>& bytes, size_t size)
{
    // The resize comes first because it may move the buffer that the header is then written to.
    bytes.resize(size);
    InitPacketHeader(bytes.data(), (int)size, COMMAND_BUILD_TRACK, PacketHeader::Read(bytes.data()).player,
                     0);
}

TEST_P(BuildTrackRefusals, AnswerWithTheirCodeAndBookNothing)
{
    std::vector<uint8_t> bytes = request("AAA", "BBB");
    ASSERT_FALSE(bytes.empty());
    GetParam().forge(bytes);
    const int64_t committed = ann->GetCommittedExpense();
    execute(bytes);
    EXPECT_EQ(ann->GetCash(), kCash);
    EXPECT_EQ(ann->GetCommittedExpense(), committed);
    EXPECT_EQ(segments().GetSegment(0, false), nullptr);
    // No cell of track may stay on the map either, even when the walk fails after some good steps.
    EXPECT_EQ(atomsOnMap(), 0);
    std::vector<std::unique_ptr<CPacket>> posted = updates();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetType(), kTrackBuildFailed);
    EXPECT_EQ(GetLE32(posted[0]->GetPayload()), (uint32_t)GetParam().code);
    // The cities of the two end tiles, 65535 where there is none.
    const uint16_t start =
        GetGame().GetCityIdAt((int32_t)GetLE32(bytes.data() + 12), (int32_t)GetLE32(bytes.data() + 16));
    // The expected city is looked up from the forged coordinates, so NotAtACity, which moves the
    // start to (3,4), expects 65535 here.
    EXPECT_EQ(GetLE16(posted[0]->GetPayload() + 4), start);
}

// The codes also fix which check answers first. NotNeighbours moves only the end to F while the
// cells still walk to B, yet it expects the neighbour code and not kBuildTrackBadEnd.
// AWalkThatMissesTheEnd turns the middle step into a diagonal, so the walk ends one row off B.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildTrackRefusals,
    ::testing::Values(
        Refusal{"ForgedCost",
                [](std::vector<uint8_t>& b)
                {
                    TrackCostTotals totals;
                    totals.Read(b.data() + kTotals);
                    totals.totalToPay = 1;
                    totals.rightOfWay = 0;
                    totals.Write(b.data() + kTotals);
                },
                kBuildTrackBadRoute},
        Refusal{"CountBeyondTheMessage", [](std::vector<uint8_t>& b) { PutLE16(b.data() + kCount, 200); },
                kBuildTrackBadRoute},
        Refusal{"CountOneBeyond", [](std::vector<uint8_t>& b) { PutLE16(b.data() + kCount, 7); },
                kBuildTrackBadRoute},
        Refusal{"NoCells", [](std::vector<uint8_t>& b) { PutLE16(b.data() + kCount, 0); },
                kBuildTrackBadRoute},
        Refusal{"TooShort", [](std::vector<uint8_t>& b) { setSize(b, 12 + 40); }, kBuildTrackBadRoute},
        Refusal{"CellsLeaveTheMap",
                [](std::vector<uint8_t>& b)
                {
                    // Northward from A: the fifth step leaves the map.
                    const uint16_t north[5] = {DIRECTION_NORTH, DIRECTION_NORTH, DIRECTION_NORTH,
                                               DIRECTION_NORTH, DIRECTION_NORTH};
                    // Five cells need more room than the three of the original request, so the
                    // message is written anew by the request queue and only the totals are carried
                    // over.
                    TrackRouteRequest route;
                    route.x1 = 2;
                    route.y1 = 4;
                    route.x2 = 5;
                    route.y2 = 4;
                    route.totals.Read(b.data() + kTotals);
                    route.cells = north;
                    route.cellCount = 5;
                    ASSERT_EQ(GetApp().GetRequestQueue().BuildTrack(route, 0, nullptr), 1);
                    std::unique_ptr<CPacket> p(GetApp().GetRequestQueue().Pop());
                    b.assign(p->GetBlock(), p->GetBlock() + p->GetSize());
                },
                kBuildTrackBadRoute},
        Refusal{"ABadDirection", [](std::vector<uint8_t>& b) { PutLE16(b.data() + kCells + 2, 9); },
                kBuildTrackBadRoute},
        Refusal{"ATunnelInGrass", [](std::vector<uint8_t>& b) { PutLE16(b.data() + kCells + 2, 0x0102); },
                kBuildTrackBadRoute},
        Refusal{"AWalkThatMissesTheEnd", [](std::vector<uint8_t>& b) { PutLE16(b.data() + kCells + 2, 3); },
                kBuildTrackBadEnd},
        Refusal{"NotAtACity", [](std::vector<uint8_t>& b) { PutLE32(b.data() + 12, 3); }, kBuildTrackBadEnd},
        Refusal{"NotNeighbours",
                [](std::vector<uint8_t>& b)
                {
                    // F is too far from A.
                    PutLE32(b.data() + 20, 12);
                },
                TRACK_BUILD_NOT_NEIGHBOURS},
        Refusal{"AnotherCompanysRequest",
                [](std::vector<uint8_t>& b)
                {
                    // Bob is present in neither city.
                    InitPacketHeader(b.data(), (int)b.size(), COMMAND_BUILD_TRACK, 1, 0);
                },
                TRACK_BUILD_NO_ACCESS}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

TEST_F(BuildTrackCommand, ARequestWithoutACompanyIsDropped)
{
    // Neither number belongs to a company: one is negative, the other lies beyond the two players
    // added here.
    for (int player : {-1, 6})
    {
        std::vector<uint8_t> bytes = request("AAA", "BBB");
        ASSERT_FALSE(bytes.empty());
        InitPacketHeader(bytes.data(), (int)bytes.size(), COMMAND_BUILD_TRACK, player, 0);
        execute(bytes);
        EXPECT_TRUE(log->contains("Engine_DoCmd_BuildTrack: player=" + std::to_string(player)));
        // Not even a refusal is posted. The log line is the only trace of the request.
        EXPECT_TRUE(updates().empty());
        EXPECT_EQ(segments().GetSegment(0, false), nullptr);
    }
    // The check alone says so too.
    std::vector<uint8_t> bytes = request("AAA", "BBB");
    InitPacketHeader(bytes.data(), (int)bytes.size(), COMMAND_BUILD_TRACK, -1, 0);
    auto* block = new uint8_t[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    // This packet lives on the stack, so the check must leave it to its caller, unlike the
    // handler, which is handed one made with new.
    CPacket message(block);
    EXPECT_EQ(Engine_DoCmd_BuildTrackCheck(&message), TRACK_BUILD_NO_PLAYER);
}

TEST_F(BuildTrackCommand, TheRoutesPriceIsTheSearchs)
{
    // A diagonal and straight steps, and a cell that claims a tunnel where none can be dug.
    const uint16_t cells[] = {track_test::cell(DIRECTION_EAST), track_test::cell(3),
                              track_test::cell(DIRECTION_EAST)};
    TrackCostTotals totals;
    ASSERT_TRUE(Engine_PriceTrackRoute(2, 4, cells, 3, ann->GetPlayerId(), false, totals));
    // The price covers the steps alone. The stations are no part of it and come on top when the
    // command books the route.
    EXPECT_EQ(totals.totalToPay, 2 * kStraightTotal + kDiagonalTotal);
    EXPECT_EQ(totals.rightOfWay, 2 * kStraightLand + kDiagonalLand);
    EXPECT_EQ(totals.layingLabour, 2 * kStraightLabour + kDiagonalLabour);
    EXPECT_EQ(totals.runningCost, 2 * kStraightRun + kDiagonalRun);
    // After an east step direction 3 is accepted above, but 5 turns too sharply, and one such turn
    // refuses the whole route.
    const uint16_t sharp[] = {track_test::cell(DIRECTION_EAST), track_test::cell(5)};
    EXPECT_FALSE(Engine_PriceTrackRoute(2, 4, sharp, 2, ann->GetPlayerId(), false, totals));
    const uint16_t dug[] = {track_test::cell(DIRECTION_EAST, true)};
    EXPECT_FALSE(Engine_PriceTrackRoute(2, 4, dug, 1, ann->GetPlayerId(), false, totals));
}

} // namespace
