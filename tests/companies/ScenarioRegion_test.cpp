// Scenario regions: the nine-field region line and its resources line, the entry limit by year,
// entries, bounties by country and year, the end of a bounty announced, the domination bonus
// under the game's scenario, the effect queries with and without effects, and the packet form with
// its 16-bit country ids and its effect list.
#include "app/shell/VaspApp.h"
#include "companies/ScenarioRegion.h"
#include "engine/TimedEffect.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using scenario_test::SetYear;

// Feeds a single region line to CScenarioRegion without reading a whole scenario, and shows what a
// region queued for the interface. The base fixture puts the game's state back, so the tests here
// may set the clock and overwrite the game's scenario.
class ScenarioRegionTest : public scenario_test::ScenarioTest
{
protected:
    // Parses line index of the text's Regions section (and Region_Resources when present).
    int parse(CScenarioRegion& region, const std::string& text, int index = 0)
    {
        // Opening replaces the text of an earlier call, so a Region_Resources section does not
        // carry over to the next parse. This is an EXPECT because a fatal assertion cannot be used
        // in a function that returns a value.
        EXPECT_EQ(m_ini.OpenFromBuffer(text.data(), text.size()), 0);
        return region.ParseRegionLine(m_ini, m_ini.FindSection("Regions"),
                                      m_ini.FindSection("Region_Resources"), index);
    }
    static std::vector<int> limits(const CScenarioRegion& region)
    {
        return std::vector<int>(region.GetEntryLimits(), region.GetEntryLimits() + kRegionEntryLimitCount);
    }
    // Empties the interface queue and gives each packet's type with the first four bytes of its
    // payload, or 0 when the payload is shorter. A popped packet belongs to the caller, so it is
    // deleted here.
    static std::vector<std::pair<int, uint32_t>> popUpdates()
    {
        std::vector<std::pair<int, uint32_t>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            uint32_t value = 0;
            if (p->GetSize() >= kPacketHeaderSize + 4) std::memcpy(&value, p->GetPayload(), 4);
            out.push_back({p->GetType(), value});
            delete p;
        }
        // The AI queue is emptied as well, without looking at it, so nothing is left there for a
        // later test.
        while (CPacket* p = GetApp().GetAIQueue().Pop())
            delete p;
        return out;
    }

    CVaspIniFile m_ini;
};

// The fields are two quoted texts, shortline start and rate, bounty end, percent and country,
// domination bonus and access country. Words after the ninth are ignored. A missing field, a
// number that does not parse or an unclosed quote gives REGION_LINE_SHORT.
TEST_F(ScenarioRegionTest, TheRegionLineHasNineFields)
{
    struct Case
    {
        std::string value;
        int code = 0;
        std::string display = {}, second = {};
        int shortlineStart = 0, rate = 0, bountyEnd = 0, bountyPercent = 0;
        std::string bountyCountry = {};
        int domBonus = 0;
        std::string accessCountry = {};
    } cases[] = {
        {"\"New England\" \"N. England\" 1830 40 1845 15 none 10 USA", 0, "New England", "N. England", 1830,
         40, 1845, 15, "none", 10, "USA"},
        {"\"Plains\" \"\" 1860 -5 1880 25 Canada 0 none extra words", 0, "Plains", "", 1860, -5, 1880, 25,
         "Canada", 0, "none"},
        // Eight fields: the access country is missing.
        {"\"Plains\" \"P\" 1860 25 1880 25 Canada 10", REGION_LINE_SHORT},
        {"\"Plains\" \"P\" 1860 25 x1880 25 Canada 10 none", REGION_LINE_SHORT},
        {"\"Plains\" \"P 1860 25 1880 25 Canada 10 none", REGION_LINE_SHORT}, // the second text never ends
        {"", REGION_LINE_SHORT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        CScenarioRegion region;
        ASSERT_EQ(parse(region, "[Regions]\nGreatPlains=" + c.value + "\n"), c.code);
        if (c.code != 0)
        {
            // A failed line must leave the region as it was. With "x1880" both names had parsed
            // well before the error, yet they are not stored, so nothing may be assigned until all
            // nine fields are known to be good.
            EXPECT_EQ(region.GetKey(), "");
            EXPECT_EQ(region.GetDisplayName(), "");
            EXPECT_EQ(region.GetBountyEnd(), 0);
            continue;
        }
        EXPECT_EQ(region.GetKey(), "GreatPlains");
        EXPECT_EQ(region.GetDisplayName(), c.display);
        EXPECT_EQ(region.GetSecondName(), c.second);
        EXPECT_EQ(region.GetShortlineStart(), c.shortlineStart);
        EXPECT_EQ(region.GetShortlineRate(), c.rate);
        EXPECT_EQ(region.GetBountyEnd(), c.bountyEnd);
        EXPECT_EQ(region.GetRawBountyPercent(), c.bountyPercent);
        EXPECT_EQ(region.GetBountyCountryName(), c.bountyCountry);
        EXPECT_EQ(region.GetRawDominationBonus(), c.domBonus);
        EXPECT_EQ(region.GetAccessCountryName(), c.accessCountry);
        // The line gives only names for the countries. The map region and country ids keep their
        // unset values until the setters are called.
        EXPECT_EQ(region.GetMapRegionId(), -1);
        EXPECT_EQ(region.GetBountyCountry(), kNoScenarioCountry);
    }
}

// The resources keys Z and Y match no region, which shows that the keys are not compared: the
// first resources line goes to the first region and the second to the second.
TEST_F(ScenarioRegionTest, ResourcesLinesPairByPosition)
{
    const std::string text = "[Regions]\n"
                             "A=\"A\" \"A\" 1830 10 1840 5 none 1 none\n"
                             "B=\"B\" \"B\" 1830 10 1840 5 none 1 none\n"
                             "[Region_Resources]\n"
                             "Z=1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n"
                             "Y=9 9 9\n";
    CScenarioRegion first, second, fresh;
    // What a new region starts with: 21 limits, one for the start of each decade from 1830 to
    // 2030.
    EXPECT_EQ(limits(fresh),
              (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7}));
    ASSERT_EQ(parse(first, text, 0), 0);
    EXPECT_EQ(limits(first),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    // A short line changes only the limits it gives.
    ASSERT_EQ(parse(second, text, 1), 0);
    // Only the first three limits were given. The fourth onward are still those of a new region.
    EXPECT_EQ(limits(second),
              (std::vector<int>{9, 9, 9, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7}));
    // Without the section the limits stay.
    CScenarioRegion alone;
    ASSERT_EQ(parse(alone, "[Regions]\nA=\"A\" \"A\" 1830 10 1840 5 none 1 none\n"), 0);
    EXPECT_EQ(limits(alone), limits(fresh));
}

// With d the decades since 1830 and f the years into the decade, the limit is L[d] + ((L[d+1] -
// L[d]) x f) / 10 in whole numbers. The steep region rises from 2 to 6 and falls back to 2, so
// that rounding is tested in both directions: for 1879, -36 / 10 must give -3 and not -4.
TEST_F(ScenarioRegionTest, EntryLimitsFollowTheDecades)
{
    CScenarioRegion standard, steep;
    ASSERT_EQ(parse(standard, "[Regions]\nA=\"A\" \"A\" 1830 10 1840 5 none 1 none\n"), 0);
    ASSERT_EQ(parse(steep, "[Regions]\nA=\"A\" \"A\" 1830 10 1840 5 none 1 none\n[Region_Resources]\n"
                           "A=1 1 1 2 6 2 3 3 3 4 4 4 5 5 5 6 6 6 7 1 9\n"),
              0);
    struct Case
    {
        const CScenarioRegion* region;
        int year, limit;
    } cases[] = {
        {&standard, 1845, 1},                    // d 1, f 5: 1 + (0 x 5) / 10
        {&standard, 1865, 2},                    // d 3, f 5
        {&steep, 1865, 4},                       // 2 + (4 x 5) / 10
        {&steep, 1875, 4},                       // 6 + (-4 x 5) / 10, truncated toward zero
        {&steep, 1879, 3},                       // 6 + (-4 x 9) / 10 = 6 - 3
        {&steep, 1800, 1},                       // before 1830 counts as 1830
        {&steep, 2029, 8},                       // d 19, f 9: 1 + (8 x 9) / 10
        {&steep, 2030, 9},    {&steep, 2100, 9}, // d capped at 20, f taken as 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(c.region->GetEntryLimit(c.year), c.limit);
    }

    // IsEntryAllowed takes the year from the game's clock. In 1865 the standard limits allow two
    // entries.
    SetYear(1865);
    CScenarioRegion counted;
    ASSERT_EQ(parse(counted, "[Regions]\nA=\"A\" \"A\" 1830 10 1840 5 none 1 none\n"), 0);
    EXPECT_TRUE(counted.IsEntryAllowed());
    EXPECT_TRUE(counted.CountEntry(1));
    EXPECT_TRUE(counted.IsEntryAllowed());
    // Country 9 has no counter of its own, so the call succeeds and raises only the total, and
    // that total is what the limit is compared with.
    EXPECT_TRUE(counted.CountEntry(9)); // counted in the total only
    EXPECT_FALSE(counted.IsEntryAllowed());
    EXPECT_EQ(counted.GetEntryCount(), 2);
    EXPECT_EQ(counted.GetCountryEntryCount(1), 1);
    EXPECT_EQ(counted.GetCountryEntryCount(9), 0);
    // The two entries still count, but the limit for 1900 is 3.
    EXPECT_TRUE(counted.IsEntryAllowedInYear(1900));
}

// The bounty is paid up to the year before its end: an end of 1870 pays in 1869 and gives 0 in
// 1870. A bounty for "none" is open to each country asked about here.
TEST_F(ScenarioRegionTest, BountiesByCountryUntilTheirYear)
{
    CScenarioRegion any, national;
    ASSERT_EQ(parse(any, "[Regions]\nA=\"A\" \"A\" 1830 10 1870 25 none 1 none\n"), 0);
    ASSERT_EQ(parse(national, "[Regions]\nA=\"A\" \"A\" 1830 10 1870 30 CAN 1 none\n"), 0);
    // Parsing stores the name CAN but not its id, so the test sets the id by hand.
    national.SetBountyCountry(1);
    SetYear(1869);
    for (uint16_t country : {(uint16_t)0, (uint16_t)1, kNoScenarioCountry})
        EXPECT_EQ(any.GetBountyPercent(country), 25) << country;
    EXPECT_EQ(national.GetBountyPercent(1), 30);
    // Asking with no country gets the national bounty too; only a different country, such as 0 on
    // the next line, is refused.
    EXPECT_EQ(national.GetBountyPercent(kNoScenarioCountry), 30);
    EXPECT_EQ(national.GetBountyPercent(0), 0);
    SetYear(1870);
    EXPECT_EQ(any.GetBountyPercent(kNoScenarioCountry), 0);
    EXPECT_EQ(national.GetBountyPercent(1), 0);

    // The queue belongs to the application, not to this test, so whatever is already waiting is
    // thrown away before the exact comparison below.
    popUpdates();
    any.SetMapRegionId(4);
    EXPECT_FALSE(any.CheckBountyEnd(1870, false));
    // The packet carries the map region id set above, not the region's key or its position in the
    // file.
    EXPECT_EQ(popUpdates(), (std::vector<std::pair<int, uint32_t>>{{UPDATE_REMOVE_REGION_BOUNTY, 4}}));
    EXPECT_FALSE(any.CheckBountyEnd(1870, true));
    EXPECT_FALSE(any.CheckBountyEnd(1869, false));
    // Neither of the last two calls queued anything: one passed true in the end year, the other
    // asked about the year before.
    EXPECT_EQ(popUpdates(), (std::vector<std::pair<int, uint32_t>>{}));
}

TEST_F(ScenarioRegionTest, DominationBonusAndEffectsWithoutAnEffectList)
{
    CScenarioRegion region;
    ASSERT_EQ(parse(region, "[Regions]\nA=\"A\" \"A\" 1830 10 1870 25 none 12 none\n"), 0);
    // The game's own scenario is read here, not a local one, because GetDominationBonus looks
    // there. The same region then goes from 12 to 0 without being parsed again, so the switch is
    // consulted at the time of the call.
    ASSERT_EQ(read(*GetGame().GetScenario(), "[General]\nPrestigeForRegionalDominance=1\n"), 0);
    EXPECT_EQ(region.GetDominationBonus(), 12);
    ASSERT_EQ(read(*GetGame().GetScenario(), "[General]\nPrestigeForRegionalDominance=0\n"), 0);
    EXPECT_EQ(region.GetDominationBonus(), 0);
    EXPECT_EQ(region.GetEffects(), nullptr);
    // Without an effect list the queries must not touch a null pointer: they answer unblocked, and
    // a factor of 1 that changes nothing.
    EXPECT_TRUE(region.IsServiceUnblocked());
    EXPECT_TRUE(region.IsUpgradeUnblocked());
    EXPECT_EQ(region.GetEffectMultiplier(), 1.0f);
}

TEST_F(ScenarioRegionTest, PacketFormKeepsCountriesWhole)
{
    CScenarioRegion region;
    ASSERT_EQ(parse(region, "[Regions]\nA=\"Alpha\" \"Al\" 1830 10 1870 25 none 12 none\n[Region_Resources]\n"
                            "A=2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 300\n"),
              0);
    region.SetMapRegionId(3);
    // 300 does not fit in a byte and would come back as 44 if the id were cut to 8 bits. Country 0
    // is a real country and must stay distinct from kNoScenarioCountry. The last entry limit is
    // 300 for the same reason.
    for (auto [bounty, access] : {std::pair<uint16_t, uint16_t>{kNoScenarioCountry, kNoScenarioCountry},
                                  {0, 2},
                                  {300, kNoScenarioCountry}})
    {
        SCOPED_TRACE(bounty);
        region.SetBountyCountry(bounty);
        region.SetAccessCountry(access);
        Packet packet;
        region.write(packet);
        CScenarioRegion copy;
        ASSERT_TRUE(copy.ReadFrom(packet, CVersionedArchive::GetCurrentVersion()));
        EXPECT_EQ(copy.GetBountyCountry(), bounty);
        EXPECT_EQ(copy.GetAccessCountry(), access);
        EXPECT_EQ(copy.GetDisplayName(), "Alpha");
        EXPECT_EQ(copy.GetSecondName(), "Al");
        EXPECT_EQ(copy.GetKey(), "A");
        EXPECT_EQ(copy.GetBountyEnd(), 1870);
        EXPECT_EQ(copy.GetRawBountyPercent(), 25);
        EXPECT_EQ(copy.GetRawDominationBonus(), 12);
        EXPECT_EQ(copy.GetShortlineStart(), 1830);
        EXPECT_EQ(limits(copy), limits(region));
        // The map region id and the shortline rate do not travel.
        EXPECT_EQ(copy.GetMapRegionId(), -1);
        EXPECT_EQ(copy.GetShortlineRate(), 0);
    }
}

TEST_F(ScenarioRegionTest, APacketsEffectListIsReadAndAnEmptyOneGoesAtTheFirstQuery)
{
    for (int effects : {1, 0})
    {
        SCOPED_TRACE(effects);
        // The packet is built by hand in the order ReadFrom takes it: three texts, the numbers,
        // two country ids, the count of limits and the limits, then a flag saying whether an
        // effect list follows, the list and a closing marker. A change to the packet form must be
        // made here too.
        Packet packet;
        packet.putString("D");
        packet.putString("S");
        packet.putString("K");
        packet.putLong(1870);
        packet.putByte(25);
        packet.putLong(5);
        packet.putLong(1830);
        packet.putWord(1);
        packet.putWord(2);
        packet.putLong(21);
        for (int i = 0; i < 21; ++i)
            packet.putWord(50);
        packet.putBool(true);
        CRegionEffectList list(3);
        if (effects) list.AddEffect(new CTimedEffect(1.5f, 70, 2, 5000, false));
        list.write(packet);
        packet.putMarker();
        CScenarioRegion region;
        ASSERT_TRUE(region.ReadFrom(packet, CVersionedArchive::GetCurrentVersion()));
        // GetEffects only looks, so even an empty list is still there. These checks have to come
        // before the queries below, which remove it.
        ASSERT_NE(region.GetEffects(), nullptr);
        ASSERT_EQ(region.GetEffects()->GetCount(), effects);
        if (effects)
        {
            const CTimedEffect* effect = region.GetEffects()->GetEffect(0);
            EXPECT_EQ(effect->GetKind(), 70);
            EXPECT_EQ(effect->GetExpiry(), 5000);
            EXPECT_EQ(effect->GetMagnitude(), 1.5f);
        }
        // The list's own factor and flag answer; nothing the list does changes them.
        EXPECT_TRUE(region.IsServiceUnblocked());
        EXPECT_TRUE(region.IsUpgradeUnblocked());
        EXPECT_EQ(region.GetEffectMultiplier(), 1.0f);
        // The queries dropped the list that held no effects and kept the other, so a pointer taken
        // from GetEffects before a query may no longer be valid after it.
        EXPECT_EQ(region.GetEffects() != nullptr, effects != 0);
    }
}

TEST_F(ScenarioRegionTest, ABadLimitCountIsLoggedAndKeepsTheLimits)
{
    for (int32_t count : {0, 22, -1})
    {
        SCOPED_TRACE(count);
        Packet packet;
        packet.putString("D");
        packet.putString("S");
        packet.putString("K");
        packet.putLong(1870);
        packet.putByte(25);
        packet.putLong(5);
        packet.putLong(1830);
        packet.putWord(1);
        packet.putWord(2);
        packet.putLong(count);
        // Always 22 words, enough for the largest count tried, so the read is refused because of
        // the count and not because the packet ran out.
        for (int i = 0; i < 22; ++i)
            packet.putWord(50);
        packet.putBool(false);
        packet.putMarker();
        log->clear();
        CScenarioRegion region;
        EXPECT_FALSE(region.ReadFrom(packet, CVersionedArchive::GetCurrentVersion()));
        // None of the 50s may reach the region: the count is checked before any limit is stored.
        EXPECT_EQ(limits(region), limits(CScenarioRegion()));
        EXPECT_TRUE(log->contains("Scenario packet had bad number of resouce items, got " +
                                  std::to_string(count) + " expected 21"));
    }
}

} // namespace
