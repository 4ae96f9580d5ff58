// The default data set's main settings file, data/GameData/zelto.ini: it opens, every key the game
// reads is there and parses as its type, nothing the game divides by is zero, the game's own
// readers take it whole (the locomotive lines through the locomotive table), and the terrain and
// car lines follow their line formats.
#include "app/shell/VaspApp.h"
#include "companies/RailroadNaming.h"
#include "engine/DisplayOptions.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/Options.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/VaspIniFile.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/SavedRandomOwners.h"
#include "tests/support/TempDir.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The file as committed: the repository root lies two folders above this test's folder.
std::string ZeltoPath()
{
    // The first parent_path drops the file name, the next two drop data and tests, which leaves
    // the root. The path comes from __FILE__, so the test reads the source tree's file and not the
    // copy in the game folder; moving this test to another depth means changing the number of
    // steps.
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "GameData" /
            "zelto.ini")
        .string();
}

// The terrain keys are the engine options' own names.
const char* terrainKey(int type)
{
    return GetTerrainTypeKey(type);
}

// The order carries meaning: the range test walks these keys from first to last and requires that
// no percentage is lower than the one before it.
const char* const kRunTypeKeys[7] = {
    "TERRAIN_RUN_TYPE_FLAT",       "TERRAIN_RUN_TYPE_HILLS_1",    "TERRAIN_RUN_TYPE_HILLS_2",
    "TERRAIN_RUN_TYPE_MOUNTAIN_1", "TERRAIN_RUN_TYPE_MOUNTAIN_2", "TERRAIN_RUN_TYPE_MOUNTAIN_3",
    "TERRAIN_RUN_TYPE_IMPASSIBLE",
};

// How a value must parse.
enum class Kind
{
    Int,     // the ini reader's strict integer
    Name,    // any text but empty
    AnyText, // present, possibly empty
    Level,   // a log level: E, W or I (by its first letter)
    Ints4,   // tunnel row
    Ints6,   // signal type
    Ints7,   // terrain percentages of an electric locomotive
    Ints10,  // population thresholds
    Terrain, // ten integers and a resource word
};

// One expectation about the file: this key stands in this section and its value parses as this
// kind. AllKeys builds the list and EveryKeyTheGameReadsIsPresentAndParses works through it.
struct KeySpec
{
    std::string section;
    std::string key;
    Kind kind;
};

// Splits at blanks and tabs.
std::vector<std::string> Words(const std::string& text)
{
    // Extraction skips leading blanks and treats a run of them as one break, so columns may be
    // aligned freely. Empty text gives an empty list, which the callers' word counts then refuse.
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// A decimal number as the ini reader takes it: optional '-', at least one digit, nothing else.
bool ParseInt(const std::string& word, int64_t& value)
{
    // The sign is skipped only when something follows it. A lone "-" therefore starts at index 0
    // and fails the digit check, while an empty word has index 0 equal to its size and is refused
    // on the next line.
    size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    for (size_t k = i; k < word.size(); ++k)
        if (word[k] < '0' || word[k] > '9') return false;
    // Eleven characters are the length of "-2147483648", the longest value in range. The cap also
    // keeps strtoll within 64 bits, so the range check below sees the true number: "99999999999"
    // passes here and is refused there.
    if (word.size() > 11) return false;
    value = std::strtoll(word.c_str(), nullptr, 10);
    return value >= INT32_MIN && value <= INT32_MAX;
}

// Demands exactly count integers; one too many fails just like one too few. When it returns false,
// out is not to be relied on: a wrong word count leaves it untouched, and a bad word leaves the
// numbers read before it.
bool ParseInts(const std::string& text, size_t count, std::vector<int64_t>& out)
{
    std::vector<std::string> words = Words(text);
    if (words.size() != count) return false;
    out.clear();
    for (const std::string& w : words)
    {
        int64_t v = 0;
        if (!ParseInt(w, v)) return false;
        out.push_back(v);
    }
    return true;
}

// Checks the form only; whether a figure makes sense is left to the range tests further down. A
// kind without a case of its own falls through to false, so a new Kind that is forgotten here
// shows up as a failing key.
bool Parses(Kind kind, const std::string& value)
{
    std::vector<int64_t> numbers;
    switch (kind)
    {
    case Kind::Int:
    {
        int64_t v = 0;
        return ParseInt(value, v);
    }
    case Kind::Name:
        return !value.empty();
    case Kind::AnyText:
        return true;
    case Kind::Level:
        // The empty check has to come first: strchr also finds the terminating null, so an empty
        // value would otherwise pass as a level.
        return !value.empty() && std::strchr("EeWwIi", value[0]) != nullptr;
    case Kind::Ints4:
        return ParseInts(value, 4, numbers);
    case Kind::Ints6:
        return ParseInts(value, 6, numbers);
    case Kind::Ints7:
        return ParseInts(value, 7, numbers);
    case Kind::Ints10:
        return ParseInts(value, 10, numbers);
    case Kind::Terrain:
    {
        // Ten integers and then one word that may be anything here; the terrain test checks its
        // letters.
        std::vector<std::string> words = Words(value);
        if (words.size() != 11) return false;
        for (size_t i = 0; i < 10; ++i)
        {
            int64_t v = 0;
            if (!ParseInt(words[i], v)) return false;
        }
        return true;
    }
    }
    return false;
}

// Every section and key that the game's readers take from the main ini file.
std::vector<KeySpec> AllKeys()
{
    // The keys are spelled out by hand, apart from the log categories, terrain types and decades,
    // which come from tables or a loop. When a reader starts to take a new key, it has to be added
    // here as well, or its absence from the file goes unnoticed.
    std::vector<KeySpec> keys;
    auto add = [&keys](const char* section, std::initializer_list<const char*> names, Kind kind)
    {
        for (const char* name : names)
            keys.push_back({section, name, kind});
    };

    add("Logging", {"Filename"}, Kind::Name);
    add("Logging", {"EventLog"}, Kind::AnyText);
    // Taken from the logger's own table, so a new log category at once demands its level in the
    // file.
    for (const char* name : g_LogCategoryNames)
        keys.push_back({"Logging", name, Kind::Level});

    add("Debug",
        {"GAME_TICK_CODE_SLEEPS_NICELY",
         "VERIFY_CARGO_OBJECTS",
         "VERIFY_ROUTING_TABLES",
         "SHOW_SEARCH_PATHS",
         "TRACE_PACKETS_IN_QUEUES",
         "TRACE_PACKETS_IN_ENGINE",
         "TRACE_PACKETS_IN_ENGINE_TICKS",
         "TRACE_PACKETS_IN_AI",
         "TRACE_PACKETS_IN_UI",
         "TRACE_PACKETS_IN_NETWORK",
         "TRACE_UNKNOWN_PACKETS",
         "TRACE_ENGINE_TICKS",
         "TRACE_CHAR_MESSAGES",
         "TRACE_MOUSE_MESSAGES",
         "TRACE_DIRTY_RECT_SCENE",
         "TRACE_DIRTY_RECT_ALL",
         "TRACE_WEXEL_ALL",
         "TRACE_WEXEL_FONT",
         "TRACE_WEXEL_TEXT",
         "TRACE_PRESTIGE",
         "TRACE_RR_NAMING",
         "TRACE_TRACKING_TRAIN",
         "TRACE_TRACKING_TRAIN_LOTS",
         "TRACE_REMOVE_FRAME_WARNINGS",
         "TRACE_LOGO_STUFF",
         "TRACE_HQ_STUFF",
         "TRACE_LOCOMOTIVE_STATS",
         "TRACE_BANKRUPTCY",
         "TRACE_LOANS",
         "TRACE_LOAN_DETAILS",
         "TRACE_RESOURCES",
         "FORBID_AI_BUILD",
         "FORBID_AI_ASSIGN",
         "FORBID_AI_BUY_TRAIN",
         "FORBID_AI_IMPROVE",
         "FORBID_AI_INFLUENCE",
         "FORBID_AI_BUYSL",
         "FORBID_AI_PJ_TRANSCON",
         "FORBID_AI_PJ_TRACKFILL",
         "FORBID_AI_PJ_REGION",
         "FORBID_AI_PJ_SUBVERT",
         "FORBID_AI_PJ_BANKRUPT",
         "FORBID_AI_PJ_UTILIZATION",
         "FORBID_AI_PJ_DIVIDENDS",
         "TRACE_MAINTENANCE_OF_SEGMENTS",
         "TRACE_EVENT_STUFF",
         "NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN",
         "SHOW_RECT_LABELS",
         "SHOW_RECT_OUTLINES",
         "SHOW_DIB_STATS",
         "USE_DEBUG_SAVE_GAME_FORMAT",
         "LOG_PACKETS",
         "DEBUG_ROUTING"},
        Kind::Int);

    add("Random",
        {"ENGINE_RANDOM_SEED", "AI_RANDOM_SEED", "UI_RANDOM_SEED", "CARGO_RANDOM_SEED", "ENGINE_RANDOM_LOG",
         "AI_RANDOM_LOG", "UI_RANDOM_LOG", "CARGO_RANDOM_LOG", "ENGINE_RANDOM_LOG_FIRSTN_MP",
         "AI_RANDOM_LOG_FIRSTN_MP", "UI_RANDOM_LOG_FIRSTN_MP", "CARGO_RANDOM_LOG_FIRSTN_MP"},
        Kind::Int);
    add("Network",
        {"NetworkTickTimeout", "NetworkTickWarnDelay", "Port", "Simulator", "PumpPeriod", "EngineIdleSleep",
         "PatchCheckPort", "PatchProductId", "PatchDistributionId"},
        Kind::Int);
    add("Network", {"LanQueryAddress", "PatchCheckHost"}, Kind::AnyText);
    add("ReservedColors", {"ShortlineColor"}, Kind::Int);
    add("Display", {"VideoDepth", "UseHardwareTransparentBlt", "UseHardwareAcceleration"}, Kind::Int);
    add("UI",
        {"SCROLL_RATE_SLOW",
         "SCROLL_RATE_FAST",
         "SCROLL_ZONE_SLOW",
         "SCROLL_ZONE_FAST",
         "ANIMATION",
         "ANIMATION_AT_4X_ZOOM",
         "CHEAP_FAST_METER",
         "EXTRA_SCROLL_WIDTH",
         "EXTRA_SCROLL_HEIGHT",
         "PULSE_RATE",
         "HW_TRANS_BLITTER",
         "ANIM_DELAY",
         "ANIM_PROB",
         "PULSES_UNTIL_SPLASH_DISAPPEARS",
         "PULSES_UNTIL_AFTERSPLASH_DISAPPEARS",
         "SCREEN_X_OFFSET",
         "UNION_AREA_PERCENT",
         "Two Car Level",
         "Three Car Level",
         "Four Car Level",
         "MEMORY_FOOTPRINT_FLOOR",
         "MEMORY_FOOTPRINT_CEIL",
         "MEMORY_FOOTPRINT_PERCENT",
         "TRAIN_FADEIN_SPEED",
         "TRAIN_FADEOUT_SPEED",
         "TRAIN_FADEREFRESH_SPEED",
         "TRAIN_FASTFADE_SPEED",
         "ZOOM_2X_VOLUME",
         "ZOOM_4X_VOLUME",
         "SHOW_TOPOLOGY",
         "SHOW_BORDERS",
         "BORDER_ALPHA",
         "TRACK_ATOM_OPACITY",
         "TRACK_NEAR_ATOM_OPACITY",
         "CARAT_BLINK_RATE"},
        Kind::Int);
    add("ToolTips",
        {"AppearDelay", "AppearDuration", "StationaryErrorMargin", "DismissMovementMargin", "ConstrainRight",
         "ConstrainBottom", "WrapWidth"},
        Kind::Int);

    add("Costs",
        {"STATION_COST_NEW", "STATION_COST_ADDL", "STATION_ANNUAL_MAINT", "TRACK_ANNUAL_MAINT_PER_MILE",
         "TRACK_COST_PER_TRAFFIC_MILE_100S", "TRAIN_MAINT_MULTIPLIER_IN_SERVICE",
         "TRAIN_MAINT_MULTIPLIER_IN_POOL"},
        Kind::Int);
    add("Units",
        {"MILES_PER_MAP_SQUARE",
         "BASE_WORK_RATE",
         "BASE_WAGE_RATE",
         "LOCOMOTIVE_SPEED_MULTIPLIER",
         "LOCOMOTIVE_COST_MULTIPLIER",
         "LOCOMOTIVE_MAINT_MULTIPLIER",
         "LAND_COST_MULTIPLIER",
         "LOCO_SCRAP_VALUE",
         "LAY_TRACK_MAXIMUM_DISTANCE",
         "TRACK_CROSSING_COST_OWNER",
         "TRACK_CROSSING_COST_OTHER",
         "TRACK_CROSSING_COST_INTL_BORDER",
         "ELECTRIFICATION_COST_PER_MILE",
         "ELECTRIFICATION_MAINT_PER_YEAR_PER_MILE",
         "ELECTRIFICATION_DATE_AVAILABLE",
         "MANAGER_COST_PER_MONTH",
         "MANAGER_MINIMUM_HIRE_MONTHS",
         "OnTheWayThresholdSingleTile",
         "OnTheWayThresholdMultiTile",
         "NoMoneyMonths",
         "EXTRATRACKS_0",
         "EXTRATRACKS_1",
         "EXTRATRACKS_2",
         "EXTRATRACKS_3"},
        Kind::Int);
    add("Cargo",
        {"PASS_EXPIRATION_BASE",
         "FRT_EXPIRATION_BASE",
         "PASS_EXPIRATION_PERDIST",
         "FRT_EXPIRATION_PERDIST",
         "PASS_EXPIRATION_MINIMUM",
         "FRT_EXPIRATION_MINIMUM",
         "PASS_VALUE_BASE",
         "FRT_VALUE_BASE",
         "PASS_VALUE_PERDIST",
         "FRT_VALUE_PERDIST",
         "PASS_LATE_VALUE",
         "FRT_LATE_VALUE",
         "PASS_EXPIRE_ON_DOCK",
         "FRT_EXPIRE_ON_DOCK",
         "PASS_EXPIRE_IN_ROUTE",
         "FRT_EXPIRE_IN_ROUTE",
         "CARGO_GENERATOR_POPULATION_DIVISOR_PASS",
         "CARGO_GENERATOR_POPULATION_DIVISOR_FRT",
         "CARGO_GENERATOR_BASE_RATE_PASS",
         "CARGO_GENERATOR_BASE_RATE_FRT",
         "CARGO_GENERATOR_RATE_MULTIPLIER"},
        Kind::Int);
    add("Cargo", {"CARGO_GENERATOR_POPULATION_THRESHOLD_PASS", "CARGO_GENERATOR_POPULATION_THRESHOLD_FRT"},
        Kind::Ints10);
    add("Influence", {"BUILD_SHORTLINE_COST", "CONSTRUCTION_HALTED_PENALTY"}, Kind::Int);
    add("TunnelData", {"CostMultiplier"}, Kind::Int);
    add("TunnelData", {"1", "2", "3"}, Kind::Ints4);
    for (int type = 0; type < TERRAIN_TYPE_COUNT; ++type)
        keys.push_back({"TerrainCosts", terrainKey(type), Kind::Terrain});
    for (const char* name : kRunTypeKeys)
        keys.push_back({"TerrainRunCosts", name, Kind::Int});
    // One key for each decade from 1830 to 2030, both included: 21 in each section, 84 over the
    // four. The engine options test relies on the same spacing when it turns a year into an index.
    for (const char* section :
         {"TrafficModifiers", "PassengerModifiers", "FreightModifiers", "TariffModifiers"})
        for (int year = 1830; year <= 2030; year += 10)
            keys.push_back({section, std::to_string(year), Kind::Int});
    return keys;
}

// The open file, with shorthand lookups for the checks below.
class Zelto
{
public:
    // A failed open is only recorded in code. A constructor cannot stop a test, so the tests
    // assert on code before they trust a lookup.
    Zelto() { code = ini.Open(ZeltoPath().c_str()); }

    int section(const char* name) const { return ini.FindSection(name); }
    // A missing or malformed key is recorded as a failure under its name, but the test goes on
    // with whatever value holds. The result is widened to 64 bits so that the products formed from
    // it in the range checks do not overflow before they are compared with the 32-bit limit.
    int64_t number(const char* sectionName, const char* key) const
    {
        int32_t value = 0;
        EXPECT_EQ(ini.GetIntByKey(section(sectionName), key, value), INI_OK) << sectionName << "/" << key;
        return value;
    }
    // A missing key gives an empty string and no failure of its own; the parsing in the caller has
    // to notice it.
    std::string text(const char* sectionName, const char* key) const
    {
        return ini.GetStringValue(section(sectionName), key, "");
    }
    std::vector<int64_t> numbers(const char* sectionName, const char* key, size_t count) const
    {
        std::vector<int64_t> out;
        EXPECT_TRUE(ParseInts(text(sectionName, key), count, out)) << sectionName << "/" << key;
        // Pads with zeros after a failed parse, so callers may index up to count - 1 even when the
        // line was too short.
        out.resize(count);
        return out;
    }
    // Every pair of a section in file order.
    std::vector<std::pair<std::string, std::string>> pairs(const char* sectionName) const
    {
        // Goes by position and not by name, so a repeated key is still listed each time it occurs.
        // The file order matters to the locomotive test, which pairs these lines with the table's
        // types by index.
        std::vector<std::pair<std::string, std::string>> out;
        int s = section(sectionName);
        for (int i = 0; i < ini.GetKeyCount(s); ++i)
        {
            std::string key, value;
            ini.GetKeyName(s, i, key);
            ini.GetString(s, i, value);
            out.emplace_back(key, value);
        }
        return out;
    }

    CVaspIniFile ini;
    int code = -1;
};

bool HasOuterBlank(const std::string& s)
{
    // The casts are needed because isspace is undefined for a negative char, which a byte above
    // 127 can be. An empty string has no outer characters and counts as having no blank.
    return !s.empty() && (std::isspace((unsigned char)s.front()) || std::isspace((unsigned char)s.back()));
}

// Finds the section headers in the raw text and then reads their pairs through the reader. Both
// views are needed: the text shows a header that occurs twice, and the reader shows what it made
// of the lines beneath.
TEST(ZeltoIni, OpensAndWritesEveryPairWithoutBlanksOrRepeats)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK) << ZeltoPath();

    // The reader keeps keys and values as written: a blank around '=' would hide the key. A
    // repeated section or key would hide the later one from every by-name lookup.
    std::set<std::string> sections;
    std::string text = ReadWholeFile(ZeltoPath());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        ASSERT_EQ(line.find('\r'), std::string::npos) << "line breaks are plain line feeds";
        // Only a line that starts with a bracket is a header; the length check keeps a lone "["
        // out of the substr below.
        if (line.size() > 1 && line[0] == '[')
        {
            ASSERT_EQ(line.back(), ']') << line;
            // Cuts off both brackets: "[Units]" has 7 characters, and the 5 from index 1 are the
            // name.
            std::string name = line.substr(1, line.size() - 2);
            // Compared in lower case, so that two headers which differ only in capitals also count
            // as a repeat.
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_TRUE(sections.insert(lower).second) << "section repeated: " << name;
            int s = z.section(name.c_str());
            ASSERT_GE(s, 0) << name;
            for (int i = 0; i < z.ini.GetKeyCount(s); ++i)
            {
                std::string key, value;
                ASSERT_EQ(z.ini.GetKeyName(s, i, key), INI_OK);
                ASSERT_EQ(z.ini.GetString(s, i, value), INI_OK);
                EXPECT_FALSE(HasOuterBlank(key)) << name << ": '" << key << "'";
                EXPECT_FALSE(HasOuterBlank(value)) << name << "/" << key << ": '" << value << "'";
                EXPECT_EQ(z.ini.CountKeys(s, key.c_str()), 1) << name << ": key repeated: " << key;
            }
        }
    }
    // Guards against a nearly empty file, for which the loop above would find nothing to complain
    // about.
    EXPECT_GE(sections.size(), 25u);
}

// Goes through AllKeys for the keys with fixed names, then through the list sections, whose keys
// are free and whose values alone can be checked. A missing section or key ends the test at once,
// while a value that does not parse is reported and the loop goes on.
TEST(ZeltoIni, EveryKeyTheGameReadsIsPresentAndParses)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);
    for (const KeySpec& k : AllKeys())
    {
        SCOPED_TRACE(k.section + "/" + k.key);
        int s = z.section(k.section.c_str());
        ASSERT_GE(s, 0) << "missing section";
        ASSERT_GE(z.ini.FindKey(s, k.key.c_str()), 0) << "missing key";
        std::string value;
        ASSERT_EQ(z.ini.GetStringByKey(s, k.key.c_str(), value), INI_OK);
        EXPECT_TRUE(Parses(k.kind, value)) << "value '" << value << "'";
        // Integers are checked twice, by ParseInt above and by the game's reader here, so the two
        // cannot drift apart unnoticed over a value in the file.
        if (k.kind == Kind::Int)
        {
            int32_t number = 0;
            EXPECT_EQ(z.ini.GetIntByKey(s, k.key.c_str(), number), INI_OK);
        }
    }

    // The list sections: colours, names, signals, locomotives and cars.
    for (const char* list :
         {"Colors", "PlayerNames", "SignalData", "LocomotiveData", "LocomotiveTerrainData", "CarData"})
        EXPECT_GT(z.ini.GetKeyCount(z.section(list)), 0) << list;
    // Any key is accepted in these three sections, but each value must have its section's shape.
    // LocomotiveData and CarData only have to hold something here, because tests of their own read
    // their lines.
    for (auto& [key, value] : z.pairs("Colors"))
        EXPECT_TRUE(Parses(Kind::Int, value)) << "Colors/" << key;
    for (auto& [key, value] : z.pairs("SignalData"))
        EXPECT_TRUE(Parses(Kind::Ints6, value)) << "SignalData/" << key;
    for (auto& [key, value] : z.pairs("LocomotiveTerrainData"))
        EXPECT_TRUE(Parses(Kind::Ints7, value)) << "LocomotiveTerrainData/" << key;
}

// Parsing is not enough for figures that end up as divisors, indexes or narrow fields. The checks
// repeat the game's integer arithmetic where rounding down could turn a small but valid figure
// into zero.
TEST(ZeltoIni, NoDivisorIsZeroAndEveryFigureIsInItsRange)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);

    // Figures the game divides by, or whose quotient must not vanish.
    int64_t miles = z.number("Units", "MILES_PER_MAP_SQUARE");
    EXPECT_GT(miles, 0);
    // Whole squares count, as the division rounds down: at 13 miles to the square, 26 miles give 2
    // and pass, while 25 give 1 and fail.
    EXPECT_GE(z.number("Units", "LAY_TRACK_MAXIMUM_DISTANCE") / miles, 2)
        << "lines span at least two squares";
    // 17 is the lowest rate that passes: 17 * 6 / 100 is 1, whereas 16 * 6 / 100 rounds down to 0.
    EXPECT_GE(z.number("Units", "BASE_WORK_RATE") * 6 / 100, 1) << "a day of work must build something";
    EXPECT_GT(z.number("Units", "BASE_WAGE_RATE"), 0);
    EXPECT_GT(z.number("TunnelData", "CostMultiplier"), 0);
    EXPECT_GT(z.number("Cargo", "CARGO_GENERATOR_POPULATION_DIVISOR_PASS"), 0);
    EXPECT_GT(z.number("Cargo", "CARGO_GENERATOR_POPULATION_DIVISOR_FRT"), 0);
    EXPECT_GT(z.number("Cargo", "CARGO_GENERATOR_RATE_MULTIPLIER"), 0);
    EXPECT_GT(z.number("Units", "LOCOMOTIVE_COST_MULTIPLIER"), 0);
    EXPECT_GT(z.number("Units", "LAND_COST_MULTIPLIER"), 0);
    // Starting from 0 makes the first capacity positive, and the strict comparison refuses two
    // equal steps.
    int64_t previous = 0;
    for (const char* key : {"EXTRATRACKS_0", "EXTRATRACKS_1", "EXTRATRACKS_2", "EXTRATRACKS_3"})
    {
        int64_t capacity = z.number("Units", key);
        EXPECT_GT(capacity, previous) << key << ": each track adds capacity";
        previous = capacity;
    }
    // Terrain percentages are the time a train needs: never below flat ground, so the weighted
    // sums a speed is divided by stay positive.
    EXPECT_EQ(z.number("TerrainRunCosts", "TERRAIN_RUN_TYPE_FLAT"), 100);
    // Here neighbours may be equal, unlike the capacities above. Since flat ground is fixed at 100
    // and comes first in the list, no later type can fall below 100.
    previous = 0;
    for (const char* key : kRunTypeKeys)
    {
        int64_t percent = z.number("TerrainRunCosts", key);
        EXPECT_GE(percent, previous) << key;
        EXPECT_GE(percent * miles / 100, 1) << key;
        previous = percent;
    }
    for (const char* key : {"PULSE_RATE", "ANIM_DELAY", "ANIM_PROB", "CARAT_BLINK_RATE", "TRAIN_FADEIN_SPEED",
                            "TRAIN_FADEOUT_SPEED", "TRAIN_FADEREFRESH_SPEED", "TRAIN_FASTFADE_SPEED",
                            "MEMORY_FOOTPRINT_FLOOR", "MEMORY_FOOTPRINT_PERCENT"})
        EXPECT_GT(z.number("UI", key), 0) << key;
    EXPECT_GE(z.number("UI", "MEMORY_FOOTPRINT_CEIL"), z.number("UI", "MEMORY_FOOTPRINT_FLOOR"));
    // In megabytes 2047 is the last figure that fits: 2048 * 1048576 is 2147483648, one more than
    // a signed 32-bit number holds.
    EXPECT_LT(z.number("UI", "MEMORY_FOOTPRINT_CEIL"), 2048) << "bytes are kept in 32 bits";
    int64_t meter = z.number("UI", "CHEAP_FAST_METER");
    EXPECT_TRUE(meter >= 0 && meter <= 2);
    // Opacities have to fit one byte, from 0 for invisible to 255 for solid.
    for (const char* key : {"TRACK_ATOM_OPACITY", "TRACK_NEAR_ATOM_OPACITY", "BORDER_ALPHA"})
        EXPECT_TRUE(z.number("UI", key) >= 0 && z.number("UI", key) <= 255) << key;
    EXPECT_GT(z.number("ToolTips", "WrapWidth"), 0);
    int64_t depth = z.number("Display", "VideoDepth");
    EXPECT_TRUE(depth == 24 || depth == 32);
    EXPECT_GT(z.number("Debug", "NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN"), 0);
    EXPECT_GT(z.number("Network", "NetworkTickTimeout"), 0);

    // Decade modifiers are 16-bit percents, at least 1.
    for (const char* section :
         {"TrafficModifiers", "PassengerModifiers", "FreightModifiers", "TariffModifiers"})
        for (int year = 1830; year <= 2030; year += 10)
        {
            int64_t percent = z.number(section, std::to_string(year).c_str());
            EXPECT_TRUE(percent >= 1 && percent <= INT16_MAX) << section << "/" << year;
        }

    // Population thresholds count tiers, so they rise.
    for (const char* key :
         {"CARGO_GENERATOR_POPULATION_THRESHOLD_PASS", "CARGO_GENERATOR_POPULATION_THRESHOLD_FRT"})
    {
        std::vector<int64_t> thresholds = z.numbers("Cargo", key, 10);
        // is_sorted lets neighbours be equal, so two tiers may share a threshold. Together with
        // the check that the first is above 0, it makes all ten positive.
        EXPECT_TRUE(std::is_sorted(thresholds.begin(), thresholds.end())) << key;
        EXPECT_GT(thresholds[0], 0) << key;
    }

    // Colours are RGB words; the shortline's colour is an index into them.
    auto colours = z.pairs("Colors");
    for (auto& [name, value] : colours)
    {
        // The file holds colours as decimal numbers: the upper limit is written 16777215 there,
        // and the forbidden magenta 16711935.
        int64_t rgb = std::atoll(value.c_str());
        EXPECT_TRUE(rgb >= 0 && rgb <= 0xFFFFFF) << name;
        EXPECT_NE(rgb, 0xFF00FF) << name << ": magenta is the transparent colour";
    }
    int64_t shortline = z.number("ReservedColors", "ShortlineColor");
    // Indexes count from 0, so an index of 12 needs at least 13 colours in the list.
    EXPECT_TRUE(shortline >= 0 && shortline < (int64_t)colours.size());

    // Player names: at most 50 are read, each kept to 16 characters.
    auto names = z.pairs("PlayerNames");
    EXPECT_LE(names.size(), 50u);
    // The name is the key itself and nothing follows the equals sign, hence the length check on
    // the key and the demand for an empty value.
    for (auto& [name, value] : names)
    {
        EXPECT_LE(name.size(), 16u) << name;
        EXPECT_TRUE(value.empty()) << name;
    }
}

// One terrain line, by the field order of the terrain table.
struct TerrainLine
{
    int64_t row, work, runType, maintenance, signpost, city, subtypes, series, exitTable, metaTable;
    std::string resources;
};

// Splits a line into its ten figures and the resource word. A line with the wrong number of words
// comes back as all zeros with no resources, which the terrain test then reports, because work
// must be above zero.
TerrainLine ReadTerrain(const Zelto& z, const char* key)
{
    std::vector<std::string> words = Words(z.text("TerrainCosts", key));
    TerrainLine t{};
    if (words.size() != 11) return t;
    // The order of these pointers is the order of the figures in the file. Swapping two of them
    // would still parse but would put the values under the wrong names.
    int64_t* fields[10] = {&t.row,  &t.work,     &t.runType, &t.maintenance, &t.signpost,
                           &t.city, &t.subtypes, &t.series,  &t.exitTable,   &t.metaTable};
    for (int i = 0; i < 10; ++i)
        ParseInt(words[(size_t)i], *fields[i]);
    t.resources = words[10];
    return t;
}

// Recomputes the cost of track on each terrain in 64 bits, from the file's own miles, wage and
// land multiplier, and holds the results against the 32-bit limit. Raising one of those three can
// therefore fail this test although no terrain line has changed.
TEST(ZeltoIni, TerrainCostsStayWithin32BitsAndOnlyOpenWaterIsClosed)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);
    int64_t miles = z.number("Units", "MILES_PER_MAP_SQUARE");
    int64_t land = z.number("Units", "LAND_COST_MULTIPLIER");
    int64_t wage = z.number("Units", "BASE_WAGE_RATE");

    // The bare numbers below, 14 for the open ocean and 11 for the mountain peaks, are positions
    // in this key order; a terrain inserted before them would shift both.
    for (int t = 0; t < 26; ++t)
    {
        SCOPED_TRACE(terrainKey(t));
        TerrainLine line = ReadTerrain(z, terrainKey(t));
        EXPECT_TRUE(line.runType >= 0 && line.runType <= 6);
        EXPECT_TRUE(line.signpost == 0 || line.signpost == 1);
        EXPECT_TRUE(line.city == 0 || line.city == 1);
        EXPECT_GT(line.work, 0);
        EXPECT_GE(line.maintenance, 0);
        EXPECT_TRUE(line.subtypes >= 0 && line.subtypes <= 81);
        EXPECT_TRUE(line.exitTable >= -1 && line.exitTable <= 127);
        EXPECT_TRUE(line.metaTable >= -1 && line.metaTable <= 127);
        // Either a single dash for no resources or a run of the listed letters, in either case.
        // find_first_not_of gives npos when no other character occurs.
        EXPECT_TRUE(line.resources == "-" ||
                    line.resources.find_first_not_of("CGTOMFPcgtomfp") == std::string::npos)
            << line.resources;

        // The right of way per square times the land multiplier, and the labour of the
        // diagonal step at the fastest construction rate (three times the wage), in 32 bits.
        int64_t rowPerSquare = line.row * miles * land;
        EXPECT_LE(rowPerSquare, (int64_t)INT32_MAX);
        // The factor 1414 in the next check is the square root of two times 1000, the length of a
        // diagonal step. It leaves room for at most 1518729 of labour per square, since 1518729 *
        // 1414 is 2147482806 and one more would pass the limit.
        int64_t labourPerSquare = line.work * miles * wage * 3 / 100;
        EXPECT_LE(labourPerSquare * 1414, (int64_t)INT32_MAX);

        // A right of way of 9999999 or more per square cannot be bought.
        bool closed = rowPerSquare / 100 >= 9999999;
        // Compares both ways: the ocean must be closed, and no other terrain may be. Closing takes
        // a product of at least 999999900, which still lies below the 32-bit limit of 2147483647,
        // so the ocean can meet both checks.
        EXPECT_EQ(closed, t == 14) << "only the open ocean is closed to track";
        if (t == 14)
        {
            // Type 6 is the last of the seven run types, the one with the highest percentage in
            // TerrainRunCosts.
            EXPECT_EQ(line.runType, 6);
        }

        // Cities stand on any land: the map check refuses a city on a terrain that does not allow
        // one, and the mountain peaks are the one land no town is put on.
        bool landTerrain = (t >= 2 && t <= 12) || t >= 15;
        // Only land other than the peaks must allow a city. Terrains 0, 1, 13 and 14 are not
        // counted as land, and for them either value passes.
        if (landTerrain && t != 11)
        {
            EXPECT_EQ(line.city, 1);
        }
    }
}

// A signal line.
struct SignalLine
{
    std::string name;
    // The six figures in file order. A type is offered from first up to but not including last, so
    // one that runs from 1850 to 1870 is gone in 1870.
    int64_t first, last, install, upkeep, factor, cap;
};

std::vector<SignalLine> ReadSignals(const Zelto& z)
{
    std::vector<SignalLine> out;
    for (auto& [key, value] : z.pairs("SignalData"))
    {
        std::vector<int64_t> v;
        // A malformed line still gets its entry, filled with zeros, so the list keeps one entry
        // for each line of the section. Such an entry fails the check that first lies before last
        // and counts as offered in no year.
        if (!ParseInts(value, 6, v)) v.assign(6, 0);
        out.push_back({key, v[0], v[1], v[2], v[3], v[4], v[5]});
    }
    return out;
}

// Takes its own copy, so the caller's string keeps its capitals. Both sides of the locomotive name
// lookup pass through here, which makes that match ignore case.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), ::tolower);
    return s;
}

// Lets the game's table parse the lines and then checks the types it built, first one by one and
// then year by year. The raw lines are read a second time only for what the table does not show,
// such as the word none in place of an upgrade.
TEST(ZeltoIni, LocomotivesSpanTheEras)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);
    // The locomotive table reads the lines; at the game's first year (1800) no type has reached
    // its years yet, so the figures stay as the file gives them.
    ScopedCaptureLogger log;
    LocoTable table;
    ASSERT_EQ(table.ReadFromIni(ZeltoPath().c_str()), 0);
    ASSERT_GT(table.GetCount(), 0);
    // The table reports a faulty line in the log and not through its return code alone, so the
    // messages are searched as well. The capture has to exist before ReadFromIni runs.
    EXPECT_FALSE(log->contains("is incomplete")) << "every line gives every field";
    EXPECT_FALSE(log->contains("of 7 figures"));
    EXPECT_FALSE(log->contains("returns to itself"));

    // Keys are lower case, so two types that differ only in capitals count as repeated. The
    // pointers lead into the table and hold only as long as it does.
    std::map<std::string, const LocoType*> byName;
    for (int i = 0; i < table.GetCount(); ++i)
        EXPECT_TRUE(byName.emplace(Lower(table.GetLocoType(i)->m_strName), table.GetLocoType(i)).second)
            << "repeated type " << table.GetLocoType(i)->m_strName;
    for (auto& [key, value] : z.pairs("LocomotiveTerrainData"))
    {
        auto type = byName.find(Lower(key));
        ASSERT_NE(type, byName.end()) << "terrain row for no type: " << key;
        // Flat ground is the base of 100 percent, and the other terrains may only be slower.
        EXPECT_EQ(type->second->m_iTerrainPercent[0], 100) << key;
        for (int32_t p : type->second->m_iTerrainPercent)
            EXPECT_GE(p, 100) << key;
    }

    std::set<int32_t> pictures;
    int32_t previousFirst = 0;
    const auto lines = z.pairs("LocomotiveData");
    // The loop below takes lines[i] as the source of type i. That holds only if the table kept
    // every line in file order, and equal counts are the condition for it.
    ASSERT_EQ((int)lines.size(), table.GetCount());
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const LocoType& l = *table.GetLocoType(i);
        SCOPED_TRACE(l.m_strName);
        EXPECT_FALSE(l.m_strText.empty());
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_GE(l.m_iSpeed[c], 5);
            EXPECT_GE(l.m_iCapacity[c], 1);
        }
        EXPECT_TRUE(l.m_iEfficiency[0] >= 1 && l.m_iEfficiency[0] <= 100);
        EXPECT_GT(l.m_iFigure6, 0);
        EXPECT_TRUE(l.m_iFigure12 > 0 && l.m_iFigure12 <= INT16_MAX); // sent as a word
        EXPECT_TRUE(l.m_iFirstYear >= 1830 && l.m_iFirstYear <= 2030);
        // At least three years of service: a type of 1850 has to last until 1853 or later.
        EXPECT_GT(l.m_iLastYear, l.m_iFirstYear + 2) << "a type serves before it is announced obsolete";
        EXPECT_GE(l.m_iFirstYear, previousFirst) << "types are listed by first year";
        previousFirst = l.m_iFirstYear;
        EXPECT_GT(l.m_iPricePercent, 0);
        EXPECT_GT(l.m_iMaintenancePercent, 0);
        EXPECT_GE(l.m_iPicture, 0);
        EXPECT_TRUE(pictures.insert(l.m_iPicture).second) << "picture shared";
        // Wire-fed types, and only those, have a terrain row: the row is what marks a type as
        // needing electrified track.
        EXPECT_EQ(l.IsElectric(), l.RequiresElectrification());
        EXPECT_EQ(l.IsElectric(), l.m_iCategory == LOCO_CATEGORY_ELECTRIC);
        if (l.IsElectric())
        {
            // A type that needs wires must not appear before wires can be bought.
            EXPECT_GE(l.m_iFirstYear, z.number("Units", "ELECTRIFICATION_DATE_AVAILABLE"));
        }
        // A line that names an upgrade names a type of the table.
        const std::string& value = lines[(size_t)i].second;
        // Looks at the last six characters, the four letters with their quotation marks. The size
        // is tested first because size() - 6 would wrap around to a huge number for a shorter
        // value.
        const bool none = value.size() >= 6 && value.compare(value.size() - 6, 6, "\"none\"") == 0;
        EXPECT_EQ(l.m_iUpgrade < 0, none) << value;
        if (const LocoType* target = table.GetLocoType(l.m_iUpgrade))
        {
            // The newer type must be strictly later. Following upgrades therefore always moves
            // forward in time and can never come back to a type already passed.
            EXPECT_GT(target->m_iFirstYear, l.m_iFirstYear) << "upgrades lead to newer types";
        }
    }

    // Every year from 1830 has a type that needs no wires, none has more than the ten types the
    // table keeps in service at once, and the best signalling offered lets the fastest run.
    std::vector<SignalLine> signals = ReadSignals(z);
    // Runs thirty years past 2030, the latest first year allowed above, so a gap left by types
    // that retire late is found too.
    for (int year = 1830; year <= 2060; ++year)
    {
        SCOPED_TRACE(year);
        int inService = 0, unwired = 0;
        int64_t fastest = 0, bestCap = 0;
        for (int i = 0; i < table.GetCount(); ++i)
        {
            const LocoType& l = *table.GetLocoType(i);
            // The last year is excluded, so a type that ends in 1900 and one that begins in 1900
            // do not overlap and take one place between them.
            if (l.m_iFirstYear <= year && year < l.m_iLastYear)
            {
                ++inService;
                // Adds 1 for a type that runs without wires and 0 for the others.
                unwired += !l.RequiresElectrification();
                fastest = std::max<int64_t>({fastest, l.m_iSpeed[0], l.m_iSpeed[1]});
            }
        }
        for (const SignalLine& s : signals)
            if (s.first <= year && year < s.last) bestCap = std::max(bestCap, s.cap);
        EXPECT_LE(inService, kLocoMaxInService);
        EXPECT_GE(unwired, 1);
        // Compares the highest cap with the fastest type of either class in the same year. A new
        // fast locomotive can fail here until a signal type with a cap to match is offered from
        // its first year.
        EXPECT_GE(bestCap, fastest);
    }
}

// Signal types must overlap or meet without a gap, and each of the three tunnel rows must hold
// figures the game can use.
TEST(ZeltoIni, SignalsAndTunnelsCoverTheirYears)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);
    std::vector<SignalLine> signals = ReadSignals(z);
    ASSERT_FALSE(signals.empty());
    for (const SignalLine& s : signals)
    {
        SCOPED_TRACE(s.name);
        EXPECT_LE(s.name.size(), 31u);
        EXPECT_LT(s.first, s.last);
        EXPECT_GT(s.factor, 0);
        EXPECT_GT(s.cap, 0);
        EXPECT_GE(s.install, 0);
        EXPECT_GE(s.upkeep, 0);
    }
    // New track takes the oldest type still offered, so some type is offered in every year.
    for (int year = 1830; year <= 2060; ++year)
        EXPECT_TRUE(std::any_of(signals.begin(), signals.end(),
                                [year](const SignalLine& s) { return s.first <= year && year < s.last; }))
            << year;

    for (const char* row : {"1", "2", "3"})
    {
        std::vector<int64_t> v = z.numbers("TunnelData", row, 4);
        EXPECT_TRUE(v[0] >= 1830 && v[0] <= 2030) << row;
        // The upper bound is the figure that the engine options test takes as the mark of a tunnel
        // row that was not read, so a real cost has to stay below it.
        EXPECT_TRUE(v[1] > 0 && v[1] < 9999999) << row;
        EXPECT_GE(v[2], 0) << row;
        EXPECT_TRUE(v[3] >= 0 && v[3] <= 5) << row;
        // The work of a tunnel is cost x multiplier / 100, kept in 32 bits.
        EXPECT_LE(v[1] * z.number("TunnelData", "CostMultiplier") / 100, (int64_t)INT32_MAX) << row;
    }
}

// Checks each car line against its format and collects the years by kind, then asks for every kind
// and year whether a car is there. Replacing a car without letting the years meet leaves a hole
// that the second half reports.
TEST(ZeltoIni, CarLinesFollowTheirFormatAndFillEveryList)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);
    // One letter for each kind of car. T stands for tenders, which are counted and not checked by
    // year.
    const std::string kinds = "PDTCOLGMWBZS";
    std::map<char, std::vector<std::pair<int64_t, int64_t>>> byKind;
    int tenders = 0;
    auto cars = z.pairs("CarData");
    EXPECT_LE(cars.size(), 127u);
    for (auto& [key, value] : cars)
    {
        SCOPED_TRACE(key);
        // " %c %d %d %d": one letter and three numbers.
        std::vector<std::string> words = Words(value);
        ASSERT_EQ(words.size(), 4u);
        ASSERT_EQ(words[0].size(), 1u);
        char kind = words[0][0];
        EXPECT_NE(kinds.find(kind), std::string::npos) << "unknown kind " << kind;
        int64_t first = 0, end = 0, figure = 0;
        ASSERT_TRUE(ParseInt(words[1], first) && ParseInt(words[2], end) && ParseInt(words[3], figure));
        EXPECT_LT(first, end);
        EXPECT_TRUE(figure >= 0 && figure <= INT16_MAX);
        if (kind == 'T') ++tenders;
        // Keeps the years as a half-open range like the signals: the first is included, the end is
        // not.
        byKind[kind].emplace_back(first, end);
    }
    // Steam types draw the second tender row, the others the first; at most seven are kept.
    EXPECT_GE(tenders, 2);
    EXPECT_LE(tenders, 7);
    // Every list that the map view draws from holds a car in every year of play.
    for (char kind : kinds)
    {
        if (kind == 'T') continue;
        for (int year = 1830; year <= 2060; ++year)
        {
            // operator[] makes an empty list for a kind without a single line. any_of is false for
            // an empty list, so a missing kind fails in each year.
            auto& rows = byKind[kind];
            EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                    [year](auto& r) { return r.first <= year && year < r.second; }))
                << "no car of kind " << kind << " in " << year;
        }
    }
}

// The game's own readers take the file.

TEST(ZeltoIni, DebugOptionsAndLogLevelsRead)
{
    Zelto z;
    ASSERT_EQ(z.code, INI_OK);
    DebugOptions options;
    // Set to a value the file cannot supply, since the range test demands more than 0. The 5
    // expected below thus proves that the reader wrote the field.
    options.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1;
    EXPECT_EQ(ReadDebugOptions(z.ini, options), 0);
    EXPECT_EQ(options.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN, 5);
    EXPECT_EQ(options.GAME_TICK_CODE_SLEEPS_NICELY, 1);
    EXPECT_FALSE(options.FORBID_AI_BUILD);

    ScopedCaptureLogger log;
    GetApp().ReadLogLevels(z.ini);
    // A level lets through its own messages and the graver ones. Warnings without information mean
    // that Network stands at W, and errors without warnings mean that AI stands at E.
    EXPECT_TRUE(log->isEnabled(LOGCAT_Network, LOG_WARNING));
    EXPECT_FALSE(log->isEnabled(LOGCAT_Network, LOG_INFO));
    EXPECT_TRUE(log->isEnabled(LOGCAT_AI, LOG_ERROR));
    EXPECT_FALSE(log->isEnabled(LOGCAT_AI, LOG_WARNING));
}

// Builds a small application folder with nothing but the main ini and points the application at
// it, so the path lookup is tested together with the reading.
TEST(ZeltoIni, GameObjectReadsItFromTheGameFolder)
{
    // The game finds its main ini under GameData of the application folder; no ai.ini is there,
    // which is only logged.
    TempDir dir;
    SavedRandomOwners owners; // the main ini hands the streams to the game's threads
    std::filesystem::create_directories(dir.file("GameData"));
    std::filesystem::copy_file(ZeltoPath(), dir.file("GameData/zelto.ini"));
    // The folder belongs to the shared application object. It is put back right after ReadMainIni,
    // before the checks, because the temporary folder goes away with this test.
    std::string saved = GetApp().GetAppDirectory();
    GetApp().SetAppDirectory(dir.path());

    ScopedCaptureLogger log;
    CVaspIniFile ini;
    ASSERT_EQ(ini.Open(GetApp().GetMainIniPath().c_str()), INI_OK);
    int code = GetGame().ReadMainIni(ini);
    GetApp().SetAppDirectory(saved);

    EXPECT_EQ(code, 0);
    // The expected figures are written out, so changing one of these defaults in the file means
    // changing it here as well.
    EXPECT_EQ(GetGame().m_iNetworkTickTimeout, 10);
    EXPECT_EQ(GetGame().m_iNetworkTickWarnDelay, 10);
    EXPECT_EQ(GetGame().m_iVideoDepth, 32);
    EXPECT_EQ(GetGame().m_iShortlineColor, 12);
    EXPECT_TRUE(log->contains("VideoDepth explicitly set to 32"));
    EXPECT_TRUE(log->contains("UseHardwareTransparentBlt explicitly set to 0"));
    EXPECT_TRUE(log->contains("UseHardwareAcceleration explicitly set to 1"));
    EXPECT_TRUE(log->contains("for personality info"));
    EXPECT_GE(GetPlayerNameCount(), 24);
    EXPECT_EQ(GetPlayerName(0), "Amos Whitcombe");
}

// Reads the file by two routes, the engine options and the plain reader behind Zelto, and compares
// them. Most figures may thus change in the file without an edit here, while a field filled from
// the wrong key is noticed if the two values differ.
TEST(ZeltoIni, EngineOptionsReadEveryEngineSection)
{
    CEngineOptions options;
    ASSERT_EQ(options.ReadFromIni(ZeltoPath().c_str()), 0);
    Zelto z;

    EXPECT_EQ(options.nMilesPerGameSquare, z.number("Units", "MILES_PER_MAP_SQUARE"));
    EXPECT_EQ(options.nBaseWorkRate, z.number("Units", "BASE_WORK_RATE"));
    EXPECT_EQ(options.nStationCostNew, z.number("Costs", "STATION_COST_NEW"));
    // Index 0 holds the passenger figure and index 1 the freight figure.
    EXPECT_EQ(options.nCG_PopulationDivisor[1], z.number("Cargo", "CARGO_GENERATOR_POPULATION_DIVISOR_FRT"));
    EXPECT_EQ(options.nCG_PopulationThresholds[0][9],
              z.numbers("Cargo", "CARGO_GENERATOR_POPULATION_THRESHOLD_PASS", 10)[9]);
    // The index is the number of decades since 1830: 1950 gives 120 / 10 = 12, and 2030 in the
    // next line gives 20, the last entry.
    EXPECT_EQ(options.nPassengerModifiers[12], z.number("PassengerModifiers", "1950"));
    EXPECT_EQ(options.nTariffModifiers[20], z.number("TariffModifiers", "2030"));
    EXPECT_EQ(options.nTunnelCostMultiplier, z.number("TunnelData", "CostMultiplier"));
    EXPECT_EQ(options.nExtraTracks[3], z.number("Units", "EXTRATRACKS_3"));
    EXPECT_EQ(options.nBuildShortlineCost, z.number("Influence", "BUILD_SHORTLINE_COST"));
    EXPECT_EQ(options.nManagerCostPerMonth, z.number("Units", "MANAGER_COST_PER_MONTH"));
    EXPECT_FLOAT_EQ(options.m_nOnTheWayThresholdMultiTile, 0.7f);

    EXPECT_EQ(options.GetSignalTypeCount(), (int)ReadSignals(z).size());
    EXPECT_STREQ(options.GetSignalType(0)->szName, "Timetable");
    for (int row = 0; row < kTunnelRowCount; ++row)
        EXPECT_LT(options.tunnelData[row].iCost, 9999999) << "tunnel row " << row + 1 << " read";

    // The ocean cannot be bought; the no-terrain record carries the cheapest land and work.
    EXPECT_GE(options.terrainPieces[TERRAIN_TYPE_OCEAN].iCostToBuyROWPerTile * options.nLandCostMultiplier /
                  100,
              9999999);
    // Record 0 is no terrain of its own, so the loop starts at 1 and compares each real one with
    // it. A terrain line made cheaper must pull the figures of record 0 down with it.
    for (int t = 1; t < TERRAIN_TYPE_COUNT; ++t)
    {
        EXPECT_LE(options.terrainPieces[0].iCostToBuyROWRaw, options.terrainPieces[t].iCostToBuyROWRaw);
        EXPECT_LE(options.terrainPieces[0].iWUToBuildTrackRaw, options.terrainPieces[t].iWUToBuildTrackRaw);
    }
    EXPECT_EQ(options.terrainPieces[TERRAIN_TYPE_GRASS].cResources[1], 2) << "cattle likely on grass";
    EXPECT_EQ(options.terrainPieces[TERRAIN_TYPE_OCEAN].cResources[0], 1) << "a dash marks none";
    for (int r = 0; r < TERRAIN_RUN_TYPE_COUNT; ++r)
        EXPECT_GT(options.terrainRunCosts[r], 0) << r;
}

// Runs the loader that fills the display options and the local engine options in one call. Both
// are shared objects that keep these values after the test, apart from the options held by the
// game object.
TEST(ZeltoIni, LoadAllOptionsTakesItAsTheMainIni)
{
    TempDir dir; // no user.ini: the user's sets keep their defaults
    ASSERT_EQ(LoadAllOptions(ZeltoPath().c_str(), dir.file("user.ini").c_str()), 0);
    EXPECT_EQ(GetDisplayOptions().m_iCheapFastMeter, 2);
    EXPECT_EQ(GetDisplayOptions().m_iTrackNearAtomOpacity, 32);
    // The file gives a percentage and the option keeps a fraction, so 50 arrives as 0.5.
    EXPECT_FLOAT_EQ(GetDisplayOptions().m_fUnionAreaFraction, 0.5f);
    EXPECT_EQ(GetDisplayOptions().m_iFourCarLevel, 500);
    EXPECT_EQ(GetLocalEngineOptions().nMilesPerGameSquare, 13); // the default map's tiles
    EXPECT_GT(GetLocalEngineOptions().GetSignalTypeCount(), 0);
}

} // namespace
