// Screen effects and picking on a real off-screen context: what each effect
// changes in the frame, how many copies or drops the worst counts cost, and
// the selection pass finding the object under a point.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "render/draw2d.h"
#include "render/effects.h"
#include "render/state.h"
#include "tests/render/engine_fixture.h"

namespace runqrl::render {
namespace {

using test::Rgb;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int brightness(Rgb c) { return c.r + c.g + c.b; }

class EffectsGl : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        set_background_color(s, 0, 0, 0);
        open(200, 200);
        set_lighting(s, false);
        clear(s);
    }
    // A white square 40 wide in the middle of the black frame.
    void white_square() {
        set_color(s, 1, 1, 1);
        rectfill(s, 80, 80, 40, 40);
    }
    void sphere_at(float x, float y, float z, int id) {
        set_selection_id(s.effects, id);
        move_object(s.object, x, y, z);
        primitive_sphere(s, s.geometry, 1);
    }
};

TEST_F(EffectsGl, GlowBleedsBrightAreasOutwards) {
    white_square();
    EXPECT_EQ(apply_light_glow(s, 8, 40), 7);
    EXPECT_GT(brightness(pixel(122, 100)), 30) << describe(pixel(122, 100));  // just outside the square
    EXPECT_TRUE(test::near(pixel(100, 100), {255, 255, 255}));
    EXPECT_TRUE(test::near(pixel(10, 10), {0, 0, 0}));
    EXPECT_EQ(s.display._qrlis2d, 1);  // it was drawn inside 2D and stays there
}

TEST_F(EffectsGl, GlowOfOneCopyChangesNothing) {
    white_square();
    EXPECT_EQ(apply_light_glow(s, 1, 40), 0);
    EXPECT_EQ(apply_light_glow(s, 0, 40), 0);
    EXPECT_TRUE(test::near(pixel(122, 100), {0, 0, 0}));
}

TEST_F(EffectsGl, MotionBlurTrailsInItsDirection) {
    white_square();
    EXPECT_EQ(apply_fake_motion_blur(s, 4, 30, 0, 0, 0), 3);
    EXPECT_GT(brightness(pixel(125, 100)), 60) << describe(pixel(125, 100));  // behind the right edge
    EXPECT_TRUE(test::near(pixel(75, 100), {0, 0, 0})) << describe(pixel(75, 100));
}

TEST_F(EffectsGl, WorstCountsAreClampedAndStateIsPutBack) {
    activate_camera(s);
    EXPECT_EQ(apply_light_glow(s, INT_MAX, 1e300), kMaxEffectCopies - 1);
    EXPECT_EQ(apply_fake_motion_blur(s, INT_MAX, 1e30, -1e30, 1e300, 1e300), kMaxEffectCopies - 1);
    // Copies that land nowhere finite are left out.
    EXPECT_EQ(apply_fake_motion_blur(s, INT_MAX, kInf, 1, 10, 5), 0);
    EXPECT_EQ(apply_fake_motion_blur(s, INT_MAX, 1, 1, 10, kNaN), 0);
    EXPECT_EQ(apply_fake_motion_blur(s, INT_MAX, 1, 1, 10, 5), kMaxEffectCopies - 1);
    // Entered from 3D, each effect returns to 3D with its switches.
    EXPECT_EQ(s.display._qrlis2d, 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint blend = 0;
    glGetIntegerv(GL_BLEND_DST, &blend);
    EXPECT_EQ(blend, GL_ONE_MINUS_SRC_ALPHA);
    set_raindrops_number(s.effects, 1e9);
    EXPECT_EQ(s.effects.qrlraindropsnumber, kMaxRaindrops);
    set_raindrops_number(s.effects, -5);
    EXPECT_EQ(s.effects.qrlraindropsnumber, 0);
    set_raindrops_number(s.effects, kNaN);
    EXPECT_EQ(s.effects.qrlraindropsnumber, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EffectsGl, RainFallsIntoTheBandBelowTheObject) {
    GLuint white = 0;
    const unsigned char texel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    set_raindrop_size(s.effects, 0.2, 0.2);
    set_raindrops_number(s.effects, 300);
    activate_camera(s);
    // The drops start above the band and only show once they fall into it.
    int drawn = 0;
    for (int k = 0; k < 6; ++k) drawn = rain(s, white, 4, 2, 2, 0.5);
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, 300);
    int above = 0, below = 0;
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 200; x += 2) {
            if (brightness(pixel(x, y)) < 300) continue;
            (y < 95 ? above : below) += 1;
        }
    EXPECT_EQ(above, 0);
    EXPECT_GT(below, 0);
    // More drops than the arrays hold are clamped, at the same cost.
    set_raindrops_number(s.effects, 1e9);
    EXPECT_LE(rain(s, white, 4, 2, 2, 0.5), kMaxRaindrops);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &white);
}

TEST_F(EffectsGl, PickingFindsTheNearestObjectUnderThePoint) {
    activate_camera(s);
    struct Case {
        const char* what;
        int x, y;
        int want;
    };
    // Sphere 3 far behind sphere 7 in the middle; spheres 5 and 6 alone to
    // the right and at the top.
    const Case cases[] = {
        {"the nearer of two", 100, 100, 7},
        {"a lone sphere", 160, 100, 5},
        {"the top one (working y runs down)", 100, 30, 6},
        {"the background", 10, 10, -1},
        {"outside the window", 100000, -100000, -1},
        {"far outside any range", INT_MAX, INT_MIN, -1},
    };
    for (const Case& c : cases) {
        int hit = -1;
        enable_selection(s.effects, c.x, c.y, 1, [&hit](int id) { hit = id; });
        sphere_at(0, 0, -10, 3);
        sphere_at(0, 0, 0, 7);
        sphere_at(2.5f, 0, 0, 5);
        sphere_at(0, 2.5f, 0, 6);
        EXPECT_EQ(hit, c.want) << c.what;
    }
    GLint mode = 0, projection_depth = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection_depth);
    EXPECT_EQ(mode, GL_RENDER);
    EXPECT_EQ(projection_depth, 1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_GT(brightness(pixel(100, 100)), 0);  // the spheres are still drawn
}

TEST_F(EffectsGl, PickingWaitsForItsConditionAndStopsWhenDisabled) {
    activate_camera(s);
    int hit = -1;
    enable_selection(s.effects, 100, 100, 0, [&hit](int id) { hit = id; });
    sphere_at(0, 0, 0, 4);
    EXPECT_EQ(hit, -1);
    enable_selection(s.effects, 100, 100, 1, [&hit](int id) { hit = id; });
    set_selection_size(s.effects, 0, 0);  // an empty pick region hits nothing
    sphere_at(0, 0, 0, 4);
    EXPECT_EQ(hit, -1);
    set_selection_size(s.effects, 1, 1);
    sphere_at(0, 0, 0, 0);
    EXPECT_EQ(hit, 0);
    disable_selection(s.effects);
    sphere_at(0, 0, 0, 4);
    EXPECT_EQ(hit, 0);
}

TEST(PickingHits, NearestWinsAndLaterWinsTies) {
    EffectsState e;
    int hit = -1;
    e.write_hit = [&hit](int id) { hit = id; };
    // name count, minimum depth, maximum depth, name
    const unsigned records[] = {1, 900, 1000, 3, 1, 500, 600, 7, 1, 500, 700, 8, 1, 800, 900, 9};
    process_hits(e, 4, records, 16);
    EXPECT_EQ(hit, 8);
    EXPECT_FLOAT_EQ(e.qrlsmallestz, static_cast<float>(500 / 2147483647.0));
    // A count beyond the buffer reads only whole records inside it.
    hit = -1;
    e.smallestz = 1000;
    process_hits(e, 100, records, 6);
    EXPECT_EQ(hit, 3);
}

}  // namespace
}  // namespace runqrl::render
