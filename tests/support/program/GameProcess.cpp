/*
 * Runs child programs, gathers their standard output as whole lines, and builds a network game out
 * of several such children. Bytes go from the pipe through m_partial into m_lines, which the
 * lookups and the line hook read. An Output() of -1 marks the end of a child's output, and the
 * waits go by that; the exit status is known only after Reap.
 */
#include "tests/support/program/GameProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

GameProcess::~GameProcess()
{
    // A killed child stays a zombie until it is waited for, so the kill is followed by a reap.
    if (Running())
    {
        Kill();
        Reap(5000);
    }
    if (m_fd >= 0) close(m_fd);
}

bool GameProcess::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& errorFile)
{
    int out[2];
    // Close-on-exec, so that no other child holds this one's pipe open.
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        std::fprintf(stderr, "GameProcess: no pipe: %s\n", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps descriptor 1 while
    // both original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int started = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the pipe would never report its end after the child
    // exits.
    close(out[1]);
    // posix_spawn returns the error number itself, hence strerror(started) and not errno.
    if (started != 0)
    {
        std::fprintf(stderr, "GameProcess: cannot start %s: %s\n", program.c_str(), std::strerror(started));
        close(out[0]);
        m_pid = -1;
        return false;
    }
    m_fd = out[0];
    // Read relies on this to return when the pipe is empty. The child's write end is not affected
    // and still blocks when the pipe is full.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void GameProcess::Read()
{
    if (m_fd < 0) return;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
        {
            // The end of its output: the child has gone, or closed it.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
            {
                close(m_fd);
                m_fd = -1;
            }
            break;
        }
        m_partial.append(buffer, (size_t)n);
        // A line may arrive in pieces: "port 5" and then "0\nyear" yields the line "port 50" and
        // keeps "year". Text without a final newline stays in m_partial and never becomes a line.
        for (size_t end; (end = m_partial.find('\n')) != std::string::npos;)
        {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
    }
}

void GameProcess::Kill()
{
    // The test matters: kill with -1 would signal every process it may reach, and a reaped id may
    // belong to another process by now.
    if (Running()) kill(m_pid, SIGKILL);
}

bool GameProcess::Reap(int boundMs)
{
    // A child that never started gives false, one already reaped gives true.
    if (m_pid <= 0 || m_ended) return m_ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;)
    {
        int status = 0;
        const pid_t got = waitpid(m_pid, &status, WNOHANG);
        // ECHILD means there is no status left to collect; the child counts as ended, with exit
        // code -1.
        if (got == m_pid || (got < 0 && errno == ECHILD))
        {
            m_ended = true;
            m_exitCode = got == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // The pipe still holds what the child wrote just before it ended.
            Read();
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string GameProcess::Value(const std::string& word) const
{
    // The blank must follow the word at once, so "port" finds "port 4000" but not "ports 2".
    for (const std::string& line : m_lines)
        if (line.size() > word.size() && line.compare(0, word.size(), word) == 0 && line[word.size()] == ' ')
            return line.substr(word.size() + 1);
    return {};
}

bool GameProcess::HasLine(const std::string& line) const
{
    for (const std::string& l : m_lines)
        if (l == line) return true;
    return false;
}

void PollGameProcesses(const std::vector<GameProcess*>& processes, int boundMs)
{
    // A closed pipe wakes poll as well, since a hang-up is reported without being asked for.
    std::vector<pollfd> fds;
    for (GameProcess* p : processes)
        if (p->Output() >= 0) fds.push_back({p->Output(), POLLIN, 0});
    if (fds.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(boundMs));
    else
        poll(fds.data(), fds.size(), boundMs);
    for (GameProcess* p : processes)
        p->Read();
}

bool CopyGameFolders(const std::string& game, const std::string& dir)
{
    namespace fs = std::filesystem;
    if (!fs::exists(fs::path(game) / "maps" / "na_standard.gmp")) return false;
    std::error_code failed;
    fs::create_directories(dir, failed);
    // A successful copy clears the error code, so going on after a failure could hide it.
    for (const char* folder : {"GameData", "Scenario", "maps"})
        if (!failed)
            fs::copy(fs::path(game) / folder, fs::path(dir) / folder, fs::copy_options::recursive, failed);
    return !failed;
}

bool NetworkGameProcesses::Start(const std::string& program, const std::string& game, const std::string& dir,
                                 int clients, const std::vector<std::string>& args, int portBoundMs)
{
    std::string address;
    // The host comes first because the clients need its address; two clients make machines 0 to 2.
    for (int m = 0; m <= clients; ++m)
    {
        const std::string folder = dir + "/machine" + std::to_string(m);
        if (!CopyGameFolders(game, folder))
        {
            std::fprintf(stderr, "NetworkGameProcesses: the game folder %s cannot be copied\n", game.c_str());
            return false;
        }
        std::vector<std::string> own = {"--game", folder};
        own.insert(own.end(), args.begin(), args.end());
        if (m == 0)
            own.insert(own.end(), {"--host", std::to_string(clients)});
        else
            own.insert(own.end(), {"--join", address});
        // The three vectors grow together, so that one index serves them all.
        m_folders.push_back(folder);
        m_seen.push_back(0);
        m_machines.push_back(std::make_unique<GameProcess>());
        if (!m_machines.back()->Start(program, own, folder + "/stderr.txt")) return false;
        if (m > 0) continue;
        // This wait has no hook but still advances m_seen, so the host's lines up to here are not
        // passed to a later hook; Lines() keeps them.
        if (!WaitFor([this] { return !m_machines[0]->Value("port").empty(); }, portBoundMs))
        {
            std::fprintf(stderr, "NetworkGameProcesses: the host printed no port within %d ms\n",
                         portBoundMs);
            return false;
        }
        address = "127.0.0.1:" + m_machines[0]->Value("port");
    }
    return true;
}

bool NetworkGameProcesses::WaitFor(const std::function<bool()>& test, int boundMs,
                                   const std::function<void(int machine, const std::string& line)>& onLine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::vector<GameProcess*> all;
    for (const auto& m : m_machines)
        all.push_back(m.get());
    for (;;)
    {
        // The test runs before any waiting, and again after the hook has had the new lines, so it
        // can depend on what the hook recorded.
        if (test()) return true;
        bool running = false;
        for (GameProcess* m : all)
            running = running || m->Output() >= 0;
        if (!running || std::chrono::steady_clock::now() >= deadline) return test();
        // The slice is fixed, so a wait can pass its bound by about 100 ms.
        PollGameProcesses(all, 100);
        // m_seen outlives the call, so a later wait resumes after the last line taken.
        for (size_t m = 0; m < all.size(); ++m)
            for (const std::vector<std::string>& lines = all[m]->Lines(); m_seen[m] < lines.size();
                 ++m_seen[m])
                if (onLine) onLine((int)m, lines[m_seen[m]]);
    }
}

bool NetworkGameProcesses::Finish(int boundMs,
                                  const std::function<void(int machine, const std::string& line)>& onLine)
{
    // The wait looks at Output() because Running() stays true until a child is reaped.
    const bool ended = WaitFor(
        [this]
        {
            for (const auto& m : m_machines)
                if (m->Output() >= 0) return false;
            return true;
        },
        boundMs, onLine);
    // A machine whose output has ended exits at once; what still runs then is killed.
    constexpr int kExitBoundMs = 10000;
    bool all = ended;
    // When the bound ran out, Reap(0) looks just once before the kill. The result does not cover
    // exit codes; those are in ExitCode().
    for (const auto& m : m_machines)
        if (!m->Reap(ended ? kExitBoundMs : 0))
        {
            all = false;
            m->Kill();
            m->Reap(kExitBoundMs);
        }
    return all;
}
