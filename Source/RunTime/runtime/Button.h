// The toolkit's buttons. The plain button is a frame that submits its command when clicked. The
// push button is the full button: it shows disabled, normal, mouse-over and pressed as frames of
// its image set, carries a caption, plays its sounds on press, click and repeat, repeats its
// command while held, can stay down (sticky) or swap between two image sets (check), answers hot
// keys, shows a disabled reason as its tool-tip and can run an idle animation.
//
// Every state change of a push button goes through one step: store the state, show it, tell the
// owner. Commands climb the owners through SubmitCommand and are posted when nobody takes them.
#pragma once

#include "Source/RunTime/runtime/Frame.h"

#include <cstdint>
#include <string>

class H_CHotKey;
class H_CHotKeyList;
class H_CRTTextOut;

constexpr uint32_t kButtonWexID = 111;
constexpr uint32_t kPushButtonWexID = 112;
// The payloads behind the frame's (and its hold table) and behind the button's.
constexpr int kButtonPayloadSize = 20;
constexpr int kPushButtonPayloadSize = 68;
// A push button keeps at most this many hot keys of its record; each is one key record.
constexpr int kMaxButtonHotKeys = 10;
constexpr int kHotKeyRecordSize = 32;
// The sound slots of a push button.
constexpr int kButtonSoundCount = 7;
// What the container answers for the command of a button it does not have.
constexpr uint32_t kNoChildCommand = 500;

enum H_CButtonSubmitMode : int32_t
{
    kSubmitOnRelease = 1,
    kSubmitOnPress = 2,
    kSubmitRepeat = 3, // on press, then repeatedly while held
};

enum H_CButtonKind : int32_t
{
    kButtonPlain = 0,
    kButtonSticky = 1,
    kButtonCheck = 2,
};

enum H_CPushButtonState : int32_t
{
    kButtonConstructed = 0,
    kButtonDisabled = 1,
    kButtonNormal = 2,
    kButtonMouseOver = 3,
    kButtonUnused = 4,
    kButtonPressed = 5,
    kButtonPressedOutside = 6,
};

// Sound slots that are played; the others are kept but never heard.
enum H_CButtonSoundSlot : int
{
    kButtonSoundClick = 2,
    kButtonSoundPress = 3,
    kButtonSoundRepeat = 4,
};

// Repeats wait this many pulses unless set otherwise.
constexpr int32_t kButtonRepeatDelay = 10;

class H_CRTButton : public H_CRTFrame
{
public:
    H_CRTButton();

    int LoadData(platform::File* file) override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    H_CRunTimeWexel* Clone() override;

    uint32_t GetCommand() const { return m_uCommand; }
    void SetCommand(uint32_t id) { m_uCommand = id; }
    int32_t GetSubmitMode() const { return m_iSubmitMode; }
    void SetSubmitMode(int32_t mode) { m_iSubmitMode = mode; }
    int32_t GetKind() const { return m_iKind; }
    bool IsInactive() const { return m_uInactive != 0; }

protected:
    bool IsSticky() const { return m_iKind == kButtonSticky; }

    uint32_t m_uCommand = 0;
    int32_t m_iSubmitMode = kSubmitOnRelease;
    int32_t m_iKind = kButtonPlain;
    uint32_t m_uInactive = 0;
};

class H_CRTPushButton : public H_CRTButton
{
public:
    H_CRTPushButton();
    // Lets go of a capture it holds; the caption and the hot keys go with it.
    ~H_CRTPushButton() override;

    int LoadData(platform::File* file) override;
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    // The auto-repeat while pressed, the idle animation while normal.
    int Pulse() override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int LButtonDblClk(uint32_t flags, H_CPoint point) override;
    // A matching hot key activates the button; nothing is posted.
    int Char(H_CKeyRecord key) override;
    H_CRunTimeWexel* FindMouseHit(H_CPoint point) override;
    void TurnOn() override;
    void TurnOff() override;
    void SetParent(H_CRunTimeWexel* parent) override;
    void SetPosition(int32_t x, int32_t y) override;
    std::string GetName() override;
    // The disabled reason while disabled.
    std::string GetToolTip() override;
    int MouseEnter() override;
    int MouseLeave() override;
    bool HasHotKey() override;
    int CopyTo(H_CRunTimeWexel* target) override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    void Enable();
    // An empty reason is none.
    void Disable(const std::string& reason = std::string());
    bool IsEnabled() const { return m_iState != kButtonConstructed && m_iState != kButtonDisabled; }
    void EnterDisabled();
    // Sticky kind only; no command.
    void SetDown(bool down);
    // Check kind only: shows the checked or the unchecked image set.
    void SetChecked(bool checked);
    // Animated buttons only; while off it is remembered for TurnOn.
    void SetAnimated(bool on);
    void SetCaption(const std::string& text);
    void SetCaptionFont(H_CRTFont* font);
    // Shift is set exactly for the upper-case letters; Alt is clear.
    void AddHotKey(uint32_t key, uint32_t isChar, uint32_t ctrl);
    void ClearHotKeys();
    // The first hot key, copied out; null without one.
    H_CHotKey* GetHotKey(H_CKeyRecord* key);
    // Slots 0 to 6; -1 for none.
    void SetSound(int index, int32_t soundId);
    // Shows the frame for the state and places the caption.
    void UpdateVisual();
    // What a matching hot key does, by kind.
    void ActivateByKey();
    void SetAccelerate(bool on) { m_uAccelerate = on ? 1 : 0; }
    void SetRepeatDelay(int32_t delay) { m_iRepeatDelay = delay; }
    void SetRepeatCountdown(int32_t countdown) { m_iRepeatCountdown = countdown; }

    int32_t GetState() const { return m_iState; }
    int32_t GetStateAtTurnOn() const { return m_iStateAtTurnOn; }
    bool IsAnimated() const { return m_uAnimated != 0; }
    bool IsAnimating() const { return m_uAnimating != 0; }
    bool HasAnimationRequest() const { return m_bAnimationRequest != 0; }
    bool IsChecked() const { return m_bChecked != 0; }
    int32_t GetSound(int index) const;
    int32_t GetAlternateImage() const { return m_iAlternateImage; }
    int32_t GetNormalImage() const { return m_iNormalImage; }
    int32_t GetRepeatCountdown() const { return m_iRepeatCountdown; }
    int32_t GetRepeatDelay() const { return m_iRepeatDelay; }
    int32_t GetRepeatStep() const { return m_iRepeatStep; }
    H_CRTTextOut* GetCaption() const { return m_pCaption; }
    H_CHotKeyList* GetHotKeys() const { return m_pHotKeys; }
    const std::string& GetDisabledReason() const { return m_strDisabledReason; }
    int32_t GetCaptionAnchor() const { return m_iCaptionAnchor; }
    H_CPoint GetPressedShift() const { return m_ptPressedShift; }
    H_CPoint GetCaptionOffset() const { return m_ptCaptionOffset; }
    // The frame the state shows.
    static int16_t FrameForState(int32_t state);

protected:
    // The one step of every state change; nothing for the state it has.
    void EnterState(int32_t state);
    bool IsPressed() const { return m_iState == kButtonPressed || m_iState == kButtonPressedOutside; }
    void LayoutCaption(bool pressed);
    // Flips the checked byte and shows the other image set.
    void ToggleChecked();
    // Stops a running idle animation, as a press or disabling does.
    void StopIdleAnimation();
    void PlaySlot(int index);
    void ReleaseHeldCapture();

    int32_t m_iState = kButtonConstructed;
    int32_t m_iStateAtTurnOn = kButtonNormal;
    uint32_t m_uAnimating = 0;
    uint32_t m_uAnimated = 0;
    uint32_t m_uAccelerate = 0;
    uint8_t m_bAnimationRequest = 0;
    int32_t m_iRepeatCountdown = 0;
    int32_t m_iRepeatDelay = kButtonRepeatDelay;
    int32_t m_iRepeatStep = 0;
    int32_t m_aSounds[kButtonSoundCount] = {-1, -1, -1, -1, -1, -1, -1};
    H_CRTTextOut* m_pCaption = nullptr; // owned
    H_CPoint m_ptPressedShift{0, 0};
    H_CPoint m_ptCaptionOffset{0, 0};
    uint8_t m_bChecked = 0;
    int32_t m_iAlternateImage = -1;
    int32_t m_iNormalImage = -1;
    H_CHotKeyList* m_pHotKeys = nullptr; // owned; null without hot keys
    std::string m_strDisabledReason;
    int32_t m_iCaptionAnchor = 0;
};
