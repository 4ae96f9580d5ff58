// What the frame's tests share: a UI data file written by the data kit's writer and loaded through
// the data kit's scene on a small window under SDL's dummy driver, the frames found by resource id,
// images of one colour, and a probe frame that shows the protected fields a frame copies into it.
#pragma once

#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "platform/MessageBox.h"
#include "tests/Source/addraw/DisplayWindowTest.h"
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

inline std::string RectText(const H_CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A 24-bit image filled with one colour (blue, green, red).
inline WexImage FilledImage(const std::string& name, int32_t width, int32_t height, uint8_t b, uint8_t g,
                            uint8_t r)
{
    WexImage image = WexImage::blank(name, width, height, 24);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* p = image.at(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return image;
}

inline WexHeaderFields FrameHeader(int16_t resId, int32_t x = 0, int32_t y = 0, int32_t width = 0,
                                   int32_t height = 0)
{
    WexHeaderFields fields;
    fields.type = kFrameWexID;
    fields.resId = resId;
    fields.x = x;
    fields.y = y;
    fields.width = width;
    fields.height = height;
    fields.label = "frame" + std::to_string(resId);
    return fields;
}

// A frame of its own class, so that a test reads what CopyTo carried over and can turn the
// animation backward, which no record can.
class FrameProbe : public H_CRTFrame
{
public:
    using H_CRTFrame::m_bAlpha;
    using H_CRTFrame::m_cAlphaStepFrame;
    using H_CRTFrame::m_cAlphaStepState;
    using H_CRTFrame::m_iBaseImage;
    using H_CRTFrame::m_iFirstFrame;
    using H_CRTFrame::m_iLastFrame;
    using H_CRTFrame::m_pHolds;
    using H_CRTFrame::m_ptSourceOffset;
    using H_CRTFrame::m_rcHit;
    using H_CRTFrame::m_sHoldCount;
    using H_CRTFrame::m_uAnimPeriod;
    using H_CRTFrame::m_uFlags;
    using H_CRTFrame::m_uReserved;
    using H_CRTFrame::m_uZoomFilter;

    void RunBackward() { m_uFlags &= ~kFrameForward; }
};

// Takes the commands its children submit: (id, parameter) pairs.
class CommandTaker : public H_CRunTimeWexel
{
public:
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override
    {
        m_commands.emplace_back(id, parameter);
        return RT_HANDLED;
    }
    std::vector<std::pair<uint32_t, intptr_t>> m_commands;
};

class FrameSceneTest : public DisplayWindowTest
{
protected:
    void SetUp() override
    {
        DisplayWindowTest::SetUp();
        platform::setMessageBoxLogHook([](const char*, const char*) {});
    }
    void TearDown() override
    {
        platform::setMessageBoxLogHook(nullptr);
        delete H_CRTWexel::GetCurrentScene();
        H_CDibStruct::UnloadAllCached();
        H_CDibStruct::SetDisplay32Bit(false);
        DisplayWindowTest::TearDown();
    }

    // Writes the file and loads it into a new data-kit scene, which becomes current.
    void Load(const WexWriter& writer)
    {
        const std::string path = m_dir.file("ui.WEX");
        std::string reason;
        ASSERT_TRUE(writer.write(path, &reason)) << reason;
        ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
        auto* scene = new WexFileScene(m_app->GetDataFileMutex());
        ASSERT_EQ(m_app->Load(scene), 1);
        ASSERT_EQ(H_CRTWexel::GetCurrentScene(), scene);
        m_scene = scene;
    }

    // The top-level frame with the resource id; null when none was loaded.
    H_CRTFrame* FrameAt(int16_t resId)
    {
        return dynamic_cast<H_CRTFrame*>(m_scene->GetScreenList().FindChild(resId));
    }

    H_CDibStruct* Entry(int32_t index) { return m_scene->GetDibList()->GetDibStruct(index); }

    TempDir m_dir;
};
