// The container: its children's walks, placement, clipping, cloning and the child services.
#include "Source/RunTime/runtime/Group.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/dib/DibList.h"
#include "lib/Logger.h"
#include "lib/StageGuard.h"
#include "platform/File.h"

#include <cstdio>
#include <exception>

// Implements a widget that holds other widgets and passes loading, drawing, input, commands and
// updates on to its child list. A record is read as the container's own header and payload, then
// child records up to the end-of-group mark, and SetRTData then finds the background and places
// the children. Drawing and mouse input are first tested against m_rcScreen, which RecalcRect
// derives from the container's own size, the background or the children. The on, modal and absorb
// flags decide what the children get to see and which answer goes back. Invalidation travels the
// other way, from child to owner, and drawing clears the marks it leaves.
H_CRTGroup::H_CRTGroup()
{
    WexID = kGroupWexID;
}

H_CRTGroup::~H_CRTGroup()
{
    // The children go while the container is whole: they may still call their owner.
    m_children.RemoveAllChildren(true);
}

int H_CRTGroup::s_iRecordNesting = 0;

int H_CRTGroup::Load(platform::File* file, uint8_t* header)
{
    // A crafted file must not nest deep enough to exhaust the stack.
    if (s_iRecordNesting >= kMaxRecordNesting) return RT_UNKNOWN_RECORD;
    // The destructor lowers the shared count on every way out, early returns and exceptions
    // included. Without that, failed loads would use up the allowance for later, unrelated
    // records.
    struct Nesting
    {
        Nesting() { ++s_iRecordNesting; }
        ~Nesting() { --s_iRecordNesting; }
    } nesting;
    ReadRecordHeader(header);
    int result = LoadData(file);
    if (result != RT_SUCCESS) return result;
    result = ReadNextHeader(file, header);
    // The loop reads no header itself, so each LoadChild call has to leave the next record's
    // header in the shared buffer. Any result other than RT_END_OF_GROUP goes back to the caller,
    // and SetRTData is then not run.
    if (result != RT_SUCCESS) return result;
    // The container places its children, so its own finishing step waits for them.
    do
        result = LoadChild(file, header);
    while (result == RT_RECORD_LOADED);
    return result == RT_END_OF_GROUP ? SetRTData() : result;
}

// Reads a little-endian word whatever the host's byte order: bytes 78 56 34 12 give 0x12345678.
// Each byte is widened to unsigned first, because shifting a promoted int left by 24 could reach
// its sign bit.
static uint32_t ReadWord32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int H_CRTGroup::LoadData(platform::File* file)
{
    uint8_t payload[kGroupPayloadSize];
    // The whole payload must arrive before either flag is touched, so a short read leaves both as
    // they were.
    if (!file || file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_SHORT_PAYLOAD;
    m_bModal = ReadWord32(payload);
    m_bAbsorbInput = ReadWord32(payload + 4);
    return RT_SUCCESS;
}

// Runs in two steps: a batched preload, skipped if PreloadImages has already been called, then the
// children's own loading. The loaded flag is set only when the children return 0, so after a
// failure the next call tries again, this time without the batch.
int H_CRTGroup::LoadImages()
{
    if (m_bImagesLoaded) return 0;
    if (!m_bImagesPreloaded.load())
    {
        // One batch for all the children: the images load together, in file order.
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        H_CDibList* images = scene ? scene->GetDibList() : nullptr;
        if (images) images->BeginImageLoadBatch();
        m_children.PreloadImages();
        if (images) images->EndImageLoadBatch(0, 0);
        m_bImagesPreloaded.store(1);
    }
    int result = m_children.LoadImages();
    if (result == 0)
    {
        // Without a size of its own the container takes its rectangle from the background or the
        // children, and theirs may depend on images that have only now been loaded.
        RecalcRect();
        m_bImagesLoaded = 1;
    }
    return result;
}

int H_CRTGroup::UnloadImages()
{
    return m_children.UnloadImages() ? 1 : 0;
}

int H_CRTGroup::PreloadImages()
{
    int result = m_children.PreloadImages();
    // Set whatever the children returned. A later LoadImages then goes straight to loading and
    // opens no batch of its own.
    m_bImagesPreloaded.store(1);
    return result;
}

// The drawing catch: three kinds, a hardware fault counting as anything else, logged under a
// stage text that names the container, and passed on.
template <class F> static void DrawGuarded(H_CRTGroup& group, F&& body)
{
    try
    {
        body();
    }
    catch (unsigned int code)
    {
        char stage[512];
        FormatDrawStage(group, stage, sizeof(stage));
        ReportStageCException(code, stage);
        // Passing the failure on lets a container further out log its own stage too, so a nested
        // failure leaves a trail of names from the inside out.
        throw;
    }
    catch (const std::exception& e)
    {
        char stage[512];
        FormatDrawStage(group, stage, sizeof(stage));
        ReportStageFrameworkException(e, stage);
        throw;
    }
    catch (...)
    {
        char stage[512];
        FormatDrawStage(group, stage, sizeof(stage));
        ReportStageException(stage);
        throw;
    }
}

int H_CRTGroup::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                           intptr_t value2, intptr_t value3)
{
    DrawGuarded(*this,
                [&]
                {
                    // Cleared before the on test, so a container that is off does not stay marked.
                    // The return statements below leave only the lambda; the method still returns
                    // 0.
                    m_bDirty = 0;
                    m_bChildInvalidated = 0;
                    if (!m_bOn || IsRectEmpty(m_rcScreen)) return;
                    // The clip is moved into the container's coordinates for the test alone. With
                    // a clip of 0 to 640 across and an offset of 100 the view is 100 to 740, so a
                    // container from 700 to 800 is drawn. The children get the original clip and
                    // the offset, and are not cut to the container's rectangle as they are in
                    // Draw.
                    H_CRect view = clip;
                    OffsetRect(view, offset.x, offset.y);
                    H_CRect meet;
                    if (IntersectRect(meet, view, m_rcScreen))
                        m_children.DrawOffset(surface, clip, offset, value1, value2, value3);
                });
    return 0;
}

int H_CRTGroup::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    DrawGuarded(*this,
                [&]
                {
                    m_bDirty = 0;
                    m_bChildInvalidated = 0;
                    if (!m_bOn) return;
                    if (IsRectEmpty(m_rcScreen))
                    {
                        if (theLogger) theLogger->log(LOG_ERROR, "%s has an empty rect!", m_strLabel.c_str());
                        return;
                    }
                    H_CRect cut;
                    // The children receive the overlap of clip and container, so the clip they are
                    // given never reaches outside the container.
                    if (IntersectRect(cut, clip, m_rcScreen)) m_children.Draw(surface, cut, mode, flag);
                });
    return 0;
}

int H_CRTGroup::Pulse()
{
    // Children that want pulses register with the scene.
    return 1;
}

// Shared by the mouse handlers; walk is the call into the children and runs only when the point
// lies inside. Absorbing turns the answer into handled inside the rectangle, while modal does so
// everywhere. A click outside a modal container is therefore swallowed without any child being
// asked.
template <class Walk> int H_CRTGroup::RouteMouse(H_CPoint point, Walk&& walk)
{
    if (!m_bOn) return RT_IGNORED;
    // Only this copy is translated. The callers' lambdas hold the original point, because
    // translating it here as well would shift it twice.
    H_CPoint local = point;
    ScreenToClient(local);
    int answer = RT_IGNORED;
    if (PtInRect(m_rcScreen, local))
    {
        // Each child translates the point for itself.
        answer = walk();
        if (m_bAbsorbInput) answer = RT_HANDLED;
    }
    if (m_bModal) answer = RT_HANDLED;
    return answer;
}

int H_CRTGroup::LButtonDown(uint32_t flags, H_CPoint point)
{
    return RouteMouse(point, [&] { return m_children.LButtonDown(flags, point); });
}

int H_CRTGroup::LButtonUp(uint32_t flags, H_CPoint point)
{
    return RouteMouse(point, [&] { return m_children.LButtonUp(flags, point); });
}

int H_CRTGroup::MouseMove(uint32_t flags, H_CPoint point)
{
    return RouteMouse(point, [&] { return m_children.MouseMove(flags, point); });
}

int H_CRTGroup::LButtonDblClk(uint32_t flags, H_CPoint point)
{
    return RouteMouse(point, [&] { return m_children.LButtonDblClk(flags, point); });
}

int H_CRTGroup::MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    return RouteMouse(H_CPoint{x, y}, [&] { return m_children.MouseWheel(flags, delta, x, y); });
}

int H_CRTGroup::OnCommand(uint32_t id, intptr_t parameter)
{
    if (!m_bOn) return RT_IGNORED;
    return m_children.OnCommand(id, parameter, false);
}

int H_CRTGroup::Char(H_CKeyRecord key)
{
    if (!m_bOn) return RT_IGNORED;
    // The children see the key even in a modal container; modal only changes the answer, so that
    // the key goes no further.
    int answer = m_children.Char(key);
    return m_bModal ? RT_HANDLED : answer;
}

int H_CRTGroup::Command(CPacket* update)
{
    if (!m_bOn) return RT_IGNORED;
    return m_children.ProcessUpdate(update, false);
}

// Asks the children first, so the innermost hit wins. A modal container then claims the point
// wherever it lies, in line with RouteMouse, and others fall back to the base class test.
H_CRunTimeWexel* H_CRTGroup::FindMouseHit(H_CPoint point)
{
    if (!m_bOn) return nullptr;
    if (H_CRunTimeWexel* hit = m_children.FindMouseHit(point)) return hit;
    if (m_bModal) return this;
    return H_CRunTimeWexel::FindMouseHit(point);
}

int H_CRTGroup::Refresh()
{
    if (!m_bOn) return RT_IGNORED;
    return m_children.Refresh();
}

H_CRect H_CRTGroup::GetUpdateRect(int* emptyFlag)
{
    // Tested before the on flag, so a container that is off but still dirty reports its whole
    // rectangle and the area it covered can be repainted. When clean and on, it reports only what
    // the children need.
    if (m_bDirty)
    {
        m_rcUpdate = m_rcScreen;
        if (emptyFlag) *emptyFlag = 0;
    }
    else if (m_bOn)
        m_rcUpdate = m_children.GetUpdateRect(emptyFlag);
    else
    {
        m_rcUpdate = H_CRect{0, 0, 0, 0};
        if (emptyFlag) *emptyFlag = 1;
    }
    return m_rcUpdate;
}

void H_CRTGroup::TurnOn()
{
    if (m_bModal) ClearFocusAndCapture();
    // Comes before the on flag and Invalidate because loading may also settle the rectangle.
    LoadImages();
    m_bOn = 1;
    Invalidate();
    m_children.TurnOn();
}

void H_CRTGroup::TurnOff()
{
    H_CRunTimeWexel::TurnOff();
    m_children.TurnOff();
}

// The children get the same parent as the container, not the container itself. The link to the
// container is the owner, which SetOwner sets to this.
void H_CRTGroup::SetParent(H_CRunTimeWexel* parent)
{
    m_pParent = parent;
    m_children.SetParent(parent);
}

void H_CRTGroup::SetPosition(int32_t x, int32_t y)
{
    // Invalidated here at the old place and again below at the new one, so both areas get
    // repainted. RecalcRect has to wait until the children and background have moved, since it may
    // read their rectangles.
    Invalidate();
    m_iX = x;
    m_iY = y;
    m_children.MoveChildren(x, y);
    // The background lies under the whole container, not at an offset.
    if (m_pBackground) m_pBackground->SetPosition(x, y);
    RecalcRect();
    Invalidate();
}

void H_CRTGroup::ChildNotification_HasInvalidated(H_CRunTimeWexel* child)
{
    m_bChildInvalidated = 1;
    // Passes itself on rather than the child, so each owner hears from its direct child and marks
    // itself. A change of state instead travels up with the original child.
    if (m_pOwner) m_pOwner->ChildNotification_HasInvalidated(this);
}

void H_CRTGroup::ChildNotification_HasChangedState(H_CRunTimeWexel* child)
{
    if (m_pOwner) m_pOwner->ChildNotification_HasChangedState(child);
}

void H_CRTGroup::SetOwner(H_CRunTimeWexel* owner)
{
    m_pOwner = owner;
    m_children.SetChildrenOwner(this);
}

void H_CRTGroup::Dump(const char* prefix, int level, bool recursive)
{
    const char* p = prefix ? prefix : "";
    if (theLogger)
        theLogger->log(LOG_INFO, "%s%s (0x%lX, resId=%d)", p, m_strLabel.c_str(),
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), ResID);
    if (!recursive) return;
    std::string inner = std::string(p) + "\t";
    m_children.Dump(inner.c_str(), level, recursive);
}

void H_CRTGroup::SetAlpha(int alpha, int combine)
{
    m_children.SetAlpha(alpha, combine);
}

// Copies the base data, then clones the children into the target. A target that is not a container
// gets the base data only and still counts as success, and a child that cannot be cloned is left
// out.
int H_CRTGroup::CopyTo(H_CRunTimeWexel* target)
{
    if (!target) return 1;
    int result = H_CRunTimeWexel::CopyTo(target);
    if (result != 0) return result;
    auto* group = dynamic_cast<H_CRTGroup*>(target);
    if (!group) return 0;
    // The root has copied the size already; absorbing is not copied.
    group->m_bModal = m_bModal;
    for (int i = m_children.GetCount() - 1; i >= 0; --i)
    {
        H_CRunTimeWexel* child = m_children.ChildAt(i);
        H_CRunTimeWexel* clone = child ? child->Clone() : nullptr;
        if (!clone) continue;
        // A clone that carries an owner is pointed at the new container; one without stays
        // without.
        if (clone->HasOwner()) clone->SetOwner(group);
        group->m_children.InsertChild(clone);
    }
    return 0;
}

// Needs the children in place, so Load and Clone call it last. The background is looked up by its
// ID, which gives a clone its own copy rather than the source's child.
int H_CRTGroup::SetRTData()
{
    m_pBackground = m_children.FindChild(kBackgroundResID);
    SetPosition(m_iX, m_iY);
    return 0;
}

H_CRunTimeWexel* H_CRTGroup::Clone()
{
    auto* clone = new H_CRTGroup;
    if (CopyTo(clone) != 0 || clone->SetRTData() != 0)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

void H_CRTGroup::RecalcRect()
{
    // A size of its own wins: position 10, 20 with size 100 by 50 gives 10, 20, 110, 70. One
    // nonzero dimension is enough to take this branch, so 100 by 0 yields an empty rectangle and
    // does not fall back to the background.
    if (m_iWidth != 0 || m_iHeight != 0)
        m_rcScreen = RectAtSize(m_iX, m_iY, m_iWidth, m_iHeight);
    else if (m_pBackground)
        m_rcScreen = m_pBackground->GetRect();
    else
        m_rcScreen = m_children.GetRect();
}

int32_t H_CRTGroup::GetHeight()
{
    if (m_pBackground) return m_pBackground->m_iHeight;
    return m_rcScreen.bottom - m_rcScreen.top;
}

bool H_CRTGroup::GetChildNumber(int16_t resId, int32_t* number)
{
    // The cast yields null both for a missing child and for one of another class, so either case
    // returns false.
    auto* text = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(resId));
    if (!text || !number) return false;
    *number = text->GetNumber();
    return true;
}

// Works for a child of any class, since it reads the name. A null text turns the call into a plain
// test for the child's existence.
bool H_CRTGroup::GetChildText(int16_t resId, std::string* text)
{
    H_CRunTimeWexel* child = m_children.FindChild(resId);
    if (!child) return false;
    if (text) *text = child->GetName();
    return true;
}

// Positive when the other widget holds the larger value: 3 here against 7 there gives 1. Comparing
// instead of subtracting keeps large unsigned values from wrapping to the wrong sign.
int H_CRTGroup::CompareData(H_CRunTimeWexel* other)
{
    if (!other) return 0;
    if (other->m_uItemData > m_uItemData) return 1;
    if (other->m_uItemData < m_uItemData) return -1;
    return 0;
}

int H_CRTGroup::LoadChild(platform::File* file, uint8_t* header)
{
    return m_children.CreateFromRecord(file, header);
}

H_CPoint H_CRTGroup::GetChildPosition(int16_t resId)
{
    H_CRunTimeWexel* child = m_children.FindChild(resId);
    // A missing child also gives 0, 0, so the caller cannot tell it from one that stands there.
    return child ? child->GetPosition() : H_CPoint{0, 0};
}

int H_CRTGroup::SetChildNumber(int16_t resId, int32_t number)
{
    auto* text = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(resId));
    return text ? text->SetNumber(number) : 0;
}

int H_CRTGroup::SetChildText(int16_t resId, const std::string& text)
{
    auto* child = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(resId));
    return child ? child->SetText(text) : 0;
}

void H_CRTGroup::SetChildColor(int16_t resId, int16_t color)
{
    if (auto* text = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(resId))) text->SetColor(color);
}

void H_CRTGroup::TurnOnChild(int16_t resId)
{
    if (H_CRunTimeWexel* child = m_children.FindChild(resId)) child->TurnOn();
}

void H_CRTGroup::TurnOffChild(int16_t resId)
{
    if (H_CRunTimeWexel* child = m_children.FindChild(resId)) child->TurnOff();
}

void H_CRTGroup::EnableChild(int16_t resId, bool enable)
{
    auto* button = dynamic_cast<H_CRTPushButton*>(m_children.FindChild(resId));
    if (!button) return;
    if (enable)
        button->Enable();
    else
        button->Disable();
}

void H_CRTGroup::DisableChild(int16_t resId, const std::string& reason)
{
    if (auto* button = dynamic_cast<H_CRTPushButton*>(m_children.FindChild(resId))) button->Disable(reason);
}

void H_CRTGroup::SetChildData(int16_t resId, uint32_t value)
{
    if (H_CRunTimeWexel* child = m_children.FindChild(resId)) child->m_uItemData = value;
}

uint32_t H_CRTGroup::GetChildCommand(int16_t resId)
{
    auto* button = dynamic_cast<H_CRTButton*>(m_children.FindChild(resId));
    return button ? button->GetCommand() : kNoChildCommand;
}

void H_CRTGroup::MoveChild(int32_t x, int32_t y, int16_t resId)
{
    if (H_CRunTimeWexel* child = m_children.FindChild(resId)) child->SetPosition(x, y);
}

void H_CRTGroup::SetChildrenOwner(H_CRunTimeWexel* owner)
{
    m_children.SetChildrenOwner(owner);
}

H_CRunTimeWexel* H_CRTGroup::ReplaceChild(H_CRunTimeWexel* object, int16_t resId)
{
    if (!object) return nullptr;
    return ReplaceChildObject(object, m_children.FindChild(resId));
}

// Takes over object in every case: it is either installed or deleted, and after a null result the
// caller must not touch it. The new widget receives the old child's data through CopyTo and
// finishes its setup before it enters the list.
H_CRunTimeWexel* H_CRTGroup::ReplaceChildObject(H_CRunTimeWexel* object, H_CRunTimeWexel* oldChild)
{
    if (!object) return nullptr;
    int index = oldChild ? m_children.IndexOfChild(oldChild) : -1;
    if (index < 0)
    {
        delete object;
        return nullptr;
    }
    oldChild->CopyTo(object);
    object->SetRTData();
    m_children.SetChildAt(index, object);
    // The background pointer has to move to the new widget before the old one is deleted, or the
    // next SetPosition would use freed memory.
    if (m_pBackground == oldChild) m_pBackground = object;
    delete oldChild;
    return object;
}

// Also takes ownership of object, but copies nothing from the old child: the new widget keeps its
// own data and position unless reposition asks for a new layout.
void H_CRTGroup::SetChildAt(H_CRunTimeWexel* object, H_CRunTimeWexel* oldChild, bool reposition)
{
    if (!object) return;
    int index = oldChild ? m_children.IndexOfChild(oldChild) : -1;
    if (index < 0)
    {
        // Nowhere to put it: the container would otherwise lose it.
        delete object;
        return;
    }
    m_children.SetChildAt(index, object);
    if (m_pBackground == oldChild) m_pBackground = object;
    if (reposition) RepositionChildren();
    delete oldChild;
}

// Places the children from the container's present origin; unlike SetPosition it neither
// invalidates nor recomputes the rectangle.
void H_CRTGroup::RepositionChildren()
{
    m_children.MoveChildren(m_iX, m_iY);
}

void H_CRTGroup::SortChildren()
{
    m_children.SortByDepth();
}
