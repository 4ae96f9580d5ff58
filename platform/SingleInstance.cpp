// The single-instance lock on flock. A lock file is never deleted: removing it while another
// process waits to open it would let two holders lock two different files of one name.
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

SingleInstance::~SingleInstance()
{
    release();
}

std::string SingleInstance::lockFilePath(const char* name)
{
    std::string dir = "/tmp";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) dir = runtime;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();

    std::string base = name ? name : "";
    for (char& c : base)
    {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (!plain) c = '_';
    }
    if (base.empty() || base == "." || base == "..") base = "_" + base;
    return dir + "/" + base + ".lock";
}

SingleInstance::Result SingleInstance::acquire(const char* name)
{
    release();
    std::string path = lockFilePath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return kFailed;
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        Result result = errno == EWOULDBLOCK ? kAlreadyHeld : kFailed;
        ::close(fd);
        return result;
    }
    m_fd = fd;
    return kAcquired;
}

void SingleInstance::release()
{
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
