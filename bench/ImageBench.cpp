// Image benchmark: (1) a generated UI data file of 600 images (raw, trimmed and JPEG, about 40 MB)
// locked once through the image list, in ms per MB of records, beside a plain read of the same
// bytes and a plain libjpeg decode of the same streams; (2) every draw mode at full size and
// reduced by 2 and 4 over an 800 x 600 destination at 24 and 32 bits, in megapixels per second,
// beside memcpy of the same bytes; (3) the peak resident memory of locking every image under a
// 32 MB budget. The reference workload is timed in the same run.
//
// Usage: image_bench
#include "bench/BenchReference.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/SceneBlocks.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/SurfaceStruct.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "Source/dib/JpegErrorManager.h"
#include "platform/File.h"
#include "tools/datakit/WexImageStyle.h"
#include "tools/datakit/WexWriter.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kImagesPerKind = 200;
constexpr int32_t kSurfaceWidth = 800, kSurfaceHeight = 600;
// The sizes in writeFile come to about 72 million bytes of uncompressed pixels, more than twice
// these 33,554,432 bytes, so memoryPhase works with less room than all the decoded images would
// need together.
constexpr uint32_t kBudget = 32u << 20;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One row of the locking table. writeFile fills indexes and recordBytes together, image by image,
// so the time taken to lock everything in indexes can be divided by recordBytes.
struct Kind
{
    // The first three characters also begin the image names, as in raw0.bmp or JPE17.bmp, so the
    // kinds must differ in them for the names to stay distinct.
    const char* name;
    WexImageKind kind;
    int32_t bits, width, height;
    std::vector<int32_t> indexes;
    size_t recordBytes = 0;
};

// The file: 200 images of each kind, noisy enough that JPEG has work to do.
std::vector<Kind> writeFile(const std::string& path, std::vector<std::vector<uint8_t>>& jpegStreams)
{
    std::vector<Kind> kinds = {{"raw 24-bit", WexImageKind::Raw, 24, 200, 150, {}},
                               {"trimmed 32-bit", WexImageKind::Trimmed, 32, 170, 130, {}},
                               {"JPEG 24-bit", WexImageKind::Jpeg, 24, 300, 200, {}}};
    WexWriter writer;
    for (Kind& kind : kinds)
        for (int i = 0; i < kImagesPerKind; ++i)
        {
            WexImageStyle style;
            style.name = std::string(kind.name).substr(0, 3) + std::to_string(i) + ".bmp";
            style.width = kind.width;
            style.height = kind.height;
            style.bitsPerPixel = kind.bits;
            style.kind = kind.kind;
            // The casts wrap within a byte: i * 7 first passes 255 at i = 37, where 259 becomes 3.
            // 255 - i does not wrap; it falls to 56 at i = 199.
            style.fill = {(uint8_t)(i * 7), 120, (uint8_t)(255 - i)};
            style.hasGradient = true;
            style.gradient = {30, (uint8_t)i, 200};
            style.margin = kind.kind == WexImageKind::Trimmed ? 10 : 0;
            style.bevel = 3;
            style.noise = 20;
            const int32_t index = writer.addImage(synthesizeImages(style)[0]);
            kind.indexes.push_back(index);
            // The record is fetched back from the writer so that recordBytes counts the bytes as
            // stored, not width x height x bytes per pixel.
            const std::vector<uint8_t> record = writer.imageRecordAt(index);
            kind.recordBytes += record.size();
            // The first byte of the record is left off; the rest is the stream that plainJpegMs
            // hands to libjpeg as it stands.
            if (kind.kind == WexImageKind::Jpeg) jpegStreams.emplace_back(record.begin() + 1, record.end());
        }
    std::string error;
    if (!writer.write(path, &error)) std::fprintf(stderr, "image_bench: %s\n", error.c_str());
    return kinds;
}

// The plain decode: libjpeg from memory into one buffer, row by row.
double plainJpegMs(const std::vector<std::vector<uint8_t>>& streams)
{
    // Shared by all streams, so memory is allocated only when an image needs more than any before
    // it. With images of one size, only the first decode pays for it.
    std::vector<uint8_t> pixels;
    const auto start = Clock::now();
    for (const std::vector<uint8_t>& stream : streams)
    {
        JpegErrorManager err;
        jpeg_decompress_struct cinfo;
        // The error manager has to be in place before jpeg_create_decompress, which can already
        // report an error through it.
        cinfo.err = JpegInitErrorManager(&err);
        // The direct call returns 0 and decoding goes on. A jump back through err.jump returns
        // non-zero: the decompressor is destroyed and the next stream is taken, so a bad stream
        // does not end the run.
        if (setjmp(err.jump))
        {
            jpeg_destroy_decompress(&cinfo);
            continue;
        }
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, stream.data(), (unsigned long)stream.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // jpeg_start_decompress sets the output sizes, so they are read only after it. A 300-pixel
        // row of three components takes 900 bytes, and 200 such rows 180,000.
        const size_t row = (size_t)cinfo.output_width * (size_t)cinfo.output_components;
        pixels.resize(row * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height)
        {
            // jpeg_read_scanlines moves output_scanline on by the rows it delivered, so the row's
            // address is worked out again each time and the loop needs no counter of its own.
            JSAMPROW at = pixels.data() + row * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &at, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }
    return msSince(start);
}

// The plain read: the same byte ranges read from the same file, each into new memory that is kept,
// as the loaded images keep theirs.
double plainReadMs(const std::string& path, H_CDibList& list, const Kind& kind)
{
    platform::File file;
    file.open(path, platform::File::modeRead);
    std::vector<std::unique_ptr<uint8_t[]>> kept;
    const auto start = Clock::now();
    for (size_t i = 0; i < kind.indexes.size(); ++i)
    {
        const int32_t index = kind.indexes[i];
        const uint32_t from = list.GetDibStruct(index)->GetFileOffset();
        // A record is taken to end where the next image's begins, and the last one in the list at
        // the end of the file. This needs the list in file order, holding only images from the
        // file.
        const uint32_t to = index + 1 < list.GetCount() ? list.GetDibStruct(index + 1)->GetFileOffset()
                                                        : (uint32_t)file.getLength();
        file.seek(from, platform::File::begin);
        // new uint8_t[n] leaves the bytes unset, so no clearing is timed. The blocks are freed
        // after msSince has been evaluated, so their release is not timed either.
        kept.emplace_back(new uint8_t[to - from]);
        file.read(kept.back().get(), to - from);
    }
    return msSince(start);
}

// For each kind, times the plain work and then a Lock and Unlock of every image, both over the
// same recordBytes. It relies on memoryPhase having unloaded the images, so that these locks have
// to load them again.
void lockingPhase(const std::string& path, std::vector<Kind>& kinds,
                  const std::vector<std::vector<uint8_t>>& jpegStreams, H_CDibList& list)
{
    std::printf("\nLocking each image once (%d images of each kind)\n", kImagesPerKind);
    std::printf("%-16s %10s %10s %12s %8s %8s\n", "kind", "MB", "ms/MB", "plain ms/MB", "ratio", "goal");
    for (Kind& kind : kinds)
    {
        const double mb = (double)kind.recordBytes / (1 << 20);
        // The plain figure first, so the file's pages are as warm for the locks as for it.
        const double plain =
            kind.kind == WexImageKind::Jpeg ? plainJpegMs(jpegStreams) : plainReadMs(path, list, kind);
        const auto start = Clock::now();
        for (int32_t index : kind.indexes)
        {
            H_CDibStruct* image = list.GetDibStruct(index);
            image->Lock();
            image->Unlock();
        }
        const double ms = msSince(start);
        // The goal is only printed beside the ratio; missing it does not change the exit code.
        const double goal = kind.kind == WexImageKind::Jpeg ? 1.2 : 2.0;
        std::printf("%-16s %10.1f %10.3f %12.3f %8.2f %8.1f\n", kind.name, mb, ms / mb, plain / mb,
                    ms / plain, goal);
    }
    H_CDibStruct::UnloadAllCached();
}

// One row of the drawing table: the number passed to Draw and ReduceDraw, its label, and which of
// the two source images it draws.
struct Mode
{
    int mode;
    const char* what;
    bool maskSource; // modes 10 and 11 draw an 8-bit mask
};

void drawingPhase(H_CDibList& list)
{
    const Mode modes[] = {{1, "opaque copy", false},    {3, "copy bottom-up", false},
                          {5, "keyed", false},          {6, "keyed bottom-up", false},
                          {7, "alpha", false},          {8, "keyed alpha", false},
                          {9, "through a mask", false}, {10, "mask in a colour", true},
                          {11, "mask as a ramp", true}};
    std::printf("\nDrawing an 800 x 600 destination (Mpixel/s; memcpy of the same bytes; ms per draw)\n");
    std::printf("%-18s %6s %6s %10s %10s %8s %8s\n", "mode", "bits", "scale", "Mpix/s", "memcpy", "ratio",
                "ms");
    auto* mask = new H_CDib;
    mask->Create(H_CPoint{kSurfaceWidth, kSurfaceHeight}, 170, 8);
    // Mode 9 finds its mask through the list, so the mask is added there and named by the returned
    // index. The pointer is handed over and not deleted in this function.
    const int32_t maskIndex = list.AddRunTimeDib(mask, "benchmask.bmp");
    H_CDib maskSource;
    maskSource.Create(H_CPoint{kSurfaceWidth, kSurfaceHeight}, 200, 8);

    for (uint32_t bits : {24u, 32u})
    {
        const int32_t bpp = (int32_t)bits / 8;
        // 1,440,000 bytes at 24 bits and 1,920,000 at 32. The surface below only points into this
        // vector, which must therefore outlive it and not be resized while draws go on.
        std::vector<uint8_t> target((size_t)kSurfaceWidth * kSurfaceHeight * bpp, 40), copy(target.size());
        H_CSurfaceStruct surface;
        surface.m_pTarget = surface.m_pBackground = target.data();
        surface.m_iWidth = kSurfaceWidth;
        surface.m_iHeight = kSurfaceHeight;
        surface.m_rcClip = H_CRect{0, 0, kSurfaceWidth, kSurfaceHeight};
        // Rows follow each other without padding: 2400 bytes at 24 bits, 3200 at 32. It must agree
        // with the size of target, or draws would run past its end.
        surface.m_iPitch = kSurfaceWidth * bpp;
        surface.m_iBytesPerPixel = bpp;
        H_CDib image;
        image.CreateFilled(H_CPoint{kSurfaceWidth, kSurfaceHeight}, 0x00336699, bits);
        // Every eighth pixel the key, so that the keyed modes take both branches.
        for (int32_t y = 0; y < kSurfaceHeight; ++y)
            for (int32_t x = 0; x < kSurfaceWidth; x += 8)
                image.SetPixel(x, y, kDibKeyColor);

        for (const Mode& mode : modes)
            for (int32_t factor : {1, 2, 4})
            {
                H_CDib& source = mode.maskSource ? maskSource : image;
                H_CDibDrawParams params;
                params.m_dwWord0 = mode.mode >= 10 ? 0x00112233 : 128;
                // The meaning of the word depends on the mode: mode 9 reads a list index here, so
                // a colour left in it would name some other image or none.
                params.m_dwWord1 = mode.mode == 9 ? (uint32_t)maskIndex : 0x00CCBBAA;
                params.m_dwWord2 = 128;
                H_CZoomScaler zoom;
                zoom.SetFactor(factor);
                const H_CRect full{0, 0, kSurfaceWidth, kSurfaceHeight};
                // Pixels written by one draw: 480,000 at full size, 120,000 reduced by 2 and
                // 30,000 reduced by 4. Both the draw's and memcpy's rates are worked out from it.
                const int32_t drawn = (kSurfaceWidth / factor) * (kSurfaceHeight / factor);
                auto draw = [&]
                {
                    // Each call starts from a new copy of full, so a change that a draw makes to
                    // its destination rectangle cannot carry over into the next repetition.
                    H_CRect dest = full;
                    if (factor == 1)
                        return source.Draw(surface, dest, full, H_CPoint{0, 0}, mode.mode, &params);
                    return source.ReduceDraw(zoom, surface, dest, full, H_CPoint{0, 0}, mode.mode, &params,
                                             false);
                };
                // One draw outside the clock keeps first-use costs out of the average.
                draw();
                const int reps = factor == 1 ? 40 : 80;
                auto start = Clock::now();
                for (int r = 0; r < reps; ++r)
                    draw();
                const double ms = msSince(start) / reps;
                const size_t bytes = (size_t)drawn * bpp;
                start = Clock::now();
                for (int r = 0; r < reps; ++r)
                {
                    // The source start alternates between offsets 0 and 1, so successive copies
                    // are not identical. One byte less is copied because at full size bytes equals
                    // the size of target, and offset 1 would otherwise read past its end.
                    std::memcpy(copy.data(), target.data() + (r & 1), bytes - 1);
                    // Tells the compiler that the copied bytes may be read, so it cannot drop the
                    // memcpy as having no effect.
                    asm volatile("" : : "r"(copy.data()) : "memory");
                }
                const double copyMs = msSince(start) / reps;
                // Pixels per millisecond divided by 1000 give megapixels per second: 480,000
                // pixels in 0.5 ms are 960. The ratio divides times, so 2.00 means the draw took
                // twice as long as memcpy.
                std::printf("%-18s %6u %6d %10.1f %10.1f %8.2f %8.3f\n", mode.what, bits, factor,
                            drawn / ms / 1000.0, drawn / copyMs / 1000.0, ms / copyMs, ms);
            }
    }
}

// The resident set now, in MB.
double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number after the label is in kB: "VmRSS:   51200 kB" gives 50.0, as stod skips the
    // leading blanks and stops at the unit. Without such a line, or without the file, the result
    // is 0.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void memoryPhase(std::vector<Kind>& kinds, H_CDibList& list)
{
    // The budget is set and the cache emptied before the baseline is taken, so images loaded
    // earlier do not count in before.
    H_CDibStruct::SetImageBudget(kBudget);
    H_CDibStruct::UnloadAllCached();
    // Writing 5 there restarts the kernel's peak from the present resident set.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = residentMb();
    for (const Kind& kind : kinds)
        for (int32_t index : kind.indexes)
        {
            H_CDibStruct* image = list.GetDibStruct(index);
            image->Lock();
            // Each image is unlocked before the next is locked, so this loop holds at most one at
            // a time and leaves the others free to be unloaded for the budget.
            image->Unlock();
        }
    const double peak = peakResidentMb();
    std::printf(
        "\nLocking every image under a %u MB budget: loaded %.1f MB at the end; resident %.1f MB before, "
        "peak %.1f MB: %.1f MB more (goal: at most %u MB, the budget + 20 MB)\n",
        kBudget >> 20, H_CDibStruct::GetLoadedBytes() / 1048576.0, before, peak, peak - before,
        (kBudget >> 20) + 20);
    H_CDibStruct::UnloadAllCached();
}

} // namespace

int main()
{
    const double reference = referenceMs();
    std::printf("image_bench: reference workload %.1f ms\n", reference);
    const std::string dir = (std::filesystem::temp_directory_path() / "velmarch_image_bench").string();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/bench.WEX";
    std::vector<std::vector<uint8_t>> jpegStreams;
    std::vector<Kind> kinds = writeFile(path, jpegStreams);
    std::printf("file: %.1f MB, %d images\n", std::filesystem::file_size(path) / 1048576.0,
                3 * kImagesPerKind);

    // The blocks are read into a scene that is current, as the game's is.
    H_CRTWexel app;
    auto* scene = new H_CRTScene;
    app.SetScene(scene, true);
    platform::File& file = app.GetDataFile();
    file.open(path, platform::File::modeRead);
    uint8_t header[kRecordHeaderSize];
    // The reads from here to ReadSceneBlocks share the file's position, each going on where the
    // last one stopped, so their order is fixed. The header's bytes are not used; reading them
    // moves the file on to the scene record.
    file.seek(100, platform::File::begin);
    H_CRunTimeWexel::ReadNextHeader(&file, header);
    scene->ReadSceneRecord(&file);
    H_CIdList ids;
    if (!ReadSceneBlocks(&file, app.GetDataFileMutex(), *scene, ids))
    {
        std::fprintf(stderr, "image_bench: the generated file does not load\n");
        return 1;
    }
    H_CDibList& list = *scene->GetDibList();

    // Memory first: the peak resident figure cannot be reset where the kernel keeps none.
    memoryPhase(kinds, list);
    // With 1 GB in place of 32 MB, the images fit many times over, so the timings of the locks do
    // not include unloading for the budget.
    H_CDibStruct::SetImageBudget(1u << 30);
    // Locking comes before drawing because drawingPhase adds a run-time mask to the list, while
    // plainReadMs takes its record ends from the neighbouring entries' file offsets.
    lockingPhase(path, kinds, jpegStreams, list);
    drawingPhase(list);
    std::filesystem::remove_all(dir);
    return 0;
}
