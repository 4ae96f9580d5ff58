/*
 * Makes short mono sounds as 16-bit samples, packs samples into a WAV file in memory, and derives
 * and checks sound file names. The synthesiser and the WAV header share one sample rate constant,
 * so the two agree. Nothing is kept between calls, and the noise restarts from the same state for
 * each click.
 */
#include "tools/datakit/WexSound.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace
{

constexpr double kToneAmplitude = 16000;
constexpr double kClickAmplitude = 24000;
constexpr int32_t kRampMilliseconds = 5;

void putLE(std::vector<uint8_t>& out, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

void putTag(std::vector<uint8_t>& out, const char (&tag)[5])
{
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::vector<int16_t> synthesizeSound(const WexSoundStyle& style)
{
    // The product is taken in 64 bits so that a long duration does not overflow. 100 ms gives 2205
    // samples, and a negative duration gives none.
    const int64_t count = std::max<int64_t>(0, (int64_t)style.milliseconds * kWexSoundRate / 1000);
    std::vector<int16_t> samples((size_t)count);
    if (style.kind == WexSoundKind::Tone)
    {
        // The ramp is 110 samples, cut to half the sound if that is shorter so that the two ramps
        // do not overlap, and at least 1 because it is a divisor below.
        const double ramp =
            std::max<double>(1, std::min<int64_t>(kRampMilliseconds * kWexSoundRate / 1000, count / 2));
        const double step = 2 * std::numbers::pi * style.frequency / kWexSoundRate;
        for (int64_t i = 0; i < count; ++i)
        {
            // The smallest term wins: the first and last samples are 0, and sample 55 of a long
            // tone has half the amplitude.
            const double envelope = std::min({1.0, (double)i / ramp, (double)(count - 1 - i) / ramp});
            samples[(size_t)i] = (int16_t)std::lround(kToneAmplitude * envelope * std::sin(step * (double)i));
        }
    }
    else
    {
        // A fixed xorshift generator: the same noise on every build.
        uint32_t state = 0x9E3779B9u;
        for (int64_t i = 0; i < count; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const double noise = (double)(int32_t)state / 2147483648.0;
            const double decay = 1.0 - (double)i / (double)count;
            samples[(size_t)i] = (int16_t)std::lround(kClickAmplitude * decay * decay * noise);
        }
    }
    return samples;
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = (uint32_t)(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out the tag and itself, 8 of the header's 44 bytes.
    putLE(out, 36 + dataBytes, 4);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putLE(out, 16, 4);                // the format chunk's size
    putLE(out, 1, 2);                 // PCM
    putLE(out, 1, 2);                 // mono
    putLE(out, kWexSoundRate, 4);     // samples per second
    putLE(out, kWexSoundRate * 2, 4); // bytes per second
    putLE(out, 2, 2);                 // bytes per sample frame
    putLE(out, 16, 2);                // bits per sample
    putTag(out, "data");
    putLE(out, dataBytes, 4);
    for (int16_t s : samples)
        putLE(out, (uint16_t)s, 2);
    return out;
}

std::string soundVariantName(const std::string& name, int32_t index)
{
    const std::string extension = name.find(".png") != std::string::npos   ? ".png"
                                  : name.find(".pnw") != std::string::npos ? ".pnw"
                                                                           : ".png";
    const std::string replacement = std::to_string(index) + extension;
    std::string out;
    size_t at = 0;
    // The search resumes after each match; a name with neither extension has no match and comes
    // back unchanged, without the index.
    for (size_t found; (found = name.find(extension, at)) != std::string::npos; at = found + extension.size())
        out += name.substr(at, found - at) + replacement;
    return out + name.substr(at);
}

bool isSoundFileName(const std::string& name)
{
    // The length is checked first because size() - 4 would wrap round on a shorter name.
    if (name.size() < 5 || name.size() > 64) return false;
    const std::string extension = name.substr(name.size() - 4);
    if (extension != ".pnw" && extension != ".png") return false;
    return std::all_of(name.begin(), name.end() - 4,
                       [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '-'; });
}
