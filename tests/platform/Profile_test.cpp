// Private-profile reads and writes on real files: case-insensitive names, the leading-integer
// parse, defaults, and writes that change one line, keep the rest byte for byte and replace the
// file in one rename.
#include "platform/Profile.h"

#include "platform/Path.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace
{

using platform::getPrivateProfileInt;
using platform::getPrivateProfileString;
using platform::writePrivateProfileString;

// Exercises the profile functions on files in a temporary directory. The read tests share this
// text, in which nearly every line is one parsing edge case, while the write tests start from
// small texts of their own and compare the whole file after each step. Single writes change the
// file at once; a ProfileWriter holds its writes until commit. A null value deletes a key and a
// null key deletes a section.
const char kUserIni[] = "; settings of this machine\r\n"
                        "[UI]\r\n"
                        "  PlayerName =  Bob Smith  \r\n"
                        "Quoted = \"  spaced  \"\r\n"
                        "Single='x'\r\n"
                        "Lonely=\"\r\n"
                        "Empty =\r\n"
                        "NoEquals\r\n"
                        "; Commented=1\r\n"
                        "Volume=75\r\n"
                        "Neg= -12\r\n"
                        "Plus=+7\r\n"
                        "Junk=12abc\r\n"
                        "Words=abc\r\n"
                        "Dash=-\r\n"
                        "Gap=- 5\r\n"
                        "Big=4294967297\r\n"
                        "QuotedInt=\"42\"\r\n"
                        "[Broken\r\n"
                        "After=1\r\n"
                        "[ Padded ]\r\n"
                        "P=1\r\n"
                        "[Other]\r\n"
                        "PlayerName=Alice\r\n"
                        "[ui]\r\n"
                        "Extra=1\r\n";

TEST(Profile, StringReads)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    WriteWholeFile(path, kUserIni);
    // A null or empty name, an unknown section and an unknown key all give the default, and a null
    // default gives an empty string. Lonely holds a single quote character, which is not a pair,
    // so it stays in the value.
    struct Case
    {
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    } cases[] = {
        {"ui", "playername", "d", "Bob Smith"},
        {" UI ", " PlayerName ", "d", "Bob Smith"}, // the names asked for are trimmed
        {"UI", "Quoted", "d", "  spaced  "},        // one pair of quotes comes off
        {"UI", "Single", "d", "x"},
        {"UI", "Lonely", "d", "\""},
        {"UI", "Empty", "d", ""},     // present and empty is not missing
        {"UI", "NoEquals", "d", "d"}, // a line without '=' holds no value
        {"UI", "Commented", "d", "d"},
        {"UI", "Missing", "abc  ", "abc"}, // the default loses its trailing blanks
        {"UI", "Missing", nullptr, ""},
        {"UI", "Extra", "d", "d"}, // only the first [UI] is searched
        {"Other", "PLAYERNAME", "d", "Alice"},
        {"Broken", "After", "d", "d"}, // no ']': not a section, its lines stay in [UI]
        {"UI", "After", "d", "1"},
        {"padded", "P", "d", "1"}, // blanks inside the brackets do not count
        {"Nowhere", "PlayerName", "d", "d"},
        {nullptr, "PlayerName", "d", "d"},
        {"UI", nullptr, "d", "d"},
        {"UI", "", "d", "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getPrivateProfileString(c.section, c.key, c.def, path.c_str()), c.expected)
            << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)");
    // A file that is absent and a path that names a folder both read as if the key were missing.
    EXPECT_EQ(getPrivateProfileString("UI", "PlayerName", "none", dir.file("absent.ini").c_str()), "none");
    EXPECT_EQ(getPrivateProfileString("UI", "PlayerName", "none", dir.path().c_str()), "none");
    // The path goes through the resolver.
    std::string windowsName = dir.path() + "\\USER.INI";
    EXPECT_EQ(getPrivateProfileString("UI", "Volume", "", windowsName.c_str()), "75");
}

TEST(Profile, IntegerReads)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    WriteWholeFile(path, kUserIni);
    // The sign must touch the digits, so "- 5" gives 0 while "-12" is read whole. 4294967297 is
    // 2^32 + 1 and wraps to 1 in 32 bits. The default of -3 tells a missing value from text that
    // parses to 0. Empty yields the default here, although a string read returns its empty value.
    struct Case
    {
        const char* key;
        int expected;
    } cases[] = {
        {"Volume", 75},   {"Neg", -12},    {"Plus", 7},       {"Junk", 12},      {"Words", 0},
        {"Dash", 0},      {"Gap", 0},      {"Big", 1},        {"QuotedInt", 42}, {"Empty", -3},
        {"NoEquals", -3}, {"Missing", -3}, {"PlayerName", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getPrivateProfileInt("UI", c.key, -3, path.c_str()), c.expected) << c.key;
    EXPECT_EQ(getPrivateProfileInt("UI", "Volume", 9, dir.file("absent.ini").c_str()), 9);
}

// Every test gets its own empty folder; the file at path does not exist until the test writes it.
class ProfileWrite : public ::testing::Test
{
protected:
    std::string read() const { return ReadWholeFile(path); }
    bool write(const char* section, const char* key, const char* value)
    {
        return writePrivateProfileString(section, key, value, path.c_str());
    }
    // Only the file itself is left in the folder: no temporary files.
    int filesInDir() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++n;
        return n;
    }
    // dir must stay declared before path: members are initialised in this order, and path is built
    // from dir.
    TempDir dir;
    std::string path = dir.file("user.ini");
};

TEST_F(ProfileWrite, CreatesTheFileSectionAndKey)
{
    ASSERT_TRUE(write("UI", "PlayerName", "Bob"));
    EXPECT_EQ(read(), "[UI]\r\nPlayerName=Bob\r\n");
    // The lower-case name finds the existing [UI], so the key joins it instead of starting a
    // second section.
    ASSERT_TRUE(write("ui", "Volume", "75"));
    // A new section goes to the end of the file, with a blank line set before it. A file created
    // from nothing uses CR LF line ends, and the additions follow them.
    ASSERT_TRUE(write("TickerFilters", "BlockFlavor", "1"));
    EXPECT_EQ(read(), "[UI]\r\nPlayerName=Bob\r\nVolume=75\r\n\r\n[TickerFilters]\r\nBlockFlavor=1\r\n");
    EXPECT_EQ(getPrivateProfileString("UI", "playername", "", path.c_str()), "Bob");
    EXPECT_EQ(getPrivateProfileInt("tickerfilters", "BLOCKFLAVOR", 0, path.c_str()), 1);
    EXPECT_EQ(filesInDir(), 1);
}

TEST_F(ProfileWrite, ChangesOnlyItsLineAndKeepsTheLineEndings)
{
    // Bare LF line ends, an indented key, blanks around its value and a last line without a break:
    // each is something a rewrite could disturb.
    const std::string lf = "; top\n[UI]\n  Volume = 1   \nName=x\n\n[Other]\nB=2";
    WriteWholeFile(path, lf);
    // Everything up to the value stays as the file has it, including the indent and the spelling
    // "Volume"; the blanks after the old value go with it.
    ASSERT_TRUE(write("ui", "VOLUME", "5"));
    EXPECT_EQ(read(), "; top\n[UI]\n  Volume = 5\nName=x\n\n[Other]\nB=2");
    ASSERT_TRUE(write("UI", "New", "y")); // after the section's last line, before the blank one
    EXPECT_EQ(read(), "; top\n[UI]\n  Volume = 5\nName=x\nNew=y\n\n[Other]\nB=2");
    // B=2 must first be given the break it lacked, or C=3 would run on in the same line. The break
    // is LF, as in the rest of the file.
    ASSERT_TRUE(write("Other", "C", "3")); // the last line had no break
    EXPECT_EQ(read(), "; top\n[UI]\n  Volume = 5\nName=x\nNew=y\n\n[Other]\nB=2\nC=3\n");
    ASSERT_TRUE(write("Third", "D", "4"));
    EXPECT_EQ(read(), "; top\n[UI]\n  Volume = 5\nName=x\nNew=y\n\n[Other]\nB=2\nC=3\n\n[Third]\nD=4\n");

    // Here no blank line ends [UI], so the new key lands directly before [Next], and its line gets
    // the CR LF of this file.
    WriteWholeFile(path, "[UI]\r\nA=1\r\n[Next]\r\nB=2\r\n");
    ASSERT_TRUE(write("UI", "Z", "  leading blanks go"));
    EXPECT_EQ(read(), "[UI]\r\nA=1\r\nZ=leading blanks go\r\n[Next]\r\nB=2\r\n");
    // An empty value keeps the key with nothing after the '=', unlike a null value, which removes
    // the line. The integer read below then falls back to its default of 7.
    ASSERT_TRUE(write("UI", "A", ""));
    EXPECT_EQ(read(), "[UI]\r\nA=\r\nZ=leading blanks go\r\n[Next]\r\nB=2\r\n");
    EXPECT_EQ(getPrivateProfileInt("UI", "A", 7, path.c_str()), 7);
    EXPECT_EQ(filesInDir(), 1);
}

TEST_F(ProfileWrite, DeletesKeysAndSections)
{
    const std::string text = "[UI]\nA=1\nB=2\n\n[Gone]\nX=1\n; its note\n[Last]\nL=1\n";
    WriteWholeFile(path, text);
    // Deleting a key or section that is not there succeeds and leaves the file as it was.
    ASSERT_TRUE(write("UI", "Missing", nullptr));
    ASSERT_TRUE(write("Absent", nullptr, nullptr));
    EXPECT_EQ(read(), text);
    ASSERT_TRUE(write("ui", "a", nullptr));
    EXPECT_EQ(read(), "[UI]\nB=2\n\n[Gone]\nX=1\n; its note\n[Last]\nL=1\n");
    // A section reaches to the next header, so the comment line after X=1 goes too. The blank line
    // before [Gone] belongs to [UI] and stays.
    ASSERT_TRUE(write("GONE", nullptr, nullptr));
    EXPECT_EQ(read(), "[UI]\nB=2\n\n[Last]\nL=1\n");
    // Deleting from a file that is not there creates nothing.
    EXPECT_TRUE(writePrivateProfileString("UI", "A", nullptr, dir.file("none.ini").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.ini")));
}

TEST_F(ProfileWrite, RefusesWhatWouldNotReadBackAndKeepsTheFile)
{
    const std::string text = "[UI]\nA=1\n";
    WriteWholeFile(path, text);
    // Set before any write, because a rewrite puts a new file in place of the old one, and the old
    // mode lasts only if it is carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Each of these would read back as something else: "a=b" as key a, ";c" as a comment, "[x]" as
    // a section header, and a line break in the value as a second key, B=3.
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {nullptr, "A", "2"}, {"", "A", "2"},        {"UI", "", "2"},    {"UI", "a=b", "2"}, {"UI", ";c", "2"},
        {"UI", "[x]", "2"},  {"UI", "A", "2\nB=3"}, {"U\nI", "A", "2"}, {"UI", "A\r", "2"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(write(c.section, c.key, c.value)) << (c.key ? c.key : "(null)");
    EXPECT_EQ(read(), text);
    // A null path, a folder that does not exist and a path that is itself a folder make the write
    // fail; no missing folder is created.
    EXPECT_FALSE(writePrivateProfileString("UI", "A", "2", nullptr));
    EXPECT_FALSE(writePrivateProfileString("UI", "A", "2", dir.file("no/such/folder.ini").c_str()));
    EXPECT_FALSE(writePrivateProfileString("UI", "A", "2", dir.path().c_str())); // a folder

    // A rewrite keeps the file's permissions.
    ASSERT_TRUE(write("UI", "A", "2"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesInDir(), 1);
}

TEST_F(ProfileWrite, AWriterAppliesItsWritesInOrderAtOnce)
{
    WriteWholeFile(path, "[UI]\nA=1\nB=2\n[Old]\nX=1\n");
    // Writes through the writer are checked one by one but only held; the file changes in commit.
    platform::ProfileWriter writer(path.c_str());
    EXPECT_TRUE(writer.writeString("UI", "A", "5"));
    EXPECT_TRUE(writer.writeString("New", "N", "1"));
    EXPECT_FALSE(writer.writeString("UI", "a=b", "2")); // refused alone; the others stand
    EXPECT_TRUE(writer.writeString("ui", "B", nullptr));
    EXPECT_TRUE(writer.writeString("Old", nullptr, nullptr));
    EXPECT_TRUE(writer.writeString("New", "N", "2"));  // a later write of a key wins
    EXPECT_EQ(read(), "[UI]\nA=1\nB=2\n[Old]\nX=1\n"); // nothing before the commit
    ASSERT_TRUE(writer.commit());
    // The order of the writes shows here. [New] was added after [Old] with a blank line between
    // them; that line counted as part of [Old], so deleting [Old] took it along and [New] now
    // follows A=5 directly.
    EXPECT_EQ(read(), "[UI]\nA=5\n[New]\nN=2\n");
    EXPECT_EQ(filesInDir(), 1);
    EXPECT_TRUE(writer.commit()); // spent: nothing left to write

    // writeString accepts the write because section, key and value are fine; that the path is a
    // folder shows only at commit.
    platform::ProfileWriter folder(dir.path().c_str());
    EXPECT_TRUE(folder.writeString("UI", "A", "1"));
    EXPECT_FALSE(folder.commit());
}

TEST_F(ProfileWrite, OptionRoundTripThroughAResolvedPath)
{
    // The folder, file and section on disk all differ in case from the names used below, so reads
    // and writes must both resolve to the one existing file.
    ASSERT_TRUE(platform::createDirectory(dir.file("GameData")));
    WriteWholeFile(dir.file("GameData/User.ini"), "[Ui]\r\nEnterTrackDetailsAfterLayTrack=1\r\n");
    const std::string windowsName = dir.path() + "\\gamedata\\user.INI";
    // Booleans travel as integers written back as 1 or 0; a missing key yields the caller's value.
    EXPECT_EQ(getPrivateProfileInt("UI", "EnterTrackDetailsAfterLayTrack", 0, windowsName.c_str()), 1);
    EXPECT_EQ(getPrivateProfileInt("UI", "ScrapOldLocosDuringUpgrade", 0, windowsName.c_str()), 0);
    ASSERT_TRUE(writePrivateProfileString("UI", "EnterTrackDetailsAfterLayTrack", "0", windowsName.c_str()));
    ASSERT_TRUE(writePrivateProfileString("UI", "PlayerCapital", "Chicago", windowsName.c_str()));
    EXPECT_EQ(ReadWholeFile(dir.file("GameData/User.ini")),
              "[Ui]\r\nEnterTrackDetailsAfterLayTrack=0\r\nPlayerCapital=Chicago\r\n");
    EXPECT_EQ(getPrivateProfileString("ui", "playercapital", "", windowsName.c_str()), "Chicago");
    // A write that skipped the resolver could have made a second, lower-case folder beside the
    // real one on a case-sensitive file system.
    EXPECT_FALSE(std::filesystem::exists(dir.file("gamedata")));
}

} // namespace
