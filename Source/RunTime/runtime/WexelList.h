// The ordered list of child objects that a container, and the scene for its screens and objects,
// walks: kept in ascending depth, equal depths in insertion order, index 0 at the bottom. Drawing
// goes bottom first, input top first until an answer of 3.
//
// A handler may remove or destroy objects while a walk is under way, so every walk reads the
// count anew at each step and never keeps a child pointer across a call into another child.
#pragma once

#include "Source/RunTime/runtime/RunTimeWexel.h"

#include <cstddef>
#include <string>
#include <vector>

// The stage text under which a failure to draw the object is logged.
void FormatDrawStage(const H_CRunTimeWexel& object, char* stage, size_t size);

class H_CRTWexelList
{
public:
    explicit H_CRTWexelList(bool ownsChildren = true) : m_bOwnsChildren(ownsChildren ? 1 : 0) {}
    H_CRTWexelList(const H_CRTWexelList&) = delete;
    H_CRTWexelList& operator=(const H_CRTWexelList&) = delete;

    // Destroys the children, last first, when the list owns them.
    virtual ~H_CRTWexelList();
    virtual void Dump(const char* prefix, int level, bool recursive);
    virtual void SetAlpha(int alpha, int combine);

    int PreloadImages();
    int LoadImages();
    bool UnloadImages();
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag);
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3);
    // The same for the children from first to last only.
    int DrawOffsetRange(int first, int last, H_CDisplay* surface, const H_CRect& clip, H_CPoint offset,
                        intptr_t value1, intptr_t value2, intptr_t value3);
    int Pulse();
    int Refresh();
    int LButtonDown(uint32_t flags, H_CPoint point);
    int LButtonUp(uint32_t flags, H_CPoint point);
    int MouseMove(uint32_t flags, H_CPoint point);
    int LButtonDblClk(uint32_t flags, H_CPoint point);
    int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y);
    int Char(H_CKeyRecord key);
    // Forced offers the command to every child, on or off.
    int OnCommand(uint32_t id, intptr_t parameter, bool forced);
    int ProcessUpdate(CPacket* update, bool forced);
    H_CRunTimeWexel* FindMouseHit(H_CPoint point);
    void Invalidate();
    void TurnOn();
    void TurnOff();
    void SetParent(H_CRunTimeWexel* parent);
    void SetChildrenOwner(H_CRunTimeWexel* owner);
    // The union of the children's rectangles; each child writes the flag in turn.
    H_CRect GetUpdateRect(int* emptyFlag);
    H_CRect GetRect();

    // Before the first child of greater depth; a null child is ignored.
    void InsertChild(H_CRunTimeWexel* child);
    // At the end whatever its depth, for a list that keeps an order of its own; a null child is
    // ignored.
    void AppendChild(H_CRunTimeWexel* child);
    // The topmost child with that id, or null.
    H_CRunTimeWexel* FindChild(int16_t resId);
    int IndexOfChild(H_CRunTimeWexel* child);
    H_CRunTimeWexel* ChildAt(int index);
    void SetChildAt(int index, H_CRunTimeWexel* child);
    void RemoveChild(H_CRunTimeWexel* child, bool destroy);
    void RemoveAllChildren(bool destroy);
    void MoveChildren(int32_t x, int32_t y);
    int LoadImagesOfType(uint32_t wexId);
    // Sorts by depth with the C library's quick sort: equal depths may change order.
    void SortByDepth();

    // The object factory. The buffer holds the record header just read: 4 when an object was
    // created, loaded and inserted (the buffer then holds the next header), 5 at an end record, 6
    // for an unknown type or an object that failed to load.
    int CreateFromRecord(platform::File* file, uint8_t* header);
    // A new object of the record type, not loaded; null for a type the factory does not make.
    static H_CRunTimeWexel* CreateForType(uint32_t type);
    // Loads an object already created: inserted by depth and invalidated (4), or destroyed (6).
    int LoadAndInsert(H_CRunTimeWexel* object, platform::File* file, uint8_t* header);

    int GetCount() const { return static_cast<int>(m_children.size()); }
    bool OwnsChildren() const { return m_bOwnsChildren != 0; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }

private:
    std::string m_strName;
    std::vector<H_CRunTimeWexel*> m_children;
    uint8_t m_bOwnsChildren;
};
