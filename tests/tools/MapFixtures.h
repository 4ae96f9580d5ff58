// Small city text files for the map generator's tests, written in the game's city file format:
// one country, the given regions and states (each row with its three empty word lists), city
// lines of 39 fields, and optional border lines.
#pragma once

#include <string>
#include <vector>

struct FixtureCity
{
    std::string abbreviation;
    std::string state;
    std::string region;
    std::vector<int> tiles; // x0 y0 [x1 y1 ...], up to four tiles
};

inline std::string fixtureTable(const char* header, const std::vector<std::string>& rows)
{
    std::string text = std::string(header) + " " + std::to_string(rows.size()) + "\n";
    for (const std::string& row : rows)
        text += "\"" + row + "\" \"" + row + "\" \"" + row + "\"\n words 0\n words 0\n words 0\n";
    return text;
}

inline std::string fixtureCityFile(const std::vector<std::string>& regions,
                                   const std::vector<std::string>& states,
                                   const std::vector<FixtureCity>& cities,
                                   const std::vector<std::string>& borderLines = {})
{
    std::string text = "NORM test map\n";
    text += fixtureTable("[COUNTRIES]", {"USA"});
    text += fixtureTable("[REGIONS]", regions);
    text += fixtureTable("[STATES]", states);
    for (const FixtureCity& city : cities)
    {
        text += city.abbreviation + "_city " + city.abbreviation + " " + city.abbreviation + " " +
                city.state + " 0 " + city.region + " USA x";
        for (size_t i = 0; i < 8; ++i)
            text += " " + std::to_string(i < city.tiles.size() ? city.tiles[i] : -1);
        text += " x";
        for (int decade = 0; decade < 21; ++decade)
            text += " " + std::to_string(10 + decade);
        text += " CG\n";
    }
    if (!borderLines.empty())
    {
        text += "[BORDERS]\n";
        for (const std::string& line : borderLines)
            text += line + "\n";
        text += "[END_BORDERS]\n";
    }
    return text;
}
