// What several fuzz targets share: a packet's bytes, an AI's saved record, a game's companies.
#pragma once

#include "ai/AIPlayer.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Packet.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> bytesOf(const Packet& packet)
{
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

// The AI's record as the state stream carries it.
inline std::vector<uint8_t> savedStateOf(CAIPlayer& ai)
{
    Packet packet;
    packet.setTyped(true);
    ai.SaveState(packet);
    return bytesOf(packet);
}

// The game's player array with this many companies at ids 0 up, so that records naming them find
// their slots and read on.
inline void addCompanies(int count)
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    for (int i = 0; i < count; ++i)
        players.AddNewPlayer();
}
