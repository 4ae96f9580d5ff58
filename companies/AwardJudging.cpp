// Judging the fill and transcontinental awards when a segment is finished or changes owner, and
// the result record both send.
#include "app/shell/VaspApp.h"
#include "companies/AwardLog.h"
#include "companies/AwardStatus.h"
#include "companies/FillBonus.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Decides whether a change to one track segment wins the next bonus of a fill or transcontinental
// award, and settles the win. The fill check measures how much of a city set the owner occupies.
// The transcontinental check searches outwards from both ends of the segment and joins a source
// city to an open destination. A win then yields a mark for the track, a ticker message, points
// for the companies and a published record. Message, medal and points are all looked up through
// m_iNextBonus, so it must not move until the end.
constexpr int kSegmentSetStep = 256;

std::string segmentName(const CTrackSegment* segment)
{
    return segment->GetNameForEngine(false, false);
}

void postTicker(const std::string& text, int32_t a, int32_t b)
{
    // When CreateMessage gives no message, the ticker is simply left out and the award goes on.
    if (CTickerMessage* message = CTickerMessage::CreateMessage(2, text.c_str(), a, b))
    {
        message->SetFlag(true);
        GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
    }
}

} // namespace

void CAward::GetMarkAndMedal(int32_t& mark, int32_t& medal) const
{
    const int m = GetMedal();
    const bool isMedal = m >= 0 && m <= 2;
    // The scale is turned round for the track: medal 0 gives mark 2, medal 1 gives 1 and medal 2
    // gives 0. A value of 5 gives mark 5 without a medal, and a spent award gives -1 for both.
    mark = isMedal ? 2 - m : m;
    medal = isMedal ? m : -1;
}

void CAward::PublishResult(int32_t routeIndex, int32_t mark, int32_t medal, const std::string& text,
                           const int32_t* values, const int32_t* points, bool gameComplete)
{
    auto* result = new CAwardStatus();
    result->Set(m_iKind, m_iIndex, routeIndex, mark, medal, (int32_t)GetGame().m_iGameTime.load(), m_strName,
                text, 0, nullptr, values, points, gameComplete);
    Packet packet;
    // The record is packed and sent before its pointer goes to the game; nothing here touches or
    // deletes it afterwards.
    result->write(packet);
    GetApp().GetUpdateBroadcaster().UpdateTrackBuildAward(packet);
    GetGame().AddAwardResult(result);
}

void CFillBonus::CheckTrackChange(CTrackSegment* segment)
{
    CGame& game = GetGame();
    const int owner = segment->GetOwner();
    // Asking for the segment's owner ends the check early when the award is spent, has expired or
    // is closed to that company.
    if (!IsStillAvailable(owner, -1)) return;
    CPlayer* player = game.GetPlayerArray().GetPlayerLocked(owner);
    if (!player) return;
    const CCity* end0 = segment->GetEndCityObject(0);
    const CCity* end1 = segment->GetEndCityObject(1);
    // One end inside the set is enough to start a recount, but both end cities must exist.
    if (!end0 || !end1 || !(m_citySet.Contains(end0) || m_citySet.Contains(end1))) return;

    int total = 0, occupied = 0;
    CCityArray& cities = game.GetCityArray();
    // Goes through the whole map and not just the segment's ends, because presence gained earlier
    // counts as well.
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (!city || !m_citySet.Contains(city)) continue;
        ++total;
        const bool here = city->HasPlayerPresence(owner, true, -1);
        if (here) ++occupied;
        if (theLogger)
            theLogger->logCategory(LOGCAT_FillBonus, LOG_INFO, here ? "%s is occupied" : "%s is empty",
                                   city->GetName().c_str());
    }
    // Guards the division below when no city on the map belongs to the set.
    if (total == 0) return;
    // Rounds down: 2 of 3 cities make 66 percent, which meets a target of 66 but not one of 67.
    const int percent = occupied * 100 / total;
    if (percent < m_iPercent) return;

    int32_t mark, medal;
    GetMarkAndMedal(mark, medal);
    // With medal -1 the goal is not reported and complete stays false.
    const bool complete = medal != -1 && game.ReportPlayerReachedGoal(owner, medal, m_bGameEnds);
    const std::string text =
        FillPlaceholders(GetBonusMessage(m_iNextBonus).c_str(), {{"PERCENT", std::to_string(percent)},
                                                                 {"RRLIST", player->GetNameText(1)},
                                                                 {"PLAYER", player->GetName()}});
    postTicker(text, 1, owner);

    const int points = GetCurrentPoints();
    const int granted = player->AwardPoints(points, m_strName.c_str(), 3, -1);
    AwardLog(LOGCAT_Transcon, "%s completes %s for %d points", player->GetName().c_str(), m_strName.c_str(),
             points);

    int32_t values[kMaxPlayers] = {}, given[kMaxPlayers] = {};
    if (owner >= 0 && owner < kMaxPlayers)
    {
        // Both arrays are indexed by player id. This award has no mileage to record, so the
        // owner's value is -1, and given holds what AwardPoints returned, not the amount asked
        // for.
        values[owner] = -1;
        given[owner] = granted;
    }
    PublishResult(0, mark, medal, text, values, given, complete);

    if (mark != -1)
    {
        CTrackSegmentArray& segments = game.GetTrackSegmentArray();
        for (int i = 0; i < segments.GetCount(); ++i)
        {
            CTrackSegment* s = segments.GetSegment(i);
            if (!s || s->GetOwner() != owner || s->IsUnderConstruction()) continue;
            const CCity* a = s->GetEndCityObject(0);
            const CCity* b = s->GetEndCityObject(1);
            // Marking wants both ends in the set, unlike the test that started the recount, so the
            // owner's lines leading out of the set stay unmarked.
            if (a && b && m_citySet.Contains(a) && m_citySet.Contains(b)) s->SetAwardMark(mark, true);
        }
    }
    // One change gives at most one bonus; the following one waits for another change, even if the
    // percentage already suffices.
    ++m_iNextBonus;
}

// Prices the next bonus for one destination, now or some days ahead, by handing adjusted full and
// floor points to PointsInYear. An unknown route is worth 0.
int CTransconBonus::GetPrestigeForRoute(int route, int days, bool shared) const
{
    const CTransconRoute* destination = GetRoute(route);
    if (!destination || !inBonus(m_iNextBonus)) return 0;
    int32_t full = m_aiFullPoints[m_iNextBonus];
    if (shared && m_iBonusCount > 0) full /= m_iBonusCount;
    // Added after the division for a shared award, so the destination's extra points are not
    // divided.
    full += destination->GetExtraFullPoints();
    const int32_t floor = m_aiFloorPoints[m_iNextBonus] + destination->GetExtraFloorPoints();
    const int64_t then = (int64_t)GetGame().m_iGameTime.load() + (int64_t)days * 6;
    // Years count from 1800 at 1440 ticks each: tick 151200 lies 105 years on, in 1905.
    return PointsInYear(full, floor, (int32_t)(1800 + then / 1440));
}

void CTransconBonus::GetRouteCitySets(int route, CCitySet& source, CCitySet& middle,
                                      CCitySet& destination) const
{
    const CTransconRoute* r = GetRoute(route);
    // For an unknown route the caller's three sets stay as they were.
    if (!r) return;
    source.Assign(m_sourceSet);
    middle.Assign(m_middleSet);
    destination.Assign(r->GetDestination());
}

// Two floods must first reach the source from one end and a destination from the other. Only then
// does FindRoute collect the track of each half, after which the win is shared out by mileage. A
// call that returns early leaves the award's bonus and destinations as they were.
void CTransconBonus::CheckTrackChange(CTrackSegment* segment)
{
    CGame& game = GetGame();
    CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    // Grown until every segment id has its bit (one step covers what a single change adds).
    while (m_usedSegments.getBitCount() <= segments.GetCount())
    {
        // The test wants more bits than segments, so 256 bits with 256 segments grow to 512. The
        // second array takes the same step because both are indexed by segment id.
        m_usedSegments.resize(m_usedSegments.getBitCount() + kSegmentSetStep);
        m_blockedSegments.resize(m_blockedSegments.getBitCount() + kSegmentSetStep);
    }
    const int owner = segment->GetOwner();
    if (!IsStillAvailable(owner, -1)) return;
    CCity* ends[2] = {segment->GetEndCityObject(0), segment->GetEndCityObject(1)};
    if (!ends[0] || !ends[1]) return;
    auto inOpenDestination = [this](const CCity* city)
    {
        for (int r = 0; r < m_routes.getUsedSize(); ++r)
        {
            auto* route = static_cast<const CTransconRoute*>(m_routes.getUnlocked(r));
            if (!route->IsCompleted() && route->GetDestination().Contains(city)) return true;
        }
        return false;
    };
    // Each end has to lie in the source, the middle or a destination not yet completed. One city
    // outside them rules the segment out before any search is made.
    for (const CCity* city : ends)
        if (!m_middleSet.Contains(city) && !m_sourceSet.Contains(city) && !inOpenDestination(city)) return;

    if (theLogger)
        theLogger->logCategory(LOGCAT_TransconDetail, LOG_INFO,
                               "------------\nStarting a %s search because of %s to %s", m_strName.c_str(),
                               ends[0]->GetName().c_str(), ends[1]->GetName().c_str());

    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* s = segments.GetAt(i);
        if (s && !s->IsLive()) continue; // a deleted segment's id keeps its bit
        // Blocks unfinished track, track already counted for this award and the changed segment
        // itself. Other live segments are cleared, because the member keeps its bits from the call
        // before.
        if (!s || s == segment || s->IsUnderConstruction() || m_usedSegments.IsSet(i))
            SetAwardBit(m_blockedSegments, i);
        else
            SetAwardBit(m_blockedSegments, i, false);
    }
    SetAwardBit(m_blockedSegments, segment->GetId());
    m_visitedCities.setSize(game.GetCityArray().GetCount());

    std::vector<CTrackSegment*> flood;
    CTransconRoute* floodRoute = nullptr;
    const int first = FloodFromCity(flood, ends[0], owner, floodRoute);
    if (first == 0)
    {
        if (theLogger) theLogger->logCategory(LOGCAT_TransconDetail, LOG_INFO, "\tNo route from the source");
        return;
    }
    const int second = FloodFromCity(flood, ends[1], owner, floodRoute);
    // Equal results mean that both ends reached the same kind of goal, which does not join a
    // source to a destination.
    if (second == 0 || second == first)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_TransconDetail, LOG_INFO, "\tNo route from the destination");
        return;
    }
    // A result of 1 stands for the source, which may lie behind either end. With results 2 and 1,
    // ends[1] faces the source and ends[0] the destination.
    CCity* sourceSide = first == 1 ? ends[0] : ends[1];
    CCity* destinationSide = first == 1 ? ends[1] : ends[0];

    std::vector<CTrackSegment*> sourcePart;
    FindRoute(sourceSide, segment, m_sourceSet, sourcePart);

    CTransconRoute* completed = nullptr;
    int completedIndex = -1;
    std::vector<CTrackSegment*> destinationPart;
    int64_t bestLength = -1;
    for (int r = 0; r < m_routes.getUsedSize(); ++r)
    {
        auto* route = static_cast<CTransconRoute*>(m_routes.getUnlocked(r));
        if (route->IsCompleted()) continue;
        std::vector<CTrackSegment*> part;
        if (!FindRoute(destinationSide, segment, route->GetDestination(), part)) continue;
        int64_t length = 0;
        for (const CTrackSegment* s : part)
            length += s->GetLength();
        if (theLogger)
            theLogger->logCategory(LOGCAT_TransconDetail, LOG_INFO, "Distance from segment to %s: %d miles",
                                   route->GetDestination().GetName().c_str(), (int)length);
        // Keeps the open destination with the least track in its half. The strict comparison lets
        // the earlier route win a tie: lengths of 800, 650 and 650 choose the second.
        if (bestLength < 0 || length < bestLength)
        {
            bestLength = length;
            completed = route;
            completedIndex = r;
            destinationPart = std::move(part);
        }
    }
    if (!completed)
    {
        // No path was collected, so the destination reached by the flood is taken with an empty
        // half. Its index is looked up too, because pricing and the published record go by index.
        completed = floodRoute;
        for (int r = 0; r < m_routes.getUsedSize(); ++r)
            if (m_routes.getUnlocked(r) == floodRoute) completedIndex = r;
        destinationPart.clear();
    }
    if (!completed) return; // the flood names the destination it reached; never without one
    // Closes this destination: later changes skip it both in the test of the end cities and in the
    // search for the shortest half.
    completed->SetCompleted(true);

    // The changed segment goes in between the two halves, so its owner's miles count along with
    // the rest.
    std::vector<CTrackSegment*> route = sourcePart;
    route.push_back(segment);
    route.insert(route.end(), destinationPart.begin(), destinationPart.end());

    const int m = GetMedal();
    int32_t mark, medal;
    GetMarkAndMedal(mark, medal);
    if (theLogger) theLogger->log(LOG_INFO, "%s completes transcon", segmentName(segment).c_str());
    if (m != -1) segment->SetAwardMark(mark, true);

    SetAwardBit(m_usedSegments, segment->GetId());
    const CCity* firstCity = nullptr;
    const CCity* secondCity = nullptr;
    int64_t miles[kMaxPlayers] = {};
    int64_t totalMiles = 0;
    for (CTrackSegment* s : route)
    {
        for (int end = 0; end < 2; ++end)
        {
            const CCity* city = s->GetEndCityObject(end);
            if (!city) continue;
            // The last match along the route gives the name, and a city in both sets counts as a
            // source. The two names serve the message alone.
            if (m_sourceSet.Contains(city))
                firstCity = city;
            else if (completed->GetDestination().Contains(city))
                secondCity = city;
        }
        AwardLog(LOGCAT_Transcon, "%s contributed", segmentName(s).c_str());
        const int o = s->GetOwner();
        // Track of an owner outside the player range adds to the total but is credited to nobody,
        // so the shares can add up to less than the points.
        if (o >= 0 && o < kMaxPlayers) miles[o] += s->GetLength();
        totalMiles += s->GetLength();
        // The next call puts these ids into the blocked set.
        SetAwardBit(m_usedSegments, s->GetId());
        if (mark != -1) s->SetAwardMark(mark, true);
    }

    // Takes the undivided price as of today; the split by mileage follows below.
    const int points = GetPrestigeForRoute(completedIndex, 0, false);
    AwardLog(LOGCAT_Transcon, "%s completes %s for %d points", segmentName(segment).c_str(),
             m_strName.c_str(), points);

    int32_t shares[kMaxPlayers] = {};
    bool complete = false;
    uint32_t contributors = 0;
    int contributorCount = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
    {
        if (miles[p] <= 0) continue;
        // One bit for each player id, which also feeds the name lists below. A 32-bit mask has
        // room for ids 0 to 31.
        contributors |= 1u << p;
        ++contributorCount;
        // For 100 points, 200 of 300 miles earn 20000 / 300 = 66. A single mile of the 300 works
        // out as 0 and is raised to 1, so nobody who contributed track goes without.
        const int64_t share = totalMiles > 0 ? miles[p] * points / totalMiles : 0;
        shares[p] = (int32_t)std::max<int64_t>(1, share);
        if (!complete) complete = game.ReportPlayerReachedGoal(p, m, m_bGameEnds);
    }

    int32_t values[kMaxPlayers] = {}, granted[kMaxPlayers] = {};
    for (int p = 0; p < kMaxPlayers; ++p)
    {
        // Miles are recorded before the two skips, while granted stays 0 for an id without track
        // or without a player.
        values[p] = (int32_t)miles[p];
        if (!(contributors & (1u << p))) continue;
        CPlayer* player = game.GetPlayerArray().GetPlayerLocked(p);
        if (!player) continue;
        char reason[256];
        std::snprintf(reason, sizeof reason, "%s route (%d miles)", m_strName.c_str(), (int)miles[p]);
        granted[p] = player->AwardPoints(shares[p], reason, 3, -1);
        AwardLog(LOGCAT_Transcon, " -- %s gets %d (%d) prestige for %s", player->GetName().c_str(), shares[p],
                 granted[p], reason);
    }

    std::string message = GetBonusMessage(m_iNextBonus);
    // One contributor takes the singular verb, several the plural. The replacement loop below
    // resumes after the inserted text, so it ends whatever the verb contains; 8 is the length of
    // HAS-VERB.
    const std::string verb =
        theStringTable.GetString(contributorCount == 1 ? SID_HasVerbSingle : SID_HasVerbMultiple);
    // The verb's placeholder holds a hyphen, which the placeholder words do not.
    for (size_t at = message.find("HAS-VERB"); at != std::string::npos;
         at = message.find("HAS-VERB", at + verb.size()))
        message.replace(at, 8, verb);
    std::string railroads, players;
    game.FormatPlayerNames(railroads, contributors, 1);
    game.FormatPlayerNames(players, contributors, 0);
    // The message names end 1 of the changed segment, whichever side faced the source.
    const CCity* connection = segment->GetEndCityObject(1);
    const std::string text = FillPlaceholders(
        message.c_str(), {{"LENGTH", std::to_string(totalMiles)},
                          {"SET1CITY", firstCity ? firstCity->GetName() : std::string()},
                          {"SET2CITY", secondCity ? secondCity->GetName() : std::string()},
                          {"CONNECTIONCITY", connection ? connection->GetName() : std::string()},
                          {"RRLIST", railroads},
                          {"PLAYER", players}});
    postTicker(text, 0, -1);
    // Sends the miles beside the points that AwardPoints returned, both by player id, with the
    // index of the destination just completed.
    PublishResult(completedIndex, mark, medal, text, values, granted, complete);
    ++m_iNextBonus;
}
