// Script commands of the collision zones: the condition table, its queries,
// the lock ids of camera and object moves, and the stand-alone tests.
#include "interp/control.h"
#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/state.h"
#include "render/zones.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

// Every zone command works on the ZoneState held in this runtime's renderer State.
ZoneState& zones(Runtime& rt) { return state(rt).zones; }

// Reads three consecutive parameters starting at k as doubles; for example, vec(v, 4) reads
// parameters 4, 5 and 6.
Vec3 vec(const Values& v, int k) { return {v.d(k), v.d(k + 1), v.d(k + 2)}; }

// The probe each query family reads after its first parameter, and how many
// values it takes.
template <Probe::Kind K>
constexpr int probe_values = K == Probe::kPoint ? 3
                             : K == Probe::kBox ? 6
                                                : 4;

// A point probe reads a position, a box probe a position and then a size, and a sphere probe a
// position and then one radius. k is the index of the first probe parameter.
template <Probe::Kind K>
Probe probe(const Values& v, int k) {
    if constexpr (K == Probe::kPoint) return Probe::point(vec(v, k));
    if constexpr (K == Probe::kBox) return Probe::sized_box(vec(v, k), vec(v, k + 3));
    if constexpr (K == Probe::kSphere) return Probe::sphere(vec(v, k), v.d(k + 3));
}

// GET_CONDITION_ID... and GET_CONDITION_NUMBER...: target, then the probe.
template <Probe::Kind K, bool ById>
void cmd_get(Runtime& rt) {
    // One target plus the probe, so the box form takes 1 + 6 = 7 parameters, as its table entry
    // says. With ById it stores the id of the newest touching condition, otherwise that
    // condition's index; either way it stores -1 when nothing touches.
    const Values v = outputs_then_values(rt, 1 + probe_values<K>, 1);
    const Probe p = probe<K>(v, 2);
    const ZoneState& z = zones(rt);
    interp::store_target(rt, 1, ById ? get_condition_id(z, p) : get_condition_number(z, p));
}

// CHECK_CONDITION_ID... and CHECK_CONDITION_NUMBER...: id or number, then the probe.
template <Probe::Kind K, bool ById>
void cmd_check(Runtime& rt) {
    // There is no target here. Parameter 1 is the id or the condition number, read as an int, and
    // the test's result goes to push_if_result.
    const Values v = values(rt, 1 + probe_values<K>);
    const Probe p = probe<K>(v, 2);
    const ZoneState& z = zones(rt);
    interp::push_if_result(rt, ById ? check_condition_id(z, v.i(1), p) : check_condition_number(z, v.i(1), p));
}

void cmd_reset_conditions(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    reset_conditions(zones(rt));
}

// The id is stamped on conditions defined after this call; conditions already in the table keep
// their ids.
void cmd_set_condition_id(Runtime& rt) {
    const Values v = values(rt, 1);
    set_condition_id(zones(rt), v.i(1));
}

// Reached when define_condition or define_rotated_condition returns false, which happens once the
// table holds kMaxConditions entries.
void table_full(Runtime& rt) { interp::fatal(rt, "Error: To many defined conditions.\n"); }

// The centre is in parameters 1..3 and the full size in 4..6; the rotated form adds angles in
// 7..9.
void cmd_define_condition(Runtime& rt) {
    const Values v = values(rt, 6);
    if (!define_condition(zones(rt), vec(v, 1), vec(v, 4))) table_full(rt);
}

void cmd_define_rotated_condition(Runtime& rt) {
    const Values v = values(rt, 9);
    if (!define_rotated_condition(zones(rt), vec(v, 1), vec(v, 4), vec(v, 7))) table_full(rt);
}

// GET_CONDITION_CENTER_POSITION, _SIZE, _ROTATION: three targets, then the number.
template <Vec3 Condition::*Field>
void cmd_get_condition_field(Runtime& rt) {
    // Three targets, then the condition number. An index out of range or a slot that is not
    // defined makes condition_at return null, which is reported as fatal along with the number.
    const Values v = outputs_then_values(rt, 4, 3);
    const int n = v.i(4);
    const Condition* c = condition_at(zones(rt), n);
    if (c == nullptr) interp::fatal(rt, "Error: condition number %d is not defined\n", n);
    // Field is the member pointer from the table entry: the condition's centre, size or angle.
    const Vec3 value = c->*Field;
    interp::store_target(rt, 1, value.x);
    interp::store_target(rt, 2, value.y);
    interp::store_target(rt, 3, value.z);
}

// Camera chooses whether the camera's or the pending object's lock fields are written. The plain
// forms take only the id and set the box to 0 × 0 × 0. The _BOX forms take id, width, height and
// depth; for example, 3, 2, 4, 2 sets id 3 and a 2 × 4 × 2 box.
template <bool Camera, bool Box>
void cmd_set_lock_id(Runtime& rt) {
    const Values v = values(rt, Box ? 4 : 1);
    const float w = Box ? v[2] : 0, h = Box ? v[3] : 0, d = Box ? v[4] : 0;
    State& s = state(rt);
    if constexpr (Camera) {
        CameraState& c = s.camera;
        c.qrlcamlockcondition = v.i(1);
        c.qrlcamcondboxw = w, c.qrlcamcondboxh = h, c.qrlcamcondboxd = d;
    } else {
        TransformState& o = s.object;
        o.qrlobjlockcondition = v.i(1);
        o.qrlobjcondboxw = w, o.qrlobjcondboxh = h, o.qrlobjcondboxd = d;
    }
}

// Two rectangles, each given as x, y, width and height. The comparisons are strict, so rectangles
// that only share an edge do not count.
void cmd_check_zone(Runtime& rt) {
    const Values v = values(rt, 8);
    interp::push_if_result(rt, check_zone(v.d(1), v.d(2), v.d(3), v.d(4), v.d(5), v.d(6), v.d(7), v.d(8)));
}

void cmd_check_3d_area(Runtime& rt) {
    const Values v = values(rt, 9);
    interp::push_if_result(rt, check_3d_area(vec(v, 1), vec(v, 4), vec(v, 7)));
}

// Two boxes, each given as centre then size.
void cmd_check_two_boxes(Runtime& rt) {
    const Values v = values(rt, 12);
    interp::push_if_result(rt, check_two_boxes(vec(v, 1), vec(v, 4), vec(v, 7), vec(v, 10)));
}

void cmd_check_3d_rotated_area(Runtime& rt) {
    const Values v = values(rt, 12);
    interp::push_if_result(rt, check_3d_rotated_area(vec(v, 1), vec(v, 4), vec(v, 7), vec(v, 10)));
}

// Parameter order is point, box centre, size, pivot, angles, as check_3d_rotated_around_area takes
// them.
void cmd_check_3d_rotated_around_area(Runtime& rt) {
    const Values v = values(rt, 15);
    interp::push_if_result(rt, check_3d_rotated_around_area(vec(v, 1), vec(v, 4), vec(v, 7), vec(v, 10), vec(v, 13)));
}

// Box centre and size come first, then the sphere centre, with the radius in parameter 10.
void cmd_check_box_sphere(Runtime& rt) {
    const Values v = values(rt, 10);
    interp::push_if_result(rt, check_box_sphere(vec(v, 1), vec(v, 4), vec(v, 7), v.d(10)));
}

void cmd_check_rotated_box_sphere(Runtime& rt) {
    const Values v = values(rt, 13);
    interp::push_if_result(rt, check_rotated_box_sphere(vec(v, 1), vec(v, 4), vec(v, 7), vec(v, 10), v.d(13)));
}

}  // namespace

// Declared extern here so the table has external linkage for the registration.
extern const std::vector<interp::Command> zone_commands;
// Each entry's last number is the parameter count its handler reads. For example,
// CHECK_CONDITION_ID_SPHERE has 1 + 4 = 5: the id, the sphere centre and its radius.
const std::vector<interp::Command> zone_commands = {
    {"RESET_CONDITIONS", cmd_reset_conditions, false, 0},
    {"SET_CONDITION_ID", cmd_set_condition_id, false, 1},
    {"DEFINE_CONDITION", cmd_define_condition, false, 6},
    {"DEFINE_ROTATED_CONDITION", cmd_define_rotated_condition, false, 9},
    {"GET_CONDITION_ID", cmd_get<Probe::kPoint, true>, false, 4},
    {"CHECK_CONDITION_ID", cmd_check<Probe::kPoint, true>, false, 4},
    {"GET_CONDITION_ID_BOX", cmd_get<Probe::kBox, true>, false, 7},
    {"CHECK_CONDITION_ID_BOX", cmd_check<Probe::kBox, true>, false, 7},
    {"GET_CONDITION_ID_SPHERE", cmd_get<Probe::kSphere, true>, false, 5},
    {"CHECK_CONDITION_ID_SPHERE", cmd_check<Probe::kSphere, true>, false, 5},
    {"GET_CONDITION_NUMBER", cmd_get<Probe::kPoint, false>, false, 4},
    {"CHECK_CONDITION_NUMBER", cmd_check<Probe::kPoint, false>, false, 4},
    {"GET_CONDITION_NUMBER_BOX", cmd_get<Probe::kBox, false>, false, 7},
    {"CHECK_CONDITION_NUMBER_BOX", cmd_check<Probe::kBox, false>, false, 7},
    {"GET_CONDITION_NUMBER_SPHERE", cmd_get<Probe::kSphere, false>, false, 5},
    {"CHECK_CONDITION_NUMBER_SPHERE", cmd_check<Probe::kSphere, false>, false, 5},
    {"GET_CONDITION_CENTER_POSITION", cmd_get_condition_field<&Condition::centre>, false, 4},
    {"GET_CONDITION_SIZE", cmd_get_condition_field<&Condition::size>, false, 4},
    {"GET_CONDITION_ROTATION", cmd_get_condition_field<&Condition::angle>, false, 4},
    {"SET_OBJECT_LOCK_ID", cmd_set_lock_id<false, false>, false, 1},
    {"SET_OBJECT_LOCK_ID_BOX", cmd_set_lock_id<false, true>, false, 4},
    {"SET_CAMERA_LOCK_ID", cmd_set_lock_id<true, false>, false, 1},
    {"SET_CAMERA_LOCK_ID_BOX", cmd_set_lock_id<true, true>, false, 4},
    {"CHECK_ZONE", cmd_check_zone, false, 8},
    {"CHECK_3D_AREA", cmd_check_3d_area, false, 9},
    {"CHECK_TWO_BOXES", cmd_check_two_boxes, false, 12},
    {"CHECK_3D_ROTATED_AREA", cmd_check_3d_rotated_area, false, 12},
    {"CHECK_3D_ROTATED_AROUND_AREA", cmd_check_3d_rotated_around_area, false, 15},
    {"CHECK_BOX_SPHERE", cmd_check_box_sphere, false, 10},
    {"CHECK_ROTATED_BOX_SPHERE", cmd_check_rotated_box_sphere, false, 13},
};

}  // namespace runqrl::render
