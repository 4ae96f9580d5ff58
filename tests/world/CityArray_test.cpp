// The city array: the city text file read into cities, tables, borders, anchors and pairs (LF and
// CRLF), each way the reader refuses a file with the line it logs, the neighbour lists with their
// distance, illegal and mandatory rules, the connectivity and duplicate checks, and the old city
// block of early map archives.
#include "tests/world/CityFixture.h"
#include "tests/world/TileGridSeeds.h"

#include "platform/File.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <functional>

using namespace city_test;
using tilegrid_test::Bytes;

namespace
{

// Puts a carriage return before each line feed, so one text can serve both line-end cases. The
// input must hold bare line feeds: a CR LF already in it would come out as CR CR LF.
std::string withCrlf(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class CityArray : public CityGame
{
protected:
    // Adds a one-tile city directly to the game, bypassing the text reader. Without a key it is
    // named after its id, as in C3 and C3_city, so the names do not clash in the duplicate check.
    // The tests that use it count on ids following the order of adding, from 0.
    CCity* addCity(int x, int y, const std::string& key = "")
    {
        const int32_t tiles[2] = {x, y};
        CCity* c = GetGame().AddCity(tiles, 1);
        const std::string k = key.empty() ? "C" + std::to_string(c->GetId()) : key;
        c->SetNames(k + "_city", k, k);
        return c;
    }
    // The four cities of the small file, all joined: AAA-BBB 30 miles, AAA-CCC 50, BBB-CCC 40,
    // CCC-DDD 44; the other pairs are too far apart.
    static std::vector<CityText> fourCities()
    {
        CityText a = simpleCity("AAA", 1, 1);
        a.name = "Alpha";
        a.shortName = "Alp";
        // 0x13 has a bit above the low four, and the reader is expected to keep the 3 alone.
        a.smallNumber = 0x13;
        // Two tiles as x, y pairs: (1,1) and (2,1). Distances are measured from the first: CCC at
        // (4,5) is 3 and 4 squares away, which makes 50 miles. From the second tile it would be
        // 44, level with DDD, and the neighbour order expected for CCC would change.
        a.tiles = {1, 1, 2, 1};
        // The -1 marks a gap. The filled table is expected to give 15 at index 1, halfway between
        // 5 and 25, and to carry the 25 on to index 20.
        a.decades = {5, -1, 25};
        a.letters = "CG-OM---";
        CityText b = simpleCity("BBB", 4, 1);
        b.state = "PA";
        b.region = "West";
        b.country = "CAN";
        b.letters = "------P-";
        b.tail = "1,-1";
        CityText c = simpleCity("CCC", 4, 5);
        c.state = "ON";
        CityText d = simpleCity("DDD", 8, 7);
        // Neither this region nor the country below is in the file's tables. That does not refuse
        // the line: the region reads back as 0xFFFF and the country as -1, two different marks for
        // none.
        d.region = "Nowhere";
        d.country = "Atlantis";
        return {a, b, c, d};
    }
    // Expects both messages of a refused line: the line itself and the reader's closing error. The
    // comparison stops at 200 characters, so the 5000-character line does not depend on the log
    // keeping it whole. For an empty line just the prefix is compared.
    void expectReadRefused(const std::string& line)
    {
        EXPECT_TRUE(log->contains("Error reading line: " + line.substr(0, 200))) << line;
        EXPECT_TRUE(log->contains("OOPS:  City Text File threw an int 0 exception, probably illegal input"));
    }
};

TEST_F(CityArray, ReadsCitiesTablesAndNeighboursWithEitherLineEnd)
{
    // The second pass reads into a game that already holds the four cities of the first, so the
    // count of 4 also shows that reading replaces the cities instead of adding to them.
    for (const bool crlf : {false, true})
    {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        log->clear();
        const std::string text = cityFile(fourCities());
        readCities(crlf ? withCrlf(text) : text);
        ASSERT_EQ(cities().GetCount(), 4);
        CTileGrid& grid = GetGame().GetTileGrid();
        EXPECT_EQ(grid.GetCountryCount(), 2);
        EXPECT_EQ(grid.FindRegion("west"), 1);
        EXPECT_EQ(grid.FindState("ON"), 3);
        EXPECT_STREQ(grid.GetStateName(2, 0), "PA form 0");

        const CCity* a = city("aaa");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetId(), 0);
        EXPECT_EQ(a->GetName(), "Alpha");
        EXPECT_EQ(a->GetShortName(), "Alp");
        EXPECT_EQ(a->GetTileX(1), 2);
        EXPECT_EQ(a->GetTileY(1), 1);
        EXPECT_FALSE(a->IsTileUsed(2));
        EXPECT_EQ(GetGame().GetCityIdAt(2, 1), 0);
        EXPECT_EQ(GetGame().GetCityIdAt(3, 1), kNoCity);
        EXPECT_EQ(a->GetDecadeTable()[0], 5);
        EXPECT_EQ(a->GetDecadeTable()[1], -1);
        EXPECT_EQ(a->GetYearTable()[1], 15);
        EXPECT_EQ(a->GetYearTable()[20], 25);
        EXPECT_EQ(a->GetState(), 1);
        EXPECT_EQ(a->GetRegion(), 0);
        EXPECT_EQ(a->GetCountry(), 0);
        EXPECT_EQ(a->GetFlags(),
                  0x3u | CITY_FLAG_CATTLE | CITY_FLAG_GRAIN | CITY_FLAG_OIL | CITY_FLAG_MINING);
        EXPECT_EQ(a->GetPortCount(), 0);
        EXPECT_EQ(a->GetPortIconOffsetX(), -1);
        EXPECT_EQ(a->GetAccessLevel(), 3);

        const CCity* b = city("BBB");
        EXPECT_EQ(b->GetState(), 2);
        EXPECT_EQ(b->GetRegion(), 1);
        EXPECT_EQ(b->GetCountry(), 1);
        // A port is recorded twice in the flags: as its letter bit and as a count of 1 in the bits
        // from the shift up. A test that builds port flags by hand needs both.
        EXPECT_EQ(b->GetFlags(), CITY_FLAG_PORT | (1u << CITY_FLAG_PORT_COUNT_SHIFT));
        EXPECT_TRUE(b->IsPort());
        EXPECT_EQ(b->GetPortIconOffsetX(), 1);
        EXPECT_EQ(b->GetPortIconOffsetY(), -1);

        const CCity* d = city("DDD");
        EXPECT_EQ(d->GetRegion(), 0xFFFF);
        EXPECT_EQ(d->GetCountry(), -1);

        EXPECT_EQ(neighbours(a), (std::vector<int>{1, 2}));
        EXPECT_EQ(neighbours(b), (std::vector<int>{0, 2}));
        // Nearest first: BBB at 40 miles, DDD at 44, AAA at 50. The order within a list is part of
        // the result, so comparing the lists as sets would miss a sorting error.
        EXPECT_EQ(neighbours(city("CCC")), (std::vector<int>{1, 3, 0}));
        EXPECT_EQ(neighbours(d), (std::vector<int>{2}));
        EXPECT_TRUE(log->contains("CCityArray::ReadFromTextFile("));
        EXPECT_TRUE(log->contains("CalcCities all connected"));
        EXPECT_TRUE(errorLines().empty());
        EXPECT_EQ(cities().CheckDuplicates(), 0);
    }
}

// Fields are separated by blanks, so without the quotes New York would count as two fields and
// shift those after it. The quotes are stripped from the stored names.
TEST_F(CityArray, QuotedNamesMayHoldBlanks)
{
    CityText c = simpleCity("NYC", 3, 3);
    c.name = "\"New York\"";
    c.shortName = "\"N. York\"";
    readCities(cityFile({c}));
    ASSERT_NE(city("NYC"), nullptr);
    EXPECT_EQ(city("NYC")->GetName(), "New York");
    EXPECT_EQ(city("NYC")->GetShortName(), "N. York");
}

TEST_F(CityArray, LettersSetFlagsOnlyInTheirPlaces)
{
    // A letter counts in its own column and in upper case: all eight give 0xFF00, the same in
    // lower case give nothing, and C and G moved one column to the right give nothing either. A
    // field shorter than eight, such as a lone C, is accepted and leaves the remaining flags
    // clear.
    struct Case
    {
        const char* letters;
        const char* tail;
        uint32_t letterBits;
        int ports;
        int dx, dy;
    } cases[] = {
        {"CGTOMFPB", "2,3", 0xFF00, 1, 2, 3},
        {"cgtomfpb", "2,3", 0, 0, -1, -1},
        {"-C-G----", "", 0, 0, -1, -1},
        {"------P-", "", CITY_FLAG_PORT, 1, -1, -1},
        {"------P-", "7", CITY_FLAG_PORT, 1, -1, -1},
        {"C", "", CITY_FLAG_CATTLE, 0, -1, -1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.letters + std::string(" ") + k.tail);
        log->clear();
        CityText c = simpleCity("AAA", 3, 3);
        c.smallNumber = 0xFF;
        c.letters = k.letters;
        c.tail = k.tail;
        readCities(cityFile({c}));
        const CCity* a = city("AAA");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetFlags() & 0xFF00, k.letterBits);
        // The small number is 0xFF in these lines, and 0xF must be left of it; unmasked, its upper
        // bits would spill into other flags.
        EXPECT_EQ(a->GetFlags() & CITY_FLAG_SMALL_NUMBER_MASK, 0xFu);
        EXPECT_EQ(a->GetPortCount(), k.ports);
        EXPECT_EQ(a->GetPortIconOffsetX(), k.dx);
        EXPECT_EQ(a->GetPortIconOffsetY(), k.dy);
        // The message is due just for a port whose tail gives no x,y pair, as with an empty tail
        // or a lone 7. A city that is no port keeps -1,-1 without a message, even when its tail
        // holds 2,3.
        const bool offsetMissing = k.ports == 1 && k.dx == -1;
        EXPECT_EQ(log->contains("Could not get port icon offset, assuming (-1,-1)"), offsetMissing);
    }
}

TEST_F(CityArray, ABadLineStopsTheReadingWithItsMessage)
{
    const std::string good = cityLine(simpleCity("CCC", 6, 6));
    // One character more than the longest name accepted, which is 91. The key of 20, the country
    // of 28 and the letters of 16 below are likewise one past the lengths read at the end of this
    // test, so both sides of these limits are covered.
    const std::string longName(92, 'n');
    // Makes one change to an otherwise good city, so a refusal can come from that change alone.
    auto line = [](std::function<void(CityText&)> change)
    {
        CityText c = simpleCity("BAD", 8, 8);
        change(c);
        return cityLine(c);
    };
    const std::string cases[] = {
        good.substr(0, good.rfind(' ')), // 38 fields
        [&]
        {
            // The replace finds the state's neighbouring number by the text around it, so it
            // depends on simpleCity writing 0 before the region East.
            std::string s = cityLine(simpleCity("BAD", 8, 8));
            return s.replace(s.find(" 0 East"), 7, " zero East"); // a word where a number goes
        }(),
        line([&](CityText& c) { c.name = longName; }),
        line([](CityText& c) { c.key = std::string(20, 'K'); }),
        line([](CityText& c) { c.state = std::string(20, 'S'); }),
        line([](CityText& c) { c.country = std::string(28, 'U'); }),
        line([](CityText& c) { c.letters = std::string(16, 'L'); }),
        line([](CityText& c) { c.name = "\"\""; }),
        line([](CityText& c) { c.name = "\"Open"; }),
        "BAD BAD BAD OH 0 East USA x 1 2 3 4 5 6 7 8 y 1 2 3",
        std::string(5000, 'z'),
        "",
    };
    for (const std::string& bad : cases)
    {
        SCOPED_TRACE(bad.substr(0, 80));
        log->clear();
        // The bad line stands between good ones: the two cities before it must stay, and CCC after
        // it must not be reached.
        readCities(cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 2, 1)}) + bad + "\n" + good + "\n");
        EXPECT_EQ(cities().GetCount(), 2);
        EXPECT_EQ(city("CCC"), nullptr);
        expectReadRefused(bad);
        // The read stopped: neither neighbours nor the check.
        EXPECT_TRUE(neighbours(city("AAA")).empty());
        EXPECT_FALSE(log->contains("Verifying City Array"));
    }

    // The longest words the reader keeps.
    log->clear();
    CityText longest = simpleCity(std::string(19, 'K'), 3, 3);
    longest.name = std::string(91, 'n');
    // The state keeps a known name here, so its longest length is not tried, though a state of 20
    // characters is refused above.
    longest.state = "OH";
    longest.country = std::string(27, 'U');
    longest.letters = std::string(15, 'C');
    readCities(cityFile({longest}));
    ASSERT_EQ(cities().GetCount(), 1);
    EXPECT_EQ(cities().GetCity(0)->GetName(), longest.name);
    EXPECT_EQ(cities().GetCity(0)->GetCountry(), -1);
    // The streamed text is evaluated just when the expectation fails, so errorLines()[0] is not
    // read while the list is empty.
    EXPECT_TRUE(errorLines().empty()) << errorLines()[0];
}

TEST_F(CityArray, TheFirstLineMustBeginWithNorm)
{
    readCities(cityFile({simpleCity("AAA", 1, 1)}));
    ASSERT_EQ(cities().GetCount(), 1);

    // The first line is checked, with case, before the old cities are deleted, which is why AAA
    // survives this read.
    readCities("norm test map\n" + cityLine(simpleCity("BBB", 2, 2)) + "\n");
    EXPECT_NE(city("AAA"), nullptr); // nothing deleted
    EXPECT_EQ(city("BBB"), nullptr);
    EXPECT_TRUE(log->contains("City Text File bad first line: norm test map"));
    EXPECT_TRUE(log->contains("OOPS:  City Text File threw an int 0 exception, probably illegal input"));

    // NORMAL passes because only the beginning of the line is compared. The city line follows at
    // once, so the tables before the cities may be left out.
    readCities("NORMAL and more\n" + cityLine(simpleCity("BBB", 2, 2)) + "\n");
    EXPECT_EQ(city("AAA"), nullptr);
    EXPECT_NE(city("BBB"), nullptr);

    // An empty file has no line to refuse: the cities go and none come.
    readCities("");
    EXPECT_EQ(cities().GetCount(), 0);
}

TEST_F(CityArray, AFileThatCannotBeReadChangesNothing)
{
    readCities(cityFile({simpleCity("AAA", 1, 1)}));
    // Cleared so that the count of 3 below covers exactly the three failed reads: a missing file,
    // a folder and a null path. Each returns 0 and leaves AAA in place.
    log->clear();
    EXPECT_EQ(cities().ReadFromTextFile(dir.file("missing.pmp").c_str()), 0);
    EXPECT_EQ(cities().ReadFromTextFile(dir.path().c_str()), 0); // a folder opens but does not read
    EXPECT_EQ(cities().ReadFromTextFile(nullptr), 0);
    EXPECT_EQ(log->count("OOPS:  City Text File threw an exception, probably from file I/O"), 3);
    EXPECT_NE(city("AAA"), nullptr);
}

TEST_F(CityArray, SectionHeadersAndTheirOrder)
{
    // A lower-case table header is taken.
    std::string text = fileHead();
    text.replace(text.find("[COUNTRIES]"), 11, "[countries]");
    readCities(text + cityLine(simpleCity("AAA", 1, 1)) + "\n");
    EXPECT_EQ(GetGame().GetTileGrid().GetCountryCount(), 2);
    EXPECT_NE(city("AAA"), nullptr);

    // A lower-case border header is not: nothing after it is read.
    const std::string pairs = "[ILLEGAL_PAIRS]\nAAA BBB\n";
    // Both the border mark and the pairs after it must be missing, which shows that an unknown
    // header ends the reading and is not skipped over to the next known one.
    readCities(cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 2, 1)},
                        "[borders]\n5,5 I 3\n[END_BORDERS]\n" + pairs));
    EXPECT_EQ(GetGame().GetTileGrid().GetTileAt(5, 5)->GetBorderMark(), kNoBorder);
    EXPECT_TRUE(city("AAA")->GetIllegalPartners().empty());

    // Sections out of order end the reading.
    readCities(cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 2, 1)},
                        pairs + "[ANIM]\nAAA 1,2 3,4 5,6 7,8\n"));
    // The pairs come before the anchors here. They are read, but the anchor section is then out of
    // its turn, so the border list stays empty.
    EXPECT_EQ(city("AAA")->GetIllegalPartners(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(GetGame().GetTileGrid().GetBorders().getUsedSize(), 0);
}

TEST_F(CityArray, BordersAnchorsAndPairs)
{
    CTileGrid& grid = GetGame().GetTileGrid();
    const uint8_t oldName[kBorderNameSize] = {'o', 'l', 'd'};
    // A border from before the read, under an id that no city here has, so that its absence
    // afterwards proves the list was replaced and not added to.
    grid.GetBorders().add(new CBorder(9, oldName));
    // The headers are longer than the [ANIM] and [ILLEGAL_PAIRS] used in other tests, so a header
    // is matched by its beginning. The key bbb in lower case must still find BBB.
    const std::string after = "[BORDERS]\n5,5 I 3\n6,5 R 2\n[END_BORDERS]\n"
                              "[ANIM_ANCHORS]\nbbb 1,2 -3,4 5,-6 32767,-32768\nAAA 0,0 0,0 0,0 1,1\n"
                              "[ILLEGAL_PAIRS_SECTION]\nAAA BBB\nAAA BBB\nCCC AAA\n"
                              "[MANDATORY_PAIRS]\nAAA DDD\nAAA BBB\nCCC DDD\nCCC DDD\n"
                              "[NOT_READ]\n";
    std::vector<CityText> list = {simpleCity("AAA", 1, 1), simpleCity("BBB", 2, 1), simpleCity("CCC", 3, 1),
                                  simpleCity("DDD", 11, 9)};
    readCities(cityFile(list, after));
    ASSERT_EQ(cities().GetCount(), 4);
    EXPECT_EQ(grid.GetTileAt(5, 5)->GetBorderMark(), 0x83);
    EXPECT_EQ(grid.GetTileAt(6, 5)->GetBorderMark(), 2);

    // The anchors replace the border list: one record per line, the city's id and the points.
    ASSERT_EQ(grid.GetBorders().getUsedSize(), 2);
    EXPECT_EQ(grid.FindBorder(9), nullptr);
    const CBorder* anchor = grid.FindBorder(1);
    ASSERT_NE(anchor, nullptr);
    // City id 1 is the record's own id; the sixteen bytes are the eight coordinates in file order,
    // 16 bits each with the low byte first. So -3 is FD FF, and 32767 and -32768 show that the
    // full signed range is kept.
    const uint8_t expected[kBorderNameSize] = {1, 0, 2,    0,    0xFD, 0xFF, 4, 0,
                                               5, 0, 0xFA, 0xFF, 0xFF, 0x7F, 0, 0x80};
    EXPECT_EQ(std::memcmp(anchor->m_name, expected, sizeof expected), 0);

    const CCity* a = city("AAA");
    // The line AAA BBB occurs twice but is stored once, unlike a repeated mandatory pair. A pair
    // is stored with the first city named, so BBB has no entry of its own, yet it blocks the join
    // from both sides.
    EXPECT_EQ(a->GetIllegalPartners(), (std::vector<uint16_t>{1}));
    EXPECT_EQ(city("BBB")->GetIllegalPartners(), (std::vector<uint16_t>{}));
    EXPECT_EQ(city("CCC")->GetIllegalPartners(), (std::vector<uint16_t>{0}));
    // The mandatory pair that is also illegal is left out; a repeated line repeats.
    EXPECT_EQ(a->GetMandatoryPartners(), (std::vector<uint16_t>{3}));
    EXPECT_EQ(city("CCC")->GetMandatoryPartners(), (std::vector<uint16_t>{3, 3}));

    // AAA and BBB may not join, though near; DDD is far but must join AAA and CCC.
    EXPECT_EQ(neighbours(a), (std::vector<int>{3}));
    EXPECT_EQ(neighbours(city("BBB")), (std::vector<int>{2}));
    EXPECT_EQ(neighbours(city("CCC")), (std::vector<int>{1, 3}));
    // Mandatory neighbours are sorted by distance too: CCC lies about 113 miles from DDD and AAA
    // about 128.
    EXPECT_EQ(neighbours(city("DDD")), (std::vector<int>{2, 0}));
}

TEST_F(CityArray, BadLinesOfTheLaterSections)
{
    const std::vector<CityText> list = {simpleCity("AAA", 1, 1), simpleCity("BBB", 2, 1)};
    // Two kinds of failure with different messages: a line that cannot be parsed, such as three
    // points, a semicolon for a comma, a blank line, a single key or a key too long, is quoted in
    // the log, while a well-formed line naming an unknown city ends in the unknown exception.
    struct Case
    {
        std::string after;
        std::string message;
    } cases[] = {
        {"[ANIM]\nAAA 1,2 3,4 5,6\n", "Error reading line: AAA 1,2 3,4 5,6"},
        {"[ANIM]\nAAA 1,2 3,4 5,6 7;8\n", "Error reading line: AAA 1,2 3,4 5,6 7;8"},
        {"[ANIM]\n" + std::string(28, 'A') + " 1,2 3,4 5,6 7,8\n", "Error reading line: AAAA"},
        {"[ANIM]\n\n", "Error reading line: "},
        {"[ILLEGAL_PAIRS]\nAAA\n", "Error reading line: AAA"},
        {"[MANDATORY_PAIRS]\nAAA " + std::string(20, 'B') + "\n", "Error reading line: AAA BBBB"},
        {"[ANIM]\nZZZ 1,2 3,4 5,6 7,8\n",
         "OOPS:  City Text File threw an unknown exception, probably illegal input"},
        {"[ILLEGAL_PAIRS]\nAAA ZZZ\n",
         "OOPS:  City Text File threw an unknown exception, probably illegal input"},
        {"[MANDATORY_PAIRS]\nZZZ AAA\n",
         "OOPS:  City Text File threw an unknown exception, probably illegal input"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.after);
        log->clear();
        readCities(cityFile(list, c.after));
        EXPECT_TRUE(log->contains(c.message));
        EXPECT_EQ(cities().GetCount(), 2);
        // AAA and BBB are 10 miles apart and would be joined by a complete read, so the empty list
        // shows that a failure in a late section also skips the building of neighbours.
        EXPECT_TRUE(neighbours(city("AAA")).empty());
    }
}

TEST_F(CityArray, NeighboursWithinTheLayingDistance)
{
    // 50 miles is five squares: (3, 4) away is exactly that, (4, 4) is 56 miles.
    CCity* a = addCity(0, 0);
    CCity* b = addCity(3, 4);
    CCity* c = addCity(-4, -4);
    CCity* d = addCity(-5, 0);
    cities().BuildNeighbours();
    // Both neighbours are exactly 50 miles away, so the lower id comes first.
    EXPECT_EQ(neighbours(a), (std::vector<int>{1, 3}));
    EXPECT_EQ(neighbours(b), (std::vector<int>{0}));
    EXPECT_EQ(neighbours(c), (std::vector<int>{3}));
    // City 2 is 1 and 4 squares away, 41 miles, and so comes before city 0 at 50.
    EXPECT_EQ(neighbours(d), (std::vector<int>{2, 0}));
}

TEST_F(CityArray, TheTenLowestIdsWinAmongEqualDistances)
{
    // Each point is exactly five squares from the centre, so distance cannot decide between them
    // and the id must.
    const int points[12][2] = {{5, 0},  {0, 5},  {-5, 0}, {0, -5}, {3, 4},   {4, 3},
                               {-3, 4}, {-4, 3}, {3, -4}, {4, -3}, {-3, -4}, {-4, -3}};
    addCity(20, 20);
    // Eleven cities compete for the ten slots of city 0, one more than fit.
    for (int i = 0; i < 11; ++i)
        addCity(20 + points[i][0], 20 + points[i][1]);
    cities().BuildNeighbours();
    EXPECT_EQ(neighbours(cities().GetCity(0)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE(cities().GetCity(i)->HasNeighbour(0)) << i;
    // City 11 has slots to spare, with just cities 3, 4 and 0 in its reach, but since city 0 had
    // no room for it the link is dropped on this side as well. Links must stay mutual.
    EXPECT_FALSE(cities().GetCity(11)->HasNeighbour(0));
}

TEST_F(CityArray, MandatoryPartnersTakeTheLastSlots)
{
    // A full list: ten cities within reach, sorted 1, 6, 2, 7, ... 5, 10 by distance.
    CCity* a = addCity(0, 0);
    // Ids 1 to 5 run along x and 6 to 10 along y, so k and k + 5 are equally far away and the
    // lists alternate between them.
    for (int k = 1; k <= 5; ++k)
        addCity(k, 0);
    for (int k = 1; k <= 5; ++k)
        addCity(0, k);
    CCity* far = addCity(60, 60);
    // Only this side names the partner, yet the far city, id 11, must get city 0 in its own list
    // too.
    a->AddMandatoryPartner(far->GetId());
    a->AddMandatoryPartner(a->GetId()); // a city is not its own neighbour
    cities().BuildNeighbours();
    EXPECT_EQ(neighbours(a), (std::vector<int>{1, 6, 2, 7, 3, 8, 4, 9, 5, 11}));
    EXPECT_EQ(neighbours(far), (std::vector<int>{0}));
    // The tenth nearest lost its place, and with it the way back.
    EXPECT_FALSE(cities().GetCity(10)->HasNeighbour(0));
}

TEST_F(CityArray, MoreMandatoryPartnersThanSlotsStayInTheList)
{
    CCity* a = addCity(0, 0);
    // All of these are far out of reach, so the list is filled by mandatory partners alone: ten of
    // the fourteen get a slot and the other four are logged.
    for (int k = 0; k < 14; ++k)
        a->AddMandatoryPartner(addCity(100 + 3 * k, 100)->GetId());
    cities().BuildNeighbours();
    EXPECT_EQ(neighbours(a), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(a->m_iMandatoryFillCount, kCityNeighbourCount);
    EXPECT_EQ(log->count("has no slot left for mandatory neighbour"), 4);
    // A partner that found no slot must not keep a link back to city 0, or the join would be
    // one-sided.
    for (int k = 11; k <= 14; ++k)
        EXPECT_FALSE(cities().GetCity(k)->HasNeighbour(0)) << k;
}

TEST_F(CityArray, ConnectivityReportsTheFirstCityNotReached)
{
    // With no cities at all the check fails and names city 0, so an empty array does not count as
    // connected.
    EXPECT_FALSE(cities().CalcCities());
    EXPECT_TRUE(log->contains("CalcCities NOT all connected, First error is 0"));

    // Two pairs far apart, 0 with 1 and 2 with 3. The walk from city 0 reaches city 1, so 2 is the
    // first one missed.
    addCity(0, 0);
    addCity(1, 0);
    addCity(50, 50);
    addCity(51, 50);
    cities().BuildNeighbours();
    log->clear();
    EXPECT_FALSE(cities().CalcCities());
    EXPECT_TRUE(log->contains("CalcCities NOT all connected, First error is 2"));
    // The names, places and ids all differ, which leaves the split into two groups as the one
    // fault to count.
    EXPECT_EQ(cities().CheckDuplicates(), 1);

    // Slot 9, the last, is free because these cities have one neighbour each. The link is set from
    // both sides by hand and joins the two pairs.
    cities().GetCity(1)->SetNeighbour(9, 2);
    cities().GetCity(2)->SetNeighbour(9, 1);
    log->clear();
    EXPECT_TRUE(cities().CalcCities());
    EXPECT_TRUE(log->contains("CalcCities all connected"));

    // No city has the id 999. The check must fail on it without looking it up, and it reports city
    // 0, not city 3 which holds the bad slot.
    cities().GetCity(3)->SetNeighbour(5, 999);
    log->clear();
    EXPECT_FALSE(cities().CalcCities());
    EXPECT_TRUE(log->contains("CalcCities NOT all connected, First error is 0"));
}

TEST_F(CityArray, DuplicatesAreEachCounted)
{
    CCity* a = addCity(1, 1);
    a->SetNames("Alpha", "Alp", "AAA");
    // The name differs from the first city's in case alone, as does the key aaa further down, and
    // both must be found. The short names differ and raise nothing.
    addCity(2, 2)->SetNames("alpha", "al", "BBB");
    CCity* c = addCity(1, 1);
    c->SetNames("Gamma", "Gam", "aaa");
    // Only the id is wrong: the city stays at position 2, and the pair messages call it city 2,
    // not 7.
    c->SetId(7);
    cities().BuildNeighbours();
    log->clear();
    EXPECT_EQ(cities().CheckDuplicates(), 4);
    const std::vector<std::string> expected = {
        "City 0 (Alpha) at (1,1) has same name as city 1 (alpha) at (2,2)\n",
        "City 0 (Alpha) at (1,1) has same abbrev (AAA) as city 2 (Gamma) at (1,1)\n",
        "Cities 0 (Alpha) and 2 (Gamma) are at same location (1,1)\n",
        "City ID 7 of Gamma does not match position in array (2)\n",
    };
    EXPECT_EQ(errorLines(), expected);
    EXPECT_TRUE(log->contains("Verifying City Array of 3 cities"));
}

int loadOldBlock(const std::vector<uint8_t>& bytes)
{
    platform::MemFile file(bytes);
    CVersionedArchive archive(&file, platform::Archive::load);
    archive.SetVersion(0, 0, 5, 23);
    return GetGame().GetCityArray().LoadFromArchive(archive);
}

TEST_F(CityArray, TheOldCityBlock)
{
    // A grid of the old form first, so the region counters exist.
    const std::vector<uint8_t> legacy = tilegrid_test::tileGridSeeds()[1].text.bytes();
    ASSERT_EQ(tilegrid_test::readGridBlock(GetGame().GetTileGrid(),
                                           std::vector<uint8_t>(legacy.begin() + 4, legacy.end()),
                                           CVersionedArchive::MakeVersion(0, 0, 5, 37)),
              0);
    OldCity a;
    a.id = 0;
    a.region = 1;
    a.state = 0;
    // The flags are expected as 0x4113, the letters as the high byte and this as the low one. The
    // text reader would have kept just the 3 of 0x13.
    a.low = 0x13;
    a.letters = 0x41;
    a.x[0] = 1, a.y[0] = 1, a.x[1] = 2, a.y[1] = 1;
    a.population = 120;
    a.decades = {50, -1, 70};
    // Names city 1, whose record comes later in the block, so the join can only be made once both
    // cities are read.
    a.mandatory = {1};
    a.name = "Alpha";
    a.shortName = "Alp";
    a.key = "AAA";
    OldCity b;
    b.id = 1;
    b.x[0] = 90, b.y[0] = 90;
    // No city has the id 5, yet the loader is expected to keep it in the list.
    b.illegal = {0, 5};
    b.name = "Beta";
    b.shortName = "Bet";
    b.key = "BBB";
    Bytes block;
    block.u32(2);
    a.write(block);
    b.write(block);

    ASSERT_EQ(loadOldBlock(block.b), 0);
    ASSERT_EQ(cities().GetCount(), 2);
    const CCity* ca = cities().GetCity(0);
    EXPECT_EQ(ca->GetName(), "Alpha");
    EXPECT_EQ(ca->GetShortName(), "Alp");
    EXPECT_EQ(ca->GetAbbreviation(), "AAA");
    EXPECT_EQ(ca->GetRegion(), 1);
    EXPECT_EQ(ca->GetState(), 0);
    EXPECT_EQ(ca->GetFlags(), 0x4113u);
    EXPECT_EQ(ca->GetPortCount(), 1);
    EXPECT_EQ(ca->GetTileX(1), 2);
    EXPECT_FALSE(ca->IsTileUsed(2));
    EXPECT_EQ(ca->GetPopulation(), 120);
    EXPECT_EQ(ca->GetSizeClass(), 2);
    EXPECT_EQ(ca->GetYearTable()[1], 60);
    EXPECT_EQ(cities().GetCity(1)->GetIllegalPartners(), (std::vector<uint16_t>{0, 5}));
    EXPECT_EQ(GetGame().GetTileGrid().GetRegionCityCount(1), 1);
    EXPECT_EQ(GetGame().GetTileGrid().GetRegionCityCount(0), 1);
    // The mandatory pair joins them in spite of the distance; B's illegal list is its own and
    // was applied before the pair forced the join.
    EXPECT_EQ(neighbours(ca), (std::vector<int>{1}));

    // Damaged blocks: the codes, and the cities read before the damage stay.
    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> build;
        int result;
        // How many cities the failed load leaves. A block with fewer than four bytes of count, a
        // count of 0 or one of 70000 is refused before a city is read.
        int citiesLeft;
    } cases[] = {
        {"no count", [](Bytes& out) { out.u16(1); }, CITYBLOCK_TRUNCATED, 0},
        {"count 0", [](Bytes& out) { out.u32(0); }, CITYBLOCK_BAD_COUNT, 0},
        {"too many", [](Bytes& out) { out.u32(70000); }, CITYBLOCK_BAD_COUNT, 0},
        {"short second record",
         [&](Bytes& out)
         {
             out.u32(2);
             a.write(out);
             // Three bytes of the second record: the first city is complete and stays, the broken
             // one is not added.
             out.u8(1).u8(0).u8(0);
         },
         CITYBLOCK_TRUNCATED, 1},
        {"count beyond the records",
         [&](Bytes& out)
         {
             // Unlike 70000 this count is accepted, so the failure comes when the bytes run out
             // after the first city.
             out.u32(60000);
             a.write(out);
         },
         CITYBLOCK_TRUNCATED, 1},
        {"partners beyond the end",
         [&](Bytes& out)
         {
             out.u32(1);
             OldCity c = a;
             c.mandatory.clear();
             // The record is written to a buffer of its own so that the byte positions patched
             // below count from its start, without the city count before it. They follow the order
             // in which OldCity writes its fields and must move with it.
             Bytes record;
             c.write(record);
             record.b[72] = 0x30, record.b[73] = 0x75; // 30000 mandatory partners
             out.raw(record.b);
         },
         CITYBLOCK_TRUNCATED, 0},
        {"negative partner count",
         [&](Bytes& out)
         {
             out.u32(1);
             Bytes record;
             a.write(record);
             // FF FF is -1 as a signed 16-bit count. It must be refused as truncated, not taken as
             // 65535 or as an empty list.
             record.b[70] = 0xFF, record.b[71] = 0xFF;
             out.raw(record.b);
         },
         CITYBLOCK_TRUNCATED, 0},
        {"a name beyond the end",
         [&](Bytes& out)
         {
             out.u32(1);
             Bytes record;
             a.write(record);
             // Cuts into the text at the record's end. Although the fields before it are whole,
             // the city must not be kept.
             record.b.resize(record.b.size() - 4);
             out.raw(record.b);
         },
         CITYBLOCK_TRUNCATED, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        c.build(bytes);
        EXPECT_EQ(loadOldBlock(bytes.b), c.result);
        // The cities of the load before are gone even when the count itself is bad, so the old
        // array is emptied before the block is checked.
        EXPECT_EQ(cities().GetCount(), c.citiesLeft);
    }
}

} // namespace
