// Control flow: the label pre-pass, conditions, blocks, jumps, calls, loops
// and the commands that end the script or switch to another one.
#include "interp/control.h"

#include <cctype>

#include "interp/decoded.h"
#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/expr_env.h"
#include "interp/loader.h"
#include "interp/params.h"
#include "interp/procedures.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

// ---- pre-pass ------------------------------------------------------------

// Position after a quoted text opening at p (the end of the text when the
// quote never closes).
long after_quote(const Runtime& rt, long p) {
    // find_quote_pair gives a negative result when the quote never closes; the end of the text is
    // returned then, so callers that scan forward stop there instead of looping.
    long close = find_quote_pair(rt, p);
    return close < 0 ? rt.text.size_of_source() : close + 1;
}

// The structure check over the whole text: every quoted text is followed
// only by white space before its ',' or '>', and the four kinds of blocks
// balance in their totals. Returns the position of a quote that never closes
// (-1 when none): it swallowed the rest of the text, so it is what a failure
// of the pre-pass points at.
long check_structure(Runtime& rt) {
    const std::string& s = rt.text.source;
    const long n = rt.text.size_of_source();
    struct Kind {
        char open, close;
        const char* missing;
        std::vector<long> open_at;  // openers not yet matched, innermost last
        long extra_close = -1;      // the first closer that found no opener
        long balance = 0;
    };
    // One row per block kind, checked in this order: '{' '}', then '[' ']', '(' ')', and '!'
    // opening with '%' closing. Each row carries the message used when its totals differ.
    Kind kinds[] = {
        {'{', '}', "\nError: Missing closed brace\n", {}, -1, 0},
        {'[', ']', "\nError: Missing closed '[' bracket\n", {}, -1, 0},
        {'(', ')', "\nError: Missing closed '(' bracket\n", {}, -1, 0},
        {'!', '%', "\nError: Missing closed '!' bracket\n", {}, -1, 0},
    };
    // The hint is built once, before the scan, and goes with every structure failure below.
    const std::string hint = comment_in_quotes_hint(rt, n);
    long open_quote = -1;
    for (long p = 0; p < n;) {
        char c = s[p];
        // A '#' and the character after it are passed over together, so an escaped quote or
        // bracket counts as neither.
        if (c == '#') {
            p += 2;
            continue;
        }
        if (c == '"') {
            long close = find_quote_pair(rt, p);
            // An unclosed quote hides everything after it, so the scan stops here. Brackets after
            // the quote are not counted.
            if (close < 0) {
                open_quote = p;
                break;
            }
            // Only spaces, tabs and '\r' may follow a closing quote. The next character must be
            // ',', '>' or the end of the text.
            long q = close + 1;
            while (q < n && (is_white(s[q]) || s[q] == '\r')) ++q;
            if (q < n && s[q] != ',' && s[q] != '>')
                fatal_at(rt, close, hint, "Error: Found text after the closed quote.\n");
            p = close + 1;
            continue;
        }
        // A character can match at most one row, but each row is tested.
        for (Kind& k : kinds) {
            if (c == k.open) {
                ++k.balance;
                k.open_at.push_back(p);
            } else if (c == k.close) {
                --k.balance;
                if (!k.open_at.empty()) k.open_at.pop_back();
                else if (k.extra_close < 0) k.extra_close = p;
            }
        }
        ++p;
    }
    // Only the totals decide (a closer before its opener is accepted); the
    // matching above only finds a bracket to name.
    for (const Kind& k : kinds) {
        if (k.balance == 0) continue;
        // An open quote, when there is one, takes the blame instead of a bracket. If balance > 0,
        // at least that many openers stayed unmatched, so open_at is not empty. If balance < 0,
        // some closer found an empty stack, so extra_close is set. Example: "{{}" gives balance 1
        // and names the second '{'.
        long at = open_quote >= 0 ? open_quote : k.balance > 0 ? k.open_at.back() : k.extra_close;
        fatal_at(rt, at, hint, "%s", k.missing);
    }
    return open_quote;
}

// Finds the next command name at or after p without running anything.
// Returns false at the end of the text.
bool next_command(const Runtime& rt, long& p, long& tag, std::string& name) {
    const std::string& s = rt.text.source;
    const long n = rt.text.size_of_source();
    // A '<' inside a quoted text or after '#' is not a tag, so both are passed over here the same
    // way check_structure does.
    while (p < n && s[p] != '<') {
        if (s[p] == '#') p += 2;
        else if (s[p] == '"') p = after_quote(rt, p);
        else ++p;
    }
    if (p >= n) return false;
    // The tag position is the '<' itself. The name runs from the first non-white character up to
    // white space or '>'.
    tag = p++;
    while (p < n && is_white(s[p])) ++p;
    name.clear();
    while (p < n && !is_white(s[p]) && s[p] != '>') name.push_back(s[p++]);
    // This is false only when a '<' sits at the very end with no name after it. A "<>" still
    // returns true with an empty name.
    return !name.empty() || p < n;
}

// The first parameter of the tag whose name ends at p, as written.
std::string first_word(const Runtime& rt, long p) {
    // Quotes are not treated specially here, so a quoted first parameter keeps its quotes.
    // Example: "<LABEL  loop , x>" yields "loop".
    const std::string& s = rt.text.source;
    const long n = rt.text.size_of_source();
    while (p < n && (is_white(s[p]) || s[p] == '\r')) ++p;
    std::string w;
    while (p < n && s[p] != ',' && s[p] != '>') w.push_back(s[p++]);
    while (!w.empty() && (is_white(w.back()) || w.back() == '\r')) w.pop_back();
    return w;
}

long end_of_tag(const Runtime& rt, long p) {
    long close = find_char_in_source(rt, p, '>');
    // find_char_in_source gives the text size when no '>' follows; that size is returned
    // unchanged, otherwise the position just past '>'.
    return close < rt.text.size_of_source() ? close + 1 : close;
}

void add_label(Runtime& rt, std::string name, long position, bool is_proc) {
    ControlState& c = rt.control;
    // Labels and procedures share the one limit of kMaxLabels entries. The three vectors stay
    // parallel, so one index serves all of them.
    if (static_cast<int>(c.LABEL.size()) >= kMaxLabels)
        fatal(rt, is_proc ? "Error: Too many procedures and labels\n" : "Error: Too many labels\n");
    c.LABEL.push_back(std::move(name));
    c.LABEL_PC.push_back(position);
    c.LABEL_IS_PROC.push_back(is_proc);
}

// ---- blocks --------------------------------------------------------------

// Moves PC from an opener at `pos` to just after its matching closer.
void skip_block(Runtime& rt, long pos, char open, char close) {
    // skip_parantheses works from scan.PC, so PC must sit on the opener first.
    rt.scan.PC = pos;
    skip_parantheses(rt, open, close);
}

// push_loop sets only the position and depth. cmd_for reads a non-empty for_variab as a re-entry,
// so an ended loop must be cleared or the next FOR in this slot would skip its initial value.
void clear_loop(LoopEntry& e) {
    e.while_buf = -1;
    e.while_paran = -1;
    e.for_variab.clear();
    e.for_plusplus.clear();
    e.variable_code = nullptr;
    e.step_code = nullptr;
}

void end_loop_at_current_depth(Runtime& rt) {
    ControlState& c = rt.control;
    // This runs when a '{' block was skipped. If the innermost loop was opened at this very depth,
    // its condition failed, so that loop is over. Example: a WHILE at depth 0 whose test fails
    // skips its block at depth 0 and is dropped here.
    if (c.while_position > 0 && c.loops[c.while_position - 1].while_paran == c.qrl_numparan) {
        --c.while_position;
        clear_loop(c.loops[c.while_position]);
    }
}

// Resolves a FOR variable text as a numeric target and stores a value in it.
void store_to_target_text(Runtime& rt, const std::string& target, CompiledTarget* code, double value) {
    ScanState& st = rt.scan;
    st.calculating = CALC_REFERENCE;
    // Reset so that a value left from an earlier fetch cannot make a plain variable look like a
    // matrix element.
    st.first_param_matrix = 0;
    // The compiled target is tried first. The text is parsed as a reference only when there is no
    // compiled form or it cannot be resolved.
    if (code == nullptr || !resolve_compiled_target(rt, *code)) {
        st.option = target;
        get_option_new(rt);
    }
    bool element = st.first_param_matrix == 1;
    int kind = element ? KIND_MATRIX : st.is_int_or_float;
    if (kind != KIND_INT && kind != KIND_FLOAT && !element)
        fatal(rt, "Error: Argument '%s' is not a numeric variable.\n", target.c_str());
    store_to(rt, Target{kind, st.returned_position, element ? st.matrix_address : nullptr}, value);
}

// FLAG follows CP: 0 equal, 1 greater, -1 smaller. Any suffix not listed falls to "SE". Example:
// FLAG 1 with "BE" holds, with "S" it does not.
bool flag_condition(int flag, std::string_view suffix) {
    if (suffix.empty()) return true;
    if (suffix == "E") return flag == 0;
    if (suffix == "NE") return flag != 0;
    if (suffix == "B") return flag > 0;
    if (suffix == "S") return flag < 0;
    if (suffix == "BE") return flag >= 0;
    return flag <= 0;  // "SE"
}

std::string read_label_parameter(Runtime& rt) {
    // A raw fetch: the label name is taken as written, not evaluated.
    rt.scan.calculating = CALC_RAW;
    get_option(rt);
    return rt.scan.option;
}

void jump_to_label(Runtime& rt, const std::string& label) {
    // search_label_position fails with an error on an unknown name, so the index is valid here. A
    // label continues after its tag, a procedure at its PROC tag.
    int index = search_label_position(rt, label);
    rt.scan.PC = rt.control.LABEL_PC[static_cast<size_t>(index)];
}

// ---- commands ------------------------------------------------------------

void cmd_label(Runtime&) {}

void cmd_cp(Runtime& rt) {
    too_few_too_many(rt, 2);
    get_parameters(rt, 2);
    // Both values are compared as float, so doubles that differ only beyond float precision give
    // FLAG 0.
    float a = static_cast<float>(rt.scan.mparam[1]);
    float b = static_cast<float>(rt.scan.mparam[2]);
    if (a == b) rt.control.FLAG = 0;
    else if (a > b) rt.control.FLAG = 1;
    else if (a < b) rt.control.FLAG = -1;
    // CP opens no condition chain. A following '{' then finds no open chain, and
    // evaluate_conditions leaves this FLAG to decide.
    rt.control.sadatif = 0;
}

// One body serves all six IF comparisons; the test is fixed at compile time by the function it is
// instantiated with.
template <bool (*Test)(float, float)>
void cmd_if_compare(Runtime& rt) {
    rt.control.sadatif = 1;
    too_few_too_many(rt, 2);
    get_parameters(rt, 2);
    push_if_result(rt, Test(static_cast<float>(rt.scan.mparam[1]), static_cast<float>(rt.scan.mparam[2])));
}

bool test_e(float a, float b) { return a == b; }
bool test_ne(float a, float b) { return a != b; }
bool test_b(float a, float b) { return a > b; }
bool test_s(float a, float b) { return a < b; }
bool test_be(float a, float b) { return a >= b; }
bool test_se(float a, float b) { return a <= b; }

template <bool Inclusive>
void cmd_if_within(Runtime& rt) {
    rt.control.sadatif = 1;
    too_few_too_many(rt, 3);
    get_parameters(rt, 3);
    // Only the tested value is narrowed to float; the bounds stay double.
    double a = static_cast<float>(rt.scan.mparam[1]);
    double lo = rt.scan.mparam[2], hi = rt.scan.mparam[3];
    // The bounds may be given in either order. Example: IFW with 5, 10, 1 becomes lo 1, hi 10, and
    // 5 lies inside.
    if (lo > hi) std::swap(lo, hi);
    push_if_result(rt, Inclusive ? (lo <= a && a <= hi) : (lo < a && a < hi));
}

void cmd_not(Runtime& rt) {
    too_few_too_many(rt, 0);
    rt.control.sadatif = 1;
    push_condition(rt, COND_NOT);
}

void cmd_and(Runtime& rt) {
    too_few_too_many(rt, 0);
    ControlState& c = rt.control;
    if (c.sadatif != 1) fatal(rt, "Error: 'AND' withowt 'IF'\n");
    // Once the last result is false, the rest of the chain is skipped to the next '{'. There the
    // chain built so far is evaluated, and its later tests never run.
    if (!c.cond.empty() && c.cond.back() == COND_FALSE) {
        // The chain is already false: skip what is left of it.
        rt.scan.PC = find_char_in_source(rt, rt.scan.PC, '{');
        return;
    }
    push_condition(rt, COND_AND);
}

void cmd_or(Runtime& rt) {
    too_few_too_many(rt, 0);
    if (rt.control.sadatif != 1) fatal(rt, "Error: 'OR' withowt 'IF'\n");
    // OR does not short-circuit: every test after it still runs.
    push_condition(rt, COND_OR);
}

void cmd_else(Runtime& rt) {
    // Reached only after an entered block: the ELSE block is skipped.
    long open = find_char_in_source(rt, rt.scan.PC, '{');
    if (open >= rt.text.size_of_source()) fatal(rt, "\nError: Missing closed brace\n");
    skip_block(rt, open, '{', '}');
}

template <const char* Suffix>
void cmd_jp(Runtime& rt) {
    too_few_too_many(rt, 1);
    // The label is read before the test so PC passes over the parameter even when no jump happens.
    std::string label = read_label_parameter(rt);
    if (flag_condition(rt.control.FLAG, Suffix)) jump_to_label(rt, label);
    // FLAG is reset to -1 and the chain dropped whether or not the jump was taken. Example: after
    // CP 3,3 a JPE jumps and FLAG is -1 afterward.
    free_conditions(rt);
}

template <const char* Suffix>
void cmd_call(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string label = read_label_parameter(rt);
    // A failed test returns without clearing the conditions or FLAG.
    if (!flag_condition(rt.control.FLAG, Suffix)) return;
    // The lookup comes before push_pc, so an unknown label fails before the return stack changes.
    int index = search_label_position(rt, label);
    // The return position is just after this tag's '>', so RET resumes with the next command.
    push_pc(rt, end_of_tag(rt, rt.scan.PC));
    count_calls(rt, false);
    rt.scan.PC = rt.control.LABEL_PC[static_cast<size_t>(index)];
}

// A string literal cannot be a template argument, so each suffix is a named array with linkage,
// passed to cmd_jp and cmd_call.
constexpr char kAlways[] = "";
constexpr char kE[] = "E";
constexpr char kNE[] = "NE";
constexpr char kB[] = "B";
constexpr char kS[] = "S";
constexpr char kBE[] = "BE";
constexpr char kSE[] = "SE";

void cmd_ret(Runtime& rt) {
    too_few_too_many(rt, 0);
    ControlState& c = rt.control;
    if (c.LIFO.empty()) fatal(rt, "Error: RET without CALL\n");
    // Loops opened and blocks entered since the call are closed before returning.
    do_breaks(rt);
    // LIFO and calls are pushed together by a call, so the record popped here belongs to the
    // return position popped next.
    bool procedure = c.calls.back().is_procedure;
    c.calls.pop_back();
    rt.scan.PC = pop_pc(rt);
    // Locals are dropped only for a procedure's RET, and only while a procedure level is recorded.
    if (procedure && rt.vars.current_proc_position >= 1) {
        pop_all_local_variables(rt);
        --rt.vars.current_proc_position;
    }
}

LoopEntry& push_loop(Runtime& rt) {
    ControlState& c = rt.control;
    // loops holds kMaxLoops + 1 entries, so the check keeps the index in range.
    if (c.while_position >= kMaxLoops) fatal(rt, "Error: Too many nested loops\n");
    LoopEntry& e = c.loops[c.while_position++];
    // The loop's position is this command's '<'. close_brace and CONTINUE move PC back there, so
    // the loop command runs again and pushes itself anew.
    e.while_buf = rt.scan.command_position;
    e.while_paran = c.qrl_numparan;
    return e;
}

// WHILE tests nothing itself. The IF commands after it and the '{' decide, and a skipped block
// ends the loop through end_loop_at_current_depth.
void cmd_while(Runtime& rt) {
    too_few_too_many(rt, 0);
    LoopEntry& e = push_loop(rt);
    // The slot may still hold a FOR's fields. Without clearing, close_brace would apply a step to
    // this WHILE.
    e.for_variab.clear();
    e.for_plusplus.clear();
    e.variable_code = nullptr;
    e.step_code = nullptr;
}

void cmd_for(Runtime& rt) {
    too_few_too_many(rt, 3);
    LoopEntry& e = push_loop(rt);
    ScanState& st = rt.scan;
    // A decoded tag is used only when it belongs to the command at this position.
    DecodedTag* tag = st.tag != nullptr && st.tag->position == st.command_position ? st.tag : nullptr;
    // A re-entry finds the same slot: close_brace and CONTINUE keep for_variab and clear only the
    // step.
    if (!e.for_variab.empty() && e.for_plusplus.empty()) {
        if (tag != nullptr && tag->for_step != nullptr) {
            // What fetching the step as text would leave, but for `option`,
            // which only the handler of a raw fetch reads.
            const DecodedOption& d = *tag->for_step;
            // The scanner state is set as a raw fetch of the step would leave it, and the handler
            // returns without reading the text.
            st.first_param_matrix = 0;
            st.PC = d.end;
            st.final_param = d.final_param;
            st.how_many_letters = static_cast<int>(d.text.size());
            e.for_plusplus = d.text;
            e.step_code = d.expr;
            return;
        }
        // A re-entry passes over the variable and the first value; the tag
        // remembers where they end once neither is a `$` reference.
        if (tag != nullptr && tag->for_step_at >= 0) {
            st.PC = tag->for_step_at;
        } else {
            st.calculating = CALC_RAW;
            const long first = st.PC;
            get_option(rt);
            const long second = st.PC;
            get_option(rt);
            // The end of the first two parameters is remembered only when both are plain. Later
            // passes then jump straight to the step.
            if (tag != nullptr && plain_option_at(rt, first) && plain_option_at(rt, second)) tag->for_step_at = st.PC;
        }
    } else if (e.for_variab.empty() && !e.for_plusplus.empty()) {
        // A step without a variable fits no path, since the step is always set together with or
        // after the variable.
        fatal(rt, "Internal Error: FOR failure.\n");
    } else {
        st.calculating = CALC_RAW;
        const long variable_at = st.PC;
        get_option(rt);
        e.for_variab = st.option;
        // The variable is kept as raw text along with its compiled target. close_brace stores
        // through them on every pass.
        e.variable_code = compiled_target_at(rt, variable_at);
        st.calculating = CALC_VALUE;
        get_option(rt);
        double initial = st.option_value;
        // Only the first entry stores the initial value; re-entries skip it.
        store_to_target_text(rt, e.for_variab, e.variable_code, initial);
    }
    // The step is kept as text and compiled form, not evaluated now. close_brace computes it when
    // the block ends and stores the result as the variable's new value.
    st.calculating = CALC_RAW;
    const long step_at = st.PC;
    get_option(rt);
    e.for_plusplus = st.option;
    e.step_code = compiled_expression_at(rt, step_at);
    // The step is cached only when the start recorded from a re-entry matches, and the step is
    // plain.
    if (tag != nullptr && tag->for_step_at == step_at && plain_option_at(rt, step_at))
        tag->for_step = rt.decoded.at(step_at)->option.get();
}

void cmd_break(Runtime& rt) {
    too_few_too_many(rt, 0);
    ControlState& c = rt.control;
    // A loop opened outside the current call cannot be broken from inside it. The loop count saved
    // at the call marks that boundary.
    if (c.while_position == 0 || (!c.calls.empty() && c.while_position == c.calls.back().qrl_while_at_call))
        fatal(rt, "Error: Break without WHILE or FOR\n");
    LoopEntry& e = c.loops[--c.while_position];
    if (e.while_paran > c.qrl_numparan) fatal(rt, "Internal Error: num_paran < whl_paran[whl_pos]\n");
    const std::string& s = rt.text.source;
    const long n = rt.text.size_of_source();
    long p = rt.scan.PC;
    int depth = c.qrl_numparan;
    // The scan counts braces forward from the current depth, passing over quotes and '#' pairs,
    // until it is back at the loop's depth, just past the '}' that closes the loop's block.
    // Example: depth 2 with a loop at depth 1 needs one more '}' than '{'.
    while (depth != e.while_paran) {
        if (p >= n) fatal(rt, "Error: Missing closed brace\n");
        if (s[p] == '#') {
            p += 2;
            continue;
        }
        if (s[p] == '"') {
            p = after_quote(rt, p);
            continue;
        }
        if (s[p] == '{') ++depth;
        if (s[p] == '}') --depth;
        ++p;
    }
    rt.scan.PC = p;
    c.qrl_numparan = e.while_paran;
    // Cleared so a later FOR in this slot starts fresh rather than as a re-entry.
    clear_loop(e);
}

void cmd_continue(Runtime& rt) {
    too_few_too_many(rt, 0);
    ControlState& c = rt.control;
    if (c.while_position == 0) fatal(rt, "Error: CONTINUE without WHILE or FOR\n");
    LoopEntry& e = c.loops[--c.while_position];
    if (e.while_paran > c.qrl_numparan) fatal(rt, "Internal Error: num_paran < whl_paran[whl_pos]\n");
    // The loop is popped, and its command pushes it again when it runs. for_variab stays, so a FOR
    // skips its variable and initial value.
    rt.scan.PC = e.while_buf;
    c.qrl_numparan = e.while_paran;
    e.while_buf = -1;
    e.while_paran = -1;
    e.for_plusplus.clear();  // the FOR runs again as a re-entry, without its step
    e.step_code = nullptr;
}

// Throws ExitRequest with code 0 instead of returning.
void cmd_exit(Runtime&) { throw ExitRequest{0}; }

void switch_source(Runtime& rt, const std::string& file) {
    // The label table describes the old text, so it is cleared before the new text is loaded and
    // then rebuilt for it.
    forget_labels(rt);
    load_source(rt, file);
    rt.scan.PC = 0;
    rt.scan.command_position = 0;
    evaluate_labels(rt);
}

void cmd_change_source(Runtime& rt) {
    too_few_too_many(rt, 1);
    switch_source(rt, fetch_text(rt));
}

void cmd_jp_in_source(Runtime& rt) {
    too_few_too_many(rt, 2);
    // Both parameters belong to the old text, so they are read before switching. The label is
    // looked up in the new one.
    std::string file = fetch_text(rt);
    std::string label = read_label_parameter(rt);
    switch_source(rt, file);
    jump_to_label(rt, label);
    free_conditions(rt);
}

}  // namespace

void forget_labels(Runtime& rt) {
    ControlState& c = rt.control;
    c.LABEL.clear();
    c.LABEL_PC.clear();
    c.LABEL_IS_PROC.clear();
    // The cache holds indexes into LABEL, so it is emptied with the table.
    c.current_label_cache_variable = 0;
    c.label_cache_used = 0;
}

void evaluate_labels(Runtime& rt) {
    // A new text: nothing decoded from the old one holds.
    keep_command_name(rt.scan);
    rt.decoded.reset(rt.text.source.size());
    rt.scan.tag = nullptr;
    // A call by name of a plain label leaves its parameters waiting for some
    // later PROC; their decoded forms belonged to the old text.
    rt.procs.P_PASATI_DECODED.clear();
    // The structure check runs first; a failure there stops the run before any label is indexed.
    long open_quote = check_structure(rt);
    forget_labels(rt);
    long p = 0, tag = 0;
    std::string name;
    std::string open_proc;
    bool proc_open = false;
    while (next_command(rt, p, tag, name)) {
        // Set so that an error raised while indexing points at the tag being indexed.
        rt.scan.command_position = tag;
        // Indexing stops at the first EXIT. Labels and procedures after it are never indexed, and
        // reaching the end without an EXIT is an error.
        if (name == "EXIT") return;
        if (name == "LABEL") {
            add_label(rt, first_word(rt, p), end_of_tag(rt, p), false);
        } else if (name == "PROC") {
            // A PROC before the END_PROC of the previous one is rejected.
            if (proc_open) fatal(rt, "Error: Missing END_PROC for '%s' procedure \n", open_proc.c_str());
            open_proc = first_word(rt, p);
            std::string upper = open_proc;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // A procedure's position is its PROC tag, not the text after it. Its name is
            // upper-cased so calls match regardless of case.
            add_label(rt, upper, tag, true);
            proc_open = true;
        } else if (name == "END_PROC") {
            if (!proc_open) fatal(rt, "Error: END_PROC without procedure\n");
            proc_open = false;
        }
    }
    // An unclosed quote swallowed the rest of the text, and with it any EXIT, so the error points
    // at that quote.
    if (open_quote >= 0)
        fatal_at(rt, open_quote, comment_in_quotes_hint(rt, rt.text.size_of_source()),
                 "Error: <EXIT> command missing...\n");
    fatal(rt, "Error: <EXIT> command missing...\n");
}

int search_label_position(Runtime& rt, std::string_view raw, bool for_procedure, bool quiet) {
    ControlState& c = rt.control;
    std::string name(raw);
    if (for_procedure)
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The cache is checked first. Matches are exact, so plain labels are case-sensitive, while
    // procedure names were upper-cased on both sides.
    for (int i = 0; i < c.label_cache_used; ++i)
        if (c.CACHE_LABEL_NAME[i] == name) return c.CACHE_LABEL_POSITION[i];
    for (size_t i = 0; i < c.LABEL.size(); ++i) {
        if (c.LABEL[i] != name) continue;
        int slot = c.current_label_cache_variable;
        c.CACHE_LABEL_NAME[slot] = name;
        c.CACHE_LABEL_POSITION[slot] = static_cast<int>(i);
        // The cache slots are reused in a ring of kLabelCacheSize. Example: the 129th distinct
        // name overwrites slot 0, and label_cache_used stays at 128.
        c.current_label_cache_variable = (slot + 1) % kLabelCacheSize;
        if (c.label_cache_used < kLabelCacheSize) ++c.label_cache_used;
        return static_cast<int>(i);
    }
    if (quiet) return -1;
    fatal(rt, "\nError: LABEL %s does not exist\n", name.c_str());
}

void push_condition(Runtime& rt, int code) {
    ControlState& c = rt.control;
    std::vector<int>& cond = c.cond;
    bool binary = code == COND_AND || code == COND_OR;
    bool result = code == COND_FALSE || code == COND_TRUE;
    if (static_cast<int>(cond.size()) >= kMaxConditions) fatal(rt, "Error: Too many conditions...\n");
    // A chain may start with a result or NOT, but never with AND or OR.
    if (cond.empty() && binary)
        fatal(rt, "Error: Sintax error - you can't begin a condition with this binary operator\n");
    if (!cond.empty()) {
        int prev = cond.back();
        bool prev_result = prev == COND_FALSE || prev == COND_TRUE;
        if (prev_result && result) {
            // Other commands ran since that result: its IF most likely lacks its block.
            std::string hint;
            // The hint is added only when another command ran between the two results.
            if (rt.scan.commands_run > c.cond_result_command + 1)
                hint = "the condition on " + rt.text.location(c.cond_result_position) +
                       " has no { } block after it, so its result was still pending";
            fatal_at(rt, rt.scan.command_position, hint,
                     "Error: Sintax error - two conditions without binary operation\n");
        }
        // AND and OR must follow a result, never NOT or another operator.
        if (!prev_result && binary) fatal(rt, "Error: Invalid binary operation\n");
    }
    if (result) {
        c.cond_result_position = rt.scan.command_position;
        c.cond_result_command = rt.scan.commands_run;
    }
    cond.push_back(code);
}

void free_conditions(Runtime& rt) {
    // FLAG -1 means false. A '{' reached with no new test is then skipped.
    rt.control.FLAG = -1;
    rt.control.cond.clear();
    rt.control.sadatif = 0;
}

void push_if_result(Runtime& rt, bool holds) {
    rt.control.sadatif = 1;
    push_condition(rt, holds ? COND_TRUE : COND_FALSE);
}

void evaluate_conditions(Runtime& rt) {
    ControlState& c = rt.control;
    // With no chain open, FLAG keeps the value CP or an earlier decision left.
    if (c.sadatif != 1) {
        c.cond.clear();
        return;
    }
    // Codes from COND_NOT upward are operators, so a chain ending in one lacks its last operand.
    if (c.cond.empty() || c.cond.back() >= COND_NOT) fatal(rt, "Error: Expected a condition after binary operator\n");
    size_t i = 0;
    auto next_result = [&]() {
        bool negate = false;
        while (c.cond[i] == COND_NOT) {
            negate = !negate;
            ++i;
        }
        // Pairs of NOT cancel: NOT NOT TRUE yields true.
        return (c.cond[i++] == COND_TRUE) != negate;
    };
    bool value = next_result();
    // The chain is evaluated left to right without precedence. Example: TRUE OR FALSE AND FALSE
    // gives (true || false) && false = false.
    while (i < c.cond.size()) {
        int op = c.cond[i++];
        bool rhs = next_result();
        value = op == COND_AND ? (value && rhs) : (value || rhs);
    }
    c.FLAG = value ? 0 : -1;
    c.cond.clear();
    c.sadatif = 0;
}

void push_pc(Runtime& rt, long position) {
    // At most kMaxLifo (200) return positions can be stacked.
    if (static_cast<int>(rt.control.LIFO.size()) >= kMaxLifo)
        fatal(rt, "Error: Too many nest calls (MAX_LIFO_SIZE==%d)\n", kMaxLifo);
    rt.control.LIFO.push_back(position);
}

long pop_pc(Runtime& rt) {
    if (rt.control.LIFO.empty()) fatal(rt, "Error: RET without CALL\n");
    long p = rt.control.LIFO.back();
    rt.control.LIFO.pop_back();
    return p;
}

void count_calls(Runtime& rt, bool is_procedure) {
    // The brace depth and open-loop count are saved so RET, through do_breaks, can restore them.
    rt.control.calls.push_back(CallRecord{rt.control.qrl_numparan, rt.control.while_position, is_procedure});
}

void do_breaks(Runtime& rt) {
    ControlState& c = rt.control;
    if (c.calls.empty()) return;
    const CallRecord& rec = c.calls.back();
    if (c.while_position < rec.qrl_while_at_call) fatal(rt, "Internal Error: Trying to break a non existent while\n");
    while (c.while_position > rec.qrl_while_at_call) clear_loop(c.loops[--c.while_position]);
    // Blocks entered in the callee and never closed stop counting toward the depth.
    c.qrl_numparan = rec.qrl_numparan_at_call;
}

bool block_opener(Runtime& rt, long pos) {
    ControlState& c = rt.control;
    const std::string& s = rt.text.source;
    char open = s[pos];
    if (open == '{') {
        evaluate_conditions(rt);
        // Entering a '{' deepens the depth; close_brace undoes it at the matching '}'.
        if (c.FLAG == 0) {
            ++c.qrl_numparan;
            rt.scan.PC = pos + 1;
            return false;
        }
        free_conditions(rt);
        skip_block(rt, pos, '{', '}');
        end_loop_at_current_depth(rt);
        return true;
    }
    // The other openers test FLAG directly, without evaluating a chain. '[' means greater, '('
    // smaller, '!' not equal, and '=' after '[' or '(' widens the test to include equal. Example:
    // FLAG 1 enters '[' and '!' but skips '('.
    bool with_equal = pos + 1 < rt.text.size_of_source() && s[pos + 1] == '=' && open != '!';
    bool enter;
    char close;
    switch (open) {
        case '[':
            enter = with_equal ? c.FLAG >= 0 : c.FLAG > 0;
            close = ']';
            break;
        case '(':
            enter = with_equal ? c.FLAG <= 0 : c.FLAG < 0;
            close = ')';
            break;
        default:
            enter = c.FLAG != 0;
            close = '%';
            break;
    }
    if (enter) {
        // Entering these blocks leaves the depth unchanged. PC also passes the '=' when present.
        rt.scan.PC = pos + (with_equal ? 2 : 1);
    } else {
        free_conditions(rt);
        skip_block(rt, pos, open, close);
    }
    return false;
}

void enter_else_block(Runtime& rt) {
    long open = find_char_in_source(rt, rt.scan.PC, '{');
    if (open >= rt.text.size_of_source()) fatal(rt, "\nError: Missing closed brace\n");
    // The ELSE block counts as an entered '{' block, so its '}' goes through close_brace like any
    // other.
    ++rt.control.qrl_numparan;
    rt.scan.PC = open + 1;
}

void close_brace(Runtime& rt) {
    ControlState& c = rt.control;
    // The depth never drops below 0.
    if (c.qrl_numparan > 0) --c.qrl_numparan;
    if (c.while_position == 0) return;
    LoopEntry& e = c.loops[c.while_position - 1];
    // Only a '}' that returns to the innermost loop's opening depth ends a pass of that loop.
    if (e.while_paran != c.qrl_numparan) return;
    --c.while_position;
    long loop_start = e.while_buf;
    if (!e.for_variab.empty()) {
        double next = value_of_code(rt, e.step_code, e.for_plusplus);
        store_to_target_text(rt, e.for_variab, e.variable_code, next);
        // The step is cleared but for_variab kept, so the FOR that runs next takes the re-entry
        // path.
        e.for_plusplus.clear();
        e.step_code = nullptr;
    }
    // PC goes back to the loop command, which pushes the loop again and reruns its tests.
    rt.scan.PC = loop_start;
}

// Each count in this table matches the count its handler passes to too_few_too_many.
const std::vector<Command> control_commands = {
    // LABEL, ELSE and EXIT never count their parameters: the text after the
    // name is passed over, so they declare no count either.
    {"LABEL", cmd_label},
    {"CP", cmd_cp, false, 2},
    {"IFE", cmd_if_compare<test_e>, false, 2},
    {"IFNE", cmd_if_compare<test_ne>, false, 2},
    {"IFB", cmd_if_compare<test_b>, false, 2},
    {"IFS", cmd_if_compare<test_s>, false, 2},
    {"IFBE", cmd_if_compare<test_be>, false, 2},
    {"IFSE", cmd_if_compare<test_se>, false, 2},
    {"IFW", cmd_if_within<false>, false, 3},
    {"IFWE", cmd_if_within<true>, false, 3},
    {"NOT", cmd_not, false, 0},
    {"AND", cmd_and, false, 0},
    {"OR", cmd_or, false, 0},
    {"ELSE", cmd_else},
    {"JP", cmd_jp<kAlways>, false, 1},
    {"JPE", cmd_jp<kE>, false, 1},
    {"JPNE", cmd_jp<kNE>, false, 1},
    {"JPB", cmd_jp<kB>, false, 1},
    {"JPS", cmd_jp<kS>, false, 1},
    {"JPBE", cmd_jp<kBE>, false, 1},
    {"JPSE", cmd_jp<kSE>, false, 1},
    {"CALL", cmd_call<kAlways>, false, 1},
    {"CALLE", cmd_call<kE>, false, 1},
    {"CALLNE", cmd_call<kNE>, false, 1},
    {"CALLB", cmd_call<kB>, false, 1},
    {"CALLS", cmd_call<kS>, false, 1},
    {"CALLBE", cmd_call<kBE>, false, 1},
    {"CALLSE", cmd_call<kSE>, false, 1},
    {"RET", cmd_ret, false, 0},
    {"WHILE", cmd_while, false, 0},
    {"FOR", cmd_for, false, 3},
    {"BREAK", cmd_break, false, 0},
    {"CONTINUE", cmd_continue, false, 0},
    {"EXIT", cmd_exit},
    {"CHANGE_SOURCE", cmd_change_source, false, 1},
    {"JP_IN_SOURCE", cmd_jp_in_source, false, 2},
};

}  // namespace runqrl::interp
