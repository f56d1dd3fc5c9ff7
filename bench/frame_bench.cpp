// What keeping the shown frame for SAVE_SCREENSHOT costs: empty frames
// (CLEAR, RENDER) headless, with and without the copy of the back buffer
// that RENDER makes before the swap once a script can take a screenshot.
// Run: build-bench/bench/frame_bench
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/display.h"
#include "render/state.h"

namespace {

using namespace runqrl::render;

// Arguments: window width, height, and 1 to keep the shown frame.
void BM_EmptyFrame(benchmark::State& bs) {
    State s;
    const int w = static_cast<int>(bs.range(0)), h = static_cast<int>(bs.range(1));
    if (std::string failure = init_opengl(s, w, h, false, DisplayOverrides{}); !failure.empty()) {
        bs.SkipWithError(failure.c_str());
        return;
    }
    s.display.keep_shown_frame = bs.range(2) == 1;
    for (auto _ : bs) {
        clear(s);
        render(s);
    }
    bs.counters["fps"] = benchmark::Counter(static_cast<double>(bs.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EmptyFrame)
    ->ArgNames({"w", "h", "keep"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Headless by default, like the render tests.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
