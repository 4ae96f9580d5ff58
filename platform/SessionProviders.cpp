/*
 * Lists the providers on offer and builds a session on the chosen one; the simulator is listed,
 * and can be built, just when a hub is given.
 */
#include "platform/SessionProviders.h"

#include "platform/EnetSession.h"
#include "platform/SimSession.h"

namespace platform
{

std::vector<SessionProviderInfo> listSessionProviders(const SimHub* hub)
{
    std::vector<SessionProviderInfo> providers{{SessionProvider::tcpip, "TCP/IP"}};
    if (hub) providers.push_back({SessionProvider::simulator, "Simulator over TCP/IP"});
    return providers;
}

std::unique_ptr<Session> createSession(SessionProvider provider, const SessionSettings& settings, SimHub* hub,
                                       const std::string& bindAddress)
{
    // bindAddress plays no part here, since simulated endpoints differ by port alone.
    if (provider == SessionProvider::simulator)
        return hub ? std::make_unique<SimSession>(*hub, settings) : nullptr;
    return std::make_unique<EnetSession>(settings, bindAddress);
}

} // namespace platform
