// The compiled evaluator against the text evaluator: random expressions over a
// table of variables, evaluated both ways, must give the same bits (or the
// compiled one must give up). Shared by the unit test and the fuzz target.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "interp/expr.h"
#include "interp/fastexpr.h"

namespace runqrl::interp::differential {

struct Failure {
    std::string message;
};

// Both evaluators' view of one set of variables.
class Env final : public ExprEnv, public FastEnv {
public:
    struct Var {
        int kind;
        double value;
        std::vector<double> elements;  // MATRIX: size_of_matrix doubles
    };
    std::map<std::string, Var> vars;
    int last_kind = -7;  // the kind the text evaluator looked up last

    ExprVar lookup(std::string_view name) override {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) fail("Error[3]: Variable " + std::string(name) + " is not defined\n");
        last_kind = it->second.kind;
        ExprVar v;
        v.kind = it->second.kind;
        v.value = it->second.value;
        if (v.kind == 3) {
            v.elements = it->second.elements.data();
            v.size_of_matrix = static_cast<int>(it->second.elements.size());
        }
        return v;
    }
    [[noreturn]] void fail(const std::string& message) override { throw Failure{message}; }

    bool scalar(NameSite& site, double& value, int& kind) override {
        auto it = vars.find(site.name);
        if (it == vars.end() || (it->second.kind != 1 && it->second.kind != 2)) return false;
        site.kind = kind = it->second.kind;
        value = it->second.value;
        return true;
    }
    bool matrix(NameSite& site, const double*& elements, int& size) override {
        auto it = vars.find(site.name);
        if (it == vars.end() || it->second.kind != 3) return false;
        site.kind = 3;
        elements = it->second.elements.data();
        size = static_cast<int>(it->second.elements.size());
        return true;
    }
};

// Values that make rounding interesting: exact ties at six decimals, values
// just beside them, the limits of the compiled range, signed zeros, huge ones.
inline double interesting_value(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> pick(0, 11);
    std::uniform_int_distribution<long> k(-4000000, 4000000);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    switch (pick(rng)) {
        case 0: return static_cast<double>(k(rng)) / 128.0;  // ties at the sixth decimal
        case 1: return std::nextafter(static_cast<double>(k(rng)) / 128.0, rng() % 2 ? 1e300 : -1e300);
        case 2: return static_cast<double>(k(rng)) / 1e6 + 5e-7;
        case 3: return unit(rng) * 1e-6;
        case 4: return unit(rng) * 4294967296.0;
        case 5: return rng() % 2 ? 4294967295.9999995 : -4294967296.0;
        case 6: return rng() % 2 ? 0.0 : -0.0;
        case 7: return unit(rng) * 1e12;
        case 8: return static_cast<double>(static_cast<int32_t>(rng()));
        case 9: return std::ldexp(unit(rng), static_cast<int>(rng() % 80) - 60);
        case 10: return static_cast<double>(k(rng) % 100);
        default: return unit(rng) * 1000.0;
    }
}

inline Env make_env(std::mt19937_64& rng) {
    Env env;
    // Half the time no value is negative: the compiled evaluator computes
    // those directly, without rewriting.
    const bool unsigned_only = rng() % 2 == 0;
    auto value = [&] {
        double v = interesting_value(rng);
        return unsigned_only ? std::fabs(v) : v;
    };
    auto scalar = [&](int kind) {
        double v = value();
        if (kind == 1) v = static_cast<double>(static_cast<int32_t>(std::isfinite(v) && std::fabs(v) < 2e9 ? v : 7));
        return Env::Var{kind, v, {}};
    };
    env.vars["I"] = scalar(1);
    env.vars["J"] = scalar(1);
    env.vars["F"] = scalar(2);
    env.vars["G"] = scalar(2);
    env.vars["H"] = scalar(2);
    env.vars["S"] = Env::Var{4, 0, {}};
    Env::Var m{3, 0, {}};
    for (int i = 0; i < 6; ++i) m.elements.push_back(value());
    env.vars["M"] = m;
    env.vars["N"] = Env::Var{3, 0, {2, 0, 1, 0}};
    return env;
}

inline std::string literal(std::mt19937_64& rng) {
    static const char* const fixed[] = {"0",         "1",   "2",          "10",  "0.5",       "0.0078125", "0.0000005",
                                        "123456789", "3.5", "4294967296", "1e5", "0.1234565", "00",        "7."};
    if (rng() % 3 == 0) return fixed[rng() % (sizeof fixed / sizeof *fixed)];
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 8), std::fabs(interesting_value(rng)));
    return buf;
}

inline std::string expression(std::mt19937_64& rng, int depth);

inline std::string operand(std::mt19937_64& rng, int depth) {
    static const char* const names[] = {"I", "J", "F", "G", "H", "S", "Q", "M"};
    std::string out = rng() % 5 == 0 ? "-" : "";
    switch (depth > 3 ? rng() % 2 : rng() % 5) {
        case 0: return out + literal(rng);
        case 1: return out + names[rng() % (sizeof names / sizeof *names)];
        case 2: return out + "(" + expression(rng, depth + 1) + ")";
        case 3: return out + (rng() % 2 ? "M[" : "N[") + expression(rng, depth + 1) + "]";
        default: return out + literal(rng);
    }
}

inline std::string expression(std::mt19937_64& rng, int depth) {
    static const char ops[] = "+-*/^";
    std::string out = operand(rng, depth);
    int n = static_cast<int>(rng() % (depth > 2 ? 2 : 5));
    for (int i = 0; i < n; ++i) {
        out += ops[rng() % 5];
        out += operand(rng, depth);
    }
    // Now and then a character the grammar refuses or a doubled operator.
    if (rng() % 40 == 0) out.insert(rng() % (out.size() + 1), 1, "+-*/^()[]x.e"[rng() % 12]);
    return out;
}

struct Outcome {
    bool failed = false;
    std::string message;
    double value = 0;
    int last_kind = 0;
};

inline Outcome by_text(Env& env, const std::string& text) {
    Outcome o;
    env.last_kind = -7;
    try {
        o.value = get_value_after_calculate(env, text);
    } catch (const Failure& f) {
        o.failed = true;
        o.message = f.message;
    }
    o.last_kind = env.last_kind;
    return o;
}

struct Tally {
    long compiled = 0, evaluated = 0, total = 0;
};

// Compares both evaluators on one text; returns a description of the
// difference, or an empty string.
inline std::string compare(Env& env, const std::string& text, Tally& tally) {
    ++tally.total;
    // The text evaluator's own limit on a value parameter comes first.
    if (text.size() > 511) return "";
    std::unique_ptr<CompiledExpr> code = CompiledExpr::compile(text);
    if (code == nullptr) return "";
    ++tally.compiled;
    Outcome t = by_text(env, text);
    double v = 0;
    int kind = -7;
    if (!code->evaluate(env, v, kind)) return "";
    ++tally.evaluated;
    char buf[400];
    if (t.failed) {
        std::snprintf(buf, sizeof buf, "'%s': text failed (%s) but compiled gave %.17g", text.c_str(),
                      t.message.c_str(), v);
        return buf;
    }
    if (std::memcmp(&v, &t.value, sizeof v) != 0 || kind != t.last_kind) {
        std::snprintf(buf, sizeof buf, "'%s': text %.17g (kind %d), compiled %.17g (kind %d)", text.c_str(), t.value,
                      t.last_kind, v, kind);
        return buf;
    }
    // The final rounding of a parameter value.
    double r;
    if (round_six_decimals(v, r)) {
        double read = std::atof(print_f(v).c_str());
        if (std::memcmp(&r, &read, sizeof r) != 0) {
            std::snprintf(buf, sizeof buf, "round of %.17g: %.17g, text %.17g", v, r, read);
            return buf;
        }
    }
    return "";
}

}  // namespace runqrl::interp::differential
