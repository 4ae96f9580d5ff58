// The request queue and the action queue. The user interface and the computer opponents post
// requests on the request queue through the builders; the engine thread drains it, forwards each
// request and pushes it on the action queue, from which the game step executes the actions in
// order. On a networked client the request queue does not queue: it sends each request to the
// host, which sends it back to every machine as an action.
//
// Each request has one builder here. The payloads are a wire format: every machine's engine reads
// them, and a client sends them to the host. Integers are little-endian field by field, texts are
// terminated inside their fixed fields (longer texts are cut), bytes no builder writes are zero.
// Every builder answers 1 when it posted and 0 when it did not (no memory, one of its refusals, or
// a message too long for the header's 16-bit size, which is logged).
#pragma once

#include "companies/PlayerData.h"
#include "lib/PacketQueue.h"
#include "world/TrackCostTotals.h"

#include <cstdint>
#include <functional>
#include <string>

class CEngineOptions;
class CGameOptions;
class CRandomGenerator;
class NetworkIFace;
class Packet;
class CShortlineOffer;
class CShortlineOfferList;
struct PlayerData;

// Network message types between machines.
enum NetworkMessageType
{
    NETMSG_CHAT = 1,
    NETMSG_UPDATE = 2,
    NETMSG_REQUEST = 3,
    NETMSG_ACTION = 4,
    NETMSG_ACCEPTED = 9,
    NETMSG_PING = 10,
};

// Requests that have no name in the message table.
constexpr int kRequestPlayerPause = 5240;
constexpr int kRequestPlayerResume = 5241;
constexpr int kRequestHoldClock = 5242;
constexpr int kRequestReleaseClock = 5243;
constexpr int kRequestGameStateCheck = 5245;  // the periodic check: every machine compares
constexpr int kRequestGameStateReport = 5246; // a client's snapshot for the host
constexpr int kRequestSetGameSpeed = 5224;
constexpr int kRequestSetClosedCount = 5255;
constexpr int kRequestEnableCheats = 5260;
constexpr int kRequestCheatText = 5261;
constexpr int kRequestScenarioStartup = 5308;
constexpr int kRequestSetDiplomacy = 5750;
constexpr int kRequestCashInCard = 5772;
constexpr int kRequestPlayerHand = 5773;
constexpr int kRequestSetBuyInfluenceLevel = 5774;
constexpr int kRequestSetBuyInfluenceType = 5775;

// The game-state snapshot that a client sends for comparison, little-endian, every unused byte
// zero. One record per player slot (cash i64, prestige i32, card count u8, ten card ids u16): the
// first five at 33 x i, then the "engine" and "cargo" streams' states at 165 and 169, then the
// records of the slots beyond the fifth from 173 on, so the first five keep their places.
constexpr int kGameStateRecordSize = 33;
constexpr int kGameStateFirstRecords = 5;
constexpr int kGameStateEngineOffset = 165;
constexpr int kGameStateCargoOffset = 169;
constexpr int kGameStateSnapshotSize =
    173 + (kPlayerSlotCount - kGameStateFirstRecords) * kGameStateRecordSize;
constexpr int GameStateRecordOffset(int slot)
{
    return slot < kGameStateFirstRecords ? kGameStateRecordSize * slot
                                         : 173 + kGameStateRecordSize * (slot - kGameStateFirstRecords);
}
// A segment's division, as the division request brings it into range.
constexpr int32_t kMinSegmentDivision = 1;
constexpr int32_t kMaxSegmentDivision = 10;
// The starting-track request's payload.
constexpr int kStartingTrackPayloadSize = 119;
constexpr int kStartingTrackNameSize = 80;

// A build-track request's fields as they travel: its end tiles, its cost totals and its cells
// from start to end (low byte the step's direction, high byte the tunnel flag of the tile
// entered). The planned route makes them; tests and tools write them directly.
class CGhostSegment;

struct TrackRouteRequest
{
    int32_t x1 = -1, y1 = -1; // first end's tile
    int32_t x2 = -1, y2 = -1; // second end's tile
    TrackCostTotals totals;
    const uint16_t* cells = nullptr;
    int cellCount = 0;
};

// The fields of a starting-track request, as a scenario's starting-track line gives them.
struct StartingTrackRequest
{
    uint16_t fromCity = 0;
    uint16_t toCity = 0;
    uint16_t player = 0;
    uint32_t flags = 0;            // bit 0: upgrades and locomotives are free
    uint32_t constructionTime = 0; // ticks
    std::string name;              // cut to 79 characters
    int32_t signalType = -1;
    int32_t trackCount = 1;
    bool electrified = false;
    struct LocoSlot
    {
        int16_t type = -1;
        int16_t count = 0;
    } slots[2];

    // The 119-byte payload.
    void Write(uint8_t* out119) const;
};

// What the builders ask of the game: cities, track segments, the current auction and offer, the
// map view. The game object installs its answers (engine/Game.cpp); the defaults say "none", so
// the builders that depend on an answer post nothing. The map view's position and the offer being
// answered stay with the defaults until the map view and the offer screens exist.
class CRequestWorld
{
public:
    virtual ~CRequestWorld() = default;

    // The city on a tile, 65535 when none.
    virtual int GetCityIdAt(int x, int y) { return 0xFFFF; }

    struct SegmentState
    {
        int owner = -1;
        int trackCount = 1;
        int signalLevel = 0;
        bool electrified = false;
        bool manager = false;
        const char* firstCityName = nullptr; // null when the city is missing
        const char* secondCityName = nullptr;
    };
    // False unless the segment exists and is neither deleted nor unregistered.
    virtual bool GetSegmentState(int segment, SegmentState& out) { return false; }
    virtual int GetSignalTypeCount() { return 0; }

    // False when no auction is current.
    virtual bool GetCurrentAuctionId(int32_t& id) { return false; }
    // The player whose shortline offer is being answered.
    virtual int GetCurrentOfferPlayer() { return -1; }
    // The map view's current position.
    virtual void GetMapViewPosition(int32_t& x, int32_t& y) { x = y = 0; }
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetRequestWorld(CRequestWorld* world);
CRequestWorld& GetRequestWorld();

// Appends a scenario's packet form to a set-options packet.
using PacketFormWriter = std::function<void(Packet&)>;

class CActionQueue : public CPacketQueue
{
public:
    CActionQueue() = default;

    // Session and set-up.
    int TriggerSimInitialize(int value);
    // The streams' states and every player's record, in index order.
    int SimInitialize(uint8_t flag, const CRandomGenerator& engineRandom, const CRandomGenerator& cargoRandom,
                      const PlayerData* players, int playerCount);
    int SetOptions(const CGameOptions& gameOptions);
    // Builds the set-options message without posting it: a new block for delete[], or null. The
    // engine options and the scenario are optional (null, empty).
    static uint8_t* MakeSetOptionsRequest(const CGameOptions& gameOptions,
                                          const CEngineOptions* engineOptions,
                                          const PacketFormWriter& scenario);
    int NewSession(int id, const char* name, const char* scenarioFile, int players, uint32_t a, uint32_t b,
                   uint32_t c, uint32_t d);
    int SimLaunch();
    // The second text travels nowhere: a joining player has no railroad yet.
    int CreatePlayer(const char* name, const char* secondText, int32_t networkId);
    int DestroyPlayer(int32_t networkId);
    int ReadyToStart(bool ready, int player, int id);
    int ReportPlayerProgress(int stage, int value, int player);
    int UIReady();
    int SimReady();
    int AddClientPlayer(int player, const PlayerData& data);
    int AddAIPlayer(int32_t personality);
    int BootPlayer(int player);
    int SetPlayerLogo(int player, int32_t logo);
    int SetPlayerColor(int player, int32_t colour);
    int SetPlayerStartSite(int player, int32_t site);
    int SetPlayerPersonality(int player, int32_t personality);
    int PlayerPingTime(int player, uint32_t milliseconds);
    int SendGameStateCheck(const uint8_t* snapshot);
    int NetworkTick(uint32_t tick);
    int NetworkTickAck();

    // Track and trains.
    // The planned route's cells, end tiles and totals; nothing is posted (and the player is told)
    // when the route has no cells or they cannot be packed.
    int BuildTrack(const CGhostSegment& route, int player, const char* text);
    int BuildTrack(const TrackRouteRequest& route, int player, const char* text);
    int NameRailroad(const char* name, const char* abbreviation, int player);
    int BuildStartingTrack(const StartingTrackRequest& record, int player);
    int AbandonTrack(int32_t segment, int player);
    int SegmentRequest(int id, int32_t segment, int32_t value, int player);
    int SegmentDivision(int32_t segment, int32_t division, int player = kPlayerLocal);
    int UpgradeTrack(int32_t segment, int32_t tracks, int player = kPlayerLocal);
    int UpgradeSignals(int32_t segment, int32_t level, int player = kPlayerLocal);
    int UpgradeElectric(int32_t segment, bool electric, int player = kPlayerLocal);
    int UpgradeManager(int32_t segment, bool manager, int player = kPlayerLocal);
    int TrackHaltConstruction(int32_t segment, bool halt, int player = kPlayerLocal);
    int TrackSetRate(int32_t segment, int32_t rate, int player = kPlayerLocal);
    int AssignTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t slot, int player,
                     uint8_t flag);
    int PoolTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t slot, int player);
    int BuyTrains(int32_t locoType, int32_t count, int player);
    int ScrapTrains(int32_t locoType, int32_t count, int player);
    int UpgradeTrains(int32_t locoType, int32_t newLocoType, int32_t segment, uint16_t slot, uint8_t scrapOld,
                      int player);
    int SetDefaultLoco(int16_t cargoClass, int32_t locoType, int player);

    // Money, offers and auctions.
    int LoanAdd(int64_t amount, int32_t rate, int32_t years, int32_t word, int player);
    int LoanPay(int id, int32_t loan, int player);
    int LoanRefinance(int32_t loan, int64_t amount, int32_t rate, int32_t years, int32_t word, int player);
    // The offer's and the answered offer list's packet forms.
    int AcquireSegment(const Packet& offer);
    int AcquireSegmentResponse(const Packet& offerList);
    // The same from the objects: an offer goes out as its own company's request, a list as the
    // shortline company's, the only side that answers offers.
    int AcquireSegment(const CShortlineOffer& offer);
    int AcquireSegmentResponse(CShortlineOfferList& offerList);
    int AuctionTrigger(uint32_t kind, int32_t segment, int64_t price, int64_t value, uint8_t abandonFlag,
                       uint8_t saleFlag, int player);
    int AuctionBid(int64_t bid, int player);
    int AuctionPlayerInvolved(bool involved, int player);

    // Clock, events, influence and text.
    int SetGameSpeed(int32_t speed);
    int IncreaseGameSpeed();
    int DecreaseGameSpeed();
    int EventTimerExpired(int32_t event, int32_t value);
    int EventChangedState(int32_t event, int32_t state);
    int SetDiplomacy(int target, int32_t state, int player);
    int PlayerInfAction(int32_t kind, int32_t target, uint8_t action, int count, const uint16_t* targets,
                        int player);
    int CashInCard(int32_t card);
    int RequestPlayerHand(int player);
    int SetBuyInfluenceLevel(int32_t level, int player);
    int SetBuyInfluenceType(int32_t type, int player);
    int CheatCommand(const char* text, int player);

    // Requests whose payload is empty, one word, or a packet's bytes.
    int PostSimpleRequest(int id, int player);
    int PostValueRequest(int id, int32_t value, int player, int extra = 0);
    int PostPacketRequest(int id, const Packet& packet, int player);
};

class CRequestQueue : public CActionQueue
{
public:
    CRequestQueue() = default;

    // A client sends the request to the host and deletes it; otherwise it is queued.
    void Push(CPacket* packet) override;

    // Sends a message block to the host as a network message: the flag byte, the type, then the
    // header's id and player, the payload length and the payload, all big-endian.
    static void ForwardToHost(NetworkIFace& network, int type, const uint8_t* block, uint32_t extra);
};
