// The machines of a network game as processes of their own: a child program started from its
// argument vector (never through a shell), its standard output read through a pipe without
// blocking, line by line, and its standard error written to a file. The lockstep test and its
// benchmark run the headless network game this way. Every wait is bounded, and a child still
// running when its object goes is killed and reaped, so that nothing is left behind.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class GameProcess
{
public:
    GameProcess() = default;
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Starts the program with the arguments; its standard error goes to the file. False, after a
    // line on stderr, when it cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& errorFile);
    // Takes in what the child has written so far, without waiting.
    void Read();
    // Ends the child at once (SIGKILL); it is reaped by Reap or the destructor.
    void Kill();
    // Waits at most the bound for the child to end; true once it has.
    bool Reap(int boundMs);

    bool Running() const { return m_pid > 0 && !m_ended; }
    // The exit code of a child that exited by itself; -1 while it runs or after a signal.
    int ExitCode() const { return m_exitCode; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The rest of the first line that starts with the word and a blank; empty when there is none.
    std::string Value(const std::string& word) const;
    bool HasLine(const std::string& line) const;
    int Output() const { return m_fd; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

// Waits at most the bound for output from any of the running children, then reads what each has
// written.
void PollGameProcesses(const std::vector<GameProcess*>& processes, int boundMs);

// Copies the game's data folders from the build's game folder into dir (made when missing), as
// another computer holds them. False when the folder has no default map or a copy fails.
bool CopyGameFolders(const std::string& game, const std::string& dir);

// The machines of one network game of the headless network game program: machine 0 the host, 1 and
// up its clients, each with its own copy of the game's folders in Folder(m), its standard error
// in the folder's stderr.txt.
class NetworkGameProcesses
{
public:
    // Starts the host with the arguments and "--host clients", waits at most the bound for the port
    // it prints, then starts each client with the arguments and "--join 127.0.0.1:port". False,
    // after a line on stderr, when any cannot start or the host prints no port in time.
    bool Start(const std::string& program, const std::string& game, const std::string& dir, int clients,
               const std::vector<std::string>& args, int portBoundMs);
    // Reads every machine's output until the test holds or every machine has ended, at most the
    // bound; each new line goes to the hook (may be empty) on the way. The test's last answer.
    bool WaitFor(const std::function<bool()>& test, int boundMs,
                 const std::function<void(int machine, const std::string& line)>& onLine = nullptr);
    // Waits at most the bound for every machine to end, then kills and reaps what still runs. True
    // when every machine ended by itself.
    bool Finish(int boundMs,
                const std::function<void(int machine, const std::string& line)>& onLine = nullptr);

    int Count() const { return (int)m_machines.size(); }
    GameProcess& operator[](int m) { return *m_machines[(size_t)m]; }
    const std::string& Folder(int m) const { return m_folders[(size_t)m]; }

private:
    std::vector<std::unique_ptr<GameProcess>> m_machines;
    std::vector<std::string> m_folders;
    std::vector<size_t> m_seen;
};
