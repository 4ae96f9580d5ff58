/*
 * Loads the scene record, the blocks and the records, stopping at the first failure.
 */
#include "tools/datakit/WexFileScene.h"

#include "Source/RunTime/runtime/SceneBlocks.h"

bool WexFileScene::Load(platform::File* file, uint8_t* header)
{
    return ReadSceneRecord(file) && ReadSceneBlocks(file, m_dataFileMutex, *this, m_ids) &&
           LoadRecords(file, header);
}
