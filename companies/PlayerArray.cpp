// The player array's slots and claim tables.
#include "companies/PlayerArray.h"

#include "companies/Player.h"
#include "engine/Game.h"
#include "lib/Logger.h"

#include <new>

CPlayerArray::~CPlayerArray()
{
    RemoveAll();
}

void CPlayerArray::Initialize(int n, int colorCount, int logoCount)
{
    platform::CriticalSectionLock hold(m_lock);
    m_players.assign(n > 0 ? (size_t)n : 0, nullptr);
    m_iCount = 0;
    m_iColorCount = colorCount > 0 ? colorCount : 0;
    m_iLogoCount = logoCount > 0 ? logoCount : 0;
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
    if (n > m_iCount) m_iCount = n;
}

CPlayer* CPlayerArray::GetPlayer(int id) const
{
    return id >= 0 && id < (int)m_players.size() ? m_players[(size_t)id] : nullptr;
}

CPlayer* CPlayerArray::GetPlayerLocked(int id)
{
    platform::CriticalSectionLock hold(m_lock);
    return id >= 0 && id < m_iCount && id < (int)m_players.size() ? m_players[(size_t)id] : nullptr;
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
        player->SetPlayerId((int16_t)slot);
        m_players[slot] = player;
        ++m_iCount;
        LogLine(LOG_INFO, "CPlayerArray added new player ID=%d", (int)slot);
        return player;
    }
    LogLine(LOG_ERROR, "CPlayerArray Failed to find place for new player in our array\n");
    return nullptr;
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
    if (!m_logoClaims.empty()) m_logoClaims[0] = 1;
}

int CPlayerArray::CountPlayersInRegion(int region)
{
    const bool running = GetGame().GetEngineState() == ENGINE_RUNNING;
    CPlayerWorld& world = GetPlayerWorld();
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
        CPlayerWorld::StartSiteFacts site;
        if (!world.GetStartSite(player->GetCurrentStartSite(), site)) continue;
        if (site.kind == 0)
        {
            const CCity* city = GetGame().GetCity(site.city);
            if (city && city->GetRegion() == region) ++count;
        }
        else if (site.kind == 1 && site.index == region)
        {
            ++count;
        }
    }
    return count;
}
