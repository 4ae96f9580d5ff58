// The shortline company's choice of where to lay new track: the candidate table, the three searches
// over the map's cities and the build attempt.
#pragma once
#include <cstdint>
#include <string>

constexpr int kShortlineCandidateRows = 10;

// The candidate table: rows in insertion order, replaced in place, emptied by a count of 0.
struct CShortlineCandidates
{
    int32_t m_iCount = 0;
    int16_t m_aiFrom[kShortlineCandidateRows] = {};
    int16_t m_aiTo[kShortlineCandidateRows] = {};
    int32_t m_aiScore[kShortlineCandidateRows] = {};

    // Insertion rule A (isolated and branch searches) and rule B (bridge search).
    void InsertKeepingHighest(int16_t from, int16_t to, int32_t score);
    void InsertKeepingLowest(int16_t from, int16_t to, int32_t score);
    // Appends the row while the table has room; false when it is full.
    bool append(int16_t from, int16_t to, int32_t score);
};

// The settings the searches read.
struct CShortlineSearchSettings
{
    int32_t m_iMaxPlayers = 0;
    int32_t m_iMinConnectionsForBranch = 0;
    int32_t m_iNeighborsToCheck = 1;
    int32_t m_iChanceToBuild = 75;
};

// One pass of a search: at most ten cities from the cursor, which moves by one per city examined.
// The pass ends early, cursor unmoved, at the end of the cities or at a city without a record.
void SearchIsolatedPass(int16_t& cursor, CShortlineCandidates& table,
                        const CShortlineSearchSettings& settings);
void SearchBranchPass(int16_t& cursor, CShortlineCandidates& table, const CShortlineSearchSettings& settings);
void SearchBridgePass(int16_t& cursor, CShortlineCandidates& table, const CShortlineSearchSettings& settings);

// What a build attempt came to.
enum class ShortlineBuildResult
{
    ChanceFailed, // "Failed chance to build": the table was emptied
    NonePicked,   // no row picked: the table is kept
    RouteFailed,  // the route could not be laid
    Posted,       // the build request is posted; the answer comes as an update
};
// Draws a row in proportion to the scores and posts the build with the label as its text.
ShortlineBuildResult AttemptShortlineBuild(CShortlineCandidates& table, int32_t chanceToBuild,
                                           const std::string& label);
