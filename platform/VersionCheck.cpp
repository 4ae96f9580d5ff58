// The version check over libcurl's multi interface: Tick performs whatever the sockets allow and
// never waits, so the network thread's pump stays on its period. The answer is outside input: it
// is read byte by byte within its size, and its texts are bounded and only handed on.
#include "platform/VersionCheck.h"

#include <curl/curl.h>

#include <climits>
#include <mutex>
#include <string_view>
#include <utility>

namespace platform
{

namespace
{

constexpr size_t kMaxHostName = 253;

bool initialiseCurl()
{
    static std::once_flag once;
    static bool ready = false;
    // Runs once per process; a failed initialisation is remembered, and every later call returns
    // false.
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// Start puts the host into the address unescaped. Refusing ':', '/', '@' and the like keeps the
// host from changing the port, path or user part.
bool isPlainHost(const std::string& host)
{
    if (host.empty() || host.size() > kMaxHostName) return false;
    for (unsigned char c : host)
    {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Decimal with an optional leading '-', within 32 bits; anything else counts 0.
int32_t readDecimal(const char* text, size_t size)
{
    size_t at = 0;
    const bool negative = size > 0 && text[0] == '-';
    if (negative) at = 1;
    if (at == size) return 0;
    // The negative side reaches one further: 2147483648 against 2147483647. The cast comes before
    // the negation because INT32_MIN has no positive counterpart in 32 bits.
    const int64_t limit = negative ? -(int64_t)INT32_MIN : INT32_MAX;
    int64_t value = 0;
    for (; at < size; ++at)
    {
        if (text[at] < '0' || text[at] > '9') return 0;
        value = value * 10 + (text[at] - '0');
        // Tested after every digit, so value stays far inside 64 bits however long the text is.
        if (value > limit) return 0;
    }
    return (int32_t)(negative ? -value : value);
}

bool isSeparator(char c)
{
    // A "\r\n" pair leaves an empty piece between its two characters, which has no '=' and is
    // passed over.
    return c == '&' || c == '\r' || c == '\n';
}

bool keyIs(const char* key, size_t size, const char* name)
{
    // The whole key must match, case included, so "newvername" is not taken for "newver".
    return std::string_view(key, size) == name;
}

// The version text goes into the query as it is when it is plain, and escaped otherwise, so no
// setting can add a key of its own.
void appendEscaped(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_' || c == '~';
        if (plain)
        {
            out += (char)c;
        }
        else
        {
            out += '%';
            // c is unsigned, so both halves index within the 16 digits; a space, 0x20, becomes
            // "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

} // namespace

// Cuts the bytes into pieces at the separators and each piece at its first '=', so a value may
// itself hold '='. Unknown keys and pieces without '=' are skipped, and of a repeated key the last
// one counts. Values are taken as they stand, without percent decoding. A null pointer reads as an
// empty answer.
VersionAnswer ParseVersionAnswer(const char* bytes, size_t size)
{
    VersionAnswer answer;
    int32_t newver = 0;
    int32_t lockout = 0;
    if (!bytes) size = 0;
    for (size_t at = 0; at < size;)
    {
        size_t end = at;
        while (end < size && !isSeparator(bytes[end]))
            ++end;
        size_t equals = at;
        while (equals < end && bytes[equals] != '=')
            ++equals;
        if (equals < end)
        {
            const char* key = bytes + at;
            const size_t keySize = equals - at;
            const char* value = bytes + equals + 1;
            const size_t valueSize = end - equals - 1;
            if (keyIs(key, keySize, "newver"))
            {
                newver = readDecimal(value, valueSize);
            }
            else if (keyIs(key, keySize, "lockout"))
            {
                lockout = readDecimal(value, valueSize);
            }
            else if (keyIs(key, keySize, "fpfileid"))
            {
                answer.fileId = readDecimal(value, valueSize);
            }
            else if (keyIs(key, keySize, "newvername"))
            {
                answer.newVersionName.assign(value,
                                             valueSize < kMaxVersionName ? valueSize : kMaxVersionName);
            }
            else if (keyIs(key, keySize, "dlurl"))
            {
                // Cleared first so that a repeated key replaces the address instead of adding to
                // it. Control characters are dropped and do not count towards the limit.
                answer.downloadAddress.clear();
                for (size_t i = 0; i < valueSize && answer.downloadAddress.size() < kMaxDownloadAddress; ++i)
                {
                    const unsigned char c = (unsigned char)value[i];
                    if (c >= 0x20 && c != 0x7F) answer.downloadAddress += (char)c;
                }
            }
        }
        // Steps over the separator; after the last piece this passes size, which ends the loop.
        at = end + 1;
    }
    // Without a non-zero newver the other keys mean nothing, so whatever they filled in is thrown
    // away.
    if (newver == 0) return VersionAnswer{};
    answer.newVersion = true;
    answer.lockout = lockout != 0;
    return answer;
}

std::string VersionCheckPath(const VersionCheckSettings& settings)
{
    std::string path = "/motd/vercheck.asp?productid=" + std::to_string(settings.productId);
    path += "&versionuniqueid=";
    appendEscaped(path, settings.version);
    path += "&distid=" + std::to_string(settings.distributionId);
    return path;
}

// A non-null easy handle is what marks a check as running. libcurl holds a pointer to this object
// for Write, so it must stay at one address during a transfer.
struct VersionCheck::Impl
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    std::string url;
    std::string body;
    size_t answerCap = 0;
    Callback callback;

    ~Impl() { Release(); }

    // The easy handle leaves the multi handle before either is cleaned up, the order libcurl asks
    // for. Null handles are skipped, so it also serves a half-made start and repeated calls. The
    // callback is left for the caller to deal with.
    void Release()
    {
        if (easy)
        {
            if (multi) curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi)
        {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
        body.clear();
    }

    // Taking more than the cap makes libcurl end the transfer with a write error.
    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        Impl* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        // body never grows past answerCap, so the subtraction cannot wrap. With a cap of 100 and
        // 90 bytes held, a chunk of 20 is refused whole.
        if (bytes > self->answerCap - self->body.size()) return 0;
        self->body.append(data, bytes);
        return bytes;
    }
};

VersionCheck::VersionCheck() : m_impl(std::make_unique<Impl>()) {}

// Defined here because deleting through the unique_ptr needs the complete Impl.
VersionCheck::~VersionCheck() = default;

// A check that is running already is not started again.
bool VersionCheck::Start(const VersionCheckSettings& settings, Callback callback)
{
    if (IsRunning() || !isPlainHost(settings.host) || !initialiseCurl()) return false;
    Impl& impl = *m_impl;
    impl.url = "http://" + settings.host + ":" + std::to_string(settings.port) + VersionCheckPath(settings);
    impl.answerCap = settings.answerCap;
    impl.multi = curl_multi_init();
    impl.easy = curl_easy_init();
    bool ok = impl.multi && impl.easy;
    if (ok)
    {
        CURL* e = impl.easy;
        // The chain stops at the first call that fails, and Release then undoes the rest.
        // Redirects are not followed, so one ends as a status other than 200 and gives an empty
        // answer.
        ok = curl_easy_setopt(e, CURLOPT_URL, impl.url.c_str()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, (long)settings.transferTimeoutMs) == CURLE_OK &&
             // No proxy from the environment: the check goes straight to the configured host.
             curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_WRITEDATA, &impl) == CURLE_OK &&
             curl_multi_add_handle(impl.multi, e) == CURLM_OK;
    }
    if (!ok)
    {
        impl.Release();
        return false;
    }
    // Stored only once the transfer is set up, so a Start that returns false never calls back.
    impl.callback = std::move(callback);
    return true;
}

void VersionCheck::Tick()
{
    Impl& impl = *m_impl;
    if (!impl.easy) return;
    int running = 0;
    CURLcode result = CURLE_OK;
    bool done = false;
    // A failure of the multi handle itself may leave no finished message, so it ends the check
    // here instead of leaving it running.
    if (curl_multi_perform(impl.multi, &running) != CURLM_OK)
    {
        result = CURLE_FAILED_INIT;
        done = true;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl.multi, &queued))
    {
        if (message->msg == CURLMSG_DONE && message->easy_handle == impl.easy)
        {
            // Copied out at once, since the message does not outlive the handle's removal.
            result = message->data.result;
            done = true;
        }
    }
    if (!done) return;
    long status = 0;
    // Must be read before Release frees the easy handle.
    curl_easy_getinfo(impl.easy, CURLINFO_RESPONSE_CODE, &status);
    // Any failure, timeout or other status gives the default answer, so the callback is still
    // called once and sees no new version.
    const VersionAnswer answer = result == CURLE_OK && status == 200
                                     ? ParseVersionAnswer(impl.body.data(), impl.body.size())
                                     : VersionAnswer{};
    // Everything is released before the call, so the callback may end or restart the check.
    Callback callback = std::move(impl.callback);
    // A moved-from std::function has an unspecified value, so it is emptied outright.
    impl.callback = nullptr;
    impl.Release();
    if (callback) callback(answer);
}

void VersionCheck::End()
{
    // Dropped without being called: an ended check gives no answer. With nothing running this does
    // no harm.
    m_impl->callback = nullptr;
    m_impl->Release();
}

bool VersionCheck::IsRunning() const
{
    return m_impl->easy != nullptr;
}

} // namespace platform
