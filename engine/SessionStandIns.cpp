// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/SessionStandIns.h"

#include <atomic>

namespace SessionStandIn
{
namespace
{
std::atomic<ShortlineSiteFinder> s_siteFinder{nullptr};
} // namespace

void StartOfGamePass() {}

int FindInitialShortlineSites(uint16_t* firstCities, uint16_t* secondCities, int regionIndex)
{
    ShortlineSiteFinder finder = s_siteFinder.load();
    return finder ? finder(firstCities, secondCities, regionIndex) : 0;
}

void SetShortlineSiteFinder(ShortlineSiteFinder finder)
{
    s_siteFinder.store(finder);
}

} // namespace SessionStandIn
