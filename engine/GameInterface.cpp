// The query front: the colour table of the main ini file and the static questions and requests
// that read the game object and its option blocks.
#include "engine/GameInterface.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/MoneyText.h"
#include "lib/StringTable.h"
#include "lib/VaspIniFile.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "world/LocoTable.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <strings.h>

namespace
{

// Answers the callers' questions about the running game and passes their orders on as requests.
// Each machine has its own instance, but only the colour table and the game pointer live in it:
// Initialize must run before GetColor has anything to give. The static functions fetch GetGame()
// anew at each call, so they follow the calling thread's game rather than the instance's pointer.
// Lookups among the companies hold the player array's lock while they read, and the logo count is
// a single atomic outside the instances.
CGameInterface s_firstGameInterface;
MachineInstances<CGameInterface> s_gameInterfaceInstances{&s_firstGameInterface};

// The UI data file's logo count, -1 while none is loaded.
std::atomic<int> s_logoCount{-1};

// The scenario's construction-speed percent; a game without a scenario builds at 100.
int constructionSpeedPercent()
{
    const CScenario* scenario = GetGame().GetScenario();
    return scenario ? scenario->GetCostMultiple(COST_CONSTRUCTION_SPEED) : 100;
}

int resolveYear(int year)
{
    return year == 0 ? GetGame().GetYear() : year;
}

// Saturates instead of letting the cast mangle a large value: 3,000,000,000 becomes 2,147,483,647.
int clampToInt(int64_t value)
{
    return (int)std::clamp<int64_t>(value, INT_MIN, INT_MAX);
}

// The five bits shifted out at the top come back at the bottom, so none is lost: 0x80000001
// becomes 0x30, that is 0x20 from the left shift and 0x10 from the right one.
uint32_t rotateLeft5(uint32_t v)
{
    return (v << 5) | (v >> 27);
}

} // namespace

CGameInterface& GetGameInterface()
{
    return s_gameInterfaceInstances.Get();
}

MachineInstances<CGameInterface>& GetGameInterfaceInstances()
{
    return s_gameInterfaceInstances;
}

// Binds the game that is current while the instance is constructed; Initialize works on this one.
CGameInterface::CGameInterface() : m_pGame(&GetGame()) {}

CGameInterface::~CGameInterface() = default;

int CGameInterface::Initialize()
{
    CVaspIniFile ini;
    int code = ini.Open(GetApp().GetMainIniPath().c_str());
    // Nothing has been reset yet, so a failed opening leaves an earlier colour table in place and
    // the game's settings unread.
    if (code != INI_OK)
    {
        platform::showMessageBox(theStringTable.GetString(SID_MBInitError),
                                 "Unable to find required file ZELTO.INI", platform::kMessageBoxError);
        return code;
    }

    // Key names do not matter: the colours are numbered in file order.
    m_pColors.reset();
    // Cleared together with the table, so that a file without colours leaves no count pointing
    // into a freed array.
    m_iColorCount = 0;
    int section = ini.FindSection("Colors");
    // A missing section is no error: the table stays empty and the game still reads its part of
    // the file.
    int count = section >= 0 ? ini.GetKeyCount(section) : 0;
    if (count > 0)
    {
        m_pColors = std::make_unique<uint32_t[]>((size_t)count);
        for (int i = 0; i < count; ++i)
        {
            int32_t value = 0;
            ini.GetInt(section, i, value); // a value that is no number leaves the colour 0
            // The cast keeps the bits, so a negative number in the file is a valid colour: -1 is
            // stored as 0xFFFFFFFF.
            m_pColors[(size_t)i] = (uint32_t)value;
        }
        m_iColorCount = count;
    }
    // The engine thread is already running and reads the switches and seeds this sets: it does so
    // only under the simulation lock.
    std::unique_lock simulation(m_pGame->GetSimulationLock());
    // The lock is held until ReadMainIni has returned; the colours above are loaded outside it.
    return m_pGame->ReadMainIni(ini);
}

uint32_t CGameInterface::GetColor(int i) const
{
    if (!m_pColors || i < 0 || i >= m_iColorCount) return 0;
    return m_pColors[(size_t)i];
}

// ---------------------------------------------------------------------------------------------
// Requests

int CGameInterface::BuyTrains(int32_t locoType, int32_t count, int player)
{
    return GetApp().GetRequestQueue().BuyTrains(locoType, count, player);
}

int CGameInterface::AssignTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t direction,
                                 int player)
{
    return GetApp().GetRequestQueue().AssignTrains(segment, locoType, count, direction, player, 0);
}

int CGameInterface::PoolTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t direction,
                               int player)
{
    return GetApp().GetRequestQueue().PoolTrains(segment, locoType, count, direction, player);
}

int CGameInterface::ExitGame()
{
    // A client leaves on its own: sent to the host, the request would end the host's game.
    if (GetGame().IsNetworkClient())
        return GetApp().GetActionQueue().PostSimpleRequest(COMMAND_EXIT_GAME, kPlayerLocal);
    return GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_EXIT_GAME, kPlayerLocal);
}

// ---------------------------------------------------------------------------------------------
// The world

void CGameInterface::GetMapSize(MapSize& out)
{
    const CTileGrid& grid = GetGame().GetTileGrid();
    out.width = grid.GetWidth();
    out.height = grid.GetHeight();
}

int CGameInterface::FindLocoTypeIndex(const char* name)
{
    if (!name) return -1;
    const LocoTable& table = GetGame().GetLocoTable();
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const LocoType* type = table.GetLocoType(i);
        // Empty entries are passed over but still counted, so the result is an index into the
        // table and not a position among the filled entries.
        if (type && strcasecmp(type->m_strName.c_str(), name) == 0) return i;
    }
    return -1;
}

int16_t CGameInterface::FindPlayerUsingName(const char* abbreviation)
{
    if (!abbreviation) return -1;
    CPlayerArray& players = GetGame().GetPlayerArray();
    // Held through the whole scan and the early return, so no player pointer is used after the
    // lock is given up.
    platform::CriticalSectionLock hold(players.GetLock());
    // The second bound keeps the cast to int16_t lossless: the highest index that can be returned
    // is 32766.
    for (int i = 0; i < players.GetSlotCount() && i < INT16_MAX; ++i)
    {
        const CPlayer* player = players.GetPlayer(i);
        // This comparison respects case, unlike the one for locomotive names.
        if (player && player->GetNameText(2) == abbreviation) return (int16_t)i;
    }
    return -1;
}

namespace
{

// A count the player's record keeps, read under the array's lock; -1 without the player.
template <typename Count> int playerCount(int player, Count count)
{
    CGame& game = GetGame();
    // Replaced before the lookup; otherwise 65535 would be searched for as an ordinary player
    // number.
    if (player == kTrackNoPlayer) player = game.GetLocalPlayer();
    CPlayerArray& players = game.GetPlayerArray();
    platform::CriticalSectionLock hold(players.GetLock());
    const CPlayer* p = players.GetPlayerLocked(player);
    // The callable runs while the lock is held and must return a plain number, not keep the
    // reference to the player.
    return p ? count(*p) : -1;
}

} // namespace

int CGameInterface::GetPoolCount(int locoType, int player)
{
    return playerCount(player, [locoType](const CPlayer& p) { return p.GetPoolCount(locoType); });
}

int CGameInterface::GetOwnedCount(int locoType, int player)
{
    return playerCount(player, [locoType](const CPlayer& p) { return p.GetOwnedCount(locoType); });
}

int CGameInterface::GetLogoCount()
{
    // Loaded once, so that the test and the result use the same value even if another thread sets
    // the count in between.
    int count = s_logoCount.load();
    return count < 0 ? kDefaultLogoCount : count;
}

void CGameInterface::SetLogoCount(int count)
{
    // Every negative count is stored as -1, which brings the default back; 0 is kept as a real
    // count of no logos.
    s_logoCount.store(count < 0 ? -1 : count);
}

// ---------------------------------------------------------------------------------------------
// Construction time

namespace
{
// Work in 64 bits, so that a long line's work cannot wrap.
int buildDaysForWork(int64_t work)
{
    // A work rate below 1 would divide by zero; it counts as the slowest rate there is.
    const int64_t rate = std::max<int64_t>(GetGame().GetEngineOptions().nBaseWorkRate, 1);
    // Multiplying before dividing keeps the fraction that a small work amount would lose.
    const int64_t d = work * 100 / rate;
    const int p = constructionSpeedPercent();
    // A higher percent shortens the work. With work 1200 and rate 50, d is 2400: at 100 percent
    // that gives 400 days, at 150 percent 2400 * 100 / 150 = 1600 and then 266 days, each division
    // cutting off the rest. A percent below 1 is not divided by; such a scenario builds at the
    // normal speed.
    if (d != 0 && p != 100 && p >= 1) return clampToInt(d * 100 / p / 6);
    return clampToInt(d / 6);
}
} // namespace

int CGameInterface::GetBuildDays(int32_t work)
{
    return buildDaysForWork(work);
}

int CGameInterface::GetBuildDaysForLength(int32_t length)
{
    // Widened before the multiplication: a length of 100,000 at 30,000 units each is already more
    // than an int holds.
    return buildDaysForWork((int64_t)length *
                            GetGame().GetEngineOptions().terrainPieces[0].iWUToBuildTrackRaw);
}

// ---------------------------------------------------------------------------------------------
// Signals and electrification

int CGameInterface::GetNewestSignalType(int year)
{
    year = resolveYear(year);
    const CEngineOptions& options = GetGame().GetEngineOptions();
    // Searching from the back relies on the types standing in order of their first year. With
    // first years 1830, 1860 and 1890, the year 1875 gives index 1. The last year of a type plays
    // no part here.
    for (int i = options.GetSignalTypeCount() - 1; i >= 0; --i)
        if (options.GetSignalType(i)->iFirstYear <= year) return i;
    return 0;
}

int CGameInterface::GetOldestSignalType(int year)
{
    year = resolveYear(year);
    const CEngineOptions& options = GetGame().GetEngineOptions();
    // The first type not yet retired wins, whether or not it has been introduced. The comparison
    // is strict: a type whose last year is 1860 no longer counts in 1860.
    for (int i = 0; i < options.GetSignalTypeCount(); ++i)
        if (options.GetSignalType(i)->iLastYear > year) return i;
    return 0;
}

bool CGameInterface::IsElectrificationAvailable(int year)
{
    return resolveYear(year) >= GetGame().GetEngineOptions().nElectrificationDateAvailable;
}

// ---------------------------------------------------------------------------------------------
// Texts

void CGameInterface::FormatMoney(std::string& out, int64_t amount, bool withSign, bool abbreviated)
{
    MoneyTextStyle style;
    style.thousandsDivider = theStringTable.GetString(SID_ThousandsDivider);
    style.million = theStringTable.GetString(abbreviated ? SID_MillionAbbrev : SID_Million);
    style.billion = theStringTable.GetString(abbreviated ? SID_BillionAbbrev : SID_Billion);
    style.singlePrecision = true;
    char text[256];
    FormatMoneyInStyle(text, sizeof text, amount, withSign, style);
    out = text;
}

void CGameInterface::FormatDate(uint32_t ticks, std::string& out)
{
    char text[kMoneyTextSize];
    // A year has 1440 ticks and a month 120, counted from the start of 1800. For 72250 ticks,
    // 72250 / 1440 gives 50, so 1850, and the remainder 250 / 120 gives month index 2. The
    // remainder stays below 1440, which keeps the index within 0 to 11.
    std::snprintf(text, sizeof text, "%s, %d", GetMonthName((int)((ticks % 1440) / 120)),
                  1800 + (int)(ticks / 1440));
    out = text;
}

const char* CGameInterface::GetMonthName(int month)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::GetMonthName(month);
}

void CGameInterface::FormatDayMonthYear(std::string& out, int day, int month, int year, bool shortNames)
{
    out.clear();
    // Months count from 0, and the month is added to the first name's id, so the twelve ids of
    // each set must be consecutive. A day given without a month is dropped.
    if (month != -1)
    {
        // Only the twelve months have names; any other number would read a neighbouring text.
        if (month >= 0 && month < 12)
            out = theStringTable.GetString((shortNames ? SID_MonthJan : SID_MonthJanuary) + month);
        else
            out = "????";
        out += ' ';
        if (day != -1)
        {
            out += std::to_string(day);
            out += ", ";
        }
    }
    out += std::to_string(year);
}

// ---------------------------------------------------------------------------------------------
// Files

void CGameInterface::GetDataPath(std::string& out, const char* fileName, const char* folder)
{
    // As the application's own paths: no directory means the current one, never the root.
    out = GetApp().GetAppDirectory();
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    // Null counts as empty text, since appending a null pointer to a std::string is undefined.
    out += folder ? folder : "";
    out += '\\';
    out += fileName ? fileName : "";
}

void CGameInterface::GetMapPath(std::string& out, const char* fileName)
{
    GetDataPath(out, fileName, "maps");
}

void CGameInterface::GetScenarioPath(std::string& out, const char* fileName)
{
    GetDataPath(out, fileName, "Scenario");
}

uint32_t CGameInterface::ComputeFileChecksum(platform::File& file)
{
    uint32_t c = 0;
    // The result must not depend on where an earlier reader left the file.
    file.seek(0, platform::File::begin);
    uint8_t block[1024];
    size_t n = 0;
    while ((n = file.read(block, sizeof block)) > 0)
    {
        const size_t words = n / 4;
        for (size_t i = 0; i < words; ++i)
        {
            // Put together byte by byte, so the checksum is the same on any byte order and needs
            // no aligned block: 01 02 03 04 gives 0x04030201.
            const uint8_t* p = block + 4 * i;
            const uint32_t w =
                (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
            // The rotation makes the order of the words count. The words 1 and 2 give 1 first,
            // then 2 ^ 32 = 34; swapped they give 2 and then 1 ^ 64 = 65.
            c = w ^ rotateLeft5(c);
        }
        // The block size is a multiple of 4, so full blocks leave nothing over here. The bytes 01
        // 00 00 00 02 give 1 from the word and 3 in the end.
        for (size_t i = 4 * words; i < n; ++i)
            c += block[i];
    }
    file.seek(0, platform::File::begin);
    return c;
}
