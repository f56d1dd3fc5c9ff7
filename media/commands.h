// The media subsystem's script commands, registered with the interpreter's
// dispatcher.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::media {

struct SoundState;

// The sound engine state the runtime keeps.
SoundState& sound_state(interp::Runtime& rt);

extern const std::vector<interp::Command> sound_commands;

// Registers the table and frees a procedure's own clips and music when its
// frame is dropped.
void register_commands(interp::Runtime& rt);

}  // namespace runqrl::media
