// The UI data file read from files that the data kit's writer made: the header's version check,
// the scene record, the end records and nesting, the factory's failures removing their top-level
// screen, the scene's own record types, loading without a scene, the id list and the string list.
#include "tests/support/AnyFrame.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexWriter.h"

#include "Source/RunTime/runtime/StringList.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "lib/Packet.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

#include <string>
#include <vector>

namespace
{

// Boxes shown during a test, each kept as "title|text". It lives at file scope because the hook is
// a plain function and cannot reach the fixture. Tests that count boxes depend on it being empty
// when they begin.
std::vector<std::string> g_boxes;
void RecordBox(const char* title, const char* text)
{
    // A null title or text is stored as an empty string, since building a std::string from a null
    // pointer is undefined.
    g_boxes.push_back(std::string(title ? title : "") + "|" + (text ? text : ""));
}

// Whatever is not passed here keeps the defaults of WexHeaderFields; a test that needs a label or
// a tool tip sets it on the returned value.
WexHeaderFields Fields(uint32_t type, int16_t resId, int32_t x = 0, int32_t y = 0, int32_t w = 0,
                       int32_t h = 0)
{
    WexHeaderFields f;
    f.type = type;
    f.resId = resId;
    f.x = x;
    f.y = y;
    f.width = w;
    f.height = h;
    return f;
}

class WexFileTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ToolkitSceneTest::SetUp();
        g_boxes.clear();
        platform::setMessageBoxLogHook(&RecordBox);
        // This reaches m_writer only. A test that writes a file with a writer of its own has to
        // set the flag again.
        m_writer.writeBlocks = false;
    }
    // Deletes whichever scene is current, whether that is a loaded one or the one from before a
    // refused load. A test must therefore not delete a scene that has become current. When none is
    // current, deleting null does nothing.
    void TearDown() override
    {
        platform::setMessageBoxLogHook(nullptr);
        // A loaded scene belongs to the loader.
        delete H_CRTWexel::GetCurrentScene();
        ToolkitSceneTest::TearDown();
    }

    // With the default name, a second call in the same test goes to the same path. A failed write
    // is reported with the writer's error text, but the path is still returned, so the test
    // carries on and its load shows the consequences.
    std::string WriteFile(const WexWriter& writer, const char* name = "ui.WEX")
    {
        std::string path = m_dir.file(name);
        std::string error;
        EXPECT_TRUE(writer.write(path, &error)) << error;
        return path;
    }

    // Loads the file into a new scene: what Load answered.
    int LoadInto(const std::string& path, H_CRTScene*& scene)
    {
        // Open is expected to answer 1 even when nothing exists at the path: the missing-file test
        // comes through here too, and its failure is reported by Load.
        EXPECT_EQ(m_app->Open(path, AnyFrame()), 1);
        scene = new H_CRTScene;
        int answer = m_app->Load(scene);
        // Who frees the scene depends on whether it became current, not on the answer. A refused
        // header leaves the previous scene current, so the new one is freed here and the caller
        // gets null. A failure among the records also answers 0, but the new scene is current by
        // then; deleting it would leave the toolkit with a dangling pointer.
        if (H_CRTWexel::GetCurrentScene() != scene)
        {
            delete scene;
            scene = nullptr;
        }
        else
            m_scene = scene;
        return answer;
    }

    TempDir m_dir;
    WexWriter m_writer;
};

TEST_F(WexFileTest, AnotherVersionAsksAndHeadlessRefusesKeepingThePreviousScene)
{
    struct Case
    {
        const char* name;
        uint32_t major, minor, build, script;
    };
    // Each row differs from 1.1.94 script 381 in a single number, so each number is shown to
    // matter by itself. Major and minor are higher than expected while build and script are lower:
    // the check is for equality, not for a minimum.
    const Case cases[] = {{"major", 2, 1, 94, 381},
                          {"minor", 1, 2, 94, 381},
                          {"build", 1, 1, 93, 381},
                          {"script", 1, 1, 94, 380}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The count of exactly one box below is per case, so boxes from the case before must go
        // first.
        g_boxes.clear();
        WexWriter writer;
        writer.writeBlocks = false;
        writer.versionMajor = c.major;
        writer.versionMinor = c.minor;
        writer.versionBuild = c.build;
        writer.scriptNumber = c.script;
        std::string path = WriteFile(writer);
        // A refused load leaves m_scene alone, so each round compares against the same scene.
        H_CRTScene* previous = m_scene;
        H_CRTScene* scene = nullptr;
        EXPECT_EQ(LoadInto(path, scene), 0);
        EXPECT_EQ(H_CRTWexel::GetCurrentScene(), previous);
        // An assertion rather than an expectation, because g_boxes[0] is read next.
        ASSERT_EQ(g_boxes.size(), 1u);
        char expected[512];
        std::snprintf(
            expected, sizeof(expected),
            "DANGER: This wex file seems way out of date.\n\nWexel file %s contains\n    version %u.%u.%u "
            "script %u\nApplication expected\n    version 1.1.94 script 381.\n\nPush YES to use anyway.",
            path.c_str(), c.major, c.minor, c.build, c.script);
        // A search instead of a comparison, since the stored entry begins with the box's title and
        // a bar.
        EXPECT_NE(g_boxes[0].find(expected), std::string::npos) << g_boxes[0];

        // The header's own reader answers 7 for the refusal.
        platform::File file;
        ASSERT_TRUE(file.open(path, platform::File::modeRead));
        H_CWexFileHeader header;
        EXPECT_EQ(header.Read(&file, path), 7);
    }
}

TEST_F(WexFileTest, AShortFileFailsWithoutAMessageAndAMissingOneSaysSo)
{
    std::vector<uint8_t> bytes = m_writer.bytes();
    std::string path = m_dir.file("short.WEX");
    // Keeps the first 99 bytes of a valid file. The writer has to produce at least that many, or
    // the end iterator would lie beyond the vector.
    WriteWholeFile(path, std::string(bytes.begin(), bytes.begin() + 99));
    H_CRTScene* scene = nullptr;
    EXPECT_EQ(LoadInto(path, scene), 0);
    EXPECT_TRUE(g_boxes.empty());

    EXPECT_EQ(LoadInto(m_dir.file("missing.WEX"), scene), 0);
    // The short file left the list empty, so this one box belongs to the missing file.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "File Not Found|Unable to load data file " + m_dir.file("missing.WEX"));
}

TEST_F(WexFileTest, OpenNeedsAFrameAndAPath)
{
    EXPECT_EQ(m_app->Open("ui.WEX", nullptr), 0);
    EXPECT_EQ(m_app->Open("", AnyFrame()), 0);
    EXPECT_TRUE(m_log->contains("a path to the UI data file is needed"));
    // Load has no opened file to read and must refuse. The scene can live on the stack only
    // because of that: had it become current, TearDown would delete it.
    H_CRTScene scene;
    EXPECT_EQ(m_app->Load(&scene), 0);
}

TEST_F(WexFileTest, TheHeaderAndSceneRecordReachTheApplicationAndTheScene)
{
    m_writer.windowWidth = 1024;
    m_writer.windowHeight = 768;
    m_writer.windowStyle = 1;
    m_writer.debugRect = {1, 2, 3, 4};
    // Five different values, so that reading the last word back as 9 also shows that the words
    // before it were stepped over correctly.
    m_writer.sceneWords = {5, 6, 7, 8, 9};
    H_CRTScene* scene = nullptr;
    ASSERT_EQ(LoadInto(WriteFile(m_writer), scene), 1);
    EXPECT_EQ(m_app->GetDirectDrawFlag(), 1u);
    int32_t w = 0, h = 0;
    m_app->GetWindowSize(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(m_app->GetWindowStyleFlag(), 1u);
    H_CRect rect{};
    m_app->GetHeaderRect(&rect);
    // 1 + 2 + 3 + 4 = 10 covers all four sides in one check, whatever their order.
    EXPECT_EQ(rect.left + rect.top + rect.right + rect.bottom, 10);
    ASSERT_NE(scene->GetSceneRecord(), nullptr);
    EXPECT_EQ(scene->GetSceneRecord()->m_uType, kWexTypeScene);
    EXPECT_EQ(scene->GetSceneRecord()->m_auWords[4], 9u);
    // A file without container records still loads with answer 1; it just gives a scene without
    // screens.
    EXPECT_EQ(scene->GetScreenList().GetCount(), 0);
}

TEST_F(WexFileTest, EndRecordsCloseOneGroupOrAllOfThem)
{
    // A screen holding an empty panel (its 102 follows at once) and a panel whose child panel
    // ends everything with a 101.
    m_writer.beginGroup(Fields(106, 10, 100, 50, 200, 100));
    m_writer.beginGroup(Fields(106, 11, 10, 10, 20, 20));
    m_writer.endGroup();
    m_writer.beginGroup(Fields(106, 12, 30, 30, 20, 20));
    m_writer.beginGroup(Fields(106, 13, 1, 1, 5, 5));
    // Three groups are open at this point, 13 inside 12 inside 10. This one record closes them
    // all, and the load must still count as a success.
    m_writer.endAll();
    H_CRTScene* scene = nullptr;
    ASSERT_EQ(LoadInto(WriteFile(m_writer), scene), 1);

    ASSERT_EQ(scene->GetScreenList().GetCount(), 1);
    auto* screen = dynamic_cast<H_CRTGroup*>(scene->GetScreenList().ChildAt(0));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ResID, 10);
    ASSERT_EQ(screen->GetChildren().GetCount(), 2);
    // FindChild looks a child up by its record id, where ChildAt goes by position, so these two
    // lines do not depend on the order of the siblings.
    auto* empty = dynamic_cast<H_CRTGroup*>(screen->GetChildren().FindChild(11));
    auto* outer = dynamic_cast<H_CRTGroup*>(screen->GetChildren().FindChild(12));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(empty->GetChildren().GetCount(), 0);
    ASSERT_EQ(outer->GetChildren().GetCount(), 1);
    // Children are placed at their offset from the container.
    H_CRunTimeWexel* inner = outer->GetChildren().ChildAt(0);
    // The offsets add up over the levels: 100 from the screen, 30 from panel 12 and 1 of its own
    // give 131, and 50 + 30 + 1 = 81 downwards. The stored position is thus not relative to the
    // direct parent.
    EXPECT_EQ(inner->m_iX, 100 + 30 + 1);
    EXPECT_EQ(inner->m_iY, 50 + 30 + 1);
}

TEST_F(WexFileTest, ARecordTheFactoryCannotMakeRemovesItsScreenAndEndsTheRecords)
{
    // Four types that the factory makes nothing from; each gets a fresh file and a fresh scene.
    for (uint32_t type : {103u, 104u, 105u, 999u})
    {
        SCOPED_TRACE(type);
        WexWriter writer;
        writer.writeBlocks = false;
        writer.beginGroup(Fields(106, 20, 0, 0, 10, 10));
        writer.endGroup();
        writer.beginGroup(Fields(106, 21, 0, 0, 10, 10));
        writer.beginGroup(Fields(106, 22, 0, 0, 10, 10));
        // The bad record sits two levels down, in panel 22 of screen 21. The failure has to travel
        // up through 22 and take the whole of 21 with it, not just the panel.
        writer.addRecord(Fields(type, 23), {});
        writer.endGroup();
        writer.endGroup();
        writer.beginGroup(Fields(106, 24, 0, 0, 10, 10));
        writer.endGroup();
        H_CRTScene* scene = nullptr;
        EXPECT_EQ(LoadInto(WriteFile(writer), scene), 0);
        // Unlike a refused header, a failure among the records comes after the new scene has
        // become current, so LoadInto keeps it although the answer is 0.
        ASSERT_NE(scene, nullptr);
        // Screen 20 was complete before the fault and stays, 21 is removed, and 24 is never made
        // because the records end at the fault.
        ASSERT_EQ(scene->GetScreenList().GetCount(), 1);
        EXPECT_EQ(scene->GetScreenList().ChildAt(0)->ResID, 20);
    }
}

TEST_F(WexFileTest, AShortContainerPayloadFailsItsScreen)
{
    m_writer.addRecord(Fields(106, 30), {1, 0, 0, 0}, 8);
    H_CRTScene* scene = nullptr;
    EXPECT_EQ(LoadInto(WriteFile(m_writer), scene), 0);
    ASSERT_NE(scene, nullptr);
    // No screen came before the broken one, so removing it leaves the list empty.
    EXPECT_EQ(scene->GetScreenList().GetCount(), 0);
}

TEST_F(WexFileTest, ContainersNestAtMostSixtyFourDeep)
{
    // The two sides of the limit, with the screen itself counted as the first level.
    for (int depth : {64, 65})
    {
        SCOPED_TRACE(depth);
        WexWriter writer;
        writer.writeBlocks = false;
        // Every group is opened before the first is closed, which gives one chain with ids from 0
        // to depth - 1.
        for (int i = 0; i < depth; ++i)
            writer.beginGroup(Fields(106, static_cast<int16_t>(i), 0, 0, 10, 10));
        for (int i = 0; i < depth; ++i)
            writer.endGroup();
        H_CRTScene* scene = nullptr;
        EXPECT_EQ(LoadInto(WriteFile(writer), scene), depth == 64 ? 1 : 0);
        ASSERT_NE(scene, nullptr);
        // Only the outermost group is a screen, so 64 levels give a count of 1. At 65 the
        // innermost fails and the screen goes with it, as with a record that the factory cannot
        // make.
        EXPECT_EQ(scene->GetScreenList().GetCount(), depth == 64 ? 1 : 0);
    }
}

TEST_F(WexFileTest, TheScenesOwnRecordTypes)
{
    // A sound without a sound manager is read and dropped; a cursor record becomes the cursor.
    m_writer.addRecord(Fields(132, 17000), std::vector<uint8_t>(16, 0));
    m_writer.beginGroup(Fields(124, 300, 0, 0, 32, 32));
    // The cursor's image.
    m_writer.addFrame(Fields(107, 314, 0, 0, 32, 32), WexFrameFields{});
    m_writer.endGroup();
    m_writer.beginGroup(Fields(106, 40, 0, 0, 10, 10));
    m_writer.endGroup();
    H_CRTScene* scene = nullptr;
    ASSERT_EQ(LoadInto(WriteFile(m_writer), scene), 1);
    EXPECT_NE(scene->GetCursor(), nullptr);
    EXPECT_TRUE(H_CRTScene::IsSystemCursorHidden());
    // The sound and the cursor do not count as screens; only the container with id 40 reaches the
    // list.
    ASSERT_EQ(scene->GetScreenList().GetCount(), 1);
    EXPECT_EQ(scene->GetScreenList().ChildAt(0)->ResID, 40);

    // An image list among the records stops them instead of being asked for for ever.
    WexWriter misplaced;
    misplaced.writeBlocks = false;
    // The image list comes first, so screen 41 behind it must not be made.
    misplaced.addRecord(Fields(109, 8), {});
    misplaced.beginGroup(Fields(106, 41, 0, 0, 10, 10));
    misplaced.endGroup();
    // Makes sure that the line looked for below comes from the second load.
    m_log->clear();
    EXPECT_EQ(LoadInto(WriteFile(misplaced, "misplaced.WEX"), scene), 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetScreenList().GetCount(), 0);
    EXPECT_TRUE(m_log->contains("an image list among the scene's records"));
}

TEST_F(WexFileTest, LoadingTheCurrentSceneAgainIsRefused)
{
    std::string path = WriteFile(m_writer);
    H_CRTScene* scene = nullptr;
    ASSERT_EQ(LoadInto(path, scene), 1);
    m_log->clear();
    // Load is called directly because LoadInto would make a new scene. The refusal must leave the
    // current scene alive, as TearDown still deletes it.
    EXPECT_EQ(m_app->Load(scene), 0);
    EXPECT_EQ(H_CRTWexel::GetCurrentScene(), scene);
    EXPECT_TRUE(m_log->contains("the scene given is the current scene"));
}

TEST_F(WexFileTest, WithoutASceneTheFileIsSearchedForItsSceneRecord)
{
    m_writer.beginGroup(Fields(106, 50, 0, 0, 10, 10));
    m_writer.endGroup();
    ASSERT_EQ(m_app->Open(WriteFile(m_writer), AnyFrame()), 1);
    // With null the loader makes the scene itself. Load returns only a number, so the scene is
    // fetched through GetCurrentScene.
    ASSERT_EQ(m_app->Load(nullptr), 1);
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    ASSERT_NE(scene, nullptr);
    // Keeps the fixture's pointer in step with the current scene, as LoadInto does after a load.
    m_scene = scene;
    ASSERT_EQ(scene->GetScreenList().GetCount(), 1);
    EXPECT_EQ(scene->GetScreenList().ChildAt(0)->ResID, 50);
}

TEST_F(WexFileTest, TheIdListReadsItsCountAndItsIds)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // 0 is success, 7 means that the count itself could not be read, and 1 that the ids ran
        // out before the count was reached.
        int answer;
        // The count after the read. A failed read keeps nothing: three ids announced and one
        // present give 0, not 1.
        int count;
    };
    // The count is a signed 32-bit number with its low byte first, followed by four bytes for each
    // id. FF FF FF FF is therefore -1 and gives an empty list without an error, while FF FF FF 7F
    // is 2147483647 and fails like any list that is cut short.
    const Case cases[] = {
        {"two ids", {2, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 2},
        {"no count", {2, 0}, 7, 0},
        {"ids cut short", {3, 0, 0, 0, 7, 0, 0, 0}, 1, 0},
        {"a count of zero", {0, 0, 0, 0}, 0, 0},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
        {"a count far beyond the file", {0xFF, 0xFF, 0xFF, 0x7F}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = m_dir.file("ids");
        WriteWholeFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        platform::File file;
        ASSERT_TRUE(file.open(path, platform::File::modeRead));
        H_CIdList ids;
        EXPECT_EQ(ids.Read(&file), c.answer);
        EXPECT_EQ(ids.GetCount(), c.count);
        EXPECT_EQ(ids.GetAt(-1), -1);
        // One past the last id; for an empty list this is index 0.
        EXPECT_EQ(ids.GetAt(c.count), -1);
        if (c.count == 2)
        {
            EXPECT_EQ(ids.GetAt(0), 7);
            // Ids are read as unsigned, so FF FF FF FF comes back as 4294967295, although the same
            // bytes as a count mean -1.
            EXPECT_EQ(ids.GetAt(1), 0xFFFFFFFFll);
        }
    }
}

TEST_F(WexFileTest, TheStringListReadsTypedAndUntypedPacketsAndKeepsWhatCameBeforeAFault)
{
    for (bool typed : {true, false})
    {
        SCOPED_TRACE(typed);
        WexWriter writer;
        writer.typedStringList = typed;
        // A text gets the next free index when first seen and the same index when asked for again.
        // The empty text has the fixed index 0xFFFFFFFF and takes no entry, which is why the list
        // read back holds two strings after four calls.
        EXPECT_EQ(writer.stringIndex("Board"), 0u);
        EXPECT_EQ(writer.stringIndex("Quit"), 1u);
        EXPECT_EQ(writer.stringIndex("Board"), 0u);
        EXPECT_EQ(writer.stringIndex(""), 0xFFFFFFFFu);
        std::vector<uint8_t> bytes = writer.stringListPacket();
        Packet packet(bytes.data(), static_cast<int>(bytes.size()));
        StringList strings;
        strings.ReadFromPacket(packet, 0);
        EXPECT_EQ(strings.getUsedSize(), 2);
        EXPECT_EQ(strings.GetString(0), "Board");
        EXPECT_EQ(strings.GetString(1), "Quit");
        // An index outside the list, on either side, gives an empty string.
        EXPECT_EQ(strings.GetString(2), "");
        EXPECT_EQ(strings.GetString(-1), "");
        EXPECT_FALSE(m_log->contains("Magic error"));

        // The last two bytes are the end magic's value.
        bytes[bytes.size() - 1] ^= 0xFF;
        Packet damaged(bytes.data(), static_cast<int>(bytes.size()));
        StringList kept;
        kept.ReadFromPacket(damaged, 0);
        // The strings come before the end magic, so both have been read by the time the fault is
        // noticed, and they stay.
        EXPECT_EQ(kept.getUsedSize(), 2);
        EXPECT_TRUE(m_log->contains("Magic error reading packet"));
        // Without this the second round would find the first round's message and fail its check
        // that no magic error was logged.
        m_log->clear();
    }
}

TEST_F(WexFileTest, RecordTextsComeFromTheScenesStringList)
{
    WexHeaderFields f = Fields(106, 60, 0, 0, 10, 10);
    f.label = "Board";
    f.toolTip = "Quit";
    m_writer.beginGroup(f);
    m_writer.endGroup();
    // LoadInto cannot be used here: it makes its own scene, and the strings must be in the list
    // before Load creates the screen.
    H_CRTScene* scene = new H_CRTScene;
    // The toolkit's scene reads no string list of its own: the texts are put in by hand.
    scene->GetStringList().AddString("Board");
    // The order has to follow the writer's numbering, where the first new text gets 0 and the next
    // gets 1. Added the other way round, label and tool tip would be exchanged.
    scene->GetStringList().AddString("Quit");
    ASSERT_EQ(m_app->Open(WriteFile(m_writer), AnyFrame()), 1);
    ASSERT_EQ(m_app->Load(scene), 1);
    m_scene = scene;
    ASSERT_EQ(scene->GetScreenList().GetCount(), 1);
    H_CRunTimeWexel* screen = scene->GetScreenList().ChildAt(0);
    EXPECT_EQ(screen->m_strLabel, "Board");
    EXPECT_EQ(screen->m_strToolTip, "Quit");
    // The record was given no such text, so this must come out empty rather than as one of the two
    // strings in the list.
    EXPECT_EQ(screen->m_strAltToolTip, "");
}

} // namespace
