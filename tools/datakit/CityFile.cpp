// Walking the city text file as the game's reader does, with the game's own readers of its parts:
// the line reader, the region tables, the city-line scan and the border-line scan. Only the order
// of the sections is walked here, as the game walks it; everything after the border section is
// the game's concern alone.
#include "tools/datakit/CityFile.h"

#include "tools/datakit/TerrainDescription.h"
#include "world/CityArray.h"
#include "world/RegionTable.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace
{

// The line numbers of the lines the readers take: the line read last ends at the file's position.
class LineCounter
{
public:
    explicit LineCounter(std::string_view text) : m_text(text) {}
    int lineEndingAt(std::FILE* file)
    {
        const long at = std::ftell(file);
        const size_t end = at > 0 ? std::min((size_t)at, m_text.size()) : 0;
        // The line breaks before the line's last character.
        const size_t stop = end > 0 ? end - 1 : 0;
        for (; m_pos < stop; ++m_pos)
            m_breaks += m_text[m_pos] == '\n';
        return m_breaks + 1;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    int m_breaks = 0;
};

bool startsWithNoCase(const std::string& line, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return line.size() >= n && strncasecmp(line.c_str(), prefix, n) == 0;
}

void warn(Diagnostics& messages, const std::string& file, int line, const std::string& text)
{
    messages.push_back(Diagnostic{Diagnostic::warning, file, line, text});
}

std::vector<std::string> keyNames(const CRegionTable& table)
{
    std::vector<std::string> keys;
    for (int i = 0; i < table.GetCount(); ++i)
        keys.push_back(table.GetEntry(i)->m_strKeyName);
    return keys;
}

// The file from its first line on; false when the game would read no city at all.
bool walk(std::FILE* file, LineCounter& lines, const std::string& fileName, CityFile& out,
          Diagnostics& messages)
{
    std::string line;
    if (ReadMapTextLine(file, line) && line.compare(0, 4, "NORM") != 0)
    {
        messages.push_back(
            Diagnostic{Diagnostic::error, fileName, 1,
                       "the first line must begin with \"NORM\"; the game reads no city from this file"});
        out.complete = false;
        return false;
    }

    CRegionTable countries, regions, states;
    bool more = ReadMapTextLine(file, line);
    auto table = [&](const char* header, CRegionTable& into)
    {
        if (!more || !startsWithNoCase(line, header)) return;
        into.ReadFromFile(file, line);
        more = !std::feof(file) || !line.empty();
    };
    table("[COUNTRIES]", countries);
    table("[REGIONS]", regions);
    table("[STATES]", states);
    out.countries = keyNames(countries);
    out.regions = keyNames(regions);
    out.states = keyNames(states);

    while (more && (line.empty() || line[0] != '['))
    {
        CityRecord city;
        city.line = lines.lineEndingAt(file);
        CityLineFields fields;
        if (!ScanCityLine(line, fields))
        {
            warn(messages, fileName, city.line,
                 "not a city line of 39 fields, each word within its width: the game stops reading the "
                 "city file here");
            out.complete = false;
            return true;
        }
        city.name = fields.name;
        city.abbreviation = fields.abbreviation;
        city.stateName = fields.state;
        city.regionName = fields.region;
        city.countryName = fields.country;
        city.state = states.FindByName(fields.state.c_str());
        city.region = regions.FindByName(fields.region.c_str());
        city.country = countries.FindByName(fields.country.c_str());
        for (int i = 0; i < 4; ++i)
        {
            city.tiles[i][0] = fields.tiles[2 * i];
            city.tiles[i][1] = fields.tiles[2 * i + 1];
        }
        out.cities.push_back(std::move(city));
        more = ReadMapTextLine(file, line);
    }

    if (more && line == "[BORDERS]")
    {
        while (ReadMapTextLine(file, line))
        {
            if (IsBorderSectionEnd(line)) break;
            CityBorderLine border;
            border.line = lines.lineEndingAt(file);
            border.parsed = ScanBorderLine(line, border.x, border.y, border.type, border.id) == 4;
            if (!border.parsed)
                warn(messages, fileName, border.line, "the game cannot read this border line (x,y type id)");
            out.borders.push_back(border);
        }
    }
    return true;
}

} // namespace

bool parseCityFile(std::string_view text, const std::string& fileName, CityFile& out, Diagnostics& messages)
{
    out = CityFile{};
    // An empty file has no first line to refuse, and no city.
    if (text.empty()) return true;
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!file)
    {
        out.complete = false;
        messages.push_back(Diagnostic{Diagnostic::error, fileName, 0, "cannot read the file"});
        return false;
    }
    LineCounter lines(text);
    const bool read = walk(file, lines, fileName, out, messages);
    std::fclose(file);
    return read;
}

bool readCityFile(const std::string& path, CityFile& out, Diagnostics& messages)
{
    std::string text, reason;
    if (!readTextFile(path, cityfile::kMaxFileBytes, text, reason))
    {
        out = CityFile{};
        out.complete = false;
        messages.push_back(Diagnostic{Diagnostic::error, path, 0, reason});
        return false;
    }
    return parseCityFile(text, path, out, messages);
}
