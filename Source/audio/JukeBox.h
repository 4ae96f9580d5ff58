// The scene's sound manager: the sound objects of the UI data file, by sound id, and the audio
// wrapper they play on. Without a working device the program runs silent: every play tells its
// requester at once, and fades do nothing.
#pragma once

#include "Source/audio/MilesSound.h"
#include "platform/TimerService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class File;
}

class H_CRunTimeWexel;
class H_CRTSound;

constexpr int kSoundIdBase = 17000;
constexpr int kSoundArrayGrowth = 5;

class JukeBox
{
public:
    // Starts the wrapper; a failure shows one box and leaves the program silent.
    explicit JukeBox(platform::TimerClock clock = platform::TimerClock::System);
    // Disables the wrapper (releasing every timer) before the sounds go, then shuts it down.
    virtual ~JukeBox();
    JukeBox(const JukeBox&) = delete;
    JukeBox& operator=(const JukeBox&) = delete;

    // The caller has read the sound's record header into the buffer. RT_RECORD_LOADED with the next
    // header in the buffer, or the load's failing answer.
    int LoadSound(platform::File* file, uint8_t* header);
    // True when some variant of some sound could not be loaded.
    bool LoadAll();
    // Null outside the array.
    H_CRTSound* GetSound(int soundId) const;

    void PlaySound(int soundId, H_CRunTimeWexel* notify);
    void PlaySoundNotify(H_CRTSound* sound, H_CRunTimeWexel* notify);
    // The overlap channel, or -1.
    int FadeIn(H_CRTSound* sound, int duration, int period, bool once);
    void FadeOut(H_CRTSound* sound, int channel, int duration, int period);
    void FadeVolume(H_CRTSound* sound, int channel, int duration, int period);
    // 1 started, 0 not.
    int StartOverlappedSound(H_CRTSound* sound, int duration, int period);
    void StopOverlappedSound(H_CRTSound* sound);
    void PauseSound(H_CRTSound* sound, const char* caller);
    void UnpauseSound(H_CRTSound* sound, const char* caller);
    // Into the user options' table, and onto every playing sample of the channel.
    void SetChannelVolume(int channel, int volume);

    H_CMilesSound* GetMiles() const { return m_pMiles.get(); }
    const std::string& GetSoundFolder() const { return m_strSoundFolder; }
    int GetSoundCapacity() const { return static_cast<int>(m_sounds.size()); }

private:
    bool HasDriver() const { return m_pMiles && m_pMiles->HasDriver(); }

    std::unique_ptr<H_CMilesSound> m_pMiles;
    std::string m_strSoundFolder;
    std::vector<H_CRTSound*> m_sounds; // by sound id - kSoundIdBase; owned
};
