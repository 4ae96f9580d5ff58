/*
 * Carries a widget benchmark from set-up to clean-up and measures what cloned widgets take in
 * memory. RunWidgetBench holds thread slot 0 throughout, and the caller's write and run callbacks
 * supply the data file and the measuring. Once video has started, a failure only sets the result,
 * so the remaining steps are skipped but the window, the video, the folder and the slot are still
 * released.
 */
#include "bench/WidgetBench.h"

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/addraw/DisplaySwitches.h"
#include "bench/BenchReference.h"
#include "platform/Presenter.h"
#include "platform/Threads.h"
#include "platform/Video.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

Figures Summarise(const std::vector<double>& us)
{
    return Figures{percentile(us, 0.5), percentile(us, 0.95)};
}

// Both counters are read before and after cloning, and the differences are divided by 100 in whole
// bytes: 25,050 bytes come out as 250 each. The clones are deleted only after both readings.
WidgetBytes MeasureClones(const std::function<H_CRunTimeWexel*(int)>& widget)
{
    constexpr int kClones = 100;
    const size_t objectsBefore = H_CRunTimeWexel::GetHeapBytes();
    const size_t heapBefore = heapInUse();
    std::vector<H_CRunTimeWexel*> clones;
    for (int i = 0; i < kClones; ++i)
        clones.push_back(widget(i)->Clone());
    WidgetBytes bytes;
    bytes.object = (H_CRunTimeWexel::GetHeapBytes() - objectsBefore) / kClones;
    bytes.heap = (heapInUse() - heapBefore) / kClones;
    for (H_CRunTimeWexel* clone : clones)
        delete clone;
    return bytes;
}

int RunWidgetBench(
    const char* name, const std::function<bool(const std::string& path)>& write,
    const std::function<bool(const std::string& path, int depth, platform::Presenter& window)>& run)
{
    platform::setThreadSlotToCurrent(0);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    UseHardwareAcceleration = 0;
    std::printf("reference %.1f ms\n", referenceMs());
    // SDL picks its driver when video starts, so the environment variable has to be set before
    // this call.
    if (!platform::startVideo())
    {
        std::printf("dummy: no video (%s)\n", platform::videoError().c_str());
        platform::clearThreadSlot(0);
        return 1;
    }
    const std::string dir = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/ui.WEX";
    int result = write(path) ? 0 : 1;
    platform::Presenter window;
    platform::PresenterOptions options;
    options.title = name;
    options.windowed = true;
    options.accelerated = false;
    if (result == 0 && !window.create(options)) result = 1;
    // Both depths share one file and one window; a failure at 24 bits skips 32.
    for (int depth : {24, 32})
        if (result == 0 && !run(path, depth, window))
        {
            std::printf("%d bits: could not set up\n", depth);
            result = 1;
        }
    std::printf("peak resident %.1f MB\n", peakResidentMb());
    window.destroy();
    platform::stopVideo();
    std::filesystem::remove_all(dir);
    platform::clearThreadSlot(0);
    return result;
}
