// InfluenceAction: one thing influence cards can pay for, as the card file defines it - its key,
// title and descriptions, the card types that may pay, its id (which the influence engine matches)
// and the card total it costs. The deck keeps one list of actions per kind of target.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>
#include <string>

// Kinds of target, in the order of the card file's action sections.
enum InfluenceTargetKind : int32_t
{
    INF_TARGET_PLAYER = 0,
    INF_TARGET_CITY = 1,
    INF_TARGET_AUCTION = 2,
    INF_TARGET_GENERAL = 3,
    INF_TARGET_TRACK_OWN = 4,
    INF_TARGET_TRACK_OPP = 5,
    INF_TARGET_TRACK_SL = 6,
};
constexpr int kInfluenceTargetKinds = 7;
// A title keeps at most this many characters.
constexpr size_t kInfluenceTitleLength = 64;
constexpr uint8_t kDefaultActionValue = 5;
// The action that costs 4 against a city where the player is present.
constexpr uint8_t kLimitAccessActionId = 51;
// A player id that asks for the action's own value.
constexpr int kAnyInfluencePlayer = 65535;

// The card file's section of a target kind ("ActionTarget_Player" ...); null outside the kinds.
const char* InfluenceTargetSection(int kind);
// The mask bit of a card type letter of the card file (D, G, L, M, P, either case); 0 for others.
uint8_t ActionMaskBitOfLetter(char letter);

// What the target texts ask of track segments. The default answers from the running game's
// segments; tests may install their own answers.
class CInfluenceWorld
{
public:
    virtual ~CInfluenceWorld() = default;
    // The segment's owner and name; false when there is no such segment. Deleted segments count
    // only when asked for.
    virtual bool GetSegmentOwnerAndName(int32_t segment, bool includeDeleted, int& owner, std::string& name);
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetInfluenceWorld(CInfluenceWorld* world);
CInfluenceWorld& GetInfluenceWorld();

class InfluenceAction : public LibObject
{
public:
    InfluenceAction() = default;
    ~InfluenceAction() override;

    void doit() override {}
    void dump() override;
    // By id.
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return new InfluenceAction; }
    // The older streams' form: key, title and description as strings; id, value and card-type mask
    // as bytes. Reading makes the second description a copy of the first.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    const std::string& GetKey() const { return m_strKey; }
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetDescription() const { return m_strDescription; }
    const std::string& GetSecondDescription() const { return m_strDescription2; }
    uint8_t GetCardTypeMask() const { return m_cMask; }
    // Whether a card of the type may pay; never for a type outside the mask's bits.
    bool AcceptsCardType(int type) const;
    uint8_t GetId() const { return m_cId; }
    uint8_t GetValue() const { return m_cValue; }

    void SetKey(const std::string& key) { m_strKey = key; }
    // Cut to its first 64 characters.
    void SetTitle(const std::string& title);
    void SetDescriptions(const std::string& first, const std::string& second);
    void SetCardTypeMask(uint8_t mask) { m_cMask = mask; }
    void SetId(uint8_t id) { m_cId = id; }
    void SetValue(uint8_t value) { m_cValue = value; }

    // What the action is aimed at, for the screens: a player's name, a city's name, a rival
    // segment's owner and name, the shortline company's name and a shortline segment's name; empty
    // for the other kinds and unknown targets.
    static std::string GetTargetText(int kind, int32_t target);
    // The card total needed: the value, but 4 for the limit-access action against a city where the
    // player has its headquarters or track.
    int GetValueForTarget(int player, int32_t target) const;

private:
    std::string m_strKey;
    std::string m_strTitle;
    std::string m_strDescription;
    std::string m_strDescription2;
    uint8_t m_cMask = 0;
    uint8_t m_cId = 0;
    uint8_t m_cValue = kDefaultActionValue;
};
