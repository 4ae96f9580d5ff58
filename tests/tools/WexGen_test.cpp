// The wexgen command and its description: a description gives the file that the writer makes of
// the same content, and a bad description is refused with its line and writes nothing.
#include "platform/MessageBox.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexDescription.h"
#include "tools/datakit/WexFont.h"
#include "tools/datakit/WexGenCommand.h"
#include "tools/datakit/WexImageStyle.h"
#include "tools/datakit/WexSound.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

// Pixels of made images against values worked from the options: a fill with a gradient, a bevel
// of 1 (64 lighter at the top and left, darker at the bottom and right), a margin of the key, and
// the alpha companion's ramp.
TEST(WexGenImages, MadeFromTheirOptions)
{
    // The margin takes the outer row and column on each side, so of this 6 x 5 image only x 1 to 4
    // and y 1 to 3 show the fill. The gradient still runs over the full height, margin rows
    // included: blue is 10, 35, 60, 85, 110 for rows 0 to 4. Row 1 is therefore the first visible
    // one and starts at 35, not at 10.
    WexImageStyle style;
    style.name = "Panel.bmp";
    style.width = 6;
    style.height = 5;
    style.fill = {100, 50, 10};
    style.hasGradient = true;
    style.gradient = {100, 50, 110}; // blue rises by 25 a row over the 5 rows
    style.margin = 1;
    style.bevel = 1;
    style.alphaCompanion = true;
    // One style gives several images here: the picture comes first and its alpha companion second.
    // The size is asserted, not merely expected, because both elements are indexed below.
    const std::vector<WexImage> images = synthesizeImages(style);
    ASSERT_EQ(images.size(), 2u);
    const WexImage& image = images[0];
    EXPECT_EQ(image.bitsPerPixel, 24);
    // Each sum is fill at that row, plus or minus 64, then held to a byte. At (1, 1) the fill is
    // blue 35, green 50, red 100, which gives 99, 114, 164. At (4, 3) it is blue 85, green 50, red
    // 100, which gives 21, 0, 36, as 50 - 64 would fall below 0.
    struct Pixel
    {
        int32_t x, y;
        // Blue first, as the image stores its bytes, while the style's fill is given as red,
        // green, blue. The fill {100, 50, 10} above thus appears as 10, 50, 100 in a pixel, before
        // gradient and bevel.
        uint8_t blue, green, red;
    } pixels[] = {
        {0, 0, 255, 0, 255},       // margin: the key
        {5, 4, 255, 0, 255},       // the far margin too
        {1, 1, 35 + 64, 114, 164}, // the bevel's lighter corner: row 1 of the gradient is blue 35
        {2, 2, 60, 50, 100},       // inside: blue 10 + 100 x 2 / 4
        {4, 3, 85 - 64, 0, 36},    // the darker edge: green 50 - 64 held at 0
    };
    for (const Pixel& p : pixels)
    {
        const uint8_t* at = image.at(p.x, p.y);
        // The three bytes are compared as one vector so that a failure prints the whole pixel, and
        // the coordinates that follow tell which row of the table it was.
        EXPECT_EQ((std::vector<uint8_t>{at[0], at[1], at[2]}), (std::vector<uint8_t>{p.blue, p.green, p.red}))
            << p.x << "," << p.y;
    }
    const WexImage& alpha = images[1];
    // The companion's name is made from the picture's by putting "_alpha" before the extension.
    EXPECT_EQ(alpha.name, "Panel_alpha.bmp");
    EXPECT_EQ(alpha.bitsPerPixel, 8);
    // The ramp spans the four columns inside the margin: 255 x (x - 1) / 3 gives 0, 85, 170, 255
    // for x 1 to 4. The margin column at x 0 is 0 as well, so the first two values agree for
    // different reasons.
    EXPECT_EQ((std::vector<uint8_t>{*alpha.at(0, 2), *alpha.at(1, 2), *alpha.at(2, 2), *alpha.at(4, 2)}),
              (std::vector<uint8_t>{0, 0, 85, 255}));

    // Noise is the same every time and never makes the key; an 8-bit fill of 0 is kept off the key.
    style = WexImageStyle{};
    style.name = "Noise.bmp";
    style.width = 16;
    style.height = 16;
    // The fill is the key colour itself, the same red 255, green 0, blue 255 that the margin shows
    // above. It is the hardest case for noise, since a noise step of nothing would leave a pixel
    // equal to the key.
    style.fill = {255, 0, 255};
    style.noise = 3;
    const std::vector<WexImage> first = synthesizeImages(style);
    // Two calls with one style must agree byte for byte. The other tests rely on this, as they
    // build their expected files by calling synthesizeImages a second time and comparing whole
    // files.
    EXPECT_EQ(synthesizeImages(style)[0].pixels, first[0].pixels);
    int32_t trim[4];
    // The trim rectangle is what is left when key-coloured borders are taken off. A result of 0,
    // 0, 16, 16 covers the full image, so no outer row or column was taken for key, although the
    // fill was exactly that colour.
    ASSERT_TRUE(imageTrimRect(first[0], trim));
    EXPECT_EQ((std::vector<int32_t>{trim[0], trim[1], trim[2], trim[3]}),
              (std::vector<int32_t>{0, 0, 16, 16}));
    style = WexImageStyle{};
    style.name = "Zero.bmp";
    style.bitsPerPixel = 8;
    // No fill is set, so the wanted value is 0, which an 8-bit image keeps for its key. The pixel
    // comes out as 1, the nearest value that is still drawn.
    EXPECT_EQ(*synthesizeImages(style)[0].at(0, 0), 1);
}

int RunWexgen(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    // The command reads its arguments from the second entry on, so the first holds a program name
    // as in main. The other pointers borrow the strings of args, which outlive the call. No null
    // pointer is put at the end; the count alone tells where the list stops.
    std::vector<const char*> argv{"wexgen"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    // The return value is the exit code, which the tests tell apart: 0 for success, 1 for a
    // description, file or dump that fails, 2 for a wrong command line. The messages land in out
    // and err and are not printed, so they can be compared.
    return runWexgen((int)argv.size(), argv.data(), out, err);
}

TEST(WexGen, ADescriptionGivesTheFileTheWriterMakesOfTheSameContent)
{
    TempDir dir;
    // The first line ends in CR LF and the others in LF, so both endings must be taken in one
    // file. The indentation has no meaning: nesting comes from 'group', 'end' and 'endall' alone.
    // Options follow the five numbers of a group; some take a value, such as 'depth -2', and
    // others stand alone, such as 'hidden'.
    const std::string description =
        "# a screen with a panel\r\n"
        "header version 1 1 94 380\n"
        "header window 640 480\n"
        "scene 1 2 3 4 5\n"
        "uiversion 7\n"
        "ids 10 20\n"
        "strings untyped\n"
        "group 10 0 0 800 600 label \"Main screen\" tip \"The main screen\"\n"
        "    group 11 5 6 70 80 depth -2 sound 17001 font 3 modal absorb hidden alttip Long\n"
        "    end\n"
        "    group 12 1 1 0 0\n"
        "    endall\n";
    WriteWholeFile(dir.file("ui.wexd"), description);
    std::string out, err;
    ASSERT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("ui.WEX")}, out, err), 0) << err;
    EXPECT_TRUE(err.empty()) << err;

    // The same content is built by direct calls to the writer, and the two files must match byte
    // for byte. Only the script number is set for the 'header version' line, since a fresh writer
    // already stands at version 1.1.94; its own script number is 381, so 380 shows that the
    // statement took effect.
    WexWriter expected;
    expected.scriptNumber = 380;
    expected.windowWidth = 640;
    expected.windowHeight = 480;
    expected.sceneWords = {1, 2, 3, 4, 5};
    expected.uiDataVersion = 7;
    expected.idList = {10, 20};
    // 'strings untyped' clears this switch. A description without a 'strings' line leaves it as
    // the writer sets it.
    expected.typedStringList = false;
    WexHeaderFields screen;
    screen.resId = 10;
    screen.width = 800;
    screen.height = 600;
    screen.label = "Main screen";
    screen.toolTip = "The main screen";
    expected.beginGroup(screen);
    WexHeaderFields panel;
    panel.resId = 11;
    panel.x = 5;
    panel.y = 6;
    panel.width = 70;
    panel.height = 80;
    panel.depth = -2;
    panel.soundId = 17001;
    panel.fontIndex = 3;
    panel.startHidden = 1;
    panel.altToolTip = "Long";
    // The two ones are the group's words 'modal' and 'absorb'. They are arguments of beginGroup
    // and not header fields, because they belong to a container and not to records in general.
    expected.beginGroup(panel, 1, 1);
    expected.endGroup();
    WexHeaderFields inner;
    inner.resId = 12;
    inner.x = 1;
    inner.y = 1;
    // No width or height is set here, as the description gives 0 for both, which is a permitted
    // size; only a negative one is refused.
    expected.beginGroup(inner);
    // Groups 12 and 10 are both open at this point. One endAll closes the two, just as the single
    // 'endall' does in the description, whereas group 11 was closed by its own 'end'.
    expected.endAll();
    const std::vector<uint8_t> bytes = expected.bytes();
    // The bytes are put in a std::string only because ReadWholeFile returns one. The range
    // constructor keeps zero bytes, which a construction from a C string would stop at.
    EXPECT_EQ(ReadWholeFile(dir.file("ui.WEX")), std::string(bytes.begin(), bytes.end()));
}

TEST(WexGen, ABadDescriptionIsRefusedWithItsLineAndWritesNothing)
{
    struct Case
    {
        const char* text;
        // Compared as a beginning, so a long message may be cut short here, as "a sound file name
        // is 1 to 60 letters" is. The text starts with the file's name, d.wexd, which must be the
        // name the loop below writes to.
        const char* message;
    };
    // Errors point to different lines by kind. A statement is blamed on its own line, an unended
    // group on the line that opens it, a missing child on its container's line with the closing
    // line in brackets, and a child of the wrong kind on the child's line. The font cases also
    // need the DejaVu faces installed: the 268 pixels at size 200 are measured from the face, so
    // another build of that face could change them.
    const Case cases[] = {
        {"widget 1 0 0 1 1\n", "d.wexd:1: error: unknown statement 'widget'"},
        {"group 1 0 0 10\n", "d.wexd:1: error: expected 'group ID X Y WIDTH HEIGHT' and options"},
        {"group 40000 0 0 1 1\nend\n", "d.wexd:1: error: the id must be -32768..32767"},
        {"group 1 0 0 -1 1\nend\n", "d.wexd:1: error: the width and height must not be negative"},
        {"group 1 0 0 1 1 shiny\nend\n", "d.wexd:1: error: unknown group option 'shiny'"},
        {"group 1 0 0 1 1 depth\nend\n", "d.wexd:1: error: 'depth' needs a number from -32768 to 32767"},
        {"group 1 0 0 1 1 label \"open\nend\n", "d.wexd:1: error: unterminated quote"},
        {"\nend\n", "d.wexd:2: error: 'end' without a group to end"},
        {"group 1 0 0 1 1\n\ngroup 2 0 0 1 1\nend\n",
         "d.wexd:1: error: this group is not ended ('end' is missing)"},
        {"header colour 3\n", "d.wexd:1: error: expected 'header version A B C SCRIPT'"},
        {"scene 1 2 3\n", "d.wexd:1: error: expected 'scene' and five numbers"},
        {"ids 1 x\n", "d.wexd:1: error: expected 'ids' and numbers from 0 to 4294967295"},
        {"strings maybe\n", "d.wexd:1: error: expected 'strings typed' or 'strings untyped'"},
        {"image abmp 2 2\n", "d.wexd:1: error: an image name ends in a four-character extension"},
        {"image \"a.bmp\" 0 2\n", "d.wexd:1: error: expected 'image NAME WIDTH HEIGHT' (sizes 1 to 8192)"},
        {"image \"ab.bmp\" 2 2 bits 12\n", "d.wexd:1: error: 'bits' is 8, 16, 24 or 32"},
        {"image \"ab.bmp\" 2 2 fill 1 2\n", "d.wexd:1: error: 'fill' needs red, green and blue"},
        {"image \"ab.bmp\" 2 2 noise 200\n", "d.wexd:1: error: 'noise' needs a number from 0 to 127"},
        {"image \"ab.bmp\" 2 2 bits 32 jpeg\n", "d.wexd:1: error: a JPEG image is 8- or 24-bit"},
        {"image \"ab.bmp\" 2 2 round\n", "d.wexd:1: error: unknown image option 'round'"},
        {"group 1 0 0 1 1\nsound 17000 a.pnw control click 5\nend\n",
         "d.wexd:2: error: a sound belongs at the scene's top level"},
        {"sound 16999 a.pnw control click 5\n",
         "d.wexd:1: error: expected 'sound ID NAME CHANNEL' (ids 17000"},
        {"sound 17000 ../a.pnw control click 5\n", "d.wexd:1: error: a sound file name is 1 to 60 letters"},
        {"sound 17000 a.wav control click 5\n", "d.wexd:1: error: a sound file name is 1 to 60 letters"},
        {"sound 17000 a.pnw loud click 5\n", "d.wexd:1: error: the channel is background, control, alert"},
        {"sound 17000 a.pnw control tone 5 100\n", "d.wexd:1: error: 'tone' needs a frequency from 20"},
        {"sound 17000 a.pnw control click 0\n", "d.wexd:1: error: 'click' needs a length from 1 to 1000 ms"},
        {"sound 17000 a.pnw control variants 0 click 5\n",
         "d.wexd:1: error: 'variants' needs a number from 1 to 64"},
        {"sound 17000 a.pnw control variants 2 click 5\n",
         "d.wexd:1: error: expected 2 of 'tone' or 'click', one for each file; found 1"},
        {"sound 17000 a.pnw control\n", "d.wexd:1: error: expected 1 of 'tone' or 'click'"},
        {"sound 17000 a.pnw control click 5 loud\n", "d.wexd:1: error: unknown sound option 'loud'"},
        {"sound 17000 a.pnw control variants 2 click 5 click 6\nsound 17001 a1.pnw alert click 5\n",
         "d.wexd:2: error: the file 'a1.pnw' is made already by the sound on line 1"},
        {"frame 1 0 0 1\n", "d.wexd:1: error: expected 'frame ID X Y WIDTH HEIGHT' and options"},
        {"sprite 1 0 0 -1 1\n", "d.wexd:1: error: the width and height must not be negative"},
        {"frame 1 0 0 1 1 shiny\n", "d.wexd:1: error: unknown frame option 'shiny'"},
        {"frame 1 0 0 1 1 modal\n", "d.wexd:1: error: unknown frame option 'modal'"},
        {"frame 1 0 0 1 1 label\n", "d.wexd:1: error: 'label' needs a text"},
        {"sprite 1 0 0 1 1 shadow 1 1\n", "d.wexd:1: error: unknown sprite option 'shadow'"},
        {"colorframe 1 0 0 1 1 velocity 1 1\n", "d.wexd:1: error: unknown colorframe option 'velocity'"},
        {"frame 1 0 0 1 1 frames 0\n", "d.wexd:1: error: 'frames' needs a number from 1 to 32767"},
        {"frame 1 0 0 1 1 period -1\n", "d.wexd:1: error: 'period' needs a number from 0 to 65535"},
        {"frame 1 0 0 1 1 frames 3 range 1 3\n", "d.wexd:1: error: the range's frames lie within 0 to"},
        {"frame 1 0 0 1 1 frames 3 range 2 1\n", "d.wexd:1: error: the range's frames lie within 0 to"},
        {"frame 1 0 0 1 1 frames 3 hold 2 1 hold 1 1\n",
         "d.wexd:1: error: holds are given in ascending order of their frames"},
        {"frame 1 0 0 1 1 hold 2 1 frames 2\n",
         "d.wexd:1: error: the held frame 2 is not one of the 2 frames"},
        {"frame 1 0 0 1 1 hold 0\n", "d.wexd:1: error: 'hold' needs a frame and a number of pulses"},
        {"frame 1 0 0 1 1 alpha 256\n", "d.wexd:1: error: 'alpha' needs a number from 0 to 255"},
        {"frame 1 0 0 1 1 alphastep 1\n",
         "d.wexd:1: error: 'alphastep' needs a step per frame and per state"},
        {"frame 1 0 0 1 1 alphastep 1 128\n", "d.wexd:1: error: 'alphastep' needs a step"},
        {"frame 1 0 0 1 1 holdcount 40000\n", "d.wexd:1: error: 'holdcount' needs a number from -32768"},
        {"frame 1 0 0 1 1 image -2\n", "d.wexd:1: error: 'image' needs an image number"},
        {"frame 1 0 0 1 1 hit 1 2 3\n", "d.wexd:1: error: 'hit' needs left, top, right and bottom"},
        {"frame 1 0 0 1 1 offset 1\n", "d.wexd:1: error: 'offset' needs x and y"},
        {"frame 1 0 0 1 1 reserved -1\n", "d.wexd:1: error: 'reserved' needs a number from 0 to 4294967295"},
        // A frame's set is checked once every image is made: the images may come after it.
        {"image \"a.bmp\" 1 1\n\nframe 1 0 0 1 1 image 0 frames 2\n",
         "d.wexd:3: error: the frame's images 0 to 1 are not all among the 1 images"},
        {"image \"a.bmp\" 1 1 alpha\nframe 1 0 0 1 1 image 0 twoimages states 2\n",
         "d.wexd:2: error: the frame's images 0 to 3 are not all among the 2 images"},
        {"sprite 1 0 0 1 1 loopsound 5\n", "d.wexd:1: error: 'loopsound' needs a sound id from 17000"},
        {"sprite 1 0 0 1 1 velocity 1\n", "d.wexd:1: error: 'velocity' needs x and y"},
        {"colorframe 1 0 0 1 1 color 1 2\n", "d.wexd:1: error: 'color' needs red, green and blue"},
        {"colorframe 1 0 0 1 1 color2 1 2 300\n", "d.wexd:1: error: 'color2' needs red, green and blue"},
        {"colorframe 1 0 0 1 1 shadow 5000 0\n",
         "d.wexd:1: error: 'shadow' needs x and y from -4096 to 4096"},
        {"imageset \"a.bmp\" 2\n",
         "d.wexd:1: error: expected 'imageset NAME WIDTH HEIGHT' (sizes 1 to 8192)"},
        {"imageset \"a.bmp\" 2 2 zooms 5\n", "d.wexd:1: error: 'zooms' needs a number from 1 to 4"},
        {"imageset \"a.bmp\" 2 2 states 0\n", "d.wexd:1: error: 'states' needs a number from 1 to 256"},
        {"imageset \"a.bmp\" 2 2 frames 256 states 256\n",
         "d.wexd:1: error: an image set holds at most 4096 images"},
        {"imageset \"a.bmp\" 2 2 framestep 300 0 0\n",
         "d.wexd:1: error: 'framestep' needs red, green and blue from -255 to 255"},
        {"imageset \"a.bmp\" 2 2 bits 7\n", "d.wexd:1: error: 'bits' is 8, 16, 24 or 32"},
        {"imageset \"a.bmp\" 2 2 wobble\n", "d.wexd:1: error: unknown imageset option 'wobble'"},
        {"imageset \"a.bmp\" 2 2 bits 32 jpeg\n", "d.wexd:1: error: a JPEG image is 8- or 24-bit"},
        {"font 1 f DejaVuSans.ttf 6 colortable\n",
         "d.wexd:1: error: a font needs at least one 'color R G B'"},
        {"font 1 f DejaVuSans.ttf 0 colortable color 1 2 3\n",
         "d.wexd:1: error: expected 'font ID NAME FACE SIZE colortable|percolor' (ids -32768 to 32767, sizes "
         "1 "
         "to 255)"},
        {"font 1 \"a b\" DejaVuSans.ttf 6 colortable color 1 2 3\n",
         "d.wexd:1: error: a font name is 1 to 40 letters, digits, '_' or '-'"},
        {"font 1 f ../fonts/DejaVuSans.ttf 6 colortable color 1 2 3\n",
         "d.wexd:1: error: a face is the file name of a '.ttf' face in /usr/share/fonts/truetype/dejavu"},
        {"font 1 f Missing.ttf 6 colortable color 1 2 3\n",
         "d.wexd:1: error: the face '/usr/share/fonts/truetype/dejavu/Missing.ttf' cannot be read"},
        {"font 1 f DejaVuSans.ttf 200 colortable color 1 2 3\n",
         "d.wexd:1: error: at size 200 the glyph of code 137 is 268 pixels wide, more than 255"},
        {"font 1 f DejaVuSans.ttf 70 colortable color 1 2 3\n", "d.wexd:1: error: the font's strip: "},
        {"font 1 f DejaVuSans.ttf 6 mono color 1 2 3\n",
         "d.wexd:1: error: a font's kind is 'colortable' or 'percolor'"},
        {"font 1 f DejaVuSans.ttf 6 percolor color 1 2\n",
         "d.wexd:1: error: 'color' needs red, green and blue from 0 to 255"},
        {"font 1 f DejaVuSans.ttf 6 percolor color 1 2 3 bold\n",
         "d.wexd:1: error: unknown font option 'bold'"},
        {"font 1 f DejaVuSans.ttf 6 percolor color 1 2 3 glyphcount x\n",
         "d.wexd:1: error: 'glyphcount' needs a number from -2147483648 to 2147483647"},
        {"font 1 f DejaVuSans.ttf 6 percolor color 1 2 3\nfont 2 f DejaVuSerif.ttf 6 percolor color 1 2 3\n",
         "d.wexd:2: error: the font 'f' is defined already on line 1"},
        // Fonts come before the texts that use them.
        {"text 1 0 0 0 0 f Hi\nfont 1 f DejaVuSans.ttf 6 colortable color 1 2 3\n",
         "d.wexd:1: error: no font named 'f' comes before this text"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f\n",
         "d.wexd:2: error: expected 'text ID X Y WIDTH HEIGHT FONT TEXT' and options"},
        {"text 1 0 0 0\n", "d.wexd:1: error: expected 'text ID X Y WIDTH HEIGHT' and options"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi font 0\n",
         "d.wexd:2: error: a text's font is the one it names"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi mask xxxxxxxxxxx\n",
         "d.wexd:2: error: 'mask' needs a pattern of 1 to 10 characters"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi cells 256 1\n",
         "d.wexd:2: error: 'cells' needs a digit's and another character's width from 0 to 255"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi box 0 10\n",
         "d.wexd:2: error: 'box' needs a width and a height from 1 to 100000, or -1 for none"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi maxlength -2\n",
         "d.wexd:2: error: 'maxlength' needs a number from 0 to 32767, or -1 for none"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi shadow 128 0\n",
         "d.wexd:2: error: 'shadow' needs x and y from -128 to 127"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi color -1\n",
         "d.wexd:2: error: 'color' needs a colour of the font from 0 to 32767"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntext 1 0 0 0 0 f Hi bold\n",
         "d.wexd:2: error: unknown text option 'bold'"},
        {"button 1 0 0 1 1 submit repeat\n",
         "d.wexd:1: error: only a push button repeats its command while held"},
        {"button 1 0 0 1 1 submit later\n", "d.wexd:1: error: 'submit' is release, press or repeat"},
        {"button 1 0 0 1 1 animated\n", "d.wexd:1: error: unknown button option 'animated'"},
        {"button 1 0 0 1 1 command -1\n", "d.wexd:1: error: 'command' needs a command id from 0"},
        {"pushbutton 1 0 0 1 1 sounds 17000 -1\n", "d.wexd:1: error: 'sounds' needs seven sound ids"},
        {"pushbutton 1 0 0 1 1 sounds 5 -1 -1 -1 -1 -1 -1\n",
         "d.wexd:1: error: 'sounds' needs seven sound ids"},
        {"pushbutton 1 0 0 1 1 caption f Go\n",
         "d.wexd:1: error: no font named 'f' comes before this button"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\npushbutton 1 0 0 1 1 caption f Go font 0\n",
         "d.wexd:2: error: a caption's font is the one it names"},
        {"pushbutton 1 0 0 1 1 anchor middle\n", "d.wexd:1: error: 'anchor' is left, right or centre"},
        {"pushbutton 1 0 0 1 1 captionalign\n", "d.wexd:1: error: 'captionalign' is left, right or centre"},
        {"pushbutton 1 0 0 1 1 hotkey char ab\n", "d.wexd:1: error: a character hot key is one printable"},
        {"pushbutton 1 0 0 1 1 hotkey key F25\n",
         "d.wexd:1: error: a hot key is a letter, a digit, F1 to F24"},
        {"pushbutton 1 0 0 1 1 hotkey key 256\n",
         "d.wexd:1: error: a hot key is a letter, a digit, F1 to F24"},
        {"pushbutton 1 0 0 1 1 hotkey a\n", "d.wexd:1: error: expected 'hotkey char C' or 'hotkey key KEY'"},
        {"pushbutton 1 0 0 1 1 frames 3 range 5 8\n", "d.wexd:1: error: the range's frames lie within 0 to"},
        {"animation 1 0 0 1 1 period -1\nend\n", "d.wexd:1: error: 'period' needs a number from 0"},
        {"animation 1 0 0 1 1 strip 0\nend\n", "d.wexd:1: error: 'strip' needs a number of pictures from 1"},
        {"animation 1 0 0 1 1 spin\nend\n", "d.wexd:1: error: unknown animation option 'spin'"},
        {"animation 1 0 0 1 1\nend\n", "d.wexd:1: error: an animation needs at least one frame"},
        {"animation 1 0 0 1 1 overlay\nframe 2 0 0 1 1\nend\n",
         "d.wexd:1: error: an animation needs its overlay and at least one frame"},
        {"animation 1 0 0 1 1 strip 3\nframe 2 0 0 1 1\nframe 3 0 0 1 1\nend\n",
         "d.wexd:1: error: a strip animation has one frame"},
        {"animation 1 0 0 1 1\nsprite 2 0 0 1 1\nend\n", "d.wexd:2: error: an animation holds only frames"},
        {"animation 1 0 0 1 1\ngroup 2 0 0 1 1\nend\nend\n",
         "d.wexd:2: error: an animation holds only frames"},
        {"group 1 0 0 1 1\nanimation 2 0 0 1 1\nframe 3 0 0 1 1\nendall\n",
         "d.wexd:4: error: 'endall' cannot end the animation of line 2"},
        {"animation 1 0 0 1 1\nframe 2 0 0 1 1\n", "d.wexd:1: error: this group is not ended"},
        {"group 1 0 0 1 1\ncursor 2 0 0 0 0\n",
         "d.wexd:2: error: the cursor belongs at the scene's top level"},
        {"cursor 2 0 0 0 0\nframe 300 0 0 1 1\nend\n",
         "d.wexd:1: error: a cursor needs its image: a child of id 314"},
        {"cursor 2 0 0 0 0 modal\nend\n", "d.wexd:1: error: unknown cursor option 'modal'"},
        {"buttonset \"b.bmp\" 4 4 idle 65\n",
         "d.wexd:1: error: 'idle' needs a number of frames from 0 to 64"},
        {"buttonset \"b.bmp\" 4 4 bits 8\n", "d.wexd:1: error: a buttonset is of 24 or 32 bits"},
        {"checkset \"b.bmp\" 4 4 idle 1\n", "d.wexd:1: error: unknown checkset option 'idle'"},
        {"pointer \"p.bmp\" 4 4\n", "d.wexd:1: error: a pointer is 'arrow' or 'busy'"},
        {"pointer \"p.bmp\" 4 4 arrow spin\n", "d.wexd:1: error: unknown pointer option 'spin'"},
        {"imageset \"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv.bmp\" 2 2\n",
         "d.wexd:1: error: the set's image name "
         "'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv_z0f0s0.bmp' is longer"},
        // The list widgets' options and the children they bind.
        {"scrollbar 1 0 0 20 100\n\nend\n",
         "d.wexd:1: error: a scroll bar needs its arrows: push buttons of ids 306 and 307 ('end' on line 3)"},
        {"scrollbar 1 0 0 20 100\npushbutton 306 0 0 1 1\nframe 307 0 0 1 1\nend\n",
         "d.wexd:3: error: a scroll bar's arrow 307 is a pushbutton"},
        {"scrollbar 1 0 0 1 1 scrollsound 17000\nend\n",
         "d.wexd:1: error: unknown scrollbar option 'scrollsound'"},
        {"group 1 0 0 1 1\nscrollbar 2 0 0 1 1\nendall\n",
         "d.wexd:2: error: a scroll bar needs its arrows: push buttons of ids 306 and 307 ('endall' on line "
         "3)"},
        {"listbox 1 0 0 1 1\nend\n",
         "d.wexd:1: error: a list box needs its item template: a text of id 320 or a group of id 311"},
        {"listbox 1 0 0 1 1\nframe 320 0 0 1 1\nend\n",
         "d.wexd:2: error: a list box's text template 320 is a text"},
        {"listbox 1 0 0 1 1\nframe 311 0 0 1 1\nend\n",
         "d.wexd:2: error: a list box's item template 311 is a group"},
        {"listbox 1 0 0 1 1\ngroup 311 0 0 1 1\nend\ngroup 310 0 0 1 1\nend\nend\n",
         "d.wexd:4: error: a list box's scroll bar 310 is a scrollbar"},
        {"listbox 1 0 0 1 1 scrollsound 5\nend\n",
         "d.wexd:1: error: 'scrollsound' needs a sound id from 17000 to 32767, or -1 for none"},
        {"listbox 1 0 0 1 1 horizontal\nend\n", "d.wexd:1: error: unknown listbox option 'horizontal'"},
        {"combobox 1 0 0 1 1\nframe 319 0 0 1 1 frames 4\nend\n",
         "d.wexd:1: error: a combo box needs its list, its arrow and its text: a listbox of id 317, a frame "
         "of "
         "id 319 and a text of id 313"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ncombobox 1 0 0 1 1\ntext 313 0 0 0 0 f T\n"
         "frame 319 0 0 1 1 frames 3\nlistbox 317 0 0 1 1\ngroup 311 0 0 1 1\nend\nend\nend\n",
         "d.wexd:4: error: a combo box's arrow 319 is a frame of at least 4 frames: 0 closed, 1 open and 3 "
         "disabled"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ncombobox 1 0 0 1 1\ntext 313 0 0 0 0 f T\n"
         "frame 319 0 0 1 1 frames 4\ngroup 317 0 0 1 1\nend\nend\n",
         "d.wexd:5: error: a combo box's list 317 is a listbox"},
        {"combobox 1 0 0 1 1 modal\nend\n", "d.wexd:1: error: unknown combobox option 'modal'"},
        {"optiongroup 1 0 0 1 1\nend\n", "d.wexd:1: error: an option group needs 'rows N' (0 to 10)"},
        {"optiongroup 1 0 0 1 1 rows 11\nend\n", "d.wexd:1: error: 'rows' needs a number from 0 to 10"},
        {"optiongroup 1 0 0 1 1 rows 2\nframe 300 0 0 1 1\nend\n",
         "d.wexd:1: error: an option group of 2 rows needs a highlight for each: a child of id 301 for row 1 "
         "('end' on line 3)"},
        {"optiongroup 1 0 0 1 1 rows 2 base 32767\nend\n",
         "d.wexd:1: error: the rows' highlights, ids base to base + rows - 1, end above 32767"},
        {"optiongroup 1 0 0 1 1 rows 0 base x\nend\n",
         "d.wexd:1: error: 'base' needs a resource id from -32768 to 32767"},
        {"optiongroup 1 0 0 1 1 rows 0 rowcount 2147483648\nend\n",
         "d.wexd:1: error: 'rowcount' needs a number from -2147483648 to 2147483647"},
        {"animation 1 0 0 1 1\nlistbox 2 0 0 1 1\nend\nend\n",
         "d.wexd:2: error: an animation holds only frames"},
        {"arrowset \"a.bmp\" 4 4 fill 1 2 3\n",
         "d.wexd:1: error: an arrow set points up, down, left or right"},
        {"arrowset \"a.bmp\" 4 4 up bits 8\n", "d.wexd:1: error: an arrowset is of 24 or 32 bits"},
        {"droparrow \"a.bmp\" 4 4 up\n", "d.wexd:1: error: unknown droparrow option 'up'"},
        {"thumb \"a.bmp\" 4 4 idle 2\n", "d.wexd:1: error: unknown thumb option 'idle'"},
        {"highlight \"a.bmp\" 0 4\n",
         "d.wexd:1: error: expected 'highlight NAME WIDTH HEIGHT' (sizes 1 to 8192)"},
        // The tool-tip container: once, at the top level, with its text and its background.
        {"tooltips 0 0 0\n", "d.wexd:1: error: expected 'tooltips X Y WIDTH HEIGHT' and options"},
        {"tooltips 0 0 0 -1\nend\n", "d.wexd:1: error: the width and height must not be negative"},
        {"tooltips 0 0 0 0 modal\nend\n", "d.wexd:1: error: unknown tooltips option 'modal'"},
        {"group 1 0 0 1 1\ntooltips 0 0 0 0\nend\nend\n",
         "d.wexd:2: error: the tool-tip container belongs at the scene's top level, outside every group"},
        {"tooltips 0 0 0 0\n\nend\n",
         "d.wexd:1: error: a tool-tip container needs its text and its background: a text of id 313 and a "
         "frame of id 301 ('end' on line 3)"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntooltips 0 0 0 0\nframe 313 0 0 1 1\n"
         "frame 301 0 0 1 1\nend\n",
         "d.wexd:3: error: a tool-tip container's text 313 is a text"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntooltips 0 0 0 0\ntext 313 0 0 0 0 f T\n"
         "group 301 0 0 1 1\nend\nend\n",
         "d.wexd:4: error: a tool-tip container's background 301 is a frame"},
        {"font 1 f DejaVuSans.ttf 6 colortable color 1 2 3\ntooltips 0 0 0 0\ntext 313 0 0 0 0 f T\n"
         "frame 301 0 0 1 1\nend\ntooltips 0 0 0 0\nend\n",
         "d.wexd:6: error: the scene has one tool-tip container, on line 2"},
    };
    // Some limits in the table are sums. Rows 2 with base 32767 would end at 32767 + 2 - 1 =
    // 32768, past the largest id. 256 frames times 256 states make 65536 images, over 4096. One
    // frame of 2 states with 'twoimages' needs 4 images, 0 to 3, while a picture with its alpha
    // companion supplies 2. A sound 'a.pnw' of 2 variants makes a0.pnw and a1.pnw, so a later
    // a1.pnw collides.
    for (const Case& c : cases)
    {
        // Names the description in each failure below, since the loop reports the same source
        // lines for each case.
        SCOPED_TRACE(c.text);
        // A new folder for each case. With a shared one, an out.WEX left by one case would make
        // the existence test of the next one fail or hide what it did.
        TempDir dir;
        const std::string path = dir.file("d.wexd");
        WriteWholeFile(path, c.text);
        std::string out, err;
        // A refused description exits with 1. The value 2 is kept for a wrong command line, so
        // this also shows that the arguments themselves were accepted.
        EXPECT_EQ(RunWexgen({path, dir.file("out.WEX")}, out, err), 1);
        // Searching backwards from position 0 can match only at position 0, so this is a test for
        // a beginning and not for a text somewhere inside. The message starts with the full path
        // that was given to the command, hence the folder in front of the case's text.
        EXPECT_EQ(err.rfind(dir.path() + "/" + c.message, 0), 0u) << err;
        // The output must not exist even when the fault stands late in the text, for instance
        // after several correct records, so nothing may be written before the whole description
        // has been accepted.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.WEX")));
    }
}

// Sound statements give the records the writer makes of the same fields, and with --sounds their
// files: each variant under its own name, an MP3 as its WAV source.
TEST(WexGen, SoundsGiveTheirRecordsAndFiles)
{
    TempDir dir;
    // The first sound has one style and no 'variants', the second has two variants and so lists
    // two styles, in the order of their files. A tone takes a frequency and a length in ms, a
    // click only a length.
    WriteWholeFile(dir.file("ui.wexd"),
                   "sound 17005 beep.pnw music zoom tone 1000 10\n"
                   "sound 17006 loop.png background overlapped variants 2 click 5 tone 300 20\n");
    std::string out, err;
    // The folder Bin does not exist before the run, so the command has to make it.
    ASSERT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("ui.WEX"), "--sounds", dir.file("Bin")}, out, err), 0)
        << err;

    WexWriter expected;
    WexSoundFields beep;
    beep.id = 17005;
    beep.fileName = "beep.pnw";
    // 'music' is channel 3. The second sound sets no channel, although its statement says
    // 'background', because that is the channel a fresh WexSoundFields already has.
    beep.channel = 3;
    beep.zoom = true;
    expected.addSound(beep);
    WexSoundFields loop;
    loop.id = 17006;
    loop.fileName = "loop.png";
    loop.overlapped = true;
    // Whether a count is given is kept apart from the count itself. The first sound leaves this
    // unset, so its record differs from one that was given a count of 1 in words.
    loop.hasVariantCount = true;
    loop.variantCount = 2;
    expected.addSound(loop);
    const std::vector<uint8_t> bytes = expected.bytes();
    EXPECT_EQ(ReadWholeFile(dir.file("ui.WEX")), std::string(bytes.begin(), bytes.end()));

    // The expected names follow two rules. Variants get their number, from 0, before the
    // extension, and a sound without 'variants' keeps its plain name. A name that ends in .png
    // gets .wav added after it, so loop.png with 2 variants becomes loop0.png.wav and
    // loop1.png.wav.
    const struct
    {
        const char* file;
        // Kind, frequency and length in ms. A click has no frequency, so 0 stands in its place.
        WexSoundStyle style;
    } files[] = {
        {"beep.pnw", {WexSoundKind::Tone, 1000, 10}},
        {"loop0.png.wav", {WexSoundKind::Click, 0, 5}},
        {"loop1.png.wav", {WexSoundKind::Tone, 300, 20}},
    };
    for (const auto& f : files)
    {
        // The file is compared with the samples made again from the style, so this proves the
        // right style went to the right file; it does not judge the samples themselves.
        const std::vector<uint8_t> wav = wavFile(synthesizeSound(f.style));
        EXPECT_EQ(ReadWholeFile(dir.file(std::string("Bin/") + f.file)), std::string(wav.begin(), wav.end()))
            << f.file;
    }
    // The end iterator is the empty braces, which take the type of the first argument. The loop
    // above would not notice an extra file, such as a loop.png.wav without a number; the count of
    // 3 does.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("Bin")), {}), 3);

    // Without --sounds only the UI data file is written; a folder that cannot be made fails.
    WriteWholeFile(dir.file("file"), "");
    // A plain file named "file" stands where a folder is needed, so "file/Bin" cannot be made. The
    // sounds' failure must also keep b.WEX from appearing: a scene whose sounds are absent is not
    // left behind.
    EXPECT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("b.WEX"), "--sounds", dir.file("file/Bin")}, out, err),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.WEX")));
    // An option without its value is a wrong command line, hence 2 and not the 1 of the failure
    // above.
    EXPECT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("ui.WEX"), "--sounds"}, out, err), 2);
}

// The demonstration set's sounds: a press, a click, a repeat, a sound of two variants and a
// background loop of two MP3 variants long enough to cross-fade a second before each ends.
TEST(WexGen, TheDemonstrationSetsSoundFiles)
{
    TempDir dir;
    std::string out, err;
    // The path is joined from neighbouring string literals, so VELMARCH_SOURCE_DIR has to be
    // defined as a quoted string by the build.
    ASSERT_EQ(RunWexgen({VELMARCH_SOURCE_DIR "/data/ui/toolkitdemo.wexd", dir.file("demo.WEX"), "--sounds",
                         dir.file("Bin")},
                        out, err),
              0)
        << err;
    // A directory is listed in no fixed order; the set sorts the names, and comparing it whole
    // finds missing and surplus files alike.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("Bin")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"press.pnw", "click.pnw", "repeat.pnw", "horn0.pnw", "horn1.pnw",
                                            "drone0.png.wav", "drone1.png.wav"}));
    for (const std::string& name : names)
    {
        const std::string wav = ReadWholeFile(dir.file("Bin/" + name));
        // 44 bytes is the size of a plain PCM WAV header, so a file must be longer to hold any
        // sound. The assertion also guards the subtraction below, which is unsigned and would wrap
        // round to a huge number for a shorter file.
        ASSERT_GT(wav.size(), 44u) << name;
        EXPECT_EQ(wav.substr(0, 4), "RIFF") << name;
        // Each sample takes 2 bytes, so 2 x kWexSoundRate bytes make one second. The division
        // rounds down: a value of 3 means three full seconds or more, and a loop of 2.9 seconds
        // counts as 2.
        const size_t seconds = (wav.size() - 44) / (2 * kWexSoundRate);
        if (name.starts_with("drone"))
        {
            EXPECT_GE(seconds, 3u) << name;
        }
    }
}

// Frame statements give the records the writer makes of the same fields: every option of the
// payload, a sprite's and a colour frame's own, the range taken from the frame count when not
// given, and a lying hold count written as its 16 bits.
TEST(WexGenFrames, StatementsGiveTheRecordsOfTheirFields)
{
    TempDir dir;
    // Several values sit at the ends of their fields: 65535 pulses is the most 16 bits hold, and
    // 4000000000 is above the signed 32-bit limit of 2147483647, so it must be read as unsigned.
    // The images get numbers 0 and 1 in the order of their statements, and the frames refer to
    // them by these numbers.
    WriteWholeFile(
        dir.file("ui.wexd"),
        "image \"lamp.bmp\" 2 2 fill 10 20 30\n"
        "image \"mask.bmp\" 2 2 bits 8\n"
        "frame 2100 1 2 16 17 image 0 frames 2 states 1 period 3 range 1 1 hold 0 4 hold 1 65535 "
        "alpha 200 alphastep 16 -2 hit 0 -1 8 9 offset 3 -4 reserved 4000000000 depth 3 sound 17001 "
        "font 2 hidden label Lamp tip Tip alttip Alt animating transparent\n"
        "sprite 2101 0 0 4 4 image 1 frames 1 velocity -7 3 stopatturn centred loopsound 17002 "
        "holdcount -1 hold 0 2\n"
        "colorframe 2102 5 6 4 4 image 1 color 11 12 13 color2 14 15 16 shadow 4 -5 holdcount 7\n"
        "colorframe 2103 0 0 1 1 color 9 8 7\n"
        "frame 2104 0 0 0 0 frames 3\n");
    std::string out, err;
    ASSERT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("ui.WEX")}, out, err), 0) << err;

    WexWriter expected;
    WexImageStyle lamp;
    lamp.name = "lamp.bmp";
    lamp.width = lamp.height = 2;
    lamp.fill = {10, 20, 30};
    // addImage returns the image's number in the file's list. It is asserted, because the frames
    // below name their images by number and would otherwise point at the wrong one.
    ASSERT_EQ(expected.addImage(synthesizeImages(lamp)[0]), 0);
    WexImageStyle mask;
    mask.name = "mask.bmp";
    mask.width = mask.height = 2;
    mask.bitsPerPixel = 8;
    ASSERT_EQ(expected.addImage(synthesizeImages(mask)[0]), 1);

    WexHeaderFields header;
    header.resId = 2100;
    header.x = 1;
    header.y = 2;
    header.width = 16;
    header.height = 17;
    header.depth = 3;
    header.soundId = 17001;
    header.fontIndex = 2;
    header.startHidden = 1;
    header.label = "Lamp";
    header.toolTip = "Tip";
    header.altToolTip = "Alt";
    WexFrameFields frame;
    frame.baseImage = 0;
    frame.frameCount = 2;
    frame.period = 3;
    // 'range 1 1' plays only the second of the two frames, as frames count from 0. Without a
    // 'range' the last frame is the frame count less one.
    frame.firstFrame = frame.lastFrame = 1;
    // Pairs of a frame and its number of pulses, in ascending order of the frames; the parser
    // refuses another order.
    frame.holds = {{0, 4}, {1, 65535}};
    frame.alpha = 200;
    frame.alphaStepFrame = 16;
    frame.alphaStepState = -2;
    // Left, top, right, bottom. The top of -1 shows that the rectangle may start outside the
    // frame.
    frame.hitRect = {0, -1, 8, 9};
    frame.sourceX = 3;
    frame.sourceY = -4;
    frame.reserved = 4000000000u;
    // 0x10 for 'animating' and 0x04 for 'transparent' make 0x14; the order of the words in the
    // statement does not matter. 'hidden' is not among these bits, as it is a field of the header.
    frame.fileFlags = 0x14; // animating, transparent
    expected.addFrame(header, frame);

    header = WexHeaderFields{};
    header.resId = 2101;
    header.width = header.height = 4;
    frame = WexFrameFields{};
    frame.baseImage = 1;
    frame.holds = {{0, 2}};
    // The forged count is written in place of the true one, while the list still holds its single
    // hold. -1 as 16 bits is 0xFFFF, so the record claims 65535 holds and carries 1.
    frame.holdCountField = 0xFFFF;
    WexSpriteFields sprite;
    sprite.velocityX = -7;
    sprite.velocityY = 3;
    // 'stopatturn' sets the sprite's own field. It is not the frame flag 'once', which is a bit of
    // the flag word.
    sprite.once = 1;
    sprite.centred = 1;
    sprite.soundId = 17002;
    expected.addSprite(header, frame, sprite);

    // The header is reused from the sprite: its 4 x 4 size is also that of this record, and it has
    // no label or depth to clear. Where the fields differ more, the tests assign a fresh
    // WexHeaderFields first, so that nothing carries over.
    header.resId = 2102;
    header.x = 5;
    header.y = 6;
    frame = WexFrameFields{};
    frame.baseImage = 1;
    // A count of 7 with no 'hold' at all, so the record claims holds that it does not contain.
    frame.holdCountField = 7;
    WexColorFrameFields colors;
    colors.color1 = {11, 12, 13};
    colors.color2 = {14, 15, 16};
    // Giving 'color2' is what turns this on; there is no word of its own for it. The next record
    // gives one colour only and leaves it off.
    colors.twoColors = 1;
    colors.shadowX = 4;
    colors.shadowY = -5;
    expected.addColorFrame(header, frame, colors);

    header = WexHeaderFields{};
    header.resId = 2103;
    header.width = header.height = 1;
    colors = WexColorFrameFields{};
    colors.color1 = {9, 8, 7};
    expected.addColorFrame(header, WexFrameFields{}, colors);

    header = WexHeaderFields{};
    header.resId = 2104;
    frame = WexFrameFields{};
    frame.frameCount = 3;
    // The statement says only 'frames 3', and the parser fills in the range 0 to 2. The writer
    // does not do this for itself, so the expected record has to set the last frame by hand.
    frame.lastFrame = 2;
    expected.addFrame(header, frame);

    const std::vector<uint8_t> bytes = expected.bytes();
    EXPECT_EQ(ReadWholeFile(dir.file("ui.WEX")), std::string(bytes.begin(), bytes.end()));
}

// Each flag's word sets its own bit of the flag word, as the game maps the word onto the frame.
TEST(WexGenFrames, FlagWordsByName)
{
    // Each word of the description with the bit it must set. The bits are written out and not
    // taken from constants, so a changed constant in the tool shows up here.
    const struct
    {
        const char* word;
        uint32_t bit;
    } flags[] = {
        {"hitfollows", 0x0001}, {"sizefollows", 0x0002}, {"transparent", 0x0004}, {"mapzoom", 0x0008},
        {"animating", 0x0010},  {"toggle", 0x0020},      {"pingpong", 0x0040},    {"permanentbase", 0x0100},
        {"twoimages", 0x0200},  {"once", 0x0400},        {"allframes", 0x0800},   {"allstates", 0x1000},
        {"preload", 0x2000},    {"zoom3", 0x4000},
    };
    // Parses one frame statement with the given options and returns the whole file's bytes. The
    // options must begin with a space, as they are joined directly to the last number. EXPECT is
    // used because a fatal ASSERT needs a function that returns nothing, and this one returns
    // bytes.
    auto parsed = [](const std::string& options)
    {
        WexWriter written;
        Diagnostic error;
        EXPECT_TRUE(parseWexDescription("frame 1 0 0 1 1" + options + "\n", "d.wexd", written, error))
            << error.format();
        return written.bytes();
    };
    // The counterpart of parsed: the same single frame built by direct calls, with the flag word
    // set whole. Comparing complete files also shows that a flag's word changes nothing besides
    // its bit.
    auto withFlags = [](uint32_t word)
    {
        WexWriter expected;
        WexHeaderFields header;
        header.resId = 1;
        header.width = header.height = 1;
        WexFrameFields frame;
        frame.fileFlags = word;
        expected.addFrame(header, frame);
        return expected.bytes();
    };
    // Gathers the bits and the words on the way, for a final statement that uses the whole table
    // at once.
    uint32_t all = 0;
    std::string words;
    for (const auto& f : flags)
    {
        EXPECT_EQ(parsed(std::string(" ") + f.word), withFlags(f.bit)) << f.word;
        all |= f.bit;
        words += std::string(" ") + f.word;
    }
    // The low seven bits make 0x7F and the bits from 0x0100 to 0x4000 make 0x7F00. A bit left out
    // or entered twice in the table would leave a gap in this sum. 0x0080 and 0x8000 have no word.
    EXPECT_EQ(all, 0x7F7Fu);
    // The same words together in one statement, so that a word which overwrites the flag word in
    // place of adding to it fails even though it passed alone.
    EXPECT_EQ(parsed(words), withFlags(0x7F7F));
}

// An image set: zoom levels, then frames, then states, each image followed by its companion;
// each zoom level half the size of the one before; the fill moved by the steps and held to a
// byte.
TEST(WexGenFrames, ImageSetsInTheOrderAFrameFindsThem)
{
    WexWriter written;
    Diagnostic error;
    ASSERT_TRUE(
        parseWexDescription("imageset \"set.bmp\" 5 4 frames 2 states 2 zooms 2 margin 1 alpha fill 100 "
                            "100 100 framestep 10 0 200 statestep 0 -120 0\n"
                            "image \"after.bmp\" 1 1\n",
                            "d.wexd", written, error))
        << error.format();
    // The fill is 100 each, plus the frame step times the frame, plus the state step times the
    // state. For frame 1, state 1 that gives red 110, green 100 - 120 = -20, held at 0, and blue
    // 100 + 200 = 300, held at 255. The second zoom level halves 5 x 4 with rounding down, to 2 x
    // 2. The state turns fastest in this order and the zoom level slowest.
    const struct
    {
        const char* name;
        int32_t width, height;
        std::array<uint8_t, 3> fill;
    } set[] = {
        {"set_z0f0s0.bmp", 5, 4, {100, 100, 100}}, {"set_z0f0s1.bmp", 5, 4, {100, 0, 100}},
        {"set_z0f1s0.bmp", 5, 4, {110, 100, 255}}, {"set_z0f1s1.bmp", 5, 4, {110, 0, 255}},
        {"set_z1f0s0.bmp", 2, 2, {100, 100, 100}}, {"set_z1f0s1.bmp", 2, 2, {100, 0, 100}},
        {"set_z1f1s0.bmp", 2, 2, {110, 100, 255}}, {"set_z1f1s1.bmp", 2, 2, {110, 0, 255}},
    };
    WexWriter expected;
    for (const auto& image : set)
    {
        WexImageStyle style;
        style.name = image.name;
        style.width = image.width;
        style.height = image.height;
        style.margin = 1;
        style.alphaCompanion = true;
        style.fill = image.fill;
        // With a companion each style yields two images, so picture and alpha alternate in the
        // list, which keeps the distance between two pictures the same throughout.
        for (const WexImage& made : synthesizeImages(style))
            expected.addImage(made);
    }
    WexImageStyle after;
    after.name = "after.bmp";
    // Nothing but the name is set, since a fresh style already describes the 1 x 1 image of the
    // statement. The image stands after the set to show that numbering goes on from the set's last
    // image.
    expected.addImage(synthesizeImages(after)[0]);
    // 2 zoom levels x 2 frames x 2 states x 2 images each make 16, and the single image after them
    // makes 17.
    ASSERT_EQ(written.imageCount(), 17);
    EXPECT_EQ(written.bytes(), expected.bytes());
}

// Font and text statements give the records the writer makes of the same fields: each font's
// strips join the image list where the statement stands, fonts are numbered in file order, and a
// mask's entries sit where the cells before them end.
TEST(WexGenTexts, StatementsGiveTheRecordsOfTheirFields)
{
    TempDir dir;
    // The three texts cover a font named by its place in the file, a masked and edited number, and
    // an empty text. The counts given with 'glyphcount', 'kerningcount', 'colorcount' and
    // 'masklength' are forged: they change the number that is written and not the data it counts.
    WriteWholeFile(
        dir.file("ui.wexd"),
        "image \"a.bmp\" 2 2\n"
        "font 5000 small DejaVuSans.ttf 9 colortable color 255 255 255 color 0 0 0 label Small\n"
        "font 5001 big DejaVuSerif-Bold.ttf 14 percolor color 200 0 0 color 0 0 200 glyphcount 216 "
        "kerningcount 3 colorcount 9\n"
        "group 10 0 0 800 600\n"
        "    text 11 100 20 0 0 big \"Title\" centre shadow 2 -1 color 1 upper depth 2 label T\n"
        "    text 12 40 50 30 10 small \"1234\" right mask \"$xxx,xxx\" cells 7 3 digits editable "
        "maxlength 6 box 120 -1 lower masklength 12\n"
        "    text 13 0 0 0 0 small \"\"\n"
        "end\n");
    std::string out, err;
    ASSERT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("ui.WEX")}, out, err), 0) << err;

    WexWriter expected;
    WexImageStyle image;
    image.name = "a.bmp";
    image.width = image.height = 2;
    ASSERT_EQ(expected.addImage(synthesizeImages(image)[0]), 0);
    // Does by hand what a 'font' statement does: rasterise the face, add its strips to the image
    // list and note the first strip's number. It returns the fields and the header and leaves
    // addFont to the caller, so that the second font's counts can be forged before its record is
    // written. It captures the expected writer by reference, so calls must come in file order.
    auto addFont = [&](int16_t id, const char* name, const char* face, int32_t size, WexFontKind kind,
                       std::vector<std::array<uint8_t, 3>> colors, const char* label)
    {
        WexFontRequest request{name, std::string(kWexFontFaceFolder) + "/" + face, size, kind, colors};
        WexRasterFont font;
        std::string reason;
        EXPECT_TRUE(rasteriseFont(request, font, &reason)) << reason;
        // A colour-table font needs one strip however many colours it has. A per-colour font has a
        // strip for each colour, so two colours give two.
        EXPECT_EQ(font.strips.size(), kind == WexFontKind::ColorTable ? 1u : colors.size());
        for (const WexImage& strip : font.strips)
        {
            const int32_t index = expected.addImage(strip, &reason);
            EXPECT_GE(index, 0) << reason;
            // The font refers to its first strip only, and a negative number marks that none is
            // noted yet. A font of two strips that get numbers 2 and 3 therefore keeps 2.
            if (font.fields.imageIndex < 0) font.fields.imageIndex = index;
        }
        WexHeaderFields header;
        header.resId = id;
        header.label = label;
        return std::pair{font.fields, header};
    };
    auto [small, smallHeader] = addFont(5000, "small", "DejaVuSans.ttf", 9, WexFontKind::ColorTable,
                                        {{255, 255, 255}, {0, 0, 0}}, "Small");
    // The picture a.bmp took number 0, so this font's one strip is image 1 and the next font's
    // strips begin at 2.
    EXPECT_EQ(small.imageIndex, 1);
    EXPECT_EQ(expected.addFont(smallHeader, small), 0);
    auto [big, bigHeader] = addFont(5001, "big", "DejaVuSerif-Bold.ttf", 14, WexFontKind::PerColor,
                                    {{200, 0, 0}, {0, 0, 200}}, "");
    EXPECT_EQ(big.imageIndex, 2);
    // These overwrite the true counts that rasteriseFont filled in. The glyphs and kernings
    // themselves stay as they are, so only the count fields differ from a normal record.
    big.glyphCountField = 216;
    big.kerningCountField = 3;
    big.colorCountField = 9;
    EXPECT_EQ(expected.addFont(bigHeader, big), 1);

    WexHeaderFields screen;
    screen.resId = 10;
    screen.width = 800;
    screen.height = 600;
    expected.beginGroup(screen);
    WexHeaderFields header;
    header.resId = 11;
    header.x = 100;
    header.y = 20;
    header.depth = 2;
    header.label = "T";
    // The statement names the font 'big', and the record holds its number: the second 'font'
    // statement is 1. The texts in the font 'small' need no such line, as that font is 0, which is
    // also the header's default.
    header.fontIndex = 1;
    WexTextFields text;
    text.text = "Title";
    // Centre is 2 and right is 1, as the next text shows; left is the default.
    text.alignment = 2;
    text.shadowX = 2;
    text.shadowY = -1;
    text.color = 1;
    text.textCase = 1;
    expected.addText(header, text);

    header = WexHeaderFields{};
    header.resId = 12;
    header.x = 40;
    header.y = 50;
    header.width = 30;
    header.height = 10;
    text = WexTextFields{};
    text.text = "1234";
    text.alignment = 1;
    // The entries start at the text's x of 40. A digit's cell is 7 wide and another character's 3:
    // '$' at 40 takes 3, so the first x is at 43, the next ones at 50 and 57, the comma at 64, and
    // after its 3 pixels the rest at 67, 74 and 81.
    text.mask = {{'$', 40}, {'x', 43}, {'x', 50}, {'x', 57}, {',', 64}, {'x', 67}, {'x', 74}, {'x', 81}};
    text.digitCellWidth = 7;
    text.otherCellWidth = 3;
    text.digitsOnly = 1;
    text.editable = 1;
    text.maxLength = 6;
    // Only the width is set. The statement's height of -1 means none, which is how the field
    // stands before it is set.
    text.boxWidth = 120;
    text.textCase = 2;
    // The mask has 8 entries, and the record says 12.
    text.maskLengthField = 12;
    expected.addText(header, text);

    header = WexHeaderFields{};
    header.resId = 13;
    // The quoted empty text is a text and not a missing argument: it gives the same record as
    // fields that were never touched. Leaving the argument out is refused, as the table of bad
    // descriptions shows.
    expected.addText(header, WexTextFields{});
    expected.endGroup();

    const std::vector<uint8_t> bytes = expected.bytes();
    EXPECT_EQ(ReadWholeFile(dir.file("ui.WEX")), std::string(bytes.begin(), bytes.end()));
}

TEST(WexGen, UsageAndAnUnreadableDescription)
{
    std::string out, err;
    // With no arguments the command explains itself and returns 2, before it has opened any file.
    EXPECT_EQ(RunWexgen({}, out, err), 2);
    EXPECT_NE(err.find("usage: wexgen <description> <out.WEX>"), std::string::npos);
    TempDir dir;
    // Emptied so that the usage text of the first run cannot stand before the message, which is
    // compared from its first character.
    err.clear();
    EXPECT_EQ(RunWexgen({dir.file("missing.wexd"), dir.file("out.WEX")}, out, err), 1);
    // The message has no line number, unlike that of a bad statement, because there was no line to
    // read: the path is followed directly by ": error: ".
    EXPECT_EQ(err.rfind(dir.file("missing.wexd") + ": error: ", 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.WEX")));
}

// A record header placed at (x, y) with its size, as a widget statement's first words give it.
WexHeaderFields placedHeader(int16_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Fields other than these five keep their defaults; the callers set a label, depth or tool tip
    // on the returned copy.
    WexHeaderFields header;
    header.resId = id;
    header.x = x;
    header.y = y;
    header.width = width;
    header.height = height;
    return header;
}

// Button and push-button statements give the records the writer makes of the same fields: the
// sounds by event index, the caption in the font it names, hot keys as key records (a character
// event, Shift with a capital; key-down events of a function key and of letters with modifiers),
// and a forged count written as its 16 bits.
TEST(WexGenButtons, StatementsGiveTheRecordsOfTheirFields)
{
    // The font is kept apart so that it can be parsed alone into the expected writer as well. Both
    // files then hold the same strips and font record, and the test compares only what follows
    // them without building the font by hand.
    const std::string font = "font 5000 f DejaVuSans.ttf 8 colortable color 255 255 255\n";
    WexWriter written;
    Diagnostic error;
    ASSERT_TRUE(parseWexDescription(
        font + "group 10 0 0 800 600\n"
               "    button 11 1 2 30 20 submit press command 4000000000 check inactive hitfollows label B\n"
               "    pushbutton 12 3 4 88 22 sticky submit repeat command 77 animated frames 9 range 5 8 "
               "sounds 17000 -1 17001 17002 -1 -1 17003 alternate 5 caption f \"Go on\" captionalign centre "
               "anchor right pressedshift 1 2 captionoffset -3 4 hotkey char a hotkey char Q hotkey key F8 "
               "hotkey key s ctrl shift hotkey key 27 alt tip Tip\n"
               "    pushbutton 13 0 0 10 10 hotkeycount -1 hotkey char z plain\n"
               "    pushbutton 14 0 0 10 10 hotkeycount 100000 submit release\n"
               "end\n",
        "d.wexd", written, error))
        << error.format();

    WexWriter expected;
    // Parsing does not close the writer: records can be added after it, and they follow the font
    // just as the group does in the description.
    ASSERT_TRUE(parseWexDescription(font, "e.wexd", expected, error)) << error.format();
    expected.beginGroup(placedHeader(10, 0, 0, 800, 600));

    WexHeaderFields header = placedHeader(11, 1, 2, 30, 20);
    header.label = "B";
    WexFrameFields frame;
    frame.fileFlags = kWexFrameHitFollowsRect;
    WexButtonFields button;
    // Press is 2 and repeat, used by the next button, is 3. Release is the default, as the last
    // push button shows: it says 'submit release' and matches fields that were not touched.
    button.submitMode = 2;
    // A command id above 2147483647, which shows that the id is kept as an unsigned 32-bit number.
    // A negative one is refused.
    button.commandId = 4000000000u;
    // 'check' is kind 2 and 'sticky', on the push button below, is kind 1.
    button.kind = 2;
    button.inactive = 1;
    expected.addButton(header, frame, button);

    header = placedHeader(12, 3, 4, 88, 22);
    header.toolTip = "Tip";
    frame = WexFrameFields{};
    frame.frameCount = 9;
    frame.firstFrame = 5;
    frame.lastFrame = 8;
    button = WexButtonFields{};
    button.kind = 1;
    button.submitMode = 3;
    button.commandId = 77;
    WexPushButtonFields push;
    push.animated = 1;
    // One sound for each of seven events, in the order of the statement, with -1 where an event
    // has none. The places matter, so the list cannot be shortened by leaving out the -1 entries.
    push.sounds = {17000, -1, 17001, 17002, -1, -1, 17003};
    push.alternateImage = 5;
    push.caption = "Go on";
    // The same numbers as a text's alignment, centre 2 and right 1, so the caption is centred
    // while its anchor is at the right.
    push.captionAlignment = 2;
    push.captionAnchor = 1;
    push.pressedShiftX = 1;
    push.pressedShiftY = 2;
    push.captionOffsetX = -3;
    push.captionOffsetY = 4;
    // The first value is the key, the last is 1 for a character event, and the fourth, fifth and
    // sixth are Ctrl, Alt and Shift. 'hotkey char Q' sets Shift by itself, because the letter is a
    // capital. 'hotkey key s ctrl shift' is stored as 'S', the key's code, with both modifiers. F8
    // becomes 0x77, and a number such as 27 is taken as the code itself.
    push.hotKeys = {
        {'a', 0, 0, 0, 0, 0, 0, 1}, {'Q', 0, 0, 0, 0, 1, 0, 1}, {0x77, 0, 0, 0, 0, 0, 0, 0},
        {'S', 0, 0, 1, 0, 1, 0, 0}, {27, 0, 0, 0, 1, 0, 0, 0},
    };
    expected.addPushButton(header, frame, button, push);

    header = placedHeader(13, 0, 0, 10, 10);
    frame = WexFrameFields{};
    frame.frameCount = 5; // a push button's five state frames by default
    frame.lastFrame = 4;
    push = WexPushButtonFields{};
    push.hotKeys = {{'z', 0, 0, 0, 0, 0, 0, 1}};
    // One hot key follows while the count claims 65535. The record after this one has no hot keys
    // at all and a forged count too.
    push.hotKeyCountField = 0xFFFF;
    expected.addPushButton(header, frame, WexButtonFields{}, push);
    header.resId = 14;
    push = WexPushButtonFields{};
    // The parser takes 100000 and only its low 16 bits reach the file: 100000 - 65536 = 34464.
    push.hotKeyCountField = 100000 & 0xFFFF;
    expected.addPushButton(header, frame, WexButtonFields{}, push);
    expected.endGroup();
    EXPECT_EQ(written.bytes(), expected.bytes());
}

// An animation's record, its frames (the overlay first) and the 102 that ends them; a strip as
// one frame record; the cursor as a container whose image is its child 314.
TEST(WexGenAnimations, AnimationsAndTheCursorGiveTheirRecords)
{
    WexWriter written;
    Diagnostic error;
    // The image comes last in the text, though frame 22 already refers to it as image 0. The
    // expected writer adds it first and still gives the same bytes, since images go to a list of
    // their own and only their order among themselves counts.
    ASSERT_TRUE(parseWexDescription("group 1 0 0 0 0\n"
                                    "    animation 20 5 6 24 24 period 3 loops 2 kept 9 depth 1 label A\n"
                                    "        frame 21 0 0 24 24 hitfollows\n"
                                    "        frame 22 0 0 24 24 image 0\n"
                                    "    end\n"
                                    "end\n"
                                    "animation 23 0 0 24 24 strip 4 period 0\n"
                                    "    frame 24 0 0 24 24\n"
                                    "end\n"
                                    "animation 25 0 0 24 24 overlay\n"
                                    "    frame 26 -8 -8 40 40\n"
                                    "    frame 27 0 0 24 24\n"
                                    "end\n"
                                    "cursor 2900 0 0 0 0 label C\n"
                                    "    frame 314 0 0 12 19 states 2\n"
                                    "end\n"
                                    "image \"a.bmp\" 1 1\n",
                                    "d.wexd", written, error))
        << error.format();

    WexWriter expected;
    WexImageStyle image;
    image.name = "a.bmp";
    expected.addImage(synthesizeImages(image)[0]);
    expected.beginGroup(placedHeader(1, 0, 0, 0, 0));
    // Pairs a header with untouched frame fields, the form in which addAnimation and addCursor
    // take their children. Calls that need only a header take it from the result.
    auto frameRecord = [](int16_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
        return WexFrameRecord{placedHeader(id, x, y, w, h), WexFrameFields{}};
    };
    WexHeaderFields header = frameRecord(20, 5, 6, 24, 24).header;
    header.depth = 1;
    header.label = "A";
    WexAnimationFields animation;
    animation.period = 3;
    animation.loopCount = 2;
    animation.kept = 9;
    WexFrameRecord first = frameRecord(21, 0, 0, 24, 24), second = frameRecord(22, 0, 0, 24, 24);
    first.frame.fileFlags = kWexFrameHitFollowsRect;
    second.frame.baseImage = 0;
    // The frames are handed over together and the animation's own end comes with them, so the
    // endGroup that follows closes group 1 and not the animation. In the description the animation
    // has an 'end' of its own.
    expected.addAnimation(header, animation, {first, second});
    expected.endGroup();

    animation = WexAnimationFields{};
    // A strip holds its pictures side by side in one frame, so 4 pictures come with a single frame
    // record. The parser refuses a strip with two frames.
    animation.stripCount = 4;
    animation.period = 0;
    expected.addAnimation(frameRecord(23, 0, 0, 24, 24).header, animation, {frameRecord(24, 0, 0, 24, 24)});
    animation = WexAnimationFields{};
    // Tells that the first of the frames is the overlay. Frame 26 has to come before 27 for that
    // reason, and it is the larger one, starting 8 pixels outside the animation on each side.
    animation.overlay = 1;
    expected.addAnimation(frameRecord(25, 0, 0, 24, 24).header, animation,
                          {frameRecord(26, -8, -8, 40, 40), frameRecord(27, 0, 0, 24, 24)});
    WexHeaderFields cursor;
    cursor.resId = 2900;
    cursor.label = "C";
    WexFrameRecord pointer = frameRecord(314, 0, 0, 12, 19);
    pointer.frame.stateCount = 2;
    // The cursor and its image are written in one call, closing included, so no endGroup follows.
    // The parser insists on the child 314 for the same record.
    expected.addCursor(cursor, pointer);
    EXPECT_EQ(written.bytes(), expected.bytes());
}

// A button set's five state looks and its idle frames, a check pair's box with and without its
// tick, and the pointers' outlines, against pixels worked from the looks: a bevel of 64 either
// way, the pressed face 24 darker and sunken, the disabled one grey and flat, the mouse-over face
// 32 lighter, each idle frame 16 lighter than the one before.
TEST(WexGenImages, ButtonSetsCheckPairsAndPointers)
{
    // Only the size, the name and the fill are given; the bevel and the changes of colour come
    // from buttonFrameStyle. The fill's channels are far apart, so that both limits of a byte are
    // met: 200 + 64 is held at 255 and 20 - 64 at 0.
    WexImageStyle face;
    face.name = "b.bmp";
    face.width = 8;
    face.height = 6;
    face.fill = {200, 50, 20};
    // The fill is held to a byte before the bevel is added. For frame 1 blue is 20 - 24, held at
    // 0, and its lighter corner is 0 + 64 = 64, not 60. The sunken bevel puts that lighter corner
    // at the bottom right. Frame 3 is grey 125 with a raised bevel, 125 + 64 = 189 and 125 - 64 =
    // 61. Frame 2 looks like frame 0, and the idle frames 5 and 6 add 16 and 32.
    const struct
    {
        int32_t frame;
        const char* name;
        std::array<uint8_t, 3> topLeft, centre, bottomRight; // red, green, blue
    } looks[] = {
        {0, "b_f0.bmp", {255, 114, 84}, {200, 50, 20}, {136, 0, 0}},
        {1, "b_f1.bmp", {112, 0, 0}, {176, 26, 0}, {240, 90, 64}},
        {2, "b_f2.bmp", {255, 114, 84}, {200, 50, 20}, {136, 0, 0}},
        {3, "b_f3.bmp", {189, 189, 189}, {125, 125, 125}, {61, 61, 61}},
        {4, "b_f4.bmp", {255, 146, 116}, {232, 82, 52}, {168, 18, 0}},
        {5, "b_f5.bmp", {255, 130, 100}, {216, 66, 36}, {152, 2, 0}},
        {6, "b_f6.bmp", {255, 146, 116}, {232, 82, 52}, {168, 18, 0}},
    };
    // Turns the stored blue, green, red round, so that the tables can be written in the order of
    // the fill.
    auto rgb = [](const WexImage& image, int32_t x, int32_t y)
    {
        const uint8_t* p = image.at(x, y);
        return std::array<uint8_t, 3>{p[2], p[1], p[0]};
    };
    for (const auto& look : looks)
    {
        SCOPED_TRACE(look.frame);
        const WexImageStyle style = buttonFrameStyle(face, look.frame);
        // The frame's number goes before the extension, so the images of a set have names of their
        // own.
        EXPECT_EQ(style.name, look.name);
        const WexImage image = synthesizeImages(style)[0];
        EXPECT_EQ(rgb(image, 0, 0), look.topLeft);
        EXPECT_EQ(rgb(image, 3, 3), look.centre);
        EXPECT_EQ(rgb(image, 7, 5), look.bottomRight);
    }

    // The check box is half the face's smaller side, centred: (3, 3) to (8, 8) on a 12 x 12 face.
    WexImageStyle check;
    check.name = "c.bmp";
    check.width = check.height = 12;
    check.fill = {140, 140, 140};
    // The outline is 30, the inside 235 and the face around it 140. (3, 3) and (8, 8) are opposite
    // corners of the box, and (1, 1) lies outside. Only (5, 7) tells the two shapes apart: it is
    // on the tick, so it turns from 235 to 30, while (5, 4) is inside the box and clear of the
    // tick.
    const struct
    {
        int32_t x, y;
        uint8_t box, ticked;
    } checks[] = {{1, 1, 140, 140}, {3, 3, 30, 30}, {8, 8, 30, 30}, {5, 4, 235, 235}, {5, 7, 235, 30}};
    for (const auto& c : checks)
    {
        check.shape = WexImageShape::CheckBox;
        // The first channel is enough, as the face, the box and the tick are shades of grey here.
        EXPECT_EQ(rgb(synthesizeImages(check)[0], c.x, c.y)[0], c.box) << c.x << "," << c.y;
        check.shape = WexImageShape::CheckTick;
        EXPECT_EQ(rgb(synthesizeImages(check)[0], c.x, c.y)[0], c.ticked) << c.x << "," << c.y;
    }

    // Pointers: the key off the shape, black on its edge, the fill within.
    const std::array<uint8_t, 3> key{255, 0, 255}, black{0, 0, 0}, fill{250, 240, 100};
    WexImageStyle pointer;
    pointer.name = "p.bmp";
    pointer.width = 12;
    pointer.height = 19;
    pointer.fill = fill;
    // Chosen to tell the two outlines apart. The arrow has its edge down the left side, fill just
    // inside it, and the key in the far corners. The busy pointer narrows at half its height: in
    // row 9, x 6 is on the black edge while x 2 is already outside.
    const struct
    {
        WexImageShape shape;
        int32_t x, y;
        std::array<uint8_t, 3> expected;
    } pixels[] = {
        {WexImageShape::Arrow, 0, 1, black}, {WexImageShape::Arrow, 1, 3, fill},
        {WexImageShape::Arrow, 11, 0, key},  {WexImageShape::Arrow, 11, 18, key},
        {WexImageShape::Arrow, 0, 18, key},  {WexImageShape::Busy, 0, 0, key},
        {WexImageShape::Busy, 6, 3, fill},   {WexImageShape::Busy, 6, 9, black},
        {WexImageShape::Busy, 2, 9, key},    {WexImageShape::Busy, 6, 18, black},
    };
    for (const auto& p : pixels)
    {
        pointer.shape = p.shape;
        EXPECT_EQ(rgb(synthesizeImages(pointer)[0], p.x, p.y), p.expected)
            << (p.shape == WexImageShape::Arrow ? "arrow " : "busy ") << p.x << "," << p.y;
    }

    // The statements add the sets in frame order, the check pair's unchecked set first, and a
    // pointer as one image, white unless a fill is given.
    WexWriter written;
    Diagnostic error;
    ASSERT_TRUE(parseWexDescription("buttonset \"b.bmp\" 8 6 idle 2 fill 200 50 20\n"
                                    "checkset \"c.bmp\" 12 12 fill 140 140 140\n"
                                    "pointer \"p.bmp\" 12 19 arrow\n",
                                    "d.wexd", written, error))
        << error.format();
    WexWriter expected;
    // Five state frames and the two idle frames asked for by 'idle 2', numbered on from the states
    // as 5 and 6.
    for (int32_t f = 0; f < 7; ++f)
        expected.addImage(synthesizeImages(buttonFrameStyle(face, f))[0]);
    for (const char* name : {"c_off.bmp", "c_on.bmp"})
    {
        check.name = name;
        // Both names have an 'o' at index 2, so index 3 decides: 'n' in c_on and 'f' in c_off. The
        // unchecked set is drawn with the empty box and the other with the tick.
        check.shape = name[2] == 'o' && name[3] == 'n' ? WexImageShape::CheckTick : WexImageShape::CheckBox;
        // A check set has the five states and no idle frames, which is why the parser refuses
        // 'idle' there.
        for (int32_t f = 0; f < 5; ++f)
            expected.addImage(synthesizeImages(buttonFrameStyle(check, f))[0]);
    }
    pointer.shape = WexImageShape::Arrow;
    // The statement gives no fill, so the yellow used for the pixels above has to be replaced by
    // the default white.
    pointer.fill = {255, 255, 255};
    expected.addImage(synthesizeImages(pointer)[0]);
    // 7 images of the button set, 2 x 5 of the check pair and 1 pointer make 18.
    ASSERT_EQ(written.imageCount(), 18);
    EXPECT_EQ(written.bytes(), expected.bytes());
}

// The list widgets' statements give the records the writer makes of the same fields, their
// children inside: a list box with its scroll sound, modal and absorb words, an item template
// with its text, a highlight and a vertical scroll bar; a horizontal scroll bar; a combo box with
// its text, its arrow of four frames and its list; option groups with their rows and base, one
// with a forged row count and one with the default base.
TEST(WexGenLists, StatementsGiveTheRecordsOfTheirFields)
{
    const std::string font = "font 5000 f DejaVuSans.ttf 8 colortable color 255 255 255\n";
    WexWriter written;
    Diagnostic error;
    // The container words are closed by 'end' just like a group, and each widget holds the
    // children its checks ask for, with the exact ids: the arrows 306 and 307, the item template
    // 311 or the text 320, and a combo box's 313, 317 and 319.
    ASSERT_TRUE(parseWexDescription(
        font + "group 10 0 0 800 600\n"
               "    listbox 20 5 6 200 100 scrollsound 17001 modal absorb depth 1 label L\n"
               "        group 311 0 0 200 20 hidden\n"
               "            text 313 2 2 100 16 f Item\n"
               "        end\n"
               "        frame 324 0 0 200 20 hidden\n"
               "        scrollbar 310 200 0 20 100\n"
               "            pushbutton 306 0 0 20 20 submit repeat command 504\n"
               "            pushbutton 307 0 80 20 20 submit repeat command 505\n"
               "            frame 322 0 20 20 20 hitfollows\n"
               "        end\n"
               "    end\n"
               "    scrollbar 30 0 200 100 20 horizontal tip T\n"
               "        pushbutton 306 0 0 20 20\n"
               "        pushbutton 307 80 0 20 20\n"
               "    end\n"
               "    combobox 40 300 0 100 20 hidden\n"
               "        text 313 0 0 80 16 f Pick\n"
               "        frame 319 80 0 20 20 frames 4\n"
               "        listbox 317 0 20 100 64\n"
               "            text 320 0 0 100 16 f Line hidden\n"
               "        end\n"
               "    end\n"
               "    optiongroup 50 400 0 60 10 rows 2 base 1460 depth 2\n"
               "        frame 1460 0 0 60 10\n"
               "        frame 1461 0 11 60 10\n"
               "        frame 319 0 0 60 21\n"
               "    end\n"
               "    optiongroup 51 0 0 10 10 rows 0 rowcount 12\n"
               "    end\n"
               "    optiongroup 52 0 0 10 10 rows 1\n"
               "        frame 300 0 0 10 10\n"
               "    end\n"
               "end\n",
        "d.wexd", written, error))
        << error.format();

    WexWriter expected;
    ASSERT_TRUE(parseWexDescription(font, "e.wexd", expected, error)) << error.format();
    const WexFrameFields frame;
    // A push button without 'frames' plays frames 0 to 4, whereas a plain frame has just one. The
    // expected arrows therefore need fields of their own.
    WexFrameFields arrow; // a push button's five frames
    arrow.frameCount = 5;
    arrow.lastFrame = 4;
    WexButtonFields repeat;
    repeat.submitMode = 3;
    // Fields with only the text set. The font number comes from the header and stays 0, which is
    // the one font here.
    auto text = [](const char* shown)
    {
        WexTextFields fields;
        fields.text = shown;
        return fields;
    };
    expected.beginGroup(placedHeader(10, 0, 0, 800, 600));
    WexHeaderFields header = placedHeader(20, 5, 6, 200, 100);
    header.depth = 1;
    header.label = "L";
    // The scroll sound comes first, then 'modal' and 'absorb'. The list box inside the combo box
    // below is begun without these arguments, as its statement names none of them.
    expected.beginListBox(header, 17001, 1, 1);
    header = placedHeader(311, 0, 0, 200, 20);
    header.startHidden = 1;
    expected.beginGroup(header);
    expected.addText(placedHeader(313, 2, 2, 100, 16), text("Item"));
    expected.endGroup();
    header = placedHeader(324, 0, 0, 200, 20);
    header.startHidden = 1;
    expected.addFrame(header, frame);
    // 1 is a vertical scroll bar and the default of the statement; the word 'horizontal' gives 0.
    expected.beginScrollBar(placedHeader(310, 200, 0, 20, 100), 1);
    repeat.commandId = 504;
    expected.addPushButton(placedHeader(306, 0, 0, 20, 20), arrow, repeat, WexPushButtonFields{});
    repeat.commandId = 505;
    expected.addPushButton(placedHeader(307, 0, 80, 20, 20), arrow, repeat, WexPushButtonFields{});
    WexFrameFields thumb;
    thumb.fileFlags = kWexFrameHitFollowsRect;
    expected.addFrame(placedHeader(322, 0, 20, 20, 20), thumb);
    // Containers of different kinds are ended by the same call, which closes the innermost one:
    // first the scroll bar, then the list box around it.
    expected.endGroup();
    expected.endGroup();

    header = placedHeader(30, 0, 200, 100, 20);
    header.toolTip = "T";
    expected.beginScrollBar(header, 0);
    expected.addPushButton(placedHeader(306, 0, 0, 20, 20), arrow, WexButtonFields{}, WexPushButtonFields{});
    expected.addPushButton(placedHeader(307, 80, 0, 20, 20), arrow, WexButtonFields{}, WexPushButtonFields{});
    expected.endGroup();

    header = placedHeader(40, 300, 0, 100, 20);
    header.startHidden = 1;
    expected.beginComboBox(header);
    expected.addText(placedHeader(313, 0, 0, 80, 16), text("Pick"));
    // The arrow shows closed, open and disabled as frames 0, 1 and 3, so four frames are the least
    // that is accepted, and the range runs from 0 to 3.
    WexFrameFields four;
    four.frameCount = 4;
    four.lastFrame = 3;
    expected.addFrame(placedHeader(319, 80, 0, 20, 20), four);
    expected.beginListBox(placedHeader(317, 0, 20, 100, 64));
    header = placedHeader(320, 0, 0, 100, 16);
    header.startHidden = 1;
    expected.addText(header, text("Line"));
    expected.endGroup();
    expected.endGroup();

    header = placedHeader(50, 400, 0, 60, 10);
    header.depth = 2;
    // Two rows from base 1460 need the highlights 1460 and 1461, which follow as the first two
    // children. The frame 319 is an extra child that the rows do not ask for.
    expected.beginRadioGroup(header, 2, 1460);
    expected.addFrame(placedHeader(1460, 0, 0, 60, 10), frame);
    expected.addFrame(placedHeader(1461, 0, 11, 60, 10), frame);
    expected.addFrame(placedHeader(319, 0, 0, 60, 21), frame);
    expected.endGroup();
    // 'rows 0' decides which highlights must be present, none here, and 'rowcount 12' decides what
    // is written. The record thus claims 12 rows and has no children. The base of 300 is the
    // default, shared with the group after it, whose one row has the child 300.
    expected.beginRadioGroup(placedHeader(51, 0, 0, 10, 10), 12, 300);
    expected.endGroup();
    expected.beginRadioGroup(placedHeader(52, 0, 0, 10, 10), 1, 300);
    expected.addFrame(placedHeader(300, 0, 0, 10, 10), frame);
    // Closes option group 52; the call after it closes the group 10 that has enclosed the widgets
    // since the start.
    expected.endGroup();
    expected.endGroup();
    EXPECT_EQ(written.bytes(), expected.bytes());
}

// Arrow sets, a combo box's arrow, thumbs, tracks and highlights against pixels worked from their
// looks. On a 12 x 12 face the triangle's side is 6 and it is 3 rows deep, its box centred at (3,
// 4) pointing down or up and at (4, 3) pointing right or left, a pixel right and down on the
// pressed face; dark (30) on a face of 96 or more on average, light (235) on a darker one, and 56
// off the grey of the disabled face.
TEST(WexGenImages, ArrowSetsThumbsTracksAndHighlights)
{
    // Returns the one shade of a pixel after checking that its three bytes agree. It can be asked
    // only about grey pixels, so for the fill {20, 40, 60} the table reads the mark and never the
    // face itself.
    auto grey = [](const WexImage& image, int32_t x, int32_t y)
    {
        const uint8_t* p = image.at(x, y);
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        return (int)p[0];
    };
    WexImageStyle face;
    face.name = "a.bmp";
    face.width = face.height = 12;
    face.fill = {100, 100, 100};
    // Pointing down, the rows are x 3 to 8 at y 4, x 4 to 7 at y 5 and x 5 to 6 at y 6. Pressing
    // moves each by one, so (9, 5) becomes the last pixel of the base and (3, 4) shows the face of
    // 76. The mark stays 30 there, though 76 is below 96, so its shade is chosen from the fill as
    // given. Likewise {20, 40, 60}, average 40, takes the lighter mark on its disabled grey: 100 +
    // 56 = 156.
    const struct
    {
        WexImageShape shape;
        int32_t frame;
        std::array<uint8_t, 3> fill;
        int32_t x, y;
        int expected;
    } pixels[] = {
        {WexImageShape::TriangleDown, 0, {100, 100, 100}, 3, 4, 30},   // the base row's first pixel
        {WexImageShape::TriangleDown, 0, {100, 100, 100}, 8, 4, 30},   // and its last
        {WexImageShape::TriangleDown, 0, {100, 100, 100}, 2, 4, 100},  // the face beside it
        {WexImageShape::TriangleDown, 0, {100, 100, 100}, 4, 6, 100},  // the tip row is x 5 and 6
        {WexImageShape::TriangleDown, 0, {100, 100, 100}, 5, 6, 30},   //
        {WexImageShape::TriangleDown, 0, {100, 100, 100}, 5, 7, 100},  // below the tip
        {WexImageShape::TriangleDown, 1, {100, 100, 100}, 3, 4, 76},   // pressed: 24 darker, moved
        {WexImageShape::TriangleDown, 1, {100, 100, 100}, 9, 5, 30},   //
        {WexImageShape::TriangleDown, 3, {100, 100, 100}, 3, 4, 74},   // disabled: grey 130, mark 74
        {WexImageShape::TriangleDown, 3, {100, 100, 100}, 2, 4, 130},  //
        {WexImageShape::TriangleDown, 4, {100, 100, 100}, 3, 4, 30},   // mouse over: face 132
        {WexImageShape::TriangleDown, 4, {100, 100, 100}, 2, 4, 132},  //
        {WexImageShape::TriangleDown, 0, {20, 40, 60}, 3, 4, 235},     // light on a dark face
        {WexImageShape::TriangleDown, 3, {20, 40, 60}, 3, 4, 156},     // grey 100, mark 156
        {WexImageShape::TriangleUp, 0, {100, 100, 100}, 5, 4, 30},     // the tip at the top
        {WexImageShape::TriangleUp, 0, {100, 100, 100}, 4, 4, 100},    //
        {WexImageShape::TriangleUp, 0, {100, 100, 100}, 3, 6, 30},     // the base at the bottom
        {WexImageShape::TriangleRight, 0, {100, 100, 100}, 4, 3, 30},  // the base at the left
        {WexImageShape::TriangleRight, 0, {100, 100, 100}, 4, 8, 30},  //
        {WexImageShape::TriangleRight, 0, {100, 100, 100}, 6, 4, 100}, // the tip at x 6 is y 5, 6
        {WexImageShape::TriangleRight, 0, {100, 100, 100}, 6, 5, 30},  //
        {WexImageShape::TriangleLeft, 0, {100, 100, 100}, 6, 3, 30},   // the base at the right
        {WexImageShape::TriangleLeft, 0, {100, 100, 100}, 4, 4, 100},  //
        {WexImageShape::TriangleLeft, 0, {100, 100, 100}, 4, 5, 30},   //
    };
    for (const auto& p : pixels)
    {
        // The shape is printed as a number because a scoped enumeration has no output operator of
        // its own.
        SCOPED_TRACE(testing::Message()
                     << (int)p.shape << " frame " << p.frame << " at " << p.x << "," << p.y);
        // Shape and fill change with each row of the table, while the name and the 12 x 12 size
        // stay. After the loop, face holds the last row's values, which is why the part below sets
        // them anew.
        face.shape = p.shape;
        face.fill = p.fill;
        EXPECT_EQ(grey(synthesizeImages(arrowFrameStyle(face, p.frame))[0], p.x, p.y), p.expected);
    }

    // A thumb's grip: three lines 64 darker at the centre and 3 either side, across the middle half
    // of its length and off its bevel (64 lighter at the top and left); a track sunken (64 darker
    // at the top and left); a highlight's edge 80 darker.
    WexImageStyle look;
    look.name = "t.bmp";
    look.fill = {150, 150, 150};
    look.bevel = 1;
    look.shape = WexImageShape::Grip;
    // The lines run across the shorter side. On 10 x 16 they are the rows 5, 8 and 11 from x 2 to
    // 7; on 16 x 10 they are columns, from y 2 to 7. Their shade is 150 - 64 = 86. The pixels at
    // 150 are plain face between or beside the lines, and 214 is the bevel at the left or top
    // edge.
    const struct
    {
        int32_t width, height, x, y, expected;
    } grips[] = {
        {10, 16, 2, 8, 86},  {10, 16, 7, 8, 86},  {10, 16, 8, 8, 150}, {10, 16, 1, 8, 150},
        {10, 16, 0, 8, 214}, {10, 16, 4, 5, 86},  {10, 16, 4, 6, 150}, {10, 16, 4, 11, 86},
        {16, 10, 8, 2, 86},  {16, 10, 8, 1, 150}, {16, 10, 5, 7, 86},  {16, 10, 8, 0, 214},
    };
    for (const auto& g : grips)
    {
        look.width = g.width;
        look.height = g.height;
        EXPECT_EQ(grey(synthesizeImages(look)[0], g.x, g.y), g.expected)
            << g.width << "x" << g.height << " at " << g.x << "," << g.y;
    }

    // The statements: an arrow set's five frames, a combo box's arrow's four (pointing down), a
    // thumb, a track and a highlight, each one image, in the order of their statements.
    WexWriter written;
    Diagnostic error;
    // The statements name only a size and a fill, besides the arrow set's direction. The bevel,
    // the grip and the edges come from the kind of statement, and the expected images below must
    // add them explicitly.
    ASSERT_TRUE(parseWexDescription("arrowset \"a.bmp\" 12 12 left fill 100 100 100\n"
                                    "droparrow \"d.bmp\" 12 12 fill 20 40 60\n"
                                    "thumb \"t.bmp\" 10 16 fill 150 150 150\n"
                                    "track \"k.bmp\" 6 6 fill 100 100 100\n"
                                    "highlight \"h.bmp\" 6 4 fill 200 200 200\n",
                                    "d.wexd", written, error))
        << error.format();
    WexWriter expected;
    face.fill = {100, 100, 100};
    face.shape = WexImageShape::TriangleLeft;
    for (int32_t f = 0; f < 5; ++f)
        expected.addImage(synthesizeImages(arrowFrameStyle(face, f))[0]);
    face.name = "d.bmp";
    face.fill = {20, 40, 60};
    face.shape = WexImageShape::TriangleDown;
    // A combo box's arrow ends with its disabled frame, number 3, so it has no mouse-over frame 4
    // as the arrow set does.
    for (int32_t f = 0; f < 4; ++f)
    {
        const WexImageStyle one = arrowFrameStyle(face, f);
        EXPECT_EQ(one.name, "d_f" + std::to_string(f) + ".bmp");
        expected.addImage(synthesizeImages(one)[0]);
    }
    // The last row of the grips left the size at 16 x 10. The name, fill, bevel and shape are
    // already those of the thumb statement.
    look.width = 10;
    look.height = 16;
    expected.addImage(synthesizeImages(look)[0]);
    // Painted pixel by pixel and not by synthesizeImages, so these two check the drawing itself
    // and not only that the statement picked the right style.
    WexImage track = WexImage::blank("k.bmp", 6, 6, 24), highlight = WexImage::blank("h.bmp", 6, 4, 24);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
        {
            // The top and left test comes first, so the corners at the top right and the bottom
            // left are dark. The values are 100 - 64 = 36 and 100 + 64 = 164, the reverse of a
            // raised face.
            const int v = x == 0 || y == 0 ? 36 : x == 5 || y == 5 ? 164 : 100;
            std::fill(track.at(x, y), track.at(x, y) + 3, (uint8_t)v);
        }
    // A one-pixel frame on all four sides of the 6 x 4 image, at 200 - 80 = 120, round an inside
    // that keeps the fill.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            std::fill(highlight.at(x, y), highlight.at(x, y) + 3,
                      (uint8_t)(x == 0 || y == 0 || x == 5 || y == 3 ? 120 : 200));
    expected.addImage(track);
    expected.addImage(highlight);
    // 5 frames of the arrow set, 4 of the combo box's arrow and one each of the thumb, track and
    // highlight make 12.
    ASSERT_EQ(written.imageCount(), 12);
    EXPECT_EQ(written.bytes(), expected.bytes());
}

} // namespace

// The fuzz targets' seeds are what the generator makes of their descriptions: a change of the
// writer that leaves them stale fails here (regenerate them with wexgen).
TEST(WexGen, FuzzSeedsAreTheGeneratorsOutput)
{
    const std::string root = VELMARCH_SOURCE_DIR "/tests/fuzz/";
    // Each name stands for a pair of files, a description seeds/UIDataFile-NAME.wexd and the data
    // file corpus/UIDataFile/NAME.WEX. A new seed needs both and an entry here.
    for (const char* name : {"small", "untyped", "frames", "texts", "buttons", "lists", "tooltips", "tips"})
    {
        SCOPED_TRACE(name);
        WexWriter writer;
        Diagnostic error;
        // Asserted, so the first description that does not load ends the test and later names are
        // not tried.
        ASSERT_TRUE(loadWexDescription(root + "seeds/UIDataFile-" + name + ".wexd", writer, error))
            << error.format();
        const std::vector<uint8_t> bytes = writer.bytes();
        EXPECT_EQ(ReadWholeFile(root + "corpus/UIDataFile/" + name + ".WEX"),
                  std::string(bytes.begin(), bytes.end()));
        // Only this seed's images are also kept as single records for the image target.
        if (std::string(name) != "small") continue;
        // File names in the order of the images in the description: the number of an image is its
        // place in this list. Moving an image statement in the seed means moving its name here
        // too.
        const char* records[] = {"raw-bmp", "trim-bmp", "mask-bmp", "photo-jpg", "c16-bmp"};
        // Asserted before the loop, which asks the writer for records 0 to 4.
        ASSERT_EQ(writer.imageCount(), 5);
        for (int32_t i = 0; i < 5; ++i)
        {
            const std::vector<uint8_t> record = writer.imageRecordAt(i);
            EXPECT_EQ(ReadWholeFile(root + "corpus/ImageRecord/" + records[i] + ".rec"),
                      std::string(record.begin(), record.end()))
                << records[i];
        }
    }
}

// The tool-tip container is a container record of id 330 with the header's options, its text and
// its background inside, as the writer makes it; the dump names it so at the scene's top level
// only, where the scene makes it its tool-tip manager.
TEST(WexGenToolTips, TheContainerGivesItsRecordsAndTheDumpNamesIt)
{
    const std::string font = "font 5000 f DejaVuSans.ttf 8 colortable color 255 255 255 color 0 0 80\n";
    WexWriter written;
    Diagnostic error;
    // The group 330 inside group 1 has the tool-tip container's id on purpose. It is an ordinary
    // container at that depth, and the dump has to tell it from the real one at the top level. The
    // background comes before the text here; the two are found by id and not by order.
    ASSERT_TRUE(parseWexDescription(font + "group 1 0 0 800 600 tip \"A screen\" alttip \"More\"\n"
                                           "    group 330 0 0 10 10\n"
                                           "    end\n"
                                           "end\n"
                                           "tooltips 4 6 0 0 depth 100 label Tips\n"
                                           "    frame 301 0 0 210 40 label Back\n"
                                           "    text 313 5 3 0 0 f \"\" color 1 depth 1\n"
                                           "end\n",
                                    "d.wexd", written, error))
        << error.format();

    WexWriter expected;
    ASSERT_TRUE(parseWexDescription(font, "e.wexd", expected, error)) << error.format();
    WexHeaderFields header = placedHeader(1, 0, 0, 800, 600);
    header.toolTip = "A screen";
    header.altToolTip = "More";
    expected.beginGroup(header);
    expected.beginGroup(placedHeader(330, 0, 0, 10, 10));
    expected.endGroup();
    expected.endGroup();
    // There is no writer call of its own for 'tooltips': the statement gives an ordinary group
    // with the fixed id 330, which the description does not state.
    header = placedHeader(330, 4, 6, 0, 0);
    header.depth = 100;
    header.label = "Tips";
    expected.beginGroup(header);
    header = placedHeader(301, 0, 0, 210, 40);
    header.label = "Back";
    expected.addFrame(header, WexFrameFields{});
    header = placedHeader(313, 5, 3, 0, 0);
    header.depth = 1;
    WexTextFields text;
    // The second colour of the font, which is why the font line gives two. The text itself is
    // empty and so stays as the fields have it.
    text.color = 1;
    expected.addText(header, text);
    expected.endGroup();
    EXPECT_EQ(written.bytes(), expected.bytes());

    // The hook takes two strings and does nothing with them. It is set before the dump, which runs
    // the game's own readers, and removed again at the end of the test.
    platform::setMessageBoxLogHook([](const char*, const char*) {});
    TempDir dir;
    std::string reason, out, err;
    ASSERT_TRUE(written.write(dir.file("t.WEX"), &reason)) << reason;
    // Problems found by a dump are written to out and not to err, so both are shown when the exit
    // code is wrong.
    ASSERT_EQ(RunWexgen({"--dump", dir.file("t.WEX")}, out, err), 0) << err << out;
    // The same record number 106 and id 330 appear twice. The nested one is indented by two spaces
    // and called a plain container; the other is at (4,6) and called the tool-tip container. Each
    // line is looked for anywhere in the output, so their order is not tested.
    for (const char* line : {"tip \"A screen\" alttip \"More\"", "  container 106 id 330 at (0,0) size 10x10",
                             "tool-tip container 106 id 330 at (4,6) size 0x0 depth 100",
                             "  record 107 id 301", "  record 126 id 313"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // Takes the silent hook out again, so that it does not outlast this test.
    platform::setMessageBoxLogHook(nullptr);
}

// The dump prints a file back through the game's readers, and names what would not load as the
// file intends with a problem line and exit code 1.
TEST(WexGenDump, AGoodFileAndEachProblem)
{
    platform::setMessageBoxLogHook([](const char*, const char*) {});
    // The smallest file that dumps without a problem: one image and one empty group. Each call
    // returns a new writer, so a test can spoil its copy without affecting the next.
    auto base = []
    {
        WexWriter w;
        WexImage image = WexImage::blank("Tile.bmp", 2, 2, 24);
        // Sets each byte of the pixel storage, padding included. A row of 2 pixels has 6 bytes and
        // is padded to 8, which gives the 16 stored bytes that the dump reports.
        image.pixels.assign(image.pixels.size(), 7);
        w.addImage(image);
        WexHeaderFields f;
        f.label = "Screen";
        w.beginGroup(f);
        w.endGroup();
        return w;
    };
    // Writes the file with the last cut bytes missing, runs the dump on it and returns the exit
    // code. A cut of 0 gives the whole file. The cut must not exceed the file's size, because the
    // subtraction is unsigned. The text goes to out, which is emptied first.
    auto dump = [](const WexWriter& w, size_t cut, std::string& out)
    {
        TempDir dir;
        std::vector<uint8_t> bytes = w.bytes();
        bytes.resize(bytes.size() - cut);
        const std::string path = dir.file("d.WEX");
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        std::string err;
        out.clear();
        return RunWexgen({"--dump", path}, out, err);
    };

    std::string out;
    ASSERT_EQ(dump(base(), 0, out), 0) << out;
    // The version and script are those of a writer that nobody changed, and the id 300 is the
    // default of a header. The test thus also fixes these defaults.
    for (const char* line : {"file header: version 1.1.94 script 381", "images: 1",
                             "image 0 \"Tile.bmp\" 2x2", "stored 2x2, 24 bits, 16 bytes",
                             "container 106 id 300 at (0,0)", "label \"Screen\"", "1 top-level records"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("problem:"), std::string::npos) << out;

    // A sound at the top level is the sound manager's, listed as it reads it.
    WexWriter sounds = base();
    WexSoundFields horn;
    horn.id = 17003;
    horn.fileName = "horn.pnw";
    horn.channel = 2;
    horn.zoom = true;
    horn.hasVariantCount = true;
    horn.variantCount = 2;
    // Added after the group was closed, so it stands at the top level and is counted there: the
    // group and the sound make 2 records.
    sounds.addSound(horn);
    ASSERT_EQ(dump(sounds, 0, out), 0) << out;
    for (const char* line :
         {"sound 132 id 17003", "file \"horn.pnw\" channel 2 variants 2 zoom", "2 top-level records"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // The list widgets by name, with the words their readers take after the container's.
    WexWriter lists = base();
    WexHeaderFields widget;
    widget.resId = 20;
    // The widgets are written without the children that a description must give them. Neither the
    // writer nor the dump asks for them, so only the kinds and their extra words are tested here.
    lists.beginListBox(widget, 17001);
    widget.resId = 21;
    lists.beginScrollBar(widget, 0);
    lists.endGroup();
    lists.endGroup();
    widget.resId = 22;
    lists.beginComboBox(widget);
    lists.endGroup();
    widget.resId = 23;
    // The rows and the base are printed as they are in the record, although the group has no
    // highlight for any of its 5 rows.
    lists.beginRadioGroup(widget, 5, 1460);
    lists.endGroup();
    ASSERT_EQ(dump(lists, 0, out), 0) << out;
    // The scroll bar is inside the list box and is not counted, so the 4 top-level records are the
    // screen group, the list box, the combo box and the option group.
    for (const char* line :
         {"list box 128 id 20", "  scroll sound 17001\n", "scroll bar 127 id 21", "  horizontal\n",
          "combo box 130 id 22", "option group 131 id 23", "  rows 5 base 1460\n", "4 top-level records"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    struct Case
    {
        const char* what;
        // Spoils a fresh copy of the base file by adding records or changing the header; the cases
        // that only cut bytes off do nothing here.
        std::function<void(WexWriter&)> change;
        size_t cut; // bytes taken off the end
        const char* problem;
    };
    // Shared by the cases that add a raw record. Each sets the type itself before use, and the
    // other fields stay at their defaults.
    WexHeaderFields record;
    // The third argument of addRecord is the payload size to state in place of the true one: 8
    // bytes stated as 12, or 16 stated as 8. The container case adds a 102 as well, since a record
    // 106 opens a level that must be closed. The images stand after the records, so a cut of 33
    // bytes reaches only the image, while 77 bytes also take the closing 101. The 65 nested groups
    // are one more than the 64 levels allowed.
    const Case cases[] = {
        {"another version", [](WexWriter& w) { w.versionBuild = 95; }, 0, "refuses this file's version"},
        {"a payload size that lies",
         [&](WexWriter& w)
         {
             record.type = 106;
             w.addRecord(record, {0, 0, 0, 0, 0, 0, 0, 0}, 12);
             w.endGroup();
         },
         0, "the payload size says 12 bytes, the reader consumed 8"},
        {"a 102 at the top level", [](WexWriter& w) { w.endGroup(); }, 0,
         "102 ends the scene's records early"},
        {"a 102 as the last record", [](WexWriter& w) { w.endGroup(); }, 44 + 16 + 17,
         "102 is the last record"},
        {"an image list at the top level",
         [&](WexWriter& w)
         {
             record.type = 109;
             w.addRecord(record, {});
         },
         0, "(109) at the scene's top level"},
        {"a sound record whose size field is short",
         [&](WexWriter& w)
         {
             record.type = 132;
             w.addRecord(record, std::vector<uint8_t>(16), 8);
         },
         0, "the payload size says 8 bytes, the reader consumed 16"},
        {"an unknown type",
         [&](WexWriter& w)
         {
             record.type = 999;
             w.addRecord(record, {});
         },
         0, "type 999 is not one the game makes"},
        {"nesting too deep",
         [](WexWriter& w)
         {
             for (int i = 0; i < 65; ++i)
                 w.beginGroup(WexHeaderFields{});
             w.endAll();
         },
         0, "nest deeper than 64 levels"},
        {"no final 101", [](WexWriter&) {}, 44 + 16 + 17, "the file ends before the 101"},
        {"an image that does not load", [](WexWriter&) {}, 16 + 17, "image 0 \"Tile.bmp\" does not load"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the change stays in the writer.
        WexWriter w = base();
        c.change(w);
        EXPECT_EQ(dump(w, c.cut, out), 1) << out;
        // The prefix is tested apart from the wording, since a phrase from the table could also
        // occur in an ordinary line of the dump.
        EXPECT_NE(out.find(std::string("problem: ")), std::string::npos) << out;
        EXPECT_NE(out.find(c.problem), std::string::npos) << out;
    }
    platform::setMessageBoxLogHook(nullptr);
}

// The toolkit demonstration set as the build wrote it: every record is one the game's factory
// makes, the image screen's widgets, the fonts and texts, the list screen's widgets, the label
// screen, a button's Alt tip and the tool-tip container among them.
TEST(WexGenDump, TheDemonstrationSetHasNoProblem)
{
    platform::setMessageBoxLogHook([](const char*, const char*) {});
    std::string out, err;
    // Reads the file that the build placed in the game folder and does not make it, so the
    // demonstration set has to be built before this test runs.
    ASSERT_EQ(RunWexgen({"--dump", std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX"}, out, err), 0) << err;
    EXPECT_EQ(out.find("problem:"), std::string::npos) << out;
    // A sample of lines from each screen. The absence of problems alone would also hold for a set
    // that had lost some of its widgets; these lines show that they are still in the file.
    for (const char* line :
         {"record 107 id 901", "record 135", "record 136", "record 125 id 5000", "label \"Table 10\"",
          "record 126 id 1250", "label \"Name field\"", "list box 128 id 1410", "scroll bar 127 id 310",
          "combo box 130 id 1430", "list box 128 id 317", "option group 131 id 1440", "rows 5 base 1460",
          "label \"Labels\"", "record 112 id 1321", "alttip \"A key's hot key",
          "tool-tip container 106 id 330", "record 126 id 313"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    platform::setMessageBoxLogHook(nullptr);
}
