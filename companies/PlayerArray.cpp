// The player array: slots and claim tables, creating, finding and removing companies, their
// start sites, and the passes over every company.
#include "companies/PlayerArray.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/Scenario.h"
#include "companies/StartSite.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/Options.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "world/City.h"

#include <new>

// A player's id is its slot in m_players: AddNewPlayer takes the id from the slot, and
// RemovePlayer renumbers the players it moves to keep the two equal. Initialize comes first, since
// without slots AddNewPlayer finds no place, and an index outside the claim tables reads as
// unclaimed. CreatePlayer builds on AddNewPlayer, then settles colour, logo and start site against
// the claim tables and the site list. The later passes run up to m_iCount, fetch players singly
// through GetPlayerLocked and skip empty slots. Methods holding m_lock call others that take it,
// so one thread must be able to enter it repeatedly.
CPlayerArray::~CPlayerArray()
{
    RemoveAll();
}

void CPlayerArray::Initialize(int n)
{
    Initialize(n, GetGameInterface().GetColorCount(), CGameInterface::GetLogoCount());
}

void CPlayerArray::Initialize(int n, int colorCount, int logoCount)
{
    platform::CriticalSectionLock hold(m_lock);
    // Overwrites the pointers without deleting what they point to, so RemoveAll has to run first
    // if the slots still hold players. A count of zero or less gives no slots.
    m_players.assign(n > 0 ? (size_t)n : 0, nullptr);
    m_iCount = 0;
    m_iColorCount = colorCount > 0 ? colorCount : 0;
    m_iLogoCount = logoCount > 0 ? logoCount : 0;
    // One entry more than the count, so the index equal to the count is valid too: with 8 colours
    // the table covers 0 to 8. CreatePlayer's own search stops at 7, so 8 is given only on request
    // or as the reserved colour.
    m_colorClaims.assign((size_t)m_iColorCount + 1, 0);
    m_logoClaims.assign((size_t)m_iLogoCount, 0);
    if (!m_logoClaims.empty()) m_logoClaims[0] = 1;
}

void CPlayerArray::RemoveAll()
{
    platform::CriticalSectionLock hold(m_lock);
    // Each player releases its claims as it goes, so the tables stay until the last is gone.
    for (CPlayer*& player : m_players)
    {
        delete player;
        player = nullptr;
    }
    m_players.clear();
    m_iCount = 0;
    m_colorClaims.clear();
    m_logoClaims.clear();
    m_iColorCount = m_iLogoCount = 0;
}

void CPlayerArray::EnsureCount(int n)
{
    // Raises the count without adding slots or players, so ids below m_iCount may be empty or lie
    // past the array. That is why the lookups test the slot count as well and the passes test for
    // null.
    if (n > m_iCount) m_iCount = n;
}

CPlayer* CPlayerArray::GetPlayer(int id) const
{
    // Bounded by the slots and not by m_iCount, and takes no lock, unlike GetPlayerLocked.
    return id >= 0 && id < (int)m_players.size() ? m_players[(size_t)id] : nullptr;
}

CPlayer* CPlayerArray::GetPlayerLocked(int id)
{
    platform::CriticalSectionLock hold(m_lock);
    // The lock covers the lookup alone. A caller that needs the player to stay in place while
    // using the pointer has to hold GetLock() itself.
    return id >= 0 && id < m_iCount && id < (int)m_players.size() ? m_players[(size_t)id] : nullptr;
}

int CPlayerArray::FindPlayerByNetId(int32_t netId)
{
    platform::CriticalSectionLock hold(m_lock);
    // Searches the whole slot table, beyond m_iCount too. If two players share a network id, the
    // lower slot wins.
    for (size_t id = 0; id < m_players.size(); ++id)
        if (m_players[id] && m_players[id]->GetNetworkId() == netId) return (int)id;
    return -1;
}

CPlayer* CPlayerArray::AddNewPlayer()
{
    platform::CriticalSectionLock hold(m_lock);
    for (size_t slot = 0; slot < m_players.size() && slot < 65535; ++slot)
    {
        if (m_players[slot]) continue;
        CPlayer* player = nullptr;
        try
        {
            // With nothrow a failed allocation gives null, handled below, while an exception from
            // the constructor is logged and passed on. Neither path has touched the slot or the
            // count yet.
            player = new (std::nothrow) CPlayer;
        }
        catch (...)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR,
                                    "Exception in CPlayerArray::AddNewPlayer allocating new CPlayer");
            throw;
        }
        if (!player)
        {
            LogLine(LOG_ERROR, "CPlayerArray Failed to allocate new player\n");
            return nullptr;
        }
        // The id is set before the player goes into the array, so a lookup by slot finds it
        // already numbered.
        player->SetPlayerId((int16_t)slot);
        m_players[slot] = player;
        ++m_iCount;
        LogLine(LOG_INFO, "CPlayerArray added new player ID=%d", (int)slot);
        return player;
    }
    LogLine(LOG_ERROR, "CPlayerArray Failed to find place for new player in our array\n");
    return nullptr;
}

CPlayer* CPlayerArray::CreatePlayer(const char* name, const char* railroadName, const char* abbreviation,
                                    int kind, int32_t netId, int32_t color, int32_t logo, int32_t site)
{
    platform::CriticalSectionLock hold(m_lock);
    try
    {
        CPlayer* player = AddNewPlayer();
        if (!player)
        {
            LogLine(LOG_ERROR, "CPlayerArray Failed to allocate new player\n");
            return nullptr;
        }
        player->SetName(name);
        player->m_sRailroadName = railroadName ? railroadName : "";
        player->m_sRailroadAbbrev = abbreviation ? abbreviation : "";
        player->SetType((uint8_t)kind);
        const bool shortline = kind == PLAYER_KIND_SHORTLINE;
        const bool human = kind == PLAYER_KIND_HUMAN;

        // The shortline company's colour is kept for it, even before it exists: it takes its colour
        // by force, and no two companies may share one.
        const int32_t reserved = GetGame().m_iShortlineColor;
        // A wish is granted only to a human, for an unclaimed colour within the table other than
        // the reserved one. While the reserved colour is -1 no wish is granted, and the search
        // below chooses.
        if (!(color >= 0 && color <= m_iColorCount && human && reserved != -1 && color != reserved &&
              !IsColorClaimed(color)))
        {
            // The search takes the lowest free colour and steps over the reserved one: with 0 and
            // 1 claimed and 2 reserved it gives 3. If none is free, color stays -1 and goes to
            // SetColor like that.
            color = -1;
            if (shortline)
                color = reserved;
            else
                for (int32_t c = 0; c < m_iColorCount && color < 0; ++c)
                    if (c != reserved && !IsColorClaimed(c)) color = c;
        }
        player->SetColor(color, shortline);

        // Logo 0 can't be asked for, as it belongs to the shortline company. The search below may
        // start at 0 all the same, because Initialize marks that entry claimed and SetLogoClaimed
        // refuses to free it.
        if (!(logo >= 1 && logo < m_iLogoCount && human && !IsLogoClaimed(logo)))
        {
            logo = -1;
            if (shortline)
                logo = 0;
            else
                for (int32_t l = 0; l < m_iLogoCount && logo < 0; ++l)
                    if (!IsLogoClaimed(l)) logo = l;
        }
        player->SetLogo(logo, shortline);

        // The shortline company gets no start site. For the others -1 means no choice was made,
        // and the default is looked up by player id, which AddNewPlayer has already set.
        if (shortline)
            site = -1;
        else if (site == -1)
            site = GetStartSiteList().GetDefaultSite(player->GetPlayerId());
        player->SetCurrentStartSite(site);

        player->SetNetworkId(netId);
        LogLine(LOG_INFO, "CPlayerArray Created new player ID=%d DPID=%d name=%s", player->GetPlayerId(),
                netId, player->GetName().c_str());
        return player;
    }
    catch (...)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR, "CPlayerArray::CreatePlayer caused an exception");
            // The colour and logo printed are the values at the time of the throw, so they may be
            // the ones picked above instead of those requested.
            theCrashLogger->log(
                LOG_ERROR,
                "  Details of data: name(%s), rr(%s), abbrev(%s), color(%d), logo(%d), type(%d), "
                "netId(%d)",
                name ? name : "", railroadName ? railroadName : "", abbreviation ? abbreviation : "", color,
                logo, kind, netId);
        }
        throw;
    }
}

void CPlayerArray::CreateDefaultPlayers(int)
{
    platform::CriticalSectionLock hold(m_lock);
    int32_t color, logo;
    std::string capital;
    {
        // The options are copied out under their own lock, and the inner scope frees it before
        // CreatePlayer runs. The order here is the array's lock first, then the options lock.
        platform::CriticalSectionLock options(GetOptionSetsLock());
        color = GetUserOptions().m_iPreferredColor;
        logo = GetUserOptions().m_iPreferredLogo;
        capital = GetUserOptions().m_sPlayerCapital;
    }
    const CScenario* scenario = GetGame().GetScenario();
    // Left at -1, the site is chosen by CreatePlayer. The preferred capital counts only in single
    // player, when no scenario describes the players itself.
    int32_t site = -1;
    if (GetGame().IsSinglePlayer() && (!scenario || scenario->HasNoPlayerDescriptions()) && !capital.empty())
        site = GetStartSiteList().FindSiteByName(capital.c_str());
    CreatePlayer("Local", "", "", PLAYER_KIND_HUMAN, 1, color, logo, site);
}

int CPlayerArray::RemovePlayer(int id)
{
    platform::CriticalSectionLock hold(m_lock);
    // An id out of range also returns 1, so the result doesn't tell whether a player was removed.
    if (id < 0 || id >= m_iCount || id >= (int)m_players.size()) return 1;
    delete m_players[(size_t)id];
    // The smaller of count and slots, because EnsureCount can push the count past the array and
    // the loop reads slot + 1.
    const int last = std::min(m_iCount, (int)m_players.size()) - 1;
    for (int slot = id; slot < last; ++slot)
    {
        // Removing id 1 of 4 moves players 2 and 3 to slots 1 and 2 with new ids, then empties
        // slot 3. Ids kept elsewhere for the moved players no longer match afterwards.
        CPlayer* moved = m_players[(size_t)slot + 1];
        m_players[(size_t)slot] = moved;
        if (moved) moved->SetPlayerId((int16_t)slot);
    }
    m_players[(size_t)last] = nullptr;
    --m_iCount;
    return 1;
}

bool CPlayerArray::IsColorClaimed(int32_t index) const
{
    platform::CriticalSectionLock hold(m_lock);
    return IsValidColor(index) && m_colorClaims[(size_t)index] != 0;
}

bool CPlayerArray::IsLogoClaimed(int32_t index) const
{
    platform::CriticalSectionLock hold(m_lock);
    return IsValidLogo(index) && m_logoClaims[(size_t)index] != 0;
}

void CPlayerArray::SetColorClaimed(int32_t index, bool claimed)
{
    platform::CriticalSectionLock hold(m_lock);
    if (IsValidColor(index)) m_colorClaims[(size_t)index] = claimed ? 1 : 0;
}

void CPlayerArray::SetLogoClaimed(int32_t index, bool claimed)
{
    platform::CriticalSectionLock hold(m_lock);
    if (!IsValidLogo(index) || (index == 0 && !claimed)) return;
    m_logoClaims[(size_t)index] = claimed ? 1 : 0;
}

void CPlayerArray::ReleaseAllColorsAndLogos()
{
    platform::CriticalSectionLock hold(m_lock);
    std::fill(m_colorClaims.begin(), m_colorClaims.end(), 0);
    std::fill(m_logoClaims.begin(), m_logoClaims.end(), 0);
    // The fill cleared logo 0 as well, so its claim is set again. The players themselves are not
    // touched and keep the colour and logo they hold.
    if (!m_logoClaims.empty()) m_logoClaims[0] = 1;
}

int CPlayerArray::GetNextFreeLogo(int from, bool forward)
{
    platform::CriticalSectionLock hold(m_lock);
    const int count = (int)m_logoClaims.size();
    if (count == 0) return -1;
    const int step = forward ? 1 : -1;
    // Without a valid start the walk begins at 0 itself and may return it. Otherwise it begins one
    // step away, and from is not returned even if it is free.
    const bool fromNone = from < 0 || from >= count;
    // Adding count keeps the remainder from going negative: with 5 logos, one step back from 0 is
    // (0 - 1 + 5) % 5 = 4, and one step forward from 4 is 0.
    int index = fromNone ? 0 : (from + step + count) % count;
    for (int k = 0; k < count; ++k, index = (index + step + count) % count)
    {
        if (!fromNone && index == from) break;
        if (!m_logoClaims[(size_t)index]) return index;
    }
    return -1;
}

bool CPlayerArray::CanUseSite(int site, int playerId)
{
    platform::CriticalSectionLock hold(m_lock);
    const CStartSite* s = GetStartSiteList().GetSite(site);
    if (!s) return false;
    bool held = false;
    for (int id = 0; id < m_iCount; ++id)
    {
        const CPlayer* player = GetPlayerLocked(id);
        if (!player)
        {
            LogLine(LOG_WARNING, "CPlayerArray::GetSiteIndexCount got a NULL player, skipping starting site");
            continue;
        }
        // The asking player's own hold doesn't count, so it may choose its present site again.
        if (id != playerId && player->GetCurrentStartSite() == site) held = true;
    }
    return !held || s->IsRandom();
}

int CPlayerArray::CountPlayersInRegion(int region)
{
    // The choice is made once for the whole pass, so players are not counted partly by
    // headquarters and partly by start site.
    const bool running = GetGame().GetEngineState() == ENGINE_RUNNING;
    int count = 0;
    for (int id = 0; id < m_iCount; ++id)
    {
        CPlayer* player = GetPlayerLocked(id);
        if (!player) continue;
        if (running)
        {
            const CCity* city = GetGame().GetCity(player->GetHQCity());
            if (city && city->GetRegion() == region) ++count;
            continue;
        }
        const CStartSite* site = GetStartSiteList().GetSite(player->GetCurrentStartSite());
        if (!site) continue;
        // A city site counts through the region of its city, a region site through its own index.
        // A site of another kind adds nothing.
        if (site->m_iKind == START_SITE_CITY)
        {
            const CCity* city = GetGame().GetCity(site->GetCity());
            if (city && city->GetRegion() == region) ++count;
        }
        else if (site->m_iKind == START_SITE_REGION && site->m_iIndex == region)
        {
            ++count;
        }
    }
    return count;
}

void CPlayerArray::RefreshStartSites()
{
    for (int id = 0; id < m_iCount; ++id)
        if (CPlayer* player = GetPlayerLocked(id)) player->RefreshCurrentStartSite();
}

void CPlayerArray::ClearReadyFlags()
{
    for (int id = 0; id < m_iCount; ++id)
        if (CPlayer* player = GetPlayerLocked(id)) player->SetReady(false);
}

bool CPlayerArray::GetAllReady()
{
    bool all = true;
    std::string text = "GetAllReady says we're waiting for the following players: ";
    for (int id = 0; id < m_iCount; ++id)
    {
        const CPlayer* player = GetPlayerLocked(id);
        // Empty slots hold nobody up, so an array without players counts as ready.
        if (!player || player->IsReady()) continue;
        all = false;
        // The first match names the player, so the order matters: a local computer company shows
        // as AI. Waiting players 2 and 3 might read "2(AI) 3(Net)".
        const char* kind = player->IsShortline()     ? "SL"
                           : player->IsComputer()    ? "AI"
                           : player->IsLocalPlayer() ? "Loc"
                                                     : "Net";
        text += " " + std::to_string(id) + "(" + kind + ")";
    }
    if (!all) LogLine(LOG_INFO, "%s", text.c_str());
    return all;
}

void CPlayerArray::BroadcastCash()
{
    // The position in the list is the player id, so an empty slot still takes a place and sends 0.
    // Leaving it out would shift the later players' cash.
    std::vector<int64_t> cash((size_t)(m_iCount > 0 ? m_iCount : 0), 0);
    for (int id = 0; id < m_iCount; ++id)
        if (const CPlayer* player = GetPlayerLocked(id)) cash[(size_t)id] = player->GetCash();
    GetApp().GetUpdateBroadcaster().UpdateAllPlayersMoney((int)cash.size(), cash.data());
}

void CPlayerArray::UpdateCreditRatings()
{
    bool changed = false;
    std::vector<uint32_t> ratings((size_t)(m_iCount > 0 ? m_iCount : 0), 0);
    for (int id = 0; id < m_iCount; ++id)
    {
        CPlayer* player = GetPlayerLocked(id);
        if (!player) continue;
        // Update runs for each player even after a change is found, and the rating is read after
        // it, so one message carries the new value of every player.
        if (player->GetCreditRatingObject().Update(*player)) changed = true;
        ratings[(size_t)id] = (uint32_t)player->GetCreditRating();
    }
    if (changed) GetApp().GetUpdateBroadcaster().UpdateCreditRatings((int)ratings.size(), ratings.data());
}

void CPlayerArray::DumpFinancialReports(int32_t)
{
    LogLine(LOG_INFO, "%s", "");
    for (int id = 0; id < m_iCount; ++id)
        if (CPlayer* player = GetPlayerLocked(id)) player->DumpFinancialReport();
}

std::string CPlayerArray::FormatPlayerList(uint32_t playerSet, int nameKind)
{
    auto nameOf = [&](int id)
    {
        const CPlayer* player = GetPlayerLocked(id);
        // An id without a player still gets a mark, so the list keeps the number of names its bits
        // call for.
        return player ? player->GetNameText(nameKind) : std::string("<?>");
    };
    int bits = 0, only = -1;
    for (int id = 0; id < 32; ++id)
        if (playerSet & (1u << id))
        {
            ++bits;
            only = id;
        }
    // No bits give an empty text. A single bit is named directly, and that path accepts ids up to
    // 31, while the list below stops at kMaxPlayers.
    if (bits == 0) return std::string();
    if (bits == 1) return nameOf(only);

    std::vector<std::string> names;
    for (int id = 0; id < kMaxPlayers; ++id)
        if (playerSet & (1u << id)) names.push_back(nameOf(id));
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The joint goes before each name but the first. Set 13 has bits 0, 2 and 3: the second
        // name follows ", " and the third, being last, follows " and ".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}
