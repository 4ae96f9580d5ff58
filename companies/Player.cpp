// The company record: identity, claims, personality, pings and contacts, headquarters and start
// site, countries, segments and locomotives, prestige.
#include "companies/Player.h"

#include "ai/Personality.h"
#include "companies/PlayerArray.h"
#include "companies/RailroadNaming.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "platform/Clock.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>

namespace
{

// The answer of GetPlayerWorld on a machine where no world is installed, so callers get a
// reference and need no null check.
CPlayerWorld s_noWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CPlayerWorld*>> s_world;

// Counted in bytes, as Cut measures std::string size; SetName and SetPersonality both hold names
// to it.
constexpr size_t kMaxNameLength = 16;
// " (AI)" follows the first ten characters of a human's name when the computer takes it over.
constexpr size_t kRenamedPrefixLength = 10;
constexpr int kPickablePersonalities = 12;
constexpr int kContactTickerMonths = 120;
// With 120 ticks to a month, the 720 ticks of strike protection below come to six months.
constexpr int32_t kTicksPerMonth = 120;
// A strike protects its company against the next one until this long after it ends.
constexpr int32_t kStrikeProtectionTicks = 720;
// The yearly and monthly flag of a year with a company-wide effect.
constexpr int32_t kFlagsCompanyEffect = 2;

CPlayerArray& Players()
{
    return GetGame().GetPlayerArray();
}

// A null text becomes an empty string; a text within the length comes back unchanged.
std::string Cut(const char* text, size_t length)
{
    std::string s = text ? text : "";
    if (s.size() > length) s.resize(length);
    return s;
}

// Yearly ledger category of a prestige kind, -1 for none.
int PrestigeCategory(int kind)
{
    // Indexed by the prestige kind: kind 3 is booked in category 48, while kind 8 has no category
    // of its own. A kind outside 0 to 14 gives -1 as well, and AwardPoints then skips the extra
    // yearly entry.
    static const int kCategories[15] = {45, 46, 47, 48, 49, 50, 51, 52, -1, 60, 55, 56, 57, 59, 58};
    return kind >= 0 && kind < 15 ? kCategories[kind] : -1;
}

} // namespace

// The world is kept as a plain pointer and not deleted here, so it must outlive its use or be
// replaced first. Passing null brings back the fallback world.
void SetPlayerWorld(CPlayerWorld* world)
{
    // The release store pairs with the acquire load in GetPlayerWorld: a thread that sees the new
    // pointer also sees everything written to the world before it was installed.
    s_world.Get().store(world, std::memory_order_release);
}

CPlayerWorld& GetPlayerWorld()
{
    CPlayerWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_noWorld;
}

// Init reads the colour, logo and effect list before it sets them, so these members need their
// empty values before this body runs. It also asks the game for locomotive types and regions, so
// the game must exist by then.
CPlayer::CPlayer()
{
    Init();
}

// Giving back the colour and logo goes through the game's player array, which must therefore still
// be alive when a company is destroyed.
CPlayer::~CPlayer()
{
    ReleaseClaims();
    m_segments.removeAll();
    delete m_pEffects;
}

// Returns a company to its blank state, both for a new record and for one used again. Claims are
// released first, while m_iColor and m_iLogo still say what to give back.
void CPlayer::Init()
{
    ReleaseClaims();
    m_iLocoMaintenance = m_iStationMaintenance = m_iTrackMaintenance = m_iManagerCost = 0;
    m_bConstructionNotice = m_bPurchaseNotice = false;
    m_iPersonality = -1;
    m_bSkipRepayment = false;
    m_bOutOfGame = m_bReachedGoal = m_bInBankruptcy = false;
    m_tFounded = 0;
    m_iProfitableMonths = 0;
    m_iDividendLevel = m_iDividendStreak = 0;
    m_iPingLast = 0;
    // Starts far above a usual reply time, so that the first reply becomes the smallest; the
    // largest starts from 0 for the same reason.
    m_iPingSmallest = 99999;
    m_iPingLargest = 0;
    m_iPingStart = 0;
    m_iSlowCount = 0;
    m_tNextLoan = 0;
    m_iForeclosureAmount = m_iForeclosureAuctions = m_iForeclosureStage = 0;
    m_countryAccess.setSize(0);
    m_sName.clear();
    m_sRailroadName.clear();
    m_sRailroadAbbrev.clear();
    m_iCash = m_iPendingRevenue = m_iCommitted = m_iNetCashFlow = 0;
    m_cType = PLAYER_KIND_HUMAN;
    m_bReady = false;
    m_iNetworkId = -1;
    m_iHQCity = kNoHQCity;
    m_bDefaultManager = false;

    for (int32_t& type : m_aiDefaultLoco)
        type = -1;
    const int types = GetGame().GetLocoTypeCount();
    // Both counts have one entry for each locomotive type the game knows at this moment. The
    // methods below check a type against these sizes, so types added later are refused until Init
    // runs again.
    m_idleLocos.assign(types > 0 ? (size_t)types : 0, 0);
    m_ownedLocos.assign(types > 0 ? (size_t)types : 0, 0);

    m_monthlyLedger.AllocateMemory(kPlayerLedgerCategories, LEDGER_MONTH, 13);
    m_yearlyLedger.AllocateMemory(kPlayerLedgerCategories, LEDGER_YEAR, 200);
    const int regions = GetGame().GetTileGrid().GetRegionCount();
    // A map without regions still gets a ledger to write into.
    m_regionLedger.AllocateMemory(regions > 0 ? regions : 1, LEDGER_YEAR, 200);
    m_weeklyLedger.AllocateMemory(2, LEDGER_WEEK, 5);
    for (int category = 0; category <= 21; ++category)
    {
        m_monthlyLedger.SetCategoryDivisor(category, 100);
        m_yearlyLedger.SetCategoryDivisor(category, 100);
    }
    for (int category = 22; category <= 23; ++category)
    {
        m_monthlyLedger.SetCategoryDivisor(category, 100);
        m_yearlyLedger.SetCategoryDivisor(category, 1000);
    }
    for (int category = 24; category <= 25; ++category)
    {
        m_monthlyLedger.SetCategoryDivisor(category, 10);
        m_yearlyLedger.SetCategoryDivisor(category, 100);
    }

    for (int& units : m_aiMonthUnits)
        units = 0;
    for (int64_t& counter : m_aiCargoCounters)
        counter = 0;
    for (int i = 0; i < kPlayerSlotCount; ++i)
    {
        // Relation 1 is the normal state, the same value GetRelation and GetMutualRelation answer
        // for a company they can't look up.
        m_aiRelations[i] = 1;
        m_abMet[i] = false;
    }
    m_sStartSiteName = "Unknown";
    m_iStartSite = -1;
    m_iPoints = 0;
    m_segments.removeAll();
    m_creditRating.Reset();
    m_loans.RemoveAll();
    // Holds the map's real number of regions, unlike the region ledger with its minimum of one. On
    // a map without regions ChangeCitiesInRegion thus refuses even region 0.
    m_iRegionCount = regions > 0 ? regions : 0;
    m_regionCities.assign((size_t)m_iRegionCount, 0);
    // A new hand: the cards belong to the deck, which a new game rebuilds.
    m_cardHand.removeAll();
    m_iScandalPoints = 0;
    m_iCardPreference = -1;
    m_iBuyLevel = 0;
    m_tLastCard = 0;
    m_tProtectionEnd = 0;
    // A new company's effects start from none; the old ones are not ended, as the company is new.
    delete m_pEffects;
    m_pEffects = nullptr;
}

// The test for a negative id keeps a company without an id from matching a game whose local player
// is also -1.
bool CPlayer::IsLocalPlayer() const
{
    return m_iPlayerId >= 0 && m_iPlayerId == GetGame().GetLocalPlayer();
}

// The ready flag counts for humans alone; computer companies and shortlines are ready at once, so
// nobody waits for them.
bool CPlayer::IsReady() const
{
    return m_cType != PLAYER_KIND_HUMAN || m_bReady;
}

void CPlayer::SetName(const char* name)
{
    m_sName = Cut(name, kMaxNameLength);
}

// Also hands the names to the playback recorder. SetPlayerData assigns the same two fields
// directly and so records nothing.
void CPlayer::SetRailroadNames(const char* name, const char* abbreviation)
{
    m_sRailroadName = name ? name : "";
    m_sRailroadAbbrev = abbreviation ? abbreviation : "";
    GetPlaybackRecorder().RecordSetRRName(m_iPlayerId, m_sRailroadName.c_str(), m_sRailroadAbbrev.c_str());
}

// The headquarters must be set first. Without its city the names stay as they were and a warning
// is logged.
void CPlayer::PickRailroadName()
{
    // The generator needs a city to name the railroad after.
    const CCity* hq = GetGame().GetCity(m_iHQCity);
    if (!hq)
    {
        LogLine(LOG_WARNING, "CPlayer::PickRailroadName player %d has no headquarters city", m_iPlayerId);
        return;
    }
    std::string name, abbreviation;
    GenerateRailroadName(m_iPlayerId, hq, nullptr, name, abbreviation);
    SetRailroadNames(name.c_str(), abbreviation.c_str());
}

// NoteFirstContact fills its message with kinds 0 and 1; a company whose railroad has no name yet
// appears there as "new company".
std::string CPlayer::GetNameText(int kind) const
{
    switch (kind)
    {
    case 0:
        return m_sName;
    case 1:
        return m_sRailroadName.empty() ? "new company" : m_sRailroadName;
    case 2:
        return m_sRailroadName.empty() ? "????" : m_sRailroadAbbrev;
    default:
        return "?";
    }
}

const char* CPlayer::PlayerTypeName(int kind)
{
    switch (kind)
    {
    case PLAYER_KIND_HUMAN:
        return theStringTable.GetString(SID_PlayerDiplomacyWar);
    case PLAYER_KIND_COMPUTER:
        return theStringTable.GetString(SID_PlayerDiplomacyNormal);
    case PLAYER_KIND_SHORTLINE:
        return theStringTable.GetString(SID_PlayerDiplomacyAlliance);
    default:
        return "unknown";
    }
}

// The values run from hostile to friendly, and GetMutualRelation relies on that order when it
// takes the smaller of two. A new state has to fit into it.
const char* CPlayer::DiplomacyStateName(int32_t relation)
{
    switch (relation)
    {
    case 0:
        return theStringTable.GetString(SID_PlayerDiplomacyWar);
    case 1:
        return theStringTable.GetString(SID_PlayerDiplomacyNormal);
    case 2:
        return theStringTable.GetString(SID_PlayerDiplomacyAlliance);
    default:
        return "unknown";
    }
}

// Callers pass the claim's state as it was, so the trace must come before SetColorClaimed or
// SetLogoClaimed changes it.
void CPlayer::TraceClaim(const char* action, const char* what, int32_t index, bool wasClaimed) const
{
    if (theDebugOptions.TRACE_LOGO_STUFF)
        LogLine(LOG_INFO, "%s %s %2d; previously %s", action, what, index,
                wasClaimed ? "claimed" : "available");
}

// Each index goes to -1 once its claim is returned, so a second call does nothing. Init and the
// destructor can therefore both call it without freeing a claim that another company has made
// since.
void CPlayer::ReleaseClaims()
{
    CPlayerArray& players = Players();
    if (m_iColor >= 0)
    {
        TraceClaim("Releasing", "color", m_iColor, players.IsColorClaimed(m_iColor));
        players.SetColorClaimed(m_iColor, false);
        m_iColor = -1;
    }
    if (m_iLogo >= 0)
    {
        TraceClaim("Releasing", "logo", m_iLogo, players.IsLogoClaimed(m_iLogo));
        players.SetLogoClaimed(m_iLogo, false);
        m_iLogo = -1;
    }
}

// Returns whether the company has the colour afterwards. The checks come before the old colour is
// released, so a refused call leaves the company with the one it had.
bool CPlayer::SetColor(int32_t index, bool force)
{
    CPlayerArray& players = Players();
    if (!players.IsValidColor(index)) return false;
    // Must precede the claim test: the company's own colour is marked as claimed, and asking for
    // it again would otherwise be refused.
    if (index == m_iColor) return true;
    const bool wasClaimed = players.IsColorClaimed(index);
    if (wasClaimed && !force) return false;
    if (m_iColor >= 0)
    {
        TraceClaim("Releasing", "color", m_iColor, players.IsColorClaimed(m_iColor));
        players.SetColorClaimed(m_iColor, false);
    }
    TraceClaim("Claiming", "color", index, wasClaimed);
    m_iColor = index;
    players.SetColorClaimed(index, true);
    return true;
}

// Follows the same steps as SetColor, against the logo table.
bool CPlayer::SetLogo(int32_t index, bool force)
{
    CPlayerArray& players = Players();
    if (!players.IsValidLogo(index)) return false;
    if (index == m_iLogo) return true;
    const bool wasClaimed = players.IsLogoClaimed(index);
    if (wasClaimed && !force) return false;
    if (m_iLogo >= 0)
    {
        TraceClaim("Releasing", "logo", m_iLogo, players.IsLogoClaimed(m_iLogo));
        players.SetLogoClaimed(m_iLogo, false);
    }
    TraceClaim("Claiming", "logo", index, wasClaimed);
    m_iLogo = index;
    players.SetLogoClaimed(index, true);
    return true;
}

// Fills the record that SetPlayerData reads on the other side. The headquarters city is not part
// of it, which is why LogDetails prints that from the company itself.
void CPlayer::GetPlayerData(PlayerData& out) const
{
    // Starts from a fresh record, so nothing the caller left in it survives in a field that is not
    // set below.
    out = PlayerData();
    out.SetName(m_sName.c_str());
    out.SetRailroadName(m_sRailroadName.c_str());
    out.SetAbbreviation(m_sRailroadAbbrev.c_str());
    out.colour = m_iColor;
    out.logo = m_iLogo;
    out.personality = m_iPersonality;
    out.kind = m_cType;
    out.ready = m_bReady ? 1 : 0;
    out.networkId = m_iNetworkId;
    out.startSite = (int16_t)m_iStartSite;
}

// Serves the normal log and the crash log alike; a logger that is not there is skipped.
void CPlayer::LogDetails(Logger* logger, const PlayerData& in) const
{
    if (!logger) return;
    logger->log(LOG_INFO,
                "CPlayer::SetPlayerData player %d: name(%s), rr(%s), abbrev(%s), color(%d), logo(%d), "
                "personality(%d), type(%d), ready(%d), netId(%d), hq(%d)",
                m_iPlayerId, in.name, in.railroadName, in.abbreviation, in.colour, in.logo, in.personality,
                in.kind, in.ready, in.networkId, m_iHQCity);
}

// Overwrites the company's identity with a record and returns 1. An exception is logged with the
// record's contents and passed on; fields assigned before it keep their new values.
int CPlayer::SetPlayerData(const PlayerData& in)
{
    try
    {
        // The record's text fields are terminated within their size by PlayerData::Read.
        SetName(in.name);
        m_sRailroadName = in.railroadName;
        m_sRailroadAbbrev = in.abbreviation;
        // The record's claims are taken over as they stand; an index outside the tables (records
        // arrive from other machines) counts as none.
        CPlayerArray& players = Players();
        m_iColor = players.IsValidColor(in.colour) ? in.colour : -1;
        players.SetColorClaimed(m_iColor, true);
        m_iLogo = players.IsValidLogo(in.logo) ? in.logo : -1;
        players.SetLogoClaimed(m_iLogo, true);
        m_cType = in.kind;
        m_bReady = in.ready != 0;
        SetCurrentStartSite(in.startSite);
        m_iNetworkId = in.networkId;
        m_iPersonality = in.personality;
        LogDetails(theLogger, in);
    }
    catch (...)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR, "Exception in CPlayer::SetPlayerData");
            LogDetails(theCrashLogger, in);
        }
        throw;
    }
    return 1;
}

// Index -1 stands for a random personality still to be chosen, and then just a computer company is
// renamed. With rename the company keeps the start of its present name; otherwise it takes the
// personality's.
void CPlayer::SetPersonality(int32_t index, bool rename)
{
    m_iPersonality = index;
    if (index == -1)
    {
        if (m_cType == PLAYER_KIND_COMPUTER) SetName("Random");
        LogLine(LOG_INFO, "Setting player %d to random", m_iPlayerId);
        return;
    }
    CPersonality* personality =
        index >= 0 && index < GetGame().GetPersonalityCount() ? GetGame().GetPersonality(index) : nullptr;
    if (!personality)
    {
        LogLine(LOG_WARNING, "Setting player %d to a nonexistant personality: %d", m_iPlayerId, index);
        return;
    }
    // The inner cut leaves room for the five characters of the suffix: "NorthernStar" becomes
    // "NorthernSt (AI)", 15 characters and so within the limit of 16. Cutting once at the end
    // would lose the suffix of a long name.
    if (rename)
        m_sName = Cut((Cut(m_sName.c_str(), kRenamedPrefixLength) + " (AI)").c_str(), kMaxNameLength);
    else
        SetName(personality->m_sName.c_str());
    LogLine(LOG_INFO, "Setting player %d to %s", m_iPlayerId, personality->m_sName.c_str());
}

// Hands a human's company to the computer; other kinds are left alone. It prefers a personality
// that no computer company uses yet.
void CPlayer::PickPersonality()
{
    if (m_cType != PLAYER_KIND_HUMAN) return;
    bool taken[kPickablePersonalities] = {};
    CPlayerArray& players = Players();
    for (int id = 0; id < players.GetCount(); ++id)
    {
        const CPlayer* other = players.GetPlayer(id);
        // The range test guards the array: a computer company may still have -1 for random, or a
        // personality beyond the pickable twelve.
        if (other && other->IsComputer() && other->m_iPersonality >= 0 &&
            other->m_iPersonality < kPickablePersonalities)
            taken[other->m_iPersonality] = true;
    }
    // One number is drawn from the engine's random source, however many personalities are taken; a
    // conflict is settled by the search below without drawing again.
    const int drawn =
        GetGame().GetEngineRandom().Random(0, kPickablePersonalities - 1, "Picking personality");
    int index = drawn;
    // Searches upward from the drawn number and wraps around. With 10 drawn and both 10 and 11
    // taken, step 2 tries 12 % 12 = 0. When all twelve are taken, the drawn one is used a second
    // time.
    for (int step = 0; step < kPickablePersonalities; ++step)
    {
        const int candidate = (drawn + step) % kPickablePersonalities;
        if (!taken[candidate])
        {
            index = candidate;
            break;
        }
    }
    // A company still in the game keeps its shortened name with the suffix; one that is out of the
    // game takes the personality's name.
    SetPersonality(index, !m_bOutOfGame);
    m_cType = PLAYER_KIND_COMPUTER;
}

// Clears the ready flag too, so a human company counts as not ready until RecordPingReply.
void CPlayer::StartPing()
{
    m_bReady = false;
    m_iPingStart = SystemMs();
}

void CPlayer::RecordPingReply()
{
    m_bReady = true;
    // Measured from the last StartPing. Without one m_iPingStart is still 0, and the whole clock
    // reading would be taken for the reply time.
    m_iPingLast = SystemMs() - m_iPingStart;
    if (m_iPingLast > m_iPingLargest) m_iPingLargest = m_iPingLast;
    if (m_iPingLast < m_iPingSmallest) m_iPingSmallest = m_iPingLast;
}

// Marks the other company as met. With announce the meeting is also marked on the other side and,
// the first time, told in the ticker; without it just this side changes.
void CPlayer::NoteFirstContact(int otherId, int cityId, bool announce)
{
    if (otherId < 0 || otherId >= kPlayerSlotCount) return;
    CPlayer* other = Players().GetPlayer(otherId);
    // Read before anything is marked, since the flag decides below whether this is the first
    // meeting.
    const bool hadMet = m_abMet[otherId];
    if (announce)
    {
        // Passing false ends the exchange after one step: the other company marks its side without
        // calling back or sending a second message.
        if (other) other->NoteFirstContact(m_iPlayerId, cityId, false);
        const CCity* city = GetGame().GetCity(cityId);
        // Shortlines make no news, and the text needs a city to name. The meeting is marked at the
        // end even when no message is made.
        if (!hadMet && other && !IsShortline() && !other->IsShortline() && city)
        {
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerPlayerTracksMeet),
                                                      {{"PLAYER1", GetNameText(0)},
                                                       {"RRNAME1", GetNameText(1)},
                                                       {"PLAYER2", other->GetNameText(0)},
                                                       {"RRNAME2", other->GetNameText(1)},
                                                       {"CITY", city->GetName()}});
            if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), 1, cityId))
            {
                message->SetLifetimeMonths(kContactTickerMonths);
                GetTickerList().AddMessage(message, TickerCategory::Competitor);
            }
        }
    }
    m_abMet[otherId] = true;
}

bool CPlayer::HasMet(int otherId) const
{
    return otherId >= 0 && otherId < kPlayerSlotCount && m_abMet[otherId];
}

int32_t CPlayer::GetRelation(int otherId) const
{
    return otherId >= 0 && otherId < kPlayerSlotCount ? m_aiRelations[otherId] : 1;
}

// Changes this company's view alone. The other side keeps its own value, and GetMutualRelation
// brings the two together.
void CPlayer::SetRelation(int otherId, int32_t relation)
{
    if (otherId >= 0 && otherId < kPlayerSlotCount) m_aiRelations[otherId] = relation;
}

// The less friendly view wins. If this company has 2 and the other 1, the result is 1: an alliance
// takes both sides, a war just one.
int32_t CPlayer::GetMutualRelation(int otherId) const
{
    const CPlayer* other = Players().GetPlayer(otherId);
    if (!other) return 1;
    const int32_t mine = GetRelation(otherId), theirs = other->GetRelation(m_iPlayerId);
    return mine < theirs ? mine : theirs;
}

// Returns -1 for an unknown city and 0 otherwise, also when a company out of the game is left
// unchanged.
int CPlayer::SetHQCity(int cityId)
{
    if (m_bOutOfGame) return 0;
    CCity* city = GetGame().GetCity(cityId);
    if (!city) return -1;
    if (theDebugOptions.TRACE_HQ_STUFF)
        LogLine(LOG_INFO, "CPlayer::SetHQCity player %d (%s) setting to %d", m_iPlayerId, m_sName.c_str(),
                cityId);
    city->SetHQ(m_iPlayerId, true);
    // Comes before the credit modifiers because SetCountryAccess can remove the national railroad
    // modifier, which would undo the one added below.
    SetCountryAccess(city->GetCountry(), true);
    const CScenario* scenario = GetGame().GetScenario();
    // A city in country 0 earns no national modifier, nor does a scenario that turns the default
    // ones off.
    if (scenario && city->GetCountry() != 0 && scenario->GetUseDefaultNationalCreditModifiers())
        m_creditRating.AddModifier(CREDIT_MOD_NATIONAL_RAILROAD, 1, 0);
    const CScenarioPlayerDescription* description =
        scenario ? &scenario->GetPlayerDescription(m_iPlayerId) : nullptr;
    if (description && description->GetCreditModifier() != 0)
        m_creditRating.AddModifier(CREDIT_MOD_SCENARIO, description->GetCreditModifier(), 0);
    if (IsHuman() && GetGame().GetGameOptions().Difficulty == 0)
        m_creditRating.AddModifier(CREDIT_MOD_DIFFICULTY, 1, 0);
    if (description)
    {
        // The list is split at spaces, commas and semicolons, so each country must be a single
        // word. In "USA, Canada" the first name runs from 0 to 3; the search then skips the comma
        // and space and takes 5 to 11. An unknown name is logged and passed over.
        const std::string& list = description->GetFreeCountries();
        size_t at = 0;
        while (at < list.size())
        {
            const size_t start = list.find_first_not_of(" ,;", at);
            if (start == std::string::npos) break;
            size_t end = list.find_first_of(" ,;", start);
            if (end == std::string::npos) end = list.size();
            const std::string name = list.substr(start, end - start);
            const int country = GetGame().GetTileGrid().FindCountry(name.c_str());
            if (country >= 0)
                SetCountryAccess(country, true);
            else
                LogLine(LOG_WARNING,
                        "CPlayer::SetHQCity player %d found unknown country %s in m_szFreeCountryAccess (%s)",
                        m_iPlayerId, name.c_str(), list.c_str());
            at = end;
        }
    }
    // Set last, so the SetCountryAccess calls above still compare with the previous headquarters.
    // For a first headquarters that is no country, and a free country granted above takes the
    // national railroad modifier away again.
    m_iHQCity = (uint16_t)cityId;
    return 0;
}

// 0xFFFF means no country, either because there is no headquarters or because its city can't be
// found. Zero would not do, as it is a country number that SetHQCity and SetCountryAccess treat
// specially.
uint16_t CPlayer::GetHQCountry() const
{
    const CCity* city = m_iHQCity == kNoHQCity ? nullptr : GetGame().GetCity(m_iHQCity);
    return city ? (uint16_t)city->GetCountry() : 0xFFFF;
}

int CPlayer::GetHQRegion() const
{
    const CCity* city = m_iHQCity == kNoHQCity ? nullptr : GetGame().GetCity(m_iHQCity);
    return city ? city->GetRegion() : -1;
}

// Without a scenario nothing forbids the sale, so the one condition left is that the company is
// still in the game. The next two methods decide the same way.
bool CPlayer::CanSellTrack() const
{
    const CScenario* scenario = GetGame().GetScenario();
    return !m_bOutOfGame && (!scenario || scenario->CanSellTrack(m_iPlayerId));
}

bool CPlayer::CanOfferToBuyShortline() const
{
    const CScenario* scenario = GetGame().GetScenario();
    return !m_bOutOfGame && (!scenario || scenario->CanOfferToBuyShortline(m_iPlayerId));
}

bool CPlayer::CanAbandonTrack() const
{
    const CScenario* scenario = GetGame().GetScenario();
    return !m_bOutOfGame && (!scenario || scenario->CanAbandonTrack(m_iPlayerId));
}

// Access bits matter just under strict borders and not for shortlines. They are kept up to date
// regardless, so the answer follows the option when it changes.
bool CPlayer::HasCountryAccess(int country) const
{
    if (IsShortline() || !GetGame().GetGameOptions().StrictNationalBorders) return true;
    return m_countryAccess.IsSet(country);
}

void CPlayer::SetCountryAccess(int country, bool allow)
{
    // Country ids are 16-bit; anything else names no country.
    if (country < 0 || country > 0xFFFF) return;
    // Grows the set first so that the word written below exists. Country 40 needs 41 bits and
    // lands in word 1, bit 8.
    if (country >= m_countryAccess.getBitCount()) m_countryAccess.resize(country + 1);
    uint32_t& word = m_countryAccess.getWords()[country / 32];
    const uint32_t mask = 1u << (country % 32);
    word = allow ? word | mask : word & ~mask;
    const uint16_t home = GetHQCountry();
    // The national railroad modifier rewards staying in one country, so access beyond the home
    // country ends it. A home in country 0 is left out, as SetHQCity gives it no such modifier.
    if (country != home && home != 0) m_creditRating.RemoveAllOfType(CREDIT_MOD_NATIONAL_RAILROAD);
}

// The delta may be negative. A region out of range is logged and ignored, where AdjustPool throws
// for a bad type.
void CPlayer::ChangeCitiesInRegion(int region, int delta)
{
    if (region < 0 || region >= m_iRegionCount || region >= (int)m_regionCities.size())
    {
        LogLine(LOG_WARNING, "CPlayer::ChangeCitiesInRegion(%d,%d) region out of range", region, delta);
        return;
    }
    m_regionCities[(size_t)region] = (int16_t)(m_regionCities[(size_t)region] + delta);
}

int CPlayer::GetCitiesInRegion(int region) const
{
    return region >= 0 && region < (int)m_regionCities.size() ? m_regionCities[(size_t)region] : 0;
}

void CPlayer::AddSegment(CTrackSegment* segment)
{
    if (m_bOutOfGame || !segment) return;
    m_segments.add(segment);
}

// Losing the last segment takes the company out of the game, except for a shortline or when the
// caller passes mayEnd as false.
void CPlayer::RemoveSegment(CTrackSegment* segment, bool mayEnd)
{
    // Without this check, a call about a segment the company doesn't have would end a company that
    // has no track yet.
    if (m_segments.indexOf(segment) < 0) return;
    m_segments.remove(segment, false);
    if (m_segments.getUsedSize() == 0 && mayEnd && !IsShortline()) RemoveFromGame(true);
}

int CPlayer::GetSegmentCount()
{
    return m_segments.getUsedSize();
}

int CPlayer::GetSegmentsUnderConstruction()
{
    // Held for the whole loop, since getUnlocked takes no lock itself and the list must not change
    // between reading its size and its entries.
    platform::CriticalSectionLock hold(m_segments.getLock());
    int n = 0;
    for (int i = 0; i < m_segments.getUsedSize(); ++i)
    {
        const auto* segment = dynamic_cast<const CTrackSegment*>(m_segments.getUnlocked(i));
        if (segment && segment->IsLive() && segment->IsUnderConstruction()) ++n;
    }
    return n;
}

// Adds up finished segments alone, under the same lock as the count above.
int32_t CPlayer::GetCompletedTrackLength()
{
    platform::CriticalSectionLock hold(m_segments.getLock());
    int32_t miles = 0;
    for (int i = 0; i < m_segments.getUsedSize(); ++i)
    {
        const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i));
        if (segment && segment->IsComplete()) miles += segment->GetLength();
    }
    return miles;
}

int CPlayer::GetPoolCount(int type) const
{
    return type >= 0 && type < (int)m_idleLocos.size() ? m_idleLocos[(size_t)type] : 0;
}

// Owned locomotives are the idle ones plus those on segments. Buying and scrapping change both
// counts, while assigning and pooling move just the idle one.
int CPlayer::GetOwnedCount(int type) const
{
    return type >= 0 && type < (int)m_ownedLocos.size() ? m_ownedLocos[(size_t)type] : 0;
}

// A positive count takes locomotives out of the pool and a negative one adds them. The segment
// serves the log messages alone.
void CPlayer::AdjustPool(int32_t segment, int type, int count)
{
    if (type < 0 || type >= (int)m_idleLocos.size())
    {
        LogLine(LOG_ERROR,
                "CPlayer::AdjustPool trying to deduct bad loco type %d (count %d) from pool of seg %d", type,
                count, segment);
        throw std::out_of_range("CPlayer::AdjustPool bad locomotive type");
    }
    // Worked out in 64 bits and checked before it is stored: with 3 idle and a count of 5 the
    // result is -2, and the exception leaves the pool at 3.
    const int64_t left = (int64_t)m_idleLocos[(size_t)type] - count;
    if (left < 0)
    {
        LogLine(LOG_ERROR, "CPlayer::AdjustPool deducted %d loco type %d from pool of seg %d leaving %lld",
                count, type, segment, (long long)left);
        throw std::out_of_range("CPlayer::AdjustPool pool below zero");
    }
    m_idleLocos[(size_t)type] = (int32_t)left;
}

// Bought locomotives go to the idle pool, and scrapping takes from there alone, never from a
// segment. With free, or for a shortline, no money is checked or booked.
int CPlayer::BuyOrScrapTrains(bool buy, int type, int count, bool free)
{
    if (m_bOutOfGame) return PLAYER_OUT_OF_GAME;
    if (count < 1) return PLAYER_BAD_COUNT;
    LocoType* loco = type >= 0 && type < (int)m_idleLocos.size() ? GetGame().GetLocoType(type) : nullptr;
    if (!loco) return PLAYER_NO_LOCO_TYPE;
    try
    {
        const bool books = !free && !IsShortline();
        if (buy)
        {
            const int64_t price = loco->GetPurchasePrice() * (int64_t)count;
            // The price may exceed the cash by up to 200000: with 50000 in cash, 250000 passes and
            // 250001 is refused. The test comes before any count changes.
            if (books && m_iCash + 200000 < price) return PLAYER_CANT_AFFORD;
            m_idleLocos[(size_t)type] += count;
            m_ownedLocos[(size_t)type] += count;
            if (books) AddExpense(price, ExpenseKind::BuyTrain, false);
        }
        else
        {
            // Asking for more than is idle scraps what there is and still returns PLAYER_OK, so a
            // caller can't tell from the result how many went.
            const int scrapped = count < m_idleLocos[(size_t)type] ? count : m_idleLocos[(size_t)type];
            const int64_t value = loco->GetTradeInValue() * (int64_t)scrapped;
            m_idleLocos[(size_t)type] -= scrapped;
            m_ownedLocos[(size_t)type] -= scrapped;
            if (books && scrapped > 0) AddIncome(value, IncomeKind::SellTrain);
        }
    }
    catch (...)
    {
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "Exception in CPlayer::BuyOrScrapTrains(%d,%d,%d)", buy ? 1 : 0,
                                type, count);
        throw;
    }
    return PLAYER_OK;
}

// Moves locomotives between the idle pool and one slot of a segment, which must be the company's
// own. The number owned changes only when missing ones are bought.
int CPlayer::AssignOrPoolTrains(bool assign, int32_t segment, int type, int count, int slot, bool buyMissing,
                                bool free)
{
    if (m_bOutOfGame) return PLAYER_OUT_OF_GAME;
    if (count < 1) return PLAYER_BAD_COUNT;
    if (type < 0 || type >= (int)m_idleLocos.size() || !GetGame().GetLocoType(type))
        return PLAYER_NO_LOCO_TYPE;
    CTrackSegment* track = GetGame().GetTrackSegmentArray().GetSegment(segment);
    if (!track || track->GetOwner() != m_iPlayerId) return PLAYER_NO_SEGMENT;
    try
    {
        if (!assign)
        {
            int removed = count;
            // Here the number comes from the slot itself, and it is 0 when the slot holds another
            // type.
            if (count == kPoolAllLocos)
            {
                int slotType = -1;
                float speed = 0.0f;
                const int inSlot = track->GetLocoSlot(slot, 0, slotType, speed);
                removed = slotType == type ? inSlot : 0;
            }
            const int result = track->RemoveLocomotivesByType(type, removed, slot);
            // The pool grows only after the segment has agreed to the removal; otherwise
            // locomotives would be counted twice.
            if (result == PLAYER_OK) m_idleLocos[(size_t)type] += removed;
            return result;
        }
        if (m_idleLocos[(size_t)type] < count)
        {
            if (!buyMissing) return PLAYER_NOT_ENOUGH_IDLE;
            // Buys just the shortage: with 2 idle and 5 wanted it buys 3, and the pool reaches 5
            // before they are assigned. If the segment then refuses them, the new ones stay in the
            // pool.
            const int result = BuyOrScrapTrains(true, type, count - m_idleLocos[(size_t)type], free);
            if (result != PLAYER_OK) return result;
        }
        const int result = track->AddLocomotivesByType(type, count, slot);
        if (result == PLAYER_OK) m_idleLocos[(size_t)type] -= count;
        return result;
    }
    catch (...)
    {
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "Exception in CPlayer::AssignOrPoolTrains(%d,%d,%d,%d,%d,%d)",
                                assign ? 1 : 0, segment, type, count, slot, buyMissing ? 1 : 0);
        throw;
    }
}

int CPlayer::UpgradeTrains(int32_t segment, int type, int newType, int slot, bool scrapOld)
{
    if (m_bOutOfGame) return PLAYER_OUT_OF_GAME;
    const int replaced =
        GetGame().GetTrackSegmentArray().UpgradeSegment(m_iPlayerId, segment, type, newType, slot);
    // Scraps as many of the old type as were replaced, and these come out of the idle pool. The
    // sale is booked as income, except for a shortline.
    if (scrapOld && replaced >= 1) BuyOrScrapTrains(false, type, replaced, false);
    return PLAYER_OK;
}

// Returns the real change of the total, which can differ from the points asked for. Shortlines and
// companies out of the game get nothing.
int CPlayer::AwardPoints(int points, const char* reason, int kind, int32_t time)
{
    if (IsShortline()) return 0;
    if (!reason) reason = "";
    if (m_bOutOfGame)
    {
        LogLine(
            LOG_INFO,
            "Player %d didn't get %2d points for %s because player is out of the game.  New point total: %3d",
            m_iPlayerId, points, reason, m_iPoints);
        return 0;
    }
    bool halved = false;
    if (m_bInBankruptcy && points > 0)
    {
        // During bankruptcy, gains count for kind 3 alone and are halved; losses skip this block
        // and apply in full.
        if (kind != 3)
        {
            LogLine(LOG_INFO,
                    "Player %d didn't get %2d points for %s because of bankruptcy.  New point total: %3d",
                    m_iPlayerId, points, reason, m_iPoints);
            return 0;
        }
        // Rounds up, so 5 points become 3 and a single point is not lost.
        points = (points + 1) / 2;
        halved = true;
    }
    const int32_t before = m_iPoints;
    m_iPoints += points;
    if (theDebugOptions.TRACE_PRESTIGE)
        LogLine(LOG_INFO, "Player %d got %2d points for %s%s.  New point total: %3d", m_iPlayerId, points,
                reason, halved ? " (half of original value)" : "", m_iPoints);
    // The ledgers take the points as awarded, before the total is held at 0. With a total of 3 and
    // a loss of 5, they record -5, the total becomes 0 and the method returns -3.
    m_monthlyLedger.AddEntry(LedgerCategory::PointsEarned, (int32_t)points, time);
    m_yearlyLedger.AddEntry(LedgerCategory::PointsEarned, (int32_t)points, time);
    const int category = PrestigeCategory(kind);
    if (category >= 0) m_yearlyLedger.AddEntry(category, (int32_t)points, kLedgerNow);
    if (m_iPoints < 0) m_iPoints = 0;
    return m_iPoints - before;
}

void CPlayer::ApplyScenarioStart(const CScenario& scenario)
{
    // The company starts now; a year on it may first declare bankruptcy.
    m_tFounded = (int32_t)GetTimeSource().GetGameTime();
    const CScenarioPlayerDescription& description = scenario.GetPlayerDescription(m_iPlayerId);
    for (int i = 0; i < description.GetLoanCount(); ++i)
    {
        const ScenarioLoan& loan = description.GetLoan(i);
        int32_t id = -1;
        AddLoan(loan.amount, loan.rate, loan.years, kLenderBank, &id, true);
    }
    const int32_t months = description.GetInitialFinancialPanicMonths();
    if (months > 0)
    {
        // A scenario's panic of any length ends at the latest at the end of time.
        const int64_t until = std::min<int64_t>(m_tFounded + (int64_t)months * kTicksPerMonth, INT32_MAX);
        // A panic of 6 months ends 6 * 120 = 720 ticks after the founding.
        ApplyTimedEffect(new CTimedEffect(0.0f, TimedEffectKind::FinancialPanic, 0, (int32_t)until, false));
    }
}

// Hands the effect to the company's list, which is created with the first effect. Only a strike
// the list accepts brings protection and sets the ledger flags.
void CPlayer::ApplyTimedEffect(CTimedEffect* effect)
{
    if (!effect) return;
    // Kind and expiry are read before the effect goes to the list, so nothing after that has to
    // touch it.
    const bool strike = effect->GetKind() == TimedEffectKind::Strike;
    const int32_t expiry = effect->GetExpiry();
    if (!m_pEffects) m_pEffects = new CPlayerEffectList(m_iPlayerId);
    if (!m_pEffects->AddEffect(effect) || !strike) return;
    // A strike that expires at tick 1000 protects until 1720. The sum is made in 64 bits and
    // capped, so a very late expiry can't wrap to a time in the past.
    m_tProtectionEnd = (int32_t)std::min<int64_t>((int64_t)expiry + kStrikeProtectionTicks, INT32_MAX);
    m_yearlyLedger.SetEntry(LedgerCategory::Flags, kFlagsCompanyEffect);
    m_monthlyLedger.SetEntry(LedgerCategory::Flags, kFlagsCompanyEffect);
}

// Bankruptcy protects for as long as it lasts, whatever the time. A strike's protection no longer
// holds at the end tick itself.
bool CPlayer::IsProtected() const
{
    return (int64_t)GetTimeSource().GetGameTime() < m_tProtectionEnd || m_bInBankruptcy;
}

bool CPlayer::IsOperationHalted() const
{
    return m_pEffects && m_pEffects->GetStrikeCount() != 0;
}

// A company that isn't on strike is at 100 percent. IsOperationHalted is true only when the effect
// list exists, so the list needs no further check here.
int CPlayer::GetEffectRecoveryPercent() const
{
    return IsOperationHalted() ? m_pEffects->GetEffectProgressPercent() : 100;
}

bool CPlayer::IsInFinancialPanic() const
{
    return m_pEffects && m_pEffects->GetPanicCount() != 0;
}
