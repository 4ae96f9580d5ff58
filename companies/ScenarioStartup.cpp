// The scenario's start-up work when a game's simulation is set up: the starting tracks of the
// shortline company and of every company, then initial shortline track in each region whose
// shortlines have begun, on city pairs that the computer opponents' site finder proposes. It only
// posts requests; the engine builds the track when it executes them, on every machine alike.
#include "companies/Scenario.h"

#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/PlayerArray.h"
#include "companies/ScenarioRegion.h"
#include "companies/ScenarioStartingTrack.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/BitArray.h"
#include "lib/Logger.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <memory>

namespace
{

constexpr int kMaxInitialShortlinePairs = 10;
constexpr int kMinInitialShortlineAttempts = 10;
constexpr int32_t kTicksPerMonth = 120;

bool isUsed(const BitArray& used, int city)
{
    return used.IsSet(city);
}

void markUsed(BitArray& used, int city)
{
    if (city < 0 || city >= used.getBitCount()) return;
    used.getWords()[city / 32] |= 1u << (city % 32);
}

} // namespace

void CScenario::DoStartupWork()
{
    dump();
    if (theLogger) theLogger->logCategory(LOGCAT_Scenario, LOG_INFO, "CScenario::DoStartupWork");

    CGame& game = GetGame();
    // A client's world is built by the host's requests. It still makes the host's draws from the
    // engine's stream, which every machine must keep in step, and posts nothing.
    const bool post = !game.IsNetworkClient();

    const int year = game.GetYear();
    BitArray used(game.GetCityArray().GetCount());
    CActionQueue& requests = GetApp().GetRequestQueue();
    const int local = game.GetLocalPlayer();

    if (post && game.m_iShortlinePlayer >= 0)
        BuildStartingTracks(game.m_iShortlinePlayer, &m_shortlineTracks, &used);

    const int companies = game.GetPlayerArray().GetCount();
    for (int id = 0; post && id < companies; ++id)
    {
        BuildStartingTracks(id, &GetPlayerDescription(id).GetStartingTracks(), &used);
        if (id % 2 == 1) requests.ReportPlayerProgress(2, 25 + id, local);
    }

    // The site finder reads the computer opponents' view of the world. When they have not built
    // theirs, one is built here from the engine's data, which this thread holds under the
    // simulation lock, the first time a region needs it.
    std::unique_ptr<CWorldState> ownView;
    CWorldState* view = GetWorldState().IsBuilt() ? &GetWorldState() : nullptr;

    for (int i = 0; i < m_regions.getUsedSize(); ++i)
    {
        if (post && i % 2 == 1) requests.ReportPlayerProgress(2, 35 + i, local);
        auto* region = static_cast<CScenarioRegion*>(m_regions.getUnlocked(i));
        if (!region) continue;
        region->SetMapRegionId(game.GetTileGrid().FindRegion(region->GetKey().c_str()));
        if (year <= region->GetShortlineStart()) continue;

        uint16_t first[kMaxInitialShortlinePairs] = {};
        uint16_t second[kMaxInitialShortlinePairs] = {};
        if (!view)
        {
            ownView = std::make_unique<CWorldState>();
            ownView->Initialize(nullptr);
            view = ownView.get();
        }
        int n = FindInitialShortlineSites(first, second, region->GetMapRegionId(), *view);
        n = std::min(n, kMaxInitialShortlinePairs);
        if (n <= 0) continue;

        const int64_t wanted =
            ((int64_t)(year - region->GetShortlineStart()) * region->GetShortlineRate()) / 100;
        const int attempts = (int)std::max<int64_t>(wanted, kMinInitialShortlineAttempts);
        const int r = game.GetEngineRandom().Random(0, n - 1, "initial shortlines");
        if (!post) continue;
        int built = 0, skipped = 0;
        for (int k = r % n; built < attempts && built + skipped < n; k = (k + 1) % n)
        {
            if (isUsed(used, first[k]) || isUsed(used, second[k]))
            {
                ++skipped;
                continue;
            }
            StartingTrackRequest request;
            request.fromCity = first[k];
            request.toCity = second[k];
            request.player = (uint16_t)game.m_iShortlinePlayer;
            request.flags = 1;
            request.trackCount = 1;
            request.signalType = 0;
            request.name = "Initial Shortline";
            request.constructionTime =
                (uint32_t)(game.m_iStartTime - game.GetAdjacentPurchaseDelay() * kTicksPerMonth);
            requests.BuildStartingTrack(request, game.m_iShortlinePlayer);
            markUsed(used, first[k]);
            markUsed(used, second[k]);
            ++built;
        }
    }
}
