// The patch check as the network interface runs it: started when the main ini's settings arrive,
// answered by a version-check server of the test on 127.0.0.1, ticked from the pump, with exactly
// one patch notice from whichever comes first, the answer or the deadline on the test's clock.
#include "net/NetworkIFace.h"

#include "app/shell/VaspApp.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/HandClock.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Leaves the mode at its default; a test that needs another mode sets it on the returned value, as
// the deadline test does.
LoopbackHttpServer::Behaviour answering(int status, std::string body, int delayMs = 0)
{
    LoopbackHttpServer::Behaviour b;
    b.status = status;
    b.body = std::move(body);
    b.delayMs = delayMs;
    return b;
}

// The payload's flags are read as unsigned bytes, so the -1 defaults can't be mistaken for a value
// that came from a packet.
struct Notice
{
    int newVersion = -1;
    int lockout = -1;
    std::string name;
};

// The patch notices the interface has posted so far.
std::vector<Notice> takeNotices()
{
    // Popping takes packets off the queue, so each call returns just the notices posted since the
    // previous call. Other UI packets are dropped unread.
    std::vector<Notice> out;
    CPacketQueue& queue = GetApp().GetUIUpdateQueue();
    for (CPacket* p; (p = queue.Pop()) != nullptr;)
    {
        if (p->GetType() == UPDATE_PATCH_AVAILABLE)
        {
            // After the header come one byte for the new version, one for the lockout and 128
            // bytes for the name: 2 + 128 = 130. The name is read up to its first zero byte.
            EXPECT_EQ(p->GetSize(), kPacketHeaderSize + 130);
            const uint8_t* payload = p->GetBlock() + kPacketHeaderSize;
            out.push_back({payload[0], payload[1], std::string((const char*)payload + 2)});
        }
        delete p;
    }
    // The AI queue is emptied too, so that nothing posted there is carried into the next row or
    // test. Its packets are not checked.
    while (CPacket* p = GetApp().GetAIQueue().Pop())
        delete p;
    return out;
}

class PatchCheck : public ::testing::Test
{
protected:
    PatchCheck() { clock.ms = 1000000; }
    void TearDown() override
    {
        // The interface goes first, so it can't post again after the app's queues are emptied.
        // Those queues belong to the app and outlive the fixture.
        NetworkIFace::DestroyInstance();
        takeNotices();
    }
    // A fresh interface configured with the server as its version-check host (none when empty).
    NetworkIFace& start(const std::string& host)
    {
        // An interface checks for patches once, and a second Configure posts nothing, so each
        // check needs a new instance.
        NetworkIFace::DestroyInstance();
        NetworkSettings settings;
        settings.patchCheckHost = host;
        // Read from the fixture at each call, so a test can point the next interface at another
        // port by assigning the member first.
        settings.patchCheckPort = port;
        settings.patchProductId = 4242;
        settings.patchDistributionId = 7;
        // Configuring is what starts the check. With an empty host the notice is already in the
        // queue when this returns.
        NetworkIFace::Instance()->Configure(settings);
        return *NetworkIFace::Instance();
    }
    // Pumps for up to the bound of real time, until a notice is posted.
    std::vector<Notice> pumpUntilNotice(int boundMs = 5000)
    {
        // The bound uses the steady clock, because the fixture's clock stands wherever the test
        // puts it. When time runs out the result is empty, so callers assert the size before they
        // read the first notice.
        std::vector<Notice> notices;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (notices.empty() && std::chrono::steady_clock::now() < end)
        {
            NetworkIFace::Instance()->Pump();
            notices = takeNotices();
            if (notices.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return notices;
    }
    // Pumps a while longer: nothing more may come.
    std::vector<Notice> pumpAWhile(int ms = 300)
    {
        // Unlike pumpUntilNotice, this runs for the whole time even after a notice has come, so a
        // second or late one is caught as well.
        std::vector<Notice> notices;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            NetworkIFace::Instance()->Pump();
            for (const Notice& n : takeNotices())
                notices.push_back(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return notices;
    }

    HandClock clock{100};
    LoopbackHttpServer server;
    // Declared after the server because its initializer asks the server for the port; members are
    // initialized in the order of declaration.
    uint16_t port = server.GetPort();
};

TEST_F(PatchCheck, OneNoticeFromTheAnswer)
{
    ASSERT_NE(port, 0);
    using Mode = LoopbackHttpServer::Mode;
    // What the server does, and the notice and download address expected from it. The address "0"
    // stands for no download.
    struct Row
    {
        const char* what;
        LoopbackHttpServer::Behaviour server;
        Notice notice;
        const char* address;
    };
    auto closedAtOnce = []
    {
        LoopbackHttpServer::Behaviour b;
        b.mode = Mode::closeAtOnce;
        return b;
    };
    // 26 bytes of well-formed fields plus 8192 of filler, 8218 in all. The beginning alone would
    // announce version "Big", so the expected empty notice shows that an oversized answer is
    // dropped whole and not cut short and parsed.
    const std::string big = "newver=1&newvername=Big&x=" + std::string(8192, 'a');
    // The first row has both a file id and an address, and the address wins; with the id alone,
    // "1234" becomes the address. Fields may be parted by & or by line ends, and a missing lockout
    // counts as 0. With newver=0 the address in the answer is ignored.
    const Row rows[] = {
        {"a newer version with an address",
         answering(200, "newver=1&lockout=0&newvername=1.0.0.30&fpfileid=77&dlurl=http://patch.test/p.bin"),
         {1, 0, "1.0.0.30"},
         "http://patch.test/p.bin"},
        {"a newer version with lockout",
         answering(200, "newver=1&lockout=1&newvername=2.0.0.1"),
         {1, 1, "2.0.0.1"},
         "0"},
        {"a file id without an address",
         answering(200, "newver=1\r\nfpfileid=1234\r\nnewvername=X\r\n"),
         {1, 0, "X"},
         "1234"},
        {"no new version", answering(200, "newver=0&fpfileid=99&dlurl=http://patch.test/"), {0, 0, ""}, "0"},
        {"status 404", answering(404, "newver=1&newvername=Lost"), {0, 0, ""}, "0"},
        {"status 500", answering(500, "newver=1&newvername=Broken"), {0, 0, ""}, "0"},
        {"an answer above the cap", answering(200, big), {0, 0, ""}, "0"},
        {"a connection closed at once", closedAtOnce(), {0, 0, ""}, "0"},
    };
    for (const Row& row : rows)
    {
        // Set before start(), since configuring the interface already begins the check.
        server.SetBehaviour(row.server);
        // A new capture for each row, so that "Callback called" can't be satisfied by an earlier
        // row's log.
        ScopedCaptureLogger log;
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_Network, "Network", LOG_INFO);
        NetworkIFace& network = start("127.0.0.1");
        // The deadline is non-zero while a check is pending and goes back to 0 once the answer has
        // been taken.
        EXPECT_NE(network.GetPatchDeadline(), 0u) << row.what;
        const std::vector<Notice> notices = pumpUntilNotice();
        ASSERT_EQ(notices.size(), 1u) << row.what;
        EXPECT_EQ(notices[0].newVersion, row.notice.newVersion) << row.what;
        EXPECT_EQ(notices[0].lockout, row.notice.lockout) << row.what;
        EXPECT_EQ(notices[0].name, row.notice.name) << row.what;
        EXPECT_EQ(network.GetDownloadAddress(), row.address) << row.what;
        EXPECT_EQ(network.GetPatchDeadline(), 0u) << row.what;
        EXPECT_TRUE(log->contains("Callback called")) << row.what;
        // The deadline passing later changes nothing.
        clock.ms = *clock.ms + 6000;
        EXPECT_TRUE(pumpAWhile(50).empty()) << row.what;
        // Puts the clock back so that the next row's check begins from the same time.
        clock.ms = 1000000;
    }
    const std::vector<std::string> targets = server.GetTargets();
    ASSERT_FALSE(targets.empty());
    // The two ids are the ones start() configures. Those settings are the same in each row, so the
    // first request is enough.
    EXPECT_EQ(targets[0], "/motd/vercheck.asp?productid=4242&versionuniqueid=1.0.0.29&distid=7");
}

TEST_F(PatchCheck, TheDeadlineAnswersWhenTheServiceDoesNot)
{
    using Mode = LoopbackHttpServer::Mode;
    for (const Mode mode : {Mode::neverAnswer, Mode::answer})
    {
        // Silent, or answering after the deadline has passed.
        LoopbackHttpServer::Behaviour late =
            answering(200, "newver=1&newvername=Late&dlurl=http://late.test/", 400);
        late.mode = mode;
        server.SetBehaviour(late);
        NetworkIFace& network = start("127.0.0.1");
        EXPECT_TRUE(pumpAWhile(100).empty());
        // One millisecond short of the deadline nothing may come; at exactly 5000 ms after the
        // start the notice is due.
        clock.ms = 1000000 + 4999;
        EXPECT_TRUE(pumpAWhile(20).empty());
        clock.ms = 1000000 + 5000;
        // The short bound matters: 100 + 20 + at most 100 ms of pumping stays well below the
        // server's 400 ms delay, so this notice comes from the deadline and not from the answer.
        const std::vector<Notice> notices = pumpUntilNotice(100);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].newVersion, 0);
        EXPECT_EQ(notices[0].name, "");
        EXPECT_EQ(network.GetDownloadAddress(), "0");
        // These 600 ms run past the 400 ms mark, so in the answering mode the reply arrives while
        // the interface is still being pumped.
        EXPECT_TRUE(pumpAWhile(600).empty()) << "a late answer counts for nothing";
        EXPECT_EQ(network.GetDownloadAddress(), "0");
        clock.ms = 1000000;
    }
}

TEST_F(PatchCheck, NoCheckWithoutAHostOrWithoutAnyoneListening)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Network, "Network", LOG_INFO);
    NetworkIFace& network = start("");
    // At once, without a pump and without a connection.
    std::vector<Notice> notices = takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].newVersion, 0);
    EXPECT_EQ(network.GetPatchDeadline(), 0u);
    EXPECT_EQ(network.GetDownloadAddress(), "0");
    EXPECT_TRUE(
        log->contains("Not checking for patches because this computer is not connected to the internet."));
    EXPECT_TRUE(pumpAWhile(50).empty());
    // The server's port was configured all the same, so a connection attempt would have been
    // counted here.
    EXPECT_EQ(server.GetConnectionsAccepted(), 0);
    // Configured again, the interface checks no second time.
    network.Configure(network.GetSettings());
    EXPECT_TRUE(takeNotices().empty());

    // A refused connection answers at once, before the deadline.
    uint16_t closed = 0;
    {
        // The server lives just long enough to supply a port number. Once it is destroyed nobody
        // listens there, and a connection is refused.
        LoopbackHttpServer gone;
        closed = gone.GetPort();
    }
    port = closed;
    start("127.0.0.1");
    // The clock is not moved in this test, so the notice can't come from the deadline.
    notices = pumpUntilNotice();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].newVersion, 0);
    EXPECT_EQ(NetworkIFace::Instance()->GetDownloadAddress(), "0");
}

} // namespace
