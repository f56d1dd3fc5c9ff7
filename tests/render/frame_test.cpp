// The engine's frame passes on a real (off-screen) OpenGL context: 2D mode
// in working coordinates, depth testing across RENDER.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>

#include "render/state.h"

namespace runqrl::render {
namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        init_nongl_variables(s);
        QRL_FPSInit(s.pacing);
    }
    void TearDown() override {
        close_display(s);
        SDL_Quit();
    }
    // The pixel at window position (x, y), top-left origin, of the back buffer.
    std::array<int, 3> pixel(int x, int y) {
        unsigned char p[3];
        glReadPixels(x, s.display.qrlwindowheight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    State s;
};

TEST_F(Frame, WorkingCoordinatesSpanTheWindow) {
    set_working_resolution(s, 320, 240);
    ASSERT_EQ(init_opengl(s, 640, 480, false, {}), "");
    EXPECT_EQ(s.display.qrlworkingwidth, 320);
    QRL_SetBackgroundColor(s, 0, 0, 0);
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
    EXPECT_EQ(pixel(320, 240), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixel(316, 240), (std::array<int, 3>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(qrl_get_relative_x(s, 320), 160);
    EXPECT_DOUBLE_EQ(qrl_get_real_y(s, 120), 240);
    EXPECT_DOUBLE_EQ(qrl_get_relative_x(s, 5000), 319);  // clamped inside the working area
}

TEST_F(Frame, DepthTestIsBackAfterRender) {
    ASSERT_EQ(init_opengl(s, 64, 64, false, {}), "");
    glDisable(GL_DEPTH_TEST);
    clear(s);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    render(s);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(Frame, ViewportAndBorderDecision) {
    ASSERT_EQ(init_opengl(s, 1280, 720, false, {}), "");
    EXPECT_EQ(s.display.qrlneedsborder, 0);
    QRL_SetAspectRatio(s, 0, 0);
    EXPECT_EQ(s.display.qrlglobalviewportw, 1280);
    EXPECT_EQ(s.display.qrlneedsborder, 0);  // a full-window first viewport needs no border
    QRL_SetAspectRatio(s, 4, 3);
    EXPECT_EQ(s.display.qrlglobalviewportx, 160);
    EXPECT_EQ(s.display.qrlglobalviewporty, 0);
    EXPECT_EQ(s.display.qrlglobalviewportw, 960);
    EXPECT_EQ(s.display.qrlglobalviewporth, 720);
    EXPECT_EQ(s.display.qrlneedsborder, 0);  // later viewports keep the first decision
    QRL_SetGlobalViewport(s, 0, 0, 0, 10);   // an empty viewport is refused
    EXPECT_EQ(s.display.qrlglobalviewportw, 960);
}

}  // namespace
}  // namespace runqrl::render
