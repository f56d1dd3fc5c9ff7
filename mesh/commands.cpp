// Script commands of meshes: MESH variables, loading and saving, measuring
// and adjusting, normals and texture coordinates, copy, append, morph and
// the drawing variants.
#include "mesh/commands.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "interp/errors.h"
#include "interp/media_open.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"
#include "mesh/draw.h"
#include "mesh/state.h"
#include "mesh/text_mesh.h"
#include "render/commands.h"

namespace runqrl::mesh {

namespace {

using interp::KIND_MESH;
using interp::Runtime;

// The MESH variable named by the next parameter: its handle, and its name
// as written for messages.
struct Named {
    // Index into both the mesh state and the IS_LOADED table.
    int handle;
    std::string name;
};

// Raw mode makes the parameter read as a variable name instead of being evaluated; the variable's
// slot then maps through DATA to the handle the mesh is kept under.
Named fetch_mesh(Runtime& rt) {
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    const int slot = interp::search_media_variable_position(rt, KIND_MESH, rt.scan.option);
    return {rt.vars.mesh.DATA[static_cast<size_t>(slot)], rt.scan.option};
}

// Fills or empties a variable; the load state lives at the handle, which
// for a borrowed parameter is the caller's slot.
void hold(Runtime& rt, int handle, MeshPtr m) {
    // Read before the move, because `m` is empty afterwards.
    const bool filled = m != nullptr;
    mesh_state(rt).set(handle, std::move(m));
    interp::MediaTable& t = rt.vars.mesh;
    // A handle outside IS_LOADED still updates the mesh state but leaves the load flags as they
    // are.
    if (handle >= 0 && static_cast<size_t>(handle) < t.IS_LOADED.size())
        t.IS_LOADED[static_cast<size_t>(handle)] = filled ? 1 : 0;
}

// The three wordings of an empty variable's fatal message.
enum class Empty { kMeasure, kSave, kDraw };

// A variable that must hold a mesh, or the fatal message naming it.
MscMesh& filled(Runtime& rt, const Named& v, Empty wording = Empty::kMeasure) {
    // An empty variable is fatal; the three messages differ only in case, quoting and the trailing
    // newline.
    MscMesh* m = mesh_state(rt).at(v.handle);
    if (m != nullptr) return *m;
    if (wording == Empty::kSave) interp::fatal(rt, "Error: Mesh variable %s is empty\n", v.name.c_str());
    if (wording == Empty::kDraw) interp::fatal(rt, "Error: MESH variable '%s' is empty", v.name.c_str());
    interp::fatal(rt, "Error: Mesh variable '%s' is empty\n", v.name.c_str());
}

// PLANE_XY, PLANE_XZ or TUBE in any case; -1 for anything else.
int fetch_map_mode(Runtime& rt) {
    // A mode's position in this list is its number: "tube" is upper-cased to "TUBE" and gives 2.
    static constexpr std::string_view modes[] = {"PLANE_XY", "PLANE_XZ", "TUBE"};
    rt.scan.calculating = interp::CALC_RAW;
    interp::get_option(rt);
    interp::upper_option(rt);
    for (int i = 0; i < 3; ++i)
        if (rt.scan.option == modes[i]) return i;
    return -1;
}

// A pack's entry as the reader's source; it closes the stream.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(SDL_RWops* rw)
        : rw_(rw), size_(static_cast<std::size_t>(std::max<Sint64>(0, SDL_RWsize(rw)))) {}
    // Closing here means the pack entry is closed when the source leaves scope in cmd_load_mesh,
    // after the mesh has been read.
    ~StreamSource() override { SDL_RWclose(rw_); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    // A zero-length request returns 0 without calling SDL_RWread.
    std::size_t read(char* buf, std::size_t n) override { return n == 0 ? 0 : SDL_RWread(rw_, buf, 1, n); }
    std::size_t size() const override { return size_; }

private:
    SDL_RWops* rw_;
    std::size_t size_;
};

void cmd_load_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_mesh(rt);
    const std::string file = interp::fetch_raw_text(rt);
    // Emptied first, so any failure below leaves the variable empty.
    hold(rt, v.handle, nullptr);
    MeshState& st = mesh_state(rt);
    rt.errors.qrl_mesh_error = 0;
    MeshPtr m;
    if (interp::packs_enabled(rt)) {
        // The error flag stays 1 if the entry is missing; the command then returns without a
        // message.
        rt.errors.qrl_mesh_error = 1;
        SDL_RWops* entry = interp::open_media_in_packs(rt, file);
        if (entry == nullptr) return;
        rt.errors.qrl_mesh_error = 0;
        StreamSource source(entry);
        m = MSC_LoadTextMesh(st.lib, source);
    } else {
        m = MSC_LoadTextMesh(st.lib, interp::find_media(rt, file));
    }
    // The library's warnings are printed whether or not the load succeeded.
    for (const std::string& w : st.lib.warnings) std::cout << w << '\n';
    if (!st.lib.warnings.empty()) std::cout.flush();
    if (!m) {
        // Sets the error flag and reports a recoverable error with the library's message; the
        // variable stays empty.
        rt.errors.qrl_mesh_error = 1;
        interp::recoverable(rt, "Error: Faliled to load the mesh file '%s': %s\n", file.c_str(),
                            MSC_GetErrorMessage(st.lib).c_str());
        return;
    }
    hold(rt, v.handle, std::move(m));
}

void cmd_save_text_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_mesh(rt);
    const std::string file = interp::fetch_raw_text(rt);
    // An empty variable stops here, before any file is written.
    const MscMesh& m = filled(rt, v, Empty::kSave);
    if (!MSC_SaveTextMesh(mesh_state(rt).lib, m, file))
        interp::recoverable(rt, "Error: Can't save %s file\n", file.c_str());
}

void cmd_delete_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    // Frees the mesh and marks the variable unloaded; an already empty variable is only marked
    // again.
    hold(rt, fetch_mesh(rt).handle, nullptr);
}

void cmd_set_mesh_map_mode(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const int mode = fetch_map_mode(rt);
    if (mode < 0) interp::fatal(rt, "Error: SET_MESH_MAP_MODE accepts PLANE_XY, PLANE_XZ or TUBE parameters\n");
    MeshState& st = mesh_state(rt);
    // Keeps the mode the library reports back after setting it.
    st.mesh_map_mode = MSC_SetMeshMapMode(st.lib, mode);
}

template <unsigned Flips>
void cmd_draw_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const Named v = fetch_mesh(rt);
    MscMesh& m = filled(rt, v, Empty::kDraw);
    // filled has found a mesh at this handle. The corner arrays cached beside it are what
    // draw_mesh builds from the mesh and reuses on later draws.
    draw_mesh(render::state(rt), m, mesh_state(rt).MESH[static_cast<size_t>(v.handle)].arrays, Flips);
}

void cmd_copy_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named dest = fetch_mesh(rt);
    const Named source = fetch_mesh(rt);
    MeshState& st = mesh_state(rt);
    // Copied before the destination is emptied, so copying a mesh onto
    // itself keeps it.
    const MscMesh* from = st.at(source.handle);
    // An empty source gives no copy.
    MeshPtr copy = from != nullptr ? MSC_CopyMesh(*from) : nullptr;
    // The destination is emptied even when the source is empty, so copying an empty variable
    // empties the destination.
    hold(rt, dest.handle, nullptr);
    if (from == nullptr) return;
    // The copy could not be made, so this is fatal; the destination is already empty.
    if (!copy) interp::fatal(rt, "Error: Couldn't copy mesh %s into %s\n", source.name.c_str(), dest.name.c_str());
    hold(rt, dest.handle, std::move(copy));
}

void cmd_append_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named dest = fetch_mesh(rt);
    const Named source = fetch_mesh(rt);
    MeshState& st = mesh_state(rt);
    const MscMesh* from = st.at(source.handle);
    // Appending an empty source leaves the destination unchanged.
    if (from == nullptr) return;
    auto failed = [&] {
        interp::fatal(rt, "Error: Couldn't append mesh %s into %s\n", source.name.c_str(), dest.name.c_str());
    };
    // A filled destination grows in place and is marked changed; an empty one becomes a copy of
    // the source.
    if (MscMesh* to = st.at(dest.handle)) {
        if (!MSC_AppendMesh(*to, *from)) failed();
        st.changed(dest.handle);
        return;
    }
    MeshPtr copy = MSC_CopyMesh(*from);
    if (!copy) failed();
    hold(rt, dest.handle, std::move(copy));
}

// The mesh, then `n` output variables given the results.
template <int N, void (*Measure)(float*, const MscMesh&)>
void cmd_measure(Runtime& rt) {
    // The mesh plus N output targets.
    interp::too_few_too_many(rt, N + 1);
    const Named v = fetch_mesh(rt);
    const MscMesh& m = filled(rt, v);
    // Six floats hold the widest result, the boundaries' six values; the first N are stored in
    // order to the targets that follow.
    float out[6];
    Measure(out, m);
    for (int k = 0; k < N; ++k) interp::store_to(rt, interp::fetch_target(rt), out[k]);
}

// The library writes two groups of three values, into out[0..2] and out[3..5].
void boundaries(float* out, const MscMesh& m) { MSC_GetMeshBoundaries(out, out + 3, m); }
void centre(float* out, const MscMesh& m) { MSC_GetMeshCenterPosition(out, m); }
void size(float* out, const MscMesh& m) { MSC_GetMeshSize(out, m); }

// The mesh, then `N` values for the adjustment.
template <int N>
void cmd_adjust(Runtime& rt, void (*adjust)(MscMesh&, const float*)) {
    // The mesh plus N values; each is read as a double and narrowed to float.
    interp::too_few_too_many(rt, N + 1);
    const Named v = fetch_mesh(rt);
    MscMesh& m = filled(rt, v);
    float p[N];
    for (float& x : p) x = static_cast<float>(interp::fetch_value(rt));
    adjust(m, p);
    // Marks the handle changed after every adjustment.
    mesh_state(rt).changed(v.handle);
}

void cmd_adjust_position(Runtime& rt) {
    // A lambda without captures converts to the plain function pointer cmd_adjust takes.
    cmd_adjust<3>(rt, [](MscMesh& m, const float* p) { MSC_AdjustMeshPosition(m, p[0], p[1], p[2]); });
}
void cmd_adjust_size(Runtime& rt) {
    cmd_adjust<3>(rt, [](MscMesh& m, const float* p) { MSC_AdjustMeshSize(m, p[0], p[1], p[2]); });
}
void cmd_adjust_thickness(Runtime& rt) {
    cmd_adjust<1>(rt, [](MscMesh& m, const float* p) { MSC_AdjustMeshThickness(m, p[0]); });
}
void cmd_adjust_rotation(Runtime& rt) {
    cmd_adjust<4>(rt, [](MscMesh& m, const float* p) { MSC_AdjustMeshRotation(m, p[0], p[1], p[2], p[3]); });
}

void cmd_generate_normals(Runtime& rt) {
    interp::too_few_too_many(rt, 1);
    const Named v = fetch_mesh(rt);
    // filled is checked before the library touches the mesh, so an empty variable is fatal.
    MSC_GenerateMeshNormals(mesh_state(rt).lib, filled(rt, v));
    mesh_state(rt).changed(v.handle);
}

void cmd_generate_texture_coords(Runtime& rt) {
    interp::too_few_too_many(rt, 2);
    const Named v = fetch_mesh(rt);
    // The mesh is checked before the mode is read, so an empty variable is reported ahead of a bad
    // mode.
    MscMesh& m = filled(rt, v);
    const int mode = fetch_map_mode(rt);
    if (mode < 0) interp::fatal(rt, "Error: Invalid map mode\n");
    MSC_GenerateMeshTextureCoords(mesh_state(rt).lib, m, mode);
    mesh_state(rt).changed(v.handle);
}

void cmd_morph_mesh(Runtime& rt) {
    interp::too_few_too_many(rt, 4);
    const Named dest = fetch_mesh(rt);
    const Named from_v = fetch_mesh(rt);
    const Named to_v = fetch_mesh(rt);
    const double percent = interp::fetch_value(rt);
    MeshState& st = mesh_state(rt);
    // Checks the first source, then the second, so the message names the first empty one.
    for (const Named* v : {&from_v, &to_v})
        if (st.at(v->handle) == nullptr)
            interp::fatal(rt, "Error: Couldn't morph meshes: variable %s is empty\n", v->name.c_str());
    const MscMesh& from = *st.at(from_v.handle);
    const MscMesh& to = *st.at(to_v.handle);
    // Morphing pairs the two meshes vertex by vertex and polygon by polygon, so both counts must
    // match; a mismatch is fatal with both counts shown.
    if (from.nv != to.nv)
        interp::fatal(rt, "Error: Both %s and %s must have the same number of vertices. They now have %ld and %ld\n",
                      from_v.name.c_str(), to_v.name.c_str(), static_cast<long>(from.nv), static_cast<long>(to.nv));
    if (from.nt != to.nt)
        interp::fatal(rt, "Error: Both %s and %s must have the same number of polygons. They now have %ld and %ld\n",
                      from_v.name.c_str(), to_v.name.c_str(), static_cast<long>(from.nt), static_cast<long>(to.nt));
    if (from.has_colors() != to.has_colors())
        interp::fatal(rt, "Error: Both meshes must have the same vertex color data\n");
    constexpr const char* kNoMemory = "Error: Memory allocation failed when trying to morph meshes\n";
    MscMesh* d = st.at(dest.handle);
    // A destination of another size is dropped and rebuilt below.
    if (d != nullptr && (d->nv != from.nv || d->nt != from.nt)) {
        hold(rt, dest.handle, nullptr);
        d = nullptr;
    }
    if (d == nullptr) {
        // Created like the first mesh, triangles included; the colour table
        // only when that mesh has one.
        MeshPtr fresh =
            MSC_CreateMesh(from.name, from.nv, from.nt, from.nn, from.ntc, from.has_colors() ? from.nvc : 0);
        if (!fresh) interp::fatal(rt, kNoMemory);
        fresh->nvc = from.nvc;
        // The triangles are copied so the destination's indices match the first mesh.
        fresh->triangles = from.triangles;
        d = fresh.get();
        // `d` stays valid after the move, because it points at the mesh itself, which the state
        // now owns.
        hold(rt, dest.handle, std::move(fresh));
    }
    // A destination without colours gets a table of white entries sized like the first mesh's
    // colours. Indices outside it are reset: with nvc 4, an index of 7 becomes 0.
    if (!d->has_colors() && from.has_colors()) {
        // Sized like the first mesh's colours, which every triangle from it
        // names; indices from elsewhere are pointed at the first entry.
        try {
            d->colors.assign(from.colors.size(), Vec3{1, 1, 1});
        } catch (const std::bad_alloc&) {
            // A failed allocation becomes the fatal out-of-memory message.
            interp::fatal(rt, kNoMemory);
        }
        d->nvc = from.nvc;
        for (MscTriangle& t : d->triangles)
            for (int32_t& c : t.ci)
                if (c < 0 || c >= d->nvc) c = 0;
    }
    // The percentage is narrowed to float for the library.
    MSC_MorphMesh(*d, from, to, static_cast<float>(percent));
    st.changed(dest.handle);
}

}  // namespace

MeshState& mesh_state(Runtime& rt) { return rt.ext.get<MeshState>(); }

// Each entry's last number matches the count that command's handler passes to too_few_too_many,
// for example 7 for the six boundaries plus the mesh.
const std::vector<interp::Command> mesh_commands = {
    {"LOAD_MESH", cmd_load_mesh, false, 2},
    {"SAVE_TEXT_MESH", cmd_save_text_mesh, false, 2},
    {"DELETE_MESH", cmd_delete_mesh, false, 1},
    {"SET_MESH_MAP_MODE", cmd_set_mesh_map_mode, false, 1},
    {"DRAW_MESH", cmd_draw_mesh<kFlipNone>, false, 1},
    {"DRAW_MESH_W_FLIP", cmd_draw_mesh<kFlipW>, false, 1},
    {"DRAW_MESH_H_FLIP", cmd_draw_mesh<kFlipH>, false, 1},
    {"DRAW_MESH_D_FLIP", cmd_draw_mesh<kFlipD>, false, 1},
    {"DRAW_MESH_WH_FLIP", cmd_draw_mesh<kFlipW | kFlipH>, false, 1},
    {"DRAW_MESH_WD_FLIP", cmd_draw_mesh<kFlipW | kFlipD>, false, 1},
    {"DRAW_MESH_HD_FLIP", cmd_draw_mesh<kFlipH | kFlipD>, false, 1},
    {"DRAW_MESH_WHD_FLIP", cmd_draw_mesh<kFlipW | kFlipH | kFlipD>, false, 1},
    {"COPY_MESH", cmd_copy_mesh, false, 2},
    {"APPEND_MESH", cmd_append_mesh, false, 2},
    {"GET_MESH_BOUNDARIES", cmd_measure<6, boundaries>, false, 7},
    {"GET_MESH_CENTER_POSITION", cmd_measure<3, centre>, false, 4},
    {"GET_MESH_SIZE", cmd_measure<3, size>, false, 4},
    {"ADJUST_MESH_POSITION", cmd_adjust_position, false, 4},
    {"ADJUST_MESH_SIZE", cmd_adjust_size, false, 4},
    {"ADJUST_MESH_THICKNESS", cmd_adjust_thickness, false, 2},
    {"ADJUST_MESH_ROTATION", cmd_adjust_rotation, false, 5},
    {"GENERATE_MESH_NORMALS", cmd_generate_normals, false, 1},
    {"GENERATE_MESH_TEXTURE_COORDS", cmd_generate_texture_coords, false, 2},
    {"MORPH_MESH", cmd_morph_mesh, false, 4},
};

void init_mesh_library(Runtime& rt) {
    MeshState& st = mesh_state(rt);
    MSC_Init(st.lib);
    // The current map mode starts at the library's default once MSC_Init has run.
    st.mesh_map_mode = st.lib._MSC_DefaultMapMode;
}

void register_commands(Runtime& rt) {
    rt.dispatcher.add_table(mesh_commands);
    // Only the mesh state is emptied here, not IS_LOADED. The lambda holds `rt` by reference, so
    // the runtime must outlive this entry.
    rt.vars.release_resource[KIND_MESH] = [&rt](int handle) { mesh_state(rt).set(handle, nullptr); };
}

}  // namespace runqrl::mesh
