// The image list read from files that the data kit's writer made: the record's version and
// refusals, names, batches with their progress requests on the real action queue, locking with
// its failures, the cache and its eviction under a small budget, permanent and run-time images,
// the 24-to-32 conversion and the container's preload batch.
#include "Source/dib/DibList.h"

#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/dib/Dib.h"
#include "engine/ActionQueue.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "platform/File.h"
#include "tests/support/AppQueues.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// 10 x 10 at 24 bits: a stride of 32 bytes, 320 bytes loaded.
constexpr uint32_t kSmallImageBytes = 320;

// Byte i holds i * 7 + 1 cut to 8 bits, row padding included, so a test can work out a loaded byte
// from its offset alone: byte 0 is 1, byte 33 is 232.
WexImage SmallImage(const std::string& name, uint8_t permanent = 0)
{
    WexImage image = WexImage::blank(name, 10, 10, 24);
    image.permanent = permanent;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (uint8_t)(i * 7 + 1);
    return image;
}

// The version is set on the writer because its own default, 300, is one the list refuses. A test
// that wants a refusal passes another number here.
Bytes FileWith(const std::vector<WexImage>& images, int16_t version = kDibListVersion)
{
    WexWriter writer;
    writer.imageListVersion = version;
    for (const WexImage& image : images)
    {
        std::string error;
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed add is
        // recorded and the bytes are still returned.
        EXPECT_GE(writer.addImage(image, &error), 0) << error;
    }
    return writer.bytes();
}

// Where the image-list record starts: after the file header, the scene record and the string-list
// block with its byte count.
size_t ImageListAt(const Bytes& bytes)
{
    // The string-list block begins with a 4-byte count of the bytes that follow it. With a count
    // of 20 the image list starts 24 bytes after the scene record.
    size_t at = kWexFileHeaderSize + kWexSceneRecordSize;
    return at + 4 + GetLE32(bytes.data() + at);
}

// The record's 92-byte entry of the image.
uint8_t* EntryOf(Bytes& bytes, int image)
{
    // The 44 bytes are the record header and the 8 bytes are the two counts, images first and then
    // index entries. The pointer leads into the vector's own storage, so it holds only until the
    // vector is resized or reassigned.
    return bytes.data() + ImageListAt(bytes) + 44 + 8 + (size_t)image * kDibEntrySize;
}

// The data file, the budget, the 32-bit switch, the cache and the count of loaded bytes are static
// in H_CDibStruct and outlive a test. The fixture therefore has to put them back itself, or one
// test's budget or file would decide the outcome of the next.
class DibListTest : public testing::Test
{
protected:
    // The queue belongs to the application object, so a packet left by an earlier test would
    // otherwise be counted among this test's progress reports.
    void SetUp() override { DrainAppQueues(); }
    void TearDown() override
    {
        // The list goes first, while the data file and mutex it was given still exist. The static
        // pointers to them are cleared next, since both are members of this fixture and end with
        // it.
        m_list.reset();
        H_CDibStruct::UnloadAllCached();
        H_CDibStruct::SetDataFile(nullptr, nullptr);
        H_CDibStruct::SetImageBudget(kDibDefaultBudget);
        H_CDibStruct::SetDisplay32Bit(false);
        DrainAppQueues();
    }

    // Writes the bytes, opens them read-only and reads the image list's header: the file then
    // stands at the record's payload, where Load reads.
    void Open(const Bytes& bytes)
    {
        // This function returns void because the ASSERT macros need it. A failed ASSERT leaves
        // only Open, so OpenAndLoad still goes on to call Load.
        std::string path = m_dir.file("ui.WEX");
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        // Tests that loop over cases call this several times with one file object, so the file of
        // the previous pass is closed before the next open.
        m_file.close();
        ASSERT_TRUE(m_file.open(path, platform::File::modeRead));
        size_t at = ImageListAt(bytes);
        ASSERT_EQ(m_file.seek((int64_t)at, platform::File::begin), (int64_t)at);
        uint8_t header[44];
        ASSERT_EQ(m_file.read(header, sizeof(header)), sizeof(header));
        m_header.LoadHeader(header);
    }
    bool OpenAndLoad(const Bytes& bytes)
    {
        Open(bytes);
        // The new list is built before the assignment destroys the old one, so for a moment two
        // lists share the static cache. The old list then takes its images with it, locked ones
        // included.
        m_list = std::make_unique<H_CDibList>();
        return m_list->Load(&m_file, &m_mutex, m_header);
    }

    // The progress values of the queued progress requests, each checked for stage 5.
    std::vector<int> ProgressReports()
    {
        // Reading empties the queue: packets of other types are dropped, and a second call returns
        // just what was posted since the first.
        std::vector<int> values;
        while (CPacket* p = GetApp().GetActionQueue().Pop())
        {
            if (p->GetType() == COMMAND_REPORT_PLAYER_PROGRESS)
            {
                // The low 4 bits of the payload word are skipped, the next 12 hold the progress
                // value and the bits above them the stage. Stage 5 with progress 40 gives 0x5028
                // after the shift, which splits into 5 and 0x28.
                uint32_t word = GetLE32(p->GetPayload()) >> 4;
                EXPECT_EQ(word >> 12, (uint32_t)kDibBatchProgressStage);
                values.push_back((int)(word & 0xFFF));
            }
            // Pop hands the packet over to the caller, so it is deleted here whatever its type.
            delete p;
        }
        return values;
    }

    ScopedCaptureLogger m_log;
    TempDir m_dir;
    // Load keeps the address of this file for later image loads, so the file must stay open and in
    // place as long as images may still be read.
    platform::File m_file;
    platform::TimedMutex m_mutex;
    H_CWexRecord m_header;
    std::unique_ptr<H_CDibList> m_list;
};

// An image left out of the name index still takes its place in the list, so there are two images
// but one index entry, and the hidden one is reached by number. Numbers on either side of the list
// answer null.
TEST_F(DibListTest, LoadReadsEntriesAndLogsCounts)
{
    WexImage hidden = SmallImage("hidden.bmp", 1);
    hidden.inNameIndex = false;
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp"), hidden})));
    EXPECT_TRUE(m_log->contains("Loading DibList:  2 DibStruct objects; index contains 1 objects"));
    ASSERT_EQ(m_list->GetCount(), 2);
    H_CDibStruct* second = m_list->GetDibStruct(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetIndex(), 1);
    EXPECT_EQ(second->GetDibName(), "hidden.bmp");
    EXPECT_TRUE(second->IsPermanent());
    EXPECT_EQ(second->GetWidth(), 10);
    EXPECT_EQ(second->GetHeight(), 10);
    // Load reads just the entries. Size, name and permanence are known from them before a single
    // pixel has been read.
    EXPECT_FALSE(second->IsLoaded());
    EXPECT_EQ(m_list->GetDibStruct(2), nullptr);
    EXPECT_EQ(m_list->GetDibStruct(-1), nullptr);
    EXPECT_EQ(H_CDibStruct::GetDataFile(), &m_file);
}

// Each case is a valid file changed in one respect, so a refusal can be traced to that respect.
// The list is loaded anew for each of them.
TEST_F(DibListTest, LoadRefusesOtherRecords)
{
    const Bytes good = FileWith({SmallImage("a.bmp"), SmallImage("b.bmp")});
    const size_t at = ImageListAt(good);
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"version 7", FileWith({SmallImage("a.bmp")}, 7)});
    cases.push_back({"the writer's default id", FileWith({SmallImage("a.bmp")}, 300)});
    Bytes otherType = good;
    // The record type is the first 32-bit field of the record header.
    PutLE32(otherType.data() + at, 110);
    cases.push_back({"type 110", otherType});
    // The cut falls inside the second count: the first takes 4 bytes and 2 of the next 4 remain.
    cases.push_back({"counts cut", Bytes(good.begin(), good.begin() + (long)at + 44 + 6)});
    // 100 bytes hold the first 92-byte entry and 8 bytes of the second.
    cases.push_back({"entries cut", Bytes(good.begin(), good.begin() + (long)at + 44 + 8 + 100)});
    // Both entries are whole here and the name index breaks off after 6 bytes.
    cases.push_back({"index cut", Bytes(good.begin(), good.begin() + (long)at + 44 + 8 + 2 * 92 + 6)});
    // Counts far beyond the file must not be allocated for.
    Bytes hugeCount = good;
    // At 92 bytes an entry this count would ask for about 197 GB, so it has to be checked against
    // the file's length before memory is taken.
    PutLE32(hugeCount.data() + at + 44, 0x7FFFFFFF);
    cases.push_back({"image count beyond the file", hugeCount});
    Bytes hugeIndex = good;
    PutLE32(hugeIndex.data() + at + 44 + 4, 0xFFFFFFFF);
    cases.push_back({"index count beyond the file", hugeIndex});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(OpenAndLoad(c.bytes));
    }
}

// The extension is dropped from the stored name but not from the name asked for, so "panel" finds
// Panel.BMP while "Panel.BMP" itself finds nothing. An image outside the index and an empty name
// answer -1 as well.
TEST_F(DibListTest, NamesAreFoundWithoutExtensionInAnyCase)
{
    WexImage hidden = SmallImage("hidden.bmp");
    hidden.inNameIndex = false;
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("Panel.BMP"), SmallImage("button_up.bmp"), hidden})));
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"panel", 0},     {"PANEL", 0},   {"Panel", 0}, {"Panel.BMP", -1},
                 {"Button_Up", 1}, {"hidden", -1}, {"", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_list->GetIndexByName(c.name), c.index);
        // For -1 GetDibStruct answers null, so this one comparison covers the names that are found
        // and those that are not.
        EXPECT_EQ(m_list->FindByName(c.name), m_list->GetDibStruct(c.index));
    }
}

// Before image i of n the batch reaches first + (last - first) * i / n, rounded down, and reports
// it once it is at least 5 above the last report. From 0 to 100 with three images that is 0, 33
// and 66, of which 0 is held back, and then 100. The closing value is not held to the step of 5:
// 10 to 12 reports just 12. A range of no width reports nothing, and an empty batch still reports
// its end.
TEST_F(DibListTest, BatchReportsProgressAsRequests)
{
    const struct
    {
        std::vector<int32_t> pending;
        int first, last;
        std::vector<int> reports;
    } cases[] = {
        // 20, 40, 60 before the loads: 20 is not 5 above the start, 80 follows at the end.
        {{2, 0, 1}, 20, 80, {40, 60, 80}},
        {{0, 1, 2}, 0, 100, {33, 66, 100}},
        {{0, 1, 2}, 10, 12, {12}},
        {{0, 1}, 0, 10, {5, 10}},
        {{0, 1}, 50, 50, {}},
        {{0, 1, 2}, 0, 0, {}},
        {{}, 20, 80, {80}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.last);
        ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp"), SmallImage("b.bmp"), SmallImage("c.bmp")})));
        m_list->BeginImageLoadBatch();
        for (int32_t index : c.pending)
            EXPECT_EQ(m_list->PreLoadImage(index), nullptr);
        // Inside a batch PreLoadImage only notes the index and answers null. Neither the pixels
        // nor a progress request may appear before the batch ends.
        EXPECT_FALSE(m_list->GetDibStruct(0)->IsLoaded());
        EXPECT_TRUE(ProgressReports().empty());
        m_list->EndImageLoadBatch(c.first, c.last);
        EXPECT_EQ(ProgressReports(), c.reports);
        for (int32_t index : c.pending)
        {
            EXPECT_TRUE(m_list->GetDibStruct(index)->IsLoaded());
            // A batch loads without locking, so its images end up in the cache, where they can be
            // evicted.
            EXPECT_TRUE(m_list->GetDibStruct(index)->IsCached());
        }
        // The cache is static, so it is emptied here to let the next case start with no images
        // loaded.
        H_CDibStruct::UnloadAllCached();
    }
}

// The depth counts the open batches. The inner end lowers it from 2 to 1 and loads nothing; the
// outer end brings it to 0 and runs the noted indexes.
TEST_F(DibListTest, NestedBatchesLoadWhenTheOutermostEnds)
{
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp"), SmallImage("b.bmp")})));
    m_list->BeginImageLoadBatch();
    m_list->BeginImageLoadBatch();
    EXPECT_EQ(m_list->PreLoadImage(1), nullptr);
    // An index without an image is noted and skipped when the batch runs.
    EXPECT_EQ(m_list->PreLoadImage(7), nullptr);
    m_list->EndImageLoadBatch(0, 0);
    EXPECT_EQ(m_list->GetBatchDepth(), 1);
    EXPECT_FALSE(m_list->GetDibStruct(1)->IsLoaded());
    m_list->EndImageLoadBatch(0, 0);
    EXPECT_EQ(m_list->GetBatchDepth(), 0);
    EXPECT_TRUE(m_list->GetDibStruct(1)->IsLoaded());
    EXPECT_FALSE(m_list->GetDibStruct(0)->IsLoaded());

    // Outside a batch the image loads at once.
    EXPECT_EQ(m_list->PreLoadImage(0), m_list->GetDibStruct(0));
    EXPECT_TRUE(m_list->GetDibStruct(0)->IsLoaded());
    // Null has two meanings: inside a batch it says the image was noted, outside it says there is
    // no such image, and only the latter is logged here.
    EXPECT_EQ(m_list->PreLoadImage(5), nullptr);
    EXPECT_TRUE(m_log->contains("H_CDibList::PreLoadImage(5) got NULL, diblist size is 2"));
}

// Lock and Unlock return the new count. An image enters the cache when its count falls to 0 and
// can be evicted from then on; while the count is above 0 it is kept out of the cache.
TEST_F(DibListTest, LockAndUnloadCount)
{
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp"), SmallImage("b.bmp")})));
    H_CDibStruct* image = m_list->GetDibStruct(0);
    EXPECT_EQ(image->Lock(), 1);
    EXPECT_EQ(image->Lock(), 2);
    // The second Lock finds the pixels in memory, so the bytes are counted once.
    EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), kSmallImageBytes);
    EXPECT_EQ(image->Unlock(), 1);
    EXPECT_FALSE(image->IsCached());
    EXPECT_EQ(image->Unlock(), 0);
    EXPECT_TRUE(image->IsCached());
    // An Unlock too many leaves the count at 0 and does not put the image in the cache a second
    // time, which the cached count of 1 confirms.
    EXPECT_EQ(image->Unlock(), 0);
    EXPECT_EQ(H_CDibStruct::GetCachedCount(), 1);
    // The record's pixels, bottom row first.
    H_CDib* dib = image->GetDib();
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(dib->m_pBits, nullptr);
    EXPECT_EQ(dib->m_pBits[0], 1);
    // Rows are 32 bytes apart, so byte 33 is the second byte of the second row. It is 232 only if
    // the row padding was kept in place.
    EXPECT_EQ(dib->m_pBits[33], (uint8_t)(33 * 7 + 1));

    // An image never loaded stays out of the cache when unlocked, so the next Lock still loads it.
    H_CDibStruct* other = m_list->GetDibStruct(1);
    EXPECT_EQ(other->Unlock(), 0);
    EXPECT_FALSE(other->IsCached());
    EXPECT_EQ(other->Lock(), 1);
    EXPECT_TRUE(other->IsLoaded());

    // A locked image is not unloaded; an unlocked one is, and leaves the cache.
    EXPECT_TRUE(other->Unload());
    EXPECT_TRUE(other->IsLoaded());
    EXPECT_TRUE(image->Unload());
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_FALSE(image->IsCached());
    // Both images were loaded, 640 bytes. Unloading the first leaves the 320 of the locked one.
    EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), kSmallImageBytes);
    EXPECT_EQ(other->Unlock(), 0);
}

// A preload compares the bytes already loaded with the budget, not the bytes it would add. With a
// budget of 0 the first image still loads, because 0 is not above 0, and the second is skipped at
// 320. The skipped call still answers its entry, so a non-null answer does not mean that the
// pixels are there.
TEST_F(DibListTest, GetDibLoadsIntoTheCacheWithoutLocking)
{
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp"), SmallImage("b.bmp", 1)})));
    H_CDibStruct::SetImageBudget(0);
    EXPECT_EQ(m_list->PreLoadImage(0), m_list->GetDibStruct(0));
    // The budget is exceeded: an unforced preload does nothing, GetDib still loads.
    EXPECT_EQ(m_list->PreLoadImage(1), m_list->GetDibStruct(1));
    EXPECT_FALSE(m_list->GetDibStruct(1)->IsLoaded());
    H_CDib* dib = m_list->GetDib(1);
    ASSERT_NE(dib, nullptr);
    EXPECT_NE(dib->m_pBits, nullptr);
    H_CDibStruct* permanent = m_list->GetDibStruct(1);
    EXPECT_EQ(permanent->GetLockCount(), 0);
    // A permanent image is kept out of the cache even at lock count 0, and that is what protects
    // it from eviction.
    EXPECT_FALSE(permanent->IsCached());
    EXPECT_TRUE(m_list->GetDibStruct(0)->IsCached());
    EXPECT_EQ(m_list->GetDib(1), dib);
    EXPECT_EQ(m_list->GetDib(2), nullptr);
}

// A small language for the eviction table: L lock, U unlock, P preload, G GetDib (each followed by
// an image index), X unload every cached image, B set the budget.
void RunSteps(H_CDibList& list, const std::string& steps)
{
    std::istringstream in(steps);
    std::string step;
    while (in >> step)
    {
        // The number is the rest of the step, so B300 gives 300 and a lone X gives 0. L and U use
        // the entry without a null check, so their index must exist in the list.
        long n = step.size() > 1 ? std::stol(step.substr(1)) : 0;
        switch (step[0])
        {
        case 'L':
            list.GetDibStruct((int32_t)n)->Lock();
            break;
        case 'U':
            list.GetDibStruct((int32_t)n)->Unlock();
            break;
        case 'P':
            list.PreLoadImage((int32_t)n);
            break;
        case 'G':
            list.GetDib((int32_t)n);
            break;
        case 'X':
            H_CDibStruct::UnloadAllCached();
            break;
        case 'B':
            H_CDibStruct::SetImageBudget((uint32_t)n);
            break;
        }
    }
}

// Returns the indexes for which the state holds as one string of digits, "02" for images 0 and 2.
// This is unambiguous only below ten images.
std::string Which(H_CDibList& list, bool (H_CDibStruct::*state)() const)
{
    std::string out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if ((list.GetDibStruct(i)->*state)()) out += std::to_string(i);
    return out;
}

// Lock evicts from the end of the cache that was unlocked longest ago until the total fits. In the
// first case L2 would bring 640 to 960, so image 0 goes. In the second, locking and unlocking 0
// again moves it behind 1, so 1 goes instead. Locked and permanent images cannot be evicted, so
// three locks reach 960, above the budget.
TEST_F(DibListTest, EvictionUnderASmallBudget)
{
    // Five images of 320 bytes, image 3 permanent; two fit in the budget of 700.
    const struct
    {
        const char* steps;
        const char* loaded;
        const char* cached;
        uint32_t bytes;
    } cases[] = {
        {"L0 U0 L1 U1 L2 U2", "12", "12", 640},
        {"L0 U0 L1 U1 L0 U0 L2", "02", "0", 640},
        {"L0 L1 L2", "012", "", 960},
        {"L0 U0 L1 U1 B300 L2", "2", "", 320},
        {"L3 U3 L0 U0 L1 U1 L2", "23", "", 640},
        {"P0 P1 P2 P4", "012", "012", 960},
        {"P0 P1 P2 P4 L4", "24", "2", 640},
        {"G0 G1 G2 G4", "0124", "0124", 1280},
        {"L0 U0 L1 L3 X", "13", "", 640},
    };
    // Preloads do not evict: P2 loads at 640, below 700, and P4 is skipped at 960. A following L4
    // makes 1280 and drops 0 and 1 to reach 640. GetDib neither evicts nor stops at the budget, so
    // four calls leave 1280 bytes loaded.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("i0.bmp"), SmallImage("i1.bmp"), SmallImage("i2.bmp"),
                                          SmallImage("i3.bmp", 1), SmallImage("i4.bmp")})));
        // Set again on each pass, because the case with B300 changes the static budget.
        H_CDibStruct::SetImageBudget(700);
        RunSteps(*m_list, c.steps);
        EXPECT_EQ(Which(*m_list, &H_CDibStruct::IsLoaded), c.loaded);
        EXPECT_EQ(Which(*m_list, &H_CDibStruct::IsCached), c.cached);
        EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), c.bytes);
        m_list.reset();
        // Destroying the list must give back locked and permanent images too. Otherwise their
        // bytes would count against the next case.
        EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), 0u);
        EXPECT_EQ(H_CDibStruct::GetCachedCount(), 0);
    }
}

// The list does not check an entry's offset when it loads, so a bad one shows up at the first Lock
// of that image and leaves the others usable. An offset equal to the length is the first one with
// no byte behind it.
TEST_F(DibListTest, OffsetOutsideTheFileFailsItsLoad)
{
    Bytes base = FileWith({SmallImage("near.bmp"), SmallImage("far.bmp")});
    const uint32_t length = (uint32_t)base.size();
    for (uint32_t offset : {length, length + 1000, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(offset);
        m_log->clear();
        Bytes bytes = base;
        // The pixel offset is the 32-bit field 4 bytes into the entry.
        PutLE32(EntryOf(bytes, 1) + 4, offset);
        ASSERT_TRUE(OpenAndLoad(bytes));
        H_CDibStruct* far = m_list->GetDibStruct(1);
        EXPECT_EQ(far->Lock(), 0);
        // A failed Lock must not count, or the image would look held although it has no pixels.
        EXPECT_EQ(far->GetLockCount(), 0);
        EXPECT_TRUE(m_log->contains("Failed to load dib : far.bmp"));
        EXPECT_EQ(m_list->GetDibStruct(0)->Lock(), 1);
        // Just the good image is counted. The image the previous pass left locked has gone with
        // its list, so the total does not grow from pass to pass.
        EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), kSmallImageBytes);
    }
}

TEST_F(DibListTest, LockWithoutADataFileFails)
{
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp")})));
    H_CDibStruct::SetDataFile(nullptr, nullptr);
    EXPECT_EQ(m_list->GetDibStruct(0)->Lock(), 0);
    EXPECT_TRUE(m_log->contains("Failed to load dib : a.bmp"));
}

// The switch acts when pixels are loaded, so it is set before Lock. Four 24-bit pixels take 12
// bytes and become 16 at 32 bits; images of 8 and 32 bits keep their size. The loaded bytes count
// the size after conversion.
TEST_F(DibListTest, DisplayAt32BitsConvertsOnlyTwentyFourBitImages)
{
    const struct
    {
        int32_t bits;
        bool display32;
        int bpp;
        uint32_t bytes;
    } cases[] = {{24, false, 3, 12}, {24, true, 4, 16}, {8, true, 1, 4}, {32, true, 4, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bits << (c.display32 ? " on" : " off"));
        WexImage image = WexImage::blank("strip.bmp", 4, 1, c.bits);
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = (uint8_t)(i + 1);
        ASSERT_TRUE(OpenAndLoad(FileWith({image})));
        H_CDibStruct::SetDisplay32Bit(c.display32);
        H_CDibStruct* entry = m_list->GetDibStruct(0);
        ASSERT_EQ(entry->Lock(), 1);
        H_CDib* dib = entry->GetDib();
        EXPECT_EQ(dib->m_format.bpp, c.bpp);
        EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), c.bytes);
        if (c.bits == 24 && c.display32)
        {
            const Bytes expected{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
            EXPECT_EQ(Bytes(dib->m_pBits, dib->m_pBits + 16), expected);
        }
        entry->Unlock();
        // Unlock left the image loaded in the cache. Dropping the list brings the byte count back
        // to 0, which the next case's comparison relies on.
        m_list.reset();
    }
}

TEST_F(DibListTest, RunTimeImagesStayInMemory)
{
    ASSERT_TRUE(OpenAndLoad(FileWith({SmallImage("a.bmp")})));
    H_CDibStruct::SetImageBudget(0);
    auto* made = new H_CDib;
    ASSERT_TRUE(made->Create(H_CPoint{3, 2}, 0x40, 24));
    // Run-time images are added behind those of the file, so the first one gets index 1 here. Its
    // name loses the extension as a file image's does.
    int32_t index = m_list->AddRunTimeDib(made, "Made.bmp");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m_list->GetIndexByName("made"), 1);
    EXPECT_EQ(m_list->GetDib(index), made);
    H_CDibStruct* entry = m_list->GetDibStruct(index);
    EXPECT_TRUE(entry->IsRunTime());
    EXPECT_EQ(entry->GetWidth(), 3);
    EXPECT_EQ(entry->GetHeight(), 2);
    EXPECT_EQ(entry->Lock(), 1);
    EXPECT_EQ(entry->Unlock(), 0);
    // Lock evicts under the budget of 0, but an image made in memory cannot come back from the file.
    EXPECT_EQ(m_list->GetDibStruct(0)->Lock(), 1);
    // The entry stays out of the cache after its Unlock, so neither eviction nor UnloadAllCached
    // can reach it.
    EXPECT_FALSE(entry->IsCached());
    H_CDibStruct::UnloadAllCached();
    EXPECT_EQ(m_list->GetDib(index), made);
    EXPECT_EQ(made->m_pBits[0], 0x40);
    // Just the 320 bytes of a.bmp are counted. The pixels of the run-time image do not weigh on
    // the budget.
    EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), kSmallImageBytes);
    m_list->BeginImageLoadBatch();
    m_list->PreLoadImage(index);
    m_list->EndImageLoadBatch(0, 0);
    // The batch must see that the image is already in memory and keep the same object, as there is
    // no record to load it from.
    EXPECT_EQ(m_list->GetDib(index), made);
}

// A widget that asks the scene's image list for its image when preloading.
class PreloadingWexel : public TestWexel
{
public:
    PreloadingWexel(ToolkitJournal* journal, int32_t image) : TestWexel(journal, "frame"), m_iImage(image) {}
    int PreloadImages() override
    {
        H_CDibStruct* answer = H_CRTWexel::GetCurrentScene()->GetDibList()->PreLoadImage(m_iImage);
        // Null also stands for a missing image, so the word "batched" can be believed only when
        // m_iImage exists in the scene's list.
        Journal(answer ? "Preload:now" : "Preload:batched");
        return 0;
    }
    int LoadImages() override { return 0; }
    int32_t m_iImage;
};

class DibListGroupTest : public ToolkitSceneTest
{
protected:
    void TearDown() override
    {
        // The list belongs to the scene, which the base class tears down, so the cached images and
        // the pointers to this fixture's file are dealt with before that call.
        H_CDibStruct::UnloadAllCached();
        H_CDibStruct::SetDataFile(nullptr, nullptr);
        ToolkitSceneTest::TearDown();
    }
    TempDir m_dir;
    platform::File m_file;
    platform::TimedMutex m_mutex;
};

TEST_F(DibListGroupTest, LoadImagesPreloadsInOneBatch)
{
    Bytes bytes = FileWith({SmallImage("a.bmp"), SmallImage("b.bmp")});
    std::string path = m_dir.file("ui.WEX");
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(m_file.open(path, platform::File::modeRead));
    size_t at = ImageListAt(bytes);
    ASSERT_EQ(m_file.seek((int64_t)at, platform::File::begin), (int64_t)at);
    uint8_t raw[44];
    ASSERT_EQ(m_file.read(raw, sizeof(raw)), sizeof(raw));
    H_CWexRecord header;
    header.LoadHeader(raw);
    H_CDibList* images = m_scene->GetDibList();
    ASSERT_TRUE(images->Load(&m_file, &m_mutex, header));

    TestGroup* screen = AddScreen("screen");
    screen->GetChildren().InsertChild(new PreloadingWexel(&m_journal, 1));
    screen->GetChildren().InsertChild(new PreloadingWexel(&m_journal, 0));
    EXPECT_EQ(screen->LoadImages(), 0);
    // Both children were answered null, so the group had opened its batch before it asked the
    // first of them. The images are loaded by the time LoadImages returns, and the depth is back
    // at 0.
    EXPECT_EQ(m_journal, (ToolkitJournal{"frame:Preload:batched", "frame:Preload:batched"}));
    EXPECT_TRUE(images->GetDibStruct(0)->IsLoaded());
    EXPECT_TRUE(images->GetDibStruct(1)->IsLoaded());
    EXPECT_EQ(images->GetBatchDepth(), 0);

    // The loaded mark stays: loading again preloads nothing.
    screen->UnloadImages();
    m_journal.clear();
    EXPECT_EQ(screen->LoadImages(), 0);
    EXPECT_TRUE(m_journal.empty());
}

} // namespace
