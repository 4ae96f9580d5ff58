// The image widget's preload, which an image worker's thread runs: the images of the flagged frame
// by every state are loaded, those of an unflagged one are not, and the frame shows what it showed.
// In a file of its own so that the thread-sanitizer build runs it.
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include <string>
#include <thread>

namespace
{
using FramePreloadTest = FrameSceneTest;
} // namespace

TEST_F(FramePreloadTest, PreloadingLoadsTheFlaggedImagesAndStoresNothing)
{
    WexWriter writer;
    for (int i = 0; i < 6; ++i)
        writer.addImage(FilledImage("img" + std::to_string(i) + ".bmp", 2, 2, (uint8_t)i, 0, 0));
    WexFrameFields f;
    f.baseImage = 0;
    f.frameCount = 3;
    f.stateCount = 2;
    f.fileFlags = kWexFramePreload | kWexFrameAllStates;
    writer.addFrame(FrameHeader(1), f);
    f.fileFlags = kWexFrameAllStates;
    writer.addFrame(FrameHeader(2), f);
    Load(writer);
    auto loaded = [&]
    {
        std::string out;
        for (int i = 0; i < 6; ++i)
            out += Entry(i)->IsLoaded() ? '1' : '0';
        return out;
    };
    H_CDibStruct::UnloadAllCached();
    ASSERT_EQ(loaded(), "000000");

    FrameAt(2)->PreloadImages();
    EXPECT_EQ(loaded(), "000000");

    // Frame 1 by every state, from an image worker's thread.
    H_CRTFrame* frame = FrameAt(1);
    frame->SetFrameNoRedraw(1);
    const int32_t index = frame->GetCurrentImageIndex();
    std::thread worker([&] { frame->PreloadImages(); });
    worker.join();
    EXPECT_EQ(loaded(), "001100");
    EXPECT_EQ(frame->GetCurrentImageIndex(), index);
}
