// Sounds made from the description's words: the WAV header worked out by hand, a tone's length,
// frequency (by its zero crossings) and silent ends, a click dying away, and the names of a
// sound's variant files as the game derives them.
#include "tools/datakit/WexSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

int ZeroCrossings(const std::vector<int16_t>& samples)
{
    int crossings = 0, sign = 0;
    for (int16_t s : samples)
    {
        if (s == 0) continue;
        const int now = s > 0 ? 1 : -1;
        if (sign != 0 && now != sign) ++crossings;
        sign = now;
    }
    return crossings;
}

int Peak(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs((int)samples[i]));
    return peak;
}

TEST(WexSound, WavHeaderAndSamplesByteByByte)
{
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 40,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ',
        16,  0,   0,   0,   1,   0,   1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC, 0,    0, // 22050, 44100
        2,   0,   16,  0,   'd', 'a', 't', 'a', 4,    0,    0,   0,   1,    0,    0xFE, 0xFF,
    };
    EXPECT_EQ(wavFile({1, -2}), expected);
}

TEST(WexSound, TonesHaveTheirLengthFrequencyAndSilentEnds)
{
    const struct
    {
        int32_t frequency, milliseconds;
        size_t samples;
        int crossings; // two a period
    } cases[] = {
        {440, 1000, 22050, 880}, {1000, 200, 4410, 400}, {220, 45, 992, 20}, // 992.25 samples, cut
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        const std::vector<int16_t> tone = synthesizeSound({WexSoundKind::Tone, c.frequency, c.milliseconds});
        ASSERT_EQ(tone.size(), c.samples);
        EXPECT_NEAR(ZeroCrossings(tone), c.crossings, 1);
        EXPECT_EQ(tone.front(), 0);
        EXPECT_EQ(tone.back(), 0);
        EXPECT_EQ(Peak(tone, 0, tone.size()), 16000);
        // The ramps: quiet within the first half millisecond.
        EXPECT_LT(Peak(tone, 0, 11), 1700);
    }
    const WexSoundStyle style{WexSoundKind::Tone, 330, 300};
    EXPECT_EQ(synthesizeSound(style), synthesizeSound(style));
}

TEST(WexSound, AClickStartsLoudAndDiesAway)
{
    const std::vector<int16_t> click = synthesizeSound({WexSoundKind::Click, 0, 25});
    ASSERT_EQ(click.size(), 551u);
    EXPECT_GT(Peak(click, 0, 44), 12000);                         // the first 2 ms
    EXPECT_LT(Peak(click, click.size() - 44, click.size()), 200); // the last 2 ms
    EXPECT_GT(ZeroCrossings(click), 150) << "noise, not a tone";
    EXPECT_EQ(synthesizeSound({WexSoundKind::Click, 0, 25}), click);
}

TEST(WexSound, VariantFileNamesAndNamesTheKitWrites)
{
    const struct
    {
        const char* name;
        int32_t index;
        const char* file;
    } variants[] = {
        {"horn.pnw", 2, "horn2.pnw"},    {"drone.png", 0, "drone0.png"}, {"horn.pnw", 12, "horn12.pnw"},
        {"a.png.pnw", 1, "a1.png.pnw"},  // ".png" is chosen whenever the name holds it
        {"x.pnw.pnw", 3, "x3.pnw3.pnw"}, // every occurrence
        {"plain", 4, "plain"},           // ".png" chosen, and not there
    };
    for (const auto& v : variants)
        EXPECT_EQ(soundVariantName(v.name, v.index), v.file) << v.name << " " << v.index;

    for (const char* good : {"horn.pnw", "A-b_9.png"})
        EXPECT_TRUE(isSoundFileName(good)) << good;
    const std::string longest(60, 'a');
    EXPECT_TRUE(isSoundFileName(longest + ".pnw"));
    for (const std::string& bad :
         std::vector<std::string>{"../horn.pnw", "a/b.pnw", "horn.wav", ".pnw", "horn.PNW", "x.png.pnw",
                                  "a b.pnw", longest + "a.pnw"})
        EXPECT_FALSE(isSoundFileName(bad)) << bad;
}

} // namespace
