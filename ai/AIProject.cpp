// The project base: the moves a project holds, the share of the AI's cash and cards it is handed
// and spends on them, the saving period for a move it cannot yet pay, the ranking pass over an
// AI's projects and the project record of the AI status stream.
//
// A project's moves are the AI player's: it registered them (or adopted them from a record) and
// deletes them. The project list only deletes a move that no AI player keeps, as a project read
// or made without one has.
#include "ai/AIProject.h"

#include "ai/AIPlayer.h"
#include "ai/PJBankrupt.h"
#include "ai/PJDividends.h"
#include "ai/PJRegionalDominance.h"
#include "ai/PJRivalPressure.h"
#include "ai/PJTrackFill.h"
#include "ai/PJTrackUtil.h"
#include "ai/PJTranscon.h"
#include "ai/PJTransconPrevent.h"
#include "ai/Personality.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/IntArray.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>

namespace
{

// The card kinds a need names and the allocation or pool counts over them: true when the sum of
// held over those kinds reaches the need's count of the last one (always with no card kind).
bool CardsCover(const CAIResources& need, const CAIResources& held, bool positiveOnly)
{
    int64_t sum = 0;
    int last = -1;
    for (int k = AI_RES_CARD_D; k < AI_RES_COUNT; ++k)
    {
        // With positiveOnly a negative count names no kind; without it any count other than zero
        // does. AllocateResources tests the pool the first way, SubmitNext tests the allocation
        // the second way.
        if (positiveOnly ? need[k] > 0 : need[k] != 0)
        {
            sum += held[k];
            last = k;
        }
    }
    // The named kinds are pooled against one count: a need of 2 in each of two kinds passes with 1
    // held of each, since the sum 2 reaches the last count 2.
    return last < 0 || sum >= need[last];
}

// Puts cash and cards on one scale for ranking: cash counts in thousands, a card as 500. A need of
// 2,000,000 cash and 3 cards gives 2000 + 1500 = 3500. It reads m_Needs, so the needs must be
// current before the ranking pass.
int64_t ProjectCost(const CAIProject* project)
{
    int64_t cards = 0;
    for (int k = AI_RES_CARD_D; k < AI_RES_COUNT; ++k)
        cards += project->m_Needs[k];
    return project->m_Needs[AI_RES_CASH] / 1000 + 500 * cards;
}

} // namespace

CPlayer* FindCompany(int player)
{
    return GetGame().GetPlayerArray().GetPlayer(player);
}

CAIProject::CAIProject() : m_Moves(true, true, 128, 32) {}

CAIProject::~CAIProject()
{
    // A move the AI player keeps is only let go here; the AI deletes it.
    for (int i = m_Moves.getUsedSize() - 1; i >= 0; --i)
    {
        CAIMove* move = static_cast<CAIMove*>(m_Moves.getUnlocked(i));
        if (!move) continue;
        const bool aiKeeps = move->m_pOwner || (m_pAI && m_pAI->m_AllMoves.findNode(move));
        // A move listed by another project must survive as well. With this project on the move's
        // list, a count of 2 exceeds 1 and the move is taken out; a count of 1 does not, so the
        // move stays in m_Moves and goes with it.
        if (aiKeeps || move->m_Projects.getCount() > (move->HasProject(this) ? 1 : 0))
        {
            move->RemoveProject(this);
            m_Moves.takeAt(i);
        }
    }
}

int32_t CAIProject::Now()
{
    return gAIGameTime.Get();
}

// Runs the timed work when the interval has passed, then refreshes urgency, needs and value on
// every call. The refresh comes last so that it sees the move list after stale moves are gone.
void CAIProject::doit()
{
    const int32_t now = Now();
    // The comparison is strict: with a last check at 1000 and an interval of 360, the work first
    // runs at 1361, not at 1360.
    if (m_tLastCheck + m_tCheckInterval < now)
    {
        m_tLastCheck = now;
        for (int i = m_Moves.getUsedSize() - 1; i >= 0; --i)
        {
            if (i >= m_Moves.getUsedSize()) continue; // a detach took more than one
            CAIMove* move = GetMove(i);
            // Influence moves that are not kept last only until the next check, which leaves
            // PeriodicWork free to plan anew. DetachMove may delete the move, so it must not be
            // used afterwards.
            if (move && move->GetType() == AI_MOVE_INFLUENCE && !move->IsKept()) DetachMove(move);
        }
        PeriodicWork();
    }
    UpdateUrgency();
    UpdateNeeds();
    UpdateValue();
}

// The order is reversed on purpose: the project with the higher priority compares as smaller, so
// an ascending sort puts it first. Anything that is not a project compares as equal.
int CAIProject::compare(const LibObject* other, int mode) const
{
    (void)mode;
    const CAIProject* project = dynamic_cast<const CAIProject*>(other);
    if (!project) return 0;
    if (project->m_fPriority < m_fPriority) return -1;
    if (project->m_fPriority > m_fPriority) return 1;
    return 0;
}

// The field order is the record format and must stay in step with read, except for the type byte,
// which CreateFromPacket consumes first to choose the class. The priority is not stored, because
// read computes it again.
void CAIProject::write(Packet& packet)
{
    packet.putByte((uint8_t)GetType());
    packet.putString(hasName() ? getName() : "");
    // Only the low eight bits travel, so an urgency of 300 would come back as 44.
    packet.putByte((uint8_t)m_iUrgency);
    packet.putWord((int16_t)m_iValue);
    packet.putByte((uint8_t)m_iValuePercent);
    packet.putByte((uint8_t)m_iCostFactor);
    m_Allocated.Write(packet);
    m_Target.Write(packet);
    m_Needs.Write(packet);
    packet.putLong(m_tSaveUntil);
    const int count = m_Moves.getUsedSize();
    packet.putWord((int16_t)count);
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        if (move) move->write(packet);
    }
    packet.putLong(kAIProjectStreamEnd);
}

void CAIProject::read(Packet& packet, uint32_t version)
{
    // The refusal flag is how CreateFromPacket learns of a bad record that set no packet error.
    m_bReadRefused = false;
    std::string name;
    packet.getCString(name);
    setName(name.c_str());
    // The bytes travel truncated; they are read back as the unsigned values they were.
    m_iUrgency = (uint8_t)packet.getByte();
    m_iValue = packet.getWord();
    m_iValuePercent = (uint8_t)packet.getByte();
    m_iCostFactor = (uint8_t)packet.getByte();
    m_Allocated.Read(packet);
    m_Target.Read(packet);
    m_Needs.Read(packet);
    m_tSaveUntil = packet.getLong();
    const int count = packet.getWord();
    const int left = packet.getUsedSize() - packet.getGetIndex();
    // The count comes from the record, so it is bounded before the loop: a move takes at least one
    // byte, and more moves than bytes left cannot be real. A packet error in an earlier field is
    // caught here too.
    if (packet.hasError() || count < 0 || count > left)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR,
                                   "Project record of %s refused: %d moves do not fit in %d bytes", getName(),
                                   count, left);
        m_bReadRefused = true;
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = CAIMove::CreateFromPacket(packet, version);
        if (!move)
        {
            // Nothing after a move that cannot be made can be found again.
            if (theLogger)
                theLogger->logCategory(LOGCAT_AI, LOG_ERROR,
                                       "Project record of %s refused: move %d of %d cannot be read",
                                       getName(), i, count);
            m_bReadRefused = true;
            return;
        }
        // The move joins this project only. CreateFromPacket hands it to the AI player once the
        // whole record has been read.
        AddMove(move, "AddMove");
    }
    packet.getLong(); // the end marker, not checked
    ComputePriority();
}

// Moves cash and cards from the shared pool into m_Allocated and returns true if the project took
// something or is saving. While saving it sets cash aside without looking at its moves; otherwise
// it funds the ready moves, and failing that it may start a saving period.
bool CAIProject::AllocateResources(CAIResources& pool)
{
    const int32_t now = Now();
    if (m_tSaveUntil != 0)
    {
        // The saving period ends without taking anything on this pass; the next call looks at the
        // moves again.
        if (now >= m_tSaveUntil)
        {
            m_tSaveUntil = 0;
            return false;
        }
        // The share is limited by both the target and the pool: a target of 500 with 300 in the
        // pool takes 300. An overdrawn pool gives 0, so cash cannot flow back out of the
        // allocation.
        const int64_t amount = std::max<int64_t>(0, std::min(m_Target[AI_RES_CASH], pool[AI_RES_CASH]));
        pool[AI_RES_CASH] -= amount;
        m_Allocated[AI_RES_CASH] += amount;
        return true;
    }

    bool took = false;
    const int count = m_Moves.getUsedSize();
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        // Funding stops at the first move that is not ready, so the list order decides who is
        // served, and ready moves behind a waiting one get nothing.
        if (!move || move->GetState() != MOVE_READY) break;
        const CAIResources need = move->GetResources();
        // A move that is too dear is passed over, not waited for: with 100 in the pool and needs
        // of 150 and 80, the second move takes 80 and leaves 20.
        if (need[AI_RES_CASH] > pool[AI_RES_CASH]) continue;
        if (!CardsCover(need, pool, true)) continue;
        pool[AI_RES_CASH] -= need[AI_RES_CASH];
        m_Allocated[AI_RES_CASH] += need[AI_RES_CASH];
        for (int k = AI_RES_CARD_D; k < AI_RES_COUNT; ++k)
        {
            if (need[k] > 0)
            {
                // The whole stock of a named card kind is taken, not just the count needed. A
                // later move that needs only those kinds then finds none in the pool and is
                // skipped.
                m_Allocated[k] += pool[k];
                pool[k] = 0;
            }
        }
        took = true;
    }
    if (took) return true;

    // Save up for the cheapest move that costs anything.
    int64_t smallest = 0;
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        if (!move) break;
        const int64_t cash = move->GetResources()[AI_RES_CASH];
        // Zero doubles as "none found yet", which is why moves without a cash cost are left out.
        // The state does not matter here: a move that is not ready can still be saved for.
        if (cash != 0 && (smallest == 0 || cash < smallest)) smallest = cash;
    }
    if (smallest == 0) return false;
    const int64_t months = m_pAI && m_pAI->m_pPersonality ? m_pAI->m_pPersonality->m_iSaveUpMonths : 0;
    const CPlayer* company = FindCompany(GetPlayerId());
    // The company's monthly figure: its last four weeks' net cash flow.
    const int64_t income = company && !company->IsOutOfGame() ? company->GetNetCashFlow() : 0;
    const int64_t loan = m_pAI ? m_pAI->m_iLastLoanAmount : 0;
    // Saving starts only if the move can be reached in time. With an income of 10,000 over 6
    // months, a loan of 20,000 and 15,000 in the pool the reach is 95,000: a move at 90,000 is
    // saved for, one at 100,000 is not.
    if (income * months + loan + pool[AI_RES_CASH] < smallest) return false;
    m_tSaveUntil = now + (int32_t)months * kAIProjectMonthTicks;
    m_Allocated[AI_RES_CASH] = pool[AI_RES_CASH];
    // The project claims all the cash in the pool, so a project served later from the same pool
    // finds none.
    pool[AI_RES_CASH] = 0;
    return true;
}

// The base project has no interest in any segment, but it still clears every slot, so the caller's
// array holds no leftover values.
void CAIProject::RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount])
{
    (void)segmentId;
    for (int k = 0; k < kPlayerSlotCount; ++k)
        interests[k] = 0;
}

bool CAIProject::HandleUpdate(CPacket* update)
{
    (void)update;
    return false;
}

void CAIProject::CityChanged(int cityId)
{
    (void)cityId;
}

int CAIProject::GetType() const
{
    return -1;
}

void CAIProject::AfterLoad() {}

bool CAIProject::IsCloseToGoal()
{
    return false;
}

// Keeps only the segments this project does not want, and drops ids that no longer lead to a
// segment. The walk runs backwards so that a removal does not shift ids still to be tested. With
// the base WantsSegment only the unresolved ids go.
void CAIProject::FilterSegments(IntArray& segmentIds)
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (int i = segmentIds.getUsedSize() - 1; i >= 0; --i)
    {
        CTrackSegment* segment = segments.GetSegment(segmentIds.get(i));
        if (!segment || WantsSegment(segment)) segmentIds.removeAt(i);
    }
}

// Clears out finished moves, advances the active ones, sorts, then submits. It returns true when a
// single move was submitted; with m_bSubmitAll it returns false however many went out.
bool CAIProject::ProcessMoves()
{
    m_Moves.doit();
    // The index advances only past an entry that stays. After a removal the next move has slid
    // into the same place.
    for (int i = 0; i < m_Moves.getUsedSize();)
    {
        CAIMove* move = GetMove(i);
        if (!move)
        {
            ++i;
            continue;
        }
        const int state = move->GetState();
        if (state == MOVE_WAITING)
        {
            ++i;
        }
        else if (state == MOVE_DONE || state == MOVE_FAILED)
        {
            if (m_pAI)
            {
                m_pAI->RemoveMove(move);
                // The AI lets go for every project on the move's list; this one may not be there.
                if (i < m_Moves.getUsedSize() && m_Moves.getUnlocked(i) == move) m_Moves.takeAt(i);
            }
            else
            {
                DetachMove(move);
            }
        }
        else
        {
            move->doit();
            ++i;
        }
    }
    // Sorting waits until all states have been handled, because SubmitNext may look at the first
    // move alone.
    m_Moves.sort(kAIMoveOrderPriority);
    if (m_bSubmitAll)
    {
        // The loop relies on QueueMove to take a move out of MOVE_READY or refuse it. A move that
        // needs nothing spends nothing, so the allocation alone would not end the loop.
        while (SubmitNext())
        {
        }
        return false;
    }
    return SubmitNext();
}

void CAIProject::UpdateRivals() {}

void CAIProject::OnTrackPurchased(CTrackSegment* segment)
{
    (void)segment;
}

bool CAIProject::WantsSegment(CTrackSegment* segment)
{
    (void)segment;
    return false;
}

void CAIProject::UpdateUrgency() {}
void CAIProject::UpdateNeeds() {}
void CAIProject::UpdateValue() {}
void CAIProject::PeriodicWork() {}

int CAIProject::GetPlayerId() const
{
    return m_pAI ? m_pAI->m_iPlayer : -1;
}

CAIMove* CAIProject::GetMove(int index)
{
    return static_cast<CAIMove*>(m_Moves.get(index));
}

const char* CAIProject::CompanyName() const
{
    const CPlayer* company = FindCompany(GetPlayerId());
    return company ? company->GetName().c_str() : "";
}

// Changes this project's list only; the move's own project list and the AI player's list are left
// to the caller. A null move is ignored.
void CAIProject::AddMove(CAIMove* move, const char* label)
{
    if (!move) return;
    m_Moves.add(move);
    if (theLogger && theLogger->isEnabled(LOGCAT_AIProjectMoveList, LOG_INFO))
        theLogger->logCategory("%s added %s to %s: %s", CompanyName(), move->getName(), getName(),
                               label ? label : "");
}

// Unlinks the move without deleting it and without touching the move's own project list, which is
// why DetachMove calls RemoveProject as well. A move not in the list is ignored.
void CAIProject::RemoveMove(CAIMove* move, const char* label)
{
    const int index = move ? m_Moves.indexOf(move) : -1;
    if (index < 0) return;
    m_Moves.takeAt(index);
    if (theLogger && theLogger->isEnabled(LOGCAT_AIProjectMoveList, LOG_INFO))
        theLogger->logCategory("%s removed %s from %s: %s", CompanyName(), move->getName(), getName(),
                               label ? label : "");
}

// Ends this project's hold on a move, which must not be null. The move may be deleted on either
// path, so callers must drop their pointer.
void CAIProject::DetachMove(CAIMove* move)
{
    if (move->m_pOwner)
    {
        // The AI lets go for the projects on the move's list; one that is not there lets go first.
        if (!move->HasProject(this)) RemoveMove(move, "AbandonMove");
        move->Abandon(this);
        return;
    }
    // No AI to ask: this project lets go itself, and deletes a move no one else keeps.
    const bool aiKeeps = m_pAI && m_pAI->m_AllMoves.findNode(move);
    RemoveMove(move, "AbandonMove");
    move->RemoveProject(this);
    // The count is read after this project has left: a move shared by two projects drops from 2 to
    // 1 and lives on, while the last project to leave brings it to 0 and deletes it.
    if (!aiKeeps && move->m_Projects.getCount() == 0) delete move;
}

void CAIProject::RemoveAllMoves()
{
    for (int i = m_Moves.getUsedSize() - 1; i >= 0; --i)
    {
        // Abandoning a move can take more than one entry from the list, so the index is tested
        // again before use.
        if (i >= m_Moves.getUsedSize()) continue;
        CAIMove* move = GetMove(i);
        if (move)
            DetachMove(move);
        else
            m_Moves.removeAt(i, false);
    }
}

// Submits at most one move that is ready and covered by m_Allocated, and returns whether it did.
bool CAIProject::SubmitNext()
{
    const int count = m_Moves.getUsedSize();
    if (count == 0) return false;
    const bool canBuild = m_pAI && m_pAI->CanStartConstruction(this);
    auto covered = [this](CAIMove* move)
    {
        if (move->GetState() != MOVE_READY) return false;
        const CAIResources need = move->GetResources();
        return need[AI_RES_CASH] <= m_Allocated[AI_RES_CASH] && CardsCover(need, m_Allocated, false);
    };
    // The construction gate holds back build-track moves only, in either order.
    auto gateOpen = [canBuild](CAIMove* move) { return move->GetType() != AI_MOVE_BUILD_TRACK || canBuild; };
    if (!m_bAnyOrder)
    {
        // In strict order a first move that is unready, unpaid or gated holds back the rest, even
        // those that could be paid.
        CAIMove* first = GetMove(0);
        if (first && covered(first) && gateOpen(first)) return SubmitMove(first);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        if (move && covered(move) && gateOpen(move)) return SubmitMove(move);
    }
    return false;
}

bool CAIProject::SubmitMove(CAIMove* move)
{
    if (!move || !m_pAI) return false;
    // The need is copied before the move is queued, so the amount deducted below does not depend
    // on what queueing does to the move.
    const CAIResources need = move->GetResources();
    // A refused move leaves the allocation untouched, so it can be tried again later.
    if (!m_pAI->QueueMove(move)) return false;
    if (theLogger && theLogger->isEnabled(LOGCAT_AIDetail, LOG_INFO))
        theLogger->logCategory("Submitting move from %s: %s", getName(), move->GetText(' ').c_str());
    move->dump();
    m_Allocated[AI_RES_CASH] -= need[AI_RES_CASH];
    // All card kinds are cleared, including those this move did not name, so another move that
    // needs cards must wait for a new allocation. Cash is only reduced: 100 allocated less a need
    // of 60 leaves 40.
    for (int k = AI_RES_CARD_D; k < AI_RES_COUNT; ++k)
        m_Allocated[k] = 0;
    return true;
}

void CAIProject::SetValuePercent(int percent)
{
    // RankProjects can pass -1 for a project of negative value; it is stored as 0.
    m_iValuePercent = std::clamp(percent, 0, 100);
}

void CAIProject::ResetAllocation()
{
    // Nothing is returned to a pool here; the project just forgets its share.
    m_Allocated.Clear();
}

void CAIProject::SumMoveNeeds()
{
    m_Needs.Clear();
    const int count = m_Moves.getUsedSize();
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        if (!move) continue;
        const CAIResources need = move->GetResources();
        for (int k = 0; k < AI_RES_COUNT; ++k)
            m_Needs[k] += need[k];
        // Track already paid for is no longer a need: a build move that asks for 100 and has spent
        // 30 counts as 70.
        if (move->GetType() == AI_MOVE_BUILD_TRACK) m_Needs[AI_RES_CASH] -= move->GetSpent();
    }
}

// Sets the target to the needs of the first moves in list order and returns how many entries were
// covered: asking for 5 with 3 in the list covers 3. AllocateResources uses the cash part while
// saving. Unlike SumMoveNeeds, it does not deduct money already spent.
int CAIProject::SetTargetFromMoves(int count)
{
    m_Target.Clear();
    const int n = std::clamp(count, 0, m_Moves.getUsedSize());
    for (int i = 0; i < n; ++i)
    {
        CAIMove* move = GetMove(i);
        if (!move) continue;
        const CAIResources need = move->GetResources();
        for (int k = 0; k < AI_RES_COUNT; ++k)
            m_Target[k] += need[k];
    }
    return n;
}

// Tests the destination only and accepts a build move in any state; one that starts at the city
// does not count.
bool CAIProject::HasPendingBuildTo(int cityId)
{
    const int count = m_Moves.getUsedSize();
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        if (move && move->GetType() == AI_MOVE_BUILD_TRACK && move->GetDestinationCity() == cityId)
            return true;
    }
    return false;
}

int64_t CAIProject::AverageBuildCost()
{
    int64_t sum = 0;
    int64_t builds = 0;
    const int count = m_Moves.getUsedSize();
    for (int i = 0; i < count; ++i)
    {
        CAIMove* move = GetMove(i);
        if (!move || move->GetType() != AI_MOVE_BUILD_TRACK) continue;
        sum += move->GetResources()[AI_RES_CASH];
        ++builds;
    }
    // Without build moves the default stands in, which also avoids a division by zero. The average
    // is a whole number: 100 and 151 give 125.
    return builds == 0 ? kAIProjectDefaultBuildCost : sum / builds;
}

std::string CAIProject::Chat(int event, int target, bool forced, std::initializer_list<TextPlaceholder> extra)
{
    if (!m_pAI) return std::string();
    return m_pAI->MakeChat(event, target, forced, extra);
}

// Multiplies urgency, value and cheapness. Urgency counts up to 40, stays flat until 91, then
// multiplies the result. With a value of 80 and a cost factor of 50, urgency 50 gives 40 * 80 * 50
// = 160,000 and urgency 100 gives ten times that. A value percent of 0 makes the priority 0 at any
// urgency.
void CAIProject::ComputePriority()
{
    const double u = m_iUrgency;
    m_fPriority = (float)(std::min(u, 40.0) * m_iValuePercent * m_iCostFactor * std::max(u - 90.0, 1.0));
}

// Ranks the projects against each other. The optional work runs first because the ranking reads
// the needs and values it refreshes; finished projects leave before the extremes are measured, so
// they do not distort the scale.
void CAIProject::RankProjects(ArrayList& projects, LinkedList& finished, bool withPeriodicWork)
{
    if (withPeriodicWork)
    {
        for (int i = 0; i < projects.getUsedSize(); ++i)
        {
            CAIProject* project = static_cast<CAIProject*>(projects.get(i));
            if (project) project->doit();
        }
    }
    for (int i = 0; i < projects.getUsedSize();)
    {
        CAIProject* project = static_cast<CAIProject*>(projects.get(i));
        if (project && project->m_bDone)
        {
            // The project gives up its moves before it passes to the finished list, so it holds
            // none while it waits there.
            project->RemoveAllMoves();
            projects.takeAt(i);
            finished.append(project);
        }
        else
        {
            ++i;
        }
    }

    int64_t smallestCost = 999999999;
    int64_t largestCost = 0;
    // Starting at 1 keeps the division below valid when no project has a positive value.
    int64_t largestValue = 1;
    const int count = projects.getUsedSize();
    for (int i = 0; i < count; ++i)
    {
        CAIProject* project = static_cast<CAIProject*>(projects.get(i));
        if (!project) continue;
        const int64_t cost = ProjectCost(project);
        smallestCost = std::min(smallestCost, cost);
        largestCost = std::max(largestCost, cost);
        largestValue = std::max<int64_t>(largestValue, project->m_iValue);
    }
    const int64_t spread = largestCost - smallestCost;
    const int64_t range = spread <= 0 ? 1 : spread;
    for (int i = 0; i < count; ++i)
    {
        CAIProject* project = static_cast<CAIProject*>(projects.get(i));
        if (!project) continue;
        // Value is scaled to the best project: 30 against a best of 120 gives 25 percent.
        project->SetValuePercent(
            (int)std::clamp<int64_t>((int64_t)project->m_iValue * 100 / largestValue, -1, 100));
        // Projects that all cost the same are each the cheapest.
        project->m_iCostFactor =
            spread <= 0 ? 75 : (int32_t)((largestCost - ProjectCost(project)) * 50 / range + 25);
        project->ComputePriority();
    }
    // The sort depends on the priorities just computed and leaves the most pressing project first.
    // The mode passed here is ignored by compare.
    projects.sort(0);
}

CAIProject* CAIProject::Create(int kind)
{
    // CreateFromPacket comes this way, since it knows only the kind when the project is made.
    return Create(kind, CAIProjectTarget());
}

// Returns a new project that the caller must keep or delete, or null for an unknown kind. It does
// not ask IsKindForbidden; that is left to the caller.
CAIProject* CAIProject::Create(int kind, const CAIProjectTarget& target)
{
    CAIProject* project = nullptr;
    switch (kind)
    {
    case PJ_REGIONAL_DOMINANCE: // a region; none given names no region
        project = new PJRegionalDominance(target.region);
        break;
    case PJ_RIVAL_PRESSURE: // a rival; none given names no rival
        project = new PJRivalPressure(target.rival);
        break;
    case PJ_BANKRUPT: // staying out of bankruptcy
        project = new PJBankrupt();
        break;
    case PJ_TRACK_UTIL: // trains and upgrades on own track
        project = new PJTrackUtil();
        break;
    case PJ_DIVIDENDS: // the dividend level
        project = new PJDividends();
        break;
    case PJ_TRANSCON: // an award route
        project = new PJTranscon(target.award, target.route);
        break;
    case PJ_TRACK_FILL: // a fill award; a record carries none
        project = new PJTrackFill(target.award);
        break;
    case PJ_TRANSCON_PREVENT: // a route the company may not compete for
        project = new PJTransconPrevent(target.award, target.route);
        break;
    default:
        break;
    }
    // The interval depends on the kind and is set here, so a project constructed directly does not
    // get it.
    if (project) project->m_tCheckInterval = GetCheckInterval(kind);
    return project;
}

CAIProject* CAIProject::CreateFromPacket(Packet& packet, uint32_t version, CAIPlayer* ai)
{
    const int kind = (uint8_t)packet.getByte();
    if (packet.hasError()) return nullptr;
    CAIProject* project = Create(kind);
    if (!project) return nullptr;
    // The AI player must be set before reading, because AddMove uses it to name the company in its
    // log line.
    project->m_pAI = ai;
    project->read(packet, version);
    if (packet.hasError() || project->m_bReadRefused)
    {
        // The moves read so far are only the project's: they go with it.
        delete project;
        return nullptr;
    }
    // Only a whole record hands its moves to the AI player's move list.
    if (ai)
    {
        for (int i = 0; i < project->GetMoveCount(); ++i)
            if (CAIMove* move = project->GetMove(i)) ai->AdoptMove(move);
    }
    return project;
}

int32_t CAIProject::GetCheckInterval(int kind)
{
    switch (kind)
    {
    case PJ_BANKRUPT:
        return 720;
    case PJ_RIVAL_PRESSURE:
        return 480;
    case PJ_TRACK_FILL:
        return 360;
    default:
        return kAIProjectMonthTicks;
    }
}

// Both transcontinental kinds share one switch, so they can only be forbidden together. An unknown
// kind is not forbidden.
bool CAIProject::IsKindForbidden(int kind)
{
    const DebugOptions& options = theDebugOptions;
    switch (kind)
    {
    case PJ_TRANSCON:
    case PJ_TRANSCON_PREVENT:
        return options.FORBID_AI_PJ_TRANSCON;
    case PJ_TRACK_FILL:
        return options.FORBID_AI_PJ_TRACKFILL;
    case PJ_REGIONAL_DOMINANCE:
        return options.FORBID_AI_PJ_REGION;
    case PJ_RIVAL_PRESSURE:
        return options.FORBID_AI_PJ_SUBVERT;
    case PJ_BANKRUPT:
        return options.FORBID_AI_PJ_BANKRUPT;
    case PJ_TRACK_UTIL:
        return options.FORBID_AI_PJ_UTILIZATION;
    case PJ_DIVIDENDS:
        return options.FORBID_AI_PJ_DIVIDENDS;
    default:
        return false;
    }
}
