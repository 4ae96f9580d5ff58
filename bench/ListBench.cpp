// List benchmark: a list box with a text template and a scroll bar from a UI data file written with
// the data kit's writer, in a data-kit scene under SDL's dummy driver. Times filling it with 10,000
// lines through AddString, sorting them on item data with many duplicates beside std::sort of the
// same keys, and a wheel turn and a thumb drag step each with the redraw of the viewport at 24 and
// 32 bits beside drawing the visible lines as plain texts in the same run; and the bytes of one
// text item.
// Goals: filling under 50 ms; the sort within 3 times std::sort; a scroll with its redraw under 2 ms;
// under 1 KB per text item.
//
// Usage: list_bench
#include "bench/BenchReference.h"
#include "bench/WidgetBench.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibStruct.h"
#include "platform/Presenter.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Clock = BenchClock;

constexpr int kItems = 10000;
constexpr int kFills = 5;
// The cap on samples for each scrolling measurement: wheel notches, drag steps and rounds of plain
// texts.
constexpr int kScrolls = 400;
// The printable ASCII characters, from the space (32) to the tilde (126).
constexpr int kAsciiGlyphs = 95;
constexpr int kGlyphWidth = 7, kGlyphHeight = 12, kLineSpacing = 16;
constexpr int kListX = 100, kListY = 40, kListWidth = 380, kVisibleLines = 30;
constexpr int kListHeight = kVisibleLines * kLineSpacing;
constexpr int kArrowSize = 16, kThumbHeight = 24;
constexpr int kWidth = 800, kHeight = 600;
// The plain texts take the ids 2000 to 2029, clear of the list's own 1000, as RunDepth looks both
// up in the same screen list.
constexpr int16_t kListId = 1000, kPlainBase = 2000;
// Item data with duplicates: about five lines share each key.
constexpr uint32_t kDistinctKeys = 2000;

// Draws one 665 x 12 strip, 95 cells of 7 pixels side by side, with the same shape in every cell.
// The text is unreadable, but each glyph gives the drawing code covered and empty pixels to
// handle.
WexImage CoverageStrip()
{
    WexImage image = WexImage::blank("glyphs.bmp", kAsciiGlyphs * kGlyphWidth, kGlyphHeight, 8);
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // The column within the cell. A diagonal runs from column 0 in row 0 to column 6 in
            // row 11 (77 / 12), crossing a vertical stroke in column 3.
            const int gx = x % kGlyphWidth;
            *image.at(x, y) = gx == (y * kGlyphWidth) / kGlyphHeight || gx == kGlyphWidth / 2 ? 255 : 0;
        }
    return image;
}

// Makes a grey 24-bit image whose top row and left column are lighter, at 230.
WexImage Block(const std::string& name, int width, int height, uint8_t shade)
{
    WexImage image = WexImage::blank(name, width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = (x == 0 || y == 0) ? 230 : shade;
        }
    return image;
}

WexHeaderFields Header(uint32_t type, int16_t resId, int x, int y, int width, int height, int16_t font = 0)
{
    WexHeaderFields header;
    header.type = type;
    header.resId = resId;
    header.fontIndex = font;
    header.x = x;
    header.y = y;
    header.width = width;
    header.height = height;
    return header;
}

// The list's lines and the plain texts both come from here, so the two sides of the comparison
// draw text of the same form.
std::string Line(int i)
{
    return "Line " + std::to_string(i) + " of the benchmark's list, carried by rail";
}

uint32_t Key(int i)
{
    return (uint32_t)((i * 7919) % kDistinctKeys);
}

bool WriteFile(const std::string& path)
{
    WexWriter writer;
    WexFontFields font;
    font.name = "lines";
    font.glyphHeight = kGlyphHeight;
    font.lineSpacing = kLineSpacing;
    font.widths.assign(kAsciiGlyphs, kGlyphWidth);
    // The strip is added before the font because the font record names it by its image index.
    font.imageIndex = writer.addImage(CoverageStrip());
    font.colors.push_back({220, 220, 200});
    font.colors.push_back({255, 200, 40});
    WexHeaderFields fontHeader;
    fontHeader.resId = 900;
    const int16_t fontIndex = writer.addFont(fontHeader, font);
    const int32_t arrow = writer.addImage(Block("arrow.bmp", kArrowSize, kArrowSize, 120));
    // The button frames are named by a first image and a count of 5, so these four must directly
    // follow arrow.bmp with no other image added in between. Their shades run from 140 to 200, so
    // each state looks different.
    for (int f = 1; f < 5; ++f)
        writer.addImage(
            Block("arrow" + std::to_string(f) + ".bmp", kArrowSize, kArrowSize, (uint8_t)(120 + 20 * f)));
    const int32_t thumb = writer.addImage(Block("thumb.bmp", kArrowSize, kThumbHeight, 180));

    // Opens a group: records written until the matching endGroup belong to the list box. Positions
    // inside it start from 0, 0 rather than from kListX and kListY.
    writer.beginListBox(Header(kWexListBoxRecordType, kListId, kListX, kListY, kListWidth, kListHeight));
    WexTextFields line;
    line.boxWidth = kListWidth;
    line.boxHeight = kLineSpacing;
    writer.addText(Header(kTextOutWexID, kListTextTemplateResID, 0, 0, kListWidth, kLineSpacing, fontIndex),
                   line);
    // Leaves a gap of two pixels to the right of the lines, at 382.
    const int barX = kListWidth + 2;
    writer.beginScrollBar(
        Header(kWexScrollBarRecordType, kListScrollBarResID, barX, 0, kArrowSize, kListHeight));
    WexFrameFields arrowFrame;
    arrowFrame.baseImage = arrow;
    arrowFrame.frameCount = 5;
    WexButtonFields back, on;
    back.commandId = 14001;
    on.commandId = 14002;
    back.submitMode = on.submitMode = kSubmitRepeat;
    writer.addPushButton(Header(kPushButtonWexID, kScrollBackResID, 0, 0, kArrowSize, kArrowSize), arrowFrame,
                         back, WexPushButtonFields{});
    writer.addPushButton(
        Header(kPushButtonWexID, kScrollOnResID, 0, kListHeight - kArrowSize, kArrowSize, kArrowSize),
        arrowFrame, on, WexPushButtonFields{});
    WexFrameFields thumbFrame;
    thumbFrame.baseImage = thumb;
    // The thumb takes a press anywhere on it, which starts the drag.
    thumbFrame.fileFlags = kWexFrameHitFollowsRect;
    // The thumb starts at 16, directly below the upper arrow, while the lower arrow begins at 480
    // - 16 = 464. That stretch is the track the thumb moves in.
    writer.addFrame(Header(kFrameWexID, kScrollThumbResID, 0, kArrowSize, kArrowSize, kThumbHeight),
                    thumbFrame);
    // The first call closes the scroll bar, the second the list box. Both are needed before the
    // plain texts, which RunDepth looks for in the screen list and not among the list's children.
    writer.endGroup();
    writer.endGroup();

    // The plain texts that the redraw is measured against: one at each visible line's place.
    for (int i = 0; i < kVisibleLines; ++i)
    {
        WexTextFields plain = line;
        plain.text = Line(i);
        WexHeaderFields header = Header(kTextOutWexID, (int16_t)(kPlainBase + i), kListX,
                                        kListY + i * kLineSpacing, kListWidth, kLineSpacing, fontIndex);
        // Hidden until RunDepth turns them on for their own measurement.
        header.startHidden = 1;
        writer.addText(header, plain);
    }
    std::string reason;
    if (!writer.write(path, &reason))
    {
        std::fprintf(stderr, "list_bench: %s\n", reason.c_str());
        return false;
    }
    return true;
}

// Adds to what the list already holds, so callers clear it first. Building each line's string
// falls inside the fill time; the key becomes the item data that SortItems orders by.
void Fill(H_CRTListBox* list)
{
    for (int i = 0; i < kItems; ++i)
        list->AddString(Line(i), 0, Key(i));
}

// Measures one colour depth from a freshly opened file. A failed step of the setup or a wrong
// result returns false at once; a thumb that does not take the press is only reported.
bool RunDepth(const std::string& path, int depth, platform::Presenter& window)
{
    H_CDibStruct::SetDisplay32Bit(depth == 32);
    // Open takes a main frame pointer. The bench has no frame, so it passes the address of this
    // int, which is non-null but has no frame object behind it.
    static int anyFrame;
    H_CRTWexel app;
    if (app.Open(path, reinterpret_cast<H_CMainFrameDX*>(&anyFrame)) != 1) return false;
    auto* scene = new WexFileScene(app.GetDataFileMutex());
    if (app.Load(scene) != 1) return false;
    // The cast gives null both for a missing id and for an object of another type, so the next
    // check covers a file that loaded with the wrong contents.
    auto* list = dynamic_cast<H_CRTListBox*>(scene->GetScreenList().FindChild(kListId));
    if (!list || !list->GetTextTemplate() || !list->GetScrollBar()) return false;
    std::vector<H_CRTTextOut*> plain;
    for (int i = 0; i < kVisibleLines; ++i)
        if (auto* t =
                dynamic_cast<H_CRTTextOut*>(scene->GetScreenList().FindChild((int16_t)(kPlainBase + i))))
            plain.push_back(t);
    if ((int)plain.size() != kVisibleLines) return false;
    list->TurnOn();

    // Filling and sorting are timed once, at 24 bits; the other depth just fills the list for the
    // scrolling, leaving its lines in the order they were added.
    if (depth == 24)
    {
        std::vector<double> fillUs, sortUs, stdSortUs;
        std::vector<uint32_t> keys;
        for (int i = 0; i < kItems; ++i)
            keys.push_back(Key(i));
        for (int round = 0; round < kFills; ++round)
        {
            // Clearing is outside the clock. Refilling in every round also gives SortItems the
            // scattered keys again, where a second sort of the same list would meet sorted ones.
            list->ClearItems();
            auto start = Clock::now();
            Fill(list);
            fillUs.push_back(MicrosecondsSince(start));
            if (list->GetItemCount() != kItems) return false;
            start = Clock::now();
            list->SortItems(false);
            sortUs.push_back(MicrosecondsSince(start));
            // Copied before the clock starts, so std::sort also gets the unsorted keys in each
            // round and the copy is not charged to it.
            std::vector<uint32_t> copy = keys;
            start = Clock::now();
            std::sort(copy.begin(), copy.end());
            stdSortUs.push_back(MicrosecondsSince(start));
        }
        // Checks that the item data never decreases from one line to the next; equal neighbours
        // are allowed, since the keys repeat.
        for (int i = 1; i < kItems; ++i)
            if (list->GetItem(i - 1)->m_uItemData > list->GetItem(i)->m_uItemData) return false;
        const Figures fill = Summarise(fillUs), sort = Summarise(sortUs), stdSort = Summarise(stdSortUs);
        std::printf("filling %d lines with AddString p50 %.1f ms p95 %.1f ms (goal 50)\n", kItems,
                    fill.p50 / 1000, fill.p95 / 1000);
        std::printf("SortItems of %d lines on %u keys p50 %.2f ms; std::sort of the keys p50 %.2f ms; ratio "
                    "%.2f (goal 3)\n",
                    kItems, kDistinctKeys, sort.p50 / 1000, stdSort.p50 / 1000,
                    stdSort.p50 > 0 ? sort.p50 / stdSort.p50 : 0.0);
    }
    else
    {
        list->ClearItems();
        Fill(list);
    }

    H_CDisplay display;
    // Success is 0 here, unlike Open and Load above, which return 1.
    if (display.InitDDraw(H_CPoint{kWidth, kHeight}, &window, (uint32_t)depth) != 0) return false;
    H_CSurfaceStruct& surface = display.GetSurface();
    if (!display.GetDDraw()->LockOffScreen(surface)) return false;
    const H_CRect viewport = list->GetViewport();
    const H_CPoint inside{viewport.left + 10, viewport.top + 10};

    // A wheel notch down then up, each with the viewport's redraw.
    std::vector<double> wheelUs;
    // Starting halfway down leaves room in both directions, so no notch is cut short at an end of
    // the list.
    list->ScrollToItem(kItems / 2, false, false);
    for (int i = 0; i < kScrolls; ++i)
    {
        auto start = Clock::now();
        list->MouseWheel(0, (int16_t)(i % 2 ? 120 : -120), inside.x, inside.y);
        list->Draw(&display, viewport, DIB_DRAW_COPY, 0);
        wheelUs.push_back(MicrosecondsSince(start));
    }
    // A drag of the thumb down the track, one step a move, each with the redraw.
    H_CRTScrollBar* bar = list->GetScrollBar();
    // If the bar has no such child, the drag part is skipped and dragUs stays empty, which is
    // reported further down.
    H_CRunTimeWexel* thumb = bar->GetChildren().FindChild(kScrollThumbResID);
    std::vector<double> dragUs;
    int drags = 0;
    if (thumb)
    {
        const H_CRect t = thumb->GetRect();
        const int x = (t.left + t.right) / 2;
        // A travel of 400 steps or more fills the samples in one drag; a shorter one is repeated,
        // four times at most.
        for (int pass = 0; pass < 4 && (int)dragUs.size() < kScrolls; ++pass)
        {
            bar->ScrollTo(0);
            // Read again after ScrollTo, which may have moved the thumb; the press has to land on
            // its present place to start a drag.
            int y = (thumb->GetRect().top + thumb->GetRect().bottom) / 2;
            if (list->LButtonDown(0, H_CPoint{x, y}) != RT_HANDLED || !bar->IsDragging()) break;
            ++drags;
            for (int step = 0; step < bar->GetTravel() && (int)dragUs.size() < kScrolls; ++step)
            {
                ++y;
                auto start = Clock::now();
                list->MouseMove(0, H_CPoint{x, y});
                list->Draw(&display, viewport, DIB_DRAW_COPY, 0);
                dragUs.push_back(MicrosecondsSince(start));
            }
            // Ends the drag, so that the next pass can start with a new press at the top.
            list->LButtonUp(0, H_CPoint{x, y});
        }
    }
    // The visible lines drawn as plain texts at the same places.
    std::vector<double> plainUs;
    for (H_CRTTextOut* t : plain)
        t->TurnOn();
    for (int i = 0; i < kScrolls; ++i)
    {
        auto start = Clock::now();
        for (H_CRTTextOut* t : plain)
            t->Draw(&display, viewport, DIB_DRAW_COPY, 0);
        plainUs.push_back(MicrosecondsSince(start));
    }
    // The surface stays locked from before the first wheel notch to here, so locking is not part
    // of any sample.
    display.GetDDraw()->UnlockOffScreenSurface(surface);
    const Figures wheel = Summarise(wheelUs), drag = Summarise(dragUs), lines = Summarise(plainUs);
    std::printf(
        "%d bits: wheel notch with the viewport's redraw p50 %.0f us p95 %.0f us (goal 2000); %d plain "
        "texts p50 %.0f us p95 %.0f us; ratio p50 %.2f\n",
        depth, wheel.p50, wheel.p95, kVisibleLines, lines.p50, lines.p95,
        lines.p50 > 0 ? wheel.p50 / lines.p50 : 0.0);
    if (dragUs.empty())
        std::printf("%d bits: the thumb did not take the press; no drag measured\n", depth);
    else
        std::printf(
            "%d bits: thumb drag step with the viewport's redraw p50 %.0f us p95 %.0f us over %zu steps "
            "of %d drags (goal 2000); ratio to the plain texts p50 %.2f\n",
            depth, drag.p50, drag.p95, dragUs.size(), drags, lines.p50 > 0 ? drag.p50 / lines.p50 : 0.0);

    if (depth == 24)
    {
        const WidgetBytes bytes = MeasureClones([&](int i) { return list->GetItem(i); });
        std::printf("text item %zu bytes, %zu bytes of heap with its own allocations (goal 1024)\n",
                    bytes.object, bytes.heap);
    }
    // Unloads the cached images, so a run at another depth does not begin with those loaded for
    // this one.
    H_CDibStruct::UnloadAllCached();
    return true;
}

} // namespace

int main()
{
    return RunWidgetBench("list_bench", WriteFile, RunDepth);
}
