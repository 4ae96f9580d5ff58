// The segment upgrade move: more tracks, better signals, electrification, or a construction rate
// for a segment. It prices the upgrade by its command, ends at once when the segment already has
// the target, and otherwise ends on the engine's matching upgrade update.
#pragma once

#include "ai/AIMove.h"

#include <cstdint>
#include <string>

class CAIMoveUpgradeTrack : public CAIMove
{
public:
    CAIMoveUpgradeTrack(int32_t command = -1, int32_t segment = -1, int32_t value = -1);

    void dump() override;
    // Mode 3: segment, command, value.
    int compare(const LibObject* other, int mode) const override;
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Key and the cost of the upgrade; kAIMoveTargetGone when the segment is missing.
    int Init() override;
    // Posts the segment request; MOVE_DONE without a request when the target is there already.
    bool Submit() override;
    int GetType() const override { return AI_MOVE_UPGRADE_TRACK; }
    int HandleResult(CPacket* update) override;
    const char* GetTypeName() const override { return "UpgradeTrack"; }
    std::string GetText(char separator) const override;
    int32_t GetSegmentId() const override { return m_iSegment; }

    int GetPlayer() const;

    int32_t m_iSegment = -1;
    int32_t m_iValue = -1;
    int32_t m_iCommand = -1;
};
