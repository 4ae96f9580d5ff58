// The sound output on the real mixer: SDL's dummy driver where only the mixer's answers matter,
// and its disk driver where the sound that leaves the mixer is the point (the recorded file is the
// device's raw 16-bit mono output). WAV files are made here; MP3 files by Debian's lame when it is
// installed.
#include "platform/AudioDevice.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// The peak of the made tones. A sine's RMS is its peak divided by the square root of 2, so at full
// volume about 5657 is expected.
constexpr int kToneAmplitude = 8000;

// Writes the lowest bytes of the value, low byte first: 22050, or 0x5622, in four bytes is 22 56
// 00 00.
void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16-bit mono WAV of a sine tone.
std::vector<uint8_t> toneWav(int rate, int milliseconds, double hertz = 440.0)
{
    // Multiplies before dividing, so 22050 Hz for 100 ms gives exactly 2205 samples. At that rate
    // the 32-bit product holds for up to about 194 seconds.
    const uint32_t samples = static_cast<uint32_t>(rate) * milliseconds / 1000;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after itself: 4 for WAVE, 8 + 16 for the format chunk and 8
    // for the data chunk's header make 36, then two bytes for each sample.
    putLE(out, 36 + samples * 2, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, 1, 2); // mono
    putLE(out, rate, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample; with one 16-bit channel
    // a frame is two bytes.
    putLE(out, rate * 2, 4);
    putLE(out, 2, 2);
    putLE(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLE(out, samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i)
    {
        const double value = kToneAmplitude * std::sin(2.0 * M_PI * hertz * i / rate);
        // The cast through int16_t keeps a negative sample's two's complement bits, which are then
        // written as two plain bytes.
        putLE(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))), 2);
    }
    return out;
}

using Lines = std::vector<std::pair<int, std::string>>;

class AudioDevice : public ::testing::Test
{
protected:
    // SDL reads the variable when its audio starts, so it has to be set before a test opens the
    // device. A test may still replace it before opening.
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // The callback keeps a pointer to the fixture and appends to its lines, so the fixture must
    // outlive any device opened with these options.
    platform::AudioDeviceOptions options()
    {
        platform::AudioDeviceOptions options;
        options.log = [this](int level, const std::string& line) { lines.emplace_back(level, line); };
        return options;
    }

    // Needs an open device. A failure is recorded here but doesn't stop the test, so callers
    // assert that the sound isn't null before playing it.
    std::unique_ptr<platform::Sound> decode(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        platform::DecodeError error = platform::DecodeError::None;
        auto sound = device.decode(name, bytes.data(), bytes.size(), &error);
        EXPECT_EQ(error, platform::DecodeError::None) << name;
        return sound;
    }

    // Drains the inbox until it holds count notices, for at most two seconds.
    std::vector<platform::ChannelPlay> waitForFinished(size_t count)
    {
        // Taking the notices empties the inbox, so they are gathered here across the polls. After
        // a timeout the result is shorter than asked for, and the caller's comparison fails.
        std::vector<platform::ChannelPlay> all;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (all.size() < count && std::chrono::steady_clock::now() < until)
        {
            for (const platform::ChannelPlay& notice : device.takeFinished())
                all.push_back(notice);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return all;
    }

    // A second of tone encoded by lame; none without lame.
    std::optional<std::vector<uint8_t>> lameMp3(bool tagged)
    {
        return EncodeMp3(toneWav(22050, 1000), folder.path(), tagged);
    }

    // Members are destroyed in reverse order: the device goes first, while the lines its log
    // callback writes to and the folder still exist.
    TempDir folder;
    Lines lines;
    platform::AudioDevice device;
};

} // namespace

TEST_F(AudioDevice, OpensAtTheFirstFormatWithItsLinesAndOnlyOnce)
{
    ASSERT_TRUE(device.open(options()));
    EXPECT_EQ(lines, (Lines{{3, "Device: dummy"}, {3, "\tLatency = 46ms"}}));
    EXPECT_EQ(device.rate(), 22050);
    EXPECT_EQ(device.bits(), 16);

    // The second device is refused while the first is open and succeeds once the first is closed,
    // so a refusal leaves it usable.
    platform::AudioDevice second;
    EXPECT_FALSE(second.open(options())) << "the mixer is process-wide";
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(second.open(options()));
}

TEST_F(AudioDevice, TriesEveryFormatInOrderAndStaysSilentWhenNoneOpens)
{
    // The disk driver cannot create its file here, so every format fails.
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/nonexistent-velmarch-dir/out.raw", 1);
    EXPECT_FALSE(device.open(options()));
    const char* expected[] = {"22050 Hz, 16 bits", "11025 Hz, 16 bits", "22050 Hz, 8 bits",
                              "11025 Hz, 8 bits"};
    // Exactly four lines means one attempt for each format. The assertion also guards the indexing
    // below.
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(lines[i].first, 1);
        // rfind with position 0 matches at the very start or not at all, so this checks the
        // beginning of the line and leaves the reason after it open.
        EXPECT_EQ(lines[i].second.rfind(std::string("Failed to open the sound device at ") + expected[i], 0),
                  0u)
            << lines[i].second;
    }

    // The bytes are a valid WAV, so the refusal to decode comes from the device not being open.
    const std::vector<uint8_t> wav = toneWav(22050, 100);
    platform::DecodeError error = platform::DecodeError::None;
    EXPECT_EQ(device.decode("click.pnw", wav.data(), wav.size(), &error), nullptr);
    EXPECT_EQ(error, platform::DecodeError::NotOpen);
    ::unsetenv("SDL_DISKAUDIOFILE");
}

TEST_F(AudioDevice, TheNameChoosesTheDecoderAndTheContentMustFitIt)
{
    ASSERT_TRUE(device.open(options()));
    const std::vector<uint8_t> wav = toneWav(22050, 1000);
    const std::vector<uint8_t> slowWav = toneWav(11025, 1000);
    // The first 12 bytes are RIFF, the size and WAVE: enough to be recognized as a WAV, but with
    // no format or data. That is why this case gives Undecodable and not WrongContent.
    const std::vector<uint8_t> headerOnly(wav.begin(), wav.begin() + 12);
    const auto mp3 = lameMp3(false);
    const auto taggedMp3 = lameMp3(true);
    const std::vector<uint8_t> none;
    using platform::DecodeError;
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        DecodeError error;
        uint32_t lengthMs; // 0: not checked exactly
    };
    // The name's ending picks the decoder, .pnw for WAV and .png for MP3, and the bytes must then
    // match it. A real WAV named .wav finds no decoder at all. The rows point at the locals above,
    // and a null pointer marks an MP3 that could not be made.
    const Case cases[] = {
        {"Bin/click.pnw", &wav, DecodeError::None, 1000},
        {"Bin/hum.pnw", &slowWav, DecodeError::None, 1000}, // resampled to the device's rate
        {"Bin/theme.png", mp3 ? &*mp3 : nullptr, DecodeError::None, 0},
        {"Bin/tagged.png", taggedMp3 ? &*taggedMp3 : nullptr, DecodeError::None, 0},
        {"Bin/click.png", &wav, DecodeError::WrongContent, 0},
        {"Bin/theme.pnw", mp3 ? &*mp3 : nullptr, DecodeError::WrongContent, 0},
        {"Bin/click.wav", &wav, DecodeError::NoDecoder, 0},
        {"Bin/click", &wav, DecodeError::NoDecoder, 0},
        {"Bin/empty.pnw", &none, DecodeError::WrongContent, 0},
        {"Bin/cut.pnw", &headerOnly, DecodeError::Undecodable, 0},
    };
    int skipped = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.bytes)
        {
            ++skipped;
            continue;
        }
        DecodeError error = DecodeError::None;
        std::unique_ptr<platform::Sound> sound =
            device.decode(c.name, c.bytes->data(), c.bytes->size(), &error);
        EXPECT_EQ(error, c.error);
        if (c.error != DecodeError::None)
        {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->decoder(), platform::decoderForName(c.name));
        if (c.lengthMs)
            EXPECT_EQ(sound->lengthMs(), c.lengthMs);
        else // the encoder's padding
            EXPECT_TRUE(sound->lengthMs() >= 990 && sound->lengthMs() <= 1100) << sound->lengthMs();
        // Each row expects channel 0, which works because the row before it halted its own play.
        const platform::ChannelPlay started = device.play(*sound, false, 127);
        ASSERT_EQ(started.channel, 0);
        EXPECT_EQ(device.status(0), platform::ChannelStatus::Playing);
        EXPECT_EQ(device.lengthMs(0), sound->lengthMs());
        // Frees channel 0 for the next row and ends the play before the sound is destroyed at the
        // end of this pass.
        device.halt(0);
    }
    EXPECT_EQ(platform::decoderForName("horn.pnw.png"), platform::SoundDecoder::Mp3)
        << ".png is looked for first";
    // Comes last because GTEST_SKIP returns from the test; by now the rows that need no encoder
    // have been checked.
    if (skipped) GTEST_SKIP() << "lame is not installed: the MP3 rows did not run";
}

TEST_F(AudioDevice, FourteenChannelsThenAFifteenthPlayIsRefused)
{
    ASSERT_TRUE(device.open(options()));
    auto sound = decode("long.pnw", toneWav(22050, 1000));
    ASSERT_NE(sound, nullptr);
    std::vector<platform::ChannelPlay> started;
    // The plays loop so that no channel frees itself during the test. Channels are handed out from
    // 0 up, while play numbers start at 1 on a new device.
    for (int i = 0; i < platform::kAudioChannels; ++i)
    {
        started.push_back(device.play(*sound, true, 100));
        EXPECT_EQ(started.back().channel, i);
        EXPECT_EQ(started.back().play, static_cast<uint32_t>(i + 1));
    }
    EXPECT_EQ(device.play(*sound, true, 100).channel, -1);

    device.pause(3);
    EXPECT_EQ(device.status(3), platform::ChannelStatus::Paused);
    EXPECT_EQ(device.play(*sound, true, 100).channel, -1) << "a paused channel is not free";

    // The first halt ends play 6, the one on channel 5, and posts its notice. The second finds the
    // channel already done and must add nothing.
    device.halt(5);
    EXPECT_EQ(device.status(5), platform::ChannelStatus::Done);
    device.halt(5);
    EXPECT_EQ(device.takeFinished(), (std::vector<platform::ChannelPlay>{started[5]}))
        << "one notice per play";
    // Channel 5 is the one free channel, so it is reused, but the play number goes on past 14.
    // That number is what tells two plays on the same channel apart.
    const platform::ChannelPlay again = device.play(*sound, true, 100);
    EXPECT_EQ(again.channel, 5);
    EXPECT_GT(again.play, started.back().play);
    EXPECT_EQ(device.lengthMs(5), 1000u);

    device.resume(3);
    EXPECT_EQ(device.status(3), platform::ChannelStatus::Playing);
}

TEST_F(AudioDevice, TheEndOfASampleReachesTheInboxFromTheAudioThread)
{
    ASSERT_TRUE(device.open(options()));
    auto blip = decode("blip.pnw", toneWav(22050, 60));
    ASSERT_NE(blip, nullptr);
    const platform::ChannelPlay first = device.play(*blip, false, 127);
    ASSERT_EQ(first.channel, 0);
    // This also empties the inbox, so the comparison at the end of the test sees just the second
    // and third plays.
    EXPECT_EQ(waitForFinished(1), (std::vector<platform::ChannelPlay>{first}));
    EXPECT_EQ(device.status(0), platform::ChannelStatus::Done);

    // A notice left in the inbox while its channel starts another sound still names its own play.
    const platform::ChannelPlay second = device.play(*blip, false, 127);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls the channel's status instead of taking notices, so that the second play's notice stays
    // in the inbox while the third starts.
    while (device.status(0) != platform::ChannelStatus::Done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const platform::ChannelPlay third = device.play(*blip, true, 127);
    EXPECT_EQ(third.channel, 0);
    device.halt(0);
    // Both notices name channel 0 and differ in their play numbers; the older one comes first.
    EXPECT_EQ(device.takeFinished(), (std::vector<platform::ChannelPlay>{second, third}));
}

namespace
{

// The disk driver writes the mixer's output to a file at the pace of a real device.
class AudioDeviceOnDisk : public AudioDevice
{
protected:
    // Replaces the base SetUp, so the dummy driver is not selected. The disk output is prepared
    // before the device opens, since that is when SDL needs to know its driver and file.
    void SetUp() override
    {
        disk.emplace(folder.file("out.raw"));
        ASSERT_TRUE(device.open(options()));
    }
    void TearDown() override
    {
        // The device is closed before the disk output goes, because the driver writes to its file
        // until then. Left to the destructors the order would be the reverse: this class's members
        // go before the base's device.
        device.close();
        disk.reset();
    }

    std::optional<DiskAudioOutput> disk;
};

} // namespace

TEST_F(AudioDeviceOnDisk, AToneWhilePlayingAndSilenceAfterHalt)
{
    auto tone = decode("tone.pnw", toneWav(22050, 1000));
    ASSERT_NE(tone, nullptr);
    // Loops so that the tone outlasts the measured window. One second at 440 Hz is a whole number
    // of cycles, so the repeat joins without a jump that would disturb the frequency.
    const platform::ChannelPlay started = device.play(*tone, true, 127);
    ASSERT_EQ(started.channel, 0);
    const std::vector<int16_t> playing = disk->outputFromNow();
    EXPECT_NEAR(SoundHertz(playing, 22050), 440.0, 15.0);
    EXPECT_NEAR(SoundRms(playing), kToneAmplitude / std::sqrt(2.0), 20.0); // 127 is the mixer's full 128

    device.halt(0);
    EXPECT_EQ(SoundPeak(disk->outputFromNow()), 0);
    EXPECT_EQ(device.takeFinished(), (std::vector<platform::ChannelPlay>{started}));
}

TEST_F(AudioDeviceOnDisk, TheMasterAtZeroSilencesAndHalfTheChannelVolumeHalvesTheAmplitude)
{
    auto tone = decode("tone.pnw", toneWav(22050, 1000));
    ASSERT_NE(tone, nullptr);
    ASSERT_EQ(device.play(*tone, true, 127).channel, 0);
    const double full = SoundRms(disk->outputFromNow());
    // About 5657 is expected. The check also keeps the division below from working on silence.
    ASSERT_GT(full, 5000.0);

    device.setVolume(0, 64); // 65 of the mixer's 128
    const double half = SoundRms(disk->outputFromNow());
    // 65/128 is 0.508 and 64/128 is 0.5, so a tolerance of 0.003 is tight enough to tell the two
    // scalings apart.
    EXPECT_NEAR(half / full, 65.0 / 128.0, 0.003);

    device.setMasterVolume(0);
    EXPECT_EQ(SoundPeak(disk->outputFromNow()), 0);
    device.setMasterVolume(127);
    // Compared with the half level, not the full one: the channel must keep its own volume while
    // the master goes to zero and back.
    EXPECT_NEAR(SoundRms(disk->outputFromNow()) / half, 1.0, 0.01);
}

TEST_F(AudioDeviceOnDisk, OncePlaysTheSoundOnceAndALoopGoesOnUntilHalted)
{
    auto blip = decode("blip.pnw", toneWav(22050, 100)); // 2205 samples
    ASSERT_NE(blip, nullptr);
    // The file already holds the silence written since the device opened, so the search below
    // begins at this offset.
    const size_t from = disk->written();
    ASSERT_EQ(device.play(*blip, false, 127).channel, 0);
    ASSERT_EQ(waitForFinished(1).size(), 1u);
    disk->outputFromNow(0);
    const std::string bytes = ReadWholeFile(disk->path());
    long first = -1;
    long last = -1;
    // Steps through the 16-bit samples and keeps the byte offsets of the first and last that
    // aren't zero; silence before and after the sound drops out.
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        if (bytes[i] | bytes[i + 1])
        {
            if (first < 0) first = long(i);
            last = long(i);
        }
    ASSERT_GE(first, 0);
    // Byte offsets are halved to count samples. The sine's first sample is 0 and is missed, so a
    // single play measures about 2204, inside the tolerance of 3; a second pass would roughly
    // double it.
    EXPECT_NEAR((last - first) / 2 + 1, 2205, 3);

    // The window starts some four lengths of the sound after the play.
    ASSERT_EQ(device.play(*blip, true, 127).channel, 0);
    EXPECT_NEAR(SoundHertz(disk->outputFromNow(), 22050), 440.0, 15.0);
    // The single play's notice was taken by waitForFinished above, so an empty inbox shows that
    // the loop has not ended.
    EXPECT_TRUE(device.takeFinished().empty());
}
