/*
 * Paints images pixel by pixel from a style, and derives the styles of button and arrow frames
 * from one face style. A derived style is an ordinary input for the painter. A pixel is either the
 * key or a colour built in a fixed order: fill or gradient, bevel, shape, then noise. Channels
 * stay plain ints through these steps and are cut to bytes when stored, and a last adjustment
 * keeps a painted pixel from equalling the key. The noise state runs on from pixel to pixel, so
 * the visiting order is part of the result.
 */
#include "tools/datakit/WexImageStyle.h"

#include <algorithm>
#include <string>

namespace
{

uint8_t clampByte(int value)
{
    return (uint8_t)std::clamp(value, 0, 255);
}

// FNV-1a of the name: the noise's seed.
uint32_t nameSeed(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return h;
}

// Takes red, green, blue and stores them in the depth's layout: red alone at 8 bits, 5-6-5 with
// the low byte first at 16, blue first above that. At 16 bits (255, 128, 0) becomes 0xFC00, whose
// first byte is 0, so the caller still has to check for the key.
void putPixel(WexImage& image, int32_t x, int32_t y, const int rgb[3])
{
    uint8_t* p = image.at(x, y);
    switch (image.bitsPerPixel)
    {
    case 8:
        p[0] = clampByte(rgb[0]);
        break;
    case 16:
    {
        const uint16_t v = (uint16_t)(((clampByte(rgb[0]) >> 3) << 11) | ((clampByte(rgb[1]) >> 2) << 5) |
                                      (clampByte(rgb[2]) >> 3));
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
        break;
    }
    default:
        p[0] = clampByte(rgb[2]);
        p[1] = clampByte(rgb[1]);
        p[2] = clampByte(rgb[0]);
        break; // a fourth byte stays 0
    }
}

// The fourth byte of a 32-bit pixel keeps the 0 that blank gave it; the key test needs that 0.
void putKey(WexImage& image, int32_t x, int32_t y)
{
    uint8_t* p = image.at(x, y);
    if (image.bitsPerPixel >= 24)
    {
        p[0] = 255;
        p[1] = 0;
        p[2] = 255;
    }
    else
        std::fill(p, p + image.bitsPerPixel / 8, 0);
}

// The shapes are drawn on a 12 x 19 grid scaled to the image, as polygons tested at pixel centres.
constexpr double kShapeGridW = 12, kShapeGridH = 19;
constexpr double kArrow[][2] = {{0, 0}, {0, 16}, {4, 12}, {7, 18.5}, {9.5, 17.5}, {6.5, 11}, {11, 11}};
constexpr double kHourglass[][2] = {{1, 0},   {11, 0}, {11, 2}, {7, 9.5}, {11, 17},
                                    {11, 19}, {1, 19}, {1, 17}, {5, 9.5}, {1, 2}};

// Even-odd test: each edge crossing the point's row to its right flips the answer. An edge counts
// only when its ends lie on different sides of y, which leaves out horizontal edges and so a
// division by 0.
template <size_t N> bool inPolygon(const double (&points)[N][2], double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = N - 1; i < N; j = i++)
        if ((points[i][1] > y) != (points[j][1] > y) &&
            x < (points[j][0] - points[i][0]) * (y - points[i][1]) / (points[j][1] - points[i][1]) +
                    points[i][0])
            inside = !inside;
    return inside;
}

// Whether the pixel lies within the pointer's outline.
bool inPointer(WexImageShape shape, int32_t w, int32_t h, int32_t x, int32_t y)
{
    // Positions beyond the image count as outside, so pointerPixel also draws the black edge where
    // the shape meets the image's border.
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const double gx = (x + 0.5) * kShapeGridW / w, gy = (y + 0.5) * kShapeGridH / h;
    return shape == WexImageShape::Arrow ? inPolygon(kArrow, gx, gy) : inPolygon(kHourglass, gx, gy);
}

// 0 off the pointer, 1 its black edge, 2 its inside.
int pointerPixel(WexImageShape shape, int32_t w, int32_t h, int32_t x, int32_t y)
{
    if (!inPointer(shape, w, h, x, y)) return 0;
    constexpr int32_t kNeighbours[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : kNeighbours)
        if (!inPointer(shape, w, h, x + d[0], y + d[1])) return 1;
    return 2;
}

// A check box centred on the face, half its smaller side: a dark edge, a light inside and, for
// the tick, dark pixels within a pixel of the tick's two strokes.
void markCheck(WexImageShape shape, int32_t w, int32_t h, int32_t x, int32_t y, int rgb[3])
{
    // On a 16 x 16 face the box has side 8 and starts at (4, 4). The tick's points are fractions
    // of the side, here (1.6, 4), (3.36, 6) and (6.4, 1.76) within the box.
    const int32_t side = std::max(4, std::min(w, h) / 2);
    const int32_t left = (w - side) / 2, top = (h - side) / 2;
    const int32_t bx = x - left, by = y - top;
    if (bx < 0 || by < 0 || bx >= side || by >= side) return;
    const bool edge = bx == 0 || by == 0 || bx == side - 1 || by == side - 1;
    int value = edge ? 30 : 235;
    if (!edge && shape == WexImageShape::CheckTick)
    {
        auto nearStroke = [&](double x0, double y0, double x1, double y1)
        {
            const double px = bx + 0.5, py = by + 0.5;
            const double ax = x0 * side, ay = y0 * side, dx = x1 * side - ax, dy = y1 * side - ay;
            // The pixel's centre is projected onto the stroke, and the clamp makes positions past
            // either end measure from that end point. The divisor is not 0, as side is at least 4
            // and each stroke's ends differ.
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ex = ax + t * dx - px, ey = ay + t * dy - py;
            return ex * ex + ey * ey <= 1.0;
        };
        if (nearStroke(0.2, 0.5, 0.42, 0.75) || nearStroke(0.42, 0.75, 0.8, 0.22)) value = 30;
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] = value;
}

bool isTriangle(WexImageShape shape)
{
    return shape == WexImageShape::TriangleUp || shape == WexImageShape::TriangleDown ||
           shape == WexImageShape::TriangleLeft || shape == WexImageShape::TriangleRight;
}

// Whether the face's pixel lies in its triangle: rows of a side half the face's smaller side (at
// least 3), each a pixel shorter at either end than the one before, so the triangle is (side + 1)
// / 2 rows deep; centred on the face, and a pixel right and down on a pressed face.
bool inTriangle(WexImageShape shape, bool pressed, int32_t w, int32_t h, int32_t x, int32_t y)
{
    // On a 16 x 16 face side is 8 and depth 4, so the rows from base to tip are 8, 6, 4 and 2
    // pixels long; an odd side ends in a single pixel.
    const int32_t side = std::max(3, std::min(w, h) / 2), depth = (side + 1) / 2;
    const bool across = shape == WexImageShape::TriangleUp || shape == WexImageShape::TriangleDown;
    const int32_t boxW = across ? side : depth, boxH = across ? depth : side;
    const int32_t shift = pressed ? 1 : 0;
    const int32_t bx = x - (w - boxW) / 2 - shift, by = y - (h - boxH) / 2 - shift;
    if (bx < 0 || by < 0 || bx >= boxW || by >= boxH) return false;
    // The row counted from the triangle's base, and the position along it.
    int32_t row = 0, along = 0;
    switch (shape)
    {
    case WexImageShape::TriangleDown:
        row = by, along = bx;
        break;
    case WexImageShape::TriangleUp:
        row = depth - 1 - by, along = bx;
        break;
    case WexImageShape::TriangleRight:
        row = bx, along = by;
        break;
    default:
        row = depth - 1 - bx, along = by;
        break;
    }
    return along >= row && along <= side - 1 - row;
}

// A thumb's grip: three lines 3 pixels apart through the centre, across the thumb's length, over
// its middle half, kept off the bevel.
bool onGrip(int32_t w, int32_t h, int32_t bevel, int32_t x, int32_t y)
{
    const bool rows = h >= w;
    const int32_t along = rows ? x : y, length = rows ? w : h;
    const int32_t across = rows ? y : x, width = rows ? h : w;
    if (along < length / 4 || along >= length - length / 4) return false;
    if (across < bevel || across >= width - bevel) return false;
    const int32_t offset = across - width / 2;
    return offset == -3 || offset == 0 || offset == 3;
}

} // namespace

WexImageStyle arrowFrameStyle(const WexImageStyle& face, int32_t frame)
{
    WexImageStyle one = buttonFrameStyle(face, frame);
    if (frame == 3)
    {
        // The disabled look has made the three channels equal, so the first one is the grey. It
        // lies between 80 and 207, so a step of 56 across the middle stays within a byte: 180
        // gives 124.
        const int grey = one.fill[0];
        const uint8_t soft = clampByte(grey >= 128 ? grey - 56 : grey + 56);
        one.mark = {soft, soft, soft};
    }
    else
    {
        // The face's own fill decides, not the frame's shifted one, so the mark has the same
        // colour on all these frames.
        const uint8_t mark = (face.fill[0] + face.fill[1] + face.fill[2]) / 3 < 96 ? 235 : 30;
        one.mark = {mark, mark, mark};
    }
    return one;
}

WexImageStyle buttonFrameStyle(const WexImageStyle& face, int32_t frame)
{
    WexImageStyle one = face;
    // The name must end in a four-character extension: "ok.bmp" at frame 1 becomes "ok_f1.bmp".
    // The name also seeds the noise, so a frame's noise follows from its number too.
    const std::string stem = face.name.substr(0, face.name.size() - 4);
    one.name = stem + "_f" + std::to_string(frame) + face.name.substr(face.name.size() - 4);
    one.bevel = std::max(1, face.bevel);
    int shift = 0;
    switch (frame)
    {
    case 1: // pressed
        one.sunken = true;
        shift = -24;
        break;
    case 3: // disabled: grey, flat
        for (auto* colour : {&one.fill, &one.gradient})
        {
            const int grey = ((*colour)[0] + (*colour)[1] + (*colour)[2]) / 3;
            *colour = {(uint8_t)((grey + 160) / 2), (uint8_t)((grey + 160) / 2), (uint8_t)((grey + 160) / 2)};
        }
        one.bevel = 1;
        break;
    case 4: // mouse over
        shift = 32;
        break;
    default:
        // Frame 5 is 16 brighter than the face, frame 6 is 32 brighter, and so on until the
        // channels stop at 255.
        if (frame >= kWexButtonStateFrames) shift = 16 * (frame - kWexButtonStateFrames + 1);
        break;
    }
    for (auto* colour : {&one.fill, &one.gradient})
        for (uint8_t& channel : *colour)
            channel = clampByte(channel + shift);
    return one;
}

std::vector<WexImage> synthesizeImages(const WexImageStyle& style)
{
    WexImage image = WexImage::blank(style.name, style.width, style.height, style.bitsPerPixel);
    image.kind = style.kind;
    image.permanent = style.permanent;
    image.inNameIndex = style.inNameIndex;
    uint32_t state = nameSeed(style.name);
    const int32_t w = style.width, h = style.height, m = style.margin;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            if (x < m || y < m || x >= w - m || y >= h - m)
            {
                putKey(image, x, y);
                continue;
            }
            int rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                rgb[c] = style.fill[(size_t)c];
                // The gradient runs over the full height, margin included, and reaches its end
                // colour on the last row. A one-row image keeps the fill, as h - 1 would be 0.
                if (style.hasGradient && h > 1)
                    rgb[c] += (style.gradient[(size_t)c] - style.fill[(size_t)c]) * y / (h - 1);
            }
            const int32_t ix = x - m, iy = y - m, iw = w - 2 * m, ih = h - 2 * m;
            const int lift = style.sunken ? -64 : 64;
            // The top and left are tested first, so they win the two corners shared with the dark
            // side. Values may pass 255 here: 240 + 64 - 80 for an outline gives 224, where
            // clamping early would give 175.
            if (ix < style.bevel || iy < style.bevel)
                for (int& c : rgb)
                    c += lift;
            else if (ix >= iw - style.bevel || iy >= ih - style.bevel)
                for (int& c : rgb)
                    c -= lift;
            if (style.shape == WexImageShape::CheckBox || style.shape == WexImageShape::CheckTick)
                markCheck(style.shape, iw, ih, ix, iy, rgb);
            if (isTriangle(style.shape) && inTriangle(style.shape, style.sunken, iw, ih, ix, iy))
                for (int c = 0; c < 3; ++c)
                    rgb[c] = style.mark[(size_t)c];
            if (style.shape == WexImageShape::Grip && onGrip(iw, ih, style.bevel, ix, iy))
                for (int& c : rgb)
                    c -= 64;
            if (style.shape == WexImageShape::Outline && (ix == 0 || iy == 0 || ix == iw - 1 || iy == ih - 1))
                for (int& c : rgb)
                    c -= 80;
            if (style.shape == WexImageShape::Arrow || style.shape == WexImageShape::Busy)
            {
                const int pixel = pointerPixel(style.shape, iw, ih, ix, iy);
                if (pixel == 0)
                {
                    putKey(image, x, y);
                    continue;
                }
                if (pixel == 1)
                    for (int& c : rgb)
                        c = 0;
            }
            if (style.noise > 0)
                for (int& c : rgb)
                {
                    // The generator steps once per channel of a painted pixel; key pixels take no
                    // step. For noise 4 the remainder is 0 to 8, which becomes -4 to 4.
                    state = state * 1664525u + 1013904223u;
                    c += (int)((state >> 16) % (uint32_t)(2 * style.noise + 1)) - style.noise;
                }
            // A made pixel never turns into the key by chance.
            if (style.bitsPerPixel >= 24 && clampByte(rgb[0]) == 255 && clampByte(rgb[1]) == 0 &&
                clampByte(rgb[2]) == 255)
                rgb[1] = 1;
            putPixel(image, x, y, rgb);
            // Below 24 bits a first byte of 0 means key, so it is raised to 1: black at 8 bits is
            // stored as 1, and pure red at 16 bits, 0xF800, as 0xF801.
            if (style.bitsPerPixel < 24 && *image.at(x, y) == 0) *image.at(x, y) = 1;
        }

    std::vector<WexImage> images{image};
    if (style.alphaCompanion)
    {
        const std::string base = style.name.substr(0, style.name.size() - 4);
        WexImage alpha = WexImage::blank(base + "_alpha" + style.name.substr(style.name.size() - 4), w, h, 8);
        alpha.inNameIndex = style.inNameIndex;
        alpha.permanent = style.permanent;
        // The margin keeps the 0 from blank. Across an inner width of 5 the values are 0, 63, 127,
        // 191 and 255; a single column gets 255, as the divisor would be 0.
        for (int32_t y = m; y < h - m; ++y)
            for (int32_t x = m; x < w - m; ++x)
                *alpha.at(x, y) = (uint8_t)(w - 2 * m > 1 ? (x - m) * 255 / (w - 2 * m - 1) : 255);
        images.push_back(alpha);
    }
    return images;
}
