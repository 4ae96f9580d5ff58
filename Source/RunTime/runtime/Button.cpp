// The plain button and the push button: their records, the push button's states and the frame each
// shows, presses, releases and drags, the auto-repeat, hot keys, the caption's place and the idle
// animation.
#include "Source/RunTime/runtime/Button.h"

#include "Source/RunTime/runtime/HotKeyList.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "lib/ByteOrder.h"
#include "lib/StageGuard.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The signed view of a little-endian word: 0xFFFFFFFF reads as -1, which the push button's payload
// uses for no caption and no alternate image, and the sound slots for no sound.
int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(GetLE32(p));
}

// Where the file keeps each sound slot: slot kSoundFileOrder[i] at payload offset 4 + 4 i.
constexpr int kSoundFileOrder[kButtonSoundCount] = {3, 1, 2, 5, 6, 0, 4};

// The frame (image row) shown for each state.
constexpr int16_t kStateFrames[] = {3, 3, 0, 4, 2, 1, 0};

constexpr uint32_t kUpperCaseFirst = 0x41, kUpperCaseLast = 0x5A;

// Reads eight consecutive words, so p must have kHotKeyRecordSize (32) bytes behind it.
H_CKeyRecord ReadKeyRecord(const uint8_t* p)
{
    H_CKeyRecord key;
    // The order of this table is the order of the words in the file, whatever the order of the
    // members in the record; moving an entry changes which member a word lands in.
    uint32_t* words[] = {&key.m_uKey, &key.m_uRepeat, &key.m_uFlags,   &key.m_uCtrl,
                         &key.m_uAlt, &key.m_uShift,  &key.m_uFlags40, &key.m_uIsChar};
    for (int i = 0; i < 8; ++i)
        *words[i] = GetLE32(p + 4 * i);
    return key;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The plain button

H_CRTButton::H_CRTButton()
{
    WexID = kButtonWexID;
}

int H_CRTButton::LoadData(platform::File* file)
{
    // The frame's part lies first in the file, so it must be read before the button's own words.
    // The members below are set after the whole payload has arrived, so a short read leaves them
    // as they were.
    int result = H_CRTFrame::LoadData(file);
    if (result != RT_SUCCESS) return result;
    uint8_t p[kButtonPayloadSize];
    if (file->read(p, sizeof(p)) != sizeof(p)) return RT_SHORT_PAYLOAD;
    m_uInactive = GetLE32(p + 4);
    m_uCommand = GetLE32(p + 8);
    m_iSubmitMode = ReadI32(p + 12);
    m_iKind = ReadI32(p + 16);
    return RT_SUCCESS;
}

int H_CRTButton::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    const int hit = H_CRTFrame::LButtonDown(flags, point);
    // The frame's answer is the hit test: a press beside the button submits nothing, and the
    // caller gets the frame's answer whether or not a command went out.
    if (hit == RT_HANDLED && m_iSubmitMode == kSubmitOnPress) SubmitCommand(m_uCommand, m_uItemData);
    return hit;
}

int H_CRTButton::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    const int hit = H_CRTFrame::LButtonUp(flags, point);
    if (hit == RT_HANDLED && m_iSubmitMode == kSubmitOnRelease) SubmitCommand(m_uCommand, m_uItemData);
    return hit;
}

int H_CRTButton::CopyTo(H_CRunTimeWexel* target)
{
    if (!target) return 1;
    int result = H_CRTFrame::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    // A target that is not a button still receives the frame's part and the copy counts as a
    // success; just the button's own members are left out.
    if (auto* button = dynamic_cast<H_CRTButton*>(target))
    {
        button->m_uCommand = m_uCommand;
        button->m_iSubmitMode = m_iSubmitMode;
        button->m_iKind = m_iKind;
        button->m_uInactive = m_uInactive;
    }
    return RT_SUCCESS;
}

H_CRunTimeWexel* H_CRTButton::Clone()
{
    return CloneAs<H_CRTButton>();
}

// ---------------------------------------------------------------------------------------------
// The push button: loading and copies

H_CRTPushButton::H_CRTPushButton()
{
    WexID = kPushButtonWexID;
}

H_CRTPushButton::~H_CRTPushButton()
{
    // The capture goes first, while the scene's mouse object can still be compared with this
    // button.
    ReleaseHeldCapture();
    delete m_pCaption;
    m_pCaption = nullptr;
    delete m_pHotKeys;
    m_pHotKeys = nullptr;
}

int H_CRTPushButton::LoadData(platform::File* file)
{
    int result = H_CRTButton::LoadData(file);
    if (result != RT_SUCCESS) return result;
    uint8_t p[kPushButtonPayloadSize];
    if (file->read(p, sizeof(p)) != sizeof(p)) return RT_SHORT_PAYLOAD;

    // With fewer than five frames the file's animation word is ignored, and SetAnimated then
    // returns at once for this button.
    m_uAnimated = m_sFrameCount < 5 ? 0 : GetLE32(p);
    // The file's order differs from the slot order. The word at offset 4 (i = 0) goes to slot 3,
    // the press sound; the one at offset 12 (i = 2) to slot 2, the click; the one at offset 28 (i
    // = 6) to slot 4, the repeat.
    for (int i = 0; i < kButtonSoundCount; ++i)
        m_aSounds[kSoundFileOrder[i]] = ReadI32(p + 4 + 4 * i);
    const int32_t alternate = ReadI32(p + 32);
    const int32_t captionIndex = ReadI32(p + 36);
    m_ptPressedShift = H_CPoint{ReadI32(p + 40), ReadI32(p + 44)};
    m_ptCaptionOffset = H_CPoint{ReadI32(p + 48), ReadI32(p + 52)};
    const int32_t alignment = ReadI32(p + 56);
    m_iCaptionAnchor = ReadI32(p + 60);
    const int16_t count = static_cast<int16_t>(GetLE16(p + 64));

    delete m_pCaption;
    m_pCaption = nullptr;
    if (captionIndex != -1)
    {
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        // An index below -1, or a load without a current scene, still creates a caption, with
        // empty text. That matters later, because SetCaption changes an existing caption and does
        // not create one.
        const std::string text =
            scene && captionIndex >= 0 ? scene->GetStringList().GetString(captionIndex) : std::string();
        m_pCaption = new H_CRTTextOut;
        m_pCaption->Init(GetFont(), text, m_iX, m_iY, alignment);
    }

    // Only the first records are kept; the rest of the count is passed over so that the next
    // record is read where it lies. A short read leaves the button without hot keys.
    ClearHotKeys();
    // The count is a signed 16-bit value, so zero and negative counts both leave the button
    // without a list.
    if (count > 0)
    {
        const int kept = std::min<int>(count, kMaxButtonHotKeys);
        std::vector<uint8_t> records(static_cast<size_t>(kept) * kHotKeyRecordSize);
        if (file->read(records.data(), records.size()) == records.size())
        {
            m_pHotKeys = new H_CHotKeyList;
            for (int i = 0; i < kept; ++i)
                m_pHotKeys->Add(ReadKeyRecord(&records[static_cast<size_t>(i) * kHotKeyRecordSize]), 0, 0);
            if (count > kept)
            {
                // A count of 25 keeps 10 records and passes over 15 * 32 = 480 bytes. The product
                // is formed in 64 bits, and the step is cut to what is left of the file so that
                // the seek stops at its end.
                const int64_t skip = static_cast<int64_t>(count - kept) * kHotKeyRecordSize;
                const int64_t left = std::max<int64_t>(0, file->getLength() - file->getPosition());
                file->seek(std::min(skip, left), platform::File::current);
            }
        }
    }

    // The hot keys of an inactive button are dropped only after their records were read, since the
    // file position has to move past them either way.
    if (m_uInactive)
    {
        ClearHotKeys();
        EnterState(kButtonDisabled);
    }
    // Both image sets of a check button are fixed here, from the base image the frame has loaded.
    // Without an alternate (-1) both are the same image, so checking changes the state but not the
    // picture.
    if (m_iKind == kButtonCheck)
    {
        m_iNormalImage = m_iBaseImage;
        m_iAlternateImage = alternate == -1 ? m_iBaseImage : alternate;
    }
    m_uFlags |= kFrameHitFollowsRect;
    return RT_SUCCESS;
}

int H_CRTPushButton::CopyTo(H_CRunTimeWexel* target)
{
    if (!target) return 1;
    int result = H_CRTButton::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    auto* button = dynamic_cast<H_CRTPushButton*>(target);
    if (!button) return RT_SUCCESS;
    button->m_uAnimated = m_uAnimated;
    button->m_iStateAtTurnOn = m_iStateAtTurnOn;
    button->m_iRepeatCountdown = m_iRepeatCountdown;
    button->m_iRepeatDelay = m_iRepeatDelay;
    button->m_uAccelerate = m_uAccelerate;
    std::copy(std::begin(m_aSounds), std::end(m_aSounds), std::begin(button->m_aSounds));
    button->m_iAlternateImage = m_iAlternateImage;
    button->m_iNormalImage = m_iNormalImage;
    // The target's own list is freed before it gets a new one. Each button deletes its list in its
    // destructor, so the two must not share a pointer.
    button->ClearHotKeys();
    if (m_pHotKeys)
    {
        button->m_pHotKeys = new H_CHotKeyList;
        button->m_pHotKeys->Assign(*m_pHotKeys);
    }
    button->m_iCaptionAnchor = m_iCaptionAnchor;
    delete button->m_pCaption;
    button->m_pCaption = m_pCaption ? dynamic_cast<H_CRTTextOut*>(m_pCaption->Clone()) : nullptr;
    button->m_ptCaptionOffset = m_ptCaptionOffset;
    button->m_ptPressedShift = m_ptPressedShift;
    // Comes last because entering the state lays out the caption, which needs the caption, its
    // anchor and its offsets in place. If the target already has this state, nothing is shown and
    // its owner is not told.
    button->EnterState(m_iState);
    return RT_SUCCESS;
}

H_CRunTimeWexel* H_CRTPushButton::Clone()
{
    return CloneAs<H_CRTPushButton>();
}

// ---------------------------------------------------------------------------------------------
// States and their look

int16_t H_CRTPushButton::FrameForState(int32_t state)
{
    // Normal (2) shows frame 0, pressed (5) frame 1 and mouse-over (3) frame 4. Pressed with the
    // pointer outside (6) shows frame 0 again, so the button looks released while it is still
    // held. A state outside the table shows frame 0.
    return state >= 0 && state <= kButtonPressedOutside ? kStateFrames[state] : 0;
}

void H_CRTPushButton::EnterState(int32_t state)
{
    // Returning here keeps the owner from hearing about changes that are none. Callers that need a
    // redraw in an unchanged state call UpdateVisual themselves.
    if (state == m_iState) return;
    // The state is stored first because UpdateVisual reads it, and the owner is told last so that
    // it finds the new state already in place and shown.
    m_iState = state;
    UpdateVisual();
    if (HasOwner()) m_pOwner->ChildNotification_HasChangedState(this);
}

void H_CRTPushButton::UpdateVisual()
{
    const int16_t frame = FrameForState(m_iState);
    // While the button is off its frame is left alone and just the caption is kept up to date;
    // TurnOn calls UpdateVisual again to show the frame.
    if (m_bOn)
    {
        // The animating flag outlives a mouse-over, so a button that returns to normal takes its
        // idle animation up again here.
        if (m_iState == kButtonNormal && m_uAnimating)
            H_CRTFrame::SetAnimating(true);
        else
            SetFrame(frame);
    }
    // Frame 1 is the pressed look, and the caption moves by the pressed shift with it. Dragging
    // outside switches to frame 0, which also takes the caption back.
    LayoutCaption(frame == 1);
    if (m_pCaption) m_pCaption->SetColor(frame);
}

void H_CRTPushButton::LayoutCaption(bool pressed)
{
    if (!m_pCaption) return;
    // Places, sizes and offsets come from files: a place beyond the 32-bit range stops at its end.
    const int64_t width = static_cast<int64_t>(m_rcScreen.right) - m_rcScreen.left;
    const int64_t height = static_cast<int64_t>(m_rcScreen.bottom) - m_rcScreen.top;
    int64_t x = m_iX;
    // The anchor picks the left edge (0), the right edge (1) or the middle (2) of the button. At
    // m_iX = 10 with a width of 80 these give 10, 90 and 50, before the caption offset is added.
    if (m_iCaptionAnchor == 1)
        x += width;
    else if (m_iCaptionAnchor == 2)
        x += width / 2;
    // Centres the text vertically: at m_iY = 20, a height of 30 and a text height of 12 give 20 +
    // 9 = 29. Text taller than the button gives a negative half and starts above it.
    int64_t y = m_iY + (height - m_pCaption->GetTextHeight()) / 2;
    x += m_ptCaptionOffset.x;
    y += m_ptCaptionOffset.y;
    if (pressed)
    {
        x += m_ptPressedShift.x;
        y += m_ptPressedShift.y;
    }
    auto inRange = [](int64_t v)
    { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    m_pCaption->SetPosition(inRange(x), inRange(y));
}

void H_CRTPushButton::ToggleChecked()
{
    SetChecked(!m_bChecked);
}

void H_CRTPushButton::SetChecked(bool checked)
{
    if (m_iKind != kButtonCheck) return;
    m_bChecked = checked ? 1 : 0;
    // Taken before SetImage and handed back through SetState afterwards, so that swapping the
    // image set keeps the column the button was showing.
    const int16_t column = m_sCurrentState;
    SetImage(m_bChecked ? m_iAlternateImage : m_iNormalImage, m_sFrameCount, m_sStateCount,
             (m_uFlags & kFrameMapZoom) != 0, false);
    SetState(column);
}

void H_CRTPushButton::StopIdleAnimation()
{
    if (!m_uAnimating && !m_bAnimationRequest) return;
    // While the button is off there is nothing to redraw: the running flag and the remembered
    // request are both dropped, so the next TurnOn starts without the animation.
    if (!m_bOn)
    {
        m_uAnimating = 0;
        m_bAnimationRequest = 0;
        H_CRTFrame::SetAnimating(false);
        return;
    }
    if (IsPressed() || m_uInactive) return;
    m_uAnimating = 0;
    H_CRTFrame::SetAnimating(false);
    // A button that stays normal still has to leave the animation's last frame.
    if (m_iState == kButtonNormal)
        UpdateVisual();
    else
        EnterState(kButtonNormal);
}

void H_CRTPushButton::SetAnimated(bool on)
{
    // The flag from the record gates everything here; for a button loaded without it not even a
    // request is remembered.
    if (!m_uAnimated) return;
    if (!m_bOn)
    {
        m_bAnimationRequest = on ? 1 : 0;
        m_uAnimating = 0;
        H_CRTFrame::SetAnimating(false);
        return;
    }
    // A held or inactive button refuses the change, and asking for what is already the case does
    // nothing, so a running animation is not started anew.
    if (IsPressed() || m_uInactive || (m_uAnimating != 0) == on) return;
    if (!on)
    {
        StopIdleAnimation();
        return;
    }
    m_uAnimating = 1;
    H_CRTFrame::SetAnimating(true);
}

void H_CRTPushButton::Enable()
{
    // The inactive flag from the record outranks this call: such a button stays disabled.
    if (m_uInactive) return;
    if (!m_bOn) m_iStateAtTurnOn = kButtonNormal;
    if (m_iState != kButtonConstructed && m_iState != kButtonDisabled) return;
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // If the scene already has the pointer on this button it goes straight to mouse-over, because
    // no further MouseEnter need follow to bring it there.
    EnterState(scene && scene->GetMouseObject() == this ? kButtonMouseOver : kButtonNormal);
}

void H_CRTPushButton::Disable(const std::string& reason)
{
    // While off, the wish is also stored for TurnOn, which enters m_iStateAtTurnOn and would
    // otherwise bring the button up normal.
    if (!m_bOn) m_iStateAtTurnOn = kButtonDisabled;
    EnterDisabled();
    m_strDisabledReason = reason;
}

void H_CRTPushButton::EnterDisabled()
{
    // These steps look at the state being left, so they must come before the change. The idle
    // animation in particular ends by putting the button back to normal; stopped after the change,
    // it would undo the disabling of a button that is on.
    if (m_iState == kButtonMouseOver || IsPressed()) ReleaseHeldCapture();
    if (m_iSubmitMode == kSubmitRepeat && !IsSticky()) StopPulse();
    if (m_iState == kButtonNormal || m_iState == kButtonUnused) StopIdleAnimation();
    EnterState(kButtonDisabled);
}

void H_CRTPushButton::SetDown(bool down)
{
    if (!IsSticky()) return;
    EnterState(down ? kButtonPressed : kButtonNormal);
}

void H_CRTPushButton::SetCaption(const std::string& text)
{
    if (!m_pCaption) return;
    LayoutCaption(false);
    m_pCaption->SetText(text, true);
}

void H_CRTPushButton::SetCaptionFont(H_CRTFont* font)
{
    if (m_pCaption) m_pCaption->SetFont(font);
}

void H_CRTPushButton::AddHotKey(uint32_t key, uint32_t isChar, uint32_t ctrl)
{
    if (!m_pHotKeys) m_pHotKeys = new H_CHotKeyList;
    // Upper-case letters are the ASCII codes 0x41 to 0x5A: key 0x41 is stored with shift 1, key
    // 0x61 with shift 0.
    const uint32_t shift = key >= kUpperCaseFirst && key <= kUpperCaseLast ? 1 : 0;
    m_pHotKeys->AddHotKey(key, isChar, shift, ctrl, 0, 0, 0);
}

void H_CRTPushButton::ClearHotKeys()
{
    delete m_pHotKeys;
    m_pHotKeys = nullptr;
}

H_CHotKey* H_CRTPushButton::GetHotKey(H_CKeyRecord* key)
{
    return m_pHotKeys ? m_pHotKeys->GetAt(0, key) : nullptr;
}

void H_CRTPushButton::SetSound(int index, int32_t soundId)
{
    if (index >= 0 && index < kButtonSoundCount) m_aSounds[index] = soundId;
}

int32_t H_CRTPushButton::GetSound(int index) const
{
    return index >= 0 && index < kButtonSoundCount ? m_aSounds[index] : -1;
}

void H_CRTPushButton::PlaySlot(int index)
{
    // The index is not checked here, so callers must pass a valid slot; the calls in this class
    // use the named slot constants. A slot holding -1 is silent.
    if (m_aSounds[index] != -1) ActivateAudio(static_cast<int16_t>(m_aSounds[index]));
}

void H_CRTPushButton::ReleaseHeldCapture()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // The capture is given back just when this button is the one the scene has as its mouse
    // object, so another object's capture is not ended from here.
    if (scene && scene->IsMouseCaptured() && scene->GetMouseObject() == this) ReleaseMouse();
}

void H_CRTPushButton::ActivateByKey()
{
    // A key press goes through no press and release, so the submit mode is not consulted: each of
    // the three kinds submits once.
    switch (m_iKind)
    {
    case kButtonPlain:
        SubmitCommand(m_uCommand, m_uItemData);
        break;
    case kButtonSticky:
        EnterState(kButtonPressed);
        SubmitCommand(m_uCommand, m_uItemData);
        break;
    case kButtonCheck:
        ToggleChecked();
        // Toggling leaves the state number unchanged, so EnterState has nothing to report and the
        // owner is told here, before the command goes out.
        if (HasOwner()) m_pOwner->ChildNotification_HasChangedState(this);
        SubmitCommand(m_uCommand, m_uItemData);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle, place and texts

void H_CRTPushButton::TurnOn()
{
    if (m_bOn)
    {
        UpdateVisual();
        return;
    }
    H_CRTFrame::TurnOn();
    // An inactive button comes up disabled whatever was remembered. The UpdateVisual that follows
    // is needed when the state does not change, for example a button that was disabled while off
    // and stays so: EnterState then shows nothing.
    EnterState(m_uInactive ? kButtonDisabled : m_iStateAtTurnOn);
    UpdateVisual();
    if (m_pCaption) m_pCaption->TurnOn();
    // Plays out what SetAnimated remembered while the button was off. The request is cleared
    // afterwards so that it counts for one TurnOn.
    if (m_uAnimated && !IsPressed() && !m_uInactive) SetAnimated(m_bAnimationRequest != 0);
    m_bAnimationRequest = 0;
}

void H_CRTPushButton::TurnOff()
{
    if (!m_bOn)
    {
        UpdateVisual();
        return;
    }
    H_CRTFrame::Deactivate(true);
    // Must be noted before EnterDisabled overwrites the state. Anything but disabled is remembered
    // as normal, so a button turned off while held, or a sticky one that was down, comes back up.
    m_iStateAtTurnOn = m_iState == kButtonDisabled ? kButtonDisabled : kButtonNormal;
    EnterDisabled();
    if (m_pCaption) m_pCaption->TurnOff();
}

void H_CRTPushButton::SetParent(H_CRunTimeWexel* parent)
{
    H_CRTButton::SetParent(parent);
    if (m_pCaption) m_pCaption->SetParent(parent);
}

void H_CRTPushButton::SetPosition(int32_t x, int32_t y)
{
    // The base moves the button first, because the caption's place is worked out from the position
    // and rectangle it leaves behind.
    H_CRTButton::SetPosition(x, y);
    LayoutCaption(false);
}

void H_CRTPushButton::RecalcRect()
{
    H_CRTButton::RecalcRect();
    LayoutCaption(false);
}

std::string H_CRTPushButton::GetName()
{
    return m_pCaption ? m_pCaption->GetText() : m_strLabel;
}

std::string H_CRTPushButton::GetToolTip()
{
    if (m_iState == kButtonDisabled && !m_strDisabledReason.empty()) return m_strDisabledReason;
    return H_CRTButton::GetToolTip();
}

bool H_CRTPushButton::HasHotKey()
{
    return m_pHotKeys && m_pHotKeys->getCount() > 0;
}

// ---------------------------------------------------------------------------------------------
// Drawing and the pulse

int H_CRTPushButton::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    const int result = H_CRTButton::Draw(surface, clip, mode, flag);
    // The caption is drawn after the frame so that it lies on top; the answer is the frame's
    // alone.
    if (m_bOn && m_pCaption) m_pCaption->Draw(surface, clip, mode, flag);
    return result;
}

int H_CRTPushButton::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                                intptr_t value2, intptr_t value3)
{
    const int result = H_CRTButton::DrawOffset(surface, clip, offset, value1, value2, value3);
    if (m_bOn && m_pCaption) m_pCaption->DrawOffset(surface, clip, offset, value1, value2, value3);
    return result;
}

int H_CRTPushButton::Pulse()
{
    if (!m_bOn) return RT_IGNORED;
    // Dragging outside changes the state, so the repeat pauses there with its countdown kept and
    // goes on when the pointer returns.
    if (m_iState == kButtonPressed && m_iSubmitMode == kSubmitRepeat)
    {
        // A countdown of 10 takes ten pulses to reach 0 and the command goes out on the eleventh.
        if (m_iRepeatCountdown > 0)
        {
            --m_iRepeatCountdown;
            return RT_IGNORED;
        }
        PlaySlot(kButtonSoundRepeat);
        SubmitCommand(m_uCommand, m_uItemData);
        if (!m_uAccelerate)
            m_iRepeatCountdown = m_iRepeatDelay;
        else if (m_iRepeatStep < m_iRepeatDelay)
        {
            // Each repeat shortens the next wait by one pulse: with a delay of 10 the countdowns
            // are 9, 8 and so on down to 0. From then on the step stays at 10, the countdown stays
            // at 0 and the command goes out on each pulse.
            ++m_iRepeatStep;
            m_iRepeatCountdown = m_iRepeatDelay - m_iRepeatStep;
        }
        return RT_HANDLED;
    }
    if (m_iState == kButtonNormal && m_uAnimating) return H_CRTButton::Pulse();
    return RT_IGNORED;
}

// ---------------------------------------------------------------------------------------------
// The pointer and the keys

int H_CRTPushButton::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bOn || m_iState == kButtonDisabled) return RT_IGNORED;
    // The frame's handler is called directly, past the plain button's, which would submit an
    // on-press command itself in addition to the one below.
    const int hit = RunGuardedStage("H_CRTPushButton::LButtonDown - Calling Frame::LButtonDown",
                                    [&] { return H_CRTFrame::LButtonDown(flags, point); });
    if (hit != RT_HANDLED) return hit;
    RunGuardedStage("H_CRTPushButton::LButtonDown - CaptureMouse",
                    [&]
                    {
                        if (!IsSticky()) CaptureMouse();
                    });
    const int32_t before = m_iState;
    // A normal button that is not sticky first becomes mouse-over. Already pressed buttons leave
    // here, so a second press on a sticky button that is down sends no command.
    if (before == kButtonNormal && !IsSticky())
        EnterState(kButtonMouseOver);
    else if (before != kButtonNormal && before != kButtonMouseOver)
        return RT_HANDLED;
    RunGuardedStage("H_CRTPushButton::LButtonDown - SubmitCommand",
                    [&]
                    {
                        if (IsSticky() || m_iSubmitMode == kSubmitOnPress || m_iSubmitMode == kSubmitRepeat)
                            SubmitCommand(m_uCommand, m_uItemData);
                    });
    // A press that found the button normal only brings the pointer in; so does a command that
    // changed the button.
    if (m_iState != before) return RT_HANDLED;
    RunGuardedStage("H_CRTPushButton::LButtonDown - Fixing state", [&] { StopIdleAnimation(); });
    if (m_iSubmitMode == kSubmitRepeat)
    {
        // The pulse drives the repeats; the delay is set afresh and the acceleration starts over
        // with every press.
        StartPulse(1);
        m_iRepeatCountdown = m_iRepeatDelay;
        m_iRepeatStep = 0;
    }
    RunGuardedStage("H_CRTPushButton::LButtonDown - SetState", [&] { EnterState(kButtonPressed); });
    PlaySlot(kButtonSoundPress);
    return RT_HANDLED;
}

int H_CRTPushButton::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bOn || m_iState == kButtonDisabled) return RT_IGNORED;
    // Again past the plain button's handler, so that the command is submitted once, below, and
    // after the state has been settled.
    int result = H_CRTFrame::LButtonUp(flags, point);
    if (m_iState == kButtonConstructed) return result;
    const bool inside = result == RT_HANDLED;
    if (IsPressed())
    {
        if (m_iSubmitMode == kSubmitRepeat && !IsSticky()) StopPulse();
        // The check flips before the state changes, so that the owner, told by EnterState, already
        // finds the new value. Letting go outside leaves the check as it was.
        if (m_iKind == kButtonCheck && inside) ToggleChecked();
        if (!IsSticky()) EnterState(inside ? kButtonMouseOver : kButtonNormal);
        if (inside)
        {
            PlaySlot(kButtonSoundClick);
            if (m_iSubmitMode == kSubmitOnRelease && !IsSticky()) SubmitCommand(m_uCommand, m_uItemData);
        }
        // A release that ends a press belongs to this button even when it falls outside, so it is
        // reported as handled; a sticky button passes on the frame's answer.
        if (!IsSticky()) result = RT_HANDLED;
    }
    if (!IsSticky()) ReleaseHeldCapture();
    return result;
}

int H_CRTPushButton::MouseMove(uint32_t flags, H_CPoint point)
{
    if (!m_bOn || m_iState == kButtonDisabled) return RT_IGNORED;
    const bool inside = PtInRect(m_rcScreen, point);
    if (m_iState == kButtonPressed)
    {
        if (IsSticky()) return RT_IGNORED;
        // Moving out and back switches between the two pressed states without sending a command;
        // which one holds at the release does not matter, as LButtonUp tests the point again.
        if (!inside) EnterState(kButtonPressedOutside);
        return RT_HANDLED;
    }
    if (m_iState == kButtonPressedOutside)
    {
        if (inside) EnterState(kButtonPressed);
        return RT_HANDLED;
    }
    return RT_IGNORED;
}

int H_CRTPushButton::LButtonDblClk(uint32_t flags, H_CPoint point)
{
    if (!m_bOn || !IsEnabled()) return RT_IGNORED;
    return RT_DEFAULT;
}

int H_CRTPushButton::Char(H_CKeyRecord key)
{
    if (!m_pHotKeys || !m_bOn || !IsEnabled() || !m_pHotKeys->Match(key, false)) return 0;
    ActivateByKey();
    return RT_HANDLED;
}

H_CRunTimeWexel* H_CRTPushButton::FindMouseHit(H_CPoint point)
{
    // The point is a copy, so converting it leaves the caller's untouched. Neither the on flag nor
    // the state is asked, so a disabled button is found as well.
    ScreenToClient(point);
    return PtInRect(m_rcScreen, point) ? this : nullptr;
}

int H_CRTPushButton::MouseEnter()
{
    const int result = H_CRTButton::MouseEnter();
    // Sticky buttons have no mouse-over look, and disabled or pressed ones keep their state; these
    // pass on the base's answer.
    if (m_iState != kButtonNormal || IsSticky()) return result;
    EnterState(kButtonMouseOver);
    return RT_HANDLED;
}

int H_CRTPushButton::MouseLeave()
{
    const int result = H_CRTButton::MouseLeave();
    // A held button is not reset when the pointer leaves: MouseMove has charge of that state until
    // the release.
    if (m_iState != kButtonMouseOver) return result;
    EnterState(kButtonNormal);
    return RT_HANDLED;
}
