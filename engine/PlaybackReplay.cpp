// The recorder's replay: a copy of the recorded stream played week by week into the replay model.
// The copy is read as outside input: every count is checked against the bytes left, a cell must
// lie inside the grid, and a record that names an unknown company or segment changes nothing, so
// a damaged stream replays what it can and never overruns.
#include "engine/PlaybackRecorder.h"

#include "lib/IntArray.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "world/TileGrid.h"

#include <cstring>

namespace
{

// The smallest records that a count multiplies: a company of the header (empty name) and an atom
// of a new track.
constexpr int kMinPlayerInfoBytes = 2 + 8 + 8 + 4 + 1 + 1 + 1 + 1;
// An atom is two words, two kind bytes and a flag, 7 bytes, so a track that claims 100 atoms needs
// at least 700 bytes left.
constexpr int kAtomBytes = 2 + 2 + 1 + 1 + 1;
// Segment ids count up from 0 through a game; an id this far past the known ones is damage, and
// would only size the segment list for nothing.
constexpr int32_t kMaxSegmentIdGap = 1024;

// Amounts are stored with the lowest byte first. The loop starts at the highest byte and shifts it
// up, so the bytes 01 02 followed by six zeros give 0x0201, which is 513, on any host byte order.
int64_t getMoney(Packet& p)
{
    uint8_t bytes[8];
    p.getData(bytes, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | bytes[i];
    return (int64_t)v;
}

// Counts read from the stream are compared with this before anything is allocated or looped over.
int remaining(const Packet& p)
{
    return p.getUsedSize() - p.getGetIndex();
}

// A read error counts as the end too, so loops that test this stop after a failed read instead of
// running on with useless values.
bool atEnd(const Packet& p)
{
    return p.getGetIndex() >= p.getUsedSize() || p.hasError();
}

bool logging()
{
    return theLogger && theLogger->isEnabled(LOGCAT_Playback, LOG_INFO);
}

} // namespace

// Both vectors are indexed by the same cell number, y * width + x, so they are emptied together.
// With no marks left, markDirty ignores every cell.
void CPlaybackRecorder::freeGrid()
{
    m_grid.clear();
    m_dirtyMarks.clear();
}

// Leaves m_pReplay alone, because BeginPlaybackOf fills the packet before it calls this.
void CPlaybackRecorder::clearReplay()
{
    // The cells own the atoms that the segments list: the grid goes first.
    freeGrid();
    m_segments.deleteAll();
    m_players.deleteAll();
    m_iWidth = m_iHeight = 0;
    m_iVersion = 0;
    m_iReplayTime = 0;
}

void CPlaybackRecorder::BeginPlayback()
{
    const std::vector<uint8_t> bytes = GetRecordedBytes();
    BeginPlaybackOf(bytes.data(), (int)bytes.size());
}

// Loads the stream and reads just its opening version and company records, so that companies and
// map size are known before the first PlayWeek. The records after them stay unread for PlayWeek.
void CPlaybackRecorder::BeginPlaybackOf(const uint8_t* bytes, int length)
{
    // Null or negative input becomes an empty stream. The packet is created all the same, with one
    // byte of room, and atEnd is true for it at once.
    if (!bytes || length < 0) length = 0;
    m_pReplay = std::make_unique<Packet>(length > 0 ? length : 1);
    if (length > 0) m_pReplay->putRawData(bytes, length);
    clearReplay();
    // The stream is untyped: its flag byte is 0, and the records follow it.
    if (length > 0 && bytes[0] != 0)
    {
        LogLine(LOG_ERROR, "CPlaybackRecorder::BeginPlayback the stream's flag byte is %d", bytes[0]);
        // Moving the read index to the end makes atEnd true, so PlayWeek plays nothing from a
        // refused stream.
        m_pReplay->setGetIndex(length);
        return;
    }
    if (length > 0) m_pReplay->setGetIndex(1);
    // Peeking leaves the byte in place: if it is no version record, PlayWeek will read it as the
    // kind of its first record.
    if (atEnd(*m_pReplay) || (uint8_t)m_pReplay->peekChar() != PTVersion) return;
    m_pReplay->getChar();
    m_iVersion = (uint32_t)m_pReplay->getLong();
    // The company record is optional here; PlayWeek handles one that comes later through the same
    // readPlayerInfo.
    if (!atEnd(*m_pReplay) && (uint8_t)m_pReplay->peekChar() == PTPlayerInfo)
    {
        m_pReplay->getChar();
        readPlayerInfo();
    }
}

// Callers read the company byte as unsigned, so 0xFF arrives as 255 and not as -1. A company list
// holds at most 255 entries, numbered 0 to 254, so 255 gives null.
CPlaybackRecord* CPlaybackRecorder::GetReplayPlayer(int i)
{
    return i >= 0 && i < m_players.getUsedSize() ? static_cast<CPlaybackRecord*>(m_players.getUnlocked(i))
                                                 : nullptr;
}

// The id is the position in m_segments. A null result tells readNewTrack that the id is still free
// and the other records that there is nothing to change.
CPlaybackSegment* CPlaybackRecorder::GetReplaySegment(int32_t id)
{
    return id >= 0 && id < m_segments.getUsedSize()
               ? static_cast<CPlaybackSegment*>(m_segments.getUnlocked(id))
               : nullptr;
}

// Cells are numbered row by row: with a width of 100, n = 250 is x 50, y 2. outXY is filled in
// whenever there is a grid, even if the cell has no list and the result is null.
LinkedListNode* CPlaybackRecorder::GetReplayCell(int n, PlaybackCellXY& outXY) const
{
    if (m_iWidth == 0) return nullptr;
    outXY.x = n % m_iWidth;
    outXY.y = n / m_iWidth;
    if (n < 0 || (size_t)n >= m_grid.size() || !m_grid[(size_t)n]) return nullptr;
    return m_grid[(size_t)n]->getHead();
}

void CPlaybackRecorder::markDirty(int32_t x, int32_t y)
{
    // A cell is listed once a week, however many of its atoms changed.
    const size_t cell = (size_t)y * m_iWidth + x;
    // m_pDirtyCells is set only while PlayWeek runs, so changes outside it are not listed.
    if (!m_pDirtyCells || cell >= m_dirtyMarks.size() || m_dirtyMarks[cell]) return;
    m_dirtyMarks[cell] = 1;
    m_pDirtyCells->add((int32_t)cell);
}

// Replaces companies, segments and grid as a whole. It serves both BeginPlaybackOf and a company
// record met in the middle of PlayWeek.
void CPlaybackRecorder::readPlayerInfo()
{
    Packet& p = *m_pReplay;
    const int count = (uint8_t)p.getChar();
    // The segments name the companies and list the atoms of the grid that go now; cells listed
    // as changed may lie outside the new grid.
    m_segments.deleteAll();
    freeGrid();
    m_players.deleteAll();
    if (m_pDirtyCells) m_pDirtyCells->removeAll();
    // A company takes at least 26 bytes, so 10 of them need 260. The count comes from one byte,
    // which keeps the product far below overflow.
    if (count * kMinPlayerInfoBytes > remaining(p))
    {
        LogLine(LOG_ERROR, "CPlaybackRecorder::ReadPlayerInfo %d players in %d bytes", count, remaining(p));
        // Without a believable count the start of the next record can't be found, so the rest of
        // the stream is given up.
        m_pReplay->setGetIndex(m_pReplay->getUsedSize());
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        auto* record = new CPlaybackRecord;
        record->m_iPlayerIndex = (int16_t)i;
        p.getCString(record->m_sName);
        record->m_iCash = getMoney(p);
        record->m_iTotalLiabilities = getMoney(p);
        record->m_iPoints = p.getLong();
        // Signed: -1 is no logo or colour yet.
        record->m_iLogo = (int8_t)p.getChar();
        record->m_iColor = (int8_t)p.getChar();
        record->m_bInBankruptcy = p.getBool() ? 1 : 0;
        record->m_bIsShortline = p.getBool() ? 1 : 0;
        m_players.add(record);
    }
    const uint16_t width = (uint16_t)p.getWord();
    const uint16_t height = (uint16_t)p.getWord();
    // Zero dimensions stay in force when the map is empty or too large. readNewTrack then drops
    // every atom, since no x is below a width of 0.
    m_iWidth = m_iHeight = 0;
    if (width > kMaxMapDimension || height > kMaxMapDimension)
        LogLine(LOG_ERROR, "CPlaybackRecorder::ReadPlayerInfo a map of %u x %u", width, height);
    else if (width > 0 && height > 0)
    {
        m_iWidth = width;
        m_iHeight = height;
        m_grid.resize((size_t)width * height);
        m_dirtyMarks.assign((size_t)width * height, 0);
    }
    // Read even if the map was refused, so that the read index ends at the next record.
    m_iReplayTime = p.getLong();
}

// Reads the record to its end even if the segment is refused, because the next record starts right
// after the last atom. A refused segment is freed by its unique_ptr.
void CPlaybackRecorder::readNewTrack()
{
    Packet& p = *m_pReplay;
    const int32_t id = p.getLong();
    auto segment = std::make_unique<CPlaybackSegment>();
    segment->m_iSegmentId = id;
    p.getCString(segment->m_sName);
    // An unknown company leaves the owner null; the segment is kept all the same.
    segment->m_pOwner = GetReplayPlayer((uint8_t)p.getChar());
    segment->m_bComplete = p.getBool() ? 1 : 0;
    const int count = (uint16_t)p.getWord();
    if (p.hasError()) return;
    if (count * kAtomBytes > remaining(p))
    {
        LogLine(LOG_ERROR, "CPlaybackRecorder::PlayWeek segment %d with %d atoms in %d bytes", id, count,
                remaining(p));
        p.setGetIndex(p.getUsedSize());
        return;
    }
    // A repeated id is refused rather than replaced, since atoms in the grid still point at the
    // first segment. With 10 slots in the list, a new id may be at most 1034.
    const bool known = GetReplaySegment(id) != nullptr;
    const bool usable = id >= 0 && id <= m_segments.getUsedSize() + kMaxSegmentIdGap && !known;
    if (!usable)
        LogLine(LOG_ERROR, "CPlaybackRecorder::PlayWeek new track with segment id %d is ignored", id);
    for (int i = 0; i < count; ++i)
    {
        const int32_t x = (uint16_t)p.getWord();
        const int32_t y = (uint16_t)p.getWord();
        const uint8_t kind1 = (uint8_t)p.getByte();
        const uint8_t kind2 = (uint8_t)p.getByte();
        // The atom's own flag is read past; the atom takes its state from the segment's flag
        // below.
        p.getBool();
        // A cell outside the grid has no list to own the atom.
        if (!usable || x >= m_iWidth || y >= m_iHeight) continue;
        auto* atom = new CPlaybackAtom;
        atom->m_iX = x;
        atom->m_iY = y;
        atom->m_cKind1 = kind1;
        atom->m_cKind2 = kind2;
        atom->m_bComplete = segment->m_bComplete;
        atom->m_pSegment = segment.get();
        std::unique_ptr<LinkedList>& cell = m_grid[(size_t)y * m_iWidth + x];
        // A cell gets its list with its first atom, so cells without track stay null.
        if (!cell) cell = std::make_unique<LinkedList>(true);
        // The atom sits in two lists, the cell's and the segment's. Keeping its cell node lets
        // removeTrack unlink it without a search.
        atom->m_pCellNode = cell->append(atom);
        segment->m_atoms.append(atom);
        markDirty(x, y);
    }
    if (!usable) return;
    // The list grows to hold the id: id 7 in a list of 5 makes 8 slots. From setAt on, m_segments
    // owns the segment.
    if (id >= m_segments.getUsedSize()) m_segments.setSize(id + 1);
    m_segments.setAt(id, segment.release());
}

// Each record completes one atom, the first unfinished one seen from the given end. With atoms A,
// B, C and A done, a record from the start completes B and one from the end completes C. If all
// are done, nothing changes.
void CPlaybackRecorder::completeAtom(int32_t segmentId, bool fromStart)
{
    CPlaybackSegment* segment = GetReplaySegment(segmentId);
    if (!segment) return;
    LinkedListNode* node = fromStart ? segment->m_atoms.getHead() : segment->m_atoms.getTail();
    for (; node; node = fromStart ? node->next : node->prev)
    {
        auto* atom = static_cast<CPlaybackAtom*>(node->object);
        if (atom->m_bComplete) continue;
        atom->m_bComplete = 1;
        markDirty(atom->m_iX, atom->m_iY);
        return;
    }
}

// The segment stays in m_segments, emptied and flagged, so its id remains known and a later new
// track with the same id is ignored.
void CPlaybackRecorder::removeTrack(int32_t segmentId)
{
    CPlaybackSegment* segment = GetReplaySegment(segmentId);
    if (!segment) return;
    segment->m_bRemoved = 1;
    while (auto* atom = static_cast<CPlaybackAtom*>(segment->m_atoms.popFront()))
    {
        // The position is needed for the mark and the cell lookup, so both come before the delete.
        // The cell has a list, because readNewTrack created the atom inside it.
        markDirty(atom->m_iX, atom->m_iY);
        LinkedList* cell = m_grid[(size_t)atom->m_iY * m_iWidth + atom->m_iX].get();
        // The cell's list owns the atom: it goes with its entry.
        cell->removeNode(atom->m_pCellNode);
        delete atom;
    }
}

// Plays records up to and including the next week end and returns true once the stream is used up,
// which can be the same call that played the last week. If nothing was left at the start,
// dirtyCells keeps its old contents.
bool CPlaybackRecorder::PlayWeek(IntArray& dirtyCells)
{
    if (!m_pReplay) m_pReplay = std::make_unique<Packet>(1);
    Packet& p = *m_pReplay;
    if (atEnd(p)) return true;
    dirtyCells.removeAll();
    m_pDirtyCells = &dirtyCells;
    const bool log = logging();
    if (log) theLogger->logCategory(LOGCAT_Playback, LOG_INFO, "PlayWeek - Start");
    int count = 0;
    bool weekEnd = false;
    while (!weekEnd && !atEnd(p))
    {
        const int kind = (uint8_t)p.getChar();
        ++count;
        if (log)
            theLogger->logCategory(LOGCAT_Playback, LOG_INFO, "\t%s: %d", GetRecordKindName(kind), count);
        switch (kind)
        {
        case PTVersion:
            m_iVersion = (uint32_t)p.getLong();
            break;
        case PTPlayerInfo:
            readPlayerInfo();
            break;
        case PTMonthlyInfo:
            // The record carries no count: it has one entry per company, in list order, so its
            // length depends on the company record played before it.
            for (int i = 0; i < m_players.getUsedSize() && !atEnd(p); ++i)
            {
                CPlaybackRecord* record = GetReplayPlayer(i);
                record->m_iCash = getMoney(p);
                record->m_iTotalLiabilities = getMoney(p);
                record->m_iNetCashFlow = p.getLong();
                const int32_t points = p.getLong();
                // The change is worked out before m_iPoints is overwritten: 120 followed by 100
                // gives -20. Unsigned arithmetic wraps for extreme values, where signed overflow
                // would be undefined.
                record->m_iPointsChange = (int32_t)((uint32_t)points - (uint32_t)record->m_iPoints);
                record->m_iPoints = points;
            }
            break;
        case PTSetRRName:
        {
            CPlaybackRecord* record = GetReplayPlayer((uint8_t)p.getChar());
            std::string name, abbreviation;
            p.getCString(name);
            p.getCString(abbreviation);
            // Both strings are read before the company is checked, so a record for an unknown
            // company is still consumed in full.
            if (record && !p.hasError())
            {
                record->m_sRailroadName = name;
                record->m_sRailroadAbbrev = abbreviation;
            }
            break;
        }
        case PTSetName:
        {
            CPlaybackRecord* record = GetReplayPlayer((uint8_t)p.getChar());
            std::string name;
            p.getCString(name);
            if (record && !p.hasError()) record->m_sName = name;
            break;
        }
        case PTWeekEnd:
            weekEnd = true;
            break;
        case PTNewTrack:
            readNewTrack();
            break;
        case PTAtomCompleteFromStart:
        case PTAtomCompleteFromEnd:
        {
            const int32_t id = p.getLong();
            if (!p.hasError()) completeAtom(id, kind == PTAtomCompleteFromStart);
            break;
        }
        case PTTrackOwnerChange:
        {
            CPlaybackSegment* segment = GetReplaySegment(p.getLong());
            CPlaybackRecord* owner = GetReplayPlayer((uint8_t)p.getChar());
            if (!segment || !owner || p.hasError()) break;
            segment->m_pOwner = owner;
            // The owner is held by the segment and not by its atoms, so each cell the segment
            // touches counts as changed.
            for (LinkedListNode* node = segment->m_atoms.getHead(); node; node = node->next)
            {
                const auto* atom = static_cast<const CPlaybackAtom*>(node->object);
                markDirty(atom->m_iX, atom->m_iY);
            }
            break;
        }
        case PTTrackRemoved:
        {
            const int32_t id = p.getLong();
            if (!p.hasError()) removeTrack(id);
            break;
        }
        case PTTrackBuildAward:
        case PTRegionalDominance:
            p.getChar();
            p.getChar();
            break;
        case PTBankruptcyStart:
        case PTBankruptcyEnd:
            if (CPlaybackRecord* record = GetReplayPlayer((uint8_t)p.getChar()))
                if (!p.hasError()) record->m_bInBankruptcy = kind == PTBankruptcyStart ? 1 : 0;
            break;
        default:
            if (log)
                theLogger->logCategory(LOGCAT_Playback, LOG_INFO,
                                       "Unhandled playback type in PlayWeek: %s (%d)",
                                       GetRecordKindName(kind), kind);
            break;
        }
    }
    if (weekEnd)
    {
        // Time advances only on a real week end; a stream that breaks off in mid-week leaves it as
        // it was.
        m_iReplayTime += 30;
        if (log) theLogger->logCategory(LOGCAT_Playback, LOG_INFO, "PlayWeek - End");
    }
    // Clearing just the listed marks costs as much as the week's changes, not the whole map, and
    // leaves every mark at 0 for the next week.
    for (int i = 0; i < dirtyCells.getUsedSize(); ++i)
        if ((size_t)dirtyCells.get(i) < m_dirtyMarks.size()) m_dirtyMarks[(size_t)dirtyCells.get(i)] = 0;
    // The list belongs to the caller, so the pointer must not outlive this call.
    m_pDirtyCells = nullptr;
    return atEnd(p);
}
