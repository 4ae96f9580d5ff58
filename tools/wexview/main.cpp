// wexview: shows a UI data file in the frame window as the game would show it. See README.md
// beside this file.
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/MainFrameDX.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Sprite.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/DibSection.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/audio/JukeBox.h"
#include "Source/audio/RTSound.h"
#include "Source/dib/DibStruct.h"
#include "app/shell/VaspApp.h"
#include "engine/DisplayOptions.h"
#include "engine/Game.h"
#include "engine/Options.h"
#include "lib/Logger.h"
#include "platform/Keyboard.h"
#include "platform/Threads.h"
#include "tools/datakit/WexFileScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const char* const kUsage = "usage: wexview [--windowed] [--ini MAIN_INI] [--shot PULSES FILE] <file.WEX>\n";

// Errors and warnings go to standard error, where a person running the viewer sees them.
class StderrLogger : public Logger
{
public:
    void write(int level, const char* text) override
    {
        if (level != LOG_ERROR && level != LOG_WARNING) return;
        size_t length = std::strlen(text);
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
            --length;
        std::fprintf(stderr, "wexview: %.*s\n", static_cast<int>(length), text);
    }
};

struct ViewerOptions
{
    std::string file;
    std::string ini; // empty: GameData/zelto.ini beside the data file
    bool windowed = false;
    int shotPulses = 0; // 0: no shot
    std::string shotPath;
};

bool ParseArguments(int argc, char** argv, ViewerOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string word = argv[i];
        if (word == "--windowed")
            options.windowed = true;
        else if (word == "--ini" && i + 1 < argc)
            options.ini = argv[++i];
        else if (word == "--shot" && i + 2 < argc)
        {
            char* end = nullptr;
            long pulses = std::strtol(argv[++i], &end, 10);
            if (!end || *end || pulses < 1 || pulses > 100000) return false;
            options.shotPulses = static_cast<int>(pulses);
            options.shotPath = argv[++i];
        }
        else if (!word.empty() && word[0] != '-' && options.file.empty())
            options.file = word;
        else
            return false;
    }
    return !options.file.empty();
}

// The folder of the data file, with its slash; empty for a bare name.
std::string FolderOf(const std::string& dataFile)
{
    size_t slash = dataFile.find_last_of('/');
    return slash == std::string::npos ? std::string() : dataFile.substr(0, slash + 1);
}

std::string DefaultIniPath(const std::string& dataFile)
{
    return FolderOf(dataFile) + "GameData/zelto.ini";
}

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

class ViewerFrame : public H_CMainFrameDX
{
public:
    ViewerFrame() : m_scene(m_wexel.GetDataFileMutex()) {}

    void SetShot(int pulses, const std::string& path)
    {
        m_iShotPulses = pulses;
        m_strShotPath = path;
    }
    bool IsShotFailed() const { return m_bShotFailed; }

protected:
    H_CRTScene* GetSceneToLoad() override { return &m_scene; }

    // As the game's frame: the scene has its sound manager before its file is read.
    int PreCreateWindow(H_CCreateParams& params) override
    {
        InitSound(&m_scene);
        return H_CMainFrameDX::PreCreateWindow(params);
    }

    int OnCreate() override
    {
        int result = H_CMainFrameDX::OnCreate();
        if (result != 0) return result;
        // As the game's frame: images load as 32-bit ones when the display runs at 32 bits.
        H_CDibStruct::SetDisplay32Bit(GetDisplayDepth() == 32);
        for (int i = 0; i < m_scene.GetScreenList().GetCount(); ++i)
            if (auto* group = dynamic_cast<H_CRTGroup*>(m_scene.GetScreenList().ChildAt(i)))
                m_screens.push_back(group);
        if (!m_screens.empty())
        {
            m_scene.SetHomeScreen(m_screens.front());
            m_scene.SetScreen(m_screens.front(), false, true);
        }
        // Sprites step as the map's decorations do, on the pulse list.
        for (H_CRTGroup* screen : m_screens)
            ForEachFrame(screen,
                         [](H_CRTFrame* frame)
                         {
                             if (dynamic_cast<H_CRTSprite*>(frame)) H_CRTWexel::AddPulse(frame, 1);
                         });
        StartBackgroundSound();
        return 0;
    }

    // F1 shows the first top-level container, F2 the second, and so on. F12 moves every frame of
    // the screen shown that has several states on to its next state.
    void OnKeyDown(const platform::KeyInput& key) override
    {
        uint32_t index = key.code - platform::kVkF1;
        if (key.code == platform::kVkF1 + 11)
        {
            if (auto* screen = dynamic_cast<H_CRTGroup*>(m_scene.GetCurrentScreen()))
                ForEachFrame(screen,
                             [](H_CRTFrame* frame)
                             {
                                 if (frame->GetStateCount() > 1)
                                     frame->SetState(static_cast<int16_t>((frame->GetCurrentState() + 1) %
                                                                          frame->GetStateCount()));
                             });
            return;
        }
        if (key.code >= platform::kVkF1 && index < 11 && index < m_screens.size())
        {
            m_scene.SetScreen(m_screens[index], false, false);
            return;
        }
        H_CMainFrameDX::OnKeyDown(key);
    }

    // Characters reach the toolkit as the game's frame passes them: a key record with the
    // character flag, and none while Ctrl or Alt is held.
    void OnChar(uint8_t character) override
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

    void OnTimer(uint32_t id) override
    {
        H_CMainFrameDX::OnTimer(id);
        if (id != kFrameTimerId || m_iShotPulses <= 0 || ++m_iPulses != m_iShotPulses) return;
        if (!WriteShot())
        {
            m_bShotFailed = true;
            std::fprintf(stderr, "wexview: %s: cannot write the back buffer\n", m_strShotPath.c_str());
        }
    }

private:
    template <typename Visit> static void ForEachFrame(H_CRTGroup* group, const Visit& visit)
    {
        H_CRTWexelList& children = group->GetChildren();
        for (int i = 0; i < children.GetCount(); ++i)
        {
            H_CRunTimeWexel* child = children.ChildAt(i);
            if (auto* frame = dynamic_cast<H_CRTFrame*>(child)) visit(frame);
            if (auto* inner = dynamic_cast<H_CRTGroup*>(child)) ForEachFrame(inner, visit);
        }
    }

    // The first overlapped sound plays as the game scene plays its background: faded in over a
    // second, cross-faded into a fresh variant before each ends.
    void StartBackgroundSound()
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

    bool WriteShot()
    {
        if (H_CDibSection* dib = m_display.GetDibSection())
        {
            if (!dib->GetBits()) return false;
            int bytesPerPixel = static_cast<int>(dib->GetBitDepth() / 8);
            return WritePicture(m_strShotPath, m_window.width(), m_window.height(), dib->GetBits(),
                                dib->GetWidth(), dib->GetHeight(), dib->GetWidth() * bytesPerPixel,
                                bytesPerPixel, true, H_CPoint{m_iOffsetX, m_iOffsetY});
        }
        H_CDDraw* ddraw = m_display.GetDDraw();
        H_CDDrawSurface* background = ddraw ? ddraw->GetBackground() : nullptr;
        if (!background || background->GetPixels().empty()) return false;
        return WritePicture(m_strShotPath, m_window.width(), m_window.height(),
                            background->GetPixels().data(), kFrameWidth, kFrameHeight, background->GetPitch(),
                            static_cast<int>(ddraw->GetBitDepth() / 8), false, H_CPoint{0, 0});
    }

    WexFileScene m_scene;
    std::vector<H_CRTGroup*> m_screens;
    int m_iShotPulses = 0;
    int m_iPulses = 0;
    std::string m_strShotPath;
    bool m_bShotFailed = false;
};

} // namespace

int main(int argc, char** argv)
{
    ViewerOptions options;
    if (!ParseArguments(argc, argv, options))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }

    StderrLogger logger;
    theLogger = &logger;
    // The sound folder is the game folder's Bin, as the data file lies in the game folder.
    GetApp().SetAppDirectory(FolderOf(options.file).empty() ? "." : FolderOf(options.file));
    theCrashLogger = &logger;
    // The toolkit's dirty rectangles are registered from the user-interface thread only.
    platform::setThreadSlotToCurrent(0);

    // The main ini's Display section as the game reads it, and the image budget from its UI
    // section and the memory the system has free.
    std::string ini = options.ini.empty() ? DefaultIniPath(options.file) : options.ini;
    int32_t depth = ReadOptionInt("Display", "VideoDepth", GetGame().m_iVideoDepth, ini.c_str());
    if (depth == 24 || depth == 32) GetGame().m_iVideoDepth = depth;
    UseHardwareTransparentBlt = ReadOptionInt("Display", "UseHardwareTransparentBlt", 0, ini.c_str()) ? 1 : 0;
    UseHardwareAcceleration = ReadOptionInt("Display", "UseHardwareAcceleration", 1, ini.c_str()) ? 1 : 0;
    bool windowed = options.windowed || ReadOptionInt("Display", "Windowed", 0, ini.c_str()) != 0;
    GetDisplayOptions().ReadFromIni(ini.c_str());
    H_CDibStruct::SetImageBudget(static_cast<uint32_t>(GetDisplayOptions().m_iMemoryFootprint));

    int code = 0;
    {
        ViewerFrame frame;
        frame.SetShot(options.shotPulses, options.shotPath);
        std::string title = "wexview: " + options.file.substr(options.file.find_last_of('/') + 1);
        if (frame.Create(options.file, title, windowed ? 1 : 0))
        {
            frame.Run();
            code = frame.IsShotFailed() ? 1 : 0;
        }
        else if (frame.HasSetupFailed())
        {
            std::fprintf(stderr, "%s: error: the UI data file does not load\n", options.file.c_str());
            code = 1;
        }
        else
        {
            std::fprintf(stderr, "wexview: the window or the display did not start\n");
            code = 1;
        }
    }
    platform::clearThreadSlot(0);
    theLogger = nullptr;
    theCrashLogger = nullptr;
    return code;
}
