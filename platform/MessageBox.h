// Message boxes. With a display the user sees a dialog; a headless run (tests, servers, CI) must
// never block on one, so there the text goes to stderr and to the log, and the default button is
// taken as if the user had pressed it.
#pragma once

namespace platform
{

// Button ids as the game's callers know them.
constexpr int kMessageBoxOk = 1;
constexpr int kMessageBoxCancel = 2;
constexpr int kMessageBoxYes = 6;
constexpr int kMessageBoxNo = 7;

enum MessageBoxIcon
{
    kMessageBoxInformation,
    kMessageBoxWarning,
    kMessageBoxError,
};

struct MessageBoxButton
{
    int id;
    const char* text;
};

struct MessageBoxRequest
{
    const char* title = nullptr; // null: the program's name
    const char* text = nullptr;
    const MessageBoxButton* buttons = nullptr;
    int buttonCount = 0; // none: a single OK button
    int defaultButton = kMessageBoxOk;
    MessageBoxIcon icon = kMessageBoxInformation;
};

// Receives the title and text of each box shown without a display (the game logs them).
using MessageBoxLogHook = void (*)(const char* title, const char* text);
void setMessageBoxLogHook(MessageBoxLogHook hook);

// Shows the box and returns the id of the button taken. Without a display that is the default
// button, or the first button when the default is not among them. Never blocks without a display.
int showMessageBox(const MessageBoxRequest& request);

// A box with one OK button.
int showMessageBox(const char* title, const char* text, MessageBoxIcon icon = kMessageBoxInformation);

} // namespace platform
