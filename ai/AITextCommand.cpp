// The AI's text commands and their dispatch.
#include "ai/AITextCommand.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIMoveUpgradeTrack.h"
#include "ai/AIPlayer.h"
#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// The longest word, name or number a command reads; anything longer is cut there.
constexpr size_t kTokenWidth = 63;
// The longest influence text (action name and player index) handed to the game's selection.
constexpr size_t kInfluenceTextWidth = 127;

// Reads whitespace-separated items from the rest of a command, each cut to the token width.
class CommandReader
{
public:
    // Keeps only the pointer and moves it forward as items are read, so the text has to outlive
    // the reader.
    explicit CommandReader(const char* text) : m_pText(text) {}

    // The next item; false when the text has no more.
    bool Next(std::string& item)
    {
        // The cast matters: isspace is undefined for a negative char, which a letter outside ASCII
        // can be where char is signed.
        while (*m_pText && std::isspace((unsigned char)*m_pText))
            ++m_pText;
        if (!*m_pText) return false;
        item.clear();
        while (*m_pText && !std::isspace((unsigned char)*m_pText))
        {
            // Characters past the width are dropped but still stepped over. The tail of an
            // overlong word therefore can't turn up as the next item and shift the arguments after
            // it.
            if (item.size() < kTokenWidth) item += *m_pText;
            ++m_pText;
        }
        return true;
    }

    // The next items, exactly as many as asked for; false when fewer are there.
    bool Read(std::vector<std::string>& items, size_t count)
    {
        // Sized before reading, so after a true answer the callers can index up to count - 1
        // without a check. Text beyond the last item asked for is ignored.
        items.assign(count, std::string());
        for (std::string& item : items)
            if (!Next(item)) return false;
        return true;
    }

private:
    const char* m_pText;
};

// A whole decimal item within [low, high].
bool ReadNumber(const std::string& item, int64_t low, int64_t high, int64_t& value)
{
    if (item.empty()) return false;
    // strtoll sets errno only on failure, so an older error left in it would make a good number
    // look bad.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(item.c_str(), &end, 10);
    // The whole item has to be digits with an optional sign: "12" passes, while "12x" stops at the
    // x and is refused. A number too large for long long sets errno and is refused too.
    if (errno != 0 || end == item.c_str() || *end != 0) return false;
    if (number < low || number > high) return false;
    value = number;
    return true;
}

// Numbers are parsed in 64 bits and checked against these bounds first, so the later casts to
// int32_t lose nothing.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Expects two city names. Items end at whitespace, so a name typed with a blank in it counts as
// two items.
CAIMove* ParseBuild(const char* rest)
{
    std::vector<std::string> items;
    if (!CommandReader(rest).Read(items, 2)) return nullptr;
    const CCity* from = GetGame().FindCityByName(items[0].c_str());
    const CCity* to = GetGame().FindCityByName(items[1].c_str());
    if (!from || !to) return nullptr;
    return new CAIMoveBuildTrack((int16_t)from->GetId(), (int16_t)to->GetId());
}

// Expects two city names, a locomotive type name and a count; service is 0 for "asp" and 1 for
// "asf". The count must fit int16_t, so 70000 yields no move instead of being wrapped by the cast.
CAIMove* ParseAssign(const char* rest, int16_t player, uint16_t service)
{
    std::vector<std::string> items;
    int64_t count = 0;
    if (!CommandReader(rest).Read(items, 4) || !ReadNumber(items[3], std::numeric_limits<int16_t>::min(),
                                                           std::numeric_limits<int16_t>::max(), count))
        return nullptr;
    const int32_t segment = GetGame().FindSegmentByCityNames(items[0].c_str(), items[1].c_str(), player);
    if (segment < 0) return nullptr;
    const int type = CGameInterface::FindLocoTypeIndex(items[2].c_str());
    if (type < 0 || type > std::numeric_limits<int16_t>::max()) return nullptr;
    return new CAIMoveAssignTrain((int16_t)type, (int16_t)count, service, segment);
}

// Shared by the three upgrade commands, which differ only in the command id stored in the move.
// Expects two city names and a number.
CAIMove* ParseUpgrade(const char* rest, int16_t player, int32_t command)
{
    std::vector<std::string> items;
    int64_t value = 0;
    if (!CommandReader(rest).Read(items, 3) || !ReadNumber(items[2], kInt32Min, kInt32Max, value))
        return nullptr;
    const int32_t segment = GetGame().FindSegmentByCityNames(items[0].c_str(), items[1].c_str(), player);
    if (segment < 0) return nullptr;
    return new CAIMoveUpgradeTrack(command, segment, (int32_t)value);
}

// Expects two city names, a percentage and two flags, where a nonzero number means yes. With 60 1
// 0 after the names, the move gets 60 percent, bribe true and threat false; 101 percent is
// refused.
CAIMove* ParseShortline(const char* rest)
{
    std::vector<std::string> items;
    int64_t percent = 0, bribe = 0, threat = 0;
    if (!CommandReader(rest).Read(items, 5) || !ReadNumber(items[2], 0, 100, percent) ||
        !ReadNumber(items[3], kInt32Min, kInt32Max, bribe) ||
        !ReadNumber(items[4], kInt32Min, kInt32Max, threat))
        return nullptr;
    const int16_t shortline = GetGame().m_iShortlinePlayer;
    if (shortline < 0) return nullptr;
    // Looked up under the shortline company's id, not the id of the player giving the command,
    // which is why this parser takes no player.
    const int32_t segment = GetGame().FindSegmentByCityNames(items[0].c_str(), items[1].c_str(), shortline);
    if (segment < 0) return nullptr;
    return new CAIMoveBuyShortline(segment, (int32_t)percent, bribe != 0, threat != 0);
}

CAIMove* ParseInfluence(const char* rest, int16_t player, int32_t a, int32_t b)
{
    std::string text = rest;
    if (text.size() > kInfluenceTextWidth) text.resize(kInfluenceTextWidth);
    // Kind starts at -1 so that a selection that leaves it untouched is taken as no action by the
    // check below.
    int32_t kind = -1, target = -1, cost = 0;
    // The first number is the selection mode, the second the city or segment it selects.
    GetGame().SelectAIInfluenceAction(text.c_str(), b, a, player, kind, target, cost);
    if (kind < 0) return nullptr;
    // The selection answers the action's cost; the move carries the action's id.
    const CCardDeck* deck = GetGame().GetCardDeck();
    // Only the first word names the action. Without a blank, find answers npos and substr keeps
    // the whole text.
    const std::string name = text.substr(0, text.find(' '));
    const InfluenceAction* action = deck ? deck->FindActionByName(kind, name.c_str()) : nullptr;
    if (!action) return nullptr;
    return new CAIMoveInfluence(kind, target, (char)action->GetId());
}

// The typed record of a text command: the command, then the two numbers. False when a field is
// missing, of another type, or the record ends early.
bool ReadTextCommand(const CPacket& update, std::string& command, int32_t& a, int32_t& b)
{
    const uint8_t* bytes = update.GetPayload();
    const int size = bytes ? update.GetPayloadSize() : 0;
    if (size < 1 || bytes[0] == 0) return false;
    Packet packet(bytes, size);
    // Checks the type tag at the read position before each getter runs. An index of 0 means
    // nothing has been read yet; the first tag is then at byte 1, behind the leading byte.
    const auto tagged = [&](uint8_t tag)
    {
        const int at = packet.getGetIndex() == 0 ? 1 : packet.getGetIndex();
        return at < size && bytes[at] == tag;
    };
    if (!tagged(PACKET_TAG_STRING)) return false;
    packet.getCString(command);
    if (packet.hasError() || !tagged(PACKET_TAG_LONG)) return false;
    a = packet.getLong();
    if (packet.hasError() || !tagged(PACKET_TAG_LONG)) return false;
    b = packet.getLong();
    return !packet.hasError();
}

} // namespace

CAIMove* ParseAICommand(const char* text, int16_t player, int32_t a, int32_t b)
{
    if (!text) return nullptr;
    // A command word with nothing after it is refused here, without a log line.
    const char* blank = std::strchr(text, ' ');
    if (!blank) return nullptr;
    std::string word(text, (size_t)(blank - text));
    if (word.size() > kTokenWidth) word.resize(kTokenWidth);
    const char* rest = blank + 1;
    const auto is = [&](const char* name) { return strcasecmp(word.c_str(), name) == 0; };

    // Words match in any letter case. A known word with bad arguments answers null silently; only
    // an unknown word is logged.
    if (is("build")) return ParseBuild(rest);
    if (is("asp")) return ParseAssign(rest, player, 0);
    if (is("asf")) return ParseAssign(rest, player, 1);
    if (is("upt")) return ParseUpgrade(rest, player, COMMAND_UPGRADE_TRACK);
    if (is("ups")) return ParseUpgrade(rest, player, COMMAND_UPGRADE_SIGNALS);
    if (is("upe")) return ParseUpgrade(rest, player, COMMAND_UPGRADE_ELECTRIC);
    if (is("sl")) return ParseShortline(rest);
    if (is("inf")) return ParseInfluence(rest, player, a, b);
    if (theLogger) theLogger->log(LOG_ERROR, "Unknown AI command: %s", word.c_str());
    return nullptr;
}

// Turns one update into at most one queued move. The typed text is parsed, matched against the
// moves already held, admitted if new, and queued if ready. A new move that can't be queued is
// removed again.
void CAIPlayer::RunTextCommand(CPacket* update)
{
    if (!update) return;
    std::string command;
    int32_t a = 0, b = 0;
    if (!ReadTextCommand(*update, command, a, b))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "AI text command of %d bytes ignored: unreadable",
                           update->GetPayloadSize());
        return;
    }

    // Handled before parsing because it makes no move, and as a single word ParseAICommand would
    // refuse it.
    if (strcasecmp(command.c_str(), "gobankrupt") == 0)
    {
        if (theLogger) theLogger->log(LOG_INFO, "AI text command: player %d enters bankruptcy", m_iPlayer);
        GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_ENTER_BANKRUPTCY, m_iPlayer);
        return;
    }

    CAIMove* made = ParseAICommand(command.c_str(), m_iPlayer, a, b);
    if (!made) return;
    // The fresh move serves as the search key. If an equal one is already held, that one is used
    // and the fresh one deleted, so the same order isn't registered twice.
    CAIMove* move = static_cast<CAIMove*>(m_MoveIndex.find(made));
    // Remembered for the end of the function: a move that was held before this command must stay
    // when queuing fails.
    const bool isNew = !move;
    if (move)
    {
        delete made;
    }
    else
    {
        // Registered as any new move; one its Init already finished or gave up is gone again.
        move = AdmitNewMove(nullptr, made);
        // After a null answer made must not be used again.
        if (!move)
        {
            if (theLogger)
                theLogger->log(LOG_WARNING, "Failed to send move.  Move could not be immediately executed.");
            return;
        }
    }

    if (move->GetState() == MOVE_READY)
    {
        if (QueueMove(move)) return;
        if (theLogger)
            theLogger->log(LOG_WARNING,
                           "Failed to send move.  We probably had another track build in the queue already");
    }
    else if (theLogger)
    {
        theLogger->log(LOG_WARNING, "Failed to send move.  Move could not be immediately executed.");
    }
    // Reached when the move wasn't ready or the queue refused it; only a move this command brought
    // in is taken out.
    if (isNew) RemoveMove(move);
}
