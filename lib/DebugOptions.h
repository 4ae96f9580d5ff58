// The Debug section of the main ini file: switches for traces, consistency checks and the
// computer players' activities. Read once at start-up, before other threads run; afterwards every
// thread only reads them.
#pragma once

#include <cstdint>

class CVaspIniFile;

struct DebugOptions
{
    int32_t GAME_TICK_CODE_SLEEPS_NICELY = 1;
    int32_t VERIFY_CARGO_OBJECTS = 1;
    int32_t VERIFY_ROUTING_TABLES = 1;
    int32_t SHOW_SEARCH_PATHS = 0;
    int32_t TRACE_PACKETS_IN_QUEUES = 0;
    int32_t TRACE_PACKETS_IN_ENGINE = 0;
    int32_t TRACE_PACKETS_IN_ENGINE_TICKS = 0;
    int32_t TRACE_PACKETS_IN_AI = 0;
    int32_t TRACE_PACKETS_IN_UI = 0;
    int32_t TRACE_PACKETS_IN_NETWORK = 0;
    int32_t TRACE_UNKNOWN_PACKETS = 0;
    int32_t TRACE_ENGINE_TICKS = 0;
    int32_t TRACE_CHAR_MESSAGES = 0;
    int32_t TRACE_MOUSE_MESSAGES = 0;
    int32_t TRACE_DIRTY_RECT_SCENE = 0;
    int32_t TRACE_DIRTY_RECT_ALL = 0;
    int32_t TRACE_WEXEL_ALL = 0;
    int32_t TRACE_WEXEL_FONT = 0;
    int32_t TRACE_WEXEL_TEXT = 0;
    int32_t TRACE_PRESTIGE = 0;
    int32_t TRACE_RR_NAMING = 0;
    int32_t TRACE_TRACKING_TRAIN = 0;
    int32_t TRACE_TRACKING_TRAIN_LOTS = 0;
    int32_t TRACE_REMOVE_FRAME_WARNINGS = 0;
    int32_t TRACE_LOGO_STUFF = 0;
    int32_t TRACE_HQ_STUFF = 0;
    int32_t TRACE_LOCOMOTIVE_STATS = 0;
    int32_t TRACE_BANKRUPTCY = 0;
    int32_t TRACE_LOANS = 0;
    int32_t TRACE_LOAN_DETAILS = 0;
    int32_t TRACE_RESOURCES = 0;
    bool FORBID_AI_BUILD = false;
    bool FORBID_AI_ASSIGN = false;
    bool FORBID_AI_BUY_TRAIN = false;
    bool FORBID_AI_IMPROVE = false;
    bool FORBID_AI_INFLUENCE = false;
    bool FORBID_AI_BUYSL = false;
    bool FORBID_AI_PJ_TRANSCON = false;
    bool FORBID_AI_PJ_TRACKFILL = false;
    bool FORBID_AI_PJ_REGION = false;
    bool FORBID_AI_PJ_SUBVERT = false;
    bool FORBID_AI_PJ_BANKRUPT = false;
    bool FORBID_AI_PJ_UTILIZATION = false;
    bool FORBID_AI_PJ_DIVIDENDS = false;
    int32_t TRACE_MAINTENANCE_OF_SEGMENTS = 0;
    int32_t TRACE_EVENT_STUFF = 0;
    int32_t NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = 5;
    int32_t SHOW_RECT_LABELS = 0;
    int32_t SHOW_RECT_OUTLINES = 0;
    int32_t SHOW_DIB_STATS = 0;
    int32_t USE_DEBUG_SAVE_GAME_FORMAT = 1;
};

// The options the game runs with.
extern DebugOptions theDebugOptions;

// Reads the Debug section of the open main ini file, key by key in a fixed order. Optional keys
// take their defaults when missing or unreadable; the first required key that cannot be read ends
// the reading with its code (144 when missing). 0 when every required key was read.
int ReadDebugOptions(CVaspIniFile& iniFile);
// The same into another set of options.
int ReadDebugOptions(const CVaspIniFile& iniFile, DebugOptions& options);
