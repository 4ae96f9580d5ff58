// The toolkit's combo box: a drop-down choice made of a text showing the chosen line (313), an
// arrow image (319) and a list box (317) that opens below them. The game fills the list through
// the combo box, keyed by item data; the chosen line's text and colour are copied into the text
// and the owner is told.
#pragma once

#include "Source/RunTime/runtime/Group.h"

class H_CRTFrame;
class H_CRTListBox;
class H_CRTTextOut;

constexpr uint32_t kComboBoxWexID = 130;
constexpr int16_t kComboListResID = 317;
constexpr int16_t kComboArrowResID = 319;
constexpr int16_t kComboTextResID = 313;

enum H_CComboState : int32_t
{
    kComboConstructed = 0,
    kComboClosed = 1,
    kComboOpenFollowing = 2, // opened by a press: a release on a line chooses it
    kComboOpenForClick = 3,  // opened by a click: the next press chooses
    kComboDisabled = 4,
};

class H_CRTComboBox : public H_CRTGroup
{
public:
    H_CRTComboBox();

    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    void TurnOn() override;
    void TurnOff() override;
    void ChildNotification_HasChangedState(H_CRunTimeWexel* child) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    void SetState(int32_t state, bool force);
    void Close() { SetState(kComboClosed, false); }
    void SetState4() { SetState(kComboDisabled, false); }
    void SetText(const std::string& text);
    std::string GetText();
    void SetTextColor(int16_t color);
    void SetListFlag(bool on);
    // Id -1 is the item count; an item of that id goes first, unannounced.
    void AddItem(const std::string& text, int16_t color, int32_t id);
    bool SelectById(int32_t id, bool notify);
    bool DeleteById(int32_t id, bool notify);
    void Clear(bool notify);
    int32_t GetSelectedId();

    int32_t GetState() const { return m_iState; }
    bool GetNotifyOwner() const { return m_bNotifyOwner != 0; }
    H_CRTListBox* GetListBox() const { return m_pList; }
    H_CRTFrame* GetArrow() const { return m_pArrow; }
    H_CRTTextOut* GetTextChild() const { return m_pText; }

protected:
    // The first item whose item data is the id; -1 for none.
    int32_t IndexOfId(int32_t id);
    // The scene's capture is this box's.
    bool HoldsCapture();

public:
    int32_t m_iState = kComboConstructed;
    uint8_t m_bNotifyOwner = 1;
    H_CRTListBox* m_pList = nullptr;
    H_CRTFrame* m_pArrow = nullptr;
    H_CRTTextOut* m_pText = nullptr;
};
