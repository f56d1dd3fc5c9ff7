// Commands that change numeric variables (and LD into a STRING): assignment,
// in-place arithmetic with 32-bit wrap-around for INT, power, remainder,
// roots, random numbers and the trigonometric functions.
#include "interp/arith_commands.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

constexpr double kPi = 3.141592653589793;

// The integer part of a value, saturating at the 32-bit limits.
int32_t integer_part(double v) {
    // Casting a NaN or out-of-range double to int32_t is undefined, so NaN gives 0 and values past
    // the limits clamp. For example, 3e9 gives 2147483647 and -7.9 gives -7.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t integer_part64(double v) {
    if (std::isnan(v)) return 0;
    // 9.2e18 sits just below 2^63, so every value that reaches the cast fits; values between it
    // and 2^63 also clamp.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// INT arithmetic wraps around like the machine's 32-bit integers.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Applies `op` to a numeric target: `on_int` for INT, `on_double` for FLOAT
// and MATRIX elements; other kinds are left alone.
template <class IntOp, class DoubleOp>
void update(Runtime& rt, const Target& t, IntOp on_int, DoubleOp on_double) {
    switch (t.kind) {
        case KIND_INT: rt.vars.VAR_INT[t.slot] = on_int(rt.vars.VAR_INT[t.slot]); break;
        case KIND_FLOAT: rt.vars.VAR_FLOAT[t.slot] = on_double(rt.vars.VAR_FLOAT[t.slot]); break;
        case KIND_MATRIX:
            // A MATRIX target without an element pointer is left unchanged.
            if (t.element != nullptr) *t.element = on_double(*t.element);
            break;
        default: break;
    }
}

// A numeric target and a value that the decoded forms decide.
bool quick_ld(Runtime& rt) {
    // This fast path runs only when both parameters are already decoded and the tag has exactly
    // two; otherwise cmd_ld parses them normally.
    DecodedOption* const* p = decoded_parameters(rt, 2);
    if (p == nullptr || rt.scan.tag->param_count != 2) return false;
    const long start = rt.scan.PC;
    Target t;
    // STRING targets fall through to the slow path, which handles LD into text.
    if (!quick_target(rt, *p[0], t) || (t.kind != KIND_INT && t.kind != KIND_FLOAT && t.kind != KIND_MATRIX)) {
        // quick_target may advance PC before failing, so PC is put back to let the slow path read
        // from the first parameter.
        rt.scan.PC = start;
        return false;
    }
    // The value part may still need the general evaluator even when the target was decoded.
    const double v = quick_value(rt, *p[1]) ? rt.scan.option_value : fetch_value(rt);
    update(
        rt, t, [&](int32_t) { return integer_part(v); }, [&](double) { return v; });
    return true;
}

void cmd_ld(Runtime& rt) {
    if (quick_ld(rt)) return;
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    if (t.kind == KIND_STRING) {
        std::string text = fetch_text(rt);
        // The variable is emptied and marked not loaded first, so LD with an empty text leaves it
        // in that state.
        rt.vars.VAR_STRING[t.slot].clear();
        rt.vars.STRING_IS_LOADED[t.slot] = 0;
        if (!text.empty()) set_string_variable(rt, t.slot, std::move(text));
        return;
    }
    double v = fetch_value(rt);
    // INT targets take the integer part, so LD n 2.9 stores 2 and LD n -2.9 stores -2.
    update(
        rt, t, [&](int32_t) { return integer_part(v); }, [&](double) { return v; });
}

// The target of a one-parameter tag, when the decoded forms decide it.
bool quick_single_target(Runtime& rt, Target& t) {
    DecodedOption* const* p = decoded_parameters(rt, 1);
    if (p == nullptr || rt.scan.tag->param_count != 1) return false;
    const long start = rt.scan.PC;
    if (quick_target(rt, *p[0], t)) return true;
    rt.scan.PC = start;
    return false;
}

void cmd_inc(Runtime& rt) {
    // Only INC tries the decoded fast path here; a failed attempt leaves PC where it began.
    if (Target t; quick_single_target(rt, t)) {
        update(
            rt, t, [](int32_t x) { return wrap(int64_t{x} + 1); }, [](double x) { return x + 1; });
        return;
    }
    too_few_too_many(rt, 1);
    update(
        rt, fetch_target(rt), [](int32_t x) { return wrap(int64_t{x} + 1); }, [](double x) { return x + 1; });
}

void cmd_dec(Runtime& rt) {
    too_few_too_many(rt, 1);
    update(
        rt, fetch_target(rt), [](int32_t x) { return wrap(int64_t{x} - 1); }, [](double x) { return x - 1; });
}

void cmd_add(Runtime& rt) {
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    double v = fetch_value(rt);
    // The amount is truncated before it is added to an INT: 5 + 2.7 gives 7, and 2147483647 + 1
    // wraps to -2147483648.
    update(
        rt, t, [&](int32_t x) { return wrap(int64_t{x} + integer_part(v)); }, [&](double x) { return x + v; });
}

void cmd_sub(Runtime& rt) {
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    double v = fetch_value(rt);
    update(
        rt, t, [&](int32_t x) { return wrap(int64_t{x} - integer_part(v)); }, [&](double x) { return x - v; });
}

void cmd_mul(Runtime& rt) {
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    double v = fetch_value(rt);
    // Two int32 values multiply exactly in int64 before wrapping, so 65536 × 65536 = 2^32 wraps to
    // 0.
    update(
        rt, t, [&](int32_t x) { return wrap(int64_t{x} * integer_part(v)); }, [&](double x) { return x * v; });
}

void cmd_div(Runtime& rt) {
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    double v = fetch_value(rt);
    // A zero divisor is rejected for every target kind, FLOAT included.
    if (v == 0) fatal(rt, "Error: Divided by zero");
    // The INT quotient is computed in double and then converted by to_int32.
    update(
        rt, t, [&](int32_t x) { return to_int32(x / v); }, [&](double x) { return x / v; });
}

void cmd_pow(Runtime& rt) {
    too_few_too_many(rt, 3);
    Target t = fetch_target(rt);
    // The base is narrowed to float precision. The exponent is truncated, so POW x 2 3.9 uses 3,
    // and a NaN exponent becomes 0.
    double base = static_cast<float>(fetch_value(rt));
    double exponent = std::trunc(fetch_value(rt));
    store_to(rt, t, qrl_power(base, std::isnan(exponent) ? 0 : exponent));
}

void cmd_mod(Runtime& rt) {
    too_few_too_many(rt, 3);
    Target t = fetch_target(rt);
    // The dividend passes through float first, so 16777217 becomes 16777216 before the remainder.
    // The result takes the dividend's sign, as C++ % does: -7 MOD 3 gives -1.
    int64_t a = integer_part64(static_cast<float>(fetch_value(rt)));
    int64_t b = integer_part64(fetch_value(rt));
    if (b == 0) fatal(rt, "Error: Divided by zero");
    int64_t r = b == -1 ? 0 : a % b;  // INT64_MIN % -1 would trap
    store_to(rt, t, static_cast<double>(r));
}

void cmd_sqr(Runtime& rt) {
    too_few_too_many(rt, 2);
    Target t = fetch_target(rt);
    // The argument is also narrowed to float, and a negative one gives NaN.
    store_to(rt, t, std::sqrt(static_cast<double>(static_cast<float>(fetch_value(rt)))));
}

void cmd_rnd(Runtime& rt) {
    too_few_too_many(rt, 3);
    Target t = fetch_target(rt);
    // The bounds are parameters 2 and 3 of the tag.
    double a = fetch_value(rt), b = fetch_value(rt);
    // The bounds may come in either order.
    double lo = std::min(a, b), hi = std::max(a, b);
    // random() % 32767 + 1 lies in 1..32767, so r lies in (lo, hi]: lo is never returned exactly
    // and hi is. With lo 0 and hi 10, an INT target gets 0 for 1638 of the 32767 draws and 10 for
    // 1639, about half as often as each value in between.
    double r = ((rt.startup.random() % 32767) + 1) / 32767.0 * (hi - lo) + lo;
    update(
        rt, t, [&](int32_t) { return to_int32(std::round(r)); }, [&](double) { return r; });
}

template <double (*F)(double)>
void cmd_function(Runtime& rt) {
    too_few_too_many(rt, 2);
    get_different_parameters(rt, 2, 1);
    // The function is applied to parameter 2 and the result stored into parameter 1; angles are in
    // radians.
    store_target(rt, 1, F(rt.scan.mparam[2]));
}

// This is cos/sin, so at 0 it yields infinity under IEEE arithmetic rather than an error.
double ctan(double v) { return std::cos(v) / std::sin(v); }
double sin_(double v) { return std::sin(v); }
double cos_(double v) { return std::cos(v); }
double tan_(double v) { return std::tan(v); }
// asin and acos return NaN outside -1..1.
double asin_(double v) { return std::asin(v); }
double acos_(double v) { return std::acos(v); }
double atan_(double v) { return std::atan(v); }
double abs_(double v) { return std::fabs(v); }
double deg_to_rad(double v) { return kPi * v / 180; }
double rad_to_deg(double v) { return v / 0.017453292519943295; }

}  // namespace

const std::vector<Command> arith_commands = {
    {"LD", cmd_ld, false, 2},
    {"INC", cmd_inc, false, 1},
    {"DEC", cmd_dec, false, 1},
    {"ADD", cmd_add, false, 2},
    {"SUB", cmd_sub, false, 2},
    {"MUL", cmd_mul, false, 2},
    {"DIV", cmd_div, false, 2},
    {"POW", cmd_pow, false, 3},
    {"MOD", cmd_mod, false, 3},
    {"SQR", cmd_sqr, false, 2},
    {"RND", cmd_rnd, false, 3},
    {"SIN", cmd_function<sin_>, false, 2},
    {"COS", cmd_function<cos_>, false, 2},
    {"TAN", cmd_function<tan_>, false, 2},
    {"CTAN", cmd_function<ctan>, false, 2},
    {"ASIN", cmd_function<asin_>, false, 2},
    {"ACOS", cmd_function<acos_>, false, 2},
    {"ATAN", cmd_function<atan_>, false, 2},
    {"ABS", cmd_function<abs_>, false, 2},
    {"DEG_TO_RAD", cmd_function<deg_to_rad>, false, 2},
    {"RAD_TO_DEG", cmd_function<rad_to_deg>, false, 2},
};

}  // namespace runqrl::interp
