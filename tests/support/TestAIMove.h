// A move kind of the tests, standing for the real kinds: a test chooses its type (0 to 5), what
// Init prices it at and leaves it in, what Submit, HandleResult and HandleUpdate answer and do to
// its state, and reads back which of them ran with which updates. Its identity is a number the
// test gives (moves of equal numbers are one move); without one it keeps the base identity.
#pragma once

#include "ai/AIMove.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CTestAIMove : public CAIMove
{
public:
    explicit CTestAIMove(int type = AI_MOVE_BUY_TRAIN, int32_t identity = -1);
    ~CTestAIMove() override;

    // Mode 3: by identity when both carry one; otherwise the base's order.
    int compare(const LibObject* other, int mode) const override;
    void doit() override;
    // The common fields, then the identity as a long.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Key, resources and state become the Init fields below; answers m_iInitResult.
    int Init() override;
    // Sets m_iSubmitState when it is a state, then answers m_bSubmitAnswer (or the hook's answer).
    // A display copy never plays: it answers false and changes nothing.
    bool Submit() override;
    // The state becomes m_iResultState when it is a state (or what the hook returns).
    int HandleResult(CPacket* update) override;
    // The state becomes m_iUpdateState when it is a state; answers m_bConsumeUpdates.
    bool HandleUpdate(CPacket* update) override;
    int GetType() const override { return m_iType; }
    // The type name of the real kind of that type.
    const char* GetTypeName() const override;
    // "%cTest%c%d": state character, separator, identity.
    std::string GetText(char separator) const override;
    bool IsKept() const override { return m_bKept; }
    int64_t GetSpent() const override { return m_iSpent; }
    int GetDestinationCity() const override { return m_iDestinationCity; }
    int32_t GetSegmentId() const override { return m_iSegmentId; }
    // Recorded as (rate, requester).
    void SetConstructionRate(int rate, int requester) override
    {
        m_RateRequests.push_back({rate, requester});
    }

    int32_t m_iType;
    int32_t m_iIdentity;

    // What Init sets.
    float m_fInitKey = 0.0f;
    CAIResources m_InitResources;
    int32_t m_iInitState = MOVE_READY;
    int m_iInitResult = 0;
    // What the operations answer; a state of -1 leaves the state as it is.
    bool m_bSubmitAnswer = true;
    int32_t m_iSubmitState = -1;
    int32_t m_iResultState = -1;
    int32_t m_iUpdateState = -1;
    bool m_bConsumeUpdates = false;
    int32_t m_iDoitState = -1;
    // When set, Submit and HandleResult answer through these instead (after the counts).
    std::function<bool(CTestAIMove&)> m_onSubmit;
    std::function<int(CTestAIMove&, CPacket*)> m_onResult;

    // Calls, and the ids of the updates offered.
    int m_iInitCalls = 0;
    int m_iSubmitCalls = 0;
    int m_iDoitCalls = 0;
    std::vector<int> m_ResultUpdates;
    std::vector<int> m_OfferedUpdates;
    // What the kind-specific queries answer.
    bool m_bKept = false;
    int64_t m_iSpent = 0;
    int m_iDestinationCity = -1;
    int32_t m_iSegmentId = -1;
    std::vector<std::pair<int, int>> m_RateRequests;
    // Counted up when the move is deleted, when set.
    int* m_piDeleted = nullptr;
};

// Resources of the given cash and card counts (D, M, P, G, L).
inline CAIResources AIResources(int64_t cash, int64_t d = 0, int64_t m = 0, int64_t p = 0, int64_t g = 0,
                                int64_t l = 0)
{
    CAIResources r;
    r[AI_RES_CASH] = cash;
    r[AI_RES_CARD_D] = d;
    r[AI_RES_CARD_M] = m;
    r[AI_RES_CARD_P] = p;
    r[AI_RES_CARD_G] = g;
    r[AI_RES_CARD_L] = l;
    return r;
}
