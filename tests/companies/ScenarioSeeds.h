// Scenario packets for the tests and as the fuzz seeds of the packet reader: scenario files
// written as text, read by the game's reader and written by CScenario::write. The seeds are kept
// in the corpus as annotated hex text like the map's seeds; ScenarioSeeds_test checks that the
// committed ones are the ones built here and that a client reads them back whole.
#pragma once

#include "companies/Scenario.h"
#include "lib/Packet.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scenario_seeds
{

using tilegrid_test::Seed;
using tilegrid_test::SeedText;

// Every section, every kind of award, slots with loans and tracks.
inline const char kFullText[] =
    "[General]\nName=Full\nDescription=All of it\nBackground=Long ago\nType=Fantasy\nGeography=g.gmp\n"
    "Political=p.pmp\nHistory=h.txt\nShowInList=0\nShowInMultiplayer=1\nUseGameOptionsCash=1\n"
    "RecommendedSortOrder=-7\nStartYearEarliest=1831\nStartYearLatest=1841\nEndYearEarliest=1851\n"
    "EndYearLatest=1861\nStartYearDefault=1836\nEndYearDefault=1856\nPointsForMostTrack_0=9\n"
    "PointsForMostCargo_1=8\nPointsForBestROI_2=7\nPointsForBestOperatingRatio_0=6\n"
    "PointsForLowestCostPerCarMile_1=5\nPrestigeForDividends=0\nPrestigeForRegionalDominance=0\nInfluence=1\n"
    "Scandal=0\nUseDefaultNationalCreditModifiers=0\nInitialEconomicState=Boom\nMonthsEconomicStateFrozen=4\n"
    "InitialPrimeRate=9\nMonthsInterestRateFrozen=-1\nPlayerCountMinimum=1\nPlayerCountMaximum=3\n"
    "PlayerCountDefault=2\nBankruptcyIsFatal=1\nBankruptcyDebtForgiven=40\nCostMultipleForTrackConstruction="
    "110\n"
    "CostMultipleForTrackMaint=120\nCostMultipleForROWPurchase=130\nCostMultipleForROWMaint=140\n"
    "CostMultipleForTunnelConstruction=150\nCostMultipleForElectrification=160\nCostMultipleForSignals=170\n"
    "CostMultipleForElectrificationMaint=180\nCostMultipleForSignalsMaint=190\nCostMultipleForLocoPurchase="
    "200\n"
    "CostMultipleForLocoMaint=210\nConstructionSpeedMultiple=220\nReducedAccess=1\nRandomEventsAllowed=all\n"
    "[Shortlines]\nAdjacentPurchaseDelay=6\nNonadjacentPurchaseDelay=200\nShortlinePurchasePriceMultiple=90\n"
    "[Regions]\nEast=\"Eastern lands\" \"East\" 1840 30 1860 25 CAN 12 USA\n"
    "West=\"Western lands\" \"\" 1850 20 1870 10 none 8 none\n"
    "[Region_Resources]\nEast=3 3 4 4 5 5 6 6 7 7 8 8 8 8 8 8 8 8 8 8 9\n"
    "[Players]\nNorth=human\nSouth=ai\nEither=any\n"
    "[Player_Default]\nRequired=0\nStartingCashInThousands=3000\nLoan=100 4 5\n"
    "[Player_North]\nRequired=1\nStartLocation=NYC\nInstructions=Go\nInstructions_Extra=Far\nFreeCountries="
    "CAN\n"
    "AIPlayer=Nobody\nRailroadName=Northern\nRailroadAbbrev=NRR\nPreferredColor=3\nPreferredLogo=-1\n"
    "StartingCashInThousands=2000\nStartingPrestige=150\nCreditModifier=-2\nMonthsToGetInfluenceCard=4\n"
    "StartNoEarlierThan=+0/2\nStartNoLaterThan=6/1850\nInitialFinancialPanicMonths=3\nCannotEnterFully=West\n"
    "CannotEnterAtAll=\nCannotBuyTrackIn=East\nCanBuildNewTrack=0\nCanSellTrack=0\nCanOfferToBuyShortline=0\n"
    "CanAbandonTrack=0\nCanBuyLocomotives=0\nCanSellLocomotives=0\nLoan=500 6 10\nLoan=250 5 5\n"
    "[Player_South]\nStartingPrestige=80\n"
    "[South_Track]\nNYC=PHL 2 3 1 \"Alpha\" 4 \"Beta\" 0 1875\nPHL=BOS 1 -1 0 \"\" 0 \"*\" 2 -1\n"
    "[Shortline_Track]\nBOS=NYC 1 0 0 \"none\" 0 \"default\" 1 0\n"
    "[TrackBuildAwards]\nCount=4\n"
    "0_Type=trans\n0_Name=Across\n0_Explanation=Go west\n0_GameEnds=1\n0_BonusCount=2\n0_Bonus0=10 5 2\n"
    "0_BonusMessage0=RRLIST made it\n0_Bonus1=6 3 "
    "1\n0_BonusMessage1=again\n0_OnePlayer=1\n0_100PercentYear=1860\n"
    "0_0PercentYear=1880\n0_CountryRequired=USA\n0_PlayersAllowed=South Either\n0_Medal_1_Date=3/1870\n"
    "0_AwardCount=2\n0_Award0=7 3 $Far\n0_Award1=2 1 %West\n0_MiddleSet=@CHI\n0_SourceSet=$Eastern\n"
    "1_Type=Fill\n1_Name=Cover\n1_BonusCount=1\n1_Bonus0=4 1 0\n1_Set=$Eastern\n1_Percent=60\n"
    "2_Type=FreightUnitsDelivered\n2_Name=Haul\n2_Explanation=Deliver QUANTITY_0 and QUANTITY_2 units\n"
    "2_Quantity_0=1500\n2_Quantity_1=2\n2_Quantity_2=3000000\n"
    "3_Type=PassengerMilesCarried\n3_Name=Ride\n3_Quantity_0=1\n3_Quantity_1=2\n3_Quantity_2=3\n"
    "[CitySet]\nEastern=CITY: NYC, PHL\nFar=CITY: MTL\n";

// No [Players], [Regions] or award section at all: whatever the packet holds beyond the name, the
// type and the default player count comes from the reader's handling of absent sections and keys.
inline const char kMinimalText[] = "[General]\nName=X\nType=Plain\nPlayerCountDefault=4\n";

// Between the minimal and the full text. Slot Two has a section of its own with one loan and a
// [Two_Track] list, while slot One has neither and relies on [Player_Default]. The regions stand
// after the players here, the reverse of the full text, so the two seeds together cover both
// section orders.
inline const char kSlotsText[] =
    "[General]\nName=Slots\nType=Plain\nPlayerCountDefault=2\nInfluence=0\n"
    "[Players]\nOne=human\nTwo=ai\n[Player_Default]\nRequired=0\n[Player_Two]\nLoan=10 1 5\n"
    "[Two_Track]\nNYC=CHI 1 0 0 \"\" 0 \"*\" 1 0\n"
    "[Regions]\nEast=\"E\" \"\" 1830 1 1840 1 none 1 none\n";

// The packet of a scenario file's text.
inline std::vector<uint8_t> PacketOf(const std::string& text)
{
    // The reader takes a path and not a buffer, so the text has to pass through a file. The
    // directory is declared first and therefore outlives the scenario and the packet.
    TempDir dir;
    WriteWholeFile(dir.file("seed.scn"), text);
    CScenario scenario;
    {
        // Whatever the reader logs about these texts is captured instead of reaching the test
        // output. The inner block ends the capture before the packet is written.
        ScopedCaptureLogger quiet;
        scenario.ReadFromIni(dir.file("seed.scn").c_str());
    }
    Packet packet;
    scenario.write(packet);
    // Copies exactly the bytes written, up to the used size, because the packet and its buffer end
    // with this function.
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

// Every call parses the texts and writes the packets anew; nothing is cached. The bytes therefore
// follow both the texts above and the format of CScenario::write, and a change to either makes the
// committed seeds differ until they are written again.
inline std::vector<Seed> scenarioPacketSeeds()
{
    std::vector<Seed> seeds;
    struct Source
    {
        // The name within the corpus directory, which the test joins to its path. It has to be
        // unique: two entries with one name would be compared with, and written to, the same file.
        const char* file;
        const char* title;
        // Converted to std::string when handed to PacketOf, which takes it up to the first NUL; a
        // scenario text cannot contain one.
        const char* text;
    } sources[] = {
        {"minimal.hex", "a scenario file with a name only", kMinimalText},
        {"slots.hex", "two slots, a loan, a starting track and a region; no influence", kSlotsText},
        {"full.hex", "every section, four awards of three kinds, three slots", kFullText},
    };
    for (const Source& s : sources)
    {
        // The SeedText carries the annotated text and the raw bytes side by side. The test decodes
        // the first and expects the second, so the title and the part's label must not count as
        // data.
        SeedText text(s.title);
        // The whole packet goes in as a single part, so the annotation doesn't show where one
        // section ends and the next begins.
        text.part("the packet as CScenario::write gives it", PacketOf(s.text));
        seeds.push_back({s.file, text});
    }
    return seeds;
}

} // namespace scenario_seeds
