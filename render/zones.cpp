// Collision zones: the condition table and the point, box and sphere tests.
#include "render/zones.h"

namespace runqrl::render {

namespace {

// An open interval of width size around centre. Centre 0 and size 2 accept -1 < v < 1, so a point
// exactly on a face is outside.
bool inside_interval(double v, double centre, double size) { return centre - size / 2 < v && v < centre + size / 2; }

bool inside_box(Vec3 p, Vec3 centre, Vec3 size) {
    return inside_interval(p.x, centre.x, size.x) && inside_interval(p.y, centre.y, size.y) &&
           inside_interval(p.z, centre.z, size.z);
}

// The point in the box's own frame, where the box is axis-aligned.
Vec3 unturned(Vec3 p, Vec3 centre, Vec3 angle) { return rotate_around_zxy(p, centre, {-angle.x, -angle.y, -angle.z}); }

// How far v lies outside the interval along one axis, squared, or 0 when inside. With centre 0,
// size 2 and v = 3: high is 1, the gap is 2, and the result is 4.
double squared_gap(double v, double centre, double size) {
    const double low = centre - size / 2, high = centre + size / 2;
    double gap = 0;
    if (v < low) gap = low - v;
    else if (v > high) gap = v - high;
    return gap * gap;
}

// Touching is inclusive here, unlike the point test. A box with centre 0 and size 2 and a sphere
// at (3, 0, 0) with radius 2 give a gap of 4 and r² of 4, so they touch.
bool sphere_touches_box(Vec3 centre, Vec3 size, Vec3 p, double r) {
    const double gap =
        squared_gap(p.x, centre.x, size.x) + squared_gap(p.y, centre.y, size.y) + squared_gap(p.z, centre.z, size.z);
    return r * r >= gap;
}

// Refuses once qrllastcondition reaches kMaxConditions. qrllastcondition stays equal to the
// vector's size, and the new condition takes the current id set by set_condition_id.
bool append(ZoneState& z, Condition c) {
    if (z.qrllastcondition >= kMaxConditions) return false;
    c.id = z.qrlconditionid;
    c.defined = 1;
    z.qrlcondition.push_back(c);
    ++z.qrllastcondition;
    return true;
}

// The newest condition the probe touches, as an index; -1 when none.
template <class Accept>
int newest_touching(const ZoneState& z, const Probe& p, Accept accept) {
    // Scans from the last defined condition back to 0, so where conditions overlap the most
    // recently defined one wins. accept filters each condition before the geometric test.
    for (int n = z.qrllastcondition - 1; n >= 0; --n) {
        const Condition& c = z.qrlcondition[static_cast<size_t>(n)];
        if (c.defined && accept(c) && touches(c, p)) return n;
    }
    return -1;
}

}  // namespace

// Also resets the id to 0, so conditions defined next get id 0 until SET_CONDITION_ID is called.
void reset_conditions(ZoneState& z) {
    z.qrlcondition.clear();
    z.qrllastcondition = 0;
    z.qrlconditionid = 0;
}

void set_condition_id(ZoneState& z, int id) { z.qrlconditionid = id; }

bool define_condition(ZoneState& z, Vec3 centre, Vec3 size) { return append(z, Condition{centre, size, {}, 0, 0, 0}); }

bool define_rotated_condition(ZoneState& z, Vec3 centre, Vec3 size, Vec3 angle) {
    return append(z, Condition{centre, size, angle, 0, 1, 0});
}

bool touches(const Condition& c, const Probe& p) {
    // For a rotated condition only the probe's centre is taken into the condition's frame; a box
    // probe's size is then added to the condition's size within that frame.
    const Vec3 at = c.rotated ? unturned(p.at, c.centre, c.angle) : p.at;
    switch (p.kind) {
        case Probe::kPoint: return inside_box(at, c.centre, c.size);
        // Adding the full sizes and halving them in inside_interval compares the centre distance
        // with the sum of the half sizes. A condition of size 2 at 0 and a probe box of size 2 at
        // 2 give the interval (-2, 2), so boxes that meet at a face do not touch.
        case Probe::kBox: return inside_box(at, c.centre, {c.size.x + p.box.x, c.size.y + p.box.y, c.size.z + p.box.z});
        case Probe::kSphere: return sphere_touches_box(c.centre, c.size, at, p.radius);
    }
    return false;
}

int get_condition_id(const ZoneState& z, const Probe& p) {
    const int n = get_condition_number(z, p);
    return n < 0 ? -1 : z.qrlcondition[static_cast<size_t>(n)].id;
}

int get_condition_number(const ZoneState& z, const Probe& p) {
    return newest_touching(z, p, [](const Condition&) { return true; });
}

bool check_condition_id(const ZoneState& z, int id, const Probe& p) {
    return newest_touching(z, p, [id](const Condition& c) { return c.id == id; }) >= 0;
}

// Tests condition n alone; an out-of-range or undefined number gives false rather than an error.
bool check_condition_number(const ZoneState& z, int n, const Probe& p) {
    const Condition* c = condition_at(z, n);
    return c != nullptr && touches(*c, p);
}

const Condition* condition_at(const ZoneState& z, int n) {
    if (n < 0 || n >= z.qrllastcondition) return nullptr;
    const Condition& c = z.qrlcondition[static_cast<size_t>(n)];
    return c.defined ? &c : nullptr;
}

bool check_zone(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2) {
    return x1 + w1 > x2 && x2 + w2 > x1 && y1 + h1 > y2 && y2 + h2 > y1;
}

bool check_3d_area(Vec3 p, Vec3 centre, Vec3 size) { return inside_box(p, centre, size); }

// The same expansion as a box probe: c1 is tested as a point against box 2 grown by box 1's size.
bool check_two_boxes(Vec3 c1, Vec3 s1, Vec3 c2, Vec3 s2) {
    return inside_box(c1, c2, {s1.x + s2.x, s1.y + s2.y, s1.z + s2.z});
}

bool check_3d_rotated_area(Vec3 p, Vec3 centre, Vec3 size, Vec3 angle) {
    return inside_box(unturned(p, centre, angle), centre, size);
}

// The box's centre is first swung around the pivot by the angles in YXZ order. The point is then
// tested against the box turned by those same angles.
bool check_3d_rotated_around_area(Vec3 p, Vec3 centre, Vec3 size, Vec3 pivot, Vec3 angle) {
    return check_3d_rotated_area(p, rotate_around_yxz(centre, pivot, angle), size, angle);
}

bool check_box_sphere(Vec3 centre, Vec3 size, Vec3 p, double r) { return sphere_touches_box(centre, size, p, r); }

bool check_rotated_box_sphere(Vec3 centre, Vec3 size, Vec3 angle, Vec3 p, double r) {
    return sphere_touches_box(centre, size, unturned(p, centre, angle), r);
}

}  // namespace runqrl::render
