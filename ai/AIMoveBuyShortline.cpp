// The shortline purchase move: the offer's price and validation, the commitment of its cash while
// the offer is out (given back once, whenever the move ends), the shortline company's answers,
// and the chat line when a rival bids on the segment.
#include "ai/AIMoveBuyShortline.h"

#include "ai/AIChat.h"
#include "ai/AIPlayer.h"
#include "app/shell/VaspApp.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdio>
#include <memory>

namespace
{

constexpr float kBuyShortlineKey = 1000.0f;

// A missing segment counts as not for sale, so callers can pass the result of SegmentOf unchecked.
bool IsShortlineSegment(const CTrackSegment* segment)
{
    return segment && segment->GetOwner() == GetGame().m_iShortlinePlayer;
}

// The offer list an acquire-result update carries; null (logged) when it cannot be read whole.
std::unique_ptr<CShortlineOfferList> ReadOfferList(const CPacket* update)
{
    const uint8_t* payload = update->GetPayload();
    const int size = update->GetPayloadSize();
    std::unique_ptr<CShortlineOfferList> list;
    if (payload && size > 0)
    {
        Packet packet(payload, size);
        list = std::make_unique<CShortlineOfferList>(packet, CVersionedArchive::GetCurrentVersion());
        // A packet that runs into an error still leaves a list object behind, so the error flag
        // decides whether it is kept. Dropping it here lets callers use one null test for an empty
        // payload and a broken one alike.
        if (packet.hasError()) list.reset();
    }
    if (!list && theLogger)
        theLogger->logCategory(
            LOGCAT_AI, LOG_WARNING,
            "BuyShortline move ignored update %d: the offer list of %d bytes cannot be read",
            update->GetType(), size);
    return list;
}

// Replaces every "TRACK" of the line with the name.
void ReplaceTrack(std::string& line, const std::string& name)
{
    static const std::string kMark = "TRACK";
    for (size_t at = line.find(kMark); at != std::string::npos; at = line.find(kMark, at + name.size()))
        line.replace(at, kMark.size(), name);
}

} // namespace

CAIMoveBuyShortline::CAIMoveBuyShortline(int32_t segment, int32_t offerPercent, bool bribe, bool threaten)
    : m_iSegment(segment), m_iOfferPercent(offerPercent), m_bBribe(bribe ? 1 : 0),
      m_bThreaten(threaten ? 1 : 0)
{
    m_iState = MOVE_NEW;
}

CAIMoveBuyShortline::~CAIMoveBuyShortline()
{
    // ReleaseCash calls into the owner, so an owner still set in m_pOwner must be alive when the
    // move is destroyed.
    ReleaseCash();
}

int CAIMoveBuyShortline::GetPlayer() const
{
    return m_pOwner ? m_pOwner->m_iPlayer : -1;
}

void CAIMoveBuyShortline::SetupOffer(CShortlineOffer& offer) const
{
    // Init, Reprice and Submit all build their offers here, so the cash asked for and the offer
    // sent rest on the same segment, percentage and flags.
    offer.Setup(m_iSegment, GetPlayer(), m_iOfferPercent, m_bThreaten != 0, m_bBribe != 0);
}

void CAIMoveBuyShortline::Reprice()
{
    CShortlineOffer offer;
    SetupOffer(offer);
    // The cast makes the sum 64 bits wide. Only the cash the move asks for changes here;
    // m_iCommitted keeps what was really added to the owner, so a new price cannot upset the later
    // release.
    m_Resources[AI_RES_CASH] = (int64_t)offer.GetOfferAmount() + offer.GetBribeCost();
}

void CAIMoveBuyShortline::ReleaseCash()
{
    if (m_pOwner && m_iCommitted > 0) m_pOwner->ReleaseCommittedCash(m_iCommitted);
    // Zeroing makes a second call do nothing: a move that commits 500, is decided and is then
    // destroyed gives back 500 once.
    m_iCommitted = 0;
}

int CAIMoveBuyShortline::Init()
{
    // Leaves before key, price and state are touched, so a vanished segment is reported by the
    // return value and not as MOVE_FAILED.
    if (!SegmentOf(m_iSegment)) return kAIMoveTargetGone;
    CShortlineOffer offer;
    SetupOffer(offer);
    m_fKey = kBuyShortlineKey;
    m_Resources[AI_RES_CASH] = (int64_t)offer.GetOfferAmount() + offer.GetBribeCost();
    const int code = offer.Validate();
    // Lack of cash can pass, so it does not fail the move, while any other refusal does. Both
    // outcomes return 0, so the caller has to read m_iState.
    m_iState = code == OFFER_VALID || code == OFFER_CANNOT_AFFORD ? MOVE_READY : MOVE_FAILED;
    return 0;
}

void CAIMoveBuyShortline::doit()
{
    switch (m_iState)
    {
    case MOVE_WAITING:
        if (!IsShortlineSegment(SegmentOf(m_iSegment))) m_iState = MOVE_FAILED;
        break;
    case MOVE_READY:
        // A ready move is only checked for the segment's existence; Submit tests the ownership
        // before it sends anything.
        if (!SegmentOf(m_iSegment))
            m_iState = MOVE_FAILED;
        else
            Reprice();
        break;
    default:
        break;
    }
    // Standing after the switch, this covers the failures found above as well as a move that had
    // already failed on entry.
    if (m_iState == MOVE_FAILED) ReleaseCash();
}

bool CAIMoveBuyShortline::Submit()
{
    if (!IsShortlineSegment(SegmentOf(m_iSegment)))
    {
        m_iState = MOVE_FAILED;
        ReleaseCash();
        return false;
    }
    CShortlineOffer offer;
    SetupOffer(offer);
    offer.SetText(m_sReasons);
    m_Resources[AI_RES_CASH] = (int64_t)offer.GetOfferAmount() + offer.GetBribeCost();
    // A resubmission after the time-out replaces what the first sending committed.
    ReleaseCash();
    if (m_pOwner)
    {
        // The earlier commitment has to be released before this assignment, or its amount would be
        // overwritten and never given back. With 400 held and a new price of 450, the owner's
        // total falls by 400 and rises by 450.
        m_iCommitted = m_Resources[AI_RES_CASH];
        m_pOwner->AddCommittedCash(m_iCommitted);
    }
    return GetApp().GetRequestQueue().AcquireSegment(offer) == 1;
}

int CAIMoveBuyShortline::HandleResult(CPacket* update)
{
    if (!update || update->GetType() != UPDATE_ACQUIRE_RESULT) return m_iState;
    std::unique_ptr<CShortlineOfferList> list = ReadOfferList(update);
    // The answer is this move's own only if the segment matches and the latest bidder in the list
    // is this player; anything else leaves the state as it was.
    if (!list || list->GetSegmentId() != m_iSegment || list->GetLastOfferPlayer() != GetPlayer())
        return m_iState;
    if (list->GetResult() == SOLWaiting)
    {
        // The offer is still open, so the cash stays committed until HandleUpdate sees the
        // decision or the move ends in another way.
        m_iState = MOVE_RUNNING;
    }
    else
    {
        // Decided at once (refused, or void): nothing stays committed.
        ReleaseCash();
        m_iState = MOVE_DONE;
    }
    return m_iState;
}

// Unlike HandleResult, this accepts a decision whoever bid last. Every path returns false, even
// the one that ends the move, so a caller must read m_iState to notice the end.
bool CAIMoveBuyShortline::HandleUpdate(CPacket* update)
{
    if (!update || update->GetType() != UPDATE_ACQUIRE_RESULT) return false;
    std::unique_ptr<CShortlineOfferList> list = ReadOfferList(update);
    if (!list || list->GetSegmentId() != m_iSegment) return false;
    if (list->GetResult() != SOLWaiting)
    {
        ReleaseCash();
        m_iState = MOVE_DONE;
        return false;
    }
    const int rival = list->GetLastOfferPlayer();
    if (rival == GetPlayer() || !m_pOwner) return false;
    const CTrackSegment* segment = SegmentOf(m_iSegment);
    if (!segment) return false;
    std::string line = m_pOwner->MakeChat(AICHAT_PlayerBidsOnDesiredShortline, rival, false);
    if (line.empty()) return false;
    ReplaceTrack(line, segment->GetName(true, false));
    m_pOwner->PostChat(line);
    return false;
}

int CAIMoveBuyShortline::compare(const LibObject* other, int mode) const
{
    const auto* move = dynamic_cast<const CAIMoveBuyShortline*>(other);
    if (mode != kAIMoveOrderKind || !move) return CAIMove::compare(other, mode);
    // Percentage, bribe and threat take no part, so two offers for segment 12 at 100 and 150
    // percent compare as equal.
    if (m_iSegment != move->m_iSegment) return m_iSegment > move->m_iSegment ? 1 : -1;
    return 0;
}

std::string CAIMoveBuyShortline::GetText(char separator) const
{
    const CTrackSegment* segment = SegmentOf(m_iSegment);
    const std::string name = segment ? segment->GetName(true, false) : "<deleted>";
    char text[256];
    std::snprintf(text, sizeof text, "%cBuySL%c%s%c%d%% %c%c", GetStateChar(m_iState), separator,
                  name.c_str(), separator, m_iOfferPercent, m_bBribe ? 'B' : ' ', m_bThreaten ? 'T' : ' ');
    return text;
}

void CAIMoveBuyShortline::dump()
{
    CAIMove::dump();
    if (!theLogger) return;
    DumpSegmentLine(m_iSegment);
    theLogger->log(LOG_INFO, "\t\tBuying at %d%%%s%s", m_iOfferPercent, m_bBribe ? "; Bribing" : "",
                   m_bThreaten ? "; Threatening" : "");
}

void CAIMoveBuyShortline::write(Packet& packet)
{
    CAIMove::write(packet);
    packet.putLong(m_iSegment);
    packet.putByte((uint8_t)(int8_t)m_iOfferPercent);
    packet.putBool(m_bBribe != 0);
    packet.putBool(m_bThreaten != 0);
}

void CAIMoveBuyShortline::read(Packet& packet, uint32_t version)
{
    CAIMove::read(packet, version);
    m_iSegment = packet.getLong();
    m_iOfferPercent = packet.getByte();
    m_bBribe = packet.getBool() ? 1 : 0;
    m_bThreaten = packet.getBool() ? 1 : 0;
}
