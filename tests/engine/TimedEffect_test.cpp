// Timed effects: replacement of keyed and unkeyed effects with the extend text, expiry in expiry
// order, free trade against tariffs, a company strike over its segments, sabotage and inspections
// with their progress, the effects a change of owner takes away, the non-union crew's riot draw,
// control of a shortline, a city's favour, and the saved form, which restores counters and factors
// without news. The lists run on the city game's small map with the real segments, companies and
// ticker.
#include "engine/TimedEffect.h"

#include "engine/TickerList.h"
#include "engine/UserOptions.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/world/TrackFixture.h"
#include "world/CargoGenerator.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace track_test;

namespace
{

// One variant per key, so that every text is known.
void LoadEffectStrings()
{
    TempDir dir;
    // The key is TickerInf and a name: with Extend for an effect that replaces its like, with End
    // for its expiry. The capitalised words are filled in with the company, segment or city. The
    // tests compare whole sentences, so a change here has to be made in the expectations as well.
    WriteWholeFile(dir.file("strings.tbl"),
                   "TickerInfSabotageService = Sabotage on TRACK of PLAYER\n"
                   "TickerInfSabotageServiceExtend = More sabotage on TRACK of PLAYER\n"
                   "TickerInfSafetyConstruction = Inspectors stop TRACK of PLAYER\n"
                   "TickerInfEndSabotageService = Sabotage repaired\n"
                   "TickerInfControl = PLAYER controls TARGET\n"
                   "TickerInfControlExtend = PLAYER keeps TARGET\n"
                   "TickerInfIncreaseAccess = PLAYER opens CITY for RRNAME\n"
                   "TickerInfEndIncreaseAccess = Favour over\n"
                   "TickerInfStrike = Strike at PLAYER\n"
                   "TickerInfEndStrike = Strike over\n"
                   "TickerInfWar = War\n"
                   "TickerInfWarExtend = War goes on\n"
                   "TickerInfEndWar = Peace\n"
                   "TickerInfFreeTrade = Free trade\n"
                   "TickerInfEndFreeTrade = Free trade over\n"
                   "TickerInfTariffs = Tariffs\n"
                   "TickerInfEndTariffs = Tariffs over\n"
                   "TickerInfPullman = Pullman\n"
                   "TickerInfEndPullman = Pullman over\n"
                   "TickerInfTrustbust = Trust\n"
                   "TickerInfEndTrustbust = Trust over\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// A ticker line as the tests compare it: its text, category, kind and parameters.
struct News
{
    // The values are copied out of the message, so a News stays valid after the ticker list has
    // been cleared. The time is left out, and expectations need not say when a line was written.
    std::string text;
    int32_t category;
    int32_t kind;
    int32_t a, b;
    bool flag;
    bool operator==(const News& o) const
    {
        return text == o.text && category == o.category && kind == o.kind && a == o.a && b == o.b &&
               flag == o.flag;
    }
};

// Lets the test library print a readable line when two lists of news differ.
std::ostream& operator<<(std::ostream& out, const News& n)
{
    return out << "{\"" << n.text << "\", cat " << n.category << ", kind " << n.kind << ", " << n.a << ", "
               << n.b << (n.flag ? ", flag}" : "}");
}

// Takes the news out of the list: each call returns what has come in since the last one. The
// copying has to come before Clear, because the list owns its messages. Many tests call it just to
// throw away news that they do not check.
std::vector<News> TakeNews()
{
    std::vector<News> out;
    for (int i = 0; i < GetTickerList().GetCount(); ++i)
        if (const CTickerMessage* m = GetTickerList().GetMessage(i))
            out.push_back({m->GetText(), m->GetFilterCategory(), m->GetKind(), m->GetParamA(), m->GetParamB(),
                           m->GetFlag()});
    GetTickerList().Clear();
    return out;
}

// The kinds in list order. As the lists sort by expiry, comparing the result checks the contents
// and the order at once.
std::vector<int> Kinds(CTimedEffectList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetEffect(i)->GetKind());
    return out;
}

// The constructor takes the id before the expiry, this helper the other way round. Magnitude is 1
// throughout, which the test of the saved bytes relies on. The tests do not delete the result;
// they pass it straight to a list, segment, city or company.
CTimedEffect* Effect(int kind, int32_t expiry, int32_t id = 0, bool keyed = false)
{
    return new CTimedEffect(1.0f, kind, id, expiry, keyed);
}

// A small map with four cities in one row, two companies and a running engine. Tests write their
// times as now plus an offset and move the clock with at. Ann is the local player's company, so
// news about her counts as the player's own and news about Bob as a competitor's.
class TimedEffects : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        LoadEffectStrings();
        // Outside a running game the ticker list may drop what it is given, and TakeNews would
        // then return nothing.
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = false;
        GetTickerList().SetUpdateBroadcaster(nullptr);
        GetTickerList().Clear();
        using city_test::simpleCity;
        // The cities stand at columns 2, 3, 6 and 8 of row 2. One step east from 2 therefore joins
        // the first pair, three steps from 3 the next and two steps from 6 the last; the tests lay
        // their finished lines along these gaps.
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 3, 2),
                                        simpleCity("CCC", 6, 2), simpleCity("DDD", 8, 2)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        // The start of the test in game ticks. It stays fixed while the clock moves, so now + 100
        // means the same moment throughout a test.
        now = GetGame().m_iGameTime;
        // The tests draw on their own thread.
        m_savedOwner = GetGame().GetEngineRandom().getOwnerThread();
        GetGame().GetEngineRandom().setOwnerThread(-1);
        // Building the map and the companies may have queued updates. They are thrown away, so
        // that popUpdates shows a test just what it caused itself.
        drainQueues();
    }
    void TearDown() override
    {
        GetGame().GetEngineRandom().setOwnerThread(m_savedOwner);
        // The game's effect list outlives the test. Both its entries and the counters and factors
        // they set have to go, or a war from one test would still count in the next.
        game().deleteAll();
        game().ResetModifiers();
        GetTickerList().Clear();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        TrackGame::TearDown();
    }

    static CGameEffectList& game() { return GetGame().GetGameEffectList(); }
    // Sets the clock to an absolute time; it does not step it forward. Nothing expires by this
    // alone: a test has to call ExpireEffects or the city's monthly work afterwards.
    static void at(int32_t time) { GetGame().m_iGameTime = (uint32_t)time; }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    int32_t now = 0;

private:
    int m_savedOwner = -1;
};

// ---------------------------------------------------------------------------------------------

TEST_F(TimedEffects, AnUnkeyedEffectReplacesItsKindAndKeyedOnesCoexistByTheirIds)
{
    // The game's war: the second one replaces the first silently and is told as the war going on;
    // the factors count one war, not two.
    game().AddEffect(Effect(TimedEffectKind::War, now + 500));
    // The different id, 3 instead of 0, does not keep the two apart, because neither effect is
    // keyed.
    game().AddEffect(Effect(TimedEffectKind::War, now + 900, 3));
    EXPECT_EQ(Kinds(game()), (std::vector<int>{TimedEffectKind::War}));
    // The expiry is that of the second war; the times are not added up.
    EXPECT_EQ(game().GetEffect(0)->GetExpiry(), now + 900);
    EXPECT_EQ(game().GetWarCount(), 1);
    EXPECT_EQ(game().GetWarBuildFreezeCount(), 1);
    // A factor applied twice would read 4 and 0.25 here instead of 2 and 0.5.
    EXPECT_FLOAT_EQ(game().GetWarFactorHigh(), 2.0f);
    EXPECT_FLOAT_EQ(game().GetWarFactorLow(), 0.5f);
    // Cargo generation reads the same factor.
    EXPECT_FLOAT_EQ(GetCargoWorld().GetWarFactorHigh(), 2.0f);
    EXPECT_EQ(
        TakeNews(),
        (std::vector<News>{{"War", TickerCategory::EconomyMajor, TICKER_KIND_FLAVOR, 0, -1, false},
                           {"War goes on", TickerCategory::EconomyMajor, TICKER_KIND_FLAVOR, 0, -1, false}}));

    // A shortline's control, keyed by the company: Ann's and Bob's coexist, Ann's second replaces
    // her first. Only a shortline's segment reports its control.
    CPlayer* shortline = addPlayer("SL");
    // Control is reported just for a segment whose owner is a shortline, so the type is set before
    // the line is laid.
    shortline->SetType(PLAYER_KIND_SHORTLINE);
    CTrackSegment* s = lay(shortline->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(s, nullptr);
    const int32_t id = s->GetId();
    const std::string name = s->GetName(false, false);
    drainQueues();
    // An id of -1 asks whether any company controls the segment.
    EXPECT_FALSE(s->HasEffect(-1));
    EXPECT_TRUE(s->AddEffect(Effect(TimedEffectKind::Control, now + 100, ann->GetPlayerId(), true)));
    EXPECT_TRUE(s->AddEffect(Effect(TimedEffectKind::Control, now + 200, bob->GetPlayerId(), true)));
    EXPECT_TRUE(s->AddEffect(Effect(TimedEffectKind::Control, now + 300, ann->GetPlayerId(), true)));
    CSegmentEffectList* list = s->GetEffectList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    // Ann's first control, due at 100, has been replaced by one due at 300. Bob's, due at 200,
    // therefore moves to the front and hers stands behind it.
    EXPECT_EQ(list->GetEffect(0)->GetId(), bob->GetPlayerId());
    EXPECT_EQ(list->GetEffect(1)->GetExpiry(), now + 300);
    EXPECT_EQ(list->GetControlCount(ann->GetPlayerId()), 1);
    EXPECT_EQ(list->GetControlCount(bob->GetPlayerId()), 1);
    EXPECT_TRUE(s->HasEffect(ann->GetPlayerId()));
    EXPECT_TRUE(s->HasEffect(-1));
    EXPECT_EQ(s->GetEffect(bob->GetPlayerId()), list->GetEffect(0));
    uint32_t set = 0;
    // Two effects of the same kind are in force, so the result 2 and the mask 1 | 2 = 3 stand for
    // the two companies in control and not for two kinds.
    EXPECT_EQ(list->GetActiveEffectKinds(set), 2);
    EXPECT_EQ(set, 3u);
    // Bob's line reads "controls" because he had no control before, while Ann's second one reads
    // "keeps". The last parameter is the id of the segment.
    EXPECT_EQ(TakeNews(),
              (std::vector<News>{
                  {"Ann controls " + name, TickerCategory::Shortline, TICKER_KIND_FLAVOR, 3, id, false},
                  {"Bob controls " + name, TickerCategory::Shortline, TICKER_KIND_FLAVOR, 3, id, false},
                  {"Ann keeps " + name, TickerCategory::Shortline, TICKER_KIND_FLAVOR, 3, id, false}}));
    // Bob's control ends without news when taken away.
    s->RemoveEffect(bob->GetPlayerId());
    // HasEffect is asked for Bob's id and not for -1, since Ann's control is still there and would
    // answer for him.
    EXPECT_FALSE(s->HasEffect(bob->GetPlayerId()));
    EXPECT_EQ(list->GetControlCount(bob->GetPlayerId()), 0);
    EXPECT_TRUE(TakeNews().empty());

    // Unkeyed, a second sabotage replaces the first whatever its id.
    CTrackSegment* own = lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(own, nullptr);
    // The ids 1 and 2 differ, and still one effect remains. It is the second, and the counter
    // stands at 1, so the first was taken off the count when it was replaced.
    own->AddEffect(Effect(TimedEffectKind::Sabotage, now + 60, 1));
    own->AddEffect(Effect(TimedEffectKind::Sabotage, now + 90, 2));
    ASSERT_EQ(own->GetEffectList()->GetCount(), 1);
    EXPECT_EQ(own->GetEffectList()->GetEffect(0)->GetId(), 2);
    EXPECT_EQ(own->GetEffectList()->GetSabotageCount(), 1);
    const std::string ownName = own->GetName(false, false);
    EXPECT_EQ(TakeNews(),
              (std::vector<News>{{"Sabotage on " + ownName + " of Ann", TickerCategory::OwnTrack,
                                  TICKER_KIND_FLAVOR, 3, own->GetId(), false},
                                 {"More sabotage on " + ownName + " of Ann", TickerCategory::OwnTrack,
                                  TICKER_KIND_FLAVOR, 3, own->GetId(), false}}));
}

TEST_F(TimedEffects, ControlByNoCompanyIsRefused)
{
    CTrackSegment* s = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(s, nullptr);
    // One below the valid ids, the first one above them and one far above. Control is counted for
    // each company by its id, so an id out of range has to be refused before it is counted.
    for (int32_t player : {-1, kMaxPlayers, 1000})
    {
        ScopedCaptureLogger log;
        EXPECT_FALSE(s->AddEffect(Effect(TimedEffectKind::Control, now + 100, player, true))) << player;
        EXPECT_EQ(log->count("refused control by player"), 1) << player;
    }
    // The segment has its effect list even after a refusal; what matters is that nothing was put
    // into it.
    ASSERT_NE(s->GetEffectList(), nullptr);
    EXPECT_EQ(s->GetEffectList()->GetCount(), 0);
    EXPECT_TRUE(TakeNews().empty());
}

TEST_F(TimedEffects, EffectsAddedOutOfOrderEndInExpiryOrder)
{
    // Added as 300, 100, 200 and 200. The list sorts while adding, which gives 100, 200, 200, 300.
    game().AddEffect(Effect(TimedEffectKind::PullmanStrike, now + 300));
    game().AddEffect(Effect(TimedEffectKind::War, now + 100));
    game().AddEffect(Effect(TimedEffectKind::Trustbust, now + 200));
    // An equal expiry goes after those already there.
    game().AddEffect(Effect(TimedEffectKind::FreeTrade, now + 200));
    EXPECT_EQ(Kinds(game()), (std::vector<int>{TimedEffectKind::War, TimedEffectKind::Trustbust,
                                               TimedEffectKind::FreeTrade, TimedEffectKind::PullmanStrike}));
    TakeNews();

    at(now + 99);
    // One tick before its expiry the war is still on; at the very tick it ends. An effect is over
    // as soon as its expiry is no later than the clock.
    game().ExpireEffects(false);
    EXPECT_EQ(game().GetCount(), 4);
    at(now + 100);
    game().ExpireEffects(false);
    EXPECT_EQ(game().GetWarCount(), 0);
    EXPECT_FLOAT_EQ(game().GetWarFactorLow(), 1.0f);
    at(now + 1000);
    // A single call ends the three that are left, although the clock has passed them by different
    // amounts. Their news comes in list order and not in the order in which they were added.
    game().ExpireEffects(false);
    EXPECT_EQ(game().GetCount(), 0);
    EXPECT_EQ(game().GetTrustbustCount(), 0);
    EXPECT_EQ(game().GetPullmanStrikeCount(), 0);
    EXPECT_FLOAT_EQ(game().GetTradeFactorMinor(), 1.0f);
    std::vector<std::string> ended;
    for (const News& n : TakeNews())
    {
        // The news of an end is told apart from that of a beginning by its general kind and the
        // flag; a beginning is flavor without the flag.
        EXPECT_EQ(n.kind, TICKER_KIND_GENERAL);
        EXPECT_TRUE(n.flag);
        ended.push_back(n.text);
    }
    // Peace comes from the call at 100, the other three from the one at 1000. Trust over stands
    // before Free trade over because of two equal expiries the one added first keeps its place.
    EXPECT_EQ(ended, (std::vector<std::string>{"Peace", "Trust over", "Free trade over", "Pullman over"}));

    // With all every effect ends at once, without news.
    game().AddEffect(Effect(TimedEffectKind::War, now + 5000));
    TakeNews();
    // With true the expiry is not looked at: the war had 5000 ticks to run. Its counter goes back
    // to 0 as in an ordinary end.
    game().ExpireEffects(true);
    EXPECT_EQ(game().GetCount(), 0);
    EXPECT_EQ(game().GetWarCount(), 0);
    EXPECT_TRUE(TakeNews().empty());
}

TEST_F(TimedEffects, AResetOfTheGameEmptiesItsListWithoutEndingTheEffects)
{
    game().AddEffect(Effect(TimedEffectKind::War, now + 300));
    game().AddEffect(Effect(TimedEffectKind::Tariffs, now + 300));
    game().AddEffect(Effect(TimedEffectKind::LongshoreStrike, now + 300));
    TakeNews();
    // The local player is kept across the reset, so that the checks and the clean-up below run
    // with the same one as before.
    const int16_t local = GetGame().m_iLocalPlayer;
    GetGame().Reset(true);
    GetGame().m_iLocalPlayer = local;
    EXPECT_EQ(game().GetCount(), 0);
    EXPECT_EQ(game().GetWarCount(), 0);
    EXPECT_EQ(game().GetWarBuildFreezeCount(), 0);
    EXPECT_EQ(game().GetLongshoreStrikeCount(), 0);
    // Compared exactly, not approximately: a reset puts the factors back to 1 instead of dividing
    // the old ones out.
    EXPECT_EQ(game().GetWarFactorHigh(), 1.0f);
    EXPECT_EQ(game().GetTradeFactorMajor(), 1.0f);
    GetGame().m_iEngineState = ENGINE_RUNNING;
    // A factor of exactly 1.5 is that of free trade on its own, so nothing of the tariffs from
    // before the reset is left in it.
    game().AddEffect(Effect(TimedEffectKind::FreeTrade, 300));
    EXPECT_FLOAT_EQ(game().GetTradeFactorMajor(), 1.5f);
}

TEST_F(TimedEffects, FreeTradeAndTariffsEndEachOther)
{
    struct Case
    {
        int first, second;
        float minor, major;
        const char* firstEnd;
    };
    // Free trade gives 1.1 and 1.5, tariffs 0.8 and 0.5. Each row expects the pair of the effect
    // that came second and the end text of the one that came first.
    const Case cases[] = {
        {TimedEffectKind::Tariffs, TimedEffectKind::FreeTrade, 1.1f, 1.5f, "Tariffs over"},
        {TimedEffectKind::FreeTrade, TimedEffectKind::Tariffs, 0.8f, 0.5f, "Free trade over"},
    };
    for (const Case& c : cases)
    {
        // The first would run until 500, longer than the second. It has to go because its opposite
        // arrives, not because its time is up.
        game().AddEffect(Effect(c.first, now + 500));
        game().AddEffect(Effect(c.second, now + 400));
        EXPECT_EQ(Kinds(game()), std::vector<int>{c.second});
        EXPECT_FLOAT_EQ(game().GetTradeFactorMinor(), c.minor);
        EXPECT_FLOAT_EQ(game().GetTradeFactorMajor(), c.major);
        // The first ended with its own news, before the second arrived.
        const std::vector<News> news = TakeNews();
        // Three lines: the first effect's beginning, its end, and the second's beginning. The end
        // must be in the middle, as the old factors have to be gone before the new ones are set.
        ASSERT_EQ(news.size(), 3u);
        EXPECT_EQ(news[1].text, c.firstEnd);
        EXPECT_EQ(news[1].kind, TICKER_KIND_GENERAL);
        // Empties the list for the next row. It does so without news, so the next row again counts
        // exactly three lines.
        game().ExpireEffects(true);
        EXPECT_FLOAT_EQ(game().GetTradeFactorMinor(), 1.0f);
        EXPECT_FLOAT_EQ(game().GetTradeFactorMajor(), 1.0f);
    }

    // The factors are those of the effects in force, whatever came and went before.
    for (int i = 0; i < 50; ++i)
    {
        game().AddEffect(Effect(i % 2 ? TimedEffectKind::Tariffs : TimedEffectKind::FreeTrade, now + 100));
        game().AddEffect(Effect(TimedEffectKind::War, now + 100 + i));
    }
    game().ExpireEffects(true);
    // After fifty changes these must equal 1 exactly. Multiplying a factor in and dividing it out
    // again could leave a small rounding error, which the approximate comparison used elsewhere
    // might not show.
    EXPECT_EQ(game().GetTradeFactorMinor(), 1.0f);
    EXPECT_EQ(game().GetTradeFactorMajor(), 1.0f);
    EXPECT_EQ(game().GetWarFactorLow(), 1.0f);
    EXPECT_EQ(game().GetWarFactorHigh(), 1.0f);
}

TEST_F(TimedEffects, AStrikeStopsTheCompanysTrainsOnEverySegmentUntilItEnds)
{
    std::vector<CTrackSegment*> lines = {
        lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt),
        lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
            kSegmentPrebuilt),
        lay(ann->GetPlayerId(), 6, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt),
    };
    std::vector<int64_t> whole;
    for (CTrackSegment* s : lines)
    {
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->IsComplete());
        whole.push_back(s->GetTrackMaintenance(1, true));
        // A line that costs nothing would make the comparison with a tenth below hold whether the
        // strike works or not.
        ASSERT_GT(whole.back(), 0);
    }
    // The first line has a freight train.
    ASSERT_EQ(ann->BuyOrScrapTrains(true, 0, 1, true), PLAYER_OK);
    // Just this line gets a train, and just in class 1. That is why it reports something different
    // from the other two when the strike ends.
    ASSERT_EQ(ann->AssignOrPoolTrains(true, lines[0]->GetId(), 0, 1, 1, false, false), PLAYER_OK);
    ASSERT_TRUE(lines[0]->HasTrains(1));
    // Bob's line runs on.
    CTrackSegment* bobs = lay(bob->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(bobs, nullptr);
    const int64_t bobsWhole = bobs->GetTrackMaintenance(1, true);
    // Laying the lines and placing the train queue updates of their own, which must not be
    // mistaken for those of the strike.
    drainQueues();
    // The service updates of the segments, in order: 155 stopped, first train added.
    auto serviceUpdates = []
    {
        // Each call empties the update queue and keeps the two service kinds in their order. What
        // other updates came with them is dropped and cannot be looked at later.
        std::vector<std::pair<int, uint32_t>> out;
        for (const auto& update : popUpdates())
            if (update.first == 155 || update.first == UPDATE_TRACK_FIRSTTRAINADDED) out.push_back(update);
        return out;
    };
    const uint32_t one = (uint32_t)lines[0]->GetId(), two = (uint32_t)lines[1]->GetId(),
                   three = (uint32_t)lines[2]->GetId();

    // Without a strike the company counts as fully recovered.
    EXPECT_EQ(ann->GetEffectRecoveryPercent(), 100);
    ann->ApplyTimedEffect(Effect(TimedEffectKind::Strike, now + 720));
    EXPECT_TRUE(ann->IsOperationHalted());
    EXPECT_FALSE(bob->IsOperationHalted());
    // The strike also protects the company against the next one until a while after it ends.
    EXPECT_TRUE(ann->IsProtected());
    // During the strike a line costs a tenth of its maintenance, in whole numbers: 155 would
    // become 15. The expectation divides the same way, so no tolerance is needed.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]->GetTrackMaintenance(1, true), whole[i] / 10) << i;
    EXPECT_EQ(bobs->GetTrackMaintenance(1, true), bobsWhole);
    // Both classes of every line stop.
    EXPECT_EQ(serviceUpdates(),
              (std::vector<std::pair<int, uint32_t>>{
                  {155, one}, {155, one}, {155, two}, {155, two}, {155, three}, {155, three}}));
    EXPECT_EQ(TakeNews(), (std::vector<News>{{"Strike at Ann", TickerCategory::Unfilterable,
                                              TICKER_KIND_FLAVOR, 0, -1, false}}));

    CPlayerEffectList* list = ann->GetEffectList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetStrikeStart(), now);
    EXPECT_EQ(list->GetStrikeEnd(), now + 720);
    // The percentage is the part of the strike that has passed, from 0 when it starts; at 360 of
    // 720 ticks it is 50.
    EXPECT_EQ(ann->GetEffectRecoveryPercent(), 0);
    at(now + 360);
    list->ExpireEffects(false);
    EXPECT_EQ(ann->GetEffectRecoveryPercent(), 50);
    at(now + 719);
    list->ExpireEffects(false);
    // 719 of 720 is 99.86 percent and is given as 99. The value is cut off here and not rounded,
    // so 100 cannot appear while the strike is still on.
    EXPECT_EQ(ann->GetEffectRecoveryPercent(), 99);
    EXPECT_TRUE(ann->IsOperationHalted());

    at(now + 720);
    list->ExpireEffects(false);
    EXPECT_FALSE(ann->IsOperationHalted());
    // Without a strike both times read 0, whereas a segment's list answers -1 when nothing
    // disrupts it.
    EXPECT_EQ(list->GetStrikeStart(), 0);
    EXPECT_EQ(list->GetStrikeEnd(), 0);
    EXPECT_EQ(ann->GetEffectRecoveryPercent(), 100);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]->GetTrackMaintenance(1, true), whole[i]) << i;
    // The freight train runs again; the lines without trains report no service.
    EXPECT_EQ(serviceUpdates(),
              (std::vector<std::pair<int, uint32_t>>{
                  {UPDATE_TRACK_FIRSTTRAINADDED, one}, {155, two}, {155, two}, {155, three}, {155, three}}));
    EXPECT_EQ(TakeNews(), (std::vector<News>{{"Strike over", TickerCategory::Unfilterable,
                                              TICKER_KIND_GENERAL, 0, -1, true}}));
    // The strike is over, the protection is not. It lasts into the time after the strike and has
    // ended by 720 ticks later, at now + 1440.
    EXPECT_TRUE(ann->IsProtected());
    at(now + 720 + 720);
    EXPECT_FALSE(ann->IsProtected());

    // A strike on a company other than the local player's is not news here.
    bob->ApplyTimedEffect(Effect(TimedEffectKind::Strike, now + 2000));
    EXPECT_TRUE(bob->IsOperationHalted());
    EXPECT_EQ(bobs->GetTrackMaintenance(1, true), bobsWhole / 10);
    EXPECT_TRUE(TakeNews().empty());
}

TEST_F(TimedEffects, SabotageAndInspectionsDisruptASegmentUntilBothAreOver)
{
    CTrackSegment* s = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->CanOperate());
    // Taken before the first effect, so that the tenth during the disruption and the full amount
    // afterwards have something to be compared with.
    const int64_t whole = s->GetTrackMaintenance(1, true);

    s->AddEffect(Effect(TimedEffectKind::Sabotage, now + 100));
    CSegmentEffectList* list = s->GetEffectList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(s->CanOperate());
    EXPECT_TRUE(s->HasStrikeEffect());
    EXPECT_TRUE(s->IsServiceHalted());
    EXPECT_EQ(s->GetTrackMaintenance(1, true), whole / 10);
    // The sabotage starts the disruption. While it is the only effect, the progress runs over its
    // own 100 ticks.
    EXPECT_EQ(list->GetDisruptionStart(), now);
    EXPECT_EQ(list->GetLatestDisruptionExpiry(), now + 100);
    EXPECT_EQ(list->GetEffectProgressPercent(), 0);

    at(now + 50);
    // The inspection joins halfway through the sabotage and outlasts it. The start stays where it
    // was and the end moves out, so the progress falls from 50 of 100 to 50 of 250 ticks.
    s->AddEffect(Effect(TimedEffectKind::SafetyInspection, now + 250));
    // The disruption runs from its first start to its latest end: 50 of 250 ticks, rounded.
    EXPECT_EQ(list->GetDisruptionStart(), now);
    EXPECT_EQ(list->GetLatestDisruptionExpiry(), now + 250);
    EXPECT_EQ(list->GetEffectProgressPercent(), 20);
    at(now + 51);
    EXPECT_EQ(list->GetEffectProgressPercent(), 20); // 20.4
    at(now + 52);
    // Rounded to the nearest percent, unlike the recovery from a strike, which is cut off.
    EXPECT_EQ(list->GetEffectProgressPercent(), 21); // 20.8
    TakeNews();

    {
        ScopedCaptureLogger log;
        at(now + 100);
        list->ExpireEffects(false);
        // The log line belongs to the end of the sabotage itself. It is written even though the
        // inspection still keeps the segment closed, as the checks after it show.
        EXPECT_EQ(log->count("Service resumes on Ann's " + s->GetName(false, false) + " track"), 1);
    }
    EXPECT_EQ(list->GetSabotageCount(), 0);
    EXPECT_EQ(list->GetSafetyInspectionCount(), 1);
    EXPECT_FALSE(s->CanOperate());
    // The start does not move to the inspection's own beginning at now + 50 once the sabotage is
    // gone; the disruption counts as one stretch.
    EXPECT_EQ(list->GetDisruptionStart(), now);
    EXPECT_EQ(TakeNews(), (std::vector<News>{{"Sabotage repaired", TickerCategory::OwnTrack,
                                              TICKER_KIND_GENERAL, 0, -1, true}}));

    at(now + 250);
    list->ExpireEffects(false);
    EXPECT_TRUE(s->CanOperate());
    EXPECT_EQ(s->GetTrackMaintenance(1, true), whole);
    // With the last disruption over, -1 stands for no start and no end, and the progress reads
    // 100.
    EXPECT_EQ(list->GetDisruptionStart(), -1);
    EXPECT_EQ(list->GetLatestDisruptionExpiry(), -1);
    EXPECT_EQ(list->GetEffectProgressPercent(), 100);

    // Under construction the inspection's construction text is used; the owner's own inspection is
    // never filtered.
    CTrackSegment* building = lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)}, 0);
    // The flags are 0 instead of prebuilt, so this track still has to be built; that selects the
    // construction text.
    ASSERT_NE(building, nullptr);
    ASSERT_FALSE(building->IsComplete());
    TakeNews();
    building->AddEffect(Effect(TimedEffectKind::SafetyInspection, now + 500));
    EXPECT_EQ(
        TakeNews(),
        (std::vector<News>{{"Inspectors stop " + building->GetName(false, false) + " of Ann",
                            TickerCategory::Unfilterable, TICKER_KIND_FLAVOR, 3, building->GetId(), false}}));
    // Sabotage on a competitor's line is competitor news.
    CTrackSegment* bobs = lay(bob->GetPlayerId(), 6, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(bobs, nullptr);
    bobs->AddEffect(Effect(TimedEffectKind::Sabotage, now + 500));
    const std::vector<News> news = TakeNews();
    // One line of news must be there before its fields are read by index.
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].text, "Sabotage on " + bobs->GetName(false, false) + " of Bob");
    // The same kind of effect is filed under OwnTrack for Ann's line and under Competitor for
    // Bob's: the owner's relation to the local player decides.
    EXPECT_EQ(news[0].category, TickerCategory::Competitor);

    // A segment that goes away ends its effects without news.
    segments().DeleteSegment(bobs->GetId());
    EXPECT_TRUE(TakeNews().empty());
}

TEST_F(TimedEffects, DisruptionsStayBehindWithTheShortlineAndControlEndsWhenItSells)
{
    CPlayer* shortline = addPlayer("SL");
    shortline->SetType(PLAYER_KIND_SHORTLINE);
    CTrackSegment* s = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(s, nullptr);
    // Two disruptions and a crew are on the line when it changes hands. Each effect gets a
    // different expiry, and none is reached: what goes away does so because of the transfer.
    s->AddEffect(Effect(TimedEffectKind::Sabotage, now + 100));
    s->AddEffect(Effect(TimedEffectKind::SafetyInspection, now + 200));
    s->AddEffect(Effect(TimedEffectKind::NonUnionWorkers, now + 300));
    ASSERT_FALSE(s->CanOperate());

    s->TransferOwnership(shortline->GetPlayerId(), false);
    // Sabotage and inspection are gone, so trains can run again under the shortline. The crew is
    // no disruption and stays with the segment.
    EXPECT_TRUE(s->CanOperate());
    EXPECT_EQ(Kinds(*s->GetEffectList()), std::vector<int>{TimedEffectKind::NonUnionWorkers});

    // Bob's control is added while the shortline owns the line. When Ann takes the line over, his
    // control has nothing left to refer to and must go, with its count.
    s->AddEffect(Effect(TimedEffectKind::Control, now + 400, bob->GetPlayerId(), true));
    EXPECT_TRUE(s->HasEffect(bob->GetPlayerId()));
    s->TransferOwnership(ann->GetPlayerId(), false);
    // The crew is still on the list, yet the answer for -1 is false, because the question is about
    // control and not about effects in general.
    EXPECT_FALSE(s->HasEffect(-1));
    EXPECT_EQ(s->GetEffectList()->GetControlCount(bob->GetPlayerId()), 0);
    EXPECT_EQ(Kinds(*s->GetEffectList()), std::vector<int>{TimedEffectKind::NonUnionWorkers});
}

TEST_F(TimedEffects, ANonUnionCrewOnUnfinishedTrackWorksOnOrRiots)
{
    CEngineOptions& options = GetGame().GetEngineOptions();
    options.nBaseWorkRate = 1000;
    options.nBaseWageRate = 100;
    // Three steps of unfinished track leave work over after a day of building. The crew's monthly
    // draw is made on unfinished track, so the line must not be completed on the way.
    CTrackSegment* s =
        lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, 0);
    ASSERT_NE(s, nullptr);
    for (int end = 0; end < 2; ++end)
        s->ClearEndFlag(s->GetEndCity(end));
    ann->SetCash(1000000);
    // A day's work at both ends, 60 work each at the wage of 100, costs 120; hired for ever (-1),
    // non-union crews cost half.
    s->AddEffect(Effect(TimedEffectKind::NonUnionWorkers, -1));
    CSegmentEffectList* list = s->GetEffectList();
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(list->GetNonUnionFactor(), 0.5f);
    s->BuildTrack(6);
    // Half of the day's 120 has been paid. The same day's work is charged in full at the end of
    // the test, when the crew is gone.
    EXPECT_EQ(ann->GetCash(), 1000000 - 60);
    ASSERT_TRUE(s->IsUnderConstruction());
    EXPECT_EQ(TakeNews(),
              (std::vector<News>{{"Ann's railroad has hired non-union workers", TickerCategory::Unfilterable,
                                  TICKER_KIND_FLAVOR, 3, s->GetId(), false}}));

    // Each monthly pass either keeps the crew on another 120 ticks or ends it in a riot; the draw is
    // the engine stream's.
    CRandomGenerator& engine = GetGame().GetEngineRandom();
    // A fixed seed makes the number of passes the same on every run.
    engine.Seed(12345);
    int32_t time = now;
    int passes = 0;
    // The limit of 500 ends the test with a message should a riot not come. The loop is left by
    // the break in the pass that brings the riot, so passes counts those in which the crew stayed
    // on.
    for (; passes < 500 && !list->IsRioting(); ++passes)
    {
        ASSERT_FLOAT_EQ(list->GetNonUnionFactor(), 0.5f);
        const int32_t expiry = list->GetEffect(0)->GetExpiry();
        const int draws = engine.getDrawCount();
        at(time);
        list->ExpireEffects(false);
        // Exactly one draw for each pass. An extra or a skipped one would shift every later number
        // of the engine's stream.
        ASSERT_EQ(engine.getDrawCount(), draws + 1);
        if (list->IsRioting()) break;
        // Kept on: 120 ticks past its time, or past now when its time lay further back.
        ASSERT_EQ(list->GetCount(), 1);
        // In the first pass the old expiry is -1, so the crew stays until now + 120 and not until
        // 119. From then on each pass runs at the expiry itself, and both arguments are the same.
        EXPECT_EQ(list->GetEffect(0)->GetExpiry(), std::max(expiry + 120, time + 120));
        time = list->GetEffect(0)->GetExpiry();
    }
    ASSERT_TRUE(list->IsRioting()) << "no riot in " << passes << " passes";
    // With this seed the crew has to survive at least one pass, or the checks for staying on would
    // not have run.
    EXPECT_GT(passes, 0);
    // The riot takes the crew's place, it is not added beside it. It lasts 60 ticks from the pass
    // in which it broke out, and time still holds that pass because the break comes before it is
    // moved on.
    ASSERT_EQ(Kinds(*list), std::vector<int>{TimedEffectKind::Riot});
    EXPECT_EQ(list->GetEffect(0)->GetExpiry(), time + 60);
    // The crew's discount ends with the crew, not with the riot.
    EXPECT_FLOAT_EQ(list->GetNonUnionFactor(), 1.0f);
    const std::vector<News> news = TakeNews();
    ASSERT_FALSE(news.empty());
    EXPECT_EQ(news.back().text, "Ann's railroad has stopped hiring non-union workers");

    // No track is laid during the riot; afterwards at the full wage.
    const int64_t cash = ann->GetCash();
    const int64_t work = s->SumRemainingWork();
    // During the riot a day of building neither reduces the work nor costs anything; the two
    // values taken above must both be unchanged.
    s->BuildTrack(6);
    EXPECT_EQ(s->SumRemainingWork(), work);
    EXPECT_EQ(ann->GetCash(), cash);
    {
        ScopedCaptureLogger log;
        at(time + 60);
        list->ExpireEffects(false);
        EXPECT_EQ(
            log->count("Construction resumes after the riot on Ann's " + s->GetName(false, false) + " track"),
            1);
    }
    EXPECT_FALSE(list->IsRioting());
    s->BuildTrack(6);
    // The same 120 units of work as on a normal day, now for 120 in cash. With the crew they cost
    // 60.
    EXPECT_EQ(s->SumRemainingWork(), work - 120);
    EXPECT_EQ(ann->GetCash(), cash - 120);

    // On finished track the crew's time simply ends: no draw.
    CTrackSegment* done = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(done, nullptr);
    // The clock stands at time + 60, so this crew is overdue at once. As the track is complete, it
    // is removed without asking the random generator, and the draw count stands still.
    done->AddEffect(Effect(TimedEffectKind::NonUnionWorkers, time));
    const int draws = engine.getDrawCount();
    done->GetEffectList()->ExpireEffects(false);
    EXPECT_EQ(engine.getDrawCount(), draws);
    EXPECT_EQ(done->GetEffectList()->GetCount(), 0);
}

TEST_F(TimedEffects, ACitysFavourOpensItWhenItRunsOut)
{
    CCity* c = city("BBB");
    ASSERT_NE(c, nullptr);
    const int level = c->GetAccessLevel();
    EXPECT_EQ(c->GetEffectOwner(), kNoEffectOwner);
    // The id of this effect is the company that gains the favour, and the city names it as the
    // owner until the effect is gone.
    ASSERT_TRUE(c->AddEffect(Effect(TimedEffectKind::IncreaseAccess, now + 720, bob->GetPlayerId())));
    EXPECT_EQ(c->GetEffectOwner(), bob->GetPlayerId());
    EXPECT_TRUE(c->HasEffect(TimedEffectKind::IncreaseAccess));
    std::vector<uint32_t> influenced;
    // The other updates that may come along are passed over; the city has to be reported as
    // influenced exactly once.
    for (const auto& update : popUpdates())
        if (update.first == UPDATE_CITY_INFLUENCED) influenced.push_back(update.second);
    EXPECT_EQ(influenced, std::vector<uint32_t>{(uint32_t)c->GetId()});
    const std::vector<News> news = TakeNews();
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].category, TickerCategory::MapAction);
    EXPECT_EQ(news[0].a, 1);
    EXPECT_EQ(news[0].b, c->GetId());
    // Searching backwards from position 0 can match just at the very start, so this checks the
    // beginning of the text. What follows "for" is left open.
    EXPECT_EQ(news[0].text.rfind("Bob opens " + c->GetName() + " for ", 0), 0u) << news[0].text;

    at(now + 720);
    // The city's monthly work is what ends the favour. The access level rises by one at that
    // moment, not when the favour is granted.
    c->DoMonthlyWork();
    EXPECT_EQ(c->GetEffectOwner(), kNoEffectOwner);
    EXPECT_EQ(c->GetAccessLevel(), level + 1);
    // Unlike the end of a strike or a war, this line carries no flag, and its parameters point to
    // the city.
    EXPECT_EQ(TakeNews(), (std::vector<News>{{"Favour over", TickerCategory::MapAction, TICKER_KIND_GENERAL,
                                              1, c->GetId(), false}}));
    drainQueues();

    // Taken away before its time, the favour opens nothing.
    c->AddEffect(Effect(TimedEffectKind::IncreaseAccess, now + 2000, ann->GetPlayerId()));
    // The level is still the one reached by Bob's favour. The rise belongs to running out in time,
    // so a removal has to clear the owner without granting it.
    c->RemoveEffect(TimedEffectKind::IncreaseAccess);
    EXPECT_EQ(c->GetEffectOwner(), kNoEffectOwner);
    EXPECT_EQ(c->GetAccessLevel(), level + 1);
}

TEST_F(TimedEffects, ASavedListRestoresItsCountersAndFactorsWithoutNews)
{
    // Added as 300, 100, 200, so the saved order by expiry is tariffs, strike, war. The strike
    // alone has a key and an id other than 0, which lets the bytes show both.
    game().AddEffect(Effect(TimedEffectKind::War, now + 300));
    game().AddEffect(Effect(TimedEffectKind::Tariffs, now + 100));
    game().AddEffect(Effect(TimedEffectKind::PullmanStrike, now + 200, 7, true));
    TakeNews();

    Packet packet(64);
    game().write(packet);
    // A word count, then each effect: char kind, long expiry, float magnitude, long id, bool keyed.
    const std::vector<uint8_t> bytes(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
    // Each effect takes 1 + 4 + 4 + 4 + 1 = 14 bytes. With one byte in front and the two of the
    // count that makes 45 for three effects.
    ASSERT_EQ(bytes.size(), 1u + 2u + 3u * 14u);
    // The count is written high byte first, so 0 and 3 mean three effects.
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 3);
    const int32_t expiry = now + 100;
    const std::vector<uint8_t> first(bytes.begin() + 3, bytes.begin() + 3 + 14);
    // The expiry goes out high byte first, but the magnitude low byte first: 00 00 80 3F is the
    // float 1.0 read from its lowest byte. Four zero bytes of the id and the keyed flag follow. A
    // reader that treats both numbers alike would get one of them wrong.
    EXPECT_EQ(first, (std::vector<uint8_t>{TimedEffectKind::Tariffs, (uint8_t)(expiry >> 24),
                                           (uint8_t)(expiry >> 16), (uint8_t)(expiry >> 8), (uint8_t)expiry,
                                           0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0}));
    // The keyed flags: the Pullman strike's (second by expiry) is set, the war's (last) is not.
    EXPECT_EQ(bytes[3 + 14 + 13], 1);
    EXPECT_EQ(bytes.back(), 0);

    CGameEffectList loaded;
    Packet in(bytes.data(), (int)bytes.size());
    loaded.read(in, CVersionedArchive::GetCurrentVersion());
    EXPECT_FALSE(in.hasError());
    // Reading has to rebuild the counters and factors as well as the entries, since the saved form
    // holds the effects alone.
    EXPECT_EQ(Kinds(loaded), Kinds(game()));
    EXPECT_EQ(loaded.GetEffect(1)->GetId(), 7);
    EXPECT_TRUE(loaded.GetEffect(1)->IsKeyed());
    EXPECT_EQ(loaded.GetWarCount(), 1);
    EXPECT_EQ(loaded.GetWarBuildFreezeCount(), 1);
    EXPECT_EQ(loaded.GetPullmanStrikeCount(), 1);
    EXPECT_FLOAT_EQ(loaded.GetWarFactorHigh(), 2.0f);
    EXPECT_FLOAT_EQ(loaded.GetTradeFactorMinor(), 0.8f);
    EXPECT_FLOAT_EQ(loaded.GetTradeFactorMajor(), 0.5f);
    EXPECT_TRUE(TakeNews().empty());

    // Applied again, every counter still counts each effect once.
    loaded.ReapplyAll();
    EXPECT_EQ(loaded.GetWarCount(), 1);
    EXPECT_FLOAT_EQ(loaded.GetTradeFactorMajor(), 0.5f);
    TakeNews();
    loaded.ExpireEffects(true);

    // Through an archive, as one block.
    platform::MemFile file;
    {
        CVersionedArchive archive(&file, platform::Archive::store);
        archive.SetVersion(1, 0, 0, 29);
        EXPECT_EQ(game().ReadWriteGameData(archive), 0);
        // The bytes have to be in the memory file before the second block takes its data.
        archive.flush();
    }
    CGameEffectList fromArchive;
    {
        platform::MemFile saved(file.data());
        CVersionedArchive archive(&saved, platform::Archive::load);
        // The same version as for writing, as the reader takes the layout from it.
        archive.SetVersion(1, 0, 0, 29);
        EXPECT_EQ(fromArchive.ReadWriteGameData(archive), 0);
    }
    EXPECT_EQ(Kinds(fromArchive), Kinds(game()));
    EXPECT_EQ(fromArchive.GetWarCount(), 1);

    // A segment's list: the sabotage count and disruption come back, the service news does not.
    CTrackSegment* s = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(s, nullptr);
    s->AddEffect(Effect(TimedEffectKind::Sabotage, now + 100));
    s->AddEffect(Effect(TimedEffectKind::NonUnionWorkers, now + 400));
    TakeNews();
    Packet segmentPacket(64);
    s->GetEffectList()->write(segmentPacket);
    // A second list for the same segment, separate from the one the segment holds, so what it
    // reports can come from the packet alone.
    CSegmentEffectList segmentLoaded(s->GetId());
    Packet segmentIn(segmentPacket.getBytes(), segmentPacket.getUsedSize());
    segmentLoaded.read(segmentIn, CVersionedArchive::GetCurrentVersion());
    EXPECT_EQ(segmentLoaded.GetSabotageCount(), 1);
    EXPECT_TRUE(segmentLoaded.IsDisrupted());
    EXPECT_EQ(segmentLoaded.GetLatestDisruptionExpiry(), now + 100);
    // The crew's discount is restored along with the disruption, although the saved form does not
    // name either of them.
    EXPECT_FLOAT_EQ(segmentLoaded.GetNonUnionFactor(), 0.5f);
    EXPECT_TRUE(TakeNews().empty());

    // A count beyond what the packet holds keeps only whole effects and fails the packet.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 3 + 14 + 5);
    Packet shortPacket(cut.data(), (int)cut.size());
    CGameEffectList partial;
    partial.read(shortPacket, CVersionedArchive::GetCurrentVersion());
    EXPECT_TRUE(shortPacket.hasError());
    // The half-read effect is not added, and the complete one before it stays in force with its
    // factor. The caller learns of the failure from the packet's error state, not from an empty
    // list.
    EXPECT_EQ(Kinds(partial), std::vector<int>{TimedEffectKind::Tariffs});
    EXPECT_FLOAT_EQ(partial.GetTradeFactorMajor(), 0.5f);
    EXPECT_EQ(partial.GetWarCount(), 0);
}

} // namespace
