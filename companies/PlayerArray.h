// CPlayerArray: the game's companies by player id, with the tables of which company colours and
// logos are taken. The game object owns the one instance. The engine thread changes it; other
// threads read single players under its lock.
#pragma once

#include "platform/Locks.h"

#include <cstdint>
#include <string>
#include <vector>

class CPlayer;

class CPlayerArray
{
public:
    CPlayerArray() = default;
    ~CPlayerArray();
    CPlayerArray(const CPlayerArray&) = delete;
    CPlayerArray& operator=(const CPlayerArray&) = delete;

    // n empty slots; the claim tables sized for the query front's colours and logos.
    void Initialize(int n);
    // The same with the counts given: all free but logo 0, which is the shortline company's.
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
    // The first player with that network id; -1 when none.
    int FindPlayerByNetId(int32_t netId);

    // A new player in the first empty slot, its id that slot; null when there is none.
    CPlayer* AddNewPlayer();
    // A new player with its names, kind and network id, and the colour, logo and start site it
    // asked for when it may have them (a human asking for a free one), else those the game gives.
    CPlayer* CreatePlayer(const char* name, const char* railroadName, const char* abbreviation, int kind,
                          int32_t netId, int32_t color, int32_t logo, int32_t site);
    // The local human player. The computer companies join by their own requests, so n (the
    // places the session offers) adds no other player.
    void CreateDefaultPlayers(int n);
    // Deletes the player and moves every later one down a slot, renumbered; before the game only.
    int RemovePlayer(int id);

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
    // The first free logo after from (from 0 when from is -1), walking forward or back and
    // wrapping; -1 when the walk comes back to from.
    int GetNextFreeLogo(int from, bool forward);

    // The site exists and no other player holds it, or it is a random site, which any number may
    // share.
    bool CanUseSite(int site, int playerId);
    // Companies with their headquarters in the region while the game runs; before, those whose
    // start site is a city in the region or the region itself.
    int CountPlayersInRegion(int region);
    // Each player's start site found again by its name in a rebuilt list.
    void RefreshStartSites();

    void ClearReadyFlags();
    // Every player is ready; the waiting ones are logged.
    bool GetAllReady();
    // UPDATE_ALL_PLAYERS_MONEY with every player's cash.
    void BroadcastCash();
    // Every player's rating worked out again; UPDATE_CREDIT_RATINGS once when one changed.
    void UpdateCreditRatings();
    void DumpFinancialReports(int32_t period);

    // The names (of the kind, see CPlayer::GetNameText) of the players whose bits are set: one
    // name alone, several joined by ", " with " and " before the last (companies only).
    std::string FormatPlayerList(uint32_t playerSet, int nameKind);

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
