// Text benchmark: text widgets from a UI data file written with the data kit's writer, over a font
// with a colour table (one 8-bit coverage strip) and a font with one keyed 24-bit strip per colour.
// Times the layout of a 200-character text wrapped into a box and of a masked money field, and the
// drawing of 2,000 glyphs per frame with shadows in each kind of font into the display's back buffer
// at 24 and 32 bits under SDL's dummy driver, beside the same glyph rectangles drawn as plain bitmap
// draws in the same run; and the bytes of one text object beside its text.
// Goals: a layout under 50 us; 2,000 glyphs under 1 ms and within 1.5 times the plain draws; under
// 4 KB per text object beside its text.
//
// Usage: text_bench
#include "bench/BenchReference.h"
#include "bench/WidgetBench.h"

#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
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

// The printable ASCII characters, from the space (32) to the tilde (126). At 7 pixels each, a
// strip is 665 pixels wide.
constexpr int kAsciiGlyphs = 95;
constexpr int kGlyphWidth = 7, kGlyphHeight = 12, kLineSpacing = 14;
constexpr int kTextsPerFont = 40, kGlyphsPerText = 50; // 2,000 glyphs per font
constexpr int kLayouts = 2000;
constexpr int kFrames = 300;
constexpr int kWidth = 800, kHeight = 600;
// The texts take 1000 to 1039 and 2000 to 2039, clear of the two single fields and of the fonts'
// 900 and 901. RunDepth finds the widgets again by these numbers, so the ranges must not overlap.
constexpr int16_t kWrappedId = 100, kMoneyId = 101, kTableBase = 1000, kKeyedBase = 2000;

// A glyph strip: two strokes in each glyph, full coverage with a half-covered edge on the blank
// (8-bit), or a colour on the key (24-bit).
WexImage Strip(const std::string& name, int bits, int color)
{
    WexImage image = WexImage::blank(name, kAsciiGlyphs * kGlyphWidth, kGlyphHeight, bits);
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const int gx = x % kGlyphWidth;
            // Integer division slants the stroke across the cell: row 0 gives column 0, row 6
            // column 3 and row 11 column 6. The half-covered edge lies one column to the right, so
            // it yields to the upright stroke in rows 4 and 5 and falls outside the cell in row
            // 11.
            const int diagonal = (y * kGlyphWidth) / kGlyphHeight;
            const bool ink = gx == diagonal || gx == kGlyphWidth / 2;
            uint8_t* p = image.at(x, y);
            if (bits == 8)
            {
                *p = ink ? 255 : gx == diagonal + 1 ? 128 : 0;
                continue;
            }
            // Only the first byte depends on the colour, 0 for strip 0 and 60 for strip 1. The
            // blank is 255, 0, 255, which the ink never equals, so the key cannot punch holes in a
            // stroke.
            p[0] = ink ? (uint8_t)(60 * color) : 255;
            p[1] = ink ? 200 : 0;
            p[2] = ink ? 40 : 255;
        }
    return image;
}

std::string Sentence(int length, int seed)
{
    static const char kWords[] = "the quick brown fox jumps over a lazy dog near the river bank ";
    std::string text;
    // Repeats the words until the length is exact, cutting a word if need be. The seed shifts the
    // starting character, so the forty lines differ, and the "- 1" leaves out the terminating
    // zero.
    for (int i = 0; (int)text.size() < length; ++i)
        text += kWords[(size_t)(seed + i) % (sizeof(kWords) - 1)];
    return text;
}

// Builds the data file that RunDepth opens: two fonts with equal metrics, the two layout fields
// and forty lines per font. It returns false, with the reason on stderr, when the file cannot be
// written.
bool WriteFile(const std::string& path)
{
    WexWriter writer;
    WexFontFields table;
    table.name = "table";
    table.glyphHeight = kGlyphHeight;
    table.lineSpacing = kLineSpacing;
    table.widths.assign(kAsciiGlyphs, kGlyphWidth);
    table.imageIndex = writer.addImage(Strip("table.bmp", 8, 0));
    table.colors = {{0, 0, 0}, {255, 255, 255}, {240, 200, 40}};
    // Copied from the first font so that the glyph sizes and spacing match and the two kinds
    // differ only in how they are coloured.
    WexFontFields keyed = table;
    keyed.name = "keyed";
    keyed.colors.clear();
    keyed.colorCount = 2;
    // The font stores the index of its first strip only. The strip of colour 1 has to be added
    // directly after it, because RunDepth reaches it as this index plus one.
    keyed.imageIndex = writer.addImage(Strip("keyed0.bmp", 24, 0));
    writer.addImage(Strip("keyed1.bmp", 24, 1));
    WexHeaderFields fontHeader;
    fontHeader.resId = 900;
    const int16_t tableFont = writer.addFont(fontHeader, table);
    fontHeader.resId = 901;
    const int16_t keyedFont = writer.addFont(fontHeader, keyed);

    auto addText = [&](int16_t resId, int16_t font, int32_t x, int32_t y, const WexTextFields& text)
    {
        WexHeaderFields header;
        header.resId = resId;
        header.fontIndex = font;
        header.x = x;
        header.y = y;
        header.label = "text";
        writer.addText(header, text);
    };
    WexTextFields wrapped;
    wrapped.text = Sentence(200, 0);
    // 200 characters of 7 pixels make 1,400 pixels, and a 300-pixel line holds 42 whole glyphs, so
    // the text needs at least five lines.
    wrapped.boxWidth = 300;
    wrapped.boxHeight = 200;
    addText(kWrappedId, tableFont, 10, 10, wrapped);
    WexTextFields money;
    // Gives "$", eight "x" and "M", placed 8 pixels apart from 0 to 72.
    for (int i = 0; i < 10; ++i)
        money.mask.emplace_back(i == 0 ? '$' : i == 9 ? 'M' : 'x', 8 * i);
    money.alignment = 1;
    addText(kMoneyId, tableFont, 400, 10, money);
    for (int i = 0; i < kTextsPerFont; ++i)
    {
        WexTextFields line;
        line.text = Sentence(kGlyphsPerText, i);
        line.shadowX = 1;
        line.shadowY = 1;
        line.color = 2;
        // Fifty glyphs span 350 pixels, so the first column ends before the second starts at 400.
        // The last line starts at 14 * 39 = 546, within the 600-pixel height.
        addText((int16_t)(kTableBase + i), tableFont, 0, 14 * i, line);
        // The keyed font has two colours, 0 and 1, so the index 2 used for the table font must be
        // replaced before the second text is added.
        line.color = 1;
        addText((int16_t)(kKeyedBase + i), keyedFont, 400, 14 * i, line);
    }
    std::string reason;
    if (!writer.write(path, &reason))
    {
        std::fprintf(stderr, "text_bench: %s\n", reason.c_str());
        return false;
    }
    return true;
}

// One plain draw of a glyph or its shadow, as the text hands it to the bitmap.
struct PlainDraw
{
    H_CDib* dib;
    H_CRect dest, source;
    H_CPoint offset;
    int mode;
    H_CDibDrawParams params;
};

// The glyph rectangles of the texts: each glyph's shadow, then the glyph.
std::vector<PlainDraw> PlainDraws(const std::vector<H_CRTTextOut*>& texts, H_CDib* dib, int mode,
                                  uint32_t word0)
{
    std::vector<PlainDraw> draws;
    for (H_CRTTextOut* text : texts)
    {
        H_CRTFont* font = text->GetTextFont();
        const H_CPoint shadow = text->GetShadowOffset();
        for (int k = 0; k < text->GetLineCount(); ++k)
        {
            // A line runs up to the start of the next one; the last line has no next and ends at
            // the text's length.
            const int end = k + 1 < text->GetLineCount() ? text->GetLineStart(k + 1) : text->GetLength();
            int32_t pen = text->m_iX + text->GetLineOffset(k);
            const int32_t top = text->m_iY + font->GetTopOffset() + k * font->GetLineSpacing();
            for (int i = text->GetLineStart(k); i < end; ++i)
            {
                const H_CCharRecord r = text->GetCharRecord(i);
                const H_CRect glyph{pen, top, pen + r.m_uWidth, top + kGlyphHeight};
                H_CRect moved = glyph;
                OffsetRect(moved, shadow.x, shadow.y);
                const H_CRect source{0, 0, r.m_uWidth, kGlyphHeight};
                // The shadow comes first so that the glyph covers it where they overlap. The
                // source rectangle stays at zero and the record's m_uX picks the glyph within the
                // strip. Each character yields two draws, so 2,000 glyphs make 4,000.
                draws.push_back(PlainDraw{dib, moved, source, H_CPoint{r.m_uX, 0}, mode, {0, 0, 255}});
                draws.push_back(PlainDraw{dib, glyph, source, H_CPoint{r.m_uX, 0}, mode, {word0, 0, 255}});
                // The pen moves by the advance, not by the width of the rectangle just drawn, so
                // the two may differ.
                pen += r.m_uAdvance;
            }
        }
    }
    return draws;
}

// Measures one colour depth from opening the file to dropping the cached images. It returns false
// as soon as a step fails or a widget is missing.
bool RunDepth(const std::string& path, int depth, platform::Presenter& window)
{
    H_CDibStruct::SetDisplay32Bit(depth == 32);
    // Only the address of this variable serves, as a frame pointer that is not null. There is no
    // frame object behind it, so nothing reached from here may use it as one.
    static int anyFrame;
    H_CRTWexel app;
    if (app.Open(path, reinterpret_cast<H_CMainFrameDX*>(&anyFrame)) != 1) return false;
    auto* scene = new WexFileScene(app.GetDataFileMutex());
    if (app.Load(scene) != 1) return false;
    auto find = [&](int16_t id) { return dynamic_cast<H_CRTTextOut*>(scene->GetScreenList().FindChild(id)); };
    H_CRTTextOut* wrapped = find(kWrappedId);
    H_CRTTextOut* money = find(kMoneyId);
    std::vector<H_CRTTextOut*> table, keyed;
    for (int i = 0; i < kTextsPerFont; ++i)
    {
        if (H_CRTTextOut* t = find((int16_t)(kTableBase + i))) table.push_back(t);
        if (H_CRTTextOut* t = find((int16_t)(kKeyedBase + i))) keyed.push_back(t);
    }
    // Missing widgets were left out of the vectors, so the sizes reveal them. Later code relies on
    // this check when it takes table[0] and keyed[0].
    if (!wrapped || !money || (int)table.size() != kTextsPerFont || (int)keyed.size() != kTextsPerFont)
        return false;

    // Layout is timed in the 24-bit run alone and before a display exists, so no drawing enters
    // these figures.
    if (depth == 24)
    {
        const std::string text = wrapped->GetName();
        std::vector<double> wrapUs, moneyUs;
        for (int i = 0; i < kLayouts; ++i)
        {
            auto start = Clock::now();
            wrapped->SetText(text, true);
            wrapUs.push_back(MicrosecondsSince(start));
            start = Clock::now();
            // The number changes on each round but keeps seven digits, from 1,234,567 to
            // 1,236,566, so every layout handles the same amount of text.
            money->SetNumber(1234567 + i, true);
            moneyUs.push_back(MicrosecondsSince(start));
        }
        const Figures w = Summarise(wrapUs), m = Summarise(moneyUs);
        std::printf("layout of %d characters in %d lines p50 %.1f us p95 %.1f us (goal 50)\n",
                    wrapped->GetLength(), wrapped->GetLineCount(), w.p50, w.p95);
        std::printf("layout of the money field \"%s\" p50 %.1f us p95 %.1f us (goal 50)\n",
                    money->GetName().c_str(), m.p50, m.p95);
    }

    H_CDisplay display;
    // Zero means success here, whereas Open and Load above report it with 1.
    if (display.InitDDraw(H_CPoint{kWidth, kHeight}, &window, (uint32_t)depth) != 0) return false;
    H_CSurfaceStruct& surface = display.GetSurface();
    // The surface stays locked through all the frames, which keeps the cost of locking out of both
    // timings. It is released after the last kind.
    if (!display.GetDDraw()->LockOffScreen(surface)) return false;
    const H_CRect all{0, 0, kWidth, kHeight};
    H_CDibList& images = *scene->GetDibList();

    // What the plain draws need to imitate one kind of font: the strip, the draw mode and the
    // first word of the draw parameters.
    struct Kind
    {
        const char* name;
        std::vector<H_CRTTextOut*>* texts;
        int mode;
        uint32_t word0;
        int32_t image;
    };
    // 0x0028C8F0 is the table's third colour with its first component in the lowest byte: 0xF0 is
    // 240, 0xC8 is 200 and 0x28 is 40. The keyed lines use colour 1, hence the second strip.
    const Kind kinds[] = {
        {"colour-table font", &table, DIB_DRAW_MASK_COLOR, 0x0028C8F0,
         table[0]->GetTextFont()->GetImageIndex()},
        {"per-colour font", &keyed, DIB_DRAW_KEYED, 255, keyed[0]->GetTextFont()->GetImageIndex() + 1},
    };
    for (const Kind& kind : kinds)
    {
        int glyphs = 0;
        for (H_CRTTextOut* text : *kind.texts)
        {
            text->TurnOn();
            glyphs += text->GetLength();
        }
        std::vector<PlainDraw> plain =
            PlainDraws(*kind.texts, images.GetDib(kind.image), kind.mode, kind.word0);
        std::vector<double> drawUs, plainUs;
        // Both ways of drawing run in every frame, so a change in the machine's speed during the
        // run touches both and disturbs their ratio less.
        for (int frame = 0; frame < kFrames; ++frame)
        {
            auto start = Clock::now();
            for (H_CRTTextOut* text : *kind.texts)
                text->Draw(&display, all, DIB_DRAW_COPY, 0);
            drawUs.push_back(MicrosecondsSince(start));

            start = Clock::now();
            for (PlainDraw& d : plain)
            {
                // A copy goes to the draw so that the stored rectangle stays as built for the next
                // frame.
                H_CRect dest = d.dest;
                d.dib->Draw(surface, dest, d.source, d.offset, d.mode, &d.params);
            }
            plainUs.push_back(MicrosecondsSince(start));
        }
        const Figures t = Summarise(drawUs), p = Summarise(plainUs);
        std::printf(
            "%d bits, %s: %d glyphs with shadows p50 %.0f us p95 %.0f us (goal 1000); plain draws p50 "
            "%.0f us p95 %.0f us; ratio p50 %.2f p95 %.2f (goal 1.5)\n",
            depth, kind.name, glyphs, t.p50, t.p95, p.p50, p.p95, p.p50 > 0 ? t.p50 / p.p50 : 0.0,
            p.p95 > 0 ? t.p95 / p.p95 : 0.0);
    }
    display.GetDDraw()->UnlockOffScreenSurface(surface);

    if (depth == 24)
    {
        // One text object: the toolkit's own counter and the process heap, less the text's own
        // characters (the string and nothing else).
        const WidgetBytes bytes = MeasureClones([&](int i) { return table[(size_t)(i % kTextsPerFont)]; });
        // The characters and their terminating zero, 51 bytes. The subtraction below is guarded
        // because the sizes are unsigned and would wrap round if the heap figure were smaller.
        const size_t textBytes = (size_t)kGlyphsPerText + 1;
        std::printf("text object %zu bytes, %zu bytes of heap with its own allocations, %zu beside its "
                    "%zu-character text (goal 4096)\n",
                    bytes.object, bytes.heap, bytes.heap > textBytes ? bytes.heap - textBytes : 0,
                    (size_t)kGlyphsPerText);
    }
    for (H_CRTTextOut* text : table)
        text->TurnOff();
    for (H_CRTTextOut* text : keyed)
        text->TurnOff();
    // The cache is shared by the class rather than owned by this scene, so it is emptied here and
    // the next depth starts without this run's images.
    H_CDibStruct::UnloadAllCached();
    return true;
}

} // namespace

int main()
{
    return RunWidgetBench("text_bench", WriteFile, RunDepth);
}
