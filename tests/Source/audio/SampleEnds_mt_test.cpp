// Samples end on the mixer's own thread while a background loop ramps on the timer thread; the
// objects that asked for the sounds hear of each end on the user-interface thread, only on a pulse
// after it, through the scene's sound manager.
#include "Source/audio/JukeBox.h"
#include "Source/audio/RTSound.h"
#include "app/shell/VaspApp.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexSound.h"
#include "tools/datakit/WexWriter.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

// Counts the ends it hears and remembers whether one came on another thread.
class EndListener : public H_CRunTimeWexel
{
public:
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override
    {
        if (std::this_thread::get_id() != m_uiThread) m_bOtherThread = true;
        if (child) ++m_iEnds;
    }
    std::thread::id m_uiThread = std::this_thread::get_id();
    bool m_bOtherThread = false;
    int m_iEnds = 0;
};

class SampleEndsTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ToolkitSceneTest::SetUp();
        m_savedAppDirectory = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(m_dir.path());
    }
    void TearDown() override
    {
        delete H_CRTWexel::GetCurrentScene();
        GetApp().SetAppDirectory(m_savedAppDirectory);
        ToolkitSceneTest::TearDown();
    }

    TempDir m_dir;
    std::string m_savedAppDirectory;
};

} // namespace

TEST_F(SampleEndsTest, EachEndReachesItsRequesterOnTheInterfaceThreadOnlyAtAPulse)
{
    WexWriter writer;
    WexSoundFields click;
    click.id = 17000;
    click.fileName = "click.pnw";
    click.channel = 1;
    writer.addSound(click);
    writer.addSoundFile({"click.pnw", wavFile(synthesizeSound({WexSoundKind::Click, 0, 30}))});
    WexSoundFields drone;
    drone.id = 17001;
    drone.fileName = "drone.pnw";
    drone.overlapped = true;
    writer.addSound(drone);
    writer.addSoundFile({"drone.pnw", wavFile(synthesizeSound({WexSoundKind::Tone, 220, 1500}))});
    std::string reason;
    std::filesystem::create_directories(m_dir.file("Bin"));
    ASSERT_TRUE(writer.writeSoundFiles(m_dir.file("Bin"), &reason)) << reason;
    const std::string path = m_dir.file("sounds.WEX");
    ASSERT_TRUE(writer.write(path, &reason)) << reason;

    ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
    auto* scene = new WexFileScene(m_app->GetDataFileMutex());
    scene->CreateSoundManager();
    ASSERT_EQ(m_app->Load(scene), 1);
    m_scene = scene;
    JukeBox* sounds = scene->GetSoundManager();
    ASSERT_TRUE(sounds && sounds->GetMiles()->HasDriver());
    // The background loop's ramps and cross-fades run on the timer thread the whole time.
    ASSERT_EQ(sounds->StartOverlappedSound(sounds->GetSound(17001), 200, 20), 1);

    EndListener listener;
    constexpr int kPlays = 12;
    for (int i = 0; i < kPlays; ++i)
    {
        SCOPED_TRACE(i);
        scene->PlaySound(17000, &listener);
        H_CMilesSound* miles = sounds->GetMiles();
        int handle = -1;
        for (int h = 0; h < miles->GetHandleCount(); ++h)
            if (miles->GetSampleStatus(h) != platform::ChannelStatus::Done && miles->GetSampleLength(h) < 100)
                handle = h;
        ASSERT_GE(handle, 0);
        // The 30 ms click ends on the mixer's thread; nothing reaches the listener before a pulse.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (miles->GetSampleStatus(handle) != platform::ChannelStatus::Done &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(miles->GetSampleStatus(handle), platform::ChannelStatus::Done);
        EXPECT_EQ(listener.m_iEnds, i);
        // The mixer tells of the end just after the channel stops playing, so a loaded machine may
        // need another pulse.
        m_app->Pulse(false);
        while (listener.m_iEnds == i && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m_app->Pulse(false);
        }
        EXPECT_EQ(listener.m_iEnds, i + 1);
    }
    EXPECT_FALSE(listener.m_bOtherThread);
    sounds->StopOverlappedSound(sounds->GetSound(17001));
}
