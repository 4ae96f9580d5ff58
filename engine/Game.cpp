#include "engine/Game.h"

#include "lib/TimeSource.h"

namespace
{
// The library reads the game clock through its time source.
class GameClock : public TimeSource
{
public:
    uint32_t GetGameTime() override { return theGame.m_iGameTime.load(std::memory_order_relaxed); }
    int32_t GetTicksExecuted() override { return theGame.m_iTicksExecuted.load(std::memory_order_relaxed); }
};
GameClock s_gameClock;
} // namespace

CGame theGame;

CGame::CGame()
{
    SetBaseTimeSource(&s_gameClock);
}

CGame::~CGame()
{
    SetBaseTimeSource(nullptr);
}
