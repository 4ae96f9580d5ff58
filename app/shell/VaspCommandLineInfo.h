// The command line: unattended ways to start (quick start, hosting or joining without the menus,
// a fixed game speed, an automatic pause at a year or a tick), skipping the intro video, and
// another UI data file. The walk hands each argument to ParseParam in order; a flag word or
// letter may name which field the next plain argument fills.
#pragma once

#include <cstdint>
#include <string>

class H_CVaspCommandLineInfo
{
public:
    // Which field the next plain argument fills.
    enum PendingParam
    {
        PENDING_NONE = 0,
        PENDING_UI_DATA_FILE = 1,
        PENDING_FRAME_NAME = 2,
        PENDING_GAME_SPEED = 4,
        PENDING_HUMANS_TO_WAIT_FOR = 5,
        PENDING_PAUSE_YEAR = 6,
        PENDING_PAUSE_TICK = 7,
        PENDING_HOST_ADDRESS = 8,
        PENDING_PLAYER_NAME_THEN_HOST = 9,
        PENDING_SESSION_NAME = 10,
        PENDING_SCENARIO_NAME = 11,
    };

    H_CVaspCommandLineInfo() = default;
    virtual ~H_CVaspCommandLineInfo() = default;

    // One argument of the walk. A flag arrives without its leading '-'; last is not used.
    virtual void ParseParam(const char* param, bool flag, bool last);

    // The walk over argv[1] to argv[argc - 1]. Only "-" starts a flag: on this system "/" begins
    // absolute paths, which are values.
    void ParseCommandLine(int argc, const char* const* argv);

    std::string m_strUIDataFile;
    std::string m_strFrameName;
    std::string m_strFirstName; // player name after join, session name after host
    std::string m_strHostAddress;
    uint8_t m_bHost = 0;
    std::string m_strScenarioName;
    uint8_t m_bJoin = 0;
    uint8_t m_bQuickStart = 0;
    uint8_t m_bQuickStart2 = 0; // set only by D; nothing reads it
    int32_t m_iGameSpeed = -1;  // -1: none given
    int32_t m_iAutoHost = 0;
    int32_t m_iHumansToWaitFor = 1;
    int32_t m_iAutoJoin = 0;
    int32_t m_iPauseYear = 0;  // 0: none
    int32_t m_iPauseTick = -1; // -1: none
    int32_t m_iSkipIntro = 0;
    int32_t m_iPendingParam = PENDING_NONE;

private:
    void ParsePlainParam(const char* param);
    void ParseFlag(const char* flag);
};
