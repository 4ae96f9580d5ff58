// A main ini text with every key the game object requires, for tests that open a real file.
// Tests change or drop single keys from it to show a failure.
#pragma once

#include <string>

inline std::string MainIniText()
{
    return "[Debug]\n"
           "GAME_TICK_CODE_SLEEPS_NICELY=1\n"
           "VERIFY_CARGO_OBJECTS=1\n"
           "VERIFY_ROUTING_TABLES=1\n"
           "SHOW_SEARCH_PATHS=0\n"
           "TRACE_PACKETS_IN_QUEUES=0\n"
           "TRACE_PACKETS_IN_ENGINE=0\n"
           "TRACE_PACKETS_IN_ENGINE_TICKS=0\n"
           "TRACE_PACKETS_IN_AI=0\n"
           "TRACE_PACKETS_IN_UI=0\n"
           "TRACE_PACKETS_IN_NETWORK=0\n"
           "TRACE_UNKNOWN_PACKETS=0\n"
           "TRACE_ENGINE_TICKS=0\n"
           "TRACE_CHAR_MESSAGES=0\n"
           "TRACE_MOUSE_MESSAGES=0\n"
           "TRACE_DIRTY_RECT_SCENE=0\n"
           "TRACE_DIRTY_RECT_ALL=0\n"
           "TRACE_WEXEL_ALL=0\n"
           "TRACE_WEXEL_FONT=0\n"
           "TRACE_WEXEL_TEXT=0\n"
           "TRACE_PRESTIGE=0\n"
           "TRACE_RR_NAMING=0\n"
           "TRACE_MAINTENANCE_OF_SEGMENTS=0\n"
           "TRACE_EVENT_STUFF=0\n"
           "NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN=5\n"
           "SHOW_RECT_LABELS=0\n"
           "SHOW_RECT_OUTLINES=0\n"
           "SHOW_DIB_STATS=0\n"
           "USE_DEBUG_SAVE_GAME_FORMAT=1\n"
           "LOG_PACKETS=0\n"
           "DEBUG_ROUTING=0\n"
           "[Random]\n"
           "ENGINE_RANDOM_SEED=11\n"
           "AI_RANDOM_SEED=22\n"
           "UI_RANDOM_SEED=33\n"
           "CARGO_RANDOM_SEED=44\n"
           "ENGINE_RANDOM_LOG=0\n"
           "AI_RANDOM_LOG=0\n"
           "UI_RANDOM_LOG=0\n"
           "CARGO_RANDOM_LOG=0\n"
           "ENGINE_RANDOM_LOG_FIRSTN_MP=0\n"
           "AI_RANDOM_LOG_FIRSTN_MP=0\n"
           "UI_RANDOM_LOG_FIRSTN_MP=0\n"
           "CARGO_RANDOM_LOG_FIRSTN_MP=0\n"
           "[Network]\n"
           "NetworkTickTimeout=12\n"
           "NetworkTickWarnDelay=7\n"
           "[Display]\n"
           "VideoDepth=32\n"
           "[ReservedColors]\n"
           "ShortlineColor=8421504\n"
           "[PlayerNames]\n"
           "Casey\n"
           "Jones\n";
}

// The text with one line removed (the first line that starts with the key and '=').
inline std::string WithoutKey(std::string text, const std::string& key)
{
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at + 1);
    text.erase(at, end - at);
    return text;
}

// The text with one key's value replaced.
inline std::string WithValue(std::string text, const std::string& key, const std::string& value)
{
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return text;
    size_t start = at + 2 + key.size();
    size_t end = text.find('\n', start);
    text.replace(start, end - start, value);
    return text;
}
