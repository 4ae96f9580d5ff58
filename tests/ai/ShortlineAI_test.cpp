// The shortline company's computer player on the small map with its line from AAA to BBB: the
// settings read from the AI settings file, the start delay and the build delay counted in passes of
// the script against a hand-driven clock, the pause while an auction runs, the offers it keeps and
// saves, the fallback after a build that gets no answer, the updates that move the script and the
// locomotive requests a check posts. Requests are read back from the real request queue.
#include "ai/ShortlineAI.h"

#include "ai/AIThread.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using shortline_test::ShortlineGame;

// Whole seconds as the test sets them; the game time is the game object's.

class ShortlineAIGame : public ShortlineGame
{
protected:
    void SetUp() override
    {
        ShortlineGame::SetUp();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_ShortlineAI, "ShortlineAI", LOG_INFO);
        CGame& game = GetGame();
        m_savedStart = game.m_iStartTime;
        m_savedAppDirectory = GetApp().GetAppDirectory();
        game.GetAIRandom().Seed(11);
        gAISaveRequested.Get() = false;
        setTick(game.m_iGameTime.load());
        TakeRequests();
    }
    void TearDown() override
    {
        ai.reset();
        GetWorldState().Clear();
        GetGame().m_iStartTime = m_savedStart;
        GetApp().SetAppDirectory(m_savedAppDirectory);
        gAISaveRequested.Get() = false;
        gAIGameTime.Get() = 0;
        TakeRequests();
        ShortlineGame::TearDown();
    }

    static void setTick(uint32_t tick)
    {
        GetGame().m_iGameTime = tick;
        gAIGameTime.Get() = (int32_t)tick;
    }
    static uint32_t tick() { return GetGame().m_iGameTime.load(); }

    // The AI as the AI thread makes it, with the file's text as its ai.ini (none when empty).
    void makeAI(const std::string& iniText = "")
    {
        std::filesystem::create_directories(dir.file("GameData"));
        if (!iniText.empty()) WriteWholeFile(dir.file("GameData/ai.ini"), iniText);
        GetApp().SetAppDirectory(dir.path());
        ai = std::make_unique<CShortlineAI>(shortline->GetPlayerId());
        ASSERT_EQ(ai->Init(true, false), 0);
        ai->Start();
        GetApp().SetAppDirectory(m_savedAppDirectory);
    }
    CShortlineAIScript& script() { return *ai->GetScript(); }

    // One pass of the script a tick and a second later; the step's own check after it.
    void passes(int count, int ticksEach, const std::function<bool()>& stop = {})
    {
        for (int i = 0; i < count; ++i)
        {
            setTick(tick() + (uint32_t)ticksEach);
            ++clock.seconds;
            ai->doit();
            if (stop && stop()) return;
        }
    }

    // The offer update as the engine hands it on: the real request, renamed and addressed to the
    // segment's owner.
    std::unique_ptr<CPacket> offerUpdate(CPlayer* player, int chance, int32_t segment)
    {
        // A list that takes an offer may have posted requests of its own.
        TakeRequests();
        CShortlineOffer offer;
        offer.Setup(segment, player->GetPlayerId(), chance, false, false);
        EXPECT_EQ(GetApp().GetRequestQueue().AcquireSegment(offer), 1);
        std::unique_ptr<CPacket> message(GetApp().GetRequestQueue().Pop());
        message->SetType(UPDATE_ACQUIRE_OFFER);
        message->SetPlayer(shortline->GetPlayerId());
        return message;
    }

    std::vector<uint8_t> saved()
    {
        Packet packet;
        packet.setTyped(true);
        ai->SaveState(packet);
        return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
    }

    int lineValue(const std::string& prefix)
    {
        for (const std::string& text : log->texts())
        {
            const size_t at = text.find(prefix);
            if (at != std::string::npos) return std::atoi(text.c_str() + at + prefix.size());
        }
        return -1;
    }

    // Two types in service, a freight and a passenger one; the game's table comes back after.
    struct KeptLocos
    {
        KeptLocos() { table = GetGame().GetLocoTable(); }
        ~KeptLocos() { GetGame().GetLocoTable() = table; }
        LocoTable table;
    };
    void loadLocos() { ASSERT_TRUE(shortline_test::readTwoLocoTypes(dir.file("locos.ini"))); }

    HandClock clock{1000};
    std::unique_ptr<CShortlineAI> ai;

private:
    int32_t m_savedStart = 0;
    std::string m_savedAppDirectory;
};

// Missing keys take their fixed defaults, each said once; the neighbour count is kept to 1..10;
// the other values are taken as the file has them.
TEST_F(ShortlineAIGame, TheSettingsComeFromTheFileWithDefaultsAndTheNeighbourCountBounded)
{
    makeAI();
    EXPECT_EQ(script().m_iChanceToBuild, 75);
    EXPECT_EQ(script().m_iBaseAuctionChance, 0);
    EXPECT_EQ(script().m_iStartDelta, 12);
    EXPECT_EQ(script().m_iMaxBuildDelay, 12);
    EXPECT_EQ(script().m_iMinBuildDelay, 6);
    EXPECT_EQ(script().m_iMinConnectionsForBranch, 2);
    EXPECT_EQ(script().m_iNeighborsToCheck, 4);
    EXPECT_EQ(script().m_iMaxPlayers, 3);
    EXPECT_EQ(script().m_iThreatenAuctionBonus, 0);
    EXPECT_EQ(log->count("missing from [ShortlineAI]"), 9);
    EXPECT_EQ(log->count("NeighborsToCheck missing from [ShortlineAI], using 4"), 1);

    struct Case
    {
        const char* value;
        int neighbours;
    };
    const Case cases[] = {{"0", 1}, {"15", 10}, {"-3", 1}, {"7", 7}, {"1", 1}, {"10", 10}};
    for (const Case& c : cases)
    {
        log->clear();
        makeAI(std::string("[ShortlineAI]\nBaseAuctionChance=20\nChanceToBuild=150\nStartDelta=3\n"
                           "MaxBuildDelay=9\nMinBuildDelay=5\nMinConnectionsForBranch=4\nNeighborsToCheck=") +
               c.value + "\nMaxPlayers=6\nThreatenAuctionBonus=15\n");
        EXPECT_EQ(script().m_iNeighborsToCheck, c.neighbours) << c.value;
        EXPECT_EQ(script().m_iChanceToBuild, 150);
        EXPECT_EQ(script().m_iBaseAuctionChance, 20);
        EXPECT_EQ(script().m_iStartDelta, 3);
        EXPECT_EQ(script().m_iMaxBuildDelay, 9);
        EXPECT_EQ(script().m_iMinBuildDelay, 5);
        EXPECT_EQ(script().m_iMinConnectionsForBranch, 4);
        EXPECT_EQ(script().m_iMaxPlayers, 6);
        EXPECT_EQ(script().m_iThreatenAuctionBonus, 15);
        EXPECT_FALSE(log->contains("missing")) << c.value;
    }
}

// The AI thread gives the shortline company this AI, ready at its first state.
TEST_F(ShortlineAIGame, TheAIThreadMakesTheShortlineAIForTheShortlineCompany)
{
    CAIPlayer* made = CreatePlayerAI(shortline->GetPlayerId(), true, false);
    auto* own = dynamic_cast<CShortlineAI*>(made);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetScript()->GetNextState(), SLAI_INIT);
    EXPECT_EQ(dynamic_cast<CShortlineAI*>(GetPlayerAI(bob->GetPlayerId())), nullptr);
    DeleteAllPlayerAIs();
}

// With StartDelta 6 in a game started at 43,200 the company starts on the first check after
// 43,920, and no search starts before.
TEST_F(ShortlineAIGame, TheCompanyStartsOnTheFirstCheckAfterItsStartDelay)
{
    GetGame().m_iStartTime = 43200;
    setTick(43200);
    makeAI("[ShortlineAI]\nStartDelta=6\nMinBuildDelay=4\nMaxBuildDelay=4\n");
    int32_t firstCheckAfter = -1;
    int32_t lastCheck = script().m_tLastCheck;
    passes(1200, 1,
           [&]
           {
               if (script().m_tLastCheck != lastCheck)
               {
                   lastCheck = script().m_tLastCheck;
                   if (lastCheck > 43920 && firstCheckAfter < 0) firstCheckAfter = lastCheck;
               }
               return log->contains("Starting an isolated search");
           });
    ASSERT_GT(firstCheckAfter, 43920);
    EXPECT_EQ(log->count("ShortlineAI starting at"), 1);
    EXPECT_EQ(lineValue("ShortlineAI starting at "), firstCheckAfter + 1);
    ASSERT_TRUE(log->contains("Starting an isolated search"));
    const std::vector<std::string> texts = log->texts();
    size_t started = texts.size(), searched = texts.size();
    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (texts[i].find("ShortlineAI starting at") != std::string::npos) started = i;
        if (texts[i].find("Starting an isolated search") != std::string::npos && searched == texts.size())
            searched = i;
    }
    EXPECT_LT(started, searched);
}

// The next search starts on the first check past the last search start plus the delay: with the
// two bounds equal exactly four months, with no draw; with a range, the draw is made.
TEST_F(ShortlineAIGame, TheBuildDelayCountsMonthsFromTheLastSearchStart)
{
    struct Case
    {
        int minimum, maximum;
        bool draws;
    };
    for (const Case c : {Case{4, 4, false}, Case{4, 6, true}})
    {
        log->clear();
        setTick(50000);
        makeAI("[ShortlineAI]\nStartDelta=0\nMinBuildDelay=" + std::to_string(c.minimum) +
               "\nMaxBuildDelay=" + std::to_string(c.maximum) + "\n");
        script().m_bStarted = 1;
        script().m_tLastSearch = 50000;
        script().gotoState(SLAI_CHECK_SEGMENTS);
        const int32_t drawsBefore = GetGame().GetAIRandom().getDrawCount();
        int32_t firstCheckAfter = -1;
        int32_t lastCheck = script().m_tLastCheck;
        passes(1500, 1,
               [&]
               {
                   if (script().m_tLastCheck != lastCheck)
                   {
                       lastCheck = script().m_tLastCheck;
                       if (lastCheck > 50000 + 480 && firstCheckAfter < 0) firstCheckAfter = lastCheck;
                   }
                   return log->contains("Starting an isolated search");
               });
        ASSERT_TRUE(log->contains("Starting an isolated search")) << c.maximum;
        EXPECT_GT(script().m_tLastSearch, 50000 + 480) << c.maximum;
        if (!c.draws)
        {
            EXPECT_EQ(script().m_tLastSearch, firstCheckAfter + 1);
            EXPECT_EQ(GetGame().GetAIRandom().getDrawCount(), drawsBefore);
        }
        else
        {
            EXPECT_LT(script().m_tLastSearch, 50000 + 6 * 120 + 70);
            EXPECT_GT(GetGame().GetAIRandom().getDrawCount(), drawsBefore);
        }
    }
}

// While an auction runs nothing is ticked, checked or requested; the check comes back within
// 10 s of the auction's end and decides the list whose time has come.
TEST_F(ShortlineAIGame, AnAuctionPausesTheChecksUntilItEnds)
{
    makeAI("[ShortlineAI]\nStartDelta=0\nMinBuildDelay=100\nMaxBuildDelay=100\n");
    script().m_bStarted = 1;
    script().m_tLastSearch = (int32_t)tick();
    ai->ProcessUpdate(offerUpdate(ann, 50, line->GetId()).get());
    ASSERT_EQ(script().m_offerLists.getCount(), 1);
    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_START, kPlayerNone).get());
    script().gotoState(SLAI_CHECK_SEGMENTS);
    TakeRequests();
    const int32_t lastCheck = script().m_tLastCheck;

    passes(60, 10);
    EXPECT_EQ(script().m_offerLists.getCount(), 1);
    EXPECT_EQ(script().m_tLastCheck, lastCheck);
    EXPECT_TRUE(TakeRequests().empty());
    ASSERT_GT(tick(), script().FindOfferList(line->GetId())->GetDecisionTime());

    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_FINISHED, kPlayerNone).get());
    const int32_t finished = clock.seconds;
    passes(12, 0, [&] { return script().m_offerLists.getCount() == 0; });
    EXPECT_EQ(script().m_offerLists.getCount(), 0);
    EXPECT_LE(clock.seconds - finished, 10);
    EXPECT_EQ(script().m_tLastCheck, (int32_t)tick());
    EXPECT_TRUE(gAISaveRequested.Get());
}

// An offer for a segment with a pending list replaces its player's offer there, another player's
// joins it, one for a new segment opens a list; each sets the save request. Offers not addressed
// as the shortline company's, or unreadable, are left.
TEST_F(ShortlineAIGame, OffersAreKeptInOneListPerSegment)
{
    makeAI();
    struct Step
    {
        const char* name;
        std::function<std::unique_ptr<CPacket>()> message;
        int lists;
        int offersOnLine;
        bool saves;
    };
    const int32_t other = line->GetId() + 40;
    const Step steps[] = {
        {"Ann opens", [&] { return offerUpdate(ann, 25, line->GetId()); }, 1, 1, true},
        {"Ann raises", [&] { return offerUpdate(ann, 50, line->GetId()); }, 1, 1, true},
        {"Bob joins", [&] { return offerUpdate(bob, 30, line->GetId()); }, 1, 2, true},
        {"another segment", [&] { return offerUpdate(cal, 30, other); }, 2, 2, true},
        {"not the shortline's",
         [&]
         {
             auto m = offerUpdate(cal, 40, line->GetId());
             m->SetPlayer(cal->GetPlayerId());
             return m;
         },
         2, 2, false},
        {"unreadable",
         [&] {
             return MakeUpdate(UPDATE_ACQUIRE_OFFER, shortline->GetPlayerId(), {1, 'e', 0});
         },
         2, 2, false},
    };
    for (const Step& s : steps)
    {
        gAISaveRequested.Get() = false;
        ai->ProcessUpdate(s.message().get());
        EXPECT_EQ(script().m_offerLists.getCount(), s.lists) << s.name;
        CShortlineOfferList* list = script().FindOfferList(line->GetId());
        ASSERT_NE(list, nullptr) << s.name;
        EXPECT_EQ(list->GetOfferCount(), s.offersOnLine) << s.name;
        EXPECT_EQ(gAISaveRequested.Get(), s.saves) << s.name;
    }
    ASSERT_NE(script().FindOfferList(line->GetId())->GetPlayerOffer(ann->GetPlayerId()), nullptr);
    EXPECT_EQ(script().FindOfferList(line->GetId())->GetPlayerOffer(ann->GetPlayerId())->GetBaseChance(), 50);
    EXPECT_NE(script().FindOfferList(other), nullptr);
    EXPECT_TRUE(log->contains("Offer update of 3 bytes ignored"));
}

// The lists travel in the AI state stream and come back whole; a stream older than 0.0.5.48 has
// none, and a count the stream cannot hold loads none.
TEST_F(ShortlineAIGame, TheOfferListsTravelInTheStateStream)
{
    makeAI();
    ai->ProcessUpdate(offerUpdate(ann, 25, line->GetId()).get());
    ai->ProcessUpdate(offerUpdate(bob, 35, line->GetId()).get());
    ai->ProcessUpdate(offerUpdate(cal, 45, line->GetId() + 7).get());
    const std::vector<uint8_t> bytes = saved();

    struct Case
    {
        const char* name;
        uint32_t version;
        std::vector<uint8_t> stream;
        int lists;
        bool readsNothing;
    };
    std::vector<uint8_t> tooMany = {1, 'd', 0x7F, 0x00, 'd', 0};
    const Case cases[] = {
        {"now", CVersionedArchive::GetCurrentVersion(), bytes, 2, false},
        {"0.0.5.48", kShortlineAIOfferListsVersion, bytes, 2, false},
        {"0.0.5.47", CVersionedArchive::MakeVersion(0, 0, 5, 47), bytes, 0, true},
        {"count past the end", CVersionedArchive::GetCurrentVersion(), tooMany, 0, false},
        {"cut short", CVersionedArchive::GetCurrentVersion(),
         std::vector<uint8_t>(bytes.begin(), bytes.end() - 6), 1, false},
    };
    for (const Case& c : cases)
    {
        CShortlineAI back(shortline->GetPlayerId());
        Packet packet(c.stream.data(), (int)c.stream.size());
        const int start = packet.getGetIndex();
        back.LoadState(packet, c.version);
        EXPECT_EQ(back.GetScript()->m_offerLists.getCount(), c.lists) << c.name;
        if (c.readsNothing)
        {
            EXPECT_EQ(packet.getGetIndex(), start) << c.name;
        }
        if (c.lists == 2)
        {
            ASSERT_NE(back.GetScript()->FindOfferList(line->GetId()), nullptr);
            EXPECT_EQ(back.GetScript()->FindOfferList(line->GetId())->GetOfferCount(), 2);
            Packet again;
            again.setTyped(true);
            back.SaveState(again);
            EXPECT_EQ(std::vector<uint8_t>(again.getBytes(), again.getBytes() + again.getUsedSize()), bytes)
                << c.name;
        }
    }
}

// A posted build whose answer never comes gives way to a check 120 ticks later, said in the log;
// a refusal from the company schedules a new search and the fallback says nothing.
TEST_F(ShortlineAIGame, APostedBuildWithoutAnAnswerResumesAfter120Ticks)
{
    // The line goes, so AAA and BBB are no longer joined and the route can be laid.
    segments().DeleteAll();
    line = nullptr;
    for (bool refused : {false, true})
    {
        log->clear();
        makeAI("[ShortlineAI]\nChanceToBuild=100\n");
        script().m_bStarted = 1;
        script().m_tLastSearch = (int32_t)tick();
        script().m_sLabel = "SL: Isolated";
        script().m_candidates.m_iCount = 0;
        script().m_candidates.InsertKeepingHighest(0, 1, 5);
        script().gotoState(SLAI_BUILD_TRACK);
        TakeRequests();
        passes(1, 1);
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), 1u) << refused;
        EXPECT_EQ(posted[0].id, COMMAND_BUILD_TRACK);
        EXPECT_EQ(posted[0].player, shortline->GetPlayerId());
        const uint32_t postedAt = tick();
        if (refused)
        {
            passes(30, 1);
            ai->ProcessUpdate(MakeUpdate(154, shortline->GetPlayerId(), std::vector<uint8_t>(8, 0)).get());
            EXPECT_EQ(script().GetNextState(), SLAI_SEARCH_START);
            EXPECT_EQ(script().m_candidates.m_iCount, 0);
            passes(1, 1);
            EXPECT_TRUE(log->contains("Starting an isolated search"));
            continue;
        }
        passes(119, 1);
        EXPECT_EQ(script().GetState(), SLAI_BUILD_TRACK);
        EXPECT_FALSE(log->contains("No answer to the track build"));
        passes(1, 1);
        EXPECT_EQ(tick() - postedAt, 120u);
        EXPECT_EQ(script().GetState(), SLAI_CHECK_SEGMENTS);
        EXPECT_EQ(log->count("No answer to the track build after 120 ticks; checking segments"), 1);
    }
    EXPECT_FALSE(log->contains("No answer to the track build"));
}

// The updates that move the script: the company's own purchase and refusal, and the same from
// anybody only emptying the table; auctions set and clear the pause.
TEST_F(ShortlineAIGame, UpdatesMoveTheScriptOnlyWhenTheyAreTheCompanysOwn)
{
    makeAI();
    struct Case
    {
        const char* name;
        int id;
        bool own;
        int next;
    };
    const Case cases[] = {
        {"own purchase", UPDATE_TRACK_ROW_PURCHASED, true, SLAI_CHECK_SEGMENTS},
        {"own refusal", 154, true, SLAI_SEARCH_START},
        {"anybody's purchase", UPDATE_TRACK_ROW_PURCHASED, false, SLAI_SEARCH_BRANCH},
        {"anybody's refusal", 154, false, SLAI_SEARCH_BRANCH},
    };
    for (const Case& c : cases)
    {
        script().m_candidates.m_iCount = 0;
        script().m_candidates.InsertKeepingHighest(0, 1, 5);
        script().gotoState(SLAI_SEARCH_BRANCH);
        ai->ProcessUpdate(
            MakeUpdate(c.id, c.own ? shortline->GetPlayerId() : kPlayerNone, std::vector<uint8_t>(20, 0))
                .get());
        EXPECT_EQ(script().m_candidates.m_iCount, 0) << c.name;
        EXPECT_EQ(script().GetNextState(), c.next) << c.name;
    }
    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_START, ann->GetPlayerId()).get());
    EXPECT_EQ(script().m_bAuctionRunning, 1);
    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_FINISHED, kPlayerNone).get());
    EXPECT_EQ(script().m_bAuctionRunning, 0);
}

// The locomotives a check settles: a type replaced pools the old and assigns the new, buying only
// what the company lacks across every note of the type; a count change of the same type pools or
// assigns the difference.
TEST_F(ShortlineAIGame, TheFleetNotesBuyPoolAndAssign)
{
    constexpr int16_t kA = 0, kB = 1;
    KeptLocos kept;
    ASSERT_NO_FATAL_FAILURE(loadLocos());
    // A company made after the table, so that its fleet counts know both types.
    CPlayer* fleet = addPlayer("Fleet");
    ASSERT_NE(fleet, nullptr);
    const int16_t sl = fleet->GetPlayerId();
    ASSERT_EQ(fleet->BuyOrScrapTrains(true, kB, 1, true), 0);
    ASSERT_EQ(CGameInterface::GetOwnedCount(kB, sl), 1);

    auto info = [](int16_t type, int16_t count, int cargoClass)
    {
        CSegmentInfo i;
        i.m_slots[cargoClass].m_iType = type;
        i.m_slots[cargoClass].m_iCount = count;
        return i;
    };
    struct Segment
    {
        int32_t id;
        CSegmentInfo now, wanted;
    };
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        std::function<void()> expected;
    };
    const Case cases[] = {
        {"2 A become 3 B",
         {{12, info(kA, 2, 1), info(kB, 3, 1)}},
         [&]
         {
             CGameInterface::BuyTrains(kB, 2, sl);
             CGameInterface::PoolTrains(12, kA, 2, 1, sl);
             CGameInterface::AssignTrains(12, kB, 3, 1, sl);
         }},
        {"two segments want B",
         {{12, info(kB, 0, 0), info(kB, 3, 0)}, {13, info(kA, 1, 1), info(kB, 2, 1)}},
         [&]
         {
             CGameInterface::BuyTrains(kB, 4, sl);
             CGameInterface::PoolTrains(13, kA, 1, 1, sl);
             CGameInterface::AssignTrains(12, kB, 3, 0, sl);
             CGameInterface::AssignTrains(13, kB, 2, 1, sl);
         }},
        {"fewer of the same type",
         {{12, info(kB, 3, 0), info(kB, 1, 0)}},
         [&] { CGameInterface::PoolTrains(12, kB, 2, 0, sl); }},
        {"one more, owned already",
         {{12, info(kB, 0, 1), info(kB, 1, 1)}},
         [&] { CGameInterface::AssignTrains(12, kB, 1, 1, sl); }},
        {"nothing changes", {{12, info(kB, 2, 0), info(kB, 2, 0)}}, [] {}},
    };
    for (const Case& c : cases)
    {
        TakeRequests();
        c.expected();
        const std::vector<PostedRequest> expected = TakeRequests();
        std::vector<CShortlineFleetNote> notes;
        for (const Segment& s : c.segments)
            CShortlineAIScript::NoteFleetChanges(s.id, s.now, s.wanted, notes);
        CShortlineAIScript::SettleFleet(notes, sl);
        EXPECT_EQ(TakeRequests(), expected) << c.name;
    }
    EXPECT_TRUE(log->contains("  segment=12, type=0, CargoType=1, countToAssign=-2"));
    EXPECT_TRUE(log->contains("  segment=12, type=1, CargoType=1, countToAssign=3"));
}

// A check gives each cargo class whose default type is missing or phased out the best type of the
// class; a default in service stays.
TEST_F(ShortlineAIGame, ACheckReplacesMissingDefaultLocomotives)
{
    KeptLocos kept;
    ASSERT_NO_FATAL_FAILURE(loadLocos());
    const int16_t sl = shortline->GetPlayerId();
    const LocoType* passenger = GetGame().FindBestLoco(0);
    const LocoType* freight = GetGame().FindBestLoco(1);
    ASSERT_TRUE(passenger && freight);
    struct Case
    {
        const char* name;
        int32_t defaults[2];
        std::vector<int> classes;
    };
    const Case cases[] = {
        {"none set", {-1, -1}, {0, 1}},
        {"both in service", {passenger->m_iIndex, freight->m_iIndex}, {}},
        {"freight unknown", {passenger->m_iIndex, 99}, {1}},
    };
    for (const Case& c : cases)
    {
        makeAI();
        shortline->SetDefaultLoco(0, c.defaults[0]);
        shortline->SetDefaultLoco(1, c.defaults[1]);
        script().m_tLastCheck = 0;
        TakeRequests();
        std::vector<PostedRequest> expected;
        for (int k : c.classes)
        {
            GetApp().GetRequestQueue().SetDefaultLoco((int16_t)k, (k == 0 ? passenger : freight)->m_iIndex,
                                                      sl);
            expected.push_back(TakeRequests().at(0));
        }
        passes(2, 1);
        ASSERT_GT(script().m_tLastCheck, 0) << c.name;
        std::vector<PostedRequest> posted;
        for (const PostedRequest& r : TakeRequests())
            if (r.id == COMMAND_SET_DEFAULT_LOCO) posted.push_back(r);
        EXPECT_EQ(posted, expected) << c.name;
    }
}

// A check asks the engine's recommendation for each finished, live segment of the company and
// posts what brings the segment there: here one passenger and one freight locomotive, bought
// first since the company owns none. A segment under construction or deleted is left.
TEST_F(ShortlineAIGame, ACheckServesOnlyTheFinishedLiveSegments)
{
    KeptLocos kept;
    ASSERT_NO_FATAL_FAILURE(loadLocos());
    const int16_t sl = shortline->GetPlayerId();
    const int32_t id = line->GetId();
    const int32_t finished = line->m_tCompletion;
    struct Case
    {
        const char* name;
        std::function<void()> change, undo;
        bool served;
    };
    const Case cases[] = {
        {"finished", [] {}, [] {}, true},
        {"under construction", [&] { line->m_tCompletion = -1; }, [&] { line->m_tCompletion = finished; },
         false},
        {"deleted", [&] { line->SetStateBits(SEGMENT_DELETED, true); },
         [&] { line->SetStateBits(SEGMENT_DELETED, false); }, false},
    };
    const int16_t passenger = (int16_t)GetGame().FindBestLoco(0)->m_iIndex;
    const int16_t freight = (int16_t)GetGame().FindBestLoco(1)->m_iIndex;
    for (const Case& c : cases)
    {
        makeAI();
        shortline->SetDefaultLoco(0, passenger);
        shortline->SetDefaultLoco(1, freight);
        script().m_tLastCheck = 0;
        TakeRequests();
        std::vector<PostedRequest> expected;
        if (c.served)
        {
            CGameInterface::BuyTrains(passenger, 1, sl);
            CGameInterface::BuyTrains(freight, 1, sl);
            CGameInterface::AssignTrains(id, passenger, 1, 0, sl);
            CGameInterface::AssignTrains(id, freight, 1, 1, sl);
            expected = TakeRequests();
        }
        c.change();
        passes(2, 1);
        c.undo();
        ASSERT_GT(script().m_tLastCheck, 0) << c.name;
        EXPECT_EQ(TakeRequests(), expected) << c.name;
    }
}

// On this map every pair is joined already: the three searches run in turn, ten cities a pass, each
// saying that it found nothing, and the script goes back to its checks without a build.
TEST_F(ShortlineAIGame, SearchesThatFindNothingLeadBackToTheChecks)
{
    GetWorldState().Initialize(nullptr);
    makeAI();
    script().m_bStarted = 1;
    script().gotoState(SLAI_SEARCH_START);
    log->clear();
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 8; ++i)
    {
        passes(1, 1);
        seen.push_back({script().GetState(), script().m_iCursor});
    }
    GetWorldState().Clear();
    const std::vector<std::pair<int, int>> expected = {
        {SLAI_SEARCH_START, 0},  {SLAI_SEARCH_ISOLATED, 2}, {SLAI_SEARCH_ISOLATED, 0},
        {SLAI_SEARCH_BRANCH, 2}, {SLAI_SEARCH_BRANCH, 0},   {SLAI_SEARCH_BRIDGE, 2},
        {SLAI_SEARCH_BRIDGE, 0}, {SLAI_CHECK_SEGMENTS, 0},
    };
    EXPECT_EQ(seen, expected);
    std::vector<std::string> searchLines;
    for (const std::string& text : log->texts())
        if (text.find("search") != std::string::npos || text.find("skipping") != std::string::npos)
            searchLines.push_back(text);
    const std::vector<std::string> lines = {
        "ShortlineAI: Starting an isolated search",
        "ShortlineAI: Starting a branch search",
        "ShortlineAI: No branch lines found, skipping to bridge search",
        "ShortlineAI: No branch lines found, skipping to check segments",
    };
    EXPECT_EQ(searchLines, lines);
    EXPECT_EQ(script().m_tLastSearch, (int32_t)tick() - 7);
    passes(20, 1);
    EXPECT_EQ(script().GetState(), SLAI_CHECK_SEGMENTS);
    for (const PostedRequest& r : TakeRequests())
        EXPECT_NE(r.id, COMMAND_BUILD_TRACK);
}

} // namespace
