// The game's scenario read from the text of a scenario file by the game's own reader, for one
// test; the scenario the game held before is put back afterwards.
#pragma once

#include "companies/Scenario.h"
#include "engine/Game.h"
#include "tests/support/TempDir.h"

#include <string>

class ScopedGameScenario
{
public:
    ScopedGameScenario() { m_saved.Assign(*GetGame().GetScenario()); }
    explicit ScopedGameScenario(const std::string& text) : ScopedGameScenario() { read(text); }
    ~ScopedGameScenario() { GetGame().GetScenario()->Assign(m_saved); }
    ScopedGameScenario(const ScopedGameScenario&) = delete;
    ScopedGameScenario& operator=(const ScopedGameScenario&) = delete;

    // The reader's code.
    int read(const std::string& text)
    {
        const std::string path = m_dir.file("game.scn");
        WriteWholeFile(path, text);
        return m_code = GetGame().GetScenario()->ReadFromIni(path.c_str());
    }
    int code() const { return m_code; }
    CScenario& operator*() const { return *GetGame().GetScenario(); }
    CScenario* operator->() const { return GetGame().GetScenario(); }

private:
    CScenario m_saved;
    TempDir m_dir;
    int m_code = -1;
};
