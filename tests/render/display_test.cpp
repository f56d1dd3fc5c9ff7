// The display as scripts see it: frames filled with the background, the
// aspect-ratio viewport with its bars, and the window's first state.
#include <gtest/gtest.h>

#include "tests/render/render_check.h"

namespace runqrl::test {
namespace {

TEST(Display, BackgroundColourFillsTheFrame) {
    // The background components 2, -1 and 0.5 are expected to come out as 255, 0 and 127, so
    // out-of-range values are clamped to 0..1 and 0.5 lands on 127.
    RenderRun r = render_script(
        "<SET_DISPLAY 160, 120, WINDOW>\n<SET_BACKGROUND_COLOR 2, -1, 0.5>\n<CLEAR>\n<RENDER>\n"
        "<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_TRUE(r.has_picture);
    EXPECT_EQ(r.picture.width, 160);
    EXPECT_EQ(r.picture.height, 120);
    // Two opposite corners and the centre are checked, so a fill that misses an edge or leaves a
    // border shows up.
    for (auto [x, y] : {std::pair{0, 0}, {159, 119}, {80, 60}})
        EXPECT_TRUE(r.picture.near(x, y, {255, 0, 127})) << describe(r.picture.at(x, y));
}

TEST(Display, AspectRatioBarsAndViewport) {
    // 4:3 in 1280x720 leaves the viewport (160, 0, 960, 720); the border paints the rest.
    RenderRun r = render_script(
        "<SET_DISPLAY 1280, 720, WINDOW>\n<SET_ASPECT_RATIO 4, 3>\n<ENABLE_BORDER>\n<SET_BORDER_COLOR 0, 0, 1>\n"
        "<SET_BACKGROUND_COLOR 0, 1, 0>\n<CLEAR>\n<RENDER>\n"
        "<SET_GLOBAL_VIEWPORT 0, 0, 1280, 720>\n<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_TRUE(r.has_picture);
    const Rgb blue{0, 0, 255}, green{0, 255, 0};
    EXPECT_TRUE(r.picture.near(80, 360, blue)) << describe(r.picture.at(80, 360));
    EXPECT_TRUE(r.picture.near(1200, 360, blue)) << describe(r.picture.at(1200, 360));
    // Columns 159 and 160 sit on either side of the viewport's left edge, and 1119 and 1120 on
    // either side of its right edge at 160 + 960 = 1120, so an off-by-one on either side fails.
    EXPECT_TRUE(r.picture.near(159, 10, blue));
    EXPECT_TRUE(r.picture.near(160, 10, green)) << describe(r.picture.at(160, 10));
    EXPECT_TRUE(r.picture.near(1119, 710, green));
    EXPECT_TRUE(r.picture.near(1120, 710, blue));
}

TEST(Display, ScreenshotIsTheFrameShown) {
    // Red is shown; what comes after RENDER (another CLEAR, more drawing) is
    // not, until the next RENDER. Before any RENDER the drawing under way is
    // all there is.
    const std::string red_frame = "<SET_DISPLAY 64, 48, WINDOW>\n<SET_BACKGROUND_COLOR 1, 0, 0>\n<CLEAR>\n<RENDER>\n";
    // Each case pairs the frames with the colour expected at the centre. The first two draw blue
    // or green after the red RENDER without rendering again, so red stays. The third renders green
    // and then clears, so green stays. The fourth never renders, so the blue buffer under way is
    // what gets saved.
    const std::pair<std::string, Rgb> cases[] = {
        {red_frame + "<SET_BACKGROUND_COLOR 0, 0, 1>\n<CLEAR>\n", {255, 0, 0}},
        {red_frame + "<SET_BACKGROUND_COLOR 0, 0, 1>\n<CLEAR>\n<SET_COLOR 0, 1, 0>\n<RECTFILL 0, 0, 64, 48>\n",
         {255, 0, 0}},
        {red_frame + "<SET_COLOR 0, 1, 0>\n<RECTFILL 0, 0, 64, 48>\n<RENDER>\n<CLEAR>\n", {0, 255, 0}},
        {"<SET_DISPLAY 64, 48, WINDOW>\n<SET_BACKGROUND_COLOR 0, 0, 1>\n<CLEAR>\n", {0, 0, 255}},
    };
    for (const auto& [frames, want] : cases) {
        // The same screenshot and exit tail goes after each case, so the cases differ only in what
        // happens before the save.
        RenderRun r = render_script(frames + "<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
        ASSERT_EQ(r.result.status, 0) << frames << r.result.err;
        ASSERT_TRUE(r.has_picture) << frames;
        EXPECT_TRUE(r.picture.near(32, 24, want)) << frames << describe(r.picture.at(32, 24));
    }
}

TEST(Display, ClearEmptiesTheDepthBufferForWhateverFollows) {
    // A near red plane fills the depth buffer in one frame; after a CLEAR
    // (and 2D drawing, which leaves depth alone) a far blue one must show,
    // however it reaches GL and whichever frame it lands in.
    const std::string start =
        "<SET_DISPLAY 200, 200, WINDOW>\n<SET_BACKGROUND_COLOR 0, 0, 0>\n<DISABLE_LIGHTING>\n"
        "<BEGIN_LIST 1><SET_COLOR 0, 0, 1><MOVE 0, 0, -8><PLANE 2, 2><END_LIST>\n"
        "<CLEAR><SET_COLOR 1, 0, 0><MOVE 0, 0, -3><PLANE 4, 4><RENDER>\n";
    const std::string far = "<ACTIVATE_CAMERA><SET_COLOR 0, 0, 1><MOVE 0, 0, -8><PLANE 2, 2>";
    const std::string sprite = "<RECTFILL 0, 0, 10, 10>";
    // The far blue plane reaches GL in four ways: drawn at once, after a 2D sprite, replayed from
    // list 1, which start records with the same far plane, or drawn in a later frame after another
    // RENDER.
    const std::string cases[] = {
        "<CLEAR>" + far,
        "<CLEAR>" + sprite + far,
        "<CLEAR>" + sprite + "<ACTIVATE_CAMERA><CALL_LIST 1>",
        "<CLEAR>" + sprite + "<RENDER>" + far,
    };
    for (const std::string& frames : cases) {
        // The closing RENDER makes the far plane part of the shown frame, and the screenshot is
        // taken after that frame.
        RenderRun r = render_script(start + frames + "\n<RENDER>\n<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
        ASSERT_EQ(r.result.status, 0) << frames << r.result.err;
        ASSERT_TRUE(r.has_picture) << frames;
        EXPECT_TRUE(r.picture.near(100, 100, {0, 0, 255})) << frames << describe(r.picture.at(100, 100));
    }
}

TEST(Display, SecondSetDisplayChangesNothing) {
    RenderRun r = render_script(
        "<SET_DISPLAY 100, 80, WINDOW>\n<SET_DISPLAY 300, 300, FULLSCREEN>\n<SET_BACKGROUND_COLOR 0, 0, 0>\n"
        "<CLEAR>\n<RENDER>\n<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_TRUE(r.has_picture);
    // The first SET_DISPLAY's 100x80 stays, and the 300x300 FULLSCREEN request leaves the size
    // untouched.
    EXPECT_EQ(r.picture.width, 100);
    EXPECT_EQ(r.picture.height, 80);
}

TEST(Display, Messages) {
    // Each case is a script and a fragment of the message expected on stderr. The mode is matched
    // without regard to case ("window" passes, "WINDOWED" fails), and an IMG before SET_DISPLAY
    // stops the run before the later SET_DISPLAY.
    const std::pair<const char*, const char*> cases[] = {
        {"<CLEAR>\n<EXIT>\n", "Error: You must call <SET_DISPLAY> before the <CLEAR> command"},
        {"<SET_ASPECT_RATIO 4, 3>\n<EXIT>\n",
         "Error: You must call <SET_DISPLAY> before the <SET_ASPECT_RATIO> command"},
        {"<SET_DISPLAY 64, 64, WINDOWED>\n<EXIT>\n",
         "Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters"},
        {"<IMG picture>\n<SET_DISPLAY 64, 64, window>\n<EXIT>\n",
         "Error: You must call <SET_DISPLAY> before the <IMG> command"},
        {"<SET_DISPLAY 64, 64, window>\n<IMG picture>\n<SET_BACKGROUND picture>\n<EXIT>\n",
         "Error: IMG variable picture is empty"},
        {"<SET_WINDOW_ICON nothing.png>\n<EXIT>\n", "Error: Can't load icon nothing.png"},
    };
    for (auto [script, message] : cases) {
        RenderRun r = render_script(script);
        EXPECT_EQ(r.result.status, 1) << script;
        // A substring search lets the message sit among other text, such as a location prefix.
        EXPECT_NE(r.result.err.find(message), std::string::npos) << script << r.result.err;
    }
}

}  // namespace
}  // namespace runqrl::test
