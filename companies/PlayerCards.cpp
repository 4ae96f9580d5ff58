// A company's influence cards and scandals: dealing, giving back and cashing in cards, the
// quarter's purchase at the buy level, and the scandal points that cards and dirty dealings build
// up, with the checks that turn them into lost prestige for the company and, in a group scandal,
// for its rivals.
//
// Every machine of a network game runs this on the same actions: every draw is on the "engine"
// stream, in the same order.
#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace
{

// Cards and scandal points feed one chain: points and the size of the hand make the odds, the odds
// above 30 make the risk, and HandleScandal rolls against the risk. When a scandal breaks out, it
// collects a penalty for each company hit, clears their points, and hands the list with one text
// to the game object. PenalizeForScandal is the step that takes prestige and, if asked, cards.
// Cards enter through DealNewCard or BuyInfluence and leave through the removal and cash-in
// methods. Most entry points do nothing for a company out of the game or when the scenario forbids
// the feature.
constexpr int32_t kMaxScandalPoints = 120;
constexpr int kMaxBuyLevel = 4;
// A purchase may overdraw cash by this much.
constexpr int64_t kInfluenceCredit = 200000;
// The ticker's own-track parameter of the purchase notice.
constexpr int32_t kGraftNoticeParam = 16;
constexpr int kScandalBribery = 1;
// Indexed by the scandal kind, so bribery, kind 1, costs 10 and the kinds on either side of it 5.
const int32_t kScandalBasePenalty[3] = {5, 10, 5};
// A bribery scandal breaks out on a draw below this out of 100.
constexpr int32_t kBriberyScandalChance = 4;
constexpr int32_t kPrestigeKindScandal = 7;

bool ScandalsAllowed()
{
    // Without a scenario the answer is no, so no points gather and no scandal breaks out.
    // InfluenceAllowed treats cards the same way.
    const CScenario* scenario = GetGame().GetScenario();
    return scenario && scenario->IsScandalAllowed();
}

bool InfluenceAllowed()
{
    const CScenario* scenario = GetGame().GetScenario();
    return scenario && scenario->IsInfluenceAllowed();
}

CUpdateBroadcaster& Updates()
{
    return GetApp().GetUpdateBroadcaster();
}

int32_t BasePenalty(int kind)
{
    // A kind outside the table is charged like kind 0.
    return kind >= 0 && kind < 3 ? kScandalBasePenalty[kind] : kScandalBasePenalty[0];
}

// Half the odds and one, rounded down: the prestige a scandal costs on top of its base.
int32_t OddsPenalty(int odds)
{
    // For odds of 43 this gives 22, and for odds of 0 nothing.
    return (odds + 1) / 2;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cards

InfluenceCard* CPlayer::DealNewCard(const char* reason, bool evenWithoutTrack, int cardType,
                                    bool allowShortline)
{
    if (m_bOutOfGame || !InfluenceAllowed()) return nullptr;
    if (IsShortline() && !allowShortline) return nullptr;
    if (!evenWithoutTrack && GetSegmentCount() == 0) return nullptr;
    // The -1 stands where BuyInfluence passes the value it pays for: a dealt card asks for no
    // particular value.
    InfluenceCard* card =
        m_cardHand.NewCard(m_iPlayerId, cardType, m_iCardPreference, -1, reason, allowShortline);
    if (!card) LogLine(LOG_WARNING, "NewCard returned a NULL card");
    return card;
}

void CPlayer::RemoveCard(InfluenceCard* card, bool flag)
{
    // A card that isn't in this hand ends the call here, so no update goes out for it.
    if (!card || !m_cardHand.RemoveCard(card)) return;
    // The card is read after it has left the hand, which relies on the hand's RemoveCard not
    // destroying it. DiscardAllCards and CashInCard rely on the same.
    Updates().UpdatePlayerHand(m_iPlayerId, kNoCardWord, CCardDeck::GetCardWord(card), flag ? 1 : 0, 0);
    if (CCardDeck* deck = GetGame().GetCardDeck()) deck->Verify("CPlayer::RemoveCard");
}

void CPlayer::RemoveCards(const uint16_t* cardIds, int count)
{
    for (int i = 0; cardIds && i < count; ++i)
    {
        InfluenceCard* card = m_cardHand.FindCard(cardIds[i]);
        // The first unknown id ends the whole call. Cards removed before it stay removed, and the
        // ids after it are not tried.
        if (!card)
        {
            LogLine(LOG_WARNING, "Tried to remove a card that isn't in the players hand");
            return;
        }
        RemoveCard(card, false);
    }
}

int64_t CPlayer::GetCashInValue(const InfluenceCard* card)
{
    const CCardDeck* deck = GetGame().GetCardDeck();
    if (!card || !deck) return 0;
    // Widened before multiplying, so the product is worked out in 64 bits.
    return (int64_t)deck->GetCashInValue() * card->GetValue();
}

void CPlayer::DiscardAllCards(bool cashIn)
{
    // Takes the front card until the hand is empty, so each pass has to shorten the hand.
    while (m_cardHand.getUsedSize() > 0)
    {
        InfluenceCard* card = m_cardHand.GetCard(0);
        if (!card)
        {
            // A null entry has no card to give back, but it must still go, or the loop would meet
            // it at the front forever.
            m_cardHand.removeAt(0, false);
            continue;
        }
        if (cashIn && !IsShortline()) AddIncome(GetCashInValue(card), IncomeKind::Misc);
        // Goes to the hand directly instead of through CPlayer::RemoveCard, so the deck is
        // verified once at the end and not after each card.
        m_cardHand.RemoveCard(card);
        Updates().UpdatePlayerHand(m_iPlayerId, kNoCardWord, CCardDeck::GetCardWord(card), 0, 0);
    }
    if (CCardDeck* deck = GetGame().GetCardDeck()) deck->Verify("Discard all");
}

InfluenceCard* CPlayer::CashInCard(int index)
{
    InfluenceCard* card = m_cardHand.GetCard(index);
    if (!card) return nullptr;
    // The shortline company loses the card without being paid. The income is booked before the
    // card leaves the hand, while its value is certain to be readable.
    if (!IsShortline()) AddIncome(GetCashInValue(card), IncomeKind::Misc);
    // No hand update is posted here, unlike in RemoveCard and DiscardAllCards. The card is
    // returned so the caller can tell which one went.
    m_cardHand.RemoveCard(card);
    if (CCardDeck* deck = GetGame().GetCardDeck()) deck->Verify("Cash In Card");
    return card;
}

void CPlayer::BuyInfluence()
{
    const CCardDeck* deck = GetGame().GetCardDeck();
    if (m_bOutOfGame || m_iBuyLevel <= 0 || !deck) return;
    const int value = std::min<int>(m_iBuyLevel, kMaxBuyLevel);
    // Twice what a card of that value pays when cashed in. At level 3 with a deck value of 50000
    // the cost is 300000, against 150000 back.
    const int64_t cost = (int64_t)value * deck->GetCashInValue() * 2;
    LogLine(LOG_INFO, "Cost of influence for player %s was %lld", m_sName.c_str(), (long long)cost);

    // With a cost of 300000, cash of 100000 is just enough, as the credit fills the gap. The
    // shortline company skips this test but is still charged.
    if (IsShortline() || cost <= m_iCash + kInfluenceCredit)
    {
        // An empty deck charges nothing.
        if (!m_cardHand.NewCard(m_iPlayerId, m_iCardPreference, m_iCardPreference, value, "Buy Influence",
                                true))
            return;
        LogLine(LOG_INFO, "Deducting card expense of %lld for player %s", (long long)cost, m_sName.c_str());
        AddExpense(cost, ExpenseKind::Misc, false);
        return;
    }

    // The notice is for the player at this machine, while the level below is reset whoever owns
    // the company, so the machines stay in step.
    if (IsLocalPlayer())
        if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(
                theStringTable.GetString(SID_TickerGraftCantAfford), kGraftNoticeParam, -1))
            GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
    LogLine(LOG_INFO, "Setting buy level to zero (can't afford %lld) for player %s", (long long)cost,
            m_sName.c_str());
    // At zero the check at the top ends later calls, so nothing more is bought until the level is
    // raised again.
    m_iBuyLevel = 0;
    Updates().PostSimpleUpdate(kUpdateBuyLevel, m_iPlayerId, 0);
}

// ---------------------------------------------------------------------------------------------
// Scandals

void CPlayer::AddScandalPoints(int32_t points)
{
    if (points == 0 || m_bOutOfGame || !ScandalsAllowed() || IsShortline()) return;
    // Summed in 64 bits, so a large addition can't overflow before the cap applies: 115 and 10
    // give 120. There is no lower limit, so negative points reduce the total.
    m_iScandalPoints = (int32_t)std::min<int64_t>((int64_t)m_iScandalPoints + points, kMaxScandalPoints);
    LogLine(LOG_INFO, "Player %d added %d scandal points to reach %d", m_iPlayerId, points, m_iScandalPoints);
    Updates().PostSimpleUpdate(kUpdateScandalPoints, m_iPlayerId, 0);
}

void CPlayer::DecayScandalPoints(double fraction, int32_t minimum)
{
    if (!m_bOutOfGame && ScandalsAllowed() && !IsShortline() && m_iScandalPoints > 0)
    {
        // With a fraction of 0.25 and a minimum of 2, 40 points lose 10, while 6 points would lose
        // 1 and so lose 2.
        int32_t d = (int32_t)(m_iScandalPoints * fraction);
        // The minimum applies even to fewer points than it: a single point decays to -1, and the
        // next decay clears it.
        if (d < m_iScandalPoints && d < minimum) d = minimum;
        LogLine(LOG_INFO, "Player %d scandal points going from %d to %d", m_iPlayerId, m_iScandalPoints,
                m_iScandalPoints - d);
        m_iScandalPoints -= d;
    }
    else
        m_iScandalPoints = 0;
    // Sent on both paths, so points cleared by the other branch are reported as well.
    Updates().PostSimpleUpdate(kUpdateScandalPoints, m_iPlayerId, 0);
}

int CPlayer::GetScandalOdds() const
{
    if (m_bOutOfGame || !ScandalsAllowed() || IsShortline()) return 0;
    // Half the cards, rounded up, count on top of the points: 40 points and 5 cards make 43. The
    // limit matters because points alone may reach 120.
    return std::clamp(m_iScandalPoints + (m_cardHand.getUsedSize() + 1) / 2, 0, 100);
}

int CPlayer::GetScandalRisk() const
{
    // Odds up to 30 carry no risk, and odds of 43 carry 13. As odds stop at 100, the risk stops at
    // 70.
    return std::clamp(GetScandalOdds() - 30, 0, 100);
}

int CPlayer::GetScandalLevel() const
{
    if (m_bOutOfGame || !ScandalsAllowed() || IsShortline()) return 0;
    // Built from the points alone, without the cards: 47 points are level 4, and 60 or more are
    // level 6.
    return std::clamp(m_iScandalPoints / 10, 0, 6);
}

bool CPlayer::HandleScandal(const int16_t* involvedIds, int involvedCount, int kind, CTrackSegment* segment,
                            bool forced)
{
    // Returns before a number is drawn. Since draws must match on every machine, these tests and
    // the arguments have to agree on all of them.
    if (m_bOutOfGame || !ScandalsAllowed() || IsShortline()) return false;
    CGame& game = GetGame();
    CRandomGenerator& random = game.GetEngineRandom();
    const int railroads = game.CountRailroadsInGame();

    if (forced)
        LogLine(LOG_INFO, "Forced scandal check");
    else if (kind == kScandalBribery)
    {
        // Bribery ignores the company's points at this stage, so rolls 0 to 3 start a scandal
        // whatever its risk. The points matter later, for the size of the penalty.
        const int32_t roll = random.Random(0, 99, "Scandal chance bribe");
        LogLine(LOG_INFO, "Bribery scandal check - odds are %d, roll is %d", kBriberyScandalChance, roll);
        if (roll >= kBriberyScandalChance) return false;
    }
    else
    {
        const int risk = GetScandalRisk();
        // The range grows with the number of railroads, which makes each check less likely to
        // succeed: 4 railroads roll up to 134, and a risk of 13 needs a roll of 12 or less. The
        // number is drawn even at zero risk.
        const int32_t roll = random.Random(0, railroads * 15 + 74, "Scandal chance normal");
        LogLine(LOG_INFO, "Regular scandal check - odds are %d, roll is %d", risk, roll);
        if (roll >= risk) return false;
    }

    std::vector<ScandalRecord> penalties;
    // Must be worked out before the points are cleared below, since the odds depend on them.
    // Bribery at odds of 43 costs 10 + 22 = 32.
    const int32_t own = BasePenalty(kind) + OddsPenalty(GetScandalOdds());
    LogLine(LOG_INFO, "Scandal %s (risk=%d) penalizing player %d with %d prestige",
            forced ? "was forced by investigation" : "occured", GetScandalRisk(), m_iPlayerId, own);
    penalties.push_back({m_iPlayerId, 0, own});
    m_iScandalPoints = 0;
    Updates().PostSimpleUpdate(kUpdateScandalPoints, m_iPlayerId, 0);

    CPlayerArray& players = game.GetPlayerArray();
    const int32_t groupRoll = random.Random(0, railroads * 100, "Scandal chance group");
    int64_t riskSum = 0;
    // This company is part of the sum, but its points are already zero, so its share can come only
    // from its cards.
    for (int id = 0; id < players.GetCount(); ++id)
        if (const CPlayer* player = players.GetPlayer(id); player && !player->IsShortline())
            riskSum += player->GetScandalRisk();
    // The test keeps a lone company from causing a division by zero.
    if (players.GetCount() > 1) riskSum /= players.GetCount() - 1;
    // A risk sum of 60 among 4 players becomes 20, then odds of 5. The odds can't pass 25, while
    // the roll ranges up to 100 for each railroad.
    const int groupOdds = (int)std::clamp<int64_t>(riskSum, 0, 100) / 4;
    LogLine(LOG_INFO, "Group scandal check - odds are %d, roll is %d", groupOdds, groupRoll);

    if (groupRoll < groupOdds)
        for (int id = 0; id < kMaxPlayers; ++id)
        {
            CPlayer* other = players.GetPlayer(id);
            if (!other || other == this || other->IsShortline()) continue;
            // A null list means nobody was involved, and a negative count is read as 0 so the
            // search range stays valid.
            const bool involved =
                involvedIds && std::find(involvedIds, involvedIds + std::max(involvedCount, 0), id) !=
                                   involvedIds + std::max(involvedCount, 0);
            int32_t points = 0;
            if (involved)
            {
                points = BasePenalty(kind) + OddsPenalty(other->GetScandalOdds());
                LogLine(LOG_INFO, "Scandal occured player %d was involved, penalizing them with %d prestige",
                        id, points);
            }
            else if (other->GetScandalRisk() > 0)
            {
                // A bystander pays no base and half the odds part: at odds of 43 that is 11, where
                // an involved company pays 32 for bribery. A risk above 0 means odds of at least
                // 31, so the penalty is at least 8.
                points = OddsPenalty(other->GetScandalOdds()) / 2;
                LogLine(
                    LOG_INFO,
                    "Scandal occured player %d was NOT involved, but got hit for %d prestige because of a %d "
                    "risk level",
                    id, points, other->GetScandalRisk());
            }
            else
                continue;
            penalties.push_back({(int16_t)id, 0, points});
            // Cleared after the penalty and the log line have read the odds and risk, which depend
            // on these points.
            other->m_iScandalPoints = 0;
            Updates().PostSimpleUpdate(kUpdateScandalPoints, id, 0);
        }

    // Written after the group pass, so a single text names every company on the list.
    const std::string text = FormatScandalText(penalties.data(), (int)penalties.size(), kind, segment);
    game.HandleScandal((int)penalties.size(), penalties.data(), text.c_str(), false, CARD_TYPE_ALL, false);
    return true;
}

void CPlayer::PenalizeForScandal(const char* reason, int32_t points, bool removeCards, int cardType,
                                 bool withWild)
{
    // The points arrive as a positive number and are turned negative below. When this test fails,
    // the cards stay too, even if their removal was asked for.
    if (m_bOutOfGame || !ScandalsAllowed() || points <= 0 || !reason) return;
    AwardPoints(-points, (std::string("Scandal") + reason).c_str(), kPrestigeKindScandal,
                (int32_t)GetTimeSource().GetGameTime());
    if (removeCards) m_cardHand.RemoveAllOf(cardType, withWild);
}

std::string CPlayer::FormatScandalText(const ScandalRecord* entries, int count, int kind,
                                       const CTrackSegment* segment)
{
    uint32_t set = 0;
    // A set of bits counts a player listed twice as one. Ids outside 0 to 31 have no bit and are
    // left out of the text.
    for (int i = 0; entries && i < count; ++i)
        if (entries[i].player >= 0 && entries[i].player < 32) set |= 1u << entries[i].player;
    const int named = std::popcount(set);
    // Chooses the wording for one, two or more names. An empty set also falls to the last form.
    const int pick = named == 1 ? 0 : named == 2 ? 1 : 2;
    static const int kTexts[3][3] = {
        {SID_ScandalInvestigationOne, SID_ScandalInvestigationTwo, SID_ScandalInvestigationMany},
        {SID_ScandalBriberyOne, SID_ScandalBriberyTwo, SID_ScandalBriberyMany},
        {SID_ScandalActionOne, SID_ScandalActionTwo, SID_ScandalActionMany},
    };
    const int row = kind == 0 ? 0 : kind == kScandalBribery ? 1 : 2;

    CGame& game = GetGame();
    std::string railroads, abbreviations, names;
    // The last argument picks the kind of name, and each result must go to its matching
    // placeholder below: 1 to RRLIST, 2 to RRABBREVLIST and 0 to NAMELIST.
    game.FormatPlayerNames(railroads, set, 1);
    game.FormatPlayerNames(abbreviations, set, 2);
    game.FormatPlayerNames(names, set, 0);
    const char* text = theStringTable.GetString(kTexts[row][pick]);
    // Only the bribery texts are given SLNAME, filled from the track segment, or with an empty
    // name when there is no segment.
    if (row == 1)
        return FillPlaceholders(text, {{"SLNAME", segment ? segment->GetName(false, false) : std::string()},
                                       {"RRLIST", railroads},
                                       {"RRABBREVLIST", abbreviations},
                                       {"NAMELIST", names}});
    return FillPlaceholders(text,
                            {{"RRLIST", railroads}, {"RRABBREVLIST", abbreviations}, {"NAMELIST", names}});
}
