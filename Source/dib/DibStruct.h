// One image of an image list: where its record lies in the UI data file, its size from the list's
// entry, and the bitmap once it has loaded. Images load on first use from the data file that the
// last image list came from. Loaded images that nobody holds locked wait in one least-recently-
// unlocked cache shared by every list, and the oldest are unloaded when the loaded bytes exceed
// the image budget.
//
// Preloading runs on image workers while the user-interface thread locks and draws, so the cache,
// the loaded-bytes total and each image's loaded flag, bitmap, lock count and cache node are kept
// under one process-wide lock. Loads take the data file's mutex, and nobody waits for that mutex
// while holding the process-wide lock.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>
#include <string>

class H_CDib;
struct LinkedListNode;

namespace platform
{
class File;
class TimedMutex;
} // namespace platform

// One image entry of the image-list record.
constexpr int kDibEntrySize = 92;
constexpr int kDibEntryNameSize = 83;
// How long a load waits for the data file's mutex.
constexpr unsigned kDibLoadWaitMs = 3000;
constexpr uint32_t kDibDefaultBudget = 32u * 1024u * 1024u;

class H_CDibStruct : public LibObject
{
public:
    H_CDibStruct() = default;
    ~H_CDibStruct() override;
    H_CDibStruct(const H_CDibStruct&) = delete;
    H_CDibStruct& operator=(const H_CDibStruct&) = delete;

    // Each answers the new lock count. A failed load leaves the count as it was.
    virtual int Lock();
    virtual int Unlock();
    virtual bool LoadDibFromPath();
    virtual bool LoadDibFromFile();
    virtual bool Unload();

    // From a 92-byte image entry; the name is read within its bytes.
    void SetFromRecord(int32_t index, const uint8_t* entry);
    // Takes the bitmap over as an image the program made: it is never read from the data file,
    // never cached and never unloaded.
    void SetRunTimeDib(H_CDib* dib, const char* name);
    // The name without its extension (the last four characters).
    std::string GetKey() const;
    // The bitmap, loaded from the data file when it is not yet; cached when that load succeeds.
    H_CDib* GetDib();
    // Loads the image unless it is loaded, the loaded bytes exceed the budget and force is clear.
    bool PreLoad(bool force);
    static void UnloadAllCached();

    bool IsLoaded() const;
    bool IsCached() const;
    int GetLockCount() const;
    int32_t GetIndex() const { return m_iIndex; }
    void SetIndex(int32_t index) { m_iIndex = index; }
    const std::string& GetDibName() const { return m_strName; }
    uint32_t GetFileOffset() const { return m_uFileOffset; }
    bool IsPermanent() const { return m_bPermanent != 0; }
    // Never unloaded from now on; out of the cache, under the process-wide lock.
    void SetPermanent();
    bool IsRunTime() const { return m_bRunTime != 0; }
    uint16_t GetHeight() const { return m_uHeight; }
    uint16_t GetWidth() const { return m_uWidth; }

    // The process-wide state of every image list. The data file is the one the last image list
    // was read from; its mutex guards its position.
    static void SetDataFile(platform::File* file, platform::TimedMutex* mutex);
    static platform::File* GetDataFile();
    static uint32_t GetLoadedBytes();
    static int GetCachedCount();
    static void SetImageBudget(uint32_t bytes);
    static uint32_t GetImageBudget();
    // Set when the display runs at 32 bits: 24-bit images then load as 32-bit.
    static void SetDisplay32Bit(bool on);
    static bool IsDisplay32Bit();

private:
    // These expect the process-wide lock held.
    void AppendToCacheLocked();
    void RemoveFromCacheLocked();
    bool UnloadLocked();
    void EvictLocked();

    uint8_t m_bLoaded = 0;
    H_CDib* m_pDib = nullptr;
    std::string m_strName;
    uint32_t m_uFileOffset = 0;
    int32_t m_iIndex = -1;
    int16_t m_sLockCount = 0;
    uint8_t m_bPermanent = 0;
    uint16_t m_uHeight = 0;
    uint16_t m_uWidth = 0;
    LinkedListNode* m_pCacheNode = nullptr;
    uint8_t m_bRunTime = 0;
    // What this image added to the loaded-bytes total, so that unloading takes back exactly that.
    uint32_t m_uCountedBytes = 0;
};
