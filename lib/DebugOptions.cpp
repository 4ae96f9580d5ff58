// Reading the Debug section. The keys are read in the order of the table below, which is also the
// order in which a missing required key is reported: the first one ends the reading.
#include "lib/DebugOptions.h"

#include "lib/Logger.h"
#include "lib/VaspIniFile.h"

// The instance that the one-argument ReadDebugOptions fills.
DebugOptions theDebugOptions;

namespace
{

// One row ties a key in the ini file to a member of DebugOptions. Exactly one of value and flag is
// set, and the reader tells the two kinds apart by testing flag. Pointers to members let the same
// table fill whichever DebugOptions object is passed in.
struct DebugKey
{
    const char* key;
    int32_t DebugOptions::*value; // null for a flag
    bool DebugOptions::*flag;     // null for a number
    // Reaches the options only through optional numbers: a required key that fails ends the
    // reading before anything is stored, and flags are read with a literal 0.
    int32_t def;
    bool required;
};

// #name makes the key text from the member name, so renaming a member also renames the key looked
// up in the file.
#define DEBUG_INT(name, def, required)                                                                       \
    {                                                                                                        \
#name, &DebugOptions::name, nullptr, def, required                                                   \
    }
#define DEBUG_FLAG(name)                                                                                     \
    {                                                                                                        \
#name, nullptr, &DebugOptions::name, 0, false                                                        \
    }

// Required rows stand both before and after the optional numbers and flags, so a failure in the
// last group, such as SHOW_DIB_STATS, comes after the flags have already been stored.
const DebugKey kDebugKeys[] = {
    DEBUG_INT(GAME_TICK_CODE_SLEEPS_NICELY, 1, true),
    DEBUG_INT(VERIFY_CARGO_OBJECTS, 1, true),
    DEBUG_INT(VERIFY_ROUTING_TABLES, 1, true),
    DEBUG_INT(SHOW_SEARCH_PATHS, 0, true),
    DEBUG_INT(TRACE_PACKETS_IN_QUEUES, 0, true),
    DEBUG_INT(TRACE_PACKETS_IN_ENGINE, 0, true),
    DEBUG_INT(TRACE_PACKETS_IN_ENGINE_TICKS, 0, true),
    DEBUG_INT(TRACE_PACKETS_IN_AI, 0, true),
    DEBUG_INT(TRACE_PACKETS_IN_UI, 0, true),
    DEBUG_INT(TRACE_PACKETS_IN_NETWORK, 0, true),
    DEBUG_INT(TRACE_UNKNOWN_PACKETS, 0, true),
    DEBUG_INT(TRACE_ENGINE_TICKS, 0, true),
    DEBUG_INT(TRACE_CHAR_MESSAGES, 0, true),
    DEBUG_INT(TRACE_MOUSE_MESSAGES, 0, true),
    DEBUG_INT(TRACE_DIRTY_RECT_SCENE, 0, true),
    DEBUG_INT(TRACE_DIRTY_RECT_ALL, 0, true),
    DEBUG_INT(TRACE_WEXEL_ALL, 0, true),
    DEBUG_INT(TRACE_WEXEL_FONT, 0, true),
    DEBUG_INT(TRACE_WEXEL_TEXT, 0, true),
    DEBUG_INT(TRACE_PRESTIGE, 0, true),
    DEBUG_INT(TRACE_RR_NAMING, 0, true),
    DEBUG_INT(TRACE_TRACKING_TRAIN, 0, false),
    DEBUG_INT(TRACE_TRACKING_TRAIN_LOTS, 0, false),
    DEBUG_INT(TRACE_REMOVE_FRAME_WARNINGS, 0, false),
    DEBUG_INT(TRACE_LOGO_STUFF, 0, false),
    DEBUG_INT(TRACE_HQ_STUFF, 0, false),
    DEBUG_INT(TRACE_LOCOMOTIVE_STATS, 0, false),
    DEBUG_INT(TRACE_BANKRUPTCY, 0, false),
    DEBUG_INT(TRACE_LOANS, 0, false),
    DEBUG_INT(TRACE_LOAN_DETAILS, 0, false),
    DEBUG_INT(TRACE_RESOURCES, 0, false),
    DEBUG_FLAG(FORBID_AI_BUILD),
    DEBUG_FLAG(FORBID_AI_ASSIGN),
    DEBUG_FLAG(FORBID_AI_BUY_TRAIN),
    DEBUG_FLAG(FORBID_AI_IMPROVE),
    DEBUG_FLAG(FORBID_AI_INFLUENCE),
    DEBUG_FLAG(FORBID_AI_BUYSL),
    DEBUG_FLAG(FORBID_AI_PJ_TRANSCON),
    DEBUG_FLAG(FORBID_AI_PJ_TRACKFILL),
    DEBUG_FLAG(FORBID_AI_PJ_REGION),
    DEBUG_FLAG(FORBID_AI_PJ_SUBVERT),
    DEBUG_FLAG(FORBID_AI_PJ_BANKRUPT),
    DEBUG_FLAG(FORBID_AI_PJ_UTILIZATION),
    DEBUG_FLAG(FORBID_AI_PJ_DIVIDENDS),
    DEBUG_INT(TRACE_MAINTENANCE_OF_SEGMENTS, 0, true),
    DEBUG_INT(TRACE_EVENT_STUFF, 0, true),
    DEBUG_INT(NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN, 5, true),
    DEBUG_INT(SHOW_RECT_LABELS, 0, true),
    DEBUG_INT(SHOW_RECT_OUTLINES, 0, true),
    DEBUG_INT(SHOW_DIB_STATS, 0, true),
    DEBUG_INT(USE_DEBUG_SAVE_GAME_FORMAT, 1, true),
};

#undef DEBUG_INT
#undef DEBUG_FLAG

// 21 required numbers, 10 optional ones, 13 flags and 7 more required numbers. Adding or removing
// a row means changing this count too; it does not check that each member of DebugOptions has a
// row.
static_assert(sizeof(kDebugKeys) / sizeof(kDebugKeys[0]) == 51);

} // namespace

// Returns INI_OK, or the code of the first required key that fails. Values are stored as they are
// read, so after a failure the rows before that key hold new values and the rows after it keep
// their old ones.
int ReadDebugOptions(const CVaspIniFile& iniFile, DebugOptions& options)
{
    int section = iniFile.FindSection("Debug");
    bool flagsCleared = false;
    for (const DebugKey& entry : kDebugKeys)
    {
        if (entry.flag)
        {
            // Clears all the flags together when the first flag row is reached. If one of the 21
            // required keys ahead of it fails, the flags keep what they held before the call.
            if (!flagsCleared)
            {
                for (const DebugKey& other : kDebugKeys)
                    if (other.flag) options.*other.flag = false;
                flagsCleared = true;
            }
            int32_t value = 0;
            iniFile.GetIntWithDefault(section, entry.key, value, 0);
            // Any non-zero number turns the flag on, so 2 or -1 counts the same as 1.
            options.*entry.flag = value != 0;
        }
        else if (entry.required)
        {
            // A required value is taken only when it reads cleanly.
            int32_t value = entry.def;
            // Reads into a local, so a failed read cannot disturb the option itself.
            int code = iniFile.GetIntByKey(section, entry.key, value);
            if (code != INI_OK)
            {
                if (theLogger)
                    theLogger->log(LOG_ERROR, "Debug option %s could not be read (%d)", entry.key, code);
                return code;
            }
            options.*entry.value = value;
        }
        else
        {
            int32_t value = entry.def;
            // The result is not looked at: an optional key never ends the reading.
            iniFile.GetIntWithDefault(section, entry.key, value, entry.def);
            options.*entry.value = value;
        }
    }
    return INI_OK;
}

// Fills the global options directly, so a caller that gets an error code is left with
// theDebugOptions partly updated.
int ReadDebugOptions(CVaspIniFile& iniFile)
{
    return ReadDebugOptions(iniFile, theDebugOptions);
}
