// The sound output on SDL2_mixer: the default device opened mono at the first of four formats that
// opens, with fourteen channels, one for each sample handle of the sound code. Sound files are
// decoded once, from memory, into mixer chunks. The decoder is the one the file's name chooses
// (".png" MP3, ".pnw" WAV, as the game names its files), and the content is checked against that
// decoder before the mixer sees it, so a file of the other kind fails as the named decoder would
// rather than playing by the mixer's own guess.
//
// The mixer tells the end of a channel on its audio thread with the mixer locked. That notice is
// only recorded, under a small lock of its own, in an inbox that the user-interface thread drains:
// taking the audio lock or calling the mixer there would invert the lock order against the
// user-interface side, which calls the mixer while it holds the audio lock. Each notice carries the
// play it ends, so a notice drained after its channel has started another sound still names the
// sound that ended.
//
// The mixer is process-wide: one device may be open at a time. Plays, halts and volume changes come
// from one thread at a time (the sound code holds the audio lock around them).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace platform
{

constexpr int kAudioChannels = 14;
// Sample and master volumes run from 0 to this; the mixer's from 0 to 128.
constexpr int kMaxSampleVolume = 127;

int toMixerVolume(int sampleVolume);

enum class SoundDecoder
{
    None,
    Wav,
    Mp3,
};

// ".png" anywhere in the name is MP3, else ".pnw" WAV, else none.
SoundDecoder decoderForName(std::string_view name);
// A RIFF/WAVE header for WAV; an ID3 tag or an MPEG audio frame header for MP3.
bool contentFitsDecoder(SoundDecoder decoder, const uint8_t* bytes, size_t size);

enum class DecodeError
{
    None,
    NotOpen,
    NoDecoder,    // the name chooses no decoder
    WrongContent, // the bytes are not of the kind the name chooses
    Undecodable,  // the decoder refused them
};

enum class ChannelStatus
{
    Done,
    Playing,
    Paused,
};

// A decoded sound, in the open device's format. Freeing one halts the channels playing it.
class Sound
{
public:
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    SoundDecoder decoder() const { return m_decoder; }
    uint32_t lengthMs() const { return m_lengthMs; }
    size_t decodedBytes() const;

private:
    friend class AudioDevice;
    Sound(Mix_Chunk* chunk, SoundDecoder decoder, uint32_t lengthMs)
        : m_chunk(chunk), m_decoder(decoder), m_lengthMs(lengthMs)
    {
    }

    Mix_Chunk* m_chunk;
    SoundDecoder m_decoder;
    uint32_t m_lengthMs;
};

struct AudioDeviceOptions
{
    // Receives the device line and the latency line (level 3) and each failed attempt (level 1).
    // May be empty.
    std::function<void(int level, const std::string& line)> log;
};

// A channel's end, or the play it started: play numbers count up from 1 while the device lives.
struct ChannelPlay
{
    int channel = -1;
    uint32_t play = 0;

    bool operator==(const ChannelPlay&) const = default;
};

class AudioDevice
{
public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Starts SDL's audio and opens the mixer at 22050 Hz 16 bits, then 11025/16, 22050/8 and
    // 11025/8, all mono. False when none opens, or while another device is open.
    bool open(const AudioDeviceOptions& options);
    // Halts every channel and closes the mixer. Sounds may outlive it.
    void close();
    bool isOpen() const { return m_open; }
    // The last open failed because SDL's audio could not start at all.
    bool startFailed() const { return m_startFailed; }
    // The channels allocated while open.
    int channelCount() const;
    int rate() const { return m_rate; }
    int bits() const { return m_bits; }
    int latencyMs() const { return m_latencyMs; }

    // Null, with the reason in *error when asked, for what cannot be decoded.
    std::unique_ptr<Sound> decode(std::string_view name, const uint8_t* bytes, size_t size,
                                  DecodeError* error = nullptr);

    // Starts the sound on the first channel whose status is done, endlessly or once, at a volume of
    // 0 to 127. Channel -1 when none is free or not open. (No other counts: the mixer ends a sound
    // repeated a set number of times without its notice when the last repeat ends in the buffer
    // where the one before it did.)
    ChannelPlay play(const Sound& sound, bool loop, int volume);
    // The same on the channel given, when its status is done.
    ChannelPlay playOn(int channel, const Sound& sound, bool loop, int volume);
    void pause(int channel);
    void resume(int channel);
    // Ends the channel; its end notice is recorded at once, on this thread.
    void halt(int channel);
    void setVolume(int channel, int volume);
    void setMasterVolume(int volume);
    ChannelStatus status(int channel) const;
    // The length of the channel's last sound; 0 before its first play.
    uint32_t lengthMs(int channel) const;

    // The end notices recorded since the last call, oldest first.
    std::vector<ChannelPlay> takeFinished();

private:
    static void channelFinished(int channel);
    bool tryOpen(int rate, int bits, const AudioDeviceOptions& options);
    bool validChannel(int channel) const { return m_open && channel >= 0 && channel < kAudioChannels; }

    bool m_open = false;
    bool m_audioStarted = false;
    bool m_startFailed = false;
    int m_rate = 0;
    int m_bits = 0;
    int m_latencyMs = 0;
    uint32_t m_lastPlay = 0;
    // Read on the audio thread when a channel ends.
    std::array<std::atomic<uint32_t>, kAudioChannels> m_plays{};
    // Set when a play starts and cleared on the audio thread once its end is recorded. The mixer
    // reports a channel as done a little before it calls back with the end; a channel numbered
    // again in between would have its new play's number recorded as the old one's end.
    std::array<std::atomic<bool>, kAudioChannels> m_endPending{};
    std::array<uint32_t, kAudioChannels> m_lengthMs{};
    std::mutex m_inboxLock;
    std::vector<ChannelPlay> m_inbox;
};

} // namespace platform
