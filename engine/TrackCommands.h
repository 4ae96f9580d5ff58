// The engine's build-track command: the check of a company's request to lay a route between two
// cities, and its execution, which books the route's costs and creates the segment. The request
// came from another machine or thread unchecked, so every field is checked against the message's
// size and the map, and the costs booked are the engine's own price of the route's cells.
#pragma once

#include <cstdint>

class CPacket;
struct TrackCostTotals;

// The check's refusals besides CanBuildTrack's: a bad start, end or end tile without a city; a
// route of no cells, a cell that leaves the map or crosses a closed edge, or a route whose costs
// are not the engine's.
constexpr int kBuildTrackBadEnd = 263;
constexpr int kBuildTrackBadRoute = 264;

// 0 when the request may be executed, else the refusal. The message stays the caller's.
int Engine_DoCmd_BuildTrackCheck(const CPacket* message);
// COMMAND_BUILD_TRACK in the game step: a refused request is answered with the refusal and deleted
// with nothing booked; an accepted one books the costs, creates the segment and goes on as the
// purchase update carrying the new segment's id.
void Engine_DoCmd_BuildTrack(CPacket* message);

// The route's price as the path search priced it, from its first tile and its cells (direction in
// the low byte, tunnel flag in the high byte), for the player: false when a cell leaves the map or
// a step cannot be built as the cell says.
bool Engine_PriceTrackRoute(int32_t x1, int32_t y1, const uint16_t* cells, int count, int player,
                            bool crossBorders, TrackCostTotals& outTotals);
