// The game's one history recorder: the records the engine appends as the game runs. Each record is
// built in a small packet of its own and appended whole under the stream's lock, so a copy taken
// for a replay or a comparison never sees half a record.
#include "engine/PlaybackRecorder.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "world/TileGrid.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <climits>

namespace
{
CPlaybackRecorder s_firstPlaybackRecorder;
MachineInstances<CPlaybackRecorder> s_playbackRecorderInstances{&s_firstPlaybackRecorder};
} // namespace

CPlaybackRecorder& GetPlaybackRecorder()
{
    return s_playbackRecorderInstances.Get();
}

MachineInstances<CPlaybackRecorder>& GetPlaybackRecorderInstances()
{
    return s_playbackRecorderInstances;
}

namespace
{

constexpr int kStreamCapacity = 1024;

// A money amount: eight bytes, little-endian.
void putMoney(Packet& p, int64_t value)
{
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (uint8_t)((uint64_t)value >> (8 * i));
    p.putData(bytes, 8);
}

int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// A record's own packet; its flag byte is left out when it is appended.
Packet& begin(Packet& p, PlaybackRecordKind kind)
{
    p.putChar((char)kind);
    return p;
}

} // namespace

CPlaybackRecorder::CPlaybackRecorder()
    : m_pStream(std::make_unique<Packet>(kStreamCapacity)), m_players(true), m_segments(true)
{
}

CPlaybackRecorder::~CPlaybackRecorder()
{
    freeGrid();
}

void CPlaybackRecorder::Clear()
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    m_pStream = std::make_unique<Packet>(kStreamCapacity);
}

void CPlaybackRecorder::appendRecord(const Packet& record)
{
    // Byte 0 of the record's packet is its flag byte; the stream has its own.
    const int length = record.getUsedSize() - 1;
    if (length <= 0) return;
    std::lock_guard<std::mutex> hold(m_streamLock);
    if (m_pStream->getUsedSize() == 0) m_pStream->putRawByte(0);
    m_pStream->putRawData(record.getBytes() + 1, length);
}

std::vector<uint8_t> CPlaybackRecorder::GetRecordedBytes() const
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    const uint8_t* bytes = m_pStream->getBytes();
    return std::vector<uint8_t>(bytes, bytes + m_pStream->getUsedSize());
}

int CPlaybackRecorder::GetRecordedSize() const
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    return m_pStream->getUsedSize();
}

void CPlaybackRecorder::RecordHeader()
{
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    Packet p(256);
    begin(p, PTVersion).putLong((int32_t)CVersionedArchive::GetCurrentVersion());
    begin(p, PTPlayerInfo);
    const int count = std::clamp(players.GetCount(), 0, 255);
    p.putChar((char)count);
    // A gap in the array is written as an empty company, so that the monthly records, which carry
    // no count, still match the replay's companies one to one.
    for (int i = 0; i < count; ++i)
    {
        CPlayer* player = players.GetPlayer(i);
        p.putString(player ? player->GetName() : std::string());
        putMoney(p, player ? player->GetCash() : 0);
        putMoney(p, player ? player->GetTotalLiabilities() : 0);
        p.putLong(player ? player->GetPoints() : 0);
        p.putChar(player ? (char)player->GetLogo() : 0);
        p.putChar(player ? (char)player->GetColor() : 0);
        p.putBool(player && player->IsInBankruptcy());
        p.putBool(player && player->IsShortline());
    }
    const CTileGrid& grid = game.GetTileGrid();
    p.putWord((int16_t)(uint16_t)grid.GetWidth());
    p.putWord((int16_t)(uint16_t)grid.GetHeight());
    p.putLong((int32_t)game.m_iGameTime.load());
    // The header carries no railroad names, and companies are named when they are made, before
    // the game starts: their names follow as the records of a naming.
    for (int i = 0; i < count; ++i)
    {
        CPlayer* player = players.GetPlayer(i);
        if (!player || (player->GetRailroadName().empty() && player->GetRailroadAbbrev().empty())) continue;
        begin(p, PTSetRRName).putChar((char)i);
        p.putString(player->GetRailroadName());
        p.putString(player->GetRailroadAbbrev());
    }
    appendRecord(p);
}

void CPlaybackRecorder::RecordMonthlyInfo()
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    Packet p(256);
    begin(p, PTMonthlyInfo);
    const int count = std::clamp(players.GetCount(), 0, 255);
    for (int i = 0; i < count; ++i)
    {
        CPlayer* player = players.GetPlayer(i);
        putMoney(p, player ? player->GetCash() : 0);
        putMoney(p, player ? player->GetTotalLiabilities() : 0);
        p.putLong(player && !player->IsOutOfGame() ? clampToInt32(player->GetNetCashFlow()) : 0);
        p.putLong(player ? player->GetPoints() : 0);
    }
    appendRecord(p);
}

void CPlaybackRecorder::RecordWeekEnd()
{
    Packet p(8);
    begin(p, PTWeekEnd);
    appendRecord(p);
}

void CPlaybackRecorder::RecordSetRRName(int player, const char* railroadName, const char* abbreviation)
{
    Packet p(64);
    begin(p, PTSetRRName).putChar((char)player);
    p.putString(railroadName ? railroadName : "");
    p.putString(abbreviation ? abbreviation : "");
    appendRecord(p);
}

void CPlaybackRecorder::RecordNewTrack(const CTrackSegment* segment)
{
    if (!segment) return;
    // The count is a word: a longer chain is recorded up to that many atoms.
    const int count = std::clamp(segment->GetAtomCount(), 0, 0xFFFF);
    Packet p(64 + 7 * count);
    begin(p, PTNewTrack).putLong(segment->GetId());
    p.putString(segment->GetNameForEngine(false, false));
    p.putChar((char)segment->GetOwner());
    p.putBool(segment->IsComplete());
    int written = 0;
    for (const CTrackAtom* atom = segment->GetFirstAtom(); atom && written < count; atom = atom->m_pNext)
        ++written;
    p.putWord((int16_t)(uint16_t)written);
    int n = 0;
    for (const CTrackAtom* atom = segment->GetFirstAtom(); atom && n < written; atom = atom->m_pNext, ++n)
    {
        p.putWord((int16_t)atom->m_iX);
        p.putWord((int16_t)atom->m_iY);
        p.putByte(atom->m_cInDirection);
        p.putByte(atom->m_cOutDirection);
        p.putBool(atom->IsTunnel());
    }
    appendRecord(p);
}

void CPlaybackRecorder::RecordAtomComplete(int32_t segmentId, bool fromStart)
{
    Packet p(8);
    begin(p, fromStart ? PTAtomCompleteFromStart : PTAtomCompleteFromEnd).putLong(segmentId);
    appendRecord(p);
}

void CPlaybackRecorder::RecordTrackOwnerChange(int32_t segmentId, int newOwner)
{
    Packet p(8);
    begin(p, PTTrackOwnerChange).putLong(segmentId);
    p.putChar((char)newOwner);
    appendRecord(p);
}

void CPlaybackRecorder::RecordBankruptcy(int player, bool start)
{
    Packet p(4);
    begin(p, start ? PTBankruptcyStart : PTBankruptcyEnd).putChar((char)player);
    appendRecord(p);
}

void CPlaybackRecorder::RecordTrackRemoved(int32_t segmentId)
{
    Packet p(8);
    begin(p, PTTrackRemoved).putLong(segmentId);
    appendRecord(p);
}

const char* CPlaybackRecorder::GetRecordKindName(int kind)
{
    static const char* const kNames[PTKindCount] = {"PTVersion",
                                                    "PTPlayerInfo",
                                                    "PTMonthlyInfo",
                                                    "PTSetRRName",
                                                    "PTSetName",
                                                    "PTWeekEnd",
                                                    "PTNewTrack",
                                                    "PTAtomCompleteFromStart",
                                                    "PTAtomCompleteFromEnd",
                                                    "PTTrackOwnerChange",
                                                    "PTTrackRemoved",
                                                    "PTTrackBuildAward",
                                                    "PTBankruptcyStart",
                                                    "PTBankruptcyEnd",
                                                    "PTRegionalDominance"};
    return kind >= 0 && kind < PTKindCount ? kNames[kind] : "Unknown";
}
