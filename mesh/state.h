// The mesh subsystem's state: the library, and the meshes of MESH variables
// by handle with their drawing arrays.
#pragma once
#include <vector>

#include "mesh/draw.h"
#include "mesh/mesh.h"

namespace runqrl::mesh {

struct MeshSlot {
    MeshPtr mesh;
    DrawArrays arrays;  // built from `mesh` when first drawn, dropped when it changes
};

struct MeshState {
    MscLibrary lib;
    std::vector<MeshSlot> MESH;
    int mesh_map_mode = PLANE_XY;  // mirror of the library's default, for scripts' information

    // The mesh under a handle, null when it holds none.
    MscMesh* at(int handle) {
        return handle >= 0 && static_cast<size_t>(handle) < MESH.size() ? MESH[static_cast<size_t>(handle)].mesh.get()
                                                                        : nullptr;
    }
    // Replaces (or with null, frees) the handle's mesh.
    void set(int handle, MeshPtr m) {
        if (handle < 0) return;
        if (MESH.size() <= static_cast<size_t>(handle)) MESH.resize(static_cast<size_t>(handle) + 1);
        MESH[static_cast<size_t>(handle)] = MeshSlot{std::move(m), {}};
    }
    // After the handle's mesh changed in place: its arrays are rebuilt when next drawn.
    void changed(int handle) {
        if (at(handle) != nullptr) MESH[static_cast<size_t>(handle)].arrays.clear();
    }
};

}  // namespace runqrl::mesh
