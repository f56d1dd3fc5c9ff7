// The evaluator's rewriting rules, checked case by case against a fixed set
// of variables.
#include "interp/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace runqrl::interp {
namespace {

// Carries the message passed to FakeEnv::fail out through the evaluator as an exception, so each
// check can compare the exact error text.
struct Failure {
    std::string message;
};

// Serves a fixed set of variables to the evaluator through ExprEnv. The m and n entries point into
// the vectors below, so those vectors must not be resized after the constructor runs.
class FakeEnv : public ExprEnv {
public:
    FakeEnv() {
        vars["x"] = ExprVar{1, 7.0, nullptr, 0};
        vars["y"] = ExprVar{2, 2.5, nullptr, 0};
        vars["info"] = ExprVar{2, 9.0, nullptr, 0};
        vars["s"] = ExprVar{4, 0.0, nullptr, 0};
        // m holds five values, yet the cases accept m[3] and refuse m[4].
        m = {10, 20, 30, 40, 0};
        n = {3, 1, 0};
        // m and n have kind 3, which the cases identify as MATRIX through the "defined as MATRIX"
        // messages.
        vars["m"] = ExprVar{3, 0.0, m.data(), 5};
        vars["n"] = ExprVar{3, 0.0, n.data(), 3};
    }
    ExprVar lookup(std::string_view name) override {
        auto it = vars.find(std::string(name));
        // fail throws, so a missing name never reaches the dereference below; q+1 yields this
        // "Error[3]" text.
        if (it == vars.end()) fail("Error[3]: Variable " + std::string(name) + " is not defined\n");
        return it->second;
    }
    [[noreturn]] void fail(const std::string& message) override { throw Failure{message}; }

    std::map<std::string, ExprVar> vars;
    std::vector<double> m, n;
};

struct Case {
    const char* text;
    double value;
    const char* message;  // set when evaluation must fail
};

// Builds a fresh FakeEnv for every expression, so no case sees another's state. It returns "" on
// success and the error text otherwise; value is written only on success.
std::string outcome(const char* text, double& value) {
    FakeEnv env;
    try {
        value = get_value_after_calculate(env, text);
        return "";
    } catch (const Failure& f) {
        return f.message;
    }
}

// Several expectations trace the rewriting. 1/3*3 gives 0.999999 because the intermediate third is
// kept as 0.333333. m[x-5]+y reads m[2]=30 plus 2.5. Fractional or small negative indexes such as
// 0.9 and -0.5 fall to index 0, while m[1-2] is refused. 2^0.5 keeps the base 2, and 2^-0.5 is its
// reciprocal 0.5.
TEST(Expr, ValueModeRewritesLikeTheLanguage) {
    const Case cases[] = {
        {"2+3*4", 14, nullptr},
        {"2-3*4", -10, nullptr},
        {"5-3*-4", 17, nullptr},
        {"-2^2", 4, nullptr},
        {"0-2^2", 4, nullptr},
        {"2*-2^2", 8, nullptr},
        {"2^3^2", 8, nullptr},
        {"1/3*3", 0.999999, nullptr},
        {"(1+2)*(3+4)", 21, nullptr},
        {"((2))", 2, nullptr},
        {"x/2", 3.5, nullptr},
        {"m[x-5]+y", 32.5, nullptr},
        {"m[n[1]]", 20, nullptr},
        {"m[0.9]", 10, nullptr},
        {"m[3]", 40, nullptr},
        {"m[-0.5]", 10, nullptr},
        {"5-", 5, nullptr},
        {"5--3", 8, nullptr},
        {"5---3", 2, nullptr},
        {"5-+-3", 8, nullptr},
        {"0.1+0.2", 0.3, nullptr},
        {"2^0.5", 2, nullptr},
        {"2^-0.5", 0.5, nullptr},
        {"2^-2", 0.25, nullptr},
        {"0^0", 1, nullptr},
        {"1e5", 100000, nullptr},
        {"1e-5", -4, nullptr},  // the signed exponent splits into 1 minus 5
        {"info+1", 10, nullptr},
        {"-x", -7, nullptr},
        {"*5", 0, nullptr},
        {" 1 + 2 ", 3, nullptr},
        {"10/0", 0, "Error: divided by zero.\n"},
        {"10/(1-1)", 0, "Error: divided by zero.\n"},
        {"(1+2", 0, "Error: Missing 1 ')' characters.\n"},
        {"1+2)", 0, "Error: Missing 1 '(' characters.\n"},
        {")1+2(", 0, "Error: Expresion doesn't have 0 '(' characters.\n"},
        {"[3]", 0, "Error: Expression '[3]' begins with a matrix without name.\n"},
        {"m[1", 0, "Error: Missing 1 ']' characters.\n"},
        {"m1]", 0, "Error: Missing 1 '[' characters.\n"},
        {"m[1-2]", 0, "Error: Negative result in expresion '[1-2]' for the matrix.\n"},
        {"m[4]", 0, "Error: Parameter too big for MATRIX m[4]\n"},
        {"m+1", 0, "Error: Invalid use of variable m. It is defined as MATRIX\n"},
        {"x[1]", 0, "Error: Variable x is not defined as MATRIX\n"},
        {"s*2", 0,
         "Error: Invalid use of variable s. It is defined with a type incompatible with this kind of operation\n"},
        {"q+1", 0, "Error[3]: Variable q is not defined\n"},
        {"10^26*2", 0, "Error: operand too big.\n"},
        {"123456789012345678901234567890123", 0, "Error: Number too big\n"},
    };
    for (const Case& c : cases) {
        double value = 0;
        std::string message = outcome(c.text, value);
        if (c.message != nullptr) {
            EXPECT_EQ(message, c.message) << c.text;
        } else {
            EXPECT_EQ(message, "") << c.text;
            // The 1e-9 tolerance is tight enough that an exact 1 for 1/3*3 would fail.
            EXPECT_NEAR(value, c.value, 1e-9) << c.text;
        }
    }
}

TEST(Expr, LengthLimits) {
    double v = 0;
    std::string long_sum;
    while (long_sum.size() < 512) long_sum += "1+";
    // The loop stops at 512 characters (256 "1+" pairs), and the final "1" makes 513, past the 511
    // limit.
    long_sum += "1";
    EXPECT_EQ(outcome(long_sum.c_str(), v),
              "Error: Couldn't replace variables. Expresion is bigger than 511 characters.\n");
    // Only reachable below value mode, whose own limit comes first.
    FakeEnv env;
    try {
        // The text is 512 characters long, 510 of them inside the parentheses, which is enough to
        // trip the content limit.
        calculate(env, "(" + std::string(510, '1') + ")");
        // Reached only if calculate returned instead of throwing.
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.message, "Error: Paranthese content is too big\n");
    }
}

TEST(Expr, TargetMode) {
    FakeEnv env;
    RootVariable r = find_root_variable(env, "x");
    EXPECT_EQ(r.name, "x");
    // A plain variable reports index -1; an element reports its computed index.
    EXPECT_EQ(r.index, -1);
    // n[0] is 3, so the index is 3-1=2.
    r = find_root_variable(env, "m[n[0]-1]");
    EXPECT_EQ(r.name, "m");
    EXPECT_EQ(r.index, 2);
    // big is not in the environment, yet its name and index come back unchecked.
    r = find_root_variable_without_search(env, "big[9]");
    EXPECT_EQ(r.name, "big");
    EXPECT_EQ(r.index, 9);

    const std::pair<const char*, const char*> failures[] = {
        {"x+1", "Error: Couldn't find root variable, operations are not permitted here.\n"},
        {"5", "Error: The root variable can't be a value.\n"},
        {"m[4]", "\nError: Parameter too big for MATRIX m[4]\n"},
        {"m[0-1]", "Error: Negative result in expresion '[0-1]' for the matrix.\n"},
    };
    for (auto [text, message] : failures) {
        try {
            find_root_variable(env, text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const Failure& f) {
            EXPECT_EQ(f.message, message) << text;
        }
    }
    try {
        find_root_variable_without_search(env, "5");
        ADD_FAILURE();
    } catch (const Failure& f) {
        // The wording differs from find_root_variable's by a comma, and it is pinned exactly.
        EXPECT_EQ(f.message, "Error: The root variable, can't be a value.\n");
    }
}

TEST(Expr, PowerIsRepeatedMultiplication) {
    // Starts from a and does n-1 multiplications, so any n of 1 or less returns a unchanged.
    auto repeated = [](double a, long n) {
        double r = a;
        for (long i = 1; i < n; ++i) r *= a;
        return r;
    };
    // The comparison is exact: the result must match 36 sequential multiplications bit for bit.
    EXPECT_EQ(qrl_power(1.1, 37), repeated(1.1, 37));
    EXPECT_EQ(qrl_power(-3, 5), -243);
    EXPECT_EQ(qrl_power(2, -0.5), 0.5);
    // Huge exponents finish at once with the result the long way would give.
    EXPECT_EQ(qrl_power(2, 1e300), INFINITY);
    EXPECT_EQ(qrl_power(-2, 1e9 + 1), -INFINITY);
    EXPECT_EQ(qrl_power(-2, 1e9), INFINITY);
    EXPECT_EQ(qrl_power(0.5, 1e20), 0.0);
    // An odd exponent on a negative base that shrinks toward zero must keep the sign, giving -0.
    EXPECT_TRUE(std::signbit(qrl_power(-0.5, 1e9 + 1)));
    EXPECT_EQ(qrl_power(-1, 1e15 + 1), -1);
    EXPECT_EQ(qrl_power(1, 1e300), 1);
    EXPECT_EQ(qrl_power(2, -1e300), 0.0);
    // Thirty million multiplications in the test itself, to compare bit for bit with the shortcut.
    EXPECT_EQ(qrl_power(1.000001, 3e7), repeated(1.000001, 30000000));
}

TEST(Expr, PowerOfABaseNearOneFinishesAtOnce) {
    // The long way, stopping once the value no longer changes.
    auto settled = [](double a, long n) {
        double r = a;
        // Stops early once a step leaves the value unchanged, which happens at infinity or at a
        // fixed point of the rounding.
        for (long i = 1; i < n; ++i) {
            const double next = r * a;
            if (next == r) break;
            r = next;
        }
        return r;
    };
    // Past the largest double, and down to the subnormal that rounds to itself.
    EXPECT_EQ(qrl_power(1.00001, 1e8), settled(1.00001, 100000000));
    const double floor = settled(0.99999, 200000000);
    // The fixed point is a nonzero subnormal, not zero, so qrl_power must stop at that exact
    // value.
    EXPECT_GT(floor, 0.0);
    EXPECT_EQ(qrl_power(0.99999, 2e8), floor);
    EXPECT_EQ(qrl_power(-0.99999, 2e8 + 1), -floor);
    EXPECT_EQ(qrl_power(1.000001, 2e9), INFINITY);
    EXPECT_EQ(qrl_power(1.000001, -2e9), 0.0);
    // In between, the value is found in extended precision: as close as the long way's own rounding.
    const double long_way = settled(1.000001, 50000000);
    EXPECT_NEAR(qrl_power(1.000001, 5e7), long_way, long_way * 1e-8);
    // The base raised this far lands near e^200, about 7.2e86, so a tolerance of 1e80 is roughly
    // one part in ten million.
    EXPECT_NEAR(qrl_power(1.0000001, 2e9), std::exp(2e9 * std::log1p(1e-7)), 1e80);
}

TEST(Expr, TokenRule) {
    EXPECT_TRUE(is_number_token("0"));
    EXPECT_TRUE(is_number_token(".5"));
    EXPECT_FALSE(is_number_token(".0"));
    EXPECT_TRUE(is_number_token("inf"));
    EXPECT_TRUE(is_number_token("-nan"));
    // The whole token must match, so a prefix such as inf in info does not count; this is why
    // info+1 reads the variable and gives 10.
    EXPECT_FALSE(is_number_token("info"));
    EXPECT_FALSE(is_number_token("nano"));
    EXPECT_FALSE(is_number_token("-x"));
    EXPECT_TRUE(is_number_token("-4"));
}

}  // namespace
}  // namespace runqrl::interp
