// A company's hand of influence cards: taking a new card, with the full hand's replacement rule,
// and giving cards back to the deck.
#include "companies/CardHand.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"

#include <cstring>

CCardHand::CCardHand() : ArrayList(false, true, 128, 32) {}

CCardHand::~CCardHand()
{
    // The cards belong to the deck's table.
    removeAll();
}

InfluenceCard* CCardHand::GetCard(int index) const
{
    platform::CriticalSectionLock hold(m_lock);
    return static_cast<InfluenceCard*>(getUnlocked(index));
}

// Copies of one kind are the same pointer, so the first place found is as good as any other. When
// there is no match, outIndex is left untouched and the caller should look at the result first.
InfluenceCard* CCardHand::FindCard(uint16_t id, int* outIndex) const
{
    platform::CriticalSectionLock hold(m_lock);
    for (int i = 0; i < m_usedSize; ++i)
    {
        auto* card = static_cast<InfluenceCard*>(m_array[i]);
        if (card && card->GetId() == id)
        {
            if (outIndex) *outIndex = i;
            return card;
        }
    }
    return nullptr;
}

void CCardHand::insertFront(InfluenceCard* card)
{
    platform::CriticalSectionLock hold(m_lock);
    // Making room may move the array, so it has to happen before m_array is used.
    ensureCapacity(m_usedSize + 1);
    // The two ranges overlap, which memmove allows and memcpy does not. A hand of B, C that
    // receives A becomes A, B, C.
    std::memmove(m_array + 1, m_array, sizeof(LibObject*) * (size_t)m_usedSize);
    m_array[0] = card;
    ++m_usedSize;
}

// Draws a card and then does one of three things: adds it to a hand with room, swaps it for a
// weaker card, or cashes it in at once. The returned card is therefore not always in the hand;
// null means that none was drawn.
InfluenceCard* CCardHand::NewCard(int playerId, int type, int preferredType, int value, const char* reason,
                                  bool allowShortline)
{
    CGame& game = GetGame();
    CPlayer* player = game.GetPlayerArray().GetPlayer(playerId);
    CCardDeck* deck = game.GetCardDeck();
    // The refusals come before the draw, because a card already taken from the pile would need a
    // place to go.
    if (!player || !deck) return nullptr;
    if (!allowShortline && player->IsShortline()) return nullptr;
    if (!reason) reason = "";

    InfluenceCard* card = nullptr;
    if (type == -1 && value == -1)
        card = deck->Deal(reason);
    else
    {
        card = deck->GetSpecificCardTypeAndValue(type, value);
        if (theLogger)
            theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "Get specific card gave back %s",
                                   card ? card->GetName().c_str() : "NULL");
    }
    if (!card) return nullptr;
    if (theLogger)
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO,
                               "NewCard called on %s because %s got card \"%s\"", player->GetName().c_str(),
                               reason, card->GetName().c_str());

    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    const uint32_t word = CCardDeck::GetCardWord(card);
    // Below the limit nothing is given up, so the update carries no second card.
    if (getUsedSize() < kMaxHandSize)
    {
        updates.UpdatePlayerHand(playerId, word, kNoCardWord, 1, 0);
        insertFront(card);
        deck->Verify("NewCard, no discard");
        return card;
    }

    // A full hand: the weakest card that the rule allows goes, the first of equals.
    auto weakest = [this](auto allowed)
    {
        platform::CriticalSectionLock hold(m_lock);
        InfluenceCard* found = nullptr;
        for (int i = 0; i < m_usedSize; ++i)
        {
            auto* held = static_cast<InfluenceCard*>(m_array[i]);
            // The strict comparison keeps the earlier of two equals: among the values 3, 1, 1 the
            // card at index 1 is chosen.
            if (held && allowed(held) && (!found || held->GetValue() < found->GetValue())) found = held;
        }
        return found;
    };
    InfluenceCard* replaced = nullptr;
    // A card of the preferred type pushes out the weakest card of any other type, even one worth
    // more than itself.
    if (card->GetType() == preferredType)
        replaced = weakest([card](const InfluenceCard* held) { return held->GetType() != card->GetType(); });
    // Otherwise only a card of the same type with a lower value may go. A new 3 against held cards
    // 2, 3 and 1 of its type replaces the 1; against 3 and 4 it replaces nothing.
    if (!replaced)
        replaced =
            weakest([card](const InfluenceCard* held)
                    { return held->GetType() == card->GetType() && held->GetValue() < card->GetValue(); });

    if (replaced)
    {
        // The old card leaves before the new one enters, so the hand never exceeds its limit.
        // Verify waits until both cards have their final places.
        remove(replaced, false);
        deck->AddToDiscard(replaced);
        insertFront(card);
        updates.UpdatePlayerHand(playerId, word, CCardDeck::GetCardWord(replaced), 1, 0);
        // Widened to 64 bits before multiplying. At the default cash-in value, a replaced card of
        // value 3 pays 1,500,000.
        player->AddIncome((int64_t)deck->GetCashInValue() * replaced->GetValue(), IncomeKind::Misc);
        deck->Verify("NewCard, Upgrade");
        return card;
    }

    // Nothing weaker to give up: the new card itself is cashed in, a wild card for nothing.
    deck->AddToDiscard(card);
    player->AddIncome((int64_t)deck->GetCashInValue() * card->GetFaceValue(), IncomeKind::Misc);
    deck->Verify("NewCard, Discard only");
    // The same word stands for the card gained and the card given up, because the new card never
    // entered the hand.
    updates.UpdatePlayerHand(playerId, word, word, 1, 1);
    return card;
}

bool CCardHand::RemoveCard(InfluenceCard* card)
{
    const int index = indexOf(card);
    // A card that is not in this hand must not reach the discard pile, or the deck would hold one
    // copy too many.
    if (index < 0) return false;
    removeAt(index, false);
    if (CCardDeck* deck = GetGame().GetCardDeck()) deck->AddToDiscard(card);
    return true;
}

int CCardHand::RemoveAllOf(int type, bool includeWild)
{
    CCardDeck* deck = GetGame().GetCardDeck();
    int last = 0;
    // The index moves on only when a card is kept. After a removal the next card slides into place
    // i and has to be looked at there.
    for (int i = 0; i < getUsedSize();)
    {
        InfluenceCard* card = GetCard(i);
        if (card && (type == -1 || card->GetType() == type) && (includeWild || !card->IsWild()))
        {
            removeAt(i, false);
            if (deck) deck->AddToDiscard(card);
            // The result is the face value of the last card removed, or 0 if none was; it is
            // neither a count nor a sum.
            last = card->GetFaceValue();
        }
        else
            ++i;
    }
    if (deck) deck->Verify("RemoveAllOf");
    return last;
}

// Unlike in RemoveAllOf, a type of -1 has no special meaning here; SumValues gives the total over
// all types.
int CCardHand::SumValueOfType(int type) const
{
    platform::CriticalSectionLock hold(m_lock);
    int sum = 0;
    for (int i = 0; i < m_usedSize; ++i)
    {
        const auto* card = static_cast<const InfluenceCard*>(m_array[i]);
        if (card && card->GetType() == type) sum += card->GetFaceValue();
    }
    return sum;
}

int CCardHand::SumValues() const
{
    platform::CriticalSectionLock hold(m_lock);
    int sum = 0;
    for (int i = 0; i < m_usedSize; ++i)
        if (const auto* card = static_cast<const InfluenceCard*>(m_array[i])) sum += card->GetFaceValue();
    return sum;
}
