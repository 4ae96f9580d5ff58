/*
 * Turns the game's two observer hooks into lists of actions and requests. While a recorder lives,
 * each message the game reports is copied into its list with the tick count of that moment, and
 * the Take methods hand a list over and leave it empty. The lists belong to the file, not to the
 * object, so a second recorder alive at once would clear and share them.
 */
#include "tests/support/ActionRecorder.h"

#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/PacketQueue.h"

#include <algorithm>
#include <utility>

namespace
{

std::vector<RecordedAction> s_recorded;
std::vector<RecordedAction> s_requests;

RecordedAction recordOf(const CPacket& message)
{
    const int size = message.GetPayloadSize();
    std::vector<uint8_t> payload;
    if (size > 0) payload.assign(message.GetPayload(), message.GetPayload() + size);
    // The player goes through 16 signed bits, so 0xFFFF is recorded as -1.
    return {GetGame().m_iTicksExecuted.load(), message.GetType(), (int)(int16_t)message.GetPlayer(),
            std::move(payload)};
}

void record(const CPacket& action)
{
    s_recorded.push_back(recordOf(action));
}

void recordRequest(const CPacket& request)
{
    s_requests.push_back(recordOf(request));
}

} // namespace

ScopedActionRecorder::ScopedActionRecorder()
{
    s_recorded.clear();
    s_requests.clear();
    GetGame().SetActionObserver(record);
    GetGame().SetRequestObserver(recordRequest);
}

ScopedActionRecorder::~ScopedActionRecorder()
{
    // The observers go first, so that nothing is added after the lists are cleared.
    GetGame().SetActionObserver(nullptr);
    GetGame().SetRequestObserver(nullptr);
    s_recorded.clear();
    s_requests.clear();
}

std::vector<RecordedAction> ScopedActionRecorder::Take()
{
    std::vector<RecordedAction> out = std::move(s_recorded);
    // A moved-from vector has unspecified content; clearing makes sure it is empty.
    s_recorded.clear();
    return out;
}

std::vector<RecordedAction> ScopedActionRecorder::TakeRequests()
{
    std::vector<RecordedAction> out = std::move(s_requests);
    s_requests.clear();
    return out;
}

std::string FirstActionDifference(const std::vector<RecordedAction>& first,
                                  const std::vector<RecordedAction>& second)
{
    auto describe = [](const RecordedAction& a)
    {
        return "id " + std::to_string(a.id) + " of " + std::to_string(a.player) + " at tick " +
               std::to_string(a.tick);
    };
    const size_t common = std::min(first.size(), second.size());
    for (size_t i = 0; i < common; ++i)
        if (!(first[i] == second[i]))
            return "action " + std::to_string(i) + " differs: " + describe(first[i]) + ", against " +
                   describe(second[i]);
    // Reached only when the shorter list equals the start of the longer: 3 equal actions and 2
    // more on one side give "3 actions against 5".
    if (first.size() != second.size())
        return std::to_string(first.size()) + " actions against " + std::to_string(second.size());
    return std::string();
}

RecordedRun PlayRecorded(const HeadlessSettings& settings)
{
    RecordedRun out;
    ScopedActionRecorder recorder;
    HeadlessDriver driver(GetApp());
    out.run = driver.Run(settings);
    out.actions = recorder.Take();
    out.requests = recorder.TakeRequests();
    return out;
}
