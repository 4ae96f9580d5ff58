// City sets over a map read from a small city file: the three ways a set is named, which cities
// each form of text selects, the packet form, copies, and the text form of the log.
#include "tests/world/CityFixture.h"

#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "world/CitySet.h"

#include <gtest/gtest.h>

#include <set>

using namespace city_test;

namespace
{

// Loads four cities that differ in position, port letter, region and country, then checks which of
// them a CCitySet picks. SetString only stores a name and a text, and ParseString turns that text
// into criteria, so a set has to go through both before Contains gives a useful answer. The
// helpers reduce a set to the keys of its cities, so each test compares plain key sets.
class CitySet : public CityGame
{
protected:
    void SetUp() override
    {
        CityGame::SetUp();
        CityText a = simpleCity("AAA", 1, 1);
        a.letters = "------P-";
        CityText b = simpleCity("BBB", 9, 9);
        b.region = "West";
        CityText c = simpleCity("CCC", 5, 3);
        c.country = "CAN";
        c.letters = "------P-";
        CityText d = simpleCity("DDD", 10, 5);
        d.region = "West";
        d.country = "CAN";
        // The order here fixes the city indices: AAA is 0, BBB 1, CCC 2 and DDD 3, which the check
        // of GetCityList relies on.
        readCities(cityFile({a, b, c, d}));
        ASSERT_EQ(cities().GetCount(), 4);
    }
    // The keys of the cities the set contains.
    static std::set<std::string> members(const CCitySet& set)
    {
        std::set<std::string> out;
        for (int i = 0; i < cities().GetCount(); ++i)
            if (set.Contains(cities().GetCity(i))) out.insert(cities().GetCity(i)->GetAbbreviation());
        return out;
    }
    // The "%" makes SetString take the rest as the text itself, so no ini file is needed. Even an
    // empty text must be accepted.
    static std::set<std::string> parsed(const std::string& text)
    {
        CCitySet set;
        EXPECT_TRUE(set.SetString(("%" + text).c_str(), nullptr));
        set.ParseString();
        return members(set);
    }
};

TEST_F(CitySet, NamedInlineOrInTheIniFile)
{
    const std::string ini = "[CitySet]\nEast=CITY: AAA, CCC\n";
    CVaspIniFile file;
    ASSERT_EQ(file.OpenFromBuffer(ini.data(), ini.size()), INI_OK);

    CCitySet set;
    EXPECT_TRUE(set.SetString("$East", &file));
    EXPECT_EQ(set.GetName(), "East");
    EXPECT_EQ(set.GetText(), "CITY: AAA, CCC");
    // A failed lookup clears the name but leaves the text of the previous call in place.
    EXPECT_FALSE(set.SetString("$West", &file));
    EXPECT_TRUE(log->contains("CCitySet::SetString cannot find requested city set $West"));
    EXPECT_EQ(set.GetName(), "");
    EXPECT_EQ(set.GetText(), "CITY: AAA, CCC");
    EXPECT_FALSE(set.SetString("$East", nullptr));

    EXPECT_TRUE(set.SetString("%CAN", &file));
    EXPECT_EQ(set.GetName(), "<anonymous country>");
    EXPECT_EQ(set.GetText(), "CAN");
    // The "@" form is shorthand for a city list: "CITY: " is put in front of the names.
    EXPECT_TRUE(set.SetString("@BBB, DDD", &file));
    EXPECT_EQ(set.GetName(), "<anonymous city>");
    EXPECT_EQ(set.GetText(), "CITY: BBB, DDD");
    // Without a leading $, % or @ the call still succeeds and only the name is cleared, so the
    // parse below works on the "@" text.
    EXPECT_TRUE(set.SetString("anything else", &file));
    EXPECT_EQ(set.GetName(), "");
    EXPECT_EQ(set.GetText(), "CITY: BBB, DDD");
    set.ParseString();
    EXPECT_EQ(members(set), (std::set<std::string>{"BBB", "DDD"}));
}

TEST_F(CitySet, EachFormOfTextSelectsItsCities)
{
    using Keys = std::set<std::string>;
    const Keys all = {"AAA", "BBB", "CCC", "DDD"};
    // Criteria in one text must all hold. A rectangle leaves out its far edge: (0,0,10,10) misses
    // DDD at x = 10, while (1,1,2,2) has AAA on its near corner. Unknown names match no city, so
    // negating one selects all four.
    struct Case
    {
        const char* text;
        Keys keys;
    } cases[] = {
        {"CITY: AAA, CCC", {"AAA", "CCC"}},
        {"CITY:aaa,\tccc", {"AAA", "CCC"}},
        {"CITY: AAA ,CCC", {"CCC"}}, // the blank belongs to the first name
        {"!CITY: BBB", {"AAA", "CCC", "DDD"}},
        {"CITY: ZZZ", {}},
        {"CITY:", {}},
        {"(0, 0, 10, 10)", {"AAA", "BBB", "CCC"}},
        {"!(0,0,10,10)", {"DDD"}},
        {"(0,0,10)", {}},
        {"(1,1,2,2)", {"AAA"}},
        {"PORT", {"AAA", "CCC"}},
        {"!PORT", {"BBB", "DDD"}},
        {"(0,0,3,3) PORT", {"AAA"}},
        {"(0, 0, 10, 10, 99) PORT", {"AAA", "CCC"}},
        {"PORT (0,0,3,3)", {"AAA", "CCC"}}, // the first word ends the text
        {"West", {"BBB", "DDD"}},
        {"east", {"AAA", "CCC"}},
        {"CAN", {"CCC", "DDD"}},
        {"!CAN", {"AAA", "BBB"}},
        {"Atlantis", {}},
        {"!Atlantis", all},
        {"", all},
        {"  \t ", all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text), c.keys) << "\"" << c.text << "\"";

    CCitySet list;
    // The empty name between the commas is skipped, and kNoCity closes the list.
    list.SetString("%CITY: AAA,,CCC", nullptr);
    list.ParseString();
    EXPECT_EQ(list.GetCityList(), (std::vector<uint16_t>{0, 2, kNoCity}));
    EXPECT_FALSE(list.Contains(nullptr));

    CCitySet region;
    region.SetString("%West", nullptr);
    region.ParseString();
    EXPECT_TRUE(region.UsesCriterion(CITYSET_REGION));
    EXPECT_EQ(region.GetAreaIndex(), 1);
}

TEST_F(CitySet, PacketFormAndCopies)
{
    CCitySet set;
    set.SetString("%!PORT", nullptr);
    set.ParseString();

    Packet packet;
    LibObject& object = set;
    object.write(packet);
    CCitySet read;
    // The target starts with a country criterion to show that reading drops it. Had CAN survived
    // beside !PORT, only DDD would be selected below.
    read.SetString("%CAN", nullptr);
    read.ParseString();
    LibObject& target = read;
    target.read(packet, CVersionedArchive::GetCurrentVersion());
    EXPECT_FALSE(packet.hasError());
    EXPECT_EQ(read.GetName(), "<anonymous country>");
    EXPECT_EQ(read.GetText(), "!PORT");
    EXPECT_FALSE(read.UsesCriterion(CITYSET_COUNTRY)); // criteria come from the text alone
    read.ParseString();
    EXPECT_EQ(members(read), (std::set<std::string>{"BBB", "DDD"}));

    CCitySet copy;
    copy.SetString("%CITY: AAA", nullptr);
    copy.ParseString();
    // Unlike the packet, Assign carries the parsed criteria too, so members needs no ParseString
    // first.
    copy.Assign(set);
    EXPECT_EQ(copy.GetName(), set.GetName());
    EXPECT_EQ(copy.GetText(), "!PORT");
    EXPECT_FALSE(copy.UsesCriterion(CITYSET_CITY_LIST));
    EXPECT_TRUE(copy.IsNegated(CITYSET_PORT));
    EXPECT_EQ(members(copy), (std::set<std::string>{"BBB", "DDD"}));

    // A packet cut short reads empty texts and says so.
    Packet empty;
    CCitySet broken;
    broken.Read(empty, CVersionedArchive::GetCurrentVersion());
    EXPECT_TRUE(empty.hasError());
    EXPECT_EQ(broken.GetText(), "");
}

TEST_F(CitySet, TheTextFormOfTheLog)
{
    CCitySet list;
    // The logged list ends before the unknown ZZZ, so CCC must appear nowhere in the log.
    list.SetString("@AAA, ZZZ, CCC", nullptr);
    list.ParseString();
    list.dump();
    EXPECT_TRUE(log->contains("\t\t\t<anonymous city>=CITY: AAA"));
    EXPECT_FALSE(log->contains("CCC"));

    CCitySet criteria;
    // The leading "!" covers both the rectangle and West, but not the texts parsed later. The dump
    // has its own fixed order, with PORT first although it was parsed second, and shows the last
    // name set.
    criteria.SetString("%!(1,2,3,4) West", nullptr);
    criteria.ParseString();
    criteria.SetString("%PORT", nullptr);
    criteria.ParseString(); // parsing adds to what is there
    criteria.SetString("%CAN", nullptr);
    criteria.ParseString();
    criteria.dump();
    EXPECT_TRUE(log->contains("\t\t\t<anonymous country>=PORT CAN !West !(1, 2, 3, 4) "));
}

} // namespace
