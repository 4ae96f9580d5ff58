// The segment upgrade move: the cost by command, the end when the segment already has the target,
// the segment request, the engine's upgrade updates, and the move's stream fields and texts.
#include "ai/AIMoveUpgradeTrack.h"

#include "ai/AIPlayer.h"
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdio>

namespace
{

// Prices, posts and closes one change to an existing track segment, chosen by m_iCommand and aimed
// at m_iValue. Init records the cost, Submit either finds the target already reached or posts the
// request, and HandleResult closes the move on the engine's update for the same command. The
// segment is kept as an id and looked up when needed, so a segment that has gone shows up as a
// null lookup instead of a dangling pointer.
constexpr float kUpgradeKey = 10000.0f;
// A crew for a construction rate is a small outlay of its own.
constexpr int64_t kSetRateCost = 50;

const char* KindWord(int command)
{
    switch (command)
    {
    case COMMAND_UPGRADE_TRACK:
        return "Trk";
    case COMMAND_UPGRADE_SIGNALS:
    // Shares its word with signals, so the two kinds read alike in GetText.
    case COMMAND_UPGRADE_ELECTRIC:
        return "Sig";
    case COMMAND_TRACK_SET_RATE:
        return "Crew";
    default:
        return "???";
    }
}

} // namespace

CAIMoveUpgradeTrack::CAIMoveUpgradeTrack(int32_t command, int32_t segment, int32_t value)
    : m_iSegment(segment), m_iValue(value), m_iCommand(command)
{
    // Ready is one of the two states in which AdmitNewMove hands a move to a project.
    m_iState = MOVE_READY;
}

int CAIMoveUpgradeTrack::GetPlayer() const
{
    return m_pOwner ? m_pOwner->m_iPlayer : -1;
}

int CAIMoveUpgradeTrack::Init()
{
    const CTrackSegment* segment = SegmentOf(m_iSegment);
    // Leaves before key and cost are set; if such a move is submitted later, Submit fails on the
    // same lookup.
    if (!segment) return kAIMoveTargetGone;
    m_fKey = kUpgradeKey;
    int64_t cost = 0;
    switch (m_iCommand)
    {
    case COMMAND_UPGRADE_TRACK:
        cost = segment->GetTrackUpgradeCost(m_iValue);
        break;
    case COMMAND_UPGRADE_SIGNALS:
        cost = segment->GetSignalUpgradeCost(m_iValue);
        break;
    case COMMAND_UPGRADE_ELECTRIC:
        // The target is a yes or no: a nonzero m_iValue asks for electrification, here and in
        // Submit.
        cost = segment->GetElectrificationCost(m_iValue != 0);
        break;
    case COMMAND_TRACK_SET_RATE:
        cost = kSetRateCost;
        break;
    default:
        break;
    }
    m_Resources[AI_RES_CASH] = cost;
    return 0;
}

bool CAIMoveUpgradeTrack::Submit()
{
    const CTrackSegment* segment = SegmentOf(m_iSegment);
    if (!segment)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    bool reached = false;
    switch (m_iCommand)
    {
    case COMMAND_UPGRADE_TRACK:
        reached = segment->GetTrackCount() == m_iValue;
        break;
    case COMMAND_UPGRADE_SIGNALS:
        reached = segment->GetSignalType() == m_iValue;
        break;
    case COMMAND_UPGRADE_ELECTRIC:
        reached = segment->IsElectrified() == (m_iValue != 0);
        break;
    case COMMAND_TRACK_SET_RATE:
        reached = segment->GetConstructionRate() == m_iValue;
        break;
    default:
        break;
    }
    // False together with MOVE_DONE makes StartMove drop the move and try the next one, without
    // the warning it logs for MOVE_FAILED.
    if (reached)
    {
        m_iState = MOVE_DONE;
        return false;
    }
    return GetApp().GetRequestQueue().SegmentRequest(m_iCommand, m_iSegment, m_iValue, GetPlayer()) == 1;
}

int CAIMoveUpgradeTrack::HandleResult(CPacket* update)
{
    if (!update) return m_iState;
    const int type = update->GetType();
    // A construction rate has no confirming update: the time-out requeues the move, and its next
    // Submit finds the rate set.
    if ((m_iCommand == COMMAND_UPGRADE_TRACK && type == UPDATE_UPGRADE_TRACK) ||
        (m_iCommand == COMMAND_UPGRADE_SIGNALS && type == UPDATE_UPGRADE_SIGNALS) ||
        (m_iCommand == COMMAND_UPGRADE_ELECTRIC && type == UPDATE_UPGRADE_ELECTRIC))
        m_iState = MOVE_DONE;
    return m_iState;
}

int CAIMoveUpgradeTrack::compare(const LibObject* other, int mode) const
{
    const auto* move = dynamic_cast<const CAIMoveUpgradeTrack*>(other);
    if (mode != kAIMoveOrderKind || !move) return CAIMove::compare(other, mode);
    // Zero means the same segment, command and value, however many objects carry them; the
    // creation number plays no part. Comparing instead of subtracting keeps extreme values from
    // overflowing.
    if (m_iSegment != move->m_iSegment) return m_iSegment > move->m_iSegment ? 1 : -1;
    if (m_iCommand != move->m_iCommand) return m_iCommand > move->m_iCommand ? 1 : -1;
    if (m_iValue != move->m_iValue) return m_iValue > move->m_iValue ? 1 : -1;
    return 0;
}

std::string CAIMoveUpgradeTrack::GetText(char separator) const
{
    const CTrackSegment* segment = SegmentOf(m_iSegment);
    if (!segment) return std::string();
    const std::string name = segment->GetName(true, false);
    char text[256];
    // With a space as separator, a segment named A-B and a track target of 2 give the state
    // character followed by "UpgTrk A-B Trk 2". A longer name is cut to fit the buffer.
    std::snprintf(text, sizeof text, "%cUpgTrk%c%s%c%s %d", GetStateChar(m_iState), separator, name.c_str(),
                  separator, KindWord(m_iCommand), m_iValue);
    return text;
}

void CAIMoveUpgradeTrack::dump()
{
    CAIMove::dump();
    if (!theLogger) return;
    DumpSegmentLine(m_iSegment);
    theLogger->log(LOG_INFO, "\t\tChanging %s of type %d", GetPacketTypeName(m_iCommand), m_iValue);
}

void CAIMoveUpgradeTrack::write(Packet& packet)
{
    CAIMove::write(packet);
    // The order is segment, value, command, which differs from the constructor's; read must follow
    // it exactly.
    packet.putLong(m_iSegment);
    packet.putLong(m_iValue);
    packet.putLong(m_iCommand);
}

void CAIMoveUpgradeTrack::read(Packet& packet, uint32_t version)
{
    CAIMove::read(packet, version);
    m_iSegment = packet.getLong();
    m_iValue = packet.getLong();
    m_iCommand = packet.getLong();
}
