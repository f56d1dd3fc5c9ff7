// The event poll: drains the window system's queue and records what the
// script can ask about.
#pragma once

namespace runqrl::render {
struct State;
}

namespace runqrl::input {

// Drains the SDL event queue. A closed window or a quit request sets the
// display's quit flag; pointer motion updates the pointer position. Keys and
// mouse buttons are recorded here too once the keyboard and mouse arrive.
void check_events(render::State& s);

}  // namespace runqrl::input
