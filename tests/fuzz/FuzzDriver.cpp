// Replays a fuzz target's seed corpus and a fixed number of mutations of it, so the regular test
// run (under the sanitizers) covers the target without libFuzzer. The mutations are drawn from a
// fixed seed: a failure reproduces exactly. Usage: <target> <corpus dir> [mutations] [seed]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

using Bytes = std::vector<uint8_t>;

// Bytes that matter to the game's text and binary formats.
const uint8_t kInteresting[] = {'[', ']', '=', ';', '/',  '\\', '"',  '\r', '\n', '\t',
                                ' ', '-', '0', '9', 0x00, 0x7F, 0x80, 0xFF, 'n',  'r'};

void mutate(Bytes& b, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
    int steps = 1 + (int)(rng() % 4);
    for (int s = 0; s < steps; ++s)
    {
        switch (rng() % 7)
        {
        case 0: // flip a bit
            if (!b.empty()) b[pick(b.size())] ^= (uint8_t)(1u << (rng() % 8));
            break;
        case 1: // set a byte to an interesting value
            if (!b.empty()) b[pick(b.size())] = kInteresting[pick(sizeof(kInteresting))];
            break;
        case 2: // insert an interesting byte
            b.insert(b.begin() + (long)pick(b.size() + 1), kInteresting[pick(sizeof(kInteresting))]);
            break;
        case 3: // delete a run
            if (!b.empty())
            {
                size_t at = pick(b.size());
                size_t n = 1 + pick(std::min<size_t>(16, b.size() - at));
                b.erase(b.begin() + (long)at, b.begin() + (long)(at + n));
            }
            break;
        case 4: // duplicate a run
            if (!b.empty())
            {
                size_t at = pick(b.size());
                size_t n = 1 + pick(std::min<size_t>(64, b.size() - at));
                Bytes run(b.begin() + (long)at, b.begin() + (long)(at + n));
                b.insert(b.begin() + (long)pick(b.size() + 1), run.begin(), run.end());
            }
            break;
        case 5: // truncate
            b.resize(pick(b.size() + 1));
            break;
        default: // a random byte anywhere
            if (!b.empty()) b[pick(b.size())] = (uint8_t)rng();
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus dir> [mutations] [seed]\n", argv[0]);
        return 2;
    }
    long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
    unsigned seed = argc > 3 ? (unsigned)std::strtoul(argv[3], nullptr, 10) : 12345u;

    std::vector<Bytes> corpus;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end()); // the same order on every machine
    for (const auto& f : files)
    {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        corpus.emplace_back(text.begin(), text.end());
    }
    if (corpus.empty())
    {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 2;
    }

    for (const Bytes& b : corpus)
        LLVMFuzzerTestOneInput(b.data(), b.size());
    LLVMFuzzerTestOneInput(nullptr, 0);

    std::mt19937 rng(seed);
    for (long i = 0; i < mutations; ++i)
    {
        Bytes b = corpus[rng() % corpus.size()];
        mutate(b, rng);
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("%zu seeds and %ld mutations ran\n", corpus.size(), mutations);
    return 0;
}
