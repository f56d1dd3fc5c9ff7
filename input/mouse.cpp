// The mouse as scripts see it: working-coordinate position, rectangle tests,
// latched buttons, and the pointer (system cursor or an image RENDER draws).
#include "input/mouse.h"

#include <SDL.h>

#include <cstdint>

#include "input/state.h"

namespace runqrl::input {

namespace {

// Half-open test: from 10 with size 5 holds 10 to 14 but not 15, and a size of 0 or less holds
// nothing.
bool within(int64_t v, int64_t from, int64_t size) { return from <= v && v < from + size; }

void show_system_pointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace

// The working position comes only from the window's to_working conversion; when that callback is
// unset or rejects the pixel, the previous working position stays as it was.
void refresh_working_position(InputState& in, int px, int py) {
    int wx = 0, wy = 0;
    if (!in.window.to_working || !in.window.to_working(px, py, wx, wy)) return;
    in.qrlmouse_ix = wx;
    in.qrlmouse_iy = wy;
}

// The raw window pixels are stored and handed to pointer_at before the working position is
// derived, so a failed conversion still moves the drawn pointer.
void mouse_moved(InputState& in, int px, int py) {
    in.qrlmouse_x = px;
    in.qrlmouse_y = py;
    if (in.window.pointer_at) in.window.pointer_at(px, py);
    refresh_working_position(in, px, py);
}

bool mouse_over(const InputState& in, int x, int y, int w, int h) {
    // In 64 bits: x + w must not wrap for rectangles near the int limits.
    return within(in.qrlmouse_ix, x, w) && within(in.qrlmouse_iy, y, h);
}

bool button_latched(const InputState& in, int button) {
    switch (button) {
        case 1: return in.qrlmouse_b1 != 0;
        case 2: return in.qrlmouse_b2 != 0;
        case 3: return in.qrlmouse_b3 != 0;
        // Any number other than 1 to 3, not just 4, tests all three buttons.
        default: return in.qrlmouse_b1 != 0 || in.qrlmouse_b2 != 0 || in.qrlmouse_b3 != 0;
    }
}

bool mouse_zone(const InputState& in, int button, int x, int y, int w, int h) {
    return mouse_over(in, x, y, w, h) && button_latched(in, button);
}

// 4 clears all three latches; a number outside 1 to 4 clears none.
void release_button(InputState& in, int button) {
    if (button == 1 || button == 4) in.qrlmouse_b1 = 0;
    if (button == 2 || button == 4) in.qrlmouse_b2 = 0;
    if (button == 3 || button == 4) in.qrlmouse_b3 = 0;
}

// With an image pointer installed, this only allows drawing it again and leaves the system cursor
// as it is.
void mouse_on(InputState& in) {
    if (in._qrlismousetex != 0) {
        in._qrlcanmousetex = 1;
    } else {
        show_system_pointer(true);
    }
}

void mouse_off(InputState& in) {
    show_system_pointer(false);
    in._qrlcanmousetex = 0;
}

void set_mouse_pointer(InputState& in, unsigned texture, double w, double h, const float (&rgba)[4]) {
    in._qrlismousetex = 1;
    in._qrlcanmousetex = 1;
    in.qrl_mouse_r = rgba[0];
    in.qrl_mouse_g = rgba[1];
    in.qrl_mouse_b = rgba[2];
    in.qrl_mouse_a = rgba[3];
    in._qrlmousetex = texture;
    in._qrlmousetexw = w;
    in._qrlmousetexh = h;
}

void restore_mouse_pointer(InputState& in) {
    in._qrlismousetex = 0;
    in._qrlcanmousetex = 0;
    show_system_pointer(true);
}

// The working position is taken as given; the window pixels change, and the warp happens, only
// when to_window converts it, and pointer_at then gets whichever pixel position is current.
void set_mouse_position(InputState& in, int x, int y) {
    in.qrlmouse_ix = x;
    in.qrlmouse_iy = y;
    int px = 0, py = 0;
    if (in.window.to_window && in.window.to_window(x, y, px, py)) {
        in.qrlmouse_x = px;
        in.qrlmouse_y = py;
        if (in.window.warp) in.window.warp(x, y);
    }
    if (in.window.pointer_at) in.window.pointer_at(in.qrlmouse_x, in.qrlmouse_y);
}

}  // namespace runqrl::input
