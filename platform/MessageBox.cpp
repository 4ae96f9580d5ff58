// Message boxes; for now only the headless path: stderr, the log hook and the default button.
#include "platform/MessageBox.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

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

int showMessageBox(const MessageBoxRequest& request)
{
    const char* title = request.title ? request.title : program_invocation_short_name;
    const char* text = request.text ? request.text : "";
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
