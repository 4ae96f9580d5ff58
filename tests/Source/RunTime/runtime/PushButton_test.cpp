// Push buttons loaded from records that the data kit's writer made, in a data-kit scene on the
// real display under the dummy video driver, their sounds played by the scene's sound manager on
// the real mixer under the dummy audio driver. Each sound slot's file has its own length, so the
// channel that starts playing tells which slot was heard. Covered: the state machine over events,
// states, kinds and submit modes; the stage a failing press logs; the repeat timing; the caption's
// place, and the frame and caption drawn at an offset; the inactive, disabled, sticky, check and
// animated buttons; hot-key records beyond the ten kept; short payloads; copies; and the
// container's push-button services.
#include "Source/RunTime/runtime/Button.h"

#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/HotKeyList.h"
#include "Source/RunTime/runtime/MainFrameDX.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/addraw/Display.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/audio/JukeBox.h"
#include "Source/audio/MilesSound.h"
#include "Source/dib/Dib.h"
#include "app/shell/VaspApp.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Threads.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tools/datakit/WexSound.h"
#include "tools/datakit/WexWriter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int16_t kButton = 700;
constexpr int16_t kNextFrame = 701;
constexpr uint32_t kCommand = 4242;
// Set as the button's m_uItemData and expected back as the parameter of each command it submits.
constexpr uint32_t kItemData = 77;
// The button lies at (10, 10) to (50, 30).
constexpr H_CPoint kInside{20, 20};
// Both x and y are beyond the button's right and bottom edges at 50 and 30.
constexpr H_CPoint kOutside{100, 100};
// Slot i plays sound kFirstSound + i, a file of kSoundBaseMs + 100 i milliseconds.
constexpr int16_t kFirstSound = 17000;
// The step of 100 ms between slots is what PlayingSlot divides by; slot 3's file, for example,
// lasts 1800 ms.
constexpr int kSoundBaseMs = 1500;
constexpr uint32_t kHotKey = 'k';

// Makes a character key, pressed once and with no modifiers. m_uIsChar is part of what a hot key
// is matched on, so a key-down with the same code does not match.
H_CKeyRecord CharKey(uint32_t ch)
{
    H_CKeyRecord key;
    key.m_uKey = ch;
    key.m_uRepeat = 1;
    key.m_uIsChar = 1;
    return key;
}

// Takes the commands and counts the state changes of the buttons it owns.
class ButtonOwner : public H_CRunTimeWexel
{
public:
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override
    {
        m_commands.emplace_back(id, parameter);
        return RT_HANDLED;
    }
    // Counts without looking at which button changed or to what state, so tests that need an exact
    // number set m_changes to 0 first.
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override { ++m_changes; }

    std::vector<std::pair<uint32_t, intptr_t>> m_commands;
    int m_changes = 0;
};

// Fails with error number 0x2A when told of the state it is set to fail on, or of a command.
class FailingOwner : public ButtonOwner
{
public:
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override
    {
        // Thrown before the base class sees the command, so a failed command is not recorded.
        if (m_failOnCommand) throw 0x2Au;
        return ButtonOwner::ChildNotification_HasSubmittedCommand(child, id, parameter);
    }
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override
    {
        auto* button = dynamic_cast<H_CRTPushButton*>(child);
        // The button already holds its new state when it tells its owner, so GetState names the
        // state being entered.
        if (button && button->GetState() == m_failOnState) throw 0x2Au;
        ButtonOwner::ChildNotification_HasChangedState(child);
    }

    // No button state is -1, so with this value no state change fails.
    int32_t m_failOnState = -1;
    bool m_failOnCommand = false;
};

// The tests meet frame 0 for the normal look, 1 for pressed, 3 for disabled and 4 for the pointer
// over the button. Frames from 5 on are left for the idle animation, which is why five is the
// default count.
WexFrameFields ButtonFrames(int16_t count = 5, int32_t baseImage = -1)
{
    WexFrameFields frame;
    frame.frameCount = count;
    frame.lastFrame = count - 1;
    frame.baseImage = baseImage;
    return frame;
}

// Carries kCommand and whatever kind and submit mode are asked for; a plain button that submits on
// release is just the default.
WexButtonFields Plain(int32_t kind = kButtonPlain, int32_t mode = kSubmitOnRelease)
{
    WexButtonFields button;
    button.commandId = kCommand;
    button.kind = kind;
    button.submitMode = mode;
    return button;
}

// Every slot sounding, one hot key: the character 'k'.
WexPushButtonFields Sounding()
{
    WexPushButtonFields push;
    // Slot i gets sound id 17000 + i, matching the ids under which AddSounds registers the files.
    for (int i = 0; i < kButtonSoundCount; ++i)
        push.sounds[static_cast<size_t>(i)] = kFirstSound + i;
    WexHotKey key;
    key.key = kHotKey;
    key.isChar = 1;
    push.hotKeys.push_back(key);
    return push;
}

// Gathers records in m_writer, writes them out and loads them into a scene that has a sound
// manager. The tests then drive the button through the scene's mouse and key calls and read the
// results from m_owner and the mixer.
class PushButtonTest : public FrameSceneTest
{
protected:
    // The audio driver is named first, because SDL reads the variable when its audio starts. The
    // application directory then moves to the test's own folder, whose Bin receives the sound
    // files.
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        FrameSceneTest::SetUp();
        // The application object is shared by all the tests in the program, so its directory is
        // kept here and put back in TearDown.
        m_savedAppDirectory = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(m_dir.path());
        ASSERT_TRUE(platform::createDirectory(m_dir.file("Bin")));
    }
    void TearDown() override
    {
        // The base class finishes with the scene before the application directory goes back to its
        // old value.
        FrameSceneTest::TearDown();
        GetApp().SetAppDirectory(m_savedAppDirectory);
    }

    // A font of glyphs 5 pixels wide and 9 high for captions; its font index.
    int16_t AddCaptionFont()
    {
        WexFontFields font;
        font.name = "caption";
        font.glyphHeight = 9;
        // The 95 widths stand for the characters from the space, 0x20, to the tilde, 0x7E.
        font.widths.assign(95, 5);
        // The glyphs lie side by side in one strip of 95 x 5 = 475 pixels, 9 high, as wide as all
        // the widths together.
        font.imageIndex = m_writer.addImage(WexImage::blank("caption.bmp", 95 * 5, 9, 24));
        WexHeaderFields fontHeader;
        fontHeader.type = kFontWexID;
        fontHeader.resId = 900;
        return m_writer.addFont(fontHeader, font);
    }

    // The defaults put the button at (10, 10) with 40 x 20, the place that kInside and kOutside
    // are chosen for. The label, such as "button700", is the name of a button without a caption.
    WexHeaderFields Header(int16_t resId, int32_t x = 10, int32_t y = 10, int32_t width = 40,
                           int32_t height = 20)
    {
        WexHeaderFields fields = FrameHeader(resId, x, y, width, height);
        fields.type = kPushButtonWexID;
        fields.label = "button" + std::to_string(resId);
        return fields;
    }

    // Adds one file and one sound record per slot. The pitch is the same throughout, and the
    // length alone tells the slots apart.
    void AddSounds()
    {
        for (int i = 0; i < kButtonSoundCount; ++i)
        {
            const std::string name = "slot" + std::to_string(i) + ".pnw";
            m_writer.addSoundFile(
                {name, wavFile(synthesizeSound({WexSoundKind::Tone, 440, kSoundBaseMs + 100 * i}))});
            m_writer.addSound({static_cast<int16_t>(kFirstSound + i), name});
        }
    }

    // The file as written so far, in a new data-kit scene with a sound manager.
    void LoadScene()
    {
        // The assertions here return from LoadScene alone and not from the test that called it, so
        // callers still check that their button was found.
        std::string error;
        ASSERT_TRUE(m_writer.writeSoundFiles(m_dir.file("Bin"), &error)) << error;
        const std::string path = m_dir.file("ui.WEX");
        ASSERT_TRUE(m_writer.write(path, &error)) << error;
        // The file has to be open before Load reads the scene from it further down.
        ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
        // One sound manager at a time holds the audio device.
        delete H_CRTWexel::GetCurrentScene();
        auto* scene = new WexFileScene(m_app->GetDataFileMutex());
        // Created before the scene is loaded and read through Miles() afterwards.
        scene->CreateSoundManager();
        // The fixture's pointer has to move to the new scene, as the one it named has just been
        // deleted.
        m_scene = scene;
        ASSERT_EQ(m_app->Load(scene), 1);
    }

    H_CRTPushButton* Button(int16_t resId = kButton)
    {
        return dynamic_cast<H_CRTPushButton*>(m_scene->GetScreenList().FindChild(resId));
    }

    // One sounding button of the kind and mode, owned by m_owner, on unless asked otherwise.
    H_CRTPushButton* LoadOne(int32_t kind, int32_t mode, bool on = true)
    {
        // Starts from an empty writer, because the state test calls this once per case and earlier
        // buttons would otherwise be written again.
        m_writer = WexWriter();
        AddSounds();
        m_writer.addPushButton(Header(kButton), ButtonFrames(), Plain(kind, mode), Sounding());
        LoadScene();
        H_CRTPushButton* button = Button();
        if (!button) return nullptr;
        button->m_uItemData = kItemData;
        // Set before TurnOn, so the change from constructed to normal is already counted in
        // m_changes.
        button->SetOwner(&m_owner);
        // Without this the button stays in the constructed state, 0.
        if (on) button->TurnOn();
        return button;
    }

    // Asked for anew on each call, since every LoadScene makes another sound manager.
    H_CMilesSound* Miles() { return m_scene->GetSoundManager()->GetMiles(); }

    // Ends every channel, so that whatever plays afterwards was started by the step under test.
    void SilenceAll()
    {
        for (int h = 0; h < kSampleHandleCount; ++h)
            Miles()->EndSample(h);
    }

    // The slot whose file plays: -1 for none, -2 for more than one.
    int PlayingSlot()
    {
        int slot = -1;
        for (int h = 0; h < kSampleHandleCount; ++h)
        {
            if (Miles()->GetSampleStatus(h) != platform::ChannelStatus::Playing) continue;
            // Two files playing at once cannot be put down to one slot, so the search gives up
            // with -2.
            if (slot != -1) return -2;
            // The added 50 rounds to the nearest slot: a length anywhere from 1750 to 1849 ms
            // gives slot 3, so a file need not last exactly its nominal time.
            slot = (static_cast<int>(Miles()->GetSampleLength(h)) - kSoundBaseMs + 50) / 100;
        }
        return slot;
    }

    WexWriter m_writer;
    ButtonOwner m_owner;
    std::string m_savedAppDirectory;
};

// ---------------------------------------------------------------------------------------------
// The state machine

enum class Start
{
    // The order of these values is the order of the array of expected states in the test, which is
    // indexed by them.
    Constructed, // never turned on
    Disabled,
    Normal,     // the pointer never came near it
    NormalHeld, // normal, yet still the scene's mouse object: released outside after a drag
    MouseOver,
    Pressed,
    PressedOutside,
};

// EventName looks its texts up by these values, so a new event needs its text at the same place
// there.
enum class Event
{
    Press,
    ReleaseIn,
    ReleaseOut,
    MoveIn,
    MoveOut,
    DoubleClick,
    HotKey,
    Enable,
    Disable,
    TurnOn,
    TurnOff,
};

const char* EventName(Event e)
{
    static const char* const names[] = {"press",    "release in",   "release out", "move in",
                                        "move out", "double click", "hot key",     "enable",
                                        "disable",  "turn on",      "turn off"};
    return names[static_cast<int>(e)];
}

struct StateCase
{
    Start start;
    int32_t kind;
    int32_t mode;
    Event event;
    // The numbers are 0 constructed, 1 disabled, 2 normal, 3 pointer over, 5 pressed and 6 pressed
    // with the pointer outside.
    int32_t state; // after the event
    bool command;
    int sound; // the slot heard, -1 none
};

// Each case loads a new button, brings it to its start state by the same calls a user's input
// makes, then sends one event. State, frame, command, sound and pointer capture are checked after
// it.
TEST_F(PushButtonTest, StateMachineOverEventsStatesKindsAndModes)
{
    constexpr int32_t P = kButtonPlain, S = kButtonSticky, C = kButtonCheck;
    constexpr int32_t up = kSubmitOnRelease, down = kSubmitOnPress, rep = kSubmitRepeat;
    // Sound 3 goes with a press and sound 2 with a release over the button. In release mode a
    // plain button submits on ReleaseIn; in the press and repeat modes it has submitted on the
    // press, and ReleaseIn brings the sound alone. A hot key submits at once, silently, and of the
    // buttons here it moves just the sticky one, to 5.
    const StateCase cases[] = {
        // The pointer over a plain button.
        {Start::Normal, P, up, Event::MoveIn, 3, false, -1},
        {Start::MouseOver, P, up, Event::MoveOut, 2, false, -1},
        {Start::MouseOver, P, up, Event::Press, 5, false, 3},
        {Start::MouseOver, P, down, Event::Press, 5, true, 3},
        {Start::MouseOver, P, rep, Event::Press, 5, true, 3},
        // Capturing the pointer brings it in first, so the press goes through.
        {Start::Normal, P, up, Event::Press, 5, false, 3},
        {Start::Normal, P, down, Event::Press, 5, true, 3},
        // Normal while the pointer is already its own: the press only reaches the mouse-over look.
        {Start::NormalHeld, P, up, Event::Press, 3, false, -1},
        {Start::NormalHeld, P, down, Event::Press, 3, true, -1},
        {Start::NormalHeld, P, rep, Event::Press, 3, true, -1},
        {Start::Pressed, P, up, Event::ReleaseIn, 3, true, 2},
        {Start::Pressed, P, down, Event::ReleaseIn, 3, false, 2},
        {Start::Pressed, P, rep, Event::ReleaseIn, 3, false, 2},
        {Start::Pressed, P, up, Event::ReleaseOut, 2, false, -1},
        {Start::Pressed, P, up, Event::MoveOut, 6, false, -1},
        {Start::Pressed, P, up, Event::MoveIn, 5, false, -1},
        {Start::Pressed, P, up, Event::Press, 5, false, -1},
        {Start::PressedOutside, P, up, Event::MoveIn, 5, false, -1},
        {Start::PressedOutside, P, up, Event::MoveOut, 6, false, -1},
        {Start::PressedOutside, P, up, Event::ReleaseOut, 2, false, -1},
        {Start::PressedOutside, P, up, Event::ReleaseIn, 3, true, 2},
        {Start::MouseOver, P, up, Event::ReleaseIn, 3, false, -1},
        {Start::MouseOver, P, up, Event::DoubleClick, 3, false, -1},
        {Start::Disabled, P, up, Event::DoubleClick, 1, false, -1},
        {Start::MouseOver, P, up, Event::HotKey, 3, true, -1},
        {Start::Normal, P, rep, Event::HotKey, 2, true, -1},
        // Disabled: nothing reaches it but Enable.
        {Start::Disabled, P, up, Event::Press, 1, false, -1},
        {Start::Disabled, P, up, Event::ReleaseIn, 1, false, -1},
        {Start::Disabled, P, up, Event::MoveIn, 1, false, -1},
        {Start::Disabled, P, up, Event::HotKey, 1, false, -1},
        {Start::Disabled, P, up, Event::Enable, 2, false, -1},
        {Start::Disabled, P, up, Event::TurnOff, 1, false, -1},
        {Start::MouseOver, P, up, Event::Enable, 3, false, -1},
        {Start::MouseOver, P, up, Event::Disable, 1, false, -1},
        {Start::Pressed, P, rep, Event::Disable, 1, false, -1},
        {Start::PressedOutside, P, up, Event::Disable, 1, false, -1},
        {Start::MouseOver, P, up, Event::TurnOff, 1, false, -1},
        {Start::MouseOver, P, up, Event::TurnOn, 3, false, -1},
        {Start::Constructed, P, up, Event::TurnOn, 2, false, -1},
        {Start::Constructed, P, up, Event::Press, 0, false, -1},
        {Start::Constructed, P, up, Event::HotKey, 0, false, -1},
        {Start::Constructed, P, up, Event::Disable, 1, false, -1},
        // Sticky: no mouse-over look, the command on the press, down until told otherwise.
        {Start::Normal, S, up, Event::MoveIn, 2, false, -1},
        {Start::Normal, S, up, Event::Press, 5, true, 3},
        {Start::Normal, S, down, Event::Press, 5, true, 3},
        {Start::Pressed, S, up, Event::ReleaseIn, 5, false, 2},
        {Start::Pressed, S, up, Event::ReleaseOut, 5, false, -1},
        {Start::Pressed, S, up, Event::MoveOut, 5, false, -1},
        {Start::Pressed, S, up, Event::Press, 5, false, -1},
        {Start::Normal, S, up, Event::HotKey, 5, true, -1},
        {Start::Pressed, S, up, Event::Disable, 1, false, -1},
        // Check: a plain button that swaps its image set.
        {Start::MouseOver, C, up, Event::Press, 5, false, 3},
        {Start::Pressed, C, up, Event::ReleaseIn, 3, true, 2},
        {Start::Pressed, C, down, Event::ReleaseIn, 3, false, 2},
        {Start::Normal, C, up, Event::HotKey, 2, true, -1},
    };
    for (const StateCase& c : cases)
    {
        // Names the start, kind, mode and event in each failure, since all the cases run through
        // the same checks.
        const std::string what = "start " + std::to_string(static_cast<int>(c.start)) + " kind " +
                                 std::to_string(c.kind) + " mode " + std::to_string(c.mode) + " " +
                                 EventName(c.event);
        m_owner.m_commands.clear();
        // A new scene for every case, so no held pointer, running pulse or changed state is
        // carried from one to the next.
        H_CRTPushButton* button = LoadOne(c.kind, c.mode, c.start != Start::Constructed);
        ASSERT_NE(button, nullptr) << what;
        switch (c.start)
        {
        case Start::Disabled:
            button->Disable();
            break;
        case Start::MouseOver:
            m_scene->MouseMove(0, kInside.x, kInside.y);
            break;
        case Start::Pressed:
            // The pointer moves in before the press, as it would by hand, so the button passes
            // through state 3 on its way to 5.
            m_scene->MouseMove(0, kInside.x, kInside.y);
            m_scene->LButtonDown(0, kInside.x, kInside.y);
            break;
        // Both starts drag out of a pressed button. NormalHeld also releases there, which returns
        // the button to normal while the scene still has it as its mouse object, as no further
        // move has told it otherwise.
        case Start::PressedOutside:
        case Start::NormalHeld:
            m_scene->MouseMove(0, kInside.x, kInside.y);
            m_scene->LButtonDown(0, kInside.x, kInside.y);
            m_scene->MouseMove(0, kOutside.x, kOutside.y);
            if (c.start == Start::NormalHeld) m_scene->LButtonUp(0, kOutside.x, kOutside.y);
            break;
        default:
            break;
        }
        const int32_t before[] = {0, 1, 2, 2, 3, 5, 6};
        // Stops the test if the preparation went astray, so that a wrong start is not reported as
        // a wrong result of the event.
        ASSERT_EQ(button->GetState(), before[static_cast<int>(c.start)]) << what;
        // In the press and repeat modes the preparing press has itself submitted a command, which
        // must not count for the event.
        m_owner.m_commands.clear();
        // The preparing press may have started slot 3's file, which lasts 1800 ms. Left playing,
        // it would turn the release's slot 2 into -2.
        SilenceAll();

        switch (c.event)
        {
        case Event::Press:
            m_scene->LButtonDown(0, kInside.x, kInside.y);
            break;
        case Event::ReleaseIn:
            m_scene->LButtonUp(0, kInside.x, kInside.y);
            break;
        case Event::ReleaseOut:
            m_scene->LButtonUp(0, kOutside.x, kOutside.y);
            break;
        case Event::MoveIn:
            // One pixel beside the point where the preparations leave the pointer, so the position
            // differs from the last one and is still over the button.
            m_scene->MouseMove(0, kInside.x + 1, kInside.y);
            break;
        case Event::MoveOut:
            m_scene->MouseMove(0, kOutside.x, kOutside.y);
            break;
        case Event::DoubleClick:
            m_scene->LButtonDblClk(0, kInside.x, kInside.y);
            break;
        case Event::HotKey:
            // The key goes to the scene, which has to find the button by its hot key, and not
            // straight to the button.
            m_scene->Char(CharKey(kHotKey));
            break;
        case Event::Enable:
            button->Enable();
            break;
        case Event::Disable:
            button->Disable();
            break;
        case Event::TurnOn:
            button->TurnOn();
            break;
        case Event::TurnOff:
            button->TurnOff();
            break;
        }
        EXPECT_EQ(button->GetState(), c.state) << what;
        // Off, the button keeps the frame it showed.
        if (button->m_bOn)
        {
            // FrameForState is the button's own table, so this checks that the frame shown follows
            // the state and leaves the frame numbers to other tests.
            EXPECT_EQ(button->GetCurrentFrame(), H_CRTPushButton::FrameForState(c.state)) << what;
        }
        if (c.command)
        {
            // Fatal, because the next line reads element 0.
            ASSERT_EQ(m_owner.m_commands.size(), 1u) << what;
            EXPECT_EQ(m_owner.m_commands[0], (std::pair<uint32_t, intptr_t>{kCommand, kItemData})) << what;
        }
        else
            EXPECT_TRUE(m_owner.m_commands.empty()) << what;
        EXPECT_EQ(PlayingSlot(), c.sound) << what;
        // A press keeps the pointer until the release; nothing else leaves it held.
        if (c.event != Event::Press && c.state != 5 && c.state != 6)
        {
            // Cases ending in 5 or 6 are left out, since there the button may still be held down;
            // the sticky button's test checks that it lets the pointer go.
            EXPECT_FALSE(m_scene->IsMouseCaptured()) << what;
        }
    }
}

// The five changes are 2 to 3, 3 to 5, 5 to 6, 6 to 5 and 5 to 3. The second move inside and
// Enable on a button that is already enabled leave the state alone and so tell nobody.
TEST_F(PushButtonTest, EveryStateChangeTellsTheOwnerOnce)
{
    H_CRTPushButton* button = LoadOne(kButtonPlain, kSubmitOnRelease);
    ASSERT_NE(button, nullptr);
    // Turning the button on in LoadOne has already been counted as a change.
    m_owner.m_changes = 0;
    m_scene->MouseMove(0, kInside.x, kInside.y); // 3
    m_scene->MouseMove(0, kInside.x + 1, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y); // 5
    m_scene->MouseMove(0, kOutside.x, kOutside.y); // 6
    m_scene->MouseMove(0, kInside.x, kInside.y);   // 5
    m_scene->LButtonUp(0, kInside.x, kInside.y);   // 3
    button->Enable();
    EXPECT_EQ(m_owner.m_changes, 5);
}

// A press runs through named stages, and an exception in one is logged with that stage's name and
// thrown on. Each case arms the owner to fail at one stage and checks the log, the exception and
// the state the button is left in.
TEST_F(PushButtonTest, APressStageThatFailsIsLoggedByItsNameAndPassedOn)
{
    // The owner fails where each stage tells it something: the capture brings the pointer in
    // (state 3), the command goes up, a running idle animation stops (state 2), the press (state 5).
    // The hit test's stage only asks the parent for its origin, which no real container fails.
    const struct
    {
        // The stage's name exactly as the log line ends with it.
        const char* stage;
        // False for the first case only: there the capture itself has to bring the pointer in, and
        // the owner fails on that change to state 3.
        bool pointerIn;
        bool animating;
        int32_t mode;
        int32_t failOnState;
        // Submitting fails with the button still in state 3, which shows that the command goes out
        // before the pressed state is set.
        bool failOnCommand;
        // Where the owner fails on a state, this is that same state: the button has entered it by
        // the time the owner is told.
        int32_t stateAfter;
    } cases[] = {
        {"CaptureMouse", false, false, kSubmitOnRelease, kButtonMouseOver, false, kButtonMouseOver},
        {"SubmitCommand", true, false, kSubmitOnPress, -1, true, kButtonMouseOver},
        {"Fixing state", true, true, kSubmitOnRelease, kButtonNormal, false, kButtonNormal},
        {"SetState", true, false, kSubmitOnRelease, kButtonPressed, false, kButtonPressed},
    };
    // Lives in the test's body and so ends before TearDown, while the scene and its button last
    // longer. The button's owner is therefore set back to null at the end of each round.
    FailingOwner owner;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stage);
        m_writer = WexWriter();
        WexPushButtonFields push;
        push.animated = 1;
        // Eight frames with 5 to 7 as the range, as the idle animation does not run on fewer than
        // five.
        WexFrameFields frames = ButtonFrames(8);
        frames.firstFrame = 5;
        frames.lastFrame = 7;
        m_writer.addPushButton(Header(kButton), frames, Plain(kButtonPlain, c.mode), push);
        // Disarmed before anything is loaded or turned on, because the preparing steps pass
        // through the same states.
        owner.m_failOnState = -1;
        owner.m_failOnCommand = false;
        LoadScene();
        H_CRTPushButton* button = Button();
        ASSERT_NE(button, nullptr);
        button->SetOwner(&owner);
        button->TurnOn();
        // Started before the pointer comes in, since the animation belongs to the normal state. It
        // still counts as running while the pointer is over the button.
        if (c.animating) button->SetAnimated(true);
        if (c.pointerIn) m_scene->MouseMove(0, kInside.x, kInside.y);
        ASSERT_EQ(button->IsAnimating(), c.animating);
        ASSERT_EQ(button->GetState(), c.pointerIn ? kButtonMouseOver : kButtonNormal);

        // Armed only now, with the start state confirmed, so the first failure comes from the
        // press.
        owner.m_failOnState = c.failOnState;
        owner.m_failOnCommand = c.failOnCommand;
        m_log->clear();
        // The button is called directly and not through the scene, so the exception arrives here
        // just as LButtonDown throws it. The owner's 0x2Au is an unsigned int, hence the type.
        EXPECT_THROW(button->LButtonDown(0, kInside), unsigned int);
        // The error number is logged in hexadecimal, so 0x2A reads as 2A. Comparing the whole list
        // also shows that nothing else was logged.
        EXPECT_EQ(m_log->texts(),
                  std::vector<std::string>{
                      std::string("Caught C Exception (2A) in H_CRTPushButton::LButtonDown - ") + c.stage});
        // The press stops in the stage that failed.
        EXPECT_EQ(button->GetState(), c.stateAfter);
        owner.m_failOnState = -1;
        owner.m_failOnCommand = false;
        button->SetOwner(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Auto-repeat

TEST_F(PushButtonTest, RepeatsOnTheDelayPlusOnethPulseAndEveryDelayPlusOneAfter)
{
    // In this mode the press submits once by itself and then keeps the button pulsing for the
    // repeats.
    H_CRTPushButton* button = LoadOne(kButtonPlain, kSubmitRepeat);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->GetRepeatDelay(), 10);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    // This first command comes from the press and not from a pulse, so the pulses counted below
    // start after it.
    ASSERT_EQ(m_owner.m_commands.size(), 1u);
    EXPECT_TRUE(button->m_bPulsing);
    std::vector<int> commandPulses;
    int repeatSound = 0;
    for (int pulse = 1; pulse <= 40; ++pulse)
    {
        // The sounds last over a second, so each pulse starts from silence to show whether it
        // played the repeat sound itself.
        SilenceAll();
        const size_t before = m_owner.m_commands.size();
        // Pulsing the button by hand makes the count exact. The answer is RT_HANDLED on a pulse
        // that submits and RT_IGNORED on one that waits.
        const int answer = button->Pulse();
        if (m_owner.m_commands.size() > before)
        {
            commandPulses.push_back(pulse);
            EXPECT_EQ(answer, RT_HANDLED);
            repeatSound += PlayingSlot() == kButtonSoundRepeat;
        }
        else
            EXPECT_EQ(answer, RT_IGNORED) << pulse;
    }
    // With a delay of 10, ten pulses pass and the next one submits, so the commands are 11 pulses
    // apart.
    EXPECT_EQ(commandPulses, (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(repeatSound, 3);

    // Dragged outside the repeats wait; back inside they go on where they stopped.
    for (int pulse = 41; pulse <= 42; ++pulse)
        button->Pulse();
    m_scene->MouseMove(0, kOutside.x, kOutside.y);
    // Thirty pulses would be enough for two repeats, but outside the button they are not counted
    // at all.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(button->Pulse(), RT_IGNORED);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    const size_t before = m_owner.m_commands.size();
    // Pulses 34 to 42 were nine of the ten waiting ones, so this is the tenth and still submits
    // nothing.
    button->Pulse(); // the 43rd counted pulse
    EXPECT_EQ(m_owner.m_commands.size(), before);
    button->Pulse(); // the 44th, 11 after the 33rd
    EXPECT_EQ(m_owner.m_commands.size(), before + 1);

    // The release stops the pulse.
    m_scene->LButtonUp(0, kInside.x, kInside.y);
    // The button has to leave the scene's pulse list too, not just stop submitting.
    EXPECT_FALSE(button->m_bPulsing);
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
}

// Each repeat shortens the next wait by one until none is left. From a delay of 5 the waits are 5,
// 4, 3, 2, 1 and then 0, so the first five repeats take 15 + 5 = 20 pulses and after that every
// pulse submits.
TEST_F(PushButtonTest, AcceleratingRepeatsWaitLessEachTimeUntilEveryPulse)
{
    H_CRTPushButton* button = LoadOne(kButtonPlain, kSubmitRepeat);
    ASSERT_NE(button, nullptr);
    // Both settings come before the press, because the press loads the countdown from the delay.
    button->SetAccelerate(true);
    button->SetRepeatDelay(5);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    std::vector<int> waits;
    int waited = 0;
    for (int pulse = 0; pulse < 30; ++pulse)
    {
        const size_t before = m_owner.m_commands.size();
        button->Pulse();
        // Counts the pulses without a command since the last one; a pulse that submits closes the
        // count and is not part of it.
        if (m_owner.m_commands.size() == before)
            ++waited;
        else
        {
            waits.push_back(waited);
            waited = 0;
        }
    }
    // Guards the range of eight elements taken below; the 30 pulses give 15 repeats.
    ASSERT_GE(waits.size(), 8u);
    EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 8), (std::vector<int>{5, 4, 3, 2, 1, 0, 0, 0}));
    // A new press starts the ramp afresh.
    m_scene->LButtonUp(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    EXPECT_EQ(button->GetRepeatCountdown(), 5);
    // Without this reset the second press would go on at the fast pace the first one had reached.
    EXPECT_EQ(button->GetRepeatStep(), 0);
}

// ---------------------------------------------------------------------------------------------
// The caption

TEST_F(PushButtonTest, CaptionSitsAtItsAnchorWithOffsetAndPressedShift)
{
    // A font 9 pixels high; the button 41 x 20 at (10, 10): (20 - 9) / 2 truncates to 5.
    const int16_t fontIndex = AddCaptionFont();
    // Anchor 0 starts from the left edge, 1 from the right edge and 2 from the middle, 41 / 2 =
    // 20. With the offset of 3 that makes x 13, 54 and 33. Down, it is 10 + 5 - 2 = 13, and the
    // press adds 1 across and 2 down.
    struct
    {
        int32_t anchor;
        H_CPoint normal, pressed;
    } const cases[] = {
        {0, {10 + 3, 10 + 5 - 2}, {10 + 3 + 1, 10 + 5 - 2 + 2}},
        {1, {10 + 41 + 3, 10 + 5 - 2}, {10 + 41 + 3 + 1, 10 + 5 - 2 + 2}},
        {2, {10 + 20 + 3, 10 + 5 - 2}, {10 + 20 + 3 + 1, 10 + 5 - 2 + 2}},
    };
    for (const auto& c : cases)
    {
        WexPushButtonFields push;
        push.caption = "Go";
        push.captionAnchor = c.anchor;
        push.captionOffsetX = 3;
        push.captionOffsetY = -2;
        push.pressedShiftX = 1;
        push.pressedShiftY = 2;
        // The text alignment is given the same number as the anchor, so one field is enough to
        // check both.
        push.captionAlignment = static_cast<uint32_t>(c.anchor);
        // The three buttons share one place and differ in their ids, 700 to 702. Each is turned on
        // in its round and off at the end, so it alone answers the press.
        WexHeaderFields header = Header(static_cast<int16_t>(kButton + c.anchor), 10, 10, 41, 20);
        header.fontIndex = fontIndex;
        m_writer.addPushButton(header, ButtonFrames(), Plain(), push);
    }
    LoadScene();
    for (const auto& c : cases)
    {
        const std::string what = "anchor " + std::to_string(c.anchor);
        H_CRTPushButton* button = Button(static_cast<int16_t>(kButton + c.anchor));
        ASSERT_NE(button, nullptr) << what;
        ASSERT_NE(button->GetCaption(), nullptr) << what;
        H_CRTTextOut* caption = button->GetCaption();
        EXPECT_EQ(caption->GetText(), "Go") << what;
        // A caption takes the place of the record's label as the button's name, here "Go" instead
        // of "button700".
        EXPECT_EQ(button->GetName(), "Go") << what;
        EXPECT_EQ(caption->GetAlignment(), c.anchor) << what;
        EXPECT_EQ(caption->GetTextFont(), button->GetFont()) << what;
        button->TurnOn();
        EXPECT_TRUE(caption->m_bOn) << what;
        EXPECT_EQ(caption->GetPosition().x, c.normal.x) << what;
        EXPECT_EQ(caption->GetPosition().y, c.normal.y) << what;
        // The caption's colour numbers are those of the frames: 0 normal, 4 with the pointer over
        // it and 1 pressed.
        EXPECT_EQ(caption->GetColor(), 0) << what;
        button->MouseEnter();
        EXPECT_EQ(caption->GetColor(), 4) << what;
        m_scene->LButtonDown(0, 20, 20);
        ASSERT_EQ(button->GetState(), kButtonPressed) << what;
        EXPECT_EQ(caption->GetPosition().x, c.pressed.x) << what;
        EXPECT_EQ(caption->GetPosition().y, c.pressed.y) << what;
        EXPECT_EQ(caption->GetColor(), 1) << what;
        m_scene->LButtonUp(0, 20, 20);
        // The pressed shift is taken back on release and does not add up over several presses.
        EXPECT_EQ(caption->GetPosition().x, c.normal.x) << what;
        // Moving the button moves its caption; a copy carries it.
        button->SetPosition(110, 10);
        EXPECT_EQ(caption->GetPosition().x, c.normal.x + 100) << what;
        std::unique_ptr<H_CRunTimeWexel> copy(button->Clone());
        auto* clone = dynamic_cast<H_CRTPushButton*>(copy.get());
        ASSERT_NE(clone, nullptr) << what;
        ASSERT_NE(clone->GetCaption(), nullptr) << what;
        // The copy needs a caption object of its own; sharing one would tie the two buttons' texts
        // and positions together.
        EXPECT_NE(clone->GetCaption(), caption) << what;
        EXPECT_EQ(clone->GetCaption()->GetText(), "Go") << what;
        EXPECT_EQ(clone->GetCaptionAnchor(), c.anchor) << what;
        button->SetCaption("Stop");
        // Changing the caption later renames the button as well.
        EXPECT_EQ(button->GetName(), "Stop") << what;
        button->TurnOff();
        EXPECT_FALSE(caption->m_bOn) << what;
    }
    // At the far end of the coordinates the caption stops there.
    H_CRTPushButton* right = Button(static_cast<int16_t>(kButton + 1));
    // From 10 below the limit, the width of 41 and the offset of 3 would pass the largest 32-bit
    // number by 34. The caption is placed even though the button is off.
    right->SetPosition(INT32_MAX - 10, 10);
    ASSERT_NE(right->GetCaption(), nullptr);
    EXPECT_EQ(right->GetCaption()->GetPosition().x, INT32_MAX);
}

// Positions are built by adding edge, centring and offset, and each of these sums can leave the
// 32-bit range at the ends of the coordinates. The result has to stop at the nearest limit and not
// wrap round to the other side.
TEST_F(PushButtonTest, ACaptionPlacedBeyondThe32BitRangeStopsAtItsEnd)
{
    // A font 9 pixels high over buttons 4 pixels high at the ends of the range.
    const int16_t fontIndex = AddCaptionFont();
    // Centring gives (4 - 9) / 2 = -2, cut towards zero. The first caption would lie 2 above the
    // lowest y, the second 5 right of and 3 below the highest values, and the third 3 left of the
    // lowest x, with an ordinary y of 0 - 2 - 2 = -4.
    struct
    {
        int32_t x, y, anchor, offsetX, offsetY;
        H_CPoint caption;
    } const cases[] = {
        {0, INT32_MIN, 0, 0, 0, {0, INT32_MIN}},
        {INT32_MAX - 2, INT32_MAX - 4, 1, 3, 9, {INT32_MAX, INT32_MAX}},
        {INT32_MIN, 0, 2, -5, -2, {INT32_MIN, -4}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        WexPushButtonFields push;
        push.caption = "Go";
        push.captionAnchor = cases[i].anchor;
        push.captionOffsetX = cases[i].offsetX;
        push.captionOffsetY = cases[i].offsetY;
        WexHeaderFields header = Header(static_cast<int16_t>(kButton + i), cases[i].x, cases[i].y, 4, 4);
        header.fontIndex = fontIndex;
        m_writer.addPushButton(header, ButtonFrames(), Plain(), push);
    }
    LoadScene();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        H_CRTPushButton* button = Button(static_cast<int16_t>(kButton + i));
        ASSERT_NE(button, nullptr) << i;
        ASSERT_NE(button->GetCaption(), nullptr) << i;
        // The caption's position is read after the button is on, when it has been placed for the
        // normal look.
        button->TurnOn();
        EXPECT_EQ(button->GetCaption()->GetPosition().x, cases[i].caption.x) << i;
        EXPECT_EQ(button->GetCaption()->GetPosition().y, cases[i].caption.y) << i;
    }
}

// Draws into a real off-screen surface and compares the pixels of its top left corner, so the
// frame and the caption must both be moved by the same offset and nothing else may be touched.
TEST_F(PushButtonTest, DrawOffsetDrawsTheFrameAndItsCaptionAtTheOffset)
{
    // The normal look, frame 0, is image 0 of one colour; the caption "a" of a per-colour font
    // copies glyph a keyed: strip column 0 is the space, columns 1 and 2 are a, whose (2, 0) is
    // the key and lets the frame show.
    using Bgr = std::vector<uint8_t>;
    const Bgr grey{100, 100, 100}, face{10, 20, 30}, a0{1, 2, 3}, a1{4, 5, 6}, a2{7, 8, 9};
    // Pixels of this colour in the glyph strip are left out when the caption is drawn.
    const Bgr key{255, 0, 255};
    // The five faces are added first and so become images 0 to 4, which the button's base image of
    // 0 relies on. Their first byte runs 10, 60, 110, 160, 210, so a wrong frame would show as a
    // wrong colour.
    for (int f = 0; f < 5; ++f)
        m_writer.addImage(
            FilledImage("face" + std::to_string(f) + ".bmp", 6, 4, (uint8_t)(10 + 50 * f), 20, 30));
    WexImage strip = WexImage::blank("glyphs.bmp", 3, 2, 24);
    // Listed row by row from the top. Column 0 belongs to the space and is all key, so it could
    // not be seen if the glyph were taken one column too far left.
    const Bgr pixels[2][3] = {{key, a0, key}, {key, a1, a2}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::memcpy(strip.at(x, y), pixels[y][x].data(), 3);
    WexFontFields font;
    font.name = "caption";
    font.glyphHeight = 2;
    // A glyph's place in the strip is the sum of the widths before it. With every other width at
    // 0, the space's 1 puts a at column 1.
    font.widths.assign(95, 0);
    font.widths[0] = 1;
    font.widths['a' - 0x20] = 2;
    font.imageIndex = m_writer.addImage(strip);
    WexHeaderFields fontHeader;
    fontHeader.type = kFontWexID;
    fontHeader.resId = 900;
    // The button 6 x 4 at (10, 10); the caption one pixel right of it and (4 - 2) / 2 lower.
    WexHeaderFields header = Header(kButton, 10, 10, 6, 4);
    header.fontIndex = m_writer.addFont(fontHeader, font);
    WexPushButtonFields push;
    push.caption = "a";
    push.captionOffsetX = 1;
    // No font line or shift adds to the place: the caption lands at (10 + 1, 10 + 1) before the
    // offset is taken off.
    m_writer.addPushButton(header, ButtonFrames(5, 0), Plain(), push);
    LoadScene();
    H_CRTPushButton* button = Button();
    ASSERT_NE(button, nullptr);
    button->TurnOn();
    ASSERT_EQ(button->GetState(), kButtonNormal);

    H_CDisplay display;
    // The depth of 24 bits gives the three bytes per pixel that the comparison below reads.
    ASSERT_EQ(display.InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
    H_CSurfaceStruct& s = display.GetSurface();
    // The surface's pixel pointer and pitch are used just between this lock and the unlock at the
    // end.
    ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
    // One byte value fills the whole surface, which works because the grey has three equal parts.
    // The pitch is used instead of the width so that any padding at the row ends is covered.
    std::memset(s.m_pBackground, grey[0], (size_t)s.m_iPitch * kWindowHeight);
    const H_CRect whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_EQ(button->DrawOffset(&display, whole, H_CPoint{4, 6}, 0, DIB_DRAW_COPY, 0), RT_SUCCESS);
    // Moved back by (4, 6): the frame over (6, 4) to (12, 8), the glyph at (7, 5).
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
        {
            // The loop goes past the frame on all sides, so the grey around it proves that nothing
            // was drawn outside.
            Bgr expected = x >= 6 && x < 12 && y >= 4 && y < 8 ? face : grey;
            // The glyph's other upper pixel, at (8, 5), is the key, so there the face's colour
            // must remain.
            if (x == 7 && y == 5) expected = a0;
            if (x == 7 && y == 6) expected = a1;
            if (x == 8 && y == 6) expected = a2;
            // Rows are a pitch apart, which can be more than the visible width.
            const uint8_t* p = s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
            EXPECT_EQ(Bgr(p, p + 3), expected) << x << "," << y;
        }
    ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
}

// ---------------------------------------------------------------------------------------------
// Edge cases

TEST_F(PushButtonTest, InactiveButtonStaysDisabledAndHasNoHotKeys)
{
    AddSounds();
    WexButtonFields inactive = Plain();
    // Set in the record itself, unlike Disable, which a later Enable can take back.
    inactive.inactive = 1;
    m_writer.addPushButton(Header(kButton), ButtonFrames(), inactive, Sounding());
    LoadScene();
    H_CRTPushButton* button = Button();
    ASSERT_NE(button, nullptr);
    button->SetOwner(&m_owner);
    // The button is disabled straight from loading, where others wait in the constructed state
    // until they are turned on.
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    // The record does hold the key 'k', but an inactive button does not keep it.
    EXPECT_FALSE(button->HasHotKey());
    // Tried both before and after TurnOn, as an Enable given while off is otherwise remembered and
    // takes effect then.
    button->Enable();
    button->TurnOn();
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    button->Enable();
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    // With no hot key kept, nothing in the scene claims the character, and the answer is 0.
    EXPECT_EQ(m_scene->Char(CharKey(kHotKey)), 0);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    m_scene->LButtonUp(0, kInside.x, kInside.y);
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    EXPECT_TRUE(m_owner.m_commands.empty());
}

// A button that is off reports the disabled state whether or not it was disabled. Which of the two
// it was is remembered apart from the state and decides what TurnOn brings back.
TEST_F(PushButtonTest, DisabledWhileOffOrWhenTurnedOffComesBackDisabled)
{
    H_CRTPushButton* button = LoadOne(kButtonPlain, kSubmitOnRelease, false);
    ASSERT_NE(button, nullptr);
    button->Disable("No money");
    button->TurnOn();
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    // Frame 3 is the disabled look, and it has to be showing as soon as the button comes on.
    EXPECT_EQ(button->GetCurrentFrame(), 3);
    EXPECT_EQ(button->GetToolTip(), "No money");
    button->TurnOff();
    button->TurnOn();
    // Turning off and on again is no way round a Disable; only Enable lifts it.
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    // Enabled while off, it comes up normal; a button turned off while enabled does too.
    button->TurnOff();
    button->Enable();
    button->TurnOn();
    EXPECT_EQ(button->GetState(), kButtonNormal);
    EXPECT_EQ(button->GetToolTip(), "");
    button->TurnOff();
    // The same number as for a disabled button, yet the next TurnOn gives normal, since nobody
    // called Disable.
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    button->TurnOn();
    EXPECT_EQ(button->GetState(), kButtonNormal);
    // The reason shows only while disabled, and an empty one is none.
    button->m_strToolTip = "Buy";
    button->Disable("");
    EXPECT_EQ(button->GetToolTip(), "Buy");
}

// The capture makes this work: without it the scene would hand the moves and the release outside
// to whatever lies there, and the button would stay down.
TEST_F(PushButtonTest, ReleasedOutsideAfterADragSubmitsNothing)
{
    H_CRTPushButton* button = LoadOne(kButtonPlain, kSubmitOnRelease);
    ASSERT_NE(button, nullptr);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    EXPECT_TRUE(m_scene->IsMouseCaptured());
    // Captured, the moves outside still reach it.
    m_scene->MouseMove(0, kOutside.x, kOutside.y);
    EXPECT_EQ(m_scene->GetMouseObject(), button);
    EXPECT_EQ(button->GetState(), kButtonPressedOutside);
    // Outside, the button shows its normal frame although it still counts as pressed and would go
    // down again if the pointer came back.
    EXPECT_EQ(button->GetCurrentFrame(), 0);
    m_scene->LButtonUp(0, kOutside.x, kOutside.y);
    EXPECT_EQ(button->GetState(), kButtonNormal);
    EXPECT_TRUE(m_owner.m_commands.empty());
    EXPECT_FALSE(m_scene->IsMouseCaptured());
}

// The button has two image sets, here starting at 10 and 20, and each completed click or hot key
// changes from one to the other. The base image tells which set is in use.
TEST_F(PushButtonTest, CheckButtonSwapsItsImageSetOnEveryClickAndHotKey)
{
    AddSounds();
    WexPushButtonFields push = Sounding();
    push.alternateImage = 20;
    m_writer.addPushButton(Header(kButton), ButtonFrames(5, 10), Plain(kButtonCheck), push);
    // -1 keeps the loaded image for both sets.
    WexPushButtonFields same = Sounding();
    // Without its key, this second button cannot answer the 'k' that is meant for the first.
    same.hotKeys.clear();
    m_writer.addPushButton(Header(kNextFrame, 200, 10), ButtonFrames(5, 30), Plain(kButtonCheck), same);
    LoadScene();
    H_CRTPushButton* button = Button();
    ASSERT_NE(button, nullptr);
    button->SetOwner(&m_owner);
    button->TurnOn();
    ASSERT_EQ(button->GetNormalImage(), 10);
    ASSERT_EQ(button->GetAlternateImage(), 20);
    ASSERT_NE(Button(kNextFrame), nullptr);
    EXPECT_EQ(Button(kNextFrame)->GetAlternateImage(), 30);

    // The base image after each of the four swaps: two by clicks, then two by the hot key.
    const int32_t bases[] = {20, 10, 20, 10};
    for (int click = 0; click < 2; ++click)
    {
        m_scene->MouseMove(0, kInside.x, kInside.y);
        m_scene->LButtonDown(0, kInside.x, kInside.y);
        // The press keeps the old set; the swap waits for the release over the button.
        EXPECT_EQ(button->GetBaseImage(), click == 0 ? 10 : 20) << "pressed " << click;
        m_scene->LButtonUp(0, kInside.x, kInside.y);
        EXPECT_EQ(button->GetBaseImage(), bases[click]) << click;
        EXPECT_EQ(button->IsChecked(), click == 0) << click;
    }
    // A release outside keeps the set.
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    m_scene->MouseMove(0, kOutside.x, kOutside.y);
    m_scene->LButtonUp(0, kOutside.x, kOutside.y);
    EXPECT_EQ(button->GetBaseImage(), 10);
    // Cleared so that just the two hot keys are counted below.
    m_owner.m_changes = 0;
    for (int key = 2; key < 4; ++key)
    {
        EXPECT_EQ(m_scene->Char(CharKey(kHotKey)), 1);
        EXPECT_EQ(button->GetBaseImage(), bases[key]) << key;
    }
    // The state stays normal through a hot key, so these two notices come from the swaps.
    EXPECT_EQ(m_owner.m_changes, 2);
    // Two clicks and two keys; the press that was dragged out sent nothing.
    EXPECT_EQ(m_owner.m_commands.size(), 4u);
    // The frame and state counts stay.
    EXPECT_EQ(button->GetFrameCount(), 5);
    // Sets the alternate images directly, with no click needed.
    button->SetChecked(true);
    EXPECT_EQ(button->GetBaseImage(), 20);
    // Only check buttons are checked.
    H_CRTPushButton* plain = LoadOne(kButtonPlain, kSubmitOnRelease);
    // LoadOne has replaced the scene that held the first button, so its pointer must not be used
    // from here on.
    ASSERT_NE(plain, nullptr);
    plain->SetChecked(true);
    EXPECT_FALSE(plain->IsChecked());
}

// A sticky button submits on the press and then stays in state 5, with neither release, move nor
// second press changing it. Bringing it up again is left to the code that uses it, through
// SetDown(false).
TEST_F(PushButtonTest, StickyButtonStaysDownUntilSetDownFalse)
{
    H_CRTPushButton* button = LoadOne(kButtonSticky, kSubmitOnRelease);
    ASSERT_NE(button, nullptr);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    EXPECT_EQ(button->GetState(), kButtonNormal);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    // There is no release to wait for, so the pointer is not held even though the button is down.
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    m_scene->LButtonUp(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    m_scene->LButtonUp(0, kInside.x, kInside.y);
    m_scene->MouseMove(0, kOutside.x, kOutside.y);
    EXPECT_EQ(button->GetState(), kButtonPressed);
    EXPECT_EQ(button->GetCurrentFrame(), 1);
    // Two full clicks gave one command, because the second press found the button already down.
    EXPECT_EQ(m_owner.m_commands.size(), 1u);
    button->SetDown(false);
    EXPECT_EQ(button->GetState(), kButtonNormal);
    EXPECT_EQ(button->GetCurrentFrame(), 0);
    button->SetDown(true);
    EXPECT_EQ(button->GetState(), kButtonPressed);
    // SetDown changes the look and the state but submits nothing, so an owner can call it in
    // answer to a command without causing another.
    EXPECT_EQ(m_owner.m_commands.size(), 1u);
    // Only sticky buttons go down that way.
    H_CRTPushButton* plain = LoadOne(kButtonPlain, kSubmitOnRelease);
    ASSERT_NE(plain, nullptr);
    plain->SetDown(true);
    EXPECT_EQ(plain->GetState(), kButtonNormal);
}

// The first five frames are the button's looks, so the animation has frames of its own only from
// frame 5 on. It runs by pulses, gives way to the other looks and comes back to frame 0 when it
// ends.
TEST_F(PushButtonTest, IdleAnimationNeedsFiveFramesAndRunsOnlyWhileNormal)
{
    WexPushButtonFields animated;
    animated.animated = 1;
    WexFrameFields four = ButtonFrames(4);
    m_writer.addPushButton(Header(kButton), four, Plain(), animated);
    WexFrameFields eight = ButtonFrames(8);
    eight.firstFrame = 5;
    eight.lastFrame = 7;
    // Both buttons lie at the same place and both are turned on later. The mouse events further
    // down reach this one.
    m_writer.addPushButton(Header(kNextFrame), eight, Plain(), animated);
    LoadScene();
    H_CRTPushButton* short4 = Button();
    H_CRTPushButton* button = Button(kNextFrame);
    ASSERT_NE(short4, nullptr);
    ASSERT_NE(button, nullptr);
    // The record asks for animation, but four frames are too few, and SetAnimated cannot force it
    // either.
    EXPECT_FALSE(short4->IsAnimated());
    short4->TurnOn();
    short4->SetAnimated(true);
    EXPECT_FALSE(short4->IsAnimating());

    // Asked while off, it starts at TurnOn.
    ASSERT_TRUE(button->IsAnimated());
    // While the button is off this is kept as a request; TurnOn starts the animation and clears
    // the request.
    button->SetAnimated(true);
    EXPECT_TRUE(button->HasAnimationRequest());
    EXPECT_FALSE(button->IsAnimating());
    button->TurnOn();
    EXPECT_TRUE(button->IsAnimating());
    EXPECT_FALSE(button->HasAnimationRequest());
    EXPECT_TRUE(button->m_bPulsing);
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i)
    {
        button->Pulse();
        frames.push_back(button->GetCurrentFrame());
    }
    // From frame 0, below the range, the frame jumps to the range's end and then goes round it.
    EXPECT_EQ(frames, (std::vector<int>{7, 5, 6, 7}));
    // The pointer over it freezes it on the mouse-over frame.
    button->MouseEnter();
    // The pulse goes by without moving the frame on, so 4 stays for as long as the pointer is
    // there.
    button->Pulse();
    EXPECT_EQ(button->GetCurrentFrame(), 4);
    button->MouseLeave();
    // A press stops it for good; the button shows its plain frames again.
    m_scene->MouseMove(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    EXPECT_FALSE(button->IsAnimating());
    EXPECT_EQ(button->GetCurrentFrame(), 1);
    m_scene->LButtonUp(0, kInside.x, kInside.y);
    // Back in the normal state the button does not take the animation up again, so the next pulse
    // leaves frame 0.
    button->MouseLeave();
    button->Pulse();
    EXPECT_EQ(button->GetCurrentFrame(), 0);
    // Switched off while normal, it leaves the animation's frame.
    button->SetAnimated(true);
    button->Pulse();
    // Confirms that the animation has really moved on, as otherwise the return to frame 0 below
    // would prove nothing.
    ASSERT_NE(button->GetCurrentFrame(), 0);
    button->SetAnimated(false);
    // Stopping touches the frame and not the state, which was normal all along.
    EXPECT_EQ(button->GetState(), kButtonNormal);
    EXPECT_EQ(button->GetCurrentFrame(), 0);
    // Disabling stops it.
    button->SetAnimated(true);
    button->Disable();
    EXPECT_FALSE(button->IsAnimating());
    // The disabled look has to replace whatever animation frame was showing.
    EXPECT_EQ(button->GetCurrentFrame(), 3);
}

// A record may hold more hot keys than a button keeps. Those past the tenth must still be read
// over, or the next record would be looked for in the middle of them.
TEST_F(PushButtonTest, KeepsTenHotKeysAndReadsTheNextRecordWhereItLies)
{
    WexPushButtonFields twelve;
    for (uint32_t i = 0; i < 12; ++i)
    {
        WexHotKey key;
        // The keys run from 'a' to 'l', so 'j' is the tenth and last one kept, and 'k' and 'l' are
        // dropped.
        key.key = 'a' + i;
        key.isChar = 1;
        twelve.hotKeys.push_back(key);
    }
    m_writer.addPushButton(Header(kButton), ButtonFrames(), Plain(), twelve);
    // A negative count reads none, and the records written after it are then read as the next.
    WexPushButtonFields negative;
    // Writes this number into the count field in place of the true count, which is 0 here.
    negative.hotKeyCountField = -3;
    m_writer.addPushButton(Header(kButton + 2), ButtonFrames(), Plain(), negative);
    // The frame follows both buttons in the file, so its position and size come out right only if
    // each button was read to its proper end.
    m_writer.addFrame(FrameHeader(kNextFrame, 5, 6, 7, 8), ButtonFrames(1));
    LoadScene();
    H_CRTPushButton* button = Button();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetHotKeys(), nullptr);
    EXPECT_EQ(button->GetHotKeys()->getCount(), 10);
    H_CKeyRecord first;
    ASSERT_NE(button->GetHotKey(&first), nullptr);
    EXPECT_EQ(first.m_uKey, static_cast<uint32_t>('a'));
    button->TurnOn();
    // The button is given its owner here so that the one accepted key can be counted below.
    button->SetOwner(&m_owner);
    EXPECT_EQ(button->Char(CharKey('j')), RT_HANDLED);
    // The eleventh key was read but not kept, so it is not the button's.
    EXPECT_EQ(button->Char(CharKey('k')), 0);
    // A key-down of the same code is another key.
    H_CKeyRecord keyDown = CharKey('j');
    keyDown.m_uIsChar = 0;
    EXPECT_EQ(button->Char(keyDown), 0);
    EXPECT_EQ(m_owner.m_commands.size(), 1u);
    ASSERT_NE(Button(kButton + 2), nullptr);
    EXPECT_FALSE(Button(kButton + 2)->HasHotKey());
    H_CRTFrame* next = FrameAt(kNextFrame);
    ASSERT_NE(next, nullptr);
    // The odd values 5, 6, 7 and 8 make it unlikely that a misplaced read would happen to agree.
    EXPECT_EQ(next->GetPosition().x, 5);
    EXPECT_EQ(next->GetRect().bottom, 6 + 8);
}

// Two rules meet here. A payload cut inside its fixed part makes the load fail, while one cut
// inside the hot keys after it still loads, but with no hot keys at all, not even those that were
// complete.
TEST_F(PushButtonTest, ShortPayloadFailsAndShortHotKeysAreDropped)
{
    // What follows the record header: the frame's, the button's and the push button's payloads.
    std::vector<uint8_t> head = WexWriter::framePayload(ButtonFrames());
    const std::vector<uint8_t> button = WexWriter::buttonPayload(Plain());
    head.insert(head.end(), button.begin(), button.end());
    WexPushButtonFields three;
    // Three records in all; the first is given a key and the other two keep their defaults.
    three.hotKeys.resize(3);
    three.hotKeys[0].key = 'q';
    const std::vector<uint8_t> push = m_writer.pushButtonPayload(three);
    // Makes sure the cuts below fall where they are meant to: inside the last hot key, right after
    // the fixed part, and one byte into it.
    ASSERT_EQ(push.size(), static_cast<size_t>(kPushButtonPayloadSize + 3 * kHotKeyRecordSize));
    const struct
    {
        size_t pushBytes;
        int answer;
        bool hotKeys;
    } cases[] = {
        {push.size(), RT_SUCCESS, true},
        {push.size() - 1, RT_SUCCESS, false},
        {kPushButtonPayloadSize, RT_SUCCESS, false},
        {kPushButtonPayloadSize - 1, RT_SHORT_PAYLOAD, false},
        {0, RT_SHORT_PAYLOAD, false},
    };
    for (const auto& c : cases)
    {
        // The frame's and the button's payloads stay whole in every case, so only the push
        // button's part is short.
        std::vector<uint8_t> bytes = head;
        bytes.insert(bytes.end(), push.begin(), push.begin() + static_cast<std::ptrdiff_t>(c.pushBytes));
        platform::MemFile file(bytes);
        H_CRTPushButton loaded;
        EXPECT_EQ(loaded.LoadData(&file), c.answer) << c.pushBytes;
        EXPECT_EQ(loaded.HasHotKey(), c.hotKeys) << c.pushBytes;
    }
    // Cut inside the button's own 20 bytes.
    std::vector<uint8_t> cut(head.begin(), head.end() - 1);
    platform::MemFile file(cut);
    H_CRTPushButton loaded;
    // The fault here is in the payload before the push button's own, and the answer must be passed
    // up unchanged.
    EXPECT_EQ(loaded.LoadData(&file), RT_SHORT_PAYLOAD);
}

// Most fields get a value of their own, so one that is read from or copied to the wrong place
// shows up at once.
TEST_F(PushButtonTest, LoadsItsPayloadAndCopiesIt)
{
    WexPushButtonFields push;
    // Seven different ids, one for each slot from 0 to 6.
    push.sounds = {11, 12, 13, 14, 15, 16, 17};
    push.alternateImage = 9;
    push.captionAnchor = 2;
    WexHotKey f5;
    // 0x74 is the key code of F5. isChar is left alone, as a function key comes as a key-down and
    // not as a character.
    f5.key = 0x74;
    f5.ctrl = 1;
    push.hotKeys.push_back(f5);
    m_writer.addPushButton(Header(kButton), ButtonFrames(6, 3), Plain(kButtonCheck, kSubmitRepeat), push);
    LoadScene();
    H_CRTPushButton* button = Button();
    ASSERT_NE(button, nullptr);
    for (int i = 0; i < kButtonSoundCount; ++i)
        EXPECT_EQ(button->GetSound(i), 11 + i) << i;
    // Slot 7 is one past the last, and asking for it gives -1 instead of reading beyond the array.
    EXPECT_EQ(button->GetSound(7), -1);
    // Loading alone does not make the button usable; it waits in this state for TurnOn.
    EXPECT_EQ(button->GetState(), kButtonConstructed);
    EXPECT_EQ(button->GetCommand(), kCommand);
    EXPECT_EQ(button->GetSubmitMode(), kSubmitRepeat);
    EXPECT_EQ(button->GetKind(), kButtonCheck);
    EXPECT_EQ(button->GetNormalImage(), 3);
    EXPECT_EQ(button->GetAlternateImage(), 9);
    EXPECT_EQ(button->GetCaption(), nullptr);
    // With no caption in the record the name stays the label that Header gave it.
    EXPECT_EQ(button->GetName(), "button700");
    EXPECT_TRUE(button->GetFlags() & kFrameHitFollowsRect);
    EXPECT_TRUE(button->HasHotKey());
    H_CKeyRecord key;
    ASSERT_NE(button->GetHotKey(&key), nullptr);
    EXPECT_EQ(key.m_uKey, 0x74u);
    EXPECT_EQ(key.m_uCtrl, 1u);
    EXPECT_EQ(button->FindMouseHit(kInside), button);
    EXPECT_EQ(button->FindMouseHit(kOutside), nullptr);

    button->SetSound(2, 99);
    // Slots outside 0 to 6 are ignored. The copy's slot 6 is checked below and still holds 17.
    button->SetSound(7, 98);
    button->SetSound(-1, 98);
    EXPECT_EQ(button->GetSound(2), 99);
    button->TurnOn();
    button->MouseEnter();
    std::unique_ptr<H_CRunTimeWexel> copy(button->Clone());
    auto* clone = dynamic_cast<H_CRTPushButton*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSound(2), 99);
    EXPECT_EQ(clone->GetSound(6), 17);
    EXPECT_EQ(clone->GetCommand(), kCommand);
    EXPECT_EQ(clone->GetKind(), kButtonCheck);
    EXPECT_EQ(clone->GetAlternateImage(), 9);
    EXPECT_EQ(clone->GetNormalImage(), 3);
    // Unlike the slots and images this was never in the record: the copy takes over the state of
    // the moment.
    EXPECT_EQ(clone->GetState(), kButtonMouseOver);
    ASSERT_NE(clone->GetHotKeys(), nullptr);
    // The lists must be separate, as clearing the original's hot keys below would otherwise empty
    // the copy's too.
    EXPECT_NE(clone->GetHotKeys(), button->GetHotKeys());
    EXPECT_EQ(clone->GetHotKeys()->getCount(), 1);

    // Hot keys added by code: Shift exactly for the capital letters, Alt never.
    button->ClearHotKeys();
    EXPECT_FALSE(button->HasHotKey());
    // With no hot keys, null comes back.
    EXPECT_EQ(button->GetHotKey(&key), nullptr);
    const struct
    {
        // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII, so they catch a range that is
        // one too wide at either end.
        uint32_t key;
        uint32_t shift;
    } codes[] = {{'A', 1}, {'Z', 1}, {'@', 0}, {'[', 0}, {'a', 0}, {0x70, 0}};
    for (const auto& c : codes)
    {
        // Emptied each time, because GetHotKey gives the first key in the list.
        button->ClearHotKeys();
        button->AddHotKey(c.key, 1, 1);
        ASSERT_NE(button->GetHotKey(&key), nullptr);
        EXPECT_EQ(key.m_uShift, c.shift) << c.key;
        EXPECT_EQ(key.m_uCtrl, 1u);
        EXPECT_EQ(key.m_uAlt, 0u);
        EXPECT_EQ(key.m_uIsChar, 1u);
    }
}

// The pressed button in repeat mode is known to the scene in three ways: as the holder of the
// pointer, as the mouse object and in the pulse list. Its destructor has to undo all three, or the
// scene would go on calling a deleted object.
TEST_F(PushButtonTest, DestroyedWhilePressedItLetsThePointerGo)
{
    H_CRTPushButton* button = LoadOne(kButtonPlain, kSubmitRepeat);
    ASSERT_NE(button, nullptr);
    m_scene->MouseMove(0, kInside.x, kInside.y);
    m_scene->LButtonDown(0, kInside.x, kInside.y);
    ASSERT_TRUE(m_scene->IsMouseCaptured());
    // The true makes the list delete the button as well as take it out, so the pointer is not used
    // after this line.
    m_scene->GetScreenList().RemoveChild(button, true);
    EXPECT_FALSE(m_scene->IsMouseCaptured());
    EXPECT_EQ(m_scene->GetMouseObject(), nullptr);
    EXPECT_EQ(m_scene->GetPulseCount(), 0);
}

// The container finds a child by its id and acts on it if it is a push button. Ids that name
// another kind of child, or none at all, are accepted and do nothing.
TEST_F(PushButtonTest, ContainerEnablesDisablesAndAnswersCommands)
{
    WexHeaderFields screen;
    screen.resId = 600;
    m_writer.beginGroup(screen);
    m_writer.addPushButton(Header(kButton), ButtonFrames(), Plain(), WexPushButtonFields{});
    WexHeaderFields plain = Header(kButton + 5);
    // Made an ordinary button on purpose: it has a command to report but cannot be enabled or
    // disabled through the container.
    plain.type = kButtonWexID;
    WexButtonFields other = Plain();
    other.commandId = 31;
    m_writer.addButton(plain, ButtonFrames(), other);
    m_writer.addFrame(FrameHeader(kNextFrame), ButtonFrames(1));
    m_writer.endGroup();
    LoadScene();
    auto* group = dynamic_cast<H_CRTGroup*>(m_scene->GetScreenList().FindChild(600));
    ASSERT_NE(group, nullptr);
    group->TurnOn();
    auto* button = dynamic_cast<H_CRTPushButton*>(group->GetChildren().FindChild(kButton));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(group->GetChildCommand(kButton), kCommand);
    EXPECT_EQ(group->GetChildCommand(kButton + 5), 31u);
    // 500 is the answer for a child that has no command, such as this frame, and for an id that is
    // not there.
    EXPECT_EQ(group->GetChildCommand(kNextFrame), 500u);
    EXPECT_EQ(group->GetChildCommand(999), 500u);
    group->DisableChild(kButton, "Not yet");
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    EXPECT_EQ(button->GetToolTip(), "Not yet");
    group->EnableChild(kButton, true);
    EXPECT_EQ(button->GetState(), kButtonNormal);
    // EnableChild with false disables too, but takes no reason, so the earlier "Not yet" must not
    // come back.
    group->EnableChild(kButton, false);
    EXPECT_EQ(button->GetState(), kButtonDisabled);
    EXPECT_EQ(button->GetToolTip(), "");
    // Children that are not push buttons are left alone.
    group->EnableChild(kButton + 5, false);
    group->DisableChild(kNextFrame, "x");
    group->EnableChild(999, true);
}

// ---------------------------------------------------------------------------------------------
// From SDL's queue through the frame window's pump to the button and on to the scene

// Paints nothing and loads its file into a data-kit scene.
class ButtonFrame : public H_CMainFrameDX
{
public:
    int Paint(H_CRect rect) override { return 1; }

protected:
    // The frame window's Create asks for this scene and loads the file into it, so the test never
    // loads one itself.
    H_CRTScene* GetSceneToLoad() override { return new WexFileScene(GetWexel().GetDataFileMutex()); }
};

// Stands at the end of the scene's command routing.
class CommandSink : public H_CRunTimeWexel
{
public:
    // The button has no owner in this test, so its command travels up through the scene to the
    // objects added there.
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        m_commands.emplace_back(id, parameter);
        return RT_HANDLED;
    }
    std::vector<std::pair<uint32_t, intptr_t>> m_commands;
};

// Unlike the tests above, this one pushes real SDL events and lets the window's pump translate
// them, so it covers the whole way from the queue to the command, including the match on Ctrl.
TEST(PumpedPushButtonTest, ClicksAndHotKeysFromTheEventPumpSubmitWithinOnePulse)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The main thread takes slot 0, which is cleared again at the end.
    platform::setThreadSlotToCurrent(0);
    const uint8_t savedAcceleration = UseHardwareAcceleration;
    // A setting shared by the whole program: it is turned off for this window and put back after
    // the inner block has destroyed it.
    UseHardwareAcceleration = 0;
    ScopedCaptureLogger log;
    // Declared outside the inner block so that the folder with the file outlives the window that
    // has it open.
    TempDir dir;
    {
        WexWriter writer;
        // The button covers (100, 100) to (160, 120), so (110, 105) is over it and (300, 300) is
        // not.
        WexHeaderFields header = FrameHeader(kButton, 100, 100, 60, 20);
        header.type = kPushButtonWexID;
        WexPushButtonFields push;
        WexHotKey f5;
        f5.key = 0x74; // F5 with Ctrl, as a key-down
        f5.ctrl = 1;
        push.hotKeys.push_back(f5);
        writer.addPushButton(header, ButtonFrames(), Plain(), push);
        const std::string path = dir.file("pumped.WEX");
        std::string error;
        ASSERT_TRUE(writer.write(path, &error)) << error;

        ButtonFrame frame;
        ASSERT_EQ(frame.Create(path, "buttons", 1), 1);
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        ASSERT_NE(scene, nullptr);
        auto* button = dynamic_cast<H_CRTPushButton*>(scene->GetScreenList().FindChild(kButton));
        ASSERT_NE(button, nullptr);
        button->m_uItemData = kItemData;
        button->TurnOn();
        CommandSink sink;
        // The scene keeps a pointer to this local object. It is taken out again at the end of the
        // block, before sink is destroyed.
        scene->AddObject(&sink);
        const uint32_t window = frame.GetWindow().windowId();
        // Pushes the events, hands on what the pump makes of them and then gives one pulse, in
        // which the queued command has to arrive. Each call is thus one turn of the program's
        // loop.
        auto deliver = [&](std::vector<SDL_Event> events)
        {
            for (SDL_Event& e : events)
                ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            platform::InputEvent input;
            // Timer events are dropped, so the single pulse below is the only one and the result
            // does not depend on how long the test takes.
            while (frame.GetEventPump().poll(&input))
                if (input.kind != platform::InputKind::Timer) frame.Dispatch(input);
            frame.GetWexel().Pulse(true);
        };
        auto mouse = [&](uint32_t type, int x, int y)
        {
            // Cleared first, as SDL_Event is a union and the fields not set below would otherwise
            // hold leftovers.
            SDL_Event e{};
            e.type = type;
            // Motion and button events use different members of the union, so motion is filled in
            // and returned on its own.
            if (type == SDL_MOUSEMOTION)
            {
                // Each event names the window it belongs to, as real ones do.
                e.motion.windowID = window;
                e.motion.x = x;
                e.motion.y = y;
                return e;
            }
            e.button.windowID = window;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            // One click, so that two presses at the same point are not taken for a double click.
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            return e;
        };
        auto key = [&](uint16_t mod)
        {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = window;
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = SDLK_F5;
            e.key.keysym.scancode = SDL_SCANCODE_F5;
            // SDL reports the modifier keys held at the time in this field, and that is where the
            // hot key's Ctrl comes from.
            e.key.keysym.mod = mod;
            return e;
        };
        const std::pair<uint32_t, intptr_t> command{kCommand, kItemData};

        // Move, press and release all come before a single pulse, yet they must be handled in
        // order: the button goes from 2 to 3, 5 and back to 3, and submits once.
        deliver({mouse(SDL_MOUSEMOTION, 110, 105), mouse(SDL_MOUSEBUTTONDOWN, 110, 105),
                 mouse(SDL_MOUSEBUTTONUP, 110, 105)});
        EXPECT_EQ(sink.m_commands, (std::vector<std::pair<uint32_t, intptr_t>>{command}));
        EXPECT_EQ(button->GetState(), kButtonMouseOver);
        deliver({key(KMOD_NONE)});
        // F5 alone is not the hot key, as the record asks for Ctrl; the count stays at the one
        // click.
        EXPECT_EQ(sink.m_commands.size(), 1u);
        deliver({key(KMOD_LCTRL)});
        EXPECT_EQ(sink.m_commands, (std::vector<std::pair<uint32_t, intptr_t>>{command, command}));
        // Pressed inside and released outside: nothing.
        deliver({mouse(SDL_MOUSEBUTTONDOWN, 110, 105), mouse(SDL_MOUSEMOTION, 300, 300),
                 mouse(SDL_MOUSEBUTTONUP, 300, 300)});
        // Still the click and the Ctrl+F5 from before. The drag left the button through the pump's
        // events just as it does through direct calls.
        EXPECT_EQ(sink.m_commands.size(), 2u);
        // Must come before the block ends: sink is destroyed there ahead of the window, whose
        // scene would keep a dangling pointer.
        scene->RemoveObject(&sink);
    }
    UseHardwareAcceleration = savedAcceleration;
    platform::clearThreadSlot(0);
}

} // namespace
