// The mesh subsystem's script commands, registered with the interpreter's
// dispatcher.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::mesh {

struct MeshState;

// The mesh state the runtime keeps.
MeshState& mesh_state(interp::Runtime& rt);

extern const std::vector<interp::Command> mesh_commands;

// Start-up: the library's error slot and default map mode.
void init_mesh_library(interp::Runtime& rt);
// Registers the table and frees a procedure's own meshes when its frame is dropped.
void register_commands(interp::Runtime& rt);

}  // namespace runqrl::mesh
