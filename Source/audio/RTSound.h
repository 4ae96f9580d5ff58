// A sound of the user interface, loaded from its record of the UI data file and kept by the
// scene's sound manager: a sound file in the sound folder, or a set of numbered variants of it
// played at random, on one of the four volume channels, its volume following the map's zoom when
// flagged. Overlapped sounds play on one of two overlap channels whose volumes ramp on the audio
// timers; as background loops they cross-fade into a fresh variant a second before each one ends.
//
// What the timer callbacks touch (the fade records, the overlapped record, sample volumes and
// states) changes only under the audio lock.
#pragma once

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/audio/SoundFile.h"
#include "platform/TimerService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class H_CMilesSound;
class H_CRTSound;

constexpr int kOverlapChannelCount = 2;
// The payload behind the record header.
constexpr int kSoundRecordSize = 16;

enum H_ESoundFlags : uint32_t
{
    SOUND_FLAG_ZOOM = 0x1,
    SOUND_FLAG_OVERLAPPED = 0x4,
    SOUND_FLAG_VARIANT_COUNT = 0x8,
};

// One overlap channel's volume ramp.
struct H_CSoundFade
{
    int16_t m_sCurrent = 0;
    int16_t m_sTarget = 0;
    int16_t m_sStep = 0;
    int32_t m_iError = 0;
    int32_t m_iDuration = 0; // ms
    int32_t m_iPeriod = 0;   // ms
    int32_t m_iSample = -1;  // sample handle index
    platform::TimerId m_hTimer = 0;
    H_CMilesSound* m_pMiles = nullptr;
};

// A running background loop: the fades it uses and its cross-fade timer.
struct H_COverlappedSound
{
    int32_t m_iDuration = 0;
    int32_t m_iPeriod = 0;
    int32_t m_iChannel = -1; // the overlap channel now playing
    platform::TimerId m_hTimer = 0;
    H_CMilesSound* m_pMiles = nullptr;
    H_CRTSound* m_pSound = nullptr;
};

class H_CRTSound : public H_CRunTimeWexel
{
public:
    H_CRTSound();
    // Forgets its timers (the manager has released them), frees the variant files.
    ~H_CRTSound() override;

    // 0, or 7 when fewer than 16 bytes could be read.
    int LoadData(platform::File* file) override;

    // True on failure; an entry already loaded answers true, an empty file name false.
    bool LoadVariant(int index);
    // Loads every entry still missing; true when one of them failed.
    bool LoadVariants();

    // The handle index (a plain sound), the overlap channel (overlapped or once), or -1.
    int Play(H_CMilesSound* miles, H_CRunTimeWexel* notify, int volume, bool once);
    // The overlap channel, or -1.
    int FadeIn(H_CMilesSound* miles, int duration, int period, bool once);
    void FadeOut(int channel, H_CMilesSound* miles, int duration, int period);
    // The duration must not be 0.
    void FadeToChannelVolume(int channel, H_CMilesSound* miles, int duration, int period);
    bool StartOverlapped(H_CMilesSound* miles, int duration, int period);
    void StopOverlapped(H_CMilesSound* miles);
    void Pause(H_CMilesSound* miles, const char* caller);
    void Unpause(H_CMilesSound* miles, const char* caller);

    // The channel's volume, scaled for the map's zoom level when the zoom flag is set.
    int ZoomVolume(int volume) const;

    bool IsZoom() const { return m_bZoom; }
    bool IsOverlapped() const { return m_bOverlapped; }
    int GetChannel() const { return m_iChannel; }
    const std::string& GetFileName() const { return m_strFileName; }
    // The manager puts the sound folder before the file name.
    void SetFileName(const std::string& name) { m_strFileName = name; }
    int GetVariantCount() const { return m_uVariantCount; }
    // The variant's file; null when not loaded or out of range.
    H_CSoundFile* GetVariant(int index) const;
    int GetLastVariant() const { return m_iLastVariant; }
    int GetPauseCount() const { return m_iPauseCount; }
    int GetOverlappedCount() const { return m_iOverlappedCount; }
    const H_CSoundFade& GetFade(int channel) const { return m_fades[channel]; }
    const H_COverlappedSound& GetOverlapped() const { return m_overlapped; }

private:
    // Each runs on the timer thread under the audio lock.
    void FadeUpStep(int channel);
    void FadeDownStep(int channel);
    void CrossFadeTimer();
    void StartRamp(int channel, bool up);
    void ReleaseRamp(int channel);

    bool m_bZoom = false;
    bool m_bOverlapped = false;
    int32_t m_iChannel = -1;
    std::string m_strFileName;
    uint16_t m_uVariantCount = 0;
    std::vector<std::unique_ptr<H_CSoundFile>> m_variants;
    H_CSoundFade m_fades[kOverlapChannelCount];
    H_COverlappedSound m_overlapped;
    int32_t m_iOverlappedCount = 0;
    int32_t m_iLastVariant = -1;
    int32_t m_iPauseCount = 0;
};
