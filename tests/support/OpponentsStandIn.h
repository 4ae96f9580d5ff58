// A test that reads the computer opponents' queue stands in for their thread while it lives: the
// update broadcaster copies updates into that queue only while something drains it.
#pragma once

#include "app/shell/VaspApp.h"
#include "engine/UpdateBroadcaster.h"

class OpponentsStandIn
{
public:
    OpponentsStandIn() { GetApp().GetUpdateBroadcaster().SetOpponentsStandIn(true); }
    ~OpponentsStandIn() { GetApp().GetUpdateBroadcaster().SetOpponentsStandIn(false); }
    OpponentsStandIn(const OpponentsStandIn&) = delete;
    OpponentsStandIn& operator=(const OpponentsStandIn&) = delete;
};
