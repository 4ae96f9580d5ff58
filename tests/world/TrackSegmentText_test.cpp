// Segment texts: durations in weeks and tenths, the names and the owner's name, the influence
// targets' texts, the map's tooltip for finished and unfinished track with its details, and the
// log dump.
#include "tests/world/TrackSegmentTextFixture.h"

#include "companies/InfluenceAction.h"

#include <gtest/gtest.h>

using namespace track_test;
using namespace track_text_test;

namespace
{

using SegmentText = SegmentTextGame;

TEST_F(SegmentText, DurationsInWeeksAndTenths)
{
    // SetUp has already loaded the texts, so this is a second load; the exact comparisons below
    // also show that loading again does no harm.
    LoadSegmentStrings();
    struct Case
    {
        // A week here has five days: 7 days are 7 / 5 = 1.4 weeks and 49 are 9.8. From 1 to 5 days
        // the text is a plain "1 week" without tenths, and zero or less counts as finished. Two
        // full weeks keep their tenth, as "2.0 weeks".
        int32_t days;
        const char* text;
    } cases[] = {{7, "1.4 weeks"}, {5, "1 week"},    {3, "1 week"},     {1, "1 week"},     {0, "Finished"},
                 {-3, "Finished"}, {6, "1.2 weeks"}, {10, "2.0 weeks"}, {12, "2.4 weeks"}, {49, "9.8 weeks"}};
    for (const Case& c : cases)
        EXPECT_EQ(CTrackSegment::FormatTimeTenths(c.days), c.text) << c.days;
}

TEST_F(SegmentText, NamesAndTheOwnersName)
{
    // With both flags off the name has the full city names and a space for SPLITCHAR; with both on
    // it has the abbreviations and a line break.
    EXPECT_EQ(segment->GetNameForUI(false, false), "AAA_city: :BBB_city");
    EXPECT_EQ(segment->GetNameForEngine(true, true), "AAA:\n:BBB");
    EXPECT_EQ(segment->GetOwnerName(), "new company");
    ann->SetRailroadNames("Ann Line", "AL");
    EXPECT_EQ(segment->GetOwnerName(), "Ann Line");
    // The shortline name is built from the two end cities alone, so it can be asked for even
    // though Ann's company owns this segment.
    EXPECT_EQ(segment->GetShortlineName(), "AAA_city & BBB_city Railway");

    CPlayer* shortline = addPlayer("SL");
    // For an owner of this kind GetOwnerName gives the name made from the segment's cities instead
    // of a company name.
    shortline->SetType(PLAYER_KIND_SHORTLINE);
    CTrackSegment* independent =
        lay(shortline->GetPlayerId(), 3, 2,
            {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    EXPECT_EQ(independent->GetOwnerName(), "BBB_city & CCC_city Railway");
}

TEST_F(SegmentText, InfluenceTargetsNameTheGamesSegments)
{
    // The text of a play against a rival's track names its owner and the segment; against the
    // shortline company's, the segment even once it has gone.
    const int32_t id = segment->GetId();
    // The prefix follows the target kind, not the real owner: the same segment of Ann's is named
    // after her in the first text and after the shortline company in the second.
    EXPECT_EQ(InfluenceAction::GetTargetText(INF_TARGET_TRACK_OPP, id), "Ann - AAA_city: :BBB_city");
    EXPECT_EQ(InfluenceAction::GetTargetText(INF_TARGET_TRACK_SL, id), "Shortline Co. - AAA_city: :BBB_city");
    segments().DeleteSegment(id);
    drainQueues();
    EXPECT_EQ(InfluenceAction::GetTargetText(INF_TARGET_TRACK_OPP, id), "");
    EXPECT_EQ(InfluenceAction::GetTargetText(INF_TARGET_TRACK_SL, id), "Shortline Co. - AAA_city: :BBB_city");
    // An id that no segment has had gives an empty text, unlike the deleted one above.
    EXPECT_EQ(InfluenceAction::GetTargetText(INF_TARGET_TRACK_SL, id + 1), "");
}

TEST_F(SegmentText, TheTooltipOfFinishedTrack)
{
    // Two locomotives of type 0 go to class 1, freight. Class 0, passengers, stays without trains,
    // which the P figures below depend on.
    ASSERT_EQ(segment->AddLocomotivesByType(0, 2, 1), 0);
    EXPECT_EQ(segment->GetInfoText(false),
              "AAA_city (AAA) - BBB_city (BBB)\nnew company - Ann\n2 locomotives");

    const std::string details = segment->GetInfoText(true);
    EXPECT_EQ(details.find(
                  "AAA_city (AAA) - BBB_city (BBB)\nnew company - Ann (id: 0)\n2 locomotives\nCompleted: "),
              0u)
        << details;
    // No record of this month's queues: no data for either class.
    EXPECT_NE(details.find("\nUtilization: Pass: 9   Freight: 9"), std::string::npos) << details;
    // The freight time is read from the segment, so the test does not fix a travel time.
    // 1073741823 is the figure for a class without trains; doubled it still fits in 32 bits.
    const std::string transit = std::to_string(segment->m_aiAverageTransit[1]);
    EXPECT_NE(details.find("\nTransit Times AAA-BBB P 1073741823 F " + transit), std::string::npos)
        << details;
    EXPECT_NE(details.find("\nTransit Times BBB-AAA P 1073741823 F " + transit), std::string::npos)
        << details;
    EXPECT_NE(details.find("\nCongestion: " + std::to_string(segment->m_iCongestion) + "%\nReason: test"),
              std::string::npos)
        << details;

    // The owner field is set directly, without a transfer. A shortline owner shows as the one
    // company text, with no player name after it.
    CPlayer* shortline = addPlayer("SL");
    shortline->SetType(PLAYER_KIND_SHORTLINE);
    segment->m_iOwner = shortline->GetPlayerId();
    EXPECT_EQ(segment->GetInfoText(false), "AAA_city (AAA) - BBB_city (BBB)\nShortline Co.\n2 locomotives");
    // Without its owner nothing is said.
    segment->m_iOwner = 7;
    EXPECT_EQ(segment->GetInfoText(true), "");
}

TEST_F(SegmentText, TheTooltipOfTrackBeingBuilt)
{
    GetGame().GetEngineOptions().nBaseWorkRate = 100;
    // 300 units at a rate of 100 (six units a day): fifty days, ten weeks.
    CTrackSegment* building =
        lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, 0);
    ASSERT_EQ(building->SumRemainingWork(), 300);
    const std::string head = "BBB_city (BBB) - CCC_city (CCC)\nnew company - Ann\nDone in ";
    EXPECT_EQ(building->GetInfoText(false), head + "10.0 weeks");
    // The causes pile up from here on and none is taken back, so each expected text also proves
    // the precedence: bankruptcy hides the cash notice, and the cash notice hides the plain halt.
    building->SetHalted(true);
    EXPECT_EQ(building->GetInfoText(false), head + "10.0 weeks, halted");
    ann->SetConstructionNotice(true);
    EXPECT_EQ(building->GetInfoText(false), head + "10.0 weeks, needs cash");
    ann->EnterBankruptcy(false);
    EXPECT_EQ(building->GetInfoText(false), head + "10.0 weeks, owner bankrupt");
    const std::string details = building->GetInfoText(true);
    EXPECT_EQ(details.find("Completed"), std::string::npos);
    EXPECT_NE(details.find("\nCongestion: 0%\nReason: test"), std::string::npos) << details;
}

TEST_F(SegmentText, TheDump)
{
    ASSERT_EQ(segment->AddLocomotivesByType(0, 2, 1), 0);
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    // Entry +1 counts class 1 cars leaving the first end and +3 those leaving the second, two
    // categories further on. The dump adds both directions: 15 + 5 = 20 moved of 40 offered is
    // 50%. One time serves all three entries so that they land in the same period.
    segment->m_cargoLedger.AddEntry(SegmentCargoCategory::CapacityOffered + 1, (int32_t)40, now);
    segment->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 1, (int32_t)15, now);
    segment->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + 3, (int32_t)5, now);
    segment->Dump(true);
    EXPECT_TRUE(
        log->contains("Segment 0  Owner 0  From 0 (AAA_city) to 1 (BBB_city), 10 miles.  Surveyed 1/1850.  "
                      "Segment completed 1/1850."));
    EXPECT_TRUE(log->contains("  Class 1: rating 8, locomotive type 0, moved of capacity 50% 0% 0%"));
    // Class 0 has no locomotives, shown as type -1, and no capacity on record; its shares are
    // printed as 0%.
    EXPECT_TRUE(log->contains("  Class 0: rating 9, locomotive type -1, moved of capacity 0% 0% 0%"));
}

} // namespace
