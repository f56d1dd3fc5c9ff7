// The event poll: drains the window system's queue into the keyboard and
// mouse state that scripts read.
#pragma once

namespace runqrl::input {

struct InputState;

// Drains the SDL event queue: key flags and the last key, latched mouse
// buttons, the mouse position, network events. A closed window or a quit
// request is reported through the window's quit hook and ends the poll; the
// command that polled then ends the program.
void check_events(InputState& in);

bool is_any_key_pressed(const InputState& in);
void release_all_keys(InputState& in);

}  // namespace runqrl::input
