// The settings of the person at this machine that survive between runs (name, home city,
// preferred colour and logo, recent addresses, ticker filters, volumes, a few interface
// switches), and the computer-opponent slots the option screen last set up. Both live in
// user.ini; the user interface edits the in-memory globals and asks for a save.
#pragma once

#include "companies/PlayerData.h"
#include "lib/Machine.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
class ProfileWriter;
}

constexpr int kTickerFilterCount = 9;  // one per ticker category 0-8
constexpr int kControlOptionCount = 2; // ShowHeadlines, SLOfferPopup
constexpr int kAudioVolumeCount = 4;   // Background, Control, Alert, Music
constexpr int kMaxConnectListEntries = 8;
constexpr int kOpponentSettingCount = kMaxPlayers - 1; // computer-opponent slots 1-7

// AIC bit that lets the computer opponents use their chat lines marked with an asterisk. It
// counts only together with one of the guard bits, so a stray small number in the file does not
// switch it on.
constexpr int32_t kAIChatStarredLines = 0x40;
constexpr int32_t kAIChatGuardMask = 0x0E00;

// Indices of the control options.
enum ControlOption
{
    CONTROL_OPTION_SHOW_HEADLINES = 0,
    CONTROL_OPTION_SL_OFFER_POPUP = 1,
};

// A channel volume: read on the audio timer thread without a lock, and copied with the options.
class CAudioVolume : public std::atomic<uint16_t>
{
public:
    CAudioVolume(uint16_t volume = 0) : std::atomic<uint16_t>(volume) {}
    CAudioVolume(const CAudioVolume& other) : std::atomic<uint16_t>(other.load()) {}
    CAudioVolume& operator=(const CAudioVolume& other)
    {
        store(other.load());
        return *this;
    }
    CAudioVolume& operator=(uint16_t volume)
    {
        store(volume);
        return *this;
    }
};

class CUserOptions
{
public:
    CUserOptions() = default;
    virtual ~CUserOptions() = default;

    void ReadFromIni(const char* path);
    // Replaces the file once; the writer form adds the keys to a larger save.
    void WriteToIni(const char* path) const;
    void WriteToIni(platform::ProfileWriter& out) const;

    // Appends an address unless one equal to it without regard to case is listed; the oldest
    // entries go while more than eight remain.
    void AddConnectListEntry(const char* address);
    const std::vector<std::string>& GetConnectList() const { return m_connectList; }

    // Bit 0x40 of AIC with a guard bit.
    bool AllowsStarredChatLines() const
    {
        return (m_iAIC & kAIChatStarredLines) != 0 && (m_iAIC & kAIChatGuardMask) != 0;
    }

    std::string m_sPlayerName;
    int32_t m_iPreferredColor = -1; // -1: none
    int32_t m_iPreferredLogo = -1;
    bool m_bEnterTrackDetailsAfterLayTrack = true;
    bool m_bEnterTrackDetailsAfterPurchase = true;
    bool m_bScrapOldLocosDuringUpgrade = false;
    std::string m_sPlayerCapital = "Chicago";
    std::string m_sLastScenario;
    int32_t m_iAIC = 0;
    int32_t m_iSplashIndex = 0;
    int32_t m_iNextLogNumber = 1; // numbers the log file of the next run
    bool m_abTickerFilters[kTickerFilterCount] = {};
    bool m_abControlOptions[kControlOptionCount] = {true, true};
    // Read by the sound code on the audio timer thread without a lock.
    CAudioVolume m_aiAudioVolumes[kAudioVolumeCount] = {100, 100, 100, 40};
    // Mutes all sound: the frame leaves the master volume at 0 when the program becomes active.
    uint8_t m_bMuteSound = 0;
    bool m_bShowInfluenceAnim = true;

private:
    std::vector<std::string> m_connectList; // oldest first, at most eight
};

// The name of control option i (0 or 1); empty for any other index.
const char* GetControlOptionName(int i);

// One computer-opponent slot as the option screen left it.
struct OpponentSetting
{
    int32_t m_iColor = -1; // -1: chosen freely
    int32_t m_iLogo = -1;
    std::string m_sPersonalityName; // empty: slot not set
    std::string m_sStartSiteName;
};

class COpponentSettings
{
public:
    COpponentSettings() = default;
    virtual ~COpponentSettings() = default;

    void ReadFromIni(const char* path);
    // Replaces the file once; the writer form adds the keys to a larger save.
    void WriteToIni(const char* path) const;
    void WriteToIni(platform::ProfileWriter& out) const;
    static void Copy(COpponentSettings& dest, const COpponentSettings& src);

    OpponentSetting m_entries[kOpponentSettingCount];
};

// The calling thread's machine's user options, and the instances of every machine.
CUserOptions& GetUserOptions();
MachineInstances<CUserOptions>& GetUserOptionsInstances();
// The calling thread's machine's opponent settings, and the instances of every machine.
COpponentSettings& GetOpponentSettings();
MachineInstances<COpponentSettings>& GetOpponentSettingsInstances();

// The stored player name; when there is none, the login name with its first letter in upper
// case ("XXX" when the system knows none), which is then stored.
const std::string& GetDefaultPlayerName(std::string& name);
void SetDefaultPlayerName(const char* name);
