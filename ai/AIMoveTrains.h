// The locomotive moves: assigning or pooling locomotives on a segment, and buying or scrapping
// them. Each prices the locomotives it still has to pay for, posts one request and ends on the
// engine's confirming update.
#pragma once

#include "ai/AIMove.h"

#include <cstdint>
#include <string>

class CAIMoveAssignTrain : public CAIMove
{
public:
    // A positive count assigns that many; zero or a negative count pools the negated number.
    CAIMoveAssignTrain(int16_t locoType = -1, int16_t count = 0, uint16_t service = 0xFFFF,
                       int32_t segment = -1);

    // The segment and its end cities, then count, type and service.
    void dump() override;
    // Mode 3: segment, service, then assigning before pooling.
    int compare(const LibObject* other, int mode) const override;
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Key and the price of the locomotives the owner still lacks; kAIMoveTargetGone when the
    // type or the owner's player is missing.
    int Init() override;
    // Posts the assignment or the pooling; false, and MOVE_FAILED, when the segment is gone or
    // too congested.
    bool Submit() override;
    int GetType() const override { return AI_MOVE_ASSIGN_TRAIN; }
    // The engine's assigned or pooled update ends the move.
    int HandleResult(CPacket* update) override;
    const char* GetTypeName() const override { return "AssignTrain"; }
    std::string GetText(char separator) const override;
    int32_t GetSegmentId() const override { return m_iSegment; }

    // The owner's player id, -1 without an owner.
    int GetPlayer() const;

    int16_t m_iLocoType = -1;
    int16_t m_iCount = 0;
    uint16_t m_iService = 0xFFFF;
    int32_t m_iSegment = -1;
};

class CAIMoveBuyTrain : public CAIMove
{
public:
    // A positive count buys; zero or a negative count scraps the negated number.
    CAIMoveBuyTrain(int16_t locoType = -1, int16_t count = 0);

    void dump() override;
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Key and the price of the locomotives bought; 0.
    int Init() override;
    bool Submit() override;
    int GetType() const override { return AI_MOVE_BUY_TRAIN; }
    // The engine's purchased or scrapped update ends the move.
    int HandleResult(CPacket* update) override;
    const char* GetTypeName() const override { return "BuyTrain"; }
    std::string GetText(char separator) const override;

    int GetPlayer() const;

    int32_t m_iLocoType = -1;
    int32_t m_iCount = 0;
};
