// Script commands of object transforms, display lists, the GL matrix stack
// and the geometry calculations: parameter checks, then the engine.
#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/camera.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/state.h"
#include "render/transform.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

// Handlers pass the engine's returned message here. An empty string is success and the script goes
// on; any other text becomes a fatal error with that text as its message.
void fail_if(Runtime& rt, const std::string& failure) {
    if (!failure.empty()) interp::fatal_text(rt, failure);
}

// ---- the pending transform

void cmd_move(Runtime& rt) {
    // Parameters are numbered from 1, so v[1]..v[3] are the script's three values. The move only
    // changes the pending transform in state(rt).object, which the next drawing command consumes.
    Values v = values(rt, 3);
    move_object(state(rt).object, v[1], v[2], v[3]);
}

void cmd_rotate(Runtime& rt) {
    Values v = values(rt, 3);
    rotate_object(state(rt).object, v[1], v[2], v[3]);
}

void cmd_scale(Runtime& rt) {
    Values v = values(rt, 3);
    scale_object(state(rt).object, v[1], v[2], v[3]);
}

void cmd_stretch(Runtime& rt) {
    Values v = values(rt, 3);
    stretch_object(state(rt).object, v[1], v[2], v[3]);
}

// The centre comes first (v[1]..v[3]) and the angles after it (v[4]..v[6]), in the order that
// rotate_object_around takes them.
void cmd_rotate_around(Runtime& rt) {
    Values v = values(rt, 6);
    rotate_object_around(state(rt).object, v[1], v[2], v[3], v[4], v[5], v[6]);
}

void cmd_obj_look_at(Runtime& rt) {
    Values v = values(rt, 3);
    object_look_at(state(rt).object, v[1], v[2], v[3]);
}

void cmd_set_object_virtual_angle(Runtime& rt) {
    Values v = values(rt, 3);
    add_object_virtual_angle(state(rt).object, v[1], v[2], v[3]);
}

// One handler serves every lock command. The member pointer picks which axis limit of the pending
// object is written, and Value is the constant stored: 1 for the LOCK_OBJECT entries, 0 for the
// UNLOCK ones. No parameters are accepted.
template <float TransformState::*Lock, int Value>
void cmd_lock(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).object.*Lock = Value;
}

// ---- moving the object along its direction

void cmd_adjust_object(Runtime& rt) {
    // The first three parameters are output targets and the fourth is the distance. adjust_object
    // writes the new position into x, y and z, which are then stored into the targets in that
    // order.
    Values v = outputs_then_values(rt, 4, 3);
    float x, y, z;
    adjust_object(state(rt), x, y, z, v[4]);
    interp::store_target(rt, 1, x);
    interp::store_target(rt, 2, y);
    interp::store_target(rt, 3, z);
}

// Same shape as ADJUST_OBJECT, but the distance is read as a double and object_next_position works
// from the TransformState alone, without the zone lock that adjust_object consults through State.
void cmd_get_object_next_position(Runtime& rt) {
    Values v = outputs_then_values(rt, 4, 3);
    double x, y, z;
    object_next_position(state(rt).object, v.d(4), x, y, z);
    interp::store_target(rt, 1, x);
    interp::store_target(rt, 2, y);
    interp::store_target(rt, 3, z);
}

// Axis 0, 1 or 2 selects X, Y or Z. All three coordinates are computed and only p[Axis] goes to
// the single target; the distance is the second parameter.
template <int Axis>
void cmd_get_object_next(Runtime& rt) {
    Values v = outputs_then_values(rt, 2, 1);
    double p[3];
    object_next_position(state(rt).object, v.d(2), p[0], p[1], p[2]);
    interp::store_target(rt, 1, p[Axis]);
}

// ---- grouping, lists and the GL matrix

void cmd_begin_object(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    begin_object(state(rt));
}

void cmd_end_object(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    end_object(state(rt));
}

// The list number arrives as a double and to_int32 turns it into an int before begin_list maps
// script list n to GL list n + 1. A non-empty message from begin_list ends the script.
void cmd_begin_list(Runtime& rt) {
    Values v = values(rt, 1);
    fail_if(rt, begin_list(state(rt), interp::to_int32(v.d(1))));
}

void cmd_end_list(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    fail_if(rt, end_list(state(rt)));
}

void cmd_call_list(Runtime& rt) {
    Values v = values(rt, 1);
    fail_if(rt, call_list(state(rt), interp::to_int32(v.d(1))));
}

void cmd_delete_list(Runtime& rt) {
    Values v = values(rt, 1);
    fail_if(rt, delete_list(state(rt), interp::to_int32(v.d(1))));
}

void cmd_gl_translate(Runtime& rt) {
    Values v = values(rt, 3);
    gl_translate(state(rt), v[1], v[2], v[3]);
}

void cmd_gl_scale(Runtime& rt) {
    Values v = values(rt, 3);
    gl_scale(state(rt), v[1], v[2], v[3]);
}

void cmd_gl_rotate(Runtime& rt) {
    Values v = values(rt, 4);
    gl_rotate(state(rt), v[1], v[2], v[3], v[4]);
}

void cmd_gl_load_identity(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    gl_load_identity(state(rt));
}

// The engine keeps the script's push depth count; any failure text it returns is made fatal here.
void cmd_gl_push_matrix(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    fail_if(rt, gl_push_matrix(state(rt)));
}

void cmd_gl_pop_matrix(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    fail_if(rt, gl_pop_matrix(state(rt)));
}

// ---- calculations

void cmd_calc_distance(Runtime& rt) {
    // One target first, then two points (parameters 2..4 and 5..7), passed to get_distance as
    // doubles.
    Values v = outputs_then_values(rt, 7, 1);
    interp::store_target(rt, 1, get_distance(v.d(2), v.d(3), v.d(4), v.d(5), v.d(6), v.d(7)));
}

void cmd_calc_next_coords(Runtime& rt) {
    // Three targets come first, then the seven values v[4]..v[10], passed in the order
    // calc_next_coords takes them.
    Values v = outputs_then_values(rt, 10, 3);
    float x, y, z;
    calc_next_coords(x, y, z, v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
    interp::store_target(rt, 1, x);
    interp::store_target(rt, 2, y);
    interp::store_target(rt, 3, z);
}

using NextCoordinate = float (*)(float, float, float, float, float);

// CALC_NEXT_X, _Y and _Z share this handler. The function pointer chosen in the table computes one
// coordinate from the five values that follow the single target.
template <NextCoordinate Next>
void cmd_calc_next(Runtime& rt) {
    Values v = outputs_then_values(rt, 6, 1);
    interp::store_target(rt, 1, Next(v[2], v[3], v[4], v[5], v[6]));
}

// The 2D rotation writes into the shared object's rotated_x and rotated_y, which are read back
// here, so each call overwrites them. The point is parameters 3..4, the centre 5..6 and the angle
// 7.
void cmd_calc_rotate_around_2d(Runtime& rt) {
    Values v = outputs_then_values(rt, 7, 2);
    TransformState& o = state(rt).object;
    calc_rotate_around(o, v.d(3), v.d(4), v.d(5), v.d(6), v.d(7));
    interp::store_target(rt, 1, o.rotated_x);
    interp::store_target(rt, 2, o.rotated_y);
}

// One target, then the from-point (parameters 2, 3) and the to-point (parameters 4, 5).
void cmd_calc_look_at_2d(Runtime& rt) {
    Values v = outputs_then_values(rt, 5, 1);
    interp::store_target(rt, 1, calc_look_2d(v[2], v[3], v[4], v[5]));
}

using RotateAround3d = void (*)(TransformState&, double, double, double, double, double, double, double, double,
                                double);

// The ZXY and YXZ variants share this handler: three targets, then the point (4..6), the centre
// (7..9) and the angles (10..12). The result comes back through rotated_x/y/z of the pending
// object, overwriting whatever an earlier calculation left there.
template <RotateAround3d Rotate>
void cmd_calc_rotate_around_3d(Runtime& rt) {
    Values v = outputs_then_values(rt, 12, 3);
    TransformState& o = state(rt).object;
    Rotate(o, v.d(4), v.d(5), v.d(6), v.d(7), v.d(8), v.d(9), v.d(10), v.d(11), v.d(12));
    interp::store_target(rt, 1, o.rotated_x);
    interp::store_target(rt, 2, o.rotated_y);
    interp::store_target(rt, 3, o.rotated_z);
}

}  // namespace

// No entry needs the display: the GL ones keep their bookkeeping and
// messages without a context and leave GL alone until SET_DISPLAY.
const std::vector<interp::Command> transform_commands = {
    {"MOVE", cmd_move, false, 3},
    {"ROTATE", cmd_rotate, false, 3},
    {"SCALE", cmd_scale, false, 3},
    {"STRETCH", cmd_stretch, false, 3},
    {"ROTATE_AROUND", cmd_rotate_around, false, 6},
    {"OBJ_LOOK_AT", cmd_obj_look_at, false, 3},
    {"SET_OBJECT_VIRTUAL_ANGLE", cmd_set_object_virtual_angle, false, 3},
    {"LOCK_OBJECT_X", cmd_lock<&TransformState::qrlobjlimitx, 1>, false, 0},
    {"LOCK_OBJECT_Y", cmd_lock<&TransformState::qrlobjlimity, 1>, false, 0},
    {"LOCK_OBJECT_Z", cmd_lock<&TransformState::qrlobjlimitz, 1>, false, 0},
    {"UNLOCK_OBJECT_X", cmd_lock<&TransformState::qrlobjlimitx, 0>, false, 0},
    {"UNLOCK_OBJECT_Y", cmd_lock<&TransformState::qrlobjlimity, 0>, false, 0},
    {"UNLOCK_OBJECT_Z", cmd_lock<&TransformState::qrlobjlimitz, 0>, false, 0},
    {"ADJUST_OBJECT", cmd_adjust_object, false, 4},
    {"GET_OBJECT_NEXT_POSITION", cmd_get_object_next_position, false, 4},
    {"GET_OBJECT_NEXT_X", cmd_get_object_next<0>, false, 2},
    {"GET_OBJECT_NEXT_Y", cmd_get_object_next<1>, false, 2},
    {"GET_OBJECT_NEXT_Z", cmd_get_object_next<2>, false, 2},
    {"BEGIN_OBJECT", cmd_begin_object, false, 0},
    {"END_OBJECT", cmd_end_object, false, 0},
    {"GL_TRANSLATE", cmd_gl_translate, false, 3},
    {"GL_SCALE", cmd_gl_scale, false, 3},
    {"GL_ROTATE", cmd_gl_rotate, false, 4},
    {"GL_LOAD_IDENTITY", cmd_gl_load_identity, false, 0},
    {"GL_PUSH_MATRIX", cmd_gl_push_matrix, false, 0},
    {"GL_POP_MATRIX", cmd_gl_pop_matrix, false, 0},
    {"BEGIN_LIST", cmd_begin_list, false, 1},
    {"END_LIST", cmd_end_list, false, 0},
    {"CALL_LIST", cmd_call_list, false, 1},
    {"DELETE_LIST", cmd_delete_list, false, 1},
    {"CALC_DISTANCE", cmd_calc_distance, false, 7},
    {"CALC_NEXT_COORDS", cmd_calc_next_coords, false, 10},
    {"CALC_NEXT_X", cmd_calc_next<calc_next_x>, false, 6},
    {"CALC_NEXT_Y", cmd_calc_next<calc_next_y>, false, 6},
    {"CALC_NEXT_Z", cmd_calc_next<calc_next_z>, false, 6},
    {"CALC_ROTATE_AROUND_2D", cmd_calc_rotate_around_2d, false, 7},
    {"CALC_LOOK_AT_2D", cmd_calc_look_at_2d, false, 5},
    {"CALC_ROTATE_AROUND_ZXY", cmd_calc_rotate_around_3d<calc_rotate_around_zxy>, false, 12},
    {"CALC_ROTATE_AROUND_YXZ", cmd_calc_rotate_around_3d<calc_rotate_around_yxz>, false, 12},
};

}  // namespace runqrl::render
