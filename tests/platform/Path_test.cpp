// Path resolution for data files from a case-insensitive world.
#include "platform/Path.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace
{

// Creates a real folder and file in a temporary directory and asks for them under other spellings.
// A component that exists comes back with its name on disk, whatever case was asked for, and
// backslashes become slashes.
TEST(Path, BackslashesAndCaseInsensitiveComponents)
{
    TempDir dir;
    ASSERT_TRUE(platform::createDirectory(dir.file("GameData")));
    WriteWholeFile(dir.file("GameData/Zelto.INI"), "x");
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {dir.path() + "\\gamedata\\zelto.ini", dir.file("GameData/Zelto.INI")},
        {dir.path() + "/GAMEDATA/ZELTO.ini", dir.file("GameData/Zelto.INI")},
        {dir.path() + "/GameData/Zelto.INI", dir.file("GameData/Zelto.INI")},
        // Missing names are kept as given, so they can be created.
        {dir.path() + "\\gamedata\\user.ini", dir.file("GameData/user.ini")},
        {dir.path() + "\\nothere\\Sub\\f.txt", dir.file("nothere/Sub/f.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::resolvePath(c.in), c.out) << c.in;
    // The existence checks accept the same loose spellings, and a directory does not count as a
    // file.
    EXPECT_TRUE(platform::fileExists(dir.path() + "\\GAMEDATA\\zelto.ini"));
    EXPECT_TRUE(platform::directoryExists(dir.path() + "/gamedata"));
    EXPECT_FALSE(platform::fileExists(dir.path() + "/gamedata"));
    EXPECT_EQ(platform::toSlashes("log\\a.txt"), "log/a.txt");
}

TEST(Path, RelativePathsResolveAgainstTheCurrentDirectory)
{
    // Nothing by this name is expected in the working directory, so only the separators change and
    // the result stays relative.
    EXPECT_EQ(platform::resolvePath("some\\relative\\name.txt"), "some/relative/name.txt");
    EXPECT_FALSE(platform::executableDirectory().empty());
}

} // namespace
