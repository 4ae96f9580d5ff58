// The display device as the toolkit's drawing code knows it: a device object with a list of
// display modes, a full-screen mode, a primary surface that stands for the screen and off-screen
// surfaces in system memory into which the toolkit draws with its own pixel code. Here the
// off-screen surfaces are CPU buffers of ours and the primary surface presents through the
// window's presenter, so "the screen" is the presenter's texture. The user's display mode is never
// changed: the mode list and the mode set come from a mode source, ours offering 24 and 32 bits.
//
// A lost surface is the presenter's render reset: restoring the primary makes the texture (or the
// renderer) again and uploads the whole background. A busy surface cannot happen on our devices;
// a test device can report it, and lost surfaces, in place of any call.
//
// One wrapper exists, owned by the display. User-interface thread only.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform
{
class Presenter;
}
struct H_CSurfaceStruct;

// Results of the device's calls: our own small numbers, 0 for success.
enum H_CDDrawResult : int32_t
{
    DD_OK = 0,
    DDERR_GENERIC = 1,         // the platform failed; its error text says why
    DDERR_INVALIDPARAMS = 2,   // a null or missing argument
    DDERR_INVALIDRECT = 3,     // a rectangle that leaves a surface
    DDERR_UNSUPPORTEDMODE = 4, // a display mode the mode source refuses
    DDERR_SURFACELOST = 5,     // a render reset not yet answered
    DDERR_SURFACEBUSY = 6,     // reported only by a test device
    DDERR_LOCKEDSURFACES = 7,  // a locked surface cannot be locked again or take part in a blit
    DDERR_NOTLOCKED = 8,
    DDERR_NOCOOPLEVELSET = 9, // no window to present to
    DDERR_OUTOFMEMORY = 10,
};

// Cooperative-level flags.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Surface caps words.
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;

// The transparent key of the primary and the foreground, low and high: magenta.
constexpr uint32_t kDDrawColorKey = 0x00FF00FF;
// Mode-list entries kept; later modes are dropped while the enumeration goes on.
constexpr int kDDrawMaxModes = 100;
// The toolkit command posted when the background is busy: the game scene skips its frame.
constexpr uint32_t kDDrawSurfaceBusyCommand = 16395;

// Where the display modes come from.
class H_CDDrawModeSource
{
public:
    virtual ~H_CDDrawModeSource() = default;
    // Hands each mode's RGB bit count to mode, while mode answers true: DD_OK, or the failure.
    virtual int32_t EnumModes(const std::function<bool(uint32_t bitCount)>& mode) = 0;
    // DD_OK when the mode is taken, else DDERR_UNSUPPORTEDMODE.
    virtual int32_t SetMode(int32_t width, int32_t height, uint32_t bitCount) = 0;
};

// Ours: the back buffer can be 24 or 32 bits whatever the desktop runs at, so these two are always
// there and the only depths accepted.
class H_CDDrawDefaultModes final : public H_CDDrawModeSource
{
public:
    int32_t EnumModes(const std::function<bool(uint32_t bitCount)>& mode) override;
    int32_t SetMode(int32_t width, int32_t height, uint32_t bitCount) override;
};

// The surface calls a test device can answer in place of the device.
enum class H_CDDrawCall
{
    Lock,
    Unlock,
    Restore,
    Blt,
};

// Tests only: asked before each surface call; DD_OK lets the call run, any other result is
// answered instead. The surface name is the wrapper's ("m_pDDSBackground" ...).
class H_CDDrawTestDevice
{
public:
    virtual ~H_CDDrawTestDevice() = default;
    virtual int32_t Answer(H_CDDrawCall call, const char* surfaceName) = 0;
};

// What a lock hands out.
struct H_CDDrawSurfaceDesc
{
    uint8_t* m_pSurface = nullptr;
    int32_t m_lPitch = 0;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    uint32_t m_dwCaps = 0;
};

class H_CDDrawDevice;

// One surface: the primary (no pixels of its own: it presents) or an off-screen CPU buffer.
class H_CDDrawSurface
{
public:
    H_CDDrawSurface(H_CDDrawDevice* device, const char* name, uint32_t caps, int32_t width, int32_t height,
                    int32_t bytesPerPixel);
    H_CDDrawSurface(const H_CDDrawSurface&) = delete;
    H_CDDrawSurface& operator=(const H_CDDrawSurface&) = delete;

    void SetColorKey(uint32_t low, uint32_t high);
    int32_t Lock(H_CDDrawSurfaceDesc& desc);
    int32_t Unlock();
    int32_t Restore();
    // The primary shows the source's rectangle; an off-screen surface copies it (keyed: the
    // source's key pixels leave this surface's as they are).
    int32_t Blt(const H_CRect& rect, H_CDDrawSurface* source, bool keyed);
    // Off-screen only: the value's low 24 bits, byte 0 lowest, into every pixel of the rectangle.
    int32_t ColorFill(const H_CRect& rect, uint32_t value);

    const char* GetName() const { return m_strName.c_str(); }
    uint32_t GetCaps() const { return m_dwCaps; }
    bool IsLocked() const { return m_bLocked; }
    int32_t GetPitch() const { return m_iPitch; }
    const std::vector<uint8_t>& GetPixels() const { return m_pixels; }

private:
    int32_t Ask(H_CDDrawCall call) const;
    bool Contains(const H_CRect& rect) const;

    H_CDDrawDevice* m_pDevice;
    std::string m_strName;
    uint32_t m_dwCaps;
    int32_t m_iWidth;
    int32_t m_iHeight;
    int32_t m_iBytesPerPixel;
    int32_t m_iPitch;
    std::vector<uint8_t> m_pixels;
    H_CDDrawSurface* m_pShown = nullptr; // the primary's last source: what a restore uploads
    bool m_bLocked = false;
    bool m_bColorKey = false;
    uint32_t m_dwKeyLow = 0;
    uint32_t m_dwKeyHigh = 0;
};

// The device object: the mode source, the window given by the cooperative level, the mode in
// force, and the platform's last error text.
class H_CDDrawDevice
{
public:
    H_CDDrawDevice(H_CDDrawModeSource* modes, H_CDDrawTestDevice* testDevice, bool accelerated);

    int32_t SetCooperativeLevel(platform::Presenter* window, uint32_t flags);
    int32_t EnumDisplayModes(const std::function<bool(uint32_t bitCount)>& mode);
    int32_t SetDisplayMode(int32_t width, int32_t height, uint32_t bitCount);
    void RestoreDisplayMode() { m_dwBitCount = 0; }
    // The primary when caps say so, else an off-screen surface of the mode's depth.
    int32_t CreateSurface(const char* name, uint32_t caps, int32_t width, int32_t height,
                          H_CDDrawSurface** surface);

    platform::Presenter* GetWindow() const { return m_pWindow; }
    H_CDDrawTestDevice* GetTestDevice() const { return m_pTestDevice; }
    bool IsAccelerated() const { return m_bAccelerated; }
    const std::string& GetPlatformError() const { return m_strPlatformError; }
    void SetPlatformError(const std::string& text) { m_strPlatformError = text; }

private:
    H_CDDrawModeSource* m_pModes;
    H_CDDrawTestDevice* m_pTestDevice;
    bool m_bAccelerated;
    platform::Presenter* m_pWindow = nullptr;
    uint32_t m_dwCoopFlags = 0;
    uint32_t m_dwBitCount = 0;
    std::string m_strPlatformError;
};

class H_CDDraw
{
public:
    // Null sources take the default mode source; the test device stays null outside tests.
    explicit H_CDDraw(H_CDDrawModeSource* modes = nullptr, H_CDDrawTestDevice* testDevice = nullptr);
    ~H_CDDraw();
    H_CDDraw(const H_CDDraw&) = delete;
    H_CDDraw& operator=(const H_CDDraw&) = delete;

    // Tests: the mode source and test device that wrappers made from now on take (null: ours,
    // none). The display makes its wrapper itself, so this is how a test reaches it.
    static void SetSourcesForNewWrappers(H_CDDrawModeSource* modes, H_CDDrawTestDevice* testDevice);

    // 0, or -200 when the device cannot be made.
    int CreateDirectDraw();
    bool EnumDisplayModes(platform::Presenter* window, uint32_t coopFlags);
    bool IsBitDepthAvailable(platform::Presenter* window, uint32_t coopFlags, uint32_t depth);
    bool SetCooperativeLevel(platform::Presenter* window, uint32_t flags);
    bool SetDisplayMode(int32_t width, int32_t height, uint32_t depth, bool fallback);
    bool CreateBltSurfaces(int32_t width, int32_t height, H_CSurfaceStruct& surface);
    bool LockOffScreen(H_CSurfaceStruct& surface);
    bool LockOffScreenSurface(H_CDDrawSurfaceDesc& desc, H_CDDrawSurface* surface);
    bool UnlockOffScreenSurface(H_CSurfaceStruct& surface);
    bool BltFast(const H_CRect& rect);
    bool TransOffscreenBltFast(const H_CRect& rect);
    int32_t ColorFill(const H_CRect& rect, uint32_t color);
    bool CheckBltErrors(int32_t result, H_CDDrawSurface* surface, const char* surfaceName);
    void DDrawErrorText(const char* message, int32_t result, const char* file, int line);
    void ReleaseAll();

    H_CDDrawDevice* GetDevice() const { return m_pDirectDraw; }
    H_CDDrawSurface* GetPrimary() const { return m_pDDSPrimary; }
    H_CDDrawSurface* GetBackground() const { return m_pDDSBackground; }
    H_CDDrawSurface* GetForeground() const { return m_pDDSForeground; }
    uint32_t GetBitDepth() const { return m_dwBitDepth; }
    int GetModeCount() const { return m_iModeCount; }
    const uint32_t* GetModes() const { return m_aModes; }

private:
    bool IsOffScreenValid(H_CDDrawSurface* surface);
    bool IsPrimaryValid();

    H_CDDrawModeSource* m_pModeSource;
    H_CDDrawTestDevice* m_pTestDevice;
    H_CDDrawDevice* m_pDirectDraw = nullptr;
    H_CDDrawSurface* m_pDDSPrimary = nullptr;
    H_CDDrawSurface* m_pDDSBackground = nullptr;
    H_CDDrawSurface* m_pDDSForeground = nullptr;
    void* m_pClipper = nullptr; // no windowed mode, so never set
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    uint32_t m_dwBitDepth = 0;
    uint32_t m_aModes[kDDrawMaxModes] = {};
    int m_iModeCount = 0;
    bool m_bVideoStarted = false;
    std::string m_strStartError; // why the device could not be made
};
