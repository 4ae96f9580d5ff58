// A scandal's outcome for the game: each company named loses its prestige, the user interface and
// the computer players hear of it, the ticker carries the news and a headline goes to the news
// pop-up. The headline's picture is drawn on the "engine" stream, so every machine draws alike.
#include "engine/Game.h"

#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"

#include <cstring>
#include <string>

namespace
{

// The headline's picture when several companies are involved.
constexpr int32_t kPictureSeveral = 5;

} // namespace

void CGame::HandleScandal(int cPlayers, const ScandalRecord* pPoints, const char* szCause, bool removeCards,
                          int16_t cardType, bool withWild)
{
    if (!m_pScenario || !m_pScenario->IsScandalAllowed()) return;
    if (!szCause)
    {
        LogLine(LOG_ERROR, "CGame::HandleScandal szCause is null");
        return;
    }
    if (cPlayers <= 0)
    {
        LogLine(LOG_ERROR, "CGame::HandleScandal cPlayers bad value of %d", cPlayers);
        return;
    }
    if (!pPoints)
    {
        LogLine(LOG_ERROR, "CGame::HandleScandal pPoints is null");
        return;
    }

    int64_t total = 0;
    int32_t localPoints = 0;
    bool localInvolved = false;
    for (int i = 0; i < cPlayers; ++i)
    {
        try
        {
            total += pPoints[i].points;
            if (pPoints[i].player == GetLocalPlayer())
            {
                localInvolved = true;
                localPoints = pPoints[i].points;
            }
            if (CPlayer* player = m_pPlayerArray->GetPlayer(pPoints[i].player))
                player->PenalizeForScandal(szCause, pPoints[i].points, removeCards, cardType, withWild);
        }
        catch (...)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR, "Exception in HandleScandal on item %d of %d", i, cPlayers);
            throw;
        }
    }

    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    updates.UpdateScandal(cPlayers, pPoints, szCause, removeCards, cardType, withWild);

    std::string ticker = szCause;
    if (localInvolved)
        ticker += " " + FillPlaceholders(theStringTable.GetString(SID_ScandalPrestigeYou),
                                         {{"POINTS", std::to_string(localPoints)}});
    else if (cPlayers == 1)
        ticker += " " + FillPlaceholders(theStringTable.GetString(SID_ScandalPrestigeThey),
                                         {{"POINTS", std::to_string(total)}});
    if (CTickerMessage* message = CTickerMessage::CreateMessage(0, ticker.c_str()))
    {
        message->SetFlag(true);
        GetTickerList().AddMessage(message, TickerCategory::Flavor);
    }

    // The headline is the cause up to the marker; the story follows two characters later. A
    // cause without the marker is all headline.
    const std::string cause = szCause;
    const char* marker = theStringTable.GetString(SID_ScandalHeadlineMarker);
    const size_t split = std::strcspn(szCause, marker ? marker : "");
    const std::string headline = cause.substr(0, split);
    const std::string story = split + 2 < cause.size() ? cause.substr(split + 2) : std::string();

    int32_t picture = 0;
    const CPlayer* only = cPlayers == 1 ? m_pPlayerArray->GetPlayer(pPoints[0].player) : nullptr;
    if (cPlayers > 1)
        picture = kPictureSeveral;
    else if (only && only->IsComputer())
    {
        const CPersonality* personality = GetPersonality(only->GetPersonality());
        picture = personality ? personality->m_iImage : 0;
    }
    else
        picture = m_engineRandom.Random(0, 3, "Scandal headline picture");
    updates.UpdateInfluenceEffect(headline.c_str(), story.c_str(), cPlayers != 0, picture);
}
