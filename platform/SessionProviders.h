// The session layer's providers: TCP/IP on ENet always, and the in-process simulator when the
// caller has a hub for it (the simulator is for tests; the program enables it by a setting).
#pragma once

#include "platform/Session.h"

#include <memory>
#include <string>
#include <vector>

namespace platform
{

class SimHub;

enum class SessionProvider
{
    tcpip,
    simulator,
};

struct SessionProviderInfo
{
    SessionProvider provider = SessionProvider::tcpip;
    std::string name;
};

std::vector<SessionProviderInfo> listSessionProviders(const SimHub* hub);
// A session on the provider; null for the simulator without a hub. bindAddress: where a TCP/IP
// host listens (empty: every address).
std::unique_ptr<Session> createSession(SessionProvider provider, const SessionSettings& settings, SimHub* hub,
                                       const std::string& bindAddress = std::string());

} // namespace platform
