/*
 * Reads a sound file whole into memory and turns it into playable samples when they are first
 * asked for. Load fills a local buffer and only then, under the audio lock, swaps it in and drops
 * the earlier decoded sound and kept error, so a failed load leaves the previous sound as it was.
 * Decode gives up the file image once it succeeds.
 */
#include "Source/audio/SoundFile.h"

#include "lib/Logger.h"
#include "platform/AudioLock.h"
#include "platform/File.h"

H_CSoundFile::~H_CSoundFile()
{
    platform::CriticalSectionLock hold(platform::audioLock());
    m_pDecoded.reset();
    m_image.clear();
    m_bLoaded = false;
}

bool H_CSoundFile::Load(const std::string& path)
{
    platform::File file;
    bool loaded = false;
    std::vector<uint8_t> image;
    if (file.open(path, platform::File::modeRead))
    {
        const int64_t length = file.getLength();
        if (length >= 0 && length <= static_cast<int64_t>(kMaxSoundFileBytes))
        {
            image.resize(static_cast<size_t>(length));
            loaded = file.read(image.data(), image.size()) == image.size();
        }
    }
    if (!loaded)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Failed to load sound file : %s", path.c_str());
        return false;
    }
    // Taken only after the file is read, so the timer callbacks do not wait for the disk.
    platform::CriticalSectionLock hold(platform::audioLock());
    m_strPath = path;
    m_uSize = static_cast<uint32_t>(image.size());
    m_image.swap(image);
    m_bLoaded = true;
    m_pDecoded.reset();
    m_decodeError = platform::DecodeError::None;
    return true;
}

const platform::Sound* H_CSoundFile::Decode(platform::AudioDevice& device, platform::DecodeError* error)
{
    if (!m_pDecoded && m_decodeError == platform::DecodeError::None)
    {
        platform::DecodeError why = platform::DecodeError::None;
        m_pDecoded = device.decode(m_strPath, m_image.data(), m_image.size(), &why);
        // NotOpen is not kept as a refusal: the image stays and the next call tries again.
        if (m_pDecoded)
            std::vector<uint8_t>().swap(m_image); // the decoded samples are what plays
        else if (why != platform::DecodeError::NotOpen)
            m_decodeError = why;
        if (error) *error = why;
        return m_pDecoded.get();
    }
    if (error) *error = m_decodeError;
    return m_pDecoded.get();
}
