// Mesh operations: measures of a known cube, morphing, copying and
// appending, normals, texture coordinates, thickness and rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mesh/mesh.h"
#include "mesh/text_mesh.h"

namespace runqrl::mesh {
namespace {

// A cube from (1, 2, 3) to (3, 4, 5) with one normal per face.
const char* const kCube =
    "<NAME \"cube\"><NV 8><NN 6><NT 12>"
    "<V 1 2 3><V 3 2 3><V 3 4 3><V 1 4 3><V 1 2 5><V 3 2 5><V 3 4 5><V 1 4 5>"
    "<N 0 0 -1><N 0 0 1><N -1 0 0><N 1 0 0><N 0 -1 0><N 0 1 0>"
    "<TN 0,0, 2,0, 1,0><TN 0,0, 3,0, 2,0><TN 4,1, 5,1, 6,1><TN 4,1, 6,1, 7,1>"
    "<TN 0,2, 4,2, 7,2><TN 0,2, 7,2, 3,2><TN 1,3, 2,3, 6,3><TN 1,3, 6,3, 5,3>"
    "<TN 0,4, 1,4, 5,4><TN 0,4, 5,4, 4,4><TN 3,5, 7,5, 6,5><TN 3,5, 6,5, 2,5>";

MeshPtr load(const std::string& text) {
    MscLibrary lib;
    MemorySource source(text.data(), text.size());
    MeshPtr m = MSC_LoadTextMesh(lib, source);
    EXPECT_TRUE(m) << MSC_GetErrorMessage(lib);
    return m;
}

void expect_vec(const float* got, std::initializer_list<float> want) {
    int k = 0;
    for (float w : want) EXPECT_NEAR(got[k++], w, 1e-5) << "component " << k - 1;
}

TEST(MeshOperations, MeasuresOfAKnownCube) {
    MeshPtr m = load(kCube);
    float lo[3], hi[3], size[3], centre[3];
    MSC_GetMeshBoundaries(lo, hi, *m);
    MSC_GetMeshSize(size, *m);
    MSC_GetMeshCenterPosition(centre, *m);
    expect_vec(lo, {1, 2, 3});
    expect_vec(hi, {3, 4, 5});
    expect_vec(size, {2, 2, 2});
    expect_vec(centre, {2, 3, 4});

    MSC_AdjustMeshPosition(*m, -2, -3, -4);
    MSC_AdjustMeshSize(*m, 2, 1, 0.5f);  // about the origin, which is now the centre
    MSC_GetMeshBoundaries(lo, hi, *m);
    expect_vec(lo, {-2, -1, -0.5f});
    expect_vec(hi, {2, 1, 0.5f});
}

TEST(MeshOperations, RotationTurnsVerticesAndNormals) {
    MeshPtr m = load(kCube);
    MSC_AdjustMeshRotation(*m, 90, 0, 0, 5);  // about z; the axis length does not matter
    EXPECT_NEAR(m->vertices[1].x, -2, 1e-5);  // (3, 2, 3) -> (-2, 3, 3)
    EXPECT_NEAR(m->vertices[1].y, 3, 1e-5);
    EXPECT_NEAR(m->normals[3].y, 1, 1e-5);  // +x -> +y
}

TEST(MeshOperations, Rodrigues) {
    struct Case {
        float p[3], angle, v[3], want[3];
    };
    const Case cases[] = {
        {{1, 0, 0}, 90, {0, 0, 1}, {0, 1, 0}},  {{0, 0, 1}, 90, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, 120, {1, 1, 1}, {0, 1, 0}},  // a third of a turn about the diagonal cycles the axes
        {{2, 3, 4}, 37, {2, 3, 4}, {2, 3, 4}},   // a point on the axis stays
        {{1, 2, 3}, 0, {0, 0, 0}, {1, 2, 3}},    // a null axis must not give NaN
    };
    for (const Case& c : cases) {
        float out[3];
        MSC_CalcRotatePointVector(out, c.p[0], c.p[1], c.p[2], c.angle, c.v[0], c.v[1], c.v[2]);
        expect_vec(out, {c.want[0], c.want[1], c.want[2]});
    }
}

TEST(MeshOperations, MorphClampsItsPercent) {
    MeshPtr from = load(kCube);
    MeshPtr to = MSC_CopyMesh(*from);
    MSC_AdjustMeshPosition(*to, 10, 0, -10);
    const struct { float percent, x; } cases[] = {{0, 1}, {50, 6}, {100, 11}, {150, 11}, {-5, 1}};
    for (const auto& c : cases) {
        MeshPtr dest = MSC_CopyMesh(*from);
        MSC_MorphMesh(*dest, *from, *to, c.percent);
        EXPECT_NEAR(dest->vertices[0].x, c.x, 1e-5) << c.percent;
        EXPECT_NEAR(dest->vertices[0].z, 3 - (c.x - 1), 1e-5) << c.percent;
        EXPECT_EQ(dest->triangles, from->triangles);
    }
    // A destination larger than its sources is blended only as far as they reach.
    MeshPtr big = MSC_CopyMesh(*from);
    ASSERT_TRUE(MSC_AppendMesh(*big, *from));
    MeshPtr small = MSC_CopyMesh(*from);
    MSC_MorphMesh(*big, *small, *to, 100);
    EXPECT_NEAR(big->vertices[7].x, 11, 1e-5);
    EXPECT_NEAR(big->vertices[8].x, 1, 1e-5);
}

TEST(MeshOperations, AppendingAMeshToItselfDoublesEveryCount) {
    MeshPtr m = load(std::string(kCube).replace(std::string(kCube).find("<NT"), 0, "<NVC 1><VC 1 0 0>"));
    ASSERT_TRUE(m->has_colors());
    const MscMesh before = *m;
    ASSERT_TRUE(MSC_AppendMesh(*m, *m));
    EXPECT_EQ(m->nv, 2 * before.nv);
    EXPECT_EQ(m->nt, 2 * before.nt);
    EXPECT_EQ(m->nn, 2 * before.nn);
    EXPECT_EQ(m->ntc, 2 * before.ntc);
    EXPECT_EQ(m->nvc, 2 * before.nvc);
    EXPECT_EQ(m->vertices.size(), 16u);
    EXPECT_EQ(m->colors.size(), 2u);
    const MscTriangle& t = m->triangles[12];
    EXPECT_EQ(t.vi[0], before.triangles[0].vi[0] + 8);
    EXPECT_EQ(t.ni[0], before.triangles[0].ni[0] + 6);
    EXPECT_EQ(t.ti[0], before.triangles[0].ti[0] + 8);
    EXPECT_EQ(t.ci[0], before.triangles[0].ci[0] + 1);
}

TEST(MeshOperations, AppendingColoursToAColourlessMeshPointsItAtWhite) {
    MeshPtr plain = load(kCube);
    MeshPtr coloured = load(std::string(kCube).replace(std::string(kCube).find("<NT"), 0, "<NVC 1><VC 1 0 0>"));
    ASSERT_TRUE(MSC_AppendMesh(*plain, *coloured));
    ASSERT_EQ(plain->colors.size(), 2u);
    EXPECT_EQ(plain->colors[0], (Vec3{1, 1, 1}));
    EXPECT_EQ(plain->colors[1], (Vec3{1, 0, 0}));
    EXPECT_EQ(plain->triangles[0].ci[0], 0);
    EXPECT_EQ(plain->triangles[12].ci[0], 1);
    // And the other way round: the colourless side gets its own white.
    MeshPtr c2 = load(std::string(kCube).replace(std::string(kCube).find("<NT"), 0, "<NVC 1><VC 1 0 0>"));
    ASSERT_TRUE(MSC_AppendMesh(*c2, *load(kCube)));
    ASSERT_EQ(c2->colors.size(), 2u);
    EXPECT_EQ(c2->colors[1], (Vec3{1, 1, 1}));
    EXPECT_EQ(c2->triangles[12].ci[2], 1);
}

TEST(MeshOperations, SmoothNormalsAreTheMeanOfTheFaces) {
    // Two triangles meeting at a right angle along the edge 0-1.
    MeshPtr m = load("<NV 4><NT 2><V 0 0 0><V 1 0 0><V 0 1 0><V 0 0 -1><T 0 1 2><T 0 1 3>");
    MscLibrary lib;
    ASSERT_EQ(MSC_GenerateMeshNormals(lib, *m), 1);
    EXPECT_EQ(m->normals[2], (Vec3{0, 0, 1}));
    EXPECT_EQ(m->normals[3], (Vec3{0, 1, 0}));
    // Shared corners: the unnormalised mean.
    EXPECT_NEAR(m->normals[0].y, 0.5f, 1e-6);
    EXPECT_NEAR(m->normals[0].z, 0.5f, 1e-6);

    MscMesh empty;
    EXPECT_EQ(MSC_GenerateMeshNormals(lib, empty), 0);
    EXPECT_EQ(MSC_GetErrorMessage(lib), "Couldn't generate normals on an empty mesh");
}

TEST(MeshOperations, TextureCoordinatesByProjection) {
    MscLibrary lib;
    // All vertices at one y: the size 0 counts as 1, so v is 0.
    MeshPtr flat = load("<NV 3><NT 1><V 0 5 0><V 2 5 0><V 0 5 4><T 0 1 2>");
    ASSERT_EQ(MSC_GenerateMeshTextureCoords(lib, *flat, PLANE_XY), 1);
    for (const Vec2& t : flat->texcoords) EXPECT_EQ(t.v, 0);
    ASSERT_EQ(MSC_GenerateMeshTextureCoords(lib, *flat, PLANE_XZ), 1);
    EXPECT_EQ(flat->texcoords[1], (Vec2{1, 0}));
    EXPECT_EQ(flat->texcoords[2], (Vec2{0, 1}));

    // TUBE about y: the corner at u = 0 of a triangle that also reaches past
    // the middle moves to the end of the wrap.
    MeshPtr tube = load("<NV 4><NT 1><V -1 0 -1><V 1 0 -1><V -1 1 1><V 1 1 1><T 0 3 1>");
    ASSERT_EQ(MSC_GenerateMeshTextureCoords(lib, *tube, TUBE), 1);
    EXPECT_NEAR(tube->texcoords[2].u, (-45.0 + 135) / 360, 1e-6);  // untouched: not in the triangle
    EXPECT_NEAR(tube->texcoords[3].u, (45.0 + 135) / 360, 1e-6);
    EXPECT_NEAR(tube->texcoords[0].u, 1.0, 1e-6);  // was 0, beside 0.5 and 0.75
    EXPECT_EQ(tube->triangles[0].ti[1], 3);

    // Texture coordinates must be one per vertex; otherwise nothing changes.
    tube->ntc = 2;
    const MscMesh before = *tube;
    EXPECT_EQ(MSC_GenerateMeshTextureCoords(lib, *tube, PLANE_XY), 0);
    EXPECT_EQ(*tube, before);
}

TEST(MeshOperations, ThicknessPushesAlongTheMeanNormal) {
    MeshPtr m = load(kCube);
    MSC_AdjustMeshThickness(*m, 3);
    // Corner (1, 2, 3) is used twice each by the -x, -y and -z faces: the
    // mean normal is (-1/3, -1/3, -1/3), not renormalised.
    EXPECT_EQ(m->vertices[0], (Vec3{0, 1, 2}));
    EXPECT_EQ(m->vertices[6], (Vec3{4, 5, 6}));
}

TEST(MeshOperations, MapModeAndCopy) {
    MscLibrary lib;
    EXPECT_EQ(MSC_SetMeshMapMode(lib, TUBE), TUBE);
    EXPECT_EQ(MSC_SetMeshMapMode(lib, 3), PLANE_XY);
    MeshPtr m = load(kCube);
    MeshPtr c = MSC_CopyMesh(*m);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, *m);
    EXPECT_FALSE(MSC_CopyMesh(MscMesh{}));
}

}  // namespace
}  // namespace runqrl::mesh
