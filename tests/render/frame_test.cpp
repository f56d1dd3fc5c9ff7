// The engine's frame passes on a real (off-screen) OpenGL context: 2D mode
// in working coordinates, depth testing across RENDER.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>

#include "tests/render/engine_fixture.h"

namespace runqrl::render {
namespace {

using Frame = EngineTest;

TEST_F(Frame, WorkingCoordinatesSpanTheWindow) {
    set_working_resolution(s, 320, 240);
    open(640, 480);
    EXPECT_EQ(s.display.qrlworkingwidth, 320);
    set_background_color(s, 0, 0, 0);
    clear(s);
    enter_2d(s);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    // A 2-unit square around the working centre (160, 120); y runs bottom-up in the projection.
    glBegin(GL_QUADS);
    glVertex2f(159, 119);
    glVertex2f(159, 121);
    glVertex2f(161, 121);
    glVertex2f(161, 119);
    glEnd();
    EXPECT_EQ(pixel(320, 240), (test::Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(316, 240), (test::Rgb{0, 0, 0}));
    EXPECT_DOUBLE_EQ(qrl_get_relative_x(s, 320), 160);
    EXPECT_DOUBLE_EQ(qrl_get_real_y(s, 120), 240);
    EXPECT_DOUBLE_EQ(qrl_get_relative_x(s, 5000), 319);  // clamped inside the working area
}

TEST_F(Frame, DepthTestIsBackAfterRender) {
    open(64, 64);
    glDisable(GL_DEPTH_TEST);
    clear(s);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    render(s);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(Frame, ViewportAndBorderDecision) {
    open(1280, 720);
    EXPECT_EQ(s.display.qrlneedsborder, 0);
    set_aspect_ratio(s, 0, 0);
    EXPECT_EQ(s.display.qrlglobalviewportw, 1280);
    EXPECT_EQ(s.display.qrlneedsborder, 0);  // a full-window first viewport needs no border
    set_aspect_ratio(s, 4, 3);
    EXPECT_EQ(s.display.qrlglobalviewportx, 160);
    EXPECT_EQ(s.display.qrlglobalviewporty, 0);
    EXPECT_EQ(s.display.qrlglobalviewportw, 960);
    EXPECT_EQ(s.display.qrlglobalviewporth, 720);
    EXPECT_EQ(s.display.qrlneedsborder, 0);  // later viewports keep the first decision
    set_global_viewport(s, 0, 0, 0, 10);     // an empty viewport is refused
    EXPECT_EQ(s.display.qrlglobalviewportw, 960);
}

}  // namespace
}  // namespace runqrl::render
