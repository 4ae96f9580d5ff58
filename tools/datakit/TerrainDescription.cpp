// Reading the terrain description, line by line, with the first error reported by line number.
#include "tools/datakit/TerrainDescription.h"

#include "tools/datakit/DescriptionWords.h"
#include "tools/datakit/TerrainTypes.h"

#include <fstream>

namespace
{

// Turns the text of a terrain description into a TerrainDescription, or into one Diagnostic for
// the first problem. The loader reads the file whole and hands its text to a Parser, which goes
// line by line: 'format' first, then 'seed' and 'size' in either order, then the shapes. A header
// such as 'river width=3' appends a shape and puts the parser into shape mode, where lines are
// points until 'end' leaves it again. This table supplies both the words read and the names
// printed, so its order must stay that of ShapeKind.
const char* const kKindNames[] = {"coast", "lake",      "forest", "farm",  "desert",
                                  "swamp", "mountains", "river",  "border"};

// Sets kind on a match and leaves it alone otherwise, so look at the result first. The table
// position becomes the enum value by a plain cast: 'farm' is at index 3, and ShapeKind::farm is 3.
bool findKind(const std::string& word, ShapeKind& kind)
{
    for (int i = 0; i < (int)(sizeof kKindNames / sizeof kKindNames[0]); ++i)
    {
        if (word == kKindNames[i])
        {
            kind = (ShapeKind)i;
            return true;
        }
    }
    return false;
}

// One object serves one text: run() resets the output, but not the flags, the shape mode or the
// point count, which a second run would inherit.
class Parser
{
public:
    Parser(const std::string& fileName, TerrainDescription& out, Diagnostic& error)
        : m_fileName(fileName), m_out(out), m_error(error)
    {
    }

    // Stops at the first problem. The output then still holds what was parsed before it, so a
    // caller must not use it after false.
    bool run(std::string_view text)
    {
        m_out = TerrainDescription{};
        if (text.size() > terrainfile::kMaxFileBytes) return fail(0, "the file is larger than 16 MiB");
        size_t pos = 0;
        int lineNumber = 0;
        while (pos < text.size())
        {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            // Measured before the carriage return comes off, so in a file with CRLF line ends that
            // character counts towards the limit.
            if (line.size() > terrainfile::kMaxLineChars)
                return fail(lineNumber, "line longer than 65536 characters");
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!parseLine(line, lineNumber)) return false;
        }
        // The text ended inside a shape. The error goes to the shape's header line, because the
        // last line would not show which shape was left open.
        if (m_inShape)
        {
            return fail(m_out.shapes.back().line,
                        std::string("'") + shapeKindName(m_out.shapes.back().kind) + "' has no 'end'");
        }
        if (m_out.format == 0) return fail(lineNumber, "the file has no 'format 1' statement");
        if (!m_haveSeed) return fail(lineNumber, "the file has no 'seed' statement");
        if (!m_haveSize) return fail(lineNumber, "the file has no 'size' statement");
        return true;
    }

private:
    bool fail(int line, const std::string& text) { return failAt(m_error, m_fileName, line, text); }

    bool parseLine(std::string_view line, int n)
    {
        std::vector<std::string> words;
        std::string problem;
        if (!tokenize(line, words, problem)) return fail(n, problem);
        if (words.empty()) return true;
        // Inside a shape a line is points or 'end', so the statement checks below see only lines
        // between shapes.
        if (m_inShape) return parseShapeLine(words, n);

        const std::string& word = words[0];
        // A format of 0 means none was accepted yet. It can serve as the flag because parseInt
        // below takes nothing under 1.
        if (m_out.format == 0 && word != "format")
            return fail(n, "the first statement must be 'format 1', not '" + word + "'");
        if (word == "format")
        {
            long long v = 0;
            if (m_out.format != 0) return fail(n, "'format' given twice");
            if (words.size() != 2 || !parseInt(words[1], 1, 1000, v)) return fail(n, "expected 'format 1'");
            if (v != terrainfile::kFormatVersion)
                return fail(n, "format " + words[1] + " is not known; this reader reads format 1");
            m_out.format = (int)v;
            return true;
        }
        if (word == "seed" || word == "size")
        {
            if (!m_out.shapes.empty()) return fail(n, "'" + word + "' must come before the first shape");
            if (word == "seed")
            {
                long long v = 0;
                if (m_haveSeed) return fail(n, "'seed' given twice");
                if (words.size() != 2 || !parseInt(words[1], 0, 4294967295LL, v))
                    return fail(n, "expected 'seed N' with N from 0 to 4294967295");
                m_out.seed = (uint32_t)v;
                m_haveSeed = true;
                return true;
            }
            long long w = 0, h = 0;
            if (m_haveSize) return fail(n, "'size' given twice");
            if (words.size() != 3 || !parseInt(words[1], 1, 1000, w) || !parseInt(words[2], 1, 1000, h))
                return fail(n, "expected 'size WIDTH HEIGHT', each from 1 to 1000");
            m_out.width = (int)w;
            m_out.height = (int)h;
            m_haveSize = true;
            return true;
        }
        if (word == "end") return fail(n, "'end' without a shape");
        ShapeKind kind;
        if (!findKind(word, kind))
        {
            // A digit or a minus sign here means points without an open shape, so the message says
            // that instead of 'unknown statement'.
            if ((word[0] >= '0' && word[0] <= '9') || word[0] == '-')
                return fail(n, "points outside a shape (a shape starts with its kind, e.g. 'coast')");
            return fail(n, "unknown statement '" + word + "'");
        }
        if (!m_haveSeed || !m_haveSize) return fail(n, "'seed' and 'size' must come before the first shape");
        if (m_out.shapes.size() >= terrainfile::kMaxShapes) return fail(n, "more than 10000 shapes");
        return startShape(kind, words, n);
    }

    // Reads the options into a local shape and appends it only when every check has passed, so
    // shapes.back() has a complete header while m_inShape is true. An option given twice keeps its
    // later value, except the border's kind word, whose repetition is refused.
    bool startShape(ShapeKind kind, const std::vector<std::string>& words, int n)
    {
        TerrainShape shape;
        shape.kind = kind;
        shape.line = n;
        const std::string kindName = shapeKindName(kind);
        bool haveHeight = false, haveId = false, haveBorderKind = false;
        for (size_t i = 1; i < words.size(); ++i)
        {
            const std::string& word = words[i];
            if (kind == ShapeKind::border && (word == "international" || word == "region"))
            {
                if (haveBorderKind) return fail(n, "a border is either 'international' or 'region', once");
                shape.international = word == "international";
                haveBorderKind = true;
                continue;
            }
            const size_t eq = word.find('=');
            // Something must stand before the '=': 'name=' is accepted and gives an empty name,
            // while '=3' is refused.
            if (eq == std::string::npos || eq == 0)
                return fail(n,
                            "'" + word + "' is not an option of " + kindName + " (options are name=value)");
            const std::string key = word.substr(0, eq);
            const std::string value = word.substr(eq + 1);
            long long v = 0;
            if (key == "name")
            {
                shape.name = value;
            }
            else if (key == "rough" && kind != ShapeKind::river && kind != ShapeKind::border)
            {
                if (!parseInt(value, 0, terrainfile::kMaxRough, v)) return fail(n, "rough must be 0..8");
                shape.rough = (int)v;
            }
            else if (key == "width" && (kind == ShapeKind::mountains || kind == ShapeKind::river))
            {
                if (!parseInt(value, 1, terrainfile::kMaxWidth, v)) return fail(n, "width must be 1..50");
                shape.width = (int)v;
            }
            else if (key == "height" && kind == ShapeKind::mountains)
            {
                if (!parseInt(value, 1, 3, v)) return fail(n, "height must be 1, 2 or 3");
                shape.height = (int)v;
                haveHeight = true;
            }
            else if (key == "id" && kind == ShapeKind::border)
            {
                if (!parseInt(value, 0, 127, v)) return fail(n, "a border id must be 0..127");
                shape.borderId = (int)v;
                haveId = true;
            }
            else if (key == "water" && kind == ShapeKind::lake)
            {
                if (value == "ocean")
                    shape.water = TERRAIN_TYPE_OCEAN;
                else if (value == "shallow")
                    shape.water = TERRAIN_TYPE_SHALLOW;
                else
                    return fail(n, "water must be 'ocean' or 'shallow'");
            }
            else
            {
                return fail(n, "'" + key + "' is not an option of " + kindName);
            }
        }
        if (kind == ShapeKind::mountains && !haveHeight) return fail(n, "mountains need height=1, 2 or 3");
        if (kind == ShapeKind::border && !haveId) return fail(n, "a border needs id=N (0..127)");
        if (kind == ShapeKind::border && !haveBorderKind)
            return fail(n, "a border needs the word 'international' or 'region'");
        m_out.shapes.push_back(std::move(shape));
        m_inShape = true;
        return true;
    }

    // Adds to the last shape in place. No shape is appended while one is open, so the reference
    // stays valid throughout.
    bool parseShapeLine(const std::vector<std::string>& words, int n)
    {
        TerrainShape& shape = m_out.shapes.back();
        const std::string kindName = shapeKindName(shape.kind);
        if (words[0] == "end")
        {
            if (words.size() != 1) return fail(n, "nothing may follow 'end'");
            // Three corners are the least that enclose an area, two points the least that make a
            // line.
            const size_t need = isPolygonKind(shape.kind) ? 3 : 2;
            if (shape.points.size() < need)
            {
                return fail(n, kindName + " started on line " + std::to_string(shape.line) +
                                   " needs at least " + std::to_string(need) + " points");
            }
            m_inShape = false;
            return true;
        }
        // A keyword where points should be means the shape was not closed, so the message names
        // the line it started on.
        if (findKindWord(words[0]))
            return fail(n, kindName + " started on line " + std::to_string(shape.line) + " has no 'end'");
        const bool widthAllowed = shape.kind == ShapeKind::mountains || shape.kind == ShapeKind::river;
        const std::string form = widthAllowed ? "x,y or x,y,w" : "x,y";
        for (const std::string& word : words)
        {
            // m_points runs over all shapes, so the limit holds for the whole file and not for one
            // shape.
            if (m_points >= terrainfile::kMaxPoints) return fail(n, "more than 200000 points");
            std::vector<std::string_view> parts;
            std::string_view rest(word);
            // Four parts are enough to see that there are too many: '1,2,3,4,5,6' stops at four
            // and is refused below without cutting up the rest.
            while (parts.size() < 4)
            {
                const size_t comma = rest.find(',');
                parts.push_back(rest.substr(0, comma));
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
            if (parts.size() < 2 || parts.size() > (widthAllowed ? 3u : 2u))
                return fail(n, "'" + word + "' is not a point (" + form + ")");
            // '10,20' leaves w at -1, so the point takes its shape's width; '10,20,4' stores 4.
            long long x = 0, y = 0, w = -1;
            if (!parseInt(parts[0], terrainfile::kMinCoordinate, terrainfile::kMaxCoordinate, x) ||
                !parseInt(parts[1], terrainfile::kMinCoordinate, terrainfile::kMaxCoordinate, y))
                return fail(n, "'" + word + "': coordinates must be whole numbers from -1000 to 2000");
            if (parts.size() == 3 && !parseInt(parts[2], 1, terrainfile::kMaxWidth, w))
                return fail(n, "'" + word + "': a width must be 1..50");
            shape.points.push_back(TerrainPoint{(int)x, (int)y, (int)w});
            ++m_points;
        }
        return true;
    }

    static bool findKindWord(const std::string& word)
    {
        ShapeKind kind;
        return findKind(word, kind) || word == "seed" || word == "size" || word == "format";
    }

    const std::string& m_fileName;
    TerrainDescription& m_out;
    Diagnostic& m_error;
    bool m_haveSeed = false;
    bool m_haveSize = false;
    bool m_inShape = false;
    size_t m_points = 0;
};

} // namespace

// A value outside the enum, as a cast can produce, gives '?' instead of a read past the table.
const char* shapeKindName(ShapeKind kind)
{
    const int i = (int)kind;
    return i >= 0 && i < (int)(sizeof kKindNames / sizeof kKindNames[0]) ? kKindNames[i] : "?";
}

bool isPolygonKind(ShapeKind kind)
{
    return kind != ShapeKind::mountains && kind != ShapeKind::river && kind != ShapeKind::border;
}

bool parseTerrainDescription(std::string_view text, const std::string& fileName, TerrainDescription& out,
                             Diagnostic& error)
{
    Parser parser(fileName, out, error);
    return parser.run(text);
}

// The size is tested before each append, so out does not grow past maxBytes and a file of exactly
// that size is accepted. On failure out is empty.
bool readTextFile(const std::string& path, size_t maxBytes, std::string& out, std::string& reason)
{
    out.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        reason = "cannot open the file";
        return false;
    }
    char buffer[65536];
    while (file)
    {
        // The last read usually fills part of the buffer and sets the fail state, yet gcount still
        // tells how much arrived. Those bytes are appended before the loop condition ends the
        // loop.
        file.read(buffer, sizeof buffer);
        const std::streamsize got = file.gcount();
        if (got <= 0) break;
        if (out.size() + (size_t)got > maxBytes)
        {
            reason = "the file is larger than " + std::to_string(maxBytes) + " bytes";
            out.clear();
            return false;
        }
        out.append(buffer, (size_t)got);
    }
    // Reaching the end of the file sets eof and fail but not bad, so this catches real read
    // errors.
    if (file.bad())
    {
        reason = "cannot read the file";
        out.clear();
        return false;
    }
    return true;
}

bool loadTerrainDescription(const std::string& path, TerrainDescription& out, Diagnostic& error)
{
    std::string text, reason;
    if (!readTextFile(path, terrainfile::kMaxFileBytes, text, reason))
    {
        // The parser resets the output itself; this covers the case where it is not reached.
        out = TerrainDescription{};
        error = Diagnostic{Diagnostic::error, path, 0, reason};
        return false;
    }
    return parseTerrainDescription(text, path, out, error);
}
