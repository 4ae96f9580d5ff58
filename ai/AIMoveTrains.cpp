// The locomotive moves: pricing the locomotives still to be paid for, the assign, pool, buy and
// scrap requests, the engine's confirming updates, and the moves' stream fields and texts.
#include "ai/AIMoveTrains.h"

#include "ai/AIPlayer.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdio>

namespace
{

// Pooling comes before assigning among moves of equal state.
constexpr float kPoolKey = 100.0f;
constexpr float kAssignKey = 50.0f;
constexpr float kBuyKey = 1000.0f;
// By the rule that the higher key goes first, scrapping comes last and buying, at 1000, ahead of
// pooling and assigning.
constexpr float kScrapKey = 0.0f;

// More locomotives are not sent onto a segment this congested (percent).
constexpr int kMaxCongestionToAssign = 150;

// A negative index, such as the default -1 of both moves, gives null without asking the game, so
// callers must test the result.
LocoType* LocoTypeOf(int index)
{
    return index >= 0 ? GetGame().GetLocoType(index) : nullptr;
}

} // namespace

// ---- assign or pool ----

CAIMoveAssignTrain::CAIMoveAssignTrain(int16_t locoType, int16_t count, uint16_t service, int32_t segment)
    : m_iLocoType(locoType), m_iCount(count), m_iService(service), m_iSegment(segment)
{
    // The move is ready from the start, but its key and cash need are set only by Init.
    m_iState = MOVE_READY;
}

int CAIMoveAssignTrain::GetPlayer() const
{
    return m_pOwner ? m_pOwner->m_iPlayer : -1;
}

int CAIMoveAssignTrain::Init()
{
    m_fKey = m_iCount < 1 ? kPoolKey : kAssignKey;
    m_Resources[AI_RES_CASH] = 0;
    // Pooling costs nothing, so it leaves before the lookups and succeeds even when the type or
    // the player cannot be found.
    if (m_iCount < 1) return 0;
    const LocoType* type = LocoTypeOf(m_iLocoType);
    const CPlayer* player = PlayerOf(GetPlayer());
    if (!type || !player) return kAIMoveTargetGone;
    // Locomotives the company already owns are moved, not bought.
    const int64_t missing = (int64_t)m_iCount - player->GetOwnedCount(m_iLocoType);
    // Only the shortfall is priced. Assigning 5 with 3 owned asks for the price of 2; with 7 owned
    // the shortfall is -2 and the cash stays 0. The 64-bit shortfall also makes the multiplication
    // 64 bits wide.
    if (missing > 0) m_Resources[AI_RES_CASH] = missing * type->GetPurchasePrice();
    return 0;
}

bool CAIMoveAssignTrain::Submit()
{
    CTrackSegment* segment = SegmentOf(m_iSegment);
    if (!segment)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    const int player = GetPlayer();
    if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
    {
        const CPlayer* company = PlayerOf(player);
        const LocoType* type = LocoTypeOf(m_iLocoType);
        if (!company || !type) return false;
        const std::string name = segment->GetName(true, false);
        if (m_iCount < 1)
            theLogger->logCategory(LOGCAT_AIDetail, LOG_INFO, "%s: Unassigning %d of %s to %s",
                                   company->GetName().c_str(), -m_iCount, type->m_strText.c_str(),
                                   name.c_str());
        else
            theLogger->logCategory(LOGCAT_AIDetail, LOG_INFO, "%s: Assigning %d of %s to %s",
                                   company->GetName().c_str(), m_iCount, type->m_strText.c_str(),
                                   name.c_str());
    }
    CRequestQueue& queue = GetApp().GetRequestQueue();
    // The count is negative or zero here, so it is negated for the request: -3 pools 3. Pooling
    // leaves before the congestion check, so a crowded segment can still be relieved.
    if (m_iCount < 1) return queue.PoolTrains(m_iSegment, m_iLocoType, -m_iCount, m_iService, player) == 1;

    CSegmentInfo info;
    segment->GetInfo(info);
    // The limit itself is already too much: 149 percent lets the assignment through, 150 fails the
    // move. Failing it, rather than just returning false, means the move is given up and not left
    // ready.
    if (info.m_iCongestion >= kMaxCongestionToAssign)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    return queue.AssignTrains(m_iSegment, m_iLocoType, m_iCount, m_iService, player, 1) == 1;
}

int CAIMoveAssignTrain::HandleResult(CPacket* update)
{
    // Either update type ends the move, whichever direction it was posted for. A null or different
    // update leaves the state unchanged.
    if (update && (update->GetType() == UPDATE_TRAIN_ASSIGNED || update->GetType() == UPDATE_TRAIN_POOLED))
        m_iState = MOVE_DONE;
    return m_iState;
}

int CAIMoveAssignTrain::compare(const LibObject* other, int mode) const
{
    const auto* move = dynamic_cast<const CAIMoveAssignTrain*>(other);
    if (mode != kAIMoveOrderKind || !move) return CAIMove::compare(other, mode);
    if (m_iSegment != move->m_iSegment) return m_iSegment > move->m_iSegment ? 1 : -1;
    if (m_iService != move->m_iService) return m_iService > move->m_iService ? 1 : -1;
    // Only the direction of the count matters, with zero on the pooling side as in Submit.
    // Assigning 2 and assigning 5 on the same segment and service compare as equal, whatever the
    // locomotive types; assigning compares greater than pooling.
    const int direction = m_iCount > 0 ? 1 : -1;
    const int otherDirection = move->m_iCount > 0 ? 1 : -1;
    if (direction != otherDirection) return direction > otherDirection ? 1 : -1;
    return 0;
}

std::string CAIMoveAssignTrain::GetText(char separator) const
{
    const CTrackSegment* segment = SegmentOf(m_iSegment);
    // A vanished segment gives an empty text rather than a placeholder, so callers must cope with
    // an empty string.
    if (!segment) return std::string();
    const std::string name = segment->GetName(true, false);
    char text[256];
    std::snprintf(text, sizeof text, "%cAsnTrn%c%s%c%c%d %d", GetStateChar(m_iState), separator, name.c_str(),
                  separator, m_iService == 0 ? 'P' : 'F', m_iCount, m_iLocoType);
    return text;
}

void CAIMoveAssignTrain::dump()
{
    CAIMove::dump();
    DumpSegmentLine(m_iSegment);
    if (theLogger)
        theLogger->log(LOG_INFO, "\t\t%d Locos of type %d for service %d", m_iCount, m_iLocoType, m_iService);
}

void CAIMoveAssignTrain::write(Packet& packet)
{
    CAIMove::write(packet);
    packet.putWord(m_iLocoType);
    packet.putWord(m_iCount);
    // The unsigned service goes through a signed word and read casts it back, so the default
    // 0xFFFF travels as -1 and returns as 0xFFFF.
    packet.putWord((int16_t)m_iService);
    packet.putLong(m_iSegment);
}

void CAIMoveAssignTrain::read(Packet& packet, uint32_t version)
{
    CAIMove::read(packet, version);
    m_iLocoType = packet.getWord();
    m_iCount = packet.getWord();
    m_iService = (uint16_t)packet.getWord();
    m_iSegment = packet.getLong();
}

// ---- buy or scrap ----

CAIMoveBuyTrain::CAIMoveBuyTrain(int16_t locoType, int16_t count) : m_iLocoType(locoType), m_iCount(count)
{
    m_iState = MOVE_READY;
}

int CAIMoveBuyTrain::GetPlayer() const
{
    return m_pOwner ? m_pOwner->m_iPlayer : -1;
}

int CAIMoveBuyTrain::Init()
{
    m_Resources[AI_RES_CASH] = 0;
    // The whole count is priced, with no deduction for locomotives already owned, unlike the
    // assigning move: buying 4 with 3 owned asks for the price of 4. Scrapping, or an unknown
    // type, leaves the cash at 0.
    if (m_iCount > 0)
        if (const LocoType* type = LocoTypeOf(m_iLocoType))
            m_Resources[AI_RES_CASH] = type->GetPurchasePrice() * m_iCount;
    m_fKey = m_iCount > 0 ? kBuyKey : kScrapKey;
    return 0;
}

bool CAIMoveBuyTrain::Submit()
{
    CRequestQueue& queue = GetApp().GetRequestQueue();
    // The sign of the count picks the request, and the scrap request gets the positive number: -2
    // scraps 2. The state is not touched here; it changes when HandleResult sees the confirming
    // update.
    if (m_iCount > 0) return queue.BuyTrains(m_iLocoType, m_iCount, GetPlayer()) == 1;
    return queue.ScrapTrains(m_iLocoType, -m_iCount, GetPlayer()) == 1;
}

int CAIMoveBuyTrain::HandleResult(CPacket* update)
{
    if (update && (update->GetType() == UPDATE_TRAIN_PURCHASED || update->GetType() == UPDATE_TRAIN_SCRAPPED))
        m_iState = MOVE_DONE;
    return m_iState;
}

std::string CAIMoveBuyTrain::GetText(char separator) const
{
    // The buy text leads with a blank whatever the state.
    char text[128];
    std::snprintf(text, sizeof text, "%cBuyTrn%c%d%c%d", ' ', separator, m_iLocoType, separator, m_iCount);
    return text;
}

void CAIMoveBuyTrain::dump()
{
    CAIMove::dump();
    if (theLogger) theLogger->log(LOG_INFO, "\t\t%d Locos of type %d", m_iCount, m_iLocoType);
}

void CAIMoveBuyTrain::write(Packet& packet)
{
    CAIMove::write(packet);
    // Type and count are 32-bit fields but travel as 16-bit words. Values given to the constructor
    // fit, while a larger number set directly on the fields would be cut.
    packet.putWord((int16_t)m_iLocoType);
    packet.putWord((int16_t)m_iCount);
}

void CAIMoveBuyTrain::read(Packet& packet, uint32_t version)
{
    // The base fields come first because write puts them first; the words that follow carry no
    // tags, so only their order tells type from count.
    CAIMove::read(packet, version);
    m_iLocoType = packet.getWord();
    m_iCount = packet.getWord();
}
