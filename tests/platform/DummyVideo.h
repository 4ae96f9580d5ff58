// The window layer's tests run SDL's video on its dummy driver: no display, the software renderer,
// and an empty event queue at the start of each test. VELMARCH_VIDEO_DRIVER names another driver,
// for the runs on a real X server.
#pragma once

#include "platform/Video.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

class DummyVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("VELMARCH_VIDEO_DRIVER");
        ::setenv("SDL_VIDEODRIVER", driver && *driver ? driver : "dummy", 1);
        ASSERT_TRUE(platform::startVideo()) << platform::videoError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { platform::stopVideo(); }
};
