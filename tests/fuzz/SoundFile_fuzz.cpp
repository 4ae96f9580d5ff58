// Fuzz target: bytes as a sound file of the game, named ".pnw" or ".png" by the first byte, read
// whole by the sound file and decoded on a device opened once under the dummy driver. Nothing may
// crash; what decodes must be of the kind its name chooses and must play.
#include "Source/audio/SoundFile.h"
#include "platform/AudioDevice.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void check(bool condition)
{
    if (!condition) std::abort();
}

platform::AudioDevice& device()
{
    static platform::AudioDevice* open = []
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto* device = new platform::AudioDevice;
        check(device->open({}));
        return device;
    }();
    return *open;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    static TempDir folder;
    if (size == 0) return 0;

    const std::string path = folder.file(data[0] & 1 ? "sound.png" : "sound.pnw");
    WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    H_CSoundFile file;
    check(file.Load(path));
    check(file.GetSize() == size - 1);

    platform::DecodeError error = platform::DecodeError::None;
    const platform::Sound* sound = file.Decode(device(), &error);
    check((sound != nullptr) == (error == platform::DecodeError::None));
    platform::DecodeError again = platform::DecodeError::None;
    check(file.Decode(device(), &again) == sound && again == error);
    if (!sound) return 0;
    check(sound->decoder() == platform::decoderForName(path));
    const platform::ChannelPlay play = device().play(*sound, false, 127);
    check(play.channel >= 0);
    device().halt(play.channel);
    device().takeFinished();
    return 0;
}
