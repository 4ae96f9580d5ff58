// The update broadcaster: the engine posts every update here. It holds no message itself: a push
// gives a copy to the computer opponents' queue (unless this machine is a network client, where
// no computer opponent runs) and passes the message to the user-interface queue. The copy is made
// only while something drains that queue, or it would grow for the whole game: the opponents'
// thread, which the application object announces while that thread is installed, or a test or
// driver that stands in for it.
//
// Each update kind has one builder below. The payload layouts are the contract with the readers
// (the game scene, the panels and the computer opponents): integers little-endian, fixed text
// fields terminated, unused bytes zero. Every builder answers 1 when it posted and 0 when it did
// not (no memory, its condition not met, or a message too long for the 16-bit size).
#pragma once

#include "lib/PacketQueue.h"

#include <atomic>
#include <cstdint>

class Auction;
class CEvent;
class Packet;
struct PlayerData;

// What an auction update says about the auction. The record itself is laid out by
// CUpdateBroadcaster::UpdateAuction.
struct AuctionUpdateFields
{
    uint32_t kind = 0; // 0 when a track segment is auctioned
    uint32_t segment = 0;
    uint32_t eventId = 0;
    uint8_t abandon = 0; // unsold track is abandoned
    int64_t startingPrice = 0;
    int64_t secondAmount = 0; // the trigger's second amount
    int16_t highBidder = -1;
    int16_t previousHighBidder = -1;
    int16_t owner = -1;
    int64_t highBid = 0; // carried by the results only
    uint32_t state = 0;  // the auction event's state
};

class CUpdateBroadcaster : public CPacketQueue
{
public:
    CUpdateBroadcaster(CPacketQueue& aiQueue, CPacketQueue& uiQueue) : m_aiQueue(aiQueue), m_uiQueue(uiQueue)
    {
    }

    void Push(CPacket* packet) override;

    // Set by the application object while its computer opponents' thread is installed.
    void SetOpponentsThread(bool installed) { m_bOpponentsThread.store(installed); }
    // Set by a test or driver that drains the AI queue in place of that thread.
    void SetOpponentsStandIn(bool on) { m_bOpponentsStandIn.store(on); }
    bool FeedsOpponents() const { return m_bOpponentsThread.load() || m_bOpponentsStandIn.load(); }

    // Popped requests that become updates by a change of id; the payload stays the request's.
    int ForwardTrackRowPurchased(CPacket* packet);
    int ForwardTrainPurchasedOrScrapped(CPacket* packet);
    int ForwardTrainAssignedOrPooled(CPacket* packet);
    int Forward(CPacket* packet);

    // Track.
    int UpdateTrackWorkProgress(uint32_t segment, int player, uint16_t word, uint32_t progress);
    int UpdateTrackComplete(uint32_t segment, int player);
    int UpdateTrackBuildFailed(int player, uint32_t code, uint16_t cityA, uint16_t cityB);
    int UpdateTrackServiceStopped(uint32_t segment, int player);
    // Only while the engine is running: the set-up's first trains are no news.
    int UpdateTrackFirstTrainAdded(uint32_t segment, int player);
    int UpdateTrackOwnerChanged(uint32_t segment, uint16_t a, uint16_t b);
    int UpdateTrackRemoved(uint32_t segment, uint16_t city0, uint16_t city1, int16_t owner);

    // Money and companies.
    int UpdateAllPlayersMoney(int n, const int64_t* cash);
    int UpdateGameSpeed(uint32_t speed);
    // One rating per player index, 0 for an empty slot.
    int UpdateCreditRatings(int n, const uint32_t* ratings);
    int UpdateLoanAdded(int64_t amount, uint32_t rate, uint32_t years, uint32_t loan, uint32_t word,
                        int player);
    int PostValuePairUpdate(int id, uint32_t a, uint32_t b, int player);
    // The offer list's packet form.
    int UpdateAcquireResult(const Packet& offerList);
    int UpdateAuctionStart(const AuctionUpdateFields& auction);
    int UpdateAuctionResults(const AuctionUpdateFields& auction);
    int UpdateAuction(int id, const AuctionUpdateFields& auction);
    int UpdateAuctionStart(const Auction& auction);
    int UpdateAuctionResults(const Auction& auction);
    // Only for the local player.
    int UpdatePlayerHand(int player, uint32_t a, uint32_t b, uint8_t c, uint8_t d);
    // pPoints holds cPlayers records of 8 bytes.
    int UpdateScandal(int cPlayers, const void* pPoints, const char* szCause, bool flagA, int16_t word,
                      bool flagB);
    int UpdateInfluenceEffect(const char* headline, const char* text, bool flag, int32_t value);
    // The award result record's packet form.
    int UpdateTrackBuildAward(const Packet& award);
    int UpdateDiplomacy(uint16_t target, uint32_t state, int player);

    // Session, players and application.
    int UpdateSimReady(int player);
    int UpdateSimLaunched();
    int UpdatePlayerList();
    // A resumed single-player session (kind 3) gets an update of its own.
    int UpdateSessionReady(int code, int kind);
    int UpdateSetOptionsResult(int code);
    int UpdateSimInitAck();
    int UpdateSaveGameStarted();
    int UpdateLoadGameStarted();
    int UpdateLoadGameResult(uint32_t code);
    int UpdatePlayerDeparture(int player, const char* oldName, const char* newName, uint8_t flag);
    // The player's settings, as their record.
    int UpdateAddPlayer(int player, const PlayerData& playerData);
    int UpdateBootPlayer(int player);
    int UpdateEventStart(uint32_t eventId, uint32_t kind, uint32_t timer);
    // The event's id and kind.
    int UpdateEventStart(const CEvent& event, uint32_t timer);
    int UpdateEventTimer(uint32_t value);
    int UpdateVUIM(uint32_t message, uint32_t value);
    int UpdatePostMessageBox(const char* text);
    int UpdatePatchAvailable(uint8_t newVersion, uint8_t lockout, const char* text);
    // A resource site: its city, its destination city, its type and its tile.
    int UpdateCityNewResource(uint16_t city, uint16_t destination, int32_t type, int32_t x, int32_t y);
    int UpdateNewCargoGenerator(uint16_t city, uint32_t resource);
    int UpdateMapInfo(const void* data, int length);

    // Generic forms for updates of no payload, one word or two.
    int PostSimpleUpdate(int id, int player, int extra);
    int PostValueUpdate(int id, uint32_t value, int player, int extra);

private:
    // A zeroed block with its header made, or null (logged) when it cannot be made.
    uint8_t* NewBlock(int size, int id, int player, int extra);
    int PostBlockOf(uint8_t* block);
    // A block carrying the packet's bytes as its payload.
    int PostPacket(int id, const Packet& packet, int player);

    CPacketQueue& m_aiQueue;
    CPacketQueue& m_uiQueue;
    std::atomic<bool> m_bOpponentsThread{false};
    std::atomic<bool> m_bOpponentsStandIn{false};
};
