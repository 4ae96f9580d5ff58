// The scene's string list, read from its typed block of the UI data file.
#include "Source/RunTime/runtime/StringList.h"

#include "lib/Packet.h"

#include <cstring>

int StringListEntry::compare(const LibObject* other, int mode) const
{
    const auto* entry = static_cast<const StringListEntry*>(other);
    return std::strcmp(m_strText.c_str(), entry->m_strText.c_str());
}

StringList::StringList() : ArrayList(true) {}

StringList::~StringList() = default;

void StringList::AddString(const std::string& text)
{
    auto* entry = new StringListEntry(text);
    entry->m_iIndex = add(entry);
    if (!m_tree.find(entry)) m_tree.add(entry);
}

void StringList::ReadFromPacket(Packet& packet, uint32_t version)
{
    int32_t count = packet.getLong();
    // Each string takes at least its two length bytes: a count beyond what remains is cut there.
    int32_t remaining = (packet.getUsedSize() - packet.getGetIndex()) / 2;
    if (count > remaining) count = remaining;
    for (int32_t i = 0; i < count && !packet.hasError(); ++i)
    {
        std::string text;
        packet.getCString(text);
        if (packet.hasError()) break;
        AddString(text);
    }
    packet.getMarker();
}

const std::string& StringList::GetString(int index)
{
    static const std::string s_empty;
    if (index < 0 || index >= getUsedSize()) return s_empty;
    auto* entry = static_cast<StringListEntry*>(getUnlocked(index));
    return entry ? entry->m_strText : s_empty;
}
