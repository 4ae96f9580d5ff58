// The game's map: loading the map archive (.gmp) and the city text file (.pmp) into the tile grid
// and the city array, the map identity value that host and clients compare, the map image shaded
// for the user interface, the city lookups, the map view's exit tables and the answers the tiles
// ask of the game.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{

constexpr uint8_t kMapFileType = 3;
constexpr size_t kMapHeaderSize = 10;
// Up to this version the cities follow the grid in the archive itself.
constexpr uint32_t kLastArchiveCitiesVersion = CVersionedArchive::MakeVersion(0, 0, 5, 23);
// The most image bytes the map update carries: a message of at most 0xFFFF bytes holds the header,
// the packet's flag byte and the size before them.
constexpr int32_t kMaxPostedImageBytes = 0xFFFF - kPacketHeaderSize - 1 - 4;

// Bytes of an image of width by height: rows of ((width + 3) / 4) x 12 bytes. -1 when the sizes
// cannot be right.
int64_t imageByteCount(uint32_t width, uint32_t height)
{
    const int64_t row = ((int64_t)width + 3) / 4 * 12;
    if (height != 0 && row > INT32_MAX / (int64_t)height) return -1;
    return row * height;
}

// One byte of a bordered tile's pixel, in signed 32-bit arithmetic with truncating division.
uint8_t shadeByte(int32_t v, bool international)
{
    if (international) return (uint8_t)(v + (127 - 127 * v) / 255);
    return (uint8_t)(v + (33727 - 192 * v) / 255);
}

} // namespace

// The tiles' questions.

int CGame::TileWorld::GetCityCount() const
{
    return m_game.m_cityArray.GetCount();
}

bool CGame::TileWorld::GetCityFacts(int index, TileCityFacts& out) const
{
    CCity* city = m_game.m_cityArray.GetCity(index);
    if (!city) return false;
    out.city = city;
    out.id = city->GetId();
    out.region = city->GetRegion();
    out.state = city->GetState();
    for (int k = 0; k < kCityTileCount; ++k)
    {
        out.x[k] = city->GetTileX(k);
        out.y[k] = city->GetTileY(k);
    }
    return true;
}

bool CGame::TileWorld::GetCityFacts(const CCity* city, TileCityFacts& out) const
{
    // A tile may still point to a city that is gone: only a city of the array is asked.
    const int index = m_game.m_cityArray.IndexOf(city);
    return index >= 0 && GetCityFacts(index, out);
}

const uint8_t* CGame::TileWorld::GetTerrainLookupTable(int index) const
{
    return m_game.GetTerrainLookupTable(index);
}

void CGame::InstallTileWorld()
{
    SetTileWorld(&m_tileWorld);
}

// Exit tables.

void CGame::AddTerrainLookupTable(const uint8_t* table)
{
    if (!table) return;
    auto copy = std::make_unique<uint8_t[]>(kTerrainLookupTableSize);
    std::memcpy(copy.get(), table, kTerrainLookupTableSize);
    std::lock_guard<std::mutex> hold(m_terrainTablesLock);
    m_terrainTables.push_back(std::move(copy));
}

void CGame::AddTerrainLookupTableB(const uint8_t* table)
{
    if (!table) return;
    auto copy = std::make_unique<uint8_t[]>(kTerrainLookupTableSize);
    std::memcpy(copy.get(), table, kTerrainLookupTableSize);
    std::lock_guard<std::mutex> hold(m_terrainTablesLock);
    m_terrainTablesB.push_back(std::move(copy));
}

const uint8_t* CGame::GetTerrainLookupTable(int index) const
{
    std::lock_guard<std::mutex> hold(m_terrainTablesLock);
    if (index < 0 || index >= (int)m_terrainTables.size()) return nullptr;
    return m_terrainTables[(size_t)index].get();
}

// Cities.

uint16_t CGame::GetCityIdAt(int x, int y) const
{
    const CTile* tile = m_tileGrid.GetTileAt(x, y);
    const CCity* city = tile ? tile->GetCity() : nullptr;
    if (m_cityArray.IndexOf(city) < 0) return kNoCity;
    return city->GetId();
}

int CGame::GetCityIdByName(const char* name) const
{
    const CCity* city = m_cityArray.FindByKey(name);
    return city ? city->GetId() : -1;
}

CCity* CGame::AddCity(const int32_t* tiles, int count)
{
    CCity* city = m_cityArray.CreateCity(tiles, count);
    CCityArray::LinkCityToTiles(m_tileGrid, city);
    return city;
}

// Loading.

int CGame::LoadImageBlock(CVersionedArchive& archive, std::vector<uint8_t>& image, int32_t& width,
                          int32_t& height, int32_t& size)
{
    image.clear();
    size = 0;
    uint32_t skipped = 0, w = 0, h = 0;
    archive >> skipped >> w >> h;
    width = (int32_t)w;
    height = (int32_t)h;
    if (archive.failed())
    {
        // The end of the file inside the block is the grid's to report.
        width = height = 0;
        return 0;
    }
    const int64_t bytes = imageByteCount(w, h);
    const int64_t left = archive.bytesLeft();
    if (bytes < 0 || (left >= 0 && bytes > left))
    {
        LogLine(LOG_ERROR, "CGame::LoadImageBlock: an image of %u x %u does not fit the map file", w, h);
        archive.getFile()->seek(0, platform::File::end);
        return 0;
    }
    try
    {
        image.resize((size_t)bytes);
    }
    catch (const std::bad_alloc&)
    {
        LogLine(LOG_ERROR, "CGame::LoadImageBlock: no memory for an image of %lld bytes", (long long)bytes);
        image.clear();
        archive.getFile()->seek(bytes, platform::File::current);
        return 0;
    }
    // A short read leaves the rest of the image black; the grid after it then fails on its own.
    archive.read(image.data(), image.size());
    size = (int32_t)bytes;
    return 0;
}

void CGame::ShadeMapImage(std::vector<uint8_t>& image, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    const int64_t rowBytes = ((int64_t)width + 3) / 4 * 12;
    if ((int64_t)image.size() < rowBytes * height) return;
    // The shading marks the borders the city file drew: the byte whose 255 means none and whose
    // bit 7 marks an international border is the tile's border mark. (The region byte is still
    // 255 everywhere at this point of the load: regions are filled afterwards.)
    const int rows = std::min(height, m_tileGrid.GetHeight());
    const int columns = std::min(width, m_tileGrid.GetWidth());
    for (int y = 0; y < rows; ++y)
    {
        uint8_t* row = image.data() + (size_t)(height - 1 - y) * (size_t)rowBytes;
        for (int x = 0; x < columns; ++x)
        {
            const uint8_t mark = m_tileGrid.GetTileAt(x, y)->GetBorderMark();
            if (mark == kNoBorder) continue;
            const bool international = (mark & kInternationalBorderBit) != 0;
            uint8_t* pixel = row + 3 * (size_t)x;
            for (int b = 0; b < 3; ++b)
                pixel[b] = shadeByte(pixel[b], international);
        }
    }
}

int CGame::LoadMap(const char* mapPath, const char* cityPath, bool load)
{
    if (m_iGameStage != 0) return MAPLOAD_GAME_EXISTS;

    InstallTileWorld();
    m_cityArray.DeleteAll();
    m_tileGrid.Clear();
    m_mapImage.clear();
    m_iMapImageWidth = m_iMapImageHeight = 0;
    {
        platform::CriticalSectionLock hold(m_optionsLock);
        m_pGameOptions->MapChecksum = 0;
        m_pGameOptions->Reserved = 0;
    }

    platform::File mapFile, cityFile;
    if (!mapPath || !cityPath || !mapFile.open(mapPath, platform::File::modeRead) ||
        !cityFile.open(cityPath, platform::File::modeRead))
    {
        LogLine(LOG_ERROR, "CGame::LoadMap cannot open %s or %s", mapPath ? mapPath : "(none)",
                cityPath ? cityPath : "(none)");
        return MAPLOAD_CANT_OPEN;
    }
    {
        const uint32_t checksum =
            CGameInterface::ComputeFileChecksum(mapFile) + CGameInterface::ComputeFileChecksum(cityFile);
        platform::CriticalSectionLock hold(m_optionsLock);
        m_pGameOptions->MapChecksum = checksum;
    }
    if (!load) return 0;

    // The city file is only opened here: its text is read by the city array.
    CVersionedArchive archive(&mapFile, platform::Archive::load, 4096);
    uint8_t header[kMapHeaderSize];
    if (archive.read(header, sizeof header) < sizeof header)
    {
        LogLine(LOG_ERROR, "CGame::LoadMap: %s is shorter than a map header", mapPath);
        return MAPLOAD_SHORT_HEADER;
    }
    if (std::memcmp(header, "VASP", 4) != 0 || header[4] != kMapFileType)
    {
        LogLine(LOG_ERROR, "CGame::LoadMap: %s is not a map archive", mapPath);
        return MAPLOAD_NOT_A_MAP;
    }
    archive.SetVersion(header[6], header[7], header[8], header[9]);
    m_iMapVersion = archive.GetVersion();
    if (m_iMapVersion < CVersionedArchive::GetMinimumMapVersion())
    {
        LogLine(LOG_ERROR, "CGame::LoadMap: %s is of version %u.%u.%u.%u, older than the oldest read",
                mapPath, header[6], header[7], header[8], header[9]);
        return MAPLOAD_NOT_A_MAP;
    }

    std::vector<uint8_t> image;
    int32_t width = 0, height = 0, size = 0;
    LoadImageBlock(archive, image, width, height, size);

    int result = m_tileGrid.ReadFromArchive(archive);
    if (result == 0)
    {
        cityFile.close();
        if (m_iMapVersion > kLastArchiveCitiesVersion)
            result = m_cityArray.ReadFromTextFile(cityPath);
        else
            result = m_cityArray.LoadFromArchive(archive);
    }
    if (result == 0)
    {
        if (m_cityArray.CheckDuplicates() != 0)
        {
            LogLine(LOG_ERROR, "Failed to verify cities");
            result = MAPLOAD_VERIFY_FAILED;
        }
        else
        {
            ShadeMapImage(image, width, height);
            m_tileGrid.LinkCitiesToTiles(m_tileWorld);
            m_tileGrid.AssignRegions();
            m_cityArray.ComputeTrackCapacities();
            if (m_tileGrid.VerifySize() != 0)
            {
                LogLine(LOG_ERROR, "Failed to verify tilegrid");
                result = MAPLOAD_VERIFY_FAILED;
            }
        }
    }
    archive.close();
    mapFile.close();
    cityFile.close();

    LogLine(LOG_INFO, "CGame::LoadMap(%s,%s) returing %d", mapPath, cityPath, result);
    // A message's size is 16 bits: a larger image goes with an empty update, and the user
    // interface takes it from the game.
    const bool fits = !image.empty() && size <= kMaxPostedImageBytes;
    if (!image.empty() && !fits)
        LogLine(LOG_INFO,
                "CGame::LoadMap: the map image of %d bytes stays with the game for the user interface", size);
    GetApp().GetUpdateBroadcaster().UpdateMapInfo(fits ? image.data() : nullptr, fits ? size : 0);
    m_mapImage = std::move(image);
    m_iMapImageWidth = m_mapImage.empty() ? 0 : width;
    m_iMapImageHeight = m_mapImage.empty() ? 0 : height;
    return result;
}
