// Images and 2D shapes as they reach the screen: sprites upright, mirrored
// and turned, pixel snapping, and outlines that match fills.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/draw2d.h"
#include "render/state.h"
#include "tests/interp/test_support.h"
#include "tests/render/engine_fixture.h"
#include "tests/render/render_check.h"

namespace runqrl::test {
namespace {

namespace fs = std::filesystem;

// Writes a w x h RGB picture, rows top first.
void write_png(const fs::path& path, int w, int h, const std::vector<unsigned char>& rgb) {
    // Rows are written in the order given, which PNG stores top first.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // `ASSERT_NE` returns from this void function at once, before any libpng call, when the file
    // cannot be opened.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row `y` starts at byte `y * w * 3`, three bytes per pixel.
    for (int y = 0; y < h; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * w * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kBlack{0, 0, 0},
    kWhite{255, 255, 255};

// A 2x2 picture: red top-left, green top-right, blue bottom-left, yellow bottom-right.
fs::path corners_png() {
    // A function-local static: the file is written once per process on first use and its path
    // reused by every later test.
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("qrl_corners_" + std::to_string(getpid()) + ".png");
        // Pixels in reading order: red (255,0,0), green (0,255,0), blue (0,0,255), yellow
        // (255,255,0).
        write_png(p, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
        return p;
    }();
    return path;
}

fs::path white_png() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("qrl_white_" + std::to_string(getpid()) + ".png");
        write_png(p, 4, 4, std::vector<unsigned char>(4 * 4 * 3, 255));
        return p;
    }();
    return path;
}

std::string frame(const std::string& setup, const std::string& drawing) {
    // Setup commands run before CLEAR and drawing after it, then the frame is rendered and saved.
    // The test fixture reads the saved picture back.
    return "<SET_DISPLAY 400, 80, WINDOW>\n<SET_BACKGROUND_COLOR 0, 0, 0>\n" + setup + "<CLEAR>\n" + drawing +
           "<RENDER>\n<SAVE_SCREENSHOT shot.png>\n<EXIT>\n";
}

TEST(Image, SpritesUprightMirroredAndTurned) {
    struct Case {
        const char* command;
        std::array<Rgb, 4> corners;  // top-left, top-right, bottom-left, bottom-right on screen
    };
    // Each sprite is 64 x 64 at y 8 and x = 8 + 78*i: 8, 86, 164, 242 and 320, so the last ends at
    // 383 inside the 400-wide window. The turn by 90 moves the top-left red to the top-right, a
    // quarter turn clockwise on screen.
    const Case cases[] = {
        {"DRAW_SCALED_IMG pic, %d, 8, 64, 64", {kRed, kGreen, kBlue, kYellow}},
        {"DRAW_SCALED_IMG_H_FLIP pic, %d, 8, 64, 64", {kGreen, kRed, kYellow, kBlue}},
        {"DRAW_SCALED_IMG_V_FLIP pic, %d, 8, 64, 64", {kBlue, kYellow, kRed, kGreen}},
        {"DRAW_SCALED_IMG_VH_FLIP pic, %d, 8, 64, 64", {kYellow, kBlue, kGreen, kRed}},
        {"ROTATE_SCALED_IMG pic, %d, 8, 64, 64, 90", {kBlue, kRed, kYellow, kGreen}},
    };
    std::string drawing;
    for (size_t i = 0; i < std::size(cases); ++i) {
        char line[96];
        // The `%d` in each command receives that sprite's left edge.
        std::snprintf(line, sizeof line, cases[i].command, static_cast<int>(8 + 78 * i));
        drawing += "<" + std::string(line) + ">\n";
    }
    RenderRun r = render_script(frame("<IMG pic>\n<LOAD_IMG pic, \"" + corners_png().string() + "\">\n", drawing));
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_TRUE(r.has_picture);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int left = static_cast<int>(8 + 78 * i);
        // Quarter points of the sprite sample the texel centres exactly.
        const std::array<std::pair<int, int>, 4> at = {
            std::pair{left + 16, 24}, {left + 48, 24}, {left + 16, 56}, {left + 48, 56}};
        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE(r.picture.near(at[k].first, at[k].second, cases[i].corners[k], 16))
                << cases[i].command << " corner " << k << " " << describe(r.picture.at(at[k].first, at[k].second));
    }
}

TEST(Image, BackgroundPictureUprightAndMirrored) {
    // The picture is tinted by the background colour, white by default.
    const std::pair<const char*, std::array<Rgb, 4>> cases[] = {
        {"SET_BACKGROUND", {kRed, kGreen, kBlue, kYellow}},
        {"SET_BACKGROUND_H_FLIP", {kGreen, kRed, kYellow, kBlue}},
        {"SET_BACKGROUND_VH_FLIP", {kYellow, kBlue, kGreen, kRed}},
    };
    for (const auto& [command, corners] : cases) {
        RenderRun r =
            render_script("<SET_DISPLAY 80, 80, WINDOW>\n<IMG pic>\n<LOAD_IMG pic, \"" + corners_png().string() +
                          "\">\n<" + command + " pic>\n<CLEAR>\n<RENDER>\n<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        ASSERT_TRUE(r.has_picture);
        // Texel centres: the quarters of the window.
        const std::pair<int, int> at[4] = {{20, 20}, {60, 20}, {20, 60}, {60, 60}};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(r.picture.near(at[i].first, at[i].second, corners[i], 12))
                << command << " corner " << i << " " << describe(r.picture.at(at[i].first, at[i].second));
    }
}

TEST(Image, PixelSnappingTruncates) {
    for (bool snapping : {true, false}) {
        // Snapping is on by default; only the unsnapped run sends DISABLE_PIXEL_SNAPPING.
        RenderRun r = render_script(frame(std::string(snapping ? "" : "<DISABLE_PIXEL_SNAPPING>\n") +
                                              "<IMG pic>\n<LOAD_IMG pic, \"" + white_png().string() + "\">\n",
                                          "<DRAW_SCALED_IMG pic, 10.7, 5.2, 32, 32>\n"));
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        ASSERT_TRUE(r.has_picture);
        // Snapped, the sprite covers columns 10..41 and rows 5..36; unsnapped
        // it starts right of column 10's centre.
        EXPECT_EQ(r.picture.near(10, 20, kWhite), snapping) << describe(r.picture.at(10, 20));
        EXPECT_TRUE(r.picture.near(9, 20, kBlack));
        EXPECT_TRUE(r.picture.near(20, 5, kWhite));
        EXPECT_TRUE(r.picture.near(20, 4, kBlack));
        // The right edge is checked only when snapped, because unsnapped it ends at 42.7, which
        // covers column 42's centre.
        if (snapping) {
            EXPECT_TRUE(r.picture.near(41, 20, kWhite));
            EXPECT_TRUE(r.picture.near(42, 20, kBlack));
        }
    }
}

TEST(Image, RectangleOutlineLiesOnItsFill) {
    // The fill at x 5 and the outline 200 to its right, both 20 by 15.
    RenderRun r =
        render_script(frame("<SET_COLOR 1, 1, 1>\n", "<RECTFILL 5, 10, 20, 15>\n<RECTANGLE 205, 10, 20, 15>\n"));
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_TRUE(r.has_picture);
    int outline_pixels = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // A tolerance of 40 counts antialiased edge pixels as lit.
            const bool fill = r.picture.near(x, y, kWhite, 40);
            // The fill covers x 5..24 and y 10..24, that is 20 by 15 pixels.
            const bool inside = x >= 5 && x < 25 && y >= 10 && y < 25;
            EXPECT_EQ(fill, inside) << "fill at " << x << "," << y;
            // The outline is drawn 200 pixels to the right, so each of its pixels is compared with
            // the same place in the fill.
            if (r.picture.near(200 + x, y, kWhite, 40)) {
                ++outline_pixels;
                EXPECT_TRUE(inside) << "outline outside the fill at " << x << "," << y;
            }
        }
    }
    // Every edge pixel is drawn and the inside is left alone.
    EXPECT_EQ(outline_pixels, 2 * 20 + 2 * 13);
    // The middle of the outlined box must stay the black background.
    EXPECT_TRUE(r.picture.near(215, 17, kBlack));
}

TEST(Image, ShapesBeforeTheWindowAreIgnored) {
    // Shapes before the window opens are ignored, not a crash.
    RenderRun early = render_script("<POINT 1, 1>\n<LINE 0, 0, 5, 5>\n<CIRCLEFILL 10, 10, 4>\n<SET_POINT_SIZE 3>\n" +
                                    frame("<SET_COLOR 1, 1, 1>\n", "<POINT 30, 30>\n<CIRCLEFILL 100, 40, 100>\n"));
    ASSERT_EQ(early.result.status, 0) << early.result.err;
    ASSERT_TRUE(early.has_picture);
    // The point size set before the window applies: a 3-pixel point.
    EXPECT_TRUE(early.picture.near(31, 31, kWhite, 40));
    // The circle of radius 100 at (100, 40) covers its own centre, so drawing after the window
    // opens works as normal.
    EXPECT_TRUE(early.picture.near(100, 40, kWhite, 40));
}

}  // namespace
}  // namespace runqrl::test

namespace runqrl::render {
namespace {

using ImageEngine = EngineTest;

TEST_F(ImageEngine, SkippedFrameDrawsNoShapeOrSprite) {
    open(64, 64);
    set_background_color(s, 0, 0, 0);
    clear(s);
    // A 2 x 2 texture for the sprite call; its contents do not matter because nothing may be
    // drawn.
    const unsigned texture = create_empty_texture(2, 2);
    // With `qrl_can_draw` at 0 the frame counts as skipped.
    s.pacing.qrl_can_draw = 0;
    rectfill(s, 0, 0, 64, 64);
    circlefill(s, 32, 32, 30);
    line(s, 0, 32, 64, 32);
    rotate_scaled_img(s, texture, 0, 0, 64, 64, 0, 1, 1);
    // The centre is still black after the four calls, so none of them drew.
    EXPECT_EQ(pixel(32, 32), (test::Rgb{0, 0, 0}));
    s.pacing.qrl_can_draw = 1;
    // The same `rectfill` with drawing allowed again turns the centre white. This shows the
    // earlier black came from the flag and not from the call.
    rectfill(s, 0, 0, 64, 64);
    EXPECT_EQ(pixel(32, 32), (test::Rgb{255, 255, 255}));
}

// The texture lookup that every command taking an IMG or MOVIE shares, run
// in-process: TEXTURE_OF prints what the lookup lends, MARK_LOADED marks
// every declared IMG and MOVIE loaded without giving it anything.
void cmd_texture_of(interp::Runtime& rt) {
    // Exactly one argument, the IMG or MOVIE variable.
    interp::too_few_too_many(rt, 1);
    // The lookup raises the "variable is empty" errors seen in the cases below. A non-error result
    // tells whether there is a picture to show and which texture it is.
    const TextureSource src = fetch_texture(rt);
    *rt.console.out << (src.is_movie ? "movie " : "img ") << (src.shows ? std::to_string(src.texture) : "-");
}

void cmd_mark_loaded(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    // Marks each in-range handle loaded but gives it no texture, so the lookup finds a loaded
    // variable with nothing behind it.
    for (interp::MediaTable* t : {&rt.vars.img, &rt.vars.movie})
        for (int h : t->DATA)
            if (h >= 0 && static_cast<size_t>(h) < t->IS_LOADED.size()) t->IS_LOADED[static_cast<size_t>(h)] = 1;
}

// Added to the dispatcher after `register_commands`, alongside the real commands.
const std::vector<interp::Command> lookup_commands = {{"TEXTURE_OF", cmd_texture_of}, {"MARK_LOADED", cmd_mark_loaded}};

TEST(TextureLookup, EmptyVariablesOutOfRangeHandlesAndMoviesWithoutAPicture) {
    // What the movie player reports for every movie; none installed when empty.
    using Seam = std::function<bool(int, MovieFrame&)>;
    // Builds a seam that, for any movie, fills the frame with the given texture and status and
    // reports success.
    auto reports = [](int texture, int status) {
        return Seam([=](int, MovieFrame& f) {
            f.texture = texture;
            f.status = status;
            return true;
        });
    };
    struct Case {
        const char* script;
        Seam seam;
        const char* out;
        const char* error;  // "" when the script ends normally
    };
    // The movie cases show texture 7 for statuses 1 and 6 but not for 5. A texture of -1 is never
    // shown whatever the status. Error wording differs between commands: TEXTURE_OF says "movie
    // variable", SET_TEXTURE says "MOVIE variable".
    const Case cases[] = {
        {"<IMG a><TEXTURE_OF a>", {}, "", "Error: IMG variable a is empty"},
        // Loaded, but its handle lies beyond the texture table.
        {"<IMG a><MARK_LOADED><TEXTURE_OF a>", {}, "", "Error: IMG variable a is empty"},
        {"<MOVIE m><TEXTURE_OF m>", {}, "", "Error: movie variable m is empty"},
        {"<MOVIE m><SET_TEXTURE m>", {}, "", "Error: MOVIE variable m is empty"},
        {"<MOVIE m><MARK_LOADED><TEXTURE_OF m>", {}, "movie -", ""},
        {"<MOVIE m><MARK_LOADED><TEXTURE_OF m>", reports(7, 1), "movie 7", ""},
        {"<MOVIE m><MARK_LOADED><TEXTURE_OF m>", reports(7, 6), "movie 7", ""},
        {"<MOVIE m><MARK_LOADED><TEXTURE_OF m>", reports(7, 5), "movie -", ""},
        {"<MOVIE m><MARK_LOADED><TEXTURE_OF m>", reports(-1, 1), "movie -", ""},
        // A loaded movie without a picture leaves the background as it was.
        {"<MOVIE m><MARK_LOADED><SET_BACKGROUND m><C_PRINT_TEXT ok>", {}, "ok", ""},
    };
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto rt = std::make_unique<interp::Runtime>();
        register_commands(*rt);
        rt->dispatcher.add_table(lookup_commands);
        init_nongl_variables(state(*rt));
        QRL_FPSInit(state(*rt).pacing);
        // An empty `std::function` (the `{}` cases) installs no movie player seam at all.
        state(*rt).image.movie_frame = c.seam;
        const auto r = interp::test::run_text(*rt, std::string("<SET_DISPLAY 32, 32, WINDOW>") + c.script + "<EXIT>");
        EXPECT_EQ(r.out, c.out);
        if (*c.error == 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            // The successful scripts must leave the background flag off, including the one that
            // runs SET_BACKGROUND on a movie without a picture.
            EXPECT_EQ(state(*rt).display._qrlisbackground, 0);
        } else {
            EXPECT_EQ(r.status, 1);
            // The expected text may sit anywhere in the error output, not only at its start.
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace runqrl::render
