// The command scanner and the parameter fetchers. Everything works on the
// script text in place; there is no token stream.
#include "interp/scanner.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "interp/control.h"
#include "interp/decoded.h"
#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/expr_env.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

// Characters that count as operators. scan_option allows white space inside a parameter only next
// to one of these, and has_operator_after_first uses them to tell an expression from a plain name
// or number.
bool is_operator(char c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
        case '[':
        case ']':
        case '(':
        case ')': return true;
        default: return false;
    }
}

// Parameter white space is is_white plus '\r'.
bool is_param_white(char c) { return is_white(c) || c == '\r'; }

[[noreturn]] void missing_exit(Runtime& rt) { fatal(rt, "\nError: 'EXIT' command missing..\n"); }

[[noreturn]] void unterminated_parameter(Runtime& rt) {
    fatal(rt, "Error: Reached end of the source while expecting the end of a parameter\n");
}

// Skips a quoted text that opens at p; returns the position of the ',' or '>'
// that must follow it (white space allowed in between).
long skip_quoted_text(Runtime& rt, long p) {
    const std::string& s = rt.text.source;
    // find_quote_pair passes over '#'-escaped characters, so a `#"` inside the text does not close
    // it.
    long close = find_quote_pair(rt, p);
    if (close < 0) unterminated_parameter(rt);
    long q = close + 1;
    while (q < static_cast<long>(s.size()) && is_white(s[q])) ++q;
    // If the text ends right after the quote, q is the text's size. This is not an error here:
    // search_command's loop then stops and reports the missing EXIT.
    if (q < static_cast<long>(s.size()) && s[q] != ',' && s[q] != '>')
        fatal(rt, "Error: Found text after the closed quote.\n");
    return q;
}

}  // namespace

int to_int32(double v) {
    // Doubles outside the int range give INT_MIN, and so does NaN, since every comparison with it
    // is false. In-range values are truncated toward zero: 2147483647.9 gives 2147483647, while
    // 2147483648.0 gives INT_MIN.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}

namespace {

// Callers treat an opener as a block opener only when the character before it is not '#'.
bool is_block_opener(char c) { return c == '{' || c == '[' || c == '(' || c == '!'; }

// Reads the name of the command whose '<' is at p (whose entry is e, when
// decoding is on); PC is left just after it.
void read_command_name(Runtime& rt, long p, DecodedEntry* e) {
    rt.scan.command_position = p;
    rt.scan.tag = e != nullptr ? e->tag.get() : nullptr;
    // With a cached tag, the name and its end come from the entry and the text is not scanned
    // again.
    if (rt.scan.tag != nullptr) {
        rt.scan.command = e->tag->name;
        rt.scan.size_of_command = static_cast<int>(e->tag->name.size());
        rt.scan.PC = e->tag->name_end;
        return;
    }
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    ++p;
    while (p < n && is_white(s[p])) ++p;
    // A '<' with nothing after it counts as reaching the end without an EXIT.
    if (p >= n) missing_exit(rt);
    std::string& name = rt.scan.command_text;
    rt.scan.command = {};
    name.clear();
    // The name ends at white space or '>': for `<PRINT x>` it is "PRINT" and PC is left on the
    // space.
    while (p < n && !is_white(s[p]) && s[p] != '>') {
        if (static_cast<int>(name.size()) >= kMaxCommandName)
            fatal(rt, "Error: Command too big (MAX_COMMAND_NAME=%d) at chr %ld\n", kMaxCommandName, p);
        name.push_back(s[p]);
        ++p;
    }
    rt.scan.command = name;
    rt.scan.size_of_command = static_cast<int>(name.size());
    rt.scan.PC = p;
    // On the first visit with decoding on, the scan is stored in the entry so later visits take
    // the cached path above.
    if (e != nullptr) {
        e->tag = std::make_unique<DecodedTag>();
        e->tag->name = name;
        e->tag->name_end = p;
        e->tag->position = rt.scan.command_position;
        rt.scan.tag = e->tag.get();
    }
}

// The first position at or after p where the command search has something
// to decide: a command, a quote, a block opener or closer.
long plain_end(const std::string& s, long p) {
    const long n = static_cast<long>(s.size());
    while (p < n) {
        const char c = s[p];
        // '#' escapes the next character, so both are passed over together.
        if (c == '#') {
            p += 2;
            continue;
        }
        if (c == '"' || c == '<' || c == '}' || c == ']' || c == ')' || c == '%') return p;
        // An opener right after a '#' is plain text. This is the same test search_command makes
        // before calling block_opener.
        if (is_block_opener(c) && p > 0 && s[p - 1] != '#') return p;
        ++p;
    }
    return p;
}

}  // namespace

// Walks from PC to the next command and returns with PC just after its name. Along the way it
// handles quotes, escapes and block boundaries through close_brace and block_opener, both of which
// may move PC.
void search_command(Runtime& rt) {
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    long p = rt.scan.PC;
    // True while only plain text lies between a skipped '{' block and p: an
    // ELSE met then is that block's own and its block is entered. Any other
    // ELSE runs as a command, which skips its block.
    bool else_of_skipped = false;
    while (p < n) {
        // The entry where the plain text from p ends, when decoding is on.
        DecodedEntry* end = nullptr;
        // With decoding on, a run of plain text is crossed in one jump. Its end and the entry
        // found there are worked out once and kept in the entry.
        if (DecodedEntry* e = rt.decoded.at(p)) {
            if (e->plain_end < 0) e->plain_end = plain_end(s, p);
            p = e->plain_end;
            // A jump to the end of the text falls through to missing_exit.
            if (p >= n) break;
            if (e->plain_end_entry == nullptr) e->plain_end_entry = rt.decoded.at(p);
            // The entry at the stop point is passed to read_command_name so a tag met there can be
            // cached.
            end = e->plain_end_entry;
        }
        char c = s[p];
        if (c == '#') {
            p += 2;
        } else if (c == '"') {
            p = skip_quoted_text(rt, p);
        } else if (c == '<') {
            read_command_name(rt, p, end);
            // Every command except an ELSE right after a skipped '{' block is returned to the
            // caller for execution.
            if (!else_of_skipped || rt.scan.command != "ELSE") return;
            enter_else_block(rt);
            p = rt.scan.PC;
            else_of_skipped = false;
        } else if (c == '}') {
            // PC is set past the '}' before close_brace runs, because close_brace may move it
            // elsewhere; scanning resumes from wherever it leaves PC.
            rt.scan.PC = p + 1;
            close_brace(rt);
            p = rt.scan.PC;
            else_of_skipped = false;
        } else if (is_block_opener(c) && p > 0 && s[p - 1] != '#') {
            // block_opener sets PC and reports whether it skipped a '{' block, which arms the ELSE
            // case above.
            else_of_skipped = block_opener(rt, p);
            p = rt.scan.PC;
        } else {
            // These closers end the stretch of plain text that lets an ELSE belong to a skipped
            // block; ordinary characters do not.
            if (c == ']' || c == ')' || c == '%') else_of_skipped = false;
            ++p;
        }
    }
    missing_exit(rt);
}

namespace {

// Results of count_parameters besides a count. A cached param_count of -3 means no count has been
// taken yet.
constexpr int kNoParameters = -1;
constexpr int kUnclosedTag = -2;

// How many parameters the tag has from p on, by its commas outside quotes.
int count_parameters(const Runtime& rt, long p) {
    const std::string& s = rt.text.source;
    const long len = static_cast<long>(s.size());
    // A tag that closes right after the name, or a text that ends there, has no parameter list.
    if (p >= len || s[p] == '>') return kNoParameters;
    int count = 1;
    while (p < len && s[p] != '>') {
        if (s[p] == '#') {
            p += 2;
        } else if (s[p] == '"') {
            long close = find_quote_pair(rt, p);
            if (close < 0) break;
            p = close + 1;
        } else {
            if (s[p] == ',') ++count;
            ++p;
        }
    }
    return p >= len ? kUnclosedTag : count;
}

}  // namespace

// Fails the script unless the current tag holds exactly n parameters. The count is cached in the
// tag or in the entry at PC, so the text is scanned once.
void too_few_too_many(Runtime& rt, int n) {
    // Handlers check their count first, right after the name: the tag keeps it.
    DecodedTag* tag = rt.scan.tag;
    int* known = nullptr;
    // The tag's own count is used only while PC is still at the name end of the command whose tag
    // it is.
    if (tag != nullptr && rt.scan.PC == tag->name_end && rt.scan.command_position == tag->position) {
        // When the cached count matches, the check is done without further work.
        if (tag->param_count == n) return;
        known = &tag->param_count;
    } else if (DecodedEntry* e = rt.decoded.at(rt.scan.PC)) {
        known = &e->param_count;
    }
    int count;
    if (known != nullptr && *known != -3) {
        count = *known;
    } else {
        count = count_parameters(rt, rt.scan.PC);
        if (known != nullptr) *known = count;
    }
    // A tag with no parameter list passes for any n.
    if (count == kNoParameters) return;
    if (n == 0) fatal(rt, "Error: '%s' command does not accept parameters\n", std::string(rt.scan.command).c_str());
    if (count == kUnclosedTag) fatal(rt, "Error: Reached end of the source while expecting a closed tag\n");
    if (count > n)
        fatal(rt, "Error: Too many parameters for command '%s'. \nDefault=%d\n", std::string(rt.scan.command).c_str(),
              n);
    if (count < n)
        fatal(rt, "Error: Too few parameters for command '%s'. \nDefault=%d\n", std::string(rt.scan.command).c_str(),
              n);
}

namespace {

// Collects the parameter at PC into `opt` and leaves PC on the ',' or '>'
// that ends it.
void scan_option(Runtime& rt, std::string& opt) {
    ScanState& st = rt.scan;
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    long p = st.PC;
    // The ',' that ended the previous parameter is left at PC by the last fetch and is skipped
    // here.
    if (p < n && s[p] == ',') ++p;
    while (p < n && is_param_white(s[p])) ++p;
    opt.clear();
    while (p < n && s[p] != ',' && s[p] != '>') {
        char c = s[p];
        if (c == '<') fatal(rt, "Error: Found '<' character inside the command\n");
        // The limit leaves room for one more character within kMaxOption.
        if (opt.size() >= kMaxOption - 1)
            fatal(rt, "Error: Parameter too big (MAX_OPTION_SIZE=%zu) at chr %ld\n", kMaxOption, p);
        opt.push_back(c);
        ++p;
        // White space inside a parameter is dropped, and allowed only beside an operator or before
        // '>'. `x + 1` collects as "x+1", while `x y` is a bad parameter.
        if (p < n && is_param_white(s[p])) {
            long q = p;
            while (q < n && is_param_white(s[q])) ++q;
            char next = q < n ? s[q] : '\0';
            if (!is_operator(c) && !is_operator(next) && next != '>') fatal(rt, "Error: Bad parameter.\n");
            p = q;
        }
    }
    // Running off the end means the tag was never closed.
    if (p >= n) fatal(rt, "Error: Reached end of the source while expecting a closed tag\n");
    // final_param records whether this parameter was the tag's last.
    st.final_param = s[p] == '>' ? 1 : 0;
    st.PC = p;
}

// The scan starts at index 1, so a leading sign is not an operator: "-5" and "-k" have none, "5-3"
// has one.
bool has_operator_after_first(std::string_view opt) {
    for (size_t i = 1; i < opt.size(); ++i)
        if (is_operator(opt[i])) return true;
    return false;
}

// What get_option makes of the collected text in `option`, through text.
void finish_option(Runtime& rt) {
    ScanState& st = rt.scan;
    std::string& opt = st.option;
    const long p = st.PC;
    // A '$' parameter is replaced by the STRING it reaches. In raw mode that text is the result;
    // otherwise the text is evaluated below as a number, name or expression.
    if (!opt.empty() && opt[0] == '$') {
        qrl_get_dynamic_string(rt, opt);
        if (st.dynamic_option.size() >= kMaxOption)
            fatal(rt, "Error: Parameter too big (MAX_OPTION_SIZE=%zu) at chr %ld\n", kMaxOption, p);
        opt = st.dynamic_option;
        if (st.calculating == CALC_RAW) {
            st.how_many_letters = static_cast<int>(opt.size());
            return;
        }
    }
    st.how_many_letters = static_cast<int>(opt.size());
    // When st.path is nonzero, the text is left unevaluated.
    if (st.path != 0) return;

    bool has_operator = has_operator_after_first(opt);
    // A number named as a target is refused by the target resolution below,
    // rather than writing into whatever variable was looked up last.
    if (!has_operator && is_number_token(opt) && st.calculating != CALC_REFERENCE) {
        // A number literal stays as text, and get_option reads it back with atof; only its length
        // is checked.
        if (opt.size() > kMaxLiteral) fatal(rt, "Error: Number too big\n");
        return;
    }
    // Expressions, and every reference or raw fetch, go to get_option_new; in raw mode the text is
    // kept as it is.
    if (has_operator || st.calculating != CALC_VALUE) {
        if (st.calculating != CALC_RAW) get_option_new(rt);
        return;
    }
    // A plain name, perhaps negated: its value replaces the text.
    bool negate = !opt.empty() && opt[0] == '-';
    std::string name = negate ? opt.substr(1) : opt;
    // The lookup also sets st.is_int_or_float, which the switch below reads.
    int slot = search_numeric_variable_position_char(rt, name);
    switch (st.is_int_or_float) {
        case KIND_INT: {
            long long v = rt.vars.VAR_INT[slot];
            // The value is written back as text because get_option turns option into option_value
            // with atof.
            opt = format("%lld", negate ? -v : v);
            break;
        }
        case KIND_FLOAT: {
            double v = rt.vars.VAR_FLOAT[slot];
            opt = print_f(negate ? -v : v);
            if (opt.size() >= kMaxOption) fatal(rt, "Error: Number too big\n");
            break;
        }
        case KIND_MATRIX: fatal(rt, "Error: Trying to use a MATRIX variable without an index\n");
        default: fatal(rt, "Error: Argument '%s' is not a numeric variable.\n", name.c_str());
    }
    st.how_many_letters = static_cast<int>(opt.size());
}

// Works out once, for a cached parameter, what finish_option would decide each time from its text.
// For example, "3.5" is a number with literal 3.5, "a*2" has an operator, "$s" is a dollar
// reference, and "-k" is a negated name with site name "k".
void classify(DecodedOption& d) {
    const std::string& t = d.text;
    d.dollar = !t.empty() && t[0] == '$';
    d.has_operator = has_operator_after_first(t);
    d.number = is_number_token(t);
    d.text_number = std::atof(t.c_str());
    if (d.number) d.literal = d.text_number;
    d.name = !d.dollar && !d.has_operator && !d.number && !t.empty();
    d.negate = d.name && t[0] == '-';
    if (d.name) d.site.name = d.negate ? t.substr(1) : t;
}

// The value of a fetch in value mode without text, when the compiled forms
// give exactly what the text would.
[[gnu::always_inline]] inline bool fast_value(Runtime& rt, DecodedOption& d) {
    ScanState& st = rt.scan;
    if (d.number && !d.has_operator) {
        // An over-long literal falls back so that the text path raises "Number too big".
        if (d.text.size() > kMaxLiteral) return false;
        st.option_value = d.literal;
        return true;
    }
    RuntimeFastEnv env(rt);
    if (d.has_operator) {
        // The compiled form is built at most once; a null result is cached too, so a text that
        // does not compile is not tried again.
        if (!d.expr_tried) {
            d.expr = rt.decoded.expression(d.text);
            d.expr_tried = true;
        }
        double v, r;
        // The current kind goes in and the evaluated kind comes out; it is stored only on success.
        int kind = st.is_int_or_float;
        if (d.expr == nullptr || !d.expr->evaluate(env, v, kind) || !round_six_decimals(v, r)) return false;
        st.option_value = r;
        st.is_int_or_float = kind;
        return true;
    }
    // Unknown names fall back, and so do the STRING and MATRIX kinds rejected below, so the text
    // path reports them.
    if (!d.name || !env.resolve(d.site)) return false;
    const size_t slot = static_cast<size_t>(d.site.slot);
    if (d.site.kind == KIND_INT) {
        long long v = rt.vars.VAR_INT[slot];
        st.option_value = static_cast<double>(d.negate ? -v : v);
    } else if (d.site.kind == KIND_FLOAT) {
        double v = rt.vars.VAR_FLOAT[slot];
        if (!round_six_decimals(d.negate ? -v : v, st.option_value)) return false;
    } else {
        return false;
    }
    st.is_int_or_float = d.site.kind;
    return true;
}

[[gnu::always_inline]] inline bool fast_target(Runtime& rt, DecodedOption& d) {
    if (!d.target_tried) {
        d.target = rt.decoded.target(d.text);
        d.target_tried = true;
    }
    return d.target != nullptr && resolve_compiled_target(rt, *d.target);
}

}  // namespace

// Resolves a compiled target into the scan state that get_option_new would leave: slot, kind, and
// for a matrix element its address. It returns false wherever the text path would report an error
// instead.
bool resolve_compiled_target(Runtime& rt, CompiledTarget& target) {
    ScanState& st = rt.scan;
    RuntimeFastEnv env(rt);
    NameSite& site = target.site;
    if (!target.index) {
        // A MATRIX named without an index is refused here so the text path gives its error.
        if (!env.resolve(site) || site.kind == KIND_MATRIX) return false;
        st.returned_position = site.slot;
        st.is_int_or_float = site.kind;
        return true;
    }
    long i;
    int ignored = 0;
    if (!target.index->index(env, i, ignored) || !env.resolve(site) || site.kind != KIND_MATRIX) return false;
    MatrixData& data = rt.vars.matrix_p[static_cast<size_t>(site.slot)];
    // The last stored element is not addressable: with 11 elements, indices 0 to 9 pass and 10
    // does not. get_option_new applies the same bound.
    if (!data || i >= static_cast<long>(data->size()) - 1) return false;
    st.returned_position = site.slot;
    st.matrix_address = &(*data)[static_cast<size_t>(i)];
    st.first_param_matrix = 1;
    st.is_int_or_float = KIND_MATRIX;
    return true;
}

// Returns the cached options of the current tag's first n parameters, or null when they are not
// all cached yet, when PC has moved off the tag's name end, or when the tag holds fewer than n.
DecodedOption* const* decoded_parameters(Runtime& rt, int n) {
    const ScanState& st = rt.scan;
    DecodedTag* tag = st.tag;
    if (tag == nullptr || st.PC != tag->name_end || st.command_position != tag->position || tag->param_count < n)
        return nullptr;
    if (tag->quick_count >= n) return tag->quick;
    // quick_count of -1 marks a tag that holds a '$' parameter. It is refused from then on, as is
    // any n above kMaxQuick.
    if (tag->quick_count < 0 || n > DecodedTag::kMaxQuick) return nullptr;
    long pc = tag->name_end;
    for (int k = 0; k < n; ++k) {
        DecodedEntry* e = rt.decoded.at(pc);
        // Not fetched through get_option yet (or as text): perhaps next time.
        if (e == nullptr || !e->option) return nullptr;
        if (e->option->dollar) {
            tag->quick_count = -1;
            return nullptr;
        }
        tag->quick[k] = e->option.get();
        // Each parameter's entry is keyed at the position where the previous one ended, the ','
        // that get_option then skips.
        pc = e->option->end;
    }
    tag->quick_count = n;
    return tag->quick;
}

// calculating and first_param_matrix are set first so the state matches a get_option call even
// when this returns false. On failure PC is unchanged.
bool quick_value(Runtime& rt, DecodedOption& d) {
    ScanState& st = rt.scan;
    st.calculating = CALC_VALUE;
    st.first_param_matrix = 0;
    if (st.path != 0 || !fast_value(rt, d)) return false;
    st.PC = d.end;
    st.final_param = d.final_param;
    st.how_many_letters = static_cast<int>(d.text.size());
    return true;
}

bool quick_target(Runtime& rt, DecodedOption& d, Target& t) {
    ScanState& st = rt.scan;
    st.calculating = CALC_REFERENCE;
    st.first_param_matrix = 0;
    if (st.path != 0 || !fast_target(rt, d)) return false;
    st.PC = d.end;
    st.final_param = d.final_param;
    st.option_number = d.text_number;
    st.how_many_letters = static_cast<int>(d.text.size());
    // resolve_compiled_target sets first_param_matrix when the target is a matrix element.
    const bool element = st.first_param_matrix == 1;
    t = Target{element ? KIND_MATRIX : st.is_int_or_float, st.returned_position, element ? st.matrix_address : nullptr};
    return true;
}

// Null when the parameter at pos has not been fetched through get_option yet, or is a '$'
// reference.
CompiledExpr* compiled_expression_at(Runtime& rt, long pos) {
    DecodedEntry* e = rt.decoded.at(pos);
    if (e == nullptr || !e->option || e->option->dollar) return nullptr;
    DecodedOption& d = *e->option;
    if (!d.expr_tried) {
        d.expr = rt.decoded.expression(d.text);
        d.expr_tried = true;
    }
    return d.expr;
}

bool plain_option_at(Runtime& rt, long pos) {
    DecodedEntry* e = rt.decoded.at(pos);
    return e != nullptr && e->option && !e->option->dollar;
}

CompiledTarget* compiled_target_at(Runtime& rt, long pos) {
    DecodedEntry* e = rt.decoded.at(pos);
    if (e == nullptr || !e->option || e->option->dollar) return nullptr;
    DecodedOption& d = *e->option;
    if (!d.target_tried) {
        d.target = rt.decoded.target(d.text);
        d.target_tried = true;
    }
    return d.target;
}

// Evaluates through the compiled form when it succeeds; otherwise, or when code is null, the text
// is evaluated.
double value_of_code(Runtime& rt, CompiledExpr* code, const std::string& text) {
    if (code != nullptr) {
        RuntimeFastEnv env(rt);
        double v;
        int kind = rt.scan.is_int_or_float;
        if (code->evaluate(env, v, kind)) {
            rt.scan.is_int_or_float = kind;
            return v;
        }
    }
    RuntimeExprEnv env(rt);
    return get_value_after_calculate(env, text);
}

double value_of_text(Runtime& rt, const std::string& text) {
    // With decoding disabled nothing is compiled and the text is always evaluated.
    return value_of_code(rt, rt.decoded.enabled ? rt.decoded.expression(text) : nullptr, text);
}

// Fetches the parameter at PC in the mode set by st.calculating. It tries the cached option first,
// then the compiled fast paths, then the text path through finish_option, and leaves PC on the ','
// or '>' that ends the parameter.
void get_option(Runtime& rt) {
    ScanState& st = rt.scan;
    st.how_many_letters = 0;
    st.first_param_matrix = 0;
    DecodedEntry* e = rt.decoded.at(st.PC);
    if (e == nullptr) {
        scan_option(rt, st.option);
        finish_option(rt);
        // Numeric results are read back from the text, so the value has the precision that
        // finish_option printed.
        if (st.calculating == CALC_VALUE) st.option_value = std::atof(st.option.c_str());
        if (st.calculating == CALC_REFERENCE) st.option_number = std::atof(st.option.c_str());
        return;
    }
    // The first fetch at a position scans the text and records the result for later fetches.
    if (!e->option) {
        scan_option(rt, st.option);
        e->option = std::make_unique<DecodedOption>();
        e->option->end = st.PC;
        e->option->final_param = st.final_param;
        e->option->text = st.option;
        classify(*e->option);
    }
    DecodedOption& d = *e->option;
    st.PC = d.end;
    st.final_param = d.final_param;
    if (!d.dollar && st.calculating == CALC_RAW) {
        // The same length check finish_option makes for a literal in raw mode.
        if (st.path == 0 && d.number && !d.has_operator && d.text.size() > kMaxLiteral)
            fatal(rt, "Error: Number too big\n");
        st.option = d.text;
        st.how_many_letters = static_cast<int>(d.text.size());
        return;
    }
    if (!d.dollar && st.path == 0) {
        if (st.calculating == CALC_VALUE && fast_value(rt, d)) {
            st.how_many_letters = static_cast<int>(d.text.size());
            return;
        }
        if (st.calculating == CALC_REFERENCE && fast_target(rt, d)) {
            st.option = d.text;
            st.option_number = d.text_number;
            st.how_many_letters = static_cast<int>(d.text.size());
            return;
        }
    }
    // The text path needs option to hold the parameter's text before finish_option runs.
    st.option = d.text;
    finish_option(rt);
    if (st.calculating == CALC_VALUE) st.option_value = std::atof(st.option.c_str());
    if (st.calculating == CALC_REFERENCE) st.option_number = std::atof(st.option.c_str());
}

void get_option_new(Runtime& rt) {
    ScanState& st = rt.scan;
    RuntimeExprEnv env(rt);
    if (st.calculating == CALC_VALUE) {
        // The value is printed back into option; get_option then reads it again with atof.
        double v = get_value_after_calculate(env, st.option);
        st.option = print_f(v);
        // Printing a huge double in fixed notation can outgrow the parameter.
        if (st.option.size() >= kMaxOption) fatal(rt, "Error: Number too big\n");
        st.first_param_matrix = 0;
        st.how_many_letters = static_cast<int>(st.option.size());
        return;
    }
    RootVariable root = find_root_variable(env, st.option);
    int slot = search_numeric_variable_position_char(rt, root.name);
    // A negative index means the text named no element.
    if (root.index < 0) {
        if (st.is_int_or_float == KIND_MATRIX)
            fatal(rt, "Error: Invalid use of variable %s. It is defined as MATRIX\n", root.name.c_str());
        st.returned_position = slot;
        return;
    }
    if (st.is_int_or_float != KIND_MATRIX)
        fatal(rt, "Error: Variable %s is not defined as MATRIX\n", root.name.c_str());
    std::vector<double>& elements = *rt.vars.matrix_p[slot];
    // With 6 stored elements, index 5 is refused and the message names 5 as the size.
    if (root.index >= static_cast<long>(elements.size()) - 1)
        fatal(rt, "\nError: Parameter too big for MATRIX %s[%d]\n", root.name.c_str(),
              static_cast<int>(elements.size()) - 1);
    st.returned_position = slot;
    st.matrix_address = &elements[static_cast<size_t>(root.index)];
    st.first_param_matrix = 1;
}

// A quick fetch that cannot decide leaves PC at its parameter's start, so the
// fetches go on from there as usual.
void get_parameters(Runtime& rt, int n) {
    ScanState& st = rt.scan;
    DecodedOption* const* quick = decoded_parameters(rt, n);
    for (int k = 1; k <= n; ++k) {
        // Once one quick fetch fails, it and every later parameter go through get_option. Results
        // land in mparam[1..n]; index 0 is not used.
        if (quick == nullptr || !quick_value(rt, *quick[k - 1])) {
            quick = nullptr;
            st.calculating = CALC_VALUE;
            get_option(rt);
        }
        st.mparam[k] = st.option_value;
        st.mposition[k] = st.returned_position;
    }
}

void get_different_parameters(Runtime& rt, int n, int m) {
    ScanState& st = rt.scan;
    DecodedOption* const* quick = decoded_parameters(rt, n);
    for (int k = 1; k <= n; ++k) {
        Target ignored;
        // The first m parameters are fetched as targets and the rest as values.
        if (quick == nullptr || !(k <= m ? quick_target(rt, *quick[k - 1], ignored) : quick_value(rt, *quick[k - 1]))) {
            quick = nullptr;
            st.calculating = k <= m ? CALC_REFERENCE : CALC_VALUE;
            get_option(rt);
        }
        st.typeparam[k] = st.is_int_or_float;
        st.typeparamatrix[k] = nullptr;
        // A matrix element is recorded by its address so store_target can write into it.
        if (st.first_param_matrix == 1) {
            st.typeparam[k] = KIND_MATRIX;
            st.typeparamatrix[k] = st.matrix_address;
        }
        // For targets, mparam holds the number the text itself reads as (atof), not the variable's
        // value.
        st.mparam[k] = k <= m ? st.option_number : st.option_value;
        st.mposition[k] = st.returned_position;
    }
}

// Writes value into the kind, slot and element address recorded for parameter k by
// get_different_parameters.
void store_target(Runtime& rt, int k, double value) {
    const ScanState& st = rt.scan;
    store_to(rt, Target{st.typeparam[k], st.mposition[k], st.typeparamatrix[k]}, value);
}

// Measures from pos to the ',' or '>' that ends the text, passing over quotes and escapes; a quote
// that never closes runs to the end and fails.
long calc_size_of_text_to_get(Runtime& rt, long pos) {
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    long p = pos;
    while (p < n && s[p] != ',' && s[p] != '>') {
        if (s[p] == '#') {
            p += 2;
        } else if (s[p] == '"') {
            long close = find_quote_pair(rt, p);
            p = close < 0 ? n : close + 1;
        } else {
            ++p;
        }
    }
    if (p >= n) fatal(rt, "Error: Command terminator '>' is missing\n");
    return p - pos;
}

static void scan_text(Runtime& rt) {
    ScanState& st = rt.scan;
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    std::string& out = st.obtained_text;
    out.clear();
    long p = st.PC;
    if (p < n && s[p] == ',') ++p;
    while (p < n && is_param_white(s[p])) ++p;
    // Called only for its check that a terminator follows; its result is not used.
    calc_size_of_text_to_get(rt, p);
    if (p < n && s[p] == '"') {
        st.text_in_ghilimele = 1;
        ++p;
        while (p < n && s[p] != '"') {
            // '#' drops itself and keeps the next character literally: `"a#"b"` collects a"b.
            if (s[p] == '#') ++p;
            if (p < n) out.push_back(s[p]);
            ++p;
        }
        if (p >= n) unterminated_parameter(rt);
        ++p;
        while (p < n && is_param_white(s[p])) ++p;
        if (p >= n) unterminated_parameter(rt);
        if (s[p] != ',' && s[p] != '>') fatal(rt, "Error: Found text after a quoted sequence\n");
        // After a quoted text PC stays on the ',' or '>'.
        st.end_of_parameters = s[p] == '>' ? 1 : 0;
        st.PC = p;
        return;
    }
    st.text_in_ghilimele = 0;
    while (p < n && s[p] != ',' && s[p] != '>') {
        if (s[p] == '"') fatal(rt, "Error: Found text before a quoted sequence\n");
        if (s[p] == '#') ++p;
        if (p < n) out.push_back(s[p]);
        ++p;
    }
    if (p >= n) unterminated_parameter(rt);
    // An unquoted text leaves PC past its ','. Both forms work with the next fetch, since a
    // leading ',' there is optional.
    if (s[p] == ',') {
        st.end_of_parameters = 0;
        st.PC = p + 1;
    } else {
        st.end_of_parameters = 1;
        st.PC = p;
    }
}

void get_text(Runtime& rt) {
    ScanState& st = rt.scan;
    DecodedEntry* e = rt.decoded.at(st.PC);
    // A text already fetched at this position is restored from the entry, together with the PC it
    // ended on.
    if (e != nullptr && e->text) {
        const DecodedText& t = *e->text;
        st.obtained_text = t.text;
        st.text_in_ghilimele = t.in_quotes;
        st.end_of_parameters = t.end_of_parameters;
        st.PC = t.pc;
        return;
    }
    scan_text(rt);
    if (e != nullptr) {
        e->text = std::make_unique<DecodedText>();
        e->text->text = st.obtained_text;
        e->text->in_quotes = st.text_in_ghilimele;
        e->text->end_of_parameters = st.end_of_parameters;
        e->text->pc = st.PC;
    }
}

// The STRING a `$` reference reaches through one '$' per level.
const std::string& resolve_string_in_place(Runtime& rt, std::string_view text) {
    // Each leading '$' is one level. For "$$a", the first level reads STRING a, say "b", and the
    // second reads STRING b.
    size_t depth = text.find_first_not_of('$');
    if (depth == std::string_view::npos) depth = text.size();
    std::string name(text.substr(depth));
    const std::string* content = nullptr;
    for (size_t level = 0; level < depth; ++level) {
        // From the second level on, the previous level's content is the name to look up.
        if (content != nullptr) name = *content;
        int slot = search_numeric_variable_position_char(rt, name);
        if (rt.scan.is_int_or_float != KIND_STRING)
            fatal(rt, "Error: Can't obtain text from variable '%s'. It is not defined as STRING.\n", name.c_str());
        if (rt.vars.STRING_IS_LOADED[slot] == 0) fatal(rt, "Error: String variable '%s' is empty\n", name.c_str());
        content = &rt.vars.VAR_STRING[slot];
    }
    return *content;
}

// The text a parameter stands for: a quoted literal, a STRING reached
// through one '$' per level, or the text itself.
static std::string resolve_string(Runtime& rt, std::string_view text) {
    // A quoted parameter is cut at its first unescaped closing quote; the '#' escapes stay in the
    // result.
    if (!text.empty() && text[0] == '"') {
        size_t i = 1;
        while (i < text.size() && !(text[i] == '"' && text[i - 1] != '#')) ++i;
        return std::string(text.substr(1, i - 1));
    }
    if (text.empty() || text[0] != '$') return std::string(text);
    return resolve_string_in_place(rt, text);
}

void qrl_get_string(Runtime& rt, std::string_view text) {
    std::string result = resolve_string(rt, text);
    // The result must fit in kMaxOption, counting one place more.
    if (result.size() >= kMaxOption)
        fatal(rt, "Error: Parameter too big (MAX_OPTION_SIZE=%zu) at chr %ld\n", kMaxOption, rt.scan.PC);
    rt.scan.option = std::move(result);
    rt.scan.how_many_letters = static_cast<int>(rt.scan.option.size());
}

void qrl_get_dynamic_string(Runtime& rt, std::string_view text) {
    // No size check here; finish_option checks the dynamic text itself.
    rt.scan.dynamic_option = resolve_string(rt, text);
    rt.scan.how_many_letters = static_cast<int>(rt.scan.dynamic_option.size());
}

void upper_option(Runtime& rt) {
    for (char& c : rt.scan.option) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// pos is the opening quote. Returns the closing quote's position, passing over '#'-escaped
// characters, or -1 when none follows.
long find_quote_pair(const Runtime& rt, long pos) {
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    for (long p = pos + 1; p < n; ++p) {
        if (s[p] == '#') {
            ++p;
        } else if (s[p] == '"') {
            return p;
        }
    }
    return -1;
}

// Returns the first c at or after pos outside quotes and escapes, or the text's size when there is
// none or a quote never closes.
long find_char_in_source(const Runtime& rt, long pos, char c) {
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    long p = pos;
    while (p < n) {
        if (s[p] == '#') {
            p += 2;
            continue;
        }
        if (s[p] == c) return p;
        if (s[p] == '"') {
            long close = find_quote_pair(rt, p);
            if (close < 0) return n;
            p = close + 1;
            continue;
        }
        ++p;
    }
    return n;
}

// PC must be on the opening character, since depth starts at 0. For `{a{b}c}` PC ends just past
// the last '}'. Brackets inside quotes or after '#' are not counted.
void skip_parantheses(Runtime& rt, char open, char close) {
    const std::string& s = rt.text.source;
    const long n = static_cast<long>(s.size());
    long p = rt.scan.PC;
    // Where a block from here ends depends on the text alone: a skipped
    // block met again is passed over at once.
    DecodedEntry* e = rt.decoded.at(p);
    // The cached end is reused only for the same pair of characters.
    if (e != nullptr && e->skip_end >= 0 && e->skip_open == open && e->skip_close == close) {
        rt.scan.PC = e->skip_end;
        return;
    }
    int depth = 0;
    while (p < n) {
        char c = s[p];
        if (c == '#') {
            p += 2;
            continue;
        }
        if (c == '"') {
            long q = find_quote_pair(rt, p);
            // An unclosed quote stops the search, and the block is reported as unclosed.
            if (q < 0) break;
            p = q + 1;
            continue;
        }
        if (c == open) ++depth;
        if (c == close && --depth == 0) {
            rt.scan.PC = p + 1;
            if (e != nullptr) {
                e->skip_end = p + 1;
                e->skip_open = open;
                e->skip_close = close;
            }
            return;
        }
        ++p;
    }
    fatal(rt, "\nError: Missing closed brace\n");
}

}  // namespace runqrl::interp
