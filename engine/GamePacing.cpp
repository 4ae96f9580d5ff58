// Multiplayer pacing and the state comparison. The host grants every engine a stretch of ticks at
// a time with a network tick, and grants the next one only when every human player has
// acknowledged the last; the stretch follows the slowest round trip. Once a month every machine
// takes a snapshot of the state that must agree everywhere (cash, prestige, hands, the shared
// random streams) and the host compares each client's with its own. Round trips are timed on the
// time source's millisecond count and time-outs on its wall clock, so tests can drive both.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MoneyText.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "net/NetworkIFace.h"

#include <cstring>

namespace
{
// Update posted for a player whose acknowledgement is overdue.
constexpr int kUpdateLostContact = 726;
// Marks that no acknowledgement has been noted since the last cycle closed. It is the top of the
// 16-bit range of m_iAwaitedAck, so no player id may equal it.
constexpr uint16_t kNoAwaitedAck = 65535;
// The most ticks one network tick grants, however slow the slowest connection is.
constexpr int kStretchLimit = 20;
constexpr int kPulseWindow = 100;

// A network session the pacing has to wait for: in session, not converted, not shutting down.
bool pacedSession(const CGame& game)
{
    // A converted or closing game could otherwise go on waiting for acknowledgements that no
    // longer come.
    return NetworkIFace::Instance()->IsInSession() && !game.m_bConverted &&
           game.GetEngineState() != ENGINE_SHUTTING_DOWN;
}

// One player's part of a snapshot, decoded: cash in bytes 0 to 7, prestige in 8 to 11, the card
// count in 12, and two bytes for each card from 13 on.
struct SnapshotRecord
{
    int64_t cash = 0;
    int32_t prestige = 0;
    int count = 0;
    uint16_t cards[kMaxHandSize] = {};
};

// Mirrors the writing in CopyGameState; the offsets in the two must change together.
SnapshotRecord readRecord(const uint8_t* snapshot, int slot)
{
    const uint8_t* r = snapshot + GameStateRecordOffset(slot);
    SnapshotRecord out;
    out.cash = (int64_t)GetLE64(r);
    out.prestige = (int32_t)GetLE32(r + 8);
    // The count is taken as sent and may exceed kMaxHandSize in a client's snapshot, so the card
    // loop runs to the constant and not to this number. Card i lies at 13 + 2i, the third one at
    // byte 17.
    out.count = r[12];
    for (int i = 0; i < kMaxHandSize; ++i)
        out.cards[i] = GetLE16(r + 13 + 2 * i);
    return out;
}

// Returns a string rather than the local buffer. In a log call the temporary lives until the call
// ends, which makes passing its c_str() valid there.
std::string moneyText(int64_t amount)
{
    char text[64];
    FormatMoney(text, amount, true, false);
    return text;
}
} // namespace

namespace
{
// Precedes the instance table because that is built with its address.
PulseStatistics s_firstPulseStatistics;
MachineInstances<PulseStatistics> s_pulseStatisticsInstances{&s_firstPulseStatistics};
} // namespace

PulseStatistics& GetPulseStatistics()
{
    return s_pulseStatisticsInstances.Get();
}

MachineInstances<PulseStatistics>& GetPulseStatisticsInstances()
{
    return s_pulseStatisticsInstances;
}

// Called while the host waits to grant more ticks. Besides answering, it closes a finished cycle
// and gives the overdue warnings, so a call is not free of effects; a warning does not end the
// wait.
bool CGame::IsReadyForNetworkTick()
{
    // A pause or held clock comes before the acknowledgements, so the closing of a finished cycle
    // also waits until play goes on.
    if (m_bPlayerPause || m_bClockHeld) return false;
    if (!pacedSession(*this)) return true;
    if (m_pPlayerArray->GetAllReady())
    {
        // The player whose answer completed the cycle was the slowest of it.
        if (m_iAwaitedAck != kNoAwaitedAck)
        {
            // Engine_DoCmd_NetworkTickAck overwrites the id with each answer, so the last to
            // answer is left here. The lookup may find no player, and then nobody is counted.
            if (CPlayer* slow = m_pPlayerArray->GetPlayer(m_iAwaitedAck)) slow->CountSlowAnswer();
            // Cleared at once: asked again before the next tick goes out, this method would count
            // the same player twice.
            m_iAwaitedAck = kNoAwaitedAck;
        }
        // With 0 here the next cycle's first warning depends on the time-out alone and not on how
        // recently an earlier cycle warned.
        m_iLastContactWarning = 0;
        return true;
    }
    const int32_t now = CurrentTime();
    // With a time-out of 30, a warn delay of 10 and a tick sent at 1000, the first warning comes
    // at 1031 and the next at 1042. A time-out of 0 turns the warnings off.
    if (m_iNetworkTickTimeout != 0 && now - m_iLastTickSend > m_iNetworkTickTimeout &&
        now - m_iLastContactWarning > m_iNetworkTickWarnDelay)
    {
        for (int id = 0; id < m_pPlayerArray->GetCount(); ++id)
        {
            const CPlayer* player = m_pPlayerArray->GetPlayer(id);
            if (!player || player->IsReady() || id == GetLocalPlayer()) continue;
            GetApp().GetUpdateBroadcaster().PostSimpleUpdate(kUpdateLostContact, id, 0);
            LogLine(LOG_INFO, "Lost contact with a player (%s;%d)!", player->GetName().c_str(), id);
        }
        // One timer serves all players, so it is set after the loop and everyone overdue is named
        // in the same round.
        m_iLastContactWarning = now;
    }
    return false;
}

// Finds the smallest number of ticks that lasts at least as long as the largest round trip, so
// that acknowledgements can come back before the granted stretch runs out.
int CGame::GetTicksPerNetworkTick() const
{
    if (!pacedSession(*this)) return 1;
    const uint32_t roundTrip = NetworkIFace::Instance()->GetLargestPing();
    const uint32_t tickMs = (uint32_t)PulsesPerTick(m_iGameSpeed) * 25u;
    // Division rounded up: at 4 pulses a tick lasts 100 ms, and a round trip of 250 ms gives (250
    // + 99) / 100 = 3 ticks. The sum is formed in 64 bits so that a huge ping cannot wrap around
    // to a small number.
    const uint64_t n = ((uint64_t)roundTrip + tickMs - 1) / tickMs;
    // A ping of 0 still grants one tick, or the game would never advance; at 100 ms a tick, 5000
    // ms would ask for 50 and gets 20.
    return n < 1 ? 1 : n > (uint64_t)kStretchLimit ? kStretchLimit : (int)n;
}

void CGame::SendNetworkTick()
{
    // Every player's acknowledgement is awaited anew and timed from now; the tick is posted as a
    // request and comes back to every machine as an action at the next boundary.
    for (int id = 0; id < m_pPlayerArray->GetCount(); ++id)
        if (CPlayer* player = m_pPlayerArray->GetPlayer(id)) player->StartPing();
    const int n = GetTicksPerNetworkTick();
    // The limit is an absolute tick counted from the end of the previous grant, not from the
    // present tick, so stretches join without a gap: a limit of 120 and 3 more ticks gives 123.
    GetApp().GetRequestQueue().NetworkTick((uint32_t)(m_iRunUntilTick + n));
    // IsReadyForNetworkTick measures the time-out from this wall-clock value; the millisecond
    // count is kept separately.
    m_iLastTickSend = CurrentTime();
    m_iLastTickSendMs = SystemMs();
}

void CGame::LogTickLatency()
{
    if (!theLogger) return;
    for (int id = 0; id < m_pPlayerArray->GetCount(); ++id)
    {
        const CPlayer* player = m_pPlayerArray->GetPlayer(id);
        if (!player || !player->IsHuman() || id == GetLocalPlayer()) continue;
        // Asked only once there is a remote human to report. When the category is off, the whole
        // method ends, since the other players' lines belong to it as well.
        if (!theLogger->isEnabled(LOGCAT_TickLatency, LOG_INFO)) return;
        theLogger->logCategory("Player tick latency for %s: last=%d   best=%d   worst=%d    slow=%d",
                               player->GetName().c_str(), (int)player->GetLastPing(),
                               (int)player->GetSmallestPing(), (int)player->GetLargestPing(),
                               (int)player->GetSlowCount());
    }
}

// The caller provides kGameStateSnapshotSize bytes. Numbers are stored in little-endian order, so
// the bytes do not depend on the processor.
void CGame::CopyGameState(uint8_t* snapshot)
{
    // Unused entries, missing players and slots beyond them are zero, so two machines in step
    // produce the same bytes.
    std::memset(snapshot, 0, kGameStateSnapshotSize);
    for (int id = 0; id < kPlayerSlotCount && id < m_pPlayerArray->GetCount(); ++id)
    {
        const CPlayer* player = m_pPlayerArray->GetPlayer(id);
        // CompareGameState stops at the first missing player in the same way, so the two cover the
        // same slots.
        if (!player) break;
        uint8_t* r = snapshot + GameStateRecordOffset(id);
        PutLE64(r, (uint64_t)player->GetCash());
        PutLE32(r + 8, (uint32_t)player->GetPoints());
        // The cap keeps the card entries inside this player's record; the byte at 12 then never
        // promises more cards than were stored.
        const int count = player->GetCardCount() < kMaxHandSize ? player->GetCardCount() : kMaxHandSize;
        r[12] = (uint8_t)count;
        for (int i = 0; i < count; ++i)
        {
            const InfluenceCard* card = player->GetCard(i);
            if (!card)
            {
                LogLine(LOG_ERROR,
                        "Error creating player influence hand check packet in CGame::CopyGameState");
                // The entry stays zero while the count still includes the card, so later cards
                // keep their positions.
                continue;
            }
            PutLE16(r + 13 + 2 * i, card->GetId());
        }
    }
    // Streams that have drifted apart give different results later even while cash and hands still
    // agree, so their states are part of the comparison.
    PutLE32(snapshot + kGameStateEngineOffset, m_engineRandom.getState());
    PutLE32(snapshot + kGameStateCargoOffset, m_cargoRandom.getState());
}

// Runs on every machine when the same action executes. The host must keep its copy, because
// clients' snapshots arrive later, when its own game has moved on.
void CGame::CheckGameState()
{
    if (!IsNetworkActive()) return;
    if (IsHost())
    {
        // The size set here is also what tells CompareGameState that a snapshot has been taken.
        m_hostSnapshot.assign((size_t)kGameStateSnapshotSize, 0);
        CopyGameState(m_hostSnapshot.data());
    }
    else if (IsNetworkClient())
    {
        uint8_t snapshot[kGameStateSnapshotSize];
        CopyGameState(snapshot);
        GetApp().GetRequestQueue().SendGameStateCheck(snapshot);
    }
}

// True means a difference was found and announced; false covers both agreement and cases where
// nothing could be compared. The caller must have checked that snapshot holds
// kGameStateSnapshotSize bytes.
bool CGame::CompareGameState(const uint8_t* snapshot, int client)
{
    const CPlayer* from = m_pPlayerArray->GetPlayer(client);
    if (!snapshot || !from || !IsNetworkActive() || IsNetworkClient()) return false;
    if (m_hostSnapshot.size() != (size_t)kGameStateSnapshotSize)
    {
        LogLine(LOG_WARNING, "CGame::CompareGameState: no state of this host to compare %s(%d) with",
                from->GetName().c_str(), client);
        return false;
    }
    const uint8_t* host = m_hostSnapshot.data();
    const char* name = from->GetName().c_str();
    bool differs = false;
    // Every difference counts, whether or not a crash logger writes it down.
    auto report = [&differs]() -> Logger*
    {
        differs = true;
        return theCrashLogger;
    };
    // The stream states are unsigned; reading both as signed suits the log's %d and does not
    // affect the test for equality.
    const int32_t hostEngine = (int32_t)GetLE32(host + kGameStateEngineOffset);
    const int32_t clientEngine = (int32_t)GetLE32(snapshot + kGameStateEngineOffset);
    if (hostEngine != clientEngine)
        if (Logger* l = report())
            l->log(LOG_ERROR, "%s(%d) is out of synch (ENGINE): host.seed = %d, client.seed = %d", name,
                   client, hostEngine, clientEngine);
    const int32_t hostCargo = (int32_t)GetLE32(host + kGameStateCargoOffset);
    const int32_t clientCargo = (int32_t)GetLE32(snapshot + kGameStateCargoOffset);
    if (hostCargo != clientCargo)
        if (Logger* l = report())
            l->log(LOG_ERROR, "%s(%d) is out of synch (CARGO): host.seed = %d, client.seed = %d", name,
                   client, hostCargo, clientCargo);

    for (int id = 0; id < kPlayerSlotCount && id < m_pPlayerArray->GetCount(); ++id)
    {
        const CPlayer* player = m_pPlayerArray->GetPlayer(id);
        if (!player) break;
        const char* who = player->GetName().c_str();
        const SnapshotRecord h = readRecord(host, id);
        const SnapshotRecord c = readRecord(snapshot, id);
        // The number in brackets is only the low 32 bits: a cash of 5,000,000,000 shows there as
        // 705032704, so the money text is the one to read.
        if (h.cash != c.cash)
            if (Logger* l = report())
                l->log(LOG_ERROR,
                       "%s(%d) is out of synch for player %s(%d): host.player[i].cash = %s(%d), "
                       "client.player[i].cash = %s(%d)",
                       name, client, who, id, moneyText(h.cash).c_str(), (int32_t)h.cash,
                       moneyText(c.cash).c_str(), (int32_t)c.cash);
        if (h.prestige != c.prestige)
            if (Logger* l = report())
                l->log(LOG_ERROR,
                       "%s(%d) is out of synch for player %s(%d): host.player[i].prestige = %d, "
                       "client.player[i].prestige = %d",
                       name, client, who, id, h.prestige, c.prestige);
        if (h.count != c.count)
            if (Logger* l = report())
                l->log(LOG_ERROR,
                       "%s(%d) is out of synch for player %s(%d): host.player[i].cCardCount = %d, "
                       "client.player[i].cCardCount = %d",
                       name, client, who, id, h.count, c.count);
        // Walks the host's hand. Extra cards on the client's side have already shown up as a
        // different count.
        const int cards = h.count < kMaxHandSize ? h.count : kMaxHandSize;
        for (int i = 0; i < cards; ++i)
            if (h.cards[i] != c.cards[i])
                if (Logger* l = report())
                    l->log(
                        LOG_ERROR,
                        "%s(%d) is out of synch for player %s(%d): host.player[%d].influenceHand[%d] = %d, "
                        "client.player[%d].influenceHand[%d] = %d",
                        name, client, who, id, id, i, (int)h.cards[i], id, i, (int)c.cards[i]);
    }
    if (!differs) return false;

    const std::string line =
        FillPlaceholders(theStringTable.GetString(SID_TickerOutOfSynch), {{"PLAYER", from->GetName()}});
    GetTickerList().AddMessage(CTickerMessage::CreateOwnTrackMessage(line.c_str()), TickerCategory::OwnTrack);
    // Sent as a request rather than paused directly, so it takes the same route as a player's own
    // pause. It is skipped when a pause is already in force.
    if (!m_bPlayerPause) GetApp().GetRequestQueue().PostSimpleRequest(kRequestPlayerPause, kPlayerLocal);
    return true;
}

// Times windows of 100 pulses: the first call notes the start, the next 98 only count, and the
// hundredth notes the end and clears the counters.
void CountPulseStatistics()
{
    PulseStatistics& s = GetPulseStatistics();
    if (s.pulses == 0) s.windowStart = CurrentTime();
    if (++s.pulses < kPulseWindow) return;
    // Back at zero, the next call opens a new window. Until then windowStart and windowEnd
    // describe the one just finished.
    s.pulses = 0;
    s.windowEnd = CurrentTime();
    s.requestsDrained = 0;
    s.actionsExecuted = 0;
}
