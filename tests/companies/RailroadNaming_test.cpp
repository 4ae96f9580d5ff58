// Railroad naming: the abbreviation rule and its check, the compass direction, each naming
// method's candidate on a small map whose states hold one word per list, the generator's loop
// (scenario suggestion, long names, the limit on Great names, a name space with no free
// abbreviation), the default map's cities, the companies' own pick and the query front's lookup of
// an abbreviation.
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/RailroadNaming.h"
#include "engine/GameInterface.h"
#include "lib/DebugOptions.h"
#include "lib/VaspIniFile.h"
#include "tests/companies/ScenarioFixture.h"
#include "tests/world/CityFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using city_test::CityText;

// A table row: key, form-0 name, and the national, landmark and ocean words.
struct Row
{
    // The key goes out twice per row: once as the first quoted field and once, with a dot added,
    // as the third.
    std::string key, form0;
    std::vector<std::string> national, landmarks, oceans;
};

// Writes the label, the count and then the quoted words, so the count can't disagree with the
// list. An empty list still gives a line, such as "National 0", so that each row keeps its three
// word lines.
std::string wordLine(const char* label, const std::vector<std::string>& words)
{
    std::string line = std::string(label) + " " + std::to_string(words.size());
    for (const std::string& w : words)
        line += " \"" + w + "\"";
    return line + "\n";
}

// The header carries the row count, and every row takes four lines: its names, then national,
// landmark and ocean words. Countries, regions and states share this layout, which is why one Row
// type serves all three.
std::string table(const char* header, const std::vector<Row>& rows)
{
    std::string text = std::string(header) + " " + std::to_string(rows.size()) + "\n";
    for (const Row& r : rows)
        text += "\"" + r.key + "\" \"" + r.form0 + "\" \"" + r.key + ".\"\n" +
                wordLine("National", r.national) + wordLine("Landmarks", r.landmarks) +
                wordLine("Oceans", r.oceans);
    return text;
}

// Fills in just the fields these maps vary. The region keeps the CityText default, so a map with
// region rows of its own has to set it afterwards, as the map full of Alphas does.
CityText cityText(const char* name, const char* shortName, const char* key, const char* state, int x, int y,
                  const char* country = "USA")
{
    CityText c;
    c.name = name;
    c.shortName = shortName;
    c.key = key;
    c.state = state;
    c.country = country;
    c.tiles = {x, y};
    return c;
}

// Cleveland and Columbus in Ohio, Pittsburgh due east of Cleveland in Pennsylvania, Toronto in
// Ontario (Canada, which has no national words); one word in every list of Ohio and Pennsylvania.
std::string lakesMap()
{
    // Row order matters, because the tests use positions as ids: USA is country 0 and CAN is 1,
    // while NONE, Ohio, Penn and ON are states 0 to 3. A row inserted in the middle would break
    // the checks on state 2 and state 3.
    std::string text = "NORM naming map\n";
    text += table("[COUNTRIES]",
                  {{"USA", "United States", {"Union Pacific"}, {}, {}}, {"CAN", "Canada", {}, {}, {}}});
    text += table("[REGIONS]", {{"East", "Eastern Seaboard", {}, {}, {}}, {"West", "West", {}, {}, {}}});
    text += table("[STATES]", {{"NONE", "None", {}, {}, {}},
                               {"Ohio", "Ohio form", {}, {"Maumee"}, {"Lake Erie"}},
                               {"Penn", "Pennsylvania", {}, {"Allegheny"}, {"Atlantic"}},
                               {"ON", "Ontario", {}, {}, {}}});
    // Larger y lies further south. From Cleveland at (1, 1), Pittsburgh at (8, 1) is due east and
    // Columbus at (1, 8) due south, which fixes the direction words expected in the candidate
    // table.
    for (const CityText& c : {cityText("Cleveland", "Cleve", "CLE", "Ohio", 1, 1),
                              cityText("Pittsburgh", "Pitt", "PIT", "Penn", 8, 1),
                              cityText("Columbus", "Cols", "COL", "Ohio", 1, 8),
                              cityText("Toronto", "Toronto", "TOR", "ON", 10, 8, "CAN")})
        text += city_test::cityLine(c) + "\n";
    return text;
}

class RailroadNaming : public city_test::CityGame
{
protected:
    // The base class sets up first, because the player array and the UI generator are reached
    // through the game. The fixed seed makes every test start from the same sequence of draws.
    void SetUp() override
    {
        city_test::CityGame::SetUp();
        m_savedDebug = theDebugOptions;
        players().Initialize(kMaxPlayers + 1, 16, 16);
        GetGame().GetUIRandom().Seed(1830);
    }
    // Undoes the global changes before the base class tears down: the companies, the debug
    // switches a test may have turned on, and the logging of draws that the default map's test
    // enables.
    void TearDown() override
    {
        players().RemoveAll();
        theDebugOptions = m_savedDebug;
        GetGame().GetUIRandom().setLogAll(false);
        city_test::CityGame::TearDown();
    }

    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }
    static CPlayer* addCompany(const char* name, const char* abbreviation)
    {
        CPlayer* p = players().AddNewPlayer();
        if (p && name) p->SetRailroadNames(name, abbreviation);
        return p;
    }
    // A failed ASSERT here returns from this helper only, and the calling test carries on.
    void loadLakes()
    {
        readCities(lakesMap());
        ASSERT_NE(city("CLE"), nullptr);
    }
    // Keeps the captured lines whose level equals the given one, in the order logged, so a test
    // can compare the whole list and notice an unexpected extra message.
    std::vector<std::string> logTexts(int level)
    {
        std::vector<std::string> out;
        for (const CapturedLine& line : log->lines())
            if (line.level == level) out.push_back(line.text);
        return out;
    }

    // As a fixture member it is constructed before SetUp runs and destroyed after TearDown has
    // finished.
    scenario_test::SavedGame saved;

private:
    DebugOptions m_savedDebug;
};

// The rows show how letters are gathered. A compass word gives two, so Great Northwestern Railroad
// is G, NW, R; "and" gives none and "&" stands for itself. A closing "Railroad" adds RR after one
// or two letters (BMRR) but R after three (CBQR), which keeps within four. A single word gets RR
// added, as in ARR, except "Railroad" itself, which is just RR.
TEST_F(RailroadNaming, AbbreviationsOfNames)
{
    // Holds BMRR before the table runs, so the first row is refused because of its abbreviation,
    // not because of its spelling or length.
    addCompany("Boston and Maine Railroad", "BMRR");
    struct Case
    {
        const char* name;
        bool accepted;
        const char* abbreviation; // accepted: the abbreviation; refused: the message, if any
    } cases[] = {
        {"Boston and Maine Railroad", false, "BMRR already used."},
        {"Chicago Burlington Quincy Railroad", true, "CBQR"},
        {"Berkshire & Hudson RR", true, "B&HR"},
        {"Great Northwestern Railroad", true, "GNWR"},
        {"Atlantic", true, "ARR"},
        {"New York New Haven and Western", false, "NYNHW too long."},
        {"Lake Shore and Michigan Southern", true, "LSMS"},
        {"Reading Railroad", true, "RRR"},
        {"Railroad", true, "RR"},
        {"Southeastern Pacific Railroad", true, "SEPR"},
        {"  Northeast   andover  Line", true, "NEL"},
        {"Boston Railroad ", true, "BR"}, // the rest is not exactly "Railroad"
        {"", false, ""},
        {"   ", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The marker shows that a refusal leaves the caller's abbreviation alone. A blank name is
        // refused with the message still empty.
        std::string abbreviation = "kept", message;
        EXPECT_EQ(MakeDirectionalRailroadName(c.name, abbreviation, &message), c.accepted);
        EXPECT_EQ(c.accepted ? abbreviation : message, c.abbreviation);
        if (!c.accepted)
        {
            EXPECT_EQ(abbreviation, "kept");
        }
    }
}

// The message pointer chooses the rule. With one, the name counts as typed on the naming screen
// and repeats are allowed; with null it counts as generated, and a word that begins with the whole
// word before it is refused. The order matters: "Newark" begins with "New", but "New" does not
// begin with "Newark".
TEST_F(RailroadNaming, AGeneratedNameMayNotRepeatTheWordBefore)
{
    struct Case
    {
        const char* name;
        const char* withMessage; // the abbreviation from the naming screen
        bool generatedAccepted;
    } cases[] = {
        {"Erie Erie Railroad", "EERR", false},
        {"New Newark Line", "NNL", false}, // "Newark" begins with "New"
        {"Newark New Line", "NNL", true},
        {"Erie and Erie", "EE", true}, // only the word just before counts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string fromScreen, generated, message;
        EXPECT_TRUE(MakeDirectionalRailroadName(c.name, fromScreen, &message));
        EXPECT_EQ(fromScreen, c.withMessage);
        EXPECT_EQ(MakeDirectionalRailroadName(c.name, generated, nullptr), c.generatedAccepted);
        // The generated abbreviation starts empty and has to remain so after a refusal.
        EXPECT_EQ(generated, c.generatedAccepted ? c.withMessage : "");
    }
}

// Two to four characters are accepted. The comparison with abbreviations in use respects case, so
// "erie" is free while "ERIE" is held.
TEST_F(RailroadNaming, AbbreviationChecks)
{
    addCompany("Erie Lines", "ERIE");
    addCompany(nullptr, nullptr); // no railroad name yet: counts as "????"
    struct Case
    {
        const char* abbreviation;
        bool accepted;
        const char* message;
    } cases[] = {
        {"A", false, "A too short."},
        {"", false, " too short."},
        {"ABCDE", false, "ABCDE too long."},
        {"AB", true, ""},
        {"ABCD", true, ""},
        {"ERIE", false, "ERIE already used."},
        {"erie", true, ""},
        {"????", false, "???? already used."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.abbreviation);
        std::string message;
        EXPECT_EQ(ValidateRailroadName(c.abbreviation, &message), c.accepted);
        EXPECT_EQ(message, c.message);
        // The message is optional: passing null must not change the verdict.
        EXPECT_EQ(ValidateRailroadName(c.abbreviation, nullptr), c.accepted);
    }
}

// The result is the company's index, or -1 when no company matches. The four companies take
// indexes 0 to 3, with 1 and 3 unnamed.
TEST_F(RailroadNaming, FindPlayerUsingName)
{
    addCompany("Erie Lines", "ERIE");
    addCompany(nullptr, nullptr);
    addCompany("Shortline", "SL");
    addCompany(nullptr, nullptr);
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("ERIE"), 0);
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("????"), 1); // the first of two without a name
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("SL"), 2);
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("Erie"), -1); // exactly, case included
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("SLX"), -1);
    EXPECT_EQ(CGameInterface::FindPlayerUsingName(""), -1);
    EXPECT_EQ(CGameInterface::FindPlayerUsingName(nullptr), -1);
    // A company named later no longer counts as "????"; the next one does.
    players().GetPlayer(1)->SetRailroadNames("Lehigh Valley", "LV");
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("????"), 3);
    EXPECT_EQ(CGameInterface::FindPlayerUsingName("LV"), 1);
}

// Directions run clockwise from north at 0 to northwest at 7. The sectors are not equal: with dx
// 10, dy 5 (about 27 degrees) is still east and dy 6 (about 31) is southeast, while dy 17 (about
// 60) is southeast and dy 18 (about 61) is south. The four main directions thus cover about twice
// the angle of the diagonals, and cutting at 22.5 degrees would fail these rows.
TEST(CompassDirection, Table)
{
    struct Case
    {
        int x1, y1, x2, y2, direction;
    } cases[] = {
        {0, 0, 0, -5, 0},     {0, 0, 5, -5, 1},   {0, 0, 10, 0, 2},  {0, 0, 5, 5, 3},     {0, 0, 0, 5, 4},
        {0, 0, -5, 5, 5},     {0, 0, -10, 0, 6},  {0, 0, -5, -5, 7}, {0, 0, 10, 17, 3},   {0, 0, 10, 18, 4},
        {0, 0, 10, 5, 2},     {0, 0, 10, 6, 3},   {0, 0, 1, -10, 0}, {0, 0, -1, -10, 0},  {0, 0, -1, 10, 4},
        {0, 0, -10, 1, 6},    {0, 0, -10, -1, 6}, {0, 0, 10, -1, 2}, {0, 0, -10, -17, 7}, {0, 0, -10, -18, 0},
        {5, 5, 5, 5, 2}, // the same point counts as east
        {100, 40, 90, 40, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        EXPECT_EQ(CompassDirection(c.x1, c.y1, c.x2, c.y2), c.direction);
    }
}

// Calls the methods directly, without the generator's length limit or its check for abbreviations
// in use. Each list in the map has at most one word and the second city fixes the direction, so
// the results here do not depend on the seed.
TEST_F(RailroadNaming, EachMethodsCandidates)
{
    loadLakes();
    const CCity* cle = city("CLE");
    const CCity* pit = city("PIT"); // due east, another state
    const CCity* col = city("COL"); // due south, the same state
    struct Case
    {
        // A higher pass asks the same method for a shorter form until it has none left. Method 3
        // first shortens the direction, then the second city, then the first, and fails at pass 4.
        int method, pass;
        // Null means no second city. Some methods then fail, some use the first city alone, and
        // method 11 takes it as agreement: Ohio Railroad needs both cities in one state, or just
        // one city. Methods 14 to 16 need two different states, so Columbus makes them fail.
        const CCity* second;
        const char* candidate; // null: the method fails
    } cases[] = {
        {0, 0, nullptr, "Cleveland Railroad"},
        {0, 1, nullptr, "Cleveland RR"},
        {0, 2, nullptr, "Cleve RR"},
        {0, 3, nullptr, nullptr},
        {1, 0, pit, nullptr},
        {2, 0, pit, nullptr},
        {13, 0, pit, nullptr},
        {3, 0, pit, "Cleveland Pittsburgh and Eastern"},
        {3, 1, pit, "Cleveland Pittsburgh and East"},
        {3, 2, pit, "Cleveland Pitt and East"},
        {3, 3, pit, "Cleve Pitt and East"},
        {3, 4, pit, nullptr},
        {3, 0, nullptr, nullptr},
        {4, 0, pit, "Cleveland and Eastern"},
        {4, 1, col, "Cleveland Southern"},
        {4, 2, col, "Cleveland Southern"}, // the short word for south is "Southern" too
        {4, 3, pit, "Cleve East"},
        {4, 4, pit, nullptr},
        {5, 0, pit, "Pittsburgh, Cleveland and Atlantic"},
        {5, 1, pit, "Pittsburgh, Cleve and Atlantic"},
        {5, 2, pit, "Pitt, Cleve and Atlantic"},
        {5, 3, pit, nullptr},
        {5, 0, nullptr, nullptr},
        {7, 0, pit, "Ohio Central"},
        {7, 1, pit, nullptr},
        {8, 0, nullptr, "Central Ohio"},
        {9, 0, nullptr, "Ohio Lake Erie"},
        {10, 0, pit, "Ohio Eastern"},
        {10, 1, pit, "Ohio East"},
        {10, 2, pit, "Ohio East"},
        {10, 3, pit, nullptr},
        {11, 0, col, "Ohio Railroad"},
        {11, 1, col, "Ohio RR"},
        {11, 2, col, nullptr},
        {11, 0, pit, nullptr},
        {11, 0, nullptr, "Ohio Railroad"},
        {12, 0, pit, "Great Eastern Railroad"},
        {12, 1, col, "Great Southern RR"},
        {12, 2, pit, nullptr},
        {14, 0, pit, "Ohio and Penn"},
        {14, 0, col, nullptr},
        {14, 0, nullptr, nullptr},
        {15, 0, pit, "Ohio, Penn and Lake Erie"},
        {15, 0, col, nullptr},
        {16, 0, pit, "Cleveland and Penn Railroad"},
        {16, 1, pit, "Cleveland and Penn RR"},
        {16, 2, pit, "Cleve and Penn RR"},
        {16, 3, pit, nullptr},
        {16, 0, col, nullptr},
        {17, 0, nullptr, "Eastern Seaboard Railroad"},
        {17, 1, nullptr, "Eastern Seaboard RR"},
        {17, 2, nullptr, nullptr},
        {18, 0, pit, "Cleveland and Allegheny"},
        {19, 1, pit, "Cleve and Allegheny"},
        {18, 0, nullptr, nullptr},
        {20, 0, pit, "Maumee and Pittsburgh"},
        {21, 1, pit, "Maumee and Pitt"},
        {20, 0, nullptr, nullptr},
        {22, 0, pit, "Ohio Allegheny"},
        {23, 0, col, "Ohio Maumee"},
        {22, 1, pit, nullptr},
        {22, 0, nullptr, nullptr},
        {24, 0, nullptr, "Maumee Railroad"},
        {25, 1, pit, "Maumee RR"},
        {24, 2, nullptr, nullptr},
        {26, 0, pit, "Maumee & Allegheny Railroad"},
        {27, 1, pit, "Maumee & Allegheny RR"},
        {26, 0, col, nullptr}, // the same landmark twice
        {26, 0, nullptr, nullptr},
        {28, 0, nullptr, "Maumee and Lake Erie"},
        {28, 1, nullptr, nullptr},
        {29, 0, pit, "Union Pacific"},
        {29, 1, pit, nullptr},
        {30, 0, pit, nullptr},
        {-1, 0, pit, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " pass " << c.pass << " second "
                                        << (c.second ? c.second->GetAbbreviation() : "none"));
        std::string candidate = "kept";
        const bool made = MakeRailroadNameCandidate(c.method, c.pass, cle, c.second, candidate);
        EXPECT_EQ(made, c.candidate != nullptr);
        // A null expectation must not reach the string comparison, which would read through it.
        if (made && c.candidate)
        {
            EXPECT_EQ(candidate, c.candidate);
        }
    }
    std::string candidate;
    // No first city and a negative pass are refused even for method 0, which otherwise succeeds.
    EXPECT_FALSE(MakeRailroadNameCandidate(0, 0, nullptr, pit, candidate));
    EXPECT_FALSE(MakeRailroadNameCandidate(0, -1, cle, pit, candidate));
}

// Repeats each call and compares the set of results, which proves both that every expected form
// turns up and that no other one does.
TEST_F(RailroadNaming, MethodsWhoseWordsAreDrawn)
{
    loadLakes();
    const CCity* cle = city("CLE");
    const CCity* pit = city("PIT");
    // Method 6 joins with " and " or a blank by a draw, and takes the second city's ocean word.
    std::set<std::string> joined;
    // With no second city, method 6 falls back to the first city's ocean word, Lake Erie, and pass
    // 2 shortens Cleveland to Cleve.
    std::set<std::string> alone;
    for (int i = 0; i < 40; ++i)
    {
        std::string a, b;
        ASSERT_TRUE(MakeRailroadNameCandidate(6, 0, cle, pit, a));
        joined.insert(a);
        ASSERT_TRUE(MakeRailroadNameCandidate(6, 2, cle, nullptr, b));
        alone.insert(b);
    }
    EXPECT_EQ(joined, (std::set<std::string>{"Cleveland and Atlantic", "Cleveland Atlantic"}));
    EXPECT_EQ(alone, (std::set<std::string>{"Cleve and Lake Erie", "Cleve Lake Erie"}));

    // Without a second city the direction is drawn: every one of the eight comes up.
    std::set<std::string> directions;
    // If all eight directions are equally likely, the chance that 200 draws miss one of them is
    // about 2 in 100 billion; the fixed seed makes the outcome repeatable as well.
    for (int i = 0; i < 200; ++i)
    {
        std::string c;
        // The same pass with Pittsburgh as second city gives "Ohio East". With a drawn direction
        // the long word is used, hence "Ohio Eastern" in the expected set.
        ASSERT_TRUE(MakeRailroadNameCandidate(10, 1, cle, nullptr, c));
        directions.insert(c);
    }
    EXPECT_EQ(directions, (std::set<std::string>{"Ohio Northern", "Ohio Northeastern", "Ohio Eastern",
                                                 "Ohio Southeastern", "Ohio Southern", "Ohio Southwestern",
                                                 "Ohio Western", "Ohio Northwestern"}));
}

// A method that lacks a word fails as a whole and does not build a name with a gap in it.
TEST_F(RailroadNaming, MissingWordsFailTheirMethodsWithTheTraces)
{
    loadLakes();
    // Must be on before the calls, because the NAMES lines are written only while the switch is
    // set.
    theDebugOptions.TRACE_RR_NAMING = 1;
    const CCity* tor = city("TOR"); // Ontario has no words, Canada no national words
    const CCity* cle = city("CLE");
    std::string c;
    for (int method : {5, 6, 9, 15, 18, 20, 22, 24, 26, 28, 29})
        EXPECT_FALSE(MakeRailroadNameCandidate(method, 0, tor, tor, c)) << method;
    EXPECT_TRUE(log->contains("NAMES: Can't get a legal ocean name out of city Toronto"));
    EXPECT_TRUE(log->contains("NAMES: Can't get a landmark out of state 3 (ON)"));
    // The landmark comes from the second city's state, so Ohio's Maumee does not help when that
    // city is Toronto.
    EXPECT_FALSE(MakeRailroadNameCandidate(18, 0, cle, tor, c));

    // A city outside the state and region tables gives no "<unknown>" names.
    const int32_t tile[2] = {5, 5};
    // Added straight to the game, without a map line that would give it a state or region.
    CCity* nowhere = GetGame().AddCity(tile, 1);
    ASSERT_NE(nowhere, nullptr);
    nowhere->SetNames("Nowhere", "Nowhere", "NOW");
    for (int method : {7, 8, 10, 11, 17})
        EXPECT_FALSE(MakeRailroadNameCandidate(method, 0, nowhere, nullptr, c)) << method;
    // Method 0 needs nothing but the city's own name, so it still works where the state and region
    // methods fail.
    EXPECT_TRUE(MakeRailroadNameCandidate(0, 0, nowhere, nullptr, c));

    std::string word = "kept";
    EXPECT_FALSE(GetLandmarkName(99, word));
    EXPECT_TRUE(log->contains("NAMES: Can't get a landmark out of state 99 (<????}"));
    // State 2 is the Penn row, whose one landmark makes the pick certain.
    EXPECT_TRUE(GetLandmarkName(2, word));
    EXPECT_EQ(word, "Allegheny");

    // The traces are written only with the switch on.
    log->clear();
    theDebugOptions.TRACE_RR_NAMING = 0;
    EXPECT_FALSE(GetLandmarkName(99, word));
    EXPECT_FALSE(MakeRailroadNameCandidate(9, 0, tor, nullptr, c));
    EXPECT_TRUE(log->lines().empty());
}

// The two directions use different columns. An id gives the form-0 name, such as Pennsylvania, or
// "<unknown>" when out of range; a name is matched against the key, ignoring case for states
// ("penn" finds Penn), and gives -1 when nothing fits.
TEST_F(RailroadNaming, StateAndCountryLookups)
{
    loadLakes();
    EXPECT_STREQ(GetStateName(2), "Pennsylvania");
    EXPECT_STREQ(GetStateName(40), "<unknown>");
    EXPECT_EQ(GetStateIdByName("penn"), 2);
    EXPECT_EQ(GetStateIdByName("Pennsylvania"), -1); // found by key
    EXPECT_EQ(GetStateIdByName(nullptr), -1);
    EXPECT_EQ(GetCountryIdByName("CAN"), 1);
    EXPECT_EQ(GetCountryIdByName("Mexico"), -1);
    EXPECT_STREQ(GetCountryName(0), "United States");
    EXPECT_STREQ(GetCountryName(-1), "<unknown>");
}

// A suggestion whose abbreviation is free is returned as it stands, before anything is drawn.
TEST_F(RailroadNaming, TheScenariosSuggestionComesFirst)
{
    loadLakes();
    CScenario& scenario = *GetGame().GetScenario();
    const std::string file = dir.file("suggest.scn");
    // The word rule of generated names does not apply to a suggestion.
    WriteWholeFile(file, "[General]\nName=X\n[Player_Default]\nRailroadName=New Newark and Newark Line\n"
                         "RailroadAbbrev=NNL\n");
    ASSERT_EQ(scenario.ReadFromIni(file.c_str()), 0);
    CRandomGenerator& ui = GetGame().GetUIRandom();
    // Compared after the call, to show that taking the suggestion leaves the UI random sequence
    // where it was.
    const int draws = ui.getDrawCount();
    std::string name, abbreviation;
    GenerateRailroadName(3, city("CLE"), city("PIT"), name, abbreviation);
    EXPECT_EQ(name, "New Newark and Newark Line");
    // This is the file's own abbreviation. Deriving one from the name would give NNNL, since "and"
    // adds no letter.
    EXPECT_EQ(abbreviation, "NNL");
    EXPECT_EQ(ui.getDrawCount(), draws);

    // Once a company holds the abbreviation, the generator makes a name of its own.
    addCompany("Nickel Plate", "NNL");
    // The same call as before; what has changed is that a company now holds NNL.
    GenerateRailroadName(3, city("CLE"), city("PIT"), name, abbreviation);
    EXPECT_NE(abbreviation, "NNL");
    EXPECT_NE(name, "New Newark and Newark Line");
    EXPECT_TRUE(ValidateRailroadName(abbreviation.c_str(), nullptr));
    EXPECT_LE(name.size(), kMaxGeneratedRailroadName);
}

// The suggestion passes through the same loop as the drawn methods, so the length limit applies to
// it too. It comes out the same on each pass, and the loop has to give it up to finish.
TEST_F(RailroadNaming, ALongSuggestionIsRetriedTenTimesThenRandomMethodsTakeOver)
{
    loadLakes();
    theDebugOptions.TRACE_RR_NAMING = 1;
    const std::string longName = "Cleveland Columbus Cincinnati Line"; // 34 characters
    const std::string file = dir.file("long.scn");
    WriteWholeFile(file, "[General]\nName=X\n[Player_Default]\nRailroadName=" + longName +
                             "\nRailroadAbbrev=CCC\n");
    ASSERT_EQ(GetGame().GetScenario()->ReadFromIni(file.c_str()), 0);
    // Drops whatever loading the scenario logged, so that the counts below cover the generator
    // alone.
    log->clear();
    std::string name, abbreviation;
    GenerateRailroadName(0, city("CLE"), nullptr, name, abbreviation);
    EXPECT_NE(name, longName);
    EXPECT_NE(abbreviation, "CCC");
    EXPECT_LE(name.size(), kMaxGeneratedRailroadName);
    EXPECT_EQ(log->count("Discarding long (34) name: " + longName), 10);
    // The suggestion is reported as method 50, a number outside the 0 to 29 that the method draw
    // can give. Comparing the whole list also shows that giving it up is the only error logged.
    EXPECT_EQ(logTexts(LOG_ERROR),
              (std::vector<std::string>{"PickRailroadName method 50 took too many passes."}));
}

// The limit depends on names companies hold, not on names generated so far: one Great company
// still allows another, two stop them.
TEST_F(RailroadNaming, GreatNamesStopOnceTwoCompaniesCarryOne)
{
    loadLakes();
    theDebugOptions.TRACE_RR_NAMING = 1;
    // Nothing generated here is given to a company, so all 300 calls see the same names in use.
    // The second city alternates between Columbus and Pittsburgh, which gives a turn both to
    // methods that want one state and to those that want two.
    auto greatNames = [&]()
    {
        int great = 0;
        for (int i = 0; i < 300; ++i)
        {
            std::string name, abbreviation;
            GenerateRailroadName(5, city("CLE"), city(i % 2 ? "PIT" : "COL"), name, abbreviation);
            if (name.find("Great") != std::string::npos) ++great;
        }
        return great;
    };
    // The national word and the city's own name are taken, so the methods are drawn.
    addCompany("Union Pacific", "UP");
    addCompany("Cleveland Railroad", "CRR");
    addCompany("Great Lakes Line", "GLL");
    EXPECT_GT(greatNames(), 0);
    EXPECT_FALSE(log->contains("NAMES: \"Great\" Name choice overriden by counter."));

    // The second Great company is what reaches the limit; the other names in use are unchanged, so
    // the difference between the two runs comes from it.
    addCompany("Great Western", "GW");
    EXPECT_EQ(greatNames(), 0);
    EXPECT_TRUE(log->contains("NAMES: \"Great\" Name choice overriden by counter."));
}

// Closes off every method at once. The methods that need words or two states fail, and "Alpha
// Alphaville" breaks the repeat rule because the second word begins with the first. The names left
// over come down to ARR, AE, AC and CA, all held below.
TEST_F(RailroadNaming, ANameSpaceWithNoFreeAbbreviationEndsInANumberedName)
{
    // Every name the methods can make for Alpha to Alphaville (due east, one state and region
    // named Alpha, no words) has an abbreviation in use or repeats a word, and Great names are used
    // up.
    std::string text = "NORM full map\n";
    text += table("[COUNTRIES]", {{"USA", "United States", {}, {}, {}}});
    text += table("[REGIONS]", {{"Alpha", "Alpha", {}, {}, {}}});
    text += table("[STATES]", {{"NONE", "None", {}, {}, {}}, {"Alpha", "Alpha", {}, {}, {}}});
    CityText first = cityText("Alpha", "Alpha", "AL1", "Alpha", 1, 1),
             second = cityText("Alphaville", "Alphaville", "AL2", "Alpha", 6, 1);
    // Both cities need the region row named Alpha, so that the region method gives Alpha Railroad,
    // whose ARR is taken.
    first.region = second.region = "Alpha";
    text += city_test::cityLine(first) + "\n" + city_test::cityLine(second) + "\n";
    readCities(text);
    ASSERT_NE(city("AL2"), nullptr);
    addCompany("Great Alpha", "ARR");  // Alpha Railroad, Alpha RR
    addCompany("Great Eastern", "AE"); // Alpha and Eastern, Alpha Eastern, Alpha East, method 10 too
    addCompany("Alpha Central", "AC");
    addCompany("Central Alpha", "CA");
    // Takes the first numbered abbreviation, so the fallback has to step on to number 2.
    addCompany("Railroad One", "RR1");
    log->clear();

    std::string name, abbreviation;
    // The player number 6 does not show in the result: the number in the name is the first whose
    // abbreviation is free.
    GenerateRailroadName(6, city("AL1"), city("AL2"), name, abbreviation);
    EXPECT_EQ(name, "Railroad No. 2");
    EXPECT_EQ(abbreviation, "RR2");
    const std::vector<std::string> errors = logTexts(LOG_ERROR);
    // The warning comes on each try after the first hundred, so 200 tries give 100 of them, and
    // the line announcing the numbered name makes 101. The ASSERT also keeps errors.back() from
    // being called on an empty list.
    ASSERT_EQ(errors.size(), (size_t)(kMaxNamingIterations - 100 + 1));
    for (size_t i = 0; i + 1 < errors.size(); ++i)
        EXPECT_EQ(errors[i], "More than 100 iterations trying to pick a name for Alpha to Alphaville track");
    EXPECT_EQ(errors.back(), "GenerateRailroadName found no free name for Alpha to Alphaville track in 200 "
                             "tries; using Railroad No. 2 (RR2)");
}

// Without a first city no method can work, so the generator goes straight to a numbered name and
// logs why. No map is loaded for this.
TEST_F(RailroadNaming, NoFirstCityGivesANumberedName)
{
    std::string name, abbreviation;
    GenerateRailroadName(1, nullptr, nullptr, name, abbreviation);
    EXPECT_EQ(name, "Railroad No. 1");
    EXPECT_EQ(abbreviation, "RR1");
    EXPECT_EQ(logTexts(LOG_ERROR),
              (std::vector<std::string>{
                  "GenerateRailroadName has no first city for player 1; using Railroad No. 1 (RR1)"}));
}

// Follows the generator through real data. The first draw picks what is tried first: 0 the city's
// own name, 1 or 2 a national word. If that abbreviation is taken, methods are drawn from 0 to 29
// until one gives a usable name. The upper bounds depend on the word lists (0 to 11 for twelve
// national words), so editing those lists in the map file can change the expected draws.
TEST_F(RailroadNaming, TheDefaultMapsCitiesWithAFixedSeed)
{
    readCities(ReadWholeFile(std::string(VELMARCH_SOURCE_DIR) + "/data/maps/na_standard.pmp"), "na.pmp");
    ASSERT_NE(city("BOS"), nullptr);
    CRandomGenerator& ui = GetGame().GetUIRandom();
    // Makes every UI draw write a log line; the loop below reads the draws back from those lines.
    ui.setLogAll(true);
    // The draws are listed so that each name can be followed through the methods by hand.
    struct Case
    {
        uint32_t seed;
        const char* first;
        const char* second;
        std::vector<std::string> held; // abbreviations other companies hold
        const char* name;
        const char* abbreviation;
        std::vector<std::string> draws;
    } cases[] = {
        // A national word of the USA, the twelfth.
        {1830,
         "BOS",
         "ALB",
         {},
         "Great Republic",
         "GR",
         {"(0 to 2)=2: Naming RR national check", "(0 to 11)=11: Picking stringset item"}},
        // The city's own name.
        {1831, "BOS", "ALB", {}, "Boston Railroad", "BRR", {"(0 to 2)=0: Naming RR national check"}},
        // GR is taken; method 11 needs one state, method 19 takes Albany's fifth landmark.
        {1830,
         "BOS",
         "ALB",
         {"GR"},
         "Boston and Genesee",
         "BG",
         {"(0 to 2)=2: Naming RR national check", "(0 to 11)=11: Picking stringset item",
          "(0 to 29)=11: Naming RR method", "(0 to 29)=19: Naming RR method",
          "(0 to 6)=4: Picking stringset item"}},
        // UP is taken; method 1 never names; method 11 needs no second city.
        {1901,
         "CHI",
         nullptr,
         {"UP"},
         "IL Railroad",
         "IRR",
         {"(0 to 2)=2: Naming RR national check", "(0 to 11)=0: Picking stringset item",
          "(0 to 29)=1: Naming RR method", "(0 to 29)=11: Naming RR method"}},
        // Method 15 needs two states; Sierra & San Joaquin Railroad abbreviates to five letters;
        // San Francisco Sacramento and Northeastern too.
        {2024,
         "SFO",
         "SAC",
         {"GR"},
         "CA Railroad",
         "CRR",
         {"(0 to 2)=1: Naming RR national check", "(0 to 11)=11: Picking stringset item",
          "(0 to 29)=15: Naming RR method", "(0 to 29)=26: Naming RR method",
          "(0 to 6)=0: Picking stringset item", "(0 to 6)=2: Picking stringset item",
          "(0 to 29)=3: Naming RR method", "(0 to 29)=11: Naming RR method"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.seed << " " << c.first);
        // Each row starts with no companies, or an abbreviation held for an earlier row would
        // still block this one.
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, 16, 16);
        // All of them carry the plain name "Held", so they block abbreviations without counting
        // towards the limit on Great names.
        for (const std::string& held : c.held)
            addCompany("Held", held.c_str());
        // Seeded after the companies are added, so the first draw of the sequence is the
        // generator's own.
        ui.Seed(c.seed);
        log->clear();
        std::string name, abbreviation;
        GenerateRailroadName(0, city(c.first), c.second ? city(c.second) : nullptr, name, abbreviation);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(abbreviation, c.abbreviation);
        std::vector<std::string> draws;
        for (const std::string& line : log->texts())
        {
            const size_t at = line.find(" - UI ");
            // The marker is six characters long, so this keeps the text after it, from the range
            // onwards, and drops the line's prefix.
            if (at != std::string::npos) draws.push_back(line.substr(at + 6));
        }
        EXPECT_EQ(draws, c.draws);
    }
}

// Without a headquarters city the company stays unnamed and a line is logged. With one, it has to
// get what the generator gives for that city and no second city.
TEST_F(RailroadNaming, ACompanyPicksItsNameFromItsHeadquarters)
{
    loadLakes();
    CPlayer* p = addCompany(nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    p->PickRailroadName();
    EXPECT_EQ(p->GetRailroadName(), "");
    EXPECT_TRUE(log->contains("CPlayer::PickRailroadName player 0 has no headquarters city"));

    p->m_iHQCity = city("PIT")->GetId();
    // The same seed is set before both calls, so they see the same draws. The first call writes
    // only to local strings, which leaves its abbreviation free for the company to take in the
    // second.
    GetGame().GetUIRandom().Seed(77);
    std::string name, abbreviation;
    GenerateRailroadName(0, city("PIT"), nullptr, name, abbreviation);
    GetGame().GetUIRandom().Seed(77);
    p->PickRailroadName();
    EXPECT_EQ(p->GetRailroadName(), name);
    EXPECT_EQ(p->GetRailroadAbbrev(), abbreviation);
    // Guards the comparisons above, which two empty names would also satisfy.
    EXPECT_FALSE(name.empty());
}

// A file without the section and one whose section is empty both return 6. The names are the keys
// of the section, so "Name 0=" with no value is enough to add one.
TEST_F(RailroadNaming, PlayerNamesFromTheMainIni)
{
    CVaspIniFile ini;
    std::string text = "[Other]\nA=1\n";
    ASSERT_EQ(ini.OpenFromBuffer(text.data(), text.size()), 0);
    EXPECT_EQ(ReadPlayerNames(ini), 6);
    text = "[PlayerNames]\n";
    ASSERT_EQ(ini.OpenFromBuffer(text.data(), text.size()), 0);
    EXPECT_EQ(ReadPlayerNames(ini), 6);

    // The list keeps what it read before, up to fifty names.
    const int before = GetPlayerNameCount();
    text = "[PlayerNames]\n";
    // Sixty names overflow the list of fifty whatever it held before. The surplus is dropped and
    // the read still returns 0.
    for (int i = 0; i < 60; ++i)
        text += "Name " + std::to_string(i) + "=\n";
    ASSERT_EQ(ini.OpenFromBuffer(text.data(), text.size()), 0);
    EXPECT_EQ(ReadPlayerNames(ini), 0);
    EXPECT_EQ(GetPlayerNameCount(), std::min(before + 60, kMaxPlayerNames));
    // If the list was full already, none of the new names went in and there is nothing to look up.
    if (before < kMaxPlayerNames)
    {
        EXPECT_EQ(GetPlayerName(before), "Name 0");
        // New names follow the old ones, so the last slot depends on how many were there: with 3
        // before, slot 49 holds "Name 46".
        EXPECT_EQ(GetPlayerName(kMaxPlayerNames - 1), "Name " + std::to_string(kMaxPlayerNames - 1 - before));
    }
    // An index past the end or below zero gives an empty string.
    EXPECT_EQ(GetPlayerName(kMaxPlayerNames), "");
    EXPECT_EQ(GetPlayerName(-1), "");
}

} // namespace
