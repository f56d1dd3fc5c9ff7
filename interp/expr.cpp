// The expression evaluator. It works on text: MATRIX elements and variables
// are replaced by their printed values, then each operator step replaces its
// operands and itself by the printed result until one number remains. The
// six-decimal printing in every step is part of the language's arithmetic.
#include "interp/expr.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace runqrl::interp {

namespace {

constexpr size_t kValueLimit = 511;
constexpr size_t kTargetLimit = 512;
constexpr size_t kSubstituteLimit = 512;
constexpr size_t kSegmentLimit = 511;
constexpr size_t kParenLimit = 509;
constexpr size_t kOperandLimit = 32;

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    va_list ap, copy;
    va_start(ap, f);
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, f, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    std::vsnprintf(out.data(), out.size(), f, ap);
    va_end(ap);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

double to_double(std::string_view s) { return std::atof(std::string(s).c_str()); }

bool is_arith(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '^'; }
bool ends_token(char c) { return is_arith(c) || c == '(' || c == ')'; }

// A MATRIX name runs back from its '[' to one of these.
bool ends_matrix_name(char c) {
    return is_arith(c) || c == '[' || c == ']' || c == '(' || c == ')' || c == ' ' || c == '\t' || c == '\n';
}

long count(std::string_view s, char c) {
    long n = 0;
    for (char x : s) n += x == c;
    return n;
}

// Replaces `len` characters at `at` by `with`.
void replace_at(std::string& s, size_t at, size_t len, std::string_view with) { s.replace(at, len, with); }

// ---- variables -------------------------------------------------------------

double get_value(ExprEnv& env, std::string_view name) {
    if (name.empty()) env.fail("Internal Error: Trying to get the value from a NULL variable\n");
    size_t open = name.find('[');
    std::string root(name.substr(0, open));
    ExprVar v = env.lookup(root);
    if (open != std::string_view::npos) {
        if (v.kind != 3) env.fail(fmt("Error: Variable %s is not defined as MATRIX\n", root.c_str()));
        long i = std::atol(std::string(name.substr(open + 1)).c_str());
        int n = v.size_of_matrix - 1;
        if (i < 0 || i >= n || v.elements == nullptr)
            env.fail(fmt("Error: Parameter too big for MATRIX %s[%d]\n", root.c_str(), n));
        return v.elements[i];
    }
    if (v.kind == 3) env.fail(fmt("Error: Invalid use of variable %s. It is defined as MATRIX\n", root.c_str()));
    if (v.kind >= 4)
        env.fail(
            fmt("Error: Invalid use of variable %s. It is defined with a type incompatible with this kind "
                "of operation\n",
                root.c_str()));
    return v.value;
}

// Replaces every variable-name token by its printed value, left to right.
std::string replace_simple_variables(ExprEnv& env, std::string_view text) {
    std::string out(text);
    size_t pos = 0;
    while (pos < out.size()) {
        if (ends_token(out[pos])) {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < out.size() && !ends_token(out[end])) ++end;
        std::string token = out.substr(pos, end - pos);
        size_t lead = token.find_first_not_of(" \t\r\n");
        if (lead == std::string::npos || is_number_token(std::string_view(token).substr(lead))) {
            pos = end;
            continue;
        }
        std::string printed = print_f(get_value(env, token));
        replace_at(out, pos, token.size(), printed);
        if (out.size() > kSubstituteLimit)
            env.fail(fmt("Error: The expresion must contain maximum %zu characters.\n", kSubstituteLimit));
        pos += printed.size();
    }
    return out;
}

// ---- MATRIX references -------------------------------------------------------

void check_square_brackets(ExprEnv& env, const std::string& text) {
    if (!text.empty() && text[0] == '[')
        env.fail(fmt("Error: Expression '%s' begins with a matrix without name.\n", text.c_str()));
    long d = count(text, '[') - count(text, ']');
    if (d > 0) env.fail(fmt("Error: Missing %ld ']' characters.\n", d));
    if (d < 0) env.fail(fmt("Error: Missing %ld '[' characters.\n", -d));
}

// Position of the '[' of the innermost leftmost reference (the first ']' and
// the nearest '[' before it), or npos when the text has no ']'.
size_t find_square_paranthese(ExprEnv& env, const std::string& text, size_t& close) {
    close = text.find(']');
    if (close == std::string::npos) return std::string::npos;
    size_t open = text.rfind('[', close);
    if (open == std::string::npos)
        env.fail(fmt("Error: Missing %ld '[' characters.\n", std::labs(count(text, '[') - count(text, ']'))));
    return open;
}

long evaluate_index(ExprEnv& env, const std::string& content) {
    double v = calculate(env, replace_simple_variables(env, content));
    if (!(v > -1.0)) env.fail(fmt("Error: Negative result in expresion '[%s]' for the matrix.\n", content.c_str()));
    if (v >= 2147483647.0) return 2147483647L;
    return static_cast<long>(v);
}

// Rewrites the reference at `open`/`close` to "[index]" and returns the
// index; `name_start` receives where the MATRIX name begins.
long resolve_index(ExprEnv& env, std::string& text, size_t open, size_t close, size_t& name_start) {
    std::string content = text.substr(open + 1, close - open - 1);
    long index = evaluate_index(env, content);
    std::string written = "[" + content + "]";
    std::string replaced = fmt("[%ld]", index);
    for (size_t at = text.find(written); at != std::string::npos; at = text.find(written, at + replaced.size()))
        replace_at(text, at, written.size(), replaced);
    name_start = open;
    while (name_start > 0 && !ends_matrix_name(text[name_start - 1])) --name_start;
    if (open - name_start > kOperandLimit) env.fail("Error: operand too big.\n");
    return index;
}

// Replaces the innermost leftmost MATRIX reference by the element's value.
void substitute_one_reference(ExprEnv& env, std::string& text) {
    check_square_brackets(env, text);
    size_t close = 0;
    size_t open = find_square_paranthese(env, text, close);
    if (open == std::string::npos) return;
    size_t name_start = 0;
    long index = resolve_index(env, text, open, close, name_start);
    std::string joined = text.substr(name_start, open - name_start) + fmt("[%ld]", index);
    replace_at(text, name_start, joined.size(), print_f(get_value(env, joined)));
}

bool has_square_bracket(const std::string& s) {
    return s.find('[') != std::string::npos || s.find(']') != std::string::npos;
}

// ---- segments ------------------------------------------------------------------

bool is_operand_stop(char c) { return c == '*' || c == '/' || c == '+' || c == '-' || c == '[' || c == ']'; }

struct Operands {
    std::string left, right;
};

Operands find_operands(ExprEnv& env, const std::string& s, size_t p) {
    Operands o;
    size_t start = 0;
    for (size_t q = p - 1; q >= 1 && q < p; --q) {
        if (is_operand_stop(s[q])) {
            start = s[q] == '-' ? q : q + 1;
            break;
        }
    }
    o.left = s.substr(start, p - start);
    size_t end = p + 1;
    if (end < s.size()) ++end;  // the character after the operator is always taken, sign or not
    while (end < s.size() && s[end] != '*' && s[end] != '/' && s[end] != '+' && s[end] != '-') ++end;
    o.right = s.substr(p + 1, end - p - 1);
    if (o.left.size() > kOperandLimit || o.right.size() > kOperandLimit) env.fail("Error: operand too big.\n");
    return o;
}

// Replaces operand, operator and operand by the result. A leading '+' keeps
// the separator when the left operand swallowed the '-' before it.
void substitute(std::string& s, size_t p, const Operands& o, double a, double r) {
    std::string printed = (a > 0 || r < 0) ? fmt("%f", r) : fmt("+%f", r);
    replace_at(s, p - o.left.size(), o.left.size() + 1 + o.right.size(), printed);
}

// Replace-all of sign pairs; each search resumes at the inserted character so
// that runs collapse step by step.
void replace_pairs(std::string& s, std::string_view pair, char with) {
    size_t at = s.find(pair);
    while (at != std::string::npos) {
        s.replace(at, 2, 1, with);
        at = s.find(pair, at);
    }
}

void normalise_signs(std::string& s) {
    replace_pairs(s, "--", '+');
    replace_pairs(s, "-+", '-');
    replace_pairs(s, "++", '+');
    replace_pairs(s, "+-", '-');
}

size_t find_first_of_from(const std::string& s, std::string_view chars, size_t from) {
    return from >= s.size() ? std::string::npos : s.find_first_of(chars, from);
}

}  // namespace

std::string print_f(double v) { return fmt("%f", v); }

bool is_number_token(std::string_view token) {
    if (token.empty()) return false;
    std::string_view body = token;
    if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
    if (!body.empty() && std::isalpha(static_cast<unsigned char>(body[0])))
        return token == "inf" || token == "-inf" || token == "nan" || token == "-nan";
    return token[0] == '0' || to_double(token) != 0.0;
}

namespace {

// The magnitude that repeated multiplication by |a| (0 < |a| < 1) reaches and
// then keeps: the largest subnormal that rounds back to itself. Every path
// downwards ends on it, since near it the steps shrink to one unit.
double subnormal_fixed_point(double magnitude_of_a) {
    const double d = 1.0 - magnitude_of_a;
    double k = std::min(std::floor(0.5 / d) + 3.0, 4503599627370495.0);  // below 2^52
    while (k > 0) {
        const double x = std::ldexp(k, -1074);
        if (x * magnitude_of_a == x) return x;
        --k;
    }
    return 0.0;
}

// Finishes `remaining` more steps of r *= a at once, for a sequence that has
// not settled after the steps taken one by one. Each step rounds by at most
// one part in 2^53, which bounds where the sequence can be: when it must pass
// the largest double it ends at infinity, and when it must sink into the
// subnormals with steps to spare it ends on their fixed point. Anything else
// is taken in extended precision.
double finish_power(double r, double a, double remaining, bool remaining_odd) {
    constexpr long double kRound = 1.0L / 9007199254740992.0L;  // 2^-53
    const long double m = std::fabs(static_cast<long double>(a));
    const double sign = (r < 0) != (a < 0 && remaining_odd) ? -1.0 : 1.0;
    const long double log_r = std::log(std::fabs(static_cast<long double>(r)));
    if (m > 1 && m * (1 - kRound) > 1) {
        const long double lowest = log_r + remaining * std::log(m * (1 - kRound));
        if (lowest > std::log(static_cast<long double>(DBL_MAX))) return sign * INFINITY;
    } else if (m < 1 && m * (1 + kRound) < 1) {
        const long double shrink = -std::log(m * (1 + kRound));
        const long double to_subnormal = (log_r - std::log(static_cast<long double>(DBL_MIN))) / shrink + 1;
        const long double d = 1 - m;
        const long double in_subnormal = 2 * 53 * std::log(2.0L) / d + 1 / d + 2;
        if (to_subnormal > 0 && remaining > to_subnormal + in_subnormal)
            return sign * subnormal_fixed_point(static_cast<double>(m));
    }
    return sign * static_cast<double>(std::fabs(static_cast<long double>(r)) *
                                      std::pow(m, static_cast<long double>(remaining)));
}

}  // namespace

double qrl_power(double a, double e) {
    if (e == 0) return 1.0;
    const double magnitude = std::trunc(std::fabs(e));
    // The language multiplies the base in magnitude - 1 times, one by one.
    // Once the result's magnitude stops changing (0, inf, a fixed point of
    // rounding, a base of 1) only its sign can still move, so the remaining
    // steps are settled by their parity instead of being taken.
    constexpr double kExactSteps = 33554432.0;  // 2^25: a few tens of milliseconds
    const double total = magnitude > 1 ? magnitude - 1 : 0;
    double r = a;
    double done = 0;
    bool settled = false;
    while (done < total && done < kExactSteps) {
        double next = r * a;
        ++done;
        settled = std::isnan(next) || next == 0 || std::isinf(next) || std::fabs(next) == std::fabs(r);
        r = next;
        if (settled) break;
    }
    if (done < total) {
        // parity(total - done), with total = magnitude - 1 kept exact.
        const bool magnitude_odd = std::fmod(magnitude, 2.0) == 1.0;
        const bool done_odd = std::fmod(done, 2.0) == 1.0;
        const bool remaining_odd = (!magnitude_odd) != done_odd;
        if (settled) {
            if (a < 0 && remaining_odd) r = -r;
        } else {
            // Only a base within about 1e-5 of 1 gets here.
            r = finish_power(r, a, total - done, remaining_odd);
        }
    }
    if (e < 0) r = 1.0 / r;
    return r;
}

std::string calculate_segment(ExprEnv& env, std::string_view text) {
    if (text.size() > kSegmentLimit)
        env.fail(fmt("Error: couldn't calculate segment, expression is bigger than %zu characters\n", kSegmentLimit));
    std::string s(text);
    if (s.find_first_of("+-*/^") == std::string::npos) {
        if (s.size() > kOperandLimit) env.fail("Error: Number too big\n");
        return s;
    }
    for (size_t p; (p = find_first_of_from(s, "^", 1)) != std::string::npos;) {
        Operands o = find_operands(env, s, p);
        double a = to_double(o.left);
        substitute(s, p, o, a, qrl_power(a, to_double(o.right)));
    }
    for (size_t p; (p = s.find_first_of("*/")) != std::string::npos;) {
        Operands o = find_operands(env, s, p);
        double a = to_double(o.left), b = to_double(o.right);
        if (s[p] == '/' && b == 0) env.fail("Error: divided by zero.\n");
        substitute(s, p, o, a, s[p] == '*' ? a * b : a / b);
    }
    for (;;) {
        normalise_signs(s);
        size_t p = find_first_of_from(s, "+-", 1);
        if (p == std::string::npos) break;
        Operands o = find_operands(env, s, p);
        double a = to_double(o.left), b = to_double(o.right);
        substitute(s, p, o, a, s[p] == '+' ? a + b : a - b);
    }
    return s;
}

double calculate(ExprEnv& env, std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s.push_back(c);
    long d = count(s, '(') - count(s, ')');
    if (d > 0) env.fail(fmt("Error: Missing %ld ')' characters.\n", d));
    if (d < 0) env.fail(fmt("Error: Missing %ld '(' characters.\n", -d));
    for (size_t close; (close = s.find(')')) != std::string::npos;) {
        size_t open = close == 0 ? std::string::npos : s.rfind('(', close - 1);
        if (open == std::string::npos)
            env.fail(fmt("Error: Expresion doesn't have %ld '(' characters.\n", std::labs(d)));
        std::string content = s.substr(open + 1, close - open - 1);
        if (content.size() > kParenLimit) env.fail("Error: Paranthese content is too big\n");
        replace_at(s, open, close - open + 1, calculate_segment(env, content));
    }
    return to_double(calculate_segment(env, s));
}

std::string replace_variables(ExprEnv& env, std::string_view text) {
    std::string s(text);
    while (has_square_bracket(s)) substitute_one_reference(env, s);
    return replace_simple_variables(env, s);
}

double get_value_after_calculate(ExprEnv& env, std::string_view text) {
    if (text.size() > kValueLimit)
        env.fail(fmt("Error: Couldn't replace variables. Expresion is bigger than %zu characters.\n", kValueLimit));
    return calculate(env, replace_variables(env, text));
}

static RootVariable root_variable(ExprEnv& env, std::string_view text, bool search) {
    if (text.size() > kTargetLimit)
        env.fail(fmt("Error: Couldn't find root variable. Expresion is bigger than %zu characters.\n", kTargetLimit));
    std::string s(text);
    if (!has_square_bracket(s)) {
        if (s.find_first_of("+-*/^()") != std::string::npos)
            env.fail("Error: Couldn't find root variable, operations are not permitted here.\n");
        if (is_number_token(s))
            env.fail(search ? "Error: The root variable can't be a value.\n"
                            : "Error: The root variable, can't be a value.\n");
        return RootVariable{s, -1};
    }
    check_square_brackets(env, s);
    while (count(s, '[') >= 2) substitute_one_reference(env, s);
    size_t close = 0;
    size_t open = find_square_paranthese(env, s, close);
    if (open == std::string::npos) env.fail(fmt("Error: Missing %d ']' characters.\n", 1));
    size_t name_start = 0;
    long index = resolve_index(env, s, open, close, name_start);
    RootVariable root{s.substr(name_start, open - name_start), index};
    if (search) {
        ExprVar v = env.lookup(root.name);
        if (v.kind == 3 && index >= v.size_of_matrix - 1)
            env.fail(fmt("\nError: Parameter too big for MATRIX %s[%d]\n", root.name.c_str(), v.size_of_matrix - 1));
    }
    return root;
}

RootVariable find_root_variable(ExprEnv& env, std::string_view text) { return root_variable(env, text, true); }

RootVariable find_root_variable_without_search(ExprEnv& env, std::string_view text) {
    return root_variable(env, text, false);
}

}  // namespace runqrl::interp
