// Script commands of the display: opening it, framing pictures, viewport,
// border, background, window title and icon, and screenshots.
#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/errors.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/platform.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

// True only for the driver names "offscreen" and "dummy"; a null name, when SDL reports no current
// driver, counts as a display.
bool is_off_screen_driver(const char* name) {
    return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// Starts video; "" when a window can be opened, else why not. Without a
// display the program still runs (a console script needs no window), with
// events working. SDL falls back to drawing off screen when no display
// answers; that is only wanted when asked for (--headless, SDL_VIDEODRIVER),
// or a windowed program would run unseen.
std::string start_video() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An empty SDL_VIDEODRIVER counts as not asked, so SDL's own pick is still checked against the
    // off-screen names.
    const bool driver_asked = asked != nullptr && *asked != '\0';
    std::string failure;
    {
        interp::QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            failure = SDL_GetError();
        } else if (!driver_asked && is_off_screen_driver(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            const char* display = std::getenv("DISPLAY");
            failure = display != nullptr && *display != '\0' ? std::string("can't open display ") + display
                                                             : "no display found (DISPLAY is not set)";
        }
    }
    // On any failure only the events subsystem starts, which keeps the event poll working for a
    // program with no window.
    if (!failure.empty()) SDL_InitSubSystem(SDL_INIT_EVENTS);
    return failure;
}

// Reads the width and height, then one option word, upper-cased before the check, so "window" and
// "Window" pass too. Serves both SET_DISPLAY and INIT_OPENGL.
void cmd_set_display(Runtime& rt) {
    interp::too_few_too_many(rt, 3);
    interp::get_parameters(rt, 2);
    double w = rt.scan.mparam[1], h = rt.scan.mparam[2];
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::upper_option(rt);
    bool fullscreen = rt.scan.option == "FULLSCREEN";
    if (!fullscreen && rt.scan.option != "WINDOW")
        interp::fatal(rt, "Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters\n");
    // The pending flag is cleared first, so video starts at most once per run; later calls reuse
    // the stored failure text.
    if (rt.startup.video_pending) {
        rt.startup.video_pending = false;
        rt.startup.video_failure = start_video();
    }
    // A video failure is fatal only while no window has been opened yet.
    if (!rt.startup.video_failure.empty() && state(rt).display.qrlopenglinit == 0)
        interp::fatal(rt,
                      "Error: Video initialization failed: %s\n"
                      "  hint: run with --headless to draw off screen (a bundled program: with "
                      "SDL_VIDEODRIVER=offscreen)\n",
                      rt.startup.video_failure.c_str());
    DisplayOverrides o{rt.startup.qrl_edfs_flag, rt.startup.qrl_force_width, rt.startup.qrl_force_height};
    std::string failure = init_opengl(state(rt), interp::to_int32(w), interp::to_int32(h), fullscreen, o);
    if (!failure.empty()) interp::fatal_text(rt, failure);
    // Keeping each shown frame costs a copy per RENDER, so only a script that
    // can take a screenshot pays it.
    if (rt.text.source.find("SAVE_SCREENSHOT") != std::string::npos) state(rt).display.keep_shown_frame = true;
}

// CLEAR runs the event poll, so a close or quit seen there ends the script with exit code 0 right
// after the clear.
void cmd_clear(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    State& s = state(rt);
    clear(s);
    if (s.display.quit_requested) throw interp::ExitRequest{0};
}

void cmd_render(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    render(state(rt));
    interp::check_signal();
}

void cmd_set_working_resolution(Runtime& rt) {
    const Values v = values(rt, 2);
    set_working_resolution(state(rt), v.i(1), v.i(2));
}

void cmd_set_global_viewport(Runtime& rt) {
    const Values v = values(rt, 4);
    set_global_viewport(state(rt), v.i(1), v.i(2), v.i(3), v.i(4));
}

void cmd_set_aspect_ratio(Runtime& rt) {
    const Values v = values(rt, 2);
    set_aspect_ratio(state(rt), v.d(1), v.d(2));
}

// Only the flag changes; the border colour stays as SET_BORDER_COLOR last set it.
void cmd_enable_border(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display.qrlneedsborder = 1;
}

void cmd_disable_border(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display.qrlneedsborder = 0;
}

// One handler for both three-value colour commands, set_border_color and set_background_color,
// chosen by the template argument; values 1 to 3 pass through as red, green and blue.
template <void (*Set)(State&, float, float, float)>
void cmd_colour(Runtime& rt) {
    const Values v = values(rt, 3);
    Set(state(rt), v[1], v[2], v[3]);
}

// Flip is 0 for SET_BACKGROUND, 1 for H_FLIP, 2 for V_FLIP and 3 for VH_FLIP. A source that does
// not show returns early, leaving any earlier background and its flip in place.
template <int Flip>
void cmd_set_background(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const TextureSource src = fetch_texture(rt);
    if (!src.shows) return;
    DisplayState& d = state(rt).display;
    d._qrlisbackground = 1;
    d.qrlbgflip = Flip;
    d.qrlbackgroundtexture = src.texture;
}

// Only the flag is cleared; texture and flip stay, and the next SET_BACKGROUND call sets the flag
// again.
void cmd_disable_background(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display._qrlisbackground = 0;
}

template <bool On>
void cmd_depth_test(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    // Before the window opens the command does nothing at all.
    if (state(rt).display.qrlopenglinit != 1) return;  // the window opens with depth testing on
    // Sprites still held back are drawn first, so they get the depth test that was in force when
    // they were queued, not the new one.
    flush_sprites(state(rt));
    if (On) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
}

void cmd_set_window_title(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    set_window_title(state(rt), interp::fetch_text(rt));
}

// Unlike the icon load, a missing pack entry is not an error: the command just returns.
void cmd_set_window_icon(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    std::string file = interp::fetch_raw_text(rt);
    bool loaded = false;
    if (interp::packs_enabled(rt)) {
        SDL_RWops* entry = interp::open_media_in_packs(rt, file);
        if (entry == nullptr) return;
        // A negative size from SDL_RWsize is clamped to 0. An empty buffer skips the read, so the
        // loader gets zero bytes.
        std::vector<unsigned char> bytes(static_cast<size_t>(std::max<Sint64>(0, SDL_RWsize(entry))));
        // SDL_RWread counts one-byte objects, so the buffer shrinks to what was actually read; a
        // read of 0 leaves it empty.
        bytes.resize(bytes.empty() ? 0 : SDL_RWread(entry, bytes.data(), 1, bytes.size()));
        SDL_RWclose(entry);
        loaded = set_application_icon(state(rt), file, bytes);
    } else {
        loaded = set_application_icon(state(rt), interp::find_media(rt, file));
    }
    // A failed icon load ends the script, while a failed screenshot below is recoverable.
    if (!loaded) interp::fatal(rt, "Error: Can't load icon %s\n", file.c_str());
}

// Sets qrlpixelsnapping to 1 or 0; it starts at 1 in DisplayState.
template <int On>
void cmd_pixel_snapping(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display.qrlpixelsnapping = On;
}

void cmd_save_screenshot(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    std::string file = interp::fetch_raw_text(rt);
    std::string failure = save_screenshot(state(rt), file);
    // A script text switched in later is only seen here.
    state(rt).display.keep_shown_frame = true;
    if (!failure.empty()) interp::recoverable(rt, "%s", failure.c_str());
}

}  // namespace

// The render State lives in the runtime's extension storage; every handler here reaches it through
// this accessor, by reference.
State& state(interp::Runtime& rt) { return rt.ext.get<State>(); }

// Each entry holds the command name, its handler, a flag and the parameter count. The count
// matches what the handler passes to too_few_too_many or values, for example 3 for SET_DISPLAY.
const std::vector<interp::Command> display_commands = {
    {"SET_DISPLAY", cmd_set_display, false, 3},
    {"INIT_OPENGL", cmd_set_display, false, 3},
    {"CLEAR", cmd_clear, true, 0},
    {"RENDER", cmd_render, true, 0},
    {"SET_WORKING_RESOLUTION", cmd_set_working_resolution, false, 2},
    {"SET_GLOBAL_VIEWPORT", cmd_set_global_viewport, false, 4},
    {"SET_ASPECT_RATIO", cmd_set_aspect_ratio, true, 2},
    {"ENABLE_BORDER", cmd_enable_border, false, 0},
    {"DISABLE_BORDER", cmd_disable_border, false, 0},
    {"SET_BORDER_COLOR", cmd_colour<set_border_color>, false, 3},
    {"SET_BACKGROUND_COLOR", cmd_colour<set_background_color>, true, 3},
    {"SET_BACKGROUND", cmd_set_background<0>, false, 1},
    {"SET_BACKGROUND_H_FLIP", cmd_set_background<1>, false, 1},
    {"SET_BACKGROUND_V_FLIP", cmd_set_background<2>, false, 1},
    {"SET_BACKGROUND_VH_FLIP", cmd_set_background<3>, false, 1},
    {"DISABLE_BACKGROUND", cmd_disable_background, false, 0},
    {"DISABLE_DEPTH_TEST", cmd_depth_test<false>, false, 0},
    {"ENABLE_DEPTH_TEST", cmd_depth_test<true>, false, 0},
    {"SET_WINDOW_TITLE", cmd_set_window_title, false, 1},
    {"SET_WINDOW_ICON", cmd_set_window_icon, false, 1},
    {"ENABLE_PIXEL_SNAPPING", cmd_pixel_snapping<1>, false, 0},
    {"DISABLE_PIXEL_SNAPPING", cmd_pixel_snapping<0>, false, 0},
    {"SAVE_SCREENSHOT", cmd_save_screenshot, false, 1},
};

// Adds the display table and the other render tables to the dispatcher. display_open reports true
// only once init_opengl has set qrlopenglinit to 1.
void register_commands(interp::Runtime& rt) {
    rt.dispatcher.add_table(display_commands);
    rt.dispatcher.add_table(pacing_commands);
    rt.dispatcher.add_table(camera_commands);
    rt.dispatcher.add_table(transform_commands);
    rt.dispatcher.add_table(material_commands);
    rt.dispatcher.add_table(primitive_commands);
    rt.dispatcher.add_table(image_commands);
    rt.dispatcher.add_table(font_commands);
    rt.dispatcher.add_table(zone_commands);
    rt.dispatcher.add_table(effect_commands);
    rt.dispatcher.display_open = [](interp::Runtime& r) { return state(r).display.qrlopenglinit == 1; };
}

}  // namespace runqrl::render
