// PlayerData: a company's settings as they travel between machines and screens - the three
// names, colour, logo, personality, kind, ready flag, network id and start site. Requests and
// updates carry it as a 154-byte record, little-endian, field by field:
//
//   0 player name (32 bytes)   32 railroad name (64)   96 abbreviation (5)   101 reserved (33)
//   134 colour   138 logo   142 personality   146 kind (u8)   147 ready (u8)
//   148 network id   152 start site (16 bits)
//
// Text fields are zero-terminated inside their field; reserved bytes are zero.
#pragma once

#include <cstdint>

// Companies have ids 0 to kMaxPlayers - 1. A table that also serves the shortline company has one
// slot more, after the companies; the game object still holds the shortline company's player id.
constexpr int kMaxPlayers = 8;
constexpr int kShortlineSlot = kMaxPlayers;
constexpr int kPlayerSlotCount = kMaxPlayers + 1;

constexpr int kPlayerDataSize = 154;
constexpr int kPlayerDataNameSize = 32;
constexpr int kPlayerDataRailroadNameSize = 64;
constexpr int kPlayerDataAbbreviationSize = 5;

// Offsets of the fields inside the record.
constexpr int kPlayerDataNameOffset = 0;
constexpr int kPlayerDataRailroadNameOffset = 32;
constexpr int kPlayerDataAbbreviationOffset = 96;
constexpr int kPlayerDataColourOffset = 134;
constexpr int kPlayerDataLogoOffset = 138;
constexpr int kPlayerDataPersonalityOffset = 142;
constexpr int kPlayerDataKindOffset = 146;
constexpr int kPlayerDataReadyOffset = 147;
constexpr int kPlayerDataNetworkIdOffset = 148;
constexpr int kPlayerDataStartSiteOffset = 152;

struct PlayerData
{
    char name[kPlayerDataNameSize] = {};
    char railroadName[kPlayerDataRailroadNameSize] = {};
    char abbreviation[kPlayerDataAbbreviationSize] = {};
    int32_t colour = 0;
    int32_t logo = 0;
    int32_t personality = 0;
    uint8_t kind = 0; // 0 human, 1 computer, 2 shortline company
    uint8_t ready = 0;
    int32_t networkId = 0;
    int16_t startSite = 0; // 16 bits in the record: -1 none, -2 the site named in the session

    // Copy at most the field size - 1 characters and terminate; null gives the empty text.
    void SetName(const char* text);
    void SetRailroadName(const char* text);
    void SetAbbreviation(const char* text);

    // The record form. Read cuts a text field that arrives without its terminator.
    void Write(uint8_t* out154) const;
    void Read(const uint8_t* in154);
};

// Copies text into a fixed field of size bytes: at most size - 1 characters, then zeros to the
// end of the field. Null gives an all-zero field.
void CopyFixedText(char* field, int size, const char* text);
