// Fuzz target: arbitrary bytes as a recorded history, replayed week by week as the history screen
// replays it. Seed texts of the corpus (annotated hex, written from the recorder by
// PlaybackRecorder_test) are decoded first. Nothing may crash, overrun or leak; the replay must end
// within a week per byte; every atom it keeps lies inside its grid, in its cell's list, and names
// a segment that lists it.
#include "engine/PlaybackRecorder.h"
#include "lib/IntArray.h"
#include "lib/Logger.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    DiscardLogger()
    {
        setCategoryCount(LOGCAT_COUNT);
        defineCategory(LOGCAT_Playback, "Playback", LOG_INFO);
    }
    void write(int, const char*) override {}
};

void check(CPlaybackRecorder& r)
{
    const int width = r.GetReplayWidth(), height = r.GetReplayHeight();
    for (int id = 0; id < r.GetReplaySegmentCount(); ++id)
    {
        CPlaybackSegment* segment = r.GetReplaySegment(id);
        if (!segment) continue;
        if (segment->m_iSegmentId != id) std::abort();
        for (LinkedListNode* n = segment->m_atoms.getHead(); n; n = n->next)
        {
            const auto* atom = static_cast<const CPlaybackAtom*>(n->object);
            if (atom->m_pSegment != segment || atom->m_iX < 0 || atom->m_iX >= width || atom->m_iY < 0 ||
                atom->m_iY >= height)
                std::abort();
            PlaybackCellXY xy;
            bool found = false;
            for (LinkedListNode* c = r.GetReplayCell(atom->m_iY * width + atom->m_iX, xy); c; c = c->next)
                found |= c->object == atom;
            if (!found) std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);

    CPlaybackRecorder recorder;
    IntArray dirty;
    recorder.BeginPlaybackOf(bytes.data(), (int)bytes.size());
    size_t weeks = 0;
    while (!recorder.PlayWeek(dirty))
    {
        if (++weeks > bytes.size()) std::abort();
        check(recorder);
    }
    check(recorder);
    for (int i = 0; i < dirty.getUsedSize(); ++i)
        if (dirty.get(i) < 0 || dirty.get(i) >= recorder.GetReplayWidth() * recorder.GetReplayHeight())
            std::abort();
    // A second replay of the same copy starts over.
    recorder.BeginPlaybackOf(bytes.data(), (int)bytes.size());
    return 0;
}
