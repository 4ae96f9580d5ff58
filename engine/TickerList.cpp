// The ticker messages, their packet form and display text, and the game's one ticker list with
// its category filters and the update that announces each new message.
#include "engine/TickerList.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/Options.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/MoneyText.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"

#include <algorithm>
#include <new>

namespace
{
// The list handed to the instances below by address, so it has to be defined ahead of them. Code
// outside this file reaches it through GetTickerList, which picks the list belonging to the
// calling thread's machine.
CTickerList s_firstTickerList;
MachineInstances<CTickerList> s_tickerListInstances{&s_firstTickerList};
} // namespace

CTickerList& GetTickerList()
{
    return s_tickerListInstances.Get();
}

MachineInstances<CTickerList>& GetTickerListInstances()
{
    return s_tickerListInstances;
}

namespace
{

// Ties a category value to its two names: a fixed one used as the key of the user's filter, and a
// string-table id for the text shown to the player. Changing a fixed name changes the key.
struct CategoryEntry
{
    int32_t category;
    const char* name;
    int textId;
};

// Searched by value, so the order of the rows is free. A category without a row here falls back to
// its decimal number in GetTickerCategoryName.
const CategoryEntry kCategories[] = {
    {TickerCategory::Unfilterable, "Unfilterable", SID_TFUnfilterable},
    {TickerCategory::Flavor, "Flavor", SID_TFFlavor},
    {TickerCategory::Shortline, "Shortline", SID_TFShortline},
    {TickerCategory::Competitor, "Competitor", SID_TFCompetitor},
    {TickerCategory::EconomyMajor, "EconomyMajor", SID_TFEconomyMajor},
    {TickerCategory::EconomyMinor, "EconomyMinor", SID_TFEconomyMinor},
    {TickerCategory::Warning, "Warning", SID_TFWarning},
    {TickerCategory::MapAction, "MapAction", SID_TFMapAction},
    {TickerCategory::OwnTrack, "OwnTrack", SID_TFOwnTrack},
    {TickerCategory::AIChat, "AIChat", SID_TFAIChat},
};

// IsTickerCategoryFiltered checks its index against kCount and then reads the user's filter array,
// so the two sizes must agree or a valid category could read past the array.
static_assert(TickerCategory::kCount == kTickerFilterCount, "one user filter per ticker category");

// Must stay twelve times kTickerTicksPerMonth (12 * 120 = 1440), so that the month index worked
// out in FormatText stays within 0 to 11.
constexpr uint32_t kTicksPerYear = 1440;
constexpr int kBaseYear = 1800;

// The chat lines name players from the player array; messages are formatted on any thread, so
// the name is copied under the array's lock.
bool GetPlayerName(int32_t player, std::string& name)
{
    // Emptied first, so a failed lookup cannot leave a previous player's name in the caller's
    // string.
    name.clear();
    CPlayerArray& players = GetGame().GetPlayerArray();
    platform::CriticalSectionLock hold(players.GetLock());
    const CPlayer* p = players.GetPlayerLocked(player);
    if (!p) return false;
    name = p->GetName();
    return true;
}

} // namespace

std::string GetTickerCategoryName(int32_t category, bool localized)
{
    for (const CategoryEntry& entry : kCategories)
    {
        if (entry.category != category) continue;
        if (!localized) return entry.name;
        // A missing table text gives an empty string here, not the fixed name.
        const char* text = theStringTable.GetString(entry.textId);
        return text ? text : "";
    }
    return std::to_string(category);
}

bool IsTickerCategoryFiltered(int32_t category)
{
    // Turns away Unfilterable (-1) and stray values before they can index the filter array; they
    // count as not filtered, so their messages are announced.
    if (category < 0 || category >= TickerCategory::kCount) return false;
    // The interface edits the filters on its own thread while the engine adds messages.
    platform::CriticalSectionLock hold(GetOptionSetsLock());
    return GetUserOptions().m_abTickerFilters[category];
}

// ---------------------------------------------------------------------------------------------
// CTickerMessage

CTickerMessage* CTickerMessage::Create(int32_t kind, int32_t style, const char* text, int32_t a, int32_t b)
{
    // The shared step of all the factories. An allocation failure is logged and returned as null,
    // which the factories pass on and AddMessage accepts, so a caller can chain the two without a
    // check.
    auto* message = new (std::nothrow) CTickerMessage;
    if (!message)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CTickerMessage: out of memory for a message of kind %d", kind);
        return nullptr;
    }
    message->m_sText = text ? text : "";
    message->m_iTime = GetTimeSource().GetGameTime();
    message->m_iKind = kind;
    message->m_iStyleIndex = style;
    message->m_iParamA = a;
    message->m_iParamB = b;
    return message;
}

CTickerMessage* CTickerMessage::CreateOwnTrackMessage(const char* text, int32_t a, int32_t b)
{
    CTickerMessage* message = Create(TICKER_KIND_OWN_TRACK, 7, text, a, b);
    if (!message) return nullptr;
    message->m_bFlag = true;
    message->m_iDisplayLevel = 1;
    return message;
}

CTickerMessage* CTickerMessage::CreateMessage(int32_t style, const char* text, int32_t a, int32_t b)
{
    // The caller's style is an offset into a common index range: general messages start at 1,
    // player messages at 4, and own track uses 7. General style 2 becomes 3, while player style 2
    // becomes 6. A general style of 3 would land on the player messages' first index.
    return Create(TICKER_KIND_GENERAL, style + 1, text, a, b);
}

CTickerMessage* CTickerMessage::CreatePlayerMessage(int32_t style, int32_t player, const char* text,
                                                    int32_t a, int32_t b)
{
    CTickerMessage* message = Create(TICKER_KIND_PLAYER, style + 4, text, a, b);
    if (!message) return nullptr;
    message->m_bFlag = true;
    message->m_iPlayer = player;
    return message;
}

CTickerMessage* CTickerMessage::CreateChatMessage(int32_t sender, const int32_t* recipients, int32_t count,
                                                  const char* text)
{
    CTickerMessage* message = Create(TICKER_KIND_CHAT, 0, text, 0, -1);
    if (!message) return nullptr;
    message->m_bFlag = true;
    message->m_iDisplayLevel = 4;
    message->m_iPlayer = sender;
    // A null list or a negative count means no recipients. Zeroing the count also makes the copy
    // below an empty range, so the null pointer is never read.
    if (!recipients || count < 0) count = 0;
    if (count > kTickerMaxRecipients)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "CTickerMessage::CreateChatMessage: %d recipients, keeping the first %d", count,
                           kTickerMaxRecipients);
        count = kTickerMaxRecipients;
    }
    message->m_iRecipientCount = count;
    std::copy(recipients, recipients + count, message->m_aiRecipients);
    return message;
}

CTickerMessage* CTickerMessage::CreateFlavorMessage(const char* text, int32_t a, int32_t b)
{
    return Create(TICKER_KIND_FLAVOR, 1, text, a, b);
}

// Counts from the message's time as it stands at this call, so a caller that also uses SetTime
// must do that first. With a time of 1440 and 3 months, the lapse time is 1440 + 3 * 120 = 1800.
void CTickerMessage::SetLifetimeMonths(int32_t months)
{
    // Unsigned arithmetic: a stray lifetime wraps instead of overflowing.
    m_iLapseTime = m_iTime + (uint32_t)months * kTickerTicksPerMonth;
}

void CTickerMessage::FormatText(std::string& out) const
{
    out.clear();
    if (m_iKind != TICKER_KIND_CHAT)
    {
        // A time of 3000 is 120 ticks into its year, giving month index 1, and 3000 / 1440 = 2
        // gives the year 1802.
        std::string month = GetMonthName((int)((m_iTime % kTicksPerYear) / kTickerTicksPerMonth));
        // Trailing blanks of the month's name are cut so the comma follows it directly.
        while (!month.empty() && month.back() == ' ')
            month.pop_back();
        out = month + ", " + std::to_string(kBaseYear + (int64_t)(m_iTime / kTicksPerYear)) + ": " + m_sText;
        return;
    }

    std::string name;
    // Without a sender the whole line stays empty, text included, because the output was cleared
    // at the start.
    if (!GetPlayerName(m_iPlayer, name)) return;
    out = name + ": " + m_sText;
    if (m_iRecipientCount <= 0) return;

    std::string names;
    for (int i = 0; i < m_iRecipientCount && i < kTickerMaxRecipients; ++i)
    {
        // A recipient who has left the game since has no name to show.
        std::string recipient;
        if (!GetPlayerName(m_aiRecipients[i], recipient)) continue;
        // The separator depends on what has been collected so far, not on the loop index, so a
        // skipped recipient leaves no stray comma.
        if (!names.empty()) names += ", ";
        names += recipient;
    }
    const char* to = theStringTable.GetString(SID_To);
    out += std::string(" (") + (to ? to : "") + ": " + names + ")";
}

int32_t CTickerMessage::GetChatPlayer() const
{
    // Player messages fill m_iPlayer too, so the kind has to be tested before that field can be
    // taken as a chat sender.
    return m_iKind == TICKER_KIND_CHAT ? m_iPlayer : kTickerNoChatPlayer;
}

int32_t CTickerMessage::GetSoundId() const
{
    switch (m_iKind)
    {
    case TICKER_KIND_OWN_TRACK:
        return 17005;
    case TICKER_KIND_PLAYER:
        return 17007;
    case TICKER_KIND_CHAT:
        return 17008;
    case TICKER_KIND_FLAVOR:
        return 17009;
    default:
        // General messages end up here and are silent.
        return kTickerNoSound;
    }
}

int32_t CTickerMessage::GetRecipient(int i) const
{
    // The count is checked as well as the array's size, since slots beyond the count hold no
    // recipient.
    if (i < 0 || i >= m_iRecipientCount || i >= kTickerMaxRecipients) return -1;
    return m_aiRecipients[i];
}

int CTickerMessage::compare(const LibObject* other, int) const
{
    // The cast is unchecked, so only ticker messages may be compared. Comparing, rather than
    // subtracting, avoids overflow with indices far apart.
    const auto* that = static_cast<const CTickerMessage*>(other);
    if (m_iListIndex < that->m_iListIndex) return -1;
    return m_iListIndex > that->m_iListIndex ? 1 : 0;
}

// The field order and widths are the packet's format and must match read() step for step. The
// display level travels as a single byte, so only 0 to 255 survives the trip.
void CTickerMessage::write(Packet& packet)
{
    packet.putString(m_sText);
    packet.putLong((int32_t)m_iTime);
    packet.putLong((int32_t)m_iLapseTime);
    packet.putLong(m_iKind);
    packet.putLong(m_iStyleIndex);
    packet.putLong(m_iParamA);
    packet.putLong(m_iParamB);
    packet.putBool(m_bFlag);
    packet.putByte((uint8_t)m_iDisplayLevel);
    packet.putLong(m_iFilterCategory);
    packet.putLong(m_iSpare);
    packet.putLong(m_iListIndex);
    packet.putLong(m_iPlayer);
    packet.putLong(m_iRecipientCount);
    for (int i = 0; i < m_iRecipientCount && i < kTickerMaxRecipients; ++i)
        packet.putLong(m_aiRecipients[i]);
}

void CTickerMessage::read(Packet& packet, uint32_t)
{
    packet.getCString(m_sText);
    m_iTime = (uint32_t)packet.getLong();
    m_iLapseTime = (uint32_t)packet.getLong();
    m_iKind = packet.getLong();
    m_iStyleIndex = packet.getLong();
    m_iParamA = packet.getLong();
    m_iParamB = packet.getLong();
    m_bFlag = packet.getBool();
    m_iDisplayLevel = (uint8_t)packet.getByte();
    m_iFilterCategory = packet.getLong();
    m_iSpare = packet.getLong();
    m_iListIndex = packet.getLong();
    m_iPlayer = packet.getLong();
    int32_t count = packet.getLong();
    if (count < 0 || count > kTickerMaxRecipients)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CTickerMessage::read: recipient count %d, keeping at most %d", count,
                           kTickerMaxRecipients);
    }
    // A claimed count of 10 keeps 8 recipients and leaves 2 for the loop below to skip; a negative
    // count becomes 0 and skips none.
    m_iRecipientCount = std::clamp(count, 0, kTickerMaxRecipients);
    std::fill(std::begin(m_aiRecipients), std::end(m_aiRecipients), 0);
    for (int i = 0; i < m_iRecipientCount; ++i)
        m_aiRecipients[i] = packet.getLong();
    // The recipients beyond eight are read past, so whatever follows in the packet stays in step;
    // the loop ends at the packet's end however large the count claims to be.
    for (int32_t i = m_iRecipientCount; i < count && !packet.hasError(); ++i)
        packet.getLong();
    if (packet.hasError())
    {
        // A packet that ended early may have filled only part of the recipients, so none are kept
        // and GetRecipient answers -1 for every index.
        m_iRecipientCount = 0;
        if (theLogger) theLogger->log(LOG_ERROR, "CTickerMessage::read: packet too short");
    }
}

// ---------------------------------------------------------------------------------------------
// CTickerList

CTickerList::CTickerList() : ArrayList(true, true, 1024, 1024) {}

CUpdateBroadcaster& CTickerList::GetUpdateBroadcaster()
{
    // Loaded once into a local, so the null test and the use see the same pointer even if another
    // thread sets a new one in between.
    CUpdateBroadcaster* broadcaster = m_pBroadcaster.load();
    return broadcaster ? *broadcaster : GetApp().GetUpdateBroadcaster();
}

void CTickerList::AddMessage(CTickerMessage* message, int32_t category)
{
    if (!message) return;
    int32_t state = GetGame().m_iEngineState.load();
    if (state != ENGINE_RUNNING && state != ENGINE_AFTERMATH)
    {
        // The list owns the message from the call on, even when it refuses it, so the caller must
        // not touch the pointer afterwards.
        delete message;
        return;
    }

    int32_t index;
    {
        // Taking the index and appending happen under one lock, so two threads adding at once
        // cannot get the same index and the stored index matches the message's position.
        platform::CriticalSectionLock hold(getLock());
        index = getUsedSize();
        message->m_iListIndex = index;
        // Set before the message becomes visible: the panel may read the list on its own thread
        // (a refill) before the update below reaches it.
        message->m_iFilterCategory = category;
        add(message);
    }

    // A filtered message is already in the list and keeps its index; only the announcement is
    // dropped.
    if (category != TickerCategory::Unfilterable && IsTickerCategoryFiltered(category)) return;
    // Sent after the lock is released, and built from the local index rather than the message,
    // which another thread may have deleted through Clear by now.
    GetUpdateBroadcaster().PostValueUpdate(UPDATE_TICKER_NEW, (uint32_t)index, kPlayerLocal, 0);
}

CTickerMessage* CTickerList::GetMessage(int i)
{
    // The list keeps ownership; the pointer is good only until Clear.
    return static_cast<CTickerMessage*>(get(i));
}

int CTickerList::GetCount()
{
    platform::CriticalSectionLock hold(getLock());
    return getUsedSize();
}

void CTickerList::Clear()
{
    // Indices come from the list's used size, so numbering starts again at 0 and indices announced
    // earlier no longer name their old messages.
    deleteAll();
}
