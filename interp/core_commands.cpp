// Core commands of the interpreter itself: declarations, the command line and
// language version, the console, error catching, and QUIT.
#include "interp/core_commands.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "interp/errors.h"
#include "interp/params.h"
#include "interp/runtime.h"
#include "interp/scanner.h"
#include "interp/variables.h"

namespace runqrl::interp {

namespace {

// ---- declarations --------------------------------------------------------

// Names are read until the tag ends; the count is not checked, so a list
// may be of any length.
template <int Kind>
void cmd_declare(Runtime& rt) {
    // Each pass declares one name; the loop ends when get_option leaves final_param at 1 for the
    // last parameter of the tag.
    ScanState& st = rt.scan;
    do {
        // Set anew on every pass so that each name is collected as raw text and not evaluated.
        st.calculating = CALC_RAW;
        get_option(rt);
        qrl_get_string(rt, st.option);
        // Kind is a template constant, so each instantiation keeps one branch: MATRIX goes to
        // declare_matrix, and every other kind goes to declare_variable with its kind number.
        if (Kind == KIND_MATRIX) declare_matrix(rt, st.option);
        else declare_variable(rt, st.option, Kind);
    } while (st.final_param != 1);
}

// One declaration command per kind, named by the kind's keyword.
template <int... Offset>
std::vector<Command> with_declarations(std::vector<Command> table, std::integer_sequence<int, Offset...>) {
    (table.push_back({kind_keyword(KIND_INT + Offset),
                      cmd_declare<KIND_INT + Offset>,
                      declared_only_with_display(KIND_INT + Offset),
                      {1, ParamCount::kAnyCount}}),
     ...);
    // The fold has appended one entry per kind from KIND_INT up to kKindCount - 1. Each entry
    // takes one name or more, and needs the display only where declared_only_with_display says so.
    return table;
}

// ---- command line and version --------------------------------------------

void cmd_get_number_of_arguments(Runtime& rt) {
    too_few_too_many(rt, 1);
    get_different_parameters(rt, 1, 1);
    store_target(rt, 1, rt.startup.qrl_argc);
}

void cmd_get_argument(Runtime& rt) {
    too_few_too_many(rt, 2);
    int slot = fetch_string_variable(rt, "Error: First parameter must be a STRING variable.\n");
    rt.scan.calculating = CALC_VALUE;
    get_option(rt);
    double value = rt.scan.option_value;
    if (value < 0) fatal(rt, "Error: You can't use a negative argument\n");
    // The negated comparison also rejects NaN. With qrl_argc 3, an index of 3 fails and names 2 as
    // the last, while 2.7 passes and the cast below reads argument 2.
    if (!(value < rt.startup.qrl_argc)) {
        // Clamped so the conversion for %ld never overflows; NaN also lands on LONG_MAX.
        long asked = value < 9.2e18 ? static_cast<long>(value) : LONG_MAX;
        fatal(rt, "Error: You can't get the argument %ld because the last valid parameter is %d\n", asked,
              rt.startup.qrl_argc - 1);
    }
    set_string_variable(rt, slot, rt.startup.qrl_argv[static_cast<size_t>(value)]);
}

void cmd_use_qrl_version(Runtime& rt) {
    too_few_too_many(rt, 1);
    get_parameters(rt, 1);
    rt.startup.qrlversion = rt.scan.mparam[1];
}

void cmd_get_qrl_version(Runtime& rt) {
    too_few_too_many(rt, 1);
    get_different_parameters(rt, 1, 1);
    store_target(rt, 1, rt.startup.qrlversion);
}

// There is no count check here, and its table entry leaves the count unset.
void cmd_quit(Runtime&) { throw ExitRequest{0}; }

// ---- console -------------------------------------------------------------

void cmd_c_print_value(Runtime& rt) {
    too_few_too_many(rt, 1);
    get_parameters(rt, 1);
    double v = rt.scan.mparam[1];
    // Truncates toward zero, so 2.9 prints 2 and -2.9 prints -2. Infinities and magnitudes from
    // 9.2e18 up print as LONG_MIN or LONG_MAX by sign, and NaN prints as LONG_MAX, so the cast
    // never overflows.
    long printed = std::isfinite(v) && std::fabs(v) < 9.2e18 ? static_cast<long>(v) : (v < 0 ? LONG_MIN : LONG_MAX);
    // With no console stream nothing is printed; the flush shows each print at once.
    if (rt.console.out != nullptr) *rt.console.out << format("%ld", printed) << std::flush;
}

void cmd_c_print_valuef(Runtime& rt) {
    too_few_too_many(rt, 1);
    get_parameters(rt, 1);
    // %f prints six decimals, so 1.5 shows as 1.500000.
    if (rt.console.out != nullptr) *rt.console.out << format("%f", rt.scan.mparam[1]) << std::flush;
}

void cmd_c_print_text(Runtime& rt) {
    too_few_too_many(rt, 1);
    std::string text = fetch_text(rt);
    if (rt.console.out != nullptr) *rt.console.out << text << std::flush;
}

void cmd_br(Runtime& rt) {
    too_few_too_many(rt, 0);
    if (rt.console.out != nullptr) *rt.console.out << '\n' << std::flush;
}

// ---- error catching ------------------------------------------------------

void cmd_enable_error_catching(Runtime& rt) {
    too_few_too_many(rt, 0);
    // Only display_error_code reads this: while it is 1, severity-0 errors return instead of
    // throwing.
    rt.errors.qrl_isenabled_error_catching = 1;
}

void cmd_disable_error_catching(Runtime& rt) {
    too_few_too_many(rt, 0);
    rt.errors.qrl_isenabled_error_catching = 0;
    // Turning catching off also clears any message left from a caught error.
    rt.errors.qrl_error_message = kNoError;
}

void cmd_reset_error_message(Runtime& rt) {
    too_few_too_many(rt, 0);
    rt.errors.qrl_error_message = kNoError;
}

void cmd_get_error_message(Runtime& rt) {
    too_few_too_many(rt, 1);
    int slot = fetch_string_variable(rt, "Error: The parameter must be a STRING variable.\n");
    std::string text = rt.errors.qrl_error_message;
    // Drops the final character, the line feed that kNoError and fitted messages end with, so a
    // clean state reads back as NO ERROR; an empty buffer stays empty.
    if (!text.empty()) text.pop_back();
    set_string_variable(rt, slot, std::move(text));
}

}  // namespace

// Built at static initialisation: the listed commands come first, then one declaration command per
// kind appended by with_declarations.
const std::vector<Command> core_commands = with_declarations(
    {
        {"GET_NUMBER_OF_ARGUMENTS", cmd_get_number_of_arguments, false, 1},
        {"GET_ARGUMENT", cmd_get_argument, false, 2},
        {"USE_QRL_VERSION", cmd_use_qrl_version, false, 1},
        {"GET_QRL_VERSION", cmd_get_qrl_version, false, 1},
        {"QUIT", cmd_quit},
        {"C_PRINT_VALUE", cmd_c_print_value, false, 1},
        {"C_PRINT_VALUEF", cmd_c_print_valuef, false, 1},
        {"C_PRINT_TEXT", cmd_c_print_text, false, 1},
        {"BR", cmd_br, false, 0},
        {"ENABLE_ERROR_CATCHING", cmd_enable_error_catching, false, 0},
        {"DISABLE_ERROR_CATCHING", cmd_disable_error_catching, false, 0},
        {"GET_ERROR_MESSAGE", cmd_get_error_message, false, 1},
        {"RESET_ERROR_MESSAGE", cmd_reset_error_message, false, 0},
    },
    std::make_integer_sequence<int, kKindCount - KIND_INT>{});

}  // namespace runqrl::interp
