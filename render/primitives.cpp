// Solid primitives: each command's surfaces in an inside and an outside pass,
// drawn from cached tessellations under the pending object transform.
#include "render/primitives.h"

#include <GL/gl.h>

#include <bit>
#include <cstring>

#include "render/state.h"

namespace runqrl::render {

namespace {

// Tags start at 1 and go into ShapeKey::kind, so generators whose counts and sizes happen to match
// still get separate cache entries.
enum Kind { kCylinder = 1, kDisk, kSphere, kTorus, kCube, kPlane, kFloor, kCeiling, kWall };

constexpr int kStacks = 1;  // the sides are straight, so more stacks would change nothing
constexpr int kLoops = 1;

// Feeds a generator straight into GL, for tessellations too large to keep.
class ImmediateSink : public StripSink {
public:
    // Each strip gets its own glBegin/glEnd pair, so strips never join across their ends.
    void begin_strip() override { glBegin(GL_TRIANGLE_STRIP); }
    void vertex(float s, float t, float nx, float ny, float nz, float x, float y, float z) override {
        // Texture coordinate and normal go before glVertex3f because GL attaches the current
        // attributes to a vertex when glVertex is called.
        glTexCoord2f(s, t);
        glNormal3f(nx, ny, nz);
        glVertex3f(x, y, z);
    }
    void end_strip() override { glEnd(); }
};

// A mesh with no data draws nothing and never reaches glInterleavedArrays with an empty pointer.
void draw_mesh(const Mesh& m) {
    if (m.data.empty()) return;
    // The arrays are switched on only for the call, so no other drawing
    // finds them enabled and pointing at a cache entry.
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m.data.data());
    // The interleaved layout is 2 texture, 3 normal and 3 position floats per vertex, tightly
    // packed (stride 0).
    glDrawArrays(GL_TRIANGLE_STRIP, 0, m.vertex_count());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Unused sizes stay 0, so two requests for the same shape give bitwise-equal keys; a disc fills
// only f[0] and f[1].
ShapeKey key(int kind, int n1, int n2, float a = 0, float b = 0, float c = 0, float d = 0) {
    ShapeKey k;
    k.kind = kind;
    k.n1 = n1;
    k.n2 = n2;
    k.f[0] = a;
    k.f[1] = b;
    k.f[2] = c;
    k.f[3] = d;
    return k;
}

// Normals only matter by direction (GL_NORMALIZE is on), so a flat piece's
// normal factor is kept by its sign and one tessellation serves every size.
float sign_of(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// The texture matrix with the horizontal repeat negated, for a surface whose
// texture would otherwise read mirrored from the side it is seen from.
// apply_texture_matrix puts the plain repeat back.
void mirror_texture(State& s) { set_texture_repeat(s, -s.material.qrltexrepeatx, s.material.qrltexrepeaty, false); }

// The facing goes into n2, so the inside and outside versions of one cylinder are separate
// entries. cylinder_vertices gives the count used both for the reserve and for the size limit.
void side(GeometryCache& c, float base, float top, float height, int slices, Facing f) {
    c.draw(key(kCylinder, slices, static_cast<int>(f), base, top, height), cylinder_vertices(slices, kStacks),
           [=](StripSink& out) { cylinder_surface(out, base, top, height, slices, kStacks, f); });
}

void disk(GeometryCache& c, float inner, float outer, int slices, Facing f) {
    c.draw(key(kDisk, slices, static_cast<int>(f), inner, outer), disk_vertices(slices, kLoops),
           [=](StripSink& out) { disk_surface(out, inner, outer, slices, kLoops, f); });
}

void sphere(GeometryCache& c, float radius, int slices, Facing f) {
    c.draw(key(kSphere, slices, static_cast<int>(f), radius), sphere_vertices(slices, slices),
           [=](StripSink& out) { sphere_surface(out, radius, slices, slices, f); });
}

// The ring count follows the tube's side count: 12 sides give 16 rings. The winding flag is stored
// in n2 as 1 or 0.
void torus(GeometryCache& c, float tube, float ring, int sides, bool clockwise) {
    const int rings = sides + 4;
    c.draw(key(kTorus, sides, clockwise ? 1 : 0, tube, ring), torus_vertices(sides, rings),
           [=](StripSink& out) { torus_surface(out, tube, ring, sides, rings, clockwise); });
}

// Only the signs enter the key, so boxes of any size share one of at most 27 entries; glScalef in
// primitive_box supplies the real size. The count 6 * 4 + 5 * 3 is 39 and must match what
// cube_faces produces.
void cube(GeometryCache& c, float nx, float ny, float nz) {
    const float x = sign_of(nx), y = sign_of(ny), z = sign_of(nz);
    c.draw(key(kCube, 0, 0, x, y, z), 6 * 4 + 5 * 3, [=](StripSink& out) { cube_faces(out, x, y, z); });
}

// n is 1 or -1 when called from flat_passes, so each quad kind has at most two entries; the size
// comes from the caller's glScalef.
void flat(GeometryCache& c, int kind, float n) {
    c.draw(key(kind, 0, 0, n), 4, [=](StripSink& out) {
        if (kind == kPlane) plane_quad(out, n);
        if (kind == kFloor) floor_quad(out, n);
        if (kind == kCeiling) ceiling_quad(out, n);
    });
}

// Unlike the single quads, the width and height shape the grid itself, so each wall size is its
// own entry.
void wall(GeometryCache& c, float w, float h, float n) {
    c.draw(key(kWall, 0, 0, w, h, n), wall_vertices(w, h), [=](StripSink& out) { wall_grid(out, w, h, n); });
}

// The two passes of a one-quad or grid piece drawn counter-clockwise from its
// front: the inside pass shows the back with reversed normals.
template <class Draw>
void flat_passes(const MaterialState& m, Draw draw) {
    if (inside_pass(m)) {
        // Clockwise front faces make the back of the piece count as its front for culling and
        // lighting.
        glFrontFace(GL_CW);
        draw(-1.0f);
    }
    if (outside_pass(m)) {
        glFrontFace(GL_CCW);
        draw(1.0f);
    }
    // Restored unconditionally, so the default winding holds even when only the inside pass ran.
    glFrontFace(GL_CCW);
}

}  // namespace

// With qrl2sides at 0, orientation 0 draws only the inside and 1 only the outside; any other
// orientation draws neither pass.
bool inside_pass(const MaterialState& m) { return m.qrl2sides != 0 || m.qrlorientation == 0; }
bool outside_pass(const MaterialState& m) { return m.qrl2sides != 0 || m.qrlorientation == 1; }

// This agrees with ShapeKeyHash, which also mixes the float bit patterns, so keys that compare
// equal always hash equal; +0 and -0 differ in both.
bool ShapeKey::operator==(const ShapeKey& o) const {
    // Bitwise, so a NaN size still finds its own entry.
    return kind == o.kind && n1 == o.n1 && n2 == o.n2 && std::memcmp(f, o.f, sizeof f) == 0;
}

std::size_t ShapeKeyHash::operator()(const ShapeKey& k) const {
    // The kind seeds the hash, then each count and each of the four float bit patterns is mixed in
    // turn, so every field that operator== compares contributes.
    std::size_t h = static_cast<std::size_t>(k.kind) * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::uint32_t>(k.n1));
    mix(static_cast<std::uint32_t>(k.n2));
    for (float v : k.f) mix(std::bit_cast<std::uint32_t>(v));
    return h;
}

void GeometryCache::draw(const ShapeKey& key, std::size_t vertices, const std::function<void(StripSink&)>& build) {
    if (auto it = index_.find(key); it != index_.end()) {
        // splice moves the node to the front without copying it, and the iterator held in index_
        // stays valid.
        order_.splice(order_.begin(), order_, it->second);
        draw_mesh(it->second->mesh);
        return;
    }
    // Counted for oversized shapes too, which miss on every draw because they are never kept.
    ++misses_;
    // A shape declared above 131072 vertices is streamed through ImmediateSink on each draw and
    // nothing is stored.
    if (vertices > kMaxEntryVertices) {
        ImmediateSink out;
        build(out);
        return;
    }
    Mesh mesh;
    // The reserve uses the declared count; the accounting below uses the count actually built.
    mesh.data.reserve(vertices * Mesh::kFloatsPerVertex);
    MeshSink out(mesh);
    build(out);
    const std::size_t n = static_cast<std::size_t>(mesh.vertex_count());
    // Evicts least recently used entries until one slot is free and the new mesh fits the vertex
    // budget. For example, with 256 entries present, one entry is dropped even if vertices are
    // plentiful.
    while (!order_.empty() && (order_.size() >= kMaxEntries || vertices_ + n > kMaxVertices)) {
        vertices_ -= static_cast<std::size_t>(order_.back().mesh.vertex_count());
        // The key is read from the node, so the index entry goes before the node is popped.
        index_.erase(order_.back().key);
        order_.pop_back();
    }
    // The mesh is moved into the list, so it is drawn from the list node below, not from the
    // local.
    order_.push_front(Entry{key, std::move(mesh)});
    index_.emplace(key, order_.begin());
    vertices_ += n;
    draw_mesh(order_.front().mesh);
}

// misses_ is left as it is, so the count spans clears.
void GeometryCache::clear() {
    order_.clear();
    index_.clear();
    vertices_ = 0;
}

void set_subdivision_level(MaterialState& m, double n) { m.qrlsubdivide = clamp_slices(n); }

int sides_count(double n) { return clamp_slices(n); }

void draw_revolved(State& s, GeometryCache& c, const Revolved& r) {
    const MaterialState& m = s.material;
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        if (r.polygonal) glRotatef(135, 0, 1, 0);
        // The generators build along +z; the scene's solids stand along +y, centred.
        glRotatef(-90, 1, 0, 0);
        glTranslatef(0, 0, -r.height / 2);
        glFrontFace(GL_CCW);
        // A solid without a hole passes inner radius 0 to disk, which makes the caps full discs
        // rather than rings.
        const float hole = r.hollow ? r.hole : 0.0f;
        // A top radius of 0 (cone, pyramid) ends in a point, so no top cap is drawn.
        const bool top_cap = r.caps && r.top != 0;
        // Inside pass: every surface faces into the solid.
        if (inside_pass(m)) {
            // The two ends swap facings between passes: here the bottom is kOutside and the top
            // kInside, and in the outside pass the reverse.
            if (r.caps) disk(c, hole, r.bottom, r.slices, Facing::kOutside);
            if (top_cap) {
                // The move to the top is undone right after, because the side surfaces below are
                // generated from the bottom.
                glTranslatef(0, 0, r.height);
                mirror_texture(s);
                disk(c, hole, r.top, r.slices, Facing::kInside);
                apply_texture_matrix(s);
                glTranslatef(0, 0, -r.height);
            }
            mirror_texture(s);
            side(c, r.bottom, r.top, r.height, r.slices, Facing::kInside);
            // The hole's wall takes the facing opposite to the outer wall, since it is seen from
            // the hollow.
            if (r.hollow) side(c, r.hole, r.hole, r.height, r.slices, Facing::kOutside);
            apply_texture_matrix(s);
        }
        if (outside_pass(m)) {
            mirror_texture(s);
            side(c, r.bottom, r.top, r.height, r.slices, Facing::kOutside);
            if (r.hollow) side(c, r.hole, r.hole, r.height, r.slices, Facing::kInside);
            if (r.caps) disk(c, hole, r.bottom, r.slices, Facing::kInside);
            apply_texture_matrix(s);
            // Drawn last, so this translation is left for ScopedMatrix to pop.
            if (top_cap) {
                glTranslatef(0, 0, r.height);
                disk(c, hole, r.top, r.slices, Facing::kOutside);
            }
        }
    });
}

// An inner radius of 0 gives a full disc; polygonal applies the same 135-degree turn as the
// revolved solids.
void draw_flat_disk(State& s, GeometryCache& c, float outer, float inner, int slices, bool polygonal) {
    const MaterialState& m = s.material;
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        if (polygonal) glRotatef(135, 0, 1, 0);
        glRotatef(-90, 1, 0, 0);
        glFrontFace(GL_CCW);
        if (inside_pass(m)) {
            mirror_texture(s);
            disk(c, inner, outer, slices, Facing::kInside);
            apply_texture_matrix(s);
        }
        if (outside_pass(m)) disk(c, inner, outer, slices, Facing::kOutside);
    });
}

void primitive_sphere(State& s, GeometryCache& c, float radius) {
    const MaterialState& m = s.material;
    // The same count is used for slices and stacks, as the cache key and sphere_vertices show.
    const int slices = clamp_slices(m.qrlsubdivide);
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        glRotatef(-90, 1, 0, 0);
        glFrontFace(GL_CCW);
        if (inside_pass(m)) sphere(c, radius, slices, Facing::kInside);
        if (outside_pass(m)) sphere(c, radius, slices, Facing::kOutside);
    });
}

namespace {

// hollow, hole and polygonal keep their defaults; the callers below set them when needed.
Revolved revolved(float bottom, float top, float height, int slices, bool caps) {
    Revolved r;
    r.bottom = bottom;
    r.top = top;
    r.height = height;
    r.slices = slices;
    r.caps = caps;
    return r;
}

// Side lengths become radii through calc_radius for n sides, so the same n sets both the radius
// and the slice count.
Revolved regular(float bottom_side, float top_side, float height, double sides, bool caps) {
    const int n = sides_count(sides);
    Revolved r = revolved(calc_radius(bottom_side, n), calc_radius(top_side, n), height, n, caps);
    r.polygonal = true;
    return r;
}

int subdivision(const State& s) { return clamp_slices(s.material.qrlsubdivide); }

}  // namespace

// The cylinder family differs only in radii, caps and hole: tube and funnel have no caps, and cone
// passes a top radius of 0.
void primitive_cylinder(State& s, GeometryCache& c, float radius, float height) {
    draw_revolved(s, c, revolved(radius, radius, height, subdivision(s), true));
}

void primitive_tube(State& s, GeometryCache& c, float radius, float height) {
    draw_revolved(s, c, revolved(radius, radius, height, subdivision(s), false));
}

void primitive_thick_tube(State& s, GeometryCache& c, float outer, float inner, float height) {
    Revolved r = revolved(outer, outer, height, subdivision(s), true);
    r.hollow = true;
    r.hole = inner;
    draw_revolved(s, c, r);
}

void primitive_cone(State& s, GeometryCache& c, float radius, float height) {
    draw_revolved(s, c, revolved(radius, 0, height, subdivision(s), true));
}

void primitive_cone_trunk(State& s, GeometryCache& c, float bottom, float top, float height) {
    draw_revolved(s, c, revolved(bottom, top, height, subdivision(s), true));
}

void primitive_funnel(State& s, GeometryCache& c, float bottom, float top, float height) {
    draw_revolved(s, c, revolved(bottom, top, height, subdivision(s), false));
}

void primitive_prism(State& s, GeometryCache& c, float side, float height, double sides) {
    draw_revolved(s, c, regular(side, side, height, sides, true));
}

void primitive_pyramid(State& s, GeometryCache& c, float side, float height, double sides) {
    draw_revolved(s, c, regular(side, 0, height, sides, true));
}

void primitive_pyramid_trunk(State& s, GeometryCache& c, float bottom, float top, float height, double sides) {
    draw_revolved(s, c, regular(bottom, top, height, sides, true));
}

// The uncapped counterpart of primitive_pyramid_trunk, as funnel is to cone trunk.
void primitive_hungry_trunk(State& s, GeometryCache& c, float bottom, float top, float height, double sides) {
    draw_revolved(s, c, regular(bottom, top, height, sides, false));
}

void primitive_disk(State& s, GeometryCache& c, float radius) {
    draw_flat_disk(s, c, radius, 0, subdivision(s), false);
}

void primitive_disk_with_hole(State& s, GeometryCache& c, float outer, float inner) {
    draw_flat_disk(s, c, outer, inner, subdivision(s), false);
}

void primitive_polygon(State& s, GeometryCache& c, float side, double sides) {
    const int n = sides_count(sides);
    // n sets the radius, the slice count and the polygonal turn together.
    draw_flat_disk(s, c, calc_radius(side, n), 0, n, true);
}

void primitive_box(State& s, GeometryCache& c, float w, float h, float d) {
    const MaterialState& m = s.material;
    const TransformState& o = s.object;
    // The face normals carry the sizes and the object's own scale and stretch,
    // so a mirroring scale turns them with the faces.
    const float nx = w * o.qrlscalex * o.qrlstretchx;
    const float ny = h * o.qrlscaley * o.qrlstretchy;
    const float nz = d * o.qrlscalez * o.qrlstretchz;
    // nx, ny and nz are captured by value because they were computed outside the lambda.
    draw_object(s, [&, nx, ny, nz] {
        const ScopedMatrix local(s);
        glScalef(w, h, d);
        if (inside_pass(m)) {
            glFrontFace(GL_CW);
            // Negating all three makes cube() key on the opposite signs, a separate entry. For
            // example, w = 2 with qrlscalex = -1 gives nx = -2, so the outside pass uses sign -1
            // on x.
            cube(c, -nx, -ny, -nz);
        }
        if (outside_pass(m)) {
            glFrontFace(GL_CCW);
            cube(c, nx, ny, nz);
        }
        glFrontFace(GL_CCW);
    });
}

void primitive_plane(State& s, GeometryCache& c, float w, float h) {
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        glScalef(w, h, 1);
        flat_passes(s.material, [&](float n) { flat(c, kPlane, n); });
    });
}

void primitive_wall(State& s, GeometryCache& c, float w, float h) {
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        // The grid is generated from the origin to (w, h), so this centres it.
        glTranslatef(-w / 2, -h / 2, 0);
        flat_passes(s.material, [&](float n) { wall(c, w, h, n); });
    });
}

void primitive_floor(State& s, GeometryCache& c, float w, float d) {
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        // Turns the wall grid from the XY plane into the XZ plane before centring it.
        glRotatef(-90, 1, 0, 0);
        glTranslatef(-w / 2, -d / 2, 0);
        flat_passes(s.material, [&](float n) { wall(c, w, d, n); });
    });
}

void primitive_ceiling(State& s, GeometryCache& c, float w, float d) {
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        glRotatef(90, 1, 0, 0);
        // Mirroring two axes keeps the determinant positive, so the grid is turned over within its
        // plane without reversing its winding.
        glScalef(-1, -1, 1);
        glTranslatef(-w / 2, -d / 2, 0);
        flat_passes(s.material, [&](float n) { wall(c, w, d, n); });
    });
}

void primitive_simple_floor(State& s, GeometryCache& c, float w, float d) {
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        // The floor quad is scaled by half sizes and the ceiling quad below by full sizes, so each
        // extent is set by its own generator.
        glScalef(w / 2, 1, d / 2);
        flat_passes(s.material, [&](float n) { flat(c, kFloor, n); });
    });
}

void primitive_simple_ceiling(State& s, GeometryCache& c, float w, float d) {
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        glScalef(w, 1, d);
        flat_passes(s.material, [&](float n) { flat(c, kCeiling, n); });
    });
}

void primitive_torus(State& s, GeometryCache& c, float tube, float ring) {
    const MaterialState& m = s.material;
    const int sides = subdivision(s);
    draw_object(s, [&] {
        const ScopedMatrix local(s);
        glRotatef(-90, 1, 0, 0);
        glFrontFace(GL_CCW);
        // Sphere mapping gives the torus its texture coordinates, a quarter of
        // the repeat per unit so the image stays readable.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        set_texture_repeat(s, 0.25f * m.qrltexrepeatx, 0.25f * m.qrltexrepeaty, false);
        // The inside pass uses the clockwise winding and the outside pass the counter-clockwise
        // one, each cached under its own n2.
        if (inside_pass(m)) torus(c, tube, ring, sides, true);
        if (outside_pass(m)) torus(c, tube, ring, sides, false);
        // Generation is turned off and the texture matrix restored, so later objects use their own
        // texture coordinates and the plain repeat.
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        apply_texture_matrix(s);
    });
}

}  // namespace runqrl::render
