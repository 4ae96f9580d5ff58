// The mapgen command as the build runs it: real files in, a map archive out, the dump back; bad
// input ends with a message naming the file and line and writes nothing.
#include "tools/datakit/MapGenCommand.h"

#include "tests/support/TempDir.h"
#include "tests/tools/MapFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// Calls runMapgen in-process with the arguments a command line would give, on description and city
// files written to a temporary directory, and checks the exit code, the two output texts and the
// map file. The codes are 0 for success, also with warnings, 1 for input that cannot be used and 2
// for wrong arguments. Generated maps are read back through the command's own --dump.
bool contains(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

// Puts the program name in front, as in a real argv. That insertion has to come before the
// pointers are collected, since it moves the strings they point into; args then outlives the call.
// Both texts are emptied so that checks see this run's output alone.
int run(std::vector<std::string> args, std::string& out, std::string& err)
{
    args.insert(args.begin(), "mapgen");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    out.clear();
    err.clear();
    return runMapgen((int)argv.size(), argv.data(), out, err);
}

// A 30 x 20 map with a rectangular coast, a ridge down x = 20 and a region border down x = 10 that
// parts west from east. The tests' city positions and expected counts depend on these numbers.
const char kDescription[] = "format 1\nseed 5\nsize 30 20\n"
                            "coast\n  1,1 29,1 29,19 1,19\nend\n"
                            "mountains height=2 width=5\n  20,3 20,17\nend\n"
                            "border id=2 region\n  10,1 10,18\nend\n";

} // namespace

TEST(MapGenCommand, GeneratesAndDumpsAMap)
{
    TempDir dir;
    const std::string description = dir.file("small.terrain"), cities = dir.file("small.pmp"),
                      map = dir.file("small.gmp");
    WriteWholeFile(description, kDescription);
    WriteWholeFile(cities, fixtureCityFile({"West", "East"}, {"None", "S1"},
                                           {{"WES", "S1", "West", {5, 5}}, {"EAS", "S1", "East", {20, 10}}}));
    std::string out, err;
    ASSERT_EQ(run({description, cities, map}, out, err), 0) << err;
    EXPECT_TRUE(err.empty()) << err;
    // The one tile made fit matches EAS at (20,10), which stands on the ridge line from (20,3) to
    // (20,17); WES at (5,5) is far from it.
    EXPECT_TRUE(contains(out, "mapgen: wrote " + map +
                                  ": 30 x 20 tiles, 2 cities, 1 city tiles made fit for a city, "
                                  "0 warnings\n"))
        << out;
    const std::string first = ReadWholeFile(map);
    ASSERT_FALSE(first.empty());

    // Again, over the old file: the same bytes.
    ASSERT_EQ(run({description, cities, map}, out, err), 0) << err;
    EXPECT_EQ(ReadWholeFile(map), first);

    ASSERT_EQ(run({"--dump", map}, out, err), 0) << err;
    EXPECT_TRUE(contains(out, "Version: 1.0.0.29"));
    EXPECT_TRUE(contains(out, "Grid: 30 x 20 tiles"));
    EXPECT_TRUE(contains(out, "TERRAIN_TYPE_MOUNTAIN_2"));
    // The border line runs from (10,1) to (10,18) with both ends included, hence 18 tiles.
    EXPECT_TRUE(contains(out, "  region border 2 (mark 2): 18 tiles, x 10..10, y 1..18\n")) << out;
}

TEST(MapGenCommand, WarningsNameTheCityFileLine)
{
    TempDir dir;
    WriteWholeFile(dir.file("a.terrain"), kDescription);
    // Both cities west of the border but of different regions: their fills collide.
    WriteWholeFile(dir.file("a.pmp"),
                   fixtureCityFile({"West", "East"}, {"None", "S1"},
                                   {{"WES", "S1", "West", {5, 5}}, {"EAS", "S1", "East", {6, 6}}}));
    std::string out, err;
    ASSERT_EQ(run({dir.file("a.terrain"), dir.file("a.pmp"), dir.file("a.gmp")}, out, err), 0) << err;
    EXPECT_TRUE(contains(err, dir.file("a.pmp") + ":26: warning: regions 0 (West) and 1 (East) collide"))
        << err;
    EXPECT_TRUE(contains(out, "warnings"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.gmp")));
}

TEST(MapGenCommand, BadInputWritesNothing)
{
    TempDir dir;
    const std::string map = dir.file("out.gmp");
    WriteWholeFile(dir.file("good.terrain"), kDescription);
    // The stray x is on the sixth line, inside the coast block, which is the line the message must
    // name.
    WriteWholeFile(dir.file("bad.terrain"), "format 1\nseed 5\nsize 30 20\ncoast\n  1,1 29,1\n  x\nend\n");
    WriteWholeFile(dir.file("good.pmp"), fixtureCityFile({"R"}, {"None", "S"}, {}));
    WriteWholeFile(dir.file("bad.pmp"), "not a city file\n");
    std::string out, err;

    EXPECT_EQ(run({dir.file("bad.terrain"), dir.file("good.pmp"), map}, out, err), 1);
    EXPECT_TRUE(contains(err, dir.file("bad.terrain") + ":6: error: 'x' is not a point")) << err;

    EXPECT_EQ(run({dir.file("missing.terrain"), dir.file("good.pmp"), map}, out, err), 1);
    EXPECT_TRUE(contains(err, "missing.terrain: error: cannot open the file")) << err;

    EXPECT_EQ(run({dir.file("good.terrain"), dir.file("missing.pmp"), map}, out, err), 1);
    EXPECT_TRUE(contains(err, "missing.pmp: error: cannot open the file")) << err;

    EXPECT_EQ(run({dir.file("good.terrain"), dir.file("bad.pmp"), map}, out, err), 1);
    EXPECT_TRUE(contains(err, "bad.pmp:1: error: the first line must begin with \"NORM\"")) << err;

    // All four failed runs were given this same output path, so one check covers them.
    EXPECT_FALSE(std::filesystem::exists(map));

    // The dump's findings about a readable but unsuitable file go to out; a file that cannot be
    // opened is reported in err.
    EXPECT_EQ(run({"--dump", dir.file("good.terrain")}, out, err), 1);
    EXPECT_TRUE(contains(out, "Problem: not a map archive"));
    EXPECT_EQ(run({"--dump", dir.file("none.gmp")}, out, err), 1);
    EXPECT_TRUE(contains(err, "cannot open the file"));
}

TEST(MapGenCommand, UsageErrors)
{
    std::string out, err;
    // The last two cases have three arguments, as a proper generating call does, so the count
    // alone cannot reject them: the leading option must be noticed. Taken as file names they would
    // not end with code 2.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--dump"}, {"a", "b"}, {"a", "b", "c", "d"}, {"--dump", "a", "b"}, {"--help", "b", "c"}})
    {
        EXPECT_EQ(run(args, out, err), 2);
        EXPECT_TRUE(contains(err, "usage: mapgen <description> <city file> <out.gmp>"));
    }
}
