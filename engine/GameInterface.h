// CGameInterface: the narrow front through which the user interface, the computer opponents and a
// few engine routines ask the game questions and post requests without touching its members:
// colours, logos, signal types and electrification by year, construction days, money and date
// texts, data file paths, a file's checksum, locomotive types, the map's size and which company
// holds a railroad abbreviation. Apart from the colour table, which Initialize loads from the main
// ini file, everything here reads theGame, its companies and its option blocks; changes only ever
// travel as requests that the engine thread executes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CCityCargoView;
class CGame;
namespace platform
{
class File;
}

// The tile grid's width and height.
struct MapSize
{
    int32_t width = 0;
    int32_t height = 0;
};

class CGameInterface
{
public:
    // Railroad logos when no UI data file has said how many it holds.
    static constexpr int kDefaultLogoCount = 16;

    CGameInterface();
    virtual ~CGameInterface();
    CGameInterface(const CGameInterface&) = delete;
    CGameInterface& operator=(const CGameInterface&) = delete;

    // Called once by the main frame before its window exists: the colour table from the main
    // ini's Colors section, one entry per key in file order, then the game object's reading of
    // the same file. 0, or the ini reader's code (a missing file is shown to the player first) or
    // the game object's.
    int Initialize();
    // Entry i of the colour table; 0 outside it.
    uint32_t GetColor(int i) const;
    int GetColorCount() const { return m_iColorCount; }

    // Requests on the application's request queue; 1 when posted.
    static int BuyTrains(int32_t locoType, int32_t count, int player);
    static int AssignTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t direction, int player);
    static int PoolTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t direction, int player);
    // For the local player; a networked client executes it itself rather than asking the host.
    static int ExitGame();

    static void GetMapSize(MapSize& out);
    // Binds the view to the city with that id; false, and the view bound to nothing, when no city
    // has it (GameInterfaceCargo.cpp).
    static bool GetCityCargoView(int cityId, CCityCargoView& view);
    // The first locomotive type of that name, without regard to case; -1 when none.
    static int FindLocoTypeIndex(const char* name);
    // The first player whose railroad abbreviation is exactly the text, a company without a
    // railroad name counting as "????"; -1 when none.
    static int16_t FindPlayerUsingName(const char* abbreviation);
    // The logos the loaded UI data file provides; kDefaultLogoCount until one is loaded. The game
    // scene sets the count when it loads the file; a negative count means no file.
    static int GetLogoCount();
    static void SetLogoCount(int count);

    // Days of construction for units of work, and for a length of the cheapest terrain.
    static int GetBuildDays(int32_t work);
    static int GetBuildDaysForLength(int32_t length);

    // Year 0 means the current game year. The signal indices are 0 when no type fits.
    static int GetNewestSignalType(int year);
    static int GetOldestSignalType(int year);
    static bool IsElectrificationAvailable(int year);

    // Money in whole dollars: "$12,345", "$1.50 million", "-250 mil" ... with the string table's
    // divider and unit words, abbreviated when asked.
    static void FormatMoney(std::string& out, int64_t amount, bool withSign, bool abbreviated);
    // "Jan, 1850" for a game time in ticks.
    static void FormatDate(uint32_t ticks, std::string& out);
    static const char* GetMonthName(int month);
    // "Jan 5, 1850", "January 1850", "1850": the day and month are left out when -1.
    static void FormatDayMonthYear(std::string& out, int day, int month, int year, bool shortNames);

    // The application directory, the folder and the file name, joined by backslashes.
    static void GetDataPath(std::string& out, const char* fileName, const char* folder);
    static void GetMapPath(std::string& out, const char* fileName);
    static void GetScenarioPath(std::string& out, const char* fileName);

    // Over the whole file in blocks of 1024 bytes: each whole little-endian word w makes
    // c = w ^ rotl(c, 5), the block's last bytes are added one by one. The file is left at its
    // start.
    static uint32_t ComputeFileChecksum(platform::File& file);

    CGame* m_pGame;

private:
    int32_t m_iColorCount = 0;
    std::unique_ptr<uint32_t[]> m_pColors;
};

CGameInterface& GetGameInterface();
