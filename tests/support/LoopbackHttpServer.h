// A small HTTP server on 127.0.0.1 for tests of the program's HTTP clients: it listens on a port of
// its own (port 0), answers every request as the test's behaviour says, and records what it was
// asked. One thread of its own polls with short time-outs, so the destructor stops it promptly.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    enum class Mode
    {
        answer,      // reads the request head, waits delayMs, answers and closes
        neverAnswer, // reads the request head and holds the connection until the server stops
        closeAtOnce, // closes each connection as soon as it is accepted
    };
    struct Behaviour
    {
        Mode mode = Mode::answer;
        int status = 200;
        std::string body;
        std::string extraHeaders; // whole lines, each ending in "\r\n"
        int delayMs = 0;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // 0 when the server could not listen.
    uint16_t GetPort() const { return m_port; }
    // For the connections accepted from now on.
    void SetBehaviour(const Behaviour& behaviour);
    // The request target (path and query) of each request head read, in order.
    std::vector<std::string> GetTargets() const;
    int GetConnectionsAccepted() const { return m_accepted.load(); }

private:
    struct Connection;
    void Run();
    void Serve(Connection& connection);

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    Behaviour m_behaviour;
    std::vector<std::string> m_targets;
    std::thread m_thread;
};
