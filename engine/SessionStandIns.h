// Stand-ins for the work that session set-up and the new game call in parts of the game that are
// not built yet: the cities' pass at the start of a game and the computer opponents' choice of
// initial shortline sites. Each does what the missing operation does when there is nothing to do,
// and is named after it; as a part is built, its real call replaces the stand-in at the call site.
#pragma once

#include <cstdint>

namespace SessionStandIn
{

// CCityArray: the cities' start-of-game pass.
void StartOfGamePass();

// The computer opponents' view of the world: up to ten city pairs for initial shortline track in
// the scenario region of that list index; the count written.
int FindInitialShortlineSites(uint16_t* firstCities, uint16_t* secondCities, int regionIndex);
// Until the computer opponents answer, a test may stand in for them; null answers none again.
using ShortlineSiteFinder = int (*)(uint16_t* firstCities, uint16_t* secondCities, int regionIndex);
void SetShortlineSiteFinder(ShortlineSiteFinder finder);

} // namespace SessionStandIn
