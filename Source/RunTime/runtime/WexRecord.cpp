// The file header, the scene record and the id list of the UI data file.
#include "Source/RunTime/runtime/WexRecord.h"

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

#include <cstdio>

H_CHotspotTable g_aHotspotTables[7];

uint16_t WexReadU16(const uint8_t* bytes)
{
    // Putting the value together byte by byte works for any alignment and host byte order: 5E 01
    // gives 0x015E, 350.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t WexReadU32(const uint8_t* bytes)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

static void PutU16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

static void PutU32(uint8_t* bytes, uint32_t value)
{
    // The lowest byte goes first, mirroring WexReadU32.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void H_CWexRecord::LoadHeader(const uint8_t* header)
{
    m_uType = WexReadU32(header + 0);
    m_uResID = WexReadU16(header + 4);
    m_uSoundID = WexReadU16(header + 6);
    m_uDepth = WexReadU16(header + 8);
    m_uFontIndex = WexReadU16(header + 10);
    // The two bytes after the payload size, 14 and 15, are skipped; the next field starts at 16.
    m_uPayloadSize = WexReadU16(header + 12);
    // Signed fields keep their bit pattern, so FF FF FF FF comes back as -1.
    m_iX = static_cast<int32_t>(WexReadU32(header + 16));
    m_iY = static_cast<int32_t>(WexReadU32(header + 20));
    m_iWidth = static_cast<int32_t>(WexReadU32(header + 24));
    m_iHeight = static_cast<int32_t>(WexReadU32(header + 28));
    m_iLabel = static_cast<int32_t>(WexReadU32(header + 32));
    m_uToolTip = WexReadU32(header + 36);
    m_uAltToolTip = WexReadU32(header + 40);
}

void H_CWexRecord::StoreHeader(uint8_t* header) const
{
    PutU32(header + 0, m_uType);
    PutU16(header + 4, m_uResID);
    PutU16(header + 6, m_uSoundID);
    PutU16(header + 8, m_uDepth);
    PutU16(header + 10, m_uFontIndex);
    PutU16(header + 12, m_uPayloadSize);
    // The flag comes from the object, as LoadHeader does not take it from a header.
    header[14] = m_bStartHidden;
    // Written as zero so that all bytes of the caller's uninitialised buffer are set before they
    // reach the file.
    header[15] = 0;
    PutU32(header + 16, static_cast<uint32_t>(m_iX));
    PutU32(header + 20, static_cast<uint32_t>(m_iY));
    PutU32(header + 24, static_cast<uint32_t>(m_iWidth));
    PutU32(header + 28, static_cast<uint32_t>(m_iHeight));
    PutU32(header + 32, static_cast<uint32_t>(m_iLabel));
    PutU32(header + 36, m_uToolTip);
    PutU32(header + 40, m_uAltToolTip);
}

int H_CWexRecord::Write(platform::File* file)
{
    uint8_t header[kRecordHeaderSize];
    StoreHeader(header);
    // The conditional covers the whole && expression: a null file and a failed write both answer
    // 1.
    return file && file->write(header, sizeof(header)) ? 0 : 1;
}

int H_CWexFileHeader::Read(platform::File* file, const std::string& path)
{
    uint8_t bytes[kWexFileHeaderSize];
    // A short read returns before any field is changed.
    if (!file || file->read(bytes, sizeof(bytes)) != sizeof(bytes)) return 1;
    // The first 44 bytes are laid out like any record header; the fields from offset 44 up to 100
    // belong to the file header alone.
    LoadHeader(bytes);
    m_uVersionMajor = WexReadU32(bytes + 44);
    m_uVersionMinor = WexReadU32(bytes + 48);
    m_uVersionBuild = WexReadU32(bytes + 52);
    m_uScriptNumber = WexReadU32(bytes + 56);
    m_uDirectDrawFlag = WexReadU32(bytes + 60);
    m_uKept1 = WexReadU32(bytes + 64);
    m_uKept2 = WexReadU32(bytes + 68);
    m_rcDebug =
        H_CRect{static_cast<int32_t>(WexReadU32(bytes + 72)), static_cast<int32_t>(WexReadU32(bytes + 76)),
                static_cast<int32_t>(WexReadU32(bytes + 80)), static_cast<int32_t>(WexReadU32(bytes + 84))};
    m_iWindowWidth = static_cast<int32_t>(WexReadU32(bytes + 88));
    m_iWindowHeight = static_cast<int32_t>(WexReadU32(bytes + 92));
    m_uWindowStyle = WexReadU32(bytes + 96);
    // All four numbers must match exactly, so a newer file raises the question just as an older
    // one does. The fields are already filled by now and stay so even when the user refuses.
    if (m_uVersionMajor == kWexVersionMajor && m_uVersionMinor == kWexVersionMinor &&
        m_uVersionBuild == kWexVersionBuild && m_uScriptNumber == kWexScriptNumber)
        return 0;

    char text[1024];
    // A very long path is cut to the buffer by snprintf, which still terminates the text.
    std::snprintf(
        text, sizeof(text),
        "%s\n\nWexel file %s contains\n    version %d.%d.%d script %d\nApplication expected\n    version "
        "%d.%d.%d script %d.\n\nPush YES to use anyway.",
        "DANGER: This wex file seems way out of date.", path.c_str(), static_cast<int>(m_uVersionMajor),
        static_cast<int>(m_uVersionMinor), static_cast<int>(m_uVersionBuild),
        static_cast<int>(m_uScriptNumber), static_cast<int>(kWexVersionMajor),
        static_cast<int>(kWexVersionMinor), static_cast<int>(kWexVersionBuild),
        static_cast<int>(kWexScriptNumber));
    static const platform::MessageBoxButton buttons[] = {{platform::kMessageBoxYes, "Yes"},
                                                         {platform::kMessageBoxNo, "No"}};
    platform::MessageBoxRequest request;
    request.text = text;
    request.buttons = buttons;
    request.buttonCount = 2;
    request.defaultButton = platform::kMessageBoxNo;
    request.icon = platform::kMessageBoxWarning;
    // Any answer other than Yes counts as a refusal.
    return platform::showMessageBox(request) == platform::kMessageBoxYes ? 0 : 7;
}

int H_CSceneRecord::Write(platform::File* file)
{
    // Five words of 4 bytes. It is set before StoreHeader, which copies it into the header.
    m_uPayloadSize = 20;
    uint8_t bytes[kWexSceneRecordSize];
    StoreHeader(bytes);
    for (int i = 0; i < 5; ++i)
        PutU32(bytes + kRecordHeaderSize + 4 * i, m_auWords[i]);
    // Header and words go out in one write of 44 + 20 = 64 bytes.
    return file && file->write(bytes, sizeof(bytes)) ? 0 : 1;
}

int H_CSceneRecord::Read(platform::File* file)
{
    uint8_t bytes[kWexSceneRecordSize];
    // The whole record is fetched before anything is decoded, so a short read leaves the old
    // values in place.
    if (!file || file->read(bytes, sizeof(bytes)) != sizeof(bytes)) return 1;
    LoadHeader(bytes);
    for (int i = 0; i < 5; ++i)
        m_auWords[i] = WexReadU32(bytes + kRecordHeaderSize + 4 * i);
    return 0;
}

// For a record whose header has already been read: it starts at the words and leaves the header
// fields alone.
int H_CSceneRecord::ReadBody(platform::File* file)
{
    uint8_t bytes[20];
    if (!file || file->read(bytes, sizeof(bytes)) != sizeof(bytes)) return 1;
    for (int i = 0; i < 5; ++i)
        m_auWords[i] = WexReadU32(bytes + 4 * i);
    return 0;
}

int H_CIdList::Read(platform::File* file)
{
    // Emptied first, so no failure below leaves ids of an earlier read behind.
    m_ids.clear();
    uint8_t bytes[4];
    if (!file || file->read(bytes, 4) != 4) return RT_SHORT_PAYLOAD;
    // Read as signed, so FF FF FF FF is -1 and gives an empty list rather than a huge one.
    int32_t count = static_cast<int32_t>(WexReadU32(bytes));
    if (count < 1) return 0;
    // A count beyond the bytes that remain is a short read, found before anything is sized.
    int64_t remaining = file->getLength() - file->getPosition();
    // The product is taken in 64 bits: a count of 0x40000000 needs 2^32 bytes, which 32 bits
    // cannot hold.
    if (remaining < 0 || static_cast<int64_t>(count) * 4 > remaining)
    {
        // Leaves the file at its end, as if the missing ids had been read for.
        file->seek(0, platform::File::end);
        return 1;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
    if (file->read(raw.data(), raw.size()) != raw.size()) return 1;
    // The list only grows once all the bytes are in, so a failed read leaves it empty.
    m_ids.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        m_ids[static_cast<size_t>(i)] = WexReadU32(raw.data() + 4 * i);
    return 0;
}

int64_t H_CIdList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) return -1;
    // The wider return type keeps the id 0xFFFFFFFF, returned as 4294967295, apart from the -1 for
    // a bad index.
    return m_ids[static_cast<size_t>(index)];
}
