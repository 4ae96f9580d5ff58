// The records are walked here header by header, so that what the game would skip or stop at can
// be shown; each record's own payload is read by the object the game's factory makes for it.
#include "tools/datakit/WexDump.h"

#include "Source/RunTime/runtime/Animation.h"
#include "Source/RunTime/runtime/ComboBox.h"
#include "Source/RunTime/runtime/Cursor.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/OptionGroup.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/SceneBlocks.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/RunTime/runtime/WexelList.h"
#include "Source/audio/RTSound.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "platform/File.h"
#include "tools/datakit/WexFileScene.h"
#include "tools/datakit/WexWriter.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace
{

// The game's own nesting bound for containers.
constexpr int kMaxNesting = 64;

// The buffer holds 1023 characters and the terminator; longer text is cut there without notice.
// Labels and tool tips are therefore appended by line() outside this function and keep their full
// length.
std::string format(const char* pattern, ...)
{
    char text[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof(text), pattern, args);
    va_end(args);
    return text;
}

// These names serve the printed lines only. Types without a case, animations and their frames
// among them, come out as "record"; line() prints the type's number beside the name, which tells
// them apart.
const char* typeName(uint32_t type)
{
    switch (type)
    {
    case kWexTypeEndAll:
        return "end all";
    case kWexTypeEndGroup:
        return "end group";
    case kWexTypeFileHeader:
        return "file header";
    case kWexTypeScene:
        return "scene";
    case kGroupWexID:
        return "container";
    case kWexTypeImageList:
        return "image list";
    case kWexTypeCursor:
        return "cursor";
    case kWexTypeSound:
        return "sound";
    case kScrollBarWexID:
        return "scroll bar";
    case kListBoxWexID:
        return "list box";
    case kComboBoxWexID:
        return "combo box";
    case kRadioGroupWexID:
        return "option group";
    default:
        return "record";
    }
}

// The walk behind the dump. The file's position is what its methods share: each one starts where
// the last stopped reading, so a method that reads too much or too little shifts everything after
// it. Returning false ends the whole walk, since every caller passes it up. The file and the text
// are held by reference and must outlive the object.
class Dumper
{
public:
    Dumper(platform::File& file, std::string& out) : m_file(file), m_out(out) {}

    // Only what went through problem() counts. A remark appended straight to the text, such as an
    // image's "unindexed", does not make the dump fail.
    bool problems() const { return m_problems > 0; }

    void problem(const std::string& text)
    {
        ++m_problems;
        m_out += "problem: " + text + "\n";
    }

    // The records from the scene's top level on. The game's scene reads them until an end
    // record; what follows that is reported as never read.
    void records()
    {
        // One header buffer serves the whole walk. record() and animationFrames() read the
        // children's headers into it, so after a call it no longer holds the header passed in.
        uint8_t header[kRecordHeaderSize];
        int64_t count = 0;
        for (;;)
        {
            // Taken before the header is read, so the printed offset is that of the header's first
            // byte, not of the payload.
            const int64_t at = m_file.getPosition();
            if (H_CRunTimeWexel::ReadNextHeader(&m_file, header) != RT_SUCCESS)
            {
                problem(format("at %lld: the file ends before the 101 that ends the scene's records",
                               (long long)at));
                return;
            }
            const uint32_t type = WexReadU32(header);
            // This is also where a 101 met inside a container arrives: record() puts it back each
            // time, so it is printed once, at depth 0.
            if (type == kWexTypeEndAll)
            {
                line(0, at, header);
                m_out += format("%lld top-level records\n", (long long)count);
                return;
            }
            // The scene's records end here in either case. One more header is read just to choose
            // between the two messages, and it is not printed.
            if (type == kWexTypeEndGroup)
            {
                line(0, at, header);
                uint8_t next[kRecordHeaderSize];
                if (H_CRunTimeWexel::ReadNextHeader(&m_file, next) != RT_SUCCESS)
                    problem(format("at %lld: 102 is the last record: the scene needs a record after it, "
                                   "and its load fails",
                                   (long long)at));
                else
                    problem(format("at %lld: 102 ends the scene's records early: the records after it "
                                   "are never read",
                                   (long long)at));
                return;
            }
            if (type == kWexTypeImageList)
            {
                line(0, at, header);
                problem(format("at %lld: a %s record (%u) at the scene's top level stops the scene's load",
                               (long long)at, typeName(type), type));
                return;
            }
            // Counts neither children nor end records, nor the record that closes an animation. An
            // animation followed directly by a 101 consumes it, so the loop then reads on for
            // another one.
            ++count;
            // Only a top-level sound goes to sound(); one inside a container is handled by
            // record() like any other type.
            if (!(type == kWexTypeSound ? sound(at, header) : record(0, at, header))) return;
        }
    }

private:
    // Prints a record's header. The object is passed once it has read that header, because the
    // label and the tips come from it; without an object the line has just the header's fields.
    void line(int depth, int64_t at, const uint8_t* header, const H_CRunTimeWexel* object = nullptr)
    {
        H_CWexRecord fields;
        fields.LoadHeader(header);
        // At the top level the scene makes a container or list box of this id its tool-tip manager.
        const bool toolTips = depth == 0 && (int16_t)fields.m_uResID == kWexToolTipsResId &&
                              (fields.m_uType == kGroupWexID || fields.m_uType == kListBoxWexID);
        // The empty string padded to twice the depth makes the indent: a record at depth 2 starts
        // four columns further right. The id is cast to a signed 16-bit number, so a stored 0xFFFF
        // shows as -1.
        m_out += format("%8lld %*s%s %u id %d", (long long)at, 2 * depth, "",
                        toolTips ? "tool-tip container" : typeName(fields.m_uType), fields.m_uType,
                        (int16_t)fields.m_uResID);
        // An end record is printed with its type and id alone; its remaining header fields are
        // left out.
        if (fields.m_uType == kWexTypeEndAll || fields.m_uType == kWexTypeEndGroup)
        {
            m_out += "\n";
            return;
        }
        m_out += format(" at (%d,%d) size %dx%d depth %d sound %d font %d payload %u%s", fields.m_iX,
                        fields.m_iY, fields.m_iWidth, fields.m_iHeight, (int16_t)fields.m_uDepth,
                        (int16_t)fields.m_uSoundID, (int16_t)fields.m_uFontIndex, fields.m_uPayloadSize,
                        header[14] ? " hidden" : ""); // the header class keeps its own flag
        if (object)
        {
            if (!object->m_strLabel.empty()) m_out += " label \"" + object->m_strLabel + "\"";
            if (!object->m_strToolTip.empty()) m_out += " tip \"" + object->m_strToolTip + "\"";
            if (!object->m_strAltToolTip.empty()) m_out += " alttip \"" + object->m_strAltToolTip + "\"";
        }
        m_out += "\n";
    }

    // A sound of the scene's sound manager, with what the game reads from it.
    bool sound(int64_t at, uint8_t* header)
    {
        // The sound must take its header before line() is called, which prints the texts it found,
        // and before LoadData, which goes on from the payload's first byte.
        H_CRTSound sound;
        sound.ReadRecordHeader(header);
        line(0, at, header, &sound);
        const int64_t start = m_file.getPosition();
        if (sound.LoadData(&m_file) != RT_SUCCESS)
        {
            problem(format("at %lld: the sound's payload is cut short", (long long)at));
            return false;
        }
        m_out += format("%8s   file \"%s\" channel %d variants %d%s%s\n", "", sound.GetFileName().c_str(),
                        sound.GetChannel(), sound.GetVariantCount(), sound.IsZoom() ? " zoom" : "",
                        sound.IsOverlapped() ? " overlapped" : "");
        H_CWexRecord fields;
        fields.LoadHeader(header);
        // Compared with the header's size but never used to move the file. With a size of 40 and
        // 36 bytes consumed, the mismatch is reported and the next header is read from byte 36 of
        // the payload.
        const int64_t consumed = m_file.getPosition() - start;
        if (consumed != fields.m_uPayloadSize)
            problem(format("at %lld: the payload size says %u bytes, the reader consumed %lld", (long long)at,
                           fields.m_uPayloadSize, (long long)consumed));
        return true;
    }

    // One record and, for a container, its children up to its end record. False when the walk
    // cannot go on: the game's load stops there too.
    bool record(int depth, int64_t at, uint8_t* header)
    {
        // Kept in a local because the children's headers later overwrite the buffer.
        const uint32_t type = WexReadU32(header);
        // The scene makes its cursor itself; the factory does not know the type.
        std::unique_ptr<H_CRunTimeWexel> object(type == kWexTypeCursor ? new H_CRTCursor
                                                                       : H_CRTWexelList::CreateForType(type));
        // Without an object there is no reader for the payload, so the walk cannot find the next
        // header and has to end.
        if (!object)
        {
            line(depth, at, header);
            problem(format("at %lld: type %u is not one the game makes: its screen is removed and the "
                           "scene's records end here",
                           (long long)at, type));
            return false;
        }
        object->ReadRecordHeader(header);
        line(depth, at, header, object.get());
        const int64_t start = m_file.getPosition();
        if (object->LoadData(&m_file) != RT_SUCCESS)
        {
            problem(format("at %lld: the %s's payload is cut short", (long long)at, typeName(type)));
            return false;
        }
        // Measured before any child is read, so a container's payload size is checked against its
        // own data and not against its children.
        const int64_t consumed = m_file.getPosition() - start;
        H_CWexRecord fields;
        fields.LoadHeader(header);
        if (consumed != fields.m_uPayloadSize)
            problem(format("at %lld: the payload size says %u bytes, the reader consumed %lld", (long long)at,
                           fields.m_uPayloadSize, (long long)consumed));
        // Tested ahead of the container check because an animation's frames have no end record of
        // their own kind; animationFrames() finds their end by the type of the next header.
        if (type == kAnimationWexID) return animationFrames(depth, header);
        // A record that is not a group has no children and is complete once its payload is read.
        if (!dynamic_cast<H_CRTGroup*>(object.get())) return true;
        payloadWords(depth, *object);

        // Depth 0 is level 1, so a container at depth 63 is the last one allowed. The one at depth
        // 64 has been printed with its payload by now, but its children are not read.
        if (depth >= kMaxNesting) // the container of level 65
        {
            problem(format("at %lld: containers nest deeper than %d levels: the screen is removed",
                           (long long)at, kMaxNesting));
            return false;
        }
        // Reads children until a 102, which is consumed, or a 101, which is left in place for the
        // caller.
        for (;;)
        {
            const int64_t child = m_file.getPosition();
            if (H_CRunTimeWexel::ReadNextHeader(&m_file, header) != RT_SUCCESS)
            {
                problem(format("at %lld: the file ends inside a container", (long long)child));
                return false;
            }
            const uint32_t childType = WexReadU32(header);
            if (childType == kWexTypeEndGroup)
            {
                line(depth + 1, child, header);
                return true;
            }
            // With three containers open, the same 101 is read four times: once by each container,
            // which seeks back and returns true, and finally by records().
            if (childType == kWexTypeEndAll)
            {
                // Not consumed: it ends every enclosing container and then the scene.
                m_file.seek(child, platform::File::begin);
                return true;
            }
            // The child has consumed all its own children when this returns, so the next header
            // belongs to this container again.
            if (!record(depth + 1, child, header)) return false;
        }
    }

    // What the list widgets read after the container's payload, as their readers hold it.
    void payloadWords(int depth, H_CRunTimeWexel& object)
    {
        // Eight columns for the missing offset, a space and the depth's indent: the words line up
        // under the record's name. A container that is none of the three types below adds no line.
        const std::string indent = format("%8s %*s", "", 2 * depth, "");
        if (auto* bar = dynamic_cast<H_CRTScrollBar*>(&object))
            m_out += indent + (bar->IsVertical() ? "  vertical\n" : "  horizontal\n");
        else if (auto* list = dynamic_cast<H_CRTListBox*>(&object))
            m_out += indent + format("  scroll sound %d\n", list->GetScrollSound());
        else if (auto* rows = dynamic_cast<H_CRTRadioGroup*>(&object))
            m_out += indent + format("  rows %d base %d\n", rows->GetRowCount(), rows->GetChildIdBase());
    }

    // An animation's frame records follow it; the first record of another type ends them and is
    // consumed with them, whatever its type.
    bool animationFrames(int depth, uint8_t* header)
    {
        for (;;)
        {
            const int64_t child = m_file.getPosition();
            if (H_CRunTimeWexel::ReadNextHeader(&m_file, header) != RT_SUCCESS)
            {
                problem(format("at %lld: the file ends inside an animation", (long long)child));
                return false;
            }
            // The closing record's header is printed and nothing more is read for it, so the next
            // header is expected right behind it. A 102 found here ends the frames alone; an
            // enclosing container still needs one of its own.
            if (WexReadU32(header) != kFrameWexID)
            {
                line(depth + 1, child, header);
                return true;
            }
            if (!record(depth + 1, child, header)) return false;
        }
    }

    platform::File& m_file;
    std::string& m_out;
    // Raised by problem() and only ever compared with zero.
    int m_problems = 0;
};

// Each image's entry and what its record loads as. Loading goes through the image list, as the
// game's widgets load them.
void dumpImages(H_CDibList& images, Dumper& dump, std::string& out)
{
    out += format("images: %d\n", images.GetCount());
    for (int32_t i = 0; i < images.GetCount(); ++i)
    {
        H_CDibStruct* entry = images.GetDibStruct(i);
        out += format("  image %d \"%s\" %ux%u at %u%s", i, entry->GetDibName().c_str(), entry->GetWidth(),
                      entry->GetHeight(), entry->GetFileOffset(), entry->IsPermanent() ? " permanent" : "");
        // The entry's key must lead back to its own index. When it finds another entry, as one of
        // two with the same key must, a lookup by name cannot reach this image.
        if (images.GetIndexByName(entry->GetKey().c_str()) != i) out += " unindexed";
        // Zero means the image could not be loaded. The entry is then left without an Unlock, and
        // its dib is not touched.
        if (entry->Lock() == 0)
        {
            out += "\n";
            dump.problem(format("image %d \"%s\" does not load", i, entry->GetDibName().c_str()));
            continue;
        }
        // Used only between Lock and Unlock, as the cache may drop the image afterwards.
        H_CDib* dib = entry->GetDib();
        int32_t width = 0, height = 0;
        uint32_t size = 0, bits = 0;
        dib->GetInfo(width, height, size, bits);
        out += format(": stored %dx%d, %u bits, %u bytes%s\n", width, height, bits, size,
                      dib->GetFormat().storedTrimmed ? ", trimmed" : "");
        // The entry is compared with the dib's own width and height, not with the stored size just
        // printed, which is reported separately along with the trimmed mark.
        if (dib->GetWidth() != entry->GetWidth() || dib->GetHeight() != entry->GetHeight())
            dump.problem(format("image %d: the entry says %ux%u, the record holds %dx%d", i,
                                entry->GetWidth(), entry->GetHeight(), dib->GetWidth(), dib->GetHeight()));
        entry->Unlock(); // into the cache, from which the budget evicts it
    }
}

} // namespace

// Goes through the file in its own order, and a part that fails ends the dump, because the next
// part's position is known only once the previous one is read. Images and single records are the
// exception: their problems are collected.
bool dumpWexFile(const std::string& path, std::string& out)
{
    platform::File file;
    if (!file.open(path, platform::File::modeRead))
    {
        out += "problem: " + path + " cannot be opened\n";
        return false;
    }
    Dumper dump(file, out);
    H_CWexFileHeader fileHeader;
    // Zero is success and 7 a refused version. The fields are printed before the answer is looked
    // at, so a refused file still shows its version.
    const int answer = fileHeader.Read(&file, path);
    out += format("file header: version %u.%u.%u script %u directdraw %u window %dx%d style %u\n",
                  fileHeader.m_uVersionMajor, fileHeader.m_uVersionMinor, fileHeader.m_uVersionBuild,
                  fileHeader.m_uScriptNumber, fileHeader.m_uDirectDrawFlag, fileHeader.m_iWindowWidth,
                  fileHeader.m_iWindowHeight, fileHeader.m_uWindowStyle);
    if (answer != 0)
    {
        dump.problem(answer == 7 ? "the game refuses this file's version" : "the file header is cut short");
        return false;
    }

    uint8_t header[kRecordHeaderSize];
    // The type is examined only if a header was read; otherwise the buffer has no defined content.
    if (H_CRunTimeWexel::ReadNextHeader(&file, header) != RT_SUCCESS || WexReadU32(header) != kWexTypeScene)
    {
        dump.problem("the scene record does not follow the file header");
        return false;
    }
    // The texts of the records are looked up in the current scene's string list.
    H_CRTWexel app;
    // The scene is filled step by step instead of through WexFileScene::Load, which would go on to
    // load the records itself. Here they are left unread for the Dumper. The scene has to be set
    // in app before the first record's header is read.
    auto* scene = new WexFileScene(app.GetDataFileMutex());
    app.SetScene(scene, true);
    scene->Init(header);
    if (!scene->ReadSceneRecord(&file))
    {
        dump.problem("the scene record is cut short");
        return false;
    }
    out += "scene record\n";
    H_CIdList ids;
    if (!ReadSceneBlocks(&file, app.GetDataFileMutex(), *scene, ids))
    {
        dump.problem("the scene's blocks (string list, image list, UI data version, id list) do not load");
        return false;
    }
    out += format("strings: %d\nUI data version: %u\nids: %d\n", scene->GetStringList().getUsedSize(),
                  GetUIDataVersion(), ids.GetCount());
    // Loading the images moves the position in this same file. Without the saved position and the
    // seek back, records() would start wherever the last image ended.
    const int64_t recordsAt = file.getPosition();
    dumpImages(*scene->GetDibList(), dump, out);
    file.seek(recordsAt, platform::File::begin);
    dump.records();
    // The images were read from this file, which goes with this function.
    H_CDibStruct::SetDataFile(nullptr, nullptr);
    return !dump.problems();
}
