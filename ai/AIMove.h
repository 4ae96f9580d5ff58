// Moves: the concrete requests a computer-run company wants the engine to carry out (lay track,
// assign or buy locomotives, upgrade a segment, buy a shortline segment, play influence cards),
// and the record of cash and influence cards that prices them. This is what every kind of move
// shares: the states, the priority and identity orders, the factory, the stream in which moves
// travel inside the AI status record, and the one-line texts by which they are logged and shown.
//
// Moves belong to the AI thread. The AI status screen builds its own moves from a status record
// on the user-interface thread and asks only for their texts and type names, so those keep no
// shared state. A move read from a stream is a display copy: it has no owner and never plays.
#pragma once

#include "lib/LibObject.h"
#include "lib/LinkedList.h"

#include <cstdint>
#include <string>

class CAIPlayer;
class CAIProject;
class CPlayer;
class CTrackSegment;
class CPacket;
class Packet;

// The amounts of CAIResources: cash, then the counts of influence cards by the letters the
// deck's actions name them with.
enum AIResourceIndex
{
    AI_RES_CASH = 0,
    AI_RES_CARD_D = 1, // card type 4
    AI_RES_CARD_M = 2, // card type 0
    AI_RES_CARD_P = 3, // card type 1
    AI_RES_CARD_G = 4, // card type 3
    AI_RES_CARD_L = 5, // card type 2
    AI_RES_COUNT = 6
};
constexpr int kAIResourceCardCount = AI_RES_COUNT - 1;
// The influence card type counted at amount index 1 + i.
constexpr int kAIResourceCardTypes[kAIResourceCardCount] = {4, 0, 1, 3, 2};

// What a move needs, what an AI player has free, what a project has been given.
class CAIResources
{
public:
    CAIResources() { Clear(); }

    void Clear();
    // Six data fields of eight bytes, in index order; each amount in little-endian byte order.
    void Write(Packet& packet) const;
    void Read(Packet& packet);
    // "$<money>" the separator, then "D%dM%dP%dG%dL%d".
    std::string Format(char separator) const;

    int64_t& operator[](int index) { return m_aiAmount[index]; }
    int64_t operator[](int index) const { return m_aiAmount[index]; }

    int64_t m_aiAmount[AI_RES_COUNT];
};

// A move's state.
enum AIMoveState
{
    MOVE_NEW = 0,     // created; not yet able to be sent
    MOVE_WAITING = 1, // queued, or submitted and awaiting the engine's answer
    MOVE_RUNNING = 2, // accepted by the engine; its effect is under way
    MOVE_DONE = 3,    // finished or given up
    MOVE_FAILED = 4,  // not sent or refused by the engine
    MOVE_READY = 5,   // priced and sendable
};

// Move types, as GetType answers them and as they travel in streams.
enum AIMoveType
{
    AI_MOVE_BUILD_TRACK = 0,
    AI_MOVE_ASSIGN_TRAIN = 1,
    AI_MOVE_BUY_TRAIN = 2,
    AI_MOVE_UPGRADE_TRACK = 3,
    AI_MOVE_INFLUENCE = 4,
    AI_MOVE_BUY_SHORTLINE = 5,
    AI_MOVE_TYPE_COUNT = 6
};

// Compare modes: priority order (higher state, then larger key first), identity (type, then the
// kind's own identity), and the kind's own identity alone.
constexpr int kAIMoveOrderPriority = 1;
constexpr int kAIMoveOrderIdentity = 2;
constexpr int kAIMoveOrderKind = 3;

// Init's answer when the thing the move acts on no longer exists.
constexpr int kAIMoveTargetGone = 6;

class CAIMove : public LibObject
{
public:
    CAIMove();
    // Frees the reasons and the projects list; the projects themselves survive.
    ~CAIMove() override;
    CAIMove(const CAIMove&) = delete;
    CAIMove& operator=(const CAIMove&) = delete;

    void doit() override {}
    // "Type: %s, Key: %.3f" at level 3; kinds add lines.
    void dump() override;
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return nullptr; }
    // The common fields with the type byte first; read starts after the type byte, which
    // CreateFromPacket has taken.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Evaluates the move when its AI player registers it: key, resources and first state. 0, or
    // kAIMoveTargetGone.
    virtual int Init() { return 0; }
    // Builds and posts the move's request; true when one was posted.
    virtual bool Submit() = 0;
    // The reasons become the names of the projects that want the move, joined by "; ".
    virtual void UpdateReasons();
    virtual int GetType() const { return -1; }
    // An update offered while the move runs; true when the move consumed it.
    virtual bool HandleUpdate(CPacket* update) { return false; }
    // An update offered while the move is the submitted one; the state afterwards.
    virtual int HandleResult(CPacket* update) = 0;
    virtual const char* GetTypeName() const = 0;
    virtual std::string GetText(char separator) const { return "Unknown"; }
    virtual std::string GetResourcesText(char separator) const { return m_Resources.Format(separator); }
    // What the move needs now.
    virtual CAIResources GetResources() const { return m_Resources; }

    // What projects and the AI player ask of particular kinds; the other kinds answer these.
    // An influence move the project keeps through its periodic sweep.
    virtual bool IsKept() const { return false; }
    // Cash a build-track move has already spent.
    virtual int64_t GetSpent() const { return 0; }
    // The city a build-track move builds to, or -1.
    virtual int GetDestinationCity() const { return -1; }
    // The segment the move acts on, or -1.
    virtual int32_t GetSegmentId() const { return -1; }
    // A construction-rate request for a running build-track move.
    virtual void SetConstructionRate(int rate, int requester) {}

    // A new move of the type with its kind's defaults, or null for a type that is not made here.
    static CAIMove* Create(int type);
    // Reads the type byte and the move; null for a type outside 0 to 5 or one that is not made
    // here (nothing more is read then), and for a stream that ends early.
    static CAIMove* CreateFromPacket(Packet& packet, uint32_t version);
    // The character of a state in the encoded texts; 'X' for a value that is no state.
    static char GetStateChar(int state);
    // The game's segment or company of an id, or null (also for a negative id).
    static CTrackSegment* SegmentOf(int32_t id);
    static CPlayer* PlayerOf(int id);
    // Logs "\t\tFor Segment %d From %s to %s" when the segment exists: the kinds' dump line.
    static void DumpSegmentLine(int32_t id);

    // The project gives the move up, through the owner; nothing without an owner.
    void Abandon(CAIProject* project);

    bool HasProject(const CAIProject* project) const;
    // Appends the project unless it is already there.
    void AddProject(CAIProject* project);
    void RemoveProject(CAIProject* project);

    int GetState() const { return m_iState; }
    void SetState(int state) { m_iState = state; }
    float GetKey() const { return m_fKey; }
    // Read from a stream for the status display: never registered, never submitted.
    bool IsDisplayCopy() const { return m_bDisplayCopy; }

    std::string m_sReasons;
    float m_fKey = 0.0f;
    CAIResources m_Resources;
    int32_t m_iState = MOVE_NEW;
    LinkedList m_Projects{false};
    LinkedListNode* m_pListNode = nullptr;
    CAIPlayer* m_pOwner = nullptr;
    uint32_t m_tCreated = 0;
    // The base identity: the owner numbers its moves as it makes them (NextMoveNumber), so two
    // moves of a kind without an identity of its own are never one move.
    int32_t m_iCreationNumber = 0;

private:
    bool m_bDisplayCopy = false;
};
