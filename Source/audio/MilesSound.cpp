/*
 * Maps sound files onto the mixer's channels, one handle index per channel, and keeps in m_samples
 * who asked for the current play on each handle. PlaySample takes a finished handle and stores the
 * play number the device gave it. When the device reports an end, DeliverSampleEnds compares that
 * number with the handle's record, or with m_owed if the handle has been reused since, and tells
 * the requester outside the lock. Startup must succeed before anything plays. PlaySample,
 * EndSample and SetSampleVolume need both m_bDriver and m_bEnabled, so Disable shuts them off
 * while pausing and resuming still work.
 */
#include "Source/audio/MilesSound.h"

#include "Source/audio/RTSound.h"
#include "Source/audio/SoundFile.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"

#include <algorithm>
#include <string>

namespace
{

// The decoder a name chooses, as the file type the lines name.
const char* FileTypeOfName(const std::string& name)
{
    switch (platform::decoderForName(name))
    {
    case platform::SoundDecoder::Mp3:
        return ".mp3";
    case platform::SoundDecoder::Wav:
        return ".wav";
    case platform::SoundDecoder::None:
        break;
    }
    return ".png";
}

} // namespace

// The timer service gets the same lock that guards m_samples, so a ramp step and a play on another
// thread cannot interleave.
H_CMilesSound::H_CMilesSound(platform::TimerClock clock) : m_timers(clock, GetLock()) {}

H_CMilesSound::~H_CMilesSound()
{
    if (theLogger) theLogger->log(LOG_INFO, "MSS shutting down.");
    Shutdown();
    if (theLogger) theLogger->log(LOG_INFO, "MSS shutdown.");
}

bool H_CMilesSound::Startup()
{
    platform::AudioDeviceOptions options;
    options.log = [](int level, const std::string& line)
    {
        if (theLogger) theLogger->log(level, "%s", line.c_str());
    };
    if (!m_device.open(options))
    {
        // Only a failed start is logged here; the caller learns of every failure through the false
        // return.
        if (m_device.startFailed() && theLogger) theLogger->log(LOG_ERROR, "Failed to initialize MSS");
        m_bDriver = false;
        return false;
    }
    m_bDriver = true;
    platform::CriticalSectionLock hold(GetLock());
    // A device with fewer channels than handles shortens the pool: with 10 channels, handles 0 to
    // 9 are allocated, i = 10 logs the error and m_uHandleCount becomes 10, which bounds
    // ValidHandle and the search in PlaySample.
    const int channels = m_device.channelCount();
    m_uHandleCount = kSampleHandleCount;
    for (int i = 0; i < kSampleHandleCount; ++i)
    {
        if (i < channels)
        {
            m_samples[i] = Sample{};
            m_samples[i].allocated = true;
            continue;
        }
        if (theLogger) theLogger->log(LOG_ERROR, "Failed to allocate failed to allocate MSS sample: %d", i);
        m_uHandleCount = static_cast<uint16_t>(i);
        break;
    }
    m_bEnabled = true;
    return true;
}

// Holds the lock throughout, so no timer callback can touch a handle while the device closes. Ends
// still waiting in the device or in m_owed are thrown away, not delivered, so no requester is
// called after this.
void H_CMilesSound::Shutdown()
{
    platform::CriticalSectionLock hold(GetLock());
    if (m_bDriver)
    {
        for (int i = 0; i < m_uHandleCount; ++i)
        {
            if (!m_samples[i].allocated) continue;
            m_device.setVolume(i, 0);
            m_device.halt(i);
        }
    }
    m_timers.releaseAll();
    m_device.close();
    m_device.takeFinished();
    for (Sample& sample : m_samples)
        sample = Sample{};
    m_owed.clear();
    m_bDriver = false;
    m_bEnabled = false;
}

bool H_CMilesSound::ValidHandle(int handle) const
{
    return handle >= 0 && handle < m_uHandleCount && m_samples[handle].allocated;
}

// Takes the lowest-numbered handle whose channel is Done. The lock covers the search and the start
// together, because cross-fades start samples from the timer thread and could otherwise pick the
// same handle. A failure returns before the handle's record is touched, so the previous play's
// pending end can still be delivered.
int H_CMilesSound::PlaySample(H_CSoundFile* file, H_CRTSound* sound, H_CRunTimeWexel* notify, bool loop,
                              int volume)
{
    if (!Active())
    {
        if (theLogger) theLogger->log(LOG_ERROR, "No sound driver");
        return -1;
    }
    if (!file) return -1;
    platform::CriticalSectionLock hold(GetLock());
    int handle = -1;
    for (int i = 0; i < m_uHandleCount; ++i)
    {
        if (m_samples[i].allocated && m_device.status(i) == platform::ChannelStatus::Done)
        {
            handle = i;
            break;
        }
    }
    if (handle < 0)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "Attempted to play %s but no sample was available",
                           file->GetPath().c_str());
        return -1;
    }
    const platform::Sound* decoded = file->Decode(m_device);
    if (!decoded)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "No ASI provider available for file type : %s",
                           FileTypeOfName(file->GetPath()));
        return -1;
    }
    const platform::ChannelPlay play = m_device.playOn(handle, *decoded, loop, volume);
    if (play.channel < 0) return -1;
    Sample& sample = m_samples[handle];
    // The handle's last play may have ended without its end delivered yet; its object still hears.
    if (sample.callback) m_owed.push_back({handle, sample.play, sample.notify, sample.sound});
    // A play without a sound object counts as channel 0, so SetChannelSampleVolume treats it as
    // background.
    sample.channel = sound ? sound->GetChannel() : 0;
    sample.notify = notify;
    sample.sound = notify ? sound : nullptr;
    sample.callback = notify != nullptr;
    sample.volume = volume;
    // Tells this play from earlier ones on the same handle; DeliverSampleEnds depends on it.
    sample.play = play.play;
    return handle;
}

// The handle's record stays as it is, so an end the device reports for this play still finds its
// requester.
void H_CMilesSound::EndSample(int handle)
{
    if (!Active() || !ValidHandle(handle)) return;
    platform::CriticalSectionLock hold(GetLock());
    m_device.halt(handle);
}

// The volume comes first and the handle second; both are ints, so swapped arguments compile
// without complaint.
void H_CMilesSound::SetSampleVolume(int volume, int handle)
{
    if (!Active() || !ValidHandle(handle)) return;
    platform::CriticalSectionLock hold(GetLock());
    m_samples[handle].volume = volume;
    m_device.setVolume(handle, volume);
}

void H_CMilesSound::StopSample(int handle)
{
    if (!m_bDriver || !ValidHandle(handle)) return;
    platform::CriticalSectionLock hold(GetLock());
    m_device.pause(handle);
}

void H_CMilesSound::ResumeSample(int handle)
{
    if (!m_bDriver || !ValidHandle(handle)) return;
    platform::CriticalSectionLock hold(GetLock());
    m_device.resume(handle);
}

uint32_t H_CMilesSound::GetSampleLength(int handle) const
{
    if (!m_bDriver || !ValidHandle(handle)) return 0;
    // The timer thread starts samples, and with them their lengths, under the lock.
    platform::CriticalSectionLock hold(GetLock());
    return m_device.lengthMs(handle);
}

// Takes no lock: the table's entries are atomic, and fades read them from the timer thread while
// the user interface may be storing new ones.
int H_CMilesSound::GetChannelVolume(int channel) const
{
    if (channel < 0 || channel >= kAudioVolumeCount) return 0;
    return GetUserOptions().m_aiAudioVolumes[channel].load(std::memory_order_relaxed);
}

void H_CMilesSound::SetChannelSampleVolume(int channel, int volume)
{
    if (!m_bDriver) return;
    platform::CriticalSectionLock hold(GetLock());
    for (int i = 0; i < m_uHandleCount; ++i)
    {
        if (!m_samples[i].allocated || m_samples[i].channel != channel) continue;
        // Handles not reported as Playing keep their volume.
        if (m_device.status(i) != platform::ChannelStatus::Playing) continue;
        m_samples[i].volume = volume;
        m_device.setVolume(i, volume);
    }
}

void H_CMilesSound::MuteMaster()
{
    if (Active()) m_device.setMasterVolume(0);
}

void H_CMilesSound::UnmuteMaster()
{
    if (Active()) m_device.setMasterVolume(100);
}

void H_CMilesSound::Disable()
{
    // Must come before m_bEnabled is cleared, since Active() tests that flag. Only Startup sets it
    // again.
    if (Active()) m_device.setMasterVolume(0);
    m_bEnabled = false;
    platform::CriticalSectionLock hold(GetLock());
    m_timers.releaseAll();
}

void H_CMilesSound::SetHighLatency()
{
    if (m_bDriver && theLogger) theLogger->log(LOG_INFO, "Sound Digital latency %d", m_device.latencyMs());
}

void H_CMilesSound::SetLowLatency()
{
    if (m_bDriver && theLogger) theLogger->log(LOG_INFO, "Sound Digital latency %d", m_device.latencyMs());
}

// Copies the requester under the lock and clears the flag there, so a second call for the same
// play finds nothing to do.
void H_CMilesSound::SampleDoneCallback(int handle)
{
    H_CRunTimeWexel* notify = nullptr;
    H_CRTSound* sound = nullptr;
    {
        platform::CriticalSectionLock hold(GetLock());
        if (handle < 0 || handle >= kSampleHandleCount) return;
        Sample& sample = m_samples[handle];
        if (!sample.callback) return;
        // Once per play: the notice unregisters itself.
        sample.callback = false;
        notify = sample.notify;
        sound = sample.sound;
    }
    // Outside the audio lock: the object may play again or take the toolkit's locks.
    if (notify && sound) notify->ChildNotification_HasChangedState(sound);
}

// Takes the lock anew for each end and drops it before the notice goes out, so a requester may
// start another sound from inside its notice.
int H_CMilesSound::DeliverSampleEnds()
{
    int delivered = 0;
    for (const platform::ChannelPlay& end : m_device.takeFinished())
    {
        bool current = false;
        OwedEnd owed;
        {
            platform::CriticalSectionLock hold(GetLock());
            // If play 41 on handle 3 ends and the handle restarts as play 42 before delivery, the
            // end (3, 41) does not match the record and is looked up in m_owed, where PlaySample
            // put it.
            current = end.channel >= 0 && end.channel < kSampleHandleCount &&
                      m_samples[end.channel].play == end.play;
            if (!current)
            {
                const auto found = std::find_if(m_owed.begin(), m_owed.end(),
                                                [&](const OwedEnd& o)
                                                { return o.handle == end.channel && o.play == end.play; });
                // A replaced play that had no requester was never put in m_owed; its end is
                // skipped and not counted.
                if (found == m_owed.end()) continue;
                owed = *found;
                m_owed.erase(found);
            }
        }
        if (current)
            SampleDoneCallback(end.channel);
        else if (owed.notify && owed.sound)
            owed.notify->ChildNotification_HasChangedState(owed.sound);
        ++delivered;
    }
    return delivered;
}

platform::ChannelStatus H_CMilesSound::GetSampleStatus(int handle) const
{
    if (!m_bDriver || !ValidHandle(handle)) return platform::ChannelStatus::Done;
    return m_device.status(handle);
}

// Needs no driver: after Shutdown the records are reset and this gives 0.
int H_CMilesSound::GetSampleVolume(int handle) const
{
    if (handle < 0 || handle >= kSampleHandleCount) return 0;
    platform::CriticalSectionLock hold(GetLock());
    return m_samples[handle].volume;
}

// Registering alone sets no period and starts nothing; the ramps call SetTimerPeriod and then
// StartTimer.
platform::TimerId H_CMilesSound::RegisterTimer(std::function<void()> callback)
{
    return m_timers.registerTimer(std::move(callback));
}

void H_CMilesSound::SetTimerPeriod(platform::TimerId timer, uint32_t milliseconds)
{
    m_timers.setPeriod(timer, milliseconds);
}

void H_CMilesSound::StartTimer(platform::TimerId timer)
{
    m_timers.start(timer);
}

void H_CMilesSound::StopTimer(platform::TimerId timer)
{
    m_timers.stop(timer);
}

// The caller must also zero its own copy of the id, because the sound objects read a non-zero id
// as a running ramp or cross-fade.
void H_CMilesSound::ReleaseTimer(platform::TimerId timer)
{
    m_timers.release(timer);
}

void H_CMilesSound::ReleaseAllTimers()
{
    m_timers.releaseAll();
}
