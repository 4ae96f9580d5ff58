// Walking the city text file as the game's reader does: the three tables, the city lines, the
// border lines. Everything after the border section is the game's concern alone.
#include "tools/datakit/CityFile.h"

#include "tools/datakit/TerrainDescription.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{

class LineSource
{
public:
    explicit LineSource(std::string_view text) : m_text(text) {}
    // The next line without its line end; false at the end of the text.
    bool next(std::string& line)
    {
        if (m_pos >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) end = m_text.size();
        line.assign(m_text.substr(m_pos, end - m_pos));
        m_pos = end + 1;
        ++m_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    int number() const { return m_number; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    int m_number = 0;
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

// One region table: the count after the header's last blank, then per row a line of three quoted
// texts and, only when they were found, three word-list lines. Leaves the line after the table in
// line (false when the file ended).
bool readTable(LineSource& in, std::string& line, std::vector<std::string>& keys, bool& more)
{
    keys.clear();
    const size_t blank = line.find_last_of(' ');
    const std::string countText = blank == std::string::npos ? line : line.substr(blank + 1);
    long count = std::strtol(countText.c_str(), nullptr, 10);
    for (long row = 0; row < count; ++row)
    {
        if (!in.next(line))
        {
            more = false;
            return true;
        }
        char key[92] = "", form0[92] = "", form1[92] = "";
        if (std::sscanf(line.c_str(), "%*c%91[^\"]%*c %*c%91[^\"]%*c %*c%91[^\"]%*c", key, form0, form1) == 3)
        {
            keys.emplace_back(key);
            for (int list = 0; list < 3; ++list)
            {
                if (!in.next(line))
                {
                    more = false;
                    return true;
                }
            }
        }
        else
        {
            keys.emplace_back(); // an empty row keeps its index
        }
    }
    more = in.next(line);
    return true;
}

bool parseCityLine(const std::string& line, CityRecord& city)
{
    char name[92] = "", shortName[92] = "", abbr[20] = "", state[20] = "", region[20] = "", country[28] = "",
         unused1[12] = "", unused2[8] = "", letters[16] = "";
    int small = 0;
    int t[8];
    int decades[21];
    int fields = 0;
    const char* rest = line.c_str();
    if (line.empty()) return false;
    if (line[0] == '"')
    {
        int used = 0;
        if (std::sscanf(rest, "\"%91[^\"]\" \"%91[^\"]\"%n", name, shortName, &used) != 2) return false;
        rest += used;
        fields = 2;
    }
    else
    {
        int used = 0;
        if (std::sscanf(rest, "%91s %91s%n", name, shortName, &used) != 2) return false;
        rest += used;
        fields = 2;
    }
    fields += std::sscanf(rest,
                          " %19s %19s %d %19s %27s %11s %d %d %d %d %d %d %d %d %7s"
                          " %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %15s",
                          abbr, state, &small, region, country, unused1, &t[0], &t[1], &t[2], &t[3], &t[4],
                          &t[5], &t[6], &t[7], unused2, &decades[0], &decades[1], &decades[2], &decades[3],
                          &decades[4], &decades[5], &decades[6], &decades[7], &decades[8], &decades[9],
                          &decades[10], &decades[11], &decades[12], &decades[13], &decades[14], &decades[15],
                          &decades[16], &decades[17], &decades[18], &decades[19], &decades[20], letters);
    if (fields < 39) return false;
    city.name = name;
    city.abbreviation = abbr;
    city.stateName = state;
    city.regionName = region;
    city.countryName = country;
    for (int i = 0; i < 4; ++i)
    {
        city.tiles[i][0] = t[2 * i];
        city.tiles[i][1] = t[2 * i + 1];
    }
    return true;
}

} // namespace

int findTableRow(const std::vector<std::string>& table, std::string_view name)
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (table[i].size() == name.size() && strncasecmp(table[i].data(), name.data(), name.size()) == 0)
            return (int)i;
    }
    return -1;
}

bool parseCityFile(std::string_view text, const std::string& fileName, CityFile& out, Diagnostics& messages)
{
    out = CityFile{};
    LineSource in(text);
    std::string line;
    if (in.next(line) && line.compare(0, 4, "NORM") != 0)
    {
        messages.push_back(
            Diagnostic{Diagnostic::error, fileName, 1,
                       "the first line must begin with \"NORM\"; the game reads no city from this file"});
        out.complete = false;
        return false;
    }

    bool more = in.next(line);
    if (more && startsWithNoCase(line, "[COUNTRIES]")) readTable(in, line, out.countries, more);
    if (more && startsWithNoCase(line, "[REGIONS]")) readTable(in, line, out.regions, more);
    if (more && startsWithNoCase(line, "[STATES]")) readTable(in, line, out.states, more);

    while (more && (line.empty() || line[0] != '['))
    {
        CityRecord city;
        city.line = in.number();
        if (!parseCityLine(line, city))
        {
            warn(messages, fileName, city.line,
                 "not a city line of 39 fields: the game stops reading the city file here");
            out.complete = false;
            return true;
        }
        city.state = findTableRow(out.states, city.stateName);
        city.region = findTableRow(out.regions, city.regionName);
        city.country = findTableRow(out.countries, city.countryName);
        out.cities.push_back(std::move(city));
        more = in.next(line);
    }

    if (more && line == "[BORDERS]")
    {
        while (in.next(line))
        {
            if (strcasecmp(line.c_str(), "[END_BORDERS]") == 0) break;
            CityBorderLine border;
            border.line = in.number();
            char type = 0;
            if (std::sscanf(line.c_str(), "%d,%d %c %d", &border.x, &border.y, &type, &border.id) == 4)
            {
                border.type = type;
                border.parsed = true;
            }
            else
            {
                warn(messages, fileName, border.line, "the game cannot read this border line (x,y type id)");
            }
            out.borders.push_back(border);
        }
    }
    return true;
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
