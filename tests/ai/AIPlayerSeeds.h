// The fuzz seeds of the AI player's two records, written by the player's own writers: status
// records (write) for the status reader, and state records (SaveState) for the state loader. They
// are kept in the corpus as annotated hex text like the map's seeds; AIPlayerSeeds_test checks
// that the committed files are the built ones, and the fuzz targets decode them.
#pragma once

#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIMoveUpgradeTrack.h"
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "tests/ai/AwardSeedScenario.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/support/TestAIMove.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace aiplayer_seeds
{

using tilegrid_test::Seed;
using tilegrid_test::SeedText;

// The bytes are copied out into a vector of their own, so the result stays good after the packet
// is gone.
inline std::vector<uint8_t> bytesOf(const Packet& packet)
{
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

// A player's status record, typed as the player posts it.
inline std::vector<uint8_t> statusRecord(CAIPlayer& ai)
{
    Packet packet;
    // The packet is made typed before anything is written to it. The test also sends a player it
    // has read back through this function and expects the same bytes again, so a change here
    // alters both sides of that comparison and the committed seeds.
    packet.setTyped(true);
    ai.write(packet);
    return bytesOf(packet);
}

// A player of company 2 part way through a game: active, with free cash and cards and attitudes.
inline void fillPlayer(CAIPlayer& ai)
{
    // Every value is a fixed number: the built text is compared with a committed file, so a clock
    // or random value here would make each run differ.
    ai.m_tStartTime = 74000;
    ai.m_bActive = 1;
    ai.m_tMoveSubmitted = 75230;
    ai.m_Pool[0] = 1500000;
    ai.m_Pool[1] = 3;
    ai.m_Pool[4] = 1;
    // The values cover both signs, zero and plus and minus 100. The state test reads entry 1 and
    // expects -40 for the current record, so that entry cannot change alone.
    const int8_t attitudes[kAIRecordCompanies] = {12, -40, 0, 20, 100, -100, 5, 0};
    for (int k = 0; k < kAIRecordCompanies; ++k)
        ai.m_cAttitude[k] = attitudes[k];
}

// A move kept by the player in the state.
inline CAIMove* keptMove(CAIPlayer& ai, CAIMove* move, int state, float key)
{
    // State and key are set before the player adopts the move. The same pointer comes back, so a
    // caller can also put the move in the current slot, a list or a project.
    move->SetState(state);
    move->m_fKey = key;
    ai.AdoptMove(move);
    return move;
}

// A move of the tests' kind, kept by the player.
inline CTestAIMove* keptMove(CAIPlayer& ai, int type, int32_t identity, int state)
{
    // An integer as second argument selects this overload, a move pointer the one above. No key is
    // set here, so it stays as the constructor left it.
    CTestAIMove* move = new CTestAIMove(type, identity);
    move->SetState(state);
    ai.AdoptMove(move);
    return move;
}

inline std::vector<Seed> statusSeeds()
{
    // Each block builds its own player, so nothing set for one seed carries over into the next.
    // The test looks for busy.hex and awards.hex by name.
    std::vector<Seed> seeds;
    {
        CAIPlayer ai(2);
        fillPlayer(ai);
        SeedText text("an active player with free cash and cards, no moves or projects");
        text.part("status record", statusRecord(ai));
        seeds.push_back({"idle.hex", text});
    }
    {
        CAIPlayer ai(1);
        SeedText text("a player that has not started");
        text.part("status record", statusRecord(ai));
        seeds.push_back({"new.hex", text});
    }
    {
        CAIPlayer ai(2);
        fillPlayer(ai);
        // These test kinds are unknown to the factories, so the reader is expected to refuse this
        // whole record; the seeds below use real kinds to get past that point.
        CTestAIProject* first = new CTestAIProject(PJ_TRACK_UTIL, "Trains on own track");
        first->m_iUrgency = 40;
        first->m_iValue = 900;
        first->m_Needs[0] = 250000;
        ai.m_Projects.add(first);
        ai.m_Projects.add(new CTestAIProject(PJ_DIVIDENDS, "Dividends"));
        // The submitted move is in state MOVE_WAITING too, but sits in the current slot and not in
        // the waiting list. Identities 7 to 10 tell the four moves apart.
        ai.m_pCurrentMove = keptMove(ai, AI_MOVE_BUY_TRAIN, 7, MOVE_WAITING);
        ai.m_WaitingMoves.append(keptMove(ai, AI_MOVE_UPGRADE_TRACK, 8, MOVE_WAITING));
        ai.m_RunningMoves.append(keptMove(ai, AI_MOVE_ASSIGN_TRAIN, 9, MOVE_RUNNING));
        ai.m_RunningMoves.append(keptMove(ai, AI_MOVE_INFLUENCE, 10, MOVE_RUNNING));
        SeedText text("a player with a submitted move, a waiting one, two running ones and two projects");
        text.part("status record", statusRecord(ai));
        seeds.push_back({"busy.hex", text});
    }
    {
        CAIPlayer ai(2);
        fillPlayer(ai);
        CAIMove* offer = new CAIMoveBuyShortline(70001, 65, true, false);
        offer->m_Resources[AI_RES_CASH] = 2300000;
        ai.m_pCurrentMove = keptMove(ai, offer, MOVE_WAITING, 1000.0f);
        // The waiting moves are appended with keys 100, 10000 and 1000, so the list is
        // deliberately not in key order.
        ai.m_WaitingMoves.append(keptMove(ai, new CAIMoveAssignTrain(3, -2, 0, 70002), MOVE_WAITING, 100.0f));
        ai.m_WaitingMoves.append(
            keptMove(ai, new CAIMoveUpgradeTrack(COMMAND_UPGRADE_SIGNALS, 70003, 2), MOVE_WAITING, 10000.0f));
        ai.m_WaitingMoves.append(keptMove(ai, new CAIMoveBuyTrain(-1, 4), MOVE_WAITING, 1000.0f));
        ai.m_RunningMoves.append(keptMove(ai, new CAIMoveInfluence(6, 70001, '1'), MOVE_RUNNING, 0.0f));
        // Against the first offer both flags are reversed and the two numbers are negative, so
        // each flag is written once set and once clear.
        ai.m_RunningMoves.append(
            keptMove(ai, new CAIMoveBuyShortline(-1, -5, false, true), MOVE_RUNNING, 0.0f));
        SeedText text(
            "a player with a move of each kind but track building: an offer for a shortline segment "
            "submitted; a pooling, an upgrade and a purchase waiting; an influence play and another "
            "offer running");
        text.part("status record", statusRecord(ai));
        seeds.push_back({"moves.hex", text});
    }
    {
        CAIPlayer ai(2);
        fillPlayer(ai);
        CAIProjectTarget target;
        target.rival = 0;
        CAIProject* pressing = CAIProject::Create(PJ_RIVAL_PRESSURE, target);
        // Create is given only a kind and a target, so the project is tied to its player here.
        pressing->m_pAI = &ai;
        pressing->setName("SP: Ann"); // as the factory names it in a game whose company 0 is Ann
        pressing->m_iUrgency = 30;
        pressing->m_iValue = 150;
        pressing->m_iValuePercent = 100;
        pressing->m_iCostFactor = 75;
        // The player adopts the move first, as the argument is evaluated before the call; the
        // project then gets the same pointer. The move is in neither the waiting nor the running
        // list.
        pressing->AddMove(keptMove(ai, new CAIMoveInfluence(AI_INF_TARGET_PLAYER, 0, 64), MOVE_READY, 0.0f),
                          "AddMove");
        ai.m_Projects.add(pressing);
        ai.m_Projects.add(CAIProject::Create(PJ_RIVAL_PRESSURE));
        SeedText text("a player pressing two rivals: one with an investigation ready against it, one without "
                      "its rival");
        text.part("status record", statusRecord(ai));
        seeds.push_back({"rival.hex", text});
    }
    {
        // Declared before the player, the scenario is destroyed after it, so the awards that the
        // targets below name by index last as long as the projects.
        ScopedGameScenario awards(kAwardSeedScenario);
        CAIPlayer ai(2);
        fillPlayer(ai);
        CAIProjectTarget route;
        route.award = 0;
        route.route = 1;
        CAIProject* racing = CAIProject::Create(PJ_TRANSCON, route);
        racing->m_pAI = &ai;
        racing->m_iUrgency = 25;
        racing->m_iValue = 2000;
        racing->m_iValuePercent = 100;
        racing->AddMove(keptMove(ai, new CAIMoveInfluence(AI_INF_TARGET_CITY, 2, '4'), MOVE_READY, 0.0f),
                        "AddMove");
        // The test fetches the three projects by position and casts each to its class, so the
        // order of these adds matters.
        ai.m_Projects.add(racing);
        CAIProjectTarget fill;
        fill.award = 1;
        ai.m_Projects.add(CAIProject::Create(PJ_TRACK_FILL, fill));
        CAIProjectTarget other;
        other.award = 0;
        // Route 0 differs from the racing project's route 1 on the same award, so a reader that
        // mixed up the two would fail the test.
        other.route = 0;
        ai.m_Projects.add(CAIProject::Create(PJ_TRANSCON_PREVENT, other));
        SeedText text("a player racing for route 1 of a transcontinental award with an access card ready, "
                      "working toward a fill award and slowing the leader of route 0");
        text.part("status record", statusRecord(ai));
        seeds.push_back({"awards.hex", text});
    }
    return seeds;
}

inline std::vector<Seed> stateSeeds()
{
    std::vector<Seed> seeds;
    {
        CAIPlayer ai(0);
        fillPlayer(ai);
        // Each company gets a different time, for example 70000 for company 0 and 70360 for
        // company 3, so entries read in the wrong place would show.
        for (int k = 0; k < kAIRecordCompanies; ++k)
            ai.m_tPeaceOffer[k] = 70000 + 120 * k;
        ai.m_tNextForgiveness = 75300;
        Packet packet;
        packet.setTyped(true);
        ai.SaveState(packet);
        SeedText text(
            "a state record of now: an attitude and a rival time per company, the forgiveness time");
        text.part("state record", bytesOf(packet));
        seeds.push_back({"current.hex", text});
    }
    {
        // Streams before 1.0.0.23 held five attitudes and nothing more.
        Packet packet;
        packet.setTyped(true);
        // Entry 1 is -20 where the current record has -40, which lets the test see that each
        // layout was loaded from its own data.
        const char attitudes[kAIOldRecordAttitudes] = {10, -20, 30, -40, 50};
        for (char a : attitudes)
            packet.putChar(a);
        SeedText text("a state record of 1.0.0.22: five attitudes");
        text.part("state record", bytesOf(packet));
        seeds.push_back({"old.hex", text});
    }
    return seeds;
}

} // namespace aiplayer_seeds
