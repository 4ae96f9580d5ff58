// The bitmap font: its record, the character map of code page 1252, the glyph rectangles, kerning,
// line breaking, and the process-wide font array behind the objects' font index.
#include "Source/RunTime/runtime/Font.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "platform/File.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace
{
constexpr int kGlyphWidthSize = 4;
constexpr int kKerningPairSize = 4;
constexpr int kColorEntrySize = 3;
constexpr char kCaretCharacter = '|';

// The printable characters of code page 1252, in glyph order; every other code has no glyph.
struct GlyphRange
{
    // Both ends belong to the range.
    unsigned first, last;
};
// The ranges hold 95, 11, 12, 1 and 95 codes, 214 in all. Glyph 0 is the space, 0x82 is glyph 95
// and 0xA1 is glyph 119. The order must match that of the width table in the file.
constexpr GlyphRange kGlyphRanges[] = {
    {0x20, 0x7E}, {0x82, 0x8C}, {0x91, 0x9C}, {0x9F, 0x9F}, {0xA1, 0xFF},
};

// Worked out at compile time. The glyph counter runs on from one range to the next, so 'A' (0x41)
// gets 33, its distance from 0x20.
constexpr std::array<uint8_t, 256> kGlyphMap = []
{
    std::array<uint8_t, 256> map{};
    map.fill(kNoGlyph);
    unsigned glyph = 0;
    for (const GlyphRange& range : kGlyphRanges)
        for (unsigned code = range.first; code <= range.last; ++code)
            map[code] = static_cast<uint8_t>(glyph++);
    return map;
}();
static_assert(kGlyphMap[0xFF] == 213, "a complete font has 214 glyphs");

// Built on first use, so that a font made during static initialisation finds it ready.
std::vector<H_CRTFont*>& FontArray()
{
    static std::vector<H_CRTFont*> fonts;
    return fonts;
}

// What is left of the file from its position; 0 when it cannot tell.
int64_t BytesLeft(platform::File* file)
{
    const int64_t length = file->getLength();
    const int64_t position = file->getPosition();
    return length >= 0 && position >= 0 && length > position ? length - position : 0;
}

// Reads up to count entries of size bytes, no more than the file holds; the entries read whole.
std::vector<uint8_t> ReadEntries(platform::File* file, int32_t count, int size)
{
    // The count comes from the file, so it is held to what the file can still supply before memory
    // is taken: a count of 1000000 entries of 4 bytes with 40 bytes left reads 10.
    if (count <= 0) return {};
    const int64_t fit = std::min<int64_t>(count, BytesLeft(file) / size);
    std::vector<uint8_t> bytes(static_cast<size_t>(fit) * static_cast<size_t>(size));
    if (bytes.empty()) return bytes;
    const size_t got = file->read(bytes.data(), bytes.size());
    // An entry that was cut off is dropped: 10 bytes read in entries of 4 leave 8, which is two
    // entries.
    bytes.resize(got - got % static_cast<size_t>(size));
    return bytes;
}

int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(GetLE32(p));
}
} // namespace

uint8_t GetFontGlyphIndex(unsigned char code)
{
    // The table has an entry for each of the 256 codes, so no check is needed. A plain char must
    // be cast to unsigned char before it comes here, or a negative one would turn into a different
    // code wherever the conversion is not modulo 256.
    return kGlyphMap[code];
}

H_CRTFont::H_CRTFont()
{
    WexID = kFontWexID;
    std::vector<H_CRTFont*>& fonts = FontArray();
    // The index is the place the font is about to take in the array, so it must be read before the
    // push. The array holds the pointer without owning the font.
    m_iFontIndex = static_cast<int32_t>(fonts.size());
    fonts.push_back(this);
}

H_CRTFont::~H_CRTFont()
{
    delete[] m_pKerningPairs;
    delete[] m_pColorTable;
    // Nothing may reach a destroyed font; once every font is gone the next file numbers from 0.
    std::vector<H_CRTFont*>& fonts = FontArray();
    // The slot is emptied, not removed, so the other fonts keep their numbers: with fonts 0, 1 and
    // 2, destroying 1 leaves font 2 at index 2.
    if (m_iFontIndex >= 0 && m_iFontIndex < static_cast<int32_t>(fonts.size()) && fonts[m_iFontIndex] == this)
        fonts[m_iFontIndex] = nullptr;
    if (std::all_of(fonts.begin(), fonts.end(), [](H_CRTFont* font) { return font == nullptr; }))
        fonts.clear();
}

// ---------------------------------------------------------------------------------------------
// Loading

int H_CRTFont::LoadData(platform::File* file)
{
    uint8_t p[kFontPayloadHead];
    if (!file || file->read(p, sizeof(p)) != sizeof(p)) return RT_SHORT_PAYLOAD;
    // Checked before a member is changed, so a refused record leaves the font as it was. A count
    // of zero or less passes and gives a font with no glyph widths.
    const int32_t glyphCount = ReadI32(p + 4);
    // The width and offset tables hold no more.
    if (glyphCount > kMaxFontGlyphs) return RT_SHORT_PAYLOAD;

    const uint32_t nameIndex = GetLE32(p);
    m_strName.clear();
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // A larger index would turn negative as an int. Without a scene, or with such an index, the
    // name stays empty.
    if (scene && nameIndex <= 0x7FFFFFFFu)
        m_strName = scene->GetStringList().GetString(static_cast<int>(nameIndex));
    m_iGlyphCount = glyphCount;
    m_iImageIndex = ReadI32(p + 8);
    m_uReservedB = GetLE32(p + 12);
    m_uReservedA = GetLE32(p + 16);
    m_iColorCount = ReadI32(p + 20);
    const int32_t kerningCount = ReadI32(p + 24);
    m_iGlyphHeight = ReadI32(p + 28);
    const bool hasColorTable = GetLE32(p + 32) != 0;
    m_iLineSpacing = ReadI32(p + 36);
    m_iTopOffset = ReadI32(p + 40);

    // Cleared first, so that glyphs beyond the count measure 0 and do not keep widths from an
    // earlier load; GetWrapChar reads this table without looking at the count.
    std::fill(std::begin(m_aGlyphWidth), std::end(m_aGlyphWidth), 0);
    const std::vector<uint8_t> widths = ReadEntries(file, m_iGlyphCount, kGlyphWidthSize);
    // A cut table leaves the glyphs that were read.
    if (m_iGlyphCount > 0) m_iGlyphCount = static_cast<int32_t>(widths.size() / kGlyphWidthSize);
    for (int32_t i = 0; i < m_iGlyphCount; ++i)
        m_aGlyphWidth[i] = ReadI32(&widths[static_cast<size_t>(i) * kGlyphWidthSize]);

    // The old pairs are freed and the count set to 0 before the read, so a missing table leaves a
    // font without kerning. The widths, pairs and colours follow each other in the file, and their
    // reads must stay in this order.
    delete[] m_pKerningPairs;
    m_pKerningPairs = nullptr;
    m_iKerningPairCount = 0;
    const std::vector<uint8_t> pairs = ReadEntries(file, kerningCount, kKerningPairSize);
    if (!pairs.empty())
    {
        m_iKerningPairCount = static_cast<int32_t>(pairs.size() / kKerningPairSize);
        m_pKerningPairs = new H_CKerningPair[static_cast<size_t>(m_iKerningPairCount)];
        for (int32_t i = 0; i < m_iKerningPairCount; ++i)
        {
            const uint8_t* entry = &pairs[static_cast<size_t>(i) * kKerningPairSize];
            // The bytes 0x41, 0x56, 0x02, 0x00 make the pair 'A', 'V' with an adjustment of 2. The
            // first character is kept signed, which GetKerning matches with a cast of its own.
            m_pKerningPairs[i] = H_CKerningPair{static_cast<int8_t>(entry[0]), entry[1],
                                                static_cast<int16_t>(GetLE16(entry + 2))};
        }
    }

    delete[] m_pColorTable;
    m_pColorTable = nullptr;
    // Without a colour table the count from the record stands, and GetCharInfo still accepts
    // colours below it.
    if (hasColorTable && m_iColorCount > 0)
    {
        std::vector<uint8_t> colors = ReadEntries(file, m_iColorCount, kColorEntrySize);
        // The colours are the entries read; a colour past them does not exist.
        m_iColorCount = static_cast<int32_t>(colors.size() / kColorEntrySize);
        if (!colors.empty())
        {
            m_pColorTable = new uint8_t[colors.size()];
            std::memcpy(m_pColorTable, colors.data(), colors.size());
        }
    }
    return RT_SUCCESS;
}

int H_CRTFont::LoadImages()
{
    // The font keeps no image of its own, just the index read in LoadData, so there is nothing to
    // do here.
    return RT_SUCCESS;
}

int H_CRTFont::SetRTData()
{
    const int result = H_CRunTimeWexel::SetRTData();
    if (result != RT_SUCCESS || m_iGlyphCount < 1) return result;
    m_aGlyphX[0] = 0;
    // Unsigned sums: a file's widths may add up past 32 bits.
    const int32_t count = std::min(m_iGlyphCount, kMaxFontGlyphs);
    // Each glyph starts where the one before it ends: widths 5, 7 and 6 give the offsets 0, 5 and
    // 12. LoadData must have filled the widths before this runs.
    for (int32_t i = 1; i < count; ++i)
        m_aGlyphX[i] = static_cast<int32_t>(static_cast<uint32_t>(m_aGlyphX[i - 1]) +
                                            static_cast<uint32_t>(m_aGlyphWidth[i - 1]));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Measuring

int32_t H_CRTFont::GetGlyphWidth(int glyph) const
{
    return glyph >= 0 && glyph < kMaxFontGlyphs ? m_aGlyphWidth[glyph] : 0;
}

int32_t H_CRTFont::GetGlyphX(int glyph) const
{
    return glyph >= 0 && glyph < kMaxFontGlyphs ? m_aGlyphX[glyph] : 0;
}

int H_CRTFont::GetCharInfo(char c, H_CPoint* origin, H_CPoint* size, int color)
{
    // The colour is checked but does not alter the answer. A refusal here leaves both outputs
    // untouched, whereas a character without a glyph sets them to zero; both return 0.
    if (!origin || !size || m_iImageIndex < 0 || color < 0 || color >= m_iColorCount) return 0;
    const uint8_t glyph = GetFontGlyphIndex(static_cast<unsigned char>(c));
    if (glyph == kNoGlyph)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "H_CRTFont::GetCharInfo could not get charindex of %c (%d)", c,
                           static_cast<int>(c));
        *origin = H_CPoint{0, 0};
        *size = H_CPoint{0, 0};
        return 0;
    }
    *origin = H_CPoint{m_aGlyphX[glyph], 0};
    *size = H_CPoint{m_aGlyphWidth[glyph], m_iGlyphHeight};
    return 1;
}

int H_CRTFont::GetCaretInfo(H_CPoint* origin, H_CPoint* size)
{
    // The caret is measured as the bar character in colour 0, so this fails for a font whose
    // colour count is 0.
    return GetCharInfo(kCaretCharacter, origin, size, 0);
}

int16_t H_CRTFont::GetKerning(char first, char second) const
{
    // The class tests below need the unsigned value, as islower and isupper are undefined for
    // other negative arguments than EOF.
    const unsigned char code = static_cast<unsigned char>(second);
    int16_t result = 0;
    for (int32_t i = 0; i < m_iKerningPairCount; ++i)
    {
        const H_CKerningPair& pair = m_pKerningPairs[i];
        // Both sides are signed bytes, so the code 0xC4 is -60 in each and matches.
        if (pair.m_cFirst != static_cast<int8_t>(first)) continue;
        // An exact pair ends the search at once, wherever it stands. A class pair is only
        // remembered, and a later one replaces it: with 'A' before any character at 1 and 'A'
        // before 'V' at 3, "AV" gives 3 and "Ax" gives 1.
        if (pair.m_uSecond == code) return pair.m_sAdjust;
        if (pair.m_uSecond == kKernAnyCharacter || (pair.m_uSecond == kKernAnyLower && std::islower(code)) ||
            (pair.m_uSecond == kKernAnyUpper && std::isupper(code)))
            result = pair.m_sAdjust;
    }
    return result;
}

bool H_CRTFont::GetWrapChar(const char* text, int maxWidth, int* lineEnd, int* nextStart,
                            H_CCharRecord* records)
{
    // True is returned for a newline alone. A line broken for its width returns false with both
    // outputs set, and text that fits to its end returns false with both at -1, so the caller must
    // look at the outputs too.
    if (!lineEnd || !nextStart) return false;
    *lineEnd = -1;
    *nextStart = -1;
    if (!text) return false;
    int64_t width = 0;
    int space = -1;
    char previous = 0;
    for (int i = 0; text[i] != '\0'; ++i)
    {
        const char c = text[i];
        if (c == '\n')
        {
            *lineEnd = i;
            *nextStart = i + 1;
            if (records) records[i] = H_CCharRecord{0, 0, 0};
            return true;
        }
        uint8_t glyph = GetFontGlyphIndex(static_cast<unsigned char>(c));
        if (glyph == kNoGlyph)
        {
            if (theLogger)
                theLogger->log(LOG_WARNING, "H_CRTFont::GetWrapChar could not get charindex of %c (%d)", c,
                               static_cast<int>(c));
            // A character without a glyph is measured as glyph 0, the space's, but does not become
            // a place to break the line.
            glyph = 0;
        }
        const int32_t glyphWidth = m_aGlyphWidth[glyph];
        // The caller's array needs an entry for every character looked at, including the one that
        // no longer fits. The widths are stored in eight bits.
        if (records)
            records[i] = H_CCharRecord{static_cast<uint8_t>(glyphWidth), static_cast<uint8_t>(glyphWidth),
                                       static_cast<uint16_t>(m_aGlyphX[glyph])};
        width += glyphWidth;
        if (i > 0)
        {
            const int16_t adjust = GetKerning(previous, c);
            // A positive adjustment draws the pair together. With a width of 10 and an adjustment
            // of 2 the previous character's advance becomes 8, and the running width drops by the
            // same 2.
            width -= adjust;
            if (records) records[i - 1].m_uAdvance = static_cast<uint8_t>(records[i - 1].m_uAdvance - adjust);
        }
        // A run of spaces is remembered by its first space, which is never tested itself.
        const bool runStart = c == ' ' && (i == 0 || previous != ' ');
        // Set after the run test, which needs the character before this one.
        previous = c;
        if (runStart)
        {
            space = i;
            continue;
        }
        if (width <= maxWidth) continue;
        // With no space to break at, the line ends before the character that did not fit. If that
        // is the very first one, the end is -1 and the next start 0, so a caller that simply goes
        // on from there would make no progress.
        if (space < 0)
        {
            *lineEnd = i > 0 ? i : -1;
            *nextStart = i;
            return false;
        }
        // The spaces between the break and the character that did not fit are passed over: in "a
        // b", broken at the 'b', the line ends at 1 and the next starts at 3.
        int next = space + 1;
        while (next < i && text[next] == ' ')
            ++next;
        *lineEnd = space;
        *nextStart = next;
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Colours and the font array

void H_CRTFont::GetColorRGB(int color, uint8_t* rgb) const
{
    // On a refusal the caller's bytes stay as they are, so a default colour can be put there
    // beforehand.
    if (!rgb || !m_pColorTable || color < 0 || color >= m_iColorCount) return;
    std::memcpy(rgb, m_pColorTable + static_cast<size_t>(color) * kColorEntrySize, kColorEntrySize);
}

H_CRTFont* H_CRTFont::FindFontById(int16_t id)
{
    // Slots of destroyed fonts are null and skipped. If two fonts share an id, the one created
    // first is found.
    for (H_CRTFont* font : FontArray())
        if (font && font->ResID == id) return font;
    return nullptr;
}

H_CRTFont* H_CRTFont::GetFontAt(int index)
{
    std::vector<H_CRTFont*>& fonts = FontArray();
    // Null comes back for an index out of range and also for the slot of a destroyed font.
    return index >= 0 && index < static_cast<int>(fonts.size()) ? fonts[static_cast<size_t>(index)] : nullptr;
}

int H_CRTFont::GetFontCount()
{
    // Emptied slots are counted, so this is the bound for walking the indexes, not the number of
    // living fonts.
    return static_cast<int>(FontArray().size());
}

H_CRTFont* H_CRunTimeWexel::GetFont()
{
    // The object stores an index, not a pointer, so after its font is destroyed the lookup gives
    // null instead of a dangling address.
    return H_CRTFont::GetFontAt(m_sFontIndex);
}
