// One running copy of the program: a named lock that only one process can hold at a time. It is
// an flock on a lock file named after the lock, in $XDG_RUNTIME_DIR (or /tmp when that is not
// set), so the kernel releases it when the holder dies and a crash never locks the user out.
#pragma once

#include <string>

namespace platform
{

class SingleInstance
{
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum Result
    {
        kAcquired = 0,
        kAlreadyHeld = 1, // another holder has the name (in this or another process)
        kFailed = 2,      // the lock file could not be opened or locked
    };

    // Takes the named lock without waiting. Calling again while holding it releases it first.
    Result acquire(const char* name);
    // Gives the lock up; nothing happens when it is not held.
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // The lock file for a name: "<dir>/<name>.lock". Characters other than letters, digits,
    // '-', '_' and '.' become '_', so a name never leaves the directory.
    static std::string lockFilePath(const char* name);

private:
    int m_fd = -1;
};

} // namespace platform
