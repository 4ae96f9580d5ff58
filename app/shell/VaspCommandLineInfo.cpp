// The command-line walk: flag words and letters, and the plain arguments they ask for.
#include "app/shell/VaspCommandLineInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// Decimal conversion as atoi gives it (text that is no number gives 0), but an out-of-range
// number is held at the nearest 32-bit value instead of being undefined.
static int32_t ToInt(const char* text)
{
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // strtol already holds a number too big for long at that type's own limit, so these two tests
    // only narrow the result: 99999999999 becomes 2147483647.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

// A null argument is dropped before either parser reads it, and a pending value stays pending.
void H_CVaspCommandLineInfo::ParseParam(const char* param, bool flag, bool last)
{
    (void)last;
    if (!param) return;
    if (flag)
        ParseFlag(param);
    else
        ParsePlainParam(param);
}

// Stores the argument in the field that the last value-taking flag left in m_iPendingParam, then
// clears that request. One flag therefore takes one value: after "-s 3 7" the speed is 3 and the 7
// is ignored.
void H_CVaspCommandLineInfo::ParsePlainParam(const char* param)
{
    int32_t next = PENDING_NONE;
    switch (m_iPendingParam)
    {
    case PENDING_UI_DATA_FILE:
        m_strUIDataFile = param;
        break;
    case PENDING_FRAME_NAME:
        m_strFrameName = param;
        break;
    case PENDING_GAME_SPEED:
        m_iGameSpeed = ToInt(param);
        break;
    case PENDING_HUMANS_TO_WAIT_FOR:
        m_iHumansToWaitFor = ToInt(param);
        break;
    case PENDING_PAUSE_YEAR:
        m_iPauseYear = ToInt(param);
        break;
    case PENDING_PAUSE_TICK:
        m_iPauseTick = ToInt(param);
        break;
    case PENDING_HOST_ADDRESS:
        m_strHostAddress = param;
        break;
    case PENDING_PLAYER_NAME_THEN_HOST:
        m_strFirstName = param;
        // Join takes two values in a row, so the name asks for the host next: "-join Ann box"
        // gives m_strFirstName "Ann", then m_strHostAddress "box".
        next = PENDING_HOST_ADDRESS;
        break;
    case PENDING_SESSION_NAME:
        m_strFirstName = param;
        break;
    case PENDING_SCENARIO_NAME:
        m_strScenarioName = param;
        break;
    default:
        return; // nothing pending: ignored
    }
    m_iPendingParam = next;
}

// The whole words must be tested before the letters, or "host" would be taken as h and "scenario"
// as s. They match in lower case only: "-Host" falls through to H. A value-taking flag replaces a
// request still unfilled.
void H_CVaspCommandLineInfo::ParseFlag(const char* flag)
{
    if (std::strcmp(flag, "join") == 0)
    {
        m_bJoin = 1;
        m_iSkipIntro = 1;
        m_iPendingParam = PENDING_PLAYER_NAME_THEN_HOST;
        return;
    }
    if (std::strcmp(flag, "host") == 0)
    {
        m_bHost = 1;
        m_iSkipIntro = 1;
        m_iPendingParam = PENDING_SESSION_NAME;
        return;
    }
    if (std::strcmp(flag, "scenario") == 0)
    {
        m_iSkipIntro = 1;
        m_iPendingParam = PENDING_SCENARIO_NAME;
        return;
    }

    // Any other flag counts by its first character alone.
    switch (flag[0])
    {
    case 'D':
    case 'd':
        m_bQuickStart = 1;
        m_bQuickStart2 = 1;
        break;
    case 'H':
    case 'h':
        m_iAutoHost = 1;
        m_iSkipIntro = 1;
        // If no number follows, m_iHumansToWaitFor keeps its default of 1.
        m_iPendingParam = PENDING_HUMANS_TO_WAIT_FOR;
        break;
    case 'J':
    case 'j':
        m_iAutoJoin = 1;
        m_iSkipIntro = 1;
        break;
    case 'P':
    case 'p':
        m_iPendingParam = PENDING_PAUSE_YEAR;
        break;
    case 'Q':
    case 'q':
        m_bQuickStart = 1;
        break;
    case 'S':
    case 's':
        m_iPendingParam = PENDING_GAME_SPEED;
        break;
    case 't': // lower case only
        m_iPendingParam = PENDING_PAUSE_TICK;
        break;
    case 'V':
    case 'v':
        // The pending request is left alone here, so in "-s -v 3" the 3 still sets the speed.
        m_iSkipIntro = 1;
        break;
    case 'G':
    case 'g':
        m_iPendingParam = PENDING_UI_DATA_FILE;
        break;
    case 'M':
    case 'm':
        m_iPendingParam = PENDING_FRAME_NAME;
        break;
    default:
        break; // no effect; an earlier pending value stays
    }
}

void H_CVaspCommandLineInfo::ParseCommandLine(int argc, const char* const* argv)
{
    if (!argv) return;
    for (int i = 1; i < argc; ++i)
    {
        const char* param = argv[i];
        if (!param) continue;
        // A value cannot begin with '-': "-1" arrives as the flag "1", which has no effect. An
        // empty argument counts as plain.
        bool flag = param[0] == '-';
        // Only one dash is removed, so "--host" reaches ParseFlag as "-host" and matches nothing.
        if (flag) ++param;
        ParseParam(param, flag, i == argc - 1);
    }
}
