// The window, its renderer and the streaming texture the game's buffers are copied into.
#include "platform/Presenter.h"

#include "platform/Video.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace platform
{

namespace
{

// 24 bits: the bytes B, G, R in memory; 32 bits: the little-endian word 0x00RRGGBB. Both are the
// game's own layouts, so no pixel is reordered on the way.
Uint32 textureFormatFor(int bytesPerPixel)
{
    return bytesPerPixel == 3 ? SDL_PIXELFORMAT_BGR24 : SDL_PIXELFORMAT_RGB888;
}

std::string rendererFlagsText(Uint32 flags)
{
    std::string text;
    auto add = [&](Uint32 bit, const char* name)
    {
        if (!(flags & bit)) return;
        if (!text.empty()) text += " | ";
        text += name;
    };
    add(SDL_RENDERER_SOFTWARE, "software");
    add(SDL_RENDERER_ACCELERATED, "accelerated");
    add(SDL_RENDERER_PRESENTVSYNC, "vsync");
    add(SDL_RENDERER_TARGETTEXTURE, "target texture");
    return text.empty() ? "none" : text;
}

PresentRect cutToBuffer(const PresentRect& rect, int width, int height)
{
    PresentRect cut;
    cut.left = std::max(rect.left, 0);
    cut.top = std::max(rect.top, 0);
    cut.right = std::min(rect.right, width);
    cut.bottom = std::min(rect.bottom, height);
    return cut;
}

bool isEmpty(const PresentRect& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

} // namespace

Presenter::Presenter() = default;

Presenter::~Presenter()
{
    destroy();
}

void Presenter::log(int level, const std::string& line) const
{
    if (m_options.log) m_options.log(level, line);
}

void Presenter::fail(const char* what)
{
    m_error = std::string(what) + ": " + SDL_GetError();
    log(1, m_error);
}

bool Presenter::create(const PresenterOptions& options)
{
    destroy();
    m_options = options;
    m_error.clear();
    if (m_options.width <= 0 || m_options.height <= 0)
    {
        m_error = "Presenter: no picture size";
        log(1, m_error);
        return false;
    }
    if (!startVideo())
    {
        m_error = "Presenter: video did not start: " + videoError();
        log(1, m_error);
        return false;
    }
    m_videoStarted = true;

    Uint32 flags = SDL_WINDOW_SHOWN;
    if (!m_options.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_window = SDL_CreateWindow(m_options.title ? m_options.title : "", SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, m_options.width, m_options.height, flags);
    if (!m_window)
    {
        fail("SDL_CreateWindow");
        destroy();
        return false;
    }
    if (!createRenderer())
    {
        destroy();
        return false;
    }

    const char* driver = SDL_GetCurrentVideoDriver();
    log(3, std::string("Video driver : ") + (driver ? driver : "none"));
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(m_renderer, &info) == 0)
    {
        log(3, std::string("Renderer : ") + info.name + ", flags " + rendererFlagsText(info.flags));
        std::string formats;
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        {
            if (!formats.empty()) formats += ", ";
            formats += SDL_GetPixelFormatName(info.texture_formats[i]);
        }
        log(3, "Renderer texture formats : " + (formats.empty() ? std::string("none") : formats));
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(m_window), &mode) == 0)
    {
        char line[160];
        std::snprintf(line, sizeof line, "Desktop mode : %d x %d, %d Hz, %s", mode.w, mode.h,
                      mode.refresh_rate, SDL_GetPixelFormatName(mode.format));
        log(3, line);
    }
    return true;
}

bool Presenter::createRenderer()
{
    m_software = !m_options.accelerated;
    // The software renderer draws into the window's own surface; without this SDL backs that
    // surface with a GL texture, which on a machine without a graphics card loads a software GL
    // (tens of megabytes) and makes each present several times slower. A setting in the
    // environment still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = m_software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    m_renderer = SDL_CreateRenderer(m_window, -1, flags);
    if (!m_renderer && !m_software)
    {
        // No accelerated renderer on this machine: the software one draws the same picture.
        m_software = true;
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!m_renderer)
    {
        fail("SDL_CreateRenderer");
        return false;
    }
    // The picture keeps its pixels when the full screen scales it.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!m_options.windowed && SDL_RenderSetLogicalSize(m_renderer, m_options.width, m_options.height) != 0)
    {
        fail("SDL_RenderSetLogicalSize");
        return false;
    }
    return true;
}

void Presenter::destroy()
{
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    m_textureWidth = m_textureHeight = m_textureBytesPerPixel = 0;
    m_targetsReset = m_deviceReset = false;
    m_fullUpload = true;
    if (m_videoStarted) stopVideo();
    m_videoStarted = false;
}

uint32_t Presenter::windowId() const
{
    return m_window ? SDL_GetWindowID(m_window) : 0;
}

void Presenter::windowToPicture(int windowX, int windowY, int* x, int* y) const
{
    *x = windowX;
    *y = windowY;
    if (!m_renderer || m_options.windowed) return;
    float logicalX = 0.0f;
    float logicalY = 0.0f;
    SDL_RenderWindowToLogical(m_renderer, windowX, windowY, &logicalX, &logicalY);
    *x = static_cast<int>(SDL_floorf(logicalX));
    *y = static_cast<int>(SDL_floorf(logicalY));
}

void Presenter::noteTargetsReset()
{
    m_targetsReset = true;
}

void Presenter::noteDeviceReset()
{
    m_deviceReset = true;
}

void Presenter::forceDeviceReset()
{
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    m_texture = nullptr;
    m_renderer = nullptr;
    m_deviceReset = true;
}

// A reset loses the texture's pixels (and with the device the renderer itself): both are made
// again and the next upload covers the whole buffer.
bool Presenter::answerResets()
{
    if (!m_targetsReset && !m_deviceReset) return true;
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = nullptr;
    m_textureWidth = m_textureHeight = m_textureBytesPerPixel = 0;
    if (m_deviceReset)
    {
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
        if (!createRenderer()) return false;
    }
    log(3, m_deviceReset ? "Render device reset: renderer and texture made again"
                         : "Render targets reset: texture made again");
    m_targetsReset = m_deviceReset = false;
    ++m_resetCount;
    return true;
}

bool Presenter::prepareTexture(int width, int height, int bytesPerPixel)
{
    if (m_texture && m_textureWidth == width && m_textureHeight == height &&
        m_textureBytesPerPixel == bytesPerPixel)
        return true;
    if (m_texture) SDL_DestroyTexture(m_texture);
    m_texture = SDL_CreateTexture(m_renderer, textureFormatFor(bytesPerPixel), SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (!m_texture)
    {
        m_textureWidth = m_textureHeight = m_textureBytesPerPixel = 0;
        fail("SDL_CreateTexture");
        return false;
    }
    m_textureWidth = width;
    m_textureHeight = height;
    m_textureBytesPerPixel = bytesPerPixel;
    m_fullUpload = true;
    return true;
}

bool Presenter::upload(const void* pixels, int width, int height, int pitch, int bytesPerPixel,
                       const PresentRect& rect, bool bottomUp)
{
    if (!m_window)
    {
        m_error = "Presenter: no window";
        return false;
    }
    if (!pixels || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        pitch < width * bytesPerPixel)
    {
        m_error = "Presenter: a buffer it cannot show";
        return false;
    }
    if (!answerResets() || !prepareTexture(width, height, bytesPerPixel)) return false;

    PresentRect cut = m_fullUpload ? PresentRect{0, 0, width, height} : cutToBuffer(rect, width, height);
    if (isEmpty(cut)) return true;
    // The texture holds the rows as the buffer does; a bottom-up buffer is turned the right way
    // up when it is drawn, so picture rows top to bottom are memory rows height - bottom on.
    int firstRow = bottomUp ? height - cut.bottom : cut.top;
    SDL_Rect area{cut.left, firstRow, cut.right - cut.left, cut.bottom - cut.top};
    const Uint8* start = static_cast<const Uint8*>(pixels) + static_cast<size_t>(firstRow) * pitch +
                         static_cast<size_t>(cut.left) * bytesPerPixel;
    if (SDL_UpdateTexture(m_texture, &area, start, pitch) != 0)
    {
        fail("SDL_UpdateTexture");
        return false;
    }
    m_fullUpload = false;
    return true;
}

bool Presenter::present(const void* pixels, int width, int height, int pitch, int bytesPerPixel,
                        const PresentRect& rect)
{
    if (!upload(pixels, width, height, pitch, bytesPerPixel, rect, false)) return false;
    SDL_Rect target{0, 0, width, height};
    if (SDL_RenderClear(m_renderer) != 0 || SDL_RenderCopy(m_renderer, m_texture, nullptr, &target) != 0)
    {
        fail("SDL_RenderCopy");
        return false;
    }
    SDL_RenderPresent(m_renderer);
    return true;
}

bool Presenter::presentBottomUp(const void* pixels, int width, int height, int pitch, int bytesPerPixel,
                                const PresentRect& rect)
{
    if (!upload(pixels, width, height, pitch, bytesPerPixel, rect, true)) return false;
    SDL_Rect target{(m_options.width - width) / 2, (m_options.height - height) / 2, width, height};
    if (SDL_RenderClear(m_renderer) != 0 ||
        SDL_RenderCopyEx(m_renderer, m_texture, nullptr, &target, 0.0, nullptr, SDL_FLIP_VERTICAL) != 0)
    {
        fail("SDL_RenderCopyEx");
        return false;
    }
    SDL_RenderPresent(m_renderer);
    return true;
}

bool Presenter::readPresented(PresentedPixels* out)
{
    if (!m_renderer) return false;
    // The viewport in output pixels: the whole window, or the scaled picture when full screen.
    SDL_Rect viewport;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    SDL_RenderGetViewport(m_renderer, &viewport);
    SDL_RenderGetScale(m_renderer, &scaleX, &scaleY);
    int width = static_cast<int>(viewport.w * scaleX + 0.5f);
    int height = static_cast<int>(viewport.h * scaleY + 0.5f);
    if (width <= 0 || height <= 0) return false;
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGB888, out->pixels.data(), width * 4) != 0)
    {
        fail("SDL_RenderReadPixels");
        return false;
    }
    // The format's unused byte may carry whatever the buffer had there; the screen ignores it.
    for (uint32_t& pixel : out->pixels)
        pixel &= 0x00FFFFFF;
    return true;
}

} // namespace platform
