// Track atoms on a small map of ten-mile squares: the length of each kind of piece, work and cost
// from the tile, construction with the tunnel first and its two reports, the saved record at both
// of its forms, and the tile's list of atoms with its exits, crossings and signposts.
#include "tests/world/TrackFixture.h"

#include "app/shell/VaspApp.h"
#include "lib/MessageIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace track_test;

namespace
{

class TrackAtomTest : public TrackGame
{
protected:
    // An atom of no segment on the tile.
    static std::unique_ptr<CTrackAtom> atomAt(int x, int y, int in, int out, bool tunnel = false)
    {
        auto atom = std::make_unique<CTrackAtom>();
        atom->m_iX = x;
        atom->m_iY = y;
        atom->m_cInDirection = (uint8_t)in;
        atom->m_cOutDirection = (uint8_t)out;
        atom->m_bTunnel = tunnel ? 1 : 0;
        return atom;
    }
    // The work progress updates posted since the last call: (atom index, value).
    static std::vector<std::pair<int, uint32_t>> progressUpdates()
    {
        std::vector<std::pair<int, uint32_t>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_TRACK_WORK_PROGRESS)
            {
                const uint8_t* b = p->GetPayload();
                uint16_t index = 0;
                uint32_t value = 0;
                std::memcpy(&index, b + 4, 2);
                std::memcpy(&value, b + 6, 4);
                out.push_back({index, value});
            }
            delete p;
        }
        city_test::drainQueue(GetApp().GetAIQueue());
        return out;
    }
};

TEST_F(TrackAtomTest, LengthOnATenMileMap)
{
    struct Case
    {
        int in, out, factor, miles;
    } cases[] = {
        {2, 6, 1000, 10},                   // straight through, east to west
        {0, 4, 1000, 10}, {5, 1, 1414, 14}, // diagonal through
        {2, 5, 1207, 12},                   // a bend from straight to diagonal
        {1, 4, 1207, 12}, {2, 2, 500, 5},   // an end piece
        {3, 3, 707, 7},                     // a diagonal end piece
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out);
        auto atom = atomAt(1, 1, c.in, c.out);
        EXPECT_EQ(atom->GetLengthFactor(), c.factor);
        EXPECT_EQ(atom->GetLength(), c.miles);
    }

    // A chain sums its pieces; built only, a half-built atom counts half.
    auto a = atomAt(1, 1, 2, 2), b = atomAt(2, 1, 6, 2), c = atomAt(3, 1, 6, 6);
    a->m_pNext = b.get();
    b->m_pNext = c.get();
    b->m_iTotalWork = 100;
    b->m_iRemainingWork = 50;
    EXPECT_EQ(CTrackAtom::SumLength(a.get(), false), 20);
    EXPECT_EQ(CTrackAtom::SumLength(a.get(), true), 15);
}

TEST_F(TrackAtomTest, WorkComesFromTheTileAndTheTunnelTable)
{
    auto plain = atomAt(2, 2, 2, 6);
    EXPECT_EQ(plain->ComputeWork(), 0);
    EXPECT_EQ(plain->m_iTotalWork, kGrassWork);
    EXPECT_EQ(plain->m_iRemainingWork, kGrassWork);

    auto bend = atomAt(2, 2, 2, 5);
    bend->ComputeWork();
    EXPECT_EQ(bend->m_iTotalWork, kGrassWork * 1207 / 1000);

    // Mountain kind 9 in 1850: a cost of 500,000 at the tunnel multiple of 60.
    ASSERT_EQ(GetGame().GetEngineOptions().nTunnelCostMultiplier, 60);
    tile(4, 4)->SetTerrain(TERRAIN_TYPE_MOUNTAIN_1, 1);
    terrain[TERRAIN_TYPE_MOUNTAIN_1].iWUToBuildTrackPerTile = 700;
    auto tunnel = atomAt(4, 4, 0, 4, true);
    EXPECT_EQ(tunnel->ComputeWork(), 300000);
    EXPECT_EQ(tunnel->m_iTotalTunnelWork, 300000);
    EXPECT_EQ(tunnel->m_iRemainingTunnelWork, 300000);
    EXPECT_EQ(tunnel->m_iTotalWork, 300700);

    // Work beyond 32 bits is capped; off the map an atom needs one unit.
    terrain[TERRAIN_TYPE_MOUNTAIN_1].iWUToBuildTrackPerTile = INT32_MAX;
    tunnel->ComputeWork();
    EXPECT_EQ(tunnel->m_iTotalWork, INT32_MAX);
    ScopedCaptureLogger quiet;
    auto off = atomAt(40, 40, 2, 6);
    EXPECT_EQ(off->ComputeWork(), 0);
    EXPECT_EQ(off->m_iTotalWork, 1);
    EXPECT_EQ(off->m_iRemainingWork, 1);
}

TEST_F(TrackAtomTest, CostComponents)
{
    // The wage is the base wage without a segment; signals are the oldest type's, Timetable.
    const CEngineOptions& options = GetGame().GetEngineOptions();
    ASSERT_EQ(options.nBaseWageRate, 120);
    auto atom = atomAt(2, 2, 2, 6);
    TrackCostTotals totals;
    ASSERT_EQ(atom->ComputeCost(totals, 0), 0);
    EXPECT_EQ(totals.signals, 2500);                        // 1000 a mile x 10 miles x 0.25
    EXPECT_EQ(totals.layingLabour, kGrassWork * 120 / 100); // 120
    EXPECT_EQ(totals.rightOfWay, kGrassLand);
    EXPECT_EQ(totals.runningCost, kFlatRunCost);
    EXPECT_EQ(totals.tunnels, 0);
    EXPECT_EQ(totals.crossingFees, 0);
    EXPECT_EQ(totals.totalToPay, 2500 + 120 + 1000); // the running cost is not paid
    EXPECT_EQ(totals.unused, 0);

    // A tunnel pays the tunnel cost at the base wage; a bend pays what it crosses.
    tile(4, 4)->SetTerrain(TERRAIN_TYPE_MOUNTAIN_1, 1);
    auto tunnel = atomAt(4, 4, 0, 5, true);
    ASSERT_EQ(tunnel->ComputeCost(totals, 0), 0);
    EXPECT_EQ(totals.tunnels, 500000 * 120 / 100);
    EXPECT_EQ(totals.signals, (int32_t)(1000 * 12 * 0.25));
    EXPECT_EQ(totals.totalToPay, totals.tunnels + totals.signals + totals.layingLabour + totals.rightOfWay);

    ScopedCaptureLogger quiet;
    EXPECT_EQ(atomAt(-1, 2, 2, 6)->ComputeCost(totals, 0), TRACKATOM_NO_TILE);
}

TEST_F(TrackAtomTest, BuildSpendsTheTunnelFirstAndReportsStartAndFinish)
{
    CPlayer* owner = addPlayer();
    auto atom = atomAt(2, 2, 2, 6);
    atom->m_iTotalWork = atom->m_iRemainingWork = 300;
    atom->m_iTotalTunnelWork = atom->m_iRemainingTunnelWork = 100;
    drainQueues();

    int32_t used = 0;
    int64_t money = 0;
    EXPECT_FALSE(atom->Build(150, 100, used, money, owner));
    EXPECT_EQ(used, 150);
    EXPECT_EQ(atom->m_iRemainingTunnelWork, 0);
    EXPECT_EQ(atom->m_iRemainingWork, 150);
    EXPECT_EQ(money, 100 * 100 / 60 + 50 * 100 / 100); // tunnel wages over the tunnel multiple
    EXPECT_EQ(atom->m_iMoneySpent, 216);
    EXPECT_EQ(progressUpdates(), (std::vector<std::pair<int, uint32_t>>{{0xFFFF, 0}}));

    // Started already: no news until it is done.
    EXPECT_FALSE(atom->Build(100, 100, used, money, owner));
    EXPECT_TRUE(progressUpdates().empty());
    EXPECT_EQ(owner->GetMonthlyLedger().GetValue(0, LedgerCategory::ConstructionSpending), 0);

    EXPECT_TRUE(atom->Build(100, 100, used, money, owner));
    EXPECT_EQ(used, 50);
    EXPECT_EQ(money, 50);
    EXPECT_EQ(atom->m_iMoneySpent, 366);
    EXPECT_EQ(progressUpdates(), (std::vector<std::pair<int, uint32_t>>{{0xFFFF, 366}}));
    // The money of a finished atom is the owner's construction spending.
    EXPECT_EQ(owner->GetMonthlyLedger().GetValue(0, LedgerCategory::ConstructionSpending), 366);

    // A finished atom takes nothing.
    EXPECT_TRUE(atom->Build(100, 100, used, money, owner));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(money, 0);
    EXPECT_TRUE(progressUpdates().empty());
}

TEST_F(TrackAtomTest, ATunnelMultipleOfZeroDividesNothing)
{
    GetGame().GetEngineOptions().nTunnelCostMultiplier = 0;
    auto atom = atomAt(2, 2, 2, 6);
    atom->m_iTotalWork = atom->m_iRemainingWork = 10;
    atom->m_iTotalTunnelWork = atom->m_iRemainingTunnelWork = 10;
    int32_t used = 0;
    int64_t money = 0;
    EXPECT_TRUE(atom->Build(10, 100, used, money, nullptr));
    EXPECT_EQ(money, 10);
    drainQueues();
}

TEST_F(TrackAtomTest, SavedRecordAtBothForms)
{
    auto atom = atomAt(0, 0, 0, 3, true);
    atom->m_bKeyframe = 1;
    atom->m_iRemainingWork = 70;
    atom->m_iTotalWork = 90;
    atom->m_iMoneySpent = -5;
    atom->m_iRemainingTunnelWork = 20;
    atom->m_iTotalTunnelWork = 30;
    platform::MemFile file;
    {
        CVersionedArchive out(&file, platform::Archive::store);
        atom->WriteToArchive(out);
        out.flush();
    }
    tilegrid_test::Bytes expected;
    expected.u8(3).u32(1).u32(1).u32(70).u32(90).u32((uint32_t)-5).u32(20).u32(30);
    EXPECT_EQ(file.data(), expected.b);

    struct Case
    {
        uint32_t version;
        int32_t tunnelLeft, tunnelTotal;
        size_t bytesRead;
    } cases[] = {
        {CVersionedArchive::MakeVersion(0, 0, 5, 51), 20, 30, 29},
        {CVersionedArchive::MakeVersion(0, 0, 5, 50), 0, 0, 21},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        platform::MemFile in(expected.b);
        CVersionedArchive archive(&in, platform::Archive::load);
        archive.SetVersion((uint8_t)(c.version >> 24), (uint8_t)(c.version >> 16), (uint8_t)(c.version >> 8),
                           (uint8_t)c.version);
        CTrackAtom back;
        uint8_t nextIn = 0;
        ASSERT_TRUE(back.ReadFromArchive(archive, 7, 4, 5, kNoDirection, nextIn));
        EXPECT_EQ(archive.bytesLeft(), (int64_t)(expected.b.size() - c.bytesRead));
        EXPECT_EQ(nextIn, 3);
        EXPECT_EQ(back.m_cInDirection, 3); // no in-direction given: the out-direction
        EXPECT_EQ(back.m_cOutDirection, 3);
        EXPECT_EQ(back.m_iX, 4);
        EXPECT_EQ(back.m_iY, 5);
        EXPECT_EQ(back.m_iSegmentId, 7);
        EXPECT_EQ(back.m_bKeyframe, 1);
        EXPECT_EQ(back.m_bTunnel, 1);
        EXPECT_EQ(back.m_iRemainingWork, 70);
        EXPECT_EQ(back.m_iTotalWork, 90);
        EXPECT_EQ(back.m_iMoneySpent, -5);
        EXPECT_EQ(back.m_iRemainingTunnelWork, c.tunnelLeft);
        EXPECT_EQ(back.m_iTotalTunnelWork, c.tunnelTotal);
    }

    platform::MemFile shortFile(std::vector<uint8_t>(expected.b.begin(), expected.b.begin() + 10));
    CVersionedArchive archive(&shortFile, platform::Archive::load);
    archive.SetVersion(1, 0, 0, 29);
    CTrackAtom back;
    uint8_t nextIn = 0;
    EXPECT_FALSE(back.ReadFromArchive(archive, 0, 0, 0, 6, nextIn));
}

TEST_F(TrackAtomTest, TileListExitsAndSignposts)
{
    CTile* t = tile(5, 5);
    auto a = atomAt(5, 5, 2, 6), b = atomAt(5, 5, 0, 4);
    t->AddAtom(a.get());
    t->AddAtom(b.get());
    EXPECT_EQ(t->GetFirstAtom(), b.get()); // newest first
    EXPECT_EQ(b->m_pNextOnTile, a.get());
    // Atoms of no segment are not live.
    EXPECT_EQ(t->GetFirstLiveAtom(), nullptr);
    EXPECT_TRUE(t->CanUseExit(2, nullptr));
    EXPECT_FALSE(t->CanPlaceSignpost()); // two atoms

    // A planned atom on the tile takes its exits.
    auto planned = atomAt(5, 5, 1, 5);
    EXPECT_FALSE(t->CanUseExit(1, planned.get()));
    EXPECT_FALSE(t->CanUseExit(5, planned.get()));
    EXPECT_TRUE(t->CanUseExit(3, planned.get()));
    EXPECT_FALSE(t->CanUseExit(8, nullptr));

    t->RemoveAtom(b.get());
    t->RemoveAtom(b.get()); // not on the list any more: nothing happens
    EXPECT_EQ(t->GetFirstAtom(), a.get());
    EXPECT_TRUE(t->CanPlaceSignpost());
    a->m_bTunnel = 1;
    EXPECT_FALSE(t->CanPlaceSignpost());
    a->m_bTunnel = 0;
    terrain[TERRAIN_TYPE_GRASS].fSignpostAllowed = 0;
    EXPECT_FALSE(t->CanPlaceSignpost());
    t->RemoveAtom(a.get());
    terrain[TERRAIN_TYPE_GRASS].fSignpostAllowed = 1;
    EXPECT_FALSE(t->CanPlaceSignpost()); // no atom to stand by
}

TEST_F(TrackAtomTest, ExitsAndCrossingsOfLiveTrack)
{
    // Track lies on its tiles once it starts at a city.
    readCities(city_test::cityFile({city_test::simpleCity("AAA", 3, 2)}));
    CPlayer* ann = addPlayer("Ann");
    CPlayer* bob = addPlayer("Bob");
    // Ann's track runs west to east through (5, 2).
    CTrackSegment* east = lay(ann->GetPlayerId(), 3, 2, {cell(2), cell(2), cell(2), cell(2)});
    ASSERT_NE(east, nullptr);
    const CEngineOptions& options = GetGame().GetEngineOptions();

    CTile* t = tile(5, 2);
    EXPECT_NE(t->GetFirstLiveAtom(), nullptr);
    EXPECT_FALSE(t->CanUseExit(2, nullptr));
    EXPECT_FALSE(t->CanUseExit(6, nullptr));
    EXPECT_TRUE(t->CanUseExit(0, nullptr));
    // North to south across Ann's track: her own fee for Ann, the other fee for Bob.
    EXPECT_EQ(t->GetCrossingCost(0, 4, ann->GetPlayerId(), nullptr), options.nTrackCrossingCost_Owner);
    EXPECT_EQ(t->GetCrossingCost(0, 4, bob->GetPlayerId(), nullptr), options.nTrackCrossingCost_Other);
    // Along it, or from a corner that stays on one side, nothing; one planned crossing pays the
    // owner's fee.
    EXPECT_EQ(t->GetCrossingCost(2, 6, bob->GetPlayerId(), nullptr), 0);
    EXPECT_EQ(t->GetCrossingCost(3, 5, bob->GetPlayerId(), nullptr), 0);
    EXPECT_EQ(t->GetCrossingCost(3, 3, bob->GetPlayerId(), nullptr), 0);
    auto planned = atomAt(5, 2, 1, 5);
    EXPECT_EQ(t->GetCrossingCost(0, 4, bob->GetPlayerId(), planned.get()),
              options.nTrackCrossingCost_Owner + options.nTrackCrossingCost_Other);

    // Deleted track is gone from the tile.
    segments().DeleteSegment(east->GetId());
    EXPECT_EQ(t->GetFirstLiveAtom(), nullptr);
    EXPECT_TRUE(t->CanUseExit(2, nullptr));
    EXPECT_EQ(t->GetCrossingCost(0, 4, bob->GetPlayerId(), nullptr), 0);
    drainQueues();
}

} // namespace
