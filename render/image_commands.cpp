// Script commands of images and 2D drawing: loading and deleting IMG
// textures, sprites of IMG and MOVIE variables, and the shapes.
#include <string>

#include "interp/errors.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/draw2d.h"
#include "render/image.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

// The handle of the IMG variable named by the next parameter.
int fetch_img_handle(Runtime& rt) {
    // The parameter is read raw so that get_option leaves the variable's name in the scanner for
    // search_img_variable_position to find. The slot it returns indexes DATA, which holds the
    // handle, not the texture.
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_img_variable_position(rt);
    return rt.vars.img.DATA[static_cast<size_t>(slot)];
}

// Sprites of the texture may still be queued; so may some that a new
// texture's binding would disturb.
void release_img(Runtime& rt, int handle) {
    // The flush must come before the delete, so that sprites queued with this texture are drawn
    // while it still exists.
    flush_sprites(state(rt));
    delete_image_texture(state(rt).image, handle);
    if (rt.vars.img.loaded(handle)) rt.vars.img.IS_LOADED[static_cast<size_t>(handle)] = 0;
}

// Takes two parameters: the IMG variable and the file name. It installs the frame-release hook,
// frees any texture the handle already holds, and then loads from the packs or from the media
// path. On failure it sets the error flag and reports a recoverable error; on success it stores
// the texture and marks the handle loaded.
void cmd_load_img(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const int handle = fetch_img_handle(rt);
    const std::string file = interp::fetch_raw_text(rt);
    // Only LOAD_IMG makes an IMG own a texture, so this is where dropping a
    // procedure's frame learns to free them.
    auto& release = rt.vars.release_resource[interp::KIND_IMG];
    // The hook is installed only once, while it is still empty. It captures the runtime by
    // reference.
    if (!release)
        release = [&rt](int h) {
            flush_sprites(state(rt));
            delete_image_texture(state(rt).image, h);
        };

    // set_image_texture replaces nothing, so a handle that is already loaded gives up its old
    // texture first.
    if (rt.vars.img.loaded(handle)) release_img(rt, handle);
    rt.errors.qrl_img_error = 0;
    std::string error;
    // load_texture binds the new texture, and that binding would disturb sprites still queued, so
    // they are drawn first.
    flush_sprites(state(rt));
    unsigned texture = 0;
    if (interp::packs_enabled(rt)) {
        // The flag is 1 while open_media_in_packs may report a missing file. It stays 1 when the
        // entry is not found.
        rt.errors.qrl_img_error = 1;
        SDL_RWops* entry = interp::open_media_in_packs(rt, file, "\nError: Can't find %s file\n");
        if (entry == nullptr) return;
        rt.errors.qrl_img_error = 0;
        // load_texture closes the pack entry and types it by the file's name.
        texture = load_texture(file, entry, error);
    } else {
        texture = load_texture(interp::find_media(rt, file), nullptr, error);
    }
    if (texture == 0) {
        // Set first: without catching, reporting does not return.
        rt.errors.qrl_img_error = 1;
        interp::recoverable(rt, "%s", error.c_str());
        return;
    }
    set_image_texture(state(rt).image, handle, texture);
    rt.vars.img.IS_LOADED[static_cast<size_t>(handle)] = 1;
}

void cmd_delete_img(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int handle = fetch_img_handle(rt);
    if (rt.vars.img.loaded(handle)) release_img(rt, handle);
}

// Empty variables are fatal even on a skipped frame, so the source is
// fetched before anything is drawn.
void draw_sprite(Runtime& rt, const TextureSource& src, double angle, int fx, int fy) {
    // p[1] to p[4] are the four numbers fetched after the texture. A movie that shows no frame
    // draws nothing and is not an error. An IMG source always has shows set.
    const auto& p = rt.scan.mparam;
    State& s = state(rt);
    if (!src.is_movie) rotate_scaled_img(s, src.texture, p[1], p[2], p[3], p[4], angle, fx, fy);
    else if (src.shows) rotate_scaled_movie(s, src.frame, p[1], p[2], p[3], p[4], angle, fx, fy);
}

// Fx and Fy are 1 or -1 and are passed on as the horizontal and vertical flip. The angle is 0.
template <int Fx, int Fy>
void cmd_draw_scaled(Runtime& rt) {
    interp::too_few_too_many(rt, 5);
    const TextureSource src = fetch_texture(rt);
    interp::get_parameters(rt, 4);
    draw_sprite(rt, src, 0, Fx, Fy);
}

template <int Fx, int Fy>
void cmd_rotate_scaled(Runtime& rt) {
    interp::too_few_too_many(rt, 6);
    const TextureSource src = fetch_texture(rt);
    interp::get_parameters(rt, 5);
    // The fifth number, after the texture, is the rotation angle.
    draw_sprite(rt, src, rt.scan.mparam[5], Fx, Fy);
}

void cmd_point(Runtime& rt) {
    const Values v = values(rt, 2);
    point(state(rt), v.d(1), v.d(2));
}

void cmd_line(Runtime& rt) {
    const Values v = values(rt, 4);
    line(state(rt), v.d(1), v.d(2), v.d(3), v.d(4));
}

// The table picks rectangle or rectfill for Shape, so both commands share this body.
template <void (*Shape)(State&, double, double, double, double)>
void cmd_box(Runtime& rt) {
    const Values v = values(rt, 4);
    Shape(state(rt), v.d(1), v.d(2), v.d(3), v.d(4));
}

template <void (*Shape)(State&, double, double, double)>
void cmd_round(Runtime& rt) {
    const Values v = values(rt, 3);
    Shape(state(rt), v.d(1), v.d(2), v.d(3));
}

void cmd_set_point_size(Runtime& rt) {
    const Values v = values(rt, 1);
    set_point_size(state(rt), v.d(1));
}

}  // namespace

// qrl_texture_type, read after the search, tells whether the slot belongs to a MOVIE variable
// (nonzero) or an IMG variable. The name is copied for the error messages. An empty variable is
// fatal. A loaded movie that shows no frame only sets shows to false.
TextureSource fetch_texture(Runtime& rt, const char* movie_word) {
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_texture_variable_position(rt);
    const std::string name = rt.scan.option;
    TextureSource src;
    src.is_movie = rt.vars.qrl_texture_type != 0;
    const interp::MediaTable& t = src.is_movie ? rt.vars.movie : rt.vars.img;
    const int handle = t.DATA[static_cast<size_t>(slot)];
    if (!src.is_movie) {
        const std::vector<unsigned>& textures = state(rt).image.TEXTURE_IMG;
        // The handle is bounds-checked before it indexes TEXTURE_IMG. A texture name of 0 counts
        // as empty.
        if (!t.loaded(handle) || static_cast<size_t>(handle) >= textures.size() ||
            textures[static_cast<size_t>(handle)] == 0)
            interp::fatal(rt, "Error: IMG variable %s is empty\n", name.c_str());
        src.shows = true;
        src.texture = textures[static_cast<size_t>(handle)];
        return src;
    }
    if (!t.loaded(handle)) interp::fatal(rt, "Error: %s variable %s is empty\n", movie_word, name.c_str());
    src.shows = showing_frame(state(rt).image, handle, src.frame);
    // shows implies that frame_shown accepted the frame, so its texture is not -1 when it is cast.
    if (src.shows) src.texture = static_cast<unsigned>(src.frame.texture);
    return src;
}

// Each count here matches the one the handler passes to too_few_too_many. In each flip name, H
// puts -1 in the first template argument and V puts it in the second.
const std::vector<interp::Command> image_commands = {
    {"LOAD_IMG", cmd_load_img, false, 2},
    {"DELETE_IMG", cmd_delete_img, false, 1},
    {"DRAW_SCALED_IMG", cmd_draw_scaled<1, 1>, false, 5},
    {"DRAW_SCALED_IMG_H_FLIP", cmd_draw_scaled<-1, 1>, false, 5},
    {"DRAW_SCALED_IMG_V_FLIP", cmd_draw_scaled<1, -1>, false, 5},
    {"DRAW_SCALED_IMG_VH_FLIP", cmd_draw_scaled<-1, -1>, false, 5},
    {"ROTATE_SCALED_IMG", cmd_rotate_scaled<1, 1>, false, 6},
    {"ROTATE_SCALED_IMG_H_FLIP", cmd_rotate_scaled<-1, 1>, false, 6},
    {"ROTATE_SCALED_IMG_V_FLIP", cmd_rotate_scaled<1, -1>, false, 6},
    {"ROTATE_SCALED_IMG_VH_FLIP", cmd_rotate_scaled<-1, -1>, false, 6},
    {"POINT", cmd_point, false, 2},
    {"LINE", cmd_line, false, 4},
    {"RECTANGLE", cmd_box<rectangle>, false, 4},
    {"RECTFILL", cmd_box<rectfill>, false, 4},
    {"CIRCLE", cmd_round<circle>, false, 3},
    {"CIRCLEFILL", cmd_round<circlefill>, false, 3},
    {"SET_POINT_SIZE", cmd_set_point_size, false, 1},
};

}  // namespace runqrl::render
