// The counted start of SDL's video subsystem.
#include "platform/Video.h"

#include <SDL.h>

#include <mutex>

namespace platform
{

namespace
{
// Callers share one SDL video start through a count. The first successful startVideo initialises
// the subsystem and the stopVideo that brings the count back to 0 quits it, all under one lock.
std::mutex s_videoLock;
int s_videoStarts = 0;
std::string s_videoError;
} // namespace

bool startVideo()
{
    std::lock_guard<std::mutex> hold(s_videoLock);
    if (s_videoStarts > 0)
    {
        ++s_videoStarts;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        // The count stays 0, so the next call tries again.
        s_videoError = SDL_GetError();
        return false;
    }
    s_videoStarts = 1;
    return true;
}

void stopVideo()
{
    std::lock_guard<std::mutex> hold(s_videoLock);
    // An unmatched stop is ignored, which keeps the count from going negative.
    if (s_videoStarts == 0) return;
    if (--s_videoStarts == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool isVideoStarted()
{
    std::lock_guard<std::mutex> hold(s_videoLock);
    return s_videoStarts > 0;
}

std::string videoError()
{
    std::lock_guard<std::mutex> hold(s_videoLock);
    return s_videoError;
}

} // namespace platform
