// Script commands of images and 2D drawing: loading and deleting IMG
// textures, sprites of IMG and MOVIE variables, and the shapes.
#include <string>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "interp/params.h"
#include "render/commands.h"
#include "render/draw2d.h"
#include "render/image.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;


// The handle of the IMG variable named by the next parameter.
int fetch_img_handle(Runtime& rt) {
    rt.scan.calculating = 0;
    interp::get_option(rt);
    const int slot = interp::search_img_variable_position(rt);
    return rt.vars.img.DATA[static_cast<size_t>(slot)];
}

// Loaded means the state at the handle is set: for a borrowed parameter that
// is the caller's slot.
bool loaded(const interp::MediaTable& t, int handle) {
    return handle >= 0 && handle < t.count() && t.IS_LOADED[static_cast<size_t>(handle)] != 0;
}

void release_img(Runtime& rt, int handle) {
    delete_image_texture(state(rt).image, handle);
    if (loaded(rt.vars.img, handle)) rt.vars.img.IS_LOADED[static_cast<size_t>(handle)] = 0;
}

void cmd_load_img(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const int handle = fetch_img_handle(rt);
    const std::string file = interp::fetch_raw_text(rt);
    // Only LOAD_IMG makes an IMG own a texture, so this is where dropping a
    // procedure's frame learns to free them.
    auto& release = rt.vars.release_resource[interp::KIND_IMG];
    if (!release) release = [&rt](int h) { delete_image_texture(state(rt).image, h); };

    if (loaded(rt.vars.img, handle)) release_img(rt, handle);
    rt.errors.qrl_img_error = 0;
    std::string error;
    // Reading the file through an enabled pack plugs in here, as the
    // SDL_RWops source of load_texture.
    const unsigned texture = load_texture(interp::find_media(rt, file), nullptr, error);
    if (texture == 0) {
        interp::recoverable(rt, "%s", error.c_str());
        rt.errors.qrl_img_error = 1;
        return;
    }
    set_image_texture(state(rt).image, handle, texture);
    rt.vars.img.IS_LOADED[static_cast<size_t>(handle)] = 1;
}

void cmd_delete_img(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int handle = fetch_img_handle(rt);
    if (loaded(rt.vars.img, handle)) release_img(rt, handle);
}

// What a sprite command draws: an image's texture or a movie's frame.
struct SpriteSource {
    bool is_movie = false;
    unsigned texture = 0;
    int movie_handle = -1;
};

// Empty variables are fatal even on a skipped frame, so this runs first.
SpriteSource fetch_sprite_source(Runtime& rt) {
    rt.scan.calculating = 0;
    interp::get_option(rt);
    const int slot = interp::search_texture_variable_position(rt);
    const std::string name = rt.scan.option;
    SpriteSource src;
    if (rt.vars.qrl_texture_type == 0) {
        const int handle = rt.vars.img.DATA[static_cast<size_t>(slot)];
        const std::vector<unsigned>& textures = state(rt).image.TEXTURE_IMG;
        if (!loaded(rt.vars.img, handle) || static_cast<size_t>(handle) >= textures.size())
            interp::fatal(rt, "Error: IMG variable %s is empty\n", name.c_str());
        src.texture = textures[static_cast<size_t>(handle)];
        return src;
    }
    const int handle = rt.vars.movie.DATA[static_cast<size_t>(slot)];
    if (!loaded(rt.vars.movie, handle)) interp::fatal(rt, "Error: movie variable %s is empty\n", name.c_str());
    src.is_movie = true;
    src.movie_handle = handle;
    return src;
}

void draw_sprite(Runtime& rt, const SpriteSource& src, double angle, int fx, int fy) {
    const auto& p = rt.scan.mparam;
    State& s = state(rt);
    if (!src.is_movie) {
        rotate_scaled_img(s, src.texture, p[1], p[2], p[3], p[4], angle, fx, fy);
        return;
    }
    // The one place a movie's status record reaches 2D drawing.
    MovieFrame frame;
    if (s.image.movie_frame && s.image.movie_frame(src.movie_handle, frame))
        rotate_scaled_movie(s, frame, p[1], p[2], p[3], p[4], angle, fx, fy);
}

template <int Fx, int Fy>
void cmd_draw_scaled(Runtime& rt) {
    interp::too_few_too_many(rt, 5);
    const SpriteSource src = fetch_sprite_source(rt);
    interp::get_parameters(rt, 4);
    draw_sprite(rt, src, 0, Fx, Fy);
}

template <int Fx, int Fy>
void cmd_rotate_scaled(Runtime& rt) {
    interp::too_few_too_many(rt, 6);
    const SpriteSource src = fetch_sprite_source(rt);
    interp::get_parameters(rt, 5);
    draw_sprite(rt, src, rt.scan.mparam[5], Fx, Fy);
}

const double* values(Runtime& rt, int n) {
    interp::too_few_too_many(rt, n);
    interp::get_parameters(rt, n);
    return rt.scan.mparam.data();
}

void cmd_point(Runtime& rt) {
    const double* p = values(rt, 2);
    point(state(rt), p[1], p[2]);
}

void cmd_line(Runtime& rt) {
    const double* p = values(rt, 4);
    line(state(rt), p[1], p[2], p[3], p[4]);
}

template <void (*Shape)(State&, double, double, double, double)>
void cmd_box(Runtime& rt) {
    const double* p = values(rt, 4);
    Shape(state(rt), p[1], p[2], p[3], p[4]);
}

template <void (*Shape)(State&, double, double, double)>
void cmd_round(Runtime& rt) {
    const double* p = values(rt, 3);
    Shape(state(rt), p[1], p[2], p[3]);
}

void cmd_set_point_size(Runtime& rt) {
    const double* p = values(rt, 1);
    set_point_size(state(rt), p[1]);
}

}  // namespace

const std::vector<interp::Command> image_commands = {
    {"LOAD_IMG", cmd_load_img},
    {"DELETE_IMG", cmd_delete_img},
    {"DRAW_SCALED_IMG", cmd_draw_scaled<1, 1>},
    {"DRAW_SCALED_IMG_H_FLIP", cmd_draw_scaled<-1, 1>},
    {"DRAW_SCALED_IMG_V_FLIP", cmd_draw_scaled<1, -1>},
    {"DRAW_SCALED_IMG_VH_FLIP", cmd_draw_scaled<-1, -1>},
    {"ROTATE_SCALED_IMG", cmd_rotate_scaled<1, 1>},
    {"ROTATE_SCALED_IMG_H_FLIP", cmd_rotate_scaled<-1, 1>},
    {"ROTATE_SCALED_IMG_V_FLIP", cmd_rotate_scaled<1, -1>},
    {"ROTATE_SCALED_IMG_VH_FLIP", cmd_rotate_scaled<-1, -1>},
    {"POINT", cmd_point},
    {"LINE", cmd_line},
    {"RECTANGLE", cmd_box<rectangle>},
    {"RECTFILL", cmd_box<rectfill>},
    {"CIRCLE", cmd_round<circle>},
    {"CIRCLEFILL", cmd_round<circlefill>},
    {"SET_POINT_SIZE", cmd_set_point_size},
};

}  // namespace runqrl::render
