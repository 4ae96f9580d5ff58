// The scene's own mouse pointer: a container whose image child (resource id 314) follows the
// pointer and is drawn above everything else. The scene tells it which pointer to show by id; the
// plain cursor always shows its one image, and cursors with several images derive from it.
#pragma once

#include "Source/RunTime/runtime/Group.h"

// The child that the cursor shows.
constexpr int16_t kCursorImageResID = 314;
// The id a cursor starts with before the scene shows one.
constexpr int kCursorInitialId = 300;

class H_CRTCursor : public H_CRTGroup
{
public:
    H_CRTCursor();
    ~H_CRTCursor() override;

    // The image child's drawing, or 1 without one.
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    // Moves the image child to the point; always 1.
    int MouseMove(uint32_t flags, H_CPoint point) override;
    // Where the image was and is since the last draw: what an invalidation registers.
    H_CRect GetDirtyRect() override;
    // 1 when the record holds no image child.
    int SetRTData() override;
    // The cursor is where its image is, for whatever is placed beside the pointer.
    void RecalcRect() override;

    // 62, behind the container's operations.
    virtual void SetCursorId(int cursorId);

    int GetCursorId() const { return m_iCursorId; }
    H_CRunTimeWexel* GetImage() const { return m_pImage; }

protected:
    H_CRunTimeWexel* m_pImage = nullptr; // a child, owned by the list
    int32_t m_iCursorId = kCursorInitialId;
};
