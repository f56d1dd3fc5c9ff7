// The mesh library: the mesh record, its error slot and default map mode,
// and the geometric operations on meshes. Knows nothing of GL or scripts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace runqrl::mesh {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};
struct Vec2 {
    float u = 0, v = 0;
    bool operator==(const Vec2&) const = default;
};

// Per corner 0..2: vertex, normal, texture-coordinate and colour index.
struct MscTriangle {
    int32_t vi[3] = {0, 0, 0};
    int32_t ni[3] = {0, 0, 0};
    int32_t ti[3] = {0, 0, 0};
    int32_t ci[3] = {0, 0, 0};
    bool operator==(const MscTriangle&) const = default;
};

// A table is present when it holds entries. Counts are what the file
// declared; a present table of a loaded mesh always holds exactly its count,
// and every index of every triangle names an entry of a present table. nvc
// may be above 0 without a colour table (declared, never given): the mesh is
// then colourless.
struct MscMesh {
    int32_t nv = 0, nt = 0, nn = 0, ntc = 0, nvc = 0;
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<MscTriangle> triangles;
    std::vector<Vec3> normals;
    std::vector<Vec2> texcoords;
    std::vector<Vec3> colors;

    bool has_colors() const { return !colors.empty(); }
    bool operator==(const MscMesh&) const = default;
};

using MeshPtr = std::unique_ptr<MscMesh>;

enum MapMode { PLANE_XY = 0, PLANE_XZ = 1, TUBE = 2 };

// The library's own state: the last error and the mapping used when a file
// has no texture coordinates.
struct MscLibrary {
    std::string _MSC_ErrorMessage;
    int _MSC_DefaultMapMode = PLANE_XY;
    // Warnings of the last load, one line each, for the caller to show.
    std::vector<std::string> warnings;
};

void MSC_Init(MscLibrary& lib);
void MSC_SetErrorMessage(MscLibrary& lib, const std::string& text);
const std::string& MSC_GetErrorMessage(const MscLibrary& lib);
// Stores the mode, 0 for any value outside 0..2; returns what was stored.
int MSC_SetMeshMapMode(MscLibrary& lib, int mode);

// A mesh with zero-filled tables of the given counts (a table only for a
// count above 0); null when the counts are negative or memory is short.
MeshPtr MSC_CreateMesh(const std::string& name, int32_t nv, int32_t nt, int32_t nn, int32_t ntc, int32_t nvc);

void MSC_GetMeshBoundaries(float out_min[3], float out_max[3], const MscMesh& m);
void MSC_GetMeshSize(float out[3], const MscMesh& m);
void MSC_GetMeshCenterPosition(float out[3], const MscMesh& m);
void MSC_AdjustMeshPosition(MscMesh& m, float dx, float dy, float dz);
void MSC_AdjustMeshSize(MscMesh& m, float fx, float fy, float fz);
void MSC_AdjustMeshRotation(MscMesh& m, float angle, float ax, float ay, float az);
void MSC_AdjustMeshThickness(MscMesh& m, float amount);
// Smooth normals: each normal the mean of the face normals of the corners
// that use it. 1, or 0 with the error slot set.
int MSC_GenerateMeshNormals(MscLibrary& lib, MscMesh& m);
// Texture coordinate i for vertex i by projection (PLANE_XY, PLANE_XZ, TUBE).
int MSC_GenerateMeshTextureCoords(MscLibrary& lib, MscMesh& m, int mode);
// dest = from + (to - from) * percent / 100, percent clamped to 0..100, over
// the entries all three meshes hold.
void MSC_MorphMesh(MscMesh& dest, const MscMesh& from, const MscMesh& to, float percent);
// A deep copy; null when the source lacks vertices, normals, triangles or
// texture coordinates.
MeshPtr MSC_CopyMesh(const MscMesh& source);
// Appends `source` behind `dest` (which may be the same mesh); false, with
// `dest` unchanged, when the source lacks a table or the result would not fit.
bool MSC_AppendMesh(MscMesh& dest, const MscMesh& source);

// Vector helpers of the library.
float MSC_CalculateVectorLength(const Vec3& v);
float MSC_CalculateVectorScalarProduct(const Vec3& a, const Vec3& b);
// The cross product a x b (the name is the library's own).
void MSC_CalculateVectorDotProduct(Vec3& out, const Vec3& a, const Vec3& b);
// Divides by the length; a zero vector is left unchanged.
void MSC_NormalizeVector(Vec3& v);
void MSC_SetVector(Vec3& out, float fx, float fy, float fz, float tx, float ty, float tz);
// Face normal of a triangle from its corners, with both normalised edges.
void MSC_CalcTriangleNormalv(Vec3& normal, Vec3& edge1, Vec3& edge2, const Vec3& c0, const Vec3& c1, const Vec3& c2);
// Rotates p by `angle` degrees about the axis v (Rodrigues); a null axis is used as is.
void MSC_CalcRotatePointVector(float out[3], float px, float py, float pz, float angle, float vx, float vy, float vz);

}  // namespace runqrl::mesh
