// The AI's text commands on the small shortline map (AAA, BBB, the shortline company's line between
// them) with two locomotive types, the shipped influence deck and eight companies: Dan, a computer
// company with his own line between the same cities, plays them. Each command word's move with
// its fields, the readings and lookups that give no move, and the dispatch of the typed update:
// bankruptcy on request, a ready move queued, an equal move reused, the two failures and an
// unreadable record.
#include "ai/AITextCommand.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIMoveUpgradeTrack.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "companies/CardDeck.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "tests/ai/ComputerCompanyFixture.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"
#include "tests/support/TestAIMove.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kAlpha = 0, kBeta = 1;
constexpr int kAAA = 0, kBBB = 1;
// The shipped deck's ids of the actions the commands name.
constexpr int kStrike = 65, kNewIndustry = 50, kSabotage = 22, kForceAuction = 48;

class TextCommandGame : public ComputerCompanyGame
{
protected:
    void SetUp() override
    {
        ComputerCompanyGame::SetUp();
        // Eight companies in all, so that 7 is the last company index.
        for (const char* name : {"Eve", "Fay", "Gus"})
            ASSERT_NE(addPlayer(name), nullptr);
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(GetGame().GetCardDeck()->ReadFromIni(cards.c_str()), 0);
        TakeRequests();
        log->clear();
    }
    void TearDown() override
    {
        GetGame().GetCardDeck()->Empty();
        ComputerCompanyGame::TearDown();
    }

    // The update the status screen sends: the typed command and its two numbers.
    static std::unique_ptr<CPacket> command(const CPlayer* to, const char* text, int32_t a = 0, int32_t b = 0)
    {
        Packet packet(256);
        packet.setTyped(true);
        packet.putString(text);
        packet.putLong(a);
        packet.putLong(b);
        return MakeUpdate(UPDATE_AI_FORCE_MOVE, to->GetPlayerId(),
                          std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize()));
    }
    void run(const char* text, int32_t a = 0, int32_t b = 0)
    {
        ai->ProcessUpdate(command(dan, text, a, b).get());
    }
    std::vector<CAIMove*> allMoves() const
    {
        std::vector<CAIMove*> out;
        for (LinkedListNode* node = ai->m_AllMoves.getHead(); node; node = node->next)
            out.push_back(static_cast<CAIMove*>(node->object));
        return out;
    }
};

// A move's type and the fields its command sets, in the order of the kind's constructor.
std::vector<int64_t> fieldsOf(const CAIMove* move)
{
    if (auto* m = dynamic_cast<const CAIMoveBuildTrack*>(move))
        return {AI_MOVE_BUILD_TRACK, m->m_iFromCity, m->m_iToCity, m->m_iSegment, m->m_iBonus};
    if (auto* m = dynamic_cast<const CAIMoveAssignTrain*>(move))
        return {AI_MOVE_ASSIGN_TRAIN, m->m_iLocoType, m->m_iCount, m->m_iService, m->m_iSegment};
    if (auto* m = dynamic_cast<const CAIMoveUpgradeTrack*>(move))
        return {AI_MOVE_UPGRADE_TRACK, m->m_iCommand, m->m_iSegment, m->m_iValue};
    if (auto* m = dynamic_cast<const CAIMoveBuyShortline*>(move))
        return {AI_MOVE_BUY_SHORTLINE, m->m_iSegment, m->m_iOfferPercent, m->m_bBribe, m->m_bThreaten};
    if (auto* m = dynamic_cast<const CAIMoveInfluence*>(move))
        return {AI_MOVE_INFLUENCE, m->m_iTargetKind, m->m_iTarget, (uint8_t)m->m_cAction};
    return {-1};
}

TEST_F(TextCommandGame, EachCommandWordBuildsItsMoveWithItsFields)
{
    const int32_t seg = own->GetId(), sl = line->GetId();
    const struct
    {
        const char* text;
        int32_t a, b;
        std::vector<int64_t> fields;
        int state;
    } cases[] = {
        {"build AAA BBB", 0, 0, {AI_MOVE_BUILD_TRACK, kAAA, kBBB, -1, 0}, MOVE_NEW},
        {"BUILD bbb aaa", 0, 0, {AI_MOVE_BUILD_TRACK, kBBB, kAAA, -1, 0}, MOVE_NEW},
        {"build AAA BBB and more", 0, 0, {AI_MOVE_BUILD_TRACK, kAAA, kBBB, -1, 0}, MOVE_NEW},
        {"asp AAA BBB Alpha 3", 0, 0, {AI_MOVE_ASSIGN_TRAIN, kAlpha, 3, 0, seg}, MOVE_READY},
        {"ASF bbb aaa beta 2", 0, 0, {AI_MOVE_ASSIGN_TRAIN, kBeta, 2, 1, seg}, MOVE_READY},
        {"asp AAA BBB Alpha -2", 0, 0, {AI_MOVE_ASSIGN_TRAIN, kAlpha, -2, 0, seg}, MOVE_READY},
        {"asp AAA BBB Alpha 32767", 0, 0, {AI_MOVE_ASSIGN_TRAIN, kAlpha, 32767, 0, seg}, MOVE_READY},
        {"upt AAA BBB 2", 0, 0, {AI_MOVE_UPGRADE_TRACK, COMMAND_UPGRADE_TRACK, seg, 2}, MOVE_READY},
        {"ups BBB AAA 3", 0, 0, {AI_MOVE_UPGRADE_TRACK, COMMAND_UPGRADE_SIGNALS, seg, 3}, MOVE_READY},
        {"UpE AAA BBB 1", 0, 0, {AI_MOVE_UPGRADE_TRACK, COMMAND_UPGRADE_ELECTRIC, seg, 1}, MOVE_READY},
        {"sl AAA BBB 60 1 0", 0, 0, {AI_MOVE_BUY_SHORTLINE, sl, 60, 1, 0}, MOVE_NEW},
        {"sl BBB AAA 100 0 -4", 0, 0, {AI_MOVE_BUY_SHORTLINE, sl, 100, 0, 1}, MOVE_NEW},
        {"sl AAA BBB 0 0 0", 0, 0, {AI_MOVE_BUY_SHORTLINE, sl, 0, 0, 0}, MOVE_NEW},
        // A company by its index; the numbers do not count then.
        {"inf Strike 1", 3, 99, {AI_MOVE_INFLUENCE, AI_INF_TARGET_PLAYER, 1, kStrike}, MOVE_NEW},
        {"inf strike 7", 0, 0, {AI_MOVE_INFLUENCE, AI_INF_TARGET_PLAYER, 7, kStrike}, MOVE_NEW},
        // Mode 1 a city, mode 3 a segment: the shortline's, or Dan's own.
        {"inf NewIndustry", 1, kBBB, {AI_MOVE_INFLUENCE, AI_INF_TARGET_CITY, kBBB, kNewIndustry}, MOVE_NEW},
        {"inf ForceAuction", 3, sl, {AI_MOVE_INFLUENCE, AI_INF_TARGET_TRACK_SL, sl, kForceAuction}, MOVE_NEW},
        {"inf NonUnionWorkers", 3, seg, {AI_MOVE_INFLUENCE, AI_INF_TARGET_TRACK_OWN, seg, 34}, MOVE_NEW},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        log->clear();
        std::unique_ptr<CAIMove> move(ParseAICommand(c.text, dan->GetPlayerId(), c.a, c.b));
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(fieldsOf(move.get()), c.fields);
        EXPECT_EQ(move->GetState(), c.state);
        EXPECT_EQ(move->m_pOwner, nullptr);
        EXPECT_TRUE(log->lines().empty());
    }
    // A rival's segment is an opposing one: Cal may sabotage Dan's line.
    std::unique_ptr<CAIMove> sabotage(ParseAICommand("inf Sabotage", cal->GetPlayerId(), 3, seg));
    ASSERT_NE(sabotage, nullptr);
    EXPECT_EQ(fieldsOf(sabotage.get()),
              (std::vector<int64_t>{AI_MOVE_INFLUENCE, AI_INF_TARGET_TRACK_OPP, seg, kSabotage}));
}

TEST_F(TextCommandGame, TextsThatNameNoValidMoveGiveNone)
{
    ASSERT_EQ(cal->GetPlayerId(), 2);
    const int32_t seg = own->GetId();
    const struct
    {
        const char* text;
        int player; // -1: Dan
        int32_t a, b;
        const char* logged; // a line that must be logged; null: nothing at all
    } cases[] = {
        {"build", -1, 0, 0, nullptr}, // no blank
        {"build AAA", -1, 0, 0, nullptr},
        {"build AAA ", -1, 0, 0, nullptr},
        {"build AAA ZZZ", -1, 0, 0, nullptr},
        {"build  ", -1, 0, 0, nullptr},
        {"asf AAA BBB Alpha 2", 2, 0, 0, nullptr}, // Cal: only Dan and the shortline have track there
        {"asp AAA BBB Gamma 3", -1, 0, 0, nullptr},
        {"asp AAA BBB Alpha", -1, 0, 0, nullptr},
        {"asp AAA BBB Alpha x", -1, 0, 0, nullptr},
        {"asp AAA BBB Alpha 3x", -1, 0, 0, nullptr},
        {"asp AAA BBB Alpha 32768", -1, 0, 0, nullptr}, // beyond the count's field
        {"asp AAA BBB Alpha -32769", -1, 0, 0, nullptr},
        {"upt AAA BBB", -1, 0, 0, nullptr},
        {"upt AAA BBB 2147483648", -1, 0, 0, nullptr},
        {"upt AAA ZZZ 2", -1, 0, 0, nullptr},
        {"sl AAA BBB 101 0 0", -1, 0, 0, nullptr}, // a percent outside 0..100
        {"sl AAA BBB -1 0 0", -1, 0, 0, nullptr},
        {"sl AAA BBB 60 1", -1, 0, 0, nullptr},
        {"sl AAA BBB 60 1 99999999999", -1, 0, 0, nullptr},
        {"inf Strike 8", -1, 0, 0, nullptr}, // eight companies: 0..7
        {"inf Strike -1", -1, 0, 0, nullptr},
        {"inf Strike", -1, 1, 1, nullptr}, // not an action against a city
        {"inf NoSuchAction", -1, 1, 1, nullptr},
        {"inf Sabotage", -1, 3, seg, nullptr},     // Dan's own segment is no rival's
        {"inf ForceAuction", -1, 3, 999, nullptr}, // no such segment
        {"inf Strike", -1, 7, 0, "Invalid selection for AI influence action"},
        {"upx AAA BBB 1", -1, 0, 0, "Unknown AI command: upx"},
        {"%s%n%x AAA", -1, 0, 0, "Unknown AI command: %s%n%x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        log->clear();
        const int16_t player = c.player < 0 ? dan->GetPlayerId() : (int16_t)c.player;
        std::unique_ptr<CAIMove> move(ParseAICommand(c.text, player, c.a, c.b));
        EXPECT_EQ(move, nullptr) << (move ? move->GetTypeName() : "");
        if (c.logged)
            EXPECT_EQ(log->count(c.logged), 1) << ::testing::PrintToString(log->texts());
        else
            EXPECT_TRUE(log->lines().empty()) << ::testing::PrintToString(log->texts());
    }
    EXPECT_EQ(ParseAICommand(nullptr, dan->GetPlayerId(), 0, 0), nullptr);
    // A word beyond the reading's width is logged cut.
    const std::string longWord(200, 'q');
    log->clear();
    EXPECT_EQ(ParseAICommand((longWord + " AAA").c_str(), dan->GetPlayerId(), 0, 0), nullptr);
    EXPECT_EQ(log->count("Unknown AI command: " + std::string(63, 'q')), 1);
    EXPECT_EQ(log->count(std::string(64, 'q')), 0);
}

TEST_F(TextCommandGame, GoBankruptAsksForBankruptcyWhateverItsCase)
{
    for (const char* text : {"gobankrupt", "GoBankrupt"})
    {
        SCOPED_TRACE(text);
        log->clear();
        run(text);
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, COMMAND_ENTER_BANKRUPTCY);
        EXPECT_EQ(posted[0].player, dan->GetPlayerId());
        EXPECT_TRUE(posted[0].payload.empty());
        const std::string line = "player " + std::to_string(dan->GetPlayerId()) + " enters bankruptcy";
        EXPECT_EQ(log->count(line), 1);
        for (const CapturedLine& l : log->lines())
            if (l.text.find(line) != std::string::npos) EXPECT_EQ(l.level, LOG_INFO);
        EXPECT_TRUE(allMoves().empty());
    }
    // Words after it make it a command word of its own, which is no command.
    run("gobankrupt now");
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_TRUE(log->contains("Unknown AI command: gobankrupt"));
}

TEST_F(TextCommandGame, AReadyMoveIsRegisteredAndQueued)
{
    run("asp AAA BBB Alpha 2");
    const std::vector<CAIMove*> moves = allMoves();
    ASSERT_EQ(moves.size(), 1u);
    CAIMove* move = moves[0];
    EXPECT_EQ(fieldsOf(move), (std::vector<int64_t>{AI_MOVE_ASSIGN_TRAIN, kAlpha, 2, 0, own->GetId()}));
    EXPECT_EQ(move->m_pOwner, ai.get());
    EXPECT_EQ(ai->m_MoveIndex.find(move), move);
    EXPECT_EQ(move->GetState(), MOVE_WAITING);
    EXPECT_EQ(ai->m_WaitingMoves.getHead()->object, move);
    // Init ran: the locomotives Dan lacks are priced.
    EXPECT_EQ(move->m_Resources[AI_RES_CASH], 2 * GetGame().GetLocoType(kAlpha)->GetPurchasePrice());
    EXPECT_FALSE(log->contains("Failed to send move"));

    // The next update sends it.
    ai->ProcessUpdate(MakeUpdate(UPDATE_AI_REQUEST_STATUS, dan->GetPlayerId()).get());
    EXPECT_EQ(ai->m_pCurrentMove, move);
}

TEST_F(TextCommandGame, AnEqualMoveTheAIHoldsIsUsedInstead)
{
    CAIMove* held = ai->NewMove<CAIMoveUpgradeTrack>(
        nullptr, AI_MOVE_UPGRADE_TRACK, (int32_t)COMMAND_UPGRADE_SIGNALS, own->GetId(), (int32_t)2);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->GetState(), MOVE_READY);
    // The same upgrade of the same segment, named the other way round.
    run("ups BBB AAA 2");
    EXPECT_EQ(allMoves(), std::vector<CAIMove*>{held});
    EXPECT_EQ(static_cast<CAIMoveUpgradeTrack*>(held)->m_iValue, 2);
    EXPECT_EQ(held->GetState(), MOVE_WAITING);
    EXPECT_EQ(ai->m_WaitingMoves.getCount(), 1);

    // Once waiting it cannot be sent again, and the AI keeps it.
    log->clear();
    run("ups AAA BBB 2");
    EXPECT_EQ(log->count("Failed to send move.  Move could not be immediately executed."), 1);
    EXPECT_EQ(allMoves(), std::vector<CAIMove*>{held});
    EXPECT_EQ(held->GetState(), MOVE_WAITING);
}

TEST_F(TextCommandGame, AMoveThatCannotBeSentIsRemovedAgain)
{
    // Dan's own line between the cities rules out an offer for the shortline's: Init fails it.
    run("sl AAA BBB 60 1 0");
    EXPECT_EQ(log->count("Failed to send move.  Move could not be immediately executed."), 1);
    EXPECT_TRUE(allMoves().empty());
    EXPECT_EQ(ai->m_MoveIndex.getRoot(), nullptr);

    // Without it the offer is ready, but another purchase already waits.
    dropOwnLine();
    CAIMove* waiting = ai->NewMove<CTestAIMove>(nullptr, AI_MOVE_BUY_SHORTLINE, AI_MOVE_BUY_SHORTLINE, 1);
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(ai->QueueMove(waiting));
    log->clear();
    run("sl AAA BBB 60 1 0");
    EXPECT_EQ(log->count("Failed to send move.  We probably had another track build in the queue already"),
              1);
    EXPECT_EQ(allMoves(), std::vector<CAIMove*>{waiting});

    // Alone it goes into the queue.
    ai->RemoveMove(waiting);
    log->clear();
    run("sl AAA BBB 60 1 0");
    EXPECT_FALSE(log->contains("Failed to send move"));
    ASSERT_EQ(allMoves().size(), 1u);
    EXPECT_EQ(fieldsOf(allMoves()[0]),
              (std::vector<int64_t>{AI_MOVE_BUY_SHORTLINE, line->GetId(), 60, 1, 0}));
    EXPECT_EQ(allMoves()[0]->GetState(), MOVE_WAITING);
}

TEST_F(TextCommandGame, AnUnreadableRecordChangesNothing)
{
    const auto bytesOf = [](const Packet& p)
    { return std::vector<uint8_t>(p.getBytes(), p.getBytes() + p.getUsedSize()); };
    Packet full(256);
    full.setTyped(true);
    full.putString("gobankrupt");
    full.putLong(0);
    full.putLong(0);
    const std::vector<uint8_t> whole = bytesOf(full);
    Packet untyped(256);
    untyped.putString("gobankrupt");
    untyped.putLong(0);
    untyped.putLong(0);
    Packet swapped(256);
    swapped.setTyped(true);
    swapped.putLong(0);
    swapped.putString("gobankrupt");
    swapped.putLong(0);
    Packet wordInstead(256);
    wordInstead.setTyped(true);
    wordInstead.putString("gobankrupt");
    wordInstead.putWord(0);
    wordInstead.putLong(0);
    const struct
    {
        const char* what;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"empty", {}},
        {"the flag alone", {1}},
        {"the command alone", std::vector<uint8_t>(whole.begin(), whole.end() - 10)},
        {"one number", std::vector<uint8_t>(whole.begin(), whole.end() - 5)},
        {"the last byte missing", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"a string longer than the record", std::vector<uint8_t>(whole.begin(), whole.begin() + 6)},
        {"untyped", bytesOf(untyped)},
        {"the fields swapped", bytesOf(swapped)},
        {"a word for a long", bytesOf(wordInstead)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log->clear();
        ai->ProcessUpdate(MakeUpdate(UPDATE_AI_FORCE_MOVE, dan->GetPlayerId(), c.payload).get());
        EXPECT_TRUE(TakeRequests().empty());
        EXPECT_TRUE(allMoves().empty());
        EXPECT_EQ(log->count("AI text command of " + std::to_string(c.payload.size()) +
                             " bytes ignored: unreadable"),
                  1);
    }
    // The whole record is read.
    ai->ProcessUpdate(MakeUpdate(UPDATE_AI_FORCE_MOVE, dan->GetPlayerId(), whole).get());
    EXPECT_EQ(TakeRequests(COMMAND_ENTER_BANKRUPTCY).size(), 1u);
}

} // namespace
