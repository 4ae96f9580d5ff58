// Map sprites loaded from records that the data kit's writer made, on a map grid of a known size:
// the payload, the sound found through the scene's sound manager, the start-up state, moves that
// stop at the map's edge, frames stepping back and forth with pauses and the once-stop, the
// variant drawn from the UI stream, the tile it stands on, and short payloads.
#include "Source/RunTime/runtime/Sprite.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/audio/JukeBox.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/RandomGenerator.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tests/world/TileGridFixture.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexSound.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The map is 8 x 6 tiles: map points run from 0 to 700 across and 0 to 500 down.
constexpr int kMapWidth = 8;
// SetUp builds the grid from these two sizes. The largest coordinate on the map is (tiles - 1) x
// 100 in each direction.
constexpr int kMapHeight = 6;

// Turns a point into a pair, which googletest can compare and print.
std::pair<int32_t, int32_t> XY(H_CPoint p)
{
    return {p.x, p.y};
}

// Four states, and four frames with a range from 0 to 3. Setting lastFrame to 0 afterwards gives a
// sprite without a range, which wraps from 3 to 0 instead of turning back.
WexFrameFields FourFrames(uint16_t period = 1)
{
    WexFrameFields frame;
    frame.frameCount = 4;
    frame.stateCount = 4;
    frame.firstFrame = 0;
    frame.lastFrame = 3;
    frame.period = period;
    return frame;
}

// A test adds its records to m_writer and then calls Load, which writes the file and reads it into
// a scene; records added later are not in that scene. The sprites move on the game's own tile
// grid, which outlives a single test, so SetUp fills it and TearDown clears it.
class SpriteTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // SDL reads the driver's name when audio starts, so the variable is set before the base
        // class brings anything up.
        ToolkitSceneTest::SetUp();
        platform::setMessageBoxLogHook([](const char*, const char*) {});
        // Saved ahead of the assertions below, because TearDown runs and restores it even when one
        // of them fails.
        m_savedAppDirectory = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(m_dir.path());
        // Load writes the sound files into this directory and does not create it.
        ASSERT_TRUE(platform::createDirectory(m_dir.file("Bin")));
        ASSERT_EQ(tilegrid_test::readGridBlock(GetGame().GetTileGrid(),
                                               tilegrid_test::uniformBlock(kMapWidth, kMapHeight, 1)),
                  0);
    }
    void TearDown() override
    {
        // The scene takes its sprites with it, so it goes while the grid is still filled.
        delete H_CRTWexel::GetCurrentScene();
        GetGame().GetTileGrid().Clear();
        // The random variant test switches this on; undoing it here also covers a test that
        // stopped early.
        GetGame().GetUIRandom().setLogAll(false);
        GetApp().SetAppDirectory(m_savedAppDirectory);
        platform::setMessageBoxLogHook(nullptr);
        ToolkitSceneTest::TearDown();
    }

    // Writes the file and loads it into a data-kit scene, with a sound manager when asked.
    void Load(bool soundManager = false)
    {
        std::string error;
        ASSERT_TRUE(m_writer.writeSoundFiles(m_dir.file("Bin"), &error)) << error;
        const std::string path = m_dir.file("ui.WEX");
        ASSERT_TRUE(m_writer.write(path, &error)) << error;
        ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
        auto* scene = new WexFileScene(m_app->GetDataFileMutex());
        // The manager is made before the scene loads, so it is there when sprite records that name
        // a sound are read.
        if (soundManager) scene->CreateSoundManager();
        m_scene = scene;
        ASSERT_EQ(m_app->Load(scene), 1);
    }
    // A missing sprite is recorded as a failure, but null still comes back, so a caller needs its
    // own ASSERT_NE before using it.
    H_CRTSprite* Sprite(int16_t resId)
    {
        auto* sprite = dynamic_cast<H_CRTSprite*>(m_scene->GetScreenList().FindChild(resId));
        EXPECT_NE(sprite, nullptr) << resId;
        return sprite;
    }
    // A sprite record at the map point, its frames as given.
    void AddSprite(int16_t resId, H_CPoint at, const WexFrameFields& frame, const WexSpriteFields& sprite,
                   int32_t width = 30, int32_t height = 21)
    {
        WexHeaderFields fields;
        fields.resId = resId;
        fields.x = at.x;
        fields.y = at.y;
        fields.width = width;
        fields.height = height;
        m_writer.addSprite(fields, frame, sprite);
    }

    TempDir m_dir;
    WexWriter m_writer;
    std::string m_savedAppDirectory;
};

TEST_F(SpriteTest, LoadsItsPayloadAndStartsStillAndUnregistered)
{
    WexFrameFields frame = FourFrames();
    // Set in the record on purpose: the check further down that kFrameAnimating is clear would
    // prove nothing otherwise.
    frame.fileFlags = kWexFrameAnimating;
    WexSpriteFields fields;
    fields.velocityX = 10;
    fields.velocityY = -5;
    // The 7 here and the 2 for centred below show that a flag need not be 1 to count as set.
    fields.once = 7;
    AddSprite(500, H_CPoint{40, 50}, frame, fields);
    WexSpriteFields centred;
    centred.centred = 2;
    AddSprite(501, H_CPoint{0, 0}, FourFrames(), centred);
    Load();

    H_CRTSprite* sprite = Sprite(500);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->WexID, kSpriteWexID);
    EXPECT_EQ(XY(sprite->GetVelocity()), XY({10, -5}));
    EXPECT_TRUE(sprite->IsOnce());
    EXPECT_FALSE(sprite->IsCentred());
    EXPECT_EQ(sprite->GetSound(), nullptr);
    // The map view draws it: no dirty rectangles, no animation pulse of its own.
    EXPECT_EQ(sprite->m_bOwnDirtyRect, 0);
    EXPECT_EQ(sprite->GetFlags() & kFrameAnimating, 0u);
    EXPECT_EQ(sprite->GetStepCountdown(), 0);
    EXPECT_EQ(sprite->GetFrameStep(), 1);
    EXPECT_FALSE(sprite->IsSoundPlaying());
    ASSERT_NE(Sprite(501), nullptr);
    EXPECT_FALSE(Sprite(501)->IsOnce());
    EXPECT_TRUE(Sprite(501)->IsCentred());

    // A clone keeps the payload and starts afresh.
    sprite->SetEndPause(4);
    // From here one pulse stays on the map and leads to frame 1, so the clone is made from a
    // sprite that has already run.
    sprite->SetMapPosition(H_CPoint{100, 100});
    ASSERT_EQ(sprite->Pulse(), RT_SUCCESS);
    ASSERT_EQ(sprite->GetCurrentFrame(), 1);
    std::unique_ptr<H_CRTSprite> clone(dynamic_cast<H_CRTSprite*>(sprite->Clone()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(XY(clone->GetVelocity()), XY({10, -5}));
    EXPECT_EQ(clone->GetEndPause(), 4);
    EXPECT_TRUE(clone->IsOnce());
    EXPECT_FALSE(clone->IsCentred());
    // Sprite 500 is not centred, so it takes this second clone to show that the flag is copied.
    std::unique_ptr<H_CRunTimeWexel> centredClone(Sprite(501)->Clone());
    EXPECT_TRUE(dynamic_cast<H_CRTSprite*>(centredClone.get())->IsCentred());
    EXPECT_EQ(clone->GetFrameStep(), 1);
    EXPECT_EQ(clone->m_bOwnDirtyRect, 0);
}

// The sprite holds the very object the manager returns for its id, and a clone points to the same
// one.
TEST_F(SpriteTest, ItsSoundComesFromTheSoundManager)
{
    m_writer.addSoundFile({"loop.pnw", wavFile(synthesizeSound({WexSoundKind::Tone, 440, 50}))});
    m_writer.addSound({17002, "loop.pnw"});
    WexSpriteFields withSound;
    withSound.soundId = 17002;
    // No sound record has this id, so the sprite loads with a null sound.
    WexSpriteFields missing;
    missing.soundId = 17040;
    AddSprite(500, H_CPoint{0, 0}, FourFrames(), withSound);
    AddSprite(501, H_CPoint{0, 0}, FourFrames(), missing);
    Load(true);
    ASSERT_NE(m_scene->GetSoundManager(), nullptr);
    H_CRTSound* sound = m_scene->GetSoundManager()->GetSound(17002);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(Sprite(500), nullptr);
    EXPECT_EQ(Sprite(500)->GetSound(), sound);
    EXPECT_EQ(Sprite(501)->GetSound(), nullptr);
    std::unique_ptr<H_CRunTimeWexel> clone(Sprite(500)->Clone());
    EXPECT_EQ(dynamic_cast<H_CRTSprite*>(clone.get())->GetSound(), sound);

    // No map view shows the tile: the loop does not start, and a forced stop changes nothing.
    Sprite(500)->UpdateSound(false);
    EXPECT_FALSE(Sprite(500)->IsSoundPlaying());
    Sprite(500)->UpdateSound(true);
    EXPECT_FALSE(Sprite(500)->IsSoundPlaying());
}

// The record names a sound, but there is no manager to look it up in. The sprite still loads, and
// UpdateSound has to accept the null sound.
TEST_F(SpriteTest, WithoutASoundManagerItHasNoSound)
{
    WexSpriteFields withSound;
    withSound.soundId = 17002;
    AddSprite(500, H_CPoint{0, 0}, FourFrames(), withSound);
    Load(false);
    ASSERT_NE(Sprite(500), nullptr);
    EXPECT_EQ(Sprite(500)->GetSound(), nullptr);
    Sprite(500)->UpdateSound(false);
    EXPECT_FALSE(Sprite(500)->IsSoundPlaying());
}

// The map ends at the last tile's own corner, that point included. Dividing 701 by 100 would still
// give column 7, yet the point is off the map.
TEST_F(SpriteTest, IsOnMapCoversTheGridsTiles)
{
    AddSprite(500, H_CPoint{0, 0}, FourFrames(), WexSpriteFields{});
    Load();
    H_CRTSprite* sprite = Sprite(500);
    ASSERT_NE(sprite, nullptr);
    const struct
    {
        H_CPoint point;
        bool on;
    } cases[] = {
        {{0, 0}, true},    {{700, 500}, true}, {{-1, 0}, false},   {{0, -1}, false},
        {{701, 0}, false}, {{0, 501}, false},  {{699, 499}, true}, {{800, 600}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sprite->IsOnMap(c.point), c.on) << c.point.x << "," << c.point.y;
}

// A pulse whose move would leave the map answers RT_HANDLED and changes neither the place nor the
// frame; a move that stays on the map goes on to the next frame.
TEST_F(SpriteTest, AMoveOffTheMapEndsTheStepAndKeepsTheFrame)
{
    // At x = 8 x 100 - 105 a step of 10 would reach 705, past the last tile's 700.
    WexSpriteFields moving;
    moving.velocityX = 10;
    AddSprite(500, H_CPoint{0, 0}, FourFrames(), moving);
    // A crafted velocity that would pass the coordinates' range leaves the map as well.
    WexSpriteFields runaway;
    // Added to y = 100 this does not fit in int32_t, so the sum has to count as off the map and
    // must not wrap round to a valid point.
    runaway.velocityY = INT32_MAX;
    AddSprite(501, H_CPoint{0, 0}, FourFrames(), runaway);
    Load();
    H_CRTSprite* sprite = Sprite(500);
    ASSERT_NE(sprite, nullptr);
    // Starts at 685: the first pulse reaches 695, and the second would reach 705.
    sprite->SetMapPosition(H_CPoint{kMapWidth * 100 - 115, 250});
    ASSERT_NE(Sprite(501), nullptr);
    Sprite(501)->SetMapPosition(H_CPoint{100, 100});
    EXPECT_EQ(Sprite(501)->Pulse(), RT_HANDLED);
    EXPECT_EQ(XY(Sprite(501)->GetMapPosition()), XY({100, 100}));

    EXPECT_EQ(sprite->Pulse(), RT_SUCCESS);
    EXPECT_EQ(XY(sprite->GetMapPosition()), XY({kMapWidth * 100 - 105, 250}));
    EXPECT_EQ(XY(sprite->GetPosition()), XY({kMapWidth * 100 - 105, 250}));
    EXPECT_EQ(sprite->GetCurrentFrame(), 1);

    // The second try shows that a refused move leaves nothing behind that would let the next one
    // through.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(sprite->Pulse(), RT_HANDLED);
        EXPECT_EQ(XY(sprite->GetMapPosition()), XY({kMapWidth * 100 - 105, 250}));
        EXPECT_EQ(sprite->GetCurrentFrame(), 1);
    }
}

// The frame after each pulse, and where a once-sprite stops (-1: it never does).
struct StepCase
{
    const char* name;
    WexFrameFields frame;
    uint8_t once;
    // Makes a once-sprite stop where it would reach the last frame, instead of running back first.
    bool turnAtLast;
    // The extra pulses a frame at either end of the range is held before the sprite turns.
    int32_t endPause;
    std::vector<int> frames;
    // Equals the number of pulses that succeeded before the first RT_HANDLED.
    int stopsAfter;
};

// With an end pause of 5, frame 3 shows for the pulse that reaches it and five more, and frame 0
// likewise. With period 3 the first step comes at once and inner frames last three pulses, but
// frame 3 lasts one: at the ends the end pause, here 0, replaces the period's wait.
TEST_F(SpriteTest, FramesStepBackAndForthWithPausesAndOnceStops)
{
    // First and last frame are both 0, which leaves no range: the sprite runs through its four
    // frames and wraps, and the end pause of 5 is not used.
    WexFrameFields noRange = FourFrames();
    noRange.lastFrame = 0;
    WexFrameFields slow = FourFrames(3);
    // A once-sprite stops on the pulse that would show the frame ending its run. On the way back
    // that is frame 0, so it stays on 1 after six pulses; with turnAtLast it is frame 3, so it
    // stays on 2 after two. Without a range it is the wrap, so it stays on 3.
    const StepCase cases[] = {
        {"ends pause 5",
         FourFrames(),
         0,
         false,
         5,
         {1, 2, 3, 3, 3, 3, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 1, 2},
         -1},
        {"period 3 waits 2 between steps", slow, 0, false, 0, {1, 1, 1, 2, 2, 2, 3, 2, 2, 2, 1}, -1},
        {"no range wraps without pauses", noRange, 0, false, 5, {1, 2, 3, 0, 1, 2, 3, 0}, -1},
        {"once turns at the last and stops before the first",
         FourFrames(),
         1,
         false,
         1,
         {1, 2, 3, 3, 2, 1},
         6},
        {"once with turn at last stops before it", FourFrames(), 1, true, 1, {1, 2}, 2},
        {"once without a range stops past the end", noRange, 1, false, 0, {1, 2, 3}, 3},
    };
    // Ids follow the order of the cases, so the second loop starts again at 500 and finds each
    // sprite by counting.
    int16_t resId = 500;
    for (const StepCase& c : cases)
    {
        WexSpriteFields fields;
        fields.once = c.once;
        AddSprite(resId++, H_CPoint{0, 0}, c.frame, fields);
    }
    Load();
    resId = 500;
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CRTSprite* sprite = Sprite(resId++);
        ASSERT_NE(sprite, nullptr);
        sprite->SetEndPause(c.endPause);
        sprite->SetTurnAtLast(c.turnAtLast);
        std::vector<int> frames;
        int stoppedAfter = -1;
        // Three pulses beyond the list catch a stop that comes right after the last frame, and
        // show that the other sprites keep going.
        for (size_t i = 0; i < c.frames.size() + 3 && stoppedAfter < 0; ++i)
        {
            const int answer = sprite->Pulse();
            if (answer == RT_HANDLED)
                stoppedAfter = (int)i;
            else
            {
                EXPECT_EQ(answer, RT_SUCCESS);
                frames.push_back(sprite->GetCurrentFrame());
            }
        }
        // Drops the frames of the extra pulses. The min keeps a list that ended early short;
        // growing it would pad it with zeros, which could pass for the frame 0 that one case ends
        // on.
        frames.resize(std::min(frames.size(), c.frames.size()));
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(stoppedAfter, c.stopsAfter);
        if (c.stopsAfter >= 0)
        {
            // Stopped, it stays stopped on the frame it showed.
            EXPECT_EQ(sprite->Pulse(), RT_HANDLED);
            EXPECT_EQ(sprite->GetCurrentFrame(), c.frames.back());
        }
    }
}

// RandomVariant takes the point under the cursor, moves the cursor on by one, goes back to frame 0
// and draws a state from the UI generator.
TEST_F(SpriteTest, RandomVariantAnchorsAtTheNextPointAndDrawsItsState)
{
    WexSpriteFields centred;
    centred.centred = 1;
    AddSprite(500, H_CPoint{0, 0}, FourFrames(), centred, 31, 21);
    AddSprite(501, H_CPoint{7, -3}, FourFrames(), WexSpriteFields{});
    Load();
    H_CRTSprite* a = Sprite(500);
    H_CRTSprite* b = Sprite(501);
    ASSERT_TRUE(a && b);
    // Both sprites begin on a frame other than 0, so the later check for 0 sees a real reset.
    a->SetFrameNoRedraw(2);
    b->SetFrameNoRedraw(3);

    CRandomGenerator& ui = GetGame().GetUIRandom();
    // A fixed seed repeats the same draws on each run. With logging on, a draw leaves a line with
    // its range, 0 to 3 for four states, and its result, which is compared with the sprite's
    // state.
    ui.Seed(4451);
    ui.setLogAll(true);
    const H_CPoint points[] = {{250, 130}, {420, 310}};
    const H_CPoint* cursor = points;
    EXPECT_TRUE(a->RandomVariant(cursor));
    EXPECT_EQ(cursor, points + 1);
    EXPECT_TRUE(b->RandomVariant(cursor));
    EXPECT_EQ(cursor, points + 2);

    // Centred: half of 31 x 21 back, truncated; else the record's position added.
    EXPECT_EQ(XY(a->GetMapPosition()), XY({235, 120}));
    // 31 / 2 and 21 / 2 are cut to 15 and 10, giving 250 - 15 = 235 and 130 - 10 = 120, which lies
    // in tile (2, 1). The other sprite lands on 420 + 7 and 310 - 3.
    EXPECT_EQ(XY(a->GetTile()), XY({2, 1}));
    EXPECT_EQ(XY(b->GetMapPosition()), XY({427, 307}));
    EXPECT_EQ(XY(b->GetPosition()), XY({427, 307}));
    EXPECT_EQ(a->GetCurrentFrame(), 0);
    EXPECT_EQ(b->GetCurrentFrame(), 0);
    // One draw for each call: placing the sprite uses none.
    EXPECT_EQ(ui.getDrawCount(), 2);
    EXPECT_TRUE(m_log->contains("random gen #1 - UI (0 to 3)=" + std::to_string(a->GetCurrentState()) +
                                ": random sprite variant"));
    EXPECT_TRUE(m_log->contains("random gen #2 - UI (0 to 3)=" + std::to_string(b->GetCurrentState()) +
                                ": random sprite variant"));

    // Over more draws the state takes more than one value.
    std::set<int> states;
    for (int i = 0; i < 12; ++i)
    {
        // Back to the first point each time, as twelve calls would run past the two entries.
        cursor = points;
        a->RandomVariant(cursor);
        states.insert(a->GetCurrentState());
    }
    EXPECT_GT(states.size(), 1u);
}

// The tile is the map position divided by 100, so (599, 401) gives (5, 4). It follows the position
// whether or not the sprite is registered; PlaceOnMap and RemoveFromMap alone change the
// registration here.
TEST_F(SpriteTest, TheTileFollowsTheMapPositionOnAndOffTheMap)
{
    AddSprite(500, H_CPoint{0, 0}, FourFrames(), WexSpriteFields{});
    Load();
    H_CRTSprite* sprite = Sprite(500);
    ASSERT_NE(sprite, nullptr);
    sprite->SetMapPosition(H_CPoint{250, 130});
    EXPECT_EQ(XY(sprite->GetTile()), XY({2, 1}));
    EXPECT_FALSE(sprite->IsPlacedOnMap());
    sprite->PlaceOnMap();
    EXPECT_TRUE(sprite->IsPlacedOnMap());
    // Into another tile it stays registered, now under the new one.
    sprite->SetMapPosition(H_CPoint{599, 401});
    EXPECT_EQ(XY(sprite->GetTile()), XY({5, 4}));
    EXPECT_EQ(XY(sprite->GetPosition()), XY({599, 401}));
    EXPECT_TRUE(sprite->IsPlacedOnMap());
    sprite->RemoveFromMap();
    EXPECT_FALSE(sprite->IsPlacedOnMap());
    // A move updates the tile but does not bring back the registration just removed.
    sprite->SetMapPosition(H_CPoint{50, 50});
    EXPECT_EQ(XY(sprite->GetTile()), XY({0, 0}));
    EXPECT_FALSE(sprite->IsPlacedOnMap());
}

// A sprite's payload is the frame's with its own appended, so the test joins the two and cuts the
// end off at several lengths.
TEST(SpritePayload, AShortPayloadAnswers7)
{
    WexFrameFields frame = FourFrames();
    WexSpriteFields fields;
    fields.velocityX = 3;
    std::vector<uint8_t> whole = WexWriter::framePayload(frame);
    const std::vector<uint8_t> own = WexWriter::spritePayload(fields);
    whole.insert(whole.end(), own.begin(), own.end());
    ASSERT_EQ(whole.size(), (size_t)kFramePayloadSize + kSpritePayloadSize);
    // One byte missing, a cut 16 bytes into the sprite's own part and the frame's part alone are
    // all too short; just the whole payload loads.
    for (size_t size :
         {whole.size(), whole.size() - 1, (size_t)kFramePayloadSize + 16, (size_t)kFramePayloadSize})
    {
        SCOPED_TRACE(size);
        platform::MemFile file(std::vector<uint8_t>(whole.begin(), whole.begin() + (long)size));
        H_CRTSprite sprite;
        EXPECT_EQ(sprite.LoadData(&file), size == whole.size() ? RT_SUCCESS : RT_SHORT_PAYLOAD);
        if (size == whole.size())
        {
            // The 3 comes from the sprite's own part, and the velocityY that was left unset reads
            // back as 0.
            EXPECT_EQ(XY(sprite.GetVelocity()), XY({3, 0}));
        }
    }
}

} // namespace
