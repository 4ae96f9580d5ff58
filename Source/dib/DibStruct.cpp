// Loading, locking, caching and unloading of one image of an image list, and the state that every
// list shares: the data file, the cache, the loaded bytes, the budget and the 32-bit display flag.
#include "Source/dib/DibStruct.h"

#include "Source/dib/Dib.h"
#include "lib/LinkedList.h"
#include "lib/Logger.h"
#include "lib/StageGuard.h"
#include "platform/File.h"
#include "platform/Locks.h"

#include <atomic>
#include <cstring>

namespace
{

// The cache, the loaded-bytes total and each image's loaded flag, bitmap, lock count and cache
// node. Re-entrant: eviction unloads under it. The lock and the cache are never destroyed, so an
// image list that outlives the statics at exit still finds them.
platform::CriticalSection& CacheLock()
{
    static platform::CriticalSection& lock = *new platform::CriticalSection;
    return lock;
}

// Oldest first; it never owns the images.
LinkedList& CacheList()
{
    static LinkedList& list = *new LinkedList(false);
    return list;
}

uint32_t s_uLoadedBytes = 0;
std::atomic<platform::File*> s_pDataFile{nullptr};
std::atomic<platform::TimedMutex*> s_pDataFileMutex{nullptr};
std::atomic<uint32_t> s_uImageBudget{kDibDefaultBudget};
std::atomic<bool> s_bDisplay32Bit{false};

// Holds the data file's mutex for one load; nothing when the file has none.
class DataFileHold
{
public:
    explicit DataFileHold(platform::TimedMutex* mutex) : m_mutex(mutex)
    {
        m_held = !m_mutex || m_mutex->lockFor(kDibLoadWaitMs);
    }
    ~DataFileHold()
    {
        if (m_mutex && m_held) m_mutex->unlock();
    }
    DataFileHold(const DataFileHold&) = delete;
    DataFileHold& operator=(const DataFileHold&) = delete;
    bool IsHeld() const { return m_held; }

private:
    platform::TimedMutex* m_mutex;
    bool m_held;
};

} // namespace

H_CDibStruct::~H_CDibStruct()
{
    platform::CriticalSectionLock hold(CacheLock());
    RemoveFromCacheLocked();
    s_uLoadedBytes -= m_uCountedBytes;
    m_uCountedBytes = 0;
    if (m_pDib) m_pDib->FreeBits();
    delete m_pDib;
    m_pDib = nullptr;
}

void H_CDibStruct::SetFromRecord(int32_t index, const uint8_t* entry)
{
    m_iIndex = index;
    m_uHeight = (uint16_t)(entry[0] | entry[1] << 8);
    m_uWidth = (uint16_t)(entry[2] | entry[3] << 8);
    m_uFileOffset =
        (uint32_t)entry[4] | (uint32_t)entry[5] << 8 | (uint32_t)entry[6] << 16 | (uint32_t)entry[7] << 24;
    m_bPermanent = entry[8];
    const char* name = reinterpret_cast<const char*>(entry + 9);
    m_strName.assign(name, strnlen(name, kDibEntryNameSize));
}

void H_CDibStruct::SetRunTimeDib(H_CDib* dib, const char* name)
{
    platform::CriticalSectionLock hold(CacheLock());
    if (m_pDib != dib) delete m_pDib;
    m_pDib = dib;
    m_bRunTime = 1;
    m_strName = name ? name : "";
    if (dib)
    {
        m_uWidth = (uint16_t)dib->GetWidth();
        m_uHeight = (uint16_t)dib->GetHeight();
    }
}

std::string H_CDibStruct::GetKey() const
{
    return m_strName.size() > 4 ? m_strName.substr(0, m_strName.size() - 4) : std::string();
}

bool H_CDibStruct::IsLoaded() const
{
    platform::CriticalSectionLock hold(CacheLock());
    return m_bLoaded != 0;
}

bool H_CDibStruct::IsCached() const
{
    platform::CriticalSectionLock hold(CacheLock());
    return m_pCacheNode != nullptr;
}

int H_CDibStruct::GetLockCount() const
{
    platform::CriticalSectionLock hold(CacheLock());
    return m_sLockCount;
}

H_CDib* H_CDibStruct::GetDib()
{
    {
        platform::CriticalSectionLock hold(CacheLock());
        if (!m_pDib) m_pDib = new H_CDib;
        if (m_bRunTime || m_bLoaded || !m_pDib) return m_pDib;
    }
    bool loaded = LoadDibFromFile();
    platform::CriticalSectionLock hold(CacheLock());
    if (loaded) AppendToCacheLocked();
    return m_pDib;
}

bool H_CDibStruct::PreLoad(bool force)
{
    {
        platform::CriticalSectionLock hold(CacheLock());
        // A run-time image has nothing in the data file to load.
        if (m_bLoaded || m_bRunTime) return true;
        if (!force && s_uLoadedBytes > s_uImageBudget.load()) return false;
    }
    bool loaded = LoadDibFromFile();
    platform::CriticalSectionLock hold(CacheLock());
    AppendToCacheLocked();
    return loaded;
}

bool H_CDibStruct::LoadDibFromFile()
{
    platform::File* file = s_pDataFile.load();
    if (!file || m_bRunTime) return false;
    DataFileHold fileHold(s_pDataFileMutex.load());
    if (!fileHold.IsHeld()) return false;

    H_CDib* dib;
    {
        platform::CriticalSectionLock hold(CacheLock());
        // Another thread may have loaded it while this one waited for the file.
        if (m_bLoaded) return m_pDib && m_pDib->m_pBits;
        if (!m_pDib) m_pDib = new H_CDib;
        dib = m_pDib;
    }
    RunGuardedStage("H_CDibStruct::LoadDibFromFile - Seek",
                    [&] { return file->seek((int64_t)m_uFileOffset, platform::File::begin); });
    // The file's mutex keeps every other load out of this bitmap until the loaded flag is set.
    bool result = dib && dib->Load(file);
    if (result && s_bDisplay32Bit.load() && dib->m_format.bpp == 3) dib->ConvertDepth(4);

    platform::CriticalSectionLock hold(CacheLock());
    m_bLoaded = 1;
    if (dib)
    {
        uint32_t size = dib->m_dwImageSize ? dib->m_dwImageSize : dib->CalcImageSize();
        m_uCountedBytes += size;
        s_uLoadedBytes += size;
    }
    return result;
}

bool H_CDibStruct::LoadDibFromPath()
{
    platform::CriticalSectionLock hold(CacheLock());
    m_bLoaded = 1;
    if (!m_pDib) m_pDib = new H_CDib;
    return m_pDib && m_pDib->LoadFromFile(m_strName);
}

int H_CDibStruct::Lock()
{
    {
        platform::CriticalSectionLock hold(CacheLock());
        if (m_sLockCount > 0 || m_pCacheNode || m_bRunTime || m_bLoaded)
        {
            RemoveFromCacheLocked();
            return ++m_sLockCount;
        }
    }
    // Loaded outside the cache lock: the load waits for the data file's mutex.
    if (!LoadDibFromFile())
    {
        LogLine(LOG_ERROR, "Failed to load dib : %s", m_strName.c_str());
        return GetLockCount();
    }
    platform::CriticalSectionLock hold(CacheLock());
    // A worker's preload may have cached it meanwhile; a locked image is never in the cache.
    RemoveFromCacheLocked();
    EvictLocked();
    return ++m_sLockCount;
}

int H_CDibStruct::Unlock()
{
    platform::CriticalSectionLock hold(CacheLock());
    if (m_sLockCount > 0) --m_sLockCount;
    if (m_sLockCount == 0) AppendToCacheLocked();
    return m_sLockCount;
}

bool H_CDibStruct::Unload()
{
    platform::CriticalSectionLock hold(CacheLock());
    return UnloadLocked();
}

void H_CDibStruct::UnloadAllCached()
{
    platform::CriticalSectionLock hold(CacheLock());
    LinkedList& cache = CacheList();
    while (LibObject* object = cache.popFront())
    {
        auto* image = static_cast<H_CDibStruct*>(object);
        image->m_pCacheNode = nullptr;
        image->UnloadLocked();
    }
}

bool H_CDibStruct::UnloadLocked()
{
    // An image that is not loaded may be loading on another thread into its bitmap.
    if (m_bPermanent || m_bRunTime || m_sLockCount > 0 || !m_pDib || !m_bLoaded) return true;
    RemoveFromCacheLocked();
    bool result = m_pDib->FreeBits();
    m_bLoaded = 0;
    delete m_pDib;
    m_pDib = nullptr;
    s_uLoadedBytes -= m_uCountedBytes;
    m_uCountedBytes = 0;
    return result;
}

void H_CDibStruct::SetPermanent()
{
    platform::CriticalSectionLock hold(CacheLock());
    m_bPermanent = 1;
    RemoveFromCacheLocked();
}

void H_CDibStruct::EvictLocked()
{
    LinkedList& cache = CacheList();
    while (s_uLoadedBytes > s_uImageBudget.load() && cache.getCount() > 0)
    {
        auto* oldest = static_cast<H_CDibStruct*>(cache.popFront());
        oldest->m_pCacheNode = nullptr;
        oldest->UnloadLocked();
    }
}

// Only a loaded image that the data file can give back again waits in the cache; anything else
// taken out of it by Lock would come back locked without its pixels.
void H_CDibStruct::AppendToCacheLocked()
{
    if (m_pCacheNode || !m_bLoaded || m_bPermanent || m_bRunTime || m_sLockCount > 0) return;
    m_pCacheNode = CacheList().append(this);
}

void H_CDibStruct::RemoveFromCacheLocked()
{
    if (!m_pCacheNode) return;
    CacheList().removeNode(m_pCacheNode);
    m_pCacheNode = nullptr;
}

void H_CDibStruct::SetDataFile(platform::File* file, platform::TimedMutex* mutex)
{
    s_pDataFileMutex.store(mutex);
    s_pDataFile.store(file);
}

platform::File* H_CDibStruct::GetDataFile()
{
    return s_pDataFile.load();
}

uint32_t H_CDibStruct::GetLoadedBytes()
{
    platform::CriticalSectionLock hold(CacheLock());
    return s_uLoadedBytes;
}

int H_CDibStruct::GetCachedCount()
{
    platform::CriticalSectionLock hold(CacheLock());
    return CacheList().getCount();
}

void H_CDibStruct::SetImageBudget(uint32_t bytes)
{
    s_uImageBudget.store(bytes);
}

uint32_t H_CDibStruct::GetImageBudget()
{
    return s_uImageBudget.load();
}

void H_CDibStruct::SetDisplay32Bit(bool on)
{
    s_bDisplay32Bit.store(on);
}

bool H_CDibStruct::IsDisplay32Bit()
{
    return s_bDisplay32Bit.load();
}
