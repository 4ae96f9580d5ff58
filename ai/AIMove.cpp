// The parts every move shares: the resources record, the states and orders, the factory, the
// common stream fields and the texts.
#include "ai/AIMove.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIMoveUpgradeTrack.h"
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdio>

namespace
{

constexpr int kAmountBytes = 8;

// Amounts travel in the machine order of the hosts that wrote the first streams, little-endian,
// inside an otherwise big-endian packet; spelt out so any host reads them alike.
void EncodeLittleEndian(int64_t value, uint8_t (&bytes)[kAmountBytes])
{
    // Shifting the unsigned copy keeps a negative amount well defined: -2 gives FE and then seven
    // bytes FF, while 258 gives 02 01 and six zeros.
    const uint64_t bits = (uint64_t)value;
    for (int i = 0; i < kAmountBytes; ++i)
        bytes[i] = (uint8_t)(bits >> (8 * i));
}

int64_t DecodeLittleEndian(const uint8_t (&bytes)[kAmountBytes])
{
    uint64_t bits = 0;
    // Each byte is widened to 64 bits before its shift; as a plain int, the shifts of 32 and more
    // for bytes 4 to 7 would be undefined.
    for (int i = 0; i < kAmountBytes; ++i)
        bits |= (uint64_t)bytes[i] << (8 * i);
    return (int64_t)bits;
}

} // namespace

void CAIResources::Clear()
{
    for (int64_t& amount : m_aiAmount)
        amount = 0;
}

void CAIResources::Write(Packet& packet) const
{
    // No count or index goes into the stream, so the order of AIResourceIndex is part of the
    // format: reordering or adding an amount shifts everything written after it.
    for (int64_t amount : m_aiAmount)
    {
        uint8_t bytes[kAmountBytes];
        EncodeLittleEndian(amount, bytes);
        packet.putData(bytes, kAmountBytes);
    }
}

void CAIResources::Read(Packet& packet)
{
    // The stored length is skipped, not trusted: every field is eight bytes.
    for (int64_t& amount : m_aiAmount)
    {
        uint8_t bytes[kAmountBytes];
        packet.getData(bytes, kAmountBytes);
        amount = DecodeLittleEndian(bytes);
    }
}

std::string CAIResources::Format(char separator) const
{
    std::string money;
    CGameInterface::FormatMoney(money, m_aiAmount[AI_RES_CASH], false, false);
    // The card counts are narrowed to 32 bits to match %d, and text beyond 255 characters is cut
    // off rather than overrunning the buffer.
    char text[256];
    std::snprintf(text, sizeof text, "$%s%cD%dM%dP%dG%dL%d", money.c_str(), separator,
                  (int32_t)m_aiAmount[AI_RES_CARD_D], (int32_t)m_aiAmount[AI_RES_CARD_M],
                  (int32_t)m_aiAmount[AI_RES_CARD_P], (int32_t)m_aiAmount[AI_RES_CARD_G],
                  (int32_t)m_aiAmount[AI_RES_CARD_L]);
    return text;
}

CAIMove::CAIMove() : m_tCreated(GetGame().m_iGameTime.load()) {}

// The list is made with false, so it doesn't own its objects: emptying it drops the nodes and
// leaves the projects alive.
CAIMove::~CAIMove()
{
    m_Projects.removeAll();
}

void CAIMove::dump()
{
    if (theLogger) theLogger->log(LOG_INFO, "Type: %s, Key: %.3f", GetTypeName(), (double)m_fKey);
}

// A negative answer puts this move before the other, and 0 ranks them equal.
int CAIMove::compare(const LibObject* other, int mode) const
{
    const CAIMove* move = static_cast<const CAIMove*>(other);
    if (!move) return 0;
    switch (mode)
    {
    case kAIMoveOrderPriority:
        // The state's number decides before the key is looked at: a MOVE_READY (5) move with key
        // 0.1 precedes a MOVE_WAITING (1) move with key 9. Renumbering AIMoveState would therefore
        // change the order.
        if (m_iState < move->m_iState) return 1;
        if (m_iState > move->m_iState) return -1;
        if (m_fKey > move->m_fKey) return -1;
        if (m_fKey < move->m_fKey) return 1;
        return 0;
    case kAIMoveOrderIdentity:
    {
        const int type = GetType();
        const int otherType = move->GetType();
        if (type > otherType) return 1;
        if (type < otherType) return -1;
        // This virtual call lands in the kind's own override, such as the city pair of a
        // build-track move. Types are equal by now, so an override meets only its own kind here.
        return compare(other, kAIMoveOrderKind);
    }
    case kAIMoveOrderKind:
        // Kinds with an identity of their own replace this; the creation number keeps the
        // order independent of where the moves were allocated.
        if (m_iCreationNumber > move->m_iCreationNumber) return 1;
        if (m_iCreationNumber < move->m_iCreationNumber) return -1;
        return 0;
    default:
        return 0;
    }
}

// A kind calls this first and then appends its own fields; its read must take them in the same
// order.
void CAIMove::write(Packet& packet)
{
    packet.putByte((uint8_t)GetType());
    packet.putMarker();
    packet.putFloat(m_fKey);
    m_Resources.Write(packet);
    packet.putByte((uint8_t)m_iState);
    packet.putLong((int32_t)m_tCreated);
}

void CAIMove::read(Packet& packet, uint32_t version)
{
    // The type byte is already taken, so the marker comes next.
    packet.getMarker();
    m_fKey = packet.getFloat();
    m_Resources.Read(packet);
    m_iState = packet.getByte();
    m_tCreated = (uint32_t)packet.getLong();
    // Reasons, projects and owner are not stored: what is read here only shows.
    m_sReasons.clear();
    // Without an owner, Abandon does nothing on a display copy.
    m_pOwner = nullptr;
    m_bDisplayCopy = true;
}

void CAIMove::UpdateReasons()
{
    m_sReasons.clear();
    for (LinkedListNode* node = m_Projects.getHead(); node; node = node->next)
    {
        // The separator depends on the text so far, so an empty name at the start adds none: "",
        // "A", "B" gives "A; B".
        if (!m_sReasons.empty()) m_sReasons += "; ";
        m_sReasons += node->object ? node->object->getName() : "";
    }
}

CTrackSegment* CAIMove::SegmentOf(int32_t id)
{
    // Id 0 is a valid index; -1, the usual "none", never reaches the array.
    return id >= 0 ? GetGame().GetTrackSegmentArray().GetSegment(id) : nullptr;
}

CPlayer* CAIMove::PlayerOf(int id)
{
    return id >= 0 ? GetGame().GetPlayerArray().GetPlayer(id) : nullptr;
}

void CAIMove::DumpSegmentLine(int32_t id)
{
    const CTrackSegment* segment = SegmentOf(id);
    if (!theLogger || !segment) return;
    const CCity* from = segment->GetEndCityObject(0);
    const CCity* to = segment->GetEndCityObject(1);
    theLogger->log(LOG_INFO, "\t\tFor Segment %d From %s to %s", id, from ? from->GetName().c_str() : "",
                   to ? to->GetName().c_str() : "");
}

// The caller owns the new move. A new kind needs a case here and a higher AI_MOVE_TYPE_COUNT, or
// CreateFromPacket turns its type byte away.
CAIMove* CAIMove::Create(int type)
{
    switch (type)
    {
    case AI_MOVE_BUILD_TRACK:
        return new CAIMoveBuildTrack();
    case AI_MOVE_ASSIGN_TRAIN:
        return new CAIMoveAssignTrain();
    case AI_MOVE_BUY_TRAIN:
        return new CAIMoveBuyTrain();
    case AI_MOVE_UPGRADE_TRACK:
        return new CAIMoveUpgradeTrack();
    case AI_MOVE_INFLUENCE:
        return new CAIMoveInfluence();
    case AI_MOVE_BUY_SHORTLINE:
        return new CAIMoveBuyShortline();
    default:
        return nullptr;
    }
}

CAIMove* CAIMove::CreateFromPacket(Packet& packet, uint32_t version)
{
    const int type = packet.getByte();
    if (packet.hasError() || type < 0 || type >= AI_MOVE_TYPE_COUNT) return nullptr;
    CAIMove* move = Create(type);
    if (!move) return nullptr;
    move->read(packet, version);
    // The virtual read reports no failure itself, so one test after it covers the common fields
    // and the kind's own; a half-read move is deleted, not returned.
    if (packet.hasError())
    {
        delete move;
        return nullptr;
    }
    return move;
}

char CAIMove::GetStateChar(int state)
{
    switch (state)
    {
    case MOVE_NEW:
        return '!';
    case MOVE_WAITING:
        return '.';
    case MOVE_RUNNING:
        return '&';
    case MOVE_DONE:
        return '-';
    case MOVE_FAILED:
        return '?';
    case MOVE_READY:
        return '+';
    default:
        return 'X';
    }
}

void CAIMove::Abandon(CAIProject* project)
{
    if (m_pOwner) m_pOwner->AbandonMove(project, this);
}

bool CAIMove::HasProject(const CAIProject* project) const
{
    return m_Projects.findNode(project) != nullptr;
}

// Keeping each project once also keeps its name from repeating in the reasons. Neither this nor
// RemoveProject touches m_sReasons, which stays as it was until UpdateReasons runs.
void CAIMove::AddProject(CAIProject* project)
{
    if (project && !HasProject(project)) m_Projects.append(project);
}

void CAIMove::RemoveProject(CAIProject* project)
{
    m_Projects.remove(project);
}
