// The mouse as scripts see it: working-coordinate position, rectangle tests,
// latched buttons, and the pointer (system cursor or an image RENDER draws).
#include "input/mouse.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "input/state.h"
#include "render/draw2d.h"
#include "render/state.h"

namespace runqrl::input {

namespace {

// Before the window opens the viewport is empty and a conversion would
// divide by zero; a NaN or huge value must never reach an int cast.
int truncate_to_int(double v) {
    if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483648.0) return 0;
    return static_cast<int>(v);
}

bool viewport_known(const render::State& s) {
    const render::DisplayState& d = s.display;
    return d.qrlglobalviewportw > 0 && d.qrlglobalviewporth > 0 && d.qrlworkingwidth > 0 && d.qrlworkingheight > 0;
}

bool within(int64_t v, int64_t from, int64_t size) { return from <= v && v < from + size; }

}  // namespace

void refresh_working_position(const render::State& s, InputState& in, int px, int py) {
    if (!viewport_known(s)) return;
    in.qrlmouse_ix = truncate_to_int(render::qrl_get_relative_x(s, px));
    in.qrlmouse_iy = truncate_to_int(render::qrl_get_relative_y(s, py));
}

void mouse_moved(render::State& s, InputState& in, int px, int py) {
    in.qrlmouse_x = px;
    in.qrlmouse_y = py;
    // The mouse camera measures the pointer in window pixels from here.
    s.display.pointer_x = px;
    s.display.pointer_y = py;
    refresh_working_position(s, in, px, py);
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
        default: return in.qrlmouse_b1 != 0 || in.qrlmouse_b2 != 0 || in.qrlmouse_b3 != 0;
    }
}

bool mouse_zone(const InputState& in, int button, int x, int y, int w, int h) {
    return mouse_over(in, x, y, w, h) && button_latched(in, button);
}

void release_button(InputState& in, int button) {
    if (button == 1 || button == 4) in.qrlmouse_b1 = 0;
    if (button == 2 || button == 4) in.qrlmouse_b2 = 0;
    if (button == 3 || button == 4) in.qrlmouse_b3 = 0;
}

void mouse_on(InputState& in) {
    if (in._qrlismousetex != 0) {
        in._qrlcanmousetex = 1;
    } else {
        render::show_pointer(true);
    }
}

void mouse_off(InputState& in) {
    render::show_pointer(false);
    in._qrlcanmousetex = 0;
}

void set_mouse_pointer(InputState& in, const render::MaterialState& m, unsigned texture, double w, double h) {
    in._qrlismousetex = 1;
    in._qrlcanmousetex = 1;
    in.qrl_mouse_r = m.qrlr;
    in.qrl_mouse_g = m.qrlg;
    in.qrl_mouse_b = m.qrlb;
    in.qrl_mouse_a = m.qrla;
    in._qrlmousetex = texture;
    in._qrlmousetexw = w;
    in._qrlmousetexh = h;
}

void restore_mouse_pointer(InputState& in) {
    in._qrlismousetex = 0;
    in._qrlcanmousetex = 0;
    render::show_pointer(true);
}

void set_mouse_position(render::State& s, InputState& in, int x, int y) {
    in.qrlmouse_ix = x;
    in.qrlmouse_iy = y;
    if (viewport_known(s)) {
        in.qrlmouse_x = truncate_to_int(render::qrl_get_real_x(s, x));
        in.qrlmouse_y = truncate_to_int(render::qrl_get_real_y(s, y));
    }
    // The system pointer cannot leave the window; a far-off position would
    // only overflow the pixel conversion.
    if (viewport_known(s)) {
        const render::DisplayState& d = s.display;
        render::warp_pointer(s, std::clamp(x, 0, d.qrlworkingwidth), std::clamp(y, 0, d.qrlworkingheight));
    }
    s.display.pointer_x = in.qrlmouse_x;
    s.display.pointer_y = in.qrlmouse_y;
}

void draw_pointer(render::State& s, const InputState& in) {
    if (in._qrlismousetex == 0 || in._qrlcanmousetex == 0) return;
    render::enter_2d(s);
    render::show_pointer(false);
    glColor4f(in.qrl_mouse_r, in.qrl_mouse_g, in.qrl_mouse_b, in.qrl_mouse_a);
    if (s.pacing.qrl_can_draw == 0) return;
    const double x = static_cast<double>(in.qrlmouse_ix) - in.qrl_mouse_offset_x;
    const double y = static_cast<double>(in.qrlmouse_iy) - in.qrl_mouse_offset_y;
    render::rotate_scaled_img(s, in._qrlmousetex, x, y, in._qrlmousetexw, in._qrlmousetexh, 0, 1, 1);
}

}  // namespace runqrl::input
