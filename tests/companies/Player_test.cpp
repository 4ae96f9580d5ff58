// The company record: names and the computer's renaming, personalities, colour and logo claims,
// the settings record byte for byte, pings, contacts, locomotives bought, scrapped, assigned and
// pooled with their result codes, prestige in and out of bankruptcy, the headquarters pick from
// the start sites, country access and the segment list.
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "lib/VaspIniFile.h"
#include "tests/companies/PlayerFixture.h"
#include "tests/support/MainIniText.h"
#include "tests/support/SavedRandomOwners.h"

#include <cstring>
#include <filesystem>

using namespace player_test;

namespace
{

// Adds nothing to CompanyTest; the class name gives these tests a suite of their own.
class Company : public CompanyTest
{
};

TEST_F(Company, NamesAndTheirTexts)
{
    CPlayer p;
    // A name keeps its first 16 characters: "Cornelius " is 10 and "Vander" the other 6.
    p.SetName("Cornelius Vanderbilt"); // 20 characters
    EXPECT_EQ(p.GetName(), "Cornelius Vander");
    // A null name is accepted and clears the text instead of being read.
    p.SetName(nullptr);
    EXPECT_EQ(p.GetName(), "");
    p.SetName("Ann");
    struct Case
    {
        // 0 asks for the person's name, 1 for the railroad's name and 2 for its abbreviation. Each
        // of the last two has its own placeholder while unset, and a kind outside 0 to 2 gives
        // "?".
        int kind;
        const char* withoutRailroad;
        const char* withRailroad;
    } cases[] = {{0, "Ann", "Ann"},
                 {1, "new company", "Erie Lines"},
                 {2, "????", "ERIE"},
                 {3, "?", "?"},
                 {-1, "?", "?"}};
    for (const Case& c : cases)
        EXPECT_EQ(p.GetNameText(c.kind), c.withoutRailroad) << c.kind;
    // The same table runs once before and once after this call, so a placeholder that stuck, or a
    // kind that read the wrong text, shows in the second pass.
    p.SetRailroadNames("Erie Lines", "ERIE");
    for (const Case& c : cases)
        EXPECT_EQ(p.GetNameText(c.kind), c.withRailroad) << c.kind;

    EXPECT_STREQ(CPlayer::PlayerTypeName(PLAYER_KIND_HUMAN), "Human");
    EXPECT_STREQ(CPlayer::PlayerTypeName(PLAYER_KIND_COMPUTER), "Computer");
    EXPECT_STREQ(CPlayer::PlayerTypeName(PLAYER_KIND_SHORTLINE), "Shortline");
    EXPECT_STREQ(CPlayer::PlayerTypeName(3), "unknown");

    // Computer and shortline companies are always ready; a human says so.
    for (uint8_t kind : {PLAYER_KIND_COMPUTER, PLAYER_KIND_SHORTLINE})
    {
        p.SetType(kind);
        EXPECT_TRUE(p.IsReady());
    }
    // Going back to a human shows that the readiness of the other kinds comes from the kind alone:
    // asking them did not set the stored flag.
    p.SetType(PLAYER_KIND_HUMAN);
    EXPECT_FALSE(p.IsReady());
    p.SetReady(true);
    EXPECT_TRUE(p.IsReady());
}

// Runs the game's real ini reading against a temporary directory, so that companies can be given
// one of twelve known personalities. The application directory and the owners of the random
// streams are global and are put back afterwards.
class Personalities : public CompanyTest
{
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        m_saved = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(m_dir.path());
        std::filesystem::create_directories(m_dir.file("GameData"));
        std::string ai = "[Personalities]\nCount=12\n";
        // Personality 0 gets a name of 20 characters, longer than a company name may be; the
        // others, "Baron 1" to "Baron 11", fit whole.
        for (int i = 0; i < 12; ++i)
            ai += "[Personality" + std::to_string(i) +
                  "]\nName=" + (i == 0 ? std::string("Commodore Vanderbilt") : "Baron " + std::to_string(i)) +
                  "\n";
        WriteWholeFile(m_dir.file("GameData/ai.ini"), ai);
        WriteWholeFile(m_dir.file("GameData/zelto.ini"), MainIniText());
        CVaspIniFile ini;
        ASSERT_EQ(ini.Open(m_dir.file("GameData/zelto.ini").c_str()), 0);
        ScopedCaptureLogger quiet;
        // Both ini files have to be in place before this call, since the personality count is
        // checked straight after it.
        ASSERT_EQ(GetGame().ReadMainIni(ini), 0);
        ASSERT_EQ(GetGame().GetPersonalityCount(), 12);
        GetGame().m_iLocalPlayer = 0;
        // Has to follow ReadMainIni, which assigns the stream to a game thread. Without an owner
        // the test's own thread can draw from it.
        GetGame().GetEngineRandom().setOwnerThread(-1);
    }
    void TearDown() override
    {
        GetApp().SetAppDirectory(m_saved);
        CompanyTest::TearDown();
    }

    TempDir m_dir;
    std::string m_saved;
    SavedRandomOwners m_owners; // the main ini hands the streams to the game's threads
};

TEST_F(Personalities, RenamingKeepsTenCharactersAndAddsTheSuffix)
{
    struct Case
    {
        // The longest name is cut to its first 10 characters, "Alexander " with the blank, before
        // " (AI)" is added. That is why the result has two blanks, and at 15 characters it still
        // fits the limit of 16.
        const char* name;
        uint8_t kind;
        // -1 stands for a random personality: a computer company is then called "Random" while a
        // human keeps its name. 12 is one past the last personality and leaves the name alone even
        // when renaming is asked for.
        int index;
        // When set, the company keeps its own name with the suffix. When clear, a computer company
        // takes the personality's name, cut to 16 characters.
        bool rename;
        const char* result;
        // The log gives the personality's full name, so "Commodore Vanderbilt" appears here
        // although the company is called "Commodore Vander".
        const char* line;
    } cases[] = {
        {"Alexander Hamilton", PLAYER_KIND_HUMAN, 3, true, "Alexander  (AI)", "Setting player 0 to Baron 3"},
        {"Ann", PLAYER_KIND_HUMAN, 3, true, "Ann (AI)", "Setting player 0 to Baron 3"},
        {"Ann", PLAYER_KIND_COMPUTER, 0, false, "Commodore Vander",
         "Setting player 0 to Commodore Vanderbilt"},
        {"Ann", PLAYER_KIND_COMPUTER, -1, false, "Random", "Setting player 0 to random"},
        {"Ann", PLAYER_KIND_HUMAN, -1, false, "Ann", "Setting player 0 to random"},
        {"Ann", PLAYER_KIND_COMPUTER, 12, true, "Ann", "Setting player 0 to a nonexistant personality: 12"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.result);
        CPlayer* p = addPlayer(c.kind, 0, c.name);
        ScopedCaptureLogger log;
        p->SetPersonality(c.index, c.rename);
        EXPECT_EQ(p->GetName(), c.result);
        EXPECT_EQ(p->GetPersonality(), c.index);
        EXPECT_TRUE(log->contains(c.line));
        // The table is emptied and set up again so that the next case's company is player 0 once
        // more, the number the log lines name.
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }
}

TEST_F(Personalities, AHumanHandedToTheComputerTakesTheNextFreePersonality)
{
    CPlayer* human = addPlayer(PLAYER_KIND_HUMAN, 0, "Ann");
    for (int held = 0; held < 12; ++held)
    {
        if (held == 4) continue;
        CPlayer* ai = addPlayer(PLAYER_KIND_COMPUTER, 0, "AI");
        if (!ai) break;
        ai->SetPersonality(held, false);
        // The table has kMaxPlayers + 1 places and the human holds one. With 4 skipped, the eighth
        // computer company takes personality 8 and fills it.
        if (players().GetCount() == kMaxPlayers + 1) break;
    }
    // Computer companies hold 0, 1, 2, 3, 5, 6, 7 and 8: the walk from any draw ends on 4 or 9.
    CRandomGenerator check("check");
    // A second generator with the same seed and range foretells the draw PickPersonality will
    // make, so the expected result holds whatever the seed yields.
    check.Seed(5);
    const int drawn = check.RandomQuiet(0, 11);
    // Seeded right before the call, because any draw in between would put the two generators out
    // of step.
    GetGame().GetEngineRandom().Seed(5);
    human->PickPersonality();
    // A free draw, 4 or 9 to 11, is taken as it is. A held one moves up to the next free index: 2
    // goes by way of 3 to 4, and 6 by way of 7 and 8 to 9.
    const int expected = drawn == 4 || (drawn >= 9) ? drawn : drawn < 4 ? 4 : 9;
    EXPECT_EQ(human->GetPersonality(), expected);
    EXPECT_EQ(human->GetType(), PLAYER_KIND_COMPUTER);
    EXPECT_EQ(human->GetName(), "Ann (AI)");
    // Only a human is handed over.
    human->PickPersonality();
    EXPECT_EQ(human->GetPersonality(), expected);
}

TEST_F(Company, ColourAndLogoClaims)
{
    CPlayer* ann = addPlayer();
    CPlayer* bob = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    // The claim and release lines are read back from the log below, and this switch turns them on.
    theDebugOptions.TRACE_LOGO_STUFF = 1;
    ScopedCaptureLogger log;

    EXPECT_TRUE(ann->SetColor(3, false));
    // The number is padded to two places, hence the two blanks before 3 and the single one before
    // 16.
    EXPECT_TRUE(log->contains("Claiming color  3; previously available"));
    EXPECT_TRUE(players().IsColorClaimed(3));
    log->clear();
    EXPECT_TRUE(ann->SetColor(3, false)); // its own again: no change, nothing logged
    EXPECT_TRUE(log->texts().empty());

    EXPECT_FALSE(bob->SetColor(3, false)); // another company's
    // A refused claim leaves the company without a colour.
    EXPECT_EQ(bob->GetColor(), -1);
    EXPECT_TRUE(bob->SetColor(kColors, false)); // the table holds the colour count itself
    EXPECT_FALSE(bob->SetColor(kColors + 1, true));
    EXPECT_FALSE(bob->SetColor(-1, true));
    // Force overrides the other company's claim, and the company's own earlier colour is given
    // back on the way, so 16 is free afterwards. Force does not help with numbers outside the
    // table, as the two refusals above show.
    EXPECT_TRUE(bob->SetColor(3, true)); // forced
    EXPECT_TRUE(log->contains("Releasing color 16; previously claimed"));
    EXPECT_TRUE(log->contains("Claiming color  3; previously claimed"));
    EXPECT_FALSE(players().IsColorClaimed(kColors));
    EXPECT_EQ(bob->GetColor(), 3);

    // Logo 0 is the shortline company's: taken only by force, and never released.
    EXPECT_FALSE(ann->SetLogo(0, false));
    // Unlike the colour count, the logo count itself is already out of range, even by force.
    EXPECT_FALSE(ann->SetLogo(kLogos, true));
    EXPECT_TRUE(ann->SetLogo(5, false));
    EXPECT_FALSE(bob->SetLogo(5, false));
    EXPECT_TRUE(bob->SetLogo(0, true));
    // Bob moves from logo 0 to 6. An ordinary logo would be released by this, but 0 stays claimed.
    EXPECT_TRUE(bob->SetLogo(6, false));
    EXPECT_TRUE(players().IsLogoClaimed(0));
    EXPECT_TRUE(players().IsLogoClaimed(6));

    // A company releases its claims when it goes.
    CPlayer* leaving = new CPlayer;
    EXPECT_TRUE(leaving->SetColor(10, false));
    EXPECT_TRUE(leaving->SetLogo(7, false));
    // Cleared so that the release lines found below can come from the destructor alone.
    log->clear();
    delete leaving;
    EXPECT_TRUE(log->contains("Releasing color 10; previously claimed"));
    EXPECT_TRUE(log->contains("Releasing logo  7; previously claimed"));
    EXPECT_FALSE(players().IsColorClaimed(10));
    EXPECT_FALSE(players().IsLogoClaimed(7));
}

TEST_F(Company, ThePlayerRecordTravelsByteForByte)
{
    // The record names start site 3, so four sites are needed for that index to exist.
    for (int i = 0; i < 4; ++i)
        AddStartSite("Albany", START_SITE_CITY, 0);

    // The record as another machine sends it, written out field by field.
    uint8_t record[kPlayerDataSize] = {};
    std::memcpy(record + 0, "Cornelius", 9);
    std::memcpy(record + 32, "New York Central", 16);
    std::memcpy(record + 96, "NYC", 3);
    record[134] = 7;                    // colour
    record[138] = 9;                    // logo
    record[142] = 2;                    // personality
    record[146] = PLAYER_KIND_COMPUTER; // kind
    record[147] = 1;                    // ready
    record[148] = 0x34;                 // network id 0x1234
    record[149] = 0x12;
    record[152] = 3; // start site

    PlayerData in;
    in.Read(record);
    CPlayer* p = addPlayer();
    ScopedCaptureLogger log;
    // Taking over the record also claims its colour and logo in the shared tables, as the checks
    // below show.
    EXPECT_EQ(p->SetPlayerData(in), 1);
    EXPECT_TRUE(log->contains("name(Cornelius), rr(New York Central), abbrev(NYC), color(7), logo(9)"));
    EXPECT_TRUE(players().IsColorClaimed(7));
    EXPECT_TRUE(players().IsLogoClaimed(9));
    EXPECT_EQ(p->GetStartSiteName(), "Albany");

    PlayerData out;
    p->GetPlayerData(out);
    uint8_t written[kPlayerDataSize];
    // The buffer is filled with a value the record doesn't hold. Write must therefore set every
    // byte, padding included, or the comparison finds a leftover 0xEE.
    std::memset(written, 0xEE, sizeof written);
    out.Write(written);
    EXPECT_EQ(std::memcmp(written, record, kPlayerDataSize), 0);

    // A ready byte of any nonzero value is ready; claims outside the tables count as none.
    record[147] = 0x80;
    // 200 lies beyond the colour table. The company held colour 7 until now, and the bad value
    // leaves it with -1 rather than with the old claim.
    record[134] = 200;
    record[138] = 0xFF;
    // The logo fills four bytes from 138, and all of them must be 0xFF to make a signed -1.
    record[139] = record[140] = record[141] = 0xFF; // -1
    in.Read(record);
    p->SetPlayerData(in);
    p->GetPlayerData(out);
    EXPECT_EQ(out.ready, 1);
    EXPECT_EQ(out.colour, -1);
    EXPECT_EQ(out.logo, -1);
}

TEST_F(Company, PingsMeasureTheRoundTrip)
{
    CPlayer p;
    p.SetReady(true);
    p.StartPing();
    // A ping in flight clears the ready flag, and the reply sets it again.
    EXPECT_FALSE(p.m_bReady);
    p.RecordPingReply();
    EXPECT_TRUE(p.m_bReady);
    // The measured time depends on the machine, so the checks only bound it: after one reply the
    // last ping must lie between the smallest and the largest.
    EXPECT_LE(p.GetSmallestPing(), p.GetLastPing());
    EXPECT_GE(p.GetLargestPing(), p.GetLastPing());
    EXPECT_LT(p.GetLastPing(), 99999u);
}

TEST_F(Company, BuyingAndScrappingLocomotives)
{
    struct Case
    {
        const char* name;
        bool buy;
        // Type 0 costs 100000 and brings 40000 when scrapped; type 1 costs 250000. Types -1 and 2
        // lie just outside the two that exist.
        int type, count;
        // A free trade moves locomotives without money in either direction, so it succeeds even at
        // -900000, far beyond the credit.
        bool free;
        // Cash may fall to -200000 and no further. A type 1 bought with 50000 ends exactly there
        // and is allowed; with 49999 it would end at -200001 and is refused, with cash and pool
        // untouched.
        int64_t cash;
        // Scrapping more than are idle is no error: asked for five of three, it scraps the three
        // and pays 3 * 40000 = 120000.
        int idleBefore;
        int result;
        int idleAfter;
        int64_t cashAfter;
    } cases[] = {
        {"buy two", true, 0, 2, false, 0, 0, PLAYER_OK, 2, -200000},
        {"buy on credit to the limit", true, 1, 1, false, 50000, 0, PLAYER_OK, 1, -200000},
        {"buy beyond the credit", true, 1, 1, false, 49999, 0, PLAYER_CANT_AFFORD, 0, 49999},
        {"a free one costs nothing", true, 1, 3, true, -900000, 0, PLAYER_OK, 3, -900000},
        {"scrap two of three", false, 0, 2, false, 0, 3, PLAYER_OK, 1, 80000},
        {"scrap five of three", false, 0, 5, false, 0, 3, PLAYER_OK, 0, 120000},
        {"scrap free", false, 0, 1, true, 0, 3, PLAYER_OK, 2, 0},
        {"count zero", true, 0, 0, false, 1000000, 0, PLAYER_BAD_COUNT, 0, 1000000},
        {"no such type", true, 2, 1, false, 1000000, 0, PLAYER_NO_LOCO_TYPE, 0, 1000000},
        {"negative type", false, -1, 1, false, 1000000, 0, PLAYER_NO_LOCO_TYPE, 0, 1000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
        if (c.idleBefore)
        {
            // The starting locomotives come through the same call, but free, so this works for a
            // company with no cash.
            ASSERT_EQ(p->BuyOrScrapTrains(true, c.type, c.idleBefore, true), PLAYER_OK);
        }
        p->SetCash(c.cash);
        EXPECT_EQ(p->BuyOrScrapTrains(c.buy, c.type, c.count, c.free), c.result);
        EXPECT_EQ(p->GetPoolCount(c.type), c.idleAfter);
        // No segment is involved here, so owned and idle must agree. For the types that don't
        // exist both getters answer 0.
        EXPECT_EQ(p->GetOwnedCount(c.type), c.idleAfter);
        EXPECT_EQ(p->GetCash(), c.cashAfter);
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }

    // Bought and sold money goes to its categories; the shortline company neither pays nor earns.
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    p->BuyOrScrapTrains(true, 0, 3, false);
    p->BuyOrScrapTrains(false, 0, 1, false);
    // The spending is booked as a positive sum under category 1 and the income under 19. The two
    // are kept apart, not netted.
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 1), 3 * kLoco0Price);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 19), kLoco0TradeIn);
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "SL");
    // Ten of type 1 would cost 2500000, far past the credit limit, yet the shortline company gets
    // them with no cash and its cash stays at 0.
    EXPECT_EQ(shortline->BuyOrScrapTrains(true, 1, 10, false), PLAYER_OK);
    EXPECT_EQ(shortline->GetCash(), 0);
    EXPECT_EQ(shortline->GetOwnedCount(1), 10);

    p->RemoveFromGame(false);
    EXPECT_EQ(p->BuyOrScrapTrains(true, 0, 1, false), PLAYER_OUT_OF_GAME);
}

TEST_F(Company, AssigningAndPoolingLocomotives)
{
    // Segment 0 and 2 are company 0's, 1 company 1's; 2 carries a locomotive of type 1 in its
    // freight slot, so type 0 finds no room there.
    struct Case
    {
        const char* name;
        bool assign;
        // The segment is checked before anything is bought: with another company's segment, or
        // index 9 which doesn't exist, the company still owns 3 although buying was allowed.
        int32_t segment;
        int type, count;
        // Allows the shortfall to be bought: 4 wanted with 1 idle buys 3, leaving 4 owned, none
        // idle and 4 on the segment. When not set, the order is refused whole and the single idle
        // one stays in the pool.
        bool buyMissing;
        int idleBefore;
        // 253 is the segment's own refusal handed back to the caller. The locomotives are then
        // still in the pool.
        int result;
        int idleAfter, ownedAfter, onSegment;
    } cases[] = {
        {"assign from the pool", true, 0, 0, 2, false, 3, PLAYER_OK, 1, 3, 2},
        {"too few idle", true, 0, 0, 4, false, 1, PLAYER_NOT_ENOUGH_IDLE, 1, 1, 0},
        {"buying the missing", true, 0, 0, 4, true, 1, PLAYER_OK, 0, 4, 4},
        {"another company's segment", true, 1, 0, 1, true, 3, PLAYER_NO_SEGMENT, 3, 3, 0},
        {"no such segment", true, 9, 0, 1, true, 3, PLAYER_NO_SEGMENT, 3, 3, 0},
        {"count zero", true, 0, 0, 0, true, 3, PLAYER_BAD_COUNT, 3, 3, 0},
        {"no such type", true, 0, 7, 1, true, 3, PLAYER_NO_LOCO_TYPE, 0, 0, 0},
        {"the segment refuses", true, 2, 0, 1, false, 3, 253, 3, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The segments are rebuilt for each case, so they get the indices 0 to 2 again and carry
        // nothing from the case before.
        GetGame().GetTrackSegmentArray().DeleteAll();
        addSegment(0, 10, true);
        addSegment(1, 10, true);
        ASSERT_EQ(addSegment(0, 10, true)->AddLocomotivesByType(1, 1, 1), 0);
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
        if (c.idleBefore) p->BuyOrScrapTrains(true, 0, c.idleBefore, true);
        // The 1 after the count selects the freight slot, the same one CountLocosOfType looks at
        // below.
        EXPECT_EQ(p->AssignOrPoolTrains(c.assign, c.segment, c.type, c.count, 1, c.buyMissing, false),
                  c.result);
        EXPECT_EQ(p->GetPoolCount(c.type), c.idleAfter);
        EXPECT_EQ(p->GetOwnedCount(c.type), c.ownedAfter);
        // Index 9 has no segment, so there is nothing to count in that case.
        if (const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(c.segment))
        {
            EXPECT_EQ(segment->CountLocosOfType(c.type, 1), c.onSegment);
        }
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }

    GetGame().GetTrackSegmentArray().DeleteAll();
    const CTrackSegment* segment = addSegment(0, 10, true);
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    // Buying the missing ones needs the money for them.
    EXPECT_EQ(p->AssignOrPoolTrains(true, 0, 1, 1, 0, true, false), PLAYER_CANT_AFFORD);
    p->SetCash(1000000);
    // The pool is empty, so the full five are bought, for 5 * 100000 = 500000.
    ASSERT_EQ(p->AssignOrPoolTrains(true, 0, 0, 5, 0, true, false), PLAYER_OK);
    EXPECT_EQ(p->GetCash(), 1000000 - 5 * kLoco0Price);
    // Pooling moves locomotives from the segment back to the idle ones; two of the five go, and
    // three stay.
    EXPECT_EQ(p->AssignOrPoolTrains(false, 0, 0, 2, 0, false, false), PLAYER_OK);
    EXPECT_EQ(p->GetPoolCount(0), 2);
    EXPECT_EQ(p->AssignOrPoolTrains(false, 0, 1, kPoolAllLocos, 0, false, false), 252); // none of that type
    // Takes the remaining three, which makes 2 + 3 = 5 idle.
    EXPECT_EQ(p->AssignOrPoolTrains(false, 0, 0, kPoolAllLocos, 0, false, false), PLAYER_OK);
    EXPECT_EQ(p->GetPoolCount(0), 5);
    EXPECT_EQ(segment->GetSlot(0).m_iCount, 0);
    // When its last locomotive leaves, the slot also forgets its type.
    EXPECT_EQ(segment->GetSlot(0).m_iType, -1);

    p->RemoveFromGame(false);
    EXPECT_EQ(p->AssignOrPoolTrains(true, 0, 0, 1, 0, true, false), PLAYER_OUT_OF_GAME);
    EXPECT_EQ(p->UpgradeTrains(0, 0, 1, 0, true), PLAYER_OUT_OF_GAME);
}

TEST_F(Company, AdjustingThePoolRefusesBadInput)
{
    CPlayer* p = addPlayer();
    p->BuyOrScrapTrains(true, 0, 2, true);
    ScopedCaptureLogger log;
    // Takes both idle locomotives out, down to exactly zero, which is allowed. Segment 4 doesn't
    // exist here; its number serves the log lines checked below.
    p->AdjustPool(4, 0, 2);
    EXPECT_EQ(p->GetPoolCount(0), 0);
    // One more would leave -1: the call logs that figure and throws, and the pool still reads 0
    // afterwards.
    EXPECT_ANY_THROW(p->AdjustPool(4, 0, 1));
    EXPECT_TRUE(log->contains("CPlayer::AdjustPool deducted 1 loco type 0 from pool of seg 4 leaving -1"));
    EXPECT_EQ(p->GetPoolCount(0), 0);
    // A type outside the table is logged and throws as well.
    EXPECT_ANY_THROW(p->AdjustPool(4, 5, 1));
    EXPECT_TRUE(
        log->contains("CPlayer::AdjustPool trying to deduct bad loco type 5 (count 1) from pool of seg 4"));
}

TEST_F(Company, PrestigeInAndOutOfBankruptcy)
{
    theDebugOptions.TRACE_PRESTIGE = 1;
    struct Case
    {
        const char* name;
        // Bankruptcy limits gains and not losses: kind 3 still earns half, 7 becoming 4 because
        // the half is rounded up, kind 1 earns nothing, and a loss of 4 counts in full.
        bool bankrupt, outOfGame;
        uint8_t kind;
        int start, points, prestigeKind;
        // What AwardPoints returns: the change really made, not the points asked for. 10 - 25
        // stops at 0, so the change is -10, while the log gives the unclamped -15.
        int change, total;
        const char* line;
    } cases[] = {
        {"plain", false, false, PLAYER_KIND_HUMAN, 10, 7, 1, 7, 17,
         "Player 0 got  7 points for test.  New point total:  17"},
        {"bankrupt, kind 3 halved up", true, false, PLAYER_KIND_HUMAN, 10, 7, 3, 4, 14,
         "Player 0 got  4 points for test (half of original value).  New point total:  14"},
        {"bankrupt, kind 1 refused", true, false, PLAYER_KIND_HUMAN, 10, 7, 1, 0, 10,
         "Player 0 didn't get  7 points for test because of bankruptcy.  New point total:  10"},
        {"bankrupt, losses still count", true, false, PLAYER_KIND_HUMAN, 10, -4, 4, -4, 6,
         "New point total:   6"},
        {"below zero stops at zero", false, false, PLAYER_KIND_HUMAN, 10, -25, 4, -10, 0,
         "New point total: -15"},
        {"out of the game", false, true, PLAYER_KIND_HUMAN, 10, 7, 1, 0, 10,
         "Player 0 didn't get  7 points for test because player is out of the game.  New point total:  10"},
        {"shortline company", false, false, PLAYER_KIND_SHORTLINE, 10, 7, 1, 0, 10, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayer* p = addPlayer(c.kind);
        // The points are set after entering bankruptcy, which takes its penalty.
        if (c.bankrupt) p->EnterBankruptcy(true);
        if (c.outOfGame) p->RemoveFromGame(false);
        p->SetPoints(c.start);
        ScopedCaptureLogger log;
        EXPECT_EQ(p->AwardPoints(c.points, "test", c.prestigeKind, 0), c.change);
        EXPECT_EQ(p->GetPoints(), c.total);
        // An empty text means the case makes no claim about the log.
        if (*c.line)
        {
            EXPECT_TRUE(log->contains(c.line));
        }
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }

    // The points earned go to category 40 at the time given, and to the kind's own category.
    CPlayer* p = addPlayer();
    GetGame().m_iGameTime = 1440 * 3;
    // Kind 13 has a category of its own, 59, which receives these 5 points. The 2 points of kind 8
    // below count towards the 7 in the total but leave 59 at 5.
    p->AwardPoints(5, "late", 13, 1440 * 3);
    p->AwardPoints(2, "none", 8, 1440 * 3);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, LedgerCategory::PointsEarned), 7);
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, LedgerCategory::PointsEarned), 7);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 59), 5);
}

// Four cities with known regions and countries, and a start site list that each test fills for
// itself, so that the city a company ends up with can be worked out by hand.
class Headquarters : public CompanyTest
{
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        // Cities 0 to 3: two in region 0, one in region 1, one in region 2 of country 1.
        addCity("Albany", 0, 0);
        addCity("Boston", 0, 0);
        addCity("Chicago", 1, 0);
        addCity("Toronto", 2, 1);
    }
    struct Site
    {
        const char* name;
        // -1 is the random site, 0 a city, 1 a region and 2 a country.
        int kind;
        // Read according to the kind: the number of a city, region or country, and -1 for the
        // random site.
        int index;
    };
    // The game's list holds these sites; a city site's index is its city.
    static void sites(std::initializer_list<Site> list)
    {
        // Emptied first, so that a site's position in the given list is also its index in the
        // game's list.
        GetStartSiteList().RemoveAll();
        for (const Site& site : list)
            AddStartSite(site.name, site.kind, site.index);
    }
    static Site site(const char* name, int kind, int index, uint16_t) { return {name, kind, index}; }
};

TEST_F(Headquarters, NoEligibleSiteFailsToCityZero)
{
    // Candidates are city sites, and this list has none: just the random site and a region.
    sites({site("Random", -1, -1, kNoHQCity), site("Ontario", 1, 2, kNoHQCity)});
    CPlayer* p = addPlayer();
    p->SetCurrentStartSite(0);
    ScopedCaptureLogger log;
    // The draw count is compared before and after, since a needless draw would shift every later
    // number in the engine's stream.
    const int draws = GetGame().GetEngineRandom().getDrawCount();
    // The fallback is a real choice: city 0 is set as the headquarters and marked with the
    // company. The start site becomes -1, though, because no site was chosen.
    EXPECT_EQ(p->PickHQCityNow(), 0);
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), draws);
    EXPECT_TRUE(log->contains(
        "CPlayer::PickHQCityNow for player 0 - found 0 eligible cities to randomly select from"));
    EXPECT_TRUE(log->contains("CPlayer::PickHQCityNow failed to find a HQ for player 0 (Ann)"));
    EXPECT_EQ(p->GetCurrentStartSite(), -1);
    EXPECT_EQ(p->GetStartSiteName(), "Unknown");
    EXPECT_EQ(p->GetHQCity(), 0);
    EXPECT_TRUE(GetGame().GetCity(0)->IsHQOf(0));
}

TEST_F(Headquarters, OneEligibleSiteIsTakenWithoutADraw)
{
    // Albany is another company's site and Chicago's region has another company's city site.
    sites({site("Random", -1, -1, kNoHQCity), site("Albany", 0, 0, 0), site("Boston", 0, 1, 1),
           site("Chicago", 0, 2, 2), site("Toronto", 0, 3, 3)});
    CPlayer* p = addPlayer();
    CPlayer* other = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    other->SetCurrentStartSite(3);
    CPlayer* third = addPlayer(PLAYER_KIND_COMPUTER, 0, "Cy");
    third->SetCurrentStartSite(1);
    // Region 0 is taken by Albany's holder; Toronto is the one left.
    p->SetCurrentStartSite(0);
    const int draws = GetGame().GetEngineRandom().getDrawCount();
    // The pick returns a city, not a site. With the random site leading the list, city 3 stands at
    // site 4, which is what the start site check below expects.
    EXPECT_EQ(p->PickHQCityNow(), 3);
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), draws);
    EXPECT_EQ(p->GetCurrentStartSite(), 4);
    EXPECT_EQ(p->GetStartSiteName(), "Toronto");
    // Choosing the headquarters also opens its country, here country 1.
    EXPECT_TRUE(p->HasCountryAccess(1));
}

TEST_F(Headquarters, SeveralEligibleSitesAreDrawnFrom)
{
    sites({site("Random", -1, -1, kNoHQCity), site("Albany", 0, 0, 0), site("Boston", 0, 1, 1),
           site("Chicago", 0, 2, 2), site("Toronto", 0, 3, 3)});
    CPlayer* p = addPlayer();
    p->SetCurrentStartSite(0);
    CRandomGenerator check("check");
    check.Seed(77);
    // Four candidates give a draw from 0 to 3, the position among them. They are listed in city
    // order behind the random site, so a draw of 2 means city 2, Chicago, at site 3.
    const int hint = check.RandomQuiet(0, 3);
    GetGame().GetEngineRandom().Seed(77);
    ScopedCaptureLogger log;
    EXPECT_EQ(p->PickHQCityNow(), hint);
    EXPECT_TRUE(log->contains("found 4 eligible cities"));
    EXPECT_TRUE(log->contains("has random site choice " + std::to_string(hint + 1) + " (" +
                              GetStartSiteList().GetSite(hint + 1)->m_sName + ") based on hint " +
                              std::to_string(hint)));
}

TEST_F(Headquarters, ARegionOrCountrySiteRestrictsTheDraw)
{
    // No random site leads this list; its first two entries are a region and a country, which
    // narrow the candidates to the cities inside them.
    sites({site("East", 1, 0, kNoHQCity), site("Canada", 2, 1, kNoHQCity), site("Albany", 0, 0, 0),
           site("Boston", 0, 1, 1), site("Chicago", 0, 2, 2), site("Toronto", 0, 3, 3)});
    CPlayer* p = addPlayer();
    p->SetCurrentStartSite(1); // Canada: Toronto only
    EXPECT_EQ(p->PickHQCityNow(), 3);
    CPlayer* q = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    q->SetCurrentStartSite(0); // East: Albany or Boston, though another company may be in the region
    // Two cities remain and the stream isn't seeded here, so either one is accepted.
    const int hq = q->PickHQCityNow();
    EXPECT_TRUE(hq == 0 || hq == 1) << hq;
}

TEST_F(Headquarters, AnAssumedSiteAndTheSessionsSiteName)
{
    sites({site("Random", -1, -1, kNoHQCity), site("Albany", 0, 0, 0), site("Chicago", 0, 2, 2)});
    theDebugOptions.TRACE_HQ_STUFF = 1;
    CPlayer* p = addPlayer();
    // With a city site already chosen, the pick takes that city without looking for candidates.
    p->SetCurrentStartSite(2);
    ScopedCaptureLogger log;
    EXPECT_EQ(p->PickHQCityNow(), 2);
    EXPECT_TRUE(log->contains("CPlayer::PickHQCityNow for player 0 has assumed site choice 2 (Chicago)"));
    EXPECT_TRUE(log->contains("CPlayer::SetHQCity player 0 (Ann) setting to 2"));

    CPlayer* q = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    // The session's site names are indexed by player number, and Bob is player 1.
    world.sessionSites[1] = "Albany";
    q->SetCurrentStartSite(kStartSiteFromSession);
    // The marker is kept as it is until the headquarters is picked. The session's name is then
    // looked up, and "Albany" leads to city 0.
    EXPECT_EQ(q->GetCurrentStartSite(), kStartSiteFromSession);
    EXPECT_EQ(q->PickHQCityNow(), 0);
    EXPECT_EQ(q->GetStartSiteName(), "Albany");

    // A site another company holds falls back to the default one, the random site leading the
    // map's list.
    CPlayer* r = addPlayer(PLAYER_KIND_COMPUTER, 0, "Cy");
    r->SetCurrentStartSite(2);
    EXPECT_EQ(r->GetCurrentStartSite(), 0);
    // An index beyond the three sites falls back the same way as a site already held.
    r->SetCurrentStartSite(7);
    EXPECT_EQ(r->GetCurrentStartSite(), 0);
    EXPECT_EQ(r->GetStartSiteName(), "Random");
}

TEST_F(Headquarters, CountryAccessAndTheHeadquarters)
{
    CGameOptions& options = GetGame().GetGameOptions();
    // The options belong to the shared game, so the old setting is kept and put back at the end.
    const bool strict = options.StrictNationalBorders;
    CPlayer* p = addPlayer();
    options.StrictNationalBorders = true;
    EXPECT_FALSE(p->HasCountryAccess(1));
    // Before a headquarters is set, its country reads as 0xFFFF and its region as -1, which match
    // no city: even city 0 is not in a home region.
    EXPECT_EQ(p->GetHQCountry(), 0xFFFF);
    EXPECT_EQ(p->GetHQRegion(), -1);
    EXPECT_FALSE(GetGame().GetCity(0)->IsInPlayersHomeRegion(p->GetPlayerId()));
    EXPECT_EQ(p->SetHQCity(3), 0);
    EXPECT_EQ(p->GetHQCity(), 3);
    EXPECT_EQ(p->GetHQCountry(), 1);
    EXPECT_EQ(p->GetHQRegion(), 2);
    EXPECT_TRUE(GetGame().GetCity(3)->IsInPlayersHomeRegion(p->GetPlayerId()));
    EXPECT_FALSE(GetGame().GetCity(2)->IsInPlayersHomeRegion(p->GetPlayerId()));
    // Player numbers just outside the slots, -1 and kPlayerSlotCount, are answered with false
    // instead of being used as an index.
    EXPECT_FALSE(GetGame().GetCity(3)->IsInPlayersHomeRegion(-1));
    EXPECT_FALSE(GetGame().GetCity(3)->IsInPlayersHomeRegion(kPlayerSlotCount));
    EXPECT_TRUE(p->HasCountryAccess(1));
    EXPECT_FALSE(p->HasCountryAccess(0));
    // Country numbers outside the table are likewise refused.
    EXPECT_FALSE(p->HasCountryAccess(-1));
    EXPECT_FALSE(p->HasCountryAccess(400));
    // City 99 doesn't exist, and the call reports -1.
    EXPECT_EQ(p->SetHQCity(99), -1);

    // A home outside country 0 brings the national railroad bonus (the game's scenario keeps its
    // default switch); access beyond the home country costs it.
    ASSERT_TRUE(GetGame().GetScenario()->GetUseDefaultNationalCreditModifiers());
    EXPECT_EQ(p->GetCreditRatingObject().CountModifiers(CREDIT_MOD_NATIONAL_RAILROAD), 1);
    // Access to the home country is not access abroad, so the bonus stays. Country 40 below does
    // count as abroad although no city lies in it.
    p->SetCountryAccess(1, true);
    EXPECT_EQ(p->GetCreditRatingObject().CountModifiers(CREDIT_MOD_NATIONAL_RAILROAD), 1);
    p->SetCountryAccess(40, true);
    EXPECT_TRUE(p->HasCountryAccess(40));
    EXPECT_EQ(p->GetCreditRatingObject().CountModifiers(CREDIT_MOD_NATIONAL_RAILROAD), 0);
    p->SetCountryAccess(40, false);
    EXPECT_FALSE(p->HasCountryAccess(40));

    // With strict borders off, access no longer depends on what was granted: country 0 opens
    // without a call to SetCountryAccess.
    options.StrictNationalBorders = false;
    EXPECT_TRUE(p->HasCountryAccess(0));
    // Strict again before the shortline company is asked, so that its access can come from its
    // kind alone. It has no headquarters and was granted nothing.
    options.StrictNationalBorders = true;
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "SL");
    EXPECT_TRUE(shortline->HasCountryAccess(0));

    // The easiest difficulty lifts a human's credit.
    options.Difficulty = 0;
    CPlayer* q = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    // The difficulty modifier is added when the headquarters is set, so the option has to be in
    // place before this call.
    q->SetHQCity(0);
    EXPECT_EQ(q->GetCreditRatingObject().CountModifiers(CREDIT_MOD_DIFFICULTY), 1);
    CPlayer* ai = addPlayer(PLAYER_KIND_COMPUTER, 0, "Cy");
    ai->SetHQCity(0);
    EXPECT_EQ(ai->GetCreditRatingObject().CountModifiers(CREDIT_MOD_DIFFICULTY), 0);

    // Leaving the game gives the headquarters up; a company out of the game sets none.
    p->RemoveFromGame(false);
    EXPECT_EQ(p->GetHQCity(), kNoHQCity);
    // The call reports 0 although nothing is set, so the result alone doesn't tell a caller that
    // the company has a headquarters.
    EXPECT_EQ(p->SetHQCity(1), 0);
    EXPECT_EQ(p->GetHQCity(), kNoHQCity);
    options.StrictNationalBorders = strict;
}

TEST_F(Headquarters, CitiesInRegions)
{
    CPlayer* p = addPlayer();
    ASSERT_EQ(p->m_iRegionCount, GetGame().GetTileGrid().GetRegionCount());
    ScopedCaptureLogger log;
    // Regions run from 0 to one less than the count. The count itself and -1 are just outside, and
    // each is logged.
    p->ChangeCitiesInRegion(p->m_iRegionCount, 1);
    EXPECT_TRUE(log->contains("CPlayer::ChangeCitiesInRegion(" + std::to_string(p->m_iRegionCount) +
                              ",1) region out of range"));
    p->ChangeCitiesInRegion(-1, 1);
    EXPECT_EQ(log->count("region out of range"), 2);
}

TEST_F(Headquarters, FirstContactIsAnnouncedOnce)
{
    GetGame().m_iEngineState = ENGINE_RUNNING;
    CPlayer* ann = addPlayer();
    CPlayer* bob = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "SL");
    // Bob gets a railroad name and Ann doesn't, so the announcement shows both the real name and
    // the "new company" placeholder.
    bob->SetRailroadNames("Bob's Line", "BL");
    ann->NoteFirstContact(1, 2, true);
    // One call records the meeting on both sides.
    EXPECT_TRUE(ann->HasMet(1));
    EXPECT_TRUE(bob->HasMet(0));
    ann->NoteFirstContact(1, 2, true);
    // Neither a repeat nor the same meeting seen from the other company makes a second
    // announcement.
    bob->NoteFirstContact(0, 2, true);
    // A meeting with the shortline company is recorded on both sides too, but stays out of the
    // ticker.
    ann->NoteFirstContact(2, 2, true);
    EXPECT_TRUE(ann->HasMet(2));
    EXPECT_TRUE(shortline->HasMet(0));
    bob->NoteFirstContact(0, 99, false);
    EXPECT_EQ(tickerTexts(),
              (std::vector<std::string>{"Ann (new company) meets Bob (Bob's Line) at Chicago"}));

    EXPECT_EQ(ann->GetMutualRelation(1), 1);
    ann->m_aiRelations[1] = 5;
    bob->m_aiRelations[0] = 3;
    // The two directions are stored separately, and 5 one way with 3 the other gives a mutual
    // relation of 3. For player 7, who isn't there, the answer is the starting value 1.
    EXPECT_EQ(ann->GetMutualRelation(1), 3);
    EXPECT_EQ(ann->GetMutualRelation(7), 1);
}

TEST_F(Company, SegmentsAndTheEndOfTheLastOne)
{
    CTrackSegment* a = addSegment(0, 40, true);
    // The second segment isn't complete, so the completed length below is 40 and not 65.
    CTrackSegment* b = addSegment(0, 25, false, 0, 500);
    CPlayer* p = addPlayer();
    p->AddSegment(a);
    p->AddSegment(b);
    EXPECT_EQ(p->GetSegmentCount(), 2);
    EXPECT_EQ(p->GetCompletedTrackLength(), 40);
    // The flag says whether losing the last segment ends the company. One segment is left here, so
    // nothing ends yet.
    p->RemoveSegment(a, true);
    EXPECT_FALSE(p->IsOutOfGame());
    p->RemoveSegment(a, true); // not held
    // This does remove the last segment, but with the flag off the company stays in the game.
    // Adding it back and removing it with the flag on ends the company.
    p->RemoveSegment(b, false);
    EXPECT_FALSE(p->IsOutOfGame());
    p->AddSegment(b);
    p->RemoveSegment(b, true);
    EXPECT_TRUE(p->IsOutOfGame());
    p->AddSegment(a); // not once out of the game
    EXPECT_EQ(p->GetSegmentCount(), 0);

    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "SL");
    shortline->AddSegment(a);
    // The shortline company survives the loss of its last segment even with the flag set.
    shortline->RemoveSegment(a, true);
    EXPECT_FALSE(shortline->IsOutOfGame());
}

TEST_F(Company, EightCompaniesAndTheShortlineCompanyFitEveryTable)
{
    GetGame().m_iEngineState = ENGINE_RUNNING;
    addCity("Albany", 0, 0);
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        CPlayer* p = addPlayer(id == kShortlineSlot ? PLAYER_KIND_SHORTLINE : PLAYER_KIND_COMPUTER, 1000000,
                               ("P" + std::to_string(id)).c_str());
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->GetPlayerId(), id);
        // Numbers from 1 up give each company a claim of its own without force. A logo equal to
        // the id would fail for the first company, since logo 0 can't be taken that way.
        EXPECT_TRUE(p->SetColor(id + 1, false));
        EXPECT_TRUE(p->SetLogo(id + 1, false));
        // A city can be the headquarters of several companies at once; here it serves every one of
        // them.
        EXPECT_EQ(p->SetHQCity(0), 0);
        EXPECT_EQ(p->BuyOrScrapTrains(true, 1, 2, false), PLAYER_OK);
    }
    {
        ScopedCaptureLogger log;
        // With every slot filled, one more company is refused with null and a log line.
        EXPECT_EQ(players().AddNewPlayer(), nullptr);
        EXPECT_TRUE(log->contains("CPlayerArray Failed to find place for new player in our array"));
    }
    // Each pair comes up twice, once from either side, so 9 companies make 72 calls. The eight
    // ordinary ones form 8 * 7 / 2 = 28 pairs, the number of announcements expected below.
    for (int a = 0; a < kPlayerSlotCount; ++a)
        for (int b = 0; b < kPlayerSlotCount; ++b)
            if (a != b) players().GetPlayer(a)->NoteFirstContact(b, 0, true);
    for (int a = 0; a < kPlayerSlotCount; ++a)
        for (int b = 0; b < kPlayerSlotCount; ++b)
            EXPECT_TRUE(a == b || players().GetPlayer(a)->HasMet(b)) << a << " " << b;
    // One announcement per pair of companies; the shortline company meets nobody in the news.
    EXPECT_EQ(tickerTexts().size(), (size_t)(kMaxPlayers * (kMaxPlayers - 1) / 2));
    // The last slot's mark on the city is still there beside those of the eight others.
    EXPECT_TRUE(GetGame().GetCity(0)->IsHQOf(kShortlineSlot));
}

} // namespace
