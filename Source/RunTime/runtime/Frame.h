// The toolkit's image widget: one image of an image set in the scene's image list, chosen by a
// frame index (the animation axis) and a state index. It animates on the scene's pulse list with
// holds, toggles, ping-pong and once-runs, fades with an alpha, draws keyed or through a per-pixel
// alpha companion, takes clicks in its hit rectangle and follows the map view's zoom level.
// Buttons, sprites, colour frames and the map's decorations derive from it and reach its fields.
//
// The image list holds, from the base index on, frameCount x stateCount images (each followed by
// its companion with the two-images flag) per map zoom level, level 0 first. The stored current
// index is the level-0 one; the zoom shift is applied where an image is fetched.
#pragma once

#include "Source/RunTime/runtime/RunTimeWexel.h"

#include <cstdint>
#include <exception>

class ArrayList;
class H_CDib;
class H_CDibStruct;
class H_CZoomScaler;
struct H_CDibDrawParams;

constexpr uint32_t kFrameWexID = 107;
// The payload behind the record header, before the hold table.
constexpr int kFramePayloadSize = 72;
// Submitted with parameter 0 when a once-animation has ended.
constexpr uint32_t kFrameAnimationEndedCommand = 513;
// The zoom level filter that lets the map view draw the frame at every level.
constexpr uint16_t kFrameEveryZoomLevel = 0xFFFF;

enum H_CFrameFlags : uint32_t
{
    kFrameHitFollowsRect = 0x0001,   // RecalcRect copies the frame rectangle into the hit rectangle
    kFrameSizeFollowsImage = 0x0002, // the frame takes the base image's width and height
    kFrameTransparent = 0x0004,      // keyed draw modes and the pixel hit test
    kFrameMapZoom = 0x0008,          // the image index is shifted by the map's zoom level
    kFrameAnimating = 0x0010,
    kFrameToggle = 0x0020,   // alternates between the first and the last frame
    kFramePingPong = 0x0040, // reverses at either end
    kFrameForward = 0x0080,  // runs towards higher frames
    kFrameOnce = 0x0100,     // stops at its end
    kFrameAllFrames = 0x0200,
    kFrameAllStates = 0x0400,
    kFramePreload = 0x0800,
    kFrameTwoImages = 0x1000,  // each image is followed by its per-pixel alpha companion
    kFrameHeldLocked = 0x2000, // the held image is locked
    kFrameZoomLevel3 = 0x4000, // with map zoom, also drawn at the map's zoom level 3
    kFrameConstructedFlags = kFrameSizeFollowsImage | kFrameForward | kFrameAllFrames,
};

// One entry of the hold table: the extra pulses to wait on reaching the frame.
struct H_CFrameHold
{
    int16_t m_sFrame;
    uint16_t m_uPulses;
};

class H_CRTFrame : public H_CRunTimeWexel
{
public:
    H_CRTFrame();
    ~H_CRTFrame() override;

    int LoadData(platform::File* file) override;
    int LoadImages() override;
    int UnloadImages() override;
    int PreloadImages() override;
    // value1 is the zoom scaler (const H_CZoomScaler*, null for none), value2 the mode, value3 the
    // flag, which is not used.
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    int Pulse() override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    H_CRect GetDirtyRect() override;
    void TurnOn() override;
    void TurnOff() override;
    void SetPosition(int32_t x, int32_t y) override;
    void SetAlpha(int alpha, int combine) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    // The operations the frame adds, in slot order.
    virtual void Deactivate(bool releaseImages);
    // The bitmap of the current image, holding (and, while on, locking) its entry; null for none.
    virtual H_CDib* GetCurrentDib();
    virtual H_CDib* GetAltDib();
    virtual void LockImageSet();
    // Turns the mode a caller would use for an opaque bitmap into the one this frame needs.
    virtual void GetDrawMode(int& mode);

    static H_CRTFrame* Create(const char* label, int32_t x, int32_t y, int32_t imageIndex);
    void Init(const char* label, int32_t x, int32_t y, int32_t imageIndex, bool hitFollowsRect,
              bool transparent, int16_t frameCount, int16_t stateCount, bool mapZoom, bool zoom3,
              bool preloadNow, bool twoImages);
    void SetImage(int32_t baseIndex, int16_t frameCount, int16_t stateCount, bool mapZoom, bool zoom3);
    void SetFrame(int16_t frame);
    void SetFrameNoRedraw(int16_t frame);
    void SetState(int16_t state);
    void SetStateNoRedraw(int16_t state);
    void SetFrameRange(int32_t first, int32_t last);
    void SetAnimating(bool on);
    void SetImageFlag(bool on);
    void MoveTo(int32_t x, int32_t y);
    void MoveBy(int32_t dx, int32_t dy);
    void SetOffsetPair(int32_t x, int32_t y);
    // Sets or clears flags of H_CFrameFlags, nothing more.
    void SetFrameFlag(uint32_t flag, bool on) { m_uFlags = on ? m_uFlags | flag : m_uFlags & ~flag; }
    // The map zoom level the map view draws the frame at; kFrameEveryZoomLevel for every level.
    void SetZoomFilter(uint16_t filter) { m_uZoomFilter = filter; }
    uint16_t GetZoomFilter() const { return m_uZoomFilter; }
    // base + ((zoomed x frameCount + frame) x stateCount + state) x (2 with two images, else 1); the
    // zoom term only for zoomed >= 1. -1 for a base of -1.
    static int32_t GetImageIndex(int32_t state, int32_t frame, int32_t base, int32_t zoomed,
                                 int32_t stateCount, int32_t frameCount, bool twoImages);
    int32_t GetBaseImage() const { return m_iBaseImage; }
    H_CDib* GetBaseDib();
    bool HitTestPixel(H_CPoint point);

    uint32_t GetFlags() const { return m_uFlags; }
    int16_t GetFrameCount() const { return m_sFrameCount; }
    int16_t GetCurrentFrame() const { return m_sCurrentFrame; }
    int16_t GetStateCount() const { return m_sStateCount; }
    int16_t GetCurrentState() const { return m_sCurrentState; }
    int32_t GetCurrentImageIndex() const { return m_iCurrentImage; }
    uint8_t GetAlpha() const { return m_bAlpha; }
    uint16_t GetHoldCountdown() const { return m_uHoldCountdown; }
    H_CDibStruct* GetHeldImage() const { return m_pHeldImage; }

protected:
    // A copy of this widget as its own class, or nothing if the copy cannot take its data.
    template <class T> H_CRunTimeWexel* CloneAs()
    {
        auto* clone = new T;
        if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
        {
            delete clone;
            return nullptr;
        }
        return clone;
    }

    // The map zoom level that fetched images are shifted by: the map's level with the map-zoom
    // flag and no zoom level filter, else 0.
    int GetImageZoom() const;
    // The index of the current image as it is fetched: zoom-shifted; -1 for none.
    int32_t GetZoomedImageIndex() const;
    // The level-0 index of the current frame and state, as stored.
    int32_t CalcImageIndex() const;
    // Whether the scene's image list has been read, so that its entries can be asked.
    static bool IsImageListLoaded();
    static H_CDibStruct* GetImageEntry(int32_t index);
    // Draw's and DrawOffset's destination and source rectangles; false when nothing is drawn.
    bool CalcDrawRects(const H_CRect& clip, H_CRect& dest, H_CRect& source) const;
    bool CalcDrawOffsetRects(const H_CRect& clip, H_CPoint offset, H_CRect& dest, H_CRect& source) const;
    // The alpha with its per-frame and per-state steps, in 8-bit wrap-around.
    uint8_t CalcSteppedAlpha() const;
    // The image to draw, or null when the frame is off or has none. For DrawOffset (offset) an
    // empty rectangle of a frame sized by its image is recomputed first.
    H_CDib* GetDrawableDib(bool offset);
    // One draw into the display, reduced through the scaler when one is given and on.
    void DrawThrough(H_CDisplay* surface, H_CDib* dib, H_CRect dest, const H_CRect& source, int mode,
                     const H_CZoomScaler* scaler, const H_CDibDrawParams& params) const;

    // Runs a drawing body; a failure is logged as this frame's drawing stage and passed on.
    template <class F> void RunDrawGuarded(F&& body)
    {
        try
        {
            body();
        }
        catch (unsigned int code)
        {
            ReportDrawFailure(&code, nullptr);
            throw;
        }
        catch (const std::exception& e)
        {
            ReportDrawFailure(nullptr, &e);
            throw;
        }
        catch (...)
        {
            ReportDrawFailure(nullptr, nullptr);
            throw;
        }
    }
    void ReportDrawFailure(const unsigned int* code, const std::exception* e);

    ArrayList* m_pLockedSet = nullptr; // not owning: entries locked for all frames or states
    H_CRect m_rcHit{0, 0, 0, 0};
    H_CPoint m_ptSourceOffset{0, 0};
    int32_t m_iFirstFrame = 0;
    int32_t m_iLastFrame = 0;
    uint32_t m_uFlags = kFrameConstructedFlags;
    uint32_t m_uReserved = 0;
    int32_t m_iCurrentImage = -1;
    int32_t m_iBaseImage = -1;
    int16_t m_sFrameCount = 1;
    int16_t m_sCurrentFrame = 0;
    int16_t m_sStateCount = 1;
    int16_t m_sCurrentState = 0;
    uint16_t m_uAnimPeriod = 0;
    uint16_t m_uZoomFilter = kFrameEveryZoomLevel;
    H_CDibStruct* m_pHeldImage = nullptr;
    uint8_t m_bAlpha = 255;
    int8_t m_cAlphaStepFrame = 0;
    int8_t m_cAlphaStepState = 0;
    H_CFrameHold* m_pHolds = nullptr; // owned
    int16_t m_sHoldCount = 0;
    uint16_t m_uHoldCountdown = 0;

private:
    // Stores the frame or state and recomputes the index when it is in range and differs.
    void StoreFrame(int16_t frame);
    void StoreState(int16_t state);
    // Visits the index of every frame (all-frames flag; else the current one) by every state
    // (all-states flag; else the current one), zoom-shifted; nothing without either flag.
    template <class F> void ForEachSetImage(F&& visit) const;
    // Locks and adds the entry of every frame and state that the flags ask for, while on.
    void CollectImageSet(ArrayList& set);
};
