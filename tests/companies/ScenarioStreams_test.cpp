// Scenario packets of older data versions: each field that a version lacks takes its documented
// value, and the fields it carries are read from their places. The streams are written here field
// by field from the version table, with values chosen so that every field is told apart.
#include "companies/CardDeck.h"
#include "companies/Economy.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/ScenarioStartingTrack.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

struct StreamOptions
{
    bool influence = true;
    bool scandal = true;
    // Goes out as one byte. From 128 up the count is written without region bodies, because the
    // reader takes the byte as negative.
    int regionCount = 1;
};

// Writes one player description in the field order of version v. stream() calls it twice, for the
// default description and for the single slot, so the test can hold both to the same expectations.
void writeDescription(Packet& p, uint32_t v)
{
    p.putString("Loc");
    p.putString("Slot");
    p.putByte(1);
    p.putBool(false);
    if (v >= V(0, 0, 5, 38))
    {
        p.putString("Instr");
        p.putString("Extra");
    }
    if (v >= V(0, 0, 5, 43)) p.putString("CAN");
    p.putString("AI");
    p.putString("RR");
    p.putString("ABC");
    p.putChar(3);
    p.putChar(-1);
    if (v >= V(0, 0, 5, 38))
        p.putLong(70000);
    else
        p.putWord(7000);
    p.putWord(120);
    if (v >= V(0, 0, 5, 39))
    {
        // Credit modifier -2, three months of financial panic, and a loan count of one that
        // announces the record below.
        p.putWord(-2);
        p.putWord(3);
        p.putWord(1);
        // A loan travels as a raw 48-byte record: the amount as 64 bits at offset 8, the rate as
        // 32 bits at 16 and the years as 32 bits at 24, all little-endian. The bytes between them
        // stay zero.
        uint8_t loan[48] = {};
        PutLE64(loan + 8, 250000);
        PutLE32(loan + 16, 6);
        PutLE32(loan + 24, 10);
        p.putData(loan, 48);
    }
    if (v >= V(0, 0, 5, 29))
    {
        // Four months to get a card, then two dates, each followed by its relative flag: 2880 is
        // relative and 100 is absolute. The differing flags show that each one stays with its own
        // date.
        p.putChar(4);
        p.putLong(2880);
        p.putBool(true);
        p.putLong(100);
        p.putBool(false);
    }
    // Three region lists in a row with the middle one empty. East must still arrive in the third,
    // which shows that an empty string keeps its place in the stream.
    p.putString("West");
    p.putString("");
    p.putString("East");
    for (int i = 0; i < 3; ++i)
        BitArray().write(p);
    // Six permissions are in every version and the seventh follows from 0.0.5.29. All are written
    // as false, so the test can tell a seventh that was read from one that was missing, which
    // comes out true.
    for (int i = 0; i < 6; ++i)
        p.putBool(false);
    if (v >= V(0, 0, 5, 29)) p.putBool(false);
    if (v >= V(0, 0, 5, 32))
    {
        // One starting track. Its first locomotive slot is empty and its second holds "*" with a
        // count of 3, so a reader that swapped the slots would be noticed.
        p.putLong(1);
        p.putString("A");
        p.putString("B");
        p.putChar(2);
        p.putChar(-1);
        p.putBool(true);
        p.putLong(1850);
        p.putString("");
        p.putWord(0);
        p.putString("*");
        p.putWord(3);
    }
}

void writeRegion(Packet& p, uint32_t v)
{
    // The third string is the region's key; the display name and the second name come before it.
    p.putString("Disp");
    p.putString("Second");
    p.putString("East");
    p.putLong(1860);
    p.putByte(40);
    p.putLong(12);
    p.putLong(1840);
    p.putWord(1);
    // All sixteen bits set is how the stream says that there is no access country; the test
    // expects kNoScenarioCountry for it.
    p.putWord((int16_t)0xFFFF);
    if (v >= V(0, 0, 5, 39))
    {
        p.putLong(kRegionEntryLimitCount);
        for (int i = 0; i < kRegionEntryLimitCount; ++i)
            p.putWord((int16_t)(i + 5));
    }
    p.putBool(false);
    // Each region ends with a marker in every version, even in streams that have no marker at
    // their very end.
    p.putMarker();
}

// The influence deck that the oldest streams carry: two cards (the second with a stale id) and
// one action against a company.
void writeOldDeck(Packet& p, uint32_t v)
{
    // The card count comes first. The value of cashing in a card stands between it and the cards,
    // but only from 0.0.5.25.
    p.putWord(2);
    if (v >= V(0, 0, 5, 25)) p.putLong(250000);
    p.putWord(0);
    p.putString("Senator");
    p.putString("A vote");
    p.putByte(3);
    p.putByte(3);
    p.putByte(4);
    // The stale id: this card stands at position 1 but says 7. The test expects id 1, so the
    // reader must number cards by their position and not by the stream.
    p.putWord(7);
    p.putString("Checkbook");
    p.putString("");
    p.putByte(0);
    p.putByte(0);
    p.putByte(2);
    // Seven target kinds, each opening with its number of actions. The first has one and the
    // others write a bare zero, which the reader must still consume to stay in step.
    for (int kind = 0; kind < 7; ++kind)
    {
        p.putChar(kind == 0 ? 1 : 0);
        if (kind != 0) continue;
        // Of the three strings the second is the title and the third the second description, as
        // the test's getters show. Of the bytes after them, 65 is the id used for the lookup and
        // the last one, 4, is the card type mask.
        p.putString("Strike");
        p.putString("Walk Out");
        p.putString("The crews stop");
        p.putByte(65);
        p.putByte(6);
        p.putByte(4);
    }
}

// Writes a whole scenario packet as version v lays it out and returns a copy of the used bytes,
// since the packet itself ends with this function. The order of the calls is the format: moving
// one line shifts every field after it.
std::vector<uint8_t> stream(uint32_t v, const StreamOptions& o = {})
{
    Packet p;
    p.putString("Old");
    p.putString("Desc");
    if (v >= V(0, 0, 5, 42)) p.putString("Back");
    p.putString("old.gmp");
    if (v >= V(0, 0, 5, 24)) p.putString("old.pmp");
    p.putString("old.txt");
    if (v >= V(0, 0, 5, 42)) p.putString("Modern");
    p.putWord(50);
    if (v >= V(0, 0, 5, 29))
        p.putChar(1);
    else
        p.putBool(true);
    p.putBool(false);
    if (v >= V(1, 0, 0, 18)) p.putBool(true);
    p.putBool(true);
    if (v >= V(0, 0, 5, 38)) p.putLong(42);
    p.putByte(0);
    if (v >= V(0, 0, 5, 23))
    {
        p.putByte(3);
        const int categories = v >= V(0, 0, 5, 47) ? 7 : 5;
        for (int place = 0; place < 3; ++place)
            for (int c = 0; c < categories; ++c)
                p.putLong(100 + 10 * c + place);
        p.putBool(false);
    }
    if (v >= V(0, 0, 5, 29)) p.putBool(false);
    if (v >= V(0, 0, 5, 33)) p.putBool(false);
    if (v >= V(0, 0, 5, 34)) p.putBool(o.influence);
    if (v >= V(0, 0, 5, 38)) p.putBool(o.scandal);
    if (v >= V(0, 0, 5, 34))
    {
        // Only event 3 is allowed, so the test can tell a set that was read from the one that
        // older versions get, where bit 3 is clear.
        BitArray events(40);
        events.getWords()[0] = 1u << 3;
        events.write(p);
    }
    if (v >= V(0, 0, 5, 39))
    {
        p.putBool(false);
        p.putWord(ECONOMY_WEAK);
        p.putWord(6);
    }
    p.putWord(7);
    if (v >= V(0, 0, 5, 42)) p.putWord(8);
    // Six years from 1840 to 1845. The earliest start comes first and the default end last, and
    // the test checks these two ends of the run.
    for (int y = 0; y < 6; ++y)
        p.putWord((int16_t)(1840 + y));
    if (v >= V(0, 0, 5, 39))
        for (int m = 0; m < COST_MULTIPLE_COUNT; ++m)
            p.putWord((int16_t)(150 + m));
    p.putWord(95);
    if (v >= V(0, 0, 5, 39)) p.putBool(true);
    p.putWord(3);
    p.putWord(1);
    p.putWord(5);
    if (v < V(0, 0, 5, 29)) p.putString("dropped");
    p.putByte(9);
    p.putByte(30);
    p.putByte(0); // no awards
    writeDescription(p, v);
    // This one count serves both the map and the descriptions: four bytes of map, a single 32-bit
    // zero, and then one description that has no count of its own.
    p.putByte(1);
    const uint8_t map[4] = {0, 0, 0, 0};
    p.putData(map, 4);
    writeDescription(p, v);
    // The cast keeps the low eight bits, so 200 goes out as a byte that a signed read turns into
    // 200 - 256 = -56.
    p.putByte((uint8_t)o.regionCount);
    for (int i = 0; i < o.regionCount && o.regionCount < 128; ++i)
        writeRegion(p, v);
    if (v >= V(0, 0, 5, 29))
    {
        if (v >= V(0, 0, 5, 32)) p.putLong(0);
        p.putMarker();
    }
    else
        writeOldDeck(p, v);
    return std::vector<uint8_t>(p.getBytes(), p.getBytes() + p.getUsedSize());
}

TEST(ScenarioStreams, OlderDataVersionsGiveTheirDocumentedValues)
{
    const uint32_t versions[] = {
        V(0, 0, 5, 22), V(0, 0, 5, 23), V(0, 0, 5, 24), V(0, 0, 5, 28),
        V(0, 0, 5, 29), V(0, 0, 5, 32), V(0, 0, 5, 33), V(0, 0, 5, 34),
        V(0, 0, 5, 38), V(0, 0, 5, 39), V(0, 0, 5, 42), V(0, 0, 5, 43),
        V(0, 0, 5, 47), V(1, 0, 0, 17), V(1, 0, 0, 18), CVersionedArchive::GetCurrentVersion()};
    for (uint32_t v : versions)
    {
        SCOPED_TRACE(testing::Message()
                     << (v >> 24) << "." << ((v >> 16) & 255) << "." << ((v >> 8) & 255) << "." << (v & 255));
        const std::vector<uint8_t> bytes = stream(v);
        Packet packet(bytes.data(), (int)bytes.size());
        CScenario s;
        ScopedCaptureLogger log;
        ASSERT_TRUE(s.ParsePacket(packet, v));
        EXPECT_EQ(s.GetName(), "Old");
        EXPECT_EQ(s.GetDescription(), "Desc");
        EXPECT_EQ(s.GetBackground(), v >= V(0, 0, 5, 42) ? "Back" : "");
        EXPECT_EQ(s.GetGeographyFileName(), "old.gmp");
        EXPECT_EQ(s.GetPoliticalFileName(), v >= V(0, 0, 5, 24) ? "old.pmp" : "na_standard.pmp");
        EXPECT_EQ(s.GetHistoryFileName(), "old.txt");
        EXPECT_STREQ(s.GetTypeText(),
                     v >= V(0, 0, 5, 42) ? "Modern" : theStringTable.GetFirstString(SID_ScenarioHistorical));
        EXPECT_EQ(s.GetBankruptcyDebtForgiven(), 50);
        EXPECT_EQ(s.GetBankruptcyIsFatal(), 1);
        EXPECT_FALSE(s.GetShowInList());
        EXPECT_EQ(s.GetShowInMultiplayer(), v >= V(1, 0, 0, 18));
        EXPECT_TRUE(s.GetUseGameOptionsCash());
        EXPECT_EQ(s.GetRecommendedSortOrder(), v >= V(0, 0, 5, 38) ? 42 : 9999);
        if (v >= V(0, 0, 5, 23))
        {
            const bool seven = v >= V(0, 0, 5, 47);
            EXPECT_EQ(s.GetPoints(POINTS_MOST_TRACK, 0), 100);
            EXPECT_EQ(s.GetPoints(POINTS_MOST_CARGO, 2), 112);
            // The stream holds 121 here, yet the getter must give 0: passenger points are read to
            // keep the place in the stream and then dropped.
            EXPECT_EQ(s.GetPoints(POINTS_MOST_PASSENGERS, 1), 0);
            EXPECT_EQ(s.GetPoints(POINTS_BEST_ROI, 1), 141);
            // Five-category streams end before these two, which then stay at 0. With seven
            // categories they are 100 + 50 + 0 = 150 and 100 + 60 + 2 = 162.
            EXPECT_EQ(s.GetPoints(POINTS_BEST_OPERATING_RATIO, 0), seven ? 150 : 0);
            EXPECT_EQ(s.GetPoints(POINTS_LOWEST_COST_PER_CAR_MILE, 2), seven ? 162 : 0);
            EXPECT_FALSE(s.GetPrestigeForDividends());
        }
        else
        {
            // Without a table in the stream the scenario awards 15, 10 and 5 for most track and
            // nothing for cargo.
            EXPECT_EQ(s.GetPoints(POINTS_MOST_TRACK, 0), 15);
            EXPECT_EQ(s.GetPoints(POINTS_MOST_TRACK, 1), 10);
            EXPECT_EQ(s.GetPoints(POINTS_MOST_TRACK, 2), 5);
            EXPECT_EQ(s.GetPoints(POINTS_MOST_CARGO, 0), 0);
            EXPECT_TRUE(s.GetPrestigeForDividends());
        }
        EXPECT_EQ(s.GetPrestigeForRegionalDominance(), v < V(0, 0, 5, 29));
        EXPECT_EQ(s.AllowRandomStartSite(), v < V(0, 0, 5, 33));
        EXPECT_TRUE(s.IsInfluenceAllowed());
        EXPECT_TRUE(s.IsScandalAllowed());
        EXPECT_EQ(s.GetAllowedRandomEvents().IsSet(3), v >= V(0, 0, 5, 34));
        const bool v39 = v >= V(0, 0, 5, 39);
        EXPECT_EQ(s.GetUseDefaultNationalCreditModifiers(), !v39);
        EXPECT_EQ(s.GetInitialEconomicState(), v39 ? ECONOMY_WEAK : ECONOMY_NONE);
        EXPECT_EQ(s.GetMonthsEconomicStateFrozen(), v39 ? 6 : 0);
        EXPECT_EQ(s.GetInitialPrimeRate(), 7);
        EXPECT_EQ(s.GetMonthsInterestRateFrozen(), v >= V(0, 0, 5, 42) ? 8 : 0);
        EXPECT_EQ(s.GetStartYearEarliest(), 1840);
        EXPECT_EQ(s.GetEndYearDefault(), 1845);
        EXPECT_EQ(s.GetCostMultiple(COST_TRACK_CONSTRUCTION), v39 ? 150 : 100);
        // 161 is 150 + 11, the twelfth multiple written, so it shows that the list is read well
        // past its start.
        EXPECT_EQ(s.GetCostMultiple(COST_CONSTRUCTION_SPEED), v39 ? 161 : 100);
        EXPECT_EQ(s.GetShortlinePurchasePriceMultiple(), 95);
        EXPECT_EQ(s.GetReducedAccess(), v39);
        EXPECT_EQ(s.GetPlayerCountDefault(), 3);
        EXPECT_EQ(s.GetPlayerCountMinimum(), 1);
        EXPECT_EQ(s.GetPlayerCountMaximum(), 5);
        EXPECT_EQ(s.GetAdjacentPurchaseDelay(), 9);
        EXPECT_EQ(s.GetNonadjacentPurchaseDelay(), 30);

        ASSERT_EQ(s.GetDescriptionCount(), 1);
        EXPECT_EQ(s.GetDescriptionMap(), std::vector<int32_t>{0});
        // The default description and the slot were written by the same function, so one set of
        // expectations serves both.
        for (const CScenarioPlayerDescription* d : {&s.GetDefaultDescription(), s.GetDescriptionAt(0)})
        {
            EXPECT_EQ(d->GetLabel(), "Slot");
            EXPECT_EQ(d->GetPlayerType(), 1);
            EXPECT_EQ(d->GetInstructions(), v >= V(0, 0, 5, 38) ? "Instr" : "");
            EXPECT_EQ(d->GetFreeCountries(), v >= V(0, 0, 5, 43) ? "CAN" : "");
            EXPECT_EQ(d->GetRailroadAbbrev(), "ABC");
            EXPECT_EQ(d->GetPreferredColor(), 3);
            EXPECT_EQ(d->GetPreferredLogo(), -1);
            EXPECT_EQ(d->GetStartingCashInThousands(), v >= V(0, 0, 5, 38) ? 70000 : 7000);
            EXPECT_EQ(d->GetStartingPrestige(), 120);
            EXPECT_EQ(d->GetCreditModifier(), v39 ? -2 : 0);
            EXPECT_EQ(d->GetInitialFinancialPanicMonths(), v39 ? 3 : 0);
            ASSERT_EQ(d->GetLoanCount(), v39 ? 1 : 0);
            if (v39)
            {
                EXPECT_EQ(d->GetLoan(0).amount, 250000);
                EXPECT_EQ(d->GetLoan(0).rate, 6);
                EXPECT_EQ(d->GetLoan(0).years, 10);
            }
            const bool v29 = v >= V(0, 0, 5, 29);
            EXPECT_EQ(d->GetMonthsToGetCard(), v29 ? 4 : 2);
            // A version without the date gives -1, the same value that an empty date text parses
            // to.
            EXPECT_EQ(d->GetRawStartNoEarlierThan(), v29 ? 2880 : -1);
            EXPECT_EQ(d->IsStartNoEarlierThanRelative(), v29);
            EXPECT_EQ(d->GetRawStartNoLaterThan(), v29 ? 100 : -1);
            EXPECT_EQ(d->GetCannotEnterFully(), "West");
            EXPECT_EQ(d->GetCannotBuyTrackIn(), "East");
            EXPECT_FALSE(d->CanSellLocomotives());
            EXPECT_EQ(d->GetSeventhPermission(), !v29);
            ASSERT_EQ(d->GetStartingTracks().getUsedSize(), v >= V(0, 0, 5, 32) ? 1 : 0);
            if (v >= V(0, 0, 5, 32))
            {
                auto* t = static_cast<const CScenarioStartingTrack*>(d->GetStartingTracks().getUnlocked(0));
                EXPECT_EQ(t->GetToCity(), "B");
                EXPECT_EQ(t->GetSignalType(), -1);
                EXPECT_EQ(t->GetLocoName(1), "*");
                EXPECT_EQ(t->GetLocoCount(1), 3);
            }
        }

        ASSERT_EQ(s.GetRegionCount(), 1);
        const CScenarioRegion* r = s.GetRegionAt(0);
        EXPECT_EQ(r->GetKey(), "East");
        EXPECT_EQ(r->GetBountyEnd(), 1860);
        EXPECT_EQ(r->GetRawBountyPercent(), 40);
        EXPECT_EQ(r->GetRawDominationBonus(), 12);
        EXPECT_EQ(r->GetShortlineStart(), 1840);
        EXPECT_EQ(r->GetBountyCountry(), 1);
        EXPECT_EQ(r->GetAccessCountry(), kNoScenarioCountry);
        EXPECT_EQ(r->GetEntryLimits()[0], v39 ? 5 : 1);
        EXPECT_EQ(r->GetEntryLimits()[20], v39 ? 25 : 7);

        // The oldest streams replace the game's deck with their own.
        if (v < V(0, 0, 5, 29))
        {
            // The deck belongs to the game and not to the scenario, so parsing an old packet
            // changes state outside s.
            const CCardDeck& deck = *GetGame().GetCardDeck();
            ASSERT_EQ(deck.GetCardCount(), 2);
            EXPECT_EQ(deck.GetCard(1)->GetName(), "Checkbook");
            EXPECT_EQ(deck.GetCard(1)->GetId(), 1);
            EXPECT_EQ(deck.GetCard(0)->GetType(), CARD_TYPE_GOVERNMENT);
            if (v >= V(0, 0, 5, 25))
            {
                EXPECT_EQ(deck.GetCashInValue(), 250000);
            }
            ASSERT_EQ(deck.GetActionCount(INF_TARGET_PLAYER), 1);
            const InfluenceAction* strike = deck.FindActionById(INF_TARGET_PLAYER, 65);
            ASSERT_NE(strike, nullptr);
            EXPECT_EQ(strike->GetTitle(), "Walk Out");
            EXPECT_EQ(strike->GetSecondDescription(), "The crews stop");
            EXPECT_EQ(strike->GetCardTypeMask(), 4);
            EXPECT_EQ(deck.GetActionCount(INF_TARGET_TRACK_SL), 0);
        }
        // Reading an older version is ordinary work and must not log an error, whichever fields
        // had to be filled in.
        for (const CapturedLine& line : log->lines())
            EXPECT_NE(line.level, LOG_ERROR) << line.text;
    }
}

TEST(ScenarioStreams, InfluenceRuleAndBadCounts)
{
    const uint32_t now = CVersionedArchive::GetCurrentVersion();
    {
        // Influence off with scandal on. The reader turns scandal off too, and the warning shows
        // both values as they stood before the change.
        const std::vector<uint8_t> bytes = stream(now, {false, true, 1});
        Packet packet(bytes.data(), (int)bytes.size());
        CScenario s;
        ScopedCaptureLogger log;
        ASSERT_TRUE(s.ParsePacket(packet, now));
        EXPECT_FALSE(s.IsInfluenceAllowed());
        EXPECT_FALSE(s.IsScandalAllowed());
        EXPECT_TRUE(
            log->contains("CScenario::ParsePacket m_fInfluenceAllowed(0) overriding m_fScandalAllowed(1)"));
    }
    {
        // 200 regions is a negative byte count: no host writes it, nothing is read after it.
        const std::vector<uint8_t> bytes = stream(now, {true, true, 200});
        Packet packet(bytes.data(), (int)bytes.size());
        CScenario s;
        ScopedCaptureLogger log;
        EXPECT_FALSE(s.ParsePacket(packet, now));
        // The refusal comes before any region is stored, so the list stays empty.
        EXPECT_EQ(s.GetRegionCount(), 0);
        EXPECT_TRUE(log->contains("Scenario packet had bad number of regions: -56"));
    }
}

} // namespace
