// Colour, material, lights, textures, blending and fog on a real off-screen
// context: the engine's GL state and raw quads drawn with it, and the
// commands run in-process.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/commands.h"
#include "render/state.h"
#include "tests/interp/test_support.h"
#include "tests/render/engine_fixture.h"

namespace runqrl::render {
namespace {

using test::describe;
using test::near;
using test::Rgb;

// The texture matrix as (scale x, scale y, offset x, offset y).
std::array<float, 4> texture_matrix() {
    float m[16];
    // GL returns the matrix column-major, so `m[0]` and `m[5]` are the x and y scales and `m[12]`
    // and `m[13]` the x and y offsets.
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    return {m[0], m[5], m[12], m[13]};
}

class Material : public EngineTest {
protected:
    static constexpr int kSize = 64;
    void open() {
        EngineTest::open(kSize, kSize);
        // Pushes the engine's stored material state into the newly made context.
        apply_material_state(s);
    }
    // A fresh window with the start state, for table cases.
    void reopen() {
        // Closes the window and resets the stored state to its start values, so each table case
        // begins from the same point.
        close_display(s);
        init_nongl_variables(s);
        open();
    }
    // A 2 by 2 unit square facing the eye at depth z (after CLEAR the eye
    // sits at the origin looking down -z), with texture coordinates 0..1.
    static void quad(float z) {
        glBegin(GL_QUADS);
        // The normal points along +z, towards the eye, which the lighting cases rely on.
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 0);
        glVertex3f(-1, -1, z);
        glTexCoord2f(1, 0);
        glVertex3f(1, -1, z);
        glTexCoord2f(1, 1);
        glVertex3f(1, 1, z);
        glTexCoord2f(0, 1);
        glVertex3f(-1, 1, z);
        glEnd();
    }
    // The pixel at (32, 32), inside the quad's image wherever it is drawn in these tests.
    Rgb centre() { return pixel(kSize / 2, kSize / 2); }
};

TEST_F(Material, ColourIsClampedAndShadesUnlitDrawing) {
    open();
    // Each channel is clamped to 0..1: 2 becomes 1, -1 becomes 0, and 0.5 stays.
    set_color(s, 2, -1, 0.5f);
    EXPECT_EQ(s.material.qrlr, 1);
    EXPECT_EQ(s.material.qrlg, 0);
    EXPECT_EQ(s.material.qrlb, 0.5f);
    set_lighting(s, false);
    clear(s);
    quad(-3);
    // With lighting off the colour shows as is: 0.5 becomes 127 in 8 bits, within a tolerance of
    // 2.
    EXPECT_TRUE(near(centre(), {255, 0, 127}, 2)) << describe(centre());
}

TEST_F(Material, OpacityReachesColourAndMaterialAtClear) {
    open();
    // Opacity is clamped too: -3 is stored as 0.
    set_opacity(s, -3);
    EXPECT_EQ(s.material.qrla, 0);
    set_opacity(s, 0.5f);
    set_color(s, 0.2f, 0.4f, 0.6f);
    // CLEAR sends colour and opacity to both the current GL colour and the front diffuse material.
    // Alpha 0.5 and green 0.4 are read back from them below.
    clear(s);
    float colour[4], diffuse[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(diffuse[1], 0.4f);
}

// A lit quad facing the eye takes its shade from the material terms and the lights.
TEST_F(Material, LightingShadesByMaterialAndLights) {
    struct Case {
        const char* what;
        std::function<void(State&)> setup;
        Rgb want;
    };
    // Diffuse (1, 0, 0.5) under a white light straight on gives 255, 0, 127, and a half-strength
    // light gives 127, 0, 64. A light along +y meets the +z normal at a right angle, giving black.
    // The ambient value (0.2, 0.4, 2) is clamped to 1 and shows as emission 51, 102, 255. A green
    // specular of 1 seen head-on raises green to 255.
    const std::vector<Case> cases = {
        {"light straight on: the diffuse colour", [](State&) {}, {255, 0, 127}},
        {"light from above grazes the quad", [](State& st) { pointlight(st, 0, 0, 1, 0); }, {0, 0, 0}},
        {"a dimmer light", [](State& st) { set_light_color(st, 0, 0.5f, 0.5f, 0.5f); }, {127, 0, 64}},
        {"ambient light is emission, even with no light",
         [](State& st) {
             light_off(st, 0);
             set_ambient_light(st, 0.2f, 0.4f, 2);
         },
         {51, 102, 255}},
        {"specular highlight head-on",
         [](State& st) {
             set_specular(st, 0, 1, 0);
             set_shininess(st, 1);
         },
         {255, 255, 127}},
        {"another light does the lighting",
         [](State& st) {
             light_off(st, 0);
             light_on(st, 5);
             pointlight(st, 5, 0, 0, 1);
         },
         {255, 0, 127}},
    };
    for (const Case& c : cases) {
        reopen();
        // Each case starts with the same colour, no specular term and light 0 shining along +z;
        // the case's setup then changes one thing.
        set_color(s, 1, 0, 0.5f);
        set_specular(s, 0, 0, 0);
        clear(s);
        pointlight(s, 0, 0, 0, 1);
        c.setup(s);
        quad(-3);
        // A tolerance of 3 per channel allows for rounding in the lighting sums.
        EXPECT_TRUE(near(centre(), c.want, 3)) << c.what << ": " << describe(centre());
    }
}

TEST_F(Material, LightNumbersOutsideTheEightDoNothing) {
    open();
    // A snapshot of all eight lights' enabled state, to compare after the out-of-range calls.
    std::array<GLboolean, kLightCount> before{};
    for (int n = 0; n < kLightCount; ++n) before[static_cast<size_t>(n)] = glIsEnabled(GL_LIGHT0 + n);
    // -1, 8 and `INT_MIN` all lie outside 0..7. Each light call must then change nothing.
    for (int n : {-1, 8, INT_MIN}) {
        light_on(s, n);
        light_off(s, n);
        set_light_color(s, n, 0, 0, 0);
        set_light_specular(s, n, 0, 0, 0);
        pointlight(s, n, 0, 0, 0);
    }
    for (int n = 0; n < kLightCount; ++n) EXPECT_EQ(glIsEnabled(GL_LIGHT0 + n), before[static_cast<size_t>(n)]);
    // No GL error either, so no invalid `GL_LIGHT0 + n` value reached GL.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Material, PointlightIsADirectionIndependentOfWhereItIsSet) {
    open();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, -7, 9);  // a directional light ignores any translation
    pointlight(s, 2, 0, 1, 0);
    float position[4], cutoff = 0;
    glGetLightfv(GL_LIGHT2, GL_POSITION, position);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
    // A w of 0 makes it a directional light along (0, 1, 0), however the modelview was set.
    EXPECT_EQ((std::array<float, 4>{position[0], position[1], position[2], position[3]}),
              (std::array<float, 4>{0, 1, 0, 0}));
    // A cutoff of 180 means no spotlight cone.
    EXPECT_EQ(cutoff, 180);
    s.pacing.qrl_can_draw = 0;  // a skipped frame leaves the light alone
    pointlight(s, 2, 1, 0, 0);
    glGetLightfv(GL_LIGHT2, GL_POSITION, position);
    // Both the GL light and the stored copy keep the direction set before the skipped frame.
    EXPECT_EQ(position[1], 1);
    EXPECT_EQ(s.material.lights[2].position[1], 1);
}

TEST_F(Material, TextureMatrixFollowsRepeatRollAndMirroring) {
    open();
    GLuint tex = 0;
    glGenTextures(1, &tex);
    struct Step {
        const char* what;
        std::function<void(State&)> act;
        std::array<float, 4> matrix;  // scale x, scale y, offset x, offset y
    };
    // The steps run in order on one state, each building on the last. The roll keeps only the
    // signed fraction: 1.25 gives 0.25 and -2.5 gives -0.5. Repeats of 1.5 and 2.75 truncate to 1
    // and 2 under the double mirror. Adding 0.5 to 1e12 is exact in a double, so its fraction
    // survives. A repeat that is not stored changes the matrix only until it is rebuilt from the
    // stored -1 and -2.
    const std::vector<Step> steps = {
        {"repeat", [](State& st) { set_texture_repeat(st, 2, 3, true); }, {2, 3, 0, 0}},
        {"mirrored horizontally", [tex](State& st) { set_texture_h_flip(st, tex); }, {-2, 3, 0, 0}},
        {"the mirroring is kept after an object", [](State& st) { load_identity(st); }, {-2, 3, 0, 0}},
        {"a plain texture drops the mirroring", [tex](State& st) { set_texture(st, tex); }, {2, 3, 0, 0}},
        {"mirrored vertically", [tex](State& st) { set_texture_v_flip(st, tex); }, {2, -3, 0, 0}},
        {"roll keeps the fractions", [](State& st) { set_texture_roll(st, 1.25, -2.5); }, {2, -3, 0.25f, -0.5f}},
        {"the roll is kept after an object", [](State& st) { load_identity(st); }, {2, -3, 0.25f, -0.5f}},
        {"the double mirror cuts the repeat to whole numbers",
         [tex](State& st) {
             set_texture_repeat(st, 1.5f, 2.75f, true);
             set_texture_vh_flip(st, tex);
         },
         {-1, -2, 0.25f, -0.5f}},
        {"a huge roll still has a fraction", [](State& st) { set_texture_roll(st, 1e12 + 0.5, 0); }, {-1, -2, 0.5f, 0}},
        {"a repeat that is not stored", [](State& st) { set_texture_repeat(st, 4, 4, false); }, {4, 4, 0.5f, 0}},
        {"rebuilt from the stored repeat", [](State& st) { apply_texture_matrix(st); }, {-1, -2, 0.5f, 0}},
    };
    for (const Step& step : steps) {
        step.act(s);
        std::array<float, 4> m = texture_matrix();
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(m[i], step.matrix[i], 1e-6) << step.what << " [" << i << "]";
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // Every step must hand back the modelview as the current matrix mode, whatever it did to
        // the texture matrix.
        EXPECT_EQ(mode, GL_MODELVIEW) << step.what;
    }
    glDeleteTextures(1, &tex);
}

TEST_F(Material, TextureIsBoundAndSwitchedOff) {
    open();
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // Texturing is switched off first, so the check below shows that `set_texture` itself turns it
    // on.
    glDisable(GL_TEXTURE_2D);
    set_texture(s, tex);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), tex);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(s.material.qrlcurrenttexture, tex);
    EXPECT_EQ(s.display._qrlistex2d, 1);
    texture_off(s);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(s.display._qrlistex2d, 0);
    glDeleteTextures(1, &tex);
}

// A texture black on its left half and white on its right, across a quad
// that fills the window: a repeat of 2 shows it twice, mirrored it starts white.
TEST_F(Material, RepeatTilesAndMirrorFlipsATexture) {
    open();
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // A 2 x 1 RGBA texture: opaque black on the left, opaque white on the right.
    const unsigned char texels[] = {0, 0, 0, 255, 255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Nearest filtering keeps each texel a pure black or white with no blend between them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    set_lighting(s, false);
    set_texture_repeat(s, 2, 1, true);
    const int column[] = {4, 20, 36, 52};  // the middle of each quarter of the window
    const auto row = [&] {
        clear(s);
        glMatrixMode(GL_PROJECTION);
        // An identity projection makes the quad at z 0, spanning -1..1, fill the whole window.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        quad(0);
        std::string seen;
        // A red channel above 128 reads as white ('W'), else black ('B').
        for (int x : column) seen += pixel(x, kSize / 2).r > 128 ? 'W' : 'B';
        return seen;
    };
    set_texture(s, tex);
    // A repeat of 2 across the width shows the pair twice: black, white, black, white.
    EXPECT_EQ(row(), "BWBW");
    set_texture_h_flip(s, tex);
    EXPECT_EQ(row(), "WBWB");
    set_texture_roll(s, 0.5, 0);
    set_texture(s, tex);
    // A roll of 0.5 shifts by half the texture, one texel, giving the same pattern as the mirror.
    EXPECT_EQ(row(), "WBWB");  // rolled by half the texture
    glDeleteTextures(1, &tex);
}

TEST_F(Material, BlendModesChooseTheBlendFunction) {
    open();
    struct Case {
        int mode;
        GLint src, dst;
    };
    // Mode 1 is add and mode 2 multiply, matching the words read in
    // `WordsAreReadWithoutRegardToCase`. Mode 7 is stored in `qrlblendmode` while GL keeps the
    // multiply function from the previous case.
    const Case cases[] = {
        {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR},
        {2, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR},
        {7, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR},  // recorded, blending unchanged
        {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        set_blend_mode(s, c.mode);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(s.material.qrlblendmode, c.mode);
        EXPECT_EQ(src, c.src) << c.mode;
        EXPECT_EQ(dst, c.dst) << c.mode;
    }
}

TEST_F(Material, FogParametersReachGlOnlyFromTheirCommands) {
    open();
    // Fog starts as exponential with density 1.
    enable_fog(s);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLint mode = 0;
    float colour[4], value = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    glGetFloatv(GL_FOG_COLOR, colour);
    glGetFloatv(GL_FOG_DENSITY, &value);
    EXPECT_EQ(mode, GL_EXP);
    EXPECT_EQ(colour[0], 0);  // GL's own black until SET_FOG_COLOR
    EXPECT_EQ(value, 1);
    set_fog_type(s, 2);  // the stored range, though SET_FOG_FROMTO never ran
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    glGetFloatv(GL_FOG_START, &value);
    EXPECT_EQ(value, 10);
    glGetFloatv(GL_FOG_END, &value);
    EXPECT_EQ(value, 30);
    set_fog_type(s, 1);
    set_fog_type(s, 3);  // not a type: still EXP2
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_EXP2);
    // The fog colour is clamped per channel (2 becomes 1, -1 becomes 0), and alpha is sent as 1.
    set_fog_color(s, 2, 0.5f, -1);
    glGetFloatv(GL_FOG_COLOR, colour);
    EXPECT_EQ((std::array<float, 4>{colour[0], colour[1], colour[2], colour[3]}),
              (std::array<float, 4>{1, 0.5f, 0, 1}));
    disable_fog(s);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(s.material._qrlisfog, 0);
}

TEST_F(Material, LinearFogTurnsFarDrawingTowardsTheFogColour) {
    open();
    set_lighting(s, false);
    set_fog_color(s, 0, 0, 1);
    // Linear fog from distance 1 to 10, the fog colour pure blue.
    set_fog_fromto(s, 1, 10);
    enable_fog(s);
    clear(s);
    // At 9.5 the fog factor is (10 - 9.5) / (10 - 1), about 0.06. Red is then near 255 * 0.06 =
    // 14, below 40, and blue above 215.
    quad(-9.5f);
    const Rgb far = centre();
    EXPECT_LT(far.r, 40) << describe(far);
    EXPECT_GT(far.b, 215) << describe(far);
    // The clear colour of a foggy frame is the fog colour.
    EXPECT_TRUE(near(pixel(0, 0), {0, 0, 255}, 3)) << describe(pixel(0, 0));
    clear(s);
    // At 1.5 the factor is (10 - 1.5) / 9, about 0.94: red near 241 and equal to green, with the
    // colour left at its white default.
    quad(-1.5f);
    const Rgb close = centre();
    EXPECT_GT(close.r, 215) << describe(close);
    EXPECT_EQ(close.r, close.g);
}

// Everything set before the window opens reaches the context it opens with.
TEST_F(Material, StateSetBeforeTheWindowIsAppliedWhenItOpens) {
    set_specular(s, 0.1f, 0.2f, 0.3f);
    set_shininess(s, 64);
    set_ambient_light(s, 0.5f, 0.25f, 0);
    set_lighting(s, false);
    light_off(s, 0);
    light_on(s, 3);
    set_light_color(s, 3, 0.5f, 0.5f, 0.5f);
    pointlight(s, 3, 0, 1, 0);
    set_blend_mode(s, 1);
    set_fog_density(s, 0.2f);
    set_fog_type(s, 1);
    enable_fog(s);
    texture_off(s);
    set_texture_repeat(s, 3, 2, true);
    // Opening the window is the first time any of the settings above can reach a GL context.
    open();
    float v[4];
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    glGetMaterialfv(GL_BACK, GL_SHININESS, v);
    EXPECT_FLOAT_EQ(v[0], 64);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, v);
    // The ambient value set earlier is read back as the material's emission.
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    glGetLightfv(GL_LIGHT3, GL_POSITION, v);
    EXPECT_FLOAT_EQ(v[1], 1);
    EXPECT_FLOAT_EQ(v[3], 0);
    GLint value = 0;
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_COLOR);
    glGetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_EXP2);
    glGetFloatv(GL_FOG_DENSITY, v);
    EXPECT_FLOAT_EQ(v[0], 0.2f);
    glGetFloatv(GL_FOG_COLOR, v);
    EXPECT_EQ(v[0], 0);  // never sent
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    // The stored repeat of 3 reaches the texture matrix's x scale.
    EXPECT_EQ(texture_matrix()[0], 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The commands run in-process, with the engine state read afterwards.
class MaterialCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The offscreen driver lets SET_DISPLAY open windows without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        rt = std::make_unique<interp::Runtime>();
        register_commands(*rt);
        init_nongl_variables(state(*rt));
        QRL_FPSInit(state(*rt).pacing);
    }
    void TearDown() override {
        rt.reset();
        SDL_Quit();
    }
    interp::test::RunResult run(const std::string& body) {
        // Every run opens a 32 x 32 window, runs the body and exits, on the same runtime for the
        // whole test.
        return interp::test::run_text(*rt, "<SET_DISPLAY 32, 32, WINDOW>" + body + "<EXIT>");
    }
    std::unique_ptr<interp::Runtime> rt;
};

TEST_F(MaterialCommands, RepeatDropsSignsAndRollKeepsFractions) {
    ASSERT_EQ(run("<SET_TEXTURE_REPEAT -2, 3><SET_TEXTURE_ROLL 1.25, 0>").status, 0);
    const MaterialState& m = state(*rt).material;
    // A repeat of -2 is stored as 2: its sign is dropped.
    EXPECT_EQ(m.qrltexrepeatx, 2);
    EXPECT_EQ(m.qrltexrepeaty, 3);
    const std::array<float, 4> rolled = texture_matrix();
    // A roll of 1.25 shows as an offset of -0.25, the negated fraction.
    EXPECT_NEAR(rolled[2], -0.25f, 1e-6);
    ASSERT_EQ(run("<SET_TEXTURE_REPEAT -2, 3><SET_TEXTURE_ROLL 0.25, 0>").status, 0);
    // A roll of 0.25 gives the same matrix as 1.25, because only the fraction is kept.
    EXPECT_EQ(texture_matrix(), rolled);
}

TEST_F(MaterialCommands, WordsAreReadWithoutRegardToCase) {
    ASSERT_EQ(run("<SET_BLEND_MODE add><SET_FACE_ORIENTATION Inside><DISABLE_TWO_SIDES><SET_FOG_TYPE linear>").status,
              0);
    const MaterialState& m = state(*rt).material;
    // "add" maps to blend mode 1 and "Inside" to orientation 0, whatever the letter case.
    EXPECT_EQ(m.qrlblendmode, 1);
    EXPECT_EQ(m.qrlorientation, 0);
    EXPECT_EQ(m.qrl2sides, 0);
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    ASSERT_EQ(run("<SET_BLEND_MODE MULTIPLY><SET_FACE_ORIENTATION outside><ENABLE_TWO_SIDES>").status, 0);
    EXPECT_EQ(m.qrlblendmode, 2);
    EXPECT_EQ(m.qrlorientation, 1);
    EXPECT_EQ(m.qrl2sides, 1);
}

TEST_F(MaterialCommands, LightNumbersAreTruncated) {
    // Light numbers are truncated: 0.9 becomes 0 and 6.7 becomes 6. 8 is out of range, as is 1e20,
    // so neither turns light 7 on.
    ASSERT_EQ(run("<DISABLE_LIGHT 0.9><ENABLE_LIGHT 6.7><ENABLE_LIGHT 8><ENABLE_LIGHT 1e20>").status, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT6));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT7));
}

}  // namespace
}  // namespace runqrl::render
