// Collision zones: boxes in world space ("conditions") tagged with ids, the
// queries that find which one holds a point, a box or a sphere, and the
// stand-alone box, sphere and rectangle tests. Pure geometry: nothing here
// touches GL or the display, so it runs and is tested without a window.
#pragma once
#include <vector>

#include "render/rotation.h"

namespace runqrl::render {

constexpr int kMaxConditions = 4096;

struct State;
// The id of the zone the box of size (w, h, d) centred at (x, y, z) touches,
// or -1: the lookup the camera and object moves make for their lock id.
using ZoneAtBox = int (*)(const State& s, float x, float y, float z, float w, float h, float d);

struct Condition {
    Vec3 centre;
    Vec3 size;   // full extent along the box's own axes
    Vec3 angle;  // degrees; the box is turned by rotate_around_yxz
    int id = 0;
    unsigned char rotated = 0;
    unsigned char defined = 0;
};

// What a query looks for, centred at `at`: a point, a box (taken as aligned
// with each condition's own axes) or a sphere.
struct Probe {
    enum Kind { kPoint, kBox, kSphere };
    Kind kind = kPoint;
    Vec3 at;
    Vec3 box;
    double radius = 0;

    static Probe point(Vec3 p) { return {kPoint, p, {}, 0}; }
    static Probe sized_box(Vec3 p, Vec3 size) { return {kBox, p, size, 0}; }
    static Probe sphere(Vec3 p, double r) { return {kSphere, p, {}, r}; }
};

struct ZoneState {
    std::vector<Condition> qrlcondition;  // the records in use, number = index
    int qrllastcondition = 0;
    int qrlconditionid = 0;  // the id the next defined condition gets
};

void reset_conditions(ZoneState& z);
void set_condition_id(ZoneState& z, int id);
// Append a condition with the current id; false when the table is full.
bool define_condition(ZoneState& z, Vec3 centre, Vec3 size);
bool define_rotated_condition(ZoneState& z, Vec3 centre, Vec3 size, Vec3 angle);

// Whether the probe is inside (a point, strictly) or touches (a box
// overlapping, a sphere at any distance up to its radius) the condition.
bool touches(const Condition& c, const Probe& p);

// The most recently defined condition the probe touches: its id or its
// number; -1 when none does.
int get_condition_id(const ZoneState& z, const Probe& p);
int get_condition_number(const ZoneState& z, const Probe& p);
// Some condition with this id touches the probe.
bool check_condition_id(const ZoneState& z, int id, const Probe& p);
// Condition number n exists and touches the probe.
bool check_condition_number(const ZoneState& z, int n, const Probe& p);
// Condition number n, or null when there is none.
const Condition* condition_at(const ZoneState& z, int n);

// Stand-alone tests on the values given, without the table. Rectangles by
// corner and size; boxes by centre and full size; all borders strict except
// the spheres', which touch at exactly their radius.
bool check_zone(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2);
bool check_3d_area(Vec3 p, Vec3 centre, Vec3 size);
bool check_two_boxes(Vec3 c1, Vec3 s1, Vec3 c2, Vec3 s2);
bool check_3d_rotated_area(Vec3 p, Vec3 centre, Vec3 size, Vec3 angle);
// The box is first carried, centre and all, by `angle` about `pivot`.
bool check_3d_rotated_around_area(Vec3 p, Vec3 centre, Vec3 size, Vec3 pivot, Vec3 angle);
bool check_box_sphere(Vec3 centre, Vec3 size, Vec3 p, double r);
bool check_rotated_box_sphere(Vec3 centre, Vec3 size, Vec3 angle, Vec3 p, double r);

}  // namespace runqrl::render
