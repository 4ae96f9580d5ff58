// The city array: the city text file, the old city block, neighbour building and the checks that
// follow reading.
#include "world/CityArray.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/MoneyText.h"
#include "lib/VersionedArchive.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "world/RegionTable.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{

// The least an old city record takes: its fixed part and three empty strings.
constexpr int64_t kMinCityRecordBytes = 74 + 3;
// The letter's position sets the flag, not its presence: readCityLine compares letter k of the
// field with letter k here, case included. "CG" sets the first two letter flags, while "GC" sets
// none.
constexpr char kCityLetters[9] = "CGTOMFPB";

void logBadLine(const std::string& line)
{
    LogLine(LOG_ERROR, "Error reading line: %s", line.c_str());
}

// A line shorter than the prefix gives false, because compare then sees only the shorter text.
bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool startsWithNoCase(const std::string& line, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return line.size() >= n && strncasecmp(line.c_str(), prefix, n) == 0;
}

// Reads a line's fields the way the file's scan formats do: blanks before a field are skipped, a
// word runs to the next blank, a number is a sign and digits. Every word has a width: a longer one
// makes the field unreadable rather than spilling into the next.
class FieldScanner
{
public:
    // The scanner keeps a bare pointer into the caller's string, so that string must outlive it
    // and stay unchanged. The terminating zero is what stops every loop.
    explicit FieldScanner(const std::string& line) : m_p(line.c_str()) {}

    static bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    void skipBlanks()
    {
        while (isBlank(*m_p))
            ++m_p;
    }
    // The word is passed over before its length is checked, so a failure leaves the scanner behind
    // an overlong word and out untouched. Callers give up at the first false and do not read on.
    bool word(std::string& out, size_t width)
    {
        skipBlanks();
        const char* start = m_p;
        while (*m_p && !isBlank(*m_p))
            ++m_p;
        const size_t n = (size_t)(m_p - start);
        if (n == 0 || n > width) return false;
        out.assign(start, n);
        return true;
    }
    // A text between double quotes; blanks before the opening quote are skipped.
    bool quoted(std::string& out, size_t width)
    {
        skipBlanks();
        if (*m_p != '"') return false;
        const char* start = ++m_p;
        while (*m_p && *m_p != '"')
            ++m_p;
        const size_t n = (size_t)(m_p - start);
        // A missing closing quote and an empty pair of quotes both make the field unreadable. The
        // closing quote is stepped over only on success.
        if (*m_p != '"' || n == 0 || n > width) return false;
        out.assign(start, n);
        ++m_p;
        return true;
    }
    // On failure value is untouched and the sign is not consumed; only the blanks before it are. A
    // sign with no digit after it fails.
    bool integer(int32_t& value)
    {
        skipBlanks();
        const char* q = m_p;
        bool negative = false;
        if (*q == '+' || *q == '-') negative = *q++ == '-';
        if (*q < '0' || *q > '9') return false;
        int64_t v = 0;
        while (*q >= '0' && *q <= '9')
        {
            // Growth stops once v has passed INT32_MAX, so v cannot overflow 64 bits however many
            // digits follow, yet every digit is still consumed. "99999999999" stops at 9999999999
            // and is clamped to 2147483647.
            if (v <= INT32_MAX) v = v * 10 + (*q - '0');
            ++q;
        }
        if (negative) v = -v;
        value = (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
        m_p = q;
        return true;
    }
    // A 16-bit number as the file's short fields take it.
    bool shortInteger(int16_t& value)
    {
        int32_t v = 0;
        if (!integer(v)) return false;
        // The low 16 bits are kept, not the nearest short value: 65535 becomes -1 and 40000
        // becomes -25536.
        value = (int16_t)(uint16_t)(uint32_t)v;
        return true;
    }
    // Blanks are not skipped here, so "12 ,5" fails at the comma, while "12, 5" is accepted
    // because integer skips blanks before the second number.
    bool literal(char c)
    {
        if (*m_p != c) return false;
        ++m_p;
        return true;
    }

private:
    const char* m_p;
};

// The port icon's offset: the line's last blank-separated token read as "%d,%d".
bool scanPortOffset(const std::string& line, int32_t& dx, int32_t& dy)
{
    // The token is searched from the end of the line, so its place does not depend on how many
    // fields come before it. With "CG 12,-5" at the end the offset is (12,-5); with "12, -5" the
    // last token is only "-5" and the read fails.
    size_t end = line.size();
    while (end > 0 && FieldScanner::isBlank(line[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !FieldScanner::isBlank(line[start - 1]))
        --start;
    // A named copy, because the scanner points into it until the return.
    const std::string token = line.substr(start, end - start);
    FieldScanner in(token);
    return in.integer(dx) && in.literal(',') && in.integer(dy);
}

// Writes the low byte first whatever the byte order of the machine: -2, which is 0xFFFE, is stored
// as FE FF.
void putLE16(uint8_t* p, int16_t v)
{
    p[0] = (uint8_t)((uint16_t)v & 0xFF);
    p[1] = (uint8_t)((uint16_t)v >> 8);
}

} // namespace

// The fields are read strictly in file order and the two unused words are read only to get past
// them. A false return may leave out partly filled. Text after the letters is not looked at;
// readCityLine takes the port offset from there.
bool ScanCityLine(const std::string& line, CityLineFields& out)
{
    FieldScanner in(line);
    std::string unused;
    // Only a quote in the very first column selects the quoted form, and then both names need
    // quotes. Without quotes a name cannot hold a blank, since the rest of it would be taken as
    // the next field.
    if (!line.empty() && line[0] == '"')
    {
        if (!in.quoted(out.name, kCityNameMax) || !in.quoted(out.shortName, kCityNameMax)) return false;
    }
    else if (!in.word(out.name, kCityNameMax) || !in.word(out.shortName, kCityNameMax))
    {
        return false;
    }
    if (!in.word(out.abbreviation, kCityKeyMax) || !in.word(out.state, kCityKeyMax) ||
        !in.integer(out.smallNumber) || !in.word(out.region, kCityKeyMax) ||
        !in.word(out.country, kCityCountryMax) || !in.word(unused, 11))
        return false;
    for (int32_t& v : out.tiles)
        if (!in.integer(v)) return false;
    if (!in.word(unused, 7)) return false;
    for (int32_t& v : out.decades)
        if (!in.integer(v)) return false;
    return in.word(out.letters, kCityLettersMax);
}

// 1857 gives decade 2 and year 7. 2045 is 215 years on, so the decade is held at 20, the rest
// would be 15, and the year within it becomes 0. The subtraction is done in 64 bits so that an
// extreme year cannot overflow.
void SplitYearToDecade(int year, int& decade, int& yearInDecade)
{
    const int64_t d = std::max<int64_t>((int64_t)year - kCityFirstDecadeYear, 0);
    decade = (int)std::min<int64_t>(d / 10, kCityDecadeCount - 1);
    const int64_t rest = d - 10 * (int64_t)decade;
    yearInDecade = rest >= 0 && rest <= 9 ? (int)rest : 0;
}

CCityArray::~CCityArray()
{
    DeleteAll();
}

// Null also comes back for an empty slot inside the array, so a valid index alone does not promise
// a city.
CCity* CCityArray::GetCity(int index) const
{
    return index >= 0 && index < (int)m_cities.size() ? m_cities[(size_t)index] : nullptr;
}

// The lookup compares addresses only and does not read through the pointer, which is what lets a
// stale pointer be asked about.
int CCityArray::IndexOf(const CCity* city) const
{
    if (!city) return -1;
    auto it = m_slots.find(city);
    return it == m_slots.end() ? -1 : it->second;
}

// Keeps the slot array and the reverse map in step, so cities should enter the array only through
// here. A city already in the slot would be replaced without being deleted; the callers pass an
// empty or a new slot.
void CCityArray::store(int index, CCity* city)
{
    if (index >= (int)m_cities.size()) m_cities.resize((size_t)index + 1, nullptr);
    m_cities[(size_t)index] = city;
    m_slots[city] = index;
}

CCity* CCityArray::CreateCity(const int32_t* tiles, int count)
{
    // Gaps are reused before the array grows, so the limit matters only when appending. The
    // highest slot is then 65534, which fits the 16-bit id and cannot be taken for the "no city"
    // value.
    int slot = -1;
    for (size_t i = 0; i < m_cities.size() && slot < 0; ++i)
        if (!m_cities[i]) slot = (int)i;
    if (slot < 0)
    {
        if ((int)m_cities.size() >= kMaxCities)
        {
            LogLine(LOG_ERROR, "CCityArray::CreateCity: all %d city ids are in use", kMaxCities);
            return nullptr;
        }
        slot = (int)m_cities.size();
    }
    CCity* city = new CCity(tiles, count);
    city->SetId((uint16_t)slot);
    store(slot, city);
    return city;
}

// Tiles off the grid are skipped. When two cities claim one tile, the one linked last gets it.
void CCityArray::LinkCityToTiles(CTileGrid& grid, CCity* city)
{
    if (!city) return;
    for (int k = 0; k < kCityTileCount; ++k)
    {
        if (!city->IsTileUsed(k)) continue;
        if (CTile* tile = grid.GetTileAt(city->GetTileX(k), city->GetTileY(k))) tile->SetCity(city);
    }
}

void CCityArray::DeleteAll()
{
    // An empty array returns before the game is asked for its grid. With cities present, the
    // destructor comes through here too, so the game's tile grid must still exist at that time.
    if (m_cities.empty()) return;
    // No tile of the map is left pointing to a city that is gone.
    CTileGrid& grid = GetGame().GetTileGrid();
    for (CCity* city : m_cities)
    {
        if (!city) continue;
        for (int k = 0; k < kCityTileCount; ++k)
        {
            CTile* tile =
                city->IsTileUsed(k) ? grid.GetTileAt(city->GetTileX(k), city->GetTileY(k)) : nullptr;
            // The tile may have been taken over by another city, so it is cleared only while it
            // still points to this one.
            if (tile && tile->GetCity() == city) tile->SetCity(nullptr);
        }
        delete city;
    }
    m_cities.clear();
    m_slots.clear();
}

// With duplicate keys the lowest slot wins, so pair and animation lines can never reach the later
// city.
CCity* CCityArray::FindByKey(const char* abbreviation) const
{
    if (!abbreviation) return nullptr;
    for (CCity* city : m_cities)
        if (city && strcasecmp(city->GetAbbreviation().c_str(), abbreviation) == 0) return city;
    return nullptr;
}

// The city is created only once the whole line has scanned, so a bad line leaves no half-filled
// city behind. State, region and country are looked up by key in the grid's tables, which is why
// those sections have to be read before the city lines.
CCityArray::ReadFailure CCityArray::readCityLine(const std::string& line)
{
    CityLineFields fields;
    if (!ScanCityLine(line, fields))
    {
        logBadLine(line);
        return READ_BAD_INPUT;
    }
    CTileGrid& grid = GetGame().GetTileGrid();
    CCity* city = CreateCity(fields.tiles, kCityTileCount);
    if (!city)
    {
        logBadLine(line);
        return READ_BAD_INPUT;
    }
    LinkCityToTiles(grid, city);
    city->SetNames(fields.name, fields.shortName, fields.abbreviation);
    city->SetDecadeTable(fields.decades);
    city->SetState(grid.FindState(fields.state.c_str()));
    city->SetRegion((uint16_t)grid.FindRegion(fields.region.c_str()));
    city->SetCountry(grid.FindCountry(fields.country.c_str()));

    // The mask keeps the number from the file inside its own bits. Letters past the eighth are
    // accepted by the scan but set nothing.
    uint32_t flags = (uint32_t)fields.smallNumber & CITY_FLAG_SMALL_NUMBER_MASK;
    for (int k = 0; k < 8 && k < (int)fields.letters.size(); ++k)
        if (fields.letters[(size_t)k] == kCityLetters[k]) flags |= 1u << (CITY_FLAG_LETTERS_SHIFT + k);
    if (flags & CITY_FLAG_PORT)
    {
        // A port starts with a count of exactly 1, replacing whatever the count bits held.
        flags = (flags & ~CITY_FLAG_PORT_COUNT_MASK) | (1u << CITY_FLAG_PORT_COUNT_SHIFT);
        int32_t dx = -1, dy = -1;
        if (!scanPortOffset(line, dx, dy))
        {
            LogLine(LOG_WARNING, "Could not get port icon offset, assuming (-1,-1)");
            // Both are set again because a failed scan may already have changed dx.
            dx = dy = -1;
        }
        city->SetPortIconOffset(dx, dy);
    }
    city->SetFlags(flags);
    return READ_OK;
}

// The line is a key and four comma-joined pairs, such as "KEY 1,2 3,4 5,6 7,8". A key that names
// no city returns READ_UNEXPECTED, which ends the reading of the whole file.
CCityArray::ReadFailure CCityArray::readAnimationLine(const std::string& line)
{
    FieldScanner in(line);
    std::string key;
    int16_t points[8] = {};
    bool whole = in.word(key, kAnimationKeyMax);
    for (int i = 0; whole && i < 4; ++i)
        whole = in.shortInteger(points[2 * i]) && in.literal(',') && in.shortInteger(points[2 * i + 1]);
    if (!whole)
    {
        logBadLine(line);
        return READ_BAD_INPUT;
    }
    const CCity* city = FindByKey(key.c_str());
    if (!city) return READ_UNEXPECTED;
    // The eight numbers take the first 16 bytes, so kBorderNameSize must not fall below that.
    uint8_t bytes[kBorderNameSize];
    for (int i = 0; i < 8; ++i)
        putLE16(bytes + 2 * i, points[i]);
    GetGame().GetTileGrid().GetBorders().add(new CBorder(city->GetId(), bytes));
    return READ_OK;
}

// A pair is recorded on the first city only; BuildNeighbours makes it work both ways. An illegal
// pair beats a mandatory one with the same first and second city, which relies on the illegal
// section having been read earlier.
CCityArray::ReadFailure CCityArray::readPairLine(const std::string& line, bool mandatory)
{
    FieldScanner in(line);
    std::string keyA, keyB;
    if (!in.word(keyA, kCityKeyMax) || !in.word(keyB, kCityKeyMax))
    {
        logBadLine(line);
        return READ_BAD_INPUT;
    }
    CCity* a = FindByKey(keyA.c_str());
    const CCity* b = FindByKey(keyB.c_str());
    if (!a || !b) return READ_UNEXPECTED;
    if (!mandatory)
        a->AddIllegalPartner(b->GetId());
    else if (!a->IsIllegalPartner(b->GetId()))
        a->AddMandatoryPartner(b->GetId());
    return READ_OK;
}

// The line variable is a look-ahead: each section stops with the next header in it, and the
// following test decides on that. Every section may be absent, but the order is fixed. A header
// out of order matches none of the later tests, so the rest of the file is ignored and the result
// is still READ_OK.
CCityArray::ReadFailure CCityArray::readTextFile(std::FILE* file)
{
    std::string line;
    const bool any = ReadMapTextLine(file, line);
    if (std::ferror(file)) return READ_FILE;
    // A wrong first line returns before DeleteAll, so the cities already held survive. A file with
    // no line at all passes this test and leaves an empty array, which CalcCities later counts as
    // a failure.
    if (any && !startsWith(line, "NORM"))
    {
        platform::showMessageBox(nullptr, "City Text File -- bad first line.", platform::kMessageBoxError);
        LogLine(LOG_ERROR, "City Text File bad first line: %s", line.c_str());
        return READ_BAD_INPUT;
    }
    DeleteAll();

    CTileGrid& grid = GetGame().GetTileGrid();
    bool more = ReadMapTextLine(file, line);
    if (more && startsWithNoCase(line, "[COUNTRIES]"))
    {
        grid.GetCountryTable().ReadFromFile(file, line);
        // The end of the file may be met while the last line is being read, so there is nothing
        // more only when the file has ended and the line is empty too.
        more = !std::feof(file) || !line.empty();
    }
    if (more && startsWithNoCase(line, "[REGIONS]"))
    {
        grid.GetRegionTable().ReadFromFile(file, line);
        more = !std::feof(file) || !line.empty();
    }
    if (more && startsWithNoCase(line, "[STATES]"))
    {
        grid.GetStateTable().ReadFromFile(file, line);
        more = !std::feof(file) || !line.empty();
    }

    // Any line not starting with '[' counts as a city line, an empty one included, and the first
    // that fails stops the reading with the earlier cities kept.
    while (more && (line.empty() || line[0] != '['))
    {
        if (ReadFailure failure = readCityLine(line)) return failure;
        more = ReadMapTextLine(file, line);
    }

    if (more && line == "[BORDERS]")
    {
        grid.ReadBorderData(file);
        more = ReadMapTextLine(file, line);
    }
    // The sections of anchors and pairs run to the next section header or the end.
    auto readSection = [&](auto readLine)
    {
        // On entry the line still holds the section's own header; this read moves past it.
        more = ReadMapTextLine(file, line);
        while (more && (line.empty() || line[0] != '['))
        {
            if (ReadFailure failure = readLine(line)) return failure;
            more = ReadMapTextLine(file, line);
        }
        return READ_OK;
    };
    if (more && startsWith(line, "[ANIM"))
    {
        // readAnimationLine only adds to this list, so it is emptied first or the anchors of an
        // earlier read would pile up. Without the section the list is left as it was.
        grid.GetBorders().deleteAll();
        if (ReadFailure failure = readSection([&](const std::string& l) { return readAnimationLine(l); }))
            return failure;
    }
    if (more && startsWith(line, "[ILLEGAL_PAIRS"))
    {
        if (ReadFailure failure = readSection([&](const std::string& l) { return readPairLine(l, false); }))
            return failure;
    }
    if (more && startsWith(line, "[MANDATORY_PAIRS"))
    {
        if (ReadFailure failure = readSection([&](const std::string& l) { return readPairLine(l, true); }))
            return failure;
    }
    // The loops stop on a false from ReadMapTextLine whatever its cause, so the stream's error
    // flag has to tell a failed read from the end of the file.
    return std::ferror(file) ? READ_FILE : READ_OK;
}

int CCityArray::ReadFromTextFile(const char* path)
{
    LogLine(LOG_INFO, "CCityArray::ReadFromTextFile(%s)", path ? path : "");
    // The map view's city labels are cleared here once the map view exists.
    std::FILE* file = path ? std::fopen(platform::resolvePath(path).c_str(), "r") : nullptr;
    // A null path and a file that does not open are both treated as READ_FILE.
    const ReadFailure failure = file ? readTextFile(file) : READ_FILE;
    if (file) std::fclose(file);
    switch (failure)
    {
    case READ_OK:
        break;
    case READ_BAD_INPUT:
        LogLine(LOG_ERROR, "OOPS:  City Text File threw an int %d exception, probably illegal input", 0);
        return 0;
    case READ_FILE:
        LogLine(LOG_ERROR, "OOPS:  City Text File threw an exception, probably from file I/O");
        return 0;
    case READ_UNEXPECTED:
        LogLine(LOG_ERROR, "OOPS:  City Text File threw an unknown exception, probably illegal input");
        return 0;
    }
    // This must come before the check, because CheckDuplicates calls CalcCities, which walks the
    // neighbour lists. After a failed read neither is run.
    BuildNeighbours();
    // The map loader runs the check again and acts on it.
    CheckDuplicates();
    return 0;
}

int CCityArray::LoadFromArchive(CVersionedArchive& archive)
{
    DeleteAll();
    uint32_t count = 0;
    archive >> count;
    if (archive.failed())
    {
        LogLine(LOG_ERROR, "CCityArray::LoadFromArchive: the map file ends before the city count");
        return CITYBLOCK_TRUNCATED;
    }
    if (count < 1 || count > (uint32_t)kMaxCities)
    {
        LogLine(LOG_ERROR, "CCityArray::LoadFromArchive: %u cities", count);
        return CITYBLOCK_BAD_COUNT;
    }
    // Room only for the records the bytes left can hold; a larger count ends as a short record.
    const int64_t left = archive.bytesLeft();
    // With 7700 bytes left and a count of 60000, room is made for 7700 / 77 = 100 cities. This
    // only reserves memory; store still grows the array one city at a time.
    if (left >= 0) m_cities.reserve((size_t)std::min<int64_t>(count, left / kMinCityRecordBytes));

    CTileGrid& grid = GetGame().GetTileGrid();
    for (uint32_t i = 0; i < count; ++i)
    {
        CCity* city = new CCity;
        if (city->ReadFromArchive(archive) != 0)
        {
            // The failed city was never stored, so nothing else would free it. The earlier cities
            // stay, without their neighbour lists being built.
            delete city;
            LogLine(LOG_ERROR, "CCityArray::LoadFromArchive: the map file ends inside city %u of %u", i,
                    count);
            return CITYBLOCK_TRUNCATED;
        }
        // Unlike CreateCity, this does not set the id from the slot; CheckDuplicates reports a
        // city whose id differs from its position.
        store((int)i, city);
        grid.AddToRegionCounter(city->GetRegion(), 1);
    }
    BuildNeighbours();
    return 0;
}

int32_t CCityArray::distanceBetween(int a, int b) const
{
    const CCity* ca = GetCity(a);
    const CCity* cb = GetCity(b);
    const double miles = GetGame().GetEngineOptions().nMilesPerGameSquare;
    // If either city is missing this stands in for the squared distance, which makes them about
    // 32768 squares apart.
    double squared = (double)0x3fffffff;
    if (ca && cb)
    {
        // Coordinates come from the file: worked in 64 bits, where real maps never overflow 32.
        const int64_t dx = (int64_t)ca->GetTileX(0) - cb->GetTileX(0);
        const int64_t dy = (int64_t)ca->GetTileY(0) - cb->GetTileY(0);
        squared = (double)dx * (double)dx + (double)dy * (double)dy;
    }
    // At 10 miles per square, cities 3 and 4 squares apart on the two axes are 50 miles apart, and
    // cities 1 and 1 apart are 14, truncated from 14.14.
    const double d = std::trunc(std::sqrt(squared) * miles);
    return (int32_t)std::clamp(d, (double)INT32_MIN, (double)INT32_MAX);
}

// One pass is enough: an entry is dropped only when the other city does not list this one, so a
// drop never breaks a link that was mutual. Emptied slots stay where they are and leave gaps.
void CCityArray::DropOneWayNeighbours()
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i)
    {
        CCity* city = m_cities[(size_t)i];
        if (!city) continue;
        for (int k = 0; k < kCityNeighbourCount; ++k)
        {
            const uint16_t other = city->GetNeighbour(k);
            if (other == kNoCity) continue;
            const CCity* back = GetCity(other);
            if (!back || !back->HasNeighbour((uint16_t)i)) city->SetNeighbour(k, kNoCity);
        }
    }
}

// The order of the steps matters: pick the nearest, remove illegal ones, drop one-way links, force
// the mandatory ones in, drop again what the forcing made one-way, then sort. Both options and
// city positions are read afresh, so the lists can be rebuilt at any time.
void CCityArray::BuildNeighbours()
{
    const int n = GetCount();
    const int32_t maxDistance = GetGame().GetEngineOptions().nLayTrackMaximumDistance;

    // The ten nearest within reach, in order of distance; the lower id first among equals.
    for (int i = 0; i < n; ++i)
    {
        CCity* city = m_cities[(size_t)i];
        if (!city) continue;
        uint16_t ids[kCityNeighbourCount];
        int32_t distances[kCityNeighbourCount];
        int kept = 0;
        for (int j = 0; j < n; ++j)
        {
            if (j == i || !m_cities[(size_t)j]) continue;
            const int32_t d = distanceBetween(i, j);
            if (d > maxDistance) continue;
            int at = 0;
            // Stepping past equal distances puts a newcomer behind them, and since j rises, the
            // lower id stays first. With 5, 8, 8 kept, a new 8 goes to index 3 and a 6 to index 1.
            while (at < kept && distances[at] <= d)
                ++at;
            if (at >= kCityNeighbourCount) continue;
            // While the list has room the shift opens a new last entry; once it is full, the shift
            // starts at the last slot and the farthest city falls off.
            const int last = std::min(kept, kCityNeighbourCount - 1);
            for (int k = last; k > at; --k)
            {
                ids[k] = ids[k - 1];
                distances[k] = distances[k - 1];
            }
            ids[at] = (uint16_t)j;
            distances[at] = d;
            kept = std::min(kept + 1, kCityNeighbourCount);
        }
        for (int k = 0; k < kCityNeighbourCount; ++k)
            city->SetNeighbour(k, k < kept ? ids[k] : kNoCity);
        // Illegal partners are removed after the ten are chosen, so they leave empty slots and the
        // eleventh nearest does not move up. The partner's entry pointing back goes in the one-way
        // pass below.
        for (int k = 0; k < kCityNeighbourCount; ++k)
            if (city->IsIllegalPartner(city->GetNeighbour(k))) city->SetNeighbour(k, kNoCity);
    }
    DropOneWayNeighbours();

    for (int i = 0; i < n; ++i)
    {
        CCity* city = m_cities[(size_t)i];
        if (!city) continue;
        city->m_iMandatoryFillCount = 0;
        if (city->GetMandatoryPartners().empty()) continue;
        uint16_t* list = city->GetNeighbours();
        // Empty slots move to the end with the order of the others kept. Forcing fills from the
        // end, so here it uses up the empty slots before it overwrites the farthest neighbours.
        std::stable_partition(list, list + kCityNeighbourCount, [](uint16_t id) { return id != kNoCity; });
    }

    // A mandatory partner takes the last slot not yet filled this way; a city has only ten, so
    // partners beyond that are dropped rather than written before the list.
    auto force = [&](CCity* city, uint16_t partner)
    {
        if (city->HasNeighbour(partner)) return;
        if (city->m_iMandatoryFillCount >= kCityNeighbourCount)
        {
            LogLine(LOG_WARNING,
                    "CCityArray::BuildNeighbours: %s has no slot left for mandatory neighbour %d",
                    city->GetName().c_str(), partner);
            return;
        }
        ++city->m_iMandatoryFillCount;
        // The count has just been raised, so the first forced partner goes to slot 9, the second
        // to slot 8, and so on down to slot 0.
        city->SetNeighbour(kCityNeighbourCount - city->m_iMandatoryFillCount, partner);
    };
    for (int i = 0; i < n; ++i)
    {
        CCity* city = m_cities[(size_t)i];
        if (!city) continue;
        for (uint16_t partnerId : city->GetMandatoryPartners())
        {
            CCity* partner = GetCity(partnerId);
            // A city is no neighbour of its own.
            if (!partner || partner == city) continue;
            // Both directions are forced, or the next pass would drop the link as one-way. If one
            // side has no slot left, that pass removes the other side's entry.
            force(city, partnerId);
            force(partner, (uint16_t)i);
        }
    }
    // A neighbour overwritten by a forced partner may still list this city; that leftover entry is
    // removed here.
    DropOneWayNeighbours();

    for (int i = 0; i < n; ++i)
    {
        CCity* city = m_cities[(size_t)i];
        if (!city) continue;
        uint16_t* list = city->GetNeighbours();
        // Empty slots get the largest key and so end up last. The sort works directly on the
        // city's own list and closes the gaps left by the passes above.
        auto key = [&](uint16_t id) { return id == kNoCity ? INT64_MAX : (int64_t)distanceBetween(i, id); };
        std::stable_sort(list, list + kCityNeighbourCount,
                         [&](uint16_t a, uint16_t b) { return key(a) < key(b); });
    }
}

// Needs the lists from BuildNeighbours. An empty array fails, and so does an empty slot 0 if there
// is a city elsewhere, since the walk then has nowhere to go.
bool CCityArray::CalcCities()
{
    const int n = GetCount();
    std::vector<uint8_t> reached((size_t)n, 0);
    bool failed = n == 0;
    if (n > 0)
    {
        // Depth first with a stack of its own: a city is pushed once, when it is first reached.
        std::vector<int> stack;
        reached[0] = 1;
        stack.push_back(0);
        while (!stack.empty() && !failed)
        {
            const CCity* city = m_cities[(size_t)stack.back()];
            stack.pop_back();
            if (!city) continue;
            for (int k = 0; k < kCityNeighbourCount && !failed; ++k)
            {
                const uint16_t id = city->GetNeighbour(k);
                if (id == kNoCity) continue;
                // A neighbour id beyond the array would index past the reached flags, so it fails
                // the check at once.
                if (id >= n)
                {
                    failed = true;
                    break;
                }
                if (!reached[id])
                {
                    reached[id] = 1;
                    stack.push_back(id);
                }
            }
        }
    }
    int firstUnreached = -1;
    // Empty slots were never to be reached and do not count as errors.
    for (int i = 0; i < n && firstUnreached < 0 && !failed; ++i)
        if (m_cities[(size_t)i] && !reached[(size_t)i]) firstUnreached = i;
    if (!failed && firstUnreached < 0)
    {
        LogLine(LOG_INFO, "CalcCities all connected");
        return true;
    }
    // The 0 logged after an early failure is not a city found unreached; that search was skipped.
    LogLine(LOG_ERROR, "CalcCities NOT all connected, First error is %d", failed ? 0 : firstUnreached);
    return false;
}

int CCityArray::CheckDuplicates()
{
    const int n = GetCount();
    LogLine(LOG_INFO, "Verifying City Array of %d cities", n);
    int32_t errors = 0;
    char text[1024];
    for (int i = 0; i < n; ++i)
    {
        const CCity* a = m_cities[(size_t)i];
        if (!a) continue;
        if (a->GetId() != i)
        {
            std::snprintf(text, sizeof text, "City ID %d of %s does not match position in array (%d)\n",
                          a->GetId(), a->GetName().c_str(), i);
            ShowErrorCapped(text, errors);
        }
        const int ax = a->GetTileX(0), ay = a->GetTileY(0);
        // Starting at i + 1 visits each pair once. Three cities sharing a key still give three
        // reports, one for each pair. The place compared is the first tile only.
        for (int j = i + 1; j < n; ++j)
        {
            const CCity* b = m_cities[(size_t)j];
            if (!b) continue;
            const int bx = b->GetTileX(0), by = b->GetTileY(0);
            if (strcasecmp(a->GetAbbreviation().c_str(), b->GetAbbreviation().c_str()) == 0)
            {
                std::snprintf(text, sizeof text,
                              "City %d (%s) at (%d,%d) has same abbrev (%s) as city %d (%s) at (%d,%d)\n", i,
                              a->GetName().c_str(), ax, ay, a->GetAbbreviation().c_str(), j,
                              b->GetName().c_str(), bx, by);
                ShowErrorCapped(text, errors);
            }
            if (strcasecmp(a->GetName().c_str(), b->GetName().c_str()) == 0)
            {
                std::snprintf(text, sizeof text,
                              "City %d (%s) at (%d,%d) has same name as city %d (%s) at (%d,%d)\n", i,
                              a->GetName().c_str(), ax, ay, j, b->GetName().c_str(), bx, by);
                ShowErrorCapped(text, errors);
            }
            if (ax == bx && ay == by)
            {
                std::snprintf(text, sizeof text, "Cities %d (%s) and %d (%s) are at same location (%d,%d)\n",
                              i, a->GetName().c_str(), j, b->GetName().c_str(), ax, ay);
                ShowErrorCapped(text, errors);
            }
        }
    }
    // Failed reachability adds a single error, however many cities are cut off.
    if (!CalcCities()) ++errors;
    return errors;
}

void CCityArray::ComputeTrackCapacities()
{
    for (CCity* city : m_cities)
        if (city) city->ComputeTrackCapacity();
}

void CCityArray::ResetAccessLevels()
{
    for (CCity* city : m_cities)
        if (city) city->SetAccessLevel(city->GetBaseAccessLevel());
}

void CCityArray::UpdateRateStates(int player)
{
    // The -1 test comes first, so neither query is ever asked about player -1.
    for (CCity* city : m_cities)
        if (city && (player == -1 || city->IsHQOf(player) || city->GetSegmentCount(player) > 0))
            city->UpdateRateState();
}
