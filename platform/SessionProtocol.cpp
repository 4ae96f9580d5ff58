// The session messages' byte layout. Texts are a length byte and their bytes, without a
// terminator and without NUL inside; data is a 32-bit length and its bytes.
#include "platform/SessionProtocol.h"

#include <cstring>

namespace platform
{

namespace
{

// Builds one message in memory. A value over its bound sets a failure flag instead of stopping the
// caller, so the encoder can write all fields in a row and check once at the end, in take().
class WireWriter
{
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    // Least significant byte first on any machine: 0x01020304 is written as 04 03 02 01, the order
    // WireReader::u32 puts together again.
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void guid(const SessionGuid& g) { m_bytes.insert(m_bytes.end(), g.begin(), g.end()); }
    // The length travels in one byte, so a bound passed here must not be above 255. "abc" takes
    // four bytes: 3 and the letters.
    void text(const std::string& s, size_t bound)
    {
        if (s.size() > bound || s.find('\0') != std::string::npos)
        {
            m_failed = true;
            return;
        }
        u8((uint8_t)s.size());
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    }
    void data(const std::vector<uint8_t>& d)
    {
        if (d.size() > kMaxSessionData)
        {
            m_failed = true;
            return;
        }
        u32((uint32_t)d.size());
        m_bytes.insert(m_bytes.end(), d.begin(), d.end());
    }
    // Hands over the bytes, or an empty vector if any field failed. Each message begins with a
    // header, so empty can only mean failure. The bytes are moved out, so a writer serves for one
    // message.
    std::vector<uint8_t> take() { return m_failed ? std::vector<uint8_t>() : std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
    bool m_failed = false;
};

// Reads in order; the first fault is kept and every later read yields zero.
class WireReader
{
public:
    // Keeps only the pointer, so the bytes must outlive the reader; the texts and data it returns
    // are copies.
    WireReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    uint8_t u8()
    {
        if (!take(1)) return 0;
        // take() has already moved the position on, so the bytes just taken lie right before m_at;
        // the other reads count back in the same way.
        return m_bytes[m_at - 1];
    }
    uint32_t u32()
    {
        if (!take(4)) return 0;
        const uint8_t* p = m_bytes + m_at - 4;
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    SessionGuid guid()
    {
        SessionGuid g{};
        if (take(g.size())) std::memcpy(g.data(), m_bytes + m_at - g.size(), g.size());
        return g;
    }
    std::string text(size_t bound)
    {
        const size_t length = u8();
        // No return is needed: once the fault is set, take() refuses and the text comes back
        // empty.
        if (length > bound) fail(SessionDecode::oversized);
        if (!take(length)) return std::string();
        std::string s(reinterpret_cast<const char*>(m_bytes + m_at - length), length);
        if (s.find('\0') != std::string::npos) fail(SessionDecode::garbled);
        return s;
    }
    std::vector<uint8_t> data()
    {
        const uint32_t length = u32();
        // The length comes from the sender, so it is held against the bound, and by take() against
        // the bytes present, before memory is reserved for it.
        if (length > kMaxSessionData) fail(SessionDecode::oversized);
        if (!take(length)) return {};
        return std::vector<uint8_t>(m_bytes + m_at - length, m_bytes + m_at);
    }
    void fail(SessionDecode why)
    {
        if (m_result == SessionDecode::ok) m_result = why;
    }
    // The whole datagram read, and nothing after it.
    SessionDecode finish()
    {
        if (m_result == SessionDecode::ok && m_at != m_size) m_result = SessionDecode::garbled;
        return m_result;
    }
    SessionDecode result() const { return m_result; }

private:
    // The gate for every read: it moves on by the full count or not at all. As m_at never passes
    // m_size, the remainder cannot wrap, while adding a large count to m_at could. With 10 bytes
    // and m_at 8, a take of 4 finds 2 left, reports truncated and leaves m_at at 8.
    bool take(size_t count)
    {
        if (m_result != SessionDecode::ok) return false;
        if (count > m_size - m_at)
        {
            m_result = SessionDecode::truncated;
            return false;
        }
        m_at += count;
        return true;
    }

    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
    SessionDecode m_result = SessionDecode::ok;
};

// Bits of the one flags byte in an enumeration answer; a new flag also needs its place in the
// decoder's mask, which rejects unknown bits.
constexpr uint8_t kFlagNewPlayersDisabled = 1;
constexpr uint8_t kFlagJoinDisabled = 2;

} // namespace

// Returns the message's bytes, or an empty vector if the kind is unknown or a field breaks its
// bound. The field order of each case must match decodeSessionMessage, as nothing in the bytes
// names the fields.
std::vector<uint8_t> encodeSessionMessage(const SessionMessage& m)
{
    WireWriter w;
    w.u32(kSessionMagic);
    w.u8(kSessionProtocolVersion);
    w.u8((uint8_t)m.kind);
    switch (m.kind)
    {
    case SessionMessageKind::joinRequest:
        w.guid(m.application);
        w.guid(m.instance);
        w.text(m.name, kMaxSessionPlayerName);
        w.text(m.version, kMaxSessionVersion);
        break;
    case SessionMessageKind::accept:
        w.u32(m.player);
        break;
    case SessionMessageKind::refuse:
        w.u8((uint8_t)m.refusal);
        break;
    case SessionMessageKind::remove:
    case SessionMessageKind::goodbye:
        break;
    case SessionMessageKind::data:
        // The header's 6 bytes, the two ids and the payload's length make 6 + 4 + 4 + 4 = 18
        // bytes, the value kDataHeader reports to callers; change them together.
        w.u32(m.from);
        w.u32(m.to);
        w.data(m.payload);
        break;
    case SessionMessageKind::enumQuery:
        w.guid(m.application);
        w.u32(m.token);
        break;
    case SessionMessageKind::enumAnswer:
    {
        const SessionDescription& d = m.description;
        w.u32(m.token);
        w.text(d.name, kMaxSessionName);
        w.guid(d.application);
        w.guid(d.instance);
        w.u32(d.currentPlayers);
        w.u32(d.maxPlayers);
        // No count is written, so both sides must be built with the same number of user words.
        for (uint32_t word : d.userWords)
            w.u32(word);
        w.u8((uint8_t)((d.newPlayersDisabled ? kFlagNewPlayersDisabled : 0) |
                       (d.joinDisabled ? kFlagJoinDisabled : 0)));
        w.text(d.version, kMaxSessionVersion);
        break;
    }
    default:
        return {};
    }
    return w.take();
}

// Fills the message only if the result is ok; after any other result it may be untouched or half
// filled and must not be used. Checks run from the outside in: size, header, fields, and last that
// no bytes are left over.
SessionDecode decodeSessionMessage(const uint8_t* bytes, size_t size, SessionMessage& m)
{
    if (size > kMaxSessionDatagram) return SessionDecode::oversized;
    WireReader r(bytes, size);
    const uint32_t magic = r.u32();
    const uint8_t version = r.u8();
    const uint8_t kind = r.u8();
    // Too short for a header tells nothing of whose it is.
    if (r.result() != SessionDecode::ok) return r.result();
    // This is the version of the byte layout, not the program's version text, which is compared
    // later in admit and gets a proper refusal. A peer with another layout gets no answer, as its
    // fields cannot be read.
    if (magic != kSessionMagic || version != kSessionProtocolVersion) return SessionDecode::notOurs;
    // Clears what an earlier use left behind, so fields the kind does not carry hold their
    // defaults.
    m = SessionMessage();
    m.kind = (SessionMessageKind)kind;
    switch (m.kind)
    {
    case SessionMessageKind::joinRequest:
        m.application = r.guid();
        m.instance = r.guid();
        m.name = r.text(kMaxSessionPlayerName);
        m.version = r.text(kMaxSessionVersion);
        break;
    case SessionMessageKind::accept:
        m.player = r.u32();
        break;
    case SessionMessageKind::refuse:
    {
        const uint8_t reason = r.u8();
        // Relies on full being the lowest and instance the highest reason; one added outside that
        // range would be rejected here as garbled.
        if (reason < (uint8_t)SessionRefusal::full || reason > (uint8_t)SessionRefusal::instance)
            r.fail(SessionDecode::garbled);
        m.refusal = (SessionRefusal)reason;
        break;
    }
    case SessionMessageKind::remove:
    case SessionMessageKind::goodbye:
        break;
    case SessionMessageKind::data:
        m.from = r.u32();
        m.to = r.u32();
        m.payload = r.data();
        break;
    case SessionMessageKind::enumQuery:
        m.application = r.guid();
        m.token = r.u32();
        break;
    case SessionMessageKind::enumAnswer:
    {
        SessionDescription& d = m.description;
        m.token = r.u32();
        d.name = r.text(kMaxSessionName);
        d.application = r.guid();
        d.instance = r.guid();
        d.currentPlayers = r.u32();
        d.maxPlayers = r.u32();
        for (uint32_t& word : d.userWords)
            word = r.u32();
        const uint8_t flags = r.u8();
        // With the two flags 1 and 2, values 0 to 3 pass, while 4 or more has an unknown bit and
        // fails the message.
        if (flags & ~(kFlagNewPlayersDisabled | kFlagJoinDisabled)) r.fail(SessionDecode::garbled);
        d.newPlayersDisabled = (flags & kFlagNewPlayersDisabled) != 0;
        d.joinDisabled = (flags & kFlagJoinDisabled) != 0;
        d.version = r.text(kMaxSessionVersion);
        break;
    }
    default:
        return SessionDecode::garbled;
    }
    // Field faults surface only here, since reads after a fault yield zeros and the cases do not
    // check each one.
    return r.finish();
}

// The texts are literals, so the pointer stays valid. They also form part of the key by which
// SessionCore logs each kind of drop once per sender, so two results sharing a text would be
// logged as one.
const char* sessionDecodeName(SessionDecode result)
{
    switch (result)
    {
    case SessionDecode::ok:
        return "ok";
    case SessionDecode::notOurs:
        return "not of this protocol";
    case SessionDecode::truncated:
        return "truncated";
    case SessionDecode::garbled:
        return "garbled";
    case SessionDecode::oversized:
        return "oversized";
    }
    return "unknown";
}

const char* sessionRefusalName(SessionRefusal reason)
{
    switch (reason)
    {
    case SessionRefusal::full:
        return "the session is full";
    case SessionRefusal::closed:
        return "the session takes no new players";
    case SessionRefusal::version:
        return "another version of the program";
    case SessionRefusal::application:
        return "another application";
    case SessionRefusal::instance:
        return "no such session";
    }
    // Reached only by a value outside the enumeration; leaving out a default case lets compilers
    // warn when a new reason has no text.
    return "unknown";
}

} // namespace platform
