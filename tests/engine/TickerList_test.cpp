// The ticker: categories and filters, the factories, the display text of news and chat lines,
// the packet form with its bounds, and what the list adds and announces in each engine state.
#include "engine/TickerList.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The month names, "To" and the category texts, and only these: the table adds variants on every
// load.
void LoadTickerStrings()
{
    TempDir dir;
    // The text for May ends in a blank while its key below does not. The formatting test expects
    // "May, 1875" from it, so this array and the keys must stay separate.
    const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May ", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov",  "Dec"};
    const char* const keys[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string table = "To = To\n";
    for (int m = 0; m < 12; ++m)
        table += std::string("Month4") + keys[m] + " = " + months[m] + "\n";
    const char* const filters[10] = {"Unfilterable", "Flavor",  "Shortline", "Competitor", "EconomyMajor",
                                     "EconomyMinor", "Warning", "MapAction", "OwnTrack",   "AIChat"};
    for (const char* name : filters)
        table += std::string("TF") + name + " = Show " + name + "\n";
    WriteWholeFile(dir.file("strings.tbl"), table);
    ScopedCaptureLogger quiet;
    // The table is one object shared by the whole test program and is loaded again for each test
    // of the fixture. Without the Clear a second load would leave two variants under a key, and a
    // test could no longer know which text it gets.
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// Companies 0 to 2 of the game's player array.
void AddThreePlayers()
{
    // Ids follow the order of adding: Ann is 0, Bob 1 and Cy 2. The chat tests use these numbers
    // as senders and recipients, and count on 5 and 7 being nobody.
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    for (const char* name : {"Ann", "Bob", "Cy"})
        players.AddNewPlayer()->SetName(name);
}

// A clock that stands still until a test moves it. The factories stamp a new message with this
// time, so a test sets now before it creates the message.
struct FixedGameTime : TimeSource
{
    uint32_t GetGameTime() override { return now; }
    uint32_t now = 0;
};

// Puts the string table, clock, players, engine state, filters and ticker list into a known state
// before each test and takes them back afterwards. All of them are shared by the whole program, so
// whatever a test changes beyond this set-up needs its own line in TearDown.
class TickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadTickerStrings();
        SetTimeSource(&clock);
        AddThreePlayers();
        // The list drops messages in the set-up state, so a test that adds some needs a running
        // engine from the start.
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 2;
        GetTickerList().SetUpdateBroadcaster(&updates);
        updates.SetOpponentsStandIn(true); // the copies for the opponents are checked too
        GetTickerList().Clear();
        setAllFilters(false);
    }
    void TearDown() override
    {
        GetTickerList().Clear();
        // The list outlives the fixture, while the broadcaster and the clock are members of it.
        // Both pointers have to be taken back here, or the next message would reach destroyed
        // objects.
        GetTickerList().SetUpdateBroadcaster(nullptr);
        setAllFilters(false);
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iLocalPlayer = 0;
        GetGame().GetPlayerArray().RemoveAll();
        SetTimeSource(nullptr);
        // A test that adds messages without calling popAnnounced, such as the packet round trip,
        // leaves its announcements in both queues. They are deleted here.
        ai.DeleteAll();
        ui.DeleteAll();
    }
    static void setAllFilters(bool on)
    {
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = on;
    }
    // The ticker indices announced to the interface; each must reach the AI queue too.
    std::vector<int32_t> popAnnounced()
    {
        std::vector<int32_t> indices;
        // Both queues are popped in step, so the packets of one announcement are compared by
        // position. The loop empties the interface queue; a second call therefore returns just
        // what was announced since the first.
        while (CPacket* p = ui.Pop())
        {
            CPacket* copy = ai.Pop();
            EXPECT_NE(copy, nullptr);
            EXPECT_EQ(p->GetType(), UPDATE_TICKER_NEW);
            EXPECT_EQ(p->GetSize(), 16);
            EXPECT_EQ(p->GetPlayer(), 2); // the local player
            const uint8_t* b = p->GetPayload();
            // The index is the first four payload bytes, lowest byte first: 1, 2, 0, 0 would give
            // 513. The top byte is made unsigned before the shift, as shifting a signed int by 24
            // could run into the sign bit.
            indices.push_back((int32_t)(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24));
            // A popped packet belongs to the caller. Deleting the copy is harmless when the AI
            // queue had nothing to give, because deleting null does nothing.
            delete p;
            delete copy;
        }
        // A packet still waiting here was sent to the AI queue without its partner in the
        // interface queue.
        EXPECT_EQ(ai.Pop(), nullptr);
        return indices;
    }

    FixedGameTime clock;
    // The queues must stand before the broadcaster: members are constructed in the order of
    // declaration, and the broadcaster's initializer uses both.
    CPacketQueue ai, ui;
    CUpdateBroadcaster updates{ai, ui};
};

// Runs without the fixture, so it loads the strings itself. The loop ends with each filter
// switched off, which leaves the options as the fixture's own tests leave them.
TEST(TickerCategories, NamesTextsAndFilters)
{
    LoadTickerStrings();
    struct Case
    {
        int32_t category;
        const char* name;
        const char* text;
        bool filterable;
    };
    // Categories 0 to 8 have a filter. Category -1 has a name and a text but cannot be filtered,
    // and a number outside -1 to 8 comes back as its own digits, both as name and as text.
    const Case cases[] = {
        {-1, "Unfilterable", "Show Unfilterable", false},
        {0, "Flavor", "Show Flavor", true},
        {1, "Shortline", "Show Shortline", true},
        {2, "Competitor", "Show Competitor", true},
        {3, "EconomyMajor", "Show EconomyMajor", true},
        {4, "EconomyMinor", "Show EconomyMinor", true},
        {5, "Warning", "Show Warning", true},
        {6, "MapAction", "Show MapAction", true},
        {7, "OwnTrack", "Show OwnTrack", true},
        {8, "AIChat", "Show AIChat", true},
        {9, "9", "9", false},
        {-2, "-2", "-2", false},
        {1000000, "1000000", "1000000", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetTickerCategoryName(c.category, false), c.name);
        EXPECT_EQ(GetTickerCategoryName(c.category, true), c.text);
        // With every filter on, the answer shows which categories have a filter at all; 9, -2 and
        // 1000000 must come out unfiltered instead of being used as an index. With every filter
        // off, the second half expects false for each category.
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = true;
        EXPECT_EQ(IsTickerCategoryFiltered(c.category), c.filterable) << c.category;
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = false;
        EXPECT_FALSE(IsTickerCategoryFiltered(c.category)) << c.category;
    }
}

TEST_F(TickerTest, FactoriesSetKindStyleFlagsAndSound)
{
    // The clock has to be set before the table below, because the factories run while the table is
    // being built and take their time from it.
    clock.now = 5000;
    struct Case
    {
        CTickerMessage* message;
        int32_t kind, style, a, b;
        bool flag;
        int32_t level, player, sound, chatPlayer;
    };
    const int32_t to[2] = {1, 2};
    // The two own-track rows show the defaults of the parameters: 0 for a and -1 for b. A message
    // that is not chat reports 65535 as its chat player; the chat row reports its sender, 1.
    const Case cases[] = {
        {CTickerMessage::CreateOwnTrackMessage("o", 8, 3), 1, 7, 8, 3, true, 1, 0, 17005, 65535},
        {CTickerMessage::CreateOwnTrackMessage("o"), 1, 7, 0, -1, true, 1, 0, 17005, 65535},
        {CTickerMessage::CreateMessage(2, "g", 5, 9), 2, 3, 5, 9, false, 0, 0, -1, 65535},
        {CTickerMessage::CreatePlayerMessage(1, 4, "p", 1, 6), 3, 5, 1, 6, true, 0, 4, 17007, 65535},
        {CTickerMessage::CreateChatMessage(1, to, 2, "c"), 4, 0, 0, -1, true, 4, 1, 17008, 1},
        {CTickerMessage::CreateFlavorMessage("f", 3, 12), 5, 1, 3, 12, false, 0, 0, 17009, 65535},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.message, nullptr);
        SCOPED_TRACE(c.message->GetText());
        EXPECT_EQ(c.message->GetKind(), c.kind);
        EXPECT_EQ(c.message->GetStyleIndex(), c.style);
        EXPECT_EQ(c.message->GetParamA(), c.a);
        EXPECT_EQ(c.message->GetParamB(), c.b);
        EXPECT_EQ(c.message->GetFlag(), c.flag);
        EXPECT_EQ(c.message->GetDisplayLevel(), c.level);
        EXPECT_EQ(c.message->GetPlayer(), c.player);
        EXPECT_EQ(c.message->GetSoundId(), c.sound);
        EXPECT_EQ(c.message->GetChatPlayer(), c.chatPlayer);
        EXPECT_EQ(c.message->GetTime(), 5000u);
        EXPECT_EQ(c.message->GetLapseTime(), 0u);
        c.message->SetLifetimeMonths(60);
        // A month is 120 ticks, so 60 months after 5000 is 5000 + 7200 = 12200. Until a lifetime
        // is set the lapse time is 0.
        EXPECT_EQ(c.message->GetLapseTime(), 5000u + 60 * 120);
        // These messages were never handed to the ticker list, so the test still owns them.
        delete c.message;
    }
}

TEST_F(TickerTest, ChatKeepsAtMostEightRecipients)
{
    ScopedCaptureLogger log;
    const int32_t to[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CTickerMessage* chat = CTickerMessage::CreateChatMessage(0, to, 10, "hi");
    // The ninth and tenth recipients are dropped with a log line. The eighth, at index 7, is the
    // last one kept, and index 8 answers -1 instead of reading past the list.
    EXPECT_EQ(chat->GetRecipientCount(), 8);
    EXPECT_EQ(chat->GetRecipient(7), 7);
    EXPECT_EQ(chat->GetRecipient(8), -1);
    EXPECT_TRUE(log->contains("10 recipients, keeping the first 8"));
    delete chat;

    // A null list counts as no recipients, whatever count comes with it; the 3 must not lead to a
    // read through the pointer.
    chat = CTickerMessage::CreateChatMessage(0, nullptr, 3, "hi");
    EXPECT_EQ(chat->GetRecipientCount(), 0);
    delete chat;
}

TEST_F(TickerTest, FormatsNewsWithMonthAndYearAndChatWithNames)
{
    // That is 108487 ticks. A year has 12 * 120 = 1440 of them, so 75 whole years give 1875; the
    // remaining 487 are 4 whole months and 7 ticks, and month 4 counted from 0 is May.
    clock.now = 75 * 1440 + 4 * 120 + 7; // May 1875, whose name has a trailing blank
    std::string line;
    CTickerMessage* news = CTickerMessage::CreateMessage(0, "Rails meet at Omaha");
    news->FormatText(line);
    EXPECT_EQ(line, "May, 1875: Rails meet at Omaha");
    delete news;

    // The last month of the first year: 1320 / 120 = 11 is December, and 1320 is still below 1440,
    // so the year stays 1800.
    clock.now = 11 * 120; // December 1800
    news = CTickerMessage::CreateFlavorMessage("Snow");
    news->FormatText(line);
    EXPECT_EQ(line, "Dec, 1800: Snow");
    delete news;

    struct Case
    {
        int32_t sender;
        std::vector<int32_t> recipients;
        const char* expected;
    };
    const Case cases[] = {
        {0, {1, 2}, "Ann: hello (To: Bob, Cy)"},
        {2, {}, "Cy: hello"},
        {1, {7, 0}, "Bob: hello (To: Ann)"}, // a departed recipient is left out
        {5, {1}, ""},                        // no such sender: nothing
    };
    for (const Case& c : cases)
    {
        CTickerMessage* chat = CTickerMessage::CreateChatMessage(c.sender, c.recipients.data(),
                                                                 (int32_t)c.recipients.size(), "hello");
        // The old content shows that FormatText replaces the string instead of appending to it,
        // and that it empties the string when the sender does not exist.
        line = "stale";
        chat->FormatText(line);
        EXPECT_EQ(line, c.expected);
        delete chat;
    }
}

// Every field differs from its default, so a field left out or read in the wrong order shows.
CTickerMessage* FullMessage()
{
    // The recipients are neither sorted nor consecutive, so a lost or changed order shows. The
    // flag and the display level set further down differ from the true and 4 that the chat factory
    // gives. The caller owns the result until it hands it to the list.
    const int32_t to[3] = {4, 0, 6};
    CTickerMessage* m = CTickerMessage::CreateChatMessage(3, to, 3, "Meet at Denver");
    m->SetTime(123456);
    m->SetLifetimeMonths(2);
    m->SetFlag(false);
    m->SetDisplayLevel(3);
    return m;
}

void ExpectSameFields(const CTickerMessage& a, const CTickerMessage& b)
{
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_EQ(a.GetTime(), b.GetTime());
    EXPECT_EQ(a.GetLapseTime(), b.GetLapseTime());
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(a.GetStyleIndex(), b.GetStyleIndex());
    EXPECT_EQ(a.GetParamA(), b.GetParamA());
    EXPECT_EQ(a.GetParamB(), b.GetParamB());
    EXPECT_EQ(a.GetFlag(), b.GetFlag());
    EXPECT_EQ(a.GetDisplayLevel(), b.GetDisplayLevel());
    EXPECT_EQ(a.GetFilterCategory(), b.GetFilterCategory());
    EXPECT_EQ(a.GetListIndex(), b.GetListIndex());
    EXPECT_EQ(a.GetPlayer(), b.GetPlayer());
    // A fatal check, because the loop below takes its bound from the first message and would
    // otherwise compare recipients that the second does not have. ASSERT returns from this
    // function only, and the calling test goes on.
    ASSERT_EQ(a.GetRecipientCount(), b.GetRecipientCount());
    for (int i = 0; i < a.GetRecipientCount(); ++i)
        EXPECT_EQ(a.GetRecipient(i), b.GetRecipient(i));
}

TEST_F(TickerTest, PacketRoundTripKeepsEveryField)
{
    CTickerMessage* original = FullMessage();
    // A first message takes index 0, so the original gets index 1 and a list index lost on the way
    // cannot pass for the right one.
    GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage("first"), 0);
    // From here on the list owns the original; the fixture's Clear deletes it, and the test must
    // not.
    GetTickerList().AddMessage(original, 6); // list index 1, category 6

    for (bool typed : {false, true})
    {
        Packet packet;
        packet.setTyped(typed);
        original->write(packet);
        CTickerMessage copy;
        copy.read(packet, 0);
        EXPECT_FALSE(packet.hasError());
        // The reader has to consume exactly what the writer produced. A field missing on one side
        // would leave bytes over even where the values happen to agree.
        EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
        ExpectSameFields(*original, copy);
        EXPECT_EQ(copy.GetListIndex(), 1);
        EXPECT_EQ(copy.GetFilterCategory(), 6);

        // Written again, the copy gives the same bytes, the spare word included.
        Packet again;
        // The byte comparison also covers what ExpectSameFields has no line for. Both packets need
        // the same typed setting, or their bytes could not be compared.
        again.setTyped(typed);
        copy.write(again);
        ASSERT_EQ(again.getUsedSize(), packet.getUsedSize());
        EXPECT_EQ(0, memcmp(again.getBytes(), packet.getBytes(), (size_t)packet.getUsedSize()));
    }
}

TEST_F(TickerTest, ShortPacketFailsVisiblyAtEveryLength)
{
    std::unique_ptr<CTickerMessage> original(FullMessage());
    Packet full;
    original->write(full);
    // Cuts the packet at each length from empty to one byte short, so the end falls once inside
    // every field. A new logger in each round makes sure that the message found belongs to this
    // length.
    for (int length = 0; length < full.getUsedSize(); ++length)
    {
        ScopedCaptureLogger log;
        Packet cut(full.getBytes(), length);
        CTickerMessage copy;
        copy.read(cut, 0);
        EXPECT_TRUE(cut.hasError()) << length;
        // Even when the cut lies behind some of the recipients, the copy must not keep a part of
        // them.
        EXPECT_LE(copy.GetRecipientCount(), 0) << length;
        EXPECT_TRUE(log->contains("CTickerMessage::read: packet too short")) << length;
    }
}

TEST_F(TickerTest, RecipientCountBeyondEightIsCutAndTheRestSkipped)
{
    struct Case
    {
        int32_t count;
        int32_t written; // recipient words actually in the packet
        int expectedCount;
        bool error;
    };
    // The recipients are 100, 101 and so on. With a count of 10 the first eight are kept, index 7
    // holds 107, and 108 and 109 are read past.
    const Case cases[] = {
        {10, 10, 8, false},    // cut; the word after the list is still read in step
        {-5, 0, 0, false},     // refused
        {1000000, 9, 0, true}, // claims far more than the packet holds
    };
    for (const Case& c : cases)
    {
        ScopedCaptureLogger log;
        Packet packet;
        packet.putString("x");
        for (int i = 0; i < 6; ++i) // time to parameter b
            packet.putLong(0);
        packet.putBool(true);
        packet.putByte(0);
        for (int i = 0; i < 4; ++i) // category to player
            packet.putLong(0);
        packet.putLong(c.count);
        for (int32_t i = 0; i < c.written; ++i)
            packet.putLong(100 + i);
        // Stands directly behind the message. Getting 777 as the next word proves that the reader
        // stopped at the right place, after ten recipients or after none. Where the packet failed
        // there is no such place, so it is not asked.
        packet.putLong(777);

        CTickerMessage copy;
        copy.read(packet, 0);
        EXPECT_EQ(copy.GetRecipientCount(), c.expectedCount) << c.count;
        EXPECT_EQ(packet.hasError(), c.error) << c.count;
        if (c.expectedCount > 0)
        {
            EXPECT_EQ(copy.GetRecipient(7), 107);
        }
        if (!c.error)
        {
            EXPECT_EQ(packet.getLong(), 777);
        }
        EXPECT_TRUE(log->contains("recipient count")) << c.count;
    }
}

TEST_F(TickerTest, AddsAndAnnouncesOnlyWhileTheGameRuns)
{
    GetGame().m_iEngineState = ENGINE_SESSION_SET_UP;
    GetTickerList().AddMessage(CTickerMessage::CreateMessage(0, "during set-up"), -1);
    EXPECT_EQ(GetTickerList().GetCount(), 0); // dropped, and deleted (the leak check would see it)
    EXPECT_TRUE(popAnnounced().empty());

    // Messages are accepted while the engine runs and in the aftermath; "four", added during
    // shutdown, is dropped like the one during set-up. AddMessage takes the message over in either
    // case.
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetTickerList().AddMessage(CTickerMessage::CreateMessage(0, "one"), 3);
    GetTickerList().AddMessage(CTickerMessage::CreateOwnTrackMessage("two", 8), -1);
    GetGame().m_iEngineState = ENGINE_AFTERMATH;
    GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage("three"), 0);
    GetGame().m_iEngineState = ENGINE_SHUTTING_DOWN;
    GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage("four"), 0);

    EXPECT_EQ(popAnnounced(), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(GetTickerList().GetCount(), 3);
    const char* const texts[3] = {"one", "two", "three"};
    const int32_t categories[3] = {3, -1, 0};
    for (int i = 0; i < 3; ++i)
    {
        CTickerMessage* m = GetTickerList().GetMessage(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetText(), texts[i]);
        EXPECT_EQ(m->GetListIndex(), i);
        EXPECT_EQ(m->GetFilterCategory(), categories[i]);
    }
    EXPECT_EQ(GetTickerList().GetMessage(3), nullptr);
    EXPECT_EQ(GetTickerList().GetMessage(-1), nullptr);
    // The three messages carry the same time, 0, so this order cannot come from the clock: the
    // earlier entry compares below the later one, and a message equals itself.
    EXPECT_LT(GetTickerList().GetMessage(0)->compare(GetTickerList().GetMessage(2), 0), 0);
    EXPECT_GT(GetTickerList().GetMessage(2)->compare(GetTickerList().GetMessage(1), 0), 0);
    EXPECT_EQ(GetTickerList().GetMessage(1)->compare(GetTickerList().GetMessage(1), 0), 0);

    GetTickerList().Clear();
    EXPECT_EQ(GetTickerList().GetCount(), 0);
    // The engine was left shutting down above, and a message added in that state would be dropped.
    // After Clear the indices start again at 0.
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage("after a reset"), 0);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetListIndex(), 0);
    EXPECT_EQ(popAnnounced(), (std::vector<int32_t>{0}));
}

TEST_F(TickerTest, FilteredMessagesAreKeptButNotAnnounced)
{
    setAllFilters(true);
    // Flavor is the one filter left off. Of the four messages the first and the last are held
    // back, the second passes because its category has no filter, and the third because its filter
    // is off.
    GetUserOptions().m_abTickerFilters[TickerCategory::Flavor] = false;

    // The category given to AddMessage decides, not the factory: an own-track message filed under
    // Warning is held back by the Warning filter.
    GetTickerList().AddMessage(CTickerMessage::CreateOwnTrackMessage("halted"), TickerCategory::Warning);
    GetTickerList().AddMessage(CTickerMessage::CreateMessage(1, "tunnels"), TickerCategory::Unfilterable);
    GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage("fair"), TickerCategory::Flavor);
    GetTickerList().AddMessage(CTickerMessage::CreateMessage(0, "rate"), TickerCategory::EconomyMinor);

    // Indices 0 and 3 are absent here, yet the messages they stand for are in the list. A filtered
    // message still takes up an index, so the announced ones are not numbered consecutively.
    EXPECT_EQ(popAnnounced(), (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(GetTickerList().GetCount(), 4);
    EXPECT_EQ(GetTickerList().GetMessage(3)->GetListIndex(), 3);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetFilterCategory(), TickerCategory::Warning);
}

} // namespace
