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
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// One record header's fields. Texts go into the scene's string list; an empty text is written as
// index 0xFFFFFFFF.
// A header's type before anyone sets it: a container; the frame writers take it as their own.
constexpr uint32_t kWexDefaultRecordType = 106;

struct WexHeaderFields
{
    uint32_t type = kWexDefaultRecordType;
    int16_t resId = 300;
    int16_t soundId = -1;
    int16_t depth = 0;
    int16_t fontIndex = 0;
    uint8_t startHidden = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::string label, toolTip, altToolTip;
};

// The frame's file flag word, bit by bit as the game reads it: bits 0 to 6 are the frame's own
// flags 0 to 6; the rest land elsewhere in the frame.
enum WexFrameFileFlags : uint32_t
{
    kWexFrameHitFollowsRect = 1u << 0,
    kWexFrameSizeFollowsImage = 1u << 1,
    kWexFrameTransparent = 1u << 2,
    kWexFrameMapZoom = 1u << 3,
    kWexFrameAnimating = 1u << 4,
    kWexFrameToggle = 1u << 5,
    kWexFramePingPong = 1u << 6,
    kWexFramePermanentBase = 1u << 8, // the base image is never unloaded
    kWexFrameTwoImages = 1u << 9,     // each image is followed by its per-pixel alpha companion
    kWexFrameOnce = 1u << 10,
    kWexFrameAllFrames = 1u << 11,
    kWexFrameAllStates = 1u << 12,
    kWexFramePreload = 1u << 13,
    kWexFrameZoomLevel3 = 1u << 14,
};

// A frame record's payload (type 107, and the frame part of a sprite's 135 and a colour frame's
// 136): 72 bytes, then the hold table.
struct WexFrameFields
{
    uint32_t reserved = 0;
    std::array<int32_t, 4> hitRect{0, 0, 0, 0}; // left, top, right, bottom
    int32_t sourceX = 0, sourceY = 0;
    int32_t baseImage = -1; // index in the image list; -1 none
    int16_t frameCount = 1, stateCount = 1;
    uint16_t period = 1; // pulses between animation steps
    int32_t firstFrame = 0, lastFrame = 0;
    uint32_t fileFlags = 0; // WexFrameFileFlags
    uint8_t alpha = 255;
    int8_t alphaStepFrame = 0, alphaStepState = 0;
    // {frame, extra pulses}, ascending by frame.
    std::vector<std::pair<int16_t, uint16_t>> holds;
    // Written as the hold count instead of holds.size() when not -1 (for files that lie about it).
    int32_t holdCountField = -1;
};

// What a sprite (type 135) adds: 20 bytes after the frame's payload.
struct WexSpriteFields
{
    int32_t velocityX = 0, velocityY = 0;
    uint8_t once = 0, centred = 0;
    int32_t soundId = -1; // a sound of the scene's sound manager; -1 none
};

// What a colour frame (type 136) adds: 20 bytes after the frame's payload.
struct WexColorFrameFields
{
    std::array<uint8_t, 3> color1{255, 0, 255}; // red, green, blue
    std::array<uint8_t, 3> color2{0, 0, 0};
    uint32_t twoColors = 0;
    int32_t shadowX = 0, shadowY = 0;
};

// A font record's payload (type 125): the 44-byte head, the glyph widths, the kerning pairs and
// the colour table. Counts are written as the vectors hold them unless a field says otherwise (for
// files that lie about them).
struct WexFontFields
{
    std::string name;        // into the string list
    int32_t imageIndex = -1; // the strip (the first strip of a per-colour font); -1 none
    uint32_t reservedA = 0, reservedB = 0;
    int32_t glyphHeight = 0, topOffset = 0, lineSpacing = 0;
    std::vector<int32_t> widths; // by glyph index
    struct Kern
    {
        int8_t first;
        uint8_t second; // a character, or 0 any, 1 lower case, 2 upper case
        int16_t adjust;
    };
    std::vector<Kern> kerning;
    // R, G, B per colour. With a table the colour count is its size; without one colorCount.
    std::vector<std::array<uint8_t, 3>> colors;
    int32_t colorCount = 1;
    // Written instead of the real counts when not -1.
    int32_t glyphCountField = -1, kerningCountField = -1, colorCountField = -1;
};

// A text record's payload (type 126): 76 bytes.
struct WexTextFields
{
    int32_t alignment = 0; // 0 left, 1 right, 2 centre
    // Each entry: a character in the top byte, a signed 24-bit x position in the low bits.
    std::vector<std::pair<char, int32_t>> mask;
    uint8_t digitCellWidth = 0, otherCellWidth = 0;
    int32_t maskLengthField = -1; // written instead of mask.size() when not -1
    uint8_t editable = 0, digitsOnly = 0;
    int8_t shadowX = 0, shadowY = 0;
    int16_t color = 0;
    int16_t maxLength = -1;
    int32_t boxWidth = -1, boxHeight = -1;
    uint32_t textCase = 0; // 0 unchanged, 1 upper, 2 lower
    std::string text;      // into the string list
};

// Record types of the widgets whose records the writer builds from fields.
constexpr uint32_t kWexFrameRecordType = 107;
constexpr uint32_t kWexAnimationRecordType = 110;
constexpr uint32_t kWexButtonRecordType = 111;
constexpr uint32_t kWexPushButtonRecordType = 112;
constexpr uint32_t kWexCursorRecordType = 124;
constexpr uint32_t kWexScrollBarRecordType = 127;
constexpr uint32_t kWexListBoxRecordType = 128;
constexpr uint32_t kWexComboBoxRecordType = 130;
constexpr uint32_t kWexRadioGroupRecordType = 131;
constexpr uint32_t kWexTextRecordType = 126;
constexpr uint32_t kWexSpriteRecordType = 135;
constexpr uint32_t kWexColorFrameRecordType = 136;
// The cursor's image child is found by this resource id.
constexpr int16_t kWexCursorImageResId = 314;
// The children that the scroll bar, the list box and the combo box find by resource id: the
// arrows back and on and the thumb; a list's text template, item template (with its text), scroll
// bar and highlight bar; a combo box's list, arrow and text. An option group's row highlights
// count up from its child id base.
constexpr int16_t kWexScrollBackResId = 306;
constexpr int16_t kWexScrollOnResId = 307;
constexpr int16_t kWexScrollThumbResId = 322;
constexpr int16_t kWexListTextTemplateResId = 320;
constexpr int16_t kWexListItemTemplateResId = 311;
constexpr int16_t kWexListItemTextResId = 313;
constexpr int16_t kWexListScrollBarResId = 310;
constexpr int16_t kWexListHighlightResId = 324;
constexpr int16_t kWexComboListResId = 317;
constexpr int16_t kWexComboArrowResId = 319;
constexpr int16_t kWexComboTextResId = 313;
constexpr int32_t kWexDefaultRowBase = 300;
// A top-level container of this id is the scene's tool-tip manager: its text child 313 shows the
// tip, and its background 301 is sized to the text.
constexpr int16_t kWexToolTipsResId = 330;
constexpr int16_t kWexToolTipTextResId = 313;
constexpr int16_t kWexBackgroundResId = 301;
constexpr int32_t kWexMaxRadioRows = 10;

// What a button adds (types 111 and 112): 20 bytes after the frame's payload.
struct WexButtonFields
{
    uint32_t reserved = 0;
    uint32_t inactive = 0; // push button: non-zero keeps it disabled for good
    uint32_t commandId = 0;
    int32_t submitMode = 1; // 1 on release inside, 2 on press, 3 on press and while held
    int32_t kind = 0;       // push button: 0 plain, 1 sticky, 2 check
};

// A hot key as the file holds it: the eight words of a key record.
struct WexHotKey
{
    uint32_t key = 0;     // virtual-key code, or the character for a character event
    uint32_t repeat = 0;  // repeat count
    uint32_t flags = 0;   // key-message flags
    uint32_t ctrl = 0;    // 0 or 1
    uint32_t alt = 0;     // 0 or 1
    uint32_t shift = 0;   // 0 or 1
    uint32_t flags40 = 0; // the key flags masked with 0x40
    uint32_t isChar = 0;  // 0 key-down, 1 character event
};

// What a push button adds (type 112): 68 bytes after the button's, then its hot keys.
struct WexPushButtonFields
{
    uint32_t animated = 0; // idle animation over the frame's first to last frame
    // Sound ids by event index (2 click, 3 press, 4 repeat; the others are kept but not played);
    // -1 none. The file holds them in the order 3, 1, 2, 5, 6, 0, 4.
    std::array<int32_t, 7> sounds{-1, -1, -1, -1, -1, -1, -1};
    int32_t alternateImage = -1; // check kind: the checked image set; -1 the loaded one
    std::string caption;         // into the string list; empty for no caption
    int32_t pressedShiftX = 0, pressedShiftY = 0;
    int32_t captionOffsetX = 0, captionOffsetY = 0;
    uint32_t captionAlignment = 0; // handed to the caption text
    int32_t captionAnchor = 0;     // 0 left edge, 1 right edge, 2 centre
    std::vector<WexHotKey> hotKeys;
    // Written as the 16-bit hot-key count instead of hotKeys.size() when not -1 (for files that lie
    // about it); the records are written as they are, and a value keeps its low 16 bits.
    int32_t hotKeyCountField = -1;
};

// An animation's payload (type 110): seven words.
struct WexAnimationFields
{
    uint32_t reserved0 = 0;
    int32_t period = 1;    // pulses per frame; 0 never advances
    int32_t loopCount = 0; // 0 runs for ever from loading; L waits for a press, then L loops
    uint32_t kept = 0;
    uint32_t overlay = 0;   // the first frame record is the overlay
    int32_t stripCount = 1; // above 1: the one frame's image is a vertical strip of that many
    uint32_t reserved6 = 0;
};

// One frame record of an animation or a cursor.
struct WexFrameRecord
{
    WexHeaderFields header;
    WexFrameFields frame;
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
    // A scroll bar (127, its vertical word), a list box (128, its scroll sound), a combo box (130,
    // the container's payload alone) and an option group (131, its row count and child id base):
    // containers whose payloads follow the container's; their children are the records added until
    // the matching endGroup. The type given in fields is kept unless it is the default.
    void beginScrollBar(const WexHeaderFields& fields, uint32_t vertical = 1);
    void beginListBox(const WexHeaderFields& fields, int32_t scrollSound = -1, uint32_t modal = 0,
                      uint32_t absorb = 0);
    void beginComboBox(const WexHeaderFields& fields);
    void beginRadioGroup(const WexHeaderFields& fields, int32_t rowCount,
                         int32_t childIdBase = kWexDefaultRowBase);
    // The group's end record (type 102, no payload). A group left open is ended by the final 101.
    // Written also with no group open, where it ends the scene's top level.
    void endGroup();
    // Any record with the payload as given. The payload-size field holds the payload's size, or
    // payloadSizeField when that is 0 or more (for files that lie about it). The field is 16 bits:
    // a payload past 65535 bytes is written with 0 there, and a given value keeps its low 16 bits.
    void addRecord(const WexHeaderFields& fields, const std::vector<uint8_t>& payload,
                   int payloadSizeField = -1);
    // A frame record (type 107 unless fields.type says otherwise), a sprite (135) and a colour
    // frame (136), each with its payload; the payload-size field holds its size.
    void addFrame(const WexHeaderFields& fields, const WexFrameFields& frame);
    void addSprite(const WexHeaderFields& fields, const WexFrameFields& frame, const WexSpriteFields& sprite);
    void addColorFrame(const WexHeaderFields& fields, const WexFrameFields& frame,
                       const WexColorFrameFields& colors);
    // The payloads alone, as those write them.
    static std::vector<uint8_t> framePayload(const WexFrameFields& frame);
    static std::vector<uint8_t> spritePayload(const WexSpriteFields& sprite);
    static std::vector<uint8_t> colorFramePayload(const WexColorFrameFields& colors);
    // A button (111) and a push button (112) with their payloads; a push button's payload-size
    // field counts its hot-key records as written.
    void addButton(const WexHeaderFields& fields, const WexFrameFields& frame, const WexButtonFields& button);
    void addPushButton(const WexHeaderFields& fields, const WexFrameFields& frame,
                       const WexButtonFields& button, const WexPushButtonFields& push);
    static std::vector<uint8_t> buttonPayload(const WexButtonFields& button);
    // The 68 bytes and the hot-key records; the caption takes its string index here.
    std::vector<uint8_t> pushButtonPayload(const WexPushButtonFields& push);
    static std::vector<uint8_t> hotKeyRecord(const WexHotKey& key);
    // An animation (110): its 28-byte payload, its frame records (the overlay first when it has
    // one; a strip animation's one frame), then the 102 that ends them.
    void addAnimation(const WexHeaderFields& fields, const WexAnimationFields& animation,
                      const std::vector<WexFrameRecord>& frames);
    static std::vector<uint8_t> animationPayload(const WexAnimationFields& animation);
    // The scene's cursor (124): a container record, its image child (a frame; the default resource
    // id 300 becomes 314, any other is kept) and the group's end record.
    void addCursor(const WexHeaderFields& fields, const WexFrameRecord& image);
    // A font record (125) and a text record (126) with their payloads. The font's index, counted
    // from 0 in the order fonts are added, is what the widgets' font index names.
    int16_t addFont(const WexHeaderFields& fields, const WexFontFields& font);
    void addText(const WexHeaderFields& fields, const WexTextFields& text);
    std::vector<uint8_t> fontPayload(const WexFontFields& font);
    std::vector<uint8_t> textPayload(const WexTextFields& text);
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
    // A container record of the type (unless fields name another) whose payload is the container's
    // eight bytes and then the words.
    void beginTypedGroup(const WexHeaderFields& fields, uint32_t type, std::initializer_list<uint32_t> words,
                         uint32_t modal = 0, uint32_t absorb = 0);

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
    int16_t m_fontCount = 0;
};
