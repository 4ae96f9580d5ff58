// The record of one bonus paid by a track-build award: which award and destination, the ticker
// text, when, the mark given to the track, and per company the miles contributed and the points
// received. It travels inside the track-build award update and the game keeps every one.
#pragma once

#include "companies/PlayerData.h"
#include "lib/LibObject.h"

#include <cstdint>
#include <string>
#include <vector>

class Packet;

class CAwardStatus : public LibObject
{
public:
    CAwardStatus() = default;
    ~CAwardStatus() override = default;

    LibObject* createInstance() const override { return new CAwardStatus(); }
    void dump() override;
    // Char kind, index, route, mark, medal; long time; per-company values and points as 32-bit
    // little-endian data; name, text; word extra count and the extras; bool game complete.
    void write(Packet& packet) override;
    // False (the record partly filled) when the packet ends early or its extra count asks for
    // more bytes than are left.
    bool Read(Packet& packet, uint32_t version);
    void read(Packet& packet, uint32_t version) override { Read(packet, version); }

    // The arrays hold kMaxPlayers entries each (null: zeros); the extras as many as the count.
    void Set(int32_t kind, int32_t awardIndex, int32_t routeIndex, int32_t mark, int32_t medal, int32_t time,
             const std::string& name, const std::string& text, int extraCount, const int32_t* extraValues,
             const int32_t* perCompanyValues, const int32_t* perCompanyPoints, bool gameComplete);

    int32_t GetPlayerPoints(int playerId) const { return inRange(playerId) ? m_aiPoints[playerId] : 0; }
    int32_t GetPlayerMiles(int playerId) const { return inRange(playerId) ? m_aiValues[playerId] : 0; }
    // With the game-complete flag, whether the company took part.
    bool DidPlayerComplete(int playerId) const
    {
        return m_bGameComplete && inRange(playerId) && m_aiValues[playerId] != 0;
    }

    int32_t GetKind() const { return m_iKind; }
    int32_t GetAwardIndex() const { return m_iAwardIndex; }
    int32_t GetRouteIndex() const { return m_iRouteIndex; }
    const std::string& GetAwardName() const { return m_strAwardName; }
    const std::string& GetText() const { return m_strText; }
    int32_t GetTime() const { return m_iTime; }
    int32_t GetMark() const { return m_iMark; }
    int32_t GetMedal() const { return m_iMedal; }
    bool IsGameComplete() const { return m_bGameComplete; }
    const std::vector<int32_t>& GetExtraValues() const { return m_extraValues; }

private:
    static bool inRange(int id) { return id >= 0 && id < kMaxPlayers; }

    int32_t m_iKind = 0;
    int32_t m_iAwardIndex = 0;
    int32_t m_iRouteIndex = 0;
    std::string m_strAwardName;
    std::string m_strText;
    int32_t m_iTime = 0;
    int32_t m_iMark = 0;
    int32_t m_iMedal = 0;
    bool m_bGameComplete = false;
    int32_t m_aiValues[kMaxPlayers] = {};
    int32_t m_aiPoints[kMaxPlayers] = {};
    std::vector<int32_t> m_extraValues;
};
