// The camera: its direction vectors and steps, limits, moves with locks and
// a lock zone, distances, and, on a real context, what activation loads.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/camera.h"
#include "render/state.h"
#include "tests/render/engine_fixture.h"

namespace runqrl::render {
namespace {

// Tolerance for comparing float results of trigonometry.
constexpr double kEps = 1e-5;

void expect_vec(const float v[3], float x, float y, float z, const char* what) {
    EXPECT_NEAR(v[0], x, kEps) << what;
    EXPECT_NEAR(v[1], y, kEps) << what;
    EXPECT_NEAR(v[2], z, kEps) << what;
}

// In the 45-degree case forward is (0, sin45, -cos45) and side is (cos45, 0, 0): the side vector
// is not normalised, which is why it vanishes at pitch 90.
TEST(CameraMath, DirectionVectorsFollowPitchAndYaw) {
    const float h = std::sqrt(0.5f);
    struct Case {
        float pitch, yaw;
        float forward[3], side[3], up[3];
    };
    const Case cases[] = {
        // Straight down -Z: right is +X, up is +Y.
        {0, 0, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
        // Turned left to face -X: right is -Z.
        {0, 90, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        // Looking straight up: the side vector shrinks with the pitch's cosine.
        {90, 0, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}},
        {45, 0, {0, h, -h}, {h, 0, 0}, {0, h, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        // A fresh state for each case, so only the two angles differ from the defaults.
        CameraState cs;
        cs.qrlcamera.angle_x = c.pitch;
        cs.qrlcamera.angle_y = c.yaw;
        calc_cam(cs);
        expect_vec(cs.qrlcamera.forward, c.forward[0], c.forward[1], c.forward[2], "forward");
        expect_vec(cs.qrlcamera.side, c.side[0], c.side[1], c.side[2], "side");
        expect_vec(cs.qrlcamera.up, c.up[0], c.up[1], c.up[2], "up");
    }
}

// Worked case: pitch 30 and step 2 rise by 2·sin30 = 1 and move along -Z by 2·cos30 = √3. Yaw 90
// turns the step onto -X, and yaw 180 with a negative step moves +Z.
TEST(CameraMath, NextCoordsStepAlongPitchAndYaw) {
    struct Case {
        float p[3], ax, ay, az, d;
        float want[3];
    };
    const Case cases[] = {
        {{1, 2, 3}, 0, 0, 0, 2, {1, 2, 1}},
        {{0, 0, 0}, 0, 90, 0, 2, {-2, 0, 0}},
        {{0, 0, 0}, 90, 0, 0, 2, {0, 2, 0}},
        {{0, 0, 0}, 30, 0, 0, 2, {0, 1, -std::sqrt(3.0f)}},
        {{0, 0, 0}, 0, -90, 0, 1, {1, 0, 0}},
        // The roll does not matter.
        {{0, 0, 0}, 0, 0, 45, 1, {0, 0, -1}},
        {{5, 5, 5}, 0, 180, 0, -1, {5, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angles " << c.ax << " " << c.ay << " " << c.az << " d " << c.d);
        float got[3];
        calc_next_coords(got[0], got[1], got[2], c.p[0], c.p[1], c.p[2], c.ax, c.ay, c.az, c.d);
        expect_vec(got, c.want[0], c.want[1], c.want[2], "coords");
        // The per-axis functions must give the same point as the combined one.
        const float one[3] = {calc_next_x(c.p[0], c.ax, c.ay, c.az, c.d), calc_next_y(c.p[1], c.ax, c.ay, c.az, c.d),
                              calc_next_z(c.p[2], c.ax, c.ay, c.az, c.d)};
        expect_vec(one, c.want[0], c.want[1], c.want[2], "one at a time");
    }
}

// The squared distance is truncated to an integer before the root: 1.5 squared is 2.25, which
// becomes 2 and gives √2. The cases at 100000, 2e6 and 1e10 check that the truncation is not done
// in a 32- or 64-bit integer.
TEST(CameraMath, DistanceTruncatesTheSquareWithoutOverflow) {
    struct Case {
        double a[3], b[3], want;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0.5, 0.5, 0}, 0},  // 0.5 squared is cut to 0
        {{0, 0, 0}, {1, 1, 1}, std::sqrt(3.0)},
        {{1, 1, 1}, {4, 5, 1}, 5},
        {{0, 0, 0}, {1.5, 0, 0}, std::sqrt(2.0)},  // 2.25 -> 2
        // Squares past 32 bits keep their value.
        {{0, 0, 0}, {100000, 0, 0}, 100000},
        {{-1e6, 0, 0}, {1e6, 0, 0}, 2e6},
        {{0, 0, 0}, {50000.5, 0, 0}, std::sqrt(2500050000.0)},
        // And past 64 bits too.
        {{0, 0, 0}, {1e10, 0, 0}, 1e10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(get_distance(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]), c.want)
            << "to " << c.b[0] << "," << c.b[1] << "," << c.b[2];
}

// Limits are set as maximum then minimum. "turns add up" gives 100 → 80 for pitch and 40 → 30 for
// yaw. "crossed" sets the maximum -10 and the minimum 10: clamping 0 to -10 and then raising it to
// 10 leaves 10.
TEST(CameraMath, LimitsClampRotationsAndSetAngles) {
    struct Case {
        const char* what;
        void (*apply)(CameraState&);
        float pitch, yaw;
    };
    const Case cases[] = {
        {"rotate past the top", [](CameraState& c) { rotcamera(c, 100, 0, 0); }, 80, 0},
        {"set past the top", [](CameraState& c) { camera_angle(c, 100, 0, 0); }, 80, 0},
        {"rotate past the bottom", [](CameraState& c) { rotcamera(c, -100, 0, 0); }, -80, 0},
        {"turns add up",
         [](CameraState& c) {
             rotcamera(c, 50, 20, 0);
             rotcamera(c, 50, 20, 0);
         },
         80, 30},
        {"yaw past the right", [](CameraState& c) { camera_angle(c, 0, -45, 0); }, 0, -30},
        {"inside", [](CameraState& c) { camera_angle(c, 12.5, -7, 0); }, 12.5f, -7},
        {"pitch limits off",
         [](CameraState& c) {
             disable_camera_limit_ud(c);
             rotcamera(c, 100, 100, 0);
         },
         100, 30},
        // Crossed limits: the minimum is applied last and wins.
        {"crossed",
         [](CameraState& c) {
             set_camera_limit_ud(c, -10, 10);
             camera_angle(c, 0, 0, 0);
         },
         10, 0},
    };
    for (const Case& k : cases) {
        CameraState c;
        // Every case starts with pitch limited to ±80 and yaw to ±30, and with _qrlcameratype
        // cleared. That way each move is seen to set it to 1.
        set_camera_limit_ud(c, 80, -80);
        set_camera_limit_lr(c, 30, -30);
        c._qrlcameratype = 0;
        k.apply(c);
        EXPECT_FLOAT_EQ(c.qrlcamera.angle_x, k.pitch) << k.what;
        EXPECT_FLOAT_EQ(c.qrlcamera.angle_y, k.yaw) << k.what;
        EXPECT_EQ(c._qrlcameratype, 1) << k.what;
    }
}

// The wanted points imply a starting position of (0, 0, 5). "level forward" with step 2 ends at z
// 3. In the yaw-45 case the forward vector is (-h, 0, -h): the locked X stays 0 while z drops by
// h.
TEST(CameraMath, AdjustHonoursTheAxisLocks) {
    struct Case {
        const char* what;
        float pitch, yaw;
        bool lock_x, lock_y;
        float side, up, forward;
        float want[3];
    };
    const Case cases[] = {
        // Y is locked by default: looking up and going forward stays put.
        {"pitch 90, Y locked", 90, 0, false, true, 0, 0, 1, {0, 0, 5}},
        {"pitch 90, Y unlocked", 90, 0, false, false, 0, 0, 1, {0, 1, 5}},
        {"level forward", 0, 0, false, true, 0, 0, 2, {0, 0, 3}},
        {"sideways", 0, 0, false, true, 1, 0, 0, {1, 0, 5}},
        {"up, Y locked", 0, 0, false, true, 0, 1, 0, {0, 0, 5}},
        {"up, Y unlocked", 0, 0, false, false, 0, 1, 0, {0, 1, 5}},
        {"X locked", 0, 90, true, true, 0, 0, 1, {0, 0, 5}},
        {"X locked, other axes move", 0, 45, true, true, 0, 0, 1, {0, 0, 5 - std::sqrt(0.5f)}},
    };
    for (const Case& k : cases) {
        State s;
        CameraState& c = s.camera;
        // look_at runs first. The angles are then written directly, and the test shows
        // adjust_camera still moves by them and sets _qrlcameratype to 1.
        look_at(c, 1, 1, 1);
        c.qrlcamera.angle_x = k.pitch;
        c.qrlcamera.angle_y = k.yaw;
        c.qrlcamlimitx = k.lock_x;
        c.qrlcamlimity = k.lock_y;
        float got[3];
        adjust_camera(s, got[0], got[1], got[2], k.side, k.up, k.forward);
        expect_vec(got, k.want[0], k.want[1], k.want[2], k.what);
        // adjust_camera writes the new point to its out-parameters and also stores it as the
        // camera's position.
        const float kept[3] = {c.qrlcamera.x, c.qrlcamera.y, c.qrlcamera.z};
        expect_vec(kept, k.want[0], k.want[1], k.want[2], k.what);
        EXPECT_EQ(c._qrlcameratype, 1) << k.what;
    }
}

// A wall: zone 7 fills x > 0.5, zone 3 everything else. Records the last box asked about.
float asked_box[3];
int wall(const State&, float x, float, float, float w, float h, float d) {
    // Stored so the test can check that adjust_camera passes the configured box sizes to the
    // callback.
    asked_box[0] = w, asked_box[1] = h, asked_box[2] = d;
    return x > 0.5f ? 7 : 3;
}

TEST(CameraMath, LockZoneBlocksOnlyTheAxisThatEntersIt) {
    State s;
    CameraState& c = s.camera;
    c.get_condition_id_box = wall;
    // Box sizes 1, 2, 3 are later expected in asked_box in that order.
    c.qrlcamcondboxw = 1, c.qrlcamcondboxh = 2, c.qrlcamcondboxd = 3;
    c.qrlcamera.z = 0;
    float x, y, z;

    // No lock zone: the wall is not consulted.
    adjust_camera(s, x, y, z, 1, 0, 0);
    // With no lock condition set, x moves freely to 1 and the blocked flag stays 0.
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_EQ(c.qrlcamcondx, 0);

    c.qrlcamera.x = 0;
    // Zone 7 is the wall's x > 0.5 side. Stepping x from 0 to 1 would enter it, while z stays in
    // zone 3.
    c.qrlcamlockcondition = 7;
    adjust_camera(s, x, y, z, 1, 0, 1);  // right into the wall and forward along it
    // The x step is refused and flagged in qrlcamcondx. The z step to -1 is taken, so only the
    // axis that enters the zone is blocked.
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_NEAR(z, -1, kEps);
    EXPECT_EQ(c.qrlcamcondx, 1);
    EXPECT_EQ(c.qrlcamcondz, 0);
    EXPECT_EQ(asked_box[0], 1);
    EXPECT_EQ(asked_box[1], 2);
    EXPECT_EQ(asked_box[2], 3);

    // Moving away clears the flag.
    adjust_camera(s, x, y, z, -1, 0, 0);
    // x goes from 0 to -1, which lies in zone 3, so the move is taken and the flag is cleared.
    EXPECT_FLOAT_EQ(x, -1);
    EXPECT_EQ(c.qrlcamcondx, 0);
}

TEST(CameraMath, MouseSpeedIsGivenInHundredths) {
    CameraState c;
    set_mouse_camera_rotation_speed(c, 0.8);
    // The speed is divided by 100 (0.8 → 0.008), while the inertia is stored unchanged.
    EXPECT_FLOAT_EQ(c.qrlmousecamspeed, 0.008f);
    set_mouse_camera_rotation_inertia(c, 0.5);
    EXPECT_FLOAT_EQ(c.qrlmousecaminertia, 0.5f);
}

// A real context: the offscreen driver gives one without a display.
class CameraGl : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // open is skipped when the base setup already failed fatally. The window is 64 × 48, which
        // gives the 4:3 area and the centre (32, 24) used below.
        if (!HasFatalFailure()) open(64, 48);
    }
    static void matrix(GLenum which, float m[16]) { glGetFloatv(which, m); }
    static void expect_identity(const float m[16]) {
        // In a column-major 4 × 4 matrix, indices 0, 5, 10 and 15 (i % 5 == 0) form the diagonal.
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1 : 0) << "element " << i;
    }
};

TEST_F(CameraGl, DefaultsLookDownNegativeZFromFive) {
    activate_camera(s);
    float m[16];
    matrix(GL_MODELVIEW_MATRIX, m);
    // Identity with translation -5 on z, so the default camera sits at (0, 0, 5).
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], kEps) << "element " << i;
    // 60 degrees over a 4:3 working area, near 0.1, far 256.
    const double f = 1 / std::tan(30 * 3.141592653589793 / 180);
    matrix(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[0], f * 48 / 64, kEps);
    EXPECT_NEAR(m[5], f, kEps);
    EXPECT_NEAR(m[10], -(256 + 0.1) / (256 - 0.1), kEps);
}

TEST_F(CameraGl, ProjectionLivesInTheGlobalViewport) {
    set_global_viewport(s, 10, 5, 40, 30);
    activate_camera(s);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 10);
    // GL counts the viewport from the bottom, so a top offset of 5 and height 30 in a 48-pixel
    // window give 48 - 30 - 5 = 13.
    EXPECT_EQ(v[1], 48 - 30 - 5);
    EXPECT_EQ(v[2], 40);
    EXPECT_EQ(v[3], 30);
}

TEST_F(CameraGl, AngleModeRotatesThenTranslates) {
    camera_position(s.camera, 1, 2, 3);
    camera_angle(s.camera, 0, 90, 0);
    activate_camera(s);
    float m[16];
    matrix(GL_MODELVIEW_MATRIX, m);
    // Facing -X: a point one unit along -X from the camera is straight ahead.
    const float p[3] = {0, 2, 3};
    // Eye-space z of p: row 2 of the column-major matrix is m[2], m[6], m[10], m[14]. Eye z -1
    // means one unit ahead of a camera that looks down -Z.
    const float eye_z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    const float eye_x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    EXPECT_NEAR(eye_z, -1, kEps);
    EXPECT_NEAR(eye_x, 0, kEps);
}

TEST_F(CameraGl, LookAtFromZeroZNudgesTheEye) {
    camera_position(s.camera, 0, 0, 0);
    look_at(s.camera, 0, 0, -1);
    activate_camera(s);
    // Activation moves a zero z to 0.000001, and the matrix entries must all stay finite.
    EXPECT_EQ(s.camera.qrlcamera.z, 0.000001f);
    float m[16];
    matrix(GL_MODELVIEW_MATRIX, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(m[14], 0, 1e-5);
    // Another z is left alone.
    camera_position(s.camera, 0, 0, -0.5);
    activate_camera(s);
    EXPECT_EQ(s.camera.qrlcamera.z, -0.5f);
}

TEST_F(CameraGl, SkippedFrameSetsProjectionButNoTransform) {
    camera_position(s.camera, 1, 2, 3);
    set_camera_lens(s.camera, 90);
    // With drawing off for this frame, activation still sets the projection: lens 90 gives
    // cot(45°) = 1 in m[5]. The modelview is reset to identity, dropping the earlier translation,
    // in both angle and look-at modes.
    s.pacing.qrl_can_draw = 0;
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(7, 7, 7);
    activate_camera(s);
    float m[16];
    matrix(GL_MODELVIEW_MATRIX, m);
    expect_identity(m);
    matrix(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[5], 1, kEps);  // 90 degrees
    look_at(s.camera, 0, 0, 0);
    activate_camera(s);
    matrix(GL_MODELVIEW_MATRIX, m);
    expect_identity(m);

    // FOLLOW_CAMERA does nothing at all.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // On a skipped frame follow_camera leaves the projection exactly as loaded.
    follow_camera(s);
    matrix(GL_PROJECTION_MATRIX, m);
    expect_identity(m);
}

TEST_F(CameraGl, FollowCameraKeepsTheEyeAtTheOrigin) {
    camera_position(s.camera, 1, 2, 3);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(7, 7, 7);
    // Camera at (1, 2, 3), yet the modelview comes back as identity and the projection uses the
    // default 60° lens.
    follow_camera(s);
    float m[16];
    matrix(GL_MODELVIEW_MATRIX, m);
    expect_identity(m);
    matrix(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[5], 1 / std::tan(30 * 3.141592653589793 / 180), kEps);
}

TEST_F(CameraGl, MouseCameraTurnsByThePointerWithInertia) {
    enable_mouse_camera(s);
    // Enabling centres the pointer at half of 64 × 48.
    EXPECT_EQ(s.display.pointer_x, 32);
    EXPECT_EQ(s.display.pointer_y, 24);
    s.camera._qrlcameratype = 0;

    // The pointer moved 10 pixels right and 5 up.
    s.display.pointer_x = 42;
    s.display.pointer_y = 19;
    activate_camera(s);
    // Moving 10 right turns yaw by -10 × 0.008 and moving 5 up turns pitch by +5 × 0.008, both at
    // the default speed. The pointer is then centred again.
    EXPECT_FLOAT_EQ(s.camera.qrlcamera.angle_y, -10 * 0.008f);
    EXPECT_FLOAT_EQ(s.camera.qrlcamera.angle_x, 5 * 0.008f);
    EXPECT_EQ(s.camera._qrlcameratype, 1);
    EXPECT_EQ(s.display.pointer_x, 32);
    EXPECT_EQ(s.display.pointer_y, 24);

    // Still pointer: the turn goes on, decayed by the inertia.
    activate_camera(s);
    // With no new movement the last yaw turn of 0.08 carries on as 0.072, which is 0.9 of it.
    EXPECT_NEAR(s.camera.qrlcamera.angle_y, -0.08 - 0.072, 1e-6);

    // A skipped frame still takes the movement.
    s.pacing.qrl_can_draw = 0;
    s.display.pointer_x = 132;
    // A 100-pixel move plus the carried turn would pass -0.5, so the new yaw limit clamps it. The
    // pointer is still recentred.
    set_camera_limit_lr(s.camera, 30, -0.5);
    activate_camera(s);
    EXPECT_FLOAT_EQ(s.camera.qrlcamera.angle_y, -0.5f);
    EXPECT_EQ(s.display.pointer_x, 32);
}

TEST_F(CameraGl, EnablingTwiceDoesNotRecentre) {
    enable_mouse_camera(s);
    s.display.pointer_x = 40;
    enable_mouse_camera(s);
    // A second enable leaves the pointer where it is.
    EXPECT_EQ(s.display.pointer_x, 40);
    // Disabling ends the start, so the next enable centres again.
    disable_mouse_camera(s);
    EXPECT_EQ(s.camera._qrlismousecamera, 0);
    s.display.pointer_x = 40;
    // With the mouse camera off, the pointer offset of 8 turns nothing.
    activate_camera(s);
    EXPECT_FLOAT_EQ(s.camera.qrlcamera.angle_y, 0);
    enable_mouse_camera(s);
    EXPECT_EQ(s.display.pointer_x, 32);
}

}  // namespace
}  // namespace runqrl::render
