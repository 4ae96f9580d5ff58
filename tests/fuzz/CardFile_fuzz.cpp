// Fuzz target: arbitrary text as the influence card file, read by the game's deck and used as a
// game uses it: the deck rebuilt and dealt into three companies' hands (the shortline company's
// among them) until they are full and replace cards, specific cards asked for, the actions looked
// up and costed, cards and actions given back. Nothing may crash, overrun or leak; the reader
// answers only with its own codes; the deck's check never fails; every card travels in its packet
// form byte for byte, and the deck in the older streams' form comes back whole.
#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/CardHand.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/fuzz/FuzzPackets.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

struct World
{
    World()
    {
        static DiscardLogger logger;
        theLogger = &logger;
        CGame& game = GetGame();
        game.GetEngineRandom().setOwnerThread(-1);
        game.m_iLocalPlayer = 0;
        CPlayerArray& players = game.GetPlayerArray();
        players.Initialize(4, 16, 16);
        const uint8_t kinds[3] = {PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER, PLAYER_KIND_SHORTLINE};
        for (uint8_t kind : kinds)
            if (CPlayer* player = players.AddNewPlayer()) player->SetType(kind);
    }
    TempDir dir;
};

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

// The deck in the older streams' form, as their writer laid it out.
void writeOldForm(CCardDeck& deck, Packet& packet)
{
    packet.putWord((int16_t)deck.GetCardCount());
    packet.putLong(deck.GetCashInValue());
    for (int i = 0; i < deck.GetCardCount(); ++i)
        deck.GetCard(i)->write(packet);
    for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
    {
        const int count = deck.GetActionCount(kind) < 127 ? deck.GetActionCount(kind) : 127;
        packet.putChar((char)count);
        for (int i = 0; i < count; ++i)
            deck.GetAction(kind, i)->write(packet);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    CCardDeck& deck = *GetGame().GetCardDeck();
    CPlayerArray& players = GetGame().GetPlayerArray();
    const std::string path = world.dir.file("cards.txt");
    WriteWholeFile(path, std::string((const char*)data, size));
    const int code = deck.ReadFromIni(path.c_str());
    if (code != 0 && code != INI_OUT_OF_MEMORY && code != VASP_CARDFILE_NO_CARDS &&
        code != VASP_CARDFILE_FAILED_OPEN && (code < INI_CANT_OPEN || code > INI_BAD_VALUE))
        std::abort();
    uint64_t total = (uint64_t)code;

    deck.Rebuild();
    if (!deck.Verify("rebuilt")) std::abort();
    for (int round = 0; round < 12; ++round)
        for (int p = 0; p < 3; ++p)
        {
            const InfluenceCard* card =
                round % 3 == 2
                    ? players.GetPlayer(p)->GetCardHand().NewCard(p, round % 6 - 1, p, round % 7 - 1, "fuzz",
                                                                  p != 2 || round > 5)
                    : players.GetPlayer(p)->GetCardHand().NewCard(p, -1, round % 5, -1, "fuzz", true);
            total +=
                card ? card->GetValue() + (uint8_t)card->GetValueChar() + (uint8_t)card->GetTypeInitial() : 0;
        }
    if (!deck.Verify("dealt")) std::abort();

    for (int i = 0; i < deck.GetCardCount(); ++i)
    {
        InfluenceCard* card = deck.GetCard(i);
        if (card->GetId() != i || deck.GetCardFromWord(CCardDeck::GetCardWord(card)) != card) std::abort();
        Packet out;
        card->write(out);
        Packet in(out.getBytes(), out.getUsedSize());
        InfluenceCard back;
        back.read(in, CVersionedArchive::GetCurrentVersion());
        Packet again;
        back.write(again);
        if (in.hasError() || bytesOf(again) != bytesOf(out)) std::abort();
        total += card->GetText().size() + card->GetName().size();
    }
    for (int kind = -1; kind <= kInfluenceTargetKinds; ++kind)
        for (int i = 0; i < deck.GetActionCount(kind); ++i)
        {
            const InfluenceAction* action = deck.GetAction(kind, i);
            if (action->GetTitle().size() > kInfluenceTitleLength) std::abort();
            const InfluenceAction* named = deck.FindActionByName(kind, action->GetKey().c_str());
            if (!named || strcasecmp(named->GetKey().c_str(), action->GetKey().c_str()) != 0) std::abort();
            const InfluenceAction* byId = deck.FindActionById(kind, action->GetId());
            if (!byId || byId->GetId() != action->GetId()) std::abort();
            for (int type = -1; type <= kCardTypeCount; ++type)
                total += action->AcceptsCardType(type);
            total += action->GetValueForTarget(0, 0) + action->GetValueForTarget(kAnyInfluencePlayer, 0) +
                     InfluenceAction::GetTargetText(kind, i).size();
        }

    // Cards go back: the hands of the first two companies by type, the third's one by one.
    for (int type = -1; type < kCardTypeCount; ++type)
        total += players.GetPlayer(0)->GetCardHand().RemoveAllOf(type, type > 2) +
                 players.GetPlayer(1)->GetCardHand().SumValueOfType(type);
    CCardHand& third = players.GetPlayer(2)->GetCardHand();
    total += third.SumValues();
    while (third.getUsedSize() > 0)
        third.RemoveCard(third.GetCard(0));
    if (!deck.Verify("returned")) std::abort();

    // The older streams' form carries what was read.
    if (code == 0)
    {
        const int cards = deck.GetCardCount();
        std::vector<int> actions;
        for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
            actions.push_back(deck.GetActionCount(kind) < 127 ? deck.GetActionCount(kind) : 127);
        Packet old;
        writeOldForm(deck, old);
        Packet in(old.getBytes(), old.getUsedSize());
        if (!deck.ReadActionsFromPacket(in, CVersionedArchive::MakeVersion(0, 0, 5, 28))) std::abort();
        if (deck.GetCardCount() != cards) std::abort();
        for (int kind = 0; kind < kInfluenceTargetKinds; ++kind)
            if (deck.GetActionCount(kind) != actions[(size_t)kind]) std::abort();
    }

    deck.Empty();
    drain(GetApp().GetUIUpdateQueue());
    drain(GetApp().GetAIQueue());
    return total == (uint64_t)-1;
}
