// Track segments in words: the names kept for the user interface and the engine, the owner's name,
// the map's tooltip, durations in weeks and tenths, and the log dump.
//
// The kept texts are thread_local: the engine, the user interface and the computer opponents each
// read their own copy, so none overwrites a text another thread is still using.
#include "world/TrackSegment.h"

#include "companies/Player.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "world/City.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

namespace
{

// Values outside the 32-bit range stop at its nearest limit instead of wrapping, so a huge
// remaining time can't turn negative and read as finished.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

std::string format(const char* pattern, ...) VM_PRINTF(1, 2);
// Text past 1023 characters is cut off, since the buffer also has to hold the terminating zero.
// The result is a copy, so it outlives the local buffer.
std::string format(const char* pattern, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

} // namespace

// The text is shared by all segments on the calling thread: the next call there, for this or
// another segment, changes what an earlier reference shows. Copy the string before asking for a
// second name.
const std::string& CTrackSegment::GetNameForUI(bool abbreviated, bool splitLines) const
{
    thread_local std::string name;
    name = GetName(abbreviated, splitLines);
    return name;
}

// Keeps a text separate from GetNameForUI's, so a thread that calls both doesn't lose the first
// result.
const std::string& CTrackSegment::GetNameForEngine(bool abbreviated, bool splitLines) const
{
    thread_local std::string name;
    name = GetName(abbreviated, splitLines);
    return name;
}

// A shortline goes by the segment's shortline name, another owner by its name text 1, and a
// segment without an owner object by a fixed phrase. The reference lasts only until the thread's
// next call, as with the segment names.
const std::string& CTrackSegment::GetOwnerName() const
{
    thread_local std::string name;
    const CPlayer* owner = GetOwnerPlayer();
    if (owner && owner->IsShortline())
        name = GetShortlineName();
    else
        name = owner ? owner->GetNameText(1) : std::string("new company");
    return name;
}

// A week here has five days, so each leftover day is two tenths: 13 days give 2 whole and 6
// tenths. Exactly 5 days is left to the one-week text below.
std::string CTrackSegment::FormatTimeTenths(int32_t days)
{
    const int32_t weeks = days / 5;
    const int32_t tenths = (days % 5) * 2;
    if (weeks >= 1 && !(weeks == 1 && tenths == 0))
        return FillPlaceholders(theStringTable.GetString(SID_SegMultipleWeeks),
                                {{"WHOLE", std::to_string(weeks)}, {"TENTHS", std::to_string(tenths)}});
    // Reached by 5 days or fewer: 1 to 5 days all read as one week, and zero or a negative count
    // reads as finished.
    return theStringTable.GetString(days > 0 ? SID_SegOneWeek : SID_SegFinished);
}

// Returns an empty string unless the owner and both end cities can be found, because the lines
// below dereference all three.
std::string CTrackSegment::GetInfoText(bool details) const
{
    const CPlayer* owner = GetOwnerPlayer();
    const CCity* first = GetEndCityObject(0);
    const CCity* second = GetEndCityObject(1);
    if (!owner || !first || !second) return std::string();

    std::string ownerLine = owner->IsShortline()
                                ? std::string(theStringTable.GetString(SID_Shortline))
                                : format("%s - %s", owner->GetNameText(1).c_str(), owner->GetName().c_str());
    if (details) ownerLine += format(" (id: %d)", m_iId);

    std::string status;
    if (IsComplete())
        status = FillPlaceholders(theStringTable.GetString(SID_ToolTipTrackCars),
                                  {{"COUNT", std::to_string(std::max<int>(m_slots[0].m_iCount, 0) +
                                                            std::max<int>(m_slots[1].m_iCount, 0))}});
    else
    {
        // Work becomes time at the segment's rate, is scaled by the scenario's speed, and is
        // divided by 6 to give days. For example, work 600 at rate 100 gives 600, a speed of 200
        // percent halves it to 300, and 300 / 6 is 50 days, or 10.0 weeks. The lower bound of 1
        // prevents a division by zero.
        int64_t time = SumRemainingWork() * 100 / std::max(1, m_params.m_iWorkRate);
        const int32_t speed = GetScenarioCostPercent(COST_CONSTRUCTION_SPEED);
        if (speed != 100 && speed >= 1) time = time * 100 / speed;
        status = FillPlaceholders(theStringTable.GetString(SID_ToolTipTrackConstruction),
                                  {{"TIME", FormatTimeTenths(clampToInt32(time / 6))}});
        // At most one reason is appended, so the order matters: bankruptcy hides the construction
        // notice, which in turn hides a service halt.
        if (owner->IsInBankruptcy())
            status += theStringTable.GetString(SID_ToolTipTrackConstructionHaltedBankruptcy);
        else if (owner->GetConstructionNotice())
            status += theStringTable.GetString(SID_ToolTipTrackConstructionHaltedCash);
        else if (IsServiceHalted())
            status += theStringTable.GetString(SID_ToolTipTrackConstructionHalted);
    }

    std::string text = FillPlaceholders(theStringTable.GetString(SID_ToolTipTrackMain),
                                        {{"CITY1", first->GetName()},
                                         {"ABBREV1", first->GetAbbreviation()},
                                         {"CITY2", second->GetName()},
                                         {"ABBREV2", second->GetAbbreviation()}});
    text += ownerLine + "\n" + status;
    if (!details) return text;

    if (IsComplete())
    {
        std::string date;
        CGameInterface::FormatDate((uint32_t)m_tCompletion, date);
        double ratio = 0.0;
        // 9 stands for no rating. The final 0 passed to GetServiceRating makes it rate the
        // locomotives now in the slot.
        int passengers = 9, freight = 9;
        GetServiceRating(0, ratio, passengers, 0);
        GetServiceRating(1, ratio, freight, 0);
        text += format("\nCompleted: %s", date.c_str());
        text += format("\nUtilization: Pass: %d   Freight: %d", passengers, freight);
        // A direction's trip is the class's transit; the wait in the outbound queue at its start
        // joins it with the cargo queues.
        const CCity* ends[2] = {first, second};
        // Both lines show the same figures, as transit is held per class and not per direction;
        // only the abbreviations change places.
        for (int from = 0; from < 2; ++from)
            text += format("\nTransit Times %s-%s P %d F %d", ends[from]->GetAbbreviation().c_str(),
                           ends[1 - from]->GetAbbreviation().c_str(), m_aiAverageTransit[0],
                           m_aiAverageTransit[1]);
    }
    text += format("\nCongestion: %d%%", m_iCongestion);
    text += format("\nReason: %s", m_strNote.c_str());
    return text;
}

void CTrackSegment::Dump(bool details)
{
    if (!theCrashLogger) return;
    const CCity* first = GetEndCityObject(0);
    const CCity* second = GetEndCityObject(1);
    // Times count 1440 to a year and 120 to a month, starting in 1800: 1500 prints as 1/1801. The
    // floor of 0 keeps a negative survey time from producing a month below 1.
    const int32_t survey = std::max(m_tSurvey, 0);
    std::string line = format(
        "Segment %d  Owner %d  From %d (%s) to %d (%s), %d miles.  Surveyed %d/%d.  Segment ", m_iId,
        m_iOwner, m_aiEndCity[0], first ? first->GetName().c_str() : "?", m_aiEndCity[1],
        second ? second->GetName().c_str() : "?", m_iLength, survey % 1440 / 120 + 1, 1800 + survey / 1440);
    if (IsComplete())
        line += format("completed %d/%d.", m_tCompletion % 1440 / 120 + 1, 1800 + m_tCompletion / 1440);
    else
        line += format("under construction, %d days to go.", GetTimeToComplete());
    theCrashLogger->log(LOG_INFO, "%s", line.c_str());
    if (!details) return;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        double ratio = 0.0;
        int rating = 9;
        GetServiceRating(c, ratio, rating, 0);
        std::string use;
        // Lists period 0 first, then the two before it.
        for (int month = 0; month > -3; --month)
        {
            const int64_t capacity = m_cargoLedger.GetValue(month, SegmentCargoCategory::CapacityOffered + c);
            // MoveCargo books moved units per direction, two categories apart, but adds both
            // directions' capacity to one category. Both moved figures must therefore be summed:
            // 40 and 20 moved of 120 offered print 50%. A month without capacity prints 0%.
            const int64_t moved = m_cargoLedger.GetValue(month, SegmentCargoCategory::UnitsMoved + c) +
                                  m_cargoLedger.GetValue(month, SegmentCargoCategory::UnitsMoved + 2 + c);
            use += format(" %lld%%", (long long)(capacity > 0 ? moved * 100 / capacity : 0));
        }
        theCrashLogger->log(LOG_INFO, "  Class %d: rating %d, locomotive type %d, moved of capacity%s", c,
                            rating, m_slots[c].m_iType, use.c_str());
    }
}
