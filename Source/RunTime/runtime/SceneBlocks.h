// The game scene's blocks, which lie between its scene record and its first widget record: the
// string list (a packet), the image-list record, the UI data version word and the id list. The
// toolkit's own scene skips nothing because its files hold none; the game scene and the data kit's
// scene read them here, in this order. The read holds the data file's mutex, which image workers
// take to read images from the same file.
#pragma once

#include <cstdint>

namespace platform
{
class File;
class TimedMutex;
} // namespace platform

class H_CIdList;
class H_CRTScene;

// How long a scene's read waits for the data file's mutex.
constexpr unsigned kSceneReadWaitMs = 5000;

// True when every block was read: the scene's string list and image list are filled, the UI data
// version is kept and the ids are in the list. False, logged, when the mutex could not be taken
// or a block is missing or refused.
bool ReadSceneBlocks(platform::File* file, platform::TimedMutex& mutex, H_CRTScene& scene, H_CIdList& ids);

// The low byte of the UI data version word last read; 0 before any.
uint8_t GetUIDataVersion();
