// Expressions compiled once and evaluated on numbers. The evaluation follows
// the text evaluator step by step (each operator step rounded the way printing
// with "%f" and reading back rounds), and gives up, for the text evaluator to
// decide, on anything it does not reproduce exactly: errors, huge or
// non-finite values, and the rare shapes where the text rewriting depends on
// the exact characters.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runqrl::interp {

// A variable named in compiled code, with the slot found for it and the scope
// in which that lookup holds.
struct NameSite {
    std::string name;
    uint64_t scope = 0;  // 0: not looked up yet
    int kind = -1;
    int slot = -1;
};

// Where compiled code reads variables.
class FastEnv {
public:
    virtual ~FastEnv() = default;
    // An INT or FLOAT value and its kind; false for anything else.
    virtual bool scalar(NameSite& site, double& value, int& kind) = 0;
    // A MATRIX's elements and its size_of_matrix; false for anything else.
    virtual bool matrix(NameSite& site, const double*& elements, int& size_of_matrix) = 0;
};

// What printing `v` with "%f" and reading the text back gives, computed
// without text; false when |v| is 2^32 or more, or not a number.
bool round_six_decimals(double v, double& out);

class CompiledExpr {
public:
    // Null when the text has a shape the compiled form does not handle.
    static std::unique_ptr<CompiledExpr> compile(std::string_view text);

    // What the text evaluator's value mode computes before its result is
    // printed (calculate over the text with its variables replaced); false
    // when the text evaluator must decide. `last_kind` receives the kind of
    // the variable the text evaluator looks up last, or stays as it was when
    // it looks none up.
    bool evaluate(FastEnv& env, double& out, int& last_kind);
    // A MATRIX element index as the text evaluator computes one.
    bool index(FastEnv& env, long& out, int& last_kind);

    CompiledExpr() = default;
    CompiledExpr(const CompiledExpr&) = delete;
    CompiledExpr& operator=(const CompiledExpr&) = delete;

    // Kept for the parser of the compiled form.
    struct Tok {
        char c = 0;     // 'n' number (v), 'v' variable, 'm' MATRIX element, or + - * / ^ ( )
        double v = 0;   // a literal's value
        int site = -1;  // 'v', 'm': index into sites
        int sub = -1;   // 'm': index into subs (the element index expression)
    };
    std::vector<Tok> toks;
    std::vector<NameSite> sites;
    std::vector<std::unique_ptr<CompiledExpr>> subs;
    int last_site = -1;  // the rightmost plain variable, looked up last
    bool has_matrix = false;
    // The tokens in postfix order, for the shapes where the rewriting is plain
    // arithmetic as long as no value is negative; empty for other shapes.
    std::vector<Tok> postfix;

    // One piece of the text being rewritten: 'n' for a number's digits
    // (v >= 0), else the sign or operator character itself.
    struct Cell {
        char c;
        double v;
    };

private:
    bool operand(FastEnv& env, const Tok& t, double& v);
    bool substitute(FastEnv& env, std::vector<Cell>& s);
    bool rewrite(FastEnv& env, double& out);
    // Defined, and only used, in fastexpr.cpp, inside evaluate.
    inline bool arithmetic(FastEnv& env, double& out);
    std::vector<Cell> scratch_, inner_;
};

// A numeric target compiled once: a plain name or NAME[index expression].
struct CompiledTarget {
    NameSite site;
    std::unique_ptr<CompiledExpr> index;  // null for a plain name
    // Null when the text has another shape.
    static std::unique_ptr<CompiledTarget> compile(std::string_view text);
};

}  // namespace runqrl::interp
