// Reading the UI data file's description, statement by statement, with the first error reported
// by line number.
#include "tools/datakit/WexDescription.h"

#include "tools/datakit/DescriptionWords.h"
#include "tools/datakit/TerrainDescription.h"
#include "tools/datakit/WexFont.h"
#include "tools/datakit/WexImageStyle.h"
#include "tools/datakit/WexSound.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace
{

// Descriptions are small; anything far larger is not one.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
// Bounds positions and also widths and heights, which are parsed with the same limits. It is far
// inside int32_t, so the casts of values held to it lose nothing.
constexpr long long kMaxCoordinate = 100000;
constexpr long long kMaxVariants = 64;
// A channel's position in this list is the number stored for the sound: 'alert' is 2. Reordering
// the names would change what is written.
constexpr const char* kChannelNames[] = {"background", "control", "alert", "music"};
constexpr long long kMaxSetAxis = 256;
constexpr long long kZoomLevels = 4;
// Counts zooms times frames times states: 64 frames, 16 states and 4 zooms make exactly 4096 and
// pass. Companion images that a picture brings along are not counted.
constexpr long long kMaxSetImages = 4096;
// Only a bound on the number as written. Whether such an image exists is checked after the last
// line, through the pending frames.
constexpr long long kMaxImageIndex = 1000000;
constexpr long long kMaxShadow = 4096;
constexpr size_t kMaxFontName = 40;
constexpr size_t kMaxMaskEntries = 10;
// The offsets are stored as int8_t, so text() writes its lower bound as -kMaxTextShadow - 1, which
// is -128.
constexpr long long kMaxTextShadow = 127;
// The game reads 10 hot keys of a push button; more are written for files that test that.
constexpr size_t kMaxHotKeys = 32;
constexpr long long kFunctionKeys = 24;
// The virtual-key codes of the function keys follow one another without a gap, so F5 is 0x70 + 5 -
// 1 = 0x74.
constexpr uint32_t kVirtualKeyF1 = 0x70;
constexpr long long kMaxStrip = 1024;
constexpr long long kMaxIdleFrames = 64;

// Ties a word of the description to the bit it sets in a frame's flag word. frameOption walks the
// table, so a new flag needs only a row in it, with a word that is not a header option, since
// those are tried first.
struct FlagName
{
    const char* name;
    uint32_t bit;
};
// The frame's file flag word by name.
constexpr FlagName kFrameFlags[] = {
    {"hitfollows", kWexFrameHitFollowsRect}, {"sizefollows", kWexFrameSizeFollowsImage},
    {"transparent", kWexFrameTransparent},   {"mapzoom", kWexFrameMapZoom},
    {"animating", kWexFrameAnimating},       {"toggle", kWexFrameToggle},
    {"pingpong", kWexFramePingPong},         {"permanentbase", kWexFramePermanentBase},
    {"twoimages", kWexFrameTwoImages},       {"once", kWexFrameOnce},
    {"allframes", kWexFrameAllFrames},       {"allstates", kWexFrameAllStates},
    {"preload", kWexFramePreload},           {"zoom3", kWexFrameZoomLevel3},
};

// A frame's images at zoom level 0, checked against the image list once every image is made.
struct PendingFrame
{
    // The frame statement's line, kept because the check happens long after that line was read.
    int line = 0;
    // Set by 'range'. Without it finishFrame ends the range at the last frame, which is not
    // settled until the whole line is read, as 'frames' may come after other options.
    bool rangeGiven = false;
    // The first image number and how many images follow it in a row, over all the frame's frames
    // and states.
    int64_t first = 0, count = 0;
};

// Turns description lines into calls on the WexWriter. run() cuts the text into lines, statement()
// picks a method by the first word, and that method reads its options into field structs and hands
// them to the writer, so records are written in the order of the lines. An animation is the
// exception: it is held back until its 'end'. Open blocks sit on m_openGroups, where placed()
// notes their children for contract() to check. The first failure ends the reading, and since
// nothing is reset, one object serves one text.
class Parser
{
public:
    Parser(const std::string& fileName, WexWriter& writer, Diagnostic& error)
        : m_fileName(fileName), m_writer(writer), m_error(error)
    {
    }

    // Reads every line and then makes the two checks that need the whole text: that no block is
    // still open, and that the frames' images exist.
    bool run(std::string_view text)
    {
        int n = 0;
        size_t at = 0;
        // The <= lets an empty text through as one empty line, which has no words and is passed
        // over.
        while (at <= text.size())
        {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(at, end - at);
            at = end + 1;
            ++n;
            std::vector<std::string> words;
            std::string problem;
            if (!tokenize(line, words, problem)) return fail(n, problem);
            if (!words.empty() && !statement(words, n)) return false;
            if (end == text.size()) break;
        }
        // With several blocks open the innermost is the one reported, at the line of its own
        // statement.
        if (!m_openGroups.empty())
            return fail(m_openGroups.back().line, "this group is not ended ('end' is missing)");
        // Images may be defined after the frames that show them, so this waits for the last line.
        // A frame with image 10, 4 frames and 2 states covers 10 to 17 and needs a list of at
        // least 18 images.
        for (const PendingFrame& frame : m_pendingFrames)
            if (frame.first + frame.count > m_writer.imageCount())
                return fail(frame.line, "the frame's images " + std::to_string(frame.first) + " to " +
                                            std::to_string(frame.first + frame.count - 1) +
                                            " are not all among the " +
                                            std::to_string(m_writer.imageCount()) + " images");
        return true;
    }

private:
    // A container, cursor or animation whose 'end' is still to come.
    enum class Block
    {
        // A plain group binds no children, so contract() lets it end with any content.
        Group,
        Cursor,
        // Unlike the other kinds, an animation is not begun in the writer at its statement. Its
        // record is written at 'end', together with the frames collected by then.
        Animation,
        ScrollBar,
        ListBox,
        ComboBox,
        OptionGroup,
        ToolTips,
    };
    // A child written into a block, as much of it as the block's contract looks at.
    struct PlacedChild
    {
        uint32_t type = 0;
        // Filled for the kinds that carry a frame payload and 0 for the others. The check of a
        // combo box's arrow reads it.
        int32_t frames = 0;
        // Where to report a child that is present but of the wrong kind; a missing child is
        // reported at the block's line instead.
        int line = 0;
    };
    struct OpenBlock
    {
        // The line of the statement that opened the block, for messages made at its end or at the
        // end of the text.
        int line = 0;
        Block kind = Block::Group;
        std::map<int16_t, PlacedChild> children; // by resource id; the last of an id, as the game finds it
        WexHeaderFields header;                  // an animation's, written at its end with its frames
        WexAnimationFields animation;
        // The frames read inside an animation, in their order, which addAnimation receives in one
        // go.
        std::vector<WexFrameRecord> frames;
        int32_t rows = 0; // an option group's rows, whose highlights count up from the base
        int32_t rowBase = kWexDefaultRowBase;
    };

    // Fills the diagnostic and returns false, so a method can report and leave in one statement.
    // Methods that return an Option put Option::Failed after it with the comma operator.
    bool fail(int line, const std::string& text) { return failAt(m_error, m_fileName, line, text); }

    // Succeeds only if exactly count words stand from index from to the end, each a number in
    // range; one word too many fails like a bad number. A statement with options after its numbers
    // must therefore pass a copy of its leading words. A count of 0 is met by having no words
    // there.
    bool numbers(const std::vector<std::string>& words, size_t from, size_t count, long long lo, long long hi,
                 std::vector<long long>& out)
    {
        out.clear();
        if (words.size() != from + count) return false;
        for (size_t i = from; i < words.size(); ++i)
        {
            long long v = 0;
            if (!parseInt(words[i], lo, hi, v)) return false;
            out.push_back(v);
        }
        return true;
    }

    // Each form tests its word and its numbers in one condition. An unknown word, a missing number
    // and a number out of range all fall through to the one message at the end, with the writer
    // not touched.
    bool header(const std::vector<std::string>& words, int n)
    {
        std::vector<long long> v;
        const std::string what = words.size() > 1 ? words[1] : "";
        if (what == "version" && numbers(words, 2, 4, 0, 4294967295LL, v))
        {
            m_writer.versionMajor = (uint32_t)v[0];
            m_writer.versionMinor = (uint32_t)v[1];
            m_writer.versionBuild = (uint32_t)v[2];
            m_writer.scriptNumber = (uint32_t)v[3];
            return true;
        }
        if (what == "directdraw" && numbers(words, 2, 1, 0, 4294967295LL, v))
        {
            m_writer.directDrawFlag = (uint32_t)v[0];
            return true;
        }
        if (what == "window" && numbers(words, 2, 2, -1, 100000, v))
        {
            m_writer.windowWidth = (int32_t)v[0];
            m_writer.windowHeight = (int32_t)v[1];
            return true;
        }
        if (what == "style" && numbers(words, 2, 1, 0, 4294967295LL, v))
        {
            m_writer.windowStyle = (uint32_t)v[0];
            return true;
        }
        if (what == "rect" && numbers(words, 2, 4, -kMaxCoordinate, kMaxCoordinate, v))
        {
            m_writer.debugRect = {(int32_t)v[0], (int32_t)v[1], (int32_t)v[2], (int32_t)v[3]};
            return true;
        }
        return fail(n, "expected 'header version A B C SCRIPT', 'header directdraw N', 'header window W H', "
                       "'header style N' or 'header rect L T R B'");
    }

    enum class Option
    {
        // Not a word of this option parser. i has not moved and no error is set, so the next
        // parser can be asked about the same word.
        Unknown,
        // The option is done and i stands on its last word, so the caller's own ++i goes on to the
        // next option.
        Taken,
        // The diagnostic is filled already. The caller returns false and must not report again, or
        // it would hide the exact reason.
        Failed,
    };

    // The options of every widget's record header: depth, sound, font, hidden, label, tip, alttip.
    // Moves i past the option's values.
    Option headerOption(const std::vector<std::string>& words, size_t& i, WexHeaderFields& fields, int n)
    {
        // The reference stays on the option's word while i moves on to its value, so messages name
        // the option.
        const std::string& option = words[i];
        if (option == "hidden")
            fields.startHidden = 1;
        else if (option == "depth" || option == "sound" || option == "font")
        {
            long long value = 0;
            // The bounds are those of int16_t, the type of all three fields, so the cast below
            // keeps the value.
            if (i + 1 >= words.size() || !parseInt(words[i + 1], -32768, 32767, value))
                return fail(n, "'" + option + "' needs a number from -32768 to 32767"), Option::Failed;
            int16_t& field = option == "depth"   ? fields.depth
                             : option == "sound" ? fields.soundId
                                                 : fields.fontIndex;
            field = (int16_t)value;
            ++i;
        }
        else if (option == "label" || option == "tip" || option == "alttip")
        {
            if (i + 1 >= words.size()) return fail(n, "'" + option + "' needs a text"), Option::Failed;
            std::string& field = option == "label" ? fields.label
                                 : option == "tip" ? fields.toolTip
                                                   : fields.altToolTip;
            field = words[i + 1];
            ++i;
        }
        else
            return Option::Unknown;
        return Option::Taken;
    }

    // The first words of a widget: ID X Y WIDTH HEIGHT after the keyword.
    bool widgetPlacement(const std::vector<std::string>& words, int n, WexHeaderFields& fields)
    {
        // numbers() insists on an exact count, so it gets a copy of the first six words, and
        // whatever follows is left to the caller as options from index 6 on. The five values share
        // one range that is wider than an id can hold, hence the separate id check: 40000 passes
        // as an x but not as an id.
        std::vector<long long> v;
        if (words.size() < 6 ||
            !numbers({words.begin(), words.begin() + 6}, 1, 5, -kMaxCoordinate, kMaxCoordinate, v))
            return fail(n, "expected '" + words[0] + " ID X Y WIDTH HEIGHT' and options");
        if (v[0] < -32768 || v[0] > 32767) return fail(n, "the id must be -32768..32767");
        if (v[3] < 0 || v[4] < 0) return fail(n, "the width and height must not be negative");
        fields.resId = (int16_t)v[0];
        fields.x = (int32_t)v[1];
        fields.y = (int32_t)v[2];
        fields.width = (int32_t)v[3];
        fields.height = (int32_t)v[4];
        return true;
    }

    // group ID X Y W H [depth N] [sound N] [font N] [modal] [absorb] [hidden] [label T] [tip T] [alttip T]
    bool group(const std::vector<std::string>& words, int n)
    {
        WexHeaderFields fields;
        fields.type = 106;
        if (!widgetPlacement(words, n, fields)) return false;
        uint32_t modal = 0, absorb = 0;
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            // The header's options are tried first, and a group's own two words are looked at only
            // when they are not among those.
            const Option header = headerOption(words, i, fields, n);
            if (header == Option::Failed) return false;
            if (header == Option::Taken) continue;
            if (option == "modal")
                modal = 1;
            else if (option == "absorb")
                absorb = 1;
            else
                return fail(n, "unknown group option '" + option + "'");
        }
        // Must come before the push below. Here the innermost open block is still the one around
        // this group, so the group is noted as that block's child and not as its own.
        placed(fields.resId, kWexDefaultRecordType, 0, n);
        m_writer.beginGroup(fields, modal, absorb);
        m_openGroups.push_back(openBlock(n, Block::Group));
        return true;
    }

    // tooltips X Y WIDTH HEIGHT and the header's options, once, at the scene's top level: the
    // container of id 330 that the scene makes its tool-tip manager. Its text and background follow
    // up to 'end', which checks them.
    bool toolTipsStatement(const std::vector<std::string>& words, int n)
    {
        // Only an empty stack means the top level. For the same reason placed() is not called
        // here: there is no surrounding block to note the container in.
        if (!m_openGroups.empty())
            return fail(n, "the tool-tip container belongs at the scene's top level, outside every group");
        if (m_toolTipsLine > 0)
            return fail(n, "the scene has one tool-tip container, on line " + std::to_string(m_toolTipsLine));
        // Four numbers and not five, since the id is fixed; the options therefore start at index 5
        // and not at 6.
        std::vector<long long> v;
        if (words.size() < 5 ||
            !numbers({words.begin(), words.begin() + 5}, 1, 4, -kMaxCoordinate, kMaxCoordinate, v))
            return fail(n, "expected 'tooltips X Y WIDTH HEIGHT' and options");
        if (v[2] < 0 || v[3] < 0) return fail(n, "the width and height must not be negative");
        WexHeaderFields fields;
        fields.resId = kWexToolTipsResId;
        fields.x = (int32_t)v[0];
        fields.y = (int32_t)v[1];
        fields.width = (int32_t)v[2];
        fields.height = (int32_t)v[3];
        for (size_t i = 5; i < words.size(); ++i)
        {
            const Option header = headerOption(words, i, fields, n);
            if (header == Option::Failed) return false;
            if (header == Option::Unknown) return fail(n, "unknown tooltips option '" + words[i] + "'");
        }
        // Serves two purposes: a value above 0 refuses a second container, and the message about
        // it names the line of the first.
        m_toolTipsLine = n;
        m_writer.beginGroup(fields);
        m_openGroups.push_back(openBlock(n, Block::ToolTips));
        return true;
    }

    // scrollbar|listbox|combobox|optiongroup ID X Y WIDTH HEIGHT with the header's options and their
    // own: a scroll bar's 'horizontal'; a list box's 'scrollsound N', 'modal' and 'absorb'; an option
    // group's 'rows N', 'base ID' and 'rowcount N'. Their children follow up to 'end', which checks
    // the children that the widget binds.
    bool widgetGroup(const std::vector<std::string>& words, int n)
    {
        const std::string& keyword = words[0];
        // The keyword's position indexes both arrays below, so the word list, kinds and types must
        // keep the same order. statement() sends no other words here, so the result is not -1.
        const int which = choice(keyword, {"scrollbar", "listbox", "combobox", "optiongroup"});
        constexpr Block kinds[] = {Block::ScrollBar, Block::ListBox, Block::ComboBox, Block::OptionGroup};
        constexpr uint32_t types[] = {kWexScrollBarRecordType, kWexListBoxRecordType, kWexComboBoxRecordType,
                                      kWexRadioGroupRecordType};
        // The header is filled inside the block itself. fields refers into block, so it must not
        // be used once the block has been moved onto the stack.
        OpenBlock block = openBlock(n, kinds[which]);
        WexHeaderFields& fields = block.header;
        if (!widgetPlacement(words, n, fields)) return false;
        uint32_t vertical = 1, modal = 0, absorb = 0;
        int32_t scrollSound = -1;
        bool rowsGiven = false;
        std::optional<int32_t> rowCountField; // written instead of the rows, for files that lie
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            const Option header = headerOption(words, i, fields, n);
            if (header == Option::Failed) return false;
            if (header == Option::Taken) continue;
            std::vector<long long> v;
            if (block.kind == Block::ScrollBar && option == "horizontal")
                vertical = 0;
            else if (block.kind == Block::ListBox && option == "scrollsound")
            {
                // The parsed range contains 0 to 16999, which the second test takes out again.
                // What remains is -1 for no sound, or an id from 17000 up, as the 'sound'
                // statement demands.
                if (!optionValues(words, i, 1, -1, 32767, v) || (v[0] >= 0 && v[0] < 17000))
                    return fail(n, "'scrollsound' needs a sound id from 17000 to 32767, or -1 for none");
                scrollSound = (int32_t)v[0];
            }
            else if (block.kind == Block::ListBox && (option == "modal" || option == "absorb"))
                (option == "modal" ? modal : absorb) = 1;
            else if (block.kind == Block::OptionGroup && option == "rows")
            {
                if (!optionValues(words, i, 1, 0, kWexMaxRadioRows, v))
                    return fail(n, "'rows' needs a number from 0 to " + std::to_string(kWexMaxRadioRows));
                // Kept in the block because contract() needs it at 'end', when this line's words
                // are gone.
                block.rows = (int32_t)v[0];
                rowsGiven = true;
            }
            else if (block.kind == Block::OptionGroup && option == "base")
            {
                if (!optionValues(words, i, 1, -32768, 32767, v))
                    return fail(n, "'base' needs a resource id from -32768 to 32767");
                block.rowBase = (int32_t)v[0];
            }
            else if (block.kind == Block::OptionGroup && option == "rowcount")
            {
                if (!optionValues(words, i, 1, -2147483648LL, 2147483647LL, v))
                    return fail(n, "'rowcount' needs a number from -2147483648 to 2147483647");
                // Kept apart from the real row count. With 'rows 3 rowcount 99' the record gets
                // 99, while 'end' still asks for three highlights.
                rowCountField = (int32_t)v[0];
            }
            else
                return fail(n, "unknown " + keyword + " option '" + option + "'");
        }
        if (block.kind == Block::OptionGroup)
        {
            if (!rowsGiven) return fail(n, "an option group needs 'rows N' (0 to 10)");
            // Tested after the loop because 'base' and 'rows' come in either order. contract()
            // casts these ids to int16_t, so they must fit: base 32760 with 8 rows ends at 32767
            // and passes, with 9 rows it does not. No rows at all give base - 1, which passes.
            if (block.rowBase + block.rows - 1 > 32767)
                return fail(n, "the rows' highlights, ids base to base + rows - 1, end above 32767");
        }
        // Before the block is pushed, as in group(), so that it is noted in the surrounding block.
        // The record type stored here is what a combo box later looks at to tell its list box from
        // another widget.
        placed(fields.resId, types[which], 0, n);
        switch (block.kind)
        {
        case Block::ScrollBar:
            m_writer.beginScrollBar(fields, vertical);
            break;
        case Block::ListBox:
            m_writer.beginListBox(fields, scrollSound, modal, absorb);
            break;
        case Block::ComboBox:
            m_writer.beginComboBox(fields);
            break;
        default:
            m_writer.beginRadioGroup(fields, rowCountField.value_or(block.rows), block.rowBase);
            break;
        }
        // From here until the matching 'end', widgets are noted as children of this block.
        m_openGroups.push_back(std::move(block));
        return true;
    }

    // One option of an image's look or storage; moves i past its values.
    Option imageOption(const std::vector<std::string>& words, size_t& i, WexImageStyle& style, int n)
    {
        const std::string& option = words[i];
        // Moves i onto the value before parsing it, so after a failure i has moved as well. That
        // does no harm, because a failure ends the whole reading.
        auto number = [&](long long lo, long long hi, long long& out)
        { return i + 1 < words.size() && parseInt(words[++i], lo, hi, out); };
        // Takes three numbers, one per channel. On a failure the earlier channels are already
        // overwritten, which again matters to nobody as the style is then dropped.
        auto colour = [&](std::array<uint8_t, 3>& out)
        {
            long long c = 0;
            for (uint8_t& channel : out)
            {
                if (!number(0, 255, c)) return false;
                channel = (uint8_t)c;
            }
            return true;
        };
        auto failed = [&](const std::string& text) { return fail(n, text), Option::Failed; };
        long long value = 0;
        if (option == "bits")
        {
            // parseInt lets the values from 8 to 32 through, such as 12, so the four accepted
            // depths are compared one by one.
            if (!number(8, 32, value) || (value != 8 && value != 16 && value != 24 && value != 32))
                return failed("'bits' is 8, 16, 24 or 32");
            style.bitsPerPixel = (int32_t)value;
        }
        else if (option == "raw" || option == "trimmed" || option == "jpeg")
            style.kind = option == "raw"       ? WexImageKind::Raw
                         : option == "trimmed" ? WexImageKind::Trimmed
                                               : WexImageKind::Jpeg;
        else if (option == "permanent")
            style.permanent = 1;
        else if (option == "unindexed")
            style.inNameIndex = false;
        else if (option == "fill")
        {
            if (!colour(style.fill)) return failed("'fill' needs red, green and blue from 0 to 255");
        }
        else if (option == "gradient")
        {
            if (!colour(style.gradient)) return failed("'gradient' needs red, green and blue from 0 to 255");
            // A flag of its own, since a gradient colour of 0 0 0 is a valid one and could not be
            // told from none.
            style.hasGradient = true;
        }
        else if (option == "bevel" || option == "margin" || option == "noise")
        {
            // Three options share one branch; only noise has the lower limit of 127, in the test
            // and in the message alike.
            if (!number(0, option == "noise" ? 127 : 4096, value))
                return failed("'" + option + "' needs a number from 0 to " +
                              (option == "noise" ? "127" : "4096"));
            (option == "bevel"    ? style.bevel
             : option == "margin" ? style.margin
                                  : style.noise) = (int32_t)value;
        }
        else if (option == "alpha")
            style.alphaCompanion = true;
        else
            return Option::Unknown;
        return Option::Taken;
    }

    // NAME WIDTH HEIGHT after the keyword, checked.
    bool imageName(const std::vector<std::string>& words, int n, WexImageStyle& style)
    {
        // The numbers start at index 2 because the name at index 1 is not one, and the options
        // start at index 4.
        std::vector<long long> v;
        if (words.size() < 4 || !numbers({words.begin(), words.begin() + 4}, 2, 2, 1, 8192, v))
            return fail(n, "expected '" + words[0] + " NAME WIDTH HEIGHT' (sizes 1 to 8192) and options");
        style.name = words[1];
        style.width = (int32_t)v[0];
        style.height = (int32_t)v[1];
        // Five characters are the least that leave a stem before the extension: in 'a.bmp' the dot
        // is at index 1, which is 5 - 4. The set statements rely on this when they cut the last
        // four characters off to build their names.
        if (style.name.size() < 5 || style.name[style.name.size() - 4] != '.')
            return fail(n, "an image name ends in a four-character extension such as '.bmp'");
        if (style.name.size() > 82) return fail(n, "an image name holds at most 82 characters");
        return true;
    }

    // Makes the image (and its companion) and appends it to the image list.
    bool addImages(const WexImageStyle& style, int n)
    {
        // Checked here and not at the option, because 'jpeg' and 'bits' come in either order and
        // the sets reach this method too.
        if (style.kind == WexImageKind::Jpeg && style.bitsPerPixel != 24 && style.bitsPerPixel != 8)
            return fail(n, "a JPEG image is 8- or 24-bit");
        std::string reason;
        // One style can yield more than one image, and each takes a number of its own in the list,
        // so later numbers shift when a companion is added. A negative result is the writer's
        // refusal, with its reason. Images added before it stay in the writer.
        for (const WexImage& made : synthesizeImages(style))
            if (m_writer.addImage(made, &reason) < 0) return fail(n, reason);
        return true;
    }

    // image NAME WIDTH HEIGHT [bits N] [raw|trimmed|jpeg] [permanent] [unindexed] [fill ...]
    //       [gradient ...] [bevel N] [margin N] [noise N] [alpha]
    bool image(const std::vector<std::string>& words, int n)
    {
        WexImageStyle style;
        if (!imageName(words, n, style)) return false;
        for (size_t i = 4; i < words.size(); ++i)
        {
            const Option taken = imageOption(words, i, style, n);
            if (taken == Option::Failed) return false;
            if (taken == Option::Unknown) return fail(n, "unknown image option '" + words[i] + "'");
        }
        return addImages(style, n);
    }

    // imageset NAME WIDTH HEIGHT [frames N] [states N] [zooms N] [framestep R G B]
    //          [statestep R G B] and the image options: the images of every zoom level, frame
    //          and state in the order a frame finds them.
    bool imageSet(const std::vector<std::string>& words, int n)
    {
        WexImageStyle style;
        if (!imageName(words, n, style)) return false;
        // With the three defaults of 1 the set is a single picture, still named with its zoom,
        // frame and state.
        int32_t frames = 1, states = 1, zooms = 1;
        std::array<int32_t, 3> frameStep{0, 0, 0}, stateStep{0, 0, 0};
        for (size_t i = 4; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            long long value = 0;
            // Shared by all numeric options here; it moves i onto the value and leaves the number
            // in value, which is new for each option.
            auto number = [&](long long lo, long long hi)
            { return i + 1 < words.size() && parseInt(words[++i], lo, hi, value); };
            if (option == "frames" || option == "states")
            {
                if (!number(1, kMaxSetAxis))
                    return fail(n,
                                "'" + option + "' needs a number from 1 to " + std::to_string(kMaxSetAxis));
                (option == "frames" ? frames : states) = (int32_t)value;
            }
            else if (option == "zooms")
            {
                if (!number(1, kZoomLevels))
                    return fail(n, "'zooms' needs a number from 1 to " + std::to_string(kZoomLevels));
                zooms = (int32_t)value;
            }
            else if (option == "framestep" || option == "statestep")
            {
                // Chooses one of the two arrays by reference and fills its three channels in turn.
                // Negative steps make the later pictures darker.
                for (int32_t& channel : option == "framestep" ? frameStep : stateStep)
                {
                    if (!number(-255, 255))
                        return fail(n, "'" + option + "' needs red, green and blue from -255 to 255");
                    channel = (int32_t)value;
                }
            }
            else
            {
                // Words that are not the set's own go to the image options, which end up in style
                // and so hold for every picture of the set.
                const Option taken = imageOption(words, i, style, n);
                if (taken == Option::Failed) return false;
                if (taken == Option::Unknown) return fail(n, "unknown imageset option '" + option + "'");
            }
        }
        if ((long long)frames * states * zooms > kMaxSetImages)
            return fail(n, "an image set holds at most " + std::to_string(kMaxSetImages) + " images");
        const std::string stem = style.name.substr(0, style.name.size() - 4);
        const std::string extension = style.name.substr(style.name.size() - 4);
        // Zoom is the outermost loop and state the innermost, so picture (z * frames + f) * states
        // + s is that of zoom z, frame f and state s. With 5 frames and 2 states, zoom 1, frame 3,
        // state 1 is picture (5 + 3) * 2 + 1 = 17, counted from the set's first and without
        // companions.
        for (int32_t z = 0; z < zooms; ++z)
            for (int32_t f = 0; f < frames; ++f)
                for (int32_t s = 0; s < states; ++s)
                {
                    WexImageStyle one = style;
                    // 'knob.bmp' gives 'knob_z0f2s1.bmp' for frame 2 and state 1. The name grows
                    // by at least six characters, so the limit of 82 that the given name passed
                    // has to be tested again.
                    one.name = stem + "_z" + std::to_string(z) + "f" + std::to_string(f) + "s" +
                               std::to_string(s) + extension;
                    if (one.name.size() > 82)
                        return fail(n,
                                    "the set's image name '" + one.name + "' is longer than 82 characters");
                    // Each zoom level out halves the size.
                    one.width = std::max(1, style.width >> z);
                    // A small picture would vanish at the far zoom levels: a height of 5 at level
                    // 3 is 5 >> 3 = 0, which is raised to 1.
                    one.height = std::max(1, style.height >> z);
                    for (size_t c = 0; c < 3; ++c)
                    {
                        // Both steps add up. A fill channel of 200 with a frame step of 30 is 260
                        // in frame 2 and is held at 255; without the clamp the cast to eight bits
                        // would turn it into 4.
                        const int32_t shift = f * frameStep[c] + s * stateStep[c];
                        one.fill[c] = (uint8_t)std::clamp(style.fill[c] + shift, 0, 255);
                        one.gradient[c] = (uint8_t)std::clamp(style.gradient[c] + shift, 0, 255);
                    }
                    if (!addImages(one, n)) return false;
                }
        return true;
    }

    // The count numbers within [lo, hi] that follow the option at i; moves i past them.
    static bool optionValues(const std::vector<std::string>& words, size_t& i, size_t count, long long lo,
                             long long hi, std::vector<long long>& v)
    {
        v.clear();
        for (size_t k = 0; k < count; ++k)
        {
            long long value = 0;
            // Looks one word ahead and moves i only once the value is accepted, so i ends on the
            // last value read. After false, v may hold fewer than count values, and callers read
            // it only after true.
            if (i + 1 >= words.size() || !parseInt(words[i + 1], lo, hi, value)) return false;
            v.push_back(value);
            ++i;
        }
        return true;
    }

    // The options of a frame's payload; moves i past the option's values.
    Option frameOption(const std::vector<std::string>& words, size_t& i, WexFrameFields& frame,
                       PendingFrame& pending, int n)
    {
        const std::string& option = words[i];
        auto failed = [&](const std::string& text) { return fail(n, text), Option::Failed; };
        std::vector<long long> v;
        auto values = [&](size_t count, long long lo, long long hi)
        { return optionValues(words, i, count, lo, hi, v); };
        // Flag words take no value and are tried before the other options. Setting a bit that is
        // already set changes nothing, so a repeated flag is accepted.
        for (const FlagName& flag : kFrameFlags)
            if (option == flag.name)
            {
                frame.fileFlags |= flag.bit;
                return Option::Taken;
            }
        if (option == "image")
        {
            if (!values(1, -1, kMaxImageIndex))
                return failed("'image' needs an image number from 0 to " + std::to_string(kMaxImageIndex) +
                              ", or -1 for none");
            frame.baseImage = (int32_t)v[0];
        }
        else if (option == "frames" || option == "states")
        {
            // The fields are int16_t, and at least one frame and one state are required, so the
            // image count worked out in finishFrame is not 0.
            if (!values(1, 1, 32767)) return failed("'" + option + "' needs a number from 1 to 32767");
            (option == "frames" ? frame.frameCount : frame.stateCount) = (int16_t)v[0];
        }
        else if (option == "period")
        {
            if (!values(1, 0, 65535)) return failed("'period' needs a number from 0 to 65535");
            frame.period = (uint16_t)v[0];
        }
        else if (option == "range")
        {
            // 32766 is the last index that the largest frame count, 32767, allows. Whether the
            // range fits this frame's own count is left to finishFrame.
            if (!values(2, 0, 32766)) return failed("'range' needs a first and a last frame from 0 to 32766");
            frame.firstFrame = (int32_t)v[0];
            frame.lastFrame = (int32_t)v[1];
            pending.rangeGiven = true;
        }
        else if (option == "hit")
        {
            if (!values(4, -kMaxCoordinate, kMaxCoordinate))
                return failed("'hit' needs left, top, right and bottom from -100000 to 100000");
            frame.hitRect = {(int32_t)v[0], (int32_t)v[1], (int32_t)v[2], (int32_t)v[3]};
        }
        else if (option == "offset")
        {
            if (!values(2, -kMaxCoordinate, kMaxCoordinate))
                return failed("'offset' needs x and y from -100000 to 100000");
            frame.sourceX = (int32_t)v[0];
            frame.sourceY = (int32_t)v[1];
        }
        else if (option == "reserved")
        {
            if (!values(1, 0, 4294967295LL)) return failed("'reserved' needs a number from 0 to 4294967295");
            frame.reserved = (uint32_t)v[0];
        }
        else if (option == "alpha")
        {
            if (!values(1, 0, 255)) return failed("'alpha' needs a number from 0 to 255");
            frame.alpha = (uint8_t)v[0];
        }
        else if (option == "alphastep")
        {
            if (!values(2, -128, 127))
                return failed("'alphastep' needs a step per frame and per state from -128 to 127");
            frame.alphaStepFrame = (int8_t)v[0];
            frame.alphaStepState = (int8_t)v[1];
        }
        else if (option == "hold")
        {
            if (!values(2, 0, 65535))
                return failed("'hold' needs a frame and a number of pulses from 0 to 65535");
            // values() applies one range to both numbers, and 65535 is right for the pulses. The
            // frame is stored as int16_t and needs this smaller limit.
            if (v[0] > 32767) return failed("a held frame is at most 32767");
            // Equal frames are refused too, so no frame is held twice: after 'hold 3 10' neither
            // 'hold 3 5' nor 'hold 2 5' is accepted.
            if (!frame.holds.empty() && v[0] <= frame.holds.back().first)
                return failed("holds are given in ascending order of their frames");
            frame.holds.emplace_back((int16_t)v[0], (uint16_t)v[1]);
        }
        else if (option == "holdcount")
        {
            if (!values(1, -32768, 32767)) return failed("'holdcount' needs a number from -32768 to 32767");
            // As its 16 bits, so that -1 is written too rather than read as "not given".
            frame.holdCountField = (int32_t)(uint16_t)v[0];
        }
        else
            return Option::Unknown;
        return Option::Taken;
    }

    // The frame's range by default, its checks, and its images to be found among the image list's.
    bool finishFrame(WexFrameFields& frame, PendingFrame& pending, int n)
    {
        // Filled in only now because 'frames' may stand anywhere on the line. With 'frames 6' and
        // no 'range' the last frame becomes 5.
        if (!pending.rangeGiven) frame.lastFrame = frame.frameCount - 1;
        if (frame.lastFrame < frame.firstFrame || frame.lastFrame >= frame.frameCount)
            return fail(n, "the range's frames lie within 0 to the frame count less 1, first before last");
        // Checked here and not at 'hold' for the same reason: the frame count may be given after
        // it.
        for (const auto& [held, pulses] : frame.holds)
            if (held >= frame.frameCount)
                return fail(n, "the held frame " + std::to_string(held) + " is not one of the " +
                                   std::to_string(frame.frameCount) + " frames");
        // An image of -1 means none, so there is nothing to look for in the image list.
        if (frame.baseImage >= 0)
        {
            pending.first = frame.baseImage;
            // The cast on the first factor makes the product 64-bit. 32767 frames, 32767 states
            // and two images each are 2147352578, and a first image of 1000000 added to that in
            // run() goes past what int32_t can hold.
            pending.count = (int64_t)frame.frameCount * frame.stateCount *
                            ((frame.fileFlags & kWexFrameTwoImages) ? 2 : 1);
            m_pendingFrames.push_back(pending);
        }
        return true;
    }

    // frame|sprite|colorframe ID X Y WIDTH HEIGHT with the header's options, the frame's and the
    // record type's own.
    bool frameStatement(const std::vector<std::string>& words, int n)
    {
        const std::string& keyword = words[0];
        WexHeaderFields fields;
        if (!widgetPlacement(words, n, fields)) return false;
        WexFrameFields frame;
        WexSpriteFields sprite;
        WexColorFrameFields colors;
        PendingFrame pending{n};
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            // The parsers are asked in turn and a word belongs to the first that knows it: the
            // header's, then the frame's, then the record type's own. A new option of a later
            // parser must not reuse a word of an earlier one.
            Option taken = headerOption(words, i, fields, n);
            if (taken == Option::Unknown) taken = frameOption(words, i, frame, pending, n);
            if (taken == Option::Unknown && keyword == "sprite") taken = spriteOption(words, i, sprite, n);
            if (taken == Option::Unknown && keyword == "colorframe") taken = colorOption(words, i, colors, n);
            if (taken == Option::Failed) return false;
            if (taken == Option::Unknown) return fail(n, "unknown " + keyword + " option '" + option + "'");
        }
        if (!finishFrame(frame, pending, n)) return false;
        // Inside an animation the frame is neither written nor noted as a child; it waits in the
        // block for endBlock. statement() refuses sprites and colour frames there, so the sprite
        // and colour fields hold nothing that gets lost.
        if (inAnimation())
        {
            m_openGroups.back().frames.push_back({fields, frame});
            return true;
        }
        const uint32_t type = keyword == "sprite"       ? kWexSpriteRecordType
                              : keyword == "colorframe" ? kWexColorFrameRecordType
                                                        : kWexFrameRecordType;
        // The frame count goes along because a combo box's arrow must have a minimum of frames.
        placed(fields.resId, type, frame.frameCount, n);
        if (keyword == "sprite")
            m_writer.addSprite(fields, frame, sprite);
        else if (keyword == "colorframe")
            m_writer.addColorFrame(fields, frame, colors);
        else
            m_writer.addFrame(fields, frame);
        return true;
    }

    // Asked only after the header's and the frame's parsers have passed the word on. As elsewhere,
    // a sound id is -1 or at least 17000.
    Option spriteOption(const std::vector<std::string>& words, size_t& i, WexSpriteFields& sprite, int n)
    {
        const std::string& option = words[i];
        std::vector<long long> v;
        if (option == "velocity")
        {
            if (!optionValues(words, i, 2, -kMaxCoordinate, kMaxCoordinate, v))
                return fail(n, "'velocity' needs x and y from -100000 to 100000"), Option::Failed;
            sprite.velocityX = (int32_t)v[0];
            sprite.velocityY = (int32_t)v[1];
        }
        else if (option == "stopatturn")
            sprite.once = 1;
        else if (option == "centred")
            sprite.centred = 1;
        else if (option == "loopsound")
        {
            if (!optionValues(words, i, 1, -1, 32767, v) || (v[0] >= 0 && v[0] < 17000))
                return fail(n, "'loopsound' needs a sound id from 17000 to 32767, or -1 for none"),
                       Option::Failed;
            sprite.soundId = (int32_t)v[0];
        }
        else
            return Option::Unknown;
        return Option::Taken;
    }

    // Asked last for a 'colorframe'. Both colours and the shadow offset are optional; what is not
    // given keeps the default of the field struct.
    Option colorOption(const std::vector<std::string>& words, size_t& i, WexColorFrameFields& colors, int n)
    {
        const std::string& option = words[i];
        std::vector<long long> v;
        if (option == "color" || option == "color2")
        {
            if (!optionValues(words, i, 3, 0, 255, v))
                return fail(n, "'" + option + "' needs red, green and blue from 0 to 255"), Option::Failed;
            std::array<uint8_t, 3>& colour = option == "color" ? colors.color1 : colors.color2;
            for (size_t c = 0; c < 3; ++c)
                colour[c] = (uint8_t)v[c];
            // Giving the second colour is also what switches it on, whatever its value; 'color'
            // alone leaves the flag as it was.
            if (option == "color2") colors.twoColors = 1;
        }
        else if (option == "shadow")
        {
            if (!optionValues(words, i, 2, -kMaxShadow, kMaxShadow, v))
                return fail(n, "'shadow' needs x and y from -4096 to 4096"), Option::Failed;
            colors.shadowX = (int32_t)v[0];
            colors.shadowY = (int32_t)v[1];
        }
        else
            return Option::Unknown;
        return Option::Taken;
    }

    // font ID NAME FACE SIZE colortable|percolor color R G B [color R G B ...] [label T]
    //      [glyphcount N] [kerningcount N] [colorcount N]
    bool font(const std::vector<std::string>& words, int n)
    {
        long long id = 0, size = 0;
        if (words.size() < 6 || !parseInt(words[1], -32768, 32767, id) ||
            !parseInt(words[4], 1, kWexFontMaxPixelSize, size))
            return fail(n,
                        "expected 'font ID NAME FACE SIZE colortable|percolor' (ids -32768 to 32767, sizes 1 "
                        "to " +
                            std::to_string(kWexFontMaxPixelSize) + ") and its colours");
        WexFontRequest request;
        request.name = words[2];
        request.pixelSize = (int32_t)size;
        const bool nameOk =
            !request.name.empty() && request.name.size() <= kMaxFontName &&
            std::all_of(request.name.begin(), request.name.end(),
                        [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '-'; });
        // The name is the key under which 'text' and 'caption' find the font later.
        if (!nameOk) return fail(n, "a font name is 1 to 40 letters, digits, '_' or '-'");
        // A second font of the same name is refused, as it would take the place of the first in
        // the table and silently change what later statements refer to.
        if (m_fonts.count(request.name))
            return fail(n, "the font '" + request.name + "' is defined already on line " +
                               std::to_string(m_fonts[request.name].line));
        // Faces come from the system's DejaVu folder only, by their file name.
        const std::string& face = words[3];
        if (face.empty() || face.find('/') != std::string::npos || face[0] == '.' || !face.ends_with(".ttf"))
            return fail(n, "a face is the file name of a '.ttf' face in " + std::string(kWexFontFaceFolder));
        request.facePath = std::string(kWexFontFaceFolder) + "/" + face;
        if (words[5] != "colortable" && words[5] != "percolor")
            return fail(n, "a font's kind is 'colortable' or 'percolor'");
        request.kind = words[5] == "colortable" ? WexFontKind::ColorTable : WexFontKind::PerColor;

        WexHeaderFields fields;
        fields.resId = (int16_t)id;
        // -1 stays for a count that is not given. The three are copied into the font's fields
        // after rasterising, which produces the fields they belong to.
        int32_t glyphCount = -1, kerningCount = -1, colorCount = -1;
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            std::vector<long long> v;
            if (option == "color")
            {
                if (!optionValues(words, i, 3, 0, 255, v))
                    return fail(n, "'color' needs red, green and blue from 0 to 255");
                request.colors.push_back({(uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2]});
            }
            else if (option == "label")
            {
                if (i + 1 >= words.size()) return fail(n, "'label' needs a text");
                fields.label = words[++i];
            }
            else if (option == "glyphcount" || option == "kerningcount" || option == "colorcount")
            {
                if (!optionValues(words, i, 1, -2147483648LL, 2147483647LL, v))
                    return fail(n, "'" + option + "' needs a number from -2147483648 to 2147483647");
                (option == "glyphcount"     ? glyphCount
                 : option == "kerningcount" ? kerningCount
                                            : colorCount) = (int32_t)v[0];
            }
            else
                return fail(n, "unknown font option '" + option + "'");
        }
        // The colours come as options, so whether there is one is known only after the loop.
        if (request.colors.empty()) return fail(n, "a font needs at least one 'color R G B'");

        WexRasterFont raster;
        std::string reason;
        // Done last because it needs the face, the size, the kind and all the colours together.
        if (!rasteriseFont(request, raster, &reason)) return fail(n, reason);
        WexFontFields& made = raster.fields;
        made.glyphCountField = glyphCount;
        made.kerningCountField = kerningCount;
        made.colorCountField = colorCount;
        // The strips go into the same list as the other images, so a 'font' statement moves the
        // numbers of the images defined after it. imageIndex takes the number of the first strip
        // and is then left alone, since it is no longer negative.
        for (const WexImage& strip : raster.strips)
        {
            const int32_t index = m_writer.addImage(strip, &reason);
            if (index < 0) return fail(n, "the font's strip: " + reason);
            if (made.imageIndex < 0) made.imageIndex = index;
        }
        // From here on texts and captions can name the font. A use on an earlier line fails,
        // because the lookup happens while that line is read.
        m_fonts[request.name] = {m_writer.addFont(fields, made), n};
        return true;
    }

    // text ID X Y WIDTH HEIGHT FONT TEXT [left|right|centre] [mask PATTERN] [cells DIGIT OTHER]
    //      [masklength N] [box W H] [editable] [digits] [maxlength N] [upper|lower] [color N]
    //      [shadow DX DY] and the header's options but 'font'
    bool text(const std::vector<std::string>& words, int n)
    {
        WexHeaderFields fields;
        if (!widgetPlacement(words, n, fields)) return false;
        if (words.size() < 8) return fail(n, "expected 'text ID X Y WIDTH HEIGHT FONT TEXT' and options");
        // The header stores the font's index and not its name, so the font must be known already
        // at this line.
        const auto known = m_fonts.find(words[6]);
        if (known == m_fonts.end()) return fail(n, "no font named '" + words[6] + "' comes before this text");
        fields.fontIndex = known->second.index;
        WexTextFields text;
        text.text = words[7];
        std::string pattern;
        for (size_t i = 8; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            // Has to stand before headerOption, which knows 'font' and would overwrite the index
            // that the named font has just set.
            if (option == "font") return fail(n, "a text's font is the one it names");
            const Option header = headerOption(words, i, fields, n);
            if (header == Option::Failed) return false;
            if (header == Option::Taken) continue;
            std::vector<long long> v;
            auto values = [&](size_t count, long long lo, long long hi)
            { return optionValues(words, i, count, lo, hi, v); };
            if (option == "left" || option == "right" || option == "centre")
                text.alignment = option == "left" ? 0 : option == "right" ? 1 : 2;
            else if (option == "mask")
            {
                if (i + 1 >= words.size() || words[i + 1].empty() || words[i + 1].size() > kMaxMaskEntries)
                    return fail(n, "'mask' needs a pattern of 1 to 10 characters");
                // Only remembered for now. The entries' positions depend on the cell widths, and
                // 'cells' may follow later on the line.
                pattern = words[++i];
            }
            else if (option == "cells")
            {
                if (!values(2, 0, 255))
                    return fail(n, "'cells' needs a digit's and another character's width from 0 to 255");
                text.digitCellWidth = (uint8_t)v[0];
                text.otherCellWidth = (uint8_t)v[1];
            }
            else if (option == "masklength")
            {
                if (!values(1, 0, 255)) return fail(n, "'masklength' needs a number from 0 to 255");
                text.maskLengthField = (int32_t)v[0];
            }
            else if (option == "box")
            {
                // The range from -1 to 100000 contains 0, which is neither a size nor the mark for
                // none, so it is taken out separately.
                if (!values(2, -1, kMaxCoordinate) || v[0] == 0 || v[1] == 0)
                    return fail(n, "'box' needs a width and a height from 1 to 100000, or -1 for none");
                text.boxWidth = (int32_t)v[0];
                text.boxHeight = (int32_t)v[1];
            }
            else if (option == "editable")
                text.editable = 1;
            else if (option == "digits")
                text.digitsOnly = 1;
            else if (option == "maxlength")
            {
                if (!values(1, -1, 32767))
                    return fail(n, "'maxlength' needs a number from 0 to 32767, or -1 for none");
                text.maxLength = (int16_t)v[0];
            }
            else if (option == "upper" || option == "lower")
                text.textCase = option == "upper" ? 1 : 2;
            else if (option == "color")
            {
                if (!values(1, 0, 32767))
                    return fail(n, "'color' needs a colour of the font from 0 to 32767");
                text.color = (int16_t)v[0];
            }
            else if (option == "shadow")
            {
                if (!values(2, -kMaxTextShadow - 1, kMaxTextShadow))
                    return fail(n, "'shadow' needs x and y from -128 to 127");
                text.shadowX = (int8_t)v[0];
                text.shadowY = (int8_t)v[1];
            }
            else
                return fail(n, "unknown text option '" + option + "'");
        }
        // Each mask entry sits where the cells before it end, from the text's own x.
        int32_t x = fields.x;
        // With the text at x 100 and 'cells 12 6', the pattern 'xx:x' puts its entries at 100,
        // 112, 124 and 130: an 'x' or 'X' advances by the digit width, any other character by the
        // other one. An empty pattern adds no entry.
        for (char c : pattern)
        {
            text.mask.emplace_back(c, x);
            x += c == 'x' || c == 'X' ? text.digitCellWidth : text.otherCellWidth;
        }
        // List boxes, combo boxes and tool tips look for exactly this record type among their
        // children.
        placed(fields.resId, kWexTextRecordType, 0, n);
        m_writer.addText(fields, text);
        return true;
    }

    // sound ID NAME CHANNEL [zoom] [overlapped] [variants N] SOURCE... with a SOURCE of
    // 'tone HZ MS' or 'click MS' for each file: one, or one per variant.
    bool sound(const std::vector<std::string>& words, int n)
    {
        if (!m_openGroups.empty())
            return fail(n, "a sound belongs at the scene's top level, outside every group");
        long long id = 0;
        if (words.size() < 4 || !parseInt(words[1], 17000, 32767, id))
            return fail(n, "expected 'sound ID NAME CHANNEL' (ids 17000 to 32767), options and its sounds");
        WexSoundFields fields;
        fields.id = (int16_t)id;
        fields.fileName = words[2];
        if (!isSoundFileName(fields.fileName))
            return fail(n, "a sound file name is 1 to 60 letters, digits, '_' or '-', then '.pnw' (WAV) or "
                           "'.png' (MP3)");
        const auto channel = std::find(std::begin(kChannelNames), std::end(kChannelNames), words[3]);
        if (channel == std::end(kChannelNames))
            return fail(n, "the channel is background, control, alert or music");
        // The distance from the start of the list is the channel's number: 'background' 0,
        // 'control' 1, 'alert' 2, 'music' 3.
        fields.channel = (uint32_t)(channel - std::begin(kChannelNames));
        std::vector<WexSoundStyle> sources;
        for (size_t i = 4; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            // Writes to out and moves i only on success, so 'tone' can call it twice in a row, for
            // the frequency and then the length.
            auto number = [&](long long lo, long long hi, int32_t& out)
            {
                long long value = 0;
                if (i + 1 >= words.size() || !parseInt(words[i + 1], lo, hi, value)) return false;
                out = (int32_t)value;
                ++i;
                return true;
            };
            // Made anew for each word and kept only if that word is 'tone' or 'click'.
            WexSoundStyle source;
            int32_t count = 0;
            if (option == "zoom")
                fields.zoom = true;
            else if (option == "overlapped")
                fields.overlapped = true;
            else if (option == "variants")
            {
                if (!number(1, kMaxVariants, count))
                    return fail(n, "'variants' needs a number from 1 to " + std::to_string(kMaxVariants));
                fields.hasVariantCount = true;
                fields.variantCount = (uint16_t)count;
            }
            else if (option == "tone")
            {
                if (!number(20, 10000, source.frequency) || !number(1, 60000, source.milliseconds))
                    return fail(
                        n, "'tone' needs a frequency from 20 to 10000 Hz and a length from 1 to 60000 ms");
                sources.push_back(source);
            }
            else if (option == "click")
            {
                source.kind = WexSoundKind::Click;
                if (!number(1, 1000, source.milliseconds))
                    return fail(n, "'click' needs a length from 1 to 1000 ms");
                sources.push_back(source);
            }
            else
                return fail(n, "unknown sound option '" + option + "'");
        }
        // Compared after the loop, so 'variants' may stand before or after its sources. 'variants
        // 1' and no 'variants' both want one source, but the first still gives the file a
        // variant's name.
        const size_t files = fields.hasVariantCount ? fields.variantCount : 1;
        if (sources.size() != files)
            return fail(n, "expected " + std::to_string(files) +
                               " of 'tone' or 'click', one for each file; found " +
                               std::to_string(sources.size()));
        for (size_t k = 0; k < files; ++k)
        {
            const std::string name =
                fields.hasVariantCount ? soundVariantName(fields.fileName, (int32_t)k) : fields.fileName;
            // try_emplace tests and records in one step. A name made by an earlier statement is
            // refused, variants included, and the message can name the line that made it.
            const auto [it, added] = m_soundFileLines.try_emplace(name, n);
            if (!added)
                return fail(n, "the file '" + name + "' is made already by the sound on line " +
                                   std::to_string(it->second));
            m_writer.addSoundFile({name, wavFile(synthesizeSound(sources[k]))});
        }
        m_writer.addSound(fields);
        return true;
    }

    // Sets the line and the kind and leaves the rest at its defaults. Only widgetGroup and
    // animationStatement go on to fill the block's header; the others hand theirs straight to the
    // writer.
    static OpenBlock openBlock(int line, Block kind)
    {
        OpenBlock block;
        block.line = line;
        block.kind = kind;
        return block;
    }

    // Looks at the innermost block alone, which is enough because nothing can be opened inside an
    // animation.
    bool inAnimation() const { return !m_openGroups.empty() && m_openGroups.back().kind == Block::Animation; }

    // A widget written into the innermost open block, for the block's contract.
    void placed(int16_t resId, uint32_t type, int32_t frames, int line)
    {
        // A second child of the same id replaces the first, so contract() judges the later one. At
        // the top level there is no block to note the widget in, and the call does nothing.
        if (!m_openGroups.empty()) m_openGroups.back().children[resId] = {type, frames, line};
    }

    // The kinds with a frame payload, which pass wherever a block asks for a frame. placed() gets
    // a real frame count for each of them.
    static bool isFrameType(uint32_t type)
    {
        return type == kWexFrameRecordType || type == kWexButtonRecordType ||
               type == kWexPushButtonRecordType || type == kWexSpriteRecordType ||
               type == kWexColorFrameRecordType;
    }

    // The children that the block's widget binds by their resource ids, checked at its end: what
    // the game would find missing or of another kind, so that the widget would stay inert.
    bool contract(const OpenBlock& block, int n, const char* ending = "end")
    {
        // Added to messages about missing children. They point to the block's first line, so this
        // tells the reader where the block was found to end.
        const std::string at = std::string(" ('") + ending + "' on line " + std::to_string(n) + ")";
        // Gives null for an id that no child has, which lets the cases below treat missing and
        // wrong children differently.
        auto child = [&](int16_t id) -> const PlacedChild*
        {
            const auto found = block.children.find(id);
            return found == block.children.end() ? nullptr : &found->second;
        };
        switch (block.kind)
        {
        case Block::Cursor:
            // Only the presence of the image is checked, not its kind.
            if (!child(kWexCursorImageResId))
                return fail(block.line, "a cursor needs its image: a child of id " +
                                            std::to_string(kWexCursorImageResId) + at);
            return true;
        case Block::ScrollBar:
            // Both arrows are required. A missing one is reported at the scroll bar's line, one of
            // another kind at its own line.
            for (int16_t id : {kWexScrollBackResId, kWexScrollOnResId})
            {
                const PlacedChild* arrow = child(id);
                if (!arrow)
                    return fail(block.line,
                                "a scroll bar needs its arrows: push buttons of ids 306 and 307" + at);
                if (arrow->type != kWexPushButtonRecordType)
                    return fail(arrow->line,
                                "a scroll bar's arrow " + std::to_string(id) + " is a pushbutton");
            }
            return true;
        case Block::ListBox:
        {
            // The scroll bar is optional: without a child of that id the list box still passes,
            // but one that is there must be of the right kind.
            const PlacedChild *text = child(kWexListTextTemplateResId),
                              *item = child(kWexListItemTemplateResId), *bar = child(kWexListScrollBarResId);
            if (!text && !item)
                return fail(block.line,
                            "a list box needs its item template: a text of id 320 or a group of id 311" + at);
            // With both, the text is the template and the group an ordinary child.
            if (text && text->type != kWexTextRecordType)
                return fail(text->line, "a list box's text template 320 is a text");
            if (!text && item->type != kWexDefaultRecordType)
                return fail(item->line, "a list box's item template 311 is a group");
            if (bar && bar->type != kWexScrollBarRecordType)
                return fail(bar->line, "a list box's scroll bar 310 is a scrollbar");
            return true;
        }
        case Block::ComboBox:
        {
            const PlacedChild *list = child(kWexComboListResId), *arrow = child(kWexComboArrowResId),
                              *text = child(kWexComboTextResId);
            if (!list || !arrow || !text)
                return fail(block.line, "a combo box needs its list, its arrow and its text: a listbox of id "
                                        "317, a frame of id 319 and a text of id 313" +
                                            at);
            if (list->type != kWexListBoxRecordType)
                return fail(list->line, "a combo box's list 317 is a listbox");
            // The type is tested first, then the frame count, because an arrow with too few frames
            // would have no picture for some of the states the message lists.
            if (!isFrameType(arrow->type) || arrow->frames < kWexDropArrowFrames)
                return fail(arrow->line,
                            "a combo box's arrow 319 is a frame of at least 4 frames: 0 closed, 1 "
                            "open and 3 disabled");
            if (text->type != kWexTextRecordType) return fail(text->line, "a combo box's text 313 is a text");
            return true;
        }
        case Block::OptionGroup:
            // Looks up one id per row: base 500 with 3 rows needs 500, 501 and 502. The cast keeps
            // the value because widgetGroup refused ids above 32767. No rows means nothing to
            // find.
            for (int32_t row = 0; row < block.rows; ++row)
                if (!child((int16_t)(block.rowBase + row)))
                    return fail(block.line, "an option group of " + std::to_string(block.rows) +
                                                " rows needs a highlight for each: a child of id " +
                                                std::to_string(block.rowBase + row) + " for row " +
                                                std::to_string(row) + at);
            return true;
        case Block::ToolTips:
        {
            // Both children are required, and their kinds are checked after their presence, so the
            // pointers are not null below.
            const PlacedChild *text = child(kWexToolTipTextResId), *back = child(kWexBackgroundResId);
            if (!text || !back)
                return fail(block.line, "a tool-tip container needs its text and its background: a text of "
                                        "id 313 and a frame of id 301" +
                                            at);
            if (text->type != kWexTextRecordType)
                return fail(text->line, "a tool-tip container's text 313 is a text");
            if (!isFrameType(back->type))
                return fail(back->line, "a tool-tip container's background 301 is a frame");
            return true;
        }
        // Plain groups and animations. An animation's frames are not noted as children; endBlock
        // checks them itself.
        default:
            return true;
        }
    }

    bool endBlock(int n)
    {
        // Taken off the stack first, so that placed() below reaches the block around this one. The
        // caller has made sure that a block is open.
        OpenBlock block = std::move(m_openGroups.back());
        m_openGroups.pop_back();
        if (!contract(block, n)) return false;
        if (block.kind != Block::Animation)
        {
            m_writer.endGroup();
            return true;
        }
        // The frames without the overlay. With an overlay and no frames this wraps around, but the
        // next check returns before the value is used.
        const size_t sequence = block.frames.size() - (block.animation.overlay ? 1 : 0);
        if (block.frames.empty() || (block.animation.overlay && block.frames.size() < 2))
            return fail(block.line, std::string("an animation needs ") +
                                        (block.animation.overlay ? "its overlay and " : "") +
                                        "at least one frame ('end' on line " + std::to_string(n) + ")");
        // An overlay and one more frame are two frames and a sequence of 1, which a strip accepts;
        // two frames without an overlay are refused.
        if (block.animation.stripCount > 1 && sequence != 1)
            return fail(block.line,
                        "a strip animation has one frame, whose image is the strip ('end' on line " +
                            std::to_string(n) + ")");
        // Noted only now, and at the line where the animation began. The other blocks do this at
        // their first line, where they are also begun in the writer.
        placed(block.header.resId, kWexAnimationRecordType, 0, block.line);
        m_writer.addAnimation(block.header, block.animation, block.frames);
        return true;
    }

    // A name among words, for the options that choose one of a few: its index, or -1.
    static int choice(const std::string& word, std::initializer_list<const char*> names)
    {
        // The result is the position in the caller's list. Where a caller stores it or indexes an
        // array with it, the order of the names it passes is part of the meaning.
        int index = 0;
        for (const char* name : names)
        {
            if (word == name) return index;
            ++index;
        }
        return -1;
    }

    // hotkey char C | hotkey key KEY [ctrl] [shift] [alt]: a character event, Shift with a capital
    // as typing one gives; or a key-down event of a letter, a digit, F1 to F24 or a virtual-key code.
    Option hotKeyOption(const std::vector<std::string>& words, size_t& i, WexPushButtonFields& push, int n)
    {
        auto failed = [&](const std::string& text) { return fail(n, text), Option::Failed; };
        // 'hotkey' needs two more words, the sort of event and the key, before any of them is
        // read.
        if (i + 2 >= words.size() || (words[i + 1] != "char" && words[i + 1] != "key"))
            return failed("expected 'hotkey char C' or 'hotkey key KEY' with 'ctrl', 'shift' or 'alt'");
        if (push.hotKeys.size() >= kMaxHotKeys)
            return failed("a push button takes at most " + std::to_string(kMaxHotKeys) + " hot keys");
        const std::string& key = words[i + 2];
        WexHotKey record;
        if (words[i + 1] == "char")
        {
            // Takes the ASCII characters from '!' to '~'; a space and anything outside ASCII are
            // refused.
            if (key.size() != 1 || key[0] <= ' ' || key[0] > '~')
                return failed("a character hot key is one printable character");
            record.key = (uint8_t)key[0];
            record.isChar = 1;
            record.shift = key[0] >= 'A' && key[0] <= 'Z' ? 1 : 0;
            // No modifiers are read after a character. A 'ctrl' that follows goes back to the
            // caller, which refuses it as an unknown option.
            i += 2;
            push.hotKeys.push_back(record);
            return Option::Taken;
        }
        long long code = 0;
        // A single character is the letter or digit key: 'a' and 'A' both give 65, and '5' gives
        // 53, not code 5. 'F' alone is the letter for the same reason, while 'F5' goes to the next
        // branch and gives 116, and '13' to the last one and gives 13.
        if (key.size() == 1 && std::isalnum((unsigned char)key[0]))
            record.key = (uint8_t)std::toupper((unsigned char)key[0]);
        else if (key.size() >= 2 && key[0] == 'F' && parseInt(key.substr(1), 1, kFunctionKeys, code))
            record.key = kVirtualKeyF1 + (uint32_t)code - 1;
        else if (parseInt(key, 1, 255, code))
            record.key = (uint32_t)code;
        else
            return failed("a hot key is a letter, a digit, F1 to F24 or a virtual-key code from 1 to 255");
        i += 2;
        // Peeks at the next word and moves on only while it is a modifier, so the first other word
        // is left for the caller as the next option. The order of modifiers is free and a repeated
        // one changes nothing.
        for (; i + 1 < words.size(); ++i)
        {
            const int modifier = choice(words[i + 1], {"ctrl", "shift", "alt"});
            if (modifier < 0) break;
            (modifier == 0 ? record.ctrl : modifier == 1 ? record.shift : record.alt) = 1;
        }
        push.hotKeys.push_back(record);
        return Option::Taken;
    }

    // The push button's own options; moves i past the option's values.
    Option pushButtonOption(const std::vector<std::string>& words, size_t& i, WexPushButtonFields& push,
                            WexHeaderFields& fields, int n)
    {
        const std::string& option = words[i];
        auto failed = [&](const std::string& text) { return fail(n, text), Option::Failed; };
        std::vector<long long> v;
        auto values = [&](size_t count, long long lo, long long hi)
        { return optionValues(words, i, count, lo, hi, v); };
        if (option == "animated")
            push.animated = 1;
        else if (option == "sounds")
        {
            // Exactly seven numbers are needed, and any from 0 to 16999 fails the second test. The
            // position decides the event, so unused ones must be written as -1.
            if (!values(7, -1, 32767) ||
                std::any_of(v.begin(), v.end(), [](long long id) { return id >= 0 && id < 17000; }))
                return failed(
                    "'sounds' needs seven sound ids from 17000 to 32767 or -1, by event index 0 to 6");
            for (size_t k = 0; k < 7; ++k)
                push.sounds[k] = (int32_t)v[k];
        }
        else if (option == "alternate")
        {
            if (!values(1, -1, kMaxImageIndex))
                return failed("'alternate' needs an image number from 0 to " +
                              std::to_string(kMaxImageIndex) + ", or -1 for the loaded one");
            push.alternateImage = (int32_t)v[0];
        }
        else if (option == "caption")
        {
            if (i + 2 >= words.size()) return failed("expected 'caption FONT TEXT'");
            const auto known = m_fonts.find(words[i + 1]);
            if (known == m_fonts.end())
                return failed("no font named '" + words[i + 1] + "' comes before this button");
            // A button has one font index, in its header, and the caption takes it over. That is
            // why buttonStatement refuses a 'font' option next to a caption.
            fields.fontIndex = known->second.index;
            push.caption = words[i + 2];
            i += 2;
        }
        else if (option == "captionalign" || option == "anchor")
        {
            // A missing word and an unknown one both become -1 and share one message. Left, right
            // and centre are stored as 0, 1 and 2, as for a text's alignment.
            const int side = i + 1 < words.size() ? choice(words[i + 1], {"left", "right", "centre"}) : -1;
            if (side < 0) return failed("'" + option + "' is left, right or centre");
            if (option == "anchor")
                push.captionAnchor = side;
            else
                push.captionAlignment = (uint32_t)side;
            ++i;
        }
        else if (option == "pressedshift" || option == "captionoffset")
        {
            // Two options with the same two numbers share the branch; the word decides which pair
            // of fields is filled.
            if (!values(2, -kMaxCoordinate, kMaxCoordinate))
                return failed("'" + option + "' needs x and y from -100000 to 100000");
            (option == "pressedshift" ? push.pressedShiftX : push.captionOffsetX) = (int32_t)v[0];
            (option == "pressedshift" ? push.pressedShiftY : push.captionOffsetY) = (int32_t)v[1];
        }
        else if (option == "hotkey")
            return hotKeyOption(words, i, push, n);
        else if (option == "hotkeycount")
        {
            if (!values(1, -2147483648LL, 2147483647LL))
                return failed("'hotkeycount' needs a number from -2147483648 to 2147483647");
            // As its 16 bits, so that -1 is written too rather than read as "not given".
            push.hotKeyCountField = (int32_t)(uint16_t)v[0];
        }
        else
            return Option::Unknown;
        return Option::Taken;
    }

    // button|pushbutton ID X Y WIDTH HEIGHT with the header's options, the frame's, the button's
    // (command N, submit release|press|repeat, plain|sticky|check, inactive) and a push button's.
    bool buttonStatement(const std::vector<std::string>& words, int n)
    {
        const bool push = words[0] == "pushbutton";
        WexHeaderFields fields;
        if (!widgetPlacement(words, n, fields)) return false;
        WexFrameFields frame;
        // Set before the options are read, so that 'frames' on the line can still replace it. A
        // plain button keeps the default of the field struct.
        if (push) frame.frameCount = kWexButtonStateFrames;
        WexButtonFields button;
        WexPushButtonFields pushFields;
        PendingFrame pending{n};
        bool fontGiven = false;
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            std::vector<long long> v;
            // Noted before headerOption takes the word, because afterwards only the index is left
            // and its source can no longer be told.
            fontGiven = fontGiven || option == "font";
            Option taken = headerOption(words, i, fields, n);
            if (taken == Option::Unknown) taken = frameOption(words, i, frame, pending, n);
            // Asked last and only for a push button, so a word such as 'caption' on a plain button
            // ends as unknown.
            if (taken == Option::Unknown && push) taken = pushButtonOption(words, i, pushFields, fields, n);
            if (taken == Option::Failed) return false;
            if (taken == Option::Taken) continue;
            if (option == "command")
            {
                if (!optionValues(words, i, 1, 0, 4294967295LL, v))
                    return fail(n, "'command' needs a command id from 0 to 4294967295");
                button.commandId = (uint32_t)v[0];
            }
            else if (option == "submit")
            {
                const int mode =
                    i + 1 < words.size() ? choice(words[++i], {"release", "press", "repeat"}) : -1;
                if (mode < 0) return fail(n, "'submit' is release, press or repeat");
                // 'repeat' is a known word for both buttons, so a plain button gets a message of
                // its own here.
                if (mode == 2 && !push) return fail(n, "only a push button repeats its command while held");
                // Stored from 1 on: release is 1, press 2 and repeat 3.
                button.submitMode = mode + 1;
            }
            else if (choice(option, {"plain", "sticky", "check"}) >= 0)
                button.kind = choice(option, {"plain", "sticky", "check"});
            else if (option == "inactive")
                button.inactive = 1;
            else
                return fail(n, "unknown " + words[0] + " option '" + option + "'");
        }
        // Tested after the loop, so the order of 'font' and 'caption' on the line does not matter.
        if (fontGiven && !pushFields.caption.empty()) return fail(n, "a caption's font is the one it names");
        if (!finishFrame(frame, pending, n)) return false;
        placed(fields.resId, push ? kWexPushButtonRecordType : kWexButtonRecordType, frame.frameCount, n);
        if (push)
            m_writer.addPushButton(fields, frame, button, pushFields);
        else
            m_writer.addButton(fields, frame, button);
        return true;
    }

    // animation ID X Y WIDTH HEIGHT [period N] [loops N] [kept N] [overlay] [strip N] and the
    // header's options; its frames follow up to 'end'.
    bool animationStatement(const std::vector<std::string>& words, int n)
    {
        // Everything is read into the block, since the record cannot be written until its frames
        // are known.
        OpenBlock block = openBlock(n, Block::Animation);
        block.header.type = kWexAnimationRecordType;
        if (!widgetPlacement(words, n, block.header)) return false;
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            const Option header = headerOption(words, i, block.header, n);
            if (header == Option::Failed) return false;
            if (header == Option::Taken) continue;
            std::vector<long long> v;
            if (option == "overlay")
                block.animation.overlay = 1;
            else if (option == "period" || option == "loops")
            {
                if (!optionValues(words, i, 1, 0, 2147483647LL, v))
                    return fail(n, "'" + option + "' needs a number from 0 to 2147483647");
                (option == "period" ? block.animation.period : block.animation.loopCount) = (int32_t)v[0];
            }
            else if (option == "kept")
            {
                if (!optionValues(words, i, 1, 0, 4294967295LL, v))
                    return fail(n, "'kept' needs a number from 0 to 4294967295");
                block.animation.kept = (uint32_t)v[0];
            }
            else if (option == "strip")
            {
                if (!optionValues(words, i, 1, 1, kMaxStrip, v))
                    return fail(n,
                                "'strip' needs a number of pictures from 1 to " + std::to_string(kMaxStrip));
                block.animation.stripCount = (int32_t)v[0];
            }
            else
                return fail(n, "unknown animation option '" + option + "'");
        }
        // Neither noted in the surrounding block nor written yet; endBlock does both. Until then
        // frameStatement puts the frames into this block.
        m_openGroups.push_back(std::move(block));
        return true;
    }

    // cursor ID X Y WIDTH HEIGHT and the header's options, at the scene's top level; its image, a
    // child of id 314, follows up to 'end'.
    bool cursorStatement(const std::vector<std::string>& words, int n)
    {
        // A cursor is opened only on an empty stack, so it has no surrounding block and placed()
        // is not needed.
        if (!m_openGroups.empty())
            return fail(n, "the cursor belongs at the scene's top level, outside every group");
        WexHeaderFields fields;
        fields.type = kWexCursorRecordType;
        if (!widgetPlacement(words, n, fields)) return false;
        for (size_t i = 6; i < words.size(); ++i)
        {
            const Option header = headerOption(words, i, fields, n);
            if (header == Option::Failed) return false;
            if (header == Option::Unknown) return fail(n, "unknown cursor option '" + words[i] + "'");
        }
        // Begun like a group, with the record type in the header telling them apart, and ended by
        // endGroup() as well.
        m_writer.beginGroup(fields);
        m_openGroups.push_back(openBlock(n, Block::Cursor));
        return true;
    }

    // buttonset|checkset|pointer|arrowset|droparrow|thumb|track|highlight NAME WIDTH HEIGHT with
    // the image options and their own: a button set's 'idle N' frames after its five, a pointer's
    // 'arrow' or 'busy', an arrow set's 'up', 'down', 'left' or 'right'.
    bool madeSet(const std::vector<std::string>& words, int n)
    {
        const std::string& keyword = words[0];
        WexImageStyle style;
        if (!imageName(words, n, style)) return false;
        // Set before the options, so a 'fill' on the line still wins over the white.
        if (keyword == "pointer") style.fill = {255, 255, 255};
        int32_t idle = 0;
        bool shapeGiven = false;
        for (size_t i = 4; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            std::vector<long long> v;
            if (keyword == "buttonset" && option == "idle")
            {
                if (!optionValues(words, i, 1, 0, kMaxIdleFrames, v))
                    return fail(n, "'idle' needs a number of frames from 0 to " +
                                       std::to_string(kMaxIdleFrames));
                idle = (int32_t)v[0];
                continue;
            }
            if (keyword == "pointer" && (option == "arrow" || option == "busy"))
            {
                style.shape = option == "arrow" ? WexImageShape::Arrow : WexImageShape::Busy;
                shapeGiven = true;
                continue;
            }
            // Worked out for each word but used for an arrow set alone. For the other keywords a
            // word such as 'up' goes on to the image options and ends as unknown.
            const int way = choice(option, {"up", "down", "left", "right"});
            if (keyword == "arrowset" && way >= 0)
            {
                // In the order of the four words passed to choice() above, whose result is the
                // index here.
                constexpr WexImageShape ways[] = {WexImageShape::TriangleUp, WexImageShape::TriangleDown,
                                                  WexImageShape::TriangleLeft, WexImageShape::TriangleRight};
                style.shape = ways[way];
                shapeGiven = true;
                continue;
            }
            const Option taken = imageOption(words, i, style, n);
            if (taken == Option::Failed) return false;
            if (taken == Option::Unknown) return fail(n, "unknown " + keyword + " option '" + option + "'");
        }
        if (keyword == "pointer" && !shapeGiven) return fail(n, "a pointer is 'arrow' or 'busy'");
        if (keyword == "arrowset" && !shapeGiven)
            return fail(n, "an arrow set points up, down, left or right");
        // The single images: a thumb raised with its grip, a track sunken, a highlight outlined.
        if (keyword == "thumb" || keyword == "track")
        {
            // A missing bevel or one of 0 becomes 1, and a larger one is kept, so both images have
            // an edge.
            style.bevel = std::max(1, style.bevel);
            style.sunken = keyword == "track";
            if (keyword == "thumb") style.shape = WexImageShape::Grip;
        }
        if (keyword == "highlight") style.shape = WexImageShape::Outline;
        // These four are single images. They keep the name as given and take any depth that
        // addImages accepts; the sets below go on with the stricter rule.
        if (choice(keyword, {"pointer", "thumb", "track", "highlight"}) >= 0) return addImages(style, n);

        if (style.bitsPerPixel < 24)
            return fail(n, (keyword[0] == 'a' ? "an " : "a ") + keyword + " is of 24 or 32 bits");
        const std::string stem = style.name.substr(0, style.name.size() - 4);
        const std::string extension = style.name.substr(style.name.size() - 4);
        if (keyword == "droparrow") style.shape = WexImageShape::TriangleDown;
        const bool arrows = keyword == "arrowset" || keyword == "droparrow";
        // 'idle' is accepted for a button set alone, so it is 0 here for the check set and the
        // arrow set, which get the plain number of state frames.
        const int32_t frames = keyword == "droparrow" ? kWexDropArrowFrames : kWexButtonStateFrames + idle;
        // A check set goes round twice: first all the frames of the '_off' face, then all of the
        // '_on' face. 'box.bmp' becomes 'box_off.bmp' and 'box_on.bmp' before the frames get their
        // own names.
        for (int32_t set = 0; set < (keyword == "checkset" ? 2 : 1); ++set)
        {
            WexImageStyle face = style;
            if (keyword == "checkset")
            {
                face.name = stem + (set == 0 ? "_off" : "_on") + extension;
                face.shape = set == 0 ? WexImageShape::CheckBox : WexImageShape::CheckTick;
            }
            for (int32_t f = 0; f < frames; ++f)
            {
                const WexImageStyle one = arrows ? arrowFrameStyle(face, f) : buttonFrameStyle(face, f);
                // The frame's style brings its own name, which may be longer than the one checked
                // at the start of the line.
                if (one.name.size() > 82)
                    return fail(n, "the set's image name '" + one.name + "' is longer than 82 characters");
                if (!addImages(one, n)) return false;
            }
        }
        return true;
    }

    // Picks the method for a line by its first word. run() does not pass empty lines, so there is
    // one. Words that open, fill or end a block work on the innermost entry of m_openGroups.
    bool statement(const std::vector<std::string>& words, int n)
    {
        const std::string& keyword = words[0];
        std::vector<long long> v;
        if (keyword == "header") return header(words, n);
        if (keyword == "scene")
        {
            if (!numbers(words, 1, 5, 0, 4294967295LL, v))
                return fail(n, "expected 'scene' and five numbers");
            for (int i = 0; i < 5; ++i)
                m_writer.sceneWords[(size_t)i] = (uint32_t)v[(size_t)i];
            return true;
        }
        if (keyword == "uiversion")
        {
            if (!numbers(words, 1, 1, 0, 4294967295LL, v)) return fail(n, "expected 'uiversion N'");
            m_writer.uiDataVersion = (uint32_t)v[0];
            return true;
        }
        if (keyword == "ids")
        {
            // The count is taken from the line itself, so any number of ids passes, even none.
            // Several 'ids' lines add to one list.
            if (!numbers(words, 1, words.size() - 1, 0, 4294967295LL, v))
                return fail(n, "expected 'ids' and numbers from 0 to 4294967295");
            for (long long id : v)
                m_writer.idList.push_back((uint32_t)id);
            return true;
        }
        if (keyword == "strings")
        {
            if (words.size() != 2 || (words[1] != "typed" && words[1] != "untyped"))
                return fail(n, "expected 'strings typed' or 'strings untyped'");
            m_writer.typedStringList = words[1] == "typed";
            return true;
        }
        // Between an animation's record and its end, every record is one of its frames.
        if (inAnimation() && choice(keyword, {"group", "sprite", "colorframe", "font", "text", "sound",
                                              "button", "pushbutton", "animation", "cursor", "scrollbar",
                                              "listbox", "combobox", "optiongroup", "tooltips"}) >= 0)
            return fail(n, "an animation holds only frames");
        if (keyword == "group") return group(words, n);
        if (choice(keyword, {"scrollbar", "listbox", "combobox", "optiongroup"}) >= 0)
            return widgetGroup(words, n);
        if (keyword == "image") return image(words, n);
        if (keyword == "imageset") return imageSet(words, n);
        if (keyword == "frame" || keyword == "sprite" || keyword == "colorframe")
            return frameStatement(words, n);
        if (keyword == "sound") return sound(words, n);
        if (keyword == "button" || keyword == "pushbutton") return buttonStatement(words, n);
        if (keyword == "animation") return animationStatement(words, n);
        if (keyword == "cursor") return cursorStatement(words, n);
        if (keyword == "tooltips") return toolTipsStatement(words, n);
        if (choice(keyword, {"buttonset", "checkset", "pointer", "arrowset", "droparrow", "thumb", "track",
                             "highlight"}) >= 0)
            return madeSet(words, n);
        if (keyword == "font") return font(words, n);
        if (keyword == "text") return text(words, n);
        if (keyword == "end")
        {
            if (words.size() != 1) return fail(n, "'end' takes nothing after it");
            // endBlock takes the last open block without asking, so an empty stack must be caught
            // here.
            if (m_openGroups.empty()) return fail(n, "'end' without a group to end");
            return endBlock(n);
        }
        if (keyword == "endall")
        {
            if (words.size() != 1) return fail(n, "'endall' takes nothing after it");
            // Runs before any contract is checked and before the writer is told anything. An
            // animation has not been written yet and would be lost here, since only its own 'end'
            // writes it.
            for (const OpenBlock& block : m_openGroups)
                if (block.kind == Block::Cursor || block.kind == Block::Animation)
                    return fail(n, "'endall' cannot end the " +
                                       std::string(block.kind == Block::Cursor ? "cursor" : "animation") +
                                       " of line " + std::to_string(block.line) + "; end it with 'end'");
            // Innermost first, the order in which single 'end' lines would come. The blocks stay
            // on the stack until all have passed, and with none open the statement is accepted.
            for (auto block = m_openGroups.rbegin(); block != m_openGroups.rend(); ++block)
                if (!contract(*block, n, "endall")) return false;
            // Closes in the writer what the loop has checked. Clearing the stack right after keeps
            // both in step, so a later widget counts as top level again.
            m_writer.endAll();
            m_openGroups.clear();
            return true;
        }
        return fail(n, "unknown statement '" + keyword + "'");
    }

    std::string m_fileName;
    WexWriter& m_writer;
    Diagnostic& m_error;
    // The open containers, cursors and animations, innermost last.
    std::vector<OpenBlock> m_openGroups;
    std::map<std::string, int> m_soundFileLines; // each sound file made, with its statement's line
    // Filled by finishFrame, also for frames inside animations, and read once at the end of run().
    std::vector<PendingFrame> m_pendingFrames;
    struct KnownFont
    {
        int16_t index = 0;
        int line = 0;
    };
    std::map<std::string, KnownFont> m_fonts; // by name, with the index the writer gave
    int m_toolTipsLine = 0;                   // the tool-tip container's statement; 0 none yet
};

} // namespace

// The writer is filled while the lines are read, so after false it holds whatever came before the
// failing line and must not be used as a finished file.
bool parseWexDescription(std::string_view text, const std::string& fileName, WexWriter& writer,
                         Diagnostic& error)
{
    Parser parser(fileName, writer, error);
    return parser.run(text);
}

bool loadWexDescription(const std::string& path, WexWriter& writer, Diagnostic& error)
{
    std::string text, reason;
    if (!readTextFile(path, kMaxDescriptionBytes, text, reason))
    {
        return failAt(error, path, 0, reason);
    }
    return parseWexDescription(text, path, writer, error);
}
