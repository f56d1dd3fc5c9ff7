// Movies as scripts use them, in-process on a real off-screen GL context
// and a clock the script moves with ADVANCE: frames drawn as sprites and as
// the texture of a primitive, the statuses, seeking, and the errors.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "media/commands.h"
#include "render/commands.h"
#include "render/state.h"
#include "tests/interp/test_support.h"
#include "tests/media/media_support.h"
#include "tests/render/render_check.h"

namespace runqrl::media {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Points at the FakeClock of the run in progress so ADVANCE can move it; run() sets it.
fixture::FakeClock* script_clock = nullptr;

// Takes exactly one parameter and adds it to the fake clock in milliseconds; the cast drops any
// fraction.
void cmd_advance(interp::Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    script_clock->now += static_cast<uint32_t>(interp::fetch_value(rt));
}

const std::vector<interp::Command> clock_commands = {{"ADVANCE", cmd_advance}};

struct ScriptRun {
    interp::test::RunResult result;
    ::runqrl::test::Picture picture;
    bool has_picture = false;
};

// Runs a script after SET_DISPLAY 200, 200 with a declared MOVIE m; a script
// that saves "shot.png" in the fixture folder gets its picture back.
ScriptRun run(const std::string& script) {
    // The offscreen driver lets SDL create its window and GL context with nothing shown; it must
    // be set before the subsystem starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    fixture::FakeClock clock;
    script_clock = &clock;
    ScriptRun r;
    {
        auto rt = std::make_unique<interp::Runtime>();
        render::register_commands(*rt);
        register_commands(*rt);
        rt->dispatcher.add_table(clock_commands);
        render::State& s = render::state(*rt);
        // Pacing is initialised first and then given the fake clock, so frame waits move test time
        // instead of sleeping.
        render::init_nongl_variables(s);
        render::QRL_FPSInit(s.pacing);
        s.pacing.clock = &clock;
        const fs::path shot = fixture::folder() / "shot.png";
        // Removes the previous shot so that has_picture reflects only this run.
        fs::remove(shot);
        // Every script gets the same prefix (a 200x200 window, a black background, MOVIE m and
        // STRING s) and an EXIT at the end.
        r.result = interp::test::run_text(
            *rt, "<SET_DISPLAY 200, 200, WINDOW><SET_BACKGROUND_COLOR 0, 0, 0><MOVIE m><STRING s>" + script + "<EXIT>");
        r.has_picture = r.picture.load(shot.string());
        // Movies are closed while the runtime and GL context still exist.
        close_movies(*rt);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return r;
}

// Red, green and blue FLIC frames of w x h at 10 frames a second.
fs::path rgb_flic(int w, int h) {
    // The size is part of the name, so flics of different sizes get separate files. Only the first
    // frame carries the palette; indexes 1, 2 and 3 are red, green and blue, and the 100 ms speed
    // gives 10 frames a second.
    const std::string name = "rgb_" + std::to_string(w) + "x" + std::to_string(h) + ".flc";
    return fixture::write_file(
        name, fixture::flic_file({true, w, h, 100},
                                 {fixture::flic_frame({fixture::flic_palette(), fixture::flic_fill(w, h, 1)}),
                                  fixture::flic_frame({fixture::flic_fill(w, h, 2)}),
                                  fixture::flic_frame({fixture::flic_fill(w, h, 3)})}));
}

// Quotes the path, so paths holding spaces or commas reach LOAD_MOVIE as one parameter.
std::string load(const fs::path& movie) { return "<LOAD_MOVIE m, \"" + movie.string() + "\">"; }

TEST(MovieOnScreen, FrameKShowsItsColourAsSpriteAndAsTexture) {
    const fs::path film = fixture::build_film("rgb16.flm", {fixture::rgb_frames(16, 16), 10, "", false});
    const fs::path flic = rgb_flic(16, 16);
    const fs::path odd_flic = rgb_flic(6, 3);
    // A case's colour field indexes this table, matching the frame it expects: 0 red, 1 green, 2
    // blue.
    const ::runqrl::test::Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    struct Case {
        const char* name;
        std::string setup;
        int colour;
        bool plane;  // also as the texture of a plane (frames of power-of-two size)
    };
    // 100 ms is one frame at 10 frames a second, so each `next` moves a playing movie on by one
    // frame.
    const std::string next = "<ADVANCE 100><UPDATE_MOVIE m>";
    // Seeking to 0.25 s is expected to show frame 2, the same as GO_TO_MOVIE_FRAME 2. Backward
    // play is expected to start on the last frame, 2.
    const Case cases[] = {
        {"FLIC as loaded", load(flic), 0, true},
        {"FLIC frame 1", load(flic) + "<PLAY_MOVIE m, 1>" + next, 1, true},
        {"FLIC frame 2", load(flic) + "<PLAY_MOVIE m, 1>" + next + next, 2, true},
        // CLEAR advances every movie by itself.
        {"FLIC frame 1 through CLEAR", load(flic) + "<PLAY_MOVIE m, 1><ADVANCE 100>", 1, true},
        // Only the frame's corner of its 8x4 texture is drawn.
        {"FLIC of 6x3 frame 2", load(odd_flic) + "<PLAY_MOVIE m, 1>" + next + next, 2, false},
        {"FILM frame 0", load(film), 0, true},
        {"FILM frame 1", load(film) + "<PLAY_MOVIE_FRAMES m, 1, 2, 1>", 1, true},
        {"FILM to frame 2", load(film) + "<PLAY_MOVIE m, 0><GO_TO_MOVIE_FRAME m, 2>", 2, true},
        {"FILM to 0.25 s", load(film) + "<PLAY_MOVIE m, 0><GO_TO_MOVIE_TIME m, 0.25>", 2, true},
        {"FILM backward", load(film) + "<SET_MOVIE_PLAY_MODE m, backward><PLAY_MOVIE m, 1>", 2, true},
        {"FILM in memory", "<LOAD_MOVIE_IN_MEMORY m, \"" + film.string() + "\"><PLAY_MOVIE_FRAMES m, 1, 2, 1>", 1,
         true},
    };
    const std::string shot = (fixture::folder() / "shot.png").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With lighting off and the colour white, the texture shows its own colours. The sprite
        // covers 0..40, so pixel (20, 20) lies inside it. The plane at z -2 is checked at (100,
        // 100), the centre of the 200x200 window.
        const ScriptRun r = run("<DISABLE_LIGHTING><SET_COLOR 1, 1, 1>" + c.setup + "<SET_TEXTURE m><CLEAR>" +
                                (c.plane ? "<MOVE 0, 0, -2><PLANE 2, 2>" : "") +
                                "<DRAW_SCALED_IMG m, 0, 0, 40, 40><RENDER><SAVE_SCREENSHOT \"" + shot + "\">");
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        ASSERT_TRUE(r.has_picture);
        const auto want = colours[c.colour];
        // The pixel must be near the expected colour, with 8 as the margin passed to near.
        EXPECT_TRUE(r.picture.near(20, 20, want, 8)) << "sprite " << ::runqrl::test::describe(r.picture.at(20, 20));
        if (c.plane) {
            EXPECT_TRUE(r.picture.near(100, 100, want, 8))
                << "plane " << ::runqrl::test::describe(r.picture.at(100, 100));
        }
    }
}

TEST(MovieCommands, StatusesErrorsAndLoads) {
    const fs::path film = fixture::build_film("rgb4.flm", {fixture::rgb_frames(4, 4), 10, "", false});
    const fs::path flic = rgb_flic(5, 3);
    // A FLIC header with depth 16 and no frames, used for the unsupported-depth error.
    const fs::path deep = fixture::write_file("deep.flc", fixture::flic_file({true, 5, 3, 100, 16}, {}));
    const fs::path fifo = fixture::folder() / "fifo.flc";
    fs::remove(fifo);
    // A FIFO and the /dev/zero links below are paths whose reads would block or never end; the
    // cases check that loading them returns instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Devices under movie and picture names.
    const fs::path zero_flc = fixture::folder() / "zero.flc", zero_png = fixture::folder() / "zero.png";
    for (const fs::path& p : {zero_flc, zero_png}) {
        fs::remove(p);
        fs::create_symlink("/dev/zero", p);
    }
    // A text film whose picture entry is the /dev/zero link.
    const std::string endless_text = "FILMTEXT\n\n1\n4\n4\n10\nsoundoff\n" + zero_png.string() + "\n";
    const fs::path endless = fixture::write_file("endless.film", Bytes(endless_text.begin(), endless_text.end()));
    const std::string status = "<GET_MOVIE_STATUS s, m><C_PRINT_TEXT $s><BR>";
    const std::string err = "<GET_ERROR_MESSAGE s><C_PRINT_TEXT $s><BR>";
    struct Case {
        std::string script;
        std::string out;
        const char* error;  // "" when the script ends normally
    };
    // First case: play once; after three 100 ms frames the status is FINISHED. STOP gives STOPPED,
    // and a new PLAY gives PLAYING. A second DELETE_MOVIE is accepted, and only the PLAY after it
    // fails. With ENABLE_ERROR_CATCHING, load failures become messages read by GET_ERROR_MESSAGE
    // and the script ends with status 0.
    const Case cases[] = {
        {load(flic) + status + "<PLAY_MOVIE m, 1>" + status + "<PAUSE_MOVIE m>" + status + "<RESUME_MOVIE m>" + status +
             "<ADVANCE 100><UPDATE_MOVIE m><ADVANCE 100><UPDATE_MOVIE m><ADVANCE 100><UPDATE_MOVIE m>" + status +
             "<STOP_MOVIE m>" + status + "<PLAY_MOVIE m, 2>" + status,
         "STOPPED\nPLAYING\nPAUSED\nPLAYING\nFINISHED\nSTOPPED\nPLAYING\n", ""},
        {load(film) + "<PLAY_MOVIE_TIME m, 0.1, 0.2, 1><ADVANCE 100><UPDATE_MOVIE m>" + status, "FINISHED\n", ""},
        {load(film) + "<DELETE_MOVIE m><DELETE_MOVIE m><PLAY_MOVIE m, 1>", "", "Error: MOVIE variable m is empty"},
        {"<UPDATE_MOVIE m>", "", "Error: MOVIE variable m is empty"},
        {load(film) + "<SET_MOVIE_PLAY_MODE m, sideways>", "",
         "Error: SET_MOVIE_PLAY_MODE accepts only FORWARD or BACKWARD parameters"},
        {"<INT i>" + load(film) + "<GET_MOVIE_STATUS i, m>", "", "Error: The parameter must be a STRING variable."},
        {"<ENABLE_ERROR_CATCHING><LOAD_MOVIE m, nowhere.flm>" + err, "Error: Couldn't find the file 'nowhere.flm'\n",
         ""},
        // Neither a FIFO nor a device is waited on or read for ever; a film
        // naming them as its picture plays on without a picture.
        {"<ENABLE_ERROR_CATCHING><LOAD_MOVIE m, \"" + fifo.string() + "\">" + err + "<LOAD_MOVIE m, \"" +
             zero_flc.string() + "\">" + err + "<LOAD_MOVIE m, \"" + endless.string() + "\">" + status,
         "Error: Couldn't find the file '" + fifo.string() + "'\nError: Couldn't find the file '" + zero_flc.string() +
             "'\nSTOPPED\n",
         ""},
        {"<ENABLE_ERROR_CATCHING>" + load(deep) + err,
         "Error: Couldn't open movie '" + deep.string() + "'\n- Reason: Unsupported bit depth 16 in file " +
             deep.string() + "\n",
         ""},
        // A FLIC always streams: the in-memory step fails, the movie stays loaded.
        {"<ENABLE_ERROR_CATCHING><LOAD_MOVIE_IN_MEMORY m, \"" + flic.string() + "\">" + err + status,
         "Error: Couldn't load movie '" + flic.string() + "' in memory\nSTOPPED\n", ""},
        {"<LOAD_MOVIE m, \"" + (fixture::folder() / "notamovie.png").string() + "\">", "", "Error: Couldn't"},
    };
    // Each case runs in a fresh run, with its own runtime and SDL start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptRun r = run(c.script);
        EXPECT_EQ(r.result.out, c.out);
        // An empty error string means the script must end normally. Otherwise it must fail with
        // status 1 and an error containing the given text.
        if (*c.error == 0) {
            EXPECT_EQ(r.result.status, 0) << r.result.err;
        } else {
            EXPECT_EQ(r.result.status, 1);
            EXPECT_NE(r.result.err.find(c.error), std::string::npos) << r.result.err;
        }
    }
}

}  // namespace
}  // namespace runqrl::media
