// The sound manager on the real mixer under SDL's dummy driver, with sound files and records
// written by the data kit and every ramp on the timer service's hand clock: the array of sounds,
// variants drawn on a seeded "UI" stream, requesters told when nothing plays or when the sample
// ends, the fade table, overlapped sounds and their cross-fades, nested pauses, channel volumes,
// and the silent manager left by a device that does not open.
#include "Source/audio/JukeBox.h"

#include "Source/RunTime/runtime/StringList.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/audio/RTSound.h"
#include "Source/audio/SoundFile.h"
#include "app/shell/VaspApp.h"
#include "engine/UserOptions.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "lib/StringTable.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexSound.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The records follow the file header and the scene record at once (no blocks).
constexpr size_t kFirstRecordAt = kWexFileHeaderSize + kWexSceneRecordSize;

// Writes down every end-of-sound notice it hears.
class Requester : public H_CRunTimeWexel
{
public:
    // Null is written down too; it is the notice for an id that has no sound.
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override { m_told.push_back(child); }
    std::vector<H_CRunTimeWexel*> m_told;
};

// The message-box hook is a lambda without captures, so what it records has to live at file scope.
// SetUp resets both for each test.
int s_boxes = 0;
std::string s_boxTitle;

class JukeBoxTest : public ToolkitSceneTest
{
protected:
    // Prepares everything the manager reads from global state, but does not build the manager:
    // Load does that, so a test can still change the audio driver first.
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ToolkitSceneTest::SetUp();
        m_log->setCategoryCount(LOGCAT_COUNT);
        m_log->defineCategory(LOGCAT_Sound, "Sound", LOG_INFO);
        m_savedAppDirectory = GetApp().GetAppDirectory();
        // The manager looks for its files in Bin under the application directory, so pointing that
        // at the temporary directory keeps the test on its own files.
        GetApp().SetAppDirectory(m_dir.path());
        ASSERT_TRUE(platform::createDirectory(m_dir.file("Bin")));
        m_stream.setShared(true);
        // A fixed seed makes the variant draws the same in each run.
        m_stream.Seed(20240611);
        theStringTable.SetRandomStream(&m_stream);
        // SetChannelVolume writes into the global user options, so the old values are kept here
        // for TearDown.
        for (int i = 0; i < kAudioVolumeCount; ++i)
            m_savedVolumes[i] = GetUserOptions().m_aiAudioVolumes[i].load();
        s_boxes = 0;
        s_boxTitle.clear();
        platform::setMessageBoxLogHook(
            [](const char* title, const char*)
            {
                ++s_boxes;
                s_boxTitle = title ? title : "";
            });
    }

    void TearDown() override
    {
        // The manager goes first, while the hook, the random stream and the toolkit scene it was
        // built on are still in place. Left to the fixture's destructor it would outlive them.
        m_box.reset();
        platform::setMessageBoxLogHook(nullptr);
        // The global string table holds a pointer to this member, so it has to let go before the
        // fixture is destroyed.
        theStringTable.ReleaseRandomStream(&m_stream);
        for (int i = 0; i < kAudioVolumeCount; ++i)
            GetUserOptions().m_aiAudioVolumes[i].store(m_savedVolumes[i]);
        GetApp().SetAppDirectory(m_savedAppDirectory);
        ToolkitSceneTest::TearDown();
    }

    // A tone of the length into the sound folder.
    void Tone(const std::string& name, int milliseconds)
    {
        m_writer.addSoundFile({name, wavFile(synthesizeSound({WexSoundKind::Tone, 440, milliseconds}))});
    }

    // Writes the sound files and the records, builds the manager on the hand clock and hands it
    // every sound record; the answers in order.
    std::vector<int> Load()
    {
        std::string error;
        // The files have to be on disk before a test plays or loads anything; a name with no Tone
        // call stays missing on purpose.
        EXPECT_TRUE(m_writer.writeSoundFiles(m_dir.file("Bin"), &error)) << error;
        // Without blocks the sound records start directly at kFirstRecordAt, where the seek below
        // goes.
        m_writer.writeBlocks = false;
        std::vector<uint8_t> strings = m_writer.stringListPacket();
        Packet packet(strings.data(), (int)strings.size());
        // The string list is read into the scene before the first record, so it is in place when
        // the sounds are loaded.
        m_scene->GetStringList().ReadFromPacket(packet, 0);
        std::vector<uint8_t> bytes = m_writer.bytes();
        WriteWholeFile(m_dir.file("ui.WEX"), std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(m_file.open(m_dir.file("ui.WEX"), platform::File::modeRead));
        m_file.seek((int64_t)kFirstRecordAt, platform::File::begin);
        uint8_t header[kRecordHeaderSize];
        // The first header is read here. From then on LoadSound gets the file positioned behind
        // the header, and has to leave the next record's header in the same buffer, as the loop
        // reads nothing itself.
        EXPECT_EQ(m_file.read(header, sizeof(header)), sizeof(header));
        // On the hand clock fades and cross-fades move only when a test calls Advance, so each
        // step can be checked without waiting.
        if (!m_box) m_box = std::make_unique<JukeBox>(platform::TimerClock::Hand);
        std::vector<int> answers;
        // Stops at the first record of another type. The limit of 100 ends the loop if the header
        // never moves on, and with it a test can load no more than 100 sounds.
        while (WexReadU32(header) == kWexTypeSound && answers.size() < 100)
            answers.push_back(m_box->LoadSound(&m_file, header));
        return answers;
    }

    // A copy of the fade's state at this moment; call it again after each step instead of keeping
    // the result.
    H_CSoundFade Fade(H_CRTSound* sound, int channel) const { return sound->GetFade(channel); }
    int VolumeOf(int handle) const { return m_box->GetMiles()->GetSampleVolume(handle); }
    platform::ChannelStatus StatusOf(int handle) const { return m_box->GetMiles()->GetSampleStatus(handle); }
    bool Advance(uint32_t ms) { return m_box->GetMiles()->GetTimers().advance(ms); }

    // The lines of the Sound category that contain the fragment, in order.
    std::vector<std::string> SoundLines(const std::string& fragment)
    {
        std::vector<std::string> lines;
        // rfind with position 0 tests for the prefix alone, so lines of other categories that
        // merely contain the fragment are left out.
        for (const std::string& text : m_log->texts())
            if (text.rfind("Sound: ", 0) == 0 && text.find(fragment) != std::string::npos)
                lines.push_back(text);
        return lines;
    }

    TempDir m_dir;
    WexWriter m_writer;
    platform::File m_file;
    std::unique_ptr<JukeBox> m_box;
    CRandomGenerator m_stream{"UI"};
    std::string m_savedAppDirectory;
    uint16_t m_savedVolumes[kAudioVolumeCount] = {};
};

TEST_F(JukeBoxTest, SoundsTakeTheSlotOfTheirIdAndTheFirstOfAnIdStays)
{
    Tone("first.pnw", 50);
    m_writer.addSound({17000, "first.pnw"});
    m_writer.addSound({17000, "second.pnw"});
    m_writer.addSound({16999, "low.pnw"});
    m_writer.addSound({17007, "seven.pnw", 2});
    m_writer.addSound({17030, ""});
    // Each record is answered with 4, even the duplicate id and the one below the base, so the
    // answer does not tell whether a sound was kept.
    EXPECT_EQ(Load(), (std::vector<int>{4, 4, 4, 4, 4}));

    EXPECT_EQ(m_box->GetSoundFolder(), m_dir.path() + "\\Bin\\");
    // 1 slot missing grows by 5; 3 missing by 5; 21 missing by 21.
    EXPECT_EQ(m_box->GetSoundCapacity(), 31);
    ASSERT_NE(m_box->GetSound(17000), nullptr);
    // The second record with id 17000 is dropped, so the name is still that of the first.
    EXPECT_EQ(m_box->GetSound(17000)->GetFileName(), m_box->GetSoundFolder() + "first.pnw");
    EXPECT_EQ(m_box->GetSound(17007)->GetChannel(), 2);
    EXPECT_EQ(m_box->GetSound(17030)->GetFileName(), "");
    // One id below the base, two empty slots inside the array and the first id past its end: all
    // of them give null.
    for (int id : {16999, 17001, 17006, 17031})
        EXPECT_EQ(m_box->GetSound(id), nullptr) << id;

    // seven.pnw was never written; the empty name loads nothing and fails nothing.
    EXPECT_TRUE(m_box->LoadAll());
    ASSERT_NE(m_box->GetSound(17000)->GetVariant(0), nullptr);
    // The manager builds its paths with backslashes and the fixture with slashes, so both are
    // resolved before they are compared.
    EXPECT_EQ(platform::resolvePath(m_box->GetSound(17000)->GetVariant(0)->GetPath()),
              platform::resolvePath(m_dir.file("Bin/first.pnw")));
    // Just seven.pnw fails. second.pnw and low.pnw are missing as well, but their records were not
    // kept, so nobody tries to load them.
    EXPECT_EQ(m_log->count("Failed to create sound from file"), 1);
}

TEST_F(JukeBoxTest, VariantsAreDrawnOnTheUIStreamAndNeverRepeat)
{
    // A sound with variants puts the number in front of the extension: "two.pnw" with 2 variants
    // plays two0.pnw and two1.pnw, while a sound without them uses its name as it stands.
    Tone("two0.pnw", 30);
    Tone("two1.pnw", 30);
    Tone("one0.pnw", 30);
    Tone("plain.pnw", 30);
    m_writer.addSound({17000, "two.pnw", 0, false, false, true, 2});
    m_writer.addSound({17001, "one.pnw", 0, false, false, true, 1});
    m_writer.addSound({17002, "plain.pnw"});
    Load();
    ASSERT_TRUE(m_box->GetMiles()->HasDriver());

    struct Case
    {
        int id;
        int drawsPerPlay;
        std::vector<int> variants; // the last variant after each play
    };
    // A single variant still costs one draw and may repeat, as there is no other to choose. A
    // sound without variants draws nothing, and its last variant stays -1.
    const Case cases[] = {
        {17000, 1, {}}, // alternating, from a first draw of either
        {17001, 1, {0, 0, 0, 0, 0, 0}},
        {17002, 0, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        H_CRTSound* sound = m_box->GetSound(c.id);
        std::vector<int> played;
        for (int i = 0; i < 6; ++i)
        {
            const int draws = m_stream.getDrawCount();
            Requester requester;
            m_box->PlaySound(c.id, &requester);
            // A notice straight after the call would mean that nothing is playing, so silence here
            // is the proof that the sound started.
            EXPECT_TRUE(requester.m_told.empty()) << "the sound did not play";
            EXPECT_EQ(m_stream.getDrawCount() - draws, c.drawsPerPlay);
            played.push_back(sound->GetLastVariant());
            // The sample ends while the requester still lives.
            for (int h = 0; h < kSampleHandleCount; ++h)
                m_box->GetMiles()->EndSample(h);
            m_box->GetMiles()->DeliverSampleEnds();
        }
        if (c.variants.empty())
        {
            const int first = played[0];
            ASSERT_TRUE(first == 0 || first == 1);
            // With two variants and no repeats the first draw fixes the rest, so the check does
            // not depend on what the seed picks first.
            EXPECT_EQ(played, (std::vector<int>{first, 1 - first, first, 1 - first, first, 1 - first}));
        }
        else
        {
            EXPECT_EQ(played, c.variants);
        }
    }
    EXPECT_NE(m_box->GetSound(17000)->GetVariant(1), nullptr);
    // Variant 0 holds the plain file although the last variant reads -1: that value means no
    // variant was drawn, not that nothing was loaded.
    EXPECT_EQ(platform::resolvePath(m_box->GetSound(17002)->GetVariant(0)->GetPath()),
              platform::resolvePath(m_dir.file("Bin/plain.pnw")));
}

TEST_F(JukeBoxTest, TheRequesterHearsAtOnceWhenNothingPlaysAndAtTheEndWhenItDid)
{
    Tone("beep.pnw", 60);
    m_writer.addSound({17000, "beep.pnw", 1});
    m_writer.addSound({17001, "missing.pnw", 1});
    Load();
    EXPECT_TRUE(m_box->LoadAll());

    struct Case
    {
        const char* what;
        int id;
        H_CRunTimeWexel* told;
    };
    // The notice carries the sound if its slot is filled, even when the file could not be loaded,
    // and null if there is no sound for the id. 17000 plus the capacity is the first id past the
    // array.
    const Case cases[] = {
        {"below the base", 300, nullptr},
        {"past the array", 17000 + m_box->GetSoundCapacity(), nullptr},
        {"a file that did not load", 17001, m_box->GetSound(17001)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Requester requester;
        m_box->PlaySound(c.id, &requester);
        EXPECT_EQ(requester.m_told, std::vector<H_CRunTimeWexel*>{c.told});
    }

    Requester requester;
    m_box->PlaySound(17000, &requester);
    EXPECT_TRUE(requester.m_told.empty());
    // The hand clock drives timers, not the playing sample, so the end of this 60 ms tone has to
    // be waited for in real time. The deadline turns a lost notice into a failed check instead of
    // a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (requester.m_told.empty() && std::chrono::steady_clock::now() < until)
    {
        // The end reaches the requester through this call, so the loop has to keep making it while
        // it waits.
        m_box->GetMiles()->DeliverSampleEnds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly one entry: the end of the sample is reported once, and with the sound that was asked
    // for.
    EXPECT_EQ(requester.m_told, std::vector<H_CRunTimeWexel*>{m_box->GetSound(17000)});
}

TEST_F(JukeBoxTest, RampsStepOnTheirTimerAndLandExactlyOnTheTarget)
{
    Tone("pad.pnw", 5000);
    m_writer.addSound({17000, "pad.pnw", 0, false, true});
    Load();
    H_CRTSound* sound = m_box->GetSound(17000);

    struct Case
    {
        const char* what;
        int channelVolume;
        bool out; // a fade-out after an immediate fade-in
        int duration, period;
        std::vector<int> volumes; // after each step; a fade-out ends with the sample ended
    };
    // Fading in to 100 over ten periods goes from 11 in steps of 10, and the last lands on 100
    // instead of 101. For 127 the steps come out short, 122 after ten, so an eleventh is needed:
    // the ramp runs until its target, not until its duration. Fading out goes 89, 79 down to 9,
    // then stops at 0 instead of -1.
    const Case cases[] = {
        {"in to 100", 100, false, 1000, 100, {11, 21, 31, 41, 51, 61, 71, 81, 91, 100}},
        {"in to 127", 127, false, 1000, 100, {13, 25, 37, 49, 61, 73, 85, 97, 109, 122, 127}},
        {"in at once", 90, false, 0, 100, {}},
        {"in to 40 in 250 ms", 40, false, 250, 50, {9, 17, 25, 33, 40}},
        {"out from 100", 100, true, 1000, 100, {89, 79, 69, 59, 49, 39, 29, 19, 9, 0}},
        {"out at once", 100, true, 0, 100, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the fade-in, because the channel's volume is the target the ramp climbs to.
        m_box->SetChannelVolume(0, c.channelVolume);
        // A fade-out case needs a sample already at full volume, so its fade-in gets duration 0
        // and is done at once.
        const int channel = m_box->FadeIn(sound, c.out ? 0 : c.duration, c.period, true);
        ASSERT_EQ(channel, 0);
        // Kept in a local because the fade forgets its sample when a fade-out ends, and the
        // sample's status is still asked for after that.
        const int handle = Fade(sound, channel).m_iSample;
        ASSERT_GE(handle, 0);
        if (c.out)
        {
            ASSERT_EQ(VolumeOf(handle), c.channelVolume);
            m_box->FadeOut(sound, channel, c.duration, c.period);
        }
        if (c.duration == 0)
        {
            // A duration of 0 starts no timer; the volume is already at its target when the call
            // returns.
            EXPECT_EQ(Fade(sound, channel).m_hTimer, 0u);
            if (!c.out)
            {
                EXPECT_EQ(VolumeOf(handle), c.channelVolume);
            }
        }
        for (size_t step = 0; step < c.volumes.size() && c.duration; ++step)
        {
            SCOPED_TRACE(step + 1);
            // The timer must be alive before each step and gone after the last, so the length of
            // each list pins the number of steps as well as the volumes.
            ASSERT_NE(Fade(sound, channel).m_hTimer, 0u) << "ended early";
            ASSERT_TRUE(Advance(c.period));
            // The last step of a fade-out also ends the sample, so its volume is not asked for;
            // the fade's own value is checked below instead.
            if (!c.out || step + 1 < c.volumes.size())
            {
                EXPECT_EQ(VolumeOf(handle), c.volumes[step]);
            }
        }
        EXPECT_EQ(Fade(sound, channel).m_hTimer, 0u);
        if (c.duration)
        {
            EXPECT_EQ(Fade(sound, channel).m_sCurrent, c.out ? 0 : c.channelVolume);
        }
        if (c.out)
        {
            EXPECT_EQ(Fade(sound, channel).m_iSample, -1);
            EXPECT_EQ(StatusOf(handle), platform::ChannelStatus::Done);
        }
        else
        {
            // Nothing moves any more.
            ASSERT_TRUE(Advance(1000));
            EXPECT_EQ(VolumeOf(handle), c.channelVolume);
            // Ends the sample at once, which frees fade channel 0 that the next case expects to
            // get.
            m_box->FadeOut(sound, channel, 0, 0);
        }
    }
    // One line for each of the six cases, since the two fade-out cases also begin with a fade-in.
    EXPECT_EQ(SoundLines("Fade In called on").size(), 6u);
}

TEST_F(JukeBoxTest, AnOverlappedSoundCrossFadesASecondBeforeItsSampleEnds)
{
    struct Case
    {
        int milliseconds;
        int period;
        int crossFade;                  // the cross-fade timer's period
        std::vector<std::string> again; // the lines of the second cross-fade
    };
    // The cross-fade starts one fade length before the end: 4000 - 1000 = 3000. At 600 ms that
    // would be negative, so half the length is taken, 300. At 100 ms half is 50, less than the
    // step period, so the period of 300 is used.
    const Case cases[] = {
        {4000, 100, 3000, {"Sound: Fading sample 1 OUT", "Sound: Fading sample 0 IN"}},
        // Short samples cross-fade at half their length, but not faster than their fades step;
        // with the first one still fading out there is no channel left for the third.
        {600, 100, 300, {"Sound: Fading sample 1 OUT", "Sound: Overlapped audio called fade in and failed"}},
        {100, 300, 300, {}},
    };
    for (const Case& c : cases)
    {
        const std::string base = "bed" + std::to_string(c.milliseconds);
        Tone(base + "0.pnw", c.milliseconds);
        Tone(base + "1.pnw", c.milliseconds);
        // The id comes from the case's position in the table, and the second loop works it out the
        // same way to find the sound again.
        m_writer.addSound({(int16_t)(17000 + (&c - cases)), base + ".pnw", 0, false, true, true, 2});
    }
    Load();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.milliseconds);
        H_CRTSound* sound = m_box->GetSound(17000 + (int)(&c - cases));
        ASSERT_EQ(m_box->StartOverlappedSound(sound, 1000, c.period), 1);
        ASSERT_EQ(sound->GetOverlapped().m_iChannel, 0);
        EXPECT_EQ(m_box->GetMiles()->GetSampleLength(Fade(sound, 0).m_iSample), (uint32_t)c.milliseconds);
        // A second start changes nothing.
        const platform::TimerId crossFade = sound->GetOverlapped().m_hTimer;
        // The 0 says that nothing was started: the free fade channel stays free, the timer is the
        // same one and the count stays at 1.
        EXPECT_EQ(m_box->StartOverlappedSound(sound, 1000, c.period), 0);
        EXPECT_EQ(Fade(sound, 1).m_iSample, -1);
        EXPECT_EQ(sound->GetOverlapped().m_hTimer, crossFade);
        EXPECT_EQ(sound->GetOverlappedCount(), 1);

        // Drops the lines of the first fade-in, so that just those of the cross-fade are found.
        m_log->clear();
        // One millisecond short of the period nothing may have happened; the next millisecond must
        // bring the cross-fade, which pins the period exactly.
        ASSERT_TRUE(Advance(c.crossFade - 1));
        EXPECT_TRUE(SoundLines("Fading sample").empty());
        ASSERT_TRUE(Advance(1));
        EXPECT_EQ(SoundLines("Fading sample"),
                  (std::vector<std::string>{"Sound: Fading sample 0 OUT", "Sound: Fading sample 1 IN"}));
        // The sound now follows channel 1, while channel 0 still holds the old sample on its way
        // to volume 0.
        EXPECT_EQ(sound->GetOverlapped().m_iChannel, 1);
        EXPECT_EQ(Fade(sound, 0).m_sTarget, 0);
        EXPECT_NE(Fade(sound, 1).m_iSample, -1);
        if (!c.again.empty())
        {
            m_log->clear();
            // After 3000 ms the first fade-out of 1000 ms is long over and channel 0 can be used
            // again. After 300 ms it is still running, so the fade-in finds both channels taken
            // and fails.
            ASSERT_TRUE(Advance(c.crossFade));
            std::vector<std::string> lines = SoundLines("Fading sample");
            // The failure line is fetched with a second search and appended, so the order between
            // the two kinds of line is the test's, not the log's.
            for (const std::string& line : SoundLines("fade in and failed"))
                lines.push_back(line);
            EXPECT_EQ(lines, c.again);
        }

        m_box->StopOverlappedSound(sound);
        EXPECT_EQ(sound->GetOverlappedCount(), 0);
        EXPECT_EQ(sound->GetOverlapped().m_hTimer, 0u);
        // Stopping clears the count and the cross-fade timer at once, but the samples may still be
        // fading. 2000 ms is more than the 1000 ms fades need, and after that both channels must
        // be free.
        ASSERT_TRUE(Advance(2000));
        EXPECT_EQ(Fade(sound, 0).m_iSample, -1);
        EXPECT_EQ(Fade(sound, 1).m_iSample, -1);
    }
}

TEST_F(JukeBoxTest, PausesNestAndAnExtraUnpauseIsLoggedOnceAndForgotten)
{
    Tone("hum0.pnw", 5000);
    Tone("hum1.pnw", 5000);
    m_writer.addSound({17000, "hum.pnw", 0, false, true, true, 2});
    Load();
    H_CRTSound* sound = m_box->GetSound(17000);
    ASSERT_EQ(m_box->StartOverlappedSound(sound, 1000, 100), 1);
    const int handle = Fade(sound, 0).m_iSample;
    const platform::TimerId crossFade = sound->GetOverlapped().m_hTimer;
    const platform::TimerId ramp = Fade(sound, 0).m_hTimer;
    platform::TimerService& timers = m_box->GetMiles()->GetTimers();
    const std::string name = sound->GetFileName();

    m_box->PauseSound(sound, "menu");
    m_box->PauseSound(sound, "dialog");
    // A pause has to stop the cross-fade timer and the ramp as well as the sample, or the volume
    // would move on and the next sample would come in during the pause.
    EXPECT_FALSE(timers.isRunning(crossFade));
    EXPECT_FALSE(timers.isRunning(ramp));
    EXPECT_EQ(StatusOf(handle), platform::ChannelStatus::Paused);
    const int before = VolumeOf(handle);
    // 500 ms would be five steps of the 100 ms ramp if its timer were still running.
    ASSERT_TRUE(Advance(500));
    EXPECT_EQ(VolumeOf(handle), before);

    m_box->UnpauseSound(sound, "dialog");
    // One of two pauses is still open, so the sample stays paused; the unpause that brings the
    // count to 0 is the one that resumes it and both timers.
    EXPECT_EQ(StatusOf(handle), platform::ChannelStatus::Paused);
    m_box->UnpauseSound(sound, "menu");
    EXPECT_TRUE(timers.isRunning(crossFade));
    EXPECT_TRUE(timers.isRunning(ramp));
    EXPECT_EQ(StatusOf(handle), platform::ChannelStatus::Playing);
    // The count would drop to -1 here and is set back to 0. The second call shows that: it logs
    // the same two lines, and a later pause would again start from 0.
    m_box->UnpauseSound(sound, "extra");
    m_box->UnpauseSound(sound, "extra");
    EXPECT_EQ(sound->GetPauseCount(), 0);

    // The fragment "ause" matches both "Pause" and "Unpaused". The counts are those before the
    // call, 0 and 1 going down and 2 and 1 coming back, except in the -1 lines, which give the
    // count after it.
    EXPECT_EQ(SoundLines("ause"),
              (std::vector<std::string>{
                  "Sound: Pause was called " + name + ": Pause count = 0, caller = menu",
                  "Sound: Pause was called " + name + ": Pause count = 1, caller = dialog",
                  "Sound: Unpaused was called " + name + " : Pause count = 2, caller = dialog",
                  "Sound: Unpaused was called " + name + " : Pause count = 1, caller = menu",
                  "Sound: Unpaused was called " + name + " : Pause count = 0, caller = extra",
                  "Sound: Unpaused was called " + name + ": Pause count = -1, caller = extra",
                  "Sound: Unpaused was called " + name + " : Pause count = 0, caller = extra",
                  "Sound: Unpaused was called " + name + ": Pause count = -1, caller = extra",
              }));
    int errors = 0;
    for (const CapturedLine& line : m_log->lines())
        if (line.level == LOG_ERROR && line.text.find("Unpaused") != std::string::npos) ++errors;
    // Just the two -1 lines are errors; the ordinary unpause lines contain the same word but have
    // another level.
    EXPECT_EQ(errors, 2);
}

TEST_F(JukeBoxTest, AChannelVolumeGoesIntoTheOptionsAndOntoItsPlayingSamples)
{
    Tone("control.pnw", 5000);
    Tone("alert.pnw", 5000);
    m_writer.addSound({17000, "control.pnw", 1});
    m_writer.addSound({17001, "alert.pnw", 2});
    Load();
    m_box->SetChannelVolume(1, 100);
    m_box->SetChannelVolume(2, 100);
    m_box->PlaySound(17000, nullptr);
    m_box->PlaySound(17001, nullptr);
    // The checks below use handles 0 and 1 directly, trusting that the first two sounds played get
    // them in order. These two lines stop the test if they do not.
    ASSERT_EQ(StatusOf(0), platform::ChannelStatus::Playing);
    ASSERT_EQ(StatusOf(1), platform::ChannelStatus::Playing);

    m_box->SetChannelVolume(1, 55);
    EXPECT_EQ(GetUserOptions().m_aiAudioVolumes[1].load(), 55);
    EXPECT_EQ(VolumeOf(0), 55);
    // The sample on channel 2 keeps its 100, so the change reaches the samples of its own channel
    // alone.
    EXPECT_EQ(VolumeOf(1), 100);
}

// Loading, playing and fading all have to stay callable on a manager without a device. The driver
// name is changed before Load because the manager is built there; SetUp sets it back for the next
// test.
TEST_F(JukeBoxTest, WithoutADeviceOneBoxIsShownAndNothingPlaysOrFades)
{
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Tone("beep.pnw", 50);
    m_writer.addSound({17000, "beep.pnw", 0, false, true});
    // The record is still loaded and answered with 4, so the sound can be looked up although it
    // can never be heard.
    EXPECT_EQ(Load(), std::vector<int>{4});
    EXPECT_EQ(s_boxes, 1);
    EXPECT_EQ(s_boxTitle, "Critical sound startup error.");
    ASSERT_FALSE(m_box->GetMiles()->HasDriver());

    H_CRTSound* sound = m_box->GetSound(17000);
    ASSERT_NE(sound, nullptr);
    Requester requester;
    m_box->PlaySound(17000, &requester);
    m_box->PlaySoundNotify(sound, &requester);
    m_box->PlaySound(300, &requester);
    // All three requests are answered at once, as for a sound that cannot play: with the sound
    // where there is one and null for id 300. A requester waiting for the end is therefore not
    // left hanging.
    EXPECT_EQ(requester.m_told, (std::vector<H_CRunTimeWexel*>{sound, sound, nullptr}));

    // -1 means that no fade channel was taken, and 0 below that no overlapped sound was started.
    EXPECT_EQ(m_box->FadeIn(sound, 1000, 100, true), -1);
    EXPECT_EQ(m_box->StartOverlappedSound(sound, 1000, 100), 0);
    m_box->FadeOut(sound, 0, 1000, 100);
    m_box->FadeVolume(sound, 0, 1000, 100);
    m_box->PauseSound(sound, "menu");
    // The pause is not counted either, so no unpause is needed to balance it later.
    EXPECT_EQ(sound->GetPauseCount(), 0);
    EXPECT_EQ(sound->GetOverlappedCount(), 0);
    EXPECT_EQ(Fade(sound, 0).m_hTimer, 0u);
    // The one box came from the start-up; none of the calls since has shown another.
    EXPECT_EQ(s_boxes, 1);
}

} // namespace
