// The wexgen command and its description: a description gives the file that the writer makes of
// the same content, and a bad description is refused with its line and writes nothing.
#include "tests/support/TempDir.h"
#include "tools/datakit/WexGenCommand.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

int RunWexgen(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    std::vector<const char*> argv{"wexgen"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return runWexgen((int)argv.size(), argv.data(), out, err);
}

TEST(WexGen, ADescriptionGivesTheFileTheWriterMakesOfTheSameContent)
{
    TempDir dir;
    const std::string description =
        "# a screen with a panel\r\n"
        "header version 1 1 94 380\n"
        "header window 640 480\n"
        "scene 1 2 3 4 5\n"
        "uiversion 7\n"
        "ids 10 20\n"
        "strings untyped\n"
        "group 10 0 0 800 600 label \"Main screen\" tip \"The main screen\"\n"
        "    group 11 5 6 70 80 depth -2 sound 17001 font 3 modal absorb hidden alttip Long\n"
        "    end\n"
        "    group 12 1 1 0 0\n"
        "    endall\n";
    WriteWholeFile(dir.file("ui.wexd"), description);
    std::string out, err;
    ASSERT_EQ(RunWexgen({dir.file("ui.wexd"), dir.file("ui.WEX")}, out, err), 0) << err;
    EXPECT_TRUE(err.empty()) << err;

    WexWriter expected;
    expected.scriptNumber = 380;
    expected.windowWidth = 640;
    expected.windowHeight = 480;
    expected.sceneWords = {1, 2, 3, 4, 5};
    expected.uiDataVersion = 7;
    expected.idList = {10, 20};
    expected.typedStringList = false;
    WexHeaderFields screen;
    screen.resId = 10;
    screen.width = 800;
    screen.height = 600;
    screen.label = "Main screen";
    screen.toolTip = "The main screen";
    expected.beginGroup(screen);
    WexHeaderFields panel;
    panel.resId = 11;
    panel.x = 5;
    panel.y = 6;
    panel.width = 70;
    panel.height = 80;
    panel.depth = -2;
    panel.soundId = 17001;
    panel.fontIndex = 3;
    panel.startHidden = 1;
    panel.altToolTip = "Long";
    expected.beginGroup(panel, 1, 1);
    expected.endGroup();
    WexHeaderFields inner;
    inner.resId = 12;
    inner.x = 1;
    inner.y = 1;
    expected.beginGroup(inner);
    expected.endAll();
    const std::vector<uint8_t> bytes = expected.bytes();
    EXPECT_EQ(ReadWholeFile(dir.file("ui.WEX")), std::string(bytes.begin(), bytes.end()));
}

TEST(WexGen, ABadDescriptionIsRefusedWithItsLineAndWritesNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"frame 1 0 0 1 1\n", "d.wexd:1: error: unknown statement 'frame'"},
        {"group 1 0 0 10\n", "d.wexd:1: error: expected 'group ID X Y WIDTH HEIGHT' and options"},
        {"group 40000 0 0 1 1\nend\n", "d.wexd:1: error: the id must be -32768..32767"},
        {"group 1 0 0 -1 1\nend\n", "d.wexd:1: error: the width and height must not be negative"},
        {"group 1 0 0 1 1 shiny\nend\n", "d.wexd:1: error: unknown group option 'shiny'"},
        {"group 1 0 0 1 1 depth\nend\n", "d.wexd:1: error: 'depth' needs a number from -32768 to 32767"},
        {"group 1 0 0 1 1 label \"open\nend\n", "d.wexd:1: error: unterminated quote"},
        {"\nend\n", "d.wexd:2: error: 'end' without a group to end"},
        {"group 1 0 0 1 1\n\ngroup 2 0 0 1 1\nend\n",
         "d.wexd:1: error: this group is not ended ('end' is missing)"},
        {"header colour 3\n", "d.wexd:1: error: expected 'header version A B C SCRIPT'"},
        {"scene 1 2 3\n", "d.wexd:1: error: expected 'scene' and five numbers"},
        {"ids 1 x\n", "d.wexd:1: error: expected 'ids' and numbers from 0 to 4294967295"},
        {"strings maybe\n", "d.wexd:1: error: expected 'strings typed' or 'strings untyped'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string path = dir.file("d.wexd");
        WriteWholeFile(path, c.text);
        std::string out, err;
        EXPECT_EQ(RunWexgen({path, dir.file("out.WEX")}, out, err), 1);
        EXPECT_EQ(err.rfind(dir.path() + "/" + c.message, 0), 0u) << err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.WEX")));
    }
}

TEST(WexGen, UsageAndAnUnreadableDescription)
{
    std::string out, err;
    EXPECT_EQ(RunWexgen({}, out, err), 2);
    EXPECT_NE(err.find("usage: wexgen <description> <out.WEX>"), std::string::npos);
    TempDir dir;
    err.clear();
    EXPECT_EQ(RunWexgen({dir.file("missing.wexd"), dir.file("out.WEX")}, out, err), 1);
    EXPECT_EQ(err.rfind(dir.file("missing.wexd") + ": error: ", 0), 0u) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.WEX")));
}

} // namespace
