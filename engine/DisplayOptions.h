// Technical settings of the map view, animation, scrolling, sound zoom levels and the memory
// budget of the image caches, read once from the UI section of the main ini file. The map view,
// the animation and the sound manager read them; the simulation does not.
#pragma once

#include "lib/Machine.h"

#include <cstdint>

class CDisplayOptions
{
public:
    // Every key of the UI section, the field's current value (in the key's unit) as its default;
    // then the memory footprint from the memory the system has free.
    void ReadFromIni(const char* path);

    // The footprint for this much free memory: rounded down to whole kilobytes, then held
    // between the floor and the ceiling.
    void ComputeMemoryFootprint(uint64_t availableBytes);

    int32_t m_iScrollRateSlow = 10;
    int32_t m_iScrollRateFast = 20;
    int32_t m_iScrollZoneSlow = 10; // pixels from the edge
    int32_t m_iScrollZoneFast = 5;
    bool m_bAnimation = true;
    bool m_bAnimationAt4xZoom = true;
    int32_t m_iCheapFastMeter = 2;
    int32_t m_iExtraScrollWidth = 30;
    int32_t m_iExtraScrollHeight = 45;
    int32_t m_iPulseRate = 10;
    bool m_bHWTransBlitter = true;
    int32_t m_iAnimDelay = 10;
    int32_t m_iAnimProb = 20;
    int32_t m_iPulsesUntilSplashDisappears = 200;
    int32_t m_iPulsesUntilAfterSplashDisappears = 400;
    int32_t m_iScreenXOffset = 0;
    float m_fUnionAreaFraction = 0.5f; // the key holds 100 - fraction x 100
    int32_t m_iTwoCarLevel = 100;
    int32_t m_iThreeCarLevel = 300;
    int32_t m_iFourCarLevel = 500;
    int32_t m_iMemoryFootprintFloor = 24 << 20; // bytes; the keys hold megabytes
    int32_t m_iMemoryFootprintCeil = 64 << 20;
    int32_t m_iMemoryFootprintPercent = 50;
    int32_t m_iMemoryFootprint = 32 << 20;
    int32_t m_iTrainFadeInSpeed = 3000;
    int32_t m_iTrainFadeOutSpeed = 3000;
    int32_t m_iTrainFadeRefreshSpeed = 100;
    int32_t m_iTrainFastFadeSpeed = 1000;
    int32_t m_iZoom2xVolume = 50; // percent
    int32_t m_iZoom4xVolume = 25;
    int32_t m_iShowTopology = 1;
    int32_t m_iShowBorders = 0;
    int32_t m_iBorderAlpha = 128;
    int32_t m_iTrackAtomOpacity = 255;
    int32_t m_iTrackNearAtomOpacity = 32;
    int32_t m_iCaretBlinkRate = 25;
};

// The calling thread's machine's display options, and the instances of every machine.
CDisplayOptions& GetDisplayOptions();
MachineInstances<CDisplayOptions>& GetDisplayOptionsInstances();
