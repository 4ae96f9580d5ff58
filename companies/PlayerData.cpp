// The player-settings record: fixed text fields and the 154-byte little-endian form.
#include "companies/PlayerData.h"
#include "lib/ByteOrder.h"

#include <cstring>

namespace
{

} // namespace

// Converts a company's settings between the struct in memory and its 154-byte record, and keeps
// the three texts terminated on the way. The setters and Write pass text through one bounded copy,
// while Read copies whole fields and forces the last byte to zero. Write and Read share the same
// offsets and widths, so a change to one must be matched in the other.
void CopyFixedText(char* field, int size, const char* text)
{
    if (!field || size <= 0) return;
    size_t length = 0;
    if (text)
        while (length < (size_t)size - 1 && text[length] != '\0')
            ++length;
    if (length > 0) std::memcpy(field, text, length);
    // The length is at most size - 1, so at least one zero is written. In a field of 5, "ABCDEF"
    // keeps four characters and one zero, "AB" gets three zeros.
    std::memset(field + length, 0, (size_t)size - length);
}

void PlayerData::SetName(const char* text)
{
    CopyFixedText(name, kPlayerDataNameSize, text);
}

void PlayerData::SetRailroadName(const char* text)
{
    CopyFixedText(railroadName, kPlayerDataRailroadNameSize, text);
}

void PlayerData::SetAbbreviation(const char* text)
{
    CopyFixedText(abbreviation, kPlayerDataAbbreviationSize, text);
}

void PlayerData::Write(uint8_t* out154) const
{
    // No line below writes bytes 101 to 133; without this clear they would carry whatever the
    // caller's buffer held.
    std::memset(out154, 0, kPlayerDataSize);
    // Through CopyFixedText, which reads at most size - 1 characters: a field filled to the brim
    // by hand still leaves terminated.
    CopyFixedText((char*)out154 + kPlayerDataNameOffset, kPlayerDataNameSize, name);
    CopyFixedText((char*)out154 + kPlayerDataRailroadNameOffset, kPlayerDataRailroadNameSize, railroadName);
    CopyFixedText((char*)out154 + kPlayerDataAbbreviationOffset, kPlayerDataAbbreviationSize, abbreviation);
    PutLE32(out154 + kPlayerDataColourOffset, (uint32_t)colour);
    PutLE32(out154 + kPlayerDataLogoOffset, (uint32_t)logo);
    PutLE32(out154 + kPlayerDataPersonalityOffset, (uint32_t)personality);
    out154[kPlayerDataKindOffset] = kind;
    out154[kPlayerDataReadyOffset] = ready;
    PutLE32(out154 + kPlayerDataNetworkIdOffset, (uint32_t)networkId);
    PutLE16(out154 + kPlayerDataStartSiteOffset, (uint16_t)startSite);
}

void PlayerData::Read(const uint8_t* in154)
{
    std::memcpy(name, in154 + kPlayerDataNameOffset, kPlayerDataNameSize);
    name[kPlayerDataNameSize - 1] = '\0';
    std::memcpy(railroadName, in154 + kPlayerDataRailroadNameOffset, kPlayerDataRailroadNameSize);
    railroadName[kPlayerDataRailroadNameSize - 1] = '\0';
    std::memcpy(abbreviation, in154 + kPlayerDataAbbreviationOffset, kPlayerDataAbbreviationSize);
    abbreviation[kPlayerDataAbbreviationSize - 1] = '\0';
    colour = (int32_t)GetLE32(in154 + kPlayerDataColourOffset);
    logo = (int32_t)GetLE32(in154 + kPlayerDataLogoOffset);
    personality = (int32_t)GetLE32(in154 + kPlayerDataPersonalityOffset);
    kind = in154[kPlayerDataKindOffset];
    ready = in154[kPlayerDataReadyOffset];
    networkId = (int32_t)GetLE32(in154 + kPlayerDataNetworkIdOffset);
    // The cast through int16_t brings the sign back: 0xFFFE reads as -2, not 65534.
    startSite = (int16_t)GetLE16(in154 + kPlayerDataStartSiteOffset);
}
