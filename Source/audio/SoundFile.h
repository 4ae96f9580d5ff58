// One sound file read whole into memory and decoded once, on its first play, by the decoder its
// name chooses. The file is outside input: it is read only up to kMaxSoundFileBytes, and its
// content must be of the kind its name says.
#pragma once

#include "platform/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Larger files fail their load: a sound is read whole, and a crafted size must not exhaust memory.
constexpr uint32_t kMaxSoundFileBytes = 64u << 20;

class H_CSoundFile
{
public:
    H_CSoundFile() = default;
    // Frees the image and the decoded sound under the audio lock: a ramp may be using it.
    virtual ~H_CSoundFile();
    H_CSoundFile(const H_CSoundFile&) = delete;
    H_CSoundFile& operator=(const H_CSoundFile&) = delete;

    // Reads the whole file. False, with "Failed to load sound file : %s", when it cannot be read or
    // is larger than kMaxSoundFileBytes.
    bool Load(const std::string& path);

    const std::string& GetPath() const { return m_strPath; }
    uint32_t GetSize() const { return m_uSize; }
    bool IsLoaded() const { return m_bLoaded; }

    // The decoded sound, decoding the image the first time. Null, with the reason in *error, when
    // the name chooses no decoder or the decoder refuses the bytes; the refusal is kept, so later
    // calls answer at once.
    const platform::Sound* Decode(platform::AudioDevice& device, platform::DecodeError* error = nullptr);
    const platform::Sound* GetDecoded() const { return m_pDecoded.get(); }

private:
    std::string m_strPath;
    uint32_t m_uSize = 0;
    bool m_bLoaded = false;
    // Held until decoded; the decoded samples replace it.
    std::vector<uint8_t> m_image;
    std::unique_ptr<platform::Sound> m_pDecoded;
    platform::DecodeError m_decodeError = platform::DecodeError::None;
};
