// Cargo queues: the hold time of popping, taking 5 of 8 cars (the head split), a head not yet ready
// (nothing moves, whole or split), expiry at the origin against elsewhere, and the saved form: the
// round trip, the older forms read as the current one, forged handover and item counts refused,
// and the committed fuzz seeds.
#include "tests/world/CargoFixture.h"
#include "tests/world/CargoSeeds.h"

#include "lib/VersionedArchive.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace cargo_test;
using namespace cargo_seeds;

namespace
{

using CargoQueueTest = CargoGame;

std::vector<uint8_t> saveQueue(CCargoQueue& queue)
{
    platform::MemFile file;
    CVersionedArchive archive(&file, platform::Archive::store);
    archive.SetVersion(1, 0, 0, 29);
    EXPECT_EQ(queue.ReadWriteGameData(archive), 0);
    archive.flush();
    return file.data();
}

int loadQueue(CCargoQueue& queue, const std::vector<uint8_t>& bytes, uint32_t version = kCurrentForm)
{
    platform::MemFile file(bytes);
    CVersionedArchive archive(&file, platform::Archive::load);
    archive.SetVersion((uint8_t)(version >> 24), (uint8_t)(version >> 16), (uint8_t)(version >> 8),
                       (uint8_t)version);
    return queue.ReadWriteGameData(archive);
}

std::vector<int> cars(const CCargoQueue& queue)
{
    std::vector<int> out;
    for (const CLinkedQueueItem* item = queue.GetHead(); item; item = item->m_pNext)
        out.push_back(static_cast<const CCargo*>(item)->m_cQuantity);
    return out;
}

TEST_F(CargoQueueTest, PoppingWaitsForTheHoldTime)
{
    CCargoQueue queue;
    CCargo* lot = cargo(a, b, 4);
    lot->SetHoldUntil(4);
    EXPECT_EQ(lot->m_tHoldInQueueUntil, now + 4);
    queue.AddCargo(lot, true);
    queue.AddCargo(cargo(a, b, 2), true);
    EXPECT_EQ(queue.GetCargoCount(), 6);
    // The head holds back the ready lot behind it.
    EXPECT_EQ(queue.PopReady(), nullptr);
    advance(1);
    EXPECT_EQ(queue.PopReady(), lot);
    EXPECT_EQ(queue.GetCargoCount(), 2);
    delete lot;
}

TEST_F(CargoQueueTest, TakingFiveOfEightSplitsTheHead)
{
    CCargoQueue from, to;
    from.AddCargo(cargo(a, d, 8, 1, 400, 3), true);
    from.AddCargo(cargo(a, d, 2), true);
    to.AddCargo(cargo(a, d, 1), true);
    CCargo::ResetCounters();

    EXPECT_EQ(from.TakeCargo(&to, 5, 12), 5);
    EXPECT_EQ(cars(from), (std::vector<int>{3, 2}));
    EXPECT_EQ(cars(to), (std::vector<int>{1, 5}));
    EXPECT_EQ(from.GetCargoCount(), 5);
    EXPECT_EQ(to.GetCargoCount(), 6);
    const CCargo* moved = static_cast<const CCargo*>(to.GetTail());
    EXPECT_EQ(moved->m_tHoldInQueueUntil, now + 12);
    EXPECT_EQ(moved->m_tOriginTime, now - 3);
    EXPECT_EQ(from.GetFirst()->m_tHoldInQueueUntil, 0); // the rest waits as it was
    EXPECT_EQ(CCargo::GetCounters().split, 1);

    // More than the queue holds: every lot goes whole.
    EXPECT_EQ(from.TakeCargo(&to, 10, 0), 5);
    EXPECT_TRUE(from.IsEmpty());
    EXPECT_EQ(from.GetCargoCount(), 0);
    EXPECT_EQ(cars(to), (std::vector<int>{1, 5, 3, 2}));
    EXPECT_EQ(to.GetCargoCount(), 11);
    EXPECT_EQ(CCargo::GetCounters().split, 1);
    EXPECT_EQ(from.TakeCargo(&to, 10, 0), 0);
}

TEST_F(CargoQueueTest, AHeadNotYetReadyMovesNothing)
{
    for (int headCars : {4, 5, 8})
    {
        SCOPED_TRACE(headCars);
        CCargoQueue from, to;
        CCargo* head = cargo(a, d, headCars);
        head->SetHoldUntil(1);
        from.AddCargo(head, true);
        from.AddCargo(cargo(a, d, 2), true);
        CCargo::ResetCounters();
        EXPECT_EQ(from.TakeCargo(&to, 5, 12), 0);
        EXPECT_EQ(cars(from), (std::vector<int>{headCars, 2}));
        EXPECT_EQ(from.GetCargoCount(), headCars + 2);
        EXPECT_TRUE(to.IsEmpty());
        EXPECT_EQ(CCargo::GetCounters().split, 0);
    }
}

TEST_F(CargoQueueTest, CargoExpiresSoonerAtItsOrigin)
{
    CCargoQueue queue;
    // Expiration age 100: at the origin after more than 50, elsewhere from 200 on.
    struct Lot
    {
        int origin, age, cars;
        bool expires;
    } lots[] = {
        {a, 51, 1, true}, {b, 51, 2, false}, {a, 50, 4, false}, {b, 200, 8, true}, {b, 199, 16, false},
    };
    for (const Lot& lot : lots)
        queue.AddCargo(cargo(lot.origin, d, lot.cars, 1, 100, lot.age), true);
    queue.AddCargo(cargo(a, d, 32, 0, 100, 60), true); // passengers
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{2, 4, 16}));
    EXPECT_EQ(queue.GetCargoCount(), 22);
    EXPECT_EQ(stat(a, CityCargoStat::ExpiredUnits + 1), 9);
    EXPECT_EQ(stat(a, CityCargoStat::ExpiredUnits + 0), 32);
    EXPECT_EQ(stat(b, CityCargoStat::ExpiredUnits + 1), 0);
    EXPECT_EQ(CCargo::GetCounters().expired, 3);

    log->clear();
    queue.Dump();
    EXPECT_TRUE(log->contains("   m_nCargoCount = 22"));
}

// The daily purge of a queue that changes between purges: lots leave from the head whole and in
// part, others arrive behind, and each purge still takes exactly the lots expired by then, in
// queue order. A sorted queue takes a lot in its middle.
TEST_F(CargoQueueTest, EachDailyPurgeFindsWhatHasExpiredSinceTheLast)
{
    CCargoQueue queue, moved;
    // Expiration age 100: at the origin after more than 50, elsewhere from 200 on.
    CCargo* first = cargo(a, d, 1, 1, 100);
    queue.AddCargo(first, true);
    queue.AddCargo(cargo(b, d, 2, 1, 100), true);
    queue.AddCargo(cargo(a, d, 4, 1, 100), true);
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{1, 2, 4}));

    advance(13); // 52 quarter ticks: the lots from AAA have expired here
    EXPECT_EQ(queue.PopReady(), first);
    delete first;
    queue.AddCargo(cargo(a, d, 8, 1, 100), true);
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{2, 8}));
    EXPECT_EQ(stat(a, CityCargoStat::ExpiredUnits + 1), 4);
    EXPECT_EQ(queue.GetCargoCount(), 10);

    // One car of the head leaves; the rest stays as old as it was.
    EXPECT_EQ(queue.TakeCargo(&moved, 1, 0), 1);
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{1, 8}));
    advance(12); // the lot of 8 is 48 old
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{1, 8}));
    advance(1); // 52
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{1}));
    advance(24); // the lot from BBB is 200 old: expired anywhere
    queue.PurgeExpiredCargo(a);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetCargoCount(), 0);
    EXPECT_EQ(stat(a, CityCargoStat::ExpiredUnits + 1), 4 + 8 + 1);
    EXPECT_EQ(CCargo::GetCounters().expired, 3);
    // A queue purged for another city applies the origin rule to that city.
    queue.AddCargo(cargo(b, d, 16, 1, 100, 60), true);
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{16}));
    queue.PurgeExpiredCargo(b);
    EXPECT_TRUE(queue.IsEmpty());

    // Sorted by origin time: the newest of three loaded lots is the tail; a lot older than it but
    // newer than the others goes before it.
    SavedQueue saved = twoLots();
    saved.mode = 1;
    saved.cargo.push_back(saved.cargo[1]);
    for (size_t i = 0; i < saved.cargo.size(); ++i)
    {
        saved.cargo[i].origin = (uint16_t)b;
        saved.cargo[i].quantity = (uint16_t)(1 << i);
        saved.cargo[i].expiration = 100;
        saved.cargo[i].handoffs.clear();
        saved.cargo[i].handoffCount = 0;
    }
    saved.cargo[0].originTime = (uint32_t)now - 150;
    saved.cargo[1].originTime = (uint32_t)now - 120;
    saved.cargo[2].originTime = (uint32_t)now;
    CCargoQueue sorted;
    ASSERT_EQ(loadQueue(sorted, queueBytes(kCurrentForm, saved)), 0);
    sorted.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(sorted), (std::vector<int>{1, 2, 4}));
    sorted.AddCargo(cargo(b, d, 8, 1, 100, 60), true);
    EXPECT_EQ(cars(sorted), (std::vector<int>{1, 2, 8, 4}));
    advance(15); // ages 210, 180, 120 and 60
    sorted.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(sorted), (std::vector<int>{2, 8, 4}));
    advance(5); // 230, 200, 140 and 80
    sorted.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(sorted), (std::vector<int>{8, 4}));
    EXPECT_EQ(sorted.GetCargoCount(), 12);
    sorted.DeleteAll();
    moved.DeleteAll();
}

TEST_F(CargoQueueTest, TheSavedQueueRoundTrips)
{
    CCargoQueue queue;
    CCargo* freight = cargo(a, d, 8, 1, 400, 0, 2);
    freight->m_iCurrentCarrier = 1;
    freight->AddHandoff((uint16_t)b, 0);
    freight->AddHandoff((uint16_t)c, 2);
    freight->m_rFlags |= CARGO_FLAG_SHORTLINE;
    queue.AddCargo(freight, true);
    CCargo* passengers = cargo(b, c, 3, 0, 96);
    passengers->SetHoldUntil(6);
    queue.AddCargo(passengers, true);
    queue.m_tDelay = 37;

    const std::vector<uint8_t> bytes = saveQueue(queue);
    CCargoQueue again;
    ASSERT_EQ(loadQueue(again, bytes), 0);
    EXPECT_EQ(again.m_tDelay, 37);
    EXPECT_EQ(again.GetCargoCount(), 11);
    ASSERT_EQ(cars(again), (std::vector<int>{8, 3}));
    const CCargo* first = again.GetFirst();
    EXPECT_EQ(first->m_iCurrentCarrier, 1);
    EXPECT_EQ(first->m_iOrigin, a);
    EXPECT_EQ(first->m_iDestination, d);
    EXPECT_EQ(first->m_rFlags, 0x40 | 0x80 | 2);
    EXPECT_EQ(first->m_tOriginTime, now);
    EXPECT_EQ(first->m_tExpirationAge, 400);
    ASSERT_EQ(first->m_cHandoffs, 2);
    EXPECT_EQ(first->m_pHandoffs[1].m_iCity, c);
    EXPECT_EQ(first->m_pHandoffs[1].m_iCarrier, 2);
    const CCargo* second = static_cast<const CCargo*>(first->m_pNext);
    EXPECT_EQ(second->GetClass(), 0);
    EXPECT_EQ(second->m_tHoldInQueueUntil, now + 6);
    EXPECT_EQ(second->m_iCurrentCarrier, kNoCarrier);
    EXPECT_EQ(saveQueue(again), bytes);
    // The layout is the one the seeds are written from.
    SavedQueue expected = twoLots();
    expected.cargo[0].origin = (uint16_t)a;
    expected.cargo[0].destination = (uint16_t)d;
    expected.cargo[0].originTime = (uint32_t)now;
    expected.cargo[0].holdTime = 0; // a new cargo may leave at once
    expected.cargo[0].handoffs = {{(uint16_t)b, 0}, {(uint16_t)c, 2}};
    expected.cargo[1].origin = (uint16_t)b;
    expected.cargo[1].destination = (uint16_t)c;
    expected.cargo[1].originTime = (uint32_t)now;
    expected.cargo[1].holdTime = (uint32_t)now + 6;
    EXPECT_EQ(bytes, queueBytes(kCurrentForm, expected));
}

TEST_F(CargoQueueTest, OlderFormsReadAsTheCurrentOne)
{
    const std::vector<uint8_t> current = queueBytes(kCurrentForm, twoLots());
    SavedQueue undelayed = twoLots();
    undelayed.delay = 0;
    struct Case
    {
        uint32_t version;
        std::vector<uint8_t> expected;
    } cases[] = {
        {kWordFlagsForm, current},
        {kSkippedWordForm, queueBytes(kCurrentForm, undelayed)},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.version);
        CCargoQueue queue;
        ASSERT_EQ(loadQueue(queue, queueBytes(k.version, twoLots()), k.version), 0);
        EXPECT_EQ(queue.GetCargoCount(), 11);
        // The flag word's high byte, its bit 0 for the shortline and the class for freight.
        EXPECT_EQ(queue.GetFirst()->m_rFlags, 0x40 | 0x80 | 2);
        EXPECT_EQ(saveQueue(queue), k.expected);
    }
}

TEST_F(CargoQueueTest, ForgedCountsAreRefused)
{
    struct Case
    {
        const char* what;
        uint32_t version;
        void (*forge)(SavedQueue&);
        int code;
    } cases[] = {
        {"200 handovers in a current lot", kCurrentForm, [](SavedQueue& q) { q.cargo[0].handoffCount = 200; },
         CARGO_BAD_RECORD},
        {"300 handovers in an old lot", kWordFlagsForm, [](SavedQueue& q) { q.cargo[1].handoffCount = 300; },
         CARGO_BAD_RECORD},
        {"65535 handovers in an old lot", kSkippedWordForm,
         [](SavedQueue& q) { q.cargo[0].handoffCount = 65535; }, CARGO_BAD_RECORD},
        {"three handovers of which two were written", kCurrentForm,
         [](SavedQueue& q)
         {
             q.cargo[0].handoffCount = 3;
             q.cargo.pop_back();
         },
         CARGO_BAD_RECORD},
        {"a lot of no cars", kCurrentForm, [](SavedQueue& q) { q.cargo[1].quantity = 0; }, CARGO_BAD_RECORD},
        {"a lot of -5 cars", kCurrentForm, [](SavedQueue& q) { q.cargo[1].quantity = 0xFFFB; },
         CARGO_BAD_RECORD},
        {"a million lots", kCurrentForm, [](SavedQueue& q) { q.count = 1000000; }, 1},
        {"a third lot that is not there", kCurrentForm, [](SavedQueue& q) { q.count = 3; }, CARGO_BAD_RECORD},
        {"a queue of mode 2", kCurrentForm, [](SavedQueue& q) { q.mode = 2; }, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        log->clear();
        SavedQueue saved = twoLots();
        k.forge(saved);
        {
            CCargoQueue queue;
            EXPECT_EQ(loadQueue(queue, queueBytes(k.version, saved), k.version), k.code);
            EXPECT_EQ(
                queue.GetCargoCount(), (int32_t)[&] {
                    int32_t n = 0;
                    for (int q : cars(queue))
                        n += q;
                    return n;
                }());
        }
        EXPECT_FALSE(errorLines().empty());
        EXPECT_EQ(CCargo::GetHeapStats(false).blocks, 0u);
        EXPECT_EQ(CCargo::GetHeapStats(true).blocks, 0u);
    }
}

TEST_F(CargoQueueTest, SavedTimesMayLieAnywhereInThirtyTwoBits)
{
    SavedQueue saved = twoLots();
    saved.cargo[0].originTime = 0x80001000u; // long before the game began
    saved.cargo[1].originTime = 0x7FFFFFF0u; // far in its future
    saved.cargo[1].holdTime = 0;
    saved.cargo[1].origin = (uint16_t)a;
    CCargoQueue queue, moved;
    ASSERT_EQ(loadQueue(queue, queueBytes(kCurrentForm, saved)), 0);
    queue.PurgeExpiredCargo(a);
    EXPECT_EQ(cars(queue), (std::vector<int>{3}));
    EXPECT_EQ(queue.TakeCargo(&moved, 3, INT32_MAX), 3);
    EXPECT_EQ(moved.GetFirst()->m_tHoldInQueueUntil, INT32_MAX);
    CCargo* lot = static_cast<CCargo*>(moved.Pop());
    lot->m_iCurrentCarrier = (uint16_t)ann->GetPlayerId();
    lot->Deliver();
    delete lot;
    EXPECT_EQ(CCargo::GetCounters().complete, 1);
}

std::filesystem::path corpusDir()
{
    return std::filesystem::path(VELMARCH_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "CargoQueue";
}

// The fuzz seeds are written from their builders, never by hand: the committed texts must be the
// built ones and load whole. With VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the seeds are
// written instead.
TEST_F(CargoQueueTest, CommittedFuzzSeedsAreTheBuiltOnes)
{
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) std::filesystem::create_directories(corpusDir());
    for (const Seed& seed : cargoSeeds())
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        const std::vector<uint8_t> bytes =
            tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size());
        ASSERT_GE(bytes.size(), 4u);
        const uint32_t version =
            (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
        CCargoQueue queue;
        EXPECT_EQ(loadQueue(queue, std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), version), 0);
        EXPECT_EQ(queue.GetCargoCount(), 11);

        const std::string path = (corpusDir() / seed.fileName).string();
        if (write)
            WriteWholeFile(path, text);
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

} // namespace
