// Reading the UI data file's description, statement by statement, with the first error reported
// by line number.
#include "tools/datakit/WexDescription.h"

#include "tools/datakit/DescriptionWords.h"
#include "tools/datakit/TerrainDescription.h"
#include "tools/datakit/WexImageStyle.h"
#include "tools/datakit/WexSound.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace
{

// Descriptions are small; anything far larger is not one.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
constexpr long long kMaxCoordinate = 100000;
constexpr long long kMaxVariants = 64;
constexpr const char* kChannelNames[] = {"background", "control", "alert", "music"};

class Parser
{
public:
    Parser(const std::string& fileName, WexWriter& writer, Diagnostic& error)
        : m_fileName(fileName), m_writer(writer), m_error(error)
    {
    }

    bool run(std::string_view text)
    {
        int n = 0;
        size_t at = 0;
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
        if (!m_openGroups.empty())
            return fail(m_openGroups.back(), "this group is not ended ('end' is missing)");
        return true;
    }

private:
    bool fail(int line, const std::string& text) { return failAt(m_error, m_fileName, line, text); }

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

    // group ID X Y W H [depth N] [sound N] [font N] [modal] [absorb] [hidden] [label T] [tip T] [alttip T]
    bool group(const std::vector<std::string>& words, int n)
    {
        std::vector<long long> v;
        if (words.size() < 6 ||
            !numbers({words.begin(), words.begin() + 6}, 1, 5, -kMaxCoordinate, kMaxCoordinate, v))
            return fail(n, "expected 'group ID X Y WIDTH HEIGHT' and options");
        if (v[0] < -32768 || v[0] > 32767) return fail(n, "the id must be -32768..32767");
        if (v[3] < 0 || v[4] < 0) return fail(n, "the width and height must not be negative");
        WexHeaderFields fields;
        fields.type = 106;
        fields.resId = (int16_t)v[0];
        fields.x = (int32_t)v[1];
        fields.y = (int32_t)v[2];
        fields.width = (int32_t)v[3];
        fields.height = (int32_t)v[4];
        uint32_t modal = 0, absorb = 0;
        for (size_t i = 6; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            if (option == "modal")
                modal = 1;
            else if (option == "absorb")
                absorb = 1;
            else if (option == "hidden")
                fields.startHidden = 1;
            else if (option == "depth" || option == "sound" || option == "font")
            {
                long long value = 0;
                if (i + 1 >= words.size() || !parseInt(words[i + 1], -32768, 32767, value))
                    return fail(n, "'" + option + "' needs a number from -32768 to 32767");
                int16_t& field = option == "depth"   ? fields.depth
                                 : option == "sound" ? fields.soundId
                                                     : fields.fontIndex;
                field = (int16_t)value;
                ++i;
            }
            else if (option == "label" || option == "tip" || option == "alttip")
            {
                if (i + 1 >= words.size()) return fail(n, "'" + option + "' needs a text");
                std::string& field = option == "label" ? fields.label
                                     : option == "tip" ? fields.toolTip
                                                       : fields.altToolTip;
                field = words[i + 1];
                ++i;
            }
            else
                return fail(n, "unknown group option '" + option + "'");
        }
        m_writer.beginGroup(fields, modal, absorb);
        m_openGroups.push_back(n);
        return true;
    }

    // image NAME WIDTH HEIGHT [bits N] [raw|trimmed|jpeg] [permanent] [unindexed] [fill ...]
    //       [gradient ...] [bevel N] [margin N] [noise N] [alpha]
    bool image(const std::vector<std::string>& words, int n)
    {
        std::vector<long long> v;
        if (words.size() < 4 || !numbers({words.begin(), words.begin() + 4}, 2, 2, 1, 8192, v))
            return fail(n, "expected 'image NAME WIDTH HEIGHT' (sizes 1 to 8192) and options");
        WexImageStyle style;
        style.name = words[1];
        style.width = (int32_t)v[0];
        style.height = (int32_t)v[1];
        if (style.name.size() < 5 || style.name[style.name.size() - 4] != '.')
            return fail(n, "an image name ends in a four-character extension such as '.bmp'");
        if (style.name.size() > 82) return fail(n, "an image name holds at most 82 characters");
        for (size_t i = 4; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            auto number = [&](long long lo, long long hi, long long& out)
            { return i + 1 < words.size() && parseInt(words[++i], lo, hi, out); };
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
            long long value = 0;
            if (option == "bits")
            {
                if (!number(8, 32, value) || (value != 8 && value != 16 && value != 24 && value != 32))
                    return fail(n, "'bits' is 8, 16, 24 or 32");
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
                if (!colour(style.fill)) return fail(n, "'fill' needs red, green and blue from 0 to 255");
            }
            else if (option == "gradient")
            {
                if (!colour(style.gradient))
                    return fail(n, "'gradient' needs red, green and blue from 0 to 255");
                style.hasGradient = true;
            }
            else if (option == "bevel" || option == "margin" || option == "noise")
            {
                if (!number(0, option == "noise" ? 127 : 4096, value))
                    return fail(n, "'" + option + "' needs a number from 0 to " +
                                       (option == "noise" ? "127" : "4096"));
                (option == "bevel"    ? style.bevel
                 : option == "margin" ? style.margin
                                      : style.noise) = (int32_t)value;
            }
            else if (option == "alpha")
                style.alphaCompanion = true;
            else
                return fail(n, "unknown image option '" + option + "'");
        }
        if (style.kind == WexImageKind::Jpeg && style.bitsPerPixel != 24 && style.bitsPerPixel != 8)
            return fail(n, "a JPEG image is 8- or 24-bit");
        std::string reason;
        for (const WexImage& made : synthesizeImages(style))
            if (m_writer.addImage(made, &reason) < 0) return fail(n, reason);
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
        fields.channel = (uint32_t)(channel - std::begin(kChannelNames));
        std::vector<WexSoundStyle> sources;
        for (size_t i = 4; i < words.size(); ++i)
        {
            const std::string& option = words[i];
            auto number = [&](long long lo, long long hi, int32_t& out)
            {
                long long value = 0;
                if (i + 1 >= words.size() || !parseInt(words[i + 1], lo, hi, value)) return false;
                out = (int32_t)value;
                ++i;
                return true;
            };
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
        const size_t files = fields.hasVariantCount ? fields.variantCount : 1;
        if (sources.size() != files)
            return fail(n, "expected " + std::to_string(files) +
                               " of 'tone' or 'click', one for each file; found " +
                               std::to_string(sources.size()));
        for (size_t k = 0; k < files; ++k)
        {
            const std::string name =
                fields.hasVariantCount ? soundVariantName(fields.fileName, (int32_t)k) : fields.fileName;
            const auto [it, added] = m_soundFileLines.try_emplace(name, n);
            if (!added)
                return fail(n, "the file '" + name + "' is made already by the sound on line " +
                                   std::to_string(it->second));
            m_writer.addSoundFile({name, wavFile(synthesizeSound(sources[k]))});
        }
        m_writer.addSound(fields);
        return true;
    }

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
        if (keyword == "group") return group(words, n);
        if (keyword == "image") return image(words, n);
        if (keyword == "sound") return sound(words, n);
        if (keyword == "end")
        {
            if (words.size() != 1) return fail(n, "'end' takes nothing after it");
            if (m_openGroups.empty()) return fail(n, "'end' without a group to end");
            m_writer.endGroup();
            m_openGroups.pop_back();
            return true;
        }
        if (keyword == "endall")
        {
            if (words.size() != 1) return fail(n, "'endall' takes nothing after it");
            m_writer.endAll();
            m_openGroups.clear();
            return true;
        }
        return fail(n, "unknown statement '" + keyword + "'");
    }

    std::string m_fileName;
    WexWriter& m_writer;
    Diagnostic& m_error;
    std::vector<int> m_openGroups;               // the line each open group began on
    std::map<std::string, int> m_soundFileLines; // each sound file made, with its statement's line
};

} // namespace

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
