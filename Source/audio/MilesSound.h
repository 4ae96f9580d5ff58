// The sound code's one door to the audio device: it opens the device, owns the pool of fourteen
// sample handles (one mixer channel each), plays sound files on them, and keeps the timers that
// drive the volume ramps. Every change to samples that can race a timer callback holds the audio
// lock (GetLock), which the timer callbacks hold too.
//
// A sample's end is noticed on the device's own thread and only recorded there; the
// user-interface thread collects the notices on its pulse (DeliverSampleEnds) and runs
// SampleDoneCallback, which tells the object that asked for the sound.
#pragma once

#include "platform/AudioDevice.h"
#include "platform/AudioLock.h"
#include "platform/TimerService.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class H_CRunTimeWexel;
class H_CRTSound;
class H_CSoundFile;

constexpr int kSampleHandleCount = platform::kAudioChannels;

// The volume channels; their volumes are the user options' table.
enum H_ESoundChannel
{
    SOUND_CHANNEL_BACKGROUND = 0,
    SOUND_CHANNEL_CONTROL = 1,
    SOUND_CHANNEL_ALERT = 2,
    SOUND_CHANNEL_MUSIC = 3,
    SOUND_CHANNEL_COUNT = 4,
};

class H_CMilesSound
{
public:
    // The hand clock is for tests: the ramps then move only when the test advances the clock.
    explicit H_CMilesSound(platform::TimerClock clock = platform::TimerClock::System);
    // "MSS shutting down.", Shutdown, "MSS shutdown.".
    virtual ~H_CMilesSound();
    H_CMilesSound(const H_CMilesSound&) = delete;
    H_CMilesSound& operator=(const H_CMilesSound&) = delete;

    // Opens the device with its fallbacks and allocates the handles. True when sound is available.
    bool Startup();
    // Silences and ends every handle, releases the timers and closes the device.
    void Shutdown();

    // The handle index used, or -1 with its line. Loop plays endlessly; otherwise once. With an
    // object to notify, that object hears ChildNotification_HasChangedState(sound) at the end.
    int PlaySample(H_CSoundFile* file, H_CRTSound* sound, H_CRunTimeWexel* notify, bool loop, int volume);
    void EndSample(int handle);
    void SetSampleVolume(int volume, int handle);
    // Pauses the sample; ResumeSample goes on from there.
    void StopSample(int handle);
    void ResumeSample(int handle);
    // In milliseconds; 0 for -1 or without a driver.
    uint32_t GetSampleLength(int handle) const;
    // The channel's volume in the user options' table; 0 outside the table.
    int GetChannelVolume(int channel) const;
    // Every playing sample of the channel gets the volume.
    void SetChannelSampleVolume(int channel, int volume);
    void MuteMaster();
    void UnmuteMaster();
    // Master volume 0, not enabled, and every timer released.
    void Disable();
    // Log the latency line; the device keeps its buffer.
    void SetHighLatency();
    void SetLowLatency();

    // The end of a handle's sample, on the user-interface thread.
    void SampleDoneCallback(int handle);
    // Runs SampleDoneCallback for every end noticed since the last call; the number delivered.
    int DeliverSampleEnds();

    bool HasDriver() const { return m_bDriver; }
    bool IsEnabled() const { return m_bEnabled; }
    int GetHandleCount() const { return m_uHandleCount; }
    // Done for an unknown handle or without a driver.
    platform::ChannelStatus GetSampleStatus(int handle) const;
    // The volume last given to the handle (0 to 127).
    int GetSampleVolume(int handle) const;

    // The ramp and cross-fade timers. Callbacks run on the timer thread under GetLock().
    platform::TimerId RegisterTimer(std::function<void()> callback);
    void SetTimerPeriod(platform::TimerId timer, uint32_t milliseconds);
    void StartTimer(platform::TimerId timer);
    void StopTimer(platform::TimerId timer);
    void ReleaseTimer(platform::TimerId timer);
    void ReleaseAllTimers();
    platform::TimerService& GetTimers() { return m_timers; }

    platform::AudioDevice& GetDevice() { return m_device; }
    static platform::CriticalSection& GetLock() { return platform::audioLock(); }

private:
    // The three user words of a playing sample, and the play they belong to.
    struct Sample
    {
        bool allocated = false;
        int32_t channel = 0;               // word 0
        H_CRunTimeWexel* notify = nullptr; // word 1
        H_CRTSound* sound = nullptr;       // word 2
        bool callback = false;             // the end notice is wanted
        uint32_t play = 0;
        int volume = 0;
    };

    // A play whose handle started again before its end was delivered.
    struct OwedEnd
    {
        int handle = -1;
        uint32_t play = 0;
        H_CRunTimeWexel* notify = nullptr;
        H_CRTSound* sound = nullptr;
    };

    bool ValidHandle(int handle) const;
    bool Active() const { return m_bEnabled && m_bDriver; }

    platform::AudioDevice m_device;
    platform::TimerService m_timers;
    bool m_bDriver = false;
    bool m_bEnabled = false;
    uint16_t m_uHandleCount = kSampleHandleCount;
    std::array<Sample, kSampleHandleCount> m_samples{};
    std::vector<OwedEnd> m_owed;
};
