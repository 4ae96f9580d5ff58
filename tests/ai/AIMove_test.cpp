// Moves as all kinds share them: the resources record's text and stream, the move stream typed and
// untyped byte by byte, bad tags and markers read on, the factory's refusals, the priority order as
// the projects' sort uses it, the identity order as the AI player's move index uses it, and the
// state characters. The test kind stands for the real kinds.
#include "ai/AIMove.h"

#include "ai/AIPlayer.h"
#include "engine/Game.h"
#include "lib/ArrayList.h"
#include "lib/ObjectTree.h"
#include "lib/Packet.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedStringTable.h"
#include "tests/support/TestAIMove.h"
#include "tests/support/TestAIProject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// The game time while a case runs, put back after it.
class ScopedGameTime
{
public:
    // The old tick is saved in the initialiser, before the body overwrites it. Scopes nest: in the
    // read-back case below, an inner scope of 9000 ends with each round and puts back the 4321 of
    // the sample's own scope.
    explicit ScopedGameTime(uint32_t time) : m_saved(GetGame().m_iGameTime.load())
    {
        GetGame().m_iGameTime = time;
    }
    ~ScopedGameTime() { GetGame().m_iGameTime = m_saved; }

private:
    uint32_t m_saved;
};

// Copies the used part of the buffer, so the result outlives the packet. SampleMove::written()
// relies on that, as its packet is local.
std::vector<uint8_t> bytesOf(const Packet& packet)
{
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

// Nothing here checks the range, so from + count must not pass the end of the bytes. The cases
// assert the whole size first, and a stream of the wrong length stops the test before it is cut
// up.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + (long)from, bytes.begin() + (long)(from + count));
}

// An influence move keyed 12.5, running, made at tick 4321, with cash of 1,500,000, a negative
// and a count beyond 32 bits among its cards.
struct SampleMove
{
    // Has to stand before the move. Members are built in the order of their declaration and a new
    // move takes the game time as it is made, so with the two swapped the move would carry some
    // other tick.
    ScopedGameTime time{4321};
    CTestAIMove move{AI_MOVE_INFLUENCE, 77};

    SampleMove()
    {
        move.m_fKey = 12.5f;
        // The arguments are cash, then the D, M, P, G and L cards, the order in which the text
        // prints them. Here D is -2 and M is 0x100000003, which would come back as 3 if only 32
        // bits travelled.
        move.m_Resources = AIResources(1500000, -2, 0x100000003LL, 0, 4, 5);
        move.m_iState = MOVE_RUNNING;
        // Set so that the read-back case can tell that reasons do not travel: the copy's string is
        // empty.
        move.m_sReasons = "Regional dominance";
    }
    std::vector<uint8_t> written(bool typed)
    {
        Packet packet;
        // Chosen before the first value is written, because it decides the leading byte, 1 or 0,
        // and whether tags stand before the values.
        packet.setTyped(typed);
        move.write(packet);
        return bytesOf(packet);
    }
};

TEST(AIResources, NewAndClearedRecordsHoldNothing)
{
    CAIResources r;
    for (int i = 0; i < AI_RES_COUNT; ++i)
        EXPECT_EQ(r[i], 0) << i;
    // None of the six amounts is zero, so one that Clear left out would show.
    r = AIResources(5, 1, 2, 3, 4, 5);
    r.Clear();
    for (int i = 0; i < AI_RES_COUNT; ++i)
        EXPECT_EQ(r[i], 0) << i;
}

TEST(AIResources, TextGivesCashAsMoneyThenTheCardsInLetterOrder)
{
    ScopedStringTable texts(std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/strings.tbl");
    struct Case
    {
        CAIResources record;
        char separator;
        const char* text;
    };
    // The separator stands only between the money and the cards. 1,500,000 is shortened to two
    // decimals, 12,345 is written out, and a minus follows the dollar sign. In the last row
    // 0x100000007 is cut to its low half and prints as 7.
    const Case cases[] = {
        {AIResources(1500000, 1, 0, 0, 0, 0), ' ', "$1.50 million D1M0P0G0L0"},
        {AIResources(1500000, 1, 0, 0, 0, 0), '\n', "$1.50 million\nD1M0P0G0L0"},
        {AIResources(12345, 1, 2, 3, 4, 5), ' ', "$12,345 D1M2P3G4L5"},
        {AIResources(-250, 0, 0, 0, 0, 0), ' ', "$-250 D0M0P0G0L0"},
        // Counts print as 32-bit numbers.
        {AIResources(0, 0x100000007LL, 0, 0, 0, -1), ' ', "$0 D7M0P0G0L-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record.Format(c.separator), c.text);

    CTestAIMove move;
    move.m_Resources = cases[0].record;
    EXPECT_EQ(move.GetResourcesText(' '), cases[0].text);
}

TEST(AIResources, StreamHoldsEightLittleEndianBytesPerAmount)
{
    const CAIResources written = AIResources(1500000, -2, 0x100000003LL, 0, INT64_MIN, INT64_MAX);
    for (bool typed : {true, false})
    {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        Packet packet;
        packet.setTyped(typed);
        written.Write(packet);
        const std::vector<uint8_t> bytes = bytesOf(packet);
        // A typed amount is one tag byte, four length bytes with the 8 in the last, and eight data
        // bytes, 13 in all. With the leading mode byte the record takes 1 + 6 * 13 = 79 bytes
        // typed and 1 + 6 * 8 = 49 untyped.
        const size_t field = typed ? 13 : 8;
        ASSERT_EQ(bytes.size(), 1 + 6 * field);
        // 1,500,000 is 0x16E360, so low byte first it gives 60 E3 16 and then zeros.
        const std::vector<uint8_t> cash = {0x60, 0xE3, 0x16, 0, 0, 0, 0, 0};
        const std::vector<uint8_t> minusTwo = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        if (typed)
        {
            EXPECT_EQ(slice(bytes, 1, 5), (std::vector<uint8_t>{'g', 0, 0, 0, 8}));
            EXPECT_EQ(slice(bytes, 6, 8), cash);
            EXPECT_EQ(slice(bytes, 14, 5), (std::vector<uint8_t>{'g', 0, 0, 0, 8}));
            EXPECT_EQ(slice(bytes, 19, 8), minusTwo);
        }
        else
        {
            EXPECT_EQ(slice(bytes, 1, 8), cash);
            EXPECT_EQ(slice(bytes, 9, 8), minusTwo);
        }

        Packet in(bytes.data(), (int)bytes.size());
        // Starts from nines, so an amount that Read skipped keeps its 9. A zeroed record would
        // hide that for the fourth amount, which is written as 0.
        CAIResources read = AIResources(9, 9, 9, 9, 9, 9);
        read.Read(in);
        EXPECT_FALSE(in.hasError());
        EXPECT_EQ(in.getGetIndex(), (int)bytes.size());
        for (int i = 0; i < AI_RES_COUNT; ++i)
            EXPECT_EQ(read[i], written[i]) << i;
    }
}

TEST(AIMoveStream, CommonFieldsComeFirstInTheirEncodings)
{
    SampleMove sample;
    const std::vector<uint8_t> typed = sample.written(true);
    // The mode byte 1, type 2, marker 3, key 5, six amounts 78, state 2, tick 5 and the test
    // kind's identity 5 make 101. The amounts therefore start at 11 and the state stands at 89.
    ASSERT_EQ(typed.size(), 101u);
    EXPECT_EQ(slice(typed, 0, 11),
              (std::vector<uint8_t>{1, 'b', 4, 'i', 0x3C, 0x02, 'f', 0x00, 0x00, 0x48, 0x41}));
    EXPECT_EQ(slice(typed, 11, 13), (std::vector<uint8_t>{'g', 0, 0, 0, 8, 0x60, 0xE3, 0x16, 0, 0, 0, 0, 0}));
    // The tick 4321 is 0x10E1 and stands high byte first, unlike the key and the amounts, which go
    // low byte first.
    EXPECT_EQ(slice(typed, 89, 7), (std::vector<uint8_t>{'b', MOVE_RUNNING, 'e', 0x00, 0x00, 0x10, 0xE1}));

    const std::vector<uint8_t> untyped = sample.written(false);
    // The same fields without tags and lengths: 1 + 1 + 2 + 4 + 48 + 1 + 4 + 4 = 65, with the
    // state at 56.
    ASSERT_EQ(untyped.size(), 65u);
    EXPECT_EQ(slice(untyped, 0, 8), (std::vector<uint8_t>{0, 4, 0x3C, 0x02, 0x00, 0x00, 0x48, 0x41}));
    EXPECT_EQ(slice(untyped, 8, 8), (std::vector<uint8_t>{0x60, 0xE3, 0x16, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(untyped, 56, 5), (std::vector<uint8_t>{MOVE_RUNNING, 0x00, 0x00, 0x10, 0xE1}));
}

TEST(AIMoveStream, MoveReadBackIsTheSameMoveForDisplayOnly)
{
    SampleMove sample;
    for (bool typed : {true, false})
    {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        const std::vector<uint8_t> bytes = sample.written(typed);
        ScopedCaptureLogger log;
        // The clock stands elsewhere while the copy is made, so the 4321 found in it below can
        // only come from the stream and not from its constructor.
        ScopedGameTime later(9000);
        Packet in(bytes.data(), (int)bytes.size());
        // The type byte has to be taken first, because read() begins at the marker that follows
        // it.
        EXPECT_EQ(in.getByte(), AI_MOVE_INFLUENCE);
        CTestAIMove back(AI_MOVE_INFLUENCE);
        back.read(in, 0);

        EXPECT_FALSE(in.hasError());
        EXPECT_EQ(in.getGetIndex(), (int)bytes.size());
        EXPECT_EQ(back.GetType(), AI_MOVE_INFLUENCE);
        EXPECT_EQ(back.m_fKey, 12.5f);
        for (int i = 0; i < AI_RES_COUNT; ++i)
            EXPECT_EQ(back.m_Resources[i], sample.move.m_Resources[i]) << i;
        EXPECT_EQ(back.m_iState, MOVE_RUNNING);
        EXPECT_EQ(back.m_tCreated, 4321u);
        EXPECT_EQ(back.m_iIdentity, 77);
        EXPECT_TRUE(back.m_sReasons.empty());
        EXPECT_EQ(back.m_pOwner, nullptr);
        EXPECT_EQ(back.m_Projects.getCount(), 0);
        EXPECT_TRUE(back.IsDisplayCopy());
        EXPECT_FALSE(sample.move.IsDisplayCopy());
        // A display copy never plays.
        EXPECT_FALSE(back.Submit());
        EXPECT_EQ(back.m_iState, MOVE_RUNNING);
        EXPECT_TRUE(log->texts().empty());
    }
}

TEST(AIMoveStream, WrongTagOrMarkerIsReportedAndReadOn)
{
    struct Case
    {
        bool typed;
        size_t offset;
        uint8_t value;
        const char* line;
    };
    // Offsets 4 and 5 typed, and 3 untyped, lie in the two marker bytes. The tag rows follow from
    // the field sizes, as the second amount starts at 11 + 13 = 24. The logged numbers are
    // hexadecimal character codes: 66 is 'f' and 65 is 'e'.
    const Case cases[] = {
        {true, 5, 0x03, "Magic error reading packet"},
        {false, 3, 0x03, "Magic error reading packet"},
        {true, 4, 0x00, "Magic error reading packet"},
        {true, 6, 'e', "(Expected 66, got 65)"},  // the key's tag
        {true, 24, 'h', "(Expected 67, got 68)"}, // the second amount's tag
        {true, 89, 'c', "(Expected 62, got 63)"}, // the state's tag
        {true, 91, 'd', "(Expected 65, got 64)"}, // the creation tick's tag
    };
    SampleMove sample;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> bytes = sample.written(c.typed);
        // Replaces one byte and moves nothing, so the values behind a bad tag or marker still
        // stand where the reader looks for them.
        bytes[c.offset] = c.value;
        ScopedCaptureLogger log;
        Packet in(bytes.data(), (int)bytes.size());
        in.getByte();
        CTestAIMove back;
        back.read(in, 0);
        // Exactly one line: a bad byte must not throw the later fields out of step, or each of
        // them would report its own error.
        EXPECT_EQ(log->count(c.line), 1);
        EXPECT_FALSE(in.hasError());
        EXPECT_EQ(back.m_fKey, 12.5f);
        EXPECT_EQ(back.m_Resources[AI_RES_CARD_D], -2);
        EXPECT_EQ(back.m_Resources[AI_RES_CARD_L], 5);
        EXPECT_EQ(back.m_iState, MOVE_RUNNING);
        EXPECT_EQ(back.m_tCreated, 4321u);
        EXPECT_EQ(back.m_iIdentity, 77);
    }
}

TEST(AIMoveFactory, TypesWithoutAKindGiveNullAndReadNothingMore)
{
    for (int type : {6, -1, 7, 100})
        EXPECT_EQ(CAIMove::Create(type), nullptr) << type;

    for (bool typed : {true, false})
        for (uint8_t type : {uint8_t{6}, uint8_t{7}, uint8_t{0xFF}})
        {
            SCOPED_TRACE(std::to_string(type) + (typed ? " typed" : " untyped"));
            Packet out;
            out.setTyped(typed);
            out.putByte(type);
            out.putMarker();
            // Gives the packet something behind the type and marker, so that reading too far would
            // move the index. It has to stop after the mode byte, the tag if there is one, and the
            // type: 3 or 2.
            out.putLong(99);
            Packet in(out.getBytes(), out.getUsedSize());
            EXPECT_EQ(CAIMove::CreateFromPacket(in, 0), nullptr);
            EXPECT_EQ(in.getGetIndex(), typed ? 3 : 2);
            EXPECT_FALSE(in.hasError());
        }

    // With no bytes at all the type itself cannot be read. The result is null as for an unknown
    // type, but here the packet's error flag tells the two apart.
    Packet empty(nullptr, 0);
    EXPECT_EQ(CAIMove::CreateFromPacket(empty, 0), nullptr);
    EXPECT_TRUE(empty.hasError());
}

TEST(AIMoveOrder, PriorityPutsHigherStatesThenLargerKeysFirst)
{
    struct Case
    {
        int state;
        float key;
        int otherState;
        float otherKey;
        int expected;
    };
    // A negative result puts the left move first. The state decides before the key: ready with 1
    // goes ahead of new with 500, and running with 0 ahead of waiting with 9. Keys count only
    // between equal states, and equal keys give 0.
    const Case cases[] = {
        {MOVE_READY, 1.0f, MOVE_NEW, 500.0f, -1},   {MOVE_NEW, 500.0f, MOVE_READY, 1.0f, 1},
        {MOVE_READY, 50.0f, MOVE_READY, 100.0f, 1}, {MOVE_READY, 100.0f, MOVE_READY, 50.0f, -1},
        {MOVE_READY, 75.0f, MOVE_READY, 75.0f, 0},  {MOVE_RUNNING, 0.0f, MOVE_WAITING, 9.0f, -1},
    };
    for (const Case& c : cases)
    {
        CTestAIMove a, b;
        a.m_iState = c.state;
        a.m_fKey = c.key;
        b.m_iState = c.otherState;
        b.m_fKey = c.otherKey;
        EXPECT_EQ(a.compare(&b, kAIMoveOrderPriority), c.expected)
            << c.state << "/" << c.key << " against " << c.otherState << "/" << c.otherKey;
    }
    CTestAIMove a;
    EXPECT_EQ(a.compare(nullptr, kAIMoveOrderPriority), 0);

    // As a project's move list sorts them.
    CTestAIMove newBig(AI_MOVE_BUY_TRAIN, 1), ready50(AI_MOVE_BUY_TRAIN, 2), ready100(AI_MOVE_BUY_TRAIN, 3),
        waiting(AI_MOVE_BUY_TRAIN, 4);
    newBig.m_fKey = 1000.0f;
    ready50.m_iState = MOVE_READY;
    ready50.m_fKey = 50.0f;
    ready100.m_iState = MOVE_READY;
    ready100.m_fKey = 100.0f;
    waiting.m_iState = MOVE_WAITING;
    ArrayList list;
    // Added out of order, with the largest key on the new move. Sorting has to give ready 100,
    // ready 50, waiting and then new, which is 3, 2, 4, 1 by identity.
    for (CTestAIMove* move : {&newBig, &ready50, &waiting, &ready100})
        list.add(move);
    list.sort(kAIMoveOrderPriority);
    std::vector<int> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(static_cast<CTestAIMove*>(list.get(i))->m_iIdentity);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1}));
}

TEST(AIMoveOrder, IdentityIsTypeThenTheKindsOwnIdentity)
{
    struct Case
    {
        int type, identity, number;
        int otherType, otherIdentity, otherNumber;
        int expected;
    };
    const Case cases[] = {
        {AI_MOVE_INFLUENCE, 1, 0, AI_MOVE_BUILD_TRACK, 1, 0, 1},
        {AI_MOVE_BUILD_TRACK, 1, 0, AI_MOVE_INFLUENCE, 1, 0, -1},
        // The kind's own identity decides equal types, whatever the creation numbers.
        {AI_MOVE_BUILD_TRACK, 7, 1, AI_MOVE_BUILD_TRACK, 7, 2, 0},
        {AI_MOVE_BUILD_TRACK, 8, 1, AI_MOVE_BUILD_TRACK, 7, 2, 1},
        // Without one, the creation number: two moves are never one.
        {AI_MOVE_BUY_TRAIN, -1, 1, AI_MOVE_BUY_TRAIN, -1, 2, -1},
        {AI_MOVE_BUY_TRAIN, -1, 3, AI_MOVE_BUY_TRAIN, -1, 2, 1},
        {AI_MOVE_BUY_TRAIN, -1, 2, AI_MOVE_BUY_TRAIN, -1, 2, 0},
    };
    for (const Case& c : cases)
    {
        CTestAIMove a(c.type, c.identity), b(c.otherType, c.otherIdentity);
        // Set by hand, since the rows need chosen creation numbers. They decide only where the
        // identity is -1; with identity 7 on both sides, numbers 1 and 2 still compare equal.
        a.m_iCreationNumber = c.number;
        b.m_iCreationNumber = c.otherNumber;
        EXPECT_EQ(a.compare(&b, kAIMoveOrderIdentity), c.expected)
            << c.type << "/" << c.identity << "/" << c.number;
    }
    CTestAIMove a, b;
    a.m_iCreationNumber = 1;
    b.m_iCreationNumber = 2;
    // An order the move does not know gives 0, even though the creation numbers of these two
    // differ.
    for (int mode : {0, 4, -1})
        EXPECT_EQ(a.compare(&b, mode), 0) << mode;
    EXPECT_EQ(a.compare(nullptr, kAIMoveOrderIdentity), 0);
    EXPECT_EQ(a.compare(nullptr, kAIMoveOrderKind), 0);

    // As the AI player's move index finds the equal move.
    ObjectTree index(false, kAIMoveOrderIdentity);
    CTestAIMove buyFirst, buySecond, build(AI_MOVE_BUILD_TRACK, 7), buildAgain(AI_MOVE_BUILD_TRACK, 7),
        assign(AI_MOVE_ASSIGN_TRAIN, 7);
    // The numbers have to be in place before add, because the tree sorts by them and a later
    // change would leave a move at the wrong position.
    buyFirst.m_iCreationNumber = 1;
    buySecond.m_iCreationNumber = 2;
    build.m_iCreationNumber = 3;
    buildAgain.m_iCreationNumber = 4;
    assign.m_iCreationNumber = 5;
    EXPECT_TRUE(index.add(&buyFirst));
    EXPECT_TRUE(index.add(&buySecond));
    EXPECT_TRUE(index.add(&build));
    // Refused as the equal of the registered move 3. A find with the refused move therefore
    // returns the registered one, while the assign move with the same identity 7 has another type
    // and gets in.
    EXPECT_FALSE(index.add(&buildAgain));
    EXPECT_EQ(index.find(&buildAgain), &build);
    EXPECT_TRUE(index.add(&assign));
    EXPECT_EQ(index.find(&buySecond), &buySecond);
}

TEST(AIMove, NewMoveTakesTheGameTimeAndStartsEmpty)
{
    ScopedGameTime time(777);
    CTestAIMove move;
    EXPECT_EQ(move.m_tCreated, 777u);
    EXPECT_EQ(move.m_iState, MOVE_NEW);
    EXPECT_EQ(move.m_fKey, 0.0f);
    EXPECT_EQ(move.m_pOwner, nullptr);
    EXPECT_EQ(move.m_pListNode, nullptr);
    EXPECT_TRUE(move.m_sReasons.empty());
    for (int i = 0; i < AI_RES_COUNT; ++i)
        EXPECT_EQ(move.m_Resources[i], 0);
    // Nothing to give up without an owner.
    move.Abandon(nullptr);
}

TEST(AIMove, StateCharactersTextsAndDump)
{
    const char expected[] = {'!', '.', '&', '-', '?', '+', 'X', 'X'};
    // Paired by position with the characters above. The last two are no states, and anything
    // outside the known range shows as X.
    const int states[] = {MOVE_NEW, MOVE_WAITING, MOVE_RUNNING, MOVE_DONE, MOVE_FAILED, MOVE_READY, 6, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CAIMove::GetStateChar(states[i]), expected[i]) << states[i];

    CTestAIMove move(AI_MOVE_BUY_TRAIN, 5);
    move.m_iState = MOVE_FAILED;
    // The qualified name calls the base class text past the test kind's override, which the next
    // line calls normally and which puts the state character in front.
    EXPECT_EQ(move.CAIMove::GetText(' '), "Unknown");
    EXPECT_EQ(move.GetText('\n'), "?Test\n5");

    ScopedCaptureLogger log;
    move.m_fKey = 12.5f;
    move.dump();
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"Type: BuyTrain, Key: 12.500"}));
}

TEST(AIMove, ReasonsNameTheProjectsAndTheProjectsOutliveTheMove)
{
    int deleted = 0;
    CTestAIProject dominance(PJ_REGIONAL_DOMINANCE, "Dominate Plains"),
        utilisation(PJ_TRACK_UTIL, "Use track"), pressure(PJ_RIVAL_PRESSURE, "Press %s rival");
    for (CTestAIProject* project : {&dominance, &utilisation, &pressure})
        project->m_piDeleted = &deleted;
    {
        CTestAIMove move;
        // Shows that the text is rebuilt and not appended to: without projects it becomes empty.
        move.m_sReasons = "stale";
        move.UpdateReasons();
        EXPECT_EQ(move.m_sReasons, "");

        move.AddProject(&dominance);
        move.UpdateReasons();
        EXPECT_EQ(move.m_sReasons, "Dominate Plains");

        move.AddProject(&utilisation);
        // A second add of the same project changes nothing, so the count stays at 3. The names
        // follow the order in which the projects were first added, and the %s in one of them is
        // copied as plain text.
        move.AddProject(&dominance);
        move.AddProject(&pressure);
        EXPECT_EQ(move.m_Projects.getCount(), 3);
        EXPECT_TRUE(move.HasProject(&utilisation));
        move.UpdateReasons();
        EXPECT_EQ(move.m_sReasons, "Dominate Plains; Use track; Press %s rival");

        move.RemoveProject(&utilisation);
        EXPECT_FALSE(move.HasProject(&utilisation));
        move.UpdateReasons();
        EXPECT_EQ(move.m_sReasons, "Dominate Plains; Press %s rival");
    }
    // The move has gone out of scope by now. Projects are only linked to it, so its end must
    // delete none of them.
    EXPECT_EQ(deleted, 0);
}

TEST(AIMove, AbandonLetsOneProjectGoAndRemovesTheMoveWithItsLast)
{
    int deleted = 0;
    CTestAIProject first(PJ_TRACK_UTIL, "First"), second(PJ_REGIONAL_DOMINANCE, "Second");
    CAIPlayer ai(0);
    auto* made = new CTestAIMove(AI_MOVE_BUY_TRAIN, 9);
    made->m_piDeleted = &deleted;
    CAIMove* move = ai.AdmitNewMove(&first, made);
    ASSERT_EQ(move, made);
    // The new move equals the registered one by type and identity, so the registered one comes
    // back, now with the second project linked to it as well.
    ASSERT_EQ(ai.AdmitNewMove(&second, new CTestAIMove(AI_MOVE_BUY_TRAIN, 9)), move);
    ASSERT_EQ(move->m_pOwner, &ai);
    ASSERT_EQ(move->m_Projects.getCount(), 2);

    move->Abandon(&first);
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(move->HasProject(&first));
    EXPECT_TRUE(move->HasProject(&second));
    EXPECT_EQ(first.GetMoveCount(), 0);
    EXPECT_EQ(second.GetMoveCount(), 1);
    EXPECT_EQ(ai.m_AllMoves.getCount(), 1);

    // With its last project gone the move is deleted and taken off the AI player's list. The
    // pointer is dead after this call, and only the counters are looked at below.
    move->Abandon(&second);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(second.GetMoveCount(), 0);
    EXPECT_EQ(ai.m_AllMoves.getCount(), 0);
}

} // namespace
