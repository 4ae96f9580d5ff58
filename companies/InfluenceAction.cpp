// Influence actions: the definition, its packet form, its cost against a target and the target's
// text.
#include "companies/InfluenceAction.h"

#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <atomic>

namespace
{
// Answers whenever no world is installed, so GetInfluenceWorld can return a reference and its
// callers need no null test.
CInfluenceWorld s_noWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CInfluenceWorld*>> s_world;
} // namespace

// Looks the segment up in the running game. On false, owner and name keep the values the caller
// gave them.
bool CInfluenceWorld::GetSegmentOwnerAndName(int32_t segment, bool includeDeleted, int& owner,
                                             std::string& name)
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    const CTrackSegment* s = segments.GetSegment(segment);
    // A deleted segment is tried only after the normal lookup has found nothing.
    if (!s && includeDeleted) s = segments.GetSegment(segment, true);
    if (!s) return false;
    owner = s->GetOwner();
    name = s->GetName(false, false);
    return true;
}

// Only the pointer is kept and nothing here deletes it, so the world must outlive its
// installation. Null brings back the default one.
void SetInfluenceWorld(CInfluenceWorld* world)
{
    s_world.Get().store(world, std::memory_order_release);
}

CInfluenceWorld& GetInfluenceWorld()
{
    // Pairs with the release store in SetInfluenceWorld: a thread that sees the new pointer also
    // sees the object as it was set up before.
    CInfluenceWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_noWorld;
}

// The kind is the index, so the table's order must match the numbering of the INF_TARGET kinds.
const char* InfluenceTargetSection(int kind)
{
    static const char* const kSections[kInfluenceTargetKinds] = {
        "ActionTarget_Player",    "ActionTarget_City",      "ActionTarget_Auction", "ActionTarget_General",
        "ActionTarget_Track_Own", "ActionTarget_Track_Opp", "ActionTarget_Track_Sl"};
    return kind >= 0 && kind < kInfluenceTargetKinds ? kSections[kind] : nullptr;
}

// Each bit is 1 shifted by a card type, the form AcceptsCardType tests. An unknown letter gives 0,
// which adds nothing to a mask.
uint8_t ActionMaskBitOfLetter(char letter)
{
    switch (letter)
    {
    case 'D':
    case 'd':
        return 16;
    case 'G':
    case 'g':
        return 8;
    case 'L':
    case 'l':
        return 4;
    case 'M':
    case 'm':
        return 1;
    case 'P':
    case 'p':
        return 2;
    default:
        return 0;
    }
}

InfluenceAction::~InfluenceAction() = default;

void InfluenceAction::dump()
{
    LogLine(LOG_INFO, "DUMP: Influence action %s (%d): \"%s\" mask %d value %d", m_strKey.c_str(), m_cId,
            m_strTitle.c_str(), m_cMask, m_cValue);
}

// Orders actions by ascending id; a null counts as smaller than any action.
int InfluenceAction::compare(const LibObject* other, int) const
{
    if (!other) return 1;
    const uint8_t id = static_cast<const InfluenceAction*>(other)->m_cId;
    return m_cId < id ? -1 : m_cId > id ? 1 : 0;
}

// The order and width of the fields must stay in step with read. The second description is not
// sent.
void InfluenceAction::write(Packet& packet)
{
    packet.putString(m_strKey);
    packet.putString(m_strTitle);
    packet.putString(m_strDescription);
    packet.putByte(m_cId);
    packet.putByte(m_cValue);
    packet.putByte(m_cMask);
}

void InfluenceAction::read(Packet& packet, uint32_t)
{
    std::string title, description;
    packet.getCString(m_strKey);
    packet.getCString(title);
    packet.getCString(description);
    // Going through SetTitle applies the length limit to titles from a packet too.
    SetTitle(title);
    // Only one description travels, so it fills both fields on the receiving side.
    SetDescriptions(description, description);
    m_cId = (uint8_t)packet.getByte();
    m_cValue = (uint8_t)packet.getByte();
    m_cMask = (uint8_t)packet.getByte();
}

bool InfluenceAction::AcceptsCardType(int type) const
{
    // The range test comes first because shifting by a negative type would be undefined. A mask of
    // 5 accepts types 0 and 2.
    return type >= 0 && type < kCardTypeCount && (m_cMask & (1u << type)) != 0;
}

void InfluenceAction::SetTitle(const std::string& title)
{
    m_strTitle = title.size() > kInfluenceTitleLength ? title.substr(0, kInfluenceTitleLength) : title;
}

void InfluenceAction::SetDescriptions(const std::string& first, const std::string& second)
{
    m_strDescription = first;
    m_strDescription2 = second;
}

// The kind decides what the target number means: a player, a city or a track segment. A target
// that can't be found gives an empty string, as does a kind without a case.
std::string InfluenceAction::GetTargetText(int kind, int32_t target)
{
    CGame& game = GetGame();
    switch (kind)
    {
    case INF_TARGET_PLAYER:
    {
        const CPlayer* player = game.GetPlayerArray().GetPlayer(target);
        return player ? player->GetName() : std::string();
    }
    case INF_TARGET_CITY:
    {
        const CCity* city = game.GetCity(target);
        return city ? city->GetName() : std::string();
    }
    case INF_TARGET_TRACK_OPP:
    {
        int owner = -1;
        std::string name;
        // Deleted track is refused here, while the shortline case below accepts it.
        if (!GetInfluenceWorld().GetSegmentOwnerAndName(target, false, owner, name)) return std::string();
        const CPlayer* player = game.GetPlayerArray().GetPlayer(owner);
        // An owner without a player leaves the part before the dash empty; the segment's name is
        // still shown.
        return (player ? player->GetName() : std::string()) + " - " + name;
    }
    case INF_TARGET_TRACK_SL:
    {
        int owner = -1;
        std::string name;
        if (!GetInfluenceWorld().GetSegmentOwnerAndName(target, true, owner, name)) return std::string();
        // The owner is looked up but not shown; the shortline label takes its place.
        return std::string(theStringTable.GetFirstString(SID_Shortline)) + " - " + name;
    }
    default:
        return std::string();
    }
}

// The target is read as a city only for the limit-access action; for other actions it has no
// effect on the value.
int InfluenceAction::GetValueForTarget(int player, int32_t target) const
{
    if (m_cId != kLimitAccessActionId || player == kAnyInfluencePlayer) return m_cValue;
    const CCity* city = GetGame().GetCity(target);
    // Presence in the city sets the value to 4 outright, whatever m_cValue holds. An unknown city
    // falls through to the normal value.
    if (city && city->HasPlayerPresence(player, false, -1)) return 4;
    return m_cValue;
}
