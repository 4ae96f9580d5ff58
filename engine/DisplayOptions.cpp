// Display options: the UI section of the main ini file and the memory budget.
#include "engine/DisplayOptions.h"

#include "engine/Options.h"
#include "platform/SystemInfo.h"

#include <cmath>
#include <limits>

namespace
{
CDisplayOptions s_firstDisplayOptions;
// Takes the address of the object above, which statics in one file being set up in order of
// declaration puts first.
MachineInstances<CDisplayOptions> s_displayOptionsInstances{&s_firstDisplayOptions};
} // namespace

CDisplayOptions& GetDisplayOptions()
{
    return s_displayOptionsInstances.Get();
}

MachineInstances<CDisplayOptions>& GetDisplayOptionsInstances()
{
    return s_displayOptionsInstances;
}

namespace
{

constexpr int64_t kMegabyte = 1 << 20;

// A megabyte figure as bytes; a figure of 2 GB or more would not fit the field, so it is held at
// the largest byte count the field takes.
int32_t MegabytesToBytes(int32_t megabytes)
{
    // The product is formed in 64 bits, where no 32-bit figure can overflow it, so the range tests
    // below see the true value.
    int64_t bytes = (int64_t)megabytes * kMegabyte;
    // 2047 gives 2146435072 and fits; 2048 gives 2147483648, one too many, and becomes 2147483647.
    if (bytes > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    // -2048 still fits exactly; anything lower is held at the smallest value.
    if (bytes < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return (int32_t)bytes;
}

} // namespace

// Because each field supplies its own default, a second call starts from the values the first one
// left, not from the initial ones in the class. The footprint has to come last, as it depends on
// limits read here.
void CDisplayOptions::ReadFromIni(const char* path)
{
    const char* ui = "UI";
    m_iScrollRateSlow = ReadOptionInt(ui, "SCROLL_RATE_SLOW", m_iScrollRateSlow, path);
    m_iScrollRateFast = ReadOptionInt(ui, "SCROLL_RATE_FAST", m_iScrollRateFast, path);
    m_iScrollZoneSlow = ReadOptionInt(ui, "SCROLL_ZONE_SLOW", m_iScrollZoneSlow, path);
    m_iScrollZoneFast = ReadOptionInt(ui, "SCROLL_ZONE_FAST", m_iScrollZoneFast, path);
    m_bAnimation = ReadOptionBool(ui, "ANIMATION", m_bAnimation, path);
    m_bAnimationAt4xZoom = ReadOptionBool(ui, "ANIMATION_AT_4X_ZOOM", m_bAnimationAt4xZoom, path);
    m_iCheapFastMeter = ReadOptionInt(ui, "CHEAP_FAST_METER", m_iCheapFastMeter, path);
    m_iExtraScrollWidth = ReadOptionInt(ui, "EXTRA_SCROLL_WIDTH", m_iExtraScrollWidth, path);
    m_iExtraScrollHeight = ReadOptionInt(ui, "EXTRA_SCROLL_HEIGHT", m_iExtraScrollHeight, path);
    m_iPulseRate = ReadOptionInt(ui, "PULSE_RATE", m_iPulseRate, path);
    m_bHWTransBlitter = ReadOptionBool(ui, "HW_TRANS_BLITTER", m_bHWTransBlitter, path);
    m_iAnimDelay = ReadOptionInt(ui, "ANIM_DELAY", m_iAnimDelay, path);
    m_iAnimProb = ReadOptionInt(ui, "ANIM_PROB", m_iAnimProb, path);
    m_iPulsesUntilSplashDisappears =
        ReadOptionInt(ui, "PULSES_UNTIL_SPLASH_DISAPPEARS", m_iPulsesUntilSplashDisappears, path);
    m_iPulsesUntilAfterSplashDisappears =
        ReadOptionInt(ui, "PULSES_UNTIL_AFTERSPLASH_DISAPPEARS", m_iPulsesUntilAfterSplashDisappears, path);
    m_iScreenXOffset = ReadOptionInt(ui, "SCREEN_X_OFFSET", m_iScreenXOffset, path);

    // Rounded, so that a fraction such as 0.2 gives back 80 rather than 79.
    int32_t unionPercent = (int32_t)std::lround(100.0 - (double)m_fUnionAreaFraction * 100.0);
    // The key holds the complement of the fraction, so the default is converted before the read
    // and the result converted back after it: 0.5 offers 50, and a key of 30 stores 0.7.
    unionPercent = ReadOptionInt(ui, "UNION_AREA_PERCENT", unionPercent, path);
    m_fUnionAreaFraction = (float)((100.0 - (double)unionPercent) * 0.01);

    // The field is in bytes and the key in megabytes, so the default is divided down and the
    // answer multiplied up again: 25165824 bytes offer 24, which returns as 25165824. The division
    // drops any part of a megabyte.
    m_iMemoryFootprintFloor = MegabytesToBytes(
        ReadOptionInt(ui, "MEMORY_FOOTPRINT_FLOOR", (int32_t)(m_iMemoryFootprintFloor / kMegabyte), path));
    m_iMemoryFootprintCeil = MegabytesToBytes(
        ReadOptionInt(ui, "MEMORY_FOOTPRINT_CEIL", (int32_t)(m_iMemoryFootprintCeil / kMegabyte), path));
    m_iMemoryFootprintPercent =
        ReadOptionInt(ui, "MEMORY_FOOTPRINT_PERCENT", m_iMemoryFootprintPercent, path);

    m_iTrainFadeInSpeed = ReadOptionInt(ui, "TRAIN_FADEIN_SPEED", m_iTrainFadeInSpeed, path);
    m_iTrainFadeOutSpeed = ReadOptionInt(ui, "TRAIN_FADEOUT_SPEED", m_iTrainFadeOutSpeed, path);
    m_iTrainFadeRefreshSpeed = ReadOptionInt(ui, "TRAIN_FADEREFRESH_SPEED", m_iTrainFadeRefreshSpeed, path);
    m_iTrainFastFadeSpeed = ReadOptionInt(ui, "TRAIN_FASTFADE_SPEED", m_iTrainFastFadeSpeed, path);
    m_iZoom2xVolume = ReadOptionInt(ui, "ZOOM_2X_VOLUME", m_iZoom2xVolume, path);
    m_iZoom4xVolume = ReadOptionInt(ui, "ZOOM_4X_VOLUME", m_iZoom4xVolume, path);
    m_iShowTopology = ReadOptionInt(ui, "SHOW_TOPOLOGY", m_iShowTopology, path);
    m_iShowBorders = ReadOptionInt(ui, "SHOW_BORDERS", m_iShowBorders, path);
    m_iBorderAlpha = ReadOptionInt(ui, "BORDER_ALPHA", m_iBorderAlpha, path);
    m_iCaretBlinkRate = ReadOptionInt(ui, "CARAT_BLINK_RATE", m_iCaretBlinkRate, path);
    // These three keys are written with spaces and mixed case, unlike their neighbours; the text
    // is the ini file's key, so it can't be changed to match them without changing the file too.
    m_iTwoCarLevel = ReadOptionInt(ui, "Two Car Level", m_iTwoCarLevel, path);
    m_iThreeCarLevel = ReadOptionInt(ui, "Three Car Level", m_iThreeCarLevel, path);
    m_iFourCarLevel = ReadOptionInt(ui, "Four Car Level", m_iFourCarLevel, path);
    m_iTrackAtomOpacity = ReadOptionInt(ui, "TRACK_ATOM_OPACITY", m_iTrackAtomOpacity, path);
    m_iTrackNearAtomOpacity = ReadOptionInt(ui, "TRACK_NEAR_ATOM_OPACITY", m_iTrackNearAtomOpacity, path);

    // Runs after the floor and ceiling are read, since it clamps to both; earlier it would use
    // their old values.
    ComputeMemoryFootprint(platform::getAvailablePhysicalMemory());
}

void CDisplayOptions::ComputeMemoryFootprint(uint64_t availableBytes)
{
    // Clearing the low ten bits rounds down to a multiple of 1024, so 5000 becomes 4096. The mask
    // is 64 bits wide to keep the high part of large counts.
    uint64_t bytes = availableBytes & ~(uint64_t)1023;
    // A count beyond the signed range would turn negative in a plain cast and then be raised to
    // the floor, so it is capped first.
    int64_t footprint = bytes > (uint64_t)std::numeric_limits<int64_t>::max()
                            ? std::numeric_limits<int64_t>::max()
                            : (int64_t)bytes;
    // With the initial limits, 10 MB free gives 24 MB, 40 MB stays 40 MB and 8 GB gives 64 MB. The
    // ceiling is applied second, so it wins if the floor is set above it.
    if (footprint < m_iMemoryFootprintFloor) footprint = m_iMemoryFootprintFloor;
    if (footprint > m_iMemoryFootprintCeil) footprint = m_iMemoryFootprintCeil;
    // Both limits are 32-bit fields, so the clamped value fits and the cast loses nothing.
    m_iMemoryFootprint = (int32_t)footprint;
}
