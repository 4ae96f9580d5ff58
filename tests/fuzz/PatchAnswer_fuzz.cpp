// Fuzz target: arbitrary bytes as the version-check service's answer. Nothing may crash or
// overrun, the texts stay within their bounds, the address holds no control character, and an
// answer without a new version carries nothing else.
#include "platform/VersionCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const platform::VersionAnswer a = platform::ParseVersionAnswer((const char*)data, size);
    if (a.newVersionName.size() > platform::kMaxVersionName) std::abort();
    if (a.downloadAddress.size() > platform::kMaxDownloadAddress) std::abort();
    for (unsigned char c : a.downloadAddress)
        if (c < 0x20 || c == 0x7F) std::abort();
    if (!a.newVersion &&
        (a.lockout || a.fileId != 0 || !a.newVersionName.empty() || !a.downloadAddress.empty()))
        std::abort();
    return 0;
}
