// Three small services of the game object: the reaction to a change of a track segment's service
// (finished, first train, service stopped), the recogniser of the cheat words typed into a text
// field, and the reading of an AI influence command into an action and its target.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/TrackSegment.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The service change's rebuild of the routes starts this many ticks later.
constexpr int32_t kRecalcDelay = 10;

// The words the recogniser knows. The first is the one whose acceptance is silent.
const char* const kCheatWords[] = {
    "mmqzgfo!",   "showreason",  "showinfo",   "badload",     "burocrat",    "fallout",       "downsize",
    "cola",       "addventure",  "flicka",     "showscript",  "killscripts", "hidescript",    "dotcom",
    "forbidmove", "logfile",     "loginfo",    "logwarning",  "logerror",    "script",        "ogqlvmpem",
    "spotlite",   "build",       "forcebuild", "everyzig",    "usgs",        "city",          "bigstick",
    "zzzzzz",     "wasupdock",   "nafta",      "teaparty",    "cropcircles", "generalstrike", "fullhouse",
    "skunkfarm",  "hollywould",  "ohchicago",  "deecee",      "hamptons",    "shushbid",      "chatterbox",
    "safetybid",  "foldem",      "cashin",     "worthless",   "checkdeck",   "call",          "dumpdeck",
    "bust",       "removetrack", "citylist",   "steamgate",   "steamed",     "pauseatyear",   "pauseattick",
    "aiicq",      "nodonuts",    "boomboom",   "osha",        "roundhouse",  "caboose",       "switchyard",
    "cowcatcher", "gandydancer", "highball",   "ballast",     "trestle",     "turntable",     "semaphore",
    "firebox",    "waterstop",   "milepost",   "whistlepost", "spikemaul",   "doubleheader",  "narrowgauge",
    "brakeman",   "flagstop",    "coalchute",  "sandhouse",   "tenderman",   nullptr,
};
// Adding or removing a word must change this number too. The lookup doesn't use it: its loop runs
// until the null entry, which therefore has to stay last.
static_assert(sizeof kCheatWords / sizeof kCheatWords[0] == 83, "82 words and the end of the table");
constexpr const char* kSilentCheatWord = "mmqzgfo!";
// The recogniser reads at most this much of the text.
constexpr size_t kCheatTextMax = 63;

// A missing end city gives an empty name, so the ticker text can still be filled in.
std::string cityName(const CCity* city)
{
    return city ? city->GetName() : std::string();
}

// The rate state of both end cities follows the service.
void recheckCities(CCity* first, CCity* second)
{
    for (CCity* city : {first, second})
        if (city) city->UpdateRateState();
}

} // namespace

// Returns 1 for a known word and 0 otherwise. The flag is 1 for a miss as well as for an ordinary
// word, so it means something only together with a result of 1.
int CheatCodeLookup(const char* text, int* outFlag)
{
    if (outFlag) *outFlag = 1;
    if (!text || !*text) return 0;
    const size_t length = strnlen(text, kCheatTextMax);
    size_t i = 0;
    // Just one leading character is skipped: "$cola" is read as "cola", but "12cola" becomes
    // "2cola" and matches nothing.
    if (std::isdigit((unsigned char)text[0]) || text[0] == '$' || text[0] == '*') i = 1;
    std::string word;
    // The word ends at the first '=' or space, so "Build=3" is looked up as "build". The cast
    // keeps tolower defined for characters with a negative value.
    for (; i < length && text[i] != '=' && text[i] != ' '; ++i)
        word += (char)std::tolower((unsigned char)text[i]);
    for (const char* const* entry = kCheatWords; *entry; ++entry)
    {
        // The whole word has to match; a prefix or a longer word is refused.
        if (word != *entry) continue;
        if (std::strcmp(*entry, kSilentCheatWord) == 0 && outFlag) *outFlag = 0;
        return 1;
    }
    return 0;
}

// Kind 1 is a finished segment, 2 an added train, 3 a withdrawn service and 4 a forced stop. An
// unknown segment or owner is ignored. Kinds other than 1 are first turned into 4 when the company
// is halted or the finished segment may not run, so an added train can end up as a stop.
void CGame::TrackServiceChange(int32_t segmentId, int owner, int cargoClass, int kind)
{
    CTrackSegment* segment = m_trackSegments.GetSegment(segmentId);
    CPlayer* player = m_pPlayerArray->GetPlayer(owner);
    if (!segment || !player) return;
    const bool building = segment->IsUnderConstruction();
    // A halted company, or a segment that may not run, stops service; but a finished segment is
    // always announced as finished.
    if ((player->IsOperationHalted() || !segment->CanOperate()) && !building && kind != 1) kind = 4;

    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    CCity* first = segment->GetEndCityObject(0);
    CCity* second = segment->GetEndCityObject(1);
    const bool noTrains = !segment->HasTrains(0) && !segment->HasTrains(1);
    // Each call sets the start anew, so a later change postpones a rebuild that is still waiting:
    // a change at tick 1000 sets 1010, another at 1004 moves it to 1014.
    auto scheduleRecalc = [this] { m_iRecalcStart = (int32_t)(m_iGameTime.load() + kRecalcDelay); };

    switch (kind)
    {
    case 1:
    {
        // The company's count of track under construction is counted from its segments, so the
        // completion itself has lowered it.
        updates.UpdateTrackComplete((uint32_t)segmentId, owner);
        bool served = false;
        // Completion looks at both cargo classes itself and doesn't use the cargoClass argument.
        // Routes are entered, and a rebuild scheduled, only for an active class.
        for (int c : {1, 0})
        {
            if (!segment->IsEndActive(c)) continue;
            m_routeTable.UpdateForSegment(segmentId, c);
            served = true;
            scheduleRecalc();
        }
        const std::initializer_list<TextPlaceholder> names = {{"DESTCITY", cityName(second)},
                                                              {"CITY", cityName(first)}};
        // Another company's track gets the plain news even when nothing runs on it; only the local
        // player is warned about a finished segment without service.
        if (served || owner != GetLocalPlayer())
        {
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerNewTrack), names);
            if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), 5, segmentId))
                GetTickerList().AddMessage(message, TickerCategory::OwnTrack);
            if (served) recheckCities(first, second);
        }
        else
        {
            // The long text needs a single-player game at speed 1 or lower; a network game shows
            // the short one at any speed.
            const int id = IsSinglePlayer() && m_iGameSpeed <= 1 ? SID_TickerNewTrackNoTrainsLong
                                                                 : SID_TickerNewTrackNoTrainsShort;
            const std::string text = FillPlaceholders(theStringTable.GetString(id), names);
            if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(text.c_str(), 5, segmentId))
                GetTickerList().AddMessage(message, TickerCategory::Warning);
        }
        for (CCity* city : {first, second})
        {
            if (!city) continue;
            city->ClearPlayerEndFlags(owner);
            city->MeetOtherCompanies(owner);
        }
        break;
    }
    case 2:
        // A segment under construction has no service to change; its routes are entered by kind 1
        // on completion.
        if (building) break;
        // The announcement depends on trains being present, but the routes of the given class are
        // refreshed either way.
        if (!noTrains)
        {
            updates.UpdateTrackFirstTrainAdded((uint32_t)segmentId, owner);
            recheckCities(first, second);
        }
        m_routeTable.UpdateForSegment(segmentId, cargoClass);
        scheduleRecalc();
        break;
    case 3:
    case 4:
        if (building) break;
        // Kind 3 is announced only once neither class has trains left. If class 0 is withdrawn
        // while class 1 still runs, its routes go without a stop being reported.
        if (kind == 4 || noTrains)
        {
            updates.UpdateTrackServiceStopped((uint32_t)segmentId, owner);
            recheckCities(first, second);
        }
        m_routeTable.RemoveSegmentRoutes(segmentId, cargoClass);
        scheduleRecalc();
        break;
    default:
        break;
    }
}

// A caller must test outKind for -1 to detect a refusal: outTarget may already be filled in when
// the action lookup fails.
void CGame::SelectAIInfluenceAction(const char* text, int32_t value, int32_t targetKind, int player,
                                    int32_t& outKind, int32_t& outTarget, int32_t& outCost)
{
    // A caller that reads the outs after a refusal sees no action.
    outKind = -1;
    outTarget = -1;
    outCost = 0;
    if (!text) return;
    std::string name = text;
    std::string target;
    const size_t blank = name.find(' ');
    // Text after the first blank is a player number and overrides the caller's targetKind and
    // value: a name followed by " 3" aims at player 3.
    if (blank != std::string::npos)
    {
        target = name.substr(blank + 1);
        name.resize(blank);
        targetKind = 13;
    }

    int32_t kind = -1;
    switch (targetKind)
    {
    case 1:
        kind = INF_TARGET_CITY;
        outTarget = value;
        break;
    case 3:
    {
        const CTrackSegment* segment = m_trackSegments.GetSegment(value);
        if (!segment) return;
        outTarget = value;
        const CPlayer* owner = m_pPlayerArray->GetPlayer(segment->GetOwner());
        // The shortline test comes first, so a shortline's track counts as such even when the
        // asking player owns it.
        kind = owner && owner->IsShortline()   ? INF_TARGET_TRACK_SL
               : segment->GetOwner() == player ? INF_TARGET_TRACK_OWN
                                               : INF_TARGET_TRACK_OPP;
        break;
    }
    case 13:
    {
        char* end = nullptr;
        const long number = std::strtol(target.c_str(), &end, 10);
        // Kind 13 without a number in the text is refused here, as is a number outside 0 to
        // kMaxPlayers - 1. Characters after the leading digits are ignored.
        if (target.empty() || end == target.c_str() || number < 0 || number >= kMaxPlayers) return;
        kind = INF_TARGET_PLAYER;
        outTarget = (int32_t)number;
        break;
    }
    default:
        LogLine(LOG_WARNING, "Invalid selection for AI influence action");
        return;
    }

    const InfluenceAction* action = m_pCardDeck ? m_pCardDeck->FindActionByName(kind, name.c_str()) : nullptr;
    if (!action) return;
    // Set only after the action is found, which is what makes outKind the sign of success.
    outKind = kind;
    outCost = action->GetValue();
}
