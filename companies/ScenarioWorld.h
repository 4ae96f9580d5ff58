// What the scenario code asks of parts of the game that answer later: the query front's check of a
// track between two cities and a computer company's railroad name. Until the game object answers,
// the defaults say "no objection" and name nothing; the locomotive lookup already reads the running
// game's locomotive table.
#pragma once

class CScenarioWorld
{
public:
    virtual ~CScenarioWorld() = default;

    // 0 when the company may build track between the two cities, else the query front's code.
    // The engine checks a starting track again when it executes the request.
    virtual int CanBuildTrack(int fromCity, int toCity, int player, int flags) { return 0; }
    // The first locomotive type of the running game's table with that name, any case; -1 when none.
    virtual int FindLocoTypeIndex(const char* name);
    // The company picks its railroad name (a computer company before its first starting track).
    virtual void PickRailroadName(int player) {}
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetScenarioWorld(CScenarioWorld* world);
CScenarioWorld& GetScenarioWorld();
