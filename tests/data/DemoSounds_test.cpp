// The demonstration set's sounds as the build put them into the game folder's Bin/: the set loads
// with its sound manager, every variant of every sound is read, and each decodes with the decoder
// its name chooses: the ".pnw" files as WAV, the ".png" ones, which lame encoded, as MP3.
#include "Source/audio/JukeBox.h"
#include "Source/audio/RTSound.h"
#include "app/shell/VaspApp.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexFileScene.h"

#include <string>

namespace
{

class DemoSoundsTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ToolkitSceneTest::SetUp();
        m_savedAppDirectory = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(VELMARCH_GAME_DIR);
    }
    void TearDown() override
    {
        delete H_CRTWexel::GetCurrentScene();
        GetApp().SetAppDirectory(m_savedAppDirectory);
        ToolkitSceneTest::TearDown();
    }
    std::string m_savedAppDirectory;
};

TEST_F(DemoSoundsTest, EveryVariantLoadsAndDecodesAsItsNameSays)
{
    ASSERT_EQ(m_app->Open(VELMARCH_GAME_DIR "/toolkitdemo.WEX", AnyFrame()), 1);
    auto* scene = new WexFileScene(m_app->GetDataFileMutex());
    scene->CreateSoundManager();
    // The scene's load answers false when a sound's file cannot be read.
    ASSERT_EQ(m_app->Load(scene), 1);
    m_scene = scene;
    JukeBox* sounds = scene->GetSoundManager();
    ASSERT_TRUE(sounds->GetMiles()->HasDriver());
    EXPECT_EQ(sounds->GetSoundFolder(), std::string(VELMARCH_GAME_DIR) + "\\Bin\\");

    const struct
    {
        int id;
        int variants;
        platform::SoundDecoder decoder;
    } expected[] = {
        {17000, 1, platform::SoundDecoder::Wav}, {17001, 1, platform::SoundDecoder::Wav},
        {17002, 1, platform::SoundDecoder::Wav}, {17003, 2, platform::SoundDecoder::Wav},
        {17004, 2, platform::SoundDecoder::Mp3},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.id);
        H_CRTSound* sound = sounds->GetSound(e.id);
        ASSERT_NE(sound, nullptr);
        for (int v = 0; v < e.variants; ++v)
        {
            H_CSoundFile* file = sound->GetVariant(v);
            ASSERT_NE(file, nullptr) << v;
            platform::DecodeError why = platform::DecodeError::None;
            const platform::Sound* decoded = file->Decode(sounds->GetMiles()->GetDevice(), &why);
            ASSERT_NE(decoded, nullptr) << file->GetPath() << " " << static_cast<int>(why);
            EXPECT_EQ(decoded->decoder(), e.decoder) << file->GetPath();
            EXPECT_GT(decoded->lengthMs(), 0u);
        }
    }
    // The background loop's variants are a few seconds long, as the cross-fade needs.
    EXPECT_GE(sounds->GetSound(17004)->GetVariant(1)->GetDecoded()->lengthMs(), 3900u);
}

} // namespace
