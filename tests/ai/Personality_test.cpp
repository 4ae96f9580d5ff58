// Personalities read from an AI settings file written here: every key of two personalities read
// back, the reader's defaults for missing keys (and the keys that keep the old value), the
// acquisition chances held within their bounds, a missing section, and the copy an AI takes.
#include "ai/Personality.h"

#include "lib/RandomGenerator.h"
#include "lib/VaspIniFile.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The keys as the file spells them, with the field each fills.
struct Field
{
    const char* key;
    // A pointer to member, so one row can set, read or compare the same field on whichever
    // CPersonality it is applied to with person.*field.
    int32_t CPersonality::*field;
};

// Row order matters beyond this table: valueFor derives a value from the row index, and the
// defaults table further down borrows the keys by index for its failure messages. The three text
// fields are not int32_t members, so the tests check them separately.
const Field kFields[] = {
    {"PositiveDiplomacyPercent", &CPersonality::m_iPositiveDiplomacyPercent},
    {"NegativeDiplomacyPercent", &CPersonality::m_iNegativeDiplomacyPercent},
    {"SegmentsUnderConstruction", &CPersonality::m_iSegmentsUnderConstruction},
    {"AcquisitionMinChance", &CPersonality::m_iAcquisitionMinChance},
    {"AcquisitionMaxChance", &CPersonality::m_iAcquisitionMaxChance},
    {"AcquisitionBribeChance", &CPersonality::m_iAcquisitionBribeChance},
    {"AcquisitionThreatenChance", &CPersonality::m_iAcquisitionThreatenChance},
    {"Image", &CPersonality::m_iImage},
    {"RDMultiplier", &CPersonality::m_iRDMultiplier},
    {"RunMult", &CPersonality::m_iRunMult},
    {"BuildMult", &CPersonality::m_iBuildMult},
    {"SubvertRewardPercent", &CPersonality::m_iSubvertRewardPercent},
    {"CreateResourceChance", &CPersonality::m_iCreateResourceChance},
    {"StockRaid", &CPersonality::m_iStockRaid},
    {"Investigation", &CPersonality::m_iInvestigation},
    {"Strike", &CPersonality::m_iStrike},
    {"StrikeFPBonus", &CPersonality::m_iStrikeFPBonus},
    {"FinancialPanic", &CPersonality::m_iFinancialPanic},
    {"FinancialPanicStrikeBonus", &CPersonality::m_iFinancialPanicStrikeBonus},
    {"FinancialPanicCommitBonus", &CPersonality::m_iFinancialPanicCommitBonus},
    {"TrackFillLimit", &CPersonality::m_iTrackFillLimit},
    {"TrackFillAccess", &CPersonality::m_iTrackFillAccess},
    {"AddShortline", &CPersonality::m_iAddShortline},
    {"RDAccess", &CPersonality::m_iRDAccess},
    {"ControlShortline", &CPersonality::m_iControlShortline},
    {"AuctionSL", &CPersonality::m_iAuctionSL},
    {"RDLimitAccess", &CPersonality::m_iRDLimitAccess},
    {"ForceCollapse", &CPersonality::m_iForceCollapse},
    {"StandardBankrupcyMonths", &CPersonality::m_iStandardBankrupcyMonths},
    {"DelayBankruptcyWeeks", &CPersonality::m_iDelayBankruptcyWeeks},
    {"DesperateStockRaidMinimum", &CPersonality::m_iDesperateStockRaidMinimum},
    {"AuctionPeriod", &CPersonality::m_iAuctionPeriod},
    {"SaveUpMonths", &CPersonality::m_iSaveUpMonths},
    {"AddedLocoUpgradeThreshold", &CPersonality::m_iAddedLocoUpgradeThreshold},
};
// Taken from the table itself, so a new row reaches the written sections and the loops without
// another edit, but the defaults table then needs a row too.
constexpr int kFieldCount = (int)(sizeof(kFields) / sizeof(kFields[0]));

// A distinct value for every field of personality p, inside the acquisition bounds where needed.
int32_t valueFor(int p, int i)
{
    // The index in the table goes into the value, so two keys stored into each other's fields
    // would show up. Image, row 7, gets 1007 for personality 0 and 2007 for personality 1.
    const std::string key = kFields[i].key;
    // The general formula would give 1003 here, which the reader cuts to 75, and the read-back
    // would fail. 10 + p and 60 + p lie inside the bounds and pass unchanged.
    if (key == "AcquisitionMinChance") return 10 + p;
    if (key == "AcquisitionMaxChance") return 60 + p;
    // Too large for 16 bits, so a narrowed value would not compare equal.
    if (key == "DesperateStockRaidMinimum") return 3500000 + p;
    return 1000 * (p + 1) + i;
}

std::string sectionText(int p)
{
    // These lines end in CR LF while the headers the tests put in front end in a bare LF, so the
    // reader meets both endings in one file.
    std::string text = "[Personality" + std::to_string(p) + "]\r\n";
    for (int i = 0; i < kFieldCount; ++i)
        text += std::string(kFields[i].key) + "=" + std::to_string(valueFor(p, i)) + "\r\n";
    text += "Name=Name of " + std::to_string(p) + "\r\n";
    text += "ShortName=Short" + std::to_string(p) + "\r\n";
    // The comma and the full stop belong to the value; the read-back test expects the text whole.
    text += "Description=Plays like number " + std::to_string(p) + ", carefully.\r\n";
    return text;
}

class PersonalityTest : public ::testing::Test
{
protected:
    // Each call overwrites the same ai.ini and opens it again with the same reader, so the
    // sections of an earlier call must be gone afterwards. A failed ASSERT here leaves this helper
    // but not the test that called it.
    void open(const std::string& text)
    {
        const std::string path = dir.file("ai.ini");
        WriteWholeFile(path, text);
        ASSERT_EQ(ini.Open(path.c_str()), INI_OK);
    }

    // Declared first and so destroyed last: the reader goes before the directory that holds its
    // file.
    TempDir dir;
    ScopedCaptureLogger log;
    CVaspIniFile ini;
};

TEST_F(PersonalityTest, TwoPersonalitiesReadBackFieldByField)
{
    open("[Personalities]\nCount=2\n" + sectionText(0) + sectionText(1));
    for (int p = 0; p < 2; ++p)
    {
        // A new object for each section, so nothing read for personality 0 can pass as a value of
        // personality 1.
        CPersonality person;
        ASSERT_TRUE(person.ReadFromIni(p, ini));
        for (int i = 0; i < kFieldCount; ++i)
            EXPECT_EQ(person.*kFields[i].field, valueFor(p, i)) << kFields[i].key << " of " << p;
        EXPECT_EQ(person.m_sName, "Name of " + std::to_string(p));
        EXPECT_EQ(person.m_sShortName, "Short" + std::to_string(p));
        EXPECT_EQ(person.m_sDescription, "Plays like number " + std::to_string(p) + ", carefully.");
        // Reading the settings creates no chat set; LoadChat does that in the copy test.
        EXPECT_EQ(person.GetChatSet(), nullptr);
    }
    EXPECT_EQ(log->count("failed to find section"), 0);
}

TEST_F(PersonalityTest, MissingKeysTakeTheReaderDefaultsOrKeepTheirValue)
{
    // The constructor's values, looked at before any file is read, because they differ in places
    // from what the reader fills in for a missing key.
    CPersonality fresh;
    EXPECT_EQ(fresh.m_iPositiveDiplomacyPercent, 100);
    EXPECT_EQ(fresh.m_iNegativeDiplomacyPercent, 100);
    EXPECT_EQ(fresh.m_iRDMultiplier, 10);
    EXPECT_EQ(fresh.m_iSubvertRewardPercent, 50); // the reader's default is 25
    EXPECT_TRUE(fresh.m_sName.empty() && fresh.m_sShortName.empty() && fresh.m_sDescription.empty());

    // Names are matched without regard to case; a value that is no number counts as missing.
    open("[personality3]\nname=Only a name\nStrike=lots\n");
    CPersonality person;
    // No reader default equals -7, so a field that still holds it afterwards was left alone by the
    // reader.
    for (int i = 0; i < kFieldCount; ++i)
        person.*kFields[i].field = -7;
    person.m_sShortName = "Kept";
    person.m_sDescription = "Kept too";
    ASSERT_TRUE(person.ReadFromIni(3, ini));

    // Rows follow the order of kFields. The comparison uses the field named here, so a row out of
    // place would still be checked but reported under another key.
    const struct
    {
        int32_t CPersonality::*field;
        int32_t expected;
    } defaults[] = {
        {&CPersonality::m_iPositiveDiplomacyPercent, 100},
        {&CPersonality::m_iNegativeDiplomacyPercent, 100},
        {&CPersonality::m_iSegmentsUnderConstruction, 5},
        {&CPersonality::m_iAcquisitionMinChance, 5},
        {&CPersonality::m_iAcquisitionMaxChance, 75},
        {&CPersonality::m_iAcquisitionBribeChance, 20},
        {&CPersonality::m_iAcquisitionThreatenChance, 80},
        {&CPersonality::m_iImage, -7}, // no default: kept
        {&CPersonality::m_iRDMultiplier, 10},
        {&CPersonality::m_iRunMult, 0},
        {&CPersonality::m_iBuildMult, 1},
        {&CPersonality::m_iSubvertRewardPercent, 25},
        {&CPersonality::m_iCreateResourceChance, 10},
        {&CPersonality::m_iStockRaid, 10},
        {&CPersonality::m_iInvestigation, 10},
        {&CPersonality::m_iStrike, 10},
        {&CPersonality::m_iStrikeFPBonus, 10},
        {&CPersonality::m_iFinancialPanic, 10},
        {&CPersonality::m_iFinancialPanicStrikeBonus, 10},
        {&CPersonality::m_iFinancialPanicCommitBonus, 10},
        {&CPersonality::m_iTrackFillLimit, 10},
        {&CPersonality::m_iTrackFillAccess, 50},
        {&CPersonality::m_iAddShortline, 20},
        {&CPersonality::m_iRDAccess, 50},
        {&CPersonality::m_iControlShortline, 10},
        {&CPersonality::m_iAuctionSL, 8},
        {&CPersonality::m_iRDLimitAccess, 10},
        {&CPersonality::m_iForceCollapse, 15},
        {&CPersonality::m_iStandardBankrupcyMonths, 6},
        {&CPersonality::m_iDelayBankruptcyWeeks, 8},
        {&CPersonality::m_iDesperateStockRaidMinimum, 2000000},
        {&CPersonality::m_iAuctionPeriod, 6},
        {&CPersonality::m_iSaveUpMonths, 3},
        {&CPersonality::m_iAddedLocoUpgradeThreshold, 2},
    };
    // Checked before the loop, which runs to kFieldCount and would read past a shorter table.
    ASSERT_EQ((int)(sizeof(defaults) / sizeof(defaults[0])), kFieldCount);
    for (int i = 0; i < kFieldCount; ++i)
        EXPECT_EQ(person.*defaults[i].field, defaults[i].expected) << kFields[i].key;
    EXPECT_EQ(person.m_sName, "Only a name");
    // Missing texts have no default and stay as set above.
    EXPECT_EQ(person.m_sShortName, "Kept");
    EXPECT_EQ(person.m_sDescription, "Kept too");
}

TEST_F(PersonalityTest, AcquisitionChancesAreHeldWithinFiveToSeventyFive)
{
    // With 2 and 90 each value moves to its nearest bound, 5 and 75, while 30 and 31 lie inside
    // and come back as written. The last row has neither key, so the reader's defaults appear, and
    // these are the bounds themselves.
    const struct
    {
        const char* lines;
        int32_t min, max;
    } cases[] = {
        {"AcquisitionMinChance=2\nAcquisitionMaxChance=90\n", 5, 75},
        {"AcquisitionMinChance=-40\nAcquisitionMaxChance=-40\n", 5, 5},
        {"AcquisitionMinChance=80\nAcquisitionMaxChance=4\n", 75, 5}, // each bound alone, not ordered
        {"AcquisitionMinChance=5\nAcquisitionMaxChance=75\n", 5, 75},
        {"AcquisitionMinChance=30\nAcquisitionMaxChance=31\n", 30, 31},
        {"AcquisitionMinChance=4294967295\nAcquisitionMaxChance=2147483648\n", 5, 5}, // wrap to -1, INT_MIN
        {"Name=x\n", 5, 75},
    };
    for (const auto& c : cases)
    {
        open(std::string("[Personality0]\n") + c.lines);
        CPersonality person;
        ASSERT_TRUE(person.ReadFromIni(0, ini));
        EXPECT_EQ(person.m_iAcquisitionMinChance, c.min) << c.lines;
        EXPECT_EQ(person.m_iAcquisitionMaxChance, c.max) << c.lines;
    }
}

TEST_F(PersonalityTest, MissingSectionIsLoggedAndChangesNothing)
{
    // Count promises three personalities but the file holds section 0 alone; asking for index 2
    // shows that the section itself decides.
    open("[Personalities]\nCount=3\n" + sectionText(0));
    CPersonality person;
    person.m_iImage = 4;
    person.m_sName = "Before";
    EXPECT_FALSE(person.ReadFromIni(2, ini));
    EXPECT_TRUE(log->contains("CPersonality::ReadFromIni failed to find section 2 (Personality2)"));
    EXPECT_EQ(log->lines().back().level, LOG_ERROR);
    EXPECT_EQ(person.m_iImage, 4);
    EXPECT_EQ(person.m_sName, "Before");
    // Still the constructor's values. Had the reader filled in defaults before giving up, Strike
    // would be 10 and SubvertRewardPercent 25.
    EXPECT_EQ(person.m_iStrike, 0);
    EXPECT_EQ(person.m_iSubvertRewardPercent, 50);

    // A reader that never opened holds no sections either.
    CVaspIniFile closed;
    // Section 0 does exist in the file that ini has open, so this failure comes from the unopened
    // reader.
    EXPECT_FALSE(person.ReadFromIni(0, closed));
    EXPECT_TRUE(log->contains("failed to find section 0 (Personality0)"));
}

TEST_F(PersonalityTest, CopyTakesTheValuesButNotTheChatSetOrObjectName)
{
    open(sectionText(1));
    CPersonality source;
    ASSERT_TRUE(source.ReadFromIni(1, ini));
    // The object name is separate from m_sName, which comes from the file; Copy transfers the
    // second and leaves the first.
    source.setName("source object");

    CPersonality copy;
    copy.setName("copy object");
    copy.LoadChat(dir.file("no_such_chat.ini").c_str()); // the copy's own, empty set
    // Kept to compare identity after Copy. The source has no chat set, so a Copy that took the
    // pointer over would leave null here.
    CAIChatStringSet* ownChat = copy.GetChatSet();
    ASSERT_NE(ownChat, nullptr);
    copy.Copy(source);

    for (int i = 0; i < kFieldCount; ++i)
        EXPECT_EQ(copy.*kFields[i].field, source.*kFields[i].field) << kFields[i].key;
    EXPECT_EQ(copy.m_sName, source.m_sName);
    EXPECT_EQ(copy.m_sShortName, source.m_sShortName);
    EXPECT_EQ(copy.m_sDescription, source.m_sDescription);
    EXPECT_EQ(copy.GetChatSet(), ownChat);
    // The source gains nothing from the copy either.
    EXPECT_EQ(source.GetChatSet(), nullptr);
    EXPECT_STREQ(copy.getName(), "copy object");
}

} // namespace
