// Country, region and state tables: the city text file's sections, the old archive form, names
// by index and rows by name, and the naming words.
#include "tests/support/CaptureLogger.h"
#include "tests/world/TileGridFixture.h"

#include "engine/Game.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "world/RegionTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace tilegrid_test;

namespace
{

// A text file in memory, read with the table's header line already taken, as the city file
// reader does.
class SectionFile
{
public:
    // The text is copied into m_bytes because the stream reads straight from that buffer, so the
    // string has to stay alive and unchanged until the destructor has closed the file.
    explicit SectionFile(const std::string& text) : m_bytes(text)
    {
        m_file = fmemopen(m_bytes.data(), m_bytes.size(), "r");
        // Takes the header off the stream, so a test passes ReadFromFile both the header in line
        // and a file standing at the first row.
        ReadMapTextLine(m_file, line);
    }
    ~SectionFile()
    {
        // fclose must not be given a null pointer, which is what fmemopen returns on failure.
        if (m_file) std::fclose(m_file);
    }
    std::FILE* file() { return m_file; }
    std::string line;

private:
    std::string m_bytes;
    std::FILE* m_file = nullptr;
};

TEST(RegionTable, ReadsRowsWithTheirWordListsAndHandsBackTheNextLine)
{
    // Each row is one line of three quoted texts followed by three word lines, each holding a
    // label, a count and that many quoted words. The text mixes both line endings, and double
    // blanks and a tab between texts, to show that none of them matter.
    SectionFile f("[STATES] 3\r\n"
                  "\"OH\" \"Ohio\" \"Ohioan\"\r\n"
                  "first 2 \"Buckeye\" \"Erie\"\n"
                  "second 0\n"
                  "third 1 \"Western Reserve\"\n"
                  "\"pa\"  \"Pennsylvania\"\t\"Pennsylvanian\"\n"
                  "first 1 \"Keystone\"\n"
                  "second 1 \"Allegheny\"\n"
                  "third 0\n"
                  "\"NY\" \"New York\" \"New Yorker\"\n"
                  "first 0\nsecond 0\nthird 0\n"
                  "Albany NY 0 ...\n"
                  "more\n");
    CRegionTable table;
    ASSERT_EQ(f.line, "[STATES] 3");
    EXPECT_EQ(table.ReadFromFile(f.file(), f.line), 0);
    // The same string that carried the header in now carries out the first line past the table, so
    // whoever reads the next section must start from it and not from the file.
    EXPECT_EQ(f.line, "Albany NY 0 ...");
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetTableName(), "");

    const CRegionEntry* ohio = table.GetEntry(0);
    ASSERT_NE(ohio, nullptr);
    EXPECT_EQ(ohio->m_strKeyName, "OH");
    EXPECT_EQ(ohio->m_strForm0Name, "Ohio");
    EXPECT_EQ(ohio->m_strForm1Name, "Ohioan");
    EXPECT_EQ(ohio->m_words1.getCount(), 2);
    EXPECT_STREQ(ohio->m_words1.get(1), "Erie");
    EXPECT_EQ(ohio->m_words2.getCount(), 0);
    EXPECT_STREQ(ohio->m_words3.get(0), "Western Reserve");
    // GetNameOrUnknown gives the key, in the case the file wrote it, while GetName gives one of
    // the two display forms.
    EXPECT_STREQ(table.GetNameOrUnknown(1), "pa");
    EXPECT_STREQ(table.GetName(1, 0), "Pennsylvania");
    EXPECT_STREQ(table.GetName(1, 1), "Pennsylvanian");
    EXPECT_STREQ(table.GetName(1, 7), "Pennsylvanian"); // any form but 0
    EXPECT_STREQ(table.GetEntry(1)->m_words2.get(0), "Allegheny");
    EXPECT_STREQ(table.GetName(2, 0), "New York");

    // By name without regard to case; "<unknown>" outside the table.
    EXPECT_EQ(table.FindByName("PA"), 1);
    EXPECT_EQ(table.FindByName("ny"), 2);
    EXPECT_EQ(table.FindByName("Ohio"), -1); // a display form is not the key
    EXPECT_EQ(table.FindByName(nullptr), -1);
    EXPECT_STREQ(table.GetName(-1, 0), "<unknown>");
    EXPECT_STREQ(table.GetName(3, 1), "<unknown>");
    // Index 3 equals the row count, so it is the first one outside the table.
    EXPECT_STREQ(table.GetNameOrUnknown(3), "<unknown>");
    EXPECT_STREQ(table.GetNameOrUnknown(-1), "<unknown>");
    EXPECT_EQ(table.GetEntry(3), nullptr);

    // Reading again replaces the rows.
    SectionFile again("[STATES] 1\n\"VT\" \"Vermont\" \"Vermonter\"\na 0\nb 0\nc 0\n");
    EXPECT_EQ(table.ReadFromFile(again.file(), again.line), 0);
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_EQ(table.FindByName("oh"), -1);
    EXPECT_EQ(again.line, ""); // the file ended
}

TEST(RegionTable, HeaderCountsAndRowsWithoutThreeTexts)
{
    struct Case
    {
        std::string text;
        int count;
        std::string nextLine;
    } cases[] = {
        {"[COUNTRIES] 0\nnext\n", 0, "next"},
        {"[REGIONS]\nnext\n", 0, "next"}, // no blank: the whole line, which is no number
        {"2\n\"A\" \"a\" \"aa\"\nw 0\nw 0\nw 0\n\"B\" \"b\" \"bb\"\nw 0\nw 0\nw 0\nnext\n", 2, "next"},
        {"[REGIONS] -4\nnext\n", 0, "next"},
        {"[REGIONS] 2x\n\"A\" \"a\" \"aa\"\nw 0\nw 0\nw 0\n\"B\" \"b\" \"bb\"\nw 0\nw 0\nw 0\nnext\n", 2,
         "next"},
        // Rows without three texts stay empty and take no word lines.
        {"[REGIONS] 3\n\"A\" \"a\"\n\"B\" \"\" \"bb\"\nplain words\nnext\n", 3, "next"},
        // The file ends inside the table: the rows not reached stay empty.
        {"[REGIONS] 4\n\"A\" \"a\" \"aa\"\nw 0\n", 4, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        SectionFile f(c.text);
        CRegionTable table;
        // The text form returns 0 even when the file ends early, whereas the archive form returns
        // 1 for a cut table.
        EXPECT_EQ(table.ReadFromFile(f.file(), f.line), 0);
        EXPECT_EQ(table.GetCount(), c.count);
        EXPECT_EQ(f.line, c.nextLine);
    }

    // The two incomplete rows take one line each, so the third row still finds its own line and
    // its three word lines. Had either row taken word lines too, "C" would be swallowed and the
    // rows after it would shift.
    SectionFile f(
        "[REGIONS] 3\n\"A\" \"a\"\n\"B\" \"\" \"bb\"\n\"C\" \"c\" \"cc\"\nw 1 \"x\"\nw 0\nw 0\nnext\n");
    CRegionTable table;
    table.ReadFromFile(f.file(), f.line);
    ASSERT_EQ(table.GetCount(), 3);
    for (int i = 0; i < 2; ++i)
    {
        // An incomplete row is still inside the table, so its names are empty strings and not
        // "<unknown>".
        EXPECT_STREQ(table.GetName(i, 0), "") << i;
        EXPECT_STREQ(table.GetNameOrUnknown(i), "") << i;
    }
    // The key of an incomplete row is dropped along with its other text, so it cannot be found by
    // name.
    EXPECT_EQ(table.FindByName("A"), -1);
    EXPECT_EQ(table.FindByName("C"), 2);
    EXPECT_STREQ(table.GetEntry(2)->m_words1.get(0), "x");
}

TEST(RegionTable, OverlongNamesAndCountsAreCut)
{
    // Must be in place before the reads, since the message about the row count is looked for at
    // the end.
    ScopedCaptureLogger log;
    const std::string longName(120, 'n');
    SectionFile f("[COUNTRIES] 1\n\"" + longName + "\" \"b\" \"c\"\nw 0\nw 0\nw 0\nnext\n");
    CRegionTable table;
    table.ReadFromFile(f.file(), f.line);
    ASSERT_EQ(table.GetCount(), 1);
    EXPECT_EQ(std::string(table.GetNameOrUnknown(0)), longName.substr(0, CRegionTable::kMaxNameLength));
    // The surplus letters of the key are dropped and do not spill into the next text, so the
    // display forms and the following lines are read as usual.
    EXPECT_STREQ(table.GetName(0, 0), "b");
    EXPECT_EQ(f.line, "next");

    // A count that no map needs is not allocated.
    SectionFile huge("[COUNTRIES] 2000000000\n");
    table.ReadFromFile(huge.file(), huge.line);
    EXPECT_EQ(table.GetCount(), CRegionTable::kMaxRows);
    EXPECT_TRUE(log->contains("CRegionTable::ReadFromFile: 2000000000 rows asked for"));
}

// The old archive form of one table.
std::vector<uint8_t> archiveTable()
{
    // The archive holds the table name and the row count, then for each row both display forms,
    // the key and three counted word lists. The key comes last here but first in the text file.
    Bytes b;
    b.str("Regions").u32(2);
    b.str("New England").str("New English").str("NE");
    b.u32(1).str("Yankee").u32(2).str("Granite").str("Maple").u32(0);
    b.str("Great Plains").str("Plains").str("GP");
    b.u32(0).u32(0).u32(1).str("Prairie");
    return b.b;
}

// Opens a new archive at the first byte on each call, so one table can be loaded repeatedly; the
// result is 0 for a whole table and 1 for an error.
int readArchiveTable(CRegionTable& table, const std::vector<uint8_t>& bytes)
{
    platform::MemFile file(bytes);
    platform::Archive archive(&file, platform::Archive::load);
    return table.ReadFromArchive(archive);
}

TEST(RegionTable, TheOldArchiveForm)
{
    CRegionTable table;
    const auto bytes = archiveTable();
    ASSERT_EQ(readArchiveTable(table, bytes), 0);
    EXPECT_EQ(table.GetTableName(), "Regions");
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.FindByName("gp"), 1);
    EXPECT_STREQ(table.GetName(0, 0), "New England");
    EXPECT_STREQ(table.GetName(0, 1), "New English");
    EXPECT_STREQ(table.GetNameOrUnknown(0), "NE");
    EXPECT_EQ(table.GetEntry(0)->m_words2.getCount(), 2);
    EXPECT_STREQ(table.GetEntry(0)->m_words2.get(1), "Maple");
    EXPECT_STREQ(table.GetEntry(1)->m_words3.get(0), "Prairie");

    // A count of 0 leaves no rows.
    Bytes empty;
    empty.str("Nothing").u32(0);
    ASSERT_EQ(readArchiveTable(table, empty.b), 0);
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.FindByName("NE"), -1);

    // Every cut ends the table with an error; the rows read so far stay.
    ScopedCaptureLogger log;
    // Tries each length from 0 to one byte short of the whole, so the cut falls inside every field
    // in turn, the last one within "Prairie".
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (long)size);
        EXPECT_EQ(readArchiveTable(table, cut), 1) << size;
        // The table is reused from cut to cut, so a count above 2 would mean that rows of an
        // earlier read had been kept.
        EXPECT_LE(table.GetCount(), 2);
    }
    EXPECT_TRUE(log->contains("CRegionTable::ReadFromArchive"));

    // Counts that the bytes cannot hold are refused before anything is allocated.
    Bytes rows;
    rows.str("Regions").u32(1000000);
    EXPECT_EQ(readArchiveTable(table, rows.b), 1);
    EXPECT_EQ(table.GetCount(), 0);
    Bytes words;
    // The row's three names are present, but its first word list claims 0x7FFFFFFF words with only
    // the two zero counts left behind it.
    words.str("Regions").u32(1).str("a").str("b").str("c").u32(0x7FFFFFFF).u32(0).u32(0);
    EXPECT_EQ(readArchiveTable(table, words.b), 1);
}

TEST(RegionTable, WordsAreDrawnFromTheUIStream)
{
    SectionFile f("[STATES] 1\n\"OH\" \"Ohio\" \"Ohioan\"\n"
                  "first 3 \"Buckeye\" \"Erie\" \"Maumee\"\nsecond 0\nthird 1 \"Reserve\"\n");
    CRegionTable table;
    table.ReadFromFile(f.file(), f.line);
    CRegionEntry* row = table.GetEntry(0);
    ASSERT_NE(row, nullptr);

    CRandomGenerator& ui = GetGame().GetUIRandom();
    // The generator belongs to the game and may have been drawn from already, so only the
    // difference in its count is checked.
    const int before = ui.getDrawCount();
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i)
    {
        const char* word = row->PickWord1();
        // Stops the test before a null pointer reaches the set, whose strings cannot be built from
        // one.
        ASSERT_NE(word, nullptr);
        seen.insert(word);
    }
    // With even draws, the chance that 60 picks miss one of three words is about 3 x (2/3)^60,
    // below one in a billion.
    EXPECT_EQ(seen, (std::set<std::string>{"Buckeye", "Erie", "Maumee"}));
    // At least one draw per pick is required, which leaves room for a pick that draws more than
    // once.
    EXPECT_GE(ui.getDrawCount() - before, 60);
    // An empty word list gives null and not an empty string, so callers have to check for it.
    EXPECT_EQ(row->PickWord2(), nullptr);
    EXPECT_STREQ(row->PickWord3(), "Reserve");
}

} // namespace
