// The transcontinental award's keys, packet form, binding, availability and log dump.
#include "companies/TransconBonus.h"

#include "companies/ScenarioLineScanner.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"

namespace
{
// The packet counts destinations in a byte.
constexpr int kMaxTransconRoutes = 127;
// The segment sets start at this size and grow by it.
constexpr int kSegmentSetStep = 256;
} // namespace

// The four fields carry no tags or lengths, so their order here is the format and read must take
// them in the same order.
void CTransconRoute::write(Packet& packet)
{
    packet.putWord(m_iExtraFullPoints);
    packet.putWord(m_iExtraFloorPoints);
    m_destination.Write(packet);
    packet.putBool(m_bCompleted);
}

void CTransconRoute::read(Packet& packet, uint32_t version)
{
    m_iExtraFullPoints = packet.getWord();
    m_iExtraFloorPoints = packet.getWord();
    m_destination.Read(packet, version);
    m_bCompleted = packet.getBool();
}

CTransconBonus::CTransconBonus(CScenario* owner) : CRouteAward(AWARD_TRANSCON, owner) {}

// Starts with the keys common to awards and stops at once when those fail. A false result at the
// end still leaves the routes read so far in m_routes, so the award is not restored to its earlier
// state.
bool CTransconBonus::ReadFromIni(int index, const CVaspIniFile& ini)
{
    if (!CAward::ReadFromIni(index, ini)) return false;
    const int s = ini.FindSection("TrackBuildAwards");
    int32_t count = ini.GetIntValue(s, AwardKey("%d_AwardCount", index).c_str(), 0);
    if (count > kMaxTransconRoutes)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "Award %s has %d destinations, reading the first %d",
                           m_strName.c_str(), count, kMaxTransconRoutes);
        count = kMaxTransconRoutes;
    }
    // Emptied first, so that reading the award a second time replaces its destinations instead of
    // adding to them.
    m_routes.deleteAll();
    for (int r = 0; r < count; ++r)
    {
        const std::string line = ini.GetStringValue(s, AwardKey("%d_Award%d", index, r).c_str(), "");
        ScenarioLineScanner scan(line);
        int32_t full = 0, floor = 0;
        std::string set;
        // The set name is looked for only after both numbers were read. With 50, 20 and a name,
        // the route gets 50 extra full points, 20 extra floor points and that set; if either
        // number is missing the name stays empty.
        if (scan.Integer(full) && scan.Integer(floor)) scan.Word(set);
        auto* route = new CTransconRoute;
        route->SetPoints((int16_t)full, (int16_t)floor);
        route->GetDestination().SetString(set.c_str(), &ini); // an unknown set leaves it empty
        // A route is added even for a missing or incomplete line, so the route index stays equal
        // to the number in its key: "%d_Award%d" with r = 2 is always GetRoute(2).
        m_routes.add(route);
    }
    const std::string middle = ini.GetStringValue(s, AwardKey("%d_MiddleSet", index).c_str(), "");
    const std::string source = ini.GetStringValue(s, AwardKey("%d_SourceSet", index).c_str(), "");
    return m_middleSet.SetString(middle.c_str(), &ini) && m_sourceSet.SetString(source.c_str(), &ini);
}

void CTransconBonus::write(Packet& packet)
{
    CAward::write(packet);
    // The count must equal the number of routes that follow, so the same limited value goes into
    // the byte and bounds the loop.
    const int count =
        m_routes.getUsedSize() < kMaxTransconRoutes ? m_routes.getUsedSize() : kMaxTransconRoutes;
    packet.putByte((uint8_t)count);
    for (int r = 0; r < count; ++r)
        static_cast<CTransconRoute*>(m_routes.getUnlocked(r))->write(packet);
    m_middleSet.Write(packet);
    m_sourceSet.Write(packet);
}

bool CTransconBonus::ReadFrom(Packet& packet, uint32_t version)
{
    if (!CAward::ReadFrom(packet, version)) return false;
    m_routes.deleteAll();
    const int count = packet.getByte();
    if (count < 0)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Scenario packet had bad number of routes for award %s: %d",
                           m_strName.c_str(), count);
        return false;
    }
    // Stops at the first packet error, so a packet that ends early does not yield a run of empty
    // routes. The route being read at that moment is still added; the false result tells the
    // caller not to rely on the contents.
    for (int r = 0; r < count && !packet.hasError(); ++r)
    {
        auto* route = new CTransconRoute;
        route->read(packet, version);
        m_routes.add(route);
    }
    m_middleSet.Read(packet, version);
    m_sourceSet.Read(packet, version);
    return !packet.hasError();
}

void CTransconBonus::dump()
{
    if (theLogger) theLogger->log(LOG_INFO, "\tCTransconBonus %s(%d):", m_strName.c_str(), m_iIndex);
    dumpCommon();
    for (int r = 0; r < m_routes.getUsedSize(); ++r)
        static_cast<CTransconRoute*>(m_routes.getUnlocked(r))->GetDestination().dump();
    m_middleSet.dump();
    m_sourceSet.dump();
}

void CTransconBonus::Bind()
{
    CAward::Bind();
    for (int r = 0; r < m_routes.getUsedSize(); ++r)
        static_cast<CTransconRoute*>(m_routes.getUnlocked(r))->GetDestination().ParseString();
    m_middleSet.ParseString();
    m_sourceSet.ParseString();
    // The city array must be filled before this, because the set is sized from its count. The
    // segment sets begin at a fixed step instead of a count.
    m_visitedCities.setSize(GetGame().GetCityArray().GetCount());
    m_usedSegments.setSize(kSegmentSetStep);
    m_blockedSegments.setSize(kSegmentSetStep);
}

// A completed destination is closed to all players, whatever the common check says. GetRoute is
// tested first, so with three routes an index of 3 gives null and then false, without reaching
// IsCompleted.
bool CTransconBonus::IsRouteOpen(int playerId, int route) const
{
    if (route == -1) return CAward::IsStillAvailable(playerId, -1);
    const CTransconRoute* destination = GetRoute(route);
    return destination && CAward::IsStillAvailable(playerId, route) && !destination->IsCompleted();
}

// The route still belongs to m_routes, and the pointer is good only until ReadFromIni or ReadFrom
// empties that list.
const CTransconRoute* CTransconBonus::GetRoute(int route) const
{
    if (route < 0 || route >= m_routes.getUsedSize()) return nullptr;
    return static_cast<const CTransconRoute*>(m_routes.getUnlocked(route));
}
