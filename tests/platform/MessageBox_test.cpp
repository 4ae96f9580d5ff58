// Message boxes without a display: they never block, log their text and take the default button.
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Calls showMessageBox without a display and checks the button it returns and the title and text
// it hands to the log hook. The hook, keep, is a free function with no state of its own, so its
// lines collect in this global, which the test must clear before installing it.
std::vector<std::string> g_logged;
void keep(const char* title, const char* text)
{
    g_logged.push_back(std::string(title) + "|" + text);
}

} // namespace

TEST(MessageBox, HeadlessTakesTheDefaultButton)
{
    g_logged.clear();
    platform::setMessageBoxLogHook(keep);
    const platform::MessageBoxButton yesNo[] = {{platform::kMessageBoxYes, "Yes"},
                                                {platform::kMessageBoxNo, "No"}};
    struct Case
    {
        const platform::MessageBoxButton* buttons;
        int count;
        int defaultButton;
        int expected;
    };
    // With no buttons at all the answer is OK, even though the default names Cancel.
    const Case cases[] = {
        {yesNo, 2, platform::kMessageBoxNo, platform::kMessageBoxNo},
        {yesNo, 2, platform::kMessageBoxYes, platform::kMessageBoxYes},
        {yesNo, 2, platform::kMessageBoxCancel, platform::kMessageBoxYes}, // not offered: the first
        {nullptr, 0, platform::kMessageBoxCancel, platform::kMessageBoxOk},
    };
    for (const Case& c : cases)
    {
        platform::MessageBoxRequest request;
        request.title = "Quit";
        request.text = "Leave the game?";
        request.buttons = c.buttons;
        request.buttonCount = c.count;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(platform::showMessageBox(request), c.expected);
    }
    EXPECT_EQ(platform::showMessageBox("Error", "disk full", platform::kMessageBoxError),
              platform::kMessageBoxOk);
    // The hook comes off before the box with a null title: keep builds a std::string from the
    // title, which must not be null.
    platform::setMessageBoxLogHook(nullptr);
    EXPECT_EQ(platform::showMessageBox(nullptr, "unlogged"), platform::kMessageBoxOk);
    // Four table cases plus the error box make five lines, so the error box is at index 4.
    ASSERT_EQ(g_logged.size(), 5u);
    EXPECT_EQ(g_logged[0], "Quit|Leave the game?");
    EXPECT_EQ(g_logged[4], "Error|disk full");
}
