// Starting tracks: the line format, the build request, and the list's packet form.
#include "companies/ScenarioStartingTrack.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ScenarioLineScanner.h"
#include "companies/ScenarioWorld.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ArrayList.h"
#include "lib/BitArray.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "world/LocoTable.h"

#include <strings.h>

namespace
{

constexpr int kCanBuildStartingTrack = 6; // the query front's flags for a starting track
// The base flag goes with each request; the dated flag is added when the track's start year is not
// -1.
constexpr uint32_t kStartingTrackDated = 1;
constexpr uint32_t kStartingTrackBase = 2;
constexpr int32_t kTicksPerYear = 1440;
constexpr int32_t kTicksPerQuarter = 360;

// Cities that were not found have a negative id and are ignored here. Index 37 sets bit 5 of word
// 1.
void setBit(BitArray& bits, int index)
{
    if (index < 0 || index >= bits.getBitCount()) return;
    bits.getWords()[index / 32] |= 1u << (index % 32);
}

// The locomotive type and count of a slot's name: none, the best for the slot, or a named type.
void resolveSlot(const std::string& name, int32_t count, int slot, StartingTrackRequest::LocoSlot& out)
{
    // The slot starts out empty, so each early return below leaves type -1 and count 0.
    out.type = -1;
    out.count = 0;
    if (name.empty() || strcasecmp(name.c_str(), "none") == 0) return;
    int type = -1;
    if (name == "*" || strcasecmp(name.c_str(), "default") == 0)
    {
        // Without a best locomotive for this slot the type stays -1 and the slot stays empty, with
        // no warning logged.
        const LocoType* best = GetGame().FindBestLoco(slot);
        if (best) type = best->m_iIndex;
    }
    else
    {
        type = GetScenarioWorld().FindLocoTypeIndex(name.c_str());
        if (type < 0 && theLogger)
            theLogger->log(LOG_WARNING, "Error parsing locomotive name %s in scenario initial tracks.",
                           name.c_str());
    }
    if (type < 0) return;
    out.type = (int16_t)type;
    out.count = (int16_t)count;
}

} // namespace

// The ini key is the front of the line, so it is joined to the value before scanning. Key A with
// value B 2 1 0 "X" 3 "Y" 1 1850 gives a track from A to B with two tracks, signal type 1, no
// electrification and the year 1850.
bool CScenarioStartingTrack::ParseLine(const std::string& key, const std::string& value)
{
    const std::string text = key + " " + value;
    ScenarioLineScanner scan(text);
    std::string from, to, name1, name0;
    int32_t tracks = 0, signal = 0, electric = 0, count1 = 0, count0 = 0, year = 0;
    // "%s %s %d %d %d %*c%[^\"]%*c  %d %*c%[^\"]%*c %d %d", with empty names allowed.
    const bool whole = scan.Word(from) && scan.Word(to) && scan.Integer(tracks) && scan.Integer(signal) &&
                       scan.Integer(electric) && (scan.SkipSpace(), scan.SkipChar()) &&
                       scan.UpToQuote(name1, true) && scan.SkipChar() && scan.Integer(count1) &&
                       (scan.SkipSpace(), scan.SkipChar()) && scan.UpToQuote(name0, true) &&
                       scan.SkipChar() && scan.Integer(count0) && scan.Integer(year);
    // Members are written only after the whole line was read, so a failed parse leaves the track
    // unchanged.
    if (!whole) return false;
    m_strFromCity = from;
    m_strToCity = to;
    m_iTrackCount = tracks;
    m_iSignalType = signal;
    m_bElectrified = electric == 1;
    // The first name on the line belongs to slot 1 and the second to slot 0; in the example above,
    // slot 1 gets three X and slot 0 one Y.
    m_strLocoName[1] = name1;
    m_iLocoCount[1] = count1;
    m_strLocoName[0] = name0;
    m_iLocoCount[0] = count0;
    m_iStartYear = year;
    return true;
}

// The result tells whether a railroad name was requested, not whether the track was built: false
// comes back for a refused track and also for one queued without a name request.
bool CScenarioStartingTrack::Build(int playerId, bool mayPickName) const
{
    CGame& game = GetGame();
    const int from = game.GetCityIdByName(m_strFromCity.c_str());
    const int to = game.GetCityIdByName(m_strToCity.c_str());
    if (from < 0 || to < 0)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Starting track: %s is not a valid city abbreviation",
                           (from < 0 ? m_strFromCity : m_strToCity).c_str());
        return false;
    }
    // Zero means the track may be built; any other answer is logged as the reason and nothing is
    // queued.
    const int answer = GetScenarioWorld().CanBuildTrack(from, to, playerId, kCanBuildStartingTrack);
    if (answer != 0)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Starting track cannot be built (%s to %s): %d", m_strFromCity.c_str(),
                           m_strToCity.c_str(), answer);
        return false;
    }

    StartingTrackRequest request;
    request.fromCity = (uint16_t)from;
    request.toCity = (uint16_t)to;
    request.player = (uint16_t)playerId;
    request.flags = m_iStartYear != -1 ? kStartingTrackBase | kStartingTrackDated : kStartingTrackBase;
    // A positive year becomes ticks counted from 1800: 1850 gives 50 * 1440 = 72000. Zero, or a
    // negative year other than -1, means a quarter of a year before the game's start. For -1 the
    // time is 0 and the dated flag stays off.
    if (m_iStartYear > 0)
        request.constructionTime = (uint32_t)((int64_t)(m_iStartYear - 1800) * kTicksPerYear);
    else if (m_iStartYear != -1)
        request.constructionTime = (uint32_t)(game.m_iStartTime - kTicksPerQuarter);
    else
        request.constructionTime = 0;
    request.name = "Starting Track";
    request.signalType = m_iSignalType;
    request.trackCount = m_iTrackCount;
    request.electrified = m_bElectrified;
    for (int slot = 0; slot < 2; ++slot)
        resolveSlot(m_strLocoName[slot], m_iLocoCount[slot], slot, request.slots[slot]);
    // This only queues the request, so the track need not exist yet when Build returns.
    GetApp().GetRequestQueue().BuildStartingTrack(request, playerId);

    bool unnamedComputer = false;
    {
        CPlayerArray& players = game.GetPlayerArray();
        // The player is looked at only while the array's lock is held. The inner block releases it
        // before PickRailroadName is called, and only the bool is carried out.
        platform::CriticalSectionLock hold(players.GetLock());
        const CPlayer* player = players.GetPlayerLocked(playerId);
        unnamedComputer = player && player->IsComputer() && player->GetRailroadName().empty();
    }
    // A network client never picks a name itself, and human companies or those already named are
    // left alone.
    if (!unnamedComputer || !mayPickName || game.IsNetworkClient()) return false;
    GetScenarioWorld().PickRailroadName(playerId);
    return true;
}

// Track count and signal type travel as single characters, so they must fit in one. The slots go
// out in the order 0, 1, unlike the ini line.
void CScenarioStartingTrack::write(Packet& packet)
{
    packet.putString(m_strFromCity);
    packet.putString(m_strToCity);
    packet.putChar((char)m_iTrackCount);
    packet.putChar((char)m_iSignalType);
    packet.putBool(m_bElectrified);
    packet.putLong(m_iStartYear);
    for (int slot = 0; slot < 2; ++slot)
    {
        packet.putString(m_strLocoName[slot]);
        packet.putWord((int16_t)m_iLocoCount[slot]);
    }
}

// Takes the fields in the order write puts them and reports nothing itself; ReadStartingTrackList
// checks the packet for errors after each record.
void CScenarioStartingTrack::read(Packet& packet, uint32_t version)
{
    packet.getCString(m_strFromCity);
    packet.getCString(m_strToCity);
    m_iTrackCount = packet.getChar();
    m_iSignalType = packet.getChar();
    m_bElectrified = packet.getBool();
    m_iStartYear = packet.getLong();
    for (int slot = 0; slot < 2; ++slot)
    {
        packet.getCString(m_strLocoName[slot]);
        m_iLocoCount[slot] = packet.getWord();
    }
}

// Adds to whatever the list already holds. A line that cannot be parsed is logged and skipped, and
// the result is still 0.
int ParseStartingTracks(const CVaspIniFile& ini, int section, ArrayList* list)
{
    if (!list) return STARTING_TRACK_NO_LIST;
    const int count = ini.GetKeyCount(section);
    for (int i = 0; i < count; ++i)
    {
        // A list travels with fewer than kMaxStartingTracks records; the host keeps no more.
        if (list->getUsedSize() >= kMaxStartingTracks - 1)
        {
            if (theLogger)
                theLogger->log(LOG_WARNING,
                               "Scenario track list holds more than %d tracks, reading the first %d",
                               kMaxStartingTracks - 1, kMaxStartingTracks - 1);
            break;
        }
        std::string key, value;
        ini.GetKeyName(section, i, key);
        ini.GetString(section, i, value);
        auto* track = new CScenarioStartingTrack;
        if (track->ParseLine(key, value))
        {
            // A parsed track stays with the list, while one that failed is deleted below.
            list->add(track);
            continue;
        }
        if (theLogger)
            theLogger->log(LOG_ERROR, "Error parsing scenario track description: %s=%s", key.c_str(),
                           value.c_str());
        delete track;
    }
    return 0;
}

void BuildStartingTracks(int playerId, const ArrayList* list, BitArray* usedCities)
{
    if (!list || playerId == -1) return;
    CGame& game = GetGame();
    // The name is a request too: it is not the company's until the engine has executed it.
    bool named = false;
    for (int i = 0; i < list->getUsedSize(); ++i)
    {
        const auto* track = static_cast<const CScenarioStartingTrack*>(list->getUnlocked(i));
        if (!track) continue;
        // Once one track has asked for a name, the later ones are told not to, so a company gets
        // at most one request per call.
        if (track->Build(playerId, !named)) named = true;
        if (!usedCities) continue;
        // Both cities are marked whatever Build answered, since its false does not mean failure.
        setBit(*usedCities, game.GetCityIdByName(track->GetFromCity().c_str()));
        setBit(*usedCities, game.GetCityIdByName(track->GetToCity().c_str()));
    }
}

// A missing list is written as a count of 0, which reads back as an empty one.
void WriteStartingTrackList(Packet& packet, const ArrayList* list)
{
    const int count = list ? list->getUsedSize() : 0;
    // A reader takes fewer than kMaxStartingTracks records; more are not sent.
    const int sent = count < kMaxStartingTracks ? count : kMaxStartingTracks - 1;
    packet.putLong(sent);
    for (int i = 0; i < sent; ++i)
    {
        // An empty entry is sent as a default track, because the count is already written and the
        // reader expects that many records.
        auto* track = static_cast<CScenarioStartingTrack*>(list->getUnlocked(i));
        if (track)
            track->write(packet);
        else
            CScenarioStartingTrack().write(packet);
    }
}

bool ReadStartingTrackList(Packet& packet, uint32_t version, ArrayList* list)
{
    // Older packets hold no track list, so nothing is taken from the packet and the list is left
    // as it was.
    if (version < CVersionedArchive::MakeVersion(0, 0, 5, 32)) return true;
    if (list) list->deleteAll();
    const int32_t count = packet.getLong();
    // The count is checked before any record is read; a bad one fails with the list already
    // emptied.
    if (count < 0 || count >= kMaxStartingTracks)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Scenario packet had bad number of starting tracks: %d", count);
        return false;
    }
    for (int i = 0; i < count && !packet.hasError(); ++i)
    {
        auto* track = new CScenarioStartingTrack;
        track->read(packet, version);
        // With no list the records are still read, so that the packet ends up at the field after
        // them. A record cut short is dropped, but the tracks before it stay in the list even
        // though the result is false.
        if (list && !packet.hasError())
            list->add(track);
        else
            delete track;
    }
    return !packet.hasError();
}
