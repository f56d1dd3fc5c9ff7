// Frames per second with N spheres (subdivision 20) and N cubes per frame at
// 640x480 headless: through the engine's primitives, and through a plain loop
// of the immediate-mode calls the same two passes take without a cache.
// Run: build-bench/bench/primitives_bench
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gl_bench.h"
#include "render/primitives.h"
#include "render/state.h"

namespace {

using namespace runqrl::bench;
using namespace runqrl::render;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSubdivision = 20;
constexpr float kRadius = 0.3f, kEdge = 0.45f;

// Object k of n on a grid that fills the view at 30 units.
void place(int k, int n, float& x, float& y) {
    // Sets the column count to ceil(sqrt(n * 4/3)) so the grid keeps the 28 by 20 view's shape.
    // The row count uses float division. For n = 100, cols is ceil(11.55) = 12 and the rows
    // divisor is 111/12 = 9.25, so object 0 sits at x = -12.83, y = -8.92.
    const int cols = static_cast<int>(std::ceil(std::sqrt(n * 4.0 / 3)));
    x = -14 + 28.0f * (k % cols + 0.5f) / cols;
    y = -10 + 20.0f * (static_cast<float>(k / cols) + 0.5f) / (static_cast<float>(n + cols - 1) / cols);
}

void BM_EnginePrimitives(benchmark::State& bs) {
    const int n = static_cast<int>(bs.range(0));
    State& s = *bench_state();
    // The cache is made once per run and lives across every frame, so only the first frame can pay
    // for building geometry.
    GeometryCache cache;
    set_subdivision_level(s.material, kSubdivision);
    for (auto _ : bs) {
        begin_frame();
        for (int k = 0; k < n; ++k) {
            float x, y;
            place(k, n, x, y);
            // The sphere and the box are 0.8 apart, more than the sphere's radius plus half the
            // box's edge (0.3 + 0.225), so the pair never overlaps. Only the box gets the
            // rotation.
            move_object(s.object, x - 0.4f, y, 0);
            primitive_sphere(s, cache, kRadius);
            move_object(s.object, x + 0.4f, y, 0);
            rotate_object(s.object, 30, 45, 0);
            primitive_box(s, cache, kEdge, kEdge, kEdge);
        }
        end_frame();
    }
    report_fps(bs);
}

// What drawing a sphere costs with no cache: the quadric's tables and quad
// strips generated and sent vertex by vertex, once per pass.
void immediate_sphere(float r, int slices, int stacks, bool inside) {
    // The tables have slices + 1 entries: entry slices has the same angle as entry 0, which closes
    // each strip.
    std::vector<float> sn(slices + 1), cs(slices + 1);
    for (int i = 0; i <= slices; ++i) {
        sn[i] = static_cast<float>(std::sin(2 * kPi * i / slices));
        cs[i] = static_cast<float>(std::cos(2 * kPi * i / slices));
    }
    // The inside pass points every normal inward.
    const float sign = inside ? -1.0f : 1.0f;
    for (int j = 0; j < stacks; ++j) {
        const double r0 = kPi * j / stacks, r1 = kPi * (j + 1) / stacks;
        const float s0 = static_cast<float>(std::sin(r0)), c0 = static_cast<float>(std::cos(r0));
        const float s1 = static_cast<float>(std::sin(r1)), c1 = static_cast<float>(std::cos(r1));
        // Lower ring then upper for the outside, the reverse for the inside.
        const float rows[2][3] = {{s1, c1, 1 - static_cast<float>(j + 1) / stacks},
                                  {s0, c0, 1 - static_cast<float>(j) / stacks}};
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= slices; ++i) {
            const float s = static_cast<float>(i) / slices;
            for (int k = 0; k < 2; ++k) {
                // For the inside pass, k = 0 takes the upper row first, which reverses the strip's
                // winding.
                const float* row = rows[inside ? 1 - k : k];
                // The pole lies along z here. The caller's -90 degree turn about x moves it onto
                // y.
                const float nx = row[0] * sn[i], ny = row[0] * cs[i], nz = row[1];
                glTexCoord2f(s, row[2]);
                glNormal3f(sign * nx, sign * ny, sign * nz);
                glVertex3f(r * nx, r * ny, r * nz);
            }
        }
        glEnd();
    }
}

void immediate_cube(float sign) {
    // The corners are at plus or minus 1 and are halved when sent, so the cube's edge is 1 before
    // the caller's scale by kEdge.
    static const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    };
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3f(sign * normals[f][0], sign * normals[f][1], sign * normals[f][2]);
        for (int v = 0; v < 4; ++v) {
            glTexCoord2fv(tex[v]);
            glVertex3f(faces[f][v][0] * 0.5f, faces[f][v][1] * 0.5f, faces[f][v][2] * 0.5f);
        }
    }
    glEnd();
}

void BM_PlainImmediateMode(benchmark::State& bs) {
    const int n = static_cast<int>(bs.range(0));
    for (auto _ : bs) {
        begin_frame();
        for (int k = 0; k < n; ++k) {
            float x, y;
            place(k, n, x, y);
            glPushMatrix();
            glTranslatef(x - 0.4f, y, 0);
            glRotatef(-90, 1, 0, 0);
            // Inside then outside, the same two passes the engine's primitive is compared against.
            immediate_sphere(kRadius, kSubdivision, kSubdivision, true);
            immediate_sphere(kRadius, kSubdivision, kSubdivision, false);
            glPopMatrix();
            glPushMatrix();
            glTranslatef(x + 0.4f, y, 0);
            glRotatef(45, 0, 1, 0);
            glRotatef(30, 1, 0, 0);
            glScalef(kEdge, kEdge, kEdge);
            // The back faces are drawn first, with clockwise winding and negated normals, and then
            // the front with counterclockwise winding.
            glFrontFace(GL_CW);
            immediate_cube(-1);
            glFrontFace(GL_CCW);
            immediate_cube(1);
            glPopMatrix();
        }
        end_frame();
    }
    report_fps(bs);
}

// Wall time is used because end_frame waits in glFinish and in the swap, and this thread's CPU
// time would not count that wait.
BENCHMARK(BM_EnginePrimitives)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainImmediateMode)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// No prepare step is passed: each benchmark builds what it draws itself.
int main(int argc, char** argv) { return runqrl::bench::run_gl_benchmarks(argc, argv, 640, 480); }
