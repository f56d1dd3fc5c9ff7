// Interpreter speed on typical script loops: commands per second and the
// cost of one loop iteration. Run: build-bench/bench/interp_bench
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "interp/runtime.h"

namespace {

using runqrl::interp::Runtime;

// Each script's loop runs this many passes, and run divides by the same number for the per-pass
// counter, so the scripts and that counter stay in step when it changes.
constexpr int kIterations = 20000;

// The pass count is spliced into the loop condition as text, so the script is built once, when the
// program starts.
const std::string kForLoop =
    "<INT i>\n<FLOAT x>\n"
    "<FOR i, 0, i+1> <IFS i, " +
    std::to_string(kIterations) +
    ">\n"
    "{\n  <LD x, x*0.5+i/3-(i-1)*2>\n  <ADD x, 1.5>\n}\n<EXIT>\n";

const std::string kWhileIf =
    "<INT i, a, b>\n"
    "<WHILE> <IFS i, " +
    std::to_string(kIterations) +
    ">\n"
    "{\n  <IFE a, 3> <OR> <IFB b, 10> <AND> <NOT> <IFE i, 7> { <LD a, 0> } <ELSE> { <INC a> }\n"
    "  <CP i, 100> [ <INC b> ]\n  <INC i>\n}\n<EXIT>\n";

const std::string kCallRet =
    "<INT i, n>\n<JP main>\n"
    "<LABEL sub> <INC n> <RET>\n"
    "<PROC twice, INT v> <ADD n, v*2> <END_PROC>\n"
    "<LABEL main>\n"
    "<FOR i, 0, i+1> <IFS i, " +
    std::to_string(kIterations) +
    ">\n"
    "{\n  <CALL sub>\n  <twice i>\n}\n<EXIT>\n";

// Each benchmark iteration runs the whole script in a fresh Runtime, so no variables or scan state
// carry over from one pass to the next. A failing run is marked with the interpreter's error text
// instead of timing nothing silently.
void run(benchmark::State& state, const std::string& script) {
    long long commands = 0;
    for (auto _ : state) {
        Runtime rt;
        rt.text.source = script;
        rt.text.set_single_origin("bench.qrl");
        std::ostringstream err;
        if (runqrl::interp::run_script(rt, err) != 0) state.SkipWithError(err.str().c_str());
        // Summed over every iteration, so the commands/s rate covers the whole measured time, not
        // just the last run.
        commands += rt.scan.commands_run;
    }
    // s/loop-pass first counts loop passes per second and then inverts that rate. For example, 100
    // iterations in 0.5 s give 2,000,000 passes, which is 4,000,000 per second, or 0.25
    // microseconds per pass.
    state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
    // Seconds per pass of the script's loop (shown with an SI prefix: 8u is 8 microseconds).
    state.counters["s/loop-pass"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIterations,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ForLoopArithmetic(benchmark::State& s) { run(s, kForLoop); }
void BM_WhileIfChains(benchmark::State& s) { run(s, kWhileIf); }
void BM_CallRet(benchmark::State& s) { run(s, kCallRet); }

BENCHMARK(BM_ForLoopArithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileIfChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallRet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
