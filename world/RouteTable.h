// CRouteTable: the routing tables the game object keeps per company and cargo class - for every
// pair of cities, the first segment of the best route and its cost. Segments clear a company's
// routes from a city where it loses its last presence. The tables themselves join with the
// routing; until they are allocated there is no route anywhere, and clearing changes nothing.
#pragma once

#include <cstdint>

class CTrackSegment;

class CRouteTable
{
public:
    CRouteTable() = default;
    virtual ~CRouteTable() = default;
    CRouteTable(const CRouteTable&) = delete;
    CRouteTable& operator=(const CRouteTable&) = delete;

    // The segment a cargo at the city takes next toward its destination, to arrive before the
    // deadline (quarter ticks); carrierSlot is the company whose routes it keeps to (0xFFFF: any).
    // The company slot whose route was taken comes back in chosenSlot. Null when there is none.
    CTrackSegment* PickNextCity(int city, int destination, int32_t deadline, int carrierSlot, int cargoClass,
                                int& chosenSlot)
    {
        chosenSlot = -1;
        return nullptr;
    }

    // Every route of the company slot from the city becomes no route, in both classes.
    void ClearFromCity(int city, int slot) {}
    // The company slot's rows from the city (0xFFFF: every city) searched again, for cargo class 0
    // when mask bit 0 is set and class 1 when bit 1 is.
    void Update(int city, int slot, int mask) {}
    // The first segments of the slot's routes from the city forgotten in both classes; their costs
    // stay.
    void ClearRow(int city, int slot) {}
};
