#include "tests/support/ActionRecorder.h"

#include "engine/Game.h"
#include "lib/PacketQueue.h"

#include <utility>

namespace
{

std::vector<RecordedAction> s_recorded;

void record(const CPacket& action)
{
    const int size = action.GetPayloadSize();
    std::vector<uint8_t> payload;
    if (size > 0) payload.assign(action.GetPayload(), action.GetPayload() + size);
    s_recorded.push_back({GetGame().m_iTicksExecuted.load(), action.GetType(),
                          (int)(int16_t)action.GetPlayer(), std::move(payload)});
}

} // namespace

ScopedActionRecorder::ScopedActionRecorder()
{
    s_recorded.clear();
    GetGame().SetActionObserver(record);
}

ScopedActionRecorder::~ScopedActionRecorder()
{
    GetGame().SetActionObserver(nullptr);
    s_recorded.clear();
}

std::vector<RecordedAction> ScopedActionRecorder::Take()
{
    std::vector<RecordedAction> out = std::move(s_recorded);
    s_recorded.clear();
    return out;
}
