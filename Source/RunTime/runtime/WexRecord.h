// The UI data file's own records: the file header with its version check and the scene record,
// read through one record class; the list of 32-bit ids and the point table kept with them.
// Every integer of the file is little-endian.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
class File;
}

// Record types of the file's framing.
constexpr uint32_t kWexTypeEndAll = 101;
constexpr uint32_t kWexTypeEndGroup = 102;
constexpr uint32_t kWexTypeFileHeader = 103;
constexpr uint32_t kWexTypeScene = 104;
constexpr uint32_t kWexTypeImageList = 109;
constexpr uint32_t kWexTypeCursor = 124;
constexpr uint32_t kWexTypeListBox = 128;
constexpr uint32_t kWexTypeSound = 132;

// The version this program reads.
constexpr uint32_t kWexVersionMajor = 1;
constexpr uint32_t kWexVersionMinor = 1;
constexpr uint32_t kWexVersionBuild = 94;
constexpr uint32_t kWexScriptNumber = 381;

constexpr int kWexFileHeaderSize = 100;
constexpr int kWexSceneRecordSize = 64;

// Little-endian reads out of a header buffer.
uint16_t WexReadU16(const uint8_t* bytes);
uint32_t WexReadU32(const uint8_t* bytes);

class H_CWexRecord
{
public:
    virtual ~H_CWexRecord() = default;
    // Fills the fields from a 44-byte header; the start-hidden flag keeps its value.
    virtual void LoadHeader(const uint8_t* header);
    virtual int Write(platform::File* file);
    virtual int ReadBody(platform::File* file) { return 0; }
    void StoreHeader(uint8_t* header) const;

    int32_t m_iLabel = -1;
    uint32_t m_uToolTip = 0;
    uint32_t m_uAltToolTip = 0;
    uint32_t m_uType = 0;
    uint16_t m_uResID = 300;
    uint16_t m_uSoundID = 0xFFFF;
    uint16_t m_uDepth = 0;
    uint16_t m_uFontIndex = 0;
    uint16_t m_uPayloadSize = 0;
    uint8_t m_bStartHidden = 0;
    uint8_t m_bSpare = 0;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    int32_t m_iX = 0;
    int32_t m_iY = 0;
};

class H_CWexFileHeader : public H_CWexRecord
{
public:
    H_CWexFileHeader() { m_uType = kWexTypeFileHeader; }
    // 0; 1 on a short read (no message); 7 when the user refuses another version. The path names
    // the file in the question.
    int Read(platform::File* file, const std::string& path);
    // The file is only read: nothing is written.
    int Write(platform::File* file) override { return 0; }

    uint32_t m_uVersionMajor = 1;
    uint32_t m_uVersionMinor = 1;
    uint32_t m_uVersionBuild = 94;
    uint32_t m_uScriptNumber = 0;
    uint32_t m_uDirectDrawFlag = 0;
    uint32_t m_uKept1 = 0;
    uint32_t m_uKept2 = 0;
    H_CRect m_rcDebug{0, 0, 0, 0};
    int32_t m_iWindowWidth = -1;
    int32_t m_iWindowHeight = -1;
    uint32_t m_uWindowStyle = 0;
};

class H_CSceneRecord : public H_CWexRecord
{
public:
    H_CSceneRecord() { m_uType = kWexTypeScene; }
    // The header with payload size 20, then the five words.
    int Write(platform::File* file) override;
    // The header and the words; 1 on a short read.
    int Read(platform::File* file);
    // The words alone; 1 on a short read.
    int ReadBody(platform::File* file) override;

    uint32_t m_auWords[5] = {0, 0, 0, 0, 0};
};

class H_CIdList
{
public:
    // 7 when the count is missing, 1 when the ids are cut short; a count below 1 leaves the list
    // empty and answers 0.
    int Read(platform::File* file);
    // -1 outside the list.
    int64_t GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_ids.size()); }

private:
    std::vector<uint32_t> m_ids;
};

class H_CHotspotTable
{
public:
    static constexpr int kPoints = 100;
    int32_t m_iCount = 0;
    H_CPoint m_aPoints[kPoints] = {};
};

// The track hotspots of the map view.
extern H_CHotspotTable g_aHotspotTables[7];
