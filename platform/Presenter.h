// The game's window and the way its pictures reach the screen. The game draws with its own pixel
// code into a buffer it owns (the back buffer, 24 or 32 bits per pixel, top-down with its pitch,
// or the bottom-up buffer of the GDI drawing mode); the presenter copies a rectangle of that buffer
// into a streaming texture and presents. The texture is never handed out as the drawing buffer.
//
// Full screen is SDL's full-screen desktop with a logical size, so the picture scales (nearest
// neighbour) without changing the user's display mode; a window of a given size is the other
// choice. A render target or device reset (SDL's way of losing the surfaces) is answered at the
// next present with a new texture, a new renderer for a device reset, and a full upload of the
// buffer given.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform
{

// A rectangle of the buffer in pixels, right and bottom exclusive, rows counted from the top of
// the picture in both buffer layouts.
struct PresentRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PresenterOptions
{
    const char* title = "";
    // False: full-screen desktop showing width x height scaled to the screen. True: a window of
    // width x height.
    bool windowed = false;
    int width = 800;
    int height = 600;
    // False: SDL's software renderer.
    bool accelerated = true;
    // Receives the lines that describe the video driver, the renderer and the desktop mode at
    // creation (level 3), and failures (level 1). May be empty.
    std::function<void(int level, const std::string& line)> log;
};

// The presented picture read back for tests: 0x00RRGGBB per pixel, rows top-down.
struct PresentedPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class Presenter
{
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Starts the video subsystem (counted, platform/Video.h), opens the window and its renderer.
    // False with error() saying why; the presenter then holds nothing.
    bool create(const PresenterOptions& options);
    // Closes the window; also done by the destructor. The video subsystem is stopped once more.
    void destroy();
    bool isCreated() const { return m_window != nullptr; }
    std::string error() const { return m_error; }

    // The size of the picture: width x height of the options.
    int width() const { return m_options.width; }
    int height() const { return m_options.height; }
    // SDL's id of the window, 0 without one (input events name their window by it).
    uint32_t windowId() const;
    bool isSoftware() const { return m_software; }

    // Uploads the rectangle of a top-down buffer (bytes per pixel 3: B, G, R; 4: B, G, R and an
    // unused byte, the pixel 0x00RRGGBB) into the texture and presents the texture at (0, 0). The
    // rectangle is cut to the buffer; an empty rectangle uploads nothing and still presents. After
    // a reset the whole buffer is uploaded. False for a buffer the presenter cannot show (other
    // depths, a null buffer, a pitch shorter than a row) or when SDL fails (error() says why).
    bool present(const void* pixels, int width, int height, int pitch, int bytesPerPixel,
                 const PresentRect& rect);
    // The same for a bottom-up buffer (its first row in memory is the bottom row of the picture):
    // shown the right way up and centred in the picture. The rectangle is in picture rows from
    // the top, as for present().
    bool presentBottomUp(const void* pixels, int width, int height, int pitch, int bytesPerPixel,
                         const PresentRect& rect);

    // Resets as SDL reports them (the event pump calls these); answered at the next present.
    void noteTargetsReset();
    void noteDeviceReset();
    // Makes the device reset happen now, as a lost device would: the renderer and the texture are
    // destroyed and the next present builds them again. For tests.
    void forceDeviceReset();
    // Resets answered so far (what the drawing code knows as lost surfaces), and whether one is
    // noted but not yet answered.
    int resetCount() const { return m_resetCount; }
    bool isResetPending() const { return m_targetsReset || m_deviceReset; }

    // What the last present put on the screen, in output pixels. False without a renderer or when
    // the renderer cannot read back.
    bool readPresented(PresentedPixels* out);

    // A point of the window in picture pixels: full screen scales the picture, and SDL moves the
    // pointer of its motion and button events but not that of its wheel events.
    void windowToPicture(int windowX, int windowY, int* x, int* y) const;

    // SDL's objects for the platform's own use (message boxes on the window, the cursor).
    SDL_Window* sdlWindow() const { return m_window; }

private:
    bool createRenderer();
    bool prepareTexture(int width, int height, int bytesPerPixel);
    bool answerResets();
    bool upload(const void* pixels, int width, int height, int pitch, int bytesPerPixel,
                const PresentRect& rect, bool bottomUp);
    void log(int level, const std::string& line) const;
    void fail(const char* what);

    PresenterOptions m_options;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    int m_textureBytesPerPixel = 0;
    bool m_software = false;
    bool m_videoStarted = false;
    bool m_targetsReset = false;
    bool m_deviceReset = false;
    bool m_fullUpload = true;
    int m_resetCount = 0;
    std::string m_error;
};

} // namespace platform
