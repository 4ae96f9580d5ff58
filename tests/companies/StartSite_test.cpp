// Start sites: the list built from a small city file (the large cities by name, then the regions
// and countries from the highest index down) or from the scenario's company slots, the two passes
// of the next free site, the scenario's slot for a player, lookups by key and name, and the sites
// a player may take.
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/StartSite.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioFixture.h"
#include "tests/world/CityFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using city_test::CityText;

// A city of the region and country whose size in 1910 is given; the other decades are unknown.
CityText sizedCity(const std::string& name, const std::string& key, int x, const char* region, int size1910)
{
    // The defaults of CityText stand for whatever is not set here. Apart from Toronto, that
    // includes the country, which the tests expect to come out as USA.
    CityText c;
    c.name = name;
    // A name over 15 characters needs a shorter form, and the list shows that form.
    // "Philadelphia_Main" has 17, so with key PHL it becomes "PHLville"; "Zanesville" has 10 and
    // stays as it is.
    c.shortName = name.size() > 15 ? key + "ville" : name;
    c.key = key;
    c.region = region;
    // One city outside the default country is enough to give the list a second country. Both the
    // region and the key must match, so Chicago, also in the West, keeps the default.
    if (std::string(region) == "West" && key == "TOR")
    {
        c.country = "CAN";
        c.state = "ON";
    }
    c.tiles = {x, 1};
    c.decades.assign(9, -1);
    c.decades[8] = size1910; // 1830 + 8 decades
    return c;
}

// The four fields of a site that identify its place in the list, copied out so that a whole list
// can be compared in one expectation. The index counts within the site's own kind: a city id, a
// region, a country or a scenario slot.
struct SiteRow
{
    std::string name;
    int kind;
    int index;
    std::string key;
    bool operator==(const SiteRow& o) const
    {
        return name == o.name && kind == o.kind && index == o.index && key == o.key;
    }
};

// GoogleTest finds this operator when it prints values, so a failed comparison shows the rows in
// readable form and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const SiteRow& r)
{
    return out << "{" << r.name << ", " << r.kind << ", " << r.index << ", " << r.key << "}";
}

// Copies the current list in order, so a row's position is the site number that the other calls
// take. The rows stay valid after the list is rebuilt.
std::vector<SiteRow> Rows()
{
    std::vector<SiteRow> out;
    for (int i = 0; i < GetStartSiteList().GetCount(); ++i)
    {
        const CStartSite* s = GetStartSiteList().GetSite(i);
        out.push_back({s->m_sName, s->m_iKind, s->m_iIndex, s->m_sKey});
    }
    return out;
}

class StartSites : public city_test::CityGame
{
protected:
    void SetUp() override
    {
        city_test::CityGame::SetUp();
        scenario_test::DefineAllCategories(*log);
        // Ids 0 to 5; Boston stays below 30 in 1910, and the long name shows its short form.
        readCities(city_test::cityFile(
            {sizedCity("Zanesville", "ZAN", 1, "East", 30), sizedCity("Boston", "BOS", 2, "East", 29),
             sizedCity("akron", "AKR", 3, "East", 500), sizedCity("Chicago", "CHI", 4, "West", 2185),
             sizedCity("Toronto", "TOR", 5, "West", 40),
             sizedCity("Philadelphia_Main", "PHL", 6, "East", 100)}));
        // Runs after the cities are read, as it ties those cities to the tiles they stand on.
        GetGame().GetTileGrid().LinkCitiesToTiles(GetTileWorld());
        players().Initialize(kPlayerSlotCount, 16, 16);
        // The list is reached through a global accessor and outlives a single test, so each test
        // empties it before and after its run.
        GetStartSiteList().RemoveAll();
    }
    void TearDown() override
    {
        // The companies and sites go first, while the game set up by the base fixture is still
        // there; the base is torn down last.
        players().RemoveAll();
        GetStartSiteList().RemoveAll();
        city_test::CityGame::TearDown();
    }
    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }
    // Companies are numbered from 0 in the order of these calls, and the tests below use those
    // numbers directly.
    CPlayer* addPlayer(uint8_t kind = PLAYER_KIND_HUMAN)
    {
        CPlayer* p = players().AddNewPlayer();
        p->SetType(kind);
        return p;
    }
    // The game's scenario read from the text.
    void readScenario(const std::string& text)
    {
        // The reader takes a path, so the text goes through a file in the fixture's own directory.
        // A result of 0 means it was read.
        const std::string path = dir.file("test.scn");
        WriteWholeFile(path, text);
        ASSERT_EQ(GetGame().GetScenario()->ReadFromIni(path.c_str()), 0);
    }
    // Puts a hand-made site at the end of the list, so the first call makes site 0. Name and key
    // are the same text. By default a company of any kind may take it.
    static CStartSite* addSite(const char* name, int kind, int index, int allowed = kStartSiteAnyCompany)
    {
        auto* site = new CStartSite;
        site->m_sName = site->m_sKey = name;
        site->m_iKind = kind;
        site->m_iIndex = index;
        site->m_iAllowedKind = allowed;
        GetStartSiteList().add(site);
        return site;
    }

    scenario_test::SavedGame saved;
};

TEST_F(StartSites, TheMapsListLeadsWithRandomThenCitiesByNameThenRegionsAndCountriesFromTheTop)
{
    log->clear();
    GetStartSiteList().Create(1850);
    EXPECT_FALSE(GetStartSiteList().IsFromScenario());
    // The cities sort by the name shown, without regard to case, so "akron" leads "Chicago".
    // Zanesville, at exactly 30, is in and Boston, at 29, is out, so the lower bound includes 30.
    // The third field is the city's id in the file and not its row: Chicago is row 2 but city 3.
    const std::vector<SiteRow> expected = {
        {"Random", START_SITE_RANDOM, -1, "Random"},   {"akron", START_SITE_CITY, 2, "AKR"},
        {"Chicago", START_SITE_CITY, 3, "CHI"},        {"PHLville", START_SITE_CITY, 5, "PHL"},
        {"Toronto", START_SITE_CITY, 4, "TOR"},        {"Zanesville", START_SITE_CITY, 0, "ZAN"},
        {"West form 0", START_SITE_REGION, 1, "West"}, {"East form 0", START_SITE_REGION, 0, "East"},
        {"CAN form 0", START_SITE_COUNTRY, 1, "CAN"},  {"USA form 0", START_SITE_COUNTRY, 0, "USA"},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(log->contains("StartSite: CStartSiteList::Create null scenario, going to use cities"));
    EXPECT_TRUE(log->contains("StartSite: CStartSiteList::CreateFromCityList year 1850"));
    EXPECT_TRUE(log->contains("StartSite: CStartSiteList::CreateFromCityList - Added country CAN form 0"));
    EXPECT_TRUE(scenario_test::LinesUpTo(*log, LOG_WARNING).empty());

    const CStartSite* chicago = GetStartSiteList().GetSite(2);
    EXPECT_FALSE(chicago->IsRandom());
    EXPECT_EQ(chicago->GetCity(), 3);
    EXPECT_EQ(chicago->m_iAllowedKind, kStartSiteAnyCompany);
    // One site of each kind without a fixed city: the random site, the West and Canada. Regions
    // and countries also count as random, since the city within them is still open, and 0xFFFF
    // stands for no city.
    for (int i : {0, 6, 8})
    {
        EXPECT_TRUE(GetStartSiteList().GetSite(i)->IsRandom());
        EXPECT_EQ(GetStartSiteList().GetSite(i)->GetCity(), 0xFFFF);
    }
    // The list holds ten sites, 0 to 9, so 10 is the first number past the end. Both ends give
    // null and not a failure.
    EXPECT_EQ(GetStartSiteList().GetSite(10), nullptr);
    EXPECT_EQ(GetStartSiteList().GetAt(-1), nullptr);

    // A region filter keeps the cities and regions of its regions, and every country.
    BitArray west(2);
    // Bit 1 is the West's region index, so the East's cities and the East itself drop out. Akron,
    // Philadelphia and Zanesville go, while Chicago and Toronto keep their order.
    west.getWords()[0] = 1u << 1;
    GetStartSiteList().CreateFromCityList(1850, &west);
    EXPECT_EQ(Rows(), (std::vector<SiteRow>{expected[0], expected[2], expected[4], expected[6], expected[8],
                                            expected[9]}));
}

TEST_F(StartSites, TheScenariosSlotsOnlyWhenThereIsOneForEveryCompany)
{
    struct Case
    {
        const char* name;
        std::string scenario;
        bool fromScenario;
        std::vector<SiteRow> sites; // the first ones
        const char* warning;
    } cases[] = {
        {"no slots",
         "[General]\nName=Open\n",
         false,
         {{"Random", -1, -1, "Random"}, {"akron", 0, 2, "AKR"}},
         nullptr},
        {"three slots and a random site",
         "[General]\nPlayerCountMaximum=3\nAllowRandomStartSite=1\n[Players]\nNorth=human\nSouth=ai\nMid="
         "any\n"
         "[Player_North]\nStartLocation=CHI\n[Player_South]\nStartLocation=akr\nRequired=0\n",
         true,
         {{"Random", -1, -1, "Random"}, {"North", 4, 0, "CHI"}, {"South", 4, 1, "akr"}, {"Mid", 4, 2, ""}},
         nullptr},
        {"one slot, no random site",
         "[General]\nPlayerCountMaximum=1\n[Players]\nOnly=any\n",
         true,
         {{"Only", 4, 0, ""}},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        readScenario(c.scenario);
        // Cleared after the scenario is read, so the check for warnings below covers only the
        // building of the list.
        log->clear();
        GetStartSiteList().Create(1850);
        EXPECT_EQ(GetStartSiteList().IsFromScenario(), c.fromScenario);
        std::vector<SiteRow> rows = Rows();
        // The map's list has ten rows and the case names only the first two, so the rest is cut
        // off. A list from the scenario is compared whole, which also proves that no city follows
        // the slots.
        if (!c.fromScenario) rows.resize(c.sites.size());
        EXPECT_EQ(rows, c.sites);
        EXPECT_TRUE(scenario_test::LinesUpTo(*log, LOG_WARNING).empty());
    }

    // The second case's slots: who may take them and which must be taken.
    readScenario(cases[1].scenario);
    // The loop ended with the one-slot scenario loaded, so the second one is read again and the
    // list rebuilt before its slots are examined.
    GetStartSiteList().Create(1850);
    EXPECT_EQ(GetStartSiteList().GetSite(1)->m_iAllowedKind, PLAYER_KIND_HUMAN);
    EXPECT_EQ(GetStartSiteList().GetSite(2)->m_iAllowedKind, PLAYER_KIND_COMPUTER);
    EXPECT_EQ(GetStartSiteList().GetSite(3)->m_iAllowedKind, kStartSiteAnyCompany);
    // North's section says nothing of Required and the slot must still be taken, so that is the
    // default. South turns it off with 0.
    EXPECT_TRUE(GetStartSiteList().GetSite(1)->m_bRequired);
    EXPECT_FALSE(GetStartSiteList().GetSite(2)->m_bRequired);
    EXPECT_FALSE(GetStartSiteList().GetSite(1)->IsRandom());
    // A slot's city is found by its start location, in any case.
    EXPECT_EQ(GetStartSiteList().GetSite(1)->GetCity(), 3);
    EXPECT_EQ(GetStartSiteList().GetSite(2)->GetCity(), 2);
    // Mid has no section and so no start location, which leaves it without a city although it is a
    // slot and not a random site.
    EXPECT_EQ(GetStartSiteList().GetSite(3)->GetCity(), 0xFFFF);
    EXPECT_TRUE(log->contains("StartSite: CStartSiteList::CreateFromScenario adding site South position 1"));

    // With the random site leading, site 2 is slot 1.
    addPlayer();
    // The arguments are the company and the site. The leading random site shifts the slots by one,
    // so the slot recorded is 2 - 1 = 1.
    GetStartSiteList().AssignScenarioSites(0, 2);
    EXPECT_EQ(GetGame().GetScenario()->GetDescriptionIndex(0), 1);
    // Without it, the site is the slot; and a map-built list records nothing.
    readScenario("[General]\nAllowRandomStartSite=0\n[Players]\nA=any\nB=any\nC=any\n");
    GetStartSiteList().Create(1850);
    GetStartSiteList().AssignScenarioSites(0, 2);
    EXPECT_EQ(GetGame().GetScenario()->GetDescriptionIndex(0), 2);
    GetStartSiteList().CreateFromCityList(1850, nullptr);
    GetStartSiteList().AssignScenarioSites(0, 1);
    // Site 1 was passed while the list came from the map, so the 2 recorded before must still
    // stand.
    EXPECT_EQ(GetGame().GetScenario()->GetDescriptionIndex(0), 2);

    log->clear();
    GetStartSiteList().CreateFromScenario(nullptr);
    EXPECT_EQ(GetStartSiteList().GetCount(), 0);
    // A null scenario still empties the list and marks it as the scenario's, so this flag alone
    // does not mean that there are sites.
    EXPECT_TRUE(GetStartSiteList().IsFromScenario());
    EXPECT_EQ(
        scenario_test::LinesUpTo(*log, LOG_ERROR),
        std::vector<std::string>{"StartSite: CStartSiteList::CreateFromScenario got null scenario pointer"});
}

TEST_F(StartSites, AHostsScenarioWithTooFewSlotsForItsCompaniesUsesTheCities)
{
    // A file's maximum is cut to its slots, so this comes from a host: four slots for six.
    readScenario("[General]\nPlayerCountMinimum=2\nPlayerCountMaximum=4\nPlayerCountDefault=3\n"
                 "[Players]\nA=any\nB=any\nC=any\nD=any\n[Player_Default]\nRequired=0\n");
    Packet packet;
    GetGame().GetScenario()->write(packet);
    // The search pattern is the default 3, the minimum 2 and the maximum 4, each as two bytes with
    // the high one first. The three counts differ, so their order in the packet is checked as
    // well.
    const uint8_t counts[6] = {0, 3, 0, 2, 0, 4}; // default, minimum, maximum as big-endian words
    uint8_t* bytes = packet.getWritableBytes();
    uint8_t* at = std::search(bytes, bytes + packet.getUsedSize(), counts, counts + 6);
    // Without a match the search returns the end of the used bytes, and the write below would land
    // outside them.
    ASSERT_NE(at, bytes + packet.getUsedSize());
    // The low byte of the maximum. Changing 4 to 6 leaves the four slots untouched, so the maximum
    // now exceeds them.
    at[5] = 6;
    ASSERT_TRUE(GetGame().GetScenario()->ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
    // Confirms that reading a packet keeps the 6. If it were cut to the slots as in a file, the
    // test would no longer reach the case it is for.
    ASSERT_EQ(GetGame().GetScenario()->GetPlayerCountMaximum(), 6);

    log->clear();
    GetStartSiteList().Create(1850);
    EXPECT_FALSE(GetStartSiteList().IsFromScenario());
    // Site 0 is the random one, so the first city in name order is site 1.
    EXPECT_EQ(GetStartSiteList().GetSite(1)->m_sName, "akron");
    EXPECT_EQ(
        scenario_test::LinesUpTo(*log, LOG_WARNING),
        std::vector<std::string>{
            "StartSite: CStartSiteList::Create scenario has max 6 players but only 4 positions defined"});
    EXPECT_TRUE(log->contains(
        "StartSite: CStartSiteList::Create zero or insufficient player positions, going to use cities"));
}

TEST_F(StartSites, TheNextFreeSiteWalksOncePerPassAndKeepsTheOldOneWhenNoneIsFree)
{
    for (int i = 0; i < 5; ++i)
        addSite(("Site" + std::to_string(i)).c_str(), START_SITE_CITY, i);
    CPlayer* p = addPlayer();
    // The field is set directly, without the checks of SetCurrentStartSite. Company 0 holds site 2
    // and companies 1 to 4 hold sites 0, 1, 3 and 4, so every site is taken.
    p->m_iStartSite = 2;
    for (int site : {0, 1, 3, 4})
        addPlayer(PLAYER_KIND_COMPUTER)->m_iStartSite = site;

    log->clear();
    EXPECT_EQ(GetStartSiteList().GetNextSite(2, 0, true, false), 2);
    EXPECT_EQ(log->texts(), std::vector<std::string>{
                                "StartSite: CStartSiteList::GetNextSite(2,0,1) returning old value 2"});
    // From none every site is a candidate, so the player's own comes back.
    EXPECT_EQ(GetStartSiteList().GetNextSite(-1, 0, false, false), 2);
    EXPECT_TRUE(log->contains("StartSite: CStartSiteList::GetNextSite(cur=-1,player=0,up=0) returning 2"));

    // Freed sites are found going each way, wrapping at the ends; out-of-range starts are clamped.
    players().GetPlayer(3)->m_iStartSite = -1; // site 3 free
    // Only sites 0 and 3 are now free, besides company 0's own site 2.
    players().GetPlayer(1)->m_iStartSite = -1; // site 0 free
    struct Case
    {
        int current;
        bool up;
        int expected;
    } cases[] = {{2, true, 3}, {2, false, 0}, {4, true, 0}, {0, false, 3}, {-7, true, 0}, {99, true, 0}};
    // Down from 2, site 1 is taken and 0 is free. Down from 0, the walk wraps to 4, which is
    // taken, and then finds 3. Up from -7 gives 0, so that start counts as none: from site 0 the
    // walk would pass the taken site 1 and stop at the company's own 2.
    for (const Case& c : cases)
        EXPECT_EQ(GetStartSiteList().GetNextSite(c.current, 0, c.up, false), c.expected)
            << c.current << (c.up ? " up" : " down");

    // No such player, or no sites: none.
    EXPECT_EQ(GetStartSiteList().GetNextSite(0, 7, true, false), -1);
    GetStartSiteList().RemoveAll();
    // The company exists here, so -1 comes from the empty list alone. Even the old value 0 is not
    // kept, as there is no such site any more.
    EXPECT_EQ(GetStartSiteList().GetNextSite(0, 0, true, false), -1);
}

TEST_F(StartSites, RandomSitesWaitForTheSecondPassAndOnlyTheirKindsMayTakeTheSlots)
{
    addSite("Random", START_SITE_RANDOM, -1);
    addSite("North", START_SITE_SCENARIO, 0, PLAYER_KIND_COMPUTER);
    addSite("South", START_SITE_SCENARIO, 1, PLAYER_KIND_COMPUTER);
    addPlayer(); // a human: neither slot is for it
    CPlayer* ai = addPlayer(PLAYER_KIND_COMPUTER);

    log->clear();
    // Both slots are for computer companies and the human starts on the random site itself, so
    // nothing else is found and the old value comes back.
    EXPECT_EQ(GetStartSiteList().GetNextSite(0, 0, true, true), 0);
    EXPECT_EQ(log->texts(), std::vector<std::string>{
                                "StartSite: CStartSiteList::GetNextSite(0,0,1) returning old value 0"});
    EXPECT_EQ(GetStartSiteList().GetNextSite(1, 0, true, true), 0); // the random site, on the second pass
    // The last argument asks for slots before random sites. The computer company may take North,
    // the first site after 0.
    EXPECT_EQ(GetStartSiteList().GetNextSite(0, 1, true, true), 1);
    ai->m_iStartSite = 1;
    EXPECT_EQ(GetStartSiteList().GetNextSite(-1, 1, true, true), 1); // its own slot
    addPlayer(PLAYER_KIND_COMPUTER);
    // Company 1 holds North, so the third company passes it and gets South, again ahead of the
    // random site.
    EXPECT_EQ(GetStartSiteList().GetNextSite(-1, 2, true, true), 2);
    // Same company and same start, but without slots first the random site is taken as soon as the
    // walk meets it, at 0.
    EXPECT_EQ(GetStartSiteList().GetNextSite(-1, 2, true, false), 0);

    // The default site of a list from the scenario starts after site 0, slots first: the first
    // slot is the computer company's, so the next is the default.
    readScenario("[General]\nAllowRandomStartSite=1\n[Players]\nA=any\nB=any\nC=any\n");
    GetStartSiteList().Create(1850);
    ASSERT_TRUE(GetStartSiteList().IsFromScenario());
    // The sites are now Random, A, B and C. Company 1 keeps the number 1 it was given under the
    // old list, so A is taken and company 2 gets B.
    EXPECT_EQ(GetStartSiteList().GetDefaultSite(2), 2);
    EXPECT_TRUE(log->contains("StartSite: CStartSiteList::GetDefaultSite(2) got 2"));
}

TEST_F(StartSites, TheDefaultSiteOfTheMapsListIsTheSharedRandomSite)
{
    GetStartSiteList().Create(1850);
    for (int i = 0; i < 3; ++i)
    {
        CPlayer* p = addPlayer(i == 0 ? PLAYER_KIND_HUMAN : PLAYER_KIND_COMPUTER);
        // A list from the map prefers the random site, and holding it does not block it: all three
        // companies end up on site 0.
        EXPECT_EQ(GetStartSiteList().GetDefaultSite(p->GetPlayerId()), 0);
        p->SetCurrentStartSite(0);
        EXPECT_EQ(p->GetCurrentStartSite(), 0);
        EXPECT_EQ(p->GetStartSiteName(), "Random");
        EXPECT_EQ(GetStartSiteList().GetPlayerSite(i), 0);
    }
    // Only companies 0 to 2 exist, and a missing one has no site.
    EXPECT_EQ(GetStartSiteList().GetPlayerSite(3), -1);
    EXPECT_TRUE(players().CanUseSite(0, 3));

    // A city site is one company's: the next asker is given the default.
    players().GetPlayer(1)->SetCurrentStartSite(2);
    // The arguments are the site and then the company. Company 1 holds site 2, so company 2 is
    // refused, while the holder itself may still use it.
    EXPECT_FALSE(players().CanUseSite(2, 2));
    EXPECT_TRUE(players().CanUseSite(2, 1));
    players().GetPlayer(2)->SetCurrentStartSite(2);
    EXPECT_EQ(players().GetPlayer(2)->GetCurrentStartSite(), 0);
    // The sites run from 0 to 9, so 10 and -1 lie just outside and are refused.
    EXPECT_FALSE(players().CanUseSite(10, 0));
    EXPECT_FALSE(players().CanUseSite(-1, 0));

    // A site's own kind rule comes before the array's.
    CStartSite* chicago = GetStartSiteList().GetSite(2);
    EXPECT_TRUE(chicago->IsSiteAvailable(2, 1));
    EXPECT_FALSE(chicago->IsSiteAvailable(2, 2));
    chicago->m_iAllowedKind = PLAYER_KIND_HUMAN;
    // Company 1 is a computer company and already holds this site, yet it is refused once the site
    // is for humans only. Holding a site does not override the kind rule.
    EXPECT_FALSE(chicago->IsSiteAvailable(2, 1));
    EXPECT_FALSE(chicago->IsSiteAvailable(2, 9));
}

TEST_F(StartSites, SitesAreFoundByKeyInAnyCaseThenByName)
{
    GetStartSiteList().Create(1850);
    struct Case
    {
        const char* text;
        int expected;
    } cases[] = {{"CHI", 2},     {"chi", 2},      {"random", 0}, {"west", 6}, {"Usa", 9},
                 {"Chicago", 2}, {"PHLville", 3}, {"XYZ", -1},   {"", -1},    {nullptr, -1}};
    // "Chicago" and "PHLville" match no key and are found by name. "Usa" is a key, although that
    // site's shown name is "USA form 0". An unknown, empty or null text gives -1.
    for (const Case& c : cases)
        EXPECT_EQ(GetStartSiteList().FindSiteByName(c.text), c.expected) << (c.text ? c.text : "null");

    // A rebuilt list finds each company's site again by the name it keeps.
    CPlayer* p = addPlayer();
    p->SetCurrentStartSite(4); // Toronto
    CPlayer* q = addPlayer();
    q->SetCurrentStartSite(6); // the West
    BitArray east(2);
    east.getWords()[0] = 1u;
    // Toronto lies in the West, so keeping only the East removes both the city and the region that
    // the two companies chose.
    GetStartSiteList().CreateFromCityList(1860, &east);
    log->clear();
    players().RefreshStartSites();
    EXPECT_EQ(p->GetCurrentStartSite(), -1);
    // The kept name is cleared along with the site, so a later refresh has nothing to look for.
    // That is why the company is given Toronto again below before the next rebuild.
    EXPECT_EQ(p->GetStartSiteName(), "");
    EXPECT_TRUE(log->contains("StartSite: CPlayer::RefreshCurrentStartSite player 0 ref Toronto site -1"));
    EXPECT_EQ(q->GetCurrentStartSite(), -1);
    GetStartSiteList().CreateFromCityList(1860, nullptr);
    p->SetCurrentStartSite(4);
    GetStartSiteList().Create(1870);
    players().RefreshStartSites();
    // The sizes are known only for 1910, so the list for 1870 has the same order and Toronto is
    // again site 4.
    EXPECT_EQ(p->GetCurrentStartSite(), 4);
    EXPECT_EQ(p->GetStartSiteName(), "Toronto");
    EXPECT_TRUE(log->contains("StartSite: CPlayer::RefreshCurrentStartSite player 0 ref Toronto site 4"));
}

TEST_F(StartSites, ACompanyOnAScenarioSlotTakesItsCityAndItsDescription)
{
    readScenario("[General]\nAllowRandomStartSite=1\n[Players]\nNorth=any\nSouth=any\n"
                 "[Player_North]\nStartLocation=TOR\n[Player_South]\nStartLocation=CHI\n");
    GetStartSiteList().Create(1850);
    CPlayer* p = addPlayer();
    CPlayer* q = addPlayer(PLAYER_KIND_COMPUTER);
    EXPECT_EQ(p->GetCurrentStartSite(), -1);
    p->SetCurrentStartSite(2); // South
    // The search for a default starts after the random site 0. South is taken by the first
    // company, so North, site 1, is given.
    q->SetCurrentStartSite(GetStartSiteList().GetDefaultSite(1));
    EXPECT_EQ(q->GetCurrentStartSite(), 1); // the first slot left

    // South is site 2 and slot 1, and its start location CHI is city 3. The headquarters thus
    // comes from the slot, and the slot's number is what the scenario records for the company.
    EXPECT_EQ(p->PickHQCityNow(), 3);
    EXPECT_EQ(p->GetHQCity(), 3);
    EXPECT_EQ(GetGame().GetScenario()->GetDescriptionIndex(0), 1);
    // North's start location TOR is city 4, and site 1 less the leading random site is slot 0.
    EXPECT_EQ(q->PickHQCityNow(), 4);
    EXPECT_EQ(GetGame().GetScenario()->GetDescriptionIndex(1), 0);
    EXPECT_EQ(q->GetStartSiteName(), "North");
}

TEST(StartSiteSorting, ByKindThenNameAndIntegersLargestFirst)
{
    CStartSite a, b;
    a.m_iKind = b.m_iKind = START_SITE_CITY;
    a.m_sName = "albany";
    b.m_sName = "Boston";
    // Case is ignored here: in plain byte order the capital B of "Boston" would come before the
    // small a of "albany".
    EXPECT_LT(a.compare(&b, 0), 0);
    EXPECT_GT(b.compare(&a, 0), 0);
    b.m_sName = "ALBANY";
    EXPECT_EQ(a.compare(&b, 0), 0);
    b.m_iKind = START_SITE_RANDOM;
    // The names are equal now, so the kind alone decides. The random kind ranks below the city
    // kind, which puts the random site at the head of a sorted list.
    EXPECT_GT(a.compare(&b, 0), 0);
    // The caller owns the new object, so the smart pointer frees it. It comes with the defaults
    // checked below: a city site without an index, open to any company and not required.
    std::unique_ptr<LibObject> made(a.createInstance());
    auto* site = dynamic_cast<CStartSite*>(made.get());
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->m_iKind, START_SITE_CITY);
    EXPECT_EQ(site->m_iAllowedKind, kStartSiteAnyCompany);
    EXPECT_EQ(site->m_iIndex, -1);
    EXPECT_FALSE(site->m_bRequired);

    // The extremes are there because a comparison by subtraction would overflow: INT32_MAX -
    // INT32_MIN does not fit in 32 bits. The two 3s check that equal values are kept and stay
    // together.
    int32_t values[] = {3, INT32_MIN, 40, -2, INT32_MAX, 3};
    std::qsort(values, 6, sizeof values[0], CompareIntsDescending);
    EXPECT_EQ(std::vector<int32_t>(values, values + 6),
              (std::vector<int32_t>{INT32_MAX, 40, 3, 3, -2, INT32_MIN}));
}

} // namespace
