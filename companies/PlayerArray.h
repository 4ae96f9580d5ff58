// CPlayerArray: the game's companies by player id, with the tables of which company colours and
// logos are taken. The game object owns the one instance. The engine thread changes it; other
// threads read single players under its lock.
#pragma once

#include "platform/Locks.h"

#include <cstdint>
#include <vector>

class CPlayer;

class CPlayerArray
{
public:
    CPlayerArray() = default;
    ~CPlayerArray();
    CPlayerArray(const CPlayerArray&) = delete;
    CPlayerArray& operator=(const CPlayerArray&) = delete;

    // n empty slots; the claim tables sized for the colours and logos, all free but logo 0, which
    // is the shortline company's.
    void Initialize(int n, int colorCount, int logoCount);
    // Deletes every player; no slots, no claim tables.
    void RemoveAll();
    void EnsureCount(int n);
    int GetCount() const { return m_iCount; }
    int GetSlotCount() const { return (int)m_players.size(); }
    // Null outside the slots; engine thread.
    CPlayer* GetPlayer(int id) const;
    // Under the lock; null unless 0 <= id < count.
    CPlayer* GetPlayerLocked(int id);
    // A new player in the first empty slot, its id that slot; null when there is none.
    CPlayer* AddNewPlayer();

    // The claim tables. Colours 0 to the colour count, logos 0 to the logo count - 1.
    int GetColorCount() const { return m_iColorCount; }
    int GetLogoCount() const { return m_iLogoCount; }
    bool IsValidColor(int32_t index) const { return index >= 0 && index < (int)m_colorClaims.size(); }
    bool IsValidLogo(int32_t index) const { return index >= 0 && index < (int)m_logoClaims.size(); }
    // False outside the table.
    bool IsColorClaimed(int32_t index) const;
    bool IsLogoClaimed(int32_t index) const;
    // Ignored outside the table; logo 0 is never released.
    void SetColorClaimed(int32_t index, bool claimed);
    void SetLogoClaimed(int32_t index, bool claimed);
    void ReleaseAllColorsAndLogos();

    // Companies with their headquarters in the region while the game runs; before, those whose
    // start site is a city in the region or the region itself.
    int CountPlayersInRegion(int region);

    platform::CriticalSection& GetLock() { return m_lock; }

private:
    mutable platform::CriticalSection m_lock;
    std::vector<CPlayer*> m_players;
    int m_iCount = 0;
    int m_iColorCount = 0;
    int m_iLogoCount = 0;
    std::vector<uint8_t> m_colorClaims;
    std::vector<uint8_t> m_logoClaims;
};
