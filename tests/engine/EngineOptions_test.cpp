// Engine options against real main-ini files: every section read, the terrain rules, the error
// codes and where reading stops, the network form in both directions and for older senders, a
// short or hostile packet, the copy, the manager cost and the dump with its checksum.
#include "engine/EngineOptions.h"

#include "engine/GameOptions.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/engine/EngineIniText.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Each test builds its own options object, mostly by writing generated ini text to a temporary
// file and reading that back, and then checks fields, packet bytes, log lines or checksums. The
// serialized form doubles as the measure of equality: two objects count as equal when Write gives
// the same bytes for both. Tests of damaged and older packets start from such a form and cut,
// patch or rebuild it, so they depend on the order and size of the fields that Write puts out.
// This constant is the version for reading a form that Write has just made.
const uint32_t kCurrent = CVersionedArchive::GetCurrentVersion();

// Gives each test its own temporary directory along with helpers for the two representations, ini
// file and packet bytes. Both helpers return values that stay valid after their locals are gone.
class EngineOptionsTest : public ::testing::Test
{
protected:
    std::string WriteIni(const std::string& text)
    {
        // The name is fixed, so a second call within one test writes to the same path. A file must
        // therefore be read before the next one is written, as the loop over the error cases does.
        std::string path = m_dir.file("zelto.ini");
        WriteWholeFile(path, text);
        return path;
    }

    std::vector<uint8_t> FormOf(const CEngineOptions& options)
    {
        Packet packet;
        options.Write(packet);
        // Copies just the used bytes, so spare room in the packet's buffer cannot affect a
        // comparison.
        return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
    }

    TempDir m_dir;
};

TEST_F(EngineOptionsTest, DefaultsOfTheConstructor)
{
    CEngineOptions options;
    EXPECT_EQ(options.nTunnelCostMultiplier, 50);
    EXPECT_EQ(options.nManagerCostPerMonth, 25000);
    EXPECT_EQ(options.nManagerMinimumHireMonths, 2);
    EXPECT_FLOAT_EQ(options.m_nOnTheWayThresholdSingleTile, 0.7f);
    // Both thresholds start at 0.7, so after a file is read only the multi-tile value, 0.55, can
    // prove that its key was used.
    EXPECT_FLOAT_EQ(options.m_nOnTheWayThresholdMultiTile, 0.7f);
    EXPECT_EQ(options.m_iShortlineNoMoneyMonths, 60);
    EXPECT_EQ(options.nBuildShortlineCost, 2000000);
    EXPECT_EQ(options.nConstructionHaltedPenalty, 1);
    EXPECT_EQ(options.GetSignalTypeCount(), 0);
    EXPECT_EQ(options.GetSignalType(0), nullptr);
    for (int i = 0; i < kModifierDecadeCount; ++i)
    {
        EXPECT_EQ(options.nTrafficModifiers[i], 100);
        EXPECT_EQ(options.nTariffModifiers[i], 100);
    }
}

TEST_F(EngineOptionsTest, ReadsEverySection)
{
    CEngineOptions options;
    // Zero means that every step succeeded. The assertion ends the test here, because after a
    // failure the later fields would hold defaults and each check below would fail for the same
    // reason.
    ASSERT_EQ(options.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);

    EXPECT_EQ(options.nStationCostNew, 50000);
    EXPECT_EQ(options.nTrackCostPerTrafficMile100s, 7);
    EXPECT_EQ(options.nTrainMaintenanceMultiplier_InPool, 51);
    EXPECT_EQ(options.nMilesPerGameSquare, 4);
    EXPECT_EQ(options.nLocoScrapValue, 15);
    // Index 0 takes the PASS_ key and index 1 the FRT_ key; the other two-entry cargo arrays
    // follow the same order.
    EXPECT_EQ(options.nCargoExpirationBase[0], 11);
    EXPECT_EQ(options.nCargoExpirationBase[1], 12);
    EXPECT_EQ(options.nCargoExpireInRoutePercentage[1], 26);
    EXPECT_EQ(options.nCG_PopulationDivisor[1], 2000);
    EXPECT_EQ(options.nCG_RateMultiplier, 103);
    EXPECT_EQ(options.nCG_PopulationThresholds[0][9], 10);
    EXPECT_EQ(options.nCG_PopulationThresholds[1][9], -100);
    EXPECT_EQ(options.nTunnelCostMultiplier, 60);
    EXPECT_EQ(options.nManagerCostPerMonth, 25000); // key missing: the default stays
    EXPECT_EQ(options.nManagerMinimumHireMonths, 6);
    EXPECT_EQ(options.nElectrificationDateAvailable, 1905);
    EXPECT_EQ(options.nExtraTracks[3], 310);
    EXPECT_EQ(options.nBuildShortlineCost, 3000000);
    EXPECT_EQ(options.nConstructionHaltedPenalty, 2);
    EXPECT_EQ(options.m_iShortlineNoMoneyMonths, 48);
    EXPECT_FLOAT_EQ(options.m_nOnTheWayThresholdSingleTile, 0.7f);
    EXPECT_FLOAT_EQ(options.m_nOnTheWayThresholdMultiTile, 0.55f);

    // One entry per decade 1830 ... 2030; a missing key is 100.
    EXPECT_EQ(options.nTrafficModifiers[0], 50);
    // The index is (year - 1830) / 10, so 1900 lands in entry 7 and 2030 in the last one, 20.
    EXPECT_EQ(options.nTrafficModifiers[7], 150);
    EXPECT_EQ(options.nTrafficModifiers[1], 100);
    EXPECT_EQ(options.nPassengerModifiers[20], 75);
    EXPECT_EQ(options.nTariffModifiers[1], 90);
    // The freight section has a header but no keys, so its entries come out as 100.
    EXPECT_EQ(options.nFreightModifiers[10], 100);

    // Run costs: percent x miles / 100, truncated.
    EXPECT_EQ(options.terrainRunCostsPct[3], 333);
    // 333 * 4 / 100 is 13.32 and becomes 13; the next line has 9999 * 4 / 100 = 399.96, which
    // becomes 399. Rounding to nearest would give 400 there.
    EXPECT_EQ(options.terrainRunCosts[3], 13);
    EXPECT_EQ(options.terrainRunCosts[6], 399);

    // Tunnel rows; the third gives three numbers and is never available.
    EXPECT_EQ(options.tunnelData[0].iYear, 1850);
    EXPECT_EQ(options.tunnelData[1].iRunType, 4);
    // A row short of its fourth number is discarded whole: the 1890 and 2000000 in the file do not
    // survive, and the placeholder figures take their place.
    EXPECT_EQ(options.tunnelData[2].iYear, 9999);
    EXPECT_EQ(options.tunnelData[2].iCost, 9999999);
    EXPECT_EQ(options.tunnelData[2].iWork, 0);
    EXPECT_EQ(options.tunnelData[2].iRunType, -1);

    // Signal types in file order; a line short of six figures leaves the rest 0.
    ASSERT_EQ(options.GetSignalTypeCount(), 3);
    // The key itself is the name of the signal type, and the space inside it must be kept.
    EXPECT_STREQ(options.GetSignalType(1)->szName, "Block Signals");
    EXPECT_EQ(options.GetSignalType(1)->iSpeedCap, 60);
    // CTC has five figures. The fifth, 120, is the speed factor, and the absent sixth leaves the
    // cap at 0.
    EXPECT_EQ(options.GetSignalType(2)->iSpeedFactor, 120);
    EXPECT_EQ(options.GetSignalType(2)->iSpeedCap, 0);
    // The valid range is 0 to count - 1; an index just past either end gives a null pointer
    // instead of a record.
    EXPECT_EQ(options.GetSignalType(3), nullptr);
    EXPECT_EQ(options.GetSignalType(-1), nullptr);
}

TEST_F(EngineOptionsTest, TerrainRecords)
{
    CEngineOptions options;
    ASSERT_EQ(options.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);

    // A reference into the options, not a copy, so the check after SetMilesPerGameSquare sees the
    // recomputed figure through it.
    const TerrainTypeRecord& grass = options.terrainPieces[TERRAIN_TYPE_GRASS];
    EXPECT_EQ(grass.dwType, 4);
    // The raw figures are per mile: 100 + 10 * 4 = 140 for land and 50 + 4 = 54 for work. With 4
    // miles to a square, the per-tile figures become 560 and 216.
    EXPECT_EQ(grass.iCostToBuyROWRaw, 140);
    EXPECT_EQ(grass.iWUToBuildTrackRaw, 54);
    EXPECT_EQ(grass.iCostToBuyROWPerTile, 560);
    EXPECT_EQ(grass.iWUToBuildTrackPerTile, 216);
    EXPECT_EQ(grass.iTerrainRunType, 4);
    EXPECT_EQ(grass.iCostTrackMaintenance, 5);
    EXPECT_EQ(grass.fSignpostAllowed, 0);
    EXPECT_EQ(grass.fCityAllowed, 1);
    EXPECT_EQ(grass.cRandomSubtypes, 4);
    EXPECT_EQ(grass.cRandomSeries, 1);
    EXPECT_EQ(grass.iExitTable, 4);
    EXPECT_EQ(grass.iMetaTable, -4);

    // Resource marks: upper case 2, lower case 1, C G T O M F P in bytes 1-7; anything else
    // marks byte 0 alone.
    const uint8_t cg[8] = {0, 2, 1, 0, 0, 0, 0, 0};
    const uint8_t all[8] = {0, 1, 2, 2, 2, 2, 2, 2};
    const uint8_t dash[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(grass.cResources, cg, 8), 0);
    EXPECT_EQ(std::memcmp(options.terrainPieces[TERRAIN_TYPE_FARM].cResources, all, 8), 0);
    EXPECT_EQ(std::memcmp(options.terrainPieces[TERRAIN_TYPE_HILLS_1].cResources, dash, 8), 0);

    // Record 0 takes the cheapest land (woods) and the least work (swamp) of the others.
    EXPECT_EQ(options.terrainPieces[0].iCostToBuyROWRaw, 60);
    EXPECT_EQ(options.terrainPieces[0].iWUToBuildTrackRaw, 30);
    EXPECT_EQ(options.terrainPieces[0].iCostToBuyROWPerTile, 240);
    EXPECT_EQ(options.terrainPieces[0].dwType, 0);

    // Changing the scale has to redo the per-tile figures from the raw ones: 140 * 10 = 1400, and
    // for record 25, (50 + 25) * 10 = 750. Scaling the old per-tile values by 10 would give 5600
    // for the first.
    options.SetMilesPerGameSquare(10);
    EXPECT_EQ(grass.iCostToBuyROWPerTile, 1400);
    EXPECT_EQ(options.terrainPieces[25].iWUToBuildTrackPerTile, 750);
}

TEST_F(EngineOptionsTest, ErrorCodesAndWhereReadingStops)
{
    struct Case
    {
        const char* name;
        std::string text;
        int code;
    };
    std::string good = EngineIniText();
    // Each text differs from the good one in a single respect, so the returned code can be tied to
    // that fault. A line with too few values and a line that is absent share one code, as do an
    // empty signal section and a missing one.
    const Case cases[] = {
        {"nine thresholds",
         ReplaceIniLine(good, "CARGO_GENERATOR_POPULATION_THRESHOLD_FRT",
                        "CARGO_GENERATOR_POPULATION_THRESHOLD_FRT=1 2 3 4 5 6 7 8 9"),
         ENGINE_OPTIONS_BAD_THRESHOLDS},
        {"no threshold line", ReplaceIniLine(good, "CARGO_GENERATOR_POPULATION_THRESHOLD_PASS", ""),
         ENGINE_OPTIONS_BAD_THRESHOLDS},
        {"terrain without its word",
         ReplaceIniLine(good, "TERRAIN_TYPE_OCEAN", "TERRAIN_TYPE_OCEAN=1 2 3 4 5 6 7 8 9 10"),
         ENGINE_OPTIONS_BAD_TERRAIN},
        {"terrain with a bad figure",
         ReplaceIniLine(good, "TERRAIN_TYPE_OCEAN", "TERRAIN_TYPE_OCEAN=1 2 3 x 5 6 7 8 9 10 C"),
         ENGINE_OPTIONS_BAD_TERRAIN},
        {"no signal section", ReplaceIniLine(good, "[SignalData]", "[NotSignals]"),
         ENGINE_OPTIONS_NO_SIGNALS},
        {"empty signal section",
         ReplaceIniLine(ReplaceIniLine(ReplaceIniLine(good, "Timetable", ""), "Block Signals", ""),
                        "CTC=", ""),
         ENGINE_OPTIONS_NO_SIGNALS},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEngineOptions options;
        EXPECT_EQ(options.ReadFromIni(WriteIni(c.text).c_str()), c.code);
        // Fields of the first steps are read, later ones keep their defaults.
        EXPECT_EQ(options.nStationCostNew, 50000);
        // The file says 3000000 here and 100 for the first extra track. Finding 2000000 and 0
        // shows that these are read after the steps that fail, so an early return leaves them
        // untouched.
        EXPECT_EQ(options.nBuildShortlineCost, 2000000);
        EXPECT_EQ(options.nExtraTracks[0], 0);
    }

    CEngineOptions missing;
    // An absent file is reported through the first check that needs a value, the threshold list,
    // and has no code of its own. Keys looked up before that fall back to their defaults.
    EXPECT_EQ(missing.ReadFromIni(m_dir.file("absent.ini").c_str()), ENGINE_OPTIONS_BAD_THRESHOLDS);
    EXPECT_EQ(missing.nManagerCostPerMonth, 25000);
    EXPECT_EQ(missing.nTunnelCostMultiplier, 50);
}

TEST_F(EngineOptionsTest, PacketRoundTrip)
{
    CEngineOptions source;
    ASSERT_EQ(source.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);
    Packet packet;
    source.Write(packet);
    EXPECT_EQ(packet.getBytes()[1], 12); // the form's marker after the flag byte

    CEngineOptions copy;
    // A wrong value set beforehand, so that the 4 expected below can only come from the packet.
    copy.nMilesPerGameSquare = 99;
    ASSERT_TRUE(copy.Read(packet, kCurrent));
    EXPECT_FALSE(packet.hasError());
    // The read must stop exactly at the end. Leftover bytes would mean that Read and Write
    // disagree on the layout, even if the fields checked here happened to match.
    EXPECT_EQ(packet.getGetIndex(), packet.getUsedSize());
    EXPECT_EQ(FormOf(copy), FormOf(source));

    EXPECT_EQ(copy.nMilesPerGameSquare, 4);
    EXPECT_EQ(copy.terrainPieces[TERRAIN_TYPE_GRASS].iCostToBuyROWPerTile, 560); // recomputed
    // -4 travels as the byte 0xFC; widened without its sign it would come back as 252.
    EXPECT_EQ(copy.terrainPieces[TERRAIN_TYPE_GRASS].iMetaTable, -4);            // chars sign-extended
    EXPECT_EQ(copy.terrainPieces[TERRAIN_TYPE_GRASS].fCityAllowed, 1);
    EXPECT_EQ(std::memcmp(copy.terrainPieces[5].cResources, source.terrainPieces[5].cResources, 8), 0);
    EXPECT_FLOAT_EQ(copy.m_nOnTheWayThresholdSingleTile, 0.7f);
    EXPECT_FLOAT_EQ(copy.m_nOnTheWayThresholdMultiTile, 0.55f);
    ASSERT_EQ(copy.GetSignalTypeCount(), 3);
    EXPECT_STREQ(copy.GetSignalType(1)->szName, "Block Signals");
    // 9999999 does not fit in 16 bits, so this also shows that the current form sends tunnel rows
    // as longs.
    EXPECT_EQ(copy.tunnelData[2].iCost, 9999999);
    EXPECT_EQ(copy.nTrafficModifiers[7], 150);
    EXPECT_EQ(copy.nPassengerModifiers[20], 75);
    EXPECT_EQ(copy.nConstructionHaltedPenalty, 2);
    EXPECT_EQ(copy.ComputeChecksum(), source.ComputeChecksum());
}

TEST_F(EngineOptionsTest, ShortOrHostilePacketFailsVisibly)
{
    ScopedCaptureLogger log;
    CEngineOptions source;
    ASSERT_EQ(source.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);
    std::vector<uint8_t> form = FormOf(source);

    // The three lengths break the read at different depths: in the very last field, in the middle
    // of the form, and within the first few bytes.
    for (size_t cut : {form.size() - 1, form.size() / 2, (size_t)3})
    {
        SCOPED_TRACE(cut);
        Packet shortPacket(form.data(), (int)cut);
        CEngineOptions copy;
        EXPECT_FALSE(copy.Read(shortPacket, kCurrent));
        EXPECT_TRUE(shortPacket.hasError());
    }

    // A signal count far beyond the bytes left is refused before any table is made. Every
    // field before the count has a fixed size; after it come the signals, 12 tunnel longs,
    // 6 longs, and the modifier block.
    std::vector<uint8_t> bytes = form;
    // The locomotive and car tables before the count are the only other fields of varying size.
    Packet tables, noTables;
    source.GetLocoTable().Write(tables);
    source.GetCarTable().Write(tables);
    CEngineOptions().GetLocoTable().Write(noTables);
    CEngineOptions().GetCarTable().Write(noTables);
    // Works out where the signal count starts. An options object without signals has its count
    // directly before the fixed tail, so its size less that tail gives the place, once the size
    // difference of the two tables is added. The tail, with the count included, is 4 + 48 + 24 + 2
    // + 21 * 8 = 246 bytes. A field added to the end of the form must be added to this sum.
    size_t countAt = FormOf(CEngineOptions()).size() + tables.getUsedSize() - noTables.getUsedSize() -
                     (4 + 12 * 4 + 6 * 4 + 2 + kModifierDecadeCount * 8);
    // The largest positive 32-bit number, high byte first. A negative count would be a different
    // case; this one passes a sign check and has to be caught against the bytes that remain.
    const uint8_t huge[4] = {0x7f, 0xff, 0xff, 0xff};
    std::memcpy(bytes.data() + countAt, huge, 4);
    Packet hostile(bytes.data(), (int)bytes.size());
    CEngineOptions copy;
    EXPECT_FALSE(copy.Read(hostile, kCurrent));
    EXPECT_TRUE(hostile.hasError());
    EXPECT_EQ(copy.GetSignalTypeCount(), 0);
    EXPECT_TRUE(log->contains("signal types cannot fit"));
}

// Older senders: tunnel rows as words, no halted penalty, no or a smaller modifier block.
TEST_F(EngineOptionsTest, OlderSendersForms)
{
    CEngineOptions source;
    ASSERT_EQ(source.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);
    std::vector<uint8_t> form = FormOf(source);
    // The tail after the signal table: 12 longs of tunnel rows, 4 extra tracks, 2 influence
    // longs, then the word count and 21 entries of four words.
    size_t tail = 12 * 4 + 6 * 4 + 2 + kModifierDecadeCount * 8;
    // Everything up to and including the signal table is the same in old and new forms, so it is
    // reused, and only the 242 bytes of tail are rebuilt.
    int head = (int)(form.size() - tail);

    // Builds a packet in an older form: the shared head, tunnel rows in words, then the optional
    // parts. A modifierEntries of -1 leaves out the block together with its count word, which
    // differs from sending a count of 0. The caller owns the returned packet and deletes it.
    auto withTail = [&](bool penalty, int modifierEntries, bool allFour)
    {
        Packet* packet = new Packet(form.data(), head);
        // Later puts must continue behind the copied head and not write over it.
        packet->setPutIndex(head);
        for (const TunnelDataRow& row : source.tunnelData)
        {
            packet->putWord((int16_t)row.iYear);
            // A cost such as 500000 loses its upper bits in a word, so the tests below check the
            // year and run type of these rows but not the cost.
            packet->putWord((int16_t)row.iCost);
            packet->putWord((int16_t)row.iWork);
            packet->putByte((uint8_t)row.iRunType);
        }
        for (int32_t tracks : source.nExtraTracks)
            packet->putLong(tracks);
        packet->putLong(source.nBuildShortlineCost);
        // 7 differs from both the default of 1 and the 2 in the ini file, so its source is
        // unmistakable.
        if (penalty) packet->putLong(7);
        if (modifierEntries >= 0)
        {
            packet->putWord((int16_t)modifierEntries);
            for (int i = 0; i < modifierEntries; ++i)
            {
                // Values rise with the index, so entry 20 must read back as 220; a shift by one
                // entry would show.
                packet->putWord((int16_t)(200 + i));
                if (allFour)
                    for (int k = 0; k < 3; ++k)
                        packet->putWord(300);
            }
        }
        return packet;
    };

    {
        SCOPED_TRACE("0.0.5.28: no penalty, no modifiers");
        Packet* packet = withTail(false, -1, false);
        CEngineOptions copy;
        // Set to something other than the default, so that a read which resets the passenger
        // modifiers to 100 would be noticed when the sender has none to give.
        copy.nPassengerModifiers[3] = 55;
        ASSERT_TRUE(copy.Read(*packet, CVersionedArchive::MakeVersion(0, 0, 5, 28)));
        EXPECT_EQ(packet->getGetIndex(), packet->getUsedSize());
        EXPECT_EQ(copy.tunnelData[0].iYear, 1850);
        EXPECT_EQ(copy.tunnelData[1].iRunType, 4);
        EXPECT_EQ(copy.nConstructionHaltedPenalty, 1);
        EXPECT_EQ(copy.nTrafficModifiers[0], 100);
        EXPECT_EQ(copy.nPassengerModifiers[3], 55);
        delete packet;
    }
    {
        SCOPED_TRACE("0.0.5.40: traffic words only");
        Packet* packet = withTail(true, kModifierDecadeCount, false);
        CEngineOptions copy;
        ASSERT_TRUE(copy.Read(*packet, CVersionedArchive::MakeVersion(0, 0, 5, 40)));
        EXPECT_EQ(packet->getGetIndex(), packet->getUsedSize());
        EXPECT_EQ(copy.nConstructionHaltedPenalty, 7);
        EXPECT_EQ(copy.nTrafficModifiers[20], 220);
        // With a single word per entry, the other three tables keep their 100. Reading four words
        // here would also run past the end of the packet.
        EXPECT_EQ(copy.nTariffModifiers[20], 100);
        delete packet;
    }
    {
        SCOPED_TRACE("0.0.6.1 with 25 entries: the extra ones are read and dropped");
        Packet* packet = withTail(true, 25, true);
        CEngineOptions copy;
        ASSERT_TRUE(copy.Read(*packet, CVersionedArchive::MakeVersion(0, 0, 6, 1)));
        // Only 21 of the 25 entries can be stored, yet all must be consumed; otherwise whatever
        // follows in a stream would be read from the wrong place.
        EXPECT_EQ(packet->getGetIndex(), packet->getUsedSize());
        EXPECT_EQ(copy.nTrafficModifiers[20], 220);
        EXPECT_EQ(copy.nFreightModifiers[20], 300);
        delete packet;
    }
}

TEST_F(EngineOptionsTest, CopyIsDeep)
{
    CEngineOptions source;
    ASSERT_EQ(source.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);
    CEngineOptions dest;
    CEngineOptions::Copy(dest, source);
    EXPECT_EQ(FormOf(dest), FormOf(source));
    EXPECT_EQ(dest.terrainPieces[4].iCostToBuyROWPerTile, 560);
    ASSERT_EQ(dest.GetSignalTypeCount(), 3);
    // Equal contents at different addresses: a shared signal table would pass the byte comparison
    // above.
    EXPECT_NE(dest.GetSignalType(0), source.GetSignalType(0));

    // Recomputes the source's per-tile costs at 1 mile, which would turn the copy's 560 into 140
    // if the records were shared.
    source.SetMilesPerGameSquare(1);
    EXPECT_EQ(dest.terrainPieces[4].iCostToBuyROWPerTile, 560);
}

TEST_F(EngineOptionsTest, ChecksumFollowsTheFields)
{
    CEngineOptions a, b;
    ASSERT_EQ(a.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);
    CEngineOptions::Copy(b, a);
    EXPECT_EQ(a.ComputeChecksum(), b.ComputeChecksum());

    // A change in the final field proves that the checksum covers the form to its end and does not
    // stop early.
    b.nTariffModifiers[20] = 101; // the last field of the form
    EXPECT_NE(a.ComputeChecksum(), b.ComputeChecksum());
    // Copying again undoes the first change, so the next difference is due to the resource byte
    // alone.
    CEngineOptions::Copy(b, a);
    b.terrainPieces[7].cResources[3] = 1;
    EXPECT_NE(a.ComputeChecksum(), b.ComputeChecksum());
}

TEST_F(EngineOptionsTest, DumpLogsEveryFieldAndTheChecksum)
{
    CEngineOptions options;
    ASSERT_EQ(options.ReadFromIni(WriteIni(EngineIniText()).c_str()), 0);
    // Must run before the capture logger exists, because the point is that the checksum does not
    // depend on anyone listening.
    uint32_t quiet = options.DumpAndChecksum(); // no logger: the checksum alone

    ScopedCaptureLogger log;
    uint32_t checksum = options.DumpAndChecksum();
    EXPECT_EQ(checksum, quiet);
    EXPECT_EQ(checksum, options.ComputeChecksum());
    std::vector<std::string> lines = log->texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Dumping engine options:");
    // The log prints the checksum as a signed number, so a value with the top bit set appears
    // negative; the cast makes the expected text agree.
    EXPECT_EQ(lines.back(), "End of engine options, checksum: " + std::to_string((int)checksum));
    EXPECT_TRUE(log->contains("   nStationCostNew 50000"));
    EXPECT_TRUE(log->contains("   nCG_PopulationThresholds[1] 10 20 30 40 50 60 70 80 90 -100"));
    EXPECT_TRUE(log->contains("   nCargoExpirationBase[] 11 12"));
    EXPECT_TRUE(log->contains("   terrainRunCosts[]  4 6 8 13 16 20 399"));
    // The ini text fills records 0 to 25, but the dump also lists those beyond them.
    EXPECT_TRUE(log->contains("   terrainPieces[27]"));
    EXPECT_TRUE(log->contains("      iMetaTable -4"));
    EXPECT_TRUE(log->contains("   m_nOnTheWayThresholdMultiTile 0.550000"));
    EXPECT_TRUE(log->contains("   cNumSignalTypes 3"));
    EXPECT_EQ(log->count("      dwType "), kTerrainRecordCount);
    for (const CapturedLine& line : log->lines())
        EXPECT_EQ(line.level, LOG_INFO);
}

TEST_F(EngineOptionsTest, ManagerCostByDifficulty)
{
    CEngineOptions options;
    CGameOptions game;
    struct Case
    {
        int difficulty;
        bool computer;
        int cost;
    };
    // The base is the default 25000. A human player pays 10, 50 and 100 percent at difficulties 0,
    // 1 and 4; a computer player pays 50, 25 and 0 percent at 0, 1 and 2. Values outside the
    // range, 7 and -1, charge the full amount to either.
    const Case cases[] = {
        {0, false, 2500}, {1, false, 12500}, {4, false, 25000}, {0, true, 12500},
        {1, true, 6250},  {2, true, 0},      {7, false, 25000}, {-1, true, 25000},
    };
    for (const Case& c : cases)
    {
        game.Difficulty = c.difficulty;
        EXPECT_EQ(options.GetManagerCostPerMonth(c.computer, &game), c.cost)
            << c.difficulty << " " << c.computer;
    }
    // With no game options there is no difficulty to look up, so even a computer player is charged
    // the full amount.
    EXPECT_EQ(options.GetManagerCostPerMonth(true, nullptr), 25000);
}

} // namespace
