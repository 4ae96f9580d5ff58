// The build-track command as the engine executes it. The payload: the start tile's x and y at 0
// and 4, the end tile's at 8 and 12, the new segment's id at 16 (written here), the cell count
// (u16) at 28, the route's cost totals at 30, the cells (u16 each) from 62, then the route's text
// and its terminator.
//
// What the request says it costs is only checked: the money booked is the engine's own price of
// the cells, so a forged or stale request can neither pay less nor book what the map does not
// hold. A request that claims to pay less than that price is refused.
#include "engine/TrackCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"
#include "world/City.h"
#include "world/Directions.h"
#include "world/Tile.h"
#include "world/TileGrid.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kCellsAt = 62;
constexpr int kCountAt = 28;
constexpr int kTotalsAt = 30;
constexpr int kSegmentIdAt = 16;
// The end tiles' words and the totals lie before the cells; the text's terminator after them.
constexpr int kSmallestPayload = kCellsAt + 1;
// The checks CanBuildTrack makes for the engine: the company, the cities' room, no duplicate and
// the scenario. The route is the request's own and is checked here.
constexpr int kEngineTrackChecks =
    GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckDuplicate | GETI_FCheckScenario;

struct BuildRequest
{
    int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    uint16_t cityA = kNoCity, cityB = kNoCity;
    std::vector<uint16_t> cells;
    std::string text;
    TrackCostTotals claimed;
};

int32_t word(const uint8_t* payload, int at)
{
    return (int32_t)GetLE32(payload + at);
}

// The end tiles and their cities, when the payload holds them.
void readEnds(const CPacket& message, BuildRequest& out)
{
    const uint8_t* payload = message.GetPayload();
    if (!payload || message.GetPayloadSize() < 16) return;
    out.x1 = word(payload, 0);
    out.y1 = word(payload, 4);
    out.x2 = word(payload, 8);
    out.y2 = word(payload, 12);
    const CGame& game = GetGame();
    out.cityA = game.GetCityIdAt(out.x1, out.y1);
    out.cityB = game.GetCityIdAt(out.x2, out.y2);
}

bool crossesBorders(uint16_t cityA, uint16_t cityB)
{
    const CCity* a = GetGame().GetCity(cityA);
    const CCity* b = GetGame().GetCity(cityB);
    return a && b && a->GetCountry() != b->GetCountry();
}

// The check, leaving the request's fields and the engine's price of its cells in out and priced.
int checkRequest(const CPacket& message, BuildRequest& out, TrackCostTotals& priced)
{
    const uint8_t* payload = message.GetPayload();
    const int size = message.GetPayloadSize();
    const int player = message.GetPlayer();
    readEnds(message, out);
    if (!payload || size < kSmallestPayload)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_BuildTrackCheck: payload of %d bytes is too short", size);
        return kBuildTrackBadRoute;
    }

    const int answer =
        CGameInterface::CanBuildTrack(out.cityA, out.cityB, (uint16_t)player, kEngineTrackChecks, nullptr);
    if (answer != TRACK_BUILD_OK) return answer;
    // A request without a company (the header's -1) passes the company checks unasked.
    if (!GetGame().GetPlayerArray().GetPlayer(player)) return TRACK_BUILD_NO_PLAYER;

    const CTileGrid& grid = GetGame().GetTileGrid();
    if (!grid.IsInBounds(out.x1, out.y1)) return kBuildTrackBadEnd;
    const int count = GetLE16(payload + kCountAt);
    if (count == 0) return kBuildTrackBadRoute;
    if (kCellsAt + 2 * count > size - 1)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_BuildTrackCheck: %d cells do not fit in a payload of %d bytes",
                count, size);
        return kBuildTrackBadRoute;
    }

    out.cells.resize((size_t)count);
    int x = out.x1, y = out.y1;
    for (int i = 0; i < count; ++i)
    {
        const uint16_t cell = GetLE16(payload + kCellsAt + 2 * i);
        out.cells[(size_t)i] = cell;
        const int d = cell & 0xFF;
        if (!IsValidDirection(d) || (cell >> kPathCellTunnelShift) > 1) return kBuildTrackBadRoute;
        const int nx = x + kDirectionDx[d], ny = y + kDirectionDy[d];
        if (!grid.IsInBounds(nx, ny)) return kBuildTrackBadRoute;
        if (!grid.GetTileAtConst(x, y)->CanUseExit(d, nullptr) ||
            !grid.GetTileAtConst(nx, ny)->CanUseExit(OppositeDirection(d), nullptr))
            return kBuildTrackBadRoute;
        x = nx;
        y = ny;
    }
    if (x != out.x2 || y != out.y2 || out.cityB == kNoCity) return kBuildTrackBadEnd;

    if (!Engine_PriceTrackRoute(out.x1, out.y1, out.cells.data(), count, player,
                                crossesBorders(out.cityA, out.cityB), priced))
        return kBuildTrackBadRoute;
    out.claimed.Read(payload + kTotalsAt);
    if (out.claimed.totalToPay < priced.totalToPay)
    {
        LogLine(LOG_WARNING, "Engine_DoCmd_BuildTrackCheck: player %d offers %d for a route that costs %d",
                player, out.claimed.totalToPay, priced.totalToPay);
        return kBuildTrackBadRoute;
    }

    // The text runs to its terminator, which the size check left inside the message.
    const char* text = (const char*)payload + kCellsAt + 2 * count;
    const char* end = (const char*)payload + size;
    const char* stop = text;
    while (stop < end && *stop)
        ++stop;
    out.text.assign(text, stop);
    return 0;
}

} // namespace

bool Engine_PriceTrackRoute(int32_t x1, int32_t y1, const uint16_t* cells, int count, int player,
                            bool crossBorders, TrackCostTotals& outTotals)
{
    outTotals.Clear();
    const CTileGrid& grid = GetGame().GetTileGrid();
    if (count < 1 || !cells || !grid.IsInBounds(x1, y1)) return false;
    int x = x1, y = y1, previous = kNoDirection;
    for (int i = 0; i < count; ++i)
    {
        const int d = cells[i] & 0xFF;
        const int tunnel = cells[i] >> kPathCellTunnelShift;
        TrackCostTotals step;
        if (tunnel > 1 || !grid.GetLaidStepCost(x, y, d, previous, player, tunnel == 1, crossBorders, step))
            return false;
        outTotals.Add(step);
        x += kDirectionDx[d];
        y += kDirectionDy[d];
        previous = d;
    }
    return true;
}

int Engine_DoCmd_BuildTrackCheck(const CPacket* message)
{
    if (!message) return kBuildTrackBadRoute;
    BuildRequest request;
    TrackCostTotals priced;
    return checkRequest(*message, request, priced);
}

void Engine_DoCmd_BuildTrack(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (!message) return;
    const int playerId = message->GetPlayer();
    CGame& game = GetGame();
    CPlayer* player = game.GetPlayerArray().GetPlayer(playerId);
    if (!player)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_BuildTrack: player=%d", playerId);
        return;
    }

    BuildRequest request;
    TrackCostTotals priced;
    const int code = checkRequest(*message, request, priced);
    if (code != 0)
    {
        GetApp().GetUpdateBroadcaster().UpdateTrackBuildFailed(playerId, (uint32_t)code, request.cityA,
                                                               request.cityB);
        return;
    }

    CCity* first = game.GetCity(request.cityA);
    CCity* second = game.GetCity(request.cityB);
    const int64_t stations = (int64_t)first->GetStationCost(playerId) + second->GetStationCost(playerId);
    player->AddExpenseChecked(stations, ExpenseKind::BuildStation, false);
    player->AddExpenseChecked(priced.crossingFees, ExpenseKind::PayCrossingFees, false);
    if (priced.rightOfWay != 0) player->AddExpenseChecked(priced.rightOfWay, ExpenseKind::BuyLand, false);
    // The labour and the tunnels are paid day by day as the track is built.
    player->AddCommittedExpense((int64_t)priced.layingLabour + priced.tunnels);

    // The new track takes the owner's default trains; creation ignores the command's bit 4.
    CTrackSegment* segment = game.GetTrackSegmentArray().CreateSegment(
        playerId, request.x1, request.y1, request.x2, request.y2, priced, (int)request.cells.size(),
        request.cells.data(), request.text.c_str(), kSegmentStartingTrains | 4, 0);
    if (!segment) return;

    // A favour granted at the far city is used up by the company's first track there.
    if (second->GetEffectOwner() == playerId && second->HasEffect(kCityEffectSpecialRight))
    {
        second->RemoveEffect(kCityEffectSpecialRight);
        second->IncreaseAccess();
    }

    PutLE32(message->GetBlock() + kPacketHeaderSize + kSegmentIdAt, (uint32_t)segment->GetId());
    GetApp().GetUpdateBroadcaster().ForwardTrackRowPurchased(owned.release());
}
