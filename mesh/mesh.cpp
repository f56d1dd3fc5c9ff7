// Mesh operations: measuring, moving, scaling, rotating and thickening,
// normals and texture coordinates, morphing, copying and appending.
#include "mesh/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace runqrl::mesh {

namespace {

// Degrees-to-radians factor; the rotation converts degrees to radians with it, and the TUBE
// mapping converts atan2's radians back to degrees.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// True only for an index naming an existing entry; the sign test comes first, so a negative index
// never reaches the unsigned comparison.
template <class T>
bool in(const std::vector<T>& table, int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

// These are the four tables a mesh must hold before it can be copied or appended; a colour table
// is not required.
bool complete(const MscMesh& m) {
    return !m.vertices.empty() && !m.normals.empty() && !m.triangles.empty() && !m.texcoords.empty();
}

// Blends by a percentage rather than a fraction: a = (2,0,0), b = (6,0,0), k = 50 gives x = 2 + 4
// / 100 * 50 = 4.
Vec3 lerp(const Vec3& a, const Vec3& b, float k) {
    return {a.x + (b.x - a.x) / 100 * k, a.y + (b.y - a.y) / 100 * k, a.z + (b.z - a.z) / 100 * k};
}

// Adds an offset to each index of one kind; the caller has checked that the sums fit.
void shift(int32_t (&idx)[3], int32_t by) {
    for (int32_t& i : idx) i += by;
}

}  // namespace

// Resets the error slot, the default mapping and the warnings, so a library reused after loads
// starts as new.
void MSC_Init(MscLibrary& lib) {
    lib._MSC_ErrorMessage.clear();
    lib._MSC_DefaultMapMode = PLANE_XY;
    lib.warnings.clear();
}

void MSC_SetErrorMessage(MscLibrary& lib, const std::string& text) { lib._MSC_ErrorMessage = text; }
const std::string& MSC_GetErrorMessage(const MscLibrary& lib) { return lib._MSC_ErrorMessage; }

int MSC_SetMeshMapMode(MscLibrary& lib, int mode) {
    lib._MSC_DefaultMapMode = mode >= PLANE_XY && mode <= TUBE ? mode : PLANE_XY;
    return lib._MSC_DefaultMapMode;
}

// Negative counts are rejected before anything is allocated. A count of 0 leaves its table empty,
// so nvc 0 gives has_colors() false. On return the counts and table sizes agree, and AppendMesh
// shifts indices by these counts.
MeshPtr MSC_CreateMesh(const std::string& name, int32_t nv, int32_t nt, int32_t nn, int32_t ntc, int32_t nvc) {
    if (nv < 0 || nt < 0 || nn < 0 || ntc < 0 || nvc < 0) return nullptr;
    try {
        auto m = std::make_unique<MscMesh>();
        m->name = name;
        m->nv = nv, m->nt = nt, m->nn = nn, m->ntc = ntc, m->nvc = nvc;
        m->vertices.resize(static_cast<std::size_t>(nv));
        m->triangles.resize(static_cast<std::size_t>(nt));
        m->normals.resize(static_cast<std::size_t>(nn));
        m->texcoords.resize(static_cast<std::size_t>(ntc));
        m->colors.resize(static_cast<std::size_t>(nvc));
        return m;
    } catch (const std::bad_alloc&) {
        // Only allocation failure becomes null; the unique_ptr releases the half-built mesh.
        return nullptr;
    }
}

// An empty mesh reports zeros for both corners. Otherwise the running bounds start from the first
// vertex, so no sentinel values are needed.
void MSC_GetMeshBoundaries(float out_min[3], float out_max[3], const MscMesh& m) {
    for (int a = 0; a < 3; ++a) out_min[a] = out_max[a] = 0;
    if (m.vertices.empty()) return;
    const Vec3& first = m.vertices[0];
    float lo[3] = {first.x, first.y, first.z}, hi[3] = {first.x, first.y, first.z};
    for (const Vec3& v : m.vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a]) lo[a] = p[a];
            if (p[a] > hi[a]) hi[a] = p[a];
        }
    }
    for (int a = 0; a < 3; ++a) out_min[a] = lo[a], out_max[a] = hi[a];
}

// Size and centre inherit the empty-mesh zeros; for example, x from -2 to 6 gives size 8 and
// centre -2 + 8 / 2 = 2.
void MSC_GetMeshSize(float out[3], const MscMesh& m) {
    float lo[3], hi[3];
    MSC_GetMeshBoundaries(lo, hi, m);
    for (int a = 0; a < 3; ++a) out[a] = hi[a] - lo[a];
}

void MSC_GetMeshCenterPosition(float out[3], const MscMesh& m) {
    float lo[3], hi[3];
    MSC_GetMeshBoundaries(lo, hi, m);
    for (int a = 0; a < 3; ++a) out[a] = lo[a] + (hi[a] - lo[a]) / 2;
}

void MSC_AdjustMeshPosition(MscMesh& m, float dx, float dy, float dz) {
    for (Vec3& v : m.vertices) v.x += dx, v.y += dy, v.z += dz;
}

// Scaling is about the origin, not the mesh centre: a mesh centred at (4,0,0) scaled by 2 ends
// centred at (8,0,0). Normals are left as they are.
void MSC_AdjustMeshSize(MscMesh& m, float fx, float fy, float fz) {
    for (Vec3& v : m.vertices) v.x *= fx, v.y *= fy, v.z *= fz;
}

// Vertices and normals go through the same rotation about an axis through the origin, so each
// normal keeps its direction relative to its face; the angle is in degrees.
void MSC_AdjustMeshRotation(MscMesh& m, float angle, float ax, float ay, float az) {
    float r[3];
    for (std::vector<Vec3>* table : {&m.vertices, &m.normals}) {
        for (Vec3& v : *table) {
            MSC_CalcRotatePointVector(r, v.x, v.y, v.z, angle, ax, ay, az);
            v = {r[0], r[1], r[2]};
        }
    }
}

// Moves each vertex along the mean of the normals of the corners that use it, times amount. A
// vertex used by two corners with normals (0,1,0) and (0,0,1) and amount 2 moves by (0,1,1).
// Corners with an out-of-range vertex or normal index are skipped.
void MSC_AdjustMeshThickness(MscMesh& m, float amount) {
    // One pass over the corners sums each vertex's normals in the same order
    // as a pass over the triangles per vertex would, without its square cost.
    std::vector<Vec3> sum(m.vertices.size());
    std::vector<int> count(m.vertices.size(), 0);
    for (const MscTriangle& t : m.triangles) {
        for (int c = 0; c < 3; ++c) {
            if (!in(m.vertices, t.vi[c]) || !in(m.normals, t.ni[c])) continue;
            Vec3& s = sum[static_cast<std::size_t>(t.vi[c])];
            const Vec3& n = m.normals[static_cast<std::size_t>(t.ni[c])];
            s.x += n.x, s.y += n.y, s.z += n.z;
            ++count[static_cast<std::size_t>(t.vi[c])];
        }
    }
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        // A vertex that no valid corner uses keeps its position instead of being divided by zero.
        if (count[i] == 0) continue;
        const float k = static_cast<float>(count[i]);
        m.vertices[i].x += sum[i].x / k * amount;
        m.vertices[i].y += sum[i].y / k * amount;
        m.vertices[i].z += sum[i].z / k * amount;
    }
}

int MSC_GenerateMeshNormals(MscLibrary& lib, MscMesh& m) {
    // Both checks come before any write, so a failed call leaves the mesh untouched.
    if (m.vertices.empty() || m.normals.empty()) {
        MSC_SetErrorMessage(lib, "Couldn't generate normals on an empty mesh");
        return 0;
    }
    if (m.nn < 1) {
        MSC_SetErrorMessage(lib, "Couldn't generate normals: there is no index available.");
        return 0;
    }
    std::vector<int> count;
    try {
        count.assign(m.normals.size(), 0);
    } catch (const std::bad_alloc&) {
        MSC_SetErrorMessage(lib, "Couldn't allocate memory for normal calculation");
        return 0;
    }
    // Every normal is cleared first, so a normal no triangle reaches ends as zero rather than
    // keeping its old value.
    std::fill(m.normals.begin(), m.normals.end(), Vec3{});
    for (const MscTriangle& t : m.triangles) {
        // A triangle with any out-of-range vertex contributes nothing; a triangle with one bad
        // normal index still feeds its other corners.
        if (!in(m.vertices, t.vi[0]) || !in(m.vertices, t.vi[1]) || !in(m.vertices, t.vi[2])) continue;
        Vec3 n, e1, e2;
        MSC_CalcTriangleNormalv(n, e1, e2, m.vertices[static_cast<std::size_t>(t.vi[0])],
                                m.vertices[static_cast<std::size_t>(t.vi[1])],
                                m.vertices[static_cast<std::size_t>(t.vi[2])]);
        for (int c = 0; c < 3; ++c) {
            if (!in(m.normals, t.ni[c])) continue;
            Vec3& s = m.normals[static_cast<std::size_t>(t.ni[c])];
            s.x += n.x, s.y += n.y, s.z += n.z;
            ++count[static_cast<std::size_t>(t.ni[c])];
        }
    }
    // The mean is not renormalised: face normals (0,0,1) and (1,0,0) give (0.5,0,0.5), of length
    // about 0.71.
    for (std::size_t i = 0; i < m.normals.size(); ++i) {
        if (count[i] == 0) continue;
        const float k = static_cast<float>(count[i]);
        m.normals[i] = {m.normals[i].x / k, m.normals[i].y / k, m.normals[i].z / k};
    }
    return 1;
}

int MSC_GenerateMeshTextureCoords(MscLibrary& lib, MscMesh& m, int mode) {
    // Coordinate i is written for vertex i, so both tables must be the same length, both declared
    // and actual.
    if (m.ntc != m.nv || m.texcoords.size() != m.vertices.size()) {
        MSC_SetErrorMessage(lib,
                            "Couldn't generate texture coords: the number of texture coords must be equal with the "
                            "number of vertices");
        return 0;
    }
    // Each corner's texture index is overwritten with its vertex index, pairing the new
    // coordinates with the vertices.
    for (MscTriangle& t : m.triangles) std::copy(std::begin(t.vi), std::end(t.vi), std::begin(t.ti));
    float lo[3], hi[3];
    MSC_GetMeshBoundaries(lo, hi, m);
    float size[3];
    // An axis of zero extent divides by 1 instead, so that axis maps to 0; for example, PLANE_XZ
    // on a mesh with all z equal gives v = 0 everywhere.
    for (int a = 0; a < 3; ++a) size[a] = hi[a] - lo[a] == 0 ? 1.0f : hi[a] - lo[a];
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const Vec3& p = m.vertices[i];
        Vec2& tc = m.texcoords[i];
        if (mode == PLANE_XY) {
            tc = {(p.x - lo[0]) / size[0], (p.y - lo[1]) / size[1]};
        } else if (mode == PLANE_XZ) {
            tc = {(p.x - lo[0]) / size[0], (p.z - lo[2]) / size[2]};
        } else if (mode == TUBE) {
            // x and z are taken relative to the bounding-box centre. atan2 gives -180 to 180
            // degrees, so u runs from -45/360 to 315/360. A vertex straight out along +z gives
            // angle 0 and u = 135/360 = 0.375.
            const double x = (p.x - lo[0]) - size[0] / 2.0;
            double z = (p.z - lo[2]) - size[2] / 2.0;
            // A vertex level with the centre in z is treated as lying one unit along +z, so its
            // angle is atan2(x, 1).
            if (z == 0) z = 1.0;
            const double angle = std::atan2(x, z) / kDegToRad;
            tc = {static_cast<float>((angle + 135) / 360), (p.y - lo[1]) / size[1]};
        }
    }
    if (mode == TUBE) {
        // Mend the seam: a corner at the start of the wrap whose triangle
        // reaches past the middle belongs at the end instead.
        for (const MscTriangle& t : m.triangles) {
            // Triangles with an out-of-range vertex index are skipped, since u is reached through
            // the vertex indices.
            if (!in(m.texcoords, t.vi[0]) || !in(m.texcoords, t.vi[1]) || !in(m.texcoords, t.vi[2])) continue;
            for (int c = 0; c < 3; ++c) {
                float& u = m.texcoords[static_cast<std::size_t>(t.vi[c])].u;
                const float a = m.texcoords[static_cast<std::size_t>(t.vi[(c + 1) % 3])].u;
                const float b = m.texcoords[static_cast<std::size_t>(t.vi[(c + 2) % 3])].u;
                // A u at or below 0 becomes 1 when another corner of its triangle is at 0.5 or
                // more. The change is made in place, so a corner moved by an earlier triangle
                // stays at 1 for later ones.
                if (u <= 0 && (a >= 0.5f || b >= 0.5f)) u = 1.0f;
            }
        }
    }
    return 1;
}

void MSC_MorphMesh(MscMesh& dest, const MscMesh& from, const MscMesh& to, float percent) {
    // A percent of 150 yields the to mesh's values and -10 yields from's; x from 0 to 8 at 25
    // gives 2.
    percent = std::clamp(percent, 0.0f, 100.0f);
    // One generic lambda serves all four tables; if constexpr picks the two-component formula for
    // texture coordinates and lerp for the Vec3 tables. The loop stops at the smallest of dest's
    // declared count (negative read as 0) and the three table sizes, so any entries beyond that
    // keep dest's values.
    auto blend = [percent](auto& d, const auto& a, const auto& b, int32_t count) {
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)), d.size(), a.size(), b.size()});
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<std::decay_t<decltype(d[i])>, Vec2>) {
                d[i] = {a[i].u + (b[i].u - a[i].u) / 100 * percent, a[i].v + (b[i].v - a[i].v) / 100 * percent};
            } else {
                d[i] = lerp(a[i], b[i], percent);
            }
        }
    };
    blend(dest.vertices, from.vertices, to.vertices, dest.nv);
    blend(dest.normals, from.normals, to.normals, dest.nn);
    blend(dest.texcoords, from.texcoords, to.texcoords, dest.ntc);
    // Colours are blended only when all three meshes carry a colour table; otherwise dest's
    // colours stay as they are.
    if (dest.has_colors() && from.has_colors() && to.has_colors()) blend(dest.colors, from.colors, to.colors, dest.nvc);
}

MeshPtr MSC_CopyMesh(const MscMesh& source) {
    if (!complete(source)) return nullptr;
    try {
        return std::make_unique<MscMesh>(source);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool MSC_AppendMesh(MscMesh& dest, const MscMesh& source) {
    if (!complete(source) || !complete(dest)) return false;
    // When a mesh is appended to itself, a separate copy serves as the source. The copy is
    // complete, so the recursive call passes this branch. If the copy cannot be made, the call
    // returns false.
    if (&dest == &source) {
        const MeshPtr copy = MSC_CopyMesh(source);
        return copy && MSC_AppendMesh(dest, *copy);
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // A side without colours gets white entries (at least one, for its
    // triangles to point at) when the other side brings colours.
    const bool colours = dest.has_colors() || source.has_colors();
    // Example: dest has no colour table and nvc 0, and source has 4 colours. Then dest_colours =
    // 1, source_colours = 4, the result's nvc is 5, and source colour indices shift by 1. A
    // colourless dest with a declared nvc of 3 gets 3 white entries.
    const int64_t dest_colours = dest.has_colors() ? dest.nvc : colours ? std::max(dest.nvc, 1) : dest.nvc;
    const int64_t source_colours = source.has_colors() ? source.nvc : colours ? std::max(source.nvc, 1) : source.nvc;
    // The sums are formed in 64 bits, so the test itself cannot overflow. Each source index is
    // below its own count, so passing the test also keeps every shifted index within int32.
    if (int64_t{dest.nv} + source.nv > kMax || int64_t{dest.nt} + source.nt > kMax ||
        int64_t{dest.nn} + source.nn > kMax || int64_t{dest.ntc} + source.ntc > kMax ||
        dest_colours + source_colours > kMax)
        return false;
    const Vec3 white{1, 1, 1};
    try {
        // All work happens on a copy, and dest is replaced only by the final move, so a failed
        // allocation leaves dest as it was.
        MscMesh out = dest;
        out.vertices.insert(out.vertices.end(), source.vertices.begin(), source.vertices.end());
        out.normals.insert(out.normals.end(), source.normals.begin(), source.normals.end());
        out.texcoords.insert(out.texcoords.end(), source.texcoords.begin(), source.texcoords.end());
        if (colours) {
            if (!dest.has_colors()) {
                out.colors.assign(static_cast<std::size_t>(dest_colours), white);
                // Once a colour table appears under dest's triangles, they point at white entry 0.
                for (MscTriangle& t : out.triangles) std::fill(std::begin(t.ci), std::end(t.ci), 0);
            }
            if (source.has_colors()) out.colors.insert(out.colors.end(), source.colors.begin(), source.colors.end());
            else out.colors.insert(out.colors.end(), static_cast<std::size_t>(source_colours), white);
        }
        out.triangles.reserve(out.triangles.size() + source.triangles.size());
        for (MscTriangle t : source.triangles) {
            // Indices shift by dest's declared counts, which equal its table sizes for a loaded or
            // created mesh.
            shift(t.vi, dest.nv);
            shift(t.ni, dest.nn);
            shift(t.ti, dest.ntc);
            // Colourless source triangles are aimed at the first white entry appended for the
            // source, then shifted past dest's entries.
            if (colours && !source.has_colors()) std::fill(std::begin(t.ci), std::end(t.ci), 0);
            if (colours) shift(t.ci, static_cast<int32_t>(dest_colours));
            out.triangles.push_back(t);
        }
        out.nv += source.nv;
        out.nt += source.nt;
        out.nn += source.nn;
        out.ntc += source.ntc;
        // When neither side has colours, nvc becomes the sum of the two declared counts and colour
        // indices are left unshifted.
        out.nvc = static_cast<int32_t>(dest_colours + source_colours);
        dest = std::move(out);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

float MSC_CalculateVectorLength(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float MSC_CalculateVectorScalarProduct(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void MSC_CalculateVectorDotProduct(Vec3& out, const Vec3& a, const Vec3& b) {
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void MSC_NormalizeVector(Vec3& v) {
    const float len = MSC_CalculateVectorLength(v);
    if (len == 0) return;
    v = {v.x / len, v.y / len, v.z / len};
}

// Gives the unit direction from point f to point t; coincident points give the zero vector.
void MSC_SetVector(Vec3& out, float fx, float fy, float fz, float tx, float ty, float tz) {
    out = {tx - fx, ty - fy, tz - fz};
    MSC_NormalizeVector(out);
}

// The normal follows the winding: corners (0,0,0), (1,0,0) and (0,1,0) give edges along x and y
// and normal (0,0,1). A degenerate triangle gives the zero vector.
void MSC_CalcTriangleNormalv(Vec3& normal, Vec3& edge1, Vec3& edge2, const Vec3& c0, const Vec3& c1, const Vec3& c2) {
    MSC_SetVector(edge1, c0.x, c0.y, c0.z, c1.x, c1.y, c1.z);
    MSC_SetVector(edge2, c0.x, c0.y, c0.z, c2.x, c2.y, c2.z);
    MSC_CalculateVectorDotProduct(normal, edge1, edge2);
    MSC_NormalizeVector(normal);
}

// Rotating (1,0,0) by 90 about (0,0,1): c = 0, sn = 1, t = 1, giving (0,1,0). A zero axis makes x,
// y and z all 0, so the result is just cos(angle) times p.
void MSC_CalcRotatePointVector(float out[3], float px, float py, float pz, float angle, float vx, float vy, float vz) {
    double len = std::sqrt(double{vx} * vx + double{vy} * vy + double{vz} * vz);
    if (len == 0) len = 1;
    const double x = vx / len, y = vy / len, z = vz / len;
    const double c = std::cos(angle * kDegToRad), sn = std::sin(angle * kDegToRad), t = 1 - c;
    out[0] = static_cast<float>((t * x * x + c) * px + (t * x * y - sn * z) * py + (t * x * z + sn * y) * pz);
    out[1] = static_cast<float>((t * x * y + sn * z) * px + (t * y * y + c) * py + (t * y * z - sn * x) * pz);
    out[2] = static_cast<float>((t * x * z - sn * y) * px + (t * y * z + sn * x) * py + (t * z * z + c) * pz);
}

}  // namespace runqrl::mesh
