// The scene's sound manager: it starts the audio wrapper, keeps the sound objects by sound id and
// hands plays, fades, background loops and pauses on to them. A program without sound goes on
// silently, and whoever waits for a sound's end hears at once that none will come.
#include "Source/audio/JukeBox.h"

#include "Source/audio/RTSound.h"
#include "app/shell/VaspApp.h"
#include "engine/UserOptions.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace
{

constexpr const char* kStartupErrorCaption = "Critical sound startup error.";
constexpr const char* kStartupErrorText =
    "There is a problem with your sound drivers. Please upgrade to the latest version. If you still have "
    "problems, make sure that you are not using Microsoft SoundMapper. Zelto will now run without any sound.";

} // namespace

JukeBox::JukeBox(platform::TimerClock clock) : m_pMiles(std::make_unique<H_CMilesSound>(clock))
{
    if (!m_pMiles->Startup())
        platform::showMessageBox(kStartupErrorCaption, kStartupErrorText, platform::kMessageBoxWarning);
}

JukeBox::~JukeBox()
{
    // No ramp may run into a sound that is going.
    m_pMiles->Disable();
    for (H_CRTSound* sound : m_sounds)
        delete sound;
    m_sounds.clear();
    m_pMiles.reset();
}

int JukeBox::LoadSound(platform::File* file, uint8_t* header)
{
    auto* sound = new H_CRTSound;
    const int result = sound->Load(file, header);
    if (result != RT_SUCCESS)
    {
        delete sound;
        return result;
    }
    if (m_strSoundFolder.empty())
    {
        // No application folder: relative to the current one, never the file system's root.
        m_strSoundFolder = H_CVaspApp::GetAppDirectoryOfApp();
        if (!m_strSoundFolder.empty() && m_strSoundFolder.back() != '\\' && m_strSoundFolder.back() != '/')
            m_strSoundFolder += '\\';
        m_strSoundFolder += "Bin\\";
    }
    if (!sound->GetFileName().empty()) sound->SetFileName(m_strSoundFolder + sound->GetFileName());

    // Ids below the base have no slot: the sound is dropped and the load goes on.
    const int slot = sound->ResID - kSoundIdBase;
    if (slot < 0)
    {
        delete sound;
        return RT_RECORD_LOADED;
    }
    const int size = static_cast<int>(m_sounds.size());
    if (slot >= size) m_sounds.resize(size + std::max(slot + 1 - size, kSoundArrayGrowth), nullptr);
    if (m_sounds[slot])
        delete sound; // the first record of an id keeps it
    else
        m_sounds[slot] = sound;
    return RT_RECORD_LOADED;
}

bool JukeBox::LoadAll()
{
    bool failed = false;
    for (H_CRTSound* sound : m_sounds)
        if (sound && sound->LoadVariants()) failed = true;
    return failed;
}

H_CRTSound* JukeBox::GetSound(int soundId) const
{
    const int slot = soundId - kSoundIdBase;
    if (slot < 0 || slot >= static_cast<int>(m_sounds.size())) return nullptr;
    return m_sounds[slot];
}

void JukeBox::PlaySound(int soundId, H_CRunTimeWexel* notify)
{
    PlaySoundNotify(GetSound(soundId), notify);
}

void JukeBox::PlaySoundNotify(H_CRTSound* sound, H_CRunTimeWexel* notify)
{
    if (HasDriver() && sound &&
        sound->Play(m_pMiles.get(), notify, m_pMiles->GetChannelVolume(sound->GetChannel()), false) != -1)
        return;
    // Nothing plays, so no end will come: the requester hears it now.
    if (notify) notify->ChildNotification_HasChangedState(sound);
}

int JukeBox::FadeIn(H_CRTSound* sound, int duration, int period, bool once)
{
    if (!HasDriver() || !sound) return -1;
    return sound->FadeIn(m_pMiles.get(), duration, period, once);
}

void JukeBox::FadeOut(H_CRTSound* sound, int channel, int duration, int period)
{
    if (HasDriver() && sound) sound->FadeOut(channel, m_pMiles.get(), duration, period);
}

void JukeBox::FadeVolume(H_CRTSound* sound, int channel, int duration, int period)
{
    if (HasDriver() && sound) sound->FadeToChannelVolume(channel, m_pMiles.get(), duration, period);
}

int JukeBox::StartOverlappedSound(H_CRTSound* sound, int duration, int period)
{
    if (!HasDriver() || !sound) return 0;
    return sound->StartOverlapped(m_pMiles.get(), duration, period) ? 1 : 0;
}

void JukeBox::StopOverlappedSound(H_CRTSound* sound)
{
    if (HasDriver() && sound) sound->StopOverlapped(m_pMiles.get());
}

void JukeBox::PauseSound(H_CRTSound* sound, const char* caller)
{
    if (HasDriver() && sound) sound->Pause(m_pMiles.get(), caller);
}

void JukeBox::UnpauseSound(H_CRTSound* sound, const char* caller)
{
    if (HasDriver() && sound) sound->Unpause(m_pMiles.get(), caller);
}

void JukeBox::SetChannelVolume(int channel, int volume)
{
    if (channel < 0 || channel >= SOUND_CHANNEL_COUNT) return;
    GetUserOptions().m_aiAudioVolumes[channel].store(static_cast<uint16_t>(volume),
                                                     std::memory_order_relaxed);
    if (HasDriver()) m_pMiles->SetChannelSampleVolume(channel, volume);
}
