// ArrayList: growth rule, holes, ownership, sorted insertion, sorting and the archive block.
#include "lib/ArrayList.h"

#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace
{

// Flattens the list for comparison, one entry per used slot. A null slot reads as -999, so no test
// may store that value in an element.
std::vector<int> values(ArrayList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.getUsedSize(); ++i)
    {
        auto* o = static_cast<IntObject*>(list.get(i));
        out.push_back(o ? o->value : -999);
    }
    return out;
}

TEST(ArrayList, GrowthRuleTakesStepOrNeededCount)
{
    struct Case
    {
        int capacity, growBy, setIndex, expectCapacity;
    } cases[] = {
        {4, 1, 10, 11},  // the needed count beats 4 + 1
        {4, 20, 10, 24}, // the step beats the needed count
        {4, 0, 4, 5},    // a step of 0 grows by 1
        {4, 3, 2, 4},    // inside the capacity: no growth
    };
    for (const Case& c : cases)
    {
        // The new capacity is the larger of the index plus one and the old capacity plus the step.
        // For {4, 20, 10} that is max(11, 24) = 24. The list does not own its elements because x
        // lives on the stack.
        ArrayList list(false, false, c.capacity, c.growBy);
        IntObject x(1);
        list.setAt(c.setIndex, &x);
        EXPECT_EQ(list.getCapacity(), c.expectCapacity) << c.capacity << "/" << c.growBy << "/" << c.setIndex;
        EXPECT_EQ(list.getUsedSize(), c.setIndex + 1);
        for (int i = 0; i < c.setIndex; ++i)
            EXPECT_EQ(list.get(i), nullptr);
        EXPECT_EQ(list.get(c.setIndex), &x);
    }
}

TEST(ArrayList, AddGrowsByStepAndAddAllGrowsOnce)
{
    // A step of 0 is stored as 1, so the third add takes the capacity from 2 to 3.
    ArrayList list(true, false, 2, 0);
    EXPECT_EQ(list.getGrowBy(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.add(new IntObject(i)), i);
    EXPECT_EQ(list.getCapacity(), 3);

    ArrayList other(true, false, 1, 1);
    for (int i = 0; i < 5; ++i)
        other.add(new IntObject(10 + i));
    // This list must not own: its elements still belong to the two source lists, which delete them
    // when they go out of scope. An owning list here would delete them a second time.
    ArrayList sum(false, false, 2, 2);
    sum.addAll(list);
    EXPECT_EQ(sum.getCapacity(), 4); // 3 needed, 2 + 2 larger
    sum.addAll(other);
    EXPECT_EQ(sum.getCapacity(), 8); // 8 needed beats 4 + 2
    EXPECT_EQ(values(sum), (std::vector<int>{0, 1, 2, 10, 11, 12, 13, 14}));
}

TEST(ArrayList, IndexesOutOfRangeChangeNothing)
{
    ArrayList list(true, false, 4, 4);
    list.add(new IntObject(1));
    list.add(new IntObject(2));
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(2), nullptr);
    EXPECT_EQ(list.takeAt(5), nullptr);
    list.removeAt(-1, true);
    list.removeAt(2, true);
    list.remove(nullptr, true);
    EXPECT_EQ(list.indexOf(nullptr), -1);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
}

TEST(ArrayList, RemovalShiftsAndOwnershipRules)
{
    // Leaks are measured against this starting count, so the checks do not depend on the counter
    // being zero when the test begins.
    int live = IntObject::s_live;
    {
        ArrayList owning(true, false, 4, 4);
        IntObject* a = new IntObject(1);
        IntObject* b = new IntObject(2);
        IntObject* c = new IntObject(3);
        owning.add(a);
        owning.add(b);
        owning.add(c);
        owning.remove(b, true);
        EXPECT_EQ(values(owning), (std::vector<int>{1, 3}));
        // takeAt hands the element back without deleting it, so the caller has to delete it,
        // owning list or not.
        EXPECT_EQ(owning.takeAt(0), a);
        delete a;
        owning.removeAll(); // forgets c without deleting it, even though the list owns
        // By now b went with remove(b, true) and a was deleted by hand, which leaves c as the
        // single extra live object.
        EXPECT_EQ(IntObject::s_live, live + 1);
        delete c;
    }
    {
        ArrayList notOwning(false, false, 4, 4);
        notOwning.add(new IntObject(1));
        notOwning.add(new IntObject(2));
        notOwning.deleteAll(); // deletes even for a list that does not own
        EXPECT_EQ(notOwning.getUsedSize(), 0);
        EXPECT_EQ(notOwning.getCapacity(), 4);
        EXPECT_EQ(IntObject::s_live, live);
    }
    {
        ArrayList owning(true, false, 4, 4);
        owning.add(new IntObject(1));
        owning.freeAll();
        // Unlike deleteAll, which keeps the capacity of 4, freeAll gives up the array as well, so
        // the next add has to grow from nothing.
        EXPECT_EQ(owning.getCapacity(), 0);
        EXPECT_EQ(IntObject::s_live, live);
        owning.add(new IntObject(5)); // usable again after freeAll
        EXPECT_EQ(values(owning), (std::vector<int>{5}));
    }
    EXPECT_EQ(IntObject::s_live, live);
}

// insertSorted keeps descending order, while sort gives ascending order, so the two do not mix on
// one list. The second 3 passes 9, 5 and the first 3, then stops before 1, at index 3.
TEST(ArrayList, InsertSortedGoesBeforeFirstSmallerElement)
{
    ArrayList list(true, false, 2, 2);
    EXPECT_EQ(list.insertSorted(new IntObject(5), 0), 0);
    EXPECT_EQ(list.insertSorted(new IntObject(1), 0), 1);
    EXPECT_EQ(list.insertSorted(new IntObject(3), 0), 1);
    EXPECT_EQ(list.insertSorted(new IntObject(9), 0), 0);
    EXPECT_EQ(list.insertSorted(new IntObject(3), 0), 3); // equal: after the existing 3
    EXPECT_EQ(values(list), (std::vector<int>{9, 5, 3, 3, 1}));
}

TEST(ArrayList, SortOrdersAscending)
{
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 17, 150, 1000})
    {
        ArrayList list(true, false, 4, 4);
        std::vector<int> expect;
        for (int i = 0; i < n; ++i)
        {
            int v = (int)(rng() % 50); // many equal keys
            list.add(new IntObject(v));
            expect.push_back(v);
        }
        list.sort(0);
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(values(list), expect) << n;
    }
    // All keys are equal and only the tags differ. Just the values are compared afterwards, so the
    // order of equal elements is not pinned down here.
    ArrayList same(true, false, 4, 4);
    for (int i = 0; i < 5; ++i)
        same.add(new IntObject(4, i));
    same.sort(0);
    EXPECT_EQ(values(same), (std::vector<int>(5, 4)));
}

// Answers "less" to every comparison, itself included, as a careless compare might.
class NeverEqualObject : public IntObject
{
public:
    using IntObject::IntObject;
    // Claiming to be less even than itself breaks the ordering a sort relies on: a scan that waits
    // for an element that is not less never finds one and must be stopped by the list bounds.
    int compare(const LibObject*, int) const override { return -1; }
};

TEST(ArrayList, SortStaysInsideTheListWhenNoComparisonAnswersEqual)
{
    // Capacity equals the count, so a scan past the last element leaves the array.
    for (int n : {2, 3, 10, 64})
    {
        ArrayList list(true, false, n, 1);
        for (int i = 0; i < n; ++i)
            list.add(new NeverEqualObject(i));
        list.sort(0);
        std::vector<int> got = values(list);
        // No order is meaningful with such a compare, so the result is sorted first and only
        // checked for lost or duplicated elements.
        std::sort(got.begin(), got.end());
        std::vector<int> all(n);
        for (int i = 0; i < n; ++i)
            all[i] = i;
        EXPECT_EQ(got, all) << n; // every element still there, once
    }
}

TEST(ArrayList, NullSlotsSortLastAndInsertAfterTheElements)
{
    int live = IntObject::s_live;
    {
        ArrayList list(true, false, 4, 4);
        // Setting index 7 first makes the used size 8. The later calls fill slots 2, 4 and 5,
        // leaving four elements and four nulls to sort.
        list.setAt(7, new IntObject(3));
        list.setAt(2, new IntObject(8));
        list.setAt(4, new IntObject(1));
        list.setAt(5, new IntObject(3));
        list.sort(0);
        EXPECT_EQ(values(list), (std::vector<int>{1, 3, 3, 8, -999, -999, -999, -999}));
        ArrayList holes(true, false, 4, 4);
        // Storing a null still extends the list: the used size becomes 4, with nothing in it to
        // compare.
        holes.setAt(3, nullptr);
        holes.sort(0);
        EXPECT_EQ(values(holes), (std::vector<int>(4, -999)));

        // Holes are passed over; a null object has nothing to compare and goes to the end.
        ArrayList sorted(true, false, 4, 4);
        sorted.setAt(1, new IntObject(5));
        sorted.setAt(3, new IntObject(1));
        // The slots are null, 5, null, 1. The search skips slot 0, passes 5, skips slot 2 and
        // stops at 1, the first smaller element, so 3 goes in at index 3. The null then lands at
        // the end, index 5, and 9 goes before 5 at index 1.
        EXPECT_EQ(sorted.insertSorted(new IntObject(3), 0), 3);
        EXPECT_EQ(sorted.insertSorted(nullptr, 0), 5);
        EXPECT_EQ(sorted.insertSorted(new IntObject(9), 0), 1);
        EXPECT_EQ(values(sorted), (std::vector<int>{-999, 9, 5, -999, 3, 1, -999}));
    }
    EXPECT_EQ(IntObject::s_live, live);
}

class ThrowingObject : public IntObject
{
public:
    using IntObject::IntObject;
    int compare(const LibObject* other, int mode) const override { throw std::runtime_error("compare"); }
};

TEST(ArrayList, SortLogsAndRethrowsAFailedComparison)
{
    ScopedCaptureLogger log;
    ArrayList list(true, false, 4, 4);
    list.add(new ThrowingObject(1));
    list.add(new ThrowingObject(2));
    // The mode 7 has no meaning to this compare, which always throws; it is there to be found
    // again in the logged message.
    EXPECT_THROW(list.sort(7), std::runtime_error);
    EXPECT_TRUE(log->contains("Caught exception in ArrayList::sort(7)"));
    EXPECT_TRUE(log->contains("usedSize=2 size=4"));
}

TEST(ArrayList, DumpNamesNullSlots)
{
    ScopedCaptureLogger log;
    ArrayList list(false, false, 4, 4);
    IntObject a(1);
    a.setName("first");
    // Filling only index 2 leaves slots 0 and 1 null, so the dump has to report both by index
    // before it reaches the named object.
    list.setAt(2, &a);
    list.dump();
    EXPECT_EQ(log->texts(),
              (std::vector<std::string>{"\tNULL object at 0", "\tNULL object at 1", "LibObject(first)"}));
}

TEST(ArrayList, ArchiveBlockRoundTrip)
{
    platform::MemFile file;
    {
        // Capacity 7, step 3 and four elements are all different, so header words written or read
        // in the wrong order would show up.
        ArrayList list(true, true, 7, 3);
        for (int i = 0; i < 4; ++i)
            list.add(new IntObject(100 + i, i));
        CVersionedArchive out(&file, platform::Archive::store);
        EXPECT_EQ(list.ReadWriteGameData(out, nullptr), 0);
    }
    // Header words: capacity, used size, grow step, owns, thread-safe; then one block per element.
    const auto& bytes = file.data();
    ASSERT_GE(bytes.size(), 20u);
    // Reassembles the 32-bit word at index i from its bytes, lowest byte first, so the check does
    // not depend on the byte order of the host.
    auto word = [&](int i)
    { return bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | bytes[4 * i + 3] << 24; };
    EXPECT_EQ(word(0), 7);
    EXPECT_EQ(word(1), 4);
    EXPECT_EQ(word(2), 3);
    EXPECT_EQ(word(3), 1);
    EXPECT_EQ(word(4), 1);
    // The sixth word is the length in front of the first element: 1 + 4 + 4 = 9 bytes. Each
    // element therefore takes 4 + 9 = 13 bytes, and the whole file 20 + 52 = 72.
    EXPECT_EQ(word(5), 9); // flag byte and two longs
    EXPECT_EQ(bytes.size(), 20u + 4 * (4 + 9));

    // Storing left the position at the end of the file, so it has to be rewound before loading.
    file.seek(0, platform::File::begin);
    ArrayList loaded(false, false, 1, 1);
    // Loading needs an object of the element type to work from, whereas storing passes nullptr.
    IntObject prototype;
    CVersionedArchive in(&file, platform::Archive::load);
    EXPECT_EQ(loaded.ReadWriteGameData(in, &prototype), 0);
    EXPECT_EQ(values(loaded), (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(static_cast<IntObject*>(loaded.get(3))->tag, 3);
    // The list was built as non-owning, so this flag came from the header. It also means the
    // loaded elements are deleted with the list.
    EXPECT_TRUE(loaded.ownsObjects());
    EXPECT_FALSE(loaded.isThreadSafe()); // keeps its constructed mode
    EXPECT_EQ(loaded.getCapacity(), 7);
    EXPECT_EQ(loaded.getGrowBy(), 3);
}

TEST(ArrayList, TruncatedOrCorruptArchiveIsAnError)
{
    platform::MemFile file;
    {
        ArrayList list(true, false, 4, 4);
        for (int i = 0; i < 3; ++i)
            list.add(new IntObject(i));
        CVersionedArchive out(&file, platform::Archive::store);
        list.ReadWriteGameData(out, nullptr);
    }
    IntObject prototype;
    ScopedCaptureLogger log;
    // With three elements the file is 20 + 3 * 13 = 59 bytes. The cuts fall inside the first
    // header word, right after the header, inside the first element (bytes 20 to 32), and one byte
    // before the end.
    for (size_t cut : {size_t(3), size_t(20), size_t(30), file.data().size() - 1})
    {
        platform::MemFile shortFile(std::vector<uint8_t>(file.data().begin(), file.data().begin() + cut));
        CVersionedArchive in(&shortFile, platform::Archive::load);
        ArrayList loaded(true, false, 1, 1);
        EXPECT_EQ(loaded.ReadWriteGameData(in, &prototype), 1) << cut;
    }
    // A used size far beyond what the file holds is refused before anything is allocated.
    std::vector<uint8_t> bogus = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // The second word is 0x7FFFFFFF, a used size of 2147483647, in a file that ends right after
    // its 20-byte header.
    platform::MemFile bad(bogus);
    CVersionedArchive in(&bad, platform::Archive::load);
    ArrayList loaded(true, false, 1, 1);
    EXPECT_EQ(loaded.ReadWriteGameData(in, &prototype), 1);
    EXPECT_TRUE(log->contains("bad element count"));
}

} // namespace
