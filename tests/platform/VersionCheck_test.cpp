// The version check against a real HTTP server on 127.0.0.1, ticked from the test thread: what
// each answer reports, that only a 200 counts, that the cap, a refused connection and the
// transfer time-out all end in "no new version", that the request asks the right path, that a
// host that is not plain starts nothing, and that End keeps the callback from coming. Then the
// answer reader alone, on fixed texts.
#include "platform/VersionCheck.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace platform;
using Clock = std::chrono::steady_clock;
using Mode = LoopbackHttpServer::Mode;

// The target that settingsFor's values must give, keys in this order. The redirect case sends it
// as its Location, so a followed redirect would show as a second target on the same server.
const char kPath[] = "/motd/vercheck.asp?productid=2371&versionuniqueid=1.0.0.29&distid=8";
constexpr auto kBound = std::chrono::seconds(5);

// Host, ids and version must stay in step with kPath. Fields not set here, such as the transfer
// time-out, keep their defaults.
VersionCheckSettings settingsFor(uint16_t port)
{
    VersionCheckSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.productId = 2371;
    s.distributionId = 8;
    s.version = "1.0.0.29";
    return s;
}

VersionAnswer answerOf(bool newVersion, bool lockout, std::string name, int32_t fileId, std::string address)
{
    VersionAnswer a;
    a.newVersion = newVersion;
    a.lockout = lockout;
    a.newVersionName = std::move(name);
    a.fileId = fileId;
    a.downloadAddress = std::move(address);
    return a;
}

void expectAnswer(const VersionAnswer& got, const VersionAnswer& want)
{
    EXPECT_EQ(got.newVersion, want.newVersion);
    EXPECT_EQ(got.lockout, want.lockout);
    EXPECT_EQ(got.newVersionName, want.newVersionName);
    EXPECT_EQ(got.fileId, want.fileId);
    EXPECT_EQ(got.downloadAddress, want.downloadAddress);
}

// Counts the calls back and keeps the last answer.
struct Answers
{
    int calls = 0;
    VersionAnswer last;
    // The returned function holds a pointer to this object, so the object must stay in place and
    // alive while a tick can still call back.
    VersionCheck::Callback callback()
    {
        return [this](const VersionAnswer& a)
        {
            ++calls;
            last = a;
        };
    }
};

// Ticks until the check ends or the bound runs out; then a few more ticks, which must not call
// back again.
void tickUntilEnded(VersionCheck& check)
{
    const Clock::time_point until = Clock::now() + kBound;
    while (check.IsRunning() && Clock::now() < until)
    {
        check.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 20; ++i)
        check.Tick();
}

// Runs for the whole span whether or not a check is running, so a test can show that nothing
// arrives late.
void tickFor(VersionCheck& check, std::chrono::milliseconds span)
{
    const Clock::time_point until = Clock::now() + span;
    while (Clock::now() < until)
    {
        check.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A port on 127.0.0.1 where nothing listens: bound, read and closed again.
uint16_t closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes bind pick a free one. The socket never listens, so a later
    // connection to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, (sockaddr*)&address, sizeof(address));
    // Reads back the port that bind chose; until this call sin_port is still 0.
    getsockname(fd, (sockaddr*)&address, &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Mode and delay keep their defaults. An extra header must bring its own CRLF.
LoopbackHttpServer::Behaviour answering(int status, std::string body, std::string extraHeaders = "")
{
    LoopbackHttpServer::Behaviour b;
    b.status = status;
    b.body = std::move(body);
    b.extraHeaders = std::move(extraHeaders);
    return b;
}

// An answer with a new version, padded with an unknown key to exactly `size` bytes.
std::string paddedAnswer(size_t size)
{
    std::string body = "newver=1&newvername=1.0.0.30&dlurl=http://updates.test/v30&pad=";
    // The fixed text is 63 bytes long, so a size of 8192 adds 8129 times 'x'. A size below 63
    // would wrap the unsigned subtraction and make append throw.
    body.append(size - body.size(), 'x');
    return body;
}

TEST(VersionCheck, AnswersOverHttp)
{
    const VersionAnswer none;
    const VersionAnswer fromPadded = answerOf(true, false, "1.0.0.30", 0, "http://updates.test/v30");
    LoopbackHttpServer::Behaviour closing;
    closing.mode = Mode::closeAtOnce;
    struct Case
    {
        const char* name;
        LoopbackHttpServer::Behaviour behaviour;
        VersionAnswer expected;
    };
    const Case cases[] = {
        {"newer, no lockout, with an address",
         answering(200, "newver=1&lockout=0&newvername=1.0.0.30&fpfileid=0&dlurl=http://updates.test/v30"),
         answerOf(true, false, "1.0.0.30", 0, "http://updates.test/v30")},
        {"newer with lockout",
         answering(200, "newver=2\r\nlockout=1\r\nnewvername=1.0.0.31\r\ndlurl=http://updates.test/v31\r\n"),
         answerOf(true, true, "1.0.0.31", 0, "http://updates.test/v31")},
        {"file id without an address", answering(200, "newver=1&newvername=1.0.0.30&fpfileid=1234"),
         answerOf(true, false, "1.0.0.30", 1234, "")},
        {"newver 0", answering(200, "newver=0&lockout=1&newvername=1.0.0.30&fpfileid=9&dlurl=u"), none},
        {"newver missing", answering(200, "lockout=1&newvername=1.0.0.30&fpfileid=9&dlurl=u"), none},
        {"status 404", answering(404, "newver=1&lockout=1&newvername=1.0.0.30"), none},
        {"status 500", answering(500, "newver=1&lockout=1&newvername=1.0.0.30"), none},
        {"a redirect is not followed", answering(302, "newver=1", "Location: " + std::string(kPath) + "\r\n"),
         none},
        {"the answer at the cap", answering(200, paddedAnswer(8192)), fromPadded},
        {"the answer above the cap", answering(200, paddedAnswer(8193)), none},
        {"the connection closed without an answer", closing, none},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its connection count and target list start empty.
        LoopbackHttpServer server;
        ASSERT_NE(server.GetPort(), 0);
        server.SetBehaviour(c.behaviour);
        VersionCheck check;
        Answers answers;
        ASSERT_TRUE(check.Start(settingsFor(server.GetPort()), answers.callback()));
        EXPECT_TRUE(check.IsRunning());
        tickUntilEnded(check);
        EXPECT_FALSE(check.IsRunning());
        // The count must be tested first: with no call at all, answers.last would still be the
        // default and pass for a reported "no new version".
        ASSERT_EQ(answers.calls, 1);
        expectAnswer(answers.last, c.expected);
        EXPECT_EQ(server.GetConnectionsAccepted(), 1);
        // Only a server that answers is sure to have read the request; one that closes at once may
        // have no target to show.
        if (c.behaviour.mode == Mode::answer)
        {
            EXPECT_EQ(server.GetTargets(), std::vector<std::string>{kPath});
        }
    }
}

TEST(VersionCheck, RefusedConnectionIsNoNewVersion)
{
    VersionCheck check;
    Answers answers;
    ASSERT_TRUE(check.Start(settingsFor(closedPort()), answers.callback()));
    tickUntilEnded(check);
    ASSERT_EQ(answers.calls, 1);
    expectAnswer(answers.last, VersionAnswer{});
}

TEST(VersionCheck, SilentServerTimesOutAsNoNewVersion)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Behaviour silent;
    silent.mode = Mode::neverAnswer;
    server.SetBehaviour(silent);
    VersionCheckSettings settings = settingsFor(server.GetPort());
    // 300 ms lies well inside the 5 s that tickUntilEnded waits, so the time-out and not that
    // bound ends the check.
    settings.transferTimeoutMs = 300;
    VersionCheck check;
    Answers answers;
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(check.Start(settings, answers.callback()));
    tickUntilEnded(check);
    // Shows that the check waited for an answer instead of failing at once; 250 instead of 300
    // leaves room for timer rounding.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    ASSERT_EQ(answers.calls, 1);
    expectAnswer(answers.last, VersionAnswer{});
    EXPECT_EQ(server.GetTargets(), std::vector<std::string>{kPath});
}

// Ends the check once the server holds the request, then ticks past the moment of the answer.
TEST(VersionCheck, EndedBeforeTheAnswerNeverCallsBack)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Behaviour late = answering(200, "newver=1&newvername=1.0.0.30");
    late.delayMs = 200;
    server.SetBehaviour(late);
    // Declared outside the block so that it outlives the check: the count is read after the
    // destructor has run and covers both ways of ending.
    Answers answers;
    {
        VersionCheck check;
        ASSERT_TRUE(check.Start(settingsFor(server.GetPort()), answers.callback()));
        const Clock::time_point until = Clock::now() + kBound;
        while (server.GetTargets().empty() && Clock::now() < until)
            tickFor(check, std::chrono::milliseconds(1));
        ASSERT_EQ(server.GetTargets().size(), 1u);
        check.End();
        EXPECT_FALSE(check.IsRunning());
        // The answer is due 200 ms after the request, so 400 ms of ticks go well past that moment.
        tickFor(check, std::chrono::milliseconds(400));

        // The destructor ends a running check the same way.
        LoopbackHttpServer::Behaviour silent;
        silent.mode = Mode::neverAnswer;
        server.SetBehaviour(silent);
        ASSERT_TRUE(check.Start(settingsFor(server.GetPort()), answers.callback()));
        // The target list still holds the first run's request, so the second one shows as size 2.
        while (server.GetTargets().size() < 2 && Clock::now() < until)
            tickFor(check, std::chrono::milliseconds(1));
        ASSERT_EQ(server.GetTargets().size(), 2u);
    }
    EXPECT_EQ(answers.calls, 0);
}

// Unlike a refused connection, which starts and then reports a blank answer, a bad host makes
// Start return false and brings no call back.
TEST(VersionCheck, HostThatIsNotPlainStartsNothing)
{
    // The server listens and would answer newver=1, so a connection count of zero after the loop
    // shows that no host in the list was tried.
    LoopbackHttpServer server;
    server.SetBehaviour(answering(200, "newver=1"));
    const std::string hosts[] = {
        "", "127.0.0.1/x", "user@127.0.0.1", "127.0.0.1 ", "127.0.0.1:80", std::string(254, 'a'),
    };
    for (const std::string& host : hosts)
    {
        SCOPED_TRACE(host);
        VersionCheckSettings settings = settingsFor(server.GetPort());
        settings.host = host;
        VersionCheck check;
        Answers answers;
        EXPECT_FALSE(check.Start(settings, answers.callback()));
        EXPECT_FALSE(check.IsRunning());
        tickFor(check, std::chrono::milliseconds(20));
        EXPECT_EQ(answers.calls, 0);
    }
    EXPECT_EQ(server.GetConnectionsAccepted(), 0);
}

// A version text that is not plain is escaped: it cannot add a key of its own to the query.
TEST(VersionCheck, PathEscapesTheVersionText)
{
    VersionCheckSettings settings = settingsFor(80);
    settings.version = "1&newver=1 x";
    // In the version text '&' becomes %26, '=' becomes %3D and the space %20. Left as it is, the
    // '&' would begin a second key.
    EXPECT_EQ(VersionCheckPath(settings),
              "/motd/vercheck.asp?productid=2371&versionuniqueid=1%26newver%3D1%20x&distid=8");
}

TEST(ParseVersionAnswer, ReadsKeysWithinBounds)
{
    const std::string longName(200, 'n');
    const std::string longAddress(2000, 'a');
    struct Case
    {
        const char* name;
        std::string text;
        VersionAnswer expected;
    };
    // A bad newver (1a, +1, empty, 4294967296) blanks the whole answer; a bad lockout or file id
    // only leaves its own field at false or 0. 2147483648 is one past the largest signed 32-bit
    // value and gives 0 instead of wrapping, while -2147483648 is accepted. The verdict falls
    // after the last pair: in "newver=1&newvername=N&newver=0" the name N is dropped too. The '\0'
    // is added as a character, since a zero inside the literal would end the text there.
    const Case cases[] = {
        {"all keys, '&'", "newver=1&lockout=1&newvername=1.0.0.30&fpfileid=77&dlurl=http://h/p",
         answerOf(true, true, "1.0.0.30", 77, "http://h/p")},
        {"CR and LF", "newver=1\rlockout=0\nnewvername=N\r\nfpfileid=5\n\n",
         answerOf(true, false, "N", 5, "")},
        {"a negative newver is a new version", "newver=-3&lockout=-1", answerOf(true, true, "", 0, "")},
        {"newver not decimal", "newver=1a&newvername=N", VersionAnswer{}},
        {"newver with a sign", "newver=+1&newvername=N", VersionAnswer{}},
        {"newver empty", "newver=&newvername=N", VersionAnswer{}},
        {"newver above 32 bits", "newver=4294967296&newvername=N", VersionAnswer{}},
        {"lockout not decimal", "newver=1&lockout=yes", answerOf(true, false, "", 0, "")},
        {"file id limits", "newver=1&fpfileid=-2147483648", answerOf(true, false, "", INT32_MIN, "")},
        {"file id past 32 bits", "newver=1&fpfileid=2147483648", answerOf(true, false, "", 0, "")},
        {"file id with a space", "newver=1&fpfileid= 12", answerOf(true, false, "", 0, "")},
        {"file id a lone '-'", "newver=1&fpfileid=-", answerOf(true, false, "", 0, "")},
        {"name cut at 127", "newver=1&newvername=" + longName,
         answerOf(true, false, longName.substr(0, 127), 0, "")},
        {"control characters dropped from the address",
         std::string("newver=1&dlurl=ht\ttp:\x01//h\x7F/p") + '\0' + "q",
         answerOf(true, false, "", 0, "http://h/pq")},
        {"address cut", "newver=1&dlurl=" + longAddress,
         answerOf(true, false, "", 0, longAddress.substr(0, 1024))},
        {"'=' inside a value", "newver=1&dlurl=http://h/p?a=b",
         answerOf(true, false, "", 0, "http://h/p?a=b")},
        {"pairs without '=' and unknown keys", "newver&junk&colour=red&newver=1&=5",
         answerOf(true, false, "", 0, "")},
        {"later duplicates win", "newver=1&dlurl=a&dlurl=b&fpfileid=3&fpfileid=4",
         answerOf(true, false, "", 4, "b")},
        {"a later newver 0 wins", "newver=1&newvername=N&newver=0", VersionAnswer{}},
        {"keys are exact", "NEWVER=1&newver =1", VersionAnswer{}},
        {"empty", "", VersionAnswer{}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The length goes along because one text holds a zero byte, which would end a C string
        // before its final 'q'.
        expectAnswer(ParseVersionAnswer(c.text.data(), c.text.size()), c.expected);
    }
    // A null pointer with length 0 counts as an empty text.
    expectAnswer(ParseVersionAnswer(nullptr, 0), VersionAnswer{});
}

} // namespace
