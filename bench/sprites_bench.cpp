// Frames per second with N sprites of 32x32 per frame at 640x480 headless,
// frame cap off, N = 1,000 and 10,000: a script that only draws them with
// DRAW_SCALED_IMG, the same through the engine's calls without the
// interpreter, each with the quads queued and drawn at once, and a plain
// program issuing one glBegin/glEnd quad per sprite.
//
// The machine is shared, so the figure is "fps", frames per second of the
// whole process's processor time (llvmpipe's rasterising threads included):
// what one core would reach, steady under load where wall-clock rates are
// not. The time columns are that processor time per iteration too.
// Run: build-bench/bench/sprites_bench
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gl_bench.h"
#include "interp/runtime.h"
#include "render/commands.h"
#include "render/draw2d.h"
#include "render/image.h"
#include "render/state.h"

namespace {

using namespace runqrl::render;

constexpr int kWidth = 640, kHeight = 480, kSize = 32;
const std::string kBunny = BENCH_DIR "/bunnymark/bunny.png";

unsigned g_texture = 0;

// Sprite k's place: spread over the window, overlapping.
int place_x(int k) { return k * 37 % (kWidth - kSize); }
int place_y(int k) { return k * 53 % (kHeight - kSize); }

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times one frame with the process's processor time.
class FrameTimer {
public:
    explicit FrameTimer(benchmark::State& bs) : bs_(bs), start_(process_seconds()) {}
    ~FrameTimer() {
        const double t = process_seconds() - start_;
        bs_.SetIterationTime(t);
        total_ += t;
    }
    static double total_;

private:
    benchmark::State& bs_;
    double start_;
};
double FrameTimer::total_ = 0;

void report_fps(benchmark::State& bs, double frames, double seconds) {
    bs.counters["fps"] = benchmark::Counter(seconds > 0 ? frames / seconds : 0);
}

// The engine's frame: CLEAR, N sprites, RENDER.
void engine_sprites(benchmark::State& bs, bool queued) {
    const int n = static_cast<int>(bs.range(0));
    State& s = *runqrl::bench::bench_state();
    s.sprites.enabled = queued;
    FrameTimer::total_ = 0;
    for (auto _ : bs) {
        const FrameTimer timer(bs);
        clear(s);
        for (int k = 0; k < n; ++k) rotate_scaled_img(s, g_texture, place_x(k), place_y(k), kSize, kSize, 0, 1, 1);
        render(s);
    }
    s.sprites.enabled = true;
    report_fps(bs, static_cast<double>(bs.iterations()), FrameTimer::total_);
}

void BM_EngineSpritesQueued(benchmark::State& bs) { engine_sprites(bs, true); }
void BM_EngineSpritesAtOnce(benchmark::State& bs) { engine_sprites(bs, false); }

// One glBegin/glEnd quad per sprite, texture bound once, in the same 2D
// projection; what a program of its own would issue.
void BM_PlainQuadPerSprite(benchmark::State& bs) {
    const int n = static_cast<int>(bs.range(0));
    FrameTimer::total_ = 0;
    for (auto _ : bs) {
        const FrameTimer timer(bs);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, g_texture);
        glColor4f(1, 1, 1, 1);
        for (int k = 0; k < n; ++k) {
            const float x = static_cast<float>(place_x(k)), y = static_cast<float>(kHeight - place_y(k));
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2f(x, y);
            glTexCoord2f(1, 0);
            glVertex2f(x + kSize, y);
            glTexCoord2f(1, -1);
            glVertex2f(x + kSize, y - kSize);
            glTexCoord2f(0, -1);
            glVertex2f(x, y - kSize);
            glEnd();
        }
        glFinish();
        SDL_GL_SwapWindow(runqrl::bench::bench_state()->display.window);
    }
    report_fps(bs, static_cast<double>(bs.iterations()), FrameTimer::total_);
}

// The script's frames are timed between BENCH_START and BENCH_STOP, so that
// opening its window and loading the image do not count.
double g_started = 0, g_stopped = 0;
void cmd_bench_start(runqrl::interp::Runtime&) { g_started = process_seconds(); }
void cmd_bench_stop(runqrl::interp::Runtime&) { g_stopped = process_seconds(); }
const std::vector<runqrl::interp::Command> bench_commands = {{"BENCH_START", cmd_bench_start},
                                                             {"BENCH_STOP", cmd_bench_stop}};

std::string draw_only_script(int n, int frames) {
    const std::string N = std::to_string(n);
    return "<INT i><INT f><INT k><MATRIX bx[" + N + "]><MATRIX by[" + N + "]>\n" + "<SET_DISPLAY " +
           std::to_string(kWidth) + ", " + std::to_string(kHeight) + ", WINDOW><SET_FPS 0>\n" +
           "<IMG bunny><LOAD_IMG bunny, \"" + kBunny + "\">\n" + "<FOR i, 0, i+1> <IFS i, " + N + "> { <MOD k, i*37, " +
           std::to_string(kWidth - kSize) + "><LD bx[i], k><MOD k, i*53, " + std::to_string(kHeight - kSize) +
           "><LD by[i], k> }\n" + "<BENCH_START>\n<FOR f, 0, f+1> <IFS f, " + std::to_string(frames) +
           "> { <CLEAR> <FOR i, 0, i+1> <IFS i, " + N +
           "> { <DRAW_SCALED_IMG bunny, bx[i], by[i], 32, 32> } <RENDER> }\n<BENCH_STOP>\n<EXIT>\n";
}

void script_draw_only(benchmark::State& bs, bool queued) {
    const int n = static_cast<int>(bs.range(0)), frames = n >= 10000 ? 5 : 30;
    const std::string script = draw_only_script(n, frames);
    double seconds = 0;
    for (auto _ : bs) {
        runqrl::interp::Runtime rt;
        register_commands(rt);
        rt.dispatcher.add_table(bench_commands);
        init_nongl_variables(state(rt));
        QRL_FPSInit(state(rt).pacing);
        state(rt).sprites.enabled = queued;
        rt.text.source = script;
        rt.text.set_single_origin("bench.qrl");
        std::ostringstream err;
        if (runqrl::interp::run_script(rt, err) != 0) bs.SkipWithError(err.str().c_str());
        const double t = g_stopped - g_started;
        bs.SetIterationTime(t);
        seconds += t;
    }
    report_fps(bs, static_cast<double>(bs.iterations()) * frames, seconds);
}

void BM_ScriptDrawOnlyQueued(benchmark::State& bs) { script_draw_only(bs, true); }
void BM_ScriptDrawOnlyAtOnce(benchmark::State& bs) { script_draw_only(bs, false); }

// The plain program first, then the engine; the script benchmarks open
// windows of their own (leaving the shared one's context behind), so they
// come last.
BENCHMARK(BM_PlainQuadPerSprite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EngineSpritesQueued)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EngineSpritesAtOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScriptDrawOnlyQueued)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScriptDrawOnlyAtOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    return runqrl::bench::run_gl_benchmarks(argc, argv, kWidth, kHeight, [](State& s) {
        std::string error;
        if ((g_texture = load_texture(kBunny, nullptr, error)) == 0)
            return error.empty() ? std::string("no texture\n") : error;
        QRL_FPSInit(s.pacing);
        return std::string();
    });
}
