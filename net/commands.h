// The network subsystem's script commands, and its start and close.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::net {

struct NetState;

extern const std::vector<interp::Command> net_commands;

NetState& net_state(interp::Runtime& rt);

// Registers the table and hands the event poll's network events to the protocol.
void register_commands(interp::Runtime& rt);
// Stops the network thread and closes every socket (the exit path).
void close_network(interp::Runtime& rt);

}  // namespace runqrl::net
