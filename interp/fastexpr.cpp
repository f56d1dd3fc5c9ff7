// Compiled expressions. The compiler accepts a plain grammar (numbers as
// digits, names, NAME[index], parentheses, + - * / ^, one minus before an
// operand, no chained powers) whose every text the text evaluator rewrites
// in a way this file reproduces on a list of numbers and characters: a
// number stands for the digits the text would hold, and each step removes and
// inserts the same characters the text evaluator would. Whatever else the
// running values bring (a sign run the text would misread, a value too large
// to round without text, a division by zero, a missing variable) makes the
// evaluation give up so that the text evaluator decides, errors included.
#include "interp/fastexpr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "interp/expr.h"

namespace runqrl::interp {

namespace {

constexpr int kKindInt = 1;
constexpr int kKindFloat = 2;
constexpr int kKindMatrix = 3;
constexpr size_t kMaxLiteral = 20;
constexpr size_t kMaxMatrixName = 32;  // the text evaluator refuses longer ones
// Every step can lengthen the text by at most a printed number; below this
// bound none of the text evaluator's length limits can be reached.
// A printed value is at most 18 characters and a step's result replaces
// at least three characters by at most 19.
constexpr size_t kLengthBudget = 509;
constexpr size_t kGrowthPerOperand = 36;

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_binary(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '^'; }
bool is_stop(char c) { return c == '*' || c == '/' || c == '+' || c == '-'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // An expression up to `end` (')' or ']' or the end of the text).
    bool expression(CompiledExpr& out, char end) {
        bool after_power = false;  // the operand being read is a power's exponent
        for (;;) {
            if (at() == '-') {
                out.toks.push_back({'-'});
                ++p_;
            }
            if (!operand(out)) return false;
            char c = at();
            if (c == end) return true;
            if (!is_binary(c)) return false;
            // a^b^c: the text takes "b^c" as the exponent's text.
            if (c == '^' && after_power) return false;
            after_power = c == '^';
            out.toks.push_back({c});
            ++p_;
        }
    }

    bool done() const { return p_ == s_.size(); }
    size_t tokens = 0;

private:
    char at() const { return p_ < s_.size() ? s_[p_] : '\0'; }

    bool operand(CompiledExpr& out) {
        ++tokens;
        char c = at();
        if (c == '(') {
            ++p_;
            out.toks.push_back({'('});
            if (at() == ')') return false;
            if (!expression(out, ')')) return false;
            ++p_;
            out.toks.push_back({')'});
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return literal(out);
        if (is_name_start(c)) return name(out);
        return false;
    }

    bool literal(CompiledExpr& out) {
        size_t b = p_;
        while (std::isdigit(static_cast<unsigned char>(at()))) ++p_;
        if (at() == '.') ++p_;
        while (std::isdigit(static_cast<unsigned char>(at()))) ++p_;
        std::string_view text = s_.substr(b, p_ - b);
        // "1e5", "2x": the text keeps such tokens whole and reads their prefix.
        if (is_name_char(at()) || at() == '.' || at() == '[') return false;
        if (text.size() > kMaxLiteral || !is_number_token(text)) return false;
        out.toks.push_back({'n', std::atof(std::string(text).c_str())});
        return true;
    }

    bool name(CompiledExpr& out) {
        size_t b = p_;
        while (is_name_char(at())) ++p_;
        std::string_view text = s_.substr(b, p_ - b);
        if (is_number_token(text)) return false;  // inf, nan
        CompiledExpr::Tok t;
        t.site = static_cast<int>(out.sites.size());
        out.sites.push_back(NameSite{std::string(text)});
        if (at() != '[') {
            t.c = 'v';
            out.last_site = t.site;
            out.toks.push_back(t);
            return true;
        }
        if (text.size() > kMaxMatrixName) return false;
        ++p_;
        if (at() == ']') return false;
        auto sub = std::make_unique<CompiledExpr>();
        if (!expression(*sub, ']')) return false;
        ++p_;
        if (at() == '[') return false;
        t.c = 'm';
        t.sub = static_cast<int>(out.subs.size());
        out.subs.push_back(std::move(sub));
        out.has_matrix = true;
        out.toks.push_back(t);
        return true;
    }

    std::string_view s_;
    size_t p_ = 0;
};

}  // namespace

bool round_six_decimals(double v, double& out) {
    const double a = std::fabs(v);
    if (!(a < 4294967296.0)) return false;
    // Whole numbers print exactly. (Truncating through an integer is floor
    // for these magnitudes, without a library call.)
    if (static_cast<double>(static_cast<int64_t>(a)) == a) {
        out = v;
        return true;
    }
    // a * 10^6 == p + e exactly; p < 2^52, so floor and p - n are exact.
    const double p = a * 1e6;
    const double e = std::fma(a, 1e6, -p);
    const double n = static_cast<double>(static_cast<int64_t>(p));
    const double r = p - n;
    double digits = n;
    if (r >= 0.75) {
        digits = n + 1;
    } else if (r >= 0.25) {
        // r - 0.5 is exact here; the sign of the sum is the sign of the exact
        // distance to the half, and zero only at an exact tie.
        const double d = (r - 0.5) + e;
        if (d > 0 || (d == 0 && (static_cast<int64_t>(n) & 1) != 0)) digits = n + 1;
    }
    // The printed text is digits / 10^6 exactly; reading it back rounds that
    // quotient once, as the division does.
    out = std::copysign(digits / 1e6, v);
    return true;
}

namespace {

constexpr size_t kMaxStack = 32;

int precedence(char c) { return c == '^' ? 3 : c == '*' || c == '/' ? 2 : 1; }
bool is_operand(char c) { return c == 'n' || c == 'v' || c == 'm'; }

// Where the rewriting differs from arithmetic even on non-negative values:
// a minus before an operand (the text then holds a sign the next step may
// read as part of a number), and a power whose base follows a binary minus
// (the power step reads the minus as the base's sign, so 7-2^2 gives 11).
bool plain_shape(const std::vector<CompiledExpr::Tok>& toks) {
    for (size_t k = 0; k < toks.size(); ++k) {
        const char c = toks[k].c;
        if (c == '-' && (k == 0 || !(is_operand(toks[k - 1].c) || toks[k - 1].c == ')'))) return false;
        if (c != '^') continue;
        size_t b = k - 1;
        if (toks[b].c == ')') {
            for (int depth = 0;; --b) {
                depth += toks[b].c == ')' ? 1 : toks[b].c == '(' ? -1 : 0;
                if (depth == 0) break;
            }
        }
        if (b > 0 && toks[b - 1].c == '-') return false;
    }
    return true;
}

// The postfix order of the tokens (precedence, left to right within one);
// empty when the shape is not plain or needs a deeper stack than kept.
std::vector<CompiledExpr::Tok> to_postfix(const std::vector<CompiledExpr::Tok>& toks) {
    std::vector<CompiledExpr::Tok> out, ops;
    if (!plain_shape(toks)) return out;
    size_t depth = 0, deepest = 0;
    for (const CompiledExpr::Tok& t : toks) {
        if (is_operand(t.c)) {
            out.push_back(t);
            deepest = std::max(deepest, ++depth);
        } else if (t.c == '(') {
            ops.push_back(t);
        } else if (t.c == ')') {
            for (; ops.back().c != '('; ops.pop_back(), --depth) out.push_back(ops.back());
            ops.pop_back();
        } else {
            for (; !ops.empty() && ops.back().c != '(' && precedence(ops.back().c) >= precedence(t.c);
                 ops.pop_back(), --depth)
                out.push_back(ops.back());
            ops.push_back(t);
        }
    }
    for (; !ops.empty(); ops.pop_back()) out.push_back(ops.back());
    if (deepest > kMaxStack) out.clear();
    return out;
}

void make_postfix(CompiledExpr& code) {
    code.postfix = to_postfix(code.toks);
    for (auto& sub : code.subs) make_postfix(*sub);
}

}  // namespace

std::unique_ptr<CompiledExpr> CompiledExpr::compile(std::string_view text) {
    if (text.empty() || text.size() > kLengthBudget) return nullptr;
    auto out = std::make_unique<CompiledExpr>();
    Parser parser(text);
    if (!parser.expression(*out, '\0') || !parser.done()) return nullptr;
    if (text.size() + kGrowthPerOperand * parser.tokens > kLengthBudget) return nullptr;
    make_postfix(*out);
    return out;
}

std::unique_ptr<CompiledTarget> CompiledTarget::compile(std::string_view text) {
    if (text.empty() || text.size() > kLengthBudget || !is_name_start(text[0])) return nullptr;
    size_t open = 0;
    while (open < text.size() && is_name_char(text[open])) ++open;
    auto out = std::make_unique<CompiledTarget>();
    out->site.name = std::string(text.substr(0, open));
    if (is_number_token(out->site.name)) return nullptr;
    if (open == text.size()) return out;
    if (text[open] != '[' || text.back() != ']' || open > kMaxMatrixName) return nullptr;
    out->index = CompiledExpr::compile(text.substr(open + 1, text.size() - open - 2));
    if (out->index == nullptr) return nullptr;
    // The index text must be one bracket pair's content, not "a]+m[b".
    int depth = 0;
    for (size_t i = open + 1; i + 1 < text.size(); ++i) {
        depth += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
        if (depth < 0) return nullptr;
    }
    return out;
}

namespace {

// The printed form of a value: a '-' character when it has one, then digits.
template <class Vec>
bool push_printed(Vec& s, double value) {
    double r;
    if (!round_six_decimals(value, r)) return false;
    if (std::signbit(r)) {
        s.push_back({'-', 0});
        s.push_back({'n', -r});
    } else {
        s.push_back({'n', r});
    }
    return true;
}

struct Operands {
    size_t start, end;
    double a, b;
};

// The operands around the operator at p, as the text evaluator cuts them out;
// false when the characters there would not read as one signed number each.
template <class Vec>
bool operands(const Vec& s, size_t p, Operands& o) {
    o.start = 0;
    for (size_t q = p - 1; q >= 1 && q < p; --q) {
        if (is_stop(s[q].c)) {
            o.start = s[q].c == '-' ? q : q + 1;
            break;
        }
    }
    const size_t len = p - o.start;
    if (len == 1 && s[o.start].c == 'n') {
        o.a = s[o.start].v;
    } else if (len == 2 && is_sign(s[o.start].c) && s[o.start + 1].c == 'n') {
        o.a = s[o.start].c == '-' ? -s[o.start + 1].v : s[o.start + 1].v;
    } else {
        return false;
    }
    size_t i = p + 1;
    if (i >= s.size()) return false;
    if (s[i].c == 'n') {
        o.b = s[i].v;
        o.end = i + 1;
    } else if (is_sign(s[i].c) && i + 1 < s.size() && s[i + 1].c == 'n') {
        o.b = s[i].c == '-' ? -s[i + 1].v : s[i + 1].v;
        o.end = i + 2;
    } else {
        return false;
    }
    return o.end == s.size() || is_stop(s[o.end].c);
}

// Puts the printed result where operand, operator and operand were.
template <class Vec>
bool put_result(Vec& s, const Operands& o, double r) {
    double r6;
    if (!round_six_decimals(r, r6)) return false;
    typename Vec::value_type out[3];
    size_t n = 0;
    if (!(o.a > 0 || r < 0)) out[n++] = {'+', 0};
    if (std::signbit(r6)) {
        out[n++] = {'-', 0};
        out[n++] = {'n', -r6};
    } else {
        out[n++] = {'n', r6};
    }
    const size_t removed = o.end - o.start;
    if (n < removed) s.erase(s.begin() + static_cast<long>(o.start + n), s.begin() + static_cast<long>(o.end));
    else if (n > removed) s.insert(s.begin() + static_cast<long>(o.end), n - removed, out[0]);
    for (size_t k = 0; k < n; ++k) s[o.start + k] = out[k];
    return true;
}

template <class Vec, class Match>
size_t find_from(const Vec& s, size_t from, Match match) {
    for (size_t i = from; i < s.size(); ++i)
        if (match(s[i].c)) return i;
    return s.size();
}

constexpr auto is_power = [](char c) { return c == '^'; };
constexpr auto is_product = [](char c) { return c == '*' || c == '/'; };
constexpr auto is_sign_char = [](char c) { return c == '+' || c == '-'; };

template <class Vec>
void replace_pairs(Vec& s, char x, char y, char with) {
    if (s.size() < 2) return;
    size_t at = 0;
    while (at + 1 < s.size()) {
        if (s[at].c == x && s[at + 1].c == y) {
            s[at].c = with;
            s.erase(s.begin() + static_cast<long>(at) + 1);
        } else {
            ++at;
        }
    }
}

template <class Vec>
void normalise_signs(Vec& s) {
    // Only adjacent signs change anything.
    bool adjacent = false;
    for (size_t i = 0; i + 1 < s.size() && !adjacent; ++i) adjacent = is_sign(s[i].c) && is_sign(s[i + 1].c);
    if (!adjacent) return;
    replace_pairs(s, '-', '-', '+');
    replace_pairs(s, '-', '+', '-');
    replace_pairs(s, '+', '+', '+');
    replace_pairs(s, '+', '-', '-');
}

// One parenthesis-free segment, rewritten in place to its printed result.
template <class Vec>
bool segment(Vec& s) {
    bool power = false, product = false, any = false;
    for (const auto& c : s) {
        power |= c.c == '^';
        product |= c.c == '*' || c.c == '/';
        any |= c.c != 'n';
    }
    if (!any) return s.size() == 1;
    Operands o;
    for (size_t p; power && (p = find_from(s, 1, is_power)) < s.size();)
        if (!operands(s, p, o) || !put_result(s, o, qrl_power(o.a, o.b))) return false;
    for (size_t p; product && (p = find_from(s, 0, is_product)) < s.size();) {
        if (p == 0 || !operands(s, p, o)) return false;
        const bool divide = s[p].c == '/';
        if (divide && o.b == 0) return false;
        if (!put_result(s, o, divide ? o.a / o.b : o.a * o.b)) return false;
    }
    for (;;) {
        normalise_signs(s);
        const size_t p = find_from(s, 1, is_sign_char);
        if (p >= s.size()) return true;
        if (!operands(s, p, o) || !put_result(s, o, s[p].c == '+' ? o.a + o.b : o.a - o.b)) return false;
    }
}

// The number a segment's result text reads as.
template <class Vec>
bool read_back(const Vec& s, size_t b, size_t e, double& out) {
    if (e - b == 1 && s[b].c == 'n') {
        out = s[b].v;
        return true;
    }
    if (e - b == 2 && is_sign(s[b].c) && s[b + 1].c == 'n') {
        out = s[b].c == '-' ? -s[b + 1].v : s[b + 1].v;
        return true;
    }
    return false;
}

}  // namespace

// The value of a variable or MATRIX element token, as stored.
bool CompiledExpr::operand(FastEnv& env, const Tok& t, double& v) {
    if (t.c == 'v') {
        int kind;
        return env.scalar(sites[static_cast<size_t>(t.site)], v, kind);
    }
    long i;
    int ignored = 0;
    const double* elements = nullptr;
    int size = 0;
    if (!subs[static_cast<size_t>(t.sub)]->index(env, i, ignored)) return false;
    if (!env.matrix(sites[static_cast<size_t>(t.site)], elements, size)) return false;
    if (elements == nullptr || i < 0 || i >= size - 1) return false;
    v = elements[i];
    return true;
}

bool CompiledExpr::substitute(FastEnv& env, std::vector<Cell>& s) {
    for (const Tok& t : toks) {
        switch (t.c) {
            case 'n': s.push_back({'n', t.v}); break;
            case 'v':
            case 'm': {
                double v;
                if (!operand(env, t, v) || !push_printed(s, v)) return false;
                break;
            }
            default: s.push_back({t.c, 0}); break;
        }
    }
    return true;
}

// On positive values, each step of the rewriting cuts out two unsigned
// numbers and puts back their printed result, so computing on a stack with
// the same rounding gives the same value. A negative value, operand or
// result, a zero left operand (its result is written with a '+' that a later
// step may read as an operand: 5/(0*1)^0 divides by zero there), and anything
// the rewriting would give up on leave the decision to it.
[[gnu::always_inline]] inline bool CompiledExpr::arithmetic(FastEnv& env, double& out) {
    double stack[kMaxStack];
    size_t n = 0;
    for (const Tok& t : postfix) {
        double v;
        switch (t.c) {
            case 'n': stack[n++] = t.v; continue;
            case 'v':
            case 'm':
                if (!operand(env, t, v)) return false;
                break;
            default: {
                const double b = stack[--n], a = stack[n - 1];
                // The text writes a result whose left operand is zero with a
                // '+' before it, which a later step can read as an operand.
                if (a == 0) return false;
                switch (t.c) {
                    case '+': v = a + b; break;
                    case '-': v = a - b; break;
                    case '*': v = a * b; break;
                    case '/':
                        if (b == 0) return false;
                        v = a / b;
                        break;
                    default: v = qrl_power(a, b); break;
                }
                --n;
                break;
            }
        }
        if (!round_six_decimals(v, stack[n]) || std::signbit(stack[n])) return false;
        ++n;
    }
    out = stack[0];
    return true;
}

bool CompiledExpr::evaluate(FastEnv& env, double& out, int& last_kind) {
    if (postfix.empty() || !arithmetic(env, out)) {
        if (!rewrite(env, out)) return false;
    }
    if (last_site >= 0) last_kind = sites[static_cast<size_t>(last_site)].kind;
    else if (has_matrix) last_kind = kKindMatrix;
    return true;
}

bool CompiledExpr::rewrite(FastEnv& env, double& out) {
    std::vector<Cell>& s = scratch_;
    s.clear();
    if (!substitute(env, s)) return false;
    // Innermost parentheses first; segments do not reach across them, so the
    // order does not change the text that remains.
    for (;;) {
        size_t close = 0;
        while (close < s.size() && s[close].c != ')') ++close;
        if (close == s.size()) break;
        size_t open = close;
        while (open > 0 && s[open].c != '(') --open;
        if (s[open].c != '(') return false;
        std::vector<Cell>& inner = inner_;
        inner.assign(s.begin() + static_cast<long>(open) + 1, s.begin() + static_cast<long>(close));
        if (!segment(inner)) return false;
        s.erase(s.begin() + static_cast<long>(open), s.begin() + static_cast<long>(close) + 1);
        s.insert(s.begin() + static_cast<long>(open), inner.begin(), inner.end());
    }
    return segment(s) && read_back(s, 0, s.size(), out);
}

bool CompiledExpr::index(FastEnv& env, long& out, int& last_kind) {
    double v;
    // The usual index, a lone variable, is read without a stack; a value the
    // stack would not take goes the whole way.
    double raw;
    int kind;
    if (postfix.size() == 1 && postfix[0].c == 'v' &&
        env.scalar(sites[static_cast<size_t>(postfix[0].site)], raw, kind) && round_six_decimals(raw, v) &&
        !std::signbit(v)) {
        last_kind = kind;
    } else if (!evaluate(env, v, last_kind)) {
        return false;
    }
    if (!(v > -1.0)) return false;
    out = v >= 2147483647.0 ? 2147483647L : static_cast<long>(v);
    return true;
}

static_assert(kKindInt == 1 && kKindFloat == 2, "the variable kind codes");

}  // namespace runqrl::interp
