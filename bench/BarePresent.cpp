/*
 * Times plain SDL frames, each a texture upload, copy and present by the software renderer, in a
 * window opened and destroyed within the call.
 */
#include "bench/BarePresent.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>

// Appends one wall-clock time per frame to us, keeping earlier entries; on false, nothing was
// added.
bool TimeBarePresent(int width, int height, int depth, int frames, std::vector<double>& us)
{
    using Clock = std::chrono::steady_clock;
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
    if (!window) return false;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    // RGB888 takes four bytes a pixel in SDL, BGR24 three, so depth must be 32 or 24 to agree with
    // the pitch below.
    const uint32_t format = depth == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_BGR24;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height) : nullptr;
    const bool made = texture != nullptr;
    if (made)
    {
        // Rows are packed: 640 pixels at depth 24 give 1920 bytes.
        const int pitch = width * depth / 8;
        std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * height);
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<uint8_t>(i * 7);
        for (int frame = 0; frame < frames; ++frame)
        {
            auto start = Clock::now();
            SDL_UpdateTexture(texture, nullptr, buffer.data(), pitch);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    // Texture first: destroying the renderer would free it too.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return made;
}
