// The quantity awards' keys and packet form.
#include "companies/QuantityAward.h"

#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MoneyText.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"

#include <cstring>

// Loads an award's quantities from the scenario ini, puts them into its explanation text, and
// carries them through packets in the order that write and ReadFrom share.
bool CQuantityAward::ReadFromIni(int index, const CVaspIniFile& ini)
{
    if (!CAward::ReadFromIni(index, ini)) return false;
    const int s = ini.FindSection("TrackBuildAwards");
    for (int q = 0; q < kAwardQuantityCount; ++q)
    {
        int64_t thousands = 0;
        if (ini.GetInt64ByKey(s, AwardKey("%d_Quantity_%d", index, q).c_str(), thousands) != INI_OK)
        {
            if (theLogger)
                theLogger->log(LOG_WARNING, "Scenario does not have full set of quantities for goal");
            thousands = 0;
        }
        // The ini counts in thousands, so 250 becomes 250000; the unsigned multiplication makes an
        // oversized value wrap instead of overflowing a signed type.
        m_aiQuantity[q] = (int64_t)((uint64_t)thousands * 1000u);
    }
    for (int q = 0; q < kAwardQuantityCount; ++q)
    {
        const std::string placeholder = AwardKey("QUANTITY_%d", q);
        char amount[64];
        FormatMoney(amount, m_aiQuantity[q], false, false);
        // The search resumes after the inserted amount, so the new text is not scanned again.
        for (size_t at = m_strExplanation.find(placeholder); at != std::string::npos;
             at = m_strExplanation.find(placeholder, at + std::strlen(amount)))
            m_strExplanation.replace(at, placeholder.size(), amount);
    }
    return true;
}

void CQuantityAward::write(Packet& packet)
{
    CAward::write(packet);
    packet.putLong(kAwardQuantityCount);
    for (int64_t quantity : m_aiQuantity)
    {
        uint8_t bytes[8];
        PutLE64(bytes, (uint64_t)quantity);
        packet.putData(bytes, 8);
    }
}

bool CQuantityAward::ReadFrom(Packet& packet, uint32_t version)
{
    if (!CAward::ReadFrom(packet, version)) return false;
    const int32_t count = packet.getLong();
    // Checked before the loop because count bounds the index into m_aiQuantity; a smaller count is
    // accepted and leaves the remaining entries as they were.
    if (count < 0 || count > kAwardQuantityCount)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Scenario packet had bad number of quantities for award %s: %d",
                           m_strName.c_str(), count);
        return false;
    }
    for (int q = 0; q < count; ++q)
    {
        uint8_t bytes[8] = {};
        packet.getData(bytes, 8);
        m_aiQuantity[q] = (int64_t)GetLE64(bytes);
    }
    // Read errors are tested once, after the loop, so on false some quantities may already be
    // overwritten.
    return !packet.hasError();
}
