// The award result record and its packet form.
#include "companies/AwardStatus.h"

#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"

#include <cstring>

namespace
{

// A shorthand for version numbers, so that the checks in Read can be written as plain comparisons.
// They rely on a later version packing to a larger number.
constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

constexpr int kArrayBytes = kMaxPlayers * 4;

// Each value is laid down low byte first, whatever the byte order of the host, and the whole block
// goes out in one putData call. No count is written, so the reader must already know how many
// values to expect.
void putArray(Packet& packet, const int32_t* values, int count)
{
    std::vector<uint8_t> bytes((size_t)count * 4);
    for (int i = 0; i < count; ++i)
        PutLE32(bytes.data() + 4 * i, (uint32_t)values[i]);
    packet.putData(bytes.data(), (int)bytes.size());
}

// The counterpart of putArray. The caller must pass the same count that was written, and values
// must have room for that many entries.
void getArray(Packet& packet, int32_t* values, int count)
{
    std::vector<uint8_t> bytes((size_t)count * 4);
    packet.getData(bytes.data(), (int)bytes.size());
    for (int i = 0; i < count; ++i)
        values[i] = (int32_t)GetLE32(bytes.data() + 4 * i);
}

int32_t getSignedChar(Packet& packet)
{
    // The cast restores the sign whether or not char is signed on this platform: -1 travels as the
    // byte 255 and comes back as -1.
    return (int8_t)packet.getChar();
}

} // namespace

void CAwardStatus::Set(int32_t kind, int32_t awardIndex, int32_t routeIndex, int32_t mark, int32_t medal,
                       int32_t time, const std::string& name, const std::string& text, int extraCount,
                       const int32_t* extraValues, const int32_t* perCompanyValues,
                       const int32_t* perCompanyPoints, bool gameComplete)
{
    m_iKind = kind;
    m_iAwardIndex = awardIndex;
    m_iRouteIndex = routeIndex;
    m_iMark = mark;
    m_iMedal = medal;
    m_iTime = time;
    m_strAwardName = name;
    m_strText = text;
    // Both conditions are the same, so the range is either the caller's whole array or a pair of
    // null pointers. The second case leaves the list empty, also when a positive count comes with
    // a null array.
    m_extraValues.assign(extraValues && extraCount > 0 ? extraValues : nullptr,
                         extraValues && extraCount > 0 ? extraValues + extraCount : nullptr);
    for (int i = 0; i < kMaxPlayers; ++i)
    {
        m_aiValues[i] = perCompanyValues ? perCompanyValues[i] : 0;
        m_aiPoints[i] = perCompanyPoints ? perCompanyPoints[i] : 0;
    }
    m_bGameComplete = gameComplete;
}

void CAwardStatus::write(Packet& packet)
{
    // The order and width of these fields must match the newest branch of Read. The first five go
    // out as single bytes, so only -128 to 127 come back unchanged.
    packet.putChar((char)m_iKind);
    packet.putChar((char)m_iAwardIndex);
    packet.putChar((char)m_iRouteIndex);
    packet.putChar((char)m_iMark);
    packet.putChar((char)m_iMedal);
    packet.putLong(m_iTime);
    putArray(packet, m_aiValues, kMaxPlayers);
    putArray(packet, m_aiPoints, kMaxPlayers);
    packet.putString(m_strAwardName);
    packet.putString(m_strText);
    // The count is stored as 16 bits and Read takes it back as unsigned: 40000 goes out as -25536
    // and is read as 40000 again.
    packet.putWord((int16_t)m_extraValues.size());
    if (!m_extraValues.empty()) putArray(packet, m_extraValues.data(), (int)m_extraValues.size());
    packet.putBool(m_bGameComplete);
}

bool CAwardStatus::Read(Packet& packet, uint32_t version)
{
    m_iKind = getSignedChar(packet);
    // Older streams carry neither index. Both members then keep what they held before the call,
    // which is 0 in a fresh record.
    if (version >= V(0, 0, 5, 15))
    {
        m_iAwardIndex = getSignedChar(packet);
        m_iRouteIndex = getSignedChar(packet);
    }
    m_iMark = getSignedChar(packet);
    if (version < V(0, 0, 5, 29)) m_iMark += 3;
    m_iMedal = version >= V(0, 0, 5, 39) ? getSignedChar(packet) : -1;
    m_iTime = packet.getLong();
    getArray(packet, m_aiValues, kMaxPlayers);
    getArray(packet, m_aiPoints, kMaxPlayers);
    packet.getCString(m_strAwardName);
    packet.getCString(m_strText);
    const int count = (uint16_t)packet.getWord();
    m_extraValues.clear();
    if (count > 0)
    {
        // The count comes from another machine: it may not claim more than the message holds.
        if ((int64_t)count * 4 > packet.getUsedSize() - packet.getGetIndex())
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "CAwardStatus::read: %d extra values do not fit in the message",
                               count);
            return false;
        }
        // This comes after the size check, so a false count cannot cause a large allocation.
        m_extraValues.resize(count);
        getArray(packet, m_extraValues.data(), count);
    }
    m_bGameComplete = version >= V(0, 0, 5, 29) ? packet.getBool() : false;
    return !packet.hasError();
}

void CAwardStatus::dump()
{
    if (!theLogger) return;
    theLogger->log(LOG_INFO,
                   "CAwardStatus %s (kind %d, award %d, route %d, mark %d, medal %d, time %d%s): %s",
                   m_strAwardName.c_str(), m_iKind, m_iAwardIndex, m_iRouteIndex, m_iMark, m_iMedal, m_iTime,
                   m_bGameComplete ? ", game complete" : "", m_strText.c_str());
    // Companies with neither a value nor points are skipped to keep the log short.
    for (int i = 0; i < kMaxPlayers; ++i)
        if (m_aiValues[i] || m_aiPoints[i])
            theLogger->log(LOG_INFO, "\tplayer %d: value %d, points %d", i, m_aiValues[i], m_aiPoints[i]);
}
