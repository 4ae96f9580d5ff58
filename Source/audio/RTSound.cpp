// The sound objects: their record, their variant files, plays on the handles and on the two
// overlap channels, the volume ramps and cross-fades that run on the audio timers, and nested
// pauses. The ramps step with an error term so that a fade lands on its target within a step of
// the duration, and the last step clamps to the target exactly.
#include "Source/audio/RTSound.h"

#include "Source/RunTime/runtime/MapViewZoom.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/audio/MilesSound.h"
#include "engine/DisplayOptions.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "platform/File.h"

#include <cstdio>

namespace
{

// Guards indexing into m_fades; the -1 that Play gives on failure falls outside.
bool IsOverlapChannel(int channel)
{
    return channel >= 0 && channel < kOverlapChannelCount;
}

// Sets only the aim of a ramp. The caller still has to set m_sCurrent, m_sStep and m_iError before
// StartRamp, because the first tick reads them.
void AimRamp(H_CSoundFade& fade, H_CMilesSound* miles, int duration, int period, int target)
{
    fade.m_pMiles = miles;
    fade.m_iDuration = duration;
    fade.m_iPeriod = period;
    fade.m_sTarget = static_cast<int16_t>(target);
}

} // namespace

H_CRTSound::H_CRTSound() = default;

H_CRTSound::~H_CRTSound()
{
    // The manager has released every timer before its sounds go; the lock keeps a ramp that is
    // still running from seeing the variants freed under it.
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    for (H_CSoundFade& fade : m_fades)
        fade.m_hTimer = 0;
    m_overlapped.m_hTimer = 0;
    m_variants.clear();
}

// Reads the fixed-size record: flags at 0, name index at 4, a 16-bit variant count at 8 and the
// channel at 12. A short read returns before any member changes. No sound file is opened here;
// LoadVariants or the first Play does that.
int H_CRTSound::LoadData(platform::File* file)
{
    uint8_t payload[kSoundRecordSize];
    if (!file || file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_SHORT_PAYLOAD;
    const uint32_t flags = GetLE32(payload);
    const uint32_t nameIndex = GetLE32(payload + 4);
    m_bZoom = (flags & SOUND_FLAG_ZOOM) != 0;
    m_bOverlapped = (flags & SOUND_FLAG_OVERLAPPED) != 0;
    m_uVariantCount = (flags & SOUND_FLAG_VARIANT_COUNT) ? GetLE16(payload + 8) : 0;
    m_iChannel = static_cast<int32_t>(GetLE32(payload + 12));
    if (m_iChannel < 0 || m_iChannel >= SOUND_CHANNEL_COUNT)
    {
        // The channel indexes the volume table: an unknown one plays as background.
        if (theLogger)
            theLogger->log(LOG_WARNING, "Sound %d: channel %d is not 0 to 3; it plays as Background",
                           static_cast<int>(ResID), static_cast<int>(m_iChannel));
        m_iChannel = SOUND_CHANNEL_BACKGROUND;
    }
    m_strFileName.clear();
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // The bound keeps the index from turning negative in the cast to int. Without a scene the name
    // stays empty, LoadVariant then loads nothing and Play returns -1.
    if (scene && nameIndex <= 0x7FFFFFFFu)
        m_strFileName = scene->GetStringList().GetString(static_cast<int>(nameIndex));
    m_variants.clear();
    // There is at least one slot, so a sound without numbered variants keeps its single file in
    // slot 0.
    m_variants.resize(m_uVariantCount ? m_uVariantCount : 1);
    return RT_SUCCESS;
}

// True means that this call loaded nothing for a named sound, which includes a slot that is
// already filled; LoadVariants and Play therefore test the slot first. A sound without a file name
// gives false and its slot stays empty.
bool H_CRTSound::LoadVariant(int index)
{
    if (index < 0 || index >= static_cast<int>(m_variants.size())) return true;
    if (m_strFileName.empty()) return false;
    if (m_variants[index]) return true;

    std::string name = m_strFileName;
    if (m_uVariantCount)
    {
        // The variant number goes in front of the extension: with index 2, "boom.png" becomes
        // "boom2.png". The other extension is used only when the name contains no ".png".
        const char* extension = ".png";
        if (name.find(".png") == std::string::npos && name.find(".pnw") != std::string::npos)
            extension = ".pnw";
        const std::string numbered = std::to_string(index) + extension;
        for (size_t at = name.find(extension); at != std::string::npos; at = name.find(extension, at))
        {
            name.replace(at, 4, numbered);
            // Moves past the inserted text; searching from the same place would find the new
            // extension again and never finish.
            at += numbered.size();
        }
    }

    auto file = std::make_unique<H_CSoundFile>();
    if (!file->Load(name))
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Failed to create sound from file %s", name.c_str());
        return true;
    }
    // Only storing the file needs the lock, since a ramp on the timer thread may be using the
    // slots. When Play calls this, the lock is already held during the load as well.
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    m_variants[index] = std::move(file);
    return false;
}

bool H_CRTSound::LoadVariants()
{
    bool failed = false;
    for (int i = 0; i < static_cast<int>(m_variants.size()); ++i)
        if (!m_variants[i] && LoadVariant(i)) failed = true;
    return failed;
}

H_CSoundFile* H_CRTSound::GetVariant(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_variants.size())) return nullptr;
    return m_variants[index].get();
}

// Scales by a percentage at map zoom levels 1 and 2, and only for sounds with the zoom flag.
// Adding 50 before the division rounds to the nearest unit: volume 90 at 75 percent gives (6750 +
// 50) / 100 = 68.
int H_CRTSound::ZoomVolume(int volume) const
{
    if (!m_bZoom) return volume;
    switch (GetToolkitMapZoomLevel())
    {
    case 1:
        return (volume * GetDisplayOptions().m_iZoom2xVolume + 50) / 100;
    case 2:
        return (volume * GetDisplayOptions().m_iZoom4xVolume + 50) / 100;
    default:
        return volume;
    }
}

// The answer has two meanings. A plain sound returns the sample handle; an overlapped sound, or
// any sound played with once set, returns the index of the overlap channel it took in m_fades. On
// that second path the sample loops unless once is set. The lock must be re-entrant, because
// PlaySample takes it again under this one, and FadeIn calls in here with it held.
int H_CRTSound::Play(H_CMilesSound* miles, H_CRunTimeWexel* notify, int volume, bool once)
{
    if (!miles || m_variants.empty()) return -1;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());

    int variant = 0;
    if (m_uVariantCount)
    {
        const int count = m_uVariantCount;
        int drawn = theStringTable.GetRandomStream().Random(0, count - 1, "Random audio sample");
        // Never the same variant twice running.
        if (drawn == m_iLastVariant) ++drawn;
        // With three variants and 2 played last, a draw of 2 moves to 3 and wraps to 0. With a
        // single variant the wrap leads back to 0, so that one simply repeats.
        if (drawn == count) drawn = 0;
        m_iLastVariant = drawn;
        variant = drawn;
    }
    // Loads on demand a variant that LoadVariants has not loaded or could not load; if that fails
    // too, the play is refused.
    if (!m_variants[variant]) LoadVariant(variant);
    H_CSoundFile* file = m_variants[variant].get();
    if (!file) return -1;

    if (!m_bOverlapped && !once) return miles->PlaySample(file, this, notify, false, ZoomVolume(volume));

    int channel = 0;
    // A channel is taken while its m_iSample is not -1. Fading to zero is what frees it, not the
    // sample's own end.
    while (channel < kOverlapChannelCount && m_fades[channel].m_iSample != -1)
        ++channel;
    if (channel == kOverlapChannelCount) return -1;
    const int handle = miles->PlaySample(file, this, notify, !once, ZoomVolume(volume));
    if (handle < 0) return -1;
    m_fades[channel].m_iSample = handle;
    m_fades[channel].m_pMiles = miles;
    return channel;
}

// Callers hold the audio lock, so the first tick cannot run before m_hTimer is stored; a tick that
// finds it zero does nothing. The callback captures this, so the timer must be released before the
// sound is deleted.
void H_CRTSound::StartRamp(int channel, bool up)
{
    H_CSoundFade& fade = m_fades[channel];
    H_CMilesSound* miles = fade.m_pMiles;
    fade.m_hTimer = miles->RegisterTimer(
        [this, channel, up]
        {
            if (up)
                FadeUpStep(channel);
            else
                FadeDownStep(channel);
        });
    // A negative period would become a huge number in the unsigned cast, so it is raised to 0.
    miles->SetTimerPeriod(fade.m_hTimer, static_cast<uint32_t>(fade.m_iPeriod > 0 ? fade.m_iPeriod : 0));
    miles->StartTimer(fade.m_hTimer);
}

// Does nothing when no ramp is running, so callers use it freely before aiming a new one. The step
// methods call it from inside the callback of the very timer being released.
void H_CRTSound::ReleaseRamp(int channel)
{
    H_CSoundFade& fade = m_fades[channel];
    if (fade.m_hTimer && fade.m_pMiles) fade.m_pMiles->ReleaseTimer(fade.m_hTimer);
    fade.m_hTimer = 0;
}

// One tick of a rising ramp. With target 127, duration 1000 and period 100, the step is 12 and the
// error starts at 100. The first tick brings the error to 200, which adds one unit, giving volume
// 13, and drops the error to -800. The next ticks give 25, 37 and so on up to 109; the tenth adds
// a unit again for 122, and the eleventh would reach 134 and is clamped to 127.
void H_CRTSound::FadeUpStep(int channel)
{
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    H_CSoundFade& fade = m_fades[channel];
    // A tick that was waiting for the lock while the ramp was released, or the sample ended, stops
    // here.
    if (fade.m_iSample < 0 || !fade.m_hTimer) return;
    int current = fade.m_sCurrent + fade.m_sStep;
    fade.m_iError += fade.m_iPeriod;
    if (fade.m_iError > 0)
    {
        fade.m_iError -= fade.m_iDuration;
        ++current;
    }
    if (current < fade.m_sTarget)
    {
        fade.m_sCurrent = static_cast<int16_t>(current);
        fade.m_pMiles->SetSampleVolume(current, fade.m_iSample);
        return;
    }
    fade.m_sCurrent = fade.m_sTarget;
    fade.m_pMiles->SetSampleVolume(fade.m_sTarget, fade.m_iSample);
    fade.m_pMiles->StopTimer(fade.m_hTimer);
    ReleaseRamp(channel);
}

// Mirrors FadeUpStep with the signs turned. Reaching a target of 0 also ends the sample and frees
// the overlap channel, while any other target leaves the sample playing at that volume.
void H_CRTSound::FadeDownStep(int channel)
{
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    H_CSoundFade& fade = m_fades[channel];
    if (theLogger)
        theLogger->logCategory(LOGCAT_Sound, LOG_INFO, "Fade out CB : iSample=%d, hTimer=%d, uVolume=%d",
                               static_cast<int>(fade.m_iSample), static_cast<int>(fade.m_hTimer),
                               static_cast<int>(fade.m_sCurrent));
    if (fade.m_iSample < 0 || !fade.m_hTimer) return;
    int current = fade.m_sCurrent - fade.m_sStep;
    fade.m_iError += fade.m_iPeriod;
    if (fade.m_iError > 0)
    {
        fade.m_iError -= fade.m_iDuration;
        --current;
    }
    if (current > fade.m_sTarget)
    {
        fade.m_sCurrent = static_cast<int16_t>(current);
        fade.m_pMiles->SetSampleVolume(current, fade.m_iSample);
        return;
    }
    fade.m_sCurrent = fade.m_sTarget;
    if (fade.m_sTarget == 0)
    {
        fade.m_pMiles->EndSample(fade.m_iSample);
        fade.m_iSample = -1;
    }
    else
    {
        fade.m_pMiles->SetSampleVolume(fade.m_sTarget, fade.m_iSample);
    }
    fade.m_pMiles->StopTimer(fade.m_hTimer);
    ReleaseRamp(channel);
}

// Starts the sample at volume 0, so nothing is heard before the ramp raises it, and aims at the
// channel's current volume after zoom scaling. Returns the overlap channel, which the caller needs
// for FadeOut or FadeToChannelVolume.
int H_CRTSound::FadeIn(H_CMilesSound* miles, int duration, int period, bool once)
{
    if (!miles) return -1;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    const int channel = Play(miles, nullptr, 0, once);
    if (!IsOverlapChannel(channel)) return -1;
    H_CSoundFade& fade = m_fades[channel];
    if (theLogger)
        theLogger->logCategory(LOGCAT_Sound, LOG_INFO, "Fade In called on %d",
                               static_cast<int>(fade.m_iSample));
    // Drops any ramp left on this channel; two timers would otherwise step the same record.
    ReleaseRamp(channel);
    AimRamp(fade, miles, duration, period, ZoomVolume(miles->GetChannelVolume(m_iChannel)));
    fade.m_sCurrent = 0;
    // This early return also keeps the division by duration below from dividing by zero.
    if (duration == 0)
    {
        // The record follows the sample, so that a later ramp starts from where it is.
        fade.m_sCurrent = fade.m_sTarget;
        miles->SetSampleVolume(fade.m_sTarget, fade.m_iSample);
        return channel;
    }
    fade.m_sStep = static_cast<int16_t>(fade.m_sTarget * period / duration);
    fade.m_iError = period;
    StartRamp(channel, true);
    return channel;
}

// Returns at once; the ramp silences the sample later, and FadeDownStep then ends it and frees the
// channel. With a duration of 0 both happen here.
void H_CRTSound::FadeOut(int channel, H_CMilesSound* miles, int duration, int period)
{
    if (!IsOverlapChannel(channel) || !miles) return;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    H_CSoundFade& fade = m_fades[channel];
    if (theLogger)
        theLogger->logCategory(LOGCAT_Sound, LOG_INFO, "Fade Out called on %d",
                               static_cast<int>(fade.m_iSample));
    ReleaseRamp(channel);
    AimRamp(fade, miles, duration, period, 0);
    // The ramp counts down from the channel's volume, not from the m_sCurrent an earlier ramp
    // left.
    fade.m_sCurrent = static_cast<int16_t>(ZoomVolume(miles->GetChannelVolume(m_iChannel)));
    if (duration == 0)
    {
        miles->EndSample(fade.m_iSample);
        fade.m_iSample = -1;
        return;
    }
    fade.m_sStep = static_cast<int16_t>(fade.m_sCurrent * period / duration);
    fade.m_iError = period;
    StartRamp(channel, false);
}

// Brings a playing overlap channel to a changed channel volume. A ramp that is already running is
// left to finish, and nothing happens if the volume is already there.
void H_CRTSound::FadeToChannelVolume(int channel, H_CMilesSound* miles, int duration, int period)
{
    if (!IsOverlapChannel(channel) || !miles || duration == 0) return;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    H_CSoundFade& fade = m_fades[channel];
    const int target = ZoomVolume(miles->GetChannelVolume(m_iChannel));
    if (fade.m_sCurrent == target || fade.m_hTimer) return;
    AimRamp(fade, miles, duration, period, target);
    const int step = (target - fade.m_sCurrent) * period / duration;
    fade.m_iError = period;
    const bool up = target > fade.m_sCurrent;
    // The step is stored as a magnitude, because the direction is chosen by the step method. From
    // 100 to 40 with period 50 and duration 1000, the quotient is -60 * 50 / 1000 = -3, stored as
    // 3 for FadeDownStep.
    fade.m_sStep = static_cast<int16_t>(up ? step : -step);
    StartRamp(channel, up);
}

// Builds an endless background from single plays: each one starts with once set, and
// CrossFadeTimer fades in the next before it runs out. Refuses while a loop is already marked as
// running. If the first fade-in fails the mark stays clear, so a later call can try again.
bool H_CRTSound::StartOverlapped(H_CMilesSound* miles, int duration, int period)
{
    if (!miles || m_iOverlappedCount) return false;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    if (m_overlapped.m_hTimer && m_overlapped.m_pMiles)
    {
        m_overlapped.m_pMiles->StopTimer(m_overlapped.m_hTimer);
        m_overlapped.m_pMiles->ReleaseTimer(m_overlapped.m_hTimer);
    }
    m_overlapped.m_hTimer = 0;
    m_overlapped.m_iDuration = duration;
    m_overlapped.m_iPeriod = period;
    m_overlapped.m_pMiles = miles;
    m_overlapped.m_pSound = this;
    const int channel = FadeIn(miles, duration, period, true);
    if (channel < 0) return false;
    m_overlapped.m_iChannel = channel;

    // A second before the sample ends; a sample of a second or less cross-fades at its middle, but
    // never faster than its fades step.
    const int length = static_cast<int>(miles->GetSampleLength(m_fades[channel].m_iSample));
    // A 5000 ms sample cross-fades every 4000 ms. One of 1000 ms gives 0 and falls back to 500.
    // One of 60 ms with period 50 gives 30, which is raised to 50.
    int crossFade = length - 1000;
    if (crossFade <= 0)
    {
        crossFade = length / 2;
        if (crossFade < period) crossFade = period;
    }
    m_overlapped.m_hTimer = miles->RegisterTimer([this] { CrossFadeTimer(); });
    miles->SetTimerPeriod(m_overlapped.m_hTimer, static_cast<uint32_t>(crossFade > 0 ? crossFade : 0));
    miles->StartTimer(m_overlapped.m_hTimer);
    m_iOverlappedCount = 1;
    return true;
}

// Runs on the timer thread each time the cross-fade period elapses. The old sample is faded out
// first, but with a non-zero duration it keeps its overlap channel until its ramp reaches zero, so
// FadeIn needs another one free. If the fade-in fails, the cross-fade timer is released and the
// loop ends with the old sample fading away.
void H_CRTSound::CrossFadeTimer()
{
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    H_CMilesSound* miles = m_overlapped.m_pMiles;
    if (!miles || !m_overlapped.m_hTimer) return;
    const int playing = m_overlapped.m_iChannel;
    if (IsOverlapChannel(playing) && m_fades[playing].m_iSample >= 0)
    {
        if (theLogger) theLogger->logCategory(LOGCAT_Sound, LOG_INFO, "Fading sample %d OUT", playing);
        FadeOut(playing, miles, m_overlapped.m_iDuration, m_overlapped.m_iPeriod);
    }
    const int channel = FadeIn(miles, m_overlapped.m_iDuration, m_overlapped.m_iPeriod, true);
    if (channel < 0)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_Sound, LOG_WARNING, "Overlapped audio called fade in and failed");
        miles->StopTimer(m_overlapped.m_hTimer);
        miles->ReleaseTimer(m_overlapped.m_hTimer);
        m_overlapped.m_hTimer = 0;
        return;
    }
    if (theLogger) theLogger->logCategory(LOGCAT_Sound, LOG_INFO, "Fading sample %d IN", channel);
    m_overlapped.m_iChannel = channel;
}

void H_CRTSound::StopOverlapped(H_CMilesSound* miles)
{
    if (!miles || !m_iOverlappedCount) return;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    m_iOverlappedCount = 0;
    // The timer is already gone when a failed cross-fade ended the loop; clearing the count is
    // then enough to let StartOverlapped run again.
    if (!m_overlapped.m_hTimer) return;
    miles->StopTimer(m_overlapped.m_hTimer);
    miles->ReleaseTimer(m_overlapped.m_hTimer);
    // The cross-fade timer goes before the fade-out starts, so no further sample can be faded in
    // behind it.
    m_overlapped.m_hTimer = 0;
    FadeOut(m_overlapped.m_iChannel, miles, m_overlapped.m_iDuration, m_overlapped.m_iPeriod);
}

// Pauses nest: the count rises on every call, even when no loop is running, and only the step from
// 0 to 1 stops anything. That step halts the cross-fade timer, the ramp on the current channel and
// its sample, so that volume and position stand still together.
void H_CRTSound::Pause(H_CMilesSound* miles, const char* caller)
{
    if (!caller) caller = "";
    if (theLogger)
        theLogger->logCategory(LOGCAT_Sound, LOG_INFO, "Pause was called %s: Pause count = %d, caller = %s",
                               m_strFileName.c_str(), static_cast<int>(m_iPauseCount), caller);
    ++m_iPauseCount;
    if (m_iPauseCount != 1 || !miles || !m_iOverlappedCount || !m_overlapped.m_hTimer) return;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    miles->StopTimer(m_overlapped.m_hTimer);
    const int channel = m_overlapped.m_iChannel;
    if (!IsOverlapChannel(channel)) return;
    if (m_fades[channel].m_hTimer) miles->StopTimer(m_fades[channel].m_hTimer);
    if (m_fades[channel].m_iSample >= 0) miles->StopSample(m_fades[channel].m_iSample);
}

// Only the call that brings the count back to 0 resumes: after two pauses, the first unpause
// leaves 1 and returns.
void H_CRTSound::Unpause(H_CMilesSound* miles, const char* caller)
{
    if (!caller) caller = "";
    if (theLogger)
        theLogger->logCategory(LOGCAT_Sound, LOG_INFO,
                               "Unpaused was called %s : Pause count = %d, caller = %s",
                               m_strFileName.c_str(), static_cast<int>(m_iPauseCount), caller);
    --m_iPauseCount;
    if (m_iPauseCount > 0) return;
    if (m_iPauseCount < 0)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_Sound, LOG_ERROR,
                                   "Unpaused was called %s: Pause count = %d, caller = %s",
                                   m_strFileName.c_str(), static_cast<int>(m_iPauseCount), caller);
        // An unpause without a matching pause is logged and the count put back to 0, so the next
        // Pause still counts as the first.
        m_iPauseCount = 0;
    }
    if (!miles || !m_iOverlappedCount || !m_overlapped.m_hTimer) return;
    platform::CriticalSectionLock hold(H_CMilesSound::GetLock());
    miles->StartTimer(m_overlapped.m_hTimer);
    const int channel = m_overlapped.m_iChannel;
    if (!IsOverlapChannel(channel)) return;
    // A ramp that had finished before the pause has no timer id, so only one cut short is started
    // again.
    if (m_fades[channel].m_hTimer) miles->StartTimer(m_fades[channel].m_hTimer);
    if (m_fades[channel].m_iSample >= 0) miles->ResumeSample(m_fades[channel].m_iSample);
}
