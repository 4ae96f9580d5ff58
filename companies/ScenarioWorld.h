// What the scenario code asks of the rest of the game: the query front's check of a track between
// two cities, a computer company's railroad name and a locomotive type by name. The check and the
// lookup are the running game's own; the name pick names nothing until the game object answers.
// Tests may install their own answers.
#pragma once

class CScenarioWorld
{
public:
    virtual ~CScenarioWorld() = default;

    // 0 when the company may build track between the two cities, else the query front's code.
    // The engine checks a starting track again when it executes the request.
    virtual int CanBuildTrack(int fromCity, int toCity, int player, int flags);
    // The first locomotive type of the running game's table with that name, any case; -1 when none.
    virtual int FindLocoTypeIndex(const char* name);
    // The company picks its railroad name (a computer company before its first starting track).
    virtual void PickRailroadName(int player) {}
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetScenarioWorld(CScenarioWorld* world);
CScenarioWorld& GetScenarioWorld();
