// The tool-tip manager: the wait, the showing and the Alt swap, the hint of the hot key, the wrap
// and the placement beside the cursor.
#include "Source/RunTime/runtime/ToolTips.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/HotKeyList.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "app/shell/VaspApp.h"
#include "engine/Options.h"
#include "lib/Logger.h"
#include "lib/TimeSource.h"
#include "platform/EventPump.h"
#include "platform/File.h"
#include "platform/Keyboard.h"

#include <cctype>
#include <cstdlib>
#include <limits>

namespace
{

bool IsAltHeldNow()
{
    return platform::getKeyModifiers().alt;
}

// Relies on the order of the enum: the three showing states are the consecutive values 2 to 4.
bool IsShowingState(int32_t state)
{
    return state >= kToolTipShowing && state <= kToolTipShowingOther;
}

bool IsDisabledPushButton(H_CRunTimeWexel* object)
{
    if (object->WexID != kPushButtonWexID) return false;
    auto* button = dynamic_cast<H_CRTPushButton*>(object);
    return button && !button->IsEnabled();
}

// One integer key, the current value standing for a missing one; a value outside [low, high] is
// refused and the key takes its default.
int32_t ReadRangedKey(const char* key, int32_t current, int32_t def, int32_t low, int32_t high,
                      const char* path)
{
    const int32_t value = ReadOptionInt(kToolTipsSection, key, current, path);
    // Both limits are allowed values. WrapWidth=0 lies below its low limit of 1, so the default of
    // 200 is taken and the refusal is logged.
    if (value >= low && value <= high) return value;
    if (theLogger)
        theLogger->log(LOG_WARNING, "H_CRTToolTips: %s=%d is out of range %d to %d, %d taken", key, value,
                       low, high, def);
    return def;
}

} // namespace

H_CRTToolTips::H_CRTToolTips()
{
    StartPulse(1);
}

H_CRTToolTips::~H_CRTToolTips()
{
    // The scene drops its pointer first: the root's destructor tells the scene about this object.
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->ForgetToolTips(this);
    m_pCurrent = nullptr;
}

int H_CRTToolTips::LoadData(platform::File* file)
{
    const int result = H_CRTGroup::LoadData(file);
    if (result != RT_SUCCESS || WexID != kListBoxWexID) return result;
    // A list box's record carries its scroll sound after the container's words; the manager has
    // no use for it, but the next record starts behind it.
    uint8_t rest[kListBoxPayloadSize - kGroupPayloadSize];
    return file->read(rest, sizeof(rest)) == sizeof(rest) ? RT_SUCCESS : RT_SHORT_PAYLOAD;
}

int H_CRTToolTips::SetRTData()
{
    // The cast gives null when the child is absent or of another type; ShowTip then returns before
    // it changes the panel.
    m_pText = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(kToolTipTextResID));
    // The text's loaded place is its distance from the panel's corner. ShowTip adds it on both
    // sides of the text.
    if (m_pText) m_ptTextPadding = m_pText->m_ptLoaded;
    ReadSettings(GetApp().GetMainIniPath().c_str());
    return H_CRTGroup::SetRTData();
}

void H_CRTToolTips::ReadSettings(const char* path)
{
    constexpr int32_t kLongest = std::numeric_limits<int32_t>::max();
    // The delays are kept unsigned but read as signed; the range of 0 to the largest int32_t keeps
    // the cast back from turning a negative setting into a huge delay.
    m_uAppearDelay = static_cast<uint32_t>(ReadRangedKey("AppearDelay", static_cast<int32_t>(m_uAppearDelay),
                                                         kToolTipAppearDelay, 0, kLongest, path));
    m_uAppearDuration =
        static_cast<uint32_t>(ReadRangedKey("AppearDuration", static_cast<int32_t>(m_uAppearDuration),
                                            kToolTipAppearDuration, 0, kLongest, path));
    // One key serves both axes, so x alone can stand for the current value.
    const int32_t stationary = ReadRangedKey("StationaryErrorMargin", m_ptStationaryMargin.x,
                                             kToolTipStationaryMargin, 0, kScreenWidth, path);
    m_ptStationaryMargin = H_CPoint{stationary, stationary};
    const int32_t dismiss = ReadRangedKey("DismissMovementMargin", m_ptDismissMargin.x, kToolTipDismissMargin,
                                          0, kScreenWidth, path);
    m_ptDismissMargin = H_CPoint{dismiss, dismiss};
    m_iConstrainRight =
        ReadRangedKey("ConstrainRight", m_iConstrainRight, kToolTipConstrainRight, 1, kScreenWidth, path);
    m_iConstrainBottom =
        ReadRangedKey("ConstrainBottom", m_iConstrainBottom, kToolTipConstrainBottom, 1, kScreenHeight, path);
    m_iWrapWidth = ReadRangedKey("WrapWidth", m_iWrapWidth, kToolTipWrapWidth, 1, kScreenWidth, path);
}

void H_CRTToolTips::Enable()
{
    m_iState = kToolTipWaiting;
    RestartWait(SystemMs());
}

void H_CRTToolTips::Disable()
{
    if (m_iState == kToolTipShowing || m_iState == kToolTipShowingAlt) Hide();
    m_iState = kToolTipOff;
}

// Unlike Disable, this leaves the manager running: a tip that shows is put away and the wait
// starts afresh. When the state is off, neither test holds and it stays off.
void H_CRTToolTips::Cancel()
{
    if (IsShowingState(m_iState))
    {
        Hide();
        m_iState = kToolTipWaiting;
    }
    if (m_iState >= kToolTipWaiting && m_iState <= kToolTipShowingOther) RestartWait(SystemMs());
}

void H_CRTToolTips::ForgetObject(H_CRunTimeWexel* object)
{
    // Only the addresses are compared, so the object is not touched while it goes away. A normal
    // tip that still shows is put away by the next PulseShowing, which finds no current object.
    if (object && object == m_pCurrent) m_pCurrent = nullptr;
}

// Leaves the state alone; callers that need another state set it themselves.
void H_CRTToolTips::Hide()
{
    if (m_bOn) TurnOff();
}

void H_CRTToolTips::HideAndWait(uint32_t now)
{
    Hide();
    m_iState = kToolTipWaiting;
    RestartWait(now);
}

// ---------------------------------------------------------------------------------------------
// The pulse

int H_CRTToolTips::Pulse()
{
    const uint32_t now = SystemMs();
    switch (m_iState)
    {
    case kToolTipWaiting:
        PulseWaiting(now);
        break;
    case kToolTipShowing:
    case kToolTipShowingAlt:
        PulseShowing(now);
        break;
    default:
        // Off and kToolTipShowingOther have nothing to do on a pulse; a value above the known
        // states falls back to off.
        if (m_iState > kToolTipShowingOther) m_iState = kToolTipOff;
        break;
    }
    return 1;
}

void H_CRTToolTips::PulseWaiting(uint32_t now)
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // This is the visibility of the object being explained, not of the tip panel itself.
    const bool currentShown = m_pCurrent && m_pCurrent->m_bOn;
    if (!currentShown) Hide();
    // A held button restarts the wait on each pulse, so the delay counts from about the time of
    // its release.
    if (scene && scene->IsButtonDown())
    {
        RestartWait(now);
        return;
    }
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it gives
    // 512. The comparison is strict, so with a delay of 1000 a tip needs at least 1001 ms.
    if (now - m_uWaitStart > m_uAppearDelay)
    {
        H_CRunTimeWexel* mouse = scene ? scene->GetMouseObject() : nullptr;
        // The object under a resting pointer can change without a mouse move. The new one is
        // adopted here and gets a full delay of its own.
        if (mouse != m_pCurrent)
        {
            m_pCurrent = mouse;
            RestartWait(now);
            return;
        }
        // An object that was turned off under a resting pointer has nothing on the screen to
        // explain.
        if (currentShown) ShowTip(m_pCurrent, false);
        return;
    }
    // Alt brings up the normal tip before the delay is over. ShowTip notes that Alt is down, so
    // the same press does not go on to swap the texts.
    if (currentShown && IsAltHeldNow()) ShowTip(m_pCurrent, false);
}

void H_CRTToolTips::PulseShowing(uint32_t now)
{
    const bool altNow = IsAltHeldNow();
    // Only a new press of Alt swaps, not a held one. ShowTip sets m_bAltHeld when it shows the
    // other text; the next line can only clear it, once Alt is released. So press, release and
    // press again goes normal, Alt text, normal.
    const bool freshAlt = altNow && !m_bAltHeld;
    m_bAltHeld = altNow && m_bAltHeld ? 1 : 0;
    const bool expired = now - m_uShownSince > m_uAppearDuration;
    if (m_iState == kToolTipShowing)
    {
        // The order matters: an object that is gone or turned off ends the tip before a swap could
        // use it, and a swap on the last pulse wins over the expiry.
        if (!m_pCurrent || !m_pCurrent->m_bOn)
            HideAndWait(now);
        else if (freshAlt && m_bHasAltText)
            ShowTip(m_pCurrent, true);
        else if (expired)
            HideAndWait(now);
        return;
    }
    // Alt swaps back to the normal text.
    if (freshAlt)
        ShowTip(m_pCurrent, false);
    else if (expired)
        HideAndWait(now);
}

// ---------------------------------------------------------------------------------------------
// Input

int H_CRTToolTips::LButtonDown(uint32_t flags, H_CPoint point)
{
    // A key, a press and a wheel turn all put the tip away.
    if (IsShowingState(m_iState))
        HideAndWait(SystemMs());
    else if (m_iState == kToolTipWaiting)
        RestartWait(SystemMs());
    return 0;
}

int H_CRTToolTips::MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    // The press handler looks at neither flags nor point, so wheel turns and keys can share it
    // whatever they pass.
    return LButtonDown(flags, H_CPoint{x, y});
}

int H_CRTToolTips::Char(H_CKeyRecord key)
{
    // The window system never hands on the Alt key's own key message, and Alt is what swaps the
    // texts of a tip that shows: its key-down is no key event here.
    if (!key.m_uIsChar && key.m_uKey == platform::kVkMenu) return 0;
    return LButtonDown(0, H_CPoint{0, 0});
}

int H_CRTToolTips::MouseMove(uint32_t flags, H_CPoint point)
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    H_CRunTimeWexel* mouse = scene ? scene->GetMouseObject() : nullptr;
    const uint32_t now = SystemMs();
    // First case: the pointer is over another object than before. The distance moved does not
    // matter then, only the state.
    if (mouse != m_pCurrent)
    {
        switch (m_iState)
        {
        case kToolTipWaiting:
            RestartWait(now);
            break;
        // The old wait start is what lets neighbours follow at once: with a wait begun at 5000 and
        // a delay of 1000, a move to the next object at 7000 finds 2000 ms gone, and the next
        // pulse shows its tip.
        case kToolTipShowing:
        case kToolTipShowingAlt:
            // The wait is not restarted: the next object's tip may show at once.
            m_iState = kToolTipWaiting;
            Hide();
            break;
        case kToolTipShowingOther:
            m_iState = kToolTipWaiting;
            RestartWait(now);
            break;
        default:
            break;
        }
        // Done in every state, off included, so later moves are measured from where the pointer
        // entered the object.
        m_ptAnchor = point;
        m_pCurrent = mouse;
        return 0;
    }
    // The distance runs from the anchor, not from the previous move, so a slow creep adds up until
    // it passes a margin. Each axis is tested by itself.
    const int32_t dx = std::abs(point.x - m_ptAnchor.x);
    const int32_t dy = std::abs(point.y - m_ptAnchor.y);
    switch (m_iState)
    {
    case kToolTipOff:
    case kToolTipShowingOther:
        m_ptAnchor = point;
        break;
    case kToolTipWaiting:
        // With the margin of 3, a shift of 3 pixels still counts as resting; 4 makes the new point
        // the anchor and starts the wait again.
        if (dx > m_ptStationaryMargin.x || dy > m_ptStationaryMargin.y)
        {
            m_ptAnchor = point;
            RestartWait(now);
        }
        break;
    case kToolTipShowing:
    case kToolTipShowingAlt:
        // The anchor stays put while a tip shows, so drift from the wait counts too: 2 pixels
        // before the tip came up and 2 more after it make 4, which exceeds a margin of 3.
        if (dx > m_ptDismissMargin.x || dy > m_ptDismissMargin.y) HideAndWait(now);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Building and showing a tip

std::string H_CRTToolTips::GetHotKeyName(const H_CKeyRecord& key)
{
    const uint32_t code = key.m_uKey;
    // As "%c" would write it: a character of 0 writes nothing.
    auto upperCased = [](uint32_t c)
    {
        // toupper is only defined for unsigned char values and EOF, hence the cast; only the low
        // byte of the code is used.
        const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return ch ? std::string(1, ch) : std::string();
    };
    // Characters and key codes are separate numberings, so the same number can mean different
    // keys. The arrows, paging keys and function keys are looked up among key codes only.
    if (key.m_uIsChar)
    {
        switch (code)
        {
        case platform::kVkTab:
            return "Tab";
        case '\n':
        case platform::kVkReturn:
            return "Enter";
        case platform::kVkEscape:
            return "Escape";
        case platform::kVkSpace:
            return "Space";
        default:
            return upperCased(code);
        }
    }
    switch (code)
    {
    case platform::kVkEscape:
        return "Escape";
    case platform::kVkBack:
        return "Backspace";
    case platform::kVkPrior:
        return "Page Up";
    case platform::kVkNext:
        return "Page Down";
    case platform::kVkLeft:
        return "Left Arrow";
    case platform::kVkUp:
        return "Up Arrow";
    case platform::kVkRight:
        return "Right Arrow";
    case platform::kVkDown:
        return "Down Arrow";
    default:
        break;
    }
    constexpr uint32_t kFunctionKeys = 12;
    // The fifth code from kVkF1 on has offset 4 and gives "F5"; offsets 0 to 11 are accepted.
    if (code >= platform::kVkF1 && code < platform::kVkF1 + kFunctionKeys)
        return "F" + std::to_string(code - platform::kVkF1 + 1);
    // The bound comes first because isprint must not be given a value beyond unsigned char.
    if (code < 0x100 && std::isprint(static_cast<int>(code))) return upperCased(code);
    return "<unknown>";
}

std::string H_CRTToolTips::Wrap(const std::string& text)
{
    H_CRTFont* font = m_pText ? m_pText->GetTextFont() : nullptr;
    // Without a text child or its font nothing can be measured, and the text goes through
    // unwrapped.
    if (!font) return text;
    std::string wrapped;
    size_t at = 0;
    while (at < text.size())
    {
        int lineEnd = -1, nextStart = -1;
        // Both offsets count from the start of the remaining text, not of the whole. For "Press
        // Alt" a break with lineEnd 5 and nextStart 6 keeps "Press", puts the line feed in place
        // of the space and goes on at "Alt".
        font->GetWrapChar(text.c_str() + at, m_iWrapWidth, &lineEnd, &nextStart, nullptr);
        // Every break moves on by at least one character, so the loop ends.
        if (lineEnd < 0 || nextStart <= 0)
        {
            wrapped.append(text, at, std::string::npos);
            break;
        }
        wrapped.append(text, at, static_cast<size_t>(lineEnd));
        wrapped += '\n';
        at += static_cast<size_t>(nextStart);
    }
    return wrapped;
}

void H_CRTToolTips::ShowTip(H_CRunTimeWexel* object, bool altMode)
{
    // Noted before any return below, so an Alt key that is already down is not taken for a new
    // press by PulseShowing.
    m_bAltHeld = IsAltHeldNow() ? 1 : 0;

    H_CRunTimeWexel* tipSource = nullptr;
    std::string tipText;
    bool hasAltText = false;
    std::string altText;
    // Climbs from the object through its owners. The tip and the Alt text are looked for
    // separately, the nearest of each winning, so a child's own tip can be joined by its owner's
    // Alt text. The walk stops once both are found.
    for (H_CRunTimeWexel* o = object; o && !(tipSource && hasAltText); o = o->GetOwner())
    {
        if (!tipSource)
        {
            std::string tip = o->GetToolTip();
            // A hot key alone is enough to be the source, as the hint can make a tip without any
            // text.
            if (!tip.empty() || o->HasHotKey())
            {
                tipSource = o;
                tipText = tip;
            }
        }
        if (!hasAltText && !o->m_strAltToolTip.empty())
        {
            hasAltText = true;
            altText = o->m_strAltToolTip;
        }
    }
    // These returns leave the panel and the state as they were, so a tip that already shows stays
    // up.
    if (!tipSource || (altMode && !hasAltText)) return;
    if (!m_pText) return;

    std::string hint;
    // The Alt text is shown bare, and a disabled button does not advertise a key.
    if (!altMode && !IsDisabledPushButton(tipSource))
    {
        H_CKeyRecord key;
        auto* button = tipSource->HasHotKey() ? dynamic_cast<H_CRTPushButton*>(tipSource) : nullptr;
        if (button && button->GetHotKey(&key))
        {
            // Control, Shift and F5 together read "Press Control-Shift-F5 to activate."
            hint = "Press ";
            if (key.m_uCtrl) hint += "Control-";
            if (key.m_uShift) hint += "Shift-";
            if (key.m_uAlt) hint += "Alt-";
            hint += GetHotKeyName(key);
            hint += " to activate.";
        }
        if (hasAltText)
        {
            m_bHasAltText = 1;
            hint += " Press Alt for more information.";
        }
    }
    // Reached with nothing to say when, for example, a disabled button was chosen for its hot key
    // alone.
    if (tipText.empty() && hint.empty()) return;
    std::string text;
    if (altMode)
        text = altText;
    else
    {
        text = tipText;
        if (!tipText.empty() && !hint.empty()) text += '\n';
        text += hint;
    }

    // The text must be set before its rectangle is read, since the panel is sized from the wrapped
    // lines.
    m_pText->SetText(Wrap(text));
    const H_CRect textRect = m_pText->GetRect();
    // A text 120 wide with a padding of 4 makes a panel of 128.
    const int32_t width = (textRect.right - textRect.left) + 2 * m_ptTextPadding.x;
    const int32_t height = (textRect.bottom - textRect.top) + 2 * m_ptTextPadding.y;
    // The place it leaves is redrawn as well as the place it takes.
    Invalidate();
    if (m_pBackground) m_pBackground->SetSize(width, height);
    SetSize(width, height);

    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // Without a scene the tip is placed from the screen's origin.
    const H_CRect cursor = scene ? scene->GetCursorRect() : H_CRect{0, 0, 0, 0};
    int32_t x = cursor.left;
    int32_t y = cursor.bottom;
    // The tip hangs below the cursor unless it would cross the limit. With a cursor from 560 to
    // 580 and a height of 40, the bottom would be 620, beyond 595, so y becomes 520.
    if (y + height > m_iConstrainBottom) y = cursor.top - height;
    // Sideways the tip is pushed back, not flipped: 128 wide at 700 would end at 828, so with the
    // limit of 789 x becomes 661.
    if (x + width > m_iConstrainRight) x = m_iConstrainRight - width;
    SetPosition(x, y);
    TurnOn();
    // Taken on every showing, so a swap between the texts starts a full duration again.
    m_uShownSince = SystemMs();
    m_iState = altMode ? kToolTipShowingAlt : kToolTipShowing;
}
