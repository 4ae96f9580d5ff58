// CCityPair: the computer opponents' record of two cities between which cargo flows - the cars a
// month they send each other, each company's route cost between them, two traffic sums per
// company from the cargo ledgers, each company's rank by the first sum, and a mark per company
// that projects set. The world state keeps one per pair and evaluates it at most once a month.
#pragma once

#include "companies/PlayerData.h"
#include "lib/LibObject.h"

#include <cstdint>

// Compare modes: by cargo total, largest first; by the two city ids.
constexpr int kCityPairByCargo = 0;
constexpr int kCityPairByCities = 1;

class CCityPair : public LibObject
{
public:
    // The smaller id first; 0xFFFF for a makes both 0xFFFF. Nothing is evaluated yet.
    CCityPair(int cityA, int cityB);

    // The evaluation: at most once in 120 ticks, and only while both cities exist.
    void doit() override;
    void Evaluate();
    int compare(const LibObject* other, int mode) const override;

    void SetMark(int16_t player, uint8_t value);

    int16_t m_iFirstCity;
    int16_t m_iSecondCity;
    int32_t m_iCargoTotal = 0;
    int32_t m_aiRouteCost[kMaxPlayers] = {};
    int32_t m_aiRank[kMaxPlayers];
    int32_t m_aiFirstTraffic[kMaxPlayers] = {};
    int32_t m_aiSecondTraffic[kMaxPlayers] = {};
    uint8_t m_abMark[kMaxPlayers] = {};
    int32_t m_iLastEvaluation = 0;
};
