// Game options: the NewGame section of a real user.ini (defaults, words, a key with blanks and a
// bad figure, what is written back), the network form for current and older senders with a
// short packet, and the two scaling rules.
#include "engine/GameOptions.h"

#include "companies/Scenario.h"
#include "engine/Game.h"
#include "tests/support/CaptureLogger.h"

#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Read is told the sender's version and decides from it which fields the packet holds; this one
// stands for a sender of the same build.
const uint32_t kCurrent = CVersionedArchive::GetCurrentVersion();

void ExpectDefaults(const CGameOptions& o)
{
    EXPECT_EQ(o.StartYear, 1870);
    EXPECT_EQ(o.EndYear, 1885);
    EXPECT_EQ(o.StartPlayers, 6);
    EXPECT_EQ(o.ClosedCount, 0);
    EXPECT_EQ(o.StartMoney, 7500000);
    EXPECT_EQ(o.MapChecksum, 0u);
    EXPECT_EQ(o.MapFileName, "na_standard.gmp");
    EXPECT_EQ(o.CityFileName, "na_standard.pmp");
    EXPECT_TRUE(o.UseShortlines);
    EXPECT_TRUE(o.AnyPlayerCanPause);
    EXPECT_TRUE(o.AnyPlayerCanResume);
    EXPECT_TRUE(o.AnyPlayerCanSetGameSpeed);
    EXPECT_FALSE(o.CheatCodesEnabled);
    EXPECT_TRUE(o.StrictNationalBorders);
    EXPECT_FALSE(o.BankruptcyIsFatal);
    // For all three graded settings 2 is the middle choice. It is also what the readers fall back
    // to when a word is unknown or missing.
    EXPECT_EQ(o.CitySelect, 2);
    EXPECT_EQ(o.Difficulty, 2);
    EXPECT_EQ(o.InfluenceFrequency, 2);
}

TEST(GameOptions, MissingFileGivesDefaults)
{
    TempDir dir;
    CGameOptions options;
    // The directory is empty, so there is no such file. Reading it is not an error and has to
    // leave a full set of defaults.
    options.ReadFromIni(dir.file("user.ini").c_str());
    ExpectDefaults(options);
}

TEST(GameOptions, ReadsTheNewGameSection)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    // The section name is matched without regard to case, and blanks around keys and values as
    // well as the carriage returns are ignored.
    WriteWholeFile(path, "[newgame]\r\n"
                         "  StartYear  =  1900  \r\n"
                         "EndYear=19x5\r\n"
                         "StartPlayers=abc\r\n"
                         "StartMoney=2000000\r\n"
                         "UseShortlines=0\r\n"
                         "AnyPlayerCanPause=0\r\n"
                         "CheatCodesEnabled=5\r\n"
                         "StrictNationalBorders= 0\r\n"
                         "CitySelect=SCENARIO\r\n"
                         "Difficulty=very hard\r\n"
                         "InfluenceFrequency=RARE\r\n");
    CGameOptions options;
    options.ReadFromIni(path.c_str());
    EXPECT_EQ(options.StartYear, 1900);
    // Reading stops at the first character that is no digit, so 19x5 is 19. That is before 1900,
    // and the end becomes the start plus five years.
    EXPECT_EQ(options.EndYear, 1905);   // 19 is not after the start
    EXPECT_EQ(options.StartPlayers, 0); // no digit: 0, not the default
    EXPECT_EQ(options.StartMoney, 2000000);
    // ClosedCount is absent from the file and takes its default. A key that is present without
    // digits, like StartPlayers above, gives 0 instead.
    EXPECT_EQ(options.ClosedCount, 0);
    EXPECT_TRUE(options.UseShortlines); // never taken from the file
    EXPECT_FALSE(options.AnyPlayerCanPause);
    EXPECT_TRUE(options.AnyPlayerCanResume);
    // Any figure other than 0 switches a flag on, here 5.
    EXPECT_TRUE(options.CheatCodesEnabled);
    EXPECT_FALSE(options.StrictNationalBorders);
    // The words are matched without regard to case and stored as indexes: SCENARIO is 3, very hard
    // 4 and RARE 1.
    EXPECT_EQ(options.CitySelect, 3);
    EXPECT_EQ(options.Difficulty, 4);
    EXPECT_EQ(options.InfluenceFrequency, 1);
}

TEST(GameOptions, UnknownOrMissingWordsGiveTheMiddleSetting)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    WriteWholeFile(path, "[NewGame]\nCitySelect=anywhere\nDifficulty=\n");
    CGameOptions options;
    // Set to 0 beforehand so that the 2 expected below can come from ReadFromIni alone and not
    // from the constructor.
    options.CitySelect = 0;
    options.Difficulty = 0;
    options.InfluenceFrequency = 0;
    options.ReadFromIni(path.c_str());
    // Three ways to the same result: a word not in the list, an empty value and a key that is
    // missing altogether.
    EXPECT_EQ(options.CitySelect, 2);
    EXPECT_EQ(options.Difficulty, 2);
    EXPECT_EQ(options.InfluenceFrequency, 2);
}

TEST(GameOptions, WritesBackAndReadsTheSame)
{
    TempDir dir;
    std::string path = dir.file("user.ini");
    // The file already holds a comment, a key the options do not know and another section.
    // WriteToIni has to change its own keys in place and keep these.
    WriteWholeFile(path, "; kept\n[NewGame]\nFavouriteMap=old.pmp\n[Other]\nX=1\n");
    CGameOptions out;
    // The values differ from the defaults wherever the round trip is to prove something; a default
    // read back would look the same as a value never stored.
    out.StartYear = 1850;
    out.EndYear = 1930;
    out.StartPlayers = 4;
    out.ClosedCount = 1;
    out.StartMoney = 1000000;
    out.UseShortlines = false;
    out.AnyPlayerCanResume = false;
    out.CheatCodesEnabled = true;
    out.BankruptcyIsFatal = true;
    out.CitySelect = 0;
    out.Difficulty = 0;
    out.InfluenceFrequency = 0;
    out.MapFileName = "elsewhere.gmp";
    out.WriteToIni(path.c_str());

    std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("; kept\n"), std::string::npos);
    EXPECT_NE(text.find("FavouriteMap=old.pmp\n"), std::string::npos);
    EXPECT_NE(text.find("[Other]\nX=1\n"), std::string::npos);
    // Flags are written as 0 or 1 and graded settings as words, in exactly this spelling. Reading
    // ignores case, but the written form is fixed here.
    for (const char* line :
         {"UseShortlines=0\n", "CheatCodesEnabled=1\n", "AnyPlayerCanPause=1\n", "CitySelect=random\n",
          "Difficulty=Very Easy\n", "InfluenceFrequency=Never\n", "StartMoney=1000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("elsewhere"), std::string::npos); // file names are not stored

    CGameOptions in;
    in.ReadFromIni(path.c_str());
    EXPECT_EQ(in.StartYear, 1850);
    EXPECT_EQ(in.EndYear, 1930);
    EXPECT_EQ(in.StartPlayers, 4);
    EXPECT_EQ(in.ClosedCount, 1);
    EXPECT_EQ(in.StartMoney, 1000000);
    // Written as 0 above and still true after reading, because the reader does not take this flag
    // from the file.
    EXPECT_TRUE(in.UseShortlines);
    EXPECT_FALSE(in.AnyPlayerCanResume);
    EXPECT_TRUE(in.CheatCodesEnabled);
    EXPECT_TRUE(in.BankruptcyIsFatal);
    EXPECT_EQ(in.CitySelect, 0);
    EXPECT_EQ(in.Difficulty, 0);
    EXPECT_EQ(in.InfluenceFrequency, 0);

    // Out-of-range settings are written as the unknown words and read back as the middle one.
    out.CitySelect = 9;
    out.Difficulty = -1;
    out.WriteToIni(path.c_str());
    text = ReadWholeFile(path);
    // The two lists spell their fallback differently, unknown for the cities and Unknown for the
    // difficulty. Neither is a valid word, so a later read gives 2.
    EXPECT_NE(text.find("CitySelect=unknown\n"), std::string::npos);
    EXPECT_NE(text.find("Difficulty=Unknown\n"), std::string::npos);
}

// An end year not after the start year is corrected by every reader, as the scenario's defaults
// are: the user's file and the host's packet.
TEST(GameOptions, ReadersCorrectAnEndYearNotAfterTheStart)
{
    struct Case
    {
        int start, end, expectedEnd;
    } cases[] = {
        {1850, 1851, 1851},
        {1850, 1850, 1855},
        {1900, 1880, 1905},
        {1830, 0, 1835},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        // A correction is logged once, and a pair of years that is already in order must log
        // nothing.
        const int warnings = c.expectedEnd == c.end ? 0 : 1;
        const std::string path = dir.file("user.ini");
        WriteWholeFile(path, "[NewGame]\nStartYear=" + std::to_string(c.start) +
                                 "\nEndYear=" + std::to_string(c.end) + "\n");
        ScopedCaptureLogger log;
        CGameOptions fromFile;
        fromFile.ReadFromIni(path.c_str());
        EXPECT_EQ(fromFile.StartYear, c.start);
        EXPECT_EQ(fromFile.EndYear, c.expectedEnd);
        // The message names ApplyScenarioDefaults although ReadFromIni caused it; all readers
        // share the same correction and its text.
        EXPECT_EQ(log->count("ApplyScenarioDefaults resulting in end year"), warnings);

        // The host's packet carries the years as they were set.
        CGameOptions sent;
        sent.StartYear = c.start;
        sent.EndYear = c.end;
        Packet packet;
        // Write sends the years without correcting them, so a bad pair really reaches the receiver
        // and Read has to put it right.
        sent.Write(packet);
        // Drops the file reader's warning; otherwise the count below would include it.
        log->clear();
        CGameOptions fromPacket;
        ASSERT_TRUE(fromPacket.Read(packet, kCurrent));
        EXPECT_EQ(fromPacket.StartYear, c.start);
        EXPECT_EQ(fromPacket.EndYear, c.expectedEnd);
        EXPECT_EQ(log->count("ApplyScenarioDefaults resulting in end year"), warnings);
    }
}

TEST(GameOptions, FlagsByte)
{
    CGameOptions options;
    options.UseShortlines = options.AnyPlayerCanPause = options.AnyPlayerCanResume = false;
    options.AnyPlayerCanSetGameSpeed = options.CheatCodesEnabled = false;
    options.StrictNationalBorders = options.BankruptcyIsFatal = true;
    // Borders and bankruptcy are the two highest bits, 0x40 and 0x80. Together they make 0xC0.
    EXPECT_EQ(options.GetFlagsByte(), 0xC0);
    options.StrictNationalBorders = options.BankruptcyIsFatal = false;
    options.UseShortlines = options.CheatCodesEnabled = true;
    // UseShortlines is bit 0 and CheatCodesEnabled bit 4: 0x01 + 0x10. These places are part of
    // the packet form, so moving a flag would break the exchange with other senders.
    EXPECT_EQ(options.GetFlagsByte(), 0x11);
}

TEST(GameOptions, PacketRoundTrip)
{
    CGameOptions out;
    out.StartYear = 1831;
    out.EndYear = 2000;
    out.StartPlayers = 3;
    out.ClosedCount = 2;
    // A negative amount and, below, a checksum with its top bit set show whether 32-bit values
    // keep their sign or lack of one on the way.
    out.StartMoney = -5;
    out.MapChecksum = 0xDEADBEEF;
    out.Reserved = 77;
    out.MapFileName = "east.gmp";
    out.CityFileName = "east.pmp";
    out.AnyPlayerCanSetGameSpeed = false;
    out.CheatCodesEnabled = true;
    out.StrictNationalBorders = false;
    out.BankruptcyIsFatal = true;
    out.CitySelect = 1;
    out.Difficulty = 4;
    out.InfluenceFrequency = 1;

    Packet packet;
    out.Write(packet);
    EXPECT_EQ(packet.getBytes()[0], 0);   // untyped
    EXPECT_EQ(packet.getBytes()[1], 127); // the form's marker
    CGameOptions in;
    ASSERT_TRUE(in.Read(packet, kCurrent));
    // The reader must use up exactly what the writer put in. A field added to one side alone would
    // show here, even if all the values matched.
    EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
    EXPECT_EQ(in.StartYear, 1831);
    EXPECT_EQ(in.EndYear, 2000);
    EXPECT_EQ(in.StartPlayers, 3);
    EXPECT_EQ(in.ClosedCount, 2);
    EXPECT_EQ(in.StartMoney, -5);
    EXPECT_EQ(in.MapChecksum, 0xDEADBEEFu);
    EXPECT_EQ(in.Reserved, 77u);
    EXPECT_EQ(in.MapFileName, "east.gmp");
    EXPECT_EQ(in.CityFileName, "east.pmp");
    // Compares the seven flags in one go; the mix of changed and default ones makes a swapped pair
    // likely to show.
    EXPECT_EQ(in.GetFlagsByte(), out.GetFlagsByte());
    EXPECT_EQ(in.CitySelect, 1);
    EXPECT_EQ(in.Difficulty, 4);
    EXPECT_EQ(in.InfluenceFrequency, 1);
}

TEST(GameOptions, PacketFileNamesStayInTheMapsFolder)
{
    CGameOptions out;
    // One path with forward slashes and one with a drive and backslashes: both separators are cut
    // at, whatever the platform, and just the last part is kept.
    out.MapFileName = "../../home/user/.ssh/keys.gmp";
    out.CityFileName = "C:\\maps\\sub\\west.pmp";
    Packet packet;
    out.Write(packet);
    CGameOptions in;
    ASSERT_TRUE(in.Read(packet, kCurrent));
    EXPECT_EQ(in.MapFileName, "keys.gmp");
    EXPECT_EQ(in.CityFileName, "west.pmp");

    // A base name that names a folder is refused, in either field.
    ScopedCaptureLogger log;
    // After the folders are cut off, each of these leaves "." or "..". Those are folder names, so
    // Read fails instead of using them.
    for (const char* name : {"..", ".", "maps/..", "C:\\maps\\..", "../.."})
    {
        SCOPED_TRACE(name);
        // The bad name goes into one field at a time while the other keeps its default, which
        // shows that both are checked.
        for (bool city : {false, true})
        {
            CGameOptions bad;
            (city ? bad.CityFileName : bad.MapFileName) = name;
            Packet refused;
            bad.Write(refused);
            CGameOptions got;
            log->clear();
            EXPECT_FALSE(got.Read(refused, kCurrent));
            EXPECT_EQ(log->count("Game options from a peer name a folder, not a file"), 1);
            // The refused name is left empty in the result, so it cannot be used by a caller who
            // overlooks the failure. The other name still arrives.
            EXPECT_EQ(city ? got.CityFileName : got.MapFileName, "");
            EXPECT_EQ(city ? got.MapFileName : got.CityFileName, city ? bad.MapFileName : bad.CityFileName);
        }
    }

    // A name longer than the field is cut to it.
    out.MapFileName = std::string(400, 'a');
    Packet longName;
    out.Write(longName);
    ASSERT_TRUE(in.Read(longName, kCurrent));
    // One place of the field is kept for the terminator, so 400 characters are cut to the field
    // size less one. Unlike a folder name, a long name is no failure.
    EXPECT_EQ(in.MapFileName.size(), (size_t)kGameOptionsFileNameSize - 1);
}

TEST(GameOptions, OlderSendersForms)
{
    // Before 0.0.5.24: no map archive name and no difficulty; before 0.0.5.29 no frequency.
    Packet old;
    // Built by hand because Write produces the current form. The order of the calls is the old
    // layout: the marker, the years, the counts, three long values, one file name, the flags and
    // the city choice.
    old.putByte(127);
    old.putWord(1840);
    old.putWord(1860);
    old.putByte(5);
    old.putByte(0);
    old.putLong(100);
    old.putLong(1);
    old.putLong(2);
    old.putString("old.pmp");
    // Bits 0 and 1 set: UseShortlines and AnyPlayerCanPause are on, and the remaining flags are
    // off.
    old.putByte(0x03);
    old.putByte(0);
    CGameOptions in;
    // These three fields are missing from the old form. They start with other values so that the
    // checks below show Read resetting them to defaults rather than leaving them as they were.
    in.MapFileName = "current.gmp";
    in.Difficulty = 0;
    in.InfluenceFrequency = 0;
    ASSERT_TRUE(in.Read(old, CVersionedArchive::MakeVersion(0, 0, 5, 23)));
    // Everything was consumed, and nothing was read beyond the end in search of the newer fields.
    EXPECT_EQ(old.getGetIndex(), old.getUsedSize());
    EXPECT_EQ(in.MapFileName, "na_standard.gmp");
    EXPECT_EQ(in.CityFileName, "old.pmp");
    EXPECT_TRUE(in.UseShortlines);
    EXPECT_TRUE(in.AnyPlayerCanPause);
    EXPECT_FALSE(in.AnyPlayerCanResume);
    EXPECT_EQ(in.CitySelect, 0);
    EXPECT_EQ(in.Difficulty, 2);
    EXPECT_EQ(in.InfluenceFrequency, 2);

    Packet mid;
    CGameOptions out;
    out.Difficulty = 1;
    out.InfluenceFrequency = 0;
    out.Write(mid);
    // A 0.0.5.24 sender has no frequency byte.
    Packet cut(mid.getBytes(), mid.getUsedSize() - 1);
    ASSERT_TRUE(in.Read(cut, CVersionedArchive::MakeVersion(0, 0, 5, 24)));
    // The difficulty is in this form and is taken from the packet, whereas the absent frequency
    // gets its default of 2.
    EXPECT_EQ(in.Difficulty, 1);
    EXPECT_EQ(in.InfluenceFrequency, 2);
}

TEST(GameOptions, ShortPacketFailsVisibly)
{
    CGameOptions out;
    Packet full;
    out.Write(full);
    std::vector<uint8_t> bytes(full.getBytes(), full.getBytes() + full.getUsedSize());
    // The cuts fall before the last byte, in the middle of the fields, right after the type byte
    // and before anything at all. The same check has to hold at each.
    for (int cut : {(int)bytes.size() - 1, 10, 1, 0})
    {
        SCOPED_TRACE(cut);
        Packet shortPacket(bytes.data(), cut);
        CGameOptions in;
        EXPECT_FALSE(in.Read(shortPacket, kCurrent));
        // The failure shows twice: Read returns false and the packet keeps its error flag, so code
        // that looks at the packet later still sees it.
        EXPECT_TRUE(shortPacket.hasError());
    }
}

TEST(GameOptions, ScaleByDifficulty)
{
    struct Case
    {
        int value;
        bool computer;
        int table;
        int difficulty;
        int expected;
    };
    // Table 0 runs in opposite directions for people and computers: 1000 at difficulty 0 becomes
    // 1200 for a person but 920 for a computer, and at 4 the other way round. A table or
    // difficulty outside the range leaves the value unchanged, as with difficulty 7 or table -1.
    // Fractions are cut toward zero: 96 % of -999 is -959.04 and gives -959.
    const Case cases[] = {
        {1000, false, 0, 4, 920},   {1000, false, 0, 7, 1000}, {1000, false, 0, 0, 1200},
        {1000, true, 0, 0, 920},    {1000, true, 0, 4, 1200},  {1000, false, 1, 0, 100},
        {1000, true, 1, 1, 250},    {1000, true, 1, 2, 0},     {1000, false, 2, 0, 1000},
        {1000, false, -1, 0, 1000}, {-999, false, 0, 3, -959},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleByDifficulty(c.value, c.computer, c.table, c.difficulty), c.expected)
            << c.value << " " << c.computer << " " << c.table << " " << c.difficulty;

    EXPECT_EQ(ScaleByInfluenceFrequency(999, 0), 0);
    // Setting 1 halves the value and drops the fraction toward zero, so 999 gives 499 and -999
    // gives -499. Setting 0 gives nothing, while 2 and 3 pass the value through.
    EXPECT_EQ(ScaleByInfluenceFrequency(999, 1), 499);
    EXPECT_EQ(ScaleByInfluenceFrequency(999, 2), 999);
    EXPECT_EQ(ScaleByInfluenceFrequency(999, 3), 999);
    EXPECT_EQ(ScaleByInfluenceFrequency(-999, 1), -499);
}

TEST(GameOptions, NamesOutOfRange)
{
    // The first index past each list: the city choices end at 3 and the difficulties at 4.
    // Negative indexes are caught as well.
    EXPECT_STREQ(GetCitySelectName(4), "unknown");
    EXPECT_STREQ(GetDifficultyName(5), "Unknown");
    EXPECT_STREQ(GetInfluenceFrequencyName(-1), "Unknown");
    // The displayed name may be any text but the fallback, whereas the word checked next is fixed.
    EXPECT_STRNE(GetDifficultyName(2), "Unknown");
    EXPECT_STREQ(GetDifficultyWord(2), "Normal");
    EXPECT_STREQ(GetCitySelectWord(-1), "unknown");
}

// A scenario's defaults over the options: years (an end not after the start is corrected),
// companies, the bankruptcy rule, the map files, borders and money.
TEST(GameOptions, ApplyScenarioDefaults)
{
    TempDir dir;
    struct Case
    {
        // Appended straight after the General section's first keys, so the leading lines belong to
        // that section until the text opens one of its own.
        std::string text;
        int start, end, players;
        bool fatal, strict;
        // What StartMoney should be afterwards; -1 marks the case where the amount comes from the
        // running game's options instead.
        int money;
        int warnings;
    } cases[] = {
        {"StartYearDefault=1900\nEndYearDefault=1890\n", 1900, 1905, 6, false, false, 5000000, 1},
        {"StartYearDefault=1840\nEndYearDefault=1840\nPlayerCountDefault=3\nBankruptcyIsFatal=1\n"
         "[Player_Default]\nStartingCashInThousands=250\n",
         1840, 1845, 3, true, false, 250000, 1},
        {"StartYearDefault=-1\nEndYearDefault=-1\nPlayerCountDefault=0\nBankruptcyIsFatal=0\n"
         "[Players]\nOne=any\n[Player_Default]\nRequired=0\nStartingCashInThousands=0\n",
         1831, 1900, 6, false, true, 1234, 0},
        {"UseGameOptionsCash=1\nStartYearDefault=1850\nEndYearDefault=1851\n", 1850, 1851, 6, false, false,
         -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        WriteWholeFile(dir.file("s.scn"), "[General]\nGeography=other.gmp\nPolitical=other.pmp\n" + c.text);
        CScenario scenario;
        ScopedCaptureLogger log;
        ASSERT_EQ(scenario.ReadFromIni(dir.file("s.scn").c_str()), 0);
        CGameOptions options;
        // Known starting values: where a scenario gives -1 or 0 for a default, as the third case
        // does, these must survive, such as 1831 to 1900 and 1234 in money.
        options.StartYear = 1831;
        options.EndYear = 1900;
        options.StartPlayers = 6;
        options.StrictNationalBorders = false;
        // Starts as the opposite of the expected value, so a rule set by the scenario has to be
        // written to pass.
        options.BankruptcyIsFatal = !c.fatal;
        options.StartMoney = 1234;
        // Removes what reading the scenario may have logged, leaving the warnings of
        // ApplyScenarioDefaults to be counted.
        log->clear();
        options.ApplyScenarioDefaults(&scenario);
        EXPECT_EQ(options.StartYear, c.start);
        EXPECT_EQ(options.EndYear, c.end);
        EXPECT_EQ(options.StartPlayers, c.players);
        // A scenario that does not mention the rule reports -1, and the option then keeps the
        // opposite value set above.
        EXPECT_EQ(options.BankruptcyIsFatal, scenario.GetBankruptcyIsFatal() == -1 ? !c.fatal : c.fatal);
        EXPECT_EQ(options.StrictNationalBorders, c.strict);
        CGameOptions game;
        GetGame().CopyGameOptions(game);
        // The scenario's cash is in thousands, so 250 becomes 250000. With UseGameOptionsCash the
        // amount is compared with a copy of the game's own options, whatever they hold at this
        // moment.
        EXPECT_EQ(options.StartMoney, c.money == -1 ? game.StartMoney : c.money);
        EXPECT_EQ(options.MapFileName, "other.gmp");
        EXPECT_EQ(options.CityFileName, "other.pmp");
        EXPECT_EQ(log->count("ApplyScenarioDefaults resulting in end year"), c.warnings);
    }
    CGameOptions untouched;
    // Without a scenario the call does nothing, and the options stay as constructed.
    untouched.ApplyScenarioDefaults(nullptr);
    EXPECT_EQ(untouched.StartYear, 1870);
    EXPECT_EQ(untouched.MapFileName, "na_standard.gmp");

    ScopedCaptureLogger log;
    CGameOptions reversed;
    reversed.StartYear = 1900;
    reversed.EndYear = 1890;
    reversed.CorrectEndYear();
    EXPECT_EQ(reversed.EndYear, 1905);
    // The warning quotes the end year as it was before the correction, 1890 and not 1905.
    // Comparing the whole log also shows that nothing else was written.
    EXPECT_EQ(log->texts(),
              std::vector<std::string>{"ApplyScenarioDefaults resulting in end year 1890 before start 1900"});
}

} // namespace
