// Images made from a few words of the description: a fill, a gradient, a bevel, a key-coloured
// margin and noise, and an optional per-pixel alpha companion. The same words give the same
// pixels on every build: the noise comes from a fixed generator seeded by the image's name.
#pragma once

#include "tools/datakit/WexImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A shape drawn over the face. A pointer is key outside its outline, black on its edge and the
// fill within; a check mark sits in a box centred on the face; a triangle in the mark colour points
// from the face's centre; a grip is three lines across a thumb's middle; an outline is a darker
// edge round the face.
enum class WexImageShape
{
    None,
    CheckBox,  // an empty box
    CheckTick, // the box with a tick in it
    Arrow,     // the normal pointer, its tip at the top-left corner
    Busy,      // an hourglass
    TriangleUp,
    TriangleDown,
    TriangleLeft,
    TriangleRight,
    Grip,    // across the longer side: rows on a thumb at least as tall as wide, else columns
    Outline, // a one-pixel edge 80 darker
};

struct WexImageStyle
{
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bitsPerPixel = 24;
    WexImageKind kind = WexImageKind::Raw;
    uint8_t permanent = 0;
    bool inNameIndex = true;
    std::array<uint8_t, 3> fill{0, 0, 0}; // red, green, blue; the value at 8 bits is red
    bool hasGradient = false;             // from the fill at the top to this at the bottom
    std::array<uint8_t, 3> gradient{0, 0, 0};
    int32_t bevel = 0;   // edges lightened at the top and left, darkened at the bottom and right
    bool sunken = false; // the bevel the other way round: darker at the top and left
    WexImageShape shape = WexImageShape::None;
    std::array<uint8_t, 3> mark{30, 30, 30}; // a triangle's colour
    int32_t margin = 0;                      // key-coloured pixels all round
    int32_t noise = 0;                       // each channel moved by up to this much either way
    bool alphaCompanion = false;
};

// The image, then its alpha companion when asked: an 8-bit image of the same size named with
// "_alpha" before the extension, rising from 0 at the left to 255 at the right, 0 on the margin.
std::vector<WexImage> synthesizeImages(const WexImageStyle& style);

// The looks of a push button's image set, in the order of its frames: normal, pressed, the
// normal look again (a state no operation enters), disabled, mouse over.
constexpr int32_t kWexButtonStateFrames = 5;
// The combo box's arrow frames: 0 closed, 1 open (the pressed look), 2 the closed look again, 3
// disabled.
constexpr int32_t kWexDropArrowFrames = 4;
// The style of frame f of a bevelled button set: the state looks above, then idle frames that
// brighten step by step. The name gets "_fF" before the extension; the bevel is at least 1.
WexImageStyle buttonFrameStyle(const WexImageStyle& face, int32_t frame);
// The style of frame f of an arrow button's set (a scroll bar's arrows, a combo box's arrow): the
// button's look with the face's triangle in a mark colour that stands out from the fill (light on
// a face darker than 96 on average, else dark), and on the disabled frame a softer one, 56 off its
// grey.
WexImageStyle arrowFrameStyle(const WexImageStyle& face, int32_t frame);
