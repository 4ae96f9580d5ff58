// The cheat-word recogniser's cases, and the reading of AI influence commands against the shipped
// influence deck on a small map with the companies' own, a rival's and a shortline segment.
#include "tests/world/TrackFixture.h"

#include "companies/CardDeck.h"
#include "engine/Game.h"

#include <gtest/gtest.h>

#include <string>

using namespace track_test;

namespace
{

TEST(CheatWords, TheRecognisersCases)
{
    struct Case
    {
        const char* text;
        int result, flag;
    };
    const Case cases[] = {
        {"7OgQlVmPeM=250", 1, 1}, // a leading digit, mixed case, a value after the equals sign
        {"MMQZGFO!", 1, 0},       // the silent word
        {"ogql vmpem", 0, 1},     // a blank ends the word
        {"cola with ice", 1, 1},  {"$cola", 1, 1},      {"*cola", 1, 1},
        {"**cola", 0, 1}, // only the first character is skipped
        {"12cola", 0, 1},         {"colas", 0, 1},      {"", 0, 1},
        {nullptr, 0, 1},          {"Roundhouse", 1, 1}, // one of the words chosen for the game
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        int flag = -1;
        EXPECT_EQ(CheatCodeLookup(c.text, &flag), c.result);
        EXPECT_EQ(flag, c.flag);
    }
    EXPECT_EQ(CheatCodeLookup("cola", nullptr), 1);

    // Every word the table is known to hold.
    const char* const known[] = {
        "showreason",  "showinfo",    "badload",       "burocrat",   "fallout",     "downsize",
        "cola",        "addventure",  "flicka",        "showscript", "killscripts", "hidescript",
        "dotcom",      "forbidmove",  "logfile",       "loginfo",    "logwarning",  "logerror",
        "script",      "ogqlvmpem",   "spotlite",      "build",      "forcebuild",  "everyzig",
        "usgs",        "city",        "bigstick",      "zzzzzz",     "wasupdock",   "nafta",
        "teaparty",    "cropcircles", "generalstrike", "fullhouse",  "skunkfarm",   "hollywould",
        "ohchicago",   "deecee",      "hamptons",      "shushbid",   "chatterbox",  "safetybid",
        "foldem",      "cashin",      "worthless",     "checkdeck",  "call",        "dumpdeck",
        "bust",        "removetrack", "citylist",      "steamgate",  "steamed",     "pauseatyear",
        "pauseattick", "aiicq",       "nodonuts",      "boomboom",   "osha",
    };
    for (const char* word : known)
    {
        int flag = -1;
        EXPECT_EQ(CheatCodeLookup(word, &flag), 1) << word;
        EXPECT_EQ(flag, 1) << word;
    }
}

class AIInfluence : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(
            city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("CCC", 6, 2)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        shortline = addPlayer("Short");
        ASSERT_TRUE(ann && bob && shortline);
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        annSegment = lay(0, 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt)->GetId();
        shortlineSegment =
            lay(2, 4, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt)->GetId();
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(GetGame().GetCardDeck()->ReadFromIni(cards.c_str()), 0);
        drainQueues();
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* shortline = nullptr;
    int32_t annSegment = -1, shortlineSegment = -1;
};

TEST_F(AIInfluence, CommandsBecomeActionsWithTargetAndCost)
{
    struct Case
    {
        const char* text;
        int32_t value, targetKind;
        int player;
        int32_t kind, target, cost;
    };
    const Case cases[] = {
        {"NewIndustry", 1, 1, 0, 1, 1, 5},                       // a city
        {"Strike 1", 0, 3, 0, 0, 1, 6},                          // a blank names a company
        {"strike 7", 0, 3, 0, 0, 7, 6},                          // names ignore case; eight companies
        {"Strike 8", 0, 3, 0, -1, -1, 0},                        // no such company
        {"Strike x", 0, 3, 0, -1, -1, 0},                        // no number
        {"NonUnionWorkers", annSegment, 3, 0, 4, annSegment, 4}, // own track
        {"Sabotage", annSegment, 3, 1, 5, annSegment, 5},        // a rival's
        {"ForceAuction", shortlineSegment, 3, 0, 6, shortlineSegment, 6}, // a shortline's
        {"Sabotage", 99, 3, 0, -1, -1, 0},                                // no such segment
        {"Strike", 1, 1, 0, -1, 1, 0},                                    // not an action against a city
        {"Strike", 1, 7, 0, -1, -1, 0},                                   // no such target kind
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.targetKind));
        int32_t kind = 99, target = 99, cost = 99;
        log->clear();
        GetGame().SelectAIInfluenceAction(c.text, c.value, c.targetKind, c.player, kind, target, cost);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(cost, c.cost);
        EXPECT_EQ(log->contains("Invalid selection for AI influence action"), c.targetKind == 7);
    }
}

} // namespace
