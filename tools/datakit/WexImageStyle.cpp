#include "tools/datakit/WexImageStyle.h"

#include <algorithm>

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

} // namespace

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
                if (style.hasGradient && h > 1)
                    rgb[c] += (style.gradient[(size_t)c] - style.fill[(size_t)c]) * y / (h - 1);
            }
            const int32_t ix = x - m, iy = y - m, iw = w - 2 * m, ih = h - 2 * m;
            if (ix < style.bevel || iy < style.bevel)
                for (int& c : rgb)
                    c += 64;
            else if (ix >= iw - style.bevel || iy >= ih - style.bevel)
                for (int& c : rgb)
                    c -= 64;
            if (style.noise > 0)
                for (int& c : rgb)
                {
                    state = state * 1664525u + 1013904223u;
                    c += (int)((state >> 16) % (uint32_t)(2 * style.noise + 1)) - style.noise;
                }
            // A made pixel never turns into the key by chance.
            if (style.bitsPerPixel >= 24 && clampByte(rgb[0]) == 255 && clampByte(rgb[1]) == 0 &&
                clampByte(rgb[2]) == 255)
                rgb[1] = 1;
            putPixel(image, x, y, rgb);
            if (style.bitsPerPixel < 24 && *image.at(x, y) == 0) *image.at(x, y) = 1;
        }

    std::vector<WexImage> images{image};
    if (style.alphaCompanion)
    {
        const std::string base = style.name.substr(0, style.name.size() - 4);
        WexImage alpha = WexImage::blank(base + "_alpha" + style.name.substr(style.name.size() - 4), w, h, 8);
        alpha.inNameIndex = style.inNameIndex;
        alpha.permanent = style.permanent;
        for (int32_t y = m; y < h - m; ++y)
            for (int32_t x = m; x < w - m; ++x)
                *alpha.at(x, y) = (uint8_t)(w - 2 * m > 1 ? (x - m) * 255 / (w - 2 * m - 1) : 255);
        images.push_back(alpha);
    }
    return images;
}
