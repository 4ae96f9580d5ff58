// The window layer's tests run SDL's video on its dummy driver: no display, the software renderer,
// and an empty event queue at the start of each test.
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
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(platform::startVideo()) << platform::videoError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { platform::stopVideo(); }
};
