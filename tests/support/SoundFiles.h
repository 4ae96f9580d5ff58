// Sound files and recorded output for the audio tests: MP3 made by Debian's lame from a WAV, and
// SDL's disk driver, which writes the mixer's output (raw 16-bit mono) to a file at the pace of a
// real device, read back as samples. The benchmarks use the encoder too, without the test framework,
// so only the part that checks as it reads is inline here.
#pragma once

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The WAV encoded by lame in the folder, with an ID3v2 tag in front when asked; none without lame.
std::optional<std::vector<uint8_t>> EncodeMp3(const std::vector<uint8_t>& wav, const std::string& folder,
                                              bool tagged = false);

// Points SDL's audio at the disk driver writing to path while it lives; open the device after.
class DiskAudioOutput
{
public:
    explicit DiskAudioOutput(std::string path);
    ~DiskAudioOutput();
    DiskAudioOutput(const DiskAudioOutput&) = delete;
    DiskAudioOutput& operator=(const DiskAudioOutput&) = delete;

    const std::string& path() const { return m_path; }
    size_t written() const;
    // The output some time after this call: past the file's own buffering and the mixer buffers
    // already made, so what changed just before the call is what it holds. Waits at most 5 s.
    std::vector<int16_t> outputFromNow(size_t samples = 4096) const
    {
        const size_t from = written() + 16384;
        const size_t to = from + samples * 2;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (written() < to && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string bytes = ReadWholeFile(m_path);
        EXPECT_GE(bytes.size(), to) << "the disk driver wrote too little in time";
        std::vector<int16_t> out;
        for (size_t i = from; i + 1 < std::min(to, bytes.size()); i += 2)
            out.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        return out;
    }

private:
    std::string m_path;
};

double SoundRms(const std::vector<int16_t>& samples);
int SoundPeak(const std::vector<int16_t>& samples);
// Upward zero crossings per second.
double SoundHertz(const std::vector<int16_t>& samples, int rate);
