// The child list's walks. Each reads the count anew at every step, so that a child's handler may
// remove or destroy children (itself included) without the walk touching freed memory.
#include "Source/RunTime/runtime/WexelList.h"

#include "Source/RunTime/runtime/Animation.h"
#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/ComboBox.h"
#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/OptionGroup.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/Sprite.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "lib/Logger.h"
#include "platform/File.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace
{
// Where a walk goes after a call into the child at index: one step on from that child where it is
// now, or, when it has left the list, from the last visited child that remains. So a survivor is
// never visited twice when the call removed or added children. Only pointers are compared.
int NextIndex(H_CRTWexelList& list, int index, H_CRunTimeWexel* child, H_CRunTimeWexel*& anchor, int step)
{
    // The child usually still sits at its index, so the search runs only when it has moved.
    // Walking down from index 3, if the call removed the child at 1, the visited child is now at 2
    // and the walk goes on at 1.
    int at = list.ChildAt(index) == child ? index : list.IndexOfChild(child);
    if (at >= 0)
    {
        anchor = child;
        return at + step;
    }
    // With A, B and C walked upwards, B removing itself leaves A as the anchor at 0, so the walk
    // goes on at 1, where C now is.
    if (anchor && (at = list.IndexOfChild(anchor)) >= 0) return at + step;
    // No visited child remains. Upwards, the next child has slid into this index. Downwards, the
    // index is also held within the shortened list: from index 4, with two children left, the
    // lesser of 3 and 1 gives 1.
    return step < 0 ? std::min(index - 1, list.GetCount() - 1) : index;
}

// A visit may take the child's index too.
template <class V> bool Visit(V& visit, H_CRunTimeWexel* child, int index)
{
    // Decided at compile time, so a visit without an index needs no unused parameter. Pulse is the
    // walk that asks for the index, for its log line.
    if constexpr (std::is_invocable_v<V&, H_CRunTimeWexel*, int>)
        return visit(child, index);
    else
        return visit(child);
}

// Top first. visit answers true to stop the walk; it may remove or destroy children, its own
// included, and must not touch the child after the call.
template <class V> void WalkDown(H_CRTWexelList& list, V&& visit)
{
    H_CRunTimeWexel* anchor = nullptr;
    for (int i = list.GetCount() - 1; i >= 0;)
    {
        H_CRunTimeWexel* child = list.ChildAt(i);
        // The visit may have destroyed the child, so from here on the pointer serves for
        // comparison only. A null entry, which SetChildAt can store, ends the walk.
        if (!child || Visit(visit, child, i)) return;
        i = NextIndex(list, i, child, anchor, -1);
    }
}

// Bottom first, as WalkDown.
template <class V> void WalkUp(H_CRTWexelList& list, V&& visit, int first = 0, int last = INT_MAX)
{
    H_CRunTimeWexel* anchor = nullptr;
    // Both bounds are indexes and inclusive, and they are tested against the list as it stands at
    // that step. The default last of INT_MAX leaves the count as the only upper limit, and a
    // negative first starts at 0.
    for (int i = std::max(first, 0); i < list.GetCount() && i <= last;)
    {
        H_CRunTimeWexel* child = list.ChildAt(i);
        if (!child || Visit(visit, child, i)) return;
        i = NextIndex(list, i, child, anchor, 1);
    }
}

void LogObjectRect(const char* name, const H_CRect& r)
{
    if (theCrashLogger)
        theCrashLogger->log(LOG_ERROR, "%s t %d b %d l %d r %d", name, r.top, r.bottom, r.left, r.right);
}

// Reads the child's label and ids, so it may be called only while the child still exists.
void LogDrawFailure(H_CRunTimeWexel* child)
{
    if (!theCrashLogger) return;
    char stage[512];
    FormatDrawStage(*child, stage, sizeof(stage));
    theCrashLogger->log(LOG_ERROR, "Caught Exception in WexelList::Draw : %s", stage);
}
} // namespace

void FormatDrawStage(const H_CRunTimeWexel& object, char* stage, size_t size)
{
    // A label too long for the buffer is cut, and the text still ends with a null as long as size
    // is not 0.
    std::snprintf(stage, size, "Error Drawing Wexel Object - %s WexID:%d, ResID:%d",
                  object.m_strLabel.c_str(), static_cast<int>(object.WexID), object.ResID);
}

H_CRTWexelList::~H_CRTWexelList()
{
    // A list that does not own its children drops the pointers and leaves the objects to whoever
    // does.
    if (m_bOwnsChildren) RemoveAllChildren(true);
}

void H_CRTWexelList::Dump(const char* prefix, int level, bool recursive)
{
    WalkUp(*this,
           [&](H_CRunTimeWexel* child)
           {
               child->Dump(prefix, level, recursive);
               return false;
           });
}

void H_CRTWexelList::SetAlpha(int alpha, int combine)
{
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 child->SetAlpha(alpha, combine);
                 return false;
             });
}

// Here RT_IGNORED stops the walk, whereas the drawing and input walks stop at RT_HANDLED. The
// comparison is made before the assignment, so stopped holds 1 or 0 and not the child's own
// answer: 1 when a child broke off the walk, 0 when the walk reached the end.
int H_CRTWexelList::PreloadImages()
{
    int stopped = 0;
    WalkDown(*this,
             [&](H_CRunTimeWexel* child) { return (stopped = child->PreloadImages() == RT_IGNORED) != 0; });
    return stopped;
}

int H_CRTWexelList::LoadImages()
{
    int stopped = 0;
    WalkDown(*this,
             [&](H_CRunTimeWexel* child) { return (stopped = child->LoadImages() == RT_IGNORED) != 0; });
    return stopped;
}

// Any nonzero answer ends the walk, so the children below that one keep their images for now.
bool H_CRTWexelList::UnloadImages()
{
    bool stopped = false;
    WalkDown(*this, [&](H_CRunTimeWexel* child) { return stopped = child->UnloadImages() != 0; });
    return stopped;
}

// Goes from the bottom up, so later children paint over earlier ones; RT_HANDLED keeps those above
// from being drawn. The result is 1 when no child answered anything but RT_IGNORED, which includes
// an empty list, and 0 otherwise. A child that is off gets the call too, unlike in
// DrawOffsetRange.
int H_CRTWexelList::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    bool allIgnored = true;
    WalkUp(*this,
           [&](H_CRunTimeWexel* child)
           {
               int answer;
               try
               {
                   answer = child->Draw(surface, clip, mode, flag);
               }
               catch (...)
               {
                   LogDrawFailure(child);
                   LogObjectRect("PaintRect", clip);
                   LogObjectRect("ObjectRect", child->m_rcScreen);
                   throw;
               }
               if (answer != RT_IGNORED) allIgnored = false;
               return answer == RT_HANDLED;
           });
    return allIgnored ? 1 : 0;
}

int H_CRTWexelList::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                               intptr_t value2, intptr_t value3)
{
    return DrawOffsetRange(0, INT_MAX, surface, clip, offset, value1, value2, value3);
}

int H_CRTWexelList::DrawOffsetRange(int first, int last, H_CDisplay* surface, const H_CRect& clip,
                                    H_CPoint offset, intptr_t value1, intptr_t value2, intptr_t value3)
{
    bool allIgnored = true;
    WalkUp(
        *this,
        [&](H_CRunTimeWexel* child)
        {
            // Skipped children do not count as an answer, so a range whose children are all off
            // gives 1, like an empty one.
            if (!child->m_bOn) return false;
            int answer;
            try
            {
                answer = child->DrawOffset(surface, clip, offset, value1, value2, value3);
            }
            catch (...)
            {
                LogDrawFailure(child);
                LogObjectRect("PaintRect", clip);
                // A copy is moved by the offset for the log, since the clip itself is the
                // caller's.
                H_CRect view = clip;
                OffsetRect(view, offset.x, offset.y);
                LogObjectRect("ViewRect", view);
                LogObjectRect("ObjectRect", child->m_rcScreen);
                throw;
            }
            if (answer != RT_IGNORED) allIgnored = false;
            return answer == RT_HANDLED;
        },
        first, last);
    return allIgnored ? 1 : 0;
}

// Gives the answer of the last child whose Pulse returned, or 0 when none did. A child that throws
// leaves the earlier answer standing.
int H_CRTWexelList::Pulse()
{
    int answer = 0;
    bool failed = false;
    WalkUp(*this,
           [&](H_CRunTimeWexel* child, int index)
           {
               // Children in the scene's pulse list are pulsed there.
               if (!child->m_bOn || child->m_bPulsing) return false;
               // Read before the call because the child may be destroyed during its own Pulse; the
               // handler below therefore uses this copy and the index, not the child.
               int16_t resId = child->ResID;
               try
               {
                   answer = child->Pulse();
               }
               catch (...)
               {
                   // The one walk that swallows a failure: the rest of the list waits for the next pulse.
                   if (theCrashLogger)
                       theCrashLogger->log(
                           LOG_ERROR, "H_CRTWexelList::Pulse last list item %d Resource ID %d", index, resId);
                   // Set in the handler and tested after it, because the visit's answer is what
                   // ends the walk.
                   failed = true;
               }
               return failed || answer == RT_HANDLED;
           });
    return answer;
}

// Only children that are on are asked. RT_HANDLED ends the walk; otherwise the last answer is
// returned, or 0 when no child was on.
int H_CRTWexelList::Refresh()
{
    int answer = 0;
    WalkUp(*this,
           [&](H_CRunTimeWexel* child)
           {
               if (!child->m_bOn) return false;
               answer = child->Refresh();
               return answer == RT_HANDLED;
           });
    return answer;
}

// Offers an event to the children that are on, top first, until one answers 3; the last answer,
// 1 when none was asked.
template <class Offer> static int WalkInput(H_CRTWexelList& list, bool forced, Offer&& offer)
{
    int answer = RT_IGNORED;
    WalkDown(list,
             [&](H_CRunTimeWexel* child)
             {
                 // A forced walk reaches children that are off as well; OnCommand and
                 // ProcessUpdate let their callers ask for that.
                 if (!forced && !child->m_bOn) return false;
                 // Each answer replaces the one before. If the upper child answers 0 and the lower
                 // one RT_IGNORED, the result is RT_IGNORED and the 0 is forgotten.
                 answer = offer(child);
                 return answer == RT_HANDLED;
             });
    return answer;
}

// The button walks name the list and the child that failed before the failure goes on.
template <class Offer>
static int WalkButton(H_CRTWexelList& list, const char* weAre, const char* weCalled, Offer&& offer)
{
    // Both texts are used as log formats, so their placeholders must match the arguments below:
    // weAre takes one pointer, weCalled a pointer, a number and a string, in that order.
    return WalkInput(list, false,
                     [&](H_CRunTimeWexel* child)
                     {
                         try
                         {
                             return offer(child);
                         }
                         catch (...)
                         {
                             // The failing child is read here for its id and label, so a handler
                             // that throws must not have destroyed its own child first.
                             if (theCrashLogger)
                             {
                                 theCrashLogger->log(LOG_ERROR, weAre, static_cast<void*>(&list));
                                 theCrashLogger->log(LOG_ERROR, weCalled, static_cast<void*>(child),
                                                     child->ResID, child->m_strLabel.c_str());
                             }
                             throw;
                         }
                     });
}

int H_CRTWexelList::LButtonDown(uint32_t flags, H_CPoint point)
{
    return WalkButton(*this, "H_CRTWexelList::LButtonDown we are %p",
                      "H_CRTWexelList::LButtonDown we called %p type %d label %s",
                      [&](H_CRunTimeWexel* child) { return child->LButtonDown(flags, point); });
}

int H_CRTWexelList::LButtonUp(uint32_t flags, H_CPoint point)
{
    return WalkButton(*this, "H_CRTWexelList::LButtonUp we are %p",
                      "H_CRTWexelList::LButtonUp we called %p type %d label %s",
                      [&](H_CRunTimeWexel* child) { return child->LButtonUp(flags, point); });
}

// A child that answers RT_HANDLED hides the move from the children below it.
int H_CRTWexelList::MouseMove(uint32_t flags, H_CPoint point)
{
    return WalkInput(*this, false, [&](H_CRunTimeWexel* child) { return child->MouseMove(flags, point); });
}

int H_CRTWexelList::LButtonDblClk(uint32_t flags, H_CPoint point)
{
    return WalkInput(*this, false,
                     [&](H_CRunTimeWexel* child) { return child->LButtonDblClk(flags, point); });
}

int H_CRTWexelList::MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    return WalkInput(*this, false,
                     [&](H_CRunTimeWexel* child) { return child->MouseWheel(flags, delta, x, y); });
}

int H_CRTWexelList::Char(H_CKeyRecord key)
{
    return WalkInput(*this, false, [&](H_CRunTimeWexel* child) { return child->Char(key); });
}

// Unlike the button walks, this one can be forced, so a command can also reach children that are
// switched off. A failure is logged with the command and the child's label, then passed on to the
// caller.
int H_CRTWexelList::OnCommand(uint32_t id, intptr_t parameter, bool forced)
{
    return WalkInput(*this, forced,
                     [&](H_CRunTimeWexel* child)
                     {
                         try
                         {
                             return child->OnCommand(id, parameter);
                         }
                         catch (...)
                         {
                             if (theCrashLogger)
                                 theCrashLogger->log(
                                     LOG_ERROR, "Caught Exception while processing command %d (%d) in %s",
                                     static_cast<int>(id), static_cast<int>(parameter),
                                     child->m_strLabel.c_str());
                             throw;
                         }
                     });
}

// Hands the same packet pointer to the children in turn, through their Command method, until one
// answers RT_HANDLED.
int H_CRTWexelList::ProcessUpdate(CPacket* update, bool forced)
{
    return WalkInput(*this, forced,
                     [&](H_CRunTimeWexel* child)
                     {
                         try
                         {
                             return child->Command(update);
                         }
                         catch (...)
                         {
                             if (theCrashLogger)
                                 theCrashLogger->log(LOG_ERROR,
                                                     "Caught Exception while calling ProcessUpdate in %s",
                                                     child->m_strLabel.c_str());
                             throw;
                         }
                     });
}

// The topmost child that is on and reports a hit wins, since the walk starts at the top and ends
// at the first non-null answer. What comes back is the child's own answer, which need not be the
// child itself.
H_CRunTimeWexel* H_CRTWexelList::FindMouseHit(H_CPoint point)
{
    H_CRunTimeWexel* hit = nullptr;
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 if (!child->m_bOn) return false;
                 try
                 {
                     hit = child->FindMouseHit(point);
                 }
                 catch (...)
                 {
                     if (theCrashLogger)
                         theCrashLogger->log(LOG_ERROR, "Caught Exception while calling FindMouseHit in %s",
                                             child->m_strLabel.c_str());
                     throw;
                 }
                 return hit != nullptr;
             });
    return hit;
}

void H_CRTWexelList::Invalidate()
{
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 if (child->m_bOn) child->Invalidate();
                 return false;
             });
}

// Children marked m_bStartHidden are passed over, while TurnOff switches off the marked ones too.
// After TurnOff and then TurnOn on the list, a marked child therefore has to be turned on by
// itself.
void H_CRTWexelList::TurnOn()
{
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 if (!child->m_bStartHidden) child->TurnOn();
                 return false;
             });
}

void H_CRTWexelList::TurnOff()
{
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 child->TurnOff();
                 return false;
             });
}

void H_CRTWexelList::SetParent(H_CRunTimeWexel* parent)
{
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 child->SetParent(parent);
                 return false;
             });
}

// Tells the children who their owner is; the list's own contents and m_bOwnsChildren do not
// change.
void H_CRTWexelList::SetChildrenOwner(H_CRunTimeWexel* owner)
{
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 child->SetOwner(owner);
                 return false;
             });
}

// Children count whether they are on or off. The list neither sets nor reads emptyFlag but passes
// it to each child, so the caller must give it a starting value if it wants to rely on it. An
// empty list gives the rectangle of zeros.
H_CRect H_CRTWexelList::GetUpdateRect(int* emptyFlag)
{
    H_CRect total{0, 0, 0, 0};
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 total = UnionRect(total, child->GetUpdateRect(emptyFlag));
                 return false;
             });
    return total;
}

H_CRect H_CRTWexelList::GetRect()
{
    H_CRect total{0, 0, 0, 0};
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 total = UnionRect(total, child->GetRect());
                 return false;
             });
    return total;
}

// Keeps the list in rising depth, bottom first, which the walks rely on for their order. The child
// goes before the first one that is deeper in number, so it lands above its equals: depth 3 put
// into 1, 3, 3, 5 takes index 3. This holds only if the list was in order before. A child must not
// be inserted twice, since destroying the list deletes per entry.
void H_CRTWexelList::InsertChild(H_CRunTimeWexel* child)
{
    if (!child) return;
    auto at = std::find_if(m_children.begin(), m_children.end(),
                           [&](H_CRunTimeWexel* other) { return other->m_sDepth > child->m_sDepth; });
    m_children.insert(at, child);
}

// Puts the child on top whatever its depth, so the list may need SortByDepth before InsertChild
// can place others correctly.
void H_CRTWexelList::AppendChild(H_CRunTimeWexel* child)
{
    if (child) m_children.push_back(child);
}

// Searches from the top, so among children sharing a resource id the topmost is found.
H_CRunTimeWexel* H_CRTWexelList::FindChild(int16_t resId)
{
    for (int i = GetCount() - 1; i >= 0; --i)
        if (m_children[i]->ResID == resId) return m_children[i];
    return nullptr;
}

// Must go on comparing pointers without following the one it is given: NextIndex passes in
// children that may already be destroyed. The answer -1 tells it that the child has left.
int H_CRTWexelList::IndexOfChild(H_CRunTimeWexel* child)
{
    for (int i = GetCount() - 1; i >= 0; --i)
        if (m_children[i] == child) return i;
    return -1;
}

// Null for an index out of range, which lets NextIndex ask about a position that no longer exists.
H_CRunTimeWexel* H_CRTWexelList::ChildAt(int index)
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_children[index];
}

// The pointer that was there is overwritten, not deleted, and the new child's depth is not looked
// at. Both are left to the caller.
void H_CRTWexelList::SetChildAt(int index, H_CRunTimeWexel* child)
{
    if (index < 0 || index >= GetCount()) return;
    m_children[index] = child;
}

void H_CRTWexelList::RemoveChild(H_CRunTimeWexel* child, bool destroy)
{
    auto at = std::find(m_children.begin(), m_children.end(), child);
    // A child that is not in this list is left alone, even when destroy is true.
    if (at == m_children.end()) return;
    // Out of the list before it is deleted, so a walk or search started from its destructor does
    // not meet it.
    m_children.erase(at);
    if (destroy)
    {
        child->SetOwner(nullptr);
        delete child;
    }
}

// Empties the list from the top down. Emptiness is tested again on each pass, so a destructor that
// removes other children as well does not upset the loop. Without destroy the objects live on, and
// the list merely forgets them.
void H_CRTWexelList::RemoveAllChildren(bool destroy)
{
    // Each child leaves the list before it is destroyed, so its destructor finds the list whole.
    while (!m_children.empty())
    {
        H_CRunTimeWexel* child = m_children.back();
        m_children.pop_back();
        if (destroy) delete child;
    }
}

void H_CRTWexelList::MoveChildren(int32_t x, int32_t y)
{
    WalkUp(*this,
           [&](H_CRunTimeWexel* child)
           {
               // Measured from the position loaded with the child, not from where it is now, so
               // repeated calls do not add up: a child loaded at 100, 50 goes to 110, 50 for an
               // offset of 10, 0, however often that is given.
               child->SetPosition(child->m_ptLoaded.x + x, child->m_ptLoaded.y + y);
               return false;
           });
}

int H_CRTWexelList::LoadImagesOfType(uint32_t wexId)
{
    int stopped = 0;
    WalkDown(*this,
             [&](H_CRunTimeWexel* child)
             {
                 // Children of other types are passed over and cannot stop the walk; a matching
                 // one that answers RT_IGNORED does.
                 if (child->WexID != wexId) return false;
                 return (stopped = child->LoadImages() == RT_IGNORED) != 0;
             });
    return stopped;
}

// qsort hands over addresses of the list's entries, which are pointers themselves, hence the
// double indirection. Depths 2 and 5 give -3, so the lower number sorts towards the bottom.
static int CompareDepth(const void* a, const void* b)
{
    const H_CRunTimeWexel* left = *static_cast<H_CRunTimeWexel* const*>(a);
    const H_CRunTimeWexel* right = *static_cast<H_CRunTimeWexel* const*>(b);
    return left->m_sDepth - right->m_sDepth;
}

// qsort promises no order between equal elements, so children of the same depth may change places
// here, whereas InsertChild keeps them in order of arrival.
void H_CRTWexelList::SortByDepth()
{
    if (m_children.size() > 1)
        std::qsort(m_children.data(), m_children.size(), sizeof(H_CRunTimeWexel*), CompareDepth);
}

// The one table of the object factory: the record types that become objects.
namespace
{
struct FactoryEntry
{
    uint32_t type;
    // A plain function pointer, so the creating lambdas may not capture anything.
    H_CRunTimeWexel* (*create)();
};

// A new record type needs a row here to be loadable. The casts give the lambdas the base pointer
// as their return type; without them they would return the derived type and not convert to create.
const FactoryEntry kFactory[] = {
    {kGroupWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTGroup); }},
    {kFrameWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTFrame); }},
    {kAnimationWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTAnimation); }},
    {kButtonWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTButton); }},
    {kPushButtonWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTPushButton); }},
    {kSpriteWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTSprite); }},
    {kColorFrameWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTColorFrame); }},
    {kFontWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTFont); }},
    {kTextOutWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTTextOut); }},
    {kScrollBarWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTScrollBar); }},
    {kListBoxWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTListBox); }},
    {kComboBoxWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTComboBox); }},
    {kRadioGroupWexID, [] { return static_cast<H_CRunTimeWexel*>(new H_CRTRadioGroup); }},
};
} // namespace

// The header buffer carries state between calls: on entry it holds the header of the record to
// handle. For an end-of-group record the following header is read into it before returning, so the
// enclosing list goes on with the record after the group. If that read fails, the answer is
// RT_UNKNOWN_RECORD instead of RT_END_OF_GROUP.
int H_CRTWexelList::CreateFromRecord(platform::File* file, uint8_t* header)
{
    uint32_t type = WexReadU32(header);
    // Not consumed: every enclosing group ends at the same header.
    if (type == kWexTypeEndAll) return RT_END_OF_GROUP;
    if (type == kWexTypeEndGroup)
    {
        return H_CRunTimeWexel::ReadNextHeader(file, header) == RT_SUCCESS ? RT_END_OF_GROUP
                                                                           : RT_UNKNOWN_RECORD;
    }
    H_CRunTimeWexel* object = CreateForType(type);
    return object ? LoadAndInsert(object, file, header) : RT_UNKNOWN_RECORD;
}

// The caller owns the new object. Null means that the table has no row for the type, which
// CreateFromRecord turns into RT_UNKNOWN_RECORD.
H_CRunTimeWexel* H_CRTWexelList::CreateForType(uint32_t type)
{
    for (const FactoryEntry& entry : kFactory)
        if (entry.type == type) return entry.create();
    return nullptr;
}

// Takes over the object: it ends up in the list or, when its Load fails, deleted, so the caller
// must not use it after a failure.
int H_CRTWexelList::LoadAndInsert(H_CRunTimeWexel* object, platform::File* file, uint8_t* header)
{
    if (!object) return RT_UNKNOWN_RECORD;
    if (object->Load(file, header) != RT_SUCCESS)
    {
        delete object;
        return RT_UNKNOWN_RECORD;
    }
    // Inserted only once loaded, so a record that failed does not enter the list and InsertChild
    // places the object by the depth it has after loading.
    InsertChild(object);
    object->Invalidate();
    return RT_RECORD_LOADED;
}
