// The computer player of the shortline company: no projects, moves, bids or diplomacy, only a timed
// state machine that now and then searches the map for new shortline track, keeps the company's
// trains and track up to date and holds the offers made for its segments until each is decided.
// Everything here runs on the AI thread; its requests go straight to the request queue.
#pragma once

#include "ai/AIPlayer.h"
#include "ai/ShortlineSearch.h"
#include "lib/LinkedList.h"
#include "lib/Script.h"
#include "lib/VersionedArchive.h"

#include <cstdint>
#include <string>
#include <vector>

class CPacket;
class CSegmentInfo;
class CShortlineOffer;
class CShortlineOfferList;
class Packet;

enum ShortlineAIState : int
{
    SLAI_INIT = 1,
    SLAI_SEARCH_START = 2,
    SLAI_SEARCH_ISOLATED = 3,
    SLAI_SEARCH_BRANCH = 4,
    SLAI_SEARCH_BRIDGE = 5,
    SLAI_BUILD_TRACK = 6,
    SLAI_CHECK_SEGMENTS = 7,
    SLAI_CHECK_BIDS = 8,
    SLAI_SHUTDOWN = 9,
};

// Streams before this version carry no offer lists in the shortline AI's record.
constexpr uint32_t kShortlineAIOfferListsVersion = CVersionedArchive::MakeVersion(0, 0, 5, 48);
// Game ticks a month.
constexpr int32_t kShortlineMonthTicks = 120;
// A posted build the engine never answers gives way to a check after this many game ticks.
constexpr int32_t kShortlineBuildAnswerTicks = 120;
// Checks of the fleet and track come at least this many game ticks apart.
constexpr int32_t kShortlineCheckTicks = 60;

// A pooling (negative count) or an assignment (positive) of locomotives that a check settles.
struct CShortlineFleetNote
{
    int32_t m_iSegment = -1;
    int32_t m_iType = -1;
    int32_t m_iCount = 0;
    int m_iCargoClass = 0;
    bool m_bCovered = false;
};

class CShortlineAIScript : public Script
{
public:
    CShortlineAIScript() = default;
    ~CShortlineAIScript() override = default;
    CShortlineAIScript(const CShortlineAIScript&) = delete;
    CShortlineAIScript& operator=(const CShortlineAIScript&) = delete;

    void enterState(int newState) override;
    const char* stateName(int someState) override;
    // One engine update that reached the shortline company's AI.
    void HandleUpdate(int16_t player, int type, CPacket* update);
    // The keys of section "ShortlineAI" of the AI settings file at the path.
    void ReadSettings(const char* path);

    int32_t GetState() const { return state; }
    int32_t GetNextState() const { return nextState; }
    // The notes that bring a segment's two locomotive slots from now to the wanted ones.
    static void NoteFleetChanges(int32_t segment, const CSegmentInfo& now, const CSegmentInfo& wanted,
                                 std::vector<CShortlineFleetNote>& notes);
    // Buys what the assignments lack, then posts the poolings and the assignments.
    static void SettleFleet(std::vector<CShortlineFleetNote>& notes, int16_t player);
    // The offer list for the segment, or null.
    CShortlineOfferList* FindOfferList(int32_t segment);

    std::string m_sLabel;
    int16_t m_iCursor = 0;
    CShortlineCandidates m_candidates;
    int32_t m_iChanceToBuild = 75;
    int32_t m_iMinConnectionsForBranch = 0;
    int32_t m_iMinBuildDelay = 0;
    int32_t m_iMaxBuildDelay = 0;
    int32_t m_iNeighborsToCheck = 0;
    int32_t m_tLastSearch = 0;
    int32_t m_tLastCheck = 0;
    int32_t m_iMaxPlayers = 0;
    int32_t m_iThreatenAuctionBonus = 0;
    int32_t m_iBaseAuctionChance = 0;
    uint8_t m_bAuctionRunning = 0;
    LinkedList m_offerLists{true};
    int32_t m_iStartDelta = 0;
    uint8_t m_bStarted = 0;
    // A build was posted and its answer is awaited; the check scheduled as a fallback logs when it
    // comes instead.
    bool m_bBuildPending = false;

private:
    void enterInit();
    void enterSearchStart();
    void enterSearch(int searchState);
    void enterBuildTrack();
    void enterCheckSegments();
    void tickOfferLists();
    void checkDefaultLocos(int16_t player);
    void checkFleetAndTrack(int16_t player);
    int32_t drawBuildDelay();
    CShortlineSearchSettings searchSettings() const;
    void takeOffer(CPacket* update);
};

class CShortlineAI : public CAIPlayer
{
public:
    explicit CShortlineAI(int16_t player);
    ~CShortlineAI() override;
    CShortlineAI(const CShortlineAI&) = delete;
    CShortlineAI& operator=(const CShortlineAI&) = delete;

    void doit() override;
    // The offer lists: their count, then each list.
    void SaveState(Packet& packet) override;
    void LoadState(Packet& packet, uint32_t version) override;
    void ProcessUpdate(CPacket* update) override;
    // Reads the settings from the AI settings file.
    void Start() override;
    // Schedules the first state; the flags play no part.
    int Init(bool newGame, bool takeover) override;

    CShortlineAIScript* GetScript() { return m_pScript; }

private:
    CShortlineAIScript* m_pScript;
};
