// Surface generators for the solid primitives: quadric surfaces (cylinder,
// disc, partial disc, sphere), the torus and the flat pieces, as triangle strips.
#pragma once
#include <cstddef>
#include <vector>

namespace runqrl::render {

// Where a generator puts its vertices. Every surface is a series of triangle
// strips wound counter-clockwise as seen from the side its normals face.
class StripSink {
public:
    virtual ~StripSink() = default;
    virtual void begin_strip() = 0;
    // Texture coordinate, normal, position.
    virtual void vertex(float s, float t, float nx, float ny, float nz, float x, float y, float z) = 0;
    virtual void end_strip() = 0;
};

// Interleaved vertices in the GL_T2F_N3F_V3F layout, all strips joined into
// one triangle strip by degenerate triangles so it draws with one call.
struct Mesh {
    static constexpr int kFloatsPerVertex = 8;
    std::vector<float> data;
    int vertex_count() const { return static_cast<int>(data.size() / kFloatsPerVertex); }
};

class MeshSink : public StripSink {
public:
    explicit MeshSink(Mesh& mesh) : mesh_(mesh) {}
    void begin_strip() override;
    void vertex(float s, float t, float nx, float ny, float nz, float x, float y, float z) override;
    void end_strip() override;

private:
    void push(const float* v);
    Mesh& mesh_;
    bool joining_ = false;  // the first vertex of a later strip repeats to close the join
    int in_strip_ = 0;
};

// Which way a quadric surface faces: outside (normals away from the axis or
// centre, +z for a disc) or inside, which turns both the normals and the winding.
enum class Facing { kOutside, kInside };

// Counts the generators accept: at least 2 (one slice has no area and
// fewer break the angle steps), at most kMaxSlices so a huge level cannot
// exhaust memory or time. NaN gives the minimum.
constexpr int kMinSlices = 2;
constexpr int kMaxSlices = 1024;
int clamp_slices(double n);
// Unit cells per axis of a wall, floor or ceiling grid beyond which the
// cells grow instead of multiplying.
constexpr int kMaxGridCells = 1024;

// The side of a cone frustum along +z from 0 to height: base radius at z = 0,
// top radius at z = height; slices around the axis, the first at +y, the
// next towards +x; s runs 0..1 around from +y towards +x, t 0..1 along.
void cylinder_surface(StripSink& out, float base, float top, float height, int slices, int stacks, Facing f);
// A disc or ring in the plane z = 0 from the inner to the outer radius,
// `loops` rings of quads; texture mapped linearly with (outer, 0) at
// (1, 0.5) and (0, outer) at (0.5, 1).
void disk_surface(StripSink& out, float inner, float outer, int slices, int loops, Facing f);
// Part of a disc: from `start` degrees (0 at +y, growing towards +x) over `sweep` degrees.
void partial_disk_surface(StripSink& out, float inner, float outer, int slices, int loops, float start, float sweep,
                          Facing f);
// A sphere about the origin: stacks from the +z pole to the -z pole; s as for
// the cylinder, t from 0 at -z to 1 at +z, linear in the polar angle.
void sphere_surface(StripSink& out, float radius, int slices, int stacks, Facing f);
// A torus about the z axis: ring radius from the axis to the tube's centre
// line; `rings` steps around the axis and `sides` around the tube. Clockwise
// also turns the normals inwards, for the side seen from inside the tube.
void torus_surface(StripSink& out, float tube, float ring, int sides, int rings, bool clockwise);

// The cube from -0.5 to 0.5, each face a quad wound counter-clockwise from
// outside with the whole image; face normals scaled by the factors (negative
// factors point them inwards).
void cube_faces(StripSink& out, float nx, float ny, float nz);
// Quad from (-0.5, -0.5, 0) to (0.5, 0.5, 0), counter-clockwise from +z, normal (0, 0, n).
void plane_quad(StripSink& out, float n);
// Quad in the XZ plane from -1 to 1, counter-clockwise from above, normal (0, n, 0).
void floor_quad(StripSink& out, float n);
// Quad in the XZ plane from -0.5 to 0.5, counter-clockwise from below, normal (0, -n, 0).
void ceiling_quad(StripSink& out, float n);
// The rectangle (0, 0)..(w, h) in the XY plane as unit cells (the last row
// and column partial), one strip per row, counter-clockwise from +z,
// normal (0, 0, n), texture 0..1 over the whole rectangle. A size that is not
// positive draws nothing.
void wall_grid(StripSink& out, float w, float h, float n);

// The vertex counts a generator will produce once joined into a Mesh, so a
// caller can decide before building whether it is worth keeping.
std::size_t sphere_vertices(int slices, int stacks);
std::size_t cylinder_vertices(int slices, int stacks);
std::size_t disk_vertices(int slices, int loops);
std::size_t torus_vertices(int sides, int rings);
std::size_t wall_vertices(float w, float h);

// The circumradius of a regular n-gon with the given side.
float calc_radius(float side, int n);

}  // namespace runqrl::render
