// InfluenceCard: one kind of influence card of the deck's table - its name and text from the card
// file, its value (0 is a wild card), its type and how many copies the deck holds. Every copy in a
// pile or a hand is a pointer to the one object of its kind.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>
#include <string>

enum InfluenceCardType : int32_t
{
    CARD_TYPE_ALL = -1, // no type
    CARD_TYPE_MONEY = 0,
    CARD_TYPE_PUBLICITY = 1,
    CARD_TYPE_LABOR = 2,
    CARD_TYPE_GOVERNMENT = 3,
    CARD_TYPE_DIRTY_TRICKS = 4,
};
constexpr int kCardTypeCount = 5;
// Where a hand compares strengths, a wild card counts as this.
constexpr int kWildCardStrength = 6;

// The type's display name from the string table; "Unknown" for any other value.
const char* CardTypeName(int type);
// The card file's letter, either case: M, P, L, G, D; any other gives CARD_TYPE_ALL.
int CardTypeFromLetter(char letter);

class InfluenceCard : public LibObject
{
public:
    InfluenceCard() = default;
    InfluenceCard(uint16_t id, const std::string& name, const std::string& text, uint8_t value, int32_t type,
                  uint8_t copies);
    ~InfluenceCard() override;

    void doit() override {}
    void dump() override;
    // By id.
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return new InfluenceCard; }
    // Id as a word; name and text as strings; value, type (its low byte) and copies as bytes.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    uint16_t GetId() const { return m_iId; }
    void SetId(uint16_t id) { m_iId = id; }
    std::string GetName() const { return m_strName; }
    const std::string& GetText() const { return m_strText; }
    // The value as stored; 0 for a wild card. Sums and attack totals use it.
    uint8_t GetFaceValue() const { return m_cValue; }
    // The strength a hand compares: the value, or 6 for a wild card.
    int GetValue() const { return m_cValue == 0 ? kWildCardStrength : m_cValue; }
    bool IsWild() const { return m_cValue == 0; }
    // '*' for a wild card, else the digit.
    char GetValueChar() const { return m_cValue == 0 ? '*' : (char)('0' + m_cValue); }
    int32_t GetType() const { return m_iType; }
    const char* GetTypeName() const { return CardTypeName(m_iType); }
    // The first letter of the type's display name.
    char GetTypeInitial() const;
    uint8_t GetCopies() const { return m_cCopies; }

private:
    uint16_t m_iId = 0;
    std::string m_strName = "Influence Card";
    std::string m_strText;
    uint8_t m_cValue = 1;
    int32_t m_iType = CARD_TYPE_ALL;
    uint8_t m_cCopies = 0;
};
