// A scene's image list: every image of the UI data file by index (the widgets' image references)
// or by name, read from the image-list record. Screens preload their images in batches, often on
// image workers; a batch reports its progress to the engine so that every machine of a game can
// show how far each player has loaded.
#pragma once

#include "Source/dib/DibStruct.h"
#include "lib/StringTree.h"
#include "platform/Locks.h"

#include <cstdint>
#include <mutex>
#include <vector>

class H_CDib;
class H_CWexRecord;

namespace platform
{
class File;
}

// The image-list record's version, kept in its header's resource-id field.
constexpr int16_t kDibListVersion = 8;
// The progress stage that image batches report.
constexpr int kDibBatchProgressStage = 5;

class H_CDibList
{
public:
    H_CDibList() = default;
    ~H_CDibList();
    H_CDibList(const H_CDibList&) = delete;
    H_CDibList& operator=(const H_CDibList&) = delete;

    // Reads the record whose header is given, the file at its payload. The file (with the mutex
    // that guards its position) becomes the one images load from. False on a wrong type or
    // version, counts the file cannot hold, or a short read.
    bool Load(platform::File* file, platform::TimedMutex* fileMutex, const H_CWexRecord& header);

    // Appends the image (the list owns it from now), sets its index and names it in the name
    // index; the index.
    int32_t Add(H_CDibStruct* image);
    // Appends an image the program made in memory under the name (with its extension); the index.
    int32_t AddRunTimeDib(H_CDib* dib, const char* name);

    int32_t GetCount() const;
    H_CDibStruct* GetDibStruct(int32_t index) const;
    // By the name without its extension, in any case.
    H_CDibStruct* FindByName(const char* name) const;
    int32_t GetIndexByName(const char* name) const;

    // Inside a batch only notes the index and answers null.
    H_CDibStruct* PreLoadImage(int32_t index);
    // The image's bitmap, loaded at once when needed; null for an index without an image.
    H_CDib* GetDib(int32_t index);
    void BeginImageLoadBatch();
    // Closing the outermost batch loads what it noted, reporting progress from first to last.
    void EndImageLoadBatch(int first, int last);
    void DoImageLoadBatch(int first, int last);
    bool IsImageReady(int32_t index) const { return true; }

    int GetBatchDepth();

private:
    void ReportProgress(int value);

    platform::CriticalSection m_cs;
    // Run-time images are added while workers look images up; held only for the array itself.
    mutable std::mutex m_imagesLock;
    std::vector<H_CDibStruct*> m_images;
    int32_t m_iBatchDepth = 0;
    std::vector<uint32_t> m_pending;
    StringTree m_nameIndex;
};
