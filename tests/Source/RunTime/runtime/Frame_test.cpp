// The image widget loaded from records that the data kit's writer made: the payload's fields and
// the file flag word, short payloads and hold counts, the image index, the animation on the
// scene's pulse, the draw mode, frames and states set in and out of range, switching animation,
// the images it locks, and the hit tests on a trimmed image. Preloading, which an image worker's
// thread does, is in Frame_mt_test.cpp.
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include "Source/dib/Dib.h"
#include "platform/File.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Adds one helper to the scene fixture: payloads cut or falsified by a test go straight to a
// frame's LoadData, so its return code can be checked without a scene or a complete UI data file
// around the payload.
class FrameTest : public FrameSceneTest
{
protected:
    // A frame with the payload written alone, read by LoadData from the file's start.
    int LoadPayload(H_CRTFrame& frame, const Bytes& payload)
    {
        // Building the string from an iterator range keeps the zero bytes of the payload; building
        // it from a character pointer would stop at the first one.
        const std::string path = m_dir.file("payload.bin");
        WriteWholeFile(path, std::string(payload.begin(), payload.end()));
        platform::File file;
        // EXPECT rather than ASSERT, because the fatal macros return without a value and so cannot
        // be used in a method that returns int.
        EXPECT_TRUE(file.open(path, platform::File::modeRead));
        return frame.LoadData(&file);
    }
};

} // namespace

// One record sets the payload's fields and is read back through the getters and, for protected
// fields, through a probe. Further records differ only in their flag word, so each run-time flag
// can be traced to the file bit that sets it.
TEST_F(FrameTest, TheRecordFillsEveryFieldAndTheFlagWordMapsBitByBit)
{
    WexWriter writer;
    writer.addImage(FilledImage("base.bmp", 4, 3, 1, 2, 3));
    writer.addImage(FilledImage("other.bmp", 4, 3, 4, 5, 6));

    // The negative source offset and alpha step show that the sign survives loading. The frame
    // range starts at 1, not 0, so that a range left at its default would be noticed.
    WexFrameFields full;
    full.reserved = 0xA1B2C3D4;
    full.hitRect = {1, 2, 30, 40};
    full.sourceX = 3;
    full.sourceY = -4;
    full.baseImage = 0;
    full.frameCount = 4;
    full.stateCount = 2;
    full.period = 5;
    full.firstFrame = 1;
    full.lastFrame = 3;
    full.fileFlags = kWexFrameTransparent | kWexFramePermanentBase | kWexFrameAllStates;
    full.alpha = 200;
    full.alphaStepFrame = 16;
    full.alphaStepState = -8;
    full.holds = {{1, 2}, {3, 4}};
    writer.addFrame(FrameHeader(1, 10, 20, 7, 9), full);

    // Each crafted word on a frame of its own; file bit 8 without a base image marks nothing.
    const struct
    {
        // The word as the file holds it and the run-time flags expected from it. Bits 0 to 6 keep
        // their places, bits 9 to 14 move, and bits 7, 8 and 15 upward leave no flag. 0x0080 is
        // set whatever the word, so 1u << 10 gives 0x0100 + 0x0080 = 0x0180.
        uint32_t word, flags;
    } words[] = {
        {0, 0x0080},        {0x7F, 0x00FF},     {0x80, 0x0080},       {0x100, 0x0080},
        {1u << 9, 0x1080},  {1u << 10, 0x0180}, {1u << 11, 0x0280},   {1u << 12, 0x0480},
        {1u << 13, 0x0880}, {1u << 14, 0x4080}, {0xFFFF8000, 0x0080}, {0xFFFFFFFF, 0x5FFF},
    };
    for (size_t i = 0; i < std::size(words); ++i)
    {
        WexFrameFields f;
        f.fileFlags = words[i].word;
        writer.addFrame(FrameHeader((int16_t)(100 + i)), f);
    }
    Load(writer);

    H_CRTFrame* frame = FrameAt(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->WexID, kFrameWexID);
    // 0x0080 that every word gets, plus 0x0004 and 0x0400 from two of the three file flags. The
    // permanent flag leaves no bit here; its effect is on the base image's entry, checked below.
    EXPECT_EQ(frame->GetFlags(), 0x0484u);
    EXPECT_EQ(frame->GetFrameCount(), 4);
    EXPECT_EQ(frame->GetStateCount(), 2);
    // 0 + 0 x 2 + 0: a loaded frame stands on frame 0 and state 0 even though its range begins at
    // frame 1.
    EXPECT_EQ(frame->GetCurrentImageIndex(), 0);
    EXPECT_EQ(frame->GetAlpha(), 200);
    // Without the size-follows-image flag the header's size stays.
    EXPECT_EQ(RectText(frame->GetRect()), "(10,20,17,29)");
    EXPECT_TRUE(Entry(0)->IsPermanent());
    EXPECT_FALSE(Entry(1)->IsPermanent());

    // CopyTo is the way to the protected fields: the loaded object is a plain H_CRTFrame, and only
    // a FrameProbe exposes them.
    FrameProbe probe;
    ASSERT_EQ(frame->CopyTo(&probe), 0);
    EXPECT_EQ(probe.m_uReserved, 0xA1B2C3D4u);
    EXPECT_EQ(RectText(probe.m_rcHit), "(1,2,30,40)");
    EXPECT_EQ(probe.m_ptSourceOffset.x, 3);
    EXPECT_EQ(probe.m_ptSourceOffset.y, -4);
    EXPECT_EQ(probe.m_iBaseImage, 0);
    EXPECT_EQ(probe.m_uAnimPeriod, 5);
    EXPECT_EQ(probe.m_iFirstFrame, 1);
    EXPECT_EQ(probe.m_iLastFrame, 3);
    EXPECT_EQ(probe.m_cAlphaStepFrame, 16);
    EXPECT_EQ(probe.m_cAlphaStepState, -8);
    EXPECT_EQ(probe.m_uZoomFilter, kFrameEveryZoomLevel);
    // Fatal on purpose: the next two lines index the second hold, which exists only when the count
    // is 2.
    ASSERT_EQ(probe.m_sHoldCount, 2);
    EXPECT_EQ(probe.m_pHolds[1].m_sFrame, 3);
    EXPECT_EQ(probe.m_pHolds[1].m_uPulses, 4);

    for (size_t i = 0; i < std::size(words); ++i)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "word " << words[i].word);
        H_CRTFrame* crafted = FrameAt((int16_t)(100 + i));
        ASSERT_NE(crafted, nullptr);
        EXPECT_EQ(crafted->GetFlags(), words[i].flags);
    }
}

// Loading goes in two steps with different outcomes on short input. When the fixed 72 bytes are
// incomplete no field is taken; when only the hold table is incomplete the same error comes back,
// but the fixed fields stay and the hold count is 0.
TEST_F(FrameTest, ShortPayloadsAndHoldCounts)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int16_t, uint16_t>> holds;
        // -1 makes the writer store the real number of holds; another value is stored in its
        // place. That is why a stored count of -1 is written here as 0xFFFF, its 16-bit form, and
        // -32768 as 0x8000.
        int32_t countField;
        size_t cut; // bytes taken off the end
        int result;
        int16_t holdCount;
        uint8_t alpha; // 255 when the 72 bytes were not read
    };
    const Case cases[] = {
        {"whole", {{2, 3}, {5, 1}}, -1, 0, RT_SUCCESS, 2, 99},
        {"negative count reads none", {{2, 3}}, 0xFFFF, 0, RT_SUCCESS, 0, 99},
        {"most negative count", {{2, 3}}, 0x8000, 0, RT_SUCCESS, 0, 99},
        {"count past the bytes", {{2, 3}}, 2, 0, RT_SHORT_PAYLOAD, 0, 99},
        {"table cut inside an entry", {{2, 3}}, -1, 1, RT_SHORT_PAYLOAD, 0, 99},
        {"payload one byte short", {}, -1, 1, RT_SHORT_PAYLOAD, 0, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WexFrameFields fields;
        fields.alpha = 99;
        fields.frameCount = 6;
        fields.holds = c.holds;
        fields.holdCountField = c.countField;
        // The cut is taken from the end, so it hits the hold table first. Without holds, one byte
        // less leaves 71 of the 72 fixed bytes.
        Bytes payload = WexWriter::framePayload(fields);
        payload.resize(payload.size() - c.cut);
        // A new frame for each case, so that an alpha of 255 can only be the constructor's value
        // and not a leftover of the case before.
        H_CRTFrame frame;
        EXPECT_EQ(LoadPayload(frame, payload), c.result);
        EXPECT_EQ(frame.GetAlpha(), c.alpha);
        FrameProbe probe;
        frame.CopyTo(&probe);
        EXPECT_EQ(probe.m_sHoldCount, c.holdCount);
    }
}

// The index is base + (zoom x states x frames + frame x states + state), the part in brackets
// doubled when images have companions. With state 1, frame 2, 3 states, 4 frames and zoom 2 that
// is 10 + (24 + 6 + 1) = 41, or 10 + 62 = 72 with companions. A negative base gives -1 whatever
// the other values are.
TEST(FrameImageIndex, FramesStatesZoomLevelsAndCompanions)
{
    struct Case
    {
        int32_t state, frame, base, zoomed, stateCount, frameCount;
        bool two;
        int32_t index;
    } cases[] = {
        {0, 0, 10, 0, 1, 1, false, 10},  {1, 2, 10, 0, 3, 4, false, 17}, // 10 + 2 x 3 + 1
        {1, 2, 10, 0, 3, 4, true, 24},   // each image followed by its companion
        {1, 2, 10, 2, 3, 4, false, 41},  // two complete sets of 12 before level 2
        {1, 2, 10, 2, 3, 4, true, 72},   // two sets of 24
        {0, 0, 10, 3, 1, 1, false, 13},  // one image per level
        {1, 2, 10, -1, 3, 4, false, 17}, // no zoom term below 1
        {0, 0, -1, 0, 1, 1, false, -1},  // no image
        {3, 1, -1, 2, 4, 2, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.state << "," << c.frame << " zoom " << c.zoomed << " two " << c.two);
        EXPECT_EQ(
            H_CRTFrame::GetImageIndex(c.state, c.frame, c.base, c.zoomed, c.stateCount, c.frameCount, c.two),
            c.index);
    }
}

// Frames 0 to 3 (unless the range says otherwise), period 1, each case from its own record and
// pulsed by the scene. The expected text gives the frame after each pulse; '*' marks the pulse
// that ended a once-animation with command 513 and parameter 0.
TEST_F(FrameTest, TheAnimationTable)
{
    struct Case
    {
        const char* name;
        uint32_t fileFlags;
        bool backward;
        int16_t start;
        std::vector<std::pair<int16_t, uint16_t>> holds;
        // This text also sets how often the case is pulsed: one pulse for each entry. Entries
        // after a '*' therefore check that an ended animation stays where it stopped.
        const char* frames;
        int32_t first = 0, last = 3;
    };
    const uint32_t once = kWexFrameOnce, pingPong = kWexFramePingPong, toggle = kWexFrameToggle;
    // A hold adds pulses to the one that brought the frame up: {2, 3} shows frame 2 four times. It
    // counts only when a pulse arrives at the frame, so the start frame is not held at first; in
    // "holds walked in order" frame 0 is held only after the wrap. A once-run ends on the pulse
    // after its last step, and that pulse shows the first frame of the range, also when running
    // backward.
    const Case cases[] = {
        {"forward wraps", 0, false, 0, {}, "1 2 3 0 1 2"},
        {"backward wraps", 0, true, 3, {}, "2 1 0 3 2"},
        {"toggle from the first", toggle, false, 0, {}, "3 0 3 0"},
        {"toggle from between goes to the first", toggle, false, 1, {}, "0 3 0"},
        {"toggle ignores the direction", toggle, true, 3, {}, "0 3 0"},
        {"ping-pong forward", pingPong, false, 2, {}, "3 2 1 0 1 2 3"},
        {"ping-pong backward", pingPong, true, 1, {}, "0 1 2 3 2"},
        {"once forward shows the first", once, false, 0, {}, "1 2 3 0* 0 0"},
        {"once backward ends on the first", once, true, 3, {}, "2 1 0 0* 0"},
        {"once ping-pong runs there and back", once | pingPong, false, 0, {}, "1 2 3 2 1 0 0* 0"},
        {"once ping-pong backward", once | pingPong, true, 2, {}, "1 0 0* 0"},
        {"toggle never ends a once", toggle | once, false, 0, {}, "3 0 3"},
        {"hold keeps frame 2 three more pulses", 0, false, 0, {{2, 3}}, "1 2 2 2 2 3 0 1"},
        {"holds walked in order", 0, false, 0, {{0, 1}, {1, 0}, {3, 2}}, "1 2 3 3 3 0 0 1"},
        {"backward hold", 0, true, 2, {{0, 1}}, "1 0 0 3"},
        {"a hold on the frame a once-run ends on is never waited", once, false, 2, {{0, 5}}, "3 0* 0"},
        {"range 1 to 2", 0, false, 1, {}, "2 1 2", 1, 2},
        {"ping-pong in range 1 to 2", pingPong, false, 1, {}, "2 1 2 1", 1, 2},
    };
    WexWriter writer;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        WexFrameFields f;
        f.frameCount = 4;
        // With period 1 each scene pulse is one animation step, so the expected texts need not
        // count idle pulses.
        f.period = 1;
        f.firstFrame = cases[i].first;
        f.lastFrame = cases[i].last;
        f.fileFlags = kWexFrameAnimating | cases[i].fileFlags;
        f.holds = cases[i].holds;
        writer.addFrame(FrameHeader((int16_t)(200 + i), 0, 0, 4, 4), f);
    }
    Load(writer);

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        H_CRTFrame* loaded = FrameAt((int16_t)(200 + i));
        ASSERT_NE(loaded, nullptr);
        // The case runs on a copy because only the probe can be turned backward. SetRTData
        // completes the copy before it is used, and the loaded original stays off, so it adds no
        // pulse of its own.
        FrameProbe frame;
        ASSERT_EQ(loaded->CopyTo(&frame), 0);
        ASSERT_EQ(frame.SetRTData(), 0);
        // Direction and start frame are set before TurnOn, so that the first pulse already steps
        // from them.
        if (c.backward) frame.RunBackward();
        frame.SetFrameNoRedraw(c.start);
        CommandTaker taker;
        // A frame submits its commands to its owner, so the taker must be in place before the
        // first pulse.
        frame.SetOwner(&taker);
        frame.TurnOn();
        // Exactly one pulse: the copy's. It also shows that the case before left none behind.
        ASSERT_EQ(m_scene->GetPulseCount(), 1);

        std::string seen;
        const std::string expected = c.frames;
        const size_t pulses = (size_t)std::count(expected.begin(), expected.end(), ' ') + 1;
        for (size_t p = 0; p < pulses; ++p)
        {
            // A list that grew during this pulse is how the '*' is tied to the pulse that sent the
            // command, not just to the run as a whole.
            const size_t before = taker.m_commands.size();
            m_scene->Pulse();
            if (!seen.empty()) seen += ' ';
            seen += std::to_string(frame.GetCurrentFrame());
            if (taker.m_commands.size() != before) seen += '*';
        }
        EXPECT_EQ(seen, expected);
        const bool ends = expected.find('*') != std::string::npos;
        EXPECT_EQ(taker.m_commands.size(), ends ? 1u : 0u);
        if (ends)
        {
            // Ending a once-run also gives up the pulse, clears the animating flag and sets the
            // direction to forward again, even for the cases that ran backward.
            EXPECT_EQ(taker.m_commands[0], (std::pair<uint32_t, intptr_t>{kFrameAnimationEndedCommand, 0}));
            EXPECT_EQ(m_scene->GetPulseCount(), 0);
            EXPECT_FALSE(frame.GetFlags() & kFrameAnimating);
            EXPECT_TRUE(frame.GetFlags() & kFrameForward);
        }
        // Looping cases still hold their pulse here, and a case may stop in the middle of a hold;
        // turning off must clear both.
        frame.TurnOff();
        EXPECT_EQ(m_scene->GetPulseCount(), 0);
        EXPECT_EQ(frame.GetHoldCountdown(), 0);
    }
}

// The caller's mode goes in and is changed in place. DIB_DRAW_NONE and DIB_DRAW_ALPHA pass
// unchanged. Otherwise a transparent frame is drawn keyed, with alpha below 255 as keyed alpha,
// even if it has a companion. A companion without transparency gives the masked mode at any alpha
// tested, and a plain frame changes only when alpha is below 255. Only the keyed and copy results
// keep the bottom-up form.
TEST_F(FrameTest, TheDrawModeFollowsAlphaKeyAndCompanion)
{
    struct Case
    {
        int alpha;
        bool transparent, two;
        int in, out;
    } cases[] = {
        {255, true, false, DIB_DRAW_COPY, DIB_DRAW_KEYED},
        {255, true, true, DIB_DRAW_COPY_BOTTOM_UP, DIB_DRAW_KEYED_BOTTOM_UP},
        {255, true, false, DIB_DRAW_ALPHA, DIB_DRAW_ALPHA},
        {255, true, false, DIB_DRAW_NONE, DIB_DRAW_NONE},
        {255, false, true, DIB_DRAW_COPY, DIB_DRAW_MASKED},
        {255, false, true, DIB_DRAW_COPY_BOTTOM_UP, DIB_DRAW_MASKED},
        {255, false, false, DIB_DRAW_COPY, DIB_DRAW_COPY},
        {255, false, false, DIB_DRAW_COPY_BOTTOM_UP, DIB_DRAW_COPY_BOTTOM_UP},
        {128, true, false, DIB_DRAW_COPY, DIB_DRAW_KEYED_ALPHA},
        {254, true, true, DIB_DRAW_COPY_BOTTOM_UP, DIB_DRAW_KEYED_ALPHA},
        {128, false, true, DIB_DRAW_COPY, DIB_DRAW_MASKED},
        {0, false, false, DIB_DRAW_COPY, DIB_DRAW_ALPHA},
        {128, false, false, DIB_DRAW_COPY_BOTTOM_UP, DIB_DRAW_ALPHA},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.alpha << " keyed " << c.transparent << " two " << c.two << " mode " << c.in);
        H_CRTFrame frame;
        // Base -1 means no image, so the result depends on the flags and the alpha alone.
        frame.Init("mode", 0, 0, -1, false, c.transparent, 1, 1, false, false, false, c.two);
        frame.SetAlpha(c.alpha, 0);
        int mode = c.in;
        frame.GetDrawMode(mode);
        EXPECT_EQ(mode, c.out);
    }

    // With multiply the alpha becomes (alpha x current + 127) / 255.
    struct Fade
    {
        // The division cuts off: 128 x 128 + 127 = 16511 gives 64, and 2 x 64 + 127 = 255 just
        // reaches 1. Without multiply the current value does not matter and the new one is held to
        // 0 to 255, so 300 becomes 255 and -5 becomes 0.
        int current, alpha, multiply, result;
    } fades[] = {{255, 128, 1, 128}, {128, 128, 1, 64}, {200, 100, 0, 100}, {100, 0, 1, 0},
                 {1, 255, 1, 1},     {2, 64, 1, 1},     {255, 300, 0, 255}, {90, -5, 0, 0}};
    for (const Fade& f : fades)
    {
        SCOPED_TRACE(testing::Message() << f.current << " x " << f.alpha);
        H_CRTFrame frame;
        frame.SetAlpha(f.current, 0);
        frame.SetAlpha(f.alpha, f.multiply);
        EXPECT_EQ(frame.GetAlpha(), f.result);
    }
}

// Index, range and invalidation are checked without any image: the file holds none, and base 10
// serves only as a number to count from.
TEST_F(FrameTest, FramesAndStatesOutOfRangeChangeNothingButSetFrameStillInvalidates)
{
    WexWriter writer;
    WexFrameFields f;
    f.baseImage = 10;
    f.frameCount = 4;
    f.stateCount = 2;
    f.lastFrame = 3;
    writer.addFrame(FrameHeader(1, 10, 10, 5, 5), f);
    Load(writer);
    H_CRTFrame* frame = FrameAt(1);
    ASSERT_NE(frame, nullptr);
    frame->TurnOn();
    frame->SetFrameNoRedraw(1);
    EXPECT_EQ(frame->GetCurrentImageIndex(), 12); // 10 + 1 x 2 states
    // A reference to the scene's own list, so clearing it before each call leaves only what that
    // call registered.
    auto& dirty = *m_scene->GetDirtyRectList();

    for (int16_t outside : {(int16_t)4, (int16_t)-1})
    {
        SCOPED_TRACE(outside);
        dirty.clear();
        frame->SetFrame(outside);
        EXPECT_EQ(frame->GetCurrentFrame(), 1);
        EXPECT_EQ(frame->GetCurrentImageIndex(), 12);
        ASSERT_EQ(dirty.size(), 1u);
        // The scene widens what it registers by one pixel left and up.
        EXPECT_EQ(RectText(dirty[0].m_rect), "(9,9,15,15)");
        dirty.clear();
        frame->SetFrameNoRedraw(outside);
        // Pairs each bad frame with a bad state: one past the last (frame 4, state 2) and -1.
        frame->SetStateNoRedraw(outside == 4 ? 2 : -1);
        EXPECT_TRUE(dirty.empty());
    }
    // States run from 0 to 1, so 2 is refused and the state stays 0.
    frame->SetState(2);
    EXPECT_EQ(frame->GetCurrentState(), 0);
    frame->SetState(1);
    EXPECT_EQ(frame->GetCurrentImageIndex(), 13);
    frame->SetFrame(3);
    EXPECT_EQ(frame->GetCurrentImageIndex(), 17); // 10 + 3 x 2 + 1

    // The range is held to the frames; the current frame moves into it.
    FrameProbe probe;
    // The copy takes over frame 3 and state 1. The ranges below then push the frame along: 3 fits
    // 0 to 3, becomes 2 in 1 to 2, and 1 in 0 to 1.
    frame->CopyTo(&probe);
    probe.SetFrameRange(-3, 9);
    EXPECT_EQ(probe.m_iFirstFrame, 0);
    EXPECT_EQ(probe.m_iLastFrame, 3);
    EXPECT_EQ(probe.GetCurrentFrame(), 3);
    probe.SetFrameRange(1, 2);
    EXPECT_EQ(probe.GetCurrentFrame(), 2);
    probe.SetFrameRange(0, 1);
    EXPECT_EQ(probe.GetCurrentFrame(), 1);
    // With the toggle flag only the first and the last frame are shown.
    probe.m_uFlags |= kFrameToggle;
    // Frame 1 lies inside 0 to 3 but is neither end, so it goes to the first. Frame 3 further down
    // is already the last of its range and stays.
    probe.SetFrameRange(0, 3);
    EXPECT_EQ(probe.GetCurrentFrame(), 0);
    probe.SetFrameNoRedraw(3);
    probe.SetFrameRange(1, 3);
    EXPECT_EQ(probe.GetCurrentFrame(), 3);
    EXPECT_EQ(probe.GetCurrentImageIndex(), 17);
}

// Follows the pulse registration through SetAnimating, TurnOn and TurnOff: a frame has at most
// one, an existing one is not replaced, and the animation period is used only when the frame
// registers anew.
TEST_F(FrameTest, SwitchingAnimation)
{
    // One frame: nothing happens.
    H_CRTFrame single;
    single.Init("single", 0, 0, -1, false, false, 1, 1, false, false, false, false);
    single.TurnOn();
    single.SetAnimating(true);
    EXPECT_FALSE(single.GetFlags() & kFrameAnimating);
    EXPECT_EQ(m_scene->GetPulseCount(), 0);

    // A frame that pulses already keeps its pulse and its period.
    FrameProbe frame;
    frame.Init("pulsing", 0, 0, -1, false, false, 4, 1, false, false, false, false);
    frame.m_iLastFrame = 3;
    frame.m_uAnimPeriod = 3;
    // The hold on frame 1 gives the countdown something to show after a single step from frame 0.
    frame.m_pHolds = new H_CFrameHold[1]{{1, 9}};
    frame.m_sHoldCount = 1;
    frame.TurnOn();
    // Period 7 differs from the animation period 3, so the period field tells which of the two
    // registrations is in force.
    frame.StartPulse(7);
    frame.SetAnimating(true);
    EXPECT_TRUE(frame.GetFlags() & kFrameAnimating);
    EXPECT_EQ(m_scene->GetPulseCount(), 1);
    EXPECT_EQ(frame.m_sPulsePeriod, 7);
    // Called directly and not through the scene, so the step comes at once without waiting out
    // seven scene pulses.
    frame.Pulse();
    EXPECT_EQ(frame.GetHoldCountdown(), 9);
    // Switching off clears the countdown and the pulse; on again registers the animation period.
    frame.SetAnimating(false);
    EXPECT_EQ(frame.GetHoldCountdown(), 0);
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
    frame.SetAnimating(true);
    EXPECT_EQ(m_scene->GetPulseCount(), 1);
    EXPECT_EQ(frame.m_sPulsePeriod, 3);
    // Turning off gives up the pulse but not the animating flag, which is why the next TurnOn
    // registers again.
    frame.TurnOff();
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
    // Turning an animating frame on registers it once.
    frame.TurnOn();
    frame.TurnOn();
    EXPECT_EQ(m_scene->GetPulseCount(), 1);
    frame.TurnOff();
}

// There are two kinds of lock: one on each image of the set, taken by TurnOn with the all-frames
// flag, and one on the image last drawn, taken by Draw. They add up on the same entry, and TurnOff
// releases both.
TEST_F(FrameTest, TheFrameLocksWhatItHoldsAndTheSetOfEveryFrame)
{
    WexWriter writer;
    for (int i = 0; i < 6; ++i)
        writer.addImage(FilledImage("img" + std::to_string(i) + ".bmp", 2, 2, (uint8_t)i, 0, 0));
    WexFrameFields every;
    every.baseImage = 0;
    every.frameCount = 3;
    every.fileFlags = kWexFrameAllFrames;
    writer.addFrame(FrameHeader(1, 0, 0, 2, 2), every);
    WexFrameFields single = every;
    single.baseImage = 3;
    single.fileFlags = 0;
    writer.addFrame(FrameHeader(2, 0, 0, 2, 2), single);
    Load(writer);
    // One digit for each image's lock count, in file order: "211000" means two locks on image 0
    // and one each on images 1 and 2.
    auto locks = [&]
    {
        std::string out;
        for (int i = 0; i < 6; ++i)
            out += std::to_string(Entry(i)->GetLockCount());
        return out;
    };
    ASSERT_EQ(locks(), "000000");

    H_CRTFrame* all = FrameAt(1);
    all->TurnOn();
    EXPECT_EQ(locks(), "111000");
    all->Draw(nullptr, H_CRect{0, 0, 10, 10}, DIB_DRAW_COPY, 0);
    EXPECT_EQ(all->GetHeldImage(), Entry(0));
    EXPECT_EQ(locks(), "211000");
    all->TurnOff();
    EXPECT_EQ(locks(), "000000");

    H_CRTFrame* one = FrameAt(2);
    one->TurnOn();
    // Without the all-frames flag, and with nothing drawn so far, there is no image to lock yet.
    EXPECT_EQ(locks(), "000000");
    one->Draw(nullptr, H_CRect{0, 0, 10, 10}, DIB_DRAW_COPY, 0);
    EXPECT_EQ(locks(), "000100");
    // Changing the frame alone is not what is checked; after the next Draw the lock has moved from
    // image 3 to image 5, and the old one is released.
    one->SetFrame(2);
    one->Draw(nullptr, H_CRect{0, 0, 10, 10}, DIB_DRAW_COPY, 0);
    EXPECT_EQ(locks(), "000001");
    EXPECT_NE(one->GetCurrentDib(), nullptr);
    // Off without releasing keeps the lock; on again does not lock twice.
    one->Deactivate(false);
    EXPECT_EQ(locks(), "000001");
    one->TurnOn();
    EXPECT_EQ(locks(), "000001");
    one->TurnOff();
    EXPECT_EQ(locks(), "000000");
    // Turned on again it locks the image it held.
    one->TurnOn();
    EXPECT_EQ(locks(), "000001");
    one->TurnOff();
    EXPECT_EQ(locks(), "000000");
}

TEST_F(FrameTest, HitTestsAndTheDirtyRectangleOfATrimmedImage)
{
    // 6 x 5, keyed but for a 3 x 2 block at (2, 1) with a key hole at (3, 1).
    WexImage image = WexImage::blank("badge.bmp", 6, 5, 24);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
        {
            // The hole lies inside the block that trimming keeps, so the hit test must look at the
            // pixel and not just at the trimmed rectangle.
            const bool solid = x >= 2 && x < 5 && y >= 1 && y < 3 && !(x == 3 && y == 1);
            uint8_t* p = image.at(x, y);
            p[0] = solid ? 40 : 255;
            p[1] = solid ? 50 : 0;
            p[2] = solid ? 60 : 255;
        }
    image.kind = WexImageKind::Trimmed;
    WexWriter writer;
    writer.addImage(image);
    WexFrameFields keyed;
    keyed.baseImage = 0;
    keyed.fileFlags = kWexFrameTransparent | kWexFrameSizeFollowsImage | kWexFrameHitFollowsRect;
    writer.addFrame(FrameHeader(1, 10, 20), keyed);
    WexFrameFields opaque = keyed;
    opaque.fileFlags = kWexFrameSizeFollowsImage;
    // Given in the same coordinates as the mouse points, not relative to the frame's position at
    // (10, 20). Right and bottom are outside: x = 14 is no longer hit.
    opaque.hitRect = {12, 21, 14, 23};
    opaque.sourceX = 1;
    writer.addFrame(FrameHeader(2, 10, 20), opaque);
    Load(writer);

    H_CRTFrame* frame = FrameAt(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(RectText(frame->GetRect()), "(10,20,16,25)");
    // With the frame at (10, 20), point (12, 21) is image pixel (2, 1), which is solid, and (13,
    // 21) is the hole at (3, 1). (10, 20) and (15, 24) fall in the keyed border, and the last two
    // miss the frame. Frame 2, which lacks the transparent flag, answers false at every one of
    // these points.
    struct Probe
    {
        int32_t x, y;
        bool opaque;
    } probes[] = {{12, 21, true},  {14, 22, true},  {13, 21, false}, {10, 20, false},
                  {15, 24, false}, {16, 22, false}, {9, 21, false}};
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(frame->HitTestPixel(H_CPoint{p.x, p.y}), p.opaque);
        EXPECT_FALSE(FrameAt(2)->HitTestPixel(H_CPoint{p.x, p.y}));
    }

    // Before its image has loaded the frame's rectangle is dirty; after, the trimmed part moved by
    // the position less the source offset, cut to the frame.
    H_CRTFrame* shifted = FrameAt(2);
    // The size and pixel checks above may have loaded the image, so it is unloaded to get the
    // state before loading.
    H_CDibStruct::UnloadAllCached();
    EXPECT_EQ(RectText(shifted->GetDirtyRect()), "(10,20,16,25)");
    shifted->TurnOn();
    shifted->Draw(nullptr, H_CRect{0, 0, 64, 48}, DIB_DRAW_COPY, 0);
    // The kept block (2,1,5,3) moved by (10 - 1, 20 - 0). Frame 1 has no source offset, so its
    // block moves by (10, 20) to (12,21,15,23).
    EXPECT_EQ(RectText(shifted->GetDirtyRect()), "(11,21,14,23)");
    frame->TurnOn();
    frame->Draw(nullptr, H_CRect{0, 0, 64, 48}, DIB_DRAW_COPY, 0);
    EXPECT_EQ(RectText(frame->GetDirtyRect()), "(12,21,15,23)");

    // The mouse answers come from the hit rectangle, the frame's own with the follow flag.
    struct Click
    {
        H_CRTFrame* frame;
        int32_t x, y;
        int answer;
    } clicks[] = {{frame, 10, 20, RT_HANDLED},   {frame, 15, 24, RT_HANDLED},
                  {frame, 16, 24, RT_IGNORED},   {shifted, 12, 21, RT_HANDLED},
                  {shifted, 14, 22, RT_IGNORED}, {shifted, 11, 22, RT_IGNORED}};
    for (const Click& c : clicks)
    {
        SCOPED_TRACE(testing::Message() << c.frame->ResID << " at " << c.x << "," << c.y);
        EXPECT_EQ(c.frame->LButtonDown(0, H_CPoint{c.x, c.y}), c.answer);
        EXPECT_EQ(c.frame->LButtonUp(0, H_CPoint{c.x, c.y}), c.answer);
        EXPECT_EQ(c.frame->MouseMove(0, H_CPoint{c.x, c.y}), c.answer);
    }
    frame->TurnOff();
    // (12, 21) is inside the rectangle and on a solid pixel, so only being off can make the frame
    // ignore it.
    EXPECT_EQ(frame->LButtonDown(0, H_CPoint{12, 21}), RT_IGNORED);
    shifted->TurnOff();
}

// Create and Clone both return objects that belong to the caller; neither is attached to the scene
// here, so the test deletes them itself.
TEST_F(FrameTest, CreatedAndClonedFrames)
{
    WexWriter writer;
    writer.addImage(FilledImage("a.bmp", 3, 2, 1, 1, 1));
    writer.addImage(FilledImage("b.bmp", 5, 4, 2, 2, 2));
    Load(writer);

    H_CRTFrame* created = H_CRTFrame::Create("made", 7, 8, 1);
    EXPECT_EQ(created->WexID, kFrameWexID);
    EXPECT_EQ(created->GetFlags(), (uint32_t)kFrameConstructedFlags);
    EXPECT_EQ(RectText(created->GetRect()), "(7,8,12,12)");
    EXPECT_EQ(created->GetBaseDib(), Entry(1)->GetDib());

    // A new base takes the image's size; the same base with other counts restarts at frame 0.
    created->SetImage(0, 2, 1, true, false);
    EXPECT_EQ(RectText(created->GetRect()), "(7,8,10,10)");
    EXPECT_TRUE(created->GetFlags() & kFrameMapZoom);
    created->SetFrameNoRedraw(1);
    created->SetImage(0, 3, 2, false, true);
    EXPECT_EQ(created->GetCurrentFrame(), 0);
    EXPECT_EQ(created->GetFlags() & (kFrameMapZoom | kFrameZoomLevel3), (uint32_t)kFrameZoomLevel3);
    created->SetFrameNoRedraw(2);
    // 0 + 2 x 2 + 0, using the new count of 2 states.
    EXPECT_EQ(created->GetCurrentImageIndex(), 4);

    H_CRunTimeWexel* copy = created->Clone();
    auto* clone = dynamic_cast<H_CRTFrame*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_strLabel, "made");
    EXPECT_EQ(clone->GetCurrentFrame(), 2);
    EXPECT_EQ(clone->GetCurrentImageIndex(), 4);
    EXPECT_EQ(clone->GetStateCount(), 2);
    // SetRTData with the size-follows-image flag gives the clone its base image's size.
    EXPECT_EQ(RectText(clone->GetRect()), "(7,8,10,10)");
    // A null target is refused with 1; success returns 0.
    EXPECT_EQ(created->CopyTo(nullptr), 1);

    clone->MoveBy(3, -2);
    EXPECT_EQ(RectText(clone->GetRect()), "(10,6,13,8)");
    clone->SetImageFlag(false);
    EXPECT_FALSE(clone->GetFlags() & kFrameSizeFollowsImage);
    delete clone;
    delete created;
}
