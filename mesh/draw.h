// Drawing meshes with GL: per-corner vertex arrays built from a mesh's
// tables once and kept until the mesh changes, drawn under the pending
// object transform with the current material.
#pragma once
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"

namespace runqrl::render {
struct State;
}

namespace runqrl::mesh {

// A mesh spread out corner by corner, three corners per triangle, for
// glDrawArrays. Indices a table does not hold give zeros.
struct DrawArrays {
    std::vector<float> positions, normals, texcoords, colors;
    std::vector<float> inward_normals;  // the normals negated, built on first use
    bool built = false;
    void clear() { *this = DrawArrays{}; }
};

void build_draw_arrays(const MscMesh& m, DrawArrays& out);

// Axes a DRAW_MESH variant mirrors.
enum Flip : unsigned { kFlipNone = 0, kFlipW = 1, kFlipH = 2, kFlipD = 4 };

// Draws the mesh (building its arrays when needed) with the passes the
// material asks for: mirrored by `flips`, each pass with the front-face
// winding and normal sign of its side. Consumes the pending transform.
void draw_mesh(render::State& s, const MscMesh& m, DrawArrays& arrays, unsigned flips);

}  // namespace runqrl::mesh
