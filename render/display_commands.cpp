// Script commands of the display: opening it, framing pictures, viewport,
// border, background, window title and icon, and screenshots.
#include <GL/gl.h>

#include <cctype>

#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/commands.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;


void cmd_set_display(Runtime& rt) {
    interp::too_few_too_many(rt, 3);
    interp::get_parameters(rt, 2);
    double w = rt.scan.mparam[1], h = rt.scan.mparam[2];
    rt.scan.calculating = 0;
    interp::get_option(rt);
    interp::upper_option(rt);
    bool fullscreen = rt.scan.option == "FULLSCREEN";
    if (!fullscreen && rt.scan.option != "WINDOW")
        interp::fatal(rt, "Error: SET_DISPLAY accepts only WINDOW and FULLSCREEN parameters\n");
    if (!rt.startup.video_failure.empty() && state(rt).display.qrlopenglinit == 0)
        interp::fatal(rt, "Error: Video initialization failed: %s\n"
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
    interp::too_few_too_many(rt, 2);
    interp::get_parameters(rt, 2);
    set_working_resolution(state(rt), interp::to_int32(rt.scan.mparam[1]), interp::to_int32(rt.scan.mparam[2]));
}

void cmd_set_global_viewport(Runtime& rt) {
    interp::too_few_too_many(rt, 4);
    interp::get_parameters(rt, 4);
    const auto& p = rt.scan.mparam;
    QRL_SetGlobalViewport(state(rt), interp::to_int32(p[1]), interp::to_int32(p[2]), interp::to_int32(p[3]),
                          interp::to_int32(p[4]));
}

void cmd_set_aspect_ratio(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    interp::get_parameters(rt, 2);
    QRL_SetAspectRatio(state(rt), rt.scan.mparam[1], rt.scan.mparam[2]);
}

void cmd_enable_border(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display.qrlneedsborder = 1;
}

void cmd_disable_border(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display.qrlneedsborder = 0;
}

template <void (*Set)(State&, float, float, float)>
void cmd_colour(Runtime& rt) {
    interp::too_few_too_many(rt, 3);
    interp::get_parameters(rt, 3);
    const auto& p = rt.scan.mparam;
    Set(state(rt), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3]));
}

// The texture of an IMG or MOVIE variable; fatal when it holds nothing.
unsigned texture_of(Runtime& rt) {
    rt.scan.calculating = 0;
    interp::get_option(rt);
    int slot = interp::search_texture_variable_position(rt);
    const std::string& name = rt.scan.option;
    if (rt.vars.qrl_texture_type == 0) {
        const interp::MediaTable& t = rt.vars.img;
        int handle = t.DATA[static_cast<size_t>(slot)];
        const std::vector<unsigned>& textures = state(rt).image.TEXTURE_IMG;
        if (handle < 0 || handle >= t.count() || t.IS_LOADED[static_cast<size_t>(handle)] == 0 ||
            static_cast<size_t>(handle) >= textures.size())
            interp::fatal(rt, "Error: IMG variable %s is empty\n", name.c_str());
        return textures[static_cast<size_t>(handle)];
    }
    // Movie textures arrive with movies; until then no MOVIE holds a picture.
    interp::fatal(rt, "Error: movie variable %s is empty\n", name.c_str());
}

template <int Flip>
void cmd_set_background(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    unsigned texture = texture_of(rt);
    DisplayState& d = state(rt).display;
    d._qrlisbackground = 1;
    d.qrlbgflip = Flip;
    d.qrlbackgroundtexture = texture;
}

void cmd_disable_background(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    state(rt).display._qrlisbackground = 0;
}

template <bool On>
void cmd_depth_test(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    if (state(rt).display.qrlopenglinit != 1) return;  // the window opens with depth testing on
    if (On) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
}

void cmd_set_window_title(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    set_window_title(state(rt), interp::fetch_text(rt));
}

void cmd_set_window_icon(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    std::string file = interp::fetch_raw_text(rt);
    if (!QRL_SetApplicationIcon(state(rt), interp::find_media(rt, file))) interp::fatal(rt, "Error: Can't load icon %s\n", file.c_str());
}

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

State& state(interp::Runtime& rt) { return rt.ext.get<State>(); }

const std::vector<interp::Command> display_commands = {
    {"SET_DISPLAY", cmd_set_display},
    {"INIT_OPENGL", cmd_set_display},
    {"CLEAR", cmd_clear, true},
    {"RENDER", cmd_render, true},
    {"SET_WORKING_RESOLUTION", cmd_set_working_resolution},
    {"SET_GLOBAL_VIEWPORT", cmd_set_global_viewport},
    {"SET_ASPECT_RATIO", cmd_set_aspect_ratio, true},
    {"ENABLE_BORDER", cmd_enable_border},
    {"DISABLE_BORDER", cmd_disable_border},
    {"SET_BORDER_COLOR", cmd_colour<QRL_SetBorderColor>},
    {"SET_BACKGROUND_COLOR", cmd_colour<QRL_SetBackgroundColor>, true},
    {"SET_BACKGROUND", cmd_set_background<0>},
    {"SET_BACKGROUND_H_FLIP", cmd_set_background<1>},
    {"SET_BACKGROUND_V_FLIP", cmd_set_background<2>},
    {"SET_BACKGROUND_VH_FLIP", cmd_set_background<3>},
    {"DISABLE_BACKGROUND", cmd_disable_background},
    {"DISABLE_DEPTH_TEST", cmd_depth_test<false>},
    {"ENABLE_DEPTH_TEST", cmd_depth_test<true>},
    {"SET_WINDOW_TITLE", cmd_set_window_title},
    {"SET_WINDOW_ICON", cmd_set_window_icon},
    {"ENABLE_PIXEL_SNAPPING", cmd_pixel_snapping<1>},
    {"DISABLE_PIXEL_SNAPPING", cmd_pixel_snapping<0>},
    {"SAVE_SCREENSHOT", cmd_save_screenshot},
};

void register_commands(interp::Runtime& rt) {
    rt.dispatcher.add_table(display_commands);
    rt.dispatcher.add_table(pacing_commands);
    rt.dispatcher.add_table(camera_commands);
    rt.dispatcher.add_table(transform_commands);
    rt.dispatcher.add_table(material_commands);
    rt.dispatcher.add_table(primitive_commands);
    rt.dispatcher.add_table(image_commands);
    rt.dispatcher.display_open = [](interp::Runtime& r) { return state(r).display.qrlopenglinit == 1; };
}

}  // namespace runqrl::render
