// Object transforms: the geometry the calc commands answer with, moving an
// object with locks, and, on a real context, what drawing and lists apply.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render/state.h"
#include "render/transform.h"
#include "tests/render/engine_fixture.h"
#include "tests/render/render_check.h"

namespace runqrl::render {
namespace {

constexpr double kEps = 1e-5;

TEST(TransformMath, RotateAround2d) {
    struct Case {
        double px, py, cx, cy, a, x, y;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 90, 0, 1},
        {3, 2, 2, 2, 180, 1, 2},
        {5, 5, 1, 1, 0, 5, 5},
        {2, 1, 1, 1, -90, 1, 0},
    };
    TransformState o;
    for (const Case& c : cases) {
        calc_rotate_around(o, c.px, c.py, c.cx, c.cy, c.a);
        EXPECT_NEAR(o.rotated_x, c.x, kEps) << c.px << "," << c.py << " by " << c.a;
        EXPECT_NEAR(o.rotated_y, c.y, kEps) << c.px << "," << c.py << " by " << c.a;
    }
}

TEST(TransformMath, RotateAround3dOrders) {
    // Each case names its point, centre, angles and the two expected results.
    struct Case {
        double p[3], c[3], a[3], zxy[3], yxz[3];
    };
    const Case cases[] = {
        // One axis at a time both orders agree.
        {{1, 0, 0}, {0, 0, 0}, {0, 90, 0}, {0, 0, -1}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 0}, {90, 0, 0}, {0, 0, 1}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 90}, {0, 1, 0}, {0, 1, 0}},
        {{2, 1, 1}, {1, 1, 1}, {0, 0, 0}, {2, 1, 1}, {2, 1, 1}},
        // Two axes: Y then Z moves (1,0,0) to (0,0,-1) and leaves it;
        // Z then Y moves it to (0,1,0) and leaves it.
        {{1, 0, 0}, {0, 0, 0}, {0, 90, 90}, {0, 0, -1}, {0, 1, 0}},
        // About a centre other than the origin.
        {{2, 0, 5}, {1, 0, 5}, {0, 0, 90}, {1, 1, 5}, {1, 1, 5}},
    };
    TransformState o;
    for (const Case& c : cases) {
        calc_rotate_around_zxy(o, c.p[0], c.p[1], c.p[2], c.c[0], c.c[1], c.c[2], c.a[0], c.a[1], c.a[2]);
        EXPECT_NEAR(o.rotated_x, c.zxy[0], kEps);
        EXPECT_NEAR(o.rotated_y, c.zxy[1], kEps);
        EXPECT_NEAR(o.rotated_z, c.zxy[2], kEps);
        calc_rotate_around_yxz(o, c.p[0], c.p[1], c.p[2], c.c[0], c.c[1], c.c[2], c.a[0], c.a[1], c.a[2]);
        EXPECT_NEAR(o.rotated_x, c.yxz[0], kEps);
        EXPECT_NEAR(o.rotated_y, c.yxz[1], kEps);
        EXPECT_NEAR(o.rotated_z, c.yxz[2], kEps);
    }
}

TEST(TransformMath, FacingAngles) {
    struct Case {
        float x1, y1, x2, y2, angle;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 45},
        {0, 0, -1, 1, -45},
        {0, 0, 1, 0, 90},
        {0, 0, -3, 0, -90},
        {2, 2, 2, 2, 0},
        // A plain arc tangent: behind gives the same angle as in front.
        {0, 0, 1, -1, -45},
        {0, 0, 0, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(calc_look_2d(c.x1, c.y1, c.x2, c.y2), c.angle, 1e-4) << c.x2 << "," << c.y2;
        // The 3D facing uses the same rule in the x/z plane.
        EXPECT_NEAR(lookat_yaw(c.x1, c.y1, c.x2, c.y2), c.angle, 1e-4);
    }
}

TEST(TransformMath, ObjectDirectionAndNextPosition) {
    TransformState o;
    rotate_object(o, 0, 90, 0);
    double x, y, z;
    object_next_position(o, 2, x, y, z);
    EXPECT_NEAR(x, -2, kEps);
    EXPECT_NEAR(y, 0, kEps);
    EXPECT_NEAR(z, 0, kEps);
    // Virtual angles add up; the own rotation is replaced.
    rotate_object(o, 90, 0, 0);
    EXPECT_EQ(o.qrlroty, 0);
    add_object_virtual_angle(o, -90, -90, 0);
    move_object(o, 1, 2, 3);
    object_next_position(o, 1, x, y, z);
    EXPECT_NEAR(x, 1, kEps);
    EXPECT_NEAR(y, 2, kEps);
    EXPECT_NEAR(z, 2, kEps);  // no angles: straight down -z
}

TEST(TransformMath, AdjustObjectHonoursLocks) {
    struct Case {
        float lock[3], want[3];
    };
    // Pitch 45 and yaw 90: direction (-0.7071, 0.7071, 0); a distance of 2 moves by (-1.414, 1.414, 0).
    const float s = std::sqrt(2.0f);
    const Case cases[] = {
        {{0, 0, 0}, {-s, s, 0}},
        {{1, 0, 0}, {0, s, 0}},
        {{0, -3, 0}, {-s, 0, 0}},  // any non-zero value locks
        {{1, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        State st;
        TransformState& o = st.object;
        o.qrlobjlimitx = c.lock[0];
        o.qrlobjlimity = c.lock[1];
        o.qrlobjlimitz = c.lock[2];
        add_object_virtual_angle(o, 45, 90, 0);
        object_look_at(o, 9, 9, 9);
        float x, y, z;
        adjust_object(st, x, y, z, 2);
        EXPECT_NEAR(x, c.want[0], 1e-5);
        EXPECT_NEAR(y, c.want[1], 1e-5);
        EXPECT_NEAR(z, c.want[2], 1e-5);
        EXPECT_EQ(o.qrlcursorx, x);
        // Moving cancels the look point.
        EXPECT_EQ(o.qrlobjlookx, o.qrlcursorx);
        EXPECT_EQ(o.qrlobjlooky, o.qrlcursory);
        EXPECT_EQ(o.qrlobjlookz, o.qrlcursorz);
    }
}

TEST(TransformMath, ResetKeepsTheCentreOnly) {
    State st;
    TransformState& o = st.object;
    move_object(o, 1, 2, 3);
    object_look_at(o, 4, 5, 6);
    rotate_object(o, 7, 8, 9);
    scale_object(o, 2, 2, 2);
    stretch_object(o, 3, 3, 3);
    rotate_object_around(o, 1, 1, 1, 10, 20, 30);
    load_identity(st);
    const TransformState fresh;
    EXPECT_EQ(o.qrlcursorx, 0);
    EXPECT_EQ(o.qrlobjlookz, 0);
    EXPECT_EQ(o.qrlrotz, 0);
    EXPECT_EQ(o.qrlscaley, 1);
    EXPECT_EQ(o.qrlstretchx, 1);
    EXPECT_EQ(o.qrlrangley, 0);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(o.qrlobject[k], fresh.qrlobject[k]);
    EXPECT_EQ(o.qrlcenterx, 1);
}

TEST(TransformWithoutContext, BookkeepingWorksAndGlIsLeftAlone) {
    State st;
    EXPECT_EQ(begin_list(st, 0), "");
    EXPECT_EQ(begin_list(st, 1), "Error: You must call END_LIST before creating a new list.\n");
    EXPECT_EQ(end_list(st), "");
    EXPECT_EQ(call_list(st, 0), "Error: List 0 is empty.\n");
    EXPECT_EQ(delete_list(st, 3), "Error: List 3 is empty.\n");
    for (int i = 0; i < kMaxPushMatrix; ++i) ASSERT_EQ(gl_push_matrix(st), "");
    EXPECT_EQ(gl_push_matrix(st), "Error: Too many <GL_PUSH_MATRIX> commands\n");
    bool drawn = false;
    move_object(st.object, 1, 1, 1);
    draw_object(st, [&] { drawn = true; });
    EXPECT_FALSE(drawn);
    EXPECT_EQ(st.object.qrlcursorx, 0);
    begin_object(st);
    end_object(st);
}

// Every failure of these commands ends the script with its message, with a
// display open or not.
TEST(TransformCommands, Messages) {
    const std::string open = "<SET_DISPLAY 64, 64, WINDOW>\n";
    const std::string push15 = "<INT i>\n<FOR i, 0, i+1> <IFS i, 15> { <GL_PUSH_MATRIX> }\n";
    const char* too_many = "Error: Too many <GL_PUSH_MATRIX> commands\n";
    const char* missing = "Error: Missing coresponding <GL_PUSH_MATRIX> for this <GL_POP_MATRIX> command\n";
    const std::pair<std::string, std::string> cases[] = {
        {open + push15, too_many},
        {push15, too_many},
        {open + "<GL_POP_MATRIX>\n", missing},
        {"<GL_PUSH_MATRIX>\n<GL_POP_MATRIX>\n<GL_POP_MATRIX>\n", missing},
        {open + "<BEGIN_LIST 1>\n<BEGIN_LIST 2>\n", "Error: You must call END_LIST before creating a new list.\n"},
        {open + "<BEGIN_LIST -1>\n",
         "Error: Invalid number. The BEGIN_LIST command supports only positive parameters.\n"},
        {open + "<CALL_LIST -1>\n",
         "Error: Invalid number. The CALL_LIST command supports only positive parameters.\n"},
        {open + "<CALL_LIST 3000000000>\n",
         "Error: Invalid number. The CALL_LIST command supports only positive parameters.\n"},
        {open + "<DELETE_LIST -2>\n",
         "Error: Invalid number. The DELETE_LIST command supports only positive parameters.\n"},
        {open + "<CALL_LIST 5>\n", "Error: List 5 is empty.\n"},
        {open + "<DELETE_LIST 2>\n", "Error: List 2 is empty.\n"},
        {open + "<BEGIN_LIST 4>\n<END_LIST>\n<DELETE_LIST 4>\n<DELETE_LIST 4>\n", "Error: List 4 is empty.\n"},
        // Lists live in the GL context: none exists before the display opens.
        {"<BEGIN_LIST 0>\n<END_LIST>\n<CALL_LIST 0>\n", "Error: List 0 is empty.\n"},
    };
    for (const auto& [script, message] : cases) {
        test::RenderRun r = test::render_script(script + "<EXIT>\n");
        EXPECT_EQ(r.result.status, 1) << script;
        EXPECT_NE(r.result.err.find(message), std::string::npos) << script << r.result.err;
    }
}

// Before SET_DISPLAY the GL commands keep their bookkeeping and leave GL alone.
TEST(TransformCommands, GlCommandsBeforeTheDisplay) {
    test::RenderRun r = test::render_script(
        "<GL_TRANSLATE 1, 2, 3>\n<GL_ROTATE 90, 0, 1, 0>\n<GL_SCALE 2, 2, 2>\n<GL_LOAD_IDENTITY>\n"
        "<GL_PUSH_MATRIX>\n<GL_POP_MATRIX>\n<BEGIN_OBJECT>\n<END_OBJECT>\n<BEGIN_LIST 3>\n<END_LIST>\n"
        "<SET_DISPLAY 64, 64, WINDOW>\n<BEGIN_LIST 3>\n<END_LIST>\n<CALL_LIST 3>\n<C_PRINT_TEXT done>\n<EXIT>\n");
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.result.out, "done");
}

// A real context: the offscreen driver gives one without a display.
class TransformGl : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        open(64, 64);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // The model-view matrix as the drawing sees it.
    static void modelview(float m[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
    static int stack_depth() {
        GLint d = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d);
        return d;
    }
    State& st = s;
};

// Expects column `col` of a matrix (the image of an axis, or the translation for 3).
void expect_column(const float m[16], int col, float x, float y, float z) {
    EXPECT_NEAR(m[col * 4 + 0], x, 1e-5) << "column " << col;
    EXPECT_NEAR(m[col * 4 + 1], y, 1e-5) << "column " << col;
    EXPECT_NEAR(m[col * 4 + 2], z, 1e-5) << "column " << col;
}

TEST_F(TransformGl, DrawAppliesThePendingTransformOnce) {
    float m[16];
    move_object(st.object, 1, 0, 0);
    draw_object(st, [&] { modelview(m); });
    expect_column(m, 3, 1, 0, 0);
    draw_object(st, [&] { modelview(m); });
    expect_column(m, 3, 0, 0, 0);
    EXPECT_EQ(stack_depth(), 1);
}

TEST_F(TransformGl, TransformSteps) {
    float m[16];
    struct Case {
        const char* what;
        void (*set)(TransformState&);
        float col[4][3];  // images of x, y, z and the translation
    };
    const Case cases[] = {
        {"scale, own rotation, stretch in that order",
         [](TransformState& o) {
             scale_object(o, 2, 1, 1);
             rotate_object(o, 0, 90, 0);
             stretch_object(o, 1, 1, 3);
         },
         {{0, 0, -1}, {0, 1, 0}, {6, 0, 0}, {0, 0, 0}}},
        {"rotation about a centre with no angles changes nothing",
         [](TransformState& o) {
             move_object(o, 1, 2, 3);
             rotate_object_around(o, 5, 6, 7, 0, 0, 0);
         },
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}},
        {"half a turn about a centre",
         [](TransformState& o) { rotate_object_around(o, 1, 0, 0, 0, 180, 0); },
         {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {2, 0, 0}}},
        {"facing a point along +x turns by 90 about Y",
         [](TransformState& o) {
             move_object(o, 1, 0, 0);
             object_look_at(o, 4, 0, 0);
         },
         {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(st.object);
        draw_object(st, [&] { modelview(m); });
        for (int k = 0; k < 4; ++k) expect_column(m, k, c.col[k][0], c.col[k][1], c.col[k][2]);
        rotate_object_around(st.object, 0, 0, 0, 0, 0, 0);
    }
}

TEST_F(TransformGl, SkippedFrameDrawsNothingButResets) {
    st.pacing.qrl_can_draw = 0;
    bool drawn = false;
    move_object(st.object, 1, 0, 0);
    draw_object(st, [&] { drawn = true; });
    EXPECT_FALSE(drawn);
    EXPECT_EQ(st.object.qrlcursorx, 0);
    // Begin/end still pair their push and pop.
    begin_object(st);
    EXPECT_EQ(stack_depth(), 2);
    end_object(st);
    EXPECT_EQ(stack_depth(), 1);
}

TEST_F(TransformGl, BeginObjectGroupsUnderOneTransform) {
    float m[16];
    move_object(st.object, 0, 3, 0);
    begin_object(st);
    draw_object(st, [&] { modelview(m); });
    expect_column(m, 3, 0, 3, 0);
    move_object(st.object, 1, 0, 0);
    draw_object(st, [&] { modelview(m); });
    expect_column(m, 3, 1, 3, 0);
    end_object(st);
    modelview(m);
    expect_column(m, 3, 0, 0, 0);
}

TEST_F(TransformGl, ScriptPushesAreCounted) {
    for (int i = 0; i < kMaxPushMatrix; ++i) ASSERT_EQ(gl_push_matrix(st), "");
    EXPECT_EQ(stack_depth(), 1 + kMaxPushMatrix);
    EXPECT_NE(gl_push_matrix(st), "");
    EXPECT_EQ(stack_depth(), 1 + kMaxPushMatrix);
    for (int i = 0; i < kMaxPushMatrix; ++i) ASSERT_EQ(gl_pop_matrix(st), "");
    EXPECT_EQ(gl_pop_matrix(st), "Error: Missing coresponding <GL_PUSH_MATRIX> for this <GL_POP_MATRIX> command\n");
    EXPECT_EQ(stack_depth(), 1);
}

// A list recorded with a moved quad, replayed under another pending move,
// puts the quad where both moves add up, in a frame read back from GL.
TEST_F(TransformGl, ListReplaysUnderThePendingTransform) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // Recorded during a skipped frame: recording still keeps the transform.
    st.pacing.qrl_can_draw = 0;
    ASSERT_EQ(begin_list(st, 0), "");
    move_object(st.object, -1, 0, 0);
    draw_object(st, [] {
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex2f(-0.25f, -0.25f);
        glVertex2f(0.25f, -0.25f);
        glVertex2f(0.25f, 0.25f);
        glVertex2f(-0.25f, 0.25f);
        glEnd();
    });
    ASSERT_EQ(end_list(st), "");
    st.pacing.qrl_can_draw = 1;
    EXPECT_TRUE(glIsList(1));

    unsigned char pixel[3];
    glReadPixels(16, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0) << "compiling must not draw";

    move_object(st.object, 0, 1, 0);
    ASSERT_EQ(call_list(st, 0), "");
    EXPECT_EQ(st.object.qrlcursory, 0);
    glFinish();
    // (-1, 1) in a 4-unit-wide view of 64 pixels: column 16, row 48 from the bottom.
    glReadPixels(16, 48, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_GT(pixel[0], 200);
    glReadPixels(32, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);

    EXPECT_EQ(delete_list(st, 0), "");
    EXPECT_FALSE(glIsList(1));
    EXPECT_EQ(call_list(st, 0), "Error: List 0 is empty.\n");
    EXPECT_EQ(stack_depth(), 1);
}

}  // namespace
}  // namespace runqrl::render
