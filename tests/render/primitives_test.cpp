// Solid primitives: the generators' winding, normals and texture coordinates,
// the bounded tessellation cache, and what the commands put on screen.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <tuple>

#include "render/geometry.h"
#include "render/primitives.h"
#include "render/state.h"
#include "tests/render/engine_fixture.h"
#include "tests/render/render_check.h"

namespace runqrl::render {
namespace {

namespace fs = std::filesystem;
using test::describe;
using test::render_script;
using test::RenderRun;
using test::Rgb;

// ---- generators

struct V {
    // One unpacked vertex, in the order `triangles` reads a Mesh: texture s and t from the first
    // two floats, the normal from the next three and the position from the three after that.
    float s, t, n[3], p[3];
};

// Each float is widened before it is multiplied, so products and sums are taken in double
// precision.
double dot(const float a[3], const float b[3]) {
    return double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2];
}

// Every triangle of a joined strip, in the winding GL gives it; triangles of
// no area (the joins) are left out.
std::vector<std::array<V, 3>> triangles(const Mesh& m) {
    // Splits the flat float array into vertices, one every Mesh::kFloatsPerVertex floats.
    std::vector<V> vs;
    for (std::size_t i = 0; i < m.data.size(); i += Mesh::kFloatsPerVertex) {
        const float* d = &m.data[i];
        vs.push_back(V{d[0], d[1], {d[2], d[3], d[4]}, {d[5], d[6], d[7]}});
    }
    std::vector<std::array<V, 3>> out;
    // Triangle k of a strip uses vertices k, k+1 and k+2; on odd k the first two are swapped,
    // which gives every triangle the same winding sense as the strip's first.
    for (std::size_t k = 0; k + 2 < vs.size(); ++k) {
        std::array<V, 3> t =
            k % 2 == 0 ? std::array<V, 3>{vs[k], vs[k + 1], vs[k + 2]} : std::array<V, 3>{vs[k + 1], vs[k], vs[k + 2]};
        float e1[3], e2[3], c[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = t[1].p[a] - t[0].p[a];
            e2[a] = t[2].p[a] - t[0].p[a];
        }
        // Cross product of the two edges from the first vertex; its squared length is zero for the
        // repeated-vertex triangles that join strips, and the 1e-12 threshold drops those.
        c[0] = e1[1] * e2[2] - e1[2] * e2[1];
        c[1] = e1[2] * e2[0] - e1[0] * e2[2];
        c[2] = e1[0] * e2[1] - e1[1] * e2[0];
        if (dot(c, c) > 1e-12) out.push_back(t);
    }
    return out;
}

// Runs a generator into a fresh Mesh through a MeshSink, so each test sees exactly the vertices
// that one generator call emits.
Mesh build(const std::function<void(StripSink&)>& gen) {
    Mesh m;
    MeshSink sink(m);
    gen(sink);
    return m;
}

// The face a triangle shows counter-clockwise must be the side its normals
// point to, and the normals must be unit length and point away from (or,
// facing inside, towards) the surface's centre.
TEST(Geometry, WindingFollowsTheNormalsAndFacing) {
    // `centre` maps a triangle's midpoint to a reference point; the midpoint minus that point is
    // the "away" direction that the counter-clockwise face must point along when `facing` is 1, or
    // against when it is -1.
    struct Case {
        const char* what;
        std::function<void(StripSink&)> gen;
        std::function<void(const float p[3], float c[3])> centre;  // where "inside" is, for a point
        int facing;                                                // 1 outwards, -1 inwards
    };
    // For cylinders and cones: the nearest point on the z axis at the same height, so "away" is
    // the horizontal radial direction.
    auto axis = [](const float p[3], float c[3]) { c[0] = 0, c[1] = 0, c[2] = p[2]; };
    auto origin = [](const float*, float c[3]) { c[0] = c[1] = c[2] = 0; };
    // One unit below in z, so "away" is +z: disks, rings, the plane and the wall must face +z.
    auto below = [](const float p[3], float c[3]) { c[0] = p[0], c[1] = p[1], c[2] = p[2] - 1; };
    // One unit back in y, so "away" is +y: the floor must face up.
    auto behind_y = [](const float p[3], float c[3]) { c[0] = p[0], c[1] = p[1] - 1, c[2] = p[2]; };
    // The nearest point on the circle of radius 2 in the z = 0 plane, the ring around which the
    // tube of the torus cases below runs.
    auto tube_centre = [](const float p[3], float c[3]) {
        const float r = std::hypot(p[0], p[1]);
        c[0] = p[0] / r * 2, c[1] = p[1] / r * 2, c[2] = 0;
    };
    const Case cases[] = {
        {"cylinder outside", [](StripSink& o) { cylinder_surface(o, 1, 1, 2, 8, 1, Facing::kOutside); }, axis, 1},
        {"cylinder inside", [](StripSink& o) { cylinder_surface(o, 1, 1, 2, 8, 1, Facing::kInside); }, axis, -1},
        {"cone, three stacks", [](StripSink& o) { cylinder_surface(o, 1, 0.2f, 2, 7, 3, Facing::kOutside); }, axis, 1},
        {"disk outside", [](StripSink& o) { disk_surface(o, 0, 1, 8, 2, Facing::kOutside); }, below, 1},
        {"ring inside", [](StripSink& o) { disk_surface(o, 0.5f, 1, 8, 1, Facing::kInside); }, below, -1},
        {"partial disk", [](StripSink& o) { partial_disk_surface(o, 0.2f, 1, 5, 1, 30, 90, Facing::kOutside); }, below,
         1},
        {"sphere outside", [](StripSink& o) { sphere_surface(o, 2, 6, 5, Facing::kOutside); }, origin, 1},
        {"sphere inside", [](StripSink& o) { sphere_surface(o, 2, 6, 5, Facing::kInside); }, origin, -1},
        {"torus", [](StripSink& o) { torus_surface(o, 0.5f, 2, 6, 9, false); }, tube_centre, 1},
        {"torus clockwise", [](StripSink& o) { torus_surface(o, 0.5f, 2, 6, 9, true); }, tube_centre, -1},
        {"cube outwards", [](StripSink& o) { cube_faces(o, 1, 1, 1); }, origin, 1},
        {"plane", [](StripSink& o) { plane_quad(o, 1); }, below, 1},
        {"floor", [](StripSink& o) { floor_quad(o, 1); }, behind_y, 1},
        {"wall grid with a partial cell", [](StripSink& o) { wall_grid(o, 2.5f, 1.5f, 1); }, below, 1},
    };
    // Each generator must give at least one non-degenerate triangle, otherwise the checks below
    // would pass vacuously.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tris = triangles(build(c.gen));
        ASSERT_FALSE(tris.empty());
        for (const auto& t : tris) {
            float e1[3], e2[3], cross[3], away[3], mid[3], centre[3];
            for (int a = 0; a < 3; ++a) {
                e1[a] = t[1].p[a] - t[0].p[a];
                e2[a] = t[2].p[a] - t[0].p[a];
                mid[a] = (t[0].p[a] + t[1].p[a] + t[2].p[a]) / 3;
            }
            // The cross product of the edges is the side a counter-clockwise triangle shows to GL;
            // it must agree both with the facing and with each vertex normal.
            cross[0] = e1[1] * e2[2] - e1[2] * e2[1];
            cross[1] = e1[2] * e2[0] - e1[0] * e2[2];
            cross[2] = e1[0] * e2[1] - e1[1] * e2[0];
            c.centre(mid, centre);
            for (int a = 0; a < 3; ++a) away[a] = mid[a] - centre[a];
            EXPECT_GT(c.facing * dot(cross, away), 0) << "front face on the wrong side";
            for (const V& v : t) {
                // Per-vertex normals need only point into the same half-space as the face, so
                // smooth normals on curved surfaces pass; their length must be 1 within 1e-5.
                EXPECT_GT(dot(v.n, cross), 0) << "normal against the winding";
                EXPECT_NEAR(dot(v.n, v.n), 1, 1e-5);
            }
        }
    }
}

// A quad is front-facing downwards only if both its normals and its winding point to -y.
TEST(Geometry, CeilingFacesDown) {
    // The ceiling quad is the floor seen from below.
    for (const auto& t : triangles(build([](StripSink& o) { ceiling_quad(o, 1); }))) {
        EXPECT_LT(t[0].n[1], 0);
        const float e1z = t[1].p[2] - t[0].p[2], e1x = t[1].p[0] - t[0].p[0];
        const float e2z = t[2].p[2] - t[0].p[2], e2x = t[2].p[0] - t[0].p[0];
        // Only the y component of the cross product is needed; a negative value means the
        // counter-clockwise side faces down.
        EXPECT_LT(e1z * e2x - e1x * e2z, 0);  // y of the cross product
    }
}

// Texture coordinates where the surfaces are documented to put them.
TEST(Geometry, TextureCoordinates) {
    // Linear search for the first vertex at the given position within 1e-5, returning its (s, t);
    // a missing vertex is recorded as a failure and yields (-1, -1).
    auto find = [](const Mesh& m, float x, float y, float z) -> std::pair<float, float> {
        for (std::size_t i = 0; i < m.data.size(); i += Mesh::kFloatsPerVertex) {
            const float* d = &m.data[i];
            if (std::fabs(d[5] - x) < 1e-5 && std::fabs(d[6] - y) < 1e-5 && std::fabs(d[7] - z) < 1e-5)
                return {d[0], d[1]};
        }
        ADD_FAILURE() << "no vertex at " << x << "," << y << "," << z;
        return {-1, -1};
    };
    // With 4 slices, going from +y to +x is a quarter turn, so s moves from 0 to 0.25; t runs from
    // 0 at the base to 1 at the top, height 2.
    const Mesh cyl = build([](StripSink& o) { cylinder_surface(o, 1, 1, 2, 4, 1, Facing::kOutside); });
    EXPECT_EQ(find(cyl, 0, 1, 0), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(find(cyl, 1, 0, 2), std::make_pair(0.25f, 1.0f));
    const Mesh disk = build([](StripSink& o) { disk_surface(o, 0, 2, 4, 1, Facing::kOutside); });
    EXPECT_EQ(find(disk, 2, 0, 0), std::make_pair(1.0f, 0.5f));
    EXPECT_EQ(find(disk, 0, 2, 0), std::make_pair(0.5f, 1.0f));
    // On the sphere t is 1 at the +z pole and 0 at the -z pole; +x lies a quarter of the way round
    // in s.
    const Mesh sphere = build([](StripSink& o) { sphere_surface(o, 1, 4, 2, Facing::kOutside); });
    EXPECT_EQ(find(sphere, 1, 0, 0).first, 0.25f);
    EXPECT_EQ(find(sphere, 0, 0, 1).second, 1.0f);
    EXPECT_EQ(find(sphere, 0, 0, -1).second, 0.0f);
    // On a 4 x 2 wall, s = x / 4 and t = y / 2, so (3, 1) maps to (0.75, 0.5).
    const Mesh wall = build([](StripSink& o) { wall_grid(o, 4, 2, 1); });
    EXPECT_EQ(find(wall, 3, 1, 0), std::make_pair(0.75f, 0.5f));
}

TEST(Geometry, CountsAndSizes) {
    // clamp_slices drops the fraction (2.9 gives 2, 20.7 gives 20); NaN, negative, zero and 1.9
    // all give kMinSlices, and values too large, infinity included, give kMaxSlices.
    const std::pair<double, int> counts[] = {
        {NAN, kMinSlices}, {-7, kMinSlices},   {0, kMinSlices},        {1.9, kMinSlices}, {2.9, 2}, {3, 3},
        {20.7, 20},        {1e12, kMaxSlices}, {INFINITY, kMaxSlices},
    };
    for (auto [in, out] : counts) EXPECT_EQ(clamp_slices(in), out) << in;
    // The expected values: radius 1 with 4 gives sqrt(0.5), about 0.707, and with 6 gives 1.
    EXPECT_NEAR(calc_radius(1, 4), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(calc_radius(1, 6), 1, 1e-6);

    // The estimates a cache decision rests on match what is built.
    EXPECT_EQ(build([](StripSink& o) { sphere_surface(o, 1, 20, 20, Facing::kOutside); }).vertex_count(),
              static_cast<int>(sphere_vertices(20, 20)) - 19);  // even strips join with two repeats, not three
    // For the torus the estimate is only required to be an upper bound on what is built.
    EXPECT_LE(
        static_cast<std::size_t>(build([](StripSink& o) { torus_surface(o, 1, 2, 7, 11, false); }).vertex_count()),
        torus_vertices(7, 11));

    // Walls: unit cells with a partial last one; huge sizes grow the cells,
    // sizes that are not positive draw nothing.
    const std::tuple<float, float, std::size_t> walls[] = {
        {2.5f, 1, 2 * 4}, {1e9f, 1e9f, kMaxGridCells * 2 * (kMaxGridCells + 1) + (kMaxGridCells - 1) * 3},
        {-1, 2, 0},       {NAN, 2, 0},
        {2, INFINITY, 0},
    };
    // Each row checks both the estimate exactly and that the built mesh never exceeds it.
    for (const auto& [width, height, n] : walls) {
        // Named copies: clang 14 does not capture structured bindings in a lambda.
        const float w = width, h = height;
        EXPECT_EQ(wall_vertices(w, h), n) << w << " x " << h;
        EXPECT_LE(static_cast<std::size_t>(build([&](StripSink& o) { wall_grid(o, w, h, 1); }).vertex_count()), n);
    }
}

// ---- with a real context

class PrimitivesGl : public EngineTest {
protected:
    // Opens a 64 x 64 window only when the base fixture's own setup has not already failed
    // fatally.
    void SetUp() override {
        EngineTest::SetUp();
        if (!HasFatalFailure()) open(64, 64);
    }
    // A shorter name for the fixture's engine state `s`; each test also gets its own empty cache.
    State& st = s;
    GeometryCache cache;
};

// The second identical sphere must be served entirely from the cache, and a box of other sizes
// must reuse the faces built for the first box.
TEST_F(PrimitivesGl, CacheKeepsRepeatedShapesAndStaysBounded) {
    primitive_sphere(st, cache, 1);
    primitive_sphere(st, cache, 1);
    primitive_box(st, cache, 1, 2, 3);
    primitive_box(st, cache, 4, 5, 6);  // the same faces, scaled
    // Each shape once per pass: the sphere's two, the cube's two faces sets.
    EXPECT_EQ(cache.misses(), 4u);
    // 600 spheres of distinct radii force the cache past its limits; both the entry count and the
    // vertex total must stay within their maxima.
    for (int k = 0; k < 600; ++k) primitive_sphere(st, cache, 1.0f + k);
    EXPECT_LE(cache.entries(), GeometryCache::kMaxEntries);
    EXPECT_LE(cache.vertices(), GeometryCache::kMaxVertices);
    // Too large to keep: drawn, not stored.
    const std::size_t before = cache.entries();
    // A subdivision of 1e9 is clamped to kMaxSlices, which makes the next sphere's tessellation
    // large enough that the cache must not keep it.
    set_subdivision_level(st.material, 1e9);
    EXPECT_EQ(st.material.qrlsubdivide, kMaxSlices);
    st.material.qrl2sides = 0;
    primitive_sphere(st, cache, 3);
    EXPECT_EQ(cache.entries(), before);
    // Drawing an uncached sphere must still issue valid GL calls.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With the pacer's draw flag cleared, the torus builds no geometry (no cache miss), yet the
// pending MOVE is still used up: the cursor goes back to 0.
TEST_F(PrimitivesGl, SkippedFrameDrawsNothingButConsumesTheTransform) {
    st.pacing.qrl_can_draw = 0;
    move_object(st.object, 1, 2, 3);
    primitive_torus(st, cache, 0.2f, 1);
    EXPECT_EQ(cache.misses(), 0u);
    EXPECT_EQ(st.object.qrlcursorx, 0);
}

TEST_F(PrimitivesGl, StateIsPutBackAfterEachPrimitive) {
    // Mirrored passes, sphere mapping and clockwise faces are all temporary.
    st.material.qrltexrepeatx = 3;
    st.material.qrltexrepeaty = 2;
    const std::pair<const char*, std::function<void()>> draws[] = {
        {"cylinder", [&] { primitive_cylinder(st, cache, 1, 2); }},
        {"thick tube", [&] { primitive_thick_tube(st, cache, 1, 0.5f, 2); }},
        {"disk", [&] { primitive_disk(st, cache, 1); }},
        {"torus", [&] { primitive_torus(st, cache, 0.2f, 1); }},
        {"box", [&] { primitive_box(st, cache, 1, 1, 1); }},
        {"ceiling", [&] { primitive_ceiling(st, cache, 2, 2); }},
    };
    for (const auto& [what, draw] : draws) {
        SCOPED_TRACE(what);
        draw();
        // After each draw the front face must be back to counter-clockwise, the modelview stack
        // back to one entry, the matrix mode back to modelview and sphere-map generation off.
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        EXPECT_FLOAT_EQ(m[0], 3);
        EXPECT_FLOAT_EQ(m[5], 2);
        GLint front = 0, depth = 0, mode = 0;
        glGetIntegerv(GL_FRONT_FACE, &front);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(front, GL_CCW);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// ---- on screen

// A 200x200 frame, unlit unless the script lights it, seen from the origin
// down -z; `drawing` goes between CLEAR and RENDER.
RenderRun frame(const std::string& setup, const std::string& drawing) {
    // Every on-screen test clears, draws, renders once and saves shot.png; `render_script` then
    // loads it into the result.
    return render_script("<SET_DISPLAY 200, 200, WINDOW>\n<SET_BACKGROUND_COLOR 0, 0, 0>\n" + setup + "<CLEAR>\n" +
                         drawing + "<RENDER>\n<SAVE_SCREENSHOT shot.png>\n<EXIT>\n");
}

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// Stops the test when the script failed or left no screenshot, so the pixel checks never read an
// empty picture.
#define ASSERT_FRAME(r)                                \
    ASSERT_EQ((r).result.status, 0) << (r).result.err; \
    ASSERT_TRUE((r).has_picture)

TEST(PrimitivesOnScreen, ColourOnAnUnlitPlane) {
    // The colour is clamped per channel: 2 becomes 255, -1 becomes 0 and 0.5 becomes 127 (0.5 x
    // 255 = 127.5, truncated).
    RenderRun r = frame("<DISABLE_LIGHTING>\n<SET_COLOR 2, -1, 0.5>\n", "<MOVE 0, 0, -5>\n<PLANE 2, 2>\n");
    ASSERT_FRAME(r);
    EXPECT_TRUE(r.picture.near(100, 100, {255, 0, 127})) << describe(r.picture.at(100, 100));
    EXPECT_TRUE(r.picture.near(5, 5, kBlack));
}

TEST(PrimitivesOnScreen, LitSphereIsBrighterTowardsItsLight) {
    // A directional light from above.
    RenderRun r = frame("", "<POINTLIGHT 0, 0, 1, 0>\n<MOVE 0, 0, -5>\n<SPHERE 1>\n");
    ASSERT_FRAME(r);
    // Sampled 26 pixels above and below the sphere's centre; the lit top must exceed the bottom by
    // more than 150 in summed channels.
    const Rgb top = r.picture.at(100, 74), bottom = r.picture.at(100, 126);
    EXPECT_GT(top.r + top.g + top.b, bottom.r + bottom.g + bottom.b + 150) << describe(top) << describe(bottom);
}

TEST(PrimitivesOnScreen, CubeCoversItsBox) {
    // CUBE 2 at (1, 1, 1) spans 0..2; seen from 10 away its front face covers
    // pixels x 100..143 and y 57..100.
    RenderRun r =
        frame("<DISABLE_LIGHTING>\n<SET_COLOR 1, 0, 0>\n", "<GL_TRANSLATE 0, 0, -10>\n<MOVE 1, 1, 1>\n<CUBE 2>\n");
    ASSERT_FRAME(r);
    // Red just inside each corner of the expected square, black a few pixels outside each edge.
    for (auto [x, y] : {std::pair{102, 98}, {141, 59}, {120, 80}})
        EXPECT_TRUE(r.picture.near(x, y, kRed)) << x << "," << y << " " << describe(r.picture.at(x, y));
    for (auto [x, y] : {std::pair{97, 80}, {120, 103}, {146, 80}, {120, 54}})
        EXPECT_TRUE(r.picture.near(x, y, kBlack)) << x << "," << y << " " << describe(r.picture.at(x, y));
}

TEST(PrimitivesOnScreen, SquarePrismHasItsEdgesAlongTheAxes) {
    // Seen from above, the top of PRISM 1 2 4 is a square of half side 0.5 at
    // 5 units: 17 pixels. A diamond would miss the corner and reach past the edge.
    RenderRun r = frame("<DISABLE_LIGHTING>\n<SET_COLOR 1, 0, 0>\n",
                        "<GL_TRANSLATE 0, 0, -6>\n<GL_ROTATE 90, 1, 0, 0>\n<PRISM 1, 2, 4>\n");
    ASSERT_FRAME(r);
    // The square's corners lie 14 pixels off centre on both axes, inside the 17-pixel half side;
    // 21 pixels along an axis lies outside it.
    for (auto [x, y] : {std::pair{114, 114}, {86, 86}, {114, 86}, {100, 100}})
        EXPECT_TRUE(r.picture.near(x, y, kRed)) << x << "," << y << " " << describe(r.picture.at(x, y));
    for (auto [x, y] : {std::pair{121, 100}, {79, 100}, {100, 121}})
        EXPECT_TRUE(r.picture.near(x, y, kBlack)) << x << "," << y << " " << describe(r.picture.at(x, y));
}

TEST(PrimitivesOnScreen, OneSidedSphereAroundTheCamera) {
    // The camera sits inside a sphere of radius 10: inside-facing or two-sided spheres fill the
    // frame red, while an outside-facing one-sided sphere is culled everywhere and leaves the
    // background.
    const std::tuple<const char*, const char*, Rgb> cases[] = {
        {"<DISABLE_TWO_SIDES>\n<SET_FACE_ORIENTATION INSIDE>\n", "inside", kRed},
        {"<DISABLE_TWO_SIDES>\n<SET_FACE_ORIENTATION OUTSIDE>\n", "outside", kBlack},
        {"<ENABLE_TWO_SIDES>\n", "two sides", kRed},
    };
    for (auto [setup, what, want] : cases) {
        RenderRun r = frame(std::string("<DISABLE_LIGHTING>\n<SET_COLOR 1, 0, 0>\n") + setup, "<SPHERE 10>\n");
        ASSERT_FRAME(r);
        for (auto [x, y] : {std::pair{100, 100}, {10, 10}, {190, 150}})
            EXPECT_TRUE(r.picture.near(x, y, want)) << what << " " << describe(r.picture.at(x, y));
    }
}

TEST(PrimitivesOnScreen, OneSidedCylinderRoomShowsItsInside) {
    // Standing inside a cylinder drawn for its inside: walls, floor and ceiling all seen.
    RenderRun r = frame("<DISABLE_LIGHTING>\n<SET_COLOR 0, 0, 1>\n<DISABLE_TWO_SIDES>\n<SET_FACE_ORIENTATION INSIDE>\n",
                        "<CYLINDER 5, 4>\n");
    ASSERT_FRAME(r);
    // The centre, top and bottom of the frame cover the wall, ceiling and floor respectively.
    for (auto [x, y] : {std::pair{100, 100}, {100, 5}, {100, 195}})
        EXPECT_TRUE(r.picture.near(x, y, kBlue)) << x << "," << y << " " << describe(r.picture.at(x, y));
}

TEST(PrimitivesOnScreen, FogTurnsDistantObjectsToItsColour) {
    // Linear fog from 1 to 20: a red plane at 3 stays mostly red, one at 18 is mostly fog.
    RenderRun r = frame(
        "<DISABLE_LIGHTING>\n<SET_COLOR 1, 0, 0>\n<ENABLE_FOG>\n<SET_FOG_COLOR 0, 1, 0>\n"
        "<SET_FOG_FROMTO 1, 20>\n",
        "<MOVE -1, 0, -3>\n<PLANE 1, 1>\n<MOVE 5, 0, -18>\n<PLANE 4, 4>\n");
    ASSERT_FRAME(r);
    // The near plane is left of centre and the far one right of it; each must be dominated by its
    // own colour or by the green fog.
    const Rgb near = r.picture.at(42, 100), far = r.picture.at(148, 100);
    EXPECT_GT(near.r, 200) << describe(near);
    EXPECT_LT(near.g, 60) << describe(near);
    EXPECT_GT(far.g, 200) << describe(far);
    EXPECT_LT(far.r, 60) << describe(far);
}

// Writes a 64x64 picture: left half red, right half blue.
fs::path halves_png() {
    // Built once per process; the process id in the name keeps concurrent test runs from
    // overwriting each other's file.
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("qrl_halves_" + std::to_string(getpid()) + ".png");
        std::vector<unsigned char> rgb(64 * 64 * 3, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) rgb[(y * 64 + x) * 3 + (x < 32 ? 0 : 2)] = 255;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 64; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * 64 * 3]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return p;
    }();
    return path;
}

TEST(PrimitivesOnScreen, TextureRepeatTilesThePlane) {
    // PLANE 2 2 at 2 units spans pixels 13..187; sampled at the middle of each quarter.
    const int xs[] = {35, 78, 122, 165};
    // Four samples at the middle of each quarter: repeat 1 shows the two halves, repeat 2
    // alternates them, and -2 behaves like 2.
    const std::pair<const char*, std::array<Rgb, 4>> cases[] = {
        {"1, 1", {kRed, kRed, kBlue, kBlue}},
        {"2, 1", {kRed, kBlue, kRed, kBlue}},
        {"-2, 1", {kRed, kBlue, kRed, kBlue}},  // the sign is dropped
    };
    for (const auto& [repeat, want] : cases) {
        RenderRun r = frame("<DISABLE_LIGHTING>\n<IMG pic>\n<LOAD_IMG pic, \"" + halves_png().string() +
                                "\">\n<SET_TEXTURE pic>\n<SET_TEXTURE_REPEAT " + repeat + ">\n",
                            "<MOVE 0, 0, -2>\n<PLANE 2, 2>\n");
        ASSERT_FRAME(r);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(r.picture.near(xs[k], 100, want[k], 8))
                << "repeat " << repeat << " at " << xs[k] << " " << describe(r.picture.at(xs[k], 100));
    }
}

TEST(PrimitivesOnScreen, RecordedListReplaysThePrimitive) {
    // The cached arrays are copied into a list the script records.
    RenderRun r = frame("<DISABLE_LIGHTING>\n<SET_COLOR 1, 0, 0>\n<BEGIN_LIST 0>\n<SPHERE 1>\n<END_LIST>\n",
                        "<MOVE 1, 0, -5>\n<CALL_LIST 0>\n");
    ASSERT_FRAME(r);
    // The list is called after MOVE 1, so the sphere appears right of centre, and the left side
    // stays black.
    EXPECT_TRUE(r.picture.near(135, 100, kRed)) << describe(r.picture.at(135, 100));
    EXPECT_TRUE(r.picture.near(65, 100, kBlack)) << describe(r.picture.at(65, 100));
}

TEST(PrimitivesOnScreen, DemoRendersAScene) {
    // The demo runs from a private copy in a temporary directory, so the screenshot it writes
    // lands there and is removed afterwards.
    const fs::path demo = fs::path(EXAMPLES_DIR) / "demo.qrl";
    const fs::path dir = fs::temp_directory_path() / ("qrl_demo_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(demo, dir / "demo.qrl", fs::copy_options::overwrite_existing);
    const test::Result run = test::run({RUNQRL_BINARY, "--headless", "demo.qrl", "screenshot"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    test::Picture p;
    ASSERT_TRUE(p.load((dir / "demo.png").string()));
    // Objects of several colours over the fog: count coarse colours.
    std::set<int> colours;
    for (int y = 0; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4) {
            const Rgb c = p.at(x, y);
            // Each channel is cut into 8 bands of 32 and combined into one index from 0 to 511,
            // sampled every 4th pixel in both directions.
            colours.insert((c.r / 32) * 64 + (c.g / 32) * 8 + c.b / 32);
        }
    EXPECT_GE(colours.size(), 12u);
    fs::remove_all(dir);
}

TEST(PrimitivesOnScreen, GamePlaysByItselfAndShowsItsScore) {
    const fs::path examples = fs::path(EXAMPLES_DIR);
    const fs::path dir = fs::temp_directory_path() / ("qrl_game_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* file : {"game.qrl", "game_point.wav"})
        fs::copy_file(examples / file, dir / file, fs::copy_options::overwrite_existing);
    // The game runs headless with console output, which carries its score line.
    const test::Result run = test::run({RUNQRL_BINARY, "--headless", "--console", "game.qrl", "screenshot"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The basket catches every star while it plays by itself.
    ASSERT_EQ(run.out.rfind("saved game.png, score ", 0), 0u) << run.out;
    EXPECT_GE(std::stoi(run.out.substr(22)), 2) << run.out;
    test::Picture p;
    ASSERT_TRUE(p.load((dir / "game.png").string()));
    // White score text on the night sky in the top left corner.
    int white = 0;
    // Counts white pixels in the top-left 140 x 40 area, where the score is drawn; more than 50 is
    // taken as text present.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 140; ++x) white += p.near(x, y, {255, 255, 255}) ? 1 : 0;
    EXPECT_GT(white, 50);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace runqrl::render
