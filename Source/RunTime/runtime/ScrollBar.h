// The toolkit's scroll bar: a container of two arrow push buttons (306 back, 307 on) and a thumb
// (322). It keeps a position between 0 and its range, lays its track out between the arrows and
// keeps the thumb on the position. Arrows, presses in the track, thumb drags and the navigation
// keys change the position; a change scrolls the list box it drives or is submitted as its
// command with the position.
#pragma once

#include "Source/RunTime/runtime/Group.h"

class H_CRTListBox;

constexpr uint32_t kScrollBarWexID = 127;
constexpr int16_t kScrollBackResID = 306;
constexpr int16_t kScrollOnResID = 307;
constexpr int16_t kScrollThumbResID = 322;
// Submitted with the position when no list box is driven.
constexpr uint32_t kScrollBarCommand = 512;

class H_CRTScrollBar : public H_CRTGroup
{
public:
    H_CRTScrollBar();

    int LoadData(platform::File* file) override;
    int LoadImages() override;
    int Char(H_CKeyRecord key) override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override;
    void TurnOn() override;
    void SetPosition(int32_t x, int32_t y) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;

    void SetCount(int32_t count);
    void SetPage(int32_t page);
    void SetRange(int32_t range);
    // Clamped to the range; no notice.
    void SetScrollPos(int32_t position);
    // Not clamped; no notice.
    void SetScrollPosQuiet(int32_t position);
    // SetScrollPos, then the notice when the position changed.
    void ScrollTo(int32_t position);
    void StepBack();
    void SetKeyboard(bool on) { m_bKeyboard = on ? 1 : 0; }
    void MuteArrowSounds();
    void PlaceThumb();
    void LayoutTrack();
    // The list box that this scroll bar drives; null submits the command instead.
    void SetListBox(H_CRTListBox* listBox) { m_pListBox = listBox; }

    int32_t GetScrollPos() const { return m_iPosition; }
    int32_t GetRange() const { return m_iRange; }
    int32_t GetPage() const { return m_iPage; }
    int32_t GetCount() const { return m_iCount; }
    int32_t GetTravel() const { return m_iTravel; }
    int32_t GetThumbLimit() const { return m_iThumbLimit; }
    const H_CRect& GetTrackRect() const { return m_rcTrack; }
    bool IsActive() const { return m_uActive != 0; }
    bool IsDragging() const { return m_uDragging != 0; }
    bool IsVertical() const { return m_uVertical != 0; }
    bool HasKeyboard() const { return m_bKeyboard != 0; }
    H_CRTListBox* GetListBox() const { return m_pListBox; }
    uint32_t GetCommandId() const { return m_uCommand; }

    H_CRect m_rcTrack{0, 0, 0, 0};
    H_CRect m_rcDragArea{0, 0, 0, 0};
    uint8_t m_bKeyboard = 0;
    uint32_t m_uDragging = 0;
    uint32_t m_uCaptureTaken = 0;
    uint32_t m_uActive = 0;
    uint32_t m_uVertical = 1;
    int32_t m_iPage = 0;
    int32_t m_iCount = 0;
    int32_t m_iRange = 0;
    int32_t m_iPosition = 0;
    int32_t m_iDragStart = 0;
    int32_t m_iTravel = 0;
    int32_t m_iThumbLimit = 0;
    int32_t m_iGrabOffset = 0;
    H_CRTListBox* m_pListBox = nullptr;
    uint32_t m_uCommand = kScrollBarCommand;

private:
    // The track's first coordinate: its top when vertical, its left when horizontal.
    int32_t TrackStart() const;
    // Arrows enabled and thumb shown, or arrows disabled without a reason and thumb hidden.
    void SetActive(bool on);
};
