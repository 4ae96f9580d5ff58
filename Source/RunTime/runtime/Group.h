// The toolkit's container: owns an ordered list of children, hands input, drawing, commands and
// engine updates down to them, clips their drawing to its rectangle, moves them with itself and
// can keep input from reaching what lies behind it. Every screen and panel is one.
//
// Children's recorded positions are offsets from the container's; placing the container places
// them, and the background child (301) goes to the container's position itself.
#pragma once

#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/WexelList.h"

#include <atomic>

// The child that a container binds as its background.
constexpr int16_t kBackgroundResID = 301;
// The type code of the plain container.
constexpr uint32_t kGroupWexID = 106;
// The container's payload: the modal and absorb words.
constexpr int kGroupPayloadSize = 8;
// Records that hold records nest at most this deep: a deeper one fails its load.
constexpr int kMaxRecordNesting = 64;

class H_CRTGroup : public H_CRunTimeWexel
{
public:
    H_CRTGroup();
    ~H_CRTGroup() override;

    int Load(platform::File* file, uint8_t* header) override;
    int LoadData(platform::File* file) override;
    int LoadImages() override;
    int UnloadImages() override;
    int PreloadImages() override;
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    int Pulse() override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int LButtonDblClk(uint32_t flags, H_CPoint point) override;
    int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y) override;
    int OnCommand(uint32_t id, intptr_t parameter) override;
    int Char(H_CKeyRecord key) override;
    int Command(CPacket* update) override;
    H_CRunTimeWexel* FindMouseHit(H_CPoint point) override;
    int Refresh() override;
    H_CRect GetUpdateRect(int* emptyFlag) override;
    void TurnOn() override;
    void TurnOff() override;
    void SetParent(H_CRunTimeWexel* parent) override;
    void SetPosition(int32_t x, int32_t y) override;
    void ChildNotification_HasInvalidated(H_CRunTimeWexel* child) override;
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override;
    void SetOwner(H_CRunTimeWexel* owner) override;
    void Dump(const char* prefix, int level, bool recursive) override;
    void SetAlpha(int alpha, int combine) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    // 57 to 61, behind the root's operations.
    virtual int32_t GetHeight();
    // The number in the text child with that id; false without one or without an output.
    virtual bool GetChildNumber(int16_t resId, int32_t* number);
    virtual bool GetChildText(int16_t resId, std::string* text);
    // 1 when the other's item data is greater, -1 when smaller, 0 when equal (unsigned).
    virtual int CompareData(H_CRunTimeWexel* other);
    // Creates the next child from the record whose header is in the buffer: 4, 5 or 6.
    virtual int LoadChild(platform::File* file, uint8_t* header);

    H_CPoint GetChildPosition(int16_t resId);
    // The text child's SetNumber and SetText; 0 without such a text child.
    int SetChildNumber(int16_t resId, int32_t number);
    int SetChildText(int16_t resId, const std::string& text);
    void SetChildColor(int16_t resId, int16_t color);
    void TurnOnChild(int16_t resId);
    void TurnOffChild(int16_t resId);
    // The push button's Enable, or its Disable without a reason.
    void EnableChild(int16_t resId, bool enable);
    void DisableChild(int16_t resId, const std::string& reason);
    void SetChildData(int16_t resId, uint32_t value);
    // The button's command id; 500 without such a button.
    uint32_t GetChildCommand(int16_t resId);
    void MoveChild(int32_t x, int32_t y, int16_t resId);
    void SetChildrenOwner(H_CRunTimeWexel* owner);
    // The new object takes the old child's settings and place; the old child is destroyed.
    // Null, and the new object destroyed, when there is no such child.
    H_CRunTimeWexel* ReplaceChild(H_CRunTimeWexel* object, int16_t resId);
    H_CRunTimeWexel* ReplaceChildObject(H_CRunTimeWexel* object, H_CRunTimeWexel* oldChild);
    // The new object takes the old child's index without copying; the old child is destroyed.
    void SetChildAt(H_CRunTimeWexel* object, H_CRunTimeWexel* oldChild, bool reposition);
    void RepositionChildren();
    void SortChildren();

    H_CRTWexelList& GetChildren() { return m_children; }
    // How many records that hold records are being read, one inside the other.
    static int GetRecordNesting() { return s_iRecordNesting; }

    uint32_t m_bModal = 0;
    uint32_t m_bAbsorbInput = 0;
    uint32_t m_bImagesLoaded = 0;
    // Atomic: image workers may preload a screen while the user-interface thread draws.
    std::atomic<uint32_t> m_bImagesPreloaded{0};
    uint32_t m_bChildInvalidated = 0;
    H_CRunTimeWexel* m_pBackground = nullptr;

protected:
    static int s_iRecordNesting;

    // Answers 1 for an object that is off; otherwise the list's answer inside the rectangle
    // (3 when absorbing), 1 outside, and 3 whatever it was when modal.
    template <class Walk> int RouteMouse(H_CPoint point, Walk&& walk);

    H_CRTWexelList m_children;
};

// Every widget of class T in the container and in the containers within it, in list order, each
// container's children after the container.
template <class T, typename Visit> void ForEachOf(H_CRTGroup* group, const Visit& visit)
{
    H_CRTWexelList& children = group->GetChildren();
    for (int i = 0; i < children.GetCount(); ++i)
    {
        H_CRunTimeWexel* child = children.ChildAt(i);
        if (auto* widget = dynamic_cast<T*>(child)) visit(widget);
        if (auto* inner = dynamic_cast<H_CRTGroup*>(child)) ForEachOf<T>(inner, visit);
    }
}
