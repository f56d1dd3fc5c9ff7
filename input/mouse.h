// The mouse as scripts see it: position in working coordinates, rectangle
// tests against latched buttons, and the pointer (system cursor or image).
#pragma once

namespace runqrl::input {

struct InputState;

// The pointer moved to window pixel (px, py).
void mouse_moved(InputState& in, int px, int py);
// The working position, recomputed from window pixel (px, py).
void refresh_working_position(InputState& in, int px, int py);

// x <= mouse x < x + w and y <= mouse y < y + h, in working coordinates.
bool mouse_over(const InputState& in, int x, int y, int w, int h);
// Over the rectangle with that button latched: 1..3 left, middle, right; 4 any.
bool mouse_zone(const InputState& in, int button, int x, int y, int w, int h);
bool button_latched(const InputState& in, int button);
void release_button(InputState& in, int button);

void mouse_on(InputState& in);
void mouse_off(InputState& in);
// The pointer image: a texture drawn w by h in the colour (r, g, b, a).
void set_mouse_pointer(InputState& in, unsigned texture, double w, double h, const float (&rgba)[4]);
void restore_mouse_pointer(InputState& in);
// Moves the mouse to working position (x, y) and the system pointer with it.
void set_mouse_position(InputState& in, int x, int y);

}  // namespace runqrl::input
