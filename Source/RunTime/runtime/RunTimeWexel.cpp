// The root object of the toolkit: its defaults, its root behaviour of every virtual operation and
// the services that reach the current scene.
#include "Source/RunTime/runtime/RunTimeWexel.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "lib/Logger.h"
#include "lib/StageGuard.h"
#include "platform/File.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

// Running totals of the bytes and objects allocated through the class's own operators. Relaxed
// order is enough for the updates, since they publish no other data.
std::atomic<std::size_t> H_CRunTimeWexel::s_heapBytes{0};
std::atomic<std::size_t> H_CRunTimeWexel::s_heapObjects{0};

// Derived classes inherit this operator, so size is that of the whole object. A failed allocation
// throws before anything is counted.
void* H_CRunTimeWexel::operator new(std::size_t size)
{
    void* memory = std::malloc(size);
    if (!memory) throw std::bad_alloc();
    s_heapBytes.fetch_add(size, std::memory_order_relaxed);
    s_heapObjects.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

// The size must match the one counted at allocation. Deleting through a base pointer passes the
// full object's size only when the destructor is virtual.
void H_CRunTimeWexel::operator delete(void* memory, std::size_t size)
{
    if (!memory) return;
    s_heapBytes.fetch_sub(size, std::memory_order_relaxed);
    s_heapObjects.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}

H_CRunTimeWexel::H_CRunTimeWexel() = default;

// Takes the object out of each place in the scene that may still point to it: the pulse list, the
// object list, the mouse object and the focus.
H_CRunTimeWexel::~H_CRunTimeWexel()
{
    if (m_bPulsing) StopPulse();
    if (m_bInScene) RemoveFromScene();
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene())
    {
        scene->ForgetMouseObject(this);
        // A destroyed object must not stay the focus.
        scene->KillFocus(this);
    }
    // Owned by this object and null until SetToolTipParams first makes it.
    delete m_pToolTipText;
}

// On entry the buffer holds this object's header, on success the next record's. The payload must
// be consumed exactly by LoadData, because the next header is read from wherever the file then
// stands. RT_IGNORED from the last step means no full header followed; this object itself is
// loaded by then.
int H_CRunTimeWexel::Load(platform::File* file, uint8_t* header)
{
    ReadRecordHeader(header);
    int result = LoadData(file);
    if (result != RT_SUCCESS) return result;
    result = SetRTData();
    if (result != RT_SUCCESS) return result;
    return ReadNextHeader(file, header);
}

int H_CRunTimeWexel::LoadData(platform::File* file)
{
    return RT_SUCCESS;
}

int H_CRunTimeWexel::LoadImages()
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::UnloadImages()
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::PreloadImages()
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                                intptr_t value2, intptr_t value3)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::Pulse()
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::LButtonDown(uint32_t flags, H_CPoint point)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::LButtonUp(uint32_t flags, H_CPoint point)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::MouseMove(uint32_t flags, H_CPoint point)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::LButtonDblClk(uint32_t flags, H_CPoint point)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::OnCommand(uint32_t id, intptr_t parameter)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::Char(H_CKeyRecord key)
{
    return RT_DEFAULT;
}

int H_CRunTimeWexel::Command(CPacket* update)
{
    return RT_DEFAULT;
}

H_CRunTimeWexel* H_CRunTimeWexel::FindMouseHit(H_CPoint point)
{
    if (!m_bOn) return nullptr;
    // Brings the point into the space of m_rcScreen; the parameter is a copy, so the caller's
    // point is untouched.
    if (m_pParent) ScreenToClient(point);
    if (!PtInRect(m_rcScreen, point)) return nullptr;
    // A plain object is found only when it has a tip to show or a key to name.
    if (!GetToolTip().empty()) return this;
    return HasHotKey() ? this : nullptr;
}

int H_CRunTimeWexel::Refresh()
{
    return RT_DEFAULT;
}

// Gives the whole screen rectangle when the object is both dirty and on, otherwise an empty one,
// and keeps the answer in m_rcUpdate. The flag is optional and is 1 for empty. The dirty mark is
// left for ClearDirty.
H_CRect H_CRunTimeWexel::GetUpdateRect(int* emptyFlag)
{
    if (m_bDirty && m_bOn)
    {
        m_rcUpdate = m_rcScreen;
        if (emptyFlag) *emptyFlag = 0;
    }
    else
    {
        m_rcUpdate = H_CRect{0, 0, 0, 0};
        if (emptyFlag) *emptyFlag = 1;
    }
    return m_rcUpdate;
}

H_CRect H_CRunTimeWexel::GetRect()
{
    return m_rcScreen;
}

H_CRect H_CRunTimeWexel::GetDirtyRect()
{
    return m_rcScreen;
}

bool H_CRunTimeWexel::IsDirty()
{
    return m_bDirty != 0;
}

// Marks the object dirty even when it is off, but passes the news on only while it is on. A child
// leaves the redraw to its parent; an object without a parent registers its own rectangle if it
// keeps one, then tells its owner.
void H_CRunTimeWexel::Invalidate()
{
    m_bDirty = 1;
    if (!m_bOn) return;
    if (m_pParent)
    {
        // The parent takes care of the redraw; the owner is not told.
        m_pParent->ChildNotification_HasInvalidated(this);
        return;
    }
    if (m_bOwnDirtyRect)
    {
        H_CRect rect = GetDirtyRect();
        // An empty rectangle ends the call here, so the owner is not told either.
        if (IsRectEmpty(rect)) return;
        ClientToScreen(rect);
        RegisterDirtyRect(rect);
    }
    if (m_pOwner) m_pOwner->ChildNotification_HasInvalidated(this);
}

void H_CRunTimeWexel::ClearDirty()
{
    m_bDirty = 0;
}

void H_CRunTimeWexel::TurnOn()
{
    // Must be set before Invalidate, which goes no further than the dirty mark for an object that
    // is off.
    m_bOn = 1;
    Invalidate();
}

void H_CRunTimeWexel::TurnOff()
{
    if (m_bOn)
    {
        // Invalidate has to come while the object is still on, or the area it leaves would not be
        // redrawn. An object already off asks for no second redraw.
        Invalidate();
        m_bOn = 0;
    }
    // Checked even if the object was already off, so that a hidden object under the mouse does not
    // keep the capture.
    if (m_bMouseOver)
    {
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        if (scene && scene->IsMouseCaptured()) scene->ReleaseMouse(this);
    }
}

void H_CRunTimeWexel::SetPulsePeriod(int16_t period)
{
    m_sPulsePeriod = period;
}

void H_CRunTimeWexel::SetParent(H_CRunTimeWexel* parent)
{
    m_pParent = parent;
}

H_CRunTimeWexel* H_CRunTimeWexel::GetParent()
{
    return m_pParent;
}

// Adds up the origins along the whole parent chain: an own origin of (0, 30) under a parent whose
// sum is (5, 100) gives (5, 130).
H_CPoint H_CRunTimeWexel::GetOrigin()
{
    H_CPoint origin = m_ptOrigin;
    if (m_pParent)
    {
        H_CPoint up = m_pParent->GetOrigin();
        origin.x += up.x;
        origin.y += up.y;
    }
    return origin;
}

// Adds the parent chain's origin; the object's own origin plays no part. With a parent origin of
// (0, 50), point (10, 20) becomes (10, 70). ClientToScreen subtracts the same amount from a
// rectangle.
void H_CRunTimeWexel::ScreenToClient(H_CPoint& point)
{
    if (!m_pParent) return;
    H_CPoint origin = m_pParent->GetOrigin();
    point.x += origin.x;
    point.y += origin.y;
}

void H_CRunTimeWexel::ClientToScreen(H_CRect& rect)
{
    if (!m_pParent) return;
    H_CPoint origin = m_pParent->GetOrigin();
    OffsetRect(rect, -origin.x, -origin.y);
}

H_CPoint H_CRunTimeWexel::GetPosition()
{
    return H_CPoint{m_iX, m_iY};
}

void H_CRunTimeWexel::SetPosition(int32_t x, int32_t y)
{
    m_iX = x;
    m_iY = y;
}

std::string H_CRunTimeWexel::GetName()
{
    return m_strLabel;
}

// The text filled in by SetToolTipParams, once made, wins over the loaded one, even if it is
// empty.
std::string H_CRunTimeWexel::GetToolTip()
{
    return m_pToolTipText ? *m_pToolTipText : m_strToolTip;
}

void H_CRunTimeWexel::ActivateAudio(int16_t soundId)
{
    RunGuardedStage("H_CRunTimeWexel::ActivateAudio",
                    [&]
                    {
                        // -1 asks for the object's own sound; if that is -1 too, nothing plays.
                        int16_t id = soundId == -1 ? m_sSoundID : soundId;
                        if (id == -1) return;
                        if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->PlaySound(id, nullptr);
                    });
}

bool H_CRunTimeWexel::HasOwner()
{
    return m_pOwner != nullptr;
}

// Does nothing at the root. Invalidate on a child ends with this call to its parent, so a
// container has to override it for its children's redraws to get anywhere.
void H_CRunTimeWexel::ChildNotification_HasInvalidated(H_CRunTimeWexel* child) {}

void H_CRunTimeWexel::ChildNotification_HasChangedState(H_CRunTimeWexel* child) {}

int H_CRunTimeWexel::ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                                           intptr_t parameter)
{
    // Climbs the owner chain with the original child unchanged, until an override answers or no
    // owner is left, which gives 0.
    return m_pOwner ? m_pOwner->ChildNotification_HasSubmittedCommand(child, id, parameter) : 0;
}

int H_CRunTimeWexel::ChildNotification_HasScrolled(H_CRunTimeWexel* child)
{
    return m_pOwner ? m_pOwner->ChildNotification_HasScrolled(child) : 0;
}

void H_CRunTimeWexel::SetOwner(H_CRunTimeWexel* owner)
{
    m_pOwner = owner;
}

H_CRunTimeWexel* H_CRunTimeWexel::GetOwner()
{
    return m_pOwner;
}

int H_CRunTimeWexel::MouseEnter()
{
    // TurnOff and HasMouseCapture rely on this flag, so an override of MouseEnter or MouseLeave
    // has to keep it up to date.
    m_bMouseOver = 1;
    return 0;
}

int H_CRunTimeWexel::MouseLeave()
{
    m_bMouseOver = 0;
    return 0;
}

void H_CRunTimeWexel::LoseFocus() {}

void H_CRunTimeWexel::Dump(const char* prefix, int level, bool recursive)
{
    if (!theLogger) return;
    const char* p = prefix ? prefix : "";
    theLogger->log(LOG_INFO, "%s%s  (0x%lX, resId=%d)", p, m_strLabel.c_str(),
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), ResID);
    if (level >= 1)
        theLogger->log(LOG_INFO, "%s  Loc: %d, %d   Rect: %d, %d, %d, %d", p, m_iX, m_iY, m_rcScreen.left,
                       m_rcScreen.top, m_rcScreen.right, m_rcScreen.bottom);
}

void H_CRunTimeWexel::SetAlpha(int alpha, int combine) {}

int H_CRunTimeWexel::SetSelected(int value)
{
    return -1;
}

bool H_CRunTimeWexel::HasHotKey()
{
    return false;
}

// Copies the loaded description and the owner, and answers 1 for a null target. The parent, the
// on, dirty and in-scene flags and the screen rectangle are left out. So is the filled-in tip
// text: each object deletes its own, and a shared pointer would be deleted twice.
int H_CRunTimeWexel::CopyTo(H_CRunTimeWexel* target)
{
    if (!target) return 1;
    target->m_iX = m_iX;
    target->m_iY = m_iY;
    target->m_iWidth = m_iWidth;
    target->m_iHeight = m_iHeight;
    target->m_ptLoaded = m_ptLoaded;
    target->m_bStartHidden = m_bStartHidden;
    target->m_strLabel = m_strLabel;
    target->m_strToolTip = m_strToolTip;
    target->m_strAltToolTip = m_strAltToolTip;
    target->WexID = WexID;
    target->ResID = ResID;
    target->m_sSoundID = m_sSoundID;
    target->m_sDepth = m_sDepth;
    target->m_sFontIndex = m_sFontIndex;
    target->m_bPulsing = m_bPulsing;
    target->m_sPulsePeriod = m_sPulsePeriod;
    target->m_bOwnDirtyRect = m_bOwnDirtyRect;
    target->m_uItemData = m_uItemData;
    target->m_pOwner = m_pOwner;
    return 0;
}

int H_CRunTimeWexel::SetRTData()
{
    SetPosition(m_iX, m_iY);
    return RT_SUCCESS;
}

// The root cannot be cloned; a class that can be must override this.
H_CRunTimeWexel* H_CRunTimeWexel::Clone()
{
    return nullptr;
}

void H_CRunTimeWexel::RecalcRect() {}

// ---------------------------------------------------------------------------------------------
// Services

void H_CRunTimeWexel::SubmitCommand(uint32_t id, intptr_t parameter)
{
    // The owner chain is asked first, and only an answer of RT_HANDLED stops the command there.
    // Any other answer, or no owner, posts it to the scene services.
    if (m_pOwner && m_pOwner->ChildNotification_HasSubmittedCommand(this, id, parameter) == RT_HANDLED)
        return;
    H_CRTWexel::PostCommand(id, parameter);
}

// A period of -1 keeps the stored one. The flag follows AddPulse's answer, so after a refusal
// StopPulse has nothing to undo.
void H_CRunTimeWexel::StartPulse(int16_t period)
{
    if (period != -1) m_sPulsePeriod = period;
    // The scene keeps one item per object, so a second start only changes the period.
    m_bPulsing = H_CRTWexel::AddPulse(this, m_sPulsePeriod) ? 1 : 0;
}

void H_CRunTimeWexel::StopPulse()
{
    if (!m_bPulsing) return;
    H_CRTWexel::RemovePulse(this);
    m_bPulsing = 0;
}

void H_CRunTimeWexel::AddToScene()
{
    // Without a current scene the flag stays clear, and RemoveFromScene later does nothing.
    if (!H_CRTWexel::GetCurrentScene()) return;
    m_bInScene = 1;
    H_CRTWexel::AddObject(this);
}

void H_CRunTimeWexel::RemoveFromScene()
{
    if (!m_bInScene) return;
    // Cleared before the removal, so a repeated call, such as the destructor's, returns at once.
    m_bInScene = 0;
    H_CRTWexel::RemoveObject(this);
}

void H_CRunTimeWexel::RegisterDirtyRect(const H_CRect& rect)
{
    if (!m_bOn) return;
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene())
        scene->RegisterDirtyRect(rect, m_strLabel.c_str(), ResID);
}

// The count is of pairs, each a pattern and its replacement, both passed as const char*; a null in
// either ends the list.
void H_CRunTimeWexel::SetToolTipParams(int count, ...)
{
    if (!m_pToolTipText) m_pToolTipText = new std::string;
    *m_pToolTipText = m_strToolTip;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i)
    {
        const char* pattern = va_arg(args, const char*);
        const char* value = va_arg(args, const char*);
        if (!pattern || !value) break;
        std::string from = pattern;
        // An empty pattern would match at every position and the replacing would not end.
        if (from.empty()) continue;
        std::string& text = *m_pToolTipText;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        {
            text.replace(at, from.size(), value);
            // Steps over the inserted value, so one that contains its own pattern is not replaced
            // again: turning "a" into "aa" would otherwise never finish. Later pairs do still
            // search the values put in by earlier ones.
            at += std::char_traits<char>::length(value);
        }
    }
    va_end(args);
}

void H_CRunTimeWexel::CancelToolTip()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->CancelToolTip();
}

// Low byte first whatever the machine's byte order; bytes FF FF give -1.
static int16_t ReadInt16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

static uint32_t ReadUInt32(const uint8_t* p)
{
    // Each byte is widened before the shift, since a byte would be promoted to int and a high top
    // byte shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to offset 43, so the buffer must hold at least 44 bytes. The three texts are looked up
// by index in the current scene's string list, so that scene must be set and its list filled
// before objects load; with no scene they come out empty.
int H_CRunTimeWexel::ReadRecordHeader(const uint8_t* header)
{
    WexID = ReadUInt32(header + 0);
    ResID = ReadInt16(header + 4);
    m_sSoundID = ReadInt16(header + 6);
    m_sDepth = ReadInt16(header + 8);
    m_sFontIndex = ReadInt16(header + 10);
    m_bStartHidden = header[14];
    m_iX = static_cast<int32_t>(ReadUInt32(header + 16));
    m_iY = static_cast<int32_t>(ReadUInt32(header + 20));
    // Keeps the place given in the file, which SetPosition does not change when the object moves.
    m_ptLoaded = H_CPoint{m_iX, m_iY};
    m_iWidth = static_cast<int32_t>(ReadUInt32(header + 24));
    m_iHeight = static_cast<int32_t>(ReadUInt32(header + 28));
    // Indexes beyond the string list give the empty text.
    auto text = [](uint32_t index) -> std::string
    {
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        // An index above 0x7FFFFFFF would turn negative in the cast to int below.
        if (!scene || index > 0x7FFFFFFFu) return std::string();
        return scene->GetStringList().GetString(static_cast<int>(index));
    };
    m_strLabel = text(ReadUInt32(header + 32));
    m_strToolTip = text(ReadUInt32(header + 36));
    m_strAltToolTip = text(ReadUInt32(header + 40));
    return RT_SUCCESS;
}

// A missing file and a short read give the same answer; after a short read the buffer must not be
// taken for a header.
int H_CRunTimeWexel::ReadNextHeader(platform::File* file, uint8_t* header)
{
    if (!file || file->read(header, kRecordHeaderSize) != static_cast<size_t>(kRecordHeaderSize))
        return RT_IGNORED;
    return RT_SUCCESS;
}

void H_CRunTimeWexel::SetSize(int32_t width, int32_t height)
{
    m_iWidth = width;
    m_iHeight = height;
    // The rectangle depends on the size, but the root's RecalcRect is empty: only a class that
    // overrides it gets a new rectangle here.
    RecalcRect();
}

void H_CRunTimeWexel::TakeFocus()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->SetFocus(this);
}

void H_CRunTimeWexel::KillFocus()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->KillFocus(this);
}

bool H_CRunTimeWexel::HasFocus()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    return scene && scene->GetFocus() == this;
}

// Clears focus and capture whoever holds them, unlike KillFocus and ReleaseMouse, which name this
// object to the scene.
void H_CRunTimeWexel::ClearFocusAndCapture()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    if (!scene) return;
    scene->SetFocus(nullptr);
    scene->CaptureMouse(nullptr);
}

void H_CRunTimeWexel::CaptureMouse()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->CaptureMouse(this);
}

void H_CRunTimeWexel::ReleaseMouse()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->ReleaseMouse(this);
}

bool H_CRunTimeWexel::HasMouseCapture()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // The scene is asked only whether the mouse is captured, not by whom; the mouse-over flag ties
    // the capture to this object.
    return m_bMouseOver && scene && scene->IsMouseCaptured();
}

void H_CRunTimeWexel::HandsOff()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->HandsOff();
}

void H_CRunTimeWexel::HandsOn()
{
    if (H_CRTScene* scene = H_CRTWexel::GetCurrentScene()) scene->HandsOn();
}
