// Sound files made from a few words of the description: tones and clicks as 22050 Hz 16-bit mono
// WAV. The same words give the same samples on every build. A sound's variants are separate files
// whose names the game derives from the sound's file name, so the kit names them the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kWexSoundRate = 22050;

enum class WexSoundKind
{
    Tone,  // a sine with short ramps at both ends, so that it starts and stops without a crack
    Click, // a burst of noise dying away
};

struct WexSoundStyle
{
    WexSoundKind kind = WexSoundKind::Tone;
    int32_t frequency = 440; // Hz; tones only
    int32_t milliseconds = 100;
};

// milliseconds x 22050 / 1000 samples.
std::vector<int16_t> synthesizeSound(const WexSoundStyle& style);
// A PCM WAV file: the 44-byte RIFF header, then the samples, little-endian.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& samples);

// Variant index of a sound with a variant count, named as the game loads it: the extension is
// ".png" when the name holds it, else ".pnw" when it holds that, else ".png"; every occurrence of
// it is replaced by the index followed by the extension. Variant 2 of "horn.pnw" is "horn2.pnw".
std::string soundVariantName(const std::string& name, int32_t index);
// A name the kit writes into a folder: 1 to 60 letters, digits, '_' or '-', then ".pnw" (a WAV)
// or ".png" (an MP3). Nothing in it can lead out of the folder.
bool isSoundFileName(const std::string& name);
