// The server's thread: one poll over the listener and the open connections, with a short time-out
// so a delayed answer goes out on time and the stop flag is seen. Each connection reads one
// request head of at most 8 KiB, answers with a Content-Length and closes.
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>

namespace
{

using TimePoint = std::chrono::steady_clock::time_point;

// A head that grows to this size without its closing blank line ends the connection unanswered.
constexpr size_t kMaxHead = 8192;
constexpr int kPollMs = 5;
// sendAll runs on the server's only thread, so a client that stops reading can hold up the other
// connections for up to this long.
constexpr auto kSendBound = std::chrono::seconds(2);

// Sends all of text on a non-blocking socket, within a bound.
void sendAll(int fd, const std::string& text)
{
    const TimePoint until = std::chrono::steady_clock::now() + kSendBound;
    size_t sent = 0;
    while (sent < text.size() && std::chrono::steady_clock::now() < until)
    {
        // send may take only part of the text, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would by default end the whole test process.
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += (size_t)n;
            continue;
        }
        // A full socket buffer or an interrupted call is worth another try; any other error means
        // the rest cannot be delivered.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        pollfd p{fd, POLLOUT, 0};
        // Waits for room in short steps, so that the bound is looked at again even when the client
        // never reads.
        poll(&p, 1, kPollMs);
    }
}

// The second word of the request line.
std::string targetOf(const std::string& head)
{
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so 6 characters from position 4 are
    // taken: "/a?b=1". Without a second space the rest of the line is the target, without a first
    // the result is empty.
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t first = line.find(' ');
    if (first == std::string::npos) return "";
    const size_t second = line.find(' ', first + 1);
    return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

} // namespace

struct LoopbackHttpServer::Connection
{
    int fd = -1;
    // Copied when the connection is accepted, so a later SetBehaviour leaves this connection as it
    // was.
    Behaviour behaviour;
    std::string head;
    bool headRead = false;
    // Means something only once headRead is set.
    TimePoint answerAt{};
};

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listener < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // Port 0 lets the system choose a free port, which getsockname then reads back. Any failure
    // here leaves m_port at 0 and starts no thread.
    if (bind(m_listener, (sockaddr*)&address, sizeof(address)) != 0 || listen(m_listener, 16) != 0 ||
        getsockname(m_listener, (sockaddr*)&address, &length) != 0)
    {
        close(m_listener);
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    // Started last, since Run uses the listener from its first pass.
    m_thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag comes before the join, or Run would not end, and the listener is closed only after
    // it, because Run polls and accepts on it until then.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) close(m_listener);
}

void LoopbackHttpServer::SetBehaviour(const Behaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_behaviour = behaviour;
}

std::vector<std::string> LoopbackHttpServer::GetTargets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
}

void LoopbackHttpServer::Serve(Connection& connection)
{
    const Behaviour& b = connection.behaviour;
    // extraHeaders stands directly before the blank line that ends the head, so a line in it
    // without its own "\r\n" would swallow that blank line.
    std::string answer = "HTTP/1.1 " + std::to_string(b.status) + (b.status == 200 ? " OK" : " Status") +
                         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(b.body.size()) +
                         "\r\nConnection: close\r\n" + b.extraHeaders + "\r\n" + b.body;
    sendAll(connection.fd, answer);
    shutdown(connection.fd, SHUT_WR);
}

void LoopbackHttpServer::Run()
{
    std::list<Connection> connections;
    std::vector<pollfd> polls;
    while (!m_stop)
    {
        // Rebuilt on each pass because connections come and go. The results in revents are not
        // read: the sockets are non-blocking, so accept4 and recv are simply tried and poll only
        // paces the loop.
        polls.assign(1, pollfd{m_listener, POLLIN, 0});
        for (const Connection& c : connections)
            polls.push_back(pollfd{c.fd, POLLIN, 0});
        poll(polls.data(), polls.size(), kPollMs);

        for (;;)
        {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            ++m_accepted;
            Connection c;
            c.fd = fd;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                c.behaviour = m_behaviour;
            }
            // Such a connection is counted as accepted but adds no target, as its head is not
            // read.
            if (c.behaviour.mode == Mode::closeAtOnce)
                close(fd);
            else
                connections.push_back(std::move(c));
        }

        const TimePoint now = std::chrono::steady_clock::now();
        for (auto it = connections.begin(); it != connections.end();)
        {
            Connection& c = *it;
            bool finished = false;
            char buffer[2048];
            // Keeps the head within its limit: with 7000 bytes held, at most 1192 more are read.
            // Room does not reach 0, since a full head without its end is dropped below. Once the
            // head is read, further bytes are received and discarded, which still shows when the
            // client leaves.
            const size_t room =
                c.headRead ? sizeof(buffer) : std::min(sizeof(buffer), kMaxHead - c.head.size());
            const ssize_t n = recv(c.fd, buffer, room, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            {
                finished = true; // the client went away
            }
            else if (n > 0 && !c.headRead)
            {
                c.head.append(buffer, (size_t)n);
                // The whole head is searched, not just the new bytes, because the blank line may
                // be split between two reads.
                if (c.head.find("\r\n\r\n") != std::string::npos)
                {
                    c.headRead = true;
                    // The delay runs from the pass that completed the head; with a delay of 0 the
                    // answer goes out in this same pass.
                    c.answerAt = now + std::chrono::milliseconds(c.behaviour.delayMs);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_targets.push_back(targetOf(c.head));
                }
                else if (c.head.size() >= kMaxHead)
                {
                    finished = true;
                }
            }
            // A neverAnswer connection does not pass this test and stays in the list until the
            // client leaves or the server stops.
            if (!finished && c.headRead && c.behaviour.mode == Mode::answer && now >= c.answerAt)
            {
                Serve(c);
                finished = true;
            }
            if (finished)
            {
                close(c.fd);
                it = connections.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    // Connections still held at the stop are closed here, which ends the wait of a client that was
    // not answered.
    for (Connection& c : connections)
        close(c.fd);
}
