// What the text box's tests share: fonts written by the data kit's writer and loaded through a
// data-kit scene that shows its frame pool, and boxes made in code as the map view makes them,
// destroyed before their scene.
#pragma once

#include "Source/RunTime/runtime/TextBox.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tools/datakit/WexWriter.h"

#include <memory>
#include <string>
#include <vector>

// The data kit's scene with its spare colour frames counted.
class PoolCountingScene : public WexFileScene
{
public:
    using WexFileScene::WexFileScene;
    size_t GetPoolSize() const { return m_framePool.size(); }
};

class TextBoxSceneTest : public FrameSceneTest
{
protected:
    void TearDown() override
    {
        m_boxes.clear();
        FrameSceneTest::TearDown();
    }

    // Writes the file and loads it into a pool-counting scene, which becomes current.
    void LoadScene()
    {
        const std::string path = m_dir.file("ui.WEX");
        std::string reason;
        ASSERT_TRUE(m_writer.write(path, &reason)) << reason;
        ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
        auto* scene = new PoolCountingScene(m_app->GetDataFileMutex());
        ASSERT_EQ(m_app->Load(scene), 1);
        m_scene = scene;
        m_poolScene = scene;
    }

    int16_t AddFont(WexFontFields font, int16_t resId)
    {
        WexHeaderFields fields;
        fields.type = kFontWexID;
        fields.resId = resId;
        return m_writer.addFont(fields, font);
    }

    // A box the test keeps, made with Init and turned on.
    H_CRTTextBox* MakeBox(int16_t font, const std::string& text, int32_t x, int32_t y,
                          int32_t alignment = kTextAlignLeft, int32_t boxWidth = -1, int32_t boxHeight = -1,
                          bool editable = false, uint16_t zoomFilter = kFrameEveryZoomLevel)
    {
        auto box = std::make_unique<H_CRTTextBox>();
        box->SetBoxSize(boxWidth, boxHeight);
        box->SetEditable(editable);
        box->Init(H_CRTFont::GetFontAt(font), text, x, y, alignment, nullptr, zoomFilter);
        box->TurnOn();
        m_boxes.push_back(std::move(box));
        return m_boxes.back().get();
    }

    WexWriter m_writer;
    PoolCountingScene* m_poolScene = nullptr;
    std::vector<std::unique_ptr<H_CRTTextBox>> m_boxes;
};
