// The scenario code's questions to the rest of the game.
#include "companies/ScenarioWorld.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/RailroadNaming.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "world/City.h"
#include "world/LocoTable.h"

#include <atomic>
#include <strings.h>

namespace
{
// Answers whenever nothing is installed, so GetScenarioWorld can return a reference in every case.
CScenarioWorld s_noWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CScenarioWorld*>> s_world;
} // namespace

// An id outside the range is mapped to kTrackNoPlayer before the cast to 16 bits; otherwise 65537,
// for example, could wrap round to company 1.
int CScenarioWorld::CanBuildTrack(int fromCity, int toCity, int player, int flags)
{
    const uint16_t who = player >= 0 && player < kTrackNoPlayer ? (uint16_t)player : kTrackNoPlayer;
    return CGameInterface::CanBuildTrack(fromCity, toCity, who, flags, nullptr);
}

int CScenarioWorld::FindLocoTypeIndex(const char* name)
{
    if (!name) return -1;
    LocoTable& table = GetGame().GetLocoTable();
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const LocoType* type = table.GetLocoType(i);
        if (type && strcasecmp(type->m_strName.c_str(), name) == 0) return i;
    }
    return -1;
}

// The lock is held only while the headquarters id is read; generating the name and posting it run
// outside it. The company itself is not changed here, the name travels as a request.
void CScenarioWorld::PickRailroadName(int player)
{
    CGame& game = GetGame();
    int hqCity = -1;
    {
        CPlayerArray& players = game.GetPlayerArray();
        platform::CriticalSectionLock hold(players.GetLock());
        const CPlayer* p = players.GetPlayerLocked(player);
        if (!p) return;
        hqCity = p->GetHQCity();
    }
    const CCity* hq = game.GetCity(hqCity);
    if (!hq)
    {
        LogLine(LOG_WARNING, "CScenarioWorld::PickRailroadName player %d has no headquarters city", player);
        return;
    }
    std::string name, abbreviation;
    GenerateRailroadName(player, hq, nullptr, name, abbreviation);
    GetApp().GetRequestQueue().NameRailroad(name.c_str(), abbreviation.c_str(), player);
}

// The release store pairs with the acquire load in GetScenarioWorld, so a thread that sees the
// pointer also sees the object as it was set up before. Ownership stays with the caller.
void SetScenarioWorld(CScenarioWorld* world)
{
    s_world.Get().store(world, std::memory_order_release);
}

CScenarioWorld& GetScenarioWorld()
{
    CScenarioWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_noWorld;
}
