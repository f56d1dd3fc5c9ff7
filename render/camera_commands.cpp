// The camera's script commands: thin handlers that fetch parameters and
// call the camera engine.
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/camera.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

// The camera part of the render state that state(rt) returns.
CameraState& cam(Runtime& rt) { return state(rt).camera; }

// Passes 0 to too_few_too_many, the count the table gives every command that calls this.
void none(Runtime& rt) { interp::too_few_too_many(rt, 0); }

// The only command whose third field in the table is true.
void cmd_activate_camera(Runtime& rt) {
    none(rt);
    activate_camera(state(rt));
}

void cmd_follow_camera(Runtime& rt) {
    none(rt);
    follow_camera(state(rt));
}

void cmd_set_camera_position(Runtime& rt) {
    // values(rt, n) is read 1-based through v.d, here d(1) to d(3) as x, y, z.
    const Values v = values(rt, 3);
    camera_position(cam(rt), v.d(1), v.d(2), v.d(3));
}

// Replaces the angles while rotate adds to them; both switch to angle mode and clamp to any
// enabled up/down and left/right limits.
void cmd_set_camera_angle(Runtime& rt) {
    const Values v = values(rt, 3);
    camera_angle(cam(rt), v.d(1), v.d(2), v.d(3));
}

void cmd_rotate_camera(Runtime& rt) {
    const Values v = values(rt, 3);
    rotcamera(cam(rt), v.d(1), v.d(2), v.d(3));
}

// Switches to look-at mode; the next set-angle or rotate switches back.
void cmd_camera_look_at(Runtime& rt) {
    const Values v = values(rt, 3);
    look_at(cam(rt), v.d(1), v.d(2), v.d(3));
}

void cmd_adjust_camera(Runtime& rt) {
    // Parameters 1 to 3 are targets for the new position and v[4] to v[6] the side, up and forward
    // steps; with the default y lock, height never changes, even when moving forward while
    // pitched.
    const Values v = outputs_then_values(rt, 6, 3);
    float x = 0, y = 0, z = 0;
    adjust_camera(state(rt), x, y, z, v[4], v[5], v[6]);
    interp::store_target(rt, 1, x);
    interp::store_target(rt, 2, y);
    interp::store_target(rt, 3, z);
}

// Degrees of vertical field of view, used by gluPerspective at the next activation.
void cmd_set_camera_lens(Runtime& rt) {
    const Values v = values(rt, 1);
    set_camera_lens(cam(rt), v.d(1));
}

void cmd_set_camera_fromto(Runtime& rt) {
    const Values v = values(rt, 2);
    set_camera_fromto(cam(rt), v.d(1), v.d(2));
}

// angle_x is then held at most at the first value and at least at the second; if they cross, the
// second wins.
void cmd_set_camera_limit_ud(Runtime& rt) {
    const Values v = values(rt, 2);
    set_camera_limit_ud(cam(rt), v.d(1), v.d(2));
}

void cmd_set_camera_limit_lr(Runtime& rt) {
    const Values v = values(rt, 2);
    set_camera_limit_lr(cam(rt), v.d(1), v.d(2));
}

void cmd_disable_camera_limit_ud(Runtime& rt) {
    none(rt);
    disable_camera_limit_ud(cam(rt));
}

void cmd_disable_camera_limit_lr(Runtime& rt) {
    none(rt);
    disable_camera_limit_lr(cam(rt));
}

// The axis locks, one flag each.
template <unsigned char CameraState::*Lock, unsigned char Value>
void cmd_axis_lock(Runtime& rt) {
    // The flag stops adjust_camera from moving along that axis; LOCK sets 1, UNLOCK sets 0.
    none(rt);
    cam(rt).*Lock = Value;
}

// Once enabled, a second enable does nothing until disable clears the once-flag.
void cmd_enable_mouse_camera(Runtime& rt) {
    none(rt);
    enable_mouse_camera(state(rt));
}

void cmd_disable_mouse_camera(Runtime& rt) {
    none(rt);
    disable_mouse_camera(state(rt));
}

void cmd_set_mouse_camera_rotation_speed(Runtime& rt) {
    const Values v = values(rt, 1);
    set_mouse_camera_rotation_speed(cam(rt), v.d(1));
}

// Each activation keeps this share of the remaining turn: at 0.9 a one-degree kick turns 1, then
// 0.9, then 0.81 degrees and so on over later frames; 0 leaves no carried turn.
void cmd_set_mouse_camera_rotation_inertia(Runtime& rt) {
    const Values v = values(rt, 1);
    set_mouse_camera_rotation_inertia(cam(rt), v.d(1));
}

// Reads of camera fields into targets: all three, or one.
template <float QrlCamera::*X, float QrlCamera::*Y, float QrlCamera::*Z>
void cmd_get_three(Runtime& rt) {
    // Stores the three fields, in the order the template lists them, into targets 1 to 3.
    interp::too_few_too_many(rt, 3);
    interp::get_different_parameters(rt, 3, 3);
    const QrlCamera& c = cam(rt).qrlcamera;
    interp::store_target(rt, 1, c.*X);
    interp::store_target(rt, 2, c.*Y);
    interp::store_target(rt, 3, c.*Z);
}

template <float QrlCamera::*Field>
void cmd_get_one(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_different_parameters(rt, 1, 1);
    interp::store_target(rt, 1, cam(rt).qrlcamera.*Field);
}

// The point `distance` ahead of the camera, or to its right for the LR
// variants (yaw turned by -90; the pitch still tilts it).
void camera_next(Runtime& rt, float distance, bool sideways, float& x, float& y, float& z) {
    // Reads the stored angles and position and moves nothing: at (0, 0, 5) with both angles 0 and
    // distance 2, the point ahead is (0, 0, 3) and the sideways one is (2, 0, 5).
    const QrlCamera& c = cam(rt).qrlcamera;
    // Roll (angle_z) is passed along, but the next-coordinate functions ignore it.
    const float yaw = sideways ? c.angle_y - 90 : c.angle_y;
    calc_next_coords(x, y, z, c.x, c.y, c.z, c.angle_x, yaw, c.angle_z, distance);
}

template <bool Sideways>
void cmd_get_next_position(Runtime& rt) {
    // Three targets, then the distance as v[4].
    const Values v = outputs_then_values(rt, 4, 3);
    float x = 0, y = 0, z = 0;
    camera_next(rt, v[4], Sideways, x, y, z);
    interp::store_target(rt, 1, x);
    interp::store_target(rt, 2, y);
    interp::store_target(rt, 3, z);
}

// Axis 0, 1, 2 for x, y, z.
template <bool Sideways, int Axis>
void cmd_get_next_one(Runtime& rt) {
    // One target, then the distance as v[2]; all three coordinates are computed and Axis picks
    // one.
    const Values v = outputs_then_values(rt, 2, 1);
    float p[3] = {0, 0, 0};
    camera_next(rt, v[2], Sideways, p[0], p[1], p[2]);
    interp::store_target(rt, 1, p[Axis]);
}

using C = CameraState;
using Q = QrlCamera;

}  // namespace

// Each row holds the name, the handler, a flag set only for ACTIVATE_CAMERA, and the parameter
// count, which matches what each handler passes to values, outputs_then_values or
// too_few_too_many.
const std::vector<interp::Command> camera_commands = {
    {"ACTIVATE_CAMERA", cmd_activate_camera, true, 0},
    {"FOLLOW_CAMERA", cmd_follow_camera, false, 0},
    {"SET_CAMERA_POSITION", cmd_set_camera_position, false, 3},
    {"SET_CAMERA_ANGLE", cmd_set_camera_angle, false, 3},
    {"ROTATE_CAMERA", cmd_rotate_camera, false, 3},
    {"CAMERA_LOOK_AT", cmd_camera_look_at, false, 3},
    {"ADJUST_CAMERA", cmd_adjust_camera, false, 6},
    {"SET_CAMERA_LENS", cmd_set_camera_lens, false, 1},
    {"SET_CAMERA_FROMTO", cmd_set_camera_fromto, false, 2},
    {"SET_CAMERA_LIMIT_UD", cmd_set_camera_limit_ud, false, 2},
    {"SET_CAMERA_LIMIT_LR", cmd_set_camera_limit_lr, false, 2},
    {"DISABLE_CAMERA_LIMIT_UD", cmd_disable_camera_limit_ud, false, 0},
    {"DISABLE_CAMERA_LIMIT_LR", cmd_disable_camera_limit_lr, false, 0},
    {"LOCK_CAMERA_X", cmd_axis_lock<&C::qrlcamlimitx, 1>, false, 0},
    {"LOCK_CAMERA_Y", cmd_axis_lock<&C::qrlcamlimity, 1>, false, 0},
    {"LOCK_CAMERA_Z", cmd_axis_lock<&C::qrlcamlimitz, 1>, false, 0},
    {"UNLOCK_CAMERA_X", cmd_axis_lock<&C::qrlcamlimitx, 0>, false, 0},
    {"UNLOCK_CAMERA_Y", cmd_axis_lock<&C::qrlcamlimity, 0>, false, 0},
    {"UNLOCK_CAMERA_Z", cmd_axis_lock<&C::qrlcamlimitz, 0>, false, 0},
    {"ENABLE_MOUSE_CAMERA", cmd_enable_mouse_camera, false, 0},
    {"DISABLE_MOUSE_CAMERA", cmd_disable_mouse_camera, false, 0},
    {"SET_MOUSE_CAMERA_ROTATION_SPEED", cmd_set_mouse_camera_rotation_speed, false, 1},
    {"SET_MOUSE_CAMERA_ROTATION_INERTIA", cmd_set_mouse_camera_rotation_inertia, false, 1},
    {"GET_CAMERA_POSITION", cmd_get_three<&Q::x, &Q::y, &Q::z>, false, 3},
    {"GET_CAMERA_X", cmd_get_one<&Q::x>, false, 1},
    {"GET_CAMERA_Y", cmd_get_one<&Q::y>, false, 1},
    {"GET_CAMERA_Z", cmd_get_one<&Q::z>, false, 1},
    {"GET_CAMERA_ANGLE", cmd_get_three<&Q::angle_x, &Q::angle_y, &Q::angle_z>, false, 3},
    {"GET_CAMERA_ANGLE_X", cmd_get_one<&Q::angle_x>, false, 1},
    {"GET_CAMERA_ANGLE_Y", cmd_get_one<&Q::angle_y>, false, 1},
    {"GET_CAMERA_ANGLE_Z", cmd_get_one<&Q::angle_z>, false, 1},
    {"GET_CAMERA_NEXT_POSITION", cmd_get_next_position<false>, false, 4},
    {"GET_CAMERA_NEXT_X", cmd_get_next_one<false, 0>, false, 2},
    {"GET_CAMERA_NEXT_Y", cmd_get_next_one<false, 1>, false, 2},
    {"GET_CAMERA_NEXT_Z", cmd_get_next_one<false, 2>, false, 2},
    {"GET_CAMERA_NEXT_LR_POSITION", cmd_get_next_position<true>, false, 4},
    {"GET_CAMERA_NEXT_LR_X", cmd_get_next_one<true, 0>, false, 2},
    {"GET_CAMERA_NEXT_LR_Y", cmd_get_next_one<true, 1>, false, 2},
    {"GET_CAMERA_NEXT_LR_Z", cmd_get_next_one<true, 2>, false, 2},
};

}  // namespace runqrl::render
