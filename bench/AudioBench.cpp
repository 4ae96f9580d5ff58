// Audio benchmark, under SDL's dummy driver: (1) loading and decoding a 10 s WAV, a 10 s MP3 (made
// by lame when it is installed) and the game folder's sounds through the sound file, in ms per MB,
// beside the mixer's own load of the same file (and of its bytes in memory); (2) the play call and the
// turnaround of a play ended and its end delivered, p50 and p99; (3) the bytes a decoded sound holds per
// second beside the PCM size at the device's format. The reference workload is timed in the same run.
//
// Usage: audio_bench [game folder]
#include "bench/BenchReference.h"

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/audio/MilesSound.h"
#include "Source/audio/RTSound.h"
#include "Source/audio/SoundFile.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexSound.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kLoadRounds = 5;
constexpr int kPlays = 2000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Subject
{
    std::string label;
    std::string path;
    size_t bytes = 0;
};

// The best of the rounds, in ms: the sound file's load and decode, and the mixer's own load of the
// file, and of its bytes in memory.
void timeLoad(H_CMilesSound& miles, const Subject& subject, double reference)
{
    const std::string image = ReadWholeFile(subject.path);
    double ours = 1e30, mixer = 1e30, memory = 1e30;
    size_t held = 0;
    uint32_t lengthMs = 0;
    for (int round = 0; round < kLoadRounds; ++round)
    {
        Clock::time_point start = Clock::now();
        {
            H_CSoundFile file;
            if (!file.Load(subject.path) || !file.Decode(miles.GetDevice()))
            {
                std::printf("  %-28s does not decode; skipped\n", subject.label.c_str());
                return;
            }
            held = file.GetDecoded()->decodedBytes();
            lengthMs = file.GetDecoded()->lengthMs();
        }
        ours = std::min(ours, msSince(start));

        // The mixer's own load of the same file, read from the disk as ours is.
        start = Clock::now();
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(subject.path.c_str(), "rb"), 1);
        if (chunk) Mix_FreeChunk(chunk);
        mixer = std::min(mixer, msSince(start));
        // And from memory, without the file.
        start = Clock::now();
        chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(image.data(), static_cast<int>(image.size())), 1);
        if (chunk) Mix_FreeChunk(chunk);
        memory = std::min(memory, msSince(start));
    }
    const double mb = subject.bytes / 1048576.0;
    const int rate = miles.GetDevice().rate(), bits = miles.GetDevice().bits();
    const double pcmPerSecond = rate * (bits / 8.0);
    const double heldPerSecond = lengthMs ? held * 1000.0 / lengthMs : 0;
    std::printf("  %-28s %8.1f KB  %7.2f ms/MB  mixer %7.2f ms/MB  ratio %5.2f  (%.3f x ref)"
                "  mixer from memory %7.2f ms/MB\n",
                subject.label.c_str(), subject.bytes / 1024.0, ours / mb, mixer / mb, ours / mixer,
                ours / reference, memory / mb);
    std::printf("  %-28s held %9.0f B per second  PCM %7.0f  ratio %5.3f\n", "", heldPerSecond, pcmPerSecond,
                pcmPerSecond ? heldPerSecond / pcmPerSecond : 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string game = argc > 1 ? argv[1] : "";
    const double reference = referenceMs();
    std::printf("reference workload: %.1f ms\n", reference);

    H_CMilesSound miles;
    if (!miles.Startup())
    {
        std::printf("the dummy sound device does not open\n");
        return 1;
    }
    TempDir folder;
    std::vector<Subject> subjects;
    const Bytes wav = wavFile(synthesizeSound({WexSoundKind::Tone, 440, 10000}));
    WriteWholeFile(folder.file("tone10s.pnw"), std::string(wav.begin(), wav.end()));
    subjects.push_back({"10 s WAV", folder.file("tone10s.pnw"), wav.size()});
    if (const auto mp3 = EncodeMp3(wav, folder.path()))
    {
        WriteWholeFile(folder.file("tone10s.png"), std::string(mp3->begin(), mp3->end()));
        subjects.push_back({"10 s MP3", folder.file("tone10s.png"), mp3->size()});
    }
    else
        std::printf("lame is not installed: no MP3 figures\n");
    std::error_code ec;
    size_t gameSounds = 0;
    const std::filesystem::path bin = std::filesystem::path(game) / "Bin";
    if (!game.empty() && std::filesystem::is_directory(bin, ec))
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(bin, ec))
        {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() &&
                (name.find(".pnw") != std::string::npos || name.find(".png") != std::string::npos))
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        gameSounds = found.size();
        for (const auto& path : found)
            subjects.push_back({"Bin/" + path.filename().string(), path.string(),
                                static_cast<size_t>(std::filesystem::file_size(path, ec))});
    }
    if (gameSounds == 0) std::printf("no sounds in the game folder's Bin/\n");

    std::printf("load and decode (best of %d):\n", kLoadRounds);
    for (const Subject& subject : subjects)
        timeLoad(miles, subject, reference);

    // The end goes through the whole delivery, to the object that asked for the sound.
    const Bytes blip = wavFile(synthesizeSound({WexSoundKind::Click, 0, 50}));
    WriteWholeFile(folder.file("blip.pnw"), std::string(blip.begin(), blip.end()));
    H_CSoundFile file;
    if (!file.Load(folder.file("blip.pnw")) || !file.Decode(miles.GetDevice())) return 1;
    H_CRunTimeWexel notify;
    H_CRTSound sound;
    Timings play, turnaround;
    for (int i = 0; i < kPlays; ++i)
    {
        const Clock::time_point start = Clock::now();
        const int handle = miles.PlaySample(&file, &sound, &notify, false, 100);
        const double played = msSince(start);
        miles.EndSample(handle);
        miles.DeliverSampleEnds();
        const double ended = msSince(start);
        if (handle < 0) continue;
        play.us.push_back(played * 1000);
        turnaround.us.push_back(ended * 1000);
    }
    std::printf("PlaySample (%zu plays): p50 %.1f us  p99 %.1f us\n", play.us.size(),
                percentile(play.us, 0.5), percentile(play.us, 0.99));
    std::printf("play, EndSample, delivered end: p50 %.1f us  p99 %.1f us\n", percentile(turnaround.us, 0.5),
                percentile(turnaround.us, 0.99));
    return 0;
}
