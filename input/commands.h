// The input subsystem's script commands.
#pragma once
#include <vector>

#include "interp/dispatch.h"

namespace runqrl::interp {
struct Runtime;
}

namespace runqrl::render {
struct State;
}

namespace runqrl::input {

struct InputState;

extern const std::vector<interp::Command> input_commands;

// Joins input and the display both ways: the window's conversions, pointer
// and quit for input; the event poll CLEAR runs, the pointer image RENDER
// draws and the pointer switch for the display. Both must outlive the link.
void connect(InputState& in, render::State& s);

// Registers the table and connects input to the runtime's display.
void register_commands(interp::Runtime& rt);

}  // namespace runqrl::input
