/*
 * Reads a scene's blocks one after another from the file's current position. Each read starts
 * where the last one stopped, so the order is fixed and nothing can be skipped. The first failure
 * is logged and ends the read, and whatever was filled before it stays in the scene. The version
 * byte lives in one atomic for the whole process, so a reader of it needs no file mutex.
 */
#include "Source/RunTime/runtime/SceneBlocks.h"

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/dib/DibList.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"
#include "platform/Locks.h"

#include <atomic>

namespace
{

std::atomic<uint8_t> s_uUIDataVersion{0};

bool Refuse(const char* what)
{
    if (theLogger) theLogger->log(LOG_ERROR, "Reading the scene's blocks: %s", what);
    return false;
}

} // namespace

bool ReadSceneBlocks(platform::File* file, platform::TimedMutex& mutex, H_CRTScene& scene, H_CIdList& ids)
{
    if (!file) return Refuse("no data file");
    if (!mutex.lockFor(kSceneReadWaitMs)) return Refuse("the data file stayed locked");
    // Built after the lock is taken, so a timed-out wait unlocks nothing and each later return
    // gives the mutex back.
    struct Release
    {
        platform::TimedMutex& mutex;
        ~Release() { mutex.unlock(); }
    } release{mutex};

    Packet packet(1024);
    if (!packet.readFromFile(*file)) return Refuse("the string list is missing");
    scene.GetStringList().ReadFromPacket(packet, CVersionedArchive::GetCurrentVersion());

    uint8_t header[kRecordHeaderSize];
    if (H_CRunTimeWexel::ReadNextHeader(file, header) != RT_SUCCESS)
        return Refuse("the image list is missing");
    H_CWexRecord record;
    record.LoadHeader(header);
    if (!scene.GetDibList()->Load(file, &mutex, record)) return Refuse("the image list was refused");
    scene.SetImageListLoaded(true);

    uint8_t version[4];
    if (file->read(version, 4) != 4) return Refuse("the UI data version is missing");
    s_uUIDataVersion.store(version[0], std::memory_order_relaxed);

    if (ids.Read(file) != 0) return Refuse("the id list is cut short");
    return true;
}

uint8_t GetUIDataVersion()
{
    return s_uUIDataVersion.load(std::memory_order_relaxed);
}
