// The compiled evaluator gives the text evaluator's bits: rounding without
// text, and a short run of the differential comparison that the fuzz target
// runs at length.
#include "interp/fastexpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fuzz/expr_differential.h"
#include "interp/expr.h"

namespace runqrl::interp {
namespace {

TEST(FastExpr, RoundsLikePrintingAndReadingBack) {
    std::mt19937_64 rng(12345);
    const double fixed[] = {0.0078125, -0.0078125,     0.0234375,    1.0 / 64,           2.5e-7, 5e-7,
                            -5e-7,     0.0000015,      0.1234565,    4294967295.9999995, -0.0,   0.0,
                            1e-300,    123456.0000005, 2147483647.0, -2147483648.0};
    auto check = [](double v) {
        double r;
        ASSERT_TRUE(round_six_decimals(v, r)) << v;
        const double read = std::atof(print_f(v).c_str());
        ASSERT_EQ(std::memcmp(&r, &read, sizeof r), 0) << std::hexfloat << v << ": " << r << " vs " << read;
    };
    for (double v : fixed) check(v);
    for (int i = 0; i < 300000; ++i) {
        double v = differential::interesting_value(rng);
        if (std::fabs(v) < 4294967296.0) check(v);
    }
    double r;
    EXPECT_FALSE(round_six_decimals(4294967296.0, r));
    EXPECT_FALSE(round_six_decimals(std::nan(""), r));
    EXPECT_FALSE(round_six_decimals(-INFINITY, r));
}

TEST(FastExpr, CompilesOnlyThePlainGrammar) {
    for (const char* text : {"X*2+1-X", "-(A+B)*C[I+1]^2", "M[N[1]]/3", "2^-X", "0.5"})
        EXPECT_NE(CompiledExpr::compile(text), nullptr) << text;
    // Shapes the text evaluator reads in its own way stay with it.
    for (const char* text : {"2^3^2", "1e5", "2X", ".0", "A---B", "()", "+A", "A+", "M[]", "inf", "A B", "$S"})
        EXPECT_EQ(CompiledExpr::compile(text), nullptr) << text;
}

TEST(FastExpr, AgreesWithTheTextEvaluator) {
    std::mt19937_64 rng(2026);
    differential::Tally tally;
    for (int i = 0; i < 200000; ++i) {
        differential::Env env = differential::make_env(rng);
        std::string text = differential::expression(rng, 0);
        std::string diff = differential::compare(env, text, tally);
        ASSERT_EQ(diff, "");
    }
    // The comparison means something only when the compiled path answers often.
    EXPECT_GT(tally.evaluated * 10, tally.total)
        << tally.evaluated << " evaluated, " << tally.compiled << " compiled of " << tally.total;
}

}  // namespace
}  // namespace runqrl::interp
