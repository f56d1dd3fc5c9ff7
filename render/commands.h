// The rendering engine's script commands: one table per area, registered
// with the interpreter's dispatcher.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
struct Target;
}  // namespace runqrl::interp

namespace runqrl::render {

struct State;

// The engine state the runtime keeps for this subsystem.
State& state(interp::Runtime& rt);

extern const std::vector<interp::Command> display_commands;
extern const std::vector<interp::Command> pacing_commands;
extern const std::vector<interp::Command> camera_commands;
extern const std::vector<interp::Command> transform_commands;
extern const std::vector<interp::Command> material_commands;
extern const std::vector<interp::Command> primitive_commands;
extern const std::vector<interp::Command> image_commands;
extern const std::vector<interp::Command> font_commands;
extern const std::vector<interp::Command> zone_commands;
extern const std::vector<interp::Command> effect_commands;

// The ENABLE_SELECTION family: arms picking at working point (x, y) under
// `condition`, hits going to the fetched variable (INT, FLOAT or a MATRIX
// element; any other kind is never written).
void arm_selection(interp::Runtime& rt, const interp::Target& variable, int x, int y, int condition);

// Registers every table and tells the dispatcher when the display is open.
void register_commands(interp::Runtime& rt);

}  // namespace runqrl::render
