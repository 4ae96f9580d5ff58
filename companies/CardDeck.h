// CCardDeck: the game's one influence deck. It holds the card kinds and the influence actions read
// from the card file, the draw pile and the discard pile. Every copy of every kind is in exactly one
// place - the draw pile, the discard pile or a company's hand - and the deck checks that after each
// move. Deals draw on the "engine" stream, so every machine deals the same cards.
#pragma once

#include "lib/ArrayList.h"

#include <cstdint>
#include <string>

class InfluenceAction;
class InfluenceCard;
class Packet;

// Results of the card file reader besides the ini reader's own (and 1 when a record cannot be
// made).
constexpr int VASP_CARDFILE_NO_CARDS = 151;
constexpr int VASP_CARDFILE_FAILED_OPEN = 160;
constexpr int32_t kDefaultCashInValue = 500000;
// The draw pile is refilled from the discard pile before a deal whenever it holds this many or
// fewer.
constexpr int kDeckRefillThreshold = 746;
// Card ids are 16-bit.
constexpr int kMaxCardKinds = 65535;
// A card travels in an update as its word: the id plus one, 0 for none.
constexpr uint32_t kNoCardWord = 0;

class CCardDeck
{
public:
    CCardDeck();
    ~CCardDeck();
    CCardDeck(const CCardDeck&) = delete;
    CCardDeck& operator=(const CCardDeck&) = delete;

    // The card file: 0, 160 when it cannot be opened, 151 when it has no cards, the ini reader's
    // code on a read error, 1 when a record cannot be made. A new card table empties the piles
    // and every hand first.
    int ReadFromIni(const char* path);
    // The older scenario streams' copy of the cards and actions; false when the stream is short
    // or impossible.
    bool ReadActionsFromPacket(Packet& packet, uint32_t version);

    // Both piles and every hand emptied, then every copy of every kind on the draw pile in table
    // order.
    void Rebuild();
    // Both piles and every hand emptied; the kinds and actions stay.
    void Empty();

    // A card drawn at random, null when there is none.
    InfluenceCard* Deal(const char* label);
    // A card of the type and value (-1 any); the search moves on to the next value, and refills
    // once, before it gives up with null.
    InfluenceCard* GetSpecificCardTypeAndValue(int type, int value);
    void AddToDiscard(InfluenceCard* card);
    void Refill();
    // False (logged with the label) unless every kind is found exactly its copies times; nothing
    // is repaired.
    bool Verify(const char* label);

    int GetCardCount() const { return m_cards.getUsedSize(); }
    // The kind of that id; null outside the table.
    InfluenceCard* GetCard(int id) const;
    static uint32_t GetCardWord(const InfluenceCard* card);
    InfluenceCard* GetCardFromWord(uint32_t word) const;

    int GetActionCount(int kind) const;
    InfluenceAction* GetAction(int kind, int index) const;
    InfluenceAction* FindActionById(int kind, int id) const;
    // By key, ignoring case.
    InfluenceAction* FindActionByName(int kind, const char* name) const;

    int32_t GetCashInValue() const { return m_iCashInValue; }
    ArrayList& GetDrawPile() { return m_drawPile; }
    ArrayList& GetDiscardPile() { return m_discardPile; }

private:
    // The kind a pointer is, -1 when it is none of this deck's.
    int kindOf(const LibObject* card) const;
    void emptyHands();
    void deleteCards();
    ArrayList* actionList(int kind) const;
    // Takes the card at the index out of the draw pile.
    InfluenceCard* takeFromDraw(int index);

    ArrayList m_drawPile{false, true, 128, 32};
    ArrayList m_discardPile{false, true, 128, 32};
    mutable ArrayList m_cards{true, true, 128, 32};
    int32_t m_iCashInValue = kDefaultCashInValue;
    mutable ArrayList m_actions[7]{{true, true, 128, 32}, {true, true, 128, 32}, {true, true, 128, 32},
                                   {true, true, 128, 32}, {true, true, 128, 32}, {true, true, 128, 32},
                                   {true, true, 128, 32}};
};
