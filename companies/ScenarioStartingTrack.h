// Track that exists when a game starts: a scenario line names two cities, the number of tracks,
// the signal type, electrification, the locomotives for the two slots and the year from which the
// track counts as built. The shortline company's lines stand in the scenario's "Shortline_Track"
// section, a company slot's in "<label>_Track". At start-up each record becomes a
// starting-track request that the engine executes like any other.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>
#include <string>

class ArrayList;
class BitArray;
class CVaspIniFile;
class Packet;

// A list packet with this many records or more is refused.
constexpr int kMaxStartingTracks = 300;
// ParseStartingTracks without a list.
constexpr int STARTING_TRACK_NO_LIST = 6;

class CScenarioStartingTrack : public LibObject
{
public:
    CScenarioStartingTrack() = default;

    // One line: the key is the from city, the value the rest. False (nothing stored) unless all
    // ten fields are there; an empty quoted locomotive name is a valid "no locomotive".
    bool ParseLine(const std::string& key, const std::string& value);

    // Checks the cities and the track and posts the build request for the company; a computer
    // company without a railroad name picks one, unless told that its name is already on its way
    // (a request that no machine has executed yet). True when it picked one.
    bool Build(int playerId, bool mayPickName = true) const;

    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    const std::string& GetFromCity() const { return m_strFromCity; }
    const std::string& GetToCity() const { return m_strToCity; }
    // -1 no date, 0 or less the game's start, above 0 a year.
    int32_t GetStartYear() const { return m_iStartYear; }
    // Slot 0 and 1.
    const std::string& GetLocoName(int slot) const { return m_strLocoName[slot & 1]; }
    int32_t GetLocoCount(int slot) const { return m_iLocoCount[slot & 1]; }
    int32_t GetTrackCount() const { return m_iTrackCount; }
    int32_t GetSignalType() const { return m_iSignalType; }
    bool IsElectrified() const { return m_bElectrified; }

private:
    std::string m_strFromCity;
    std::string m_strToCity;
    int32_t m_iStartYear = 0;
    std::string m_strLocoName[2];
    int32_t m_iLocoCount[2] = {0, 0};
    int32_t m_iTrackCount = 1;
    int32_t m_iSignalType = 0;
    bool m_bElectrified = false;
};

// Every line of the section into new records appended to the list: 0, or STARTING_TRACK_NO_LIST
// without a list. Malformed lines are logged and skipped.
int ParseStartingTracks(const CVaspIniFile& ini, int section, ArrayList* list);
// Builds each record for the company, then marks their cities in the used set when one is given.
// A company's railroad name is picked once, at its first track.
void BuildStartingTracks(int playerId, const ArrayList* list, BitArray* usedCities);
// The count, then each record. The reader (from data version 0.0.5.32) replaces the list and
// takes no record when the count is negative or kMaxStartingTracks or more; it answers whether
// the list read whole.
void WriteStartingTrackList(Packet& packet, const ArrayList* list);
bool ReadStartingTrackList(Packet& packet, uint32_t version, ArrayList* list);
