// The device wrapper over our surfaces and the window's presenter.
#include "Source/addraw/DDraw.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/addraw/SurfaceStruct.h"
#include "lib/Logger.h"
#include "platform/Cursor.h"
#include "platform/DebugOutput.h"
#include "platform/Presenter.h"
#include "platform/Video.h"

#include <cstring>

// A macro, so that the logged file and line are those of the failing call. It expands to an
// unqualified DDrawErrorText and so compiles just where that member is in scope.
#define DDRAW_ERROR(message, result) DDrawErrorText(message, result, __FILE__, __LINE__)

namespace
{

H_CDDrawDefaultModes s_defaultModes;
// Both pointers are read once, in the constructor of H_CDDraw, when it is given no source of its
// own. Nothing here deletes them, so whoever sets them keeps ownership and must keep them alive as
// long as the wrappers that took them.
H_CDDrawModeSource* s_pNewModes = nullptr;
H_CDDrawTestDevice* s_pNewTestDevice = nullptr;

const char* ResultText(int32_t result)
{
    switch (result)
    {
    case DD_OK:
        return "No error.";
    case DDERR_GENERIC:
        return "The platform failed.";
    case DDERR_INVALIDPARAMS:
        return "A missing or invalid argument.";
    case DDERR_INVALIDRECT:
        return "The rectangle leaves the surface.";
    case DDERR_UNSUPPORTEDMODE:
        return "The display mode is not offered.";
    case DDERR_SURFACELOST:
        return "The surface was lost: the render device or its targets were reset.";
    case DDERR_SURFACEBUSY:
        return "The surface is busy.";
    case DDERR_LOCKEDSURFACES:
        return "The surface is locked.";
    case DDERR_NOTLOCKED:
        return "The surface was not locked.";
    case DDERR_NOCOOPLEVELSET:
        return "No window was given.";
    case DDERR_OUTOFMEMORY:
        return "Out of memory.";
    default:
        return "Unrecognized error value.";
    }
}

// Answers 0 for a depth outside the four. The callers treat that differently: CreateSurface falls
// back to 4 bytes, CreateBltSurfaces reports failure.
int32_t BytesForDepth(uint32_t depth)
{
    switch (depth)
    {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

} // namespace

int32_t H_CDDrawDefaultModes::EnumModes(const std::function<bool(uint32_t bitCount)>& mode)
{
    // A callback that answers false at 24 ends the enumeration, so 32 is then not offered.
    if (mode(24)) mode(32);
    return DD_OK;
}

// Checks the request without changing the real screen; a positive size at 24 or 32 bits is
// accepted.
int32_t H_CDDrawDefaultModes::SetMode(int32_t width, int32_t height, uint32_t bitCount)
{
    if (width <= 0 || height <= 0) return DDERR_INVALIDPARAMS;
    return bitCount == 24 || bitCount == 32 ? DD_OK : DDERR_UNSUPPORTEDMODE;
}

// Surfaces.

H_CDDrawSurface::H_CDDrawSurface(H_CDDrawDevice* device, const char* name, uint32_t caps, int32_t width,
                                 int32_t height, int32_t bytesPerPixel)
    : m_pDevice(device), m_strName(name), m_dwCaps(caps), m_iWidth(width), m_iHeight(height),
      m_iBytesPerPixel(bytesPerPixel), m_iPitch(0)
{
    // The primary stands for the window and gets no buffer. Its empty m_pixels is what Lock,
    // ColorFill and the source check in Blt use to turn it away.
    if (caps & DDSCAPS_PRIMARYSURFACE) return;
    // Rows start on four-byte boundaries, as the device's surfaces did.
    m_iPitch = (width * bytesPerPixel + 3) & ~3;
    // The pitch, not width times bytes, sizes the buffer: 5 pixels of 3 bytes make 15, rounded up
    // to 16 per row. The pixels start as zeros.
    m_pixels.assign(static_cast<size_t>(m_iPitch) * height, 0);
}

// Lets a test device answer in place of the operation. Callers ask first and return at once on a
// non-zero answer, so a simulated failure leaves the surface's state untouched. Without a test
// device the operation goes ahead.
int32_t H_CDDrawSurface::Ask(H_CDDrawCall call) const
{
    H_CDDrawTestDevice* test = m_pDevice->GetTestDevice();
    return test ? test->Answer(call, m_strName.c_str()) : DD_OK;
}

// Right and bottom are exclusive, so a rectangle may end exactly at the width and height. An empty
// rectangle inside the surface passes, and the copy loops then do nothing; a reversed one is
// refused.
bool H_CDDrawSurface::Contains(const H_CRect& rect) const
{
    return rect.left >= 0 && rect.top >= 0 && rect.right <= m_iWidth && rect.bottom <= m_iHeight &&
           rect.left <= rect.right && rect.top <= rect.bottom;
}

// The key takes effect when this surface is the source of a keyed Blt, not when it is the target.
void H_CDDrawSurface::SetColorKey(uint32_t low, uint32_t high)
{
    m_bColorKey = true;
    m_dwKeyLow = low;
    m_dwKeyHigh = high;
}

// Hands out a direct pointer into the pixel buffer, valid while the surface lives. One lock is
// held at a time, and until Unlock both Blt and ColorFill refuse the surface. The description is
// filled in on success alone.
int32_t H_CDDrawSurface::Lock(H_CDDrawSurfaceDesc& desc)
{
    if (int32_t answer = Ask(H_CDDrawCall::Lock)) return answer;
    if (m_pixels.empty()) return DDERR_INVALIDPARAMS; // the primary has no pixels of ours
    if (m_bLocked) return DDERR_LOCKEDSURFACES;
    m_bLocked = true;
    desc.m_pSurface = m_pixels.data();
    desc.m_lPitch = m_iPitch;
    desc.m_iWidth = m_iWidth;
    desc.m_iHeight = m_iHeight;
    desc.m_dwCaps = m_dwCaps;
    return DD_OK;
}

int32_t H_CDDrawSurface::Unlock()
{
    if (int32_t answer = Ask(H_CDDrawCall::Unlock)) return answer;
    if (!m_bLocked) return DDERR_NOTLOCKED;
    m_bLocked = false;
    return DD_OK;
}

// Brings the screen back after a reset by presenting the surface last passed to the primary's Blt.
// With no reset pending, or nothing shown so far, there is nothing to do and the answer is
// success.
int32_t H_CDDrawSurface::Restore()
{
    if (int32_t answer = Ask(H_CDDrawCall::Restore)) return answer;
    // Our buffers keep their pixels; only the screen is lost, and a present answers its reset
    // with a new texture and an upload of the whole background.
    if (!(m_dwCaps & DDSCAPS_PRIMARYSURFACE)) return DD_OK;
    platform::Presenter* window = m_pDevice->GetWindow();
    if (!window) return DDERR_NOCOOPLEVELSET;
    if (!window->isResetPending() || !m_pShown) return DD_OK;
    const H_CDDrawSurface& shown = *m_pShown;
    // The whole surface is sent, not the rectangle of the blit that found the loss, because the
    // reset took the rest of the picture as well.
    if (!window->present(shown.m_pixels.data(), shown.m_iWidth, shown.m_iHeight, shown.m_iPitch,
                         shown.m_iBytesPerPixel,
                         platform::PresentRect{0, 0, shown.m_iWidth, shown.m_iHeight}))
    {
        // Kept on the device so that DDrawErrorText can log the platform's message in place of the
        // general text for DDERR_GENERIC.
        m_pDevice->SetPlatformError(window->error());
        return DDERR_GENERIC;
    }
    return DD_OK;
}

// Copies a rectangle to the same position in this surface, with no offset or scaling; on the
// primary it presents that part of the source instead. The source must have pixels, and neither
// surface may be locked.
int32_t H_CDDrawSurface::Blt(const H_CRect& rect, H_CDDrawSurface* source, bool keyed)
{
    if (int32_t answer = Ask(H_CDDrawCall::Blt)) return answer;
    if (!source || source->m_pixels.empty()) return DDERR_INVALIDPARAMS;
    if (m_bLocked || source->m_bLocked) return DDERR_LOCKEDSURFACES;
    if (!source->Contains(rect)) return DDERR_INVALIDRECT;

    if (m_dwCaps & DDSCAPS_PRIMARYSURFACE)
    {
        // Remembered before the window checks, so that after the DDERR_SURFACELOST below Restore
        // already knows what to present. The pointer is not owned: the source must outlive any
        // later Restore of the primary.
        m_pShown = source;
        platform::Presenter* window = m_pDevice->GetWindow();
        if (!window) return DDERR_NOCOOPLEVELSET;
        // Nothing is presented while a reset is pending. The caller passes this answer to
        // CheckBltErrors, whose Restore then sends the whole picture.
        if (window->isResetPending()) return DDERR_SURFACELOST;
        if (!window->present(source->m_pixels.data(), source->m_iWidth, source->m_iHeight, source->m_iPitch,
                             source->m_iBytesPerPixel,
                             platform::PresentRect{rect.left, rect.top, rect.right, rect.bottom}))
        {
            m_pDevice->SetPlatformError(window->error());
            return DDERR_GENERIC;
        }
        return DD_OK;
    }

    // The source was checked above; the target needs its own check because it may be smaller. Rows
    // are copied byte for byte, so both surfaces must have the same pixel size.
    if (!Contains(rect) || source->m_iBytesPerPixel != m_iBytesPerPixel) return DDERR_INVALIDRECT;
    const int32_t bpp = m_iBytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(rect.right - rect.left) * bpp;
    // The key compares a pixel's colour bytes; a fourth byte is not part of the colour.
    const uint32_t key = source->m_dwKeyLow & 0x00FFFFFF;
    const bool useKey = keyed && source->m_bColorKey;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
    {
        // Each side steps by its own pitch, since rows may carry padding.
        const uint8_t* from = source->m_pixels.data() + static_cast<size_t>(y) * source->m_iPitch +
                              static_cast<size_t>(rect.left) * bpp;
        uint8_t* to =
            m_pixels.data() + static_cast<size_t>(y) * m_iPitch + static_cast<size_t>(rect.left) * bpp;
        if (!useKey)
        {
            // An unkeyed copy takes every byte of the pixel, the fourth included.
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int32_t x = rect.left; x < rect.right; ++x, from += bpp, to += bpp)
        {
            // The first byte is the lowest: the bytes 10, 20, 30 in hexadecimal read as 0x302010,
            // the same order in which ColorFill writes them.
            uint32_t colour = from[0] | (bpp > 1 ? from[1] << 8 : 0) | (bpp > 2 ? from[2] << 16 : 0);
            if (colour == key) continue;
            // A fourth byte stays this surface's, as the toolkit's own keyed draw leaves it.
            std::memcpy(to, from, static_cast<size_t>(bpp > 3 ? 3 : bpp));
        }
    }
    return DD_OK;
}

// Asks the test device as a Blt, so a simulated blit failure also hits fills. The primary, a
// locked surface and a rectangle that leaves the surface are refused.
int32_t H_CDDrawSurface::ColorFill(const H_CRect& rect, uint32_t value)
{
    if (int32_t answer = Ask(H_CDDrawCall::Blt)) return answer;
    if (m_pixels.empty()) return DDERR_INVALIDPARAMS;
    if (m_bLocked) return DDERR_LOCKEDSURFACES;
    if (!Contains(rect)) return DDERR_INVALIDRECT;
    // Low byte first: 0x302010 is stored as 10, 20, 30 and, on a 4-byte surface, a zero fourth
    // byte. Narrower pixels take just the leading bytes.
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), 0};
    for (int32_t y = rect.top; y < rect.bottom; ++y)
    {
        uint8_t* to = m_pixels.data() + static_cast<size_t>(y) * m_iPitch +
                      static_cast<size_t>(rect.left) * m_iBytesPerPixel;
        for (int32_t x = rect.left; x < rect.right; ++x, to += m_iBytesPerPixel)
            std::memcpy(to, bytes, static_cast<size_t>(m_iBytesPerPixel));
    }
    return DD_OK;
}

// The device object.

H_CDDrawDevice::H_CDDrawDevice(H_CDDrawModeSource* modes, H_CDDrawTestDevice* testDevice, bool accelerated)
    : m_pModes(modes), m_pTestDevice(testDevice), m_bAccelerated(accelerated)
{
}

// Keeps the window that the primary presents to, without owning it. This must succeed before
// CreateSurface, which refuses to work without a window.
int32_t H_CDDrawDevice::SetCooperativeLevel(platform::Presenter* window, uint32_t flags)
{
    if (!window || !window->isCreated()) return DDERR_INVALIDPARAMS;
    m_pWindow = window;
    m_dwCoopFlags = flags;
    return DD_OK;
}

int32_t H_CDDrawDevice::EnumDisplayModes(const std::function<bool(uint32_t bitCount)>& mode)
{
    return m_pModes->EnumModes(mode);
}

int32_t H_CDDrawDevice::SetDisplayMode(int32_t width, int32_t height, uint32_t bitCount)
{
    int32_t result = m_pModes->SetMode(width, height, bitCount);
    // Recorded on success alone, so a refused mode does not alter the pixel size of surfaces
    // created later. Existing surfaces keep theirs.
    if (result == DD_OK) m_dwBitCount = bitCount;
    return result;
}

int32_t H_CDDrawDevice::CreateSurface(const char* name, uint32_t caps, int32_t width, int32_t height,
                                      H_CDDrawSurface** surface)
{
    *surface = nullptr;
    // The result pointer is already null here, so a caller sees null after any failure. On success
    // the caller owns the surface.
    if (!m_pWindow) return DDERR_NOCOOPLEVELSET;
    // The primary is exempt from the size check because it has no buffer; CreateBltSurfaces asks
    // for it with 0 by 0.
    if (!(caps & DDSCAPS_PRIMARYSURFACE) && (width <= 0 || height <= 0)) return DDERR_INVALIDPARAMS;
    // Before a mode is set the surfaces take the widest format.
    int32_t bytes = BytesForDepth(m_dwBitCount);
    *surface = new H_CDDrawSurface(this, name, caps, width, height, bytes ? bytes : 4);
    return DD_OK;
}

// The wrapper.

H_CDDraw::H_CDDraw(H_CDDrawModeSource* modes, H_CDDrawTestDevice* testDevice)
    : m_pModeSource(modes ? modes : (s_pNewModes ? s_pNewModes : &s_defaultModes)),
      m_pTestDevice(testDevice ? testDevice : s_pNewTestDevice)
{
}

H_CDDraw::~H_CDDraw()
{
    // Does nothing harmful after an explicit ReleaseAll, which leaves the pointers null and the
    // video flag clear.
    ReleaseAll();
}

// Affects wrappers constructed afterwards; existing ones keep the sources they took. An argument
// passed to the constructor still wins over these, and a null mode source here brings back the
// default modes.
void H_CDDraw::SetSourcesForNewWrappers(H_CDDrawModeSource* modes, H_CDDrawTestDevice* testDevice)
{
    s_pNewModes = modes;
    s_pNewTestDevice = testDevice;
}

// Starts the video platform and creates the device. Answers 0 on success, also when the device
// already exists, and -200 when the platform does not start; most other methods fail until this
// has succeeded.
int H_CDDraw::CreateDirectDraw()
{
    if (m_pDirectDraw) return 0;
    if (!platform::startVideo())
    {
        // Stored in the wrapper because there is no device yet to hold it. DDrawErrorText reads it
        // from here while m_pDirectDraw is null, so it must be set before the report.
        m_strStartError = platform::videoError();
        DDRAW_ERROR("In H_CDDraw::CreateDirectDraw - ::DirectDrawCreate call failed ", DDERR_GENERIC);
        return -200;
    }
    // Tells ReleaseAll that it has a start to match with a stop.
    m_bVideoStarted = true;
    // Without acceleration the window's renderer is the software one; the presenter is made so.
    m_pDirectDraw = new H_CDDrawDevice(m_pModeSource, m_pTestDevice, UseHardwareAcceleration != 0);
    return 0;
}

bool H_CDDraw::SetCooperativeLevel(platform::Presenter* window, uint32_t flags)
{
    if (!m_pDirectDraw) return false;
    int32_t result = m_pDirectDraw->SetCooperativeLevel(window, flags);
    if (result != DD_OK)
    {
        DDRAW_ERROR("In H_CDDraw::SetCooperativeLevel - call failed ", result);
        return false;
    }
    return true;
}

// Collects the offered bit depths in m_aModes, under the caller's cooperative flags for the time
// of the enumeration. A missing device is logged, a missing window is not.
bool H_CDDraw::EnumDisplayModes(platform::Presenter* window, uint32_t coopFlags)
{
    if (!m_pDirectDraw)
    {
        LogLine(LOG_ERROR, "In H_CDDraw::EnumDisplayModes - m_pDirectDraw == NULL");
        return false;
    }
    if (!window) return false;
    if (!SetCooperativeLevel(window, coopFlags)) return false;
    int32_t result = m_pDirectDraw->EnumDisplayModes(
        [this](uint32_t bitCount)
        {
            // Depths past the capacity of the array are dropped, and the answer stays true so that
            // the enumeration still runs to its end.
            if (m_iModeCount < kDDrawMaxModes) m_aModes[m_iModeCount++] = bitCount;
            return true;
        });
    bool ok = result == DD_OK;
    if (!ok) DDRAW_ERROR("In H_CDDraw::EnumDisplayModes - EnumDisplayModes call failed ", result);
    // Runs after a failed enumeration too, so the caller's flags do not stay in force.
    SetCooperativeLevel(window, DDSCL_NORMAL);
    return ok;
}

bool H_CDDraw::IsBitDepthAvailable(platform::Presenter* window, uint32_t coopFlags, uint32_t depth)
{
    // The list is filled on first need. If that fails it stays empty, the answer is false and the
    // next call tries again.
    if (m_iModeCount == 0) EnumDisplayModes(window, coopFlags);
    for (int i = 0; i < m_iModeCount; ++i)
        if (m_aModes[i] == depth) return true;
    return false;
}

// Sets the mode, and with fallback steps through other depths until one is accepted. Each refusal
// is logged with the depth tried. A false answer leaves m_dwBitDepth as it was.
bool H_CDDraw::SetDisplayMode(int32_t width, int32_t height, uint32_t depth, bool fallback)
{
    if (!m_pDirectDraw)
    {
        LogLine(LOG_ERROR, "In H_CDDraw::SetDisplayMode - m_pDirectDraw == NULL");
        return false;
    }
    // Ends the search, as 24 and 32 lead to each other. From 8 the attempts are 8, 16, 24, 32;
    // from 32 they are 32, 24, 32. The flag is set on the step from 24 to 32, so the next failure
    // at 32 stops the loop.
    bool triedUpTo32 = false;
    for (;;)
    {
        int32_t result = m_pDirectDraw->SetDisplayMode(width, height, depth);
        if (result == DD_OK)
        {
            // Kept apart from the device's own copy; CreateBltSurfaces derives the bytes per pixel
            // for the drawing code from this one.
            m_dwBitDepth = depth;
            return true;
        }
        char message[128];
        std::snprintf(message, sizeof message, "In H_CDDraw::SetDisplayMode - call failed for %d, %d, %d",
                      width, height, static_cast<int>(depth));
        DDRAW_ERROR(message, result);
        if (!fallback) return false;
        if (depth == 8)
            depth = 16;
        else if (depth == 16)
            depth = 24;
        else if (depth == 24)
        {
            depth = 32;
            triedUpTo32 = true;
        }
        else if (depth == 32 && !triedUpTo32)
            depth = 24;
        else
            return false;
    }
}

// Builds the primary, the background and, with UseHardwareTransparentBlt, the foreground, then
// describes the background's format to the drawing code. It needs a device with a window. Surfaces
// made before a failure stay in their members until the next call or ReleaseAll deletes them.
bool H_CDDraw::CreateBltSurfaces(int32_t width, int32_t height, H_CSurfaceStruct& surface)
{
    if (!m_pDirectDraw)
    {
        LogLine(LOG_ERROR, "In H_CDDraw::CreateBltSurfaces - m_pDirectDraw == NULL");
        return false;
    }
    // Surfaces of an earlier set-up go first.
    delete m_pDDSBackground;
    delete m_pDDSForeground;
    delete m_pDDSPrimary;
    // Cleared before anything is created, so an early return leaves no pointer to a deleted
    // surface for the next delete.
    m_pDDSBackground = m_pDDSForeground = m_pDDSPrimary = nullptr;

    int32_t result =
        m_pDirectDraw->CreateSurface("m_pDDSPrimary", DDSCAPS_PRIMARYSURFACE, 0, 0, &m_pDDSPrimary);
    if (result != DD_OK)
    {
        DDRAW_ERROR("In H_CDDraw::CreatePrimarySurface - CreateSurface call failed ", result);
        return false;
    }
    m_pDDSPrimary->SetColorKey(kDDrawColorKey, kDDrawColorKey);
    m_iWidth = width;
    m_iHeight = height;

    result = m_pDirectDraw->CreateSurface("m_pDDSBackground", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
                                          width, height, &m_pDDSBackground);
    if (result != DD_OK)
    {
        DDRAW_ERROR("In H_CDDraw::CreateBackgroundSurface - CreateSurface call failed ", result);
        return false;
    }
    LogLine(LOG_INFO, "Background Surface caps %08X", m_pDDSBackground->GetCaps());

    if (UseHardwareTransparentBlt)
    {
        // A failed creation is tried once more before it is reported.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            result = m_pDirectDraw->CreateSurface("m_pDDSForeground",
                                                  DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, width,
                                                  height, &m_pDDSForeground);
            if (result == DD_OK) break;
        }
        if (result != DD_OK)
        {
            DDRAW_ERROR("In H_CDDraw::CreateForgroundSurface - CreateSurface call failed ", result);
            return false;
        }
        // TransOffscreenBltFast copies from the foreground with this key, so pixels of that colour
        // leave the background showing.
        m_pDDSForeground->SetColorKey(kDDrawColorKey, kDDrawColorKey);
    }

    // Gives 0, and so a false answer below, when SetDisplayMode has not yet set a known depth,
    // even though the surfaces themselves were created with a fallback size.
    surface.m_iBytesPerPixel = BytesForDepth(m_dwBitDepth);
    surface.m_iWidth = width;
    surface.m_iHeight = height;
    surface.m_rcClip = H_CRect{0, 0, width, height};
    surface.m_iPitch = m_pDDSBackground->GetPitch();
    return surface.m_iBytesPerPixel != 0;
}

bool H_CDDraw::IsOffScreenValid(H_CDDrawSurface* surface)
{
    if (surface) return true;
    LogLine(LOG_ERROR, "In H_CDDraw::IsOffScreenValid - pDDSOffScreen == NULL");
    return false;
}

bool H_CDDraw::IsPrimaryValid()
{
    if (m_pDDSPrimary) return true;
    LogLine(LOG_ERROR, "In H_CDDraw::IsPrimaryValid - m_pDDSPrimary == NULL");
    return false;
}

// Locks the background, and the foreground when there is one, and passes their pixel pointers to
// the drawing code. UnlockOffScreenSurface takes them back; the blits refuse the surfaces until
// then.
bool H_CDDraw::LockOffScreen(H_CSurfaceStruct& surface)
{
    if (!IsOffScreenValid(m_pDDSBackground)) return false;
    H_CDDrawSurfaceDesc desc;
    if (!LockOffScreenSurface(desc, m_pDDSBackground)) return false;
    // Target and background are the same memory; the foreground pointer alone leads to a separate
    // buffer.
    surface.m_pTarget = desc.m_pSurface;
    surface.m_pBackground = desc.m_pSurface;
    if (!UseHardwareTransparentBlt) return true;
    if (!IsOffScreenValid(m_pDDSForeground)) return false;
    H_CDDrawSurfaceDesc foreground;
    if (!LockOffScreenSurface(foreground, m_pDDSForeground)) return false;
    surface.m_pForeground = foreground.m_pSurface;
    return true;
}

bool H_CDDraw::LockOffScreenSurface(H_CDDrawSurfaceDesc& desc, H_CDDrawSurface* surface)
{
    if (!IsOffScreenValid(surface)) return false;
    int32_t result = surface->Lock(desc);
    // A lost surface is restored and locked once more. If it is lost again, the second answer
    // falls through to the log at the end.
    if (result == DDERR_SURFACELOST)
    {
        if (surface->Restore() != DD_OK) return false;
        result = surface->Lock(desc);
    }
    // Tested after the retry, so a busy answer from the second Lock is handled here as well.
    if (result == DDERR_SURFACEBUSY)
    {
        // The frame is skipped: the game scene hears of it and the cursor would show stale.
        surface->Unlock();
        H_CRTWexel::PostCommand(kDDrawSurfaceBusyCommand, 0);
        platform::showSystemCursor(false);
        return false;
    }
    if (result == DD_OK) return true;
    DDRAW_ERROR("In H_CDDraw::LockOffScreenSurface - pDDSOffScreen->Lock call failed ", result);
    return false;
}

// Unlocks the background and then the foreground. A failure on the background does not skip the
// foreground but is remembered in result for the final answer. Pointers are cleared just for a
// surface that was really unlocked.
bool H_CDDraw::UnlockOffScreenSurface(H_CSurfaceStruct& surface)
{
    if (!IsOffScreenValid(m_pDDSBackground)) return false;
    int32_t result = m_pDDSBackground->Unlock();
    if (result == DD_OK)
    {
        surface.m_pTarget = nullptr;
        surface.m_pBackground = nullptr;
    }
    else
        DDRAW_ERROR("In H_CDDraw::UnlockOffScreenSurface - pDDSOffScreen->Unlock call failed ", result);
    if (UseHardwareTransparentBlt)
    {
        if (!IsOffScreenValid(m_pDDSForeground)) return false;
        int32_t foreground = m_pDDSForeground->Unlock();
        if (foreground != DD_OK)
        {
            DDRAW_ERROR("In H_CDDraw::UnlockOffScreenSurface - pDDSOffScreen->Unlock call failed ",
                        foreground);
            return false;
        }
        surface.m_pForeground = nullptr;
    }
    return result == DD_OK;
}

// Shows a rectangle of the background in the window. Both off-screen locks must be released first,
// as Blt refuses a locked source. True can also mean that the screen was lost and CheckBltErrors
// settled it.
bool H_CDDraw::BltFast(const H_CRect& rect)
{
    if (!IsPrimaryValid() || !IsOffScreenValid(m_pDDSBackground)) return false;
    int32_t result = m_pDDSPrimary->Blt(rect, m_pDDSBackground, false);
    bool done = CheckBltErrors(result, m_pDDSPrimary, "m_pDDSPrimary");
    if (!done) platform::debugOutput("Error in H_CDDraw::BltFast (Non-Windowed)\n");
    return done;
}

// Lays the foreground over the background, leaving out pixels of the key colour. BltFast is still
// needed to show the outcome.
bool H_CDDraw::TransOffscreenBltFast(const H_CRect& rect)
{
    if (!IsOffScreenValid(m_pDDSBackground) || !IsOffScreenValid(m_pDDSForeground)) return false;
    int32_t result = m_pDDSBackground->Blt(rect, m_pDDSForeground, true);
    // One result is checked against two surfaces, so a loss restores both the primary and the
    // foreground. The first check affects just the debug text; the second gives the answer.
    bool primary = CheckBltErrors(result, m_pDDSPrimary, "m_pDDSPrimary");
    bool foreground = CheckBltErrors(result, m_pDDSForeground, "m_pDDSForeground");
    if (!primary || !foreground) platform::debugOutput("Error in H_CDDraw::TransOffscreenBltFast\n");
    return foreground;
}

// Fills part of the background and hands back the raw result code, where the neighbouring methods
// answer true or false. The top byte of the colour is masked off.
int32_t H_CDDraw::ColorFill(const H_CRect& rect, uint32_t color)
{
    if (!IsOffScreenValid(m_pDDSBackground)) return DDERR_INVALIDPARAMS;
    int32_t result = m_pDDSBackground->ColorFill(rect, color & 0x00FFFFFF);
    if (result != DD_OK) DDRAW_ERROR("In H_CDDraw::ColorFill - Blt call (color fill) failed ", result);
    return result;
}

// Turns a blit result into done or not done. A lost surface is restored here; for the primary that
// already presents the whole picture, so success needs no second blit.
bool H_CDDraw::CheckBltErrors(int32_t result, H_CDDrawSurface* surface, const char* surfaceName)
{
    if (result == DD_OK) return true;
    if (result == DDERR_SURFACELOST)
    {
        int32_t restored = surface ? surface->Restore() : DDERR_INVALIDPARAMS;
        if (restored == DD_OK) return true;
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        // A failed restore still counts as done, without a log line, unless there is a current
        // scene whose GetRedrawAll is non-zero.
        if (!scene || !scene->GetRedrawAll()) return true;
        char message[160];
        std::snprintf(message, sizeof message, "In H_CDDraw::CheckBltErrors - %s->Restore call failed ",
                      surfaceName);
        DDRAW_ERROR(message, restored);
        return false;
    }
    char message[160];
    std::snprintf(message, sizeof message, "In H_CDDraw::CheckBltErrors - %s->Blt or BltFast call failed ",
                  surfaceName);
    DDRAW_ERROR(message, result);
    return false;
}

void H_CDDraw::DDrawErrorText(const char* message, int32_t result, const char* file, int line)
{
    // The platform's own words when it was the one that failed.
    std::string text = ResultText(result);
    if (result == DDERR_GENERIC)
    {
        // Before the device exists the start error is the one source of platform text; afterwards
        // the device holds the latest. An empty text leaves the general wording in place.
        const std::string& platformError =
            m_pDirectDraw ? m_pDirectDraw->GetPlatformError() : m_strStartError;
        if (!platformError.empty()) text = platformError;
    }
    // Passed as an argument and not as the format, so a percent sign in the message is printed as
    // it stands.
    LogLine(LOG_ERROR, "%s", message ? message : "");
    LogLine(LOG_ERROR, "\t%s : %x, File %s, Line %d", text.c_str(), static_cast<unsigned>(result),
            file ? file : "", line);
}

// Takes everything down in reverse order of dependence: surfaces hold a pointer to the device and
// go before it, and the video platform stops last. Each pointer is cleared, so the method can be
// called again and CreateDirectDraw can start afresh.
void H_CDDraw::ReleaseAll()
{
    delete m_pDDSBackground;
    m_pDDSBackground = nullptr;
    delete m_pDDSForeground;
    m_pDDSForeground = nullptr;
    delete m_pDDSPrimary;
    m_pDDSPrimary = nullptr;
    m_pClipper = nullptr;
    if (m_pDirectDraw)
    {
        m_pDirectDraw->RestoreDisplayMode();
        delete m_pDirectDraw;
        m_pDirectDraw = nullptr;
    }
    if (m_bVideoStarted)
    {
        platform::stopVideo();
        m_bVideoStarted = false;
    }
}
