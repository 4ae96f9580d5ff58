// Frame benchmark: 500 animated image widgets (keyed, blended at 128 and drawn through a per-pixel
// alpha companion, four frames each, one set in three) from a UI data file written with the data
// kit's writer, pulsed by the scene and drawn into the display's back buffer once per frame at 24
// and 32 bits under SDL's dummy driver, then 500 colour frames with a drop shadow drawn the same
// way; p50 and p95 beside the same images drawn through the bitmap's own Draw alone in the same
// run, and the bytes of one frame object beside its images.
// Goals: pulse and draw of the 500 under 3 ms at p95 and within 1.3 times the bare draws; under
// 2 KB per frame object.
//
// Usage: frame_bench
#include "bench/BenchReference.h"
#include "bench/WidgetBench.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/Display.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "platform/Presenter.h"
#include "platform/Threads.h"
#include "platform/Video.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Clock = BenchClock;

constexpr int kFrameObjects = 500;
constexpr int kAnimationFrames = 4;
constexpr int kSide = 32;
constexpr int kColumns = 25;
constexpr int kPulses = 400;
constexpr int kWidth = 800, kHeight = 600;

// A 32 x 32 image: a disc of a colour that changes with the frame, keyed around it when asked.
WexImage DiscImage(const std::string& name, int frame, bool keyed)
{
    WexImage image = WexImage::blank(name, kSide, kSide, 24);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            const bool inside = dx * dx + dy * dy < (kSide / 2) * (kSide / 2);
            uint8_t* p = image.at(x, y);
            if (keyed && !inside)
            {
                p[0] = 255;
                p[1] = 0;
                p[2] = 255;
                continue;
            }
            p[0] = (uint8_t)(40 * frame + x);
            p[1] = (uint8_t)(8 * y);
            p[2] = (uint8_t)(200 - 30 * frame);
        }
    return image;
}

// The companion: alpha falling from the centre outwards.
WexImage FadeMask(const std::string& name)
{
    WexImage image = WexImage::blank(name, kSide, kSide, 8);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            const int d = dx * dx + dy * dy;
            *image.at(x, y) = (uint8_t)(d >= 256 ? 0 : 255 - d);
        }
    return image;
}

struct Kind
{
    const char* name;
    int32_t base = 0;
    uint32_t fileFlags;
    uint8_t alpha;
};

// The file: each kind's images, then the 500 frames in rows over the screen.
bool WriteFile(const std::string& path, std::vector<Kind>& kinds)
{
    WexWriter writer;
    kinds = {{"keyed", 0, kWexFrameTransparent, 255},
             {"blended", 0, 0, 128},
             {"companion", 0, kWexFrameTwoImages, 255}};
    for (Kind& kind : kinds)
    {
        kind.base = writer.imageCount();
        for (int f = 0; f < kAnimationFrames; ++f)
        {
            const std::string name = std::string(kind.name) + std::to_string(f);
            writer.addImage(DiscImage(name + ".bmp", f, kind.fileFlags & kWexFrameTransparent));
            if (kind.fileFlags & kWexFrameTwoImages) writer.addImage(FadeMask(name + "_a.bmp"));
        }
    }
    for (int i = 0; i < kFrameObjects; ++i)
    {
        const Kind& kind = kinds[(size_t)(i % 3)];
        WexHeaderFields header;
        header.type = kFrameWexID;
        header.resId = (int16_t)(1000 + i);
        header.x = (i % kColumns) * kSide;
        header.y = (i / kColumns) * (kSide - 2);
        header.label = "frame";
        WexFrameFields frame;
        frame.baseImage = kind.base;
        frame.frameCount = kAnimationFrames;
        frame.lastFrame = kAnimationFrames - 1;
        frame.period = 1;
        frame.alpha = kind.alpha;
        frame.fileFlags = kind.fileFlags | kWexFrameAnimating | kWexFrameSizeFollowsImage;
        if (i % 7 == 0) frame.holds = {{2, 3}};
        writer.addFrame(header, frame);
    }
    std::string reason;
    if (!writer.write(path, &reason))
    {
        std::fprintf(stderr, "frame_bench: %s\n", reason.c_str());
        return false;
    }
    return true;
}

// One bare draw: what a frame hands the display, worked out once.
struct BareDraw
{
    H_CDib* dib;
    H_CRect dest, source;
    int mode;
    H_CDibDrawParams params;
};

bool RunDepth(const std::string& path, const std::vector<Kind>& kinds, int depth, platform::Presenter& window)
{
    H_CDibStruct::SetDisplay32Bit(depth == 32);
    static int anyFrame;
    H_CRTWexel app;
    if (app.Open(path, reinterpret_cast<H_CMainFrameDX*>(&anyFrame)) != 1) return false;
    auto* scene = new WexFileScene(app.GetDataFileMutex());
    if (app.Load(scene) != 1) return false;
    std::vector<H_CRTFrame*> frames;
    for (int i = 0; i < kFrameObjects; ++i)
        if (auto* frame = dynamic_cast<H_CRTFrame*>(scene->GetScreenList().FindChild((int16_t)(1000 + i))))
            frames.push_back(frame);
    if ((int)frames.size() != kFrameObjects) return false;

    H_CDisplay display;
    if (display.InitDDraw(H_CPoint{kWidth, kHeight}, &window, (uint32_t)depth) != 0) return false;
    H_CSurfaceStruct& surface = display.GetSurface();
    if (!display.GetDDraw()->LockOffScreen(surface)) return false;
    const H_CRect all{0, 0, kWidth, kHeight};
    for (H_CRTFrame* frame : frames)
        frame->TurnOn();

    // The bare draws: each frame's four images with the rectangles, mode and words it uses.
    std::vector<BareDraw> bare;
    H_CDibList& images = *scene->GetDibList();
    for (H_CRTFrame* frame : frames)
        for (int f = 0; f < kAnimationFrames; ++f)
        {
            const bool two = frame->GetFlags() & kFrameTwoImages;
            const int32_t index =
                H_CRTFrame::GetImageIndex(0, f, frame->GetBaseImage(), 0, 1, kAnimationFrames, two);
            BareDraw d{
                images.GetDib(index), frame->GetRect(), H_CRect{0, 0, kSide, kSide}, DIB_DRAW_COPY, {}};
            frame->GetDrawMode(d.mode);
            d.params.m_dwWord0 = frame->GetAlpha();
            d.params.m_dwWord1 = two ? (uint32_t)(index + 1) : 0;
            bare.push_back(d);
        }

    std::vector<double> pulsed, bareUs;
    for (int pulse = 0; pulse < kPulses; ++pulse)
    {
        auto start = Clock::now();
        scene->Pulse();
        for (H_CRTFrame* frame : frames)
            frame->Draw(&display, all, DIB_DRAW_COPY, 0);
        pulsed.push_back(MicrosecondsSince(start));

        start = Clock::now();
        for (size_t i = 0; i < frames.size(); ++i)
        {
            BareDraw& d = bare[i * kAnimationFrames + (size_t)(pulse % kAnimationFrames)];
            H_CRect dest = d.dest;
            d.dib->Draw(surface, dest, d.source, H_CPoint{0, 0}, d.mode, &d.params);
        }
        bareUs.push_back(MicrosecondsSince(start));
    }

    const Figures f = Summarise(pulsed), b = Summarise(bareUs);
    std::printf("%d bits: pulse and draw of %d frames p50 %.0f us p95 %.0f us (goal 3000); bare draws p50 "
                "%.0f us p95 %.0f us; ratio p50 %.2f p95 %.2f (goal 1.3)\n",
                depth, kFrameObjects, f.p50, f.p95, b.p50, b.p95, b.p50 > 0 ? f.p50 / b.p50 : 0.0,
                b.p95 > 0 ? f.p95 / b.p95 : 0.0);

    // Colour frames over the companion's mask, each with a shadow: two mask passes per frame.
    const int32_t mask = kinds[2].base + 1;
    std::vector<H_CRTColorFrame*> colours;
    for (int i = 0; i < kFrameObjects; ++i)
    {
        auto* colour = new H_CRTColorFrame;
        colour->Init("colour", (i % kColumns) * kSide + 2, (i / kColumns) * (kSide - 2), mask, false, false,
                     1, 1, false, false, false, false);
        colour->SetColor1(240, 200, 40);
        colour->SetShadowOffset(H_CPoint{-2, 3});
        colour->TurnOn();
        colours.push_back(colour);
    }
    std::vector<double> colourUs, bareColourUs;
    H_CDib* maskDib = images.GetDib(mask);
    for (int pulse = 0; pulse < kPulses; ++pulse)
    {
        auto start = Clock::now();
        for (H_CRTColorFrame* colour : colours)
            colour->Draw(&display, all, DIB_DRAW_COPY, 0);
        colourUs.push_back(MicrosecondsSince(start));

        start = Clock::now();
        for (H_CRTColorFrame* colour : colours)
        {
            H_CDibDrawParams shadow{0, 0, 255}, main{0x0028C8F0, 0, 255};
            H_CRect dest = colour->GetRect();
            OffsetRect(dest, -2, 3);
            maskDib->Draw(surface, dest, H_CRect{0, 0, kSide, kSide}, H_CPoint{0, 0}, DIB_DRAW_MASK_COLOR,
                          &shadow);
            dest = colour->GetRect();
            maskDib->Draw(surface, dest, H_CRect{0, 0, kSide, kSide}, H_CPoint{0, 0}, DIB_DRAW_MASK_COLOR,
                          &main);
        }
        bareColourUs.push_back(MicrosecondsSince(start));
    }
    for (H_CRTColorFrame* colour : colours)
        delete colour;
    const Figures c = Summarise(colourUs), bc = Summarise(bareColourUs);
    std::printf(
        "%d bits: draw of %d colour frames with shadow p50 %.0f us p95 %.0f us; bare draws p50 %.0f us "
        "p95 %.0f us; ratio p50 %.2f p95 %.2f\n",
        depth, kFrameObjects, c.p50, c.p95, bc.p50, bc.p95, bc.p50 > 0 ? c.p50 / bc.p50 : 0.0,
        bc.p95 > 0 ? c.p95 / bc.p95 : 0.0);
    display.GetDDraw()->UnlockOffScreenSurface(surface);

    // One frame object beside its images: what a clone takes, the object through the toolkit's own
    // counter and everything it allocates through the process heap (0 where the heap cannot say).
    const WidgetBytes bytes = MeasureClones([&](int i) { return frames[(size_t)i]; });
    std::printf("%d bits: frame object %zu bytes, %zu bytes of heap with its own allocations (goal 2048)\n",
                depth, bytes.object, bytes.heap);
    for (H_CRTFrame* frame : frames)
        frame->TurnOff();
    H_CDibStruct::UnloadAllCached();
    return true;
}

} // namespace

int main()
{
    std::vector<Kind> kinds;
    return RunWidgetBench(
        "frame_bench", [&](const std::string& path) { return WriteFile(path, kinds); },
        [&](const std::string& path, int depth, platform::Presenter& window)
        { return RunDepth(path, kinds, depth, window); });
}
