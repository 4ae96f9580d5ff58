// The image widget: its record, its image index over frames, states and zoom levels, the images it
// holds and locks, drawing (keyed, blended, through a companion, reduced for the map), animation on
// the scene's pulse and its mouse answers.
#include "Source/RunTime/runtime/Frame.h"

#include "Source/RunTime/runtime/MapViewZoom.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "lib/ArrayList.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/StageGuard.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The file flag word's bits that land elsewhere in the frame's flags.
struct FileFlagMove
{
    uint32_t fileBit;
    uint32_t flag;
};
// File bits 7 and 8 are neither here nor in the kept mask: bit 7 is dropped, and LoadData tests
// bit 8 by itself.
constexpr FileFlagMove kFileFlagMoves[] = {
    {1u << 9, kFrameTwoImages},  {1u << 10, kFrameOnce},    {1u << 11, kFrameAllFrames},
    {1u << 12, kFrameAllStates}, {1u << 13, kFramePreload}, {1u << 14, kFrameZoomLevel3},
};
constexpr uint32_t kFileFlagsKept = 0x7F; // file bits 0 to 6 are flag bits 0 to 6
// Never stored in the frame's flags: it acts once, at load, on the base image's entry.
constexpr uint32_t kFilePermanentBase = 1u << 8;

// What CopyTo carries over of the flags; forward, preload and the held-lock mark stay the target's.
constexpr uint32_t kCopiedFlags = kFrameHitFollowsRect | kFrameSizeFollowsImage | kFrameTransparent |
                                  kFrameMapZoom | kFrameZoomLevel3 | kFrameAnimating | kFrameToggle |
                                  kFramePingPong | kFrameOnce | kFrameTwoImages | kFrameAllFrames |
                                  kFrameAllStates;

constexpr int kLockedSetCapacity = 1;
constexpr int kLockedSetGrowth = 32;

int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(GetLE32(p));
}

// The cast brings back the sign: the bytes FF FF read as -1, so counts and frame numbers from the
// file can be negative.
int16_t ReadI16(const uint8_t* p)
{
    return static_cast<int16_t>(GetLE16(p));
}

void SetFlag(uint32_t& flags, uint32_t flag, bool on)
{
    flags = on ? flags | flag : flags & ~flag;
}

// Gives back the one lock that CollectImageSet took for each entry. The set is not emptied, so the
// caller must drop it, or a second call would unlock the entries twice.
void UnlockAll(ArrayList& set)
{
    for (int i = 0; i < set.getUsedSize(); ++i)
        if (auto* entry = static_cast<H_CDibStruct*>(set.get(i))) entry->Unlock();
}
} // namespace

H_CRTFrame::H_CRTFrame() : m_pLockedSet(new ArrayList(false, false, kLockedSetCapacity, kLockedSetGrowth)) {}

H_CRTFrame::~H_CRTFrame()
{
    // The entries belong to the image list, which may be gone already.
    delete[] m_pHolds;
    m_pHolds = nullptr;
    delete m_pLockedSet;
    m_pLockedSet = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Image indexes and entries

int32_t H_CRTFrame::GetImageIndex(int32_t state, int32_t frame, int32_t base, int32_t zoomed,
                                  int32_t stateCount, int32_t frameCount, bool twoImages)
{
    if (base < 0) return -1;
    // Images lie with the state running fastest, then the frame, then the zoom level, and a pair
    // takes two places. With base 100, 4 states and 3 frames, frame 1 in state 2 is 100 + (1 * 4 +
    // 2) = 106; at zoom 1 it is 100 + ((3 + 1) * 4 + 2) = 118; unzoomed with pairs it is 112. The
    // 64-bit arithmetic keeps large counts from wrapping before the range check.
    const int64_t z = zoomed >= 1 ? zoomed : 0;
    const int64_t k = twoImages ? 2 : 1;
    const int64_t index = base + ((z * frameCount + frame) * stateCount + state) * k;
    // A file's counts may point anywhere: outside the list's range there is no image.
    if (index < 0 || index > std::numeric_limits<int32_t>::max()) return -1;
    return static_cast<int32_t>(index);
}

int H_CRTFrame::GetImageZoom() const
{
    // The zoom shifts the index only for a map-zoomed frame whose filter is kFrameEveryZoomLevel;
    // otherwise the unshifted images are used at every level.
    if (!(m_uFlags & kFrameMapZoom) || m_uZoomFilter != kFrameEveryZoomLevel) return 0;
    return GetToolkitMapZoomLevel();
}

// The zoom is left out on purpose: m_iCurrentImage stays valid when the map's zoom changes, and
// GetZoomedImageIndex adds the level at each lookup.
int32_t H_CRTFrame::CalcImageIndex() const
{
    return GetImageIndex(m_sCurrentState, m_sCurrentFrame, m_iBaseImage, 0, m_sStateCount, m_sFrameCount,
                         (m_uFlags & kFrameTwoImages) != 0);
}

int32_t H_CRTFrame::GetZoomedImageIndex() const
{
    // The current index already contains state and frame, so both are passed as 0 and only whole
    // zoom blocks are added: 106 with 3 frames and 4 states becomes 106 + 12 = 118 at zoom 1.
    return GetImageIndex(0, 0, m_iCurrentImage, GetImageZoom(), m_sStateCount, m_sFrameCount,
                         (m_uFlags & kFrameTwoImages) != 0);
}

bool H_CRTFrame::IsImageListLoaded()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    return scene && scene->IsImageListLoaded() && scene->GetDibList();
}

H_CDibStruct* H_CRTFrame::GetImageEntry(int32_t index)
{
    if (index < 0) return nullptr;
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    H_CDibList* list = scene ? scene->GetDibList() : nullptr;
    return list ? list->GetDibStruct(index) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading

int H_CRTFrame::LoadData(platform::File* file)
{
    uint8_t p[kFramePayloadSize];
    // The head is read whole before a field is stored, so a short record leaves the frame as it
    // was.
    if (!file || file->read(p, sizeof(p)) != sizeof(p)) return RT_SHORT_PAYLOAD;
    m_uReserved = GetLE32(p);
    m_rcHit = H_CRect{ReadI32(p + 4), ReadI32(p + 8), ReadI32(p + 12), ReadI32(p + 16)};
    m_ptSourceOffset = H_CPoint{ReadI32(p + 20), ReadI32(p + 24)};
    m_iBaseImage = ReadI32(p + 32);
    m_iCurrentImage = m_iBaseImage;
    m_sFrameCount = ReadI16(p + 44);
    m_sStateCount = ReadI16(p + 46);
    m_uAnimPeriod = GetLE16(p + 48);
    m_iFirstFrame = ReadI32(p + 52);
    m_iLastFrame = ReadI32(p + 56);
    const uint32_t word = GetLE32(p + 60);
    // The flags are rebuilt from the file word, but the held-lock mark must survive: it records a
    // lock really taken on the held entry, and without it nothing would give that lock back.
    uint32_t flags = (m_uFlags & (kFrameForward | kFrameHeldLocked)) | (word & kFileFlagsKept);
    for (const FileFlagMove& move : kFileFlagMoves)
        if (word & move.fileBit) flags |= move.flag;
    m_uFlags = flags;
    if ((word & kFilePermanentBase) && m_iBaseImage != -1)
        if (H_CDibStruct* base = GetImageEntry(m_iBaseImage)) base->SetPermanent();
    m_bAlpha = p[64];
    m_cAlphaStepFrame = static_cast<int8_t>(p[66]);
    m_cAlphaStepState = static_cast<int8_t>(p[67]);

    int result = RT_SUCCESS;
    // The old table and its count go before the new one is read, so a short read leaves no holds
    // rather than a count without an array.
    delete[] m_pHolds;
    m_pHolds = nullptr;
    m_sHoldCount = 0;
    const int16_t count = ReadI16(p + 68);
    if (count > 0)
    {
        // Four bytes an entry, the frame number and then its pulse count: 3 holds take 12 bytes.
        std::vector<uint8_t> table(static_cast<size_t>(count) * 4);
        if (file->read(table.data(), table.size()) != table.size())
            result = RT_SHORT_PAYLOAD;
        else
        {
            m_pHolds = new H_CFrameHold[static_cast<size_t>(count)];
            for (int i = 0; i < count; ++i)
                m_pHolds[i] =
                    H_CFrameHold{ReadI16(&table[(size_t)i * 4]), GetLE16(&table[(size_t)i * 4 + 2])};
            m_sHoldCount = count;
        }
    }
    // A frame sized by its image has no size yet; SetRTData takes it from the image entry and
    // builds the rectangle then.
    if (!(m_uFlags & kFrameSizeFollowsImage)) RecalcRect();
    return result;
}

int H_CRTFrame::SetRTData()
{
    H_CRunTimeWexel::SetRTData();
    m_iCurrentImage = CalcImageIndex();
    if (m_uFlags & kFrameSizeFollowsImage)
    {
        // The base image gives the size for all frames and states, whichever is current. Without
        // an entry the frame has zero size.
        H_CDibStruct* entry = GetImageEntry(m_iBaseImage);
        m_iWidth = entry ? entry->GetWidth() : 0;
        m_iHeight = entry ? entry->GetHeight() : 0;
        RecalcRect();
    }
    return RT_SUCCESS;
}

int H_CRTFrame::LoadImages()
{
    m_iCurrentImage = CalcImageIndex();
    // Locks are taken here only while the frame is off, which is why TurnOn calls this before it
    // sets m_bOn. On a frame that is on, GetCurrentDib moves the lock as the image changes.
    if (!m_bOn)
    {
        if (m_pHeldImage && !(m_uFlags & kFrameHeldLocked))
        {
            m_pHeldImage->Lock();
            m_uFlags |= kFrameHeldLocked;
        }
        // An off frame collects nothing, so this swaps in an empty set and releases what the old
        // one held.
        LockImageSet();
    }
    return RT_SUCCESS;
}

int H_CRTFrame::UnloadImages()
{
    // The held pointer outlives its lock, so LoadImages can lock the same entry again when the
    // frame next turns on.
    if (m_uFlags & kFrameHeldLocked)
    {
        if (m_pHeldImage) m_pHeldImage->Unlock();
        // With the frame off this lets the whole set go; with the frame still on it takes the
        // set's locks afresh.
        LockImageSet();
        m_uFlags &= ~kFrameHeldLocked;
    }
    return RT_SUCCESS;
}

int H_CRTFrame::PreloadImages()
{
    // May run on an image worker: the index is worked out here and nothing of the frame is stored.
    if (!(m_uFlags & kFramePreload)) return RT_SUCCESS;
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    H_CDibList* list = scene ? scene->GetDibList() : nullptr;
    if (!list) return RT_SUCCESS;
    const bool two = (m_uFlags & kFrameTwoImages) != 0;
    const int zoom = GetImageZoom();
    const int32_t current = CalcImageIndex();
    const int32_t shifted = GetImageIndex(0, 0, current, zoom, m_sStateCount, m_sFrameCount, two);
    if (shifted >= 0) list->PreLoadImage(shifted);
    ForEachSetImage([&](int32_t index) { list->PreLoadImage(index); });
    return RT_SUCCESS;
}

// Visits the images of every frame, every state or both, holding the dimension without its flag at
// its current value; with neither flag it visits nothing. With base 100, 3 frames, 4 states,
// current state 2 and only the all-frames flag, it visits 102, 106 and 110. Of a pair only the
// first index is passed.
template <class F> void H_CRTFrame::ForEachSetImage(F&& visit) const
{
    if (!(m_uFlags & (kFrameAllFrames | kFrameAllStates))) return;
    const bool two = (m_uFlags & kFrameTwoImages) != 0;
    const bool allFrames = (m_uFlags & kFrameAllFrames) != 0, allStates = (m_uFlags & kFrameAllStates) != 0;
    const int zoom = GetImageZoom();
    const int32_t frameEnd = allFrames ? m_sFrameCount : m_sCurrentFrame + 1;
    const int32_t stateEnd = allStates ? m_sStateCount : m_sCurrentState + 1;
    for (int32_t f = allFrames ? 0 : m_sCurrentFrame; f < frameEnd; ++f)
        for (int32_t s = allStates ? 0 : m_sCurrentState; s < stateEnd; ++s)
        {
            const int32_t index = GetImageIndex(s, f, m_iBaseImage, zoom, m_sStateCount, m_sFrameCount, two);
            if (index >= 0) visit(index);
        }
}

void H_CRTFrame::CollectImageSet(ArrayList& set)
{
    if (!m_bOn) return;
    ForEachSetImage(
        [&](int32_t index)
        {
            if (H_CDibStruct* entry = GetImageEntry(index))
            {
                entry->Lock();
                set.add(entry);
            }
        });
}

void H_CRTFrame::LockImageSet()
{
    // Without a loaded list the old set is left alone, because its entries belong to that list and
    // may be gone.
    if (!IsImageListLoaded()) return;
    // The new set is locked before the old is let go, so that images in both never unload between.
    auto* set = new ArrayList(false, false, kLockedSetCapacity, kLockedSetGrowth);
    CollectImageSet(*set);
    if (m_pLockedSet)
    {
        UnlockAll(*m_pLockedSet);
        delete m_pLockedSet;
    }
    m_pLockedSet = set;
}

// The only place where the held image changes. Setters merely store an index; the next call here
// notices that frame, state, zoom or base now leads to another entry and moves the lock over.
H_CDib* H_CRTFrame::GetCurrentDib()
{
    const int32_t index = GetZoomedImageIndex();
    H_CDibStruct* entry = GetImageEntry(index);
    if (!entry && index >= 0 && theLogger)
        theLogger->log(LOG_WARNING, "Frame %s: image %d is not in the image list", m_strLabel.c_str(), index);
    if (entry != m_pHeldImage)
    {
        // The held-lock mark says whether the old entry is locked, on or off.
        if (m_pHeldImage && (m_uFlags & kFrameHeldLocked)) m_pHeldImage->Unlock();
        // Cleared before the new entry is stored, or the next swap would unlock an entry that was
        // never locked.
        m_uFlags &= ~kFrameHeldLocked;
        m_pHeldImage = entry;
        // An off frame notes the entry without locking it; LoadImages takes that lock when the
        // frame turns on.
        if (m_bOn && entry)
        {
            entry->Lock();
            m_uFlags |= kFrameHeldLocked;
        }
    }
    return m_pHeldImage ? m_pHeldImage->GetDib() : nullptr;
}

H_CDib* H_CRTFrame::GetAltDib()
{
    return nullptr;
}

H_CDib* H_CRTFrame::GetBaseDib()
{
    if (m_iBaseImage == -1) return nullptr;
    H_CDibStruct* entry = GetImageEntry(m_iBaseImage);
    // Asks for pixels without touching the held image or its lock, so a hit test does not disturb
    // what drawing holds.
    if (m_pHeldImage && m_pHeldImage == entry) return m_pHeldImage->GetDib();
    return entry ? entry->GetDib() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void H_CRTFrame::GetDrawMode(int& mode)
{
    const bool keyed = (m_uFlags & kFrameTransparent) != 0;
    const bool two = (m_uFlags & kFrameTwoImages) != 0;
    // At full alpha the caller's mode stands, apart from the two plain copies turned into their
    // keyed forms and the masked mode for an unkeyed pair.
    if (m_bAlpha == 255)
    {
        if (keyed)
        {
            if (mode == DIB_DRAW_COPY)
                mode = DIB_DRAW_KEYED;
            else if (mode == DIB_DRAW_COPY_BOTTOM_UP)
                mode = DIB_DRAW_KEYED_BOTTOM_UP;
        }
        else if (two)
            mode = DIB_DRAW_MASKED;
        return;
    }
    // Below full alpha the caller's mode no longer counts. Keying is tested first, so a keyed pair
    // is drawn keyed with alpha, not masked.
    mode = keyed ? DIB_DRAW_KEYED_ALPHA : two ? DIB_DRAW_MASKED : DIB_DRAW_ALPHA;
}

// Fades by position in the strip: alpha 255 with a state step of -40 gives 175 in state 2.
uint8_t H_CRTFrame::CalcSteppedAlpha() const
{
    if (!m_cAlphaStepFrame && !m_cAlphaStepState) return m_bAlpha;
    const int sum = m_bAlpha + m_cAlphaStepState * m_sCurrentState + m_cAlphaStepFrame * m_sCurrentFrame;
    return static_cast<uint8_t>(sum);
}

bool H_CRTFrame::CalcDrawRects(const H_CRect& clip, H_CRect& dest, H_CRect& source) const
{
    if (!IntersectRect(dest, clip, m_rcScreen)) return false;
    source = dest;
    // The source is relative to the frame's corner. A frame at x 100 and 40 wide, clipped at x
    // 120, has a destination of 100 to 120 and a source of 0 to 20. The source offset is not added
    // here but handed to the surface with the draw call.
    OffsetRect(source, -m_iX, -m_iY);
    return true;
}

bool H_CRTFrame::CalcDrawOffsetRects(const H_CRect& clip, H_CPoint offset, H_CRect& dest,
                                     H_CRect& source) const
{
    // The clip is moved into the frame's coordinates, cut there, and the result moved back. With
    // offset 500, a clip of 0 to 640 becomes 500 to 1140; a frame at 600 to 700 lands at 100 to
    // 200 and its source is 0 to 100.
    H_CRect view = clip;
    OffsetRect(view, offset.x, offset.y);
    H_CRect meet;
    if (!IntersectRect(meet, view, m_rcScreen)) return false;
    dest = meet;
    OffsetRect(dest, -offset.x, -offset.y);
    source = meet;
    OffsetRect(source, -m_iX, -m_iY);
    return true;
}

void H_CRTFrame::ReportDrawFailure(const unsigned int* code, const std::exception* e)
{
    char stage[512];
    // A long label is cut to fit the buffer, which can cost the message its ids but never overruns
    // it.
    std::snprintf(stage, sizeof(stage), "Error Drawing Frame Object - %s WexID:%d, ResID:%d",
                  m_strLabel.c_str(), static_cast<int>(WexID), ResID);
    if (code)
        ReportStageCException(*code, stage);
    else if (e)
        ReportStageFrameworkException(*e, stage);
    else
        ReportStageException(stage);
}

H_CDib* H_CRTFrame::GetDrawableDib(bool offset)
{
    if (!m_bOn) return nullptr;
    H_CDib* dib = GetCurrentDib();
    // An offset draw rebuilds an empty rectangle from the present position and size; if the size
    // is still zero it stays empty and the rectangle step ends the draw.
    if (dib && offset && IsRectEmpty(m_rcScreen) && (m_uFlags & kFrameSizeFollowsImage)) RecalcRect();
    return dib;
}

void H_CRTFrame::DrawThrough(H_CDisplay* surface, H_CDib* dib, H_CRect dest, const H_CRect& source, int mode,
                             const H_CZoomScaler* scaler, const H_CDibDrawParams& params) const
{
    if (!surface) return;
    // A missing or disabled scaler means an unreduced draw, so callers need not tell the two
    // apart.
    if (scaler && scaler->IsEnabled())
        surface->ReduceDrawDib(dib, *scaler, dest, source, m_ptSourceOffset, mode,
                               (m_uFlags & kFrameMapZoom) != 0, &params);
    else
        surface->DrawDib(dib, dest, source, m_ptSourceOffset, mode, &params);
}

int H_CRTFrame::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    RunDrawGuarded(
        [&]
        {
            H_CDib* dib = GetDrawableDib(false);
            if (!dib) return;
            GetDrawMode(mode);
            H_CRect dest, source;
            if (!CalcDrawRects(clip, dest, source)) return;
            const bool two = (m_uFlags & kFrameTwoImages) != 0;
            H_CDibDrawParams params;
            // A companion carries the alpha per pixel; the steps fade only single images.
            params.m_dwWord0 = two ? m_bAlpha : CalcSteppedAlpha();
            const int32_t index = two ? GetZoomedImageIndex() : -1;
            // The companion sits right after its image, so index 112 passes 113. Zero means no
            // companion.
            params.m_dwWord1 = index == -1 ? 0 : static_cast<uint32_t>(index + 1);
            DrawThrough(surface, dib, dest, source, mode, nullptr, params);
            // Reached only after a draw: a frame that is off, has no pixels or lies outside the
            // clip stays dirty.
            ClearDirty();
        });
    return RT_SUCCESS;
}

// The generic arguments carry the scaler's address in value1 (0 for none) and the draw mode in
// value2; value3 is not read. The scaler must live until the call returns.
int H_CRTFrame::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                           intptr_t value2, intptr_t value3)
{
    RunDrawGuarded(
        [&]
        {
            H_CDib* dib = GetDrawableDib(true);
            if (!dib) return;
            int mode = static_cast<int>(value2);
            GetDrawMode(mode);
            H_CRect dest, source;
            if (!CalcDrawOffsetRects(clip, offset, dest, source)) return;
            H_CDibDrawParams params;
            params.m_dwWord0 = CalcSteppedAlpha();
            const int32_t index = (m_uFlags & kFrameTwoImages) ? GetZoomedImageIndex() : -1;
            params.m_dwWord1 = index == -1 ? 0 : static_cast<uint32_t>(index + 1);
            DrawThrough(surface, dib, dest, source, mode, reinterpret_cast<const H_CZoomScaler*>(value1),
                        params);
            ClearDirty();
        });
    return RT_SUCCESS;
}

H_CRect H_CRTFrame::GetDirtyRect()
{
    // Only an image already loaded is asked: invalidating never loads pixels.
    H_CDibStruct* entry = GetImageEntry(GetZoomedImageIndex());
    if (!entry || !entry->IsLoaded()) return m_rcScreen;
    H_CDib* dib = entry->GetDib();
    if (!dib || !dib->GetFormat().storedTrimmed) return m_rcScreen;
    // A copy, since the trim is grown and moved below and the image's own rectangle must stay as
    // it is.
    H_CRect trim = dib->m_rcTrim;
    if (m_uFlags & kFrameMapZoom) GetToolkitMapScaler().GrowRect(trim);
    // From image to screen coordinates: image column m_ptSourceOffset.x lies on the frame's left
    // edge. With the frame at x 100 and an offset of 10, a trim starting at column 30 starts on
    // screen at 120.
    OffsetRect(trim, m_iX - m_ptSourceOffset.x, m_iY - m_ptSourceOffset.y);
    H_CRect dirty;
    if (!IntersectRect(dirty, trim, m_rcScreen)) return H_CRect{0, 0, 0, 0};
    return dirty;
}

// ---------------------------------------------------------------------------------------------
// Animation

int H_CRTFrame::Pulse()
{
    if (!(m_uFlags & kFrameAnimating) || m_sFrameCount <= 1 || !m_bOn) return RT_SUCCESS;
    // A hold of 3 lets the next three pulses only count down; the fourth moves on.
    if (m_uHoldCountdown)
    {
        --m_uHoldCountdown;
        return RT_SUCCESS;
    }
    const int32_t current = m_sCurrentFrame;
    int32_t f;
    if (m_uFlags & kFrameToggle)
        f = current == m_iFirstFrame ? m_iLastFrame : m_iFirstFrame;
    else
    {
        f = (m_uFlags & kFrameForward) ? current + 1 : current - 1;
        // A ping-pong turns without showing the end frame twice: over 0 to 3 it runs 0 1 2 3 2 1 0
        // 1.
        if (f < m_iFirstFrame)
        {
            // Once is tested before ping-pong here but after it at the upper end, so a frame with
            // both runs 0 1 2 3 2 1 0 and then stops. The direction is set forward again for the
            // next run.
            if (m_uFlags & kFrameOnce)
            {
                f = m_iFirstFrame;
                m_uFlags = (m_uFlags & ~kFrameAnimating) | kFrameForward;
            }
            else if (m_uFlags & kFramePingPong)
            {
                f = m_iFirstFrame + 1;
                m_uFlags |= kFrameForward;
            }
            else
                f = m_iLastFrame;
        }
        else if (f > m_iLastFrame)
        {
            if (m_uFlags & kFramePingPong)
            {
                f = m_iLastFrame - 1;
                m_uFlags &= ~kFrameForward;
            }
            else
            {
                // A forward run that plays once also ends back on the first frame, not on the
                // last.
                f = m_iFirstFrame;
                if (m_uFlags & kFrameOnce) m_uFlags = (m_uFlags & ~kFrameAnimating) | kFrameForward;
            }
        }
    }
    // Invalidated before and after the change, because the dirty rectangle depends on the image
    // shown: the old image's area must be repainted as well as the new one's.
    Invalidate();
    // The range comes from the file and may pass the frame count. Such a frame becomes -1, which
    // StoreFrame ignores; casting it straight to 16 bits could turn 65536 into a valid 0.
    StoreFrame(static_cast<int16_t>(f >= 0 && f < m_sFrameCount ? f : -1));
    Invalidate();
    // The holds must be in rising frame order, as the loop stops at the first later frame. Of two
    // holds for one frame the last counts.
    for (int i = 0; i < m_sHoldCount && m_pHolds[i].m_sFrame <= f; ++i)
        if (m_pHolds[i].m_sFrame == f) m_uHoldCountdown = m_pHolds[i].m_uPulses;
    if (!(m_uFlags & kFrameAnimating))
    {
        SubmitCommand(kFrameAnimationEndedCommand, 0);
        StopPulse();
    }
    return RT_SUCCESS;
}

void H_CRTFrame::SetAnimating(bool on)
{
    // Asking for the state already set changes nothing, so a running hold is not cut short by a
    // repeated call.
    if (m_sFrameCount <= 1 || ((m_uFlags & kFrameAnimating) != 0) == on) return;
    m_uHoldCountdown = 0;
    SetFlag(m_uFlags, kFrameAnimating, on);
    // The pulse may start while the frame is off: Pulse then does nothing, and TurnOn tests
    // m_bPulsing before starting one itself.
    if (!on)
        StopPulse();
    else if (!m_bPulsing)
        StartPulse(static_cast<int16_t>(m_uAnimPeriod));
}

void H_CRTFrame::SetFrameRange(int32_t first, int32_t last)
{
    // The range is clamped to the frames there are: -2 to 20 on 8 frames becomes 0 to 7.
    m_iFirstFrame = first < 0 ? 0 : first;
    m_iLastFrame = last > m_sFrameCount - 1 ? m_sFrameCount - 1 : last;
    int32_t f = m_sCurrentFrame;
    if (m_uFlags & kFrameToggle)
    {
        // A toggle shows only the two ends, so a frame between them goes to the first even though
        // it is in range.
        if (f != m_iFirstFrame && f != m_iLastFrame) f = m_iFirstFrame;
    }
    else if (f < m_iFirstFrame)
        f = m_iFirstFrame;
    else if (f > m_iLastFrame)
        f = m_iLastFrame;
    if (f == m_sCurrentFrame) return;
    Invalidate();
    SetFrame(static_cast<int16_t>(f));
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Frames, states and images

void H_CRTFrame::StoreFrame(int16_t frame)
{
    // An index out of range is ignored, not clamped; Pulse relies on this for its -1. The held
    // image and its lock stay until the next GetCurrentDib.
    if (frame < 0 || frame >= m_sFrameCount || frame == m_sCurrentFrame) return;
    m_sCurrentFrame = frame;
    m_iCurrentImage = CalcImageIndex();
}

void H_CRTFrame::StoreState(int16_t state)
{
    if (state < 0 || state >= m_sStateCount || state == m_sCurrentState) return;
    m_sCurrentState = state;
    m_iCurrentImage = CalcImageIndex();
}

void H_CRTFrame::SetFrame(int16_t frame)
{
    Invalidate();
    StoreFrame(frame);
    Invalidate();
}

// The caller must invalidate, or the old frame stays on screen until something else causes a
// redraw.
void H_CRTFrame::SetFrameNoRedraw(int16_t frame)
{
    StoreFrame(frame);
}

void H_CRTFrame::SetState(int16_t state)
{
    Invalidate();
    StoreState(state);
    Invalidate();
}

void H_CRTFrame::SetStateNoRedraw(int16_t state)
{
    StoreState(state);
}

void H_CRTFrame::SetImage(int32_t baseIndex, int16_t frameCount, int16_t stateCount, bool mapZoom, bool zoom3)
{
    // The zoom flags are stored before the comparison, so they change even when the image and its
    // counts stay the same.
    SetFlag(m_uFlags, kFrameMapZoom, mapZoom);
    SetFlag(m_uFlags, kFrameZoomLevel3, zoom3);
    if (baseIndex == m_iBaseImage)
    {
        if (frameCount == m_sFrameCount && stateCount == m_sStateCount) return;
        m_sFrameCount = frameCount;
        m_sStateCount = stateCount;
        m_sCurrentFrame = 0;
        m_sCurrentState = 0;
        m_iCurrentImage = CalcImageIndex();
        return;
    }
    m_iBaseImage = baseIndex;
    // Before the image list is loaded there is no size to take; SetRTData fills it in later.
    if ((m_uFlags & kFrameSizeFollowsImage) && IsImageListLoaded())
        if (H_CDibStruct* entry = GetImageEntry(baseIndex)) SetSize(entry->GetWidth(), entry->GetHeight());
    m_sFrameCount = frameCount;
    m_sStateCount = stateCount;
    m_sCurrentFrame = 0;
    m_sCurrentState = 0;
    // With frame and state at 0 the base is the current index, so nothing needs calculating.
    m_iCurrentImage = baseIndex;
    if (m_bOn) Invalidate();
}

H_CRTFrame* H_CRTFrame::Create(const char* label, int32_t x, int32_t y, int32_t imageIndex)
{
    auto* frame = new H_CRTFrame;
    frame->Init(label, x, y, imageIndex, false, false, 1, 1, false, false, true, false);
    return frame;
}

void H_CRTFrame::Init(const char* label, int32_t x, int32_t y, int32_t imageIndex, bool hitFollowsRect,
                      bool transparent, int16_t frameCount, int16_t stateCount, bool mapZoom, bool zoom3,
                      bool preloadNow, bool twoImages)
{
    WexID = kFrameWexID;
    m_strLabel = label ? label : "";
    SetPosition(x, y);
    SetFlag(m_uFlags, kFrameTransparent, transparent);
    SetFlag(m_uFlags, kFrameTwoImages, twoImages);
    SetImage(imageIndex, frameCount, stateCount, mapZoom, zoom3);
    if (IsImageListLoaded())
    {
        H_CDibStruct* entry = GetImageEntry(m_iBaseImage);
        if (!entry)
            SetSize(0, 0);
        else if (entry->GetWidth() != 0)
            SetSize(entry->GetWidth(), entry->GetHeight());
    }
    if (hitFollowsRect)
    {
        m_uFlags |= kFrameHitFollowsRect;
        // Needed because the flag came after the last placement: only RecalcRect copies the screen
        // rectangle into the hit rectangle.
        RecalcRect();
    }
    if (preloadNow) PreloadImages();
}

void H_CRTFrame::SetImageFlag(bool on)
{
    SetFlag(m_uFlags, kFrameSizeFollowsImage, on);
    RecalcRect();
}

bool H_CRTFrame::HitTestPixel(H_CPoint point)
{
    // A frame without the transparent flag always answers false here, whatever its pixels.
    if (!PtInRect(m_rcScreen, point) || !(m_uFlags & kFrameTransparent)) return false;
    H_CDib* dib = GetBaseDib();
    // The base image answers for all frames and states, in coordinates relative to the frame's
    // corner.
    return dib && dib->IsOpaqueAt(point.x - m_iX, point.y - m_iY);
}

// ---------------------------------------------------------------------------------------------
// Place, state and copies

void H_CRTFrame::RecalcRect()
{
    m_rcScreen = RectAtSize(m_iX, m_iY, m_iWidth, m_iHeight);
    if (m_uFlags & kFrameHitFollowsRect) m_rcHit = m_rcScreen;
}

void H_CRTFrame::SetPosition(int32_t x, int32_t y)
{
    Invalidate();
    m_iX = x;
    m_iY = y;
    RecalcRect();
    Invalidate();
}

// Moves without invalidating either place; a caller that wants a repaint uses SetPosition.
void H_CRTFrame::MoveTo(int32_t x, int32_t y)
{
    m_iX = x;
    m_iY = y;
    RecalcRect();
}

void H_CRTFrame::MoveBy(int32_t dx, int32_t dy)
{
    SetPosition(m_iX + dx, m_iY + dy);
}

void H_CRTFrame::SetOffsetPair(int32_t x, int32_t y)
{
    m_ptSourceOffset = H_CPoint{x, y};
    Invalidate();
}

void H_CRTFrame::SetAlpha(int alpha, int combine)
{
    const int a = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    // Combining multiplies the two as fractions of 255, and the 127 rounds to nearest: 128 on a
    // present alpha of 200 gives 25727 / 255 = 100, and 255 leaves 200 unchanged.
    m_bAlpha = static_cast<uint8_t>(combine ? (a * m_bAlpha + 127) / 255 : a);
}

void H_CRTFrame::TurnOn()
{
    if ((m_uFlags & kFrameAnimating) && !m_bOn && m_sFrameCount > 1 && !m_bPulsing)
        StartPulse(static_cast<int16_t>(m_uAnimPeriod));
    // Must come before m_bOn is set: LoadImages locks the held image only on an off frame, and
    // GetCurrentDib would not lock it later while the entry stays the same.
    LoadImages();
    m_bOn = 1;
    // LoadImages ran while the frame was still off, when the set of every frame or state is empty.
    if (m_uFlags & (kFrameAllFrames | kFrameAllStates)) LockImageSet();
    Invalidate();
}

void H_CRTFrame::TurnOff()
{
    Deactivate(true);
}

void H_CRTFrame::Deactivate(bool releaseImages)
{
    // Read before the base class turns the frame off, so that a second call does not release the
    // images again.
    const bool wasOn = m_bOn != 0;
    if (m_bPulsing) StopPulse();
    m_uHoldCountdown = 0;
    H_CRunTimeWexel::TurnOff();
    // A caller that passes false keeps the locks, and so the images, for a quick return.
    if (!releaseImages || !wasOn) return;
    if (m_pHeldImage) UnloadImages();
    // Without a held image the set of every frame or state is still to be let go.
    if (m_pLockedSet && m_pLockedSet->getUsedSize() > 0) LockImageSet();
}

int H_CRTFrame::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    // The point is a copy, so converting it does not change the caller's.
    ScreenToClient(point);
    return PtInRect(m_rcHit, point) ? RT_HANDLED : RT_IGNORED;
}

int H_CRTFrame::LButtonUp(uint32_t flags, H_CPoint point)
{
    // The qualified call bypasses virtual dispatch, so a derived class that acts on a button press
    // is not triggered by a release or a move.
    return H_CRTFrame::LButtonDown(flags, point);
}

int H_CRTFrame::MouseMove(uint32_t flags, H_CPoint point)
{
    return H_CRTFrame::LButtonDown(flags, point);
}

int H_CRTFrame::CopyTo(H_CRunTimeWexel* target)
{
    if (!target) return 1;
    H_CRunTimeWexel::CopyTo(target);
    auto* frame = dynamic_cast<H_CRTFrame*>(target);
    // A target of another class keeps what the base class copied, and that counts as success.
    if (!frame) return RT_SUCCESS;
    // The held image and the locked set are not copied, as each frame answers for its own locks;
    // the target finds its image at its next GetCurrentDib.
    frame->m_uFlags = (frame->m_uFlags & ~kCopiedFlags) | (m_uFlags & kCopiedFlags);
    frame->m_uReserved = m_uReserved;
    frame->m_iCurrentImage = m_iCurrentImage;
    frame->m_iBaseImage = m_iBaseImage;
    frame->m_rcHit = m_rcHit;
    frame->m_iWidth = m_iWidth;
    frame->m_iHeight = m_iHeight;
    frame->m_ptSourceOffset = m_ptSourceOffset;
    frame->m_sFrameCount = m_sFrameCount;
    frame->m_sCurrentFrame = m_sCurrentFrame;
    frame->m_sStateCount = m_sStateCount;
    frame->m_sCurrentState = m_sCurrentState;
    frame->m_uAnimPeriod = m_uAnimPeriod;
    frame->m_iFirstFrame = m_iFirstFrame;
    frame->m_iLastFrame = m_iLastFrame;
    frame->m_uZoomFilter = m_uZoomFilter;
    frame->m_bAlpha = m_bAlpha;
    frame->m_cAlphaStepFrame = m_cAlphaStepFrame;
    frame->m_cAlphaStepState = m_cAlphaStepState;
    delete[] frame->m_pHolds;
    frame->m_pHolds = nullptr;
    frame->m_sHoldCount = 0;
    if (m_pHolds && m_sHoldCount > 0)
    {
        // A separate array, because each frame deletes its own in the destructor.
        frame->m_pHolds = new H_CFrameHold[static_cast<size_t>(m_sHoldCount)];
        std::memcpy(frame->m_pHolds, m_pHolds, sizeof(H_CFrameHold) * static_cast<size_t>(m_sHoldCount));
        frame->m_sHoldCount = m_sHoldCount;
    }
    return RT_SUCCESS;
}

H_CRunTimeWexel* H_CRTFrame::Clone()
{
    return CloneAs<H_CRTFrame>();
}
