// The data kit's scene: the toolkit's scene, which also reads the game scene's blocks (texts,
// images, the UI data version and the ids) between its scene record and its records. The viewer,
// the dumper and the tests load files through it, so they never depend on the game's own scene.
#pragma once

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/WexRecord.h"

namespace platform
{
class TimedMutex;
}

class WexFileScene : public H_CRTScene
{
public:
    // The mutex is the data file's, held while the blocks are read.
    explicit WexFileScene(platform::TimedMutex& dataFileMutex) : m_dataFileMutex(dataFileMutex) {}

    bool Load(platform::File* file, uint8_t* header) override;
    const H_CIdList& GetIds() const { return m_ids; }

private:
    platform::TimedMutex& m_dataFileMutex;
    H_CIdList m_ids;
};
