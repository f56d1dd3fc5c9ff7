// Mesh drawing: the corner arrays and the inside and outside passes, with
// mirroring by a negative scale of the model-view matrix (which mirrors the
// normals with the vertices, as GL transforms normals by the inverse transpose).
#include "mesh/draw.h"

#include <GL/gl.h>

#include <algorithm>

#include "render/primitives.h"
#include "render/state.h"
#include "render/transform.h"

namespace runqrl::mesh {

namespace {

template <class T>
const T* entry(const std::vector<T>& table, int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < table.size() ? &table[static_cast<std::size_t>(i)] : nullptr;
}

void put3(std::vector<float>& out, const Vec3* v) {
    const Vec3 z{};
    if (v == nullptr) v = &z;
    out.insert(out.end(), {v->x, v->y, v->z});
}

// glDrawArrays takes a GLsizei count; larger meshes are drawn in pieces.
constexpr std::size_t kMaxCornersPerCall = std::size_t{3} << 24;

// The arrays are switched on only for the passes of one draw, so no other
// drawing finds them enabled and pointing at a mesh that may be gone.
class ArraysOn {
public:
    explicit ArraysOn(bool colours) : colours_(colours) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (colours_) glEnableClientState(GL_COLOR_ARRAY);
    }
    ~ArraysOn() {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (colours_) glDisableClientState(GL_COLOR_ARRAY);
    }
    ArraysOn(const ArraysOn&) = delete;
    ArraysOn& operator=(const ArraysOn&) = delete;

private:
    bool colours_;
};

void point_at(const DrawArrays& a, const std::vector<float>& normals, std::size_t first) {
    glVertexPointer(3, GL_FLOAT, 0, a.positions.data() + first * 3);
    glNormalPointer(GL_FLOAT, 0, normals.data() + first * 3);
    glTexCoordPointer(2, GL_FLOAT, 0, a.texcoords.data() + first * 2);
    if (!a.colors.empty()) glColorPointer(3, GL_FLOAT, 0, a.colors.data() + first * 3);
}

// One pass. A mesh that fits one call is pointed at once per draw; the
// second pass changes only the normals.
void draw_arrays(const DrawArrays& a, bool inward, bool first_pass) {
    const std::size_t corners = a.positions.size() / 3;
    const std::vector<float>& normals = inward ? a.inward_normals : a.normals;
    if (corners <= kMaxCornersPerCall) {
        if (first_pass) point_at(a, normals, 0);
        else glNormalPointer(GL_FLOAT, 0, normals.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners));
        return;
    }
    for (std::size_t first = 0; first < corners; first += kMaxCornersPerCall) {
        point_at(a, normals, first);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::min(kMaxCornersPerCall, corners - first)));
    }
}

}  // namespace

void build_draw_arrays(const MscMesh& m, DrawArrays& out) {
    out.clear();
    const std::size_t corners = m.triangles.size() * 3;
    out.positions.reserve(corners * 3);
    out.normals.reserve(corners * 3);
    out.texcoords.reserve(corners * 2);
    if (m.has_colors()) out.colors.reserve(corners * 3);
    for (const MscTriangle& t : m.triangles) {
        for (int c = 0; c < 3; ++c) {
            put3(out.positions, entry(m.vertices, t.vi[c]));
            put3(out.normals, entry(m.normals, t.ni[c]));
            const Vec2* tc = entry(m.texcoords, t.ti[c]);
            out.texcoords.insert(out.texcoords.end(), {tc ? tc->u : 0.0f, tc ? tc->v : 0.0f});
            if (m.has_colors()) put3(out.colors, entry(m.colors, t.ci[c]));
        }
    }
    out.built = true;
}

void draw_mesh(render::State& s, const MscMesh& m, DrawArrays& arrays, unsigned flips) {
    render::draw_object(s, [&] {
        if (!arrays.built) build_draw_arrays(m, arrays);
        const render::MaterialState& mat = s.material;
        const bool outside = mat.qrlorientation != 0;
        // Mirroring an odd number of axes turns every triangle's winding on
        // screen, so each pass takes the other front face.
        const bool mirrored = (((flips & kFlipW) != 0) + ((flips & kFlipH) != 0) + ((flips & kFlipD) != 0)) % 2 == 1;
        bool first_pass = true;
        auto pass = [&](bool ccw, bool inward) {
            glFrontFace(ccw != mirrored ? GL_CCW : GL_CW);
            if (inward && arrays.inward_normals.empty()) {
                arrays.inward_normals = arrays.normals;
                for (float& v : arrays.inward_normals) v = -v;
            }
            draw_arrays(arrays, inward, first_pass);
            first_pass = false;
        };
        if (arrays.positions.empty()) return;
        const ArraysOn on(!arrays.colors.empty());
        if (flips != kFlipNone)
            glScalef(flips & kFlipW ? -1.0f : 1.0f, flips & kFlipH ? -1.0f : 1.0f, flips & kFlipD ? -1.0f : 1.0f);
        if (mat.qrl2sides != 0) pass(!outside, outside);
        pass(outside, !outside);
        glFrontFace(GL_CCW);
        // A colour array leaves GL's current colour undefined.
        if (!arrays.colors.empty()) glColor4f(mat.qrlr, mat.qrlg, mat.qrlb, mat.qrla);
    });
}

}  // namespace runqrl::mesh
