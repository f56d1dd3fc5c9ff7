// Text as it reaches the screen: glyphs in the current colour and the right
// way up, boxes the alignment moves, widths that match the drawing, values
// formatted as text, and text standing in the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/render/render_check.h"

namespace runqrl::test {
namespace {

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0};
constexpr int kMaxDpi = 128;  // the largest point size fonts are rendered at

// A 400 x 200 window on white with a font loaded at the given point size and
// the colour red; `drawing` is the one frame, `after` runs once it is saved.
RenderRun text_frame(const std::string& drawing, const std::string& after = "", int dpi = 32) {
    return render_script("<INT w>\n<SET_DISPLAY 400, 200, WINDOW>\n<FONT f>\n<SET_FONT_DPI " + std::to_string(dpi) +
                         ">\n<LOAD_FONT f, \"" + kFont +
                         "\">\n<SET_BACKGROUND_COLOR 1, 1, 1>\n<SET_COLOR 1, 0, 0>\n<CLEAR>\n" + drawing +
                         "<RENDER>\n<SAVE_SCREENSHOT shot.png>\n" + after + "<EXIT>\n");
}

// The numbers the script printed, one a line.
std::vector<int> printed(const RenderRun& r) {
    std::istringstream in(r.result.out);
    std::vector<int> out;
    for (int v; in >> v;) out.push_back(v);
    return out;
}

// The smallest rectangle holding every pixel that is not the background,
// inclusive, within columns x0 .. x1 - 1.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

bool inked(const Picture& p, int x, int y) { return !near(p.at(x, y), kWhite, 24); }

Box ink(const Picture& p, int x0 = 0, int x1 = -1) {
    if (x1 < 0) x1 = p.width;
    Box b;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1; ++x)
            if (inked(p, x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

std::string describe(const Box& b) {
    return "[" + std::to_string(b.left) + ".." + std::to_string(b.right) + "] x [" + std::to_string(b.top) + ".." +
           std::to_string(b.bottom) + "]";
}

#define ASSERT_FRAME(r)                                \
    ASSERT_EQ((r).result.status, 0) << (r).result.err; \
    ASSERT_TRUE((r).has_picture)

TEST(Text, DrawnUprightInTheCurrentColourWithinItsWidth) {
    // "HIL": an upright L ends the text with its foot at the bottom right.
    RenderRun r = text_frame(
        "<DRAW_TEXT f, 50, 40, 60, \"HIL\">\n<GET_TEXT_WIDTH w, f, 60, \"HIL\">\n"
        "<C_PRINT_VALUE w><BR>\n");
    ASSERT_FRAME(r);
    const std::vector<int> w = printed(r);
    ASSERT_EQ(w.size(), 1u) << r.result.out;
    const Box b = ink(r.picture);
    ASSERT_FALSE(b.empty());
    // The glyphs' cells span the width exactly; the ink lies inside them,
    // short of it only by the side bearings.
    EXPECT_GE(b.left, 50) << describe(b);
    EXPECT_LE(b.right, 50 + w[0]) << describe(b);
    EXPECT_GE(b.right - b.left + 1, w[0] - 60 / 4) << describe(b) << " width " << w[0];
    EXPECT_GE(b.top, 40) << describe(b);
    EXPECT_LE(b.bottom, 100) << describe(b);
    EXPECT_GE(b.bottom - b.top, 60 / 2) << describe(b);
    const Rgb foot = r.picture.at(b.right - 2, b.bottom - 2);
    EXPECT_TRUE(near(foot, kRed, 40)) << describe(foot);
    EXPECT_FALSE(inked(r.picture, b.right - 2, b.top + 2));
    // The H's left stem is solid red down most of a column.
    int solid = 0;
    for (int x = b.left; x < b.left + 6; ++x) {
        int run = 0;
        for (int y = b.top; y <= b.bottom; ++y) run += r.picture.near(x, y, kRed, 8) ? 1 : 0;
        solid = std::max(solid, run);
    }
    EXPECT_GE(solid, (b.bottom - b.top) / 2);
}

TEST(Text, AlignmentMovesTheBoxByTheWidthAndHeight) {
    struct Case {
        const char* setup;
        double dx, dy;  // the box's move from the left, top placement, in widths and heights
    };
    const Case cases[] = {
        {"", 0, 0},  // the display opens with LEFT and TOP
        {"<SET_TEXT_HORIZONTAL_ALIGNMENT center><SET_TEXT_VERTICAL_ALIGNMENT Center>", -0.5, -0.5},
        {"<SET_TEXT_HORIZONTAL_ALIGNMENT RIGHT><SET_TEXT_VERTICAL_ALIGNMENT BOTTOM>", -1, -1},
        {"<SET_TEXT_HORIZONTAL_ALIGNMENT RIGHT><SET_TEXT_VERTICAL_ALIGNMENT TOP>", -1, 0},
        {"<SET_TEXT_HORIZONTAL_ALIGNMENT LEFT><SET_TEXT_VERTICAL_ALIGNMENT BOTTOM>", 0, -1},
    };
    const int h = 40;
    Box reference;
    int width = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        RenderRun r = text_frame(std::string(c.setup) + "\n<DRAW_TEXT f, 200, 100, 40, \"HIH\">\n",
                                 "<GET_TEXT_WIDTH w, f, 40, \"HIH\"><C_PRINT_VALUE w><BR>\n");
        ASSERT_FRAME(r);
        const Box b = ink(r.picture);
        ASSERT_FALSE(b.empty());
        if (c.dx == 0 && c.dy == 0 && reference.empty()) {
            reference = b;
            width = printed(r).at(0);
        }
        EXPECT_NEAR(b.left, reference.left + c.dx * width, 2) << describe(b) << " vs " << describe(reference);
        EXPECT_NEAR(b.top, reference.top + c.dy * h, 2) << describe(b) << " vs " << describe(reference);
        EXPECT_EQ(b.right - b.left, reference.right - reference.left);
    }
}

TEST(Text, WidthIsProportionalToHeight) {
    RenderRun r = text_frame("",
                             "<GET_TEXT_WIDTH w, f, 10, \"Hello, world\"><C_PRINT_VALUE w><BR>\n"
                             "<GET_TEXT_WIDTH w, f, 20, \"Hello, world\"><C_PRINT_VALUE w><BR>\n"
                             "<GET_TEXT_WIDTH w, f, 40, \"Hello, world\"><C_PRINT_VALUE w><BR>\n"
                             "<GET_TEXT_WIDTH w, f, 80, \"Hello, world\"><C_PRINT_VALUE w><BR>\n"
                             "<GET_TEXT_WIDTH w, f, 80, \"\"><C_PRINT_VALUE w><BR>\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    const std::vector<int> w = printed(r);
    ASSERT_EQ(w.size(), 5u) << r.result.out;
    EXPECT_GT(w[0], 10);
    // Truncating twice a width gives twice the truncated width, or one more.
    for (size_t k = 1; k < 4; ++k) {
        EXPECT_GE(w[k], 2 * w[k - 1]) << k;
        EXPECT_LE(w[k], 2 * w[k - 1] + 1) << k;
    }
    EXPECT_EQ(w[4], 0);
}

TEST(Text, ValuesDrawAsTheirFormattedText) {
    struct Case {
        const char* value;  // the SHOW_VALUE / SHOW_VALUEF command's tail
        const char* text;
    };
    const Case cases[] = {
        {"SHOW_VALUE f, 10, 5, 30, 12.9", "12"},
        {"SHOW_VALUE f, 10, 50, 30, -3.7", "-3"},
        {"SHOW_VALUEF f, 10, 95, 30, 1.5", "1.500000"},
        {"SHOW_VALUEF f, 10, 140, 30, -0.25", "-0.250000"},
    };
    std::string drawing;
    int y = 5;
    for (const Case& c : cases) {
        drawing +=
            std::string("<") + c.value + ">\n<DRAW_TEXT f, 210, " + std::to_string(y) + ", 30, \"" + c.text + "\">\n";
        y += 45;
    }
    RenderRun r = text_frame(drawing);
    ASSERT_FRAME(r);
    y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int differing = 0, ink_count = 0;
        for (int row = y; row < y + 45; ++row)
            for (int x = 0; x < 200; ++x) {
                differing += r.picture.at(x, row) == r.picture.at(x + 200, row) ? 0 : 1;
                ink_count += inked(r.picture, x, row) ? 1 : 0;
            }
        EXPECT_GT(ink_count, 30);
        EXPECT_EQ(differing, 0);
        y += 45;
    }
}

TEST(Text, NothingDrawnForEmptyTextOrHeightsBelowOne) {
    // A text of 100,000 letters and a vast height are drawn after the
    // picture is taken: they must merely not break anything.
    RenderRun r = text_frame(
        "<DRAW_TEXT f, 10, 10, 30, \"\">\n<DRAW_TEXT f, 10, 10, 0, \"HIH\">\n"
        "<DRAW_TEXT f, 100, 100, -20, \"HIH\">\n<SHOW_VALUE f, 10, 150, 0.5, 7>\n",
        "<STRING s><SET_STRING_LENGTH s, 100000><SET_CHAR_CODE s, 0, 72>\n"
        "<CLEAR><DRAW_TEXT f, 0, 0, 10, $s><DRAW_TEXT f, 0, 0, 1000000000, \"HIH\"><RENDER>\n"
        "<GET_TEXT_WIDTH w, f, 10, $s><C_PRINT_VALUE w><BR>\n");
    ASSERT_FRAME(r);
    EXPECT_TRUE(ink(r.picture).empty()) << describe(ink(r.picture));
    const std::vector<int> w = printed(r);
    ASSERT_EQ(w.size(), 1u) << r.result.out;
    EXPECT_GT(w[0], 100000 * 2);
}

TEST(Text, FontResolutionLeavesTheSizeOnScreen) {
    // A point size far past the cap loads as the largest one.
    std::vector<Box> boxes;
    for (int dpi : {32, kMaxDpi, 1000000}) {
        SCOPED_TRACE(dpi);
        RenderRun r = text_frame("<DRAW_TEXT f, 20, 20, 80, \"HIH\">\n", "", dpi);
        ASSERT_FRAME(r);
        boxes.push_back(ink(r.picture));
        ASSERT_FALSE(boxes.back().empty());
    }
    // Hinting at each size moves the outline by a few pixels at most.
    EXPECT_NEAR(boxes[0].top, boxes[1].top, 80 / 12) << describe(boxes[0]) << " vs " << describe(boxes[1]);
    EXPECT_NEAR(boxes[0].bottom, boxes[1].bottom, 80 / 12) << describe(boxes[0]) << " vs " << describe(boxes[1]);
    EXPECT_NEAR(boxes[0].right, boxes[1].right, 80 / 12) << describe(boxes[0]) << " vs " << describe(boxes[1]);
    EXPECT_EQ(describe(boxes[2]), describe(boxes[1]));
}

TEST(Text, PlaneStandsInTheSceneCentredAndUpright) {
    // The text faces the camera, centred on its origin; "L" shows whether it
    // is mirrored or upside down.
    RenderRun r = text_frame(
        "<DISABLE_LIGHTING>\n<SET_TEXT_HORIZONTAL_ALIGNMENT CENTER>\n"
        "<SET_TEXT_VERTICAL_ALIGNMENT CENTER>\n<MOVE 0, 0, -5>\n<TEXT_PLANE f, 2, \"L\">\n");
    ASSERT_FRAME(r);
    const Box b = ink(r.picture);
    ASSERT_FALSE(b.empty());
    EXPECT_GT(b.bottom - b.top, 20) << describe(b);
    EXPECT_NEAR((b.left + b.right) / 2.0, 200, 12) << describe(b);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 100, 12) << describe(b);
    EXPECT_TRUE(r.picture.near(b.left + 2, b.top + 2, kRed, 40)) << describe(r.picture.at(b.left + 2, b.top + 2));
    EXPECT_TRUE(r.picture.near(b.right - 2, b.bottom - 2, kRed, 40));
    EXPECT_FALSE(inked(r.picture, b.right - 2, b.top + 2));
}

}  // namespace
}  // namespace runqrl::test
