// Script commands of fonts and text: loading and deleting FONT variables,
// 2D text and values, text in the scene, measuring, alignment and resolution.
#include <cmath>
#include <string>

#include "interp/errors.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/font.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

// The handle of the FONT variable named by the next parameter.
int fetch_font_handle(Runtime& rt) {
    // The name is read in raw mode and stays in rt.scan.option afterwards, which fetch_font quotes
    // in its error when the variable holds no font.
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_media_variable_position(rt, interp::KIND_FONT, rt.scan.option);
    // The variable's slot leads through DATA to the handle that indexes FontState::fonts.
    return rt.vars.font.DATA[static_cast<size_t>(slot)];
}

// The loaded flag is cleared only when it was set, so an unloaded handle just has whatever
// FontState holds freed.
void release_font(Runtime& rt, int handle) {
    free_font(state(rt).font, handle);
    if (rt.vars.font.loaded(handle)) rt.vars.font.IS_LOADED[static_cast<size_t>(handle)] = 0;
}

void cmd_load_font(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const int handle = fetch_font_handle(rt);
    const std::string file = interp::fetch_raw_text(rt);
    // Only LOAD_FONT makes a FONT own glyphs, so this is where dropping a
    // procedure's frame learns to free them.
    auto& release = rt.vars.release_resource[interp::KIND_FONT];
    // Installed once and capturing rt by reference, so the runtime must outlive every frame that
    // may call the hook.
    if (!release) release = [&rt](int h) { free_font(state(rt).font, h); };

    // A reload frees the old glyphs first, so a failed load leaves the variable empty, not holding
    // the previous font.
    if (rt.vars.font.loaded(handle)) release_font(rt, handle);
    rt.errors.qrl_font_error = 0;
    // Making the glyphs binds textures under any sprites still queued.
    flush_sprites(state(rt));
    std::string error;
    // With packs the error flag is raised before the lookup, so a missing entry returns with
    // qrl_font_error = 1 and no message; otherwise find_media gives the path that load_font checks
    // for existence.
    if (interp::packs_enabled(rt)) {
        rt.errors.qrl_font_error = 1;
        SDL_RWops* entry = interp::open_media_in_packs(rt, file);
        if (entry == nullptr) return;
        rt.errors.qrl_font_error = 0;
        error = load_font(state(rt).font, handle, file, entry);
    } else {
        error = load_font(state(rt).font, handle, interp::find_media(rt, file), nullptr);
    }
    // On failure IS_LOADED stays 0, so later uses of this variable report it as empty.
    if (!error.empty()) {
        rt.errors.qrl_font_error = 1;
        interp::recoverable(rt, "%s", error.c_str());
        return;
    }
    // Set only after load_font succeeded, keeping the variable's flag in step with the non-null
    // entry in FontState.
    rt.vars.font.IS_LOADED[static_cast<size_t>(handle)] = 1;
}

void cmd_delete_font(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int handle = fetch_font_handle(rt);
    if (rt.vars.font.loaded(handle)) release_font(rt, handle);
}

void cmd_draw_text(Runtime& rt) {
    interp::too_few_too_many(rt, 5);
    const Font& font = fetch_font(rt);
    interp::get_parameters(rt, 3);
    const auto& p = rt.scan.mparam;
    // mparam is 1-based here: DRAW_TEXT f, 10, 20, 16, "hi" gives x = 10, y = 20, h = 16.
    const double x = p[1], y = p[2], h = p[3];
    const std::string text = interp::fetch_text(rt);
    draw_text(state(rt), font, x, y, h, text);
}

template <bool Fraction>
void cmd_show_value(Runtime& rt) {
    interp::too_few_too_many(rt, 5);
    const Font& font = fetch_font(rt);
    interp::get_parameters(rt, 4);
    const Values v{rt};
    // Fraction chooses "%f" of the value or "%d" of its integer form; SHOW_VALUEF with 2.5 shows
    // "2.500000".
    const std::string text = Fraction ? interp::format("%f", v.d(4)) : interp::format("%d", v.i(4));
    draw_text(state(rt), font, v.d(1), v.d(2), v.d(3), text);
}

void cmd_get_text_width(Runtime& rt) {
    interp::too_few_too_many(rt, 4);
    const interp::Target target = interp::fetch_target(rt);
    const Font& font = fetch_font(rt);
    const double h = interp::fetch_value(rt);
    const std::string text = interp::fetch_text(rt);
    // Truncated before storing: height 16 with glyph ratios 0.5 and 0.6 gives 8 + 9.6 = 17.6,
    // stored as 17.
    interp::store_to(rt, target, std::trunc(get_text_width(font, text, h)));
}

void cmd_text_plane(Runtime& rt) {
    interp::too_few_too_many(rt, 3);
    const Font& font = fetch_font(rt);
    const double h = interp::fetch_value(rt);
    const std::string text = interp::fetch_text(rt);
    text_plane(state(rt), font, h, text);
}

template <bool (*Set)(FontState&, std::string_view)>
void cmd_set_alignment(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::qrl_get_string(rt, rt.scan.option);
    // An unknown word is fatal, and set_style leaves the style as it was.
    if (!Set(state(rt).font, rt.scan.option)) interp::fatal(rt, "Error: Invalid ALIGN MODE\n");
}

void cmd_set_font_dpi(Runtime& rt) {
    // NaN is ignored and other values truncated and clamped, so 200.7 becomes 128; only fonts
    // loaded afterwards use the new size.
    const Values v = values(rt, 1);
    set_font_dpi(state(rt).font, v.d(1));
}

}  // namespace

const Font& fetch_font(Runtime& rt) {
    const int handle = fetch_font_handle(rt);
    // Both the variable's loaded flag and a non-null font in FontState are required.
    const Font* font = rt.vars.font.loaded(handle) ? font_at(state(rt).font, handle) : nullptr;
    if (font == nullptr) interp::fatal(rt, "Error: FONT variable %s is empty\n", rt.scan.option.c_str());
    return *font;
}

// The trailing counts equal the parameter counts each handler asks for.
const std::vector<interp::Command> font_commands = {
    {"LOAD_FONT", cmd_load_font, false, 2},
    {"DELETE_FONT", cmd_delete_font, false, 1},
    {"DRAW_TEXT", cmd_draw_text, false, 5},
    {"SHOW_VALUE", cmd_show_value<false>, false, 5},
    {"SHOW_VALUEF", cmd_show_value<true>, false, 5},
    {"GET_TEXT_WIDTH", cmd_get_text_width, false, 4},
    {"TEXT_PLANE", cmd_text_plane, false, 3},
    {"SET_TEXT_HORIZONTAL_ALIGNMENT", cmd_set_alignment<set_text_horizontal_alignment>, false, 1},
    {"SET_TEXT_VERTICAL_ALIGNMENT", cmd_set_alignment<set_text_vertical_alignment>, false, 1},
    {"SET_FONT_DPI", cmd_set_font_dpi, false, 1},
};

}  // namespace runqrl::render
