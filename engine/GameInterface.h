// CGameInterface: the narrow front through which the user interface, the computer opponents and a
// few engine routines ask the game questions and post requests without touching its members:
// colours, logos, signal types and electrification by year, construction days, money and date
// texts, data file paths, a file's checksum, locomotive types, the map's size and which company
// holds a railroad abbreviation. Apart from the colour table, which Initialize loads from the main
// ini file, everything here reads GetGame(), its companies and its option blocks; changes only ever
// travel as requests that the engine thread executes.
#pragma once

#include "lib/Machine.h"

#include <cstdint>
#include <memory>
#include <string>

class CCityCargoView;
class CGame;
class CGhostSegment;
class CSegmentInfo;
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

// What CanBuildTrack checks; bits not listed are ignored.
enum CanBuildTrackFlags
{
    GETI_FCheckPlayer = 1,    // the player's limits, access, borders and scenario regions
    GETI_FCheckCityLimit = 2, // neither city has used up its connections
    GETI_FCheckRoute = 4,     // a route can be laid between the cities
    GETI_FCheckDuplicate = 8, // the player has no segment between them yet
    GETI_FCheckCost = 16,     // the player can afford the route's land; needs GETI_FCheckRoute
    GETI_FCheckScenario = 64, // the scenario lets the player build new track
};

// CanBuildTrack's answers.
constexpr int TRACK_BUILD_OK = 0;
constexpr int TRACK_BUILD_NO_PLAYER = 6;
constexpr int TRACK_BUILD_CITY_FULL = 260;
constexpr int TRACK_BUILD_NO_ACCESS = 261;
constexpr int TRACK_BUILD_DUPLICATE = 262;
constexpr int TRACK_BUILD_BAD_CITY = 263;
constexpr int TRACK_BUILD_NO_ROUTE = 264;
constexpr int TRACK_BUILD_NOT_NEIGHBOURS = 265;
constexpr int TRACK_BUILD_CANT_AFFORD = 266;
constexpr int TRACK_BUILD_NATIONAL_BORDER = 267;
constexpr int TRACK_BUILD_FORBIDDEN = 268;
constexpr int TRACK_BUILD_BANKRUPT = 269;
constexpr int TRACK_BUILD_TOO_MANY = 270;

// The player value of CanBuildTrack that names no company.
constexpr uint16_t kTrackNoPlayer = 65535;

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
    // The planned route's cells, end tiles and totals as a build-track request; nothing is posted
    // (and the player is told) when its cells cannot be packed.
    static int BuildTrack(const CGhostSegment& route, int player, const char* railroadName);
    static int BuyTrains(int32_t locoType, int32_t count, int player);
    static int AssignTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t direction, int player);
    static int PoolTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t direction, int player);
    // For the local player; a networked client executes it itself rather than asking the host.
    static int ExitGame();

    static void GetMapSize(MapSize& out);
    // Whether the player (kTrackNoPlayer for none) may build track between the two cities, as the
    // flags ask: TRACK_BUILD_OK or the first refusal. outCost (may be null) receives the planned
    // route's right of way when the cost is checked and a route was found, else 0.
    static int CanBuildTrack(int cityA, int cityB, uint16_t player, int flags, int32_t* outCost);
    // The trains, tracks and signals that would bring the segment of in into good service, tried
    // out on a copy left in out; the segment is not changed. Mode 1 takes the fastest types and the
    // newest signals at once, mode 2 keeps the slots' types and the track count; preferredTypes
    // (passenger, freight; may be null) replaces the best types outside mode 2.
    static void GetTrackRecommendation(const CSegmentInfo& in, CSegmentInfo& out, int mode,
                                       const int16_t* preferredTypes);
    // Binds the view to the city with that id; false, and the view bound to nothing, when no city
    // has it (GameInterfaceCargo.cpp).
    static bool GetCityCargoView(int cityId, CCityCargoView& view);
    // The first locomotive type of that name, without regard to case; -1 when none.
    static int FindLocoTypeIndex(const char* name);
    // The first player whose railroad abbreviation is exactly the text, a company without a
    // railroad name counting as "????"; -1 when none.
    static int16_t FindPlayerUsingName(const char* abbreviation);
    // The player's idle locomotives of the type, and all it owns of the type, idle ones included
    // (0 for a type outside the table). 65535 is the local player; -1 without such a player.
    static int GetPoolCount(int locoType, int player);
    static int GetOwnedCount(int locoType, int player);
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

// The calling thread's machine's query front, and the instances of every machine.
CGameInterface& GetGameInterface();
MachineInstances<CGameInterface>& GetGameInterfaceInstances();
