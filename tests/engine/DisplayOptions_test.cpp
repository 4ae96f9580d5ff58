// Display options from real main-ini files: the defaults of an empty section, the unit
// conversions, a key with blanks and a bad figure, and the memory budget held between its floor
// and ceiling, with the system's own figure and with chosen ones.
#include "engine/DisplayOptions.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

constexpr int32_t kMB = 1 << 20;

TEST(DisplayOptions, EmptySectionKeepsTheDefaults)
{
    TempDir dir;
    std::string path = dir.file("zelto.ini");
    WriteWholeFile(path, "[UI]\n[Other]\nSCROLL_RATE_SLOW=99\n");
    CDisplayOptions o;
    o.ReadFromIni(path.c_str());
    EXPECT_EQ(o.m_iScrollRateSlow, 10);
    EXPECT_EQ(o.m_iScrollRateFast, 20);
    EXPECT_EQ(o.m_iScrollZoneSlow, 10);
    EXPECT_EQ(o.m_iScrollZoneFast, 5);
    EXPECT_TRUE(o.m_bAnimation);
    EXPECT_TRUE(o.m_bAnimationAt4xZoom);
    EXPECT_EQ(o.m_iCheapFastMeter, 2);
    EXPECT_EQ(o.m_iExtraScrollWidth, 30);
    EXPECT_EQ(o.m_iExtraScrollHeight, 45);
    EXPECT_EQ(o.m_iPulseRate, 10);
    EXPECT_TRUE(o.m_bHWTransBlitter);
    EXPECT_EQ(o.m_iAnimDelay, 10);
    EXPECT_EQ(o.m_iAnimProb, 20);
    EXPECT_EQ(o.m_iPulsesUntilSplashDisappears, 200);
    EXPECT_EQ(o.m_iPulsesUntilAfterSplashDisappears, 400);
    EXPECT_EQ(o.m_iScreenXOffset, 0);
    EXPECT_FLOAT_EQ(o.m_fUnionAreaFraction, 0.5f);
    EXPECT_EQ(o.m_iTwoCarLevel, 100);
    EXPECT_EQ(o.m_iThreeCarLevel, 300);
    EXPECT_EQ(o.m_iFourCarLevel, 500);
    EXPECT_EQ(o.m_iMemoryFootprintFloor, 24 * kMB);
    EXPECT_EQ(o.m_iMemoryFootprintCeil, 64 * kMB);
    EXPECT_EQ(o.m_iMemoryFootprintPercent, 50);
    EXPECT_EQ(o.m_iTrainFadeInSpeed, 3000);
    EXPECT_EQ(o.m_iTrainFadeOutSpeed, 3000);
    EXPECT_EQ(o.m_iTrainFadeRefreshSpeed, 100);
    EXPECT_EQ(o.m_iTrainFastFadeSpeed, 1000);
    EXPECT_EQ(o.m_iZoom2xVolume, 50);
    EXPECT_EQ(o.m_iZoom4xVolume, 25);
    EXPECT_EQ(o.m_iShowTopology, 1);
    EXPECT_EQ(o.m_iShowBorders, 0);
    EXPECT_EQ(o.m_iBorderAlpha, 128);
    EXPECT_EQ(o.m_iTrackAtomOpacity, 255);
    EXPECT_EQ(o.m_iTrackNearAtomOpacity, 32);
    EXPECT_EQ(o.m_iCaretBlinkRate, 25);

    // The footprint is the system's figure, held between floor and ceiling in whole kilobytes.
    EXPECT_GE(o.m_iMemoryFootprint, 24 * kMB);
    EXPECT_LE(o.m_iMemoryFootprint, 64 * kMB);
    EXPECT_EQ(o.m_iMemoryFootprint % 1024, 0);
}

TEST(DisplayOptions, ReadsAndConvertsTheKeys)
{
    TempDir dir;
    std::string path = dir.file("zelto.ini");
    WriteWholeFile(path, "[ui]\n"
                         "UNION_AREA_PERCENT=80\n"
                         "  ANIMATION  =  0  \n"
                         "HW_TRANS_BLITTER=off\n"
                         "SCREEN_X_OFFSET=-16\n"
                         "PULSE_RATE=fast\n"
                         "Two Car Level=150\n"
                         "four car level = 650\n"
                         "MEMORY_FOOTPRINT_FLOOR=8\n"
                         "MEMORY_FOOTPRINT_CEIL=4096\n"
                         "CARAT_BLINK_RATE=40\n"
                         "TRACK_NEAR_ATOM_OPACITY=64\n");
    CDisplayOptions o;
    o.ReadFromIni(path.c_str());
    EXPECT_FLOAT_EQ(o.m_fUnionAreaFraction, 0.2f);
    EXPECT_FALSE(o.m_bAnimation);
    EXPECT_FALSE(o.m_bHWTransBlitter);
    EXPECT_EQ(o.m_iScreenXOffset, -16);
    EXPECT_EQ(o.m_iPulseRate, 0);
    EXPECT_EQ(o.m_iTwoCarLevel, 150);
    EXPECT_EQ(o.m_iThreeCarLevel, 300);
    EXPECT_EQ(o.m_iFourCarLevel, 650);
    EXPECT_EQ(o.m_iMemoryFootprintFloor, 8 * kMB);
    // 4096 MB does not fit the byte field: it is held at the largest count rather than wrapped.
    EXPECT_EQ(o.m_iMemoryFootprintCeil, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(o.m_iCaretBlinkRate, 40);
    EXPECT_EQ(o.m_iTrackNearAtomOpacity, 64);

    // Read again with the fields as defaults: the same values.
    o.ReadFromIni(dir.file("absent.ini").c_str());
    EXPECT_FLOAT_EQ(o.m_fUnionAreaFraction, 0.2f);
    EXPECT_EQ(o.m_iMemoryFootprintFloor, 8 * kMB);
}

TEST(DisplayOptions, MemoryFootprintBetweenFloorAndCeiling)
{
    struct Case
    {
        uint64_t available;
        int32_t footprint;
    };
    const Case cases[] = {
        {10ull * kMB, 24 * kMB},
        {200ull * kMB, 64 * kMB},
        {40ull * kMB + 1023, 40 * kMB},
        {40ull * kMB + 5000, 40 * kMB + 4096},
        {0, 24 * kMB},
        {1ull << 40, 64 * kMB},
    };
    CDisplayOptions o;
    for (const Case& c : cases)
    {
        o.ComputeMemoryFootprint(c.available);
        EXPECT_EQ(o.m_iMemoryFootprint, c.footprint) << c.available;
    }
}

} // namespace
