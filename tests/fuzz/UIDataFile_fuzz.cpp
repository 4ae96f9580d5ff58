// Fuzz target: arbitrary bytes as a UI data file, loaded by the application object into the data
// kit's scene, now and then with its sound manager (the header and its version check, the scene record, the
// blocks, every record type the factory makes, the sounds), then every image of the list locked and unlocked,
// and the file dumped. Nothing may crash, overrun or leak, and a load either succeeds or fails with a scene
// that holds only whole screens.
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexDump.h"
#include "tools/datakit/WexFileScene.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    static TempDir dir;
    // The sound manager opens the mixer on its silent driver.
    static const bool silent = ::setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;
    (void)silent;
    theLogger = &logger;
    const std::string path = dir.file("fuzz.WEX");
    WriteWholeFile(path, std::string((const char*)data, size));

    {
        H_CRTWexel app;
        if (app.Open(path, AnyFrame()) != 1) std::abort();
        auto* scene = new WexFileScene(app.GetDataFileMutex());
        // Opening the mixer takes over a tenth of a second, so one load in 50 has the sound
        // manager take the sounds; the others drop them, as a scene without one does.
        static unsigned loads = 0;
        if (loads++ % 50 == 0) scene->CreateSoundManager();
        if (app.Load(scene))
        {
            H_CDibList& images = *scene->GetDibList();
            for (int32_t i = 0; i < images.GetCount(); ++i)
            {
                H_CDibStruct* image = images.GetDibStruct(i);
                if (image->Lock() > 0) image->Unlock();
            }
        }
        // A scene the application object did not create stays the caller's; destroying it tells
        // the application object.
        delete scene;
        H_CDibStruct::UnloadAllCached();
    }
    std::string out;
    (void)dumpWexFile(path, out);
    H_CDibStruct::UnloadAllCached();
    return 0;
}
