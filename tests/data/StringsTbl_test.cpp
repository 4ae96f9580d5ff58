// The default data set's string table, GameData/strings.tbl as the build copies it into the game
// folder: the game's own loader takes every line without a complaint, every key the game fetches
// has a text, and the texts carry the placeholder words that their callers replace.
#include "lib/RandomGenerator.h"
#include "lib/StringTable.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

std::string ShippedPath()
{
    return std::string(VELMARCH_GAME_DIR) + "/GameData/strings.tbl";
}

// A placeholder counts only as a word of its own, the way the callers find it: not preceded or
// followed by another capital, digit or underscore.
bool HasWord(const std::string& text, const std::string& word)
{
    auto isWordChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const bool startOk = at == 0 || !isWordChar(text[at - 1]);
        const size_t end = at + word.size();
        const bool endOk = end == text.size() || !isWordChar(text[end]);
        if (startOk && endOk) return true;
    }
    return false;
}

class StringsTblTest : public ::testing::Test
{
protected:
    StringsTblTest()
    {
        table.LoadStringTable(ShippedPath().c_str());
        stream.Seed(7);
        table.SetRandomStream(&stream);
    }

    // Every variant of a key: the first, and whatever enough random picks turn up.
    std::set<std::string> variants(int id)
    {
        std::set<std::string> seen{table.GetFirstString(id)};
        for (int i = 0; i < 64; ++i)
            seen.insert(table.GetString(id));
        return seen;
    }

    ScopedCaptureLogger log;
    H_CStringTable table;
    CRandomGenerator stream{"UI"};
};

TEST_F(StringsTblTest, LoadsWithoutAWarning)
{
    for (const CapturedLine& line : log->lines())
        ADD_FAILURE() << "level " << line.level << ": " << line.text;
}

TEST_F(StringsTblTest, EveryKeyHasAText)
{
    int keys = 0;
    for (int id = 0; id < SID_COUNT; ++id)
    {
        const char* key = table.GetKeyName(id);
        if (!key) continue;
        ++keys;
        // A key without a variant answers with its own name; some texts ("steam", "Random") are
        // spelled like their key, so the answer is told apart by where it lives.
        const char* text = table.GetFirstString(id);
        EXPECT_NE(text, key) << "no text for " << key;
        EXPECT_STRNE(text, H_CStringTable::kUnknownString) << key;
        EXPECT_STRNE(text, "") << key;
    }
    EXPECT_EQ(keys, 868);
}

// For each placeholder word at least one key whose caller fills it, and the keys whose callers
// fill several at once.
struct PlaceholderCase
{
    int id;
    std::vector<std::string> words;
};

const PlaceholderCase kPlaceholderCases[] = {
    {SID_AboutVersionNormal, {"VERSIONNUMBER"}},
    {SID_AboutVersionTooltip, {"BUILDUSER", "BUILDMACHINE", "SCRIPTVERSION", "WEXELVERSION"}},
    {SID_CurrentPage, {"CURRENT", "TOTAL"}},
    {SID_AcquireTryBack, {"DATE"}},
    {SID_AcquireResponse, {"RRNAME", "DATE"}},
    {SID_AcquireRumorMultiple, {"RRNAME", "RRLIST"}},
    {SID_AcquireOfferMemoLost, {"PLAYER"}},
    {SID_SegName, {"CITYFROM", "CITYTO", "SPLITCHAR"}},
    {SID_SegShortlineName, {"CITYFROM", "CITYTO"}},
    {SID_SegMultipleWeeks, {"WHOLE", "TENTHS"}},
    {SID_CityNoResourceCityFullCargoGen, {"MAX"}},
    {SID_AuctionInfoCompleted, {"COMPLETEYEAR"}},
    {SID_AuctionInfoCars, {"CARSCARRIED"}},
    {SID_AuctionInfoSignals, {"SIGNALS"}},
    {SID_AuctionInfoCostLeft, {"COSTLEFT"}},
    {SID_AuctionInfoWeeksLeft, {"WEEKSLEFT"}},
    {SID_AuctionInfoTrackValue, {"VALUE"}},
    {SID_CRModExpires, {"TIME"}},
    {SID_CRCalculated, {"RATING"}},
    {SID_EconomyRateUpBig, {"OLDRATE", "NEWRATE"}},
    {SID_EconomyRateDownLittle, {"OLDRATE", "NEWRATE"}},
    {SID_FinancialProjectedDividends, {"YEAR"}},
    {SID_FinancialLoanInfo, {"AMOUNT", "RATE", "YEAR"}},
    {SID_FinancialFieldNameRegion, {"REGIONNAME"}},
    {SID_InfluenceErrorStrikeImmune, {"MONTHS"}},
    {SID_InfluenceAbortShortlineProtected, {"RRLIST"}},
    {SID_LayTrackErrorNotBorder, {"COUNTRY"}},
    {SID_LayTrackErrorCantAfford, {"ROWCOST", "CONSTCOST"}},
    {SID_LoanPopupTerm, {"TERM"}},
    {SID_MultiplayerNoGameWithIP, {"IPADDRESS"}},
    {SID_MultiplayerNewerVersionTooltip, {"HOSTVERSION", "CLIENTVERSION"}},
    {SID_MultiplayerFullTooltip, {"MAXPLAYERS"}},
    {SID_ScandalBriberyOne, {"SLNAME", "RRLIST", "RRABBREVLIST", "NAMELIST"}},
    {SID_ScandalPrestigeYou, {"POINTS"}},
    {SID_ScandalStrikeTarget, {"TARGET", "RRABBREVLIST"}},
    {SID_TrackDetailsManagerWorking, {"SALARY"}},
    {SID_UpgradePopupReplacing, {"OLDCOUNT", "NEWCOUNT"}},
    {SID_PVPSuccess, {"ACTIONTEXT"}},
    {SID_MBClientResigned, {"OLDNAME", "NEWNAME", "RRNAME"}},
    {SID_MBSplashPatchAvailable, {"NEWVERSION"}},
    {SID_MBTrackResultUnknown, {"SOURCE", "DEST", "NUM"}},
    {SID_MBCreateGameError, {"ERROR"}},
    {SID_TickerForeignHoldingCompany, {"DESTCITY", "CITY", "COUNTRY"}},
    {SID_TickerNewResource, {"DESTCITY", "CITY", "TYPE"}},
    {SID_TickerInfSabotageService, {"PLAYER", "TRACK"}},
    {SID_TickerInfStockRaidLong, {"PLAYER", "TARGET", "COST"}},
    {SID_TickerNameNew, {"RRNAME", "CITY", "PLAYER"}},
    {SID_TickerLoanDue, {"COST", "COUNT"}},
    {SID_TickerNewLocoFreight, {"NAME", "TYPE"}},
    {SID_TickerLocoObsoleteInService, {"NAME", "COUNT", "INSERVICE"}},
    {SID_TickerPlayerTracksMeet, {"PLAYER1", "RRNAME1", "PLAYER2", "RRNAME2", "CITY"}},
    {SID_TickerEmergencyLoanRefinance, {"COST", "TIME", "RATE"}},
    {SID_ToolTipLogoMain, {"RRNAME", "RRABBREV", "PLAYER", "COST", "COUNT"}},
    {SID_ToolTipTrackMain, {"CITY1", "ABBREV1", "CITY2", "ABBREV2"}},
    {SID_ToolTipResource, {"NAME", "CITY1", "CITY2", "COUNT"}},
    {SID_ScenarioYearRange, {"STARTYEAR", "ENDYEAR", "ENDEARLY"}},
};

TEST_F(StringsTblTest, EveryVariantCarriesItsCallersPlaceholders)
{
    for (const PlaceholderCase& c : kPlaceholderCases)
        for (const std::string& text : variants(c.id))
            for (const std::string& word : c.words)
                EXPECT_TRUE(HasWord(text, word))
                    << table.GetKeyName(c.id) << ": \"" << text << "\" lacks " << word;
}

} // namespace
