// Solid primitives: spheres, cylinders and their family, prisms, discs,
// cubes and boxes, planes, walls, floors, ceilings and the torus, drawn with
// the current material under the pending object transform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>

#include "render/geometry.h"

namespace runqrl::render {

struct State;
struct MaterialState;

// Names one tessellation: the generator, its counts and its sizes.
struct ShapeKey {
    int kind = 0;
    int n1 = 0, n2 = 0;
    float f[4] = {0, 0, 0, 0};
    bool operator==(const ShapeKey& o) const;
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const;
};

// Tessellations kept as client-side vertex arrays, so repeated shapes are
// generated once and drawn with one call. Vertex arrays (not GL display
// lists) because a script may be recording its own list around the drawing,
// and lists do not nest; an array is copied into the script's list like any
// other drawing. Bounded by entries and by vertices, least recently used first out.
class GeometryCache {
public:
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::size_t kMaxVertices = std::size_t{1} << 20;  // 32 MB of vertex data
    // Larger tessellations are generated straight into GL each time.
    static constexpr std::size_t kMaxEntryVertices = std::size_t{1} << 17;

    // Draws the surface `key` names, generating it with `build` when it is
    // not kept; `vertices` is what build will produce.
    void draw(const ShapeKey& key, std::size_t vertices, const std::function<void(StripSink&)>& build);

    std::size_t entries() const { return order_.size(); }
    std::size_t vertices() const { return vertices_; }
    std::size_t misses() const { return misses_; }
    void clear();

private:
    struct Entry {
        ShapeKey key;
        Mesh mesh;
    };
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<ShapeKey, std::list<Entry>::iterator, ShapeKeyHash> index_;
    std::size_t vertices_ = 0;
    std::size_t misses_ = 0;
};

// The surfaces of the cylinder family, in scene units: radii at the bottom
// and top (0 at the top makes a cone or pyramid), an optional hole, and
// which surfaces exist.
struct Revolved {
    float bottom = 0, top = 0, height = 0;
    float hole = 0;       // radius of the inner wall and of the rings' hole
    bool hollow = false;  // an inner wall (THICK_TUBE)
    bool caps = false;    // discs or rings closing the ends
    int slices = 0;
    bool polygonal = false;  // a regular prism or pyramid, turned to lay a square's edges along the axes
};

// Which faces of a flat or closed surface are drawn: both when two-sided,
// else the one the orientation names.
bool inside_pass(const MaterialState& m);
bool outside_pass(const MaterialState& m);

// SET_SUBDIVISION_LEVEL: truncated, kept within the counts the generators accept.
void set_subdivision_level(MaterialState& m, double n);
// A "sides" parameter as the generators accept it.
int sides_count(double n);

void draw_revolved(State& s, GeometryCache& c, const Revolved& r);
// A disc or ring in the XZ plane (DISK, DISK_WITH_HOLE, POLYGON).
void draw_flat_disk(State& s, GeometryCache& c, float outer, float inner, int slices, bool polygonal);

void primitive_sphere(State& s, GeometryCache& c, float radius);
void primitive_cylinder(State& s, GeometryCache& c, float radius, float height);
void primitive_tube(State& s, GeometryCache& c, float radius, float height);
void primitive_thick_tube(State& s, GeometryCache& c, float outer, float inner, float height);
void primitive_cone(State& s, GeometryCache& c, float radius, float height);
void primitive_cone_trunk(State& s, GeometryCache& c, float bottom, float top, float height);
void primitive_funnel(State& s, GeometryCache& c, float bottom, float top, float height);
void primitive_prism(State& s, GeometryCache& c, float side, float height, double sides);
void primitive_pyramid(State& s, GeometryCache& c, float side, float height, double sides);
void primitive_pyramid_trunk(State& s, GeometryCache& c, float bottom, float top, float height, double sides);
void primitive_hungry_trunk(State& s, GeometryCache& c, float bottom, float top, float height, double sides);
void primitive_disk(State& s, GeometryCache& c, float radius);
void primitive_disk_with_hole(State& s, GeometryCache& c, float outer, float inner);
void primitive_polygon(State& s, GeometryCache& c, float side, double sides);
void primitive_box(State& s, GeometryCache& c, float w, float h, float d);
void primitive_plane(State& s, GeometryCache& c, float w, float h);
void primitive_wall(State& s, GeometryCache& c, float w, float h);
void primitive_floor(State& s, GeometryCache& c, float w, float d);
void primitive_ceiling(State& s, GeometryCache& c, float w, float d);
void primitive_simple_floor(State& s, GeometryCache& c, float w, float d);
void primitive_simple_ceiling(State& s, GeometryCache& c, float w, float d);
void primitive_torus(State& s, GeometryCache& c, float tube, float ring);

}  // namespace runqrl::render
