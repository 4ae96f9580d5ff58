// Scenario company slots: the slot's keys, its loans and its packet form.
#include "companies/ScenarioPlayerDescription.h"

#include "companies/Scenario.h"
#include "companies/ScenarioLineScanner.h"
#include "companies/ScenarioStartingTrack.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"

#include <cstring>
#include <strings.h>

namespace
{

// Packs a four-part version into one number, so that ReadFrom can decide with a single comparison
// whether a field is present in the stream being read.
constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

// A missing key still writes both outputs, to -1 and not relative, so a date the slot held before
// the call does not survive a section that leaves the key out.
void readDate(const CVaspIniFile& ini, int section, const char* key, int32_t& time, bool& relative)
{
    std::string text;
    if (ini.GetStringByKey(section, key, text) == INI_OK)
        ParseScenarioDate(text.c_str(), time, relative);
    else
    {
        time = -1;
        relative = false;
    }
}

// Turns a stored date into game time. The negative test has to come first: a relative -1 would
// otherwise become the tick before the game's start instead of staying "no date". With a start
// time of 10000, a relative 500 gives 10500 while an absolute 500 stays 500. A relative date
// therefore means something only once the game's start time is set.
int32_t resolveTime(int32_t time, bool relative)
{
    if (time < 0) return -1;
    return relative ? time + GetGame().m_iStartTime : time;
}

} // namespace

// Fills one fixed-size record, little-endian: amount in bytes 8 to 15, rate in 16 to 19, years in
// 24 to 27. The buffer is cleared first so that the gaps between the fields go out as zeros. The
// offsets must stay the same as in Read.
void ScenarioLoan::Write(uint8_t* out) const
{
    std::memset(out, 0, kRecordSize);
    PutLE64(out + 8, (uint64_t)amount);
    PutLE32(out + 16, (uint32_t)rate);
    PutLE32(out + 24, (uint32_t)years);
}

// Takes the three fields from the offsets Write uses and ignores the gaps. It checks no ranges;
// ReadFrom does that on the finished loan.
void ScenarioLoan::Read(const uint8_t* in)
{
    amount = (int64_t)GetLE64(in + 8);
    rate = (int32_t)GetLE32(in + 16);
    years = (int32_t)GetLE32(in + 24);
}

CScenarioPlayerDescription::CScenarioPlayerDescription() = default;
CScenarioPlayerDescription::~CScenarioPlayerDescription() = default;

// Reads one slot from its entry in the given section, where the key is the label and the value the
// type. An entry "North=human" gives a human slot whose keys are in section Player_North and whose
// tracks are in North_Track. Index -1 stands for the default description, which has no entry of
// its own and uses Player_Default and Default_Track. Only an unreadable entry makes the call fail;
// an unknown type or missing details are logged and the result is still 0.
int CScenarioPlayerDescription::ReadFromIni(const CVaspIniFile& ini, int section, int index)
{
    std::string type;
    if (index == -1)
    {
        m_strLabel = "Default";
        type = "any";
    }
    else
    {
        // The value is fetched only if the name was read, so code keeps the first failure. The
        // label may already have changed when the second call fails.
        int code = ini.GetKeyName(section, index, m_strLabel);
        if (code == INI_OK) code = ini.GetString(section, index, type);
        if (code != INI_OK)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR,
                               "CScenarioPlayerDescription::ReadFromIni failed to find own entrylabel");
            return code;
        }
    }

    if (strcasecmp(type.c_str(), "human") == 0)
        m_iPlayerType = SCENARIO_PLAYER_HUMAN;
    else if (strcasecmp(type.c_str(), "ai") == 0)
        m_iPlayerType = SCENARIO_PLAYER_AI;
    else
    {
        // Both "any" and unrecognised text end here, so the text is compared once more to log only
        // the unrecognised kind.
        m_iPlayerType = SCENARIO_PLAYER_ANY;
        if (strcasecmp(type.c_str(), "any") != 0 && theLogger)
            theLogger->logCategory(
                LOGCAT_Scenario, LOG_ERROR,
                "CScenarioPlayerDescription::ReadFromIni found unknown type %s for player %s", type.c_str(),
                m_strLabel.c_str());
    }

    // Without this section the slot keeps the values it had before the call, its loans included,
    // because readSlotKeys is what clears and refills them.
    const int details = ini.FindSection(("Player_" + m_strLabel).c_str());
    if (details >= 0)
        readSlotKeys(ini, details);
    else if (theLogger)
        theLogger->logCategory(LOGCAT_Scenario, LOG_WARNING,
                               "CScenarioPlayerDescription::ReadFromIni no player details for %s",
                               m_strLabel.c_str());

    const int tracks = ini.FindSection((m_strLabel + "_Track").c_str());
    if (tracks >= 0) ParseStartingTracks(ini, tracks, &m_startingTracks);

    if (theLogger)
        theLogger->logCategory(LOGCAT_Scenario, LOG_INFO,
                               "CScenarioPlayerDescription::ReadFromIni parsed %s required %d type %d",
                               m_strLabel.c_str(), m_bRequired ? 1 : 0, m_iPlayerType);
    return 0;
}

// The return codes are ignored, so no key in the section is mandatory and a missing one does not
// fail the slot.
void CScenarioPlayerDescription::readSlotKeys(const CVaspIniFile& ini, int s)
{
    ini.GetIntByKey(s, "StartingCashInThousands", m_iStartingCashInThousands);
    ini.GetIntByKey(s, "StartingPrestige", m_iStartingPrestige);
    ini.GetStringByKey(s, "StartLocation", m_strStartLocation);
    ini.GetBoolByKey(s, "Required", m_bRequired);
    ini.GetStringByKey(s, "AIPlayer", m_strAIPlayer);
    ini.GetStringByKey(s, "RailroadName", m_strRailroadName);
    ini.GetStringByKey(s, "RailroadAbbrev", m_strRailroadAbbrev);
    ini.GetIntByKey(s, "PreferredColor", m_iPreferredColor);
    ini.GetIntByKey(s, "PreferredLogo", m_iPreferredLogo);
    ini.GetIntByKey(s, "MonthsToGetInfluenceCard", m_nMonthsToGetCard);
    ini.GetStringByKey(s, "Instructions", m_strInstructions);
    ini.GetStringByKey(s, "Instructions_Extra", m_strInstructionsExtra);
    ini.GetStringByKey(s, "FreeCountries", m_strFreeCountries);
    readDate(ini, s, "StartNoEarlierThan", m_iStartNoEarlierThan, m_bStartNoEarlierThanRelative);
    readDate(ini, s, "StartNoLaterThan", m_iStartNoLaterThan, m_bStartNoLaterThanRelative);
    // These two are the slot's own: the default description's values are not inherited.
    ini.GetIntWithDefault(s, "CreditModifier", m_iCreditModifier, 0);
    ini.GetIntWithDefault(s, "InitialFinancialPanicMonths", m_iInitialFinancialPanicMonths, 0);
    ini.GetStringByKey(s, "CannotEnterFully", m_strCannotEnterFully);
    ini.GetStringByKey(s, "CannotEnterAtAll", m_strCannotEnterAtAll);
    ini.GetStringByKey(s, "CannotBuyTrackIn", m_strCannotBuyTrackIn);
    ini.GetBoolByKey(s, "CanBuildNewTrack", m_bCanBuildNewTrack);
    ini.GetBoolByKey(s, "CanSellTrack", m_bCanSellTrack);
    ini.GetBoolByKey(s, "CanOfferToBuyShortline", m_bCanOfferToBuyShortline);
    ini.GetBoolByKey(s, "CanAbandonTrack", m_bCanAbandonTrack);
    ini.GetBoolByKey(s, "CanBuyLocomotives", m_bCanBuyLocomotives);
    ini.GetBoolByKey(s, "CanSellLocomotives", m_bCanSellLocomotives);
    readLoans(ini, s);
}

// Rebuilds the loan list from the section's Loan keys. The key may occur several times, so the
// pairs are walked by position and matched by name without regard to case. A line "Loan=500 8 10"
// is read as 500,000 at 8 percent for 10 years. Clearing comes before the early return, so a
// section without Loan keys leaves the slot with no loans.
void CScenarioPlayerDescription::readLoans(const CVaspIniFile& ini, int s)
{
    m_loans.clear();
    const int count = ini.CountKeys(s, "Loan");
    if (count <= 0) return;
    m_loans.reserve((size_t)count);
    for (int pair = 0; pair < ini.GetKeyCount(s); ++pair)
    {
        std::string key, value;
        ini.GetKeyName(s, pair, key);
        if (strcasecmp(key.c_str(), "Loan") != 0) continue;
        ini.GetString(s, pair, value);
        ScenarioLineScanner scan(value);
        int32_t thousands = 0, rate = 0, years = 0;
        // Scanning stops at the first number that is missing, and the rest stay 0: "500 8" gives
        // years 0. Such a partial loan then goes through the same bounds check as a full one.
        if (scan.Integer(thousands) && scan.Integer(rate)) scan.Integer(years);
        ScenarioLoan loan;
        // Widened before multiplying, since 3,000,000 thousand is 3,000,000,000 and does not fit
        // in 32 bits.
        loan.amount = (int64_t)thousands * 1000;
        loan.rate = rate;
        loan.years = years;
        if (!loan.IsWithinOfferBounds())
        {
            if (theLogger)
                theLogger->logCategory(
                    LOGCAT_Scenario, LOG_ERROR,
                    "CScenarioPlayerDescription::ReadFromIni dropped Loan=%s for %s: a loan "
                    "is 1 to %lld thousand at %d to %d%% for %d to %d years",
                    value.c_str(), m_strLabel.c_str(), (long long)(kLoanAmountCeiling / 1000),
                    kLoanRateLowest, kLoanRateHighest, kLoanTermShortest, kLoanTermLongest);
            continue;
        }
        m_loans.push_back(loan);
    }
}

// Worked out on each call rather than stored, so a relative date follows the start time the game
// has at that moment; -1 means no such date.
int32_t CScenarioPlayerDescription::GetStartNoEarlierThan() const
{
    return resolveTime(m_iStartNoEarlierThan, m_bStartNoEarlierThanRelative);
}

int32_t CScenarioPlayerDescription::GetStartNoLaterThan() const
{
    return resolveTime(m_iStartNoLaterThan, m_bStartNoLaterThanRelative);
}

// The order and width of these fields are the packet format, and ReadFrom must take them in the
// same sequence. The newest layout is written without regard to version, so a field added here
// needs a version test in ReadFrom. Colour, logo and card months must fit in one byte, and
// prestige, credit modifier and panic months in 16 bits.
void CScenarioPlayerDescription::write(Packet& packet)
{
    packet.putString(m_strStartLocation);
    packet.putString(m_strLabel);
    packet.putByte((uint8_t)m_iPlayerType);
    packet.putBool(m_bRequired);
    packet.putString(m_strInstructions);
    packet.putString(m_strInstructionsExtra);
    packet.putString(m_strFreeCountries);
    packet.putString(m_strAIPlayer);
    packet.putString(m_strRailroadName);
    packet.putString(m_strRailroadAbbrev);
    packet.putChar((char)m_iPreferredColor);
    packet.putChar((char)m_iPreferredLogo);
    packet.putLong(m_iStartingCashInThousands);
    packet.putWord((int16_t)m_iStartingPrestige);
    packet.putWord((int16_t)m_iCreditModifier);
    packet.putWord((int16_t)m_iInitialFinancialPanicMonths);
    // The count travels as a signed 16-bit word. Past 32767 it would arrive negative and ReadFrom
    // would reject the packet, so further loans are left out instead.
    const int loans = m_loans.size() > INT16_MAX ? INT16_MAX : (int)m_loans.size();
    packet.putWord((int16_t)loans);
    if (loans > 0)
    {
        std::vector<uint8_t> records((size_t)loans * ScenarioLoan::kRecordSize);
        for (int i = 0; i < loans; ++i)
            m_loans[(size_t)i].Write(records.data() + (size_t)i * ScenarioLoan::kRecordSize);
        packet.putData(records.data(), (int)records.size());
    }
    packet.putChar((char)m_nMonthsToGetCard);
    // Dates go out unresolved with their relative flags, leaving the receiver to add its own
    // game's start time.
    packet.putLong(m_iStartNoEarlierThan);
    packet.putBool(m_bStartNoEarlierThanRelative);
    packet.putLong(m_iStartNoLaterThan);
    packet.putBool(m_bStartNoLaterThanRelative);
    packet.putString(m_strCannotEnterFully);
    packet.putString(m_strCannotEnterAtAll);
    packet.putString(m_strCannotBuyTrackIn);
    m_cannotEnterFullySet.write(packet);
    m_cannotEnterAtAllSet.write(packet);
    m_cannotBuyTrackInSet.write(packet);
    packet.putBool(m_bCanBuildNewTrack);
    packet.putBool(m_bCanSellTrack);
    packet.putBool(m_bCanOfferToBuyShortline);
    packet.putBool(m_bCanAbandonTrack);
    packet.putBool(m_bCanBuyLocomotives);
    packet.putBool(m_bCanSellLocomotives);
    packet.putBool(m_bSeventhPermission);
    WriteStartingTrackList(packet, &m_startingTracks);
}

void CScenarioPlayerDescription::read(Packet& packet, uint32_t version)
{
    ReadFrom(packet, version);
}

// Reads the layout write produces, or an older one as the version tells. On false the slot is left
// partly overwritten, since fields are stored as they arrive. Strings that an older stream lacks
// keep their previous values, while missing numbers and flags are given fixed ones.
bool CScenarioPlayerDescription::ReadFrom(Packet& packet, uint32_t version)
{
    packet.getCString(m_strStartLocation);
    packet.getCString(m_strLabel);
    m_iPlayerType = (uint8_t)packet.getByte();
    m_bRequired = packet.getBool();
    if (version >= V(0, 0, 5, 38))
    {
        packet.getCString(m_strInstructions);
        packet.getCString(m_strInstructionsExtra);
    }
    if (version >= V(0, 0, 5, 43)) packet.getCString(m_strFreeCountries);
    packet.getCString(m_strAIPlayer);
    packet.getCString(m_strRailroadName);
    packet.getCString(m_strRailroadAbbrev);
    m_iPreferredColor = packet.getChar();
    m_iPreferredLogo = packet.getChar();
    // Older streams carry the cash as a 16-bit word. Reading the wrong width would shift every
    // field after it.
    m_iStartingCashInThousands = version >= V(0, 0, 5, 38) ? packet.getLong() : packet.getWord();
    m_iStartingPrestige = packet.getWord();
    m_loans.clear();
    if (version >= V(0, 0, 5, 39))
    {
        m_iCreditModifier = packet.getWord();
        m_iInitialFinancialPanicMonths = packet.getWord();
        const int loans = packet.getWord();
        // The count is compared with the bytes left before the buffer is sized from it. A negative
        // count would turn into a huge size, and one too large would read past the data.
        const int remaining = packet.getUsedSize() - packet.getGetIndex();
        if (loans < 0 || (int64_t)loans * ScenarioLoan::kRecordSize > remaining)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "Scenario packet had bad number of loans for %s: %d",
                               m_strLabel.c_str(), loans);
            return false;
        }
        if (loans > 0)
        {
            std::vector<uint8_t> records((size_t)loans * ScenarioLoan::kRecordSize);
            // All records are taken from the packet at once, so dropping a loan below does not
            // disturb the position of the next field.
            packet.getData(records.data(), (int)records.size());
            m_loans.reserve((size_t)loans);
            for (int i = 0; i < loans; ++i)
            {
                ScenarioLoan loan;
                loan.Read(records.data() + (size_t)i * ScenarioLoan::kRecordSize);
                // The sender's reader kept only loans the bank could offer; any other is dropped.
                if (!loan.IsWithinOfferBounds())
                {
                    if (theLogger)
                        theLogger->log(LOG_ERROR,
                                       "Scenario packet had a loan for %s outside the bank's offers: %lld at "
                                       "%d%% for %d years",
                                       m_strLabel.c_str(), (long long)loan.amount, loan.rate, loan.years);
                    continue;
                }
                m_loans.push_back(loan);
            }
        }
    }
    else
    {
        m_iCreditModifier = 0;
        m_iInitialFinancialPanicMonths = 0;
    }
    if (version >= V(0, 0, 5, 29))
    {
        m_nMonthsToGetCard = packet.getChar();
        m_iStartNoEarlierThan = packet.getLong();
        m_bStartNoEarlierThanRelative = packet.getBool();
        m_iStartNoLaterThan = packet.getLong();
        m_bStartNoLaterThanRelative = packet.getBool();
    }
    else
    {
        m_nMonthsToGetCard = 2;
        m_iStartNoEarlierThan = m_iStartNoLaterThan = -1;
        m_bStartNoEarlierThanRelative = m_bStartNoLaterThanRelative = false;
    }
    packet.getCString(m_strCannotEnterFully);
    packet.getCString(m_strCannotEnterAtAll);
    packet.getCString(m_strCannotBuyTrackIn);
    bool whole = m_cannotEnterFullySet.read(packet, version);
    // Each set is read only if the one before it succeeded, because after a failure the position
    // in the packet no longer matches the layout. The permissions are then left unchanged.
    whole = whole && m_cannotEnterAtAllSet.read(packet, version);
    whole = whole && m_cannotBuyTrackInSet.read(packet, version);
    if (!whole) return false;
    m_bCanBuildNewTrack = packet.getBool();
    m_bCanSellTrack = packet.getBool();
    m_bCanOfferToBuyShortline = packet.getBool();
    m_bCanAbandonTrack = packet.getBool();
    m_bCanBuyLocomotives = packet.getBool();
    m_bCanSellLocomotives = packet.getBool();
    // Streams older than this version do not carry the flag, and it counts as granted for them.
    m_bSeventhPermission = version >= V(0, 0, 5, 29) ? packet.getBool() : true;
    whole = ReadStartingTrackList(packet, version, &m_startingTracks);
    // The single reads above are not checked one by one; a packet that ran short shows up in this
    // final error test.
    return whole && !packet.hasError();
}
