// The game's one history recorder.
#include "engine/PlaybackRecorder.h"

CPlaybackRecorder thePlaybackRecorder;
