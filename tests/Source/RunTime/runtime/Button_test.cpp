// The plain button loaded from records that the data kit's writer made: its payload, the command
// submitted on press or on release inside its hit rectangle with the item data, nothing while off
// or outside, copies, and a short payload.
#include "Source/RunTime/runtime/Button.h"

#include "Source/RunTime/runtime/Scene.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// Buttons are written as records, loaded into a scene by the fixture and driven by direct calls to
// their press and release handlers, while a CommandTaker set as owner collects what they submit.
// The helpers give them one shared geometry: a 40 by 20 frame at (10, 10) whose hit rectangle ends
// at x = 30, so a click at x = 35 is inside the frame and still misses. The payload test goes
// round the scene and loads from bytes in memory.
WexHeaderFields ButtonHeader(int16_t resId)
{
    WexHeaderFields fields = FrameHeader(resId, 10, 10, 40, 20);
    fields.type = kButtonWexID;
    return fields;
}

// Its hit rectangle is the left half of its frame rectangle.
WexFrameFields HalfHit()
{
    WexFrameFields frame;
    frame.hitRect = {10, 10, 30, 30};
    return frame;
}

// Kind and inactive are filled in so that the loading test can see them reach the button and its
// copy, although clicks work as if they were not set.
WexButtonFields Fields(int32_t mode, uint32_t command)
{
    WexButtonFields button;
    button.commandId = command;
    button.submitMode = mode;
    button.kind = kButtonSticky; // ignored by the plain button
    button.inactive = 1;         // ignored too
    return button;
}

class ButtonTest : public FrameSceneTest
{
protected:
    H_CRTButton* ButtonAt(int16_t resId)
    {
        // An ASSERT cannot be used in a function that returns a value, so a missing button is only
        // reported here and callers must check the pointer themselves.
        auto* button = dynamic_cast<H_CRTButton*>(m_scene->GetScreenList().FindChild(resId));
        EXPECT_NE(button, nullptr) << resId;
        return button;
    }
};

// The mode decides which event submits, not which is handled: inside the hit rectangle press and
// release both answer RT_HANDLED, and with kSubmitRepeat neither of them submits.
TEST_F(ButtonTest, SubmitsOnPressOrReleaseInsideItsHitRectangle)
{
    WexWriter writer;
    writer.addButton(ButtonHeader(600), HalfHit(), Fields(kSubmitOnRelease, 71));
    writer.addButton(ButtonHeader(601), HalfHit(), Fields(kSubmitOnPress, 72));
    writer.addButton(ButtonHeader(602), HalfHit(), Fields(kSubmitRepeat, 73));
    Load(writer);
    const struct
    {
        int16_t resId;
        bool down; // press, else release
        H_CPoint point;
        int answer;
        bool submitted;
    } cases[] = {
        {600, false, {15, 15}, RT_HANDLED, true},  {600, true, {15, 15}, RT_HANDLED, false},
        {600, false, {35, 15}, RT_IGNORED, false}, {601, true, {15, 15}, RT_HANDLED, true},
        {601, false, {15, 15}, RT_HANDLED, false}, {601, true, {45, 25}, RT_IGNORED, false},
        {602, true, {15, 15}, RT_HANDLED, false},  {602, false, {15, 15}, RT_HANDLED, false},
    };
    for (const auto& c : cases)
    {
        H_CRTButton* button = ButtonAt(c.resId);
        ASSERT_NE(button, nullptr);
        CommandTaker taker;
        button->SetOwner(&taker);
        // Differs for each button, e.g. 1500 for 600, so the pair checked below shows whose data
        // came with the command.
        button->m_uItemData = 900 + c.resId;
        // Off it answers 1 and submits nothing.
        EXPECT_EQ(c.down ? button->LButtonDown(0, c.point) : button->LButtonUp(0, c.point), RT_IGNORED);
        EXPECT_TRUE(taker.m_commands.empty());
        button->TurnOn();
        EXPECT_EQ(c.down ? button->LButtonDown(0, c.point) : button->LButtonUp(0, c.point), c.answer)
            << c.resId << " " << c.down;
        if (c.submitted)
        {
            ASSERT_EQ(taker.m_commands.size(), 1u) << c.resId;
            EXPECT_EQ(taker.m_commands[0],
                      (std::pair<uint32_t, intptr_t>{button->GetCommand(), 900 + c.resId}));
        }
        else
            EXPECT_TRUE(taker.m_commands.empty()) << c.resId << " " << c.down;
        // Several cases use the same button, and each begins by expecting it to be off.
        button->TurnOff();
        // The taker ends with this pass while the button lives on in the scene, so it must not
        // stay its owner.
        button->SetOwner(nullptr);
    }
}

TEST_F(ButtonTest, LoadsItsFieldsAndCopiesThem)
{
    WexWriter writer;
    writer.addButton(ButtonHeader(600), HalfHit(), Fields(kSubmitOnPress, 71));
    Load(writer);
    H_CRTButton* button = ButtonAt(600);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->WexID, kButtonWexID);
    EXPECT_EQ(button->GetCommand(), 71u);
    EXPECT_EQ(button->GetSubmitMode(), kSubmitOnPress);
    EXPECT_EQ(button->GetKind(), kButtonSticky);
    EXPECT_TRUE(button->IsInactive());
    std::unique_ptr<H_CRunTimeWexel> copy(button->Clone());
    auto* clone = dynamic_cast<H_CRTButton*>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The copy must be a plain button too, not the push button type.
    EXPECT_EQ(dynamic_cast<H_CRTPushButton*>(copy.get()), nullptr);
    EXPECT_EQ(clone->GetCommand(), 71u);
    EXPECT_EQ(clone->GetSubmitMode(), kSubmitOnPress);
    EXPECT_EQ(clone->GetKind(), kButtonSticky);
    EXPECT_TRUE(clone->IsInactive());
    // The copy clicks like the original, hit rectangle and all.
    CommandTaker taker;
    clone->SetOwner(&taker);
    clone->TurnOn();
    EXPECT_EQ(clone->LButtonDown(0, H_CPoint{35, 15}), RT_IGNORED);
    EXPECT_EQ(clone->LButtonDown(0, H_CPoint{15, 15}), RT_HANDLED);
    EXPECT_EQ(taker.m_commands.size(), 1u);
    clone->TurnOff();
    // A new button submits on release.
    H_CRTButton fresh;
    EXPECT_EQ(fresh.GetSubmitMode(), kSubmitOnRelease);
    EXPECT_EQ(button->CopyTo(nullptr), 1);
}

TEST_F(ButtonTest, AShortPayloadAnswersSeven)
{
    std::vector<uint8_t> bytes = WexWriter::framePayload(HalfHit());
    const std::vector<uint8_t> payload = WexWriter::buttonPayload(Fields(kSubmitOnPress, 71));
    ASSERT_EQ(payload.size(), static_cast<size_t>(kButtonPayloadSize));
    // The frame part is whole and the button part lacks its last byte, so the failure comes from
    // the button's own fields.
    bytes.insert(bytes.end(), payload.begin(), payload.end() - 1);
    {
        platform::MemFile file(bytes);
        H_CRTButton button;
        EXPECT_EQ(button.LoadData(&file), RT_SHORT_PAYLOAD);
    }
    // With that one byte back the same bytes load, which shows that the length alone made the
    // difference.
    bytes.push_back(payload.back());
    platform::MemFile file(bytes);
    H_CRTButton button;
    EXPECT_EQ(button.LoadData(&file), RT_SUCCESS);
    EXPECT_EQ(button.GetCommand(), 71u);
}

} // namespace
