// What the list box's and the combo box's tests share: list records written by the data kit's
// writer over a font of the same file, loaded into a data-kit scene that also keeps every dirty
// rectangle exactly as it was registered, and an owner that counts the notices it hears.
#pragma once

#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The font's glyphs are all this wide, and lines this far apart unless a test asks otherwise.
constexpr int32_t kListGlyphWidth = 6;
constexpr int32_t kListLineHeight = 16;
constexpr int32_t kListGlyphs = 214;

// The registry merges what it is given; this scene also keeps each rectangle as it came.
class RecordingScene : public WexFileScene
{
public:
    using WexFileScene::WexFileScene;
    void RegisterDirtyRect(const H_CRect& rect, const char* label, int16_t resId) override
    {
        m_registered.push_back(rect);
        WexFileScene::RegisterDirtyRect(rect, label, resId);
    }
    std::vector<H_CRect> m_registered;
};

// Counts the changes and scrolls its children report.
class ListOwner : public H_CRunTimeWexel
{
public:
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override
    {
        ++m_changes;
        m_lastChanged = child;
    }
    int ChildNotification_HasScrolled(H_CRunTimeWexel* child) override
    {
        ++m_scrolls;
        return RT_HANDLED;
    }
    int m_changes = 0;
    int m_scrolls = 0;
    H_CRunTimeWexel* m_lastChanged = nullptr;
};

// A container's header: the record writers give it their own type.
inline WexHeaderFields ListHeader(int16_t resId, int32_t x, int32_t y, int32_t width, int32_t height)
{
    WexHeaderFields fields = FrameHeader(resId, x, y, width, height);
    fields.type = kWexDefaultRecordType;
    fields.label = "list" + std::to_string(resId);
    return fields;
}

class ListSceneTest : public FrameSceneTest
{
protected:
    // A font of one colour whose every glyph is kListGlyphWidth wide and glyphHeight tall, over a
    // strip of one solid colour (blue, green, red); its font index.
    int16_t AddFont(int32_t lineSpacing, int32_t glyphHeight = 12, uint8_t blue = 0, uint8_t green = 0,
                    uint8_t red = 200)
    {
        WexFontFields font;
        font.name = "font" + std::to_string(m_fontCount);
        font.glyphHeight = glyphHeight;
        font.lineSpacing = lineSpacing;
        font.widths.assign(kListGlyphs, kListGlyphWidth);
        WexImage strip = WexImage::blank(font.name + ".bmp", kListGlyphs * kListGlyphWidth, glyphHeight, 24);
        for (int32_t y = 0; y < glyphHeight; ++y)
            for (int32_t x = 0; x < kListGlyphs * kListGlyphWidth; ++x)
            {
                uint8_t* p = strip.at(x, y);
                p[0] = blue;
                p[1] = green;
                p[2] = red;
            }
        std::string error;
        font.imageIndex = m_writer.addImage(strip, &error);
        EXPECT_GE(font.imageIndex, 0) << error;
        WexHeaderFields fields;
        fields.type = kFontWexID;
        fields.resId = static_cast<int16_t>(950 + m_fontCount++);
        return m_writer.addFont(fields, font);
    }

    // A text child at (x, y) inside its group, of the size given; templates start hidden.
    void AddText(int16_t resId, int16_t font, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool startHidden, int16_t color = 0)
    {
        WexHeaderFields fields = FrameHeader(resId, x, y, width, height);
        fields.type = kTextOutWexID;
        fields.fontIndex = font;
        fields.startHidden = startHidden ? 1 : 0;
        fields.label = "text" + std::to_string(resId);
        WexTextFields text;
        text.color = color;
        m_writer.addText(fields, text);
    }

    // A frame without an image, of the size given.
    void AddPlainFrame(int16_t resId, int32_t x, int32_t y, int32_t width, int32_t height, bool startHidden)
    {
        WexHeaderFields fields = FrameHeader(resId, x, y, width, height);
        fields.startHidden = startHidden ? 1 : 0;
        m_writer.addFrame(fields, WexFrameFields());
    }

    // A list box at (x, y) with a text template as wide as the list and one line high.
    void AddTextList(int16_t resId, int16_t font, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t lineHeight = kListLineHeight, int32_t scrollSound = -1)
    {
        m_writer.beginListBox(ListHeader(resId, x, y, width, height), scrollSound);
        AddText(kListTextTemplateResID, font, 0, 0, width, lineHeight, true);
        m_writer.endGroup();
    }

    // Loads the file written so far into a recording scene, which becomes current.
    void LoadScene()
    {
        const std::string path = m_dir.file("ui.WEX");
        std::string reason;
        ASSERT_TRUE(m_writer.write(path, &reason)) << reason;
        ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
        auto* scene = new RecordingScene(m_app->GetDataFileMutex());
        ASSERT_EQ(m_app->Load(scene), 1);
        ASSERT_EQ(H_CRTWexel::GetCurrentScene(), scene);
        m_scene = scene;
        m_recording = scene;
    }

    template <class T> T* Top(int16_t resId)
    {
        return dynamic_cast<T*>(m_scene->GetScreenList().FindChild(resId));
    }

    static std::string ItemText(H_CRTListBox* list, int32_t index)
    {
        auto* text = dynamic_cast<H_CRTTextOut*>(list->GetItem(index));
        return text ? text->GetText() : std::string("?");
    }

    WexWriter m_writer;
    RecordingScene* m_recording = nullptr;
    int m_fontCount = 0;
};
