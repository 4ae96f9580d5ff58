/*
 * A scriptable move: each operation records that it ran, then applies the state and answer the
 * test stored in its fields. Submit and HandleResult hand over to a hook when one is set. Whether
 * a stored state is applied is decided by one shared range check.
 */
#include "tests/support/TestAIMove.h"

#include "lib/Packet.h"
#include "lib/PacketQueue.h"

#include <cstdio>

namespace
{

bool IsState(int32_t state)
{
    return state >= MOVE_NEW && state <= MOVE_READY;
}

const char* const kTypeNames[AI_MOVE_TYPE_COUNT] = {"BuildTrack",   "AssignTrain", "BuyTrain",
                                                    "UpgradeTrack", "Influence",   "BuyShortline"};

} // namespace

CTestAIMove::CTestAIMove(int type, int32_t identity) : m_iType(type), m_iIdentity(identity) {}

CTestAIMove::~CTestAIMove()
{
    if (m_piDeleted) ++*m_piDeleted;
}

int CTestAIMove::compare(const LibObject* other, int mode) const
{
    if (mode == kAIMoveOrderKind)
    {
        const CTestAIMove* move = dynamic_cast<const CTestAIMove*>(other);
        // Identities decide only when both are set: 3 against 5 gives -1, equal numbers give 0. If
        // either is negative or the other object is no test move, the base compares.
        if (move && m_iIdentity >= 0 && move->m_iIdentity >= 0)
            return m_iIdentity < move->m_iIdentity ? -1 : m_iIdentity > move->m_iIdentity ? 1 : 0;
    }
    return CAIMove::compare(other, mode);
}

void CTestAIMove::doit()
{
    ++m_iDoitCalls;
    if (IsState(m_iDoitState)) m_iState = m_iDoitState;
}

void CTestAIMove::write(Packet& packet)
{
    CAIMove::write(packet);
    // The identity follows the base fields, and read must take them in the same order.
    packet.putLong(m_iIdentity);
}

void CTestAIMove::read(Packet& packet, uint32_t version)
{
    CAIMove::read(packet, version);
    m_iIdentity = packet.getLong();
}

int CTestAIMove::Init()
{
    ++m_iInitCalls;
    m_fKey = m_fInitKey;
    m_Resources = m_InitResources;
    m_iState = m_iInitState;
    return m_iInitResult;
}

bool CTestAIMove::Submit()
{
    ++m_iSubmitCalls;
    // The call is counted before a display copy is turned away, so refused calls show in the
    // count, but the hook never sees them.
    if (IsDisplayCopy()) return false;
    if (m_onSubmit) return m_onSubmit(*this);
    if (IsState(m_iSubmitState)) m_iState = m_iSubmitState;
    return m_bSubmitAnswer;
}

int CTestAIMove::HandleResult(CPacket* update)
{
    // A null update is recorded as -1, which keeps one entry per call.
    m_ResultUpdates.push_back(update ? update->GetType() : -1);
    // The hook's value becomes the state without the range check that the stored state gets.
    if (m_onResult) return m_iState = m_onResult(*this, update);
    if (IsState(m_iResultState)) m_iState = m_iResultState;
    return m_iState;
}

bool CTestAIMove::HandleUpdate(CPacket* update)
{
    m_OfferedUpdates.push_back(update ? update->GetType() : -1);
    if (IsState(m_iUpdateState)) m_iState = m_iUpdateState;
    return m_bConsumeUpdates;
}

const char* CTestAIMove::GetTypeName() const
{
    return m_iType >= 0 && m_iType < AI_MOVE_TYPE_COUNT ? kTypeNames[m_iType] : "Test";
}

std::string CTestAIMove::GetText(char separator) const
{
    char text[64];
    // With separator '/' and identity 7 the text is the state character followed by "Test/7".
    std::snprintf(text, sizeof text, "%cTest%c%d", GetStateChar(m_iState), separator, (int)m_iIdentity);
    return text;
}
