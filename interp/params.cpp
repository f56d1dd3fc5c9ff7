// Parameter fetches shared by command handlers.
#include "interp/params.h"

#include <cstdlib>

#include "interp/errors.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

Target fetch_target(Runtime& rt) {
    get_different_parameters(rt, 1, 1);
    const ScanState& st = rt.scan;
    // Reads entry 1 of the scan vectors that the call above has just filled.
    return Target{st.typeparam[1], st.mposition[1], st.typeparamatrix[1]};
}

void store_to(Runtime& rt, const Target& t, double value) {
    switch (t.kind) {
        case KIND_FLOAT: rt.vars.VAR_FLOAT[t.slot] = value; break;
        // An INT slot takes the value through to_int32, not a plain cast.
        case KIND_INT: rt.vars.VAR_INT[t.slot] = to_int32(value); break;
        case KIND_MATRIX:
            // A MATRIX target without an element pointer is passed over and nothing is written.
            if (t.element != nullptr) *t.element = value;
            break;
        default: break;
    }
}

double fetch_value(Runtime& rt) {
    rt.scan.calculating = CALC_VALUE;
    get_option(rt);
    return rt.scan.option_value;
}

std::string fetch_text(Runtime& rt) {
    get_text(rt);
    // A quoted text is returned as written; any other text is resolved into dynamic_option.
    if (rt.scan.text_in_ghilimele != 0) return rt.scan.obtained_text;
    qrl_get_dynamic_string(rt, rt.scan.obtained_text);
    return rt.scan.dynamic_option;
}

TextArg fetch_text_arg(Runtime& rt) {
    TextArg t;
    get_text(rt);
    const std::string& raw = rt.scan.obtained_text;
    if (rt.scan.text_in_ghilimele != 0) {
        t.own_ = raw;
    } else if (!raw.empty() && raw[0] == '$') {
        t.var_ = &resolve_string_in_place(rt, raw);
    } else {
        // Any other text is resolved and copied, as fetch_text does.
        qrl_get_dynamic_string(rt, raw);
        t.own_ = rt.scan.dynamic_option;
    }
    return t;
}

std::string fetch_raw_text(Runtime& rt) {
    rt.scan.calculating = CALC_RAW;
    rt.scan.path = 1;
    get_option(rt);
    // qrl_get_string rewrites option in place, and that result is returned.
    qrl_get_string(rt, rt.scan.option);
    return rt.scan.option;
}

int fetch_string_variable(Runtime& rt, const char* not_a_string) {
    rt.scan.calculating = CALC_RAW;
    get_option(rt);
    // The lookup comes first because it sets is_int_or_float, which the check below reads.
    int slot = search_numeric_variable_position_char(rt, rt.scan.option);
    if (rt.scan.is_int_or_float != KIND_STRING) fatal(rt, "%s", not_a_string);
    return slot;
}

}  // namespace runqrl::interp
