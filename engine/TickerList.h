// The ticker: the game's running news line. Engine code makes a CTickerMessage with one of the
// factories and hands it to GetTickerList(), which keeps every message of the game in order and
// tells the user interface about each new one (UPDATE_TICKER_NEW with its index) unless the
// player has filtered its category out. The ticker panel reads the messages back by index.
#pragma once

#include "lib/ArrayList.h"
#include "lib/Machine.h"

#include <atomic>
#include <cstdint>
#include <string>

class CUpdateBroadcaster;
class Packet;

// Filter categories; the names are also the keys of the user's ticker filters.
namespace TickerCategory
{
enum : int32_t
{
    Unfilterable = -1,
    Flavor = 0,
    Shortline = 1,
    Competitor = 2,
    EconomyMajor = 3,
    EconomyMinor = 4,
    Warning = 5,
    MapAction = 6,
    OwnTrack = 7,
    AIChat = 8,
};
constexpr int32_t kCount = 9; // the filterable ones, 0 to 8
} // namespace TickerCategory

// Message kinds.
enum TickerKind : int32_t
{
    TICKER_KIND_OWN_TRACK = 1,
    TICKER_KIND_GENERAL = 2,
    TICKER_KIND_PLAYER = 3,
    TICKER_KIND_CHAT = 4,
    TICKER_KIND_FLAVOR = 5,
};

constexpr int kTickerMaxRecipients = 8;
constexpr int32_t kTickerNoSound = -1;
constexpr int32_t kTickerNoChatPlayer = 65535;
constexpr uint32_t kTickerTicksPerMonth = 120;

// The name of a category for the filter keys, or its string-table text when localized; any
// other value gives its decimal number.
std::string GetTickerCategoryName(int32_t category, bool localized);

// The user's filter flag of the category; never set for -1 or a value outside the table.
bool IsTickerCategoryFiltered(int32_t category);

class CTickerMessage : public LibObject
{
public:
    CTickerMessage() = default;
    ~CTickerMessage() override = default;

    // Each factory stamps the current game time; lapse time, filter category and list index stay
    // unset until SetLifetimeMonths and CTickerList::AddMessage. A null text is empty.
    static CTickerMessage* CreateOwnTrackMessage(const char* text, int32_t a = 0, int32_t b = -1);
    static CTickerMessage* CreateMessage(int32_t style, const char* text, int32_t a = 0, int32_t b = -1);
    static CTickerMessage* CreatePlayerMessage(int32_t style, int32_t player, const char* text, int32_t a = 0,
                                               int32_t b = -1);
    // At most eight recipients are kept; more are logged and cut.
    static CTickerMessage* CreateChatMessage(int32_t sender, const int32_t* recipients, int32_t count,
                                             const char* text);
    static CTickerMessage* CreateFlavorMessage(const char* text, int32_t a = 0, int32_t b = -1);

    // The message lapses n months after its creation.
    void SetLifetimeMonths(int32_t months);

    // The panel's line: "Month, Year: text", or for chat "Sender: text (To: A, B)". Empty when the
    // chat sender does not exist.
    void FormatText(std::string& out) const;
    // The sender of a chat message, 65535 for other kinds.
    int32_t GetChatPlayer() const;
    // The sound to play with the message, or -1.
    int32_t GetSoundId() const;

    // By list index, smaller first.
    int compare(const LibObject* other, int mode) const override;
    void write(Packet& packet) override;
    // A short packet leaves the packet failed and the missing fields zero; a recipient count
    // beyond eight is logged and cut to the first eight.
    void read(Packet& packet, uint32_t version) override;

    const std::string& GetText() const { return m_sText; }
    uint32_t GetTime() const { return m_iTime; }
    // Callers date a few messages ahead of their creation.
    void SetTime(uint32_t time) { m_iTime = time; }
    uint32_t GetLapseTime() const { return m_iLapseTime; }
    int32_t GetKind() const { return m_iKind; }
    int32_t GetStyleIndex() const { return m_iStyleIndex; }
    int32_t GetParamA() const { return m_iParamA; }
    int32_t GetParamB() const { return m_iParamB; }
    bool GetFlag() const { return m_bFlag; }
    void SetFlag(bool flag) { m_bFlag = flag; }
    int32_t GetDisplayLevel() const { return m_iDisplayLevel; }
    void SetDisplayLevel(int32_t level) { m_iDisplayLevel = level; }
    int32_t GetFilterCategory() const { return m_iFilterCategory; }
    int32_t GetListIndex() const { return m_iListIndex; }
    int32_t GetPlayer() const { return m_iPlayer; }
    int32_t GetRecipientCount() const { return m_iRecipientCount; }
    // Recipient i, or -1 outside the count.
    int32_t GetRecipient(int i) const;

private:
    friend class CTickerList;

    static CTickerMessage* Create(int32_t kind, int32_t style, const char* text, int32_t a, int32_t b);

    std::string m_sText;
    uint32_t m_iTime = 0;
    uint32_t m_iLapseTime = 0;
    int32_t m_iKind = 0;
    int32_t m_iStyleIndex = 0;
    int32_t m_iParamA = 0;
    int32_t m_iParamB = -1;
    bool m_bFlag = false;
    int32_t m_iDisplayLevel = 0;
    int32_t m_iFilterCategory = 0;
    int32_t m_iSpare = 0;
    int32_t m_iListIndex = 0;
    int32_t m_iPlayer = 0;
    int32_t m_iRecipientCount = 0;
    int32_t m_aiRecipients[kTickerMaxRecipients] = {};
};

class CTickerList : public ArrayList
{
public:
    CTickerList();
    ~CTickerList() override = default;

    // Takes ownership. While the game runs (or in its aftermath) the message is appended and,
    // unless its category is filtered, UPDATE_TICKER_NEW goes out for the local player with its
    // index; at any other time it is deleted.
    void AddMessage(CTickerMessage* message, int32_t category);
    // Message i, or null.
    CTickerMessage* GetMessage(int i);
    // The number of messages, under the lock.
    int GetCount();
    // Deletes every message.
    void Clear();

    // Where the updates go; null (the default) is the application's update broadcaster.
    void SetUpdateBroadcaster(CUpdateBroadcaster* broadcaster) { m_pBroadcaster.store(broadcaster); }

private:
    CUpdateBroadcaster& GetUpdateBroadcaster();

    std::atomic<CUpdateBroadcaster*> m_pBroadcaster{nullptr};
};

// The calling thread's machine's ticker list, and the instances of every machine.
CTickerList& GetTickerList();
MachineInstances<CTickerList>& GetTickerListInstances();
