// The UI data file (.WEX) written byte by byte from its layout, never through the game's readers
// or its packet class, so that those readers are tested against files made by separate code: the
// file header, the scene record, the game scene's blocks (string list, image list, version word,
// id list), then the widget records with their end records. Record headers and file words are
// little-endian; the string list is a packet, whose integers are big-endian.
#pragma once

#include "tools/datakit/WexImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One record header's fields. Texts go into the scene's string list; an empty text is written as
// index 0xFFFFFFFF.
struct WexHeaderFields
{
    uint32_t type = 106;
    int16_t resId = 300;
    int16_t soundId = -1;
    int16_t depth = 0;
    int16_t fontIndex = 0;
    uint8_t startHidden = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::string label, toolTip, altToolTip;
};

// A sound record's fields (type 132). Its resource id is the sound id; the file name goes into the
// string list.
struct WexSoundFields
{
    int16_t id = 17000;
    std::string fileName;
    uint32_t channel = 0; // 0 background, 1 control, 2 alert, 3 music
    bool zoom = false;    // the volume follows the map's zoom
    bool overlapped = false;
    bool hasVariantCount = false;
    uint16_t variantCount = 0;
};

// A sound file written beside the UI data file: a WAV, whatever its name.
struct WexSoundFile
{
    std::string name;
    std::vector<uint8_t> wav;
};

class WexWriter
{
public:
    // The file header (100 bytes, type 103).
    uint32_t versionMajor = 1, versionMinor = 1, versionBuild = 94, scriptNumber = 381;
    uint32_t directDrawFlag = 1;
    std::array<int32_t, 4> debugRect{0, 0, 0, 0};
    int32_t windowWidth = -1, windowHeight = -1;
    uint32_t windowStyle = 0;
    // The scene record's five words (64 bytes, type 104, payload size 20).
    std::array<uint32_t, 5> sceneWords{};
    // With blocks, the game scene's blocks follow the scene record: the string list (a u32 byte
    // count, then the packet), the image-list record, the UI data version word and the id list (a
    // u32 count, then the ids). Without, the records follow the scene record at once, as the
    // toolkit's own scene reads them, and the file holds no images.
    bool writeBlocks = true;
    bool typedStringList = true;
    uint32_t uiDataVersion = 0;
    std::vector<uint32_t> idList;
    // Written in the image-list record's resource-id field, where the reader finds its version.
    int16_t imageListVersion = 8;

    // Appends an image to the image list; its record follows the final 101, and its entry holds
    // the record's offset. The image's index, or -1 with a reason when its record cannot be made.
    int32_t addImage(const WexImage& image, std::string* error = nullptr);
    int32_t imageCount() const { return (int32_t)m_images.size(); }
    // The image's record as bytes() writes it; empty outside the list.
    std::vector<uint8_t> imageRecordAt(int32_t index) const
    {
        return index >= 0 && index < imageCount() ? m_images[(size_t)index].record : std::vector<uint8_t>{};
    }
    // One image record alone, as addImage would write it; empty with a reason on failure.
    static std::vector<uint8_t> imageRecord(const WexImage& image, std::string* error = nullptr);

    // The text's index in the string list, numbered in order of first use (the same text shares
    // one index); 0xFFFFFFFF for the empty text. A packet string holds at most 65535 bytes, so a
    // longer text is kept cut to that length.
    uint32_t stringIndex(const std::string& text);
    // A container record (fields.type, 106 unless set otherwise) with its 8-byte payload; its
    // children are the records added until the matching endGroup.
    void beginGroup(const WexHeaderFields& fields, uint32_t modal = 0, uint32_t absorb = 0);
    // The group's end record (type 102, no payload). A group left open is ended by the final 101.
    // Written also with no group open, where it ends the scene's top level.
    void endGroup();
    // Any record with the payload as given. The payload-size field holds the payload's size, or
    // payloadSizeField when that is 0 or more (for files that lie about it). The field is 16 bits:
    // a payload past 65535 bytes is written with 0 there, and a given value keeps its low 16 bits.
    void addRecord(const WexHeaderFields& fields, const std::vector<uint8_t>& payload,
                   int payloadSizeField = -1);
    // A sound record with its 16-byte payload: flags (bit 0 zoom, bit 2 overlapped, bit 3 the
    // variant count is given), the file name's string index, the variant count (0 without the
    // flag), 2 spare bytes, the channel.
    void addSound(const WexSoundFields& sound);
    // A file for writeSoundFiles; the records do not refer to it.
    void addSoundFile(const WexSoundFile& file) { m_soundFiles.push_back(file); }
    const std::vector<WexSoundFile>& soundFiles() const { return m_soundFiles; }
    // Writes every sound file into the folder, each through a temporary file: a ".pnw" one as it
    // is, a ".png" one as its WAV source NAME.wav, which the build encodes to NAME as an MP3.
    // False with a reason, also for a name that isSoundFileName refuses.
    bool writeSoundFiles(const std::string& folder, std::string* error) const;
    // A 101 end record: ends every group at once.
    void endAll();
    // The whole file: header, scene record, blocks when asked, the records as added, then a final
    // 101 ending the scene's top level. The same bytes every time.
    std::vector<uint8_t> bytes() const;
    // Writes bytes() to the path (through a temporary file renamed over it); false with a reason.
    bool write(const std::string& path, std::string* error) const;
    // The string-list block's packet alone (no byte count in front): count, strings, end magic.
    std::vector<uint8_t> stringListPacket() const;

private:
    // Writes the image-list record; answers where its first entry starts in out.
    size_t putImageList(std::vector<uint8_t>& out) const;
    void putRecord(const WexHeaderFields& fields, const uint8_t* payload, size_t size, uint16_t sizeField);

    std::vector<uint8_t> m_records; // the widget records as added, end records included
    struct ImageEntry
    {
        std::string name;
        uint16_t width, height;
        uint8_t permanent;
        bool inNameIndex;
        std::vector<uint8_t> record;
    };
    std::vector<ImageEntry> m_images;
    std::vector<WexSoundFile> m_soundFiles;
    std::vector<std::string> m_texts;
    std::map<std::string, uint32_t> m_textIndex;
};
