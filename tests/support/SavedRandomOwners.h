// The owner threads of the game's random streams as a test found them, put back when it ends.
// Reading the main ini hands the engine and cargo streams to the engine thread and the AI stream
// to the opponents' thread; a later test drawing on its own thread would have every draw refused.
#pragma once

#include "engine/Game.h"
#include "lib/RandomGenerator.h"

class SavedRandomOwners
{
public:
    SavedRandomOwners()
    {
        for (int i = 0; i < kStreams; ++i)
            m_owners[i] = stream(i).getOwnerThread();
    }
    ~SavedRandomOwners()
    {
        for (int i = 0; i < kStreams; ++i)
            stream(i).setOwnerThread(m_owners[i]);
    }
    SavedRandomOwners(const SavedRandomOwners&) = delete;
    SavedRandomOwners& operator=(const SavedRandomOwners&) = delete;

private:
    static constexpr int kStreams = 4;
    static CRandomGenerator& stream(int i)
    {
        CGame& game = GetGame();
        switch (i)
        {
        case 0:
            return game.GetEngineRandom();
        case 1:
            return game.GetCargoRandom();
        case 2:
            return game.GetAIRandom();
        default:
            return game.GetUIRandom();
        }
    }
    int m_owners[kStreams] = {};
};
