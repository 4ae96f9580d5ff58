// The outcome of one influence contest, as the engine resolved it: who attacked whom with what,
// how the cards met, and what the effect came to. The user interface's contest screen and the
// computer players read it as the record of the outcome update, written field by field.
#pragma once

#include <cstdint>
#include <vector>

class InfluenceCard;

// The update that carries the record.
constexpr int kUpdateInfluenceOutcome = 3321;
// Which cards of a pairing left their hands: bit 0 the attack card, bit 1 the defence card.
constexpr uint8_t kInfluenceNoneSpent = 0;
constexpr uint8_t kInfluenceAttackSpent = 1;
constexpr uint8_t kInfluenceDefenceSpent = 2;
constexpr uint8_t kInfluenceBothSpent = 3;
// The record's fixed part, and the reserved tail after the pairings.
constexpr int kInfluenceRecordHead = 34;
constexpr int kInfluencePairingSize = 5;
constexpr int kInfluenceRecordTail = 5;

// Orders card ids by the card's stored value, then its type, then the id: -1, 0 or 1.
int CompareInfluenceCards(uint16_t a, uint16_t b);

struct InfluencePairing
{
    const InfluenceCard* attack = nullptr; // null for none
    const InfluenceCard* defence = nullptr;
    uint8_t spent = kInfluenceNoneSpent;
};

struct InfluenceOutcome
{
    int32_t targetKind = 0;
    int32_t targetId = 0;
    uint8_t actionId = 0;
    int16_t attacker = -1;
    int16_t targetPlayer = -1;
    // The attack cards beyond the defence cards: 0 when the attack was blocked.
    uint16_t surplusCount = 0;
    uint8_t defenceCount = 0;
    uint8_t attackCount = 0;
    // The target did not defend because the two were allied.
    bool allied = false;
    int32_t effectTicks = 0;
    int32_t raidPercent = 0;
    // The stock raid's amount, or what a shortline cost to build.
    int64_t money = 0;
    std::vector<InfluencePairing> pairings;

    // The pairings the update reports: the defence cards when the attack was blocked, else the
    // attack cards.
    int GetReportedPairings() const { return surplusCount == 0 ? defenceCount : attackCount; }
    // The record (little-endian, packed) with the reported pairings and the reserved tail.
    std::vector<uint8_t> GetRecord() const;
};
