// The chat lines of the computer opponents: one list of lines per chat event, read from one
// section of the AI chat file (a personality's own voice, or the default lines every AI falls
// back on). Each line is said at most once: a pick marks it used for good.
#pragma once

#include "lib/StringTable.h"

#include <memory>

class CRandomGenerator;

// The chat events; their names are the keys of the chat file.
enum AIChatEvent
{
    AICHAT_AuctionBidStopPlayer = 0,
    AICHAT_AuctionBidCantAfford = 1,
    AICHAT_AuctionBidCantAffordStopPlayer = 2,
    AICHAT_AuctionWantsTrackHighLimit = 3,
    AICHAT_AuctionSeller = 4,
    AICHAT_AuctionDoesntWantTrack = 5,
    AICHAT_AuctionWantsTrackCantBid = 6,
    AICHAT_AuctionWinsCheapTrack = 7,
    AICHAT_AuctionWinsWithOpeningBid = 8,
    AICHAT_AuctionLosesExpensiveTrack = 9,
    AICHAT_AuctionOwnTrackFailsToSell = 10,
    AICHAT_RepeatedInfluenceAttacks = 11,
    AICHAT_BuildIntoTryForRegion = 12,
    AICHAT_PrestigeExceedsPlayer = 13,
    AICHAT_PrestigeDropsBelowPlayer = 14,
    AICHAT_EnterBankruptcy = 15,
    AICHAT_ExitBankruptcy = 16,
    AICHAT_PlayerBidsOnDesiredShortline = 17,
    AICHAT_PlayerSetsToAlly = 18,
    AICHAT_TakeOverHuman = 19,
    AICHAT_EconomyChangesBoom = 20,
    AICHAT_EconomyChangesStrong = 21,
    AICHAT_EconomyChangesRecession = 22,
    AICHAT_EconomyChangesDepression = 23,
    AICHAT_NewSignal = 24,
    AICHAT_NewLoco = 25,
    AICHAT_NewElectric = 26,
    AICHAT_NewTunnel = 27,
    AICHAT_DeathThrow = 28,
    AICHAT_COUNT = 29
};

// The key name of an event; "Unknown" for any index outside the events.
const char* ChatEventName(int index);

class CAIChatStringSet
{
public:
    CAIChatStringSet() = default;
    ~CAIChatStringSet() = default;
    CAIChatStringSet(const CAIChatStringSet&) = delete;
    CAIChatStringSet& operator=(const CAIChatStringSet&) = delete;

    // Makes the event lists and fills them from the section of the chat file. Does nothing
    // without a section or path, or when the lists are already made: a set is read once. A file
    // that cannot be opened, or lacks the section, leaves the lists empty.
    void Read(const char* section, const char* path);

    // An unused line of the event, drawn with the stream and then marked used; null when every
    // line is used or there is none; the empty text for an index outside the events.
    const char* Pick(int event, CRandomGenerator& stream);

    bool IsRead() const { return m_sets != nullptr; }
    // The event's lines; null before the set is read or outside the events.
    const StringSet* GetStringSet(int event) const;

private:
    std::unique_ptr<StringSet[]> m_sets; // AICHAT_COUNT lists once read
};
