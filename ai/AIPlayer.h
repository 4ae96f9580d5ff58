// The computer opponent of one company. It owns a private copy of the company's personality, the
// company's projects and every move those projects want; it hands the engine's updates to its
// submitted move, its projects and its running moves, submits its moves one at a time through the
// request queue, shares its free cash and influence cards out among its best projects, keeps an
// attitude toward every other company and chats. The AI thread makes one per computer-run company
// and calls it; everything here runs on that thread.
//
// A player read from a status record serves the status display only: its projects and moves have
// no owner links and it never plays.
#pragma once

#include "ai/AIMove.h"
#include "companies/PlayerData.h"
#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"
#include "lib/Machine.h"
#include "lib/ObjectTree.h"
#include "lib/StringTable.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

class CAIProject;
struct CAIProjectTarget;
class CPacket;
class CPersonality;
class CTrackSegment;
class IntArray;
class Packet;

// The engine's game time as the AI thread last copied it, before it handed an update on; the age
// of a submitted move is measured against it.
extern PerMachine<int32_t> gAIGameTime;
// An AI's persistent state changed; the AI thread sends the state of all AIs and clears it.
extern PerMachine<bool> gAISaveRequested;
// When an AI last chatted, seconds of the chat clock; shared by the machine's AIs to space lines.
extern PerMachine<int32_t> gLastAIChatTime;

// A submitted move the engine never answered goes back to the queue after this (one game year).
constexpr int32_t kMoveConfirmTimeout = 1440;
// Attitude and rival time entries in the state record: one per company.
constexpr int kAIRecordCompanies = kMaxPlayers;
// Streams before this version carry five attitudes and nothing else in the state record.
constexpr uint32_t kAIStateRivalTimesVersion = 0x01000017;
constexpr int kAIOldRecordAttitudes = 5;

class CAIPlayer : public LibObject
{
public:
    explicit CAIPlayer(int16_t player);
    ~CAIPlayer() override;
    CAIPlayer(const CAIPlayer&) = delete;
    CAIPlayer& operator=(const CAIPlayer&) = delete;

    // The AI's turn.
    void doit() override;
    // The status record; read fills an empty player for display.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;
    // The record in the AI state stream.
    virtual void SaveState(Packet& packet);
    virtual void LoadState(Packet& packet, uint32_t version);
    // One engine update addressed to this company or to all.
    virtual void ProcessUpdate(CPacket* update);
    virtual void Start();
    // 0, the only code this class answers.
    virtual int Init(bool newGame, bool takeover);

    void SetupProjects(int phase);
    void OnTrackPurchased(CTrackSegment* segment);
    void SnapshotResources();

    // The move of that type a project may use, or null: a new one, or the equal move the AI
    // already has. The plain form makes the type's default move; the other builds the kind with
    // its arguments.
    CAIMove* NewMove(CAIProject* project, int type);
    template <class Kind, class... Args> CAIMove* NewMove(CAIProject* project, int type, Args&&... args)
    {
        if (!IsMoveTypeAllowed(type)) return nullptr;
        return AdmitNewMove(project, new Kind(std::forward<Args>(args)...));
    }
    bool QueueMove(CAIMove* move);
    void StartMove();
    void RemoveMove(CAIMove* move);
    void AbandonMove(CAIProject* project, CAIMove* move);
    bool CanStartConstruction(CAIProject* project);

    CAIProject* GetProject(int i);
    // Whether the project is one of the first five of the list.
    bool IsLeadingProject(CAIProject* project);
    bool HasProjectCloseToGoal();
    bool HasTranscon();
    void FilterSegments(IntArray& segments);
    int64_t GetOutstandingNeed(int resource);
    void SetConstructionRate(int32_t segment, int rate, int requester);
    bool HasShortlineBuy(int32_t segment);
    void AddCommittedCash(int64_t amount);
    void ReleaseCommittedCash(int64_t amount);
    int GetAttitude(int player);
    int32_t GetPeaceOfferTime(int player);
    void SetPeaceOfferTime(int player, int32_t tick);
    int GetRelationBias(int player);
    void AdoptMove(CAIMove* move);

    // The auction as the AI follows it: the valuation at the start, the bids it hears of and the
    // results; the bidding itself is the turn while an auction runs (DoAuctionStep).
    void OnAuctionStart(CPacket* update);
    void OnAuctionBid(CPacket* update);
    void OnAuctionResults(CPacket* update);
    void DoAuctionStep();
    // The reactions to every other update the AI answers: attacks, alliances, the economy, new
    // technology, bankruptcy and the city changes its projects hear of.
    void React(CPacket* update);
    // A typed text command: "gobankrupt", or a move to register and queue.
    void RunTextCommand(CPacket* update);

    // Attitudes and chat, in their own file.
    std::string MakeChat(int event, int target, bool forced,
                         std::initializer_list<TextPlaceholder> extra = {});
    int AdjustDiplomacy(int target, int degrees, bool capped, const char* reason);
    void DoForgiveness();
    void BlameDeath();

    // Whether NewMove may make a move of the type: 0..5 and not switched off.
    static bool IsMoveTypeAllowed(int type);
    // NewMove for a move the caller made: the lookup of an equal move, the registration and the
    // answer by state. Takes the move.
    CAIMove* AdmitNewMove(CAIProject* project, CAIMove* move);
    // The next creation number of this player's moves.
    int32_t NextMoveNumber() { return ++m_iMoveNumbers; }
    // Whether the player was read from a status record, for display only.
    bool IsDisplayCopy() const { return m_bDisplayCopy; }
    // Posts a chat line as the company's; an empty line is not posted.
    void PostChat(const std::string& line);
    // How many projects, in priority order, an allocation pass serves of count.
    static int CountServedProjects(int count);
    // The allocation pass of a turn: the snapshot, the reset and the first projects served.
    void AllocateToProjects();
    // The limit of segments under construction the AI keeps to at a difficulty, and (out) how many
    // running builds one project may have.
    static int EffectiveConstructionLimit(int limit, int difficulty, int* perProject);

    CPersonality* m_pPersonality = nullptr;
    int16_t m_iPlayer;
    ObjectTree m_MoveIndex{false, 2};
    LinkedList m_AllMoves{true};
    int32_t m_tStartTime = 0;
    int64_t m_iLastLoanAmount = 0;
    bool m_bBankruptcyFatal = false;
    // The auction that runs, as far as the AI knows it.
    int16_t m_iAuctionSeller = 0;
    int64_t m_iFirstBid = 0;
    int32_t m_iAuctionSegment = 0;
    int32_t m_iCantBidReason = 0;
    int64_t m_rAuctionInterestActual[kPlayerSlotCount] = {};
    int64_t m_rAuctionInterest[kPlayerSlotCount] = {};
    bool m_rAuctionInvolved[kPlayerSlotCount] = {};
    bool m_rfAuctionDesired[kPlayerSlotCount] = {};
    uint32_t m_iLastBidTime = 0;
    int16_t m_iHighBidder = 0;
    int64_t m_iNextBid = 0;
    // The last five influence attacks against the company, newest first.
    int32_t m_tAttackTimes[5] = {};
    CAIMove* m_pCurrentMove = nullptr;
    int32_t m_bActive = 0;
    bool m_bSilent = false;
    int32_t m_tMoveSubmitted = 0;
    int32_t m_iReserved = 0;
    int32_t m_tLastAllocation = 0;
    int32_t m_tLastRanking = 0;
    CAIResources m_Pool;
    ArrayList m_Projects{true, true, 128, 32};
    LinkedList m_WaitingMoves{false};
    LinkedList m_RunningMoves{false};
    bool m_bAuctionActive = false;
    LinkedList m_FinishedProjects{true};
    int64_t m_iCommittedCash = 0;
    int8_t m_cAttitude[kPlayerSlotCount] = {};
    int32_t m_tPeaceOffer[kPlayerSlotCount] = {};
    int32_t m_tNextForgiveness = 0;
    int32_t m_iAwardProjects = 0;

private:
    // Makes a project of the kind through the factory unless its switch is set; an unknown kind
    // gives none.
    void AddProject(int kind, const CAIProjectTarget& target);
    void PostStatus();
    // Every project of the move's list lets go of it, and the list is emptied.
    void LetProjectsGo(CAIMove* move, const char* label);

    int32_t m_iMoveNumbers = 0;
    bool m_bDisplayCopy = false;
};
