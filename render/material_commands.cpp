// Script commands of colour, material, lights, textures, blending, faces and
// fog: parameter checks and word choices, then the material engine.
#include <cmath>
#include <string>
#include <string_view>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/material.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

void none(Runtime& rt) { interp::too_few_too_many(rt, 0); }

// The one word parameter, upper-cased, and its index in `words`; -1 when it is none of them.
template <size_t N>
int word_choice(Runtime& rt, const std::string_view (&words)[N]) {
    // Takes exactly one word. The index it returns is the word's position in `words`, and callers
    // pass it on unchanged as the engine's mode number. For example, "multiply" is upper-cased to
    // "MULTIPLY", found at index 2, and becomes blend mode 2.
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
    // Parameters are indexed from 1, so v[1], v[2] and v[3] become r, g and b; whether they are
    // clamped is up to Set, which for colours clamps to 0..1 and for specular does not.
    const Values v = values(rt, 3);
    Set(state(rt), v[1], v[2], v[3]);
}

template <void (*Set)(State&, float)>
void cmd_one(Runtime& rt) {
    // Shared by SET_OPACITY, SET_SHININESS and SET_FOG_DENSITY, each of which takes its single
    // number as a float.
    const Values v = values(rt, 1);
    Set(state(rt), v[1]);
}

// ---- lights

template <bool On>
void cmd_lighting(Runtime& rt) {
    // Used by each parameterless command in this file, and always before that command changes any
    // state.
    none(rt);
    set_lighting(state(rt), On);
}

template <void (*Set)(State&, int)>
void cmd_light(Runtime& rt) {
    // The light number is read as an int. The engine ignores any number outside 0..7, so no range
    // check is done here.
    const Values v = values(rt, 1);
    Set(state(rt), v.i(1));
}

template <void (*Set)(State&, int, float, float, float)>
void cmd_light_values(Runtime& rt) {
    // Also serves POINTLIGHT, where the three floats are the direction x, y, z rather than a
    // colour.
    const Values v = values(rt, 4);
    Set(state(rt), v.i(1), v[2], v[3], v[4]);
}

// ---- textures

template <void (*Use)(State&, unsigned)>
void cmd_set_texture(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const TextureSource src = fetch_texture(rt, "MOVIE");
    // When the source has nothing to show, Use is not called, so the texture and texture matrix
    // set earlier stay as they were.
    if (src.shows) Use(state(rt), src.texture);
}

void cmd_disable_texture(Runtime& rt) {
    none(rt);
    texture_off(state(rt));
}

void cmd_set_texture_repeat(Runtime& rt) {
    const Values v = values(rt, 2);
    // Negative repeats are made positive, so (-2, 3) becomes (2, 3). With store set, later
    // SET_TEXTURE calls rebuild their matrix from this repeat.
    set_texture_repeat(state(rt), std::fabs(v[1]), std::fabs(v[2]), true);
}

void cmd_set_texture_roll(Runtime& rt) {
    const Values v = values(rt, 2);
    // The offsets are read in double precision and negated, so (0.25, 1.5) reaches the engine as
    // (-0.25, -1.5); only their fractional parts are kept there.
    set_texture_roll(state(rt), -v.d(1), -v.d(2));
}

// ---- blending and faces

void cmd_set_blend_mode(Runtime& rt) {
    static constexpr std::string_view modes[] = {"ALPHA", "ADD", "MULTIPLY"};
    const int mode = word_choice(rt, modes);
    // Indices 0, 1 and 2 are the engine's alpha, add and multiply; any other word is reported as
    // an invalid blend mode.
    if (mode < 0) interp::fatal(rt, "Error: Invalid BLEND MODE\n");
    set_blend_mode(state(rt), mode);
}

template <unsigned char Sides>
void cmd_two_sides(Runtime& rt) {
    none(rt);
    // Written straight into the material state without an engine call; the frame passes pick it up
    // when they next read the state.
    state(rt).material.qrl2sides = Sides;
}

void cmd_set_face_orientation(Runtime& rt) {
    static constexpr std::string_view faces[] = {"INSIDE", "OUTSIDE"};
    const int orientation = word_choice(rt, faces);
    if (orientation < 0)
        interp::fatal(rt, "Error: Command SET_FACE_ORIENTATION accepts only INSIDE or OUTSIDE parameters\n");
    // Index 0 for INSIDE and 1 for OUTSIDE matches the coding of qrlorientation.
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
    // Indices 0, 1 and 2 are the numbers set_fog_type takes for EXP, EXP2 and LINEAR.
    set_fog_type(state(rt), type);
}

void cmd_set_fog_fromto(Runtime& rt) {
    const Values v = values(rt, 2);
    // The range is passed on unchecked and also switches the fog to linear.
    set_fog_fromto(state(rt), v[1], v[2]);
}

}  // namespace

// A const table at namespace scope has internal linkage by default, so this extern declaration is
// what lets other files link to it. In each entry the last field equals the count that the handler
// checks, for example 3 for SET_COLOR with values(rt, 3).
extern const std::vector<interp::Command> material_commands;
const std::vector<interp::Command> material_commands = {
    {"SET_COLOR", cmd_rgb<set_color>, false, 3},
    {"SET_OPACITY", cmd_one<set_opacity>, false, 1},
    {"SET_SPECULAR", cmd_rgb<set_specular>, false, 3},
    {"SET_SHININESS", cmd_one<set_shininess>, false, 1},
    {"SET_AMBIENT_LIGHT", cmd_rgb<set_ambient_light>, false, 3},
    {"ENABLE_LIGHTING", cmd_lighting<true>, false, 0},
    {"DISABLE_LIGHTING", cmd_lighting<false>, false, 0},
    {"ENABLE_LIGHT", cmd_light<light_on>, false, 1},
    {"DISABLE_LIGHT", cmd_light<light_off>, false, 1},
    {"SET_LIGHT_COLOR", cmd_light_values<set_light_color>, false, 4},
    {"SET_LIGHT_SPECULAR", cmd_light_values<set_light_specular>, false, 4},
    {"POINTLIGHT", cmd_light_values<pointlight>, false, 4},
    {"SET_TEXTURE", cmd_set_texture<set_texture>, false, 1},
    {"SET_TEXTURE_H_FLIP", cmd_set_texture<set_texture_h_flip>, false, 1},
    {"SET_TEXTURE_V_FLIP", cmd_set_texture<set_texture_v_flip>, false, 1},
    {"SET_TEXTURE_VH_FLIP", cmd_set_texture<set_texture_vh_flip>, false, 1},
    {"DISABLE_TEXTURE", cmd_disable_texture, false, 0},
    {"SET_TEXTURE_REPEAT", cmd_set_texture_repeat, false, 2},
    {"SET_TEXTURE_ROLL", cmd_set_texture_roll, false, 2},
    {"SET_BLEND_MODE", cmd_set_blend_mode, false, 1},
    {"ENABLE_TWO_SIDES", cmd_two_sides<1>, false, 0},
    {"DISABLE_TWO_SIDES", cmd_two_sides<0>, false, 0},
    {"SET_FACE_ORIENTATION", cmd_set_face_orientation, false, 1},
    {"ENABLE_FOG", cmd_fog<true>, false, 0},
    {"DISABLE_FOG", cmd_fog<false>, false, 0},
    {"SET_FOG_TYPE", cmd_set_fog_type, false, 1},
    {"SET_FOG_COLOR", cmd_rgb<set_fog_color>, false, 3},
    {"SET_FOG_FROMTO", cmd_set_fog_fromto, false, 2},
    {"SET_FOG_DENSITY", cmd_one<set_fog_density>, false, 1},
};

}  // namespace runqrl::render
