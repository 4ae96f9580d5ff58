// The locomotive and car tables against real ini files: the fields of each line, incomplete lines
// and missing sections, availability year by year with its ticker news, ten types at most
// entering service, wars, obsolete and retired types with the companies' locomotives, best and
// fastest types, upgrade values and paths (a circular path included), prices, the packet forms
// with wide figures and short or hostile packets, the tables inside the engine options, and the
// shipped main ini file's lines when it is there.
#include "world/LocoTable.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UserOptions.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "tests/engine/EngineIniText.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The shared engine-ini fixture without its own locomotive and car tables, so each test here
// gives the tables it means.
std::string EngineIniWithoutTables()
{
    // Cuts from the locomotive section's heading up to, but not including, [TerrainCosts]. If
    // either heading is absent, or they stand in the other order, the fixture text comes back
    // whole. Callers append their own sections at the end.
    std::string base = EngineIniText();
    size_t from = base.find("[LocomotiveData]\n"), to = base.find("[TerrainCosts]\n");
    if (from != std::string::npos && to != std::string::npos && from < to) base.erase(from, to - from);
    return base;
}
} // namespace

namespace
{

// The texts the tables put on the ticker, and only these: every load adds variants.
void LoadLocoStrings()
{
    // The directory goes away when this function returns, so the strings have to be loaded before
    // then.
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "steam = steam\n"
                   "diesel = diesel\n"
                   "electric = electric\n"
                   "TickerNewLocoFreight = New freight loco NAME (TYPE)\n"
                   "TickerNewLocoPassenger = New passenger loco NAME (TYPE)\n"
                   "TickerNewLocoGeneral = New loco NAME (TYPE)\n"
                   "TickerLocoObsoleteWarn = NAME goes out of service in TIME months; COUNT still at work\n"
                   "TickerLocoObsolete = NAME retired; COUNT scrapped\n"
                   "TickerLocoObsoleteInService = NAME retired; COUNT scrapped, INSERVICE of them at work\n");
    // Keeps whatever the string table logs while loading out of the test output.
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// A LocomotiveData line: name = "text" category, eight figures, kind, tender, four figures, "upgrade".
std::string LocoLine(const std::string& name, const std::string& category, int first, int last,
                     const std::string& upgrade = "none", const std::string& kind = "S", int speedP = 40,
                     int speedF = 30, int capP = 3, int capF = 5)
{
    // The 0 before the quoted text is filler that the reader passes over. LocoLine("Old", "F",
    // 1830, 1840) gives speeds 40 and 30, capacities 3 and 5, efficiency 60, the figure 6, the two
    // years, kind S, tender T, price and maintenance at 100 percent, picture 1 and the figure 12.
    return name + " = 0 \"The " + name + "\" " + category + " " + std::to_string(speedP) + " " +
           std::to_string(speedF) + " " + std::to_string(capP) + " " + std::to_string(capF) + " 60 6 " +
           std::to_string(first) + " " + std::to_string(last) + " " + kind + " T 100 100 1 12 \"" + upgrade +
           "\"\n";
}

// What the tables ask besides the companies, the scenario and the game's wars: the segments'
// locomotives (back to the pools of the game's companies).
class Companies : public CLocoWorld
{
public:
    // Stands in for the map: each company's pool is set to all it owns, as if every locomotive of
    // the type had come back from the segments. The type indexes the companies' vectors unchecked,
    // so those must already be sized by the game's own table.
    void PoolLocosOnSegments(int type) override
    {
        // The call is recorded so that a test can tell when pooling happened and in what order.
        calls.push_back("pool " + std::to_string(type));
        CPlayerArray& players = GetGame().GetPlayerArray();
        // Slots without a company give a null pointer and are passed over.
        for (int p = 0; p < players.GetCount(); ++p)
            if (CPlayer* company = players.GetPlayer(p))
                company->m_idleLocos[(size_t)type] = company->m_ownedLocos[(size_t)type];
    }

    // One entry per call, such as "pool 0", oldest first.
    std::vector<std::string> calls;
};

// A clock that stands still until a test moves it, in the same units as the game's m_iGameTime, so
// expiry and ticker times come out exact.
struct FixedGameTime : TimeSource
{
    uint32_t GetGameTime() override { return now; }
    uint32_t now = 0;
};

// One posted update reduced to its type and the first 32-bit value of its payload, which for a new
// locomotive is the type's index. The comparison lets whole vectors be checked at once.
struct Update
{
    int id;
    uint32_t value;
    bool operator==(const Update& o) const { return id == o.id && value == o.value; }
};

// Drives the process-wide game, ticker list and update queues, so SetUp has to clear what an
// earlier test left and TearDown has to put the globals back. Tests that only need a table make
// their own; those about companies use the game's, and those about prices use the one inside
// options.
class LocoTableTest : public ::testing::Test
{
protected:
    // The strings, the clock and the locomotive world go in first, because the table code reaches
    // for them as soon as a test loads an ini file. The year starts at 1830; a test that needs
    // another sets it before reading, since reading already decides the states.
    void SetUp() override
    {
        LoadLocoStrings();
        SetTimeSource(&clock);
        SetLocoWorld(&companies);
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        // No ticker category is filtered, so every message a pass produces reaches the list and
        // can be counted.
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = false;
        GetTickerList().SetUpdateBroadcaster(nullptr);
        GetTickerList().Clear();
        // Drains updates that an earlier test left in the queues; otherwise the first count here
        // would include them.
        popUpdates();
        SetYear(1830);
    }
    // Undoes SetUp. The world and the clock are members of this fixture, so the global pointers to
    // them must be cleared before the fixture is destroyed. They are cleared last, after the
    // effects, companies and table that may still ask for them.
    void TearDown() override
    {
        GetGame().GetGameEffectList().ExpireEffects(true);
        GetTickerList().Clear();
        popUpdates();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iGameTime = 0;
        GetGame().GetPlayerArray().RemoveAll();
        GetGame().GetLocoTable().Destroy();
        SetLocoWorld(nullptr);
        SetTimeSource(nullptr);
    }

    // A year is 1440 units and a month 120, counted from 1800, so 1830 becomes 30 x 1440 = 43200.
    // The cast is to unsigned, so a year before 1800 would wrap to a huge time. The game time and
    // the clock are set together to keep both views of "now" the same.
    void SetYear(int year)
    {
        GetGame().m_iGameTime = (uint32_t)(year - 1800) * 1440;
        clock.now = GetGame().m_iGameTime;
    }
    // The same file name serves each call, so a second call replaces the first text. Read the file
    // before writing the next.
    std::string WriteIni(const std::string& text)
    {
        std::string path = m_dir.file("zelto.ini");
        WriteWholeFile(path, text);
        return path;
    }
    // The NEW_LOCO updates posted since the last call (ticker updates dropped).
    std::vector<Update> popUpdates()
    {
        std::vector<Update> out;
        // Pop hands the packet over, so each one is deleted here, whatever its type.
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_NEW_LOCO)
            {
                const uint8_t* b = p->GetPayload();
                // The value is put together low byte first; the top byte is widened before its
                // shift so that it cannot run into the sign bit.
                out.push_back(
                    {p->GetType(), (uint32_t)(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24)});
                // Every new-locomotive update is checked on the way out: 16 bytes in all, and
                // player -1, so addressed to no single company.
                EXPECT_EQ(p->GetSize(), 16);
                EXPECT_EQ(p->GetPlayer(), -1);
            }
            delete p;
        }
        // The AI queue is emptied too, without looking at its packets, so nothing piles up from
        // one test to the next.
        while (CPacket* p = GetApp().GetAIQueue().Pop())
            delete p;
        return out;
    }
    // The texts come in list order, so a message added later stands further back.
    std::vector<std::string> tickerTexts()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
            texts.push_back(GetTickerList().GetMessage(i)->GetText());
        return texts;
    }
    // One digit per type in table order: 0 not yet in service, 1 available, 2 phasing out, 3
    // retired. "321" reads as a retired type, then one phasing out, then one in service.
    static std::string States(const LocoTable& table)
    {
        std::string s;
        for (int i = 0; i < table.GetCount(); ++i)
            s += (char)('0' + table.GetLocoType(i)->m_iState);
        return s;
    }

    Companies companies;
    FixedGameTime clock;
    // Owns a locomotive and a car table of its own. Prices and default terrain figures come from
    // the options that own the table, so tests about those use this member and not a bare
    // LocoTable.
    CEngineOptions options;
    TempDir m_dir;
};

TEST_F(LocoTableTest, LinesGiveEveryField)
{
    // Set before reading, because the state column below is decided during the load.
    SetYear(1835);
    // These must be in place before the read, since a type without a terrain row takes them over
    // then. The seventh becomes 100 + 10 x 6 = 160, which Planet shows below.
    for (int r = 0; r < kLocoTerrainRunTypes; ++r)
        options.terrainRunCostsPct[r] = 100 + 10 * r;
    LocoTable& table = options.GetLocoTable();
    // The lines differ on purpose: text before the first quote is a number, a letter or absent,
    // upgrade names differ in case from their targets or name nothing, and Switcher carries
    // letters that stand for no category or kind.
    ASSERT_EQ(
        table.ReadFromIni(WriteIni("[LocomotiveData]\n"
                                   "Planet = 0 \"Planet class\" F 25 30 3 6 55 7 1830 1850 S M 110 95 3 "
                                   "21 \"rocket\"\n"
                                   "Rocket=x \"Rocket\" P 45 20 5 2 60 0 1829 1845 D T 120 80 4 0 \"None\"\n"
                                   "Electra = \"Electra\" P 90 60 6 8 80 0 1900 1950 E T 300 200 9 0 "
                                   "\"none\"\n"
                                   "Mogul = \"Mogul\" G 30 35 4 7 65 0 1860 1890 S T 100 100 2 0 "
                                   "\"Consolidation\"\n"
                                   "Switcher = \"Switcher\" Q 20 20 1 1 50 0 1800 1820 X T 50 50 8 0 "
                                   "\"Planet\"\n"
                                   "[LocomotiveTerrainData]\n"
                                   "ELECTRA = 100 110 120 130 140 150 9999\n")
                              .c_str()),
        0);
    ASSERT_EQ(table.GetCount(), 5);

    struct Expect
    {
        const char* name;
        const char* text;
        int notFreight, speedP, speedF, capP, capF, efficiency, figure6, first, last;
        int kind, price, maint, category, picture, figure12, tender, upgrade, electric, state;
    };
    // Electra is marked P in its line but ends in category 3, the electric one. Switcher's unknown
    // Q falls to general (2) and its unknown X to kind 1, the same as D. "rocket" finds Rocket
    // whatever its case, while "None" and the absent "Consolidation" both give -1. In 1835
    // Switcher, which ended in 1820, is retired at once.
    const Expect expected[] = {
        {"Planet", "Planet class", 0, 25, 30, 3, 6, 55, 7, 1830, 1850, 0, 110, 95, 0, 3, 21, 2, 1, 0, 1},
        {"Rocket", "Rocket", 1, 45, 20, 5, 2, 60, 0, 1829, 1845, 1, 120, 80, 1, 4, 0, 1, -1, 0, 1},
        {"Electra", "Electra", 1, 90, 60, 6, 8, 80, 0, 1900, 1950, 2, 300, 200, 3, 9, 0, 1, -1, 1, 0},
        {"Mogul", "Mogul", 1, 30, 35, 4, 7, 65, 0, 1860, 1890, 0, 100, 100, 2, 2, 0, 1, -1, 0, 0},
        {"Switcher", "Switcher", 1, 20, 20, 1, 1, 50, 0, 1800, 1820, 1, 50, 50, 2, 8, 0, 1, 0, 0, 3},
    };
    for (int i = 0; i < 5; ++i)
    {
        const Expect& e = expected[i];
        const LocoType* t = table.GetLocoType(i);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(t->m_iIndex, i);
        EXPECT_EQ(t->m_strName, e.name);
        EXPECT_EQ(t->m_strText, e.text);
        EXPECT_EQ(t->m_iNotFreight, e.notFreight);
        EXPECT_EQ(t->m_iSpeed[0], e.speedP);
        EXPECT_EQ(t->m_iSpeed[1], e.speedF);
        EXPECT_EQ(t->m_iCapacity[0], e.capP);
        EXPECT_EQ(t->m_iCapacity[1], e.capF);
        EXPECT_EQ(t->m_iEfficiency[0], e.efficiency);
        // The line has one efficiency figure, and it fills both the passenger and the freight
        // entry.
        EXPECT_EQ(t->m_iEfficiency[1], e.efficiency);
        EXPECT_EQ(t->m_iFigure6, e.figure6);
        EXPECT_EQ(t->m_iFirstYear, e.first);
        EXPECT_EQ(t->m_iLastYear, e.last);
        EXPECT_EQ(t->m_iKind, e.kind);
        EXPECT_EQ(t->m_iPricePercent, e.price);
        EXPECT_EQ(t->m_iMaintenancePercent, e.maint);
        EXPECT_EQ(t->m_iCategory, e.category);
        EXPECT_EQ(t->m_iPicture, e.picture);
        EXPECT_EQ(t->m_iFigure12, e.figure12);
        EXPECT_EQ(t->m_iTenderSlot, e.tender);
        EXPECT_EQ(t->m_iUpgrade, e.upgrade);
        EXPECT_EQ(t->RequiresElectrification(), e.electric != 0);
        EXPECT_EQ(t->m_iState, e.state);
        EXPECT_EQ(t->GetTable(), &table);
    }
    // The terrain row's own figures, else the engine's run costs.
    EXPECT_EQ(table.GetLocoType(2)->m_iTerrainPercent[6], 9999);
    // The row is headed ELECTRA while the type is Electra, so terrain rows are matched to types
    // without regard to case.
    EXPECT_EQ(table.GetLocoType(2)->m_iTerrainPercent[1], 110);
    EXPECT_EQ(table.GetLocoType(0)->m_iTerrainPercent[6], 160);
    EXPECT_EQ(table.GetOwner(), &options);
    EXPECT_NE(table.GetChecksum(), 0u);
}

// A line is read as far as it goes: what it does not give stays 0, and the table reads on.
TEST_F(LocoTableTest, IncompleteLinesAndMissingSections)
{
    // Declared before the read so that the warnings about the short lines are caught.
    ScopedCaptureLogger log;
    LocoTable table;
    ASSERT_EQ(table.ReadFromIni(WriteIni("[LocomotiveData]\n"
                                         "Broken = \"Broken\" F 10 20\n"
                                         "Bare = no quotes at all\n"
                                         "Open = \"never closed F 1 2 3\n" +
                                         LocoLine("Good", "P", 1830, 1850))
                                    .c_str()),
              0);
    ASSERT_EQ(table.GetCount(), 4);
    // Broken stops after its two speeds: those are kept, and the capacities and years behind them
    // remain 0.
    const LocoType* broken = table.GetLocoType(0);
    EXPECT_EQ(broken->m_strText, "Broken");
    EXPECT_EQ(broken->m_iCategory, LOCO_CATEGORY_FREIGHT);
    EXPECT_EQ(broken->m_iSpeed[1], 20);
    EXPECT_EQ(broken->m_iCapacity[0], 0);
    EXPECT_EQ(broken->m_iLastYear, 0);
    // A missing upgrade is -1, not 0, since 0 would point at the first type in the table.
    EXPECT_EQ(broken->m_iUpgrade, -1);
    EXPECT_EQ(table.GetLocoType(1)->m_strText, "");
    // A quote that is never closed gives no usable figures, so the numbers behind it are not taken
    // as speeds.
    EXPECT_EQ(table.GetLocoType(2)->m_iSpeed[0], 0);
    EXPECT_EQ(table.GetLocoType(3)->m_iSpeed[0], 40);
    // A bad line does not spoil the ones after it: Good has its default speed of 40 and is in
    // service in 1830.
    EXPECT_EQ(table.GetLocoType(3)->m_iState, LOCO_STATE_AVAILABLE);
    EXPECT_TRUE(log->contains("LocomotiveData line Broken is incomplete"));
    EXPECT_TRUE(log->contains("LocomotiveData line Bare is incomplete"));
    EXPECT_FALSE(log->contains("line Good"));

    struct Case
    {
        const char* name;
        std::string text;
        int code;
    };
    // An empty file is reported with the ini reader's own code, while a file that can be read but
    // holds no locomotive line gives the table's code. The same table is used for all three, so
    // the first case also shows the four types from above being dropped.
    const Case cases[] = {
        {"no section", "[CarData]\nBox = B 1830 1900 1\n", LOCO_TABLE_NO_TYPES},
        {"empty section", "[LocomotiveData]\n[LocomotiveTerrainData]\nX = 1 2 3 4 5 6 7\n",
         LOCO_TABLE_NO_TYPES},
        {"empty file", "", INI_EMPTY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.ReadFromIni(WriteIni(c.text).c_str()), c.code);
        EXPECT_EQ(table.GetCount(), 0); // the old types are gone
    }
    EXPECT_EQ(table.ReadFromIni(m_dir.file("absent.ini").c_str()), INI_CANT_OPEN);
}

// Each year's pass from 1830 to 1841, as a row of states by type:
// Early 1820-1829, Fading 1825-1831, Steady 1830-1840, Later 1833-1850, Short 1830-1832, Fast 1830-1835.
TEST_F(LocoTableTest, AvailabilityYearByYear)
{
    // The rule traced here: a type enters service in its first year, phases out once its last year
    // is two years away or less, and retires when the last year is reached. Steady, 1830-1840,
    // therefore changes to 2 in 1838 and to 3 in 1840.
    LocoTable table;
    ASSERT_EQ(
        table.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("Early", "F", 1820, 1829) +
                                   LocoLine("Fading", "F", 1825, 1831) + LocoLine("Steady", "G", 1830, 1840) +
                                   LocoLine("Later", "P", 1833, 1850, "none", "D") +
                                   LocoLine("Short", "F", 1830, 1832) + LocoLine("Fast", "F", 1830, 1835))
                              .c_str()),
        0);
    EXPECT_TRUE(popUpdates().empty()); // loading announces nothing
    EXPECT_EQ(GetTickerList().GetCount(), 0);

    // At load in 1830, Early has already ended and goes straight to 3. Fading and Short have two
    // years or less to go and start at 2, while Fast, with five years left, starts at 1.
    const char* const expected[] = {
        "321021", // 1830, at load: old types retire or phase out at once
        "321021", "331031", "331132", "331132", "331133", "331133",
        "331133", "332133", "332133", "333133", "333133", // 1841
    };
    for (int year = 1830; year <= 1841; ++year)
    {
        SCOPED_TRACE(year);
        SetYear(year);
        // 1830 is left out because reading the ini file has already made that year's pass.
        if (year > 1830) table.UpdateAvailability(true);
        EXPECT_EQ(States(table), expected[year - 1830]);
        std::vector<Update> updates = popUpdates();
        // Later is the one type that enters service after the load, so 1833 is the one year with
        // news. Changes to 2 and 3 post no update, and they add no ticker line here, where no
        // company owns a locomotive.
        if (year == 1833)
        {
            EXPECT_EQ(updates, (std::vector<Update>{{UPDATE_NEW_LOCO, 3}}));
            EXPECT_EQ(tickerTexts(), std::vector<std::string>{"New passenger loco Later (diesel)"});
            const CTickerMessage* news = GetTickerList().GetMessage(0);
            EXPECT_EQ(news->GetKind(), TICKER_KIND_GENERAL);
            EXPECT_EQ(news->GetStyleIndex(), 2);
            EXPECT_TRUE(news->GetFlag());
            // 60 x 120 = 7200 units, so the message stands for sixty months, or five years.
            EXPECT_EQ(news->GetLapseTime() - news->GetTime(), 60u * 120u);
            EXPECT_EQ(news->GetFilterCategory(), TickerCategory::Unfilterable);
        }
        else
            EXPECT_TRUE(updates.empty());
    }
    EXPECT_EQ(GetTickerList().GetCount(), 1);
    // Fading was to end in 1831, one year after the load. It is given until 1830 + 2 = 1832, so a
    // type that starts phasing out has two years to run.
    EXPECT_EQ(table.GetLocoType(1)->m_iLastYear, 1832); // moved to two years ahead
    EXPECT_EQ(table.GetLocoType(5)->m_iLastYear, 1835); // already two years ahead: stays
    EXPECT_EQ(table.GetLocoType(2)->m_iLastYear, 1840);
}

TEST_F(LocoTableTest, TenTypesEnterServiceAtMostAndWarsHoldEveryState)
{
    // Loading ten years early keeps all eleven types at 0, so that their entry into service
    // happens in a pass and is counted and announced.
    SetYear(1820); // nothing yet
    std::string lines = "[LocomotiveData]\n";
    // The last years run from 1834 for T0 to 1844 for T10, so the types phase out one after
    // another.
    for (int i = 0; i < 11; ++i)
        lines += LocoLine("T" + std::to_string(i), "G", 1830, 1834 + i);
    LocoTable table;
    ASSERT_EQ(table.ReadFromIni(WriteIni(lines).c_str()), 0);
    EXPECT_EQ(States(table), "00000000000");

    SetYear(1830);
    CGameEffectList& effects = GetGame().GetGameEffectList();
    // A war that ends 120 units, or one month, from now. The years allow ten types to enter, so
    // the unchanged row of zeros is due to the war alone.
    effects.AddEffect(new CTimedEffect(0.0f, TimedEffectKind::War, 0, (int32_t)clock.now + 120, false));
    table.UpdateAvailability(true);
    EXPECT_EQ(States(table), "00000000000");
    EXPECT_EQ(table.GetChangeCount(), 0);

    // A month on the war is over.
    clock.now += 120;
    effects.ExpireEffects(false);
    ASSERT_EQ(effects.GetWarCount(), 0);
    // Empties the list so that the first text read below is the news of T0.
    GetTickerList().Clear();
    table.UpdateAvailability(true);
    // T10 is as old as the others but comes eleventh in table order, so it has to wait.
    EXPECT_EQ(States(table), "11111111110");
    EXPECT_EQ(table.GetChangeCount(), 10);
    EXPECT_EQ(popUpdates().size(), 10u);
    EXPECT_EQ(tickerTexts().front(), "New loco T0 (steam)");

    SetYear(1831);
    table.UpdateAvailability(true);
    EXPECT_EQ(States(table), "11111111110"); // ten still in service
    SetYear(1832);
    table.UpdateAvailability(true);
    EXPECT_EQ(States(table), "21111111110"); // T0 phases out but still counts
    SetYear(1834);
    table.UpdateAvailability(true);
    // T0 reaches its last year and frees its place, and T10 enters in that same pass. T1 and T2
    // end in 1835 and 1836, both within two years, so they phase out but still hold their places.
    EXPECT_EQ(States(table), "32211111111"); // T0 retired: room for T10
}

TEST_F(LocoTableTest, ObsoleteAndRetiredTypesLeaveTheCompanies)
{
    ScopedCaptureLogger log;
    SetYear(1830);
    // The game's own table, which sizes the companies' locomotive counts.
    LocoTable& table = GetGame().GetLocoTable();
    ASSERT_EQ(table.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("Old", "F", 1830, 1840) +
                                         LocoLine("Idle", "P", 1830, 1840))
                                    .c_str()),
              0);
    CPlayerArray& players = GetGame().GetPlayerArray();
    // Comes after the read, because the companies' counts are sized by the number of types in the
    // game's table.
    players.Initialize(kPlayerSlotCount, 16, 16);
    CPlayer* local = players.AddNewPlayer();
    CPlayer* other = players.AddNewPlayer();
    CPlayer* shortline = players.AddNewPlayer();
    shortline->SetType(PLAYER_KIND_SHORTLINE);
    // The local company buys five of Old into its pool. AdjustPool then takes three out, leaving
    // five owned and two idle, and the difference is what counts as at work.
    ASSERT_EQ(local->BuyOrScrapTrains(true, 0, 5, true), 0);
    local->AdjustPool(1, 0, 3); // the local company runs three of five
    ASSERT_EQ(other->BuyOrScrapTrains(true, 0, 2, true), 0);
    ASSERT_EQ(local->BuyOrScrapTrains(true, 1, 4, true), 0); // none of these at work
    // The first argument is the default slot and the second the type. Old and Idle are spread over
    // three companies and both slots, so the pass has to clear them everywhere, the shortline
    // included.
    other->SetDefaultLoco(0, 0);
    shortline->SetDefaultLoco(1, 0);
    local->SetDefaultLoco(1, 1);
    local->SetDefaultLoco(0, 1);

    // Two years before the end, so both types begin to phase out.
    SetYear(1838);
    table.UpdateAvailability(true);
    EXPECT_EQ(States(table), "22");
    EXPECT_EQ(other->GetDefaultLoco(0), -1);
    EXPECT_EQ(shortline->GetDefaultLoco(1), -1);
    EXPECT_EQ(local->GetDefaultLoco(1), -1); // Idle's slots too
    EXPECT_EQ(local->GetDefaultLoco(0), -1);
    // Only the type with locomotives at work is worth a warning.
    ASSERT_EQ(tickerTexts(),
              std::vector<std::string>{"Old goes out of service in 36 months; 3 still at work"});
    const CTickerMessage* warning = GetTickerList().GetMessage(0);
    EXPECT_EQ(warning->GetKind(), TICKER_KIND_OWN_TRACK);
    // The warning carries the type's index, 0 for Old, as its second parameter. Its time is set
    // one month ahead of the clock.
    EXPECT_EQ(warning->GetParamA(), 6);
    EXPECT_EQ(warning->GetParamB(), 0);
    EXPECT_EQ(warning->GetTime(), clock.now + 120);
    EXPECT_EQ(warning->GetFilterCategory(), TickerCategory::Warning);
    // Phasing out takes no locomotives away: nothing is pooled, and the local company still owns
    // its five.
    EXPECT_TRUE(companies.calls.empty());
    EXPECT_EQ(local->GetOwnedCount(0), 5);

    SetYear(1840);
    table.UpdateAvailability(true);
    EXPECT_EQ(States(table), "33");
    // On retirement each type is pooled from the segments once, in table order, for all companies
    // together.
    EXPECT_EQ(companies.calls, (std::vector<std::string>{"pool 0", "pool 1"}));
    for (const CPlayer* company : {local, other})
        for (int type : {0, 1})
        {
            EXPECT_EQ(company->GetOwnedCount(type), 0);
            EXPECT_EQ(company->GetPoolCount(type), 0);
        }
    // The figures are the local company's own: 5, without the other company's 2. The 3 at work
    // must be counted before pooling, because afterwards idle equals owned and the difference
    // would be 0. Idle had none at work and so gets the shorter text.
    std::vector<std::string> texts = tickerTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Old retired; 5 scrapped, 3 of them at work");
    EXPECT_EQ(texts[2], "Idle retired; 4 scrapped");
    EXPECT_EQ(GetTickerList().GetMessage(1)->GetParamA(), 7);
    EXPECT_EQ(GetTickerList().GetMessage(1)->GetFilterCategory(), TickerCategory::Unfilterable);

    // A null company is refused with a warning and nothing is scrapped.
    table.ScrapAllLocos(nullptr);
    std::vector<CapturedLine> lines = log->lines();
    // The captured lines are searched for the text first, so that the level can be checked as
    // well.
    auto hit = std::find_if(lines.begin(), lines.end(),
                            [](const CapturedLine& l)
                            { return l.text == "LocoTable::ScrapAllLocos called with null ptr"; });
    ASSERT_NE(hit, lines.end());
    EXPECT_EQ(hit->level, LOG_WARNING);
}

TEST_F(LocoTableTest, BestAndFastestTypes)
{
    // A table without types has nothing to return, so both searches give null and a caller has to
    // be ready for that.
    LocoTable empty;
    EXPECT_EQ(empty.FindBestLoco(0, false, false), nullptr);
    EXPECT_EQ(empty.FindFastestLoco(-1, false, false), nullptr);

    SetYear(1850);
    LocoTable table;
    // Future stands first but is not in service in 1850, so the searches have to skip it. Quick
    // and Twin differ in one passenger car only, which sets up the ties. Sparky is electric by its
    // kind letter and Wired by its terrain row.
    ASSERT_EQ(table.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("Future", "G", 1900, 1950) +
                                         LocoLine("Slow", "G", 1840, 1900, "none", "S", 40, 40, 6, 6) +
                                         LocoLine("Quick", "G", 1840, 1900, "none", "S", 80, 20, 2, 9) +
                                         LocoLine("Sparky", "G", 1840, 1900, "none", "E", 200, 200, 9, 9) +
                                         LocoLine("Wired", "G", 1840, 1900, "none", "D", 150, 150, 9, 9) +
                                         LocoLine("Twin", "G", 1840, 1900, "none", "S", 80, 20, 3, 9) +
                                         "[LocomotiveTerrainData]\nWired = 100 100 100 100 100 100 100\n")
                                    .c_str()),
              0);
    struct Case
    {
        int criterion;
        bool allowElectric, flag;
        const char* best;
    };
    // Criterion 0 weighs passenger cars by speed squared, criterion 1 freight speed by cars
    // squared, and criterion 2 adds cars times speed for both. For the last, Twin reaches 3 x 80 +
    // 9 x 20 = 420, which is also below Slow's 480.
    const Case best[] = {
        {0, false, false, "Twin"},  // 3 x 80 x 80 beats 6 x 40 x 40 and Quick's 2 x 80 x 80
        {1, false, false, "Quick"}, // 20 x 9 x 9, the first of the two highest
        {2, false, false, "Slow"},  // 6 x 40 + 6 x 40 = 480 beats 9 x 20 + 2 x 80 = 340
        {0, true, false, "Sparky"}, {0, false, true, "Wired"}, // only the types with a terrain row
        {0, true, true, "Wired"},
    };
    for (const Case& c : best)
    {
        SCOPED_TRACE(c.best);
        EXPECT_EQ(table.FindBestLoco(c.criterion, c.allowElectric, c.flag)->m_strName, c.best);
    }
    // Class 0 compares passenger speeds, class 1 freight speeds, and -1 the average of the two.
    // Equal speeds are decided by the number of cars.
    EXPECT_EQ(table.FindFastestLoco(0, false, false)->m_strName, "Twin"); // 80 ties Quick; more cars
    EXPECT_EQ(table.FindFastestLoco(1, false, false)->m_strName, "Slow");
    // Both average (80 + 20) / 2 = 50; Twin's (3 + 9) / 2 = 6 cars beat Quick's (2 + 9) / 2 = 5.
    EXPECT_EQ(table.FindFastestLoco(-1, false, false)->m_strName, "Twin");
    EXPECT_EQ(table.FindFastestLoco(-1, true, false)->m_strName, "Sparky");

    // Nothing qualifies: the first type.
    SetYear(1800);
    // The fallback is the first type even though it is not in service, so a result that is not
    // null does not prove that a locomotive can be bought.
    LocoTable early;
    ASSERT_EQ(early.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("Future", "G", 1900, 1950)).c_str()),
              0);
    EXPECT_EQ(early.FindBestLoco(1, false, false), early.GetLocoType(0));
    EXPECT_EQ(early.FindFastestLoco(0, true, true), early.GetLocoType(0));
}

// Types in 1850: F1 freight to 1870, P1 passenger to 1880, G1 general to 1890, G0 general to 1860
// (phasing out in 1858), E1 electric to 1900, F0 freight to 1852 (phasing out now).
class UpgradeTest : public LocoTableTest
{
protected:
    // The base set-up runs first because it sets the year to 1830; 1850 has to replace that before
    // the file is read. F1 names its upgrade as "g1" to cover the difference in case once more.
    void SetUp() override
    {
        LocoTableTest::SetUp();
        SetYear(1850);
        ASSERT_EQ(table.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("F1", "F", 1840, 1870, "g1") +
                                             LocoLine("P1", "P", 1840, 1880, "E1") +
                                             LocoLine("G1", "G", 1840, 1890, "none") +
                                             LocoLine("G0", "G", 1840, 1860, "G1") +
                                             LocoLine("E1", "G", 1840, 1900, "none", "E") +
                                             LocoLine("F0", "F", 1840, 1852, "F1") +
                                             "[LocomotiveTerrainData]\nE1 = 100 100 100 100 100 100 100\n")
                                        .c_str()),
                  0);
        // Fixes the starting point for both tests. F0 ends in 1852, within two years, and so is
        // already at 2.
        ASSERT_EQ(States(table), "111112");
    }
    LocoTable table;
};

// The value is a rank in which 0 is the best match and 3 means no sensible upgrade. Mode 0 asks
// for the passenger slot, 1 for the freight slot and 2 for general use.
TEST_F(UpgradeTest, ValueOfAnUpgrade)
{
    struct Case
    {
        int from, to, mode, value;
    };
    // The numbers are places in the table: 0 F1, 1 P1, 2 G1, 3 G0, 4 E1, 5 F0. All types start in
    // 1840, so "newer" goes by the last year: G1 (1890) is newer than F1 (1870), and G0 (1860) is
    // older.
    const Case cases[] = {
        {0, 2, 1, 1},               // freight to a newer general type in the freight slot
        {0, 2, 0, 1},               // the passenger slot asks the same of a general type
        {2, 4, 2, 1},               // general to a newer electric type
        {3, 2, 2, 0},               // general to a newer general type
        {5, 0, 1, 0},               // freight to a newer freight type in the freight slot
        {5, 0, 0, 3},               // ... which is no passenger type
        {0, 3, 1, 2},               // to an older general type
        {3, 1, 2, 2},               // general to a newer passenger type
        {0, 5, 1, 3},               // to an older type being phased out
        {0, 1, 1, 3},               // freight to a passenger type in the freight slot
        {1, 0, 0, 3}, {2, 5, 2, 3}, // to an older type being phased out
        {2, 1, 2, 3},               // not newer
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " mode " << c.mode);
        EXPECT_EQ(table.ValueUpgrade(c.from, c.to, c.mode), c.value);
    }

    ScopedCaptureLogger log;
    // An index outside the table ranks as no upgrade and is logged, so callers get the worst value
    // and not a crash.
    EXPECT_EQ(table.ValueUpgrade(0, 9, 1), 3);
    EXPECT_TRUE(log->contains("LocoTable::ValueUpgrade failed to find one of (0,9)"));
    // Changes the type in place, so this has to stay the last check on the fixture's table.
    table.GetLocoType(5)->m_iCategory = 7;
    EXPECT_EQ(table.ValueUpgrade(5, 2, 2), 3);
    EXPECT_TRUE(log->contains("LocoTable::ValueUpgrade from loco has unexpected card color 7"));
}

TEST_F(UpgradeTest, UpgradePathAndACircleRefused)
{
    struct Case
    {
        int from;
        bool allowElectric;
        int mode;
        int upgrade;
        bool best;
    };
    // The upgrade is an index, or -1 for none. P1 leads only to E1, so it gets nothing until
    // electric types are allowed.
    const Case cases[] = {
        {5, false, 1, 0, true},                             // F0 -> F1 (best), whose upgrade G1 is not
        {0, false, 1, 2, false},                            // F1 -> G1
        {3, false, 2, 2, true},                             // G0 -> G1
        {2, false, 2, -1, false}, {1, false, 0, -1, false}, // its upgrade is electric
        {1, true, 0, 4, true},                              // the newest electric type in service
        {4, true, 2, -1, false},                            // electric already, no upgrade
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails, including one that finds no upgrade.
        bool best = !c.best;
        EXPECT_EQ(table.GetLocoType(c.from)->FindUpgrade(c.allowElectric, c.mode, &best), c.upgrade);
        EXPECT_EQ(best, c.best);
    }

    // A path that comes round to a type already on it stops before it.
    ScopedCaptureLogger log;
    SetYear(1850);
    LocoTable circle;
    // A, B and C lead round to A, and Self names itself. The load still succeeds; the circle is
    // reported, not refused.
    ASSERT_EQ(circle.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("A", "G", 1840, 1870, "B") +
                                          LocoLine("B", "G", 1840, 1880, "C") +
                                          LocoLine("C", "G", 1840, 1890, "A") +
                                          LocoLine("Self", "G", 1840, 1890, "Self"))
                                     .c_str()),
              0);
    // One report for each type whose path comes back to it: A, B, C and Self.
    EXPECT_EQ(log->count("returns to itself"), 4);
    bool best = false;
    EXPECT_EQ(circle.GetLocoType(0)->FindUpgrade(false, 2, &best), 2); // A -> B -> C, not back to A
    EXPECT_TRUE(best);
    EXPECT_EQ(circle.GetLocoType(1)->FindUpgrade(false, 2, &best), 2); // B -> C; C -> A is older
    EXPECT_EQ(circle.GetLocoType(2)->FindUpgrade(false, 2, &best), 1); // C -> A -> B, and B is best
    EXPECT_TRUE(best);
    // A type that names itself as its upgrade is not offered itself.
    EXPECT_EQ(circle.GetLocoType(3)->FindUpgrade(false, 2, &best), -1);
}

TEST_F(LocoTableTest, PricesAndAverageSpeed)
{
    // The uneven multipliers leave remainders at nearly every step, so rounding, or doing the
    // steps in another order, would show. They are read when a price is asked for, not when the
    // table is loaded.
    options.nLocoCostMultiplier = 10001;
    options.nLocoMaintMultiplier = 333;
    options.nLocoScrapValue = 30;
    LocoTable& table = options.GetLocoTable();
    ASSERT_EQ(table.ReadFromIni(WriteIni("[LocomotiveData]\n"
                                         "X = \"X\" F 60 40 3 5 60 0 1830 1900 S T 150 75 1 0 \"none\"\n")
                                    .c_str()),
              0);
    const LocoType* x = table.GetLocoType(0);
    struct Case
    {
        int purchase, maint;
        int64_t price, tradeIn, upkeep;
    };
    const Case cases[] = {
        {100, 100, 15001, 4500, 249}, // 10001 x 150 / 100; x 30 / 100; 333 x 75 / 100
        {90, 110, 13500, 4050, 273},  // each step truncated: 15001 x 90 / 100, 249 x 110 / 100
        {200, 150, 30002, 9000, 373}, // 30002 x 30 / 100; 249 x 150 / 100
    };
    for (const Case& c : cases)
    {
        // The running game's scenario scales them.
        ScopedGameScenario scenario("[General]\nCostMultipleForLocoPurchase=" + std::to_string(c.purchase) +
                                    "\nCostMultipleForLocoMaint=" + std::to_string(c.maint) + "\n");
        ASSERT_EQ(scenario.code(), 0);
        EXPECT_EQ(x->GetPurchasePrice(), c.price);
        EXPECT_EQ(x->GetTradeInValue(), c.tradeIn);
        EXPECT_EQ(x->GetMaintenanceCost(), c.upkeep);
    }
    // A price far beyond 32 bits stays whole.
    options.nLocoCostMultiplier = 2000000000;
    // 2000000000 x 150 is 300000000000 before the division by 100, so the product itself has to be
    // formed in 64 bits. No scenario is in force any more at this point.
    EXPECT_EQ(x->GetPurchasePrice(), 3000000000LL);

    // A type on its own, outside a table, is enough here: the average needs only its speed and its
    // terrain percentages.
    LocoType hills;
    hills.m_iSpeed[1] = 60;
    const int32_t percents[kLocoTerrainRunTypes] = {100, 200, 300, 400, 500, 600, 700};
    std::copy(percents, percents + kLocoTerrainRunTypes, hills.m_iTerrainPercent);
    const int32_t flat[kLocoTerrainRunTypes] = {10, 0, 0, 0, 0, 0, 0};
    const int32_t mixed[kLocoTerrainRunTypes] = {3, 3, 0, 0, 0, 0, 0};
    const int32_t none[kLocoTerrainRunTypes] = {};
    EXPECT_DOUBLE_EQ(hills.GetAverageSpeed(flat, 100, 1), 60.0);
    // The second argument is a ceiling on speed: 60 is held to 50, while a ceiling of 100 above
    // leaves it alone.
    EXPECT_DOUBLE_EQ(hills.GetAverageSpeed(flat, 50, 1), 50.0);
    // Three runs at 100 percent and three at 200 cost 3 + 6 = 9 for 6 runs, so 60 x 6 / 9 = 40.
    EXPECT_DOUBLE_EQ(hills.GetAverageSpeed(mixed, 100, 1), 60.0 * 6 / 9);
    EXPECT_DOUBLE_EQ(hills.GetAverageSpeed(none, 100, 1), 60.0); // no terrain, no slowing
    // There are two speed classes, 0 and 1; a class beyond them gives 0.
    EXPECT_DOUBLE_EQ(hills.GetAverageSpeed(flat, 100, 2), 0.0);
}

// Figures wider than a byte or a word, and more types than a byte can count, come back whole.
TEST_F(LocoTableTest, PacketRoundTripFieldByField)
{
    SetYear(1850);
    std::string text = "[LocomotiveData]\n";
    // The figures are built from the index, so a type read into the wrong place cannot match. They
    // include negative speeds, values above 65535 and pictures above 255. Each upgrade lies seven
    // places on, wrapping at the end: L299 leads to L6.
    for (int i = 0; i < 300; ++i)
        text += "L" + std::to_string(i) + " = \"Loco " + std::to_string(i) + "\" " + "FPGG"[i % 4] + " " +
                std::to_string(100 + i) + " " + std::to_string(-i) + " " + std::to_string(i) + " " +
                std::to_string(2 * i) + " " + std::to_string(150 + i) + " " + std::to_string(70000 + i) +
                " " + std::to_string(1800 + i / 3) + " " + std::to_string(1860 + i / 2) + " " + "SDE"[i % 3] +
                " " + (i % 2 ? "M" : "T") + " " + std::to_string(90 + i) + " " + std::to_string(80 + i) +
                " " + std::to_string(250 + i) + " " + std::to_string(40000 + i) + " \"L" +
                std::to_string((i + 7) % 300) + "\"\n";
    // Two types have terrain rows and the rest take the default figures, so both sorts pass
    // through the packet.
    text += "[LocomotiveTerrainData]\nL5 = 1 2 3 4 5 6 700\nL299 = 9 8 7 6 5 4 3\n";
    text += "[CarData]\n";
    // The kind letters repeat every thirteen rows, so each occurs many times, and there are more
    // tenders than slots.
    for (int i = 0; i < 300; ++i)
        text += "car" + std::to_string(i) + " = " + "PDTCOLGMWBZSX"[i % 13] + " " + std::to_string(1800 + i) +
                " " + std::to_string(1900 + i) + " " + std::to_string(70000 + i) + "\n";
    std::string path = WriteIni(text);
    LocoTable source;
    ASSERT_EQ(source.ReadFromIni(path.c_str()), 0);
    CCarTable cars;
    ASSERT_EQ(cars.ReadFromIni(path.c_str()), 0);
    ASSERT_EQ(source.GetCount(), 300);

    Packet packet;
    // The two tables follow each other in one packet with nothing between them, so they have to be
    // read in the order they were written.
    source.Write(packet);
    cars.Write(packet);

    ScopedCaptureLogger log;
    LocoTable copy;
    CCarTable carCopy;
    ASSERT_TRUE(copy.Read(packet));
    ASSERT_TRUE(carCopy.Read(packet));
    EXPECT_FALSE(packet.hasError());
    // The read position ends exactly at the last byte, so the reader takes neither less nor more
    // than the writer put in.
    EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
    EXPECT_TRUE(log->contains("Parsing loco L299 (Loco 299)"));

    ASSERT_EQ(copy.GetCount(), 300);
    for (int i = 0; i < 300; ++i)
    {
        const LocoType& a = *source.GetLocoType(i);
        const LocoType& b = *copy.GetLocoType(i);
        SCOPED_TRACE(a.m_strName);
        EXPECT_EQ(b.m_iIndex, a.m_iIndex);
        EXPECT_EQ(b.m_strName, a.m_strName);
        EXPECT_EQ(b.m_strText, a.m_strText);
        EXPECT_EQ(b.m_iNotFreight, a.m_iNotFreight);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(b.m_iSpeed[c], a.m_iSpeed[c]);
            EXPECT_EQ(b.m_iCapacity[c], a.m_iCapacity[c]);
            EXPECT_EQ(b.m_iEfficiency[c], a.m_iEfficiency[c]);
        }
        EXPECT_EQ(b.m_iFigure6, a.m_iFigure6);
        EXPECT_EQ(b.m_iFirstYear, a.m_iFirstYear);
        EXPECT_EQ(b.m_iLastYear, a.m_iLastYear);
        EXPECT_EQ(b.m_iKind, a.m_iKind);
        EXPECT_EQ(b.m_iPricePercent, a.m_iPricePercent);
        EXPECT_EQ(b.m_iMaintenancePercent, a.m_iMaintenancePercent);
        EXPECT_EQ(b.m_iCategory, a.m_iCategory);
        for (int r = 0; r < kLocoTerrainRunTypes; ++r)
            EXPECT_EQ(b.m_iTerrainPercent[r], a.m_iTerrainPercent[r]);
        EXPECT_EQ(b.m_iPicture, a.m_iPicture);
        EXPECT_EQ(b.m_iFigure12, a.m_iFigure12);
        EXPECT_EQ(b.m_bElectric, a.m_bElectric);
        EXPECT_EQ(b.m_iUpgrade, a.m_iUpgrade);
        EXPECT_EQ(b.m_iTenderSlot, a.m_iTenderSlot);
        EXPECT_EQ(b.m_iState, LOCO_STATE_NOT_YET); // the receiver runs its own pass
        EXPECT_EQ(b.GetTable(), &copy);
    }
    // Figures checked against plain numbers, because a value cut short while reading the ini file
    // would be equal in source and copy and pass the comparison above. For i = 299: 100 + 299, 250
    // + 299 and 40000 + 299.
    EXPECT_EQ(copy.GetLocoType(299)->m_iSpeed[0], 399);
    EXPECT_EQ(copy.GetLocoType(299)->m_iPicture, 549);
    EXPECT_EQ(copy.GetLocoType(299)->m_iFigure12, 40299);
    EXPECT_EQ(copy.GetLocoType(5)->m_iTerrainPercent[6], 700);

    ASSERT_EQ(carCopy.GetCount(), 300);
    for (int i = 0; i < 300; ++i)
    {
        const CarRow& a = *cars.GetRow(i);
        const CarRow& b = *carCopy.GetRow(i);
        EXPECT_EQ(b.iIndex, a.iIndex);
        EXPECT_EQ(b.strKey, a.strKey);
        EXPECT_EQ(b.iFirstYear, a.iFirstYear);
        EXPECT_EQ(b.iEndYear, a.iEndYear);
        EXPECT_EQ(b.iFigure3, a.iFigure3);
        EXPECT_EQ(b.iKind, a.iKind);
    }
    // The slots are worked out from the tender rows, so the receiver must arrive at the same ones.
    for (int s = 0; s < kCarTenderSlots; ++s)
        EXPECT_EQ(carCopy.GetTenderSlot(s), cars.GetTenderSlot(s));
    EXPECT_EQ(carCopy.GetRow(299)->iFigure3, 70299);
}

TEST_F(LocoTableTest, ShortOrHostilePacketFailsVisibly)
{
    std::string path =
        WriteIni("[LocomotiveData]\n" + LocoLine("A", "F", 1830, 1850) + LocoLine("B", "P", 1830, 1860) +
                 "[CarData]\nTender = T 1800 1900 0\nBox = B 1800 1900 1\n");
    LocoTable source;
    ASSERT_EQ(source.ReadFromIni(path.c_str()), 0);
    CCarTable cars;
    ASSERT_EQ(cars.ReadFromIni(path.c_str()), 0);
    Packet whole;
    source.Write(whole);
    // The bytes are taken out once, so that each case below can shorten or change its own copy.
    std::vector<uint8_t> form(whole.getBytes(), whole.getBytes() + whole.getUsedSize());

    ScopedCaptureLogger log;
    // One byte short, half, and two cuts near the very start, so the data runs out in the last
    // type, midway and around the count.
    for (size_t cut : {form.size() - 1, form.size() / 2, (size_t)5, (size_t)2})
    {
        SCOPED_TRACE(cut);
        Packet shortPacket(form.data(), (int)cut);
        LocoTable copy;
        ASSERT_EQ(copy.ReadFromIni(path.c_str()), 0);
        // A mark that the packet does not contain. If a failed read had replaced even the first
        // type, the name would be "A" again.
        copy.GetLocoType(0)->m_strName = "kept";
        EXPECT_FALSE(copy.Read(shortPacket));
        EXPECT_TRUE(shortPacket.hasError());
        ASSERT_EQ(copy.GetCount(), 2); // the table as it was
        EXPECT_EQ(copy.GetLocoType(0)->m_strName, "kept");
    }

    // A count far beyond the bytes left is refused before anything is made.
    Packet hostile;
    // Claims 30000 types with a single long behind the count.
    hostile.putWord(30000);
    hostile.putLong(0);
    LocoTable copy;
    EXPECT_FALSE(copy.Read(hostile));
    EXPECT_TRUE(hostile.hasError());
    EXPECT_TRUE(log->contains("LocoTable::Read: 30000 loco types cannot fit"));

    // A type whose index is not its place.
    std::vector<uint8_t> bytes = form;
    bytes[6] = 7; // the first type's index: after the flag byte and the count
    Packet misplaced(bytes.data(), (int)bytes.size());
    // The packet is long enough; the index alone makes it fail. Upgrades refer to types by place,
    // so an index that differs from its place is refused.
    EXPECT_FALSE(copy.Read(misplaced));
    EXPECT_TRUE(misplaced.hasError());
    EXPECT_TRUE(log->contains("LocoTable::Read: loco 0 carries index 7"));

    Packet carForm;
    cars.Write(carForm);
    Packet shortCars(carForm.getBytes(), carForm.getUsedSize() - 1);
    CCarTable carCopy;
    EXPECT_FALSE(carCopy.Read(shortCars));
    EXPECT_EQ(carCopy.GetCount(), 0);
    Packet hostileCars;
    // The word -1 is read back without sign as 65535, so a negative count falls to the same size
    // check.
    hostileCars.putWord(-1);
    EXPECT_FALSE(carCopy.Read(hostileCars));
    EXPECT_TRUE(log->contains("CCarTable::Read: 65535 car rows cannot fit"));
}

TEST_F(LocoTableTest, CarRowsByYearAndTenderSlots)
{
    // The row numbers beside the lines are the indices that the lists below are expected to hold.
    std::string text = "[CarData]\n"
                       "Coach = P 1850 1900 1\n"   // 0
                       "Mail = D 1840 1950 2\n"    // 1
                       "Caboose = C 1830 2000 3\n" // 2
                       "Oil = O 1860 2000 4\n"     // 3
                       "Cattle = B 1830 1880 5\n"  // 4
                       "Flat = X 1830 2000 6\n"    // 5 other letter: general
                       "Ship = S 1830 2000 7\n";   // 6
    for (int i = 0; i < 9; ++i)
        text += "Tender" + std::to_string(i) + " = T 1830 2000 0\n"; // 7 to 15
    ScopedCaptureLogger log;
    CCarTable cars;
    // -1 stands for a table that has not been set to a year yet.
    EXPECT_EQ(cars.GetYear(), -1);
    ASSERT_EQ(cars.ReadFromIni(WriteIni(text).c_str()), 0);
    ASSERT_EQ(cars.GetCount(), 16);
    EXPECT_EQ(cars.GetRow(3)->iKind, CAR_KIND_O);
    EXPECT_EQ(cars.GetRow(5)->iKind, CAR_KIND_OTHER);
    EXPECT_EQ(cars.GetRow(6)->iFigure3, 7);

    // Seven tender slots from slot 1; the two tenders beyond them are logged.
    EXPECT_EQ(cars.GetCarForSlot(0), nullptr);
    EXPECT_EQ(cars.GetCarForSlot(1)->strKey, "Tender0");
    EXPECT_EQ(cars.GetCarForSlot(7)->strKey, "Tender6");
    EXPECT_EQ(cars.GetCarForSlot(8), nullptr);
    EXPECT_EQ(log->count("no tender slot left"), 2);

    using List = std::vector<int32_t>;
    struct Case
    {
        int year;
        List general, coaches, oil, cattle;
    };
    // A row counts from its first year up to, but not including, its end year: Coach, 1850 to
    // 1900, is in the list for 1850 and 1899 but not for 1849 or 1900. Oil and cattle cars stand
    // in the general list as well as in their own, while coaches, mail, caboose and ship do not.
    const Case cases[] = {
        {1849, {4, 5}, {}, {}, {4}},  {1850, {4, 5}, {0}, {}, {4}}, {1879, {3, 4, 5}, {0}, {3}, {4}},
        {1899, {3, 5}, {0}, {3}, {}}, {1900, {3, 5}, {}, {3}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.year);
        cars.UpdateForYear(c.year);
        EXPECT_EQ(cars.GetYear(), c.year);
        EXPECT_EQ(cars.GetList(0), c.general);
        EXPECT_EQ(cars.GetList(CAR_KIND_P), c.coaches);
        EXPECT_EQ(cars.GetList(CAR_KIND_O), c.oil);
        EXPECT_EQ(cars.GetList(CAR_KIND_B), c.cattle);
        EXPECT_EQ(cars.GetList(CAR_KIND_D), List{1});
        EXPECT_EQ(cars.GetList(CAR_KIND_S), List{6});
        // Tenders are left out of the lists by year and are reached through their slots.
        EXPECT_TRUE(cars.GetList(CAR_KIND_TENDER).empty());
    }
    SetYear(1870);
    // Without an argument the year comes from the game time.
    cars.UpdateForYear();
    EXPECT_EQ(cars.GetYear(), 1870);

    // 0 is also the index of the first row, here Coach, so the result alone does not tell a caller
    // that the list was empty. A kind outside the lists gives the same answer.
    EXPECT_EQ(cars.PickRandomCar(CAR_KIND_M), 0); // empty list
    EXPECT_EQ(cars.PickRandomCar(99), 0);
    // The choice is random, so it is drawn twenty times and checked against the general list for
    // 1870: Oil, Cattle and Flat.
    for (int i = 0; i < 20; ++i)
    {
        int car = cars.PickRandomCar(0);
        EXPECT_TRUE(car == 3 || car == 4 || car == 5) << car;
    }

    // Takes away the rows, the yearly lists and the tender slots together, so no slot is left
    // pointing at a row that is gone.
    cars.Destroy();
    EXPECT_EQ(cars.GetCount(), 0);
    EXPECT_TRUE(cars.GetList(0).empty());
    EXPECT_EQ(cars.GetCarForSlot(1), nullptr);

    EXPECT_EQ(cars.ReadFromIni(WriteIni("[LocomotiveData]\n" + LocoLine("A", "F", 1830, 1850)).c_str()),
              CAR_TABLE_NO_ROWS);
    EXPECT_TRUE(log->contains("CarData ini section missing."));
}

// The tables inside the engine options: read with the block, in its network form, copied with it.
TEST_F(LocoTableTest, TablesTravelWithTheEngineOptions)
{
    // In 1835 A is in service and B is not yet.
    SetYear(1835);
    const std::string tables = "[LocomotiveData]\n" + LocoLine("A", "F", 1830, 1850, "b") +
                               LocoLine("B", "P", 1840, 1860) + "[CarData]\nTender = T 1800 1900 0\n";
    ASSERT_EQ(options.ReadFromIni(WriteIni(EngineIniWithoutTables() + tables).c_str()), 0);
    EXPECT_EQ(options.GetLocoTable().GetCount(), 2);
    EXPECT_EQ(options.GetCarTable().GetCount(), 1);

    Packet packet;
    options.Write(packet);
    CEngineOptions received;
    ASSERT_TRUE(received.Read(packet, CVersionedArchive::GetCurrentVersion()));
    EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
    ASSERT_EQ(received.GetLocoTable().GetCount(), 2);
    EXPECT_EQ(received.GetLocoTable().GetLocoType(0)->m_iUpgrade, 1);
    // Each type points back to its table, and that has to be the receiver's, not the sender's.
    EXPECT_EQ(received.GetLocoTable().GetLocoType(1)->GetTable(), &received.GetLocoTable());
    EXPECT_EQ(received.GetCarTable().GetCarForSlot(1)->strKey, "Tender");
    EXPECT_EQ(received.GetSignalTypeCount(), 3); // the fields after the tables stay in step
    EXPECT_EQ(received.nConstructionHaltedPenalty, 2);

    CEngineOptions copy;
    // The copy must own its types: other addresses, back pointers to its own table, and itself as
    // the owner. Otherwise its prices would follow the source's numbers.
    CEngineOptions::Copy(copy, options);
    EXPECT_EQ(copy.ComputeChecksum(), options.ComputeChecksum());
    const LocoType* a = copy.GetLocoTable().GetLocoType(0);
    EXPECT_NE(a, options.GetLocoTable().GetLocoType(0));
    EXPECT_EQ(a->GetTable(), &copy.GetLocoTable());
    EXPECT_EQ(copy.GetLocoTable().GetOwner(), &copy);
    // A copy within the game keeps a usable state, whereas a table read from a packet alone starts
    // at not yet.
    EXPECT_EQ(a->m_iState, LOCO_STATE_AVAILABLE);
    copy.nLocoCostMultiplier = 2 * options.nLocoCostMultiplier; // prices follow the copy's own numbers
    EXPECT_EQ(a->GetPurchasePrice(), 2 * options.GetLocoTable().GetLocoType(0)->GetPurchasePrice());
    // The options' checksum covers the figures inside the table, so one speed changed from 40 to
    // 41 must show.
    copy.GetLocoTable().GetLocoType(1)->m_iSpeed[0] = 41;
    EXPECT_NE(copy.ComputeChecksum(), options.ComputeChecksum());

    // A table the packet cannot hold fails the whole form.
    Packet whole;
    options.Write(whole);
    Packet cut(whole.getBytes(), whole.getUsedSize() / 2);
    CEngineOptions broken;
    EXPECT_FALSE(broken.Read(cut, CVersionedArchive::GetCurrentVersion()));

    CEngineOptions noLocos;
    // The locomotives are read before the cars, and both before the signals, and the first failure
    // ends the read with that table's code.
    EXPECT_EQ(noLocos.ReadFromIni(WriteIni(EngineIniWithoutTables()).c_str()), LOCO_TABLE_NO_TYPES);
    EXPECT_EQ(noLocos.GetSignalTypeCount(), 0); // reading stopped before the signals
    CEngineOptions noCars;
    EXPECT_EQ(noCars.ReadFromIni(
                  WriteIni(EngineIniWithoutTables() + "[LocomotiveData]\n" + LocoLine("A", "F", 1830, 1850))
                      .c_str()),
              CAR_TABLE_NO_ROWS);
    // The locomotives read before the failure stay, so options that failed to load are partly
    // filled and the code must be checked.
    EXPECT_EQ(noCars.GetLocoTable().GetCount(), 1);
}

// The main ini file shipped with the game, when the data kit has written it.
TEST_F(LocoTableTest, ShippedMainIniLinesLoad)
{
    // The path is found from this source file, two directories up from tests/world, so it does not
    // depend on where the test is run. Without the file the test is skipped, not failed.
    std::filesystem::path ini =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "data" / "GameData" / "zelto.ini";
    if (!std::filesystem::exists(ini)) GTEST_SKIP() << "no " << ini.string() << " yet";

    ScopedCaptureLogger log;
    SetYear(1800);
    LocoTable& table = options.GetLocoTable();
    ASSERT_EQ(table.ReadFromIni(ini.string().c_str()), 0);
    ASSERT_GT(table.GetCount(), 0);
    EXPECT_FALSE(log->contains("is incomplete"));
    EXPECT_FALSE(log->contains("of 7 figures"));
    EXPECT_FALSE(log->contains("returns to itself"));
    // Starts above any year in the file, so the first type replaces it.
    int earliest = 9999;
    for (int i = 0; i < table.GetCount(); ++i)
    {
        const LocoType* t = table.GetLocoType(i);
        SCOPED_TRACE(t->m_strName);
        EXPECT_FALSE(t->m_strName.empty());
        EXPECT_FALSE(t->m_strText.empty());
        EXPECT_LT(t->m_iFirstYear, t->m_iLastYear);
        EXPECT_GT(t->m_iSpeed[0] + t->m_iSpeed[1], 0);
        EXPECT_GT(t->m_iCapacity[0] + t->m_iCapacity[1], 0);
        EXPECT_GT(t->m_iPricePercent, 0);
        EXPECT_GE(t->m_iUpgrade, -1);
        EXPECT_LT(t->m_iUpgrade, table.GetCount());
        // A type must not name itself as its upgrade.
        EXPECT_NE(t->m_iUpgrade, i);
        EXPECT_EQ(t->IsElectric(), t->m_iCategory == LOCO_CATEGORY_ELECTRIC);
        earliest = std::min(earliest, t->m_iFirstYear);
    }
    SetYear(earliest);
    // The file was read as of 1800, so the states have to be brought up to the earliest first year
    // before asking for a best type.
    table.UpdateAvailability(false);
    // With nothing in service the search would fall back to the first type, whose state would then
    // be not yet.
    EXPECT_NE(table.FindBestLoco(2, false, false)->m_iState, LOCO_STATE_NOT_YET);

    CCarTable& cars = options.GetCarTable();
    ASSERT_EQ(cars.ReadFromIni(ini.string().c_str()), 0);
    EXPECT_GT(cars.GetCount(), 0);
    EXPECT_NE(cars.GetCarForSlot(1), nullptr);
    EXPECT_FALSE(log->contains("no tender slot left"));

    Packet packet;
    table.Write(packet);
    cars.Write(packet);
    LocoTable copy;
    CCarTable carCopy;
    ASSERT_TRUE(copy.Read(packet));
    ASSERT_TRUE(carCopy.Read(packet));
    // Writing the copies again and comparing bytes covers every field the packet carries, without
    // naming them one by one.
    Packet again;
    copy.Write(again);
    carCopy.Write(again);
    // Checked first and as an assertion, so that the comparison below does not run past the
    // shorter packet.
    ASSERT_EQ(again.getUsedSize(), packet.getUsedSize());
    EXPECT_EQ(std::memcmp(again.getBytes(), packet.getBytes(), (size_t)packet.getUsedSize()), 0);
}

} // namespace
