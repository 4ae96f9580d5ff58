// Company slots: the slot's type and its own section, the default description copied into each
// slot first, the two keys a slot never inherits, loans and their 48-byte record, start times
// absolute and relative, and the starting tracks of the slot's "_Track" section.
#include "companies/ScenarioPlayerDescription.h"
#include "companies/ScenarioStartingTrack.h"
#include "lib/ByteOrder.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using scenario_test::ScenarioTest;

// Only the slot's value changes between the cases, so the prestige and the track must come through
// even when the type is not known. An unknown or empty value does not fail the read: the slot
// becomes SCENARIO_PLAYER_ANY and a log line names the value.
TEST_F(ScenarioTest, SlotTypesAndTheirSections)
{
    struct Case
    {
        const char* value;
        int type;
        bool unknown;
    } cases[] = {{"AI", SCENARIO_PLAYER_AI, false},
                 {"human", SCENARIO_PLAYER_HUMAN, false},
                 {"Any", SCENARIO_PLAYER_ANY, false},
                 {"Computer", SCENARIO_PLAYER_ANY, true},
                 {"", SCENARIO_PLAYER_ANY, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The fixture's log lives through the whole loop. Three cases end as SCENARIO_PLAYER_ANY,
        // so without this the "parsed Alice" line of an earlier case would satisfy the check at
        // the end of a later one.
        log->clear();
        CScenario s;
        ASSERT_EQ(read(s, std::string("[Players]\nAlice=") + c.value +
                              "\n[Player_Alice]\nStartingPrestige=77\n[Alice_Track]\nNYC=CHI 2 3 1 \"A\" 4 "
                              "\"B\" 0 1875\n"),
                  0);
        ASSERT_EQ(s.GetDescriptionCount(), 1);
        const CScenarioPlayerDescription* alice = s.GetDescriptionAt(0);
        EXPECT_EQ(alice->GetLabel(), "Alice");
        EXPECT_EQ(alice->GetPlayerType(), c.type);
        EXPECT_EQ(alice->GetStartingPrestige(), 77);
        // The track section is found by the slot's label, Alice_Track, and not by the name of its
        // Player_ section.
        EXPECT_EQ(alice->GetStartingTracks().getUsedSize(), 1);
        // Comparing with the flag checks both ways: a known type that logs this line fails too.
        EXPECT_EQ(log->contains(
                      std::string("Scenario: CScenarioPlayerDescription::ReadFromIni found unknown type ") +
                      c.value + " for player Alice"),
                  c.unknown);
        EXPECT_TRUE(
            log->contains("Scenario: CScenarioPlayerDescription::ReadFromIni parsed Alice required 1 type " +
                          std::to_string(c.type)));
    }
}

// One slot for each way to meet the default: Own overrides it, Bare has a section that sets only
// Required, and None has no section. A key missing from a slot's section keeps the default's
// value, except for the two keys that restart at 0 and the loans, which restart as an empty list.
TEST_F(ScenarioTest, SlotsStartFromTheDefaultDescription)
{
    CScenario s;
    ASSERT_EQ(read(s, "[Players]\nOwn=any\nBare=any\nNone=any\n"
                      "[Player_Default]\nStartingCashInThousands=3000\nCreditModifier="
                      "5\nInitialFinancialPanicMonths=2\n"
                      "RailroadName=Default Line\nCanSellTrack=0\nLoan=100 4 5\n"
                      "[Player_Own]\nStartingCashInThousands=1200\nCreditModifier=-3\nCanSellTrack=1\n"
                      "Loan=500 6 10\nloan=250 5 5\nLoan=75 7\n"
                      "[Player_Bare]\nRequired=0\n"),
              0);
    ASSERT_EQ(s.GetDescriptionCount(), 3);
    const CScenarioPlayerDescription* own = s.GetDescriptionAt(0);
    const CScenarioPlayerDescription* bare = s.GetDescriptionAt(1);
    const CScenarioPlayerDescription* none = s.GetDescriptionAt(2);

    EXPECT_EQ(own->GetStartingCashInThousands(), 1200);
    EXPECT_EQ(own->GetCreditModifier(), -3);
    EXPECT_TRUE(own->CanSellTrack());
    EXPECT_EQ(own->GetRailroadName(), "Default Line");
    // A short value leaves the term at 0, which no loan of the bank has: that line is dropped.
    ASSERT_EQ(own->GetLoanCount(), 2);
    // The file gives loans in thousands and the loan holds the full amount, so 500 becomes 500000.
    EXPECT_EQ(own->GetLoan(0).amount, 500000);
    EXPECT_EQ(own->GetLoan(0).rate, 6);
    EXPECT_EQ(own->GetLoan(0).years, 10);
    // The key was written as "loan" in lower case, so this also shows that the case of the key
    // does not matter and that loans keep the order of their lines.
    EXPECT_EQ(own->GetLoan(1).amount, 250000);
    EXPECT_EQ(own->GetLoan(1).rate, 5);
    EXPECT_EQ(own->GetLoan(1).years, 5);
    EXPECT_TRUE(log->contains("Scenario: CScenarioPlayerDescription::ReadFromIni dropped Loan=75 7 for Own"));

    // A section without the two keys gives 0 for them, whatever the default says; no Loan key
    // means no loans.
    EXPECT_EQ(bare->GetStartingCashInThousands(), 3000);
    EXPECT_EQ(bare->GetCreditModifier(), 0);
    EXPECT_EQ(bare->GetInitialFinancialPanicMonths(), 0);
    // This 0 is inherited: Player_Bare does not mention CanSellTrack, while Own set it back to 1.
    EXPECT_FALSE(bare->CanSellTrack());
    EXPECT_FALSE(bare->IsRequired());
    EXPECT_EQ(bare->GetLoanCount(), 0);

    // No section at all: the default description's values, and a warning.
    EXPECT_EQ(none->GetCreditModifier(), 5);
    EXPECT_EQ(none->GetInitialFinancialPanicMonths(), 2);
    // The default's own loan, 100 4 5. The loan list is emptied only for a slot that has a
    // section.
    EXPECT_EQ(none->GetLoanCount(), 1);
    EXPECT_TRUE(none->IsRequired());
    EXPECT_TRUE(
        log->contains("Scenario: CScenarioPlayerDescription::ReadFromIni no player details for None"));
    EXPECT_FALSE(log->contains("no player details for Own"));
}

TEST_F(ScenarioTest, StartTimesAbsoluteAndRelative)
{
    CScenario s;
    ASSERT_EQ(read(s, "[Players]\nA=ai\nB=ai\n[Player_A]\nStartNoEarlierThan=+0/2\nStartNoLaterThan=3/1875\n"
                      "[Player_B]\nStartNoLaterThan=\n"),
              0);
    // Set after the file was read, so the relative time can pass only if it is stored as an offset
    // and the game's start is added when it is asked for.
    GetGame().m_iStartTime = (1850 - 1800) * 1440;
    const CScenarioPlayerDescription* a = s.GetDescriptionAt(0);
    // "+0/2" is no months and two years: 2 x 1440 = 2880.
    EXPECT_EQ(a->GetRawStartNoEarlierThan(), 2880);
    EXPECT_TRUE(a->IsStartNoEarlierThanRelative());
    EXPECT_EQ(a->GetStartNoEarlierThan(), (1850 - 1800) * 1440 + 2880);
    // Month 3 of 1875: (1875 - 1800) x 1440 = 108000, and two full months of 120 before the third
    // give 108240. An absolute month counts from 1, a relative one from 0.
    EXPECT_EQ(a->GetStartNoLaterThan(), 108240);
    EXPECT_FALSE(a->IsStartNoLaterThanRelative());
    const CScenarioPlayerDescription* b = s.GetDescriptionAt(1);
    // -1 stands for no limit given, whether the key is missing, as here, or present with an empty
    // value, as on the next line.
    EXPECT_EQ(b->GetStartNoEarlierThan(), -1);
    EXPECT_EQ(b->GetStartNoLaterThan(), -1);
}

TEST(ScenarioLoan, TheRecordHasItsFixedLayout)
{
    ScenarioLoan loan;
    loan.amount = 0x0102030405060708LL;
    loan.rate = -6;
    loan.years = 10;
    // Filled with 0xEE so that a byte Write leaves alone shows up: the gaps between the fields
    // must come out as 0.
    std::vector<uint8_t> record(ScenarioLoan::kRecordSize, 0xEE);
    loan.Write(record.data());
    std::vector<uint8_t> expected(48, 0);
    PutLE64(expected.data() + 8, (uint64_t)loan.amount);
    // The rate takes four bytes only. Bytes 20 to 23 stay 0 even for a negative rate, so it is not
    // sign-extended to eight.
    PutLE32(expected.data() + 16, (uint32_t)-6);
    PutLE32(expected.data() + 24, 10);
    EXPECT_EQ(record, expected);
    ScenarioLoan back;
    back.Read(record.data());
    EXPECT_EQ(back.amount, loan.amount);
    EXPECT_EQ(back.rate, -6);
    EXPECT_EQ(back.years, 10);
}

TEST_F(ScenarioTest, StartingLoansAreLoansTheBankCouldOffer)
{
    // Up to 100,000 thousand, at 1 to 22 percent, for 5 to 15 years; any other line is dropped
    // with a line that says so, and the slot keeps its other loans.
    struct Case
    {
        // The first two values are the lowest and highest corners of the range, and most of the
        // others step just outside one limit while the rest stays valid.
        const char* value;
        bool kept;
    } cases[] = {
        {"1 1 5", true},      {"100000 22 15", true},    {"500 6 10", true},           {"0 6 10", false},
        {"-500 6 10", false}, {"100001 6 10", false},    {"2147483647 6 10", false},   {"500 0 10", false},
        {"500 -6 10", false}, {"500 23 10", false},      {"500 2147483647 10", false}, {"500 6 4", false},
        {"500 6 16", false},  {"1000 5 2000000", false}, {"500 6 -10", false},         {"500", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        log->clear();
        CScenario s;
        ASSERT_EQ(read(s, std::string("[Players]\nAlice=any\n[Player_Alice]\nLoan=250 5 5\nLoan=") + c.value +
                              "\n"),
                  0);
        const CScenarioPlayerDescription* alice = s.GetDescriptionAt(0);
        // The valid loan 250 5 5 comes first in each text, so a dropped line must leave exactly
        // that one.
        ASSERT_EQ(alice->GetLoanCount(), c.kept ? 2 : 1);
        EXPECT_EQ(alice->GetLoan(0).amount, 250000);
        EXPECT_EQ(log->contains(
                      std::string("Scenario: CScenarioPlayerDescription::ReadFromIni dropped Loan=") +
                      c.value + " for Alice: a loan is 1 to 100000 thousand at 1 to 22% for 5 to 15 years"),
                  !c.kept);
    }
}

TEST_F(ScenarioTest, APacketsLoanOutsideTheBanksOffersIsDropped)
{
    CScenario s;
    // The two loans differ, so the search below can only match the record of the first.
    ASSERT_EQ(read(s, "[Players]\nAlice=any\n[Player_Alice]\nLoan=123 7 9\nLoan=250 5 5\n"), 0);
    Packet packet;
    s.write(packet);
    std::vector<uint8_t> bytes(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
    // The first loan's record, as the packet carries it, becomes one the bank never offers.
    std::vector<uint8_t> record(ScenarioLoan::kRecordSize);
    s.GetDescriptionAt(0)->GetLoan(0).Write(record.data());
    const auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    // The write below goes through this iterator, so the test must stop here if the record was not
    // found.
    ASSERT_NE(at, bytes.end());
    ScenarioLoan forged;
    forged.amount = 9000000000000000000LL;
    forged.rate = -6;
    forged.years = 2000000;
    // Overwrites the record in place with one of the same size, so everything after it in the
    // packet still lines up.
    forged.Write(&*at);

    Packet sent(bytes.data(), (int)bytes.size());
    CScenario client;
    // A bad loan does not make the packet fail: it is read past and left out, and the loan after
    // it is still read correctly.
    ASSERT_TRUE(client.ParsePacket(sent, CVersionedArchive::GetCurrentVersion()));
    const CScenarioPlayerDescription* alice = client.GetDescriptionAt(0);
    ASSERT_EQ(alice->GetLoanCount(), 1);
    EXPECT_EQ(alice->GetLoan(0).amount, 250000);
    EXPECT_TRUE(log->contains("Scenario packet had a loan for Alice outside the bank's offers: "
                              "9000000000000000000 at -6% for 2000000 years"));
}

} // namespace
