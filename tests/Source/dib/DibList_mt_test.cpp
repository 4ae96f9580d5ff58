// The image list under real threads: three image workers preload batches while this thread locks,
// reads and unlocks the same images under a budget small enough to evict all the time; and a
// load waiting for the data file's mutex never holds up locking of images already loaded.
#include "Source/dib/DibList.h"

#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/dib/Dib.h"
#include "lib/ByteOrder.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kImages = 8;
// 10 x 10 at 24 bits.
constexpr uint32_t kImageBytes = 320;

class DibListThreadsTest : public testing::Test
{
protected:
    // Images whose pixels all hold their index + 1, in a file opened read-only; the list read from it.
    void SetUp() override
    {
        WexWriter writer;
        for (int i = 0; i < kImages; ++i)
        {
            WexImage image = WexImage::blank("img" + std::to_string(i) + ".bmp", 10, 10, 24);
            image.pixels.assign(image.pixels.size(), (uint8_t)(i + 1));
            ASSERT_GE(writer.addImage(image), 0);
        }
        std::vector<uint8_t> bytes = writer.bytes();
        std::string path = m_dir.file("ui.WEX");
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(m_file.open(path, platform::File::modeRead));
        // After the file header, the scene record and the string-list block.
        size_t at = kWexFileHeaderSize + kWexSceneRecordSize;
        at += 4 + GetLE32(bytes.data() + at);
        H_CWexRecord header;
        header.LoadHeader(bytes.data() + at);
        ASSERT_EQ(m_file.seek((int64_t)at + 44, platform::File::begin), (int64_t)at + 44);
        ASSERT_TRUE(m_list.Load(&m_file, &m_mutex, header));
    }
    void TearDown() override
    {
        H_CDibStruct::UnloadAllCached();
        H_CDibStruct::SetDataFile(nullptr, nullptr);
        H_CDibStruct::SetImageBudget(kDibDefaultBudget);
    }

    ScopedCaptureLogger m_log;
    TempDir m_dir;
    platform::File m_file;
    platform::TimedMutex m_mutex;
    H_CDibList m_list;
};

TEST_F(DibListThreadsTest, WorkersPreloadWhileTheInterfaceLocks)
{
    H_CDibStruct::SetImageBudget(3 * kImageBytes);
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back(
            [this, w]
            {
                for (int round = 0; round < 30; ++round)
                {
                    m_list.BeginImageLoadBatch();
                    for (int k = 0; k < 4; ++k)
                        m_list.PreLoadImage((w + round + 2 * k) % kImages);
                    m_list.EndImageLoadBatch(0, 0);
                }
            });

    int wrong = 0;
    for (int k = 0; k < 200; ++k)
    {
        H_CDibStruct* image = m_list.GetDibStruct((k * 3) % kImages);
        int count = image->Lock();
        H_CDib* dib = image->GetDib();
        if (count != 1 || !dib || !dib->m_pBits || dib->m_pBits[0] != (uint8_t)(image->GetIndex() + 1) ||
            dib->m_pBits[kImageBytes - 5] != (uint8_t)(image->GetIndex() + 1))
            ++wrong;
        image->Unlock();
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(m_log->contains("Failed to load dib"));
    for (int i = 0; i < kImages; ++i)
        EXPECT_EQ(m_list.GetDibStruct(i)->GetLockCount(), 0);
    // The total follows every load and unload exactly.
    int loaded = 0;
    for (int i = 0; i < kImages; ++i)
        loaded += m_list.GetDibStruct(i)->IsLoaded() ? 1 : 0;
    EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), (uint32_t)loaded * kImageBytes);
    H_CDibStruct::UnloadAllCached();
    EXPECT_EQ(H_CDibStruct::GetLoadedBytes(), 0u);
}

TEST_F(DibListThreadsTest, ALoadWaitingForTheFileKeepsLockingFree)
{
    H_CDibStruct* ready = m_list.GetDibStruct(1);
    ASSERT_EQ(ready->Lock(), 1);
    ready->Unlock();

    // The game scene reading the file holds its mutex; a worker's load waits for it.
    m_mutex.lock();
    int workerCount = -1;
    std::thread worker([&] { workerCount = m_list.GetDibStruct(0)->Lock(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ready->Lock(), 1);
    EXPECT_EQ(ready->Unlock(), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    m_mutex.unlock();
    worker.join();

    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(workerCount, 1);
    m_list.GetDibStruct(0)->Unlock();
}

} // namespace
