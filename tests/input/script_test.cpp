// Whole scripts run in-process while real SDL events arrive between their
// commands: from the event queue to the script's conditions and targets.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/commands.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/commands.h"
#include "render/state.h"
#include "tests/input/sdl_events.h"
#include "tests/interp/test_support.h"
#include "tests/render/render_check.h"

namespace runqrl::input {
namespace {

using Batch = std::vector<SDL_Event>;

// TEST_EVENTS n pushes batch n into the queue; the next poll drains it.
std::vector<Batch> g_batches;

// Takes exactly one parameter, the batch index. Each event of that batch is pushed into SDL's
// queue in order, where it waits for the script's next poll (CHECK_EVENTS, or CLEAR as the tests
// use it). An index beyond the batches passed to run makes at() throw std::out_of_range.
void cmd_test_events(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    interp::get_parameters(rt, 1);
    for (SDL_Event e : g_batches.at(static_cast<size_t>(rt.scan.mparam[1]))) SDL_PushEvent(&e);
}

// run() adds this table after the real render and input commands, so scripts can write
// <TEST_EVENTS n> between ordinary commands.
const std::vector<interp::Command> test_commands = {{"TEST_EVENTS", cmd_test_events}};

// A condition that prints itself and its outcome on a line of its own
// ("IF_IS_PRESSED KEY_A: 1"), so that a mismatch names the condition.
std::string cond(const std::string& tag) {
    // For example, cond("IFE 1, 1") yields <IFE 1, 1> { <C_PRINT_TEXT "IFE 1, 1: 1"> } <ELSE> {
    // <C_PRINT_TEXT "IFE 1, 1: 0"> }<BR>, which adds one line per condition to the output.
    return "<" + tag + "> { <C_PRINT_TEXT \"" + tag + ": 1\"> } <ELSE> { <C_PRINT_TEXT \"" + tag + ": 0\"> }<BR>";
}

// Each test gets its own SDL video start-up and shutdown, so window and queue state never carries
// over from one test to the next.
class Script : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads the video driver choice during SDL_Init, so it must be set first. The
        // offscreen driver lets windows be created without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
    // Order matters here: the batches are stored and stale events flushed before the script can
    // poll, and every command table is registered before run_text starts scanning.
    interp::test::RunResult run(const std::string& text, std::vector<Batch> batches = {}) {
        g_batches = std::move(batches);
        // The flush drops anything already queued, for instance by SDL_Init or by an earlier run
        // within the same test. Only TEST_EVENTS then decides what the script sees.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        interp::Runtime rt;  // closes its window before SDL quits
        render::register_commands(rt);
        register_commands(rt);
        rt.dispatcher.add_table(test_commands);
        render::init_nongl_variables(render::state(rt));
        render::QRL_FPSInit(render::state(rt).pacing);
        return interp::test::run_text(rt, text);
    }
};

// The names are case-insensitive (key_a), and KEY_SHIFT is true while either shift is held.
// RELEASE_KEY KEY_SHIFT also clears the right shift. A key the script releases while it is
// physically held stays released across later polls until a fresh down event arrives.
TEST_F(Script, HeldKeysByNameAndRelease) {
    const std::string script =
        "<SET_DISPLAY 64, 48, WINDOW>\n"
        "<TEST_EVENTS 0><CHECK_EVENTS>\n" +
        cond("IF_IS_PRESSED key_a") + cond("IF_IS_PRESSED KEY_SHIFT") + cond("IF_IS_NOT_PRESSED KEY_B") +
        cond("IF_IS_ANY_KEY_PRESSED") + "\n" + "<TEST_EVENTS 1><CHECK_EVENTS>\n" + cond("IF_IS_PRESSED KEY_SHIFT") +
        cond("IF_IS_PRESSED KEY_LSHIFT") + "<RELEASE_KEY KEY_SHIFT>" + cond("IF_IS_PRESSED KEY_RSHIFT") + "\n" +
        // Space released by the script while still held.
        "<TEST_EVENTS 2><CLEAR><RELEASE_KEY \"key_space\">" + cond("IF_IS_PRESSED KEY_SPACE") + "<CLEAR>" +
        cond("IF_IS_PRESSED KEY_SPACE") + "<TEST_EVENTS 3><CLEAR>" + cond("IF_IS_PRESSED KEY_SPACE") + "\n" +
        "<RELEASE_ALL_KEYS>" + cond("IF_IS_NOT_ANY_KEY_PRESSED") + "<EXIT>";
    auto r = run(script, {
                             {key(SDLK_a, true), key(SDLK_LSHIFT, true)},
                             {key(SDLK_LSHIFT, false), key(SDLK_RSHIFT, true)},
                             {key(SDLK_SPACE, true)},
                             {key(SDLK_SPACE, false), key(SDLK_SPACE, true)},
                         });
    EXPECT_EQ(r.status, 0) << r.err;
    // Batch 1 lifts LSHIFT and presses RSHIFT, so KEY_SHIFT is still 1 and KEY_LSHIFT is 0. RSHIFT
    // then reads 0 after the script's release. Space reads 0 twice after RELEASE_KEY and returns
    // to 1 only after batch 3's up-then-down.
    EXPECT_EQ(r.out,
              "IF_IS_PRESSED key_a: 1\n"
              "IF_IS_PRESSED KEY_SHIFT: 1\n"
              "IF_IS_NOT_PRESSED KEY_B: 1\n"
              "IF_IS_ANY_KEY_PRESSED: 1\n"
              "IF_IS_PRESSED KEY_SHIFT: 1\n"
              "IF_IS_PRESSED KEY_LSHIFT: 0\n"
              "IF_IS_PRESSED KEY_RSHIFT: 0\n"
              "IF_IS_PRESSED KEY_SPACE: 0\n"
              "IF_IS_PRESSED KEY_SPACE: 0\n"
              "IF_IS_PRESSED KEY_SPACE: 1\n"
              "IF_IS_NOT_ANY_KEY_PRESSED: 1\n");
}

// If GET_EVENT runs before any input, e is empty, and the first line prints "||". The report does
// not follow press order: A wins over LEFT although A was pressed first, while F3 wins over
// EXCLAIM although F3 was pressed second. Once F3 is up, EXCLAIM shows as KEY_EXCLAM, and a left
// click shows as MOUSE_B1.
TEST_F(Script, GetEventReportsTheLastHeldInItsOrder) {
    const std::string script =
        "<STRING e>\n<SET_DISPLAY 64, 48, WINDOW>\n"
        "<GET_EVENT e><STRCAT e, \"|\"><C_PRINT_TEXT \"|\"><C_PRINT_TEXT $e>\n"
        "<TEST_EVENTS 0><CHECK_EVENTS><GET_EVENT e><C_PRINT_TEXT $e><BR>\n"
        "<TEST_EVENTS 1><CHECK_EVENTS><GET_EVENT e><C_PRINT_TEXT $e><BR>\n"
        "<TEST_EVENTS 2><CHECK_EVENTS><GET_EVENT e><C_PRINT_TEXT $e><BR>\n"
        "<TEST_EVENTS 3><CHECK_EVENTS><GET_EVENT e><C_PRINT_TEXT $e><BR>\n"
        "<TEST_EVENTS 4><CHECK_EVENTS><GET_EVENT e><C_PRINT_TEXT $e><BR><EXIT>";
    auto r = run(script, {
                             {key(SDLK_a, true), key(SDLK_LEFT, true)},
                             {key(SDLK_a, false), key(SDLK_LEFT, false), key(SDLK_ESCAPE, true)},
                             {key(SDLK_ESCAPE, false), key(SDLK_EXCLAIM, true), key(SDLK_F3, true)},
                             {key(SDLK_F3, false)},
                             {button(SDL_BUTTON_LEFT, true, 1, 1)},
                         });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "||KEY_A\nKEY_ESCAPE\nKEY_F3\nKEY_EXCLAM\nMOUSE_B1\n");
}

// A 640x480 window over a 320x240 working resolution halves every coordinate. Motion at 101, 51
// reads as 50 25, and a click at 200, 100 lands on 100, 50. MOUSE_B$ matches any held button.
TEST_F(Script, ClicksLatchUntilReleasedInWorkingCoordinates) {
    const std::string script =
        "<INT x><INT y>\n<SET_WORKING_RESOLUTION 320, 240>\n<SET_DISPLAY 640, 480, WINDOW>\n"
        "<TEST_EVENTS 0><CHECK_EVENTS><GET_MOUSE_POSITION x, y>"
        "<C_PRINT_VALUE x><C_PRINT_TEXT \" \"><C_PRINT_VALUE y><BR>\n"
        "<TEST_EVENTS 1><CLEAR>" +
        cond("IF_MOUSE_ZONE_B1 100, 50, 1, 1") + cond("IF_IS_PRESSED mouse_b1") + cond("IF_IS_PRESSED MOUSE_B$") +
        cond("IF_MOUSE_ZONE_B3 100, 50, 1, 1") + cond("IF_MOUSE_ZONE_B$ 101, 50, 5, 5") + "<CHECK_EVENTS>" +
        cond("IF_IS_PRESSED MOUSE_B1") + "\n<RELEASE_MOUSE_B1>" + cond("IF_IS_PRESSED MOUSE_B1") + "<CHECK_EVENTS>" +
        cond("IF_IS_PRESSED MOUSE_B1") + "<TEST_EVENTS 2><CHECK_EVENTS>" + cond("IF_IS_PRESSED MOUSE_B1") +
        cond("IF_MOUSE_ZONE_B3 100, 50, 1, 1") + "<RELEASE_KEY MOUSE_B3>" + cond("IF_IS_PRESSED MOUSE_B3") +
        "<RELEASE_MOUSE_B$>" + cond("IF_IS_PRESSED MOUSE_B$") + "\n" +
        // Pressed and released between two polls: never seen.
        "<TEST_EVENTS 3><CHECK_EVENTS>" + cond("IF_IS_PRESSED MOUSE_B2") +
        "<GET_MOUSE_X x><GET_MOUSE_Y y>"
        "<C_PRINT_VALUE x><C_PRINT_TEXT \" \"><C_PRINT_VALUE y><EXIT>";
    // Batch 3 presses and releases the middle button in one poll. B2 therefore never reads
    // pressed, and the final position stays at 100 50 from the clicks at 200, 100 rather than
    // moving to 15 10.
    auto r = run(script, {
                             {motion(101, 51)},
                             {button(SDL_BUTTON_LEFT, true, 200, 100)},
                             {button(SDL_BUTTON_LEFT, false, 200, 100), button(SDL_BUTTON_RIGHT, true, 200, 100)},
                             {button(SDL_BUTTON_MIDDLE, true, 30, 20), button(SDL_BUTTON_MIDDLE, false, 30, 20)},
                         });
    EXPECT_EQ(r.status, 0) << r.err;
    // The zone 101, 50, 5, 5 misses x 100, so that line is 0. After RELEASE_MOUSE_B1, B1 stays 0
    // even though its up event only arrives with batch 2. RELEASE_MOUSE_B$ clears B3 too.
    EXPECT_EQ(r.out,
              "50 25\n"
              "IF_MOUSE_ZONE_B1 100, 50, 1, 1: 1\n"
              "IF_IS_PRESSED mouse_b1: 1\n"
              "IF_IS_PRESSED MOUSE_B$: 1\n"
              "IF_MOUSE_ZONE_B3 100, 50, 1, 1: 0\n"
              "IF_MOUSE_ZONE_B$ 101, 50, 5, 5: 0\n"
              "IF_IS_PRESSED MOUSE_B1: 1\n"
              "IF_IS_PRESSED MOUSE_B1: 0\n"
              "IF_IS_PRESSED MOUSE_B1: 0\n"
              "IF_IS_PRESSED MOUSE_B1: 0\n"
              "IF_MOUSE_ZONE_B3 100, 50, 1, 1: 1\n"
              "IF_IS_PRESSED MOUSE_B3: 1\n"
              "IF_IS_PRESSED MOUSE_B$: 0\n"
              "IF_IS_PRESSED MOUSE_B2: 0\n"
              "100 50");
}

// The rectangle 10, 10, 5, 5 covers working x from 10 up to, but not including, 15. Pixel 28 (x
// 14) is inside even with the start at 10.9, while pixel 30 (x 15) sits on the right edge and is
// outside.
TEST_F(Script, MouseOverBoundsAreHalfOpen) {
    // Window pixels 20, 28, 30 are working x 10, 14, 15.
    const std::string script =
        "<SET_WORKING_RESOLUTION 320, 240>\n<SET_DISPLAY 640, 480, WINDOW>\n"
        "<TEST_EVENTS 0><CHECK_EVENTS>" +
        cond("IF_IS_MOUSE_OVER 10, 10, 5, 5") + "<TEST_EVENTS 1><CHECK_EVENTS>" +
        cond("IF_IS_MOUSE_OVER 10.9, 10, 5, 5") + "<TEST_EVENTS 2><CHECK_EVENTS>" +
        cond("IF_IS_MOUSE_OVER 10, 10, 5, 5") + cond("IF_IS_NOT_MOUSE_OVER 10, 10, 5, 5") + "<EXIT>";
    auto r = run(script, {{motion(20, 20)}, {motion(28, 28)}, {motion(30, 20)}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "IF_IS_MOUSE_OVER 10, 10, 5, 5: 1\n"
              "IF_IS_MOUSE_OVER 10.9, 10, 5, 5: 1\n"
              "IF_IS_MOUSE_OVER 10, 10, 5, 5: 0\n"
              "IF_IS_NOT_MOUSE_OVER 10, 10, 5, 5: 1\n");
}

// Both runs exit with status 0. An SDL_QUIT seen by CHECK_EVENTS stops the program before "after"
// prints, and a window-close event seen by CLEAR stops it before " again".
TEST_F(Script, ClosingTheWindowEndsTheProgram) {
    const std::string script =
        "<SET_DISPLAY 64, 48, WINDOW>\n<C_PRINT_TEXT before>"
        "<TEST_EVENTS 0><CHECK_EVENTS><C_PRINT_TEXT after>"
        "<TEST_EVENTS 1><CLEAR><C_PRINT_TEXT \" again\"><EXIT>";
    auto quit = run(script, {{quit_event()}, {}});
    EXPECT_EQ(quit.status, 0) << quit.err;
    EXPECT_EQ(quit.out, "before");
    auto closed = run(script, {{}, {window_closed()}});
    EXPECT_EQ(closed.status, 0) << closed.err;
    EXPECT_EQ(closed.out, "beforeafter");
}

TEST_F(Script, PointerImageFollowsTheMouseInItsOwnColour) {
    namespace fs = std::filesystem;
    // The process id keeps separate test processes from sharing one directory.
    const fs::path dir = fs::temp_directory_path() / ("qrl_input_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // An opaque 8x8 white image, so the tint alone decides the drawn colour: white times colour 0,
    // 1, 0 gives 0, 255, 0.
    SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(white, nullptr);
    SDL_FillRect(white, nullptr, SDL_MapRGBA(white->format, 255, 255, 255, 255));
    ASSERT_EQ(IMG_SavePNG(white, (dir / "pointer.png").c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(white);
    auto shot = [&](int n) {
        return "<CLEAR><RENDER><SAVE_SCREENSHOT \"" + (dir / ("shot" + std::to_string(n) + ".png")).string() + "\">\n";
    };
    const std::string script =
        "<SET_DISPLAY 64, 64, WINDOW>\n<IMG p>\n<SET_BACKGROUND_COLOR 0, 0, 0>\n"
        "<LOAD_IMG p, \"" +
        (dir / "pointer.png").string() +
        "\">\n"
        "<SET_COLOR 0, 1, 0><SET_MOUSE_POINTER p, 8, 8><SET_COLOR 1, 0, 0>\n"
        "<SET_MOUSE_OFFSET 4, 4><SET_MOUSE_POSITION 20, 30>\n" +
        shot(0) + "<DISABLE_MOUSE>" + shot(1) + "<ENABLE_MOUSE>" + shot(2) + "<RESTORE_MOUSE_POINTER>" + shot(3) +
        "<EXIT>";
    auto r = run(script);
    ASSERT_EQ(r.status, 0) << r.err;
    // Shots 0 and 2 have the pointer enabled and drawn. Shot 1 follows DISABLE_MOUSE, and shot 3
    // follows RESTORE_MOUSE_POINTER; neither draws it.
    const bool drawn[] = {true, false, true, false};
    for (int n = 0; n < 4; ++n) {
        test::Picture pic;
        ASSERT_TRUE(pic.load((dir / ("shot" + std::to_string(n) + ".png")).string())) << n;
        // The pointer keeps the green in force when SET_MOUSE_POINTER ran, not the red set
        // afterwards.
        const test::Rgb inside = drawn[n] ? test::Rgb{0, 255, 0} : test::Rgb{0, 0, 0};
        // Position 20, 30 minus offset 4, 4 puts the 8x8 image at pixels 16..23 and 26..33. This
        // line checks one inside corner, the next checks the opposite one, and the two after probe
        // just right of and just above it.
        EXPECT_TRUE(pic.near(16, 26, inside)) << n << " " << test::describe(pic.at(16, 26));
        EXPECT_TRUE(pic.near(23, 33, inside)) << n << " " << test::describe(pic.at(23, 33));
        EXPECT_TRUE(pic.near(24, 30, {0, 0, 0})) << n << " " << test::describe(pic.at(24, 30));
        EXPECT_TRUE(pic.near(20, 25, {0, 0, 0})) << n << " " << test::describe(pic.at(20, 25));
    }
    fs::remove_all(dir);
}

TEST_F(Script, InputTextTypesOnceAPressEditsAndStopsAtTheMaximum) {
    // LOAD_FONT in the script needs the TTF library started first.
    ASSERT_EQ(TTF_Init(), 0);
    // One text-entry step per frame after the poll, printing the field.
    auto step = [](int batch) {
        return "<TEST_EVENTS " + std::to_string(batch) +
               "><CLEAR><INPUT_TEXT s, f, 0, 0, 10, 5><C_PRINT_TEXT $s><BR>\n";
    };
    std::string script =
        "<STRING s>\n<SET_DISPLAY 64, 48, WINDOW>\n<FONT f>\n"
        "<LOAD_FONT f, \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\">\n";
    // One step per batch: batches 0 through 10.
    for (int n = 0; n < 11; ++n) script += step(n);
    auto r = run(script + cond("IF_IS_PRESSED KEY_E") + "<EXIT>",
                 {
                     {key(SDLK_a, true)},
                     {key(SDLK_a, false), key(SDLK_LSHIFT, true), key(SDLK_1, true)},
                     {key(SDLK_1, false), key(SDLK_LSHIFT, false), key(SDLK_CAPSLOCK, true, false, KMOD_CAPS),
                      key(SDLK_b, true)},
                     {key(SDLK_b, false), key(SDLK_CAPSLOCK, true), key(SDLK_KP_5, true)},
                     {key(SDLK_KP_5, false), key(SDLK_RETURN, true)},
                     {key(SDLK_RETURN, false), key(SDLK_BACKSPACE, true)},
                     {},  // backspace still held: no second letter goes
                     {key(SDLK_BACKSPACE, false), key(SDLK_c, true)},
                     {key(SDLK_c, false), key(SDLK_d, true)},
                     {key(SDLK_d, false), key(SDLK_e, true)},
                     {},
                 });
    TTF_Quit();
    EXPECT_EQ(r.status, 0) << r.err;
    // Trace: a, then shift+1 gives "!", caps lock gives "B", keypad 5 gives "5", and Return adds
    // nothing. Backspace removes one character per press, not per frame held. c and d fill the
    // field to five characters, so e is dropped, yet KEY_E still reads as pressed.
    EXPECT_EQ(r.out,
              "a\na!\na!B\na!B5\na!B5\na!B\na!B\na!Bc\na!Bcd\na!Bcd\na!Bcd\n"
              "IF_IS_PRESSED KEY_E: 1\n");
}

}  // namespace
}  // namespace runqrl::input
