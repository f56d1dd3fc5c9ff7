// The pack subsystem's script commands, registered with the interpreter's
// dispatcher.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::pack {

struct PackState;

// The packs the runtime keeps open.
PackState& pack_state(interp::Runtime& rt);

extern const std::vector<interp::Command> pack_commands;

void register_commands(interp::Runtime& rt);

}  // namespace runqrl::pack
