// Writing the UI data file. The string list has to precede the records that use it, so the records
// are kept as bytes while their texts are collected, and the file is put together in bytes().
#include "tools/datakit/WexWriter.h"

#include "tools/datakit/FileReplace.h"
#include "tools/datakit/WexSound.h"

namespace
{

constexpr uint32_t kTypeEndAll = 101;
constexpr uint32_t kTypeEndGroup = 102;
constexpr uint32_t kTypeFileHeader = 103;
constexpr uint32_t kTypeScene = 104;
constexpr uint32_t kTypeImageList = 109;
constexpr uint32_t kTypeSound = 132;
constexpr uint32_t kTypeFont = 125;
// A text payload holds exactly ten mask entries of 4 bytes, used or not, which keeps the fields
// after them at fixed offsets.
constexpr size_t kMaskEntries = 10;
constexpr uint32_t kNoText = 0xFFFFFFFF;
// The packet gives a string's length in 16 bits, so this is the longest length it can state.
constexpr size_t kMaxPacketString = 65535;
// Payload sizes: the record type's own bytes, children and end records excluded.
constexpr uint16_t kFileHeaderPayload = 56;
// Five words of 4 bytes. This must stay in step with the size of sceneWords, because bytes()
// writes this constant in the header and then the whole array.
constexpr uint16_t kScenePayload = 20;
// Height 2, width 2, offset 4, permanent flag 1 and name 83 make 92. bytes() steps from entry to
// entry by this size, so a change to the entry in putImageList has to be made here too.
constexpr size_t kImageEntrySize = 92;
constexpr size_t kImageNameField = 83; // bytes 9 to 91 of the entry
constexpr uint16_t kContainerPayload = 8;
constexpr uint16_t kSoundPayload = 16;
constexpr uint16_t kAnimationPayload = 28;
// The push button's sound slots in the order the file holds them.
constexpr std::array<size_t, 7> kSoundSlotOrder{3, 1, 2, 5, 6, 0, 4};
constexpr uint32_t kSoundZoom = 1u << 0;
constexpr uint32_t kSoundOverlapped = 1u << 2;
constexpr uint32_t kSoundHasVariantCount = 1u << 3;

// Writes the low width bytes, lowest first: 0x12345678 with width 2 gives 78 56. Higher bytes are
// dropped without notice, and width must not exceed 4, since a shift by 32 bits is undefined.
void putLE(std::vector<uint8_t>& out, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// For the string-list packet only. Writes the low width bytes with the highest of them first, so
// 0x3C02 with width 2 gives 3C 02.
void putBE(std::vector<uint8_t>& out, uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// The 44-byte record header; the texts are already turned into string-list indexes.
void putHeader(std::vector<uint8_t>& out, const WexHeaderFields& f, uint16_t payloadSize,
               const std::array<uint32_t, 3>& texts)
{
    // The sizes add up to 44: the type 4, five 16-bit fields 10, the hidden flag and padding 2,
    // the rectangle 16, the three text indexes 12. A negative value is stored as its two's
    // complement bits, so a sound id of -1 becomes FF FF.
    putLE(out, f.type, 4);
    putLE(out, (uint16_t)f.resId, 2);
    putLE(out, (uint16_t)f.soundId, 2);
    putLE(out, (uint16_t)f.depth, 2);
    putLE(out, (uint16_t)f.fontIndex, 2);
    putLE(out, payloadSize, 2);
    out.push_back(f.startHidden);
    out.push_back(0); // padding
    for (int32_t v : {f.x, f.y, f.width, f.height})
        putLE(out, (uint32_t)v, 4);
    for (uint32_t index : texts)
        putLE(out, index, 4);
}

// A header with no texts, for the records the writer makes itself.
void putPlainHeader(std::vector<uint8_t>& out, uint32_t type, uint16_t payloadSize, int16_t resId = 300)
{
    // The other fields keep their defaults, so such a record carries sound id -1 and an all-zero
    // rectangle. Only the image list passes its own resId, to put its version there.
    WexHeaderFields f;
    f.type = type;
    f.resId = resId;
    putHeader(out, f, payloadSize, {kNoText, kNoText, kNoText});
}

// The first vector is taken by value, so a caller that moves it in gets it extended without a
// copy.
std::vector<uint8_t> joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The header with its record type (the default one only). Its texts take their indexes before the
// payload's, in the order a reader meets them.
WexHeaderFields headerTextsFirst(WexWriter& writer, const WexHeaderFields& fields, uint32_t type)
{
    // Needed where a payload takes string indexes itself. The payload is built before putRecord
    // runs, so without this step a push button with label "OK" and caption "Go" would number "Go"
    // 0 and "OK" 1. Called first, it gives "OK" 0 and "Go" 1, and putRecord later finds the same
    // label index again.
    WexHeaderFields typed = fields;
    if (typed.type == kWexDefaultRecordType) typed.type = type;
    for (const std::string* text : {&fields.label, &fields.toolTip, &fields.altToolTip})
        writer.stringIndex(*text);
    return typed;
}

} // namespace

uint32_t WexWriter::stringIndex(const std::string& text)
{
    if (text.empty()) return kNoText;
    // Cut before the lookup, so two long texts that differ only past the limit share one index,
    // and stringListPacket can rely on each length fitting its 16 bits.
    const std::string kept = text.substr(0, kMaxPacketString);
    // The size of m_texts is the next free index and is used only if the text is new. Adding "A",
    // "B", "A" answers 0, 1, 0. m_texts and m_textIndex have to grow together, or the indexes no
    // longer match the positions in the written list.
    const auto [it, added] = m_textIndex.try_emplace(kept, (uint32_t)m_texts.size());
    if (added) m_texts.push_back(kept);
    return it->second;
}

// Appends a header and its payload to m_records; the end records are the ones that go in without
// it. The size field is separate from size: the whole payload is appended even when the field says
// something else.
void WexWriter::putRecord(const WexHeaderFields& fields, const uint8_t* payload, size_t size,
                          uint16_t sizeField)
{
    // Indexes in the order label, tool-tip, Alt tool-tip: the order a reader meets them.
    const uint32_t label = stringIndex(fields.label);
    const uint32_t toolTip = stringIndex(fields.toolTip);
    const uint32_t altToolTip = stringIndex(fields.altToolTip);
    putHeader(m_records, fields, sizeField, {label, toolTip, altToolTip});
    m_records.insert(m_records.end(), payload, payload + size);
}

// Nothing records that a group is open. The nesting exists only in the order of the records, so
// the caller has to pair this with endGroup.
void WexWriter::beginGroup(const WexHeaderFields& fields, uint32_t modal, uint32_t absorb)
{
    std::vector<uint8_t> payload;
    putLE(payload, modal, 4);
    putLE(payload, absorb, 4);
    putRecord(fields, payload.data(), payload.size(), kContainerPayload);
}

void WexWriter::beginTypedGroup(const WexHeaderFields& fields, uint32_t type,
                                std::initializer_list<uint32_t> words, uint32_t modal, uint32_t absorb)
{
    // Works on a copy, so the caller's fields keep their type. The size field is taken from the
    // finished payload: 8 bytes for a combo box, 12 for a scroll bar or list box, 16 for an option
    // group.
    WexHeaderFields typed = fields;
    if (typed.type == kWexDefaultRecordType) typed.type = type;
    std::vector<uint8_t> payload;
    putLE(payload, modal, 4);
    putLE(payload, absorb, 4);
    for (uint32_t word : words)
        putLE(payload, word, 4);
    putRecord(typed, payload.data(), payload.size(), (uint16_t)payload.size());
}

void WexWriter::beginScrollBar(const WexHeaderFields& fields, uint32_t vertical)
{
    beginTypedGroup(fields, kWexScrollBarRecordType, {vertical});
}

void WexWriter::beginListBox(const WexHeaderFields& fields, int32_t scrollSound, uint32_t modal,
                             uint32_t absorb)
{
    // A scroll sound of -1 is written as 0xFFFFFFFF.
    beginTypedGroup(fields, kWexListBoxRecordType, {(uint32_t)scrollSound}, modal, absorb);
}

void WexWriter::beginComboBox(const WexHeaderFields& fields)
{
    beginTypedGroup(fields, kWexComboBoxRecordType, {});
}

void WexWriter::beginRadioGroup(const WexHeaderFields& fields, int32_t rowCount, int32_t childIdBase)
{
    beginTypedGroup(fields, kWexRadioGroupRecordType, {(uint32_t)rowCount, (uint32_t)childIdBase});
}

void WexWriter::endGroup()
{
    // A bare 44-byte header. It goes into m_records like the widgets, so its place among them
    // decides which group it closes.
    putPlainHeader(m_records, kTypeEndGroup, 0);
}

void WexWriter::addRecord(const WexHeaderFields& fields, const std::vector<uint8_t>& payload,
                          int payloadSizeField)
{
    // This 0 stays when the payload is too large for the field. A payload of 65536 bytes is
    // written with 0, and a given value of 70000 is written as 4464, its low 16 bits.
    uint16_t sizeField = 0;
    if (payloadSizeField >= 0)
        sizeField = (uint16_t)payloadSizeField;
    else if (payload.size() <= 0xFFFF)
        sizeField = (uint16_t)payload.size();
    putRecord(fields, payload.data(), payload.size(), sizeField);
}

std::vector<uint8_t> WexWriter::framePayload(const WexFrameFields& frame)
{
    // The fixed part is 72 bytes: the image index is at offset 32, the frame count at 44, the
    // flags at 60 and the hold count at 68. Each hold adds 4 bytes, so two holds make 80. The
    // zeros written in between hold the later fields at their offsets.
    std::vector<uint8_t> out;
    putLE(out, frame.reserved, 4);
    for (int32_t v : frame.hitRect)
        putLE(out, (uint32_t)v, 4);
    putLE(out, (uint32_t)frame.sourceX, 4);
    putLE(out, (uint32_t)frame.sourceY, 4);
    putLE(out, 0, 4);
    putLE(out, (uint32_t)frame.baseImage, 4);
    putLE(out, 0, 4);
    putLE(out, 0, 4);
    putLE(out, (uint16_t)frame.frameCount, 2);
    putLE(out, (uint16_t)frame.stateCount, 2);
    putLE(out, frame.period, 2);
    putLE(out, 0, 2);
    putLE(out, (uint32_t)frame.firstFrame, 4);
    putLE(out, (uint32_t)frame.lastFrame, 4);
    putLE(out, frame.fileFlags, 4);
    out.push_back(frame.alpha);
    out.push_back(0);
    out.push_back((uint8_t)frame.alphaStepFrame);
    out.push_back((uint8_t)frame.alphaStepState);
    // The count field is 16 bits; a given value keeps its low 16 bits, and the entries are written
    // as they are whatever it says.
    const uint32_t count =
        frame.holdCountField != -1 ? (uint32_t)frame.holdCountField : (uint32_t)frame.holds.size();
    putLE(out, (uint16_t)count, 2);
    putLE(out, 0, 2);
    // The holds go out in the order given. They are not sorted here, so the caller has to supply
    // them ascending by frame.
    for (const auto& [index, pulses] : frame.holds)
    {
        putLE(out, (uint16_t)index, 2);
        putLE(out, pulses, 2);
    }
    return out;
}

std::vector<uint8_t> WexWriter::spritePayload(const WexSpriteFields& sprite)
{
    std::vector<uint8_t> out;
    putLE(out, (uint32_t)sprite.velocityX, 4);
    putLE(out, (uint32_t)sprite.velocityY, 4);
    out.push_back(sprite.once);
    out.push_back(sprite.centred);
    // Six zero bytes bring the sound id to offset 16 of the sprite's 20 bytes.
    out.insert(out.end(), 6, 0);
    putLE(out, (uint32_t)sprite.soundId, 4);
    return out;
}

std::vector<uint8_t> WexWriter::colorFramePayload(const WexColorFrameFields& colors)
{
    std::vector<uint8_t> out(colors.color1.begin(), colors.color1.end());
    out.insert(out.end(), colors.color2.begin(), colors.color2.end());
    // The two colours take 6 bytes; two more zeros put the words that follow on a 4-byte boundary.
    out.insert(out.end(), 2, 0);
    putLE(out, colors.twoColors, 4);
    putLE(out, (uint32_t)colors.shadowX, 4);
    putLE(out, (uint32_t)colors.shadowY, 4);
    return out;
}

void WexWriter::addFrame(const WexHeaderFields& fields, const WexFrameFields& frame)
{
    WexHeaderFields typed = fields;
    if (typed.type == kWexDefaultRecordType) typed.type = kWexFrameRecordType;
    addRecord(typed, framePayload(frame));
}

void WexWriter::addSprite(const WexHeaderFields& fields, const WexFrameFields& frame,
                          const WexSpriteFields& sprite)
{
    WexHeaderFields typed = fields;
    // Unlike addFrame, this replaces whatever type the caller set, because the 20 extra bytes
    // belong to this type alone. They come after the hold table, so their offset in the payload
    // depends on the number of holds.
    typed.type = kWexSpriteRecordType;
    addRecord(typed, joined(framePayload(frame), spritePayload(sprite)));
}

void WexWriter::addColorFrame(const WexHeaderFields& fields, const WexFrameFields& frame,
                              const WexColorFrameFields& colors)
{
    WexHeaderFields typed = fields;
    typed.type = kWexColorFrameRecordType;
    addRecord(typed, joined(framePayload(frame), colorFramePayload(colors)));
}

std::vector<uint8_t> WexWriter::fontPayload(const WexFontFields& font)
{
    // A colour table decides two words of the head: the colour count becomes the table's size
    // instead of colorCount, and the table word becomes 1.
    const bool table = !font.colors.empty();
    // A field of -1 means the real count. Any other value is written in its place, while the
    // widths, pairs and colours that follow are still written in full.
    auto count = [](int32_t field, size_t real) { return field != -1 ? (uint32_t)field : (uint32_t)real; };
    std::vector<uint8_t> out;
    // Takes a string index, which is why this method is not static and why addFont registers the
    // header's texts before calling it.
    putLE(out, stringIndex(font.name), 4);
    putLE(out, count(font.glyphCountField, font.widths.size()), 4);
    putLE(out, (uint32_t)font.imageIndex, 4);
    putLE(out, font.reservedB, 4);
    putLE(out, font.reservedA, 4);
    putLE(out, count(font.colorCountField, table ? font.colors.size() : (size_t)font.colorCount), 4);
    putLE(out, count(font.kerningCountField, font.kerning.size()), 4);
    putLE(out, (uint32_t)font.glyphHeight, 4);
    putLE(out, table ? 1 : 0, 4);
    putLE(out, (uint32_t)font.lineSpacing, 4);
    putLE(out, (uint32_t)font.topOffset, 4);
    // The tables follow the 44-byte head without padding: 4 bytes a width, 4 a kerning pair, 3 a
    // colour. Ten widths, two pairs and three colours give 44 + 40 + 8 + 9 = 101 bytes.
    for (int32_t width : font.widths)
        putLE(out, (uint32_t)width, 4);
    for (const WexFontFields::Kern& k : font.kerning)
    {
        out.push_back((uint8_t)k.first);
        out.push_back(k.second);
        putLE(out, (uint16_t)k.adjust, 2);
    }
    for (const auto& rgb : font.colors)
        out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

std::vector<uint8_t> WexWriter::textPayload(const WexTextFields& text)
{
    std::vector<uint8_t> out;
    putLE(out, (uint32_t)text.alignment, 4);
    // Unused places are filled with zero entries, so this part is 40 bytes even for an empty mask.
    for (size_t i = 0; i < kMaskEntries; ++i)
    {
        const auto [c, x] = i < text.mask.size() ? text.mask[i] : std::pair<char, int32_t>{0, 0};
        // The mask keeps a negative position out of the character's byte: 'A' at -1 becomes
        // 0x41FFFFFF.
        putLE(out, ((uint32_t)(uint8_t)c << 24) | ((uint32_t)x & 0xFFFFFF), 4);
    }
    out.push_back(text.digitCellWidth);
    out.push_back(text.otherCellWidth);
    out.push_back((uint8_t)(text.maskLengthField != -1 ? text.maskLengthField : (int32_t)text.mask.size()));
    out.push_back(text.editable);
    out.push_back(text.digitsOnly);
    out.push_back((uint8_t)text.shadowX);
    out.push_back((uint8_t)text.shadowY);
    out.push_back(0);
    putLE(out, (uint16_t)text.color, 2);
    putLE(out, 0, 2);
    putLE(out, (uint16_t)text.maxLength, 2);
    putLE(out, 0, 2);
    putLE(out, (uint32_t)text.boxWidth, 4);
    putLE(out, (uint32_t)text.boxHeight, 4);
    putLE(out, text.textCase, 4);
    // The last word, at offset 72 of 76. Its index is taken here, after those of the header's
    // texts.
    putLE(out, stringIndex(text.text), 4);
    return out;
}

std::vector<uint8_t> WexWriter::buttonPayload(const WexButtonFields& button)
{
    std::vector<uint8_t> out;
    putLE(out, button.reserved, 4);
    putLE(out, button.inactive, 4);
    putLE(out, button.commandId, 4);
    putLE(out, (uint32_t)button.submitMode, 4);
    putLE(out, (uint32_t)button.kind, 4);
    return out;
}

std::vector<uint8_t> WexWriter::hotKeyRecord(const WexHotKey& key)
{
    // Eight words make 32 bytes for each key. pushButtonPayload puts these records one after
    // another with nothing between them.
    std::vector<uint8_t> out;
    for (uint32_t word :
         {key.key, key.repeat, key.flags, key.ctrl, key.alt, key.shift, key.flags40, key.isChar})
        putLE(out, word, 4);
    return out;
}

std::vector<uint8_t> WexWriter::pushButtonPayload(const WexPushButtonFields& push)
{
    std::vector<uint8_t> out;
    putLE(out, push.animated, 4);
    // With sounds holding 10 to 16 by event index, the file gets 13, 11, 12, 15, 16, 10, 14.
    for (size_t slot : kSoundSlotOrder)
        putLE(out, (uint32_t)push.sounds[slot], 4);
    putLE(out, (uint32_t)push.alternateImage, 4);
    putLE(out, stringIndex(push.caption), 4);
    for (int32_t v : {push.pressedShiftX, push.pressedShiftY, push.captionOffsetX, push.captionOffsetY})
        putLE(out, (uint32_t)v, 4);
    putLE(out, push.captionAlignment, 4);
    putLE(out, (uint32_t)push.captionAnchor, 4);
    // The count and its two spare bytes end the 68-byte part. Each key then adds 32, so two keys
    // make 132 bytes.
    const uint32_t count =
        push.hotKeyCountField != -1 ? (uint32_t)push.hotKeyCountField : (uint32_t)push.hotKeys.size();
    putLE(out, (uint16_t)count, 2);
    putLE(out, 0, 2);
    for (const WexHotKey& key : push.hotKeys)
        out = joined(std::move(out), hotKeyRecord(key));
    return out;
}

void WexWriter::addButton(const WexHeaderFields& fields, const WexFrameFields& frame,
                          const WexButtonFields& button)
{
    const WexHeaderFields typed = headerTextsFirst(*this, fields, kWexButtonRecordType);
    addRecord(typed, joined(framePayload(frame), buttonPayload(button)));
}

void WexWriter::addPushButton(const WexHeaderFields& fields, const WexFrameFields& frame,
                              const WexButtonFields& button, const WexPushButtonFields& push)
{
    const WexHeaderFields typed = headerTextsFirst(*this, fields, kWexPushButtonRecordType);
    // The order is fixed: frame part, button part, push-button part. Without holds or hot keys
    // that is 72 + 20 + 68 = 160 bytes. The header's texts must already be numbered by now, since
    // the last part takes the caption's index.
    std::vector<uint8_t> payload = joined(framePayload(frame), buttonPayload(button));
    addRecord(typed, joined(std::move(payload), pushButtonPayload(push)));
}

std::vector<uint8_t> WexWriter::animationPayload(const WexAnimationFields& animation)
{
    std::vector<uint8_t> out;
    for (uint32_t word :
         {animation.reserved0, (uint32_t)animation.period, (uint32_t)animation.loopCount, animation.kept,
          animation.overlay, (uint32_t)animation.stripCount, animation.reserved6})
        putLE(out, word, 4);
    return out;
}

void WexWriter::addAnimation(const WexHeaderFields& fields, const WexAnimationFields& animation,
                             const std::vector<WexFrameRecord>& frames)
{
    WexHeaderFields typed = fields;
    if (typed.type == kWexDefaultRecordType) typed.type = kWexAnimationRecordType;
    const std::vector<uint8_t> payload = animationPayload(animation);
    // The size field covers the animation's own 28 bytes and not its frames, which are separate
    // records ended by endGroup. With two frames that have no holds the whole takes 72 + 2 * 116 +
    // 44 = 348 bytes.
    putRecord(typed, payload.data(), payload.size(), kAnimationPayload);
    for (const WexFrameRecord& frame : frames)
        addFrame(frame.header, frame.frame);
    endGroup();
}

void WexWriter::addCursor(const WexHeaderFields& fields, const WexFrameRecord& image)
{
    WexHeaderFields typed = fields;
    // Set before beginGroup, which writes the type as it finds it and would otherwise make a plain
    // container.
    if (typed.type == kWexDefaultRecordType) typed.type = kWexCursorRecordType;
    beginGroup(typed);
    WexHeaderFields child = image.header;
    // An id of 300 set on purpose cannot be told from the untouched default, so it is replaced as
    // well.
    if (child.resId == WexHeaderFields{}.resId) child.resId = kWexCursorImageResId;
    addFrame(child, image.frame);
    endGroup();
}

int16_t WexWriter::addFont(const WexHeaderFields& fields, const WexFontFields& font)
{
    const WexHeaderFields typed = headerTextsFirst(*this, fields, kTypeFont);
    addRecord(typed, fontPayload(font));
    // Answers the index before the increase, so the first font gets 0. Only this method counts
    // fonts: a font record passed to addRecord directly would not move the counter, and later
    // indexes would no longer match the file.
    return m_fontCount++;
}

void WexWriter::addText(const WexHeaderFields& fields, const WexTextFields& text)
{
    const WexHeaderFields typed = headerTextsFirst(*this, fields, kWexTextRecordType);
    addRecord(typed, textPayload(text));
}

void WexWriter::addSound(const WexSoundFields& sound)
{
    // Zoom together with a variant count gives 1 + 8 = 9.
    const uint32_t flags = (sound.zoom ? kSoundZoom : 0) | (sound.overlapped ? kSoundOverlapped : 0) |
                           (sound.hasVariantCount ? kSoundHasVariantCount : 0);
    std::vector<uint8_t> payload;
    putLE(payload, flags, 4);
    putLE(payload, stringIndex(sound.fileName), 4);
    // A variant count set without its flag is written as 0, so the flag and the number cannot
    // contradict each other.
    putLE(payload, sound.hasVariantCount ? sound.variantCount : 0, 2);
    putLE(payload, 0, 2);
    putLE(payload, sound.channel, 4);
    WexHeaderFields fields;
    fields.type = kTypeSound;
    fields.resId = sound.id;
    putRecord(fields, payload.data(), payload.size(), kSoundPayload);
}

bool WexWriter::writeSoundFiles(const std::string& folder, std::string* error) const
{
    // Files are written in the order they were added, and the first failure ends the loop. Those
    // before it have already been written by then. The name is checked before it becomes part of a
    // path.
    for (const WexSoundFile& file : m_soundFiles)
    {
        if (!isSoundFileName(file.name))
        {
            if (error) *error = "'" + file.name + "' is not a sound file name";
            return false;
        }
        const bool mp3 = file.name.ends_with(".png");
        if (!writeFileReplacing(folder + "/" + file.name + (mp3 ? ".wav" : ""), file.wav, error))
            return false;
    }
    return true;
}

void WexWriter::endAll()
{
    // Only adds the record. More records may follow it, and bytes() still appends its own final
    // 101.
    putPlainHeader(m_records, kTypeEndAll, 0);
}

std::vector<uint8_t> WexWriter::stringListPacket() const
{
    // For the single text "OK" the typed form is 01 65 00000001 68 0002 4F4B 69 3C02 in hex, 14
    // bytes. The untyped form starts with 00 and leaves out the three tags, which makes 11.
    std::vector<uint8_t> out;
    out.push_back(typedStringList ? 1 : 0);
    auto tag = [&](char t)
    {
        if (typedStringList) out.push_back((uint8_t)t);
    };
    tag('e');
    putBE(out, (uint32_t)m_texts.size(), 4);
    for (const std::string& text : m_texts)
    {
        tag('h');
        // The length is in bytes, with no terminator after the text. It fits because stringIndex
        // cuts longer texts before they enter m_texts.
        putBE(out, (uint32_t)text.size(), 2);
        out.insert(out.end(), text.begin(), text.end());
    }
    tag('i');
    putBE(out, 0x3C02, 2);
    return out;
}

int32_t WexWriter::addImage(const WexImage& image, std::string* error)
{
    // The record is made at once, so a failure is reported here and the list stays as it was.
    // Indexes already handed out stay valid because images are only appended.
    std::vector<uint8_t> record = imageRecord(image, error);
    if (record.empty()) return -1;
    m_images.push_back({image.name, (uint16_t)image.width, (uint16_t)image.height, image.permanent,
                        image.inNameIndex, std::move(record)});
    return (int32_t)m_images.size() - 1;
}

std::vector<uint8_t> WexWriter::imageRecord(const WexImage& image, std::string* error)
{
    std::vector<uint8_t> record;
    // Whatever was put into the buffer before a failure is dropped, so an empty result is the sign
    // of failure that addImage tests for.
    if (!writeImageRecord(image, record, error)) record.clear();
    return record;
}

size_t WexWriter::putImageList(std::vector<uint8_t>& out) const
{
    // Built apart from out because the header in front needs its size. Three images, two of them
    // in the name index, give 8 + 3 * 92 + 2 * 4 = 292 bytes. If each image is in the name index,
    // 682 images still fit the 16-bit size field and 683 do not.
    std::vector<uint8_t> payload;
    std::vector<uint32_t> indexed;
    putLE(payload, (uint32_t)m_images.size(), 4);
    // The loop variable is a reference into m_images, so its distance from the start is the
    // image's index. A copy in its place would break this sum.
    for (const ImageEntry& image : m_images)
        if (image.inNameIndex) indexed.push_back((uint32_t)(&image - m_images.data()));
    putLE(payload, (uint32_t)indexed.size(), 4);
    for (const ImageEntry& image : m_images)
    {
        putLE(payload, image.height, 2);
        putLE(payload, image.width, 2);
        putLE(payload, 0, 4); // the record's offset, filled in once the records are placed
        payload.push_back(image.permanent);
        // Cut to 82 bytes and then filled to 83 with zeros, so a long name still ends in at least
        // one zero byte.
        std::string name = image.name.substr(0, kImageNameField - 1);
        name.resize(kImageNameField, '\0');
        payload.insert(payload.end(), name.begin(), name.end());
    }
    for (uint32_t position : indexed)
        putLE(payload, position, 4);
    // The size field is 16 bits; a larger payload is written with 0 there.
    putPlainHeader(out, kTypeImageList, payload.size() <= 0xFFFF ? (uint16_t)payload.size() : 0,
                   imageListVersion);
    // Taken after the header and before the payload is appended. The 8 skips the two counts, so
    // the answer is the position of the first 92-byte entry.
    const size_t entries = out.size() + 8;
    out.insert(out.end(), payload.begin(), payload.end());
    return entries;
}

std::vector<uint8_t> WexWriter::bytes() const
{
    std::vector<uint8_t> out;
    size_t entries = 0;

    putPlainHeader(out, kTypeFileHeader, kFileHeaderPayload);
    // These seven words, the four of the rectangle and the three window words make 14 * 4 = 56
    // bytes, the payload size named in the header.
    for (uint32_t v : {versionMajor, versionMinor, versionBuild, scriptNumber, directDrawFlag, 0u, 0u})
        putLE(out, v, 4);
    for (int32_t v : debugRect)
        putLE(out, (uint32_t)v, 4);
    putLE(out, (uint32_t)windowWidth, 4);
    putLE(out, (uint32_t)windowHeight, 4);
    putLE(out, windowStyle, 4);

    putPlainHeader(out, kTypeScene, kScenePayload);
    for (uint32_t v : sceneWords)
        putLE(out, v, 4);

    if (writeBlocks)
    {
        const std::vector<uint8_t> packet = stringListPacket();
        // The byte count is little-endian although the packet behind it is big-endian. The file
        // header's 100 bytes and the scene record's 64 come before it, so it stands at offset 164.
        putLE(out, (uint32_t)packet.size(), 4);
        out.insert(out.end(), packet.begin(), packet.end());

        // Kept for the end of this function, where the offsets are filled in. It stays valid
        // because from here on out only grows at its end.
        entries = putImageList(out);

        putLE(out, uiDataVersion, 4);
        putLE(out, (uint32_t)idList.size(), 4);
        for (uint32_t id : idList)
            putLE(out, id, 4);
    }

    out.insert(out.end(), m_records.begin(), m_records.end());
    putPlainHeader(out, kTypeEndAll, 0);

    // The image records follow the final 101; each entry gets its record's offset.
    if (writeBlocks)
        for (const ImageEntry& image : m_images)
        {
            // Counted from the start of the file, which is the start of out. It is taken before
            // the record is appended.
            const uint32_t offset = (uint32_t)out.size();
            // The 4 skips the entry's height and width. For the second image the offset field lies
            // at entries + 92 + 4.
            const size_t field = entries + kImageEntrySize * (size_t)(&image - m_images.data()) + 4;
            for (int i = 0; i < 4; ++i)
                out[field + i] = (uint8_t)(offset >> (8 * i));
            out.insert(out.end(), image.record.begin(), image.record.end());
        }
    return out;
}

bool WexWriter::write(const std::string& path, std::string* error) const
{
    // The file is complete in memory before anything is written. bytes() is const and works only
    // from the stored data, so repeated calls without changes give equal files.
    const std::vector<uint8_t> data = bytes();
    return writeFileReplacing(path, data, error);
}
