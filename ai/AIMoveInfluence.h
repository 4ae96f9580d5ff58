// The influence move: plays cards from the owner's hand for one influence action against a
// player, a city or a segment. It learns the card value the action needs, waits until the hand
// holds enough, and ends on the engine's answer to the play.
#pragma once

#include "ai/AIMove.h"

#include <cstdint>
#include <string>

class InfluenceAction;

// Target kinds, in the order of the deck's target lists.
enum AIInfluenceTarget
{
    AI_INF_TARGET_PLAYER = 0,
    AI_INF_TARGET_CITY = 1,
    AI_INF_TARGET_AUCTION = 2,
    AI_INF_TARGET_GENERAL = 3,
    AI_INF_TARGET_TRACK_OWN = 4,
    AI_INF_TARGET_TRACK_OPP = 5,
    AI_INF_TARGET_TRACK_SL = 6,
};

class CAIMoveInfluence : public CAIMove
{
public:
    CAIMoveInfluence(int32_t targetKind = -1, int32_t target = 0, char action = 0);

    // The action's description, when the action exists.
    void dump() override;
    // Mode 3: target kind, target, action.
    int compare(const LibObject* other, int mode) const override;
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // The value needed and the cards that pay it; MOVE_READY, or MOVE_FAILED without the action.
    int Init() override;
    // Plays the cards when the hand holds enough; MOVE_FAILED when the target is not valid.
    bool Submit() override;
    int GetType() const override { return AI_MOVE_INFLUENCE; }
    // The engine's done (MOVE_DONE) or refused (MOVE_FAILED) answer for this play.
    int HandleResult(CPacket* update) override;
    const char* GetTypeName() const override { return "Influence"; }
    std::string GetText(char separator) const override;
    bool IsKept() const override { return m_bKeep != 0; }

    int GetPlayer() const;
    // The deck's action of the move's target kind and id, or null.
    const InfluenceAction* FindAction() const;

    int32_t m_iTargetKind = -1;
    int32_t m_iTarget = 0;
    char m_cAction = 0;
    uint8_t m_iValueNeeded = 0;
    // Set by the project that owns the move; the move only clears it.
    uint8_t m_bKeep = 0;
};
