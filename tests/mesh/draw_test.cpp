// DRAW_MESH on a headless GL context: a mesh cube covers what CUBE covers,
// lit alike, and every flip variant mirrors it with its faces still outward.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/process.h"
#include "tests/render/render_check.h"

namespace runqrl::mesh {
namespace {

namespace fs = std::filesystem;
using test::Picture;
using test::Rgb;

// A cube of side 2 about the origin, one normal per face, wound
// counter-clockwise from outside.
const char* const kCube =
    "<NAME \"cube\"><NV 8><NN 6><NT 12>\n"
    "<V -1 -1 -1><V 1 -1 -1><V 1 1 -1><V -1 1 -1><V -1 -1 1><V 1 -1 1><V 1 1 1><V -1 1 1>\n"
    "<N 0 0 -1><N 0 0 1><N -1 0 0><N 1 0 0><N 0 -1 0><N 0 1 0>\n"
    "<TN 0,0, 2,0, 1,0><TN 0,0, 3,0, 2,0><TN 4,1, 5,1, 6,1><TN 4,1, 6,1, 7,1>\n"
    "<TN 0,2, 4,2, 7,2><TN 0,2, 7,2, 3,2><TN 1,3, 2,3, 6,3><TN 1,3, 6,3, 5,3>\n"
    "<TN 0,4, 1,4, 5,4><TN 0,4, 5,4, 4,4><TN 3,5, 7,5, 6,5><TN 3,5, 6,5, 2,5>\n";

// Runs a script beside cube.msh; frame i is saved as shot<i>.png.
std::vector<Picture> frames(const std::string& script, int count, test::Result& result) {
    static int n = 0;
    const fs::path dir =
        fs::temp_directory_path() / ("qrl_mesh_draw_" + std::to_string(getpid()) + "_" + std::to_string(n++));
    fs::create_directories(dir);
    std::ofstream(dir / "cube.msh") << kCube;
    std::ofstream(dir / "test.qrl") << script;
    result = test::run({RUNQRL_BINARY, "--headless", "--console", "test.qrl"}, dir);
    std::vector<Picture> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out[i].load((dir / ("shot" + std::to_string(i) + ".png")).string());
    fs::remove_all(dir);
    return out;
}

std::string frame(int i, const std::string& drawing) {
    return "<CLEAR>\n" + drawing + "<RENDER>\n<SAVE_SCREENSHOT shot" + std::to_string(i) + ".png>\n";
}

const std::string kSetup = "<SET_DISPLAY 200, 200, WINDOW>\n<SET_BACKGROUND_COLOR 0, 0, 0>\n<MESH m>\n";

int differing(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += !test::near(a.at(x, y), b.at(x, y));
    return n;
}

TEST(MeshDrawing, CoversWhatACubeOfTheSameSizeCovers) {
    // Turned so that three lit faces show, with both passes and with one.
    const std::string place = "<GL_TRANSLATE 0, 0, -8>\n<MOVE 0.5, 0.5, 0><ROTATE 30, 40, 0>\n";
    test::Result r;
    auto p = frames(kSetup + "<LOAD_MESH m, \"cube.msh\">\n" + frame(0, place + "<CUBE 2>\n") +
                        frame(1, place + "<DRAW_MESH m>\n") + "<DISABLE_TWO_SIDES>\n" +
                        frame(2, place + "<DRAW_MESH m>\n") + "<EXIT>\n",
                    3, r);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(p[0].width, 200);
    const Rgb centre = p[0].at(112, 88);
    EXPECT_GT(centre.r + centre.g + centre.b, 60) << "the cube is lit";
    // Only the rasterisation of edges may differ.
    EXPECT_LT(differing(p[0], p[1]), 200);
    EXPECT_LT(differing(p[0], p[2]), 200);
}

TEST(MeshDrawing, EachFlipMirrorsTheMesh) {
    // A small cube up and to the right of the axis; one-sided with culling,
    // so a flip that left the winding wrong would show the inside.
    const char* const variants[] = {"DRAW_MESH",         "DRAW_MESH_W_FLIP",  "DRAW_MESH_H_FLIP",
                                    "DRAW_MESH_D_FLIP",  "DRAW_MESH_WH_FLIP", "DRAW_MESH_WD_FLIP",
                                    "DRAW_MESH_HD_FLIP", "DRAW_MESH_WHD_FLIP"};
    std::string script = kSetup + "<LOAD_MESH m, \"cube.msh\">\n<ADJUST_MESH_SIZE m, 0.5, 0.5, 0.5>\n" +
                         "<ADJUST_MESH_POSITION m, 2, 1.5, 0>\n<DISABLE_TWO_SIDES>\n";
    for (int i = 0; i < 8; ++i) script += frame(i, "<GL_TRANSLATE 0, 0, -8>\n<" + std::string(variants[i]) + " m>\n");
    test::Result r;
    auto p = frames(script + "<EXIT>\n", 8, r);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(p[0].width, 200);
    // Where the unflipped front face shows, and its colour.
    int fx = 0, fy = 0, count = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (p[0].at(x, y) != Rgb{0, 0, 0}) fx += x, fy += y, ++count;
    ASSERT_GT(count, 50);
    fx /= count, fy /= count;
    ASSERT_GT(fx, 110);
    ASSERT_LT(fy, 90);
    const Rgb lit = p[0].at(fx, fy);
    for (int i = 0; i < 8; ++i) {
        const bool w = (i == 1 || i == 4 || i == 5 || i == 7), h = (i == 2 || i == 4 || i == 6 || i == 7);
        const int x = w ? 199 - fx : fx, y = h ? 199 - fy : fy;
        EXPECT_TRUE(p[i].near(x, y, lit)) << variants[i] << " at " << x << "," << y << ": "
                                          << test::describe(p[i].at(x, y)) << " for " << test::describe(lit);
        if (w || h) {
            EXPECT_EQ(p[i].at(fx, fy), (Rgb{0, 0, 0})) << variants[i];
        }
    }
}

}  // namespace
}  // namespace runqrl::mesh
