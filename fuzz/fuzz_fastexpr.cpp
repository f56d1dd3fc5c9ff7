// The compiled evaluator against the text evaluator. The input is either an
// expression text (first byte odd) or the seed of a generated expression and
// variable table; any difference in the bits of a result aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/expr_differential.h"

using namespace runqrl::interp::differential;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 400) return 0;
    uint64_t seed = 0;
    std::memcpy(&seed, data + 1, size - 1 < sizeof seed ? size - 1 : sizeof seed);
    std::mt19937_64 rng(seed);
    Env env = make_env(rng);
    std::string text =
        (data[0] & 1) != 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : expression(rng, 0);
    Tally tally;
    std::string diff = compare(env, text, tally);
    if (!diff.empty()) {
        std::fprintf(stderr, "%s\n", diff.c_str());
        std::abort();
    }
    return 0;
}
