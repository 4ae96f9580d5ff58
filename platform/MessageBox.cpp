// Message boxes: SDL's box while a real video driver runs, else the headless path (stderr, the
// log hook and the default button). The dummy and offscreen drivers are headless: nobody could
// answer the box.
#include "platform/MessageBox.h"

#include "platform/Video.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform
{

static std::atomic<MessageBoxLogHook> s_logHook{nullptr};

void setMessageBoxLogHook(MessageBoxLogHook hook)
{
    s_logHook.store(hook);
}

static int defaultButtonOf(const MessageBoxRequest& request)
{
    if (!request.buttons || request.buttonCount <= 0) return kMessageBoxOk;
    for (int i = 0; i < request.buttonCount; ++i)
        if (request.buttons[i].id == request.defaultButton) return request.defaultButton;
    return request.buttons[0].id;
}

static bool hasDisplay()
{
    if (!isVideoStarted()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// False when SDL could not show the box; the headless path answers then.
static bool showSdlBox(const MessageBoxRequest& request, const char* title, const char* text, int* taken)
{
    const MessageBoxButton ok{kMessageBoxOk, "OK"};
    const MessageBoxButton* buttons = request.buttons;
    int count = request.buttonCount;
    if (!buttons || count <= 0)
    {
        buttons = &ok;
        count = 1;
    }
    int defaultButton = defaultButtonOf(request);
    std::vector<SDL_MessageBoxButtonData> data;
    for (int i = 0; i < count; ++i)
    {
        SDL_MessageBoxButtonData button{};
        button.buttonid = buttons[i].id;
        button.text = buttons[i].text ? buttons[i].text : "";
        if (buttons[i].id == defaultButton) button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == kMessageBoxCancel || (count == 1 && buttons[i].id == defaultButton))
            button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(button);
    }
    SDL_MessageBoxData box{};
    box.flags = request.icon == kMessageBoxError     ? SDL_MESSAGEBOX_ERROR
                : request.icon == kMessageBoxWarning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    box.window = SDL_GetKeyboardFocus();
    box.title = title;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return false;
    // Closed without a button: the default, as the headless path takes it.
    *taken = pressed < 0 ? defaultButton : pressed;
    return true;
}

int showMessageBox(const MessageBoxRequest& request)
{
    const char* title = request.title ? request.title : program_invocation_short_name;
    const char* text = request.text ? request.text : "";
    int taken = 0;
    if (hasDisplay() && showSdlBox(request, title, text, &taken)) return taken;
    // One call, so lines from two threads do not interleave.
    std::fprintf(stderr, "%s: %s\n", title, text);
    if (MessageBoxLogHook hook = s_logHook.load()) hook(title, text);
    return defaultButtonOf(request);
}

int showMessageBox(const char* title, const char* text, MessageBoxIcon icon)
{
    MessageBoxRequest request;
    request.title = title;
    request.text = text;
    request.icon = icon;
    return showMessageBox(request);
}

} // namespace platform
