// Script commands of the solid primitives and the subdivision level:
// parameter checks, then the engine.
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "render/command_params.h"
#include "render/commands.h"
#include "render/primitives.h"
#include "render/state.h"

namespace runqrl::render {

namespace {

using interp::Runtime;

GeometryCache& cache(Runtime& rt) { return state(rt).geometry; }

// A command whose parameters are all sizes, passed as floats.
template <auto Draw, int N>
void cmd_sized(Runtime& rt) {
    // Only the if constexpr branch matching N is instantiated, so Draw only has to accept N
    // floats. THICK_TUBE, with N = 3, calls Draw(s, cache, v[1], v[2], v[3]).
    Values v = values(rt, N);
    State& s = state(rt);
    if constexpr (N == 1) Draw(s, cache(rt), v[1]);
    if constexpr (N == 2) Draw(s, cache(rt), v[1], v[2]);
    if constexpr (N == 3) Draw(s, cache(rt), v[1], v[2], v[3]);
}

// A regular prism or pyramid: sizes, then the count of sides.
template <auto Draw, int N>
void cmd_regular(Runtime& rt) {
    // The last parameter, the count of sides, is read as a double with v.d(N), while the earlier
    // sizes stay floats. PYRAMID_TRUNK, with N = 4, passes three sizes and then the sides.
    Values v = values(rt, N);
    State& s = state(rt);
    if constexpr (N == 2) Draw(s, cache(rt), v[1], v.d(2));
    if constexpr (N == 3) Draw(s, cache(rt), v[1], v[2], v.d(3));
    if constexpr (N == 4) Draw(s, cache(rt), v[1], v[2], v[3], v.d(4));
}

void cmd_cube(Runtime& rt) {
    Values v = values(rt, 1);
    // One size is repeated for all three edges, so CUBE 2 draws the same as BOX 2, 2, 2.
    primitive_box(state(rt), cache(rt), v[1], v[1], v[1]);
}

void cmd_set_subdivision_level(Runtime& rt) {
    Values v = values(rt, 1);
    // The level is read as a double and goes to the material state, where qrlsubdivide starts at
    // 20; no geometry is drawn by this command.
    set_subdivision_level(state(rt).material, v.d(1));
}

}  // namespace

// Declared extern here so the table has external linkage for the registration.
extern const std::vector<interp::Command> primitive_commands;
// Each entry's parameter count matches the N of its template, and CUBE and SET_SUBDIVISION_LEVEL
// each take one parameter.
const std::vector<interp::Command> primitive_commands = {
    {"SPHERE", cmd_sized<primitive_sphere, 1>, false, 1},
    {"CYLINDER", cmd_sized<primitive_cylinder, 2>, false, 2},
    {"TUBE", cmd_sized<primitive_tube, 2>, false, 2},
    {"THICK_TUBE", cmd_sized<primitive_thick_tube, 3>, false, 3},
    {"CONE", cmd_sized<primitive_cone, 2>, false, 2},
    {"CONE_TRUNK", cmd_sized<primitive_cone_trunk, 3>, false, 3},
    {"FUNNEL", cmd_sized<primitive_funnel, 3>, false, 3},
    {"PRISM", cmd_regular<primitive_prism, 3>, false, 3},
    {"PYRAMID", cmd_regular<primitive_pyramid, 3>, false, 3},
    {"PYRAMID_TRUNK", cmd_regular<primitive_pyramid_trunk, 4>, false, 4},
    {"HUNGRY_TRUNK", cmd_regular<primitive_hungry_trunk, 4>, false, 4},
    {"DISK", cmd_sized<primitive_disk, 1>, false, 1},
    {"DISK_WITH_HOLE", cmd_sized<primitive_disk_with_hole, 2>, false, 2},
    {"POLYGON", cmd_regular<primitive_polygon, 2>, false, 2},
    {"CUBE", cmd_cube, false, 1},
    {"BOX", cmd_sized<primitive_box, 3>, false, 3},
    {"PLANE", cmd_sized<primitive_plane, 2>, false, 2},
    {"WALL", cmd_sized<primitive_wall, 2>, false, 2},
    {"FLOOR", cmd_sized<primitive_floor, 2>, false, 2},
    {"CEILING", cmd_sized<primitive_ceiling, 2>, false, 2},
    {"SIMPLE_FLOOR", cmd_sized<primitive_simple_floor, 2>, false, 2},
    {"SIMPLE_CEILING", cmd_sized<primitive_simple_ceiling, 2>, false, 2},
    {"TORUS", cmd_sized<primitive_torus, 2>, false, 2},
    {"SET_SUBDIVISION_LEVEL", cmd_set_subdivision_level, false, 1},
};

}  // namespace runqrl::render
