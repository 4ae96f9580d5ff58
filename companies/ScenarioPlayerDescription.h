// One company slot of a scenario: who may take it (human, computer or either) and whether it must
// be taken, its name, colour and logo, starting money, prestige and loans, its starting tracks,
// the regions it may not enter or buy track in, when a computer company may start, and its six
// permissions. Every scenario also has a default description, which players without a slot use
// and which is copied into every slot before the slot's own keys are read.
#pragma once

#include "companies/LoanList.h"
#include "lib/ArrayList.h"
#include "lib/BitArray.h"
#include "lib/LibObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CVaspIniFile;
class Packet;

enum ScenarioPlayerType
{
    SCENARIO_PLAYER_HUMAN = 0,
    SCENARIO_PLAYER_AI = 1,
    SCENARIO_PLAYER_ANY = 3,
};

// A loan the company starts with; 48 bytes in its record form (also the packet image).
struct ScenarioLoan
{
    int64_t amount = 0; // dollars
    int32_t rate = 0;   // percent
    int32_t years = 0;

    static constexpr int kRecordSize = 48;
    void Write(uint8_t* out48) const;
    void Read(const uint8_t* in48);
    // An amount, rate and term the bank could offer (see IsWithinLoanOfferBounds).
    bool IsWithinOfferBounds() const { return IsWithinLoanOfferBounds(amount, rate, years); }
};

class CScenarioPlayerDescription : public LibObject
{
public:
    CScenarioPlayerDescription();
    ~CScenarioPlayerDescription() override;
    CScenarioPlayerDescription(const CScenarioPlayerDescription&) = delete;
    CScenarioPlayerDescription& operator=(const CScenarioPlayerDescription&) = delete;

    // Slot `index` of the Players section (`section` is its index), or the default description
    // for index -1. 0, or the reader's code when the slot's key cannot be read.
    int ReadFromIni(const CVaspIniFile& ini, int section, int index);

    // -1 when unset; a relative time counts from the game's start tick.
    int32_t GetStartNoEarlierThan() const;
    int32_t GetStartNoLaterThan() const;

    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;
    // The same as read, answering whether the record read whole.
    bool ReadFrom(Packet& packet, uint32_t version);

    const std::string& GetStartLocation() const { return m_strStartLocation; }
    const std::string& GetLabel() const { return m_strLabel; }
    int32_t GetPlayerType() const { return m_iPlayerType; }
    bool IsRequired() const { return m_bRequired; }
    const std::string& GetInstructions() const { return m_strInstructions; }
    const std::string& GetInstructionsExtra() const { return m_strInstructionsExtra; }
    const std::string& GetFreeCountries() const { return m_strFreeCountries; }
    const std::string& GetAIPlayer() const { return m_strAIPlayer; }
    const std::string& GetRailroadName() const { return m_strRailroadName; }
    const std::string& GetRailroadAbbrev() const { return m_strRailroadAbbrev; }
    int32_t GetPreferredColor() const { return m_iPreferredColor; }
    int32_t GetPreferredLogo() const { return m_iPreferredLogo; }
    int32_t GetStartingCashInThousands() const { return m_iStartingCashInThousands; }
    void SetStartingCashInThousands(int32_t value) { m_iStartingCashInThousands = value; }
    int32_t GetStartingPrestige() const { return m_iStartingPrestige; }
    void SetStartingPrestige(int32_t value) { m_iStartingPrestige = value; }
    int32_t GetCreditModifier() const { return m_iCreditModifier; }
    int32_t GetMonthsToGetCard() const { return m_nMonthsToGetCard; }
    void SetMonthsToGetCard(int32_t value) { m_nMonthsToGetCard = value; }
    int32_t GetRawStartNoEarlierThan() const { return m_iStartNoEarlierThan; }
    bool IsStartNoEarlierThanRelative() const { return m_bStartNoEarlierThanRelative; }
    int32_t GetRawStartNoLaterThan() const { return m_iStartNoLaterThan; }
    bool IsStartNoLaterThanRelative() const { return m_bStartNoLaterThanRelative; }
    int GetLoanCount() const { return (int)m_loans.size(); }
    const ScenarioLoan& GetLoan(int i) const { return m_loans[(size_t)i]; }
    int32_t GetInitialFinancialPanicMonths() const { return m_iInitialFinancialPanicMonths; }
    const std::string& GetCannotEnterFully() const { return m_strCannotEnterFully; }
    const std::string& GetCannotEnterAtAll() const { return m_strCannotEnterAtAll; }
    const std::string& GetCannotBuyTrackIn() const { return m_strCannotBuyTrackIn; }
    // By map region index, filled when the scenario is bound to the map.
    BitArray& GetCannotEnterFullySet() { return m_cannotEnterFullySet; }
    BitArray& GetCannotEnterAtAllSet() { return m_cannotEnterAtAllSet; }
    BitArray& GetCannotBuyTrackInSet() { return m_cannotBuyTrackInSet; }
    const BitArray& GetCannotEnterFullySet() const { return m_cannotEnterFullySet; }
    const BitArray& GetCannotEnterAtAllSet() const { return m_cannotEnterAtAllSet; }
    const BitArray& GetCannotBuyTrackInSet() const { return m_cannotBuyTrackInSet; }
    ArrayList& GetStartingTracks() { return m_startingTracks; }
    const ArrayList& GetStartingTracks() const { return m_startingTracks; }
    bool CanBuildNewTrack() const { return m_bCanBuildNewTrack; }
    bool CanSellTrack() const { return m_bCanSellTrack; }
    bool CanOfferToBuyShortline() const { return m_bCanOfferToBuyShortline; }
    bool CanAbandonTrack() const { return m_bCanAbandonTrack; }
    bool CanBuyLocomotives() const { return m_bCanBuyLocomotives; }
    bool CanSellLocomotives() const { return m_bCanSellLocomotives; }
    bool GetSeventhPermission() const { return m_bSeventhPermission; }

private:
    void readSlotKeys(const CVaspIniFile& ini, int section);
    void readLoans(const CVaspIniFile& ini, int section);

    std::string m_strStartLocation;
    std::string m_strLabel;
    int32_t m_iPlayerType = SCENARIO_PLAYER_ANY;
    bool m_bRequired = true;
    std::string m_strInstructions;
    std::string m_strInstructionsExtra;
    std::string m_strFreeCountries;
    std::string m_strAIPlayer;
    std::string m_strRailroadName;
    std::string m_strRailroadAbbrev;
    int32_t m_iPreferredColor = -1;
    int32_t m_iPreferredLogo = -1;
    int32_t m_iStartingCashInThousands = -1;
    int32_t m_iStartingPrestige = -1;
    int32_t m_iCreditModifier = 0;
    int32_t m_nMonthsToGetCard = 2;
    int32_t m_iStartNoEarlierThan = -1;
    bool m_bStartNoEarlierThanRelative = false;
    int32_t m_iStartNoLaterThan = -1;
    bool m_bStartNoLaterThanRelative = false;
    std::vector<ScenarioLoan> m_loans;
    int32_t m_iInitialFinancialPanicMonths = 0;
    std::string m_strCannotEnterFully;
    std::string m_strCannotEnterAtAll;
    std::string m_strCannotBuyTrackIn;
    BitArray m_cannotEnterFullySet;
    BitArray m_cannotEnterAtAllSet;
    BitArray m_cannotBuyTrackInSet;
    ArrayList m_startingTracks{true};
    bool m_bCanBuildNewTrack = true;
    bool m_bCanSellTrack = true;
    bool m_bCanOfferToBuyShortline = true;
    bool m_bCanAbandonTrack = true;
    bool m_bCanBuyLocomotives = true;
    bool m_bCanSellLocomotives = true;
    bool m_bSeventhPermission = true;
};
