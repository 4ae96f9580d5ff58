// The player array: creating companies with the colours, logos and sites they may have, the
// local player of a new session, removing and renumbering, the free-logo walk, finding by network
// id, the name lists, readiness, the cash and rating broadcasts, and a full game of eight
// companies and the shortline company.
#include "tests/companies/PlayerFixture.h"

#include "engine/GameInterface.h"
#include "engine/Options.h"
#include "lib/ByteOrder.h"

#include <cstring>

using namespace player_test;

namespace
{

// Exercises the player array through the shared players() object, with the fixture adding a known
// shortline colour and a small decoder for update packets. Most tests create companies through
// create(), then read back what was granted: id, colour, logo, start site. A player's id is its
// slot index, so creation order decides the ids the tests expect, and removals shift them. Colour
// and logo claims, the game's session kind and engine state, and the UI update queue are shared
// state, so several tests reinitialize the array or empty the queue between steps.
class PlayerArrayTest : public CompanyTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, so the values saved below are the ones it leaves behind,
        // and the 12 set here is not overwritten by it. The tests count on 12 as the colour
        // withheld from other companies.
        CompanyTest::SetUp();
        m_savedShortlineColor = GetGame().m_iShortlineColor;
        GetGame().m_iShortlineColor = 12;
        m_savedSession = GetGame().m_iSessionKind;
    }
    void TearDown() override
    {
        // Restored in the reverse order of SetUp, before the base fixture takes its own state
        // down. Both fields live in the global game object, so a changed value could otherwise
        // reach later tests in the same process.
        GetGame().m_iShortlineColor = m_savedShortlineColor;
        GetGame().m_iSessionKind = m_savedSession;
        CompanyTest::TearDown();
    }

    // Shortens CreatePlayer for tests that do not care about railroad names, which are passed
    // empty. A -1 for colour, logo or site means no request, and a -1 network id means none. The
    // argument order differs from CreatePlayer, which takes the network id before the colour.
    static CPlayer* create(const char* name, int kind, int32_t color, int32_t logo, int32_t site = -1,
                           int32_t netId = -1)
    {
        return players().CreatePlayer(name, "", "", kind, netId, color, logo, site);
    }
    // UPDATE_ALL_PLAYERS_MONEY and UPDATE_CREDIT_RATINGS payloads since the last call, as words.
    static std::vector<std::pair<int, std::vector<int64_t>>> moneyAndRatingUpdates()
    {
        std::vector<std::pair<int, std::vector<int64_t>>> out;
        // Pops until the queue returns null, so a call whose result is ignored serves to discard
        // earlier updates. Each popped packet belongs to the caller and is deleted here, whatever
        // its type.
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            const uint8_t* b = p->GetPayload();
            std::vector<int64_t> words;
            if (p->GetType() == UPDATE_ALL_PLAYERS_MONEY)
                for (int at = 0; at + 8 <= p->GetPayloadSize(); at += 8)
                    words.push_back((int64_t)GetLE64(b + at));
            else if (p->GetType() == UPDATE_CREDIT_RATINGS)
                for (int at = 0; at + 4 <= p->GetPayloadSize(); at += 4)
                    words.push_back(GetLE32(b + at));
            // Other packet types leave words empty and are dropped, so tests see the two kinds
            // they compare and nothing else.
            if (!words.empty()) out.push_back({p->GetType(), words});
            delete p;
        }
        DrainUpdates();
        return out;
    }

private:
    int32_t m_savedShortlineColor = -1;
    int32_t m_savedSession = SESSION_NONE;
};

// The cases run in order against one array, and each result depends on the claims made before it.
// Dee, for instance, asks for the reserved colour 12 and gets 3, because 0, 1 and 2 went to Bob,
// Cy and Hy; her logo is 4, because 0 is reserved and 1, 2 and 3 are held. The limits differ:
// colour kColors itself is valid, while the last logo is kLogos - 1.
TEST_F(PlayerArrayTest, OnlyAHumanGetsTheFreeColourAndLogoItAsksFor)
{
    struct Case
    {
        const char* name;
        int kind;
        int32_t color, logo;
        int32_t gotColor, gotLogo;
    } cases[] = {
        {"Ann", PLAYER_KIND_HUMAN, 5, 3, 5, 3},
        {"Bob", PLAYER_KIND_HUMAN, 5, 3, 0, 1},            // both taken: the first free ones
        {"Cy", PLAYER_KIND_COMPUTER, 9, 9, 1, 2},          // a computer company never gets its request
        {"Hy", PLAYER_KIND_HUMAN, 12, 7, 2, 7},            // the shortline company's colour is kept for it
        {"Shortline", PLAYER_KIND_SHORTLINE, 3, 9, 12, 0}, // its colour and logo 0, forced
        {"Dee", PLAYER_KIND_HUMAN, 12, 0, 3, 4},           // logo 0 is the shortline company's alone
        {"Eve", PLAYER_KIND_HUMAN, kColors, kLogos - 1, kColors, kLogos - 1}, // the last of each
        {"Fay", PLAYER_KIND_HUMAN, kColors + 1, kLogos, 4, 5},                // beyond both
    };
    ScopedCaptureLogger log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayer* p = create(c.name, c.kind, c.color, c.logo);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetColor(), c.gotColor);
        EXPECT_EQ(p->GetLogo(), c.gotLogo);
        EXPECT_TRUE(players().IsColorClaimed(c.gotColor));
        EXPECT_TRUE(players().IsLogoClaimed(c.gotLogo));
    }
    // The shortline company is the fifth created, hence id 4: its slot follows from creation
    // order, not from its kind.
    EXPECT_TRUE(log->contains("CPlayerArray Created new player ID=4 DPID=-1 name=Shortline"));

    // Without a reserved shortline colour no colour request is granted; logos still are.
    GetGame().m_iShortlineColor = -1;
    // Colour 14 is refused and the first free one given: 0 to 5 are held by Bob, Cy, Hy, Dee, Fay
    // and Ann, so 6 is next. Logo 8 is unclaimed and granted as asked.
    CPlayer* p = create("Gus", PLAYER_KIND_HUMAN, 14, 8);
    EXPECT_EQ(p->GetColor(), 6);
    EXPECT_EQ(p->GetLogo(), 8);
}

TEST_F(PlayerArrayTest, NamesKindNetworkIdAndStartSite)
{
    // Sites are referred to by the order in which they are added, so Random is 0 and Chicago is 1.
    AddStartSite("Random", START_SITE_RANDOM, -1);
    AddStartSite("Chicago", START_SITE_CITY, 0, "CHI");
    CPlayer* p = players().CreatePlayer("Cornelius Vanderbilt", "New York Central", "NYC", PLAYER_KIND_HUMAN,
                                        0x1234, -1, -1, 1);
    // The name is cut to 16 characters: 9 for the first name, a space and 6 more. The railroad
    // name below is exactly 16 long and is kept whole.
    EXPECT_EQ(p->GetName(), "Cornelius Vander");
    EXPECT_EQ(p->GetRailroadName(), "New York Central");
    EXPECT_EQ(p->GetRailroadAbbrev(), "NYC");
    EXPECT_EQ(p->GetNetworkId(), 0x1234);
    EXPECT_EQ(p->GetCurrentStartSite(), 1);
    // No site asked for: the default, the shared random site.
    EXPECT_EQ(create("Bob", PLAYER_KIND_COMPUTER, -1, -1)->GetCurrentStartSite(), 0);
    // Chicago is taken: the default again.
    EXPECT_EQ(create("Cy", PLAYER_KIND_HUMAN, -1, -1, 1)->GetCurrentStartSite(), 0);
    // The shortline company gets no site at all, not even the default, although it asks for
    // Chicago.
    EXPECT_EQ(create("Shortline", PLAYER_KIND_SHORTLINE, -1, -1, 1)->GetCurrentStartSite(), -1);

    // The lookup returns the player's index in the array, or -1 when no player has that network
    // id.
    EXPECT_EQ(players().FindPlayerByNetId(0x1234), 0);
    EXPECT_EQ(GetGame().GetPlayerIndexByNetId(0x1234), 0);
    EXPECT_EQ(players().FindPlayerByNetId(77), -1);
}

TEST_F(PlayerArrayTest, ASessionBeginsWithTheLocalPlayerAlone)
{
    AddStartSite("Random", START_SITE_RANDOM, -1);
    AddStartSite("Chicago", START_SITE_CITY, 0, "CHI");
    int32_t savedColor, savedLogo;
    std::string savedCapital;
    {
        // The user options are shared, so they are read and changed under their lock. The block
        // ends before CreateDefaultPlayers runs, so the lock is not held during that call.
        platform::CriticalSectionLock hold(GetOptionSetsLock());
        savedColor = GetUserOptions().m_iPreferredColor;
        savedLogo = GetUserOptions().m_iPreferredLogo;
        savedCapital = GetUserOptions().m_sPlayerCapital;
        GetUserOptions().m_iPreferredColor = 4;
        GetUserOptions().m_iPreferredLogo = 6;
        GetUserOptions().m_sPlayerCapital = "Chicago";
    }
    struct Case
    {
        // The preferred capital is matched to a start site by name in a single-player session,
        // giving Chicago at index 1. A host starts at the default site 0 despite the same
        // preference; colour and logo preferences apply to both.
        int32_t session;
        int32_t site;
    } cases[] = {{SESSION_SINGLE, 1}, {SESSION_HOST, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.session);
        GetGame().m_iSessionKind = c.session;
        players().CreateDefaultPlayers(6);
        ASSERT_EQ(players().GetCount(), 1); // the computer companies join by their own requests
        const CPlayer* local = players().GetPlayer(0);
        EXPECT_EQ(local->GetName(), "Local");
        EXPECT_TRUE(local->IsHuman());
        EXPECT_EQ(local->GetNetworkId(), 1);
        EXPECT_EQ(local->GetColor(), 4);
        EXPECT_EQ(local->GetLogo(), 6);
        EXPECT_EQ(local->GetCurrentStartSite(), c.site);
        players().RemoveAll();
        // RemoveAll leaves the array with no slots, so it must be set up again before the next
        // session kind can create its player.
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }
    platform::CriticalSectionLock hold(GetOptionSetsLock());
    GetUserOptions().m_iPreferredColor = savedColor;
    GetUserOptions().m_iPreferredLogo = savedLogo;
    GetUserOptions().m_sPlayerCapital = savedCapital;
}

TEST_F(PlayerArrayTest, RemovingAPlayerMovesTheLaterOnesDownAndRenumbersThem)
{
    for (const char* name : {"Ann", "Bob", "Cy", "Dee"})
        create(name, PLAYER_KIND_HUMAN, -1, -1);
    // Bob's colour and logo are read before the removal, since afterwards index 1 holds Cy and
    // Bob's player is gone.
    const int32_t bobsColor = players().GetPlayer(1)->GetColor();
    const int32_t bobsLogo = players().GetPlayer(1)->GetLogo();

    // With Bob gone from index 1, Cy moves from 2 to 1 and Dee from 3 to 2. Any id kept from
    // before a removal may therefore name a different company.
    EXPECT_EQ(players().RemovePlayer(1), 1);
    EXPECT_EQ(players().GetCount(), 3);
    const char* const names[3] = {"Ann", "Cy", "Dee"};
    for (int id = 0; id < 3; ++id)
    {
        ASSERT_NE(players().GetPlayer(id), nullptr);
        EXPECT_EQ(players().GetPlayer(id)->GetName(), names[id]);
        EXPECT_EQ(players().GetPlayer(id)->GetPlayerId(), id);
    }
    EXPECT_EQ(players().GetPlayer(3), nullptr);
    EXPECT_EQ(players().GetPlayerLocked(3), nullptr);
    EXPECT_FALSE(players().IsColorClaimed(bobsColor));
    EXPECT_FALSE(players().IsLogoClaimed(bobsLogo));

    // Outside the players nothing changes; the last one leaves its slot empty; a new one fills it.
    for (int id : {-1, 3, 9, 1000})
        EXPECT_EQ(players().RemovePlayer(id), 1);
    EXPECT_EQ(players().GetCount(), 3);
    players().RemovePlayer(2);
    EXPECT_EQ(players().GetCount(), 2);
    EXPECT_EQ(players().GetPlayer(2), nullptr);
    EXPECT_EQ(players().AddNewPlayer()->GetPlayerId(), 2);
}

TEST_F(PlayerArrayTest, PlayerListsNameOneTwoThreeOrEightCompanies)
{
    const char* const names[kMaxPlayers] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal"};
    for (const char* name : names)
        create(name, PLAYER_KIND_COMPUTER, -1, -1);
    create("Shortline", PLAYER_KIND_SHORTLINE, -1, -1);
    // Bob alone gets railroad names. Cy keeps the empty ones from create(), which is what brings
    // out the placeholders in the cases for kinds 1 and 2.
    players().GetPlayer(1)->SetRailroadNames("Baltimore and Ohio", "B&O");
    struct Case
    {
        // Bit n stands for player id n, so 0x06 is Bob and Cy. Kind 0 lists player names, 1
        // railroad names and 2 abbreviations.
        uint32_t set;
        int kind;
        const char* text;
    } cases[] = {
        {0, 0, ""},
        {1u << 4, 0, "Eve"},
        {0x03, 0, "Ann and Bob"},
        {0x07, 0, "Ann, Bob and Cy"},
        {0xFF, 0, "Ann, Bob, Cy, Dee, Eve, Fay, Gus and Hal"},
        {0x06, 1, "Baltimore and Ohio and new company"},
        {0x06, 2, "B&O and ????"},
        {1u << kShortlineSlot, 0, "Shortline"},  // alone, any slot
        {0x01 | 1u << kShortlineSlot, 0, "Ann"}, // among others, the companies only
        {1u << 12, 0, "<?>"},                    // no such player
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(players().FormatPlayerList(c.set, c.kind), c.text) << std::hex << c.set;
        // Starting from a non-empty string shows that FormatPlayerNames replaces the text rather
        // than appending to it, also when the set is empty.
        std::string text = "stale";
        GetGame().FormatPlayerNames(text, c.set, c.kind);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(PlayerArrayTest, TheNextFreeLogoWrapsPastTheShortlinesLogo)
{
    // Six logos, 0 to 5. With 0 reserved and 4 and 5 claimed, 1, 2 and 3 remain free. Forward from
    // 3 the walk passes 4 and 5, wraps, skips 0 and gives 1. From -1 it begins at an end of the
    // range: forward finds 1, backward passes 5 and 4 and finds 3.
    players().Initialize(kMaxPlayers + 1, kColors, 6);
    players().SetLogoClaimed(4, true);
    players().SetLogoClaimed(5, true);
    struct Case
    {
        int from;
        bool forward;
        int expected;
    } cases[] = {{3, true, 1}, {3, false, 2}, {-1, true, 1}, {-1, false, 3}, {1, true, 2}, {2, false, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(players().GetNextFreeLogo(c.from, c.forward), c.expected)
            << c.from << (c.forward ? " forward" : " back");
    // The walk never gives back where it started.
    for (int logo : {1, 2})
        players().SetLogoClaimed(logo, true);
    // Logo 3 is now the one free logo. A walk starting from 3 reports -1, but one starting from -1
    // has no logo to exclude and finds it.
    EXPECT_EQ(players().GetNextFreeLogo(3, true), -1);
    EXPECT_EQ(players().GetNextFreeLogo(-1, true), 3);
    players().SetLogoClaimed(3, true);
    EXPECT_EQ(players().GetNextFreeLogo(-1, false), -1);
    // Releasing the claims keeps logo 0 reserved, so the next free logo after it is 1.
    players().ReleaseAllColorsAndLogos();
    EXPECT_TRUE(players().IsLogoClaimed(0));
    EXPECT_EQ(players().GetNextFreeLogo(0, true), 1);
    // With no logos at all the walk must still end, and it answers -1.
    players().Initialize(0, 0, 0);
    EXPECT_EQ(players().GetNextFreeLogo(-1, true), -1);
}

TEST_F(PlayerArrayTest, ReadinessCashAndRatings)
{
    // The local index is set before readiness is checked because the log marks that player (Loc)
    // and the other waiting human (Net).
    GetGame().m_iLocalPlayer = 0;
    CPlayer* local = create("Ann", PLAYER_KIND_HUMAN, -1, -1);
    create("Bob", PLAYER_KIND_COMPUTER, -1, -1);
    CPlayer* remote = create("Cy", PLAYER_KIND_HUMAN, -1, -1);
    local->SetCash(1500000);
    remote->SetCash(-250000);

    ScopedCaptureLogger log;
    // Bob is missing from the waiting list: a computer company counts as ready without being told,
    // and ClearReadyFlags below leaves it so.
    EXPECT_FALSE(players().GetAllReady());
    EXPECT_TRUE(log->contains("GetAllReady says we're waiting for the following players:  0(Loc) 2(Net)"));
    local->SetReady(true);
    remote->SetReady(true);
    log->clear();
    EXPECT_TRUE(players().GetAllReady());
    EXPECT_TRUE(log->texts().empty());
    players().ClearReadyFlags();
    EXPECT_FALSE(local->IsReady());
    EXPECT_TRUE(players().GetPlayer(1)->IsReady());

    // Empties the queue, so the comparison after BroadcastCash sees that broadcast alone.
    moneyAndRatingUpdates();
    players().BroadcastCash();
    // The first word is the number of players, followed by each one's cash in id order. Bob has 0,
    // and Cy's debt arrives as a negative number.
    EXPECT_EQ(moneyAndRatingUpdates(), (std::vector<std::pair<int, std::vector<int64_t>>>{
                                           {UPDATE_ALL_PLAYERS_MONEY, {3, 1500000, 0, -250000}}}));

    // Ratings go out once when one changed, and not again while none does.
    players().UpdateCreditRatings();
    moneyAndRatingUpdates();
    players().UpdateCreditRatings();
    EXPECT_TRUE(moneyAndRatingUpdates().empty());
    remote->EnterBankruptcy(false);
    players().UpdateCreditRatings();
    const auto updates = moneyAndRatingUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, UPDATE_CREDIT_RATINGS);
    // A ratings packet has no leading count, unlike the cash one: three words for three players,
    // indexed by id. One changed rating sends them all again, with the bankrupt company at 0.
    ASSERT_EQ(updates[0].second.size(), 3u);
    EXPECT_EQ(updates[0].second[2], 0);
    EXPECT_EQ(updates[0].second[0], local->GetCreditRating());

    log->clear();
    players().DumpFinancialReports(0);
    ASSERT_FALSE(log->texts().empty());
    EXPECT_EQ(log->texts().front(), "");
}

// Before the engine runs, a company counts in the region of its start site: Ann through Albany's
// city, Bob through a site that names region 1 directly, and Cy, at the random site, nowhere. Once
// it runs, only the headquarters city matters.
TEST_F(PlayerArrayTest, CompaniesInARegionByStartSiteThenByHeadquarters)
{
    addCity("Albany", 0, 0);
    addCity("Chicago", 1, 0);
    AddStartSite("Random", START_SITE_RANDOM, -1);
    AddStartSite("Albany", START_SITE_CITY, 0);
    AddStartSite("Chicago", START_SITE_CITY, 1);
    AddStartSite("West", START_SITE_REGION, 1);
    create("Ann", PLAYER_KIND_HUMAN, -1, -1, 1);
    create("Bob", PLAYER_KIND_COMPUTER, -1, -1, 3);
    create("Cy", PLAYER_KIND_COMPUTER, -1, -1, 0);
    EXPECT_EQ(players().CountPlayersInRegion(0), 1);
    EXPECT_EQ(players().CountPlayersInRegion(1), 1);
    EXPECT_EQ(players().CountPlayersInRegion(2), 0);

    GetGame().m_iEngineState = ENGINE_RUNNING;
    EXPECT_EQ(players().CountPlayersInRegion(0), 0); // no headquarters yet
    players().GetPlayer(0)->SetHQCity(1);
    players().GetPlayer(2)->SetHQCity(1);
    // Ann and Cy now have headquarters in Chicago, so both count in region 1. Bob has none and is
    // no longer counted, although his start site is in that region.
    EXPECT_EQ(players().CountPlayersInRegion(1), 2);
    EXPECT_EQ(players().CountPlayersInRegion(0), 0);
}

TEST_F(PlayerArrayTest, AFullGameOfEightCompaniesAndTheShortlineStaysInsideItsTables)
{
    // The query front's counts: its colour table and the logos of no loaded UI file.
    players().Initialize(kPlayerSlotCount);
    EXPECT_EQ(players().GetColorCount(), GetGameInterface().GetColorCount());
    EXPECT_EQ(players().GetLogoCount(), CGameInterface::kDefaultLogoCount);
    // Set up a second time because the rest of the test works with the fixture's colour and logo
    // counts, not the defaults checked above.
    players().Initialize(kPlayerSlotCount, kColors, kLogos);
    AddStartSite("Random", START_SITE_RANDOM, -1);
    for (int i = 0; i < 8; ++i)
        AddStartSite(("City" + std::to_string(i)).c_str(), START_SITE_CITY, i);

    for (int id = 0; id < kMaxPlayers; ++id)
    {
        // Even ids are humans asking for colours and logos from the top of each range downwards;
        // odd ids are computer companies, whose requests are not granted. Site 0 is the random
        // one, so id n asks for city site 1 + n, and its network id is 100 + n.
        const bool human = id % 2 == 0;
        CPlayer* p =
            create(("P" + std::to_string(id)).c_str(), human ? PLAYER_KIND_HUMAN : PLAYER_KIND_COMPUTER,
                   human ? kColors - id : id, human ? kLogos - 1 - id : id, 1 + id, 100 + id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetPlayerId(), id);
        EXPECT_EQ(p->GetCurrentStartSite(), 1 + id);
    }
    CPlayer* shortline = create("Shortline", PLAYER_KIND_SHORTLINE, -1, -1);
    ASSERT_NE(shortline, nullptr);
    // The eight companies fill slots 0 to 7, so the shortline company, created last, lands in its
    // own slot.
    EXPECT_EQ(shortline->GetPlayerId(), kShortlineSlot);
    EXPECT_EQ(shortline->GetLogo(), 0);
    EXPECT_EQ(shortline->GetColor(), 12);

    // Every company holds its own colour and logo.
    std::vector<int> colors, logos;
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        colors.push_back(players().GetPlayer(id)->GetColor());
        logos.push_back(players().GetPlayer(id)->GetLogo());
    }
    std::sort(colors.begin(), colors.end());
    std::sort(logos.begin(), logos.end());
    // Once sorted, equal values would stand next to each other, so finding no equal neighbours
    // proves that all nine are different.
    EXPECT_EQ(std::adjacent_find(colors.begin(), colors.end()), colors.end());
    EXPECT_EQ(std::adjacent_find(logos.begin(), logos.end()), logos.end());

    // No tenth.
    ScopedCaptureLogger log;
    // With every slot filled, creation returns null and logs both the failed search for a place
    // and the failed allocation, so callers have to check the result.
    EXPECT_EQ(create("Extra", PLAYER_KIND_COMPUTER, -1, -1), nullptr);
    EXPECT_TRUE(log->contains("CPlayerArray Failed to find place for new player in our array\n"));
    EXPECT_TRUE(log->contains("CPlayerArray Failed to allocate new player\n"));

    EXPECT_EQ(players().FindPlayerByNetId(107), 7);
    // 0x1FF also includes bit 8, the shortline company, which is left out when other companies are
    // in the set.
    EXPECT_EQ(players().FormatPlayerList(0x1FF, 0), "P0, P1, P2, P3, P4, P5, P6 and P7");
    EXPECT_EQ(players().CountPlayersInRegion(0), 0);
    players().BroadcastCash();
    players().UpdateCreditRatings();
    EXPECT_TRUE(players().GetAllReady() == false);
    players().RefreshStartSites();
    // Refreshing the sites keeps a valid choice: player 3 still has site 1 + 3 = 4.
    EXPECT_EQ(players().GetPlayer(3)->GetCurrentStartSite(), 4);

    // Out of the middle, from the end, then all.
    players().RemovePlayer(3);
    // Removing id 3 moves the shortline company from slot 8 to 7, so after a removal it no longer
    // sits at kShortlineSlot.
    EXPECT_EQ(players().GetPlayer(7)->GetName(), "Shortline");
    EXPECT_EQ(players().GetPlayer(kShortlineSlot), nullptr);
    players().RemovePlayer(7);
    players().RemovePlayer(0);
    // Nine less P3, the shortline company and P0 leaves six: P1, P2, P4, P5, P6 and P7, renumbered
    // 0 to 5.
    EXPECT_EQ(players().GetCount(), 6);
    EXPECT_EQ(players().GetPlayer(0)->GetName(), "P1");
    EXPECT_EQ(players().GetPlayer(5)->GetPlayerId(), 5);
    players().RemoveAll();
    EXPECT_EQ(players().GetCount(), 0);
    EXPECT_EQ(players().GetSlotCount(), 0);
    // RemoveAll drops even the reservation of logo 0, unlike ReleaseAllColorsAndLogos, which keeps
    // it.
    EXPECT_FALSE(players().IsLogoClaimed(0));
}

} // namespace

namespace
{

TEST_F(PlayerArrayTest, ASessionsEndDeletesItsCompaniesAndTheLoansTheyOffer)
{
    create("Ann", PLAYER_KIND_HUMAN, -1, -1);
    // This goes into the game's own loan list, not a company's, with player 0 (Ann) as the lender.
    // Reset has to clear it together with the players, or the offer would name a lender that no
    // longer exists.
    GetGame().GetLoanList().AddLoan(1000000, 2, 10, 0);
    GetGame().Reset(true); // the world kept
    EXPECT_EQ(players().GetCount(), 1);
    EXPECT_EQ(GetGame().GetLoanList().GetLoanCount(), 1);
    GetGame().Reset(false);
    EXPECT_EQ(players().GetCount(), 0);
    EXPECT_EQ(players().GetSlotCount(), 0);
    EXPECT_EQ(GetGame().GetLoanList().GetLoanCount(), 0);
    // Ann was created with network id -1, so this lookup would have matched her before the reset.
    // With the array empty, -1 is the plain "not found" answer.
    EXPECT_EQ(GetGame().GetPlayerIndexByNetId(-1), -1);
}

} // namespace
