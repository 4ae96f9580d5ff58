// A company's start site and the choice of its headquarters city from it when the game starts.
#include "companies/Player.h"

#include "companies/PlayerArray.h"
#include "companies/StartSite.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "world/City.h"

#include <vector>

namespace
{

// Settles which start site a company holds and turns that site into its headquarters city.
// PickHQCityNow resolves the stored site, or draws one from the free sites, stores it through
// SetCurrentStartSite and then sets the city. IsSiteHeldByOther judges a site by the m_iStartSite
// of the other companies, so picks made one after another see the earlier ones. The site is kept
// both as an index and as a name, and RefreshCurrentStartSite finds the index again from the name.
CPlayerArray& Players()
{
    return GetGame().GetPlayerArray();
}

} // namespace

// Empty slots and this player itself are skipped, so a company does not block its own site. A
// negative site would match other companies storing the same value, so callers rule that out
// first.
bool CPlayer::IsSiteHeldByOther(int32_t site) const
{
    CPlayerArray& players = Players();
    for (int id = 0; id < players.GetCount(); ++id)
    {
        const CPlayer* other = players.GetPlayer(id);
        if (other && other != this && other->m_iStartSite == site) return true;
    }
    return false;
}

void CPlayer::SetCurrentStartSite(int32_t site)
{
    CStartSiteList& sites = GetStartSiteList();
    if (site >= 0)
    {
        const CStartSite* s = sites.GetSite(site);
        // A missing site, or one another company holds, falls back to the player's default; a site
        // marked random may be shared.
        if (!s || (IsSiteHeldByOther(site) && !s->IsRandom())) site = sites.GetDefaultSite(m_iPlayerId);
    }
    m_iStartSite = site;
    const CStartSite* chosen = site >= 0 ? sites.GetSite(site) : nullptr;
    m_sStartSiteName = chosen ? chosen->m_sName : "Unknown";
    if (theLogger)
        theLogger->logCategory(LOGCAT_StartSite, LOG_INFO, "CPlayer::SetCurrentStartSite player %d site %d",
                               m_iPlayerId, site);
}

void CPlayer::RefreshCurrentStartSite()
{
    // Copied first, because the member may be cleared before the log line prints the name.
    const std::string name = m_sStartSiteName;
    m_iStartSite = GetStartSiteList().FindSiteByName(name.c_str());
    if (m_iStartSite < 0) m_sStartSiteName.clear();
    if (theLogger)
        theLogger->logCategory(LOGCAT_StartSite, LOG_INFO,
                               "CPlayer::RefreshCurrentStartSite player %d ref %s site %d", m_iPlayerId,
                               name.c_str(), m_iStartSite);
}

int CPlayer::PickHQCityNow()
{
    CStartSiteList& sites = GetStartSiteList();
    CGame& game = GetGame();

    int32_t site = m_iStartSite;
    if (site == kStartSiteFromSession)
    {
        const std::string name = GetPlayerWorld().GetSessionStartSiteName(m_iPlayerId);
        site = sites.FindSiteByName(name.c_str());
        const CStartSite* s = sites.GetSite(site);
        // A taken session site becomes -1, which leads to the random draw below rather than to the
        // default site.
        if (s && IsSiteHeldByOther(site) && !s->IsRandom()) site = -1;
        if (site < 0) site = -1;
    }

    int32_t choice = -1;
    int restrictKind = -1, restrictValue = -1;
    if (const CStartSite* s = sites.GetSite(site))
    {
        if (game.GetCity(s->GetCity()))
        {
            choice = site;
            if (theDebugOptions.TRACE_HQ_STUFF)
                LogLine(LOG_INFO, "CPlayer::PickHQCityNow for player %d has assumed site choice %d (%s)",
                        m_iPlayerId, choice, s->m_sName.c_str());
        }
        // When such a site has no city, it narrows the draw instead: kind START_SITE_REGION with
        // index 4 leaves only cities of region 4.
        if (s->m_iKind == START_SITE_REGION || s->m_iKind == START_SITE_COUNTRY)
        {
            restrictKind = s->m_iKind;
            restrictValue = s->m_iIndex;
        }
    }

    if (choice < 0)
    {
        std::vector<int32_t> eligible;
        CPlayerArray& players = Players();
        const int count = sites.GetCount();
        for (int i = 0; i < count; ++i)
        {
            const CStartSite* candidate = sites.GetSite(i);
            if (!candidate) continue;
            const CCity* city = game.GetCity(candidate->GetCity());
            if (!city) continue;
            if (restrictKind == START_SITE_REGION && city->GetRegion() != restrictValue) continue;
            if (restrictKind == START_SITE_COUNTRY && city->GetCountry() != restrictValue) continue;
            if (IsSiteHeldByOther(i)) continue;
            // Only an unrestricted draw avoids regions that already have a company. Under a region
            // restriction, one company there would rule out every candidate.
            if (restrictKind < 0 && players.CountPlayersInRegion(city->GetRegion()) > 0) continue;
            eligible.push_back(i);
        }
        LogLine(LOG_INFO,
                "CPlayer::PickHQCityNow for player %d - found %d eligible cities to randomly select from",
                m_iPlayerId, (int)eligible.size());
        if (eligible.empty())
        {
            LogLine(LOG_ERROR, "CPlayer::PickHQCityNow failed to find a HQ for player %d (%s)", m_iPlayerId,
                    m_sName.c_str());
        }
        else if (eligible.size() == 1)
        {
            // Taken without a draw, so the engine's random sequence does not advance.
            choice = eligible[0];
        }
        else
        {
            // The bounds are indexes into eligible: with 3 candidates the call is Random(0, 2).
            const int hint = game.GetEngineRandom().Random(0, (int)eligible.size() - 1, "Picking HQ");
            choice = eligible[(size_t)hint];
            const CStartSite* chosen = sites.GetSite(choice);
            LogLine(LOG_INFO,
                    "CPlayer::PickHQCityNow for player %d has random site choice %d (%s) based on hint %d",
                    m_iPlayerId, choice, chosen ? chosen->m_sName.c_str() : "", hint);
        }
    }
    SetCurrentStartSite(choice);

    const CStartSite* chosen = choice >= 0 ? sites.GetSite(choice) : nullptr;
    // A failed draw ends here, with 0 standing for no headquarters city.
    if (!chosen)
    {
        SetHQCity(0);
        return 0;
    }
    sites.AssignScenarioSites(m_iPlayerId, choice);
    SetHQCity(chosen->GetCity());
    return m_iHQCity;
}
