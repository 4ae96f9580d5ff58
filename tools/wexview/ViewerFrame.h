// The viewer's frame window: the game's frame as far as a UI data file needs it. It loads the file
// through the data kit's scene, shows its top-level containers as screens (F1 to F11, and the
// commands that name them; the tool-tip container is none), steps the
// states of image widgets (F12), puts sprites on the pulse list, passes keys and typed characters
// to the toolkit as the game's frame does, plays the first overlapped sound as the background and
// counts up the numbers it shows through masks, and can write its back buffer after a number of
// pulses. For the toolkit demonstration set it plays the part of the game's screen code on the
// button screen (see README.md).
#pragma once

#include "Source/RunTime/runtime/MainFrameDX.h"
#include "tools/datakit/WexFileScene.h"

#include <cstdint>
#include <string>
#include <vector>

class H_CRTFrame;
class H_CRTGroup;

class ViewerFrame;

// The data kit's scene, with the commands that nothing on the screens took handed to the frame,
// which plays the part of the game's screen code.
class ViewerScene : public WexFileScene
{
public:
    ViewerScene(platform::TimedMutex& dataFileMutex, ViewerFrame& frame)
        : WexFileScene(dataFileMutex), m_frame(frame)
    {
    }
    int Command(uint32_t id, intptr_t parameter) override;

private:
    ViewerFrame& m_frame;
};

class ViewerFrame : public H_CMainFrameDX
{
public:
    ViewerFrame();

    // The back buffer is written to the path after that many pulses; 0 writes nothing.
    void SetShot(int pulses, const std::string& path);
    bool IsShotFailed() const { return m_bShotFailed; }
    // Writes the window's picture now, as the shot does: a binary PPM of the back buffer at its
    // place in the window, black around it. False when it cannot be written.
    bool WriteShot(const std::string& path);
    // The top-level container shown first, from 0; the first one when the file has fewer.
    void SetFirstScreen(int index) { m_iFirstScreen = index; }
    WexFileScene& GetScene() { return m_scene; }
    // A posted command nothing on the screens took: 1 when the viewer acts on it.
    int OnSceneCommand(uint32_t id, intptr_t parameter);
    // Pulses left of the demonstration set's busy moment; 0 when the scene is not kept busy.
    int GetBusyPulses() const { return m_iBusyPulses; }
    const std::vector<H_CRTGroup*>& GetScreens() const { return m_screens; }
    // Shows the top-level container: a modal one over the screen shown, which stays on beneath
    // it; any other in place of the screen, putting away a modal one that shows.
    void ShowScreen(H_CRTGroup* screen);
    // The modal container that shows, or else the scene's current screen.
    H_CRTGroup* GetShownScreen();

protected:
    H_CRTScene* GetSceneToLoad() override { return &m_scene; }
    int PreCreateWindow(H_CCreateParams& params) override;
    int OnCreate() override;
    void OnKeyDown(const platform::KeyInput& key) override;
    void OnChar(uint8_t character) override;
    void OnTimer(uint32_t id) override;

private:
    void StartBackgroundSound();
    void CountUpNumbers();
    // What the game's screen code would do for the demonstration set's button screen when it
    // comes up: a disabled button with its reason, an accelerating one.
    void SetUpDemonstrationButtons();
    void SetUpDemonstrationLists();
    void SetUpDemonstrationLabels();
    // The top-level container with the id, or null.
    H_CRTGroup* FindScreen(int16_t resId);
    // The scene's own pointer shows its busy or its normal picture.
    void ShowBusyPointer(bool busy);

    // Pulses between two steps of the counting numbers: a second.
    static constexpr int kCountUpPulses = 20;
    // How long the busy button keeps the scene hands-off: a second.
    static constexpr int kBusyPulses = 20;

    ViewerScene m_scene;
    int m_iBusyPulses = 0;
    std::vector<H_CRTGroup*> m_screens;
    // The modal container shown over the current screen, or null.
    H_CRTGroup* m_pDialog = nullptr;
    // The sprites of every screen; the viewer redraws them on each pulse as the map view would.
    std::vector<H_CRTFrame*> m_sprites;
    int m_iFirstScreen = 0;
    int m_iShotPulses = 0;
    int m_iPulses = 0;
    std::string m_strShotPath;
    bool m_bShotFailed = false;
};
