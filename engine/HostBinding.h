// The host's check of the requests that other machines send it, made as the engine takes them off
// the request queue and before it forwards them to every machine as actions. Every machine later
// executes the same actions without knowing who sent them, so this is the one place where the
// sender is known: the request is bound to the sender's company, and what a client may not ask
// for never reaches any engine.
#pragma once

class CPacket;

// A request made on this machine passes unchanged. One from a peer passes only on the host, with
// its header's player made the company of the sending machine, and is this machine's own from
// then on; it is dropped (logged and deleted)
// when it is not a request, only the host issues it, its sender has no company, its header or its
// payload names another company, or its payload does not have the request's size. True when the
// request goes on.
bool Engine_BindRequest(CPacket* request);
