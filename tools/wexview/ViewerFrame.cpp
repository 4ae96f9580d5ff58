// The viewer's frame window. See ViewerFrame.h and README.md beside this file.
#include "tools/wexview/ViewerFrame.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/ComboBox.h"
#include "Source/RunTime/runtime/Cursor.h"
#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/OptionGroup.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Sprite.h"
#include "Source/RunTime/runtime/TextBox.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/DibSection.h"
#include "Source/audio/JukeBox.h"
#include "Source/audio/RTSound.h"
#include "Source/dib/DibStruct.h"
#include "platform/Keyboard.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

// The picture as the window shows it, written as a binary PPM: the back buffer at its place in
// the window (the window drawing mode's buffer the right way up and centred), black around it.
bool WritePicture(const std::string& path, int width, int height, const uint8_t* bits, int bufferWidth,
                  int bufferHeight, int pitch, int bytesPerPixel, bool bottomUp, H_CPoint at)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < bufferHeight; ++y)
    {
        int row = bottomUp ? bufferHeight - 1 - y : y;
        int py = y + at.y;
        if (py < 0 || py >= height) continue;
        const uint8_t* source = bits + static_cast<size_t>(row) * pitch;
        for (int x = 0; x < bufferWidth; ++x)
        {
            int px = x + at.x;
            if (px < 0 || px >= width) continue;
            const uint8_t* pixel = source + static_cast<size_t>(x) * bytesPerPixel;
            uint8_t* out = &rgb[(static_cast<size_t>(py) * width + px) * 3];
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }
    // Written beside and renamed, so that whoever waits for the file never reads half of it.
    std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    written = std::fclose(file) == 0 && written;
    return written && std::rename(part.c_str(), path.c_str()) == 0;
}

// The toolkit demonstration set's button screen, where the viewer does what the game's screen code
// would: it disables one button with a reason, makes one accelerate, lets the plain button release
// the sticky one and the busy button keep the scene hands-off for a moment, starts the idle
// animation of the one that has it, and shows the last command that a click or a hot key submitted.
constexpr int16_t kDemoButtonScreen = 1300;
constexpr int16_t kDemoStickyButton = 1311, kDemoAcceleratingButton = 1314, kDemoDisabledButton = 1315,
                  kDemoIdleButton = 1317, kDemoLastCommandText = 1392;
constexpr uint32_t kDemoReleaseCommand = 13010, kDemoBusyCommand = 13019;
// The commands of the button screen's buttons.
constexpr uint32_t kDemoFirstButtonCommand = 13010, kDemoLastButtonCommand = 13021;
const char* const kDemoDisabledReason = "The screen has disabled this button";

// The list screen, where the viewer fills the lists and the combo box as a game screen would, sorts
// the first list from its button, makes the second list's template a list item, puts a slider in
// the place of a container with a scroll bar, and shows the option and the value chosen.
constexpr int16_t kDemoListScreen = 1400;
constexpr int16_t kDemoLineList = 1410, kDemoItemList = 1420, kDemoCombo = 1430, kDemoOptions = 1440,
                  kDemoChosenRow = 1446, kDemoSliderPlace = 1450, kDemoSliderValue = 1455;
// The option group's row texts count up from this id.
constexpr int16_t kDemoRowTexts = 1470;
constexpr uint32_t kDemoSortCommand = 14015, kDemoOptionChosen = 16050, kDemoSliderMoved = 16405;
constexpr int kDemoLines = 40;
constexpr int32_t kDemoSliderMaximum = 10;
const char* const kDemoTowns[] = {"Ashford",   "Brampton", "Calder",   "Dunmore", "Elmsworth", "Fairhaven",
                                  "Glenrock",  "Harwick",  "Ironvale", "Juniper", "Kelso",     "Larkhill",
                                  "Millbrook", "Northam",  "Oakridge", "Pendle"};

// A command of this base plus a resource id shows the top-level container of that id: the
// demonstration set's buttons lead from screen to screen by it.
constexpr uint32_t kShowScreenCommand = 90000;
constexpr uint32_t kMaxScreenId = 32767;
// The top-level container that the scene makes its tool-tip manager: it is no screen.
constexpr int16_t kToolTipsResId = 330;

// The labels screen, where the viewer makes text boxes at run time as the map view makes its
// labels: a centred label with a shadow over a picture, a right-aligned box, a box wrapped in a
// font of one strip per colour, and an editable box. Each goes into its place on the screen, whose
// tip it shows.
constexpr int16_t kDemoLabelScreen = 1500;
constexpr int16_t kDemoLabelPlace = 1510, kDemoRightPlace = 1520, kDemoWrapPlace = 1530,
                  kDemoEditPlace = 1540;
constexpr int kDemoTableFont = 1, kDemoKeyedFont = 4;

// The number a text shows: its digits, with a leading minus sign; 0 without digits.
int64_t NumberShown(const std::string& text)
{
    int64_t value = 0;
    bool negative = false, digits = false;
    for (char c : text)
    {
        if (c == '-' && !digits) negative = true;
        if (c < '0' || c > '9') continue;
        digits = true;
        if (value < 100000000000LL) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

} // namespace

ViewerFrame::ViewerFrame() : m_scene(m_wexel.GetDataFileMutex(), *this) {}

int ViewerScene::Command(uint32_t id, intptr_t parameter)
{
    if (WexFileScene::Command(id, parameter)) return 1;
    return m_frame.OnSceneCommand(id, parameter);
}

int ViewerFrame::OnSceneCommand(uint32_t id, intptr_t parameter)
{
    if (id >= kShowScreenCommand && id <= kShowScreenCommand + kMaxScreenId)
    {
        H_CRTGroup* screen = FindScreen(static_cast<int16_t>(id - kShowScreenCommand));
        if (!screen) return 0;
        ShowScreen(screen);
        return 1;
    }
    if (id >= kDemoFirstButtonCommand && id <= kDemoLastButtonCommand)
        if (H_CRTGroup* screen = FindScreen(kDemoButtonScreen))
            screen->SetChildText(kDemoLastCommandText, "Last command: " + std::to_string(id));
    if (id == kDemoBusyCommand)
    {
        if (!m_scene.IsHandsOff())
        {
            m_scene.HandsOff();
            ShowBusyPointer(true);
        }
        m_iBusyPulses = kBusyPulses;
        return 1;
    }
    if (id == kDemoSortCommand)
    {
        if (H_CRTGroup* screen = FindScreen(kDemoListScreen))
            if (auto* lines = dynamic_cast<H_CRTListBox*>(screen->GetChildren().FindChild(kDemoLineList)))
                lines->SortItems(false);
        return 1;
    }
    if (id == kDemoOptionChosen)
    {
        if (H_CRTGroup* screen = FindScreen(kDemoListScreen))
            if (auto* options = dynamic_cast<H_CRTRadioGroup*>(screen->GetChildren().FindChild(kDemoOptions)))
            {
                std::string row;
                if (options->GetChildText((int16_t)(kDemoRowTexts + options->GetSelected()), &row))
                    screen->SetChildText(kDemoChosenRow, row);
            }
        return 1;
    }
    if (id == kDemoSliderMoved)
    {
        if (H_CRTGroup* screen = FindScreen(kDemoListScreen))
            screen->SetChildNumber(kDemoSliderValue, (int32_t)parameter);
        return 1;
    }
    if (id == kDemoReleaseCommand)
    {
        if (H_CRTGroup* screen = FindScreen(kDemoButtonScreen))
            if (auto* sticky =
                    dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(kDemoStickyButton)))
                sticky->SetDown(false);
        return 1;
    }
    return 0;
}

void ViewerFrame::SetUpDemonstrationButtons()
{
    for (H_CRTGroup* screen : m_screens)
    {
        if (screen->ResID != kDemoButtonScreen) continue;
        screen->DisableChild(kDemoDisabledButton, kDemoDisabledReason);
        if (auto* faster =
                dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(kDemoAcceleratingButton)))
            faster->SetAccelerate(true);
        if (auto* idle = dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(kDemoIdleButton)))
            idle->SetAnimated(true);
    }
}

H_CRTGroup* ViewerFrame::FindScreen(int16_t resId)
{
    for (H_CRTGroup* screen : m_screens)
        if (screen->ResID == resId) return screen;
    return nullptr;
}

void ViewerFrame::SetUpDemonstrationLists()
{
    H_CRTGroup* screen = FindScreen(kDemoListScreen);
    if (!screen) return;
    H_CRTWexelList& children = screen->GetChildren();
    // Numbered lines whose data runs out of order, with repeats, so that sorting shows.
    if (auto* lines = dynamic_cast<H_CRTListBox*>(children.FindChild(kDemoLineList)))
        for (int i = 1; i <= kDemoLines; ++i)
        {
            const uint32_t data = (uint32_t)((i * 37) % 23);
            lines->AddString("Line " + std::to_string(i) + ", data " + std::to_string(data),
                             (int16_t)(i % 5 == 0 ? 2 : 0), data);
        }
    if (auto* items = dynamic_cast<H_CRTListBox*>(children.FindChild(kDemoItemList)))
    {
        items->SetTemplate(new H_CRTListItem);
        for (uint32_t i = 0; i < std::size(kDemoTowns); ++i)
            items->AddString(kDemoTowns[i], 0, i);
    }
    if (auto* combo = dynamic_cast<H_CRTComboBox*>(children.FindChild(kDemoCombo)))
    {
        for (int32_t i = 0; i < 6; ++i)
            combo->AddItem(kDemoTowns[i], 0, i);
        combo->SelectById(0, false);
    }
    // As the game's screens make theirs: a slider takes the container's place and settings.
    if (children.FindChild(kDemoSliderPlace))
        if (auto* slider =
                dynamic_cast<H_CRTSlider*>(screen->ReplaceChild(new H_CRTSlider, kDemoSliderPlace)))
        {
            slider->SetRange(0, kDemoSliderMaximum, false);
            slider->SetValue(kDemoSliderMaximum / 2);
            screen->SetChildNumber(kDemoSliderValue, kDemoSliderMaximum / 2);
        }
}

void ViewerFrame::SetUpDemonstrationLabels()
{
    H_CRTGroup* screen = FindScreen(kDemoLabelScreen);
    if (!screen) return;
    struct Label
    {
        int16_t place;
        int font;
        const char* text;
        H_CPoint at;
        int32_t alignment;
        int32_t boxWidth, boxHeight;
        bool shadow, editable;
    };
    const Label labels[] = {
        {kDemoLabelPlace,
         kDemoTableFont,
         "Ashford Junction",
         {190, 190},
         kTextAlignCentre,
         -1,
         -1,
         true,
         false},
        {kDemoRightPlace,
         kDemoTableFont,
         "Freight carried: $1,250,000\nPassengers: 48,200",
         {750, 110},
         kTextAlignRight,
         -1,
         -1,
         false,
         false},
        {kDemoWrapPlace,
         kDemoKeyedFont,
         "A long line of track runs west from the river towns over the hills, through the timber country "
         "and on to the coast, where the ships wait for the grain.",
         {430, 214},
         kTextAlignLeft,
         320,
         100,
         false,
         false},
        {kDemoEditPlace, kDemoTableFont, "Type here", {426, 372}, kTextAlignLeft, 330, 18, false, true},
    };
    for (const Label& label : labels)
    {
        auto* place = dynamic_cast<H_CRTGroup*>(screen->GetChildren().FindChild(label.place));
        H_CRTFont* font = H_CRTFont::GetFontAt(label.font);
        if (!place || !font) continue;
        auto* box = new H_CRTTextBox;
        box->m_sDepth = 5;
        box->SetBoxSize(label.boxWidth, label.boxHeight);
        box->SetEditable(label.editable);
        box->Init(font, label.text, label.at.x, label.at.y, label.alignment);
        if (label.shadow) box->SetShadowOffset(1, 1);
        box->SetOwner(place);
        place->GetChildren().InsertChild(box);
    }
}

void ViewerFrame::ShowScreen(H_CRTGroup* screen)
{
    if (!screen || screen == m_pDialog) return;
    // The screen beneath a modal container stays on and drawn, so that whatever moves outside the
    // container, the pointer first, is drawn over it.
    if (m_pDialog)
    {
        m_pDialog->TurnOff();
        m_pDialog = nullptr;
    }
    if (screen->m_bModal)
    {
        m_pDialog = screen;
        screen->TurnOn();
        return;
    }
    m_scene.SetScreen(screen, false, false);
}

H_CRTGroup* ViewerFrame::GetShownScreen()
{
    if (m_pDialog && m_pDialog->m_bOn) return m_pDialog;
    return dynamic_cast<H_CRTGroup*>(m_scene.GetCurrentScreen());
}

void ViewerFrame::ShowBusyPointer(bool busy)
{
    H_CRTCursor* cursor = m_scene.GetCursor();
    if (auto* image = cursor ? dynamic_cast<H_CRTFrame*>(cursor->GetImage()) : nullptr)
        if (image->GetStateCount() > 1) image->SetState(busy ? 1 : 0);
}

void ViewerFrame::SetShot(int pulses, const std::string& path)
{
    m_iShotPulses = pulses;
    m_strShotPath = path;
}

// As the game's frame: the scene has its sound manager before its file is read.
int ViewerFrame::PreCreateWindow(H_CCreateParams& params)
{
    InitSound(&m_scene);
    return H_CMainFrameDX::PreCreateWindow(params);
}

int ViewerFrame::OnCreate()
{
    int result = H_CMainFrameDX::OnCreate();
    if (result != 0) return result;
    // As the game's frame: images load as 32-bit ones when the display runs at 32 bits.
    H_CDibStruct::SetDisplay32Bit(GetDisplayDepth() == 32);
    for (int i = 0; i < m_scene.GetScreenList().GetCount(); ++i)
        if (auto* group = dynamic_cast<H_CRTGroup*>(m_scene.GetScreenList().ChildAt(i)))
            if (group->ResID != kToolTipsResId) m_screens.push_back(group);
    SetUpDemonstrationButtons();
    SetUpDemonstrationLists();
    SetUpDemonstrationLabels();
    if (!m_screens.empty())
    {
        H_CRTGroup* first = m_screens.front();
        if (m_iFirstScreen > 0 && m_iFirstScreen < static_cast<int>(m_screens.size()))
            first = m_screens[static_cast<size_t>(m_iFirstScreen)];
        // A modal container asked for first shows over the first screen.
        H_CRTGroup* beneath = first->m_bModal ? m_screens.front() : first;
        m_scene.SetHomeScreen(beneath);
        m_scene.SetScreen(beneath, false, true);
        if (first != beneath) ShowScreen(first);
    }
    // The hands are on once the first screen shows: the tool-tip manager starts waiting.
    m_scene.HandsOn();
    // Sprites step as the map's decorations do, on the pulse list.
    for (H_CRTGroup* screen : m_screens)
        ForEachOf<H_CRTFrame>(screen,
                              [this](H_CRTFrame* frame)
                              {
                                  if (!dynamic_cast<H_CRTSprite*>(frame)) return;
                                  H_CRTWexel::AddPulse(frame, 1);
                                  m_sprites.push_back(frame);
                              });
    StartBackgroundSound();
    return 0;
}

// F1 shows the first top-level container, F2 the second, and so on. F12 moves every frame of the
// screen shown that has several states on to its next state. With Ctrl, Shift or Alt held they go
// to the toolkit like any other key, so that hot keys such as Shift+F5 work.
void ViewerFrame::OnKeyDown(const platform::KeyInput& key)
{
    uint32_t index = key.code - platform::kVkF1;
    if (key.ctrl || key.shift || key.alt)
    {
        H_CMainFrameDX::OnKeyDown(key);
        return;
    }
    if (key.code == platform::kVkF1 + 11)
    {
        if (H_CRTGroup* screen = GetShownScreen())
            ForEachOf<H_CRTFrame>(screen,
                                  [](H_CRTFrame* frame)
                                  {
                                      if (frame->GetStateCount() > 1)
                                          frame->SetState(static_cast<int16_t>(
                                              (frame->GetCurrentState() + 1) % frame->GetStateCount()));
                                  });
        return;
    }
    if (key.code >= platform::kVkF1 && index < 11 && index < m_screens.size())
    {
        ShowScreen(m_screens[index]);
        return;
    }
    H_CMainFrameDX::OnKeyDown(key);
}

// Characters reach the toolkit as the game's frame passes them: a key record with the character
// flag, and none while Ctrl or Alt is held.
void ViewerFrame::OnChar(uint8_t character)
{
    platform::KeyModifiers keys = platform::getKeyModifiers();
    if (keys.ctrl || keys.alt) return;
    H_CKeyRecord record;
    record.m_uKey = character;
    record.m_uRepeat = 1;
    record.m_uShift = keys.shift ? 1 : 0;
    record.m_uIsChar = 1;
    H_CRTWexel::PostKeyEvent(record);
}

void ViewerFrame::OnTimer(uint32_t id)
{
    // After the shot the toolkit stands still, so that the window keeps showing what the file holds.
    if (id == kFrameTimerId && m_iShotPulses > 0 && m_iPulses >= m_iShotPulses) return;
    // A sprite leaves its redrawing to the map view, which draws the map on every pulse; here the
    // viewer marks where the sprites are shown instead.
    if (id == kFrameTimerId)
        for (H_CRTFrame* sprite : m_sprites)
            if (sprite->m_bOn) sprite->RegisterDirtyRect(sprite->GetRect());
    H_CMainFrameDX::OnTimer(id);
    if (id != kFrameTimerId) return;
    ++m_iPulses;
    if (m_iBusyPulses > 0 && --m_iBusyPulses == 0)
    {
        m_scene.HandsOn();
        ShowBusyPointer(false);
    }
    if (m_iPulses % kCountUpPulses == 0) CountUpNumbers();
    if (m_iShotPulses <= 0 || m_iPulses != m_iShotPulses) return;
    if (!WriteShot(m_strShotPath))
    {
        m_bShotFailed = true;
        std::fprintf(stderr, "wexview: %s: cannot write the back buffer\n", m_strShotPath.c_str());
    }
}

// Numbers shown through a mask count up on the screen shown, so that their formatting can be
// watched: money by 12,345 a step, other numbers by 111.
void ViewerFrame::CountUpNumbers()
{
    auto* screen = dynamic_cast<H_CRTGroup*>(m_scene.GetCurrentScreen());
    if (!screen) return;
    ForEachOf<H_CRTTextOut>(screen,
                            [](H_CRTTextOut* text)
                            {
                                if (text->GetMaskLength() == 0 || text->IsEditable()) return;
                                // The first step starts from the number the record's text shows.
                                const int64_t now =
                                    text->GetNumber() != 0 ? text->GetNumber() : NumberShown(text->GetText());
                                int64_t next = now + (text->IsMoney() ? 12345 : 111);
                                if (next > INT32_MAX) next = 0;
                                text->SetNumber(static_cast<int32_t>(next));
                            });
}

// The first overlapped sound plays as the game scene plays its background: faded in over a second,
// cross-faded into a fresh variant before each ends.
void ViewerFrame::StartBackgroundSound()
{
    JukeBox* sounds = m_scene.GetSoundManager();
    if (!sounds) return;
    for (int i = 0; i < sounds->GetSoundCapacity(); ++i)
    {
        H_CRTSound* sound = sounds->GetSound(kSoundIdBase + i);
        if (sound && sound->IsOverlapped())
        {
            sounds->StartOverlappedSound(sound, 1000, 300);
            return;
        }
    }
}

bool ViewerFrame::WriteShot(const std::string& path)
{
    if (H_CDibSection* dib = m_display.GetDibSection())
    {
        if (!dib->GetBits()) return false;
        int bytesPerPixel = static_cast<int>(dib->GetBitDepth() / 8);
        return WritePicture(path, m_window.width(), m_window.height(), dib->GetBits(), dib->GetWidth(),
                            dib->GetHeight(), dib->GetWidth() * bytesPerPixel, bytesPerPixel, true,
                            H_CPoint{m_iOffsetX, m_iOffsetY});
    }
    H_CDDraw* ddraw = m_display.GetDDraw();
    H_CDDrawSurface* background = ddraw ? ddraw->GetBackground() : nullptr;
    if (!background || background->GetPixels().empty()) return false;
    return WritePicture(path, m_window.width(), m_window.height(), background->GetPixels().data(),
                        kFrameWidth, kFrameHeight, background->GetPitch(),
                        static_cast<int>(ddraw->GetBitDepth() / 8), false, H_CPoint{0, 0});
}
