// Queued 2D quads must leave the picture exactly as drawing each at once
// does: one scene rendered both ways, compared pixel by pixel.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interp/runtime.h"
#include "render/commands.h"
#include "render/state.h"
#include "tests/interp/test_support.h"
#include "tests/render/render_check.h"

namespace runqrl::render {
namespace {

namespace fs = std::filesystem;

// A w x w RGBA picture whose texels all differ from their neighbours, some
// of them half transparent and some clear, so that a texel sampled off by a
// little shows, and so does a clear one dropped where blending would show it.
void write_pattern_png(const fs::path& path, int w, unsigned seed) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * w * 4);
    for (size_t k = 0; k < rgba.size(); ++k) {
        seed = seed * 1103515245u + 12345u;
        rgba[k] = static_cast<unsigned char>(seed >> 16);
        if (k % 4 == 3 && rgba[k] < 96) rgba[k] = rgba[k] < 32 ? 0 : 255;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, w, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < w; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Overlapping sprites of two textures, upright, mirrored and turned, with
// colour, opacity, each blend mode, texture repeat and roll changing between them;
// shapes, text, a recorded and replayed list, 3D drawing and a texture
// replaced in the middle of the 2D drawing. `setup` runs before the window opens.
std::string scene(const fs::path& dir, const std::string& setup) {
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    return "<INT i><FLOAT x>\n" + setup +
           "<SET_DISPLAY 160, 120, WINDOW>\n<IMG a><IMG b><IMG c><FONT f>\n"
           "<SET_BACKGROUND_COLOR 0.3, 0.3, 0.3>\n"
           "<LOAD_IMG a, \"" +
           a + "\"><LOAD_IMG b, \"" + b + "\"><LOAD_IMG c, \"" + a +
           "\">\n"
           "<LOAD_FONT f, \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\">\n"
           "<BEGIN_LIST 0><DRAW_SCALED_IMG b, 2, 2, 16, 16><RECTFILL 20, 2, 6, 6><DRAW_SCALED_IMG b, 30, 2, 8, 8>"
           "<END_LIST>\n"
           "<CLEAR>\n"
           "<DRAW_SCALED_IMG a, 0, 0, 16, 16><DRAW_SCALED_IMG a, 8, 4, 32, 32><DRAW_SCALED_IMG_H_FLIP a, 30, 10, 24, "
           "20>"
           "<DRAW_SCALED_IMG_V_FLIP a, 40, 0, 16, 16><DRAW_SCALED_IMG_VH_FLIP a, 50, 6, 16, 16>\n"
           "<DRAW_SCALED_IMG b, 12, 12, 16, 16><DRAW_SCALED_IMG a, 20, 20, 16, 16><DRAW_SCALED_IMG b, 28, 28, 48, 24>\n"
           "<ROTATE_SCALED_IMG a, 70, 10, 32, 32, 30><ROTATE_SCALED_IMG_H_FLIP a, 90, 20, 24, 24, 45>"
           "<ROTATE_SCALED_IMG_V_FLIP a, 100, 0, 16, 32, 200><ROTATE_SCALED_IMG_VH_FLIP b, 120, 10, 32, 16, 90>"
           "<ROTATE_SCALED_IMG b, 130, 40, 20, 20, -17>\n"
           "<SET_OPACITY 0.5><DRAW_SCALED_IMG a, 60, 40, 32, 32><DRAW_SCALED_IMG a, 70, 50, 32, 32>"
           "<SET_COLOR 1, 0.5, 0.25><DRAW_SCALED_IMG a, 80, 60, 32, 32><SET_OPACITY 1>\n"
           "<RECTFILL 0, 60, 20, 10><DRAW_SCALED_IMG b, 5, 55, 16, 16><RECTFILL 10, 70, 20, 10><RECTANGLE 2, 80, 30, "
           "12>"
           "<SET_COLOR 0, 1, 0><RECTFILL 25, 75, 10, 10><SET_COLOR 1, 1, 1>\n"
           "<SET_BLEND_MODE ADD><DRAW_SCALED_IMG b, 40, 60, 32, 32><DRAW_SCALED_IMG a, 56, 40, 16, 16>"
           "<SET_BLEND_MODE MULTIPLY><DRAW_SCALED_IMG b, 0, 40, 16, 16><SET_BLEND_MODE ALPHA>\n"
           "<SET_TEXTURE_REPEAT 2, 3><DRAW_SCALED_IMG a, 100, 60, 32, 32><DRAW_SCALED_IMG_H_FLIP a, 110, 70, 32, 32>"
           "<SET_TEXTURE_ROLL 0.25, 0.5><DRAW_SCALED_IMG a, 120, 80, 32, 32><SET_TEXTURE_REPEAT 1, 1>"
           "<SET_TEXTURE_ROLL 0, 0>\n"
           "<DISABLE_PIXEL_SNAPPING><DRAW_SCALED_IMG a, 3.3, 90.6, 17.5, 13.25>"
           "<ROTATE_SCALED_IMG b, 20.7, 95.2, 16.4, 16, 12.5><ENABLE_PIXEL_SNAPPING>\n"
           "<DRAW_SCALED_IMG c, 40, 90, 16, 16><LOAD_IMG c, \"" +
           b +
           "\"><DRAW_SCALED_IMG c, 48, 94, 16, 16>\n"
           "<DRAW_SCALED_IMG a, 60, 95, 16, 16><DRAW_TEXT f, 62, 96, 12, \"Ab\"><DRAW_SCALED_IMG a, 70, 100, 16, 16>\n"
           "<FOR i, 0, i+1> <IFS i, 40> { <LD x, i*3.5><DRAW_SCALED_IMG a, x, 108, 8, 8>"
           "<DRAW_SCALED_IMG_H_FLIP a, x, 112, 8, 8> }\n"
           "<DISABLE_PIXEL_SNAPPING><FOR i, 0, i+1> <IFS i, 30> { <LD x, i*4.37+0.21>"
           "<DRAW_SCALED_IMG b, x, x*0.5+1.3, 9.7, 7.3> }<ENABLE_PIXEL_SNAPPING>\n"
           "<DRAW_SCALED_IMG b, 90, 100, 16, 16><CALL_LIST 0><DRAW_SCALED_IMG b, 96, 104, 16, 16>\n"
           // The cube, drawn over the sprites, takes the texture the last one left.
           "<SET_COLOR 1, 0.5, 0.5><DRAW_SCALED_IMG_VH_FLIP b, 140, 60, 16, 16><ACTIVATE_CAMERA><MOVE 2, 0, -2>"
           "<ROTATE 20, 30, 0><CUBE 2>\n"
           "<RENDER>\n<SAVE_SCREENSHOT \"" +
           (dir / "shot.png").string() + "\">\n<EXIT>\n";
}

// The scene's picture, and how many quads were queued.
test::Picture render_scene(const fs::path& dir, const std::string& setup, bool batched, unsigned long& queued) {
    auto rt = std::make_unique<interp::Runtime>();
    register_commands(*rt);
    init_nongl_variables(state(*rt));
    QRL_FPSInit(state(*rt).pacing);
    state(*rt).sprites.enabled = batched;
    const auto r = interp::test::run_text(*rt, scene(dir, setup));
    EXPECT_EQ(r.status, 0) << r.err;
    queued = state(*rt).sprites.queued;
    test::Picture p;
    EXPECT_TRUE(p.load((dir / "shot.png").string()));
    return p;
}

TEST(SpriteBatch, SceneIsPixelIdenticalToDrawingEachQuadAtOnce) {
    const fs::path dir = fs::temp_directory_path() / ("qrl_batch_" + std::to_string(getpid()));
    fs::create_directories(dir);
    write_pattern_png(dir / "a.png", 16, 1);
    write_pattern_png(dir / "b.png", 16, 2);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(TTF_Init(), 0);
    // Working units as window pixels, scaled by 2 and by 0.8 (where no
    // sprite lands on whole pixels, so only the boxes queue).
    const struct {
        const char* setup;
        unsigned long least_queued;
    } cases[] = {{"", 100}, {"<SET_WORKING_RESOLUTION 80, 60>\n", 100}, {"<SET_WORKING_RESOLUTION 200, 150>\n", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        unsigned long none = 0, queued = 0;
        const test::Picture single = render_scene(dir, c.setup, false, none);
        const test::Picture batched = render_scene(dir, c.setup, true, queued);
        EXPECT_EQ(none, 0u);
        EXPECT_GE(queued, c.least_queued);
        ASSERT_EQ(single.width, 160);
        ASSERT_EQ(batched.width, single.width);
        ASSERT_EQ(batched.height, single.height);
        int differing = 0;
        std::string first;
        for (int y = 0; y < single.height; ++y)
            for (int x = 0; x < single.width; ++x)
                if (!(single.at(x, y) == batched.at(x, y)) && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                            "): " + test::describe(single.at(x, y)) + " drawn at once, " +
                            test::describe(batched.at(x, y)) + " queued";
        EXPECT_EQ(differing, 0) << "first at " << first;
        // The scene drew something: not all background.
        EXPECT_FALSE(single.near(8, 8, {77, 77, 77}, 2));
    }
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(dir);
}

// Sprites shown 1:1 (drawn with the nearest filter when queued) all over a
// large window, mirrored and with a texture roll of whole texels, under a
// viewport the size of the window, one that is not, and a working
// resolution: far from the origin GL's single-precision corners are the
// least exact.
TEST(SpriteBatch, OneToOneSpritesFarFromTheOriginAreIdentical) {
    const fs::path dir = fs::temp_directory_path() / ("qrl_batch_far_" + std::to_string(getpid()));
    fs::create_directories(dir);
    write_pattern_png(dir / "a.png", 32, 3);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Whether the sprites queue: not where projection units are not pixels.
    const std::pair<std::string, bool> cases[] = {{"", true},
                                                  {"<SET_GLOBAL_VIEWPORT 3, 5, 800, 600>", true},
                                                  {"<SET_WORKING_RESOLUTION 400, 300>", true},
                                                  {"<SET_GLOBAL_VIEWPORT 0, 0, 700, 500>", false},
                                                  {"<SET_ASPECT_RATIO 16, 9>", false}};
    for (const auto& [setup, queues] : cases) {
        SCOPED_TRACE(setup);
        const std::string script =
            "<INT i><INT x><INT y>\n<SET_DISPLAY 800, 600, WINDOW>\n" + setup + "<IMG a><LOAD_IMG a, \"" +
            (dir / "a.png").string() +
            "\">\n<SET_BACKGROUND_COLOR 0.2, 0.3, 0.4>\n<CLEAR>\n"
            "<FOR i, 0, i+1> <IFS i, 300> { <MOD x, i*97, 780> <MOD y, i*61, 590>"
            "<DRAW_SCALED_IMG a, x, y, 32, 32><DRAW_SCALED_IMG_VH_FLIP a, y, x*0.7, 32, 32> }\n"
            "<SET_TEXTURE_ROLL 0.25, 0.125><FOR i, 0, i+1> <IFS i, 50> { <MOD x, i*131, 780> <MOD y, i*37, 590>"
            "<DRAW_SCALED_IMG_H_FLIP a, x, y, 32, 32> }<SET_TEXTURE_ROLL 0, 0>\n"
            "<RENDER>\n<SAVE_SCREENSHOT \"" +
            (dir / "shot.png").string() + "\">\n<EXIT>\n";
        test::Picture pictures[2];
        for (int batched = 0; batched < 2; ++batched) {
            auto rt = std::make_unique<interp::Runtime>();
            register_commands(*rt);
            init_nongl_variables(state(*rt));
            QRL_FPSInit(state(*rt).pacing);
            state(*rt).sprites.enabled = batched == 1;
            const auto r = interp::test::run_text(*rt, script);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_TRUE(pictures[batched].load((dir / "shot.png").string()));
            if (batched == 1) {
                EXPECT_EQ(state(*rt).sprites.queued > 0, queues);
            }
        }
        ASSERT_GT(pictures[0].width, 0);
        ASSERT_EQ(pictures[1].width, pictures[0].width);
        ASSERT_EQ(pictures[1].height, pictures[0].height);
        int differing = 0;
        for (int y = 0; y < pictures[0].height; ++y)
            for (int x = 0; x < pictures[0].width; ++x)
                if (!(pictures[0].at(x, y) == pictures[1].at(x, y)) && differing++ == 0) {
                    ADD_FAILURE() << "first at (" << x << ", " << y << "): " << test::describe(pictures[0].at(x, y))
                                  << " drawn at once, " << test::describe(pictures[1].at(x, y)) << " queued";
                }
        EXPECT_EQ(differing, 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace runqrl::render
