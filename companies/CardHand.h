// CCardHand: the influence cards one company holds, at most ten, as pointers into the deck's card
// table. The engine thread changes a hand; the user interface and the computer players read it
// under the list's lock. A full hand takes a new card only in place of a weaker one and pays for
// the card that goes.
#pragma once

#include "lib/ArrayList.h"

#include <cstdint>

class InfluenceCard;

constexpr int kMaxHandSize = 10;

class CCardHand : public ArrayList
{
public:
    CCardHand();
    ~CCardHand() override;

    InfluenceCard* GetCard(int index) const;
    // The card of that id in the hand, null when it holds none.
    InfluenceCard* FindCard(uint16_t id, int* outIndex = nullptr) const;

    // Gives the player a card from the game's deck: dealt at random when type and value are both
    // -1, else a card of that type and value (-1 any). A full hand replaces its weakest card of
    // another type when the new card is of the preferred type, else its weakest card of the new
    // card's type that is weaker; the card that goes is paid for at the deck's cash-in value. The
    // card is returned even when it went straight to the discard pile; null when none was dealt.
    InfluenceCard* NewCard(int player, int type, int preferredType, int value, const char* reason,
                           bool allowShortline);
    // Out of the hand and onto the discard pile; false when the hand does not hold it.
    bool RemoveCard(InfluenceCard* card);
    // Every card of the type (-1 every type) onto the discard pile, wild cards only when asked;
    // the face value of the last card removed, 0 when none.
    int RemoveAllOf(int type, bool includeWild);
    // Face values, so a wild card adds nothing.
    int SumValueOfType(int type) const;
    int SumValues() const;

private:
    void insertFront(InfluenceCard* card);
};
