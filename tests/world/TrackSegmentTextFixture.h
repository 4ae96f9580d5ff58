// The texts the segment names and tooltips are made of, loaded once into the string table (every
// load adds variants), and a game with a finished segment from AAA to BBB for the text tests.
#pragma once

#include "lib/StringTable.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/TrackFixture.h"

namespace track_text_test
{

inline void LoadSegmentStrings()
{
    TempDir dir;
    // The words in capitals are placeholders filled in when a text is made. SegName sets SPLITCHAR
    // between two colons, which is why names read AAA_city: :BBB_city. The three halted texts
    // begin with a comma because they follow on from the Done in line.
    WriteWholeFile(dir.file("strings.tbl"), "SegName = CITYFROM:SPLITCHAR:CITYTO\n"
                                            "SegShortlineName = CITYFROM & CITYTO Railway\n"
                                            "SegFinished = Finished\n"
                                            "SegOneWeek = 1 week\n"
                                            "SegMultipleWeeks = WHOLE.TENTHS weeks\n"
                                            "Shortline = Shortline Co.\n"
                                            "ToolTipTrackMain = CITY1 (ABBREV1) - CITY2 (ABBREV2)\\n\n"
                                            "ToolTipTrackCars = COUNT locomotives\n"
                                            "ToolTipTrackConstruction = Done in TIME\n"
                                            "ToolTipTrackConstructionHaltedBankruptcy = , owner bankrupt\n"
                                            "ToolTipTrackConstructionHaltedCash = , needs cash\n"
                                            "ToolTipTrackConstructionHalted = , halted\n");
    ScopedCaptureLogger quiet;
    // Clearing first keeps one variant of each text however often this runs; the table is global
    // and SetUp fills it again for every test.
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

class SegmentTextGame : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        LoadSegmentStrings();
        using city_test::simpleCity;
        readCities(
            city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 3, 2), simpleCity("CCC", 6, 2)}));
        // Only the player is named here; the company reads "new company" until a test calls
        // SetRailroadNames.
        ann = addPlayer("Ann");
        // One step east leads from AAA at (2, 2) to BBB at (3, 2). CCC is three steps further on,
        // for tests that lay a second segment.
        const uint16_t step[] = {track_test::cell(DIRECTION_EAST)};
        segment = lay(ann->GetPlayerId(), 2, 2, {step[0]}, kSegmentPrebuilt);
        drainQueues();
    }

    CPlayer* ann = nullptr;
    CTrackSegment* segment = nullptr;
};

} // namespace track_text_test
