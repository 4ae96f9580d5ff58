// The default map's city text file, data/maps/na_standard.pmp, checked line by line against the
// rules of the game's city file reader: the first line, the sections in their order, the three
// region tables with their word lists, the city lines (fields, names and their lengths, tables the
// names point into, tiles inside the grid of na_standard.terrain, populations), the border,
// animation and pair lines. The file is also put through the game's own neighbour building and
// connectivity check, and through the map generator with its terrain description, which must have
// nothing to warn about.
#include "tools/datakit/CityFile.h"
#include "tools/datakit/MapGenerator.h"
#include "tools/datakit/TerrainDescription.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "tests/support/CaptureLogger.h"
#include "world/CityArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The repository root lies two folders above this test's folder.
fs::path RepoPath(const char* relative)
{
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / relative;
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    return Lower(s).rfind(Lower(prefix), 0) == 0;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// A whole decimal integer, optionally signed.
bool ParseInt(const std::string& s, long& value)
{
    if (s.empty()) return false;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' && end != s.c_str();
}

bool ParsePoint(const std::string& s, long& x, long& y)
{
    const size_t comma = s.find(',');
    return comma != std::string::npos && ParseInt(s.substr(0, comma), x) && ParseInt(s.substr(comma + 1), y);
}

// The double-quoted texts of a line, in order; false when a quote is left open.
bool QuotedTexts(const std::string& line, size_t from, std::vector<std::string>& texts)
{
    texts.clear();
    size_t at = from;
    while ((at = line.find('"', at)) != std::string::npos)
    {
        const size_t close = line.find('"', at + 1);
        if (close == std::string::npos) return false;
        texts.push_back(line.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    return true;
}

struct TableRow
{
    int line = 0;
    std::string key, form0, form1;
    std::vector<std::string> words[3];
};

struct City
{
    int line = 0;
    std::string name, shortName, abbreviation, state, region, country;
    long style = 0;
    long tiles[4][2] = {};
    std::vector<long> decades;
    std::string letters;
    bool port = false;
    long portDx = 0, portDy = 0;
};

struct PairLine
{
    int line = 0;
    std::string a, b;
};

// The file as the game's reader walks it, with what went wrong on the way.
struct NaCityFile
{
    std::vector<std::string> lines;
    std::vector<TableRow> tables[3]; // countries, regions, states
    std::vector<City> cities;
    std::vector<std::string> borders, animations;
    std::vector<PairLine> illegal, mandatory;
    std::vector<std::string> sectionOrder;
    std::vector<std::string> problems;
    int gridWidth = 0, gridHeight = 0;

    void problem(int line, const std::string& text)
    {
        problems.push_back("line " + std::to_string(line) + ": " + text);
    }

    int findRow(int table, const std::string& key) const
    {
        for (size_t i = 0; i < tables[table].size(); ++i)
            if (Lower(tables[table][i].key) == Lower(key)) return (int)i;
        return -1;
    }
    int findCity(const std::string& abbreviation) const
    {
        for (size_t i = 0; i < cities.size(); ++i)
            if (Lower(cities[i].abbreviation) == Lower(abbreviation)) return (int)i;
        return -1;
    }
};

void ReadTable(NaCityFile& f, size_t& i, int table)
{
    const std::string& header = f.lines[i];
    const size_t blank = header.rfind(' ');
    long count = -1;
    if (blank == std::string::npos || !ParseInt(header.substr(blank + 1), count) || count < 0)
        f.problem((int)i + 1, "table header without a row count: " + header);
    ++i;
    for (long row = 0; row < count; ++row, ++i)
    {
        if (i >= f.lines.size())
        {
            f.problem((int)i, "file ends inside a table");
            return;
        }
        TableRow r;
        r.line = (int)i + 1;
        std::vector<std::string> texts;
        if (f.lines[i].empty() || f.lines[i][0] != '"' || !QuotedTexts(f.lines[i], 0, texts) ||
            texts.size() != 3)
        {
            f.problem(r.line, "a row is three quoted texts: " + f.lines[i]);
            continue; // the reader takes no word lines for such a row
        }
        r.key = texts[0];
        r.form0 = texts[1];
        r.form1 = texts[2];
        for (int list = 0; list < 3; ++list)
        {
            if (++i >= f.lines.size())
            {
                f.problem((int)i, "file ends inside a row's word lists");
                return;
            }
            // A word without digits, the count, then that many quoted texts two characters after
            // the line's first digit.
            const std::string& line = f.lines[i];
            const std::vector<std::string> words = Words(line);
            long n = -1;
            const size_t digit = line.find_first_of("0123456789");
            if (words.size() < 2 || words[0].find_first_of("0123456789") != std::string::npos ||
                !ParseInt(words[1], n) || n < 0 || digit == std::string::npos ||
                !QuotedTexts(line, digit + 2, r.words[list]) || (long)r.words[list].size() != n ||
                line.find('"') < digit)
                f.problem((int)i + 1, "a word list is a word, a count and that many quoted texts: " + line);
        }
        f.tables[table].push_back(r);
    }
}

void ReadCity(NaCityFile& f, size_t i)
{
    const std::string& line = f.lines[i];
    City c;
    c.line = (int)i + 1;
    // The quoted form: the first two fields between double quotes, the rest blank-separated words.
    const size_t q1 = line.find('"', 1), q2 = line.find('"', q1 + 1), q3 = line.find('"', q2 + 1);
    if (line[0] != '"' || q1 == std::string::npos || q2 == std::string::npos || q3 == std::string::npos)
    {
        f.problem(c.line, "a city line begins with two quoted names");
        return;
    }
    c.name = line.substr(1, q1 - 1);
    c.shortName = line.substr(q2 + 1, q3 - q2 - 1);
    const std::vector<std::string> w = Words(line.substr(q3 + 1));
    if (w.size() != 37 && w.size() != 38)
    {
        f.problem(c.line, "a city line has 39 fields (40 with a port icon offset), found " +
                              std::to_string(w.size() + 2));
        return;
    }
    c.abbreviation = w[0];
    c.state = w[1];
    c.region = w[3];
    c.country = w[4];
    long v = 0;
    bool numbers = ParseInt(w[2], c.style);
    for (int t = 0; t < 8; ++t)
    {
        numbers = numbers && ParseInt(w[6 + t], v);
        c.tiles[t / 2][t % 2] = v;
    }
    for (int d = 0; d < 21; ++d)
    {
        numbers = numbers && ParseInt(w[15 + d], v);
        c.decades.push_back(v);
    }
    if (!numbers) f.problem(c.line, "a number field is not a whole number");
    c.letters = w[36];
    c.port = c.letters.size() > 6 && c.letters[6] == 'P';
    if (c.port != (w.size() == 38))
        f.problem(c.line, "a port city, and only a port city, ends with its port icon offset");
    if (c.port && (w.size() < 38 || !ParsePoint(w[37], c.portDx, c.portDy)))
        f.problem(c.line, "the port icon offset is not dx,dy");
    // Fields the reader keeps to fixed lengths.
    struct Limit
    {
        const std::string& text;
        size_t max;
        const char* what;
    } limits[] = {
        {c.name, 91, "name"},       {c.shortName, 91, "short name"}, {c.abbreviation, 19, "abbreviation"},
        {c.state, 19, "state"},     {c.region, 19, "region"},        {c.country, 27, "country"},
        {w[5], 11, "eighth field"}, {w[14], 7, "seventeenth field"}, {c.letters, 15, "letters"}};
    for (const Limit& l : limits)
        if (l.text.empty() || l.text.size() > l.max)
            f.problem(c.line, std::string(l.what) + " is empty or longer than " + std::to_string(l.max));
    f.cities.push_back(c);
}

void ReadPairs(NaCityFile& f, size_t& i, std::vector<PairLine>& out)
{
    for (++i; i < f.lines.size() && !StartsWith(f.lines[i], "["); ++i)
    {
        const std::vector<std::string> w = Words(f.lines[i]);
        if (w.size() != 2)
            f.problem((int)i + 1, "a pair line is two abbreviations");
        else
            out.push_back(PairLine{(int)i + 1, w[0], w[1]});
    }
}

NaCityFile Load()
{
    NaCityFile f;
    const std::string text = ReadWhole(RepoPath("data/maps/na_standard.pmp"));
    if (text.empty())
    {
        f.problem(0, "data/maps/na_standard.pmp cannot be read");
        return f;
    }
    if (text.back() != '\n') f.problem(0, "the file does not end with a line feed");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        const int number = (int)f.lines.size() + 1;
        if (line.find('\r') != std::string::npos) f.problem(number, "carriage return");
        for (unsigned char ch : line)
            if (ch < 0x20 || ch > 0x7e) f.problem(number, "a character outside printable ASCII");
        // Every section reads its lines until the next "[": an empty line would be a bad record.
        if (Words(line).empty()) f.problem(number, "empty line");
        f.lines.push_back(line);
    }

    // The grid the city tiles must lie in: the terrain description's size statement.
    std::istringstream terrain(ReadWhole(RepoPath("data/maps/na_standard.terrain")));
    while (std::getline(terrain, line))
    {
        const std::vector<std::string> w = Words(line);
        long width = 0, height = 0;
        if (w.size() >= 3 && w[0] == "size" && ParseInt(w[1], width) && ParseInt(w[2], height))
        {
            f.gridWidth = (int)width;
            f.gridHeight = (int)height;
        }
    }

    size_t i = 0;
    if (f.lines.empty() || !StartsWith(f.lines[0], "NORM")) f.problem(1, "the first line begins with NORM");
    ++i;
    const char* const tableHeaders[3] = {"[COUNTRIES]", "[REGIONS]", "[STATES]"};
    for (int t = 0; t < 3; ++t)
    {
        if (i < f.lines.size() && StartsWithNoCase(f.lines[i], tableHeaders[t]))
        {
            f.sectionOrder.push_back(tableHeaders[t]);
            ReadTable(f, i, t);
        }
    }
    for (; i < f.lines.size() && !StartsWith(f.lines[i], "["); ++i)
        ReadCity(f, i);
    if (i < f.lines.size() && f.lines[i] == "[BORDERS]")
    {
        f.sectionOrder.push_back("[BORDERS]");
        for (++i; i < f.lines.size() && Lower(f.lines[i]) != "[end_borders]"; ++i)
            f.borders.push_back(f.lines[i]);
        if (i < f.lines.size())
        {
            f.sectionOrder.push_back("[END_BORDERS]");
            ++i;
        }
    }
    if (i < f.lines.size() && StartsWith(f.lines[i], "[ANIM"))
    {
        f.sectionOrder.push_back("[ANIM");
        for (++i; i < f.lines.size() && !StartsWith(f.lines[i], "["); ++i)
            f.animations.push_back(f.lines[i]);
    }
    if (i < f.lines.size() && StartsWith(f.lines[i], "[ILLEGAL_PAIRS"))
    {
        f.sectionOrder.push_back("[ILLEGAL_PAIRS");
        ReadPairs(f, i, f.illegal);
    }
    if (i < f.lines.size() && StartsWith(f.lines[i], "[MANDATORY_PAIRS"))
    {
        f.sectionOrder.push_back("[MANDATORY_PAIRS");
        ReadPairs(f, i, f.mandatory);
    }
    if (i < f.lines.size()) f.problem((int)i + 1, "a line the reader never reaches: " + f.lines[i]);
    return f;
}

const NaCityFile& File()
{
    static const NaCityFile f = Load();
    return f;
}

std::string Joined(const std::vector<std::string>& problems)
{
    std::string all;
    for (const std::string& p : problems)
        all += p + "\n";
    return all;
}

enum
{
    kCountries,
    kRegions,
    kStates
};

TEST(NaStandardCityFile, ReadsWholeWithEverySectionInOrder)
{
    const NaCityFile& f = File();
    EXPECT_TRUE(f.problems.empty()) << Joined(f.problems);
    const std::vector<std::string> order = {"[COUNTRIES]",    "[REGIONS]",       "[STATES]",
                                            "[BORDERS]",      "[END_BORDERS]",   "[ANIM",
                                            "[ILLEGAL_PAIRS", "[MANDATORY_PAIRS"};
    EXPECT_EQ(order, f.sectionOrder);
    EXPECT_GT(f.gridWidth, 0);
    EXPECT_LE(f.gridWidth, 1000);
    EXPECT_GT(f.gridHeight, 0);
    EXPECT_LE(f.gridHeight, 1000);
    // North America with its historic cities: well over a hundred of them.
    EXPECT_GT(f.cities.size(), 150u);
}

TEST(NaStandardCityFile, RegionTablesHaveUniqueKeysAndTheirNamingWords)
{
    const NaCityFile& f = File();
    // Key limits are those of the city line fields that name the rows.
    const size_t keyLimit[3] = {27, 19, 19};
    for (int t = 0; t < 3; ++t)
    {
        std::set<std::string> keys;
        for (const TableRow& r : f.tables[t])
        {
            SCOPED_TRACE("line " + std::to_string(r.line) + " " + r.key);
            EXPECT_FALSE(r.key.empty());
            EXPECT_LE(r.key.size(), keyLimit[t]);
            EXPECT_EQ(std::string::npos, r.key.find(' ')) << "a city line names the row in one word";
            EXPECT_FALSE(r.form0.empty());
            EXPECT_FALSE(r.form1.empty());
            EXPECT_LE(std::max(r.form0.size(), r.form1.size()), 91u);
            EXPECT_TRUE(keys.insert(Lower(r.key)).second) << "duplicate key";
        }
    }
    ASSERT_GE(f.tables[kCountries].size(), 3u);
    for (const char* country : {"USA", "Canada", "Mexico"})
        EXPECT_GE(f.findRow(kCountries, country), 0) << country;
    // Companies keep a count per country for eight countries; the financial report has one row
    // per region for fourteen.
    EXPECT_LE(f.tables[kCountries].size(), 8u);
    EXPECT_LE(f.tables[kRegions].size(), 14u);
    // Railroad names: national words from a country's first list, landmark and ocean words from a
    // state's second and third.
    for (const TableRow& r : f.tables[kCountries])
        EXPECT_FALSE(r.words[0].empty()) << r.key << " has no national words";
    for (size_t s = 1; s < f.tables[kStates].size(); ++s)
    {
        const TableRow& r = f.tables[kStates][s];
        EXPECT_FALSE(r.words[1].empty()) << r.key << " has no landmark words";
        EXPECT_FALSE(r.words[2].empty()) << r.key << " has no ocean words";
    }
    for (int t = 0; t < 3; ++t)
        for (const TableRow& r : f.tables[t])
            for (const std::vector<std::string>& list : r.words)
                for (const std::string& word : list)
                    EXPECT_FALSE(word.empty()) << r.key;
}

TEST(NaStandardCityFile, CityLinesNameKnownRowsAndUniqueCities)
{
    const NaCityFile& f = File();
    std::set<std::string> names, abbreviations;
    std::set<int> statesWithCities;
    for (const City& c : f.cities)
    {
        SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.abbreviation);
        // The consistency check counts equal names and equal abbreviations as errors.
        EXPECT_TRUE(names.insert(Lower(c.name)).second) << "duplicate name " << c.name;
        EXPECT_TRUE(abbreviations.insert(Lower(c.abbreviation)).second) << "duplicate abbreviation";
        const int state = f.findRow(kStates, c.state);
        const int region = f.findRow(kRegions, c.region);
        const int country = f.findRow(kCountries, c.country);
        // State 0 is the table's placeholder: the grid check refuses a city of state 0.
        EXPECT_GT(state, 0) << c.state;
        EXPECT_GE(region, 0) << c.region;
        EXPECT_GE(country, 0) << c.country;
        statesWithCities.insert(state);
        // The city style picks the generic city pictures: 0 east, 1 north-west, 2 south-west.
        EXPECT_GE(c.style, 0);
        EXPECT_LE(c.style, 2);
    }
    // Region fills start from cities, so a state inside its borders needs a city to be claimed.
    for (size_t s = 1; s < f.tables[kStates].size(); ++s)
        EXPECT_TRUE(statesWithCities.count((int)s)) << f.tables[kStates][s].key << " has no city";
    // Every state's cities agree on its region and country, and every region has one country.
    std::map<std::string, std::string> regionOfState, countryOfRegion;
    for (const City& c : f.cities)
    {
        const auto r = regionOfState.emplace(Lower(c.state), Lower(c.region));
        EXPECT_EQ(r.first->second, Lower(c.region)) << c.abbreviation << " in " << c.state;
        const auto k = countryOfRegion.emplace(Lower(c.region), Lower(c.country));
        EXPECT_EQ(k.first->second, Lower(c.country)) << c.abbreviation << " in " << c.region;
    }
}

TEST(NaStandardCityFile, CityTilesLieInsideTheGridWithoutOverlap)
{
    const NaCityFile& f = File();
    std::map<std::pair<long, long>, std::string> owner;
    for (const City& c : f.cities)
    {
        SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.abbreviation);
        // The footprint picture exists for one tile, two side by side, two above each other,
        // three in an L and a square of four, each placed from the first tile.
        const long x0 = c.tiles[0][0], y0 = c.tiles[0][1];
        int code = 8;
        for (int t = 0; t < 4; ++t)
        {
            const long x = c.tiles[t][0], y = c.tiles[t][1];
            if (t > 0 && x == -1 && y == -1) continue;
            EXPECT_TRUE(x >= 0 && y >= 0 && x < f.gridWidth && y < f.gridHeight) << "tile " << t;
            EXPECT_TRUE(owner.emplace(std::make_pair(x, y), c.abbreviation).second)
                << "tile (" << x << "," << y << ") also belongs to " << owner[{x, y}];
            if (t == 0) continue;
            if (x == x0 + 1 && y == y0)
                code |= 4;
            else if (x == x0 && y == y0 + 1)
                code |= 2;
            else if (x == x0 + 1 && y == y0 + 1)
                code |= 1;
            else
                ADD_FAILURE() << "tile " << t << " is not beside the first tile";
        }
        EXPECT_TRUE(code == 8 || code == 10 || code == 11 || code == 12 || code == 15)
            << "footprint " << code;
        if (c.port)
        {
            const long px = x0 + c.portDx, py = y0 + c.portDy;
            EXPECT_TRUE(px >= 0 && py >= 0 && px < f.gridWidth && py < f.gridHeight) << "port icon tile";
        }
    }
}

TEST(NaStandardCityFile, PopulationsRunByDecadeFrom1830)
{
    const NaCityFile& f = File();
    for (const City& c : f.cities)
    {
        SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.abbreviation);
        ASSERT_EQ(21u, c.decades.size());
        // Thousands of people from 1830 to 2020, not negative; 2030 is open (-1 repeats 2020).
        for (size_t d = 0; d + 1 < c.decades.size(); ++d)
        {
            EXPECT_GE(c.decades[d], 0) << 1830 + 10 * d;
            EXPECT_LT(c.decades[d], 20000) << 1830 + 10 * d;
        }
        EXPECT_GE(c.decades[20], -1);
        // Every place on the map is a town of a thousand people at some time.
        EXPECT_GE(*std::max_element(c.decades.begin(), c.decades.end()), 1);
    }
    // A few anchors of the census so that a shifted column shows: New York is the largest city
    // in 1830, Chicago passes a million in 1890, Los Angeles is a village before 1880.
    const int nyc = File().findCity("NYC"), chi = File().findCity("CHI"), lax = File().findCity("LAX");
    ASSERT_GE(nyc, 0);
    ASSERT_GE(chi, 0);
    ASSERT_GE(lax, 0);
    for (const City& c : f.cities)
    {
        if (c.abbreviation != "NYC")
        {
            EXPECT_LT(c.decades[0], f.cities[nyc].decades[0]) << c.abbreviation;
        }
    }
    EXPECT_LT(f.cities[chi].decades[5], 1000);
    EXPECT_GE(f.cities[chi].decades[6], 1000);
    EXPECT_LT(f.cities[lax].decades[4], 10);
}

TEST(NaStandardCityFile, LettersSitInTheirPositions)
{
    const NaCityFile& f = File();
    const std::string letters = "CGTOMFPB";
    for (const City& c : f.cities)
    {
        SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.abbreviation);
        ASSERT_GE(c.letters.size(), 8u);
        for (size_t p = 0; p < 8; ++p)
            EXPECT_TRUE(c.letters[p] == letters[p] || c.letters[p] == '-') << "position " << p;
    }
}

TEST(NaStandardCityFile, BorderLinesMarkTilesOffTheCities)
{
    const NaCityFile& f = File();
    std::set<std::pair<long, long>> cityTiles;
    for (const City& c : f.cities)
        for (const auto& t : c.tiles)
            cityTiles.insert({t[0], t[1]});
    for (const std::string& line : f.borders)
    {
        SCOPED_TRACE(line);
        const std::vector<std::string> w = Words(line);
        ASSERT_EQ(3u, w.size());
        long x = 0, y = 0, id = 0;
        ASSERT_TRUE(ParsePoint(w[0], x, y));
        EXPECT_TRUE(x >= 0 && y >= 0 && x < f.gridWidth && y < f.gridHeight);
        EXPECT_TRUE(w[1] == "I" || w[1] == "R");
        ASSERT_TRUE(ParseInt(w[2], id));
        // The mark's low seven bits are a border picture's number plus one.
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 127);
        // A city standing on a marked tile would claim no region.
        EXPECT_FALSE(cityTiles.count({x, y}));
    }
}

TEST(NaStandardCityFile, AnimationAndPairLinesNameCities)
{
    const NaCityFile& f = File();
    EXPECT_FALSE(f.animations.empty());
    for (const std::string& line : f.animations)
    {
        SCOPED_TRACE(line);
        const std::vector<std::string> w = Words(line);
        ASSERT_EQ(5u, w.size()) << "an abbreviation and four points";
        EXPECT_LE(w[0].size(), 27u);
        const int city = f.findCity(w[0]);
        ASSERT_GE(city, 0);
        EXPECT_TRUE(f.cities[city].port) << "ships sail from ports";
        bool ended = false;
        for (int p = 1; p < 5; ++p)
        {
            long x = 0, y = 0;
            ASSERT_TRUE(ParsePoint(w[p], x, y));
            EXPECT_TRUE(x >= INT16_MIN && x <= INT16_MAX && y >= INT16_MIN && y <= INT16_MAX);
            if (p > 1 && x == -1) ended = true;
            // The start and the waypoints before the end of the list are tiles of the map.
            if (!ended)
            {
                EXPECT_TRUE(x >= 0 && y >= 0 && x < f.gridWidth && y < f.gridHeight) << "point " << p;
            }
            else
            {
                EXPECT_EQ(-1, x) << "waypoints after the end of the list";
            }
        }
    }
    std::set<std::pair<int, int>> illegal;
    for (const PairLine& p : f.illegal)
    {
        const int a = f.findCity(p.a), b = f.findCity(p.b);
        EXPECT_GE(a, 0) << "line " << p.line;
        EXPECT_GE(b, 0) << "line " << p.line;
        EXPECT_NE(a, b) << "line " << p.line;
        illegal.insert({a, b});
    }
    for (const PairLine& p : f.mandatory)
    {
        const int a = f.findCity(p.a), b = f.findCity(p.b);
        EXPECT_GE(a, 0) << "line " << p.line;
        EXPECT_GE(b, 0) << "line " << p.line;
        EXPECT_NE(a, b) << "line " << p.line;
        // The reader skips a mandatory pair that is also illegal.
        EXPECT_FALSE(illegal.count({a, b})) << "line " << p.line;
    }
}

TEST(NaStandardCityFile, EveryCityIsReachableOverTheNeighbourLists)
{
    // The game's own city array reads the file and builds the neighbour lists at the default
    // engine options' scale and reach, and at two other reaches of this map's 13-mile squares: the
    // map load refuses a map whose cities fall apart, and the file's long links keep it whole down
    // to lines of 150 miles.
    const NaCityFile& f = File();
    ASSERT_TRUE(f.problems.empty()) << Joined(f.problems);
    ScopedCaptureLogger log;
    CEngineOptions& options = GetGame().GetEngineOptions();
    CEngineOptions saved;
    CEngineOptions::Copy(saved, options);
    ASSERT_EQ(options.ReadFromIni(RepoPath("data/GameData/zelto.ini").string().c_str()), 0);
    CCityArray& cities = GetGame().GetCityArray();
    ASSERT_EQ(cities.ReadFromTextFile(RepoPath("data/maps/na_standard.pmp").string().c_str()), 0);
    EXPECT_FALSE(log->contains("OOPS"));
    EXPECT_EQ(cities.GetCount(), (int)f.cities.size());

    const std::pair<int32_t, int32_t> settings[] = {
        {options.nMilesPerGameSquare, options.nLayTrackMaximumDistance}, {13, 150}, {13, 1000}};
    for (const auto& [miles, longest] : settings)
    {
        options.nMilesPerGameSquare = miles;
        options.nLayTrackMaximumDistance = longest;
        log->clear();
        cities.BuildNeighbours();
        const bool connected = cities.CalcCities();
        std::string reason;
        for (const CapturedLine& line : log->lines())
            reason += line.text + "\n";
        EXPECT_TRUE(connected) << miles << " miles a square, lines up to " << longest << " miles\n" << reason;
    }

    cities.DeleteAll();
    GetGame().GetTileGrid().GetBorders().deleteAll();
    CEngineOptions::Copy(options, saved);
}

TEST(NaStandardCityFile, MapGeneratorHasNothingToWarnAbout)
{
    TerrainDescription description;
    Diagnostic error;
    ASSERT_TRUE(
        loadTerrainDescription(RepoPath("data/maps/na_standard.terrain").string(), description, error))
        << error.format();
    CityFile cities;
    Diagnostics messages;
    ASSERT_TRUE(readCityFile(RepoPath("data/maps/na_standard.pmp").string(), cities, messages));
    EXPECT_TRUE(messages.empty()) << messages.front().format();
    EXPECT_EQ(File().cities.size(), cities.cities.size());
    MapGeneration map;
    generateMap(description, cities, "na_standard.pmp", map);
    std::string all;
    for (const Diagnostic& m : map.messages)
        all += m.format() + "\n";
    // No city on water or on a border, none outside its own region, no two regions meeting.
    EXPECT_TRUE(map.messages.empty()) << all;
    EXPECT_EQ(0, map.cityBordersRemoved);
}

} // namespace
