// The influence deck: the card file reader, the older streams' copy of the deck, dealing, refilling
// and the check that every copy is where it should be.
#include "companies/CardDeck.h"

#include "companies/CardHand.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ScenarioLineScanner.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"

#include <new>
#include <strings.h>
#include <vector>

namespace
{

// Lets Refill skip both the lock and the walk through the discard pile when nobody would see the
// listing.
bool tracing()
{
    return theLogger && theLogger->isEnabled(LOGCAT_InfluenceCards, LOG_INFO);
}

// A card line: "%d %c %d %*c%[^\"]%*c" - value, type letter, copies, the quoted text. The number
// of fields read, as scanf counts them.
int scanCardLine(const std::string& line, int32_t& value, char& letter, int32_t& copies, std::string& text)
{
    // The return value tells the caller how far the line made sense. For example, 3 X 12 "Grant"
    // gives value 3, letter X, 12 copies and the text Grant, and returns 4. A line that stops
    // after the letter returns 2.
    ScenarioLineScanner scan(line);
    if (!scan.Integer(value)) return 0;
    scan.SkipSpace();
    if (!scan.Char(letter)) return 1;
    if (!scan.Integer(copies)) return 2;
    scan.SkipSpace();
    if (!scan.SkipChar() || !scan.UpToQuote(text, false)) return 3;
    return 4;
}

struct ActionFields
{
    int32_t id = 0;
    std::string title;
    std::string letters;
    int32_t value = kDefaultActionValue;
    std::string description;
    std::string description2;
};

// An action line: " %d %*c%[^\"]%*c %*c%[^\"]%*c %d %*c%[^\"]%*c  %*c%[^\"]%*c" - id, title,
// card-type letters, value, description, second description. The number of fields read.
int scanActionLine(const std::string& line, ActionFields& out)
{
    ScenarioLineScanner scan(line);
    // A blank, a skipped character, the text up to the next quote, a skipped character.
    auto quoted = [&scan](std::string& text)
    {
        // The skipped character is the opening quote and UpToQuote stops at the closing one, which
        // the last SkipChar then passes so that the next field starts clean.
        scan.SkipSpace();
        if (!scan.SkipChar() || !scan.UpToQuote(text, false)) return false;
        scan.SkipChar();
        return true;
    };
    if (!scan.Integer(out.id)) return 0;
    if (!quoted(out.title)) return 1;
    if (!quoted(out.letters)) return 2;
    if (!scan.Integer(out.value)) return 3;
    if (!quoted(out.description)) return 4;
    if (!quoted(out.description2)) return 5;
    return 6;
}

// The bits are joined with OR, so neither the order of the letters nor a repeated letter changes
// the mask.
uint8_t maskOfLetters(const std::string& letters)
{
    uint8_t mask = 0;
    for (char c : letters)
        mask |= ActionMaskBitOfLetter(c);
    return mask;
}

} // namespace

CCardDeck::CCardDeck() = default;

CCardDeck::~CCardDeck()
{
    // The hands of companies still alive hold copies; they go with the table.
    m_drawPile.removeAll();
    m_discardPile.removeAll();
}

ArrayList* CCardDeck::actionList(int kind) const
{
    // The lists are mutable members, so a const lookup can hand out one that can be locked.
    // Callers must test for null, which stands for a kind out of range.
    return kind >= 0 && kind < kInfluenceTargetKinds ? &m_actions[kind] : nullptr;
}

int CCardDeck::ReadFromIni(const char* path)
{
    CVaspIniFile ini;
    const int opened = ini.Open(path);
    if (opened != INI_OK)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CCardDeck::ReadFromIni(%s) err = %d", path ? path : "", opened);
        return VASP_CARDFILE_FAILED_OPEN;
    }

    // Reset first, so that a file without the key gets the default and not the value of the file
    // read before it.
    m_iCashInValue = kDefaultCashInValue;
    std::string text;
    if (ini.GetStringByKey(ini.FindSection("InfluenceParameters"), "CashInValue", text) == INI_OK)
    {
        ScenarioLineScanner scan(text);
        int32_t value = 0;
        if (scan.Integer(value)) m_iCashInValue = value;
    }

    const int cardSection = ini.FindSection("InfluenceCardData");
    int count = ini.GetKeyCount(cardSection);
    // Leaving here keeps the old cards, piles and hands, because nothing has been emptied yet. The
    // cash-in value has already been replaced.
    if (count <= 0) return VASP_CARDFILE_NO_CARDS;

    // The old kinds go: nothing may point at them any more.
    Empty();
    m_cards.deleteAll();
    if (count > kMaxCardKinds)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "CCardDeck::ReadFromIni(%s) has %d cards, reading the first %d", path,
                           count, kMaxCardKinds);
        // The highest id is then 65534, whose card word is 65535, the largest that GetCardFromWord
        // accepts.
        count = kMaxCardKinds;
    }
    for (int i = 0; i < count; ++i)
    {
        std::string key, line;
        int code = ini.GetKeyName(cardSection, i, key);
        if (code == INI_OK) code = ini.GetString(cardSection, i, line);
        if (code != INI_OK) return code;
        // A line that fails before its copy count still makes a card, so the ids stay in step with
        // the keys. If it breaks off before the type letter, copies stays 0 and Rebuild puts none
        // of that kind on the draw pile.
        int32_t value = 1, copies = 0;
        char letter = 0;
        std::string cardText;
        const int fields = scanCardLine(line, value, letter, copies, cardText);
        if (fields < 4 && theLogger)
            theLogger->log(LOG_WARNING, "Error scanning inf. card string: %s", line.c_str());
        // The id given here is the index at which the card lands in m_cards. GetCard and kindOf
        // depend on the two being equal, so cards must be added in this order with no gaps.
        auto* card = new (std::nothrow)
            InfluenceCard((uint16_t)i, key, cardText, (uint8_t)value,
                          fields >= 2 ? CardTypeFromLetter(letter) : CARD_TYPE_ALL, (uint8_t)copies);
        if (!card) return INI_OUT_OF_MEMORY;
        m_cards.add(card);
    }

    for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
    {
        ArrayList& list = m_actions[kind];
        list.deleteAll();
        const int section = ini.FindSection(InfluenceTargetSection(kind));
        const int actions = ini.GetKeyCount(section);
        for (int i = 0; i < actions; ++i)
        {
            std::string key, line;
            int code = ini.GetKeyName(section, i, key);
            if (code == INI_OK) code = ini.GetString(section, i, line);
            if (code != INI_OK) return code;
            ActionFields fields;
            const int read = scanActionLine(line, fields);
            // Five fields mean that only the second description is missing, which is allowed: the
            // first serves for both. Fewer than five is logged, yet the action is still added with
            // whatever was read.
            if (read == 5) fields.description2 = fields.description;
            if (read < 5 && theLogger)
                theLogger->log(LOG_ERROR, "Error scanning inf. action string: %s", line.c_str());
            auto* action = new (std::nothrow) InfluenceAction;
            if (!action) return INI_OUT_OF_MEMORY;
            action->SetKey(key);
            action->SetId((uint8_t)fields.id);
            action->SetTitle(fields.title);
            action->SetCardTypeMask(maskOfLetters(fields.letters));
            action->SetValue((uint8_t)fields.value);
            action->SetDescriptions(fields.description, fields.description2);
            list.add(action);
        }
    }
    // Only the tables are filled at this point. The piles and hands are empty, so Rebuild has to
    // run before cards can be dealt or Verify can succeed for kinds that have copies.
    return 0;
}

bool CCardDeck::ReadActionsFromPacket(Packet& packet, uint32_t version)
{
    // The card count, the cash-in value from 0.0.5.25, the cards, then per target kind a count
    // and the actions.
    const int count = (uint16_t)packet.getWord();
    // Tested before the count is used, since a failed read gives no usable number.
    if (packet.hasError()) return false;
    // An older stream has no such value, so the deck keeps the one it has.
    if (version >= CVersionedArchive::MakeVersion(0, 0, 5, 25)) m_iCashInValue = packet.getLong();
    // A card takes at least nine bytes: more than the stream holds cannot be right.
    if ((int64_t)count * 9 > packet.getUsedSize() - packet.getGetIndex())
    {
        if (theLogger) theLogger->log(LOG_ERROR, "CCardDeck::ReadActionsFromPacket bad card count %d", count);
        // The refusal comes before Empty, so the current cards, piles and hands survive a bad
        // count. A count of 100, for instance, needs at least 900 bytes still unread.
        return false;
    }
    Empty();
    m_cards.deleteAll();
    for (int i = 0; i < count && !packet.hasError(); ++i)
    {
        auto* card = new InfluenceCard;
        card->read(packet, version);
        // A card's id is its place in the table, whatever the stream says.
        card->SetId((uint16_t)i);
        m_cards.add(card);
    }
    for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
    {
        ArrayList& list = m_actions[kind];
        list.deleteAll();
        const int actions = packet.getChar();
        if (packet.hasError()) return false;
        // The count is a single byte that may come back negative, which can only mean a damaged
        // stream.
        if (actions < 0)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "CCardDeck::ReadActionsFromPacket bad action count %d", actions);
            return false;
        }
        for (int i = 0; i < actions && !packet.hasError(); ++i)
        {
            auto* action = new InfluenceAction;
            action->read(packet, version);
            list.add(action);
        }
    }
    return !packet.hasError();
}

// Hands hold plain pointers into the card table, so they have to be cleared before the table's
// cards are deleted. Slots without a company are passed over.
void CCardDeck::emptyHands()
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    for (int i = 0; i < players.GetSlotCount(); ++i)
        if (CPlayer* player = players.GetPlayer(i)) player->GetCardHand().removeAll();
}

// Must run before m_cards is cleared, because the piles and hands would otherwise keep pointers to
// deleted cards.
void CCardDeck::Empty()
{
    m_drawPile.removeAll();
    m_discardPile.removeAll();
    emptyHands();
}

void CCardDeck::Rebuild()
{
    // A hand kept from before would hold copies a second time.
    Empty();
    platform::CriticalSectionLock hold(m_cards.getLock());
    for (int i = 0; i < m_cards.getUsedSize(); ++i)
    {
        auto* card = static_cast<InfluenceCard*>(m_cards.getUnlocked(i));
        // The copies of a kind are not separate objects: the same pointer is added once for each.
        // Kinds with 3, 0 and 2 copies give a pile of five entries, three of the first and two of
        // the third. The pile needs no shuffling, as Deal picks a random place, but its order must
        // be the same on every machine for the same pick to give the same card.
        for (int copy = 0; copy < card->GetCopies(); ++copy)
            m_drawPile.add(card);
    }
}

// Once taken, the card is in none of the places that Verify counts. The caller must put it in a
// hand or on the discard pile before the next Verify, Deal or Refill, or the check reports a
// missing copy.
InfluenceCard* CCardDeck::takeFromDraw(int index)
{
    return static_cast<InfluenceCard*>(m_drawPile.takeAt(index));
}

InfluenceCard* CCardDeck::Deal(const char* label)
{
    // Checked before the draw, while every copy should still be in its place.
    Verify(label);
    // With 747 cards left the deal goes ahead at once; with 746 the discard pile is merged in
    // first.
    if (m_drawPile.getUsedSize() <= kDeckRefillThreshold) Refill();
    const int count = m_drawPile.getUsedSize();
    if (count <= 0) return nullptr;
    // This takes a number from the shared engine stream, so each machine must make the same deals
    // in the same order. An empty pile returns above without using one up.
    const int index = GetGame().GetEngineRandom().Random(0, count - 1, "Dealing a card");
    InfluenceCard* card = takeFromDraw(index);
    if (card && theLogger)
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "CCardDeck::Deal returning (i=%d): %s(%d) %s",
                               index, card->GetName().c_str(), card->GetId(), card->GetTypeName());
    return card;
}

InfluenceCard* CCardDeck::GetSpecificCardTypeAndValue(int type, int value)
{
    Verify("CCardDeck::GetSpecificCardTypeAndValue");
    if (m_drawPile.getUsedSize() <= kDeckRefillThreshold) Refill();

    // Draw-pile places of the cards that match; one of them is drawn.
    std::vector<int> matches;
    auto search = [&](int wanted)
    {
        // The places found are good only until the draw pile changes. A refill therefore has to be
        // followed by a new search, and draw must come directly after a successful one.
        matches.clear();
        platform::CriticalSectionLock hold(m_drawPile.getLock());
        for (int i = 0; i < m_drawPile.getUsedSize(); ++i)
        {
            const auto* card = static_cast<const InfluenceCard*>(m_drawPile.getUnlocked(i));
            if (card && (wanted == -1 || card->GetFaceValue() == wanted) &&
                (type == -1 || card->GetType() == type))
                matches.push_back(i);
        }
        return !matches.empty();
    };
    // Needs at least one match, which the callers make sure of by drawing only when search has
    // returned true. Every matching copy has the same chance, so a kind with more copies in the
    // pile comes up more often.
    auto draw = [&]()
    {
        const int pick = GetGame().GetEngineRandom().Random(0, (int)matches.size() - 1,
                                                            "Getting specific type and value card");
        return takeFromDraw(matches[(size_t)pick]);
    };

    // Any value, or a value no card can have besides 0 to 5: the one search, a refill, the search
    // again.
    if (value == -1 || value < 0 || value > 5)
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            if (search(value)) return draw();
            // Only the first failure refills. The second pass then sees the former discards as
            // well, and if that fails too there is no such card outside the hands.
            if (pass == 0) Refill();
        }
        return nullptr;
    }
    // Values 0 to 5 in turn from the one asked for; once round, a refill; twice round, none.
    bool refilled = false;
    int wanted = value;
    for (;;)
    {
        if (search(wanted)) return draw();
        // Asked for 4, the search tries 4, 5, 0, 1, 2 and 3. Back at 4 it refills and goes round
        // once more, and when it reaches 4 again it gives up. The type never changes, so the
        // caller may get another value but not another type.
        wanted = (wanted + 1) % 6;
        if (wanted != value) continue;
        if (refilled) return nullptr;
        Refill();
        refilled = true;
    }
}

// The card is not taken out of the place it was in. The caller must have removed it from the hand
// or draw pile already, otherwise the same copy is counted twice.
void CCardDeck::AddToDiscard(InfluenceCard* card)
{
    if (!card) return;
    if (theLogger)
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "CCardDeck::AddToDiscard called: %s(%d) %s",
                               card->GetName().c_str(), card->GetId(), card->GetTypeName());
    m_discardPile.add(card);
}

void CCardDeck::Refill()
{
    if (tracing())
    {
        Logger* logger = theLogger;
        platform::CriticalSectionLock hold(m_discardPile.getLock());
        logger->logCategory(LOGCAT_InfluenceCards, LOG_INFO,
                            "CCardDeck::Refill called.  Discard list contains:");
        for (int i = 0; i < m_discardPile.getUsedSize(); ++i)
        {
            const auto* card = static_cast<const InfluenceCard*>(m_discardPile.getUnlocked(i));
            logger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "  %s(%d) %s", card->GetName().c_str(),
                                card->GetId(), card->GetTypeName());
        }
    }
    {
        // The lock covers both steps, so that a card discarded by another thread between the copy
        // and the clearing is not lost.
        platform::CriticalSectionLock hold(m_discardPile.getLock());
        m_drawPile.addAll(m_discardPile);
        m_discardPile.removeAll();
    }
    // No card may be on its way between places when Refill is called, since this check would count
    // it as missing.
    Verify("Refill");
}

int CCardDeck::kindOf(const LibObject* object) const
{
    if (!object) return -1;
    // Every pointer in a pile or hand is one of the table's, which is emptied everywhere before it
    // changes; the id is its place.
    const auto* card = static_cast<const InfluenceCard*>(object);
    const int id = card->GetId();
    // An id in range is not enough: the pointer must also be the very object at that place in the
    // table. A separate card object that happens to carry id 3 therefore counts as a stray.
    return id < m_cards.getUsedSize() && m_cards.getUnlocked(id) == object ? id : -1;
}

// Goes through both piles and all hands and counts the pointers by kind. A kind with 5 copies
// passes with 2 in the draw pile, 1 discarded and 2 in hands. One too many fails just as one too
// few does, and so does any pointer that is not from the table.
bool CCardDeck::Verify(const char* label)
{
    const int kinds = m_cards.getUsedSize();
    std::vector<int> found((size_t)kinds, 0);
    bool stray = false;
    auto countList = [&](ArrayList& list)
    {
        platform::CriticalSectionLock hold(list.getLock());
        for (int i = 0; i < list.getUsedSize(); ++i)
        {
            const int kind = kindOf(list.getUnlocked(i));
            if (kind < 0)
                stray = true;
            else
                ++found[(size_t)kind];
        }
    };
    countList(m_drawPile);
    countList(m_discardPile);
    CPlayerArray& players = GetGame().GetPlayerArray();
    for (int i = 0; i < players.GetSlotCount(); ++i)
        if (CPlayer* player = players.GetPlayer(i)) countList(player->GetCardHand());

    bool ok = !stray;
    // Stops at the first kind that does not match, as a single one is enough to fail the deck.
    for (int k = 0; k < kinds && ok; ++k)
        ok = found[(size_t)k] == static_cast<const InfluenceCard*>(m_cards.getUnlocked(k))->GetCopies();
    if (!ok && theLogger)
        theLogger->log(LOG_ERROR, "Failed to verify influence deck in : %s", label ? label : "");
    return ok;
}

InfluenceCard* CCardDeck::GetCard(int id) const
{
    if (id < 0 || id >= m_cards.getUsedSize()) return nullptr;
    return static_cast<InfluenceCard*>(m_cards.get(id));
}

uint32_t CCardDeck::GetCardWord(const InfluenceCard* card)
{
    return card ? (uint32_t)card->GetId() + 1 : kNoCardWord;
}

InfluenceCard* CCardDeck::GetCardFromWord(uint32_t word) const
{
    // Word 1 is card 0. Both limits are tested before the cast, so a large unsigned word cannot
    // turn into a negative index, and GetCard then refuses ids past the end of the table.
    return word == kNoCardWord || word > (uint32_t)kMaxCardKinds ? nullptr : GetCard((int)word - 1);
}

int CCardDeck::GetActionCount(int kind) const
{
    const ArrayList* list = actionList(kind);
    // An unknown kind counts as having no actions, so a loop over it simply does nothing.
    return list ? list->getUsedSize() : 0;
}

InfluenceAction* CCardDeck::GetAction(int kind, int index) const
{
    ArrayList* list = actionList(kind);
    if (!list || index < 0 || index >= list->getUsedSize()) return nullptr;
    return static_cast<InfluenceAction*>(list->get(index));
}

InfluenceAction* CCardDeck::FindActionById(int kind, int id) const
{
    ArrayList* list = actionList(kind);
    if (!list) return nullptr;
    platform::CriticalSectionLock hold(list->getLock());
    for (int i = 0; i < list->getUsedSize(); ++i)
    {
        auto* action = static_cast<InfluenceAction*>(list->getUnlocked(i));
        // If two actions of a kind share an id, the one that comes first in the list is returned.
        if (action && action->GetId() == id) return action;
    }
    return nullptr;
}

InfluenceAction* CCardDeck::FindActionByName(int kind, const char* name) const
{
    ArrayList* list = actionList(kind);
    if (!list || !name) return nullptr;
    platform::CriticalSectionLock hold(list->getLock());
    for (int i = 0; i < list->getUsedSize(); ++i)
    {
        auto* action = static_cast<InfluenceAction*>(list->getUnlocked(i));
        // The comparison is with the key from the card file, not with the title.
        if (action && strcasecmp(action->GetKey().c_str(), name) == 0) return action;
    }
    return nullptr;
}
