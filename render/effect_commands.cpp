// Script commands of the screen effects and of picking.
#include <memory>

#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/effects.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

EffectsState& effects(Runtime& rt) { return state(rt).effects; }

// Writes a hit into the picking variable for as long as picking stays armed,
// however the tables change meanwhile: a slot that no longer exists is left
// alone, and a MATRIX keeps the elements it had when picking was armed.
std::function<void(int)> hit_writer(Runtime& rt, const interp::Target& t) {
    interp::Variables& vars = rt.vars;
    // A negative slot turns into a huge size_t here, so every bounds check below rejects it.
    const size_t slot = static_cast<size_t>(t.slot);
    switch (t.kind) {
        case interp::KIND_INT:
            return [&vars, slot](int id) {
                // The bounds check runs at each write, not once, because the integer table may
                // shrink while picking stays armed.
                if (slot < vars.VAR_INT.size()) vars.VAR_INT[slot] = id;
            };
        case interp::KIND_FLOAT:
            return [&vars, slot](int id) {
                if (slot < vars.VAR_FLOAT.size()) vars.VAR_FLOAT[slot] = id;
            };
        case interp::KIND_MATRIX: {
            if (t.element == nullptr || slot >= vars.matrix_p.size() || !vars.matrix_p[slot]) return nullptr;
            interp::MatrixData data = vars.matrix_p[slot];
            const auto index = t.element - data->data();
            // The element pointer becomes an offset into the matrix's storage. For example, a
            // pointer to its third value gives index 2, and a pointer outside the storage yields
            // no writer.
            if (index < 0 || static_cast<size_t>(index) >= data->size()) return nullptr;
            return [data, index](int id) { (*data)[static_cast<size_t>(index)] = id; };
        }
        default: return nullptr;
    }
}

void cmd_apply_light_glow(Runtime& rt) {
    const Values v = values(rt, 2);
    // with_frame_copy draws copies 1 to n-1. For example, n = 4 draws three copies, grown by
    // size/4, size/2 and 3size/4, at alpha 0.25, 0.125 and about 0.083; n = 1 draws none.
    apply_light_glow(state(rt), v.i(1), v.d(2));
}

void cmd_apply_fake_motion_blur(Runtime& rt) {
    const Values v = values(rt, 5);
    apply_fake_motion_blur(state(rt), v.i(1), v.d(2), v.d(3), v.d(4), v.d(5));
}

void cmd_set_fake_motion_blur_center(Runtime& rt) {
    const Values v = values(rt, 2);
    set_fake_motion_blur_center(state(rt), v.d(1), v.d(2));
}

void cmd_rain(Runtime& rt) {
    interp::too_few_too_many(rt, 5);
    const TextureSource src = fetch_texture(rt);
    // The texture parameter is fetched first, then the four numbers that follow it.
    interp::get_parameters(rt, 4);
    const Values v{rt};
    // The numbers are read even when the source has no picture; only the drawing is skipped.
    if (!src.shows) return;
    rain(state(rt), src.texture, v.d(1), v.d(2), v.d(3), v.d(4));
}

void cmd_set_raindrop_size(Runtime& rt) {
    const Values v = values(rt, 2);
    set_raindrop_size(effects(rt), v.d(1), v.d(2));
}

void cmd_set_raindrops_number(Runtime& rt) {
    const Values v = values(rt, 1);
    // Values at or below zero, and NaN, give no drops; larger values stop at kMaxRaindrops.
    set_raindrops_number(effects(rt), v.d(1));
}

void cmd_set_wind_force(Runtime& rt) {
    const Values v = values(rt, 2);
    set_wind_force(effects(rt), v.d(1), v.d(2));
}

void cmd_enable_selection(Runtime& rt) {
    const Values v = outputs_then_values(rt, 3, 1);
    const interp::ScanState& st = rt.scan;
    // The first parameter is the variable that receives hit ids. Parameters 2 and 3 are the pick
    // point in working units, and condition 1 lets selection_pass run.
    arm_selection(rt, interp::Target{st.typeparam[1], st.mposition[1], st.typeparamatrix[1]}, v.i(2), v.i(3), 1);
}

void cmd_set_selection_size(Runtime& rt) {
    const Values v = values(rt, 2);
    set_selection_size(effects(rt), v.d(1), v.d(2));
}

void cmd_disable_selection(Runtime& rt) {
    interp::too_few_too_many(rt, 0);
    disable_selection(effects(rt));
}

void cmd_set_selection_id(Runtime& rt) {
    const Values v = values(rt, 1);
    set_selection_id(effects(rt), v.i(1));
}

}  // namespace

void arm_selection(Runtime& rt, const interp::Target& variable, int x, int y, int condition) {
    // Re-arming while already armed resets the nearest depth to 1000, so the next pass's first hit
    // is written, and the new writer replaces the old one.
    enable_selection(effects(rt), x, y, condition, hit_writer(rt, variable));
}

// Declared extern here so the table has external linkage for the registration.
extern const std::vector<interp::Command> effect_commands;
// Each entry's last number equals the parameter count its handler checks.
const std::vector<interp::Command> effect_commands = {
    {"APPLY_LIGHT_GLOW", cmd_apply_light_glow, false, 2},
    {"APPLY_FAKE_MOTION_BLUR", cmd_apply_fake_motion_blur, false, 5},
    {"SET_FAKE_MOTION_BLUR_CENTER", cmd_set_fake_motion_blur_center, false, 2},
    {"RAIN", cmd_rain, false, 5},
    {"SET_RAINDROP_SIZE", cmd_set_raindrop_size, false, 2},
    {"SET_RAINDROPS_NUMBER", cmd_set_raindrops_number, false, 1},
    {"SET_WIND_FORCE", cmd_set_wind_force, false, 2},
    {"ENABLE_SELECTION", cmd_enable_selection, false, 3},
    {"SET_SELECTION_SIZE", cmd_set_selection_size, false, 2},
    {"DISABLE_SELECTION", cmd_disable_selection, false, 0},
    {"SET_SELECTION_ID", cmd_set_selection_id, false, 1},
};

}  // namespace runqrl::render
