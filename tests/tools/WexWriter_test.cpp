// The UI data file writer against layouts worked out by hand: the file header and scene record at
// their offsets, record headers field by field, the string list as typed and untyped packets, the
// game scene's blocks in order, the end records, and the file written through a temporary file.
#include "tools/datakit/WexWriter.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t)b.at(at) | ((uint32_t)b.at(at + 1) << 8) | ((uint32_t)b.at(at + 2) << 16) |
           ((uint32_t)b.at(at + 3) << 24);
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t at, size_t count)
{
    EXPECT_LE(at + count, b.size());
    if (at + count > b.size()) return {};
    return std::vector<uint8_t>(b.begin() + (ptrdiff_t)at, b.begin() + (ptrdiff_t)(at + count));
}

// A 44-byte header with no texts and nothing but its type and payload size set, as the writer
// makes for the records it adds itself.
std::vector<uint8_t> plainHeader(uint8_t type, uint8_t resIdLow, uint8_t resIdHigh, uint8_t payloadSize)
{
    std::vector<uint8_t> h = {type, 0, 0, 0, resIdLow,    resIdHigh, 0xFF, 0xFF,
                              0,    0, 0, 0, payloadSize, 0,         0,    0};
    h.insert(h.end(), 16, 0);    // x, y, width, height
    h.insert(h.end(), 12, 0xFF); // no label, tool-tip or Alt tool-tip
    return h;
}

constexpr size_t kRecordsStart = 164; // after the file header and the scene record

// The records from kRecordsStart to the file's end: each one's type and payload-size field, the
// payload of that size.
void expectRecords(const std::vector<uint8_t>& b, std::initializer_list<std::pair<uint32_t, size_t>> records)
{
    size_t at = kRecordsStart;
    for (const auto& [type, payload] : records)
    {
        ASSERT_LE(at + 44 + payload, b.size());
        EXPECT_EQ(le32(b, at), type) << "at offset " << at;
        EXPECT_EQ(b[at + 12] | (b[at + 13] << 8), (int)payload) << "type " << type;
        at += 44 + payload;
    }
    EXPECT_EQ(at, b.size());
}

} // namespace

TEST(WexWriterFile, MinimalFileHasHeaderSceneAndFinalEndRecord)
{
    WexWriter w;
    w.writeBlocks = false;
    w.debugRect = {-5, 6, 7, 8};
    w.sceneWords = {11, 12, 13, 14, 15};
    const std::vector<uint8_t> b = w.bytes();
    ASSERT_EQ(b.size(), 208u);

    const struct
    {
        size_t offset;
        uint32_t value;
    } words[] = {
        {0, 103},         {44, 1},          {48, 1},          {52, 94},   {56, 381}, {60, 1},
        {64, 0},          {68, 0},          {72, 0xFFFFFFFB}, {76, 6},    {80, 7},   {84, 8},
        {88, 0xFFFFFFFF}, {92, 0xFFFFFFFF}, {96, 0},          {100, 104}, {144, 11}, {148, 12},
        {152, 13},        {156, 14},        {160, 15},        {164, 101},
    };
    for (const auto& word : words)
        EXPECT_EQ(le32(b, word.offset), word.value) << "at offset " << word.offset;
    EXPECT_EQ(b[12], 56) << "file header payload size";
    EXPECT_EQ(b[100 + 12], 20) << "scene record payload size";
    EXPECT_EQ(slice(b, kRecordsStart, 44), plainHeader(101, 0x2C, 0x01, 0));
}

TEST(WexWriterRecords, ContainerWithOneChildAndItsEndRecord)
{
    WexWriter w;
    w.writeBlocks = false;
    WexHeaderFields group;
    group.resId = 5;
    group.depth = 2;
    group.label = "Main";
    w.beginGroup(group, 1, 0);

    WexHeaderFields child;
    child.type = 126;
    child.resId = 7;
    child.soundId = 12;
    child.depth = -3;
    child.fontIndex = 4;
    child.startHidden = 1;
    child.x = 10;
    child.y = -20;
    child.width = 30;
    child.height = 40;
    child.label = "OK";
    child.toolTip = "Main"; // shares the container's label index
    w.addRecord(child, {0xAA, 0xBB, 0xCC});
    w.endGroup();

    EXPECT_EQ(w.stringIndex("Main"), 0u);
    EXPECT_EQ(w.stringIndex("OK"), 1u);
    EXPECT_EQ(w.stringIndex(""), 0xFFFFFFFFu);

    const std::vector<uint8_t> b = w.bytes();
    ASSERT_EQ(b.size(), kRecordsStart + 52 + 47 + 44 + 44);

    const std::vector<uint8_t> container = {
        0x6A, 0, 0, 0, 5,    0,    0xFF, 0xFF, 2,    0,    0,    0,    8, 0, 0, 0, // type 106, payload size 8
        0,    0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, // x, y, width, height
        0,    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,             // label "Main" = 0
        1,    0, 0, 0, 0,    0,    0,    0,                                        // modal 1, absorb 0
    };
    EXPECT_EQ(slice(b, kRecordsStart, 52), container);

    const std::vector<uint8_t> text = {
        0x7E,
        0,
        0,
        0,
        7,
        0,
        12,
        0,
        0xFD,
        0xFF,
        4,
        0,
        3,
        0,
        1,
        0,
        10,
        0,
        0,
        0,
        0xEC,
        0xFF,
        0xFF,
        0xFF,
        30,
        0,
        0,
        0,
        40,
        0,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0xFF,
        0xFF,
        0xFF,
        0xFF, // "OK" 1, "Main" 0,
              // none
        0xAA,
        0xBB,
        0xCC,
    };
    EXPECT_EQ(slice(b, kRecordsStart + 52, 47), text);
    EXPECT_EQ(slice(b, kRecordsStart + 99, 44), plainHeader(102, 0x2C, 0x01, 0));
    EXPECT_EQ(slice(b, kRecordsStart + 143, 44), plainHeader(101, 0x2C, 0x01, 0));
}

TEST(WexWriterRecords, PayloadSizeField)
{
    const struct
    {
        size_t payloadSize;
        int field;
        uint32_t expected;
    } cases[] = {
        {3, -1, 3},      {0, -1, 0},     {3, 0, 0}, // a file that lies about its payload
        {3, 99, 99},     {70000, -1, 0},            // does not fit the 16-bit field
        {70000, 40, 40},
    };
    for (const auto& c : cases)
    {
        WexWriter w;
        w.writeBlocks = false;
        w.addRecord(WexHeaderFields{}, std::vector<uint8_t>(c.payloadSize, 0x11), c.field);
        const std::vector<uint8_t> b = w.bytes();
        ASSERT_EQ(b.size(), kRecordsStart + 44 + c.payloadSize + 44);
        EXPECT_EQ(b[kRecordsStart + 12] | (b[kRecordsStart + 13] << 8), (int)c.expected)
            << "payload " << c.payloadSize << ", field " << c.field;
        EXPECT_EQ(le32(b, kRecordsStart + 44 + c.payloadSize), 101u);
    }
}

TEST(WexWriterRecords, OneEndAllRecordEndsEveryOpenGroup)
{
    WexWriter w;
    w.writeBlocks = false;
    w.beginGroup(WexHeaderFields{});
    w.beginGroup(WexHeaderFields{});
    w.beginGroup(WexHeaderFields{});
    w.endGroup();
    w.endAll();
    const std::vector<uint8_t> b = w.bytes();
    const uint32_t types[] = {106, 106, 106, 102, 101, 101}; // the last one the file's own
    ASSERT_EQ(b.size(), kRecordsStart + 3 * 52 + 3 * 44);
    size_t at = kRecordsStart;
    for (uint32_t type : types)
    {
        EXPECT_EQ(le32(b, at), type) << "at offset " << at;
        at += type == 106 ? 52 : 44;
    }
}

// The list widgets are containers whose own words follow the container's two (modal, absorb): a
// scroll bar's vertical word, a list box's scroll sound, nothing for a combo box, an option
// group's row count and child id base, each counted in the payload-size field; a type the header
// names is kept, and the children follow up to the 102.
TEST(WexWriterRecords, ListWidgetContainersAndTheirPayloadWords)
{
    WexWriter w;
    w.writeBlocks = false;
    WexHeaderFields f;
    f.resId = 310;
    w.beginScrollBar(f, 0);
    w.addFrame(WexHeaderFields{}, WexFrameFields{});
    w.endGroup();
    w.beginListBox(WexHeaderFields{}, -1, 1, 0);
    w.endGroup();
    w.beginComboBox(WexHeaderFields{});
    w.endGroup();
    w.beginRadioGroup(WexHeaderFields{}, 12, 1460);
    w.endGroup();
    WexHeaderFields message;
    message.type = 340;
    w.beginListBox(message, 17001);
    w.endGroup();
    const std::vector<uint8_t> b = w.bytes();
    expectRecords(b, {{127, 12},
                      {107, 72},
                      {102, 0},
                      {128, 12},
                      {102, 0},
                      {130, 8},
                      {102, 0},
                      {131, 16},
                      {102, 0},
                      {340, 12},
                      {102, 0},
                      {101, 0}});
    size_t at = kRecordsStart;
    EXPECT_EQ(b[at + 4] | (b[at + 5] << 8), 310);
    EXPECT_EQ(slice(b, at + 44, 12), std::vector<uint8_t>(12, 0)) << "horizontal";
    at += 56 + 116 + 44;
    EXPECT_EQ(slice(b, at + 44, 12), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    at += 56 + 44;
    EXPECT_EQ(slice(b, at + 44, 8), std::vector<uint8_t>(8, 0));
    at += 52 + 44;
    EXPECT_EQ(slice(b, at + 44, 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0xB4, 0x05, 0, 0}));
    at += 60 + 44;
    EXPECT_EQ(le32(b, at + 52), 17001u);
}

// Sound records: the header carries the sound id and the payload size 16; the payload holds the
// flags, the file name's string index, the variant count (written only with its flag), two spare
// bytes and the channel.
TEST(WexWriterRecords, SoundRecordsByteByByte)
{
    WexWriter w;
    w.writeBlocks = false;
    WexSoundFields horn;
    horn.id = 17003;
    horn.fileName = "horn.pnw";
    horn.channel = 2;
    horn.zoom = true;
    horn.overlapped = true;
    horn.hasVariantCount = true;
    horn.variantCount = 2;
    w.addSound(horn);
    WexSoundFields press;
    press.fileName = "press.pnw";
    press.channel = 1;
    press.variantCount = 5; // without its flag: not written
    w.addSound(press);
    const std::vector<uint8_t> b = w.bytes();
    ASSERT_EQ(b.size(), kRecordsStart + 2 * 60 + 44);

    std::vector<uint8_t> expected = plainHeader(132, 0x6B, 0x42, 16); // 17003
    for (uint8_t v : {0x0D, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0})
        expected.push_back(v);
    std::vector<uint8_t> second = plainHeader(132, 0x68, 0x42, 16); // 17000
    for (uint8_t v : {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0})
        second.push_back(v);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(slice(b, kRecordsStart, 120), expected);
    EXPECT_EQ(w.stringIndex("press.pnw"), 1u);
}

// A WAV sound file is written as it is, an MP3 one as its WAV source for the build to encode; a
// name that could lead out of the folder is refused.
TEST(WexWriterFile, SoundFilesWrittenIntoTheFolder)
{
    TempDir dir;
    WexWriter w;
    w.addSoundFile({"press.pnw", {1, 2}});
    w.addSoundFile({"drone0.png", {3}});
    std::string error;
    ASSERT_TRUE(w.writeSoundFiles(dir.path(), &error)) << error;
    EXPECT_EQ(ReadWholeFile(dir.file("press.pnw")), std::string("\x01\x02"));
    EXPECT_EQ(ReadWholeFile(dir.file("drone0.png.wav")), std::string("\x03"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("drone0.png")));

    std::filesystem::create_directories(dir.file("inner/sub"));
    for (const char* bad : {"../press.pnw", "sub/press.pnw", "press.wav"})
    {
        WexWriter refused;
        refused.addSoundFile({bad, {1}});
        EXPECT_FALSE(refused.writeSoundFiles(dir.file("inner"), &error)) << bad;
        EXPECT_NE(error.find("is not a sound file name"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadWholeFile(dir.file("press.pnw")), std::string("\x01\x02"))
        << "not overwritten from inner/..";
}

TEST(WexWriterStringList, TypedAndUntypedPacketsForTwoTexts)
{
    const struct
    {
        bool typed;
        std::vector<uint8_t> packet;
    } cases[] = {
        {true, {1, 'e', 0, 0, 0, 2, 'h', 0, 2, 'H', 'i', 'h', 0, 3, 'a', 'b', 'c', 'i', 0x3C, 0x02}},
        {false, {0, 0, 0, 0, 2, 0, 2, 'H', 'i', 0, 3, 'a', 'b', 'c', 0x3C, 0x02}},
    };
    for (const auto& c : cases)
    {
        WexWriter w;
        w.typedStringList = c.typed;
        WexHeaderFields f;
        f.label = "Hi";
        f.toolTip = "abc";
        f.altToolTip = "Hi";
        w.addRecord(f, {});
        EXPECT_EQ(w.stringListPacket(), c.packet) << (c.typed ? "typed" : "untyped");

        const std::vector<uint8_t> b = w.bytes();
        EXPECT_EQ(le32(b, kRecordsStart), c.packet.size());
        EXPECT_EQ(slice(b, kRecordsStart + 4, c.packet.size()), c.packet);
    }

    WexWriter empty;
    EXPECT_EQ(empty.stringListPacket(), (std::vector<uint8_t>{1, 'e', 0, 0, 0, 0, 'i', 0x3C, 0x02}));

    // A packet string's length is 16 bits: a longer text is cut, not written with a wrapped length.
    WexWriter longText;
    EXPECT_EQ(longText.stringIndex(std::string(70000, 'x')), 0u);
    const std::vector<uint8_t> p = longText.stringListPacket();
    ASSERT_EQ(p.size(), 6u + 3 + 65535 + 3);
    EXPECT_EQ(slice(p, 6, 3), (std::vector<uint8_t>{'h', 0xFF, 0xFF}));
    EXPECT_EQ(slice(p, p.size() - 3, 3), (std::vector<uint8_t>{'i', 0x3C, 0x02}));
}

TEST(WexWriterBlocks, BlocksFollowTheSceneRecordInOrder)
{
    WexWriter w;
    w.uiDataVersion = 7;
    w.idList = {10, 0x01020304};
    WexHeaderFields f;
    f.label = "Hi";
    w.beginGroup(f); // left open: the final 101 ends it

    const std::vector<uint8_t> b = w.bytes();
    const size_t packet = 14; // flag, count, one two-byte string, magic, each tagged
    const size_t imageList = kRecordsStart + 4 + packet;
    const size_t version = imageList + 44 + 8;
    const size_t records = version + 4 + 4 + 8;
    ASSERT_EQ(b.size(), records + 52 + 44);

    EXPECT_EQ(le32(b, kRecordsStart), packet);
    EXPECT_EQ(slice(b, kRecordsStart + 4, packet),
              (std::vector<uint8_t>{1, 'e', 0, 0, 0, 1, 'h', 0, 2, 'H', 'i', 'i', 0x3C, 0x02}));
    std::vector<uint8_t> list = plainHeader(109, 8, 0, 8); // version 8 in the resource-id field
    list.insert(list.end(), 8, 0);                         // no images, no index entries
    EXPECT_EQ(slice(b, imageList, 52), list);
    EXPECT_EQ(slice(b, version, 16), (std::vector<uint8_t>{7, 0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_EQ(le32(b, records), 106u);
    EXPECT_EQ(le32(b, records + 32), 0u) << "the label's index";
    EXPECT_EQ(le32(b, records + 52), 101u);
}

TEST(WexWriterFile, SameBytesEveryTimeAndWrittenWhole)
{
    auto build = []
    {
        WexWriter w;
        w.idList = {3};
        WexHeaderFields f;
        f.label = "Title";
        w.beginGroup(f);
        f.type = 126;
        f.label = "Body";
        w.addRecord(f, {1, 2, 3, 4});
        w.endGroup();
        return w;
    };
    const WexWriter w = build();
    const std::vector<uint8_t> first = w.bytes();
    EXPECT_EQ(w.bytes(), first);
    EXPECT_EQ(build().bytes(), first);

    TempDir dir;
    const std::string path = dir.file("ui.WEX");
    WriteWholeFile(path, "an older file, longer than the new one will be ........................");
    std::string error;
    ASSERT_TRUE(w.write(path, &error)) << error;
    EXPECT_EQ(ReadWholeFile(path), std::string(first.begin(), first.end()));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    const std::string missing = dir.file("no-such-folder/ui.WEX");
    EXPECT_FALSE(w.write(missing, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A 3 x 2 24-bit image with a key column at the left: row bytes 9, stride 12.
static WexImage keyedImage(WexImageKind kind)
{
    WexImage image = WexImage::blank("Keyed.bmp", 3, 2, 24);
    image.kind = kind;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            uint8_t* p = image.at(x, y);
            if (x == 0)
            {
                p[0] = 255, p[1] = 0, p[2] = 255;
                continue;
            }
            p[0] = (uint8_t)(10 * x + y), p[1] = 1, p[2] = 2;
        }
    return image;
}

TEST(WexWriterImages, RawAndTrimmedRecordsByteByByte)
{
    std::vector<uint8_t> raw = WexWriter::imageRecord(keyedImage(WexImageKind::Raw));
    std::vector<uint8_t> expected = {0, 3, 0, 0, 0, 2, 0, 0, 0, 24, 0, 0, 0, 24, 0, 0, 0};
    // Bottom row (y 1) first: key, then blue 11 and 21.
    for (uint8_t b : {255, 0, 255, 11, 1, 2, 21, 1, 2, 0, 0, 0, 255, 0, 255, 10, 1, 2, 20, 1, 2, 0, 0, 0})
        expected.push_back(b);
    EXPECT_EQ(raw, expected);

    std::vector<uint8_t> trimmed = WexWriter::imageRecord(keyedImage(WexImageKind::Trimmed));
    expected = {2, 1, 0, 0, 0, 0, 0, 0, 0,  3, 0, 0, 0,  2, 0, 0, 0, // trim 1,0,3,2
                3, 0, 0, 0, 2, 0, 0, 0,                              // full size
                2, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 24, 0, 0, 0};   // stored 2 x 2, stride 8
    for (uint8_t b : {11, 1, 2, 21, 1, 2, 0, 0, 10, 1, 2, 20, 1, 2, 0, 0})
        expected.push_back(b);
    EXPECT_EQ(trimmed, expected);

    // Only key pixels: nothing to trim to, so the record stays raw.
    WexImage allKey = WexImage::blank("Key.bmp", 2, 1, 8);
    allKey.kind = WexImageKind::Trimmed;
    EXPECT_EQ(WexWriter::imageRecord(allKey).at(0), 0);

    const std::vector<uint8_t> jpeg = WexWriter::imageRecord(keyedImage(WexImageKind::Jpeg));
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(slice(jpeg, 0, 3), (std::vector<uint8_t>{1, 0xFF, 0xD8}));
}

TEST(WexWriterImages, RefusedImages)
{
    struct Case
    {
        const char* what;
        int32_t width, height, bits;
        WexImageKind kind;
        size_t nameLength;
    } cases[] = {
        {"depth", 2, 2, 12, WexImageKind::Raw, 8},      {"width 0", 0, 2, 24, WexImageKind::Raw, 8},
        {"height", 2, 8193, 8, WexImageKind::Raw, 8},   {"JPEG at 32 bits", 2, 2, 32, WexImageKind::Jpeg, 8},
        {"long name", 2, 2, 24, WexImageKind::Raw, 83},
    };
    for (const Case& c : cases)
    {
        WexImage image = WexImage::blank(std::string(c.nameLength, 'n'), c.width, c.height, c.bits);
        image.kind = c.kind;
        WexWriter w;
        std::string reason;
        EXPECT_EQ(w.addImage(image, &reason), -1) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(w.imageCount(), 0) << c.what;
    }
    WexImage shortPixels = WexImage::blank("Short.bmp", 2, 2, 24);
    shortPixels.pixels.pop_back();
    EXPECT_TRUE(WexWriter::imageRecord(shortPixels).empty());
}

TEST(WexWriterImages, ImageListEntriesPointAtRecordsAfterTheFinalEndRecord)
{
    WexWriter w;
    WexImage first = keyedImage(WexImageKind::Raw);
    first.name = "First.bmp";
    first.permanent = 1;
    WexImage second = keyedImage(WexImageKind::Trimmed);
    second.name = "Second.bmp";
    second.inNameIndex = false;
    ASSERT_EQ(w.addImage(first), 0);
    ASSERT_EQ(w.addImage(second), 1);
    w.imageListVersion = 7;

    const std::vector<uint8_t> b = w.bytes();
    const size_t packet = 9; // flag, count, magic, each tagged
    const size_t imageList = kRecordsStart + 4 + packet;
    const size_t payload = 8 + 2 * 92 + 4;
    std::vector<uint8_t> header = plainHeader(109, 7, 0, (uint8_t)payload);
    EXPECT_EQ(slice(b, imageList, 44), header);
    EXPECT_EQ(le32(b, imageList + 44), 2u);
    EXPECT_EQ(le32(b, imageList + 48), 1u);
    const size_t entry = imageList + 52;
    const size_t endAll = imageList + 44 + payload + 8; // after the version word and the empty id list
    EXPECT_EQ(le32(b, endAll), 101u);
    const size_t records = endAll + 44;
    const std::vector<uint8_t> firstRecord = WexWriter::imageRecord(first);
    // Height, width, offset, permanent flag, name in 83 zero-padded bytes.
    EXPECT_EQ(slice(b, entry, 9),
              (std::vector<uint8_t>{2, 0, 3, 0, (uint8_t)records, (uint8_t)(records >> 8), 0, 0, 1}));
    std::vector<uint8_t> name(83, 0);
    std::memcpy(name.data(), "First.bmp", 9);
    EXPECT_EQ(slice(b, entry + 9, 83), name);
    EXPECT_EQ(le32(b, entry + 92 + 4), records + firstRecord.size());
    EXPECT_EQ(b.at(entry + 92 + 8), 0);
    EXPECT_EQ(le32(b, entry + 2 * 92), 0u) << "only the first image is in the index";
    EXPECT_EQ(slice(b, records, firstRecord.size()), firstRecord);
    EXPECT_EQ(b.size(), records + firstRecord.size() + WexWriter::imageRecord(second).size());
}

namespace
{

// A frame with every field set to a value of its own, and two holds.
WexFrameFields sampleFrame()
{
    WexFrameFields f;
    f.reserved = 0x0A0B0C0D;
    f.hitRect = {1, 2, -3, 4};
    f.sourceX = 5;
    f.sourceY = -6;
    f.baseImage = 7;
    f.frameCount = 3;
    f.stateCount = 2;
    f.period = 0x0102;
    f.firstFrame = 1;
    f.lastFrame = 2;
    f.fileFlags = kWexFrameTransparent | kWexFrameAnimating | kWexFrameTwoImages | kWexFrameZoomLevel3;
    f.alpha = 128;
    f.alphaStepFrame = 16;
    f.alphaStepState = -2;
    f.holds = {{1, 3}, {-1, 0xFFFF}};
    return f;
}

// The sample frame's payload as the game reads it: 72 bytes, then the two hold entries.
const std::vector<uint8_t> kSampleFramePayload = {
    0x0D, 0x0C, 0x0B, 0x0A,                         // reserved word
    1,    0,    0,    0,    2,    0,    0,    0,    // hit rectangle left, top
    0xFD, 0xFF, 0xFF, 0xFF, 4,    0,    0,    0,    // right, bottom
    5,    0,    0,    0,    0xFA, 0xFF, 0xFF, 0xFF, // source offset
    0,    0,    0,    0,                            // not read
    7,    0,    0,    0,                            // base image
    0,    0,    0,    0,    0,    0,    0,    0,    // not read
    3,    0,    2,    0,                            // frame and state counts
    2,    1,    0,    0,                            // period, not read
    1,    0,    0,    0,    2,    0,    0,    0,    // first and last frame
    0x14, 0x42, 0,    0,                            // file flags: bits 2, 4, 9, 14
    128,  0,    16,   0xFE,                         // alpha, not read, alpha steps
    2,    0,    0,    0,                            // hold count, not read
    1,    0,    3,    0,    0xFF, 0xFF, 0xFF, 0xFF, // holds
};

} // namespace

TEST(WexWriterFrames, FramePayloadByteByByte)
{
    EXPECT_EQ(WexWriter::framePayload(sampleFrame()), kSampleFramePayload);

    std::vector<uint8_t> plain(72, 0);
    plain[32] = plain[33] = plain[34] = plain[35] = 0xFF; // no base image
    plain[44] = plain[46] = plain[48] = 1;                // one frame, one state, period 1
    plain[64] = 255;                                      // opaque
    EXPECT_EQ(WexWriter::framePayload(WexFrameFields{}), plain);
}

// The hold count field says what it is told, cut to 16 bits; the entries are written regardless.
TEST(WexWriterFrames, HoldCountField)
{
    const struct
    {
        int32_t field;
        uint16_t expected;
    } cases[] = {{-1, 2}, {0, 0}, {5, 5}, {-3, 0xFFFD}, {70000, 70000 & 0xFFFF}};
    for (const auto& c : cases)
    {
        WexFrameFields f = sampleFrame();
        f.holdCountField = c.field;
        const std::vector<uint8_t> b = WexWriter::framePayload(f);
        ASSERT_EQ(b.size(), 80u) << "field " << c.field;
        EXPECT_EQ(b[68] | (b[69] << 8), c.expected) << "field " << c.field;
        EXPECT_EQ(slice(b, 72, 8), slice(kSampleFramePayload, 72, 8)) << "field " << c.field;
    }
}

TEST(WexWriterFrames, SpriteAndColorFramePayloadsByteByByte)
{
    WexSpriteFields sprite;
    sprite.velocityX = 10;
    sprite.velocityY = -1;
    sprite.once = 1;
    sprite.centred = 2;
    sprite.soundId = 17001;
    EXPECT_EQ(WexWriter::spritePayload(sprite),
              (std::vector<uint8_t>{10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2,
                                    0,  0, 0, 0, 0,    0,    0x69, 0x42, 0, 0}));
    EXPECT_EQ(WexWriter::spritePayload(WexSpriteFields{}),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    WexColorFrameFields colors;
    colors.color1 = {1, 2, 3};
    colors.color2 = {4, 5, 6};
    colors.twoColors = 1;
    colors.shadowX = -2;
    colors.shadowY = 3;
    EXPECT_EQ(WexWriter::colorFramePayload(colors),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));
    EXPECT_EQ(WexWriter::colorFramePayload(WexColorFrameFields{}),
              (std::vector<uint8_t>{255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Each record: its type (a frame's own unless the header asks for another, as a button does),
// the payload size and the payload, with the frame part first.
TEST(WexWriterFrames, FrameSpriteAndColorFrameRecords)
{
    WexWriter w;
    w.writeBlocks = false;
    w.addFrame(WexHeaderFields{}, sampleFrame());
    WexHeaderFields button;
    button.type = 111;
    w.addFrame(button, WexFrameFields{});
    WexSpriteFields sprite;
    sprite.velocityX = 4;
    w.addSprite(WexHeaderFields{}, sampleFrame(), sprite);
    WexColorFrameFields colors;
    colors.shadowY = 7;
    w.addColorFrame(WexHeaderFields{}, WexFrameFields{}, colors);
    const std::vector<uint8_t> b = w.bytes();

    expectRecords(b, {{107, 80}, {111, 72}, {135, 100}, {136, 92}, {101, 0}});
    EXPECT_EQ(slice(b, kRecordsStart + 44, 80), kSampleFramePayload);
    const size_t spriteAt = kRecordsStart + 44 + 80 + 44 + 72;
    EXPECT_EQ(slice(b, spriteAt + 44, 80), kSampleFramePayload);
    EXPECT_EQ(slice(b, spriteAt + 44 + 80, 20), WexWriter::spritePayload(sprite));
    const size_t colorAt = spriteAt + 44 + 100;
    EXPECT_EQ(slice(b, colorAt + 44, 72), WexWriter::framePayload(WexFrameFields{}));
    EXPECT_EQ(slice(b, colorAt + 44 + 72, 20), WexWriter::colorFramePayload(colors));
}

namespace
{

WexFontFields sampleFont()
{
    WexFontFields f;
    f.name = "Small";
    f.imageIndex = 3;
    f.reservedA = 0x11;
    f.reservedB = 0x22;
    f.glyphHeight = 12;
    f.topOffset = -2;
    f.lineSpacing = 14;
    f.widths = {5, 300};
    f.kerning = {{'A', 'v', -3}, {'T', 1, 2}};
    f.colors = {{1, 2, 3}, {250, 251, 252}};
    return f;
}

const std::vector<uint8_t> kSampleFontPayload = {
    0,    0,    0,    0,                    // the name's string index
    2,    0,    0,    0,                    // glyph count
    3,    0,    0,    0,                    // image index
    0x22, 0,    0,    0,                    // reserved word B
    0x11, 0,    0,    0,                    // reserved word A
    2,    0,    0,    0,                    // colour count: the table's size
    2,    0,    0,    0,                    // kerning pairs
    12,   0,    0,    0,                    // glyph height
    1,    0,    0,    0,                    // colour table present
    14,   0,    0,    0,                    // line spacing
    0xFE, 0xFF, 0xFF, 0xFF,                 // top offset
    5,    0,    0,    0,    44,  1,   0, 0, // widths
    'A',  'v',  0xFD, 0xFF, 'T', 1,   2, 0, // kerning pairs
    1,    2,    3,    250,  251, 252,       // colour table
};

} // namespace

TEST(WexWriterFonts, FontPayloadByteByByte)
{
    WexWriter w;
    EXPECT_EQ(w.fontPayload(sampleFont()), kSampleFontPayload);

    // Without a table the colour count is the field's own and no table bytes follow; no image is -1.
    WexFontFields plain;
    plain.colorCount = 4;
    std::vector<uint8_t> expected(44, 0);
    expected[0] = expected[1] = expected[2] = expected[3] = 0xFF; // no name
    expected[8] = expected[9] = expected[10] = expected[11] = 0xFF;
    expected[20] = 4;
    EXPECT_EQ(w.fontPayload(plain), expected);
}

// Forged counts are written as told, and the real bytes after them regardless.
TEST(WexWriterFonts, CountFieldsLieButTheBytesStay)
{
    const struct
    {
        int32_t glyphs, kerning, colors;
        uint32_t glyphsOut, kerningOut, colorsOut;
    } cases[] = {
        {-1, -1, -1, 2, 2, 2},
        {216, 9, 0, 216, 9, 0},
        {1000, 0, 70000, 1000, 0, 70000},
        {0, -5, 1, 0, 0xFFFFFFFB, 1},
    };
    for (const auto& c : cases)
    {
        WexFontFields f = sampleFont();
        f.glyphCountField = c.glyphs;
        f.kerningCountField = c.kerning;
        f.colorCountField = c.colors;
        WexWriter w;
        const std::vector<uint8_t> b = w.fontPayload(f);
        ASSERT_EQ(b.size(), kSampleFontPayload.size()) << "glyphs " << c.glyphs;
        EXPECT_EQ(le32(b, 4), c.glyphsOut);
        EXPECT_EQ(le32(b, 24), c.kerningOut);
        EXPECT_EQ(le32(b, 20), c.colorsOut);
        EXPECT_EQ(slice(b, 44, b.size() - 44), slice(kSampleFontPayload, 44, b.size() - 44));
    }
}

TEST(WexWriterTexts, TextPayloadByteByByte)
{
    WexTextFields t;
    t.alignment = 1;
    t.mask = {{'$', 10}, {'x', -2}, {'X', 0x123456}};
    t.digitCellWidth = 7;
    t.otherCellWidth = 4;
    t.editable = 1;
    t.digitsOnly = 1;
    t.shadowX = -1;
    t.shadowY = 2;
    t.color = 3;
    t.maxLength = 12;
    t.boxWidth = 200;
    t.boxHeight = -1;
    t.textCase = 2;
    t.text = "Hello";
    WexWriter w;
    w.stringIndex("first");
    std::vector<uint8_t> expected = {
        1,    0,    0,    0,                          // alignment
        10,   0,    0,    '$', 0xFE, 0xFF, 0xFF, 'x', // mask: x in the low 24 bits
        0x56, 0x34, 0x12, 'X',
    };
    expected.insert(expected.end(), 28, 0); // the unused mask entries
    const std::vector<uint8_t> rest = {
        7,   4, 3, 1, 1,    0xFF, 2,    0,    // cell widths, mask length, editable, digits only, shadow
        3,   0, 0, 0,                         // colour
        12,  0, 0, 0,                         // maximum length
        200, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, // box
        2,   0, 0, 0,                         // case
        1,   0, 0, 0,                         // the text's string index
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(w.textPayload(t), expected);

    // The mask length says what it is told; no text is 0xFFFFFFFF.
    WexTextFields plain;
    plain.maskLengthField = 11;
    const std::vector<uint8_t> b = w.textPayload(plain);
    ASSERT_EQ(b.size(), 76u);
    EXPECT_EQ(b[46], 11);
    EXPECT_EQ(le32(b, 56), 0xFFFFu) << "no maximum length, reserved bytes 0";
    EXPECT_EQ(le32(b, 60), 0xFFFFFFFFu);
    EXPECT_EQ(le32(b, 72), 0xFFFFFFFFu);
}

// Fonts are numbered in the order added; the records take their own types unless the header names
// another, and the header's texts come before the payload's in the string list.
TEST(WexWriterFonts, FontAndTextRecords)
{
    WexWriter w;
    w.writeBlocks = false;
    WexHeaderFields header;
    header.label = "label";
    EXPECT_EQ(w.addFont(header, sampleFont()), 0);
    WexHeaderFields other;
    other.type = 140;
    EXPECT_EQ(w.addFont(other, WexFontFields{}), 1);
    WexTextFields text;
    text.text = "label";
    header.fontIndex = 1;
    w.addText(header, text);
    const std::vector<uint8_t> b = w.bytes();

    expectRecords(b, {{125, kSampleFontPayload.size()}, {140, 44}, {126, 76}, {101, 0}});
    EXPECT_EQ(le32(b, kRecordsStart + 32), 0u) << "the label first";
    EXPECT_EQ(le32(b, kRecordsStart + 44), 1u) << "then the font's name";
    const size_t textAt = kRecordsStart + 44 + kSampleFontPayload.size() + 88;
    EXPECT_EQ(b[textAt + 10], 1) << "the text's font index";
    EXPECT_EQ(le32(b, textAt + 44 + 72), 0u) << "the same text shares its index";
    EXPECT_EQ(w.stringListPacket(),
              (std::vector<uint8_t>{1,   'e', 0, 0, 0,   2,   'h', 0,   5,   'l', 'a',  'b', 'e',
                                    'l', 'h', 0, 5, 'S', 'm', 'a', 'l', 'l', 'i', 0x3C, 0x02}));
}

namespace
{

WexPushButtonFields samplePushButton()
{
    WexPushButtonFields p;
    p.animated = 1;
    p.sounds = {10, 11, 12, 13, 14, 15, 16}; // by event index
    p.alternateImage = 7;
    p.caption = "OK";
    p.pressedShiftX = 1;
    p.pressedShiftY = 2;
    p.captionOffsetX = -3;
    p.captionOffsetY = 4;
    p.captionAlignment = 2;
    p.captionAnchor = 1;
    p.hotKeys = {{'K', 1, 0x25, 1, 0, 1, 0x40, 1}};
    return p;
}

const std::vector<uint8_t> kSamplePushButtonPayload = {
    1,    0,    0,    0,                                           // animated
    13,   0,    0,    0,                                           // sound 3 (press)
    11,   0,    0,    0,                                           // sound 1
    12,   0,    0,    0,                                           // sound 2 (click)
    15,   0,    0,    0,                                           // sound 5
    16,   0,    0,    0,                                           // sound 6
    10,   0,    0,    0,                                           // sound 0
    14,   0,    0,    0,                                           // sound 4 (repeat)
    7,    0,    0,    0,                                           // alternate image
    0,    0,    0,    0,                                           // the caption's string index
    1,    0,    0,    0,    2, 0, 0, 0,                            // pressed shift
    0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0,                            // caption offset
    2,    0,    0,    0,                                           // caption alignment
    1,    0,    0,    0,                                           // caption anchor
    1,    0,    0,    0,                                           // hot-key count, spare
    'K',  0,    0,    0,    1, 0, 0, 0, 0x25, 0, 0, 0, 1, 0, 0, 0, // key, repeat, flags, Ctrl
    0,    0,    0,    0,    1, 0, 0, 0, 0x40, 0, 0, 0, 1, 0, 0, 0, // Alt, Shift, flags & 0x40, char
};

} // namespace

TEST(WexWriterButtons, ButtonAndPushButtonPayloadsByteByByte)
{
    WexButtonFields button;
    button.reserved = 0x55;
    button.inactive = 1;
    button.commandId = 0x01020304;
    button.submitMode = 3;
    button.kind = 2;
    EXPECT_EQ(WexWriter::buttonPayload(button),
              (std::vector<uint8_t>{0x55, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(WexWriter::buttonPayload(WexButtonFields{}),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

    WexWriter w;
    EXPECT_EQ(w.pushButtonPayload(samplePushButton()), kSamplePushButtonPayload);

    // Defaults: no sounds, the loaded image, no caption, no hot keys.
    std::vector<uint8_t> plain(68, 0);
    for (size_t at = 4; at < 40; ++at)
        plain[at] = 0xFF;
    EXPECT_EQ(w.pushButtonPayload(WexPushButtonFields{}), plain);
}

// The count says what it is told, cut to 16 bits; the records are written as given.
TEST(WexWriterButtons, HotKeyCountField)
{
    const struct
    {
        int32_t field;
        uint16_t expected;
    } cases[] = {{-1, 3}, {12, 12}, {0, 0}, {-2, 0xFFFE}, {100000, 100000 & 0xFFFF}};
    for (const auto& c : cases)
    {
        WexPushButtonFields p;
        p.hotKeys.resize(3);
        p.hotKeys[2].key = 0x70;
        p.hotKeyCountField = c.field;
        WexWriter w;
        const std::vector<uint8_t> b = w.pushButtonPayload(p);
        ASSERT_EQ(b.size(), 68u + 3 * 32) << "field " << c.field;
        EXPECT_EQ(b[64] | (b[65] << 8), c.expected) << "field " << c.field;
        EXPECT_EQ(le32(b, 68 + 64), 0x70u) << "field " << c.field;
    }
}

// Each record's type, payload size (a push button's counting its hot keys) and payload parts in
// order; the caption's text follows the header's in the string list.
TEST(WexWriterButtons, ButtonAndPushButtonRecords)
{
    WexWriter w;
    w.writeBlocks = false;
    WexButtonFields button;
    button.commandId = 900;
    w.addButton(WexHeaderFields{}, sampleFrame(), button);
    WexHeaderFields header;
    header.label = "Go";
    WexPushButtonFields push = samplePushButton();
    push.hotKeys.push_back({0x71, 0, 0, 0, 0, 0, 0, 0});
    w.addPushButton(header, WexFrameFields{}, button, push);
    const std::vector<uint8_t> b = w.bytes();

    expectRecords(b, {{111, 100}, {112, 72 + 20 + 68 + 64}, {101, 0}});
    EXPECT_EQ(slice(b, kRecordsStart + 44, 80), kSampleFramePayload);
    EXPECT_EQ(slice(b, kRecordsStart + 44 + 80, 20), WexWriter::buttonPayload(button));
    const size_t pushAt = kRecordsStart + 44 + 100;
    EXPECT_EQ(le32(b, pushAt + 32), 0u) << "label index";
    EXPECT_EQ(slice(b, pushAt + 44, 72), WexWriter::framePayload(WexFrameFields{}));
    EXPECT_EQ(slice(b, pushAt + 44 + 72, 20), WexWriter::buttonPayload(button));
    const size_t pushPayload = pushAt + 44 + 92;
    EXPECT_EQ(le32(b, pushPayload + 36), 1u) << "caption index";
    EXPECT_EQ(b[pushPayload + 64], 2);
    EXPECT_EQ(slice(b, pushPayload + 68, 32), slice(kSamplePushButtonPayload, 68, 32));
    EXPECT_EQ(le32(b, pushPayload + 100), 0x71u);
}

// The animation's payload, its frames and the 102 that ends them; the cursor as a container
// whose one child is its image (314 unless told otherwise), ended by a 102.
TEST(WexWriterAnimations, AnimationAndCursorRecords)
{
    WexAnimationFields a;
    a.reserved0 = 9;
    a.period = 2;
    a.loopCount = -1;
    a.kept = 5;
    a.overlay = 1;
    a.stripCount = 4;
    a.reserved6 = 0x0100;
    EXPECT_EQ(WexWriter::animationPayload(a),
              (std::vector<uint8_t>{9, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0,
                                    0, 0, 1, 0, 0, 0, 4, 0, 0,    0,    0,    1,    0, 0}));
    EXPECT_EQ(WexWriter::animationPayload(WexAnimationFields{}),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

    WexWriter w;
    w.writeBlocks = false;
    WexFrameRecord second;
    second.header.x = 3;
    w.addAnimation(WexHeaderFields{}, a, {WexFrameRecord{}, second});
    WexFrameRecord image;
    image.frame = sampleFrame();
    w.addCursor(WexHeaderFields{}, image);
    WexFrameRecord other;
    other.header.resId = 301;
    w.addCursor(WexHeaderFields{}, other);
    const std::vector<uint8_t> b = w.bytes();

    expectRecords(b, {{110, 28},
                      {107, 72},
                      {107, 72},
                      {102, 0}, // the animation
                      {124, 8},
                      {107, 80},
                      {102, 0}, // the cursor
                      {124, 8},
                      {107, 72},
                      {102, 0}, // a cursor without its image
                      {101, 0}});
    EXPECT_EQ(slice(b, kRecordsStart + 44, 28), WexWriter::animationPayload(a));
    const size_t secondAt = kRecordsStart + 72 + 116;
    EXPECT_EQ(le32(b, secondAt + 16), 3u) << "second frame's x";
    const size_t cursorAt = secondAt + 116 + 44;
    EXPECT_EQ(slice(b, cursorAt + 44, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(b[cursorAt + 52 + 4] | (b[cursorAt + 52 + 5] << 8), 314);
    EXPECT_EQ(slice(b, cursorAt + 52 + 44, 80), kSampleFramePayload);
    const size_t otherAt = cursorAt + 52 + 124 + 44;
    EXPECT_EQ(b[otherAt + 52 + 4] | (b[otherAt + 52 + 5] << 8), 301);
}
