// A computer opponent's personality: the named set of numbers from the AI settings file that
// tunes its diplomacy, its appetite for shortlines, its influence attacks, its bankruptcy tactics
// and its route building, with the chat lines it says in its own voice. The game keeps the list
// read from the file; each AI works on a private copy with its own chat set.
#pragma once

#include "ai/AIChat.h"
#include "lib/LibObject.h"

#include <cstdint>
#include <memory>
#include <string>

class CVaspIniFile;
class CRandomGenerator;

// The game reads no more personalities than this from the AI settings file.
constexpr int kMaxPersonalities = 12;

class CPersonality : public LibObject
{
public:
    CPersonality();
    ~CPersonality() override;
    CPersonality(const CPersonality&) = delete;
    CPersonality& operator=(const CPersonality&) = delete;

    // Reads section "Personality<index>" of the opened AI settings file. A missing section is
    // logged and leaves the personality as it was; the result says whether the section existed.
    bool ReadFromIni(int index, const CVaspIniFile& ini);

    // Takes every value read from the file and the three texts; the chat set and the object's
    // name stay this personality's own.
    void Copy(const CPersonality& source);

    // Makes the chat set (once) and reads section "<ShortName>_Chat" of the chat file into it.
    void LoadChat(const char* chatPath);
    // A line for the event from the chat set; null without one.
    const char* PickChatLine(int event, CRandomGenerator& stream);
    CAIChatStringSet* GetChatSet() const { return m_pChatSet.get(); }

    // Percent scales of attitude changes.
    int32_t m_iPositiveDiplomacyPercent = 100;
    int32_t m_iNegativeDiplomacyPercent = 100;
    int32_t m_iSegmentsUnderConstruction = 0;
    // Bounds of the shortline offer chance, each within 5..75.
    int32_t m_iAcquisitionMinChance = 0;
    int32_t m_iAcquisitionMaxChance = 0;
    int32_t m_iAcquisitionBribeChance = 0;
    int32_t m_iAcquisitionThreatenChance = 0;
    int32_t m_iImage = 0; // the chooser's picture
    std::string m_sDescription;
    std::string m_sName;
    std::string m_sShortName; // names the chat section
    int32_t m_iRDMultiplier = 10;
    // Weights of running and construction cost in the route search.
    int32_t m_iRunMult = 0;
    int32_t m_iBuildMult = 0;
    int32_t m_iSubvertRewardPercent = 50;
    int32_t m_iCreateResourceChance = 0;
    int32_t m_iStockRaid = 0;
    int32_t m_iInvestigation = 0;
    int32_t m_iStrike = 0;
    int32_t m_iStrikeFPBonus = 0;
    int32_t m_iFinancialPanic = 0;
    int32_t m_iFinancialPanicStrikeBonus = 0;
    int32_t m_iFinancialPanicCommitBonus = 0;
    int32_t m_iTrackFillLimit = 0;
    int32_t m_iTrackFillAccess = 0;
    int32_t m_iAddShortline = 0;
    int32_t m_iRDAccess = 0;
    int32_t m_iControlShortline = 0;
    int32_t m_iAuctionSL = 0;
    int32_t m_iRDLimitAccess = 0;
    int32_t m_iForceCollapse = 0;
    int32_t m_iStandardBankrupcyMonths = 0;
    int32_t m_iDelayBankruptcyWeeks = 0;
    int32_t m_iDesperateStockRaidMinimum = 0; // dollars
    int32_t m_iAuctionPeriod = 0;             // months
    int32_t m_iSaveUpMonths = 0;
    int32_t m_iAddedLocoUpgradeThreshold = 0;

private:
    std::unique_ptr<CAIChatStringSet> m_pChatSet; // null until the chat is loaded
};
