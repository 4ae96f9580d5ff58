// What every command handler does first or last: read a payload of the size it needs, find the
// message's player, hand the message on as an update, and the rule for the controls a network
// game shares (the clock, the speed).
#pragma once

#include <cstdint>

class CPacket;
class CPlayer;

// The payload when the message holds size bytes of it; else logged ("<handler>: payload of N
// bytes is too short") and null.
uint8_t* CommandPayload(const char* handler, CPacket& message, int size);
// The message's player; a missing one is logged ("<handler>: player=N") and null.
CPlayer* CommandPlayer(const char* handler, const CPacket& message);
// Hands the message over, renamed, to the update broadcaster.
void PostCommandAs(int id, CPacket* message);
// A shared control: always in a single-player game, otherwise when the option gives it to every
// company, or for the host's company.
bool MayUseSharedControl(int player, bool anyPlayerMay);
