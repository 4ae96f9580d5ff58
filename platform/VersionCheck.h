// VersionCheck: asks a version-check service over HTTP whether a newer version of the program
// exists. One exchange per object, driven without blocking: Start sends the request, every Tick
// moves it on, and the callback is called exactly once from a Tick when the exchange ends (or
// never, when End comes first). The answer counts only with status 200; every other end (another
// status, a refused or broken connection, an answer above the cap) calls back with no new version.
// Nothing of the answer is ever run or opened: its texts are only handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform
{

struct VersionCheckSettings
{
    std::string host; // a host name or dotted address: letters, digits, '.', '-' only
    uint16_t port = 80;
    int32_t productId = 0;
    int32_t distributionId = 0;
    std::string version;            // e.g. "1.0.0.29"
    size_t answerCap = 8192;        // a longer answer ends the exchange without a new version
    uint32_t transferTimeoutMs = 10000; // the exchange gives up by itself after this long
};

// What the service answered: key=value pairs separated by '&', CR or LF.
struct VersionAnswer
{
    bool newVersion = false; // `newver` present and not 0
    bool lockout = false;    // `lockout` not 0
    std::string newVersionName; // `newvername`, at most 127 bytes
    int32_t fileId = 0;         // `fpfileid`
    std::string downloadAddress; // `dlurl`, at most kMaxDownloadAddress bytes, control characters dropped
};

constexpr size_t kMaxVersionName = 127;
constexpr size_t kMaxDownloadAddress = 1024;

// Reads an answer's body; integers are decimal (anything else counts 0). With no new version
// every other field is left empty or 0, as the callback reports it.
VersionAnswer ParseVersionAnswer(const char* bytes, size_t size);

// The path and query asked for, e.g.
// "/motd/vercheck.asp?productid=P&versionuniqueid=1.0.0.29&distid=D".
std::string VersionCheckPath(const VersionCheckSettings& settings);

class VersionCheck
{
public:
    using Callback = std::function<void(const VersionAnswer& answer)>;

    VersionCheck();
    ~VersionCheck(); // ends a running exchange without calling back
    VersionCheck(const VersionCheck&) = delete;
    VersionCheck& operator=(const VersionCheck&) = delete;

    // Starts the exchange; false (and no callback ever) when the settings' host is empty or not a
    // plain host name, or the HTTP library cannot start.
    bool Start(const VersionCheckSettings& settings, Callback callback);
    // Moves the exchange on without waiting; calls back when it has ended.
    void Tick();
    // Ends the exchange; no callback comes after it.
    void End();
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
