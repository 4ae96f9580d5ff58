// Influence cards: the card kind, its texts and its packet form.
#include "companies/InfluenceCard.h"

#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"

// Maps card types to display names and card-file letters, and gives cards their order, log line
// and packet form. Names are looked up in the string table on each call, and both the dump and the
// type initial go through that lookup, so they follow the table's texts. The packet form has no
// field tags, so write and read must keep the same fields in the same order.
const char* CardTypeName(int type)
{
    switch (type)
    {
    case CARD_TYPE_ALL:
        return theStringTable.GetFirstString(SID_InfluenceCardTypeAll);
    case CARD_TYPE_MONEY:
        return theStringTable.GetFirstString(SID_InfluenceCardTypeMoney);
    case CARD_TYPE_PUBLICITY:
        return theStringTable.GetFirstString(SID_InfluenceCardTypePublicity);
    case CARD_TYPE_LABOR:
        return theStringTable.GetFirstString(SID_InfluenceCardTypeLabor);
    case CARD_TYPE_GOVERNMENT:
        return theStringTable.GetFirstString(SID_InfluenceCardTypeGovernment);
    case CARD_TYPE_DIRTY_TRICKS:
        return theStringTable.GetFirstString(SID_InfluenceCardTypeDirtyTricks);
    default:
        return "Unknown";
    }
}

// An unlisted letter gives -1, so the result must be tested before it is used as an index.
int CardTypeFromLetter(char letter)
{
    switch (letter)
    {
    case 'M':
    case 'm':
        return CARD_TYPE_MONEY;
    case 'P':
    case 'p':
        return CARD_TYPE_PUBLICITY;
    case 'L':
    case 'l':
        return CARD_TYPE_LABOR;
    case 'G':
    case 'g':
        return CARD_TYPE_GOVERNMENT;
    case 'D':
    case 'd':
        return CARD_TYPE_DIRTY_TRICKS;
    default:
        return CARD_TYPE_ALL;
    }
}

InfluenceCard::InfluenceCard(uint16_t id, const std::string& name, const std::string& text, uint8_t value,
                             int32_t type, uint8_t copies)
    : m_iId(id), m_strName(name), m_strText(text), m_cValue(value), m_iType(type), m_cCopies(copies)
{
}

InfluenceCard::~InfluenceCard() = default;

void InfluenceCard::dump()
{
    LogLine(LOG_INFO, "DUMP: Influence card %d %s: %s %c, %d copies, \"%s\"", m_iId, m_strName.c_str(),
            GetTypeName(), GetValueChar(), m_cCopies, m_strText.c_str());
}

int InfluenceCard::compare(const LibObject* other, int) const
{
    // A null sorts below any card. The cast is unchecked, so other must really be an
    // InfluenceCard.
    if (!other) return 1;
    const uint16_t id = static_cast<const InfluenceCard*>(other)->m_iId;
    return m_iId < id ? -1 : m_iId > id ? 1 : 0;
}

char InfluenceCard::GetTypeInitial() const
{
    const char* name = GetTypeName();
    // A null or empty name gives '?'; a type outside the enum gives 'U', from "Unknown".
    return name && *name ? name[0] : '?';
}

void InfluenceCard::write(Packet& packet)
{
    // Ids above 32767 travel as negative words, and read's cast restores them: 40000 goes out as
    // -25536 and comes back as 40000.
    packet.putWord((int16_t)m_iId);
    packet.putString(m_strName);
    packet.putString(m_strText);
    packet.putByte(m_cValue);
    packet.putByte((uint8_t)m_iType);
    packet.putByte(m_cCopies);
}

void InfluenceCard::read(Packet& packet, uint32_t)
{
    m_iId = (uint16_t)packet.getWord();
    packet.getCString(m_strName);
    packet.getCString(m_strText);
    m_cValue = (uint8_t)packet.getByte();
    // The low byte travels; a signed byte brings "no type" (-1) back.
    m_iType = packet.getByte();
    m_cCopies = (uint8_t)packet.getByte();
}
