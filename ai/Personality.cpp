// Reading a personality from its section of the AI settings file, copying it for an AI, and its
// chat lines. One table lists every numeric key with its field and default, so reading and
// copying cannot drift apart.
#include "ai/Personality.h"

#include "lib/Logger.h"
#include "lib/VaspIniFile.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Both bounds apply to each key flagged acquisitionChance, after its value or default has been
// stored.
constexpr int32_t kAcquisitionChanceLow = 5;
constexpr int32_t kAcquisitionChanceHigh = 75;

// One row ties a key in the file to a member of CPersonality through a member pointer, so the
// loops in ReadFromIni and Copy need no code per field. A new numeric field needs a row here, or
// it is neither read nor copied.
struct NumberKey
{
    const char* key;
    int32_t CPersonality::*field;
    bool hasDefault; // without one, a missing key keeps the field's value
    // This is the value for a missing key when hasDefault is set, and it may differ from the
    // member's initial value: m_iSubvertRewardPercent starts at 50 but its row gives 25. Without
    // hasDefault it is not used.
    int32_t def;
    bool acquisitionChance; // held within 5..75 once read
};

// In the file's order. "StandardBankrupcyMonths" is spelled as the data files spell it.
const NumberKey kNumberKeys[] = {
    {"PositiveDiplomacyPercent", &CPersonality::m_iPositiveDiplomacyPercent, true, 100, false},
    {"NegativeDiplomacyPercent", &CPersonality::m_iNegativeDiplomacyPercent, true, 100, false},
    {"SegmentsUnderConstruction", &CPersonality::m_iSegmentsUnderConstruction, true, 5, false},
    {"AcquisitionMinChance", &CPersonality::m_iAcquisitionMinChance, true, 5, true},
    {"AcquisitionMaxChance", &CPersonality::m_iAcquisitionMaxChance, true, 75, true},
    {"AcquisitionBribeChance", &CPersonality::m_iAcquisitionBribeChance, true, 20, false},
    {"AcquisitionThreatenChance", &CPersonality::m_iAcquisitionThreatenChance, true, 80, false},
    {"Image", &CPersonality::m_iImage, false, 0, false},
    {"RDMultiplier", &CPersonality::m_iRDMultiplier, true, 10, false},
    // Without weights a company plans its routes as the engine's own build check does.
    {"RunMult", &CPersonality::m_iRunMult, true, 0, false},
    {"BuildMult", &CPersonality::m_iBuildMult, true, 1, false},
    {"SubvertRewardPercent", &CPersonality::m_iSubvertRewardPercent, true, 25, false},
    {"CreateResourceChance", &CPersonality::m_iCreateResourceChance, true, 10, false},
    {"StockRaid", &CPersonality::m_iStockRaid, true, 10, false},
    {"Investigation", &CPersonality::m_iInvestigation, true, 10, false},
    {"Strike", &CPersonality::m_iStrike, true, 10, false},
    {"StrikeFPBonus", &CPersonality::m_iStrikeFPBonus, true, 10, false},
    {"FinancialPanic", &CPersonality::m_iFinancialPanic, true, 10, false},
    {"FinancialPanicStrikeBonus", &CPersonality::m_iFinancialPanicStrikeBonus, true, 10, false},
    {"FinancialPanicCommitBonus", &CPersonality::m_iFinancialPanicCommitBonus, true, 10, false},
    {"TrackFillLimit", &CPersonality::m_iTrackFillLimit, true, 10, false},
    {"TrackFillAccess", &CPersonality::m_iTrackFillAccess, true, 50, false},
    {"AddShortline", &CPersonality::m_iAddShortline, true, 20, false},
    {"RDAccess", &CPersonality::m_iRDAccess, true, 50, false},
    {"ControlShortline", &CPersonality::m_iControlShortline, true, 10, false},
    {"AuctionSL", &CPersonality::m_iAuctionSL, true, 8, false},
    {"RDLimitAccess", &CPersonality::m_iRDLimitAccess, true, 10, false},
    {"ForceCollapse", &CPersonality::m_iForceCollapse, true, 15, false},
    {"StandardBankrupcyMonths", &CPersonality::m_iStandardBankrupcyMonths, true, 6, false},
    {"DelayBankruptcyWeeks", &CPersonality::m_iDelayBankruptcyWeeks, true, 8, false},
    {"DesperateStockRaidMinimum", &CPersonality::m_iDesperateStockRaidMinimum, true, 2000000, false},
    {"AuctionPeriod", &CPersonality::m_iAuctionPeriod, true, 6, false},
    {"SaveUpMonths", &CPersonality::m_iSaveUpMonths, true, 3, false},
    {"AddedLocoUpgradeThreshold", &CPersonality::m_iAddedLocoUpgradeThreshold, true, 2, false},
};

// Text rows carry no default; the same table serves reading and copying, as with the numbers.
struct TextKey
{
    const char* key;
    std::string CPersonality::*field;
};

const TextKey kTextKeys[] = {
    {"Description", &CPersonality::m_sDescription},
    {"Name", &CPersonality::m_sName},
    {"ShortName", &CPersonality::m_sShortName},
};

} // namespace

CPersonality::CPersonality() = default;

CPersonality::~CPersonality() = default;

bool CPersonality::ReadFromIni(int index, const CVaspIniFile& ini)
{
    char section[32];
    // The longest possible name is 11 letters plus an 11-character number, 22 in all, so it fits
    // the 32 bytes with its terminator.
    std::snprintf(section, sizeof(section), "Personality%d", index);
    const int s = ini.FindSection(section);
    // The return comes before any field is touched, which is what keeps the earlier values intact
    // when the section is absent.
    if (s < 0)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CPersonality::ReadFromIni failed to find section %d (%s)", index,
                           section);
        return false;
    }
    for (const NumberKey& k : kNumberKeys)
    {
        // The reference binds to the member itself, so the read and the clamp below both work in
        // place.
        int32_t& field = this->*k.field;
        if (k.hasDefault)
            ini.GetIntWithDefault(s, k.key, field, k.def);
        else
            ini.GetIntByKey(s, k.key, field); // leaves the field as it was on any failure
        // The clamp runs after the read, so it covers values from the file and defaults alike: 90
        // becomes 75 and 0 becomes 5. Only the minimum and maximum chance rows are flagged; the
        // bribe and threaten chances are taken as read.
        if (k.acquisitionChance) field = std::clamp(field, kAcquisitionChanceLow, kAcquisitionChanceHigh);
    }
    for (const TextKey& k : kTextKeys)
        ini.GetStringByKey(s, k.key, this->*k.field);
    return true;
}

void CPersonality::Copy(const CPersonality& source)
{
    // Walking the same tables as ReadFromIni means a field added there is copied too. The chat set
    // is in neither table, so the copy must call LoadChat for its own lines.
    for (const NumberKey& k : kNumberKeys)
        this->*k.field = source.*k.field;
    for (const TextKey& k : kTextKeys)
        this->*k.field = source.*k.field;
}

void CPersonality::LoadChat(const char* chatPath)
{
    // A second call keeps the existing set and reads into it again, so a pointer handed out by
    // GetChatSet stays valid.
    if (!m_pChatSet) m_pChatSet = std::make_unique<CAIChatStringSet>();
    // The section name is built from the short name, so ReadFromIni or Copy must have filled it
    // before this call.
    const std::string section = m_sShortName + "_Chat";
    m_pChatSet->Read(section.c_str(), chatPath);
}

const char* CPersonality::PickChatLine(int event, CRandomGenerator& stream)
{
    // Without a chat set the function returns before using the random stream, so the stream's
    // later draws are not shifted.
    if (!m_pChatSet) return nullptr;
    return m_pChatSet->Pick(event, stream);
}
