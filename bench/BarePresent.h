// The bare present that the display benchmarks measure against: a prepared buffer uploaded into a
// streaming texture of SDL's software renderer, copied and presented, on a window of its own.
#pragma once

#include <vector>

// One time in microseconds per frame; false when SDL could not make the window, the renderer or
// the texture. SDL's video must be started.
bool TimeBarePresent(int width, int height, int depth, int frames, std::vector<double>& us);
