// Start sites: where a company may put its headquarters when the game starts. A site is a city, a
// random city of a region or a country, a random city anywhere, or one of the scenario's company
// slots. The one list holds every choice of the game being set up: the scenario's slots when it
// defines enough of them, else the map's large cities, regions and countries. Players refer to
// sites by index into the list and by key. The engine thread builds the list and assigns sites;
// the set-up screens page through it.
#pragma once

#include "lib/ArrayList.h"
#include "lib/BitArray.h"
#include "lib/Machine.h"

#include <cstdint>
#include <string>

class CScenario;

enum StartSiteKind : int32_t
{
    START_SITE_RANDOM = -1,
    START_SITE_CITY = 0,
    START_SITE_REGION = 1,
    START_SITE_COUNTRY = 2,
    START_SITE_SCENARIO = 4,
};
// Allowed company kind of a site that any company may take.
constexpr int32_t kStartSiteAnyCompany = 3;

class CStartSite : public LibObject
{
public:
    CStartSite() = default;
    ~CStartSite() override = default;

    // By kind, then by name without regard to case.
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return new CStartSite; }

    // Neither a city nor a scenario slot.
    bool IsRandom() const { return m_iKind != START_SITE_CITY && m_iKind != START_SITE_SCENARIO; }
    // The city of a city site, or of a scenario slot by its key; 65535 for the other kinds and
    // for a slot whose city is unknown.
    uint16_t GetCity() const;
    // The player exists, its kind may take the site, and the player array lets it.
    bool IsSiteAvailable(int siteIndex, int player) const;

    std::string m_sName;
    int32_t m_iKind = START_SITE_CITY;
    int32_t m_iAllowedKind = kStartSiteAnyCompany;
    bool m_bRequired = false;
    // The city id, region, country or description index of the kind; -1 for a random site.
    int32_t m_iIndex = -1;
    std::string m_sKey;
};

class CStartSiteList : public ArrayList
{
public:
    CStartSiteList();
    ~CStartSiteList() override;

    // The list's own lock, held while it is rebuilt; a reader that walks the list over several
    // calls takes it too.
    void Lock() { m_ownLock.lock(); }
    void Unlock() { m_ownLock.unlock(); }

    void RemoveAll();
    // From the game's scenario when it has a slot for each company it allows, else from the map.
    void Create(int year);
    void CreateFromScenario(CScenario* scenario);
    // Cities that have 30 or more in 1910, then every region and country. The filter (null for
    // none) keeps only the cities and regions whose region is set in it.
    void CreateFromCityList(int year, const BitArray* regionFilter);

    bool IsFromScenario() const { return m_iFromScenario != 0; }
    int GetCount() const { return getUsedSize(); }
    // Null outside the list.
    CStartSite* GetAt(int index) { return static_cast<CStartSite*>(get(index)); }
    CStartSite* GetSite(int index) { return GetAt(index); }

    int GetDefaultSite(int player);
    // The first site after current, walking up or down and wrapping, that the player may take;
    // random sites are left for a second pass when asked. current itself when none is free.
    int GetNextSite(int current, int player, bool up, bool skipRandomFirst);
    // Records the slot's description for the player; only for a list built from the scenario.
    void AssignScenarioSites(int player, int siteIndex);
    // The player's start-site index; -1 when there is no such player.
    int GetPlayerSite(int player);
    // The first site with that key, without regard to case; else the first with that name. -1
    // for none and for an empty text.
    int FindSiteByName(const char* key);

private:
    void addRandomSite();

    int32_t m_iFromScenario = 0;
    platform::CriticalSection m_ownLock;
};

// The calling thread's machine's start-site list, and the instances of every machine.
CStartSiteList& GetStartSiteList();
MachineInstances<CStartSiteList>& GetStartSiteListInstances();

// A sort callback for 32-bit integers, largest first.
int CompareIntsDescending(const void* a, const void* b);
