// The sound output on SDL2_mixer. The formats are asked for exactly (no changes allowed), so a
// device that cannot take one is seen to fail and the next is tried, as the game expects.
#include "platform/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace platform
{

namespace
{

// Samples per mixer buffer; the latency line is worked from it.
constexpr int kBufferSamples = 1024;
// Far longer than a mixing pass of kBufferSamples at the lowest rate.
constexpr std::chrono::milliseconds kEndNoticeWait{250};

// The device whose channels the mixer's finished callback reports.
std::atomic<AudioDevice*> s_openDevice{nullptr};

void logLine(const AudioDeviceOptions& options, int level, const std::string& line)
{
    if (options.log) options.log(level, line);
}

bool startsWith(const uint8_t* bytes, size_t size, size_t offset, const char* text)
{
    const size_t length = std::strlen(text);
    return size >= offset + length && std::memcmp(bytes + offset, text, length) == 0;
}

bool isMpegFrameHeader(const uint8_t* bytes, size_t size)
{
    if (size < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    const int version = (bytes[1] >> 3) & 3;
    const int layer = (bytes[1] >> 1) & 3;
    const int bitrate = bytes[2] >> 4;
    const int rate = (bytes[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// The bytes of the ID3v2 tags at the start, which the mixer would otherwise parse itself: the
// mixer of this platform reads past its buffers on a tag whose frames claim more than the tag
// holds. -1 for a tag that claims more than the file holds or whose size is not a tag size.
int64_t leadingId3Bytes(const uint8_t* bytes, size_t size)
{
    size_t at = 0;
    while (startsWith(bytes, size, at, "ID3"))
    {
        if (size - at < 10) return -1;
        const uint8_t* tag = bytes + at;
        if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) return -1;
        size_t length = 10 + ((size_t)tag[6] << 21 | (size_t)tag[7] << 14 | (size_t)tag[8] << 7 | tag[9]);
        if (tag[5] & 0x10) length += 10; // a footer
        if (length > size - at) return -1;
        at += length;
    }
    return static_cast<int64_t>(at);
}

// A RIFF file's chunks from the WAVE form on: each must lie within the file, and a format and a
// data chunk must be there. The mixer takes a chunk's length as it stands and allocates for it.
bool wavChunksFit(const uint8_t* bytes, size_t size)
{
    bool format = false;
    for (size_t at = 12; size - at >= 8;)
    {
        const uint32_t length =
            static_cast<uint32_t>(bytes[at + 4]) | static_cast<uint32_t>(bytes[at + 5]) << 8 |
            static_cast<uint32_t>(bytes[at + 6]) << 16 | static_cast<uint32_t>(bytes[at + 7]) << 24;
        if (length > size - at - 8) return false;
        if (startsWith(bytes, size, at, "fmt ")) format = true;
        if (startsWith(bytes, size, at, "data")) return format;
        at += 8 + length + (length & 1); // chunks are padded to an even length
        if (at > size) return false;
    }
    return false;
}

} // namespace

int toMixerVolume(int sampleVolume)
{
    const int volume = std::clamp(sampleVolume, 0, kMaxSampleVolume);
    return (volume * MIX_MAX_VOLUME + kMaxSampleVolume / 2) / kMaxSampleVolume;
}

SoundDecoder decoderForName(std::string_view name)
{
    if (name.find(".png") != std::string_view::npos) return SoundDecoder::Mp3;
    if (name.find(".pnw") != std::string_view::npos) return SoundDecoder::Wav;
    return SoundDecoder::None;
}

bool contentFitsDecoder(SoundDecoder decoder, const uint8_t* bytes, size_t size)
{
    switch (decoder)
    {
    case SoundDecoder::Wav:
        return startsWith(bytes, size, 0, "RIFF") && startsWith(bytes, size, 8, "WAVE");
    case SoundDecoder::Mp3:
        return (size >= 10 && startsWith(bytes, size, 0, "ID3")) || isMpegFrameHeader(bytes, size);
    case SoundDecoder::None:
        break;
    }
    return false;
}

Sound::~Sound()
{
    Mix_FreeChunk(m_chunk);
}

size_t Sound::decodedBytes() const
{
    return m_chunk->alen;
}

AudioDevice::~AudioDevice()
{
    close();
}

bool AudioDevice::open(const AudioDeviceOptions& options)
{
    AudioDevice* none = nullptr;
    if (!s_openDevice.compare_exchange_strong(none, this)) return false;
    m_startFailed = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        m_startFailed = true;
        logLine(options, 1, std::string("Failed to start the audio: ") + SDL_GetError());
        s_openDevice = nullptr;
        return false;
    }
    m_audioStarted = true;
    static const struct
    {
        int rate;
        int bits;
    } attempts[] = {{22050, 16}, {11025, 16}, {22050, 8}, {11025, 8}};
    for (const auto& attempt : attempts)
        if (tryOpen(attempt.rate, attempt.bits, options)) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audioStarted = false;
    s_openDevice = nullptr;
    return false;
}

bool AudioDevice::tryOpen(int rate, int bits, const AudioDeviceOptions& options)
{
    const Uint16 format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
    if (Mix_OpenAudioDevice(rate, format, 1, kBufferSamples, nullptr, 0) != 0)
    {
        char line[256];
        std::snprintf(line, sizeof line, "Failed to open the sound device at %d Hz, %d bits: %s", rate, bits,
                      Mix_GetError());
        logLine(options, 1, line);
        return false;
    }
    int frequency = rate;
    Uint16 opened = format;
    int channels = 1;
    Mix_QuerySpec(&frequency, &opened, &channels);
    m_rate = frequency;
    m_bits = SDL_AUDIO_BITSIZE(opened);
    m_latencyMs = kBufferSamples * 1000 / m_rate;
    const char* driver = SDL_GetCurrentAudioDriver();
    logLine(options, 3, std::string("Device: ") + (driver ? driver : ""));
    logLine(options, 3, "\tLatency = " + std::to_string(m_latencyMs) + "ms");

    Mix_AllocateChannels(kAudioChannels);
    Mix_Volume(-1, MIX_MAX_VOLUME);
    Mix_MasterVolume(MIX_MAX_VOLUME);
    for (std::atomic<bool>& pending : m_endPending)
        pending.store(false);
    Mix_ChannelFinished(&AudioDevice::channelFinished);
    m_open = true;
    return true;
}

void AudioDevice::close()
{
    if (m_open)
    {
        Mix_ChannelFinished(nullptr);
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        for (std::atomic<bool>& pending : m_endPending)
            pending.store(false);
        m_open = false;
    }
    if (m_audioStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_audioStarted = false;
        s_openDevice = nullptr;
    }
}

std::unique_ptr<Sound> AudioDevice::decode(std::string_view name, const uint8_t* bytes, size_t size,
                                           DecodeError* error)
{
    DecodeError unused;
    DecodeError& why = error ? *error : unused;
    why = DecodeError::None;
    if (!m_open)
    {
        why = DecodeError::NotOpen;
        return nullptr;
    }
    const SoundDecoder decoder = decoderForName(name);
    if (decoder == SoundDecoder::None)
    {
        why = DecodeError::NoDecoder;
        return nullptr;
    }
    if (!bytes || !contentFitsDecoder(decoder, bytes, size))
    {
        why = DecodeError::WrongContent;
        return nullptr;
    }
    if (decoder == SoundDecoder::Wav && !wavChunksFit(bytes, size))
    {
        why = DecodeError::Undecodable;
        return nullptr;
    }
    if (decoder == SoundDecoder::Mp3)
    {
        // The mixer gets the frames without their leading tags; a file of tags alone has none.
        const int64_t tags = leadingId3Bytes(bytes, size);
        if (tags < 0 || static_cast<size_t>(tags) == size)
        {
            why = DecodeError::Undecodable;
            return nullptr;
        }
        bytes += tags;
        size -= static_cast<size_t>(tags);
    }
    Mix_Chunk* chunk = nullptr;
    if (size <= static_cast<size_t>(INT_MAX))
    {
        // Closed here: the mixer leaves the source open on some of its failures.
        if (SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(size)))
        {
            chunk = Mix_LoadWAV_RW(source, 0);
            SDL_RWclose(source);
        }
    }
    // A sound of no whole sample frame is one the mixer would refuse to play.
    const uint32_t frameBytes = static_cast<uint32_t>(m_bits / 8);
    if (chunk && (chunk->alen == 0 || chunk->alen % frameBytes != 0))
    {
        Mix_FreeChunk(chunk);
        chunk = nullptr;
    }
    if (!chunk)
    {
        why = DecodeError::Undecodable;
        return nullptr;
    }
    const uint64_t frames = chunk->alen / static_cast<uint64_t>(m_bits / 8);
    const auto lengthMs = static_cast<uint32_t>(frames * 1000 / static_cast<uint64_t>(m_rate));
    return std::unique_ptr<Sound>(new Sound(chunk, decoder, lengthMs));
}

ChannelPlay AudioDevice::play(const Sound& sound, bool loop, int volume)
{
    if (!m_open) return {};
    for (int channel = 0; channel < kAudioChannels; ++channel)
        if (!Mix_Playing(channel) && !m_endPending[channel].load())
            return playOn(channel, sound, loop, volume);
    return {};
}

ChannelPlay AudioDevice::playOn(int channel, const Sound& sound, bool loop, int volume)
{
    if (!validChannel(channel) || Mix_Playing(channel)) return {};
    // A channel just done has its end recorded within the mixing pass that ended it.
    const auto until = std::chrono::steady_clock::now() + kEndNoticeWait;
    while (m_endPending[channel].load())
    {
        if (std::chrono::steady_clock::now() >= until) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Numbered before the start: the channel can end on the audio thread as soon as it starts.
    const uint32_t play = ++m_lastPlay;
    m_plays[channel].store(play);
    m_endPending[channel].store(true);
    m_lengthMs[channel] = sound.m_lengthMs;
    Mix_Volume(channel, toMixerVolume(volume));
    if (Mix_PlayChannel(channel, sound.m_chunk, loop ? -1 : 0) < 0)
    {
        m_endPending[channel].store(false);
        return {};
    }
    return {channel, play};
}

int AudioDevice::channelCount() const
{
    return m_open ? Mix_AllocateChannels(-1) : 0;
}

void AudioDevice::pause(int channel)
{
    if (validChannel(channel)) Mix_Pause(channel);
}

void AudioDevice::resume(int channel)
{
    if (validChannel(channel)) Mix_Resume(channel);
}

void AudioDevice::halt(int channel)
{
    if (validChannel(channel)) Mix_HaltChannel(channel);
}

void AudioDevice::setVolume(int channel, int volume)
{
    if (validChannel(channel)) Mix_Volume(channel, toMixerVolume(volume));
}

void AudioDevice::setMasterVolume(int volume)
{
    if (m_open) Mix_MasterVolume(toMixerVolume(volume));
}

ChannelStatus AudioDevice::status(int channel) const
{
    if (!validChannel(channel) || !Mix_Playing(channel)) return ChannelStatus::Done;
    return Mix_Paused(channel) ? ChannelStatus::Paused : ChannelStatus::Playing;
}

uint32_t AudioDevice::lengthMs(int channel) const
{
    return validChannel(channel) ? m_lengthMs[channel] : 0;
}

std::vector<ChannelPlay> AudioDevice::takeFinished()
{
    std::vector<ChannelPlay> taken;
    std::lock_guard hold(m_inboxLock);
    taken.swap(m_inbox);
    return taken;
}

void AudioDevice::channelFinished(int channel)
{
    AudioDevice* device = s_openDevice.load();
    if (!device || channel < 0 || channel >= kAudioChannels) return;
    {
        std::lock_guard hold(device->m_inboxLock);
        device->m_inbox.push_back({channel, device->m_plays[channel].load()});
    }
    device->m_endPending[channel].store(false);
}

} // namespace platform
