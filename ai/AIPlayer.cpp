// The computer opponent of one company: its start, its turn, the life cycle of its moves (made
// once per identity, queued, submitted one at a time, followed through the engine's answers and
// retired), the service of its best projects with its free cash and cards, the construction gate,
// and its two records: the status record that the status display reads back into a copy of the
// player, and the state record that travels in the AI state stream. Attitudes and chat are in
// AIPlayerDiplomacy.cpp.
#include "ai/AIPlayer.h"

#include "ai/AIProject.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/Award.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioPlayerDescription.h"
#include "companies/ScenarioRegion.h"
#include "companies/TransconBonus.h"
#include "engine/ActionQueue.h"
#include "engine/Event.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "lib/DebugOptions.h"
#include "lib/IntArray.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <memory>
#include <vector>

// Drives a computer company from two entry points: doit advances it with game time, and
// ProcessUpdate feeds it the engine's answers. Projects get their moves through AdmitNewMove,
// which keeps one object per identity; QueueMove puts a move in m_WaitingMoves, StartMove submits
// from there into the single m_pCurrentMove, and a running result shifts it to m_RunningMoves.
// Those places only refer to moves, while m_AllMoves owns them and RemoveMove unlinks and deletes
// them. Limits on how many projects are served or asked count from the front of m_Projects, so
// they depend on the ranking.
PerMachine<int32_t> gAIGameTime;
// Raised by SetPeaceOfferTime, whose change is part of what SaveState writes.
PerMachine<bool> gAISaveRequested;

namespace
{

// Range of the random start delay, counted from the game's start time, for a company without a
// scenario start date.
constexpr int32_t kStartDelayMin = 240;
constexpr int32_t kStartDelayMax = 480;
// Least number of ticks between two rankings in doit; allocation has its own, shorter period.
constexpr int32_t kRankingPeriod = 30;
constexpr int32_t kAllocationPeriod = 12;
constexpr int32_t kForgivenessDayTicks = 6;
// How long a finished segment still holds back new construction while CanStartConstruction guards
// against bankruptcy.
constexpr int32_t kRecentCompletionTicks = 360;
// Number of projects at the front of the ranked list that count as leading.
constexpr int kLeadingProjects = 5;
constexpr int kTakeOverHumanChat = 19;
constexpr int kStatusBufferSize = 1024;

constexpr int kDifficultyVeryEasy = 0;
constexpr int kDifficultyNormal = 2;

int32_t Now()
{
    return gAIGameTime.Get();
}

CPlayer* Company(int id)
{
    return GetGame().GetPlayerArray().GetPlayer(id);
}

// Guards the tables sized by kPlayerSlotCount, so an id such as -1 is turned away before it
// becomes an index.
bool IsAttitudeSlot(int player)
{
    return player >= 0 && player < kPlayerSlotCount;
}

std::string MoveText(const CAIMove* move)
{
    return move->GetText(' ');
}

// Bytes left to read; a count of records cannot be larger, each taking at least one.
int BytesLeft(const Packet& packet)
{
    return packet.getUsedSize() - packet.getGetIndex();
}

} // namespace

CAIPlayer::CAIPlayer(int16_t player) : m_iPlayer(player) {}

CAIPlayer::~CAIPlayer()
{
    delete m_pPersonality;
    // Projects first: they let go of the moves this player still keeps.
    m_FinishedProjects.deleteAll();
    m_Projects.deleteAll();
    // The waiting and running lists and the index point at moves that m_AllMoves owns, so they are
    // emptied without deleting; deleting through them as well would free a move twice.
    m_WaitingMoves.removeAll();
    m_RunningMoves.removeAll();
    m_pCurrentMove = nullptr;
    m_MoveIndex.removeAll();
    // Comes last, when no project, list or index refers to the moves any more.
    m_AllMoves.deleteAll();
}

// ---- start ----

int CAIPlayer::Init(bool newGame, bool takeover)
{
    CGame& game = GetGame();
    CPlayer* company = Company(m_iPlayer);
    const int32_t now = Now();

    int index = company ? company->GetPersonality() : -1;
    // A missing company or a negative choice falls back to personality 0.
    if (index < 0) index = 0;
    delete m_pPersonality;
    // The player owns its own copy, so the chat lines loaded below go into that copy and the
    // destructor can delete it.
    m_pPersonality = new CPersonality;
    if (CPersonality* chosen = game.GetPersonality(index)) m_pPersonality->Copy(*chosen);
    m_pPersonality->LoadChat(GetApp().GetAIChatIniPath().c_str());

    // In both bounds -1 means that no date is given, which is also the case without a scenario.
    int32_t earliest = -1, latest = -1;
    if (CScenario* scenario = game.GetScenario())
    {
        const CScenarioPlayerDescription& description = scenario->GetPlayerDescription(m_iPlayer);
        earliest = description.GetStartNoEarlierThan();
        latest = description.GetStartNoLaterThan();
    }
    CRandomGenerator& draws = game.GetAIRandom();
    if (newGame)
    {
        int32_t start;
        // No earliest date gives a random delay after the game start, an earliest date alone is
        // taken exactly, and two dates give a draw between them.
        if (earliest == -1)
            start = game.m_iStartTime + draws.Random(kStartDelayMin, kStartDelayMax, "AI start delay");
        else if (latest == -1)
            start = earliest;
        else
            start = draws.Random(earliest, latest, "AI Scenario start time");
        // A start before tick 0 or at or past the end of the game would leave the company idle or
        // meaningless, so it is logged and replaced by the ordinary random delay.
        if (start < 0 || start >= game.m_iEndTime)
        {
            std::string date;
            CGameInterface::FormatDate((uint32_t)start, date);
            if (theLogger)
                theLogger->log(LOG_ERROR, "Scenario forced an out of control game start time: %s",
                               date.c_str());
            start = game.m_iStartTime + draws.Random(kStartDelayMin, kStartDelayMax, "AI start delay");
        }
        m_tStartTime = start;
    }
    else
    {
        // A company that joins a game in progress acts at once, unless the scenario's earliest
        // date is still ahead; then it sleeps and doit wakes it after m_tStartTime.
        m_bActive = 1;
        m_tStartTime = now;
        if (earliest > now)
        {
            m_bActive = 0;
            m_tStartTime = latest == -1 ? earliest : draws.Random(earliest, latest, "AI Scenario start time");
        }
    }

    // The greeting is composed before the AI falls silent.
    if (takeover)
    {
        PostChat(MakeChat(kTakeOverHumanChat, -1, false, {{"PERSONALITY", m_pPersonality->m_sShortName}}));
    }
    m_bSilent = takeover;

    for (int k = 0; k < kPlayerSlotCount; ++k)
    {
        m_cAttitude[k] = 0;
        m_tPeaceOffer[k] = 0;
    }
    // A draw of 0 puts the first forgiveness 6 * 20 = 120 ticks ahead, a draw of 5 puts it 150
    // ahead; the spread keeps companies from all forgiving on the same tick.
    m_tNextForgiveness =
        now + kForgivenessDayTicks * (20 + draws.Random(0, 10, "Randomize diplomacy refresh times a bit"));

    // An auction already running is one this AI knows nothing of, so it never bids in it.
    game.LockEngine();
    // The engine stays locked while its auction is looked up and its state read, so the event
    // cannot change between the two steps.
    CEvent* auction = game.GetCurrentAuction();
    if (auction && auction->GetState() != CEvent::STATE_WAITING)
    {
        // With the flag set, doit runs only the auction step until UPDATE_AUCTION_FINISHED clears
        // it. No segment and zero interest leave that step nothing to bid for.
        m_bAuctionActive = true;
        m_iHighBidder = -1;
        m_iAuctionSegment = -1;
        m_iFirstBid = 0;
        m_iNextBid = 0;
        m_iLastBidTime = 0;
        m_iCantBidReason = 0;
        for (int k = 0; k < kPlayerSlotCount; ++k)
        {
            m_rAuctionInterest[k] = 0;
            m_rAuctionInterestActual[k] = 0;
        }
    }
    game.UnlockEngine();
    return 0;
}

void CAIPlayer::Start()
{
    SnapshotResources();
    SetupProjects(GetGame().m_iPhase);
}

// A forbidden kind or one that Create does not know is dropped silently, so callers can offer any
// target. An accepted project belongs to m_Projects, and the two award kinds are also counted in
// m_iAwardProjects.
void CAIPlayer::AddProject(int kind, const CAIProjectTarget& target)
{
    if (CAIProject::IsKindForbidden(kind)) return;
    CAIProject* project = CAIProject::Create(kind, target);
    if (!project) return; // not a kind of project
    project->m_pAI = this;
    m_Projects.add(project);
    if (kind == PJ_TRANSCON || kind == PJ_TRACK_FILL) ++m_iAwardProjects;
}

// Only phase 0 creates projects. In a later phase the ones already present are just tied to this
// player again and ranked.
void CAIPlayer::SetupProjects(int phase)
{
    if (phase == 0)
    {
        CGame& game = GetGame();
        if (CScenario* scenario = game.GetScenario())
        {
            const int victory = scenario->GetVictoryType();
            // Only under victory types 2 to 4 does a company that cannot compete for a route award
            // get projects to prevent others from winning it.
            const bool prevent = victory >= 2 && victory <= 4;
            for (int i = 0; i < scenario->GetAwardCount(); ++i)
            {
                CAward* award = scenario->GetAwardAt(i);
                if (!award) continue;
                switch (award->GetKind())
                {
                case AWARD_TRANSCON:
                {
                    auto* transcon = dynamic_cast<CTransconBonus*>(award);
                    // An award that is not really a CTransconBonus yields zero routes and
                    // therefore no project.
                    const int routes = transcon ? transcon->GetRouteCount() : 0;
                    // Each route becomes a project of its own: an award with three routes gives
                    // three targets that differ only in route.
                    for (int route = 0; route < routes; ++route)
                    {
                        CAIProjectTarget target;
                        target.award = i;
                        target.route = route;
                        if (award->CanPlayerCompete(m_iPlayer))
                            AddProject(PJ_TRANSCON, target);
                        else if (prevent)
                            AddProject(PJ_TRANSCON_PREVENT, target);
                    }
                    break;
                }
                case AWARD_FILL:
                {
                    CAIProjectTarget target;
                    target.award = i;
                    AddProject(PJ_TRACK_FILL, target);
                    break;
                }
                default:
                    if (theLogger) theLogger->log(LOG_ERROR, "Unknown track build bonus type in AI");
                    break;
                }
            }
        }
        CPlayerArray& players = game.GetPlayerArray();
        for (int id = 0; id < players.GetCount(); ++id)
        {
            CPlayer* rival = players.GetPlayer(id);
            // Skips this company, empty slots and shortlines, which are recognised either by their
            // own flag or by the game's shortline id.
            if (id == m_iPlayer || !rival || rival->IsShortline() || id == game.m_iShortlinePlayer) continue;
            CAIProjectTarget target;
            target.rival = id;
            AddProject(PJ_RIVAL_PRESSURE, target);
        }
        AddProject(PJ_TRACK_UTIL, CAIProjectTarget{});
        if (CScenario* scenario = game.GetScenario())
        {
            for (int i = 0; i < scenario->GetRegionCount(); ++i)
            {
                CScenarioRegion* region = scenario->GetRegionAt(i);
                if (!region) continue;
                CAIProjectTarget target;
                target.region = region->GetMapRegionId();
                AddProject(PJ_REGIONAL_DOMINANCE, target);
            }
        }
        AddProject(PJ_BANKRUPT, CAIProjectTarget{});
        AddProject(PJ_DIVIDENDS, CAIProjectTarget{});
    }
    for (int i = 0; i < m_Projects.getUsedSize(); ++i)
        if (CAIProject* project = GetProject(i)) project->m_pAI = this;
    CAIProject::RankProjects(m_Projects, m_FinishedProjects, true);
}

void CAIPlayer::OnTrackPurchased(CTrackSegment* segment)
{
    // Only the leading projects hear of a purchase; min keeps the loop inside a list shorter than
    // five.
    const int n = std::min(m_Projects.getUsedSize(), kLeadingProjects);
    for (int i = 0; i < n; ++i)
        if (CAIProject* project = GetProject(i)) project->OnTrackPurchased(segment);
}

// Rebuilds the pool from the company's present state, so nothing left from an earlier allocation
// is carried over. Without a company the old pool stays.
void CAIPlayer::SnapshotResources()
{
    CPlayer* company = Company(m_iPlayer);
    if (!company) return;
    m_Pool.Clear();
    // Money promised elsewhere is not free: 1000 in cash with 200 of committed expense and 300 in
    // m_iCommittedCash leaves 500.
    m_Pool[AI_RES_CASH] = company->GetCash() - company->GetCommittedExpense() - m_iCommittedCash;
    const CCardHand& hand = company->GetCardHand();
    // Card values fill the pool from index 1 upwards, in the order of kAIResourceCardTypes.
    for (int i = 0; i < kAIResourceCardCount; ++i)
        m_Pool[1 + i] = hand.SumValueOfType(kAIResourceCardTypes[i]);
}

// ---- the turn ----

void CAIPlayer::doit()
{
    // A copy filled by read exists for display and must not play.
    if (m_bDisplayCopy) return;
    const int32_t now = Now();
    if (!m_bActive)
    {
        // The comparison is strict, so the company wakes on the first turn after m_tStartTime and
        // not on that tick itself.
        if (now <= m_tStartTime) return;
        m_bActive = 1;
        if (theLogger) theLogger->logCategory(LOGCAT_AI, LOG_INFO, "AI %d starting at %d.", m_iPlayer, now);
        if (GetGame().IsBankruptcyFatal()) m_bBankruptcyFatal = true;
    }
    // While an auction runs, moves, ranking and allocation all stand still, and so does the check
    // for unconfirmed moves.
    if (m_bAuctionActive)
    {
        DoAuctionStep();
        return;
    }
    if (now >= m_tNextForgiveness) DoForgiveness();

    if (!Company(m_iPlayer)) return;
    if (CAIMove* move = m_pCurrentMove)
    {
        move->doit();
        const int state = move->GetState();
        if (state == MOVE_DONE || state == MOVE_FAILED)
        {
            // The slot is emptied first, because StartMove returns at once while it is taken.
            m_pCurrentMove = nullptr;
            RemoveMove(move);
            StartMove();
        }
        else if (gAIGameTime.Get() - m_tMoveSubmitted > kMoveConfirmTimeout)
        {
            if (theLogger)
            {
                const std::string text = MoveText(move);
                theLogger->log(LOG_WARNING, "Engine Failed to confirm %s for player %d: %s",
                               move->GetTypeName(), m_iPlayer, text.c_str());
            }
            m_pCurrentMove = nullptr;
            // An unconfirmed move is not discarded but goes to the back of the queue. Its next
            // Submit can find the work already done, which is how a construction rate change ends.
            // If nothing else waits, StartMove submits the same move again right away.
            m_WaitingMoves.append(move);
            StartMove();
        }
    }
    else
    {
        StartMove();
    }

    for (LinkedListNode* node = m_RunningMoves.getHead(); node;)
    {
        // The next node is taken before the move acts, since the move may leave the list and take
        // its node with it.
        LinkedListNode* next = node->next;
        static_cast<CAIMove*>(node->object)->doit();
        node = next;
    }

    const int count = m_Projects.getUsedSize();
    if (count < 1) return;
    // Ranking stands before allocation, so when both are due on one turn the resources follow the
    // new order.
    if (now - m_tLastRanking >= kRankingPeriod)
    {
        m_tLastRanking = now;
        CAIProject::RankProjects(m_Projects, m_FinishedProjects, true);
    }
    if (now - m_tLastAllocation >= kAllocationPeriod)
    {
        m_tLastAllocation = now;
        AllocateToProjects();
    }
}

// Serves at least eight projects when there are that many, and half of them once that is more: 5
// gives 5, 12 gives 8, 20 gives 10.
int CAIPlayer::CountServedProjects(int count)
{
    return count / 2 >= 8 ? count / 2 : std::min(count, 8);
}

void CAIPlayer::AllocateToProjects()
{
    SnapshotResources();
    const int count = m_Projects.getUsedSize();
    // With two or more projects all allocations are taken back, even from those too low in rank to
    // be served, so the pool is shared out afresh. A sole project has no competitor and keeps what
    // it holds.
    if (count >= 2)
        for (int i = 0; i < count; ++i)
            if (CAIProject* project = GetProject(i)) project->ResetAllocation();
    const int served = CountServedProjects(count);
    // The list size is read again on each pass because ProcessMoves runs inside the loop, and the
    // count taken before it may be out of date.
    for (int i = 0; i < served && i < m_Projects.getUsedSize(); ++i)
    {
        CAIProject* project = GetProject(i);
        if (!project) continue;
        if (project->AllocateResources(m_Pool) && theLogger &&
            theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
            theLogger->logCategory("Some resources were assigned to %s", project->getName());
        // Called whether or not anything was assigned, so a project can also go on with resources
        // it already has.
        project->ProcessMoves();
    }
}

// The steps run in a fixed order: the current move judges the update first, the freed slot is
// refilled, then projects and running moves see it, finished running moves are retired, and last
// the player itself responds by update type.
void CAIPlayer::ProcessUpdate(CPacket* update)
{
    if (m_bDisplayCopy || !update) return;
    if (CAIMove* move = m_pCurrentMove)
    {
        switch (move->HandleResult(update))
        {
        // A move that falls back to new has nothing under way, so it is dropped like a finished
        // one.
        case MOVE_NEW:
        case MOVE_DONE:
        case MOVE_FAILED:
            m_pCurrentMove = nullptr;
            RemoveMove(move);
            break;
        case MOVE_RUNNING:
            // Moving to the running list frees the slot, so a long job such as a construction does
            // not block the moves waiting behind it.
            m_pCurrentMove = nullptr;
            m_RunningMoves.append(move);
            break;
        case MOVE_READY:
            // The move asks to be sent again. It stays current, and the new time gives it a full
            // confirmation period.
            move->Submit();
            m_tMoveSubmitted = Now();
            break;
        default:
            break;
        }
    }
    // Does nothing if the current move is still waiting for its answer.
    StartMove();

    bool consumed = false;
    // The first project to consume the update ends the search, in rank order; running moves see it
    // only when no project took it.
    for (int i = 0; i < m_Projects.getUsedSize() && !consumed; ++i)
        if (CAIProject* project = GetProject(i)) consumed = project->HandleUpdate(update);
    for (LinkedListNode* node = m_RunningMoves.getHead(); node && !consumed; node = node->next)
        consumed = static_cast<CAIMove*>(node->object)->HandleUpdate(update);

    for (LinkedListNode* node = m_RunningMoves.getHead(); node;)
    {
        // RemoveMove deletes the move and the node is removed too, so the successor must be known
        // beforehand.
        LinkedListNode* next = node->next;
        auto* move = static_cast<CAIMove*>(node->object);
        if (move->GetState() == MOVE_DONE)
        {
            m_RunningMoves.removeNode(node);
            if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
            {
                const std::string text = MoveText(move);
                theLogger->logCategory("Removing move from the running list: %s", text.c_str());
            }
            RemoveMove(move);
        }
        node = next;
    }

    // Runs even for an update consumed above: consuming only stops other projects and moves from
    // seeing it.
    switch (update->GetType())
    {
    case UPDATE_AI_REQUEST_STATUS:
        PostStatus();
        break;
    case UPDATE_AUCTION_START:
        OnAuctionStart(update);
        break;
    case UPDATE_AUCTION_BID:
        OnAuctionBid(update);
        break;
    case UPDATE_AUCTION_FINISHED:
        m_bAuctionActive = false;
        break;
    case UPDATE_AUCTION_RESULTS:
        OnAuctionResults(update);
        break;
    case UPDATE_AI_FORCE_MOVE:
        RunTextCommand(update);
        break;
    default:
        React(update);
        break;
    }
}

void CAIPlayer::PostStatus()
{
    Packet status(kStatusBufferSize);
    // The record is written as a typed packet; read relies on the tags to check the attitude field
    // before copying it.
    status.setTyped(true);
    write(status);
    GetApp().GetRequestQueue().PostPacketRequest(COMMAND_AI_STATUS, status, m_iPlayer);
}

void CAIPlayer::PostChat(const std::string& line)
{
    if (line.empty()) return;
    // The length includes the terminating null, so the receiver gets a complete C string.
    GetApp().GetRequestQueue().PostNew(line.c_str(), (int)line.size() + 1, COMMAND_AI_CHAT, m_iPlayer, 0);
}

// ---- moves ----

bool CAIPlayer::IsMoveTypeAllowed(int type)
{
    switch (type)
    {
    case AI_MOVE_BUILD_TRACK:
        return !theDebugOptions.FORBID_AI_BUILD;
    case AI_MOVE_ASSIGN_TRAIN:
        return !theDebugOptions.FORBID_AI_ASSIGN;
    case AI_MOVE_BUY_TRAIN:
        return !theDebugOptions.FORBID_AI_BUY_TRAIN;
    case AI_MOVE_UPGRADE_TRACK:
        return !theDebugOptions.FORBID_AI_IMPROVE;
    case AI_MOVE_INFLUENCE:
        return !theDebugOptions.FORBID_AI_INFLUENCE;
    case AI_MOVE_BUY_SHORTLINE:
        return !theDebugOptions.FORBID_AI_BUYSL;
    // A type without a case here is refused, so a new kind of move needs its own case before
    // NewMove will make it.
    default:
        return false;
    }
}

CAIMove* CAIPlayer::NewMove(CAIProject* project, int type)
{
    if (!IsMoveTypeAllowed(type)) return nullptr;
    return AdmitNewMove(project, CAIMove::Create(type));
}

// Takes over the object it is given, which is either registered or deleted as a duplicate, so
// callers must go on with the returned pointer and not with the one they passed. Null means there
// is nothing to queue: the same move is already under way or has just been retired.
CAIMove* CAIPlayer::AdmitNewMove(CAIProject* project, CAIMove* made)
{
    if (!made) return nullptr;
    made->m_iCreationNumber = NextMoveNumber();
    // The lookup goes by identity, so another object for the same work is found even though its
    // creation number differs.
    CAIMove* move = static_cast<CAIMove*>(m_MoveIndex.find(made));
    if (move)
    {
        delete made;
    }
    else
    {
        move = made;
        m_MoveIndex.add(move);
        move->m_pListNode = m_AllMoves.append(move);
        // The owner is set before Init, because a move asks its owner for the player number.
        move->m_pOwner = this;
        move->Init();
    }

    const char* projectName = project ? project->getName() : "";
    switch (move->GetState())
    {
    case MOVE_NEW:
    case MOVE_READY:
        // Several projects can share one move. The link is kept on both sides, and the check keeps
        // a repeated request from adding it twice.
        if (project && !move->HasProject(project))
        {
            project->AddMove(move, "New Move");
            move->AddProject(project);
        }
        return move;
    case MOVE_WAITING:
        if (move != m_pCurrentMove && !m_WaitingMoves.findNode(move) && theLogger &&
            theLogger->isEnabled(LOGCAT_AIDetail, LOG_WARNING))
            theLogger->logCategory("%s adding new waiting move: %s", projectName, move->getName());
        // The move is already queued, and returning it would let a project queue it again. The
        // warning covers a move that claims to wait but is in neither place where it could.
        return nullptr;
    case MOVE_RUNNING:
        if (!m_RunningMoves.findNode(move) && theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_WARNING))
            theLogger->logCategory("%s adding new running move: %s", projectName, move->getName());
        return nullptr;
    case MOVE_DONE:
    case MOVE_FAILED:
        // Deleting the finished move frees its identity, so a later request can build a new one.
        RemoveMove(move);
        return nullptr;
    default:
        return nullptr;
    }
}

bool CAIPlayer::QueueMove(CAIMove* move)
{
    if (!move) return false;
    const int type = move->GetType();
    // At most one track build and one shortline purchase may be current or waiting. On false the
    // move is untouched and stays with its projects; running moves do not count.
    if (type == AI_MOVE_BUILD_TRACK || type == AI_MOVE_BUY_SHORTLINE)
    {
        if (m_pCurrentMove && m_pCurrentMove->GetType() == type) return false;
        for (LinkedListNode* node = m_WaitingMoves.getHead(); node; node = node->next)
            if (static_cast<CAIMove*>(node->object)->GetType() == type) return false;
    }
    // Must run while the move still has its projects, since LetProjectsGo below empties that list.
    move->UpdateReasons();
    m_WaitingMoves.append(move);
    LetProjectsGo(move, "Queue Move");
    move->SetState(MOVE_WAITING);
    return true;
}

void CAIPlayer::LetProjectsGo(CAIMove* move, const char* label)
{
    // Each project is popped off the move before it is told to drop the move, so both ends of the
    // link go and the loop ends with an empty list.
    while (LibObject* object = move->m_Projects.popFront())
        static_cast<CAIProject*>(object)->RemoveMove(move, label);
}

void CAIPlayer::StartMove()
{
    if (m_pCurrentMove) return;
    // Goes through the queue until one move is accepted. A move that declines is deleted at once,
    // so several may disappear in a single call.
    while (LibObject* next = m_WaitingMoves.popFront())
    {
        auto* move = static_cast<CAIMove*>(next);
        if (move->Submit())
        {
            m_pCurrentMove = move;
            // doit measures kMoveConfirmTimeout from this moment.
            m_tMoveSubmitted = Now();
            if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
            {
                std::string line = "\tfor: ";
                for (LinkedListNode* node = move->m_Projects.getHead(); node; node = node->next)
                {
                    line += node->object->getName();
                    line += ", ";
                }
                theLogger->logCategory("%s", line.c_str());
            }
            return;
        }
        // Declining is not always a failure: an upgrade already in place ends as MOVE_DONE and
        // leaves without a warning.
        if (move->GetState() == MOVE_FAILED && theLogger)
        {
            const std::string text = MoveText(move);
            theLogger->log(LOG_WARNING, "Failed to start move: %s", text.c_str());
        }
        RemoveMove(move);
    }
}

// Deletes the move, so any pointer the caller still holds is invalid afterwards. Text for the log
// is taken first, while the object exists.
void CAIPlayer::RemoveMove(CAIMove* move)
{
    if (!move) return;
    if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
    {
        const std::string text = MoveText(move);
        theLogger->logCategory("Removing move: %s", text.c_str());
    }
    // Callers take the move off its list first; a move left on one must not stay there deleted.
    if (m_pCurrentMove == move) m_pCurrentMove = nullptr;
    m_WaitingMoves.remove(move);
    m_RunningMoves.remove(move);
    // A move adopted from a record is not in the index, where an equal move may be.
    if (m_MoveIndex.find(move) == move) m_MoveIndex.remove(move);
    if (LinkedListNode* node = m_AllMoves.findNode(move)) m_AllMoves.removeNode(node);
    move->m_pListNode = nullptr;
    // Must precede the delete, or the projects would keep a pointer to freed memory.
    LetProjectsGo(move, "RemoveMove");
    delete move;
}

void CAIPlayer::AbandonMove(CAIProject* project, CAIMove* move)
{
    if (!move) return;
    if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
    {
        const std::string text = MoveText(move);
        theLogger->logCategory("%s wants to abandon move: %s", project ? project->getName() : "",
                               text.c_str());
    }
    // With no other project interested, the move is deleted outright; otherwise only the asking
    // project's link is cut and the move lives on for the rest.
    if (move->m_Projects.getCount() < 2)
    {
        RemoveMove(move);
        return;
    }
    if (project)
    {
        // Both ends of the link are cut, the project's and the move's.
        project->RemoveMove(move, "AbandonMove");
        move->RemoveProject(project);
    }
}

// Below normal difficulty the cap per project falls from 2 to 1 and the limit shrinks in steps. At
// very easy a limit of 4 becomes 3 and then 2, at the level above it 4 becomes 3, and a limit of 2
// is never lowered. The caller may pass null when the cap is not wanted.
int CAIPlayer::EffectiveConstructionLimit(int limit, int difficulty, int* perProject)
{
    int cap = 2;
    if (difficulty < kDifficultyNormal)
    {
        cap = 1;
        if (limit >= 4) --limit;
        if (difficulty == kDifficultyVeryEasy && limit >= 3) --limit;
    }
    if (perProject) *perProject = cap;
    return limit;
}

bool CAIPlayer::CanStartConstruction(CAIProject* project)
{
    CPlayer* company = Company(m_iPlayer);
    if (!company) return false;
    int cap = 1;
    // Game options always exist with a game object; the easy rule is the one without them.
    int limit = EffectiveConstructionLimit(kMaxSegmentsUnderConstruction,
                                           GetGame().GetGameOptions().Difficulty, &cap);
    // Adds builds that are still current or waiting to the segments the company already has under
    // construction, so decisions not yet carried out use up the limit too. Counting stops at the
    // limit, as more cannot change the answer.
    int building = company->GetSegmentsUnderConstruction();
    if (m_pCurrentMove && m_pCurrentMove->GetType() == AI_MOVE_BUILD_TRACK) ++building;
    for (LinkedListNode* node = m_WaitingMoves.getHead(); node && building < limit; node = node->next)
        if (static_cast<CAIMove*>(node->object)->GetType() == AI_MOVE_BUILD_TRACK) ++building;

    if (m_bBankruptcyFatal && !company->IsOutOfGame() && company->GetNetCashFlow() < 0)
    {
        // With fatal bankruptcy and negative cash flow, one build at a time is the most allowed,
        // and none while a new segment is still recent. A segment finished at tick 1000 blocks
        // until tick 1359 and no longer at 1360.
        limit = 1;
        const int32_t now = Now();
        ArrayList& segments = company->GetSegments();
        for (int i = 0; i < segments.getUsedSize(); ++i)
        {
            auto* segment = static_cast<CTrackSegment*>(segments.get(i));
            if (segment && segment->IsComplete() && now - segment->m_tCompletion < kRecentCompletionTicks)
            {
                limit = 0;
                break;
            }
        }
    }

    if (building < limit && project)
    {
        // A shared build counts only in part for each of its projects: one of its own weighs 1.0,
        // two builds shared with one other project weigh 0.5 each and together also reach a cap of
        // 1. HasProject guarantees a count of at least one, so the division is defined.
        double share = 0.0;
        for (LinkedListNode* node = m_RunningMoves.getHead(); node; node = node->next)
        {
            auto* move = static_cast<CAIMove*>(node->object);
            if (move->GetType() == AI_MOVE_BUILD_TRACK && move->HasProject(project))
                share += 1.0 / move->m_Projects.getCount();
        }
        if (share >= cap) limit = 0;
    }
    // Strictly greater, so a limit of 0 refuses even when nothing is being built.
    return limit > building;
}

// ---- queries of projects and moves ----

CAIProject* CAIPlayer::GetProject(int i)
{
    // Null for an index outside the list, which is why callers test the result inside their loops.
    if (i < 0 || i >= m_Projects.getUsedSize()) return nullptr;
    return static_cast<CAIProject*>(m_Projects.get(i));
}

bool CAIPlayer::IsLeadingProject(CAIProject* project)
{
    // Both a null project and one no longer listed give -1 and so do not lead.
    const int index = project ? m_Projects.indexOf(project) : -1;
    return index >= 0 && index < kLeadingProjects;
}

bool CAIPlayer::HasProjectCloseToGoal()
{
    // Looks at the best third only: 9 projects mean the first 3, and fewer than 3 projects always
    // answer false.
    const int n = m_Projects.getUsedSize() / 3;
    for (int i = 0; i < n; ++i)
        if (CAIProject* project = GetProject(i); project && project->IsCloseToGoal()) return true;
    return false;
}

bool CAIPlayer::HasTranscon()
{
    const int n = std::min(m_Projects.getUsedSize(), kLeadingProjects);
    for (int i = 0; i < n; ++i)
        if (CAIProject* project = GetProject(i); project && project->GetType() == PJ_TRANSCON) return true;
    return false;
}

void CAIPlayer::FilterSegments(IntArray& segments)
{
    const int count = m_Projects.getUsedSize();
    // A third of the projects, but at least five if there are that many: 3 gives 3, 12 gives 5, 18
    // gives 6.
    const int n = count / 3 >= kLeadingProjects ? count / 3 : std::min(count, kLeadingProjects);
    for (int i = 0; i < n; ++i)
        if (CAIProject* project = GetProject(i)) project->FilterSegments(segments);
}

int64_t CAIPlayer::GetOutstandingNeed(int resource)
{
    if (resource < 0 || resource >= AI_RES_COUNT) return 0;
    const int count = m_Projects.getUsedSize();
    // Half of the projects once that reaches six, otherwise five, and never more than exist: 3
    // gives 3, 10 gives 5, 12 gives 6.
    const int n = std::min(count / 2 >= 6 ? count / 2 : 5, count);
    int64_t need = 0;
    for (int i = 0; i < n; ++i)
        if (CAIProject* project = GetProject(i))
            need += project->m_Target[resource] - project->m_Allocated[resource];
    return need;
}

void CAIPlayer::SetConstructionRate(int32_t segment, int rate, int requester)
{
    // Only a running build can change its rate; for a segment without one the call has no effect.
    for (LinkedListNode* node = m_RunningMoves.getHead(); node; node = node->next)
    {
        auto* move = static_cast<CAIMove*>(node->object);
        if (move->GetType() == AI_MOVE_BUILD_TRACK && move->GetSegmentId() == segment)
        {
            move->SetConstructionRate(rate, requester);
            return;
        }
    }
}

bool CAIPlayer::HasShortlineBuy(int32_t segment)
{
    auto matches = [segment](const LibObject* object)
    {
        const auto* move = static_cast<const CAIMove*>(object);
        // The null test is needed for m_pCurrentMove, which is passed in even when the slot is
        // empty.
        return move && move->GetType() == AI_MOVE_BUY_SHORTLINE && move->GetSegmentId() == segment;
    };
    for (LinkedListNode* node = m_RunningMoves.getHead(); node; node = node->next)
        if (matches(node->object)) return true;
    if (matches(m_pCurrentMove)) return true;
    for (LinkedListNode* node = m_WaitingMoves.getHead(); node; node = node->next)
        if (matches(node->object)) return true;
    return false;
}

void CAIPlayer::AddCommittedCash(int64_t amount)
{
    // Takes effect at the next SnapshotResources, which subtracts the total from the company's
    // cash.
    m_iCommittedCash += amount;
}

void CAIPlayer::ReleaseCommittedCash(int64_t amount)
{
    m_iCommittedCash -= amount;
    // Releasing more than was committed stops at zero; a negative total would make the pool show
    // more cash than the company has.
    if (m_iCommittedCash < 0) m_iCommittedCash = 0;
}

int CAIPlayer::GetAttitude(int player)
{
    // An id outside the table reads as 0, the value Init gives every slot.
    return IsAttitudeSlot(player) ? m_cAttitude[player] : 0;
}

int32_t CAIPlayer::GetPeaceOfferTime(int player)
{
    return IsAttitudeSlot(player) ? m_tPeaceOffer[player] : 0;
}

void CAIPlayer::SetPeaceOfferTime(int player, int32_t tick)
{
    if (!IsAttitudeSlot(player)) return;
    m_tPeaceOffer[player] = tick;
    // Asks for a save, since the offer times are part of the state record.
    gAISaveRequested.Get() = true;
}

int CAIPlayer::GetRelationBias(int player)
{
    CPlayer* company = Company(m_iPlayer);
    if (!company) return 0;
    switch (company->GetRelation(player))
    {
    case 0:
        return 5;
    case 2:
        return -30;
    default:
        return 0;
    }
}

void CAIPlayer::AdoptMove(CAIMove* move)
{
    // Gives the move to m_AllMoves for ownership only. It is not indexed, which RemoveMove allows
    // for.
    if (move) move->m_pListNode = m_AllMoves.append(move);
}

// ---- records ----

void CAIPlayer::write(Packet& packet)
{
    // The order of the fields is the record's format, and read takes them back in the same
    // sequence.
    packet.putWord(m_iPlayer);
    packet.putLong(m_tStartTime);
    // This byte tells read whether a move record follows; without it the next fields would be
    // taken for a move.
    packet.putByte(m_pCurrentMove ? 1 : 0);
    if (m_pCurrentMove) m_pCurrentMove->write(packet);
    packet.putByte(m_bActive ? 1 : 0);
    packet.putLong(m_tMoveSubmitted);
    packet.putLong(m_iReserved);
    m_Pool.Write(packet);
    packet.putWord((int16_t)m_Projects.getUsedSize());
    for (int i = 0; i < m_Projects.getUsedSize(); ++i)
        if (CAIProject* project = GetProject(i)) project->write(packet);
    packet.putWord((int16_t)m_WaitingMoves.getCount());
    for (LinkedListNode* node = m_WaitingMoves.getHead(); node; node = node->next)
        node->object->write(packet);
    packet.putWord((int16_t)m_RunningMoves.getCount());
    for (LinkedListNode* node = m_RunningMoves.getHead(); node; node = node->next)
        node->object->write(packet);
    packet.putData(m_cAttitude, kAIRecordCompanies);
}

namespace
{

using MoveList = std::vector<std::unique_ptr<CAIMove>>;

// count moves into the list; false (logged) when the count does not fit or a move cannot be read.
bool ReadMoves(Packet& packet, uint32_t version, int player, const char* list, MoveList& moves)
{
    const int count = packet.getWord();
    // Checked before the loop, so a damaged count cannot start a long run of failing reads.
    if (packet.hasError() || count < 0 || count > BytesLeft(packet))
    {
        if (theLogger)
            theLogger->logCategory(
                LOGCAT_AI, LOG_ERROR,
                "AI status record of player %d refused: %d %s moves do not fit in %d bytes", player, count,
                list, BytesLeft(packet));
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = CAIMove::CreateFromPacket(packet, version);
        if (!move)
        {
            if (theLogger)
                theLogger->logCategory(
                    LOGCAT_AI, LOG_ERROR,
                    "AI status record of player %d refused: %s move %d of %d cannot be read", player, list, i,
                    count);
            return false;
        }
        // The list owns each move as soon as it is read, so a later refusal frees those already
        // made.
        moves.emplace_back(move);
    }
    return true;
}

} // namespace

void CAIPlayer::read(Packet& packet, uint32_t version)
{
    // The record is read into local variables and stored only after its last check, so a refused
    // one leaves the player's fields as they were.
    const int player = packet.getWord();
    const int32_t startTime = packet.getLong();
    // Moves the projects read are adopted as they come; a refused record gives them back.
    const int adoptedBefore = m_AllMoves.getCount();
    std::vector<std::unique_ptr<CAIProject>> projects;
    MoveList current, waiting, running;
    bool ok = true;
    auto refuse = [&](const char* what)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR, "AI status record of player %d refused: %s", player,
                                   what);
        ok = false;
    };

    const bool hasCurrent = packet.getByte() != 0;
    if (hasCurrent)
    {
        CAIMove* move = CAIMove::CreateFromPacket(packet, version);
        if (move)
            current.emplace_back(move);
        else
            refuse("the current move cannot be read");
    }
    // Once something is refused, ok keeps the remaining reads from running, because the position
    // in the packet can no longer be relied on.
    const bool active = ok && packet.getByte() != 0;
    const int32_t submitted = ok ? packet.getLong() : 0;
    const int32_t reserved = ok ? packet.getLong() : 0;
    CAIResources pool;
    if (ok) pool.Read(packet);
    // One error check covers the whole group of reads above, none of which is used before it.
    if (ok && packet.hasError()) refuse("the record ends early");
    if (ok)
    {
        const int count = packet.getWord();
        if (packet.hasError() || count < 0 || count > BytesLeft(packet))
        {
            if (theLogger)
                theLogger->logCategory(
                    LOGCAT_AI, LOG_ERROR,
                    "AI status record of player %d refused: %d projects do not fit in %d bytes", player,
                    count, BytesLeft(packet));
            ok = false;
        }
        for (int i = 0; ok && i < count; ++i)
        {
            // This player is passed along so that moves read inside the project can be adopted
            // into m_AllMoves.
            CAIProject* project = CAIProject::CreateFromPacket(packet, version, this);
            if (project)
                projects.emplace_back(project);
            else
                refuse("a project cannot be read");
        }
    }
    ok = ok && ReadMoves(packet, version, player, "waiting", waiting);
    ok = ok && ReadMoves(packet, version, player, "running", running);
    int8_t attitudes[kAIRecordCompanies] = {};
    if (ok)
    {
        // The attitude field's length is checked before it is read: it sizes the table.
        const int at = packet.getGetIndex();
        // Looks ahead without moving the read position. Five bytes are needed, one for the tag and
        // four for the length, which has its high byte first: 00 00 01 04 would be 260.
        if (packet.isTyped() && BytesLeft(packet) >= 5 && packet.getBytes()[at] == PACKET_TAG_DATA)
        {
            const uint8_t* b = packet.getBytes() + at + 1;
            const uint32_t length = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
            if (length != (uint32_t)kAIRecordCompanies) refuse("the attitudes do not fit");
        }
        if (ok) packet.getData(attitudes, kAIRecordCompanies);
        if (ok && packet.hasError()) refuse("the record ends early");
    }

    if (!ok)
    {
        projects.clear(); // they let go of the moves adopted for them
        // Adopted moves were appended, so removing from the tail down to the earlier count deletes
        // exactly those and leaves older moves alone.
        while (m_AllMoves.getCount() > adoptedBefore)
        {
            LinkedListNode* tail = m_AllMoves.getTail();
            LibObject* move = tail->object;
            m_AllMoves.removeNode(tail);
            delete move;
        }
        return;
    }

    // From here on doit and ProcessUpdate return at once for this object.
    m_bDisplayCopy = true;
    m_iPlayer = (int16_t)player;
    m_tStartTime = startTime;
    m_bActive = active ? 1 : 0;
    m_tMoveSubmitted = submitted;
    m_iReserved = reserved;
    m_Pool = pool;
    // Projects and moves are appended without clearing earlier entries, so the record is meant for
    // a player whose lists are empty. Each release passes ownership from the local list to the
    // player.
    for (auto& project : projects)
        m_Projects.add(project.release());
    if (!current.empty())
    {
        m_pCurrentMove = current.front().release();
        AdoptMove(m_pCurrentMove);
    }
    for (auto& move : waiting)
    {
        CAIMove* m = move.release();
        // Adoption makes m_AllMoves the owner; the waiting list then only refers to the move.
        AdoptMove(m);
        m_WaitingMoves.append(m);
    }
    for (auto& move : running)
    {
        CAIMove* m = move.release();
        AdoptMove(m);
        m_RunningMoves.append(m);
    }
    for (int k = 0; k < kAIRecordCompanies; ++k)
        m_cAttitude[k] = attitudes[k];
}

void CAIPlayer::SaveState(Packet& packet)
{
    // Attitude and offer time alternate company by company, and LoadState reads the current format
    // in the same pairs.
    for (int k = 0; k < kAIRecordCompanies; ++k)
    {
        packet.putChar((char)m_cAttitude[k]);
        packet.putLong(m_tPeaceOffer[k]);
    }
    packet.putLong(m_tNextForgiveness);
}

void CAIPlayer::LoadState(Packet& packet, uint32_t version)
{
    int8_t attitudes[kAIRecordCompanies] = {};
    int32_t times[kAIRecordCompanies] = {};
    int32_t forgiveness = m_tNextForgiveness;
    // Older records hold fewer attitudes and no times, so after loading one the offer times and
    // the next forgiveness keep their present values.
    const bool old = version < kAIStateRivalTimesVersion;
    if (old)
    {
        for (int k = 0; k < kAIOldRecordAttitudes; ++k)
            attitudes[k] = (int8_t)packet.getChar();
    }
    else
    {
        for (int k = 0; k < kAIRecordCompanies; ++k)
        {
            attitudes[k] = (int8_t)packet.getChar();
            times[k] = packet.getLong();
        }
        forgiveness = packet.getLong();
    }
    // Values are still in local variables here, so a record that ends early changes nothing, and
    // the projects are not told of a load.
    if (packet.hasError())
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR,
                                   "AI state record of player %d refused: it ends early", m_iPlayer);
        return;
    }
    if (old)
    {
        for (int k = 0; k < kAIOldRecordAttitudes; ++k)
            m_cAttitude[k] = attitudes[k];
    }
    else
    {
        for (int k = 0; k < kAIRecordCompanies; ++k)
        {
            m_cAttitude[k] = attitudes[k];
            m_tPeaceOffer[k] = times[k];
        }
        m_tNextForgiveness = forgiveness;
    }
    // Projects are called last, when the attitudes and times they may ask for are in place.
    for (int i = 0; i < m_Projects.getUsedSize(); ++i)
        if (CAIProject* project = GetProject(i)) project->AfterLoad();
}
