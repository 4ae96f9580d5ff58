// The demonstration set's images under real threads: three image workers preload its batches, with
// progress, and its screens while this thread, the user-interface thread, locks, draws and unlocks
// every image onto a surface, under a budget small enough to evict all the time.
#include "Source/RunTime/runtime/Group.h"
#include "Source/addraw/SurfaceStruct.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "app/shell/VaspApp.h"
#include "lib/PacketQueue.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexDescription.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <thread>

namespace
{

// Scenes, the image cache, its budget and the packet queue outlive a single test, so the teardown
// puts each of them back before the base fixture takes down the application.
class DemoImagesTest : public ToolkitSceneTest
{
protected:
    void TearDown() override
    {
        delete H_CRTWexel::GetCurrentScene();
        H_CDibStruct::UnloadAllCached();
        // The budget is shared by the whole process, so the small one set in the test would
        // otherwise stay in force for later tests.
        H_CDibStruct::SetImageBudget(kDibDefaultBudget);
        // Packets still queued when the test ends belong to whoever pops them, so they are deleted
        // here until the queue gives null.
        while (CPacket* p = GetApp().GetActionQueue().Pop())
            delete p;
        ToolkitSceneTest::TearDown();
    }
    TempDir m_dir;
};

} // namespace

TEST_F(DemoImagesTest, WorkersPreloadTheBatchesWhileTheInterfaceDraws)
{
    WexWriter writer;
    Diagnostic error;
    ASSERT_TRUE(loadWexDescription(VELMARCH_SOURCE_DIR "/data/ui/toolkitdemo.wexd", writer, error))
        << error.format();
    const std::string path = m_dir.file("toolkitdemo.WEX");
    std::string reason;
    ASSERT_TRUE(writer.write(path, &reason)) << reason;
    ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
    auto* scene = new WexFileScene(m_app->GetDataFileMutex());
    ASSERT_EQ(m_app->Load(scene), 1);
    m_scene = scene;
    H_CDibList& images = *scene->GetDibList();
    const int32_t count = images.GetCount();
    ASSERT_EQ(count, 95);
    // The background alone nearly fills it.
    H_CDibStruct::SetImageBudget(1600000);

    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back(
            [&, w]
            {
                // Each round walks the whole list once from a shifted start: worker 2 in round 5
                // begins at image 7, worker 0 in round 0 at image 0. The walks stay close
                // together, so the workers contend for the same images.
                for (int round = 0; round < 6; ++round)
                {
                    images.BeginImageLoadBatch();
                    for (int32_t k = 0; k < count; ++k)
                        images.PreLoadImage((w + round + k) % count);
                    // The progress ranges overlap on purpose of the arithmetic: worker 0 reports 0
                    // to 30, worker 1 10 to 40, worker 2 20 to 50.
                    images.EndImageLoadBatch(10 * w, 10 * w + 30);
                    scene->GetScreenList().PreloadImages();
                }
            });

    constexpr int32_t kWidth = 800, kHeight = 600;
    std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
    H_CSurfaceStruct surface;
    surface.m_pTarget = surface.m_pBackground = pixels.data();
    surface.m_iWidth = kWidth;
    surface.m_iHeight = kHeight;
    surface.m_rcClip = H_CRect{0, 0, kWidth, kHeight};
    surface.m_iPitch = kWidth * 4;
    surface.m_iBytesPerPixel = 4;
    int failed = 0;
    for (int round = 0; round < 12; ++round)
        for (int32_t i = 0; i < count; ++i)
        {
            H_CDibStruct* image = images.GetDibStruct(i);
            // A lock count of 1 means no other lock is held, so preloading must not leave one
            // behind. Failures are counted, not asserted, because returning while the workers are
            // joinable would end the process.
            if (image->Lock() != 1)
            {
                ++failed;
                continue;
            }
            // The bitmap is used only between Lock and Unlock, since an unlocked image may be
            // evicted by a worker's next load.
            H_CDib* dib = image->GetDib();
            H_CRect dest{0, 0, dib->GetWidth(), dib->GetHeight()};
            const H_CDibDrawParams params{128, 0, 255};
            const int mode = dib->GetFormat().bpp == 1 ? DIB_DRAW_MASK_COLOR : DIB_DRAW_KEYED;
            if (!dib->Draw(surface, dest, dest, H_CPoint{0, 0}, mode, &params)) ++failed;
            image->Unlock();
        }
    // The workers capture locals by reference, so they are joined before anything that can return
    // early.
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(m_log->contains("Failed to load dib"));
    // The fading mask drawn once more at the top left, full at its top row, leaves the mask colour.
    H_CDibStruct* fade = images.FindByName("fade");
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->Lock(), 1);
    {
        H_CDib* dib = fade->GetDib();
        H_CRect dest{0, 0, dib->GetWidth(), dib->GetHeight()};
        const H_CDibDrawParams params{128, 0, 255};
        EXPECT_TRUE(dib->Draw(surface, dest, dest, H_CPoint{0, 0}, DIB_DRAW_MASK_COLOR, &params));
    }
    fade->Unlock();
    // Colour 128 has red in its low byte while the surface stores blue first, hence 0, 0, 128.
    EXPECT_EQ((std::vector<uint8_t>{pixels[0], pixels[1], pixels[2]}), (std::vector<uint8_t>{0, 0, 128}));
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(images.GetDibStruct(i)->GetLockCount(), 0) << i;
    // The allowance above the budget is one 800 x 600 image at 24 bits: 800 x 600 x 3 = 1440000
    // bytes.
    EXPECT_LE(H_CDibStruct::GetLoadedBytes(), 1600000u + 1440000u);
}
