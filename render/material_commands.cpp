// Script commands of colour, material, lights, textures, blending, faces and
// fog: parameter checks and word choices, then the material engine.
#include <cmath>
#include <string>
#include <string_view>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/commands.h"
#include "render/material.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

float param(const Runtime& rt, int k) { return static_cast<float>(rt.scan.mparam[k]); }
// A light number: truncated; one too large for an int matches no light.
int light_param(const Runtime& rt, int k) { return interp::to_int32(rt.scan.mparam[k]); }

void values(Runtime& rt, int n) {
    interp::too_few_too_many(rt, n);
    interp::get_parameters(rt, n);
}

void none(Runtime& rt) { interp::too_few_too_many(rt, 0); }

// The one word parameter, upper-cased, and its index in `words`; -1 when it is none of them.
template <size_t N>
int word_choice(Runtime& rt, const std::string_view (&words)[N]) {
    interp::too_few_too_many(rt, 1);
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::upper_option(rt);
    for (size_t i = 0; i < N; ++i)
        if (rt.scan.option == words[i]) return static_cast<int>(i);
    return -1;
}

// ---- colour and material

template <void (*Set)(State&, float, float, float)>
void cmd_rgb(Runtime& rt) {
    values(rt, 3);
    Set(state(rt), param(rt, 1), param(rt, 2), param(rt, 3));
}

template <void (*Set)(State&, float)>
void cmd_one(Runtime& rt) {
    values(rt, 1);
    Set(state(rt), param(rt, 1));
}

// ---- lights

template <bool On>
void cmd_lighting(Runtime& rt) {
    none(rt);
    set_lighting(state(rt), On);
}

template <void (*Set)(State&, int)>
void cmd_light(Runtime& rt) {
    values(rt, 1);
    Set(state(rt), light_param(rt, 1));
}

template <void (*Set)(State&, int, float, float, float)>
void cmd_light_values(Runtime& rt) {
    values(rt, 4);
    Set(state(rt), light_param(rt, 1), param(rt, 2), param(rt, 3), param(rt, 4));
}

// ---- textures

// The texture a texture variable holds now, or false when it holds none to
// use; an empty variable is fatal.
bool texture_of(Runtime& rt, unsigned& texture) {
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_texture_variable_position(rt);
    const std::string name = rt.scan.option;
    const bool is_img = rt.vars.qrl_texture_type == 0;
    const interp::MediaTable& table = is_img ? rt.vars.img : rt.vars.movie;
    const int handle = table.DATA[static_cast<size_t>(slot)];
    const bool loaded = handle >= 0 && static_cast<size_t>(handle) < table.IS_LOADED.size() &&
                        table.IS_LOADED[static_cast<size_t>(handle)] != 0;
    if (is_img) {
        const std::vector<unsigned>& textures = state(rt).image.TEXTURE_IMG;
        if (!loaded || static_cast<size_t>(handle) >= textures.size())
            interp::fatal(rt, "Error: IMG variable %s is empty\n", name.c_str());
        texture = textures[static_cast<size_t>(handle)];
        return true;
    }
    if (!loaded) interp::fatal(rt, "Error: MOVIE variable %s is empty\n", name.c_str());
    // A loaded movie lends its frame's texture once movies can report it;
    // until its status names one the current texture stays as it is.
    return false;
}

template <void (*Use)(State&, unsigned)>
void cmd_set_texture(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    unsigned texture = 0;
    if (texture_of(rt, texture)) Use(state(rt), texture);
}

void cmd_disable_texture(Runtime& rt) {
    none(rt);
    texture_off(state(rt));
}

void cmd_set_texture_repeat(Runtime& rt) {
    values(rt, 2);
    set_texture_repeat(state(rt), std::fabs(param(rt, 1)), std::fabs(param(rt, 2)), true);
}

void cmd_set_texture_roll(Runtime& rt) {
    values(rt, 2);
    set_texture_roll(state(rt), -rt.scan.mparam[1], -rt.scan.mparam[2]);
}

// ---- blending and faces

void cmd_set_blend_mode(Runtime& rt) {
    static constexpr std::string_view modes[] = {"ALPHA", "ADD", "MULTIPLY"};
    const int mode = word_choice(rt, modes);
    if (mode < 0) interp::fatal(rt, "Error: Invalid BLEND MODE\n");
    set_blend_mode(state(rt), mode);
}

template <unsigned char Sides>
void cmd_two_sides(Runtime& rt) {
    none(rt);
    state(rt).material.qrl2sides = Sides;
}

void cmd_set_face_orientation(Runtime& rt) {
    static constexpr std::string_view faces[] = {"INSIDE", "OUTSIDE"};
    const int orientation = word_choice(rt, faces);
    if (orientation < 0)
        interp::fatal(rt, "Error: Command SET_FACE_ORIENTATION accepts only INSIDE or OUTSIDE parameters\n");
    state(rt).material.qrlorientation = orientation;
}

// ---- fog

template <bool On>
void cmd_fog(Runtime& rt) {
    none(rt);
    if (On) enable_fog(state(rt));
    else disable_fog(state(rt));
}

void cmd_set_fog_type(Runtime& rt) {
    static constexpr std::string_view types[] = {"EXP", "EXP2", "LINEAR"};
    const int type = word_choice(rt, types);
    if (type < 0) interp::fatal(rt, "Error: Invalid fog type. The type can be: EXP, EXP2 or LINEAR.\n");
    set_fog_type(state(rt), type);
}

void cmd_set_fog_fromto(Runtime& rt) {
    values(rt, 2);
    set_fog_fromto(state(rt), param(rt, 1), param(rt, 2));
}

}  // namespace

extern const std::vector<interp::Command> material_commands;
const std::vector<interp::Command> material_commands = {
    {"SET_COLOR", cmd_rgb<QRL_SetColor>},
    {"SET_OPACITY", cmd_one<set_opacity>},
    {"SET_SPECULAR", cmd_rgb<set_specular>},
    {"SET_SHININESS", cmd_one<set_shininess>},
    {"SET_AMBIENT_LIGHT", cmd_rgb<QRL_SetAmbientLight>},
    {"ENABLE_LIGHTING", cmd_lighting<true>},
    {"DISABLE_LIGHTING", cmd_lighting<false>},
    {"ENABLE_LIGHT", cmd_light<light_on>},
    {"DISABLE_LIGHT", cmd_light<light_off>},
    {"SET_LIGHT_COLOR", cmd_light_values<set_light_color>},
    {"SET_LIGHT_SPECULAR", cmd_light_values<set_light_specular>},
    {"POINTLIGHT", cmd_light_values<pointlight>},
    {"SET_TEXTURE", cmd_set_texture<set_texture>},
    {"SET_TEXTURE_H_FLIP", cmd_set_texture<set_texture_h_flip>},
    {"SET_TEXTURE_V_FLIP", cmd_set_texture<set_texture_v_flip>},
    {"SET_TEXTURE_VH_FLIP", cmd_set_texture<set_texture_vh_flip>},
    {"DISABLE_TEXTURE", cmd_disable_texture},
    {"SET_TEXTURE_REPEAT", cmd_set_texture_repeat},
    {"SET_TEXTURE_ROLL", cmd_set_texture_roll},
    {"SET_BLEND_MODE", cmd_set_blend_mode},
    {"ENABLE_TWO_SIDES", cmd_two_sides<1>},
    {"DISABLE_TWO_SIDES", cmd_two_sides<0>},
    {"SET_FACE_ORIENTATION", cmd_set_face_orientation},
    {"ENABLE_FOG", cmd_fog<true>},
    {"DISABLE_FOG", cmd_fog<false>},
    {"SET_FOG_TYPE", cmd_set_fog_type},
    {"SET_FOG_COLOR", cmd_rgb<set_fog_color>},
    {"SET_FOG_FROMTO", cmd_set_fog_fromto},
    {"SET_FOG_DENSITY", cmd_one<set_fog_density>},
};

}  // namespace runqrl::render
