// Frames per second with a mesh of about 100,000 triangles drawn every frame
// at 640x480 headless: through the engine's DRAW_MESH path, and through a
// plain program sending the same triangles with one glDrawArrays call.
// Run: build-bench/bench/mesh_bench
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gl_bench.h"
#include "mesh/draw.h"
#include "mesh/mesh.h"
#include "render/state.h"

namespace {

using namespace runqrl::bench;
using namespace runqrl;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSlices = 224, kStacks = 224;  // 2 x 224 x 224 = 100,352 triangles

// A sphere of radius 8 as a shared-vertex mesh, the way the converter writes
// models: every index of a corner is its vertex's.
mesh::MeshPtr sphere() {
    const int nv = (kSlices + 1) * (kStacks + 1), nt = 2 * kSlices * kStacks;
    mesh::MeshPtr m = mesh::MSC_CreateMesh("sphere", nv, nt, nv, nv, 0);
    for (int j = 0; j <= kStacks; ++j) {
        for (int i = 0; i <= kSlices; ++i) {
            const double a = 2 * kPi * i / kSlices, b = kPi * j / kStacks;
            const mesh::Vec3 n{static_cast<float>(std::sin(b) * std::cos(a)), static_cast<float>(std::cos(b)),
                               static_cast<float>(std::sin(b) * std::sin(a))};
            const size_t k = static_cast<size_t>(j * (kSlices + 1) + i);
            m->normals[k] = n;
            m->vertices[k] = {8 * n.x, 8 * n.y, 8 * n.z};
            m->texcoords[k] = {static_cast<float>(i) / kSlices, static_cast<float>(j) / kStacks};
        }
    }
    size_t t = 0;
    for (int j = 0; j < kStacks; ++j) {
        for (int i = 0; i < kSlices; ++i) {
            const int32_t p = j * (kSlices + 1) + i, q = p + kSlices + 1;
            const int32_t corners[2][3] = {{p, p + 1, q}, {p + 1, q + 1, q}};
            for (const auto& c : corners) {
                mesh::MscTriangle& tr = m->triangles[t++];
                for (int k = 0; k < 3; ++k) tr.vi[k] = tr.ni[k] = tr.ti[k] = c[k];
            }
        }
    }
    return m;
}

// Arg 0: one pass (DISABLE_TWO_SIDES); 1: both passes (the default).
void BM_EngineDrawMesh(benchmark::State& bs) {
    render::State& s = *bench_state();
    s.material.qrl2sides = static_cast<unsigned char>(bs.range(0));
    const mesh::MeshPtr m = sphere();
    mesh::DrawArrays arrays;
    // The first draw builds the arrays; what a script pays every frame after is measured.
    mesh::draw_mesh(s, *m, arrays, mesh::kFlipNone);
    for (auto _ : bs) {
        begin_frame();
        render::rotate_object(s.object, 20, 30, 0);
        mesh::draw_mesh(s, *m, arrays, mesh::kFlipNone);
        end_frame();
    }
    s.material.qrl2sides = 1;
    report_fps(bs);
}

// The same triangles spread per corner once, then one call per pass.
void BM_PlainVertexArrays(benchmark::State& bs) {
    const bool both = bs.range(0) != 0;
    const mesh::MeshPtr m = sphere();
    std::vector<float> pos, nrm, inv, tex;
    for (const mesh::MscTriangle& t : m->triangles) {
        for (int c = 0; c < 3; ++c) {
            const mesh::Vec3 &p = m->vertices[t.vi[c]], &n = m->normals[t.ni[c]];
            pos.insert(pos.end(), {p.x, p.y, p.z});
            nrm.insert(nrm.end(), {n.x, n.y, n.z});
            inv.insert(inv.end(), {-n.x, -n.y, -n.z});
            tex.insert(tex.end(), {m->texcoords[t.ti[c]].u, m->texcoords[t.ti[c]].v});
        }
    }
    const auto corners = static_cast<GLsizei>(pos.size() / 3);
    for (auto _ : bs) {
        begin_frame();
        glPushMatrix();
        glRotatef(30, 0, 1, 0);  // ROTATE's order: y, then x
        glRotatef(20, 1, 0, 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, pos.data());
        glTexCoordPointer(2, GL_FLOAT, 0, tex.data());
        if (both) {
            glFrontFace(GL_CW);
            glNormalPointer(GL_FLOAT, 0, inv.data());
            glDrawArrays(GL_TRIANGLES, 0, corners);
        }
        glFrontFace(GL_CCW);
        glNormalPointer(GL_FLOAT, 0, nrm.data());
        glDrawArrays(GL_TRIANGLES, 0, corners);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glPopMatrix();
        end_frame();
    }
    report_fps(bs);
}

// What a change to the mesh costs the next draw.
void BM_BuildArrays(benchmark::State& bs) {
    const mesh::MeshPtr m = sphere();
    mesh::DrawArrays arrays;
    for (auto _ : bs) mesh::build_draw_arrays(*m, arrays);
}

BENCHMARK(BM_BuildArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDrawMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainVertexArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runqrl::bench::run_gl_benchmarks(argc, argv, 640, 480); }
