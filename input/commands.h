// The input subsystem's script commands.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::input {

extern const std::vector<interp::Command> input_commands;

// Registers the table and installs the event poll that CLEAR runs.
void register_commands(interp::Runtime& rt);

}  // namespace runqrl::input
