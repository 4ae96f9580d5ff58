// The scenario the award projects' status seeds are written and read under: a transcontinental
// award of two routes and a fill award, so that a record's award and route name what the game
// holds. The seed test and the status-record fuzz target read it with the game's own reader.
#pragma once

namespace aiplayer_seeds
{

inline const char* const kAwardSeedScenario =
    "[TrackBuildAwards]\nCount=2\n"
    "0_Type=Trans\n0_Name=Westward\n0_BonusCount=1\n0_Bonus0=20 0 0\n0_SourceSet=@SSS\n0_MiddleSet=@MMM\n"
    "0_AwardCount=2\n0_Award0=0 0 @DDD\n0_Award1=0 0 @FFF\n"
    "1_Type=Fill\n1_Name=Coast\n1_Set=@SSS,MMM,DDD,FFF\n1_Percent=60\n1_BonusCount=1\n1_Bonus0=10 0 0\n";

} // namespace aiplayer_seeds
