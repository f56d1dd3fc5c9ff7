// Procedures: a call by name opens a frame and jumps to the PROC, which binds
// the actual parameters in the caller's scope; END_PROC or RET return.
#include "interp/procedures.h"

#include <cstdlib>

#include "interp/control.h"
#include "interp/decoded.h"
#include "interp/errors.h"
#include "interp/expr.h"
#include "interp/expr_env.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

// Collects the call's parameters as free texts; -1 when the tag has none.
void find_and_alloc_all_p_pasati(Runtime& rt) {
    ProcedureState& ps = rt.procs;
    const std::string& s = rt.text.source;
    const long n = rt.text.size_of_source();
    long p = rt.scan.PC;
    while (p < n && (is_white(s[p]) || s[p] == '\r')) ++p;
    ps.P_PASATI.clear();
    ps.P_PASATI_DECODED.clear();
    if (p >= n || s[p] == '>') {
        ps.number_of_p_pasati = -1;
        rt.scan.PC = p;
        return;
    }
    do {
        if (static_cast<int>(ps.P_PASATI.size()) >= kMaxProcParams)
            fatal(rt, "Error: Too many parameters for PROCEDURE\n");
        DecodedEntry* e = rt.decoded.at(rt.scan.PC);
        get_text(rt);
        ps.P_PASATI.push_back(rt.scan.obtained_text);
        ps.P_PASATI_DECODED.push_back(e != nullptr ? e->text.get() : nullptr);
    } while (rt.scan.end_of_parameters != 1);
    ps.number_of_p_pasati = static_cast<int>(ps.P_PASATI.size());
}

// Finds, from `from`, the '<' that follows the next END_PROC tag; -1 when
// there is none.
long after_end_proc(const Runtime& rt, long from) {
    const std::string& s = rt.text.source;
    const long n = rt.text.size_of_source();
    long p = from;
    while (true) {
        p = find_char_in_source(rt, p, '<');
        if (p >= n) return -1;
        long q = p + 1;
        while (q < n && is_white(s[q])) ++q;
        long e = q;
        while (e < n && !is_white(s[e]) && s[e] != '>') ++e;
        p = e;
        if (s.compare(static_cast<size_t>(q), static_cast<size_t>(e - q), "END_PROC") == 0) {
            long close = find_char_in_source(rt, e, '>');
            if (close >= n) return -1;
            long next = find_char_in_source(rt, close + 1, '<');
            return next >= n ? -1 : next;
        }
    }
}

// Kind and slot of a name as the caller sees it; kind -1 when unknown.
int caller_kind(Runtime& rt, const std::string& name, int& slot) {
    slot = search_all_non_num_v_pos(rt, name);
    if (slot < 0) slot = find_numeric_variable(rt, name);
    return slot >= 0 ? rt.scan.is_int_or_float : -1;
}

[[noreturn]] void incompatible(Runtime& rt, const std::string& proc, int k, int found, int required) {
    fatal(rt, "Error: in PROC '%s' at parameter %d - Incompatible parameter type\nFound %d, required %d\n",
          proc.c_str(), k, found, required);
}

// Binds actual parameter k (1-based) to the formal in `slot`; false when an
// empty STRING in a '$' chain stops the binding.
bool bind_parameter(Runtime& rt, const std::string& proc, int k, int slot) {
    ProcedureState& ps = rt.procs;
    Variables& v = rt.vars;
    const std::string& written = ps.P_PASATI[static_cast<size_t>(k - 1)];
    size_t dollars = written.find_first_not_of('$');
    if (dollars == std::string::npos) dollars = written.size();
    // Copied only for a `$` chain, whose levels replace it.
    std::string chain;
    if (dollars > 0) chain = written.substr(dollars);
    for (size_t level = 0; level < dollars; ++level) {
        int s = find_numeric_variable(rt, chain);
        if (s < 0 || rt.scan.is_int_or_float != KIND_STRING)
            fatal(rt, "Error: Variable '%s' is not defined as STRING type\n", chain.c_str());
        if (v.STRING_IS_LOADED[s] == 0) return false;
        chain = v.VAR_STRING[s];
    }
    const std::string& actual = dollars > 0 ? chain : written;
    int required = ps.P_PRIMITI_TYPE[static_cast<size_t>(k - 1)];
    switch (required) {
        case KIND_INT:
        case KIND_FLOAT: {
            const size_t at = static_cast<size_t>(k - 1);
            DecodedText* decoded = dollars == 0 && at < ps.P_PASATI_DECODED.size() ? ps.P_PASATI_DECODED[at] : nullptr;
            double value;
            if (decoded != nullptr) {
                if (!decoded->expr_tried) {
                    decoded->expr = rt.decoded.expression(actual);
                    decoded->expr_tried = true;
                }
                value = value_of_code(rt, decoded->expr, actual);
            } else {
                value = value_of_text(rt, actual);
            }
            if (required == KIND_INT) v.VAR_INT[slot] = to_int32(value);
            else v.VAR_FLOAT[slot] = value;
            return true;
        }
        case KIND_STRING:
            if (actual.empty()) v.STRING_IS_LOADED[slot] = 0;
            else set_string_variable(rt, slot, actual);
            return true;
        default: break;
    }
    int caller_slot = -1;
    int found = caller_kind(rt, actual, caller_slot);
    if (found != required) incompatible(rt, proc, k, found, required);
    if (required == KIND_MATRIX) {
        // A MATRIX formal works on the caller's elements.
        v.matrix_p[slot] = v.matrix_p[caller_slot];
        v.SIZE_OF_MATRIX[slot] = v.SIZE_OF_MATRIX[caller_slot];
        return true;
    }
    MediaTable& t = v.media(required);
    t.DATA[slot] = t.DATA[caller_slot];
    t.IS_LOADED[slot] = 2;
    return true;
}

// Declares the formals of the PROC tag at PC, parsing them the first time
// and reusing what the tag remembers after that; returns the PROC's name.
std::string declare_formals(Runtime& rt, std::vector<int>& slots) {
    ProcedureState& ps = rt.procs;
    ScanState& st = rt.scan;
    DecodedTag* tag = st.tag != nullptr && st.tag->position == st.command_position ? st.tag : nullptr;
    ps.P_PRIMITI.clear();
    ps.P_PRIMITI_TYPE.clear();
    if (tag != nullptr && tag->formals_end >= 0) {
        // Each call opens a fresh frame, so formals that did not clash in
        // the first call cannot clash now.
        for (const DecodedFormal& f : tag->formals) {
            slots.push_back(declare_formal_again(rt, f.name, f.kind));
            ps.P_PRIMITI.push_back(f.name);
            ps.P_PRIMITI_TYPE.push_back(f.kind);
        }
        st.PC = tag->formals_end;
        st.end_of_parameters = 1;
        return tag->proc_name;
    }
    // The PROC tag: its name, then the formal parameters.
    get_text(rt);
    std::string proc = st.obtained_text;
    std::vector<DecodedFormal> formals;
    bool all_values = true;
    while (st.end_of_parameters != 1) {
        if (static_cast<int>(ps.P_PRIMITI.size()) >= kMaxProcParams)
            fatal(rt, "Error: Too many parameters for PROCEDURE\n");
        get_text(rt);
        int kind = get_var_type_and_var_name(rt, st.obtained_text);
        int slot = rt.vars.count(kind) - 1;
        ps.P_PRIMITI.push_back(rt.vars.name(kind, slot));
        ps.P_PRIMITI_TYPE.push_back(kind);
        slots.push_back(slot);
        all_values = all_values && !is_media_kind(kind);
        formals.push_back(DecodedFormal{kind, ps.P_PRIMITI.back()});
    }
    if (tag != nullptr && all_values) {
        tag->proc_name = proc;
        tag->formals = std::move(formals);
        tag->formals_end = st.PC;
    }
    return proc;
}

void bind_parameters(Runtime& rt) {
    ProcedureState& ps = rt.procs;
    std::vector<int>& slots = ps.formal_slots;
    slots.clear();
    const std::string proc = declare_formals(rt, slots);
    int formal = static_cast<int>(ps.P_PRIMITI.size());
    if (ps.number_of_p_pasati > formal)
        fatal(rt, "Error: Too many parameters for PROC '%s' (default=%d)\n", proc.c_str(), formal);
    if (ps.number_of_p_pasati < formal)
        fatal(rt, "Error: Too few parameters for PROC '%s' (default=%d)\n", proc.c_str(), formal);
    // Actual parameters are read in the caller's scope.
    rt.vars.qrl_wheretosearch = 1;
    rt.vars.step_scope(Variables::kScopeCallerSide);
    try {
        for (int k = 1; k <= formal; ++k)
            if (!bind_parameter(rt, proc, k, slots[static_cast<size_t>(k - 1)])) break;
    } catch (...) {
        rt.vars.qrl_wheretosearch = 0;
        rt.vars.step_scope(Variables::kScopeOwnSide);
        throw;
    }
    rt.vars.qrl_wheretosearch = 0;
    rt.vars.step_scope(Variables::kScopeOwnSide);
}

void cmd_proc(Runtime& rt) {
    ProcedureState& ps = rt.procs;
    if (ps.launch_proc == 0) {
        long next = after_end_proc(rt, rt.scan.PC);
        if (next < 0) fatal(rt, "Error: END_PROC command missing\n");
        rt.scan.PC = next;
        return;
    }
    ps.launch_proc = 0;
    if (ps.number_of_p_pasati >= 0) bind_parameters(rt);
    long close = find_char_in_source(rt, rt.scan.PC, '>');
    rt.scan.PC = close < rt.text.size_of_source() ? close + 1 : close;
}

void cmd_end_proc(Runtime& rt) {
    ControlState& c = rt.control;
    if (rt.vars.current_proc_position == 0) return;
    pop_all_local_variables(rt);
    --rt.vars.current_proc_position;
    do_breaks(rt);
    if (!c.calls.empty()) c.calls.pop_back();
    rt.scan.PC = pop_pc(rt);
}

}  // namespace

bool call_procedure_by_name(Runtime& rt) {
    // Labels stay as they are until the text is replaced, and the decoded
    // tags are forgotten with it.
    DecodedTag* tag = rt.scan.tag;
    int index =
        tag != nullptr && tag->label != -2 ? tag->label : search_label_position(rt, rt.scan.command, true, true);
    if (tag != nullptr) tag->label = index;
    if (index < 0) return false;
    ProcedureState& ps = rt.procs;
    ps.launch_proc = 1;
    ++rt.vars.current_proc_position;
    push_all_local_variables(rt);
    find_and_alloc_all_p_pasati(rt);
    long close = find_char_in_source(rt, rt.scan.PC, '>');
    long after = close < rt.text.size_of_source() ? close + 1 : close;
    push_pc(rt, after);
    rt.scan.PC = rt.control.LABEL_PC[static_cast<size_t>(index)];
    count_calls(rt, true);
    return true;
}

const std::vector<Command> procedure_commands = {
    {"PROC", cmd_proc, false, {1, ParamCount::kAnyCount}},
    // Never counted: the text after END_PROC's name is passed over.
    {"END_PROC", cmd_end_proc},
};

}  // namespace runqrl::interp
