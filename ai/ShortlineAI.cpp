// The shortline company's AI: its start-up settings, the states of its script, the check of its
// offers, trains and track, the updates it reacts to and the offer lists it keeps in the AI state
// stream. The searches and the build attempt themselves live with the candidate table.
#include "ai/ShortlineAI.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "platform/Locks.h"
#include "platform/Profile.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"
#include "world/TrackSegment.h"

#include <mutex>
#include <vector>

namespace
{

constexpr const char* kSection = "ShortlineAI";
constexpr int kUpdateTrackBuildRefused = 154;
// Default locomotives and fleet changes are both handled for cargo classes 0 and 1 only.
constexpr int kCargoClassesChecked = 2;
constexpr int kAuctionWaitSeconds = 10;
constexpr int kCheckWaitSeconds = 5;
constexpr int kIdleWaitSeconds = 2;
constexpr int kNeighboursMin = 1;
constexpr int kNeighboursMax = 10;

// Start, search and check times are all compared on this AI game clock, so they must be stamped
// from it as well.
int32_t Now()
{
    return gAIGameTime.Get();
}

void Log(const char* format, int value)
{
    if (theLogger) theLogger->logCategory(LOGCAT_ShortlineAI, LOG_INFO, format, value);
}

void LogText(const char* text)
{
    if (theLogger) theLogger->logCategory(LOGCAT_ShortlineAI, LOG_INFO, "%s", text);
}

// LoadState uses this to bound a stored count by the bytes that remain unread.
int BytesLeft(const Packet& packet)
{
    return packet.getUsedSize() - packet.getGetIndex();
}

} // namespace

// ---- the script ----

const char* CShortlineAIScript::stateName(int someState)
{
    switch (someState)
    {
    case SLAI_INIT:
        return "SLAI_INIT";
    case SLAI_SEARCH_START:
        return "SLAI_SEARCH_START";
    case SLAI_SEARCH_ISOLATED:
        return "SLAI_SEARCH_ISOLATED";
    case SLAI_SEARCH_BRANCH:
        return "SLAI_SEARCH_BRANCH";
    case SLAI_SEARCH_BRIDGE:
        return "SLAI_SEARCH_BRIDGE";
    case SLAI_BUILD_TRACK:
        return "SLAI_BUILD_TRACK";
    case SLAI_CHECK_SEGMENTS:
        return "SLAI_CHECK_SEGMENTS";
    case SLAI_CHECK_BIDS:
        return "SLAI_CHECK_BIDS";
    case SLAI_SHUTDOWN:
        return "SLAI_SHUTDOWN";
    default:
        return Script::stateName(someState);
    }
}

void CShortlineAIScript::ReadSettings(const char* path)
{
    // Only ChanceToBuild has a value before the file is read; a missing key of the others takes
    // its fixed default, said once.
    struct Key
    {
        const char* name;
        int32_t* field;
        int32_t fallback;
    };
    // The table is built on each call, so the ChanceToBuild row picks up the field's current value
    // as its fallback. Reading the settings again therefore keeps the last value when that key is
    // missing.
    const Key keys[] = {
        {"BaseAuctionChance", &m_iBaseAuctionChance, 0},
        {"ChanceToBuild", &m_iChanceToBuild, m_iChanceToBuild},
        {"StartDelta", &m_iStartDelta, 12},
        {"MaxBuildDelay", &m_iMaxBuildDelay, 12},
        {"MinBuildDelay", &m_iMinBuildDelay, 6},
        {"MinConnectionsForBranch", &m_iMinConnectionsForBranch, 2},
        {"NeighborsToCheck", &m_iNeighborsToCheck, 4},
        {"MaxPlayers", &m_iMaxPlayers, 3},
        {"ThreatenAuctionBonus", &m_iThreatenAuctionBonus, 0},
    };
    for (const Key& key : keys)
    {
        // The key is looked up as text first, because an integer read alone cannot tell a missing
        // key from one set to the same number as the fallback.
        if (platform::getPrivateProfileString(kSection, key.name, "", path).empty())
        {
            *key.field = key.fallback;
            if (theLogger)
                theLogger->logCategory(LOGCAT_ShortlineAI, LOG_INFO, "%s missing from [%s], using %d",
                                       key.name, kSection, key.fallback);
            continue;
        }
        *key.field = platform::getPrivateProfileInt(kSection, key.name, *key.field, path);
    }
    // The neighbour count is held within 1..10 once all keys are read, so a fallback passes
    // through the same limits: 0 becomes 1 and 25 becomes 10.
    if (m_iNeighborsToCheck < kNeighboursMin) m_iNeighborsToCheck = kNeighboursMin;
    if (m_iNeighborsToCheck > kNeighboursMax) m_iNeighborsToCheck = kNeighboursMax;
}

// The search passes get a copy of the four settings they need and do not reach into the script.
CShortlineSearchSettings CShortlineAIScript::searchSettings() const
{
    CShortlineSearchSettings settings;
    settings.m_iMaxPlayers = m_iMaxPlayers;
    settings.m_iMinConnectionsForBranch = m_iMinConnectionsForBranch;
    settings.m_iNeighborsToCheck = m_iNeighborsToCheck;
    settings.m_iChanceToBuild = m_iChanceToBuild;
    return settings;
}

// Offers are grouped by segment, with one list for each. A null result tells takeOffer to start a
// new list.
CShortlineOfferList* CShortlineAIScript::FindOfferList(int32_t segment)
{
    for (LinkedListNode* node = m_offerLists.getHead(); node; node = node->next)
    {
        auto* list = static_cast<CShortlineOfferList*>(node->object);
        if (list && list->GetSegmentId() == segment) return list;
    }
    return nullptr;
}

// Each handler does one step and names the next state itself. The usual round is check segments,
// search start, the searches in turn, build track and back to the check.
void CShortlineAIScript::enterState(int newState)
{
    state = newState;
    switch (newState)
    {
    case SLAI_INIT:
        enterInit();
        break;
    case SLAI_SEARCH_START:
        enterSearchStart();
        break;
    case SLAI_SEARCH_ISOLATED:
    case SLAI_SEARCH_BRANCH:
    case SLAI_SEARCH_BRIDGE:
        enterSearch(newState);
        break;
    case SLAI_BUILD_TRACK:
        enterBuildTrack();
        break;
    case SLAI_CHECK_SEGMENTS:
        enterCheckSegments();
        break;
    default:
        break; // SLAI_CHECK_BIDS and SLAI_SHUTDOWN do nothing
    }
}

void CShortlineAIScript::enterInit()
{
    const int32_t now = Now();
    // The start is held back until more than StartDelta months of game time have passed; with the
    // fallback of 12 that is 12 * kShortlineMonthTicks after the game's start time. Once
    // m_bStarted is set this test is not made again.
    if (!m_bStarted && now > GetGame().m_iStartTime + m_iStartDelta * kShortlineMonthTicks)
    {
        m_bStarted = 1;
        Log("ShortlineAI starting at %d.", now);
    }
    // The check runs whether or not the start date has come, so existing track and trains are
    // looked after meanwhile. While m_bStarted is unset, enterCheckSegments leads back here and
    // not to a search.
    gotoState(SLAI_CHECK_SEGMENTS);
}

void CShortlineAIScript::enterSearchStart()
{
    // The time is stamped when a search begins, not when it succeeds, so a round that finds
    // nothing also waits out the build delay before the next one.
    m_tLastSearch = Now();
    LogText("Starting an isolated search");
    // The cursor and the candidate count must both be zero before the first pass; leftovers would
    // skip cities or offer candidates from an earlier round.
    m_iCursor = 0;
    m_candidates.m_iCount = 0;
    gotoState(SLAI_SEARCH_ISOLATED);
}

void CShortlineAIScript::enterSearch(int searchState)
{
    const int cities = GetGame().GetCityArray().GetCount();
    // Each entry runs one pass and then re-enters the same state, spreading the search over
    // several steps. The pass has to move the cursor on, since the search ends only when it
    // reaches the city count.
    if (m_iCursor < cities)
    {
        const CShortlineSearchSettings settings = searchSettings();
        if (searchState == SLAI_SEARCH_ISOLATED)
            SearchIsolatedPass(m_iCursor, m_candidates, settings);
        else if (searchState == SLAI_SEARCH_BRANCH)
            SearchBranchPass(m_iCursor, m_candidates, settings);
        else
            SearchBridgePass(m_iCursor, m_candidates, settings);
        gotoState(searchState);
        return;
    }
    // Candidates are judged only after all cities are covered. The first kind of search that finds
    // some goes to the build, and the later kinds are not tried in that round.
    if (m_candidates.m_iCount > 0)
    {
        m_sLabel = searchState == SLAI_SEARCH_ISOLATED ? "SL: Isolated"
                   : searchState == SLAI_SEARCH_BRANCH ? "SL: Branch"
                                                       : "SL: Bridge";
        gotoState(SLAI_BUILD_TRACK);
        return;
    }
    // Nothing was found, so the next kind of search starts again at the first city. The order is
    // isolated, branch, bridge, then back to checking segments.
    m_iCursor = 0;
    m_candidates.m_iCount = 0;
    if (searchState == SLAI_SEARCH_ISOLATED)
    {
        LogText("Starting a branch search");
        gotoState(SLAI_SEARCH_BRANCH);
    }
    else if (searchState == SLAI_SEARCH_BRANCH)
    {
        LogText("No branch lines found, skipping to bridge search");
        gotoState(SLAI_SEARCH_BRIDGE);
    }
    else
    {
        LogText("No branch lines found, skipping to check segments");
        gotoState(SLAI_CHECK_SEGMENTS);
    }
}

void CShortlineAIScript::enterBuildTrack()
{
    switch (AttemptShortlineBuild(m_candidates, m_iChanceToBuild, m_sLabel))
    {
    // A failed chance or an empty pick ends the round, and the next search waits for the build
    // delay.
    case ShortlineBuildResult::ChanceFailed:
    case ShortlineBuildResult::NonePicked:
        gotoState(SLAI_CHECK_SEGMENTS);
        break;
    // A failed route starts a new search at once, without waiting for the build delay.
    case ShortlineBuildResult::RouteFailed:
        gotoState(SLAI_SEARCH_START);
        break;
    case ShortlineBuildResult::Posted:
        // The engine drops a build whose segment cannot be made without answering: the check
        // comes anyway after a while, unless an answer schedules something first.
        m_bBuildPending = true;
        gotoStateAfterTicks(kShortlineBuildAnswerTicks, SLAI_CHECK_SEGMENTS);
        break;
    }
}

void CShortlineAIScript::tickOfferLists()
{
    LinkedListNode* node = m_offerLists.getHead();
    while (node)
    {
        // The next node is taken before the current one may be removed, because a removed node can
        // no longer be relied on to lead onward.
        LinkedListNode* next = node->next;
        auto* list = static_cast<CShortlineOfferList*>(node->object);
        // A true result from Tick means the list is finished. It is unlinked before it is deleted,
        // and a save is requested because SaveState writes these lists.
        if (list && list->Tick())
        {
            m_offerLists.removeNode(node);
            delete list;
            gAISaveRequested.Get() = true;
        }
        node = next;
    }
}

void CShortlineAIScript::checkDefaultLocos(int16_t player)
{
    CGame& game = GetGame();
    CPlayer* company = game.GetPlayerArray().GetPlayer(player);
    if (!company) return;
    for (int k = 0; k < kCargoClassesChecked; ++k)
    {
        const LocoType* current = game.GetLocoType(company->GetDefaultLoco(k));
        // A default that is set and not phasing out is left alone. A missing one or one being
        // phased out is replaced, provided FindBestLoco offers a type for the class.
        if (current && current->GetIconIndex() != kLocoIconPhasingOut) continue;
        if (const LocoType* best = game.FindBestLoco(k))
            GetApp().GetRequestQueue().SetDefaultLoco((int16_t)k, best->m_iIndex, player);
    }
}

void CShortlineAIScript::checkFleetAndTrack(int16_t player)
{
    CPlayer* company = GetGame().GetPlayerArray().GetPlayer(player);
    if (!company) return;
    auto& requests = GetApp().GetRequestQueue();
    std::vector<CShortlineFleetNote> notes;
    // The list is read under its own lock, but the recommendation takes the segment array's lock,
    // which the engine takes before a company's list: the walk goes over a copy. The segments
    // themselves stay, for the pass holds the simulation lock.
    std::vector<CTrackSegment*> owned;
    {
        ArrayList& segments = company->GetSegments();
        std::unique_lock<platform::CriticalSection> hold(segments.getLock(), std::defer_lock);
        // The lock is created unlocked and taken only when the list is marked thread-safe. It is
        // released at the end of this block, before any recommendation is asked for.
        if (segments.isThreadSafe()) hold.lock();
        for (int i = 0; i < segments.getUsedSize(); ++i)
            owned.push_back(static_cast<CTrackSegment*>(segments.getUnlocked(i)));
    }
    {
        for (CTrackSegment* segment : owned)
        {
            // Track still being built or already deleted gets neither fleet notes nor upgrade
            // requests.
            if (!segment || !segment->IsComplete() || segment->IsDeleted()) continue;
            CSegmentInfo now;
            segment->GetInfo(now);
            CSegmentInfo wanted;
            CGameInterface::GetTrackRecommendation(now, wanted, 2, nullptr);
            const int32_t id = segment->GetId();
            // Fleet differences are only noted here and settled after the loop, so that purchases
            // can be worked out over all segments together. Track upgrades need no such total and
            // are requested segment by segment.
            NoteFleetChanges(id, now, wanted, notes);
            if (wanted.m_iSignalType != now.m_iSignalType)
                requests.SegmentRequest(COMMAND_UPGRADE_SIGNALS, id, wanted.m_iSignalType, player);
            if (wanted.m_iTrackCount != now.m_iTrackCount)
                requests.SegmentRequest(COMMAND_UPGRADE_TRACK, id, wanted.m_iTrackCount, player);
            if (wanted.m_bElectrified != now.m_bElectrified)
                requests.SegmentRequest(COMMAND_UPGRADE_ELECTRIC, id, wanted.m_bElectrified ? 1 : 0, player);
        }
    }

    SettleFleet(notes, player);
}

void CShortlineAIScript::NoteFleetChanges(int32_t segment, const CSegmentInfo& now,
                                          const CSegmentInfo& wanted, std::vector<CShortlineFleetNote>& notes)
{
    for (int k = 0; k < kCargoClassesChecked; ++k)
    {
        const TrackLocoSlot& has = now.m_slots[k];
        const TrackLocoSlot& wants = wanted.m_slots[k];
        // A change of type becomes two notes: 2 of type 3 giving way to 1 of type 5 is noted as -2
        // of type 3 and +1 of type 5. A negative type is an empty slot and yields no note for its
        // side.
        if (has.m_iType != wants.m_iType)
        {
            if (has.m_iType >= 0 && has.m_iCount > 0)
                notes.push_back({segment, has.m_iType, -has.m_iCount, k});
            if (wants.m_iType >= 0 && wants.m_iCount > 0)
                notes.push_back({segment, wants.m_iType, wants.m_iCount, k});
        }
        else if (has.m_iType >= 0 && has.m_iCount != wants.m_iCount)
        {
            // With the type unchanged only the difference is noted: going from 2 to 4 gives +2,
            // from 4 to 1 gives -3.
            notes.push_back({segment, has.m_iType, wants.m_iCount - has.m_iCount, k});
        }
    }
}

void CShortlineAIScript::SettleFleet(std::vector<CShortlineFleetNote>& notes, int16_t player)
{
    // The locomotives wanted of a type across the notes are bought once, for what the company lacks.
    for (size_t i = 0; i < notes.size(); ++i)
    {
        CShortlineFleetNote& note = notes[i];
        if (theLogger)
            theLogger->logCategory(LOGCAT_ShortlineAI, LOG_INFO,
                                   "  segment=%d, type=%d, CargoType=%d, countToAssign=%d", note.m_iSegment,
                                   note.m_iType, note.m_iCargoClass, note.m_iCount);
        // Removals need no purchase, and a covered note was already counted in the total of an
        // earlier note of its type.
        if (note.m_iCount <= 0 || note.m_bCovered) continue;
        int32_t wanted = note.m_iCount;
        for (size_t j = i + 1; j < notes.size(); ++j)
        {
            if (notes[j].m_iType != note.m_iType) continue;
            wanted += notes[j].m_iCount;
            notes[j].m_bCovered = true;
        }
        const int owned = CGameInterface::GetOwnedCount(note.m_iType, player);
        if (wanted > owned) CGameInterface::BuyTrains(note.m_iType, wanted - owned, player);
    }
    // Withdrawals are sent before assignments, so a locomotive leaving one segment is released
    // before another segment asks for its type.
    for (const CShortlineFleetNote& note : notes)
        if (note.m_iCount < 0)
            CGameInterface::PoolTrains(note.m_iSegment, note.m_iType, -note.m_iCount,
                                       (uint16_t)note.m_iCargoClass, player);
    for (const CShortlineFleetNote& note : notes)
        if (note.m_iCount > 0)
            CGameInterface::AssignTrains(note.m_iSegment, note.m_iType, note.m_iCount,
                                         (uint16_t)note.m_iCargoClass, player);
}

int32_t CShortlineAIScript::drawBuildDelay()
{
    // Equal or reversed limits give no extra delay, which also keeps the upper bound of the draw
    // from falling below zero. With the fallbacks 12 and 6 the draw is made with bounds 0 and 5.
    if (m_iMaxBuildDelay <= m_iMinBuildDelay) return 0;
    return GetGame().GetAIRandom().Random(0, m_iMaxBuildDelay - m_iMinBuildDelay - 1, nullptr);
}

void CShortlineAIScript::enterCheckSegments()
{
    // An answer to the build clears this flag in HandleUpdate, so finding it still set means that
    // the wait ran out.
    if (m_bBuildPending)
    {
        m_bBuildPending = false;
        Log("No answer to the track build after %d ticks; checking segments", kShortlineBuildAnswerTicks);
    }
    // While an auction runs the whole check is put off, including the ticking of offer lists, and
    // tried again every 10 seconds.
    if (m_bAuctionRunning)
    {
        gotoStateAfterSeconds(kAuctionWaitSeconds, SLAI_CHECK_SEGMENTS);
        return;
    }
    // Offer lists are ticked on each visit outside an auction, even when the fuller check below is
    // not yet due.
    tickOfferLists();
    const int32_t now = Now();
    // The costly look at locomotives, trains and track runs at most once in kShortlineCheckTicks;
    // earlier visits come back after 5 seconds.
    if (now - m_tLastCheck < kShortlineCheckTicks)
    {
        gotoStateAfterSeconds(kCheckWaitSeconds, SLAI_CHECK_SEGMENTS);
        return;
    }
    m_tLastCheck = now;

    const int16_t player = GetGame().m_iShortlinePlayer;
    checkDefaultLocos(player);
    checkFleetAndTrack(player);

    // The delay is drawn anew at each check, so the date of the next search is not fixed in
    // advance. With a minimum of 6 and a draw of 3, a search starts once more than 9 months have
    // passed since the last one began.
    const int32_t r = drawBuildDelay();
    if (!m_bStarted)
        gotoState(SLAI_INIT);
    else if (now > m_tLastSearch + (m_iMinBuildDelay + r) * kShortlineMonthTicks)
        gotoState(SLAI_SEARCH_START);
    else
        gotoStateAfterSeconds(kIdleWaitSeconds, SLAI_CHECK_SEGMENTS);
}

void CShortlineAIScript::takeOffer(CPacket* update)
{
    Packet packet(update->GetPayload(), update->GetPayloadSize());
    // The offer is built from the packet before its error flag can be tested. An unreadable one is
    // deleted here; a good one is passed to a list and not freed in this function.
    auto* offer = new CShortlineOffer(packet, CVersionedArchive::GetCurrentVersion());
    if (packet.hasError())
    {
        delete offer;
        if (theLogger)
            theLogger->logCategory(LOGCAT_ShortlineAI, LOG_ERROR,
                                   "Offer update of %d bytes ignored: unreadable", update->GetPayloadSize());
        return;
    }
    if (CShortlineOfferList* list = FindOfferList(offer->GetSegmentId()))
        list->AddOffer(offer);
    else
        m_offerLists.append(new CShortlineOfferList(offer));
    // The offer lists are part of the saved AI state, so a new offer asks for a save.
    gAISaveRequested.Get() = true;
}

void CShortlineAIScript::HandleUpdate(int16_t player, int type, CPacket* update)
{
    // A null update counts as not coming from the shortline, so takeOffer is never reached with
    // one.
    const bool fromShortline = update && (int16_t)update->GetPlayer() == player;
    switch (type)
    {
    case UPDATE_TRACK_ROW_PURCHASED:
    case kUpdateTrackBuildRefused:
        // The candidates are dropped whichever company the update came from, since they were found
        // before this change. Only the shortline's own answer goes on to settle the pending build
        // and change the state.
        m_candidates.m_iCount = 0;
        if (!fromShortline) break;
        m_bBuildPending = false;
        // A completed purchase leads to the segment check, while a refusal goes straight to a new
        // search. Either one replaces the timed check that enterBuildTrack scheduled.
        gotoState(type == UPDATE_TRACK_ROW_PURCHASED ? SLAI_CHECK_SEGMENTS : SLAI_SEARCH_START);
        break;
    case UPDATE_ACQUIRE_OFFER:
        if (fromShortline) takeOffer(update);
        break;
    case UPDATE_AUCTION_START:
        // This flag makes enterCheckSegments hold off until the matching finish update clears it.
        m_bAuctionRunning = 1;
        break;
    case UPDATE_AUCTION_FINISHED:
        m_bAuctionRunning = 0;
        break;
    default:
        break;
    }
}

// ---- the AI ----

CShortlineAI::CShortlineAI(int16_t player) : CAIPlayer(player), m_pScript(new CShortlineAIScript) {}

CShortlineAI::~CShortlineAI()
{
    delete m_pScript;
}

int CShortlineAI::Init(bool, bool)
{
    // The first state uses m_iStartDelta, so Start must have read the settings before the script
    // runs for the file's value to count.
    m_pScript->gotoState(SLAI_INIT);
    return 0;
}

void CShortlineAI::Start()
{
    m_pScript->ReadSettings(GetApp().GetAIIniPath().c_str());
}

void CShortlineAI::doit()
{
    m_pScript->doit();
}

void CShortlineAI::ProcessUpdate(CPacket* update)
{
    if (!update) return;
    m_pScript->HandleUpdate(m_iPlayer, update->GetType(), update);
}

void CShortlineAI::SaveState(Packet& packet)
{
    LinkedList& lists = m_pScript->m_offerLists;
    // The count goes first and must match the lists that follow, because LoadState reads exactly
    // that many.
    packet.putWord((int16_t)lists.getCount());
    for (LinkedListNode* node = lists.getHead(); node; node = node->next)
        static_cast<CShortlineOfferList*>(node->object)->Write(packet);
}

void CShortlineAI::LoadState(Packet& packet, uint32_t version)
{
    // Streams older than this version hold no offer lists, so nothing is read from the packet.
    if (version < kShortlineAIOfferListsVersion) return;
    const int count = packet.getWord();
    // Each list takes bytes of its own: a count the stream cannot hold is a broken record.
    if (packet.hasError() || count < 0 || count > BytesLeft(packet))
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_ShortlineAI, LOG_ERROR,
                                   "Shortline offer list count %d is unreadable", count);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        auto* list = new CShortlineOfferList(packet, version);
        // Reading stops at the first broken list, which is deleted. The lists read before it are
        // already in the script and stay there.
        if (packet.hasError())
        {
            delete list;
            if (theLogger)
                theLogger->logCategory(LOGCAT_ShortlineAI, LOG_ERROR,
                                       "Shortline offer list %d of %d is unreadable", i + 1, count);
            return;
        }
        m_pScript->m_offerLists.append(list);
    }
}
