// Railroad names: the generator's loop over naming methods and passes, each method's candidate,
// the abbreviation rule and check, the compass direction, the map's naming words, and the list of
// player names read from the main ini.
#include "companies/RailroadNaming.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioPlayerDescription.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/VaspIniFile.h"
#include "world/City.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <strings.h>
#include <vector>

namespace
{
// Builds a railroad name and its abbreviation from the cities at the two ends of a track.
// GenerateRailroadName chooses a method, MakeRailroadNameCandidate words it,
// MakeDirectionalRailroadName derives the abbreviation, and ValidateRailroadName checks that no
// player uses it. A refusal at any of these steps makes the loop draw another method, while a name
// that is too long is retried with the same method in a shorter form. The words come from the
// map's tables through GetGame(), so the map has to be loaded first. The list of player names is
// separate state, guarded by this lock.
std::mutex s_namesLock;
// Each machine reads its own list, so every machine of a game picks from the same one.
PerMachine<std::vector<std::string>> s_playerNames;

// Both tables run clockwise from north, and their order must match the 0 to 7 that
// CompassDirection returns.
const char* const kLongDirections[8] = {"Northern", "Northeastern", "Eastern", "Southeastern",
                                        "Southern", "Southwestern", "Western", "Northwestern"};
// The fifth is "Southern", not "South".
const char* const kShortDirections[8] = {"North",    "Northeast", "East", "Southeast",
                                         "Southern", "Southwest", "West", "Northwest"};

// Candidates past this many consecutive passes of one method give it up.
constexpr int kMaxPasses = 9;
// The Great names stop once this many companies carry one.
constexpr int kMaxGreatNames = 2;
// Warnings start after this many candidates.
constexpr int kWarnIterations = 100;

void trace(const char* format, ...) VM_PRINTF(1, 2);
void trace(const char* format, ...)
{
    if (!theDebugOptions.TRACE_RR_NAMING || !theLogger) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a city name is not read as a
    // format.
    theLogger->log(LOG_INFO, "%s", buffer);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool startsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

CRegionTable& stateTable()
{
    return GetGame().GetTileGrid().GetStateTable();
}

// The city's state as the map names it; false when the city has no state of the table (its
// "<unknown>" would otherwise become a railroad's name).
bool stateText(const CCity& city, std::string& out)
{
    if (!stateTable().GetEntry(city.GetState())) return false;
    out = city.GetStateText();
    return !out.empty();
}

bool oceanWord(const CCity& city, std::string& out)
{
    CRegionEntry* row = stateTable().GetEntry(city.GetState());
    // A state without ocean words is a normal refusal: the method fails and the generator draws
    // another.
    if (!row || row->m_words3.getCount() <= 0)
    {
        trace("NAMES: Can't get a legal ocean name out of city %s", city.GetName().c_str());
        return false;
    }
    const char* word = row->PickWord3();
    if (!word || !*word) return false;
    out = word;
    return true;
}

bool landmarkWord(const CCity& city, std::string& out)
{
    return GetLandmarkName(city.GetState(), out);
}

bool regionName(const CCity& city, std::string& out)
{
    CTileGrid& grid = GetGame().GetTileGrid();
    // The table is asked first, as in stateText, so a region without an entry does not supply a
    // name.
    if (!grid.GetRegionTable().GetEntry(city.GetRegion())) return false;
    out = grid.GetRegionName(city.GetRegion(), 0);
    return !out.empty();
}

// From the first city's first tile to the second's; without a second city, any direction.
int namingDirection(const CCity& first, const CCity* second)
{
    if (second)
        return CompassDirection(first.GetTileX(0), first.GetTileY(0), second->GetTileX(0),
                                second->GetTileY(0));
    const int d = GetGame().GetUIRandom().Random(0, 7, "Naming RR legal direction");
    // Keeps the result a valid index into the two direction tables.
    return d >= 0 && d < 8 ? d : 0;
}

int countGreatNames()
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    // Held for the whole scan, so that the slots and names are read under the array's own lock.
    platform::CriticalSectionLock hold(players.GetLock());
    int count = 0;
    for (int i = 0; i < players.GetSlotCount(); ++i)
    {
        const CPlayer* player = players.GetPlayer(i);
        // Matches the word anywhere in a name, so a company called "Greatfield RR" counts as well,
        // whichever way it got its name.
        if (player && player->GetRailroadName().find("Great") != std::string::npos) ++count;
    }
    return count;
}

// "Railroad No. n" with the first free abbreviation "RRn": at most 99 companies hold the others.
void makeNumberedName(std::string& name, std::string& abbreviation)
{
    char text[16] = "RR99";
    for (int n = 1; n <= 99; ++n)
    {
        std::snprintf(text, sizeof text, "RR%d", n);
        // Stops at the first free number. If none of the 99 passes, text is left at "RR99", so the
        // caller still gets a name.
        if (ValidateRailroadName(text, nullptr)) break;
    }
    abbreviation = text;
    // Dropping the two letters leaves the number: "RR7" gives "Railroad No. 7".
    name = "Railroad No. " + abbreviation.substr(2);
}

} // namespace

// Returns 0 on success, 6 when the section is missing or empty, or the code of the key that could
// not be read. Names are appended, so a second call adds to the list, and names read before a
// failure stay in it.
int ReadPlayerNames(const CVaspIniFile& ini)
{
    int section = ini.FindSection("PlayerNames");
    int count = ini.GetKeyCount(section);
    if (section < 0 || count <= 0) return 6;
    std::lock_guard<std::mutex> hold(s_namesLock);
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        // The key's own name is the player name; its value is not read.
        int code = ini.GetKeyName(section, i, name);
        if (code != 0) return code;
        // Names beyond the limit are dropped without an error, though the remaining keys are still
        // read.
        if ((int)s_playerNames.Get().size() < kMaxPlayerNames) s_playerNames.Get().push_back(name);
    }
    return 0;
}

int GetPlayerNameCount()
{
    std::lock_guard<std::mutex> hold(s_namesLock);
    return (int)s_playerNames.Get().size();
}

// Returns a copy, which stays valid after the lock is released; an index out of range gives an
// empty string.
std::string GetPlayerName(int index)
{
    std::lock_guard<std::mutex> hold(s_namesLock);
    return index >= 0 && index < (int)s_playerNames.Get().size() ? s_playerNames.Get()[index] : std::string();
}

// Returns 0 for north and counts clockwise to 7 for northwest, with y growing southwards. The
// signs of dx and dy pick a diagonal, and the slope then turns it by one step if the line runs
// close to an axis. For dx 10 and dy -3 the base is 1 (northeast), the slope is -0.3, and 1 + 1
// gives 2, east. Identical points also give 2.
int CompassDirection(int x1, int y1, int x2, int y2)
{
    // Widened before subtracting, so coordinates far apart cannot overflow an int.
    const int64_t dx = (int64_t)x2 - x1;
    const int64_t dy = (int64_t)y2 - y1;
    int base;
    if (dx >= 0)
        base = dy < 0 ? 1 : 3;
    else
        base = dy >= 0 ? 5 : 7;
    // Fixed slopes replace the division when a difference is zero. They lie well outside the 0.6
    // and 1.7 limits, so a straight line always leaves the diagonal.
    double slope;
    if (dx == 0)
        slope = dy > 0 ? 100.0 : -100.0;
    else if (dy == 0)
        slope = dx > 0 ? 0.01 : -0.01;
    else
        slope = (double)dy / (double)dx;
    // The sign says which neighbour of the diagonal is the horizontal one. For base 1 the slope is
    // negative, so subtracting the sign leads to 2 (east) and adding it leads to 0 (north).
    const int sign = slope > 0 ? 1 : -1;
    int result = base;
    if (std::fabs(slope) < 0.6)
        result = base - sign;
    else if (std::fabs(slope) > 1.7)
        result = base + sign;
    // Wraps the one case past the end: dx -10 and dy -30 give base 7 and slope 3, so 7 + 1 = 8
    // becomes 0, north.
    return (result + 8) % 8;
}

// The text is left untouched when the state has no landmark words, but it is emptied when the word
// picked is null or empty.
bool GetLandmarkName(int state, std::string& text)
{
    CRegionEntry* row = stateTable().GetEntry(state);
    if (row && row->m_words2.getCount() > 0)
    {
        const char* word = row->PickWord2();
        text = word ? word : "";
        return !text.empty();
    }
    trace("NAMES: Can't get a landmark out of state %d (%s)", state,
          row ? row->m_strKeyName.c_str() : "<????}");
    return false;
}

const char* GetStateName(int id)
{
    return GetGame().GetTileGrid().GetStateName(id, 0);
}

int GetStateIdByName(const char* name)
{
    return name ? GetGame().GetTileGrid().FindState(name) : -1;
}

int GetCountryIdByName(const char* name)
{
    return name ? GetGame().GetTileGrid().FindCountry(name) : -1;
}

const char* GetCountryName(int id)
{
    return GetGame().GetTileGrid().GetCountryName(id, 0);
}

// Checks only the abbreviation's length and whether a player already uses it. A null counts as
// empty. The message is written only on refusal and begins with the abbreviation, as in "ABC
// already used."
bool ValidateRailroadName(const char* abbreviation, std::string* message)
{
    const std::string text = abbreviation ? abbreviation : "";
    const char* reason = nullptr;
    if (text.size() < kMinRailroadAbbrev)
        reason = " too short.";
    else if (text.size() > kMaxRailroadAbbrev)
        reason = " too long.";
    else if (CGameInterface::FindPlayerUsingName(text.c_str()) != -1)
        reason = " already used.";
    if (!reason) return true;
    if (message) *message = text + reason;
    return false;
}

// Takes letters word by word, then validates the result; the abbreviation is written only on
// success. A message pointer also marks the name as typed by a user, which lifts the rule against
// repeated words.
bool MakeDirectionalRailroadName(const char* name, std::string& abbreviation, std::string* message)
{
    if (!name || !*name) return false;
    const std::string text = name;
    std::string made;
    std::string previous;
    bool anyWord = false;
    size_t p = 0;
    for (;;)
    {
        while (p < text.size() && isBlank(text[p]))
            ++p;
        if (p >= text.size()) break;
        const size_t start = p;
        while (p < text.size() && !isBlank(text[p]))
            ++p;
        const std::string word = text.substr(start, p - start);

        // A generated name may not repeat a word; the user may.
        if (!message && anyWord && word.compare(0, previous.size(), previous) == 0) return false;
        // Taken from this word to the end of the text, so "Railroad" or "RR" is special only as
        // the last word with no blank after it. "Boston Railroad" becomes "BRR", but once three
        // letters are there only "R" is added, so "A & B Railroad" becomes "A&BR".
        const std::string rest = text.substr(start);
        if ((rest == "Railroad" || rest == "RR") && made.size() < 3)
            made += "RR";
        else if (startsWith(word, "Northeast"))
            made += "NE";
        else if (startsWith(word, "Southeast"))
            made += "SE";
        else if (startsWith(word, "Northwest"))
            made += "NW";
        else if (startsWith(word, "Southwest"))
            made += "SW";
        else if (!startsWith(word, "and"))
            made += word[0];
        // Only neighbouring words are compared, and only by their beginning, so "York Yorkshire"
        // is refused as well.
        previous = word;
        anyWord = true;
    }
    // Blanks alone name nothing.
    if (!anyWord) return false;
    // Pads a result that is too short, such as the single letter from a name of one word.
    if (made.size() < kMinRailroadAbbrev) made += "RR";

    const bool picked = ValidateRailroadName(made.c_str(), message);
    if (picked) abbreviation = made;
    trace("NAMES: Considering RR name \"%s\" (%s), fPicked = %d", name, made.c_str(), picked ? 1 : 0);
    return picked;
}

// Words one candidate for a method. A higher pass gives a shorter form, and false means that the
// method has no further form or lacks a city or word it needs. The candidate is written only when
// the result is true.
bool MakeRailroadNameCandidate(int method, int pass, const CCity* firstCity, const CCity* secondCity,
                               std::string& candidate)
{
    if (!firstCity || pass < 0) return false;
    const CCity& first = *firstCity;
    const CCity* second = secondCity;
    const std::string suffix = pass == 0 ? " Railroad" : " RR";
    // The full name below pass k, the short name from pass k on.
    auto name = [pass](const CCity& city, int k) -> std::string
    { return pass < k ? city.GetName() : city.GetShortName(); };
    // Worked out anew at each call, so without a second city the direction may differ from one
    // pass to the next.
    auto direction = [&](int k) -> std::string
    {
        const int d = namingDirection(first, second);
        return pass < k ? kLongDirections[d] : kShortDirections[d];
    };
    // False without a second city, so methods 14 to 16 may dereference second once this has been
    // tested.
    const bool otherState = second && second->GetState() != first.GetState();
    std::string a, b, c;

    switch (method)
    {
    // The passes give the full name with " Railroad", the full name with " RR", then the short
    // name with " RR".
    case 0:
        if (pass > 2) return false;
        candidate = name(first, 2) + suffix;
        return true;
    // Shortens one part at a time: the direction at pass 1, the second city at pass 2 and the
    // first city at pass 3.
    case 3:
        if (!second || pass > 3) return false;
        candidate = name(first, 3) + " " + name(*second, 2) + " and " + direction(1);
        return true;
    case 4:
        if (pass > 3) return false;
        candidate = name(first, 3) + (pass == 0 ? " and " : " ") + direction(2);
        return true;
    case 5:
        if (!second || pass > 2 || !oceanWord(*second, a)) return false;
        candidate = name(*second, 2) + ", " + name(first, 1) + " and " + a;
        return true;
    case 6:
    {
        if (pass > 2) return false;
        // Drawn before the ocean word is looked up, so the UI random sequence advances even if the
        // method then fails.
        const char* joint = GetGame().GetUIRandom().Random(0, 9, nullptr) < 5 ? " and " : " ";
        if (!oceanWord(second ? *second : first, a)) return false;
        candidate = name(first, 1) + joint + a;
        return true;
    }
    // Nothing in this form can be shortened, so a second pass would only repeat the same text;
    // hence the limit to pass 0.
    case 7:
        if (pass > 0 || !stateText(first, a)) return false;
        candidate = a + " Central";
        return true;
    case 8:
        if (pass > 0 || !stateText(first, a)) return false;
        candidate = "Central " + a;
        return true;
    case 9:
        if (pass > 0 || !stateText(first, a) || !oceanWord(first, b)) return false;
        candidate = a + " " + b;
        return true;
    case 10:
        if (pass > 2 || !stateText(first, a)) return false;
        candidate = a + " " + direction(second ? 1 : 2);
        return true;
    case 11:
        // Without a second city there is nothing to compare.
        if (pass > 1 || otherState || !stateText(first, a)) return false;
        candidate = a + suffix;
        return true;
    case 12:
        if (pass > 1) return false;
        candidate = "Great " + direction(1) + suffix;
        return true;
    case 14:
        if (!otherState || pass > 0 || !stateText(first, a) || !stateText(*second, b)) return false;
        candidate = a + " and " + b;
        return true;
    case 15:
        if (!otherState || pass > 0 || !stateText(first, a) || !stateText(*second, b) || !oceanWord(first, c))
            return false;
        candidate = a + ", " + b + " and " + c;
        return true;
    case 16:
        if (!otherState || pass > 2 || !stateText(*second, b)) return false;
        candidate = name(first, 2) + " and " + b + suffix;
        return true;
    case 17:
        if (pass > 1 || !regionName(first, a)) return false;
        candidate = a + suffix;
        return true;
    // Two numbers share this form, as in the pairs below, so the even draw over 0 to 29 picks it
    // twice as often as a form with one number.
    case 18:
    case 19:
        if (!second || pass > 1 || !landmarkWord(*second, b)) return false;
        candidate = name(first, 1) + " and " + b;
        return true;
    case 20:
    case 21:
        if (!second || pass > 1 || !landmarkWord(first, a)) return false;
        candidate = a + " and " + name(*second, 1);
        return true;
    case 22:
    case 23:
        if (!second || pass > 0 || !stateText(first, a) || !landmarkWord(*second, b)) return false;
        candidate = a + " " + b;
        return true;
    case 24:
    case 25:
        if (pass > 1 || !landmarkWord(first, a)) return false;
        candidate = a + suffix;
        return true;
    case 26:
    case 27:
        // Two landmarks need two cities.
        if (!second || pass > 1 || !landmarkWord(first, a) || !landmarkWord(*second, b)) return false;
        // Cities whose states offer the same landmark would otherwise give a name like "X & X";
        // case is ignored.
        if (strcasecmp(a.c_str(), b.c_str()) == 0) return false;
        candidate = a + " & " + b + suffix;
        return true;
    case 28:
        if (pass > 0 || !landmarkWord(first, a) || !oceanWord(first, b)) return false;
        candidate = a + " and " + b;
        return true;
    case 29:
    {
        if (pass > 0) return false;
        CRegionEntry* country = GetGame().GetTileGrid().GetCountryTable().GetEntry(first.GetCountry());
        if (!country) return false;
        const char* word = country->PickWord1();
        if (!word || !*word) return false;
        candidate = word;
        return true;
    }
    // Drawing one of these costs an iteration and leads to another draw.
    default: // 1, 2 and 13 among them
        return false;
    }
}

// Both outputs are set on every return, if need be with a numbered name. Each turn of the loop
// tries one method at one pass, and pass 0 means that a new method is to be drawn.
void GenerateRailroadName(int player, const CCity* firstCity, const CCity* secondCity, std::string& name,
                          std::string& abbreviation)
{
    if (!firstCity)
    {
        makeNumberedName(name, abbreviation);
        LogLine(LOG_ERROR, "GenerateRailroadName has no first city for player %d; using %s (%s)", player,
                name.c_str(), abbreviation.c_str());
        return;
    }
    const char* firstName = firstCity->GetName().c_str();
    const char* secondName = secondCity ? secondCity->GetName().c_str() : "";
    CRandomGenerator& ui = GetGame().GetUIRandom();

    std::string suggestedName, suggestedAbbreviation;
    std::string candidate, made;
    int method = 0;
    int pass = 0;
    for (int iteration = 1;; ++iteration)
    {
        // Bounds the loop when the names that can be formed are all refused.
        if (iteration > kMaxNamingIterations)
        {
            makeNumberedName(name, abbreviation);
            LogLine(LOG_ERROR,
                    "GenerateRailroadName found no free name for %s to %s track in %d tries; using %s (%s)",
                    firstName, secondName, kMaxNamingIterations, name.c_str(), abbreviation.c_str());
            return;
        }
        if (iteration > kWarnIterations)
            LogLine(LOG_ERROR, "More than 100 iterations trying to pick a name for %s to %s track", firstName,
                    secondName);
        // The generated forms run out of passes and fail well before this. A scenario's name does
        // not get shorter with the pass, so one that is too long is retried until it is given up
        // here; the reset then makes the code below draw a method.
        if (pass > kMaxPasses)
        {
            LogLine(LOG_ERROR, "PickRailroadName method %d took too many passes.", method);
            pass = 0;
        }

        if (iteration == 1)
        {
            if (const CScenario* scenario = GetGame().GetScenario())
            {
                const CScenarioPlayerDescription& description = scenario->GetPlayerDescription(player);
                suggestedName = description.GetRailroadName();
                suggestedAbbreviation = description.GetRailroadAbbrev();
            }
            // The scenario's suggestion needs both parts. Otherwise the first try favours the
            // country's own word, method 29, over the plain city name, method 0.
            if (!suggestedName.empty() && !suggestedAbbreviation.empty())
                method = kNamingMethodScenario;
            else
                method = ui.Random(0, 2, "Naming RR national check") > 0 ? 29 : 0;
        }
        else if (pass == 0)
            method = ui.Random(0, 29, "Naming RR method");

        bool accepted;
        // The scenario brings its own abbreviation, so none is derived and the rule against
        // repeated words is not applied.
        if (method == kNamingMethodScenario)
        {
            candidate = suggestedName;
            made = suggestedAbbreviation;
            accepted = ValidateRailroadName(made.c_str(), nullptr);
        }
        else
            accepted = MakeRailroadNameCandidate(method, pass, firstCity, secondCity, candidate) &&
                       MakeDirectionalRailroadName(candidate.c_str(), made, nullptr);
        // Tested only after acceptance, so the players are not locked and scanned for other
        // methods or failed candidates.
        if (accepted && method == 12 && countGreatNames() >= kMaxGreatNames)
        {
            trace("NAMES: \"Great\" Name choice overriden by counter.");
            accepted = false;
        }
        if (!accepted)
        {
            // Makes the next turn draw afresh. The scenario's suggestion is chosen only in the
            // first turn, so once refused it does not come back.
            pass = 0;
            continue;
        }
        if (candidate.size() > kMaxGeneratedRailroadName)
        {
            trace("Discarding long (%d) name: %s", (int)candidate.size(), candidate.c_str());
            // The only place where the pass rises: a nonzero pass keeps the method and asks it for
            // a shorter form.
            ++pass;
            continue;
        }
        name = candidate;
        abbreviation = made;
        return;
    }
}
