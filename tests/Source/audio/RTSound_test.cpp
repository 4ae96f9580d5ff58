// Sound records read from UI data files that the data kit's writer made: the payload's fields,
// the channel's bounds, the short payload, and the variant files' names and failures.
#include "Source/audio/RTSound.h"

#include "Source/RunTime/runtime/StringList.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/audio/SoundFile.h"
#include "platform/File.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolkitScene.h"
#include "tools/datakit/WexSound.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The records follow the file header and the scene record at once (no blocks).
constexpr size_t kFirstRecordAt = kWexFileHeaderSize + kWexSceneRecordSize;

// Builds the 16 bytes of a sound record by hand, lowest byte first: flags, name index, a 16-bit
// count, two filler bytes, channel. A count of 3 becomes 03 00. The filler is not zero, so a
// reader that took the count as 32 bits would get 0xEEEE0003 and be noticed.
Bytes Payload(uint32_t flags, uint32_t nameIndex, uint16_t count, uint32_t channel)
{
    Bytes p;
    for (uint32_t word : {flags, nameIndex})
        for (int i = 0; i < 4; ++i)
            p.push_back((uint8_t)(word >> (8 * i)));
    p.push_back((uint8_t)count);
    p.push_back((uint8_t)(count >> 8));
    p.push_back(0xEE); // not read
    p.push_back(0xEE);
    for (int i = 0; i < 4; ++i)
        p.push_back((uint8_t)(channel >> (8 * i)));
    return p;
}

// Each test describes records with AddSound, writes and opens the file with Open, then reads with
// Next. Names must be put in the scene's string list through Text before the record that refers to
// them is loaded.
class RTSoundTest : public ToolkitSceneTest
{
protected:
    // The text's index in the scene's string list, which the records name.
    uint32_t Text(const std::string& text)
    {
        // A new text goes to the end of the list, so its index is the size after adding, less one.
        m_scene->GetStringList().AddString(text);
        return (uint32_t)m_scene->GetStringList().getUsedSize() - 1;
    }

    // The file then stands at the first record, whose header is read.
    void Open(WexWriter& writer, size_t cutTo = 0)
    {
        // Without blocks the first record stands at a fixed place, which the seek below depends
        // on.
        writer.writeBlocks = false;
        Bytes bytes = writer.bytes();
        // Zero means the whole file; another value cuts the end off to imitate a damaged one.
        if (cutTo) bytes.resize(cutTo);
        std::string path = m_dir.file("ui.WEX");
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        m_file.close();
        ASSERT_TRUE(m_file.open(path, platform::File::modeRead));
        ASSERT_EQ(m_file.seek((int64_t)kFirstRecordAt, platform::File::begin), (int64_t)kFirstRecordAt);
        // Load expects the record's header to be read already, so the first one is fetched here.
        ASSERT_EQ(m_file.read(m_header, sizeof(m_header)), sizeof(m_header));
    }

    // The next record loaded as a sound.
    std::unique_ptr<H_CRTSound> Next(int* result)
    {
        auto sound = std::make_unique<H_CRTSound>();
        *result = sound->Load(&m_file, m_header);
        return sound;
    }

    void AddSound(WexWriter& writer, int16_t id, uint32_t flags, uint32_t nameIndex, uint16_t count,
                  uint32_t channel)
    {
        // The record's type and id go in the common header; the payload holds only what is special
        // to a sound.
        WexHeaderFields fields;
        fields.type = kWexTypeSound;
        fields.resId = id;
        writer.addRecord(fields, Payload(flags, nameIndex, count, channel));
    }

    std::unique_ptr<H_CRTSound> LoadOne(const std::string& name, uint16_t count)
    {
        // The count is read only when flag 0x8 is set, so the flag is derived from it. An empty
        // name becomes index 0xFFFFFFFF, which gives the sound no file name.
        WexWriter writer;
        AddSound(writer, 17000, count ? 0x8 : 0, name.empty() ? 0xFFFFFFFFu : Text(name), count, 0);
        Open(writer);
        int result = -1;
        auto sound = Next(&result);
        EXPECT_EQ(result, RT_SUCCESS);
        return sound;
    }

    TempDir m_dir;
    platform::File m_file;
    // Shared between loads: Load takes the current record's header from here and leaves the next
    // record's header in its place.
    uint8_t m_header[kRecordHeaderSize] = {};
};

TEST_F(RTSoundTest, ThePayloadGivesFlagsNameCountAndAChannelWithinTheTable)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool named;         // the record names "horn.pnw"
        uint32_t nameIndex; // otherwise this one
        uint16_t count;
        uint32_t channel;
        bool zoom, overlapped;
        int variantCount;
        int channelRead;
        bool warned;
    };
    // Flag 0x1 is zoom, 0x4 overlapped and 0x8 says that the count is valid. Channels outside 0 to
    // 3 fall back to 0 with a warning, and 0xFFFFFFFF checks that a negative number is caught too.
    // A name index that leads nowhere gives an empty name, yet the load still succeeds.
    const Case cases[] = {
        {"zoom, alert", 0x1, true, 0, 0, 2, true, false, 0, 2, false},
        {"overlapped with three variants", 0x4 | 0x8, true, 0, 3, 3, false, true, 3, 3, false},
        {"a count without bit 3 is not read", 0x2, true, 0, 7, 1, false, false, 0, 1, false},
        {"channel 4", 0, true, 0, 0, 4, false, false, 0, 0, true},
        {"channel -1", 0, true, 0, 0, 0xFFFFFFFFu, false, false, 0, 0, true},
        {"the empty name", 0, false, 0xFFFFFFFFu, 0, 0, false, false, 0, 0, false},
        {"a name past the list", 0, false, 99, 0, 0, false, false, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row counts its own warnings, so those of the row before must go.
        m_log->clear();
        WexWriter writer;
        AddSound(writer, 17004, c.flags, c.named ? Text("horn.pnw") : c.nameIndex, c.count, c.channel);
        Open(writer);
        int result = -1;
        auto sound = Next(&result);
        EXPECT_EQ(result, RT_SUCCESS);
        EXPECT_EQ(sound->ResID, 17004);
        EXPECT_EQ(sound->GetFileName(), c.named ? "horn.pnw" : "");
        EXPECT_EQ(sound->IsZoom(), c.zoom);
        EXPECT_EQ(sound->IsOverlapped(), c.overlapped);
        EXPECT_EQ(sound->GetVariantCount(), c.variantCount);
        EXPECT_EQ(sound->GetChannel(), c.channelRead);
        EXPECT_EQ(m_log->count("is not 0 to 3"), c.warned ? 1 : 0);
        // The next record's header waits in the buffer: the final end record.
        EXPECT_EQ(WexReadU32(m_header), kWexTypeEndAll);
    }
}

TEST_F(RTSoundTest, APayloadShorterThanSixteenBytesAnswersSeven)
{
    WexWriter writer;
    AddSound(writer, 17000, 0, Text("horn.pnw"), 0, 0);
    // Keeps the header and 15 of the 16 payload bytes, the longest payload that is still too
    // short.
    Open(writer, kFirstRecordAt + kRecordHeaderSize + kSoundRecordSize - 1);
    int result = -1;
    Next(&result);
    EXPECT_EQ(result, RT_SHORT_PAYLOAD);
}

TEST_F(RTSoundTest, VariantNamesCarryTheIndexBeforeEveryOccurrenceOfTheExtension)
{
    struct Case
    {
        const char* name;
        bool hasCount;
        int index;
        const char* path;
    };
    // The index goes before each ".png" if the name has one, otherwise before each ".pnw"; so
    // both.png.pnw becomes both0.png.pnw with its last extension untouched. A name with neither,
    // or a record without a count, is used as it stands.
    const Case cases[] = {
        {"horn.pnw", true, 2, "horn2.pnw"},    {"tune.png", true, 1, "tune1.png"},
        {"a.png.png", true, 1, "a1.png1.png"}, {"both.png.pnw", true, 0, "both0.png.pnw"},
        {"a.pnw.pnw", true, 1, "a1.pnw1.pnw"}, {"noise.wav", true, 1, "noise.wav"},
        {"horn.pnw", false, 0, "horn.pnw"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log->clear();
        auto sound = LoadOne(c.name, c.hasCount ? 3 : 0);
        sound->SetFileName(m_dir.file(c.name));
        // True does not mean loaded: a missing file gives true as well, so GetVariant has to be
        // asked. None of the files exist, and the path in the two log lines is how the built name
        // is seen.
        EXPECT_TRUE(sound->LoadVariant(c.index));
        EXPECT_EQ(sound->GetVariant(c.index), nullptr);
        EXPECT_EQ(m_log->texts(),
                  (std::vector<std::string>{"Failed to load sound file : " + m_dir.file(c.path),
                                            "Failed to create sound from file " + m_dir.file(c.path)}));
    }
}

TEST_F(RTSoundTest, LoadVariantsLoadsWhatIsMissingAndTellsAFailure)
{
    const Bytes wav = wavFile(synthesizeSound({WexSoundKind::Click, 0, 20}));
    WriteWholeFile(m_dir.file("horn0.pnw"), std::string(wav.begin(), wav.end()));
    WriteWholeFile(m_dir.file("horn1.pnw"), std::string(wav.begin(), wav.end()));
    auto sound = LoadOne("horn.pnw", 3);
    // The record holds a bare name; the full path makes the variants be looked for in the test's
    // folder.
    sound->SetFileName(m_dir.file("horn.pnw"));

    // Here true means that at least one variant failed. The two that exist are kept all the same.
    EXPECT_TRUE(sound->LoadVariants()); // horn2.pnw is missing
    ASSERT_NE(sound->GetVariant(0), nullptr);
    ASSERT_NE(sound->GetVariant(1), nullptr);
    EXPECT_EQ(sound->GetVariant(0)->GetPath(), m_dir.file("horn0.pnw"));
    EXPECT_EQ(sound->GetVariant(1)->GetSize(), wav.size());
    EXPECT_EQ(sound->GetVariant(2), nullptr);
    EXPECT_EQ(m_log->count("Failed to create sound from file " + m_dir.file("horn2.pnw")), 1);
    // A loaded entry answers true and stays as it is.
    H_CSoundFile* first = sound->GetVariant(0);
    // The same pointer afterwards shows that the entry was not loaded a second time.
    EXPECT_TRUE(sound->LoadVariant(0));
    EXPECT_EQ(sound->GetVariant(0), first);

    WriteWholeFile(m_dir.file("horn2.pnw"), std::string(wav.begin(), wav.end()));
    // With the last file in place the second pass fills only the gap and answers false, for no
    // failure.
    EXPECT_FALSE(sound->LoadVariants());
    EXPECT_NE(sound->GetVariant(2), nullptr);
    EXPECT_EQ(sound->GetVariant(0), first);

    // Without a file name nothing loads and nothing fails.
    auto unnamed = LoadOne("", 0);
    EXPECT_FALSE(unnamed->LoadVariants());
    EXPECT_EQ(unnamed->GetVariant(0), nullptr);
}

} // namespace
