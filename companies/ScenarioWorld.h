// What the scenario code asks of the rest of the game: the query front's check of a track between
// two cities, a computer company's railroad name and a locomotive type by name. The defaults are
// the running game's own answers; tests may install their own.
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
    // The company's railroad name (a computer company's, before its first starting track), made
    // from its headquarters city on the machine that runs the set-up and requested, so that every
    // machine learns it. Nothing without the company or its headquarters.
    virtual void PickRailroadName(int player);
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetScenarioWorld(CScenarioWorld* world);
CScenarioWorld& GetScenarioWorld();
