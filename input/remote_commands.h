// The remote controllers' script commands.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::input {

extern const std::vector<interp::Command> remote_commands;

// Registers the table and lets GET_EVENT name held remote buttons.
void register_remote_commands(interp::Runtime& rt);
// Switches the remotes off on the way out of the program.
void close_remotes(interp::Runtime& rt);

}  // namespace runqrl::input
