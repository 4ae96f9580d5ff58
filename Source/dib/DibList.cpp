// Reading the image-list record, lookups by index and name, and image-load batches.
#include "Source/dib/DibList.h"

#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/dib/Dib.h"
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "platform/File.h"

#include <algorithm>
#include <memory>

H_CDibList::~H_CDibList()
{
    std::lock_guard<std::mutex> hold(m_imagesLock);
    // The list owns its entries, whether Load made them or a caller passed them to Add, so callers
    // must not delete an entry they have added.
    for (H_CDibStruct* image : m_images)
        delete image;
    m_images.clear();
}

bool H_CDibList::Load(platform::File* file, platform::TimedMutex* fileMutex, const H_CWexRecord& header)
{
    // Comes before the checks, so the file and its mutex are handed over even when the header is
    // then refused.
    H_CDibStruct::SetDataFile(file, fileMutex);
    if (!file || header.m_uType != kWexTypeImageList || (int16_t)header.m_uResID != kDibListVersion)
        return false;

    uint8_t counts[8];
    if (file->read(counts, sizeof(counts)) != sizeof(counts)) return false;
    uint32_t imageCount = WexReadU32(counts), indexCount = WexReadU32(counts + 4);
    LogLine(LOG_INFO, "Loading DibList:  %d DibStruct objects; index contains %d objects", (int)imageCount,
            (int)indexCount);

    // The counts come from the file: nothing is allocated for more than it holds.
    int64_t position = file->getPosition(), length = file->getLength();
    // A failed position or length query leaves 0 here, and then only a record with both counts
    // zero passes. With 900 bytes left, no images and 300 index entries need 1200 bytes, so the
    // load is refused. The 64-bit products keep large counts from wrapping past the test.
    uint64_t left = position >= 0 && length > position ? (uint64_t)(length - position) : 0;
    if ((uint64_t)imageCount * kDibEntrySize + (uint64_t)indexCount * 4 > left) return false;

    std::vector<uint8_t> entries((size_t)imageCount * kDibEntrySize);
    if (file->read(entries.data(), entries.size()) != entries.size()) return false;
    for (uint32_t i = 0; i < imageCount; ++i)
    {
        auto image = std::make_unique<H_CDibStruct>();
        image->SetFromRecord((int32_t)i, entries.data() + (size_t)i * kDibEntrySize);
        std::lock_guard<std::mutex> hold(m_imagesLock);
        // The index is the place in m_images, which equals i only if the list was empty before the
        // load.
        image->SetIndex((int32_t)m_images.size());
        m_images.push_back(image.release());
    }

    std::vector<uint8_t> index((size_t)indexCount * 4);
    if (file->read(index.data(), index.size()) != index.size()) return false;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // Numbers outside the list give null and are skipped. Images that the index does not
        // mention can be reached by number but not by name.
        H_CDibStruct* image = GetDibStruct((int32_t)WexReadU32(index.data() + (size_t)i * 4));
        if (image) m_nameIndex.add(image, image->GetKey().c_str());
    }
    return true;
}

int32_t H_CDibList::Add(H_CDibStruct* image)
{
    if (!image) return -1;
    int32_t index;
    {
        std::lock_guard<std::mutex> hold(m_imagesLock);
        index = (int32_t)m_images.size();
        m_images.push_back(image);
    }
    image->SetIndex(index);
    m_nameIndex.add(image, image->GetKey().c_str());
    return index;
}

int32_t H_CDibList::AddRunTimeDib(H_CDib* dib, const char* name)
{
    auto* image = new H_CDibStruct;
    // Must precede Add, which reads the entry's key for the name index.
    image->SetRunTimeDib(dib, name);
    return Add(image);
}

int32_t H_CDibList::GetCount() const
{
    std::lock_guard<std::mutex> hold(m_imagesLock);
    return (int32_t)m_images.size();
}

H_CDibStruct* H_CDibList::GetDibStruct(int32_t index) const
{
    // The lock covers the lookup only. The returned entry still belongs to the list.
    std::lock_guard<std::mutex> hold(m_imagesLock);
    if (index < 0 || index >= (int32_t)m_images.size()) return nullptr;
    return m_images[(size_t)index];
}

H_CDibStruct* H_CDibList::FindByName(const char* name) const
{
    return static_cast<H_CDibStruct*>(m_nameIndex.find(name));
}

int32_t H_CDibList::GetIndexByName(const char* name) const
{
    H_CDibStruct* image = FindByName(name);
    return image ? image->GetIndex() : -1;
}

H_CDibStruct* H_CDibList::PreLoadImage(int32_t index)
{
    {
        platform::CriticalSectionLock hold(m_cs);
        if (m_iBatchDepth > 0)
        {
            // The index is not checked until the batch runs. Null therefore means either queued or
            // not found, and only the second is logged.
            m_pending.push_back((uint32_t)index);
            return nullptr;
        }
    }
    H_CDibStruct* image = GetDibStruct(index);
    if (!image)
    {
        LogLine(LOG_WARNING, "H_CDibList::PreLoadImage(%d) got NULL, diblist size is %d", index, GetCount());
        return nullptr;
    }
    image->PreLoad(false);
    return image;
}

H_CDib* H_CDibList::GetDib(int32_t index)
{
    H_CDibStruct* image = GetDibStruct(index);
    if (!image) return nullptr;
    // Loads at once even while a batch is open, since the caller needs the pixels now. Run-time
    // images are never loaded here.
    if (!image->IsLoaded() && !image->IsRunTime()) image->PreLoad(true);
    return image->GetDib();
}

void H_CDibList::BeginImageLoadBatch()
{
    platform::CriticalSectionLock hold(m_cs);
    ++m_iBatchDepth;
}

void H_CDibList::EndImageLoadBatch(int first, int last)
{
    // Held through the run, so that a batch opened meanwhile keeps its indexes for itself.
    platform::CriticalSectionLock hold(m_cs);
    // Batches nest: only the outermost end runs the queue, and its first and last are the ones
    // used. An end without a begin does nothing.
    if (m_iBatchDepth <= 0 || --m_iBatchDepth > 0) return;
    DoImageLoadBatch(first, last);
}

void H_CDibList::DoImageLoadBatch(int first, int last)
{
    // EndImageLoadBatch already holds this lock on the same thread, so it has to be recursive.
    platform::CriticalSectionLock hold(m_cs);
    bool reporting = first != 0 || last != 0;
    // Images load in ascending index order. Duplicates stay in the queue, and PreLoad is called
    // for each.
    std::sort(m_pending.begin(), m_pending.end());
    int reported = first;
    int64_t count = (int64_t)m_pending.size();
    for (int64_t i = 0; i < count; ++i)
    {
        if (reporting)
        {
            // Going from 10 to 50 over 40 images, i = 1 to 4 give 11 to 14 and stay silent, and i
            // = 5 gives 15, which is reported.
            int value = first + (int)(i * (last - first) / count);
            if (value >= reported + 5)
            {
                ReportProgress(value);
                reported = value;
            }
        }
        if (H_CDibStruct* image = GetDibStruct((int32_t)m_pending[(size_t)i])) image->PreLoad(false);
    }
    m_pending.clear();
    // The loop's value stops short of last because i stays below count, so the end is reported
    // here. An empty queue also gets this report.
    if (reporting && reported != last) ReportProgress(last);
}

int H_CDibList::GetBatchDepth()
{
    // Waits while another thread runs a batch, because the lock is held throughout the run.
    platform::CriticalSectionLock hold(m_cs);
    return m_iBatchDepth;
}

void H_CDibList::ReportProgress(int value)
{
    GetApp().GetActionQueue().ReportPlayerProgress(kDibBatchProgressStage, value, GetGame().GetLocalPlayer());
}
