// The locomotive and car tables: their ini lines, the yearly availability pass with its news, the
// choice of best, fastest and upgrade types, retiring a type, and the packet forms in which the
// host's tables reach the other machines.
//
// The packet forms carry every figure that comes from the ini file at the width of its field (32
// bits): written as single bytes, a speed above 127, a picture frame above 255 or the index of a
// type beyond the 256th would reach the clients changed, and their tables would differ from the
// host's. The letter codes (kind, category, tender slot, the not-freight flag) keep their bytes;
// they never leave 0 to 3.
#include "world/LocoTable.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "lib/VaspIniFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

// ReadFromIni copies the owner's run costs into each type index by index, so the two counts have
// to agree or the loop would mix up terrains or run past an array.
static_assert(kLocoTerrainRunTypes == TERRAIN_RUN_TYPE_COUNT, "one terrain percentage per run type");

namespace
{

// Answers when no world is installed, which lets GetLocoWorld return a reference that callers such
// as ScrapAllLocos use without a null check.
CLocoWorld s_noWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CLocoWorld*>> s_world;

// The least a type takes in an untyped packet: longs, two empty strings, bytes and a bool.
constexpr int kMinLocoTypeBytes =
    4 + 2 + 2 + 1 + 2 * 3 * 4 + 3 * 4 + 1 + 2 * 4 + 1 + kLocoTerrainRunTypes * 4 + 4 + 4 + 4 + 1 + 1;
// One row at its smallest: the index (4), the kind byte (1), an empty key (2) and three longs
// (12), 19 bytes in all. Any change to the fields in CCarTable::Write has to be made here too, or
// Read could refuse a valid packet.
constexpr int kMinCarRowBytes = 4 + 1 + 2 + 3 * 4;
constexpr int kTenderSlotBytes = kCarTenderSlots * 4;

// Marks the packet failed, as a read past its end does, so its reader sees the form did not fit.
void FailPacket(Packet& packet)
{
    // Asks for one byte more than is left: with 100 bytes used and 40 consumed it requests 61,
    // which cannot be met. Both table readers use this so that their caller finds the packet in
    // error.
    packet.getRawData(nullptr, packet.getUsedSize() - packet.getGetIndex() + 1);
}

int Remaining(const Packet& packet)
{
    return packet.getUsedSize() - packet.getGetIndex();
}

// Drops blanks and tabs at both ends and keeps those inside. A text of blanks alone comes back
// empty; without that early return the npos start would reach substr.
std::string Trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // Different lengths settle it at once, and the loop below can then index both texts with one
    // counter. The casts to unsigned char matter because tolower is undefined for negative values
    // other than EOF.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// The pair of the section whose key, blanks around it dropped, equals the name ignoring case.
int FindTrimmedKey(const CVaspIniFile& ini, int section, const std::string& name)
{
    // The scan stops at the first match, so of two keys that differ only in case or surrounding
    // blanks the earlier one is used. A key whose name cannot be read is passed over rather than
    // ending the search.
    int count = ini.GetKeyCount(section);
    for (int i = 0; i < count; ++i)
    {
        std::string key;
        if (ini.GetKeyName(section, i, key) == INI_OK && EqualNoCase(Trimmed(key), name)) return i;
    }
    return -1;
}

// A scanner over one ini value that reads the way "%d", " %c" and quoted texts do: each read
// says whether the value still held the field.
class ValueScanner
{
public:
    // Keeps only a pointer into the text, so the string must outlive the scanner and stay
    // unchanged while it is in use.
    explicit ValueScanner(const std::string& text) : m_p(text.c_str()) {}

    bool skipTo(char c)
    {
        // When the character is not found the position stays where it was, so a failed skip loses
        // nothing.
        const char* hit = std::strchr(m_p, c);
        if (!hit) return false;
        m_p = hit;
        return true;
    }
    // A text between double quotes, the scanner standing on the opening one.
    bool quoted(std::string& out)
    {
        if (*m_p != '"') return false;
        // A text without its closing quote fails before anything is stored or the position moves.
        // On success the scanner stands just behind the closing quote, ready for the next field.
        const char* end = std::strchr(m_p + 1, '"');
        if (!end) return false;
        out.assign(m_p + 1, (size_t)(end - m_p - 1));
        m_p = end + 1;
        return true;
    }
    bool letter(char& out)
    {
        skipBlanks();
        if (!*m_p) return false;
        out = *m_p++;
        return true;
    }
    // Digits beyond 32 bits wrap rather than overflow.
    bool integer(int32_t& out)
    {
        // Reads an optional sign and then at least one digit. From " -12F" it stores -12 and
        // leaves the scanner on the F. A sign with no digit after it fails, and the output then
        // keeps its old value, which the callers rely on for defaults.
        skipBlanks();
        const char* q = m_p;
        bool negative = false;
        if (*q == '+' || *q == '-') negative = *q++ == '-';
        if (*q < '0' || *q > '9') return false;
        // Accumulating unsigned makes the wrap well defined: 4294967297 is one more than 32 bits
        // can count and becomes 1. The sign is applied by unsigned subtraction for the same
        // reason.
        uint32_t value = 0;
        for (; *q >= '0' && *q <= '9'; ++q)
            value = value * 10u + (uint32_t)(*q - '0');
        out = (int32_t)(negative ? 0u - value : value);
        m_p = q;
        return true;
    }

private:
    void skipBlanks()
    {
        while (std::isspace((unsigned char)*m_p))
            ++m_p;
    }

    const char* m_p;
};

int KindOfLetter(char letter)
{
    // Only the capital letters S and E are recognised; whatever else stands in the field, a lower
    // case s included, makes a diesel.
    if (letter == 'S') return LOCO_KIND_STEAM;
    if (letter == 'E') return LOCO_KIND_ELECTRIC;
    return LOCO_KIND_DIESEL;
}

// Fills the type from its LocomotiveData value; the upgrade's key goes to upgradeKey. Fields the
// line does not give keep their defaults; false when the line stopped short.
bool ParseLocoLine(LocoType& type, const std::string& value, std::string& upgradeKey)
{
    ValueScanner scan(value);
    upgradeKey.clear();
    // Text before the first quote is skipped. The fields that follow must come in the exact order
    // read below, since the scanner only moves forward and stops at the first field that does not
    // fit.
    if (!scan.skipTo('"') || !scan.quoted(type.m_strText)) return false;

    char category = 0;
    if (!scan.letter(category)) return false;
    type.m_iNotFreight = category == 'F' ? 0 : 1;
    type.m_iCategory = category == 'F'   ? LOCO_CATEGORY_FREIGHT
                       : category == 'P' ? LOCO_CATEGORY_PASSENGER
                                         : LOCO_CATEGORY_GENERAL;

    // The line gives a single efficiency, read here and then copied to both cargo classes. The
    // pointer array fixes the order of the eight figures on the line: two speeds, two capacities,
    // efficiency, m_iFigure6 and the two years.
    int32_t efficiency = 0;
    int32_t* const figures[8] = {&type.m_iSpeed[0],    &type.m_iSpeed[1], &type.m_iCapacity[0],
                                 &type.m_iCapacity[1], &efficiency,       &type.m_iFigure6,
                                 &type.m_iFirstYear,   &type.m_iLastYear};
    bool complete = true;
    for (int32_t* figure : figures)
        if (!(complete = scan.integer(*figure))) break;
    // Stored before the test for completeness, so a line that breaks off after its fifth figure
    // still keeps the efficiency it gave. If the figure was never reached both classes get 0.
    type.m_iEfficiency[0] = type.m_iEfficiency[1] = efficiency;
    if (!complete) return false;

    char kind = 0, tender = 0;
    if (!scan.letter(kind)) return false;
    type.m_iKind = KindOfLetter(kind);
    // The kind comes later on the line than the category and overrules it: a line with category F
    // and kind E ends as LOCO_CATEGORY_ELECTRIC, while m_iNotFreight keeps the 0 that the F gave
    // it.
    if (type.m_iKind == LOCO_KIND_ELECTRIC) type.m_iCategory = LOCO_CATEGORY_ELECTRIC;
    if (!scan.letter(tender)) return false;
    type.m_iTenderSlot = tender == 'M' ? 2 : 1;

    int32_t* const money[4] = {&type.m_iPricePercent, &type.m_iMaintenancePercent, &type.m_iPicture,
                               &type.m_iFigure12};
    for (int32_t* figure : money)
        if (!scan.integer(*figure)) return false;

    return scan.skipTo('"') && scan.quoted(upgradeKey);
}

// The company of a slot, null when there is none; the tables run on the engine thread.
CPlayer* Company(int player)
{
    return GetGame().GetPlayerArray().GetPlayer(player);
}

// The running game's scenario multiple, applied only when it is not 100.
int64_t ScaleByMultiple(int64_t amount, int which)
{
    // Without a scenario the multiple counts as 100 and the amount passes through. Otherwise the
    // product is taken before the division, so 250 at a multiple of 150 gives 375; fractions are
    // cut off.
    const CScenario* scenario = GetGame().GetScenario();
    const int32_t multiple = scenario ? scenario->GetCostMultiple(which) : 100;
    return multiple == 100 ? amount : amount * multiple / 100;
}

} // namespace

void SetLocoWorld(CLocoWorld* world)
{
    // The release store pairs with the acquire load in GetLocoWorld, so a thread that sees the
    // pointer also sees the world it points to fully set up. The caller keeps ownership, and must
    // install null or another world before destroying this one.
    s_world.Get().store(world, std::memory_order_release);
}

CLocoWorld& GetLocoWorld()
{
    CLocoWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_noWorld;
}

// ---------------------------------------------------------------------------------------------
// LocoType

void LocoType::Write(Packet& packet) const
{
    // The order and widths here must match LocoType::Read field by field, and the smallest
    // possible size must match kMinLocoTypeBytes. The state is not sent; the reader starts every
    // type at LOCO_STATE_NOT_YET.
    packet.putLong(m_iIndex);
    packet.putString(m_strName);
    packet.putString(m_strText);
    packet.putByte((uint8_t)m_iNotFreight);
    for (int c = 0; c < 2; ++c)
    {
        packet.putLong(m_iSpeed[c]);
        packet.putLong(m_iCapacity[c]);
        packet.putLong(m_iEfficiency[c]);
    }
    packet.putLong(m_iFigure6);
    packet.putLong(m_iFirstYear);
    packet.putLong(m_iLastYear);
    packet.putByte((uint8_t)m_iKind);
    packet.putLong(m_iPricePercent);
    packet.putLong(m_iMaintenancePercent);
    packet.putByte((uint8_t)m_iCategory);
    for (int32_t percent : m_iTerrainPercent)
        packet.putLong(percent);
    packet.putLong(m_iPicture);
    packet.putLong(m_iUpgrade);
    packet.putLong(m_iFigure12);
    packet.putBool(m_bElectric != 0);
    packet.putByte((uint8_t)m_iTenderSlot);
}

void LocoType::Read(Packet& packet)
{
    m_iIndex = packet.getLong();
    packet.getCString(m_strName);
    packet.getCString(m_strText);
    // The casts to uint8_t, here and for the other letter codes, keep a byte in 0 to 255 however
    // getByte delivers its sign.
    m_iNotFreight = (uint8_t)packet.getByte();
    for (int c = 0; c < 2; ++c)
    {
        m_iSpeed[c] = packet.getLong();
        m_iCapacity[c] = packet.getLong();
        m_iEfficiency[c] = packet.getLong();
    }
    m_iFigure6 = packet.getLong();
    m_iFirstYear = packet.getLong();
    m_iLastYear = packet.getLong();
    m_iKind = (uint8_t)packet.getByte();
    m_iPricePercent = packet.getLong();
    m_iMaintenancePercent = packet.getLong();
    m_iCategory = (uint8_t)packet.getByte();
    for (int32_t& percent : m_iTerrainPercent)
        percent = packet.getLong();
    m_iPicture = packet.getLong();
    m_iUpgrade = packet.getLong();
    m_iFigure12 = packet.getLong();
    m_bElectric = packet.getBool() ? 1 : 0;
    m_iTenderSlot = (uint8_t)packet.getByte();
    if (theLogger) theLogger->log(LOG_INFO, "Parsing loco %s (%s)", m_strName.c_str(), m_strText.c_str());
    // The sender's state is not in the packet, so the type counts as not in service on this
    // machine until an UpdateAvailability pass moves it on.
    m_iState = LOCO_STATE_NOT_YET;
}

int LocoType::GetIconIndex() const
{
    // A type being phased out shows that icon whatever its category. ValueUpgrade relies on this:
    // comparing the icon with a category also rules out types on their way out.
    return m_iState == LOCO_STATE_PHASING_OUT ? kLocoIconPhasingOut : m_iCategory;
}

int64_t LocoType::GetPurchasePrice() const
{
    // The options are reached through the table, so a type without a table, or whose table has no
    // owner, costs 0.
    const CEngineOptions* options = m_pTable ? m_pTable->GetOwner() : nullptr;
    if (!options) return 0;
    // Widened to 64 bits before multiplying. A multiplier of 200000 at 75 percent gives 150000, to
    // which the scenario's purchase multiple is then applied.
    int64_t price = (int64_t)options->nLocoCostMultiplier * m_iPricePercent / 100;
    return ScaleByMultiple(price, COST_LOCO_PURCHASE);
}

int64_t LocoType::GetTradeInValue() const
{
    const CEngineOptions* options = m_pTable ? m_pTable->GetOwner() : nullptr;
    if (!options) return 0;
    // A percentage of the purchase price after the scenario multiple, so a scenario that doubles
    // prices doubles trade-in values as well. A price of 150000 with a scrap value of 40 gives
    // 60000.
    return GetPurchasePrice() * options->nLocoScrapValue / 100;
}

int64_t LocoType::GetMaintenanceCost() const
{
    const CEngineOptions* options = m_pTable ? m_pTable->GetOwner() : nullptr;
    if (!options) return 0;
    int64_t cost = (int64_t)options->nLocoMaintMultiplier * m_iMaintenancePercent / 100;
    return ScaleByMultiple(cost, COST_LOCO_MAINT);
}

double LocoType::GetAverageSpeed(const int32_t* terrainMix, int32_t cap, int cargoClass) const
{
    // A null mix or a cargo class other than 0 and 1 answers 0.0, which also keeps the class from
    // indexing outside m_iSpeed.
    if (!terrainMix || cargoClass < 0 || cargoClass > 1) return 0.0;
    int32_t weights = 0;
    int64_t slowed = 0;
    for (int i = 0; i < kLocoTerrainRunTypes; ++i)
    {
        weights = (int32_t)((uint32_t)weights + (uint32_t)terrainMix[i]);
        // Each terrain's share is stretched by the type's percentage for it, and the quotient is
        // cut per terrain. With shares 50 and 50 at 100 and 200 percent, weights is 100 and slowed
        // 150, so a speed of 80 averages 80 * 100 / 150, about 53.3.
        slowed += (int64_t)m_iTerrainPercent[i] * terrainMix[i] / 100;
    }
    // The cap limits the type's own speed before terrain is counted, so a cap below that speed
    // lowers the average in proportion.
    int32_t speed = std::min(cap, m_iSpeed[cargoClass]);
    // No terrain time to spread the run over: nothing slows the train.
    if (slowed <= 0) return (double)speed;
    int32_t product =
        (int32_t)((uint32_t)speed * (uint32_t)weights); // 32 bits, as the figure has always been
    return (double)product / (double)slowed;
}

// Each type on the upgrade path answers with its own upgrade, unless the answer further along is
// at least as good. The path is walked forward, then the answers are folded back from its end;
// a type met before ends the path, so a circle in the data cannot run on.
int LocoType::FindUpgrade(bool allowElectric, int mode, bool* best) const
{
    struct Step
    {
        int upgrade;
        bool best;
    };
    // One entry for each move along the path: the type reached, and whether ValueUpgrade rated
    // that move 0. Keeping them in a list lets the answers be folded back without recursion.
    std::vector<Step> steps;
    int answer = -1;
    bool answerBest = false;
    if (m_pTable)
    {
        std::vector<char> visited((size_t)m_pTable->GetCount(), 0);
        int electric = -2; // not searched yet
        const LocoType* at = this;
        // The starting type counts as met, so a path that leads back to it ends there instead of
        // offering the type as its own upgrade.
        if (m_iIndex >= 0 && (size_t)m_iIndex < visited.size()) visited[(size_t)m_iIndex] = 1;
        for (;;)
        {
            // When electrics are allowed and the type reached is not one, an electric in service
            // wins outright and ends the walk. The search runs from the highest index down and is
            // made once at most: -2 means not searched, -1 none found.
            if (allowElectric && !at->IsElectric())
            {
                if (electric == -2)
                {
                    electric = -1;
                    for (int i = m_pTable->GetCount() - 1; i >= 0 && electric < 0; --i)
                    {
                        const LocoType* candidate = m_pTable->GetLocoType(i);
                        if (candidate->IsElectric() && candidate->IsInService()) electric = i;
                    }
                }
                if (electric >= 0)
                {
                    answer = electric;
                    answerBest = true;
                    break;
                }
            }
            const int u = at->m_iUpgrade;
            // An upgrade of -1 or out of range gives null here, and the test below checks that
            // first, so visited is only indexed with a valid u.
            const LocoType* next = m_pTable->GetLocoType(u);
            if (!next || !next->IsInService() || (next->IsElectric() && !allowElectric) || visited[(size_t)u])
                break;
            steps.push_back({u, m_pTable->ValueUpgrade(at->m_iIndex, u, mode) == 0});
            visited[(size_t)u] = 1;
            at = next;
        }
    }
    for (size_t i = steps.size(); i-- > 0;)
    {
        // Folds from the far end. If the move from A to B is rated best but the one from B to C is
        // not, C is the first answer and B then replaces it. If both are rated alike C stays, so a
        // tie goes to the type furthest along.
        if (answer >= 0 && answerBest >= steps[i].best) continue;
        answer = steps[i].upgrade;
        answerBest = steps[i].best;
    }
    if (best) *best = answerBest;
    return answer;
}

// ---------------------------------------------------------------------------------------------
// LocoTable

LocoTable& LocoTable::operator=(const LocoTable& other)
{
    // Copying a table onto itself must stop here. For any other table the copies are finished
    // before anything of this one changes, so an allocation that throws leaves it intact.
    if (this == &other) return *this;
    std::vector<std::unique_ptr<LocoType>> copies;
    copies.reserve(other.m_types.size());
    for (const std::unique_ptr<LocoType>& type : other.m_types)
    {
        copies.push_back(std::make_unique<LocoType>(*type));
        // A copied type still points at the table it came from, whose owner would then set its
        // prices. The owner itself is not copied: this table keeps its own options.
        copies.back()->SetTable(this);
    }
    m_types.swap(copies);
    // The old types die with the local vector at the end, so pointers got from GetLocoType before
    // the assignment are no longer valid.
    m_iChangeCount = other.m_iChangeCount;
    m_iChecksum = other.m_iChecksum;
    return *this;
}

void LocoTable::Destroy()
{
    m_types.clear();
}

LocoType* LocoTable::GetLocoType(int index) const
{
    return (index >= 0 && (size_t)index < m_types.size()) ? m_types[(size_t)index].get() : nullptr;
}

int LocoTable::ReadFromIni(const char* path)
{
    // The old types go before the file is opened, so a file that cannot be opened leaves an empty
    // table. Errors further down return with the types read so far and without Verify, so the
    // checksum and the first availability pass belong only to a completed read.
    Destroy();
    CVaspIniFile ini;
    int code = ini.Open(path);
    if (code != INI_OK) return code;

    int section = ini.FindSection("LocomotiveData");
    int count = ini.GetKeyCount(section);
    if (section < 0 || count <= 0)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "LocomotiveData ini section missing.");
        return LOCO_TABLE_NO_TYPES;
    }

    try
    {
        m_types.reserve((size_t)count);
        // Upgrade keys name other types by their keys, so every name is known first.
        std::vector<std::string> names((size_t)count);
        for (int i = 0; i < count; ++i)
        {
            code = ini.GetKeyName(section, i, names[(size_t)i]);
            if (code != INI_OK) return code;
            names[(size_t)i] = Trimmed(names[(size_t)i]);
        }

        for (int i = 0; i < count; ++i)
        {
            std::string value;
            code = ini.GetString(section, i, value);
            if (code != INI_OK) return code;

            auto type = std::make_unique<LocoType>();
            type->SetTable(this);
            // The index is the position in the section, and GetLocoType looks types up by
            // position. Upgrades and the companies' default locomotives refer to types by this
            // number, so the order of the ini lines matters.
            type->m_iIndex = i;
            type->m_strName = names[(size_t)i];
            std::string upgradeKey;
            if (!ParseLocoLine(*type, value, upgradeKey) && theLogger)
                theLogger->log(LOG_WARNING,
                               "LocomotiveData line %s is incomplete; the rest of its fields are 0",
                               type->m_strName.c_str());
            type->m_iState = LOCO_STATE_NOT_YET;
            type->m_bElectric = 0;
            // Stays -1 when the key is "none" or matches no name. The loop below stops at the
            // first match, so for two names that differ only in case the earlier line is the
            // upgrade.
            type->m_iUpgrade = -1;
            if (upgradeKey != "none")
                for (int k = 0; k < count && type->m_iUpgrade < 0; ++k)
                    if (EqualNoCase(names[(size_t)k], upgradeKey)) type->m_iUpgrade = k;
            m_types.push_back(std::move(type));
        }
    }
    catch (const std::bad_alloc&)
    {
        return INI_OUT_OF_MEMORY;
    }

    int terrain = ini.FindSection("LocomotiveTerrainData");
    for (std::unique_ptr<LocoType>& type : m_types)
    {
        // Without the section, or without a row for the type, pair is -1: the type keeps the
        // engine's figures filled in below and its m_bElectric stays 0.
        int pair = terrain >= 0 ? FindTrimmedKey(ini, terrain, type->m_strName) : -1;
        // The engine's run costs stand for any figure the type's own row does not give.
        for (int r = 0; r < kLocoTerrainRunTypes; ++r)
            type->m_iTerrainPercent[r] = m_pOwner ? m_pOwner->terrainRunCostsPct[r] : 100;
        if (pair < 0) continue;
        std::string value;
        code = ini.GetString(terrain, pair, value);
        if (code != INI_OK) return code;
        ValueScanner scan(value);
        // A failed read leaves its target untouched, so a row with three figures replaces the
        // first three percentages and the engine's values stay in the others.
        int read = 0;
        while (read < kLocoTerrainRunTypes && scan.integer(type->m_iTerrainPercent[read]))
            ++read;
        if (read < kLocoTerrainRunTypes && theLogger)
            theLogger->log(LOG_WARNING, "LocomotiveTerrainData line %s gives %d of 7 figures",
                           type->m_strName.c_str(), read);
        // Set by the mere presence of a terrain row, even a short one. FindBestLoco and
        // FindFastestLoco compare this flag with their electricFlag, separately from the
        // IsElectric test.
        type->m_bElectric = 1;
    }

    reportUpgradeCycles();
    Verify();
    return 0;
}

void LocoTable::reportUpgradeCycles() const
{
    // The walk only serves the log, so it is skipped when there is no logger.
    if (!theLogger) return;
    for (const std::unique_ptr<LocoType>& start : m_types)
    {
        // A path longer than the table must have returned to a type met before.
        const LocoType* at = start.get();
        for (int steps = 0; at && steps <= GetCount(); ++steps)
        {
            // Only a type that lies on a circle is reported. With A leading to B, B to C and C
            // back to B, the walks from B and C report themselves, while the one from A runs until
            // the step limit ends it.
            at = GetLocoType(at->m_iUpgrade);
            if (at == start.get())
            {
                theLogger->log(LOG_WARNING, "Upgrade path of loco %s returns to itself",
                               start->m_strName.c_str());
                break;
            }
        }
    }
}

void LocoTable::Verify()
{
    Packet packet(1024);
    Write(packet);
    // Taken before the availability pass on purpose: the pass may raise m_iLastYear, which Write
    // includes, and the checksum would then depend on the year of the game as well as on the ini
    // lines.
    m_iChecksum = packet.checksum();

    // No window of ten types entering service together is run before the pass: such a window
    // keeps only types in service, and no state changes while it runs, so it would either delay
    // nothing or wait for ever. The pass itself lets at most ten types into service.
    UpdateAvailability(false);
}

void LocoTable::UpdateAvailability(bool announce)
{
    // No type changes state while a war is under way.
    if (GetGame().GetGameEffectList().GetWarCount() != 0) return;
    const int32_t year = GetGame().GetYear();
    // Counts the types in service met so far, in table order. A new type held back by
    // kLocoMaxInService stays LOCO_STATE_NOT_YET and is tried again on the next pass.
    int inService = 0;
    for (std::unique_ptr<LocoType>& owned : m_types)
    {
        LocoType& type = *owned;
        switch (type.m_iState)
        {
        case LOCO_STATE_NOT_YET:
            // A type whose years are already over goes straight to retired, with no news and
            // nothing to scrap. In 1900 this takes one running from 1860 to 1895.
            if (type.m_iLastYear <= year && type.m_iFirstYear < year)
            {
                type.m_iState = LOCO_STATE_RETIRED;
                changed();
            }
            else if (type.m_iLastYear <= year + 2)
            {
                type.m_iLastYear = year + 2;
                type.m_iState = LOCO_STATE_PHASING_OUT;
                changed();
            }
            else if (type.m_iFirstYear <= year && inService < kLocoMaxInService)
            {
                // Must come before the state changes only in the sense that the news describes a
                // type still marked not yet; its icon is then its category. A silent pass, as
                // Verify runs, makes the same state changes without the news.
                if (announce) announceNewType(type);
                type.m_iState = LOCO_STATE_AVAILABLE;
                changed();
                ++inService;
            }
            break;
        case LOCO_STATE_AVAILABLE:
            // Phasing out begins two years ahead and fixes the end at two years from now. In a
            // pass of 1900 a last year of 1901 becomes 1902, and the pass of 1902 retires the
            // type.
            if (type.m_iLastYear <= year + 2)
            {
                type.m_iLastYear = year + 2;
                type.m_iState = LOCO_STATE_PHASING_OUT;
                changed();
                for (int player = 0; player < kPlayerSlotCount; ++player)
                {
                    CPlayer* company = Company(player);
                    if (!company) continue;
                    // Clears the type from every company's defaults, for both people and goods, so
                    // that none keeps a type that is going out of service as its standing choice.
                    for (int cargoClass = 0; cargoClass < kCargoClasses; ++cargoClass)
                        if (company->GetDefaultLoco(cargoClass) == type.m_iIndex)
                            company->SetDefaultLoco(cargoClass, -1);
                }
                if (announce) warnObsolete(type);
            }
            ++inService;
            break;
        case LOCO_STATE_PHASING_OUT:
            // Scrapping follows from the state change and not from the news, so it happens in a
            // silent pass too. Until then the type still takes up one of the places in service.
            if (type.m_iLastYear <= year)
            {
                type.m_iState = LOCO_STATE_RETIRED;
                changed();
                ScrapAllLocos(&type);
            }
            else
                ++inService;
            break;
        default:
            break;
        }
    }
}

void LocoTable::announceNewType(const LocoType& type)
{
    // The update is posted before the ticker text is built, so it goes out even if no message can
    // be created.
    GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_NEW_LOCO, (uint32_t)type.m_iIndex, kPlayerNone, 0);
    int icon = type.GetIconIndex();
    // Only freight and passenger types have texts of their own; electric types, whose category is
    // LOCO_CATEGORY_ELECTRIC, share the general one.
    int textId = icon == LOCO_CATEGORY_FREIGHT     ? SID_TickerNewLocoFreight
                 : icon == LOCO_CATEGORY_PASSENGER ? SID_TickerNewLocoPassenger
                                                   : SID_TickerNewLocoGeneral;
    int kindId = type.m_iKind == LOCO_KIND_DIESEL     ? SID_diesel
                 : type.m_iKind == LOCO_KIND_ELECTRIC ? SID_electric
                                                      : SID_steam;
    std::string text =
        FillPlaceholders(theStringTable.GetString(textId),
                         {{"NAME", type.m_strName}, {"TYPE", theStringTable.GetString(kindId)}});
    CTickerMessage* message = CTickerMessage::CreateMessage(1, text.c_str(), 0, -1);
    if (!message) return;
    message->SetFlag(true);
    message->SetLifetimeMonths(60);
    GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
}

void LocoTable::warnObsolete(const LocoType& type)
{
    const CPlayer* local = Company(GetGame().GetLocalPlayer());
    if (!local) return;
    int owned = local->GetOwnedCount(type.m_iIndex);
    int idle = local->GetPoolCount(type.m_iIndex);
    // Only the local company is warned, and only while it has locomotives of the type outside its
    // pool. With 5 owned and 2 in the pool the text counts 3; with all 5 in the pool nothing is
    // said.
    if (owned < 1 || idle >= owned) return;
    std::string text =
        FillPlaceholders(theStringTable.GetString(SID_TickerLocoObsoleteWarn),
                         {{"NAME", type.m_strName}, {"TIME", "36"}, {"COUNT", std::to_string(owned - idle)}});
    CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(text.c_str(), 6, type.m_iIndex);
    if (!message) return;
    message->SetTime(message->GetTime() + 120);
    GetTickerList().AddMessage(message, TickerCategory::Warning);
}

void LocoTable::ScrapAllLocos(LocoType* type)
{
    if (!type)
    {
        if (theLogger) theLogger->log(LOG_WARNING, "LocoTable::ScrapAllLocos called with null ptr");
        return;
    }
    const int index = type->m_iIndex;
    const int local = GetGame().GetLocalPlayer();
    // Taken before the world is asked to pool the locomotives on segments, so the news below
    // reports how many were in use when the type was retired.
    int localInService = 0;
    if (const CPlayer* company = Company(local))
        localInService = std::max(0, company->GetOwnedCount(index) - company->GetPoolCount(index));

    GetLocoWorld().PoolLocosOnSegments(index);

    for (int player = 0; player < kPlayerSlotCount; ++player)
    {
        CPlayer* company = Company(player);
        if (!company) continue;
        // Read after the pooling step, and used both for the news and as the number to scrap. A
        // company that owns none is passed over without a message.
        int owned = company->GetOwnedCount(index);
        if (owned <= 0) continue;
        // The news is built before the scrapping call, while the counts it quotes still hold.
        // Other companies lose their locomotives without a message here.
        if (player == local)
        {
            std::string text = FillPlaceholders(
                theStringTable.GetString(localInService == 0 ? SID_TickerLocoObsolete
                                                             : SID_TickerLocoObsoleteInService),
                {{"NAME", type->m_strName},
                 {"COUNT", std::to_string(owned)},
                 {"INSERVICE", std::to_string(localInService)}});
            if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(text.c_str(), 7, -1))
                GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
        }
        company->BuyOrScrapTrains(false, index, owned, false);
    }
}

LocoType* LocoTable::FindBestLoco(int criterion, bool allowElectric, bool electricFlag) const
{
    if (m_types.empty()) return nullptr;
    LocoType* best = nullptr;
    int64_t bestScore = 0;
    for (const std::unique_ptr<LocoType>& type : m_types)
    {
        // The type must be in service and its m_bElectric must match electricFlag; the next line
        // separately drops types for which IsElectric holds unless they are allowed.
        if (!type->IsInService() || (type->m_bElectric != 0) != electricFlag) continue;
        if (type->IsElectric() && !allowElectric) continue;
        const int64_t s0 = type->m_iSpeed[0], s1 = type->m_iSpeed[1];
        const int64_t c0 = type->m_iCapacity[0], c1 = type->m_iCapacity[1];
        // Criterion 0 favours speed in class 0, criterion 1 capacity in class 1, and other values
        // weigh both classes evenly. Under 0, capacity 10 at speed 60 scores 36000 and beats
        // capacity 20 at speed 40 with 32000; under 1 the same figures score 6000 and 16000.
        int64_t score = criterion == 0 ? c0 * s0 * s0 : criterion == 1 ? s1 * c1 * c1 : c1 * s1 + c0 * s0;
        // The first candidate is taken whatever its score, and a later one must score strictly
        // more, so ties go to the earlier type in the table.
        if (!best || score > bestScore)
        {
            best = type.get();
            bestScore = score;
        }
    }
    // When no type qualifies the first one in the table is returned, in service or not. Null means
    // an empty table only, so a caller that needs a usable type has to check its state.
    return best ? best : m_types.front().get();
}

LocoType* LocoTable::FindFastestLoco(int cargoClass, bool allowElectric, bool electricFlag) const
{
    if (m_types.empty()) return nullptr;
    LocoType* best = nullptr;
    int32_t bestSpeed = 0, bestCapacity = 0;
    for (const std::unique_ptr<LocoType>& type : m_types)
    {
        if (!type->IsInService() || (type->m_bElectric != 0) != electricFlag) continue;
        if (type->IsElectric() && !allowElectric) continue;
        int32_t speed, capacity;
        if (cargoClass == 0 || cargoClass == 1)
        {
            speed = type->m_iSpeed[cargoClass];
            capacity = type->m_iCapacity[cargoClass];
        }
        else
        {
            // Any class other than 0 and 1 is judged by the mean of both, cut to a whole number:
            // speeds 45 and 60 count as 52. The sum is made in 64 bits so that two large figures
            // cannot overflow.
            speed = (int32_t)(((int64_t)type->m_iSpeed[0] + type->m_iSpeed[1]) / 2);
            capacity = (int32_t)(((int64_t)type->m_iCapacity[0] + type->m_iCapacity[1]) / 2);
        }
        // Capacity only decides between equal speeds, and a full tie keeps the earlier type.
        if (!best || speed > bestSpeed || (speed == bestSpeed && capacity > bestCapacity))
        {
            best = type.get();
            bestSpeed = speed;
            bestCapacity = capacity;
        }
    }
    return best ? best : m_types.front().get();
}

// Rates the move from one type to another, 0 being the best and 3 the worst, which is also the
// answer for an unknown type. FindUpgrade sets its best flag only for a 0.
int LocoTable::ValueUpgrade(int from, int to, int mode) const
{
    const LocoType* a = GetLocoType(from);
    const LocoType* b = GetLocoType(to);
    if (!a || !b)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "LocoTable::ValueUpgrade failed to find one of (%d,%d)", from, to);
        return 3;
    }
    const int iconTo = b->GetIconIndex();
    // Newer means leaving service later, not entering it later. The availability pass can raise
    // m_iLastYear, so a rating may change as the game goes on.
    const bool newer = a->m_iLastYear < b->m_iLastYear;
    const bool toGeneral =
        b->m_iCategory == LOCO_CATEGORY_GENERAL || b->m_iCategory == LOCO_CATEGORY_ELECTRIC;
    const bool toPhasingOut = b->m_iState == LOCO_STATE_PHASING_OUT;

    // Comes before the mode is looked at: a general type going to a newer general one, or an
    // electric to a newer electric, rates 0 in every slot unless the target is being phased out.
    if ((a->m_iCategory == LOCO_CATEGORY_GENERAL || a->m_iCategory == LOCO_CATEGORY_ELECTRIC) &&
        a->m_iCategory == iconTo && newer)
        return 0;

    // The slot decides what the type is asked to carry: slot 0 passengers, slot 1 freight.
    int k = mode == 1 ? LOCO_CATEGORY_FREIGHT : mode == 0 ? LOCO_CATEGORY_PASSENGER : a->m_iCategory;
    int other = k == LOCO_CATEGORY_PASSENGER ? 0 : k == LOCO_CATEGORY_FREIGHT ? 1 : kLocoIconPhasingOut;
    // A newer type made for exactly this work. In mode 1 a target with category freight and a
    // later last year rates 0, while a newer general one falls through to the 1 below.
    if (k == iconTo && newer) return 0;

    if (k == LOCO_CATEGORY_FREIGHT || k == LOCO_CATEGORY_PASSENGER)
    {
        // For freight or passenger work: a general or electric target rates 1 if newer and 2 if
        // not, one of the same category that is not newer rates 2, and the rest, types being
        // phased out among them, rate 3.
        if (newer && !toPhasingOut && toGeneral) return 1;
        if (!toPhasingOut && toGeneral) return 2;
        if (iconTo == k) return 2;
        return 3;
    }
    if (k == LOCO_CATEGORY_GENERAL || k == LOCO_CATEGORY_ELECTRIC)
    {
        if (newer)
        {
            if (!toPhasingOut && toGeneral) return 1;
            // In this branch other holds kLocoIconPhasingOut, so a newer freight or passenger type
            // rates 2 unless it is being phased out. A target that is not newer never gets here
            // and rates 3.
            if (iconTo != other) return 2;
        }
        return 3;
    }
    if (theLogger)
        theLogger->log(LOG_WARNING, "LocoTable::ValueUpgrade from loco has unexpected card color %d",
                       a->m_iCategory);
    return 3;
}

void LocoTable::Write(Packet& packet) const
{
    // The count travels as 16 bits and is read back unsigned, so 40000 types cross as a negative
    // word and arrive as 40000. The format has room for 65535.
    packet.putWord((int16_t)(uint16_t)m_types.size());
    for (const std::unique_ptr<LocoType>& type : m_types)
        type->Write(packet);
}

bool LocoTable::Read(Packet& packet)
{
    int count = (uint16_t)packet.getWord();
    if (packet.hasError()) return false;
    // Checked before memory is reserved, so a damaged count cannot ask for far more than the
    // packet could hold. The product is made in 64 bits.
    if ((int64_t)count * kMinLocoTypeBytes > Remaining(packet))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "LocoTable::Read: %d loco types cannot fit %d bytes", count,
                           Remaining(packet));
        FailPacket(packet);
        return false;
    }

    // Types are gathered apart and swapped in only after the whole packet has been read without
    // error, so a failed read leaves the present table as it was.
    std::vector<std::unique_ptr<LocoType>> types;
    types.reserve((size_t)count);
    for (int i = 0; i < count && !packet.hasError(); ++i)
    {
        auto type = std::make_unique<LocoType>();
        type->Read(packet);
        // Types are looked up by position, so one carrying another index would make upgrades and
        // default choices point at the wrong type. Failing the packet also ends the loop.
        if (!packet.hasError() && type->m_iIndex != i)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "LocoTable::Read: loco %d carries index %d", i, type->m_iIndex);
            FailPacket(packet);
        }
        type->SetTable(this);
        types.push_back(std::move(type));
    }
    if (packet.hasError()) return false;

    // The former types are freed when the function returns, and pointers to them with them. The
    // new ones all start at LOCO_STATE_NOT_YET and this function runs no availability pass.
    m_types.swap(types);
    // A received table has no checksum of its own: the host's was taken over its ini lines.
    m_iChecksum = 0;
    changed();
    reportUpgradeCycles();
    return true;
}

// ---------------------------------------------------------------------------------------------
// CCarTable

namespace
{

int CarKindOfLetter(char letter)
{
    static const char kLetters[] = "PDTCOLGMWBZS"; // kinds 1 to 12
    // Position in the text plus one is the kind, so P is 1 and T is 3. The test for a zero letter
    // is needed because strchr would otherwise find the end of the text and answer 13.
    const char* hit = letter ? std::strchr(kLetters, letter) : nullptr;
    return hit ? (int)(hit - kLetters) + 1 : CAR_KIND_OTHER;
}

const std::vector<int32_t> kNoCars;

} // namespace

CCarTable::CCarTable()
{
    std::fill(std::begin(m_aiTenderSlots), std::end(m_aiTenderSlots), -1);
}

void CCarTable::Destroy()
{
    m_rows.clear();
    for (std::vector<int32_t>& list : m_lists)
        list.clear();
    std::fill(std::begin(m_aiTenderSlots), std::end(m_aiTenderSlots), -1);
}

int CCarTable::ReadFromIni(const char* path)
{
    // The year lists are emptied along with the rows and are not refilled here; UpdateForYear has
    // to run before GetList or PickRandomCar has anything to offer.
    Destroy();
    CVaspIniFile ini;
    int code = ini.Open(path);
    if (code != INI_OK) return code;

    int section = ini.FindSection("CarData");
    int count = ini.GetKeyCount(section);
    if (section < 0 || count <= 0)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "CarData ini section missing.");
        return CAR_TABLE_NO_ROWS;
    }

    try
    {
        m_rows.reserve((size_t)count);
        // Tenders take slots in the order of their lines, starting at 1; slot 0 stays -1. Tenders
        // beyond the last slot remain ordinary rows that no slot points to.
        int nextSlot = 1;
        for (int i = 0; i < count; ++i)
        {
            CarRow row;
            std::string value;
            code = ini.GetKeyName(section, i, row.strKey);
            if (code == INI_OK) code = ini.GetString(section, i, value);
            if (code != INI_OK) return code;
            row.strKey = Trimmed(row.strKey);
            // Rows are found by position through GetRow, and the year lists and tender slots store
            // this number, so it must equal the place in m_rows.
            row.iIndex = i;
            ValueScanner scan(value);
            char letter = 0;
            // Figures the line does not give stay 0.
            if (scan.letter(letter) && scan.integer(row.iFirstYear) && scan.integer(row.iEndYear))
                scan.integer(row.iFigure3);
            // A line without any letter leaves it 0, which gives CAR_KIND_OTHER.
            row.iKind = CarKindOfLetter(letter);
            if (row.iKind == CAR_KIND_TENDER)
            {
                if (nextSlot < kCarTenderSlots)
                    m_aiTenderSlots[nextSlot++] = i;
                else if (theLogger)
                    theLogger->log(LOG_WARNING, "CarData: no tender slot left for %s", row.strKey.c_str());
            }
            m_rows.push_back(std::move(row));
        }
    }
    catch (const std::bad_alloc&)
    {
        return INI_OUT_OF_MEMORY;
    }
    return 0;
}

void CCarTable::UpdateForYear()
{
    UpdateForYear(GetGame().GetYear());
}

void CCarTable::UpdateForYear(int year)
{
    // The lists are rebuilt from nothing on every call, so repeating a year or going back to an
    // earlier one gives no duplicates. References handed out by GetList see the new contents.
    for (std::vector<int32_t>& list : m_lists)
        list.clear();
    for (const CarRow& row : m_rows)
    {
        // The end year is exclusive: a car from 1850 to 1870 is listed in 1869 and no longer in
        // 1870.
        if (row.iFirstYear > year || year >= row.iEndYear) continue;
        switch (row.iKind)
        {
        case CAR_KIND_OTHER:
            m_lists[0].push_back(row.iIndex);
            break;
        case CAR_KIND_P:
        case CAR_KIND_D:
        case CAR_KIND_C:
        case CAR_KIND_S:
            // These four kinds appear in their own list only; the group below also goes into list
            // 0, together with the cars of no known kind.
            m_lists[row.iKind].push_back(row.iIndex);
            break;
        case CAR_KIND_O:
        case CAR_KIND_L:
        case CAR_KIND_G:
        case CAR_KIND_M:
        case CAR_KIND_W:
        case CAR_KIND_B:
        case CAR_KIND_Z:
            m_lists[row.iKind].push_back(row.iIndex);
            m_lists[0].push_back(row.iIndex);
            break;
        // The switch also guards the index: a kind is read from a packet as a byte, and a value
        // such as 200 ends here instead of reaching past m_lists.
        default: // tenders, and kinds no letter gives
            break;
        }
    }
    m_iYear = year;
}

int CCarTable::PickRandomCar(int list)
{
    // An unknown or empty list answers 0. The test also keeps the upper bound of the draw below
    // from becoming -1.
    if (list < 0 || list >= kCarListCount || m_lists[list].empty()) return 0;
    const std::vector<int32_t>& cars = m_lists[list];
    int pick = GetGame().GetUIRandom().Random(0, (int32_t)cars.size() - 1, "random car");
    return (pick >= 0 && (size_t)pick < cars.size()) ? cars[(size_t)pick] : cars.front();
}

const CarRow* CCarTable::GetRow(int index) const
{
    return (index >= 0 && (size_t)index < m_rows.size()) ? &m_rows[(size_t)index] : nullptr;
}

const CarRow* CCarTable::GetCarForSlot(int slot) const
{
    // Slot 0 is refused because no tender is ever put there by ReadFromIni. A slot never filled
    // holds -1, for which GetRow returns null.
    if (slot < 1 || slot >= kCarTenderSlots) return nullptr;
    return GetRow(m_aiTenderSlots[slot]);
}

int32_t CCarTable::GetTenderSlot(int slot) const
{
    return (slot >= 0 && slot < kCarTenderSlots) ? m_aiTenderSlots[slot] : -1;
}

const std::vector<int32_t>& CCarTable::GetList(int list) const
{
    // A reference is returned, so a list number out of range needs an empty list that lives as
    // long as the program.
    return (list >= 0 && list < kCarListCount) ? m_lists[list] : kNoCars;
}

void CCarTable::Write(Packet& packet) const
{
    packet.putWord((int16_t)(uint16_t)m_rows.size());
    for (const CarRow& row : m_rows)
    {
        packet.putLong(row.iIndex);
        packet.putByte((uint8_t)row.iKind);
        packet.putString(row.strKey);
        packet.putLong(row.iFirstYear);
        packet.putLong(row.iEndYear);
        packet.putLong(row.iFigure3);
    }
    uint8_t slots[kTenderSlotBytes];
    for (int s = 0; s < kCarTenderSlots; ++s)
    {
        // Slots are packed lowest byte first, independent of the machine's byte order: 258 becomes
        // 2, 1, 0, 0 and an empty slot's -1 becomes four bytes of 255. CCarTable::Read puts them
        // together in the same order.
        uint32_t v = (uint32_t)m_aiTenderSlots[s];
        for (int b = 0; b < 4; ++b)
            slots[4 * s + b] = (uint8_t)(v >> (8 * b));
    }
    packet.putData(slots, kTenderSlotBytes);
}

bool CCarTable::Read(Packet& packet)
{
    int count = (uint16_t)packet.getWord();
    if (packet.hasError()) return false;
    // The tender slots follow the rows and have a fixed size, so they are added to the least the
    // rows can take before the rows are allocated.
    if ((int64_t)count * kMinCarRowBytes + kTenderSlotBytes > Remaining(packet))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CCarTable::Read: %d car rows cannot fit %d bytes", count,
                           Remaining(packet));
        FailPacket(packet);
        return false;
    }

    std::vector<CarRow> rows((size_t)count);
    for (int i = 0; i < count && !packet.hasError(); ++i)
    {
        CarRow& row = rows[(size_t)i];
        row.iIndex = packet.getLong();
        row.iKind = (uint8_t)packet.getByte();
        packet.getCString(row.strKey);
        row.iFirstYear = packet.getLong();
        row.iEndYear = packet.getLong();
        row.iFigure3 = packet.getLong();
    }
    uint8_t slots[kTenderSlotBytes];
    packet.getData(slots, kTenderSlotBytes);
    // A single test covers the rows and the slots. It must come before slots is used, because a
    // failed read may leave that array unfilled, and before the swap, so that a bad packet changes
    // nothing in the table.
    if (packet.hasError()) return false;

    m_rows.swap(rows);
    for (std::vector<int32_t>& list : m_lists)
        list.clear();
    // The year lists are not part of the packet and the old ones held indices into the former
    // rows. They stay empty, with the year unset, until UpdateForYear fills them.
    m_iYear = -1;
    // Each byte is widened to unsigned before the shift, since a byte of 128 or more moved up by
    // 24 would not fit a signed int. Four bytes of 255 become -1 again.
    for (int s = 0; s < kCarTenderSlots; ++s)
        m_aiTenderSlots[s] = (int32_t)((uint32_t)slots[4 * s] | (uint32_t)slots[4 * s + 1] << 8 |
                                       (uint32_t)slots[4 * s + 2] << 16 | (uint32_t)slots[4 * s + 3] << 24);
    return true;
}
