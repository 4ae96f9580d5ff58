// Timed effects: the effect record, the sorted list with its replacement, expiry and saved form,
// and what each owner does when an effect arrives and ends. The counters are only ever changed by
// an effect arriving or ending, so loading a list rebuilds them from its effects; the game's factors
// are computed from the counts of the effects in force.
#include "engine/TimedEffect.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Ticker parameters of each owner's news: what a click on the message shows.
constexpr int32_t kTickerAboutSegment = 3;
constexpr int32_t kTickerAboutCity = 1;
// The style of an ended effect's message.
constexpr int32_t kEndedStyle = 2;

// The factory may hand back no message; the news is then dropped without an error.
void AddArrivedNews(const std::string& text, int32_t a, int32_t b, int32_t category)
{
    if (CTickerMessage* message = CTickerMessage::CreateFlavorMessage(text.c_str(), a, b))
        GetTickerList().AddMessage(message, category);
}

// Like the arrival news, but the message takes the ended style, and the caller's flag is set on it
// before the ticker gets it.
void AddEndedNews(const std::string& text, int32_t a, int32_t b, bool flag, int32_t category)
{
    if (CTickerMessage* message = CTickerMessage::CreateMessage(kEndedStyle, text.c_str(), a, b))
    {
        message->SetFlag(flag);
        GetTickerList().AddMessage(message, category);
    }
}

// An id without a player gives an empty name, so the texts built from it never see a null pointer.
std::string PlayerName(int id)
{
    const CPlayer* player = GetGame().GetPlayerArray().GetPlayer(id);
    return player ? player->GetName() : std::string();
}

// A complete segment's service in both cargo classes stops, or resumes where it has trains.
void StopService(const CTrackSegment& segment)
{
    if (!segment.IsComplete()) return;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
        GetGame().TrackServiceChange(segment.GetId(), segment.GetOwner(), c, 4);
}

// The state is chosen for each cargo class on its own: a class with trains gets 2, one without
// gets 3, so one segment can report both values in a single call.
void ResumeService(const CTrackSegment& segment)
{
    if (!segment.IsComplete()) return;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
        GetGame().TrackServiceChange(segment.GetId(), segment.GetOwner(), c, segment.HasTrains(c) ? 2 : 3);
}

// Stops at zero, so an ending effect that was never counted can't drive a counter negative. The
// 16-bit overload below does the same for the game list's counters.
void Decrement(int32_t& count)
{
    if (count > 0) --count;
}

void Decrement(int16_t& count)
{
    if (count > 0) --count;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The effect

CTimedEffect::CTimedEffect(float magnitude, int kind, int32_t id, int32_t expiry, bool keyed)
    : m_fMagnitude(magnitude), m_iId(id), m_cKind((uint8_t)kind), m_tExpiry(expiry), m_bKeyed(keyed)
{
}

// The result is reversed from the usual order: the effect that ends earlier compares as greater.
// With expiries 100 and 200, the first gives 1 against the second. The expiry passes rely on the
// list having the earliest expiry at index 0, so the sign here and that reading of the list must
// change together. An expiry of -1 ranks with the earliest.
int CTimedEffect::compare(const LibObject* other, int) const
{
    const int32_t theirs = static_cast<const CTimedEffect*>(other)->m_tExpiry;
    return m_tExpiry < theirs ? 1 : m_tExpiry > theirs ? -1 : 0;
}

// The fields carry no tags, so their order and widths are the saved form; read() must take them
// back in exactly this sequence.
void CTimedEffect::write(Packet& packet)
{
    packet.putChar((char)m_cKind);
    packet.putLong(m_tExpiry);
    packet.putFloat(m_fMagnitude);
    packet.putLong(m_iId);
    packet.putBool(m_bKeyed);
}

void CTimedEffect::read(Packet& packet, uint32_t)
{
    // The cast through uint8_t undoes the narrowing to char: a kind of 200 may arrive as -56 where
    // char is signed and becomes 200 again.
    m_cKind = (uint8_t)packet.getChar();
    m_tExpiry = packet.getLong();
    m_fMagnitude = packet.getFloat();
    m_iId = packet.getLong();
    m_bKeyed = packet.getBool();
}

// ---------------------------------------------------------------------------------------------
// The list

CTimedEffectList::CTimedEffectList() : ArrayList(true, true, 128, 32) {}

int32_t CTimedEffectList::Now()
{
    return (int32_t)GetTimeSource().GetGameTime();
}

// Puts an effect in force, replacing its predecessor if there is one. A keyed effect replaces one
// of the same kind and id; an unkeyed one replaces the first found of its kind whatever the id.
// The list owns the effect from here on, and false comes back from this version for a null pointer
// alone.
bool CTimedEffectList::AddEffect(CTimedEffect* effect)
{
    if (!effect) return false;
    CTimedEffect* old = effect->IsKeyed() ? FindEffect(effect->GetKind(), effect->GetId())
                                          : FindEffectByTag(effect->GetKind());
    if (!old)
    {
        InsertEffect(effect);
        OnEffectApplied(effect, false, false);
        return true;
    }
    // Passing false takes the effect out without destroying it, since the hook still has to read
    // its kind, id and expiry; the delete follows after that.
    remove(old, false);
    // The old effect ends before the new one arrives, so a counter goes from 1 to 0 and back to 1
    // instead of reaching 2. The end is silent, because the arrival below is announced as an
    // extension.
    OnEffectRemoved(old, true);
    delete old;
    // The new effect keeps the expiry it came with; whatever time the old one had left is not
    // added.
    InsertEffect(effect);
    OnEffectApplied(effect, true, false);
    return true;
}

// Ends the effects whose time is up or, with all set, every effect in the list, in which case the
// hooks are told to be silent.
void CTimedEffectList::ExpireEffects(bool all)
{
    const int32_t now = Now();
    // Index 0 is fetched afresh on each turn because removing the first effect moves the next one
    // there; an empty list gives null and ends the loop.
    while (CTimedEffect* first = GetEffect(0))
    {
        // With the list sorted by expiry, the first effect still running means that those behind
        // it are running too.
        if (!all && !first->IsExpired(now)) return;
        remove(first, false);
        OnEffectRemoved(first, all);
        delete first;
    }
}

// Turns the archive's success flag into a status code: 0 for success, 1 for failure.
int CTimedEffectList::ReadWriteGameData(CVersionedArchive& archive)
{
    return serialize(archive) ? 0 : 1;
}

void CTimedEffectList::ReapplyAll()
{
    // From the empty list's state, or every counter would count its effects twice.
    ResetState();
    // The effects are applied as new arrivals, not as loaded ones, so the hooks also do their
    // outward work here, such as stopping service and sending news.
    for (int i = 0; i < GetCount(); ++i)
        if (CTimedEffect* effect = GetEffect(i)) OnEffectApplied(effect, false, false);
}

void CTimedEffectList::write(Packet& packet)
{
    platform::CriticalSectionLock hold(getLock());
    // The count is saved as a signed 16-bit word, so it is capped at the largest value that word
    // holds. The loop uses the same capped number, which keeps the count and the records that
    // follow in step.
    const int count = std::min(getUsedSize(), 32767);
    packet.putWord((int16_t)count);
    for (int i = 0; i < count; ++i)
        static_cast<CTimedEffect*>(getUnlocked(i))->write(packet);
}

// Replaces the whole content of the list with the saved effects. The counters are not in the
// packet: they start from the reset state, and each effect's arrival hook adds its share.
void CTimedEffectList::read(Packet& packet, uint32_t version)
{
    deleteAll();
    ResetState();
    const int count = packet.getWord();
    // A negative count is logged and leaves the list empty with its state reset.
    if (count < 0)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "CTimedEffectList::read: bad effect count %d", count);
        return;
    }
    // Each effect is read whole before it joins the list, so a short packet adds nothing partial.
    for (int i = 0; i < count && !packet.hasError(); ++i)
    {
        auto* effect = new CTimedEffect;
        effect->read(packet, version);
        if (packet.hasError())
        {
            delete effect;
            break;
        }
        // Inserted directly, without AddEffect: no saved effect replaces another, and checks made
        // in an AddEffect override don't run for loaded effects. The hooks therefore have to cope
        // with ids that AddEffect would refuse.
        InsertEffect(effect);
        // The loading flag makes the hooks rebuild counters and times without news or service
        // changes.
        OnEffectApplied(effect, false, true);
    }
}

// Needs both kind and id to match and returns null if none does. The effect found still belongs to
// the list, so the caller must not delete it.
CTimedEffect* CTimedEffectList::FindEffect(int kind, int32_t id)
{
    platform::CriticalSectionLock hold(getLock());
    for (int i = 0; i < getUsedSize(); ++i)
    {
        auto* effect = static_cast<CTimedEffect*>(getUnlocked(i));
        if (effect->GetKind() == kind && effect->GetId() == id) return effect;
    }
    return nullptr;
}

// Ignores the id and returns the first effect of the kind in list order.
CTimedEffect* CTimedEffectList::FindEffectByTag(int kind)
{
    platform::CriticalSectionLock hold(getLock());
    for (int i = 0; i < getUsedSize(); ++i)
    {
        auto* effect = static_cast<CTimedEffect*>(getUnlocked(i));
        if (effect->GetKind() == kind) return effect;
    }
    return nullptr;
}

// Ends one effect ahead of its time. After true the object is deleted and the caller's pointer is
// dead; after false, for null or an effect that is not in this list, nothing has changed.
bool CTimedEffectList::RemoveEffect(CTimedEffect* effect, bool silent)
{
    if (!effect || indexOf(effect) < 0) return false;
    remove(effect, false);
    OnEffectRemoved(effect, silent);
    delete effect;
    return true;
}

// Searches again from the start after each removal, which avoids stepping through a list that is
// shrinking. It ends because every effect found is taken out before the next search. Returns how
// many were ended.
int CTimedEffectList::RemoveEffects(int kind, bool silent)
{
    int removed = 0;
    while (CTimedEffect* effect = FindEffectByTag(kind))
    {
        RemoveEffect(effect, silent);
        ++removed;
    }
    return removed;
}

// ---------------------------------------------------------------------------------------------
// A segment's effects

CSegmentEffectList::CSegmentEffectList(int32_t segmentId) : m_iSegmentId(segmentId) {}

// The state of a segment without effects: factors of 1 change nothing, and -1 in the two
// disruption times means that no disruption is running. The arrival hook tests for that -1.
void CSegmentEffectList::ResetState()
{
    m_fFactorA = m_fFactorB = 1.0f;
    m_iWord = 0;
    m_fNonUnionFactor = 1.0f;
    m_iSabotageCount = m_iSafetyCount = 0;
    for (int32_t& count : m_aiControlCounts)
        count = 0;
    m_tDisruptionStart = m_tLatestDisruptionExpiry = -1;
    m_iNonUnionCount = 0;
    m_iRiotCount = 0;
}

CTrackSegment* CSegmentEffectList::Segment() const
{
    return GetGame().GetTrackSegmentArray().GetAt(m_iSegmentId);
}

// False also when the segment or its owning player can't be found.
bool CSegmentEffectList::IsOwnerShortline() const
{
    const CTrackSegment* segment = Segment();
    const CPlayer* owner = segment ? segment->GetOwnerPlayer() : nullptr;
    return owner && owner->IsShortline();
}

// A player number outside the array counts as no control, so callers needn't check the range
// first.
int CSegmentEffectList::GetControlCount(int player) const
{
    return player >= 0 && player < kMaxPlayers ? m_aiControlCounts[player] : 0;
}

// A control effect's id is the player number that indexes the control counters, so one outside 0
// to kMaxPlayers - 1 is refused before it gets in. The refused effect is deleted here: the caller
// gives up ownership whichever result comes back.
bool CSegmentEffectList::AddEffect(CTimedEffect* effect)
{
    if (effect && effect->GetKind() == TimedEffectKind::Control &&
        (effect->GetId() < 0 || effect->GetId() >= kMaxPlayers))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "CSegmentEffectList::AddEffect: segment %d refused control by player %d",
                           m_iSegmentId, effect->GetId());
        delete effect;
        return false;
    }
    return CTimedEffectList::AddEffect(effect);
}

// Works as the base pass does, except for a non-union crew whose time runs out while its segment
// is still being built: that crew either stays on or riots. With all set this choice is skipped
// and the hire just ends.
void CSegmentEffectList::ExpireEffects(bool all)
{
    const int32_t now = Now();
    while (CTimedEffect* first = GetEffect(0))
    {
        if (!all && !first->IsExpired(now)) return;
        const CTrackSegment* segment = Segment();
        if (!all && first->GetKind() == TimedEffectKind::NonUnionWorkers && segment &&
            segment->IsUnderConstruction())
        {
            // A draw of 0 brings the riot; any other draw keeps the crew on.
            if (GetGame().GetEngineRandom().Random(0, 19, "Chance for a riot.") != 0)
            {
                // Kept on: the crew's time runs on, from now when its time (a hire "for ever" is
                // -1) is already further back than the extension; the pass ends at it.
                int64_t expiry = (int64_t)first->GetExpiry() + kNonUnionExtensionTicks;
                // Say the extension were 100 and the time now 5000. An expiry of 4990 becomes 5090
                // and stands, while a hire of -1 becomes 99, which is already past, so it is set
                // to 5100. The sums are done in 64 bits so that a late expiry can't overflow.
                if (expiry <= now) expiry = (int64_t)now + kNonUnionExtensionTicks;
                // The effect has to leave the list before its expiry changes and be inserted again
                // afterwards, or the list would no longer be sorted by expiry. No hook is called,
                // since the hire never stopped.
                remove(first, false);
                first->SetExpiry((int32_t)std::min<int64_t>(expiry, INT32_MAX));
                InsertEffect(first);
                return;
            }
            // Being unkeyed, the new riot replaces any riot already on this segment. That
            // replacement deletes a riot at most, so the crew's effect is still valid for the
            // removal below, which goes by pointer because the insertion may have moved it.
            AddEffect(new CTimedEffect(first->GetMagnitude(), TimedEffectKind::Riot, first->GetId(),
                                       now + kRiotTicks, false));
        }
        remove(first, false);
        OnEffectRemoved(first, all);
        delete first;
    }
}

// Fills in and sends the news of an effect on this segment. PLAYER is the controlling company for
// a control effect and the segment's owner for the other kinds; TRACK and TARGET both give the
// segment's name. Without a segment there is no news.
void CSegmentEffectList::News(CTimedEffect* effect, int textId, int category, bool ending)
{
    const CTrackSegment* segment = Segment();
    if (!segment) return;
    const std::string owner = PlayerName(segment->GetOwner());
    const std::string name = segment->GetName(false, false);
    const std::string text = FillPlaceholders(
        theStringTable.GetString(textId),
        {{"PLAYER", effect->GetKind() == TimedEffectKind::Control ? PlayerName(effect->GetId()) : owner},
         {"TRACK", name},
         {"TARGET", name}});
    if (ending)
        AddEndedNews(text, 0, -1, true, category);
    else
        AddArrivedNews(text, kTickerAboutSegment, m_iSegmentId, category);
}

// In each case the counters change first and the loading test comes after, so a load rebuilds the
// state while service, cities and ticker are left alone. A missing segment also stops at that
// test, with the effect already counted.
void CSegmentEffectList::OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading)
{
    CTrackSegment* segment = Segment();
    const bool local = segment && segment->GetOwner() == GetGame().GetLocalPlayer();
    switch (effect->GetKind())
    {
    case TimedEffectKind::Sabotage:
    case TimedEffectKind::SafetyInspection:
    {
        const bool sabotage = effect->GetKind() == TimedEffectKind::Sabotage;
        ++(sabotage ? m_iSabotageCount : m_iSafetyCount);
        // Sabotage and inspection share one disruption period. Its start is set by the first of
        // them and kept while they overlap, and its end is the latest expiry among them.
        if (m_tDisruptionStart == -1) m_tDisruptionStart = Now();
        m_tLatestDisruptionExpiry = std::max(m_tLatestDisruptionExpiry, effect->GetExpiry());
        if (loading || !segment) return;
        // A complete segment has service to stop; one still under construction gets the texts
        // about construction instead.
        const bool complete = segment->IsComplete();
        if (complete) StopService(*segment);
        int text;
        if (sabotage)
            text = complete ? (replaced ? SID_TickerInfSabotageServiceExtend : SID_TickerInfSabotageService)
                            : (replaced ? SID_TickerInfSabotageConstructionExtend
                                        : SID_TickerInfSabotageConstruction);
        else
            text = complete
                       ? (replaced ? SID_TickerInfSafetyServiceExtend : SID_TickerInfSafetyService)
                       : (replaced ? SID_TickerInfSafetyConstructionExtend : SID_TickerInfSafetyConstruction);
        const int32_t category = local ? (sabotage ? TickerCategory::OwnTrack : TickerCategory::Unfilterable)
                                       : TickerCategory::Competitor;
        News(effect, text, category, false);
        return;
    }
    case TimedEffectKind::NonUnionWorkers:
    {
        ++m_iNonUnionCount;
        // A flat value, not multiplied per effect: two hires at once still give 0.5.
        m_fNonUnionFactor = 0.5f;
        if (loading || !segment) return;
        char text[256];
        // snprintf cuts a long company name to fit the buffer instead of writing past its end.
        std::snprintf(text, sizeof text,
                      replaced ? "%s has continued to hire non-union workers."
                               : "%s's railroad has hired non-union workers",
                      PlayerName(segment->GetOwner()).c_str());
        AddArrivedNews(text, kTickerAboutSegment, m_iSegmentId, TickerCategory::Unfilterable);
        return;
    }
    case TimedEffectKind::Control:
    {
        const int player = effect->GetId();
        // AddEffect has refused such ids already, but read() inserts effects without it, so the
        // index is checked again before it is used.
        if (player < 0 || player >= kMaxPlayers) return;
        ++m_aiControlCounts[player];
        if (loading || !segment) return;
        // The cities at both ends work out their rate state again, after the counter has changed
        // so that they can see the new control.
        for (int end = 0; end < 2; ++end)
            if (CCity* city = segment->GetEndCityObject(end)) city->UpdateRateState();
        News(effect, replaced ? SID_TickerInfControlExtend : SID_TickerInfControl, TickerCategory::Shortline,
             false);
        return;
    }
    case TimedEffectKind::Riot:
        // The crew's hire ends in a riot, and the work stops until it is over.
        ++m_iRiotCount;
        if (!loading && segment)
            LogLine(LOG_INFO, "Non-union workers riot on %s's %s track",
                    PlayerName(segment->GetOwner()).c_str(), segment->GetName(false, false).c_str());
        return;
    default:
        return;
    }
}

// Undoes what the arrival hook did. The silent flag holds back the ticker news, but the counters,
// service and cities are brought up to date either way, since a replacement or a closing list
// needs them right too.
void CSegmentEffectList::OnEffectRemoved(CTimedEffect* effect, bool silent)
{
    CTrackSegment* segment = Segment();
    const bool local = segment && segment->GetOwner() == GetGame().GetLocalPlayer();
    switch (effect->GetKind())
    {
    case TimedEffectKind::Sabotage:
    case TimedEffectKind::SafetyInspection:
    {
        const bool sabotage = effect->GetKind() == TimedEffectKind::Sabotage;
        Decrement(sabotage ? m_iSabotageCount : m_iSafetyCount);
        // The period is cleared once neither kind is left; if an inspection outlasts the sabotage,
        // the shared times stay.
        if (m_iSabotageCount == 0 && m_iSafetyCount == 0) m_tDisruptionStart = m_tLatestDisruptionExpiry = -1;
        if (!segment) return;
        const bool complete = segment->IsComplete();
        if (complete) ResumeService(*segment);
        LogLine(LOG_INFO, "%s resumes on %s's %s track", complete ? "Service" : "Construction",
                PlayerName(segment->GetOwner()).c_str(), segment->GetName(false, false).c_str());
        if (silent) return;
        const int text =
            sabotage ? (complete ? SID_TickerInfEndSabotageService : SID_TickerInfEndSabotageConstruction)
                     : (complete ? SID_TickerInfEndSafetyService : SID_TickerInfEndSafetyConstruction);
        News(effect, text, local ? TickerCategory::OwnTrack : TickerCategory::Competitor, true);
        return;
    }
    case TimedEffectKind::NonUnionWorkers:
    {
        Decrement(m_iNonUnionCount);
        // Back to 1 when the last hire has ended; until then the factor stays at 0.5.
        m_fNonUnionFactor = m_iNonUnionCount > 0 ? 0.5f : 1.0f;
        if (silent || !segment) return;
        char text[256];
        std::snprintf(text, sizeof text, "%s's railroad has stopped hiring non-union workers",
                      PlayerName(segment->GetOwner()).c_str());
        AddEndedNews(text, 0, -1, true, TickerCategory::Unfilterable);
        return;
    }
    case TimedEffectKind::Riot:
        Decrement(m_iRiotCount);
        // A riot replaced by the next one, or ended with its segment, resumes nothing.
        if (segment && !silent)
            LogLine(LOG_INFO, "Construction resumes after the riot on %s's %s track",
                    PlayerName(segment->GetOwner()).c_str(), segment->GetName(false, false).c_str());
        return;
    case TimedEffectKind::Control:
    {
        const int player = effect->GetId();
        // The same range test as on arrival, so an effect that was not counted there is not taken
        // off here.
        if (player < 0 || player >= kMaxPlayers) return;
        Decrement(m_aiControlCounts[player]);
        if (!segment) return;
        for (int end = 0; end < 2; ++end)
            if (CCity* city = segment->GetEndCityObject(end)) city->UpdateRateState();
        if (!silent) News(effect, SID_TickerInfEndControl, TickerCategory::Shortline, true);
        return;
    }
    default:
        return;
    }
}

// Reports control by one player, or by any player when asked with -1. On a segment whose owner is
// not a shortline the answer is false, whatever the counters hold.
bool CSegmentEffectList::HasActiveEffect(int player)
{
    if (!IsOwnerShortline()) return false;
    if (player == -1)
    {
        for (int32_t count : m_aiControlCounts)
            if (count > 0) return true;
        return false;
    }
    return GetControlCount(player) > 0;
}

// Sets one bit for each player in control and returns how many there are: control by players 0 and
// 3 gives a set of 1 + 8 = 9 and a result of 2. The set is cleared first, so it is valid even when
// the result is 0.
int CSegmentEffectList::GetActiveEffectKinds(uint32_t& set)
{
    set = 0;
    if (!IsOwnerShortline()) return 0;
    int count = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
    {
        if (m_aiControlCounts[p] <= 0) continue;
        set |= 1u << p;
        ++count;
    }
    return count;
}

// Tells how far the shared period of sabotage and inspection has run. From 1000 to 3000 with the
// time at 1500, it is 500 / 2000, or 25. No disruption, or a period without length, counts as 100,
// which also keeps the division from zero.
int CSegmentEffectList::GetEffectProgressPercent()
{
    if (!IsDisrupted()) return 100;
    const int64_t span = (int64_t)m_tLatestDisruptionExpiry - m_tDisruptionStart;
    if (span <= 0) return 100;
    // Past the latest expiry, until the monthly pass ends the effects, the disruption is done.
    const double percent = (double)((int64_t)Now() - m_tDisruptionStart) / (double)span * 100.0;
    return (int)std::clamp<long>(std::lround(percent), 0L, 100L);
}

// ---------------------------------------------------------------------------------------------
// A city's effects

CCityEffectList::CCityEffectList(int32_t cityId) : m_iCityId(cityId) {}

// No player holds the access favour, and the words go back to -1.
void CCityEffectList::ResetState()
{
    for (int16_t& word : m_aiWords)
        word = -1;
    m_iWord = 0;
    m_iAccessHolder = kNoEffectOwner;
}

void CCityEffectList::OnEffectApplied(CTimedEffect* effect, bool, bool loading)
{
    if (effect->GetKind() == TimedEffectKind::IncreaseAccess)
    {
        // The first holder stays while the favour is in force; a further one doesn't displace it.
        // When a favour is replaced, the removal hook has cleared the holder before this runs, so
        // the new player takes it.
        if (m_iAccessHolder == kNoEffectOwner) m_iAccessHolder = (uint16_t)effect->GetId();
        if (!loading)
        {
            // The player and the city may both be missing; the text then gets empty names, and
            // "new company" for the railroad.
            const CPlayer* player = GetGame().GetPlayerArray().GetPlayer(effect->GetId());
            const CCity* city = GetGame().GetCity(m_iCityId);
            std::string text =
                FillPlaceholders(theStringTable.GetString(SID_TickerInfIncreaseAccess),
                                 {{"PLAYER", player ? player->GetName() : std::string()},
                                  {"CITY", city ? city->GetName() : std::string()},
                                  {"RRNAME", player ? player->GetNameText(1) : "new company"}});
            // The extra sentence is added in a single-player game at a speed below 3.
            if (GetGame().IsSinglePlayer() && GetGame().m_iGameSpeed < 3)
                text += std::string(" ") + theStringTable.GetString(SID_TickerInfIncreaseAccessFlavor);
            AddArrivedNews(text, kTickerAboutCity, m_iCityId, TickerCategory::MapAction);
        }
    }
    // Posted for every kind of effect, not just the access favour. A load posts nothing.
    if (!loading)
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_CITY_INFLUENCED, (uint32_t)m_iCityId,
                                                        kPlayerLocal, 0);
}

void CCityEffectList::OnEffectRemoved(CTimedEffect* effect, bool silent)
{
    if (effect->GetKind() == TimedEffectKind::IncreaseAccess)
    {
        m_iAccessHolder = kNoEffectOwner;
        // A favour that ran its time opens the city; one taken up by the company's track has
        // opened it already.
        if (effect->IsExpired(Now()))
            if (CCity* city = GetGame().GetCity(m_iCityId)) city->IncreaseAccess();
        // Silence covers the news alone: the city is opened above and the update is posted below
        // in either case.
        if (!silent)
            AddEndedNews(theStringTable.GetString(SID_TickerInfEndIncreaseAccess), kTickerAboutCity,
                         m_iCityId, false, TickerCategory::MapAction);
    }
    GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_CITY_INFLUENCED, (uint32_t)m_iCityId, kPlayerLocal,
                                                    0);
}

// ---------------------------------------------------------------------------------------------
// A company's effects

CPlayerEffectList::CPlayerEffectList(int32_t player) : m_iPlayer(player) {}

// Equal start and end times mean that no strike is being timed, which the progress method reports
// as 100.
void CPlayerEffectList::ResetState()
{
    m_iStrikeCount = m_iPanicCount = 0;
    m_tStrikeStart = m_tStrikeEnd = 0;
}

// Speaks to the local player about their own company alone; effects on other companies pass
// without news from here.
void CPlayerEffectList::News(int textId, bool ending)
{
    if (m_iPlayer != GetGame().GetLocalPlayer()) return;
    const std::string text =
        FillPlaceholders(theStringTable.GetString(textId), {{"PLAYER", PlayerName(m_iPlayer)}});
    if (ending)
        AddEndedNews(text, 0, -1, true, TickerCategory::Unfilterable);
    else
        AddArrivedNews(text, 0, -1, TickerCategory::Unfilterable);
}

namespace
{

// The company's complete segments, stopped or resumed one by one; the list is copied first, since
// each change reaches the routing and the cities.
void ChangeCompanyService(int32_t playerId, bool resume)
{
    CPlayer* player = GetGame().GetPlayerArray().GetPlayer(playerId);
    if (!player) return;
    std::vector<CTrackSegment*> segments;
    // Empty slots in the company's list are skipped while copying, so the loop below can use each
    // pointer without a test.
    ArrayList& list = player->GetSegments();
    for (int i = 0; i < list.getUsedSize(); ++i)
        if (auto* segment = static_cast<CTrackSegment*>(list.get(i))) segments.push_back(segment);
    for (CTrackSegment* segment : segments)
        resume ? ResumeService(*segment) : StopService(*segment);
}

} // namespace

void CPlayerEffectList::OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading)
{
    switch (effect->GetKind())
    {
    case TimedEffectKind::Strike:
        // The period is measured from the latest arrival: a strike that replaces another starts
        // again at 0 percent, with the new expiry as its end.
        ++m_iStrikeCount;
        m_tStrikeStart = Now();
        m_tStrikeEnd = effect->GetExpiry();
        if (loading) return;
        // Done for every strike, whatever its id; the id decides only whether the company's own
        // news is sent.
        ChangeCompanyService(m_iPlayer, false);
        // A general strike has its own headline.
        if (effect->GetId() == 0) News(replaced ? SID_TickerInfStrikeExtend : SID_TickerInfStrike, false);
        return;
    case TimedEffectKind::FinancialPanic:
        ++m_iPanicCount;
        if (!loading) News(replaced ? SID_TickerInfPanicExtend : SID_TickerInfPanic, false);
        return;
    default:
        return;
    }
}

void CPlayerEffectList::OnEffectRemoved(CTimedEffect* effect, bool silent)
{
    switch (effect->GetKind())
    {
    case TimedEffectKind::Strike:
        Decrement(m_iStrikeCount);
        m_tStrikeStart = m_tStrikeEnd = 0;
        // Runs for a silent end as well. When one strike replaces another, the segments are
        // resumed here and stopped again by the new arrival.
        ChangeCompanyService(m_iPlayer, true);
        if (!silent) News(SID_TickerInfEndStrike, true);
        return;
    case TimedEffectKind::FinancialPanic:
        Decrement(m_iPanicCount);
        if (!silent) News(SID_TickerInfEndPanic, true);
        return;
    default:
        return;
    }
}

// Whole-number division drops the fraction: a strike from 1000 to 1600 at 1200 gives 200 * 100 /
// 600 = 33. The product is taken in 64 bits so that it can't overflow, and the test for equal
// times keeps the divisor from being zero.
int CPlayerEffectList::GetEffectProgressPercent()
{
    if (m_iStrikeCount == 0 || m_tStrikeStart == m_tStrikeEnd) return 100;
    const int64_t percent =
        ((int64_t)Now() - m_tStrikeStart) * 100 / ((int64_t)m_tStrikeEnd - m_tStrikeStart);
    return (int)std::clamp<int64_t>(percent, 0, 100);
}

// ---------------------------------------------------------------------------------------------
// A region's effects

CRegionEffectList::CRegionEffectList(int32_t regionId) : m_iRegionId(regionId) {}

// ---------------------------------------------------------------------------------------------
// The game's effects

namespace
{

struct GameEffectTexts
{
    // String ids for the arrival, the extension and the end. A negative id for arrival or
    // extension means that no news is sent; the end id is used without such a test, so it has to
    // be a real one.
    int arrive, extend, end;
    int32_t category;
};

// The texts and ticker category of a game effect kind; null for a kind the game list does not
// announce.
const GameEffectTexts* GameTexts(int kind)
{
    static const GameEffectTexts kWar{SID_TickerInfWar, SID_TickerInfWarExtend, SID_TickerInfEndWar,
                                      TickerCategory::EconomyMajor};
    static const GameEffectTexts kTrust{SID_TickerInfTrustbust, SID_TickerInfTrustbustExtend,
                                        SID_TickerInfEndTrustbust, TickerCategory::EconomyMajor};
    static const GameEffectTexts kFree{SID_TickerInfFreeTrade, SID_TickerInfFreeTradeExtend,
                                       SID_TickerInfEndFreeTrade, TickerCategory::EconomyMajor};
    static const GameEffectTexts kTariffs{SID_TickerInfTariffs, SID_TickerInfTariffsExtend,
                                          SID_TickerInfEndTariffs, TickerCategory::EconomyMajor};
    static const GameEffectTexts kPullman{SID_TickerInfPullman, SID_TickerInfPullmanExtend,
                                          SID_TickerInfEndPullman, TickerCategory::MapAction};
    static const GameEffectTexts kLongshore{SID_TickerInfLongshore, SID_TickerInfLongshoreExtend,
                                            SID_TickerInfEndLongshore, TickerCategory::MapAction};
    static const GameEffectTexts kMining{SID_TickerInfMining, SID_TickerInfMiningExtend,
                                         SID_TickerInfEndMining, TickerCategory::MapAction};
    static const GameEffectTexts kFarm{SID_TickerInfFarm, SID_TickerInfFarmExtend, SID_TickerInfEndFarm,
                                       TickerCategory::MapAction};
    // A general strike arrives without news of its own (the strike's headline tells of it).
    static const GameEffectTexts kGlobalStrike{-1, -1, SID_TickerInfEndGlobalStrike,
                                               TickerCategory::EconomyMajor};
    switch (kind)
    {
    case TimedEffectKind::War:
        return &kWar;
    case TimedEffectKind::Trustbust:
        return &kTrust;
    case TimedEffectKind::FreeTrade:
        return &kFree;
    case TimedEffectKind::Tariffs:
        return &kTariffs;
    case TimedEffectKind::PullmanStrike:
        return &kPullman;
    case TimedEffectKind::LongshoreStrike:
        return &kLongshore;
    case TimedEffectKind::MiningStrike:
        return &kMining;
    case TimedEffectKind::FarmStrike:
        return &kFarm;
    case TimedEffectKind::GlobalStrike:
        return &kGlobalStrike;
    default:
        return nullptr;
    }
}

// The game list's counter of a kind; null for a kind without one.
int16_t* GameCounter(int kind, int16_t& trust, int16_t& pullman, int16_t& longshore, int16_t& mining,
                     int16_t& farm, int16_t& freeTrade, int16_t& tariffs)
{
    // The counters come in as references, so the pointer returned leads to the caller's own member
    // and arrival and removal can share this one mapping. War is not here because it moves two
    // counters at once, which the hooks do themselves; a general strike has none and gives null.
    switch (kind)
    {
    case TimedEffectKind::Trustbust:
        return &trust;
    case TimedEffectKind::PullmanStrike:
        return &pullman;
    case TimedEffectKind::LongshoreStrike:
        return &longshore;
    case TimedEffectKind::MiningStrike:
        return &mining;
    case TimedEffectKind::FarmStrike:
        return &farm;
    case TimedEffectKind::FreeTrade:
        return &freeTrade;
    case TimedEffectKind::Tariffs:
        return &tariffs;
    default:
        return nullptr;
    }
}

} // namespace

CGameEffectList::CGameEffectList() = default;

// The factors are set to 1 to agree with counts of zero, the same result ComputeFactors() would
// give.
void CGameEffectList::ResetModifiers()
{
    m_fWarFactorLow = m_fWarFactorHigh = 1.0f;
    m_fTradeFactorMinor = m_fTradeFactorMajor = 1.0f;
    m_iTrustbustCount = m_iLongshoreCount = m_iPullmanCount = m_iWordA = 0;
    m_iMiningCount = m_iFarmCount = m_iWordB = 0;
    m_iWarCount = m_iWarBuildFreezeCount = 0;
    m_iFreeTradeCount = m_iTariffCount = 0;
}

// Builds the factors from 1 each time instead of multiplying and dividing the old values, so
// rounding errors can't pile up as effects come and go. Two wars give 4 for high and 0.25 for low;
// one free trade effect gives 1.1 for minor and 1.5 for major, and one tariff 0.8 and 0.5.
void CGameEffectList::ComputeFactors()
{
    float low = 1.0f, high = 1.0f;
    for (int i = 0; i < m_iWarCount; ++i)
    {
        high *= 2.0f;
        low *= 0.5f;
    }
    float minor = 1.0f, major = 1.0f;
    for (int i = 0; i < m_iFreeTradeCount; ++i)
    {
        minor *= 1.1f;
        major *= 1.5f;
    }
    for (int i = 0; i < m_iTariffCount; ++i)
    {
        minor *= 0.8f;
        major *= 0.5f;
    }
    m_fWarFactorLow = low;
    m_fWarFactorHigh = high;
    m_fTradeFactorMinor = minor;
    m_fTradeFactorMajor = major;
}

// Free trade and tariffs exclude each other: the arrival of one first ends every effect of the
// other, with its end news. This has to come before the base call, which looks for a predecessor
// of the same kind only.
bool CGameEffectList::AddEffect(CTimedEffect* effect)
{
    if (effect && effect->GetKind() == TimedEffectKind::Tariffs)
        RemoveEffects(TimedEffectKind::FreeTrade, false);
    if (effect && effect->GetKind() == TimedEffectKind::FreeTrade)
        RemoveEffects(TimedEffectKind::Tariffs, false);
    return CTimedEffectList::AddEffect(effect);
}

void CGameEffectList::OnEffectApplied(CTimedEffect* effect, bool replaced, bool loading)
{
    const int kind = effect->GetKind();
    if (kind == TimedEffectKind::War)
    {
        ++m_iWarCount;
        ++m_iWarBuildFreezeCount;
    }
    else if (int16_t* counter = GameCounter(kind, m_iTrustbustCount, m_iPullmanCount, m_iLongshoreCount,
                                            m_iMiningCount, m_iFarmCount, m_iFreeTradeCount, m_iTariffCount))
        ++*counter;
    // Must follow the counter change and come before the loading test, or a loaded game would have
    // the right counts with stale factors.
    ComputeFactors();
    if (loading) return;
    const GameEffectTexts* texts = GameTexts(kind);
    // A kind without texts, or one whose text id is -1 like the general strike, ends up as -1 and
    // sends nothing.
    const int text = texts ? (replaced ? texts->extend : texts->arrive) : -1;
    if (text >= 0) AddArrivedNews(theStringTable.GetString(text), 0, -1, texts->category);
}

void CGameEffectList::OnEffectRemoved(CTimedEffect* effect, bool silent)
{
    const int kind = effect->GetKind();
    if (kind == TimedEffectKind::War)
    {
        Decrement(m_iWarCount);
        Decrement(m_iWarBuildFreezeCount);
    }
    else if (int16_t* counter = GameCounter(kind, m_iTrustbustCount, m_iPullmanCount, m_iLongshoreCount,
                                            m_iMiningCount, m_iFarmCount, m_iFreeTradeCount, m_iTariffCount))
        Decrement(*counter);
    // Computed before the silent test, since a silent end changes the factors just as much.
    ComputeFactors();
    if (silent) return;
    // A general strike does announce its end here, though its arrival was silent.
    if (const GameEffectTexts* texts = GameTexts(kind))
        AddEndedNews(theStringTable.GetString(texts->end), 0, -1, true, texts->category);
}
