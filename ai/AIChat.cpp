// The chat sets: reading one section of the AI chat file into the event lists, and picking lines.
// Lines marked with a leading '*' are the coarse ones; they are kept only when the player's
// user options allow them.
#include "ai/AIChat.h"

#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "lib/RandomGenerator.h"
#include "lib/VaspIniFile.h"

#include <string>

namespace
{

// A name's position here is its event index: findEvent returns it, m_sets is indexed by it and
// ChatEventName turns it back into the name. Reordering the names would file lines under the wrong
// event, and a missing one would leave a null at the end for equalNoCase to read.
const char* const kEventNames[AICHAT_COUNT] = {
    "AuctionBidStopPlayer",
    "AuctionBidCantAfford",
    "AuctionBidCantAffordStopPlayer",
    "AuctionWantsTrackHighLimit",
    "AuctionSeller",
    "AuctionDoesntWantTrack",
    "AuctionWantsTrackCantBid",
    "AuctionWinsCheapTrack",
    "AuctionWinsWithOpeningBid",
    "AuctionLosesExpensiveTrack",
    "AuctionOwnTrackFailsToSell",
    "RepeatedInfluenceAttacks",
    "BuildIntoTryForRegion",
    "PrestigeExceedsPlayer",
    "PrestigeDropsBelowPlayer",
    "EnterBankruptcy",
    "ExitBankruptcy",
    "PlayerBidsOnDesiredShortline",
    "PlayerSetsToAlly",
    "TakeOverHuman",
    "EconomyChangesBoom",
    "EconomyChangesStrong",
    "EconomyChangesRecession",
    "EconomyChangesDepression",
    "NewSignal",
    "NewLoco",
    "NewElectric",
    "NewTunnel",
    "DeathThrow",
};

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool equalNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    // The loop ends with the shorter string, so the texts match only if both ended together:
    // "NewLoco" against "NewLocos" leaves a terminator against 's' and answers false.
    return *a == *b;
}

// Ignores ASCII case, so "newloco" finds NewLoco; -1 means that no event has this name.
int findEvent(const char* key)
{
    for (int i = 0; i < AICHAT_COUNT; ++i)
        if (equalNoCase(key, kEventNames[i])) return i;
    return -1;
}

} // namespace

const char* ChatEventName(int index)
{
    // The -1 that findEvent gives for an unmatched key also ends up here as "Unknown".
    if (index < 0 || index >= AICHAT_COUNT) return "Unknown";
    return kEventNames[index];
}

void CAIChatStringSet::Read(const char* section, const char* path)
{
    if (!section || !*section || !path || !*path || m_sets) return;
    // Made before the file is opened, so a missing file or section leaves every set empty rather
    // than unread, and the check above turns later calls into no-ops.
    m_sets = std::make_unique<StringSet[]>(AICHAT_COUNT);

    CVaspIniFile ini;
    if (ini.Open(path) != INI_OK) return;
    const int s = ini.FindSection(section);
    if (s < 0) return;

    const bool allowStarred = GetUserOptions().AllowsStarredChatLines();
    const int count = ini.GetKeyCount(s);
    // Pairs are taken by position, and those whose keys match the same event add their lines to
    // one set.
    for (int pair = 0; pair < count; ++pair)
    {
        std::string key;
        if (ini.GetKeyName(s, pair, key) != INI_OK)
        {
            if (theLogger)
                theLogger->logCategory(LOGCAT_AIDetail, LOG_ERROR,
                                       "There were supposed to be %d entries, but %d is failing", count,
                                       pair);
            // Gives up on the rest of the section; lines added from earlier pairs stay.
            return;
        }
        const int event = findEvent(key.c_str());
        if (event < 0)
        {
            if (theLogger)
                theLogger->logCategory(LOGCAT_AIDetail, LOG_WARNING, "Unknown string type in %s: %s", section,
                                       key.c_str());
            continue;
        }
        std::string value;
        ini.GetString(s, pair, value);
        if (value.empty()) continue;
        if (theLogger)
            theLogger->logCategory(LOGCAT_AIDetail, LOG_INFO, "AIChat String %s - %s - %s", section,
                                   key.c_str(), value.c_str());
        if (value[0] == '*')
        {
            // With the option on, "*Hello" is stored as "Hello"; with it off, the line is dropped.
            if (!allowStarred) continue;
            value.erase(0, 1);
            if (value.empty()) continue; // a bare '*' would be an empty line, like an empty value
        }
        m_sets[event].add(value.c_str());
    }
}

const char* CAIChatStringSet::Pick(int event, CRandomGenerator& stream)
{
    // A bad index returns before the stream is touched, unlike the unread case below.
    if (event < 0 || event >= AICHAT_COUNT) return "";
    if (!m_sets)
    {
        // An unread set answers as an empty one, draw included, so the stream stays in step.
        StringSet none;
        return none.pickUnused(stream);
    }
    return m_sets[event].pickUnused(stream);
}

const StringSet* CAIChatStringSet::GetStringSet(int event) const
{
    // Null covers both an unread object and a bad index; otherwise the pointer leads into the
    // array m_sets owns, so it must not outlive this object.
    if (!m_sets || event < 0 || event >= AICHAT_COUNT) return nullptr;
    return &m_sets[event];
}
