// Collision zones without a display: known answers at the borders, the
// rotated and sphere tests against brute-force computations of their own,
// the table's order and limits, and camera and object moves stopped by a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "render/state.h"
#include "render/zones.h"

namespace runqrl::render {
namespace {

// A NaN angle makes every comparison with it false; the known answers expect a box turned by one
// to hold no point, not even its centre.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The box's orientation as a matrix, built from plain rotation matrices
// (about Z, then X, then Y), independent of the engine's rotation code.
struct Frame {
    // The combined rotation Ry·Rx·Rz, stored by rows; applied to a column vector it turns about Z
    // first, then X, then Y.
    double m[3][3];
    explicit Frame(Vec3 degrees) {
        const double k = 3.14159265358979323846 / 180;
        const double ax = degrees.x * k, ay = degrees.y * k, az = degrees.z * k;
        const double rz[3][3] = {{std::cos(az), -std::sin(az), 0}, {std::sin(az), std::cos(az), 0}, {0, 0, 1}};
        const double rx[3][3] = {{1, 0, 0}, {0, std::cos(ax), -std::sin(ax)}, {0, std::sin(ax), std::cos(ax)}};
        const double ry[3][3] = {{std::cos(ay), 0, std::sin(ay)}, {0, 1, 0}, {-std::sin(ay), 0, std::cos(ay)}};
        double xz[3][3];
        // xz = Rx·Rz, then m = Ry·xz; the rightmost factor acts first, which gives the Z, X, Y
        // order described above.
        multiply(rx, rz, xz);
        multiply(ry, xz, m);
    }
    // Plain 3 x 3 product; out is written entry by entry while a and b are still read, so each
    // call passes a separate output array.
    static void multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
    // World point to the box's own axes (the transpose undoes the rotation).
    Vec3 local(Vec3 p, Vec3 centre) const {
        const double d[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
        double l[3];
        // l = mᵀ·d. For example, with a turn of {0, 0, 90} and d = (0, 1, 0), l[0] = m[1][0] = 1,
        // so a point above the centre lies on the box's own +x axis.
        for (int j = 0; j < 3; ++j) l[j] = m[0][j] * d[0] + m[1][j] * d[1] + m[2][j] * d[2];
        return {l[0], l[1], l[2]};
    }
};

TEST(Zones, KnownAnswers) {
    const Vec3 o{0, 0, 0}, two{2, 2, 2};
    struct Case {
        const char* what;
        // got holds the engine's answer, computed as the array is built; want holds the expected
        // one.
        bool got, want;
    };
    // Sizes are full extents, so `two` about o spans -1..1 on each axis and x = 1 lies on a face.
    // Turned 45 degrees about Y, the box reaches √2 ≈ 1.414 along x, so 1.3 is inside and 1.5 is
    // outside. The point (0.9, 0, 0.9) maps to local (0, 0, 1.27), past the face. The sphere at
    // (3, 4, 7) is √(4 + 9 + 36) = 7 from the corner (1, 1, 1). Turning about Y by 90 carries the
    // box at (4, 0, 0) around o to (0, 0, -4).
    const Case cases[] = {
        {"point on a face is outside", check_3d_area({1, 0, 0}, o, two), false},
        {"point just inside a face", check_3d_area({0.999, 0, 0}, o, two), true},
        {"point on an edge is outside", check_3d_area({1, 1, 0}, o, two), false},
        {"size 0 holds not even its centre", check_3d_area(o, o, {0, 2, 2}), false},
        {"a negative size holds nothing", check_3d_area(o, o, {-2, 2, 2}), false},
        {"inside a box turned 45 degrees, past the unturned face",
         check_3d_rotated_area({1.3, 0, 0}, o, two, {0, 45, 0}), true},
        {"outside it beyond the turned corner", check_3d_rotated_area({1.5, 0, 0}, o, two, {0, 45, 0}), false},
        {"a corner of the unturned box is outside the turned one",
         check_3d_rotated_area({0.9, 0, 0.9}, o, two, {0, 45, 0}), false},
        {"turned by 0, 0, 0 is the plain box", check_3d_rotated_area({0.999, 0.999, 0.999}, o, two, {0, 0, 0}), true},
        {"a NaN angle holds nothing", check_3d_rotated_area(o, o, two, {kNaN, 0, 0}), false},
        {"a huge angle still holds the centre", check_3d_rotated_area(o, o, two, {1e30, -1e30, 1e30}), true},
        {"sphere touching a corner exactly", check_box_sphere(o, two, {3, 4, 7}, 7), true},
        {"sphere just short of the corner", check_box_sphere(o, two, {3, 4, 7}, 6.99), false},
        {"sphere touching a face exactly", check_box_sphere(o, two, {2, 0, 0}, 1), true},
        {"sphere inside", check_box_sphere(o, two, {0.5, 0, 0}, 0.1), true},
        {"sphere touching a turned box's face", check_rotated_box_sphere(o, two, {0, 0, 90}, {0, 3, 0}, 2), true},
        {"two boxes sharing a face", check_two_boxes(o, two, {2, 0, 0}, two), false},
        {"two boxes overlapping a little", check_two_boxes(o, two, {1.999, 0, 0}, two), true},
        {"rectangles sharing an edge", check_zone(0, 0, 10, 10, 10, 0, 10, 10), false},
        {"rectangles sharing a corner", check_zone(0, 0, 10, 10, 10, 10, 5, 5), false},
        {"a rectangle inside another", check_zone(0, 0, 10, 10, 2, 2, 1, 1), true},
        {"a line inside a rectangle meets it (edges are compared, not areas)", check_zone(0, 0, 10, 10, 5, 5, 0, 1),
         true},
        {"point inside a box carried about a pivot",
         check_3d_rotated_around_area({0, 0, -4}, {4, 0, 0}, two, o, {0, 90, 0}), true},
        {"the box's old place is empty", check_3d_rotated_around_area({4, 0, 0}, {4, 0, 0}, two, o, {0, 90, 0}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A fixed seed makes the 4000 random boxes and points the same on every run; each answer is
// checked against the independent Frame above.
TEST(Zones, RotatedPointMatchesBruteForce) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-3, 3), size(0.2, 4), angle(-360, 360);
    int inside = 0;
    for (int k = 0; k < 4000; ++k) {
        const Vec3 centre{coordinate(random), coordinate(random), coordinate(random)};
        const Vec3 extent{size(random), size(random), size(random)};
        const Vec3 turn{angle(random), angle(random), angle(random)};
        const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
        const Vec3 l = Frame(turn).local(p, centre);
        // A point within rounding of a face could go either way.
        const double margin = 1e-9;
        // A negative gap means inside on that axis. For example, an extent of 2 with l.x = 0.5
        // gives 0.5 - 1 = -0.5.
        const double gaps[3] = {std::abs(l.x) - extent.x / 2, std::abs(l.y) - extent.y / 2,
                                std::abs(l.z) - extent.z / 2};
        // Rounding in either computation could flip a point this close to a face, so such cases
        // are skipped rather than judged.
        if (std::abs(gaps[0]) < margin || std::abs(gaps[1]) < margin || std::abs(gaps[2]) < margin) continue;
        const bool want = gaps[0] < 0 && gaps[1] < 0 && gaps[2] < 0;
        inside += want ? 1 : 0;
        ASSERT_EQ(check_3d_rotated_area(p, centre, extent, turn), want) << "case " << k;
    }
    EXPECT_GT(inside, 100);  // the sample reaches both answers
}

// Each case measures the box with (kCells + 1)³ = 4913 grid points spanning the whole box, faces
// included.
TEST(Zones, RotatedSphereMatchesBruteForce) {
    // The distance to the box as the nearest of a grid of points filling it:
    // at most half a cell diagonal more than the true distance.
    constexpr int kCells = 16;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-3, 3), size(0.2, 3), angle(-180, 180), radius(0.05, 2);
    int touching = 0, decided = 0;
    for (int k = 0; k < 300; ++k) {
        const Vec3 centre{coordinate(random), coordinate(random), coordinate(random)};
        const Vec3 extent{size(random), size(random), size(random)};
        const Vec3 turn{angle(random), angle(random), angle(random)};
        const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
        const double r = radius(random);
        const Vec3 l = Frame(turn).local(p, centre);
        // Starts far above any real distance, so the first grid point replaces it.
        double nearest = 1e300;
        for (int i = 0; i <= kCells; ++i)
            for (int j = 0; j <= kCells; ++j)
                for (int m = 0; m <= kCells; ++m) {
                    // i runs 0..kCells, placing the point at -extent/2 .. +extent/2 in the box's
                    // own axes; subtracting l gives its offset from the sphere's centre.
                    const double gx = extent.x * (double(i) / kCells - 0.5) - l.x;
                    const double gy = extent.y * (double(j) / kCells - 0.5) - l.y;
                    const double gz = extent.z * (double(m) / kCells - 0.5) - l.z;
                    nearest = std::min(nearest, std::sqrt(gx * gx + gy * gy + gz * gz));
                }
        // Half a cell's diagonal. For example, an extent of (1.6, 1.6, 1.6) gives √7.68 / 16 / 2 ≈
        // 0.087.
        const double slack =
            std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z) / kCells / 2 + 1e-9;
        // A grid distance within r is always a true touch. If the grid distance less the slack is
        // still past r, the true distance is past r too. Anything between these is skipped.
        if (nearest > r && nearest - slack <= r) continue;  // too close to call on this grid
        const bool want = nearest <= r;
        ++decided;
        touching += want ? 1 : 0;
        ASSERT_EQ(check_rotated_box_sphere(centre, extent, turn, p, r), want) << "case " << k;
    }
    // Both answers must appear among the decided cases, so neither branch of the engine goes
    // untested.
    EXPECT_GT(touching, 10);
    EXPECT_GT(decided - touching, 10);
}

TEST(Zones, RectanglesMatchCellCounting) {
    // Whole-unit rectangles of some area overlap exactly when some unit cell
    // lies in both.
    const auto covers = [](int x, int y, int w, int h, int cx, int cy) {
        // Half-open cells: a rectangle at x = 0 with w = 3 covers cells 0, 1 and 2. Rectangles
        // that only share an edge therefore share no cell.
        return cx >= x && cx < x + w && cy >= y && cy < y + h;
    };
    for (int x2 = -3; x2 <= 5; ++x2)
        for (int y2 = -3; y2 <= 5; ++y2)
            for (int w2 = 1; w2 <= 3; ++w2)
                for (int h2 = 1; h2 <= 3; ++h2) {
                    bool shared = false;
                    for (int cx = -4; cx < 9 && !shared; ++cx)
                        for (int cy = -4; cy < 9 && !shared; ++cy)
                            shared = covers(0, 0, 3, 2, cx, cy) && covers(x2, y2, w2, h2, cx, cy);
                    ASSERT_EQ(check_zone(0, 0, 3, 2, x2, y2, w2, h2), shared)
                        << x2 << " " << y2 << " " << w2 << " " << h2;
                }
}

// Zone 1 spans -2..2 on each axis. Zone 2, turned 45 degrees, reaches x = 1 ± 1.414 along the x
// axis. So (1, 0, 0) lies in both zones, and (-1.5, 0, 0) lies only in zone 1.
TEST(Zones, TableAnswersWithTheNewestMatch) {
    ZoneState z;
    EXPECT_EQ(get_condition_id(z, Probe::point({0, 0, 0})), -1);  // empty table
    set_condition_id(z, 1);
    ASSERT_TRUE(define_condition(z, {0, 0, 0}, {4, 4, 4}));
    set_condition_id(z, 2);
    ASSERT_TRUE(define_rotated_condition(z, {1, 0, 0}, {2, 2, 2}, {0, 45, 0}));

    EXPECT_EQ(get_condition_id(z, Probe::point({1, 0, 0})), 2);
    // Numbers are table indices from 0, while ids are whatever set_condition_id last chose.
    EXPECT_EQ(get_condition_number(z, Probe::point({1, 0, 0})), 1);
    EXPECT_TRUE(check_condition_id(z, 1, Probe::point({1, 0, 0})));  // an older match still counts
    EXPECT_EQ(get_condition_id(z, Probe::point({-1.5, 0, 0})), 1);
    EXPECT_EQ(get_condition_id(z, Probe::point({5, 0, 0})), -1);
    // A box sharing the big zone's face does not touch it; one reaching in does.
    EXPECT_EQ(get_condition_id(z, Probe::sized_box({-3, 0, 0}, {2, 2, 2})), -1);
    EXPECT_EQ(get_condition_id(z, Probe::sized_box({-2.9, 0, 0}, {2, 2, 2})), 1);
    // A sphere touching a face counts, as in the known answers: centre -3, radius 1, face at -2.
    EXPECT_EQ(get_condition_number(z, Probe::sphere({-3, 0, 0}, 1)), 0);
    // The turned zone's top face is at y = 1, so the sphere centred at y = 2 with radius 1 just
    // touches it.
    EXPECT_TRUE(check_condition_number(z, 1, Probe::sphere({1, 2, 0}, 1)));
    EXPECT_FALSE(check_condition_number(z, 2, Probe::point({0, 0, 0})));
    EXPECT_FALSE(check_condition_number(z, -1, Probe::point({0, 0, 0})));
    // With two zones defined, index 2 lies past the end of the table.
    EXPECT_EQ(condition_at(z, 2), nullptr);
    ASSERT_NE(condition_at(z, 1), nullptr);
    EXPECT_EQ(condition_at(z, 1)->angle.y, 45);

    reset_conditions(z);
    // Resetting also returns the id that new zones take to 0.
    EXPECT_EQ(z.qrlconditionid, 0);
    EXPECT_EQ(get_condition_id(z, Probe::point({0, 0, 0})), -1);
}

TEST(Zones, TableHoldsAtMostItsCapacity) {
    ZoneState z;
    // Zone n sits at x = n with size 1, so neighbours meet only at half-unit faces.
    for (int n = 0; n < kMaxConditions; ++n) ASSERT_TRUE(define_condition(z, {double(n), 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(define_condition(z, {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(define_rotated_condition(z, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}));
    // Refused definitions leave the count at the capacity.
    EXPECT_EQ(z.qrllastcondition, kMaxConditions);
    // The point x = 4095 is the centre of one zone only; its neighbours end half a unit away.
    EXPECT_EQ(get_condition_number(z, Probe::point({4095, 0, 0})), 4095);
}

// A long wall of zone 1 filling 4 < x < 6; the moving box is 0.5 wide, so it
// touches the wall once its centre passes 3.75.
void build_wall(State& s) {
    set_condition_id(s.zones, 1);
    // Centre 5 with size {2, 10, 100} fills 4..6 in x, -5..5 in y and -50..50 in z.
    ASSERT_TRUE(define_condition(s.zones, {5, 0, 0}, {2, 10, 100}));
}

TEST(ZoneLocks, CameraStopsAtTheWallAndSlidesAlongIt) {
    State s;
    build_wall(s);
    CameraState& c = s.camera;
    c.qrlcamlockcondition = 1;
    c.qrlcamcondboxw = c.qrlcamcondboxh = c.qrlcamcondboxd = 0.5f;
    c.qrlcamera.z = 0;
    float x = 0, y = 0, z = 0;
    // Forty x steps of 0.3 would reach 12 unblocked. The 0.1 step, summed over 40 calls, gives the
    // -4 checked in z below.
    for (int step = 0; step < 40; ++step) adjust_camera(s, x, y, z, 0.3f, 0, 0.1f);
    EXPECT_LE(x, 3.75f);  // at the wall, never inside it
    // The last allowed step leaves the camera less than one step short of 3.75.
    EXPECT_GT(x, 3.75f - 0.3f);
    EXPECT_EQ(c.qrlcamcondx, 1);
    EXPECT_NEAR(z, -4, 1e-4);  // forward is -z, not blocked
    // Another zone's id does not block.
    c.qrlcamlockcondition = 2;
    // The wall's id is 1, so with the lock set to 2 the next 0.3 step carries x past 3.75.
    adjust_camera(s, x, y, z, 0.3f, 0, 0);
    EXPECT_GT(x, 3.75f);
}

TEST(ZoneLocks, ObjectStopsAtTheWallAndSlidesAlongIt) {
    State s;
    build_wall(s);
    TransformState& o = s.object;
    o.qrlobjlockcondition = 1;
    o.qrlobjcondboxw = o.qrlobjcondboxh = o.qrlobjcondboxd = 0.5f;
    add_object_virtual_angle(o, 0, -45, 0);  // heading +x and -z
    float x = 0, y = 0, z = 0;
    for (int step = 0; step < 40; ++step) adjust_object(s, x, y, z, 0.3f);
    // A 45-degree heading splits each 0.3 step evenly between x and -z: about 0.212 per axis.
    const float stride = 0.3f * std::sqrt(0.5f);
    EXPECT_LE(x, 3.75f);
    EXPECT_GT(x, 3.75f - stride);
    EXPECT_EQ(o.qrlobjcondx, 1);
    // Only the x move is stopped, so z keeps the full 40 strides, about -8.49.
    EXPECT_NEAR(z, -40 * stride, 1e-3);
}

TEST(ZoneLocks, ALaterZoneOverTheLockZoneLetsThrough) {
    State s;
    build_wall(s);
    set_condition_id(s.zones, 9);
    // This zone, spanning x 3..7, is defined after the wall. A lookup inside both zones answers
    // with its id 9, not the locked id 1.
    ASSERT_TRUE(define_condition(s.zones, {5, 0, 0}, {4, 10, 100}));  // covers the wall, defined later
    s.camera.qrlcamlockcondition = 1;
    s.camera.qrlcamera.x = 3.5f;
    float x, y, z;
    // From 3.5, a step of 1 ends at 4.5, inside the wall, yet the move is kept whole.
    adjust_camera(s, x, y, z, 1, 0, 0);
    EXPECT_FLOAT_EQ(x, 4.5f);
}

}  // namespace
}  // namespace runqrl::render
