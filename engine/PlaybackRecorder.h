// CPlaybackRecorder: the history of the running game for its replay - the companies, their money
// month by month and every piece of track as it is laid, finished, sold or removed. This is where
// the track records go; the record stream and its replay join it with the history playback, and
// until then a record is made of nothing.
#pragma once

#include <cstdint>

class CTrackSegment;

class CPlaybackRecorder
{
public:
    CPlaybackRecorder() = default;
    virtual ~CPlaybackRecorder() = default;
    CPlaybackRecorder(const CPlaybackRecorder&) = delete;
    CPlaybackRecorder& operator=(const CPlaybackRecorder&) = delete;

    // A segment made: its id, name, owner, whether it is finished and its atoms.
    void RecordNewTrack(const CTrackSegment* segment) {}
    // A segment deleted.
    void RecordTrackRemoved(int32_t segmentId) {}
    // One more atom finished, counted from the segment's start or from its end.
    void RecordAtomComplete(int32_t segmentId, bool fromStart) {}
    // A segment passed to another company.
    void RecordTrackOwnerChange(int32_t segmentId, int newOwner) {}
};

extern CPlaybackRecorder thePlaybackRecorder;
