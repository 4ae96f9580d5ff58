// Fuzz target: arbitrary bytes as a session message, which arrives in datagrams from any machine.
// Nothing may crash or overrun; a message that reads must write back to the very bytes it was read
// from, since the layout has one form for each message. Seed texts of the corpus (annotated hex)
// are decoded first.
#include "platform/SessionProtocol.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    platform::SessionMessage message;
    if (platform::decodeSessionMessage(bytes.data(), bytes.size(), message) != platform::SessionDecode::ok)
        return 0;
    if (platform::encodeSessionMessage(message) != bytes) std::abort();
    return 0;
}
