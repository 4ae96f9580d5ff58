// The game scene's blocks read by the data kit's scene: the demonstration set loading with its
// texts, images and screens; the read waiting for the data file's mutex; and a small file cut at
// every byte and changed at every byte, loading or failing cleanly.
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/SceneBlocks.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "platform/MessageBox.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexDescription.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <chrono>
#include <thread>

namespace
{

class SceneBlocksTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ToolkitSceneTest::SetUp();
        platform::setMessageBoxLogHook([](const char*, const char*) {});
    }
    void TearDown() override
    {
        platform::setMessageBoxLogHook(nullptr);
        delete H_CRTWexel::GetCurrentScene();
        H_CDibStruct::UnloadAllCached();
        ToolkitSceneTest::TearDown();
    }

    // The file a description gives, written where the test can load it.
    std::string Generate(const std::string& description, WexWriter& writer)
    {
        Diagnostic error;
        EXPECT_TRUE(loadWexDescription(description, writer, error)) << error.format();
        const std::string path = m_dir.file("ui.WEX");
        std::string reason;
        EXPECT_TRUE(writer.write(path, &reason)) << reason;
        return path;
    }

    // Loads the file into a new data-kit scene: what Load answered; the scene when it became current.
    int Load(const std::string& path, WexFileScene*& scene)
    {
        EXPECT_EQ(m_app->Open(path, AnyFrame()), 1);
        scene = new WexFileScene(m_app->GetDataFileMutex());
        const int answer = m_app->Load(scene);
        if (H_CRTWexel::GetCurrentScene() != scene)
        {
            delete scene;
            scene = nullptr;
        }
        m_scene = scene;
        return answer;
    }

    TempDir m_dir;
};

// The mean colour of a band of rows, as red, green and blue.
std::vector<int> BandColour(const H_CDib& dib, int32_t top, int32_t bottom)
{
    uint32_t colour = 0;
    EXPECT_TRUE(dib.GetAverageColor(colour, H_CRect{0, top, dib.GetWidth(), bottom}));
    return {(int)(colour & 0xFF), (int)((colour >> 8) & 0xFF), (int)((colour >> 16) & 0xFF)};
}

} // namespace

TEST_F(SceneBlocksTest, TheDemonstrationSetLoadsWithItsTextsImagesAndScreens)
{
    WexWriter writer;
    const std::string path = Generate(VELMARCH_SOURCE_DIR "/data/ui/toolkitdemo.wexd", writer);
    WexFileScene* scene = nullptr;
    ASSERT_EQ(Load(path, scene), 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(GetUIDataVersion(), 1);

    H_CRTWexelList& screens = scene->GetScreenList();
    ASSERT_EQ(screens.GetCount(), 8);
    auto* imageScreen = dynamic_cast<H_CRTGroup*>(screens.FindChild(900));
    ASSERT_NE(imageScreen, nullptr);
    EXPECT_EQ(imageScreen->m_strLabel, "Images");
    EXPECT_EQ(imageScreen->GetChildren().GetCount(), 28);
    auto* containers = dynamic_cast<H_CRTGroup*>(screens.FindChild(1000));
    ASSERT_NE(containers, nullptr);
    EXPECT_EQ(containers->m_strLabel, "Containers");
    EXPECT_EQ(containers->m_strToolTip, "Nested containers");
    auto* outer = dynamic_cast<H_CRTGroup*>(containers->GetChildren().FindChild(1001));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetChildren().GetCount(), 3);
    ASSERT_NE(screens.FindChild(1100), nullptr);
    EXPECT_EQ(screens.FindChild(1100)->m_strLabel, "Modal dialog");
    ASSERT_NE(screens.FindChild(1200), nullptr);
    EXPECT_EQ(screens.FindChild(1200)->m_strLabel, "Texts");
    ASSERT_NE(screens.FindChild(1300), nullptr);
    EXPECT_EQ(screens.FindChild(1300)->m_strLabel, "Buttons");
    ASSERT_NE(screens.FindChild(1400), nullptr);
    EXPECT_EQ(screens.FindChild(1400)->m_strLabel, "Lists");

    H_CDibList& images = *scene->GetDibList();
    ASSERT_EQ(images.GetCount(), 95);
    EXPECT_EQ(images.GetIndexByName("PANEL_Alpha"), 2);
    EXPECT_EQ(images.GetIndexByName("photo"), 4);

    struct Expected
    {
        const char* name;
        int32_t width, height, x, y;
        uint32_t colour; // red in the low byte
    } expected[] = {
        {"background", 800, 600, 0, 0, 0x005A3C28},   // the fill at the top row
        {"background", 800, 600, 0, 599, 0x0028140A}, // the gradient's end at the bottom row
        {"badge", 200, 120, 0, 0, kDibKeyColor},      // outside the trim rectangle
        {"badge", 200, 120, 12, 12, 0x00687CFF},      // the bevel's lighter corner
        {"mask", 64, 64, 20, 20, 0},                  // 8-bit: no colour to read
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        H_CDibStruct* entry = images.FindByName(e.name);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->Lock(), 1);
        H_CDib* dib = entry->GetDib();
        EXPECT_EQ(dib->GetWidth(), e.width);
        EXPECT_EQ(dib->GetHeight(), e.height);
        uint32_t colour = 0;
        if (dib->GetPixel(e.x, e.y, colour))
        {
            EXPECT_EQ(colour, e.colour);
        }
        EXPECT_EQ(entry->Unlock(), 0);
    }

    // The JPEG keeps its rows and bytes where they were written: the fill (red 90, green 120,
    // blue 60) at the top, the gradient's end (200, 180, 120) at the bottom.
    H_CDibStruct* photo = images.FindByName("photo");
    ASSERT_EQ(photo->Lock(), 1);
    const std::vector<int> top = BandColour(*photo->GetDib(), 0, 10);
    const std::vector<int> bottom = BandColour(*photo->GetDib(), 190, 200);
    photo->Unlock();
    const int topExpected[] = {90, 120, 60}, bottomExpected[] = {200, 180, 120};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(top[(size_t)c], topExpected[c] + (bottomExpected[c] - topExpected[c]) * 5 / 199, 6) << c;
        EXPECT_NEAR(bottom[(size_t)c], bottomExpected[c] - (bottomExpected[c] - topExpected[c]) * 5 / 199, 6)
            << c;
    }
}

TEST_F(SceneBlocksTest, TheReadWaitsForTheDataFileMutex)
{
    WexWriter writer;
    const std::string path = Generate(VELMARCH_SOURCE_DIR "/tests/fuzz/seeds/UIDataFile-small.wexd", writer);
    std::atomic<bool> held{false};
    std::thread worker(
        [&]
        {
            platform::TimedMutex& mutex = m_app->GetDataFileMutex();
            mutex.lock();
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            mutex.unlock();
        });
    while (!held)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    WexFileScene* scene = nullptr;
    EXPECT_EQ(Load(path, scene), 1);
    worker.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetIds().GetCount(), 2);
    EXPECT_EQ(scene->GetIds().GetAt(1), 8);
}

// Cut at every byte: the load succeeds exactly when the 101 that ends the records is whole (the
// description's endall, which the writer's final 101 follows), and an image locks
// exactly when its whole record is there (a cut JPEG stream may still decode). Changed at every
// byte: each load answers and each image locks or fails, with nothing read out of bounds.
TEST_F(SceneBlocksTest, AFileCutOrChangedAtEveryByteLoadsOrFailsCleanly)
{
    WexWriter writer;
    const std::string source =
        Generate(VELMARCH_SOURCE_DIR "/tests/fuzz/seeds/UIDataFile-small.wexd", writer);
    const std::string whole = ReadWholeFile(source);
    size_t recordsEnd = whole.size();
    for (int32_t i = 0; i < writer.imageCount(); ++i)
        recordsEnd -= writer.imageRecordAt(i).size();
    const size_t scenesEnd = recordsEnd - 44;
    std::vector<size_t> imageEnd;
    size_t at = recordsEnd;
    for (int32_t i = 0; i < writer.imageCount(); ++i)
        imageEnd.push_back(at += writer.imageRecordAt(i).size());

    const std::string path = m_dir.file("cut.WEX");
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        WriteWholeFile(path, whole.substr(0, cut));
        WexFileScene* scene = nullptr;
        const int answer = Load(path, scene);
        ASSERT_EQ(answer, cut >= scenesEnd ? 1 : 0);
        if (!answer) continue;
        H_CDibList& images = *scene->GetDibList();
        for (int32_t i = 0; i < images.GetCount(); ++i)
        {
            H_CDibStruct* image = images.GetDibStruct(i);
            const bool locked = image->Lock() == 1;
            if (locked) image->Unlock();
            const size_t end = imageEnd[(size_t)i];
            if (image->GetDibName() == "mask.bmp") // 8-bit: exactly two bytes short still loads
            {
                EXPECT_EQ(locked, cut >= end || cut == end - 2);
            }
            else if (image->GetDibName() != "photo.jpg")
            {
                EXPECT_EQ(locked, cut >= end) << i;
            }
        }
        delete scene;
        H_CDibStruct::UnloadAllCached();
    }
    m_log->clear();

    for (size_t k = 0; k < whole.size(); ++k)
    {
        SCOPED_TRACE(k);
        std::string changed = whole;
        changed[k] = (char)(changed[k] ^ 0xA5);
        WriteWholeFile(path, changed);
        WexFileScene* scene = nullptr;
        const int answer = Load(path, scene);
        ASSERT_TRUE(answer == 0 || answer == 1);
        // The final 101 and the image records lie after the records' end: changing them leaves the
        // load as it was.
        if (k >= scenesEnd)
        {
            EXPECT_EQ(answer, 1);
        }
        if (!scene) continue;
        H_CDibList& images = *scene->GetDibList();
        for (int32_t i = 0; i < images.GetCount(); ++i)
            if (images.GetDibStruct(i)->Lock() > 0) images.GetDibStruct(i)->Unlock();
        delete scene;
        H_CDibStruct::UnloadAllCached();
    }
}
