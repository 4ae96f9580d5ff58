// Button benchmark: 200 push buttons with captions and idle animations from a UI data file written
// with the data kit's writer, in a data-kit scene under SDL's dummy driver. Times one scene pulse
// with every idle animation running, one pointer move from one button to the next (hit test, leave
// and enter), a click posted to the application's input queue as the event pump delivers it up to
// the command reaching the scene, and a redraw of the whole screen at 24 and 32 bits beside 200
// plain frames of the same images drawn in the same run; and the bytes of one push button beside
// its images.
// Goals: a pulse under 0.5 ms; a move under 50 us; a redraw within 1.3 times the plain frames; under
// 4 KB per push button beside its images.
//
// Usage: button_bench
#include "bench/BenchReference.h"
#include "bench/WidgetBench.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibStruct.h"
#include "platform/Presenter.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Clock = BenchClock;

constexpr int kButtons = 200;
constexpr int kColumns = 10;
constexpr int kButtonWidth = 76, kButtonHeight = 28;
constexpr int kFrames = 8; // the five state frames, then three of the idle animation
constexpr int kAsciiGlyphs = 95;
constexpr int kGlyphWidth = 7, kGlyphHeight = 12;
constexpr int kColors = 5; // the caption takes the colour of the frame shown
constexpr int kPulses = 400, kMoves = 2000, kClicks = 200, kRedraws = 200;
constexpr int kWidth = 800, kHeight = 600;
constexpr int16_t kButtonBase = 1000, kPlainBase = 3000;
constexpr uint32_t kCommandBase = 5000;

// One frame of the bevelled set: a face whose shade follows the frame, lit top-left, shaded
// bottom-right (swapped on the pressed frame).
WexImage BevelImage(int frame)
{
    WexImage image =
        WexImage::blank("bevel" + std::to_string(frame) + ".bmp", kButtonWidth, kButtonHeight, 24);
    const bool pressed = frame == 1;
    for (int y = 0; y < kButtonHeight; ++y)
        for (int x = 0; x < kButtonWidth; ++x)
        {
            const bool topLeft = x < 2 || y < 2;
            const bool bottomRight = x >= kButtonWidth - 2 || y >= kButtonHeight - 2;
            uint8_t shade = (uint8_t)(90 + 18 * frame);
            if (topLeft) shade = pressed ? 40 : 230;
            if (bottomRight) shade = pressed ? 230 : 40;
            uint8_t* p = image.at(x, y);
            p[0] = shade;
            p[1] = (uint8_t)(shade - shade / 8);
            p[2] = (uint8_t)(shade / 2 + 60);
        }
    return image;
}

WexImage CoverageStrip()
{
    WexImage image = WexImage::blank("caption.bmp", kAsciiGlyphs * kGlyphWidth, kGlyphHeight, 8);
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const int gx = x % kGlyphWidth;
            *image.at(x, y) = gx == (y * kGlyphWidth) / kGlyphHeight || gx == kGlyphWidth / 2 ? 255 : 0;
        }
    return image;
}

WexHeaderFields Header(int16_t resId, int i, uint32_t type, int16_t font)
{
    WexHeaderFields header;
    header.type = type;
    header.resId = resId;
    header.fontIndex = font;
    header.x = (i % kColumns) * (kButtonWidth + 4);
    header.y = (i / kColumns) * (kButtonHeight + 2);
    header.width = kButtonWidth;
    header.height = kButtonHeight;
    header.label = "button";
    return header;
}

bool WriteFile(const std::string& path)
{
    WexWriter writer;
    WexFontFields font;
    font.name = "caption";
    font.glyphHeight = kGlyphHeight;
    font.lineSpacing = kGlyphHeight + 2;
    font.widths.assign(kAsciiGlyphs, kGlyphWidth);
    font.imageIndex = writer.addImage(CoverageStrip());
    for (int c = 0; c < kColors; ++c)
        font.colors.push_back({(uint8_t)(50 * c), 255, (uint8_t)(255 - 50 * c)});
    WexHeaderFields fontHeader;
    fontHeader.resId = 900;
    const int16_t fontIndex = writer.addFont(fontHeader, font);
    const int32_t base = writer.imageCount();
    for (int f = 0; f < kFrames; ++f)
        writer.addImage(BevelImage(f));

    WexFrameFields frame;
    frame.baseImage = base;
    frame.frameCount = kFrames;
    frame.firstFrame = 5;
    frame.lastFrame = kFrames - 1;
    frame.period = 1;
    for (int i = 0; i < kButtons; ++i)
    {
        WexButtonFields button;
        button.commandId = kCommandBase + (uint32_t)i;
        WexPushButtonFields push;
        push.animated = 1;
        push.caption = "Item " + std::to_string(i);
        push.captionAnchor = 2;
        push.captionAlignment = 2;
        push.pressedShiftX = 1;
        push.pressedShiftY = 1;
        writer.addPushButton(Header((int16_t)(kButtonBase + i), i, kPushButtonWexID, fontIndex), frame,
                             button, push);
    }
    // The plain frames that the redraw is measured against: the same images at the same places.
    for (int i = 0; i < kButtons; ++i)
    {
        WexFrameFields plain = frame;
        plain.firstFrame = 0;
        plain.lastFrame = 0;
        writer.addFrame(Header((int16_t)(kPlainBase + i), i, kFrameWexID, fontIndex), plain);
    }
    std::string reason;
    if (!writer.write(path, &reason))
    {
        std::fprintf(stderr, "button_bench: %s\n", reason.c_str());
        return false;
    }
    return true;
}

// Stands at the end of the scene's command routing and counts what arrives.
class CommandCounter : public H_CRunTimeWexel
{
public:
    int OnCommand(uint32_t id, intptr_t parameter) override
    {
        ++m_count;
        m_last = id;
        return RT_HANDLED;
    }
    int m_count = 0;
    uint32_t m_last = 0;
};

H_CPoint Centre(H_CRunTimeWexel* object)
{
    const H_CRect r = object->GetRect();
    return H_CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool RunDepth(const std::string& path, int depth, platform::Presenter& window)
{
    H_CDibStruct::SetDisplay32Bit(depth == 32);
    static int anyFrame;
    H_CRTWexel app;
    if (app.Open(path, reinterpret_cast<H_CMainFrameDX*>(&anyFrame)) != 1) return false;
    auto* scene = new WexFileScene(app.GetDataFileMutex());
    if (app.Load(scene) != 1) return false;
    std::vector<H_CRTPushButton*> buttons;
    std::vector<H_CRTFrame*> plain;
    for (int i = 0; i < kButtons; ++i)
    {
        if (auto* b =
                dynamic_cast<H_CRTPushButton*>(scene->GetScreenList().FindChild((int16_t)(kButtonBase + i))))
            buttons.push_back(b);
        if (auto* f = dynamic_cast<H_CRTFrame*>(scene->GetScreenList().FindChild((int16_t)(kPlainBase + i))))
            plain.push_back(f);
    }
    if ((int)buttons.size() != kButtons || (int)plain.size() != kButtons) return false;
    for (H_CRTPushButton* b : buttons)
    {
        if (!b->GetCaption()) return false;
        b->SetAnimated(true);
        b->TurnOn();
        if (!b->IsAnimating()) return false;
    }

    H_CDisplay display;
    if (display.InitDDraw(H_CPoint{kWidth, kHeight}, &window, (uint32_t)depth) != 0) return false;
    H_CSurfaceStruct& surface = display.GetSurface();
    if (!display.GetDDraw()->LockOffScreen(surface)) return false;
    const H_CRect all{0, 0, kWidth, kHeight};

    if (depth == 24)
    {
        std::vector<double> pulseUs;
        for (int i = 0; i < kPulses; ++i)
        {
            auto start = Clock::now();
            scene->Pulse();
            pulseUs.push_back(MicrosecondsSince(start));
        }
        const Figures p = Summarise(pulseUs);
        std::printf("pulse of %d animated push buttons p50 %.1f us p95 %.1f us (goal 500)\n", kButtons, p.p50,
                    p.p95);

        // Each move leaves one button for its neighbour.
        std::vector<double> moveUs;
        for (int i = 0; i < kMoves; ++i)
        {
            const H_CPoint at = Centre(buttons[(size_t)(i % kButtons)]);
            auto start = Clock::now();
            scene->MouseMove(0, at.x, at.y);
            moveUs.push_back(MicrosecondsSince(start));
        }
        const Figures m = Summarise(moveUs);
        std::printf("pointer move with hit test, leave and enter p50 %.1f us p95 %.1f us (goal 50)\n", m.p50,
                    m.p95);

        // A click as the event pump hands it on: the move, press and release queued, then the
        // application's pulse, which routes them and then the command the release posts.
        CommandCounter counter;
        scene->AddObject(&counter);
        std::vector<double> clickUs;
        int lost = 0;
        for (int i = 0; i < kClicks; ++i)
        {
            H_CRTPushButton* b = buttons[(size_t)((i * 7) % kButtons)];
            const H_CPoint at = Centre(b);
            const int before = counter.m_count;
            auto start = Clock::now();
            app.SetMouseMove(0, at.x, at.y);
            H_CRTWexel::PostLButtonDown(0, at.x, at.y);
            H_CRTWexel::PostLButtonUp(0, at.x, at.y);
            app.Pulse(false);
            clickUs.push_back(MicrosecondsSince(start));
            if (counter.m_count != before + 1 || counter.m_last != b->GetCommand()) ++lost;
        }
        scene->RemoveObject(&counter);
        const Figures c = Summarise(clickUs);
        std::printf("click through the input queue to the command p50 %.1f us p95 %.1f us; %d of %d commands "
                    "missed\n",
                    c.p50, c.p95, lost, kClicks);
        scene->MouseMove(0, kWidth - 1, kHeight - 1);
    }

    // The screen redrawn: the push buttons with their captions, then the plain frames alone.
    auto redraw = [&]
    {
        std::vector<double> us;
        for (int i = 0; i < kRedraws; ++i)
        {
            auto start = Clock::now();
            scene->Draw(&display, all, DIB_DRAW_COPY);
            us.push_back(MicrosecondsSince(start));
        }
        return Summarise(us);
    };
    const Figures withButtons = redraw();
    // The same without the captions' glyphs, which the text widget draws: the button's own share.
    for (H_CRTPushButton* b : buttons)
        b->GetCaption()->TurnOff();
    const Figures withoutCaptions = redraw();
    for (H_CRTPushButton* b : buttons)
        b->TurnOff();
    for (H_CRTFrame* f : plain)
        f->TurnOn();
    const Figures withFrames = redraw();
    std::printf("%d bits: redraw of %d push buttons p50 %.0f us p95 %.0f us; %d plain frames p50 %.0f us p95 "
                "%.0f us; ratio p50 %.2f p95 %.2f (goal 1.3)\n",
                depth, kButtons, withButtons.p50, withButtons.p95, kButtons, withFrames.p50, withFrames.p95,
                withFrames.p50 > 0 ? withButtons.p50 / withFrames.p50 : 0.0,
                withFrames.p95 > 0 ? withButtons.p95 / withFrames.p95 : 0.0);
    std::printf(
        "%d bits: redraw of %d push buttons with their captions hidden p50 %.0f us p95 %.0f us; ratio "
        "p50 %.2f p95 %.2f\n",
        depth, kButtons, withoutCaptions.p50, withoutCaptions.p95,
        withFrames.p50 > 0 ? withoutCaptions.p50 / withFrames.p50 : 0.0,
        withFrames.p95 > 0 ? withoutCaptions.p95 / withFrames.p95 : 0.0);
    display.GetDDraw()->UnlockOffScreenSurface(surface);
    for (H_CRTFrame* f : plain)
        f->TurnOff();

    if (depth == 24)
    {
        // One push button with its caption and everything it owns: the toolkit's own counter of its
        // objects (the button and its caption) and the process heap; the images are the scene's.
        const WidgetBytes bytes = MeasureClones([&](int i) { return buttons[(size_t)i]; });
        std::printf(
            "push button and caption objects %zu bytes, %zu bytes of heap with their own allocations, "
            "beside the images (goal 4096)\n",
            bytes.object, bytes.heap);
    }
    H_CDibStruct::UnloadAllCached();
    return true;
}

} // namespace

int main()
{
    return RunWidgetBench("button_bench", WriteFile, RunDepth);
}
