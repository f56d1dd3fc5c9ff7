// What the headless GL benchmarks share: a window opened off screen, the
// engine state the benchmarks draw with, and the frame around each pass.
#pragma once
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "render/display.h"
#include "render/state.h"

namespace runqrl::bench {

// The engine state of the open window, while the benchmarks run.
inline render::State*& bench_state() {
    static render::State* state = nullptr;
    return state;
}

inline void begin_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -30);
}

inline void end_frame() {
    glFinish();
    SDL_GL_SwapWindow(bench_state()->display.window);
}

inline void report_fps(benchmark::State& bs) {
    bs.counters["fps"] = benchmark::Counter(static_cast<double>(bs.iterations()), benchmark::Counter::kIsRate);
}

// Opens a w x h window (off screen unless SDL_VIDEODRIVER says otherwise),
// lets `prepare` load what the benchmarks need (it returns an error text, ""
// when all is well), and runs the benchmarks; the exit status.
inline int run_gl_benchmarks(int argc, char** argv, int w, int h,
                             const std::function<std::string(render::State&)>& prepare = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    {
        render::State s;
        std::string failure = init_opengl(s, w, h, false, render::DisplayOverrides{});
        if (failure.empty() && prepare) failure = prepare(s);
        if (!failure.empty()) {
            std::fprintf(stderr, "%s", failure.c_str());
            status = 1;
        } else {
            bench_state() = &s;
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            bench_state() = nullptr;
        }
    }
    SDL_Quit();
    return status;
}

}  // namespace runqrl::bench
