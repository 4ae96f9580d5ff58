// The requests an AI posted, taken from the application's request queue, and the updates a test
// hands an AI, as the engine's broadcaster makes them.
#pragma once

#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "tests/support/AppQueues.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct PostedRequest
{
    int id;
    int player;
    std::vector<uint8_t> payload;
    bool operator==(const PostedRequest&) const = default;
};

// Every request in the queue, in order; with an id, only those of that id (the rest are deleted).
inline std::vector<PostedRequest> TakeRequests(int onlyId = -1)
{
    std::vector<PostedRequest> out;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        std::unique_ptr<CPacket> owned(p);
        if (onlyId != -1 && p->GetType() != onlyId) continue;
        const uint8_t* payload = p->GetPayload();
        out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                       std::vector<uint8_t>(payload, payload + p->GetPayloadSize())});
    }
    return out;
}

inline std::unique_ptr<CPacket> MakeUpdate(int id, int player = 0, const std::vector<uint8_t>& payload = {})
{
    const int size = kPacketHeaderSize + (int)payload.size();
    auto* block = new uint8_t[(size_t)size];
    InitPacketHeader(block, size, id, player, 0);
    if (!payload.empty()) std::memcpy(block + kPacketHeaderSize, payload.data(), payload.size());
    return std::make_unique<CPacket>(block);
}

// Seeds the AI's random stream so that its next draw of 1 to 100 is at most the chance: the next
// chat a computer company weighs is spoken. The seed.
inline uint32_t SeedAIRandomForChat(int chance = 5)
{
    for (uint32_t seed = 1;; ++seed)
    {
        CRandomGenerator probe;
        probe.Seed(seed);
        if (probe.RandomQuiet(1, 100) <= chance)
        {
            GetGame().GetAIRandom().Seed(seed);
            return seed;
        }
    }
}
