// Fuzz target: arbitrary bytes as the enumeration answers a machine gathers, each a u16 length
// (little-endian) and that many bytes of a datagram; the answers that read become the session list
// update. Nothing may crash or overrun, and the update holds the connection kind, the count and a
// 361-byte record for each of the first 181 sessions, each name terminated within its 64 bytes.
// Seed texts of the corpus (annotated hex) are decoded first.
#include "lib/LinkedList.h"
#include "net/NetworkIFace.h"
#include "platform/SessionProtocol.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    LinkedList sessions(true);
    int answers = 0;
    for (size_t at = 0; at + 2 <= bytes.size();)
    {
        const size_t length = bytes[at] | (size_t)bytes[at + 1] << 8;
        at += 2;
        if (length > bytes.size() - at) break;
        platform::SessionMessage answer;
        if (platform::decodeSessionMessage(bytes.data() + at, length, answer) ==
                platform::SessionDecode::ok &&
            answer.kind == platform::SessionMessageKind::enumAnswer)
        {
            sessions.append(NetSession::FromDescription(answer.description));
            ++answers;
        }
        at += length;
    }
    const std::vector<uint8_t> list = NetworkIFace::BuildSessionList(NET_CONNECT_TCPIP, sessions);
    const int listed = answers < 181 ? answers : 181;
    if (list.size() != 8 + (size_t)listed * 361) std::abort();
    for (int i = 0; i < listed; ++i)
        if (std::memchr(list.data() + 8 + (size_t)i * 361, 0, 64) == nullptr) std::abort();
    return 0;
}
