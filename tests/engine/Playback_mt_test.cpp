// A short game recorded and replayed: the headless driver plays the default map's scenario, cut to
// three years, with six companies and a line of the local company's own, on the real engine
// thread. At the aftermath the recorded history is replayed week by week on the driver's thread,
// as the history screen replays it, and the replay's companies, segments and map cells must be the
// game's own.
#include "tests/support/HeadlessDriver.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/PlaybackRecorder.h"
#include "engine/SessionCommands.h"
#include "lib/IntArray.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/TempDir.h"
#include "world/Tile.h"
#include "world/TileGrid.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kTicksPerWeek = 30;

// What the game and its replay say at the aftermath, as text lines that compare one by one.
struct Picture
{
    // The two pictures compare line for line, so a company's or segment's place in its list is its
    // index or id. Removed segments still get a line, which keeps later ids from shifting.
    std::vector<std::string> players, segments, cells;
};

// Both pictures write their atoms through this one function, so a difference in the text is a
// difference in the data. An unfinished atom at 10,20 with directions 2 and 6 reads "10,20 2/6
// open".
std::string atomText(int x, int y, int in, int out, bool complete)
{
    std::ostringstream s;
    s << x << "," << y << " " << in << "/" << out << (complete ? " done" : " open");
    return s.str();
}

// Reads the live game without taking a lock, so it belongs in the aftermath callback, while the
// game stands still. Its wording must stay the same, character for character, as that of
// replayPicture.
Picture gamePicture()
{
    Picture out;
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    for (int i = 0; i < players.GetCount(); ++i)
    {
        CPlayer* p = players.GetPlayer(i);
        std::ostringstream s;
        // The fields, their labels and their order are repeated in replayPicture. A field added to
        // one side alone makes every company line differ.
        s << i << " " << p->GetName() << " | " << p->GetRailroadName() << " | " << p->GetRailroadAbbrev()
          << " cash " << p->GetCash() << " debt " << p->GetTotalLiabilities() << " points " << p->GetPoints()
          << " logo " << p->GetLogo() << " colour " << p->GetColor() << " bankrupt " << p->IsInBankruptcy()
          << " shortline " << p->IsShortline();
        out.players.push_back(s.str());
    }
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    for (int id = 0; id < segments.GetCount(); ++id)
    {
        std::ostringstream s;
        s << id;
        if (const CTrackSegment* seg = segments.GetSegment(id))
        {
            s << " " << seg->GetNameForEngine(false, false) << " owner " << seg->GetOwner();
            // Atoms are written in list order, so the replay has to chain a segment's atoms as the
            // game does; the same atoms in another order count as a mismatch.
            for (const CTrackAtom* a = seg->GetFirstAtom(); a; a = a->m_pNext)
                s << "; "
                  << atomText(a->m_iX, a->m_iY, a->m_cInDirection, a->m_cOutDirection, a->IsFinished());
        }
        else
            s << " removed";
        out.segments.push_back(s.str());
    }
    const CTileGrid& grid = game.GetTileGrid();
    for (int y = 0; y < grid.GetHeight(); ++y)
        for (int x = 0; x < grid.GetWidth(); ++x)
        {
            int n = 0;
            // Only atoms that belong to a segment are counted: the comparison adds 1 for an id of
            // zero or more and 0 for a negative one.
            for (const CTrackAtom* a = grid.GetTileAt(x, y)->GetFirstAtom(); a; a = a->m_pNextOnTile)
                n += a->m_iSegmentId >= 0;
            // Tiles without such atoms get no line. The rest come row by row, x running fastest,
            // and the replay's cells must come in that same order.
            if (n)
                out.cells.push_back(std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(n));
        }
    return out;
}

// Takes the recorder as a parameter because the test pictures two of them: the global one at the
// aftermath and a fresh one fed with the history's bytes.
Picture replayPicture(CPlaybackRecorder& r)
{
    Picture out;
    for (int i = 0; i < r.GetReplayPlayerCount(); ++i)
    {
        const CPlaybackRecord* p = r.GetReplayPlayer(i);
        std::ostringstream s;
        // The index comes from the record, while the game's line uses its loop counter, so the
        // lines agree only if the replay lists its companies in index order without gaps.
        s << p->m_iPlayerIndex << " " << p->m_sName << " | " << p->m_sRailroadName << " | "
          << p->m_sRailroadAbbrev << " cash " << p->m_iCash << " debt " << p->m_iTotalLiabilities
          << " points " << p->m_iPoints << " logo " << p->m_iLogo << " colour " << p->m_iColor << " bankrupt "
          << (int)p->m_bInBankruptcy << " shortline " << p->m_bIsShortline;
        out.players.push_back(s.str());
    }
    for (int id = 0; id < r.GetReplaySegmentCount(); ++id)
    {
        std::ostringstream s;
        s << id;
        // A null segment gets wording that gamePicture never writes, so an id the recording missed
        // fails the comparison and cannot pass for a removed segment.
        const CPlaybackSegment* seg = r.GetReplaySegment(id);
        if (!seg)
            s << " never recorded";
        else if (seg->m_bRemoved)
            s << " removed";
        else
        {
            // A segment without an owner is written as -1, which is what the game's GetOwner has
            // to give for the same segment.
            s << " " << seg->m_sName << " owner " << (seg->m_pOwner ? seg->m_pOwner->m_iPlayerIndex : -1);
            for (LinkedListNode* n = seg->m_atoms.getHead(); n; n = n->next)
            {
                const auto* a = static_cast<const CPlaybackAtom*>(n->object);
                // The two kinds stand where the game's line has the in and out directions, so they
                // are checked to be the same numbers.
                s << "; " << atomText(a->m_iX, a->m_iY, a->m_cKind1, a->m_cKind2, a->m_bComplete);
            }
        }
        out.segments.push_back(s.str());
    }
    for (int cell = 0; cell < r.GetReplayWidth() * r.GetReplayHeight(); ++cell)
    {
        // Cells are walked by one flat index and GetReplayCell fills in the coordinates. They are
        // printed as given, so a wrong mapping from index to tile shows up as a different line.
        PlaybackCellXY xy;
        int n = 0;
        for (LinkedListNode* node = r.GetReplayCell(cell, xy); node; node = node->next)
            ++n;
        if (n)
            out.cells.push_back(std::to_string(xy.x) + "," + std::to_string(xy.y) + ": " + std::to_string(n));
    }
    return out;
}

class PlaybackGame : public DefaultGameTest
{
protected:
    PlaybackGame() : DefaultGameTest(1853) {}
};

TEST_F(PlaybackGame, TheReplayOfARecordedGameIsTheGameItself)
{
    ScopedCaptureLogger log;
    HeadlessSettings settings;
    settings.playerName = "Ann";
    settings.companies = 6;
    // All four seeds are fixed, so the random draws of the engine, cargo, interface and computer
    // players start alike in each run.
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(100);
    settings.deadline = std::chrono::seconds(600);

    int localTo = -1;
    settings.onLaunched = [&] { localTo = HeadlessDriver::RequestLocalTrack("Ann's First Line"); };
    // These live outside the callback because the recording is reset by the time Run returns.
    // Whatever the checks below need from the game or the global recorder's replay is copied here
    // at the aftermath.
    Picture game, replay;
    int weeks = 0;
    int32_t gameTime = 0, replayTime = 0;
    IntArray dirty;
    settings.onAftermath = [&]
    {
        game = gamePicture();
        gameTime = (int32_t)GetGame().m_iGameTime.load();
        // The history screen's replay, on this thread, while the game stands at its end.
        GetPlaybackRecorder().BeginPlayback();
        // PlayWeek answers true once the history is used up, and that last call is not counted.
        // The cap ends the loop if the end never comes; the week count below then fails.
        while (!GetPlaybackRecorder().PlayWeek(dirty) && weeks < 100000)
            ++weeks;
        replay = replayPicture(GetPlaybackRecorder());
        replayTime = GetPlaybackRecorder().GetReplayTime();
    };

    HeadlessDriver driver(GetApp());
    const HeadlessResult result = driver.Run(settings);
    // The rest depends on the aftermath callback having run. Without it both pictures would be
    // empty and would compare equal.
    ASSERT_TRUE(result.finished) << "the game did not reach its exit";
    EXPECT_EQ(GetPlaybackRecorder().GetRecordedSize(), 0) << "the game's end resets the recording";
    ASSERT_GE(localTo, 0) << "no neighbour of the headquarters to build to";
    EXPECT_EQ(GetPlaybackRecorder().GetRecordedVersion(), 0x0100001Du);
    // Three years of 48 weeks make 144 calls of PlayWeek that still had history to play.
    EXPECT_EQ(weeks, 3 * 48);
    EXPECT_EQ(replayTime, gameTime);

    EXPECT_EQ(replay.players.size(), 7u) << "six companies and the shortline company";
    EXPECT_EQ(replay.players, game.players);
    ASSERT_GE(game.segments.size(), 3u) << "the starting tracks and the local company's line";
    // An assertion, not an expectation, because the loop below indexes the replay's list by the
    // game's size. Comparing one segment at a time keeps a failure down to the segments that
    // differ.
    ASSERT_EQ(replay.segments.size(), game.segments.size());
    for (size_t i = 0; i < game.segments.size(); ++i)
        EXPECT_EQ(replay.segments[i], game.segments[i]);
    // Keeps the next comparison from passing on two empty lists.
    EXPECT_FALSE(game.cells.empty());
    EXPECT_EQ(replay.cells, game.cells);

    // The bytes of the history at the aftermath are the driver's, and replay alike a second time.
    ASSERT_GE(result.history.size(), 2u);
    EXPECT_EQ(result.history[0], 0) << "an untyped stream";
    EXPECT_EQ(result.history[1], PTVersion) << "the header comes first";
    // A recorder of its own, given only the bytes the driver handed back, shows that the history
    // can be replayed without the state of the recorder that wrote it.
    CPlaybackRecorder again;
    again.BeginPlaybackOf(result.history.data(), (int)result.history.size());
    int weeksAgain = 0;
    while (!again.PlayWeek(dirty) && weeksAgain < 100000)
        ++weeksAgain;
    EXPECT_EQ(weeksAgain, weeks);
    EXPECT_EQ(replayPicture(again).segments, replay.segments);

    // The game and its queues outlive this test, so the counters and any packets left over are
    // cleared before another test uses them.
    GetGame().ResetTickCounters();
    DefaultGameTest::ClearQueues();
}

} // namespace
