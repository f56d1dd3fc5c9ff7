// Zone lookups from a script: GET_CONDITION_ID in a FOR loop against tables
// of 1, 100 and 4096 zones (the table's capacity), for a point that no zone
// holds, so every lookup examines the whole table. Run: build-bench/bench/zones_bench
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "interp/runtime.h"
#include "render/commands.h"

namespace {

using runqrl::interp::Runtime;

constexpr int kQueries = 2000;

bool run_text(Runtime& rt, const std::string& text, benchmark::State& state) {
    rt.text.source = text;
    rt.text.set_single_origin("bench.qrl");
    std::ostringstream err;
    if (runqrl::interp::run_script(rt, err) == 0) return true;
    state.SkipWithError(err.str().c_str());
    return false;
}

// Defines state.range(0) zones in a fresh runtime, then times `body` run
// kQueries times in a FOR loop.
void run_queries(benchmark::State& state, const std::string& body) {
    const std::string define = "<INT i><INT n>\n<FOR i, 0, i+1> <IFS i, " + std::to_string(state.range(0)) +
                               "> { <DEFINE_CONDITION i*3, 0, 0, 1, 1, 1> }\n<EXIT>\n";
    const std::string query = "<FOR i, 0, i+1> <IFS i, " + std::to_string(kQueries) + "> { " + body + " }\n<EXIT>\n";
    for (auto _ : state) {
        state.PauseTiming();
        Runtime rt;
        runqrl::render::register_commands(rt);
        if (!run_text(rt, define, state)) break;
        state.ResumeTiming();
        if (!run_text(rt, query, state)) break;
    }
    state.counters["checks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kQueries, benchmark::Counter::kIsRate);
}

void BM_GetConditionId(benchmark::State& state) { run_queries(state, "<GET_CONDITION_ID n, -5, 0, 0>"); }
// The same loop around a plain assignment: what the interpreter costs.
void BM_LoopAlone(benchmark::State& state) { run_queries(state, "<LD n, -1>"); }

BENCHMARK(BM_GetConditionId)->Arg(1)->Arg(100)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopAlone)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
