/*
 * Makes MP3 test data by running the lame program on a temporary WAV, steers SDL's disk audio
 * driver through environment variables, and measures 16-bit samples by level, peak and pitch.
 */
#include "tests/support/SoundFiles.h"

#include "tests/support/TempDir.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern char** environ;

std::optional<std::vector<uint8_t>> EncodeMp3(const std::vector<uint8_t>& wav, const std::string& folder,
                                              bool tagged)
{
    // The names are fixed for each tagged setting, so two simultaneous calls with the same folder
    // and setting would overwrite each other's files.
    const std::string in = folder + (tagged ? "/lame-tagged.wav" : "/lame-plain.wav");
    const std::string out = folder + (tagged ? "/lame-tagged.mp3" : "/lame-plain.mp3");
    WriteWholeFile(in, std::string(wav.begin(), wav.end()));
    std::vector<std::string> args = {"lame", "--quiet"};
    if (tagged) args.insert(args.end(), {"--id3v2-only", "--tt", "Tone"});
    args.insert(args.end(), {in, out});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // outlive the spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    // The child is waited for before the output is read, and only a normal exit with code 0 counts
    // as success.
    const bool ran = posix_spawnp(&child, "lame", nullptr, nullptr, argv.data(), environ) == 0 &&
                     waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string bytes = ran ? ReadWholeFile(out) : std::string();
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (bytes.empty()) return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

DiskAudioOutput::DiskAudioOutput(std::string path) : m_path(std::move(path))
{
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", m_path.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");
}

DiskAudioOutput::~DiskAudioOutput()
{
    ::unsetenv("SDL_DISKAUDIOFILE");
    std::remove(m_path.c_str());
}

size_t DiskAudioOutput::written() const
{
    struct stat info
    {
    };
    // A file that does not exist yet counts as 0 bytes, so callers can poll before the driver has
    // created it.
    return ::stat(m_path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

double SoundRms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

int SoundPeak(const std::vector<int16_t>& samples)
{
    int most = 0;
    for (int16_t s : samples)
        most = std::max(most, std::abs(int(s)));
    return most;
}

double SoundHertz(const std::vector<int16_t>& samples, int rate)
{
    int crossings = 0;
    // Zero counts as positive, so a wave touching zero is counted once per rise: -1, 0, -1, 0 at
    // rate 8000 has 2 rises in 4 samples, giving 4000.
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    return samples.empty() ? 0 : double(crossings) * rate / samples.size();
}
