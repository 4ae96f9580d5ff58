// Two small containers that turn pointer input into a chosen value. The option group is a pop-up
// choice of up to ten rows: its open command shows it, the pointer highlights rows and a release
// on one chooses it. The slider is a vertical value slider over a scroll-bar child (310) that the
// screens build at run time; it submits its command with the chosen value.
#pragma once

#include "Source/RunTime/runtime/Group.h"

#include <string>

class H_CRTScrollBar;

constexpr uint32_t kRadioGroupWexID = 131;
constexpr int kMaxRadioRows = 10;
constexpr int16_t kRadioExtraResID = 319;
constexpr int16_t kRadioDefaultBase = 300;
// Opens and closes the group.
constexpr uint32_t kRadioOpenCommand = 511;
// Submitted with 0 when a row is chosen; the choice is the selected index.
constexpr uint32_t kRadioChosenCommand = 16050;
constexpr int kRadioGroupPayloadSize = kGroupPayloadSize + 8;
// Submitted with the chosen value.
constexpr uint32_t kSliderCommand = 16405;
constexpr int16_t kSliderScrollBarResID = 310;

class H_CRTRadioGroup : public H_CRTGroup
{
public:
    H_CRTRadioGroup();

    int LoadData(platform::File* file) override;
    int LoadImages() override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int OnCommand(uint32_t id, intptr_t parameter) override;
    void TurnOn() override;
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    int32_t GetSelected() const { return m_iSelected; }
    int32_t GetRowCount() const { return m_iRowCount; }
    int32_t GetChildIdBase() const { return m_iChildIdBase; }
    bool IsOpen() const { return m_uOpen != 0; }
    const H_CRect& GetRowRect(int row) const { return m_rcRows[row]; }

    int32_t m_iSelected = 0;
    H_CRect m_rcRows[kMaxRadioRows] = {};
    uint32_t m_uOpen = 0;
    int32_t m_iRowCount = 0;
    int32_t m_iChildIdBase = kRadioDefaultBase;

private:
    // The rows that exist: the row count, never more than the table holds.
    int RowLimit() const;
    // The highlight child of the row.
    int16_t RowResID(int row) const;
    // The first row that holds the point while the group is open, or -1.
    int OpenRowAt(H_CPoint point) const;
    // On and the point, converted in place, inside the frame rectangle.
    bool Takes(H_CPoint& point);
    // Moves the highlight to the row and selects it.
    void Highlight(int row);
};

class H_CRTSlider : public H_CRTGroup
{
public:
    H_CRTSlider();

    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override;
    std::string GetToolTip() override;

    void SetRange(int32_t minimum, int32_t maximum, bool reversed);
    void SetValue(int32_t value);
    // An empty reason is none.
    void SetDisabled(bool disabled, const std::string& reason = std::string());

    int32_t GetMinimum() const { return m_iMinimum; }
    int32_t GetMaximum() const { return m_iMaximum; }
    int32_t GetSliderPosition() const { return m_iPosition; }
    int32_t GetValueCount() const { return m_iValueCount; }
    bool IsReversed() const { return m_bReversed != 0; }
    bool IsDisabled() const { return m_bDisabled != 0; }
    // The scroll-bar child, or null.
    H_CRTScrollBar* GetScrollBar();

    int32_t m_iMinimum = -1;
    int32_t m_iMaximum = -1;
    int32_t m_iPosition = -1;
    int32_t m_iValueCount = 0;
    uint8_t m_bReversed = 0;
    uint8_t m_bDisabled = 0;
    std::string m_strDisabledReason;
};
