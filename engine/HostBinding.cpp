// The host binds each request from another machine to the sender's company, and drops what a
// client may not send. Which requests a client may send, and at what payload size, is one table
// of the request builders' layouts, one row for each request that a client's screens and engine
// post; everything else (the session and set-up commands, the pacing, resigning, saving and
// loading, the computer opponents' requests with the shortline company's answers to offers, the
// network side's own requests, updates, unknown ids) only the host's own machine issues.
#include "engine/HostBinding.h"

#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"

#include <cstdint>
#include <cstring>

namespace
{

enum SizeRule : uint8_t
{
    EXACT,      // the payload has exactly the size
    AT_LEAST,   // at least the size; the handler reads what follows
    BUILD,      // the track route: the size, two bytes for each leg counted at 28, then the route's
                // name text, whose terminator ends the payload (the size counts an empty text's)
    INF_ACTION, // the influence action: the size, then two bytes for each target counted at 9
};

struct ClientRequest
{
    int first, last;
    SizeRule rule;
    int size;
    // The payload's own company field (a 16-bit id at this offset), -1 when it has none.
    int companyOffset = -1;
    // A machine that has no company yet may send it; it then acts for nobody.
    bool beforePlayer = false;
    // An amount of money (signed 64-bit at this offset) that can never be negative, -1 for none.
    int moneyOffset = -1;
};

const ClientRequest kClientRequests[] = {
    {COMMAND_EXIT_GAME, COMMAND_EXIT_GAME, EXACT, 0, -1, true},
    {COMMAND_BUILD_TRACK, COMMAND_BUILD_TRACK, BUILD, 63},
    {COMMAND_ABANDON_TRACK, COMMAND_ABANDON_TRACK, EXACT, 4},
    {COMMAND_BUY_TRAINS, COMMAND_SCRAP_TRAINS, EXACT, 8},
    {COMMAND_ASSIGN_TRAINS, COMMAND_POOL_TRAINS, EXACT, 15},
    {COMMAND_NETWORK_TICK_ACK, COMMAND_DECREASE_GAME_SPEED, EXACT, 0},
    {COMMAND_SEGMENT_DIVISION, COMMAND_UPGRADE_MANAGER, EXACT, 8},
    {COMMAND_NAME_RAILROAD, COMMAND_NAME_RAILROAD, EXACT, kPlayerDataSize},
    {COMMAND_SET_DEFAULT_LOCO, COMMAND_SET_DEFAULT_LOCO, EXACT, 6},
    {COMMAND_LOAN_ADD, COMMAND_LOAN_ADD, EXACT, 24, -1, false, 0},
    {COMMAND_LOAN_PAY, COMMAND_LOAN_PAY, EXACT, 4},
    {COMMAND_LOAN_REFINANCE, COMMAND_LOAN_REFINANCE, EXACT, 24, -1, false, 0},
    {kRequestSetGameSpeed, kRequestSetGameSpeed, EXACT, 4},
    {COMMAND_UPGRADE_TRAINS, COMMAND_UPGRADE_TRAINS, EXACT, 15},
    {COMMAND_DEFAULT_MANAGER, COMMAND_DEFAULT_MANAGER, EXACT, 4},
    // The offer only: the answers to offers are the shortline company's, the host's own.
    {COMMAND_ACQUIRE_SEGMENT, COMMAND_ACQUIRE_SEGMENT, AT_LEAST, 1},
    // The sell panel's auction of the sender's segment: the seller at 35, the asking price at 15.
    {COMMAND_AUCTION_TRIGGER, COMMAND_AUCTION_TRIGGER, EXACT, 49, 35, false, 15},
    {COMMAND_AUCTION_BID, COMMAND_AUCTION_BID, EXACT, 22, 0, false, 6},
    {COMMAND_EVENT_TIMER_EXPIRED, COMMAND_EVENT_TIMER_EXPIRED, EXACT, 8},
    {COMMAND_AUCTION_PLAYER_INVOLVED, COMMAND_AUCTION_PLAYER_INVOLVED, EXACT, 4},
    {COMMAND_EVENT_ZERO_TIMER, COMMAND_EVENT_ZERO_TIMER, EXACT, 4},
    {kRequestPlayerPause, kRequestReleaseClock, EXACT, 0},
    {kRequestGameStateReport, kRequestGameStateReport, EXACT, kGameStateSnapshotSize},
    {kRequestEnableCheats, kRequestEnableCheats, EXACT, 0},
    {kRequestCheatText, kRequestCheatText, EXACT, 72},
    {COMMAND_TRACK_HALT_CONSTRUCTION, COMMAND_TRACK_SET_RATE, EXACT, 8},
    {COMMAND_SIMREADY, COMMAND_SIMREADY, EXACT, 0},
    {COMMAND_UIREADY, COMMAND_UIREADY, EXACT, 1},
    {COMMAND_READY_TO_START, COMMAND_READY_TO_START, EXACT, 1},
    {COMMAND_PLAYER_SET_LOGO, COMMAND_PLAYER_SET_START_SITE, EXACT, 5},
    {COMMAND_REPORT_PLAYER_PROGRESS, COMMAND_REPORT_PLAYER_PROGRESS, EXACT, 4},
    {COMMAND_AI_REQUEST_STATUS, COMMAND_AI_REQUEST_STATUS, EXACT, 0},
    {COMMAND_SET_DIVIDEND_RATE, COMMAND_SET_DIVIDEND_RATE, EXACT, 4},
    {COMMAND_ENTER_BANKRUPTCY, COMMAND_LEAVE_BANKRUPTCY, EXACT, 0},
    {kRequestSetDiplomacy, kRequestSetDiplomacy, EXACT, 8, 0},
    {COMMAND_PLAYER_INF_ACTION, COMMAND_PLAYER_INF_ACTION, INF_ACTION, 10},
    {kRequestCashInCard, kRequestCashInCard, EXACT, 4},
    {kRequestPlayerHand, kRequestPlayerHand, EXACT, 0},
    {kRequestSetBuyInfluenceLevel, kRequestSetBuyInfluenceType, EXACT, 4},
};

// Requests and actions are the 5100s to the 5800s; anything else is an update or unknown.
constexpr int kFirstRequestId = 5100;
constexpr int kLastRequestId = 5899;

const ClientRequest* findClientRequest(int id)
{
    for (const ClientRequest& row : kClientRequests)
        if (id >= row.first && id <= row.last) return &row;
    return nullptr;
}

// The size the payload must have for its own counts; -1 when a count cannot be read.
int expectedSize(const ClientRequest& row, const CPacket& request)
{
    const int have = request.GetPayloadSize();
    const uint8_t* payload = request.GetPayload();
    switch (row.rule)
    {
    case BUILD:
        return have < row.size ? -1 : row.size + 2 * GetLE16(payload + 28);
    case INF_ACTION:
        return have < row.size ? -1 : row.size + 2 * payload[9];
    default:
        return row.size;
    }
}

// The route's name text follows the legs and its terminator is the payload's last byte.
bool routeTextEnds(const ClientRequest& row, const CPacket& request)
{
    const uint8_t* payload = request.GetPayload();
    const int text = row.size - 1 + 2 * GetLE16(payload + 28);
    const int length = request.GetPayloadSize() - text;
    return std::memchr(payload + text, 0, (size_t)length) == payload + request.GetPayloadSize() - 1;
}

bool drop(CPacket* request, const char* why)
{
    LogLine(LOG_WARNING, "Request %s (%d) from network player %d dropped: %s",
            GetPacketTypeName(request->GetType()), request->GetType(), (int)request->GetSender(), why);
    delete request;
    return false;
}

} // namespace

bool Engine_BindRequest(CPacket* request)
{
    if (!request->IsFromPeer()) return true;
    // Other machines send requests to the host alone; a client's requests go to the host too.
    if (!GetGame().IsHost()) return drop(request, "only the host takes requests from other machines");
    const int id = request->GetType();
    if (id < kFirstRequestId || id > kLastRequestId) return drop(request, "it is not a request");
    const ClientRequest* row = findClientRequest(id);
    if (!row) return drop(request, "only the host issues it");

    const int have = request->GetPayloadSize();
    const int want = expectedSize(*row, *request);
    const bool longer = row->rule == AT_LEAST || row->rule == BUILD;
    if (want < 0 || (longer ? have < want : have != want))
    {
        LogLine(LOG_WARNING, "Request %s (%d) from network player %d dropped: a payload of %d bytes, not %d",
                GetPacketTypeName(id), id, (int)request->GetSender(), have, want < 0 ? row->size : want);
        delete request;
        return false;
    }
    if (row->rule == BUILD && !routeTextEnds(*row, *request))
        return drop(request, "the route's name text does not end the payload");

    const int company = GetGame().GetPlayerIndexByNetId(request->GetSender());
    const int named = request->GetPlayer();
    // A header that names a company must name the sender's; the marks for none, the local player
    // and the session are the sender's company too.
    const bool namesCompany = named >= 0;
    if (company < 0)
    {
        if (!row->beforePlayer) return drop(request, "the sending machine has no company");
        if (namesCompany) return drop(request, "the sending machine has no company to act for");
        request->SetPlayer(kPlayerNone);
        request->SetSender(kSenderLocal);
        return true;
    }
    if (namesCompany && named != company)
    {
        LogLine(LOG_WARNING,
                "Request %s (%d) from network player %d dropped: it acts for company %d, the sender is %d",
                GetPacketTypeName(id), id, (int)request->GetSender(), named, company);
        delete request;
        return false;
    }
    if (row->companyOffset >= 0)
    {
        const int inPayload = (int16_t)GetLE16(request->GetPayload() + row->companyOffset);
        if (inPayload != company)
        {
            LogLine(LOG_WARNING,
                    "Request %s (%d) from network player %d dropped: its payload names company %d, the "
                    "sender is %d",
                    GetPacketTypeName(id), id, (int)request->GetSender(), inPayload, company);
            delete request;
            return false;
        }
    }
    if (row->moneyOffset >= 0)
    {
        const int64_t amount = (int64_t)GetLE64(request->GetPayload() + row->moneyOffset);
        if (amount < 0)
        {
            LogLine(LOG_WARNING, "Request %s (%d) from network player %d dropped: a negative amount of %lld",
                    GetPacketTypeName(id), id, (int)request->GetSender(), (long long)amount);
            delete request;
            return false;
        }
    }
    // Bound, it is the host's own action now, as it is for every machine it goes to.
    request->SetPlayer(company);
    request->SetSender(kSenderLocal);
    return true;
}
