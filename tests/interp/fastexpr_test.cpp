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

// Shapes where the text's rewriting reads a minus as an operand's sign, and
// zeros that it writes with a '+': the compiled path must answer, and answer
// as the text does (7-2^2 is 11 there).
TEST(FastExpr, AnswersSignQuirksAsTheText) {
    differential::Env env;
    env.vars["X"] = {2, 2.5, {}};
    env.vars["Z"] = {1, 0, {}};
    env.vars["M"] = {3, 0, {4, 0.25, 9, 0}};
    for (const char* text : {"7-2^2", "7-(1+1)^2", "7-X^2",   "7-M[0]^2",  "5-0*3*2",    "5-Z*3/2",    "(0*1)^2",
                             "0^2*3", "2*0^2",     "1-0*1^2", "7-8/3",     "X*2+1-X",    "1-(Z*1)^2",  "(0*1)-(Z*1)",
                             "Z-Z",   "1-2+3",     "X-X-1",   "1+(0*1)*2", "M[Z+1]*4-1", "M[1]-M[1]*2"}) {
        std::unique_ptr<CompiledExpr> code = CompiledExpr::compile(text);
        ASSERT_NE(code, nullptr) << text;
        differential::Outcome t = differential::by_text(env, text);
        ASSERT_FALSE(t.failed) << text;
        double v = 0;
        int kind = -7;
        ASSERT_TRUE(code->evaluate(env, v, kind)) << text;
        EXPECT_EQ(std::memcmp(&v, &t.value, sizeof v), 0) << text << ": text " << t.value << ", compiled " << v;
    }
}

// A zero left operand gets a '+' in the text that a later step reads as an
// operand of its own: the compiled path must not answer where the text fails.
TEST(FastExpr, LeavesZeroLeftOperandsToTheText) {
    differential::Env env;
    env.vars["H"] = {2, 5.3373664285570333e-08, {}};
    env.vars["I"] = {1, 1748322010, {}};
    env.vars["J"] = {1, 0, {}};
    differential::Tally tally;
    for (const char* text :
         {"I/(H*0.5927165)^J/509.65*0.58679", "5/(0*1)^0", "5/(J*1)^2*3", "2*(0*1)^2", "0+5*2", "J-J+1", "(J*2)/(J+1)"})
        EXPECT_EQ(differential::compare(env, text, tally), "") << text;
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
