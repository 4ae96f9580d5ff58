// The sound wrapper on the real mixer: SDL's dummy driver where the wrapper's answers and lines are
// the point, its disk driver where the sound that leaves the mixer is. Sound files are written by
// the data kit's writers into a folder of the test's own; MP3 files are made from them by lame.
#include "Source/audio/MilesSound.h"

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/audio/RTSound.h"
#include "Source/audio/SoundFile.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexSound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Gives a complete WAV in memory, not yet on disk. The extension comes from the name later passed
// to write or load, so the same bytes can be offered under a right or a wrong one.
Bytes toneWav(int32_t milliseconds, int32_t frequency = 440)
{
    return wavFile(synthesizeSound({WexSoundKind::Tone, frequency, milliseconds}));
}

// Records what the end of a sample tells it, and on which thread.
class EndRecorder : public H_CRunTimeWexel
{
public:
    // The pointer is kept only to be compared with the sound object that was played; the recorder
    // does not own it.
    struct Call
    {
        H_CRunTimeWexel* child;
        std::thread::id thread;
    };

    // The lock is needed even though calls are expected on the test's thread alone: a call that
    // came from the device's thread by mistake must be recorded cleanly, so that the thread id can
    // expose it.
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back({child, std::this_thread::get_id()});
    }
    // Returns a copy made under the lock, so a test can index it freely while further calls may
    // still arrive.
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
};

// The fixture pairs one wrapper with a capturing logger and a folder for the sound files. SetUp
// selects the driver but opens nothing: a test calls start itself, which lets it change the driver
// or load files first.
class MilesSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The categories must exist before the wrapper logs through them. They are defined at
        // LOG_INFO because some expected lines, such as the device's name, have that level.
        log->setCategoryCount(LOGCAT_COUNT);
        for (int i = 0; i < LOGCAT_COUNT; ++i)
            log->defineCategory(i, g_LogCategoryNames[i], LOG_INFO);
    }

    bool start()
    {
        // On a second call the assignment destroys the earlier wrapper before Startup runs on the
        // new one, so two wrappers of this fixture never start on one device. If Startup fails,
        // miles still points to an object, which the test without a device relies on.
        miles = std::make_unique<H_CMilesSound>();
        return miles->Startup();
    }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        // The bytes go into the string as a range, so zero bytes inside the sound data do not cut
        // it short.
        const std::string path = folder.file(name);
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    std::unique_ptr<H_CSoundFile> load(const std::string& name, const Bytes& bytes)
    {
        // Loading only fetches the file; decoding waits for PlaySample. Bytes that do not match
        // their extension are therefore expected to load here and to fail later. The check is an
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        auto file = std::make_unique<H_CSoundFile>();
        EXPECT_TRUE(file->Load(write(name, bytes))) << name;
        return file;
    }

    // A sound object on a volume channel, read from its record payload.
    static std::unique_ptr<H_CRTSound> soundOn(int channel)
    {
        // Zeros stand for no flags, name index 0 and no variants. The channel is a little-endian
        // 32-bit number at offset 12, after flags (4), name index (4), count (2) and two unread
        // bytes, so setting its lowest byte is enough for channels 0 to 3.
        Bytes payload(kSoundRecordSize, 0);
        payload[12] = static_cast<uint8_t>(channel);
        platform::MemFile record(payload);
        auto sound = std::make_unique<H_CRTSound>();
        EXPECT_EQ(sound->LoadData(&record), 0);
        EXPECT_EQ(sound->GetChannel(), channel);
        return sound;
    }

    // Delivers the ends noticed until count are delivered, for at most two seconds.
    int deliverEnds(int count)
    {
        // Ends are delivered only when somebody calls DeliverSampleEnds, so this loop plays the
        // part of the program's regular pulse. Running out of time is not a failure here: the
        // smaller number is returned and the caller decides. The steady clock keeps the limit true
        // if the system time is changed.
        int delivered = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (delivered < count && std::chrono::steady_clock::now() < until)
        {
            delivered += miles->DeliverSampleEnds();
            if (delivered < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return delivered;
    }

    std::vector<CapturedLine> linesWith(const std::string& fragment)
    {
        // Matches a fragment anywhere in the text and keeps the log's order, so results can be
        // indexed by when they were logged.
        std::vector<CapturedLine> found;
        for (const CapturedLine& line : log->lines())
            if (line.text.find(fragment) != std::string::npos) found.push_back(line);
        return found;
    }

    // The order of these three matters: members are destroyed from last to first, so the wrapper
    // shuts down while the logger can still take its lines and the folder still exists.
    ScopedCaptureLogger log;
    TempDir folder;
    std::unique_ptr<H_CMilesSound> miles;
};

void expectOneLine(const std::vector<CapturedLine>& lines, int level, const std::string& text)
{
    // The ASSERT protects the index below, but it leaves only this helper; the calling test runs
    // on after a failure.
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0].level, level);
    EXPECT_EQ(lines[0].text, text);
}

} // namespace

TEST_F(MilesSound, StartsWithFourteenHandlesAndLogsItsShutdownLast)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(miles->HasDriver());
    EXPECT_TRUE(miles->IsEnabled());
    EXPECT_EQ(miles->GetHandleCount(), 14);
    expectOneLine(linesWith("Device: "), LOG_INFO, "Device: dummy");
    // Only the start of the line is checked, since the figure after it depends on the device.
    ASSERT_EQ(linesWith("\tLatency = ").size(), 1u);

    // A looping sample is left playing so that the shutdown has to deal with a handle in use.
    auto file = load("hum.pnw", toneWav(2000));
    ASSERT_EQ(miles->PlaySample(file.get(), nullptr, nullptr, true, 127), 0);
    // Without this the lines from startup would come first, and the check on the front line would
    // fail.
    log->clear();
    miles.reset();
    const std::vector<std::string> texts = log->texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), "MSS shutting down.");
    EXPECT_EQ(texts.back(), "MSS shutdown.");
    // The fragment fits both "MSS shutting down." and "MSS shutdown.", so entry 0 is the first
    // line of the shutdown and entry 1 the last.
    EXPECT_EQ(linesWith("MSS shut")[0].level, LOG_INFO);
    EXPECT_EQ(linesWith("MSS shut")[1].level, LOG_INFO);
    EXPECT_TRUE(start()) << "the destructor closes the device for the next one";
}

TEST_F(MilesSound, TakesTheFirstHandleWhoseSampleIsDone)
{
    ASSERT_TRUE(start());
    auto hum = load("hum.pnw", toneWav(5000));
    // Looping keeps these samples from ending on their own, so a handle becomes free only when the
    // test ends it.
    for (int expected : {0, 1, 2})
        EXPECT_EQ(miles->PlaySample(hum.get(), nullptr, nullptr, true, 100), expected);
    EXPECT_EQ(miles->GetSampleLength(0), 5000u);
    // The length is in milliseconds. Handle -1 is what a refused PlaySample returns, so asking
    // about it must be harmless and give 0.
    EXPECT_EQ(miles->GetSampleLength(-1), 0u);

    miles->EndSample(0);
    EXPECT_EQ(miles->GetSampleStatus(0), platform::ChannelStatus::Done);
    EXPECT_EQ(miles->PlaySample(hum.get(), nullptr, nullptr, true, 100), 0);

    miles->StopSample(1);
    EXPECT_EQ(miles->GetSampleStatus(1), platform::ChannelStatus::Paused);
    // Now 0 plays, 1 is paused and 2 is done. A search that took a paused sample for a free one
    // would answer 1 instead of 2.
    miles->EndSample(2);
    EXPECT_EQ(miles->PlaySample(hum.get(), nullptr, nullptr, true, 100), 2) << "a paused sample is not done";
    miles->ResumeSample(1);
    EXPECT_EQ(miles->GetSampleStatus(1), platform::ChannelStatus::Playing);
}

TEST_F(MilesSound, AFifteenthSoundIsRefusedWithItsPathWhileFourteenPlay)
{
    ASSERT_TRUE(start());
    auto hum = load("hum.pnw", toneWav(5000));
    auto horn = load("horn.pnw", toneWav(500, 660));
    // Fills handles 0 to 13, all looping, so none can free itself before the refusal is checked.
    for (int handle = 0; handle < 14; ++handle)
        ASSERT_EQ(miles->PlaySample(hum.get(), nullptr, nullptr, true, 100), handle);

    EXPECT_EQ(miles->PlaySample(horn.get(), nullptr, nullptr, false, 100), -1);
    expectOneLine(linesWith("Attempted to play"), LOG_WARNING,
                  "Attempted to play " + horn->GetPath() + " but no sample was available");
    // The refusal must not take a handle away from a sound that is already playing.
    for (int handle = 0; handle < 14; ++handle)
        EXPECT_EQ(miles->GetSampleStatus(handle), platform::ChannelStatus::Playing) << handle;

    // With one handle done in the middle, the search has to pass 0 to 6 and land on 7.
    miles->EndSample(7);
    EXPECT_EQ(miles->PlaySample(horn.get(), nullptr, nullptr, false, 100), 7);
}

TEST_F(MilesSound, TheNameChoosesTheDecoder)
{
    ASSERT_TRUE(start());
    const Bytes wav = toneWav(1000);
    // Empty when lame is not installed. The MP3 rows are then left out, while the WAV rows still
    // run.
    const std::optional<Bytes> mp3 = EncodeMp3(wav, folder.path());
    // The line names .png even for a file called click.wav or one with no extension at all; both
    // rows below expect this same text.
    const std::string noProvider = "No ASI provider available for file type : .png";
    struct Case
    {
        const char* name;
        const Bytes* bytes;
        platform::SoundDecoder plays; // None: the play fails
        const char* line;             // the failure's line, when it has one of its own
    };
    // The pointers refer to locals declared above, which outlive the table. The same WAV bytes
    // play as .pnw and fail as .png, which shows that the decoder is chosen by name and not by
    // looking at the contents.
    std::vector<Case> cases = {
        {"click.pnw", &wav, platform::SoundDecoder::Wav, nullptr},
        {"click.png", &wav, platform::SoundDecoder::None, nullptr},
        {"click.wav", &wav, platform::SoundDecoder::None, noProvider.c_str()},
        {"click", &wav, platform::SoundDecoder::None, noProvider.c_str()},
    };
    if (mp3)
    {
        cases.push_back({"theme.png", &*mp3, platform::SoundDecoder::Mp3, nullptr});
        cases.push_back({"theme.pnw", &*mp3, platform::SoundDecoder::None, nullptr});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        auto file = load(c.name, *c.bytes);
        const int handle = miles->PlaySample(file.get(), nullptr, nullptr, true, 127);
        if (c.plays == platform::SoundDecoder::None)
        {
            EXPECT_EQ(handle, -1);
            // A failed play must leave handle 0 free; otherwise the next row that plays would not
            // get it.
            EXPECT_EQ(miles->GetSampleStatus(0), platform::ChannelStatus::Done);
            if (c.line) expectOneLine(linesWith(c.line), LOG_ERROR, c.line);
            continue;
        }
        ASSERT_EQ(handle, 0);
        // The decoded sound exists only once a play has asked for it, so this check has to follow
        // PlaySample.
        ASSERT_NE(file->GetDecoded(), nullptr);
        EXPECT_EQ(file->GetDecoded()->decoder(), c.plays);
        EXPECT_EQ(miles->GetSampleStatus(0), platform::ChannelStatus::Playing);
        EXPECT_NEAR(miles->GetSampleLength(0), 1000.0, 100.0); // the encoder pads
        // The sample loops, so it has to be ended here for the next row to find handle 0 free
        // again.
        miles->EndSample(0);
    }
    // The skip comes last so that the WAV rows are checked on a machine without lame too.
    if (!mp3) GTEST_SKIP() << "lame is not installed: the MP3 rows did not run";
}

// A sound file is outside input: a tag frame claiming more bytes than the tag holds must not be
// read past, whether the sound then plays or fails.
TEST_F(MilesSound, AnMp3WhoseTagFrameClaimsMoreThanTheFileHoldsIsNotReadPast)
{
    ASSERT_TRUE(start());
    std::optional<Bytes> mp3 = EncodeMp3(toneWav(1000), folder.path(), true);
    if (!mp3) GTEST_SKIP() << "lame is not installed";
    const std::string frame = "TIT2";
    // The four letters of the frame's id are followed by its four-byte size. Finding the id first
    // means the test does not depend on where lame puts the frame.
    const auto at = std::search(mp3->begin(), mp3->end(), frame.begin(), frame.end());
    ASSERT_NE(at, mp3->end());
    // Read as a plain big-endian number this is 12 * 16777216 + 11 = 201326603. Each byte is below
    // 0x80, so a reader that takes seven bits from each gets 25165835, still far more than the
    // file holds.
    const uint8_t claimed[] = {0x0C, 0x00, 0x00, 0x0B}; // some 200 MB in a file of a few KB
    std::copy(std::begin(claimed), std::end(claimed), at + 4);

    auto file = load("tagged.png", *mp3);
    const int handle = miles->PlaySample(file.get(), nullptr, nullptr, false, 127);
    // Either answer passes, because the point is to get here without a stray read; a build with a
    // memory checker shows one that does not crash.
    EXPECT_TRUE(handle == 0 || handle == -1) << handle;
}

TEST_F(MilesSound, LoadFailsForAMissingFileAndOneAbove64MB)
{
    const Bytes wav = toneWav(100);
    struct Case
    {
        const char* name;
        int64_t sparseBytes; // -1: no file; 0: the WAV
        bool loads;
    };
    // The limit is inclusive: a file of exactly kMaxSoundFileBytes loads and one byte more is
    // refused.
    const Case cases[] = {
        {"missing.pnw", -1, false},
        {"huge.pnw", int64_t(kMaxSoundFileBytes) + 1, false},
        {"largest.pnw", int64_t(kMaxSoundFileBytes), true},
        {"click.pnw", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        // Only the row with 0 writes a WAV here. The others just get a path, so for -1 no file
        // ever appears under it.
        const std::string path = c.sparseBytes == 0 ? write(c.name, wav) : folder.file(c.name);
        if (c.sparseBytes > 0)
        {
            const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            // Growing an empty file this way gives it the full size without writing the data. It
            // reads as zeros and is still expected to load, since Load does not judge the
            // contents.
            ASSERT_EQ(::ftruncate(fd, c.sparseBytes), 0);
            ::close(fd);
        }
        H_CSoundFile file;
        EXPECT_EQ(file.Load(path), c.loads);
        EXPECT_EQ(file.IsLoaded(), c.loads);
        if (!c.loads)
        {
            expectOneLine(linesWith("Failed to load sound file"), LOG_ERROR,
                          "Failed to load sound file : " + path);
            continue;
        }
        EXPECT_TRUE(log->lines().empty());
        EXPECT_EQ(file.GetPath(), path);
        EXPECT_EQ(file.GetSize(), c.sparseBytes ? uint32_t(c.sparseBytes) : wav.size());
    }
}

TEST_F(MilesSound, WithoutADeviceEveryCallAnswersAtOnce)
{
    ::setenv("SDL_AUDIODRIVER", "velmarch-no-such-driver", 1);
    // Loading comes before start and needs no device.
    auto click = load("click.pnw", toneWav(100));
    EXPECT_FALSE(start());
    EXPECT_FALSE(miles->HasDriver());
    EXPECT_FALSE(miles->IsEnabled());
    expectOneLine(linesWith("Failed to initialize MSS"), LOG_ERROR, "Failed to initialize MSS");

    // Clears the startup failure, so that the next check can demand that the refused play logs
    // exactly one line in all.
    log->clear();
    EndRecorder recorder;
    auto sound = soundOn(SOUND_CHANNEL_CONTROL);
    EXPECT_EQ(miles->PlaySample(click.get(), sound.get(), &recorder, false, 127), -1);
    expectOneLine(log->lines(), LOG_ERROR, "No sound driver");
    EXPECT_EQ(click->GetDecoded(), nullptr) << "nothing is decoded for a play that cannot happen";

    log->clear();
    // The other calls must stay silent: of the calls made after startup, only PlaySample reports
    // the missing driver.
    miles->EndSample(0);
    miles->SetSampleVolume(50, 0);
    miles->StopSample(0);
    miles->ResumeSample(0);
    miles->SetChannelSampleVolume(SOUND_CHANNEL_CONTROL, 50);
    miles->MuteMaster();
    miles->UnmuteMaster();
    miles->SetHighLatency();
    miles->SetLowLatency();
    miles->Disable();
    EXPECT_EQ(miles->GetSampleLength(0), 0u);
    EXPECT_EQ(miles->GetSampleStatus(0), platform::ChannelStatus::Done);
    EXPECT_EQ(miles->DeliverSampleEnds(), 0);
    EXPECT_TRUE(log->lines().empty());
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(MilesSound, TheEndOfASampleTellsTheObjectToNotifyOnThisThread)
{
    ASSERT_TRUE(start());
    auto blip = load("blip.pnw", toneWav(60));
    auto sound = soundOn(SOUND_CHANNEL_ALERT);
    struct Case
    {
        const char* name;
        bool notify;
        bool withSound;
    };
    // A notice needs both an object to notify and a sound to name as the child; either one missing
    // means nobody is told.
    const Case cases[] = {
        {"notify and sound", true, true},
        {"no sound object", true, false},
        {"no object to notify", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EndRecorder recorder;
        const int handle = miles->PlaySample(blip.get(), c.withSound ? sound.get() : nullptr,
                                             c.notify ? &recorder : nullptr, false, 127);
        ASSERT_EQ(handle, 0);
        // The sample ends on the device's thread; only this thread's delivery may tell anyone.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The status turns to Done without any delivery. The recorder must still be empty then,
        // which separates the end of the sound from the telling of it.
        while (miles->GetSampleStatus(handle) != platform::ChannelStatus::Done &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(miles->GetSampleStatus(handle), platform::ChannelStatus::Done);
        EXPECT_TRUE(recorder.calls().empty());
        // The result is not checked, so in the rows that tell nobody this may use up its whole
        // time limit. It has to run before the recorder goes out of scope.
        deliverEnds(1);
        const std::vector<EndRecorder::Call> calls = recorder.calls();
        if (!c.notify || !c.withSound)
        {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].child, sound.get());
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
        // A delivery uses up the notice, so a second one finds nothing.
        EXPECT_EQ(miles->DeliverSampleEnds(), 0);
        EXPECT_EQ(recorder.calls().size(), 1u) << "once per play";
    }

    // Ended by the caller, the loop's notice is there for the next delivery.
    EndRecorder recorder;
    ASSERT_EQ(miles->PlaySample(blip.get(), sound.get(), &recorder, true, 127), 0);
    miles->EndSample(0);
    // No waiting is needed here: EndSample has left the notice by the time it returns.
    EXPECT_EQ(miles->DeliverSampleEnds(), 1);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].child, sound.get());

    // A handle that starts again before the pulse: both objects hear, each of its own play, once.
    EndRecorder first;
    EndRecorder second;
    // Sound and recorder both differ from the first play on this handle. A notice that remembered
    // just the handle would tell the second recorder about the first play's end.
    auto other = soundOn(SOUND_CHANNEL_CONTROL);
    ASSERT_EQ(miles->PlaySample(blip.get(), sound.get(), &first, true, 127), 0);
    miles->EndSample(0);
    ASSERT_EQ(miles->PlaySample(blip.get(), other.get(), &second, true, 127), 0);
    // One, not two: the second play is still looping and has no end to report yet.
    EXPECT_EQ(miles->DeliverSampleEnds(), 1);
    ASSERT_EQ(first.calls().size(), 1u);
    EXPECT_EQ(first.calls()[0].child, sound.get());
    EXPECT_TRUE(second.calls().empty());
    miles->EndSample(0);
    EXPECT_EQ(miles->DeliverSampleEnds(), 1);
    EXPECT_EQ(first.calls().size(), 1u);
    ASSERT_EQ(second.calls().size(), 1u);
    EXPECT_EQ(second.calls()[0].child, other.get());
}

TEST_F(MilesSound, TheChannelWalkChangesOnlyPlayingSamplesOfThatChannel)
{
    ASSERT_TRUE(start());
    auto hum = load("hum.pnw", toneWav(5000));
    auto control = soundOn(SOUND_CHANNEL_CONTROL);
    auto alert = soundOn(SOUND_CHANNEL_ALERT);
    ASSERT_EQ(miles->PlaySample(hum.get(), control.get(), nullptr, true, 127), 0);
    ASSERT_EQ(miles->PlaySample(hum.get(), alert.get(), nullptr, true, 127), 1);
    ASSERT_EQ(miles->PlaySample(hum.get(), control.get(), nullptr, true, 127), 2);
    // Handle 2 is on the control channel but paused, so it differs from handle 0 in that alone, as
    // handle 1 differs by its channel.
    miles->StopSample(2);

    miles->SetChannelSampleVolume(SOUND_CHANNEL_CONTROL, 64);
    EXPECT_EQ(miles->GetSampleVolume(0), 64);
    EXPECT_EQ(miles->GetSampleVolume(1), 127) << "another channel";
    EXPECT_EQ(miles->GetSampleVolume(2), 127) << "paused, not playing";
}

namespace
{

// The mixer's output recorded by the disk driver.
class MilesSoundOnDisk : public MilesSound
{
protected:
    // The disk output is set up after the base, which selects the dummy driver, and before start,
    // which opens the device.
    void SetUp() override
    {
        MilesSound::SetUp();
        disk.emplace(folder.file("out.raw"));
        ASSERT_TRUE(start());
        ASSERT_EQ(miles->PlaySample(tone.get(), control.get(), nullptr, true, 127), 0);
    }
    // The wrapper belongs to the base class, so left alone it would outlive this class's disk
    // output and sounds. Resetting it first closes the device while they still exist.
    void TearDown() override
    {
        miles.reset();
        disk.reset();
    }

    // Three seconds, so that a window seldom holds the ramps where the loop joins.
    const WexSoundStyle style{WexSoundKind::Tone, 440, 3000};
    // These initializers run in the order of declaration, before SetUp, and each relies on style
    // above; the file also needs the base's folder, which is built by then.
    const int fullPeak = SoundPeak(synthesizeSound(style));
    std::unique_ptr<H_CSoundFile> tone = load("tone.pnw", wavFile(synthesizeSound(style)));
    std::unique_ptr<H_CRTSound> control = soundOn(SOUND_CHANNEL_CONTROL);
    // Optional so that it can be created in SetUp instead of along with the members above.
    std::optional<DiskAudioOutput> disk;
};

} // namespace

TEST_F(MilesSoundOnDisk, AToneWhilePlayingAndSilenceAfterEndSample)
{
    const std::vector<int16_t> playing = disk->outputFromNow();
    EXPECT_NEAR(SoundHertz(playing, kWexSoundRate), 440.0, 15.0);
    EXPECT_NEAR(SoundPeak(playing), fullPeak, fullPeak * 0.01); // 127 is the mixer's full 128

    miles->EndSample(0);
    // Exactly zero is expected, not merely quiet, because no other sample plays.
    EXPECT_EQ(SoundPeak(disk->outputFromNow()), 0);
}

TEST_F(MilesSoundOnDisk, TheMutedMasterSilencesAndHalfTheChannelVolumeHalvesTheAmplitude)
{
    const double full = SoundPeak(disk->outputFromNow());
    // Makes sure that the tone is really heard before its peak becomes the divisor of the ratio
    // below.
    ASSERT_GT(full, fullPeak * 0.9);

    miles->SetChannelSampleVolume(SOUND_CHANNEL_CONTROL, 64); // 65 of the mixer's 128
    const double half = SoundPeak(disk->outputFromNow());
    // 65 / 128 is about 0.508 of the full amplitude.
    EXPECT_NEAR(half / full, 65.0 / 128.0, 0.01);

    miles->MuteMaster();
    EXPECT_EQ(SoundPeak(disk->outputFromNow()), 0);
    miles->UnmuteMaster(); // 100 of 127
    // Unmuting sets the master to 100 and not back to its earlier full level, so the tone returns
    // at about 0.787 of half. The channel's volume has survived the mute: together that is about
    // 0.4 of the full peak.
    EXPECT_NEAR(SoundPeak(disk->outputFromNow()) / half, 100.0 / 127.0, 0.01);
}
