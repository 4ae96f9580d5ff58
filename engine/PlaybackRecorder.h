// CPlaybackRecorder: the history of the running game for its replay - the companies, their money
// month by month and every piece of track as it is laid, finished, sold or removed, with a mark at
// each week's end. The engine thread appends records to one growing stream held in memory; the
// history screen replays a copy of it week by week into a light model (companies, segments and a
// grid of cells holding the track atoms). The stream is never written to disk.
//
// Every record is a char with its kind and then its fields (untyped packet fields; a money amount
// is a data field of 8 bytes, little-endian). Segment ids are 32-bit fields: ids grow through a
// game and are never reused, so they outgrow a word.
#pragma once

#include "engine/PlaybackModel.h"
#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "lib/Machine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CTrackSegment;
class IntArray;
class Packet;

enum PlaybackRecordKind : uint8_t
{
    PTVersion = 0,
    PTPlayerInfo = 1,
    PTMonthlyInfo = 2,
    PTSetRRName = 3,
    PTSetName = 4,
    PTWeekEnd = 5,
    PTNewTrack = 6,
    PTAtomCompleteFromStart = 7,
    PTAtomCompleteFromEnd = 8,
    PTTrackOwnerChange = 9,
    PTTrackRemoved = 10,
    PTTrackBuildAward = 11,
    PTBankruptcyStart = 12,
    PTBankruptcyEnd = 13,
    PTRegionalDominance = 14,
    PTKindCount
};

// The cell that GetReplayCell names.
struct PlaybackCellXY
{
    int32_t x = 0;
    int32_t y = 0;
};

class CPlaybackRecorder : public LibObject
{
public:
    CPlaybackRecorder();
    ~CPlaybackRecorder() override;
    CPlaybackRecorder(const CPlaybackRecorder&) = delete;
    CPlaybackRecorder& operator=(const CPlaybackRecorder&) = delete;

    // ---- recording, on the engine thread ----

    // An empty stream, before a game is set up.
    void Clear();
    // The program version, then every company (name, money, points, logo, colour, bankruptcy,
    // whether it is the shortline company), the map size and the game time; then the railroad
    // names that companies already have.
    void RecordHeader();
    // Every company's cash, liabilities, four-week net cash flow and points.
    void RecordMonthlyInfo();
    void RecordWeekEnd();
    void RecordSetRRName(int player, const char* railroadName, const char* abbreviation);
    // A segment made: its id, name, owner, whether it is finished and its atoms.
    void RecordNewTrack(const CTrackSegment* segment);
    // A segment deleted.
    void RecordTrackRemoved(int32_t segmentId);
    // One more atom finished, counted from the segment's start or from its end.
    void RecordAtomComplete(int32_t segmentId, bool fromStart);
    // A segment passed to another company.
    void RecordTrackOwnerChange(int32_t segmentId, int newOwner);
    // A company entering bankruptcy protection, or leaving it.
    void RecordBankruptcy(int player, bool start);

    // The whole stream as recorded so far, copied under the stream's lock (any thread).
    std::vector<uint8_t> GetRecordedBytes() const;
    int GetRecordedSize() const;

    // ---- replay, on the user-interface thread ----

    // Takes a copy of the stream and rewinds to its start; the replay model is emptied, and built
    // from the header when the stream begins with one.
    void BeginPlayback();
    // Plays up to and including the next week's end; true when the copy has been played to its
    // end. The cells that changed are listed in dirtyCells (emptied first).
    bool PlayWeek(IntArray& dirtyCells);
    // Replays the bytes given instead of the recorded stream (the history screen's tests, a
    // stream kept from another run).
    void BeginPlaybackOf(const uint8_t* bytes, int length);

    CPlaybackRecord* GetReplayPlayer(int i);
    int GetReplayPlayerCount() const { return m_players.getUsedSize(); }
    CPlaybackSegment* GetReplaySegment(int32_t id);
    int GetReplaySegmentCount() const { return m_segments.getUsedSize(); }
    // x = n mod width, y = n / width; the cell's first atom node, null for a cell outside the grid
    // or an empty one.
    LinkedListNode* GetReplayCell(int n, PlaybackCellXY& outXY) const;
    int GetReplayWidth() const { return m_iWidth; }
    int GetReplayHeight() const { return m_iHeight; }
    int32_t GetReplayTime() const { return m_iReplayTime; }
    uint32_t GetRecordedVersion() const { return m_iVersion; }

    // The kind's name for the log, "Unknown" for no kind.
    static const char* GetRecordKindName(int kind);

private:
    void appendRecord(const Packet& record);
    void freeGrid();
    void clearReplay();
    void readPlayerInfo();
    void readNewTrack();
    void completeAtom(int32_t segmentId, bool fromStart);
    void removeTrack(int32_t segmentId);
    void markDirty(int32_t x, int32_t y);

    // The record stream; appends and copies hold the lock.
    mutable std::mutex m_streamLock;
    std::unique_ptr<Packet> m_pStream;
    // The replay's copy of the stream, read from its start.
    std::unique_ptr<Packet> m_pReplay;
    ArrayList m_players;
    ArrayList m_segments;
    // width x height cells, each null or a list owning its atoms.
    std::vector<std::unique_ptr<LinkedList>> m_grid;
    uint16_t m_iWidth = 0;
    uint16_t m_iHeight = 0;
    IntArray* m_pDirtyCells = nullptr;
    // One mark per cell: listed in the running week's dirty cells.
    std::vector<uint8_t> m_dirtyMarks;
    uint32_t m_iVersion = 0;
    int32_t m_iReplayTime = 0;
};

// The calling thread's machine's history recorder, and the instances of every machine.
CPlaybackRecorder& GetPlaybackRecorder();
MachineInstances<CPlaybackRecorder>& GetPlaybackRecorderInstances();
