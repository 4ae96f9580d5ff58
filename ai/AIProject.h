// A computer opponent's project: one standing intention of one AI player (an award route, a
// region, staying out of bankruptcy, the dividend ...). Each project rates its own urgency, value
// and needs, turns its intention into moves and submits them with the cash and influence cards
// its AI player hands it. This is the base every kind derives from, the ranking pass that orders
// an AI's projects, and the factory of the kinds.
//
// For the AI player: RankProjects (projects, finished, withPeriodicWork) is the whole ranking
// pass; the allocation pass calls ResetAllocation, AllocateResources (pool) and ProcessMoves of
// each project it serves. CreateFromPacket reads one project record of a status record.
#pragma once

#include "ai/AIMove.h"
#include "companies/PlayerData.h"
#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "lib/StringTable.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class CAIPlayer;
class CPacket;
class CPlayer;
class CTrackSegment;
class IntArray;
class LinkedList;
class Packet;

// The kinds of project, as GetType answers them and as they travel in the status record.
enum AIProjectKind
{
    PJ_TRANSCON = 0,
    PJ_TRACK_FILL = 1,
    PJ_REGIONAL_DOMINANCE = 2,
    PJ_RIVAL_PRESSURE = 3,
    PJ_BANKRUPT = 4,
    PJ_TRACK_UTIL = 5,
    PJ_DIVIDENDS = 6,
    PJ_TRANSCON_PREVENT = 7,
    PJ_KIND_COUNT = 8
};

// Ticks in one month of game time: the default period of the periodic work.
constexpr int32_t kAIProjectMonthTicks = 120;
// Cash need that AverageBuildCost answers for a project without build-track moves.
constexpr int64_t kAIProjectDefaultBuildCost = 1000000;
constexpr int32_t kAIProjectStreamEnd = (int32_t)0xDEADBEEF;

// What a project of a kind pursues: an award and its route, a rival, a region; -1 for none.
// The company of the player id; null for an id the game has no company for.
CPlayer* FindCompany(int player);

struct CAIProjectTarget
{
    int award = -1;
    int route = -1;
    int rival = -1;
    int region = -1;
};

class CAIProject : public LibObject
{
public:
    CAIProject();
    // 1: releases the move list, which deletes the moves it still holds.
    ~CAIProject() override;
    CAIProject(const CAIProject&) = delete;
    CAIProject& operator=(const CAIProject&) = delete;

    // 2: the periodic work when its period has passed (with the sweep of influence moves not
    // kept), then UpdateUrgency, UpdateNeeds and UpdateValue.
    void doit() override;
    // 3: dump is LibObject's.
    // 4: by priority, larger first.
    int compare(const LibObject* other, int mode) const override;
    // 5: createInstance is LibObject's (null).
    // 6, 7: the project record; the kind byte is read by CreateFromPacket, not by read.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;
    // 8: takes cash and cards from the AI's free pool; true when it took anything.
    virtual bool AllocateResources(CAIResources& pool);
    // 9: a per-company interest in a segment, for the auction valuation; the base gives zeros.
    virtual void RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount]);
    // 10: offered every update that reaches the AI player; true when consumed.
    virtual bool HandleUpdate(CPacket* update);
    // 11
    virtual void CityChanged(int cityId);
    // 12: the kind; -1 for the base.
    virtual int GetType() const;
    // 13: after the AI player's state was loaded.
    virtual void AfterLoad();
    // 14
    virtual bool IsCloseToGoal();
    // 15: strikes ids whose segment is gone and segments this project wants.
    virtual void FilterSegments(IntArray& segmentIds);
    // 16: runs the moves and submits ready ones; true when a move was submitted.
    virtual bool ProcessMoves();
    // 17
    virtual void UpdateRivals();
    // 18: a rival bought this segment.
    virtual void OnTrackPurchased(CTrackSegment* segment);
    // 19
    virtual bool WantsSegment(CTrackSegment* segment);
    // 20, 21, 22: recompute m_iUrgency, m_Needs (and often m_Target) and m_iValue.
    virtual void UpdateUrgency();
    virtual void UpdateNeeds();
    virtual void UpdateValue();
    // 23: the kind's decisions, typically creating moves.
    virtual void PeriodicWork();

    // The AI's player id, or -1 without an AI.
    int GetPlayerId() const;
    CAIMove* GetMove(int index);
    int GetMoveCount() const { return m_Moves.getUsedSize(); }
    void AddMove(CAIMove* move, const char* label);
    // Takes the move out of the list without deleting it.
    void RemoveMove(CAIMove* move, const char* label);
    // Lets go of every move, from the last, through the AI player's AbandonMove.
    void RemoveAllMoves();
    // Submits the first covered move the order rules allow; true when one was taken.
    bool SubmitNext();
    // Hands the move to the AI player's queue; on success spends the allocation.
    bool SubmitMove(CAIMove* move);
    // Stores the value clamped to 0..100.
    void SetValuePercent(int percent);
    void ResetAllocation();
    // m_Needs = the needs of all moves less what build-track moves have already spent.
    void SumMoveNeeds();
    // m_Target = the needs of the first n moves; answers the number of moves.
    int SetTargetFromMoves(int count);
    bool HasPendingBuildTo(int cityId);
    int64_t AverageBuildCost();
    // Hands a chat event to the AI player; the line, or empty.
    std::string Chat(int event, int target, bool forced, std::initializer_list<TextPlaceholder> extra = {});

    // min(U, 40) x value percent x cost factor x max(U - 90, 1), in floating point.
    void ComputePriority();

    // The ranking pass over an AI's projects: the periodic work when asked, done projects (with
    // their moves let go) moved to finished, cost factors, value percents, priorities, the sort.
    static void RankProjects(ArrayList& projects, LinkedList& finished, bool withPeriodicWork);

    // A project of the kind, or null for an unknown kind.
    static CAIProject* Create(int kind);
    static CAIProject* Create(int kind, const CAIProjectTarget& target);
    // Reads the kind byte, makes the project, sets its AI and reads it, then hands the moves it
    // read to the AI (AdoptMove); null for an unknown kind (nothing more is read then)
    // and for a refused record (logged), whose moves go with the project.
    static CAIProject* CreateFromPacket(Packet& packet, uint32_t version, CAIPlayer* ai);
    // Period of the periodic work of a kind, in ticks.
    static int32_t GetCheckInterval(int kind);
    // Whether the Debug section of the main ini switches the kind off.
    static bool IsKindForbidden(int kind);

    bool m_bDone = false;
    bool m_bAnyOrder = true;
    bool m_bSubmitAll = false;
    CAIResources m_Allocated;
    CAIResources m_Target;
    CAIResources m_Needs;
    int32_t m_iUrgency = 0;
    int32_t m_iValue = 0;
    int32_t m_iValuePercent = 0;
    int32_t m_iCostFactor = 0;
    float m_fPriority = 0.0f;
    ArrayList m_Moves;
    CAIPlayer* m_pAI = nullptr;
    int32_t m_tLastCheck = 0;
    int32_t m_tCheckInterval = kAIProjectMonthTicks;
    int32_t m_tSaveUntil = 0;

protected:
    // The AI's game time, the player's clock.
    static int32_t Now();
    // This project gives the move up: through the AI player when the move has one, else by itself
    // (deleting a move that nothing else keeps).
    void DetachMove(CAIMove* move);
    // The company's name for the move-list lines; empty without a company.
    const char* CompanyName() const;

    // Set by read when a count or a move of the record does not fit; CreateFromPacket refuses it.
    bool m_bReadRefused = false;
};
