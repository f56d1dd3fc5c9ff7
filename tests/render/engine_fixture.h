// The rendering engine on a real OpenGL context for engine-level tests: the
// off-screen video driver gives one without a display.
#pragma once
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/state.h"
#include "tests/render/render_check.h"

namespace runqrl::render {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        init_nongl_variables(s);
        QRL_FPSInit(s.pacing);
    }
    void TearDown() override {
        close_display(s);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Opens a window of w by h pixels with the start state.
    void open(int w, int h) { ASSERT_EQ(init_opengl(s, w, h, false, {}), ""); }
    // The pixel at window position (x, y), top-left origin, of the back
    // buffer, with the 2D quads still queued drawn.
    test::Rgb pixel(int x, int y) {
        flush_sprites(s);
        unsigned char p[3];
        glReadPixels(x, s.display.qrlwindowheight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    State s;
};

}  // namespace runqrl::render
