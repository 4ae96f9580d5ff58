// The influence deck: the card file reader with its codes and bounded lines, deals and refills on a
// seeded engine stream, the search for a card of a type and value, the deck's check, the actions'
// lookups and texts, and the packet forms of cards and of the older streams' deck.
#include "lib/ByteOrder.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/CardFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using card_test::cardFile;
using card_test::CardTest;
using card_test::problems;

// Packs four version parts into one number. The stream code below compares versions with >=, so
// the parts must weigh from left to right, with the last one least.
constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

using CardFile = CardTest;

// Loads a one-card file for each row and checks the fields read, in the order face value, type
// letter, copies, quoted text. A line that stops early still yields a card: what was read is kept
// and the rest falls back to defaults, value 1, type CARD_TYPE_ALL and 0 copies.
TEST_F(CardFile, CardLines)
{
    struct Case
    {
        const char* line;
        const char* name;
        int value; // face value
        int type;
        int copies;
        const char* text;
        // True when the reader logs a scan error. The warning does not reject the card. An unknown
        // type letter such as X gives CARD_TYPE_ALL without a warning.
        bool warned;
    };
    const Case cases[] = {
        {"Senator=3 g 4 \"A vote in the capital\"", "Senator", 3, CARD_TYPE_GOVERNMENT, 4,
         "A vote in the capital", false},
        {"Checkbook=0 M 2 \"Whatever it costs\"", "Checkbook", 0, CARD_TYPE_MONEY, 2, "Whatever it costs",
         false},
        {"Rumor=1 d 10 \"x\"", "Rumor", 1, CARD_TYPE_DIRTY_TRICKS, 10, "x", false},
        {"Odd=2 X 1 \"y\"", "Odd", 2, CARD_TYPE_ALL, 1, "y", false},
        {"Plain=2 P 3", "Plain", 2, CARD_TYPE_PUBLICITY, 3, "", true},
        {"Empty text=2 L 3 \"\"", "Empty text", 2, CARD_TYPE_LABOR, 3, "", true},
        {"Broken=abc", "Broken", 1, CARD_TYPE_ALL, 0, "", true},
        {"Letter only=4 ", "Letter only", 4, CARD_TYPE_ALL, 0, "", true},
        // The fields a byte holds: 300 copies are 44.
        {"Many=2 M 300 \"z\"", "Many", 2, CARD_TYPE_MONEY, 44, "z", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        ScopedCaptureLogger log;
        // A fatal assertion here and on the count keeps the test from following a null card
        // pointer below.
        ASSERT_EQ(load(cardFile(std::string(c.line) + "\n")), 0);
        ASSERT_EQ(deck().GetCardCount(), 1);
        const InfluenceCard* card = deck().GetCard(0);
        EXPECT_EQ(card->GetId(), 0);
        EXPECT_EQ(card->GetName(), c.name);
        EXPECT_EQ(card->GetFaceValue(), c.value);
        EXPECT_EQ(card->GetType(), c.type);
        EXPECT_EQ(card->GetCopies(), c.copies);
        EXPECT_EQ(card->GetText(), c.text);
        EXPECT_EQ(log->count("Error scanning inf. card string: "), c.warned ? 1 : 0);
    }
}

// Face value 0 marks a wild card: it plays as 6 and shows '*', while any type and name lookups
// work as for other cards. The valid types run from -1 (CARD_TYPE_ALL) to 4, so 5 and -2 on either
// side give "Unknown".
TEST_F(CardFile, CardValuesAndTypeTexts)
{
    ScopedCaptureLogger quiet;
    ASSERT_EQ(load(cardFile("Wild=0 G 1 \"w\"\nThree=3 M 1 \"t\"\nNone=2 Q 1 \"n\"\n")), 0);
    const InfluenceCard* wild = deck().GetCard(0);
    const InfluenceCard* three = deck().GetCard(1);
    EXPECT_EQ(wild->GetValue(), 6);
    EXPECT_EQ(wild->GetValueChar(), '*');
    EXPECT_EQ(three->GetValue(), 3);
    EXPECT_EQ(three->GetValueChar(), '3');
    EXPECT_STREQ(wild->GetTypeName(), CardTypeName(CARD_TYPE_GOVERNMENT));
    EXPECT_EQ(wild->GetTypeInitial(), CardTypeName(CARD_TYPE_GOVERNMENT)[0]);
    EXPECT_STREQ(deck().GetCard(2)->GetTypeName(), CardTypeName(CARD_TYPE_ALL));
    EXPECT_STREQ(CardTypeName(5), "Unknown");
    EXPECT_STREQ(CardTypeName(-2), "Unknown");
    // Table places are 0 to 2 here, so the first place past the end and a negative place both give
    // null instead of a card.
    EXPECT_EQ(deck().GetCard(3), nullptr);
    EXPECT_EQ(deck().GetCard(-1), nullptr);
}

// Loads one action line per row and checks what each field falls back to. The fields are id,
// title, type letters, value, description and second description, and scanning stops at the first
// one that does not match, so later fields keep their defaults.
TEST_F(CardFile, ActionLines)
{
    struct Case
    {
        const char* line;
        // How many fields the scan is expected to fill. Five are enough, because the second
        // description is then copied from the first; fewer than five logs an error, but the action
        // is still added.
        int fields;
        int id;
        const char* title;
        // One bit per type letter in either case: M 1, P 2, L 4, G 8, D 16. So "pG" is 2 + 8 = 10
        // and "DgLmP" is 31. Letters outside that set add nothing, which leaves "xyz M" at 1.
        int mask;
        int value;
        const char* description;
        const char* second;
    };
    const Case cases[] = {
        {" 65 \"Strike\" \"L\" 6 \"Crews walk out\" \"They walked out\"", 6, 65, "Strike", 4, 6,
         "Crews walk out", "They walked out"},
        {"64 \"Inquiry\" \"pG\" 5 \"Call for one\"", 5, 64, "Inquiry", 10, 5, "Call for one", "Call for one"},
        {"22 \"Every type\" \"DgLmP\" 3 \"d\" \"e\"", 6, 22, "Every type", 31, 3, "d", "e"},
        {"23 \"Unknown letters\" \"xyz M\" 2 \"d\" \"e\"", 6, 23, "Unknown letters", 1, 2, "d", "e"},
        {"47 \"Cheap\" \"M\" 4", 4, 47, "Cheap", 1, 4, "", ""},
        {"48 \"No value\" \"M\"", 3, 48, "No value", 1, 5, "", ""},
        {"49 \"No letters\" \"\" 4 \"d\" \"e\"", 2, 49, "No letters", 0, 5, "", ""},
        {"nothing", 0, 0, "", 0, 5, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        ScopedCaptureLogger log;
        // The single card is needed although only the action matters: a file without cards is
        // refused before its actions are taken.
        ASSERT_EQ(
            load(cardFile("A=1 M 1 \"a\"\n", std::string("[ActionTarget_Player]\nAct=") + c.line + "\n")), 0);
        ASSERT_EQ(deck().GetActionCount(INF_TARGET_PLAYER), 1);
        const InfluenceAction* action = deck().GetAction(INF_TARGET_PLAYER, 0);
        EXPECT_EQ(action->GetKey(), "Act");
        EXPECT_EQ(action->GetId(), c.id);
        EXPECT_EQ(action->GetTitle(), c.title);
        EXPECT_EQ(action->GetCardTypeMask(), c.mask);
        EXPECT_EQ(action->GetValue(), c.value);
        EXPECT_EQ(action->GetDescription(), c.description);
        EXPECT_EQ(action->GetSecondDescription(), c.second);
        EXPECT_EQ(log->count(std::string("Error scanning inf. action string: ") + c.line),
                  c.fields < 5 ? 1 : 0);
    }
}

// Checks that each section fills only the list of its own target kind, that section names match in
// any letter case, and that lookups stay within one kind.
TEST_F(CardFile, ActionSectionsByTargetKind)
{
    const std::string actions = "[ActionTarget_Track_Sl]\nProtect=47 \"P\" \"M\" 4 \"a\" \"b\"\n"
                                "Collapse=49 \"C\" \"D\" 7 \"a\" \"b\"\n"
                                "[actiontarget_city]\nLimit=51 \"L\" \"G\" 6 \"a\" \"b\"\n"
                                "[ActionTarget_General]\n";
    ScopedCaptureLogger log;
    ASSERT_EQ(load(cardFile("A=1 M 1 \"a\"\n", actions)), 0);
    EXPECT_TRUE(problems(*log).empty());
    // Indexed by target kind: one action for the city at 1 and two for shortline track at 6. The
    // general section is present but has no lines, so its count is 0 like that of an absent
    // section.
    const int expected[kInfluenceTargetKinds] = {0, 1, 0, 0, 0, 0, 2};
    for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
        EXPECT_EQ(deck().GetActionCount(kind), expected[kind]) << kind;
    EXPECT_EQ(deck().GetAction(INF_TARGET_TRACK_SL, 1)->GetKey(), "Collapse");
    EXPECT_EQ(deck().FindActionById(INF_TARGET_TRACK_SL, 49)->GetKey(), "Collapse");
    // Id 49 exists, but under shortline track; a search by id never crosses into another kind.
    EXPECT_EQ(deck().FindActionById(INF_TARGET_CITY, 49), nullptr);
    // The name searched is the key before the equals sign, not the quoted title. Letter case is
    // ignored but the whole key must match, so "Protec" finds nothing.
    EXPECT_EQ(deck().FindActionByName(INF_TARGET_TRACK_SL, "pROTECT")->GetId(), 47);
    EXPECT_EQ(deck().FindActionByName(INF_TARGET_TRACK_SL, "Protec"), nullptr);
    EXPECT_EQ(deck().FindActionByName(INF_TARGET_TRACK_SL, nullptr), nullptr);
    // The two kinds just outside the valid range must be answered with 0 or null, not used as an
    // index into the lists.
    for (int kind : {-1, kInfluenceTargetKinds})
    {
        EXPECT_EQ(deck().GetActionCount(kind), 0);
        EXPECT_EQ(deck().GetAction(kind, 0), nullptr);
        EXPECT_EQ(deck().FindActionById(kind, 47), nullptr);
        EXPECT_EQ(deck().FindActionByName(kind, "Protect"), nullptr);
    }
    EXPECT_EQ(deck().GetAction(INF_TARGET_TRACK_SL, 2), nullptr);

    // A second file replaces every list, and a missing section leaves its list empty.
    ASSERT_EQ(load(cardFile("A=1 M 1 \"a\"\n", "[ActionTarget_Player]\nRaid=67 \"R\" \"MD\" 7 \"a\"\n")), 0);
    EXPECT_EQ(deck().GetActionCount(INF_TARGET_PLAYER), 1);
    EXPECT_EQ(deck().GetActionCount(INF_TARGET_TRACK_SL), 0);
    EXPECT_EQ(deck().GetActionCount(INF_TARGET_CITY), 0);
}

// The value is read from its leading digits and whatever follows is dropped, so "12abc" gives 12.
// With no digits to read, or no such key, it is 500000.
TEST_F(CardFile, CashInValue)
{
    struct Case
    {
        const char* parameters;
        int32_t value;
    };
    const Case cases[] = {{"", 500000},
                          {"CashInValue=250000\n", 250000},
                          {"CashInValue= 1000 points\n", 1000},
                          {"CashInValue=12abc\n", 12},
                          {"CashInValue=abc\n", 500000},
                          {"Other=7\n", 500000}};
    // The rows share one deck, so their order tests something too: "abc" comes after a load that
    // set 12 and still gives 500000, which shows that a load starts from the default and not from
    // the previous value.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parameters);
        ASSERT_EQ(load(cardFile("A=1 M 1 \"a\"\n", "", c.parameters)), 0);
        EXPECT_EQ(deck().GetCashInValue(), c.value);
    }
}

// Checks the return codes of the reader, and that a file refused for having no cards leaves the
// table, the piles and the actions as they were.
TEST_F(CardFile, Codes)
{
    {
        ScopedCaptureLogger log;
        const std::string missing = dir.file("none.txt");
        EXPECT_EQ(deck().ReadFromIni(missing.c_str()), VASP_CARDFILE_FAILED_OPEN);
        EXPECT_TRUE(log->contains("CCardDeck::ReadFromIni(" + missing + ") err = 140"));
        EXPECT_EQ(load(""), VASP_CARDFILE_FAILED_OPEN);
        EXPECT_TRUE(log->contains("err = 142"));
    }
    // Sets up a state worth keeping: two kinds, 2 + 1 = 3 cards in the draw pile and one city
    // action, so that a partial overwrite by the refused files would show.
    loadAndRebuild(
        cardFile("A=1 M 2 \"a\"\nB=2 P 1 \"b\"\n", "[ActionTarget_City]\nX=50 \"x\" \"M\" 5 \"a\"\n"));
    // No cards: 151, and the deck keeps what it had.
    for (const char* text :
         {"[InfluenceCardData]\n", "[InfluenceParameters]\nCashInValue=9\n",
          "[InfluenceCardData]\n; only a comment\n[ActionTarget_City]\nY=51 \"y\" \"M\" 5 \"a\"\n"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(load(text), VASP_CARDFILE_NO_CARDS);
        EXPECT_EQ(deck().GetCardCount(), 2);
        EXPECT_EQ(deck().GetDrawPile().getUsedSize(), 3);
        // The third text has a well-formed city section with Y, yet X is still there: without
        // cards, the actions are not taken over either.
        EXPECT_EQ(deck().FindActionById(INF_TARGET_CITY, 50)->GetKey(), "X");
    }
}

// Piles and hands hold pointers to the cards of the deck's table. When a load replaces the table,
// they must be emptied as well, or they would go on pointing at cards of the old one.
TEST_F(CardFile, ANewTableEmptiesThePilesAndHands)
{
    loadAndRebuild(cardFile("A=1 M 2 \"a\"\nB=2 P 1 \"b\"\n"));
    CPlayer* ann = addPlayer();
    ann->GetCardHand().add(takeFromDraw("B"));
    deck().AddToDiscard(takeFromDraw("A"));
    ScopedCaptureLogger quiet;
    ASSERT_EQ(load(cardFile("C=3 G 1 \"c\"\n")), 0);
    EXPECT_EQ(deck().GetCardCount(), 1);
    // Loading does not fill the draw pile. Until Rebuild is called the table has its kinds but
    // there is nothing to deal.
    EXPECT_EQ(deck().GetDrawPile().getUsedSize(), 0);
    EXPECT_EQ(deck().GetDiscardPile().getUsedSize(), 0);
    EXPECT_EQ(ann->GetCardHand().getUsedSize(), 0);
    deck().Rebuild();
    EXPECT_EQ(names(deck().GetDrawPile()), std::vector<std::string>{"C"});
}

// Feeds the reader one very large card section and one very long action line, to check where it
// cuts and where it must not.
TEST_F(CardFile, LinesAndCountsAreBounded)
{
    // A title keeps 64 characters; the rest of a long line is read whole.
    const std::string title(200, 'T');
    const std::string description(100000, 'd');
    std::string cards;
    // Two kinds more than the reader accepts. They have 0 copies because only the table size is of
    // interest here.
    for (int i = 0; i < 65537; ++i)
        cards += "C" + std::to_string(i) + "=1 M 0 \"c\"\n";
    ScopedCaptureLogger log;
    ASSERT_EQ(load(cardFile(cards, "[ActionTarget_Player]\nLong=64 \"" + title + "\" \"P\" 5 \"" +
                                       description + "\" \"r\"\n")),
              0);
    // Card ids are 16-bit: the kinds past 65535 are not read.
    EXPECT_EQ(deck().GetCardCount(), 65535);
    // Ids start at 0, so the last of 65535 kinds has id 65534, and the card word, which is the id
    // plus 1, still fits in 16 bits at 65535.
    EXPECT_EQ(deck().GetCard(65534)->GetName(), "C65534");
    EXPECT_TRUE(log->contains("has 65537 cards, reading the first 65535"));
    const InfluenceAction* action = deck().GetAction(INF_TARGET_PLAYER, 0);
    EXPECT_EQ(action->GetTitle(), title.substr(0, 64));
    EXPECT_EQ(action->GetDescription(), description);
    // Finding the last field shows that the cut-off part of the title and the 100000 characters of
    // description were consumed, and not taken for the next fields.
    EXPECT_EQ(action->GetSecondDescription(), "r");
}

using CardDeal = CardTest;

// Deals the whole pile and checks the order against the seeded stream. The number drawn is a place
// in the pile, and removing a card closes the gap without reordering the rest. From A A B C D,
// place 4 is D; from A A B C, place 0 is A; then A again from A B C; then place 1 of B C is C, and
// B is left.
TEST_F(CardDeal, DealsFromTheSeededEngineStreamInTableOrder)
{
    loadAndRebuild(cardFile("A=1 M 2 \"a\"\nB=2 P 1 \"b\"\nC=0 G 1 \"c\"\nD=5 D 1 \"d\"\n"));
    EXPECT_EQ(names(deck().GetDrawPile()), (std::vector<std::string>{"A", "A", "B", "C", "D"}));
    CPlayer* ann = addPlayer();
    ScopedCaptureLogger log;
    card_test::traceCards(*log);
    // Logging of the single draws is on only around the deals, so that their range, result and
    // reason can be checked below.
    GetGame().GetEngineRandom().setLogAll(true);
    // Seed 42 draws 4 of 0..4, 0 of 0..3, 0 of 0..2, 1 of 0..1 and 0 of 0..0.
    std::vector<std::string> dealt;
    while (InfluenceCard* card = deck().Deal("Test deal"))
    {
        dealt.push_back(card->GetName());
        // A dealt card is in no pile, so the caller must put it somewhere. Without this line the
        // check made by the next deal would count a copy as missing, and the list of problems at
        // the end would not be empty.
        ann->GetCardHand().add(card);
    }
    GetGame().GetEngineRandom().setLogAll(false);
    EXPECT_EQ(dealt, (std::vector<std::string>{"D", "A", "A", "C", "B"}));
    // The empty pile draws nothing.
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), 5);
    EXPECT_TRUE(log->contains("random gen #1 - engine (0 to 4)=4: Dealing a card"));
    EXPECT_TRUE(log->contains(std::string("InfluenceCards: CCardDeck::Deal returning (i=4): D(3) ") +
                              CardTypeName(CARD_TYPE_DIRTY_TRICKS)));
    EXPECT_TRUE(problems(*log).empty());
}

// Follows one card through the discard pile and back. With a pile this small, each deal moves the
// discards back before it draws, so a card just discarded can be dealt again at once.
TEST_F(CardDeal, ADealRefillsFromTheDiscardPileFirst)
{
    loadAndRebuild(cardFile("A=1 M 2 \"a\"\nB=2 P 1 \"b\"\nC=0 G 1 \"c\"\nD=5 D 1 \"d\"\n"));
    CPlayer* ann = addPlayer();
    ScopedCaptureLogger log;
    card_test::traceCards(*log);
    InfluenceCard* d = deck().Deal("first");
    ASSERT_EQ(d->GetName(), "D");
    ann->GetCardHand().add(d);
    // Seed 42's second draw of 0..3 is 0: the first A, which goes to the discard pile.
    InfluenceCard* a = deck().Deal("second");
    ASSERT_EQ(a->GetName(), "A");
    deck().AddToDiscard(a);
    EXPECT_TRUE(log->contains("InfluenceCards: CCardDeck::AddToDiscard called: A(0) " +
                              std::string(CardTypeName(CARD_TYPE_MONEY))));
    // Clears what the first two deals and the discard logged, so that the refill's own lines are
    // the first two in the log.
    log->clear();
    // The refill puts A back behind the pile: A B C A. The third draw of 0..3 is 0, the fourth
    // of 0..2 is 2: the A that came back.
    EXPECT_EQ(deck().Deal("third")->GetName(), "A");
    EXPECT_EQ(deck().GetDiscardPile().getUsedSize(), 0);
    // A B C A lost its front card to the draw of 0. The returned copy stands at the end, not
    // beside the place it came from.
    EXPECT_EQ(names(deck().GetDrawPile()), (std::vector<std::string>{"B", "C", "A"}));
    const std::vector<std::string> lines = log->texts();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "InfluenceCards: CCardDeck::Refill called.  Discard list contains:");
    EXPECT_EQ(lines[1], "InfluenceCards:   A(0) " + std::string(CardTypeName(CARD_TYPE_MONEY)));
    // The third A is out of every pile: the next deal's check says so, and deals on.
    log->clear();
    EXPECT_EQ(deck().Deal("fourth")->GetName(), "A");
    // The order shows the steps inside Deal: it first verifies the deck under the caller's reason,
    // then refills, which verifies again under its own name. A failed check is only logged, and
    // the card is dealt all the same.
    EXPECT_EQ(problems(*log), (std::vector<std::string>{"Failed to verify influence deck in : fourth",
                                                        "Failed to verify influence deck in : Refill"}));
}

// Finds the exact limit for refilling: at 747 cards or more the discards stay where they are, at
// 746 they come back.
TEST_F(CardDeal, AFullDrawPileIsNotRefilled)
{
    // Three kinds are needed to get past the limit, since the copies of one kind are held in a
    // byte and cannot exceed 255.
    loadAndRebuild(cardFile("A=1 M 250 \"a\"\nB=2 P 250 \"b\"\nC=3 G 250 \"c\"\n"));
    ASSERT_EQ(deck().GetDrawPile().getUsedSize(), 750);
    CPlayer* ann = addPlayer();
    // Dealt from 750 cards, this leaves 749 in the draw pile and one in the discard pile, the card
    // that the loop watches.
    deck().AddToDiscard(deck().Deal("first"));
    // 749, 748 and 747 cards are more than the threshold: the discarded card stays.
    for (int pile = 749; pile > 746; --pile)
    {
        ASSERT_EQ(deck().GetDrawPile().getUsedSize(), pile);
        ann->GetCardHand().add(deck().Deal("more"));
        EXPECT_EQ(deck().GetDiscardPile().getUsedSize(), 1);
    }
    ASSERT_EQ(deck().GetDrawPile().getUsedSize(), 746);
    ann->GetCardHand().add(deck().Deal("refill"));
    EXPECT_EQ(deck().GetDiscardPile().getUsedSize(), 0);
    // The refill makes 746 + 1 = 747 and the deal takes one away, so the size is the same as
    // before although the discard pile was emptied.
    EXPECT_EQ(deck().GetDrawPile().getUsedSize(), 746);
    ScopedCaptureLogger log;
    // The 746 cards in the pile and the four in Ann's hand, three from the loop and one from the
    // last deal, make up the full 750.
    EXPECT_TRUE(deck().Verify("check"));
}

// Covers the search by type and value, where -1 for either means no restriction. Money 4 has no
// match at 4 or 5 and goes round to 0, the wild card; publicity 1 runs up through 2, 3 and 4 to
// reach 5. Starting values outside -1 to 5, such as 7 and -3, find nothing.
TEST_F(CardDeal, SpecificTypeAndValue)
{
    struct Case
    {
        int type;
        int value;
        const char* expected; // null: none
        // Expected calls of Refill. One comes at the start because four cards are below the limit;
        // a second follows when the first search fails, before the search gives up.
        int refills;
    };
    // M1, M3, wild M and P5; the search runs on from the value asked, 0 to 5 and round.
    const Case cases[] = {
        {CARD_TYPE_MONEY, 3, "M3", 1},
        {CARD_TYPE_MONEY, 2, "M3", 1},
        {CARD_TYPE_MONEY, 4, "Mwild", 1},
        {CARD_TYPE_MONEY, 5, "Mwild", 1},
        {CARD_TYPE_MONEY, 0, "Mwild", 1},
        {CARD_TYPE_PUBLICITY, 1, "P5", 1},
        {-1, 5, "P5", 1},
        {-1, 4, "P5", 1},
        {CARD_TYPE_PUBLICITY, -1, "P5", 1},
        {CARD_TYPE_LABOR, 2, nullptr, 2},
        {CARD_TYPE_LABOR, -1, nullptr, 2},
        {-1, 7, nullptr, 2},
        {CARD_TYPE_MONEY, -3, nullptr, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.value);
        loadAndRebuild(cardFile("M1=1 M 1 \"a\"\nM3=3 M 1 \"b\"\nMwild=0 M 1 \"c\"\nP5=5 P 1 \"d\"\n"));
        // Seeding again makes each row start from the same point of the stream and sets the draw
        // count back to 0, which the count check below relies on.
        GetGame().GetEngineRandom().Seed(42);
        ScopedCaptureLogger log;
        card_test::traceCards(*log);
        GetGame().GetEngineRandom().setLogAll(true);
        InfluenceCard* card = deck().GetSpecificCardTypeAndValue(c.type, c.value);
        GetGame().GetEngineRandom().setLogAll(false);
        EXPECT_EQ(card ? card->GetName() : std::string("none"), c.expected ? c.expected : "none");
        EXPECT_EQ(log->count("CCardDeck::Refill called."), c.refills);
        // One card matched: one draw of 0..0; none drawn when nothing matched.
        EXPECT_EQ(log->count("random gen #1 - engine (0 to 0)=0: Getting specific type and value card"),
                  c.expected ? 1 : 0);
        EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), c.expected ? 1 : 0);
        // The search takes the card out of the draw pile, so it has to be placed somewhere again
        // or the deck would be one card short.
        if (card) deck().AddToDiscard(card);
        EXPECT_TRUE(problems(*log).empty());
    }
}

// With value -1 the cards of the type form one pool and a single draw picks from it. The number
// counts matches, not pile places: 2 means the third money card, which stands at place 3, behind
// P2.
TEST_F(CardDeal, AnyValueDrawsAmongEveryMatch)
{
    loadAndRebuild(cardFile("M1=1 M 2 \"a\"\nP2=2 P 1 \"b\"\nM3=3 M 1 \"c\"\n"));
    ScopedCaptureLogger log;
    GetGame().GetEngineRandom().setLogAll(true);
    // The money cards are pile places 0, 1 and 3; seed 42 draws 2 of 0..2.
    InfluenceCard* card = deck().GetSpecificCardTypeAndValue(CARD_TYPE_MONEY, -1);
    GetGame().GetEngineRandom().setLogAll(false);
    EXPECT_TRUE(log->contains("random gen #1 - engine (0 to 2)=2: Getting specific type and value card"));
    EXPECT_EQ(card->GetName(), "M3");
    EXPECT_EQ(names(deck().GetDrawPile()), (std::vector<std::string>{"M1", "M1", "P2"}));
}

// The pile holds 750 cards once T and W are discarded, above the limit of 746, so the search does
// not refill at the start. Only its failure to find a match brings the discards back.
TEST_F(CardDeal, TheSearchRefillsOnceFromTheDiscardPile)
{
    // More than 746 cards: the search itself must refill to find the discarded kinds.
    loadAndRebuild(
        cardFile("F1=1 L 250 \"f\"\nF2=2 L 250 \"f\"\nF3=3 L 250 \"f\"\nT=4 G 1 \"t\"\nW=0 D 1 \"w\"\n"));
    deck().AddToDiscard(takeFromDraw("T"));
    deck().AddToDiscard(takeFromDraw("W"));
    ScopedCaptureLogger log;
    card_test::traceCards(*log);
    EXPECT_EQ(deck().GetSpecificCardTypeAndValue(CARD_TYPE_GOVERNMENT, 4)->GetName(), "T");
    EXPECT_EQ(log->count("CCardDeck::Refill called."), 1);
    EXPECT_EQ(deck().GetDiscardPile().getUsedSize(), 0);
    // The refill for T brought W back too, so this search finds it at once and the number of
    // refills stays at 1.
    EXPECT_EQ(deck().GetSpecificCardTypeAndValue(CARD_TYPE_DIRTY_TRICKS, -1)->GetName(), "W");
    // No money card exists in this deck. The search refills one time more, looks again and then
    // returns null instead of trying on.
    EXPECT_EQ(deck().GetSpecificCardTypeAndValue(CARD_TYPE_MONEY, 2), nullptr);
    EXPECT_EQ(log->count("CCardDeck::Refill called."), 2);
}

// Verify compares the copies found in the draw pile, the discard pile and the players' hands with
// the counts in the table. The test moves cards between these places, then breaks the balance in
// three ways and mends it.
TEST_F(CardDeal, VerifyCountsEveryPlace)
{
    loadAndRebuild(cardFile("A=1 M 2 \"a\"\nB=2 P 1 \"b\"\n"));
    CPlayer* ann = addPlayer();
    CPlayer* bob = addPlayer(PLAYER_KIND_SHORTLINE, 0, "Bob");
    ScopedCaptureLogger log;
    EXPECT_TRUE(deck().Verify("fresh"));
    ann->GetCardHand().add(takeFromDraw("A"));
    bob->GetCardHand().add(takeFromDraw("B"));
    deck().AddToDiscard(takeFromDraw("A"));
    EXPECT_TRUE(deck().Verify("spread"));
    EXPECT_TRUE(problems(*log).empty());

    // A copy too many, a copy missing, and a card of no kind of the deck each fail, and nothing
    // is repaired.
    ann->GetCardHand().add(deck().GetCard(1));
    EXPECT_FALSE(deck().Verify("twice"));
    // Takes back only the extra B at place 1 and leaves the A at place 0, so that the next failure
    // comes from the lost card alone.
    ann->GetCardHand().removeAt(1, false);
    bob->GetCardHand().removeAll();
    EXPECT_FALSE(deck().Verify("lost"));
    bob->GetCardHand().add(deck().GetCard(1));
    // Carries the same id, name, type and copies as the deck's A but is a separate object, so
    // looking like a deck card is not enough to pass.
    InfluenceCard stranger(0, "A", "", 1, CARD_TYPE_MONEY, 2);
    deck().GetDiscardPile().add(&stranger);
    EXPECT_FALSE(deck().Verify("stranger"));
    // The pile holds a pointer to a local object here, so it must be taken out again before the
    // test ends and the object goes away.
    deck().GetDiscardPile().remove(&stranger, false);
    EXPECT_TRUE(deck().Verify("mended"));
    EXPECT_EQ(problems(*log), (std::vector<std::string>{"Failed to verify influence deck in : twice",
                                                        "Failed to verify influence deck in : lost",
                                                        "Failed to verify influence deck in : stranger"}));
    EXPECT_EQ(ann->GetCardHand().getUsedSize(), 1);
}

// Rebuild and Empty both clear the discard pile and the hands. Rebuild then fills the draw pile
// from the table, while Empty leaves it bare.
TEST_F(CardDeal, RebuildAndEmptyReachEveryHand)
{
    loadAndRebuild(cardFile("A=1 M 2 \"a\"\nB=2 P 0 \"b\"\nC=0 G 1 \"c\"\n"));
    CPlayer* ann = addPlayer();
    ann->GetCardHand().add(takeFromDraw("C"));
    deck().AddToDiscard(takeFromDraw("A"));
    deck().Rebuild();
    // C came back from Ann's hand and A from the discard pile, in table order. B has 0 copies, so
    // it is a kind in the table but puts no card in the pile.
    EXPECT_EQ(names(deck().GetDrawPile()), (std::vector<std::string>{"A", "A", "C"}));
    EXPECT_EQ(deck().GetDiscardPile().getUsedSize(), 0);
    EXPECT_EQ(ann->GetCardHand().getUsedSize(), 0);
    ann->GetCardHand().add(takeFromDraw("C"));
    deck().Empty();
    EXPECT_EQ(deck().GetDrawPile().getUsedSize(), 0);
    EXPECT_EQ(ann->GetCardHand().getUsedSize(), 0);
    // Empty removes the cards in play, not the table, so a later Rebuild could fill the pile
    // again. Until then a deal has nothing to give and returns null.
    EXPECT_EQ(deck().GetCardCount(), 3);
    EXPECT_EQ(deck().Deal("empty"), nullptr);
}

// A card word is the card's id plus 1, with kNoCardWord for no card. Id 1 therefore becomes 2, and
// word 2 leads back to the same object. With two kinds, word 3 is the first one past the table and
// gives null, as does the largest 32-bit value.
TEST_F(CardDeal, CardWords)
{
    loadAndRebuild(cardFile("A=1 M 1 \"a\"\nB=2 P 1 \"b\"\n"));
    EXPECT_EQ(CCardDeck::GetCardWord(nullptr), kNoCardWord);
    EXPECT_EQ(CCardDeck::GetCardWord(deck().GetCard(1)), 2u);
    EXPECT_EQ(deck().GetCardFromWord(2), deck().GetCard(1));
    EXPECT_EQ(deck().GetCardFromWord(1), deck().GetCard(0));
    EXPECT_EQ(deck().GetCardFromWord(kNoCardWord), nullptr);
    EXPECT_EQ(deck().GetCardFromWord(3), nullptr);
    EXPECT_EQ(deck().GetCardFromWord(0xFFFFFFFFu), nullptr);
}

using InfluenceActions = CardTest;

// Segments as the target texts see them.
class SegmentNames : public CInfluenceWorld
{
public:
    bool GetSegmentOwnerAndName(int32_t segment, bool includeDeleted, int& owner, std::string& name) override
    {
        // Segment 7 is always found and belongs to player 1. Segment 8 stands for a deleted one:
        // it is found only when the caller asks for deleted segments too.
        if (segment == 7 || (segment == 8 && includeDeleted))
        {
            owner = segment == 7 ? 1 : 2;
            name = segment == 7 ? "Albany - Troy" : "Old Line";
            return true;
        }
        return false;
    }
};

// Checks the text shown for a target of each kind and the cost of an action against a city.
// Unknown ids and kinds without a target text give an empty text instead of an error.
TEST_F(InfluenceActions, TargetTextsAndCosts)
{
    addPlayer(PLAYER_KIND_HUMAN, 0, "Ann");
    addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    addPlayer(PLAYER_KIND_SHORTLINE, 0, "Lines");
    CCity* albany = addCity("Albany", 0, 0);
    SegmentNames segments;
    // The world is handed over by address, so the local object must stay alive as long as target
    // texts are looked up.
    SetInfluenceWorld(&segments);
    const std::string shortline = theStringTable.GetFirstString(SID_Shortline);
    struct Case
    {
        int kind;
        int32_t target;
        std::string text;
    };
    // Players are numbered in the order added, so target 1 is Bob. Opponents' track is looked up
    // without deleted segments, which is why 8 is empty there but named for shortline track.
    // Shortline track shows the general word from the string table even for segment 7, whose owner
    // is Bob.
    const Case cases[] = {
        {INF_TARGET_PLAYER, 1, "Bob"},
        {INF_TARGET_PLAYER, 9, ""},
        {INF_TARGET_CITY, albany->GetId(), "Albany"},
        {INF_TARGET_CITY, 999, ""},
        {INF_TARGET_AUCTION, 1, ""},
        {INF_TARGET_GENERAL, 1, ""},
        {INF_TARGET_TRACK_OWN, 7, ""},
        {INF_TARGET_TRACK_OPP, 7, "Bob - Albany - Troy"},
        {INF_TARGET_TRACK_OPP, 8, ""},
        {INF_TARGET_TRACK_SL, 7, shortline + " - Albany - Troy"},
        {INF_TARGET_TRACK_SL, 8, shortline + " - Old Line"},
        {INF_TARGET_TRACK_SL, 9, ""},
        {9, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InfluenceAction::GetTargetText(c.kind, c.target), c.text) << c.kind << " " << c.target;

    // The limit-access action costs 4 in a city where the player has its headquarters.
    albany->SetHQ(1, true);
    InfluenceAction limit;
    limit.SetId(kLimitAccessActionId);
    limit.SetValue(6);
    InfluenceAction favor;
    // A second action with the same value but another id, to show that the lower cost hangs on the
    // action and not on the city alone.
    favor.SetId(52);
    favor.SetValue(6);
    EXPECT_EQ(limit.GetValueForTarget(1, albany->GetId()), 4);
    EXPECT_EQ(limit.GetValueForTarget(0, albany->GetId()), 6);
    // Without a definite player, or with a city that does not exist, no headquarters can be
    // matched and the full value of 6 applies.
    EXPECT_EQ(limit.GetValueForTarget(kAnyInfluencePlayer, albany->GetId()), 6);
    EXPECT_EQ(limit.GetValueForTarget(1, 999), 6);
    EXPECT_EQ(favor.GetValueForTarget(1, albany->GetId()), 6);
    EXPECT_EQ(InfluenceAction().GetValue(), kDefaultActionValue);
}

// Letters map to bits in either case: m is 1 and G is 8, which makes 9. Labor's bit, 4, is not in
// it.
TEST_F(InfluenceActions, CardTypeMask)
{
    InfluenceAction action;
    action.SetCardTypeMask(ActionMaskBitOfLetter('m') | ActionMaskBitOfLetter('G'));
    EXPECT_EQ(action.GetCardTypeMask(), 9);
    EXPECT_TRUE(action.AcceptsCardType(CARD_TYPE_MONEY));
    EXPECT_TRUE(action.AcceptsCardType(CARD_TYPE_GOVERNMENT));
    EXPECT_FALSE(action.AcceptsCardType(CARD_TYPE_LABOR));
    // Bit 5 is set in 0xFF, so type 5 would pass a plain bit test; the type must be checked
    // against its range first. That also keeps -1 and 32 from being used as shift counts, which
    // C++ leaves undefined for a 32-bit int.
    action.SetCardTypeMask(0xFF);
    for (int type : {-1, 5, 31, 32})
        EXPECT_FALSE(action.AcceptsCardType(type)) << type;
}

using CardPackets = CardTest;

// Pins the byte layout of a card and reads it back. Packets written by one build are read by
// another, so a change of order or width here is a change of format.
TEST_F(CardPackets, CardFormRoundTrip)
{
    InfluenceCard card(2, "Ab", "", 3, CARD_TYPE_ALL, 4);
    Packet packet;
    card.write(packet);
    // One leading byte of the packet comes before the card. Then follow the id as a
    // high-byte-first word, the name and the text, each after a two-byte length, and one byte each
    // for face value, type and copies. CARD_TYPE_ALL is -1 and travels as 0xFF, so the reader has
    // to take that byte as signed.
    const std::vector<uint8_t> expected = {0, 0, 2, 0, 2, 'A', 'b', 0, 0, 3, 0xFF, 4};
    EXPECT_EQ(std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize()), expected);
    Packet in(packet.getBytes(), packet.getUsedSize());
    InfluenceCard back;
    back.read(in, CVersionedArchive::GetCurrentVersion());
    EXPECT_FALSE(in.hasError());
    EXPECT_EQ(back.GetId(), 2);
    EXPECT_EQ(back.GetName(), "Ab");
    EXPECT_EQ(back.GetFaceValue(), 3);
    EXPECT_EQ(back.GetType(), CARD_TYPE_ALL);
    EXPECT_EQ(back.GetCopies(), 4);
    EXPECT_EQ(InfluenceCard().GetName(), "Influence Card");
    EXPECT_EQ(card.compare(&back, 0), 0);
    InfluenceCard later(3, "C", "", 1, 0, 1);
    EXPECT_EQ(card.compare(&later, 0), -1);
    EXPECT_EQ(later.compare(&card, 0), 1);
}

// The older streams' deck as a writer of that time laid it out.
std::vector<uint8_t> oldDeck(uint32_t version, int16_t cards, int8_t actionsOfKind5)
{
    Packet p;
    p.putWord(cards);
    if (version >= V(0, 0, 5, 25)) p.putLong(1000);
    for (int i = 0; i < cards; ++i)
    {
        // Ids from 100 up are deliberately unlike the places in the table, so the test can tell
        // that the reader numbers the cards itself.
        p.putWord((int16_t)(100 + i));
        p.putString("Card" + std::to_string(i));
        p.putString("text");
        p.putByte((uint8_t)(i % 6));
        p.putByte((uint8_t)(i % 5));
        p.putByte(2);
    }
    // Each target kind has a count byte even when it has no actions. Only kind 5, opponents'
    // track, gets some here.
    for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
    {
        // The count is written signed, so a negative one can be put into the stream; the loop
        // after it then writes no actions.
        p.putChar(kind == 5 ? actionsOfKind5 : 0);
        for (int i = 0; kind == 5 && i < actionsOfKind5; ++i)
        {
            p.putString(i == 0 ? "Sabotage" : "Inspect");
            p.putString(i == 0 ? "Wreck the line" : "Close the line");
            p.putString("No trains run");
            // Id, value and type mask take a byte each; 16 is the dirty tricks bit. The form has a
            // single description, with no field for a second one.
            p.putByte((uint8_t)(22 + i));
            p.putByte(5);
            p.putByte(16);
        }
    }
    return std::vector<uint8_t>(p.getBytes(), p.getBytes() + p.getUsedSize());
}

// Reads the deck from three stream versions in turn over a deck that is already in use, and checks
// that cards, actions, piles and hands are replaced together.
TEST_F(CardPackets, OlderStreamsCarryTheDeck)
{
    loadAndRebuild(
        cardFile("A=1 M 2 \"a\"\n", "[ActionTarget_City]\nX=50 \"x\" \"M\" 5 \"a\"\n", "CashInValue=777\n"));
    CPlayer* ann = addPlayer();
    ann->GetCardHand().add(takeFromDraw("A"));
    // The order of versions matters. The first carries no cash-in value, so the 777 from the file
    // must survive it; once the next has set 1000, that could no longer be seen.
    for (uint32_t version : {V(0, 0, 5, 24), V(0, 0, 5, 25), V(0, 0, 5, 28)})
    {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = oldDeck(version, 3, 2);
        Packet packet(bytes.data(), (int)bytes.size());
        ASSERT_TRUE(deck().ReadActionsFromPacket(packet, version));
        // Reading must stop exactly at the end of the bytes. A field skipped or read twice would
        // leave the position short or run past it, and spoil whatever follows in a longer stream.
        EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
        EXPECT_EQ(deck().GetCashInValue(), version >= V(0, 0, 5, 25) ? 1000 : 777);
        ASSERT_EQ(deck().GetCardCount(), 3);
        // Ids are the places in the table.
        EXPECT_EQ(deck().GetCard(2)->GetId(), 2);
        EXPECT_EQ(deck().GetCard(2)->GetName(), "Card2");
        EXPECT_EQ(deck().GetCard(2)->GetType(), CARD_TYPE_LABOR);
        EXPECT_EQ(deck().GetActionCount(INF_TARGET_CITY), 0);
        ASSERT_EQ(deck().GetActionCount(INF_TARGET_TRACK_OPP), 2);
        const InfluenceAction* inspect = deck().FindActionById(INF_TARGET_TRACK_OPP, 23);
        EXPECT_EQ(inspect->GetKey(), "Inspect");
        EXPECT_EQ(inspect->GetTitle(), "Close the line");
        EXPECT_EQ(inspect->GetDescription(), "No trains run");
        // The stream holds one description, so the reader uses it for both, just as the file
        // reader does for a line with five fields.
        EXPECT_EQ(inspect->GetSecondDescription(), "No trains run");
        EXPECT_EQ(inspect->GetValue(), 5);
        EXPECT_EQ(inspect->GetCardTypeMask(), 16);
        // As with a file, the new table empties the hands and leaves the draw pile empty until
        // Rebuild.
        EXPECT_EQ(ann->GetCardHand().getUsedSize(), 0);
        EXPECT_EQ(deck().GetDrawPile().getUsedSize(), 0);
    }
    // An action writes the same form back.
    Packet out;
    deck().GetAction(INF_TARGET_TRACK_OPP, 0)->write(out);
    Packet in(out.getBytes(), out.getUsedSize());
    InfluenceAction copy;
    copy.read(in, V(0, 0, 5, 28));
    EXPECT_FALSE(in.hasError());
    EXPECT_EQ(copy.GetKey(), "Sabotage");
    EXPECT_EQ(copy.GetId(), 22);
    EXPECT_EQ(copy.GetTitle(), "Wreck the line");
}

// Feeds the reader counts that cannot be true and streams that end too early. Each must make it
// return false instead of reading on.
TEST_F(CardPackets, ImpossibleOlderStreamsAreRefused)
{
    loadAndRebuild(cardFile("A=1 M 2 \"a\"\n"));
    ScopedCaptureLogger log;
    {
        // 40000 cards cannot fit in the bytes that follow: nothing is made or changed.
        const std::vector<uint8_t> bytes = oldDeck(V(0, 0, 5, 28), 2, 0);
        std::vector<uint8_t> forged = bytes;
        // The card count follows the packet's leading byte, high byte first: 0x9C40 is 40000. As a
        // signed word it would be negative, so the logged 40000 also shows that the count is read
        // as unsigned.
        forged[1] = 0x9C;
        forged[2] = 0x40;
        Packet packet(forged.data(), (int)forged.size());
        EXPECT_FALSE(deck().ReadActionsFromPacket(packet, V(0, 0, 5, 28)));
        EXPECT_EQ(deck().GetCardCount(), 1);
        EXPECT_TRUE(log->contains("CCardDeck::ReadActionsFromPacket bad card count 40000"));
    }
    {
        const std::vector<uint8_t> bytes = oldDeck(V(0, 0, 5, 28), 2, -3);
        Packet packet(bytes.data(), (int)bytes.size());
        EXPECT_FALSE(deck().ReadActionsFromPacket(packet, V(0, 0, 5, 28)));
        EXPECT_TRUE(log->contains("CCardDeck::ReadActionsFromPacket bad action count -3"));
    }
    // The cuts land in different fields. The last byte is the action count of the last kind; 5
    // bytes reach the end of the second action's description; 30 bytes end inside its title,
    // leaving "Clo" of "Close the line".
    for (size_t cut : {1u, 5u, 30u})
    {
        const std::vector<uint8_t> bytes = oldDeck(V(0, 0, 5, 28), 2, 2);
        Packet packet(bytes.data(), (int)(bytes.size() - cut));
        EXPECT_FALSE(deck().ReadActionsFromPacket(packet, V(0, 0, 5, 28))) << cut;
    }
}

} // namespace
