// The scenario's summary for the set-up screens and the log, its log dump, and the two formatting
// helpers the summary uses.
#include "companies/Award.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"

#include <cstdio>
#include <string>

namespace
{

// The pointer belongs to the string table, so callers copy the text into a std::string or use it
// at once.
const char* text(int id)
{
    return theStringTable.GetString(id);
}

// Without a logger this answers false, so a block guarded by it may use theLogger without a check
// of its own.
bool scenarioLogsInfo(int category)
{
    return theLogger && theLogger->isEnabled(category, LOG_INFO);
}

} // namespace

// At 100 percent the text stays empty, so the caller can append every result and an unchanged cost
// leaves no line. Otherwise the bounds are 50, 100 and 300: 49 reads as much less, 50 as less, 299
// as more and 300 as much more.
void FormatPercentText(const char* label, int32_t percent, std::string& out)
{
    out.clear();
    if (percent == 100) return;
    out = label ? label : "";
    out += text(percent < 50    ? SID_ScenarioMuchLess
                : percent < 100 ? SID_ScenarioLess
                : percent < 300 ? SID_ScenarioMore
                                : SID_ScenarioMuchMore);
    out += '\n';
}

// Places without positive points are passed over, but the others keep their own place name: points
// of 5, 0 and 2 list the first and third place. When no place pays, out is empty and the answer
// false, which lets the caller leave out the whole line.
bool FormatPlacePointsLine(const char* label, const int32_t* points, int count, std::string& out)
{
    out.clear();
    // The place names are read as consecutive string ids from SID_First on, so the cap keeps the
    // id within the first ten.
    if (count > 10) count = 10;
    bool any = false;
    for (int i = 0; i < count; ++i)
        any = any || points[i] > 0;
    if (!any) return false;
    out = "  ";
    out += label ? label : "";
    out += ":  ";
    for (int i = 0; i < count; ++i)
    {
        if (points[i] <= 0) continue;
        if (i != 0) out += ", ";
        char place[128];
        std::snprintf(place, sizeof place, "%s - %d ", text(SID_First + i), (int)points[i]);
        out += place;
        out += text(SID_PointsAbbrev);
    }
    out += '\n';
    return true;
}

// Writes the summary in one of two views. With game options it shows the years, difficulty and
// bankruptcy rule of the game as set up; without them it shows what the scenario itself lays down,
// as dump does for the log. Each section is first built in a string of its own and the order is
// fixed only at the end, so a new section needs both its block and a line in that final assembly.
void CScenario::GetSummaryText(std::string& out, bool withGameOptions)
{
    CGame& game = GetGame();
    const CGameOptions& options = game.GetGameOptions();

    std::string instructions;
    {
        // The instructions come from the running game's scenario, which need not be this object.
        // This object's default description serves only when no scenario is running, and then
        // withGameOptions makes no difference here.
        const CScenario* running = game.GetScenario();
        const CScenarioPlayerDescription& d = !running ? GetDefaultDescription()
                                              : withGameOptions
                                                  ? running->GetPlayerDescription(game.GetLocalPlayer())
                                                  : running->GetDefaultDescription();
        // The extra instructions only ever follow the main ones; a description with nothing but
        // extra text shows none.
        if (!d.GetInstructions().empty())
        {
            instructions = d.GetInstructions();
            if (!d.GetInstructionsExtra().empty()) instructions += " " + d.GetInstructionsExtra();
        }
    }

    std::string victory = std::string(text(SID_ScenarioVictoryPrestige)) + "\n";

    // Both stay empty without game options, yet their line breaks are still written at the end, so
    // that view has blank lines in their place.
    std::string years, optionsText;
    if (withGameOptions)
    {
        years =
            FillPlaceholders(text(SID_ScenarioYearRange), {{"STARTYEAR", std::to_string(options.StartYear)},
                                                           {"ENDYEAR", std::to_string(options.EndYear)},
                                                           {"ENDEARLY", ""}});
        optionsText = std::string(text(SID_ScenarioDiffuculty)) + GetDifficultyName(options.Difficulty);
        // The attack rate is listed only for a game that starts with more than one player.
        if (options.StartPlayers > 1)
            optionsText += std::string(text(SID_ScenarioAttackRate)) +
                           GetInfluenceFrequencyName(options.InfluenceFrequency);
        optionsText += ".\n";
    }

    std::string bankruptcy;
    {
        // The scenario's rule has three states: below zero leaves the choice to the new game, zero
        // costs prestige and above zero is fatal. A game with its options set has already settled
        // the choice, so it yields only 0 or 1 and the first text cannot appear.
        const int rule = withGameOptions ? (game.IsBankruptcyFatal() ? 1 : 0) : m_iBankruptcyIsFatal;
        if (rule < 0)
            bankruptcy = text(SID_ScenarioBankruptcyFromNewGame);
        else if (rule > 0)
            bankruptcy = text(SID_ScenarioBankruptcyFatal);
        else
            bankruptcy = FillPlaceholders(text(SID_ScenarioBankruptcyPrestigeLoss),
                                          {{"COUNT", std::to_string(m_iBankruptcyDebtForgiven)}});
        // Added only where the scenario itself fixes the rule, in the view without game options.
        if (!withGameOptions && rule >= 0) bankruptcy += text(SID_ScenarioBankruptcyOverride);
        bankruptcy += '\n';
    }

    std::string influence;
    // The game options can switch influence off for a game the scenario allows it in.
    if (!m_fInfluenceAllowed || (withGameOptions && options.InfluenceFrequency == 0))
        influence = text(SID_ScenarioNoInfluence);
    else
        influence = std::string(text(SID_ScenarioInfluence)) +
                    text(m_fScandalAllowed ? SID_ScenarioScandalsAllowed : SID_ScenarioScandalsNotAllowed);
    influence += '\n';

    std::string awards;
    for (int i = 0; i < m_awards.getUsedSize(); ++i)
    {
        const auto* award = static_cast<const CAward*>(m_awards.getUnlocked(i));
        // An award without an explanation is left out entirely, its name and restrictions
        // included.
        if (award->GetExplanation().empty()) continue;
        awards += std::string(text(SID_ScenarioMajorAward)) + ": " + award->GetName() + "\n" +
                  award->GetExplanation() + "\n";
        if (award->GetKind() == AWARD_TRANSCON || award->GetKind() == AWARD_FILL)
            awards += text(award->IsOnePlayer() ? SID_ScenarioTBSinglePlayer : SID_ScenarioTBMultiPlayer);
        if (!award->AreAllSlotsAllowed())
        {
            awards += text(SID_ScenarioTBRestrictedTo);
            // Tracks whether a label has been written, not the index: descriptions that are not
            // allowed are skipped, so the first label may come from any position.
            bool first = true;
            for (int d = 0; d < m_playerDescriptions.getUsedSize(); ++d)
            {
                if (!award->IsDescriptionAllowed(d)) continue;
                if (!first) awards += ", ";
                awards += static_cast<const CScenarioPlayerDescription*>(m_playerDescriptions.getUnlocked(d))
                              ->GetLabel();
                first = false;
            }
            awards += '\n';
        }
        awards += '\n';
    }

    // The place lines, in the order the summary shows them.
    struct PlaceLine
    {
        int label;
        int category;
    };
    // A category left out here never shows in the summary, even when the scenario gives points for
    // it.
    const PlaceLine lines[] = {{SID_ScenarioBuildingMostTrack, POINTS_MOST_TRACK},
                               {SID_ScenarioOperatingRatio, POINTS_BEST_OPERATING_RATIO},
                               {SID_ScenarioROI, POINTS_BEST_ROI},
                               {SID_ScenarioLowCostPerCarMile, POINTS_LOWEST_COST_PER_CAR_MILE},
                               {SID_ScenarioMostPassengers, POINTS_MOST_PASSENGERS},
                               {SID_ScenarioMostFreight, POINTS_MOST_FREIGHT},
                               {SID_ScenarioMostTotalCargo, POINTS_MOST_CARGO}};
    std::string prestige;
    bool anyPrestige = false;
    for (const PlaceLine& line : lines)
    {
        int32_t points[kScenarioPointsPlaces];
        for (int p = 0; p < kScenarioPointsPlaces; ++p)
            points[p] = GetPoints(line.category, p);
        // FormatPlacePointsLine clears this string and answers false when no place pays, so such a
        // category adds nothing and does not call for the prestige header.
        std::string placeLine;
        if (FormatPlacePointsLine(text(line.label), points, kScenarioPointsPlaces, placeLine))
        {
            prestige += placeLine;
            anyPrestige = true;
        }
    }
    if (m_bPrestigeForDividends)
    {
        prestige += text(SID_ScenarioDividends);
        anyPrestige = true;
    }
    if (m_bPrestigeForRegionalDominance)
    {
        std::string regions;
        for (int i = 0; i < m_regions.getUsedSize(); ++i)
        {
            const auto* region = static_cast<const CScenarioRegion*>(m_regions.getUnlocked(i));
            if (region->GetDominationBonus() <= 0) continue;
            char line[256];
            std::snprintf(line, sizeof line, "    %s - %d\n", region->GetDisplayName().c_str(),
                          (int)region->GetDominationBonus());
            regions += line;
        }
        // The switch alone does not produce the heading. At least one region must carry a bonus
        // above zero, otherwise the section and its claim on the prestige header are dropped.
        if (!regions.empty())
        {
            prestige += std::string(text(SID_ScenarioRegionalDominance)) + regions + "\n";
            anyPrestige = true;
        }
    }

    std::string costs;
    const struct
    {
        int label;
        int multiple;
    } costLines[] = {{SID_ScenarioBuildTrackCosts, COST_TRACK_CONSTRUCTION},
                     {SID_ScenarioBuyLandCosts, COST_ROW_PURCHASE},
                     {SID_ScenarioBuyTunnelCosts, COST_TUNNEL_CONSTRUCTION},
                     {SID_ScenarioBuyLocoCosts, COST_LOCO_PURCHASE},
                     {SID_ScenarioMaintLocoCosts, COST_LOCO_MAINT}};
    // Costs at 100 percent add nothing, so the combined text is empty exactly when all five
    // multiples are normal, and the assembly below then skips the block.
    for (const auto& line : costLines)
    {
        std::string piece;
        FormatPercentText(text(line.label), GetCostMultiple(line.multiple), piece);
        costs += piece;
    }

    const std::string access = m_bReducedAccess ? text(SID_ScenarioReducedAccess) : "";

    // Cleared only here, after every section is ready. The first five sections are written with
    // their line breaks whatever they hold, apart from the instructions, while awards, prestige,
    // costs and access appear only when they have content.
    out.clear();
    if (!instructions.empty()) out += instructions + text(SID_ScenarioDetails);
    out += victory + "\n";
    out += years + "\n";
    out += optionsText + "\n";
    out += bankruptcy + "\n";
    out += influence + "\n";
    out += awards;
    if (anyPrestige) out += std::string(text(SID_ScenarioPrestigeHeader)) + prestige;
    if (!costs.empty()) out += "\n" + costs;
    if (!access.empty()) out += "\n" + access;
}

// The two header lines are handed over whenever a logger exists. The rest is checked against the
// enabled categories first, because dumping the lists and building the summary is work that a
// silent log does not need.
void CScenario::dump()
{
    if (theLogger)
    {
        theLogger->logCategory(LOGCAT_Scenario, LOG_INFO,
                               "CScenario: %s, map=%s, history=%s, adjacent purchase delay=%d, nonadjacent "
                               "purchase delay=%d",
                               m_strName.c_str(), m_strGeographyFile.c_str(), m_strHistoryFile.c_str(),
                               (int)m_iAdjacentPurchaseDelay, (int)m_iNonadjacentPurchaseDelay);
        theLogger->logCategory(LOGCAT_Scenario, LOG_INFO, "   description:%s", m_strDescription.c_str());
    }
    // The awards are also dumped when only one of the two transcontinental categories is enabled,
    // while regions and summary need the scenario category.
    if (scenarioLogsInfo(LOGCAT_Scenario) || scenarioLogsInfo(LOGCAT_Transcon) ||
        scenarioLogsInfo(LOGCAT_TransconDetail))
        for (int i = 0; i < m_awards.getUsedSize(); ++i)
            static_cast<CAward*>(m_awards.getUnlocked(i))->dump();
    if (scenarioLogsInfo(LOGCAT_Scenario))
        for (int i = 0; i < m_regions.getUsedSize(); ++i)
            static_cast<CScenarioRegion*>(m_regions.getUnlocked(i))->dump();
    if (scenarioLogsInfo(LOGCAT_Scenario))
    {
        std::string summary;
        GetSummaryText(summary, false);
        // The summary goes through "%s" because its text comes from strings and scenario data; a
        // percent sign in it must not be read as a format.
        theLogger->logCategory(LOGCAT_Scenario, LOG_INFO, "%s", summary.c_str());
    }
}
