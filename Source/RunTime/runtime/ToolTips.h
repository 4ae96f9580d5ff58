// The scene's tool-tip manager: a small panel that comes up beside the mouse cursor once the
// pointer has rested on an object with a tip, names the object's hot key, swaps to the longer
// Alt text while Alt is pressed, and goes away after a while or when the pointer moves on.
//
// It is a container loaded from the scene's file: its text child shows the tip and its background
// child is sized to the text. The scene hands it presses, wheel turns, moves and keys before
// anyone else; it watches them and lets every one go on.
#pragma once

#include "Source/RunTime/runtime/Group.h"

#include <cstdint>
#include <string>

class H_CRTTextOut;

// The resource ids of the manager's record and of its text child.
constexpr int16_t kToolTipsResID = 330;
constexpr int16_t kToolTipTextResID = 313;
// The section of the main ini file that holds the settings.
constexpr const char* kToolTipsSection = "ToolTips";

enum H_CToolTipState : int32_t
{
    kToolTipOff = 0,
    kToolTipWaiting = 1,
    kToolTipShowing = 2,
    kToolTipShowingAlt = 3,
    kToolTipShowingOther = 4, // handled as showing; nothing enters it
};

// The settings' defaults.
constexpr uint32_t kToolTipAppearDelay = 1000;
constexpr uint32_t kToolTipAppearDuration = 10000;
constexpr int32_t kToolTipStationaryMargin = 3;
constexpr int32_t kToolTipDismissMargin = 3;
constexpr int32_t kToolTipConstrainRight = 789;
constexpr int32_t kToolTipConstrainBottom = 595;
constexpr int32_t kToolTipWrapWidth = 200;

class H_CRTToolTips : public H_CRTGroup
{
public:
    // Pulses on every scene pulse, off until Enable.
    H_CRTToolTips();
    ~H_CRTToolTips() override;

    int LoadData(platform::File* file) override;
    int Pulse() override;
    // The input handlers answer 0: every event goes on.
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y) override;
    int Char(H_CKeyRecord key) override;
    // Finds the text, takes its place as the padding and reads the settings.
    int SetRTData() override;

    void Enable();
    void Disable();
    void Cancel();
    // Builds, places and shows the tip of the object, or its Alt text.
    void ShowTip(H_CRunTimeWexel* object, bool altMode);
    // The settings of the ini file at the path: a missing key keeps its value, one out of range
    // takes its default.
    void ReadSettings(const char* path);
    // An object that is going away stops being the one the tip belongs to.
    void ForgetObject(H_CRunTimeWexel* object);

    // The name the hint gives the key: "F5", "Page Up", "A".
    static std::string GetHotKeyName(const H_CKeyRecord& key);

    int32_t GetState() const { return m_iState; }
    uint32_t GetAppearDelay() const { return m_uAppearDelay; }
    uint32_t GetAppearDuration() const { return m_uAppearDuration; }
    H_CPoint GetStationaryMargin() const { return m_ptStationaryMargin; }
    H_CPoint GetDismissMargin() const { return m_ptDismissMargin; }
    int32_t GetConstrainRight() const { return m_iConstrainRight; }
    int32_t GetConstrainBottom() const { return m_iConstrainBottom; }
    int32_t GetWrapWidth() const { return m_iWrapWidth; }
    H_CRTTextOut* GetText() const { return m_pText; }
    H_CPoint GetTextPadding() const { return m_ptTextPadding; }
    H_CRunTimeWexel* GetCurrentObject() const { return m_pCurrent; }
    bool IsAltHeld() const { return m_bAltHeld != 0; }
    bool HasAltText() const { return m_bHasAltText != 0; }

private:
    void PulseWaiting(uint32_t now);
    void PulseShowing(uint32_t now);
    void RestartWait(uint32_t now) { m_uWaitStart = now; }
    void Hide();
    // Hidden and waiting again from now.
    void HideAndWait(uint32_t now);
    // The text cut into lines of the wrap width.
    std::string Wrap(const std::string& text);

    int32_t m_iState = kToolTipOff;
    uint32_t m_uAppearDelay = kToolTipAppearDelay;
    uint32_t m_uAppearDuration = kToolTipAppearDuration;
    H_CPoint m_ptStationaryMargin{kToolTipStationaryMargin, kToolTipStationaryMargin};
    H_CPoint m_ptDismissMargin{kToolTipDismissMargin, kToolTipDismissMargin};
    int32_t m_iConstrainRight = kToolTipConstrainRight;
    int32_t m_iConstrainBottom = kToolTipConstrainBottom;
    int32_t m_iWrapWidth = kToolTipWrapWidth;
    H_CRTTextOut* m_pText = nullptr; // a child
    H_CPoint m_ptTextPadding{0, 0};
    H_CPoint m_ptAnchor{0, 0};
    uint32_t m_uWaitStart = 0;
    H_CRunTimeWexel* m_pCurrent = nullptr; // not owned
    uint32_t m_uShownSince = 0;
    uint8_t m_bAltHeld = 0;
    uint8_t m_bHasAltText = 0;
};
