// Surface generators for the solid primitives, written as triangle strips so
// the same code feeds a cached vertex array or immediate-mode drawing.
#include "render/geometry.h"

#include <algorithm>
#include <cmath>

namespace runqrl::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sines and cosines of `slices` equal steps over `sweep` radians from
// `start`; for a whole turn the last entry repeats the first exactly, so a
// closed surface has no crack where it meets itself.
struct AngleTable {
    std::vector<float> sin, cos;
    AngleTable(int slices, double start, double sweep) : sin(slices + 1), cos(slices + 1) {
        for (int i = 0; i <= slices; ++i) {
            const double a = start + sweep * i / slices;
            sin[i] = static_cast<float>(std::sin(a));
            cos[i] = static_cast<float>(std::cos(a));
        }
        if (std::fabs(sweep) == 2 * kPi) {
            sin[slices] = sin[0];
            cos[slices] = cos[0];
        }
    }
};

struct Corner {
    float x, y, z, s, t;
};

// A quad given counter-clockwise (a, b, c, d) as the strip a, b, d, c.
void quad(StripSink& out, const Corner (&c)[4], float nx, float ny, float nz) {
    out.begin_strip();
    for (int k : {0, 1, 3, 2}) out.vertex(c[k].s, c[k].t, nx, ny, nz, c[k].x, c[k].y, c[k].z);
    out.end_strip();
}

// Grid lines of one wall axis: unit steps with a partial last cell, or equal
// steps once unit cells would be more than kMaxGridCells.
std::vector<float> grid_lines(float size) {
    std::vector<float> lines;
    if (!(size > 0) || !std::isfinite(size)) return lines;
    const double cells = std::ceil(static_cast<double>(size));
    if (cells > kMaxGridCells) {
        for (int k = 0; k <= kMaxGridCells; ++k) lines.push_back(static_cast<float>(double{size} * k / kMaxGridCells));
    } else {
        const int n = static_cast<int>(cells);
        for (int k = 0; k <= n; ++k) lines.push_back(std::min(static_cast<float>(k), size));
    }
    return lines;
}

std::size_t joined(std::size_t strips, std::size_t per_strip) {
    return strips == 0 ? 0 : strips * per_strip + (strips - 1) * 3;
}

}  // namespace

void MeshSink::push(const float* v) { mesh_.data.insert(mesh_.data.end(), v, v + Mesh::kFloatsPerVertex); }

void MeshSink::begin_strip() {
    joining_ = !mesh_.data.empty();
    in_strip_ = 0;
}

void MeshSink::vertex(float s, float t, float nx, float ny, float nz, float x, float y, float z) {
    const float v[Mesh::kFloatsPerVertex] = {s, t, nx, ny, nz, x, y, z};
    if (in_strip_++ == 0 && joining_) {
        // Repeating the previous strip's last vertex and this strip's first
        // makes triangles of no area; an odd count so far needs one more
        // repeat so this strip keeps its winding.
        float last[Mesh::kFloatsPerVertex];
        std::copy(mesh_.data.end() - Mesh::kFloatsPerVertex, mesh_.data.end(), last);
        push(last);
        if (mesh_.vertex_count() % 2 == 0) push(last);
        push(v);
    }
    push(v);
}

void MeshSink::end_strip() {}

int clamp_slices(double n) {
    if (!(n >= kMinSlices)) return kMinSlices;
    if (n >= kMaxSlices) return kMaxSlices;
    return static_cast<int>(n);
}

void cylinder_surface(StripSink& out, float base, float top, float height, int slices, int stacks, Facing f) {
    const AngleTable a(slices, 0, 2 * kPi);
    // The side's normal leans along the axis by the radius change over the height.
    const double length = std::hypot(static_cast<double>(base) - top, static_cast<double>(height));
    float xy = 1, zn = 0;
    if (length > 0) {
        xy = static_cast<float>(height / length);
        zn = static_cast<float>((base - top) / length);
    }
    const float sign = f == Facing::kOutside ? 1.0f : -1.0f;
    for (int j = 0; j < stacks; ++j) {
        const float t0 = static_cast<float>(j) / stacks, t1 = static_cast<float>(j + 1) / stacks;
        const float z0 = height * t0, z1 = height * t1;
        const float r0 = base + (top - base) * t0, r1 = base + (top - base) * t1;
        out.begin_strip();
        for (int i = 0; i <= slices; ++i) {
            const float s = static_cast<float>(i) / slices;
            const float nx = sign * xy * a.sin[i], ny = sign * xy * a.cos[i], nz = sign * zn;
            // Low then high winds counter-clockwise seen from outside.
            if (f == Facing::kOutside) {
                out.vertex(s, t0, nx, ny, nz, r0 * a.sin[i], r0 * a.cos[i], z0);
                out.vertex(s, t1, nx, ny, nz, r1 * a.sin[i], r1 * a.cos[i], z1);
            } else {
                out.vertex(s, t1, nx, ny, nz, r1 * a.sin[i], r1 * a.cos[i], z1);
                out.vertex(s, t0, nx, ny, nz, r0 * a.sin[i], r0 * a.cos[i], z0);
            }
        }
        out.end_strip();
    }
}

void disk_surface(StripSink& out, float inner, float outer, int slices, int loops, Facing f) {
    partial_disk_surface(out, inner, outer, slices, loops, 0, 360, f);
}

void partial_disk_surface(StripSink& out, float inner, float outer, int slices, int loops, float start, float sweep,
                          Facing f) {
    const AngleTable a(slices, start * kPi / 180, sweep * kPi / 180);
    const float nz = f == Facing::kOutside ? 1.0f : -1.0f;
    const float half = outer != 0 ? 0.5f / outer : 0.0f;
    for (int l = 0; l < loops; ++l) {
        const float r_in = inner + (outer - inner) * l / loops;
        const float r_out = inner + (outer - inner) * (l + 1) / loops;
        out.begin_strip();
        for (int i = 0; i <= slices; ++i) {
            const float xo = r_out * a.sin[i], yo = r_out * a.cos[i];
            const float xi = r_in * a.sin[i], yi = r_in * a.cos[i];
            // Outer then inner winds counter-clockwise seen from +z.
            if (f == Facing::kOutside) {
                out.vertex(0.5f + xo * half, 0.5f + yo * half, 0, 0, nz, xo, yo, 0);
                out.vertex(0.5f + xi * half, 0.5f + yi * half, 0, 0, nz, xi, yi, 0);
            } else {
                out.vertex(0.5f + xi * half, 0.5f + yi * half, 0, 0, nz, xi, yi, 0);
                out.vertex(0.5f + xo * half, 0.5f + yo * half, 0, 0, nz, xo, yo, 0);
            }
        }
        out.end_strip();
    }
}

void sphere_surface(StripSink& out, float radius, int slices, int stacks, Facing f) {
    const AngleTable around(slices, 0, 2 * kPi);
    const AngleTable down(stacks, 0, kPi);
    const float sign = f == Facing::kOutside ? 1.0f : -1.0f;
    for (int j = 0; j < stacks; ++j) {
        out.begin_strip();
        for (int i = 0; i <= slices; ++i) {
            const float s = static_cast<float>(i) / slices;
            // Lower ring then upper winds counter-clockwise seen from outside.
            const int order[2] = {f == Facing::kOutside ? j + 1 : j, f == Facing::kOutside ? j : j + 1};
            for (int k : order) {
                // The poles sit exactly on the axis.
                const float sr = (k == 0 || k == stacks) ? 0.0f : down.sin[k];
                const float cr = k == 0 ? 1.0f : k == stacks ? -1.0f : down.cos[k];
                const float nx = sr * around.sin[i], ny = sr * around.cos[i], nz = cr;
                const float t = 1.0f - static_cast<float>(k) / stacks;
                out.vertex(s, t, sign * nx, sign * ny, sign * nz, radius * nx, radius * ny, radius * nz);
            }
        }
        out.end_strip();
    }
}

void torus_surface(StripSink& out, float tube, float ring, int sides, int rings, bool clockwise) {
    const AngleTable around(rings, 0, 2 * kPi);
    const AngleTable across(sides, 0, 2 * kPi);
    const float sign = clockwise ? -1.0f : 1.0f;
    for (int j = 0; j < sides; ++j) {
        out.begin_strip();
        for (int i = 0; i <= rings; ++i) {
            const float s = static_cast<float>(i) / rings;
            // The farther side step first winds counter-clockwise seen from outside the tube.
            const int order[2] = {clockwise ? j : j + 1, clockwise ? j + 1 : j};
            for (int k : order) {
                const float c = across.cos[k], sn = across.sin[k];
                const float d = ring + tube * c;
                out.vertex(s, static_cast<float>(k) / sides, sign * c * around.cos[i], sign * c * around.sin[i],
                           sign * sn, d * around.cos[i], d * around.sin[i], tube * sn);
            }
        }
        out.end_strip();
    }
}

void cube_faces(StripSink& out, float nx, float ny, float nz) {
    constexpr float h = 0.5f;
    quad(out, {{-h, -h, h, 0, 0}, {h, -h, h, 1, 0}, {h, h, h, 1, 1}, {-h, h, h, 0, 1}}, 0, 0, nz);
    quad(out, {{h, -h, -h, 0, 0}, {-h, -h, -h, 1, 0}, {-h, h, -h, 1, 1}, {h, h, -h, 0, 1}}, 0, 0, -nz);
    quad(out, {{h, -h, h, 0, 0}, {h, -h, -h, 1, 0}, {h, h, -h, 1, 1}, {h, h, h, 0, 1}}, nx, 0, 0);
    quad(out, {{-h, -h, -h, 0, 0}, {-h, -h, h, 1, 0}, {-h, h, h, 1, 1}, {-h, h, -h, 0, 1}}, -nx, 0, 0);
    quad(out, {{-h, h, h, 0, 0}, {h, h, h, 1, 0}, {h, h, -h, 1, 1}, {-h, h, -h, 0, 1}}, 0, ny, 0);
    quad(out, {{-h, -h, -h, 0, 0}, {h, -h, -h, 1, 0}, {h, -h, h, 1, 1}, {-h, -h, h, 0, 1}}, 0, -ny, 0);
}

void plane_quad(StripSink& out, float n) {
    constexpr float h = 0.5f;
    quad(out, {{-h, -h, 0, 0, 0}, {h, -h, 0, 1, 0}, {h, h, 0, 1, 1}, {-h, h, 0, 0, 1}}, 0, 0, n);
}

void floor_quad(StripSink& out, float n) {
    quad(out, {{-1, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 0, -1, 1, 1}, {-1, 0, -1, 0, 1}}, 0, n, 0);
}

void ceiling_quad(StripSink& out, float n) {
    constexpr float h = 0.5f;
    quad(out, {{-h, 0, -h, 0, 0}, {h, 0, -h, 1, 0}, {h, 0, h, 1, 1}, {-h, 0, h, 0, 1}}, 0, -n, 0);
}

void wall_grid(StripSink& out, float w, float h, float n) {
    const std::vector<float> xs = grid_lines(w), ys = grid_lines(h);
    if (xs.empty() || ys.empty()) return;
    for (std::size_t r = 0; r + 1 < ys.size(); ++r) {
        const float y0 = ys[r], y1 = ys[r + 1];
        out.begin_strip();
        // Top then bottom winds counter-clockwise seen from +z.
        for (float x : xs) {
            out.vertex(x / w, y1 / h, 0, 0, n, x, y1, 0);
            out.vertex(x / w, y0 / h, 0, 0, n, x, y0, 0);
        }
        out.end_strip();
    }
}

std::size_t sphere_vertices(int slices, int stacks) { return joined(stacks, 2 * (slices + 1)); }
std::size_t cylinder_vertices(int slices, int stacks) { return joined(stacks, 2 * (slices + 1)); }
std::size_t disk_vertices(int slices, int loops) { return joined(loops, 2 * (slices + 1)); }
std::size_t torus_vertices(int sides, int rings) { return joined(sides, 2 * (rings + 1)); }

std::size_t wall_vertices(float w, float h) {
    const std::size_t cols = grid_lines(w).size(), rows = grid_lines(h).size();
    return cols == 0 || rows == 0 ? 0 : joined(rows - 1, 2 * cols);
}

float calc_radius(float side, int n) { return static_cast<float>(side / (2 * std::sin(kPi / n))); }

}  // namespace runqrl::render
