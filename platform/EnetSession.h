// The session over ENet: one ENet host per session object and one reliable channel; ENet's peer
// time-outs are the keep-alive and its graceful disconnect sends what is queued first. The host's
// socket answers the enumeration too; a client asks from a socket of its own.
#pragma once

#include "platform/SessionCore.h"

#include <string>

namespace platform
{

class EnetSession : public SessionCore
{
public:
    // bindAddress: where a host listens ("127.0.0.1" in tests; empty for every address).
    explicit EnetSession(const SessionSettings& settings, std::string bindAddress = std::string());
};

} // namespace platform
