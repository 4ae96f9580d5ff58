// The session messages' layout: fixed bytes worked out by hand for each kind of field, every kind
// read back as written at its bounds, and the refusals of a datagram that is short, long, foreign
// or carries a value no writer makes.
#include "platform/SessionProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Checks the session message codec in both directions: encoding against bytes written out by hand,
// then a round trip of every kind in everyKind, then refusals by the encoder and by the decoder.
// The encoder refuses by returning no bytes, the decoder by a SessionDecode value that says why.
// These five bytes open each message: four of magic and one of protocol version, so the kind is at
// index 5.
const Bytes kHeader = {0x56, 0x4D, 0x53, 0x4E, 0x01};

Bytes with(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The bytes count upward from first, so a swapped or shifted byte changes the result.
SessionGuid guidFrom(uint8_t first)
{
    SessionGuid g;
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = (uint8_t)(first + i);
    return g;
}

SessionDecode decode(const Bytes& bytes, SessionMessage& out)
{
    return decodeSessionMessage(bytes.data(), bytes.size(), out);
}

TEST(SessionProtocol, MessagesHaveTheirFixedLayout)
{
    SessionMessage accept;
    accept.kind = SessionMessageKind::accept;
    // Four different bytes, so the order shows: integers go out lowest byte first, as 04 03 02 01.
    accept.player = 0x01020304;
    EXPECT_EQ(encodeSessionMessage(accept), with(kHeader, {0x02, 0x04, 0x03, 0x02, 0x01}));

    SessionMessage refuse;
    refuse.kind = SessionMessageKind::refuse;
    refuse.refusal = SessionRefusal::closed;
    EXPECT_EQ(encodeSessionMessage(refuse), with(kHeader, {0x03, 0x02}));

    SessionMessage goodbye;
    goodbye.kind = SessionMessageKind::goodbye;
    EXPECT_EQ(encodeSessionMessage(goodbye), with(kHeader, {0x05}));

    // After the kind come sender, receiver and payload length, four bytes each, then the payload.
    // kSessionAllPlayers goes out as zero.
    SessionMessage data;
    data.kind = SessionMessageKind::data;
    data.from = 2;
    data.to = kSessionAllPlayers;
    data.payload = {0xAA, 0xBB};
    EXPECT_EQ(encodeSessionMessage(data),
              with(kHeader, {0x06, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB}));

    // Two 16-byte ids, then the name and the version, each with a one-byte length in front and no
    // terminator.
    SessionMessage join;
    join.kind = SessionMessageKind::joinRequest;
    join.application = guidFrom(0x10);
    join.instance = guidFrom(0x20);
    join.name = "Ann";
    join.version = "1.0";
    Bytes expected = with(kHeader, {0x01});
    for (int i = 0; i < 16; ++i)
        expected.push_back((uint8_t)(0x10 + i));
    for (int i = 0; i < 16; ++i)
        expected.push_back((uint8_t)(0x20 + i));
    expected = with(expected, {3, 'A', 'n', 'n', 3, '1', '.', '0'});
    EXPECT_EQ(encodeSessionMessage(join), expected);

    SessionMessage query;
    query.kind = SessionMessageKind::enumQuery;
    query.application = guidFrom(0x10);
    query.token = 7;
    expected = with(kHeader, {0x07});
    for (int i = 0; i < 16; ++i)
        expected.push_back((uint8_t)(0x10 + i));
    EXPECT_EQ(encodeSessionMessage(query), with(expected, {7, 0, 0, 0}));
}

// One or more messages of each kind, with text and payload at their largest sizes. The enumAnswer
// must stay last, because the garbled-datagram test takes it with back() and counts from its end.
std::vector<SessionMessage> everyKind()
{
    std::vector<SessionMessage> out;
    SessionMessage m;
    m.kind = SessionMessageKind::joinRequest;
    m.application = guidFrom(1);
    m.instance = guidFrom(100);
    m.name = std::string(kMaxSessionPlayerName, 'n');
    m.version = std::string(kMaxSessionVersion, 'v');
    out.push_back(m);

    // m is made afresh for each message. A field left over from the previous kind would not be
    // sent, and the comparison after reading back would fail.
    m = SessionMessage();
    m.kind = SessionMessageKind::accept;
    m.player = 8;
    out.push_back(m);
    for (SessionRefusal reason : {SessionRefusal::full, SessionRefusal::closed, SessionRefusal::version,
                                  SessionRefusal::application, SessionRefusal::instance})
    {
        m = SessionMessage();
        m.kind = SessionMessageKind::refuse;
        m.refusal = reason;
        out.push_back(m);
    }
    for (SessionMessageKind kind : {SessionMessageKind::remove, SessionMessageKind::goodbye})
    {
        m = SessionMessage();
        m.kind = kind;
        out.push_back(m);
    }
    // No payload, one byte and the largest allowed. The factor 7 is odd, so the pattern runs
    // through all 256 byte values before it repeats.
    for (size_t size : {(size_t)0, (size_t)1, kMaxSessionData})
    {
        m = SessionMessage();
        m.kind = SessionMessageKind::data;
        m.from = 1;
        m.to = 5;
        for (size_t i = 0; i < size; ++i)
            m.payload.push_back((uint8_t)(i * 7));
        out.push_back(m);
    }
    m = SessionMessage();
    m.kind = SessionMessageKind::enumQuery;
    m.application = guidFrom(9);
    m.token = 0xFFFFFFFF;
    out.push_back(m);

    m = SessionMessage();
    m.kind = SessionMessageKind::enumAnswer;
    m.token = 3;
    m.description.name = std::string(kMaxSessionName, 's');
    m.description.application = guidFrom(9);
    m.description.instance = guidFrom(50);
    m.description.currentPlayers = 3;
    m.description.maxPlayers = 8;
    // Word 2 keeps its default between words that are set, so a shift in position shows, and word
    // 3 has only its top bit set.
    m.description.userWords[0] = 29;
    m.description.userWords[1] = 1;
    m.description.userWords[3] = 0x80000000;
    m.description.newPlayersDisabled = true;
    m.description.joinDisabled = true;
    m.description.version = "1.0.0.29";
    out.push_back(m);
    return out;
}

TEST(SessionProtocol, EveryKindReadsBackAsWrittenAndEveryShortOrLongerDatagramIsRefused)
{
    for (const SessionMessage& m : everyKind())
    {
        SCOPED_TRACE("kind " + std::to_string((int)m.kind));
        const Bytes bytes = encodeSessionMessage(m);
        ASSERT_FALSE(bytes.empty());
        SessionMessage back;
        ASSERT_EQ(decode(bytes, back), SessionDecode::ok);
        EXPECT_TRUE(back == m);

        // A data message's payload is checked at a few cut points; other messages at every one.
        const size_t step = bytes.size() > 1000 ? 997 : 1;
        for (size_t cut = 0; cut < bytes.size(); cut += step)
        {
            // A prefix of a valid message must report truncated at every cut, even inside the
            // header, and never pass as a shorter message.
            SessionMessage part;
            EXPECT_EQ(decodeSessionMessage(bytes.data(), cut, part), SessionDecode::truncated)
                << "at " << cut;
        }
        SessionMessage longer;
        // One extra byte is refused, not ignored: a message must use up its whole datagram.
        EXPECT_EQ(decode(with(bytes, {0}), longer), SessionDecode::garbled);
    }
}

TEST(SessionProtocol, WhatCouldNotBeReadBackIsNeverWritten)
{
    struct Case
    {
        const char* what;
        SessionMessage message;
    };
    std::vector<Case> cases;
    SessionMessage m;
    m.kind = SessionMessageKind::joinRequest;
    m.name = std::string(kMaxSessionPlayerName + 1, 'n');
    cases.push_back({"a name too long", m});
    // The explicit length of 3 keeps the NUL and the B; built from the literal alone, the string
    // would end after A.
    m.name = std::string("A\0B", 3);
    cases.push_back({"a name with a NUL", m});
    // The name is made valid again so that the version is the only reason left to refuse this
    // message.
    m.name = "Ann";
    m.version = std::string(kMaxSessionVersion + 1, 'v');
    cases.push_back({"a version too long", m});
    m = SessionMessage();
    m.kind = SessionMessageKind::data;
    m.payload.assign(kMaxSessionData + 1, 1);
    cases.push_back({"data above the largest send", m});
    m = SessionMessage();
    m.kind = SessionMessageKind::enumAnswer;
    m.description.name = std::string(kMaxSessionName + 1, 's');
    cases.push_back({"a session name too long", m});
    m = SessionMessage();
    m.kind = (SessionMessageKind)42;
    cases.push_back({"an unknown kind", m});
    for (const Case& c : cases)
        EXPECT_TRUE(encodeSessionMessage(c.message).empty()) << c.what;
}

TEST(SessionProtocol, ForeignOversizedAndGarbledDatagramsAreRefused)
{
    // A valid message, so that each copy from changed differs from it in one byte and can be
    // refused for that byte alone.
    const Bytes accept = with(kHeader, {0x02, 2, 0, 0, 0});
    auto changed = [&](size_t at, uint8_t value)
    {
        Bytes b = accept;
        b[at] = value;
        return b;
    };
    Bytes dataTooLong = with(kHeader, {0x06, 2, 0, 0, 0, 0, 0, 0, 0});
    // The length reads 1 + 65536, lowest byte first, and no payload follows. The expected answer
    // is oversized, not truncated, so the bound has to be tested before the bytes that remain.
    dataTooLong = with(dataTooLong, {0x01, 0x00, 0x01, 0x00}); // 65537
    Bytes nameTooLong = with(kHeader, {0x01});
    // Room for the two 16-byte ids. The name after them has all the bytes its length promises, and
    // a version follows, so only the bound is broken.
    nameTooLong.resize(nameTooLong.size() + 32, 0);
    nameTooLong.push_back((uint8_t)(kMaxSessionPlayerName + 1));
    nameTooLong.resize(nameTooLong.size() + kMaxSessionPlayerName + 1, 'n');
    nameTooLong = with(nameTooLong, {1, 'v'});
    Bytes nulInName = with(kHeader, {0x01});
    nulInName.resize(nulInName.size() + 32, 0);
    // A name of length 2 holding A and a NUL, then a version of length 1; the lengths are right
    // and only the NUL is wrong.
    nulInName = with(nulInName, {2, 'A', 0, 1, 'v'});
    Bytes answerFlags = encodeSessionMessage(everyKind().back());
    // The version's 8 characters and its length byte are the last 9 bytes, which puts the flags
    // tenth from the end. A longer version in everyKind would move them.
    answerFlags[answerFlags.size() - 10] = 0x04; // the flags byte, before "1.0.0.29" and its length
    Bytes huge(kMaxSessionDatagram + 1, 0);
    // The datagram starts as a valid accept message, yet the expected answer is oversized: total
    // size has to be judged before the bytes left over, which would make it garbled.
    std::copy(accept.begin(), accept.end(), huge.begin());

    struct Case
    {
        const char* what;
        Bytes bytes;
        SessionDecode expected;
    };
    // The numbers sit at the edges: 0 and 9 lie just outside the kinds, 0 and 6 just outside the
    // five refusals. A wrong magic or protocol version gives notOurs, which keeps foreign traffic
    // apart from damaged messages.
    const Case cases[] = {
        {"another magic", changed(0, 0x57), SessionDecode::notOurs},
        {"another protocol version", changed(4, 2), SessionDecode::notOurs},
        {"kind 0", changed(5, 0), SessionDecode::garbled},
        {"kind 9", changed(5, 9), SessionDecode::garbled},
        {"refusal 0", with(kHeader, {0x03, 0}), SessionDecode::garbled},
        {"refusal 6", with(kHeader, {0x03, 6}), SessionDecode::garbled},
        {"unknown answer flags", answerFlags, SessionDecode::garbled},
        {"a NUL in a name", nulInName, SessionDecode::garbled},
        {"data above the largest send", dataTooLong, SessionDecode::oversized},
        {"a name above its bound", nameTooLong, SessionDecode::oversized},
        {"a datagram above the largest", huge, SessionDecode::oversized},
        {"nothing", {}, SessionDecode::truncated},
    };
    for (const Case& c : cases)
    {
        SessionMessage out;
        EXPECT_EQ(decode(c.bytes, out), c.expected) << c.what;
    }
}

} // namespace
