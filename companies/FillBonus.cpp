// The fill award's keys, packet form, binding and log dump.
#include "companies/FillBonus.h"

#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"

#include <algorithm>

CFillBonus::CFillBonus(CScenario* owner) : CRouteAward(AWARD_FILL, owner) {}

bool CFillBonus::ReadFromIni(int index, const CVaspIniFile& ini)
{
    if (!CAward::ReadFromIni(index, ini)) return false;
    const int s = ini.FindSection("TrackBuildAwards");
    std::string set;
    // A set the file does not define fails the award, as a transcontinental award's does: taken
    // as empty it would cover every city.
    if (ini.GetStringByKey(s, AwardKey("%d_Set", index).c_str(), set) == INI_OK &&
        !m_citySet.SetString(set.c_str(), &ini))
        return false;
    m_iPercent = std::clamp<int32_t>(ini.GetIntValue(s, AwardKey("%d_Percent", index).c_str(), 100), 1, 100);
    return true;
}

void CFillBonus::write(Packet& packet)
{
    CAward::write(packet);
    m_citySet.Write(packet);
    packet.putByte((uint8_t)m_iPercent);
}

bool CFillBonus::ReadFrom(Packet& packet, uint32_t version)
{
    if (!CAward::ReadFrom(packet, version)) return false;
    m_citySet.Read(packet, version);
    m_iPercent = (uint8_t)packet.getByte();
    return !packet.hasError();
}

void CFillBonus::dump()
{
    if (theLogger)
        theLogger->log(LOG_INFO, "\tCFillBonus %s(%d) (%d%%):", m_strName.c_str(), m_iIndex, m_iPercent);
    dumpCommon();
}

void CFillBonus::Bind()
{
    CAward::Bind();
    m_citySet.ParseString();
}
